// The calendar levels' dates, and the level select's calendar and gift sprites.
#include "game/screens/CalendarLevels.h"

#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/Screen_LevelSelect.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace Tarrow {

namespace CalendarLevels {

namespace {
bool sTestClockSet = false;
long long sTestClock = 0;
}  // namespace

long long now() { return sTestClockSet ? sTestClock : Ostra::DateTime::getCurrentUnixLocalTime(); }

void setTestClock(long long seconds)
{
    sTestClockSet = true;
    sTestClock = seconds;
}

void clearTestClock() { sTestClockSet = false; }

// The stored flag is tested first, so the start date counts only while the level is locked: with a
// start of 1000, 999 gives kWaiting and 1000 gives kOpening. Once unlocked, turning the clock back
// cannot lock it again. The end date is itself the first expired moment, and 0 means no end. A
// locked level with both dates past still gives kOpening; kExpired follows only after the unlock
// is stored.
Outcome classify(bool storedUnlocked, long long startDate, long long endDate, long long nowSeconds)
{
    if (!storedUnlocked) {
        return nowSeconds < startDate ? kWaiting : kOpening;
    }
    return endDate != 0 && nowSeconds >= endDate ? kExpired : kOpen;
}

bool showsUnlocked(Outcome outcome) { return outcome == kOpening || outcome == kOpen; }

// gmtime_r applies no time zone, which fits dates kept as wall-clock time; localtime_r would shift
// them by the zone. A date it cannot break down gives an empty text.
std::string alertText(std::string const& format, long long startDate)
{
    std::time_t const when = static_cast<std::time_t>(startDate);
    std::tm broken{};
    if (format.empty() || !gmtime_r(&when, &broken)) {
        return "";
    }
    char buffer[512];
    // strftime returns 0 and leaves the buffer unspecified when the text with its end mark needs
    // more than 512 bytes. Building the string from the count then gives an empty text, not a cut
    // one.
    size_t const written = std::strftime(buffer, sizeof buffer, format.c_str(), &broken);
    return std::string(buffer, written);
}

}  // namespace CalendarLevels

// --- the level select's calendar part -------------------------------------------

namespace {

char const* const kClearTexture = "/Tarrow/Textures/clear.png";
char const* const kIdleAnimation = "idle";
char const* const kGiftOpenAnimation = "open";
float const kDegreesToRadians = 0.01745329f;
float const kParticleLifetime = 1.5f;

Ostra::Vector2 scaledSize(Ostra::Widget* widget)
{
    return Ostra::Vector2(widget->getLocalScale().X * widget->getBaseSize().X,
                          widget->getLocalScale().Y * widget->getBaseSize().Y);
}

// Width over height of a texture's picture; 1 for a texture without one.
float aspectOf(char const* file)
{
    Ostra::SharedPtr<Ostra::Texture> texture = Ostra::TextureManager::getManager()->getTexture(
        file, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
    if (!texture.get() || texture->getWidth() <= 0 || texture->getHeight() <= 0) {
        return 1.0f;
    }
    return float(texture->getWidth()) / float(texture->getHeight());
}

}  // namespace

// Both tables are read with the same index, so their entries must stay in step: the sprite is what
// is shown, the texture only supplies the aspect.
char const* const Screen_LevelSelect::mCalendarLevelIconSprites[3] = {
    "/Tarrow/Sprites/calendar_01.sprite", "/Tarrow/Sprites/calendar_02.sprite", "/Tarrow/Sprites/calendar_03.sprite"};
char const* const Screen_LevelSelect::mCalendarLevelIconTextures[3] = {
    "/Tarrow/Textures/calendar_01_4.png", "/Tarrow/Textures/calendar_02_4.png", "/Tarrow/Textures/calendar_03_4.png"};

// Returns whether the button counts as unlocked. Only a waiting or opening level gets a sprite
// here; an expired one answers false although its row stays unlocked.
bool Screen_LevelSelect::_applyCalendarRules(int ordinal, Ostra::Widget_PushButton* button, std::string const& name,
                                             bool storedUnlocked, long long startDate, long long endDate)
{
    CalendarLevels::Outcome const outcome =
        CalendarLevels::classify(storedUnlocked, startDate, endDate, CalendarLevels::now());
    switch (outcome) {
    case CalendarLevels::kWaiting:
        _makeCalendarSprite(ordinal, button, false);
        break;
    case CalendarLevels::kOpening:
        // Storing the unlock makes classify() give kOpen or kExpired on later visits; without it
        // the gift would be unwrapped again each time. The name is passed as an argument, so a
        // quote in it cannot break the statement.
        Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, DB::LevelInfo::TABLE,
                                            std::string(DB::LevelInfo::Unlocked) + "=1",
                                            std::string(DB::LevelInfo::Name) + "=?", Ostra::SqlArgs{name});
        _makeCalendarSprite(ordinal, button, true);
        mCalendarOpenedThisVisit = true;
        break;
    case CalendarLevels::kExpired:
    case CalendarLevels::kOpen:
        break;
    }
    return CalendarLevels::showsUnlocked(outcome);
}

