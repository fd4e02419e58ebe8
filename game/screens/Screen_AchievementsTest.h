// Tarrow::Screen_AchievementsTest — the developer page that pages through
// every achievement (screen 501) and can award the shown one to see its
// unlock notice.
//
// Layout "/Tarrow/Data/SN_AchievementTest.xml": buttons 0 next, 1 previous
// (both wrap), 2 back, 3 award; labels 4 (name), 5 (image as background),
// 6 (description before earning) and 7 (after). Achievements come in the
// store's id order. Awarding reports 100 % with a notice and at once puts
// every achievement back to 0, so the same one can be awarded again; while
// the page is open unlock notices last 10 s. Leaving the page resets all
// achievement progress, also progress earned before it opened, and the
// notice length back to 3 s. With no achievement loaded the labels stay as
// the layout has them.
//
// The position is kept as an achievement id, not an iterator into the
// store, so a store reloaded meanwhile cannot leave it dangling.
//
// Owned by the screen manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"

#include <string>

namespace Ostra {
class Widget_Label;
}

namespace Tarrow {

class Screen_AchievementsTest : public KSScreen {
public:
    enum WidgetId : int {
        kNext = 0,
        kPrevious = 1,
        kBack = 2,
        kAward = 3,
        kNameLabel = 4,
        kImageLabel = 5,
        kPreEarnedLabel = 6,
        kEarnedLabel = 7,
    };
    static constexpr float kTestNoticeSeconds = 10.0f;
    static constexpr float kNormalNoticeSeconds = 3.0f;
    static constexpr float kDescriptionScale = 0.7f;

    Screen_AchievementsTest();
    ~Screen_AchievementsTest() override;

    // Loads the layout and lengthens the unlock notice.
    void enter() override;
    // Resets every achievement's progress and the notice length.
    void exit() override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    // Once: pops the page without a transition.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    std::string mCurrent;  // id of the shown achievement; empty when the store is empty
    bool mAtFirst;         // the shown achievement is the first of the store
    Ostra::Widget_Label* mNameLabel;
    Ostra::Widget_Label* mImageLabel;
    Ostra::Widget_Label* mPreEarnedLabel;
    Ostra::Widget_Label* mEarnedLabel;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _step(bool forward);
    void _updateUIForCurrentAchievement();
};

}  // namespace Tarrow
