// Tarrow::Screen_GameTransition — the hand-over to the earlier game's demo (533).
//
// Pushed alone on an emptied stack (usually with "UnloadCharacters" = 1). It
// shows its layout ("/Tarrow/Data/SN_GameTransition.xml") for three counted
// updates; on the third it asks the shell to start the demo (message 99).
// Only once the shell answers that the demo started (message 100, "started"
// 1) does it, with "UnloadCharacters", free this game's heavy resources: the
// hero, the voice sounds, the sound manager and three texture atlases (then
// message 105). When the start fails ("started" 0) the shell has brought this
// game's menus back with a notice, and nothing is freed; when nothing answers
// within kDemoAnswerTime, this screen puts the menus and a notice back itself.
// Updates made while a transition runs do not count.
//
// Main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Utilities/Message.h"

namespace Tarrow {

class Screen_GameTransition : public KSScreen, public Ostra::MessageReceiver {
public:
    // The update on which the hand-over happens (counted from 0).
    static constexpr int kHandOverFrame = 2;
    // How long the demo may take to answer the request (seconds).
    static constexpr float kDemoAnswerTime = 3.0f;
    // The shell's answer to the request (category 16).
    static constexpr int kDemoStartedMessage = 100;

    Screen_GameTransition();

    // Starts from scratch; "UnloadCharacters" = 1 asks for the unload.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Clears the notices and loads the layout.
    void enter() override;
    void exit() override {}
    void regainedTop() override {}
    // Counted updates while no transition runs; the hand-over on the third.
    void update(float dt, bool isTop) override;
    // The layout, for the first three counted updates only (not in layer 0).
    void draw(int layer) override;
    void backKeyPressed() override {}
    void handleEvent(int, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*) override {}
    // Hears the shell's answer; consumes nothing.
    bool messageRx(Ostra::Message const& message) override;

    bool mUnloadCharacters;
    bool mUnloading;
    int mFrameCount;
    bool mAwaitingDemo;     // the request is out and the shell has not answered yet
    float mAwaitingTime;
    int mDemoAnswer;        // -1 none yet, 0 the start failed, 1 the demo runs

protected:
    void _buildUI() override;

private:
    // What follows the request: the unload once the demo runs, or the way back.
    void _followRequest(float dt);
    void _unloadThisGame();
};

}  // namespace Tarrow
