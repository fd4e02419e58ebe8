// Kessel::StarSeed — the bobber of the earlier game (object type 2): a
// secondary goal that swallows particles of its allowed fluid ("AllowedFluid",
// water by default) one per absorb period (0.35 s) until it holds
// "NumParticlesToHatch" (5), then hatches and disappears. A particle of any
// other fluid but the ignored one ("IgnoreFluid", steam) kills it, and so does
// killMe (explosions). "IsSponge" swallows without the period and hatches
// after three pulses.
//
// Kinds ("StarType"): normal, mega, baby and teleport. The three special ones
// start hidden (state 1) and appear through an intro (a short light intro from
// triggerPlatinumLightIntro, or the longer platinum-run intro the play screen
// starts); the mega bobber then sends a shockwave, the teleporting one walks
// its waypoints. Those behaviours and their drawing are in
// KesselBobberEffects.cpp.
//
// Sprites of the definition file (foreground): 0 a spinning backdrop, 1 a
// second backdrop, 2 the body ("BOBBER_EMPTY", "BOBBER_FULL", "appear",
// "disappear"), painted with the fill texture, 3 drawn over the body ("IDLE",
// "appear", "disappear"). A definition with fewer is logged once at load and
// the missing sprites are skipped.
//
// Records: StarSeedReport to mStateCallback (the world's bobber handler) for
// every event, by report code; StarChangeParameters (KesselGameState.h) to
// mGoalCallback when the bobber hatches (filled) or dies (dead).
//
// Ownership: the world owns the bobber; curves, textures and the loop sound
// are shared handles. Main thread only; drawing needs the GL context.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/world/KesselFluids.h"
#include "earlier_game/world/KesselGameState.h"

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Math/Curve.h"

#include <string>
#include <vector>

namespace Ostra {
class SoundEffectInstance;
}

namespace Kessel {

class StarSeed;

// What mStateCallback receives; valid during the call only.
struct StarSeedReport {
    StarSeed* bobber;
    int code;                  // StarSeed::ReportCode (a state number for absorb and pulse reports)
    Ostra::Vector2 position;   // world point of the event
    bool feedback;             // the world plays particles and sound only when set
    float radius;              // cut or blast radius, 0 when none
    float power;               // mBlastPower
    bool cutsRock;
    float size;                // poof size (code 9)
    float angle;               // burst direction, radians (code 4)
    Ostra::Vector2 position2;  // start or end of a cut, by code
    float pitch;
};

class StarSeed : public InteractiveObject {
public:
    enum StarType : int {
        STAR_NORMAL = 0,
        STAR_MEGA = 1,
        STAR_BABY = 2,
        STAR_TELEPORT = 3,
    };

    enum BobberState : int {
        BOBBER_IDLE = 0,
        BOBBER_HIDDEN = 1,
        BOBBER_HATCHED = 10,
        BOBBER_DEAD = 11,
        BOBBER_MEGA_LIGHT_INTRO = 12,
        BOBBER_MEGA_RUN_INTRO = 13,
        BOBBER_TELEPORT_LIGHT_INTRO = 14,
        BOBBER_TELEPORT_RUN_INTRO = 15,
        BOBBER_BABY_LIGHT_INTRO = 16,
        BOBBER_BABY_RUN_INTRO = 17,
    };

    // Report codes beyond the states 0, 10 and 11.
    enum ReportCode : int {
        REPORT_ABSORBED = 0,
        REPORT_TELEPORT_ARRIVED = 2,
        REPORT_MOVE = 3,
        REPORT_BURST = 4,
        REPORT_TRAIL = 5,
        REPORT_SPIRAL = 6,
        REPORT_SHOCKWAVE = 7,
        REPORT_RUN_BURST = 8,
        REPORT_POOF = 9,
        REPORT_FULL = 10,
        REPORT_DIED = 11,
        REPORT_MEGA_BLAST = 13,
    };

    struct TeleportWaypoint {
        Ostra::Vector2 position;
        float waitTime;  // seconds
        float moveTime;  // seconds; 0 or less: appear there at once
        int moveEase;    // InteractiveObject::MoveEase
        bool burst;
        bool cutsRock;
    };

    static constexpr char const* kBobCurveName = "/Curves/test_curve_1.xml";
    static constexpr char const* kScaleCurveName = "/Curves/StarScaleCurve.xml";
    static constexpr char const* kDefaultFillTexture = "/Textures/bobber_water_tile.png";
    static constexpr char const* kTeleportOutlineTexture = "/Textures/bobber_teleport_empty_hud.png";
    static constexpr char const* kStarTexture = "/Textures/magic_star_yellow.png";
    static constexpr int kLoopSoundGroup = 284;
    // Seconds the hatch and death fades last.
    static constexpr float kFadeTime = 0.25f;

