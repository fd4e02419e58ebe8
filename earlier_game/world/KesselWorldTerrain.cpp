// The terrain's cells turned into what the world draws: render blocks of
// 32 x 32 cells, the marking of blocks around a changed cell, the block
// rebuild (clean-up, edge values, collision strips, greedy fill rectangles,
// smoothing and outline strips, closest edge cells) and the upload of each
// block's meshes. Grid clean-up, tunnels and edge values are here too; the
// strips are in KesselWorldStrips.cpp.
//
// Meshes are std::vectors that grow as needed and GL buffers that grow with
// them, so no level shape can lose terrain to a fixed vertex budget (a block
// of single cells needs thousands of vertices). Without a GL context the
// meshes are built all the same and only kept in VBOData::verts.
#include "earlier_game/world/KesselWorld.h"

#include "game/world/TerrainGridTools.h"

#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Kessel {

using namespace KesselConstants;
namespace TGT = Tarrow::TerrainGridTools;

namespace {

// Block indices become cell coordinates by multiplying with the side, while _flagCellForRedraw
// hands the shift to the marking, so both must keep coming from the same constant.
constexpr int kBlockShift = VIS_BLOCK_SHIFT_SIZE;
constexpr int kBlockSide = 1 << kBlockShift;
char const* const kTag = "Kessel";

// glGetString returns null when the calling thread has no current context. The answer therefore
// holds for the moment and thread of the call, and is asked again for each rebuild.
bool glIsCurrent()
{
    return glGetString(GL_VERSION) != nullptr;
}

// Open space for the clean-up and the edge values: empty, algae, coal.
bool isOpen(int material)
{
    // This tests a material value alone. Callers must check the grid bounds first, or pass -1 for
    // a cell outside, which counts as not open.
    return material == MT_EMPTY || material == MT_ALGAE || material == MT_COAL;
}

// The test is a range, so the rock kinds must stay next to each other in the enum, with MT_ROCK
// first and MT_ROCK_SHADOW last.
bool isRock(int material)
{
    return material >= MT_ROCK && material <= MT_ROCK_SHADOW;
}

// The result is a hint to the driver. A wrong choice costs speed and does not change what is
// drawn.
GLenum usageFor(int material, bool dynamicRock)
{
    return material == MT_DIRT || dynamicRock ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}

// Capacity counts vertices, not bytes. The buffer gets storage but no contents, and it stays bound
// on return, so the caller unbinds once after its whole loop.
World::VBOData makeMesh(int capacity, GLenum usage, bool gl)
{
    World::VBOData mesh;
    mesh.capacity = capacity;
    if (gl) {
        glGenBuffers(1, &mesh.vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
        GLsizeiptr const bytes = static_cast<GLsizeiptr>(capacity) *
                                 static_cast<GLsizeiptr>(sizeof(Ostra::PositionTextureColorVert));
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, usage);
    }
    return mesh;
}

// Stores the mesh and sends it to its buffer; a mesh larger than the buffer
// grows the buffer instead of being cut.
void uploadMesh(World::VBOData& mesh, std::vector<Ostra::PositionTextureColorVert> const& verts, GLenum usage)
{
    // Count and copy are set before the early return, so a mesh that became empty has vertexCount
    // 0 even though its GL buffer still holds the old vertices.
    mesh.vertexCount = static_cast<int>(verts.size());
    mesh.verts.assign(verts.begin(), verts.end());
    if (mesh.vertexBuffer == 0 || verts.empty()) {
        return;
    }
    GLsizeiptr const bytes =
        static_cast<GLsizeiptr>(verts.size()) * static_cast<GLsizeiptr>(sizeof(Ostra::PositionTextureColorVert));
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
    // Capacity grows and never shrinks here: with room for 1000, a mesh of 1200 reallocates to
    // 1200, and a later one of 900 takes the other branch.
    if (mesh.vertexCount > mesh.capacity) {
        glBufferData(GL_ARRAY_BUFFER, bytes, verts.data(), usage);
        mesh.capacity = mesh.vertexCount;
    } else {
        // This overwrites the front of the buffer. Older vertices may remain behind the new ones,
        // so drawing has to stop at vertexCount.
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, verts.data());
    }
}

}  // namespace

// ---- Blocks and buffers ---------------------------------------------------------------------

void World::_allocateStripScratch()
{
    // A repeated call keeps the existing arrays, so pointers into them stay valid and nothing is
    // allocated twice.
    if (mStripCells) {
        return;
    }
    // A strip can take every cell of its walk area, and each strip cell gives at
    // most two points, plus the run-on of a closed strip.
    mStripCellCapacity = kStripCellScratch;
    mStripCells = new EdgeStripCell[static_cast<size_t>(mStripCellCapacity)]();
    // Two points per cell need 2 x capacity; the other 2 x capacity is room for the run-on of a
    // closed strip.
    mStripPointCapacity = 4 * mStripCellCapacity;
    mStripPoints = new Ostra::Vector2[static_cast<size_t>(mStripPointCapacity)]();
}

