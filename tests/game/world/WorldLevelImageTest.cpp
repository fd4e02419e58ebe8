// Reading the level image: palette colours to materials, dots, ice cells and
// particles, the grid size and placement, the pixel mapping, and the refusal
// of images the World cannot hold.
#include "WorldTestSupport.h"

#include "Ostra/IO/FH_StandardFileSystem.h"

#include "Platform/GLContext.h"
#include "TestSupport.h"

#include <cmath>

using Ostra::Color;
using Ostra::Vector2;
using Tarrow::GridCell;
using Tarrow::World;

namespace {

// Cells of a cols x rows grid on the frozen-particle lattice (column % 3 == row % 3).
int latticeCells(int cols, int rows)
{
    // About one cell in three lies on the lattice. In a 5 x 8 grid the rows hold 2, 2, 1, 2, 2, 1,
    // 2 and 2 such cells, 14 of 40. A grid three columns wide has exactly one in each row.
    int n = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            n += c % 3 == r % 3 ? 1 : 0;
        }
    }
    return n;
}

class WorldLevelImageTest : public WorldTest::WorldFixture {};

TEST_F(WorldLevelImageTest, EachPaletteColourMakesItsCell)
{
    struct Case {
        int index;
        int material;
        int fluid;  // -1: none
        float temperature;
    };
    // Indices 0 to 6 give the material of the same number. From 7 on the cell stays empty and a
    // fluid is made in it. The last three rows are all black ooze and differ only in temperature:
    // 0, 4 and -4.
    Case const cases[] = {
        {0, 0, -1, 0.0f},  {1, 1, -1, 0.0f}, {2, 2, -1, 0.0f}, {3, 3, -1, 0.0f},
        {4, 4, -1, 0.0f},  {5, 5, -1, 0.0f}, {6, 6, -1, 0.0f}, {7, 0, TC::FT_WATER, 0.0f},
        {8, 0, TC::FT_STEAM, 0.0f}, {9, 0, TC::FT_BLACK_OOZE, 0.0f}, {10, 0, TC::FT_BLACK_OOZE, 4.0f},
        {11, 0, TC::FT_BLACK_OOZE, -4.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.index);
        // A 1 x 1 image: all 5 x 8 cells take its one pixel.
        world = std::make_unique<World>(0.8f, 80);
        // The grid is 4 columns wider and 7 rows higher than the image, so a single pixel spreads
        // over 5 x 8 cells. Each case gets a new World, so no cells or particles carry over.
        ASSERT_TRUE(world->buildLevelFromPixels(1, 1, 1, {TC::LevelEditorPalette[c.index]}));
        int const cells = 5 * 8;
        int const lattice = latticeCells(5, 8);
        for (int i = 0; i < cells; ++i) {
            World::MaterialInfo const& info = (*world->mMaterialGrid)[i];
            EXPECT_EQ(info.material, c.material);
            EXPECT_EQ(info.collisionStatus, c.material != 0 ? World::CS_INTERIOR : World::CS_OPEN);
            EXPECT_EQ(info.nearestEdgeCell, i);
            // Cells are stored row by row. With 5 columns, i = 7 is column 2 of row 1.
            EXPECT_EQ(info.segmentStart, world->mGrid->getCellPos(GridCell(i % 5, i / 5)));
            // The four fields are joined with OR, so the result is 0 only if every one of them is
            // 0.
            EXPECT_EQ(info.smoothingMask | info.outlineMask | info.collisionMask | info.segmentMaterial, 0);
        }
        // Ice is recorded on lattice cells only, 14 here, while algae and coal are recorded for
        // all 40 cells.
        EXPECT_EQ(world->mIceCells.size(), c.material == 3 ? static_cast<size_t>(lattice) : 0u);
        EXPECT_EQ(world->mAlgaeCells.size(), c.material == 4 ? static_cast<size_t>(cells) : 0u);
        EXPECT_EQ(world->mCoalCells.size(), c.material == 5 ? static_cast<size_t>(cells) : 0u);
        for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
            // Each fluid is counted, not just the expected one, so particles put into the wrong
            // set are caught as well.
            EXPECT_EQ(liveParticles(f), f == c.fluid ? lattice : 0) << "fluid " << f;
        }
        if (c.fluid >= 0) {
            Ostra::FluidParticleSet* set = world->mFluids->getParticlesForFluid(c.fluid);
            EXPECT_EQ(Tarrow::particleTemperature(set->mParticles[0]), c.temperature);
            EXPECT_EQ(set->mParticles[0].mMass, TC::FluidDescriptions[c.fluid].mass);
            // The first particle is made at the first lattice cell, (0, 0).
            EXPECT_EQ(set->mParticles[0].mPosition, world->mGrid->getCellPos(GridCell(0, 0)));
        }
    }
}

