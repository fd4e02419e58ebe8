// The earlier game's world drawn into the offscreen context and compared with
// a reference picture made from the level's own cells: every pixel whose cell
// and eight neighbours share one material must show that material's texture
// (or the backdrop where they are empty), on the smallest devices (fluids
// drawn straight to the screen) and on larger ones (fluids through their
// targets). Also: materials without a texture are not drawn, a block mesh far
// past the old vertex budget is drawn whole, and the shipped sample level
// draws with its shipped textures.
//
// The small level is 16 x 16 cells of 1 unit; the camera shows all of it on the
// 64 x 64 screen, 4 pixels a cell, world y up.
#include "earlier_game/world/KesselWorld.h"

#include "../Ostra/Graphics/GLTestFixture.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace KesselConstants;
using Kessel::World;
using Ostra::Color;
using Ostra::Vector2;

namespace {

Color const kDirt(200, 120, 40, 255);
Color const kRock(100, 150, 200, 255);
Color const kHighlight(180, 200, 220, 255);
Color const kShadow(40, 60, 90, 255);
Color const kBackdrop(0, 0, 90, 255);

std::vector<std::string> const kLevel = {
    "................",  //
    "................",  //
    "..DDDDDD..RRRR..",  //
    "..DDDDDD..RRRR..",  //
    "..DDDDDD..RRRR..",  //
    "..DDDDDD..RRRR..",  //
    "..DDDDDD..HHHH..",  //
    "..DDDDDD..HHHH..",  //
    "..DDDDDD..SSSS..",  //
    "..DDDDDD..SSSS..",  //
    "................",  //
    "................",  //
    "................",  //
    "................",  //
    "................",  //
    "................",  //
};

int codeOf(char c)
{
    switch (c) {
        case 'D': return MT_DIRT;
        case 'R': return MT_ROCK;
        case 'H': return MT_ROCK_HIGHLIGHT;
        case 'S': return MT_ROCK_SHADOW;
        default: return MT_EMPTY;
    }
}

class KesselWorldDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::ValueTweaker::resetForTests();
        Ostra::CurveManager::resetForTests();
        mSavedMemory = Ostra::PlatformManager::getInstancePtr()->mMemoryLevel;
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                               "/Content/Kessel",
                                                                           2);
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            world.reset();  // GL objects die while their context is current
            for (FluidDescription& d : FluidDescriptions) {
                d.colorTexture = Ostra::SharedPtr<Ostra::Texture>();
                d.overlayTexture = Ostra::SharedPtr<Ostra::Texture>();
                d.alphaTexture = Ostra::SharedPtr<Ostra::Texture>();
            }
            Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = mSavedMemory;
            Ostra::CurveManager::resetForTests();
            Ostra::ValueTweaker::resetForTests();
        }
        GLDrawingTest::TearDown();
    }

    // The level built from `rows` with solid-colour textures; `textures` terrain textures.
    World& make(std::vector<std::string> const& rows, size_t textures = 4)
    {
        int const w = static_cast<int>(rows[0].size());
        int const h = static_cast<int>(rows.size());
        std::vector<Color> pixels;
        for (std::string const& row : rows) {
            for (char c : row) {
                pixels.push_back(LevelEditorPalette[codeOf(c)]);
            }
        }
        world = std::make_unique<World>(1.0f, std::max(w, 80));
        Color const colours[4] = {kDirt, kRock, kHighlight, kShadow};
        char const* names[4] = {"dirt", "rock", "hilight", "shadow"};
        for (size_t i = 0; i < textures; ++i) {
            world->mTerrainTextures.push_back(solidTexture(names[i], colours[i]));
        }
        world->mBGTileTexture = solidTexture("bg", kBackdrop);
        EXPECT_TRUE(world->buildLevelFromPixels(w, h, w, pixels));
        world->_initializeMaterialVBOs();
        world->rebuildPolygonsForGrid();
        mCentre = Vector2(0, 0);
        mSize = Vector2(static_cast<float>(w), static_cast<float>(h));
        return *world;
    }

    // One frame as the play screen runs it: the fluid targets on larger devices, then the world.
    void frame(int flags)
    {
        Ostra::SpriteBatch::setCameraProjectionMatrix(mCentre, mSize);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        if ((flags & World::DF_FLUIDS) && Kessel::Fluids::memoryClass() > 64) {
            mBatch.flush();
            world->mFluids->renderOffscreenTargets(mBatch, mCentre, mSize);
            Ostra::GraphicsGL::setViewport(0, 0, kSize, kSize);
            Ostra::SpriteBatch::setCameraProjectionMatrix(mCentre, mSize);
            mBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        }
        world->draw(&mBatch, mCentre, mSize, flags);
        mBatch.flush();
        drawn();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The reference colour of a pixel, or false where the pixel is near a border.
    bool reference(int px, int py, Color& out)
    {
        int const cols = world->mMaterialGrid->getWidth();
        int const rows = world->mMaterialGrid->getHeight();
        float const wx = mCentre.X - mSize.X / 2.0f + (static_cast<float>(px) + 0.5f) * mSize.X / kSize;
        float const wy = mCentre.Y + mSize.Y / 2.0f - (static_cast<float>(py) + 0.5f) * mSize.Y / kSize;
        int const x = static_cast<int>(std::floor(wx - world->mGrid->origin.X));
        int const y = static_cast<int>(std::floor(world->mGrid->origin.Y - wy));
        if (x < 0 || y < 0 || x >= cols || y >= rows || wy < mPoolTop) {
            return false;
        }
        int const m = world->mMaterialGrid->get(x, y).material;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                int const nx = std::min(cols - 1, std::max(0, x + dx));
                int const ny = std::min(rows - 1, std::max(0, y + dy));
                if (world->mMaterialGrid->get(nx, ny).material != m) {
                    return false;
                }
            }
        }
        Color const colours[5] = {kBackdrop, kDirt, kRock, kHighlight, kShadow};
        out = m <= MT_ROCK_SHADOW ? colours[m] : Color::Black;
        return true;
    }

    // Share of the compared pixels that match the reference, and how many were compared.
    double matchShare(int& compared, int tolerance = 8)
    {
        compared = 0;
        int matched = 0;
        for (int py = 0; py < kSize; ++py) {
            for (int px = 0; px < kSize; ++px) {
                Color expected;
                if (!reference(px, py, expected)) {
                    continue;
                }
                ++compared;
                matched += near(pixel(px, py), expected, tolerance) ? 1 : 0;
            }
        }
        return compared ? static_cast<double>(matched) / compared : 0.0;
    }

    std::unique_ptr<World> world;
    Ostra::SpriteBatch mBatch;
    Vector2 mCentre;
    Vector2 mSize;
    float mPoolTop = -1e9f;  // world height below which the fluids may show; not compared
    int mSavedMemory = 0;
};

