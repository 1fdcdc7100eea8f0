// Every described filter plug-in the bridge finds, as a GIMP procedure of its own: the plug-ins
// of hostkit's search (BCGFILTER_PLUGIN_PATH, the bridge's folder, the installed plug-in
// folders) that describe themselves, but the one the tone procedure runs. Each is named
// plug-in-bcg-<its file name without "lib" and ".so">, has a menu entry under Filters >
// bcgfilter with the filter's name, and takes one INT32 argument per described parameter after
// run mode, image and drawable. Interactive calls show a dialog built from the description with
// a preview, and store what was applied; scripts' values are checked against the ranges.
//
// GIMP asks the bridge for its procedures when the bridge's file changes: a filter added later
// appears once the bridge is queried again (touch it, or start GIMP with a fresh pluginrc).
#pragma once

#include <libgimp/gimp.h>

#include <string>

namespace bridge {

void InstallDescribedProcedures();

// Whether `name` is one of them.
bool IsDescribedProcedure(const std::string& name);

void RunDescribedProcedure(const std::string& name, gint nparams, const GimpParam* param,
                           gint* nreturn_vals, GimpParam** return_vals);

}  // namespace bridge
