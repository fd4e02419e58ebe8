// Tarrow::Screen_Collectibles — the collection album (screen 503), a content
// page of the scroll group pushed by the transition page 524.
//
// The save database's CollectibleInfo table fills it: one tab per collectible
// type (titles from TAB_NAMES), three collectibles to a row in the table's
// order. A found collectible shows its icon, one not found the placeholder of
// its type and column (labels 8100 + 3 x type + column). A found collectible
// not yet looked at carries a "new" badge, and its tab a marker while another
// tab shows. Pressing a found collectible opens the dialogue (506) with its
// name, description and full picture; one not found only jiggles.
//
// At the third collectible of every row stands a bonus-level button: the
// level is the last non-empty LevelFile met in the table's order. A complete
// row (all three found) shows its number, starts its level when pressed and,
// the first time the album sees it complete, unlocks the level and reports
// "ACH_ONE_BONUS"; an incomplete row's button says the level is locked.
// Button 8300 starts one fixed level; 150 goes back.
//
// Only types 0 up to the number of tab titles less one are shown; a
// collectible of any other type is left out of the album (and logged).
//
// Messages (category 16): 13 (page view) and 33 {"ScreenName" 503} on enter;
// none is consumed. The page listens through two receivers.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/Screen_ScrollGroup.h"

#include <string>
#include <vector>

namespace Tarrow {

class Screen_Collectibles : public Screen_ScrollGroup {
public:
    enum WidgetId : int {
        kBackButton = 150,
        kRowLabelTemplate = 1000,
        kSeparatorTemplate = 1500,
        kItemColumn0 = 2000,
        kItemColumn1 = 3000,
        kItemColumn2 = 4000,
        kBonusTemplate = 5000,
        kBadgeTemplate = 6000,
        kBonusLabelTemplate = 7300,
        kFirstPlaceholder = 8100,
        kBonusLookNeverFinished = 8200,
        kBonusLookFinished = 8201,
        kBonusLookLocked = 8202,
        kExtraLevelButton = 8300,
    };
    static char const* const kExtraLevel;  // "/Tarrow/Levels/s2_rollercoaster_the_level"

    // Text keys of the tab titles by collectible type.
    static std::vector<std::string> TAB_NAMES;

    Screen_Collectibles();
    ~Screen_Collectibles() override;

    // The scroll group's enter, 13, the tile speed, the layout, 33.
    void enter() override;
    // Nothing (the frame's own exit belongs to the transition page).
    void exit() override;
    // "CurrentTabValue" opens that tab.
    void loadPropertyList(Ostra::PropertyList const& list) override;
    // Tab buttons make no sound while there is a single tab.
    void handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event) override;
    // Consumes nothing.
    bool messageRx(Ostra::Message const& message) override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // Dialogue text keys of a collectible of `type` named `baseName`.
    static std::string headerKey(int type, std::string const& baseName);
    static std::string bodyKey(int type, std::string const& baseName);

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    class SecondReceiver : public Ostra::MessageReceiver {
    public:
        explicit SecondReceiver(Screen_Collectibles& page);
        bool messageRx(Ostra::Message const& message) override;

    private:
        Screen_Collectibles& mPage;
    };

    // Makes the bonus-level button of the row ending at result position p.
    void _addBonusButton(int position, int row, int collectibleId, int tab, bool rowComplete,
                         std::string const& level, Ostra::Vector2 const& spacing,
                         std::map<Ostra::Widget*, int>& itemTabs);
    void _pressItem(int id);

    SecondReceiver mSecondReceiver;
};

}  // namespace Tarrow
