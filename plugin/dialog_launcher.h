// The plug-in's windows, shown by the dialog program bcg-dialog in a process of
// its own, so that no toolkit is loaded into the host and nothing a display does can hang or end
// it.
//
// The program lies in the folder "bcgfilter" beside the plug-in library (its links resolved).
// It is started only when it and every folder on its way are owned by root or the plug-in's
// owner and writable by nobody else, and with no file of the host's open but the three it
// needs. It must report its window on the screen within 5 seconds, or it is ended
// and the call fails; once the window is shown the call waits as long as the user takes, and
// returns as soon as the program goes away or the host's abort flag is raised. Every failure
// leaves its reason as the last error message.
#pragma once

#include <string_view>

#include <bcgfilter.h>

namespace FilterSpace {

enum class DialogResult { applied, cancelled, stopped, unavailable };

// Shows the settings dialog over the record's input image; on Apply the record takes the chosen
// brightness, contrast, gamma and selector, each checked against its range. The record's abort
// flag, when the host gave one, ends the dialog (and is cleared, as after a run).
DialogResult RunSettingsDialog(filtersettings& record);

// Shows `text` in a modal box with one OK button and returns when the user has closed it. Where
// no box can be shown it returns at once; the last error message is left as it was.
void ShowMessageBox(std::string_view text);

}  // namespace FilterSpace
