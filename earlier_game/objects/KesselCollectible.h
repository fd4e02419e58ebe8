// Kessel::Collectible — a hidden item buried in a level's dirt (in the Grumbo
// storyline a food item, looked up in another table).
//
// The world measures how much of the item's shape is uncovered after digging
// and calls setExposed. A partly uncovered item wobbles; a fully uncovered one
// pulses and, at its next update if still fully uncovered, reports itself once
// to mStateCallback (a CollectibleReport*), fades out over one second and
// marks itself mDead. An item covered again before that update is not
// reported until it is next fully uncovered. An item the save database lists
// as found is a half-transparent ghost, found and reported the same way.
// Fluid passes through it untouched; touches change nothing.
//
// Pictures: background sprite 0 spins slowly and fades when collected;
// background sprite 1 wobbles or pulses. A definition lacking them is logged
// once and the item works the same, showing less. The callback must not delete
// the item. Main thread only.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"

namespace Kessel {

class Collectible : public InteractiveObject {
public:
    enum ExposedState : int {
        EXPOSED_HIDDEN = 0,  // no free cell inside the shape
        EXPOSED_PARTLY = 1,  // some cells free
        EXPOSED_FULLY = 2,   // every cell free
    };

    // What mStateCallback receives; valid during the call.
    struct CollectibleReport {
        Collectible* collectible;
    };

    // Type OT_COLLECTIBLE, off, interactive; draws its spin speed (two effectRand() draws).
    Collectible(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // Base keys, then "GrumboMode" (1: food item) and "CollectibleID", which
    // asks the save database whether the item was found before (ghost).
    void setProperties(Ostra::PropertyList const& list) override;
    // The world's measure; a change restarts mExposedTimer, and a change to
    // EXPOSED_FULLY is collected at the next update if it still holds then.
    void setExposed(ExposedState state);
    // Half transparent: background sprites 0 and 1 at (0.5, 0.5, 0.5, 0.5), mAlpha 0.5.
    void turnToGhost();
    bool isGhost() const { return mGhost; }

    // Base step, fade-out, the report of a reveal, then the wobble, pulse and spin.
    void update(float dt) override;
    // Keeps the particle (remove = false) and does nothing else: fluid passes.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    void handleTouchDown(Ostra::Vector2 const& p) override;
    void handleTouchMoved(Ostra::Vector2 const& p, Ostra::Vector2 const& prevPos) override;
    void handleTouchUp(Ostra::Vector2 const& p) override;
    bool handleLostTouch() override;
    // Remembers sprite 1's loaded scale (the pulse's base) and re-applies a ghost's colour.
    void _initFinished() override;

    ExposedState mExposed;
    float mExposedTimer;            // seconds since the exposure last changed
    Ostra::Vector2 mSprite1Scale;   // sprite 1's local scale when loading finished
    bool mJustRevealed;             // a change to EXPOSED_FULLY; consumed by the next update
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;  // set by the world; gets a CollectibleReport*
    float mCollectTimer;            // -1 until collected, then 0 to 1 through the fade
    int mCollectibleID;             // number in the save database, -1 none
    bool mGrumboMode;               // food item: looked up in "FoodInfo"
    float mAlpha;                   // sprite 0's opacity while fading (0.5 for a ghost)
    bool mFinished;                 // the fade-out has ended
    bool mGhost;                    // found in an earlier game
    float mSpinSpeed;               // radians added to sprite 0's angle per update

private:
    // Sets `colour` on whichever of background sprites 0 and 1 exist (silently).
    void _tintPictures(Ostra::Color const& colour);

    Ostra::Sprite* mBackdrop;  // background sprite 0, or null
    Ostra::Sprite* mItem;      // background sprite 1, or null
};

}  // namespace Kessel
