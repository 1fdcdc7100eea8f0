// Files bcg reads, refused unless they are regular files. A FIFO blocks its
// reader until a writer comes, a device or a socket never ends or has effects when opened, so
// they are refused from their type before they are opened; the file opened is then checked to
// be the one looked at.
#pragma once

#include <string>

namespace bcg {

// A descriptor of a regular file, open for reading, closed with its owner.
class InputFile {
public:
    // Throws HostError: "x: is a FIFO, not <kind>" (a folder, a character or block device, a
    // socket likewise), or "x: <failed>: <why>". kind names what was wanted ("an image file"),
    // failed the failure ("cannot open").
    InputFile(const std::string& path, const char* kind, const char* failed = "cannot open");
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int fd() const { return fd_; }
    // The whole file; HostError "x: <failed>: <why>" on failure.
    std::string ReadAll() const;

private:
    std::string path_;
    const char* failed_;
    int fd_ = -1;
};

}  // namespace bcg
