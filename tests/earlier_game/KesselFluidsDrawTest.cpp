// Drawing the earlier game's fluids into an offscreen GL context: the frame
// draws what the previous frame wrote, the smallest devices draw straight to
// the screen without callbacks, the larger ones go through the fluid target
// with the background callback, and a draw-mode-1 fluid splits its particles
// into base and overlay layers.
//
// The camera shows 8 x 8 world units on the 64 x 64 pixel screen: 8 pixels a
// unit, world (4, 4) at the centre pixel (32, 32), y up.
#include "earlier_game/world/KesselFluids.h"

#include "../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace KesselConstants;
using Kessel::Fluids;
using Ostra::AABB;
using Ostra::Color;
using Ostra::Vector2;

namespace {

Vector2 const kCameraCentre(4, 4);
Vector2 const kCameraSize(8, 8);

struct CallbackProbe {
    int calls = 0;
    void hit(void* data)
    {
        auto* p = static_cast<Fluids::DrawCallbackParameters*>(data);
        ++calls;
        p->batch->drawQuadColored(p->cameraCentre, 0.0f, p->cameraSize, Color::Red);
    }
};

class KesselFluidsDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::ValueTweaker::resetForTests();
        mSavedMemory = Ostra::PlatformManager::getInstancePtr()->mMemoryLevel;
        Ostra::SpriteBatch::setCameraProjectionMatrix(kCameraCentre, kCameraSize);
        glClearColor(0, 0, 0, 1);
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            fluids.reset();  // GL objects die while their context is current
            Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = mSavedMemory;
            Ostra::ValueTweaker::resetForTests();
        }
        GLDrawingTest::TearDown();
    }

    void make(int memoryClass)
    {
        Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = memoryClass;
        fluids = std::make_unique<Fluids>(16, AABB(Vector2(0, 0), Vector2(8, 8)));
    }

    // One frame as the play screen runs it: the targets, then the world's draw.
    void frame()
    {
        if (Fluids::memoryClass() > 64) {
            fluids->renderOffscreenTargets(mBatch, kCameraCentre, kCameraSize);
        }
        fluids->draw(mBatch, kCameraCentre, kCameraSize);
        drawn();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    std::unique_ptr<Fluids> fluids;
    Ostra::SpriteBatch mBatch;
    int mSavedMemory = 0;
};

TEST_F(KesselFluidsDrawTest, SmallestDevicesDrawStraightToTheScreenAFrameLate)
{
    make(64);
    CallbackProbe probe;
    fluids->mBackgroundCallback = Ostra::makeCallback(&probe, &CallbackProbe::hit);
    fluids->mRefractionAlphaCallback = Ostra::makeCallback(&probe, &CallbackProbe::hit);
    fluids->addParticle(FT_WATER, 1.0f, Vector2(4, 4), 60.0f);

    frame();
    EXPECT_TRUE(near(pixel(32, 32), Color::Black)) << "the first frame draws the buffer never filled";
    frame();
    EXPECT_FALSE(fluids->mFluidTarget.get());
    // Untextured water at density 0: its low-density colour, premultiplied over black.
    EXPECT_TRUE(near(pixel(32, 32), Color(40, 252, 255, 255), 8));
    EXPECT_TRUE(near(pixel(2, 2), Color::Black));
    EXPECT_TRUE(near(pixel(61, 61), Color::Black));
    EXPECT_EQ(probe.calls, 0) << "no callbacks without targets";
}

TEST_F(KesselFluidsDrawTest, LargerDevicesCompositeTheFluidTarget)
{
    make(512);
    CallbackProbe probe;
    fluids->mBackgroundCallback = Ostra::makeCallback(&probe, &CallbackProbe::hit);
    fluids->addParticle(FT_WATER, 1.0f, Vector2(4, 4), 60.0f);
    frame();
    frame();
    ASSERT_TRUE(fluids->mFluidTarget.get());
    EXPECT_EQ(fluids->mFluidTargetSize[0], 64) << "full size from memory class 512";
    EXPECT_EQ(fluids->mRefractionTargetSize[0], 32);
    EXPECT_EQ(probe.calls, 2);
    EXPECT_FALSE(near(pixel(32, 32), Color::Black)) << "the water shows through the threshold";
    EXPECT_TRUE(near(pixel(2, 2), Color::Black)) << "no fluid, nothing composited";
    EXPECT_EQ(fluids->mRefractionVerts.size(), 816u);
    Ostra::GraphicsGL::State const* state = Ostra::GraphicsGL::getState();
    EXPECT_EQ(state->framebuffer, state->screenFramebuffer) << "the screen is bound again";
}

TEST_F(KesselFluidsDrawTest, MidDevicesUseHalfSizeTargets)
{
    make(128);
    frame();
    ASSERT_TRUE(fluids->mFluidTarget.get());
    EXPECT_EQ(fluids->mFluidTargetSize[0], 32);
    EXPECT_EQ(fluids->mRefractionTargetSize[0], 16);
}

