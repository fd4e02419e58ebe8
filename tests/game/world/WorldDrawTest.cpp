// A small level drawn into the offscreen context and read back: dirt, rock
// and ice in their textures, rock's shadow on dirt and its own rim, the
// backdrop only where nothing stands, water where its particles are, objects
// in front of the terrain, the hero only in a level with a portal; the
// backdrop's parallax; effect sprites and ribbons without layer flags;
// digging shows after the post-update; a context loss
// and drawing from client memory keep the picture; GL's state is left as the
// engine's record says.
//
// Level: image 22 x 11 (grid 26 x 18 cells of 0.8 units). Left a dirt block,
// right a rock block with dirt under it, empty below.
#include "WorldObjectTestSupport.h"

#include "../../Ostra/Graphics/GLTestFixture.h"

#include "game/objects/Portal.h"

#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Particles/RibbonParticleSet.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using Ostra::Color;
using Ostra::Vector2;
using Tarrow::GridCell;
using Tarrow::PositionTwoTextureColorVert;
using Tarrow::World;

namespace {

std::vector<std::string> const kLevel = {
    "......................",  //
    ".DDDDDDD....RRRRRRRR..",  //
    ".DDDDDDD....RRRRRRRR..",  //
    ".DDDDDDD....RRRRRRRR..",  //
    ".DDDDDDD....RRRRRRRR..",  //
    ".DDDDDDD....RRRRRRRR..",  //
    ".DDDDDDD....DDDDDDDD..",  //
    ".DDDDDDD....DDDDDDDD..",  //
    "............DDDDDDDD..",  //
    "............DDDDDDDD..",  //
    "......................",  //
};

Color const kDirt(200, 120, 40, 255);
Color const kRock(100, 150, 200, 255);
Color const kIce(230, 240, 250, 255);
Color const kBackdrop(0, 0, 90, 255);

Color scaled(Color const& c, float f)
{
    return Color(static_cast<uint8_t>(c.R * f), static_cast<uint8_t>(c.G * f), static_cast<uint8_t>(c.B * f), 255);
}

// Records the World's calls; paints a square of its colour in layer 1.
class DrawProbe : public WorldTest::ProbeObject {
public:
    DrawProbe(std::vector<std::string>* log, Vector2 centre, Color colour)
        : ProbeObject(log, "probe", centre, 0.5f, Tarrow::KIND_PLAIN), mColour(colour)
    {
    }
    void drawBackground(Ostra::SpriteBatch*, DrawLayer layer, bool, float) override
    {
        note("bg" + std::to_string(layer));
    }
    void draw(Ostra::SpriteBatch* batch, DrawLayer layer, bool, float) override
    {
        note("draw" + std::to_string(layer));
        if (layer == DRAW_LAYER_MID) {
            batch->drawQuadColored(getWorldPosition(), 0.0f, Vector2(1.6f, 1.6f), mColour);
        }
    }
    Color mColour;
};

// Paints a square of its colour as its background (behind the terrain).
class BackgroundProbe : public WorldTest::ProbeObject {
public:
    BackgroundProbe(std::vector<std::string>* log, Vector2 centre, Color colour)
        : ProbeObject(log, "background", centre, 0.5f, Tarrow::KIND_PLAIN), mColour(colour)
    {
    }
    void drawBackground(Ostra::SpriteBatch* batch, DrawLayer layer, bool, float) override
    {
        if (layer == DRAW_LAYER_BACK) {
            batch->drawQuadColored(getWorldPosition(), 0.0f, Vector2(1.6f, 1.6f), mColour);
        }
    }
    Color mColour;
};

class WorldDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::ValueTweaker::resetForTests();
        mSavedMemory = Ostra::PlatformManager::getInstancePtr()->mMemoryLevel;
        Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = 64;  // fluids straight to the screen
        std::filesystem::create_directories(mDir.path() + "/Tarrow/Textures");
        writePng("Tarrow/Textures/material_outline_dirt.png", 2, 2, std::vector<Color>(4, Color(60, 30, 10, 255)));
        writePng("Tarrow/Textures/material_outline_rock.png", 2, 2, std::vector<Color>(4, Color(20, 20, 60, 255)));
        writePng("Tarrow/Textures/material_outline_ice.png", 2, 2, std::vector<Color>(4, Color(200, 255, 255, 255)));
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            world.reset();  // GL objects die while their context is current
            Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = mSavedMemory;
            Ostra::ValueTweaker::resetForTests();
        }
        GLDrawingTest::TearDown();
    }

    // The level built the way loading builds it, meshes in GL buffers.
    void buildLevel(std::vector<std::string> const& rows = kLevel)
    {
        world = std::make_unique<World>(0.8f, 80);
        int const w = static_cast<int>(rows[0].size());
        int const h = static_cast<int>(rows.size());
        ASSERT_TRUE(world->buildLevelFromPixels(w, h, w, WorldTest::pixelsOf(rows)));
        world->mMaterialTextures = {solidTexture("dirt", kDirt), solidTexture("rock", kRock),
                                    solidTexture("ice", kIce)};
        world->mRockBackdrop = solidTexture("backdrop", kBackdrop);
        world->_initializeMaterialVBOs();
        world->_setupRenderTextureBuffer();
        ASSERT_TRUE(world->mRockRTT.get());
        world->rebuildPolygonsForGrid();
    }

    Vector2 cell(int c, int r) const { return world->mGrid->getCellPos(GridCell(c, r)); }

    // Every block rebuilt once the way a frame rebuilds flagged ones. The
    // first such rebuild may give other meshes than the level's whole build
    // (the blocks' collision status is then set by their own segments only);
    // later ones give the same meshes again.
    void rebuildEveryBlock()
    {
        for (int i = 0; i < world->mVisBlockRedraw->getCount(); ++i) {
            (*world->mVisBlockRedraw)[i] = 1;
        }
        world->postUpdate(1.0f / 60.0f);
    }

    // A water drop `size` units across.
    void water(Vector2 at, float size)
    {
        int const i = world->mFluids->addParticle(TC::FT_WATER, TC::FluidDescriptions[TC::FT_WATER].mass, at, 0.0f);
        ASSERT_GE(i, 0);
        world->mFluids->getParticlesForFluid(TC::FT_WATER)->mParticles[i].mSize = Vector2(size, size);
    }

    void show(Vector2 centre, Vector2 size, int flags = World::DF_TERRAIN | World::DF_FLUIDS | World::DF_OBJECTS)
    {
        mCentre = centre;
        mSize = size;
        Ostra::SpriteBatch::setCameraProjectionMatrix(centre, size);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        world->draw(&mBatch, centre, size, flags);
        EXPECT_EQ(mBatch.getBatchMode(), Ostra::SpriteBatch::BM_LAYERED_OPTIMAL) << "handed back started";
        mBatch.flush();
        drawn();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The right part: rock, the dirt under it, the empty column right of it.
    void showRight() { show(cell(18, 5), Vector2(10.4f, 10.4f)); }
    // The left part: the dirt block, the gap, the empty rows below.
    void showLeft() { show(cell(8, 8), Vector2(10.4f, 10.4f)); }

    // The frame show(centre, size) draws with the terrain painted directly,
    // the last view forgotten as on a level's first frame.
    std::vector<unsigned char> directFrame(Vector2 centre, Vector2 size)
    {
        world->mTerrainLastView = World::TerrainCacheKey();
        show(centre, size);
        return sContext->readPixels();
    }
    std::vector<unsigned char> directLeftFrame() { return directFrame(cell(8, 8), Vector2(10.4f, 10.4f)); }

    // The screen pixel showing world position `p` under the last camera.
    Color at(Vector2 const& p)
    {
        int const x = static_cast<int>((p.X - (mCentre.X - mSize.X / 2)) / mSize.X * kSize);
        int const y = static_cast<int>(((mCentre.Y + mSize.Y / 2) - p.Y) / mSize.Y * kSize);
        EXPECT_TRUE(x >= 0 && x < kSize && y >= 0 && y < kSize) << "off screen: " << p.X << ", " << p.Y;
        return pixel(std::max(0, std::min(kSize - 1, x)), std::max(0, std::min(kSize - 1, y)));
    }

    std::vector<std::string> log;  // the probes' calls; outlives the World that deletes them
    std::unique_ptr<World> world;
    Ostra::SpriteBatch mBatch;
    Vector2 mCentre;
    Vector2 mSize;
    int mSavedMemory = 0;
};