TEST_F(WorldLevelImageTest, NearestPaletteColour)
{
    struct Case {
        Color colour;
        int index;
    };
    // On a tie the lower index wins: the fourth colour is equally far from 7 and 8 and must give
    // 7.
    Case const cases[] = {
        {Color(0, 0, 0, 0), 9},            // transparent black is nearest to ooze
        {Color(255, 255, 255, 0), 0},      // white of any alpha is empty
        {Color(110, 90, 50, 255), 1},      // near dirt
        {Color(14, 75, 186, 255), 7},      // exactly as far from water (7) as from steam (8)
        {Color(200, 230, 10, 255), 6},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(World::paletteIndexForColor(c.colour), c.index);
    }
    for (int i = 0; i < TC::NumColorsInLevelEditorPalette; ++i) {
        // Each palette colour must find its own index. Two equal entries in the palette would fail
        // here, since both would give the same index.
        EXPECT_EQ(World::paletteIndexForColor(TC::LevelEditorPalette[i]), i);
    }
}

TEST_F(WorldLevelImageTest, EveryCellTakesTheMaterialOfItsOwnPixelAcrossRunsAndChanges)
{
    // Runs of one colour, colours a step apart that fall on different palette
    // entries, alpha-only differences and a row that starts with the colour
    // the row above ended with: each cell must read its own pixel.
    std::vector<Color> const colours = {
        TC::LevelEditorPalette[1], TC::LevelEditorPalette[1], Color(110, 90, 50, 255), TC::LevelEditorPalette[2],
        Color(255, 255, 255, 0),   TC::LevelEditorPalette[0], TC::LevelEditorPalette[6], Color(200, 230, 10, 255),
        TC::LevelEditorPalette[3], TC::LevelEditorPalette[4], TC::LevelEditorPalette[4], TC::LevelEditorPalette[5],
    };
    int const width = 5;
    int const height = 4;
    std::vector<Color> pixels;
    for (int i = 0; i < width * height; ++i) {
        // The step through the colours is uneven, by 2 or 3 entries, and wraps at 12. For i = 7 it
        // is 49 / 3 = 16, and 16 % 12 = 4.
        pixels.push_back(colours[static_cast<size_t>((i * 7 / 3) % static_cast<int>(colours.size()))]);
    }
    world = std::make_unique<World>(0.8f, 80);
    ASSERT_TRUE(world->buildLevelFromPixels(width, height, width, pixels));
    int const cols = world->mMaterialGrid->getWidth();
    int const rows = world->mMaterialGrid->getHeight();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // The image starts two columns in. With a width of 5, columns 0 to 2 read pixel 0,
            // column 3 reads pixel 1, and columns 6 to 8 read pixel 4. Rows past the last one
            // repeat the bottom row.
            int const px = std::min(std::max(c - 2, 0), width - 1);
            int const py = std::min(r, height - 1);
            int const index = World::paletteIndexForColor(pixels[static_cast<size_t>(py * width + px)]);
            // Indices above the invisible wall are fluids, whose cells have no material. The
            // expected index comes from the same colour lookup, so this test checks which pixel a
            // cell reads and not how a colour is matched.
            int const material = index <= TC::MT_INVISIBLE_WALL ? index : TC::MT_EMPTY;
            EXPECT_EQ(world->mMaterialGrid->get(c, r).material, material) << "cell " << c << ", " << r;
        }
    }
}

