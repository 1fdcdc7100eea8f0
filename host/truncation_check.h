// Private header: tells whether a file of an uncompressed format is shorter than its header
// says; Qt's readers of these formats fill missing rows silently.
#pragma once

#include <QByteArray>

namespace FilterSpace {

bool LooksTruncated(const QByteArray& data, const QByteArray& format);

}  // namespace FilterSpace
