// The switch: trigger contacts, flip and momentary behaviour, the buttons and
// the reports to the world.
#include "game/objects/Switch.h"

#include "game/objects/SwitchButtons.h"

#include "game/world/Fluids.h"
#include "game/world/GameState.h"
#include "game/world/TC.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <string>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

// Turns contacts on one collision polygon into an on/off state that drives sprites, connected
// motors and a state callback. Particles enter through particleHasCollided and soft bodies through
// triggerMomentary; both switch on through _setState, and _triggerMomentary restarts the countdown
// that update runs down until it calls _setState(false). setProperties must run before
// _initFinished, which picks the resting animation from mOn and hooks up the event that ends later
// turn animations. mButtons and mButtonPressed run in parallel: index i means the same button in
// both.
void playSound(int group) { Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, 1.0f, 1.0f); }

// Leaves `out` untouched when the key is missing or the value is infinite or NaN, so the
// constructor's defaults survive. A NaN timeout would never compare as <= 0 in update, and the
// switch would stay on.
bool readFloat(PropertyList const& list, char const* key, float& out)
{
    if (!list.keyExists(key)) {
        return false;
    }
    float const value = list[key].asFloat();
    if (!std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

Switch::Switch(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false),
      mSwitchType(SWITCH_FLIP),
      mOn(false),
      mMomentaryTimer(0.0f),
      mMomentaryTimeout(TC::SWITCH_MOMENTARY_DEFAULT_TIMEOUT),
      mButtonIn(2.0f),
      mButtonOut(4.0f),
      mTriggerShape(-1)
{
    mType = KIND_SWITCH;
}

void Switch::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    // Read before "StartOn", because _setState behaves differently for flip and momentary
    // switches. An unknown type keeps the current one.
    if (list.keyExists("SwitchType")) {
        std::string const type = Ostra::StringHelper::toLower(list["SwitchType"].asString());
        if (type == "flip") {
            mSwitchType = SWITCH_FLIP;
        } else if (type == "momentary") {
            mSwitchType = SWITCH_MOMENTARY;
        }
    }
    readFloat(list, "MomentaryTimeout", mMomentaryTimeout);
    if (list.keyExists("StartOn")) {
        _setState(list["StartOn"].asInt() == 1);
    }
    // Keys must be numbered without a gap: with Button0, Button1 and Button3 the loop stops at the
    // missing Button2 and Button3 is never read.
    for (int i = 0;; ++i) {
        std::string const key = "Button" + Ostra::StringHelper::intToStr(i);
        if (!list.keyExists(key)) {
            break;
        }
        mButtons.push_back(list[key].asInt());
    }
    readFloat(list, "ButtonIn", mButtonIn);
    readFloat(list, "ButtonOut", mButtonOut);
    if (list.keyExists("SpoutCollisionIndex")) {
        mTriggerShape = list["SpoutCollisionIndex"].asInt();
    }
    mButtonPressed.assign(mButtons.size(), false);
}

void Switch::_initFinished()
{
    if (mForegroundSprites.empty()) {
        return;
    }
    Ostra::Sprite* sprite = mForegroundSprites[0].sprite;
    // Replaces any turn animation that "StartOn" began on this sprite, so it starts at rest in the
    // right state.
    sprite->playAnimation(mOn ? "IDLE_ON" : "IDLE");
    sprite->animationEventCallback = Ostra::makeCallback(this, &Switch::_animationEvent);
}

void Switch::connectObject(InteractiveObject* object)
{
    if (object != nullptr) {
        // The set drops duplicates, so an object linked twice still gets one setMotorOn per
        // change.
        mConnectedObjects.insert(object);
    }
}

void Switch::notifyObjectDestroyed(InteractiveObject* object) { mConnectedObjects.erase(object); }

Ostra::Sprite* Switch::_buttonSprite(size_t i) const
{
    if (i >= mButtons.size() || mButtons[i] < 0 || size_t(mButtons[i]) >= mForegroundSprites.size()) {
        return nullptr;
    }
    return mForegroundSprites[size_t(mButtons[i])].sprite;
}

void Switch::_report(int change)
{
    if (mStateCallback.get() == nullptr) {
        return;
    }
    GameState::SwitchChangeParameters parameters{this, change};
    // The local handle keeps the callback alive through the call even if the handler replaces
    // mStateCallback. `parameters` lives on the stack, so handlers must not keep its address.
    Ostra::SharedPtr<Ostra::Callback> callback = mStateCallback;
    callback->invoke(&parameters);
}

void Switch::_playOnAll(char const* animation)
{
    for (SpriteInfo const& info : mForegroundSprites) {
        info.sprite->playAnimation(animation);
    }
}

void Switch::_setState(bool on)
{
    // Sent before mOn changes, so the handler still sees the switch off. A momentary switch
    // reports its press from _triggerMomentary instead.
    if (!mOn && mSwitchType == SWITCH_FLIP) {
        _report(0);
    }
    bool const changed = mOn != on;
    mOn = on;
    _playOnAll(on ? "TURN_ON" : "TURN_OFF");
    // Motors count the switches holding them on, so each switch tells them
    // only of real changes: a repeated "on" would otherwise keep them running
    // after the switch lets go.
    if (changed) {
        // setMotorOn must not lead to the visited object being erased from mConnectedObjects,
        // which would invalidate this iteration.
        for (InteractiveObject* object : mConnectedObjects) {
            object->setMotorOn(on);
        }
    }
    if (on) {
        return;
    }
    for (size_t i = 0; i < mButtonPressed.size(); ++i) {
        if (mButtonPressed[i]) {
            playSound(kButtonReleaseSoundGroup);
            mButtonPressed[i] = false;
        }
    }
    if (std::find(mButtonPressed.begin(), mButtonPressed.end(), true) == mButtonPressed.end()) {
        _report(1);
    }
}

void Switch::triggerMomentary(Vector2 const& p)
{
    if (!mOn) {
        _setState(true);
    }
    _triggerMomentary(p);
}

void Switch::_triggerMomentary(Vector2 const& p)
{
    std::vector<Ostra::Sprite*> sprites;
    for (size_t i = 0; i < mButtons.size() && i < mButtonPressed.size(); ++i) {
        // A button without a sprite still adds its null entry, so the index that comes back from
        // the search is also the button's index.
        sprites.push_back(_buttonSprite(i));
    }
    int const nearest = SwitchButtons::nearest(sprites, p);
    // A button already held in gives no second sound or report; further contacts on it only
    // restart the timer. Several buttons can be in at once, and all come out together in
    // _setState(false).
    if (nearest >= 0 && !mButtonPressed[size_t(nearest)]) {
        playSound(kButtonPressSoundGroup);
        _report(0);
        mButtonPressed[size_t(nearest)] = true;
    }
    // Also without buttons: a switch whose timer were never set would turn
    // off at the very next update, between any two particles of a stream.
    mMomentaryTimer = mMomentaryTimeout;
}

void Switch::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    remove = false;
    Ostra::FluidParticleSet* set = fluids != nullptr ? fluids->getParticlesForFluid(particle.fluid) : nullptr;
    // The index is checked against the live set before use; a stale or dead particle neither
    // triggers the switch nor gets pushed out.
    if (set == nullptr || particle.index < 0 || size_t(particle.index) >= set->mParticles.size() ||
        !set->mParticles[size_t(particle.index)].mAlive) {
        return;
    }
    Vector2 const position = set->mParticles[size_t(particle.index)].mPosition;
    // The second test catches a particle that hit another shape of the switch but lies inside the
    // trigger polygon.
    if (shape == mTriggerShape || shapeContains(position, mTriggerShape)) {
        if (!mOn) {
            _setState(true);
            if (mSwitchType == SWITCH_FLIP) {
                // Only the particle that flips the switch is consumed; later ones find mOn set and
                // are just pushed out.
                remove = true;
                _handleCollision(fluids, particle, shape);
                return;
            }
        }
        if (mSwitchType == SWITCH_MOMENTARY) {
            _triggerMomentary(position);
        }
    }
    _handleCollision(fluids, particle, shape);
}