TEST_F(WorldLevelImageTest, GridSizeAndPlacement)
{
    world = std::make_unique<World>(0.8f, 80);
    // 100 x 150 pixels give 104 x 157 cells of 0.8. The width of 83.2 is centred on 0, hence -41.6
    // and 41.6. In height only the image's own 150 rows are centred, so the top is at 60, and the
    // 7 extra rows hang below: 60 - 125.6 = -65.6.
    ASSERT_TRUE(world->buildLevelFromPixels(100, 150, 100, std::vector<Color>(100 * 150, Color::White)));
    EXPECT_EQ(world->mGrid->columns, 104);
    EXPECT_EQ(world->mGrid->rows, 157);
    EXPECT_EQ(world->mMaterialGrid->getWidth(), 104);
    EXPECT_EQ(world->mScratchGrid->getHeight(), 157);
    EXPECT_NEAR(world->mLevelBounds.Min.X, -41.6f, 1e-4f);
    EXPECT_NEAR(world->mLevelBounds.Max.X, 41.6f, 1e-4f);
    EXPECT_NEAR(world->mLevelBounds.Min.Y, -65.6f, 1e-4f);
    EXPECT_NEAR(world->mLevelBounds.Max.Y, 60.0f, 1e-4f);
    // The origin is the top left corner and the height is negative, so row numbers grow downwards,
    // as in the image.
    EXPECT_EQ(world->mGrid->origin, Vector2(world->mLevelBounds.Min.X, world->mLevelBounds.Max.Y));
    EXPECT_LT(world->mGrid->height, 0.0f);
    // Blocks: one more than the quotient each way.
    EXPECT_EQ(world->mVisBlockRedraw->getWidth(), 4);
    // A block is 32 cells wide and high: 104 / 32 = 3 gives 4 columns and 157 / 32 = 4 gives 5
    // rows, so 20 blocks in all.
    EXPECT_EQ(world->mVisBlockRedraw->getHeight(), 5);
    EXPECT_EQ(world->mFillVBOs->getCount(), 20);
    EXPECT_EQ(world->mVisBlockGrid->origin, world->mGrid->origin);
    EXPECT_FLOAT_EQ(world->mVisBlockGrid->cellWidth, 0.8f * 32);
    EXPECT_FLOAT_EQ(world->mBackdropScale, 1.0f / 64.8f);
    EXPECT_NE(world->mStripNodes, nullptr);
    ASSERT_NE(world->mFluids, nullptr);
    EXPECT_EQ(world->mFluids->mBounds.Min, world->mLevelBounds.Min);
}

TEST_F(WorldLevelImageTest, EdgeColumnsAndBottomRowRepeat)
{
    build({"DRI", "ACW"});
    // Cell (c, r) takes pixel (clamp(c - 2, 0, 2), min(r, 1)).
    std::vector<std::string> expected = {"DDDRIII", "AAACWWW"};
    // Two image rows and the 7 extra ones make 9. Only row 0 shows the first line, and rows 1 to 8
    // all repeat the second.
    for (int r = 0; r < 2 + 7; ++r) {
        EXPECT_EQ(snapshot(0, r, 7, 1)[0], expected[static_cast<size_t>(std::min(r, 1))]) << "row " << r;
    }
}

TEST_F(WorldLevelImageTest, WaterAtTheLeftEdgeFillsTheExtraColumnsOnTheLattice)
{
    build({"w..", "w..", "w.."});
    Ostra::FluidParticleSet* water = world->mFluids->getParticlesForFluid(TC::FT_WATER);
    // Columns 0, 1, 2 of 10 rows hold water; a particle on each lattice cell, row by row.
    std::vector<Vector2> expected;
    // Three image rows give 10 grid rows, and columns 0 to 2 all read the water pixel at the left
    // edge. Each row has one lattice cell there, so 10 particles are expected.
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (c % 3 == r % 3) {
                expected.push_back(world->mGrid->getCellPos(GridCell(c, r)));
            }
        }
    }
    ASSERT_EQ(water->mLiveCount, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        // Particles are compared by index, so the order in which they are made counts as well as
        // their places.
        EXPECT_EQ(water->mParticles[i].mPosition, expected[i]);
    }
    EXPECT_EQ(material(0, 0), 0);
}

TEST_F(WorldLevelImageTest, AlgaeTimersAndCoalGlowFollowTheReadingOrder)
{
    // The seed comes before the build, which sets the timers. The checks below are ranges, so they
    // do not depend on the value chosen.
    std::srand(5);
    build({"A.C", "C.C"});
    for (auto const& entry : world->mAlgaeCells) {
        EXPECT_GE(entry.second.timer, 0.5f);
        // The longest timer is 0.5 + 30 = 30.5. The last term only leaves room for rounding.
        EXPECT_LE(entry.second.timer, 0.5f + 10000 * 0.003f + 1e-3f);
    }
    // Coal cells in reading order: rows from the top, columns left to right.
    int n = 0;
    // This relies on the container going through its cells row by row. Another key order would put
    // the glow on the wrong cells, although every third cell would still be the rule.
    for (auto const& entry : world->mCoalCells) {
        EXPECT_EQ(entry.second.glows, n % 3 == 0) << entry.first.x << "," << entry.first.y;
        ++n;
    }
    // More than three cells are needed for the pattern to repeat, or the loop would prove little.
    // This image gives 51: 3 in the top row and 6 in each of the 8 below.
    EXPECT_GT(n, 3);
}