void World::_initializeMaterialVBOs()
{
    // Both grids must exist and have the same number of blocks, because the loop below uses one
    // index for both.
    if (!mFillVBOs || !mEdgeVBOs) {
        return;
    }
    bool const gl = glIsCurrent();
    for (int i = 0; i < mFillVBOs->getCount(); ++i) {
        std::map<int, VBOData>& fills = (*mFillVBOs)[i];
        std::map<int, VBOData>& edges = (*mEdgeVBOs)[i];
        auto fillMesh = [&](int m) { return makeMesh(MATERIAL_FILL_MAX_VERTS, usageFor(m, mDynamicRockBuffers), gl); };
        auto edgeMesh = [&](int m) { return makeMesh(MATERIAL_EDGE_MAX_VERTS, usageFor(m, mDynamicRockBuffers), gl); };
        fills[MT_DIRT] = fillMesh(MT_DIRT);
        edges[MT_DIRT] = edgeMesh(MT_DIRT);
        fills[MT_ROCK] = fillMesh(MT_ROCK);
        edges[MT_ROCK] = edgeMesh(MT_ROCK);
        // Highlight and shadow rock get no edge mesh, because the per-block createPolygonsForGrid
        // uploads outlines for MT_DIRT and MT_ROCK alone. It looks entries up with find, so a
        // material without an entry here is not uploaded.
        fills[MT_ROCK_HIGHLIGHT] = fillMesh(MT_ROCK_HIGHLIGHT);
        fills[MT_ROCK_SHADOW] = fillMesh(MT_ROCK_SHADOW);
    }
    if (gl) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void World::_flagCellForRedraw(GridCell cell)
{
    // Cells outside the grid are dropped quietly, so code that changes cells near the border can
    // call this without a check of its own.
    if (!mBlockRedrawFlags || !_insideGrid(cell)) {
        return;
    }
    TGT::markBlocksAroundCell(*mBlockRedrawFlags, cell, kBlockShift);
}

// ---- Rebuild ------------------------------------------------------------------------------

namespace {

// The rebuild steps, each over all blocks before the next: statuses, clean-up
// and edge values, collision strips, meshes and closest edge cells.
void rebuildBlocks(World& w, std::vector<GridCell> const& blocks, std::vector<MaterialType> const& materials)
{
    if (blocks.empty()) {
        return;
    }
    // These two vectors are scratch space shared by all blocks; clearing keeps their memory, so
    // later blocks seldom need to allocate.
    w.mFillVerts.clear();
    w.mEdgeVerts.clear();
    int const cols = w.mMaterialGrid->getWidth();
    int const rows = w.mMaterialGrid->getHeight();
    for (GridCell const& b : blocks) {
        // Blocks at the right and bottom are cut at the grid's end: with 100 columns, block 3
        // would run to 128 and stops at 100.
        int const x1 = std::min((b.x + 1) * kBlockSide, cols);
        int const y1 = std::min((b.y + 1) * kBlockSide, rows);
        for (int y = b.y * kBlockSide; y < y1; ++y) {
            for (int x = b.x * kBlockSide; x < x1; ++x) {
                World::MaterialInfo& info = w.mMaterialGrid->get(x, y);
                // This wipes any CS_EDGE left by an earlier rebuild, so edges that have since
                // vanished are not found by the closest-cell search. Algae and coal count as solid
                // here, although isOpen treats them as open.
                info.collisionStatus = info.material != MT_EMPTY ? World::CS_SOLID : World::CS_EMPTY;
            }
        }
    }
    // Clean-up has to finish for all blocks before strips are built. It can remove cells beyond
    // its own block, and strips already made there would then follow a border that no longer
    // exists.
    for (GridCell const& b : blocks) {
        w.calculateCollisionForGrid(w.mFillVerts, w.mEdgeVerts, b);
    }
    for (GridCell const& b : blocks) {
        w.createCollisionForGrid(w.mFillVerts, w.mEdgeVerts, b);
    }
    for (GridCell const& b : blocks) {
        for (MaterialType m : materials) {
            // Each upload takes the whole vector, so without clearing, one material's mesh would
            // also contain the vertices of the materials before it.
            w.mFillVerts.clear();
            w.mEdgeVerts.clear();
            w.createPolygonsForGrid(w.mFillVerts, w.mEdgeVerts, b, m);
        }
        // The search may look into neighbouring blocks, so it runs after the collision pass is
        // done for the whole list and the statuses no longer change.
        w._calculateClosestEdgeCellsForVisBlock(b);
    }
    if (glIsCurrent()) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

}  // namespace

// Rebuilds the flagged blocks alone. The overload that takes a material list goes over the whole
// block grid instead.
void World::createPolygonsForGrid()
{
    if (!mMaterialGrid || !mBlockRedrawFlags) {
        return;
    }
    // The flagged blocks are copied out first because _removeCell sets flags during the rebuild;
    // reading the flags while working would mix newly marked blocks into a half-finished pass.
    std::vector<GridCell> blocks;
    for (int by = 0; by < mBlockRedrawFlags->getHeight(); ++by) {
        for (int bx = 0; bx < mBlockRedrawFlags->getWidth(); ++bx) {
            if (mBlockRedrawFlags->get(bx, by) != 0) {
                blocks.push_back(GridCell(bx, by));
            }
        }
    }
    rebuildBlocks(*this, blocks, {MT_DIRT, MT_ROCK, MT_ROCK_HIGHLIGHT, MT_ROCK_SHADOW});
    // What the rebuild's own clean-up marked is not rebuilt before the next change,
    // as with flags cleared at the start of the next frame.
    for (int i = 0; i < mBlockRedrawFlags->getCount(); ++i) {
        (*mBlockRedrawFlags)[i] = 0;
    }
    if (!blocks.empty()) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "World: rebuilt %zu terrain blocks\n", blocks.size());
    }
}

