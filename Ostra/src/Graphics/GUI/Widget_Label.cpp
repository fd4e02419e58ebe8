/*
 * Draws a string, scaled down to fit, over an optional background picture that can be tiled and
 * scrolled. A new text runs through three steps in a fixed order: measure at scale 1, lower the
 * scale until the text fits inside the padding, then compute the offset of the drawing anchor from
 * the size and scale found. Changes of padding, size or font rerun the steps they affect, and draw
 * only uses the stored results. The layout reader at the end applies its attributes in an order
 * that these steps depend on.
 */
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Utilities/Logger.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdio>

namespace Ostra {

namespace {

// The texture's picture as a UV rectangle.
Rect pictureRect(Texture* texture)
{
    return Rect(texture->getMinUV(), texture->getMaxUV() - texture->getMinUV());
}

}  // namespace

Widget_Label::Widget_Label(int id, Vector2 const& pos, Vector2 const& size)
    : Widget_Label(id, pos, size, SharedPtr<Texture>())
{
}

Widget_Label::Widget_Label(int id, Vector2 const& pos, Vector2 const& size, SharedPtr<Texture> background)
    : Widget(id, WT_LABEL, pos, size, WO_PORTRAIT_UP, 1),
      mBGTexture(background),
      mPaddingL(0.0f),
      mPaddingR(0.0f),
      mPaddingT(0.0f),
      mPaddingB(0.0f),
      mMaxTextScale(1.0f),
      mTextScale(1.0f),
      mVAlign(VA_CENTER),
      mHAlign(HA_CENTER)
{
    init();
    mFont = FontManager::getInstancePtr()->getFont("normal");
    if (mBGTexture.get() != nullptr) {
        mUVRect = pictureRect(mBGTexture.get());
    }
}

Widget_Label::Widget_Label(int id, Vector2 const& pos, Vector2 const& size, SharedPtr<Texture> background,
                           std::string const& text, std::string const& fontName, float padding, VAlign valign,
                           HAlign halign)
    : Widget_Label(id, pos, size, background, text, fontName, padding, padding, padding, padding, valign, halign)
{
}

// Padding comes as fractions of the size in the order right, left, top, bottom, while setPadding
// takes left before right. A left value of 0.1 on a width of 200 is stored as 20.
Widget_Label::Widget_Label(int id, Vector2 const& pos, Vector2 const& size, SharedPtr<Texture> background,
                           std::string const& text, std::string const& fontName, float right, float left, float top,
                           float bottom, VAlign valign, HAlign halign)
    : Widget(id, WT_LABEL, pos, size, WO_PORTRAIT_UP, 1),
      mBGTexture(background),
      mPaddingL(left * size.X),
      mPaddingR(right * size.X),
      mPaddingT(top * size.Y),
      mPaddingB(bottom * size.Y),
      mMaxTextScale(1.0f),
      mTextScale(1.0f),
      mVAlign(valign),
      mHAlign(halign)
{
    setFont(fontName);
    // Resets both text scales, so it has to run before the text is fitted below.
    init();
    if (!text.empty() && mFont != nullptr) {
        mText = text;
        _measureText();
        _setTextScale();
        _setTextTopLeft();
    }
    if (mBGTexture.get() != nullptr) {
        mUVRect = pictureRect(mBGTexture.get());
    }
}

Widget_Label::~Widget_Label() {}

void Widget_Label::init()
{
    mBGColor = Color::White;
    mTextColor = Color::Black;
    mMaxTextScale = 1.0f;
    mTextScale = 1.0f;
    mTiles = Vector2(1.0f, 1.0f);
    mTileSpeed = Vector2(0.0f, 0.0f);
}

// Measures at scale 1; the users of mTextSize multiply by mTextScale themselves. It needs a font,
// which the callers check first.
void Widget_Label::_measureText() { mTextSize = mFont->measureString(mText, 1.0f); }

void Widget_Label::setText(std::string const& text)
{
    mText = text;
    // The old measurements stay in place, but draw skips the text in both cases.
    if (mFont == nullptr || mText.empty()) {
        return;
    }
    _measureText();
    // Fitting only lowers the scale, so it starts again from the maximum; otherwise a short text
    // set after a long one would stay small.
    mTextScale = mMaxTextScale;
    _setTextScale();
    _setTextTopLeft();
}

// Takes fractions of the current size but stores lengths, so a later change of size leaves the
// padding as it is.
void Widget_Label::setPadding(float left, float right, float top, float bottom)
{
    Vector2 size = getSize();
    mPaddingL = left * size.X;
    mPaddingR = right * size.X;
    mPaddingT = top * size.Y;
    mPaddingB = bottom * size.Y;
    _setTextScale();
    _setTextTopLeft();
}

void Widget_Label::setBaseSize(Vector2 size)
{
    Widget::setBaseSize(size);
    _setTextScale();
    _setTextTopLeft();
}

void Widget_Label::reloadFont()
{
    Widget::reloadFont();
    if (mFont == nullptr) {
        return;
    }
    _measureText();
    _setTextScale();
    _setTextTopLeft();
}

void Widget_Label::setBGTexture(SharedPtr<Texture> texture)
{
    mBGTexture = texture;
    if (mBGTexture.get() != nullptr) {
        mUVRect = pictureRect(mBGTexture.get());
    }
    // Puts the tile counts back into the rectangle, which was just set to a single picture.
    _applyTile();
}

void Widget_Label::setTile(Vector2 const& counts)
{
    mTiles = counts;
    _applyTile();
}

// Only counts.X is used; the vertical count follows from the tile's ratio of width to height. A
// label of 200 by 100 with 4 tiles across has tiles 50 wide, so a ratio of 1 gives 100 * 1 / 50 =
// 2 rows and a ratio of 2 gives 4.
void Widget_Label::setTile(Vector2 const& counts, float aspect)
{
    Vector2 size = getSize();
    mTiles = Vector2(counts.X, size.Y * aspect / (size.X / counts.X));
    _applyTile();
}

// Sets the UV corner itself. setTile and setBGTexture move the corner back to the picture's own,
// so an offset has to be set after them.
void Widget_Label::setTileOffset(Vector2 const& offset) { mUVRect.upperLeft = offset; }

// Logs the figures behind the tiling and returns the extent of the UV rectangle, which _applyTile
// sets to the picture's size times the tile counts.
Vector2 Widget_Label::getTileOffsetBySize()
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "Rect info - upperleft: %f, %f -- size: %f, %f\n", mUVRect.upperLeft.X,
                   mUVRect.upperLeft.Y, mUVRect.size.X, mUVRect.size.Y);
    Logger::printf("Ostra", Logger::SV_DEBUG, "Tile: %f, %f\n", mTiles.X, mTiles.Y);
    // Without a background texture the shared pointer's assertion stops here.
    Texture* texture = mBGTexture.operator->();
    Logger::printf("Ostra", Logger::SV_DEBUG, "Texture size: %f, %f\n", float(texture->getWidth()),
                   float(texture->getHeight()));
    Vector2 size = getSize();
    Logger::printf("Ostra", Logger::SV_DEBUG, "Widget size: %f, %f\n", size.X, size.Y);
    return mUVRect.size;
}

