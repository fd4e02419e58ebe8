/*
 * Runs a modal question from its property list to a broadcast answer. Loading is a chain: the
 * curve's answer loads the layout, and the layout's answer fills in the texts and buttons, records
 * their resting places and starts mTimer. From then on update() does the moving: it counts mTimer
 * down and turns it into one value that drives colours, button positions and panel size. A button
 * or the back key only stores the answer and restarts the timer with mClosing set; the pop and the
 * broadcast wait until that time has run out.
 */
#include "game/screens/Screen_Dialogue.h"

#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"

#include <algorithm>

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;

}  // namespace

char const* const Screen_Dialogue::kCurvePath = "/Tarrow/Curves/ease_in_out.xml";

Screen_Dialogue::Screen_Dialogue()
    : KSScreen(ST_DIALOGUE),
      mDialogueType(0),
      mDialogueID(-1),
      mAnswer(kAnswerOkOrLater),
      mTimer(-1.0f),
      mClosing(false),
      mHeaderColor(0, 0, 0, 255),
      mPanelSize(0.0f, 0.0f),
      mHomeYes(0.0f, 0.0f),
      mHomeNo(0.0f, 0.0f),
      mHomeOk(0.0f, 0.0f)
{
}

Screen_Dialogue::~Screen_Dialogue() {}

void Screen_Dialogue::loadPropertyList(Ostra::PropertyList const& properties)
{
    mDialogueType = properties.intForKey("DialogueType", 0);
    bool const hasHeader = properties.keyExists("Header");
    bool const hasBody = properties.keyExists("Body");
    if (hasHeader || hasBody) {
        // A body without a header still gets an entry for the header, because
        // _finishedLoadingWidgets reads the header from [0] and the body from [1].
        mTexts.push_back(properties.stringForKey("Header"));
    }
    if (hasBody) {
        mTexts.push_back(properties.stringForKey("Body"));
    }
    mImage = properties.stringForKey("Image");
    mDialogueID = properties.intForKey("ID", -1);
    mYesText = properties.stringForKey("YesText");
    mNoText = properties.stringForKey("NoText");
}

void Screen_Dialogue::enter() { mCurveRequest.request(kCurvePath, Ostra::makeCallback(this, &Screen_Dialogue::_curveLoadCallback)); }

void Screen_Dialogue::_curveLoadCallback(void* data)
{
    auto const* loaded = static_cast<Ostra::CurveLoadedCallbackParameters*>(data);
    // An empty answer or one for another curve is ignored; the layout is loaded only from here, so
    // the box stays unbuilt until its own curve arrives.
    if (!loaded || loaded->path != kCurvePath) {
        return;
    }
    mCurve = loaded->curve;
    _buildUI();
}

// The image alone picks the layout, whatever the dialogue type; the picture widget itself is
// filled and shown for type 0 only.
void Screen_Dialogue::_buildUI() { _loadLayout(mImage.empty() ? "Dialogue" : "Dialogue_Image"); }

void Screen_Dialogue::_showButton(int id, std::string const& text)
{
    // The cast gives null both for a missing widget and for one that is no push button, so a
    // layout may leave a button out.
    auto* button = dynamic_cast<Ostra::Widget_PushButton*>(mWidgetManager->getWidget(id));
    if (!button) {
        return;
    }
    button->setText(text);
    button->_resizeFont();
    button->setVisible(true);
}

