#pragma once
// The system's integer regions and Qt's regions describe the same pixels, but an hx::Rect's right
// and bottom edges are exclusive where a QRect's are inclusive: every conversion shifts by one.

#include "graphic/Region.h"

#include <QRegion>

namespace tools {

QRegion Region2QRegion(const hx::Region& region);
hx::Region QRegion2Region(const QRegion& region);

} // namespace tools