// Takes the scale as given, without fitting it, and makes it the maximum from which setText
// starts.
void Widget_Label::setTextScale(float scale)
{
    mTextScale = scale;
    mMaxTextScale = scale;
    _setTextTopLeft();
}

void Widget_Label::setVAlign(VAlign valign)
{
    mVAlign = valign;
    _setTextTopLeft();
}

void Widget_Label::setHAlign(HAlign halign)
{
    mHAlign = halign;
    _setTextTopLeft();
}

void Widget_Label::_applyTile()
{
    if (mBGTexture.get() == nullptr) {
        return;
    }
    Rect picture = pictureRect(mBGTexture.get());
    // Counts of (3, 2) on a picture covering 0 to 1 give a size of (3, 2), which repeats the
    // picture where the texture wraps.
    mUVRect = Rect(picture.upperLeft, picture.size * mTiles);
}

bool Widget_Label::update(float, WidgetActionRet&)
{
    if (mTileSpeed.X != 0.0f || mTileSpeed.Y != 0.0f) {
        // Added once per update and not scaled by the elapsed time, so mTileSpeed is in UV units
        // per call.
        mUVRect.upperLeft += mTileSpeed;
    }
    return false;
}

void Widget_Label::_setTextScale()
{
    Vector2 size = getSize();
    float availableX = size.X - (mPaddingL + mPaddingR);
    float availableY = size.Y - (mPaddingT + mPaddingB);
    // The text draws at the current scale, so that is the size that must fit.
    if (mTextSize.X * mTextScale > availableX) {
        mTextScale = availableX / mTextSize.X;
    }
    if (mTextSize.Y * mTextScale > availableY) {
        float scale = availableY / mTextSize.Y;
        if (scale < mTextScale) {
            mTextScale = scale;
        }
    }
}

