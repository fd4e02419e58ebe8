// Tarrow::Screen_Credits — the credits page (screen 504), over the settings
// backdrop, reached from the settings page.
//
// It shows the layout "/Tarrow/Data/SN_Credits.xml" with two tiled bands (20,
// 21) that sway sideways with the same 6-pi-second period and a 2 s lag, the
// application's version in label 200 (whose layout text holds one "%s" where
// the version goes), buttons that open the terms of use (300), the privacy
// policy (301) and the customer-support page (402) in the browser, a button
// that plays one fixed level (30) and the back button (50). Widgets 400-403
// share one text scale.
//
// Messages (category 16): 13 page view and 34 (hide the banner) on enter, 19
// (the version question) once the layout is in, 28 {"URLName" 4, 5, 6} from
// the web buttons. The version answer (20) is read but not consumed.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Utilities/Message.h"

#include <string>

namespace Ostra {
class Widget_Label;
}

namespace Tarrow {

class Screen_Credits : public KSScreen, public Ostra::MessageReceiver {
public:
    enum WidgetId : int {
        kTopBand = 20,
        kBottomBand = 21,
        kPlayLevelButton = 30,
        kBackButton = 50,
        kVersionLabel = 200,
        kTermsButton = 300,
        kPrivacyButton = 301,
        kFirstSharedScale = 400,
        kSupportButton = 402,
        kLastSharedScale = 403,
    };
    static char const* const kLevelFile;  // "/Tarrow/Levels/s1_water_level"

    Screen_Credits();
    ~Screen_Credits() override;

    // Page view, the layout, then 34 (no banner here).
    void enter() override;
    void exit() override;
    // Widgets, then the bands' sway.
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    // Once: back to the settings page.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    // The version answer (20) fills label 200; never consumes.
    bool messageRx(Ostra::Message const& message) override;

    // `format` with its first "%s" replaced by `value` and "%%" read as "%";
    // any other "%" stays as written. At most 127 characters.
    static std::string formatVersion(std::string const& format, std::string const& value);

    float mSwayPhase;  // seconds; -1 when the page is made, never reset
    Ostra::Widget_Label* mBandTop;
    Ostra::Widget_Label* mBandBottom;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _fitRussianPrivacyButton();
};

}  // namespace Tarrow
