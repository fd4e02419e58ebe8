// The shipped sample level's objects drawn by the world into the offscreen
// context: with the objects' flag every object's box shows its pictures over
// the terrain, and without it the same pixels show the terrain alone.
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/world/KesselWorld.h"

#include "../Ostra/Graphics/GLTestFixture.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Math/CurveManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Kessel::InteractiveObject;
using Kessel::World;
using Ostra::Color;
using Ostra::Vector2;

namespace {

// Draws game objects offscreen, reads the pixels back and judges by colour what was drawn. One
// test renders a whole level twice through frame() and compares the two images with changedIn();
// the other draws a single object with its own lambdas, before and after its trigger flag is set.
// Both the drawing and the world-to-pixel mapping read mCentre and mSize, so a test must set these
// before its first draw and keep them fixed while it compares pixels.
class KesselObjectDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        // A skip in the base set-up does not stop this override, so it has to return by itself
        // before touching anything else.
        if (IsSkipped()) {
            return;
        }
        Ostra::ValueTweaker::resetForTests();
        Ostra::CurveManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                               "/Content/Kessel",
                                                                           2);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            world.reset();  // GL objects die while their context is current
            Ostra::CurveManager::resetForTests();
            Ostra::ValueTweaker::resetForTests();
        }
        GLDrawingTest::TearDown();
    }

    // Returns the picture row by row, so pixel (x, y) sits at y * kSize + x, the index changedIn()
    // uses. The world must already be loaded.
    std::vector<Color> frame(int flags)
    {
        Ostra::SpriteBatch::setCameraProjectionMatrix(mCentre, mSize);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        world->draw(&mBatch, mCentre, mSize, flags);
        mBatch.flush();
        drawn();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<Color> out;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                out.push_back(pixel(x, y));
            }
        }
        return out;
    }

    // Pixels inside `box` (world) that differ between the two frames.
    int changedIn(Ostra::AABB const& box, std::vector<Color> const& a, std::vector<Color> const& b)
    {
        int changed = 0;
        for (int py = 0; py < kSize; ++py) {
            for (int px = 0; px < kSize; ++px) {
                // Takes the pixel's centre, hence the half. Rows count down from the top while
                // world y points up, so y is subtracted from the upper edge.
                float const wx = mCentre.X - mSize.X / 2.0f + (float(px) + 0.5f) * mSize.X / kSize;
                float const wy = mCentre.Y + mSize.Y / 2.0f - (float(py) + 0.5f) * mSize.Y / kSize;
                if (!box.contains(Vector2(wx, wy))) {
                    continue;
                }
                Color const& p = a[size_t(py * kSize + px)];
                Color const& q = b[size_t(py * kSize + px)];
                // The differences of the three channels are summed: 8 in each gives 24 and still
                // counts as equal, 9 in each gives 27 and counts as changed.
                changed += std::abs(p.R - q.R) + std::abs(p.G - q.G) + std::abs(p.B - q.B) > 24 ? 1 : 0;
            }
        }
        return changed;
    }

    std::unique_ptr<World> world;
    Ostra::SpriteBatch mBatch;
    Vector2 mCentre;
    Vector2 mSize;
};

TEST_F(KesselObjectDrawTest, TheSampleLevelsObjectsShowOverTheTerrain)
{
    world = std::make_unique<World>(0.8f, 80);
    world->mBGTileTexture = solidTexture("bg", Color(0, 0, 90, 255));
    // No callback is passed, so the asserts below rely on the load having finished when this call
    // returns.
    world->loadLevel("/Levels/sample_basin.png", Ostra::SharedPtr<Ostra::Callback>());
    ASSERT_FALSE(world->mObjectLoadFailed);
    ASSERT_EQ(world->mObjects.size(), 4u) << "goal, bobber, source and the room's spout";
    mCentre = Vector2(0, 0);
    mSize = Vector2(52, 52);
    // Both frames share one camera and differ only in the objects' flag, so a changed pixel comes
    // from the objects.
    std::vector<Color> const without = frame(World::DF_TERRAIN);
    std::vector<Color> const with = frame(World::DF_TERRAIN | World::DF_OBJECTS);
    for (InteractiveObject* object : world->mObjects) {
        SCOPED_TRACE(object->mFileName);
        EXPECT_GT(changedIn(object->mAABB, with, without), 0);
    }
    // Nothing is drawn far from every object.
    Ostra::AABB corner;
    // The view spans -26 to 26 at 0.8125 units a pixel, so this box covers the centres of 10
    // columns and 5 rows: 50 pixels at the top right.
    corner.clear();
    corner.expandToInclude(Vector2(18, 22));
    corner.expandToInclude(Vector2(26, 26));
    EXPECT_EQ(changedIn(corner, with, without), 0);
}

