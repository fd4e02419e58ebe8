/*
 * Flips between on and off at each press and draws one of two textures with a caption for each
 * state. The flip happens when the finger goes down, so no finger is remembered and the release
 * callbacks have nothing to undo. mChanged carries the news to update(), which reports the new
 * state once. The layout reader replaces only those defaults whose attributes are present.
 */
#include "Ostra/Graphics/GUI/Widget_Toggle.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Utilities/StringHelper.h"

namespace Ostra {

namespace {

// Corner and extent, not two corners: UVs from 0.5 to 0.75 give a width of 0.25.
Rect pictureOf(Texture* texture) { return Rect(texture->getMinUV(), texture->getMaxUV() - texture->getMinUV()); }

}  // namespace

Widget_Toggle::Widget_Toggle(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_TOGGLE, position, size, WO_PORTRAIT_UP, 1),
      mTextScale(1.0f),
      mTextColor(0, 0, 0, 255),
      mTextLayout(TEXT_STACKED),
      mOn(false),
      mUVOn(0, 0, 0, 0),
      mUVOff(0, 0, 0, 0),
      mChanged(false)
{
}

Widget_Toggle::~Widget_Toggle() {}

void Widget_Toggle::setTextureOn(SharedPtr<Texture> texture)
{
    mTextureOn = texture;
    // A null texture leaves the old UVs in place; draw() skips the picture in that case.
    if (mTextureOn.get() != nullptr) {
        mUVOn = pictureOf(mTextureOn.get());
    }
}

void Widget_Toggle::setTextureOff(SharedPtr<Texture> texture)
{
    mTextureOff = texture;
    if (mTextureOff.get() != nullptr) {
        mUVOff = pictureOf(mTextureOff.get());
    }
}

// --- fingers -------------------------------------------------------------------

bool Widget_Toggle::acceptNewFingerDown(int, FingerInfo*)
{
    if (!isEnabled()) {
        return false;
    }
    mOn = !mOn;
    // Two presses before the next update() bring mOn back to where it was, yet still give one
    // report.
    mChanged = true;
    return true;
}

// Refusing a finger that slides in means that only a press on the widget itself can flip it.
bool Widget_Toggle::acceptNewFingerEntered(int, FingerInfo*) { return false; }

bool Widget_Toggle::releaseFingerMoved(int, FingerInfo*) { return false; }

bool Widget_Toggle::releaseFingerStayed(int, FingerInfo*) { return false; }

void Widget_Toggle::releaseFingerUp(int, FingerInfo*) {}

bool Widget_Toggle::releaseFingerLeft(int, FingerInfo*) { return true; }

void Widget_Toggle::notifyFingerLost(int, FingerInfo*) {}

// --- update and drawing --------------------------------------------------------

bool Widget_Toggle::update(float, WidgetActionRet& ret)
{
    if (!mChanged) {
        return false;
    }
    mChanged = false;
    ret.boolValue = mOn;
    return true;
}

void Widget_Toggle::draw(SpriteBatch* batch)
{
    float angle = _getAngle();
    Vector2 size = getSize();
    Vector2 world = getWorldPosition();
    int layer = getLayer();

    // Both textures are needed before either is drawn, so a toggle with only one of them shows
    // just its captions.
    if (mTextureOn.get() != nullptr && mTextureOff.get() != nullptr) {
        batch->drawQuad(layer, mOn ? mTextureOn : mTextureOff, world + getDrawOffset(), angle, size,
                        mOn ? mUVOn : mUVOff, Color::White, VCBM_MODULATE);
    }

    BitmapFont* font = getFont();
    if (font == nullptr) {
        return;
    }
    // Measured at scale 1 and then multiplied by mTextScale, to match the scale given to
    // drawString below.
    Vector2 onSize = font->measureString(mTextOn, 1.0f) * mTextScale;
    Vector2 offSize = font->measureString(mTextOff, 1.0f) * mTextScale;
    Vector2 onAt;
    Vector2 offAt;
    // Captions are placed from the world position; the draw offset (jiggle)
    // moves only the texture.
    if (mTextLayout == TEXT_STACKED) {
        // Both captions start just past the right edge, one at each end of the height. For a size
        // of 100 by 40 and an off caption 12 high, the on caption is at (51, -20) and the off
        // caption at (51, 8).
        onAt = Vector2(0.51f * size.X, -0.5f * size.Y);
        offAt = Vector2(0.51f * size.X, 0.5f * size.Y - offSize.Y);
    } else if (mTextLayout == TEXT_LEFT_RIGHT) {
        onAt = Vector2(0.5f * size.X + 16.0f, 0.5f * onSize.Y);
        // The text is drawn from its left end, so its own width is taken off as well: with a half
        // width of 50 and a caption 30 wide it starts at -96 and ends at -66, leaving the gap of
        // 16.
        offAt = Vector2(-0.5f * size.X - offSize.X - 16.0f, 0.5f * offSize.Y);
    } else {
        return;
    }
    batch->drawString(layer, font, mTextOn, world + onAt, angle, mTextScale, mTextColor, SpriteBatch::JUSTIFY_LEFT);
    batch->drawString(layer, font, mTextOff, world + offAt, angle, mTextScale, mTextColor,
                      SpriteBatch::JUSTIFY_LEFT);
}

// --- layout attributes ---------------------------------------------------------

namespace {

bool readToggleAttributes(xmlNode* node, Widget_Toggle& toggle)
{
    typedef WidgetHelper H;
    // Each attribute is tested first, so an absent one keeps the value set by the constructor.
    if (H::_hasAttribute(node, "font")) {
        toggle.setFont(H::_parseString(node, "font"));
    }
    if (H::_hasAttribute(node, "textOn")) {
        toggle.mTextOn = H::_parseString(node, "textOn");
    }
    if (H::_hasAttribute(node, "textOff")) {
        toggle.mTextOff = H::_parseString(node, "textOff");
    }
    if (H::_hasAttribute(node, "texOnName")) {
        toggle.setTextureOn(H::_getTexture(node, "texOnName"));
    }
    if (H::_hasAttribute(node, "texOffName")) {
        toggle.setTextureOff(H::_getTexture(node, "texOffName"));
    }
    if (H::_hasAttribute(node, "align")) {
        // Lower case on both sides makes the match ignore case, so "LeftRight" works; other text
        // selects the stacked layout.
        bool leftRight = StringHelper::toLower(H::_parseString(node, "align")) == "leftright";
        toggle.mTextLayout = leftRight ? Widget_Toggle::TEXT_LEFT_RIGHT : Widget_Toggle::TEXT_STACKED;
    }
    if (H::_hasAttribute(node, "textColorRGB")) {
        toggle.mTextColor = H::_parseColor(node, "textColorRGB");
    }
    if (H::_hasAttribute(node, "textScale")) {
        float scale = H::_parseFloat(node, "textScale");
        // A scale of 0 would shrink the captions to nothing, so it counts as 1.
        toggle.mTextScale = scale == 0.0f ? 1.0f : scale;
    }
    if (H::_hasAttribute(node, "startOn")) {
        // Sets the state without raising mChanged, so the starting state is not reported as if
        // someone had pressed.
        toggle.mOn = H::_parseBool(node, "startOn");
    }
    return true;
}

}  // namespace

WidgetLayoutKind Widget_Toggle::layoutKind() { return makeWidgetLayoutKind<Widget_Toggle>(&readToggleAttributes); }

}  // namespace Ostra