// The redraw flags are neither read nor cleared here, so blocks flagged before or during this call
// are still rebuilt by the next call without arguments. Statuses, clean-up and collision run in
// full; the list limits the meshes alone.
void World::createPolygonsForGrid(std::vector<MaterialType> const& materials)
{
    if (!mMaterialGrid || !mBlockGrid) {
        return;
    }
    std::vector<GridCell> blocks;
    for (int by = 0; by < mBlockGrid->rows; ++by) {
        for (int bx = 0; bx < mBlockGrid->columns; ++bx) {
            blocks.push_back(GridCell(bx, by));
        }
    }
    rebuildBlocks(*this, blocks, materials);
}

void World::rebuildPolygonsForGrid()
{
    // The explicit vector selects the overload for all blocks. A call without arguments would
    // rebuild the flagged ones and skip the rest.
    createPolygonsForGrid(std::vector<MaterialType>{MT_DIRT, MT_ROCK, MT_ROCK_HIGHLIGHT, MT_ROCK_SHADOW});
}

// ---- One block, one material -------------------------------------------------------------

void World::createPolygonsForGrid(std::vector<Ostra::PositionTextureColorVert>& fill,
                                  std::vector<Ostra::PositionTextureColorVert>& edge, GridCell block,
                                  MaterialType material)
{
    if (!mMaterialGrid || !mVisitedCells || !mFillVBOs || !mEdgeVBOs || block.x < 0 || block.y < 0 ||
        block.x >= mFillVBOs->getWidth() || block.y >= mFillVBOs->getHeight()) {
        return;
    }
    // The marks use whole-grid indices and outlive the call. Marks left from an earlier rebuild
    // would make the scan below skip cells and leave holes in the fill.
    for (int i = 0; i < mVisitedCells->getCount(); ++i) {
        (*mVisitedCells)[i] = 0;
    }
    Ostra::SharedPtr<Ostra::Texture> texture;
    // Textures are stored from material 1 upwards, hence the -1. With two textures, material 3
    // fails the test, the pointer stays null and terrainVertex falls back to the full 0 to 1
    // range.
    if (material >= MT_DIRT && static_cast<size_t>(material) <= mTerrainTextures.size()) {
        texture = mTerrainTextures[static_cast<size_t>(material - 1)];
    }

    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    int const x0 = block.x * kBlockSide;
    int const y0 = block.y * kBlockSide;
    int const x1 = std::min(x0 + kBlockSide, cols);
    int const y1 = std::min(y0 + kBlockSide, rows);
    for (int y = y0; y < y1; ++y) {
        int x = x0;
        while (x < x1) {
            int const index = x + y * cols;
            // A marked cell already belongs to a rectangle that was started further up or left, so
            // drawing it again would cover it twice.
            if (mMaterialGrid->get(x, y).material != material || (*mVisitedCells)[index] != 0) {
                ++x;
                continue;
            }
            int width = 1;
            int height = 1;
            // The start cell itself is not marked. That is enough, since the scan moves past it
            // and later rectangles grow right and down only, never back over it.
            _findLargestQuadFromStartingGridCell(*mVisitedCells, GridCell(x, y), index, material, width, height, x1,
                                                 y1);
            // The last cell is inclusive: a start at x = 4 with width 3 ends at cell 6.
            _createPolyWithGridCells(texture, fill, GridCell(x, y), GridCell(x + width - 1, y + height - 1));
            x += width;
        }
    }

    // Strips reach five cells into the blocks to the right and below, so a
    // border running along this block's edge is smoothed as one piece.
    GridCell const from(x0, y0);
    GridCell const to(std::min(x1 + 5, cols), std::min(y1 + 5, rows));
    std::map<int, VBOData>& fills = mFillVBOs->get(block.x, block.y);
    std::map<int, VBOData>& edges = mEdgeVBOs->get(block.x, block.y);
    GLenum const usage = usageFor(material, mDynamicRockBuffers);
    if (material == MT_DIRT) {
        // Dirt takes its smoothing triangles and its outline from a single strip pass, because
        // both follow the same sameness rule and the same edge values.
        auto e = edges.find(MT_DIRT);
        if (e != edges.end()) {
            _processSmoothingStrips(from, to, material, ConsiderSameDefault(), ETF_SMOOTH, fill, edge,
                                    SK_TRIANGLES | SK_OUTLINE, CL_TERRAIN, -1);
            uploadMesh(e->second, edge, usage);
        }
    } else if (isRock(material)) {
        // Rock needs two passes. Smoothing follows borders between the rock kinds, while the
        // outline uses ConsiderSameRockOutline and is made once, with MT_ROCK, so highlight and
        // shadow rock add triangles but no outline of their own.
        _processSmoothingStrips(from, to, material, ConsiderSameDefault(), ETF_SMOOTH, fill, edge, SK_TRIANGLES,
                                CL_TERRAIN, -1);
        auto e = edges.find(MT_ROCK);
        if (material == MT_ROCK && e != edges.end()) {
            _processSmoothingStrips(from, to, material, ConsiderSameRockOutline(), ETF_OUTLINE, fill, edge,
                                    SK_OUTLINE, CL_TERRAIN, -1);
            uploadMesh(e->second, edge, usage);
        }
    }
    // The fill goes up last because the strip passes above are handed the same vector for their
    // smoothing triangles; an earlier upload would miss them.
    auto f = fills.find(material);
    if (f != fills.end()) {
        uploadMesh(f->second, fill, usage);
    }
}

