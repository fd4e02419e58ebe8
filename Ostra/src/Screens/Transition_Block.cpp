/*
 * Covers the screen by filling the cells of a grid in random order and uncovers it by clearing
 * them the same way. The shared timeline calls the _show functions, which change mCells, and draw
 * paints a quad for each set cell. mChanged counts the cells changed so far in the current half,
 * so each update changes just the difference.
 */
#include "Ostra/Screens/Transition_Block.h"

#include "Ostra/Math/ScreenCoord.h"

#include <cmath>
#include <cstdlib>

namespace Ostra {

Transition_Block::Transition_Block()
    : mCovered(false), mAngle(0.0f), mCellCount(0), mChanged(0), mColumns(0), mRows(0)
{
}

void Transition_Block::setup(float duration)
{
    _restartTimeline(duration, mCovered);
    mAngle = 0.0f;
    mColor = Color(0, 0, 0, 255);
    _setGrid(10, 15);
    mCells.insert(mCells.end(), static_cast<size_t>(mCellCount), false);
}

void Transition_Block::setup(float duration, PropertyList const& properties)
{
    Transition::setup(duration, properties);
    if (Property const* dimensions = properties.getValueForKey(tk_blockDimensions)) {
        Vector2 grid = dimensions->asVector2();
        // Checked before the casts, since converting a float outside the int range is undefined;
        // NaN fails the test too. The product is then formed in long long so that it cannot
        // overflow.
        if (std::fabs(grid.X) < kMaxCells && std::fabs(grid.Y) < kMaxCells) {
            int columns = static_cast<int>(grid.X);
            int rows = static_cast<int>(grid.Y);
            long long cells = static_cast<long long>(columns) * rows;
            if (cells >= 0 && cells <= kMaxCells) {
                _setGrid(columns, rows);
                mCells.assign(static_cast<size_t>(mCellCount), false);
            }
        }
    }
    if (Property const* in = properties.getValueForKey(tk_blockIn)) {
        // Just the value 1 turns this on; without the key the flag keeps its value.
        mTransitionIn = in->asInt() == 1;
    }
    if (Property const* out = properties.getValueForKey(tk_blockOut)) {
        mTransitionOut = out->asInt() == 1;
    }
}

// Does not resize mCells; the caller must do so to match mCellCount. On 320 by 480 the default 10
// by 15 grid gives blocks of 32 by 32.
void Transition_Block::_setGrid(int columns, int rows)
{
    mColumns = columns;
    mRows = rows;
    mBlockSize = Vector2(ScreenCoord::sScreenSize.X / static_cast<float>(columns),
                         ScreenCoord::sScreenSize.Y / static_cast<float>(rows));
    mCellCount = columns * rows;
    mChanged = 0;
}

unsigned Transition_Block::update(float dt) { return _advanceTimeline(dt, mCovered); }

void Transition_Block::_changeRandomCells(int count, bool value)
{
    // Redraw on a hit of a cell already in the wanted state; the caller never
    // asks for more cells than are left to change.
    while (count > 0) {
        size_t r = static_cast<size_t>(std::rand() % mCellCount);
        if (mCells[r] == value) {
            continue;
        }
        mCells[r] = value;
        --count;
    }
}

void Transition_Block::_showCovering(float t)
{
    // With 150 cells and t = 0.5 the target is 75; if 60 are already set, 15 more follow.
    int target = static_cast<int>(t * static_cast<float>(mCellCount));
    if (target - mChanged <= 0) {
        return;
    }
    int count = target - mChanged;
    mChanged = target;
    _changeRandomCells(count, true);
}

void Transition_Block::_showCovered()
{
    // Fills the cells still missing, as the last covering update usually stops short of the full
    // count. The counter restarts at 0 for clearing; otherwise no cell would clear until the
    // target passed the old count.
    mCells.assign(mCells.size(), true);
    mChanged = 0;
}

void Transition_Block::_showUncovering(float t)
{
    // Here the target is the number of cells cleared, not the number left.
    int target = static_cast<int>(static_cast<float>(mCellCount) * t);
    if (target - mChanged <= 0) {
        return;
    }
    int count = target - mChanged;
    mChanged = target;
    _changeRandomCells(count, false);
}

void Transition_Block::_showUncovered() { mCells.assign(mCells.size(), false); }

void Transition_Block::draw()
{
    _beginScreenDraw(true);
    for (size_t i = 0; i < mCells.size(); ++i) {
        if (!mCells[i]) {
            continue;
        }
        // Cells are stored row by row: with 10 columns and 15 rows, index 12 is column 2, row 1,
        // and its centre is at (0.25, 0.1) of the screen.
        int column = static_cast<int>(i) % mColumns;
        int row = static_cast<int>(i) / mColumns;
        mCellCentre = Vector2((static_cast<float>(column) + 0.5f) / static_cast<float>(mColumns),
                              (static_cast<float>(row) + 0.5f) / static_cast<float>(mRows)) *
                      ScreenCoord::sScreenSize;
        mSpriteBatch.drawQuadColored(mCellCentre, mAngle, mBlockSize, mColor);
    }
    _endScreenDraw();
}

}  // namespace Ostra
