// The terrain: cell clean-up, edge masks, greedy fill rectangles, border
// strips (outline points, chamfers, collision segments), nearest edge cells,
// block rebuild flags and the stored vertex data.
#include "WorldTestSupport.h"

#include "Platform/GLContext.h"

#include <algorithm>
#include <cmath>
#include <set>

using Ostra::Vector2;
using Tarrow::GridCell;
using Tarrow::PositionTwoTextureColorVert;
using Tarrow::World;

namespace {

using Verts = std::vector<PositionTwoTextureColorVert>;

class WorldTerrainTest : public WorldTest::WorldFixture {
protected:
    // An empty grid of `cols` x `rows` cells with the map painted at (x, y).
    void grid(int cols, int rows, int x, int y, std::vector<std::string> const& map)
    {
        buildEmpty(cols, rows);
        paint(x, y, map);
    }

    GridCell lastCell() const { return GridCell(world->mGrid->columns - 1, world->mGrid->rows - 1); }

    void cleanUpAll() { world->_calculateCollisionGrid(GridCell(0, 0), lastCell()); }

    std::set<std::pair<int, int>> flaggedBlocks() const
    {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < world->mVisBlockRedraw->getHeight(); ++y) {
            for (int x = 0; x < world->mVisBlockRedraw->getWidth(); ++x) {
                if (world->mVisBlockRedraw->get(x, y)) {
                    out.insert({x, y});
                }
            }
        }
        return out;
    }

    // The outline points of the last strip walked.
    std::vector<Vector2> stripPoints() const
    {
        return std::vector<Vector2>(world->mStripPoints, world->mStripPoints + world->mStripPointCount);
    }

    // World position of a cell corner: dx, dy in half cells from the centre, y up.
    Vector2 corner(int x, int y, int dx, int dy) const
    {
        Vector2 c = world->mGrid->getCellPos(GridCell(x, y));
        return Vector2(c.X + dx * 0.4f, c.Y + dy * 0.4f);
    }
};

void expectNear(Vector2 const& a, Vector2 const& b)
{
    EXPECT_NEAR(a.X, b.X, 1e-4f);
    EXPECT_NEAR(a.Y, b.Y, 1e-4f);
}

// ---- Clean-up -------------------------------------------------------------------------

TEST_F(WorldTerrainTest, LoneCellsOfEveryMaterialDisappear)
{
    for (char m : std::string("DRIWAC")) {
        SCOPED_TRACE(m);
        grid(20, 20, 8, 8, {std::string(1, m)});
        world->mAlgaeCells.clear();
        if (m == 'A') {
            world->_addAlgaeDot(GridCell(8, 8));
        }
        cleanUpAll();
        EXPECT_EQ(material(8, 8), 0);
        EXPECT_TRUE(world->mAlgaeCells.empty());
        EXPECT_EQ(flaggedBlocks(), (std::set<std::pair<int, int>>{{0, 0}}));
    }
}

