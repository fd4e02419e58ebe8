/*
 * Runs a bomb from idle to removal as a chain of steps gated by mBombState. Swallowed particles or
 * a direct call arm it through setToExplode, the sprite's finish events carry it from flash to
 * explosion, and update makes the last move to gone. When an animation cannot play,
 * mExplodeWithoutAnimation stands in for the finish event and update carries on from there.
 * _initFinished has to run before arming if the animations are to show, since it finds the sprite
 * and hooks up its events.
 */
#include "earlier_game/objects/KesselBomb.h"

#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include <cmath>
#include <string>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Kessel {

namespace {

char const* const kIdle = "BOMB_IDLE";
char const* const kFlash = "BOMB_FLASH";
char const* const kExplode = "BOMB_EXPLODE";

}  // namespace

Bomb::Bomb(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, true, false),
      mBombState(BOMB_STATE_IDLE),
      mParticlesToExplode(KesselConstants::NUMBER_WATER_PARTICLES_FOR_BOMB_HATCH),
      mAbsorbedCount(0),
      mAbsorbTimer(0.0f),
      mBlastPower(4000.0f),
      mBlastRadius(15.0f),
      mBody(nullptr),
      mExplodeWithoutAnimation(false)
{
    mObjectType = OT_BOMB;
}

void Bomb::_playSound(int group)
{
    if (Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr()) {
        sounds->playSoundFromGroup(group, 1.0f, 1.0f);
    }
}

void Bomb::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    // Pairs each key with the address of the member it sets. A missing key, NaN or infinity leaves
    // that member as it was, at first 4000 for power and 15 for radius.
    for (auto const& key : {std::make_pair("BlastRadius", &mBlastRadius), std::make_pair("BlastPower", &mBlastPower)}) {
        if (Ostra::Property const* value = list.getValueForKey(key.first)) {
            float const number = value->asFloat();
            if (std::isfinite(number)) {
                *key.second = number;
            }
        }
    }
}

void Bomb::_initFinished()
{
    mBody = foregroundSprite(*this, 0, "bomb animations");
    if (mBody == nullptr) {
        return;
    }
    mBody->playAnimation(kIdle);
    mBody->animationEventCallback = Ostra::makeCallback(this, &Bomb::_explosionAnimationFinished);
}

void Bomb::update(float dt)
{
    // The explosion animation may finish inside the base step (it advances the
    // sprites); the bomb is gone only in the update after the blast report.
    bool const blastReported = mBombState == BOMB_STATE_EXPLODING;
    InteractiveObject::update(dt);
    mAbsorbTimer += dt;
    // Tests the state as it was before the base step: if the animation ends inside that step, the
    // state is already EXPLODING here, but GONE waits for the next update.
    if (blastReported) {
        mBombState = BOMB_STATE_GONE;
        _report(BOMB_STATE_GONE);
        mDead = true;
    } else if (mBombState == BOMB_STATE_ARMED && mExplodeWithoutAnimation) {
        mExplodeWithoutAnimation = false;
        mBombState = BOMB_STATE_EXPLODING;
        _report(BOMB_STATE_EXPLODING);
    }
}

void Bomb::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    if (mAbsorbTimer >= KesselConstants::BOMB_ABSORB_PERIOD) {
        remove = false;
        if (mBombState == BOMB_STATE_IDLE) {
            mAbsorbedCount += 1;
            mAbsorbTimer = 0.0f;
            remove = true;
            // Strictly greater: with a threshold of 3, three swallowed particles leave the bomb
            // idle and the fourth lights it.
            if (mAbsorbedCount > mParticlesToExplode) {
                setToExplode(false);
            }
        }
    }
    _handleCollision(fluids, particle, shape);
}

void Bomb::setToExplode(bool now)
{
    if (mBombState != BOMB_STATE_IDLE) {
        return;
    }
    mAbsorbedCount = 0;
    // Set before the sprite and the callback run, so a handler that calls setToExplode again is
    // turned away by the idle check.
    mBombState = BOMB_STATE_ARMED;
    mAbsorbTimer = 0.0f;
    mExplodeWithoutAnimation = !_play(now ? kExplode : kFlash);
    _playSound(now ? kExplodeSoundGroup : kFlashSoundGroup);
    _report(BOMB_STATE_ARMED);
}

void Bomb::_explosionAnimationFinished(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    if (event == nullptr || event->event != Ostra::SpriteAnimation::EV_FINISHED || event->animation.get() == nullptr ||
        mBombState != BOMB_STATE_ARMED) {
        return;
    }
    std::string const& name = event->animation->getName();
    if (name == kFlash) {
        // The state stays ARMED here, so the finish event of the explosion still passes the check
        // above.
        mExplodeWithoutAnimation = !_play(kExplode);
        _playSound(kExplodeSoundGroup);
    } else if (name == kExplode) {
        mBombState = BOMB_STATE_EXPLODING;
        _report(BOMB_STATE_EXPLODING);
    }
}

bool Bomb::_play(char const* animation)
{
    if (mBody == nullptr) {
        return false;
    }
    // Looked up before anything is stopped, so a missing animation leaves the current one running.
    if (mBody->getAnimation(animation).get() == nullptr) {
        Ostra::Logger::printf("Kessel", Ostra::Logger::SV_WARN, "bomb '%s': sprite has no animation %s\n",
                              mFileName.c_str(), animation);
        return false;
    }
    if (mBody->getCurrentAnimation().get() != nullptr) {
        mBody->getCurrentAnimation()->stop();
    }
    return mBody->playAnimation(animation).get() != nullptr;
}

void Bomb::_report(int state)
{
    if (mStateCallback.get() == nullptr) {
        return;
    }
    BombReport report{this, state, getWorldPosition(), mBlastRadius, mBlastPower};
    // A second reference keeps the callback alive through the call even if the handler replaces
    // mStateCallback.
    Ostra::SharedPtr<Ostra::Callback> callback = mStateCallback;
    callback->invoke(&report);
}

}  // namespace Kessel
