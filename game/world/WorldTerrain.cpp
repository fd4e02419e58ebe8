// The terrain's cells turned into what the world draws and collides with:
// cell clean-up, edge masks, greedy fill rectangles, nearest edge cells and
// the per-block rebuild. The strips (smoothing, outline, collision segments)
// are in WorldStrips.cpp.
#include "game/world/World.h"

#include "game/world/TerrainGridTools.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace Tarrow {

namespace {

// Converts between blocks and cells: block b covers cells b << shift up to, but not including, (b
// + 1) << shift. A shift of 4 would give block 2 the cells 32 to 47.
constexpr int kBlockShift = TC::VIS_BLOCK_SHIFT_SIZE;
// The materials that have meshes (and buffer records) in every block.
constexpr TC::MaterialType kMeshMaterials[3] = {TC::MT_DIRT, TC::MT_ROCK, TC::MT_ICE};

// A cell the clean-up and the corner rules treat as open space.
bool isOpenForCorners(int material)
{
    // Coal counts as open here but not in isOpenForTunnels, so coal beside an empty cell does not
    // make that cell part of a tunnel.
    return material == TC::MT_EMPTY || material == TC::MT_ALGAE || material == TC::MT_COAL;
}

// A neighbour an open cell counts as open for tunnels and holes.
bool isOpenForTunnels(int material)
{
    return material == TC::MT_EMPTY || material == TC::MT_ALGAE;
}

using TerrainGridTools::stepCell;

int nextPowerOfTwoClamped(int value)
{
    // The result lies between 2 and 1024: 240 gives 256, 300 gives 512, and 5000 stops at 1024.
    int p = 2;
    while (p < value && p < 1024) {
        p <<= 1;
    }
    return p;
}

}  // namespace

bool World::_insideGrid(GridCell const& cell) const
{
    // A missing grid also yields false, so callers that test a cell here need no null check of
    // their own.
    return mMaterialGrid && cell.x >= 0 && cell.y >= 0 && cell.x < mMaterialGrid->getWidth() &&
           cell.y < mMaterialGrid->getHeight();
}

// ---- Rebuild sweeps ---------------------------------------------------------------------

void World::rebuildPolygonsForGrid()
{
    // Rebuilds all blocks whatever their redraw flags say; the overload without arguments takes
    // the flagged ones only.
    createPolygonsForGrid(std::vector<TC::MaterialType>{TC::MT_DIRT, TC::MT_ROCK, TC::MT_ICE});
}

void World::createPolygonsForGrid(std::vector<TC::MaterialType> const& materials)
{
    _rebuildBlocks(materials, false);
}

void World::createPolygonsForGrid()
{
    _rebuildBlocks(std::vector<TC::MaterialType>{TC::MT_DIRT, TC::MT_ROCK, TC::MT_ICE}, true);
}

