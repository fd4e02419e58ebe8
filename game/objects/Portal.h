// Tarrow::Portal — the level's goal (kind 10, "portal").
//
// When it finishes loading the portal makes its doors ("NumberDoors", at the
// world position of the guide sprite "DoorGuideSpriteIndex", which is then
// hidden, or at (0, 0) without one). While doors are still filling it opens
// each door that turns on and fades opened doors out a second later; it is
// complete (its on flag) when every door is on. The goal rules read its
// accepted fluids and overflow; the game screen opens all its doors on a win.
// It draws its doors' indicator lights.
//
// Ownership: the portal owns the doors it makes until a world adopts them
// (adoptDoors): the level loader takes every door of mDoors right after
// _initFinished, loads its definition file and hands it to the world, which
// deletes it from then on. A portal whose doors no world took (one placed in
// the editor, one whose level was abandoned) deletes them itself. A door
// that the world deletes is dropped from mDoors through
// notifyObjectDestroyed. "NumberDoors" is capped at kMaxDoors.
// Main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"
#include "game/world/TC.h"

#include <set>
#include <vector>

namespace Tarrow {

class Door;

class Portal : public InteractiveObject {
public:
    // Not complete, not interactive, kind 10, one door.
    Portal(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    ~Portal() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // Opens doors that turn on while others still fill; completes; fades.
    void update(float dt) override;
    // The doors' lights, a batch restart, then the base's drawing.
    void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // Makes the doors (see the header note on ownership); doors made by an
    // earlier call that no world adopted are deleted first.
    void _initFinished() override;
    // The world takes ownership of every door in mDoors.
    void adoptDoors() { mOwnsDoors = false; }
    // Forgets a door that is about to be deleted.
    void notifyObjectDestroyed(InteractiveObject* object) override;

    // open() on every door.
    void openAllDoors();
    // Deletes the doors while the portal still owns them.
    void _deleteOwnedDoors();
    // The union of the doors' accepted fluids.
    std::set<TC::FluidType> getAcceptableFluids() const;
    // The sum of the doors' overflow.
    int getOverflow() const;
    // Every door is on (the portal's on flag).
    bool isComplete() const { return mActive; }
    // Whether the portal, not complete yet, may still complete through
    // deliveries already made: a door is still counting them, or every door
    // is on and the portal's own update has yet to see it.
    bool isCountingDeliveries() const;

    // More doors than any goal shows; content asking for more gets this many.
    static constexpr int kMaxDoors = 64;

    int mNumberDoors;            // "NumberDoors", 1..kMaxDoors
    std::vector<Door*> mDoors;   // owned while mOwnsDoors
    bool mOwnsDoors;             // no world has adopted the doors yet
    int mDoorGuideSpriteIndex;   // "DoorGuideSpriteIndex"; -1 none
    float mOpenTimer;            // seconds until opened doors fade out
};

}  // namespace Tarrow
