#include "earlier_game/screens/Screen_LevelSelect.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "game/screens/CalendarLevels.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Kessel {

namespace {

char const* const kTag = "Kessel";
int const kKey = DB::kSaveDatabaseKey;
namespace Nav = MenuNavigation;
using Nav::texture;

char const* const kLayout = "LevelSelect";
char const* const kBounceCurve = "/Curves/one_to_one_bounce_fade.xml";
char const* const kGrowCurve = "/Curves/zero_to_one_with_bounce.xml";
char const* const kStarburst = "/Textures/Object_Starburst_White.png";
char const* const kDateTextId = "DO_NOT_OPEN";

int const kAlertScreen = SCREEN_FULL_SCREEN_ALERT;
int const kRebuild = 76;
int const kTypeCalendar = DB::LevelInfo::kTypeNeverBySequence;

int const kLockedSound = 10;
int const kGiftChime = 210;
int const kCalendarOpenedSound = 211;

char const* const kBubbles[] = {"/Textures/Bubble_0.png", "/Textures/Bubble_1.png"};
unsigned const kParticleCount = 50;
int const kBubbleChance = 15;  // one frame in this many starts a bubble

float const kWiggleLength = 0.5f;
float const kGiftGrowLength = 1.0f;
float const kUnlockDelay = 0.25f;
unsigned const kIncomingTransitionDone = 4;

Ostra::Vector2 scaledSize(Ostra::Widget* widget)
{
    return Ostra::Vector2(widget->getLocalScale().X * widget->getBaseSize().X,
                          widget->getLocalScale().Y * widget->getBaseSize().Y);
}

// a + (b - a) x a random fraction in steps of 1/10000.
float between(float a, float b) { return a + (b - a) * static_cast<float>(std::rand() % 10001) / 10000.0f; }

std::string starIcon(int stars) { return "/Textures/level_icon_" + std::to_string(stars) + ".png"; }

}  // namespace

char const* const Screen_LevelSelect::mCalendarLevelIconTextures[3] = {
    "/Textures/calendar_01_0.png", "/Textures/calendar_02_0.png", "/Textures/calendar_03_0.png"};
char const* const Screen_LevelSelect::kFallbackDatePattern = "%d %B %Y";

Screen_LevelSelect::Screen_LevelSelect()
    : KSScreen(SCREEN_LEVEL_SELECT), Ostra::MessageReceiver(Nav::kCategory), mWiggleTimer(0.0f),
      mWiggleWidgetId(0), mStartLevel(false), mMusicFadeTimer(0.0f), mTotalTime(0.0f), mUnlockDelay(0.0f),
      mCurrentGift(-1), mGiftTime(0.0f)
{
}

Screen_LevelSelect::~Screen_LevelSelect() = default;

// --- dates --------------------------------------------------------------------

std::string Screen_LevelSelect::checkedDatePattern(std::string const& pattern)
{
    // Translations are outside text: a conversion strftime does not define,
    // or one that needs more than the broken-down date, must not reach it.
    static char const kAllowed[] = "aAbBdeHIjmMpSyY%";
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            continue;
        }
        if (i + 1 >= pattern.size() || !std::strchr(kAllowed, pattern[i + 1]) || pattern[i + 1] == '\0') {
            return kFallbackDatePattern;
        }
        ++i;
    }
    return pattern.empty() ? kFallbackDatePattern : pattern;
}

std::string Screen_LevelSelect::dateAlertText(std::string const& pattern, long long startDate)
{
    std::string text = Tarrow::CalendarLevels::alertText(checkedDatePattern(pattern), startDate);
    return text.empty() ? Tarrow::CalendarLevels::alertText(kFallbackDatePattern, startDate) : text;
}

// --- entry --------------------------------------------------------------------

void Screen_LevelSelect::loadPropertyList(Ostra::PropertyList const& properties)
{
    KSScreen::loadPropertyList(properties);
    if (properties.keyExists("MoveToPack")) {
        GameSettings::moveToPack(properties.intForKey("MoveToPack", -1));
    }
}

