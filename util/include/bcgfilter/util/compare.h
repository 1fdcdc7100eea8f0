// Three-way comparison of two int32 values in the form that sorting and searching routines
// (qsort, bsearch) take.
#pragma once

#include <cstdint>

namespace FilterSpace {

// -1, 0 or 1 as *arg1 is smaller than, equal to or larger than *arg2; compares, never
// subtracts, so no value overflows.
int32_t compare(const void* arg1, const void* arg2);

}  // namespace FilterSpace
