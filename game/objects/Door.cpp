// The door: inputs from generators, the indicator panel, tones, the light
// show, opening and fading.
#include "game/objects/Door.h"

#include "game/objects/Generator.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"

#include <algorithm>
#include <cmath>

using Ostra::Color;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace Tarrow {

const Color Door::COLOR_BOTTOM_HEAT(217, 83, 30, 255);
const Color Door::COLOR_TOP_HEAT(253, 185, 19, 255);
const Color Door::COLOR_BOTTOM_COOL(45, 149, 229, 255);
const Color Door::COLOR_TOP_COOL(45, 223, 229, 255);
const Color Door::COLOR_OFF(53, 64, 73, 255);

namespace {

int const kToneGroup = 20;
int const kOpenGroup = 22;
float const kLightStep = 0.025f;
float const kToneCooldown = 0.25f;
float const kBlinkPeriod = 0.5f;
// The show and the blink share mBlinkTimer. Since this period is the shorter one, a running show
// normally resets the timer before _blink falls due.
float const kShowPeriod = 0.15f;
float const kPi = 3.14159265358979f;

}  // namespace

Door::Door(Vector2 position, float angle, Vector2 scale)
    : InteractiveObject(position, angle, scale, false, false),
      mDoorFrameIndex(-1),
      mDoorSpriteIndex(-1),
      mOpened(false),
      mLightUpperLeft(-1),
      mLightLowerRight(-1),
      mBlinkTimer(0.0f),
      mShowState(0),
      mBottomColor(COLOR_BOTTOM_COOL),
      mTopColor(COLOR_TOP_COOL),
      mLoopKeepAlive(0.0f),
      mRowSoundCooldown(0.0f),
      mDoorAnimation(ANIM_PULSE),
      mFullTimer(0.0f),
      mFadeLevel(0.5f),
      mFadeState(0),
      mNumLights(kLightCount),
      mLitCount(0),
      mLightTarget(0),
      mLightStepTimer(0.0f),
      mFlashCount(-1),
      mFlashesLeft(-1),
      mFlashSilent(false),
      mFlashColor1(0, 0, 0, 255),
      mFlashColor2(0, 0, 0, 255),
      mLightBits(size_t(kLightCount), false),
      mDoorLifeline(this)
{
    mType = KIND_DOOR;
    // The loop instance is handed over through _gotSE, so mLoopSound can still be null and is
    // tested before each use.
    Ostra::SoundManager::getInstancePtr()->newSoundFromGroup(kLoopSoundGroup, mDoorLifeline.makeCallback(&Door::_gotSE),
                                                              PropertyList());
}

Door::~Door()
{
    // Works on a copy of the list, so nothing removeDoor does to the door's inputs can upset the
    // loop. A generator linked twice appears twice here.
    std::vector<Generator*> const generators = getGenerators();
    for (Generator* generator : generators) {
        generator->removeDoor(this);
    }
}

void Door::_gotSE(void* data)
{
    auto* loaded = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    if (loaded->group == kLoopSoundGroup) {
        mLoopSound = loaded->instance;
    }
}

void Door::_playSound(int group, float volume, float pitch)
{
    Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, volume, pitch);
}

// The sign is tested before the cast; -1, the value for an index that was not given, would
// otherwise become a huge size_t.
bool Door::_validSprite(int index) const { return index >= 0 && size_t(index) < mForegroundSprites.size(); }

void Door::setProperties(PropertyList const& list)
{
    InteractiveObject::setProperties(list);
    if (list.keyExists("DoorSpriteIndex")) {
        mDoorSpriteIndex = list["DoorSpriteIndex"].asInt();
    }
    if (list.keyExists("DoorFrameIndex")) {
        mDoorFrameIndex = list["DoorFrameIndex"].asInt();
    }
    // One corner alone cannot span the panel, so a single key is ignored and both indices stay at
    // -1, which keeps update from lighting anything.
    if (list.keyExists("LightUpperLeft") && list.keyExists("LightLowerRight")) {
        mLightUpperLeft = list["LightUpperLeft"].asInt();
        mLightLowerRight = list["LightLowerRight"].asInt();
    }
    // An unknown name changes nothing, so the constructor's ANIM_PULSE remains.
    if (list.keyExists("DoorAnimation")) {
        std::string const name = list["DoorAnimation"].asString();
        if (name == "Blink") {
            mDoorAnimation = ANIM_BLINK;
        } else if (name == "BlinkAlt") {
            mDoorAnimation = ANIM_BLINK_ALT;
        } else if (name == "Pulse") {
            mDoorAnimation = ANIM_PULSE;
        }
    }
    // Has to come after the keys above, because it looks up the door sprite and the corner markers
    // by the indices just read.
    _initFinished();
}

