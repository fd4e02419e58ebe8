/*
 * Lets one finger turn a round knob and keeps the knob spinning, ever slower, after release.
 * _takeFinger() claims the finger, _followFinger() adds the angle it swept around the centre to
 * mAngle, and update() turns the last sweep into a speed that it later damps. mAngle, mLastTurn
 * and mSpeed are in degrees, while the drawing angle is in radians.
 */
#include "Ostra/Graphics/GUI/Widget_Spinner.h"

#include "Ostra/Graphics/CircleHelper.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/SpriteBatch.h"

#include <cmath>

namespace Ostra {

Widget_Spinner::Widget_Spinner(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_SPINNER, position, size, WO_PORTRAIT_UP, 1), mUVRect(0, 0, 0, 0)
{
    init();
}

Widget_Spinner::~Widget_Spinner() {}

void Widget_Spinner::init()
{
    mHighlightColor = Color(0.5f, 0.45f, 0.15f, 0.5f);
    mSpeed = 0.0f;
    mDamping = 0.95f;
    mAngle = 0.0f;
    mLastTurn = 0.0f;
    mFinger = nullptr;
}

void Widget_Spinner::setTexture(SharedPtr<Texture> texture)
{
    mTexture = texture;
    if (mTexture.get() != nullptr) {
        // Stored as corner and extent: UVs from (0.25, 0.5) to (0.5, 1) give an extent of (0.25,
        // 0.5). A null texture leaves the old rectangle, which draw() then does not use.
        mUVRect = Rect(mTexture->getMinUV(), mTexture->getMaxUV() - mTexture->getMinUV());
    }
}

// --- fingers -------------------------------------------------------------------

bool Widget_Spinner::_takeFinger(FingerInfo* finger)
{
    if (mFinger != nullptr) {
        return false;
    }
    // The radius is half the width; the height plays no part.
    if ((finger->position - getWorldPosition()).length() > 0.5f * getSize().X) {
        return false;  // only the round face takes fingers
    }
    mFinger = finger;
    return true;
}

bool Widget_Spinner::acceptNewFingerDown(int, FingerInfo* finger) { return _takeFinger(finger); }

bool Widget_Spinner::acceptNewFingerEntered(int, FingerInfo* finger) { return _takeFinger(finger); }

void Widget_Spinner::_followFinger(FingerInfo* finger)
{
    Vector2 centre = getWorldPosition();
    Vector2 now = finger->position - centre;
    Vector2 before = finger->previousPosition - centre;
    now.normalise();
    before.normalise();
    // The angle between the two directions, at most 90 degrees per update.
    float c = now.dot(before);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
    // Negative values become 0, which is what caps the turn at 90 degrees.
    c = c <= 0.0f ? 0.0f : (c >= 1.0f ? 1.0f : c);
    float turn = std::acos(c);
    // The vector is the new direction turned by a quarter, and its dot product gives the sign.
    // From (1, 0) to (0, 1) it is (-1, 0), the product is -1 and the turn stays +90; the reverse
    // way gives -90.
    if (before.dot(Vector2(-now.Y, now.X)) >= 0.0f) {
        turn = -turn;
    }
    mLastTurn = turn * 57.2958f;
    // Not wrapped at 360, so two full turns add up to 720.
    mAngle += mLastTurn;
}

bool Widget_Spinner::releaseFingerMoved(int, FingerInfo* finger)
{
    if (finger == mFinger) {
        _followFinger(finger);
    }
    return false;
}

bool Widget_Spinner::releaseFingerStayed(int fingerId, FingerInfo* finger)
{
    return releaseFingerMoved(fingerId, finger);
}

bool Widget_Spinner::releaseFingerLeft(int, FingerInfo* finger)
{
    if (finger == mFinger) {
        // Counts the final sweep before letting go, so the knob does not fall short of where the
        // finger left it.
        _followFinger(finger);
        mFinger = nullptr;
    }
    return true;
}

void Widget_Spinner::releaseFingerUp(int, FingerInfo* finger)
{
    if (finger == mFinger) {
        mFinger = nullptr;
    }
}

void Widget_Spinner::notifyFingerLost(int fingerId, FingerInfo* finger) { releaseFingerUp(fingerId, finger); }

void Widget_Spinner::reset() { mFinger = nullptr; }

// --- update and drawing --------------------------------------------------------

bool Widget_Spinner::update(float dt, WidgetActionRet& ret)
{
    if (mFinger != nullptr) {
        // Taken unsmoothed from the last sweep: 3 degrees with dt 0.02 is 150 per unit of time. On
        // release the first free update damps that to 142.5 and adds 2.85 degrees.
        mSpeed = mLastTurn / dt;
        ret.floatValue1 = mAngle;
        ret.floatValue2 = mSpeed;
        return true;
    }
    mSpeed *= mDamping;
    mAngle += dt * mSpeed;
    return false;
}

void Widget_Spinner::draw(SpriteBatch* batch)
{
    if (mTexture.get() == nullptr) {
        return;
    }
    Vector2 position = getWorldPosition() + getDrawOffset();
    batch->drawQuad(getLayer(), mTexture, position, _getAngle() + mAngle * 0.0174532924f, getSize(), mUVRect,
                    Color::White, VCBM_MODULATE);
    if (mFinger != nullptr) {
        // Drawn at once, while the knob still waits in the batch.
        CircleHelper::drawFilledCircleSegment(position, 0.0f, 0.48f * getSize().X, 360.0f, true, mHighlightColor);
    }
}

// --- layout attributes ---------------------------------------------------------

namespace {

bool readSpinnerAttributes(xmlNode* node, Widget_Spinner& spinner)
{
    spinner.setTexture(WidgetHelper::_getTexture(node, "texName"));
    return true;
}

}  // namespace

WidgetLayoutKind Widget_Spinner::layoutKind()
{
    return makeWidgetLayoutKind<Widget_Spinner>(&readSpinnerAttributes);
}

}  // namespace Ostra
