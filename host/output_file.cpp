#include <bcgfilter/host/output_file.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include <bcgfilter/host/file_target.h>

namespace bcg {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMarker = ".bcg-";
constexpr std::string_view kEnding = ".part";
constexpr size_t kNameKept = 80;  // of the target's name, so that the temporary's name fits

// When the process started, in clock ticks since boot (field 22 of /proc/PID/stat): with the
// process number it names one process, whichever reuses the number later.
std::optional<unsigned long long> StartTime(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return std::nullopt;
    const size_t name = text.rfind(')');  // the command name may hold spaces and parentheses
    if (name == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(name + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    return ticks;
}

// This machine's name as it may stand in a file name.
std::string MachineName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    std::string text(name, strnlen(name, 64));
    for (char& c : text)
        if (c == '/') c = '_';
    return text;
}

// .<target's name>.bcg-<process>-<its start time>-<random>.<machine>.part, hidden and with an
// ending that no image reader takes.
std::string TemporaryName(const fs::path& target) {
    static const unsigned long long started = StartTime(getpid()).value_or(0);
    std::random_device random;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(random()));
    const std::string name = target.filename().string().substr(0, kNameKept);
    return (target.parent_path() /
            ("." + name + std::string(kMarker) + std::to_string(getpid()) + "-" +
             std::to_string(started) + "-" + tag + "." + MachineName() + std::string(kEnding)))
        .string();
}

struct TemporaryOwner {
    pid_t pid;
    unsigned long long started;
    std::string machine;
};

std::optional<TemporaryOwner> OwnerOf(std::string_view fileName) {
    if (!fileName.starts_with('.') || !fileName.ends_with(kEnding)) return std::nullopt;
    static const std::regex pattern(R"(^\..*\.bcg-(\d{1,10})-(\d{1,20})-[0-9a-f]{8}\.(.+)\.part$)");
    std::cmatch match;
    if (!std::regex_match(fileName.begin(), fileName.end(), match, pattern)) return std::nullopt;
    return TemporaryOwner{static_cast<pid_t>(std::stoll(match[1].str())),
                          std::stoull(match[2].str()), match[3].str()};
}

// Provably abandoned: written on this machine by a process that has ended (its number is free,
// or taken by a process that started at another time).
bool Abandoned(const TemporaryOwner& owner) {
    if (owner.machine != MachineName() || owner.pid <= 0) return false;
    if (kill(owner.pid, 0) != 0 && errno == ESRCH) return true;
    const std::optional<unsigned long long> started = StartTime(owner.pid);
    return started && *started != owner.started;
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

WriteFailed CannotWrite(const std::string& path, int error) {
    return WriteFailed(path + ": cannot write: " + WriteFailureCause(error), error);
}

// The file path names once its symbolic links are followed; path itself when it names no
// file (a link to nothing is the entry replaced).
std::string FollowLinks(const std::string& path) {
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
    std::error_code ec;
    const fs::path file = fs::canonical(path, ec);
    return ec ? path : file.string();
}

// Renames without replacing; where the file system cannot, a hard link does the same.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    unlink(from.c_str());
    return 0;
}

}  // namespace

std::string ExistsMessage(const std::string& path) {
    return path +
           " exists; bcg replaces only the file it reads (`bcg x.jpg x.jpg`) or with --overwrite";
}

PendingFile::PendingFile(std::string path, Existing existing)
    : path_(std::move(path)), target_(FollowLinks(path_)), existing_(existing) {
    replacing_ = existing_ == Existing::replace && stat(target_.c_str(), &replaced_) == 0;
    struct stat entry {};
    if (existing_ == Existing::refuse && lstat(path_.c_str(), &entry) == 0)
        throw OutputExists(ExistsMessage(path_));
    if (replacing_ && !S_ISREG(replaced_.st_mode))
        throw HostError(path_ + ": is not a regular file; bcg writes only regular files");
    // Nobody else may read the new picture before it has the replaced file's permissions.
    const mode_t mode = replacing_ ? (replaced_.st_mode & 0700) : 0666;
    for (int attempt = 0; descriptor_ < 0; ++attempt) {
        temporary_ = TemporaryName(target_);
        descriptor_ =
            open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor_ < 0 && (errno != EEXIST || attempt == 100)) throw CannotWrite(path_, errno);
    }
    fstat(descriptor_, &written_);
    forcedEnd_.emplace(temporary_);
}

