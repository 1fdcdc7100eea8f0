/*
 * Checks, before anything is written, that the outputs of a run clash neither with each other, nor
 * with files it reads, nor with existing files it may not replace. Files are compared by
 * FileIdentity, not by the spelling of their paths. CheckBatchWrites first drops jobs to be
 * skipped, then gives the rest to CheckWrites, which throws at the first conflict.
 */
#include <bcgfilter/host/run_files.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include <bcgfilter/host/output_file.h>

namespace bcg {

namespace {

namespace fs = std::filesystem;

std::string Named(const std::string& role, const std::string& path) {
    return role + " " + path;
}

// A file written that is there already: refused unless it is a regular file the run may replace.
void CheckExisting(const WrittenFile& write, bool inPlace, bool overwrite) {
    struct stat entry {};
    // lstat also sees a symbolic link whose target is missing, so such a link counts as existing.
    // The stat below follows the link to judge the target's type.
    if (lstat(write.path.c_str(), &entry) != 0) return;
    struct stat file {};
    if (stat(write.path.c_str(), &file) == 0 && !S_ISREG(file.st_mode))
        throw UsageError(write.path + ": is not a regular file; bcg writes only regular files");
    if (!inPlace && !overwrite) throw OutputExists(ExistsMessage(write.path));
}

}  // namespace

// Device and inode make hard links, symbolic links and different spellings of an existing file
// equal. A file not there yet is known by its resolved path, so "./a.png" and "a.png" still match.
// The prefixes keep the two kinds apart.
std::string FileIdentity(const std::string& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) == 0)
        return "file " + std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino);
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(fs::absolute(path), ec);
    return "path " + (ec ? fs::absolute(path).lexically_normal() : full).string();
}

void CheckWrites(const std::vector<ReadFile>& reads, const std::vector<WrittenFile>& writes,
                 bool overwrite) {
    std::map<std::string, const ReadFile*> read;  // identity -> the file
    for (const ReadFile& file : reads)
        read.emplace(FileIdentity(file.path), &file);
    std::map<std::string, const WrittenFile*> written;
    for (const WrittenFile& write : writes) {
        if (write.path.empty()) continue;
        const std::string id = FileIdentity(write.path);
        if (auto [at, fresh] = written.emplace(id, &write); !fresh)
            throw UsageError(Named(write.role, write.path) + " and " +
                             Named(at->second->role, at->second->path) + " are one file");
        // An output equal to its own input is an in-place run, which needs no overwrite
        // permission.
        const bool inPlace = !write.ownInput.empty() && FileIdentity(write.ownInput) == id;
        if (auto same = read.find(id); same != read.end() && !inPlace)
            throw UsageError(Named(write.role, write.path) + " would replace " +
                             Named(same->second->role, same->second->path));
        CheckExisting(write, inPlace, overwrite);
    }
}

std::vector<ReadFile> SharedReads(const Options& options) {
    std::vector<ReadFile> reads;
    if (!options.mask.empty()) reads.push_back({options.mask, "the mask"});
    if (!options.preset.empty()) reads.push_back({options.preset, "the preset"});
    return reads;
}

void CheckBatchWrites(const Options& options, std::vector<Job>& jobs) {
    // Removes the jobs from the caller's list, so they are not run either. Only a regular file
    // counts as done: a directory at the output path stays in the list and is refused by
    // CheckExisting.
    if (options.skipExisting)
        std::erase_if(jobs, [](const Job& job) {
            struct stat file {};
            return stat(job.output.c_str(), &file) == 0 && S_ISREG(file.st_mode);
        });
    std::vector<WrittenFile> writes;
    // Names the job's input as ownInput, so that a job may write over the file it reads.
    for (const Job& job : jobs)
        writes.push_back({job.output, "the output", job.input});
    CheckWrites(SharedReads(options), writes, options.overwrite);
}

}  // namespace bcg