    // Idle, on, not interactive, object type 2; random spin and bob phase
    // (three effectRand() draws); asks for its curves, textures and loop sound.
    StarSeed(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    ~StarSeed() override;

    void setProperties(Ostra::PropertyList const& list) override;
    void update(float dt) override;
    using InteractiveObject::draw;
    // Backdrops, the body painted with the fill, the sprite over it.
    void draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth) override;
    // The special bobbers' shockwaves and intros.
    void drawForeground(Ostra::SpriteBatch* batch, bool debug, float lineWidth) override;
    // Swallows, kills or lets pass; never the base's bounce.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    void _initFinished() override;

    // Explosions: dead at once, reported, marked for removal.
    void killMe();
    // Starts the light intro of a hidden special bobber; nothing in any other state.
    void triggerPlatinumLightIntro(float pitch);
    // The waypoint before the current one (the last for the first); the
    // bobber's position without waypoints.
    Ostra::Vector2 getPreviousTeleportPos();
    // "mega" 1, "baby" 2, "teleport" 3, anything else 0 (any case).
    static int strToStarType(std::string const& text);
    // The absorb period of this kind, seconds.
    float absorbPeriod() const;

    // Completion and event handlers.
    void _gotSound(void* data);
    void _curveLoaded(void* data);
    void _starSeedAnimationCallback(void* data);

    int mState;
    int mStarType;
    float mCutRadius;
    int mNumParticlesToHatch;
    int mAbsorbedCount;
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;  // StarSeedReport*
    Ostra::SharedPtr<Ostra::Callback> mGoalCallback;   // StarChangeParameters*
    float mStateTimer;
    Ostra::SharedPtr<Ostra::Curve> mBobCurve;
    Ostra::SharedPtr<Ostra::Curve> mScaleCurve;
    float mSpinSpeed;          // radians added to sprite 0 per update
    Ostra::Color mTint;
    float mBobPhase;
    int mOnceFlag;             // one-shot guard of the intros
    float mTimeDivisor;        // the platinum run slows bobbers down
    Ostra::Vector2 mStartPosition;
    float mIntroTimer;
    float mShockwaveTimer;
    Ostra::Vector2 mBodyScale;
    Ostra::Vector2 mGlowScale;
    bool mTiltActive;
    float mTiltTarget;
    int mAllowedFluid;
    int mIgnoreFluid;
    float mBlastPower;
    float mBlastRadius;
    bool mVisible;
    Ostra::SharedPtr<Ostra::Texture> mFillTexture;
    Ostra::SharedPtr<Ostra::Texture> mTeleportOutlineTexture;
    Ostra::SharedPtr<Ostra::Texture> mStarTexture;
    int mFillDirection;        // 0 up, 1 down
    float mFillScroll;
    float mFillScrollSpeed;
    float mFillOffset;
    Ostra::Vector2 mBodyPosition;
    bool mPoofDone;
    int mTeleportID;
    std::vector<TeleportWaypoint> mWaypoints;
    float mTeleportWaitTime;
    float mTeleportMoveTime;
    int mTeleportMoveEase;
    bool mBurst;
    bool mCutsRock;
    int mVortexSpriteIndex;
    Ostra::Vector2 mVortexScale;
    bool mSpongeMode;
    bool mAbsorbedThisFrame;
    int mPulseCount;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mLoopSound;

    // Teleport state (KesselBobberEffects.cpp).
    float mWaypointTimer;
    int mWaypointIndex;
    float mLastCutRadius;
    Ostra::Vector2 mMoveStart;
    bool mArrived;
    bool mBurstDone;
    float mSpiralLevel;
    float mTrailAccumulator;
    Ostra::Vector2 mFramePosition;
    bool mVanishSoundDone;
    bool mWindupSoundDone;

protected:
    // Seams for tests.
    virtual void _playSound(int group, float volume, float pitch);
    virtual void _playSoundSpecific(int group, int asset, float volume, float pitch);

    // Foreground sprite `index`, or null when the definition has none.
    Ostra::Sprite* _sprite(int index) const;
    // Stops the sprite's animation and plays `name` (nothing for a missing sprite).
    void _playOn(int index, char const* name);
    void _report(int code, Ostra::Vector2 const& position, bool feedback, float radius, bool cutsRock, float size,
                 float angle, Ostra::Vector2 const& position2, float pitch);
    void _goalReport(bool filled, bool dead);
    void _hatch(bool clearShapes);
    void _die(bool clearShapes);
    void _setSpriteColours(Ostra::Color const& colour, bool background);
    void _scaleBody(float factor);
    void _updateNormalBobber();
    void _updateSponge();
    void _updateTilt(float dt);

    // KesselBobberEffects.cpp.
    void _introPoof();
    void _updateIntro(float dt);
    void _updateShockwave(float dt);
    void _updateTeleportingBobber(float dt);
    void _makePoof(Ostra::Vector2 const& offset, float size);
    void _hookTeleportAnimations();
    void _drawBody(Ostra::SpriteBatch* batch);
    void _drawTeleportShockwaveIntro(Ostra::SpriteBatch* batch);
    void _drawTeleportSpiralIntro(Ostra::SpriteBatch* batch);

    Ostra::Lifeline<StarSeed> mBobberLifeline;
};

}  // namespace Kessel
