// The earlier game's terrain: greedy fill rectangles, block marking, grid
// clean-up and tunnels, border strips with their outline and collision
// segments, closest edge cells, grid searches, plops, a dig on the shipped
// sample level that rebuilds only the blocks it touched, and the worst-case
// shapes that once overran fixed vertex and strip budgets.
//
// Grids are painted from ASCII: '.' empty, 'D' dirt, 'R' rock, 'H' rock
// highlight, 'S' rock shadow, 'A' algae, 'C' coal. Cells are 1 world unit, so
// cell (x, y) of a W x H grid has its centre at (x + 0.5 - W/2, H/2 - y - 0.5).
// No GL context: meshes are built and kept in VBOData::verts.
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/world/KesselWorld.h"
#include "game/world/TerrainGridTools.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace KesselConstants;
using Kessel::GridCell;
using Kessel::World;
using Ostra::Vector2;

namespace {

using Verts = std::vector<Ostra::PositionTextureColorVert>;

char const kCodes[] = ".DRHSAC";

int codeOf(char c)
{
    for (int i = 0; kCodes[i]; ++i) {
        if (kCodes[i] == c) {
            return i;
        }
    }
    return 0;
}

class KesselTerrainTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ValueTweaker::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::CurveManager::resetForTests();
    }
    void TearDown() override
    {
        world.reset();
        Ostra::FileManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::CurveManager::resetForTests();
        Ostra::ValueTweaker::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // A world whose grid is `rows` (all the same width), with empty meshes.
    World& make(std::vector<std::string> const& rows)
    {
        int const w = static_cast<int>(rows[0].size());
        int const h = static_cast<int>(rows.size());
        std::vector<Ostra::Color> pixels;
        for (std::string const& row : rows) {
            for (char c : row) {
                pixels.push_back(LevelEditorPalette[codeOf(c)]);
            }
        }
        world = std::make_unique<World>(1.0f, std::max(w, 80));
        EXPECT_TRUE(world->buildLevelFromPixels(w, h, w, pixels));
        world->_initializeMaterialVBOs();
        return *world;
    }

    // A w x h grid of one character with `map` painted at (x, y).
    World& make(int w, int h, int x, int y, std::vector<std::string> const& map, char background = '.')
    {
        std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), background));
        for (size_t r = 0; r < map.size(); ++r) {
            for (size_t c = 0; c < map[r].size(); ++c) {
                rows[static_cast<size_t>(y) + r][static_cast<size_t>(x) + c] = map[r][c];
            }
        }
        return make(rows);
    }

    std::vector<std::string> ascii() const
    {
        std::vector<std::string> out;
        for (int y = 0; y < world->mMaterialGrid->getHeight(); ++y) {
            std::string row;
            for (int x = 0; x < world->mMaterialGrid->getWidth(); ++x) {
                row += kCodes[world->mMaterialGrid->get(x, y).material];
            }
            out.push_back(row);
        }
        return out;
    }

    void cleanUpAll()
    {
        world->_calculateCollisionGrid(
            GridCell(0, 0), GridCell(world->mMaterialGrid->getWidth() - 1, world->mMaterialGrid->getHeight() - 1));
    }

    World::MaterialInfo& cell(int x, int y) { return world->mMaterialGrid->get(x, y); }

    Vector2 centre(int x, int y) const { return world->mGrid->getCellPos(GridCell(x, y)); }

    World::VBOData const& fillMesh(int bx, int by, int material)
    {
        return world->mFillVBOs->get(bx, by).at(material);
    }
    World::VBOData const& edgeMesh(int bx, int by, int material)
    {
        return world->mEdgeVBOs->get(bx, by).at(material);
    }

    std::set<std::pair<int, int>> flaggedBlocks() const
    {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < world->mBlockRedrawFlags->getHeight(); ++y) {
            for (int x = 0; x < world->mBlockRedrawFlags->getWidth(); ++x) {
                if (world->mBlockRedrawFlags->get(x, y) != 0) {
                    out.insert({x, y});
                }
            }
        }
        return out;
    }

    std::unique_ptr<World> world;
    int mSeverity = 0;
};

void expectNear(Vector2 const& actual, Vector2 const& expected, char const* what)
{
    EXPECT_NEAR(actual.X, expected.X, 1e-4f) << what;
    EXPECT_NEAR(actual.Y, expected.Y, 1e-4f) << what;
}

// ---- Fill rectangles ---------------------------------------------------------------------

TEST_F(KesselTerrainTest, GreedyRectanglesGrowRightThenDownInTurn)
{
    struct Case {
        std::vector<std::string> map;
        int width, height;  // of the rectangle grown from the map's top-left cell
    } const cases[] = {
        {{"HHH", "HHH"}, 3, 2},           // right to 2, down to 2, right to 3
        {{"HHHH", "HHH.", "HH.."}, 3, 2},  // the square stops, then right
        {{"H..", "HHH", "HHH"}, 1, 3},     // right fails at once; down runs on
        {{"HHHHH"}, 5, 1},
    };
    for (Case const& c : cases) {
        World& w = make(8, 8, 1, 1, c.map);
        int width = 1;
        int height = 1;
        int const start = 1 + 1 * 8;
        w._findLargestQuadFromStartingGridCell(*w.mVisitedCells, GridCell(1, 1), start, MT_ROCK_HIGHLIGHT, width,
                                               height, 8, 8);
        EXPECT_EQ(width, c.width) << c.map[0];
        EXPECT_EQ(height, c.height) << c.map[0];
        EXPECT_EQ((*w.mVisitedCells)[start], 0) << "the start cell itself is never marked";
    }
}

TEST_F(KesselTerrainTest, AThreeByTwoAreaIsOneRectangleOfSixVertices)
{
    World& w = make(8, 6, 2, 2, {"HHH", "HHH"}, 'R');
    w.rebuildPolygonsForGrid();
    Verts const& v = fillMesh(0, 0, MT_ROCK_HIGHLIGHT).verts;
    ASSERT_EQ(v.size(), 6u);
    // Cells 2..4 by 2..3 of an 8 x 6 grid: x from -2 to 1, y from 1 to -1.
    Vector2 const expected[6] = {{-2, 1}, {-2, 1}, {-2, -1}, {1, 1}, {1, -1}, {1, -1}};
    for (int i = 0; i < 6; ++i) {
        expectNear(v[static_cast<size_t>(i)].position, expected[i], "corner");
    }
    EXPECT_EQ(fillMesh(0, 0, MT_ROCK_HIGHLIGHT).vertexCount, 6);
    EXPECT_EQ(w.mMaterialGrid->get(2, 2).material, MT_ROCK_HIGHLIGHT) << "highlight has no corner cut of its own";
}