void Screen_LevelSelect::enter()
{
    Nav::reportScreenEnter("Screen_LevelSelect");
    std::string const& pack = GameSettings::currentLevelPackName;
    Ostra::DatabaseIterator locked(kKey, "SELECT ID FROM LevelPackInfo WHERE Unlocked = 0 AND PackName = ?", {pack});
    if (locked.next()) {
        // A locked pack is no place to be: back to the menu the demo has
        // (the earlier game's world select is not part of it).
        GameSettings::currentLevelPackIndex = -1;
        GameSettings::currentLevelPackName.clear();
        Nav::replaceStack(SCREEN_MAIN_MENU, SCREEN_MAIN_MENU, Ostra::PropertyList());
    }
    mTotalTime = 0.0f;
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    if (!sound->isMusicPlaying()) {
        sound->playMusicFromGroup(sound->getLiveTracksInGroup(1) > 0 ? 1 : 0, false);
    }
    mParticles.reset(new Ostra::ParticleSet(kParticleCount));
    for (char const* bubble : kBubbles) {
        mParticleTextures.push_back(texture(bubble));
    }
    Ostra::CurveManager::getManager()->getCurve(&mBounceCurve, kBounceCurve, Ostra::SharedPtr<Ostra::Callback>());
    Ostra::CurveManager::getManager()->getCurve(&mGrowCurve, kGrowCurve, Ostra::SharedPtr<Ostra::Callback>());
    if (loadKesselLayout(kLayout)) {
        _finishedLoadingWidgets();
    }
}

void Screen_LevelSelect::_finishedLoadingWidgets()
{
    if (Ostra::Widget* first = mWidgetManager->getWidget(kFirstLevelButton)) {
        mLevelButtonSize = scaledSize(first);
    }
    _loadLevelList();
    _fillHeader();
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Level pack %s, %i\n",
                          GameSettings::currentLevelPackName.c_str(), GameSettings::currentLevelPackIndex);
}

Ostra::Widget_PushButton* Screen_LevelSelect::_button(int index)
{
    return dynamic_cast<Ostra::Widget_PushButton*>(mWidgetManager->getWidget(kFirstLevelButton + index));
}

void Screen_LevelSelect::_loadLevelList()
{
    GameSettings::mLevelList.clear();
    mLevels.clear();
    std::string const& pack = GameSettings::currentLevelPackName;
    long long const now = Tarrow::CalendarLevels::now();
    Ostra::DatabaseIterator rows(kKey,
                                 "SELECT Name, Filename, Stars, Unlocked, CollectibleFound, Type, "
                                 "CAST(strftime('%s', StartDate) AS INTEGER), CAST(strftime('%s', EndDate) AS INTEGER), "
                                 "IsBonus FROM LevelInfo WHERE PackName = ? ORDER BY ID ASC, IsBonus ASC",
                                 {pack});
    bool calendarOpened = false;
    int index = 0;
    for (; index < kMaxLevels && rows.next(); ++index) {
        LevelEntry level;
        level.name = rows.getStringAtIndex(0);
        level.file = rows.getStringAtIndex(1);
        level.stars = rows.getIntAtIndex(2);
        level.unlocked = rows.getBoolAtIndex(3);
        std::string const found = rows.getStringAtIndex(4);
        int const collectible = found.empty() ? -1 : std::atoi(found.c_str());
        level.calendar = rows.getIntAtIndex(5) == kTypeCalendar;
        level.startDate = rows.getIntAtIndex(6);
        long long const endDate = rows.getIntAtIndex(7);
        level.isBonus = rows.getBoolAtIndex(8);

        if (level.isBonus && !level.unlocked) {
            Ostra::DatabaseIterator stars(
                kKey, "SELECT COUNT(*), TOTAL(Stars) FROM LevelInfo WHERE PackName = ? AND IsBonus = 0", {pack});
            if (stars.next() && 3 * stars.getIntAtIndex(0) == stars.getIntAtIndex(1)) {
                // Every ordinary level holds three stars: the bonus level opens for good.
                Ostra::DatabaseManager::queryDatabase(
                    kKey, "UPDATE LevelInfo SET Unlocked = 1 WHERE Name = ? AND PackName = ?", {level.name, pack});
                level.unlocked = true;
                level.opened = true;
            }
        }
        if (level.calendar) {
            using namespace Tarrow::CalendarLevels;
            Outcome const outcome = classify(level.unlocked, level.startDate, endDate, now);
            if (outcome == kOpening) {
                Ostra::DatabaseManager::queryDatabase(
                    kKey, "UPDATE LevelInfo SET Unlocked = 1 WHERE Name = ? AND PackName = ?", {level.name, pack});
                level.opened = true;
                calendarOpened = true;
            }
            level.unlocked = showsUnlocked(outcome);
        }
        mLevels.push_back(level);
        _showLevel(index, level, collectible);
    }
    for (int hidden = index; hidden < kMaxLevels; ++hidden) {
        if (Ostra::Widget* button = mWidgetManager->getWidget(kFirstLevelButton + hidden)) {
            button->setVisible(false);
        }
    }
    if (calendarOpened) {
        Nav::playSound(kCalendarOpenedSound);
    }
}

