// The plug-in's modal message: the text alone with one OK button, or on standard error when
// widgets cannot be shown (see GuiSession).
#pragma once

#include <string>

namespace Orvanel {

void ShowMessage(const std::u16string& text);

// Writes `text` as one line on standard error, for a message that no window can carry: the one
// place where the library writes there, so that a host that only checks results still tells
// its user.
void TellWithoutWindow(const std::string& text);

}  // namespace Orvanel
