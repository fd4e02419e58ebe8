// Drawing a bobber's body into an offscreen GL context: the fill texture is
// painted into the sprite frame's silhouette, rises with the fill offset and
// leaves the frame's transparent part alone; the shockwave ring lands on the
// pixels it should.
//
// The camera shows 8 x 8 world units on the 64 x 64 pixel screen: 8 pixels a
// unit, world (4, 4) at the centre pixel (32, 32), y up.
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBobberEffects.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/world/KesselWorld.h"

#include "../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/CurveManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Ostra::Color;
using Ostra::Vector2;
using OstraTest::kBlack;
using OstraTest::kBlue;
using OstraTest::kWhite;

namespace {

class KesselBobberDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::SpriteBatch::setCameraProjectionMatrix(Vector2(4, 4), Vector2(8, 8));
    }

    // A sprite filling the screen whose frame is opaque white on its left half
    // and transparent on its right half.
    std::unique_ptr<Ostra::Sprite> silhouette()
    {
        std::vector<Color> pixels;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                pixels.push_back(x < 2 ? kWhite : Color(0, 0, 0, 0));
            }
        }
        writePng("T/frame.png", 4, 4, pixels);
        return std::make_unique<Ostra::Sprite>("body", texture("/T/frame.png"), Vector2(4, 4), Vector2(8, 8), 0.0f,
                                               "BOBBER_EMPTY", 0);
    }

    // Transparent in its top half, opaque blue in its bottom half.
    Ostra::SharedPtr<Ostra::Texture> waterTile()
    {
        std::vector<Color> pixels;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                pixels.push_back(y < 2 ? Color(0, 0, 0, 0) : kBlue);
            }
        }
        writePng("T/water.png", 4, 4, pixels);
        return texture("/T/water.png");
    }
};

TEST_F(KesselBobberDrawTest, FrameLiesAsTheSpriteBatchDrawsIt)
{
    // White first rows, red last rows: wherever the batch puts the first rows, drawMasked must too
    // (on this y-up camera, the lower edge).
    std::vector<Color> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            pixels.push_back(y < 2 ? kWhite : Color::Red);
        }
    }
    writePng("T/rows.png", 4, 4, pixels);
    Ostra::Sprite sprite("rows", texture("/T/rows.png"), Vector2(4, 4), Vector2(8, 8), 0.0f, "IDLE", 0);
    Ostra::SpriteBatch batch;
    batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    sprite.draw(&batch);
    batch.flush();
    drawn();
    Color const batchTop = pixel(8, 12);
    Color const batchBottom = pixel(8, 52);
    ASSERT_FALSE(near(batchTop, batchBottom));
    EXPECT_TRUE(near(batchBottom, kWhite));  // the convention the fill below relies on

    clear(kBlack);
    Kessel::drawMasked(&sprite, Ostra::SharedPtr<Ostra::Texture>(), Ostra::Rect(0, 0, 1, 1), kWhite);
    drawn();
    EXPECT_TRUE(near(pixel(8, 12), batchTop));
    EXPECT_TRUE(near(pixel(8, 52), batchBottom));
}

TEST_F(KesselBobberDrawTest, FillRisesFromTheBottomOfTheSilhouetteWithTheOffset)
{
    // Frames are stored bottom row first, so the picture's top is the quad's
    // upper edge on this y-up camera (the screen top); the mask's first rows
    // (the tile's empty half) run along it.
    struct Case {
        float offset;
        Color top;
        Color bottom;
    };
    // Offset -1 is empty, 0 shows the whole tile (empty top half, water below), 0.5 is full.
    Case const cases[] = {
        {-1.0f, kWhite, kWhite},
        {-0.5f, kWhite, kWhite},
        {0.0f, kWhite, kBlue},
        {0.5f, kBlue, kBlue},
    };
    std::unique_ptr<Ostra::Sprite> body = silhouette();
    Ostra::SharedPtr<Ostra::Texture> water = waterTile();
    ASSERT_TRUE(water->isLoaded());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.offset);
        clear(kBlack);
        Kessel::drawMasked(body.get(), water, Ostra::Rect(0.0f, c.offset, 1.0f, 1.0f), kWhite);
        drawn();
        EXPECT_TRUE(near(pixel(8, 12), c.top));
        EXPECT_TRUE(near(pixel(8, 52), c.bottom));
        EXPECT_TRUE(near(pixel(48, 12), kBlack));  // outside the silhouette
        EXPECT_TRUE(near(pixel(48, 52), kBlack));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The blending the caller had is back.
    EXPECT_EQ(Ostra::GraphicsGL::getState()->blendSrc, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(Ostra::GraphicsGL::getState()->blendDst, static_cast<GLenum>(GL_ZERO));
}

