// The fluid converter: its fluid list, the lever and the rolling icon window.
#include "earlier_game/objects/KesselFluidConverter.h"

#include "earlier_game/objects/KesselBobberEffects.h"
#include "earlier_game/objects/KesselObjectSprites.h"
#include "earlier_game/objects/KesselPropertyReaders.h"
#include "earlier_game/world/KesselFluidDescription.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <string>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace Kessel {

namespace {

// Turns a converter's properties into a list of fluids and, for the dynamic kind, animates the
// switch to the next entry. A touch starts a fixed run of states in update(): pull, squash, roll,
// settle and back to idle. mCurrentFluid changes only at the end of settling, so currentFluid()
// reports the old fluid throughout the animation. Meanwhile mDisplayIndex and mIconScale carry the
// icon's position and stretch from update() to draw(), and the lever swings back alongside the
// icon states. setProperties() and _initFinished() must have run for the list and sprites to be in
// place.
float const kPi = 3.14159265f;

// The order is fixed by iconIndexFor(), which returns positions in this table; change both
// together.
char const* const kIconFiles[FluidConverter::kIconCount] = {
    "/Textures/Convert_Icon_Standalone_Steam.png",  "/Textures/Convert_Icon_Standalone_Water.png",
    "/Textures/Convert_Icon_Standalone_MudWet.png", "/Textures/Convert_Icon_Standalone_MudDry.png",
    "/Textures/Convert_Icon_Standalone_Poison.png", "/Textures/Convert_Icon_Standalone_Ooze.png",
};

std::string fluidKey(int index) { return "FluidType" + std::to_string(index); }

// Type and dryness stay together as one entry, so wet and dry mud can be separate stops in the
// same list.
std::pair<int, float> fluidOfName(std::string const& name)
{
    return {KesselConstants::stringToFluidType(name), KesselConstants::stringToDryness(name)};
}

// 0 at the start of a phase rising to 1 along half a sine wave of angular speed w.
float ease(float time, float w) { return 0.5f * std::sin(time * w - kPi * 0.5f) + 0.5f; }

}  // namespace

FluidConverter::FluidConverter(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false),
      mConverterType(CONVERTER_STATIC),
      mCurrentFluid(0),
      mMaskSpriteIndex(0),
      mOutlineSpriteIndex(0),
      mSwitchState(CONVERTER_IDLE),
      mHandleSpriteIndex(0),
      mHandleRestPosition(0.0f, 0.0f),
      mHandleAngle(0.0f),
      mDisplayIndex(0.0f),
      mIconScale(1.0f, 1.0f),
      mSwitchTimer(0.0f),
      mHandle(nullptr),
      mMask(nullptr),
      mOutline(nullptr)
{
    mObjectType = OT_CONVERTER;
    // Without a texture manager the icons stay empty, and draw() then leaves the icon out.
    if (Ostra::TextureManager* textures = Ostra::TextureManager::getManager()) {
        for (int i = 0; i < kIconCount; ++i) {
            mIcons[i] = textures->getTexture(kIconFiles[i], Ostra::SharedPtr<Ostra::Callback>(),
                                             Ostra::FileManager::PP_USE_TAGS, false);
        }
    }
}

FluidConverter::~FluidConverter() = default;

void FluidConverter::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    // An unrecognised type name leaves the present type unchanged.
    if (list.keyExists("ConverterType")) {
        std::string const type = Ostra::StringHelper::toLower(list["ConverterType"].asString());
        if (type == "static") {
            mConverterType = CONVERTER_STATIC;
        } else if (type == "dynamic") {
            mConverterType = CONVERTER_DYNAMIC;
            mInteractive = true;
        }
    }
    // Must come before StartingFluidType is handled, which is looked up in the list filled here.
    _readFluidList(list);
    readIntProperty(list, "HandleSpriteIndex", mHandleSpriteIndex);
    readIntProperty(list, "MaskSpriteIndex", mMaskSpriteIndex);
    readIntProperty(list, "OutlineSpriteIndex", mOutlineSpriteIndex);
    // The first entry is the start when no starting fluid is given or the named one is not in the
    // list.
    mCurrentFluid = 0;
    if (list.keyExists("StartingFluidType")) {
        std::pair<int, float> const start = fluidOfName(list["StartingFluidType"].asString());
        for (size_t i = 0; i < mFluidTypes.size(); ++i) {
            // Exact comparison of the dryness works because both sides come from fluidOfName().
            // With duplicates the first match wins.
            if (mFluidTypes[i] == start) {
                mCurrentFluid = int(i);
                break;
            }
        }
    }
    // Guarantees at least one entry after this call, so stepping through the list has something to
    // land on.
    if (mFluidTypes.empty()) {
        mFluidTypes.emplace_back(KesselConstants::FT_WATER, 0.0f);
    }
    mDisplayIndex = float(mCurrentFluid);
    // Before loading, _initFinished() does the fetching; afterwards changed sprite indices have to
    // be looked up again here.
    if (isLoaded()) {
        _fetchSprites();
    }
}

