/*
 * Drives the level-picking screen of one pack: it turns database rows into numbered buttons,
 * animates them and routes taps. enter() opens the first level in the database before _buildUI()
 * loads the layout, and _finishedLoadingWidgets() then fills the widgets and calls
 * _loadLevelList(). That list records file and lock state per ordinal in mButtonInfos, which
 * handleEvent() later reads to open the door, show a calendar alert or jiggle the button.
 * _nextScreen() starts the file handleEvent() stored. Sharing runs beside this as a small state
 * machine stepped by update(), with requests sent as messages and answers taken in messageRx().
 */
#include "game/screens/Screen_LevelSelect.h"
#include "game/screens/MenuAtlases.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/CalendarLevels.h"
#include "game/screens/ScreenSettings.h"
#include "game/world/TC.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>

namespace Tarrow {

namespace {

namespace L = DB::LevelInfo;

Ostra::MessageCategory const kGameMessages = 16;
int const kListLevelsRequest = 3;
int const kListLevelsAnswer = 4;
int const kAnalyticsMessage = 13;
int const kNetworkStatusRequest = 29;
int const kNetworkStatus = 30;
int const kScreenEntered = 33;
int const kHideBanner = 34;
int const kTwitterAvailableRequest = 53;
int const kTwitterAvailable = 54;
int const kTweet = 59;
int const kFacebookAvailableRequest = 60;
int const kFacebookAvailable = 61;
int const kFacebookLoggedIn = 63;
int const kFacebookLogin = 64;
int const kFacebookPost = 67;
int const kSocialAvailableRequest = 117;
int const kSocialAvailable = 118;

int const kCalendarType = 2;
int const kCalendarSoundGroup = 211;
int const kNetworkErrorSoundGroup = 12;
int const kBadgePriority = 5;
float const kBadgeOffset = 0.47f;
float const kChineseTextMargin = 0.65f;
float const kShareHideSeconds = 1.0f;
// Fade per second of mShareTimer: 1 / 0.6, so the buttons are fully faded once the timer reaches
// 0.6 s. With the one-second hide phase, that leaves about 0.4 s of hidden buttons before the
// capture is requested.
float const kShareFadeRate = 1.6666666f;
float const kParticleFall = 32.0f;  // downward pull on burst particles, per update

char const* const kGrowCurve = "/Tarrow/Curves/zero_to_one_with_bounce.xml";
char const* const kParticleTextureFiles[] = {
    "/Tarrow/Textures/Bubble_0.png",                 "/Tarrow/Textures/Bubble_1.png",
    "/Tarrow/Textures/gift_particle_yellow_01.png",  "/Tarrow/Textures/gift_particle_yellow_02.png",
    "/Tarrow/Textures/gift_particle_purple_01.png",  "/Tarrow/Textures/gift_particle_purple_02.png",
};

Ostra::SharedPtr<Ostra::Texture> texture(std::string const& file)
{
    return Ostra::TextureManager::getManager()->getTexture(file, Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

// Returns null both for a missing id and for a widget of another type, so callers need one check.
// The type test is what makes the static_cast valid, so T and type must name the same widget
// class.
template <typename T>
T* widgetAs(Ostra::WidgetManager* manager, int id, Ostra::WidgetType type)
{
    Ostra::Widget* widget = manager->getWidget(id);
    return widget && widget->getWidgetType() == type ? static_cast<T*>(widget) : nullptr;
}

Ostra::Widget_PushButton* buttonAt(Ostra::WidgetManager* manager, int id)
{
    return widgetAs<Ostra::Widget_PushButton>(manager, id, Ostra::WT_PUSH_BUTTON);
}

Ostra::Widget_Label* labelAt(Ostra::WidgetManager* manager, int id)
{
    return widgetAs<Ostra::Widget_Label>(manager, id, Ostra::WT_LABEL);
}

// Size after the widget's own scale, per axis: a base size of 200 x 100 at scale 0.5, 0.5 gives
// 100 x 50. Parent scales are not taken into account.
Ostra::Vector2 scaledSize(Ostra::Widget* widget)
{
    return Ostra::Vector2(widget->getLocalScale().X * widget->getBaseSize().X,
                          widget->getLocalScale().Y * widget->getBaseSize().Y);
}

// A Type 2 date as strftime('%s') gave it; 0 for an empty or unreadable one.
long long dateAt(Ostra::DatabaseIterator const& it, int index)
{
    return it.isNullAtIndex(index) ? 0 : static_cast<long long>(it.getLongAtIndex(index));
}

}  // namespace

Screen_LevelSelect::Screen_LevelSelect()
    : Screen_TubeScreen(ST_LEVEL_SELECT),
      Ostra::MessageReceiver(kGameMessages),
      mShareConnectPending(false),
      mShareBusy(false),
      mShareState(0),
      mShareTimer(0.0f),
      mShareTextColour(0, 0, 0, 255),
      mGiftDelay(0.0f),
      mGiftIndex(-1),
      mGiftEndScale(Ostra::Vector2::One),
      mGiftStartScale(Ostra::Vector2::One),
      mStartGifts(false),
      mButtonFullSize(0.0f, 0.0f),
      mButtonTextScale(1.0f),
      mParticles(nullptr),
      mParticleLayer(1),
      mCalendarStepTimer(kCalendarStep),
      mCalendarOpenedThisVisit(false),
      mShineButton(-1)
{
    // Set in the body because this member is inherited, and C++ does not let a derived class's
    // initializer list name a base's member.
    mShineBaseScale = Ostra::Vector2(1.0f, 1.0f);
    Ostra::CurveManager::getManager()->getCurve(&mGrowCurve, kGrowCurve, Ostra::SharedPtr<Ostra::Callback>());
}

// exit() frees nothing, so the gift and calendar sprites live until here. The maps keyed by these
// sprites hold plain pointers and own nothing.
Screen_LevelSelect::~Screen_LevelSelect()
{
    delete mParticles;
    mParticles = nullptr;
    for (Ostra::Sprite* gift : mGiftSprites) {
        delete gift;
    }
    mGiftSprites.clear();
    for (Ostra::Sprite* calendar : mCalendarSprites) {
        delete calendar;
    }
    mCalendarSprites.clear();
}

void Screen_LevelSelect::loadPropertyList(Ostra::PropertyList const&) {}

void Screen_LevelSelect::exit() {}

void Screen_LevelSelect::_playSound(int group)
{
    Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, 1.0f, 1.0f);
}

void Screen_LevelSelect::enter()
{
    requestJiggleCurve();

    // The pack's first level (by ID) is always open.
    std::string const& pack = GameSettings::currentLevelPackName;
    {
        // ID is the single selected column, so index 0 below is the ID to update. A pack without
        // rows yields nothing and no update is made. This has to come before _buildUI(), because
        // the level list reads the Unlocked column from the same table.
        Ostra::DatabaseIterator first(DB::kSaveDatabaseKey, L::ID, L::TABLE, std::string(L::PackName) + "=?",
                                      std::string(L::ID) + " ASC LIMIT 1", Ostra::SqlArgs{pack});
        if (first.next()) {
            Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, L::TABLE, std::string(L::Unlocked) + "=1",
                                                std::string(L::ID) + "=?", Ostra::SqlArgs{first.getIntAtIndex(0)});
        }
    }

