// One GEGL point operation type for each filter spec, registered in GEGL's module.
#pragma once

#include <gegl-plugin.h>

#include "gegl/filter_spec.h"

namespace geglop {

// Registers the operation of spec, which must outlive the type (the module keeps it for the
// process's life).
void RegisterOperation(GTypeModule* module, const FilterSpec& spec);

}  // namespace geglop