TEST_F(KesselTerrainTest, RectanglesStopAtBlockBordersAndContinueTheTextureAcrossThem)
{
    // 64 columns: block columns 0 and 1 hold cells, the third none.
    std::vector<std::string> rows(40, std::string(64, 'R'));
    World& w = make(rows);
    w.rebuildPolygonsForGrid();
    Verts const& left = fillMesh(0, 0, MT_ROCK).verts;
    Verts const& right = fillMesh(1, 0, MT_ROCK).verts;
    ASSERT_EQ(left.size(), 6u);
    ASSERT_EQ(right.size(), 6u);
    // The left block's right edge is the right block's left edge, with equal texture coordinates.
    EXPECT_FLOAT_EQ(left[3].position.X, right[0].position.X);
    EXPECT_FLOAT_EQ(left[3].texCoord.X, right[0].texCoord.X);
    EXPECT_FLOAT_EQ(left[3].texCoord.Y, right[0].texCoord.Y);
    for (int m : {MT_DIRT, MT_ROCK, MT_ROCK_HIGHLIGHT, MT_ROCK_SHADOW}) {
        EXPECT_EQ(fillMesh(2, 0, m).vertexCount, 0) << "the third block column covers no cell";
    }
    // The level's top-left corner is texture coordinate (0, 0); one unit is 1 / (max width + 1).
    EXPECT_FLOAT_EQ(left[0].texCoord.X, 0.0f);
    EXPECT_FLOAT_EQ(left[0].texCoord.Y, 0.0f);
    EXPECT_FLOAT_EQ(left[3].texCoord.X, 32.0f / 81.0f);
}

TEST_F(KesselTerrainTest, EveryBlockHasFourFillAndTwoOutlineMeshesThatStartEmpty)
{
    // 70 x 40 cells: block columns 0..2 and rows 0..1.
    World& w = make(std::vector<std::string>(40, std::string(70, '.')));
    ASSERT_EQ(w.mFillVBOs->getWidth(), 3);
    ASSERT_EQ(w.mFillVBOs->getHeight(), 2);
    for (int b = 0; b < w.mFillVBOs->getCount(); ++b) {
        std::vector<int> fills, edges;
        for (auto const& e : (*w.mFillVBOs)[b]) {
            fills.push_back(e.first);
            EXPECT_EQ(e.second.vertexCount, 0);
        }
        for (auto const& e : (*w.mEdgeVBOs)[b]) {
            edges.push_back(e.first);
            EXPECT_EQ(e.second.vertexCount, 0);
        }
        EXPECT_EQ(fills, (std::vector<int>{MT_DIRT, MT_ROCK, MT_ROCK_HIGHLIGHT, MT_ROCK_SHADOW})) << "block " << b;
        EXPECT_EQ(edges, (std::vector<int>{MT_DIRT, MT_ROCK})) << "block " << b;
    }
}

TEST_F(KesselTerrainTest, ARebuildOfChosenMaterialsLeavesTheOtherMeshesAsTheyWere)
{
    World& w = make(12, 12, 2, 2, {"DDDDDD", "DDDDDD", "DDDDDD", "RRRRRR", "RRRRRR", "RRRRRR"});
    w.rebuildPolygonsForGrid();
    Verts const dirtBefore = fillMesh(0, 0, MT_DIRT).verts;
    Verts const rockBefore = fillMesh(0, 0, MT_ROCK).verts;
    ASSERT_FALSE(dirtBefore.empty());
    ASSERT_FALSE(rockBefore.empty());
    // The whole body turns to rock, but only the rock meshes are asked for.
    for (int y = 2; y < 5; ++y) {
        for (int x = 2; x < 8; ++x) {
            cell(x, y).material = MT_ROCK;
        }
    }
    cell(4, 3).collisionStatus = World::CS_EMPTY;
    cell(0, 0).collisionStatus = World::CS_SOLID;
    w.createPolygonsForGrid(std::vector<MaterialType>{MT_ROCK});
    EXPECT_EQ(fillMesh(0, 0, MT_DIRT).verts.size(), dirtBefore.size()) << "dirt was not rebuilt";
    EXPECT_NE(fillMesh(0, 0, MT_ROCK).verts.size(), rockBefore.size());
    // The statuses of every cell were set afresh all the same.
    EXPECT_EQ(cell(4, 3).collisionStatus, World::CS_SOLID);
    EXPECT_EQ(cell(0, 0).collisionStatus, World::CS_EMPTY);
    // A code outside 1..4 has no meshes to fill and gets no rectangles.
    w.mFillVerts.clear();
    w.mEdgeVerts.clear();
    w.createPolygonsForGrid(w.mFillVerts, w.mEdgeVerts, GridCell(0, 0), static_cast<MaterialType>(MT_ALGAE));
    EXPECT_TRUE(w.mFillVerts.empty());
}

// ---- Block marking -----------------------------------------------------------------------

TEST_F(KesselTerrainTest, AChangedCellMarksItsBlockAndTheNeighboursWithinItsMargins)
{
    struct Case {
        int x, y;
        std::set<std::pair<int, int>> blocks;
    } const cases[] = {
        {37, 37, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},  // offset (5, 5)
        {48, 48, {{1, 1}}},                          // offset (16, 16)
        {42, 48, {{1, 1}, {0, 1}}},                  // offset 10 reaches left
        {43, 48, {{1, 1}}},                          // offset 11 does not
        {53, 48, {{1, 1}}},                          // offset 21 does not
        {54, 48, {{1, 1}, {2, 1}}},                  // offset 22 reaches right
        {63, 63, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},  // offset (31, 31)
        {3, 48, {{0, 1}}},                           // block column 0 has nothing to its left
        {3, 3, {{0, 0}}},
    };
    for (Case const& c : cases) {
        make(std::vector<std::string>(96, std::string(96, '.')));
        world->_flagCellForRedraw(GridCell(c.x, c.y));
        EXPECT_EQ(flaggedBlocks(), c.blocks) << c.x << "," << c.y;
    }
}

// ---- Clean-up and tunnels ----------------------------------------------------------------

TEST_F(KesselTerrainTest, CleanUpRemovesWhatIsTooThinAndKeepsWhatIsNot)
{
    struct Case {
        char const* what;
        std::vector<std::string> before;
        std::vector<std::string> after;
    } const cases[] = {
        {"a lone dirt cell", {".....", "..D..", "....."}, {".....", ".....", "....."}},
        {"a one-cell line", {".......", ".DDDDD.", "......."}, {".......", ".......", "......."}},
        {"an isolated 2 x 2 square", {"......", "......", "..DD..", "..DD..", "......", "......"},
         {"......", "......", "......", "......", "......", "......"}},
        {"an empty column along the grid's border is a tunnel too", {".DDDD", ".DDDD", ".DDDD"},
         {"..DDD", "..DDD", "..DDD"}},
        {"the corners of a body",
         {"..........", "..........", "..DDDDDD..", "..DDDDDD..", "..DDDDDD..", "..DDDDDD..", "..DDDDDD..",
          "..........", ".........."},
         {"..........", "..........", "...DDDD...", "..DDDDDD..", "..DDDDDD..", "..DDDDDD..", "...DDDD...",
          "..........", ".........."}},
        {"an isolated 2 x 2 rock island", {"......", "......", "..RR..", "..RR..", "......", "......"},
         {"......", "......", "......", "......", "......", "......"}},
        {"a hole in dirt grows to 3 x 3",
         {"DDDDDDD", "DDDDDDD", "DDD.DDD", "DDDDDDD", "DDDDDDD"},
         {"DDDDDDD", "DD...DD", "DD...DD", "DD...DD", "DDDDDDD"}},
        {"a hole in rock stays", {"RRRRR", "RRRRR", "RR.RR", "RRRRR", "RRRRR"},
         {"RRRRR", "RRRRR", "RR.RR", "RRRRR", "RRRRR"}},
        {"rock walled in by dirt (its hole then grows)", {"DDDDD", "DDDDD", "DDRDD", "DDDDD", "DDDDD"},
         {"DDDDD", "D...D", "D...D", "D...D", "DDDDD"}},
        {"coal with company stays, alone goes", {"C.....", ".C..C.", "......"}, {"C.....", ".C....", "......"}},
        {"the grid's border is left to the border", {"D....", "D....", "D...."}, {"D....", "D....", "D...."}},
    };
    for (Case const& c : cases) {
        make(c.before);
        cleanUpAll();
        EXPECT_EQ(ascii(), c.after) << c.what;
    }
}