    // Entering again replaces the old set; on the first entry the pointer is null and delete does
    // nothing. The texture list is cleared for the same reason, as it would otherwise grow by six
    // entries per entry.
    delete mParticles;
    mParticles = new Ostra::ParticleSet(kParticleCount);
    mParticleTextures.clear();
    for (char const* file : kParticleTextureFiles) {
        mParticleTextures.push_back(texture(file));
    }

    _buildUI();
    Ostra::PropertyList entered;
    entered.setValueForKey("ScreenName", Ostra::Property(int(ST_LEVEL_SELECT)));
    _send(kScreenEntered, entered);
}

void Screen_LevelSelect::_buildUI()
{
    loadMenuAtlases();
    _loadLayout("LevelSelect");
}

void Screen_LevelSelect::_finishedLoadingWidgets(void* data)
{
    // The widgets are touched only once the layout flag is set; until then the lookups below would
    // have nothing to fill.
    if (!layoutLoadedFlag(data)) {
        return;
    }
    std::string const& pack = GameSettings::currentLevelPackName;
    int const earned = GameSettings::getStarCountForChapter(pack);
    int const possible = GameSettings::getTotalStarCountForChapter(pack);
    if (Ostra::Widget_Label* stars = labelAt(mWidgetManager, kStarLabel)) {
        stars->setText(Ostra::StringHelper::intToStr(earned) + "/" + Ostra::StringHelper::intToStr(possible));
    }
    if (Ostra::Widget_PushButton* twitter = buttonAt(mWidgetManager, kTwitterButton)) {
        // Keeps the text colour from the layout as the full-strength value that _updateShare()
        // fades from and returns to. The Facebook button's text is given this same colour during
        // the fade.
        mShareTextColour = twitter->getTextColor();
    }
    // Also true for a pack with 0 of 0 stars, which then asks for the share services as well.
    if (earned == possible) {
        _send(kSocialAvailableRequest);
        _send(kTwitterAvailableRequest);
        _send(kFacebookAvailableRequest);
    }
    if (Ostra::Widget_Label* title = labelAt(mWidgetManager, kTitleLabel)) {
        title->setText(GameSettings::getChapterTitle(pack));
    }
    // Must run before the rest of this method: it copies the badge template that is hidden next,
    // and it fills mButtonInfos and the gift and calendar sprites that the search for the shining
    // button depends on.
    _loadLevelList();
    if (Ostra::Widget* badge = mWidgetManager->getWidget(kBadgeTemplate)) {
        badge->setVisible(false);
    }
    _finalizeWidgets(nullptr);

    // The newest open level draws the eye. A calendar or gift button is left
    // out: its sprite covers it and an opening gift grows it.
    mShineButton = -1;
    // The map is ordered by ordinal, so walking it backwards finds the highest open level first.
    // With ordinals 0 to 4 open and the others locked, ordinal 4 is taken and button 304 shines.
    // If nothing qualifies, mShineButton stays -1 and update() skips the shine.
    for (auto it = mButtonInfos.rbegin(); it != mButtonInfos.rend() && mShineButton < 0; ++it) {
        Ostra::Widget* button = mWidgetManager->getWidget(kFirstLevelButton + it->first);
        if (it->second.unlocked && button && button->isVisible() && mButtonSprites.count(button) == 0) {
            mShineButton = kFirstLevelButton + it->first;
            startShine(mShineButton, button->getLocalScale());
        }
    }
}

void Screen_LevelSelect::_loadLevelList()
{
    std::string const& pack = GameSettings::currentLevelPackName;
    int rows = 0;
    // Without a pack name no rows are read: rows stays 0, so the loop near the end hides all
    // twenty buttons. The answer to this request is accepted in messageRx() but builds no buttons.
    if (pack.empty()) {
        Ostra::PropertyList listing;
        listing.setValueForKey("extension", Ostra::Property("png"));
        listing.setValueForKey("dir", Ostra::Property("/Content/Levels"));
        _send(kListLevelsRequest, listing);
    } else {
        // The order here fixes the indices read below: 0 name, 1 file, 2 stars, 3 unlocked, 4
        // collectible, 5 type, 6 start and 7 end. The dates arrive as seconds since 1970, which
        // lets them be compared as integers. A new column belongs at the end, or the indices must
        // move with it.
        std::string const columns = std::string(L::Name) + ", " + L::Filename + ", " + L::Stars + ", " +
                                    L::Unlocked + ", " + L::CollectibleFound + ", " + L::Type + ", strftime('%s', " +
                                    L::StartDate + "), strftime('%s', " + L::EndDate + ")";
        Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, columns, L::TABLE, std::string(L::PackName) + " = ?",
                                   std::string(L::ID) + " ASC, " + L::IsBonus + " ASC", Ostra::SqlArgs{pack});
        bool const chinese = Ostra::TextManager::mCurrentLanguage == 11 || Ostra::TextManager::mCurrentLanguage == 12;
        std::vector<Ostra::Widget*> opening;
        for (int i = 0; it.next(); ++i) {
            // The twenty-first row (i = 20) has no button id left, since 319 is the last. rows
            // keeps the value 20, so no button is hidden afterwards.
            if (i >= kMaxLevels) {
                Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR,
                                      "[LevelSelect] pack %s has more than %d levels; the rest are not shown\n",
                                      pack.c_str(), kMaxLevels);
                break;
            }
            rows = i + 1;
            Ostra::Widget_PushButton* button = buttonAt(mWidgetManager, kFirstLevelButton + i);
            std::string const name = it.getStringAtIndex(0);
            std::string const file = it.getStringAtIndex(1);
            int const stars = it.getIntAtIndex(2);
            bool const storedUnlocked = it.getBoolAtIndex(3);
            std::string const collectible = it.getStringAtIndex(4);
            int const type = it.getIntAtIndex(5);
            // Stored before the button check, so a row whose widget is missing from the layout
            // still has an entry. The entry is written again at the end of the loop body with the
            // lock state after the calendar rules.
            mButtonInfos[i] = ButtonInfo{file, storedUnlocked};
            // Pushed for the row even when its button is missing; skipping one would shift later
            // names against their ordinals, and handleEvent() would look up the wrong level.
            mLevelNames.push_back(name);
            if (!button) {
                continue;
            }

            bool unlocked = storedUnlocked;
            // The calendar rules report a new gift only by adding a sprite, so comparing this
            // count afterwards tells whether this row's button is about to unwrap.
            size_t const giftsBefore = mGiftSprites.size();
            if (type == kCalendarType) {
                // For calendar levels the date rules decide what is shown, and their result
                // replaces the stored flag for the look, for mButtonInfos and so for what a tap
                // does.
                unlocked = _applyCalendarRules(i, button, name, storedUnlocked, dateAt(it, 6), dateAt(it, 7));
            } else {
                // These widgets serve as texture holders: a level with 2 stars takes its look from
                // 602, a locked one from 604. If the holder is missing, the button keeps the
                // textures of the layout.
                int const holderId = unlocked ? kStarTexturesBase + stars : kLockedTextures;
                if (Ostra::Widget_PushButton* holder = buttonAt(mWidgetManager, holderId)) {
                    button->setNormalTexture(holder->getNormalTexture());
                    button->setHilightTexture(holder->getHilightTexture());
                }
                if (!unlocked) {
                    button->setHilightColor(Ostra::Color(150, 150, 150, 255));
                }
                button->setText(unlocked ? Ostra::StringHelper::intToStr(i + 1) : "");
                button->_resizeFont();
                button->_applyTile();
            }
            if (unlocked) {
                if (chinese) {
                    button->setTextPadding(button->getTextPaddingH(), kChineseTextMargin * scaledSize(button).Y);
                }
                button->setText(Ostra::StringHelper::intToStr(i + 1));
                button->_resizeFont();
                // For 0 to 3 stars the icon files replace the textures copied from the holder: 2
                // stars load ui_lev_icon_2_goblins.png and its highlight. For other values no file
                // name is built and the earlier textures remain.
                if (stars >= 0 && stars <= 3) {
                    std::string const icon = "/Tarrow/Textures/ui_lev_icon_" + Ostra::StringHelper::intToStr(stars);
                    button->setNormalTexture(texture(icon + "_goblins.png"));
                    button->setHilightTexture(texture(icon + "_goblins_highlight.png"));
                    button->_applyTile();
                }
            } else if (type == kCalendarType) {
                _applyCalendarLockedLook(button);
            }

            if (!collectible.empty()) {
                // An index of -1 means the collectible has no icon, and the badge is left out.
                // Index 3 would take the icon of label 393.
                int const k = GameSettings::getCollectibleTextureIndex(collectible);
                Ostra::Widget_Label* holder = k == -1 ? nullptr : labelAt(mWidgetManager, kCollectibleIconBase + k);
                Ostra::Widget_Label* tmpl = labelAt(mWidgetManager, kBadgeTemplate);
                if (holder && tmpl) {
                    // A holder without a texture gives an empty icon name instead of a null
                    // dereference. The folder is stripped because the copy function is given the
                    // bare file name.
                    std::string const icon = holder->getBGTexture().get()
                                                 ? Ostra::StringHelper::removePath(holder->getBGTexture()->getFileName())
                                                 : "";
                    if (Ostra::Widget_Label* badge = ScreenSettings::copyAndFormatLabel(
                            tmpl, kBadgeBase + i, 0, Ostra::Vector2::Zero, "", icon, false, false, true)) {
                        badge->setLayer(tmpl->getLayer());
                        // Shifts the badge from the button's position by 0.47 of its scaled size
                        // on both axes: a 100 x 100 button puts it at -47, -47. This needs the
                        // button's real size, which is one reason opening buttons are shrunk only
                        // after the loop.
                        badge->setLocalPosition(button->getLocalPosition() - scaledSize(button) * kBadgeOffset);
                        badge->_setTextTopLeft();
                        mWidgetManager->addWidget(badge, kBadgePriority);
                    }
                }
            }
            if (mGiftSprites.size() > giftsBefore) {
                opening.push_back(button);
            }
            mButtonInfos[i] = ButtonInfo{file, unlocked};
        }
        // Opening buttons are invisible until their gifts fade.
        for (Ostra::Widget* button : opening) {
            // The cast holds because only buttons found through buttonAt() are put into this list.
            auto* push = static_cast<Ostra::Widget_PushButton*>(button);
            push->setBaseSize(Ostra::Vector2::Zero);
            push->setTextScale(0.0f);
        }
        // One sound for the whole list, however many calendars opened during this build.
        if (mCalendarOpenedThisVisit) {
            _playSound(kCalendarSoundGroup);
        }
    }
    // Hides the buttons that got no row: with 7 rows, 307 to 319.
    for (int id = kFirstLevelButton + rows; id <= kLastLevelButton; ++id) {
        if (Ostra::Widget* button = mWidgetManager->getWidget(id)) {
            button->setVisible(false);
        }
    }
    if (Ostra::Widget_PushButton* first = buttonAt(mWidgetManager, kFirstLevelButton)) {
        mButtonFullSize = scaledSize(first);
        mButtonTextScale = first->getTextScale();
    }
}

