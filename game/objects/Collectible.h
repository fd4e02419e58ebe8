// Tarrow::Collectible — a hidden item buried in diggable ground.
//
// The world measures, after digging, how much of the ground over the item is
// gone and tells the item through setExposed. A fully uncovered item is
// collected at its next update: it reports itself once to mCollectedCallback
// (a CollectedCallbackParameters*), fades out over a second and marks itself
// mDead. An item the save database lists as found in an earlier play is a
// dimmed "ghost". Fluids pass through collectibles and they never shorten
// vacuum rays. Touches do nothing to them.
//
// Sprites: background sprite 0 is a slowly spinning backdrop, background
// sprite 1 the item itself; an item without them loads and is collected all
// the same, it just shows nothing. The collected callback must not delete the
// item (it removes itself through mDead). Main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

#include <string>

namespace Tarrow {

class Collectible : public InteractiveObject {
public:
    enum ExposedState : int {
        EXPOSED_BURIED = 0,
        EXPOSED_PARTLY = 1,
        EXPOSED_FULLY = 2,
    };

    // What mCollectedCallback receives; valid during the call.
    struct CollectedCallbackParameters {
        InteractiveObject* collectible;
    };

    static Ostra::Color const NORMAL_COLOR;  // (255, 255, 255, 255)
    static Ostra::Color const GHOST_COLOR;   // (127, 127, 127, 127)

    // The save database key and the place found items are listed in.
    static constexpr int kSaveDatabase = 1000;

    // Kind 3, not active, interactive; draws its random spin speed (two rand() calls).
    Collectible(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // Base keys; "CollectibleID" names the item and makes it a ghost when the
    // save database has it unlocked.
    void setProperties(Ostra::PropertyList const& list) override;
    // Dims the item: GHOST_COLOR on background sprites 0 and 1, alpha factor 0.5.
    void turnToGhost();
    // The world's measure of the ground over the item; a change restarts the
    // state timer, and reaching EXPOSED_FULLY collects the item at the next update.
    void setExposed(ExposedState state);
    // The item sprite's current frame size in world units; (0, 0) without it.
    Ostra::Vector2 getSpriteWorldSize();

    // Base step; fade-out, collection and the wiggle, pulse and spin.
    void update(float dt) override;
    // Keeps the particle and lets it through (no push-out).
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    void handleTouchDown(Ostra::Vector2 const& p) override;
    void handleTouchMoved(Ostra::Vector2 const& p, Ostra::Vector2 const& previous) override;
    void handleTouchUp(Ostra::Vector2 const& p) override;
    bool handleLostTouch() override;
    bool shouldOccludeVacuums() override;
    void _initFinished() override;

    int mExposedState;             // ExposedState
    float mStateTimer;             // seconds since the exposure last changed
    Ostra::Vector2 mNormalScale;   // local scale of the item sprite when loading finished
    bool mJustExposed;             // became fully exposed; consumed by the next update
    Ostra::SharedPtr<Ostra::Callback> mCollectedCallback;  // set by the level loader
    float mCollectTimer;           // -1 until collected, then seconds of the fade-out
    std::string mCollectibleID;
    float mAlphaFactor;            // 1, or 0.5 for a ghost
    bool mCollectFinished;         // the fade-out has ended
    float mSpinSpeed;              // radians added to the backdrop's angle per update
    Ostra::Color mColor;           // current tint

private:
    // Background sprite `index`, or null.
    Ostra::Sprite* _background(size_t index) const;
};

}  // namespace Tarrow