// Width and height come in as 1 and are grown in place. In a 3 x 2 patch the steps are right to 2
// x 1, down to 2 x 2, right to 3 x 2, then both fail: one rectangle of 6 vertices instead of six
// with 36. A direction that failed is not tried again, since a blocked column stays blocked when
// the rectangle gets taller, and likewise for rows.
void World::_findLargestQuadFromStartingGridCell(IndexGrid<int>& visited, GridCell const& start, int startIndex,
                                                 int material, int& width, int& height, int maxX, int maxY)
{
    // Right before down in every cycle: a uniform area grows as a square until one side is blocked.
    bool right = true;
    bool down = true;
    while (right || down) {
        if (right) {
            right = _searchRightWithHeight(visited, start, startIndex, material, height, width, maxX);
        }
        if (down) {
            down = _searchDownWithWidth(visited, start, startIndex, material, width, height, maxY);
        }
    }
}

bool World::_searchRightWithHeight(IndexGrid<int>& visited, GridCell const& start, int startIndex, int material,
                                   int height, int& width, int maxX)
{
    int const x = start.x + width;
    // maxX is the block's exclusive end, which keeps rectangles inside one block so that each
    // block's mesh can be rebuilt alone.
    if (x >= maxX) {
        return false;
    }
    int const cols = mMaterialGrid->getWidth();
    for (int k = 0; k < height; ++k) {
        // Index of row k in the column just right of the rectangle. With 100 columns, start (4, 2)
        // is 204; width 3 and k = 1 give 307, which is cell (7, 3).
        int const index = startIndex + width + k * cols;
        if ((*mMaterialGrid)[index].material != material || visited[index] != 0) {
            return false;
        }
    }
    // Marking waits until the whole column has passed. Marks from a failed attempt would hide
    // cells that no rectangle covers.
    for (int k = 0; k < height; ++k) {
        visited[startIndex + width + k * cols] = 1;
    }
    ++width;
    return true;
}

// The counterpart of _searchRightWithHeight for the row below the rectangle: test the full width
// first, then mark, then grow by one.
bool World::_searchDownWithWidth(IndexGrid<int>& visited, GridCell const& start, int startIndex, int material,
                                 int width, int& height, int maxY)
{
    if (start.y + height >= maxY) {
        return false;
    }
    // First cell of the row just below: start 204 with height 2 and 100 columns gives 404, cell
    // (4, 4).
    int const row = startIndex + height * mMaterialGrid->getWidth();
    for (int k = 0; k < width; ++k) {
        if ((*mMaterialGrid)[row + k].material != material || visited[row + k] != 0) {
            return false;
        }
    }
    for (int k = 0; k < width; ++k) {
        visited[row + k] = 1;
    }
    ++height;
    return true;
}

namespace {

// The terrain image spans mMaxGridWidth + 1 world units from the level's
// top-left corner, so neighbouring pieces continue the same picture.
Ostra::PositionTextureColorVert terrainVertex(Ostra::Texture const* texture, Ostra::Vector2 const& origin,
                                              Ostra::Vector2 const& scale, Ostra::Vector2 const& p)
{
    Ostra::Vector2 const minUV = texture ? texture->getMinUV() : Ostra::Vector2(0.0f, 0.0f);
    Ostra::Vector2 const maxUV = texture ? texture->getMaxUV() : Ostra::Vector2(1.0f, 1.0f);
    Ostra::PositionTextureColorVert v;
    v.position = p;
    // The position is mapped into the texture's own UV rectangle, so a texture that is part of a
    // larger image works too. With U from 0.25 to 0.75, a point halfway across gets 0.5.
    v.texCoord = Ostra::Vector2(minUV.X + (maxUV.X - minUV.X) * (p.X - origin.X) * scale.X,
                                minUV.Y + (maxUV.Y - minUV.Y) * (p.Y - origin.Y) * scale.Y);
    v.color = Ostra::Color::White;
    return v;
}

}  // namespace

void World::_createPolyWithGridCells(Ostra::SharedPtr<Ostra::Texture> texture,
                                     std::vector<Ostra::PositionTextureColorVert>& fill, GridCell const& first,
                                     GridCell const& last)
{
    // getCellPos is taken as the cell's centre, so half a cell is added on each side to reach the
    // outer borders of the first and last cell.
    Ostra::Vector2 const a = mGrid->getCellPos(first);
    Ostra::Vector2 const b = mGrid->getCellPos(last);
    float const hw = mGrid->cellWidthAbs * 0.5f;
    float const hh = mGrid->cellHeightAbs * 0.5f;
    float const left = a.X - hw;
    float const right = b.X + hw;
    // World Y grows upwards while grid rows count downwards, so the first row supplies the top and
    // the last row the bottom.
    float const top = a.Y + hh;
    float const bottom = b.Y - hh;
    // One strip per rectangle; its doubled ends join it to the next by degenerate triangles.
    Ostra::Vector2 const order[6] = {{left, top},     {left, top},     {left, bottom},
                                     {right, top},    {right, bottom}, {right, bottom}};
    for (Ostra::Vector2 const& p : order) {
        fill.push_back(terrainVertex(texture.get(), mGrid->origin, mTexCoordScale, p));
    }
}

