#include <bcgfilter/dialogwire/program_trust.h>

#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace DialogWire {

namespace {

std::string UserName(uid_t uid) {
    passwd entry{}, *found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

// Why the file or folder at path could have been changed by someone other than root and
// `owner` (the plug-in's owner), or nothing. A folder that others may write into is accepted
// only with its sticky bit (as /tmp), where nobody may rename or remove what is not theirs.
std::optional<std::string> Untrusted(const std::string& path, const struct stat& st, uid_t owner) {
    if (S_ISLNK(st.st_mode)) return std::nullopt;  // as safe as its folder; its target is seen
    if (st.st_uid != 0 && st.st_uid != owner)
        return path + " belongs to " + UserName(st.st_uid) + ", not to root or to " +
               UserName(owner) + ", the plug-in's owner";
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)))
        return path + " (owner " + UserName(st.st_uid) + ") may be written by others than " +
               UserName(st.st_uid);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UntrustedOnTheWay(const std::string& path, uid_t owner) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path + ": " + std::strerror(errno);
    const std::string real = resolved;
    std::free(resolved);
    for (const std::string& way : {path, real}) {
        for (size_t end = way.find('/', 1);; end = way.find('/', end + 1)) {
            const std::string part = end == std::string::npos ? way : way.substr(0, end);
            struct stat st {};
            if (lstat(part.c_str(), &st) != 0) return part + ": " + std::strerror(errno);
            if (auto why = Untrusted(part, st, owner)) return why;
            if (end == std::string::npos) break;
        }
    }
    struct stat root {};
    if (lstat("/", &root) != 0) return std::string("/: ") + std::strerror(errno);
    return Untrusted("/", root, owner);
}

}  // namespace DialogWire
