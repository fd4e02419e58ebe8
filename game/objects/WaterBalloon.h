// Tarrow::WaterBalloon — a soft-body balloon (a Floater) that holds fluid.
//
// It keeps no live fluid particles: mContents lists the fluid type of every
// particle it swallowed. It fills while hanging on a spout, grows with its
// contents (mMinScale up to mMinParticles, mMaxScale when full), rises toward
// a speed of 8 units per second, and pops when a finger taps it, when it is
// stretched too far, when a hot beam hits it, in explosions and on terrain or
// objects that pop balloons. A cold beam makes it heavy and stiff so that it
// falls. It may carry a string.
//
// Every fill, detach and pop is reported to mBalloonCallback with a
// GameState::BalloonCallbackParameters* whose `reason` is a
// WaterBalloonCallbackReason; the level loader points it at the world's
// balloon handler, which for a pop calls pop() to release the contents into
// the level. A popped balloon is marked dead and reports nothing further.
//
// Property keys (after the Floater's): "InitialParticles" ("water 10 steam 3"),
// "MinParticles", "MaxParticles", "MinScale", "MaxScale", "AttachVertIndex",
// "MouthSpriteIndex", "MouthSpriteAttachScaleFactor", "StretchPopThresholdMin",
// "StretchPopThresholdMax", "StretchPopVertThreshold", "ContaminatedSpriteIndex",
// "SteamSpriteIndex", "FingerPoppable", "HasString" with "StringWidth",
// "StringLength", "StringSegments", "StringParticleMass", "StringTexture".
//
// Ownership: the balloon owns its string; it does not own the spout it hangs
// on (the spout tells it nothing when deleted: the world detaches first).
// Main (game) thread only.
#pragma once

#include "game/objects/Floater.h"
#include "game/world/TC.h"

#include <vector>

namespace Tarrow {

class Spout;
class SeaweedStrand;

class WaterBalloon : public Floater {
public:
    // Why the balloon callback was called. The world and the goal state read
    // these values as ints; 0, 1, 2, 6, 7, 8 and 9 are pops.
    enum WaterBalloonCallbackReason : int {
        WBCR_FINGER_POP = 0,
        WBCR_STRETCH_POP = 1,
        WBCR_OTHER_POP = 2,  // reserved; nothing sends it
        WBCR_FILLED_FREE = 3,
        WBCR_FILLED_ATTACHED = 4,
        WBCR_DETACHED = 5,
        WBCR_EXPLOSION_POP = 6,
        WBCR_TERRAIN_POP = 7,
        WBCR_OBJECT_POP = 8,
        WBCR_HOT_RAY_POP = 9,
    };

    // Kind 16 at `position`, `angle`, `scale`.
    WaterBalloon(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    // Deletes the string.
    ~WaterBalloon() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // The Floater's step, then lift, the spout hold, the mouth sprite, the
    // stretch test, the string, the shrink and the touch timer.
    void update(float dt) override;
    // The string (back layer) and, while attached, the mouth strip to the spout.
    void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // The body mesh and sprites; a free balloon at least half steam draws its
    // sprites once more on the back layer.
    void drawBackground(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // Nothing once dead; otherwise the Floater's contact, also while touched.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    void handleTouchDown(Ostra::Vector2 const& p) override;
    void handleTouchMoved(Ostra::Vector2 const& p, Ostra::Vector2 const& previous) override;
    // A tap under 0.5 s detaches an attached balloon or pops a finger-poppable one.
    void handleTouchUp(Ostra::Vector2 const& p) override;
    // False: a finger sliding off the balloon lets go of it.
    bool handleLostTouch() override;
    // 0 once a finger has been down for 0.33 s, else the base's slop.
    float getTouchRadiusSlop() override;
    // Forgets the spout it hangs on when that spout is deleted.
    void notifyObjectDestroyed(InteractiveObject* object) override;
    void _initFinished() override;

    // Swallows up to `count` particles of fluid `type` (0..2) while there is
    // room; reports them (reason 3 free, 4 attached) and leaves a spout when full.
    void addFluidParticles(int type, unsigned count);
    // Releases the contents into `fluids` on a lattice over the balloon, at
    // rest and damped for 8 steps; an attached balloon detaches.
    void pop(Fluids* fluids);
    // Reports a pop for `reason` with the contents and marks the balloon dead
    // (once: a dead balloon reports nothing).
    void doPop(WaterBalloonCallbackReason reason);
    // Hangs the balloon on `spout` (null: detaches).
    void attachToSpout(Spout* spout);
    void _detachFromSpout();
    bool containsFluidType(int type) const;
    int numParticlesOfFluidType(int type) const;
    // Cold: falls with stiffened springs (stiffened once, however long the beam
    // stays on); hot: pops (reason 9); matter: nothing.
    void hitByTemperatureRay(int temperatureType);
    // Shrinks over `duration` seconds to `targetScale` of the size; only the first call counts.
    void goScaleDown(float duration, float targetScale);
    void _updateScale();
    void _updateMass();
    void _drawAttachMouth(Ostra::SpriteBatch* batch, DrawLayer layer);

    std::vector<TC::FluidType> mContents;  // one entry per swallowed particle, in order
    bool mFingerPoppable;
    int mMinParticles;
    int mMaxParticles;  // capacity
    Ostra::Vector2 mMinScale;
    Ostra::Vector2 mMaxScale;
    float mMinMass;
    float mMaxMass;
    Spout* mAttachedSpout;  // not owned
    int mAttachVertIndex;   // outline point held at the spout's mouth
    int mMouthSpriteIndex;  // foreground sprite of the knot
    Ostra::Vector2 mMouthBaseScale;
    float mMouthAttachScaleFactor;
    float mMouthBaseAngle;
    float mMouthDistance;  // centre to attach point at the current scale
    float mStretchPopThresholdMin;
    float mStretchPopThresholdMax;
    float mStretchPopThreshold;
    int mStretchPopVertThreshold;
    int mContaminatedSpriteIndex;  // stored only
    int mSteamSpriteIndex;         // stored only
    bool mTouchHeld;
    float mTouchTime;  // seconds the finger has been down; -1 none
    Ostra::SharedPtr<Ostra::Callback> mBalloonCallback;
    SeaweedStrand* mString;  // owned; null without a string
    float mStringSegmentLength;
    bool mColdStiffened;  // the cold beam has stiffened the springs already
    bool mScalingDown;
    float mScaleDownTime;
    float mScaleDownDuration;
    float mScaleDownTarget;

protected:
    // The mouth sprite, or null when the index names none.
    Ostra::Sprite* _mouthSprite() const;
    // The factor, at most `wanted` and at least 1, by which the springs may be
    // stiffened and still integrate stably at the fixed physics step.
    float _stableStiffeningFactor(float wanted) const;
    // Calls the balloon callback with `reason` and `fluids` when it is set.
    void _report(WaterBalloonCallbackReason reason, std::vector<TC::FluidType> const& fluids);
    void _buildString(Ostra::PropertyList const& list);
};

}  // namespace Tarrow