void World::_addSmoothingTriangle(Ostra::SharedPtr<Ostra::Texture> texture,
                                  std::vector<Ostra::PositionTextureColorVert>& fill, Ostra::Vector2 const& origin,
                                  Ostra::Vector2 const& a, Ostra::Vector2 const& b, Ostra::Vector2 const& c, unsigned)
{
    // The order a, a, b, c, c doubles both ends, so this triangle can follow the rectangles in the
    // same strip without a visible joint. The origin must be the one the rectangles use, or the
    // picture would shift at the smoothed border.
    Ostra::PositionTextureColorVert const va = terrainVertex(texture.get(), origin, mTexCoordScale, a);
    Ostra::PositionTextureColorVert const vc = terrainVertex(texture.get(), origin, mTexCoordScale, c);
    fill.push_back(va);
    fill.push_back(va);
    fill.push_back(terrainVertex(texture.get(), origin, mTexCoordScale, b));
    fill.push_back(vc);
    fill.push_back(vc);
}

// ---- Clean-up, tunnels and edge values --------------------------------------------------

void World::calculateCollisionForGrid(std::vector<Ostra::PositionTextureColorVert>&,
                                      std::vector<Ostra::PositionTextureColorVert>&, GridCell block)
{
    if (!mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    // The end corner passed here is one past the block, but _calculateCollisionGrid treats it as
    // inclusive. Block 0 therefore covers cells 0 to 32, taking in the first row and column of the
    // next blocks.
    _calculateCollisionGrid(GridCell(block.x * kBlockSide, block.y * kBlockSide),
                            GridCell(std::min((block.x + 1) * kBlockSide, cols),
                                     std::min((block.y + 1) * kBlockSide, rows)));
}

void World::_removeCell(GridCell cell)
{
    if (!_insideGrid(cell)) {
        return;
    }
    MaterialInfo& info = mMaterialGrid->get(cell.x, cell.y);
    // The dot collections are keyed by cell and must match the grid, so the material is looked at
    // before it is overwritten.
    if (info.material == MT_ALGAE) {
        mAlgaeDots.erase(cell);
    } else if (info.material == MT_COAL) {
        mCoalDots.erase(cell);
    }
    info.material = MT_EMPTY;
    info.collisionStatus = CS_EMPTY;
    // Just this cell's edge values are cleared. Its neighbours now have a new open side, which the
    // closing loop of _calculateCollisionGrid works out for the cells in its range.
    info.smoothEdge = 0;
    info.outlineEdge = 0;
    info.collisionEdge = 0;
    _flagCellForRedraw(cell);
}

void World::_calculateCollisionGrid(GridCell from, GridCell to)
{
    if (!mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    int const x0 = std::max(0, from.x);
    int const y0 = std::max(0, from.y);
    int const x1 = std::min(cols - 1, to.x);
    int const y1 = std::min(rows - 1, to.y);
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < cols && y < rows; };
    auto mat = [&](int x, int y) { return static_cast<int>(mMaterialGrid->get(x, y).material); };
    // Adds the table entry of each filled cell in the 3 x 3 area, row by row from the upper left:
    // index 0 is up-left, 5 is right, 8 is down-right. Algae and coal count as filled; cells
    // outside the grid add nothing.
    auto neighbourMask = [&](int x, int y) {
        int mask = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (inside(x + dx, y + dy) && mat(x + dx, y + dy) != MT_EMPTY) {
                    mask += mNeighborBits[static_cast<size_t>((dy + 1) * 3 + dx + 1)];
                }
            }
        }
        return mask;
    };
    auto hasSameNeighbour = [&](int x, int y, int m) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx != 0 || dy != 0) && inside(x + dx, y + dy) && mat(x + dx, y + dy) == m) {
                    return true;
                }
            }
        }
        return false;
    };
    // A tunnel walk stops where it leaves the range (its last column and row excluded).
    auto walkTunnel = [&](GridCell cell, int dir) {
        // The cell is widened before the step, so the start cell is treated too. The walk ends at
        // the first cell that lacks a solid wall on either side.
        while (_expandTunnel(cell, static_cast<Direction>(dir), cols, rows)) {
            cell = TGT::stepCell(cell, dir);
            if (cell.x < x0 || cell.x >= x1 || cell.y < y0 || cell.y >= y1) {
                break;
            }
        }
    };

    int x = x0;
    // Both loops are driven by hand because a removal moves x and y back. The scan runs down each
    // column before going right.
    while (x <= x1) {
        int y = y0;
        while (y <= y1) {
            int const m = mat(x, y);
            bool backUp = false;
            if (m == MT_COAL || m == MT_ALGAE) {
                // A single dot with none of its own kind among its eight neighbours is dropped.
                // This does not send the scan back.
                if (!hasSameNeighbour(x, y, m)) {
                    _removeCell(GridCell(x, y));
                }
            } else if (m == MT_EMPTY) {
                // Holes and tunnels: coal closes a side here, algae does not.
                int const dirs[4] = {DIR_UP, DIR_DOWN, DIR_LEFT, DIR_RIGHT};
                int open = 0;
                int k = 0;
                int last = 0;
                for (int d : dirs) {
                    GridCell const n = TGT::stepCell(GridCell(x, y), d);
                    // Sides outside the grid count as closed, like solid ones.
                    if (inside(n.x, n.y) && (mat(n.x, n.y) == MT_EMPTY || mat(n.x, n.y) == MT_ALGAE)) {
                        open |= d;
                        ++k;
                        last = d;
                    }
                }
                // A hole closed on all four sides is opened by removing the dirt around it,
                // diagonals included; rock stays. The scan goes back only if dirt was really
                // removed, otherwise a hole walled in by rock would hold it here forever.
                if (k == 0) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            if (inside(x + dx, y + dy) && mat(x + dx, y + dy) == MT_DIRT) {
                                _removeCell(GridCell(x + dx, y + dy));
                                backUp = true;
                            }
                        }
                    }
                } else if (k == 1) {
                    // With one open side this is a dead end, and the walk follows that side
                    // outwards. Straight passages are handled below; bends and junctions are left
                    // alone.
                    walkTunnel(GridCell(x, y), last);
                } else if (k == 2 && open == (DIR_UP | DIR_DOWN)) {
                    walkTunnel(GridCell(x, y), DIR_UP);
                } else if (k == 2 && open == (DIR_LEFT | DIR_RIGHT)) {
                    walkTunnel(GridCell(x, y), DIR_LEFT);
                }
            } else if (x > 0 && y > 0 && x < cols - 1 && y < rows - 1) {
                // Cells on the grid's outer border skip this branch, because part of their 3 x 3
                // area lies outside and the mask would look like a corner.
                int const u = neighbourMask(x, y);
                bool r = false;
                if (m == MT_DIRT || isRock(m)) {
                    // Corner cells go unless the body is only two cells deep on both sides of the corner.
                    if (u == 11) {
                        // The size checks come first because cells two steps away are read. At (5,
                        // 5) the corner stays if (5, 3) and (3, 5) are both open, and goes if
                        // either is closed. The next two cases do the same towards their own
                        // sides.
                        r = x >= 2 && y >= 2 && !(isOpen(mat(x, y - 2)) && isOpen(mat(x - 2, y)));
                    } else if (u == 22) {
                        r = x < cols - 2 && y >= 2 && !(isOpen(mat(x + 2, y)) && isOpen(mat(x, y - 2)));
                    } else if (u == 104) {
                        r = x >= 2 && y < rows - 2 && !(isOpen(mat(x - 2, y)) && isOpen(mat(x, y + 2)));
                    } else if (u == 208) {
                        // The cell and its right, lower and diagonal neighbours are checked
                        // together, so a matching 2 x 2 group of dirt is removed at once.
                        if (m == MT_DIRT && x < cols - 2 && y < rows - 2 && neighbourMask(x + 1, y) == 104 &&
                            neighbourMask(x, y + 1) == 22 && neighbourMask(x + 1, y + 1) == 11) {
                            _removeCell(GridCell(x + 1, y));
                            _removeCell(GridCell(x, y + 1));
                            _removeCell(GridCell(x + 1, y + 1));
                        }
                        // Unlike the other three corners, this one goes without a test of the
                        // body's depth.
                        r = true;
                    }
                }
                // Rock needs rock of some kind on at least one of its four sides; touching it
                // diagonally is not enough.
                if (isRock(m) && _getRockSamenessValue(GridCell(x, y), cols, rows) == 0) {
                    r = true;
                }
                // The mask set applies to whatever reaches this branch, so MT_ROOM_MARKER cells
                // can be removed by it too.
                if (r || mSmoothCornerMasks.count(u) != 0) {
                    _removeCell(GridCell(x, y));
                    backUp = true;
                }
            }
            if (backUp) {
                // Look again at what the removal exposed.
                if (x > 1) {
                    x -= 2;
                }
                if (y > 1) {
                    y -= 2;
                }
            }
            ++y;
        }
        ++x;
    }

    // Edge values depend on the neighbours' materials, so they are computed after the last removal
    // and not during the scan.
    for (int cx = x0; cx <= x1; ++cx) {
        for (int cy = y0; cy <= y1; ++cy) {
            MaterialInfo& info = mMaterialGrid->get(cx, cy);
            info.collisionLayer = CL_NONE;
            _getGridEdgeValue(GridCell(cx, cy), cols, rows, info.material, info.smoothEdge, info.outlineEdge,
                              info.collisionEdge);
        }
    }
}