void Screen_LevelSelect::backKeyPressed()
{
    // A second press while the screen is already leaving would otherwise request the chapter
    // screen again.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    ScreenSettings::goChapterSelect(false, Ostra::PropertyList());
}

// Relies on handleEvent() having stored mChosenLevelFile before it called _openDoor().
void Screen_LevelSelect::_nextScreen() { GameSettings::goPlayLevel(mChosenLevelFile, false, -1); }

// --- frames ------------------------------------------------------------------

void Screen_LevelSelect::update(float dt, bool isTop)
{
    Screen_TubeScreen::update(dt, isTop);
    _updateCalendars(dt);
    updateJiggles(dt);
    _updateGifts(dt);
    if (mShareBusy) {
        _updateShare(dt);
    }
    if (mShineButton >= 0) {
        updateShine(dt, mShineButton, true);
    }
    // The pull is added once per update, not scaled by dt, and after the particles have moved.
    // Skipping a zero dt keeps it from piling up while no time passes.
    if (mParticles && dt != 0.0f) {
        mParticles->updateParticles(dt);
        for (auto& particle : mParticles->mParticles) {
            if (particle.mAlive) {
                particle.mForce.Y += kParticleFall;
            }
        }
    }
    mWidgetManager->update(dt);
}

// Layer 0 belongs to the base class alone. On other layers the order sets what covers what:
// widgets of layers 2 to 3, then gifts, then calendars, then particles, then the shine.
void Screen_LevelSelect::draw(int layer)
{
    Screen_TubeScreen::draw(layer, false);
    if (layer == 0) {
        return;
    }
    // Sprites are not children of their buttons, so their positions are copied on every draw to
    // follow a moving button. The [] lookup adds a null entry for a sprite without a button, which
    // the test then skips.
    for (Ostra::Sprite* gift : mGiftSprites) {
        if (Ostra::Widget* button = mGiftButtons[gift]) {
            gift->setLocalPosition(button->getLocalPosition());
        }
    }
    for (Ostra::Sprite* calendar : mCalendarSprites) {
        if (Ostra::Widget* button = mCalendarButtons[calendar]) {
            calendar->setLocalPosition(button->getLocalPosition());
        }
    }
    _startBatch();
    glEnable(GL_BLEND);
    // Blending for premultiplied alpha: the source colour is added as it is. A fade therefore has
    // to scale red, green and blue together with alpha, as _updateShare() does.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    mWidgetManager->drawLayerRange(mSpriteBatch, 2, 3);
    for (Ostra::Sprite* gift : mGiftSprites) {
        gift->draw(&mSpriteBatch);
    }
    for (Ostra::Sprite* calendar : mCalendarSprites) {
        calendar->draw(&mSpriteBatch);
    }
    mSpriteBatch.flush();
    if (mParticles) {
        _startBatch();
        mParticles->drawParticles(mSpriteBatch, mParticleTextures, Ostra::Color::White, mParticleLayer);
        mSpriteBatch.flush();
    }
    drawShine();
}

