// The image files of the folders a batch is given with -r, each with the
// folder under the output folder that mirrors where it lies in its tree.
#pragma once

#include <string>
#include <vector>

namespace bcg {

struct ListedInput {
    std::string path;
    std::string subfolder;  // relative to the tree's top ("2023-01/raw"); empty for a file given
};

struct InputList {
    std::vector<ListedInput> files;
    // What was left out and why, one line each naming the path: links that lead outside their
    // tree or back into a folder already searched, files reached twice, folders that cannot be
    // read.
    std::vector<std::string> notes;
};

// names in order, each folder among them (when recursive) replaced by the image files of its
// tree: files with the extension of a format bcg reads, in name order, a folder's files before
// its subfolders; hidden files and folders (".name", among them bcg's temporary files) are
// passed over, and so is the folder outputs (when it lies inside a tree: a run again must not
// adjust its own results). Links are followed while they stay inside the tree of the folder
// given; a file reached twice is listed once. Without recursive, names are listed as they are.
InputList CollectInputs(const std::vector<std::string>& names, bool recursive,
                        const std::string& outputs = {});

}  // namespace bcg
