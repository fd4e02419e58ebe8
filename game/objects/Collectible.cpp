// The collectible: exposure, collection, the fade-out, the ghost of an item
// found before, and the wiggle, pulse and spin of its sprites.
#include "game/objects/Collectible.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Ostra::Color;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

Color const Collectible::NORMAL_COLOR(255, 255, 255, 255);
// Float arguments run from 0 to 1, where the integers above run from 0 to 255.
Color const Collectible::GHOST_COLOR(0.5f, 0.5f, 0.5f, 0.5f);

namespace {

float const kDegreesToRadians = 0.017453292f;

// 0.01 to 0.015 radians per update, either way round.
float randomSpinSpeed()
{
    // The remainder is 0 to 10000, which adds 0 to 0.005 to the base of 0.01.
    float speed = 0.01f + float(std::rand() % 10001) * 5e-7f;
    if (std::rand() % 2 == 0) {
        speed = -speed;
    }
    return speed;
}

}  // namespace

Collectible::Collectible(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, true),
      mExposedState(EXPOSED_BURIED),
      mStateTimer(0.0f),
      mNormalScale(1.0f, 1.0f),
      mJustExposed(false),
      mCollectTimer(-1.0f),
      mAlphaFactor(1.0f),
      mCollectFinished(false),
      mSpinSpeed(randomSpinSpeed()),
      mColor(NORMAL_COLOR)
{
    mType = KIND_COLLECTIBLE;
}

Ostra::Sprite* Collectible::_background(size_t index) const
{
    // Null stands for a missing sprite, so callers test the result before they use it.
    return index < mBackgroundSprites.size() ? mBackgroundSprites[index].sprite : nullptr;
}

void Collectible::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    if (!list.keyExists("CollectibleID")) {
        return;
    }
    mCollectibleID = list["CollectibleID"].asString();
    // The id comes from a level file: it is bound, never pasted into the statement.
    Ostra::DatabaseIterator found(kSaveDatabase, "Unlocked", "CollectibleInfo", "BaseName=?", "",
                                  Ostra::SqlArgs{Ostra::SqlValue(mCollectibleID)});
    // The column is read only once next has found a row; an id that is not listed stays an
    // ordinary item.
    if (found.next() && found.getBoolAtIndex(0)) {
        turnToGhost();
    }
}

void Collectible::turnToGhost()
{
    mColor = GHOST_COLOR;
    for (size_t i : {size_t(0), size_t(1)}) {
        if (Ostra::Sprite* sprite = _background(i)) {
            sprite->colour = mColor;
        }
    }
    // Update multiplies the fade by this factor, so a ghost fades from its dimmed level and does
    // not flash up to full brightness first.
    mAlphaFactor = 0.5f;
}

void Collectible::setExposed(ExposedState state)
{
    // The same state may be reported again after more digging; returning here keeps the wiggle
    // from starting over.
    if (state == mExposedState) {
        return;
    }
    mExposedState = state;
    mStateTimer = 0.0f;
    if (state == EXPOSED_FULLY) {
        // Only a flag is set here, so the callback runs from update and not inside the caller's
        // setExposed call.
        mJustExposed = true;
    }
}

Vector2 Collectible::getSpriteWorldSize()
{
    Ostra::Sprite* item = _background(1);
    if (item == nullptr) {
        return Vector2(0.0f, 0.0f);
    }
    return item->getCurrentSize() * item->getWorldScale();
}

void Collectible::_initFinished()
{
    if (Ostra::Sprite* item = _background(1)) {
        // Read once, as the fixed base that later scaling starts from, so that changes do not
        // build on each other.
        mNormalScale = item->getLocalScale();
    }
}

void Collectible::update(float dt)
{
    InteractiveObject::update(dt);
    mStateTimer += dt;
    Ostra::Sprite* backdrop = _background(0);
    Ostra::Sprite* item = _background(1);

    // This block stands before the one that starts the timer, so the fade begins to count one
    // update after the item is collected.
    if (mCollectTimer >= 0.0f && !mCollectFinished) {
        mCollectTimer += dt;
        if (item != nullptr) {
            // The item vanishes at once; only the backdrop fades.
            item->colour = Color(0, 0, 0, 0);
        }
        if (mCollectTimer >= 1.0f) {
            mCollectFinished = true;
            mDead = true;
        } else if (backdrop != nullptr) {
            // A ghost 0.25 seconds into the fade gets 0.75 * 0.5 = 0.375 in all four channels.
            float const a = (1.0f - mCollectTimer) * mAlphaFactor;
            backdrop->colour = Color(a, a, a, a);
        }
    }

    if (mJustExposed) {
        mJustExposed = false;
        // An item whose state changed again before this update is not collected; the flag is
        // simply dropped.
        if (mExposedState == EXPOSED_FULLY) {
            if (mCollectedCallback.get() != nullptr) {
                CollectedCallbackParameters parameters{this};
                // Holds the callback for the length of the call, should the handler replace the
                // member.
                Ostra::SharedPtr<Ostra::Callback> callback = mCollectedCallback;
                callback->invoke(&parameters);
            }
            mCollectTimer = 0.0f;
        }
    }

    if (backdrop != nullptr && item != nullptr) {
        if (mCollectTimer < 0.0f) {
            if (mExposedState == EXPOSED_PARTLY) {
                // Swings up to 8 degrees either way, about once every 0.8 seconds. setExposed
                // zeroed the timer, so the sine starts from 0 without a jump.
                item->setLocalAngle(8.0f * kDegreesToRadians * std::sin(8.0f * mStateTimer));
            } else if (mExposedState == EXPOSED_FULLY) {
                float const s = std::min(1.0f, 0.1f * std::sin(8.0f * mStateTimer));
                item->setLocalAngle(0.0f);
                item->setLocalPosition(Vector2(0.0f, 0.0f));
                item->setLocalScale(mNormalScale * (1.0f + s));
            } else {
                backdrop->setLocalPosition(Vector2(0.0f, 0.0f));
                item->setLocalPosition(Vector2(0.0f, 0.0f));
            }
        }
        // A fixed step per update, not scaled by dt: 0.01 at 60 updates a second is 0.6 radians a
        // second. It goes on during the fade-out.
        backdrop->setLocalAngle(backdrop->getLocalAngle() + mSpinSpeed);
    }
}

void Collectible::particleHasCollided(Fluids*, ParticleDescription const&, int, bool& remove) { remove = false; }

void Collectible::handleTouchDown(Vector2 const&) {}

void Collectible::handleTouchMoved(Vector2 const&, Vector2 const&) {}

void Collectible::handleTouchUp(Vector2 const&) {}

bool Collectible::handleLostTouch() { return true; }

bool Collectible::shouldOccludeVacuums() { return false; }

}  // namespace Tarrow
