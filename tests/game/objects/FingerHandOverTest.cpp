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
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
        ASSERT_EQ(Platform::AudioSystem::create(&mSystem), Platform::AudioResult::Ok);
        Platform::AudioInitOptions options;
        options.output = Platform::AudioOutput::Manual;
        options.sampleRate = 16000;
        ASSERT_EQ(mSystem->init(8, &options), Platform::AudioResult::Ok);
    }
    void TearDown() override
    {
        FingerHandOverTest::TearDown();
        Ostra::SoundManager::teardown();
        mSystem->release();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // A looping instance of a short constant tone.
    Ostra::SharedPtr<Ostra::SoundEffectInstance> loop()
    {
        std::string data(3200, '\x10');
        auto u32 = [](uint32_t v) {
            return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                               static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
        };
        auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
        std::string wav = "RIFF" + u32(static_cast<uint32_t>(36 + data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) +
                          u16(1) + u32(16000) + u32(32000) + u16(2) + u16(16) + "data" +
                          u32(static_cast<uint32_t>(data.size())) + data;
        Platform::AudioSound* sound = nullptr;
        EXPECT_EQ(mSystem->createSound(wav.data(), wav.size(), Platform::AudioLoopMode::Normal, &sound),
                  Platform::AudioResult::Ok);
        Ostra::SharedPtr<Ostra::SoundResource> resource(new Ostra::SoundResource(sound));
        return Ostra::SharedPtr<Ostra::SoundEffectInstance>(
            new Ostra::SoundEffectInstance(resource, nullptr, 1.0f, ""));
    }

    Platform::AudioSystem* mSystem = nullptr;
    int mSeverity = 0;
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
