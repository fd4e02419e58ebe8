// The earlier game's world and its graphics objects, drawn in the offscreen
// context: after a lost context the world makes its block buffers, meshes and
// the fluids' buffers and targets anew and draws as before; and the picture
// behind the water (the fluids' refraction target) shows what the level's
// objects draw behind themselves.
//
// The level is 16 x 16 cells of 1 unit; the camera shows all of it on the
// 64 x 64 screen, 4 pixels a cell, world y up.
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/world/KesselWorld.h"

#include "../Ostra/Graphics/GLTestFixture.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/RenderTarget.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace KesselConstants;
using Kessel::InteractiveObject;
using Kessel::World;
using Ostra::Color;
using Ostra::Vector2;

namespace {

// Three tests share a fixture that builds a small World, draws it and reads pixels or buffer state
// back. make() must come first, because frame() and refractionPicture() use the world it stores;
// frame() renders the fluid targets and then the screen, and refractionPicture() reads what the
// latest frame left in the refraction target. SetUp and TearDown bracket each test with resets of
// the tweaker, the curves and the platform's memory level, which live outside the fixture.
Color const kDirt(200, 120, 40, 255);
Color const kBackdrop(0, 0, 90, 255);
// Its blue is 110 above kBackdrop's, far beyond the tolerance of 24 that share() uses, so a pixel
// count tells the two backdrops apart.
Color const kBrightBackdrop(0, 0, 200, 255);
Color const kObjectBackground(230, 20, 20, 255);

struct LoadRecord {
    int calls = 0;
    bool loaded = false;
    // A later call overwrites loaded, so calls is what reveals an answer that came twice or not at
    // all.
    void onLoaded(void* data)
    {
        ++calls;
        loaded = static_cast<InteractiveObject::LoadedCallbackParameters*>(data)->loaded;
    }
};

class KesselWorldGraphicsTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        // A skip in the base SetUp returns from that function alone; without this check the lines
        // below would still run.
        if (IsSkipped()) {
            return;
        }
        Ostra::ValueTweaker::resetForTests();
        Ostra::CurveManager::resetForTests();
        mSavedMemory = Ostra::PlatformManager::getInstancePtr()->mMemoryLevel;
        Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = 256;  // fluids through their targets
    }

    void TearDown() override
    {
        // Mirrors the early return in SetUp: after a skip mSavedMemory is still 0, and restoring
        // it would overwrite the real memory level.
        if (!IsSkipped()) {
            world.reset();  // GL objects die while their context is current
            // FluidDescriptions is not part of the world, so resetting the world leaves its
            // texture references in place. They are let go here, before the base TearDown.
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

    // A block of dirt in the upper middle, empty elsewhere.
    World& make()
    {
        std::vector<Color> pixels;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Columns 4 to 11 and rows 2 to 7 are dirt, 48 of 256 cells. Row 0 is the top, so
                // in world units the block spans x -4 to 4 and y 0 to 6.
                bool const dirt = x >= 4 && x < 12 && y >= 2 && y < 8;
                pixels.push_back(LevelEditorPalette[dirt ? MT_DIRT : MT_EMPTY]);
            }
        }
        world = std::make_unique<World>(1.0f, 80);
        world->mTerrainTextures.push_back(solidTexture("dirt", kDirt));
        world->mBGTileTexture = solidTexture("bg", kBackdrop);
        world->mBGTileBrightTexture = solidTexture("bright", kBrightBackdrop);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void and
        // this one returns the world.
        EXPECT_TRUE(world->buildLevelFromPixels(16, 16, 16, pixels));
        world->_initializeMaterialVBOs();
        world->rebuildPolygonsForGrid();
        return *world;
    }

    // One frame as the play screen runs it: the fluid targets, then the world.
    void frame()
    {
        Ostra::SpriteBatch::setCameraProjectionMatrix(mCentre, mSize);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        world->mFluids->renderOffscreenTargets(mBatch, mCentre, mSize);
        // The offscreen pass draws into targets of their own size, so the viewport and camera are
        // set again for the screen before the world is drawn.
        Ostra::GraphicsGL::setViewport(0, 0, kSize, kSize);
        Ostra::SpriteBatch::setCameraProjectionMatrix(mCentre, mSize);
        mBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        world->draw(&mBatch, mCentre, mSize, World::DF_TERRAIN | World::DF_FLUIDS | World::DF_OBJECTS);
        mBatch.flush();
        drawn();
        // GL keeps an error until it is asked for, so this also reports one raised by calls made
        // before the frame.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The refraction target's pixels, read back.
    std::vector<Color> refractionPicture()
    {
        Ostra::RenderTexture2D* target = world->mFluids->mRefractionTarget.get();
        if (!target || !target->bind()) {
            // The empty result makes share() return 0, which would satisfy a check for absence;
            // the failure recorded here keeps such a test from passing.
            ADD_FAILURE() << "no refraction target";
            return {};
        }
        int const w = world->mFluids->mRefractionTargetSize[0];
        int const h = world->mFluids->mRefractionTargetSize[1];
        std::vector<Color> out(size_t(w) * size_t(h));
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        target->unbind();
        return out;
    }

    static double share(std::vector<Color> const& picture, Color const& colour)
    {
        if (picture.empty()) {
            return 0.0;
        }
        int n = 0;
        for (Color const& c : picture) {
            n += near(c, colour, 24) ? 1 : 0;
        }
        return double(n) / double(picture.size());
    }

    // A level object that draws one background sprite of `colour`, 12 x 12 units, at the origin.
    InteractiveObject* backgroundObject(Color const& colour)
    {
        // The files form a chain: the object definition names the sprite, the sprite names the
        // atlas, and the atlas names the image. All four must exist before init() below, which is
        // expected to answer before it returns.
        mDir.write("/O/atlas.xml",
                   "<ImageList imgSize=\"16 16\" file=\"/O/atlas.png\" textureBasePath=\"/O/f/\">"
                   "<Image name=\"a.png\" rect=\"0 0 16 16\"/></ImageList>");
        writePng("O/atlas.png", 16, 16, std::vector<Color>(16 * 16, colour));
        mDir.write("/O/sprite.xml",
                   "<Sprite><Animation name=\"still\" playbackMode=\"loop\" fps=\"1\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"a.png\"/></Animation></Sprite>");
        mDir.write("/O/backdrop.hs",
                   "<?xml version=\"1.0\"?><InteractiveObject>"
                   "<Shapes><Shape><Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/><Point pos=\"1 1\"/>"
                   "<Point pos=\"1 -1\"/></Shape></Shapes>"
                   "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"12 12\" "
                   "isBackground=\"yes\"/></Sprites></InteractiveObject>");
        auto* object = new InteractiveObject(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
        object->init("/O/backdrop.hs", Ostra::PropertyList(), Ostra::makeCallback(&mLoad, &LoadRecord::onLoaded));
        // mLoad is never reset, so this holds for one call of backgroundObject() per test.
        EXPECT_EQ(mLoad.calls, 1);
        EXPECT_TRUE(mLoad.loaded);
        return object;
    }

    std::unique_ptr<World> world;
    Ostra::SpriteBatch mBatch;
    Vector2 mCentre = Vector2(0, 0);
    Vector2 mSize = Vector2(16, 16);
    LoadRecord mLoad;
    int mSavedMemory = 0;
};

TEST_F(KesselWorldGraphicsTest, AfterALostContextTheWorldDrawsAsBefore)
{
    Kessel::GameSettings::loadFluidTextures();
    World& w = make();
    // The 40 particles lie 0.2 apart from x = -4 to 3.8 at y = -5, clear of the dirt, whose lower
    // edge is at y = 0.
    for (int i = 0; i < 40; ++i) {
        w.mFluids->addParticle(FT_WATER, FluidDescriptions[FT_WATER].particleMass,
                               Vector2(-4.0f + 0.2f * static_cast<float>(i), -5.0f), 60.0f);
    }
    frame();
    frame();
    // At 4 pixels a cell, counted from the top, (32, 16) is column 8, row 4, inside the dirt; (32,
    // 52) is world y 8 - 52 / 4 = -5, the height of the particles.
    Color const dirtBefore = pixel(32, 16);
    Color const waterBefore = pixel(32, 52);
    // Fatal, because matching a wrong first picture later on would prove nothing.
    ASSERT_TRUE(near(dirtBefore, kDirt, 8));
    ASSERT_FALSE(near(waterBefore, kBackdrop, 20)) << "the water shows below the dirt";

    // The context's objects are gone: every buffer name the level held is dead.
    for (int i = 0; i < w.mFillVBOs->getCount(); ++i) {
        for (auto* meshes : {&(*w.mFillVBOs)[i], &(*w.mEdgeVBOs)[i]}) {
            for (auto& entry : *meshes) {
                glDeleteBuffers(1, &entry.second.vertexBuffer);
            }
        }
    }
    glDeleteBuffers(2, w.mFluids->mVertexBuffers);
    Ostra::RenderTexture2D* oldRefraction = w.mFluids->mRefractionTarget.get();

    w.recreateGraphicsContext();
    for (int i = 0; i < w.mFillVBOs->getCount(); ++i) {
        // at() throws when a block has no dirt entry, so the loop also demands one in each block.
        EXPECT_NE((*w.mFillVBOs)[i].at(MT_DIRT).vertexBuffer, 0u);
        EXPECT_TRUE(glIsBuffer((*w.mFillVBOs)[i].at(MT_DIRT).vertexBuffer));
    }
    ASSERT_NE(w.mFluids->mRefractionTarget.get(), nullptr);
    EXPECT_NE(w.mFluids->mRefractionTarget.get(), oldRefraction) << "the targets are made anew";
    EXPECT_TRUE(w.mFluids->mRefractionTarget->isComplete());
    EXPECT_TRUE(w.mFluids->mFluidTarget->isComplete());

    // Two frames again, so both pictures are taken after the same number of draws.
    frame();
    frame();
    EXPECT_TRUE(near(pixel(32, 16), dirtBefore, 8)) << "the dirt's mesh was filled again";
    EXPECT_TRUE(near(pixel(32, 52), waterBefore, 24)) << "the water draws through its new buffers";
}

TEST_F(KesselWorldGraphicsTest, TheObjectsBackgroundsShowBehindTheWater)
{
    make();
    frame();
    std::vector<Color> const without = refractionPicture();
    // The dirt covers 48 / 256 = 0.19 of the view; were it in this picture, the backdrop could not
    // reach 0.9.
    EXPECT_GT(share(without, kBrightBackdrop), 0.9) << "the bright backdrop fills the picture";
    EXPECT_EQ(share(without, kObjectBackground), 0.0);

    world->mObjects.push_back(backgroundObject(kObjectBackground));
    frame();
    std::vector<Color> const with = refractionPicture();
    // The sprite covers 12 x 12 of the 16 x 16 units shown: over half the picture.
    EXPECT_GT(share(with, kObjectBackground), 0.45);
    // 144 / 256 = 0.5625 is expected, which leaves 0.4375 for the backdrop.
    EXPECT_LT(share(with, kObjectBackground), 0.65);
    EXPECT_GT(share(with, kBrightBackdrop), 0.3) << "the backdrop still shows round it";
}

TEST_F(KesselWorldGraphicsTest, DirtBuffersAreDynamicAndRockOnesStaticUnlessAsked)
{
    World& w = make();
    for (bool dynamicRock : {false, true}) {
        SCOPED_TRACE(dynamicRock ? "dynamic rock" : "static rock");
        // The second pass replaces the buffers of the first. The flag has to be set before
        // _initializeMaterialVBOs(), as a buffer's usage is given when its storage is made.
        if (dynamicRock) {
            for (int i = 0; i < w.mFillVBOs->getCount(); ++i) {
                for (auto* meshes : {&(*w.mFillVBOs)[i], &(*w.mEdgeVBOs)[i]}) {
                    for (auto& entry : *meshes) {
                        glDeleteBuffers(1, &entry.second.vertexBuffer);
                    }
                }
            }
            w.mDynamicRockBuffers = true;
            w._initializeMaterialVBOs();
        }
        // Starts at -1 so that a query that writes nothing cannot pass for "no buffer bound".
        GLint bound = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        for (int i = 0; i < w.mFillVBOs->getCount(); ++i) {
            for (auto* meshes : {&(*w.mFillVBOs)[i], &(*w.mEdgeVBOs)[i]}) {
                for (auto& entry : *meshes) {
                    // Fatal, since asking a dead name for its usage would say nothing about the
                    // material.
                    ASSERT_TRUE(glIsBuffer(entry.second.vertexBuffer));
                    glBindBuffer(GL_ARRAY_BUFFER, entry.second.vertexBuffer);
                    GLint usage = 0;
                    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
                    // The condition groups as (dirt or dynamicRock): dirt is dynamic in both
                    // passes, other materials in the second.
                    GLint const expected = entry.first == MT_DIRT || dynamicRock ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
                    EXPECT_EQ(usage, expected) << "material " << entry.first;
                }
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

}  // namespace