TEST_F(KesselTerrainTest, ACornerCellGoesUnlessTheBodyIsOnlyTwoCellsDeepThere)
{
    // Cleaning only the corner cell (3, 3), whose up-left, up and left are solid.
    struct Case {
        std::vector<std::string> map;
        bool removed;
    } const cases[] = {
        {{"......", ".DDD..", ".DDD..", ".DDD..", "......"}, true},   // continues two up
        {{"......", "......", "DDDD..", "DDDD..", "......"}, true},   // continues two left
        {{"......", "......", "..DD..", "..DD..", "......"}, false},  // two deep both ways
        {{"......", ".RRR..", ".RRR..", ".RRR..", "......"}, true},   // rock alike
    };
    for (Case const& c : cases) {
        World& w = make(c.map);
        w._calculateCollisionGrid(GridCell(3, 3), GridCell(3, 3));
        EXPECT_EQ(cell(3, 3).material == MT_EMPTY, c.removed) << c.map[1] << " " << c.map[2];
    }
}

TEST_F(KesselTerrainTest, ALoneCoalCellLosesItsDot)
{
    World& w = make({"......", ".C..C.", ".C....", "......"});
    ASSERT_EQ(w.mCoalDots.size(), 3u);
    cleanUpAll();
    EXPECT_EQ(w.mCoalDots.size(), 2u);
    EXPECT_EQ(w.mCoalDots.count(GridCell(4, 1)), 0u);
}

TEST_F(KesselTerrainTest, ALoneAlgaeCellLosesItsDotAndCompanyKeepsIt)
{
    World& w = make({"......", ".A..A.", "..A...", "......"});
    ASSERT_EQ(w.mAlgaeDots.size(), 3u);
    cleanUpAll();
    EXPECT_EQ(w.mAlgaeDots.size(), 2u);
    EXPECT_EQ(w.mAlgaeDots.count(GridCell(4, 1)), 0u);
    EXPECT_EQ(cell(4, 1).material, MT_EMPTY);
    EXPECT_EQ(cell(2, 2).material, MT_ALGAE) << "a diagonal neighbour is company";
}

TEST_F(KesselTerrainTest, AroundAHoleCoalClosesASideAndAlgaeOpensIt)
{
    struct Case {
        char const* what;
        std::vector<std::string> before;
        std::vector<std::string> after;
    } const cases[] = {
        {"walled by coal: a single-cell hole, its dirt corners go",
         {".....", ".DCD.", ".C.C.", ".DCD.", "....."}, {".....", "..C..", ".C.C.", "..C..", "....."}},
        {"walled by algae: open on every side, nothing goes",
         {".....", ".DAD.", ".A.A.", ".DAD.", "....."}, {".....", ".DAD.", ".A.A.", ".DAD.", "....."}},
    };
    for (Case const& c : cases) {
        World& w = make(c.before);
        // Only the hole itself is judged; the back-up then looks at what its removal exposed.
        w._calculateCollisionGrid(GridCell(2, 2), GridCell(2, 2));
        EXPECT_EQ(ascii(), c.after) << c.what;
    }
}

TEST_F(KesselTerrainTest, AOneCellTunnelIsWidenedAlongItsLength)
{
    // Dirt rows 2..14; a one-cell tunnel in column 10 from a dead end at row 5
    // down to the open space below. The walk goes down and clears the side on
    // its left on screen, column 11.
    std::vector<std::string> map(13, std::string(20, 'D'));
    for (size_t r = 3; r < 13; ++r) {
        map[r][8] = '.';
    }
    make(24, 27, 2, 2, map);
    cleanUpAll();
    for (int y = 5; y <= 13; ++y) {
        EXPECT_EQ(ascii()[static_cast<size_t>(y)].substr(9, 4), "D..D") << "row " << y;
    }
}

TEST_F(KesselTerrainTest, ExpandTunnelClearsOneSideAndTellsWhetherTheTunnelWasOneWide)
{
    struct Case {
        std::vector<std::string> map;
        World::Direction dir;
        bool result;
        int clearedX;  // -1: nothing cleared
    } const cases[] = {
        {{"D.D"}, World::DIR_UP, true, 0},      // A is (x - 1) for a walk upwards
        {{"D.D"}, World::DIR_DOWN, true, 2},    // and (x + 1) downwards
        {{"R.D"}, World::DIR_UP, true, 2},      // A is rock: B goes
        {{"R.R"}, World::DIR_UP, true, -1},     // rock is never cleared
        {{"..D"}, World::DIR_UP, false, 2},     // not one wide: B still goes
        {{"DDD"}, World::DIR_UP, false, -1},    // the cell itself is solid
    };
    for (Case const& c : cases) {
        World& w = make(5, 3, 1, 1, c.map);
        std::string const before = ascii()[1];
        EXPECT_EQ(w._expandTunnel(GridCell(2, 1), c.dir, 5, 3), c.result) << c.map[0];
        std::string expected = before;
        if (c.clearedX >= 0) {
            expected[static_cast<size_t>(1 + c.clearedX)] = '.';
        }
        EXPECT_EQ(ascii()[1], expected) << c.map[0];
    }
}

TEST_F(KesselTerrainTest, EdgeValuesFollowEachMaterialsRules)
{
    // Middle cell (2, 1) with up '.', right 'D', down 'R', left 'A'.
    struct Case {
        char centre;
        int smooth, outline, collision;
    } const cases[] = {
        {'D', 1 | 8, 1 | 8, 1 | 8},          // open: empty and algae
        {'R', 1 | 2 | 8, 1 | 2 | 8, 1 | 8},  // smooth: any other material; outline: empty, dirt, algae, coal
        {'A', 0, 1, 0},                      // only the empty side, in the outline value
        {'.', 0, 0, 0},
    };
    for (Case const& c : cases) {
        World& w = make({"..R..", "..X..", "..R.."});
        cell(2, 1).material = static_cast<uint8_t>(codeOf(c.centre));
        cell(2, 0).material = MT_EMPTY;
        cell(3, 1).material = MT_DIRT;
        cell(2, 2).material = MT_ROCK;
        cell(1, 1).material = MT_ALGAE;
        unsigned char s = 0, o = 0, k = 0;
        w._getGridEdgeValue(GridCell(2, 1), 5, 3, cell(2, 1).material, s, o, k);
        EXPECT_EQ(s, c.smooth) << c.centre;
        EXPECT_EQ(o, c.outline) << c.centre;
        EXPECT_EQ(k, c.collision) << c.centre;
    }
}

