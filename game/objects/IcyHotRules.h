// What the hot and cold emitters of both games (Tarrow::IcyHot and
// Kessel::IcyHot) share: their property keys, the mouth a drip leaves from
// (by percent ranges), the sideways jitter of a drip, and the glow's
// slow swing. Each game keeps its own fields, fluids, particle handles and
// drawing; only these rules are the same. Uses rand(); main thread only.
#pragma once

#include "game/objects/PercentRanges.h"

#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/PropertyList.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace Tarrow {
namespace IcyHotRules {

// The values the emitter keys set. readKeys changes only what the list gives;
// numbers that are not finite, and mouths placed at such numbers, are skipped
// with a log line (they would carry into particle positions).
struct Keys {
    int temperatureType;      // "TemperatureType": "hot" 1, "cold" 0 (any case); other text changes nothing
    bool icicle;              // "ObjectType" "icicle" (any case) sets it; other text changes nothing
    float particleSpeed;      // "ParticleSpeed"
    int particlesPerSecond;   // "ParticlesPerSecond"
    float offsetVariation;    // "OffsetVariation"
    bool showGlow;            // "ShowGlow" not 0
    // "SpawnOffset%i" from 0 up to the first missing index, each with
    // "SpawnOffsetProbability%i" (1 when absent), in index order.
    std::vector<std::pair<Ostra::Vector2, float>> mouths;
};

// Applies the emitter keys of `list` over `keys`.
void readKeys(Ostra::PropertyList const& list, Keys& keys);

// A sideways offset of up to `variation` either way (two draws of `draw`, a
// generator of values in [0, 2^31 - 1] such as rand(): the size, then the
// side); 0 without drawing when `variation` is 0.
inline float jitter(float variation, int (*draw)() = &std::rand)
{
    if (variation == 0.0f) {
        return 0.0f;
    }
    float const size = variation * float(draw()) / 2147483648.0f;
    return draw() % 100 <= 49 ? -size : size;
}

// The glow's phase runs up to `halfPeriod` seconds and back down to 0, and so on.
inline void stepGlow(float& phase, bool& rising, float dt, float halfPeriod)
{
    if (rising) {
        phase += dt;
        if (phase >= halfPeriod) {
            phase = halfPeriod;
            rising = false;
        }
    } else {
        phase -= dt;
        if (phase <= 0.0f) {
            phase = 0.0f;
            rising = true;
        }
    }
}

// The glow's brightness at `phase` (0..5 s): 128 at 0, rising along a sine to 192 at 5.
inline int glowLevel(float phase)
{
    float const v = std::sin(phase * 0.62831855f - 1.570796f);
    return int((0.5f * v + 0.5f) * 64.0f + 128.0f);
}

}  // namespace IcyHotRules
}  // namespace Tarrow
