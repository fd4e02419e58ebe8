// The navigation half of Tarrow::ScreenSettings; the text helpers are in
// LabelTextHelpers.cpp.
#include "game/screens/ScreenSettings.h"
#include "Ostra/Utilities/Logger.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/LabelTextHelpers.h"
#include "game/screens/MenuBackdrop.h"
#include "game/world/TC.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cstdio>
#include <vector>

namespace Tarrow {

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::ScreenManager;
using Ostra::Transition;
using Ostra::Vector2;

char const* const ScreenSettings::kIrisTexture = "/Tarrow/Textures/ui_iris.png";

namespace {

// Two fade lengths, 2 x 0.5 s = 1.0 s, so a slide commit has time for a covering transition and
// the widget slide after it. goMainMenu and goGame pass the same length to the backdrop, which
// keeps its movement in step with the commit.
float const kSlideLength = 2.0f * TC::DEFAULT_TRANSITION_FADE_LENGTH;

// Answers for the stack as it stands before any queued pop or push. Callers can therefore queue
// their whole change first and still ask which screens are up now.
bool onStack(unsigned type) { return ScreenManager::getScreenWithName(type) != nullptr; }

// Builds the name for both the existence check and the "PuppetShowFile" property, so the file that
// was tested is the file that gets played. Pack 3 gives "/Tarrow/Payoffs/payoff_3.puppetshow".
std::string payoffPath(int packIndex)
{
    return "/Tarrow/Payoffs/payoff_" + Ostra::StringHelper::intToStr(packIndex) + ".puppetshow";
}

}  // namespace

// --- commit kinds -----------------------------------------------------------

float ScreenSettings::_loadingTextScale() { return 0.5f * LabelText::deviceTextFactor(); }

void ScreenSettings::_setDefaultTransitionProperties(PropertyList& list, bool full)
{
    list.setValueForKey(Transition::tk_pauseLength, Property(0));
    if (!full) {
        return;
    }
    list.setValueForKey(Transition::tk_fontName, Property("outlined"));
    list.setValueForKey(Transition::tk_fontColor, Property(Ostra::Color(84, 129, 128, 255)));
    // Looked up at each commit rather than stored, so the caption follows the language in use at
    // that moment.
    list.setValueForKey(Transition::tk_fontText, Property(Ostra::TextManager::getString("LOADING")));
    list.setValueForKey(Transition::tk_fontPos, Property(Vector2(0.5f, 0.8f)));
    list.setValueForKey(Transition::tk_fontScale, Property(_loadingTextScale()));
}

void ScreenSettings::_setSlideDirectionProperties(PropertyList& list, bool forward)
{
    // _goMenuScreen works out the same two vectors for its own slide. Change both together, or
    // menus and settings will slide in different directions.
    list.setValueForKey(Transition::tk_slideDirection, Property(forward ? Vector2(0.0f, -1.0f) : Vector2(0.0f, 1.0f)));
}

void ScreenSettings::_fadeCommitScreen(bool full)
{
    PropertyList list;
    _setDefaultTransitionProperties(list, full);
    ScreenManager::commitScreenChanges(kFadeTransition, TC::DEFAULT_TRANSITION_FADE_LENGTH, list);
}

void ScreenSettings::_irisCommitScreen()
{
    PropertyList list;
    _setDefaultTransitionProperties(list, true);
    list.setValueForKey(Transition::tk_irisTextureName, Property(kIrisTexture));
    ScreenManager::commitScreenChanges(kIrisTransition, TC::DEFAULT_TRANSITION_FADE_LENGTH, list);
}

// Takes the list by value, so the keys added here never reach the caller's copy. A firstTransition
// of -1 means there is none and leaves the sequence {5}; kFadeTransition gives {1, 5}. The -1 has
// to be tested before the cast, which would turn it into a huge unsigned number.
void ScreenSettings::_slideCommitScreen(PropertyList list, int firstTransition)
{
    _setDefaultTransitionProperties(list, true);
    list.setValueForKey(Transition::tk_numScreensInStack, Property(1));
    std::vector<unsigned> transitions;
    if (firstTransition != -1) {
        transitions.push_back(static_cast<unsigned>(firstTransition));
        if (firstTransition == kIrisTransition) {
            list.setValueForKey(Transition::tk_irisTextureName, Property(kIrisTexture));
        }
    }
    // The slide goes last because the stack changes once the first transition has covered the
    // screen; the widgets that then slide belong to the new stack.
    transitions.push_back(kWidgetSlideTransition);
    ScreenManager::commitScreenChanges(transitions, kSlideLength, list);
}

// --- stack helpers ----------------------------------------------------------

int ScreenSettings::_popToRevealScreen(ScreenTypes type, PropertyList list)
{
    // The pops are only queued, so the count and getScreenAt keep describing the present stack and
    // the index must walk down on its own. With 518, 519, 517 from bottom to top and type 519,
    // index 2 queues one pop and index 1 matches, so 519 and 518 stay.
    for (int index = ScreenManager::getScreenCount() - 1; index >= 0; --index) {
        Ostra::GameScreen* screen = ScreenManager::getScreenAt(index);
        if (screen && screen->mName == type) {
            // The list is not used on this path: a revealed screen keeps the properties it was
            // loaded with. Only the push below delivers it.
            return 1;
        }
        // An empty slot is popped like a screen that does not match, so one pop is queued for each
        // slot above the target.
        ScreenManager::popScreen(false);
    }
    ScreenManager::pushScreen(type, list);
    return 0;
}

MenuBackdrop* ScreenSettings::_menuBackdrop()
{
    // The cast gives null both for a missing screen and for one of another class, so callers test
    // the result. A backdrop whose pop is already queued is still found, and goMainMenu and goGame
    // rely on that to move it while it leaves.
    return dynamic_cast<MenuBackdrop*>(ScreenManager::getScreenWithName(ST_MENU_BACKGROUND));
}

// Queues the pops and pushes first and chooses the commit afterwards: a full fade when the screen
// is already up, a plain slide when the backdrop was revealed, and a fade followed by a slide when
// the backdrop had to be pushed.
void ScreenSettings::_goMenuScreen(ScreenTypes type, bool forward, PropertyList list)
{
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "[ScreenSettings] In _goMenuScreen.\n");
    Vector2 const direction = forward ? Vector2(0.0f, -1.0f) : Vector2(0.0f, 1.0f);
    // The backdrop moves against the slide: forward is (0, -1) for the slide and (-0, 1) here.
    // This equals the -direction passed to animate below, so a new backdrop is told by property
    // what a revealed one is told by call.
    list.setValueForKey("AnimateDirection", Property(forward ? Vector2(-0.0f, 1.0f) : Vector2(-0.0f, -1.0f)));
    list.setValueForKey("AnimateDuration", Property(0.5f));
    // The backdrop gets this list only when it is pushed anew, while the menu screen pushed next
    // gets it in either case.
    bool const revealed = _popToRevealScreen(ST_MENU_BACKGROUND, list) == 1;
    ScreenManager::pushScreen(type, list);
    // The push just queued does not count yet, so this is true only if such a screen was up before
    // the call.
    if (onStack(type)) {
        // The screen is popped and built again: no slide for a screen that stays.
        _fadeCommitScreen(true);
        return;
    }
    PropertyList slide;
    slide.setValueForKey(Transition::tk_slideDirection, Property(direction));
    if (revealed) {
        if (MenuBackdrop* backdrop = _menuBackdrop()) {
            backdrop->animate(-direction, TC::DEFAULT_TRANSITION_WIDGET_SLIDE_LENGTH, false);
        }
        _slideCommitScreen(slide, -1);
    } else {
        slide.setValueForKey(Transition::tk_widgetSlideIn, Property(0));
        // No backdrop was found, so the pops have emptied the whole stack and a fade has to cover
        // the change before the widgets slide.
        _slideCommitScreen(slide, kFadeTransition);
    }
}