TEST_F(WorldTerrainTest, SmallBlocksAndDiagonalRockGo)
{
    struct Case {
        char const* what;
        std::vector<std::string> map;
    };
    Case const cases[] = {
        {"2 x 2 dirt", {"DD", "DD"}},
        {"2 x 2 rock", {"RR", "RR"}},
        {"rock touching only diagonally", {"R.", ".R"}},
        {"one-cell dirt bar", {"DDDDD"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        grid(20, 20, 8, 8, c.map);
        cleanUpAll();
        EXPECT_EQ(snapshot(7, 7, 7, 4), std::vector<std::string>(4, "......."));
    }
}

TEST_F(WorldTerrainTest, ARectangleLosesItsFourCorners)
{
    grid(20, 20, 5, 5, {"DDDDDD", "DDDDDD", "DDDDDD", "DDDDDD", "DDDDDD"});
    cleanUpAll();
    EXPECT_EQ(snapshot(5, 5, 6, 5), (std::vector<std::string>{".DDDD.", "DDDDDD", "DDDDDD", "DDDDDD", ".DDDD."}));
}

TEST_F(WorldTerrainTest, AnEnclosedHoleGrowsToThreeByThree)
{
    std::vector<std::string> map(9, "DDDDDDDDD");
    map[4][4] = '.';
    grid(20, 20, 4, 4, map);
    cleanUpAll();
    EXPECT_EQ(snapshot(6, 6, 5, 5), (std::vector<std::string>{"DDDDD", "D...D", "D...D", "D...D", "DDDDD"}));
}

TEST_F(WorldTerrainTest, ADeadEndTunnelIsWidenedAlongItsLength)
{
    // Dirt rows 2..14; a one-cell tunnel in column 10 from a dead end at row 5
    // down to the open space below the dirt.
    std::vector<std::string> map(13, std::string(20, 'D'));
    for (int r = 3; r < 13; ++r) {
        map[static_cast<size_t>(r)][8] = '.';
    }
    grid(24, 27, 2, 2, map);
    cleanUpAll();
    for (int r = 5; r <= 13; ++r) {
        EXPECT_EQ(snapshot(9, r, 4, 1)[0], "D..D") << "row " << r;
    }
}

// Whichever way a one-cell tunnel leads out of the dirt, the clean-up leaves
// it at least two cells wide along its whole length.
TEST_F(WorldTerrainTest, TunnelsLeadingOutAnyWayEndAtLeastTwoCellsWide)
{
    struct Case {
        char const* what;
        bool vertical;
        int along;     // the tunnel's column (vertical) or row (horizontal)
        int from, to;  // its first and last cell, inclusive
    };
    // Dirt fills columns 2..21 and rows 2..14.
    Case const cases[] = {
        {"out at the top", true, 10, 2, 11},
        {"out at the bottom", true, 10, 6, 14},
        {"out on the left", false, 8, 2, 15},
        {"out on the right", false, 8, 8, 21},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        grid(24, 27, 2, 2, std::vector<std::string>(13, std::string(20, 'D')));
        for (int i = c.from; i <= c.to; ++i) {
            paint(c.vertical ? c.along : i, c.vertical ? i : c.along, {"."});
        }
        cleanUpAll();
        for (int i = c.from; i <= c.to; ++i) {
            int const x = c.vertical ? c.along : i;
            int const y = c.vertical ? i : c.along;
            EXPECT_EQ(material(x, y), TC::MT_EMPTY) << i;
            bool const wide = c.vertical ? material(x - 1, y) == TC::MT_EMPTY || material(x + 1, y) == TC::MT_EMPTY
                                         : material(x, y - 1) == TC::MT_EMPTY || material(x, y + 1) == TC::MT_EMPTY;
            EXPECT_TRUE(wide) << i;
        }
    }
}

// A corner cell (neighbour mask 11, 22 or 104) stays where the shape is only
// two cells thick: the cells two away across both of its solid sides are open.
// The shape is a plus with the corner cell added; none of its other cells has
// a mask that removes it. The rule needs four cells each way (the corner off
// the outer cells, both cells two away inside), so the smallest grid a level
// makes (a one-pixel image: 5 x 8 cells) holds each corner. Dirt needs room
// around it, or its enclosed corners would eat it as holes.
TEST_F(WorldTerrainTest, ACornerOfAShapeTwoCellsThickStays)
{
    struct Case {
        char const* what;
        int cols;
        int rows;
        int x;  // where the map goes
        int y;
        std::vector<std::string> map;
    };
    std::vector<std::string> const upLeft = {".R.", "RRR", ".RR"};   // the corner cell (2, 2): mask 11
    std::vector<std::string> const upRight = {".R.", "RRR", "RR."};  // (0, 2): mask 22
    std::vector<std::string> const downLeft = {".RR", "RRR", ".R."};  // (2, 0): mask 104
    auto dirt = [](std::vector<std::string> map) {
        for (std::string& row : map) {
            std::replace(row.begin(), row.end(), 'R', 'D');
        }
        return map;
    };
    Case const cases[] = {
        {"11 rock, smallest grid", 5, 8, 0, 0, upLeft},
        {"22 rock, smallest grid", 5, 8, 1, 0, upRight},
        {"104 rock, smallest grid", 5, 8, 0, 1, downLeft},
        {"11 ice", 10, 10, 4, 4, {".I.", "III", ".II"}},
        {"11 dirt", 10, 10, 4, 4, dirt(upLeft)},
        {"22 dirt", 10, 10, 4, 4, dirt(upRight)},
        {"104 dirt", 10, 10, 4, 4, dirt(downLeft)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        grid(c.cols, c.rows, c.x, c.y, c.map);
        cleanUpAll();
        EXPECT_EQ(snapshot(c.x, c.y, 3, 3), c.map);
    }
}

TEST_F(WorldTerrainTest, TheGridsOuterCellsAreNotRemovedByTheMaskRules)
{
    grid(20, 20, 0, 0, {"D"});
    paint(19, 19, {"R"});
    cleanUpAll();
    EXPECT_EQ(material(0, 0), TC::MT_DIRT);
    EXPECT_EQ(material(19, 19), TC::MT_ROCK);
}

TEST_F(WorldTerrainTest, EdgeMasksFollowEachMaterialsPolicy)
{
    struct Case {
        char cell;
        char right;
        int smoothing;  // the right-hand bit (2) of each mask, or 0
        int outline;
        int collision;
    };
    Case const cases[] = {
        {'D', '.', 2, 2, 2}, {'D', 'A', 2, 2, 2}, {'D', 'C', 2, 2, 0}, {'D', 'R', 0, 0, 0}, {'D', 'I', 0, 0, 0},
        {'R', '.', 2, 2, 2}, {'R', 'D', 2, 2, 0}, {'R', 'I', 2, 0, 0}, {'R', 'W', 2, 0, 0}, {'R', 'R', 0, 0, 0},
        {'I', 'R', 2, 2, 0}, {'I', '.', 2, 2, 2}, {'I', 'W', 0, 0, 0}, {'C', 'D', 2, 2, 0}, {'C', 'A', 2, 2, 2},
        {'W', 'R', 2, 2, 0}, {'W', 'W', 0, 0, 0}, {'A', '.', 0, 2, 0}, {'A', 'D', 0, 0, 0}, {'.', '.', 0, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(1, c.cell) + c.right);
        // The cell's other neighbours are of its own material.
        std::string const same(3, c.cell);
        grid(20, 20, 4, 4, {same, std::string(2, c.cell) + c.right, same});
        uint8_t s = 0;
        uint8_t o = 0;
        uint8_t k = 0;
        world->_getGridEdgeValue(GridCell(5, 5), material(5, 5), s, o, k);
        EXPECT_EQ(s & 2, c.smoothing);
        EXPECT_EQ(o & 2, c.outline);
        EXPECT_EQ(k & 2, c.collision);
    }
    // Sides at the grid's border never count.
    grid(20, 20, 18, 0, {"DD"});
    world->_writeEdgeMasks(GridCell(0, 0), lastCell());
    World::MaterialInfo const& info = world->mMaterialGrid->get(19, 0);
    EXPECT_EQ(info.smoothingMask, World::DIR_DOWN);
    EXPECT_EQ(info.collisionMask, World::DIR_DOWN);
}

// ---- Fill rectangles ---------------------------------------------------------------------

class WorldQuadTest : public WorldTerrainTest {
protected:
    // The quads of material `m` in block `block` (masks left zero: no strips).
    int quadsOf(int m, GridCell block = GridCell(0, 0))
    {
        world->_initializeMaterialVBOs();
        Verts fill;
        Verts edge;
        world->createPolygonsForGrid(fill, edge, block, static_cast<TC::MaterialType>(m));
        EXPECT_EQ(fill.size() % 6, 0u);
        last = fill;
        return static_cast<int>(fill.size() / 6);
    }
    Verts last;
};

TEST_F(WorldQuadTest, GreedyRectanglesGrowRightAndDownInTurn)
{
    struct Case {
        char const* what;
        std::vector<std::string> map;
        int quads;
    };
    Case const cases[] = {
        {"a single cell", {"D"}, 1},
        {"3 x 2", {"DDD", "DDD"}, 1},
        {"second row shorter", {"DDD", "DD."}, 2},
        {"an L", {"D..", "D..", "DDD"}, 2},
        {"a diagonal", {"D..", ".D.", "..D"}, 3},
        {"a checkerboard row", {"D.D.D"}, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        grid(20, 20, 3, 3, c.map);
        EXPECT_EQ(quadsOf(TC::MT_DIRT), c.quads);
    }
}

TEST_F(WorldQuadTest, QuadVerticesSpanTheirCells)
{
    grid(20, 20, 3, 4, {"RRR", "RRR"});
    ASSERT_EQ(quadsOf(TC::MT_ROCK), 1);
    Vector2 const tl = corner(3, 4, -1, 1);
    Vector2 const br = corner(5, 5, 1, -1);
    Vector2 const expected[6] = {tl, tl, Vector2(tl.X, br.Y), Vector2(br.X, tl.Y), br, br};
    for (int i = 0; i < 6; ++i) {
        expectNear(last[static_cast<size_t>(i)].position, expected[i]);
        EXPECT_EQ(last[static_cast<size_t>(i)].color, Ostra::Color(200, 200, 200, 255));
    }
    // Rock samples the silhouette on unit 0 and its texture on unit 1: the
    // texture repeats every 81 cells from the grid's top-left corner.
    float const q = 1.0f / 64.8f;
    Vector2 const origin = world->mGrid->origin;
    EXPECT_NEAR(last[0].texCoord1.X, (tl.X - origin.X) * q, 1e-5f);
    EXPECT_NEAR(last[0].texCoord1.Y, (tl.Y - origin.Y) * -q, 1e-5f);
}

// Every fill vertex samples the rock silhouette at its position turned by its
// material's angle and shifted by its offset in texels of the target: dirt
// and rock on unit 0 (their texture on unit 1), ice the other way round.
TEST_F(WorldQuadTest, QuadVerticesSampleTheSilhouetteTurnedAndShifted)
{
    struct Case {
        char key;
        int material;
        float angle;
        Vector2 offset;  // texels
        bool shadowFirst;
    };
    Case const cases[] = {
        {'D', TC::MT_DIRT, 0.008726646f, Vector2(-7.2f, 6.0f), true},
        {'R', TC::MT_ROCK, -0.015707962f, Vector2(12.0f, -8.0f), true},
        {'I', TC::MT_ICE, 0.0f, Vector2(0, 0), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        // 20 x 20 cells: a target of 128 x 128 texels (four a cell, next power of two).
        grid(20, 20, 3, 4, {std::string(3, c.key), std::string(3, c.key)});
        ASSERT_EQ(quadsOf(c.material), 1);
        Tarrow::Grid const& g = *world->mGrid;
        float const q = 1.0f / 64.8f;
        for (int i : {0, 2, 3, 5}) {
            Vector2 const p = last[static_cast<size_t>(i)].position;
            float const xr = p.X * std::cos(c.angle) - p.Y * std::sin(c.angle);
            float const yr = p.X * std::sin(c.angle) + p.Y * std::cos(c.angle);
            Vector2 const shadow((xr - g.origin.X) / g.width + c.offset.X / 128.0f,
                                 (g.origin.Y - yr) / g.height + 1.0f + c.offset.Y / 128.0f);
            Vector2 const texture((p.X - g.origin.X) * q, (p.Y - g.origin.Y) * -q);
            PositionTwoTextureColorVert const& v = last[static_cast<size_t>(i)];
            expectNear(c.shadowFirst ? v.texCoord0 : v.texCoord1, shadow);
            expectNear(c.shadowFirst ? v.texCoord1 : v.texCoord0, texture);
        }
    }
}

TEST_F(WorldQuadTest, AWholeBlockIsOneQuadAndEdgeBlocksAreCut)
{
    // 40 x 32 cells: block (0, 0) full, block (1, 0) eight columns wide.
    build(std::vector<std::string>(25, std::string(36, 'I')));
    EXPECT_EQ(quadsOf(TC::MT_ICE), 1);
    expectNear(last[0].position, corner(0, 0, -1, 1));
    expectNear(last[5].position, corner(31, 31, 1, -1));
    EXPECT_EQ(quadsOf(TC::MT_ICE, GridCell(1, 0)), 1);
    expectNear(last[0].position, corner(32, 0, -1, 1));
    expectNear(last[5].position, corner(39, 31, 1, -1));
}

TEST_F(WorldQuadTest, StoredVerticesStopAtTheBufferCapacity)
{
    // A checkerboard: 512 single-cell quads, 3072 vertices for a 2000-vertex buffer.
    std::vector<std::string> map;
    for (int r = 0; r < 32; ++r) {
        std::string row;
        for (int c = 0; c < 32; ++c) {
            row += (r + c) % 2 ? '.' : 'D';
        }
        map.push_back(row);
    }
    grid(40, 40, 0, 0, map);
    EXPECT_EQ(quadsOf(TC::MT_DIRT), 512);
    World::VBOData const& record = world->mFillVBOs->get(0, 0).at(TC::MT_DIRT);
    EXPECT_EQ(record.count, 3072);
    EXPECT_EQ(record.verts.size(), 2000u);
    EXPECT_EQ(record.vbo, 0u);  // no GL context: the CPU copy only
}

TEST_F(WorldQuadTest, BlocksWithoutBufferRecordsStoreNothing)
{
    grid(20, 20, 3, 3, {"DDD", "DDD", "DDD"});
    Verts fill;
    Verts edge;
    world->createPolygonsForGrid(fill, edge, GridCell(0, 0), TC::MT_DIRT);
    world->createPolygonsForGrid(fill, edge, GridCell(5, 5), TC::MT_DIRT);  // no such block
    world->rebuildPolygonsForGrid();
    EXPECT_TRUE(world->mFillVBOs->get(0, 0).empty());
    EXPECT_TRUE(world->mEdgeVBOs->get(0, 0).empty());
}

// ---- Strips ----------------------------------------------------------------------------

class WorldStripTest : public WorldTerrainTest {
protected:
    // Edge masks of the whole grid (no clean-up), then one strip pass.
    template <class Policy>
    void walk(int m, World::EdgeTypeFlag type, int mode)
    {
        world->_writeEdgeMasks(GridCell(0, 0), lastCell());
        fill.clear();
        edge.clear();
        world->_processSmoothingStrips<Policy>(GridCell(0, 0), lastCell(), m, type, fill, edge, mode, -1);
    }
    Verts fill;
    Verts edge;
};

TEST_F(WorldStripTest, ARectangleIsOneClosedStripWithFourSharpCorners)
{
    grid(20, 20, 5, 5, {"RRRR", "RRRR", "RRRR"});
    walk<World::ConsiderSameDefault>(TC::MT_ROCK, World::ETF_SMOOTHING, World::SM_TRIANGLES | World::SM_OUTLINE);
    std::vector<Vector2> const points = stripPoints();
    ASSERT_EQ(points.size(), 5u);
    Vector2 const expected[5] = {corner(5, 5, -1, 1), corner(8, 5, 1, 1), corner(8, 7, 1, -1), corner(5, 7, -1, -1),
                                 corner(5, 5, -1, 1)};
    for (int i = 0; i < 5; ++i) {
        expectNear(points[static_cast<size_t>(i)], expected[i]);
    }
    EXPECT_TRUE(fill.empty());  // no steps, no triangles
    // The band: the first vertex twice, two per point, the last one twice more.
    ASSERT_EQ(edge.size(), 1u + 2u * 5u + 1u);
    EXPECT_EQ(edge[3].texCoord1, Vector2(0.5f, 0.5f));
    // At the start the band is the outline width across, centred on the edge;
    // at a right-angled corner the mitre stretches it by the square root of 2.
    EXPECT_NEAR(edge[1].position.Y - edge[2].position.Y, 0.85f, 1e-4f);
    EXPECT_NEAR((edge[3].position - edge[4].position).length(), 0.85f * std::sqrt(2.0f), 1e-4f);
    expectNear((edge[3].position + edge[4].position) * 0.5f, expected[1]);
}

// A strip is followed one cell past the rectangle being processed and cut
// there: the neighbouring block's pass draws the rest.
TEST_F(WorldStripTest, AStripIsCutOneCellPastItsRectangle)
{
    grid(30, 20, 3, 5, std::vector<std::string>(4, std::string(18, 'R')));
    world->_writeEdgeMasks(GridCell(0, 0), lastCell());
    struct Case {
        int lastColumn;  // of the rectangle
        bool reachesTheEnd;
    };
    for (Case const c : {Case{9, false}, Case{14, false}, Case{19, true}}) {
        SCOPED_TRACE(c.lastColumn);
        fill.clear();
        edge.clear();
        world->_processSmoothingStrips<World::ConsiderSameDefault>(GridCell(0, 0), GridCell(c.lastColumn, 19),
                                                                   TC::MT_ROCK, World::ETF_SMOOTHING, fill, edge,
                                                                   World::SM_OUTLINE, -1);
        float maxX = -1e9f;
        for (Vector2 const& p : stripPoints()) {
            maxX = std::max(maxX, p.X);
        }
        float const end = c.reachesTheEnd ? corner(20, 5, 1, 1).X : corner(c.lastColumn + 1, 5, 1, 1).X;
        EXPECT_NEAR(maxX, end, 1e-4f);
    }
}

// A strip whose first step runs off the grid is walked the other way round;
// when that walk comes back to where it started, the strip is a ring all the
// same and its outline closes. Here a plus of rock stands on the grid's
// bottom row and the rectangle starts at its middle column, so its foot
// starts the strip.
TEST_F(WorldStripTest, AStripTheBackwardWalkBringsBackToItsStartIsClosed)
{
    grid(20, 20, 8, 17, {".R.", "RRR", ".R."});
    world->_writeEdgeMasks(GridCell(0, 0), lastCell());
    world->_processSmoothingStrips<World::ConsiderSameDefault>(GridCell(9, 18), GridCell(10, 19), TC::MT_ROCK,
                                                               World::ETF_SMOOTHING, fill, edge, World::SM_OUTLINE, -1);
    std::vector<Vector2> const points = stripPoints();
    ASSERT_GE(points.size(), 3u);
    expectNear(points.back(), points.front());
}

// The outline band takes its material's colour, the outline texture's centre
// texel on unit 1 and on unit 0 the turned and shifted silhouette coordinate
// the fill of that material samples.
TEST_F(WorldStripTest, OutlineBandVerticesTakeTheMaterialsColourAndShadow)
{
    grid(20, 20, 5, 5, {"DDDD", "DDDD", "DDDD"});
    walk<World::ConsiderSameDefault>(TC::MT_DIRT, World::ETF_OUTLINE, World::SM_OUTLINE);
    ASSERT_FALSE(edge.empty());
    Tarrow::Grid const& g = *world->mGrid;
    float const a = 0.008726646f;
    for (PositionTwoTextureColorVert const& v : edge) {
        Vector2 const p = v.position;
        float const xr = p.X * std::cos(a) - p.Y * std::sin(a);
        float const yr = p.X * std::sin(a) + p.Y * std::cos(a);
        // A 20 x 20 grid has a target of 128 x 128 texels.
        expectNear(v.texCoord0, Vector2((xr - g.origin.X) / g.width - 7.2f / 128.0f,
                                        (g.origin.Y - yr) / g.height + 1.0f + 6.0f / 128.0f));
        EXPECT_EQ(v.texCoord1, Vector2(0.5f, 0.5f));
        EXPECT_EQ(v.color, Ostra::Color(140, 140, 140, 255));
    }
}

TEST_F(WorldStripTest, ThinBarEndsAreCutAcross)
{
    grid(20, 20, 5, 5, {"RRRRR"});
    walk<World::ConsiderSameDefault>(TC::MT_ROCK, World::ETF_SMOOTHING, 0);
    // The ends (masks 7 and 13) are plain: the outline runs from corner to corner across them.
    std::vector<Vector2> const points = stripPoints();
    ASSERT_GE(points.size(), 2u);
    for (Vector2 const& p : points) {
        bool const onTop = std::fabs(p.Y - corner(5, 5, 0, 1).Y) < 1e-4f;
        bool const onBottom = std::fabs(p.Y - corner(5, 5, 0, -1).Y) < 1e-4f;
        EXPECT_TRUE(onTop || onBottom) << p.X << "," << p.Y;
    }
}

TEST_F(WorldStripTest, AStaircaseIsCutByOneChamferPerStep)
{
    // A 45-degree staircase rising to the right.
    grid(20, 20, 4, 4,
         {".....R", "....RR", "...RRR", "..RRRR", ".RRRRR", "RRRRRR"});
    walk<World::ConsiderSameDefault>(TC::MT_ROCK, World::ETF_SMOOTHING, World::SM_TRIANGLES);
    // Five steps, one triangle (five strip vertices) each; the closed strip
    // takes its first node again at its end, so the step there is cut twice
    // over the same corners.
    ASSERT_EQ(fill.size(), 6u * 5u);
    for (size_t v = 0; v < 5; ++v) {
        EXPECT_EQ(fill[v].position, fill[25 + v].position) << v;
    }
    // Every chamfer runs from a step's corner to the next step's: all on one diagonal.
    for (size_t t = 0; t < fill.size(); t += 5) {
        Vector2 const a = fill[t].position;
        Vector2 const b = fill[t + 2].position;
        EXPECT_NEAR(b.X - a.X, b.Y - a.Y, 1e-4f) << "triangle " << t / 5;
        EXPECT_NEAR(std::fabs(b.X - a.X), 0.8f, 1e-4f);
    }
}

TEST_F(WorldStripTest, DirtStepsGetATwoTriangleSlope)
{
    // A step two cells high on a long tread: dirt (span 5) slopes it.
    grid(30, 20, 4, 6, {"......DDDDDDDD", "......DDDDDDDD", "DDDDDDDDDDDDDD", "DDDDDDDDDDDDDD"});
    walk<World::ConsiderSameDefault>(TC::MT_DIRT, World::ETF_SMOOTHING, World::SM_TRIANGLES);
    // Two triangles: from the tread five cells before the riser, over the
    // step's outer corner, to the top of the riser.
    ASSERT_EQ(fill.size(), 10u);
    expectNear(fill[0].position, corner(5, 8, -1, 1));
    expectNear(fill[2].position, corner(9, 7, -1, 1));
    expectNear(fill[5].position, corner(9, 7, -1, 1));
    expectNear(fill[7].position, corner(10, 6, -1, 1));
    expectNear(fill[3].position, fill[8].position);  // both meet at the step's midpoint
    grid(30, 20, 4, 6, {"......RRRRRRRR", "......RRRRRRRR", "RRRRRRRRRRRRRR", "RRRRRRRRRRRRRR"});
    walk<World::ConsiderSameDefault>(TC::MT_ROCK, World::ETF_SMOOTHING, World::SM_TRIANGLES);
    EXPECT_EQ(fill.size(), 5u);  // rock: one chamfer
}

TEST_F(WorldStripTest, RockBesideIceIsSmoothedButNotOutlinedThere)
{
    grid(20, 20, 5, 5, {"RRRIII", "RRRIII", "RRRIII"});
    world->_writeEdgeMasks(GridCell(0, 0), lastCell());
    World::MaterialInfo const& rock = world->mMaterialGrid->get(7, 6);
    EXPECT_EQ(rock.smoothingMask, World::DIR_RIGHT);
    EXPECT_EQ(rock.outlineMask, 0);
    paint(8, 5, {"DDD", "DDD", "DDD"});
    world->_writeEdgeMasks(GridCell(0, 0), lastCell());
    EXPECT_EQ(world->mMaterialGrid->get(7, 6).outlineMask, World::DIR_RIGHT);
}

TEST_F(WorldStripTest, DirtStripsEndingAtAnotherMaterialGetATail)
{
    grid(20, 20, 5, 5, {"DDDDRRRR", "DDDDRRRR", "DDDDRRRR"});
    walk<World::ConsiderSameDefault>(TC::MT_DIRT, World::ETF_SMOOTHING, 0);
    // The dirt's open border ends at the rock on both sides: the outline reaches into the rock's cells.
    std::vector<Vector2> const points = stripPoints();
    ASSERT_FALSE(points.empty());
    float maxX = -1e9f;
    for (Vector2 const& p : points) {
        maxX = std::max(maxX, p.X);
    }
    EXPECT_GT(maxX, corner(8, 5, 1, 0).X - 1e-4f);
    // A collision walk over all solids has no tails: the rock belongs to the strip.
    walk<World::ConsiderSameAll>(TC::MT_DIRT, World::ETF_COLLISION, World::SM_COLLISION);
    // It closes around dirt and rock as one: the first five points are the corners.
    std::vector<Vector2> const all = stripPoints();
    ASSERT_GE(all.size(), 5u);
    Vector2 const expected[5] = {corner(5, 5, -1, 1), corner(12, 5, 1, 1), corner(12, 7, 1, -1), corner(5, 7, -1, -1),
                                 corner(5, 5, -1, 1)};
    for (int i = 0; i < 5; ++i) {
        expectNear(all[static_cast<size_t>(i)], expected[i]);
    }
}

// ---- Collision data ------------------------------------------------------------------------

TEST_F(WorldTerrainTest, RebuildGivesBorderCellsSegmentsAndInteriorCellsTheirNearestEdge)
{
    grid(30, 30, 5, 5, std::vector<std::string>(8, "RRRRRRRRRR"));
    world->_initializeMaterialVBOs();
    world->rebuildPolygonsForGrid();
    int const cols = world->mGrid->columns;
    // A cell of the top row holds the segment of the top edge, near its own top side.
    World::MaterialInfo const& top = world->mMaterialGrid->get(9, 5);
    EXPECT_EQ(top.collisionStatus, World::CS_SEGMENT);
    EXPECT_EQ(top.segmentMaterial, TC::MT_ROCK);
    EXPECT_NEAR(top.segmentStart.Y, corner(9, 5, 0, 1).Y, 1e-4f);
    EXPECT_NEAR(top.segmentEnd.Y, corner(9, 5, 0, 1).Y, 1e-4f);
    // The next row in: interior, its nearest border cell right above.
    World::MaterialInfo const& below = world->mMaterialGrid->get(9, 6);
    EXPECT_EQ(below.collisionStatus, World::CS_INTERIOR);
    EXPECT_EQ(below.nearestEdgeCell, 9 + 5 * cols);
    // Deep inside: no border cell among the eight neighbours.
    EXPECT_EQ(world->mMaterialGrid->get(9, 8).nearestEdgeCell, -1);
    // Open cells are left alone.
    EXPECT_EQ(world->mMaterialGrid->get(2, 2).collisionStatus, World::CS_OPEN);
    // The meshes were stored: rock fill and the rock outline band.
    EXPECT_GT(world->mFillVBOs->get(0, 0).at(TC::MT_ROCK).count, 0);
    EXPECT_GT(world->mEdgeVBOs->get(0, 0).at(TC::MT_ROCK).count, 0);
    EXPECT_EQ(world->mFillVBOs->get(0, 0).at(TC::MT_DIRT).count, 0);
}

TEST_F(WorldTerrainTest, OfTwoSegmentsACellKeepsTheMoreCentredOne)
{
    grid(20, 20, 0, 0, {});
    GridCell const cell(5, 5);
    Vector2 const c = world->mGrid->getCellPos(cell);
    Vector2 const off(0.0f, 0.4f);
    // Projection parameters of the centre: 0.9, then 0.5, then 0.5 again (a tie).
    world->_considerOutlineForCollision(cell, c + off - Vector2(0.9f, 0), c + off + Vector2(0.1f, 0), c, 1);
    world->_considerOutlineForCollision(cell, c + off - Vector2(0.5f, 0), c + off + Vector2(0.5f, 0), c, 2);
    world->_considerOutlineForCollision(cell, c + off - Vector2(0.3f, 0), c + off + Vector2(0.3f, 0), c, 3);
    World::MaterialInfo const& info = world->mMaterialGrid->get(5, 5);
    EXPECT_EQ(info.collisionStatus, World::CS_SEGMENT);
    EXPECT_EQ(info.segmentMaterial, 2);
    expectNear(info.segmentStart, c + off - Vector2(0.5f, 0));
    // A cell outside the grid is skipped.
    world->_considerOutlineForCollision(GridCell(-1, 5), c, c + off, c, 1);
    world->_considerOutlineForCollision(GridCell(5, 99), c, c + off, c, 1);
}

TEST_F(WorldTerrainTest, RingSearchesLookOutwardInTheirOrder)
{
    grid(20, 20, 0, 0, {});
    GridCell const from(10, 10);
    paint(9, 9, {"D.D", "...", "D.D"});
    // Ring 1 from the top row: centre, then +1 and -1; so the upper right corner first.
    EXPECT_EQ(world->_getClosestGridCell(from, 8, TC::MT_DIRT), GridCell(11, 9));
    EXPECT_EQ(world->_getClosestGridCell(from, 1, TC::MT_DIRT), from);  // radius 1 searches nothing
    EXPECT_EQ(world->_getClosestGridCell(from, 8, TC::MT_ROCK), from);  // nothing found
    paint(13, 10, {"R"});
    EXPECT_EQ(world->_getClosestGridCell(from, 8, TC::MT_ROCK), GridCell(13, 10));
    EXPECT_EQ(world->_getClosestGridCell(from, 3, TC::MT_ROCK), from);
    // Searches at the grid's corner stay inside it.
    EXPECT_EQ(world->_getClosestGridCell(GridCell(0, 0), 8, TC::MT_ROCK), GridCell(0, 0));
    EXPECT_EQ(world->_getClosestGridCellFromColStatus(from, 8, World::CS_INTERIOR), GridCell(11, 9));  // capped at 2
}

// ---- Rebuild flags -------------------------------------------------------------------------

TEST_F(WorldTerrainTest, AChangeFlagsItsBlockAndNeighboursWithinTenCells)
{
    struct Case {
        GridCell cell;
        std::set<std::pair<int, int>> blocks;
    };
    Case const cases[] = {
        {GridCell(43, 50), {{1, 1}}},                          // 11 cells from every border
        {GridCell(42, 50), {{1, 1}, {0, 1}}},                  // 10 from the left border
        {GridCell(54, 50), {{1, 1}, {2, 1}}},                  // 10 from the right one
        {GridCell(40, 40), {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},  // near a corner: the diagonal too
        {GridCell(5, 5), {{0, 0}}},                            // no block left of or above the first
        {GridCell(119, 119), {{3, 3}}},                        // nor right of or below the last
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell.x) + "," + std::to_string(c.cell.y));
        buildEmpty(120, 120);  // 4 x 4 blocks
        world->_flagCellForRedraw(c.cell);
        EXPECT_EQ(flaggedBlocks(), c.blocks);
    }
    world->_flagCellForRedraw(GridCell(-1, 0));
    world->_flagCellForRedraw(GridCell(0, 500));
    EXPECT_EQ(flaggedBlocks(), (std::set<std::pair<int, int>>{{3, 3}}));
}

TEST_F(WorldTerrainTest, OnlyFlaggedBlocksAreRebuilt)
{
    build(std::vector<std::string>(60, std::string(60, 'D')));  // 64 x 67 cells, 3 x 3 blocks
    world->_initializeMaterialVBOs();
    world->rebuildPolygonsForGrid();
    for (int i = 0; i < world->mFillVBOs->getCount(); ++i) {
        (*world->mFillVBOs)[i].at(TC::MT_DIRT).count = -5;  // marks what a rebuild overwrites
    }
    world->_clearCell(GridCell(48, 12));
    world->_flagCellForRedraw(GridCell(48, 12));
    world->createPolygonsForGrid();
    EXPECT_EQ(flaggedBlocks(), (std::set<std::pair<int, int>>{{1, 0}}));  // flags stay set
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            int const count = world->mFillVBOs->get(x, y).at(TC::MT_DIRT).count;
            EXPECT_EQ(count != -5, x == 1 && y == 0) << x << "," << y;
        }
    }
    // The single hole grew to 3 x 3 in the rebuild.
    EXPECT_EQ(snapshot(47, 11, 3, 3), std::vector<std::string>(3, "..."));
}

TEST_F(WorldTerrainTest, ClearingACellDropsItsIceAlgaeOrCoalRecord)
{
    build({"IAC"});
    world->mIceCells[GridCell(3, 0)] = 1;
    ASSERT_EQ(world->mAlgaeCells.count(GridCell(3, 0 + 1)), 1u);
    world->_clearCell(GridCell(3, 0));
    world->_clearCell(GridCell(3, 1));
    world->_clearCell(GridCell(4, 1));
    world->_clearCell(GridCell(99, 99));
    EXPECT_EQ(world->mIceCells.count(GridCell(3, 0)), 1u);  // (3, 0) is algae: the ice record stays
    EXPECT_EQ(world->mAlgaeCells.count(GridCell(3, 1)), 0u);
    EXPECT_EQ(world->mCoalCells.count(GridCell(4, 1)), 0u);
    World::MaterialInfo const& info = world->mMaterialGrid->get(3, 1);
    EXPECT_EQ(info.material, 0);
    EXPECT_EQ(info.collisionStatus, World::CS_OPEN);
}

TEST_F(WorldTerrainTest, WithAGLContextTheBlocksGetBuffersAndUploads)
{
    std::unique_ptr<Platform::GLContext> context = Platform::createOffscreenContext(16, 16);
    if (!context) {
        GTEST_SKIP() << "no offscreen GL on this machine";
    }
    grid(40, 40, 5, 5, std::vector<std::string>(6, "DDDDDDRRRRII"));
    world->_initializeMaterialVBOs();
    World::VBOData const& fill = world->mFillVBOs->get(0, 0).at(TC::MT_DIRT);
    EXPECT_NE(fill.vbo, 0u);
    EXPECT_EQ(fill.capacity, TC::MATERIAL_FILL_MAX_VERTS);
    EXPECT_EQ(world->mEdgeVBOs->get(1, 1).at(TC::MT_ICE).capacity, TC::MATERIAL_EDGE_MAX_VERTS);
    world->rebuildPolygonsForGrid();
    EXPECT_GT(fill.count, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The buffer's storage is made by the upload, big enough for what the CPU
    // copy holds and never past the capacity; a buffer nothing was uploaded
    // to has none (the load does not clear storage no block fills).
    auto storage = [](GLuint vbo) {
        GLint size = -1;
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return size;
    };
    EXPECT_GE(storage(fill.vbo), static_cast<GLint>(fill.verts.size() * 28));
    EXPECT_LE(storage(fill.vbo), TC::MATERIAL_FILL_MAX_VERTS * 28);
    EXPECT_EQ(fill.glCapacity * 28, storage(fill.vbo));
    bool sawEmpty = false;
    for (int i = 0; i < world->mFillVBOs->getCount(); ++i) {
        for (auto const& entry : (*world->mFillVBOs)[i]) {
            if (entry.second.verts.empty()) {
                sawEmpty = true;
                EXPECT_EQ(storage(entry.second.vbo), 0) << "block " << i << " material " << entry.first;
            }
        }
    }
    EXPECT_TRUE(sawEmpty) << "the ice-free blocks hold no ice";
    world->_cleanupVboVao();
    EXPECT_TRUE(world->mFillVBOs->get(0, 0).empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    world.reset();
}

}  // namespace
