// The library that holds the code asking: the dialog program is looked for beside it, and
// trusted only as far as its owner (program_trust.h).
#pragma once

#include <string>

namespace DialogWire {

// The file this code was loaded from, by its absolute name with every link resolved; empty
// when it cannot be told.
std::string OwnLibrary();

}  // namespace DialogWire