// Numbered keys win over a single "FluidType", and with neither present the list stays as it was.
// The list passed in must not be mProperties itself, since the stored keys are removed before the
// new ones are read.
void FluidConverter::_readFluidList(PropertyList const& list)
{
    if (list.keyExists("FluidType")) {
        mFluidTypes.assign(1, fluidOfName(list["FluidType"].asString()));
    }
    if (!list.keyExists(fluidKey(0))) {
        return;
    }
    mFluidTypes.clear();
    // The stored list keeps exactly the numbered keys of the current list (what
    // the level editor saves): the run left by an earlier, longer list goes first.
    for (int i = 0;; ++i) {
        // Removes first and then looks one ahead: with FluidType0 to FluidType2 stored, it removes
        // all three and stops because FluidType3 is missing.
        mProperties.removeValueForKey(fluidKey(i));
        if (!mProperties.keyExists(fluidKey(i + 1))) {
            break;
        }
    }
    // Ends at the first gap, so FluidType2 without FluidType1 is not read.
    for (int i = 0; list.keyExists(fluidKey(i)); ++i) {
        std::string const name = list[fluidKey(i)].asString();
        mFluidTypes.push_back(fluidOfName(name));
        mProperties.setValueForKey(fluidKey(i), Ostra::Property(name));
    }
}

void FluidConverter::_initFinished()
{
    _fetchSprites();
    // Taken while the lever is unturned, because _updateHandleSprite() rotates this position
    // afresh each time.
    mHandleRestPosition = mHandle != nullptr ? mHandle->getLocalPosition() : Vector2(0.0f, 0.0f);
    mHandleAngle = 0.0f;
}

void FluidConverter::_fetchSprites()
{
    auto fetch = [this](int index, char const* use) {
        // A negative index is passed on as the largest size_t, beyond the end of any sprite list,
        // so it takes the same route as other indices that are out of range.
        return index >= 0 ? foregroundSprite(*this, size_t(index), use) : foregroundSprite(*this, ~size_t(0), use);
    };
    mHandle = fetch(mHandleSpriteIndex, "converter lever");
    // A static converter draws through the base class and needs neither of these sprites.
    if (mConverterType == CONVERTER_DYNAMIC) {
        mMask = fetch(mMaskSpriteIndex, "converter icon mask");
        mOutline = fetch(mOutlineSpriteIndex, "converter icon outline");
    }
}

// Falls back to water with dryness 0 while the list is empty, as it is before setProperties().
std::pair<int, float> FluidConverter::currentFluid() const
{
    if (mCurrentFluid < 0 || size_t(mCurrentFluid) >= mFluidTypes.size()) {
        return {KesselConstants::FT_WATER, 0.0f};
    }
    return mFluidTypes[size_t(mCurrentFluid)];
}

// Marks what the converter can put out now or after later switches. Entries are only set to true,
// never cleared, so one array can gather the marks of several converters.
void FluidConverter::markOutputFluids(bool (&outputs)[KesselConstants::NUM_FLUID_TYPES]) const
{
    auto mark = [&outputs](int type) {
        if (type >= 0 && type < KesselConstants::NUM_FLUID_TYPES) {
            outputs[type] = true;
        }
    };
    mark(currentFluid().first);
    for (std::pair<int, float> const& entry : mFluidTypes) {
        mark(entry.first);
    }
}

