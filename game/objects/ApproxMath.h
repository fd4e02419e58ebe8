// Approximate square roots by float bit patterns, as the level objects use them
// for outlines and particle spacing: a float's exponent sits in its high bits,
// so integer arithmetic on the pattern halves or negates the logarithm.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <cstdint>
#include <cstring>

namespace Tarrow {

// x^-1/2 from the magic constant 0x5F3759DF and one Newton step (about 0.2 %
// off). For x = 0 it gives a large finite number, so 0 times it stays 0.
inline float approxInverseSqrt(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = 0x5F3759DF - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - 0.5f * x * y * y);
}

// v scaled by approxInverseSqrt of its squared length; (0, 0) stays (0, 0).
inline Ostra::Vector2 approxUnit(Ostra::Vector2 const& v)
{
    float const squared = v.lengthSquared();
    if (squared <= 0.0f) {
        return Ostra::Vector2(0.0f, 0.0f);
    }
    return v * approxInverseSqrt(squared);
}

}  // namespace Tarrow