TEST_F(WorldDrawTest, TerrainShowsItsTexturesWithRockShadowAndRimOverTheBackdrop)
{
    buildLevel();
    showRight();
    EXPECT_TRUE(near(at(cell(15, 2)), kRock)) << "rock whose shifted silhouette is rock: fully lit";
    EXPECT_TRUE(near(at(cell(20, 2)), scaled(kRock, 200.0f / 255.0f), 4)) << "rock's rim, where its shifted "
                                                                            "silhouette is absent";
    // The rock target spreads the level over its power-of-two texels (128 x 128
    // for 26 x 18 cells): dirt samples it 1.46 cells left and 0.84 cells up, so
    // the shadow reaches under the rock's band (which ends 0.53 cells below it).
    Vector2 const underBand = cell(17, 7) + Vector2(0.0f, 0.8f * 0.65f);
    EXPECT_TRUE(near(at(underBand), scaled(kDirt, 140.0f / 255.0f), 4)) << "dirt in rock's shadow";
    EXPECT_TRUE(near(at(cell(17, 9)), kDirt)) << "dirt out of the shadow";
    EXPECT_TRUE(near(at(cell(23, 3)), kBackdrop)) << "the backdrop only where nothing stands";
    EXPECT_FALSE(world->mRockRTTDirty);
}

// Materials are drawn only as far as the list of their textures reaches:
// with the dirt texture alone, rock and ice are not drawn.
TEST_F(WorldDrawTest, AMaterialBeyondTheTextureListIsNotDrawn)
{
    buildLevel();
    world->mMaterialTextures.resize(1);
    showRight();
    EXPECT_TRUE(near(at(cell(15, 2)), kBackdrop)) << "no rock";
    EXPECT_TRUE(near(at(cell(17, 9)), kDirt));
}

TEST_F(WorldDrawTest, DirtEmptyCellsAndWaterEachShowWhereTheyAre)
{
    buildLevel();
    water(cell(6, 13), 1.6f);
    showLeft();
    EXPECT_TRUE(near(at(cell(6, 4)), kDirt));
    EXPECT_TRUE(near(at(cell(11, 3)), kBackdrop)) << "between dirt and rock";
    EXPECT_TRUE(near(at(cell(6, 13)), TC::FluidDescriptions[TC::FT_WATER].innerColor, 6))
        << "water in front of the backdrop";
    EXPECT_TRUE(near(at(cell(12, 13)), kBackdrop)) << "no water away from its particle";

    // Water behind terrain stays hidden: the terrain is nearer.
    water(cell(6, 4), 1.6f);
    showLeft();
    EXPECT_TRUE(near(at(cell(6, 4)), kDirt));
}

// Where the fluids refract what lies behind them, that is the bright backdrop
// (with the objects' backgrounds), not the dark one behind the terrain: inside
// a drop the water's colour plus 150/255 of it.
TEST_F(WorldDrawTest, BehindRefractingWaterLiesTheBrightBackdrop)
{
    Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = 512;  // fluids through their targets
    buildLevel();
    Color const bright(0, 170, 0, 255);
    world->mRockBackdropBright = solidTexture("bright", bright);
    water(cell(6, 13), 3.2f);
    showLeft();
    ASSERT_TRUE(world->mFluids->mBackgroundTarget.get());
    Color const inner = TC::FluidDescriptions[TC::FT_WATER].innerColor;
    auto add = [](int over, int under) { return std::min(255, over + under * 150 / 255); };
    Color const expected(add(inner.R, bright.R), add(inner.G, bright.G), add(inner.B, bright.B), 255);
    // The 16-bit targets round each channel to steps of 17.
    EXPECT_TRUE(near(at(cell(6, 13)), expected, 20)) << "inside the drop";
    EXPECT_TRUE(near(at(cell(12, 13)), kBackdrop)) << "no water away from its particle";
}

// The hero comes out of a portal: a level without one never shows it, and it
// is drawn after the objects of its layer only when that layer is 0, 1 or 2.
TEST_F(WorldDrawTest, TheHeroIsDrawnOnlyInALevelWithAPortalAndInItsLayer)
{
    buildLevel();
    Color const kHero(250, 0, 250, 255);
    writePng("Hero/hero.png", 4, 4, std::vector<Color>(16, kHero));
    mDir.write("Hero/atlas.xml",
               "<ImageList imgSize=\"4 4\" file=\"/Hero/hero.png\" textureBasePath=\"/Hero/\">"
               "<Image name=\"body.png\" rect=\"0 0 4 4\"/></ImageList>");
    mDir.write("Hero/body.xml",
               "<Sprite><Animation name=\"stand\" playbackMode=\"once\" fps=\"1\" textureBasePath=\"/Hero/\" "
               "atlas=\"/Hero/atlas.xml\"><Frame name=\"body.png\"/></Animation></Sprite>");
    mDir.write("Hero/skeleton.xml", "<Skeleton name=\"hero\"><Bone name=\"root\">"
                                    "<Sprite name=\"body\" relativePath=\"/Hero/body.xml\" localLayer=\"0\"/>"
                                    "</Bone></Skeleton>");
    Ostra::SkeletonActor hero;
    hero.loadSkeleton("hero", "/Hero/skeleton.xml");
    ASSERT_NE(hero.getSkeleton(), nullptr);
    hero.setPosition(cell(6, 13));
    world->mHeroActor = &hero;
    Tarrow::Portal portal(cell(18, 13), 0.0f, Vector2(1, 1));

    struct Case {
        bool portal;
        int layer;
        bool shown;
    };
    for (Case const c : {Case{false, 1, false}, Case{true, 0, true}, Case{true, 1, true}, Case{true, 2, true},
                         Case{true, 3, false}, Case{true, -1, false}}) {
        world->mPortals.clear();
        if (c.portal) {
            world->mPortals.push_back(&portal);
        }
        world->mHeroDrawLayer = c.layer;
        showLeft();
        EXPECT_EQ(near(at(cell(6, 13)), kHero), c.shown) << c.portal << " " << c.layer;
        EXPECT_TRUE(near(at(cell(12, 13)), kBackdrop)) << "the hero is small";
    }
    world->mPortals.clear();
    world->mHeroActor = nullptr;
}

// The backdrop scrolls at 0.7 of the camera's speed around the middle of its
// picture: four stripes spanning the view move on by one stripe when the
// camera moves by a quarter of the span over 0.7, in either direction.
TEST_F(WorldDrawTest, TheBackdropScrollsAtSevenTenthsOfTheCameraAroundItsMiddle)
{
    world = std::make_unique<World>(0.8f, 80);
    Color const stripes[] = {Color(200, 0, 0, 255), Color(0, 200, 0, 255), Color(0, 0, 200, 255),
                             Color(200, 200, 0, 255)};
    writePng("T/stripes.png", 4, 1, std::vector<Color>(std::begin(stripes), std::end(stripes)));
    world->mRockBackdrop = texture("/T/stripes.png");
    float const span = 8.0f;
    world->mBackdropScale = 1.0f / span;
    float const oneStripe = 0.25f * span / 0.7f;
    struct Case {
        float stripesMoved;
        int firstShown;  // the stripe at the view's left edge
    };
    for (Case const c : {Case{0.0f, 0}, Case{1.0f, 1}, Case{-1.0f, -1}}) {
        show(Vector2(c.stripesMoved * oneStripe, 3.0f * c.stripesMoved), Vector2(span, span), 0);
        for (int quarter = 0; quarter < 4; ++quarter) {
            int const stripe = c.firstShown + quarter;
            if (stripe >= 0 && stripe < 4) {
                EXPECT_TRUE(near(pixel(8 + 16 * quarter, 32), stripes[stripe], 12))
                    << c.stripesMoved << " " << quarter;
            }
        }
    }
}

