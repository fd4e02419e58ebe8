// Tarrow::Screen_SettingsProfile — the account page (screen 527), reached
// from the settings page over the settings backdrop.
//
// Rows, top to bottom: the button to the reset page (110, always shown), the
// log-out buttons of Facebook (120) and Twitter (125), the cloud switch row
// (group 129: toggle 130, state label 132, caption 133) and the Facebook posts
// switch row (group 139: toggle 140, label 142, caption 143). A row other than
// the first shows only when the shell reports its service logged in or
// available (answers 85, 63, 56 to the questions 84, 62, 55 sent once the
// layout has loaded); a row that is removed fades out for half a second, then
// shrinks away along a sine ease while the rows below close the gap. Button
// 1000 (clear the cloud copy) stays hidden; 1001 (log out of the developer
// file source) shows when answer 8 reports a login.
// Layout "/Tarrow/Data/SN_SettingsProfile.xml".
//
// Messages (category 16): sends 33 {"ScreenName" 527} on enter; 84, 7, 62, 55
// after the load; 65 (Facebook log-out), 58 (Twitter), 104 (clear the cloud
// copy), 9 (developer log-out) from the buttons; 83 on exit while CloudSync is
// on. Consumes 8, 56, 63 and 85.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Utilities/Message.h"

#include <utility>
#include <vector>

namespace Tarrow {

class Screen_SettingsProfile : public KSScreen, public Ostra::MessageReceiver {
public:
    enum WidgetId : int {
        kBackButton = 100,
        kResetButton = 110,
        kFacebookLogoutButton = 120,
        kTwitterLogoutButton = 125,
        kCloudRow = 129,
        kCloudToggle = 130,
        kCloudLabel = 132,
        kCloudCaption = 133,
        kFacebookPostsRow = 139,
        kFacebookPostsToggle = 140,
        kFacebookPostsLabel = 142,
        kFacebookPostsCaption = 143,
        kClearCloudButton = 1000,
        kDeveloperLogoutButton = 1001,
    };

    Screen_SettingsProfile();
    ~Screen_SettingsProfile() override;

    // Builds the interface, then sends 33 {"ScreenName" 527}.
    void enter() override;
    // Sends 83 while CloudSync is on (the shell pulls the cloud copy).
    void exit() override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Widgets, then (unless a transition runs) the rows' timers.
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    // The shell's answers 8, 56, 63 and 85 (consumed whatever their values).
    bool messageRx(Ostra::Message const& message) override;
    // Once: back to the settings page.
    void backKeyPressed() override;

    // Advances the removals by dt and lays the rows out from the first row's position down.
    void _updateWidgetsUsingTimer(float dt);
    // Refresh the state label of the cloud switch and of the posts switch.
    void _updateCloudButton();
    void _updateFacebookPostsToggle();

    // (row widget, timer): 0 shown, -1 hidden, 1..0 being removed.
    std::vector<std::pair<Ostra::Widget*, float>> mRows;
    bool mBackHandled;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _showRow(int widgetId);
    void _removeRow(int widgetId);
};

}  // namespace Tarrow
