// The fan: gears, blades and rattle while it runs, following its own vacuum
// or a connected drain's, and the reports for the fan sounds and wind.
#include "game/objects/Fan.h"

#include "game/objects/Spout.h"
#include "game/world/TC.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

namespace {

float const kDegreesToRadians = 0.017453292f;

// Blank-separated decimal integers; pieces that are not numbers are skipped.
void appendInts(std::string const& text, std::vector<int>& out)
{
    // A piece is read up to its first character that is not a digit, so "3 -1 x 7b" appends 3, -1
    // and 7. Negative numbers get through here; _foreground and _background turn them away later.
    for (std::string const& piece : Ostra::StringHelper::split(text, ' ')) {
        char* end = nullptr;
        long const value = std::strtol(piece.c_str(), &end, 10);
        // strtol leaves end at the start when it finds no number, and the range test keeps the
        // cast to int from changing the value.
        if (end != piece.c_str() && value >= -2147483647L && value <= 2147483647L) {
            out.push_back(int(value));
        }
    }
}

}  // namespace

Fan::Fan(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false), mOn(false), mFanType(FAN_TYPE_FAN), mDrain(nullptr)
{
    mType = KIND_FAN;
}

void Fan::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    if (list.keyExists("Gears")) {
        // Indices are added to what the list already holds. An index listed twice stays twice, and
        // update then turns that gear two steps per frame.
        appendInts(list["Gears"].asString(), mGears);
    }
    if (list.keyExists("FanType")) {
        mFanType = Ostra::StringHelper::toLower(list["FanType"].asString()) == "vacuum" ? FAN_TYPE_VACUUM
                                                                                         : FAN_TYPE_FAN;
    }
    if (list.keyExists("Fans")) {
        appendInts(list["Fans"].asString(), mFanBlades);
    }
}

// Gives null for a negative or too large index, so callers must test the result. The sign is
// checked before the cast, which would turn -1 into a huge size.
Ostra::Sprite* Fan::_foreground(int index) const
{
    return index >= 0 && size_t(index) < mForegroundSprites.size() ? mForegroundSprites[size_t(index)].sprite
                                                                   : nullptr;
}

Ostra::Sprite* Fan::_background(int index) const
{
    return index >= 0 && size_t(index) < mBackgroundSprites.size() ? mBackgroundSprites[size_t(index)].sprite
                                                                   : nullptr;
}

bool Fan::_isGear(int index) const { return std::find(mGears.begin(), mGears.end(), index) != mGears.end(); }

InteractiveObject* Fan::_source() { return mDrain != nullptr ? static_cast<InteractiveObject*>(mDrain) : this; }

// Records the pose of each foreground sprite as loaded. The rattle in update is always measured
// from these values, so the shaking cannot add up and carry a sprite away.
void Fan::_initFinished()
{
    mRestPositions.clear();
    mRestAngles.clear();
    for (SpriteInfo const& info : mForegroundSprites) {
        mRestPositions.push_back(info.sprite->getLocalPosition());
        mRestAngles.push_back(info.sprite->getLocalAngle());
    }
    for (int index : mFanBlades) {
        if (Ostra::Sprite* blade = _background(index)) {
            // The animation is started here and held at speed 0 because update only changes the
            // speed of an animation that is already current.
            Ostra::SharedPtr<Ostra::SpriteAnimation> animation = blade->playAnimation("On", 0.01f);
            if (animation.get() != nullptr) {
                animation->setSpeed(0.0f);
            }
        }
    }
    // As if switched long ago: the blades start at rest.
    mSwitchTime = 2.0f;
}

void Fan::connectDrain(Spout* drain) { mDrain = drain; }

// Once the pointer is cleared, _source returns the fan itself, so the next update compares mOn
// with the fan's own vacuum.
void Fan::notifyObjectDestroyed(InteractiveObject* object)
{
    if (mDrain != nullptr && object == static_cast<InteractiveObject*>(mDrain)) {
        mDrain = nullptr;
    }
}

