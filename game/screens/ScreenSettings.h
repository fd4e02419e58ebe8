// Tarrow::ScreenSettings — the one place where the game changes screens, and
// the text helpers every screen uses to fill its labels.
//
// Navigation: each go* operation queues pops and pushes of screen numbers
// (Tarrow::ScreenTypes) on Ostra::ScreenManager and commits them in one of
// four ways:
//   at once  ScreenManager::commitScreenChanges(): applied at the next update;
//   fade     transition 1 for TC::DEFAULT_TRANSITION_FADE_LENGTH (0.5 s);
//   iris     transition 4 for 0.5 s with the iris texture;
//   slide    an optional first transition (1 fade, or 4 iris) and the widget
//            slide 5, for 1.0 s, while the menu backdrop moves along.
// Behind a transition the stack changes when the first transition has covered
// the screen. The menus share one backdrop (519) and the settings screens
// another (526): navigation pops down to the backdrop and pushes the new screen
// over it, so the backdrop stays alive between menus. Stack queries see the
// stack as it is now, before the queued operations. A pushed screen receives
// its property list in loadPropertyList before enter.
//
// Every fade, iris and slide but the short fade shows the localized word
// "LOADING" in the "outlined" font. Nothing here keeps state; everything runs
// on the main thread. Numbers that build no screen are left to the factory
// (the push then does nothing).
//
// Text helpers (defined in LabelTextHelpers.cpp): fit a label's text to its
// box at a size that follows the device, give a range of labels one common
// text scale, and clone template labels and buttons into lists.
#pragma once

#include "game/screens/ScreenTypes.h"
#include "Ostra/Graphics/GUI/WidgetTypes.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/PropertyList.h"

#include <string>

namespace Ostra {
class WidgetManager;
class Widget_Label;
class Widget_PushButton;
}  // namespace Ostra

namespace Tarrow {

class MenuBackdrop;

class ScreenSettings {
public:
    // Transition numbers navigation uses (the engine's factory makes them).
    enum TransitionNumber : unsigned {
        kFadeTransition = 1,
        kIrisTransition = 4,
        kWidgetSlideTransition = 5,
    };
    static char const* const kIrisTexture;  // "/Tarrow/Textures/ui_iris.png"

    // --- navigation ---

    // Pops every screen and pushes the main menu ("FirstLoad" 1 on the first
    // load; "PlayIntro" 0 when leaving the settings). At once on the first
    // load; a slide when a backdrop was up (the menu backdrop moves up); else
    // a full fade.
    static void goMainMenu(bool firstLoad);
    // The world select (531) as a menu screen; coming back from a story screen
    // it is told to dolly to the pack after the current one.
    static void goChapterSelect(bool forward, Ostra::PropertyList list);
    // The level select (517) as a menu screen.
    static void goLevelSelect(bool forward);
    // Leaves a level for the menus: the level select of the current pack, or
    // the world select when no pack with levels is current (a level outside
    // every pack has no level list to return to). A non-empty `dialogue` (the
    // properties of the message box, 506) shows over the menu once it is up.
    static void goBackFromLevel(Ostra::PropertyList dialogue);
    // Pushes the transition page (524) towards the collectibles, at once.
    static void goCollectibles(int widgetPressed);
    // As goCollectibles; with `withType`, "BonusLevelType" names the
    // collectible type of the current bonus level (0 when none matches).
    static void goCollectiblesWithType(int widgetPressed, bool withType);
    // Pushes the transition page (524) towards the achievements, at once.
    static void goAchievements(int widgetPressed);
    // Reveals the game screen (513), or pushes a new one with `list` (which
    // names the level). A slide from a backdrop, an iris from the results
    // popup, otherwise a full fade.
    static void goGame(Ostra::PropertyList list);
    // Pushes the pause overlay (520), at once.
    static void goGameMenu(Ostra::PropertyList list);
    // Pushes the results popup (522) behind an iris.
    static void goLevelResults(Ostra::PropertyList list);
    // Pushes the dialogue box (506), at once.
    static void goDialogue(Ostra::PropertyList list);
    // Plays the pack's payoff cutscene when "/Tarrow/Payoffs/payoff_<n>.puppetshow"
    // exists (story screen 523, iris); otherwise the world select, dollied to
    // the next pack. May finish before it returns.
    static void goPayoff(int packIndex);
    // Pushes the earlier game's demo offer (532), at once.
    static void goDemoOffer(Ostra::PropertyList list);
    // Settings screens over the settings backdrop, sliding.
    static void goSettings(bool forward, Ostra::PropertyList list);
    static void goSettingsProfile(bool forward);
    static void goSettingsReset(bool forward);
    static void goCredits(bool forward);
    // Pops every screen and pushes the editor's level list (509): at once when
    // one is on the stack, else a full fade.
    static void goEditorLevelSelect(Ostra::PropertyList list);
    // Pushes the debug menu (505) with "ShowVersion", at once.
    static void goDebugMenu(bool showVersion);
    // Pushes the frame-rate test (521), at once.
    static void goPerformanceTest();
    // Pops every screen and, behind a fade (full or short), pushes again every
    // screen below the top `keepTop` ones, bottom first, each with `list`; the
    // top ones are dropped. A negative keepTop counts as 0.
    static void refreshStack(Ostra::PropertyList list, int keepTop, bool fullFade);

