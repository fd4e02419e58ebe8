// Tarrow::Grid — maps world positions to the integer cells of a regular
// rectangular grid and back. A plain copyable value type with public fields.
//
// `origin` is the corner of cell (0, 0). Extents may be negative: both users
// build grids with a negative height so that row 0 is the top row and rows run
// downward in world space. Cell sizes keep the sign of their extent.
//
// Degenerate input is made safe rather than reported: a count below 1 becomes
// 1 (one cell spanning the whole extent, so the clamped lookup always names a
// real cell), and a quotient that is not a finite int (zero extent, NaN or a
// far-away position) saturates at the int limits (NaN gives 0) instead of
// overflowing the conversion.
#pragma once

#include "Ostra/Math/Vector2.h"

namespace Tarrow {

// A cell coordinate: x is the column, y the row (row 0 at the top of a
// downward grid).
struct GridCell {
    int x = 0;
    int y = 0;

    GridCell() = default;
    GridCell(int column, int row) : x(column), y(row) {}

    bool operator==(GridCell const& o) const { return x == o.x && y == o.y; }
    bool operator!=(GridCell const& o) const { return !(*this == o); }
};

class Grid {
public:
    // Zeroes every field, then _setGridResolution with the same arguments.
    Grid(Ostra::Vector2 const& origin, float width, float height, int columns, int rows);

    // Stores the five values (counts below 1 raised to 1) and recomputes the
    // cell sizes from them.
    void _setGridResolution(Ostra::Vector2 const& origin, float width, float height, int columns, int rows);

    // The cell holding `p`, clamped to 0..columns-1 and 0..rows-1. The quotient
    // (p - origin) / cell size is truncated toward zero, so positions up to one
    // cell before the origin still land in cell 0 unclipped.
    GridCell getCellForPos(Ostra::Vector2 const& p) const;

    // The same truncated quotients without clamping (may lie outside the grid).
    GridCell getCellForPosNoClip(Ostra::Vector2 const& p) const;

    // The world position of the centre of `c` (any cell, inside or not).
    Ostra::Vector2 getCellPos(GridCell const& c) const;

    Ostra::Vector2 origin;        // corner of cell (0, 0)
    float width = 0.0f;           // extent along x (may be negative)
    float height = 0.0f;          // extent along y (negative: rows run downward)
    int columns = 0;              // cells along x, at least 1
    int rows = 0;                 // cells along y, at least 1
    float cellWidth = 0.0f;       // width / columns
    float cellHeight = 0.0f;      // height / rows
    float cellWidthAbs = 0.0f;    // |cellWidth|
    float cellHeightAbs = 0.0f;   // |cellHeight|
    float halfCellWidth = 0.0f;   // cellWidth * 0.5, signed
    float halfCellHeight = 0.0f;  // cellHeight * 0.5, signed
};

}  // namespace Tarrow