// The callback runs before mOn changes, so it still sees the old state there. The parameters live
// on the stack and are valid only during the call.
void Fan::_setState(bool on)
{
    if (on != mOn && mFanCallback.get() != nullptr) {
        VacuumSwitchedParameters parameters{_source(), _soundKind(), on ? 1 : 0};
        // The local copy keeps the callback alive should the call replace mFanCallback.
        Ostra::SharedPtr<Ostra::Callback> callback = mFanCallback;
        callback->invoke(&parameters);
    }
    mOn = on;
}

// Gears and rattle use mOn as the previous update left it. The source's vacuum is compared at the
// end, so a switch reaches them one update later.
void Fan::update(float dt)
{
    InteractiveObject::update(dt);

    if (mOn) {
        // 90 degrees per second at force 10 or less, 360 at 100 or more.
        float const strength = std::max(0.0f, std::min(1.0f, (mVacuumForce - 10.0f) / 90.0f));
        // At force 55 the strength is 0.5 and the rate 225 degrees per second, so a dt of 0.02
        // turns the gears by 4.5 degrees.
        float const turn = (90.0f + 270.0f * strength) * dt * kDegreesToRadians;
        for (int index : mGears) {
            if (Ostra::Sprite* gear = _foreground(index)) {
                gear->setLocalAngle(gear->getLocalAngle() + turn);
            }
        }
        if (mFanType == FAN_TYPE_VACUUM) {
            float const t = mSwitchTime;
            float const a = std::sin(20.0f * t);
            float const m = 0.1f * std::cos(10.0f * t);
            // The direction swings within one radian of the X axis and the length between -0.1 and
            // 0.1, so the sprites jerk mostly sideways. At t = 0 the offset is (0.1, 0).
            Vector2 const shake = Vector2(std::cos(a), std::sin(a)) * m;
            size_t const rest = std::min(mRestPositions.size(), mRestAngles.size());
            for (size_t i = 0; i < mForegroundSprites.size() && i < rest; ++i) {
                Ostra::Sprite* sprite = mForegroundSprites[i].sprite;
                sprite->setLocalPosition(mRestPositions[i] + shake);
                // Gears are left out because their angle holds the turning added above, which a
                // reset to the rest angle would wipe out.
                if (!_isGear(int(i))) {
                    sprite->setLocalAngle(mRestAngles[i] + 0.075f * std::sin(8.0f * t));
                }
            }
        }
    }

    if (mFanType == FAN_TYPE_FAN) {
        // The blades spin up over two seconds and run down over two.
        float const ramp = std::min(1.0f, mSwitchTime / TC::FAN_ACTIVATE_LENGTH);
        // At a ramp of 0.25 the factor is 0.25 with the vacuum on and 0.75 with it off, giving
        // blade speeds of 0.5 and 1.5.
        float const f = mVacuumOn ? ramp : 1.0f - ramp;
        for (int index : mFanBlades) {
            Ostra::Sprite* blade = _background(index);
            if (blade != nullptr && blade->getCurrentAnimation().get() != nullptr) {
                blade->getCurrentAnimation()->setSpeed(2.0f * f);
            }
        }
    }

    InteractiveObject* source = _source();
    // Comparing states, instead of waiting for an event, also catches a change caused by
    // connecting or losing a drain.
    if (source->mVacuumOn != mOn) {
        _setState(source->mVacuumOn);
    }
    // This report comes after the switch report, so in the update that starts the fan the listener
    // hears of the switch first.
    if (source->mVacuumOn && mFanParticleCallback.get() != nullptr) {
        VacuumRunningParameters parameters{source, _soundKind()};
        Ostra::SharedPtr<Ostra::Callback> callback = mFanParticleCallback;
        callback->invoke(&parameters);
    }
}

void Fan::particleHasCollided(Fluids* fluids, ParticleDescription const& particle, int shape, bool& remove)
{
    remove = false;
    _handleCollision(fluids, particle, shape);
}

}  // namespace Tarrow
