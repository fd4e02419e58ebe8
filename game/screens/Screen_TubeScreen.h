// Tarrow::Screen_TubeScreen — the base of the menu screens the player leaves
// through a door: the hub (515), the world select (531) and the level select
// (517).
//
// What it adds to KSScreen:
//   - a door sprite and a door-frame sprite drawn between bands of widget
//     layers: layers up to 5 lie behind the door, 6 to 15 between door and
//     frame, 16 and up in front of the frame;
//   - _finalizeWidgets, which completes a loaded layout: a column of copies
//     of the tube segment label (10; the step between copies is the position
//     of 11 minus that of 10) covering the content (every widget with id 33 or
//     above, together with the screen rectangle), at most 12 copies named 12
//     and up, the upper half turned upside down; the door anchor (31) and the
//     door (30, kept at its offset from 31) placed centred just under the
//     content; both sprites made and stretched to the anchor's scaled size;
//     10, 11, 30 and 31 hidden;
//   - _openDoor, which plays the door's "OPEN" animation; when it ends the
//     subclass's _nextScreen moves on. A door that cannot play "OPEN" (its
//     sprite file lacks it, or the layout never finished) moves on at once,
//     so the screen can always be left.
//
// Each subclass loads its layout, builds its widgets and calls
// _finalizeWidgets once; it calls this class's update from its own update and
// draw(layer, false) from its draw. update and draw skip the sprites before
// they exist.
//
// Ownership: the screen owns both sprites; the anchor belongs to the widget
// manager. Main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {
class Sprite;
class Widget;
class Widget_Group;
}  // namespace Ostra

namespace Tarrow {

class Screen_TubeScreen : public KSScreen {
public:
    // Layout ids every tube screen provides.
    enum TubeWidgetId : int {
        kTubeSegmentTemplate = 10,
        kTubeSegmentStep = 11,
        kFirstTubeSegment = 12,
        kDoorWidget = 30,
        kDoorAnchorWidget = 31,
        kFirstContentWidget = 33,
    };
    static constexpr int kMaxTubeSegments = 12;
    // Touch priority of the tube segments.
    static constexpr int kSegmentPriority = 5;
    static char const* const kDoorSprite;       // "/Tarrow/Sprites/ui_door.sprite"
    static char const* const kDoorFrameSprite;  // "/Tarrow/Sprites/ui_door_frame.sprite"
    static char const* const kOpenAnimation;    // "OPEN"

    // No sprites, no anchor, offset zero, not opening.
    explicit Screen_TubeScreen(ScreenTypes type);
    // Deletes both sprites.
    ~Screen_TubeScreen() override;

    void enter() override;
    void exit() override;
    // Advances the door, then the frame (when they exist).
    void update(float dt, bool isTop) override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    using KSScreen::draw;
    // Draws the screen in bands (nothing in pass 0): widget layers up to 5,
    // the door, layers 6-15, the frame, layers 16 and up. The bool is unused.
    void draw(int layer, bool unused);

    // Completes the loaded layout (see the header comment). With a group, the
    // segments and widgets 30 and 31 join it. Needs widgets 10, 11, 30 and 31;
    // without them it logs and does nothing.
    void _finalizeWidgets(Ostra::Widget_Group* group);
    // Sets mDoorOpening and plays "OPEN" on the door; moves on at once when
    // the door cannot play it.
    void _openDoor();
    // Sprite events (SpriteAnimationEventCallbackParameters*): the end (4) of
    // an animation named "OPEN" calls _nextScreen.
    void _spriteAnimationEventCallback(void* data);
    // Goes on to the next screen once the door has opened.
    virtual void _nextScreen() = 0;

    Ostra::Sprite* mDoor;           // owned; none until _finalizeWidgets
    Ostra::Sprite* mDoorFrame;      // owned; none until _finalizeWidgets
    Ostra::Widget* mDoorAnchor;     // widget 31; not owned
    Ostra::Vector2 mDoorOffset;     // widget 30 minus widget 31, as laid out
    bool mDoorOpening;              // subclasses ignore widget events while set

    // --- shared by the door screens ---

    // What the rate prompt check (the shell's network answer, message 30) did.
    enum RatePromptOutcome : int {
        kRatePromptSkipped = 0,    // offline, not eligible, or no threshold row
        kRatePromptShown = 1,      // the threshold moved up and the dialogue (ID 4) opened
        kRatePromptNotYet = 2,     // eligible and online, but fewer levels finished than the threshold
    };
    // Dialogue id of the rate prompt.
    static constexpr int kRatePromptDialogueId = 4;
    // The rate prompt check on message 30 {"IsConnected"}: when the player is
    // eligible and has finished more levels than the stored threshold, the
    // threshold becomes the finished count + 10 and the dialogue opens.
    static RatePromptOutcome _checkRatePrompt(Ostra::PropertyList const& networkStatus);
    // The rate prompt's answer: message 13 with "message" yes or no, and the
    // prompt never comes again; yes also asks the shell for the review page
    // (message 28 {"URLName" 3}).
    static void _answerRatePrompt(bool yes);
    // The shell's answer about the earlier game's demo content (message 47):
    // every screen popped, then the hand-over screen (533) at once when the
    // content is there, or the demo's offer (532) behind a fade.
    static void _answerDemoContent(bool exists);
    // Sends message `id` of the game's category with `properties`.
    static void _send(int id, Ostra::PropertyList const& properties = Ostra::PropertyList());

protected:
    // Starts the sprite batch in layered mode.
    void _startBatch();
};

}  // namespace Tarrow