void Screen_Dialogue::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::WidgetManager& widgets = *mWidgetManager;
    float const H = Ostra::ScreenCoord::sScreenSize.Y;

    switch (mDialogueType) {
    case 0:
        _showButton(kOkButton, Ostra::TextManager::getString("OK"));
        if (!mImage.empty()) {
            if (auto* picture = dynamic_cast<Ostra::Widget_Label*>(widgets.getWidget(kPicture))) {
                picture->setBGTexture(Ostra::TextureManager::getManager()->getTexture(
                    mImage, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false));
                picture->setVisible(true);
            }
        }
        break;
    case 1:
        _showButton(kYesButton, mYesText.empty() ? Ostra::TextManager::getString("YES") : mYesText);
        _showButton(kNoButton, mNoText.empty() ? Ostra::TextManager::getString("NO") : mNoText);
        break;
    case 2: {
        _showButton(kYesButton, Ostra::TextManager::getString("YES"));
        _showButton(kNoButton, Ostra::TextManager::getString("NO"));
        _showButton(kOkButton, Ostra::TextManager::getString("RATE_LATER"));
        // Yes and no rise above "later", side by side; the body makes room.
        Ostra::Widget* yes = widgets.getWidget(kYesButton);
        if (!yes) {
            break;
        }
        float const buttonHeight = yes->getSize().Y;
        // Y grows downwards, so subtracting raises the row. With a button 100 high at Y 500 the
        // new Y is 500 - 105 = 395, which leaves a gap of 5 between the rows. Both buttons take
        // the Y worked out from "yes" and keep their own X.
        float const raisedY = yes->getLocalPosition().Y - 1.05f * buttonHeight;
        for (int id : {kYesButton, kNoButton}) {
            if (Ostra::Widget* button = widgets.getWidget(id)) {
                button->setLocalPosition(Ostra::Vector2(button->getLocalPosition().X, raisedY));
            }
        }
        // The range takes in all three buttons and whatever else the layout numbers up to 410;
        // gaps are skipped. It has to follow the raise, since setting raisedY afterwards would
        // wipe out the offset for yes and no.
        for (int id = 300; id <= 410; ++id) {
            if (Ostra::Widget* widget = widgets.getWidget(id)) {
                widget->applyPositionOffset(Ostra::Vector2(0.0f, 0.015f * H));
            }
        }
        if (Ostra::Widget* body = widgets.getWidget(kBody)) {
            // For a button 100 high the body moves up by 26.25 and becomes 105 lower in height.
            // This is done before the text is set below, so that the text is wrapped in the
            // smaller label.
            body->applyPositionOffset(Ostra::Vector2(0.0f, -0.2625f * buttonHeight));
            Ostra::Vector2 const drawn = body->getSize();
            body->setBaseSize(Ostra::Vector2(drawn.X, drawn.Y - 1.05f * buttonHeight));
        }
        break;
    }
    default:
        break;  // no button: only the back key closes it
    }

    auto* header = dynamic_cast<Ostra::Widget_Label*>(widgets.getWidget(kHeader));
    if (!mTexts.empty() && header) {
        // Only a picture box in Russian wraps its header with 1.0; every other header uses 2.0.
        bool const smallHeader = !mImage.empty() && Ostra::TextManager::mCurrentLanguage == Ostra::LANGUAGE_RUSSIAN;
        header->setText(mTexts[0]);
        ScreenSettings::wrapTextInLabel(header, smallHeader ? 1.0f : 2.0f);
        header->setVisible(true);
    }
    if (mTexts.size() >= 2) {
        if (auto* body = dynamic_cast<Ostra::Widget_Label*>(widgets.getWidget(kBody))) {
            body->setText(mTexts[1]);
            ScreenSettings::wrapTextInLabel(body, 1.0f);
            body->setVisible(true);
        }
    }

    // The homes are read after the type 2 moves above, so the buttons slide to their raised places
    // and not to the layout's.
    if (Ostra::Widget* ok = widgets.getWidget(kOkButton)) {
        mHomeOk = ok->getLocalPosition();
    }
    if (Ostra::Widget* yes = widgets.getWidget(kYesButton)) {
        mHomeYes = yes->getLocalPosition();
    }
    if (Ostra::Widget* no = widgets.getWidget(kNoButton)) {
        mHomeNo = no->getLocalPosition();
    }

    if (Ostra::Widget* panel = widgets.getWidget(kPanel)) {
        panel->setVisible(true);
        mPanelSize = panel->getSize();
    }
    if (Ostra::Widget* backdrop = widgets.getWidget(kBackdrop)) {
        backdrop->setVisible(true);
    }
    // A positive timer is what makes update() animate, so the entrance cannot begin before the
    // texts and homes are in place.
    mTimer = kAnimationSeconds;
    if (header) {
        // Kept because _applyLook overwrites the label's colour each frame; scaling the current
        // colour instead would darken it further every time.
        mHeaderColor = header->getTextColor();
    }
}

// The timer restarts at its full length even in the middle of the entrance: the box then jumps to
// its open look and eases out from there.
void Screen_Dialogue::_choose(int answer)
{
    mAnswer = answer;
    mClosing = true;
    mTimer = kAnimationSeconds;
}

void Screen_Dialogue::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    switch (widgetId) {
    case kYesButton:
        _choose(kAnswerYes);
        break;
    case kNoButton:
        _choose(kAnswerNo);
        break;
    case kOkButton:
        _choose(kAnswerOkOrLater);
        break;
    default:
        break;
    }
}

