// The earlier game's switch: trigger contacts, flip and momentary behaviour,
// the buttons, the gear and the reports to the world.
#include "earlier_game/objects/KesselSwitch.h"

#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/objects/KesselPropertyReaders.h"
#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselFluids.h"
#include "game/objects/SwitchButtons.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <string>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Kessel {

namespace {

// Turns contacts into switch state and passes that state on to connected objects, sprites, sounds
// and the report callback. Particles arrive through particleHasCollided, other pressers through
// triggerMomentary, and both go through _setState when the switch is off. A momentary press then
// marks the nearest button and refills a timer, which update runs down until it calls
// _setState(false). Loading has an order: setProperties collects raw indices from content, and
// _initFinished then replaces the unusable ones with -1, which the later steps treat as absent.
char const* const kTag = "Kessel";
// Radians per second, about pi/2, so the gear makes a full turn in four seconds.
float const kQuarterTurnPerSecond = 1.5707963f;

}  // namespace

Switch::Switch(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false),
      mSwitchType(SWITCH_FLIP),
      mSwitchOn(false),
      mMomentaryTimer(0.0f),
      mMomentaryTimeout(KesselConstants::SWITCH_MOMENTARY_DEFAULT_TIMEOUT),
      mButtonIn(2.0f),
      mButtonOut(4.0f),
      mSpoutCollisionIndex(-1)
{
    mObjectType = OT_SWITCH;
}

Switch::~Switch() = default;

void Switch::_playSound(int group)
{
    // Without a sound manager the call does nothing, and the rest of the switch works the same.
    if (Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr()) {
        sounds->playSoundFromGroup(group, 1.0f, 1.0f);
    }
}

void Switch::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    // The type is read before "StartOn" because _setState looks at it to decide whether going on
    // is reported. An unknown word leaves the current type in place.
    if (list.keyExists("SwitchType")) {
        std::string const type = Ostra::StringHelper::toLower(list["SwitchType"].asString());
        if (type == "flip") {
            mSwitchType = SWITCH_FLIP;
        } else if (type == "momentary") {
            mSwitchType = SWITCH_MOMENTARY;
        }
    }
    readFloatProperty(list, "MomentaryTimeout", mMomentaryTimeout, "Switch");
    if (list.keyExists("StartOn")) {
        _setState(list["StartOn"].asInt() == 1);
    }
    // Numbering must run without gaps: with "Button0" and "Button2" only the first is read. A
    // later property list adds its buttons after those already held.
    for (int i = 0;; ++i) {
        std::string const key = "Button" + Ostra::StringHelper::intToStr(i);
        if (!list.keyExists(key)) {
            break;
        }
        mButtons.push_back(list[key].asInt());
    }
    readFloatProperty(list, "ButtonIn", mButtonIn, "Switch");
    readFloatProperty(list, "ButtonOut", mButtonOut, "Switch");
    readIntProperty(list, "SpoutCollisionIndex", mSpoutCollisionIndex);
    // Keeps one flag per button, after the whole list has been read; the loops over both vectors
    // and the index from _triggerMomentary rely on equal lengths.
    mButtonPressed.assign(mButtons.size(), false);
}

void Switch::_initFinished()
{
    bool const trigger = mSpoutCollisionIndex >= 0 && size_t(mSpoutCollisionIndex) < mLocalShapes.size();
    if (mSpoutCollisionIndex != -1 && !trigger) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                              "Switch %s: SpoutCollisionIndex %d names no shape; particles cannot trigger it\n",
                              mFileName.c_str(), mSpoutCollisionIndex);
        mSpoutCollisionIndex = -1;
    }
    for (size_t i = 0; i < mButtons.size(); ++i) {
        if (mButtons[i] < 0) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "Switch %s: button sprite index %d skipped\n",
                                  mFileName.c_str(), mButtons[i]);
        }
        if (mButtons[i] < 0 || foregroundSprite(*this, size_t(mButtons[i]), "switch button") == nullptr) {
            mButtons[i] = -1;  // kept in place so the other buttons keep their numbers
        }
    }
    if (mForegroundSprites.empty()) {
        return;
    }
    Ostra::Sprite* sprite = mForegroundSprites[0].sprite;
    // Goes straight to the resting pose, replacing a TURN_ON or TURN_OFF that "StartOn" may have
    // begun before the event callback below was attached.
    sprite->playAnimation(mSwitchOn ? "IDLE_ON" : "IDLE");
    sprite->animationEventCallback = Ostra::makeCallback(this, &Switch::_animationEvent);
}

void Switch::connectObject(InteractiveObject* object)
{
    if (object == nullptr || !mConnectedObjects.insert(object).second) {
        return;
    }
    // "StartOn" runs while the properties load, before the level's
    // connections exist: a switch already on must still drive what it names.
    if (mSwitchOn) {
        // Only the on state is passed along here; connecting to a switch that is off leaves the
        // object's motor as it was.
        object->setMotorOn(true);
    }
}

Ostra::Sprite* Switch::_buttonSprite(size_t i) const
{
    if (i >= mButtons.size() || mButtons[i] < 0 || size_t(mButtons[i]) >= mForegroundSprites.size()) {
        return nullptr;
    }
    return mForegroundSprites[size_t(mButtons[i])].sprite;
}

void Switch::_report(int code)
{
    if (mStateCallback.get() == nullptr) {
        return;
    }
    SwitchReport report{this, code};
    // A second reference keeps the callback alive through the call even if the handler replaces
    // mStateCallback.
    Ostra::SharedPtr<Ostra::Callback> callback = mStateCallback;
    callback->invoke(&report);
}