TEST_F(WorldLevelImageTest, AFullFluidAddsNoMoreParticles)
{
    build(std::vector<std::string>(40, std::string(40, 'o')));
    // This checks the test's own premise: the 44 x 47 grid has 690 lattice cells, which must
    // exceed the particle limit for the fluid to fill up.
    EXPECT_GT(latticeCells(44, 47), TC::NUM_PARTICLES);
    EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), TC::NUM_PARTICLES);
    // A cell in the middle of the ooze is still empty as a material, so the full particle set does
    // not turn the fluid into something solid.
    EXPECT_EQ(material(20, 20), 0);
}

TEST_F(WorldLevelImageTest, RefusesPixelsItCannotHold)
{
    struct Case {
        char const* what;
        int width;
        int height;
        int stride;
        size_t pixels;
    };
    int const big = World::kMaxLevelImageSide + 1;
    // Each row breaks a single rule. In the last one, 4 x 2 pixels with a stride of 8 need 8 + 4 =
    // 12, because the final row needs no padding, and 11 is one short.
    Case const cases[] = {
        {"zero width", 0, 4, 4, 16},
        {"negative height", 4, -1, 4, 16},
        {"wider than the limit", big, 1, big, static_cast<size_t>(big)},
        {"taller than the limit", 1, big, 1, static_cast<size_t>(big)},
        {"stride below the width", 4, 2, 3, 8},
        {"too few pixels", 4, 4, 4, 15},
        {"too few pixels for the stride", 4, 2, 8, 11},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        world = std::make_unique<World>(0.8f, 80);
        EXPECT_FALSE(world->buildLevelFromPixels(c.width, c.height, c.stride, std::vector<Color>(c.pixels)));
        // The refusal must come before anything is made, so that the World is left without a grid
        // or fluids and not half built.
        EXPECT_EQ(world->mGrid, nullptr);
        EXPECT_EQ(world->mFluids, nullptr);
    }
    // The largest accepted side, with padded rows.
    world = std::make_unique<World>(0.8f, 80);
    // The stride is 3 more than the width, but only the width's own pixels are supplied: with a
    // single row there is no padding to read.
    EXPECT_TRUE(world->buildLevelFromPixels(World::kMaxLevelImageSide, 1, World::kMaxLevelImageSide + 3,
                                            std::vector<Color>(World::kMaxLevelImageSide, Color::White)));
}

TEST_F(WorldLevelImageTest, ASecondBuildReplacesTheFirstLevel)
{
    build({"III", "III"});
    EXPECT_FALSE(world->mIceCells.empty());
    // The same World is used again on purpose. The ice must be gone and the grid must shrink from
    // 7 columns to 5, with nothing left from the first build.
    ASSERT_TRUE(world->buildLevelFromPixels(1, 1, 1, {TC::LevelEditorPalette[TC::MT_ROCK]}));
    EXPECT_TRUE(world->mIceCells.empty());
    EXPECT_EQ(world->mGrid->columns, 5);
    EXPECT_EQ(material(0, 0), TC::MT_ROCK);
}

// Makes a temporary folder a base path of the file manager, so that level paths such as
// "/Tarrow/Levels/tiny.png" are found in files the tests write themselves.
class WorldLevelFileTest : public WorldTest::WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // The file manager is shared by the whole process, so it is reset before the folder is
        // added, and again in TearDown to keep this path out of later tests.
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path() + "", 1);
    }
    void TearDown() override
    {
        WorldFixture::TearDown();
        Ostra::FileManager::resetForTests();
    }

    // Writes a picture from rows of letters, with '.' for each pixel the rows do not cover. All
    // rows must be at least as long as the first, whose length is used for every one.
    void writeImage(std::string const& name, int w, int h, std::vector<std::string> const& rows)
    {
        std::vector<unsigned char> rgba;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The order of the two conditions matters: with no rows at all the first is false
                // and rows[0] is never read. The oversized image below is written that way.
                char ch = y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[0].size())
                              ? rows[static_cast<size_t>(y)][static_cast<size_t>(x)]
                              : '.';
                Color c = TC::LevelEditorPalette[WorldTest::paletteIndexOf(ch)];
                rgba.insert(rgba.end(), {c.R, c.G, c.B, 255});
            }
        }
        // A failed assertion leaves only this helper, and the test that called it goes on.
        ASSERT_TRUE(Platform::writePNG(dir.file(name), w, h, rgba.data()));
    }

    OstraTest::TempDir dir;
};

