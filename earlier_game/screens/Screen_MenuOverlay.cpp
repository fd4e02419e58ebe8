/*
 * Shows the current level's title over play and turns button presses into changes of the screen
 * stack. enter() loads the layout, after which the title is filled in and the buttons are hidden,
 * relabelled or shifted by the kind of level held in GameSettings. mReloadFonts marks an overlay
 * pushed after a language change, with no play screen beneath it, so resuming then starts the
 * level afresh instead of uncovering it. Handlers change the stack first and commit afterwards;
 * going straight to the next level leaves that commit to update() through mCommitPending.
 */
#include "earlier_game/screens/Screen_MenuOverlay.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselPlayScreenLink.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselConstants.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/Message.h"

#include <algorithm>

namespace Kessel {

namespace {

int const kShowAdsMessage = 31;
int const kHideAdsMessage = 32;

void send(Ostra::Message const& message) { Ostra::BroadcastManager::getInstancePtr()->messageTx(message); }

void sendHideAds() { send(Ostra::Message(GameSettings::kMessageCategory, kHideAdsMessage)); }

// A text id the table does not know comes back marked (or, in older tables, as "NULL").
bool textMissing(std::string const& text)
{
    // The size test must come first: for a text shorter than the tail the unsigned subtraction
    // would wrap and compare() would throw.
    auto endsWith = [&text](char const* tail) {
        std::string const t(tail);
        return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
    };
    return text.empty() || text == "NULL" || endsWith("*L*") || endsWith("*S*");
}

// The text of `id`, or "" when the table lacks it. A plain level name is
// expected to be missing, so it is not reported as missing content.
std::string quietText(std::string const& id)
{
    auto const table = Ostra::TextManager::mDictionary.find(Ostra::TextManager::mCurrentLanguage);
    if (table == Ostra::TextManager::mDictionary.end()) {
        return std::string();
    }
    auto const text = table->second.find(id);
    return text == table->second.end() ? std::string() : text->second;
}

std::string fileStem(std::string path)
{
    // The folder part is cut before the dot is searched for, so a dot in a folder name is not
    // taken for an extension: "/Data/level_3.xml" gives "level_3" and "/a.b/level" gives "level".
    size_t const slash = path.find_last_of('/');
    if (slash != std::string::npos) {
        path = path.substr(slash + 1);
    }
    size_t const dot = path.find_last_of('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

}  // namespace

char const* const Screen_MenuOverlay::kLayoutName = "MenuOverlay_demo";

Screen_MenuOverlay::Screen_MenuOverlay() : KSScreen(SCREEN_MENU_OVERLAY), mCommitPending(false), mReloadFonts(false) {}

void Screen_MenuOverlay::loadPropertyList(Ostra::PropertyList const& properties)
{
    if (Ostra::Property const* reload = properties.getValueForKey("ReloadFonts")) {
        // Only the value 1 counts as a reload. The flag outlives this call, because the button
        // handlers read it to tell whether a play screen lies below.
        mReloadFonts = reload->asInt() == 1;
        if (mReloadFonts) {
            GameSettings::reloadGameFonts();
        }
    }
}

void Screen_MenuOverlay::enter()
{
    Ostra::Message analytics(GameSettings::kMessageCategory, GameSettings::kAnalyticsMessage);
    analytics.mProperties.setValueForKey("Event", Ostra::Property("ScreenEvent"));
    analytics.mProperties.setValueForKey("ScreenEnter", Ostra::Property("Screen_MenuOverlay"));
    send(analytics);
    _buildUI();
    Ostra::Message ads(GameSettings::kMessageCategory, kShowAdsMessage);
    ads.mProperties.setValueForKey("ScreenName", Ostra::Property(int(SCREEN_MENU_OVERLAY)));
    send(ads);
}

void Screen_MenuOverlay::_buildUI()
{
    bool loaded = loadKesselLayout(kLayoutName);
    // The load result travels by address through the callback's void pointer. After a failed load
    // the title and buttons are left untouched.
    _finishedLoadingWidgets(&loaded);
}

std::string Screen_MenuOverlay::levelName()
{
    // Level names are text ids in the full game and plain names in the demo's
    // database: a name the table does not know is shown as it is; a level
    // without a name ("NULL", as a level started by its file alone has)
    // shows its file name.
    std::string name = quietText(GameSettings::currentLevelName);
    if (textMissing(name)) {
        int const index = GameSettings::currentLevelIndex;
        std::vector<std::string> const& list = GameSettings::mLevelList;
        name = GameSettings::currentLevelName == "NULL" ? std::string() : GameSettings::currentLevelName;
        // The bounds test keeps an index such as -1 from reading outside the list; the name then
        // stays empty. With the name "NULL", index 2 and "/Data/level_3.xml" as the third entry,
        // the result is "level_3".
        if (name.empty() && index >= 0 && index < int(list.size())) {
            name = fileStem(list[size_t(index)]);
        }
    }
    return name;
}

std::string Screen_MenuOverlay::levelTitle()
{
    std::string prefix = GameSettings::levelShorthand(GameSettings::currentLevelPackIndex, GameSettings::currentLevelIndex,
                                                      int(GameSettings::currentStoryline),
                                                      GameSettings::currentLevelIsBonus, false);
    // The separator is added only to a real shorthand, so a level without one shows its bare name:
    // "1-3" and "Well" would give "1-3: Well", an empty shorthand just "Well".
    if (!prefix.empty()) {
        prefix += ": ";
    }
    return prefix + levelName();
}

unsigned Screen_MenuOverlay::levelListScreen()
{
    // The bonus-collection (13) and challenge (23) lists are not part of this
    // program; a pop-all followed by one of them would leave the stack empty.
    return SCREEN_LEVEL_SELECT;
}

void Screen_MenuOverlay::commitWithStandardFade()
{
    Ostra::PropertyList fade;
    GameSettings::setStandardFadeProperties(fade);
    Ostra::ScreenManager::commitScreenChanges(1, KesselConstants::DEFAULT_TRANSITION_FADE_LENGTH, fade);
}

void Screen_MenuOverlay::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    if (auto* title = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kTitleLabel))) {
        title->setText(levelTitle());
    }
    _arrangeButtons();
}

