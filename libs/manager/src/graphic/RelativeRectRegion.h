#pragma once
// A rectangle placed relative to a box: its two corners, each an edge, a share of the box's
// size and an offset (see RelativeCorner).

#include "graphic/Geometry.h"

namespace hx {

struct RelativeRectRegion {
    RelativeCorner topLeft;
    RelativeCorner bottomRight;
};

} // namespace hx