TEST_F(KesselTerrainTest, EdgeValuesOfMarkersCoalAndRockKindsStopAtTheGridBorder)
{
    // Middle cell (2, 1) with up '.', right 'D', down 'R', left 'H'.
    struct Case {
        char const* what;
        int centre;
        int smooth, outline, collision;
    } const cases[] = {
        {"marker", MT_ROOM_MARKER, 1 | 2 | 4 | 8, 1 | 2 | 4 | 8, 1},
        {"coal", MT_COAL, 0, 1, 0},
        {"rock highlight beside rock and its own kind", MT_ROCK_HIGHLIGHT, 1 | 2 | 4, 1 | 2, 1},
        {"rock shadow", MT_ROCK_SHADOW, 1 | 2 | 4 | 8, 1 | 2, 1},
        {"an unknown code", 9, 0, 0, 0},
    };
    for (Case const& c : cases) {
        World& w = make({"..R..", "..X..", "..R.."});
        cell(2, 1).material = static_cast<uint8_t>(c.centre);
        cell(2, 0).material = MT_EMPTY;
        cell(3, 1).material = MT_DIRT;
        cell(2, 2).material = MT_ROCK;
        cell(1, 1).material = MT_ROCK_HIGHLIGHT;
        unsigned char s = 0, o = 0, k = 0;
        w._getGridEdgeValue(GridCell(2, 1), 5, 3, cell(2, 1).material, s, o, k);
        EXPECT_EQ(s, c.smooth) << c.what;
        EXPECT_EQ(o, c.outline) << c.what;
        EXPECT_EQ(k, c.collision) << c.what;
    }

    // A dirt cell in the grid's corner: the outside never sets a bit; the pass
    // leaves every cell of its range without a collision layer yet.
    World& w = make({"D..", "...", "..."});
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            cell(x, y).collisionLayer = World::CL_TERRAIN;
        }
    }
    cell(0, 0).material = MT_DIRT;
    unsigned char s = 0, o = 0, k = 0;
    w._getGridEdgeValue(GridCell(0, 0), 3, 3, MT_DIRT, s, o, k);
    EXPECT_EQ(s, 2 | 4);
    EXPECT_EQ(o, 2 | 4);
    EXPECT_EQ(k, 2 | 4);
    w._calculateCollisionGrid(GridCell(0, 0), GridCell(1, 1));
    EXPECT_EQ(cell(1, 1).collisionLayer, World::CL_NONE);
    EXPECT_EQ(cell(0, 0).collisionLayer, World::CL_NONE);
    EXPECT_EQ(cell(2, 2).collisionLayer, World::CL_TERRAIN) << "outside the range";
}

TEST_F(KesselTerrainTest, ABlocksCleanUpTakesInTheFirstColumnAndRowOfTheNextBlocks)
{
    World& w = make(std::vector<std::string>(40, std::string(40, '.')));
    for (GridCell const c : {GridCell(32, 5), GridCell(33, 8), GridCell(5, 32), GridCell(5, 33)}) {
        cell(c.x, c.y).material = MT_DIRT;
    }
    w.calculateCollisionForGrid(w.mFillVerts, w.mEdgeVerts, GridCell(0, 0));
    EXPECT_EQ(cell(32, 5).material, MT_EMPTY) << "the next block's first column";
    EXPECT_EQ(cell(5, 32).material, MT_EMPTY) << "the next block's first row";
    EXPECT_EQ(cell(33, 8).material, MT_DIRT) << "beyond the range";
    EXPECT_EQ(cell(5, 33).material, MT_DIRT) << "beyond the range";
}

TEST_F(KesselTerrainTest, DirtAgainstRockHasNoCollisionSegmentBetweenThem)
{
    // One body, dirt on the left half and rock on the right: the terrain
    // collision pass treats every solid material as one region.
    std::vector<std::string> map(8, std::string(12, 'D'));
    for (std::string& row : map) {
        row.replace(6, 6, "RRRRRR");
    }
    World& w = make(24, 16, 6, 4, map);
    w.rebuildPolygonsForGrid();
    for (int y = 6; y <= 9; ++y) {
        for (int x : {11, 12}) {  // the two cells on either side of the dirt-rock border
            EXPECT_EQ(cell(x, y).collisionStatus, World::CS_SOLID) << x << "," << y;
        }
    }
    // The outer top border has segments all along, across the change of material.
    for (int x = 8; x <= 15; ++x) {
        EXPECT_EQ(cell(x, 4).collisionStatus, World::CS_EDGE) << x;
    }
}

TEST_F(KesselTerrainTest, TheRemovableNeighbourMasksAreExactlyTheSixtyFive)
{
    World& w = make(4, 4, 0, 0, {"."});
    std::set<int> const expected = {0,   1,   2,   3,   4,   5,   6,   8,   9,   10,  12,  13,  16,  17,  18,  19,  20,
                                    24,  30,  32,  33,  34,  36,  40,  42,  48,  54,  57,  60,  62,  64,  65,  66,
                                    68,  71,  72,  75,  80,  84,  96,  102, 108, 110, 120, 126, 128, 129, 130, 132,
                                    136, 139, 144, 153, 156, 160, 189, 192, 195, 200, 203, 209, 210, 219, 226, 231};
    EXPECT_EQ(std::set<int>(w.mSmoothCornerMasks.begin(), w.mSmoothCornerMasks.end()), expected);
}

// ---- Strips and collision segments -------------------------------------------------------

TEST_F(KesselTerrainTest, ADirtBodyGetsAClosedOutlineAndSegmentsOnItsBorder)
{
    World& w = make(20, 14, 4, 3, {"DDDDDDDDDD", "DDDDDDDDDD", "DDDDDDDDDD", "DDDDDDDDDD", "DDDDDDDDDD",
                                   "DDDDDDDDDD", "DDDDDDDDDD"});
    w.rebuildPolygonsForGrid();
    // The top surface (row 3, after the cut corner) holds segments on the top edge y = 4.
    for (int x = 6; x <= 12; ++x) {
        World::MaterialInfo const& info = cell(x, 3);
        EXPECT_EQ(info.collisionStatus, World::CS_EDGE) << x;
        EXPECT_EQ(info.collisionLayer, World::CL_TERRAIN) << x;
        EXPECT_NEAR(info.segmentStart.Y, 4.0f, 1e-4f) << x;
        EXPECT_NEAR(info.segmentEnd.Y, 4.0f, 1e-4f) << x;
        EXPECT_GT(info.segmentEnd.X, info.segmentStart.X) << "walked with the open side on its left";
    }
    // Inside: solid, pointing at an adjacent edge cell, or -1 when none is adjacent.
    EXPECT_EQ(cell(6, 4).collisionStatus, World::CS_SOLID);
    EXPECT_EQ(cell(6, 4).closestEdgeCell, 6 + 3 * 20);
    EXPECT_EQ(cell(8, 6).collisionStatus, World::CS_SOLID);
    EXPECT_EQ(cell(8, 6).closestEdgeCell, -1);
    EXPECT_EQ(cell(1, 1).collisionStatus, World::CS_EMPTY);

    // The band is a closed ring 0.9 wide centred on the border, in the dirt colour.
    Verts const& band = edgeMesh(0, 0, MT_DIRT).verts;
    ASSERT_GE(band.size(), 8u);
    float maxY = -1e9f;
    for (auto const& v : band) {
        maxY = std::max(maxY, v.position.Y);
        EXPECT_EQ(v.color.R, 240);
        EXPECT_EQ(v.color.G, 177);
    }
    EXPECT_NEAR(maxY, 4.45f, 1e-3f);
    expectNear(band.front().position, band[1].position, "doubled first vertex");
    expectNear(band.back().position, band[band.size() - 2].position, "doubled last vertex");
}