// A missing widget reads as a default vector, while _moveTo ignores one. The averaging in
// _closeGap therefore needs a layout that holds all four buttons.
Ostra::Vector2 Screen_MenuOverlay::_position(int widgetId) const
{
    Ostra::Widget* widget = mWidgetManager->getWidget(widgetId);
    return widget ? widget->getLocalPosition() : Ostra::Vector2();
}

void Screen_MenuOverlay::_moveTo(int widgetId, Ostra::Vector2 const& position)
{
    if (Ostra::Widget* widget = mWidgetManager->getWidget(widgetId)) {
        widget->setLocalPosition(position);
    }
}

void Screen_MenuOverlay::_setButtonText(int widgetId, char const* textId)
{
    if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(mWidgetManager->getWidget(widgetId))) {
        button->setText(Ostra::TextManager::getString(textId));
    }
}

// Spreads three buttons over the room of four once the last is hidden. Rows at 0, 100, 200 and 300
// end with the three at 50, 150 and 250. The order matters: each step must read a neighbour that
// has not moved yet, and working from the last button back would give 87.5, 175 and 250.
void Screen_MenuOverlay::_closeGap()
{
    // Each step reads the positions the previous one left.
    _moveTo(kResumeButton, (_position(kResumeButton) + _position(kLevelListButton)) * 0.5f);
    _moveTo(kLevelListButton, (_position(kLevelListButton) + _position(kMainMenuButton)) * 0.5f);
    _moveTo(kMainMenuButton, (_position(kMainMenuButton) + _position(kNextLevelButton)) * 0.5f);
}

