// Tarrow::Screen_Hub — the menu between the main menu and the world select
// (screen 515): one row per HubInfo record of the save database, each a door
// into a storyline, in one vertically scrolling column above the tube and the
// door of Screen_TubeScreen.
//
// A row with ID n shows, from the record: a title image (1900 + n, only with
// a TitleTexture), its main button (1000 + n), a frame (1800 + n), a plain
// label (1100 + n), two text lines (1200 + n, 1300 + n; "%d" in them becomes
// the storyline's level count), a star counter (1400 + n numbers, 1500 + n
// character; the numbers from the storyline or from StarSQL1/StarSQL2), an
// item counter (1600 + n, 1700 + n; from ItemSQL1/ItemSQL2, shown only when
// at least one item is found), a text button (2000 + n; shut for storylines
// other than the main one until the player has a star there) and an alert
// button (2300 + n, only with an AlertText). Rows stand one spacing apart
// below the templates; with more than two rows the column scrolls (101).
//
// Pressing a row's main or text button clears its alert, makes its storyline
// current and opens the door; then the world select follows, or, while the
// main storyline has no star yet, its first pack "LP_ONE" starts directly. The
// row with ID 80 and no storyline asks the shell about the earlier game's
// demo (46 → 47). An alert button opens the news dialogue (ID 14). The first
// update asks for the network (29); the answer runs the rate prompt (ID 4).
// Messages the hub does not handle put the main storyline back.
// Back (50, or the back key) goes to the main menu once.
//
// The HubInfo SQL fragments are content run as they stand: only the first
// column of their first row is read.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/Screen_TubeScreen.h"
#include "Ostra/Utilities/Message.h"

#include <map>
#include <string>

namespace Tarrow {

class Screen_Hub : public Screen_TubeScreen, public Ostra::MessageReceiver {
public:
    enum WidgetId : int {
        kBackButton = 50,
        kContentGroup = 100,
        kScroller = 101,
        kContentTop = 102,
        kMainButton = 1000,
        kPlainLabel = 1100,
        kTextLine1 = 1200,
        kTextLine2 = 1300,
        kStarNumbers = 1400,
        kStarCharacter = 1500,
        kItemNumbers = 1600,
        kItemCharacter = 1700,
        kFrame = 1800,
        kTitle = 1900,
        kTextButton = 2000,
        kAlertButton = 2300,
    };
    // The kinds of row button ...
    enum HubAction : int {
        HA_MAIN = 1000,
        HA_TEXT = 2000,
        HA_ALERT = 2300,
    };
    // ... and the id bases of their widgets.
    enum WidgetNameHub : int {
        WNH_MAIN = 1000,
        WNH_TEXT = 2000,
        WNH_ALERT = 2300,
    };
    static std::map<HubAction, WidgetNameHub> const HUB_ACTION_TO_WIDGET_REF_MAP;

    struct ButtonInfo {
        int storyline = -1;
        std::string alertText;  // a text id; empty for none
    };

    static constexpr int kMainStoryline = 1000;
    static constexpr int kDemoRowId = 80;
    static constexpr int kNewsDialogueId = 14;

    Screen_Hub();
    ~Screen_Hub() override;

    // Layout; the current pack is forgotten.
    void enter() override;
    void exit() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void backKeyPressed() override;
    void _nextScreen() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    bool messageRx(Ostra::Message const& message) override;

    std::map<int, ButtonInfo> mButtonInfos;  // by HubInfo ID
    bool mNetworkStatusAsked;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    struct Row;
    void _buildRow(int index, Row const& row, Ostra::Vector2 const& spacing, int stars);
    void _placeContent();
};

}  // namespace Tarrow