TEST_F(KesselTerrainTest, AlgaeGetsSegmentsOnItsOwnLayerAndNoMesh)
{
    World& w = make(12, 8, 3, 2, {"AAAA", "AAAA", "AAAA"});
    w.rebuildPolygonsForGrid();
    EXPECT_EQ(cell(4, 2).collisionStatus, World::CS_EDGE);
    EXPECT_EQ(cell(4, 2).collisionLayer, World::CL_ALGAE);
    for (int m : {MT_DIRT, MT_ROCK}) {
        EXPECT_EQ(edgeMesh(0, 0, m).vertexCount, 0);
        EXPECT_EQ(fillMesh(0, 0, m).vertexCount, 0);
    }
}

TEST_F(KesselTerrainTest, RockKindsShareOneOutlineAndDirtHasNoneAlongRock)
{
    // Rock and highlight side by side over dirt, all in open space.
    World& w = make(16, 12, 3, 2, {"RRRRHHHH", "RRRRHHHH", "RRRRHHHH", "DDDDDDDD", "DDDDDDDD", "DDDDDDDD"});
    w.rebuildPolygonsForGrid();
    Verts const& rockBand = edgeMesh(0, 0, MT_ROCK).verts;
    ASSERT_FALSE(rockBand.empty());
    // No rock outline runs between rock and highlight (column boundary x = -1).
    for (size_t i = 0; i + 1 < rockBand.size(); ++i) {
        bool const vertical = std::fabs(rockBand[i].position.X - rockBand[i + 1].position.X) < 1e-4f;
        bool const atSeam = std::fabs(rockBand[i].position.X - (-1.0f)) < 0.5f;
        EXPECT_FALSE(vertical && atSeam && rockBand[i].position.Y > 0.0f && rockBand[i].position.Y < 4.0f);
    }
    // No dirt band runs along the seam with the rock (y = 1) away from the body's sides.
    for (auto const& v : edgeMesh(0, 0, MT_DIRT).verts) {
        if (v.position.X > -4.0f && v.position.X < 2.0f) {
            EXPECT_LT(v.position.Y, 0.0f);
        }
    }
}

TEST_F(KesselTerrainTest, TheWalkAndOutlineTablesHoldTheirValues)
{
    // Per edge value: forward and backward direction, start and end corner,
    // forward and backward partner, the two side directions.
    struct Row {
        int forwardDir, backwardDir;
        Vector2 start, end;
        int forwardPartner, backwardPartner, forwardSide, backwardSide;
    } const rows[16] = {
        {1, 1, {1, 1}, {1, 1}, -1, -1, 1, 1},     {2, 8, {-1, 1}, {1, 1}, 8, 1, 1, 1},
        {4, 1, {1, 1}, {1, -1}, 1, 2, 2, 2},      {4, 8, {1, 1}, {1, 1}, 1, -1, 2, 1},
        {8, 2, {1, -1}, {-1, -1}, 2, 4, 4, 4},    {2, 8, {-1, 1}, {1, 1}, 8, 1, 1, 1},
        {8, 1, {1, -1}, {1, -1}, 2, -1, 4, 2},    {8, 8, {1, -1}, {1, 1}, 2, -1, 4, 1},
        {1, 4, {-1, -1}, {-1, 1}, 4, 8, 8, 8},    {2, 4, {-1, 1}, {-1, 1}, 8, -1, 1, 8},
        {4, 1, {1, 1}, {1, -1}, 1, -1, 2, 2},     {4, 4, {1, 1}, {-1, 1}, 1, -1, 2, 8},
        {1, 2, {-1, -1}, {-1, -1}, 4, -1, 8, 4},  {2, 2, {-1, 1}, {-1, -1}, 8, -1, 1, 4},
        {1, 1, {-1, -1}, {1, -1}, 4, -1, 8, 2},   {1, 1, {1, 1}, {1, 1}, -1, -1, 1, 1},
    };
    for (bool grey : {false, true}) {
        bool const saved = Kessel::GameSettings::greyscaleMode;
        Kessel::GameSettings::greyscaleMode = grey;
        World& w = make(4, 4, 0, 0, {"."});
        Kessel::GameSettings::greyscaleMode = saved;
        for (int e = 0; e < 16; ++e) {
            World::EdgeWalkInfo const& info = w.mEdgeWalkInfo[e];
            Row const& r = rows[e];
            SCOPED_TRACE(testing::Message() << "edge value " << e);
            EXPECT_EQ(info.forwardDir, r.forwardDir);
            EXPECT_EQ(info.backwardDir, r.backwardDir);
            EXPECT_EQ(info.forwardTurn, 0);
            EXPECT_EQ(info.backwardTurn, 1);
            EXPECT_EQ(info.startCorner, r.start);
            EXPECT_EQ(info.endCorner, r.end);
            EXPECT_EQ(info.forwardPartner, r.forwardPartner);
            EXPECT_EQ(info.backwardPartner, r.backwardPartner);
            EXPECT_EQ(info.forwardSideDir, r.forwardSide);
            EXPECT_EQ(info.backwardSideDir, r.backwardSide);
        }
        EXPECT_EQ(std::vector<int>(w.mSmoothRunLimit, w.mSmoothRunLimit + 8),
                  (std::vector<int>{0, 5, 1, 1, 1, 5, 1, 2}));
        std::vector<float> const thickness(w.mOutlineThickness, w.mOutlineThickness + 5);
        EXPECT_EQ(thickness, (std::vector<float>{0.0f, 0.9f, 0.9f, 0.0f, 0.0f}));
        Ostra::Color const dirt = grey ? Ostra::Color(189, 189, 189, 255) : Ostra::Color(240, 177, 121, 255);
        Ostra::Color const rock = grey ? Ostra::Color(56, 56, 56, 255) : Ostra::Color(47, 47, 130, 255);
        Ostra::Color const expected[5] = {Ostra::Color(0, 0, 0, 0), dirt, rock, rock, rock};
        for (int m = 0; m < 5; ++m) {
            EXPECT_TRUE(w.mOutlineColor[m] == expected[m]) << "colour of " << m << (grey ? " in greyscale" : "");
        }
    }
    // The thicknesses follow the tuning file.
    Ostra::ValueTweaker::loadFromText("name;type;value\n"
                                      "OUTLINE_THICKNESS_DIRT;float;0.5\n"
                                      "OUTLINE_THICKNESS_ROCK;float;0.25\n"
                                      "OUTLINE_THICKNESS_ROCKHILIGHT;float;0.125\n"
                                      "OUTLINE_THICKNESS_ROCKSHADOW;float;0.75\n");
    World& w = make(4, 4, 0, 0, {"."});
    EXPECT_EQ(std::vector<float>(w.mOutlineThickness, w.mOutlineThickness + 5),
              (std::vector<float>{0.0f, 0.5f, 0.25f, 0.125f, 0.75f}));
}

