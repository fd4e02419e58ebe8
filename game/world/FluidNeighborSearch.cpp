/*
 * Sizes the arrays that filling and collecting write through raw pointers, so both calls must
 * precede the first fill.
 */
#include "game/world/FluidNeighborSearch.h"

#include <algorithm>


namespace Tarrow {

void FluidNeighborSearch::reserve(int slots)
{
    // A negative count would turn into a huge size_t.
    size_t const n = static_cast<size_t>(std::max(slots, 0));
    mEntryX.assign(n + kPadding, 0.0f);
    mEntryY.assign(n + kPadding, 0.0f);
    mEntryKey.assign(n + kPadding, 0);
    mEntryFluid.assign(n + kPadding, 0);
    mEntrySteamKey.assign(n + kPadding, 0);
    // A four-lane store may begin at index n.
    mFound.assign(n + 4, 0);
    mCount = 0;
}

void FluidNeighborSearch::setGrid(int columns, int rows)
{
    mColumns = columns;
    mRows = rows;
    // A 3 x 2 grid gets 7 starts; finish writes the last.
    mCellStart.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows) + 1, 0);
    mCount = 0;
}

}  // namespace Tarrow
