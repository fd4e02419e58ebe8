// Tarrow::Screen_GameTransition — the hand-over to the earlier game's demo (533).
//
// Pushed alone on an emptied stack (usually with "UnloadCharacters" = 1). It
// shows its layout ("/Tarrow/Data/SN_GameTransition.xml") for three counted
// updates; on the third it asks the shell to start the demo (message 99) and,
// with "UnloadCharacters", frees this game's heavy resources: the hero, the
// voice sounds, the sound manager and three texture atlases (then message
// 105). Afterwards it draws and does nothing until the demo replaces the
// stack. Updates made while a transition runs do not count.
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
    // Consumes nothing.
    bool messageRx(Ostra::Message const&) override { return false; }

    bool mUnloadCharacters;
    bool mUnloading;
    int mFrameCount;

protected:
    void _buildUI() override;
};

}  // namespace Tarrow
