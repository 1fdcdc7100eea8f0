// Files written so that nothing a user has is lost. Each is made as a temporary
// file beside its target, created and written through one exclusive descriptor, named after the
// process that writes it, and renamed into place only when complete and wanted; a temporary
// whose process has ended is debris that the next run into the folder removes.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <bcgfilter/host/abort_signal.h>
#include <bcgfilter/host/cli_options.h>

namespace bcg {

// The output exists and the user did not ask to replace it: a command line that cannot be
// obeyed as it stands.
struct OutputExists : UsageError {
    using UsageError::UsageError;
};

// The line that refuses to replace path.
std::string ExistsMessage(const std::string& path);

// What becomes of a file that is there already where a PendingFile goes.
enum class Existing {
    refuse,   // OutputExists, before writing and when renaming
    replace,  // replaced by a file of its mode, owner and group
    // kept when it holds the very bytes written (an earlier attempt of the same work, such as
    // a batch's file retried after its worker died), else refused
    keepIfSame,
};

class PendingFile {
public:
    // A new temporary file for path, beside the file itself: through a symbolic link, beside the
    // file it names, which is the one rewritten (the link stays). Throws HostError.
    PendingFile(std::string path, Existing existing);
    // Removes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int Descriptor() const { return descriptor_; }
    const std::string& Path() const { return path_; }
    // Renames the complete file into place and checks that the name now holds it; returns the
    // warning lines (other names of a replaced file keep its old content). Throws HostError.
    std::vector<std::string> Commit();

private:
    bool StillOurs(const std::string& name) const;
    bool TargetHoldsTheSame() const;
    void Rename();

    std::string path_;       // as the user gave it
    std::string target_;     // the file renamed over: symbolic links resolved
    std::string temporary_;  // beside target_
    int descriptor_ = -1;
    Existing existing_;
    bool replacing_ = false;  // target_ existed
    struct stat replaced_ {};
    struct stat written_ {};
    bool committed_ = false;
    // A signal that has to end the process removes the temporary too.
    std::optional<RemovedOnForcedEnd> forcedEnd_;
};

// Whether a file name is that of a temporary file bcg writes or wrote in earlier versions, which
// is never an input.
bool IsTemporaryName(std::string_view fileName);
// Removes the temporary files in folder whose writing process (on this machine) has ended,
// and no other; returns how many it removed.
int RemoveAbandonedTemporaries(const std::string& folder);
// bytes as the whole content of file. Throws HostError.
void WriteBytes(PendingFile& file, std::string_view bytes);

}  // namespace bcg
