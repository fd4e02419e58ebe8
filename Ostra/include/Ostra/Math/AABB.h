// Ostra::AABB — an axis-aligned box with a validity flag. A default or cleared
// box is invalid: it contains nothing, and the first point it is expanded to
// include becomes both of its corners.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <cstdint>

namespace Ostra {

struct AABB {
    Vector2 Min;
    Vector2 Max;
    int32_t Validity;  // 1 valid, 0 invalid

    AABB() : Validity(0) {}
    AABB(Vector2 const& min, Vector2 const& max) : Min(min), Max(max), Validity(1) {}

    void clear()
    {
        Min = Vector2::Zero;
        Max = Vector2::Zero;
        Validity = 0;
    }

    void expandToInclude(Vector2 const& p)
    {
        if (Validity == 1) {
            if (p.X < Min.X) Min.X = p.X;
            else if (p.X > Max.X) Max.X = p.X;
            if (p.Y < Min.Y) Min.Y = p.Y;
            else if (p.Y > Max.Y) Max.Y = p.Y;
        } else {
            Min = p;
            Max = p;
            Validity = 1;
        }
    }

    // The other box's validity is not looked at.
    void expandToInclude(AABB const& other)
    {
        expandToInclude(other.Min);
        expandToInclude(other.Max);
    }

    // Edges included; an invalid box contains nothing.
    bool contains(Vector2 const& p) const
    {
        if (Validity == 0) {
            return false;
        }
        return Min.X <= p.X && p.X <= Max.X && Min.Y <= p.Y && p.Y <= Max.Y;
    }

    // Touching edges count; validity is not looked at.
    bool intersects(AABB const& o) const
    {
        return o.Max.X >= Min.X && o.Min.X <= Max.X && o.Max.Y >= Min.Y && o.Min.Y <= Max.Y;
    }

    Vector2 getCenter() const { return Min + (Max - Min) * 0.5f; }
};

}  // namespace Ostra
