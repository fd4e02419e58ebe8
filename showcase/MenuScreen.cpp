/*
 * Fills in what the menu's layout leaves open and turns widget reports into actions. _layoutLoaded
 * looks up the widgets by id and keeps pointers to the hint, the progress bar and the ticker,
 * which stay null when the layout lacks them, so later uses check first. From then on update
 * drives the bar, and _widgetEvent changes screens, advances the ticker or writes the hint.
 */
#include "MenuScreen.h"

#include "Screens.h"

#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_MovingTextBox.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableSet.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/TextManager.h"

#include <cmath>
#include <cstdio>

namespace Showcase {

namespace {

// Widget ids of SN_Menu.xml.
const int kHintLabel = 3;
const int kPipButton = 10;
const int kComicButton = 11;
const int kPackSet = 40;
const int kFirstPage = 41;     // pages 41, 42, 43 ...
const int kFirstPackButton = 51;  // ... holding buttons 51, 52, 53
// Pages and buttons are found by counting up from their first ids, so the layout must number both
// without gaps. The ids leave room for nine pages: a tenth button would get 60, the slider's id.
const int kPageCount = 3;
const int kPackSlider = 60;
const int kProgressBar = 71;
const int kTicker = 80;

// The ticker's lines, from the text tables.
const char* const kTickerLines[] = {"SHOWCASE_TICKER_1", "SHOWCASE_TICKER_2", "SHOWCASE_TICKER_3"};

}  // namespace

const char* const MenuScreen::kLayout = "/Tarrow/Data/SN_Menu.xml";

MenuScreen::MenuScreen(unsigned name) : LayoutScreen(name, kLayout) {}

void MenuScreen::_layoutLoaded()
{
    mHint = _widget<Ostra::Widget_Label>(kHintLabel);
    mProgress = _widget<Ostra::Widget_ProgressBar>(kProgressBar);

    auto* set = _widget<Ostra::Widget_ScrollableSet>(kPackSet);
    if (set != nullptr) {
        for (int i = 0; i < kPageCount; ++i) {
            // Page and button are paired by index: i = 1 joins page 42 with button 52. If either
            // is missing, only that pair is left out.
            auto* page = _widget<Ostra::Widget_Group>(kFirstPage + i);
            auto* button = _widget<Ostra::Widget_PushButton>(kFirstPackButton + i);
            if (page == nullptr || button == nullptr) {
                std::fprintf(stderr, "tarrow: %s lacks page %d of the pack set\n", kLayout, i);
                continue;
            }
            // Members first: the set moves the page and the page its members.
            page->addWidget(button);
            set->addGroup(page);
        }
        if (auto* slider = _widget<Ostra::Widget_Slider>(kPackSlider)) {
            set->linkSlider(slider);
        }
    }

    mTicker = _widget<Ostra::Widget_MovingTextBox>(kTicker);
    if (mTicker != nullptr && mTicker->getFont() != nullptr) {
        for (char const* id : kTickerLines) {
            Ostra::TextLineInfo line;
            line.text = Ostra::TextManager::getString(id);
            // Measured at scale 1 and then multiplied by the box's own textScale, so the stored
            // size matches the scaled text.
            line.size = mTicker->getFont()->measureString(line.text, 1.0f) * mTicker->textScale;
            mTicker->lines.push_back(line);
        }
        mTicker->advanceToNextString();
    }
}

void MenuScreen::update(float dt, bool isTop)
{
    // The base class updates the widget manager; without this call the widgets would get no
    // updates on this screen.
    LayoutScreen::update(dt, isTop);
    mTime += dt;
    if (mProgress != nullptr) {
        // Fills, rests full for a moment, and starts over.
        float cycle = std::fmod(mTime, kFillSeconds + 1.0f);
        // cycle runs from 0 to 5 seconds, so the ratio is 0.5 at 2 seconds, 1 at 4 and 1.125 at
        // 4.5. The full rest relies on the bar accepting values above 1.
        mProgress->updateValue(cycle / kFillSeconds);
    }
}

void MenuScreen::_widgetEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    if (widgetId == kPipButton && ret.boolValue) {
        // The result of goTo is ignored: a press refused during a running transition is dropped,
        // not repeated later.
        goTo(Stop::Pip, TRANSITION_IRIS);
    } else if (widgetId == kComicButton && ret.boolValue) {
        goTo(Stop::Comic, TRANSITION_SLIDE);
    } else if (widgetId == kTicker && ret.boolValue && mTicker != nullptr) {
        mTicker->advanceToNextString();
    } else if (widgetId >= kFirstPackButton && widgetId < kFirstPackButton + kPageCount && ret.boolValue) {
        // Reached for ids 51 to 53. The cast is needed to read the button's text for the hint.
        auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget);
        if (mHint != nullptr && button != nullptr) {
            mHint->setText("Pressed: " + button->getText());
        }
    }
}

}  // namespace Showcase
