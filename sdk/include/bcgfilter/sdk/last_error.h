// The per-thread reason of the last failed entry-point call, and how it ended (a BCG_RESULT_
// value of bcgfilter.h). Code inside a plug-in sets the reason alone, and the result only for a
// cancelled dialog or a stopped run; the C boundary (filter_entry_points.h) puts the entry
// point's name before the reason and makes every other failure BCG_RESULT_FAILED.
#pragma once

#include <cstdint>
#include <string_view>

namespace FilterSpace {

// Keeps at most 4095 bytes of `message`, cut before a whole UTF-8 character.
void SetLastErrorMessage(std::string_view message);
// Valid, and followed by a NUL byte, until the next SetLastErrorMessage on this thread.
std::string_view LastErrorMessage();

// Sets what GetLastResult() tells of the call under way on this thread (a BCG_RESULT_ value).
void SetLastResult(int32_t result);
// The BCG_RESULT_ value set last on this thread.
int32_t LastResult();

}  // namespace FilterSpace
