// Kessel::YSwitch — the two-way valve of the earlier game's pipe networks
// (object type 13, a spout of type SPOUT_YSWITCH). It never pours and never
// swallows by itself: other spouts' connections hand it particles
// (addParticles), and each goes on at once to one of its own connections,
// drawn by probability among those its position leaves open:
//   connections [0, mFirstLeftSpout)                 open in both positions;
//   [mFirstLeftSpout, mFirstRightSpout)              the left group, open in position false;
//   [mFirstRightSpout, last]                         the right group, open in position true.
// Position true closes the left inlet (PORT_LEFT), false the right one; a
// particle of the closed inlet is refused, and one with no open outlet is
// refused and makes the plug wobble (0.175 s). A y-switch chooses an outlet
// for a particle once: a particle that comes back to it (round a loop of
// y-switches while it is still choosing, or by another way after it refused
// the particle) is refused, so the one before it tries its other outlets, and
// a web of y-switches costs at most one try per connection and particle.
// A tap flips the position (sound group 270), the toggle sprite turns 120
// degrees in 0.4 s.
//
// Reports: mStateCallback (the spout's slot) receives a YSwitchNotice* — state
// 0 a particle passed (at most every 0.1 s), 1 a plug pulse (every 0.2 s of
// wobble), 2 the plug is wobbling; mSwitchedCallback receives the address of a
// YSwitch* at every flip. With a converter linked, passing particles take its
// current fluid.
//
// Sprite indices ("ToggleSpriteIndex", "WindowSpriteIndex", "PlugSpriteIndex")
// come from content: one naming no foreground sprite is logged at the end of
// the load and treated as absent. Connections and the converter are not owned.
// Main thread only, inside the world's fixed step and touch handling.
#pragma once

#include "earlier_game/objects/KesselSpout.h"

namespace Kessel {

class YSwitch;

// What mStateCallback receives from a y-switch; valid during the call.
struct YSwitchNotice {
    YSwitch* ySwitch;
    int state;                // YSwitch::NoticeState
    Ostra::Vector2 position;  // state 0: the y-switch; 1 and 2: near the plug
    float shake;              // mPlugShakeTime, seconds
    FluidConverter* converter;
};

class YSwitch : public Spout {
public:
    enum ToggleTurn : int {
        TURN_NONE = 0,
        TURN_LEFT = 1,   // turning to 240 degrees
        TURN_RIGHT = 2,  // turning to 120 degrees
    };

    enum NoticeState : int {
        NOTICE_PASSED = 0,
        NOTICE_PLUG_PULSE = 1,
        NOTICE_PLUG_WOBBLE = 2,
    };

    static constexpr int kFlipSoundGroup = 270;
    // Seconds of one plug wobble.
    static constexpr float kPlugWobble = 0.175f;

    // A spout of type SPOUT_YSWITCH without fluids; interactive, on.
    YSwitch(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    ~YSwitch() override;

    // The object base's keys (none of the spout's), then "YSwitchPosition",
    // "FirstLeftSpout", "FirstRightSpout", the three sprite indices and
    // "LightDirection" (degrees).
    void setProperties(Ostra::PropertyList const& list) override;
    // The object base's step (a y-switch never pours), the toggle turn and the plug wobble.
    void update(float dt) override;
    // A tap flips the valve.
    void handleTouchDown(Ostra::Vector2 const& p) override;
    // Checks the sprite indices, records rest poses, faces window and plug to the light.
    void _initFinished() override;
    // Routes one particle; ARRIVAL_QUEUED or ARRIVAL_CAUGHT from the outlet that
    // took it, ARRIVAL_REFUSED when the inlet is closed or no outlet takes it.
    int addParticles(ParticleDescription const& particle, int count, YSwitchPort port, int fluidOverride,
                     float drynessOverride) override;

    // Flips to `position` (nothing when already there): sound, turn, mSwitchedCallback.
    void setYSwitchPosition(bool position);
    // "left" PORT_LEFT, "right" PORT_RIGHT, anything else PORT_NONE (any case).
    static YSwitchPort strToYSwitchPort(std::string const& text);

    bool mYSwitchPosition;  // true: right outlets open, left inlet closed
    int mFirstLeftSpout;
    int mFirstRightSpout;
    int mToggleTurn;  // ToggleTurn
    int mToggleSpriteIndex;  // foreground sprite; -1 none
    int mWindowSpriteIndex;
    int mPlugSpriteIndex;
    Ostra::Vector2 mToggleRestPosition;
    float mToggleAngleOffset;  // radians above 120 degrees, in [0, 2 pi / 3]
    Ostra::Vector2 mPlugRestPosition;
    float mPlugRestAngle;
    float mPlugShakeTime;  // seconds of wobble left
    float mPlugPulseTime;  // seconds since the last pulse notice
    float mSinceNotify;    // seconds since the last pass notice; stops above 0.1
    float mLightDirection;  // radians
    Ostra::SharedPtr<Ostra::Callback> mSwitchedCallback;  // gets a YSwitch**

protected:
    // Seam for tests: plays entry `entry` of sound group `group`.
    virtual void _playSpecificSound(int group, int entry);

private:
    void _updateToggleSprite();
    void _updatePlugSprite(float dt);
    void _notify(int state, Ostra::Vector2 const& position);
    // The foreground sprite `index` names, or null; a bad index is logged and reset to -1.
    Ostra::Sprite* _checkedSprite(int& index, char const* use);
    // The converter's current fluid and dryness, when one is linked.
    void _converterFluid(int& fluid, float& dryness) const;

    uint64_t mRoute = 0;  // the last route (Spout::RouteScope) this y-switch chose an outlet in
};

}  // namespace Kessel
