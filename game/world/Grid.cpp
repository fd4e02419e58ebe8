#include "game/world/Grid.h"

#include <algorithm>
#include <cmath>
#include <climits>

namespace Tarrow {

namespace {

// Truncation toward zero, saturating where a plain conversion would be
// undefined: NaN gives 0, values beyond the int range give its limits.
int truncToInt(float q)
{
    if (std::isnan(q)) {
        return 0;
    }
    if (q >= 2147483648.0f) {
        return INT_MAX;
    }
    if (q <= -2147483648.0f) {
        return INT_MIN;
    }
    return static_cast<int>(q);
}

// Upper bound first, then lower, so the result is a real cell for any count >= 1.
int clampCell(int value, int count) { return std::max(std::min(value, count - 1), 0); }

}  // namespace

Grid::Grid(Ostra::Vector2 const& origin, float width, float height, int columns, int rows)
{
    _setGridResolution(origin, width, height, columns, rows);
}

void Grid::_setGridResolution(Ostra::Vector2 const& origin, float width, float height, int columns, int rows)
{
    this->origin = origin;
    this->width = width;
    this->height = height;
    // An area smaller than one cell still gets one cell (spanning all of it):
    // callers index per-cell arrays with the clamped cell and must never get
    // a cell outside a zero-sized grid.
    this->columns = std::max(columns, 1);
    this->rows = std::max(rows, 1);
    cellWidth = width / static_cast<float>(this->columns);
    cellHeight = height / static_cast<float>(this->rows);
    cellWidthAbs = std::fabs(cellWidth);
    cellHeightAbs = std::fabs(cellHeight);
    halfCellWidth = cellWidth * 0.5f;
    halfCellHeight = cellHeight * 0.5f;
}

GridCell Grid::getCellForPos(Ostra::Vector2 const& p) const
{
    GridCell cell = getCellForPosNoClip(p);
    return GridCell(clampCell(cell.x, columns), clampCell(cell.y, rows));
}

GridCell Grid::getCellForPosNoClip(Ostra::Vector2 const& p) const
{
    return GridCell(truncToInt((p.X - origin.X) / cellWidth), truncToInt((p.Y - origin.Y) / cellHeight));
}

Ostra::Vector2 Grid::getCellPos(GridCell const& c) const
{
    return Ostra::Vector2(origin.X + halfCellWidth + static_cast<float>(c.x) * cellWidth,
                          origin.Y + halfCellHeight + static_cast<float>(c.y) * cellHeight);
}

}  // namespace Tarrow