void World::_rebuildBlocks(std::vector<TC::MaterialType> const& materials, bool flaggedOnly)
{
    if (!mMaterialGrid || !mVisBlockRedraw) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    int const blockCols = mVisBlockRedraw->getWidth();
    int const blockRows = mVisBlockRedraw->getHeight();
    // A full rebuild selects each block, a flagged one only those marked by _flagCellForRedraw or
    // other writers of mVisBlockRedraw.
    auto selected = [&](int bx, int by) { return !flaggedOnly || mVisBlockRedraw->get(bx, by) != 0; };

    // Each sweep finishes everywhere before the next starts: the meshes read
    // the collision status that the segments of neighbouring blocks set.
    _beginBlockMeshReuse();
    for (int by = 0; by < blockRows; ++by) {
        for (int bx = 0; bx < blockCols; ++bx) {
            if (!selected(bx, by)) {
                continue;
            }
            int const xEnd = std::min(cols, (bx + 1) << kBlockShift);
            int const yEnd = std::min(rows, (by + 1) << kBlockShift);
            for (int y = by << kBlockShift; y < yEnd; ++y) {
                for (int x = bx << kBlockShift; x < xEnd; ++x) {
                    MaterialInfo& info = mMaterialGrid->get(x, y);
                    // Non-empty cells start as interior and the segment sweep later promotes
                    // border cells to CS_SEGMENT. Without this reset, segments of the old shape
                    // would compete with the new ones in _considerOutlineForCollision.
                    info.collisionStatus = static_cast<uint8_t>(info.material != TC::MT_EMPTY ? CS_INTERIOR : CS_OPEN);
                    info.segmentMaterial = 0;
                }
            }
        }
    }
    for (int by = 0; by < blockRows; ++by) {
        for (int bx = 0; bx < blockCols; ++bx) {
            if (selected(bx, by)) {
                _cleanUpOrKeep(GridCell(bx, by));
            }
        }
    }
    // Segments follow the border of the terrain, so this sweep has to come after the clean-up has
    // settled which cells remain.
    for (int by = 0; by < blockRows; ++by) {
        for (int bx = 0; bx < blockCols; ++bx) {
            if (selected(bx, by)) {
                _createOrReplayCollision(GridCell(bx, by));
            }
        }
    }
    // A flagged block whose meshes' inputs are what they were built from keeps them.
    bool const allMaterials = std::all_of(std::begin(kMeshMaterials), std::end(kMeshMaterials), [&](int m) {
        return std::find(materials.begin(), materials.end(), m) != materials.end();
    });
    for (int by = 0; by < blockRows; ++by) {
        for (int bx = 0; bx < blockCols; ++bx) {
            if (!selected(bx, by)) {
                continue;
            }
            // Starts over for each block; the uploads in createPolygonsForGrid then set it if any
            // of the block's meshes differ.
            mBlockMeshesChanged = false;
            // Keeping meshes is possible only in a flagged rebuild; a call with an explicit
            // material list builds them in any case.
            if (!(flaggedOnly && mReuseBlockMeshes && _blockMeshesCurrent(GridCell(bx, by)))) {
                for (TC::MaterialType m : materials) {
                    // The two lists are shared by all blocks and materials; left uncleared, one
                    // material's vertices would be uploaded again with the next.
                    mFillVerts.clear();
                    mEdgeVerts.clear();
                    createPolygonsForGrid(mFillVerts, mEdgeVerts, GridCell(bx, by), m);
                }
                // The second argument tells whether all three mesh materials were built, since a
                // call for a subset leaves the block's other meshes untouched.
                _rememberBlockMeshInputs(GridCell(bx, by), allMaterials);
            }
            // This runs even for blocks that keep their meshes, because the first sweep reset
            // their status. It needs the segments of the neighbouring blocks as well, so it cannot
            // move into the segment sweep.
            _calculateClosestEdgeCellsForVisBlock(GridCell(bx, by));
            // A block whose meshes came out as they were paints as before.
            if (mBlockMeshesChanged) {
                _terrainBlockChanged(GridCell(bx, by), flaggedOnly);
            }
        }
    }
    // The boxes collected since the last rebuild have been dealt with, so collecting starts
    // afresh.
    mTerrainFlaggedBoxes = ChangedBoxes();
    if (mHasGLBuffers) {
        // While a buffer stays bound, OpenGL ES reads vertex pointers as offsets into it, which
        // would break later drawing from client memory.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void World::calculateCollisionForGrid(std::vector<PositionTwoTextureColorVert>&,
                                      std::vector<PositionTwoTextureColorVert>&, GridCell block)
{
    // Only cells and edge masks change here; the two vertex lists are not touched.
    if (!mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    // The end is inclusive: each block also rereads the first column and row of its neighbours.
    GridCell from(block.x << kBlockShift, block.y << kBlockShift);
    GridCell to(std::min(cols, (block.x + 1) << kBlockShift), std::min(rows, (block.y + 1) << kBlockShift));
    _calculateCollisionGrid(from, to);
}

void World::createCollisionForGrid(std::vector<PositionTwoTextureColorVert>& fill,
                                   std::vector<PositionTwoTextureColorVert>& edge, GridCell block)
{
    if (!mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    GridCell from(block.x << kBlockShift, block.y << kBlockShift);
    GridCell to(std::min(cols, (block.x + 1) << kBlockShift), std::min(rows, (block.y + 1) << kBlockShift));
    // With SM_COLLISION alone, _finishStrip writes segments into the cells and adds nothing to
    // fill or edge. The span of -1 lets each material use its own smoothing span.
    _processSmoothingStrips<ConsiderSameAll>(from, to, TC::MT_DIRT, ETF_COLLISION, fill, edge, SM_COLLISION, -1);
}

// ---- Cell clean-up --------------------------------------------------------------------------

void World::_calculateCollisionGrid(GridCell from, GridCell to)
{
    // The masks come second because _clearCell resets only the masks of the removed cell; its
    // neighbours gain new open sides that have to be worked out afterwards.
    _cleanUpCells(from, to);
    _writeEdgeMasks(from, to);
}

void World::_cleanUpCells(GridCell from, GridCell to)
{
    if (!mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    // After clamping, both ends are inclusive for the main loop below, while the tunnel walk
    // treats the same end as exclusive.
    from.x = std::max(0, from.x);
    from.y = std::max(0, from.y);
    to.x = std::min(cols - 1, to.x);
    to.y = std::min(rows - 1, to.y);

    auto mat = [&](int x, int y) { return static_cast<int>(mMaterialGrid->get(x, y).material); };
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < cols && y < rows; };
    auto neighbourMask = [&](int x, int y) {
        int mask = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // Cells outside the grid add nothing, just like empty ones. The weight index runs
                // row by row: (-1,-1) reads entry 0, (1,1) reads entry 8, and entry 4, the cell
                // itself, is skipped.
                if ((dx || dy) && inside(x + dx, y + dy) && mat(x + dx, y + dy) != TC::MT_EMPTY) {
                    mask += mNeighborWeights[(dy + 1) * 3 + (dx + 1)];
                }
            }
        }
        return mask;
    };
    auto clearAndFlag = [&](int x, int y) {
        _clearCell(GridCell(x, y));
        _flagCellForRedraw(GridCell(x, y));
    };
    // The walk stops where the next cell leaves the rectangle (ends exclusive).
    auto walkTunnel = [&](GridCell cell, Direction dir) {
        // _expandTunnel both widens the passage at this cell and says whether to go on, so the
        // first cell is handled before any step is taken.
        while (_expandTunnel(cell, dir, cols, rows)) {
            cell = stepCell(cell, dir);
            if (cell.x < from.x || cell.x >= to.x || cell.y < from.y || cell.y >= to.y) {
                break;
            }
        }
    };
    int const dirs[4] = {DIR_UP, DIR_RIGHT, DIR_DOWN, DIR_LEFT};

    int x = from.x;
    while (x <= to.x) {
        int y = from.y;
        while (y <= to.y) {
            bool removed = false;
            int const t = mat(x, y);
            if (t == TC::MT_EMPTY) {
                int open = 0;
                int count = 0;
                for (int d : dirs) {
                    GridCell n = stepCell(GridCell(x, y), d);
                    if (inside(n.x, n.y) && isOpenForTunnels(mat(n.x, n.y))) {
                        // The directions are combined as separate bits, so with a count of 1 the
                        // set is itself the direction and can be cast to one.
                        open |= d;
                        ++count;
                    }
                }
                // A dead end is walked toward its only opening, and a straight passage upward or
                // to the left. Bends and cells with three or four open sides are left alone.
                if (count == 1) {
                    walkTunnel(GridCell(x, y), static_cast<Direction>(open));
                } else if (open == (DIR_UP | DIR_DOWN)) {
                    walkTunnel(GridCell(x, y), DIR_UP);
                } else if (open == (DIR_LEFT | DIR_RIGHT)) {
                    walkTunnel(GridCell(x, y), DIR_LEFT);
                } else if (count == 0) {
                    // An enclosed hole grows to 3 x 3 through the dirt around it.
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            // Only dirt gives way. If rock or ice encloses the hole, nothing is
                            // cleared, removed stays false and the scan moves on instead of
                            // repeating this cell.
                            if (inside(x + dx, y + dy) && mat(x + dx, y + dy) == TC::MT_DIRT) {
                                clearAndFlag(x + dx, y + dy);
                                removed = true;
                            }
                        }
                    }
                }
            } else if (t == TC::MT_ALGAE || t == TC::MT_COAL) {
                // A cell of algae or coal with none of its own kind among its eight neighbours is
                // cleared. This does not set removed, so the scan goes on without stepping back.
                bool company = false;
                for (int dy = -1; dy <= 1 && !company; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if ((dx || dy) && inside(x + dx, y + dy) && mat(x + dx, y + dy) == t) {
                            company = true;
                            break;
                        }
                    }
                }
                if (!company) {
                    clearAndFlag(x, y);
                }
            } else if (x > 0 && y > 0 && x < cols - 1 && y < rows - 1) {
                // Cells on the grid's outer ring are excluded by the condition above, so direct
                // neighbours can be read without a range test. Reads two cells away need the extra
                // tests in the cases below.
                int const n = neighbourMask(x, y);
                bool remove = false;
                bool removeBlock = false;
                if (t == TC::MT_DIRT || t == TC::MT_ROCK || t == TC::MT_ICE) {
                    // Lone corner cells go unless the shape is only two cells thick there.
                    if (n == 11) {
                        if (x > 1 && y > 1) {
                            // At (5,5) this looks at (5,3) and (3,5): if both are open the cell
                            // stays, otherwise it goes. In column or row 1 the second cell would
                            // be outside the grid, so this rule removes nothing there.
                            remove = !(isOpenForCorners(mat(x, y - 2)) && isOpenForCorners(mat(x - 2, y)));
                        }
                    } else if (n == 22) {
                        if (x < cols - 2 && y > 1) {
                            remove = !(isOpenForCorners(mat(x, y - 2)) && isOpenForCorners(mat(x + 2, y)));
                        }
                    } else if (n == 104) {
                        if (x > 1 && y < rows - 2) {
                            remove = !(isOpenForCorners(mat(x - 2, y)) && isOpenForCorners(mat(x, y + 2)));
                        }
                    } else if (n == 208) {
                        remove = true;
                        // If this cell is dirt and the other three cells of the square beginning
                        // here show the matching corner masks, the whole 2 x 2 block is cleared in
                        // one go.
                        removeBlock = t == TC::MT_DIRT && neighbourMask(x + 1, y) == 104 &&
                                      neighbourMask(x, y + 1) == 22 && neighbourMask(x + 1, y + 1) == 11;
                    }
                }
                // Rock needs another rock cell directly above, below or beside it; one touching
                // only at a corner does not save it.
                if (t == TC::MT_ROCK) {
                    bool rockNeighbour = false;
                    for (int d : dirs) {
                        GridCell c = stepCell(GridCell(x, y), d);
                        rockNeighbour = rockNeighbour || mat(c.x, c.y) == TC::MT_ROCK;
                    }
                    remove = remove || !rockNeighbour;
                }
                // The binary search needs mRemovableMasks in ascending order. This rule applies to
                // any material that reaches this branch, not just dirt, rock and ice.
                if (std::binary_search(mRemovableMasks.begin(), mRemovableMasks.end(), n)) {
                    remove = true;
                }
                if (remove) {
                    clearAndFlag(x, y);
                    if (removeBlock) {
                        clearAndFlag(x + 1, y);
                        clearAndFlag(x, y + 1);
                        clearAndFlag(x + 1, y + 1);
                    }
                    removed = true;
                }
            }
            if (removed) {
                // What the removal exposed is looked at again.
                if (x > 1) {
                    x -= 2;
                }
                if (y > 1) {
                    y -= 2;
                }
                continue;
            }
            ++y;
        }
        ++x;
    }
}

