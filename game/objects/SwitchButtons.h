// What the two games' switches share about their push buttons: which button a
// press at a point picks, and how a button sprite slides between its pressed
// and released distances from the switch's origin. Pure functions; the
// switches keep their own rules for when buttons are pressed and released.
#pragma once

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/Vector2.h"

#include <algorithm>
#include <vector>

namespace SwitchButtons {

// Index of the sprite whose world position is nearest `point`; a later one
// must be strictly nearer, so ties go to the first. Null entries (buttons
// naming no sprite) are skipped; -1 when none is left.
inline int nearest(std::vector<Ostra::Sprite*> const& sprites, Ostra::Vector2 const& point)
{
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (sprites[i] == nullptr) {
            continue;
        }
        float const distance = (sprites[i]->getWorldPosition() - point).length();
        if (best < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

// A button sprite's local position `dt` seconds on: it moves along its
// direction from the origin by `speed` units per second towards distance `in`
// when pressed, `out` when released, and stays within [in, out].
inline Ostra::Vector2 slide(Ostra::Vector2 const& position, bool pressed, float in, float out, float speed, float dt)
{
    float length = position.length();
    Ostra::Vector2 const direction = length > 1e-8f ? position / length : position;
    float const target = pressed ? in : out;
    float const sign = length < target ? 1.0f : (length > target ? -1.0f : 0.0f);
    length = std::max(in, std::min(length + sign * speed * dt, out));
    return direction * length;
}

}  // namespace SwitchButtons
