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
// Ownership: the portal makes its doors but does not own them: the level
// loader takes every door of mDoors right after _initFinished, loads its
// definition file and hands it to the world, which deletes it. A door that
// the world deletes is dropped from mDoors through notifyObjectDestroyed.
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
    // Makes the doors (see the header note on ownership).
    void _initFinished() override;
    // Forgets a door that is about to be deleted.
    void notifyObjectDestroyed(InteractiveObject* object) override;

    // open() on every door.
    void openAllDoors();
    // The union of the doors' accepted fluids.
    std::set<TC::FluidType> getAcceptableFluids() const;
    // The sum of the doors' overflow.
    int getOverflow() const;
    // Every door is on (the portal's on flag).
    bool isComplete() const { return mActive; }

    int mNumberDoors;            // "NumberDoors", above 0
    std::vector<Door*> mDoors;   // not owned
    int mDoorGuideSpriteIndex;   // "DoorGuideSpriteIndex"; -1 none
    float mOpenTimer;            // seconds until opened doors fade out
};

}  // namespace Tarrow
