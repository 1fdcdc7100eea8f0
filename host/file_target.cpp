#include <bcgfilter/host/file_target.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <bcgfilter/host/filter_params.h>

namespace bcg {

FileTarget::FileTarget(int descriptor) : fd_(descriptor) {
    target_ = vips_target_custom_new();
    g_signal_connect(target_, "write", G_CALLBACK(Write), this);
    g_signal_connect(target_, "read", G_CALLBACK(Read), this);
    g_signal_connect(target_, "seek", G_CALLBACK(Seek), this);
}

FileTarget::~FileTarget() {
    g_object_unref(target_);
}

gint64 FileTarget::Failed() {
    if (error_ == 0) error_ = errno;
    return -1;
}

// A failed write is kept here and never shown to libvips: libvips 8.14 (Debian 12's) can end a
// save whose strip failed to write as if it had succeeded and then wait forever for the last
// strip, which left a process hanging on a full disk now and then. The saver encodes the rest
// for nothing, writing no more; Encode reports the kept errno as the save's failure.
gint64 FileTarget::Write(VipsTargetCustom*, const void* data, gint64 length, FileTarget* self) {
    const auto* bytes = static_cast<const char*>(data);
    for (gint64 done = 0; done < length && self->error_ == 0;) {
        const ssize_t written = write(self->fd_, bytes + done, static_cast<size_t>(length - done));
        if (written < 0) self->Failed();
        done += std::max<ssize_t>(written, 0);
    }
    return length;
}

gint64 FileTarget::Read(VipsTargetCustom*, void* data, gint64 length, FileTarget* self) {
    const ssize_t got = read(self->fd_, data, static_cast<size_t>(length));
    return got < 0 ? self->Failed() : got;
}

gint64 FileTarget::Seek(VipsTargetCustom*, gint64 offset, int whence, FileTarget* self) {
    const off_t at = lseek(self->fd_, offset, whence);
    return at < 0 ? self->Failed() : at;
}

std::string WriteFailureCause(int error) {
    switch (error) {
        case ENOSPC:
            return "no space left on device";
        case EDQUOT:
            return "disk quota exceeded";
        case EROFS:
            return "read-only file system";
        case EACCES:
        case EPERM:
            return "no permission to write there";
        default:
            return std::strerror(error);
    }
}

}  // namespace bcg