// Must run once per loaded layout, because the moves start from the buttons' current positions and
// a second run would shift them again.
void Screen_MenuOverlay::_arrangeButtons()
{
    auto hide = [this](int id) {
        if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
            widget->setVisible(false);
        }
    };
    int const challenge = GameSettings::currentLevelChallengeID;
    bool const bonus = GameSettings::currentLevelIsBonus;
    bool const secret = GameSettings::currentLevelIsSecret;
    // Tested before the kind of level, so a level without a pack loses its next button and keeps
    // the other labels, whatever its bonus, secret or challenge values say.
    if (GameSettings::currentLevelPackName.empty()) {
        hide(kNextLevelButton);
        _closeGap();
        return;
    }
    // An ordinary pack level keeps the layout as loaded. A challenge id of 0 is already a
    // challenge; only negative ids mean none.
    if (!bonus && !secret && challenge < 0) {
        return;
    }
    // Secret wins over challenge, and bonus over challenge, for the labels only. The placement
    // further down tests the challenge id on its own.
    if (secret) {
        hide(kLevelListButton);
    } else if (challenge >= 0 && !bonus) {
        _setButtonText(kLevelListButton, "CHALLENGES");
        // This label matches handleEvent, which sends the main menu button to the level select
        // while a challenge id is set.
        _setButtonText(kMainMenuButton, "LEVELS");
        if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kChallengeLabel))) {
            bool available = true;
            float const width = Ostra::ScreenCoord::sScreenSize.X;
            // The factor grows with the screen width from 1 to 2: 320 or less gives 1, 544 gives
            // about 1.5, and from 768 on it stays at 2.
            float const extra = (width - 320.0f) * 0.0022321429f;
            float const f = extra > 0.0f ? 1.0f + std::min(1.0f, extra) : 1.0f;
            std::string text = Ostra::TextManager::getString("GRUMBO_CHALLENGE") + "\n" +
                               GameSettings::getChallengeDescription(challenge, available);
            float scale = 1.0f;
            // The text is wrapped with the same scale the label receives below, so lines break at
            // the width they are drawn in. A line height of 42 and a factor of 1 give 0.4375.
            // Without the font the text stays unwrapped at scale 1.
            if (Ostra::BitmapFont* font = Ostra::FontManager::getInstancePtr()->getFont("normal")) {
                scale = 21.0f / font->mLineHeight * 0.875f * f;
                text = font->wrapString(text, scale, label->getBaseSize().X * label->getLocalScale().X);
            }
            label->setText(text);
            label->setTextScale(scale);
            label->setHAlign(Ostra::Widget_Label::HA_LEFT);
            label->_setTextTopLeft();
            label->setVisible(true);
        }
    } else if (bonus) {
        std::string const& pack = GameSettings::currentLevelPackName;
        _setButtonText(kLevelListButton,
                       pack == "LP_BONUS_GRUMBO" ? "CHALLENGES" : pack == "LP_BONUS" ? "COLLECTION" : "LEVELS");
    }
    hide(kNextLevelButton);
    // A challenge level moves its three buttons down one whole slot, where _closeGap would move
    // them by half: rows at 0, 100 and 200 go to 100, 200 and 300, leaving the first slot free.
    if (challenge >= 0) {
        Ostra::Vector2 const p1 = _position(kLevelListButton);
        Ostra::Vector2 const p2 = _position(kMainMenuButton);
        Ostra::Vector2 const p3 = _position(kNextLevelButton);
        _moveTo(kResumeButton, p1);
        _moveTo(kLevelListButton, p2);
        _moveTo(kMainMenuButton, p3);
        return;
    }
    _closeGap();
    // The level list button is hidden here, so resume takes its place. From rows at 0, 100, 200
    // and 300, resume ends at 150 and main menu at 250; otherwise a hole would remain between
    // them.
    if (secret) {
        _moveTo(kResumeButton, _position(kLevelListButton));
    }
}