// Each result holds one bit per side, taken from the Direction values. Materials without borders,
// such as MT_EMPTY, leave all three at 0.
void World::_getGridEdgeValue(GridCell cell, int cols, int rows, int material, unsigned char& smooth,
                              unsigned char& outline, unsigned char& collision)
{
    smooth = 0;
    outline = 0;
    collision = 0;
    bool const solid = material == MT_DIRT || isRock(material) || material == MT_ROOM_MARKER;
    if (!solid && material != MT_ALGAE && material != MT_COAL) {
        return;
    }
    for (int d : {DIR_UP, DIR_RIGHT, DIR_DOWN, DIR_LEFT}) {
        GridCell const n = TGT::stepCell(cell, d);
        if (n.x < 0 || n.y < 0 || n.x >= cols || n.y >= rows) {
            continue;  // the grid's border never counts as a side
        }
        int const nm = mMaterialGrid->get(n.x, n.y).material;
        bool s = false;
        bool o = false;
        bool c = false;
        if (material == MT_DIRT) {
            s = o = c = isOpen(nm);
        } else if (isRock(material)) {
            // Rock beside another rock kind is smoothed but neither outlined nor given a collision
            // side. Beside dirt it is smoothed and outlined, yet has no collision side, since dirt
            // is solid as well.
            s = nm != material;
            o = nm == MT_EMPTY || nm == MT_DIRT || nm == MT_ALGAE || nm == MT_COAL;
            c = isOpen(nm);
        } else if (material == MT_ROOM_MARKER) {
            s = o = nm != material;
            c = isOpen(nm);
        } else {
            o = nm == MT_EMPTY;  // algae and coal: outlined against empty cells only
        }
        smooth = static_cast<unsigned char>(smooth | (s ? d : 0));
        outline = static_cast<unsigned char>(outline | (o ? d : 0));
        collision = static_cast<unsigned char>(collision | (c ? d : 0));
    }
}