void ScreenSettings::_goSettingsScreen(ScreenTypes type, bool forward, PropertyList list)
{
    PropertyList slide;
    _setSlideDirectionProperties(slide, forward);
    // The backdrop is given an empty list, so properties meant for the settings screen do not
    // reach it. _goMenuScreen differs here and shares its list with the backdrop.
    bool const revealed = _popToRevealScreen(ST_SETTINGS_BACKGROUND, PropertyList()) == 1;
    ScreenManager::pushScreen(type, list);
    if (revealed) {
        _slideCommitScreen(slide, -1);
    } else {
        slide.setValueForKey(Transition::tk_widgetSlideIn, Property(0));
        _slideCommitScreen(slide, kFadeTransition);
    }
}

// --- navigation -------------------------------------------------------------

void ScreenSettings::goMainMenu(bool firstLoad)
{
    bool const menuBackdropFound = onStack(ST_MENU_BACKGROUND);
    bool const settingsBackdropFound = onStack(ST_SETTINGS_BACKGROUND);
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "[ScreenSettings] popAllScreens\n");
    ScreenManager::popAllScreens();
    PropertyList list;
    if (firstLoad) {
        list.setValueForKey("FirstLoad", Property(1));
    }
    if (settingsBackdropFound) {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "[ScreenSettings] settingsScreenFound\n");
        list.setValueForKey("PlayIntro", Property(0));
    }
    ScreenManager::pushScreen(ST_MAIN_MENU, list);
    // The first load is tested before the backdrops, so it commits at once whatever else is on the
    // stack.
    if (firstLoad) {
        ScreenManager::commitScreenChanges();
    } else if (menuBackdropFound || settingsBackdropFound) {
        PropertyList slide;
        slide.setValueForKey(Transition::tk_widgetSlideOut, Property(0));
        // The backdrop can still be reached although its pop is queued. It is null when only the
        // settings backdrop was up, and then the slide runs without it.
        if (MenuBackdrop* backdrop = _menuBackdrop()) {
            backdrop->animate(Vector2(0.0f, -1.0f), kSlideLength, false);
        }
        _slideCommitScreen(slide, kFadeTransition);
    } else {
        _fadeCommitScreen(true);
    }
}

