// The buffers the plug-in hands to the host, and how they come back.
#pragma once

#include <cstdint>

namespace FilterSpace {

// A new output image of |stride| x height bytes, returned as the address of its row 0: the first
// byte for a top-down image, the last row for a bottom-up one (negative stride).
uint8_t* AllocateOutputImageBuffer(int32_t stride, int32_t height);

// Frees a marshalled tree or an output image the plug-in returned; 0 is ignored.
void ReleaseReturnedBuffer(intptr_t buffer);

}  // namespace FilterSpace
