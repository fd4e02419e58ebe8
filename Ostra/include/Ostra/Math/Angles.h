// Angle wrapping shared by the engine and both games.
#pragma once

#include <cmath>

namespace Ostra {

// `a` brought into (-pi, pi] by whole turns. The remainder is exact, and so is
// a single subtraction or addition of 2 pi for an angle within three half
// turns of 0, so wherever one step of 2 pi was enough the bits are those of
// that step; an angle so large that 2 pi is below its float spacing (a motor
// of absurd speed) still wraps at once instead of never reaching the range by
// repeated steps. A non-finite angle gives NaN.
inline float wrapAngleToPi(float a)
{
    constexpr float kPi = 3.14159265f;
    constexpr float kTwoPi = 2.0f * kPi;
    float r = std::remainder(a, kTwoPi);  // in [-pi, pi]
    if (r <= -kPi) {
        r += kTwoPi;
    }
    return r;
}

// The same, with 0 for a non-finite angle: for callers that must hand on a
// usable angle whatever they were given.
inline float wrapFiniteAngleToPi(float a)
{
    return std::isfinite(a) ? wrapAngleToPi(a) : 0.0f;
}

}  // namespace Ostra
