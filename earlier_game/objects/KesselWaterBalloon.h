// Kessel::WaterBalloon — a floater (type 10) that stores fluid instead of
// letting it flow. It can hang on a spout that fills it (the spout calls
// addFluidParticles instead of emitting), swells from "MinScale" to
// "MaxScale" as it fills from "MinParticles" to "MaxParticles", rises when it
// holds enough steam, shows an overlay in the colour of its dominant fluid,
// and pops when tapped, stretched too far, touched or fed by lava, or when
// the world pops it (blasts, objects, floating objects). Popping releases the
// contents on a square lattice over the balloon (pop, called by the world).
//
// Contamination: adding contaminated water, or water to a balloon that holds
// contaminated water, turns every stored water and mud particle into
// contaminated water with dryness 0.
//
// Reports: every event goes to mCallback (set by the world) as a
// WaterBalloonReport*; reasons 0, 1, 2, 6, 7 and 8 are pops (isPopReason),
// after which the balloon is dead and the world calls pop(fluids) and
// removes it. The balloon sends nothing without a callback.
//
// Property keys (after the floater's): "ParticleDryness", "InitialParticles"
// ("water 10 steam 3": whole pairs only), "MinParticles", "MaxParticles",
// "MinScale", "MaxScale", "AttachVertIndex", "MouthSpriteIndex",
// "MouthSpriteAttachScaleFactor", "StretchPopThresholdMin",
// "StretchPopThresholdMax", "StretchPopVertThreshold",
// "ContaminatedSpriteIndex", "SteamSpriteIndex", "MudSpriteIndex".
// Indices from content are checked: a mouth sprite or overlay sprite that
// names no foreground sprite is skipped, an attach point outside the outline
// falls back to point 0 (logged), and a capacity range that is empty or
// reversed is treated as a one-particle step.
//
// Ownership: the spout it hangs on is not owned; the world detaches the
// balloon (attachToSpout(nullptr)) before deleting that spout. Main thread only.
#pragma once

#include "earlier_game/objects/KesselFloater.h"

#include "Ostra/Containers/Callback.h"

#include <vector>

namespace Kessel {

class Spout;

class WaterBalloon : public Floater {
public:
    struct WaterBalloonStoredParticle {
        int fluidType;  // KesselConstants::FluidType
        float dryness;
    };

    enum WaterBalloonCallbackReason : int {
        BALLOON_POP_TAP = 0,
        BALLOON_POP_STRETCH = 1,
        BALLOON_POP_LAVA = 2,
        BALLOON_FILLED = 3,
        BALLOON_FILLED_ON_SPOUT = 4,
        BALLOON_DETACHED = 5,
        BALLOON_POP_EXPLOSION = 6,
        BALLOON_POP_OBJECT = 7,
        BALLOON_POP_FLOATER_COLLISION = 8,
    };

    // A finger held at least this long no longer pops or detaches on release.
    static constexpr float kTapTime = 0.5f;
    // After this long a held finger keeps no touch slop.
    static constexpr float kHoldSlopTime = 0.33f;
    // Mouth offsets along the spout: the attach point, the strip's middle and its far end.
    static constexpr float kAttachOffset = 0.4f;
    // A full lift needs this share of the capacity in steam.
    static constexpr float kSteamLiftShare = 0.75f;
    static constexpr float kSteamLift = 2.5f;
    // Layer of the dominant-fluid overlay mesh.
    static constexpr int kOverlayLayer = 10;

    static bool isPopReason(int reason)
    {
        return reason == BALLOON_POP_TAP || reason == BALLOON_POP_STRETCH || reason == BALLOON_POP_LAVA ||
               reason == BALLOON_POP_EXPLOSION || reason == BALLOON_POP_OBJECT ||
               reason == BALLOON_POP_FLOATER_COLLISION;
    }

    // Type OT_WATER_BALLOON, free and empty.
    WaterBalloon(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    // Leaves its spout (without a report).
    ~WaterBalloon() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // Floater step, the spout hold, the mouth sprite, the stretch test, the touch timer.
    void update(float dt) override;
    // The body, the dominant-fluid overlay and, when free, the sprites again.
    void drawBackground(Ostra::SpriteBatch* batch, bool debug, float lineWidth) override;
    using Floater::draw;
    // On a spout: the mouth strip from the balloon to the spout.
    void draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth) override;
    // Lava pops the balloon and is consumed; other fluids meet the soft body.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    void handleTouchDown(Ostra::Vector2 const& p) override;
    void handleTouchMoved(Ostra::Vector2 const& p, Ostra::Vector2 const& prevPos) override;
    // A tap shorter than kTapTime detaches a hanging balloon or pops a free one.
    void handleTouchUp(Ostra::Vector2 const& p) override;
    bool handleLostTouch() override;
    float getTouchRadiusSlop() override;
    // Floater set-up, size, mass and the mouth sprite's rest transform.
    void _initFinished() override;

    // Stores up to `count` particles while there is room (lava pops instead).
    void addFluidParticles(int type, float dryness, unsigned count);
    int numParticlesOfFluidType(int type) const;
    bool containsFluidType(int type) const;
    // How full between the minimum and the maximum: 0..1.
    float getCapacityInterpVal() const;
    // Hangs the balloon on `spout`, both ways; null detaches.
    void attachToSpout(Spout* spout);
    // Releases the contents into `fluids` on a lattice, at rest, damped for 8 steps; leaves the spout.
    void pop(Fluids* fluids);
    // Reports `reason` with the contents and marks the balloon dead.
    void doPop(WaterBalloonCallbackReason reason);

    void _updateScale();
    void _updateMass();
    void _detachFromSpout();
    void _drawAttachMouth(Ostra::SpriteBatch* batch);

    std::vector<WaterBalloonStoredParticle> mStoredParticles;
    int mMinParticles;
    int mMaxParticles;
    float mParticleDryness;
    Ostra::Vector2 mMinScale;
    Ostra::Vector2 mMaxScale;
    float mMinMass;
    float mMaxMass;
    Spout* mSpout;  // not owned
    int mAttachVertIndex;
    int mMouthSpriteIndex;
    Ostra::Vector2 mMouthBaseScale;
    float mMouthAttachScaleFactor;
    float mMouthBaseAngle;
    float mAttachRadius;
    float mStretchPopThresholdMin;
    float mStretchPopThresholdMax;
    float mStretchPopThreshold;
    int mStretchPopVertThreshold;
    float mBaseGravityScale;
    int mContaminatedSpriteIndex;
    int mSteamSpriteIndex;
    int mMudSpriteIndex;
    bool mTouching;
    float mTouchTime;  // seconds since the finger went down; -1 none
    Ostra::SharedPtr<Ostra::Callback> mCallback;  // set by the world; gets a WaterBalloonReport*

private:
    // Sends a report when a callback is set.
    void _report(int reason, std::vector<WaterBalloonStoredParticle> const& particles, int fluid);
    // The attach point index, checked against the outline (0 when bad).
    size_t _attachPoint() const;
    Ostra::Sprite* _mouthSprite() const;
};

// What mCallback receives; valid during the call only.
struct WaterBalloonReport {
    WaterBalloon* balloon;
    int reason;  // WaterBalloon::WaterBalloonCallbackReason
    // A copy of the contents for pops, the particles just added for 3 and 4, empty for 5.
    std::vector<WaterBalloon::WaterBalloonStoredParticle> particles;
    int fluid;  // the added fluid for 3 and 4; -1 otherwise
};

}  // namespace Kessel