// Effect sprites, the glow on top and both sets of wind ribbons are drawn
// whatever the layer flags.
TEST_F(WorldDrawTest, EffectGlowAndRibbonSpritesAreDrawnWithoutFlags)
{
    buildLevel();
    world->mEffectTextures = {solidTexture("effect", Color::Red), solidTexture("glow", Color::Green)};
    world->mWindRibbonTexture = solidTexture("ribbon", Color::Yellow);
    delete world->mEffectParticles;
    delete world->mGlowParticles;
    world->mEffectParticles = new Ostra::ParticleSet(4);
    world->mGlowParticles = new Ostra::ParticleSet(4);
    for (Ostra::RibbonParticleSet<10>*& ribbons : world->mWindRibbons) {
        delete ribbons;
        ribbons = new Ostra::RibbonParticleSet<10>(4);
    }
    // Lifetime -1: drawn whole, as placed.
    int index = -1;
    Vector2 const size(1.6f, 1.6f);
    ASSERT_TRUE(world->mEffectParticles->addParticle(1.0f, cell(6, 13), cell(6, 13), 0.0f, size, Vector2::Zero,
                                                     Vector2::Zero, -1.0f, 0.0f, 0, index));
    ASSERT_TRUE(world->mGlowParticles->addParticle(1.0f, cell(12, 13), cell(12, 13), 0.0f, size, Vector2::Zero,
                                                   Vector2::Zero, -1.0f, 0.0f, 1, index));
    ASSERT_TRUE(world->mWindRibbons[0]->addParticle(1.0f, cell(3, 13), cell(3, 13), 0.0f, size, Vector2::Zero,
                                                    Vector2::Zero, -1.0f, 0.0f, 36, index));
    ASSERT_TRUE(world->mWindRibbons[1]->addParticle(1.0f, cell(9, 13), cell(9, 13), 0.0f, size, Vector2::Zero,
                                                    Vector2::Zero, -1.0f, 0.0f, 36, index));
    show(cell(8, 8), Vector2(10.4f, 10.4f), 0);
    EXPECT_TRUE(near(at(cell(6, 13)), Color::Red));
    EXPECT_TRUE(near(at(cell(12, 13)), Color::Green));
    EXPECT_TRUE(near(at(cell(3, 13)), Color::Yellow)) << "the first ribbon set";
    EXPECT_TRUE(near(at(cell(9, 13)), Color::Yellow)) << "the second ribbon set";
}

TEST_F(WorldDrawTest, IceCoversTheMaterialsBeforeIt)
{
    std::vector<std::string> rows = kLevel;
    for (int r = 2; r <= 5; ++r) {
        rows[static_cast<size_t>(r)].replace(1, 7, "IIIIIII");
    }
    buildLevel(rows);
    showLeft();
    EXPECT_TRUE(near(at(cell(6, 4)), kIce));
}

TEST_F(WorldDrawTest, DugCellsAreEmptyAfterThePostUpdateNotBefore)
{
    buildLevel();
    showLeft();
    ASSERT_TRUE(near(at(cell(9, 4)), kDirt));

    // A notch into the dirt block's right side.
    std::vector<TC::MaterialType> dug =
        world->_clearMaterialInCapsule(cell(9, 4), cell(9, 4), 1.2f, std::vector<int>{TC::MT_DIRT}, false, false);
    ASSERT_EQ(dug.size(), 1u);
    showLeft();
    EXPECT_TRUE(near(at(cell(9, 4)), kDirt)) << "the mesh changes at the post-update";

    world->postUpdate(1.0f / 60.0f);
    showLeft();
    EXPECT_TRUE(near(at(cell(9, 4)), kBackdrop));
    EXPECT_TRUE(near(at(cell(5, 4)), kDirt)) << "what was not dug stays";
}

TEST_F(WorldDrawTest, ANewGraphicsContextAndClientMemoryBuffersKeepThePicture)
{
    buildLevel();
    water(cell(6, 13), 1.6f);
    showRight();
    std::vector<unsigned char> const before = sContext->readPixels();

    world->recreateGraphicsContext();
    EXPECT_TRUE(world->mRockRTTDirty);
    showRight();
    EXPECT_EQ(sContext->readPixels(), before) << "after recreateGraphicsContext";

    // Without GL buffers the same meshes are drawn from the CPU copies.
    world->_cleanupVboVao();
    for (int i = 0; i < world->mFillVBOs->getCount(); ++i) {
        for (int m = TC::MT_DIRT; m <= TC::MT_ICE; ++m) {
            World::VBOData fill;
            fill.capacity = TC::MATERIAL_FILL_MAX_VERTS;
            World::VBOData edge;
            edge.capacity = TC::MATERIAL_EDGE_MAX_VERTS;
            (*world->mFillVBOs)[i][m] = fill;
            (*world->mEdgeVBOs)[i][m] = edge;
        }
    }
    world->rebuildPolygonsForGrid();
    world->mRockRTTDirty = true;
    showRight();
    EXPECT_EQ(sContext->readPixels(), before) << "from client memory";
}

// The rock silhouette is sampled shifted and turned: smoothly, and without
// wrapping round to the far side of the level; so again after a context loss.
TEST_F(WorldDrawTest, TheRockTargetIsSampledLinearlyAndClampedAtItsEdges)
{
    buildLevel();
    for (bool recreated : {false, true}) {
        SCOPED_TRACE(recreated ? "after recreateGraphicsContext" : "as loaded");
        if (recreated) {
            world->recreateGraphicsContext();
        }
        ASSERT_TRUE(world->mRockRTT.get());
        Ostra::GraphicsGL::bindTexture(world->mRockRTT->getName());
        for (GLenum which : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
            GLint value = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
            EXPECT_EQ(value, GL_LINEAR) << std::hex << which;
        }
        for (GLenum which : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
            GLint value = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
            EXPECT_EQ(value, GL_CLAMP_TO_EDGE) << std::hex << which;
        }
    }
}

TEST_F(WorldDrawTest, WithoutFlagsOnlyTheBackdropAndSpritesAreDrawn)
{
    buildLevel();
    water(cell(6, 13), 1.6f);
    world->mObjects.push_back(new DrawProbe(&log, cell(11, 3), Color::Green));
    show(cell(8, 8), Vector2(10.4f, 10.4f), 0);
    EXPECT_TRUE(near(at(cell(6, 4)), kBackdrop));
    EXPECT_TRUE(near(at(cell(6, 13)), kBackdrop));
    EXPECT_TRUE(log.empty());
}

TEST_F(WorldDrawTest, ObjectsDrawInFrontOfTheTerrainInTheirLayersAndBehindTheWater)
{
    buildLevel();
    world->mObjects.push_back(new DrawProbe(&log, cell(6, 4), Color::Green));
    showLeft();
    EXPECT_TRUE(near(at(cell(6, 4)), Color::Green)) << "the object covers the dirt";
    std::vector<std::string> const expected = {"probe bg0",   "probe bg1",   "probe bg2",
                                               "probe draw0", "probe draw1", "probe draw2"};
    EXPECT_EQ(log, expected);

    // With render targets the fluids ask the World for the scene behind the
    // water: the bright backdrop and the objects' backgrounds once more.
    log.clear();
    Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = 512;
    world->mFluids->recreateGraphicsContext();
    water(cell(12, 13), 1.6f);
    showLeft();
    std::vector<std::string> const withTargets = {"probe bg0", "probe bg1", "probe bg2",   "probe bg0",
                                                  "probe bg1", "probe bg2", "probe draw0", "probe draw1",
                                                  "probe draw2"};
    EXPECT_EQ(log, withTargets);
}

