/*
 * Maps a finger's place along a track to a stepped value and draws the track, its step markers and
 * the handle. mPosition holds the unstepped fraction of the track; getValue() derives the stepped
 * value from it, and the handle is drawn from that value. Finger callbacks go through _setValue(),
 * which moves mPosition and raises mChanged; the next update() reports the value once and tells
 * the linked set. The layout reader at the end fills in textures, range and sizes.
 */
#include "Ostra/Graphics/GUI/Widget_Slider.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableSet.h"
#include "Ostra/Graphics/SpriteBatch.h"

#include <cmath>

namespace Ostra {

namespace {

const Color kDisabledTint(96, 96, 96, 96);

// cos and sin of minus the orientation's base angle, exact. The node's own
// rotation plays no part in following the finger.
Vector2 trackTurn(WidgetOrientation orientation)
{
    // _setValue() rotates the finger's offset by this pair. For WO_LANDSCAPE_UP, (0, -1) makes the
    // offset's Y the distance along the track; for WO_LANDSCAPE_DOWN it is minus Y.
    switch (orientation) {
    case WO_PORTRAIT_DOWN: return Vector2(-1.0f, 0.0f);   // -180 degrees
    case WO_LANDSCAPE_DOWN: return Vector2(0.0f, 1.0f);   // -270 degrees
    case WO_LANDSCAPE_UP: return Vector2(0.0f, -1.0f);    // -90 degrees
    default: return Vector2(1.0f, 0.0f);
    }
}

}  // namespace

Widget_Slider::Widget_Slider(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_SLIDER, position, size, WO_PORTRAIT_UP, 1),
      mMinimum(0.0f),
      mMaximum(1.0f),
      mStep(0.001f),
      mMaxMoveChange(0.0f),
      mLinkedSet(nullptr)
{
    // Has to run after the initialiser list, since updateStepCount() inside it reads mMinimum,
    // mMaximum and mStep.
    init();
}

Widget_Slider::~Widget_Slider() {}

void Widget_Slider::init()
{
    mFinger = nullptr;
    mGrabOffset = Vector2(0.0f, 0.0f);
    mPosition = 0.0f;
    mChanged = false;
    mHandleAngle = 0.0f;
    mShowSteps = false;
    mStepSize = Vector2(1.0f, 1.0f);
    updateStepCount();
}

void Widget_Slider::setHandleSize(Vector2 size)
{
    mHandleSize = size;
    // The handle's centre may travel only this far if its edges are to stay on the track: width
    // 200 and handle 40 give 160, so the centre runs from -80 to 80. It uses the widget size of
    // this moment, so that size must be set first.
    mTravel = getSize() - Vector2(size.X, 0.0f);
}

void Widget_Slider::setStepSize(Vector2 size) { mStepSize = size; }

float Widget_Slider::getValue() const
{
    // Cuts toward zero to a multiple of mStep. With range 0 to 10, step 2 and mPosition 0.57, the
    // raw value 5.7 becomes 4.
    return mStep * std::trunc((mMinimum + mPosition * (mMaximum - mMinimum)) / mStep);
}

void Widget_Slider::setValue(float value)
{
    // Inverse of getValue(), stepped in the same way: 5 in a range of 0 to 10 with step 2 is
    // stored as 0.4, which is the value 4. mChanged is left alone, so update() does not report
    // values set by code. The argument is not clamped to the range.
    mPosition = (mStep * std::trunc(value / mStep) - mMinimum) / (mMaximum - mMinimum);
}

void Widget_Slider::updateStepCount()
{
    // Computed in float and bounded before it becomes an integer: a layout's
    // range and step may be anything, including a step of 0.
    float count = std::ceil((mMaximum - mMinimum) / mStep);
    // The negated test also catches NaN, which compares false with everything, so it never reaches
    // the conversion to int.
    if (!(count >= 1.0f)) {
        mStepCount = 1;
    } else if (count > float(kMaxStepCount)) {
        mStepCount = kMaxStepCount;
    } else {
        mStepCount = int(count);
    }
}

void Widget_Slider::setStepCount(int count) { mStepCount = count; }

Vector2 Widget_Slider::_handleCentre()
{
    float angle = _getAngle();
    // Built from the stepped value and not from mPosition, so the handle jumps from step to step
    // while the finger glides.
    float at = (getValue() - mMinimum) / (mMaximum - mMinimum);
    return getWorldPosition() + Vector2(std::cos(angle), std::sin(angle)) * ((at - 0.5f) * mTravel.X);
}

Vector2 Widget_Slider::_stepMarkerPosition(int index)
{
    float angle = _getAngle();
    // Index 0 is one end of the travel and mStepCount the other: with 4 steps, index 1 lies at
    // -0.25 of the travel from the centre.
    float at = float(index) / float(mStepCount) - 0.5f;
    return getWorldPosition() + Vector2(std::cos(angle), std::sin(angle)) * (at * mTravel.X);
}

// --- fingers -------------------------------------------------------------------

bool Widget_Slider::acceptNewFingerDown(int, FingerInfo* finger)
{
    if (!isEnabled() || mFinger != nullptr) {
        return false;
    }
    mFinger = finger;
    // Remembers where on the handle the finger landed, so that a grab off its centre does not make
    // it jump. Up to one full handle width and height from the centre counts as a hit.
    mGrabOffset = finger->position - _handleCentre();
    if (std::fabs(mGrabOffset.X) > mHandleSize.X || std::fabs(mGrabOffset.Y) > mHandleSize.Y) {
        mGrabOffset = Vector2(0.0f, 0.0f);  // not on the handle: it jumps to the finger
    }
    // A fresh press goes straight to its place; only later movement is held to mMaxMoveChange.
    _setValue(false);
    return true;
}

bool Widget_Slider::acceptNewFingerEntered(int, FingerInfo*) { return false; }

void Widget_Slider::_setValue(bool limited)
{
    if (mFinger == nullptr) {
        return;
    }
    Vector2 d = (mFinger->position - mGrabOffset) - getWorldPosition();
    Vector2 turn = trackTurn(getOrientation());
    // Distance along the track as -1 to 1 from its centre: with a travel of 160, an offset of 40
    // gives 0.5 and thus position 0.75. The clamp holds the handle at the end when the finger runs
    // past it.
    float u = (turn.X * d.X - turn.Y * d.Y) / (mTravel.X * 0.5f);
    u = u < -1.0f ? -1.0f : (u > 1.0f ? 1.0f : u);
    float position = u * 0.5f + 0.5f;
    // The limit is a fraction of the track per call, and 0 turns it off. With a limit of 0.1, a
    // jump from 0.2 to 0.75 stops at 0.3.
    if (limited && mMaxMoveChange > 0.0f) {
        float const change = position - mPosition;
        if (change > mMaxMoveChange) {
            position = mPosition + mMaxMoveChange;
        } else if (change < -mMaxMoveChange) {
            position = mPosition - mMaxMoveChange;
        }
    }
    mPosition = position;
    mChanged = true;
}

bool Widget_Slider::releaseFingerMoved(int, FingerInfo*)
{
    _setValue(true);
    return false;
}

bool Widget_Slider::releaseFingerStayed(int, FingerInfo*)
{
    // Called for a resting finger too, so a handle slowed by mMaxMoveChange keeps catching up.
    _setValue(true);
    return false;
}

bool Widget_Slider::releaseFingerLeft(int, FingerInfo*)
{
    if (mFinger == nullptr) {
        return true;
    }
    // mFinger stays set, so a drag that runs off the widget can go on; releaseFingerUp(),
    // notifyFingerLost() or reset() ends it.
    _setValue(true);
    return false;
}

void Widget_Slider::releaseFingerUp(int, FingerInfo*) { mFinger = nullptr; }

void Widget_Slider::notifyFingerLost(int, FingerInfo*) { mFinger = nullptr; }

void Widget_Slider::reset() { mFinger = nullptr; }

// --- update and drawing --------------------------------------------------------

bool Widget_Slider::update(float, WidgetActionRet& ret)
{
    if (!mChanged) {
        return false;
    }
    // Cleared before the linked set is told, so a change raised during that call waits for the
    // next update(). Several moves between two updates give one report.
    mChanged = false;
    ret.floatValue1 = getValue();
    if (mLinkedSet != nullptr) {
        mLinkedSet->sliderMoved(this);
    }
    return true;
}

void Widget_Slider::draw(SpriteBatch* batch)
{
    float angle = _getAngle();
    int layer = getLayer();
    Color tint = isEnabled() ? Color::White : kDisabledTint;
    Vector2 offset = getDrawOffset();

    if (mBackgroundTexture.get() != nullptr) {
        batch->drawQuad(layer, mBackgroundTexture, getWorldPosition() + offset, angle, getSize(), tint,
                        VCBM_MODULATE);
    }
    if (mShowSteps) {
        Vector2 first = _stepMarkerPosition(0);
        Vector2 last = _stepMarkerPosition(mStepCount);
        if (mLineTexture.get() != nullptr) {
            batch->drawQuad(layer, mLineTexture, (first + last) * 0.5f, angle,
                            Vector2(last.X - first.X, mStepSize.Y / 3.0f), tint, VCBM_MODULATE);
        }
        if (mStepTexture.get() != nullptr) {
            // One marker more than there are steps, because both ends of the track get one.
            for (int i = 0; i <= mStepCount; ++i) {
                batch->drawQuad(layer, mStepTexture, _stepMarkerPosition(i), angle, mStepSize, tint, VCBM_MODULATE);
            }
        }
    }
    if (mHandleTexture.get() != nullptr) {
        batch->drawQuad(layer, mHandleTexture, _handleCentre() + offset, angle + mHandleAngle, mHandleSize, tint,
                        VCBM_MODULATE);
    }
}

// --- layout attributes ---------------------------------------------------------

namespace {

// Reads a size given in millimetres (`mmName`) or, when that gives (0, 0),
// as a screen coordinate (`name`) whose height may follow the width by the
// ratio `aspectName`. False when neither attribute is present.
bool readSize(xmlNode* node, char const* mmName, char const* name, char const* aspectName, Vector2& out)
{
    typedef WidgetHelper H;
    if (!H::_hasAttribute(node, mmName) && !H::_hasAttribute(node, name)) {
        return false;
    }
    out = H::_parseRealWorldToScreen(node, mmName);
    if (out.X == 0.0f && out.Y == 0.0f) {
        out = H::_parseScreenCoordToScreen(node, name);
        if (H::_hasAttribute(node, aspectName)) {
            float aspect = H::_parseAspect(node, aspectName);
            // The ratio is width by height: width 60 with 1.5 gives height 40. A ratio that fails
            // the test leaves the height as it was read.
            if (aspect != 0.0f && std::isfinite(aspect)) {
                out.Y = out.X / aspect;
            } else {
                H::_layoutFault(node, "%s needs a ratio other than 0", aspectName);
            }
        }
    }
    return true;
}

bool readSliderAttributes(xmlNode* node, Widget_Slider& slider)
{
    typedef WidgetHelper H;
    if (H::_hasAttribute(node, "texBGName")) {
        slider.mBackgroundTexture = H::_getTexture(node, "texBGName");
    }
    if (H::_hasAttribute(node, "texHandleName")) {
        slider.mHandleTexture = H::_getTexture(node, "texHandleName");
    }
    if (H::_hasAttribute(node, "texLineName")) {
        slider.mLineTexture = H::_getTexture(node, "texLineName");
    }
    if (H::_hasAttribute(node, "texStepName")) {
        slider.mStepTexture = H::_getTexture(node, "texStepName");
        slider.mShowSteps = true;
    }
    // The three values are gathered in copies and judged together, so a rejected set leaves the
    // slider as it was. A minSlideVal of 1 alone meets the default maximum of 1 and is refused.
    float minimum = slider.mMinimum;
    float maximum = slider.mMaximum;
    float step = slider.mStep;
    bool range = false;
    if (H::_hasAttribute(node, "minSlideVal")) {
        minimum = H::_parseFloat(node, "minSlideVal");
        range = true;
    }
    if (H::_hasAttribute(node, "maxSlideVal")) {
        maximum = H::_parseFloat(node, "maxSlideVal");
        range = true;
    }
    if (H::_hasAttribute(node, "slideStep")) {
        step = H::_parseFloat(node, "slideStep");
        range = true;
    }
    if (range) {
        // A range of no width or a step of 0 leaves the value undefined (a
        // division by zero): keep the slider's own.
        if (maximum == minimum || step == 0.0f || !std::isfinite(maximum - minimum) || !std::isfinite(step)) {
            H::_layoutFault(node, "slider range %g .. %g with step %g cannot be used", double(minimum),
                            double(maximum), double(step));
        } else {
            slider.mMinimum = minimum;
            slider.mMaximum = maximum;
            slider.mStep = step;
        }
    }
    Vector2 size;
    if (readSize(node, "handleSizeMM", "handleSize", "forceHandleAspect", size)) {
        slider.setHandleSize(size);
    }
    if (readSize(node, "stepSizeMM", "stepSize", "forceStepAspect", size)) {
        slider.setStepSize(size);
    }
    if (H::_hasAttribute(node, "handleAngle")) {
        // Degrees in the layout, radians in the widget: 90 becomes about 1.571.
        slider.mHandleAngle = H::_parseFloat(node, "handleAngle") * 0.0174532924f;
    }
    return true;
}

}  // namespace

WidgetLayoutKind Widget_Slider::layoutKind() { return makeWidgetLayoutKind<Widget_Slider>(&readSliderAttributes); }

}  // namespace Ostra