// Divides both sides of the button by the sprite's longer side, which keeps the picture's
// proportions on a square button: a 200 by 100 sprite on a 50 by 50 button gets 0.25 on both axes.
Ostra::Vector2 Screen_LevelSelect::_fittedScale(Ostra::Sprite* sprite, Ostra::Widget* button) const
{
    Ostra::Vector2 const size = sprite->getCurrentSize();
    float const longer = std::max(size.X, size.Y);
    // The negated test catches NaN as well as zero; such a sprite keeps its present scale.
    if (!(longer > 0.0f)) {
        return sprite->getLocalScale();
    }
    Ostra::Vector2 const target = scaledSize(button);
    return Ostra::Vector2(target.X / longer, target.Y / longer);
}

// Makes the sprite that stands over a button and enters it in the lists that drive it later:
// _updateCalendars for a waiting calendar, the gift chain and _updateGifts for an opening one. The
// ordinal must not be negative, since its remainder picks the table entry: 0, 3 and 6 share the
// first picture.
Ostra::Sprite* Screen_LevelSelect::_makeCalendarSprite(int ordinal, Ostra::Widget_PushButton* button, bool opening)
{
    int const kind = ordinal % 3;
    auto* sprite = new Ostra::Sprite("gift" + Ostra::StringHelper::intToStr(ordinal), button->getWorldPosition(), 0.0f,
                                     Ostra::Vector2(1.0f, 1.0f), 0);
    sprite->setLayer(0);
    sprite->loadFromXML(mCalendarLevelIconSprites[kind], Ostra::SharedPtr<Ostra::Callback>());
    button->setLocalScale(Ostra::Vector2(1.0f, 1.0f));

    Ostra::Vector2 const size = sprite->getCurrentSize();
    // The first gift alone sets the start and end scale that _updateGifts uses for all gifts. The
    // zero tests protect the divisions below.
    if (opening && mGiftSprites.empty() && size.X != 0.0f && size.Y != 0.0f) {
        Ostra::Vector2 const target = scaledSize(button);
        float const aspect = aspectOf(mCalendarLevelIconTextures[kind]);
        mGiftStartScale = Ostra::Vector2(target.X / size.X, target.Y / size.Y / aspect);
        mGiftEndScale = mGiftStartScale * 2.0f;
    }
    sprite->setLocalScale(_fittedScale(sprite, button));
    sprite->setLayer(button->getLayer() + 1);

    if (!opening) {
        mCalendarSprites.push_back(sprite);
        // A wait of 0 to 2 seconds, such as 1 second for a draw of 5000, so the calendars do not
        // all start moving together.
        mCalendarDelays[sprite] = float(std::rand() % 10001) * 0.0002f;
        mCalendarButtons[sprite] = button;
    } else {
        sprite->animationEventCallback = Ostra::makeCallback(this, &Screen_LevelSelect::_spriteAnimationEventCallback);
        // The three gift vectors run in parallel: one index names the same gift in each, so they
        // must grow and be cleared together.
        mGiftSprites.push_back(sprite);
        mGiftTimes.push_back(0.0f);
        mGiftOpened.push_back(false);
        mGiftButtons[sprite] = button;
    }
    mButtonSprites[button] = sprite;
    return sprite;
}

void Screen_LevelSelect::_applyCalendarLockedLook(Ostra::Widget_PushButton* button)
{
    button->setNormalTexture(Ostra::TextureManager::getManager()->getTexture(
        kClearTexture, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false));
    button->_applyTile();
    float const sx = button->getLocalScale().X;
    button->setLocalScale(Ostra::Vector2(sx, sx / aspectOf(kClearTexture)));
}

