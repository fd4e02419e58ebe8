// What a block's terrain meshes are built from, kept per block so that a
// flagged block whose inputs did not change keeps its meshes (see
// World::_rebuildBlocks). The inputs are compared byte for byte: equal inputs
// give equal vertices, so keeping is the same as building.
#include "game/world/World.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Tarrow {

namespace {

constexpr int kBlockShift = TC::VIS_BLOCK_SHIFT_SIZE;
// Cells read, counted from the block's first cell back and from its end (the
// first cell past it) on: the strips of its meshes run to the sixth cell past
// its end, its collision strips to the first, and a walk may step one cell
// beyond on every side. One spare cell on each side.
constexpr int kReachBefore = 1 + 1;
// Gives 8 cells past the block. If a mesh came to depend on a farther cell, a change there would
// go unseen and old meshes would be kept, so this must grow with the reach of the strips.
constexpr int kReachAfter = 6 + 1 + 1;
constexpr int kSegmentReachBefore = 1 + 1;
constexpr int kSegmentReachAfter = 1 + 1 + 1;
// The clean-up reads two cells around its rectangle (the block and the first
// column and row past it) while it removes nothing. One spare cell.
constexpr int kCleanUpReachBefore = 2 + 1;
constexpr int kCleanUpReachAfter = 1 + 2 + 1;
constexpr TC::MaterialType kMeshMaterials[3] = {TC::MT_DIRT, TC::MT_ROCK, TC::MT_ICE};

// Appends the bytes of one value as they lie in memory. Callers pass single fields rather than
// whole structs, so padding bytes, whose content is unspecified, can't make equal inputs look
// different.
template <typename T>
void put(std::vector<uint8_t>& out, T const& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "raw bytes only");
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void putVector(std::vector<uint8_t>& out, Ostra::Vector2 const& v)
{
    put(out, v.X);
    put(out, v.Y);
}

// The chosen fields of the cells from `before` cells ahead of the block to
// `after` cells past its end, clipped to the grid, row by row.
template <typename Fields>
void gatherCells(IndexGrid<World::MaterialInfo> const& grid, GridCell block, int before, int after, Fields fields,
                 std::vector<uint8_t>& out)
{
    // Cleared before the clipping test, so a block wholly outside the grid yields an empty list
    // and not the last block's cells.
    out.clear();
    int const x0 = std::max(0, (block.x << kBlockShift) - before);
    int const y0 = std::max(0, (block.y << kBlockShift) - before);
    int const x1 = std::min(grid.getWidth(), ((block.x + 1) << kBlockShift) + after);
    int const y1 = std::min(grid.getHeight(), ((block.y + 1) << kBlockShift) + after);
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    // Sized exactly once for the clipped rectangle. The functor must write exactly `size` bytes
    // per cell and return the position after them, or the writes leave the buffer.
    out.resize(size_t(x1 - x0) * size_t(y1 - y0) * fields.size);
    uint8_t* o = out.data();
    for (int y = y0; y < y1; ++y) {
        // One pointer serves the whole row, which relies on cells of a row lying next to each
        // other in the grid.
        World::MaterialInfo const* row = &grid.get(x0, y);
        for (int x = 0; x < x1 - x0; ++x) {
            o = fields(row[x], o);
        }
    }
}

struct MeshFields {
    static constexpr size_t size = 3;
    uint8_t* operator()(World::MaterialInfo const& c, uint8_t* o) const
    {
        o[0] = c.material;
        o[1] = c.smoothingMask;
        o[2] = c.outlineMask;
        return o + size;
    }
};

struct SegmentFields {
    static constexpr size_t size = 2;
    uint8_t* operator()(World::MaterialInfo const& c, uint8_t* o) const
    {
        o[0] = c.material;
        o[1] = c.collisionMask;
        return o + size;
    }
};

// The material has to stay the first of the four bytes: _cleanUpOrKeep steps through the list by
// `size` and compares only that byte.
struct CleanUpFields {
    static constexpr size_t size = 4;
    uint8_t* operator()(World::MaterialInfo const& c, uint8_t* o) const
    {
        o[0] = c.material;
        o[1] = c.smoothingMask;
        o[2] = c.outlineMask;
        o[3] = c.collisionMask;
        return o + size;
    }
};

}  // namespace

void World::_blockCleanUpCells(GridCell block, std::vector<uint8_t>& out) const
{
    gatherCells(*mMaterialGrid, block, kCleanUpReachBefore, kCleanUpReachAfter, CleanUpFields(), out);
}

