/*
 * Draws a horizontal progress bar from two textures, a background and a fill whose width follows a
 * value between 0 and 1. updateValue() clamps and stores the value, places the fill and raises a
 * change flag, which the next update() hands on as an action result. draw() then works out the
 * fill's size and UV rectangle afresh from the stored value, the padding scale and the fill mode.
 * The layout reader at the end sets textures, padding and mode through the same public members
 * that other code uses.
 */
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>
#include <string>

namespace Ostra {

namespace {

// The texture's picture as a UV rectangle.
Rect pictureRect(Texture* texture)
{
    // The second argument is an extent, not a corner, hence maximum minus minimum. For a picture
    // that fills part of its texture, this keeps the rest of the texture out.
    return Rect(texture->getMinUV(), texture->getMaxUV() - texture->getMinUV());
}

}  // namespace

Widget_ProgressBar::Widget_ProgressBar(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_PROGRESS_BAR, position, size, WO_PORTRAIT_UP, 1),
      repeatStep(0.1f),
      fillMode(FM_CUT),
      color(Color::White),
      mValue(0.0f),
      mChanged(false)
{
}

// The single padding p shrinks the fill on both axes: p = 0.1 leaves 0.9 of the width and 0.9 of
// the height.
Widget_ProgressBar::Widget_ProgressBar(int id, Vector2 position, Vector2 size, SharedPtr<Texture> background,
                                       SharedPtr<Texture> fill, float p, FillMode mode)
    : Widget_ProgressBar(id, position, size)
{
    setBGTexture(background);
    setFillTexture(fill);
    fillMode = mode;
    // p is measured against the size given here, which is also getSize() now.
    mFillScale = Vector2(1.0f - p, 1.0f - p);
}

Widget_ProgressBar::~Widget_ProgressBar() {}

// Paddings are fractions of the widget's size, not units: left = right = 0.05 leave a fill area
// 0.9 of the width. mFillAnchor depends on this scale but is not recomputed here, so updateValue()
// has to follow a padding change on a bar that already shows a value.
void Widget_ProgressBar::setPadding(float left, float right, float top, float bottom)
{
    Vector2 size = getSize();
    mFillScale = Vector2(1.0f - (left + right), 1.0f - (top + bottom));
    mPaddingOffset = Vector2((left - right) * size.X, (top - bottom) * size.Y);
}

// With a width of 200, a horizontal scale of 0.9 and v = 0.25, the anchor is 200 * 0.9 * -0.75 *
// 0.5 = -67.5. The fill is then 45 wide and runs from -90 to -45, where -90 is the left end of the
// 180 wide padded area. The flag is raised even if the value is the same as before.
void Widget_ProgressBar::updateValue(float v)
{
    if (!(v > 0.0f)) {
        v = 0.0f;  // also NaN
    } else if (v > 1.0f) {
        v = 1.0f;
    }
    mValue = v;
    // The fill is drawn centred on its anchor: half the unfilled width to the
    // left keeps its left end on the padded area's left end.
    mFillAnchor.X = getSize().X * mFillScale.X * (mValue - 1.0f) * 0.5f;
    mChanged = true;
}

void Widget_ProgressBar::setBGTexture(SharedPtr<Texture> texture)
{
    // A null texture removes the picture. The old UV rectangle stays behind, which does no harm
    // because draw() tests the pointer first.
    mBGTexture = texture;
    if (mBGTexture.get() != nullptr) {
        mBGUV = pictureRect(mBGTexture.get());
    }
}

void Widget_ProgressBar::setFillTexture(SharedPtr<Texture> texture)
{
    mFillTexture = texture;
    if (mFillTexture.get() != nullptr) {
        mFillUV = pictureRect(mFillTexture.get());
    }
}

Rect Widget_ProgressBar::getFillDrawUVRect() const
{
    Rect r = mFillUV;
    if (fillMode == FM_REPEAT) {
        r.size.X *= mValue / repeatStep;
    } else if (fillMode == FM_CUT) {
        r.size.X *= mValue;
    }
    return r;
}

Vector2 Widget_ProgressBar::getFillDrawSize() const
{
    Vector2 size = getSize();
    return Vector2(mValue * size.X * mFillScale.X, size.Y * mFillScale.Y);
}

void Widget_ProgressBar::draw(SpriteBatch* batch)
{
    float angle = _getAngle();
    int layer = getLayer();
    if (mBGTexture.get() != nullptr) {
        batch->drawQuad(layer, mBGTexture, getWorldPosition() + mDrawOffset, angle, getSize(), mBGUV, color,
                        VCBM_MODULATE);
    }
    if (mFillTexture.get() != nullptr) {
        batch->drawQuad(layer + 1, mFillTexture, getWorldPosition() + mFillAnchor + mPaddingOffset, angle,
                        getFillDrawSize(), getFillDrawUVRect(), color, VCBM_MODULATE);
    }
}

// Several updateValue() calls between two updates merge into one report that carries the latest
// value.
bool Widget_ProgressBar::update(float, WidgetActionRet& ret)
{
    if (!mChanged) {
        return false;
    }
    mChanged = false;
    ret.floatValue1 = mValue;
    return true;
}

// --- layout attributes -------------------------------------------------------------

namespace {

bool readProgressBarAttributes(xmlNode* node, Widget_ProgressBar& bar)
{
    typedef WidgetHelper H;
    // Textures "texName0" (background), "texName1" (fill), ... until one is
    // absent or empty; names past the second are read and not used.
    for (int n = 0;; ++n) {
        std::string attribute = "texName" + std::to_string(n);
        if (H::_parseString(node, attribute.c_str()).empty()) {
            break;
        }
        SharedPtr<Texture> texture = H::_getTexture(node, attribute.c_str());
        // A named texture that cannot be had leaves its slot as it was, and the loop goes on to
        // the next name.
        if (texture.get() == nullptr) {
            continue;
        }
        if (n == 0) {
            bar.setBGTexture(texture);
        } else if (n == 1) {
            bar.setFillTexture(texture);
        }
    }

    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    // The common padding wins over the separate ones, which are not read at all if it is present.
    if (H::_hasAttribute(node, "fillPadding")) {
        left = right = top = bottom = H::_parseFloat(node, "fillPadding");
    } else if (H::_hasAttribute(node, "fillPaddingL")) {
        bool const everySide = H::_hasAttribute(node, "fillPaddingR") && H::_hasAttribute(node, "fillPaddingT") &&
                               H::_hasAttribute(node, "fillPaddingB");
        if (everySide) {
            left = H::_parseFloat(node, "fillPaddingL");
            right = H::_parseFloat(node, "fillPaddingR");
            top = H::_parseFloat(node, "fillPaddingT");
            bottom = H::_parseFloat(node, "fillPaddingB");
        } else {
            // Layouts also come from downloaded archives: such a fault is
            // reported and the element made without padding, not the program stopped.
            Logger::printf("Ostra", Logger::SV_ERROR,
                           "ERROR: To use separate padding for each side, you must assign padding to every side\n");
        }
    }
    // Called even when no padding was given, since the zeros set the fill scale to 1 on both axes.
    bar.setPadding(left, right, top, bottom);

    std::string mode = H::_parseString(node, "fillMode");
    // A missing or unknown mode falls back to cutting.
    bar.fillMode = mode == "stretch"  ? Widget_ProgressBar::FM_STRETCH
                   : mode == "repeat" ? Widget_ProgressBar::FM_REPEAT
                                      : Widget_ProgressBar::FM_CUT;
    bar.repeatStep = 0.1f;
    if (H::_hasAttribute(node, "repeatStep")) {
        float step = H::_parseFloat(node, "repeatStep");
        // A step of 0 would repeat the texture without end.
        if (step != 0.0f && std::isfinite(step)) {
            bar.repeatStep = step;
        } else {
            H::_layoutFault(node, "repeatStep must be a number other than 0; 0.1 is used");
        }
    }
    return true;
}

}  // namespace

WidgetLayoutKind Widget_ProgressBar::layoutKind()
{
    return makeWidgetLayoutKind<Widget_ProgressBar>(&readProgressBarAttributes);
}

}  // namespace Ostra
