// The per-thread reason of the last failed entry-point call. Code inside a plug-in sets the
// reason alone; the C boundary (filter_entry_points.h) puts the entry point's name before it.
#pragma once

#include <string_view>

namespace FilterSpace {

// Keeps at most 4095 bytes of `message`, cut before a whole UTF-8 character.
void SetLastErrorMessage(std::string_view message);
// Valid, and followed by a NUL byte, until the next SetLastErrorMessage on this thread.
std::string_view LastErrorMessage();

}  // namespace FilterSpace
