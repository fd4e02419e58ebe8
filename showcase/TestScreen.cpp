/*
 * Turns widget events into label text. _layoutLoaded looks the labels up by their layout ids, and
 * _widgetEvent writes to them later, testing each for null first. Events from the pad's catcher
 * carry a finger count and are dealt with before the button code.
 */
#include "TestScreen.h"

#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"

#include <string>

namespace Showcase {

namespace {

const int kStatusLabel = 3;
const int kPadLabel = 8;
const int kPadCatcher = 9;

}  // namespace

const char* const TestScreen::kLayout = "/Tarrow/Data/SN_Test.xml";

TestScreen::TestScreen(unsigned name) : LayoutScreen(name, kLayout) {}

void TestScreen::_layoutLoaded()
{
    mStatus = _widget<Ostra::Widget_Label>(kStatusLabel);
    mPad = _widget<Ostra::Widget_Label>(kPadLabel);
    if (auto* catcher = _widget<Ostra::Widget_FingerCatcher>(kPadCatcher)) {
        catcher->mAcceptEnteringFingers = false;
    }
}

void TestScreen::_widgetEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    if (widgetId == kPadCatcher) {
        // The count starts at -1, so even a first report of 0 fills the label; after that, only a
        // changed count does.
        if (mPad != nullptr && ret.intValue1 != mFingersOnPad) {
            mFingersOnPad = ret.intValue1;
            mPad->setText(mFingersOnPad == 0 ? "Touch pad" : "Fingers on pad: " + std::to_string(mFingersOnPad));
        }
        return;
    }
    auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget);
    if (button == nullptr || mStatus == nullptr) {
        return;
    }
    if (!ret.boolValue) {
        mStatus->setText("Let go: " + button->getText());
        return;
    }
    // A button's missing map entry starts at 0: the first press gives 1 and no suffix, the second
    // adds " (2)".
    int presses = ++mPresses[widgetId];
    std::string text = "Pressed: " + button->getText();
    if (presses > 1) {
        text += " (" + std::to_string(presses) + ")";
    }
    mStatus->setText(text);
}

}  // namespace Showcase