// --- sharing -----------------------------------------------------------------

std::string Screen_LevelSelect::_shareText(bool tweet) const
{
    Ostra::PropertyList values;
    values.setValueForKey("s", Ostra::Property(Ostra::TextManager::getString(GameSettings::currentLevelPackName +
                                                                             "_TITLE")));
    // The hashtag is appended before formatting, so the pack's title fills the "s" placeholder in
    // the same way for tweets and posts.
    std::string text = Ostra::TextManager::getString("TRI_BOBBER_PACK_SHARE");
    if (tweet) {
        text += " #tarrowhunt";
    }
    return Ostra::StringHelper::formatString(text, values);
}

// Steps the tweet sequence 1, 3, 2, 0. mShareTimer climbs past one second while the buttons fade
// out, the next update sends the tweet, and the timer then runs back down to 0 while they fade in.
// Running the same timer in both directions lets one formula below serve both fades.
void Screen_LevelSelect::_updateShare(float dt)
{
    switch (mShareState) {
    case 1:
        mShareTimer += dt;
        if (mShareTimer > kShareHideSeconds) {
            mShareState = 3;
            // Clamped so that a long frame does not lengthen the way back: without it, a timer of
            // 1.4 would take 1.4 s to run down.
            mShareTimer = kShareHideSeconds;
        }
        break;
    case 3: {
        Ostra::PropertyList tweet;
        tweet.setValueForKey("message", Ostra::Property(_shareText(true)));
        // Asks for the screen to be captured along with the message, which is why this waits until
        // the buttons have faded out.
        tweet.setValueForKey("capture_screen", Ostra::Property(1));
        _send(kTweet, tweet);
        mShareState = 2;
        break;
    }
    case 2:
        mShareTimer -= dt;
        if (!(mShareTimer > 0.0f)) {
            mShareState = 0;
            mShareTimer = 0.0f;
            // Ends the block on widget events in handleEvent() and stops further calls from
            // update(). The back button was disabled when the sequence began and must be enabled
            // again here, or it would stay dead.
            mShareBusy = false;
            if (Ostra::Widget* back = mWidgetManager->getWidget(kBackButton)) {
                back->setEnabled(true);
            }
            Ostra::PropertyList entered;
            entered.setValueForKey("ScreenName", Ostra::Property(int(ST_LEVEL_SELECT)));
            _send(kScreenEntered, entered);
        }
        break;
    default:
        break;
    }
    // At a timer of 0.3 s, g is 0.5, so fade is 255 - 127 = 128, about half strength. From 0.6 s
    // upwards g is clamped and the buttons are invisible; at 0 they are back to 255.
    float const g = mShareTimer * kShareFadeRate;
    int const fade = g <= 0.0f ? 255 : (g >= 1.0f ? 0 : 255 + static_cast<int>(g * -255.0f));
    float const m = g <= 0.0f ? 0.0f : std::min(1.0f, g);
    unsigned char const f = static_cast<unsigned char>(fade);
    Ostra::Color const base = mShareTextColour;
    // Scales one channel of the stored text colour by 1 - m: a value of 200 at m = 0.5 becomes
    // 100. It starts from mShareTextColour each time, not from the current colour, so rounding
    // does not build up.
    auto channel = [m](unsigned char c) { return static_cast<unsigned char>(int(c) + static_cast<int>(m * -float(c))); };
    Ostra::Color const text(channel(base.R), channel(base.G), channel(base.B), channel(base.A));
    for (int id : {kTwitterButton, kFacebookButton}) {
        if (Ostra::Widget_PushButton* button = buttonAt(mWidgetManager, id)) {
            button->setColor(Ostra::Color(f, f, f, f));
            button->setTextColor(text);
        }
    }
}

