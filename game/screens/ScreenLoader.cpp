/*
 * Turns a screen number into a new screen object by looking it up in one fixed table that pairs
 * each number with a class name and a small maker function. The public queries all go through the
 * same lookup, so adding a row is enough to make a screen known to every one of them. When the
 * screen manager needs a screen it calls screenFromName, which passes the number to createScreen
 * and writes the result back into the manager's request. That path works only after install has
 * registered the callback. The table is constant, and the only things kept between calls are the
 * loader and its callback inside install.
 */
#include "game/screens/ScreenLoader.h"

#include "game/editor/Screen_Editor.h"
#include "game/editor/Screen_EditorLevelSelect.h"
#include "game/editor/Screen_EditorObjectEditor.h"
#include "game/editor/Screen_EditorObjectSelect.h"
#include "game/screens/Screen_Achievements.h"
#include "game/screens/Screen_AchievementsTest.h"
#include "game/screens/Screen_AnimationTest.h"
#include "game/screens/Screen_Collectibles.h"
#include "game/screens/Screen_ComicStrip.h"
#include "game/screens/Screen_Credits.h"
#include "game/screens/Screen_DebugMenu.h"
#include "game/screens/Screen_DeruzEzuv.h"
#include "game/screens/Screen_Dialogue.h"
#include "game/screens/Screen_FullScreenAlert.h"
#include "game/screens/Screen_Game.h"
#include "game/screens/Screen_GameTransition.h"
#include "game/screens/Screen_Hub.h"
#include "game/screens/Screen_Languages.h"
#include "game/screens/Screen_LevelSelect.h"
#include "game/screens/Screen_LevelResults.h"
#include "game/screens/Screen_MainMenu.h"
#include "game/screens/Screen_MenuBackground.h"
#include "game/screens/Screen_Pause.h"
#include "game/screens/Screen_PerformanceTest.h"
#include "game/screens/Screen_ScrollGroup.h"
#include "game/screens/Screen_Settings.h"
#include "game/screens/Screen_Story.h"
#include "game/screens/Screen_SettingsBackground.h"
#include "game/screens/Screen_SettingsProfile.h"
#include "game/screens/Screen_SettingsReset.h"
#include "game/screens/Screen_WorldSelect.h"

#include "Ostra/Screens/ScreenManager.h"

