/*
 * Implements a push button with a textured face, a caption fitted to its size and optional label
 * widgets. The finger callbacks do not report anything themselves: they set the clicked, released
 * and highlighted flags, and update() turns the first two into action results, one per call.
 * draw() picks texture, colours and caption offset from the highlighted and enabled states.
 * Setters that affect the caption's fit or the texture tiling recompute the stored scale or UV
 * rectangles at once, so drawing just reads them. Layout attributes are applied through those
 * setters in an order that lets specific attributes override general ones.
 */
#include "Ostra/Graphics/GUI/Widget_PushButton.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"

namespace Ostra {

namespace {

const Color kGrey(0.5f, 0.5f, 0.5f, 1.0f);

// The texture's picture repeated `tiles` times, as a UV rectangle.
Rect tiledRect(Texture* texture, Vector2 const& tiles)
{
    // Scaling the extent beyond the picture's own makes it repeat: tiles of (2, 1) span twice the
    // width in UV space and the same height.
    return Rect(texture->getMinUV(), (texture->getMaxUV() - texture->getMinUV()) * tiles);
}

}  // namespace

Widget_PushButton::Widget_PushButton(int id, Vector2 pos, Vector2 size)
    : Widget_PushButton(id, pos, size, SharedPtr<Texture>(), false)
{
}

Widget_PushButton::Widget_PushButton(int id, Vector2 pos, Vector2 size, SharedPtr<Texture> normal, bool reactOnDown)
    : Widget(id, WT_PUSH_BUTTON, pos, size, WO_PORTRAIT_UP, 1),
      mNormalTexture(normal),
      mReactOnDown(reactOnDown),
      mTextScale(1.0f)
{
    // init() sets one tile per axis, which the UV rectangle computed below matches. It leaves the
    // textures and mTextScale from the initializer list alone.
    init();
    mFont = FontManager::getInstancePtr()->getFont("normal");
    if (mNormalTexture.get() != nullptr) {
        mNormalUV = tiledRect(mNormalTexture.get(), Vector2(1.0f, 1.0f));
    }
}

Widget_PushButton::~Widget_PushButton() {}

void Widget_PushButton::init()
{
    mTrackedFinger = -1;
    mClicked = false;
    mReleased = false;
    mHighlighted = false;
    mAcceptEnteringFingers = false;
    mButtonColor = Color::White;
    mTextColor = Color::Black;
    mTextHilightColor = kGrey;
    mDisabledColor = kGrey;
    mDisabledTextColor = kGrey;
    mHilightColor = kGrey;
    mTextPaddingH = 20.0f;
    mTextPaddingV = 5.0f;
    mTextOffset = Vector2(0.0f, 0.0f);
    mTextHilightOffset = Vector2(0.0f, 0.0f);
    mTiles = Vector2(1.0f, 1.0f);
    mTileSpeed = Vector2(0.0f, 0.0f);
}

// The group is made with the first label and placed where the button is at that moment. From then
// on setLocalPosition() and applyPositionOffset() pass each move on to it, so that labels follow
// the button.
void Widget_PushButton::addLabel(Widget_Label* label)
{
    if (mLabels.empty()) {
        mLabelGroup = SharedPtr<Widget_Group>(new Widget_Group(-1, getWorldPosition(), Vector2(1.0f, 1.0f)));
    }
    mLabels.push_back(label);
    mLabelGroup->addWidget(label);
}

void Widget_PushButton::setText(std::string const& text)
{
    mText = text;
    _resizeFont();
}

void Widget_PushButton::setNormalTexture(SharedPtr<Texture> texture)
{
    mNormalTexture = texture;
    // Recomputing the rectangle also puts its origin back to the picture's corner, so any
    // scrolling done by mTileSpeed starts over.
    _applyTile();
}

void Widget_PushButton::setHilightTexture(SharedPtr<Texture> texture)
{
    mHilightTexture = texture;
    _applyTile();
}

void Widget_PushButton::setTile(Vector2 const& counts)
{
    mTiles = counts;
    _applyTile();
}

void Widget_PushButton::setTextPadding(float horizontal, float vertical)
{
    mTextPaddingH = horizontal;
    mTextPaddingV = vertical;
    _resizeFont();
}

void Widget_PushButton::setLocalPosition(Vector2 const& position)
{
    if (mLabelGroup.get() != nullptr) {
        mLabelGroup->setLocalPosition(position);
    }
    Widget::setLocalPosition(position);
}

void Widget_PushButton::setLocalScale(Vector2 const& scale)
{
    // The base class goes first so that the caption is fitted to the size that holds after the
    // change.
    Widget::setLocalScale(scale);
    _resizeFont();
}

void Widget_PushButton::applyPositionOffset(Vector2 const& offset)
{
    if (mLabelGroup.get() != nullptr) {
        static_cast<Widget*>(mLabelGroup.get())->applyPositionOffset(offset);
    }
    Widget::applyPositionOffset(offset);
}

void Widget_PushButton::reloadFont()
{
    Widget::reloadFont();
    _resizeFont();
}

// Drops a pending click or release without reporting it, as well as the tracked finger and the
// highlight.
void Widget_PushButton::reset()
{
    mTrackedFinger = -1;
    mHighlighted = false;
    mReleased = false;
    mClicked = false;
}

// --- fingers -----------------------------------------------------------------

bool Widget_PushButton::acceptNewFingerDown(int fingerId, FingerInfo*)
{
    mHighlighted = true;
    // A disabled button still takes the first finger, so the touch ends here. If it is still
    // disabled when that finger lifts, releaseFingerUp() lets go of it without a click.
    if (!isEnabled() && mTrackedFinger == -1) {
        mTrackedFinger = fingerId;
        return true;
    }
    return _takeFinger(fingerId);
}

bool Widget_PushButton::acceptNewFingerEntered(int fingerId, FingerInfo*)
{
    if (!mAcceptEnteringFingers) {
        return false;
    }
    mHighlighted = true;
    return _takeFinger(fingerId);
}

// Either clicks at once or starts to track the finger. When reacting on down, no finger is
// tracked, and the later lift therefore reaches the second branch of releaseFingerUp(). Otherwise
// the first finger holds the button, and a second one is refused until mTrackedFinger is -1 again.
bool Widget_PushButton::_takeFinger(int fingerId)
{
    if (mReactOnDown) {
        mClicked = true;
        mTrackedFinger = -1;
        return true;
    }
    if (mTrackedFinger == -1) {
        mTrackedFinger = fingerId;
        return true;
    }
    return false;
}

bool Widget_PushButton::releaseFingerMoved(int, FingerInfo*) { return false; }

bool Widget_PushButton::releaseFingerStayed(int, FingerInfo*) { return false; }

void Widget_PushButton::releaseFingerUp(int fingerId, FingerInfo*)
{
    if (mTrackedFinger == fingerId) {
        // The enabled state counts at the moment of lifting: a button disabled while it is held
        // gives no click.
        if (!mReactOnDown && isEnabled()) {
            mClicked = true;
        }
        mTrackedFinger = -1;
    } else if (mReactOnDown) {
        // The click was already given on touch, so lifting is reported as a release, which
        // update() delivers as boolValue = false.
        if (isEnabled()) {
            mReleased = true;
        }
        mTrackedFinger = -1;
    }
    mHighlighted = false;
}

// Sliding off cancels a press: the tracked finger is dropped with no click. For a button that
// reacts on down it counts as a release, because its click has already gone out.
bool Widget_PushButton::releaseFingerLeft(int fingerId, FingerInfo*)
{
    if (mTrackedFinger == fingerId) {
        mTrackedFinger = -1;
    } else if (mReactOnDown && isEnabled()) {
        mReleased = true;
    }
    mHighlighted = false;
    return true;
}

void Widget_PushButton::notifyFingerLost(int fingerId, FingerInfo*)
{
    if (mTrackedFinger == fingerId) {
        mTrackedFinger = -1;
    }
    mHighlighted = false;
}

// --- update and drawing --------------------------------------------------------

bool Widget_PushButton::update(float dt, WidgetActionRet& ret)
{
    // A click goes before a release. If a quick tap sets both between two updates, this call
    // reports true and the next one false, so the receiver sees them in the right order. Both
    // early returns skip the labels and the tile scrolling for that call.
    if (mClicked) {
        mClicked = false;
        ret.boolValue = true;
        return true;
    }
    if (mReleased) {
        mReleased = false;
        ret.boolValue = false;
        return true;
    }
    if (mLabelGroup.get() != nullptr) {
        mLabelGroup->update(dt, ret);
    }
    // The speed is in UV units per update and is not scaled by dt.
    if (mTileSpeed.X != 0.0f || mTileSpeed.Y != 0.0f) {
        mNormalUV.upperLeft += mTileSpeed;
        mHilightUV.upperLeft += mTileSpeed;
    }
    return false;
}

// Shrinks the caption to fit but does not enlarge it beyond 1. The axis with the smaller ratio
// decides. A 200 by 40 button with paddings 20 and 5 leaves 180 by 35; a caption measuring 240 by
// 30 gives ratios 0.75 and about 1.17, so the width decides and the scale is 0.75.
void Widget_PushButton::_resizeFont()
{
    if (mFont == nullptr) {
        return;
    }
    Vector2 measured = mFont->measureString(mText, 1.0f);
    mTextScale = 1.0f;
    Vector2 size = getSize();
    // The padding is the total for both sides: as the caption is centred, 20 leaves 10 on the left
    // and 10 on the right.
    float availableX = size.X - mTextPaddingH;
    float availableY = size.Y - mTextPaddingV;
    float sx = availableX / measured.X;
    float sy = availableY / measured.Y;
    if (sx < sy) {
        if (measured.X > availableX) {
            mTextScale = sx;
        }
    } else if (measured.Y > availableY) {
        mTextScale = sy;
    }
}

void Widget_PushButton::_applyTile()
{
    if (mNormalTexture.get() != nullptr) {
        mNormalUV = tiledRect(mNormalTexture.get(), mTiles);
    }
    if (mHilightTexture.get() != nullptr) {
        mHilightUV = tiledRect(mHilightTexture.get(), mTiles);
    }
}

void Widget_PushButton::draw(SpriteBatch* batch)
{
    // The normal texture is required for any drawing: without it the caption is not drawn and the
    // labels get no offset or colour, even if a highlight texture is set.
    if (mNormalTexture.get() == nullptr) {
        return;
    }
    float angle = _getAngle();
    Vector2 position = getWorldPosition() + getDrawOffset();
    int layer = getLayer();

    // Without a highlight texture, a pressed button keeps its normal one and shows the press by
    // colour and caption offset.
    bool useHilight = mHilightTexture.get() != nullptr && mHighlighted;
    SharedPtr<Texture> const& texture = useHilight ? mHilightTexture : mNormalTexture;
    Rect const& uv = useHilight ? mHilightUV : mNormalUV;
    Color color = mDisabledColor;
    if (isEnabled()) {
        color = mHighlighted ? mHilightColor : mButtonColor;
    }
    batch->drawQuad(layer, texture, position, angle, getSize(), uv, color, VCBM_MODULATE);

    Vector2 offset = mHighlighted ? mTextHilightOffset : mTextOffset;
    Color textColor = mTextColor;
    if (!isEnabled()) {
        textColor = mDisabledTextColor;
    } else if (mHighlighted) {
        textColor = mTextHilightColor;
    }
    if (mFont != nullptr && !mText.empty()) {
        Vector2 measured = mFont->measureString(mText, 1.0f);
        // The anchor is the caption's top left, so the caption is centred on
        // position + offset; it does not turn with the button.
        Vector2 anchor = position + offset - measured * mTextScale * 0.5f;
        batch->drawString(layer + 1, mFont, mText, anchor, angle, mTextScale, textColor, SpriteBatch::JUSTIFY_LEFT);
    }
    // The labels take on the caption's offset and colour at every draw, so a colour set on a label
    // directly does not last.
    for (Widget_Label* label : mLabels) {
        label->setDrawOffset(offset);
        label->setTextColor(textColor);
    }
}

// --- layout attributes -------------------------------------------------------------

namespace {

bool readPushButtonAttributes(xmlNode* node, Widget_PushButton& button)
{
    typedef WidgetHelper H;
    if (H::_hasAttribute(node, "texNormalName")) {
        button.setNormalTexture(H::_getTexture(node, "texNormalName"));
    }
    if (H::_hasAttribute(node, "texHilightName")) {
        button.setHilightTexture(H::_getTexture(node, "texHilightName"));
    }
    std::string font = H::_parseString(node, "font");
    if (!font.empty()) {
        button.setFont(font);
    }
    std::string text = H::_parseLocalizedString(node, "text");
    if (!text.empty()) {
        button.setText(text);
    }
    // Read after the localized text, so if both are present this one stays.
    text = H::_parseString(node, "textNT");
    if (!text.empty()) {
        button.setText(text);
    }
    if (H::_hasAttribute(node, "reactOnDown")) {
        button.setReactOnDown(H::_parseBool(node, "reactOnDown"));
    }
    if (H::_hasAttribute(node, "angleDegrees")) {
        button.setRotation(H::_parseFloat(node, "angleDegrees"));
    }
    // One colour serves both the face and the caption. The caption's own attribute is read further
    // down and must stay after this block, or it would be overwritten.
    if (H::_hasAttribute(node, "hilightColorRGB")) {
        Color color = H::_parseColor(node, "hilightColorRGB");
        button.setHilightColor(color);
        button.setTextHilightColor(color);
    }
    if (H::_hasAttribute(node, "textColorRGB")) {
        button.setTextColor(H::_parseColor(node, "textColorRGB"));
    }
    if (H::_hasAttribute(node, "textHilightColorRGB")) {
        button.setTextHilightColor(H::_parseColor(node, "textHilightColorRGB"));
    }
    if (H::_hasAttribute(node, "disabledColorRGB")) {
        button.setDisabledColor(H::_parseColor(node, "disabledColorRGB"));
    }
    if (H::_hasAttribute(node, "disabledTextColorRGB")) {
        button.setDisabledTextColor(H::_parseColor(node, "disabledTextColorRGB"));
    }

    // Paddings: an absolute value, or a fraction of the size on that axis.
    Vector2 size = button.getSize();
    // The common padding sets both axes, then the single-axis attributes replace one and pass the
    // other back unchanged. On a 300 by 50 button, edgePaddingRelative = 0.1 gives 30 and 5; an
    // added edgePaddingH = 12 makes that 12 and 5. On each level the absolute form wins over the
    // relative one.
    if (H::_hasAttribute(node, "edgePadding")) {
        float padding = H::_parseFloat(node, "edgePadding");
        button.setTextPadding(padding, padding);
    } else if (H::_hasAttribute(node, "edgePaddingRelative")) {
        float fraction = H::_parseFloat(node, "edgePaddingRelative");
        button.setTextPadding(fraction * size.X, fraction * size.Y);
    }
    if (H::_hasAttribute(node, "edgePaddingH")) {
        button.setTextPadding(H::_parseFloat(node, "edgePaddingH"), button.getTextPaddingV());
    } else if (H::_hasAttribute(node, "edgePaddingRelativeH")) {
        button.setTextPadding(H::_parseFloat(node, "edgePaddingRelativeH") * size.X, button.getTextPaddingV());
    }
    if (H::_hasAttribute(node, "edgePaddingV")) {
        button.setTextPadding(button.getTextPaddingH(), H::_parseFloat(node, "edgePaddingV"));
    } else if (H::_hasAttribute(node, "edgePaddingRelativeV")) {
        button.setTextPadding(button.getTextPaddingH(), H::_parseFloat(node, "edgePaddingRelativeV") * size.Y);
    }

    if (H::_hasAttribute(node, "textOffset")) {
        button.setTextOffset(H::_parsePair(node, "textOffset"));
    } else if (H::_hasAttribute(node, "textOffsetRelative")) {
        // Each component is scaled by its own axis: (0, 0.1) on a 300 by 50 button moves the
        // caption by (0, 5).
        button.setTextOffset(H::_parsePair(node, "textOffsetRelative") * size);
    }
    if (H::_hasAttribute(node, "textHilightOffset")) {
        button.setTextHilightOffset(H::_parsePair(node, "textHilightOffset"));
    } else if (H::_hasAttribute(node, "textHilightOffsetRelative")) {
        button.setTextHilightOffset(H::_parsePair(node, "textHilightOffsetRelative") * size);
    }
    return true;
}

}  // namespace

WidgetLayoutKind Widget_PushButton::layoutKind()
{
    return makeWidgetLayoutKind<Widget_PushButton>(&readPushButtonAttributes);
}

}  // namespace Ostra
