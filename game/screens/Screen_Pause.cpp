/*
 * Shows a level's pause menu and carries out what the player picks. enter() chooses one of three
 * layouts from the bonus and secret flags, so loadPropertyList() must have set them by then; when
 * the layout arrives, the title and the audio switches are filled in. Widget events come through
 * handleEvent(), which unpauses the sound and then either navigates away or, for a switch, pauses
 * it again. mHandlingEvent drops widget events after a navigation button, and mIsLeaving lets the
 * back key and next level act once. The table inGameCalls carries requests to the in-game screen
 * below.
 */
#include "game/screens/Screen_Pause.h"

#include "game/progress/GameSettings.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/Screen_Game.h"
#include "game/screens/Screen_Settings.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/StringHelper.h"

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kAnalyticsMessage = 13;
int const kScreenEnteredMessage = 33;
int const kLastStoryPackIndex = 2;  // its last level leads to the story scene

// The screen found under ST_GAME is expected to be the in-game screen; any
// other screen registered under that number is left alone.
Screen_Game* asGame(Ostra::GameScreen* screen) { return dynamic_cast<Screen_Game*>(screen); }

}  // namespace

InGameScreenCalls defaultInGameCalls()
{
    // Captureless lambdas convert to the plain function pointers of the table. A screen that is
    // not a Screen_Game fails the cast in asGame(), and the call then does nothing;
    // finishedLoading answers false.
    InGameScreenCalls calls;
    calls.replayLevel = [](Ostra::GameScreen* screen, bool slowFade) {
        if (Screen_Game* game = asGame(screen)) {
            game->replayLevel(slowFade);
        }
    };
    calls.nextLevel = [](Ostra::GameScreen* screen, bool slowFade, bool unused) {
        if (Screen_Game* game = asGame(screen)) {
            game->nextLevel(slowFade, unused);
        }
    };
    calls.setIsDrawPause = [](Ostra::GameScreen* screen, bool paused) {
        if (Screen_Game* game = asGame(screen)) {
            game->setIsDrawPause(paused);
        }
    };
    calls.finishedLoading = [](Ostra::GameScreen* screen) {
        Screen_Game* game = asGame(screen);
        return game && game->finishedLoading();
    };
    calls.stopTalkAnimation = [](Ostra::GameScreen* screen, bool force) {
        if (Screen_Game* game = asGame(screen)) {
            game->_stopTalkAnimation(force);
        }
    };
    return calls;
}

// Filled during static initialisation, whose order between source files C++ leaves open, so static
// initialisers elsewhere must not rely on it.
InGameScreenCalls inGameCalls = defaultInGameCalls();

Ostra::GameScreen* inGameScreen() { return Ostra::ScreenManager::getScreenWithName(ST_GAME); }

Screen_MenuOverlay::Screen_MenuOverlay()
    : KSScreen(ST_MENU_OVERLAY), mIsBonus(false), mIsSecret(false), mHandlingEvent(false)
{
}

Screen_MenuOverlay::~Screen_MenuOverlay() = default;

void Screen_MenuOverlay::enter()
{
    Ostra::Message view(kGameMessages, kAnalyticsMessage);
    view.mProperties.setValueForKey("Event", Ostra::Property("page_view"));
    view.mProperties.setValueForKey("location", Ostra::Property("screen_menu_overlay"));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(view);

    _buildUI();

    Ostra::Message shown(kGameMessages, kScreenEnteredMessage);
    shown.mProperties.setValueForKey("ScreenName", Ostra::Property(int(ST_MENU_OVERLAY)));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(shown);
}

void Screen_MenuOverlay::exit() {}

void Screen_MenuOverlay::update(float dt, bool) { mWidgetManager->update(dt); }

void Screen_MenuOverlay::draw(int layer) { _drawWidgetPass(layer); }

void Screen_MenuOverlay::loadPropertyList(Ostra::PropertyList const& properties)
{
    if (properties.keyExists("IsBonus")) {
        mIsBonus = properties.intForKey("IsBonus") == 1;
    }
    if (properties.keyExists("IsSecret")) {
        mIsSecret = properties.intForKey("IsSecret") == 1;
    }
}

void Screen_MenuOverlay::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    // Set before the pop, so a second press cannot queue another pop and take the level's screen
    // away as well.
    mIsLeaving = true;
    // The back key resumes as the resume button does: the level's sound with it.
    Ostra::SoundManager::getInstancePtr()->setAllPaused(false);
    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
}

void Screen_MenuOverlay::_buildUI()
{
    if (mIsBonus) {
        _loadLayout("MenuOverlay_Bonus");
    } else if (mIsSecret) {
        _loadLayout("MenuOverlay_Secret");
    } else {
        _loadLayout("MenuOverlay");
    }
}