TEST_F(KesselWorldDrawTest, TheTerrainMatchesItsReferenceOnEveryDeviceClass)
{
    for (int memoryClass : {64, 128, 256, 1024}) {
        Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = memoryClass;
        Kessel::GameSettings::loadFluidTextures();
        World& w = make(kLevel);
        // A pool of water below the terrain, where nothing else is drawn (not compared).
        mPoolTop = -2.5f;
        for (int i = 0; i < 40; ++i) {
            w.mFluids->addParticle(FT_WATER, FluidDescriptions[FT_WATER].particleMass,
                                   Vector2(-4.0f + 0.2f * static_cast<float>(i), -5.0f), 60.0f);
        }
        frame(World::DF_TERRAIN | World::DF_FLUIDS);
        frame(World::DF_TERRAIN | World::DF_FLUIDS);  // the fluids show what the previous frame wrote
        int compared = 0;
        double const share = matchShare(compared);
        EXPECT_GT(compared, 900) << memoryClass;
        EXPECT_GE(share, 0.97) << "memory class " << memoryClass;
        // Dirt and rock outlines show at the borders: the dirt's top edge (y = 6) is in its colour.
        EXPECT_TRUE(near(pixel(20, 7), Color(240, 177, 121, 255), 12)) << memoryClass;
        // The water shows below the terrain.
        EXPECT_FALSE(near(pixel(32, 52), kBackdrop, 20)) << "memory class " << memoryClass;
    }
}

