// The World's per-frame entry and the touch queue: touches only queue up as
// they arrive and are replayed at the start of the next frame, either to the
// object a finger belongs to or as digging.
#include "game/world/World.h"

#include "game/objects/InteractiveObject.h"

#include "Ostra/Data/AchievementManager.h"

#include <algorithm>

namespace Tarrow {

namespace {

enum TouchType : int {
    TT_DOWN = 0,
    TT_MOVED = 1,
    TT_UP = 2,
};

bool listsDirt(std::vector<TC::MaterialType> const& dug)
{
    return std::find(dug.begin(), dug.end(), TC::MT_DIRT) != dug.end();
}

}  // namespace

void World::handleTouchDown(int finger, Ostra::Vector2 const& pos)
{
    if (mTouchEvents.size() >= kTouchQueueHardLimit) {
        return;
    }
    mTouchEvents.push_back(TouchEvent{TT_DOWN, finger, pos, pos});
}

void World::handleTouchMoved(int finger, Ostra::Vector2 const& pos, Ostra::Vector2 const& previous)
{
    if (mTouchEvents.size() >= kTouchQueueSoftLimit) {
        // A World that is not being stepped: the finger's queued move, when it
        // is the finger's latest event, stretches to the new position instead.
        for (auto it = mTouchEvents.rbegin(); it != mTouchEvents.rend(); ++it) {
            if (it->finger == finger) {
                if (it->type == TT_MOVED) {
                    it->position = pos;
                    return;
                }
                break;
            }
        }
        if (mTouchEvents.size() >= kTouchQueueHardLimit) {
            return;
        }
    }
    mTouchEvents.push_back(TouchEvent{TT_MOVED, finger, pos, previous});
}

void World::handleTouchUp(int finger, Ostra::Vector2 const& pos)
{
    // A lost up would leave its finger bound (and an object held) for good, so
    // a full queue still takes the up of a finger that is down or on its way
    // down. Ups of other fingers change nothing and stay bounded by the limit.
    if (mTouchEvents.size() >= kTouchQueueHardLimit && !_touchUpMatters(finger)) {
        return;
    }
    mTouchEvents.push_back(TouchEvent{TT_UP, finger, pos, pos});
}

bool World::_touchUpMatters(int finger) const
{
    for (auto it = mTouchEvents.rbegin(); it != mTouchEvents.rend(); ++it) {
        if (it->finger == finger) {
            return it->type != TT_UP;
        }
    }
    return mTouchOwners.count(finger) > 0 || mDigFinger == finger;
}

void World::setAccelerometer(Ostra::Vector2 const& tilt)
{
    if (mFluids) {
        mFluids->mGravityDirection = tilt;
    }
}

void World::preUpdate(float dt)
{
    if (mFluids) {
        mFluids->updatePerFrame(dt);
    }
    if (mVisBlockRedraw) {
        for (int i = 0; i < mVisBlockRedraw->getCount(); ++i) {
            (*mVisBlockRedraw)[i] = 0;
        }
    }
    if (mTouchEvents.empty()) {
        return;
    }
    // Replay from a copy: an object's touch handler may queue new touches,
    // which then wait for the next frame.
    std::vector<TouchEvent> events;
    events.swap(mTouchEvents);
    mReplayingTouches = &events;
    for (TouchEvent const& event : events) {
        switch (event.type) {
            case TT_DOWN: _replayTouchDown(event); break;
            case TT_MOVED: _replayTouchMoved(event); break;
            case TT_UP: _replayTouchUp(event); break;
            default: break;
        }
    }
    mReplayingTouches = nullptr;
}

void World::_replayTouchDown(TouchEvent const& event)
{
    auto found = mTouchOwners.find(event.finger);
    if (found != mTouchOwners.end() && found->second.ownerType == 1 && found->second.object) {
        // A finger id reused without an up.
        found->second.object->handleTouchUp(event.position);
    }

    TouchOwner owner;
    InteractiveObject* object = nullptr;
    if (_getTouchOwnerForPos(event.position, object) == 1) {
        if (object->mInteractive) {
            object->handleTouchDown(event.position);
            owner.ownerType = 1;
            owner.object = object;
        }
    } else {
        std::vector<TC::MaterialType> dug = _clearMaterialInCapsule(event.position, event.position);
        _applyDigFingerRule(event.finger, dug, false);
    }
    mTouchOwners[event.finger] = owner;
}

void World::_replayTouchMoved(TouchEvent const& event)
{
    auto found = mTouchOwners.find(event.finger);
    if (found == mTouchOwners.end()) {
        return;
    }
    TouchOwner const owner = found->second;
    if (owner.ownerType == 1) {
        InteractiveObject* holder = owner.object;
        if (!holder) {
            return;
        }
        holder->handleTouchMoved(event.position, event.previousPosition);
        InteractiveObject* under = nullptr;
        int const result = _getTouchOwnerForPos(event.position, under);
        if (result == 1 && under == holder) {
            return;
        }
        if (holder->handleLostTouch()) {
            return;
        }
        // The handlers above may have lifted or rebound the finger.
        auto again = mTouchOwners.find(event.finger);
        if (again == mTouchOwners.end()) {
            return;
        }
        if (result == 1 && under->mInteractive) {
            again->second.object = under;
        } else {
            again->second = TouchOwner();
        }
    } else if (owner.ownerType == 0) {
        std::vector<TC::MaterialType> dug = _clearMaterialInCapsule(event.previousPosition, event.position);
        _applyDigFingerRule(event.finger, dug, true);
    }
}

void World::_replayTouchUp(TouchEvent const& event)
{
    if (mDigFinger == event.finger) {
        mDigFinger = -1;
    }
    auto found = mTouchOwners.find(event.finger);
    if (found == mTouchOwners.end()) {
        return;
    }
    TouchOwner const owner = found->second;
    if (owner.ownerType == 1 && owner.object) {
        owner.object->handleTouchUp(event.position);
    }
    mTouchOwners.erase(event.finger);
    if (mDigSound.get() && mDigSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
        mDigSound->pause();
    }
}

void World::_applyDigFingerRule(int finger, std::vector<TC::MaterialType> const& dug, bool moved)
{
    if (!listsDirt(dug)) {
        return;
    }
    if (mDigFinger == -1) {
        mDigFinger = finger;
        return;
    }
    if (moved && mDigFinger == finger) {
        return;
    }
    std::vector<TouchEvent> const* frame = mReplayingTouches ? mReplayingTouches : &mTouchEvents;
    int touching = 0;
    for (TouchEvent const& e : *frame) {
        if (e.type == TT_DOWN || e.type == TT_MOVED) {
            ++touching;
        }
    }
    if (touching >= 2) {
        Ostra::AchievementManager::getInstancePtr()->reportAchievement("ACH_EFFICIENT_CUT", 100.0f, true);
        ++mEfficientCutReports;
    }
}

int World::_getTouchOwnerForPos(Ostra::Vector2 const& pos, InteractiveObject*& object)
{
    float bestDistance = 9999.9f;
    InteractiveObject* best = nullptr;
    float slop = TC::INTERACTIVE_OBJECT_TOUCH_SLOP_RADIUS;
    for (size_t i = mObjects.size(); i-- > 0;) {
        InteractiveObject* candidate = mObjects[i];
        if (!candidate) {
            continue;
        }
        if (candidate->mType == KIND_COLLECTIBLE) {
            if (mKinds->collectibleExposedState(candidate) != 2) {
                continue;
            }
        } else if (!candidate->mInteractive) {
            continue;
        }
        Ostra::AABB const& b = candidate->mBounds;
        if (pos.X < b.Min.X - slop || pos.X > b.Max.X + slop || pos.Y < b.Min.Y - slop || pos.Y > b.Max.Y + slop) {
            continue;
        }
        int shape = -1;
        if (candidate->contains(pos, shape) && candidate->mInteractive) {
            object = candidate;
            return 1;
        }
        Ostra::Vector2 point = pos + Ostra::Vector2(1000.0f, 1000.0f);
        Ostra::Vector2 normal(0.0f, 1.0f);
        // An object without shapes answers 1000 and leaves no point: never near.
        float distance = 1000.0f;
        if (candidate->getClosestPoint(pos, point, normal) < 1000.0f) {
            distance = (point - pos).length();
        } else {
            distance = Ostra::Vector2(1000.0f, 1000.0f).length();
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
            slop = candidate->getTouchRadiusSlop();
        }
    }
    if (best && bestDistance <= slop) {
        object = best;
        return 1;
    }
    return 0;
}

}  // namespace Tarrow
