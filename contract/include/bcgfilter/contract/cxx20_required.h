// The C++ headers of the SDK use C++20 (std::atomic_ref, concepts): say
// so at once, not in an error deep inside the standard library.
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "the bcgfilter SDK headers need C++20: compile with -std=c++20 (or gnu++20) or later"
#endif
