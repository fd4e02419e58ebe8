// Kessel::Switch — a level object of the earlier game switched on by fluid
// (object type 4). A particle reaching its trigger shape ("SpoutCollisionIndex")
// switches it on; while on, every connected object has its motor (and vacuum)
// on (InteractiveObject::setMotorOn), and switching off turns them off again.
//
//   "flip"      (0) stays on for good once triggered and swallows the particle
//               that triggered it;
//   "momentary" (1) has buttons (foreground sprites "Button0", "Button1", ...)
//               that particles and floaters press; it stays on while pressed
//               and switches off "MomentaryTimeout" seconds after the last
//               press. A pressed button slides in towards the object's origin
//               ("ButtonIn" units) and back out ("ButtonOut") at 4 units/s.
//
// Reports go to mStateCallback as a SwitchReport*: code 0 when a flip switch
// goes on and whenever a momentary button is newly pressed, code 1 whenever
// the switch goes off. Sounds: group 100 a button goes in, 101 it comes out.
//
// The trigger shape and the button indices come from content: a trigger index
// naming no shape and a button naming no foreground sprite are logged once at
// the end of the load and left out (such a switch is never triggered by
// particles, such a button never moves). Connected objects are not owned; the
// world deletes them together with the switch. Callbacks must not delete the
// switch. Main thread only, inside the world's fixed step.
#pragma once

#include "earlier_game/objects/KesselInteractiveObject.h"

#include <set>
#include <vector>

namespace Kessel {

class Switch : public InteractiveObject {
public:
    enum SwitchType : int {
        SWITCH_FLIP = 0,
        SWITCH_MOMENTARY = 1,
    };

    enum ReportCode : int {
        REPORT_ON = 0,   // a flip switch went on, or a momentary button was newly pressed
        REPORT_OFF = 1,  // the switch went off
    };

    static constexpr int kButtonPressSoundGroup = 100;
    static constexpr int kButtonReleaseSoundGroup = 101;
    // Units per second a button slides.
    static constexpr float kButtonSpeed = 4.0f;

    // What mStateCallback receives; valid during the call. The switch comes
    // first, so the record also reads as a Switch* (the game state's handler).
    struct SwitchReport {
        Switch* sw;
        int code;  // ReportCode
    };

    // Type OT_SWITCH, off, not interactive.
    Switch(Ostra::Vector2 position, float angle, Ostra::Vector2 scale);
    ~Switch() override;

    // Base keys, then "SwitchType", "MomentaryTimeout", "StartOn" (applied at
    // once), "Button0".. (appended), "ButtonIn", "ButtonOut",
    // "SpoutCollisionIndex"; every call releases all buttons.
    void setProperties(Ostra::PropertyList const& list) override;
    // Base step, the momentary timeout, the gear and the sliding buttons.
    void update(float dt) override;
    // A particle on (or inside) the trigger shape switches an off switch on (a
    // flip switch swallows it: remove = true) and presses a momentary switch's
    // nearest button; the base collision response runs in every case.
    void particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove) override;
    // Checks the content's indices; sprite 0 idles and reports its animation events.
    void _initFinished() override;

    // Adds an object whose motor follows the switch (the level's
    // "ConnectedObject%i"); a second add changes nothing. An object connected
    // while the switch is already on (a "StartOn" switch) is switched on at once.
    void connectObject(InteractiveObject* object);
    // Drops `object` from the connections; the world calls it before deleting an object.
    void forgetObject(InteractiveObject* object) { mConnectedObjects.erase(object); }
    // A floater or balloon presses the switch at world point `point`: an off
    // switch goes on, then the nearest button is pressed.
    void triggerMomentary(Ostra::Vector2 const& point);

    void _setState(bool on);
    void _triggerMomentary(Ostra::Vector2 const& point);
    // Sprite 0's animation events (an Ostra::SpriteAnimationEventCallbackParameters*).
    void _animationEvent(void* event);

    int mSwitchType;  // SwitchType
    bool mSwitchOn;   // the switch's own state (the base's mOn is not used)
    float mMomentaryTimer;    // seconds left before a momentary switch goes off
    float mMomentaryTimeout;  // seconds each press resets the timer to
    std::set<InteractiveObject*> mConnectedObjects;  // not owned
    std::vector<int> mButtons;         // foreground sprite index of each button
    std::vector<bool> mButtonPressed;  // one per button
    float mButtonIn;   // distance of a pressed button sprite from the origin, object units
    float mButtonOut;  // distance of a released one
    int mSpoutCollisionIndex;  // trigger shape; -1 none
    Ostra::SharedPtr<Ostra::Callback> mStateCallback;  // SwitchReport*; set by the world

protected:
    // Seam for tests: plays one entry of sound group `group`.
    virtual void _playSound(int group);

private:
    // Button i's sprite, or null when its index names no foreground sprite.
    Ostra::Sprite* _buttonSprite(size_t i) const;
    void _report(int code);
    void _playOnAll(char const* animation);
};

}  // namespace Kessel