void Door::_initFinished()
{
    if (_validSprite(mDoorSpriteIndex)) {
        mForegroundSprites[size_t(mDoorSpriteIndex)].sprite->playAnimation("CLOSED");
    }
    mNumLights = kLightCount;
    mLightBits.assign(size_t(kLightCount), false);
    // Both markers must name sprites; an index beyond the list would read past it.
    if (mLightUpperLeft >= 0 && _validSprite(mLightUpperLeft) && _validSprite(mLightLowerRight)) {
        Ostra::Sprite* upperLeft = mForegroundSprites[size_t(mLightUpperLeft)].sprite;
        Ostra::Sprite* lowerRight = mForegroundSprites[size_t(mLightLowerRight)].sprite;
        // The markers serve only as corners for lightGeometry, which is why both are hidden once
        // their positions are taken.
        mUpperLeftPosition = upperLeft->getLocalPosition();
        mLowerRightPosition = lowerRight->getLocalPosition();
        upperLeft->visible = false;
        lowerRight->visible = false;
    }
}

// --- Links -----------------------------------------------------------------

void Door::addGenerator(Generator* generator)
{
    if (generator == nullptr) {
        return;
    }
    // A generator linked twice is two inputs: the second reads nothing (the
    // first read resets the count) but still takes its share of the lights.
    mInputs.push_back(InputData{generator, 0, 0, 2.0f * TC::MOMENTARY_DOOR_DURATION});
    generator->addDoor(this);
    // One more input makes every share smaller, so all are set anew: 20 lights give one input 20,
    // two inputs 10 each and three inputs 6 each. The push above rules out a division by zero.
    int const share = kLightCount / int(mInputs.size());
    for (InputData& input : mInputs) {
        input.share = share;
    }
    _setLightColors();
}

bool Door::removeGenerator(Generator* generator)
{
    // Every input of that generator goes: the generator keeps one link to this
    // door, and an input left behind would outlive it.
    auto const kept = std::remove_if(mInputs.begin(), mInputs.end(),
                                     [generator](InputData const& input) { return input.generator == generator; });
    // With no link found, neither side is touched.
    if (kept == mInputs.end()) {
        return false;
    }
    mInputs.erase(kept, mInputs.end());
    // Called after the erase, so if the generator calls back into removeGenerator it finds no
    // input and the exchange ends there.
    generator->removeDoor(this);
    return true;
}

bool Door::hasGenerator(Generator* generator) const
{
    for (InputData const& input : mInputs) {
        if (input.generator == generator) {
            return true;
        }
    }
    return false;
}

std::vector<Generator*> Door::getGenerators() const
{
    std::vector<Generator*> generators;
    for (InputData const& input : mInputs) {
        // One entry per input, so a generator linked twice is listed twice.
        generators.push_back(input.generator);
    }
    return generators;
}

std::set<TC::FluidType> Door::getAcceptableFluids() const
{
    std::set<TC::FluidType> fluids;
    for (InputData const& input : mInputs) {
        // Used without a null test because addGenerator refuses null.
        fluids.insert(input.generator->mAcceptedFluids.begin(), input.generator->mAcceptedFluids.end());
    }
    return fluids;
}

int Door::getOverflow() const
{
    int overflow = 0;
    for (InputData const& input : mInputs) {
        // Clamped per input, so that one input's shortfall does not hide another's excess: with
        // shares of 10, receiving 13 and 4 gives 3, not 0.
        overflow += std::max(0, input.received - input.share);
    }
    return overflow;
}

void Door::_setLightColors()
{
    if (mInputs.empty()) {
        return;
    }
    // The generator linked last decides the colours for the whole panel.
    std::set<TC::FluidType> const& fluids = mInputs.back().generator->mAcceptedFluids;
    if (fluids.empty()) {
        return;
    }
    // A std::set is sorted, so rbegin is the highest value: the heat colours are chosen when steam
    // is the highest fluid the generator accepts.
    if (*fluids.rbegin() == TC::FT_STEAM) {
        mBottomColor = COLOR_BOTTOM_HEAT;
        mTopColor = COLOR_TOP_HEAT;
    } else {
        mBottomColor = COLOR_BOTTOM_COOL;
        mTopColor = COLOR_TOP_COOL;
    }
}

// --- Commands from the portal and the screen --------------------------------------

