/*
 * Shows a grid of colour swatches and reports which one a finger picks. setupColorSwatches derives
 * the swatch size and colours from the public counts, padding and edge amount, so it has to run
 * again after any of them or the widget's size changes. Finger calls turn a position into a picked
 * column and row and raise the mChanged and mFire flags, which update reports and clears. Drawing
 * and picking both do without the grid when the colours do not match the counts.
 */
#include "Ostra/Graphics/GUI/Widget_ColorPicker.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/QuadHelper.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Logger.h"

#include <cmath>
#include <cstdint>

namespace Ostra {

namespace {

const float kRadiansToDegrees = 57.2957763671875f;
const float kDegreesToRadians = 0.0174532924f;

// The rectangle is a corner and an extent, so a minimum of 0.25 and a maximum of 0.75 give an
// extent of 0.5. The texture must not be null; the setters check that first.
Rect pictureRect(Texture* texture)
{
    return Rect(texture->getMinUV(), texture->getMaxUV() - texture->getMinUV());
}

// The orientation's base angle of the drawing, in degrees.
float baseAngleDegrees(WidgetOrientation orientation)
{
    switch (orientation) {
    case WO_PORTRAIT_DOWN:
        return 180.0f;
    case WO_LANDSCAPE_DOWN:
        return 270.0f;
    case WO_LANDSCAPE_UP:
        return 90.0f;
    default:
        return 0.0f;
    }
}

// Rotates about the origin: (1, 0) turned by a quarter turn becomes (0, 1). A negative angle
// undoes the turn, which is how finger positions are brought into the widget's own axes.
Vector2 turned(Vector2 const& v, float radians)
{
    float c = std::cos(radians);
    float s = std::sin(radians);
    return Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

}  // namespace

Widget_ColorPicker::Widget_ColorPicker(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_COLOR_PICKER, position, size, WO_PORTRAIT_UP, 1),
      rows(-1),
      columns(-1),
      edgePadding(0),
      edgeAmount(0.0f),
      fireOnUp(false),
      mChanged(false),
      mPickedColumn(0),
      mPickedRow(0),
      mFire(false)
{
}

Widget_ColorPicker::~Widget_ColorPicker() {}

void Widget_ColorPicker::setupColorSwatches()
{
    // The padding is taken off on both sides: a width of 100 with a padding of 10 leaves 80, so 4
    // columns are 20 wide each.
    Vector2 inner = getSize() - Vector2(2.0f * edgePadding, 2.0f * edgePadding);
    // Counts below 1 give a size that means nothing; it is never used without a grid.
    mSwatchSize = Vector2(inner.X / float(columns), inner.Y / float(rows));
    // The old colours go before the checks, so a refused grid leaves the list empty and _hasGrid
    // says no.
    mSwatchColors.clear();
    if (columns < 1 || rows < 1) {
        return;
    }
    // A count the grid's index cannot reach (a layout's numbers).
    if (int64_t(columns) * rows > int64_t(INT32_MAX)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "Colour picker %d: %d x %d swatches are too many; no grid\n",
                       getWidgetNameAsInt(), columns, rows);
        return;
    }
    mSwatchColors.resize(size_t(columns) * rows);
    for (int r = 0; r < rows; ++r) {
        // -1 at the top row to 1 at the bottom. One row or one column gives
        // no number here: the owner gives at least two of each.
        float a = float(r) / float(rows - 1) * 2.0f - 1.0f;
        for (int c = 0; c < columns; ++c) {
            // The hues spread from 0 to 360 over the columns: 5 columns give 0, 90, 180 and 270,
            // and the last one becomes the grey column.
            float hue = float(c) / float(columns - 1) * 360.0f;
            float saturation = 1.0f;
            float value = 1.0f;
            if (c == columns - 1) {
                saturation = 0.0f;
                // The grey column runs from white to black: with 3 rows a is -1, 0 and 1, so the
                // value is 1, 0.5 and 0.
                value = 0.5f - 0.5f * a;
            } else if (a > 0.0f) {
                // Below the middle the colours darken, above it they fade towards white. With an
                // edgeAmount of 0.5 the bottom row has a value of 0.5 and the top row a saturation
                // of 0.5, while a middle row keeps both at 1.
                value = 1.0f - edgeAmount * a;
            } else {
                saturation = 1.0f + edgeAmount * a;
            }
            mSwatchColors[size_t(c) + size_t(columns) * r] = Color::fromHSV(hue, saturation, value);
        }
    }
}

bool Widget_ColorPicker::_hasGrid() const
{
    // The counts are public and may change before setupColorSwatches runs; comparing the number of
    // colours keeps a changed total from indexing past the list.
    return columns >= 1 && rows >= 1 && mSwatchColors.size() == size_t(columns) * size_t(rows);
}

Color Widget_ColorPicker::getSwatchColor(int column, int row) const
{
    if (!_hasGrid() || column < 0 || column >= columns || row < 0 || row >= rows) {
        return Color(0, 0, 0, 255);
    }
    return mSwatchColors[size_t(column) + size_t(columns) * row];
}

void Widget_ColorPicker::setBGTexture(SharedPtr<Texture> texture)
{
    mBGTexture = texture;
    // The UV rectangle is taken once, here. A null texture leaves the old one in place, which does
    // no harm because draw tests the texture first.
    if (mBGTexture.get() != nullptr) {
        mBGUV = pictureRect(mBGTexture.get());
    }
}

void Widget_ColorPicker::setSwatchTexture(SharedPtr<Texture> texture)
{
    mSwatchTexture = texture;
    if (mSwatchTexture.get() != nullptr) {
        mSwatchUV = pictureRect(mSwatchTexture.get());
    }
}

void Widget_ColorPicker::setSwatchHilightTexture(SharedPtr<Texture> texture)
{
    mHilightTexture = texture;
    if (mHilightTexture.get() != nullptr) {
        mHilightUV = pictureRect(mHilightTexture.get());
    }
}

void Widget_ColorPicker::_updateFinger(FingerInfo* finger)
{
    if (!_hasGrid()) {
        return;
    }
    Vector2 d = turned(finger->position - getWorldPosition(), -baseAngleDegrees(mOrientation) * kDegreesToRadians);
    // Measures from the grid's first corner in units of swatches. With a width of 100, a padding
    // of 10 and swatches 20 wide, a finger 15 right of the centre gives (15 + 40) / 20 = 2.75, so
    // column 2.
    Vector2 p = (d - (getSize() * -0.5f + Vector2(float(edgePadding), float(edgePadding)))) / mSwatchSize;
    // Truncation toward zero: a finger up to one swatch before the grid's
    // first row or column still counts as on it.
    float row = std::trunc(p.Y);
    float column = std::trunc(p.X);
    // The range is tested on floats, before the casts, since casting a float that does not fit an
    // int is undefined. The negated form also turns away NaN. A finger off the grid leaves the
    // last pick as it was.
    if (!(row >= 0.0f && row < float(rows) && column >= 0.0f && column < float(columns))) {
        return;
    }
    mPickedColumn = int32_t(column);
    mPickedRow = int32_t(row);
    mChanged = true;
    if (!fireOnUp) {
        mFire = true;
    }
}

bool Widget_ColorPicker::acceptNewFingerDown(int, FingerInfo* finger)
{
    // The finger is accepted even when it lands on the padding, so it can still move onto a
    // swatch.
    _updateFinger(finger);
    return true;
}

bool Widget_ColorPicker::acceptNewFingerEntered(int, FingerInfo*) { return false; }

bool Widget_ColorPicker::releaseFingerMoved(int, FingerInfo* finger)
{
    _updateFinger(finger);
    return false;
}

bool Widget_ColorPicker::releaseFingerStayed(int, FingerInfo*) { return false; }

void Widget_ColorPicker::releaseFingerUp(int, FingerInfo*)
{
    // Fires with the last pick, wherever the finger is lifted. With fireOnUp set, a finger that
    // leaves or is lost does not fire.
    if (fireOnUp) {
        mFire = true;
    }
}

bool Widget_ColorPicker::releaseFingerLeft(int, FingerInfo*) { return true; }

void Widget_ColorPicker::notifyFingerLost(int, FingerInfo*) {}

bool Widget_ColorPicker::update(float, WidgetActionRet& ret)
{
    if (!mChanged && !mFire) {
        return false;
    }
    // boolValue tells a fired pick from a mere change. The index runs row by row: column 2 of row
    // 1 in a grid of 5 columns is 7.
    ret.boolValue = mFire;
    ret.intValue1 = mPickedColumn + columns * mPickedRow;
    mFire = false;
    mChanged = false;
    return true;
}

Vector2 Widget_ColorPicker::_swatchCentre(int column, int row, Vector2 const& centre, float angle) const
{
    Vector2 size = getSize();
    // The inverse of the picking: with the same width of 100, padding of 10 and swatches of 20,
    // column 2 has its centre at -50 + 10 + 50 = 10. The offset is turned only afterwards, about
    // the widget's centre.
    Vector2 local(-size.X / 2.0f + edgePadding + (column + 0.5f) * mSwatchSize.X,
                  -size.Y / 2.0f + edgePadding + (row + 0.5f) * mSwatchSize.Y);
    return centre + turned(local, angle);
}

void Widget_ColorPicker::draw(SpriteBatch* batch)
{
    float angle = _getAngle();
    // QuadHelper takes degrees, the sprite batch radians.
    float degrees = angle * kRadiansToDegrees;
    Vector2 p = getWorldPosition() + mDrawOffset;
    Vector2 size = getSize();
    int layer = getLayer();
    if (mBGTexture.get() != nullptr) {
        batch->drawQuad(layer, mBGTexture, p, angle, size, mBGUV, Color::White, VCBM_MODULATE);
    } else {
        QuadHelper::drawQuadColored(p, degrees, size, Color(0.0f, 0.0f, 0.0f, 0.6f));
    }
    if (!_hasGrid()) {
        return;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            Vector2 at = _swatchCentre(c, r, p, angle);
            Color color = mSwatchColors[size_t(c) + size_t(columns) * r];
            if (mSwatchTexture.get() != nullptr) {
                batch->drawQuad(layer, mSwatchTexture, at, angle, mSwatchSize, mSwatchUV, color, VCBM_MODULATE);
            } else {
                QuadHelper::drawQuadColored(at, degrees, mSwatchSize, color);
            }
        }
    }
    // The picked swatch is drawn after the grid, so that it lies over its neighbours.
    Vector2 at = _swatchCentre(mPickedColumn, mPickedRow, p, angle);
    Color picked = getSwatchColor(mPickedColumn, mPickedRow);
    if (mHilightTexture.get() != nullptr) {
        batch->drawQuad(layer, mHilightTexture, at, angle, mSwatchSize, mHilightUV, picked, VCBM_MODULATE);
    } else {
        // The white quad is 4 units larger in each direction, which leaves a rim of 2 units around
        // the picked colour.
        QuadHelper::drawQuadColored(at, degrees, mSwatchSize + Vector2(4.0f, 4.0f), Color::White);
        QuadHelper::drawQuadColored(at, degrees, mSwatchSize, picked);
    }
}

