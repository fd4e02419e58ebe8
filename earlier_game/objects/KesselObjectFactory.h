// Kessel::ObjectFactory — makes the level object of one meta-file entry.
//
// The world reads the meta file into World::ObjectEntry records; for each kept
// entry it asks createObject for the object of the entry's kind ("Type" ->
// World::ObjectKind), then gives it the world and starts its load. Every kind
// has one line in KesselObjectFactory.cpp; a kind without a line yet is made
// as a plain object (logged), so a level still loads while kinds are missing.
//
// Connections between objects name them; the world resolves the names and
// asks the connect* functions here to join the two objects. Each checks the
// kinds of both ends first (no unchecked downcast) and returns false, having
// logged why, when a kind does not fit; the world then skips the connection.
//
// Ownership: the caller owns the returned object. Main thread only.
#pragma once

#include "earlier_game/world/KesselWorld.h"

namespace Kessel {

class InteractiveObject;

namespace ObjectFactory {

// A new object for `entry` (kind, position, angle, scale), never null. The
// world's callbacks for the kind are given here too.
InteractiveObject* createObject(World& world, World::ObjectEntry const& entry);

// "ConnectedSpout%i": spout `source` sends fluid on to `target`.
bool connectSpout(World& world, InteractiveObject* source, InteractiveObject* target, float probability, int port);
// "ConnectedObject%i": switch `source` drives `target`.
bool connectObject(World& world, InteractiveObject* source, InteractiveObject* target);
// "ConnectedConverter": `source` feeds fluid converter `target`.
bool connectConverter(World& world, InteractiveObject* source, InteractiveObject* target);
// "ConnectedSpout" on a water balloon: the balloon hangs on spout `target`.
bool connectBalloon(World& world, InteractiveObject* source, InteractiveObject* target);
// "ConnectedSpout" on a fan: fan `source` drains into spout `target`.
bool connectFanDrain(World& world, InteractiveObject* source, InteractiveObject* target);

}  // namespace ObjectFactory
}  // namespace Kessel