void Door::open()
{
    // Opening happens once. Without a valid door sprite mOpened stays false, so a later call can
    // still succeed.
    if (mOpened || !_validSprite(mDoorSpriteIndex)) {
        return;
    }
    mForegroundSprites[size_t(mDoorSpriteIndex)].sprite->playAnimation("OPEN");
    _playSound(kOpenGroup, 1.0f, 1.0f);
    mOpened = true;
}

// Sets only the direction; _updateFade moves the level in the updates that follow.
void Door::fadeDoor(bool in) { mFadeState = in ? 1 : 2; }

void Door::flashAllLights(Color const& c1, Color const& c2, int count, bool silent)
{
    mFlashCount = count;
    mFlashesLeft = count;
    mFlashColor1 = c1;
    mFlashColor2 = c2;
    // All lights start dark, so the first _blink sees light 0 off and begins with a lit half. Each
    // flash takes two blinks: a count of 3 needs six, about 3 seconds at the blink period.
    mLightBits.assign(mLightBits.size(), false);
    mBlinkTimer = 0.0f;
    mFlashSilent = silent;
}

// --- Update ------------------------------------------------------------------------

int Door::lightingOrder(int u)
{
    // Fills the last column first, and each column from row 0 on. With 20 lights, u = 0 gives rest
    // 19 and index 15, u = 4 gives 19, u = 5 gives 10 and the final u = 19 gives 4.
    int const rest = (kLightCount - 1) - u;
    return 5 * (rest / 5) + 4 - (rest % 5);
}

bool Door::isCountingDeliveries() const
{
    // Lights already earned but not yet switched on count as work in progress, since they come on
    // one at a time.
    if (mLitCount < mLightTarget) {
        return true;
    }
    bool shareLit = !mActive;
    for (InputData const& input : mInputs) {
        // These are deliveries the door has not read yet; once the overflow window is over they no
        // longer matter.
        if (input.generator != nullptr && input.generator->mDelivered > 0 && mFullTimer < kOverflowWindow) {
            return true;
        }
        shareLit = shareLit && mLitCount >= input.share;
    }
    // The on flag is worked out before the step's light comes on, so the
    // light that completes the last share turns the door on one update later.
    return shareLit;
}

void Door::update(float dt)
{
    InteractiveObject::update(dt);

    // Taken before this update adds a light, so the overflow window starts to run one update after
    // the panel is full.
    bool const allLitBefore = mLitCount >= mNumLights;
    if (allLitBefore) {
        mFullTimer += dt;
    }
    mRowSoundCooldown -= dt;

    // Starts true and is cleared by an input whose share is larger than the number of lights on.
    // With no inputs nothing clears it.
    mActive = true;
    bool fed = false;
    for (InputData& input : mInputs) {
        // Read even when the window is over: reading empties the generator's count, so late
        // deliveries are dropped and do not pile up. They still set fed, which keeps the tone
        // going.
        int const delivered = input.generator->getParticleData();
        if (mFullTimer < kOverflowWindow) {
            input.received += delivered;
            input.timer = 0.0f;
        }
        if (delivered != 0) {
            fed = true;
        }
        if (mLitCount < input.share) {
            mActive = false;
        }
    }

    int target = 0;
    if (mLightUpperLeft >= 0 && !mInputs.empty()) {
        int const n = int(mInputs.size());
        float const s = float(kLightCount) / float(n);
        for (int k = 0; k < n; ++k) {
            InputData const& input = mInputs[size_t(k)];
            if (input.received == 0) {
                continue;
            }
            // The last input takes the rounded-up part: for three inputs s is 6.67, giving 6, 6
            // and 7 lights.
            float const lights = k == n - 1 ? std::ceil(s) : std::floor(s);
            // More than 20 inputs leave a share of 0: any delivery then fills that input.
            float const fraction =
                input.share > 0 ? std::min(1.0f, float(input.received) / float(input.share)) : 1.0f;
            // The cast rounds down, so a light is owed only when it is fully earned: 7 lights at
            // half the share make 3.5, which counts as 3.
            target += int(lights * fraction);
        }
    }

    mLightTarget = target;
    if (mLitCount < target) {
        // The wait is counted in whole updates. At 60 a second, 0.025 drops to 0.008, then below
        // 0, and the next light comes on in the third update.
        if (mLightStepTimer > 0.0f) {
            mLightStepTimer -= dt;
        } else {
            mLitCount += 1;
            mLightStepTimer = kLightStep;
            // Sets all earned lights again, not just the new one, which restores those that a
            // flash or a blink had turned off.
            for (int u = 0; u < mLitCount && u < int(mLightBits.size()); ++u) {
                mLightBits[size_t(lightingOrder(u))] = true;
            }
            mBlinkTimer = 0.0f;
            _tone(mLitCount >= mNumLights);
        }
    } else if (fed) {
        // No new light is due, but fluid is still arriving, so the sound goes on.
        _tone(mLitCount >= mNumLights);
    }

    // _tone refills this while a full panel is being fed; after about a quarter of a second
    // without it the loop pauses, ready to be resumed.
    mLoopKeepAlive -= dt;
    if (mLoopKeepAlive <= 0.0f && mLoopSound.get() != nullptr &&
        mLoopSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
        mLoopSound->pause();
    }

    mBlinkTimer += dt;
    if (mBlinkTimer > kBlinkPeriod) {
        mBlinkTimer = 0.0f;
        _blink();
    }

    if (mActive) {
        // Comes after the lighting and the blink, so on an active door the show has the last word
        // on the light bits.
        _runShow();
    }
    _updateFade(dt);
}