void Screen_MenuOverlay::update(float dt, bool)
{
    mWidgetManager->update(dt);
    // The flag is cleared before the commit, so one press on the next button commits once.
    if (mCommitPending) {
        mCommitPending = false;
        commitWithStandardFade();
    }
}

void Screen_MenuOverlay::draw(int layer) { _drawWidgetPass(layer); }

void Screen_MenuOverlay::_goLevelList()
{
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(levelListScreen());
    commitWithStandardFade();
}

void Screen_MenuOverlay::_nextLevelPressed()
{
    // The flag is shared with backKeyPressed, so next and resume cannot both change the stack.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    if (mReloadFonts) {
        // Nothing to play next (last level, or locked) starts nothing: the
        // overlay stays, its level list and main menu still lead away.
        GameSettings::goNextLevel();
        return;
    }
    PlayScreenLink* play = playScreenLink();
    // The play screen below is kept and given the next level, so popping the overlay is enough.
    // Without a play screen or an unlockable level, the player goes to the level list instead.
    if (GameSettings::nextLevelUnlockable() && play) {
        Ostra::SoundManager::getInstancePtr()->stopMusic();
        play->nextLevel(true, true);
        Ostra::ScreenManager::popScreen(false);
        mCommitPending = true;
        sendHideAds();
        return;
    }
    if (play) {
        // Called while the play screen is still on the stack, since _goLevelList then pops every
        // screen.
        play->preloadLevel(true);
    }
    _goLevelList();
}

void Screen_MenuOverlay::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    switch (widgetId) {
    case kResumeButton:
        backKeyPressed();
        break;
    case kLevelListButton:
        // After a language change there is no play screen to prepare, so the link is not asked
        // for.
        if (!mReloadFonts) {
            if (PlayScreenLink* play = playScreenLink()) {
                play->preloadLevel(true);
            }
        }
        _goLevelList();
        break;
    case kMainMenuButton:
        if (GameSettings::currentLevelChallengeID < 0) {
            if (!mReloadFonts) {
                if (PlayScreenLink* play = playScreenLink()) {
                    play->preloadLevel(true);
                }
            }
            GameSettings::goMainMenu(false);
        } else {
            Ostra::ScreenManager::popAllScreens();
            Ostra::ScreenManager::pushScreen(SCREEN_LEVEL_SELECT);
        }
        commitWithStandardFade();
        break;
    case kNextLevelButton:
        _nextLevelPressed();
        break;
    case kLanguageButton: {
        // The language changes before the new overlay is pushed, so its fonts and texts load in
        // the new language. Popping every screen also drops the play screen, which is why the new
        // overlay carries "ReloadFonts".
        GameSettings::nextLanguage();
        Ostra::ScreenManager::popAllScreens();
        Ostra::PropertyList properties;
        properties.setValueForKey("ReloadFonts", Ostra::Property(1));
        Ostra::ScreenManager::pushScreen(SCREEN_MENU_OVERLAY, properties);
        Ostra::ScreenManager::commitScreenChanges();
        break;
    }
    default:
        break;
    }
}

void Screen_MenuOverlay::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    // With a play screen below, removing the overlay uncovers the level as it was.
    if (!mReloadFonts) {
        Ostra::ScreenManager::popScreen(false);
        Ostra::ScreenManager::commitScreenChanges();
    } else {
        // The play screen is gone: start the level again from its database row.
        Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, "Filename", "LevelInfo", "Name=?", "",
                                    Ostra::SqlArgs{GameSettings::currentLevelName});
        // A level name without a database row gives no file to start, so the main menu opens
        // instead of leaving the player here.
        if (row.next()) {
            GameSettings::goPlayLevel(row.getStringAtIndex(0), -1, {int(GameSettings::currentStoryline)});
        } else {
            GameSettings::goMainMenu(false);
            commitWithStandardFade();
        }
    }
    // Sent on both ways out, to answer the show message from enter().
    sendHideAds();
}

}  // namespace Kessel