TEST_F(WorldDrawTest, AGlowingCoalDotGlowsWithItsColourAndDotsWithoutPicturesAreSkipped)
{
    buildLevel();
    writePng("Tarrow/Textures/coal_glow.png", 2, 2, std::vector<Color>(4, Color::White));
    world->mCoalCells.clear();
    world->mMaterialGrid->get(11, 3).material = TC::MT_COAL;
    world->_addCoalDot(GridCell(11, 3));
    ASSERT_TRUE(world->mCoalCells.begin()->second.glows);
    world->mCoalCells.begin()->second.glowPhase = 0.0f;
    world->mAlgaeCells[GridCell(12, 3)] = World::AlgaeDot();  // no algae pictures at all
    showLeft();
    Tarrow::World::CoalDot const& dot = world->mCoalCells.begin()->second;
    // (61, 52, 35, 39) blended with one / one minus source alpha over the backdrop.
    Vector2 const glowAt(dot.position.X, dot.position.Y - 0.75f * dot.size.Y);
    EXPECT_TRUE(near(at(glowAt), Color(61, 52, static_cast<int>(35 + 90 * (1.0f - 39.0f / 255.0f)), 255), 4));
}

TEST_F(WorldDrawTest, AlgaeAndCoalDotsShowTheirPictures)
{
    // Every variant a dot can take has a picture, so no dot is left out.
    for (int i = 1; i <= 5; ++i) {
        writePng("Tarrow/Textures/part_algae_" + std::to_string(i) + ".png", 2, 2,
                 std::vector<Color>(4, Color::Green));
        writePng("Tarrow/Textures/part_coal_" + std::to_string(i) + ".png", 2, 2, std::vector<Color>(4, Color::Red));
    }
    buildLevel();
    ASSERT_EQ(world->mAlgaeTextures.size(), 5u);
    ASSERT_EQ(world->mCoalTextures.size(), 5u);
    world->mAlgaeCells.clear();
    world->mCoalCells.clear();
    world->_addAlgaeDot(GridCell(12, 3));
    world->mMaterialGrid->get(6, 3).material = TC::MT_COAL;
    world->_addCoalDot(GridCell(6, 3));
    world->mCoalCells.begin()->second.glows = false;
    showLeft();
    EXPECT_TRUE(near(at(cell(12, 3)), Color::Green));
    EXPECT_TRUE(near(at(cell(6, 3)), Color::Red));
}

TEST_F(WorldDrawTest, AfterDrawingGLStateMatchesTheEnginesRecord)
{
    buildLevel();
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    showRight();
    showRight();  // the second frame at rest comes from the screen cache, backdrop and all
    ASSERT_TRUE(world->mBackdropWithTerrain);
    GLboolean masks[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, masks);
    EXPECT_TRUE(masks[0] && masks[1] && masks[2] && masks[3]);
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_TRUE(depthMask);

    Ostra::GraphicsGL::State const* state = Ostra::GraphicsGL::getState();
    for (int unit = 0; unit < 2; ++unit) {
        SCOPED_TRACE(unit);
        Ostra::GraphicsGL::setActiveTexture(unit);
        GLint mode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        EXPECT_EQ(mode, GL_MODULATE);
        EXPECT_EQ(state->textures[unit].envMode, Ostra::VCBM_MODULATE);
    }
    expectTextureUnitsAsRecorded();
    EXPECT_FALSE(state->textures[1].enabled) << "unit 1 is off";
    EXPECT_FALSE(state->textures[1].texCoordArrayEnabled) << "no stale coordinate array on unit 1";
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    GLint buffer = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    EXPECT_EQ(buffer, 0);
}

// The terrain of a view at rest is copied from a cache painted on its second
// frame; the first frame of a view is painted directly. Forgetting the last
// view makes the next frame a direct one again.
TEST_F(WorldDrawTest, ACachedTerrainFrameMatchesTheDirectOneAfterDiggingToo)
{
    buildLevel();
    water(cell(6, 13), 1.6f);
    world->mObjects.push_back(new DrawProbe(&log, cell(11, 3), Color::Green));
    std::vector<unsigned char> const first = directLeftFrame();
    EXPECT_FALSE(world->mScreenTerrain.valid);
    showLeft();
    ASSERT_TRUE(world->mScreenTerrain.valid) << "the second frame of a view at rest uses the cache";
    EXPECT_EQ(sContext->readPixels(), first);
    showLeft();
    EXPECT_EQ(sContext->readPixels(), first) << "copied without repainting";

    // A notch dug out of the dirt block: only its box is repainted (this
    // small screen lets it be all of it), and the result is what painting
    // everything gives.
    world->mTerrainRepaintShare = 1.0f;
    world->_clearMaterialInCapsule(cell(9, 4), cell(9, 4), 1.2f, std::vector<int>{TC::MT_DIRT}, false, false);
    world->postUpdate(1.0f / 60.0f);
    EXPECT_FALSE(world->mScreenTerrain.stale.empty());
    showLeft();
    EXPECT_TRUE(world->mScreenTerrain.stale.empty());
    EXPECT_TRUE(near(at(cell(9, 4)), kBackdrop)) << "the dug cell";
    std::vector<unsigned char> const cached = sContext->readPixels();
    EXPECT_NE(cached, first);
    EXPECT_EQ(cached, directLeftFrame());
}

// Between two views the whole level is copied from its own cache, at least a
// texel a pixel: each material and the empty cells show where they are, within
// a pixel of the direct painting, and the terrain still hides what lies behind it.
TEST_F(WorldDrawTest, AMovingViewShowsTheTerrainFromTheLevelCache)
{
    buildLevel();
    water(cell(6, 4), 1.6f);  // behind the dirt
    showRight();
    Vector2 const centre = cell(13, 6);
    Vector2 const size(14.4f, 14.4f);
    show(centre, size);
    ASSERT_TRUE(world->mLevelTerrain.valid);
    ASSERT_FALSE(world->mScreenTerrain.valid);
    EXPECT_GE(world->mLevelTerrain.texelsPerUnit, kSize / size.X);
    std::vector<unsigned char> const moving = sContext->readPixels();
    EXPECT_TRUE(near(at(cell(6, 4)), kDirt)) << "water behind the dirt stays hidden";
    EXPECT_TRUE(near(at(cell(15, 2)), kRock));
    EXPECT_TRUE(near(at(cell(17, 9)), kDirt));
    EXPECT_TRUE(near(at(cell(11, 3)), kBackdrop));

    std::vector<unsigned char> const painted = directFrame(centre, size);
    ASSERT_EQ(moving.size(), painted.size());
    int differing = 0;
    for (size_t i = 0; i < painted.size(); i += 4) {
        int d = 0;
        for (size_t k = 0; k < 3; ++k) {
            d = std::max(d, std::abs(static_cast<int>(moving[i + k]) - static_cast<int>(painted[i + k])));
        }
        differing += d > 8 ? 1 : 0;
    }
    // Only pixels along the materials' borders may differ (a pixel's shift).
    EXPECT_LT(differing, kSize * kSize / 10) << differing << " of " << kSize * kSize;

    // Digging while the view moves repaints the level cache's part of it...
    world->mTerrainRepaintShare = 4.0f;
    world->_clearMaterialInCapsule(cell(17, 9), cell(17, 9), 1.2f, std::vector<int>{TC::MT_DIRT}, false, false);
    world->postUpdate(1.0f / 60.0f);
    show(centre + Vector2(0.5f, 0.0f), size);
    ASSERT_TRUE(world->mLevelTerrain.valid);
    EXPECT_TRUE(world->mLevelTerrain.stale.empty());
    EXPECT_TRUE(near(at(cell(17, 9)), kBackdrop)) << "the dug cell";
    EXPECT_TRUE(near(at(cell(20, 9)), kDirt)) << "what was not dug stays";

    // ...unless that is more than the view: then the frame is painted
    // directly and the cache whole in the next frame without changes.
    world->mTerrainRepaintShare = 0.5f;
    world->_clearMaterialInCapsule(cell(20, 9), cell(20, 9), 1.2f, std::vector<int>{TC::MT_DIRT}, false, false);
    world->postUpdate(1.0f / 60.0f);
    show(centre, size);
    EXPECT_FALSE(world->mLevelTerrain.valid);
    EXPECT_TRUE(near(at(cell(20, 9)), kBackdrop));
    show(centre + Vector2(0.5f, 0.0f), size);
    EXPECT_TRUE(world->mLevelTerrain.valid);
    EXPECT_TRUE(near(at(cell(20, 9)), kBackdrop));
    EXPECT_TRUE(near(at(cell(17, 9)), kBackdrop));
}

