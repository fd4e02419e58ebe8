// Tarrow::StarSeed — the star the player fills with one chosen fluid (kind 12,
// "star"): a secondary goal of the level.
//
// A star takes in one particle of its allowed fluid ("AllowedFluid", water by
// default) per absorb period (0.15 s, 0.175 s for a mega star) and shows its
// fill level inside its outline; at "NumParticlesToHatch" it pops and is
// collected. A particle of any fluid but the allowed and the ignored one
// ("IgnoreFluid", steam by default) kills it, and so does killMe (explosions).
// Particles arriving between absorptions flow past. Kinds ("StarType"):
// normal, mega, baby, teleport (jumps between waypoints and shows a vortex
// before each jump); "IsSponge" soaks particles faster than it counts them.
//
// The definition file must give at least four foreground sprites: 0 the
// spinning back, 1 a second back layer, 2 the fill mask (animations "EMPTY"
// and "FULL"), 3 the outline drawn over the fill. Missing ones are skipped.
//
// Records: StarSeedStateChangeParameters to mStateChangeCallback (the world's
// star handler) on every absorption, fill, death, teleport and arrival;
// StarChangeParameters (GameState.h) to mGoalCallback (the goal rules) when the
// star becomes full (true, false) or dies (false, true).
//
// Drawing: the back sprites through the batch on every layer; on the front
// layer the fill is drawn straight to GL with two texture units (the fill
// texture interpolated into sprite 2's frame, whose alpha cuts it) and the
// outline over it; GL state goes through Ostra::GraphicsGL and is restored.
// Ownership: the world owns the star; curves and textures are shared handles.
// Main (game) thread only; draw needs the GL context.
#pragma once

#include "game/objects/InteractiveObject.h"
#include "game/world/World.h"

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Rect.h"

#include <string>
#include <vector>

namespace Tarrow {

class StarSeed;

// What the state-change callback receives; valid during the call only.
struct StarSeedStateChangeParameters {
    StarSeed* star;
    int state;                     // the star's state, 3 for a teleport notice, 2 for the mega arrival
    Ostra::Vector2 position;       // the star's world position
    bool settled;                  // true in absorb, full and death reports; false in teleport and arrival ones
    float radius;                  // 0, the (growing) cut radius of a teleport, or the arrival's blast radius
    float blastPower;
    bool cutsRock;                 // the star's, or the relevant waypoint's in teleport reports
    Ostra::Vector2 secondPosition;  // the world position, or in a move report the position before the step
    int allowedFluid;
};

class StarSeed : public InteractiveObject {
public:
    enum State : int {
        STATE_WAITING = 0,
        STATE_HIDDEN = 1,
        STATE_ARRIVING = 2,
        STATE_TELEPORT_NOTICE = 3,  // reported only
        STATE_FULL = 4,
        STATE_DEAD = 5,
    };

    enum StarType : int {
        STAR_NORMAL = 0,
        STAR_MEGA = 1,
        STAR_BABY = 2,
        STAR_TELEPORT = 3,
    };

    struct TeleportWaypoint {
        Ostra::Vector2 position;
        float waitTime;
        float moveTime;
        int moveEase;  // 0 linear, 1 in, 2 out, 3 both
        bool cutsRock;
    };

    static constexpr char const* kBobCurveName = "/Tarrow/Curves/test_curve_1.xml";
    static constexpr char const* kPulseCurveName = "/Tarrow/Curves/StarScaleCurve.xml";
    static constexpr char const* kDefaultFillTexture = "/Tarrow/Textures/bobber_water_tile.png";

    // Waiting, not interactive, kind 12; random spin and bob phase (two and one rand() draws).
    StarSeed(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    ~StarSeed() override;

    void setProperties(Ostra::PropertyList const& list) override;
    // Timers, fades, teleports, bobbing, pulse, spin and the sponge.
    void update(float dt) override;
    // Back sprites and vortex; the fill and outline on the front layer.
    void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth) override;
    // Takes, kills or lets pass; never the base's handling.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // False: vacuum rays pass through stars.
    bool shouldOccludeVacuums() override;
    // Fill sprite, start state, fill level and first waypoint.
    void _initFinished() override;

    // Kills the star (explosions). A star already full is collected and stays so.
    void killMe();
    // The waypoint before the current one (the last for the first); the
    // star's position without waypoints.
    Ostra::Vector2 getPreviousTeleportPos();
    // "mega" 1, "baby" 2, "teleport" 3, anything else 0 (any case).
    static int strToStarType(std::string const& text);
    // The curve manager's answer: the bob curve repeats.
    void _curveLoadCallback(void* data);

    // The six strip vertices A, A, B, C, D, D of a frame quad at `centre`,
    // turned by `angle`, `size` (w, h), showing `uv` of the frame texture and
    // the fill texture at (fillTime, level) over one repetition.
    static void buildStrip(Ostra::Vector2 const& centre, float angle, Ostra::Vector2 const& size,
                           Ostra::Rect const& uv, float fillTime, float level, Ostra::Color const& colour,
                           PositionTwoTextureColorVert* verts);
    // The fill level the drawing eases towards.
    float fillTarget() const;

    int mState;
    int mStarType;
    float mCutRadius;          // "CutRadius"
    int mParticlesToHatch;     // "NumParticlesToHatch", at least 1
    int mAbsorbedCount;
    Ostra::SharedPtr<Ostra::Callback> mStateChangeCallback;  // StarSeedStateChangeParameters*
    Ostra::SharedPtr<Ostra::Callback> mGoalCallback;         // StarChangeParameters*
    float mAbsorbTimer;        // seconds since the last particle taken (or the kill)
    Ostra::SharedPtr<Ostra::Curve> mBobCurve;
    Ostra::SharedPtr<Ostra::Curve> mPulseCurve;
    float mSpin;               // radians per step of sprite 0
    Ostra::Color mColor;
    float mBobPhase;
    Ostra::Vector2 mFillSpriteScale;
    int mAllowedFluid;         // TC::FluidType
    int mIgnoredFluid;
    float mBlastPower;
    float mBlastRadius;
    bool mVisible;
    Ostra::SharedPtr<Ostra::Texture> mFillTexture;
    int mFillDirection;        // 0 up, 1 down
    PositionTwoTextureColorVert mFillVerts[6];
    float mFillTime;
    float mFillLevel;
    Ostra::Vector2 mFillSpritePosition;
    int mTeleportID;
    std::vector<TeleportWaypoint> mWaypoints;
    float mTeleportWaitTime;
    float mTeleportTimer;
    int mWaypointIndex;
    float mReportedCutRadius;
    int mVortexSpriteIndex;
    Ostra::Vector2 mVortexScale;
    float mTeleportMoveTime;
    int mTeleportMoveEase;
    Ostra::Vector2 mPreviousPosition;
    bool mCutsRock;
    bool mMoveReportsOff;
    bool mSponge;
    int mSpongeStore;
    bool mSpongeSpare;

private:
    float _absorbPeriod() const;
    bool _validSprite(int index) const;
    void _report(int state, bool settled, float radius, bool cutsRock, Ostra::Vector2 const& second);
    void _goalReport(bool full, bool dead);
    // Counts one particle and reports it while below the hatch count.
    void _absorbOne();
    void _becomeFull(bool removeShapes);
    void _die();
    void _fade(float g);
    void _updateTeleport(float dt);
    void _drawBGSprites(Ostra::SpriteBatch* batch);
    void _drawFill();
    Ostra::Lifeline<StarSeed> mStarLifeline;
};

}  // namespace Tarrow
