/*
 * Cycles through a list of fluid types and shows the foreground sprite that belongs to the current
 * one. A touch starts the handle's swing; update carries it to the pulled angle and there starts
 * "OUT" on the current sprite. The end of "OUT", reported through _animationEvent or assumed when
 * it cannot play, advances the index, and the end of "IN" frees the handle. All of this hangs on
 * mHandleState, which decides whether a touch counts and whether the handle moves. setProperties
 * must fill the list before _initFinished shows a sprite, since an empty list makes
 * _updateFluidSprite return at once.
 */
#include "game/objects/FluidConverter.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>
#include <string>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Sprite;
using Ostra::Vector2;

namespace Tarrow {

namespace {

float const kDegreesToRadians = 0.017453292f;

std::string fluidTypeKey(int index) { return "FluidType" + Ostra::StringHelper::intToStr(index); }

}  // namespace

FluidConverter::FluidConverter(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false)
    , mConverterType(CONVERTER_STATIC)
    , mCurrentIndex(0)
    , mFluidSprites{-1, -1, -1}
    , mHandleState(HANDLE_IDLE)
    , mHandleSprite(0)
    , mHandleAngle(0.0f)
{
    mType = KIND_FLUID_CONVERTER;
}

void FluidConverter::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);

    if (Property const* type = list.getValueForKey("ConverterType")) {
        std::string const text = Ostra::StringHelper::toLower(type->asString());
        if (text == "static") {
            mConverterType = CONVERTER_STATIC;
        } else if (text == "dynamic") {
            mConverterType = CONVERTER_DYNAMIC;
            // Set after the base has read its own keys, so a dynamic converter is interactive
            // whatever the base left in this flag.
            mInteractive = true;
        }
    }

    if (Property const* single = list.getValueForKey("FluidType")) {
        mFluidTypes.assign(1, TC::stringToFluidType(single->asString()));
    }
    // Numbered keys replace the single "FluidType" entry, and reading stops at the first gap: with
    // FluidType0, FluidType1 and FluidType3 present, the list gets two entries. Without either
    // form, the list from an earlier call is kept.
    if (list.keyExists(fluidTypeKey(0))) {
        mFluidTypes.clear();
        int count = 0;
        for (; list.keyExists(fluidTypeKey(count)); ++count) {
            mFluidTypes.push_back(TC::stringToFluidType(list[fluidTypeKey(count)].asString()));
        }
        // The merged copy must describe this list only, not the tail of a longer earlier one.
        for (int stale = count; mProperties.keyExists(fluidTypeKey(stale)); ++stale) {
            mProperties.removeValueForKey(fluidTypeKey(stale));
        }
    }

    struct SpriteKey {
        char const* key;
        int fluid;
    };
    static SpriteKey const kSpriteKeys[] = {
        {"SpriteIndexWater", TC::FT_WATER},
        {"SpriteIndexSteam", TC::FT_STEAM},
        {"SpriteIndexBlackOoze", TC::FT_BLACK_OOZE},
    };
    for (SpriteKey const& entry : kSpriteKeys) {
        if (Property const* index = list.getValueForKey(entry.key)) {
            mFluidSprites[entry.fluid] = index->asInt();
        }
    }
    if (Property const* handle = list.getValueForKey("HandleSpriteIndex")) {
        mHandleSprite = handle->asInt();
    }

    // The index restarts on each call, because the old one may lie outside a new list. The first
    // match wins: [water, steam, water] starting at steam gives 1, and a type not in the list
    // leaves 0.
    mCurrentIndex = 0;
    if (Property const* starting = list.getValueForKey("StartingFluidType")) {
        TC::FluidType const wanted = TC::stringToFluidType(starting->asString());
        for (size_t i = 0; i < mFluidTypes.size(); ++i) {
            if (mFluidTypes[i] == wanted) {
                mCurrentIndex = int(i);
                break;
            }
        }
    }
    // Runs after the search, so the fallback list of one entry goes with index 0.
    if (mFluidTypes.empty()) {
        mFluidTypes.push_back(TC::FT_WATER);
    }
}

TC::FluidType FluidConverter::getCurrentFluidType() const
{
    // The list is empty between construction and setProperties, so water is the answer until then.
    if (mCurrentIndex < 0 || size_t(mCurrentIndex) >= mFluidTypes.size()) {
        return TC::FT_WATER;
    }
    return mFluidTypes[size_t(mCurrentIndex)];
}

void FluidConverter::update(float dt)
{
    InteractiveObject::update(dt);

    if (mHandleState == HANDLE_PULLED || mHandleState == HANDLE_RETURNING) {
        float const rate = mHandleState == HANDLE_PULLED ? -1.0f : 2.0f;
        // The pull takes 0.5 s (75 degrees at 150 per second) and the way back 0.25 s. The angle
        // is negative while pulled, hence the negative rate for pulling.
        mHandleAngle += dt * kPullSpeedDegrees * rate * kDegreesToRadians;
        if (mHandleState == HANDLE_PULLED && mHandleAngle <= kPulledAngle) {
            // The state must change before _outFinished can run: that call may set a later state
            // through _updateFluidSprite, which an assignment afterwards would overwrite.
            mHandleState = HANDLE_RETURNING;
            int const sprite = mFluidSprites[getCurrentFluidType()];
            if (!_validSprite(sprite) || !_play(sprite, "OUT")) {
                _outFinished();
            }
        }
        // Reaching rest does not by itself free the handle. While "OUT" still plays, the state
        // stays returning and the angle is clamped to 0 each step until the event arrives.
        if (mHandleAngle > 0.0f) {
            mHandleAngle = 0.0f;
            // Without fluid sprites there is no "IN" to wait for.
            if (mHandleState == HANDLE_RETURNING && !_anyFluidSprite()) {
                mHandleState = HANDLE_IDLE;
            }
        }
    } else {
        // If "OUT" ends before the handle is home, the state has already moved on, and this puts
        // the handle at rest at once.
        mHandleAngle = 0.0f;
    }

    _updateHandleSprite();
}