void Switch::_playOnAll(char const* animation)
{
    for (SpriteInfo const& info : mForegroundSprites) {
        if (info.sprite != nullptr) {
            info.sprite->playAnimation(animation);
        }
    }
}

void Switch::_setState(bool on)
{
    // Only a flip switch going on says so: "StartOn" 0 sets an off switch off,
    // which must not count as switching it on.
    if (on && !mSwitchOn && mSwitchType == SWITCH_FLIP) {
        // Sent before mSwitchOn changes, so a handler still reads the switch as off. The off
        // report is the reverse: it goes last, once motors are off and buttons released.
        _report(REPORT_ON);
    }
    mSwitchOn = on;
    _playOnAll(on ? "TURN_ON" : "TURN_OFF");
    for (InteractiveObject* object : mConnectedObjects) {
        object->setMotorOn(on);
    }
    if (on) {
        return;
    }
    for (size_t i = 0; i < mButtonPressed.size(); ++i) {
        if (mButtonPressed[i]) {
            _playSound(kButtonReleaseSoundGroup);
            mButtonPressed[i] = false;
        }
    }
    _report(REPORT_OFF);
}

void Switch::triggerMomentary(Vector2 const& point)
{
    if (!mSwitchOn) {
        _setState(true);
    }
    _triggerMomentary(point);
}

void Switch::_triggerMomentary(Vector2 const& point)
{
    std::vector<Ostra::Sprite*> sprites;
    for (size_t i = 0; i < mButtons.size() && i < mButtonPressed.size(); ++i) {
        // Null entries are kept so that the index returned by nearest is also the button's number
        // in mButtonPressed.
        sprites.push_back(_buttonSprite(i));
    }
    int const nearest = SwitchButtons::nearest(sprites, point);
    if (nearest < 0) {
        // Without a usable button the switch still holds on while pressed;
        // otherwise it would go off at the next update, between two particles.
        mMomentaryTimer = mMomentaryTimeout;
        return;
    }
    // Holding a button down gives one sound and one report; further contacts only refill the
    // timer.
    if (!mButtonPressed[size_t(nearest)]) {
        _playSound(kButtonPressSoundGroup);
        _report(REPORT_ON);
    }
    mButtonPressed[size_t(nearest)] = true;
    mMomentaryTimer = mMomentaryTimeout;
}

void Switch::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    remove = false;
    Ostra::FluidParticleSet* set = fluids != nullptr ? fluids->getParticlesForFluid(particle.fluid) : nullptr;
    // The stamp is checked before the particle array is indexed, since 0 marks a free slot or a
    // bad handle.
    if (set == nullptr || fluids->particleStamp(particle.fluid, particle.index) == 0) {
        return;
    }
    Vector2 const position = set->mParticles[size_t(particle.index)].mPosition;
    // The particle counts when it hit the trigger shape itself, or hit another shape while its
    // position lies inside the trigger.
    bool const triggers = mSpoutCollisionIndex >= 0 &&
                          (shape == mSpoutCollisionIndex || shapeContains(position, mSpoutCollisionIndex));
    if (triggers) {
        if (!mSwitchOn) {
            _setState(true);
            // Only the particle that turns a flip switch on is swallowed; with the switch already
            // on, later ones just bounce.
            remove = mSwitchType == SWITCH_FLIP;
        }
        if (mSwitchType == SWITCH_MOMENTARY) {
            // Must follow _setState(true) in the same contact: the timer is still spent from the
            // last run, and this press refills it before update can switch off again.
            _triggerMomentary(position);
        }
    }
    _handleCollision(fluids, particle, shape);
}

void Switch::update(float dt)
{
    InteractiveObject::update(dt);
    if (mSwitchType == SWITCH_MOMENTARY && mSwitchOn) {
        // With 0.5 seconds left and steps of 0.25, the second update reaches 0 and switches off.
        // That clears the pressed flags, so the buttons start sliding out in this same update.
        mMomentaryTimer -= dt;
        if (mMomentaryTimer <= 0.0f) {
            _setState(false);
        }
    }
    if (mSwitchOn && mGearIndex >= 0 && size_t(mGearIndex) < mForegroundSprites.size()) {
        Ostra::Sprite* gear = mForegroundSprites[size_t(mGearIndex)].sprite;
        gear->setLocalAngle(gear->getLocalAngle() + dt * kQuarterTurnPerSecond);
    }
    for (size_t i = 0; i < mButtons.size() && i < mButtonPressed.size(); ++i) {
        Ostra::Sprite* sprite = _buttonSprite(i);
        if (sprite == nullptr) {
            continue;
        }
        // With the default distances of 2 and 4 units, a full slide at 4 units per second takes
        // half a second.
        sprite->setLocalPosition(SwitchButtons::slide(sprite->getLocalPosition(), mButtonPressed[i], mButtonIn,
                                                      mButtonOut, kButtonSpeed, dt));
    }
}

void Switch::_animationEvent(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    if (event == nullptr || event->event != Ostra::SpriteAnimation::EV_FINISHED || event->animation.get() == nullptr) {
        return;
    }
    std::string const& name = event->animation->getName();
    if (name == "TURN_ON" || name == "TURN_OFF") {
        // Sprite 0's finished transition moves all sprites to idle together. The pose follows
        // mSwitchOn, not the finished animation's name, so it matches the state at that moment.
        _playOnAll(mSwitchOn ? "IDLE_ON" : "IDLE");
    }
}

}  // namespace Kessel