namespace Tarrow {

namespace {

// A plain function pointer, which the table's lambdas convert to because they capture nothing. A
// maker that needs an argument has to write it into its body, as the scroll group's does.
typedef Ostra::GameScreen* (*ScreenMaker)();

// Ties a screen number to its class. createScreen calls the maker directly, so a row needs one
// before its number is asked for.
struct ScreenKind {
    unsigned type;
    char const* className;
    ScreenMaker make;  // null while the class does not exist
};

// Every screen of the game. A screen class that comes into being gets its
// maker here (for example `[]() -> Ostra::GameScreen* { return new
// Screen_Credits(); }`); every class is built with its default constructor
// except Screen_ScrollGroup, which is given its number (524: the transition
// page, not an achievements or collectibles page).
ScreenKind const kScreenKinds[] = {
    {ST_ACHIEVEMENTS, "Tarrow::Screen_Achievements",
     []() -> Ostra::GameScreen* { return new Screen_Achievements(); }},
    {ST_ACHIEVEMENTS_TEST, "Tarrow::Screen_AchievementsTest",
     []() -> Ostra::GameScreen* { return new Screen_AchievementsTest(); }},
    {ST_ANIMATION_TEST, "Tarrow::Screen_AnimationTest",
     []() -> Ostra::GameScreen* { return new Screen_AnimationTest(); }},
    {ST_COLLECTIBLES, "Tarrow::Screen_Collectibles",
     []() -> Ostra::GameScreen* { return new Screen_Collectibles(); }},
    {ST_CREDITS, "Tarrow::Screen_Credits", []() -> Ostra::GameScreen* { return new Screen_Credits(); }},
    {ST_DEBUG_MENU, "Tarrow::Screen_DebugMenu", []() -> Ostra::GameScreen* { return new Screen_DebugMenu(); }},
    {ST_DIALOGUE, "Tarrow::Screen_Dialogue", []() -> Ostra::GameScreen* { return new Screen_Dialogue(); }},
    {ST_COMIC_STRIP, "Tarrow::Screen_ComicStrip", []() -> Ostra::GameScreen* { return new Screen_ComicStrip(); }},
    {ST_EDITOR, "Tarrow::Screen_Editor", []() -> Ostra::GameScreen* { return new Screen_Editor(); }},
    {ST_EDITOR_LEVEL_SELECT, "Tarrow::Screen_EditorLevelSelect",
     []() -> Ostra::GameScreen* { return new Screen_EditorLevelSelect(); }},
    {ST_EDITOR_OBJECT_EDITOR, "Tarrow::Screen_EditorObjectEditor",
     []() -> Ostra::GameScreen* { return new Screen_EditorObjectEditor(); }},
    {ST_EDITOR_OBJECT_SELECT, "Tarrow::Screen_EditorObjectSelect",
     []() -> Ostra::GameScreen* { return new Screen_EditorObjectSelect(); }},
    {ST_FULL_SCREEN_ALERT, "Tarrow::Screen_FullScreenAlert",
     []() -> Ostra::GameScreen* { return new Screen_FullScreenAlert(); }},
    {ST_GAME, "Tarrow::Screen_Game", []() -> Ostra::GameScreen* { return new Screen_Game(); }},
    {ST_HUB, "Tarrow::Screen_Hub", []() -> Ostra::GameScreen* { return new Screen_Hub(); }},
    {ST_LEVEL_SELECT, "Tarrow::Screen_LevelSelect",
     []() -> Ostra::GameScreen* { return new Screen_LevelSelect(); }},
    {ST_MAIN_MENU, "Tarrow::Screen_MainMenu", []() -> Ostra::GameScreen* { return new Screen_MainMenu(); }},
    {ST_MENU_BACKGROUND, "Tarrow::Screen_MenuBackground",
     []() -> Ostra::GameScreen* { return new Screen_MenuBackground(); }},
    {ST_MENU_OVERLAY, "Tarrow::Screen_MenuOverlay",
     []() -> Ostra::GameScreen* { return new Screen_MenuOverlay(); }},
    {ST_PERFORMANCE_TEST, "Tarrow::Screen_PerformanceTest",
     []() -> Ostra::GameScreen* { return new Screen_PerformanceTest(); }},
    {ST_POPUP, "Tarrow::Screen_Popup", []() -> Ostra::GameScreen* { return new Screen_Popup(); }},
    {ST_PUPPET_SHOW, "Tarrow::Screen_PuppetShow", []() -> Ostra::GameScreen* { return new Screen_PuppetShow(); }},
    {ST_SCROLL_GROUP, "Tarrow::Screen_ScrollGroup",
     []() -> Ostra::GameScreen* { return new Screen_ScrollGroup(ST_SCROLL_GROUP); }},
    {ST_SETTINGS, "Tarrow::Screen_Settings", []() -> Ostra::GameScreen* { return new Screen_Settings(); }},
    {ST_SETTINGS_BACKGROUND, "Tarrow::Screen_SettingsBackground",
     []() -> Ostra::GameScreen* { return new Screen_SettingsBackground(); }},
    {ST_SETTINGS_PROFILE, "Tarrow::Screen_SettingsProfile",
     []() -> Ostra::GameScreen* { return new Screen_SettingsProfile(); }},
    {ST_SETTINGS_RESET, "Tarrow::Screen_SettingsReset",
     []() -> Ostra::GameScreen* { return new Screen_SettingsReset(); }},
    {ST_WORLD_SELECT, "Tarrow::Screen_WorldSelect",
     []() -> Ostra::GameScreen* { return new Screen_WorldSelect(); }},
    {ST_DERUZ_EZUV, "Tarrow::Screen_DeruzEzuv", []() -> Ostra::GameScreen* { return new Screen_DeruzEzuv(); }},
    {ST_GAME_TRANSITION, "Tarrow::Screen_GameTransition",
     []() -> Ostra::GameScreen* { return new Screen_GameTransition(); }},
    {ST_LANGUAGES, "Kessel::Screen_Languages", []() -> Ostra::GameScreen* { return new Kessel::Screen_Languages(); }},
};

// Searches from the top and stops at the first match, so a second row with the same number would
// never be reached. The order of the rows does not matter otherwise. The returned pointer leads
// into the constant table: it stays valid for the whole run and must not be deleted. Null means
// the number has no row.
ScreenKind const* findKind(unsigned type)
{
    for (ScreenKind const& kind : kScreenKinds) {
        if (kind.type == type) {
            return &kind;
        }
    }
    return nullptr;
}

}  // namespace

// The manager's way in. The data must be a valid request, as it is used without a null test.
// Despite its name, screenName holds the number that createScreen takes. The result is written in
// every case, so an unknown number sets the request's screen to null.
void ScreenLoader::screenFromName(void* data)
{
    auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
    request->screen = createScreen(request->screenName);
}

// Each call makes a separate object, so asking twice for the same number gives two screens, and
// the caller has to see that each is deleted.
Ostra::GameScreen* ScreenLoader::createScreen(unsigned type)
{
    ScreenKind const* kind = findKind(type);
    return kind ? kind->make() : nullptr;
}

bool ScreenLoader::isScreenType(unsigned type) { return findKind(type) != nullptr; }

// Uses the same test as isScreenType, so the two agree. That fits the table, in which each row has
// a maker.
bool ScreenLoader::canCreate(unsigned type)
{
    return findKind(type) != nullptr;
}

// The text is a string literal, so it can be kept without copying, and it is not null even for an
// unknown number. The prefix is part of the text and differs by row: the languages screen is under
// Kessel, the others under Tarrow.
char const* ScreenLoader::className(unsigned type)
{
    ScreenKind const* kind = findKind(type);
    return kind ? kind->className : "";
}

// Can be called repeatedly. The first call makes the loader and its callback, and later calls
// return that same callback. The loader is never deleted, because the callback goes on using it
// for as long as the manager may call.
Ostra::SharedPtr<Ostra::Callback> ScreenLoader::install()
{
    static ScreenLoader* sLoader = nullptr;
    static Ostra::SharedPtr<Ostra::Callback> sCallback;
    if (!sLoader) {
        sLoader = new ScreenLoader();
        sCallback = Ostra::makeCallback(sLoader, &ScreenLoader::screenFromName);
    }
    // Looks for the very same callback object, not an equal one, which is why it is kept in a
    // static. A new callback made on each call would never match and would be registered again
    // every time. If the manager's list has lost the entry since the last call, the loop finds
    // nothing and the callback is added again.
    for (auto const& entry : Ostra::ScreenManager::mLoaderFunctions) {
        if (entry.second.get() == sCallback.get()) {
            return sCallback;
        }
    }
    Ostra::ScreenManager::addScreenLoader(sCallback, kLoaderPriority);
    return sCallback;
}

}  // namespace Tarrow
