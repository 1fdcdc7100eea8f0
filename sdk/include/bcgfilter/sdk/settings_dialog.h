// The settings dialog of a described filter, with no dialog code of the filter's: the dialog
// program bcg-dialog, in a process of its own, builds it from the filter's description (a
// slider and a number box per integer, a check box per boolean, a group of switches per channel
// set, Reset) and shows a live, pannable preview that the filter's own silent ExecuteFilter
// computes there.
//
// The program is looked for in "bcgfilter/" beside the filter's library, then in the installed
// plug-in folders (<prefix>/lib/bcgfilter/bcgfilter/bcg-dialog of this build's prefix and of
// /usr), or at the path the environment variable BCGFILTER_DIALOG names. It must show its window
// within 5 seconds.
#pragma once

#include <optional>
#include <string>

#include <bcgfilter.h>
#include <bcgfilter/sdk/filter_settings.h>

namespace FilterSpace {

// The values the user applied over the record's input image (and mask), or nothing when the
// dialog was cancelled. Throws SettingsError with the reason when no dialog could be shown. The
// record's abort flag, when the host gave one, ends the dialog (and is cleared, as after a run).
std::optional<SettingValues> RunDescribedDialog(const filtersettings& record,
                                                const SettingValues& values);

}  // namespace FilterSpace