TEST_F(WorldLevelFileTest, ReadsALevelImageFile)
{
    writeImage("/Tarrow/Levels/tiny.png", 3, 2, {"DRI", "w.."});
    world = std::make_unique<World>(0.8f, 80);
    ASSERT_TRUE(world->loadLevelImageOnly("/Tarrow/Levels/tiny.png"));
    EXPECT_EQ(world->mLevelImagePath, "/Tarrow/Levels/tiny.png");
    EXPECT_EQ(snapshot(0, 0, 7, 1)[0], "DDDRIII");
    // The water lies in rows 1 to 8, not 0 to 7, but a strip three columns wide has one lattice
    // cell in each row, so the count is 8 either way.
    EXPECT_EQ(liveParticles(TC::FT_WATER), latticeCells(3, 8));
}

TEST_F(WorldLevelFileTest, TheAsynchronousPathBuildsTheSameLevel)
{
    writeImage("/Tarrow/Levels/tiny.png", 3, 2, {"DRI", "w.."});
    world = std::make_unique<World>(0.8f, 80);
    world->createGridFromFile("/Tarrow/Levels/tiny.png");
    // The grid is checked right after the call with no waiting, so in this test the load has to
    // finish inside createGridFromFile.
    ASSERT_NE(world->mGrid, nullptr);
    EXPECT_EQ(snapshot(0, 0, 7, 1)[0], "DDDRIII");
    EXPECT_EQ(liveParticles(TC::FT_WATER), latticeCells(3, 8));
}

TEST_F(WorldLevelFileTest, MissingBrokenOrOversizedFilesLeaveNoLevel)
{
    dir.write("/Tarrow/Levels/broken.png", "not an image at all");
    // One pixel wider than the limit. The file is a valid PNG, so it is the size that must be
    // refused and not the format.
    writeImage("/Tarrow/Levels/huge.png", World::kMaxLevelImageSide + 1, 1, {});
    for (char const* name : {"/Tarrow/Levels/missing.png", "/Tarrow/Levels/broken.png", "/Tarrow/Levels/huge.png"}) {
        SCOPED_TRACE(name);
        world = std::make_unique<World>(0.8f, 80);
        EXPECT_FALSE(world->loadLevelImageOnly(name));
        // The second way of loading is tried on the same World after the first has failed, and
        // neither may leave a grid behind.
        world->createGridFromFile(name);
        EXPECT_EQ(world->mGrid, nullptr);
        EXPECT_EQ(world->mMaterialGrid, nullptr);
    }
}

TEST_F(WorldLevelFileTest, TheSampleLevelLoadsAndBuildsItsTerrain)
{
    // The sample is read from the source tree's Content folder, which is added beside the
    // temporary one.
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 2);
    world = std::make_unique<World>(0.8f, 80);
    ASSERT_TRUE(world->loadLevelImageOnly("/Tarrow/Levels/sample_cavern.png"));
    // 68 x 55 cells come from an image of 64 x 48 pixels. Changing the size of the sample changes
    // these numbers.
    EXPECT_EQ(world->mGrid->columns, 68);
    EXPECT_EQ(world->mGrid->rows, 55);
    EXPECT_FALSE(world->mIceCells.empty());
    EXPECT_FALSE(world->mAlgaeCells.empty());
    EXPECT_FALSE(world->mCoalCells.empty());
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        EXPECT_GT(liveParticles(f), 0) << f;
    }
    world->_initializeMaterialVBOs();
    world->rebuildPolygonsForGrid();
    int fill[4] = {0, 0, 0, 0};
    for (int i = 0; i < world->mFillVBOs->getCount(); ++i) {
        for (auto const& entry : (*world->mFillVBOs)[i]) {
            // Each block keeps its own counts by material, so they are summed over all blocks. The
            // array has room for keys 0 to 3.
            fill[entry.first] += entry.second.count;
        }
    }
    // The counts only have to be above zero, so the sample may be redrawn as long as it keeps some
    // dirt, rock and ice.
    EXPECT_GT(fill[TC::MT_DIRT], 0);
    EXPECT_GT(fill[TC::MT_ROCK], 0);
    EXPECT_GT(fill[TC::MT_ICE], 0);
}

}  // namespace