    // --- text helpers ---

    // Breaks the label's text into lines that fit its box (size less paddings)
    // in the "normal" font, starting from textSize lines of
    // TC::DESIRED_TEXT_LINE_HEIGHT units times the device factor and shrinking
    // until the lines fit; both text scales become the scale used. Nothing
    // happens without a label or a usable "normal" font.
    static void wrapTextInLabel(Ostra::Widget_Label* label, float textSize);
    // Gives every included widget of firstId..lastId the smallest text scale
    // among the included ones with text. `which`: WT_LABEL, WT_PUSH_BUTTON, or
    // -1 for both. Nothing when no included widget has text.
    static void setTextToSmallestScale(Ostra::WidgetManager* manager, int firstId, int lastId, int which);
    // A copy of `tmpl` named newId, moved by offset x index, with the texture
    // "/Tarrow/Textures/" + bgTexture and the (localized) text when given.
    // Null when a required text or texture is empty, or the template is
    // missing or has child nodes. The caller owns the copy (and usually adds it
    // to its widget manager).
    static Ostra::Widget_Label* copyAndFormatLabel(Ostra::Widget_Label* tmpl, int newId, int index,
                                                   Ostra::Vector2 const& offset, std::string const& text,
                                                   std::string const& bgTexture, bool textRequired,
                                                   bool textureRequired, bool localize);
    // The same for a push button, with its normal and highlight textures.
    static Ostra::Widget_PushButton* copyAndFormatButton(Ostra::Widget_PushButton* tmpl, int newId, int index,
                                                         Ostra::Vector2 const& offset, std::string const& text,
                                                         std::string const& normalTexture,
                                                         std::string const& highlightTexture, bool textRequired,
                                                         bool localize);

    // --- parts of the navigation, public for the screens and tests ---

    // Queues non-forced pops from the top down to the first screen of `type`
    // and returns 1; when there is none (every screen popped) queues a push of
    // `type` with `list` and returns 0.
    static int _popToRevealScreen(ScreenTypes type, Ostra::PropertyList list);
    // "pauseLength" 0; with `full` the "LOADING" caption keys too.
    static void _setDefaultTransitionProperties(Ostra::PropertyList& list, bool full);
    // "slideDirection" (0, -1) going forward, (0, 1) going back.
    static void _setSlideDirectionProperties(Ostra::PropertyList& list, bool forward);
    // The caption's scale: 0.5 on a screen 320 units wide growing to 1.0 at 768 and wider.
    static float _loadingTextScale();
    // The menu backdrop on the stack now, or null.
    static MenuBackdrop* _menuBackdrop();
    // The file-check answer of goPayoff (a FileExistsCallbackParameters*).
    static void _payoffFileExists(void* data);

private:
    ScreenSettings() = delete;

    static void _goMenuScreen(ScreenTypes type, bool forward, Ostra::PropertyList list);
    static void _goSettingsScreen(ScreenTypes type, bool forward, Ostra::PropertyList list);
    static void _pushTransitionPage(ScreenTypes next, int widgetPressed, Ostra::PropertyList list);
    static int _bonusLevelCollectibleType();
    static void _slideCommitScreen(Ostra::PropertyList list, int firstTransition);
    static void _irisCommitScreen();
    static void _fadeCommitScreen(bool full);
};

}  // namespace Tarrow
