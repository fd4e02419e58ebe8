/*
 * Swings one text in over the screen, holds it, and swings it out again before popping the screen.
 * The curve's answer loads the layout, and the layout's answer records the label's resting angle,
 * colour and text scale and starts mTimer. update() derives every frame's look from those stored
 * values, and mClosing decides whether the timer runs the curve forwards or backwards.
 */
#include "game/screens/Screen_FullScreenAlert.h"

#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Screens/ScreenManager.h"

#include <algorithm>

namespace Tarrow {

char const* const Screen_FullScreenAlert::kCurvePath = "/Tarrow/Curves/ease_in_out.xml";

Screen_FullScreenAlert::Screen_FullScreenAlert()
    : KSScreen(ST_FULL_SCREEN_ALERT),
      mLabel(nullptr),
      mTimer(-1.0f),
      mClosing(false),
      mTextColor(Ostra::Color::White),
      mBaseAngle(0.0f),
      mTextScale(1.0f),
      mBackPressed(false)
{
}

Screen_FullScreenAlert::~Screen_FullScreenAlert() {}

void Screen_FullScreenAlert::loadPropertyList(Ostra::PropertyList const& properties)
{
    mText = properties.stringForKey("Text");
}

void Screen_FullScreenAlert::enter()
{
    mCurveRequest.request(kCurvePath, Ostra::makeCallback(this, &Screen_FullScreenAlert::_curveLoadCallback));
}

void Screen_FullScreenAlert::_curveLoadCallback(void* data)
{
    auto const* loaded = static_cast<Ostra::CurveLoadedCallbackParameters*>(data);
    if (!loaded || loaded->path != kCurvePath) {
        return;
    }
    mCurve = loaded->curve;
    _buildUI();
}

void Screen_FullScreenAlert::_buildUI() { _loadLayout("FullScreenAlert"); }

void Screen_FullScreenAlert::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    mLabel = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kTextLabel));
    // The timer is started before the label is checked, so the other labels of the layout still
    // fade in when the text label is missing.
    mTimer = kAnimationSeconds;
    if (!mLabel) {
        return;
    }
    mBaseAngle = mLabel->getLocalAngle();
    mTextColor = mLabel->getTextColor();
    if (!mText.empty()) {
        mLabel->setText(mText);
        ScreenSettings::wrapTextInLabel(mLabel, 1.5f);
        // Read after the wrapping, which may change the scale; update() multiplies this value each
        // frame instead of the label's current one.
        mTextScale = mLabel->getTextScale();
    }
}

void Screen_FullScreenAlert::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    if (widgetId == kCloseButton) {
        backKeyPressed();
    }
}

void Screen_FullScreenAlert::backKeyPressed()
{
    // Without this check a second press during the close would set the timer back to half a second
    // and delay the pop.
    if (mBackPressed) {
        return;
    }
    mBackPressed = true;
    mIsLeaving = true;
    mClosing = true;
    mTimer = kAnimationSeconds;
}

float Screen_FullScreenAlert::_ease(float x) const { return mCurve.get() ? mCurve->evaluate(x) : 0.0f; }

void Screen_FullScreenAlert::update(float dt, bool isTop)
{
    if (!isTop) {
        return;
    }
    mWidgetManager->update(dt);
    if (!(mTimer > 0.0f)) {
        return;
    }
    mTimer -= dt;
    // Landing exactly on 0 ends the animation too.
    if (mTimer <= 0.0f) {
        mTimer = 0.0f;
        if (mClosing) {
            Ostra::ScreenManager::popScreen(false);
            Ostra::ScreenManager::commitScreenChanges();
        }
    }

    // With 0.1 s left an entrance has t = 0.4 and asks the curve at 0.8, a close has t = 0.1 and
    // asks at 0.2.
    float const t = mClosing ? mTimer : kAnimationSeconds - mTimer;
    float const v = _ease(2.0f * t);
    int const a = v > 0.0f ? std::min(255, static_cast<int>(v * 255.0f)) : 0;
    Ostra::Color const c1(a, a, a, a);
    float const k = v > 0.0f ? std::min(1.0f, v) : 0.0f;
    Ostra::Color const c2(static_cast<int>(mTextColor.R * k), static_cast<int>(mTextColor.G * k),
                          static_cast<int>(mTextColor.B * k), static_cast<int>(mTextColor.A * k));
    // Labels are found by trying each id up to the highest. All of them take the colour of the
    // text label, scaled by the curve.
    for (int id = 0; id <= mWidgetManager->mHighestWidgetId; ++id) {
        Ostra::Widget* widget = mWidgetManager->getWidget(id);
        if (widget && widget->getWidgetType() == Ostra::WT_LABEL) {
            auto* label = static_cast<Ostra::Widget_Label*>(widget);
            label->setBGColor(c1);
            label->setTextColor(c2);
        }
    }
    if (!mLabel) {
        return;
    }
    // The sign flips for the close so that the text keeps turning one way: it comes in from 0.3
    // radians below its resting angle and leaves towards 0.3 above it.
    float const swing = mClosing ? -kSwingRadians : kSwingRadians;
    mLabel->setLocalAngle(mBaseAngle - swing * (1.0f - v));
    float const grow = 0.5f + 0.5f * _ease(v);
    mLabel->setTextScale(mTextScale * grow);
    mLabel->_setTextTopLeft();
    mLabel->setLocalScale(Ostra::Vector2(grow, grow));
}

void Screen_FullScreenAlert::draw(int layer) { _drawWidgetPass(layer); }

}  // namespace Tarrow
