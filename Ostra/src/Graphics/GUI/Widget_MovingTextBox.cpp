/*
 * Slides the lines of a list one at a time through a padded window, in from one side and out at
 * the other, and starts over after the last. update moves the current line and passes to the next
 * once it has left the window, and draw clips the text to that same window. mCurrentLine has to
 * point at a line whenever the list is not empty, because both use it unchecked. A finger put down
 * on the box and lifted again sets a flag that the next update reports.
 */
#include "Ostra/Graphics/GUI/Widget_MovingTextBox.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>
#include <cstdio>

namespace Ostra {

// mCurrentLine is initialized from lines.end(), so lines has to be declared before it in the
// class. A finger id of -1 means that no finger holds the box.
Widget_MovingTextBox::Widget_MovingTextBox(int id, Vector2 const& position, Vector2 const& size)
    : Widget(id, WT_MOVING_TEXT_BOX, position, size, WO_PORTRAIT_UP, 1),
      textColor(0, 0, 0, 255),
      bgTint(Color::White),
      textScale(1.0f),
      direction(DIR_LEFT),
      speed(0.0f),
      mFingerId(-1),
      mCurrentLine(lines.end()),
      mPaddingLeft(0.0f),
      mPaddingRight(0.0f),
      mPaddingTop(0.0f),
      mPaddingBottom(0.0f),
      mTouched(false)
{
}

Widget_MovingTextBox::~Widget_MovingTextBox() {}

// Padding is in the units of the widget's size, not a fraction of it, and the text window is
// rebuilt from it at once.
void Widget_MovingTextBox::setPadding(float left, float right, float top, float bottom)
{
    mPaddingLeft = left;
    mPaddingRight = right;
    mPaddingTop = top;
    mPaddingBottom = bottom;
    _updateBorders();
}

void Widget_MovingTextBox::setBaseSize(Vector2 size)
{
    Widget::setBaseSize(size);
    _updateBorders();
}

void Widget_MovingTextBox::setBGTexture(SharedPtr<Texture> texture)
{
    mBGTexture = texture;
    if (mBGTexture.get() != nullptr) {
        mBGUV = Rect(mBGTexture->getMinUV(), mBGTexture->getMaxUV() - mBGTexture->getMinUV());
    }
}

void Widget_MovingTextBox::clearLines()
{
    lines.clear();
    // Clearing invalidates the iterator, so it goes back to the end, the sign for no current line.
    mCurrentLine = lines.end();
}

TextLineInfo const* Widget_MovingTextBox::getCurrentLine() const
{
    return mCurrentLine == lines.end() ? nullptr : &*mCurrentLine;
}

void Widget_MovingTextBox::advanceToNextString()
{
    // The end counts as the place before the first line.
    if (mCurrentLine == lines.end()) {
        mCurrentLine = lines.begin();
    } else {
        // Wraps from the last line to the first, so a single line simply runs again.
        ++mCurrentLine;
        if (mCurrentLine == lines.end()) {
            mCurrentLine = lines.begin();
        }
    }
    // On an empty list begin equals end, so mCurrentLine stays at the end and there is no line to
    // place.
    if (!lines.empty()) {
        _setTextStartingPos();
    }
}

// Computes the text window in world coordinates from the position at the time of the call. A box
// of 200 by 50 centred on (100, 100) with padding 10 all round gives the corner (10, 85) and the
// size 180 by 30.
void Widget_MovingTextBox::_updateBorders()
{
    Vector2 size = getSize();
    Vector2 topLeft = getWorldPosition() - size / 2.0f + Vector2(mPaddingLeft, mPaddingTop);
    mWindow = Rect(topLeft, Vector2(size.X - mPaddingLeft - mPaddingRight, size.Y - mPaddingTop - mPaddingBottom));
}

void Widget_MovingTextBox::_setTextStartingPos()
{
    if (mCurrentLine == lines.end()) {
        return;
    }
    Vector2 size = getSize();
    Vector2 line = mCurrentLine->size;
    switch (direction) {
    case DIR_LEFT:
        mTextOffset = Vector2((size.X + line.X) / 2.0f, -line.Y / 2.0f);
        break;
    case DIR_RIGHT:
        mTextOffset = Vector2(-(size.X + line.X) / 2.0f, -line.Y / 2.0f);
        break;
    case DIR_UP:
        mTextOffset = Vector2(-line.X / 2.0f, (size.Y + line.Y) / 2.0f);
        break;
    case DIR_DOWN:
        mTextOffset = Vector2(-line.X / 2.0f, -(size.Y + line.Y) / 2.0f);
        break;
    default:
        break;
    }
}

bool Widget_MovingTextBox::update(float dt, WidgetActionRet& ret)
{
    if (!lines.empty()) {
        Vector2 p = getWorldPosition();
        Vector2 line = mCurrentLine->size;
        Vector2 farCorner = mWindow.upperLeft + mWindow.size;
        // Scaled by dt, so the pace does not depend on how often update runs.
        float step = dt * speed;
        bool gone = false;
        switch (direction) {
        case DIR_LEFT:
            mTextOffset.X -= step;
            gone = mTextOffset.X + p.X + line.X / 2.0f < mWindow.upperLeft.X;
            break;
        case DIR_RIGHT:
            mTextOffset.X += step;
            gone = mTextOffset.X + p.X - line.X / 2.0f > farCorner.X;
            break;
        case DIR_UP:
            mTextOffset.Y -= step;
            gone = mTextOffset.Y + p.Y + line.Y / 2.0f < mWindow.upperLeft.Y;
            break;
        case DIR_DOWN:
            mTextOffset.Y += step;
            gone = mTextOffset.Y + p.Y - line.Y / 2.0f > farCorner.Y;
            break;
        default:
            break;
        }
        if (gone) {
            advanceToNextString();
        }
    }
    if (mTouched) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "firing touch event\n");
        // Cleared here so that one touch is reported by one update only.
        mTouched = false;
        ret.boolValue = true;
        return true;
    }
    return false;
}

