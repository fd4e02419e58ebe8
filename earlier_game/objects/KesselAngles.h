// Angles of the earlier game: the degree-to-radian factor and wrapping.
#pragma once

#include "Ostra/Math/Angles.h"

namespace Kessel {

// Content and the effect tables give angles in degrees; objects and effect
// sets take radians.
constexpr float kRadiansPerDegree = 0.017453292f;

// `a` brought into (-pi, pi] by whole turns (NaN when not finite).
using Ostra::wrapAngleToPi;

}  // namespace Kessel