TEST_F(KesselFluidsDrawTest, DrawModeOneSplitsEveryFourthSlotIntoTheOverlay)
{
    make(64);
    for (int k = 0; k < 8; ++k) {
        fluids->addParticle(FT_STEAM, 0.25f, Vector2(1.0f + 0.5f * static_cast<float>(k), 4.0f), 60.0f);
    }
    fluids->draw(mBatch, kCameraCentre, kCameraSize);
    // Slots 1, 2, 3, 5, 6, 7 in the base layer; 0 and 4 in the overlay.
    EXPECT_EQ(fluids->mBaseVertCounts[0][FT_STEAM], 60);
    EXPECT_EQ(fluids->mOverlayVertCounts[0][FT_STEAM], 20);
    EXPECT_EQ(fluids->mBaseVertCounts[0][FT_WATER], 0);
    EXPECT_EQ(fluids->mWriteBuffer, 1);
}

TEST_F(KesselFluidsDrawTest, RefractionGridIsOneStripOf816Vertices)
{
    make(512);
    fluids->mRefractionTargetUV = Vector2(1, 1);
    float const phase = Fluids::sRefractionPhase;
    fluids->_buildRefractionGrid(kCameraCentre, kCameraSize, 150);
    ASSERT_EQ(fluids->mRefractionVerts.size(), 816u);
    EXPECT_NEAR(Fluids::sRefractionPhase, phase + 0.1f, 1e-5f);
    // The first point is doubled at the top-left; the row ends one column short of the right edge.
    EXPECT_EQ(fluids->mRefractionVerts[0].position, fluids->mRefractionVerts[1].position);
    EXPECT_FLOAT_EQ(fluids->mRefractionVerts[0].position.X, 0.0f);
    EXPECT_FLOAT_EQ(fluids->mRefractionVerts[0].position.Y, 8.0f);
    EXPECT_EQ(fluids->mRefractionVerts[0].color.A, 0);
    EXPECT_EQ(fluids->mRefractionVerts[0].color.R, 150);
}

TEST_F(KesselFluidsDrawTest, RefractionGridWobblesItsTextureCoordinatesInANinePointPattern)
{
    make(512);
    fluids->mRefractionTargetUV = Vector2(0.5f, 0.75f);
    Fluids::sRefractionPhase = 1.0f;  // cos and sin differ clearly
    float const c = std::cos(1.0f);
    float const s = std::sin(1.0f);
    fluids->_buildRefractionGrid(kCameraCentre, kCameraSize, 150);
    ASSERT_EQ(fluids->mRefractionVerts.size(), 816u);
    // Row r of the strip: (r, 0) twice, then (r, k) and (r + 1, k) for each
    // column, the last of them, (r + 1, 15), twice.
    auto expect = [&](size_t index, int r, int k) {
        SCOPED_TRACE(testing::Message() << "vertex " << index << " = (" << r << ", " << k << ")");
        Ostra::PositionTextureColorVert const& v = fluids->mRefractionVerts[index];
        int const m = (r + k) % 9;
        float const ou = 0.005f * (m > 3 ? s : c);
        float const ov = 0.005f * (m > 4 ? c : s);
        EXPECT_NEAR(v.position.X, static_cast<float>(k) * 8.0f / 15.0f, 1e-4f);
        EXPECT_NEAR(v.position.Y, 8.0f - static_cast<float>(r) * 8.0f / 24.0f, 1e-4f);
        EXPECT_NEAR(v.texCoord.X, static_cast<float>(k) * 0.5f / 15.0f + ou, 1e-5f);
        EXPECT_NEAR(v.texCoord.Y, 0.75f - static_cast<float>(r) * 0.75f / 24.0f + ov, 1e-5f);
    };
    for (int r = 0; r < 24; ++r) {
        size_t const base = static_cast<size_t>(r) * 34;
        expect(base, r, 0);
        expect(base + 1, r, 0);
        expect(base + 2, r + 1, 0);
        for (int k = 1; k < 16; ++k) {
            expect(base + 2 * static_cast<size_t>(k) + 1, r, k);
            expect(base + 2 * static_cast<size_t>(k) + 2, r + 1, k);
        }
        expect(base + 33, r + 1, 15);
    }
    EXPECT_NEAR(Fluids::sRefractionPhase, 1.1f, 1e-5f);
}

TEST_F(KesselFluidsDrawTest, AFadingTargetKeepsATrailWhileAClearedOneForgetsAtOnce)
{
    for (bool fade : {true, false}) {
        SCOPED_TRACE(fade);
        make(512);
        fluids->mFadeFluidAlpha = fade;
        int const slot = fluids->addParticle(FT_WATER, 1.0f, Vector2(4, 4), 60.0f);
        // The screen is cleared each frame, so only what this frame composites shows.
        auto frame = [this]() {
            glClear(GL_COLOR_BUFFER_BIT);
            KesselFluidsDrawTest::frame();
        };
        frame();
        frame();
        ASSERT_FALSE(near(pixel(32, 32), Color::Black));
        fluids->removeParticle(fluids->handle(FT_WATER, slot));
        frame();  // still draws the buffer the particle was written into
        frame();  // the first frame without it
        EXPECT_EQ(!near(pixel(32, 32), Color::Black), fade);
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        EXPECT_TRUE(near(pixel(32, 32), Color::Black)) << "the trail fades away";
    }
}

}  // namespace