// Returns a bit for each side that agrees with the cell on being rock or not. For rock, 0 means no
// rock on any side; sides outside the grid give no bit.
int World::_getRockSamenessValue(GridCell cell, int cols, int rows)
{
    bool const rock = isRock(mMaterialGrid->get(cell.x, cell.y).material);
    int value = 0;
    for (int d : {DIR_UP, DIR_RIGHT, DIR_DOWN, DIR_LEFT}) {
        GridCell const n = TGT::stepCell(cell, d);
        if (n.x >= 0 && n.y >= 0 && n.x < cols && n.y < rows && isRock(mMaterialGrid->get(n.x, n.y).material) == rock) {
            value |= d;
        }
    }
    return value;
}

// Widens a passage at one cell by removing at most one dirt wall, A before B, and tells the caller
// whether to walk on.
bool World::_expandTunnel(GridCell const& cell, Direction const& dir, int cols, int rows)
{
    if (cell.x < 0 || cell.y < 0 || cell.x >= cols || cell.y >= rows ||
        !isOpen(mMaterialGrid->get(cell.x, cell.y).material)) {
        return false;
    }
    // A is on the walk's left on screen, B on its right.
    GridCell a;
    GridCell b;
    switch (dir) {
        case DIR_UP: a = GridCell(cell.x - 1, cell.y), b = GridCell(cell.x + 1, cell.y); break;
        case DIR_DOWN: a = GridCell(cell.x + 1, cell.y), b = GridCell(cell.x - 1, cell.y); break;
        case DIR_RIGHT: a = GridCell(cell.x, cell.y - 1), b = GridCell(cell.x, cell.y + 1); break;
        default: a = GridCell(cell.x, cell.y + 1), b = GridCell(cell.x, cell.y - 1); break;
    }
    auto material = [&](GridCell const& c) {
        bool const inside = c.x >= 0 && c.y >= 0 && c.x < cols && c.y < rows;
        // Outside the grid gives -1, which is neither dirt nor solid, so a passage running along
        // the grid's border ends the walk.
        return inside ? static_cast<int>(mMaterialGrid->get(c.x, c.y).material) : -1;
    };
    // Both materials are read before the removal, so the result describes the walls as they were.
    // Reading them afterwards would end the walk at the first dirt wall.
    int const ma = material(a);
    int const mb = material(b);
    bool const aSolid = ma >= 0 && !isOpen(ma);
    bool const bSolid = mb >= 0 && !isOpen(mb);
    // This also happens when the other side is already open: that dirt cell still goes, but false
    // is returned and the walk stops.
    if (ma == MT_DIRT) {
        _removeCell(a);
    } else if (mb == MT_DIRT) {
        _removeCell(b);
    }
    return aSolid && bSolid;
}

// ---- Closest cells and plops --------------------------------------------------------------

void World::_calculateClosestEdgeCellsForVisBlock(GridCell block)
{
    if (!mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    int const x0 = block.x * kBlockSide;
    int const y0 = block.y * kBlockSide;
    int const x1 = std::min(x0 + kBlockSide, cols);
    int const y1 = std::min(y0 + kBlockSide, rows);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            MaterialInfo& info = mMaterialGrid->get(x, y);
            // Cells with another status keep whatever closestEdgeCell they had, so the field is
            // meaningful for CS_SOLID cells alone.
            if (info.collisionStatus != CS_SOLID) {
                continue;
            }
            GridCell const found =
                _getClosestGridCellFromColStatus(GridCell(x, y), GRID_NEAREST_EDGE_SEARCH_MAX_RADIUS, CS_EDGE);
            // A solid cell cannot match CS_EDGE itself, so getting the start back means nothing
            // was found, stored as -1. Otherwise the value is a grid index: (7, 3) with 100
            // columns gives 307.
            info.closestEdgeCell = found == GridCell(x, y) ? -1 : found.x + found.y * cols;
        }
    }
}

