/*
 * Checks the arithmetic that ties world positions to grid cells, and the storage that keeps one
 * record per cell. The Grid tests feed positions through the clipped and unclipped lookups and
 * cell indices back through the centre calculation, mostly on one downward grid whose cell height
 * is negative. They go on to degenerate cell counts, zero extents and non-finite input, where a
 * lookup must still give a defined index. The IndexGrid tests cover row-by-row layout, resizing,
 * empty sizes, ownership on move and the bounds assertions.
 */
#include "game/world/Grid.h"
#include "game/world/IndexGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

using Ostra::Vector2;
using Tarrow::Grid;
using Tarrow::GridCell;
using Tarrow::IndexGrid;

// A downward grid as the level world builds it: top-left corner (0, 10),
// 10 wide, rows running down to y = 0, 4 x 4 cells of 2.5.
Grid makeDownwardGrid() { return Grid(Vector2(0.0f, 10.0f), 10.0f, -10.0f, 4, 4); }

// The signed sizes carry the direction of the rows: -10 / 4 gives -2.5, and its half, -1.25, steps
// from a cell's top edge down to its centre. The Abs fields hold the same sizes without direction.
TEST(GridTest, DerivedCellSizesKeepTheirSign)
{
    Grid grid = makeDownwardGrid();
    EXPECT_FLOAT_EQ(2.5f, grid.cellWidth);
    EXPECT_FLOAT_EQ(-2.5f, grid.cellHeight);
    EXPECT_FLOAT_EQ(2.5f, grid.cellWidthAbs);
    EXPECT_FLOAT_EQ(2.5f, grid.cellHeightAbs);
    EXPECT_FLOAT_EQ(1.25f, grid.halfCellWidth);
    EXPECT_FLOAT_EQ(-1.25f, grid.halfCellHeight);
}

TEST(GridTest, PositionsMapToCellsClippedAndUnclipped)
{
    struct Case {
        Vector2 position;
        GridCell clipped;
        GridCell unclipped;
    };
    // A row is (y - 10) / -2.5 with the fraction dropped, so y = 13 gives -1.2 and row -1, which
    // clipping raises to 0. Dropping the fraction also puts x = -0.5 (-0.2 cells) in column 0 even
    // unclipped, so an unclipped 0 does not prove that the position lies inside the grid.
    const Case cases[] = {
        {Vector2(0.1f, 9.9f), GridCell(0, 0), GridCell(0, 0)},     // top-left corner
        {Vector2(9.9f, 0.1f), GridCell(3, 3), GridCell(3, 3)},     // bottom-right corner
        {Vector2(1.25f, 8.75f), GridCell(0, 0), GridCell(0, 0)},   // a cell centre
        {Vector2(5.0f, 5.0f), GridCell(2, 2), GridCell(2, 2)},     // on a cell border
        {Vector2(-0.5f, 5.0f), GridCell(0, 2), GridCell(0, 2)},    // truncation toward zero
        {Vector2(-3.0f, 5.0f), GridCell(0, 2), GridCell(-1, 2)},
        {Vector2(5.0f, 13.0f), GridCell(2, 0), GridCell(2, -1)},   // above the top row
        {Vector2(20.0f, -20.0f), GridCell(3, 3), GridCell(8, 12)},
    };
    Grid grid = makeDownwardGrid();
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "position (" << c.position.X << ", " << c.position.Y << ")");
        EXPECT_EQ(c.clipped, grid.getCellForPos(c.position));
        EXPECT_EQ(c.unclipped, grid.getCellForPosNoClip(c.position));
    }
}

TEST(GridTest, CellPosIsTheCellCentre)
{
    Grid grid = makeDownwardGrid();
    // The centre is origin + index * cell size + half a cell: 0 + 0 + 1.25 across, and 10 + 0 -
    // 1.25 = 8.75 down.
    EXPECT_EQ(Vector2(1.25f, 8.75f), grid.getCellPos(GridCell(0, 0)));
    EXPECT_EQ(Vector2(8.75f, 1.25f), grid.getCellPos(GridCell(3, 3)));
    // Cells outside the grid continue the same spacing.
    EXPECT_EQ(Vector2(-1.25f, 11.25f), grid.getCellPos(GridCell(-1, -1)));
    // Every centre maps back to its own cell.
    for (int y = 0; y < grid.rows; ++y) {
        for (int x = 0; x < grid.columns; ++x) {
            EXPECT_EQ(GridCell(x, y), grid.getCellForPos(grid.getCellPos(GridCell(x, y))));
        }
    }
}

