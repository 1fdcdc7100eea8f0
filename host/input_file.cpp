/*
 * Checks a path by name with stat before opening it, then checks with fstat that the descriptor
 * reached the same device and inode. The constructor either leaves a valid descriptor or throws,
 * so ReadAll and the destructor use fd_ without testing it.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <bcgfilter/host/filter_params.h>

namespace bcg {

namespace {

const char* TypeName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

void RefuseUnlessRegular(const std::string& path, const struct stat& st, const char* kind) {
    if (!S_ISREG(st.st_mode))
        throw HostError(path + ": is " + TypeName(st.st_mode) + ", not " + kind);
}

}  // namespace

InputFile::InputFile(const std::string& path, const char* kind, const char* failed)
    : path_(path), failed_(failed) {
    struct stat named {};
    if (stat(path.c_str(), &named) != 0)
        throw HostError(path + ": " + failed + ": " + std::strerror(errno));
    RefuseUnlessRegular(path, named, kind);
    // Without blocking, in case a FIFO took the file's place since: the check below finds it.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) throw HostError(path + ": " + failed + ": " + std::strerror(errno));
    struct stat opened {};
    if (fstat(fd_, &opened) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        // The destructor does not run for an object whose constructor throws, so the descriptor is
        // closed here.
        close(fd_);
        throw HostError(path + ": " + failed + ": the file was replaced while it was opened");
    }
    // O_NONBLOCK was needed for the open alone; the other status flags are kept.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

InputFile::~InputFile() {
    close(fd_);
}

// Reads from the descriptor's current offset and leaves it at the end, so a second call returns
// only what was appended since, unless the offset is moved back through fd().
std::string InputFile::ReadAll() const {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw HostError(path_ + ": " + failed_ + ": " + std::strerror(errno));
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace bcg
