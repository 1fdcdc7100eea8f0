// The plug-in's modal message: the text alone with one OK button, or on standard error when
// widgets cannot be shown (see GuiSession).
#pragma once

#include <string>

namespace Orvanel {

void ShowMessage(const std::u16string& text);

}  // namespace Orvanel