void World::_writeEdgeMasks(GridCell from, GridCell to)
{
    if (!mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    from.x = std::max(0, from.x);
    from.y = std::max(0, from.y);
    to.x = std::min(cols - 1, to.x);
    to.y = std::min(rows - 1, to.y);
    for (int x = from.x; x <= to.x; ++x) {
        for (int y = from.y; y <= to.y; ++y) {
            // The masks depend on materials alone, so the cells shared with a neighbouring block
            // get the same values from either side as long as no material changes in between.
            MaterialInfo& info = mMaterialGrid->get(x, y);
            uint8_t smoothing = 0;
            uint8_t outline = 0;
            uint8_t collision = 0;
            _getGridEdgeValue(GridCell(x, y), info.material, smoothing, outline, collision);
            info.smoothingMask = smoothing;
            info.outlineMask = outline;
            info.collisionMask = collision;
        }
    }
}

void World::_getGridEdgeValue(GridCell const& cell, int material, uint8_t& smoothing, uint8_t& outline,
                              uint8_t& collision) const
{
    smoothing = 0;
    outline = 0;
    collision = 0;
    // Empty cells and material values outside the known range have no sides at all, so no strip
    // starts from them.
    if (material == TC::MT_EMPTY || material > TC::MT_INVISIBLE_WALL || material < 0) {
        return;
    }
    int const dirs[4] = {DIR_UP, DIR_RIGHT, DIR_DOWN, DIR_LEFT};
    for (int d : dirs) {
        GridCell n = stepCell(cell, d);
        if (!_insideGrid(n)) {
            continue;  // the grid's border never counts as a side
        }
        int const nm = mMaterialGrid->get(n.x, n.y).material;
        bool smooth = false;
        bool line = false;
        // Coal is not in this test, so the masks can differ: dirt with an empty cell on the right
        // and coal below gets both sides for smoothing and outline, but only the right side for
        // collision.
        bool collide = nm == TC::MT_EMPTY || nm == TC::MT_ALGAE;
        switch (material) {
            case TC::MT_DIRT:
                smooth = nm == TC::MT_EMPTY || nm == TC::MT_ALGAE || nm == TC::MT_COAL;
                line = smooth;
                break;
            case TC::MT_ROCK:
                // Rock is smoothed against anything that is not rock but outlined against fewer
                // materials. A side facing ice is therefore smoothed without a line.
                smooth = nm != TC::MT_ROCK;
                line = nm == TC::MT_EMPTY || nm == TC::MT_DIRT || nm == TC::MT_ALGAE || nm == TC::MT_COAL;
                break;
            case TC::MT_ICE:
                // Ice takes no side toward materials numbered above coal, while its borders with
                // rock and dirt are both smoothed and outlined.
                smooth = nm != TC::MT_ICE && nm <= TC::MT_COAL;
                line = smooth;
                break;
            case TC::MT_ALGAE:
                // Algae is outlined against empty cells only and neither smoothed nor solid.
                line = nm == TC::MT_EMPTY;
                collide = false;
                break;
            default:  // coal and the invisible wall
                smooth = nm != material;
                line = smooth;
                break;
        }
        // Each neighbour contributes its own direction bit, so the finished mask lists all sides
        // of the cell that count as border.
        smoothing = static_cast<uint8_t>(smoothing | (smooth ? d : 0));
        outline = static_cast<uint8_t>(outline | (line ? d : 0));
        collision = static_cast<uint8_t>(collision | (collide ? d : 0));
    }
}

bool World::_expandTunnel(GridCell const& cell, Direction const& dir, int cols, int rows)
{
    if (!_insideGrid(cell)) {
        return false;
    }
    int const m = mMaterialGrid->get(cell.x, cell.y).material;
    // Any other material blocks the passage, and returning false ends the caller's walk at this
    // cell.
    if (m != TC::MT_EMPTY && m != TC::MT_ALGAE && m != TC::MT_COAL) {
        return false;
    }
    GridCell first;
    GridCell second;
    // The first cell is the one on the left hand of someone moving in dir, the second the one on
    // the right: moving up that is left then right, moving down right then left.
    switch (dir) {
        case DIR_UP:
            first = stepCell(cell, DIR_LEFT);
            second = stepCell(cell, DIR_RIGHT);
            break;
        case DIR_DOWN:
            first = stepCell(cell, DIR_RIGHT);
            second = stepCell(cell, DIR_LEFT);
            break;
        case DIR_RIGHT:
            first = stepCell(cell, DIR_UP);
            second = stepCell(cell, DIR_DOWN);
            break;
        default:
            first = stepCell(cell, DIR_DOWN);
            second = stepCell(cell, DIR_UP);
            break;
    }
    auto inside = [&](GridCell const& c) { return c.x >= 0 && c.y >= 0 && c.x < cols && c.y < rows; };
    bool const firstInside = inside(first);
    bool const secondInside = inside(second);
    // At most one side is cleared per cell and the left hand has preference, so a passage one cell
    // wide becomes two wide rather than three. Only dirt is removed.
    if (firstInside && mMaterialGrid->get(first.x, first.y).material == TC::MT_DIRT) {
        _clearCell(first);
        _flagCellForRedraw(first);
    } else if (secondInside && mMaterialGrid->get(second.x, second.y).material == TC::MT_DIRT) {
        _clearCell(second);
        _flagCellForRedraw(second);
    }
    // Reaching the grid's edge on either side ends the walk, though dirt on the inner side has
    // already been cleared by then.
    return firstInside && secondInside;
}

void World::_clearCell(GridCell const& cell)
{
    if (!_insideGrid(cell)) {
        return;
    }
    MaterialInfo& info = mMaterialGrid->get(cell.x, cell.y);
    // The old material is saved before the cell is emptied, because it decides which of the
    // per-material cell sets must forget this cell. Those sets would otherwise list a cell that is
    // now empty.
    int const old = info.material;
    info.material = TC::MT_EMPTY;
    info.collisionStatus = CS_OPEN;
    info.smoothingMask = 0;
    info.outlineMask = 0;
    info.collisionMask = 0;
    if (old == TC::MT_ICE) {
        mIceCells.erase(cell);
    } else if (old == TC::MT_ALGAE) {
        mAlgaeCells.erase(cell);
    } else if (old == TC::MT_COAL) {
        mCoalCells.erase(cell);
    }
}

void World::_flagCellForRedraw(GridCell const& cell)
{
    if (!mVisBlockRedraw || !_insideGrid(cell)) {
        return;
    }
    // A change within 10 cells of a block border also reaches the neighbour:
    // its strips extend 5 cells and walk one further.
    TerrainGridTools::markBlocksAroundCell(*mVisBlockRedraw, cell, kBlockShift);
    // The same reach bounds what the rebuilt meshes can paint differently.
    constexpr float kReachCells = 12.0f;
    // The block flags above need only cell coordinates; without mGrid there is no world position,
    // so just the box is left out.
    if (!mGrid) {
        return;
    }
    Ostra::Vector2 const centre = mGrid->getCellPos(cell);
    // The extra half cell is there because the box is measured from the cell's centre: with cells
    // 2 units wide, rx is 12.5 * 2 = 25.
    float const rx = (kReachCells + 0.5f) * mGrid->cellWidthAbs;
    float const ry = (kReachCells + 0.5f) * mGrid->cellHeightAbs;
    ChangedBox box;
    box.x0 = centre.X - rx;
    box.y0 = centre.Y - ry;
    box.x1 = centre.X + rx;
    box.y1 = centre.Y + ry;
    mTerrainFlaggedBoxes.add(box);
}

// ---- Ring searches -------------------------------------------------------------------------


GridCell World::_getClosestGridCell(GridCell const& from, int radius, int material) const
{
    if (!mMaterialGrid) {
        return from;
    }
    // Larger requests are cut down silently, so a far cell may go unfound even when the caller
    // asks for a bigger radius.
    radius = std::min(radius, TC::GRID_NEAREST_SEARCH_MAX_RADIUS);
    return TerrainGridTools::ringSearch(from, radius, mMaterialGrid->getWidth(), mMaterialGrid->getHeight(),
                      [&](int x, int y) { return mMaterialGrid->get(x, y).material == material; });
}

GridCell World::_getClosestGridCellFromColStatus(GridCell const& from, int radius, CollisionStatus status) const
{
    if (!mMaterialGrid) {
        return from;
    }
    radius = std::min(radius, TC::GRID_NEAREST_EDGE_SEARCH_MAX_RADIUS);
    // The answer is only as current as the collision status, so searches for segments belong after
    // the segment sweep.
    return TerrainGridTools::ringSearch(from, radius, mMaterialGrid->getWidth(), mMaterialGrid->getHeight(),
                      [&](int x, int y) { return mMaterialGrid->get(x, y).collisionStatus == status; });
}

void World::_calculateClosestEdgeCellsForVisBlock(GridCell block)
{
    if (!mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    int const xEnd = std::min(cols, (block.x + 1) << kBlockShift);
    int const yEnd = std::min(rows, (block.y + 1) << kBlockShift);
    for (int y = std::max(0, block.y << kBlockShift); y < yEnd; ++y) {
        for (int x = std::max(0, block.x << kBlockShift); x < xEnd; ++x) {
            MaterialInfo& info = mMaterialGrid->get(x, y);
            // Only interior cells are given an edge cell; the field of open and segment cells
            // keeps whatever it held before.
            if (info.collisionStatus != CS_INTERIOR) {
                continue;
            }
            GridCell const found =
                _getClosestGridCellFromColStatus(GridCell(x, y), TC::GRID_NEAREST_EDGE_SEARCH_MAX_RADIUS, CS_SEGMENT);
            // The search starts from an interior cell, which cannot match CS_SEGMENT, so getting
            // the start back means nothing was found and -1 is stored. Otherwise the cell is
            // packed row by row: (3,2) in a grid 100 wide becomes 203.
            info.nearestEdgeCell = found == GridCell(x, y) ? -1 : found.x + found.y * cols;
        }
    }
}

// ---- Fill meshes ----------------------------------------------------------------------------

void World::createPolygonsForGrid(std::vector<PositionTwoTextureColorVert>& fill,
                                  std::vector<PositionTwoTextureColorVert>& edge, GridCell block, TC::MaterialType m)
{
    if (!mMaterialGrid || !mScratchGrid || !mFillVBOs || !mEdgeVBOs || block.x < 0 || block.y < 0 ||
        block.x >= mFillVBOs->getWidth() || block.y >= mFillVBOs->getHeight()) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    // For the rectangles a mark means that the cell is already covered. The strip passes clear and
    // reuse the same grid, so all rectangles must be finished before them.
    for (int i = 0; i < mScratchGrid->getCount(); ++i) {
        (*mScratchGrid)[i] = 0;
    }

    // Greedy rectangles, never crossing the block's border.
    GridCell const start(block.x << kBlockShift, block.y << kBlockShift);
    GridCell const end(std::min(cols, (block.x + 1) << kBlockShift), std::min(rows, (block.y + 1) << kBlockShift));
    for (int y = start.y; y < end.y; ++y) {
        int x = start.x;
        while (x < end.x) {
            if (mMaterialGrid->get(x, y).material == m && mScratchGrid->get(x, y) == 0) {
                int width = 1;
                int height = 1;
                // The searches mark the cells they add but not the start cell. That is enough,
                // because x jumps past it and later rectangles begin further right or lower and
                // never grow left or up.
                _findLargestQuadFromStartingGridCell(GridCell(x, y), width, height, m, end);
                // The last cell is inclusive: from (4,2) with width 3 and height 2 it is (6,3).
                _createPolyWithGridCells(fill, GridCell(x, y), GridCell(x + width - 1, y + height - 1), m);
                x += width;
            } else {
                ++x;
            }
        }
    }

    // Strips reach 5 cells into the blocks to the right and below.
    GridCell const stripTo(std::min(cols, ((block.x + 1) << kBlockShift) + 5),
                           std::min(rows, ((block.y + 1) << kBlockShift) + 5));
    std::map<int, VBOData>& fills = mFillVBOs->get(block.x, block.y);
    std::map<int, VBOData>& edges = mEdgeVBOs->get(block.x, block.y);
    if (m == TC::MT_DIRT || m == TC::MT_ICE) {
        auto e = edges.find(m);
        if (e == edges.end()) {
            return;
        }
        // One pass can do both jobs here because _getGridEdgeValue gives dirt and ice the same
        // mask for smoothing and for outline.
        _processSmoothingStrips<ConsiderSameDefault>(start, stripTo, m, ETF_SMOOTHING, fill, edge,
                                                     SM_TRIANGLES | SM_OUTLINE, -1);
        // The |= still performs the upload when the flag is already set, and keeps a change
        // reported by an earlier mesh.
        mBlockMeshesChanged |= _uploadVerts(e->second, edge);
    } else if (m == TC::MT_ROCK) {
        // Rock needs two passes since its smoothing and outline masks differ: the first adds only
        // triangles to fill, the second only the band to edge.
        _processSmoothingStrips<ConsiderSameDefault>(start, stripTo, m, ETF_SMOOTHING, fill, edge, SM_TRIANGLES, -1);
        auto e = edges.find(m);
        if (e != edges.end()) {
            _processSmoothingStrips<ConsiderSameRockOutline>(start, stripTo, m, ETF_OUTLINE, fill, edge, SM_OUTLINE,
                                                             -1);
            mBlockMeshesChanged |= _uploadVerts(e->second, edge);
        }
    }
    // The fill goes up last because the strip passes append their smoothing triangles to the same
    // list as the rectangles.
    auto f = fills.find(m);
    if (f != fills.end()) {
        mBlockMeshesChanged |= _uploadVerts(f->second, fill);
    }
}

void World::_findLargestQuadFromStartingGridCell(GridCell const& start, int& width, int& height, int material,
                                                 GridCell const& end)
{
    // Growth alternates; each direction is retried only while it keeps succeeding.
    bool right = true;
    bool down = true;
    // For an area 3 wide and 2 high the size goes from 1 x 1 to 2 x 1, 2 x 2 and 3 x 2; then down
    // fails, right fails, and the loop ends.
    while (right || down) {
        if (right) {
            right = _searchRightWithHeight(start, width, height, material, end);
        }
        if (down) {
            down = _searchDownWithWidth(start, width, height, material, end);
        }
    }
}

bool World::_searchRightWithHeight(GridCell const& start, int& width, int height, int material, GridCell const& end)
{
    int const x = start.x + width;
    if (x >= end.x) {
        return false;
    }
    // The whole new column is checked before any of it is marked, so a failed attempt leaves no
    // marks that would hide cells from later rectangles.
    for (int y = start.y; y < start.y + height; ++y) {
        if (mMaterialGrid->get(x, y).material != material || mScratchGrid->get(x, y) != 0) {
            return false;
        }
    }
    // Marking the column keeps the scan of the lower rows from starting another rectangle inside
    // this one.
    for (int y = start.y; y < start.y + height; ++y) {
        mScratchGrid->get(x, y) = 1;
    }
    ++width;
    return true;
}

bool World::_searchDownWithWidth(GridCell const& start, int width, int& height, int material, GridCell const& end)
{
    int const y = start.y + height;
    if (y >= end.y) {
        return false;
    }
    // Same check-then-mark order as in _searchRightWithHeight, for a new row across the current
    // width.
    for (int x = start.x; x < start.x + width; ++x) {
        if (mMaterialGrid->get(x, y).material != material || mScratchGrid->get(x, y) != 0) {
            return false;
        }
    }
    for (int x = start.x; x < start.x + width; ++x) {
        mScratchGrid->get(x, y) = 1;
    }
    ++height;
    return true;
}

void World::_createPolyWithGridCells(std::vector<PositionTwoTextureColorVert>& fill, GridCell const& first,
                                     GridCell const& last, int material)
{
    // Cell positions are centres, so half a cell is added on each side to reach the outer edges.
    // This relies on first being the upper left cell and last the lower right one.
    Ostra::Vector2 const a = mGrid->getCellPos(first);
    Ostra::Vector2 const b = mGrid->getCellPos(last);
    float const hw = mGrid->cellWidthAbs * 0.5f;
    float const hh = mGrid->cellHeightAbs * 0.5f;
    float const left = a.X - hw;
    float const top = a.Y + hh;
    float const right = b.X + hw;
    float const bottom = b.Y - hh;
    // One strip per quad, its repeated ends joining it to the next.
    Ostra::Vector2 const order[6] = {{left, top}, {left, top}, {left, bottom}, {right, top}, {right, bottom},
                                     {right, bottom}};
    for (Ostra::Vector2 const& p : order) {
        fill.push_back(_makeFillVertex(p, material));
    }
}

PositionTwoTextureColorVert World::_makeFillVertex(Ostra::Vector2 const& position, int material) const
{
    Ostra::Vector2 uvMin(0.0f, 0.0f);
    Ostra::Vector2 uvMax(1.0f, 1.0f);
    // Material m uses texture m - 1, so material 0 has none. Without a texture the full 0 to 1
    // range applies.
    if (material >= 1 && material - 1 < static_cast<int>(mMaterialTextures.size()) &&
        mMaterialTextures[static_cast<size_t>(material - 1)].get()) {
        Ostra::Texture const* texture = mMaterialTextures[static_cast<size_t>(material - 1)].get();
        uvMin = texture->getMinUV();
        uvMax = texture->getMaxUV();
    }
    // Coordinates are measured from the grid's origin rather than from the shape, so vertices at
    // the same place get the same values and the pattern runs on across quads, triangles and
    // blocks.
    float const left = mGrid->origin.X;
    float const top = mGrid->origin.Y;
    // One factor serves both axes so that the pattern is not stretched. It is negated for Y
    // because positions fall below the origin as the rows go down: 3 units below give -3 * -q =
    // 3q.
    float const q = mTexScale.X;
    // The material texture repeats every (view width + 1) cells.
    Ostra::Vector2 const materialUV(uvMin.X + (uvMax.X - uvMin.X) * (position.X - left) * q,
                                    uvMin.Y + (uvMax.Y - uvMin.Y) * (position.Y - top) * (-q));
    Ostra::Vector2 const shadowUV = _shadowCoordinate(position, material);

    PositionTwoTextureColorVert v;
    v.position = position;
    // Dirt and rock carry the shadow in the first coordinate set, the other materials in the
    // second. Drawing code has to bind its two textures in the matching order.
    bool const shadowFirst = material == TC::MT_DIRT || material == TC::MT_ROCK;
    v.texCoord0 = shadowFirst ? shadowUV : materialUV;
    v.texCoord1 = shadowFirst ? materialUV : shadowUV;
    v.color = material >= 0 && material < 7 ? mMaterialColor[material] : Ostra::Color::White;
    return v;
}

Ostra::Vector2 World::_shadowCoordinate(Ostra::Vector2 const& position, int material) const
{
    int const m = material >= 0 && material < 7 ? material : 0;
    // The turn is about the world's origin, not the grid's, so the same angle also shifts
    // positions that lie far from that origin. An angle of 0 changes nothing.
    float const a = mShadowAngle[m];
    // The silhouette is sampled slightly turned and shifted: the rock's shadow on dirt, its rim on rock.
    float const xr = position.X * std::cos(a) - position.Y * std::sin(a);
    float const yr = position.X * std::sin(a) + position.Y * std::cos(a);
    int targetWidth = 1;
    int targetHeight = 1;
    Ostra::Vector2 uvMin;
    Ostra::Vector2 uvMax;
    _rockTargetGeometry(targetWidth, targetHeight, uvMin, uvMax);
    float const left = mGrid->origin.X;
    float const top = mGrid->origin.Y;
    // The position becomes a fraction of the grid's width times the used part of the target. The
    // offset counts in texels: 2 on a target 256 wide shifts s by about 0.008.
    float const s = (xr - left) / mGrid->width * (uvMax.X - uvMin.X) +
                    mShadowOffset[m].X / static_cast<float>(targetWidth);
    // The row fraction is taken downward from the top and raised by 1: with a UV range of 0 to 1
    // and no offset, t is 1 at the grid's top and 2 at its bottom.
    float const t = ((top - yr) / mGrid->height + 1.0f) * (uvMax.Y - uvMin.Y) +
                    mShadowOffset[m].Y / static_cast<float>(targetHeight);
    return Ostra::Vector2(s, t);
}

void World::_rockTargetGeometry(int& width, int& height, Ostra::Vector2& minUV, Ostra::Vector2& maxUV) const
{
    // A target without a size is treated like a missing one, since _shadowCoordinate divides by
    // both dimensions.
    if (mRockRTT.get() && mRockRTT->getWidth() > 0 && mRockRTT->getHeight() > 0) {
        width = mRockRTT->getWidth();
        height = mRockRTT->getHeight();
        minUV = mRockRTT->getMinUV();
        maxUV = mRockRTT->getMaxUV();
        return;
    }
    // Without a target (no GL yet) the meshes use the size it will be given.
    int const cols = mMaterialGrid ? mMaterialGrid->getWidth() : 1;
    int const rows = mMaterialGrid ? mMaterialGrid->getHeight() : 1;
    // Four texels per cell, rounded up to a power of two: 60 columns give 240 and so 256, and
    // beyond 256 columns the width stays at 1024. Without a grid, one cell gives a target of 4 x
    // 4.
    width = nextPowerOfTwoClamped(4 * cols);
    height = nextPowerOfTwoClamped(4 * rows);
    minUV = Ostra::Vector2(0.0f, 0.0f);
    maxUV = Ostra::Vector2(1.0f, 1.0f);
}

}  // namespace Tarrow
