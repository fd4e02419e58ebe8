// Tarrow::Screen_SettingsReset — the page that erases the player's progress
// (screen 528), reached from the profile page over the settings backdrop.
//
// Eleven buttons (110-120) guard two secret sequences of three presses each:
// RESET_ORDER asks, through the dialogue box (506, "ID" 0, yes/no), whether
// to erase everything; VERSION_ORDER opens the debug menu. Every press
// jiggles its button. A wrong press plays the failure sound and starts again
// (with one step accepted when it is itself a first step). Layout
// "/Tarrow/Data/SN_SettingsReset.xml": 100 back, 110-120 the buttons, 200 the
// explanation (wrapped into its box) and 201 a label that takes 200's scale.
//
// The reset, on the dialogue's yes (message 14 with "ID" 0): the preferred
// language is read from the save database, message 27 asks the shell to
// replace the database with a fresh copy, the player-data mirror in memory
// is emptied and message 104 asks the cloud mirror to clear the cloud copy,
// every achievement goes back to 0, and a notice (dialogue "ID" 1, OK only)
// says it is done. When that notice is dismissed (message 16 with "ID" 1)
// the remembered language is written into the fresh database and, three
// updates later, the page goes back to the profile page. The audio settings
// in memory are left alone. Consumes 14 with "ID" 0 and 16 with "ID" 1 only.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Containers/RingBuffer.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"

namespace Tarrow {

class Screen_SettingsReset : public KSScreen, public Ostra::MessageReceiver {
public:
    enum WidgetId : int {
        kBackButton = 100,
        kFirstSequenceButton = 110,
        kLastSequenceButton = 120,
        kExplanationLabel = 200,
        kSecondLabel = 201,
    };
    // Dialogue ids of this page.
    static constexpr int kConfirmDialogueId = 0;
    static constexpr int kDoneDialogueId = 1;
    // The two access codes: button indices (id - 110), first entries differ.
    static int const RESET_ORDER[3];
    static int const VERSION_ORDER[3];

    Screen_SettingsReset();
    ~Screen_SettingsReset() override;

    // Asks for the jiggle curve, builds the interface, sends 33 {"ScreenName" 528}.
    void enter() override;
    void exit() override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void regainedTop() override;
    // The countdown after a reset, the widgets, the jiggles.
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    // Ignored while leaving or counting down; otherwise once back to the profile page.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    // The dialogue's answers; true for the two this page acts on.
    bool messageRx(Ostra::Message const& message) override;

    int mCountdown;     // updates until the page leaves after a reset; -1 idle
    int mSequenceMode;  // 0 none, 1 reset order, 2 version order
    Ostra::RingBuffer<int> mPresses;  // button indices accepted in the current sequence
    Ostra::Language mSavedLanguage;
    bool mRestoreLanguage;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;
    // Plays sound `index` of `group`, or a random one of the group for index -1.
    virtual void _playSound(int group, int index);

private:
    void _clearPresses();
    void _startSequence(int index);
    void _reset();
};

}  // namespace Tarrow