void Screen_LevelSelect::_showLevel(int index, LevelEntry const& level, int collectible)
{
    Ostra::Widget_PushButton* button = _button(index);
    if (!button) {
        return;
    }
    if (!level.unlocked) {
        if (level.calendar) {
            button->setNormalTexture(texture(mCalendarLevelIconTextures[index % 3]));
            button->_applyTile();
        }
        return;
    }
    button->setText(std::to_string(index + 1));
    button->_resizeFont();
    if (level.stars >= 0 && level.stars <= 3) {
        button->setNormalTexture(texture(starIcon(level.stars)));
        button->_applyTile();
    }
    if (collectible >= 0) {
        _addCollectible(index, button, collectible);
    }
    if (level.opened) {
        // Hidden until its turn to grow back in (after the screen has faded in).
        button->setBaseSize(Ostra::Vector2(0.0f, 0.0f));
        mGiftIndexes.push_back(index);
    }
}

void Screen_LevelSelect::_addCollectible(int index, Ostra::Widget* button, int collectible)
{
    Ostra::Widget* place = mWidgetManager->getWidget(kCollectibleTemplate);
    char const* table = GameSettings::currentStoryline == 1 ? "SELECT Basename FROM FoodInfo WHERE ID = ?"
                                                            : "SELECT Basename FROM CollectibleInfo WHERE ID = ?";
    Ostra::DatabaseIterator row(kKey, table, {collectible});
    if (!place || !row.next()) {
        return;
    }
    Ostra::Vector2 const position = button->getLocalPosition() + place->getLocalPosition();
    Ostra::Vector2 const size = scaledSize(place);
    auto* burst = new Ostra::Widget_Label(kFirstStarburst + index, position, size * 1.5f, texture(kStarburst));
    burst->setLayer(place->getLayer());
    mWidgetManager->addWidget(burst, 0);
    mStarburstIds.push_back(kFirstStarburst + index);
    auto* icon = new Ostra::Widget_Label(kFirstCollectible + index, position, size,
                                         texture("/Textures/" + row.getStringAtIndex(0) + ".png"));
    icon->setLayer(place->getLayer() + 1);
    icon->setRotation(place->getWorldAngle() * 57.29578f);
    mWidgetManager->addWidget(icon, 0);
}

void Screen_LevelSelect::_fillHeader()
{
    std::string const& pack = GameSettings::currentLevelPackName;
    Ostra::DatabaseIterator info(kKey, "SELECT TileTexture, DisplayPackName FROM LevelPackInfo WHERE PackName = ?",
                                 {pack});
    std::string tile;
    std::string title = pack;
    if (info.next()) {
        tile = info.getStringAtIndex(0);
        if (!info.getStringAtIndex(1).empty()) {
            title = info.getStringAtIndex(1);
        }
    }
    if (auto* background = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kBackground))) {
        if (!tile.empty()) {
            background->setBGTexture(texture("/Textures/" + tile + ".jpg"));
        }
    }
    int collected = 0;
    int possible = 0;
    if (!pack.empty()) {
        Ostra::DatabaseIterator stars(
            kKey, "SELECT CAST(TOTAL(Stars) AS INTEGER), TOTAL(IgnoreInStarCount = 0) FROM LevelInfo WHERE PackName = ?",
            {pack});
        if (stars.next()) {
            collected = stars.getIntAtIndex(0);
            possible = stars.getIntAtIndex(1) * (GameSettings::currentStoryline == 3 ? 1 : 3);
        }
    }
    if (auto* counter = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kStarCounter))) {
        counter->setText(std::to_string(collected) + "/" + std::to_string(possible));
    }
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kTitle))) {
        label->setText(Ostra::TextManager::getString(title));
    }
}

// --- per frame ----------------------------------------------------------------