PendingFile::~PendingFile() {
    if (!committed_ && StillOurs(temporary_)) unlink(temporary_.c_str());
    if (descriptor_ >= 0) close(descriptor_);
}

bool PendingFile::StillOurs(const std::string& name) const {
    struct stat entry {};
    return lstat(name.c_str(), &entry) == 0 && SameInode(entry, written_);
}

std::vector<std::string> PendingFile::Commit() {
    if (replacing_) {
        // A file of the same owner (where bcg may give it), group and permissions; changing
        // the owner clears the set-user-ID bits, so the mode comes last. The data is on disk
        // before it takes the place of the user's file.
        if (fchown(descriptor_, replaced_.st_uid, replaced_.st_gid) != 0)
            (void)fchown(descriptor_, static_cast<uid_t>(-1), replaced_.st_gid);
        fchmod(descriptor_, replaced_.st_mode & 07777);
        if (fsync(descriptor_) != 0) throw CannotWrite(path_, errno);
    }
    if (!StillOurs(temporary_))
        throw HostError(path_ + ": the temporary file " + temporary_ +
                        " was replaced by another program; nothing written");
    Rename();
    if (!committed_) return {};  // the same bytes were there
    if (!StillOurs(target_))
        throw HostError(path_ + ": replaced by another program as bcg renamed it into place");
    if (replacing_ && replaced_.st_nlink > 1)
        return {path_ + ": written as a new file; its " + std::to_string(replaced_.st_nlink - 1) +
                " other name(s) (hard links) keep the old content"};
    return {};
}

void PendingFile::Rename() {
    const bool renamed = existing_ == Existing::replace
                             ? rename(temporary_.c_str(), target_.c_str()) == 0
                             : RenameNoReplace(temporary_, target_) == 0;
    if (renamed) {
        committed_ = true;
        return;
    }
    if (errno != EEXIST) throw CannotWrite(path_, errno);
    if (existing_ != Existing::keepIfSame || !TargetHoldsTheSame())
        throw OutputExists(ExistsMessage(path_));
}

// Whether the file at the target holds the bytes written into the temporary file.
bool PendingFile::TargetHoldsTheSame() const {
    std::ifstream there(target_, std::ios::binary);
    std::ifstream here("/proc/self/fd/" + std::to_string(descriptor_), std::ios::binary);
    constexpr size_t kChunk = 1 << 16;
    std::string a(kChunk, '\0'), b(kChunk, '\0');
    while (there && here) {
        there.read(a.data(), kChunk);
        here.read(b.data(), kChunk);
        if (there.gcount() != here.gcount() ||
            a.compare(0, there.gcount(), b, 0, here.gcount()) != 0)
            return false;
    }
    return there.eof() && here.eof();
}

bool IsTemporaryName(std::string_view fileName) {
    // Earlier versions named them .<stem>.bcg-<random>.<extension>, without their process.
    static const std::regex earlier(R"(^\..+\.bcg-\d{1,6}\.[A-Za-z0-9]+$)");
    return OwnerOf(fileName) || std::regex_match(fileName.begin(), fileName.end(), earlier);
}

int RemoveAbandonedTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::optional<TemporaryOwner> owner = OwnerOf(entry->d_name);
        struct stat file {};
        if (!owner || !Abandoned(*owner) ||
            fstatat(dirfd(dir), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(file.st_mode))
            continue;
        if (unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

void WriteBytes(PendingFile& file, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(file.Descriptor(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) throw CannotWrite(file.Path(), errno);
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace bcg
