// The file a loaded library (or the program) was loaded from, for code that finds what it ships
// beside itself: the dialog program beside the plug-in, a module's plug-in folder.
#pragma once

#include <filesystem>

namespace FilterSpace {

// The file of the loaded library or program that holds address (say, a function of the
// caller's own module), by its absolute name with every link resolved; empty when no loaded
// file holds it.
std::filesystem::path LibraryFile(const void* address);

}  // namespace FilterSpace
