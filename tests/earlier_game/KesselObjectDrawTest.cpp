// The shipped sample level's objects drawn by the world into the offscreen
// context: with the objects' flag every object's box shows its pictures over
// the terrain, and without it the same pixels show the terrain alone.
#include "earlier_game/objects/KesselInteractiveObject.h"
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

class KesselObjectDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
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
                float const wx = mCentre.X - mSize.X / 2.0f + (float(px) + 0.5f) * mSize.X / kSize;
                float const wy = mCentre.Y + mSize.Y / 2.0f - (float(py) + 0.5f) * mSize.Y / kSize;
                if (!box.contains(Vector2(wx, wy))) {
                    continue;
                }
                Color const& p = a[size_t(py * kSize + px)];
                Color const& q = b[size_t(py * kSize + px)];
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
    world->loadLevel("/Levels/sample_basin.png", Ostra::SharedPtr<Ostra::Callback>());
    ASSERT_FALSE(world->mObjectLoadFailed);
    ASSERT_EQ(world->mObjects.size(), 4u) << "goal, bobber, source and the room's spout";
    mCentre = Vector2(0, 0);
    mSize = Vector2(52, 52);
    std::vector<Color> const without = frame(World::DF_TERRAIN);
    std::vector<Color> const with = frame(World::DF_TERRAIN | World::DF_OBJECTS);
    for (InteractiveObject* object : world->mObjects) {
        SCOPED_TRACE(object->mFileName);
        EXPECT_GT(changedIn(object->mAABB, with, without), 0);
    }
    // Nothing is drawn far from every object.
    Ostra::AABB corner;
    corner.clear();
    corner.expandToInclude(Vector2(18, 22));
    corner.expandToInclude(Vector2(26, 26));
    EXPECT_EQ(changedIn(corner, with, without), 0);
}

}  // namespace
