// Kessel::ScreenId — the numbers of the earlier game's screens. A number is
// also the screen's name on the engine's stack, except the transition screen,
// which is pushed as 31 and names itself 19. The earlier game's numbers stay
// below 500, so its loader and the newer game's never serve the same number.
#pragma once

namespace Kessel {

enum ScreenId : unsigned {
    SCREEN_PLAY = 1,              // Screen_DozevAzed
    SCREEN_LEVEL_SELECT = 2,
    SCREEN_MAIN_MENU = 3,
    SCREEN_MENU_OVERLAY = 5,      // the pause overlay
    SCREEN_SETTINGS = 6,
    SCREEN_POPUP = 7,             // level results
    SCREEN_PUPPET_SHOW = 14,      // the intro cut-scene
    SCREEN_ANIMATION_TEST = 16,
    SCREEN_TRANSITION_NAME = 19,  // the name the transition screen carries
    SCREEN_FULL_SCREEN_ALERT = 22,
    SCREEN_GAME_TRANSITION = 31,  // the number the transition screen is pushed under
};

}  // namespace Kessel
