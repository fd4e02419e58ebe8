// The showcase's screens by name, and the stops of the showcase tour.
//
// Every screen of the program is listed once, in the table of Screens.cpp; one
// screen loader made from that table turns a name into a new screen for the
// screen manager. A stop is what the player sees at one point of the tour:
// one screen, or a screen with Pip standing over it. goTo replaces the whole
// stack with a stop, hidden behind a transition or at once.
#pragma once

#include <string>

namespace Ostra {
class GameScreen;
}  // namespace Ostra

namespace Showcase {

// Names the screens are pushed under.
enum ScreenName : unsigned {
    SCREEN_WIDGET_TEST = 1,  // TestScreen
    SCREEN_CHARACTER = 2,    // CharacterScreen: Pip over the screen below
    SCREEN_MENU = 3,         // MenuScreen
    SCREEN_STAGE = 4,        // StageScreen (Pip stands over it)
    SCREEN_COMIC = 5,        // ComicScreen
};

enum class Stop {
    Menu,        // the showcase menu
    Pip,         // the stage with Pip, ribbons and speech
    Comic,       // the comic strip
    WidgetTest,  // the widget test screen with Pip on its touch pad
};

// Transition ids of the engine (TransitionLoader) the tour uses.
enum TransitionKind : int {
    TRANSITION_NONE = -1,
    TRANSITION_FADE = 1,
    TRANSITION_SLIDE = 3,
    TRANSITION_IRIS = 4,
};

// Clears the bound framebuffer to the program's backdrop colour when `screen`
// is the bottom of the stack (Shell::clearToBackdrop). Screens call it first in their draw, so that a
// slide's snapshot of them is as opaque as the frame (the snapshot starts
// transparent, and the live screens would show through it).
void drawBackdrop(Ostra::GameScreen const* screen);

// Registers the showcase's screen loader with the screen manager (once per
// manager reset; a second call in the same life adds nothing).
void registerScreens();

// "menu", "pip", "comic", "widgets"; false for another text.
bool parseStop(std::string const& text, Stop& stop);

// Queues the pops and pushes that put `stop` in place of every screen on the
// stack and commits them behind `transition` (TRANSITION_NONE: at the next
// update). Ignored (false) while a transition runs or changes are queued, so
// a second tap cannot stack a second change.
bool goTo(Stop stop, TransitionKind transition);

}  // namespace Showcase
