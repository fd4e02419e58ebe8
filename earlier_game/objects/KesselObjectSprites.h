// Checked access to an object's sprites by index. Definition files are
// outside input, so a kind that needs "foreground sprite 1" cannot assume the
// file listed two: these return null, with one warning naming the definition
// file, the index and what the sprite was wanted for, when it is missing.
// Kinds fetch their sprites once (when the load finishes) and keep the
// answer, so a bad file is reported once, not every update.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"

#include <cstddef>

namespace Kessel {

// Foreground sprite `index` of `object`, or null (logged) when the definition has none.
Ostra::Sprite* foregroundSprite(InteractiveObject const& object, size_t index, char const* use);
// Background sprite `index` of `object`, or null (logged) when the definition has none.
Ostra::Sprite* backgroundSprite(InteractiveObject const& object, size_t index, char const* use);

}  // namespace Kessel
