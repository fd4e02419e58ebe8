// Kessel::Bomb — a level object that fluid sets off: it swallows fluid
// particles (at most one per BOMB_ABSORB_PERIOD), and once it has swallowed
// more than mParticlesToExplode it lights, flashes, explodes and is removed.
//
// The bomb only runs its animations and reports its states; the blast
// (clearing ground, pushing particles, killing what lies within reach,
// lighting other bombs) is the world's answer to the state-3 report. Reports
// go to mStateCallback as a BombReport*, in the order 2 (lit), 3 (explosion
// animation finished: blast now), 4 (gone: mDead is set in the same update);
// 3 and 4 come in consecutive updates.
//
// Foreground sprite 0 carries "BOMB_IDLE", "BOMB_FLASH" and "BOMB_EXPLODE".
// A definition without that sprite, or a sprite lacking the animation it is
// told to play, is logged and does not stall the level: the bomb reaches its
// explosion at the next update instead of at the animation's end.
//
// The state callback must not delete the bomb (the world removes it after
// state 4). Main thread only.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"

namespace Kessel {

class Bomb : public InteractiveObject {
public:
    // mBombState; also the report codes (there is no state 1).
    enum BombState : int {
        BOMB_STATE_IDLE = 0,
        BOMB_STATE_ARMED = 2,
        BOMB_STATE_EXPLODING = 3,
        BOMB_STATE_GONE = 4,
    };

    static constexpr int kFlashSoundGroup = 60;
    static constexpr int kExplodeSoundGroup = 61;

    // What mStateCallback receives; valid during the call.
    struct BombReport {
        Bomb* bomb;
        int state;                // BombState entered
        Ostra::Vector2 position;  // world position at the report
        float radius;             // mBlastRadius
        float power;              // mBlastPower
    };

    // Type OT_BOMB, on, not interactive.
    Bomb(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // Base keys, then "BlastRadius" and "BlastPower" (floats, finite values only).
    void setProperties(Ostra::PropertyList const& list) override;
    // Base step and absorb timer; a bomb whose explosion finished goes to state 4 and is marked dead.
    void update(float dt) override;
    // An idle bomb whose absorb timer has run a period swallows the particle
    // (remove = true) and lights once it has swallowed more than the
    // threshold; the base collision response runs in every case.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Lights an idle bomb: "BOMB_FLASH" (sound 60), or with `now` straight
    // "BOMB_EXPLODE" (sound 61); reports state 2. Does nothing unless idle.
    void setToExplode(bool now);

    // Sprite 0 idles and reports its animation events here.
    void _initFinished() override;
    // Sprite 0's animation events (an Ostra::SpriteAnimationEventCallbackParameters*).
    void _explosionAnimationFinished(void* event);

    int mBombState;          // BombState
    int mParticlesToExplode;  // the bomb lights after swallowing more than this
    int mAbsorbedCount;      // swallowed since the last reset
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;  // set by the world; gets a BombReport*
    float mAbsorbTimer;      // seconds since the last swallowed particle (or lighting)
    float mBlastPower;
    float mBlastRadius;      // world units

protected:
    // Seam for tests: plays a sound group at volume 1, pitch 1.
    virtual void _playSound(int group);

private:
    // Plays `animation` from its start on sprite 0; false (logged) when it cannot.
    bool _play(char const* animation);
    void _report(int state);

    Ostra::Sprite* mBody;  // foreground sprite 0, or null
    // The animation that should end the lighting could not be played.
    bool mExplodeWithoutAnimation;
};

}  // namespace Kessel
