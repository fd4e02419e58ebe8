// Ostra::ScreenCoord — a position given as a fraction of the screen plus an
// offset in points, and the process-wide screen statics the shell sets once at
// start-up (all zero until then).
#pragma once

#include "Ostra/Math/Vector2.h"

namespace Ostra {

struct ScreenCoord {
    Vector2 relative;  // fraction of sScreenSize
    Vector2 offset;    // points

    ScreenCoord() {}
    ScreenCoord(Vector2 const& rel, Vector2 const& off) : relative(rel), offset(off) {}

    Vector2 toScreen() const { return relative * sScreenSize + offset; }
    static Vector2 toScreen(ScreenCoord c) { return c.toScreen(); }

    static Vector2 sScreenSize;        // game view in points
    static Vector2 sDesignRes;         // (320, 480)
    static Vector2 sResConvert;        // sScreenSize / sDesignRes
    static Vector2 sRealScreenSize;    // millimetres, portrait
    static Vector2 sRealScreenConvert; // points per millimetre
};

}  // namespace Ostra
