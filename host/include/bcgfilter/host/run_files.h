// The files one run reads and writes, checked against each other by file
// identity before anything is written.
#pragma once

#include <string>
#include <vector>

#include <bcgfilter/host/batch_plan.h>
#include <bcgfilter/host/cli_options.h>

namespace bcg {

// The identity of the file at path: its device and inode when it exists, so that every
// spelling, symbolic link and hard link of a file gives the same; else its absolute path with
// the symbolic links of its existing part resolved.
std::string FileIdentity(const std::string& path);

struct ReadFile {
    std::string path;
    std::string role;  // "the input", "the mask", ...
};

struct WrittenFile {
    std::string path;
    std::string role;      // "the output", "the comparison", ...
    std::string ownInput;  // the input it may replace (in place), or empty
};

// Refuses (UsageError, or OutputExists), naming the paths, a run in which a file written is also
// another file written or a file read (but for an output in place of its own input), is there
// but not a regular file, or is there and overwrite was not given.
void CheckWrites(const std::vector<ReadFile>& reads, const std::vector<WrittenFile>& writes,
                 bool overwrite);

// The files every image of a run of options reads besides itself: the mask and the preset.
std::vector<ReadFile> SharedReads(const Options& options);

// A batch's outputs checked as CheckWrites does, after passing over (removing) the jobs whose
// output is a finished file (a regular one) when options say --skip-existing. Job outputs
// that collide with inputs are PlanBatch's to refuse.
void CheckBatchWrites(const Options& options, std::vector<Job>& jobs);

}  // namespace bcg