void FluidConverter::handleTouchDown(Vector2 const&)
{
    // Touches during a running switch are ignored, so one switch always finishes before another
    // begins.
    if (mConverterType == CONVERTER_DYNAMIC && mSwitchState == CONVERTER_IDLE) {
        mSwitchState = CONVERTER_PULL;
        _playSound(kPullSoundGroup);
    }
}

void FluidConverter::_playSound(int group)
{
    if (Ostra::SoundManager* sounds = Ostra::SoundManager::getInstancePtr()) {
        sounds->playSoundFromGroup(group, 1.0f, 1.0f);
    }
}

void FluidConverter::update(float dt)
{
    InteractiveObject::update(dt);
    float const i = float(mCurrentFluid);
    // The lever springs back once the pull is over; while it is pulled it does not.
    bool returning = true;
    switch (mSwitchState) {
    case CONVERTER_PULL:
        mHandleAngle += dt * kPullSpeed;
        // Becomes true in the very step that reaches the pulled angle, so the lever starts back
        // without a pause.
        returning = mHandleAngle <= kPulledAngle;
        if (returning) {
            mSwitchState = CONVERTER_SQUASH;
            _playSound(kSwitchSoundGroup);
        }
        break;
    case CONVERTER_SQUASH: {
        // The icon squashes and backs up a little.
        mSwitchTimer += dt;
        // The speed is pi / 0.3, so k climbs from 0 to 1 in 0.3 time units. The phase ends near
        // index i - 0.075 and scale (1.2, 0.83), which is where the roll begins.
        float const k = ease(mSwitchTimer, 10.471975f);
        mDisplayIndex = i - 0.075f * k;
        mIconScale = Vector2(1.0f + 0.2f * k, 1.0f - 0.17f * k);
        if (mSwitchTimer >= kSquashTime) {
            // Subtracting keeps the time by which the step overran, and the next phase starts that
            // much further in.
            mSwitchTimer -= kSquashTime;
            mSwitchState = CONVERTER_ROLL;
        }
        break;
    }
    case CONVERTER_ROLL: {
        // The icon rolls on to the next fluid, stretching tall and back.
        mSwitchTimer += dt;
        // u goes from 0 to 1 in 0.4 time units, taking the index from i - 0.075 to i + 1.1.
        float const u = 2.5f * mSwitchTimer;
        mDisplayIndex = (i - 0.075f) + ease(u * kPi, 1.0f) * 1.175f;
        // The two halves meet at u = 0.5 with scale (0.29, 3.5), and the second ends at (1.25,
        // 0.8), the starting scale of the settle phase. Changing one constant means changing its
        // partner too, or the icon jumps.
        if (u <= 0.5f) {
            float const w = 1.0f - std::cos(u * kPi);
            mIconScale = Vector2(1.2f - 0.91f * w, 0.83f + 2.67f * w);
        } else {
            float const w = std::sin((u - 0.5f) * kPi);
            mIconScale = Vector2(0.29f + 0.96f * w, 3.5f - 2.7f * w);
        }
        if (mSwitchTimer >= kRollTime) {
            mSwitchTimer -= kRollTime;
            mSwitchState = CONVERTER_SETTLE;
        }
        break;
    }
    case CONVERTER_SETTLE: {
        // The icon overshoots and settles; only now is the next fluid current.
        mSwitchTimer += dt;
        // The speed is pi / 0.15, so the index falls from i + 1.1 to i + 1 and the scale returns
        // to (1, 1) in 0.15 time units.
        float const k = ease(mSwitchTimer, 20.943951f);
        mDisplayIndex = i + 1.1f - 0.1f * k;
        mIconScale = Vector2(1.25f - 0.25f * k, 0.8f + 0.2f * k);
        if (mSwitchTimer >= kSettleTime) {
            mIconScale = Vector2(1.0f, 1.0f);
            mSwitchTimer = 0.0f;
            mSwitchState = CONVERTER_IDLE;
            // Wraps at the end of the list. From entry 2 of 3 the index has run up to 3 and is
            // then set to 0; draw() shows entry 0 centred in both cases, so the change is not
            // visible.
            mCurrentFluid = (mCurrentFluid + 1) % std::max(1, int(mFluidTypes.size()));
            mDisplayIndex = float(mCurrentFluid);
        }
        break;
    }
    default:
        break;
    }
    if (returning && mHandleAngle < 0.0f) {
        mHandleAngle += dt * kReturnSpeed;
    }
    // Cuts a return step that overshoots to exactly 0, which also ends the return on later steps.
    mHandleAngle = std::max(-kPi * 0.5f, std::min(0.0f, mHandleAngle));
    _updateHandleSprite();
}

