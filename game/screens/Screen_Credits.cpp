/*
 * Runs the credits page: entering reports a page view, loads the layout and then sends one more
 * message. Once the widgets are loaded, the page asks for the version by message, and the answer
 * comes back through the receiver to fill a label whose own text is the format. The same step
 * looks up the two band labels that the frame update sways. Buttons start a level, ask for a web
 * page by number or return to the settings.
 */
#include "game/screens/Screen_Credits.h"

#include "game/progress/GameSettings.h"
#include "game/screens/LabelTextHelpers.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"

#include <cmath>

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kAnalyticsMessage = 13;
int const kVersionQuery = 19;
int const kVersionAnswer = 20;
int const kOpenWebPage = 28;
int const kHideBanner = 34;

size_t const kMaxVersionText = 127;
float const kSwayRate = 0.33333334f;  // one third: a period of 6 pi seconds

void send(Ostra::Message const& message) { Ostra::BroadcastManager::getInstancePtr()->messageTx(message); }

void openWebPage(int page)
{
    Ostra::Message message(kGameMessages, kOpenWebPage);
    message.mProperties.setValueForKey("URLName", Ostra::Property(page));
    send(message);
}

// Null for a missing widget and for one of another type; the type test is what makes the
// static_cast valid.
Ostra::Widget_Label* labelOf(Ostra::WidgetManager* manager, int id)
{
    Ostra::Widget* widget = manager->getWidget(id);
    return widget && widget->getWidgetType() == Ostra::WT_LABEL ? static_cast<Ostra::Widget_Label*>(widget) : nullptr;
}

}  // namespace

char const* const Screen_Credits::kLevelFile = "/Tarrow/Levels/s1_water_level";

Screen_Credits::Screen_Credits()
    : KSScreen(ST_CREDITS), Ostra::MessageReceiver(kGameMessages), mSwayPhase(-1.0f), mBandTop(nullptr),
      mBandBottom(nullptr)
{
}

Screen_Credits::~Screen_Credits() = default;

void Screen_Credits::enter()
{
    Ostra::Message pageView(kGameMessages, kAnalyticsMessage);
    pageView.mProperties.setValueForKey("Event", Ostra::Property("page_view"));
    pageView.mProperties.setValueForKey("location", Ostra::Property("screen_credits"));
    send(pageView);
    _buildUI();
    send(Ostra::Message(kGameMessages, kHideBanner));
}

void Screen_Credits::exit() {}

void Screen_Credits::update(float dt, bool)
{
    mWidgetManager->update(dt);
    // Both pointers stay null until the layout has loaded. If either label is missing, neither
    // band moves and the phase does not advance.
    if (mBandTop && mBandBottom) {
        mSwayPhase += dt;
        // The lower band trails by two seconds with a smaller swing. At phase 4.71 the upper sine
        // peaks, giving 0.2, while the lower offset is 0.15 x sin(0.904), about 0.118.
        mBandTop->setTileOffset(
            Ostra::Vector2(static_cast<float>(0.2 * std::sin(double(mSwayPhase * kSwayRate))), 0.0f));
        mBandBottom->setTileOffset(
            Ostra::Vector2(static_cast<float>(0.15 * std::sin(double((mSwayPhase - 2.0f) * kSwayRate))), 0.0f));
    }
}

void Screen_Credits::draw(int layer) { _drawWidgetPass(layer); }

void Screen_Credits::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    ScreenSettings::goSettings(false, Ostra::PropertyList());
}

void Screen_Credits::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    switch (widgetId) {
    case kPlayLevelButton:
        GameSettings::goPlayLevel(kLevelFile, false, -1);
        break;
    case kBackButton:
        // Shares the back key's path and so its guard: button and key together leave only once.
        backKeyPressed();
        break;
    case kTermsButton:
        openWebPage(4);
        break;
    case kPrivacyButton:
        openWebPage(5);
        break;
    case kSupportButton:
        openWebPage(6);
        break;
    default:
        break;
    }
}

// Puts the value in place of the first "%s" and turns "%%" into "%". "v%s, 100%%" with "1.2" gives
// "v1.2, 100%". A later "%s", any other pair and a lone "%" at the end are copied unchanged;
// without "%s" the value does not appear.
std::string Screen_Credits::formatVersion(std::string const& format, std::string const& value)
{
    // The layout's text is content: it is never handed to printf, so a stray
    // "%d" or a second "%s" cannot read arguments that are not there.
    std::string out;
    bool placed = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            char const next = format[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (next == 's' && !placed) {
                out += value;
                placed = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    // The cut comes after the insertion, so the limit covers format and value together.
    if (out.size() > kMaxVersionText) {
        out.resize(kMaxVersionText);
    }
    return out;
}

bool Screen_Credits::messageRx(Ostra::Message const& message)
{
    if (message.mID == kVersionAnswer) {
        if (Ostra::Widget_Label* label = labelOf(mWidgetManager, kVersionLabel)) {
            // The label's text is both format and result: the first answer uses up the
            // placeholder, so a later one normally finds nothing to replace.
            label->setText(formatVersion(label->getText(), message.mProperties.stringForKey("version")));
        }
    }
    return false;
}

void Screen_Credits::_buildUI() { _loadLayout("Credits"); }

void Screen_Credits::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    // Asked only now because messageRx drops an answer that finds no label to write to.
    send(Ostra::Message(kGameMessages, kVersionQuery));
    mBandTop = labelOf(mWidgetManager, kTopBand);
    mBandBottom = labelOf(mWidgetManager, kBottomBand);
    ScreenSettings::setTextToSmallestScale(mWidgetManager, kFirstSharedScale, kLastSharedScale, -1);
    if (Ostra::TextManager::mCurrentLanguage == Ostra::LANGUAGE_RUSSIAN) {
        // Comes after the shared scaling, so the caption scale set for this button is the last one
        // applied here.
        _fitRussianPrivacyButton();
    }
}

// Enlarges the button by a tenth, wraps its caption into the area left inside the padding and
// applies the scale the wrap settled on. Without a usable font the enlargement stays and the
// caption is left as it was.
void Screen_Credits::_fitRussianPrivacyButton()
{
    Ostra::Widget* widget = mWidgetManager->getWidget(kPrivacyButton);
    if (!widget || widget->getWidgetType() != Ostra::WT_PUSH_BUTTON) {
        return;
    }
    auto* button = static_cast<Ostra::Widget_PushButton*>(widget);
    button->setLocalScale(Ostra::Vector2(1.1f, 1.1f));
    Ostra::BitmapFont* font = Ostra::FontManager::getInstancePtr()->getFont(LabelText::kWrapFont);
    // Written as a negated comparison so that zero, negative and NaN line heights all stop here,
    // before the division below.
    if (!font || !(font->mLineHeight > 0.0f)) {
        return;
    }
    Ostra::Vector2 const size = button->getSize();
    Ostra::Vector2 const box(size.X - button->getTextPaddingH(), size.Y - button->getTextPaddingV());
    // Scale at which a line reaches the desired height: with a desired 30, a font line of 40 and a
    // device factor of 1 it is 0.75.
    float const startScale = TC::DESIRED_TEXT_LINE_HEIGHT / font->mLineHeight * LabelText::deviceTextFactor();
    float scale = startScale;
    button->setText(font->wrapStringInSize(scale, button->getText(), startScale, box));
    button->_resizeFont();
    // The wrap's scale, not the refit's, sizes the caption.
    button->setTextScale(scale);
}

}  // namespace Tarrow