void Door::_tone(bool allLit)
{
    if (!allLit) {
        // A completed group of five sounds at once; otherwise the cooldown spaces the tones. The
        // pitch climbs with the groups: 10 of 20 lights are 2 of 4, so it is 1 + 0.65 * 0.5 =
        // 1.325.
        if (mLitCount % 5 == 0 || mRowSoundCooldown <= 0.0f) {
            int const rows = mLitCount / 5;
            int const allRows = mNumLights / 5;
            float const progress = allRows > 0 ? std::min(1.0f, float(rows) / float(allRows)) : 1.0f;
            _playSound(kToneGroup, 1.0f, 1.0f + 0.65f * progress);
            mRowSoundCooldown = kToneCooldown;
        }
        return;
    }
    if (mLoopSound.get() != nullptr) {
        // A loop that is already playing is left alone; restarting it on each delivery would break
        // up the sound.
        int const state = mLoopSound->getState();
        if (state == Ostra::SoundEffectInstance::STATE_STOPPED) {
            mLoopSound->play(1.0f);
        } else if (state == Ostra::SoundEffectInstance::STATE_PAUSED) {
            mLoopSound->resume();
        }
    }
    mLoopKeepAlive = kToneCooldown;
}

void Door::_blink()
{
    if (mLightBits.empty()) {
        return;
    }
    if (mFlashesLeft > 0) {
        // Light 0 stands for the whole panel. A flash is counted when its lit half ends, and after
        // the last one the normal colours return.
        if (mLightBits[0]) {
            mFlashesLeft -= 1;
            if (mFlashesLeft == 0) {
                _setLightColors();
            }
        } else {
            // Falls from 1 towards 0 over the flashes: a count of 4 gives 1, 0.75, 0.5 and 0.25.
            // The colour moves from the first to the second, and the pitch eases down from 0.8
            // towards 0.3.
            float const g = mFlashCount > 0 ? std::min(1.0f, float(mFlashesLeft) / float(mFlashCount)) : 0.0f;
            if (!mFlashSilent) {
                _playSound(kToneGroup, 1.0f, 0.3f + 0.5f * (0.5f + 0.5f * std::sin(g * kPi - kPi * 0.5f)));
            }
            Color const flash = Color::lerp(mFlashColor2, mFlashColor1, g);
            mBottomColor = flash;
            mTopColor = flash;
        }
        for (size_t i = 0; i < mLightBits.size(); ++i) {
            mLightBits[i] = !mLightBits[i];
        }
        return;
    }
    // The next light to come blinks.
    if (mLitCount < mNumLights && mLitCount < int(mLightBits.size())) {
        // The bounds above matter: with 20 lights on, lightingOrder(20) would return 5, a light
        // that is already lit.
        size_t const next = size_t(lightingOrder(mLitCount));
        mLightBits[next] = !mLightBits[next];
    }
}

