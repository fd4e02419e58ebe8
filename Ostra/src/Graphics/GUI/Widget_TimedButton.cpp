/*
 * Runs a countdown that a press starts and the next press pauses, and draws the time left as a
 * ring and a shaded sector. setEnabled() arms the button, a press flips mRunning and sets
 * mPressed, and update() counts down, reports and disarms the button when the time is used up.
 * Nothing can start until it is armed and mTimeLeft is above 0.
 */
#include "Ostra/Graphics/GUI/Widget_TimedButton.h"

#include "Ostra/Graphics/CircleHelper.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/SpriteBatch.h"

namespace Ostra {

namespace {

const float kDegreesPerRadian = 57.2957795f;
const Color kBlinkColor(0.4f, 0.4f, 0.0f, 0.4f);

// Packs a texture's UV range as corner and extent, the form drawQuad is given here.
Rect pictureOf(Texture* texture) { return Rect(texture->getMinUV(), texture->getMaxUV() - texture->getMinUV()); }

}  // namespace

Widget_TimedButton::Widget_TimedButton(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_TIMED_BUTTON, position, size, WO_PORTRAIT_UP, 1),
      mFullTime(0.0f),
      mActiveUV(0, 0, 0, 0),
      mInactiveUV(0, 0, 0, 0),
      mBlinkCounter(0)
{
    init();
}

Widget_TimedButton::~Widget_TimedButton() {}

void Widget_TimedButton::init()
{
    mArmed = false;
    mRunning = false;
    mTimeLeft = 0.0f;
    mOverlayColor = Color(0.0f, 0.0f, 0.0f, 0.6f);
    mRingColor = Color(0.5f, 0.45f, 0.15f, 0.5f);
    mPressed = false;
}

void Widget_TimedButton::setActiveTexture(SharedPtr<Texture> texture)
{
    mActiveTexture = texture;
    if (mActiveTexture.get() != nullptr) {
        mActiveUV = pictureOf(mActiveTexture.get());
    }
}

void Widget_TimedButton::setInactiveTexture(SharedPtr<Texture> texture)
{
    mInactiveTexture = texture;
    if (mInactiveTexture.get() != nullptr) {
        mInactiveUV = pictureOf(mInactiveTexture.get());
    }
}

// mFullTime is the divisor and starts at 0, so it has to be set before update() or draw() relies
// on this.
float Widget_TimedButton::getFraction() const { return mTimeLeft / mFullTime; }

void Widget_TimedButton::setEnabled(bool enabled)
{
    mArmed = enabled;
    if (!enabled) {
        // Disarming stops the countdown but keeps mTimeLeft, so arming again and pressing goes on
        // from there.
        mRunning = false;
    }
}

// Drops only a press not yet reported; the start or pause it caused stays in force.
void Widget_TimedButton::reset() { mPressed = false; }

bool Widget_TimedButton::acceptNewFingerDown(int, FingerInfo*)
{
    if (!mArmed) {
        return false;
    }
    if (mRunning) {
        mRunning = false;
        mPressed = true;
    } else if (mTimeLeft > 0.0f) {
        mRunning = true;
        mPressed = true;
    }
    // Armed with the time used up: the finger is held and nothing happens.
    return true;
}

bool Widget_TimedButton::update(float dt, WidgetActionRet& ret)
{
    // A press that pauses clears mRunning, so mPressed has to let this one call through to report
    // it. That call still takes off dt.
    if (!mRunning && !mPressed) {
        return false;
    }
    ret.boolValue = mPressed;
    mPressed = false;

    mTimeLeft -= dt;
    bool running;
    if (mTimeLeft > 0.0f) {
        running = mRunning;
    } else {
        // With 0.01 left and dt 0.02 the result is below 0 and is set to 0. This last report
        // carries intValue1 0, and later updates return false until something changes.
        mTimeLeft = 0.0f;
        mRunning = false;
        mArmed = false;
        running = false;
    }
    // Cycles through 0 to 15. draw() shows the blink for values 0 to 2, so 3 of every 16 counted
    // updates.
    mBlinkCounter = mBlinkCounter + 1 > 15 ? 0 : mBlinkCounter + 1;

    ret.intValue1 = running ? 1 : 0;
    ret.floatValue1 = mTimeLeft;
    ret.floatValue2 = getFraction();
    return true;
}

void Widget_TimedButton::draw(SpriteBatch* batch)
{
    float angle = _getAngle();
    float angleDegrees = angle * kDegreesPerRadian;
    Vector2 position = getWorldPosition() + getDrawOffset();
    Vector2 size = getSize();
    float fraction = getFraction();

    SharedPtr<Texture> const& texture = mArmed ? mActiveTexture : mInactiveTexture;
    if (texture.get() != nullptr) {
        if (mArmed) {
            // Drawn now, before the texture reaches the screen, so the texture
            // covers its middle and only the ring shows.
            CircleHelper::drawFilledCircleSegment(position, angleDegrees, 0.5f * size.X + 4.0f, fraction * 360.0f,
                                                  false, mRingColor);
        }
        batch->drawQuad(getLayer(), texture, position, angle, size, mArmed ? mActiveUV : mInactiveUV, Color::White,
                        VCBM_MODULATE);
        // The sectors below are drawn at once: put the texture on screen first.
        batch->flush();
        // Opens the batch again after the flush, since widgets drawn later still add to it.
        batch->start(SpriteBatch::BM_LAYERED_OPTIMAL);
    }
    if (!mArmed) {
        return;
    }
    if (mRunning && mBlinkCounter <= 2) {
        CircleHelper::drawFilledCircleSegment(position, angleDegrees, 0.5f * size.X, 360.0f, true, kBlinkColor);
    }
    // Shades the share already used: with a quarter of the time left, 270 degrees. It starts half
    // a turn away from where the ring starts.
    CircleHelper::drawFilledCircleSegment(position, angleDegrees + 180.0f, 0.5f * size.X,
                                          (1.0f - fraction) * 360.0f, true, mOverlayColor);
}

// --- layout attributes ---------------------------------------------------------

namespace {

bool readTimedButtonAttributes(xmlNode* node, Widget_TimedButton& button)
{
    typedef WidgetHelper H;
    button.setActiveTexture(H::_getTexture(node, "texActiveName"));
    button.setInactiveTexture(H::_getTexture(node, "texInactiveName"));
    // Sets only the full length used by getFraction(); mTimeLeft is not filled from it.
    button.mFullTime = H::_parseFloat(node, "maxTime");
    return true;
}

}  // namespace

WidgetLayoutKind Widget_TimedButton::layoutKind()
{
    return makeWidgetLayoutKind<Widget_TimedButton>(&readTimedButtonAttributes);
}

}  // namespace Ostra
