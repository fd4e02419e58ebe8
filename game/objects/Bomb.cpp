// The bomb: absorbing fluid, arming, the flash and explosion animations and
// the state reports the world turns into a blast.
#include "game/objects/Bomb.h"

#include "game/world/TC.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Sound/SoundManager.h"

#include <cmath>
#include <string>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

char const* const kIdle = "BOMB_IDLE";
char const* const kFlash = "BOMB_FLASH";
char const* const kExplode = "BOMB_EXPLODE";

void playSound(int group) { Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, 1.0f, 1.0f); }

}  // namespace

Bomb::Bomb(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false),
      mState(STATE_IDLE),
      mHatchCount(TC::NUMBER_WATER_PARTICLES_FOR_BOMB_HATCH),
      mAbsorbedCount(0),
      mAbsorbTimer(0.0f),
      mBlastPower(4000.0f),
      mBlastRadius(15.0f),
      mExplodeWithoutAnimation(false)
{
    mType = KIND_BOMB;
}

void Bomb::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    // Pairing each key with its member sends both values through the same check. A missing key or
    // a NaN or infinite value leaves the constructor's 15 and 4000 in place.
    for (auto const& key : {std::make_pair("BlastRadius", &mBlastRadius), std::make_pair("BlastPower", &mBlastPower)}) {
        if (list.keyExists(key.first)) {
            float const value = list[key.first].asFloat();
            if (std::isfinite(value)) {
                *key.second = value;
            }
        }
    }
}

void Bomb::_initFinished()
{
    // Without a sprite no event can arrive; setToExplode then falls back on
    // mExplodeWithoutAnimation.
    if (mForegroundSprites.empty()) {
        return;
    }
    Ostra::Sprite* sprite = mForegroundSprites[0].sprite;
    sprite->playAnimation(kIdle);
    sprite->animationEventCallback = Ostra::makeCallback(this, &Bomb::_explosionAnimationFinished);
}

void Bomb::update(float dt)
{
    InteractiveObject::update(dt);
    mAbsorbTimer += dt;
    // This block stands before the next one, so a bomb without a playable animation reports states
    // 3 and 4 in the same update.
    if (mState == STATE_ARMED && mExplodeWithoutAnimation) {
        mExplodeWithoutAnimation = false;
        mState = STATE_EXPLODED;
        _report(STATE_EXPLODED);
    }
    if (mState == STATE_EXPLODED) {
        mState = STATE_FINISHED;
        mDead = true;
        _report(STATE_FINISHED);
    }
}

void Bomb::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    remove = false;
    // The timer starts at 0, so a new bomb takes nothing until one full period has passed.
    // Particles that come too early are kept and only collide.
    if (mAbsorbTimer >= TC::BOMB_ABSORB_PERIOD && mState == STATE_IDLE) {
        mAbsorbedCount += 1;
        mAbsorbTimer = 0.0f;
        remove = true;
        // The test is strict: a hatch count of 10 arms the bomb on the 11th particle.
        if (mAbsorbedCount > mHatchCount) {
            setToExplode(false);
        }
    }
    _handleCollision(fluids, particle, shape);
}

void Bomb::setToExplode(bool immediately)
{
    // Lets a second blast or a late particle pass without restarting the flash or reporting state
    // 2 again.
    if (mState != STATE_IDLE) {
        return;
    }
    mAbsorbedCount = 0;
    mState = STATE_ARMED;
    mAbsorbTimer = 0.0f;
    // If nothing plays, no finished event will ever move the bomb on, so update has to do it.
    if (!_playOnSprite(immediately ? kExplode : kFlash)) {
        mExplodeWithoutAnimation = true;
    }
    playSound(immediately ? kExplodeSoundGroup : kFlashSoundGroup);
    _report(STATE_ARMED);
}

void Bomb::_explosionAnimationFinished(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    // The state test keeps a late event from reporting the explosion a second time.
    if (event->event != Ostra::SpriteAnimation::EV_FINISHED || event->animation.get() == nullptr ||
        mState != STATE_ARMED) {
        return;
    }
    std::string const& name = event->animation->getName();
    // The end of the flash only starts the next animation and the bomb stays armed; state 3 waits
    // for the end of the explosion.
    if (name == kFlash) {
        if (!_playOnSprite(kExplode)) {
            mExplodeWithoutAnimation = true;
        }
        playSound(kExplodeSoundGroup);
    } else if (name == kExplode) {
        mState = STATE_EXPLODED;
        _report(STATE_EXPLODED);
    }
}

bool Bomb::_playOnSprite(char const* animation)
{
    if (mForegroundSprites.empty()) {
        return false;
    }
    Ostra::Sprite* sprite = mForegroundSprites[0].sprite;
    if (sprite->getCurrentAnimation().get() != nullptr) {
        sprite->getCurrentAnimation()->stop();
    }
    return sprite->playAnimation(animation).get() != nullptr;
}

void Bomb::_report(int state)
{
    if (mStateCallback.get() == nullptr) {
        return;
    }
    StateCallbackParameters parameters{this, state, getWorldPosition(), mBlastRadius, mBlastPower};
    // The local pointer keeps the callback alive through the call even if the handler replaces
    // mStateCallback.
    Ostra::SharedPtr<Ostra::Callback> callback = mStateCallback;
    callback->invoke(&parameters);
}

}  // namespace Tarrow
