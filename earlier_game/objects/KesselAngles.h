// Angles of the earlier game: the degree-to-radian factor and wrapping.
#pragma once

#include <cmath>

namespace Kessel {

// Content and the effect tables give angles in degrees; objects and effect
// sets take radians.
constexpr float kRadiansPerDegree = 0.017453292f;

// `a` brought into (-pi, pi] by whole turns. The remainder is exact, and so is
// a single subtraction or addition of 2 pi for an angle within three half
// turns of 0, so wherever one step of 2 pi was enough the bits are those of
// that step; an angle so large that 2 pi is below its float spacing (a spin
// motor of absurd speed) still wraps at once instead of never reaching the
// range by repeated steps. A non-finite angle gives NaN.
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

}  // namespace Kessel
