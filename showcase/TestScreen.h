// The widget test screen: a layout screen showing /Tarrow/Data/SN_Test.xml
// (over its base layout and prototypes). Its buttons answer fingers and its
// status label says what was pressed; the touch pad's label counts the
// fingers on the pad.
#pragma once

#include "LayoutScreen.h"

#include <map>

namespace Ostra {
class Widget_Label;
}  // namespace Ostra

namespace Showcase {

class TestScreen : public LayoutScreen {
public:
    // The layout it shows.
    static const char* const kLayout;

    explicit TestScreen(unsigned name);

protected:
    void _layoutLoaded() override;
    // Button presses go to the status line, the catcher's counts to the pad.
    void _widgetEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

private:
    Ostra::Widget_Label* mStatus = nullptr;  // owned by the widget manager
    Ostra::Widget_Label* mPad = nullptr;
    int mFingersOnPad = -1;
    std::map<int, int> mPresses;  // button id -> presses so far
};

}  // namespace Showcase
