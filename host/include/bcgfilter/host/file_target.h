// A libvips target that writes an open file's descriptor itself, so that the
// cause of a failed write (a full disk, a read-only file system) is known for that file.
// libvips keeps one error text for all threads, which in a batch of several files at once
// gives one file's cause to another or none at all.
#pragma once

#include <vips/vips.h>

#include <string>

#include <bcgfilter/host/filter_params.h>

namespace bcg {

class FileTarget {
public:
    // Writes through descriptor, which stays open (its owner closes it: PendingFile).
    explicit FileTarget(int descriptor);
    ~FileTarget();
    FileTarget(const FileTarget&) = delete;
    FileTarget& operator=(const FileTarget&) = delete;

    VipsTarget* Get() const { return VIPS_TARGET(target_); }
    // The errno of the first write, read or seek that failed; 0 when none did. libvips is told
    // that every write succeeded: from the first failed one on, nothing more is written.
    int Error() const { return error_; }

private:
    static gint64 Write(VipsTargetCustom*, const void* data, gint64 length, FileTarget* self);
    static gint64 Read(VipsTargetCustom*, void* data, gint64 length, FileTarget* self);
    static gint64 Seek(VipsTargetCustom*, gint64 offset, int whence, FileTarget* self);
    gint64 Failed();

    int fd_;
    int error_ = 0;
    VipsTargetCustom* target_ = nullptr;
};

// A file could not be written, for the reason errno error gives (0: libvips gave none).
struct WriteFailed : HostError {
    WriteFailed(const std::string& message, int cause) : HostError(message), error(cause) {}
    int error;
};

// What an errno of writing says to a user: "no space left on device", "read-only file
// system", "no permission to write there", else the system's words.
std::string WriteFailureCause(int error);

}  // namespace bcg