void ScreenSettings::goChapterSelect(bool forward, PropertyList list)
{
    if (onStack(ST_PUPPET_SHOW)) {
        // Pack indexes are moved on by one: with current pack index 2 the world select is told to
        // go to 3.
        list.setValueForKey("DollyToPackIndex", Property(GameSettings::currentLevelPackIndex + 1));
    }
    _goMenuScreen(ST_WORLD_SELECT, forward, list);
}

void ScreenSettings::goLevelSelect(bool forward) { _goMenuScreen(ST_LEVEL_SELECT, forward, PropertyList()); }

void ScreenSettings::goBackFromLevel(PropertyList dialogue)
{
    namespace L = DB::LevelInfo;
    std::string const& pack = GameSettings::currentLevelPackName;
    // The empty name is tested first, so no query runs for a level outside the packs. Otherwise
    // one level row with this pack name is enough. The name is bound as an argument, so a quote
    // inside it cannot break the SQL.
    if (!pack.empty() && Ostra::DatabaseManager::numResults(DB::kSaveDatabaseKey, L::ID, L::TABLE,
                                                            DB::equalsArg(L::PackName), Ostra::SqlArgs{pack}) > 0) {
        goLevelSelect(false);
    } else {
        goChapterSelect(false, PropertyList());
    }
    if (!dialogue.empty()) {
        // Queued behind the menu's own change, so the box comes up with it under the same cover.
        ScreenManager::pushScreen(ST_DIALOGUE, dialogue);
    }
}

// Pushes only the transition page. The destination travels as the "NextScreen" number and is not
// itself pushed here.
void ScreenSettings::_pushTransitionPage(ScreenTypes next, int widgetPressed, PropertyList list)
{
    // The top is the screen being left, since the page's own push comes later. An empty stack is
    // reported as 0, which is no number in ScreenTypes.
    Ostra::GameScreen* top = ScreenManager::peekTop();
    list.setValueForKey("NextScreen", Property(static_cast<int>(next)));
    list.setValueForKey("WidgetPressed", Property(widgetPressed));
    list.setValueForKey("CurrentScreen", Property(top ? static_cast<int>(top->mName) : 0));
    ScreenManager::pushScreen(ST_SCROLL_GROUP, list);
    ScreenManager::commitScreenChanges();
}