void Screen_MenuOverlay::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::Widget* widget = mWidgetManager->getWidget(kTitleLabel);
    if (widget && widget->getWidgetType() == Ostra::WT_LABEL) {
        static_cast<Ostra::Widget_Label*>(widget)->setText(_levelTitle());
    }
    // The range from 0 to the highest id covers the whole layout; the type filter keeps the shared
    // text scale to push buttons.
    ScreenSettings::setTextToSmallestScale(mWidgetManager, 0, mWidgetManager->mHighestWidgetId, Ostra::WT_PUSH_BUTTON);
    Screen_Settings::_updateAudioButtons(mWidgetManager);
}

// Joins label, separator and title. With the label "1-4" and the localized name "Dawn" the result
// is "1-4: Dawn"; with an empty label the title stands alone.
std::string Screen_MenuOverlay::_levelTitle() const
{
    std::string const& name = GameSettings::currentLevelName;
    std::string title = Ostra::TextManager::getString(name);
    if (name == "NULL") {
        // A level played from a file without a database row. The index may
        // name no entry of the list (a secret level has -1): then the title
        // stays the looked-up text.
        int const index = GameSettings::currentLevelIndex;
        if (index >= 0 && index < static_cast<int>(GameSettings::mLevelList.size())) {
            std::string const file = Ostra::StringHelper::removePath(GameSettings::mLevelList[index]);
            // The extension is cut only when the name has a dot: "levels/dawn.xml" and
            // "levels/dawn" both give "dawn".
            title = file.find('.') == std::string::npos ? file : Ostra::StringHelper::removeExtension(file);
        }
    }
    std::string prefix =
        GameSettings::levelShorthand(GameSettings::currentLevelPackIndex, GameSettings::currentLevelIndex,
                                     GameSettings::currentStoryline, GameSettings::currentLevelIsBonus, false);
    if (!prefix.empty()) {
        prefix += Ostra::TextManager::mCurrentLanguage == Ostra::LANGUAGE_FRENCH_PAL ? " : " : ": ";
    } else if (mIsSecret && !name.empty()) {
        // Without a label, a secret level goes back to the looked-up text, which also replaces a
        // file name chosen above. For a level with a real name this gives the same title again.
        title = Ostra::TextManager::getString(name);
    }
    return prefix + title;
}

void Screen_MenuOverlay::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    if (mHandlingEvent) {
        return;
    }
    mHandlingEvent = true;
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // Unpaused before the choice is known, because the navigation buttons leave the sound running;
    // the default branch takes it back.
    sound->setAllPaused(false);

    switch (widgetId) {
    case kResumeButton:
        backKeyPressed();
        break;
    case kLevelListButton:
        ScreenSettings::goLevelSelect(false);
        break;
    case kMainMenuButton:
        ScreenSettings::goMainMenu(false);
        break;
    case kNextLevelButton:
        _nextLevelPressed();
        break;
    default:
        // A switch (or anything else): the level stays silent behind the menu.
        mHandlingEvent = false;
        sound->setAllPaused(true);
        Screen_Settings::_handleAudioToggles(widgetId, ret, widget, mWidgetManager, false);
        if (widgetId == kVoiceToggle) {
            if (Ostra::GameScreen* game = inGameScreen()) {
                // Runs whichever way the voice switch was turned, after the toggle has been
                // handled. The force flag is needed because the level is frozen under the menu.
                inGameCalls.stopTalkAnimation(game, true);
            }
        }
        break;
    }
}

// Picks one of four ways on. A next level that cannot be unlocked leads to the level list, and
// this is tested first, so it also holds on the last level of a pack. After that test, the last
// level of pack 2 goes to the payoff and that of another pack to the chapter select.
void Screen_MenuOverlay::_nextLevelPressed()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    if (!GameSettings::nextLevelUnlockable()) {
        ScreenSettings::goLevelSelect(false);
    } else if (GameSettings::onLastLevelInPack()) {
        if (GameSettings::currentLevelPackIndex == kLastStoryPackIndex) {
            ScreenSettings::goPayoff(0);
        } else {
            ScreenSettings::goChapterSelect(false, Ostra::PropertyList());
        }
    } else {
        Ostra::SoundManager::getInstancePtr()->stopMusic();
        ScreenSettings::goGame(Ostra::PropertyList());
        // The in-game screen is looked up after goGame(), so the request reaches whatever screen
        // then stands under ST_GAME. When there is none, no next level is asked for.
        if (Ostra::GameScreen* game = inGameScreen()) {
            inGameCalls.nextLevel(game, true, true);
        }
    }
}

}  // namespace Tarrow