void Screen_LevelSelect::update(float dt, bool)
{
    mTotalTime += dt;
    if (mStartLevel) {
        mStartLevel = false;
        size_t const index = static_cast<size_t>(std::max(0, GameSettings::currentLevelIndex));
        if (index < mLevels.size()) {
            GameSettings::goPlayLevel(mLevels[index].file, -1, {static_cast<int>(GameSettings::currentStoryline)});
            mMusicFadeTimer = KesselConstants::DEFAULT_TRANSITION_FADE_LENGTH / 2.0f;
        }
    }
    for (int id : mStarburstIds) {
        if (Ostra::Widget* burst = mWidgetManager->getWidget(id)) {
            burst->setRotation(burst->getWorldAngle() * 57.29578f + 0.333f);
        }
    }
    if (mWiggleTimer > 0.0f) {
        mWiggleTimer = std::max(0.0f, mWiggleTimer - dt);
        Ostra::Widget* button = mWidgetManager->getWidget(mWiggleWidgetId);
        if (button && mBounceCurve.get()) {
            float const c = mBounceCurve->evaluate(1.0f - 2.0f * mWiggleTimer);
            Ostra::Vector2 const& size = mLevelButtonSize;
            button->setBaseSize(Ostra::Vector2(size.X + 0.25f * (c - 1.0f) * size.X, size.Y - 0.25f * (c - 1.0f) * size.Y));
        }
    }
    _updateGifts(dt);
    if (dt > 0.0f) {
        mParticles->updateParticles(dt);
    }
    if (GameSettings::currentStoryline != 3 && std::rand() % kBubbleChance == 0) {
        _addBubble();
    }
    if (mMusicFadeTimer > 0.0f) {
        mMusicFadeTimer = std::max(0.0f, mMusicFadeTimer - dt);
        if (GameSettings::musicOn) {
            Ostra::SoundManager::getInstancePtr()->setMusicVolume(
                mMusicFadeTimer / (KesselConstants::DEFAULT_TRANSITION_FADE_LENGTH / 2.0f));
        }
    }
    mWidgetManager->update(dt);
}

void Screen_LevelSelect::notifyTransitionPhaseChange(unsigned phase)
{
    if (phase == kIncomingTransitionDone) {
        mUnlockDelay = kUnlockDelay;
    }
}

void Screen_LevelSelect::_updateGifts(float dt)
{
    if (mGiftIndexes.empty()) {
        return;
    }
    if (mCurrentGift < 0) {
        // Waits for the fade-in to end (or for a screen entered without one).
        if (mUnlockDelay > 0.0f) {
            mUnlockDelay -= dt;
            if (mUnlockDelay > 0.0f) {
                return;
            }
        } else if (Ostra::ScreenManager::isTransitioning()) {
            return;
        }
        mCurrentGift = 0;
        mGiftTime = 0.0f;
        Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
        int const chimes = std::max(1, sound->soundCountForGroup(kGiftChime));
        sound->playSoundSpecific(kGiftChime, mGiftIndexes[0] % chimes, 1.0f);
    }
    if (mCurrentGift >= static_cast<int>(mGiftIndexes.size())) {
        return;
    }
    mGiftTime += dt;
    int const index = mGiftIndexes[static_cast<size_t>(mCurrentGift)];
    float const t = std::min(1.0f, mGiftTime / kGiftGrowLength);
    float const g = mGrowCurve.get() ? mGrowCurve->evaluate(t) : t;
    if (Ostra::Widget* button = mWidgetManager->getWidget(kFirstLevelButton + index)) {
        button->setBaseSize(mLevelButtonSize * g);
    }
    if (t >= 1.0f) {
        ++mCurrentGift;
        mGiftTime = 0.0f;
        if (mCurrentGift < static_cast<int>(mGiftIndexes.size())) {
            Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
            int const chimes = std::max(1, sound->soundCountForGroup(kGiftChime));
            sound->playSoundSpecific(kGiftChime, mGiftIndexes[static_cast<size_t>(mCurrentGift)] % chimes, 1.0f);
        }
    }
}

void Screen_LevelSelect::_addBubble()
{
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const position(size.X * between(0.0f, 1.0f), 1.05f * size.Y);
    Ostra::Vector2 const previous = position + Ostra::Vector2(between(-0.25f, 0.25f), between(0.4f, 0.6f));
    float const side = size.X * between(0.025f, 0.05f);
    bool const tablet = Ostra::PlatformManager::getInstancePtr()->mDeviceType == Ostra::PlatformManager::DEVICE_TABLET;
    float const lifetime = 1.25f * between(5.5f, 6.5f) * (tablet ? 2.0f : 1.0f);
    int index = -1;
    mParticles->addParticle(1.0f, position, previous, static_cast<float>(std::rand() % 60 - 30),
                            Ostra::Vector2(side, side), Ostra::Vector2(), Ostra::Vector2(), lifetime, 0.0f,
                            std::rand() % 2, index);
}