TEST_F(KesselWorldDrawTest, MaterialsWithoutATextureAreNotDrawn)
{
    make(kLevel, 1);
    frame(World::DF_TERRAIN);
    EXPECT_TRUE(near(pixel(20, 20), kDirt, 8));
    EXPECT_TRUE(near(pixel(48, 16), kBackdrop, 8)) << "rock has no texture: the backdrop shows";
}

TEST_F(KesselWorldDrawTest, WithoutTheTerrainFlagOnlyTheBackdropShows)
{
    make(kLevel);
    frame(World::DF_FLUIDS | World::DF_OBJECTS);
    EXPECT_TRUE(near(pixel(20, 20), kBackdrop, 8));
    EXPECT_TRUE(near(pixel(48, 16), kBackdrop, 8));
}

TEST_F(KesselWorldDrawTest, ABlockOfSingleCellsIsDrawnWhole)
{
    // Rock and highlight in a checkerboard: over 3,000 fill vertices in one block.
    std::vector<std::string> rows(16, std::string(16, 'R'));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = (x + y) % 2 ? 'H' : 'R';
        }
    }
    std::vector<std::string> level(32, std::string(32, 'R'));
    for (size_t y = 0; y < 32; ++y) {
        for (size_t x = 0; x < 32; ++x) {
            level[y][x] = rows[y % 16][x % 16];
        }
    }
    World& w = make(level);
    ASSERT_GT(w.mFillVBOs->get(0, 0).at(MT_ROCK).vertexCount, MATERIAL_FILL_MAX_VERTS);
    mCentre = Vector2(0, 0);
    mSize = Vector2(32, 32);  // 2 pixels a cell
    frame(World::DF_TERRAIN);
    // The last rows of the block come last in the mesh: they are drawn too.
    for (int y : {29, 30, 31}) {
        for (int x = 0; x < 32; x += 3) {
            Color const expected = (x + y) % 2 ? kHighlight : kRock;
            EXPECT_TRUE(near(pixel(2 * x + 1, 2 * y + 1), expected, 8)) << x << "," << y;
        }
    }
}

TEST_F(KesselWorldDrawTest, TheSampleLevelDrawsWithItsShippedTextures)
{
    world = std::make_unique<World>(0.8f, 80);
    auto texture = [](std::string const& name) {
        return Ostra::TextureManager::getManager()->getTexture(name, Ostra::SharedPtr<Ostra::Callback>(),
                                                               Ostra::FileManager::PP_NO_TAGS, false);
    };
    for (char const* name : {"/Textures/dirt.jpg", "/Textures/rock.jpg", "/Textures/rock_hilight.jpg",
                             "/Textures/rock_shadow.jpg"}) {
        world->mTerrainTextures.push_back(texture(name));
        EXPECT_TRUE(world->mTerrainTextures.back()->isLoaded()) << name;
    }
    world->mBGTileTexture = texture("/Textures/bg_tile.jpg");
    world->mBGTileBrightTexture = texture("/Textures/bg_tile_bright.jpg");
    EXPECT_TRUE(world->mBGTileTexture->isLoaded());
    Kessel::GameSettings::loadFluidTextures();
    EXPECT_TRUE(FluidDescriptions[FT_WATER].colorTexture->isLoaded());
    world->loadLevel("/Levels/sample_basin.png", Ostra::SharedPtr<Ostra::Callback>());
    ASSERT_FALSE(world->mLevelImageMissing);
    mCentre = Vector2(0, 0);
    mSize = Vector2(52, 52);
    frame(World::DF_TERRAIN | World::DF_FLUIDS);
    frame(World::DF_TERRAIN | World::DF_FLUIDS);
    // Dirt fills the middle of the basin in its brown; the rock frame is slate.
    Color const dirt = pixel(32, 36);
    EXPECT_GT(dirt.R, dirt.B + 20) << "brown earth";
    Color const rock = pixel(3, 32);
    EXPECT_LT(std::abs(rock.R - rock.B), 40) << "grey slate";
}

}  // namespace