void Switch::update(float dt)
{
    InteractiveObject::update(dt);
    if (mSwitchType == SWITCH_MOMENTARY && mOn) {
        mMomentaryTimer -= dt;
        // With a timeout of 0.5 s and contacts at 0 s and 0.3 s, this is reached at about 0.8 s,
        // on the first step that brings the timer to zero or below.
        if (mMomentaryTimer <= 0.0f) {
            _setState(false);
        }
    }
    // Runs after the timeout, so buttons released in this step start sliding out at once. With the
    // default distances 2 and 4, a full slide takes 2 / 4 = 0.5 s.
    for (size_t i = 0; i < mButtons.size() && i < mButtonPressed.size(); ++i) {
        Ostra::Sprite* sprite = _buttonSprite(i);
        if (sprite == nullptr) {
            continue;
        }
        sprite->setLocalPosition(SwitchButtons::slide(sprite->getLocalPosition(), mButtonPressed[i], mButtonIn,
                                                      mButtonOut, kButtonSpeed, dt));
    }
}

void Switch::_animationEvent(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    if (event->event != Ostra::SpriteAnimation::EV_FINISHED || event->animation.get() == nullptr) {
        return;
    }
    std::string const& name = event->animation->getName();
    // Sprite 0 sets the pace: when its turn ends, every foreground sprite goes to idle. The idle
    // is chosen from mOn, not from the finished animation's name, so it matches the current state.
    // Other animations ending are ignored, so an idle does not restart itself here.
    if (name == "TURN_ON" || name == "TURN_OFF") {
        _playOnAll(mOn ? "IDLE_ON" : "IDLE");
    }
}

}  // namespace Tarrow