TEST(GridTest, SetGridResolutionRecomputesEverything)
{
    Grid grid = makeDownwardGrid();
    // This grid runs upward from y = 0, so the cell height turns positive: 4 / 8 = 0.5. The point
    // (3.9, 3.9) is then 7.9 / 4 = 1.975 columns and 3.9 / 0.5 = 7.8 rows in, which is cell (1,
    // 7).
    grid._setGridResolution(Vector2(-4.0f, 0.0f), 8.0f, 4.0f, 2, 8);
    EXPECT_EQ(2, grid.columns);
    EXPECT_EQ(8, grid.rows);
    EXPECT_FLOAT_EQ(4.0f, grid.cellWidth);
    EXPECT_FLOAT_EQ(0.5f, grid.cellHeight);
    EXPECT_FLOAT_EQ(0.25f, grid.halfCellHeight);
    EXPECT_EQ(GridCell(1, 7), grid.getCellForPos(Vector2(3.9f, 3.9f)));
    EXPECT_EQ(Vector2(-2.0f, 0.25f), grid.getCellPos(GridCell(0, 0)));
}

TEST(GridTest, CountsBelowOneBecomeOneCellSpanningTheExtent)
{
    // A level narrower than one interaction radius asks for zero columns; the
    // clamped lookup must still name a cell that per-cell arrays hold.
    const int badCounts[] = {0, -3};
    for (int bad : badCounts) {
        Grid grid(Vector2(0.0f, 2.0f), 2.0f, -2.0f, bad, bad);
        EXPECT_EQ(1, grid.columns);
        EXPECT_EQ(1, grid.rows);
        EXPECT_FLOAT_EQ(2.0f, grid.cellWidth);
        EXPECT_FLOAT_EQ(-2.0f, grid.cellHeight);
        EXPECT_EQ(GridCell(0, 0), grid.getCellForPos(Vector2(1.0f, 1.0f)));
        EXPECT_EQ(GridCell(0, 0), grid.getCellForPos(Vector2(100.0f, -100.0f)));
        EXPECT_EQ(Vector2(1.0f, 1.0f), grid.getCellPos(GridCell(0, 0)));
    }
}

TEST(GridTest, NonFinitePositionsAndExtentsStayInsideTheGrid)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Grid grid = makeDownwardGrid();

    // NaN maps to index 0 on both axes, even without clipping.
    EXPECT_EQ(GridCell(0, 0), grid.getCellForPos(Vector2(nan, nan)));
    EXPECT_EQ(GridCell(0, 0), grid.getCellForPosNoClip(Vector2(nan, nan)));
    // The negative cell height flips the sign of y, so +infinity lands in the first row but the
    // last column.
    EXPECT_EQ(GridCell(3, 0), grid.getCellForPos(Vector2(inf, inf)));
    EXPECT_EQ(GridCell(0, 3), grid.getCellForPos(Vector2(-1e30f, -1e30f)));
    // Converting a float beyond the int range is undefined in C++, so even the unclipped lookup
    // has to saturate. Both axes end at the maximum because -1e30 divided by -2.5 is positive.
    GridCell far = grid.getCellForPosNoClip(Vector2(1e30f, -1e30f));
    EXPECT_EQ(std::numeric_limits<int>::max(), far.x);
    EXPECT_EQ(std::numeric_limits<int>::max(), far.y);

    // A zero extent gives zero-sized cells: lookups saturate instead of overflowing.
    Grid flat(Vector2(0.0f, 0.0f), 0.0f, 0.0f, 4, 4);
    EXPECT_EQ(GridCell(3, 0), flat.getCellForPos(Vector2(1.0f, -1.0f)));
    EXPECT_EQ(GridCell(0, 0), flat.getCellForPos(Vector2(0.0f, 0.0f)));
}