void Widget_MovingTextBox::draw(SpriteBatch* batch)
{
    float angle = _getAngle();
    int layer = getLayer();
    if (mBGTexture.get() != nullptr) {
        // While a finger holds the box, grey takes the place of bgTint and darkens the picture.
        Color tint = mFingerId == -1 ? bgTint : Color(128, 128, 128, 255);
        batch->drawQuad(layer, mBGTexture, getWorldPosition() + mDrawOffset, angle, getSize(), tint, VCBM_MODULATE);
        ++layer;
    }
    if (mFont != nullptr && !lines.empty()) {
        Color color = mEnabled ? textColor : Color(0, 0, 0, 96);
        batch->drawStringClipped(layer, mFont, mCurrentLine->text, getWorldPosition() + mTextOffset, mWindow, angle,
                                 textScale, color, SpriteBatch::JUSTIFY_CENTER);
    }
}

// Drops the finger but leaves mTouched, so a lift already recorded is still reported.
void Widget_MovingTextBox::reset() { mFingerId = -1; }

// The first finger holds the box, and others are turned away until it is let go.
bool Widget_MovingTextBox::acceptNewFingerDown(int fingerId, FingerInfo*)
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "MovinxBox::acceptfinger( %d )  mFingerId[%d]\n", fingerId, mFingerId);
    if (mFingerId != -1) {
        return false;
    }
    Logger::printf("Ostra", Logger::SV_DEBUG, "accepted.\n");
    mFingerId = fingerId;
    return true;
}

// False keeps the finger the box accepted, so moving about does not cancel the touch.
bool Widget_MovingTextBox::releaseFingerMoved(int fingerId, FingerInfo*) { return fingerId != mFingerId; }

bool Widget_MovingTextBox::releaseFingerStayed(int fingerId, FingerInfo*) { return fingerId != mFingerId; }

