// Ostra::Rect — an upper-left corner and a size. Screen rectangles are in points;
// texture regions in normalised texture coordinates.
#pragma once

#include "Ostra/Math/Vector2.h"

namespace Ostra {

struct Rect {
    Vector2 upperLeft;
    Vector2 size;  // width, height

    Rect() {}
    Rect(Vector2 const& ul, Vector2 const& sz) : upperLeft(ul), size(sz) {}
    Rect(float x, float y, float w, float h) : upperLeft(x, y), size(w, h) {}

    static const Rect UnitRect;  // (0, 0) size (1, 1)

    bool operator==(Rect const& o) const { return upperLeft == o.upperLeft && size == o.size; }
    bool operator!=(Rect const& o) const { return !(*this == o); }
};

}  // namespace Ostra