void FluidConverter::_updateHandleSprite()
{
    if (mHandle == nullptr) {
        return;
    }
    float const c = std::cos(mHandleAngle);
    float const s = std::sin(mHandleAngle);
    Vector2 const r = mHandleRestPosition;
    // Rotates the rest position about the parent's origin, so the lever swings instead of spinning
    // in place. Starting from the rest position each time keeps rounding errors from adding up. A
    // rest position of (0, -2) at a quarter turn of -pi/2 gives (-2, 0).
    mHandle->setLocalPosition(Vector2(r.X * c - r.Y * s, r.X * s + r.Y * c));
    mHandle->setLocalAngle(mHandleAngle);
}

int FluidConverter::iconIndexFor(int type, float dryness)
{
    switch (type) {
    case KesselConstants::FT_STEAM: return 0;
    case KesselConstants::FT_WATER: return 1;
    // Only a dryness of exactly 0 counts as wet; any other value picks the dry icon.
    case KesselConstants::FT_MUD: return dryness == 0.0f ? 2 : 3;
    case KesselConstants::FT_CONTAMINATED_WATER: return 4;
    case KesselConstants::FT_LAVA: return 5;
    default: return -1;
    }
}

Ostra::SharedPtr<Ostra::Texture> FluidConverter::_fluidTypeAndDrynessToTexturePtr(int type, float dryness) const
{
    int const index = iconIndexFor(type, dryness);
    // The index is tested because types without an icon give -1; the empty pointer makes draw()
    // skip the icon.
    return index >= 0 ? mIcons[index] : Ostra::SharedPtr<Ostra::Texture>();
}

void FluidConverter::draw(Ostra::SpriteBatch* batch, bool debug, float lineWidth)
{
    if (mConverterType != CONVERTER_DYNAMIC) {
        InteractiveObject::draw(batch, false, 0.2f);
        return;
    }
    (void)debug;
    (void)lineWidth;
    if (mHandle != nullptr) {
        mHandle->draw(batch);
    }
    // Sends out the lever and whatever else is queued before the batch restarts in another mode,
    // so the icon and outline are drawn after it.
    batch->flush();
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    int const n = std::max(1, int(mFluidTypes.size()));
    int const i = mCurrentFluid;
    float const d = mDisplayIndex;
    // Past half way the window shows the next entry scrolling in.
    bool const next = d - float(i) >= 0.5f;
    // Distance of the shown entry from the centre: with i = 2, an index of 2.4 gives -0.4 for
    // entry 2, and 2.6 gives +0.4 for entry 3.
    float const o = next ? float(i + 1) - d : float(i) - d;
    std::pair<int, float> const shown = mFluidTypes.empty()
                                            ? std::pair<int, float>(KesselConstants::FT_WATER, 0.0f)
                                            : mFluidTypes[size_t((next ? i + 1 : i) % n)];
    Ostra::SharedPtr<Ostra::Texture> icon = _fluidTypeAndDrynessToTexturePtr(shown.first, shown.second);
    if (mMask != nullptr && icon.get() != nullptr) {
        // Dividing by the scale shrinks the sampled part, which makes the icon look larger. At
        // scale 1 and offset 0 the window covers 0.046875 to 0.953125 of the icon. At the half-way
        // swap the offset of about 0.5 moves it by some 0.9, wholly outside the icon's 0 to 1
        // range, which hides the change of texture.
        Ostra::Rect const window(0.5f - 0.453125f / mIconScale.X, 0.5f - 0.453125f / mIconScale.Y + 1.8125f * o,
                                 0.90625f / mIconScale.X, 0.90625f / mIconScale.Y);
        drawMasked(mMask, icon, window, Ostra::Color::White);
    }
    if (mOutline != nullptr) {
        mOutline->draw(batch);
    }
}

}  // namespace Kessel