// A level of 3 x 2 blocks: dirt with rock bands and open pockets, so that
// every block has strips and outlines of both materials.
std::vector<std::string> wideLevel(int columns = 70, int rowCount = 40)
{
    std::vector<std::string> rows;
    for (int r = 0; r < rowCount; ++r) {
        std::string row;
        for (int c = 0; c < columns; ++c) {
            bool const pocket = (c / 6 + r / 5) % 4 == 0 && c % 6 != 0 && r % 5 != 0;
            bool const rock = (r / 4) % 3 == 1 && (c / 9) % 2 == 0;
            row += pocket ? '.' : rock ? 'R' : 'D';
        }
        rows.push_back(row);
    }
    return rows;
}

// Several notches dug far apart in one frame: each block's part is repainted
// on its own, the cache stays in use, and the frame is what painting the
// terrain directly gives, pixel for pixel.
TEST_F(WorldDrawTest, ScatteredDiggingRepaintsEachPartOfTheCacheAsDirectPaintingWould)
{
    buildLevel(wideLevel());
    rebuildEveryBlock();
    Vector2 const centre = world->mLevelBounds.getCenter();
    Vector2 const size(62.0f, 62.0f);
    std::vector<unsigned char> const before = directFrame(centre, size);
    show(centre, size);
    ASSERT_TRUE(world->mScreenTerrain.valid);

    GridCell const notches[] = {GridCell(14, 2), GridCell(69, 2), GridCell(24, 40), GridCell(54, 40)};
    for (GridCell const& n : notches) {
        ASSERT_EQ(world->mMaterialGrid->get(n.x, n.y).material, TC::MT_DIRT);
        world->_clearMaterialInCapsule(cell(n.x, n.y), cell(n.x, n.y), 2.0f, std::vector<int>{TC::MT_DIRT}, false,
                                       false);
    }
    world->mTerrainRepaintShare = 1.0f;
    world->postUpdate(1.0f / 60.0f);
    EXPECT_GE(world->mScreenTerrain.stale.boxes.size(), 3u) << "far-apart changes stay apart";
    show(centre, size);
    EXPECT_TRUE(world->mScreenTerrain.valid) << "repainted, not painted directly";
    EXPECT_TRUE(world->mScreenTerrain.stale.empty());
    std::vector<unsigned char> const cached = sContext->readPixels();
    for (GridCell const& n : notches) {
        EXPECT_TRUE(near(at(cell(n.x, n.y)), kBackdrop)) << "dug cell " << n.x << ", " << n.y;
    }
    EXPECT_NE(cached, before);
    EXPECT_EQ(cached, directFrame(centre, size));
}

// A notch where four blocks meet, and one a block's strip-reach away from a
// border: only the blocks whose meshes reach the repainted box are painted
// there again, and that must give every pixel direct painting gives.
TEST_F(WorldDrawTest, DiggingNearBlockBordersRepaintsAsDirectPaintingWould)
{
    buildLevel(wideLevel());
    rebuildEveryBlock();
    Vector2 const centre = world->mLevelBounds.getCenter();
    Vector2 const size(62.0f, 62.0f);
    int const block = 1 << TC::VIS_BLOCK_SHIFT_SIZE;
    // The dirt cell nearest `c`.
    auto dirtNear = [&](GridCell c) {
        for (int d = 0; d < 4; ++d) {
            for (int dy = -d; dy <= d; ++dy) {
                for (int dx = -d; dx <= d; ++dx) {
                    if (world->mMaterialGrid->get(c.x + dx, c.y + dy).material == TC::MT_DIRT) {
                        return GridCell(c.x + dx, c.y + dy);
                    }
                }
            }
        }
        ADD_FAILURE() << "no dirt near " << c.x << ", " << c.y;
        return c;
    };
    for (GridCell const wanted : {GridCell(block, block), GridCell(block - 14, 8), GridCell(block + 13, 20)}) {
        show(centre, size);
        show(centre, size);
        ASSERT_TRUE(world->mScreenTerrain.valid);
        std::vector<unsigned char> const before = sContext->readPixels();
        GridCell const n = dirtNear(wanted);
        world->_clearMaterialInCapsule(cell(n.x, n.y), cell(n.x, n.y), 2.0f, std::vector<int>{TC::MT_DIRT}, false,
                                       false);
        world->mTerrainRepaintShare = 1.0f;
        world->postUpdate(1.0f / 60.0f);
        show(centre, size);
        EXPECT_TRUE(world->mScreenTerrain.valid) << "repainted, not painted directly";
        std::vector<unsigned char> const cached = sContext->readPixels();
        EXPECT_NE(cached, before) << "dug near " << wanted.x << ", " << wanted.y;
        EXPECT_EQ(cached, directFrame(centre, size)) << "near " << wanted.x << ", " << wanted.y;
    }
}

// A flagged block rebuilt into the very meshes it had leaves both caches as
// they are; a real change still marks them.
TEST_F(WorldDrawTest, ARebuildThatChangesNoMeshLeavesTheCachesAlone)
{
    buildLevel(wideLevel());
    rebuildEveryBlock();
    Vector2 const centre = world->mLevelBounds.getCenter();
    Vector2 const size(62.0f, 62.0f);
    show(centre, size);
    show(centre, size);
    ASSERT_TRUE(world->mScreenTerrain.valid);
    std::vector<unsigned char> const before = sContext->readPixels();

    for (GridCell const& c : {GridCell(4, 4), GridCell(40, 20), GridCell(66, 40)}) {
        world->_flagCellForRedraw(c);
    }
    world->postUpdate(1.0f / 60.0f);
    EXPECT_TRUE(world->mScreenTerrain.stale.empty());
    EXPECT_TRUE(world->mLevelTerrain.stale.empty());
    show(centre, size);
    EXPECT_EQ(sContext->readPixels(), before);

    ASSERT_EQ(world->mMaterialGrid->get(37, 22).material, TC::MT_DIRT);
    world->_clearMaterialInCapsule(cell(37, 22), cell(37, 22), 1.2f, std::vector<int>{TC::MT_DIRT}, false, false);
    world->postUpdate(1.0f / 60.0f);
    EXPECT_EQ(world->mScreenTerrain.stale.boxes.size(), 1u);
}

