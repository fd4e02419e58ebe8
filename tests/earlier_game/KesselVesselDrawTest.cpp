// The shipped converter, raft and balloon drawn offscreen: the soft bodies'
// meshes show their pictures where their points are (the mesh sprites are
// invisible as plain sprites), the balloon's overlay takes the colour of its
// dominant fluid, and the converter's window shows the icon of its fluid.
#include "earlier_game/objects/KesselFloater.h"
#include "earlier_game/objects/KesselFluidConverter.h"
#include "earlier_game/objects/KesselWaterBalloon.h"
#include "earlier_game/world/KesselWorld.h"

#include "../Ostra/Graphics/GLTestFixture.h"
#include "KesselVesselTestSupport.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Math/CurveManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using Ostra::Color;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

class KesselVesselDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::ValueTweaker::resetForTests();
        Ostra::CurveManager::resetForTests();
        using KesselVesselTest::Entry;
        // The shipped raft with a mesh naming points it lacks (99, -5) and one UV short.
        std::ifstream shipped(std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Objects/floater.hs");
        std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
        for (auto const& swap : {std::make_pair(std::string("<Vert index=\"8\"/>"), std::string("<Vert index=\"99\"/>")),
                                 std::make_pair(std::string("<Vert index=\"3\"/>"), std::string("<Vert index=\"-5\"/>")),
                                 std::make_pair(std::string("<UV pos=\"0.5 0.5\"/>"), std::string())}) {
            for (size_t at = text.find(swap.first); at != std::string::npos; at = text.find(swap.first, at + 1)) {
                text.replace(at, swap.first.size(), swap.second);
            }
        }
        dir.write("Objects/bad_raft.hs", text);
        world = KesselVesselTest::loadLevel(
            dir, 40, 40, KesselVesselTest::levelWithFloor(40, 40, 39, MT_ROCK),
            {{"balloon", "waterballoon", "/Objects/balloon.hs", "8,8", {}},
             {"raft", "floater", "/Objects/floater.hs", "20,30", {}},
             {"bad", "floater", "/Objects/bad_raft.hs", "20,20", {}},
             {"machine", "fluidconverter", "/Objects/converter_dynamic.hs", "30,8",
              {{"FluidType0", "water"}, {"FluidType1", "ooze"}}}});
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

    // Draws `object` alone (both of its passes) with the view centred on it, `size` world units across.
    void drawAlone(Kessel::InteractiveObject* object, float size)
    {
        Ostra::SpriteBatch::setCameraProjectionMatrix(object->getWorldPosition(), Vector2(size, size));
        clear(Color(0, 0, 0, 255));
        glClear(GL_DEPTH_BUFFER_BIT);
        Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        object->drawBackground(&batch, false, 0.2f);
        object->draw(&batch, false, 0.2f);
        batch.flush();
        drawn();
    }
    Color centre() { return pixel(kSize / 2, kSize / 2); }

    OstraTest::TempDir dir;
    std::unique_ptr<Kessel::World> world;
    Ostra::SpriteBatch batch;
};

TEST_F(KesselVesselDrawTest, BalloonSkinAndItsDominantFluidsOverlay)
{
    auto* balloon = dynamic_cast<Kessel::WaterBalloon*>(world->findObject("balloon"));
    ASSERT_NE(balloon, nullptr);
    drawAlone(balloon, 8.0f);
    Color const water = centre();
    EXPECT_GT(water.B, 120) << int(water.R) << " " << int(water.G) << " " << int(water.B);
    EXPECT_GT(water.B, water.R);
    // Outside the round skin nothing is drawn.
    EXPECT_LT(pixel(1, 1).B, 20);

    balloon->addFluidParticles(FT_CONTAMINATED_WATER, 0.0f, 20);
    drawAlone(balloon, 8.0f);
    Color const poison = centre();
    EXPECT_GT(poison.G, poison.B) << int(poison.R) << " " << int(poison.G) << " " << int(poison.B);
}

TEST_F(KesselVesselDrawTest, RaftMeshShowsThePlanks)
{
    auto* raft = dynamic_cast<Kessel::Floater*>(world->findObject("raft"));
    ASSERT_NE(raft, nullptr);
    drawAlone(raft, 16.0f);
    Color const wood = centre();
    EXPECT_GT(wood.R, 80) << int(wood.R) << " " << int(wood.G) << " " << int(wood.B);
    EXPECT_GT(wood.R, wood.B);
    // The raft is wide and flat: well above it there is nothing.
    EXPECT_LT(pixel(kSize / 2, 4).R, 20);
}

// Mesh indices from content naming no point draw at the body's centre (a
// missing UV reads 0, 0): the raft still shows, and nothing is read out of range.
TEST_F(KesselVesselDrawTest, HostileMeshIndicesAreDrawnAtTheCentre)
{
    auto* raft = dynamic_cast<Kessel::Floater*>(world->findObject("bad"));
    ASSERT_NE(raft, nullptr);
    ASSERT_TRUE(raft->isLoaded());
    EXPECT_EQ(raft->mVertexUVs.size(), 8u);
    drawAlone(raft, 16.0f);
    int wood = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Color const p = pixel(x, y);
            wood += p.R > 60 && p.R > p.B ? 1 : 0;
        }
    }
    EXPECT_GT(wood, 40);
}

TEST_F(KesselVesselDrawTest, ConverterWindowShowsTheCurrentFluidsIcon)
{
    auto* converter = dynamic_cast<Kessel::FluidConverter*>(world->findObject("machine"));
    ASSERT_NE(converter, nullptr);
    drawAlone(converter, 12.0f);
    Color const water = pixel(kSize / 2, kSize / 2 - 1);
    converter->mCurrentFluid = 1;
    converter->mDisplayIndex = 1.0f;
    drawAlone(converter, 12.0f);
    Color const ooze = pixel(kSize / 2, kSize / 2 - 1);
    EXPECT_GT(water.B, water.R) << int(water.R) << " " << int(water.G) << " " << int(water.B);
    EXPECT_GT(ooze.R, ooze.G) << int(ooze.R) << " " << int(ooze.G) << " " << int(ooze.B);

    // Rolling from the first entry, the window shows the next icon once the
    // display index is past half way.
    converter->mCurrentFluid = 0;
    converter->mDisplayIndex = 1.0f;
    drawAlone(converter, 12.0f);
    Color const rolled = pixel(kSize / 2, kSize / 2 - 1);
    EXPECT_GT(rolled.R, rolled.G) << int(rolled.R) << " " << int(rolled.G) << " " << int(rolled.B);
}

}  // namespace