void Widget_MovingTextBox::releaseFingerUp(int fingerId, FingerInfo*)
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "MovinxBox::releaseFingerUp( %d )  mFingerId[%d]\n", fingerId, mFingerId);
    if (fingerId == mFingerId) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "setting touched flag!\n");
        mTouched = true;
        mFingerId = -1;
    }
}

// Leaving the box drops the finger without setting mTouched, so sliding off cancels the touch.
bool Widget_MovingTextBox::releaseFingerLeft(int fingerId, FingerInfo*)
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "MovinxBox::releaseFingerLeft( %d )  mFingerId[%d]\n", fingerId,
                   mFingerId);
    if (fingerId != mFingerId) {
        return false;
    }
    Logger::printf("Ostra", Logger::SV_DEBUG, "released!\n");
    mFingerId = -1;
    return true;
}

void Widget_MovingTextBox::notifyFingerLost(int fingerId, FingerInfo*)
{
    if (fingerId == mFingerId) {
        mFingerId = -1;
    }
}

// --- layout attributes -------------------------------------------------------------

namespace {

bool readMovingTextBoxAttributes(xmlNode* node, Widget_MovingTextBox& box)
{
    typedef WidgetHelper H;
    box.setBGTexture(H::_getTexture(node, "texBGName"));
    std::string font = H::_parseString(node, "font");
    box.setFont(font.empty() ? std::string("normal") : font);

    std::string direction = StringHelper::toLower(H::_parseString(node, "textMoveDirection"));
    // Any other word, and an empty one, means left.
    box.direction = direction == "right"  ? Widget_MovingTextBox::DIR_RIGHT
                    : direction == "up"   ? Widget_MovingTextBox::DIR_UP
                    : direction == "down" ? Widget_MovingTextBox::DIR_DOWN
                                          : Widget_MovingTextBox::DIR_LEFT;

    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    if (H::_hasAttribute(node, "textPadding")) {
        left = right = top = bottom = H::_parseFloat(node, "textPadding");
    } else if (H::_hasAttribute(node, "textPaddingL")) {
        // Separate sides are used only as a full set of four, and textPadding takes precedence
        // over them.
        bool const everySide = H::_hasAttribute(node, "textPaddingR") && H::_hasAttribute(node, "textPaddingT") &&
                               H::_hasAttribute(node, "textPaddingB");
        if (everySide) {
            left = H::_parseFloat(node, "textPaddingL");
            right = H::_parseFloat(node, "textPaddingR");
            top = H::_parseFloat(node, "textPaddingT");
            bottom = H::_parseFloat(node, "textPaddingB");
        } else {
            // Layouts also come from downloaded archives: such a fault is
            // reported and the element made without padding, not the program stopped.
            Logger::printf("Ostra", Logger::SV_ERROR,
                           "ERROR: To use separate padding for each side, you must assign padding to every side\n");
        }
    }
    // Called even when no padding is given, since it also builds the text window.
    box.setPadding(left, right, top, bottom);

    // Speeds between -1 and 1 leave the speed as it is.
    float speed = H::_parseFloat(node, "speed");
    // Truncation makes 0.5 count as 0, while 1.5 passes and is stored in full.
    if (std::trunc(speed) != 0.0f) {
        box.speed = speed;
    }
    box.textColor = H::_hasAttribute(node, "textColorRGB") ? H::_parseColor(node, "textColorRGB")
                                                           : Color(0, 0, 0, 255);
    if (H::_hasAttribute(node, "bgBlendColorRGB")) {
        box.bgTint = H::_parseColor(node, "bgBlendColorRGB");
    }
    // A value of 0 counts as not given and leaves the scale alone.
    float scale = H::_parseFloat(node, "textScale");
    if (scale != 0.0f) {
        box.textScale = scale;
    }
    return true;
}

}  // namespace

WidgetLayoutKind Widget_MovingTextBox::layoutKind()
{
    return makeWidgetLayoutKind<Widget_MovingTextBox>(&readMovingTextBoxAttributes);
}

}  // namespace Ostra
