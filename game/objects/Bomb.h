// Tarrow::Bomb — a level object that arms itself when fluid reaches it,
// flashes, explodes and disappears.
//
// The blast itself belongs to the world: the bomb only reports its state
// changes, with its position, blast radius and blast power, to mStateCallback
// (which the level loader points at the world). Each change is reported once,
// in the order 2 (armed), 3 (explosion reached), 4 (finished; the bomb is
// marked mDead in the same update so the world removes it).
//
// Foreground sprite 0 carries the animations "BOMB_IDLE", "BOMB_FLASH" and
// "BOMB_EXPLODE" and their events. A bomb without that sprite, or whose sprite
// lacks the animation it is told to play, does not stall: it explodes at the
// next update instead of when the animation would have finished.
//
// The state callback must not delete the bomb (the world removes it after
// state 4). Main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

namespace Tarrow {

class Bomb : public InteractiveObject {
public:
    enum State : int {
        STATE_IDLE = 0,
        STATE_ARMED = 2,      // flashing or exploding animation running
        STATE_EXPLODED = 3,   // the explosion animation finished: the world blasts now
        STATE_FINISHED = 4,   // reported; the bomb is dead
    };

    // Sound groups.
    static constexpr int kFlashSoundGroup = 60;
    static constexpr int kExplodeSoundGroup = 61;

    // What mStateCallback receives; valid during the call.
    struct StateCallbackParameters {
        InteractiveObject* bomb;
        int state;                     // State
        Ostra::Vector2 position;       // world position of the bomb
        float blastRadius;
        float blastPower;
    };

    // Kind 2, active, not interactive.
    Bomb(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // Base keys, then "BlastRadius" and "BlastPower".
    void setProperties(Ostra::PropertyList const& list) override;
    // Base step; then a bomb whose explosion was reached finishes (state 4, mDead).
    void update(float dt) override;
    // An idle bomb takes one particle per absorb period (remove = true) and
    // arms once more than mHatchCount were taken; the base push-out follows.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Arms an idle bomb: flashing first, or straight to the explosion when
    // `immediately` (a neighbouring blast). Ignored unless idle.
    void setToExplode(bool immediately);

    void _initFinished() override;
    // Sprite 0's animation events (an Ostra::SpriteAnimationEventCallbackParameters*).
    void _explosionAnimationFinished(void* data);

    int mState;
    int mHatchCount;     // particles to absorb before arming is more than this
    int mAbsorbedCount;  // particles absorbed while idle
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;  // set by the level loader
    float mAbsorbTimer;  // seconds since the last absorbed particle (or since arming)
    float mBlastPower;
    float mBlastRadius;

private:
    // Plays `animation` on foreground sprite 0 from the start; false when it cannot.
    bool _playOnSprite(char const* animation);
    void _report(int state);

    // The animation that should end the arming could not be played.
    bool mExplodeWithoutAnimation;
};

}  // namespace Tarrow