TEST_F(KesselBobberDrawTest, MaskThatNeverLoadedDrawsThePlainFrame)
{
    std::unique_ptr<Ostra::Sprite> body = silhouette();
    Kessel::drawMasked(body.get(), Ostra::SharedPtr<Ostra::Texture>(), Ostra::Rect(0, 0, 1, 1), kWhite);
    drawn();
    EXPECT_TRUE(near(pixel(8, 52), kWhite));
    EXPECT_TRUE(near(pixel(48, 52), kBlack));
}

TEST_F(KesselBobberDrawTest, ShockwaveRingCoversItsBandOnly)
{
    // Radius (3 + 1) x 0.75 = 3 units at full progress 0.75, one unit thick: a band from 2 to 3 units.
    Kessel::drawShockwave(Vector2(4, 4), 0.75f, kWhite, 3.0f, 1.0f, 64, false, 0.0f, 0, 0.0f);
    drawn();
    EXPECT_TRUE(near(pixel(32 + 20, 32), kWhite));  // 2.5 units right of the centre
    EXPECT_TRUE(near(pixel(32, 32 - 20), kWhite));  // 2.5 units up
    EXPECT_TRUE(near(pixel(32, 32), kBlack));       // inside the ring
    EXPECT_TRUE(near(pixel(32 + 28, 32), kBlack));  // 3.5 units: beyond it
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The shipped bobber, a third full, over the shipped open spout: the water sits
// in the lower part of the glass and the pipe lies under it.
TEST_F(KesselBobberDrawTest, ShippedBobberShowsItsWaterLowInTheGlass)
{
    Ostra::CurveManager::resetForTests();
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                        "/Content/Kessel", 2);
    struct Done {
        int calls = 0;
        void on(void*) { ++calls; }
    } done;
    Kessel::StarSeed bobber(Vector2(4, 4.5f), 0.0f, Vector2(0.8f, 0.8f));
    bobber.init("/Objects/star.hs", Ostra::PropertyList(), Ostra::makeCallback(&done, &Done::on));
    Kessel::Spout spout(Vector2(4, 1), 0.0f, Vector2(1, 1), nullptr, Kessel::Spout::SPOUT_OPEN);
    spout.init("/Objects/spout.hs", Ostra::PropertyList(), Ostra::makeCallback(&done, &Done::on));
    ASSERT_EQ(done.calls, 2);
    bobber.mAbsorbedCount = 2;  // of 5
    bobber.update(1.0f / 60.0f);

    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Ostra::SpriteBatch batch;
    for (int frame = 0; frame < 12; ++frame) {  // the fill eases to its level over a few draws
        clear(kBlack);
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        spout.drawBackground(&batch, false, 0.2f);
        spout.draw(&batch, false, 0.2f);
        bobber.drawBackground(&batch, false, 0.2f);
        bobber.draw(&batch, false, 0.2f);
        bobber.drawForeground(&batch, false, 0.2f);
        batch.flush();
    }
    drawn();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (char const* dump = std::getenv("KESSEL_DRAW_DUMP")) {
        std::vector<unsigned char> rgba = sContext->readPixels();
        stbi_write_png(dump, kSize, kSize, 4, rgba.data(), kSize * 4);
    }
    // Screen rows count from the top; the bobber's centre is world (4, 4.5), pixel (32, 28).
    Color const low = pixel(32, 40);
    Color const high = pixel(32, 16);
    EXPECT_GT(int(low.B), int(low.R) + 40) << "water blue low in the glass";
    EXPECT_LT(int(high.B) - int(high.R), int(low.B) - int(low.R)) << "less water high in the glass";
    Ostra::CurveManager::resetForTests();
}

