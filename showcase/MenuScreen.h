// The showcase's menu: a layout screen (/Tarrow/Data/SN_Menu.xml) with the
// way on (Pip behind an iris, the comic strip behind a slide), a scrollable
// set of three pages of pack buttons linked to a slider, a progress bar that
// fills and starts over, and a ticker of text-table lines (a tap on it shows
// the next line). The hint line says which pack was pressed.
#pragma once

#include "LayoutScreen.h"

namespace Ostra {
class Widget_Label;
class Widget_MovingTextBox;
class Widget_ProgressBar;
}  // namespace Ostra

namespace Showcase {

class MenuScreen : public LayoutScreen {
public:
    // The layout it shows.
    static const char* const kLayout;
    // Seconds the progress bar takes to fill.
    static constexpr float kFillSeconds = 4.0f;

    explicit MenuScreen(unsigned name);

    void update(float dt, bool isTop) override;

protected:
    // Puts the pack buttons into their pages, the pages into the set, links
    // the slider and hands the ticker its lines.
    void _layoutLoaded() override;
    void _widgetEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

private:
    Ostra::Widget_Label* mHint = nullptr;  // owned by the widget manager
    Ostra::Widget_ProgressBar* mProgress = nullptr;
    Ostra::Widget_MovingTextBox* mTicker = nullptr;
    float mTime = 0.0f;
};

}  // namespace Showcase