// Puts the anchor at the top of the text. For a label 100 high with padding 10 and text 20 high,
// VA_TOP gives 40, so the anchor is 40 above the centre; VA_BOTTOM gives -20, so the text runs
// from 20 to 40 below the centre and ends 10 short of the edge.
void Widget_Label::_setTextTopLeft()
{
    Vector2 size = getSize();
    float height = mTextSize.Y * mTextScale;
    // The anchor is world position minus this offset, y growing downward.
    switch (mVAlign) {
    case VA_TOP: mTextOffset = Vector2(0.0f, size.Y * 0.5f - mPaddingT); break;
    case VA_CENTER: mTextOffset = Vector2(0.0f, height * 0.5f); break;
    case VA_BOTTOM: mTextOffset = Vector2(0.0f, -(size.Y * 0.5f - mPaddingB - height)); break;
    default: break;
    }
    // The vertical switch assigns the whole vector, so this one has to come second and only
    // adjusts X. Centred text moves by half the difference of the paddings: 20 left and 0 right
    // shift it 10 to the right.
    switch (mHAlign) {
    case HA_LEFT: mTextOffset.X += size.X * 0.5f - mPaddingL; break;
    case HA_RIGHT: mTextOffset.X -= size.X * 0.5f - mPaddingR; break;
    case HA_CENTER: mTextOffset.X -= (mPaddingL - mPaddingR) * 0.5f; break;
    default: break;
    }
}

void Widget_Label::draw(SpriteBatch* batch)
{
    float angle = _getAngle();
    int layer = getLayer();
    Vector2 position = getWorldPosition() + getDrawOffset();
    Vector2 size = getSize();
    if (mBGTexture.get() != nullptr) {
        batch->drawQuad(layer, mBGTexture, position, angle, size, mUVRect, mBGColor, VCBM_MODULATE);
        // The text goes one layer above the background drawn here.
        ++layer;
    } else if (mBGColor != Color::White) {
        // White stands for no tint, so without a texture a white background colour means that
        // nothing is drawn behind the text.
        batch->drawQuadColored(layer, position, angle, size, mBGColor);
        ++layer;
    }
    if (mFont == nullptr || mText.empty()) {
        return;
    }
    Color color = isEnabled() ? mTextColor : Color(0, 0, 0, 96);
    // The justification has to match mHAlign, because _setTextTopLeft puts the anchor at the left
    // edge, the right edge or the middle of the text accordingly.
    SpriteBatch::Justification justify = SpriteBatch::JUSTIFY_CENTER;
    if (mHAlign == HA_LEFT) {
        justify = SpriteBatch::JUSTIFY_LEFT;
    } else if (mHAlign == HA_RIGHT) {
        justify = SpriteBatch::JUSTIFY_RIGHT;
    }
    Vector2 anchor = getWorldPosition() - mTextOffset + getDrawOffset();
    Vector2 localScale = getLocalScale();
    // One factor for both directions keeps the proportions of the letters, and the smaller one is
    // taken so that the text outgrows neither.
    float scale = std::min(localScale.X, localScale.Y) * mTextScale;
    batch->drawString(layer, mFont, mText, anchor, angle, scale, color, justify);
}

// --- layout attributes -------------------------------------------------------------