// Each draw moves the fill offset half way to its target: the fill fraction
// less one when filling up, one less it when filling down, past the rim
// (-2 or 2) once hatched. A hidden bobber draws nothing and leaves it alone.
TEST_F(KesselBobberDrawTest, FillOffsetEasesHalfWayToItsTargetEachDraw)
{
    Ostra::CurveManager::resetForTests();
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                        "/Content/Kessel", 2);
    struct Case {
        char const* direction;
        char const* type;
        int state;
        float start;
        float target;
    };
    Case const cases[] = {
        {"up", "normal", Kessel::StarSeed::BOBBER_IDLE, -0.85f, 0.4f - 1.0f},
        {"DOWN", "normal", Kessel::StarSeed::BOBBER_IDLE, 0.85f, 1.0f - 0.4f},
        {"up", "normal", Kessel::StarSeed::BOBBER_HATCHED, -0.85f, -2.0f},
        {"down", "normal", Kessel::StarSeed::BOBBER_HATCHED, 0.85f, 2.0f},
        {"sideways", "normal", Kessel::StarSeed::BOBBER_IDLE, -0.85f, 0.4f - 1.0f},
        {"down", "mega", Kessel::StarSeed::BOBBER_HIDDEN, 0.85f, 0.85f},
    };
    Ostra::SpriteBatch batch;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.type << " state " << c.state);
        struct Done {
            int calls = 0;
            void on(void*) { ++calls; }
        } done;
        Kessel::StarSeed bobber(Vector2(4, 4), 0.0f, Vector2(1, 1));
        Ostra::PropertyList level;
        level.setValueForKey("FillDirection", Ostra::Property(c.direction));
        level.setValueForKey("StarType", Ostra::Property(c.type));
        level.setValueForKey("FillTexture", Ostra::Property("/Textures/bg_tile.jpg"));
        bobber.init("/Objects/star.hs", level, Ostra::makeCallback(&done, &Done::on));
        ASSERT_EQ(done.calls, 1);
        EXPECT_EQ(bobber.mFillTexture->getFileName(), "/Textures/bg_tile.jpg");
        ASSERT_FLOAT_EQ(bobber.mFillOffset, c.start);
        bobber.mAbsorbedCount = 2;  // of 5
        bobber.mState = c.state;
        bobber.update(1.0f / 60.0f);
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        bobber.draw(&batch, false, 0.2f);
        batch.flush();
        EXPECT_NEAR(bobber.mFillOffset, c.start + (c.target - c.start) * 0.5f, 1e-5f);
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        bobber.draw(&batch, false, 0.2f);
        batch.flush();
        EXPECT_NEAR(bobber.mFillOffset, c.start + (c.target - c.start) * 0.75f, 1e-5f);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Ostra::CurveManager::resetForTests();
}

// The teleporting bobber's intros draw over the level: the spiral of stars
// while its platinum-run intro darkens the level, then the white flash and the
// inverting ring of its shockwave intro. Both leave the GL state usable.
TEST_F(KesselBobberDrawTest, TeleportIntrosDrawOverTheLevel)
{
    Ostra::CurveManager::resetForTests();
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                        "/Content/Kessel", 2);
    Kessel::World world(0.8f, 90);
    ASSERT_TRUE(world.buildLevelFromPixels(10, 10, 10, std::vector<Color>(100, KesselConstants::LevelEditorPalette[0])));
    Ostra::AABB const level = world.mBounds;
    Vector2 const centre = (level.Min + level.Max) * 0.5f;
    Ostra::SpriteBatch::setCameraProjectionMatrix(centre, Vector2(8, 8));

    struct Done {
        int calls = 0;
        void on(void*) { ++calls; }
    } done;
    Ostra::PropertyList properties;
    properties.setValueForKey("StarType", "teleport");
    Kessel::StarSeed bobber(centre, 0.0f, Vector2(0.5f, 0.5f));
    bobber.mWorld = &world;
    bobber.init("/Objects/star.hs", properties, Ostra::makeCallback(&done, &Done::on));
    ASSERT_EQ(done.calls, 1);
    ASSERT_EQ(bobber.mState, Kessel::StarSeed::BOBBER_HIDDEN);

    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Ostra::SpriteBatch batch;
    auto drawFrame = [&] {
        clear(kBlack);
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        bobber.draw(&batch, false, 0.2f);
        bobber.drawForeground(&batch, false, 0.2f);
        batch.flush();
        drawn();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    };
    auto lit = [&] {
        int count = 0;
        for (int y = 0; y < kSize; y += 4) {
            for (int x = 0; x < kSize; x += 4) {
                Color const c = pixel(x, y);
                count += c.R + c.G + c.B > 60 ? 1 : 0;
            }
        }
        return count;
    };

    bobber.mState = Kessel::StarSeed::BOBBER_TELEPORT_RUN_INTRO;  // what the platinum run does
    bobber.mVisible = true;
    bobber.mIntroTimer = 4.0f;  // the inner rings of stars have reached the centre
    drawFrame();
    EXPECT_GT(lit(), 0) << "stars of the spiral";

    bobber.mState = Kessel::StarSeed::BOBBER_IDLE;
    bobber.mIntroTimer = 0.3f;  // the white flash is fading
    drawFrame();
    EXPECT_GT(lit(), 100) << "the flash covers the level";
    Ostra::CurveManager::resetForTests();
}

}  // namespace
