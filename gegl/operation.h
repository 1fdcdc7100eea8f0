// One GEGL point operation type for each filter offered, registered in GEGL's module.
#pragma once

#include <gegl-plugin.h>

#include "offered_filter.h"

namespace geglop {

// Registers the operation of the offered filter, which must outlive the type (the module keeps it
// for the process's life).
void RegisterOperation(GTypeModule* module, const OfferedFilter& offered);

}  // namespace geglop
