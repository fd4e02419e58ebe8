// Ostra::Transition_Block (id 2) — a grid of cells in the cover colour ("color",
// default black) fills cell by cell in random order, then empties the same way.
//
// The grid is 10 x 15 unless "blockDimensions" (columns, rows) says otherwise.
// Those numbers can come from a cutscene file: a grid whose cell count could
// not be held (negative, or above kMaxCells) is not taken and the current grid
// stays. Cells are chosen with rand(), which the engine never seeds. Main
// thread (GL thread) only.
#pragma once

#include "Ostra/Screens/Transition.h"

#include <vector>

namespace Ostra {

class Transition_Block : public Transition {
public:
    static const int kMaxCells = 1000000;

    Transition_Block();

    // Resets the timeline and appends a 10 x 15 grid of clear cells, from the
    // current screen size (a transition is set up once).
    void setup(float duration) override;
    // The common keys, "blockDimensions"; "blockIn"/"blockOut" are stored, not used.
    void setup(float duration, PropertyList const& properties) override;
    // The common timeline; returns the phase.
    unsigned update(float dt) override;
    // One quad per set cell, premultiplied, and the caption.
    void draw() override;

    // Set cells, by index = row·columns + column.
    std::vector<bool> const& getCells() const { return mCells; }
    int getColumns() const { return mColumns; }
    int getRows() const { return mRows; }
    Vector2 const& getBlockSize() const { return mBlockSize; }
    // Cells set (covering) or cleared (uncovering) so far in the current half.
    int getChangedCount() const { return mChanged; }

protected:
    void _showCovering(float t) override;
    void _showCovered() override;
    void _showUncovering(float t) override;
    void _showUncovered() override;

private:
    // The grid's size and cell count; the cell bits are the caller's.
    void _setGrid(int columns, int rows);
    // Changes `count` random cells that are not yet `value` to `value`.
    void _changeRandomCells(int count, bool value);

    bool mCovered;
    float mAngle;
    Vector2 mBlockSize;
    Vector2 mCellCentre;
    std::vector<bool> mCells;
    int mCellCount;
    int mChanged;
    int mColumns;
    int mRows;
};

}  // namespace Ostra