void Screen_Dialogue::backKeyPressed()
{
    // This flag holds back a second back key only. The buttons do not set it, so one back key
    // during a close begun by a button still replaces the answer.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    // Any box but a yes / no one (a box without buttons too) answers "OK or later".
    _choose(mDialogueType == 1 ? kAnswerNo : kAnswerOkOrLater);
}

float Screen_Dialogue::_ease(float x) const { return mCurve.get() ? mCurve->evaluate(x) : 0.0f; }

void Screen_Dialogue::update(float dt, bool isTop)
{
    if (!isTop) {
        return;
    }
    mWidgetManager->update(dt);
    // Both the -1 from before the layout and the 0 left by a finished animation stop here, so an
    // idle box costs only the widget update.
    if (!(mTimer > 0.0f)) {
        return;
    }
    mTimer -= dt;
    // Landing exactly on 0 ends the animation too (frames that divide half a
    // second evenly would otherwise leave a closing box open for good).
    if (mTimer <= 0.0f) {
        // Clamping makes the last frame exact: an entrance ends at t = 0.5 and a close at t = 0,
        // however far dt overshot.
        mTimer = 0.0f;
        if (mClosing) {
            // The box is off the stack before the answer goes out, so an asker that pushes a
            // screen in reply does not pile it on a box about to be popped.
            Ostra::ScreenManager::popScreen(false);
            Ostra::ScreenManager::commitScreenChanges();
            Ostra::Message answer(kGameMessages, mAnswer);
            answer.mProperties.setValueForKey("ID", Ostra::Property(mDialogueID));
            Ostra::BroadcastManager::getInstancePtr()->messageTx(answer);
        }
    }
    // With 0.2 s left an entrance has t = 0.3 and asks the curve at 0.6; a close has t = 0.2 and
    // asks at 0.4. The close is thus the same curve run backwards.
    float const t = mClosing ? mTimer : kAnimationSeconds - mTimer;
    _applyLook(_ease(2.0f * t));
}

void Screen_Dialogue::_applyLook(float v)
{
    Ostra::WidgetManager& widgets = *mWidgetManager;
    // Colours are clamped because a curve may leave 0..1: v = 0.5 gives 127, v = 1.1 gives 255.
    // The button positions below use v unclamped and may swing past their homes.
    int const a = v > 0.0f ? std::min(255, static_cast<int>(v * 255.0f)) : 0;
    Ostra::Color const c1(a, a, a, a);
    float const k = v > 0.0f ? std::min(1.0f, v) : 0.0f;
    Ostra::Color const c2(static_cast<int>(mHeaderColor.R * k), static_cast<int>(mHeaderColor.G * k),
                          static_cast<int>(mHeaderColor.B * k), static_cast<int>(mHeaderColor.A * k));
    // The range ends before the buttons, which slide and do not fade. Labels without a background
    // texture keep their background colour, so no plain box appears behind the text.
    for (int id = kBackdrop; id <= kPicture; ++id) {
        Ostra::Widget* widget = widgets.getWidget(id);
        if (!widget || widget->getWidgetType() != Ostra::WT_LABEL) {
            continue;
        }
        auto* label = static_cast<Ostra::Widget_Label*>(widget);
        if (label->getBGTexture().get()) {
            label->setBGColor(c1);
        }
        label->setTextColor(id == kHeader ? c2 : c1);
    }

    float const W = Ostra::ScreenCoord::sScreenSize.X;
    float const H = Ostra::ScreenCoord::sScreenSize.Y;
    auto slide = [&](int id, Ostra::Vector2 const& start, Ostra::Vector2 const& home) {
        if (Ostra::Widget* button = widgets.getWidget(id)) {
            button->setLocalPosition(start + (home - start) * v);
        }
    };
    slide(kYesButton, Ostra::Vector2(-0.5f * W, mHomeYes.Y), mHomeYes);
    slide(kNoButton, Ostra::Vector2(1.5f * W, mHomeNo.Y), mHomeNo);
    slide(kOkButton, Ostra::Vector2(mHomeOk.X, 1.5f * H), mHomeOk);

    if (Ostra::Widget* panel = widgets.getWidget(kPanel)) {
        // The curve is applied a second time to v, so the panel's growth is not in step with the
        // fade. It starts from the stored size each frame, so the scaling never adds up.
        panel->setBaseSize(mPanelSize * (0.5f + 0.5f * _ease(v)));
    }
}

void Screen_Dialogue::draw(int layer) { _drawWidgetPass(layer); }

}  // namespace Tarrow
