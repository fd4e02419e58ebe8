// Value forms of the property readers (KesselPropertyReaders.h) for the base
// object's many "field = value or unchanged" reads: a key that is absent, or
// whose value is not a finite number (logged by the reader), gives the fallback.
#pragma once

#include "earlier_game/objects/KesselPropertyReaders.h"

#include <string>

namespace Kessel {
namespace ObjectValues {

// The float under `key`, else `fallback`.
inline float finiteFloat(Ostra::PropertyList const& list, std::string const& key, float fallback)
{
    float value = fallback;
    readFloatProperty(list, key.c_str(), value, "Object");
    return value;
}

// The vector under `key`, else (0, 0).
inline Ostra::Vector2 finiteVector(Ostra::PropertyList const& list, std::string const& key)
{
    Ostra::Vector2 value(0.0f, 0.0f);
    readVectorProperty(list, key.c_str(), value, "Object");
    return value;
}

}  // namespace ObjectValues
}  // namespace Kessel
