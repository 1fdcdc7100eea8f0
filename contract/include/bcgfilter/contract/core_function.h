// The contract every core function keeps, shared by the filter's core, the executors and the
// preview: a record, a tile rectangle in input coordinates and the run's updater (or null).
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <cstdint>
#include <semaphore>

#include <bcgfilter.h>

namespace FilterSpace {

// Serialises the workers' additions to the host's progress counter: one free count, maximum one,
// only ever tried with a time-out.
using Updater = std::binary_semaphore;

// Reads input and mask at absolute image coordinates, writes output with the tile's top-left
// pixel at f->outData. A width or height below 1 reaches up to the image edge.
using CoreFunction = bool (*)(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                              Updater* updater);

}  // namespace FilterSpace