void Door::_runShow()
{
    size_t const count = mLightBits.size();
    // Lays down the starting pattern once; from state 2 on, the bits are only changed step by
    // step.
    if (mShowState == 0 || mShowState == 1) {
        mLightBits.assign(count, false);
        // Bands of three lights, one light left out between them.
        int step = 0;
        for (size_t i = 0; i < count;) {
            mLightBits[i] = true;
            // With 20 lights this sets 0 to 2, 6 to 8, 12 to 14, 18 and 19. In columns of five,
            // each band sits one row further along than the one before.
            i += (step % 3 == 2) ? 4 : 1;
            ++step;
        }
        if (count > 15) {
            // Completes the last column's band, which wraps round from rows 3 and 4 to row 0.
            mLightBits[15] = true;
        }
        mShowState = 2;
        return;
    }
    if (mBlinkTimer <= kShowPeriod || count == 0) {
        return;
    }
    mBlinkTimer = 0.0f;
    // Light 0 holds the phase, so no separate counter is needed.
    bool const first = mLightBits[0];
    if (mDoorAnimation == ANIM_BLINK) {
        mLightBits.assign(count, !first);
    } else if (mDoorAnimation == ANIM_BLINK_ALT) {
        for (size_t i = 0; i < count; ++i) {
            // Even and odd lights are always set opposite to each other and swap at each step.
            mLightBits[i] = (i % 2 == 0) ? !first : first;
        }
    } else {
        for (size_t column = 0; column * kLightRows + kLightRows <= count; ++column) {
            size_t const base = column * kLightRows;
            bool const last = mLightBits[base + kLightRows - 1];
            // Runs from the last row back, so each value is read before it is overwritten; the
            // saved last row then wraps round to row 0.
            for (size_t row = kLightRows - 1; row > 0; --row) {
                mLightBits[base + row] = mLightBits[base + row - 1];
            }
            mLightBits[base] = last;
        }
    }
}

void Door::_updateFade(float dt)
{
    if (mFadeState == 1) {
        mFadeLevel += dt;
    } else if (mFadeState == 2) {
        mFadeLevel -= dt;
    }
    // Reaching either end clamps the level and stops the fade. A new door is at 0.5 already, so
    // fading in ends at its first update, while fading out takes half a second.
    if (mFadeState != 0 && !(mFadeLevel > 0.0f && mFadeLevel < 0.5f)) {
        mFadeLevel = std::max(0.0f, std::min(0.5f, mFadeLevel));
        mFadeState = 0;
    }
    if (_validSprite(mDoorFrameIndex)) {
        // The level is in seconds, so it is doubled to reach full strength at 0.5: a level of 0.25
        // gives 127.
        int const a = mFadeLevel > 0.0f ? int(255.0f * std::min(1.0f, 2.0f * mFadeLevel)) : 0;
        mForegroundSprites[size_t(mDoorFrameIndex)].sprite->colour = Color(a, a, a, a);
    }
}

// --- Drawing -------------------------------------------------------------------------

void Door::draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool debug, float lineWidth)
{
    // The lights are not part of this; they are drawn through drawLights.
    InteractiveObject::draw(batch, layer, debug, lineWidth);
}

void Door::lightGeometry(int index, Vector2& centre, Vector2& size)
{
    // Indices run down one column before the next begins: with five rows, light 7 is column 1, row
    // 2.
    int const column = index / kLightRows;
    int const row = index % kLightRows;
    float const w = mLowerRightPosition.X - mUpperLeftPosition.X;
    float const h = mLowerRightPosition.Y - mUpperLeftPosition.Y;
    Vector2 const origin = getLocalPosition() + mUpperLeftPosition;
    float const x = origin.X + (float(column) + 0.5f) * w / float(kLightColumns);
    if (row == kLightRows - 1) {
        // The bottom row is shorter.
        centre = Vector2(x, origin.Y + 4.25f * h / float(kLightRows));
        size = Vector2(w / float(kLightColumns), 0.75f * h / float(kLightRows));
    } else {
        centre = Vector2(x, origin.Y + (float(row) + 0.5f) * h / float(kLightRows));
        size = Vector2(w / float(kLightColumns), h / float(kLightRows));
    }
}

Color Door::lightColor(int index) const
{
    // A bad index reads as an unlit light, so callers need no check of their own.
    if (index < 0 || size_t(index) >= mLightBits.size() || !mLightBits[size_t(index)]) {
        return COLOR_OFF;
    }
    int const row = index % kLightRows;
    // Row 0 has the top colour, row 2 an even mix and row 4 the bottom colour.
    return Color::lerp(mTopColor, mBottomColor, std::min(1.0f, float(row) * 0.25f));
}

void Door::drawLights(Ostra::SpriteBatch* batch, DrawLayer layer)
{
    // Restricting this to one layer keeps the panel from being drawn again when a caller goes
    // through several layers.
    if (layer != DRAW_LAYER_FRONT || batch == nullptr) {
        return;
    }
    for (int i = 0; i < mNumLights && i < int(mLightBits.size()); ++i) {
        Vector2 centre;
        Vector2 size;
        lightGeometry(i, centre, size);
        batch->drawQuadColored(0, centre, 0.0f, size, lightColor(i));
    }
}

}  // namespace Tarrow
