// Tarrow::ScreenTypes — the number of every screen of the game. A screen's
// number is also its name on the engine's screen stack (GameScreen::mName),
// so ScreenManager::getScreenWithName finds a screen by it. The earlier game
// keeps its own numbers below 500. 514, 516, 529 and 530 name no screen.
#pragma once

namespace Tarrow {

// Numbers below this one belong to the earlier game's screens.
inline constexpr unsigned kFirstScreenType = 500;

enum ScreenTypes : unsigned {
    ST_ACHIEVEMENTS = 500,             // achievements list
    ST_ACHIEVEMENTS_TEST = 501,        // debug achievement stepper
    ST_ANIMATION_TEST = 502,           // debug skeleton viewer
    ST_COLLECTIBLES = 503,             // collectibles list
    ST_CREDITS = 504,                  // credits
    ST_DEBUG_MENU = 505,               // debug menu
    ST_DIALOGUE = 506,                 // the modal question box
    ST_COMIC_STRIP = 507,              // comic strip
    ST_EDITOR = 508,                   // level editor
    ST_EDITOR_LEVEL_SELECT = 509,      // the editor's level list
    ST_EDITOR_OBJECT_EDITOR = 510,     // editor of one object definition
    ST_EDITOR_OBJECT_SELECT = 511,     // the editor's object palette
    ST_FULL_SCREEN_ALERT = 512,        // full-screen alert
    ST_GAME = 513,                     // the in-level game screen
    ST_HUB = 515,                      // hub
    ST_LEVEL_SELECT = 517,             // level select
    ST_MAIN_MENU = 518,                // main menu
    ST_MENU_BACKGROUND = 519,          // backdrop under the menus
    ST_MENU_OVERLAY = 520,             // pause overlay
    ST_PERFORMANCE_TEST = 521,         // frame-rate test
    ST_POPUP = 522,                    // level results popup
    ST_PUPPET_SHOW = 523,              // story (cutscene) screen
    ST_SCROLL_GROUP = 524,             // transition page in front of achievements and collectibles
    ST_SETTINGS = 525,                 // settings
    ST_SETTINGS_BACKGROUND = 526,      // backdrop under the settings screens
    ST_SETTINGS_PROFILE = 527,         // profile (cloud and social) settings
    ST_SETTINGS_RESET = 528,           // reset screen
    ST_WORLD_SELECT = 531,             // world (level pack) select
    ST_DERUZ_EZUV = 532,               // offer and download of the earlier game's demo
    ST_GAME_TRANSITION = 533,          // transition screen between the two games
    ST_LANGUAGES = 534,                // language picker
};

}  // namespace Tarrow