// Skips the clean-up when the cells around the block equal those left by an earlier run that
// removed nothing, since such a run would again remove nothing. Otherwise it runs and compares the
// cells before and after.
void World::_cleanUpOrKeep(GridCell block)
{
    int const slot = _blockSlot(block, mBlockCleanUpInputs.size());
    if (slot < 0) {
        calculateCollisionForGrid(mFillVerts, mEdgeVerts, block);
        return;
    }
    BlockCleanUpInputs& kept = mBlockCleanUpInputs[static_cast<size_t>(slot)];
    _blockCleanUpCells(block, mMeshCellsScratch);
    if (mReuseBlockMeshes && kept.known && mMeshCellsScratch == kept.cells) {
        return;
    }
    calculateCollisionForGrid(mFillVerts, mEdgeVerts, block);
    // Gathered again after the run, because the state it leaves behind is what the next call will
    // meet. mMeshCellsScratch still holds the state before it.
    _blockCleanUpCells(block, kept.cells);
    // A removed cell shows as a changed material.
    bool removed = kept.cells.size() != mMeshCellsScratch.size();
    // Looks at bytes 0, 4, 8 and so on. A cell whose masks alone changed does not count as
    // removed.
    for (size_t i = 0; i < kept.cells.size() && !removed; i += CleanUpFields::size) {
        removed = kept.cells[i] != mMeshCellsScratch[i];
    }
    // After a removal the stated reach no longer covers what the clean-up read, so the block must
    // run again next time even if these cells stay the same.
    kept.known = !removed;
}

void World::_blockMeshCells(GridCell block, std::vector<uint8_t>& out) const
{
    gatherCells(*mMaterialGrid, block, kReachBefore, kReachAfter, MeshFields(), out);
}

void World::_blockSegmentCells(GridCell block, std::vector<uint8_t>& out) const
{
    gatherCells(*mMaterialGrid, block, kSegmentReachBefore, kSegmentReachAfter, SegmentFields(), out);
}

// Collision segments are offered anew for each block, even an unchanged one. For that case the
// offers logged during the last full run are replayed in their order, which spares walking the
// outlines.
void World::_createOrReplayCollision(GridCell block)
{
    int const slot = _blockSlot(block, mBlockSegmentInputs.size());
    if (slot < 0) {
        createCollisionForGrid(mFillVerts, mEdgeVerts, block);
        return;
    }
    BlockSegmentInputs& kept = mBlockSegmentInputs[static_cast<size_t>(slot)];
    _blockSegmentCells(block, mMeshCellsScratch);
    if (mReuseBlockMeshes && kept.known && mMeshCellsScratch == kept.cells) {
        int const cols = mMaterialGrid->getWidth();
        // A cell is stored as one row-major index: with 100 columns, 205 becomes x 5, y 2. The
        // column count still fits, as a change of grid size drops the kept offers in
        // _beginBlockMeshReuse.
        for (SegmentOffer const& offer : kept.offers) {
            _considerOutlineForCollision(GridCell(offer.cell % cols, offer.cell / cols), offer.start, offer.end,
                                         offer.end, offer.material);
        }
        return;
    }
    kept.offers.clear();
    // Points into mBlockSegmentInputs, so that list must not be resized until the pointer is reset
    // below. Left set, it would let later offers land in this block's list.
    mSegmentOfferLog = &kept.offers;
    createCollisionForGrid(mFillVerts, mEdgeVerts, block);
    mSegmentOfferLog = nullptr;
    // Keeps the cells gathered before the run. The scratch list takes over the old buffer, which
    // the next gathering clears.
    kept.cells.swap(mMeshCellsScratch);
    kept.known = true;
}

// Collects the inputs shared by all blocks. One differing byte makes _beginBlockMeshReuse forget
// every block.
void World::_meshLevelInputs(std::vector<uint8_t>& out) const
{
    out.clear();
    if (mGrid) {
        putVector(out, mGrid->origin);
        for (float f : {mGrid->width, mGrid->height, mGrid->cellWidth, mGrid->cellHeight, mGrid->cellWidthAbs,
                        mGrid->cellHeightAbs, mGrid->halfCellWidth, mGrid->halfCellHeight}) {
            put(out, f);
        }
        put(out, mGrid->columns);
        put(out, mGrid->rows);
    }
    if (mMaterialGrid) {
        put(out, mMaterialGrid->getWidth());
        put(out, mMaterialGrid->getHeight());
    }
    for (int m = 0; m < 7; ++m) {
        Ostra::Color const& c = mMaterialColor[m];
        for (uint8_t channel : {c.R, c.G, c.B, c.A}) {
            put(out, channel);
        }
        putVector(out, mShadowOffset[m]);
        put(out, mShadowAngle[m]);
        put(out, mOutlineWidth[m]);
        put(out, mSmoothSpan[m]);
    }
    putVector(out, mTexScale);
    for (int weight : mNeighborWeights) {
        put(out, weight);
    }
    // The count goes in ahead of the elements, so lists of different lengths can't run into the
    // following values and give the same bytes.
    put(out, mRemovableMasks.size());
    for (int mask : mRemovableMasks) {
        put(out, mask);
    }
    put(out, mMaterialTextures.size());
    for (auto const& texture : mMaterialTextures) {
        put(out, static_cast<uint8_t>(texture.get() != nullptr));
        if (texture.get()) {
            putVector(out, texture->getMinUV());
            putVector(out, texture->getMaxUV());
        }
    }
    int width = 0;
    int height = 0;
    Ostra::Vector2 minUV;
    Ostra::Vector2 maxUV;
    _rockTargetGeometry(width, height, minUV, maxUV);
    put(out, width);
    put(out, height);
    putVector(out, minUV);
    putVector(out, maxUV);
    for (EdgeLookupEntry const& e : mEdgeLookup) {
        for (int v : {e.dirForward, e.dirBackward, e.turnForward, e.turnBackward, e.runAhead, e.runBehind}) {
            put(out, v);
        }
        putVector(out, e.cornerA);
        putVector(out, e.cornerB);
    }
}

