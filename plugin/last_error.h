// Private header: the per-thread reason of the last failed entry-point call.
#pragma once

#include <string>

namespace FilterSpace {

void SetLastErrorMessage(std::string message);
const std::string& LastErrorMessage();

}  // namespace FilterSpace
