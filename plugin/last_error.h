// Private header: the per-thread reason of the last failed entry-point call. Code inside the
// plug-in sets the reason alone; the C boundary puts the entry point's name before it.
#pragma once

#include <string>

namespace FilterSpace {

void SetLastErrorMessage(std::string message);
const std::string& LastErrorMessage();

}  // namespace FilterSpace
