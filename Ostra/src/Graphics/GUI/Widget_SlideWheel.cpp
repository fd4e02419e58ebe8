/*
 * Turns the drag of one finger into a scroll position and lets the wheel coast once the finger is
 * gone. The finger callbacks keep mFinger, mLastMove and mPosition current, update() derives a
 * speed from mLastMove or damps the old one, and draw() shows the position as a shift of the
 * texture. A frame's finger callbacks belong before its update(), which reads the move they
 * stored.
 */
#include "Ostra/Graphics/GUI/Widget_SlideWheel.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/SpriteBatch.h"

#include <cmath>

namespace Ostra {

Widget_SlideWheel::Widget_SlideWheel(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_SLIDEWHEEL, position, size, WO_PORTRAIT_UP, 1),
      mWarp(true),
      mSpeed(0.0f),
      mDamping(0.95f),
      mPosition(0.0f),
      mScrollFactor(1.0f),
      mTextureScale(1.0f, 1.0f),
      mLastMove(0.0f),
      mFinger(nullptr)
{
}

Widget_SlideWheel::~Widget_SlideWheel() {}

void Widget_SlideWheel::setPadding(float left, float right, float top, float bottom)
{
    // The sums shrink the drawn area and the half differences shift its centre: left 10 and right
    // 4 on a width of 100 leave 86, shifted by 3, so it runs from -40 to 46.
    mPaddingSums = Vector2(left + right, top + bottom);
    mPaddingCentre = Vector2((left - right) * 0.5f, (top - bottom) * 0.5f);
}

// --- fingers -------------------------------------------------------------------

void Widget_SlideWheel::_followFinger(FingerInfo* finger)
{
    float angle = _getAngle();
    // Unit vector at a right angle to the wheel's own X axis; at angle 0 it is (0, 1), so sideways
    // movement adds nothing.
    Vector2 across(-std::sin(angle), std::cos(angle));
    mLastMove = (finger->position - finger->previousPosition).dot(across);
    mPosition += mLastMove;
}

bool Widget_SlideWheel::acceptNewFingerDown(int, FingerInfo* finger)
{
    if (mFinger != nullptr) {
        return false;
    }
    mFinger = finger;
    mLastMove = 0.0f;
    return true;
}

bool Widget_SlideWheel::acceptNewFingerEntered(int, FingerInfo* finger)
{
    if (mFinger != nullptr) {
        return false;
    }
    mFinger = finger;
    return true;
}

bool Widget_SlideWheel::releaseFingerMoved(int, FingerInfo* finger)
{
    if (finger == mFinger) {
        _followFinger(finger);
    }
    return false;
}

bool Widget_SlideWheel::releaseFingerStayed(int fingerId, FingerInfo* finger)
{
    // A resting finger has to refresh mLastMove too, or update() would go on reading the last real
    // move as speed.
    return releaseFingerMoved(fingerId, finger);
}

bool Widget_SlideWheel::releaseFingerLeft(int, FingerInfo* finger)
{
    if (finger == mFinger) {
        // The last stretch is added before the finger is dropped; after that update() coasts on
        // the speed it last stored.
        _followFinger(finger);
        mFinger = nullptr;
    }
    return true;
}

void Widget_SlideWheel::releaseFingerUp(int, FingerInfo* finger)
{
    if (finger == mFinger) {
        mFinger = nullptr;
    }
}

void Widget_SlideWheel::notifyFingerLost(int fingerId, FingerInfo* finger) { releaseFingerUp(fingerId, finger); }

void Widget_SlideWheel::reset() { mFinger = nullptr; }

// --- update and drawing --------------------------------------------------------

bool Widget_SlideWheel::update(float dt, WidgetActionRet& ret)
{
    // A move of 5 with dt 0.02 is a speed of 250: from rest mSpeed becomes 200, then 240 at the
    // next such update. dt must not be 0 here.
    if (mFinger != nullptr) {
        // Smoothed toward the finger's speed.
        mSpeed += (mLastMove / dt - mSpeed) * 0.8f;
        ret.floatValue1 = mPosition;
        ret.floatValue2 = mSpeed;
        return true;
    }
    // Damping acts per call and not per unit of time: ten calls leave about 60% of the speed. ret
    // is left unfilled while coasting.
    mSpeed *= mDamping;
    mPosition += dt * mSpeed;
    return false;
}

float Widget_SlideWheel::_bandEdge(int g) const
{
    float height = getSize().Y - mPaddingCentre.Y;
    // Equal steps of angle over half a turn give edges that crowd together at both ends: four
    // bands would have them at 0, 0.15, 0.5, 0.85 and 1 times the height.
    return height * (1.0f - std::cos(float(g) * 3.14159265f / float(kBands))) * 0.5f;
}

void Widget_SlideWheel::draw(SpriteBatch* batch)
{
    if (mTexture.get() == nullptr) {
        return;
    }
    float angle = _getAngle();
    Vector2 size = getSize();
    int layer = getLayer();
    Vector2 centre = getWorldPosition() + mPaddingCentre;
    float scroll = mPosition * mScrollFactor;

    if (!mWarp) {
        batch->drawQuad(layer, mTexture, centre, angle, size - mPaddingSums,
                        Rect(0.0f, scroll, mTextureScale.X, mTextureScale.Y), Color::White, VCBM_MODULATE);
        return;
    }
    float c = std::cos(angle);
    float s = std::sin(angle);
    float width = size.X - mPaddingSums.X;
    for (int g = 1; g <= kBands; ++g) {
        float top = _bandEdge(g - 1);
        float bottom = _bandEdge(g);
        // Each band takes an equal share of the texture although its height on screen differs,
        // which squeezes the picture toward the ends as on a drum.
        float texTop = -(float(g - 1) / float(kBands)) * mTextureScale.Y;
        float texBottom = -(float(g) / float(kBands)) * mTextureScale.Y;
        Vector2 local(0.0f, size.Y * 0.5f - (top + bottom) * 0.5f);
        // The band's offset from the centre has to be rotated here, because the angle given to
        // drawQuad belongs to the single quad.
        Vector2 turned(local.X * c - local.Y * s, local.X * s + local.Y * c);
        batch->drawQuad(layer, mTexture, centre + turned, angle, Vector2(width, bottom - top),
                        Rect(0.0f, texTop - scroll, 1.0f, texTop - texBottom), Color::White, VCBM_MODULATE);
    }
}

// --- layout attributes ---------------------------------------------------------

namespace {

bool readSlideWheelAttributes(xmlNode* node, Widget_SlideWheel& wheel)
{
    typedef WidgetHelper H;
    wheel.mTexture = H::_getTexture(node, "texName");
    if (H::_hasAttribute(node, "uv_scale")) {
        wheel.mTextureScale = H::_parsePair(node, "uv_scale");
    }
    if (H::_hasAttribute(node, "warp_uv")) {
        wheel.mWarp = H::_parseBool(node, "warp_uv");
    }
    wheel.setPadding(H::_parseFloat(node, "paddingL"), H::_parseFloat(node, "paddingR"),
                     H::_parseFloat(node, "paddingT"), H::_parseFloat(node, "paddingB"));
    return true;
}

}  // namespace

WidgetLayoutKind Widget_SlideWheel::layoutKind()
{
    return makeWidgetLayoutKind<Widget_SlideWheel>(&readSlideWheelAttributes);
}

}  // namespace Ostra