void Screen_LevelSelect::_showCalendarAlert(long long startDate, Ostra::Widget* button)
{
    Ostra::PropertyList alert;
    alert.setValueForKey("Text", Ostra::Property(CalendarLevels::alertText(
                                     Ostra::TextManager::getString("DO_NOT_OPEN"), startDate)));
    Ostra::ScreenManager::pushScreen(ST_FULL_SCREEN_ALERT, alert);
    Ostra::ScreenManager::commitScreenChanges();
    auto sprite = mButtonSprites.find(button);
    if (sprite != mButtonSprites.end()) {
        mSpriteJiggles[sprite->second] = TC::JIGGLE_DURATION;
    }
}

void Screen_LevelSelect::notifyTransitionPhaseChange(unsigned phase)
{
    if (phase == 4) {
        mGiftDelay = kGiftDelay;
    }
}

// One link of the gift chain: the finished event of the animation started here leads through
// _spriteAnimationEventCallback to the next gift. mGiftIndex must already equal the index passed,
// because a gift without that animation calls the handler before this method returns.
void Screen_LevelSelect::_playUnlockAnimationForSprite(int index)
{
    if (index < 0 || index >= int(mGiftSprites.size())) {
        return;
    }
    Ostra::Sprite* gift = mGiftSprites[size_t(index)];
    bool const opens = gift->playAnimation(kGiftOpenAnimation).get() != nullptr;
    auto button = mGiftButtons.find(gift);
    if (button != mGiftButtons.end()) {
        _burstParticles(button->second);
    }
    if (!opens) {
        // Nothing would report its end: the gift counts as opened now.
        Ostra::SpriteAnimationEventCallbackParameters finished{gift, Ostra::SharedPtr<Ostra::SpriteAnimation>(),
                                                               Ostra::SpriteAnimation::EV_FINISHED, -1};
        _spriteAnimationEventCallback(&finished);
    }
}

// Takes the finished gift from mGiftIndex, not from the event, so gifts must open one at a time
// and in order. After the last one the index equals the count, and later finished events are
// ignored.
void Screen_LevelSelect::_spriteAnimationEventCallback(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    if (!event || event->event != Ostra::SpriteAnimation::EV_FINISHED) {
        return;
    }
    if (mGiftIndex < 0 || mGiftIndex >= int(mGiftSprites.size())) {
        return;
    }
    mGiftOpened[size_t(mGiftIndex)] = true;
    ++mGiftIndex;
    if (mGiftIndex < int(mGiftSprites.size())) {
        _playUnlockAnimationForSprite(mGiftIndex);
    }
}

// Sends out 6 to 8 particles spread evenly around a random first angle: 6 particles from 30
// degrees get 30, 90, 150 and so on. Those with an odd k get half the step.
void Screen_LevelSelect::_burstParticles(Ostra::Widget* button)
{
    if (!mParticles) {
        return;
    }
    Ostra::Vector2 const centre = button->getWorldPosition() + Ostra::Vector2(0.0f, -0.25f * mButtonFullSize.Y);
    int const count = 6 + std::rand() % 3;
    float const start = float(std::rand() % 361);
    float const side = mButtonFullSize.X / 3.0f;
    for (int k = 0; k < count; ++k) {
        float const theta = (start + 360.0f * float(k) / float(count)) * kDegreesToRadians;
        float step = 0.01f * Ostra::ScreenCoord::sScreenSize.X;
        if (k % 2 == 1) {
            step *= 0.5f;
        }
        Ostra::Vector2 const previous = centre - Ostra::Vector2(std::cos(theta), std::sin(theta)) * step;
        int const texture = 2 + std::rand() % 4;
        int index = -1;
        mParticles->addParticle(1.0f, centre, previous, 0.0f, Ostra::Vector2(side, side), Ostra::Vector2::Zero,
                                Ostra::Vector2::Zero, kParticleLifetime, 0.0f, texture, index);
    }
}

void Screen_LevelSelect::_updateCalendars(float dt)
{
    for (Ostra::Sprite* sprite : mCalendarSprites) {
        float& delay = mCalendarDelays[sprite];
        if (delay > 0.0f) {
            delay -= dt;
            if (!(delay > 0.0f)) {
                sprite->playAnimation(kIdleAnimation);
                // Fitted again after the start, since the idle animation may give the sprite
                // another size.
                sprite->setLocalScale(_fittedScale(sprite, mCalendarButtons[sprite]));
            }
        }
    }
}

