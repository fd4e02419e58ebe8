/*
 * Reads the emitter settings out of a property list into a Keys record the caller has filled
 * beforehand. Each key is looked up on its own and overwrites its field only when present and
 * usable, so lists can be applied one after another, the later winning. Mouths are the exception:
 * they are appended to the record.
 */
#include "game/objects/IcyHotRules.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>
#include <cstdio>
#include <string>

using Ostra::Property;

namespace Tarrow {
namespace IcyHotRules {

namespace {

bool finite(float value, char const* key)
{
    if (std::isfinite(value)) {
        return true;
    }
    Ostra::Logger::printf("Objects", Ostra::Logger::SV_ERROR, "emitter key %s is not a finite number; skipped\n", key);
    return false;
}

}  // namespace

void readKeys(Ostra::PropertyList const& list, Keys& keys)
{
    if (Property const* temperature = list.getValueForKey("TemperatureType")) {
        std::string const text = Ostra::StringHelper::toLower(temperature->asString());
        if (text == "hot") {
            keys.temperatureType = 1;
        } else if (text == "cold") {
            keys.temperatureType = 0;
        }
    }
    if (Property const* kind = list.getValueForKey("ObjectType")) {
        if (Ostra::StringHelper::toLower(kind->asString()) == "icicle") {
            // Nothing here clears the flag, so a later list cannot undo an icicle set by an
            // earlier one.
            keys.icicle = true;
        }
    }
    if (Property const* speed = list.getValueForKey("ParticleSpeed")) {
        if (finite(speed->asFloat(), "ParticleSpeed")) {
            keys.particleSpeed = speed->asFloat();
        }
    }
    if (Property const* rate = list.getValueForKey("ParticlesPerSecond")) {
        keys.particlesPerSecond = rate->asInt();
    }
    if (Property const* variation = list.getValueForKey("OffsetVariation")) {
        if (finite(variation->asFloat(), "OffsetVariation")) {
            keys.offsetVariation = variation->asFloat();
        }
    }
    // Numbering must have no gap: offsets 0, 1 and 3 give two mouths. An offset that is present
    // but not finite is passed over without ending the search, so 0, 1 (not finite) and 2 also
    // give two.
    for (int i = 0;; ++i) {
        char offsetKey[40];
        char probabilityKey[48];
        std::snprintf(offsetKey, sizeof offsetKey, "SpawnOffset%i", i);
        std::snprintf(probabilityKey, sizeof probabilityKey, "SpawnOffsetProbability%i", i);
        Property const* offset = list.getValueForKey(offsetKey);
        if (offset == nullptr) {
            break;
        }
        Ostra::Vector2 const at = offset->asVector2();
        if (!finite(at.X, offsetKey) || !finite(at.Y, offsetKey)) {
            continue;
        }
        Property const* probability = list.getValueForKey(probabilityKey);
        keys.mouths.emplace_back(at, probability != nullptr ? probability->asFloat() : 1.0f);
    }
    if (Property const* glow = list.getValueForKey("ShowGlow")) {
        keys.showGlow = glow->asInt() != 0;
    }
}

}  // namespace IcyHotRules
}  // namespace Tarrow
