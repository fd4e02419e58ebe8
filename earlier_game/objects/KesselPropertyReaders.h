// Readers for the property lists of the earlier game's objects, which come from
// content (definition files and level entries): each changes its output only
// when the key is present and its value is usable, so an absent key leaves a
// field as it was. A value that is not a finite number is logged (naming
// `owner`) and ignored. Main thread only.
#pragma once

#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PropertyList.h"

#include <cmath>

namespace Kessel {

// `out` = the float under `key`; true when it was set.
inline bool readFloatProperty(Ostra::PropertyList const& list, char const* key, float& out, char const* owner)
{
    if (!list.keyExists(key)) {
        return false;
    }
    float const value = list[key].asFloat();
    if (!std::isfinite(value)) {
        Ostra::Logger::printf("Kessel", Ostra::Logger::SV_WARN, "%s: property %s is not a number; ignored\n", owner,
                              key);
        return false;
    }
    out = value;
    return true;
}

// `out` = the vector under `key` when both parts are finite; true when it was set.
inline bool readVectorProperty(Ostra::PropertyList const& list, char const* key, Ostra::Vector2& out,
                               char const* owner)
{
    if (!list.keyExists(key)) {
        return false;
    }
    Ostra::Vector2 const value = list[key].asVector2();
    if (!std::isfinite(value.X) || !std::isfinite(value.Y)) {
        Ostra::Logger::printf("Kessel", Ostra::Logger::SV_WARN, "%s: property %s is not a vector; ignored\n", owner,
                              key);
        return false;
    }
    out = value;
    return true;
}

// `out` = the int under `key`; true when it was set.
inline bool readIntProperty(Ostra::PropertyList const& list, char const* key, int& out)
{
    if (!list.keyExists(key)) {
        return false;
    }
    out = list[key].asInt();
    return true;
}

// `out` = whether the int under `key` is not 0; true when it was set.
inline bool readFlagProperty(Ostra::PropertyList const& list, char const* key, bool& out)
{
    if (!list.keyExists(key)) {
        return false;
    }
    out = list[key].asInt() != 0;
    return true;
}

}  // namespace Kessel
