// The portal: its doors, opening them as they turn on, and completion.
#include "game/objects/Portal.h"

#include "game/objects/Door.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

float const kFadeDelay = 1.0f;

}  // namespace

Portal::Portal(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false),
      mNumberDoors(1),
      mOwnsDoors(false),
      mDoorGuideSpriteIndex(-1),
      mOpenTimer(0.0f)
{
    mType = KIND_PORTAL;
}

Portal::~Portal() { _deleteOwnedDoors(); }

// Does nothing to doors a world has adopted: their pointers stay in mDoors for updating and
// drawing. Owned doors are deleted and the list is emptied with them, so no dangling pointer
// remains and a second call is harmless.
void Portal::_deleteOwnedDoors()
{
    if (mOwnsDoors) {
        for (Door* door : mDoors) {
            delete door;
        }
        mDoors.clear();
    }
    mOwnsDoors = false;
}

void Portal::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    if (list.keyExists("NumberDoors")) {
        int const count = list["NumberDoors"].asInt();
        if (count > kMaxDoors) {
            Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_ERROR, "Portal: NumberDoors %d capped at %d\n", count,
                                  kMaxDoors);
        }
        // Zero or a negative count keeps the number already set, while 100 becomes 64, so
        // mNumberDoors stays at 1 or more.
        if (count > 0) {
            mNumberDoors = std::min(count, kMaxDoors);
        }
    }
    if (list.keyExists("DoorGuideSpriteIndex")) {
        mDoorGuideSpriteIndex = list["DoorGuideSpriteIndex"].asInt();
    }
}

void Portal::_initFinished()
{
    Vector2 position(0.0f, 0.0f);
    // A negative index or one past the foreground sprites leaves the doors at (0, 0). The guide's
    // world position is read here once, so it must be up to date before this call.
    if (mDoorGuideSpriteIndex >= 0 && size_t(mDoorGuideSpriteIndex) < mForegroundSprites.size()) {
        Ostra::Sprite* guide = mForegroundSprites[size_t(mDoorGuideSpriteIndex)].sprite;
        position = guide->getWorldPosition();
        guide->visible = false;
    }
    _deleteOwnedDoors();
    // Drops pointers to adopted doors left by an earlier call without deleting them, since the
    // world owns those.
    mDoors.clear();
    for (int i = 0; i < mNumberDoors; ++i) {
        mDoors.push_back(new Door(position, getWorldAngle(), getWorldScale()));
    }
    mOwnsDoors = true;
}

void Portal::notifyObjectDestroyed(InteractiveObject* object)
{
    // The object is compared by address and not dereferenced, so passing something that is not one
    // of the doors changes nothing.
    mDoors.erase(std::remove(mDoors.begin(), mDoors.end(), object), mDoors.end());
}

void Portal::update(float dt)
{
    InteractiveObject::update(dt);

    // A portal without doors has nothing to complete.
    if (!mActive && !mDoors.empty()) {
        int on = 0;
        for (Door* door : mDoors) {
            on += door->isOn() ? 1 : 0;
        }
        int const total = int(mDoors.size());
        // The last door to turn on stays closed: opening it is the win's job.
        for (Door* door : mDoors) {
            // With three doors and one on, 1 + 1 <= 3 holds and that door opens; with all three
            // on, 3 + 1 <= 3 fails and none does. Counting up after each opening also limits a
            // single pass: if two of three turn on together, one opens now and the other waits for
            // a later update.
            if (door->isOn() && !door->mOpened && on + 1 <= total) {
                door->open();
                on += 1;
                mOpenTimer = kFadeDelay;
            }
        }
        bool allOn = true;
        for (Door* door : mDoors) {
            allOn = allOn && door->isOn();
        }
        if (allOn) {
            mActive = true;
        }
    }

    // Runs outside the block above, so a pending fade still finishes after completion. Each new
    // opening restarts the delay. The doors that fade are those listed before the first closed
    // one; if none is closed, nothing fades here.
    if (mOpenTimer > 0.0f) {
        mOpenTimer -= dt;
        if (mOpenTimer <= 0.0f) {
            auto const firstClosed =
                std::find_if(mDoors.begin(), mDoors.end(), [](Door* door) { return !door->mOpened; });
            if (firstClosed != mDoors.end()) {
                for (auto it = mDoors.begin(); it != firstClosed; ++it) {
                    (*it)->fadeDoor(false);
                }
            }
        }
    }
}

bool Portal::isCountingDeliveries() const
{
    if (mActive || mDoors.empty()) {
        return false;
    }
    bool allOn = true;
    for (Door* door : mDoors) {
        if (door->isCountingDeliveries()) {
            return true;
        }
        allOn = allOn && door->isOn();
    }
    // Covers the gap between the last door turning on and update() setting mActive, when no door
    // may be counting any more.
    return allOn;
}

void Portal::openAllDoors()
{
    // Ignores whether a door is on, so this also opens the last door that update() keeps closed.
    for (Door* door : mDoors) {
        door->open();
    }
}

std::set<TC::FluidType> Portal::getAcceptableFluids() const
{
    std::set<TC::FluidType> fluids;
    for (Door* door : mDoors) {
        std::set<TC::FluidType> const accepted = door->getAcceptableFluids();
        fluids.insert(accepted.begin(), accepted.end());
    }
    return fluids;
}

int Portal::getOverflow() const
{
    int overflow = 0;
    for (Door* door : mDoors) {
        overflow += door->getOverflow();
    }
    return overflow;
}

void Portal::draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    for (Door* door : mDoors) {
        door->drawLights(batch, layer);
    }
    // The lights are flushed first, so the base's sprites go into a fresh batch.
    batch->flush();
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    InteractiveObject::draw(batch, layer, debug, lineWidth);
}

}  // namespace Tarrow