// --- input and messages ------------------------------------------------------

void Screen_LevelSelect::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    // Taps are dropped once the door is opening, so the chosen level cannot change under it, and
    // during the tweet sequence, so nothing interrupts the capture.
    if (mDoorOpening || mShareBusy) {
        return;
    }
    if (widgetId == kBackButton) {
        backKeyPressed();
        return;
    }
    if (widgetId == kTwitterButton) {
        Ostra::PropertyList event;
        event.setValueForKey("Event", Ostra::Property("navigation_action"));
        event.setValueForKey("button_pressed", Ostra::Property("zaduvuz_tweet"));
        event.setValueForKey("from_location", Ostra::Property("screen_level_select"));
        _send(kAnalyticsMessage, event);
        if (Ostra::Widget* back = mWidgetManager->getWidget(kBackButton)) {
            back->setEnabled(false);
        }
        // From here update() drives the sequence through _updateShare(); mShareTimer is already 0,
        // from the constructor or from the end of the previous run.
        mShareBusy = true;
        mShareState = 1;
        GameSettings::isTakingScreenShot = true;
        _send(kHideBanner);
        return;
    }
    if (widgetId == kFacebookButton) {
        if (mShareState != 0) {
            return;
        }
        Ostra::PropertyList event;
        event.setValueForKey("Event", Ostra::Property("navigation_action"));
        event.setValueForKey("button_pressed", Ostra::Property("zaduvuz_facebook"));
        event.setValueForKey("from_location", Ostra::Property("screen_level_select"));
        _send(kAnalyticsMessage, event);
        // Set before the request goes out, so the answer is recognised even if it arrives while
        // the message is still being sent.
        mShareConnectPending = true;
        _send(kNetworkStatusRequest);
        return;
    }

    // Button 305 gives ordinal 5. Ids that are not level buttons land outside the recorded
    // ordinals, for example badge 403 at 103, and are ignored by the lookup.
    int const ordinal = widgetId - kFirstLevelButton;
    auto found = mButtonInfos.find(ordinal);
    if (found == mButtonInfos.end()) {
        return;
    }
    if (found->second.unlocked) {
        mChosenLevelFile = found->second.file;
        _openDoor();
        return;
    }
    Ostra::Widget* button = mWidgetManager->getWidget(widgetId);
    if (ordinal < int(mLevelNames.size())) {
        // A locked level may be a calendar one, and its type and date are not kept in
        // mButtonInfos, so the row is read again by name and pack. Calendar levels answer with the
        // date alert; the others fall through to the jiggle.
        Ostra::DatabaseIterator it(DB::kSaveDatabaseKey,
                                   std::string(L::Type) + ", strftime('%s', " + L::StartDate + ")", L::TABLE,
                                   std::string(L::Name) + " = ? AND " + L::PackName + " = ?", "",
                                   Ostra::SqlArgs{mLevelNames[size_t(ordinal)], GameSettings::currentLevelPackName});
        if (it.next() && it.getIntAtIndex(0) == kCalendarType) {
            _showCalendarAlert(dateAt(it, 1), button);
            return;
        }
    }
    startJiggle(widgetId);
}