// The shipped hidden grate shows only a plain box left of its position until
// a particle reaches its trigger shape; then its own pictures show and the
// box is gone.
TEST_F(KesselObjectDrawTest, TheHiddenTriggerIsAPlainBoxUntilAParticleReachesIt)
{
    // Declared before the grate so that it outlives the object holding a callback to it.
    struct Done {
        int calls = 0;
        void on(void*) { ++calls; }
    } done;
    Kessel::Spout grate(Vector2(10, 10), 0.0f, Vector2(1, 1), nullptr, Kessel::Spout::SPOUT_OPEN);
    grate.init("/Objects/quorrel_drain.hs", Ostra::PropertyList(), Ostra::makeCallback(&done, &Done::on));
    ASSERT_EQ(done.calls, 1);
    ASSERT_TRUE(grate.mIsQuorrelous);
    // Without sprites, the later check that no pictures show would pass for the wrong reason.
    ASSERT_FALSE(grate.mForegroundSprites.empty());
    mCentre = Vector2(8, 10);
    mSize = Vector2(16, 16);
    auto draw = [&]() {
        Ostra::SpriteBatch::setCameraProjectionMatrix(mCentre, mSize);
        clear(Color(0, 0, 0, 255));
        mBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        grate.drawBackground(&mBatch, false, 0.2f);
        grate.draw(&mBatch, false, 0.2f);
        mBatch.flush();
        drawn();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    };
    // World (x, y) to the pixel under it: 4 pixels a unit, y up.
    auto at = [&](float x, float y) {
        // With the view's left edge at 0 and its top at 18, (6.5, 10) gives pixel (26, 32). Points
        // must lie inside the view; x = 16 would already give column 64, one past the last.
        return pixel(int((x - (mCentre.X - mSize.X / 2)) * kSize / mSize.X),
                     int((mCentre.Y + mSize.Y / 2 - y) * kSize / mSize.Y));
    };
    auto isBox = [](Color const& c) {
        return std::abs(c.R - 120) <= 2 && std::abs(c.G - 110) <= 2 && std::abs(c.B - 169) <= 2;
    };
    auto lit = [&](Ostra::AABB const& box) {
        int count = 0;
        // A step of 0.25 units is one pixel here. Box-coloured pixels are left out, so the count
        // stands for pictures alone.
        for (float y = box.Min.Y; y <= box.Max.Y; y += 0.25f) {
            for (float x = box.Min.X; x <= box.Max.X; x += 0.25f) {
                Color const c = at(x, y);
                count += (c.R + c.G + c.B > 30 && !isBox(c)) ? 1 : 0;
            }
        }
        return count;
    };

    draw();
    // The box spans 7 x 5 units centred 3.5 units left of the grate.
    EXPECT_TRUE(isBox(at(6.5f, 10.0f)));
    // The box runs from x 3 to 10 and y 7.5 to 12.5. This point is just inside its lower left
    // corner; the next two are just past its top and right edges.
    EXPECT_TRUE(isBox(at(3.3f, 7.7f)));
    EXPECT_FALSE(isBox(at(6.5f, 12.9f)));
    EXPECT_FALSE(isBox(at(10.3f, 10.0f)));
    Ostra::AABB right;
    right.clear();
    right.expandToInclude(Vector2(10.3f, 6.0f));
    right.expandToInclude(Vector2(15.5f, 14.0f));
    EXPECT_EQ(lit(right), 0) << "no pictures of its own yet";

    // Sets the flag directly in place of a particle reaching the trigger shape, so only the
    // drawing's response is tested.
    grate.mQuorrelTriggered = true;
    draw();
    EXPECT_FALSE(isBox(at(6.5f, 10.0f)));
    EXPECT_GT(lit(grate.mAABB), 0) << "its pictures show";
}

}  // namespace