void Screen_LevelSelect::_growButton(Ostra::Widget* button, float c)
{
    c = std::max(0.0f, c);
    button->setBaseSize(mButtonFullSize * c);
    if (button->getWidgetType() == Ostra::WT_PUSH_BUTTON) {
        static_cast<Ostra::Widget_PushButton*>(button)->setTextScale(c * mButtonTextScale);
    }
}

void Screen_LevelSelect::_updateGifts(float dt)
{
    // Sprite jiggles.
    for (auto& entry : mSpriteJiggles) {
        if (!(entry.second > 0.0f)) {
            continue;
        }
        entry.second = std::max(0.0f, entry.second - dt);
        float const v = jiggleAmount(entry.second);
        Ostra::Sprite* sprite = entry.first;
        auto button = mCalendarButtons.find(sprite);
        // Waiting calendars are found in mCalendarButtons and shake around their fitted scale; a
        // gift is not, and shakes around its present one.
        Ostra::Vector2 const fitted =
            button != mCalendarButtons.end() ? _fittedScale(sprite, button->second) : sprite->getLocalScale();
        sprite->applyScaleOffset(Ostra::Vector2(fitted.X + v, fitted.Y - v) - sprite->getLocalScale());
    }

    // The gift delay, then the chain.
    if (mGiftDelay > 0.0f) {
        mGiftDelay -= dt;
        if (mGiftDelay < 0.0f) {
            mStartGifts = true;
        }
    }
    if (mStartGifts) {
        mStartGifts = false;
        if (!mGiftSprites.empty()) {
            // Set before the call, which may reach the event handler at once and read it.
            mGiftIndex = 0;
            _playUnlockAnimationForSprite(0);
        }
    }

    // The waiting calendars tick slowly.
    mCalendarStepTimer -= dt;
    // The sprites advance by one frame's dt, not by the time since their last step, so they run
    // slower than real time whenever a step spans several frames.
    if (!(mCalendarStepTimer > 0.0f)) {
        for (Ostra::Sprite* sprite : mCalendarSprites) {
            sprite->update(dt);
        }
        mCalendarStepTimer += kCalendarStep;
    }

    // Opened gifts fade while their buttons grow.
    if (mGiftSprites.empty()) {
        return;
    }
    bool lastDone = false;
    size_t const count = mGiftSprites.size();
    for (size_t j = 0; j < count; ++j) {
        Ostra::Sprite* gift = mGiftSprites[j];
        gift->update(dt);
        if (!mGiftOpened[j]) {
            continue;
        }
        float const t = mGiftTimes[j] + dt;
        mGiftTimes[j] = t;
        Ostra::Widget* button = mGiftButtons[gift];
        if (t < 1.0f) {
            // The fade lasts one second. At t = 0.25 the gift is a quarter of the way to its end
            // scale, q is 255 - 63 = 192 and c is 0.375. Without a curve the button is full size
            // from two thirds of a second on.
            gift->setLocalScale(mGiftStartScale + (mGiftEndScale - mGiftStartScale) * t);
            unsigned char const q = static_cast<unsigned char>(255 - static_cast<int>(255.0f * t));
            gift->colour = Ostra::Color(q, q, q, q);
            float c = std::min(1.0f, 1.5f * t);
            if (mGrowCurve.get() && mGrowCurve->getKeyCount() > 0) {
                c = mGrowCurve->evaluate(1.5f * t);
            }
            if (button) {
                _growButton(button, c);
            }
        } else if (j + 1 == count) {
            // The gifts open in order, so once the last has faded the earlier ones have too, and
            // all can be deleted together.
            lastDone = true;
        } else {
            mGiftOpened[j] = false;
        }
    }
    if (lastDone) {
        // The map entries go before the sprite, so neither an alert nor a jiggle can reach a
        // deleted one. mGiftButtons supplies the key and is therefore cleared afterwards.
        for (Ostra::Sprite* gift : mGiftSprites) {
            mButtonSprites.erase(mGiftButtons[gift]);
            mSpriteJiggles.erase(gift);
            delete gift;
        }
        mGiftSprites.clear();
        mGiftOpened.clear();
        mGiftTimes.clear();
        mGiftButtons.clear();
    }
}

}  // namespace Tarrow
