// The plug-in's modal message: the text alone with one OK button.
#pragma once

#include <QString>

namespace Orvanel {

void ShowMessage(const QString& text);

}  // namespace Orvanel