namespace {

// Case is ignored, and an unknown word falls back to the centre.
Widget_Label::VAlign parseVAlign(std::string const& text)
{
    std::string lower = StringHelper::toLower(text);
    if (lower == "top") return Widget_Label::VA_TOP;
    if (lower == "bottom") return Widget_Label::VA_BOTTOM;
    return Widget_Label::VA_CENTER;
}

Widget_Label::HAlign parseHAlign(std::string const& text)
{
    std::string lower = StringHelper::toLower(text);
    if (lower == "left") return Widget_Label::HA_LEFT;
    if (lower == "right") return Widget_Label::HA_RIGHT;
    return Widget_Label::HA_CENTER;
}

// Leaves the label's padding alone if none of the attributes is there. Otherwise textPadding fills
// in for missing sides, and paddingV and paddingH override their pairs: textPadding 0.1, paddingL
// 0.2 and paddingV 0.05 give left 0.2, right 0.1, top and bottom 0.05.
void readPaddings(xmlNode* node, Widget_Label& label)
{
    typedef WidgetHelper H;
    bool any = false;
    for (char const* name : {"textPadding", "paddingL", "paddingR", "paddingT", "paddingB", "paddingV", "paddingH"}) {
        any = any || H::_hasAttribute(node, name);
    }
    if (!any) {
        return;
    }
    float common = H::_parseFloat(node, "textPadding");
    auto side = [&](char const* name) { return H::_hasAttribute(node, name) ? H::_parseFloat(node, name) : common; };
    float left = side("paddingL");
    float right = side("paddingR");
    float top = side("paddingT");
    float bottom = side("paddingB");
    if (H::_hasAttribute(node, "paddingV")) {
        top = bottom = H::_parseFloat(node, "paddingV");
    }
    if (H::_hasAttribute(node, "paddingH")) {
        float horizontal = H::_parseFloat(node, "paddingH");
        label.setPadding(horizontal, horizontal, top, bottom);
    } else {
        label.setPadding(left, right, top, bottom);
    }
}

bool readLabelAttributes(xmlNode* node, Widget_Label& label)
{
    typedef WidgetHelper H;
    // The font comes before the text, since setText measures with the font in place.
    std::string font = H::_parseString(node, "font");
    if (!font.empty()) {
        label.setFont(font);
    }
    std::string text = H::_parseLocalizedString(node, "text");
    if (!text.empty()) {
        label.setText(text);
    }
    // Read without localization and after text, so textNT wins if both are given.
    text = H::_parseString(node, "textNT");
    if (!text.empty()) {
        label.setText(text);
    }
    if (H::_hasAttribute(node, "texBGName")) {
        label.setBGTexture(H::_getTexture(node, "texBGName"));
    }
    std::string align = H::_parseString(node, "valign");
    if (!align.empty()) {
        label.setVAlign(parseVAlign(align));
    }
    align = H::_parseString(node, "halign");
    if (!align.empty()) {
        label.setHAlign(parseHAlign(align));
    }
    readPaddings(node, label);
    if (H::_hasAttribute(node, "angleDegrees")) {
        label.setRotation(H::_parseFloat(node, "angleDegrees"));
    }
    if (H::_hasAttribute(node, "bgBlendColorRGBA")) {
        label.setBGColor(H::_parseColorRGBA(node, "bgBlendColorRGBA"));
    }
    if (H::_hasAttribute(node, "numTiles")) {
        Vector2 tiles = H::_parsePair(node, "numTiles");
        if (H::_hasAttribute(node, "tileForceAspect")) {
            label.setTile(tiles, H::_parseAspect(node, "tileForceAspect"));
        } else {
            label.setTile(tiles);
        }
        // Comes after setTile, which would move the corner back, and is read only along with
        // numTiles.
        if (H::_hasAttribute(node, "tileOffset")) {
            label.setTileOffset(H::_parsePair(node, "tileOffset"));
        }
    }
    if (H::_hasAttribute(node, "textColorRGB")) {
        label.setTextColor(H::_parseColor(node, "textColorRGB"));
    }
    // Set last, so neither setText nor setPadding fits this scale again during the reading. A
    // value of 0 counts as not given.
    float scale = H::_parseFloat(node, "textScale");
    if (scale != 0.0f) {
        label.setTextScale(scale);
    }
    return true;
}

}  // namespace

WidgetLayoutKind Widget_Label::layoutKind() { return makeWidgetLayoutKind<Widget_Label>(&readLabelAttributes); }

}  // namespace Ostra