GridCell World::_getClosestGridCellFromColStatus(GridCell const& from, int radius, CollisionStatus status)
{
    if (!mMaterialGrid) {
        return from;
    }
    // A radius above the limit is cut down without notice. The caller sees the start cell both
    // when the search fails and when there is no grid.
    return TGT::ringSearch(from, std::min(radius, GRID_NEAREST_EDGE_SEARCH_MAX_RADIUS), mMaterialGrid->getWidth(),
                           mMaterialGrid->getHeight(),
                           [&](int x, int y) { return mMaterialGrid->get(x, y).collisionStatus == status; });
}

GridCell World::_getClosestGridCell(GridCell const& from, int radius, int material)
{
    if (!mMaterialGrid) {
        return from;
    }
    return TGT::ringSearch(from, std::min(radius, GRID_NEAREST_SEARCH_MAX_RADIUS), mMaterialGrid->getWidth(),
                           mMaterialGrid->getHeight(),
                           [&](int x, int y) { return mMaterialGrid->get(x, y).material == material; });
}

GridCell World::_getClosestGridCellAlongPath(GridCell const& from, GridCell const& to, int material)
{
    // Equal end points would give a length of 0 and a division by zero below.
    if (from == to || !mMaterialGrid) {
        return from;
    }
    float const dx = static_cast<float>(to.x - from.x);
    float const dy = static_cast<float>(to.y - from.y);
    float const length = std::sqrt(dx * dx + dy * dy);
    // About one sample per cell of length, up to the limit; beyond it the rest of a long path is
    // not looked at.
    int const n = std::min(static_cast<int>(length), GRID_NEAREST_SEARCH_MAX_PATH_LENGTH);
    // Rounds half up away from the truncation: the fraction 0.5 and above adds one.
    auto round = [](float v) {
        int const whole = static_cast<int>(v);
        return v - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
    };
    for (int t = 0; t <= n; ++t) {
        // From (0, 0) to (3, 4) the length is 5: t = 1 gives (0.6, 0.8), cell (1, 1), and t = 2
        // gives (1.2, 1.6), cell (1, 2). The start cell is tested as well, at t = 0.
        float const f = static_cast<float>(t) / length;
        GridCell const c(round(static_cast<float>(from.x) + dx * f), round(static_cast<float>(from.y) + dy * f));
        if (_insideGrid(c) && mMaterialGrid->get(c.x, c.y).material == material) {
            return c;
        }
    }
    return from;
}

void World::_plopOntoGrid3x3(MaterialType material, int x, int y)
{
    if (!mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    auto filled = [&](int cx, int cy) {
        return _insideGrid(GridCell(cx, cy)) && mMaterialGrid->get(cx, cy).material != MT_EMPTY;
    };
    auto fill = [&](int cx, int cy) {
        // Existing material is never replaced, so a plop over rock or coal fills just the empty
        // cells around it.
        if (!_insideGrid(GridCell(cx, cy)) || mMaterialGrid->get(cx, cy).material != MT_EMPTY) {
            return;
        }
        // Only the material is set here. Collision status and edge values follow when the flagged
        // block is rebuilt.
        mMaterialGrid->get(cx, cy).material = static_cast<uint8_t>(material);
        _flagCellForRedraw(GridCell(cx, cy));
    };
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            fill(x + dx, y + dy);
        }
    }
    // Straight gaps of one cell between the patch and material beyond it.
    bool const up = y > 2;
    // The limits keep the cell three steps away inside the grid: with 50 rows, y = 46 still passes
    // and reads row 49.
    bool const down = y < rows - 3;
    bool const left = x > 2;
    bool const right = x < cols - 3;
    // The patch ends at y - 1, so material at y - 3 leaves exactly row y - 2 to close.
    if (up && filled(x, y - 3)) {
        fill(x, y - 2);
    }
    if (down && filled(x, y + 3)) {
        fill(x, y + 2);
    }
    if (left && filled(x - 3, y)) {
        fill(x - 2, y);
    }
    if (right && filled(x + 3, y)) {
        fill(x + 2, y);
    }
    // Corner gaps: up-left, up-right, down-right, down-left.
    struct Corner {
        bool ok;
        int sx;
        int sy;
    };
    // The signs mirror one set of rules into four corners. The tests read cells three steps away
    // on some axis while fills reach two at most, so no fill affects a later test and the order
    // does not matter.
    Corner const corners[4] = {
        {up && left, -1, -1}, {up && right, 1, -1}, {down && right, 1, 1}, {down && left, -1, 1}};
    for (Corner const& c : corners) {
        if (!c.ok) {
            continue;
        }
        if (filled(x + 3 * c.sx, y + c.sy)) {
            fill(x + 2 * c.sx, y + c.sy);
        }
        // For a patch at (10, 10) and the up-right corner, material at (13, 8) or (12, 7) fills
        // (12, 8). The tests before and after it fill (12, 9) for (13, 9), and (11, 8) for (11,
        // 7).
        if (filled(x + 3 * c.sx, y + 2 * c.sy) || filled(x + 2 * c.sx, y + 3 * c.sy)) {
            fill(x + 2 * c.sx, y + 2 * c.sy);
        }
        if (filled(x + c.sx, y + 3 * c.sy)) {
            fill(x + c.sx, y + 2 * c.sy);
        }
    }
}

}  // namespace Kessel
