// Ostra::Widget_ColorPicker — a grid of colour swatches that reports the
// swatch under the finger (WT_COLOR_PICKER).
//
// The grid has `columns` x `rows` swatches inside an edge padding: one column
// per hue (0 to 360 degrees across the columns but the last), the last column
// grey from white at the top to black at the bottom; the middle rows show the
// pure hue, rows above it grow paler and rows below darker, the first and last
// row by `edgeAmount` (0..1). The owner sets columns, rows, edge amount and
// edge padding and calls setupColorSwatches() after each change.
//
// Reports (intValue1: column + columns x row of the swatch; boolValue: the
// pick is final) come at the update after the finger lands on or moves to a
// swatch. Without `fireOnUp` every report is final; with it the moves report
// false and the lift reports the last swatch once more with true.
//
// Drawing: the background (or a translucent black quad), each swatch (the
// swatch texture tinted with its colour, or a plain quad) and the picked
// swatch highlighted (the highlight texture, or a 2-unit white frame). The
// untextured quads are drawn at once through QuadHelper, so batched parts
// land on top of them. A picker without swatch colours (grid never set up,
// or counts below 1) draws only its background and picks nothing.
//
// Ownership: textures shared (SharedPtr); each picker, copies included, owns
// its swatch colours. Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <cstdint>
#include <vector>

namespace Ostra {

struct WidgetLayoutKind;

class Widget_ColorPicker : public Widget {
public:
    // A picker without a grid (columns and rows -1) and without textures.
    Widget_ColorPicker(int id, Vector2 position, Vector2 size);
    ~Widget_ColorPicker() override;

    Widget_ColorPicker(Widget_ColorPicker const& other) = default;
    Widget_ColorPicker& operator=(Widget_ColorPicker const& other) = default;

    // Recomputes the swatch size and, with at least one column and one row
    // (and a count of swatches an int holds), makes the swatch colours anew;
    // otherwise the picker is left without swatch colours. Give it two rows
    // and two columns or more: one of either gives colours of no number.
    void setupColorSwatches();
    // Store a texture (may be empty) and show its whole picture.
    void setBGTexture(SharedPtr<Texture> texture);
    void setSwatchTexture(SharedPtr<Texture> texture);
    void setSwatchHilightTexture(SharedPtr<Texture> texture);

    // The colour of swatch (column, row); black outside the grid.
    Color getSwatchColor(int column, int row) const;
    std::vector<Color> const& getSwatchColors() const { return mSwatchColors; }
    Vector2 const& getSwatchSize() const { return mSwatchSize; }
    int getPickedColumn() const { return mPickedColumn; }
    int getPickedRow() const { return mPickedRow; }

    void draw(SpriteBatch* batch) override;
    // Reports a new swatch under the finger or a final pick.
    bool update(float dt, WidgetActionRet& ret) override;
    // Takes every finger that lands and picks the swatch under it.
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // Picks the swatch under the finger; outside the grid nothing changes.
    void _updateFinger(FingerInfo* finger);

    // What the layout loader needs to make and read colour pickers.
    static WidgetLayoutKind layoutKind();

    int32_t rows;         // "rowCount"
    int32_t columns;      // "columnCount"; the last column holds greys
    int32_t edgePadding;  // units between the widget's edge and the grid
    float edgeAmount;     // how far the first and last rows leave the pure hue
    bool fireOnUp;        // the pick is final when the finger is lifted

private:
    bool _hasGrid() const;
    // Centre of swatch (column, row), turned with the picker about its centre.
    Vector2 _swatchCentre(int column, int row, Vector2 const& centre, float angle) const;

    std::vector<Color> mSwatchColors;  // column c, row r at c + columns x r
    Vector2 mSwatchSize;
    bool mChanged;  // a swatch under the finger waits to be reported
    int32_t mPickedColumn;
    int32_t mPickedRow;
    bool mFire;  // a final pick waits to be reported
    SharedPtr<Texture> mBGTexture;
    SharedPtr<Texture> mSwatchTexture;
    SharedPtr<Texture> mHilightTexture;
    Rect mBGUV;
    Rect mSwatchUV;
    Rect mHilightUV;
};

}  // namespace Ostra
