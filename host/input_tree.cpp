/*
 * Turns the names of a batch into one flat list of files, walking folders depth first when
 * recursive. Walk sorts the entries of one folder, hands files to AddFile and subfolders to Enter,
 * which calls Walk again for a folder not yet searched. The identities of listed files are shared
 * by the whole call, those of searched folders belong to one tree: a folder named twice is walked
 * twice, but the second walk only adds notes for files already listed.
 */
#include "input_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include <bcgfilter/host/image_formats.h>

namespace bcg {

namespace {

namespace fs = std::filesystem;

// A file or folder whatever the path that reaches it: device and inode.
using Identity = std::pair<dev_t, ino_t>;

// stat follows links, so a link and its target get the same identity. On failure id is left as it
// was.
bool IdentityOf(const fs::path& path, Identity& id) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

bool ReadableName(const fs::path& name) {
    std::string extension = name.extension().string();
    // An empty extension or a lone "." has nothing after the dot to compare. Otherwise "scan.JPG"
    // gives ".jpg", and "jpg" is looked up among the formats that can be read.
    if (extension.size() < 2) return false;
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::ranges::any_of(KnownFormats(), [&](const ImageFormat* format) {
        return CanRead(*format) &&
               std::ranges::find(format->extensions, std::string_view(extension).substr(1)) !=
                   format->extensions.end();
    });
}

bool Inside(const fs::path& path, const fs::path& top) {
    // Compares whole path components, not characters: "/a/pic" does not contain "/a/pictures". A
    // path counts as inside itself. Links and ".." are not resolved here, so callers pass both
    // paths in the same normal form.
    const auto [end, unused] = std::ranges::mismatch(top, path);
    (void)unused;
    return end == top.end();
}

// One tree's walk, adding its files and notes to list.
class TreeWalk {
public:
    TreeWalk(const fs::path& top, InputList& list, std::map<Identity, std::string>& listed,
             const std::string& outputs)
        : list_(list), listed_(listed) {
        hasOutputs_ = !outputs.empty() && IdentityOf(outputs, outputs_);
        std::error_code ec;
        // Canonical because StaysInside compares it with canonical link targets; a top reached
        // through a link would otherwise seem to contain none of them.
        top_ = fs::canonical(top, ec);
        if (ec) top_ = fs::absolute(top).lexically_normal();
        topName_ = top.string();
    }

    void Walk(const fs::path& folder, const fs::path& subfolder) {
        Identity id{};
        if (!IdentityOf(folder, id)) return;
        // Recorded before going deeper, so that a link back to this folder is found in Enter and
        // the recursion ends.
        searched_.emplace(id, folder.string());
        std::vector<fs::path> files, folders;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path entry = it->path();
            if (entry.filename().string().starts_with('.')) continue;
            if (!StaysInside(entry)) continue;
            std::error_code kind;
            if (fs::is_directory(entry, kind))
                folders.push_back(entry);
            else if (fs::is_regular_file(entry, kind) && ReadableName(entry.filename()))
                files.push_back(entry);
        }
        if (ec)
            list_.notes.push_back(folder.string() + ": cannot read the folder: " + ec.message() +
                                  "; its images are left out");
        // Directory order is unspecified; sorting fixes the order of the list and which path of a
        // duplicate counts as the first.
        std::ranges::sort(files);
        std::ranges::sort(folders);
        for (const fs::path& file : files)
            AddFile(file, subfolder);
        for (const fs::path& inner : folders)
            Enter(inner, subfolder / inner.filename());
    }

private:
    // A link is followed only where it leads to a path inside the tree; a broken one is said.
    bool StaysInside(const fs::path& entry) {
        std::error_code ec;
        if (!fs::is_symlink(entry, ec)) return true;
        const fs::path target = fs::canonical(entry, ec);
        if (ec) {
            list_.notes.push_back(entry.string() + ": a link to " +
                                  fs::read_symlink(entry, ec).string() +
                                  ", which does not exist; left out");
            return false;
        }
        if (Inside(target, top_)) return true;
        list_.notes.push_back(entry.string() + ": a link to " + target.string() + ", outside " +
                              topName_ +
                              "; left out (give it as an input of its own to adjust it)");
        return false;
    }

    void Enter(const fs::path& folder, const fs::path& subfolder) {
        Identity id{};
        if (!IdentityOf(folder, id)) return;
        if (hasOutputs_ && id == outputs_) {
            list_.notes.push_back(folder.string() + ": the output folder; left out");
            return;
        }
        const auto searched = searched_.find(id);
        if (searched == searched_.end()) return Walk(folder, subfolder);
        // Links stay unresolved here, since resolved paths would be equal in both cases. With
        // "/t/a" searched, a link "/t/a/back" to it lies below it and is a loop, while a link
        // "/t/b" to it is only a second way in.
        const bool loop = Inside(fs::absolute(folder).lexically_normal(),
                                 fs::absolute(searched->second).lexically_normal());
        list_.notes.push_back(
            folder.string() +
            (loop ? ": a link back to " + searched->second + " (a loop); not followed"
                  : ": the same folder as " + searched->second + ", searched once"));
    }

    void AddFile(const fs::path& file, const fs::path& subfolder) {
        Identity id{};
        if (!IdentityOf(file, id)) return;
        // emplace inserts nothing when the identity is known and returns the earlier entry, whose
        // path the note names. Hard links share an inode, so they count as one file too.
        if (const auto [first, fresh] = listed_.emplace(id, file.string()); !fresh) {
            list_.notes.push_back(file.string() + ": the same file as " + first->second +
                                  "; adjusted once");
            return;
        }
        list_.files.push_back({file.string(), subfolder.string()});
    }

    InputList& list_;
    std::map<Identity, std::string>& listed_;   // every file listed, with its first path
    std::map<Identity, std::string> searched_;  // the folders of this tree searched so far
    fs::path top_;
    std::string topName_;
    Identity outputs_{};
    bool hasOutputs_ = false;
};

}  // namespace

InputList CollectInputs(const std::vector<std::string>& names, bool recursive,
                        const std::string& outputs) {
    InputList list;
    std::map<Identity, std::string> listed;
    for (const std::string& name : names) {
        std::error_code ec;
        if (recursive && fs::is_directory(name, ec)) {
            // Calls Walk and not Enter, so the folder named is searched even when it is itself the
            // output folder.
            TreeWalk(name, list, listed, outputs).Walk(name, {});
            continue;
        }
        // Recorded so that a folder walked later does not list the file again. A name that stat
        // cannot reach is listed all the same, unrecorded.
        if (Identity id{}; IdentityOf(name, id)) listed.emplace(id, name);
        list.files.push_back({name, {}});
    }
    return list;
}

}  // namespace bcg