TEST_F(KesselTerrainTest, StripEndCapsAndKeptCornersFollowTheEdgeValues)
{
    // The edge value of the cap cell a dirt strip ends with, by the edge value of
    // the last cell before it: forward pass, backward pass (index = edge value).
    int const forwardCap[16] = {0, 1, 2, 2, 4, 1, 4, 4, 8, 1, 2, 2, 8, 1, 8, 0};
    int const backwardCap[16] = {0, 1, 2, 1, 4, 1, 2, 1, 8, 8, 2, 8, 4, 4, 2, 0};
    for (int e = 0; e < 16; ++e) {
        EXPECT_EQ(Tarrow::TerrainGridTools::stripEndCapEdge(e, true), forwardCap[e]) << "forward, edge " << e;
        EXPECT_EQ(Tarrow::TerrainGridTools::stripEndCapEdge(e, false), backwardCap[e]) << "backward, edge " << e;
    }

    // Outer corners that keep their point: (edge value, previous, next).
    std::set<std::tuple<int, int, int>> const kept = {
        {3, 1, 2},  {3, 1, 6},  {3, 9, 2},  {6, 2, 4},  {6, 2, 12}, {6, 3, 4},
        {12, 4, 8}, {12, 4, 9}, {12, 6, 8}, {9, 8, 1},  {9, 8, 3},  {9, 12, 1},
    };
    for (int e = 0; e < 16; ++e) {
        for (int previous = -1; previous < 16; ++previous) {
            for (int next = 0; next < 16; ++next) {
                EXPECT_EQ(Tarrow::TerrainGridTools::isKeptCorner(e, previous, next),
                          kept.count(std::make_tuple(e, previous, next)) != 0)
                    << e << " after " << previous << " before " << next;
            }
        }
    }
}

TEST_F(KesselTerrainTest, ALongDirtStaircaseGetsSlopesOfTwoTriangles)
{
    // Stairs rising to the right, three cells wide and three high: dirt (run
    // limit 5) counts two or more riser cells ahead of a step and a tread cell
    // behind it, so the step becomes a long slope of two triangles meeting at the
    // point between the step cell and the next. Rock (run limit 1) never makes one.
    std::vector<std::string> const stairs = {
        "............DDD", "............DDD", "............DDD", ".........DDDDDD", ".........DDDDDD",
        ".........DDDDDD", "......DDDDDDDDD", "......DDDDDDDDD", "......DDDDDDDDD", "DDDDDDDDDDDDDDD",
        "DDDDDDDDDDDDDDD"};
    auto longSlopes = [](Verts const& v) {
        int pairs = 0;
        for (size_t i = 0; i + 9 < v.size(); ++i) {
            bool const first = v[i].position == v[i + 1].position && v[i + 3].position == v[i + 4].position;
            bool const second = v[i + 5].position == v[i + 6].position && v[i + 8].position == v[i + 9].position;
            if (first && second && v[i + 5].position == v[i + 2].position && v[i + 8].position == v[i + 3].position &&
                !(v[i].position == v[i + 2].position)) {
                ++pairs;
            }
        }
        return pairs;
    };
    make(24, 16, 2, 2, stairs);
    world->rebuildPolygonsForGrid();
    EXPECT_GT(longSlopes(fillMesh(0, 0, MT_DIRT).verts), 0);

    std::vector<std::string> rock = stairs;
    for (std::string& row : rock) {
        std::replace(row.begin(), row.end(), 'D', 'S');
    }
    make(24, 16, 2, 2, rock);
    world->rebuildPolygonsForGrid();
    EXPECT_EQ(longSlopes(fillMesh(0, 0, MT_ROCK_SHADOW).verts), 0);
}

TEST_F(KesselTerrainTest, AStairStepGetsSmoothingTrianglesInTheFillMesh)
{
    // A staircase of rock shadow: every step is a short step (run limit 1).
    World& w = make(14, 12, 2, 2,
                    {"SS........", "SSSS......", "SSSSSS....", "SSSSSSSS..", "SSSSSSSSSS", "SSSSSSSSSS"});
    w.rebuildPolygonsForGrid();
    Verts const& v = fillMesh(0, 0, MT_ROCK_SHADOW).verts;
    auto diagonal = [](Vector2 const& p, Vector2 const& q) {
        return std::fabs(p.X - q.X) > 1e-4f && std::fabs(p.Y - q.Y) > 1e-4f;
    };
    bool slope = false;
    for (size_t i = 0; i + 4 < v.size(); ++i) {
        // A triangle a, a, b, c, c with a sloped side (rectangles have none).
        Vector2 const& a = v[i].position;
        Vector2 const& b = v[i + 2].position;
        Vector2 const& c = v[i + 3].position;
        if (a == v[i + 1].position && c == v[i + 4].position && (diagonal(a, b) || diagonal(b, c) || diagonal(a, c))) {
            slope = true;
        }
    }
    EXPECT_TRUE(slope);
}

// A closed strip runs on past its joint (rock: one cell further), taking its
// first cell again last: a stair step there is cut twice over the same
// corners, so its triangle comes twice and every other one once.
TEST_F(KesselTerrainTest, AClosedStripCutsTheStepAtItsJointTwice)
{
    World& w = make(16, 14, 3, 3,
                    {"......SS", "......SS", "....SSSS", "....SSSS", "..SSSSSS", "..SSSSSS", "SSSSSSSS",
                     "SSSSSSSS"});
    w.rebuildPolygonsForGrid();
    Verts const& v = fillMesh(0, 0, MT_ROCK_SHADOW).verts;
    auto diagonal = [](Vector2 const& p, Vector2 const& q) {
        return std::fabs(p.X - q.X) > 1e-4f && std::fabs(p.Y - q.Y) > 1e-4f;
    };
    std::map<std::vector<float>, int> triangles;
    for (size_t i = 0; i + 4 < v.size(); ++i) {
        Vector2 const& a = v[i].position;
        Vector2 const& b = v[i + 2].position;
        Vector2 const& c = v[i + 3].position;
        if (a == v[i + 1].position && c == v[i + 4].position && (diagonal(a, b) || diagonal(b, c) || diagonal(a, c))) {
            ++triangles[{a.X, a.Y, b.X, b.Y, c.X, c.Y}];
        }
    }
    ASSERT_GE(triangles.size(), 2u);
    int twice = 0;
    for (auto const& t : triangles) {
        EXPECT_LE(t.second, 2);
        twice += t.second == 2 ? 1 : 0;
    }
    EXPECT_EQ(twice, 1);
}