TEST(IndexGridTest, CellsAreValueInitialisedAndLaidOutByRows)
{
    IndexGrid<int> grid(3, 2);
    EXPECT_EQ(3, grid.getWidth());
    EXPECT_EQ(2, grid.getHeight());
    EXPECT_EQ(6, grid.getCount());
    for (int i = 0; i < grid.getCount(); ++i) {
        EXPECT_EQ(0, grid[i]);
    }
    grid.get(2, 1) = 7;
    // This write pins the row order: cell (1, 0) is index 1 by rows but would be 2 by columns.
    // Cell (2, 1) is the last one, index 5, in either layout.
    grid.get(1, 0) = 3;
    EXPECT_EQ(7, grid[2 + 1 * 3]);
    EXPECT_EQ(3, grid[1]);

    IndexGrid<int> const& view = grid;
    EXPECT_EQ(7, view.get(2, 1));
}

TEST(IndexGridTest, ResizeDiscardsEveryRecordEvenAtTheSameSize)
{
    IndexGrid<std::vector<int>> lists(2, 2);
    for (int i = 0; i < lists.getCount(); ++i) {
        lists[i].assign(5, i);
    }

    // Asking for the current size must not be treated as a no-op: callers get empty records back,
    // not the five entries put in each list above.
    lists.resize(2, 2);
    EXPECT_EQ(4, lists.getCount());
    for (int i = 0; i < lists.getCount(); ++i) {
        EXPECT_TRUE(lists[i].empty()) << "list " << i;
    }

    lists.get(0, 0).push_back(1);
    lists.resize(5, 3);
    EXPECT_EQ(5, lists.getWidth());
    EXPECT_EQ(3, lists.getHeight());
    EXPECT_TRUE(lists.get(4, 2).empty());
    EXPECT_TRUE(lists.get(0, 0).empty());
}

TEST(IndexGridTest, EmptyAndNegativeSizesHoldNothing)
{
    IndexGrid<int> empty(0, 5);
    EXPECT_EQ(0, empty.getCount());
    // A negative width is stored as 0, so the count is 0 and not -2 * 3 = -6. The grid stays
    // usable, and a later resize gives it zeroed cells.
    IndexGrid<int> negative(-2, 3);
    EXPECT_EQ(0, negative.getWidth());
    EXPECT_EQ(0, negative.getCount());
    negative.resize(1, 1);
    EXPECT_EQ(0, negative[0]);
}

TEST(IndexGridTest, MovingTransfersOwnershipAndCopyingIsRefused)
{
    static_assert(!std::is_copy_constructible<IndexGrid<int>>::value, "a copy would free the array twice");
    static_assert(!std::is_copy_assignable<IndexGrid<int>>::value, "a copy would free the array twice");

    IndexGrid<std::vector<int>> a(2, 1);
    a.get(1, 0).push_back(42);
    IndexGrid<std::vector<int>> b(std::move(a));
    EXPECT_EQ(0, a.getCount());
    // ASSERT stops the test here if the list did not move across, since the next line indexes its
    // first element.
    ASSERT_EQ(1u, b.get(1, 0).size());
    EXPECT_EQ(42, b.get(1, 0)[0]);

    IndexGrid<std::vector<int>> c(1, 1);
    // The target already owns a 1 x 1 array, so the assignment has to replace both its size and
    // its contents.
    c = std::move(b);
    EXPECT_EQ(2, c.getWidth());
    EXPECT_EQ(42, c.get(1, 0)[0]);
}

TEST(IndexGridDeathTest, IndexingOutsideTheGridAsserts)
{
    IndexGrid<int> grid(2, 2);
    // Column 2 of row 0 would compute index 2, a valid slot belonging to cell (0, 1). The
    // coordinates therefore need their own check, as the index check alone would let this through.
    EXPECT_DEATH(grid.get(2, 0), "IndexGrid cell inside the grid");
    EXPECT_DEATH(grid[4], "IndexGrid index inside the grid");
}

}  // namespace