// How stale boxes gather: apart while apart, merged when they overlap (also
// through a box that joins two), all in one beyond the most kept.
TEST(WorldChangedBoxesTest, BoxesStayApartMergeWhenTheyOverlapAndCollapseWhenTooMany)
{
    auto box = [](float x0, float y0, float x1, float y1) { return World::ChangedBox{x0, y0, x1, y1}; };
    struct Case {
        char const* what;
        std::vector<World::ChangedBox> added;
        size_t count;
        World::ChangedBox first;  // the first box afterwards
    };
    std::vector<World::ChangedBox> many;
    for (int i = 0; i <= static_cast<int>(World::ChangedBoxes::kMost); ++i) {
        many.push_back(box(i * 10.0f, 0.0f, i * 10.0f + 1.0f, 1.0f));
    }
    Case const cases[] = {
        {"apart", {box(0, 0, 1, 1), box(5, 5, 6, 6)}, 2, box(0, 0, 1, 1)},
        {"overlapping", {box(0, 0, 2, 2), box(1, 1, 3, 3)}, 1, box(0, 0, 3, 3)},
        {"touching", {box(0, 0, 1, 1), box(1, 0, 2, 1)}, 1, box(0, 0, 2, 1)},
        {"bridged", {box(0, 0, 1, 1), box(4, 0, 5, 1), box(0.5f, 0, 4.5f, 1)}, 1, box(0, 0, 5, 1)},
        {"empty ignored", {World::ChangedBox(), box(0, 0, 1, 1)}, 1, box(0, 0, 1, 1)},
        {"too many", many, 1, box(0, 0, World::ChangedBoxes::kMost * 10.0f + 1.0f, 1)},
    };
    for (Case const& c : cases) {
        World::ChangedBoxes boxes;
        for (World::ChangedBox const& b : c.added) {
            boxes.add(b);
        }
        ASSERT_EQ(boxes.boxes.size(), c.count) << c.what;
        World::ChangedBox const& f = boxes.boxes.front();
        EXPECT_TRUE(f.x0 == c.first.x0 && f.y0 == c.first.y0 && f.x1 == c.first.x1 && f.y1 == c.first.y1)
            << c.what << ": " << f.x0 << " " << f.y0 << " " << f.x1 << " " << f.y1;
    }
}

TEST_F(WorldDrawTest, AWorldWithoutALevelDrawsOnlyItsBackdrop)
{
    world = std::make_unique<World>(0.8f, 80);
    world->mRockBackdrop = solidTexture("backdrop", kBackdrop);
    world->mBackdropScale = 1.0f / 64.8f;
    mBatch.start();  // a started batch is flushed first
    show(Vector2(0, 0), Vector2(8, 8));
    EXPECT_TRUE(near(pixel(32, 32), kBackdrop));
}

// A moving view paints the level cache only where it looks, a tile at a
// time, and panning paints the tiles that come into view; the frames are
// those that painting the whole level at once gives.
TEST_F(WorldDrawTest, AMovingViewPaintsTheLevelCacheOnlyWhereItLooks)
{
    auto play = [&](int tile, std::vector<size_t>* paintedAfter) {
        buildLevel();
        water(cell(6, 4), 1.6f);  // behind the dirt
        world->mLevelCacheTile = tile;
        Vector2 const size(10.4f, 10.4f);
        std::vector<Vector2> const centres = {cell(8, 8), cell(13, 7), cell(18, 5)};
        show(centres[0] + Vector2(0.4f, 0.0f), size);  // a first frame is painted directly
        std::vector<unsigned char> pixels;
        for (Vector2 const& centre : centres) {
            show(centre, size);
            EXPECT_TRUE(world->mLevelTerrain.valid);
            std::vector<unsigned char> const frame = sContext->readPixels();
            pixels.insert(pixels.end(), frame.begin(), frame.end());
            if (paintedAfter) {
                std::vector<unsigned char> const& tiles = world->mLevelTerrain.paintedTiles;
                paintedAfter->push_back(static_cast<size_t>(std::count(tiles.begin(), tiles.end(), 1)));
            }
        }
        return pixels;
    };
    std::vector<size_t> painted;
    std::vector<unsigned char> const tiled = play(16, &painted);
    size_t const tiles = world->mLevelTerrain.paintedTiles.size();
    ASSERT_GT(tiles, 40u);
    ASSERT_EQ(painted.size(), 3u);
    EXPECT_LT(painted[0], tiles / 2) << "the first moving frame paints what it shows";
    EXPECT_GT(painted[2], painted[0]) << "panning paints the tiles coming into view";
    EXPECT_LT(painted[2], tiles);

    // One tile larger than the target: the whole level painted at once.
    EXPECT_EQ(tiled, play(4096, nullptr));
    EXPECT_EQ(world->mLevelTerrain.paintedTiles.size(), 1u);
}

// A view at rest copies terrain and backdrop from the screen cache in one
// opaque quad; what lies behind the terrain (water, objects' backgrounds)
// stays hidden by the terrain's own triangles, with the fluids' targets and
// without, and the frame is the one painting directly gives.
TEST_F(WorldDrawTest, ACachedFrameWithItsBackdropStillHidesWhatLiesBehindTheTerrain)
{
    for (int memory : {64, 512}) {
        SCOPED_TRACE(memory);
        Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = memory;  // fluids to the screen, or via targets
        buildLevel();
        water(cell(6, 4), 1.6f);   // behind the dirt
        water(cell(6, 13), 1.6f);  // in the open
        world->mObjects.push_back(new BackgroundProbe(&log, cell(4, 4), Color::Red));
        world->mObjects.push_back(new BackgroundProbe(&log, cell(12, 13), Color::Green));
        std::vector<unsigned char> const direct = directLeftFrame();
        ASSERT_FALSE(world->mBackdropWithTerrain) << "a first frame is painted directly";
        showLeft();
        ASSERT_TRUE(world->mBackdropWithTerrain);
        EXPECT_TRUE(near(at(cell(6, 4)), kDirt)) << "water behind the dirt";
        EXPECT_TRUE(near(at(cell(4, 4)), kDirt)) << "an object's background behind the dirt";
        EXPECT_TRUE(near(at(cell(12, 13)), Color::Green)) << "an object's background in the open";
        EXPECT_TRUE(near(at(cell(11, 3)), kBackdrop));
        EXPECT_EQ(sContext->readPixels(), direct);
    }
}

}  // namespace

// Dots and glows are drawn cut to the part of their pictures that shows
// anything; every pixel must come out as the whole quads would draw it (the
// cut quad's texture coordinates follow the same map, so at most a rounding
// step of the interpolation differs).
TEST_F(WorldDrawTest, DotsAndGlowsCutToTheirPicturesDrawTheSamePixelsAsWholeQuads)
{
    // Pictures with see-through borders of different widths; colours premultiplied, alpha falling off.
    auto picture = [](int side, int x0, int y0, int x1, int y1, Color tint) {
        std::vector<Color> pixels(size_t(side) * side, Color(0, 0, 0, 0));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                int const a = 255 - 20 * std::min(std::min(x - x0, x1 - x), std::min(y - y0, y1 - y)) % 200;
                auto const f = [&](uint8_t c) { return static_cast<uint8_t>(c * a / 255); };
                pixels[size_t(y) * side + x] = Color(f(tint.R), f(tint.G), f(tint.B), static_cast<uint8_t>(a));
            }
        }
        return pixels;
    };
    for (int i = 1; i <= 5; ++i) {
        writePng("Tarrow/Textures/part_algae_" + std::to_string(i) + ".png", 16, 16,
                 picture(16, 2 + i, 4, 12, 9 + i, Color(40, 200, 60, 255)));
        writePng("Tarrow/Textures/part_coal_" + std::to_string(i) + ".png", 16, 16,
                 picture(16, 5, i, 10 + i / 2, 13, Color(90, 60, 50, 255)));
    }
    writePng("Tarrow/Textures/coal_glow.png", 32, 32, picture(32, 6, 5, 25, 27, Color(255, 160, 60, 255)));
    buildLevel();
    world->mAlgaeCells.clear();
    world->mCoalCells.clear();
    for (int i = 0; i < 10; ++i) {
        World::AlgaeDot algae;
        algae.position = cell(3 + i, 4) + Vector2(0.13f * i, 0.07f * i);
        algae.variant = i % 5;
        algae.angle = 0.37f * i;
        algae.size = Vector2(1.1f + 0.1f * i, 0.9f + 0.15f * i);
        world->mAlgaeCells[GridCell(3 + i, 4)] = algae;
        World::CoalDot coal;
        coal.position = cell(3 + i, 9) + Vector2(-0.11f * i, 0.05f * i);
        coal.variant = (i + 2) % 5;
        coal.angle = -0.53f * i;
        coal.size = Vector2(0.8f + 0.12f * i, 1.0f);
        coal.color = Color(static_cast<uint8_t>(150 + 10 * i), 200, 255, 255);
        coal.glows = i % 2 == 0;
        coal.glowPhase = 0.04f * i;
        world->mCoalCells[GridCell(3 + i, 9)] = coal;
    }
    Vector2 const centre = cell(8, 7);
    Vector2 const size(10.4f, 10.4f);
    auto frame = [&]() {
        show(centre, size, 0);
        std::vector<Color> pixels;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                pixels.push_back(pixel(x, y));
            }
        }
        return pixels;
    };
    // Whole quads: every picture's trim marked unknown before its first use.
    std::vector<Ostra::SharedPtr<Ostra::Texture>> pictures = world->mAlgaeTextures;
    pictures.insert(pictures.end(), world->mCoalTextures.begin(), world->mCoalTextures.end());
    show(centre, size, 0);  // loads the glow picture
    ASSERT_TRUE(world->mCoalGlowTexture.get() && world->mCoalGlowTexture->isLoaded());
    pictures.push_back(world->mCoalGlowTexture);
    world->mDotTrims.clear();
    for (auto const& texture : pictures) {
        world->mDotTrims.emplace(texture.get(),
                                 std::make_pair(texture, Ostra::SharedPtr<World::DotTrim>(new World::DotTrim())));
    }
    std::vector<Color> const whole = frame();
    world->mDotTrims.clear();
    std::vector<Color> const cut = frame();
    for (auto const& texture : pictures) {
        World::DotTrim const& trim = world->_dotTrim(texture);
        ASSERT_TRUE(trim.known) << texture->getFileName();
        EXPECT_LT((trim.high.X - trim.low.X) * (trim.high.Y - trim.low.Y), 0.8f) << texture->getFileName();
    }
    int shown = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        shown += whole[i].R != 0 || whole[i].G != 0 ? 1 : 0;
        EXPECT_TRUE(near(cut[i], whole[i], 1)) << "pixel " << i % kSize << ", " << i / kSize;
    }
    EXPECT_GT(shown, kSize * kSize / 8) << "the dots and glows cover a good part of the view";
}