TEST_F(KesselTerrainTest, OfTwoSegmentsACellKeepsTheOneCentredOnIt)
{
    World& w = make(6, 6, 0, 0, {});
    Vector2 const c = centre(2, 2);
    Vector2 const offCentre[2] = {c + Vector2(0.0f, 0.5f), c + Vector2(3.0f, 0.5f)};
    Vector2 const centred[2] = {c + Vector2(-1.0f, 0.5f), c + Vector2(1.0f, 0.5f)};
    for (bool centredFirst : {true, false}) {
        cell(2, 2).collisionStatus = World::CS_SOLID;
        Vector2 const* first = centredFirst ? centred : offCentre;
        Vector2 const* second = centredFirst ? offCentre : centred;
        w._considerOutlineForCollision(GridCell(2, 2), first[0], first[1], first[1], World::CL_TERRAIN);
        w._considerOutlineForCollision(GridCell(2, 2), second[0], second[1], second[1], World::CL_ALGAE);
        EXPECT_EQ(cell(2, 2).collisionStatus, World::CS_EDGE);
        expectNear(cell(2, 2).segmentStart, centred[0], "kept start");
        expectNear(cell(2, 2).segmentEnd, centred[1], "kept end");
        EXPECT_EQ(cell(2, 2).collisionLayer, centredFirst ? World::CL_TERRAIN : World::CL_ALGAE);
    }
}

// ---- Searches and plops ------------------------------------------------------------------

TEST_F(KesselTerrainTest, RingSearchTriesUpperRowsNearerColumnsAndTheRightSideFirst)
{
    World& w = make(9, 9, 3, 3, {"CCC", "C.C", "CCC"});
    GridCell const order[8] = {{4, 3}, {5, 3}, {3, 3}, {5, 4}, {3, 4}, {4, 5}, {5, 5}, {3, 5}};
    for (GridCell const& expected : order) {
        GridCell const found = w._getClosestGridCell(GridCell(4, 4), 2, MT_COAL);
        EXPECT_EQ(found, expected) << expected.x << "," << expected.y;
        cell(found.x, found.y).material = MT_EMPTY;
    }
    EXPECT_EQ(w._getClosestGridCell(GridCell(4, 4), 2, MT_COAL), GridCell(4, 4)) << "nothing left: the centre";
}

TEST_F(KesselTerrainTest, RingSearchRadiiAreCapped)
{
    World& w = make(30, 30, 0, 0, {});
    cell(15, 15).material = MT_DIRT;
    EXPECT_EQ(w._getClosestGridCell(GridCell(15, 15), 1, MT_EMPTY), GridCell(15, 15)) << "radius 1 looks nowhere";
    cell(22, 15).material = MT_COAL;  // ring 7
    cell(23, 15).material = MT_ALGAE; // ring 8
    EXPECT_EQ(w._getClosestGridCell(GridCell(15, 15), 20, MT_COAL), GridCell(22, 15));
    EXPECT_EQ(w._getClosestGridCell(GridCell(15, 15), 20, MT_ALGAE), GridCell(15, 15)) << "ring 8 is beyond the cap";
    cell(17, 15).collisionStatus = World::CS_EDGE;  // ring 2: beyond the edge search's cap
    EXPECT_EQ(w._getClosestGridCellFromColStatus(GridCell(15, 15), 5, World::CS_EDGE), GridCell(15, 15));
}

TEST_F(KesselTerrainTest, PathSearchSamplesOneCellApartUpToElevenPoints)
{
    World& w = make(40, 5, 0, 0, {});
    for (int x = 0; x < 40; ++x) {
        cell(x, 2).material = MT_DIRT;
    }
    cell(12, 2).material = MT_EMPTY;
    EXPECT_EQ(w._getClosestGridCellAlongPath(GridCell(2, 2), GridCell(27, 2), MT_EMPTY), GridCell(12, 2));
    cell(12, 2).material = MT_DIRT;
    cell(13, 2).material = MT_EMPTY;  // t = 11: past the last sample of a 25-cell path
    EXPECT_EQ(w._getClosestGridCellAlongPath(GridCell(2, 2), GridCell(27, 2), MT_EMPTY), GridCell(2, 2));
    cell(3, 2).material = MT_EMPTY;
    EXPECT_EQ(w._getClosestGridCellAlongPath(GridCell(2, 2), GridCell(3, 2), MT_EMPTY), GridCell(3, 2))
        << "neighbours: from, then to";
    EXPECT_EQ(w._getClosestGridCellAlongPath(GridCell(5, 2), GridCell(5, 2), MT_EMPTY), GridCell(5, 2));
}

TEST_F(KesselTerrainTest, PathSearchRoundsItsSamplesToTheNearerCell)
{
    // From (2, 2) towards (5, 6): samples (2, 2), (2.6, 2.8), (3.2, 3.6), (3.8, 4.4), ...
    // rounded to (2, 2), (3, 3), (3, 4), (4, 4); truncation would never meet (4, 4).
    World& w = make(std::vector<std::string>(10, std::string(10, 'D')));
    cell(4, 4).material = MT_EMPTY;
    EXPECT_EQ(w._getClosestGridCellAlongPath(GridCell(2, 2), GridCell(5, 6), MT_EMPTY), GridCell(4, 4));
    cell(3, 3).material = MT_EMPTY;
    EXPECT_EQ(w._getClosestGridCellAlongPath(GridCell(2, 2), GridCell(5, 6), MT_EMPTY), GridCell(3, 3));
}

TEST_F(KesselTerrainTest, APlopFillsEmptyCellsAndBridgesOneCellGaps)
{
    struct Case {
        char const* what;
        std::vector<std::string> before;
        int x, y;
        std::vector<std::string> after;
    } const cases[] = {
        {"a straight gap", {"........", "........", "........", "......D.", "........"}, 3, 3,
         {"........", "........", "..DDD...", "..DDDDD.", "..DDD..."}},
        {"a corner gap", {"........", "........", "........", "........", "......D.", "........", "........"},
         3, 3, {"........", "........", "..DDD...", "..DDD...", "..DDDDD.", "........", "........"}},
        {"the grid's corner", {"....", "....", "...."}, 0, 0, {"DD..", "DD..", "...."}},
        {"never over material", {"RRR.", "....", "...."}, 1, 1, {"RRR.", "DDD.", "DDD."}},
    };
    for (Case const& c : cases) {
        World& w = make(c.before);
        w._plopOntoGrid3x3(MT_DIRT, c.x, c.y);
        EXPECT_EQ(ascii(), c.after) << c.what;
    }
}

// ---- A dig on the sample level -----------------------------------------------------------

class KesselSampleTerrainTest : public KesselTerrainTest {
protected:
    void SetUp() override
    {
        KesselTerrainTest::SetUp();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                               "/Content/Kessel",
                                                                           1);
    }
};