void ScreenSettings::goCollectibles(int widgetPressed) { goCollectiblesWithType(widgetPressed, false); }

void ScreenSettings::goCollectiblesWithType(int widgetPressed, bool withType)
{
    PropertyList list;
    list.setValueForKey("BackgroundColor", Property(Ostra::Color(0, 95, 99, 255)));
    if (withType) {
        list.setValueForKey("BonusLevelType", Property(_bonusLevelCollectibleType()));
    }
    _pushTransitionPage(ST_COLLECTIBLES, widgetPressed, list);
}

int ScreenSettings::_bonusLevelCollectibleType()
{
    namespace L = DB::LevelInfo;
    namespace C = DB::CollectibleInfo;
    int type = 0;
    // Column order matters: index 0 is the name compared with the current level, index 1 the file
    // name that binds the inner query. The query filters on the bonus flag only; the name is
    // matched in the loop.
    Ostra::DatabaseIterator bonusLevels(DB::kSaveDatabaseKey, DB::columnList({L::Name, L::Filename}), L::TABLE,
                                        std::string(L::IsBonus) + "=1", "", Ostra::SqlArgs{});
    while (bonusLevels.next()) {
        if (bonusLevels.getStringAtIndex(0) != GameSettings::currentLevelName) {
            continue;
        }
        Ostra::DatabaseIterator collectibles(DB::kSaveDatabaseKey, DB::columnList({C::Type, C::ID}), C::TABLE,
                                             DB::equalsArg(C::LevelFile), "",
                                             Ostra::SqlArgs{bonusLevels.getStringAtIndex(1)});
        while (collectibles.next()) {
            // There is no break, so the last row wins: types 2 and then 5 give 5. With no rows the
            // starting 0 stands.
            type = collectibles.getIntAtIndex(0);
        }
    }
    return type;
}

void ScreenSettings::goAchievements(int widgetPressed)
{
    PropertyList list;
    list.setValueForKey("OrbIcon", Property("ui_orb_icon_ach.png"));
    list.setValueForKey("BackgroundColor", Property(Ostra::Color(21, 90, 129, 255)));
    _pushTransitionPage(ST_ACHIEVEMENTS, widgetPressed, list);
}

void ScreenSettings::goGame(PropertyList list)
{
    _popToRevealScreen(ST_GAME, list);
    bool const menuBackdropFound = onStack(ST_MENU_BACKGROUND);
    // A backdrop takes precedence over the results popup. Both tests see screens whose pops were
    // queued just above, which is how the screen being left decides the transition.
    if (menuBackdropFound || onStack(ST_SETTINGS_BACKGROUND)) {
        PropertyList slide;
        slide.setValueForKey(Transition::tk_slideDirection, Property(Vector2(0.0f, -1.0f)));
        slide.setValueForKey(Transition::tk_widgetSlideOut, Property(0));
        if (MenuBackdrop* backdrop = _menuBackdrop()) {
            // Opposite to the slide direction set above, as in _goMenuScreen.
            backdrop->animate(Vector2(-0.0f, 1.0f), kSlideLength, false);
        }
        _slideCommitScreen(slide, kFadeTransition);
    } else if (onStack(ST_POPUP)) {
        _irisCommitScreen();
    } else {
        _fadeCommitScreen(true);
    }
}

void ScreenSettings::goGameMenu(PropertyList list)
{
    ScreenManager::pushScreen(ST_MENU_OVERLAY, list);
    ScreenManager::commitScreenChanges();
}

void ScreenSettings::goLevelResults(PropertyList list)
{
    ScreenManager::pushScreen(ST_POPUP, list);
    _irisCommitScreen();
}

