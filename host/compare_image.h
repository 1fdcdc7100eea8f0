// The before/after picture: the original on the left, the result on the right.
#pragma once

#include <QImage>

namespace FilterSpace {

QImage SideBySide(const QImage& before, const QImage& after);

}  // namespace FilterSpace
