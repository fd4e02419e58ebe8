// The room at the end of the water's way, drawn into the offscreen context
// round its character: the room picture behind, the shipped second character
// in front of it, and nothing of either on a level without a room or without
// a character. The level is 16 x 16 cells of 1 unit, all empty, filling the
// 64 x 64 screen (4 pixels a unit, world y up, the centre at (0, 0)).
#include "earlier_game/world/KesselCharacter.h"
#include "earlier_game/world/KesselWorld.h"

#include "../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Math/CurveManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Kessel::World;
using Ostra::Color;
using Ostra::Vector2;

namespace {

Color const kBackdrop(0, 0, 90, 255);
Color const kRoomWall(200, 60, 60, 255);

class KesselCharacterDrawTest : public OstraTest::GLDrawingTest {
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
        Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(Kessel::kGrumboCharacter.id);

        world = std::make_unique<World>(1.0f, 80);
        std::vector<Color> empty(16 * 16, KesselConstants::LevelEditorPalette[KesselConstants::MT_EMPTY]);
        ASSERT_TRUE(world->buildLevelFromPixels(16, 16, 16, empty));
        world->_initializeMaterialVBOs();
        world->rebuildPolygonsForGrid();
        world->mBGTileTexture = solidTexture("bg", kBackdrop);
        world->mRoomTexture = solidTexture("room", kRoomWall);
        world->mRoomOverlayTexture = solidTexture("arch", Color(0, 0, 0, 0));
        world->mMarkerPoint = Vector2(0.0f, 0.0f);
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            world.reset();  // GL objects die while their context is current
            Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(Kessel::kGrumboCharacter.id);
            Ostra::CurveManager::resetForTests();
            Ostra::ValueTweaker::resetForTests();
        }
        GLDrawingTest::TearDown();
    }

    // The shipped second character standing at `feet`, at the level's scale.
    Ostra::SkeletonActor* character(Vector2 const& feet)
    {
        Ostra::SkeletonActor* actor = Kessel::roomCharacterActor(Kessel::kGrumboCharacter);
        EXPECT_TRUE(actor->init(feet, "GeneralLevel", Vector2(0.104f, 0.104f), false));
        actor->update(0.0f);
        return actor;
    }

    void frame()
    {
        Ostra::SpriteBatch::setCameraProjectionMatrix(Vector2(0, 0), Vector2(16, 16));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        world->draw(&mBatch, Vector2(0, 0), Vector2(16, 16), World::DF_TERRAIN);
        mBatch.flush();
        drawn();
    }

    // Whether the pixel shows the character's mossy green rather than the room or the backdrop.
    static bool mossy(Color const& c) { return c.G > c.R + 15 && c.G > c.B + 15; }

    std::unique_ptr<World> world;
    Ostra::SpriteBatch mBatch;
};

TEST_F(KesselCharacterDrawTest, TheRoomAndItsCharacterAreDrawnOnlyTogetherAndWithARoom)
{
    // The feet 6 units below the centre: the body's middle lands near the screen's middle.
    world->mCharacter = character(Vector2(0.0f, -6.0f));
    ASSERT_NE(world->mCharacter->getSkeleton(), nullptr);
    frame();
    EXPECT_TRUE(near(pixel(4, 4), kRoomWall, 8));  // a corner: the room's wall
    EXPECT_TRUE(mossy(pixel(32, 36))) << int(pixel(32, 36).R) << "," << int(pixel(32, 36).G) << ","
                                      << int(pixel(32, 36).B);
    int character = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            character += mossy(pixel(x, y)) ? 1 : 0;
        }
    }
    // About 7 x 10 units of character on a 16 x 16 screen; far less than the room.
    EXPECT_GT(character, 200);
    EXPECT_LT(character, kSize * kSize / 2);

    // No character: neither room nor character.
    Ostra::SkeletonActor* actor = world->mCharacter;
    world->mCharacter = nullptr;
    frame();
    EXPECT_TRUE(near(pixel(4, 4), kBackdrop, 8));
    EXPECT_TRUE(near(pixel(32, 36), kBackdrop, 8));

    // A character but no room (a bonus level): nothing either.
    world->mCharacter = actor;
    world->mMarkerPoint = Vector2(-1.0f, -1.0f);
    frame();
    EXPECT_TRUE(near(pixel(4, 4), kBackdrop, 8));
    EXPECT_TRUE(near(pixel(32, 36), kBackdrop, 8));
    world->mCharacter = nullptr;
}

}  // namespace
