/*
 * Takes a buried item from hidden to collected. setExposed only notes the new state and raises
 * mJustRevealed; the next update turns that into a report and starts mCollectTimer. The sign of
 * that timer splits the item's life: below zero it waits and moves with its exposure, from zero on
 * it fades until mDead is set. The save database is asked when the id is read, and an item found
 * before only looks different, going through the same steps.
 */
#include "earlier_game/objects/KesselCollectible.h"

#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/world/KesselRandom.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/Sprite.h"

#include <cmath>
#include <cstdlib>
#include <string>

using Ostra::Color;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Kessel {

namespace {

float const kDegreesToRadians = 0.017453292f;

// 0.01 to 0.015 radians per update, either way round.
float randomSpinSpeed()
{
    // The remainder runs from 0 to 10000, so 0 gives 0.01 and 10000 gives 0.015; the second draw
    // picks only the direction.
    float speed = float(effectRand() % 10001) * 5e-7f + 0.01f;
    if (effectRand() % 2 == 0) {
        speed = -speed;
    }
    return speed;
}

// Whether the save database lists item `id` of the table as unlocked (found).
bool foundBefore(int id, bool food)
{
    std::string const table = food ? DB::FoodInfo::TABLE : DB::CollectibleInfo::TABLE;
    char const* const unlocked =
        food ? DB::FoodInfo::kColumns[DB::FoodInfo::Unlocked] : DB::CollectibleInfo::kColumns[DB::CollectibleInfo::Unlocked];
    char const* const key = food ? DB::FoodInfo::kColumns[DB::FoodInfo::ID] : DB::CollectibleInfo::kColumns[DB::CollectibleInfo::ID];
    Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, unlocked, table, std::string(key) + "=?", "",
                                Ostra::SqlArgs{Ostra::SqlValue(id)});
    // No row for the id counts as not found.
    return row.next() && row.getBoolAtIndex(0);
}

}  // namespace

Collectible::Collectible(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, true),
      mExposed(EXPOSED_HIDDEN),
      mExposedTimer(0.0f),
      mSprite1Scale(1.0f, 1.0f),
      mJustRevealed(false),
      mCollectTimer(-1.0f),
      mCollectibleID(-1),
      mGrumboMode(false),
      mAlpha(1.0f),
      mFinished(false),
      mGhost(false),
      mSpinSpeed(randomSpinSpeed()),
      mBackdrop(nullptr),
      mItem(nullptr)
{
    mObjectType = OT_COLLECTIBLE;
}

void Collectible::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    // Read before the id, because foundBefore picks its table by mGrumboMode.
    if (Ostra::Property const* grumbo = list.getValueForKey("GrumboMode")) {
        mGrumboMode = grumbo->asInt() == 1;
    }
    if (Ostra::Property const* id = list.getValueForKey("CollectibleID")) {
        mCollectibleID = id->asInt();
        if (foundBefore(mCollectibleID, mGrumboMode)) {
            turnToGhost();
        }
    }
}

void Collectible::setExposed(ExposedState state)
{
    // Repeating the same state must not restart mExposedTimer, or the wobble would jump back to
    // its start, and must not raise a second reveal.
    if (state == mExposed) {
        return;
    }
    mExposed = state;
    mExposedTimer = 0.0f;
    if (state == EXPOSED_FULLY) {
        mJustRevealed = true;
    }
}

void Collectible::turnToGhost()
{
    mAlpha = 0.5f;
    mGhost = true;
    _tintPictures(Color(0.5f, 0.5f, 0.5f, 0.5f));
}

void Collectible::_tintPictures(Color const& colour)
{
    // Goes through the sprite list rather than mBackdrop and mItem, which are still null when
    // setProperties makes a ghost before _initFinished.
    for (size_t i = 0; i < 2 && i < mBackgroundSprites.size(); ++i) {
        if (mBackgroundSprites[i].sprite != nullptr) {
            mBackgroundSprites[i].sprite->colour = colour;
        }
    }
}

