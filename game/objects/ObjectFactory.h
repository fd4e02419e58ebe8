// Tarrow::ObjectFactory — makes the level object of a kind id (the ids of
// ObjectKind, named by a level file's "Type"): the kind's own class for ids
// 0..21, the plain object (active, not interactive) for any other value.
//
// Spouts, icy-hot objects and temperature rays also get the level's fluids
// (may be null). The caller owns the new object and sets its mWorld, name and
// callbacks before init. Main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

#include "Ostra/Math/Vector2.h"

namespace Tarrow {

class Fluids;

namespace ObjectFactory {

// A new object of `kind` at `position` (world), `angle` (radians) and `scale`; never null.
InteractiveObject* createObject(int kind, Ostra::Vector2 const& position, float angle, Ostra::Vector2 const& scale,
                                Fluids* fluids);

}  // namespace ObjectFactory
}  // namespace Tarrow