TEST(WorldDotTrimTest, TheCutKeepsATexelOfBlankMarginAndLeavesMipmappedOrBlankPicturesWhole)
{
    class Picture : public Ostra::Texture {
    public:
        explicit Picture(Ostra::TextureSettings const& settings)
            : Texture("picture", settings, Ostra::TT_TEXTURE_2D)
        {
            width_ = 16;
            height_ = 8;
            minUV_ = Vector2(0, 0);
            maxUV_ = Vector2(0.5f, 1);  // an 8 x 8 picture in a wider texture
        }
    };
    std::vector<Color> pixels(16 * 8, Color(0, 0, 0, 0));
    pixels[3 * 16 + 4] = Color(0, 0, 0, 1);  // only alpha
    pixels[5 * 16 + 6] = Color(1, 0, 0, 0);  // only colour: blended premultiplied, it shows
    pixels[0 * 16 + 12] = Color::White;      // outside the picture
    Ostra::TextureSettings plain;
    World::DotTrim const trim = World::dotTrimFromPixels(Picture(plain), pixels);
    ASSERT_TRUE(trim.known);
    EXPECT_EQ(trim.uvLow, Vector2(3.0f / 16, 2.0f / 8));
    EXPECT_EQ(trim.uvHigh, Vector2(8.0f / 16, 7.0f / 8));  // texels 3..7 wide, 2..6 high
    EXPECT_EQ(trim.low, Vector2(3.0f / 8, 2.0f / 8));
    EXPECT_EQ(trim.high, Vector2(1.0f, 7.0f / 8));

    Ostra::TextureSettings mipmapped;
    mipmapped.minFilter = GL_LINEAR_MIPMAP_LINEAR;
    EXPECT_FALSE(World::dotTrimFromPixels(Picture(mipmapped), pixels).known);
    EXPECT_FALSE(World::dotTrimFromPixels(Picture(plain), std::vector<Color>(16 * 8, Color(0, 0, 0, 0))).known);
    EXPECT_FALSE(World::dotTrimFromPixels(Picture(plain), std::vector<Color>(3, Color::White)).known);
}