void Screen_LevelSelect::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    _drawBackdropPasses();
    Ostra::GraphicsGL::State const saved = *Ostra::GraphicsGL::getState();
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    _setProjection(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f);
    mParticles->drawParticles(mSpriteBatch, mParticleTextures, Ostra::Color(255, 255, 255, 255), 0);
    mSpriteBatch.flush();
    Ostra::GraphicsGL::setAlphaBlending(saved.blendEnabled, saved.blendSrc, saved.blendDst);
}

// --- taps and keys ------------------------------------------------------------

void Screen_LevelSelect::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    if (widgetId == kBackButton) {
        backKeyPressed();
        return;
    }
    if (widgetId == kOpenCalendarsEarly || widgetId == kOpenCalendarsEarlyToo) {
        _openCalendarLevelsEarly();
        return;
    }
    if (widgetId < kFirstLevelButton || widgetId > kLastLevelButton || mIsLeaving) {
        return;
    }
    size_t const index = static_cast<size_t>(widgetId - kFirstLevelButton);
    if (index >= mLevels.size()) {
        return;
    }
    if (!mLevels[index].unlocked) {
        _tapLockedLevel(widgetId);
        return;
    }
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    if (sound->isMusicPlaying()) {
        sound->stopMusic();
    }
    GameSettings::currentLevelIndex = static_cast<int>(index);
    mStartLevel = true;
    mIsLeaving = true;
}

void Screen_LevelSelect::_tapLockedLevel(int widgetId)
{
    LevelEntry const& level = mLevels[static_cast<size_t>(widgetId - kFirstLevelButton)];
    if (level.calendar) {
        Ostra::PropertyList alert;
        alert.setValueForKey("Text", Ostra::Property(dateAlertText(Ostra::TextManager::getString(kDateTextId),
                                                                   level.startDate)));
        Ostra::ScreenManager::pushScreen(kAlertScreen, alert);
        Ostra::ScreenManager::commitScreenChanges();
    }
    if (mWiggleTimer == 0.0f) {
        mWiggleWidgetId = widgetId;
        mWiggleTimer = kWiggleLength;
        Nav::playSound(kLockedSound);
    }
}

void Screen_LevelSelect::_openCalendarLevelsEarly()
{
    std::string const& pack = GameSettings::currentLevelPackName;
    Ostra::DatabaseIterator rows(kKey, "SELECT Name, Unlocked, Type FROM LevelInfo WHERE PackName = ? "
                                       "ORDER BY ID ASC, IsBonus ASC", {pack});
    for (int index = 0; index < kMaxLevels && rows.next(); ++index) {
        if (rows.getBoolAtIndex(1) || rows.getIntAtIndex(2) != kTypeCalendar) {
            continue;
        }
        Ostra::DatabaseManager::queryDatabase(
            kKey, "UPDATE LevelInfo SET Unlocked = 1 WHERE Name = ? AND PackName = ?", {rows.getStringAtIndex(0), pack});
        Ostra::Widget_PushButton* button = _button(index);
        if (!button) {
            continue;
        }
        // Playable from the next visit; here it only shows as opened.
        button->setNormalTexture(texture(starIcon(0)));
        button->_applyTile();
        button->setText(std::to_string(index + 1));
        button->_resizeFont();
        button->setBaseSize(Ostra::Vector2(0.0f, 0.0f));
        mGiftIndexes.push_back(index);
    }
}

void Screen_LevelSelect::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    // The earlier game went back to its world select, which the demo lacks.
    Ostra::ScreenManager::popAllScreens();
    GameSettings::goMainMenu(false);
    Nav::commitStandardFade();
}

bool Screen_LevelSelect::messageRx(Ostra::Message const& message)
{
    if (message.mCategory == Nav::kCategory && message.mID == kRebuild) {
        Nav::replaceStack(SCREEN_LEVEL_SELECT, SCREEN_MAIN_MENU, Ostra::PropertyList());
    }
    return false;
}

}  // namespace Kessel