void ScreenSettings::goDialogue(PropertyList list)
{
    ScreenManager::pushScreen(ST_DIALOGUE, list);
    ScreenManager::commitScreenChanges();
}

void ScreenSettings::goPayoff(int packIndex)
{
    PropertyList request;
    // The answer comes to a static callback and this class keeps no state, so the pack index has
    // to travel with the request as its user data.
    request.setValueForKey("PackIndex", Property(packIndex));
    Ostra::FileManager::getInstancePtr()->fileExists(payoffPath(packIndex),
                                                     Ostra::makeCallback(&ScreenSettings::_payoffFileExists), request,
                                                     Ostra::FileManager::PP_USE_TAGS);
}

void ScreenSettings::_payoffFileExists(void* data)
{
    auto* answer = static_cast<Ostra::FileManager::FileExistsCallbackParameters*>(data);
    int const packIndex = answer->userData.intForKey("PackIndex", 0);
    if (answer->exists) {
        PropertyList list;
        list.setValueForKey("PuppetShowFile", Property(payoffPath(packIndex)));
        _popToRevealScreen(ST_PUPPET_SHOW, list);
        _irisCommitScreen();
    } else {
        PropertyList list;
        // Uses the index from the request, so failing to find payoff 2 asks for pack 3.
        list.setValueForKey("DollyToPackIndex", Property(packIndex + 1));
        goChapterSelect(false, list);
    }
}

void ScreenSettings::goDemoOffer(PropertyList list)
{
    ScreenManager::pushScreen(ST_DERUZ_EZUV, list);
    ScreenManager::commitScreenChanges();
}

void ScreenSettings::goSettings(bool forward, PropertyList list) { _goSettingsScreen(ST_SETTINGS, forward, list); }

void ScreenSettings::goSettingsProfile(bool forward)
{
    _goSettingsScreen(ST_SETTINGS_PROFILE, forward, PropertyList());
}

void ScreenSettings::goSettingsReset(bool forward) { _goSettingsScreen(ST_SETTINGS_RESET, forward, PropertyList()); }

void ScreenSettings::goCredits(bool forward) { _goSettingsScreen(ST_CREDITS, forward, PropertyList()); }

void ScreenSettings::goEditorLevelSelect(PropertyList list)
{
    bool const listOnStack = onStack(ST_EDITOR_LEVEL_SELECT);
    ScreenManager::popAllScreens();
    ScreenManager::pushScreen(ST_EDITOR_LEVEL_SELECT, list);
    // Going from the editor's list to a new copy of itself needs no cover, so that change is
    // applied without a transition.
    if (listOnStack) {
        ScreenManager::commitScreenChanges();
    } else {
        _fadeCommitScreen(true);
    }
}

void ScreenSettings::goDebugMenu(bool showVersion)
{
    PropertyList list;
    list.setValueForKey("ShowVersion", Property(showVersion ? 1 : 0));
    ScreenManager::pushScreen(ST_DEBUG_MENU, list);
    ScreenManager::commitScreenChanges();
}

void ScreenSettings::goPerformanceTest()
{
    ScreenManager::pushScreen(ST_PERFORMANCE_TEST);
    ScreenManager::commitScreenChanges();
}

void ScreenSettings::refreshStack(PropertyList list, int keepTop, bool fullFade)
{
    int const count = ScreenManager::getScreenCount();
    int const keep = keepTop > 0 ? keepTop : 0;
    // Holds screen numbers, not pointers, so the pushes below do not depend on the popped screens
    // still existing.
    std::vector<unsigned> rebuilt;
    // With 4 screens and keepTop 1, indexes 0 to 2 are collected. When keepTop is the count or
    // more, the loop does not run and nothing is pushed again.
    for (int index = 0; index < count - keep; ++index) {
        if (Ostra::GameScreen* screen = ScreenManager::getScreenAt(index)) {
            rebuilt.push_back(screen->mName);
        }
    }
    ScreenManager::popAllScreens();
    _fadeCommitScreen(fullFade);
    for (unsigned name : rebuilt) {
        ScreenManager::pushScreen(name, list);
    }
}

}  // namespace Tarrow