TEST_F(KesselSampleTerrainTest, TheSampleLevelIsMeshedAndADigRebuildsOnlyTheBlocksItTouched)
{
    world = std::make_unique<World>(0.8f, 80);
    world->loadLevel("/Levels/sample_basin.png", Ostra::SharedPtr<Ostra::Callback>());
    ASSERT_FALSE(world->mLevelImageMissing);
    World& w = *world;
    int const bw = w.mFillVBOs->getWidth();
    int const bh = w.mFillVBOs->getHeight();

    int dirtVerts = 0;
    int edges = 0;
    for (int i = 0; i < w.mMaterialGrid->getCount(); ++i) {
        edges += (*w.mMaterialGrid)[i].collisionStatus == World::CS_EDGE ? 1 : 0;
    }
    for (int b = 0; b < w.mFillVBOs->getCount(); ++b) {
        dirtVerts += (*w.mFillVBOs)[b].at(MT_DIRT).vertexCount;
    }
    EXPECT_GT(dirtVerts, 0);
    EXPECT_GT(edges, 0);

    auto snapshot = [&]() {
        std::vector<std::vector<Verts>> meshes;
        for (int b = 0; b < w.mFillVBOs->getCount(); ++b) {
            std::vector<Verts> block;
            for (auto const& e : (*w.mFillVBOs)[b]) {
                block.push_back(e.second.verts);
            }
            for (auto const& e : (*w.mEdgeVBOs)[b]) {
                block.push_back(e.second.verts);
            }
            meshes.push_back(block);
        }
        return meshes;
    };
    auto sameVerts = [](std::vector<Verts> const& a, std::vector<Verts> const& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].size() != b[i].size()) {
                return false;
            }
            for (size_t k = 0; k < a[i].size(); ++k) {
                if (!(a[i][k].position == b[i][k].position)) {
                    return false;
                }
            }
        }
        return true;
    };
    std::vector<std::vector<Verts>> const before = snapshot();
    std::vector<World::MaterialInfo> const cellsBefore(&(*w.mMaterialGrid)[0],
                                                       &(*w.mMaterialGrid)[0] + w.mMaterialGrid->getCount());

    // Dig a circle of radius 3 cells in the middle of block (0, 1)'s dirt.
    GridCell const dig(16, 34);
    ASSERT_EQ(w.mMaterialGrid->get(dig.x, dig.y).material, MT_DIRT);
    w._clearTerrainInCircle(w.mGrid->getCellPos(dig), 3.0f * 0.8f, {MT_DIRT});
    std::set<std::pair<int, int>> const touched = flaggedBlocks();
    ASSERT_FALSE(touched.empty());
    EXPECT_EQ(touched.count({0, 1}), 1u);
    w.createPolygonsForGrid();
    EXPECT_TRUE(flaggedBlocks().empty()) << "the flags are consumed";

    std::vector<std::vector<Verts>> const after = snapshot();
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            size_t const b = static_cast<size_t>(bx + by * bw);
            if (touched.count({bx, by})) {
                continue;
            }
            EXPECT_TRUE(sameVerts(before[b], after[b])) << "block " << bx << "," << by << " was not touched";
        }
    }
    EXPECT_FALSE(sameVerts(before[static_cast<size_t>(0 + 1 * bw)], after[static_cast<size_t>(0 + 1 * bw)]));
    // Cells of untouched blocks keep their collision data.
    int const cols = w.mMaterialGrid->getWidth();
    for (int i = 0; i < w.mMaterialGrid->getCount(); ++i) {
        int const x = i % cols;
        int const y = i / cols;
        if (touched.count({x >> VIS_BLOCK_SHIFT_SIZE, y >> VIS_BLOCK_SHIFT_SIZE})) {
            continue;
        }
        World::MaterialInfo const& a = cellsBefore[static_cast<size_t>(i)];
        World::MaterialInfo const& b = (*w.mMaterialGrid)[i];
        EXPECT_EQ(a.collisionStatus, b.collisionStatus) << x << "," << y;
        EXPECT_TRUE(a.segmentStart == b.segmentStart && a.segmentEnd == b.segmentEnd) << x << "," << y;
    }
    // The dug cells are empty and the cells around the hole now hold segments.
    EXPECT_EQ(w.mMaterialGrid->get(dig.x, dig.y).collisionStatus, World::CS_EMPTY);
    int top = dig.y;
    while (w.mMaterialGrid->get(dig.x, top - 1).material == MT_EMPTY) {
        --top;
    }
    EXPECT_EQ(w.mMaterialGrid->get(dig.x, top - 1).collisionStatus, World::CS_EDGE);
}

// ---- Worst-case shapes -------------------------------------------------------------------

TEST_F(KesselTerrainTest, ACheckerboardBlockKeepsEveryCellInItsMeshes)
{
    // Rock and highlight alternate: every cell is its own rectangle, far past
    // the old 1,500-vertex budget of a block mesh.
    std::vector<std::string> rows(32, std::string(32, 'R'));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = (x + y) % 2 ? 'H' : 'R';
        }
    }
    World& w = make(rows);
    w.rebuildPolygonsForGrid();
    int rock = 0;
    int highlight = 0;
    for (int i = 0; i < w.mMaterialGrid->getCount(); ++i) {
        rock += (*w.mMaterialGrid)[i].material == MT_ROCK ? 1 : 0;
        highlight += (*w.mMaterialGrid)[i].material == MT_ROCK_HIGHLIGHT ? 1 : 0;
    }
    EXPECT_EQ(rock + highlight, 32 * 32) << "no cell was cleaned away";
    World::VBOData const& rockMesh = fillMesh(0, 0, MT_ROCK);
    World::VBOData const& highlightMesh = fillMesh(0, 0, MT_ROCK_HIGHLIGHT);
    EXPECT_GE(rockMesh.vertexCount, 6 * rock);
    EXPECT_GE(highlightMesh.vertexCount, 6 * highlight);
    EXPECT_GT(rockMesh.vertexCount, MATERIAL_FILL_MAX_VERTS);
    EXPECT_EQ(static_cast<int>(rockMesh.verts.size()), rockMesh.vertexCount) << "nothing cut";
}

TEST_F(KesselTerrainTest, ALongRockBorderIsWalkedWithoutOverrunningTheStripScratch)
{
    // A comb of two-wide rock walls between one-wide slits, open at alternate
    // ends: one border winding through the whole 40 x 40 walk area of block
    // (0, 0), longer than one block's 1,024 cells.
    std::vector<std::string> rows(40, std::string(40, 'R'));
    int slit = 0;
    for (int x = 1; x < 40; x += 3, ++slit) {
        for (int y = slit % 2 ? 2 : 0; y < (slit % 2 ? 40 : 38); ++y) {
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '.';
        }
    }
    World& w = make(rows);
    EXPECT_GE(w.mStripCellCapacity, 40 * 40);
    w.rebuildPolygonsForGrid();
    // Every rock cell beside a slit inside block (0, 0) carries a segment.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            bool const besideSlit = (x > 0 && rows[static_cast<size_t>(y)][static_cast<size_t>(x - 1)] == '.') ||
                                    (x < 39 && rows[static_cast<size_t>(y)][static_cast<size_t>(x + 1)] == '.');
            if (cell(x, y).material == MT_ROCK && besideSlit) {
                EXPECT_EQ(cell(x, y).collisionStatus, World::CS_EDGE) << x << "," << y;
            }
        }
    }
    // The rock outline reaches down every slit of the block.
    Verts const& band = edgeMesh(0, 0, MT_ROCK).verts;
    ASSERT_FALSE(band.empty());
    for (int x = 1; x < 32; x += 3) {
        float const slitX = centre(x, 0).X;
        float low = 1e9f;
        float high = -1e9f;
        for (auto const& v : band) {
            if (std::fabs(v.position.X - slitX) < 1.0f) {
                low = std::min(low, v.position.Y);
                high = std::max(high, v.position.Y);
            }
        }
        EXPECT_GT(high - low, 30.0f) << "slit at column " << x;
    }
}

}  // namespace