void Collectible::_initFinished()
{
    mBackdrop = backgroundSprite(*this, 0, "collectible backdrop");
    mItem = backgroundSprite(*this, 1, "collectible item");
    if (mItem != nullptr) {
        mSprite1Scale = mItem->getLocalScale();
    }
    // The database may have answered before the definition's sprites existed.
    if (mGhost) {
        _tintPictures(Color(0.5f, 0.5f, 0.5f, 0.5f));
    }
}

void Collectible::update(float dt)
{
    InteractiveObject::update(dt);
    mExposedTimer += dt;

    if (mCollectTimer >= 0.0f && !mFinished) {
        mCollectTimer += dt;
        if (mCollectTimer < 1.0f) {
            if (mItem != nullptr) {
                mItem->colour = Color(0, 0, 0, 0);
            }
            if (mBackdrop != nullptr) {
                // At 0.25 seconds an ordinary item's backdrop has 0.75 in all four channels and a
                // ghost's 0.375, so a ghost fades from its own dimmer level.
                float const a = (1.0f - mCollectTimer) * mAlpha;
                mBackdrop->colour = Color(a, a, a, a);
            }
        } else {
            if (mItem != nullptr) {
                mItem->colour = Color(0, 0, 0, 0);
            }
            mFinished = true;
            mDead = true;
        }
    }

    if (mJustRevealed) {
        // Cleared even when the item has been covered again, so that reveal is dropped and a new
        // change to EXPOSED_FULLY is needed.
        mJustRevealed = false;
        // Once collected, the item is on its way out: never reported twice, the fade never restarted.
        if (mExposed == EXPOSED_FULLY && mCollectTimer < 0.0f) {
            if (mStateCallback.get() != nullptr) {
                CollectibleReport report{this};
                Ostra::SharedPtr<Ostra::Callback> callback = mStateCallback;
                callback->invoke(&report);
            }
            // Starts the fade with or without a callback. As the fade step sits above, it first
            // adds dt in the next update.
            mCollectTimer = 0.0f;
        }
    }

    // Only the motion below needs both pictures; the fade and the report have run by now and do
    // without.
    if (mBackdrop == nullptr || mItem == nullptr) {
        return;
    }
    if (mCollectTimer < 0.0f) {
        if (mExposed == EXPOSED_PARTLY) {
            // Swings up to 8 degrees each way, one full swing in about 0.79 seconds (2 pi / 8),
            // starting upright because mExposedTimer restarts at a change of exposure.
            mItem->setLocalAngle(8.0f * kDegreesToRadians * std::sin(8.0f * mExposedTimer));
        } else if (mExposed == EXPOSED_FULLY) {
            float const beat = 0.1f * std::sin(8.0f * mExposedTimer);
            mItem->setLocalAngle(0.0f);
            mItem->setLocalPosition(Vector2(0.0f, 0.0f));
            mItem->setLocalScale(mSprite1Scale * (1.0f + (beat > 0.0f ? beat : 0.0f)));
        } else {
            mBackdrop->setLocalPosition(Vector2(0.0f, 0.0f));
            mItem->setLocalPosition(Vector2(0.0f, 0.0f));
        }
    }
    // Not scaled by dt, so the pace follows the update count: at 0.01 a full turn takes about 628
    // updates. The spin runs on during the fade.
    mBackdrop->setLocalAngle(mBackdrop->getLocalAngle() + mSpinSpeed);
}

void Collectible::particleHasCollided(Fluids*, ParticleDescription const&, int, bool& remove) { remove = false; }

void Collectible::handleTouchDown(Vector2 const&) {}

void Collectible::handleTouchMoved(Vector2 const&, Vector2 const&) {}

void Collectible::handleTouchUp(Vector2 const&) {}

bool Collectible::handleLostTouch() { return true; }

}  // namespace Kessel