void FluidConverter::handleTouchDown(Vector2 const&)
{
    // Touches during a swing or while "IN" plays are dropped, not queued, so one pull advances the
    // list by one type.
    if (mConverterType == CONVERTER_DYNAMIC && mHandleState == HANDLE_IDLE) {
        mHandleState = HANDLE_PULLED;
    }
}

void FluidConverter::_initFinished()
{
    // The callbacks are attached before _updateFluidSprite(0) starts "IN", since the end of that
    // animation is what makes the handle idle for the first pull.
    for (int sprite : mFluidSprites) {
        if (_validSprite(sprite)) {
            mForegroundSprites[size_t(sprite)].sprite->animationEventCallback =
                Ostra::makeCallback(this, &FluidConverter::_animationEvent);
        }
    }
    _updateFluidSprite(0);
    if (_validSprite(mHandleSprite)) {
        // The rest position is taken before any swing has moved the sprite; taken in mid-swing, it
        // would shift the arc of later pulls.
        mHandleRest = mForegroundSprites[size_t(mHandleSprite)].sprite->getLocalPosition();
    }
    mHandleAngle = 0.0f;
}

void FluidConverter::_updateFluidSprite(int step)
{
    int const count = int(mFluidTypes.size());
    if (count == 0) {
        return;
    }
    // Step 0 only refreshes the sprites. Passing either end lands on the opposite end: with three
    // types, index 2 plus 1 becomes 0, and 0 minus 1 becomes 2.
    if (step != 0) {
        mCurrentIndex += step;
        if (mCurrentIndex >= count) {
            mCurrentIndex = 0;
        } else if (mCurrentIndex < 0) {
            mCurrentIndex = count - 1;
        }
    }
    bool anyValid = false;
    bool inStarted = true;
    for (int fluid = 0; fluid < TC::NUM_FLUID_TYPES; ++fluid) {
        int const index = mFluidSprites[fluid];
        if (!_validSprite(index)) {
            continue;
        }
        anyValid = true;
        Sprite* sprite = mForegroundSprites[size_t(index)].sprite;
        if (fluid == getCurrentFluidType()) {
            sprite->visible = true;
            inStarted = _play(index, "IN");
        } else {
            sprite->visible = false;
        }
    }
    // With no valid fluid sprite the state is left alone, so a returning handle finishes its swing
    // and update frees it at rest.
    if (anyValid) {
        mHandleState = HANDLE_NEW_SPRITE;
    }
    // Nothing will report "IN" finishing: the handle is free at once.
    if (mHandleState == HANDLE_NEW_SPRITE && (!inStarted || !_validSprite(mFluidSprites[getCurrentFluidType()]))) {
        mHandleState = HANDLE_IDLE;
    }
}

void FluidConverter::_updateHandleSprite()
{
    if (!_validSprite(mHandleSprite)) {
        return;
    }
    // Computed from the stored rest position, not the last one, so rounding errors do not build
    // up. A rest of (10, 0) at -75 degrees gives about (2.6, -9.7).
    float const c = std::cos(mHandleAngle);
    float const s = std::sin(mHandleAngle);
    Sprite* handle = mForegroundSprites[size_t(mHandleSprite)].sprite;
    handle->setLocalPosition(Vector2(mHandleRest.X * c - mHandleRest.Y * s, mHandleRest.X * s + mHandleRest.Y * c));
    handle->setLocalAngle(mHandleAngle);
}

void FluidConverter::_animationEvent(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    // All the fluid sprites share this handler, so the animation's name alone tells which phase
    // has ended. Events with another code or without an animation change nothing.
    if (event == nullptr || event->event != 4 || event->animation.get() == nullptr) {
        return;
    }
    std::string const& name = event->animation->getName();
    if (name == "OUT") {
        _outFinished();
    } else if (name == "IN") {
        mHandleState = HANDLE_IDLE;
    }
}

void FluidConverter::_outFinished() { _updateFluidSprite(1); }

bool FluidConverter::_validSprite(int index) const
{
    return index >= 0 && size_t(index) < mForegroundSprites.size();
}

bool FluidConverter::_anyFluidSprite() const
{
    for (int sprite : mFluidSprites) {
        if (_validSprite(sprite)) {
            return true;
        }
    }
    return false;
}

// The caller must have checked the index with _validSprite; it is not checked again here.
bool FluidConverter::_play(int index, char const* name)
{
    return mForegroundSprites[size_t(index)].sprite->playAnimation(name).get() != nullptr;
}

}  // namespace Tarrow