// The frame that renders the rock target anew hands the caller's model-view
// back, so the next frame of the same view is a view at rest (screen cache)
// and not taken for a move (level cache).
TEST_F(WorldDrawTest, RenderingTheRockTargetKeepsTheCallersModelView)
{
    buildLevel();
    Vector2 const centre = cell(13, 6);
    Vector2 const size(14.4f, 14.4f);
    auto frame = [&] {
        Ostra::SpriteBatch::setCameraProjectionMatrix(centre, size);
        glTranslatef(0.0f, 0.0f, -0.11f);  // the game screen's own offset
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        world->draw(&mBatch, centre, size, World::DF_TERRAIN | World::DF_FLUIDS | World::DF_OBJECTS);
        mBatch.flush();
        GLfloat modelView[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        EXPECT_EQ(modelView[14], -0.11f);
        drawn();
    };
    world->mRockRTTDirty = true;
    frame();
    EXPECT_FALSE(world->mRockRTTDirty);
    frame();
    EXPECT_TRUE(world->mScreenTerrain.valid);
    EXPECT_EQ(world->mLevelTerrain.target.get(), nullptr);
}

// A view zooming in wants finer level cache texels frame after frame; the
// target is re-made only now and then, every frame still has a texel a pixel
// or more, and the materials show where they are.
TEST_F(WorldDrawTest, AZoomingViewReMakesTheLevelCacheOnlyNowAndThen)
{
    buildLevel();
    Vector2 const centre = cell(13, 6);
    Vector2 size(20.8f, 20.8f);
    show(centre + Vector2(0.4f, 0.0f), size);  // a first frame is painted directly
    std::vector<Ostra::SharedPtr<Ostra::RenderTexture2D>> targets;
    for (int frame = 0; frame < 30; ++frame) {  // 0.97^30: zoomed in 2.5 times
        SCOPED_TRACE(frame);
        size = size * 0.97f;
        show(centre, size);
        ASSERT_TRUE(world->mLevelTerrain.valid);
        EXPECT_GE(world->mLevelTerrain.texelsPerUnit, kSize / size.X * 0.999f);
        if (targets.empty() || targets.back().get() != world->mLevelTerrain.target.get()) {
            targets.push_back(world->mLevelTerrain.target);
        }
        EXPECT_TRUE(near(at(cell(15, 2)), kRock));
        EXPECT_TRUE(near(at(cell(17, 9)), kDirt));
        EXPECT_TRUE(near(at(cell(11, 3)), kBackdrop));
    }
    // The first target, then one for about each doubling of either side's
    // storage: a target a frame would be 30.
    EXPECT_LE(targets.size(), 4u);
}

// A view at rest over very many terrain triangles (a level of noise) takes
// the terrain's depth from the screen cache's coverage mark in one quad; what
// lies behind the terrain stays hidden exactly as the triangles' own depth
// hides it, so the frame is the one painting directly gives.
TEST_F(WorldDrawTest, ANoisyLevelAtRestHidesWhatLiesBehindItsTerrainAsItsTrianglesWould)
{
    std::vector<std::string> rows(120, std::string(120, '.'));
    unsigned seed = 7;
    for (std::string& row : rows) {
        for (char& c : row) {
            seed = seed * 1103515245u + 12345u;
            c = ".DR"[(seed >> 16) % 3];
        }
    }
    buildLevel(rows);
    Vector2 const centre = (cell(2, 2) + cell(122, 122)) * 0.5f;
    Vector2 const size(100.0f, 100.0f);
    size_t vertices = 0;
    for (int by = 0; by < world->mFillVBOs->getHeight(); ++by) {
        for (int bx = 0; bx < world->mFillVBOs->getWidth(); ++bx) {
            for (auto const* meshes : {&world->mEdgeVBOs->get(bx, by), &world->mFillVBOs->get(bx, by)}) {
                for (auto const& entry : *meshes) {
                    vertices += entry.second.verts.size();
                }
            }
        }
    }
    ASSERT_GT(vertices, 8000u) << "enough triangles for the one-quad depth";
    for (int c : {20, 60, 100}) {
        water(cell(c, 30), 4.0f);
        world->mObjects.push_back(new BackgroundProbe(&log, cell(c, 90), Color::Green));
    }
    std::vector<unsigned char> const direct = directFrame(centre, size);
    ASSERT_FALSE(world->mBackdropWithTerrain) << "a first frame is painted directly";
    show(centre, size);
    ASSERT_TRUE(world->mBackdropWithTerrain);
    EXPECT_EQ(sContext->readPixels(), direct);
}

namespace {

// A strip of quads along x, one unit each: triangle t lies over x from t / 2 to t / 2 + 1.
std::vector<PositionTwoTextureColorVert> quadStrip(int quads)
{
    std::vector<PositionTwoTextureColorVert> verts;
    for (int i = 0; i <= quads; ++i) {
        for (float y : {0.0f, 1.0f}) {
            PositionTwoTextureColorVert v{};
            v.position = Vector2(static_cast<float>(i), y);
            verts.push_back(v);
        }
    }
    return verts;
}

World::ChangedBox worldBox(float x0, float y0, float x1, float y1)
{
    World::ChangedBox box;
    box.x0 = x0;
    box.y0 = y0;
    box.x1 = x1;
    box.y1 = y1;
    return box;
}

}  // namespace

TEST(WorldStripRunsTest, RunsStartEvenAndHoldEveryTriangleThatCanReachTheBox)
{
    std::vector<PositionTwoTextureColorVert> const strip = quadStrip(100);  // 202 vertices, 200 triangles
    enum Expect { kNone, kFew, kAll };
    struct Case {
        char const* name;
        size_t vertices;
        World::ChangedBox clip;
        Expect expect;
    };
    Case const cases[] = {
        {"a box in the middle", strip.size(), worldBox(47.5f, 0.2f, 52.5f, 0.4f), kFew},
        {"a box over everything", strip.size(), worldBox(-1.0f, -1.0f, 101.0f, 2.0f), kAll},
        {"a box beside the strip", strip.size(), worldBox(10.0f, 3.0f, 90.0f, 4.0f), kNone},
        {"a box at the strip's end", strip.size(), worldBox(99.5f, 0.0f, 120.0f, 1.0f), kFew},
        {"a box over the last two triangles of a piece", strip.size(), worldBox(31.2f, 0.2f, 31.8f, 0.8f), kFew},
        {"a box over the first two triangles of a piece", strip.size(), worldBox(32.2f, 0.2f, 32.8f, 0.8f), kFew},
        {"a box touching the first quad's edge", strip.size(), worldBox(-5.0f, 0.5f, 0.0f, 0.6f), kFew},
        {"a box past the counted vertices", 81, worldBox(45.0f, 0.0f, 60.0f, 1.0f), kNone},
        {"an odd count under a box over everything", 81, worldBox(-1.0f, -1.0f, 101.0f, 2.0f), kAll},
        {"fewer vertices than a triangle", 2, worldBox(-1.0f, -1.0f, 101.0f, 2.0f), kNone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> const runs = World::stripRunsWithin(strip, c.vertices, c.clip);
        int drawn = 0;
        int end = 0;
        for (auto const& run : runs) {
            EXPECT_EQ(run.first % 2, 0) << "a run on an odd vertex turns its triangles' vertex order";
            EXPECT_GE(run.first, end) << "runs in strip order, apart";
            EXPECT_GE(run.second, 3);
            end = run.first + run.second;
            EXPECT_LE(end, static_cast<int>(c.vertices));
            drawn += run.second;
        }
        for (int t = 0; t + 2 < static_cast<int>(c.vertices); ++t) {
            World::ChangedBox triangle = worldBox(static_cast<float>(t / 2), 0.0f, static_cast<float>(t / 2 + 1), 1.0f);
            if (!triangle.overlaps(c.clip)) {
                continue;
            }
            bool const held = std::any_of(runs.begin(), runs.end(), [t](std::pair<int, int> const& run) {
                return run.first <= t && t + 3 <= run.first + run.second;
            });
            EXPECT_TRUE(held) << "triangle " << t << " meets the box";
        }
        if (c.expect == kFew) {
            EXPECT_GT(drawn, 0);
            EXPECT_LT(drawn, static_cast<int>(c.vertices) / 2) << "most of the strip is far from the box";
        } else if (c.expect == kAll) {
            EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, static_cast<int>(c.vertices)}}));
        } else {
            EXPECT_TRUE(runs.empty());
        }
    }
}

TEST(WorldStripRunsTest, APieceWithAVertexBeyondTheNumbersIsKept)
{
    std::vector<PositionTwoTextureColorVert> strip = quadStrip(100);
    strip[130].position.X = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::pair<int, int>> const runs = World::stripRunsWithin(strip, strip.size(), worldBox(2, 0, 3, 1));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_LE(runs[1].first, 128);
    EXPECT_GE(runs[1].first + runs[1].second, 133);
}

// A small notch in a level of large meshes: the repaint submits only the
// parts of its blocks' strips near the notch, and every pixel is the one
// painting the whole terrain directly gives.
TEST_F(WorldDrawTest, ASmallRepaintSubmitsOnlyTheStripPiecesNearItAndPaintsAsDirectPainting)
{
    buildLevel(wideLevel(160, 120));
    rebuildEveryBlock();
    Vector2 const centre = world->mLevelBounds.getCenter();
    Vector2 const size(62.0f, 62.0f);
    std::vector<unsigned char> const before = directFrame(centre, size);
    show(centre, size);
    ASSERT_TRUE(world->mScreenTerrain.valid);

    // A dirt cell near the middle with dirt all around it.
    GridCell notch(-1, -1);
    auto dirtAround = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (world->mMaterialGrid->get(x + dx, y + dy).material != TC::MT_DIRT) {
                    return false;
                }
            }
        }
        return true;
    };
    int const cx = world->mMaterialGrid->getWidth() / 2;
    int const cy = world->mMaterialGrid->getHeight() / 2;
    for (int d = 0; d < 10 && notch.x < 0; ++d) {
        for (int x = cx - d; x <= cx + d && notch.x < 0; ++x) {
            for (int y = cy - d; y <= cy + d && notch.x < 0; ++y) {
                if (dirtAround(x, y)) {
                    notch = GridCell(x, y);
                }
            }
        }
    }
    ASSERT_GE(notch.x, 0);
    world->_clearMaterialInCapsule(cell(notch.x, notch.y), cell(notch.x, notch.y), 2.0f,
                                   std::vector<int>{TC::MT_DIRT}, false, false);
    world->mTerrainRepaintShare = 1.0f;
    world->postUpdate(1.0f / 60.0f);
    ASSERT_EQ(world->mScreenTerrain.stale.boxes.size(), 1u);
    World::ChangedBox const stale = world->mScreenTerrain.stale.boxes[0];

    // What the blocks' meshes submit for a box of that size, against their whole strips.
    size_t whole = 0;
    size_t nearby = 0;
    for (int i = 0; i < world->mFillVBOs->getCount(); ++i) {
        for (auto const* map : {&(*world->mFillVBOs)[i], &(*world->mEdgeVBOs)[i]}) {
            for (auto const& entry : *map) {
                whole += entry.second.verts.size();
                for (auto const& run : World::stripRunsWithin(entry.second.verts, entry.second.verts.size(), stale)) {
                    nearby += static_cast<size_t>(run.second);
                }
            }
        }
    }
    EXPECT_LT(nearby * 3, whole) << "most of the terrain lies away from the notch";

    show(centre, size);
    EXPECT_TRUE(world->mScreenTerrain.valid) << "repainted, not painted directly";
    std::vector<unsigned char> const cached = sContext->readPixels();
    EXPECT_TRUE(near(at(cell(notch.x, notch.y)), kBackdrop)) << "the dug cell";
    EXPECT_NE(cached, before);
    EXPECT_EQ(cached, directFrame(centre, size));
}