// --- layout attributes -------------------------------------------------------------

namespace {

bool readColorPickerAttributes(xmlNode* node, Widget_ColorPicker& picker)
{
    typedef WidgetHelper H;
    // Each value is set up at once, as the owner of a code-made picker does.
    picker.columns = H::_parseInt(node, "columnCount");
    picker.setupColorSwatches();
    picker.rows = H::_parseInt(node, "rowCount");
    picker.setupColorSwatches();
    picker.edgeAmount = H::_parseFloat(node, "edgeAmount");
    picker.setupColorSwatches();
    // A padding outside the int range cannot be a size on any screen.
    float padding = H::_parseFloat(node, "edgePadding");
    if (std::fabs(padding) > 1.0e6f) {
        H::_layoutFault(node, "edgePadding %g is out of range; 0 is used", double(padding));
        padding = 0.0f;
    }
    picker.edgePadding = int32_t(padding);
    picker.setupColorSwatches();
    picker.setBGTexture(H::_getTexture(node, "texBGName"));
    picker.setSwatchTexture(H::_getTexture(node, "texSwatchName"));
    picker.setSwatchHilightTexture(H::_getTexture(node, "texSwatchHilightName"));
    picker.fireOnUp = H::_parseBool(node, "fireOnUp");
    return true;
}

}  // namespace

WidgetLayoutKind Widget_ColorPicker::layoutKind()
{
    return makeWidgetLayoutKind<Widget_ColorPicker>(&readColorPickerAttributes);
}

}  // namespace Ostra
