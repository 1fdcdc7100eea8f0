// Private header: which pixel pass a call of the core function runs. The AVX2 pass is taken
// when the processor has AVX2, unless the portable pass is forced (the tests check both).
#pragma once

#include <cstdint>

#include "core/row_pass.h"
#include "core/tone_tables.h"

namespace FilterSpace {

// Process-wide; meant for tests, which switch it between calls, never during one.
void ForcePortablePixelPass(bool force);

RowPass ChooseRowPass(int32_t channels, const PixelTables& tables);

}  // namespace FilterSpace
