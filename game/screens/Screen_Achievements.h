// Tarrow::Screen_Achievements — the achievements page (screen 500), a content
// page of the scroll group pushed by the transition page 524.
//
// One tab holds every achievement of the engine's store, in the store's order,
// three to a row, each row headed by the title of a level pack (and rows after
// the first by a separator). An earned achievement shows its own picture, an
// unearned one the picture of label 8000. An earned achievement the player has
// not looked at ("HasViewed" 0 in the save database) carries a "new" badge
// until it is pressed. Pressing an achievement opens the dialogue (506) with
// its name and description; for an unearned one tied to a level the dialogue
// offers to play it ("ID" 19), and a yes starts the level three updates later.
// Button 151 opens the platform's achievements view when the shell says there
// is one (111 {"hasAchievementsUI" 1}); 150 goes back.
//
// Messages (category 16): 13 (page view) and 33 {"ScreenName" 500} on enter,
// 110 once the list is built, 1 from button 151. Taken: 14 with "ID" 19, 111.
// The page listens through two receivers (its own and the scroll group's),
// so a message it does not consume reaches it twice.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/Screen_ScrollGroup.h"

#include <string>
#include <vector>

namespace Tarrow {

class Screen_Achievements : public Screen_ScrollGroup {
public:
    enum WidgetId : int {
        kBackButton = 150,
        kPlatformViewButton = 151,
        kRowTitleTemplate = 1000,
        kSeparatorTemplate = 1500,
        kItemColumn0 = 2000,
        kItemColumn1 = 3000,
        kItemColumn2 = 4000,
        kBadgeTemplate = 6000,
        kUnearnedPicture = 8000,
    };
    static constexpr int kDialogueId = 19;

    // Text keys of the tab titles (one).
    static std::vector<std::string> TAB_NAMES;

    Screen_Achievements();
    ~Screen_Achievements() override;

    // The scroll group's enter, 13, the tile speed, the layout, 33.
    void enter() override;
    // Nothing (the frame's own exit belongs to the transition page).
    void exit() override;
    // The scroll group's update, then the countdown to the chosen level.
    void update(float dt, bool isTop) override;
    // Ignores the list.
    void loadPropertyList(Ostra::PropertyList const& list) override;
    // Tab buttons make no sound while there is a single tab.
    void handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event) override;
    // 14 with "ID" 19 (after a press): the countdown; 111: button 151. See the header.
    bool messageRx(Ostra::Message const& message) override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    ButtonInfo* mSelectedItem;  // in mButtonInfos; not owned
    int mCountdown;             // updates left before the chosen level starts

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    // Passes the messages of the second receiver to the page.
    class SecondReceiver : public Ostra::MessageReceiver {
    public:
        explicit SecondReceiver(Screen_Achievements& page);
        bool messageRx(Ostra::Message const& message) override;

    private:
        Screen_Achievements& mPage;
    };

    void _pressItem(int id);
    void _startChosenLevel();

    SecondReceiver mSecondReceiver;
};

}  // namespace Tarrow