// Fills 2 grids x 3 materials x 2 numbers = 12 entries, fills first. The edge record of rock, for
// instance, lands in entries 8 and 9.
void World::_blockMeshRecords(GridCell block, int (&out)[12]) const
{
    int k = 0;
    for (IndexGrid<std::map<int, VBOData>>* records : {mFillVBOs, mEdgeVBOs}) {
        std::map<int, VBOData> const* map = records ? &records->get(block.x, block.y) : nullptr;
        for (TC::MaterialType m : kMeshMaterials) {
            auto const found = map ? map->find(m) : std::map<int, VBOData>::const_iterator();
            // The map is tested first because without one `found` is a default iterator that must
            // not be compared. A missing record gives -1, which keeps it apart from an empty one
            // with 0.
            bool const has = map && found != map->end();
            out[k++] = has ? found->second.count : -1;
            out[k++] = has ? static_cast<int>(found->second.verts.size()) : -1;
        }
    }
}

// Sizes the three per-block lists, and so belongs before the per-block calls: while a list is
// empty, _blockSlot returns -1 and nothing is kept.
void World::_beginBlockMeshReuse()
{
    size_t const blocks = mVisBlockRedraw ? static_cast<size_t>(mVisBlockRedraw->getCount()) : 0;
    _meshLevelInputs(mMeshLevelScratch);
    if (mBlockMeshInputs.size() != blocks || mBlockSegmentInputs.size() != blocks ||
        mBlockCleanUpInputs.size() != blocks || mMeshLevelScratch != mMeshLevelInputs) {
        mBlockMeshInputs.assign(blocks, BlockMeshInputs());
        mBlockSegmentInputs.assign(blocks, BlockSegmentInputs());
        mBlockCleanUpInputs.assign(blocks, BlockCleanUpInputs());
        mMeshLevelInputs.swap(mMeshLevelScratch);
    }
}

int World::_blockSlot(GridCell block, size_t listSize) const
{
    if (!mMaterialGrid || !mVisBlockRedraw) {
        return -1;
    }
    // Row-major: block (3, 2) in a grid 10 blocks wide gets slot 23. A negative sum turns into a
    // huge size_t and fails the range test, but an x past the width would name a block of the next
    // row.
    size_t const index = static_cast<size_t>(block.x + block.y * mVisBlockRedraw->getWidth());
    return index < listSize ? static_cast<int>(index) : -1;
}

// Compares the stored records first, which is cheap and catches meshes replaced or dropped since
// they were remembered, and only then gathers the cells. Overwrites mMeshCellsScratch.
bool World::_blockMeshesCurrent(GridCell block)
{
    int const slot = _blockSlot(block, mBlockMeshInputs.size());
    if (slot < 0 || !mFillVBOs || !mEdgeVBOs || !mBlockMeshInputs[static_cast<size_t>(slot)].known) {
        return false;
    }
    BlockMeshInputs const& kept = mBlockMeshInputs[static_cast<size_t>(slot)];
    int records[12];
    _blockMeshRecords(block, records);
    if (!std::equal(std::begin(records), std::end(records), std::begin(kept.records))) {
        return false;
    }
    _blockMeshCells(block, mMeshCellsScratch);
    return mMeshCellsScratch == kept.cells;
}

void World::_rememberBlockMeshInputs(GridCell block, bool allMaterials)
{
    int const slot = _blockSlot(block, mBlockMeshInputs.size());
    if (slot < 0) {
        return;
    }
    BlockMeshInputs& kept = mBlockMeshInputs[static_cast<size_t>(slot)];
    // A build of only some materials leaves the others' meshes older than the present cells, so
    // the block is marked unknown and will not be kept next time.
    kept.known = allMaterials && mFillVBOs && mEdgeVBOs;
    if (kept.known) {
        _blockMeshCells(block, kept.cells);
        _blockMeshRecords(block, kept.records);
    }
}

}  // namespace Tarrow
