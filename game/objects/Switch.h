// Tarrow::Switch — turned on by fluid reaching its trigger polygon; drives the
// motors (setMotorOn) of the objects connected to it.
//
// A flip switch stays on once triggered and consumes the one particle that
// flips it. A momentary switch turns off again mMomentaryTimeout seconds after
// the last particle pressed it; each press also pushes in the nearest button
// sprite, and buttons slide between mButtonIn and mButtonOut from the
// object's origin at 4 units per second. Every change goes to mStateCallback
// as a GameState::SwitchChangeParameters*: change 0 when pressed or switched
// on, 1 when released (off with no button pressed).
//
// Connected objects are not owned; the world must tell the switch through
// notifyObjectDestroyed before deleting one. Callbacks must not delete the
// switch. Main (game) thread only.
#pragma once

#include "game/objects/InteractiveObject.h"

#include <set>
#include <vector>

namespace Tarrow {

class Switch : public InteractiveObject {
public:
    enum SwitchType : int {
        SWITCH_FLIP = 0,
        SWITCH_MOMENTARY = 1,
    };

    // Sound groups of a button going in and coming out.
    static constexpr int kButtonPressSoundGroup = 100;
    static constexpr int kButtonReleaseSoundGroup = 101;
    // Units per second a button slides.
    static constexpr float kButtonSpeed = 4.0f;

    // Kind 13, not active, not interactive.
    Switch(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);

    // Base keys, then "SwitchType", "MomentaryTimeout", "StartOn",
    // "Button0".., "ButtonIn", "ButtonOut", "SpoutCollisionIndex"; every call
    // releases all buttons.
    void setProperties(Ostra::PropertyList const& list) override;
    // Base step; the momentary timeout and the sliding buttons.
    void update(float dt) override;
    // A particle on the trigger polygon switches on (a flip switch consumes
    // it) and presses a momentary switch's nearest button; every contact gets
    // the base push-out.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Forgets a connected object that is about to be deleted.
    void notifyObjectDestroyed(InteractiveObject* object) override;
    void _initFinished() override;

    // Adds an object whose motor follows the switch (the level loader's links).
    void connectObject(InteractiveObject* object);
    // A soft body presses the switch at world point p: on when off, then as a
    // particle on a momentary switch.
    void triggerMomentary(Ostra::Vector2 const& p);

    void _setState(bool on);
    void _triggerMomentary(Ostra::Vector2 const& p);
    // Sprite 0's animation events (an Ostra::SpriteAnimationEventCallbackParameters*).
    void _animationEvent(void* data);

    int mSwitchType;  // SwitchType
    bool mOn;
    float mMomentaryTimer;    // seconds left before a momentary switch turns off
    float mMomentaryTimeout;  // seconds
    std::set<InteractiveObject*> mConnectedObjects;  // not owned
    std::vector<int> mButtons;         // foreground sprite indices
    std::vector<bool> mButtonPressed;  // one per button
    float mButtonIn;   // distance from the origin of a pressed button
    float mButtonOut;  // of a released one
    int mTriggerShape;  // "SpoutCollisionIndex"; -1 none
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;  // set by the level loader

private:
    // The sprite of button `i`, or null when its index names no foreground sprite.
    Ostra::Sprite* _buttonSprite(size_t i) const;
    void _report(int change);
    void _playOnAll(char const* animation);
};

}  // namespace Tarrow