bool Screen_LevelSelect::messageRx(Ostra::Message const& message)
{
    Ostra::PropertyList const& properties = message.mProperties;
    switch (message.mID) {
    case kListLevelsAnswer:
        return true;
    case kNetworkStatus:
        // Network answers not requested by the Facebook button are left alone. Clearing the flag
        // makes one tap lead to at most one login or error dialogue; the post itself follows when
        // the login message arrives.
        if (!mShareConnectPending) {
            return false;
        }
        mShareConnectPending = false;
        if (properties.intForKey("IsConnected", 0) != 0) {
            _send(kFacebookLogin);
        } else {
            Ostra::PropertyList dialogue;
            dialogue.setValueForKey("DialogueType", Ostra::Property(0));
            dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("WHOOPS")));
            dialogue.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString("ERROR_NETWORK")));
            dialogue.setValueForKey("ID", Ostra::Property(kNetworkErrorDialogueId));
            ScreenSettings::goDialogue(dialogue);
            _playSound(kNetworkErrorSoundGroup);
        }
        return true;
    // Both answers write the visibility of the same button, so the one that arrives last decides.
    // A message without "isAvailable" counts as not available and hides it.
    case kTwitterAvailable:
    case kSocialAvailable:
        if (Ostra::Widget* twitter = mWidgetManager->getWidget(kTwitterButton)) {
            twitter->setVisible(properties.intForKey("isAvailable", 0) != 0);
        }
        return false;
    case kFacebookAvailable:
        if (Ostra::Widget* facebook = mWidgetManager->getWidget(kFacebookButton)) {
            facebook->setVisible(properties.intForKey("isAvailable", 0) != 0);
        }
        return true;
    case kFacebookLoggedIn:
        // A missing or zero flag means no login, and nothing is posted.
        if (properties.intForKey("isLoggedIn", 0) != 0) {
            Ostra::PropertyList post;
            post.setValueForKey("message", Ostra::Property(_shareText(false)));
            post.setValueForKey("capture_screen", Ostra::Property(1));
            _send(kFacebookPost, post);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace Tarrow
