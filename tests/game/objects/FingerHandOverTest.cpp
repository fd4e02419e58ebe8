// Fingers between objects and the ground: an object that lets go of a finger
// (as a water balloon does) hands it to the interactive object it slid onto,
// and a finger lift the world never saw go down leaves the digging loop alone.
#include "../world/WorldObjectTestSupport.h"

#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include <cstdint>

#include <string>
#include <vector>

using Ostra::Vector2;

namespace {

class FingerHandOverTest : public WorldTest::ObjectWorldFixture {
protected:
    void SetUp() override
    {
        ObjectWorldFixture::SetUp();
        buildWithKinds(std::vector<std::string>(20, std::string(30, 'D')));
        world->mDiggableMaterials = {TC::MT_DIRT};
    }

    void frame() { world->preUpdate(TC::PhysicsUpdateRate); }
};

// With an audio system of the test's own, mixed by hand, for the digging loop.
class FingerHandOverSoundTest : public FingerHandOverTest {
protected:
    void SetUp() override
    {
        FingerHandOverTest::SetUp();
        mAudio.start();
    }
    void TearDown() override
    {
        FingerHandOverTest::TearDown();
        mAudio.stop();
    }

    Ostra::SharedPtr<Ostra::SoundEffectInstance> loop() { return mAudio.loop(); }

    WorldTest::ManualLoopAudio mAudio;
};

// The balloon lets go; where the finger lands decides who has it next.
TEST_F(FingerHandOverTest, ALetGoFingerGoesToTheInteractiveObjectUnderIt)
{
    struct Case {
        char const* what;
        bool targetInteractive;
        std::vector<std::string> log;  // after slide, one more move and the lift
        int ownerType;                 // after the slide
    };
    std::vector<Case> const cases = {
        {"onto an interactive object",
         true,
         {"balloon down", "balloon moved", "target moved", "target up"},
         1},
        {"onto an object that takes no touches", false, {"balloon down", "balloon moved"}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        WorldTest::ProbeObject* balloon = addProbe("balloon", centreOf(8, 10), 1.0f);
        balloon->keepsTouch = false;
        WorldTest::ProbeObject* target =
            addProbe("target", centreOf(22, 10), 1.0f, Tarrow::KIND_PLAIN, c.targetInteractive);

        world->handleTouchDown(4, centreOf(8, 10));
        world->handleTouchMoved(4, centreOf(22, 10), centreOf(8, 10));
        frame();
        EXPECT_EQ(world->mTouchOwners[4].ownerType, c.ownerType);
        EXPECT_EQ(world->mTouchOwners[4].object, c.ownerType == 1 ? target : nullptr);
        world->handleTouchMoved(4, centreOf(22, 11), centreOf(22, 10));
        world->handleTouchUp(4, centreOf(22, 11));
        frame();
        // The new holder gets no touch-down: only the moves after the hand-over and the lift.
        EXPECT_EQ(log, c.log);
        EXPECT_TRUE(world->mTouchOwners.empty());

        for (Tarrow::InteractiveObject* object : world->mObjects) {
            delete object;
        }
        world->mObjects.clear();
    }
}

// Digging starts the loop; only the lift of a finger the world knows pauses it.
TEST_F(FingerHandOverSoundTest, OnlyAKnownFingersLiftPausesTheDiggingLoop)
{
    world->mDigSound = loop();
    world->handleTouchDown(1, centreOf(10, 10));
    world->handleTouchMoved(1, centreOf(14, 10), centreOf(10, 10));
    frame();
    ASSERT_EQ(world->mDigSound->getState(), Ostra::SoundEffectInstance::STATE_PLAYING);

    struct Case {
        int finger;
        int state;
    };
    Case const cases[] = {
        {7, Ostra::SoundEffectInstance::STATE_PLAYING},  // never went down
        {1, Ostra::SoundEffectInstance::STATE_PAUSED},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.finger);
        world->handleTouchUp(c.finger, centreOf(14, 10));
        frame();
        EXPECT_EQ(world->mDigSound->getState(), c.state);
    }
}

}  // namespace
