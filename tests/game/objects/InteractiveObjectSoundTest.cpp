// The base object's motor sounds: only the motor group's instance is kept, a
// playing motor sound rises in pitch with the distance moved in a step, and
// it is paused when the last switch stops a plain motor or the level stops
// its sounds. "Mute" keeps the object's hands off it. The end of an open path
// is heard once, in the impact group.
#include "../world/WorldObjectTestSupport.h"
#include "LogCapture.h"
#include "ObjectTestSupport.h"

#include "game/objects/InteractiveObject.h"

#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::SoundEffectInstance;
using Ostra::Vector2;
using Tarrow::InteractiveObject;

namespace {

float const kStep = 1.0f / 60.0f;

class InteractiveObjectSoundTest : public testing::Test {
protected:
    void SetUp() override { mAudio.start(); }
    void TearDown() override
    {
        mObject.reset();
        mSound = Ostra::SharedPtr<SoundEffectInstance>();
        mAudio.stop();
    }

    // A plain object on a straight path along x, moving at `speed` units per
    // second once its motor runs, holding a playing motor sound.
    void make(char const* speed, bool mute)
    {
        mObject = std::make_unique<InteractiveObject>(Vector2(), 0.0f, Vector2(1, 1), true, false);
        PropertyList list;
        list.setValueForKey("PathPos0", Property("0 0"));
        list.setValueForKey("PathPos1", Property("1000 0"));
        list.setValueForKey("MotorMoveSpeed", Property(speed));
        list.setValueForKey("Mute", Property(mute ? "1" : "0"));
        mObject->setProperties(list);
        mSound = mAudio.loop();
        mSound->play(1.0f);
        mObject->mSound = mSound;
    }

    float pitch() const
    {
        float frequency = 0.0f;
        mSound->getChannel().getFrequency(&frequency);
        return frequency / mSound->getBaseFrequency();
    }

    WorldTest::ManualLoopAudio mAudio;
    std::unique_ptr<InteractiveObject> mObject;
    Ostra::SharedPtr<SoundEffectInstance> mSound;
};

TEST_F(InteractiveObjectSoundTest, OnlyTheMotorGroupsInstanceIsKept)
{
    make("1", false);
    mObject->mSound = Ostra::SharedPtr<SoundEffectInstance>();
    Ostra::SoundInstanceLoadedParameters answer{111, 0, mAudio.loop(), PropertyList()};
    mObject->_gotSE(&answer);
    EXPECT_EQ(mObject->mSound.get(), nullptr);
    answer.group = 110;
    mObject->_gotSE(&answer);
    EXPECT_EQ(mObject->mSound.get(), answer.instance.get());
}

TEST_F(InteractiveObjectSoundTest, PitchRisesWithTheStepDistanceUpToHalfAnOctave)
{
    struct Case {
        char const* speed;
        bool mute;
        float pitch;
    };
    Case const cases[] = {
        {"6", false, 1.1f},    // 0.1 units a step
        {"600", false, 1.5f},  // 10 units a step: capped
        {"600", true, 1.0f},   // muted: untouched
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.speed);
        make(c.speed, c.mute);
        mObject->setMotorOn(true);
        mObject->update(kStep);  // finds its place on the path
        mObject->update(kStep);
        EXPECT_NEAR(pitch(), c.pitch, 0.01f);
    }

    // A paused sound is left alone.
    make("600", false);
    mSound->pause();
    mObject->setMotorOn(true);
    mObject->update(kStep);
    mObject->update(kStep);
    EXPECT_NEAR(pitch(), 1.0f, 0.01f);
}

TEST_F(InteractiveObjectSoundTest, TheLastSwitchOffPausesAPlainMotorsSound)
{
    make("6", false);
    mObject->setMotorOn(true);
    mObject->setMotorOn(true);
    mObject->setMotorOn(false);  // one switch still holds it
    EXPECT_EQ(mSound->getState(), SoundEffectInstance::STATE_PLAYING);
    mObject->setMotorOn(false);
    EXPECT_EQ(mSound->getState(), SoundEffectInstance::STATE_PAUSED);

    make("6", true);
    mObject->setMotorOn(true);
    mObject->setMotorOn(false);
    EXPECT_EQ(mSound->getState(), SoundEffectInstance::STATE_PLAYING);
}

TEST_F(InteractiveObjectSoundTest, StopSoundsPausesUnlessMuted)
{
    make("6", true);
    mObject->stopSounds();
    EXPECT_EQ(mSound->getState(), SoundEffectInstance::STATE_PLAYING);

    make("6", false);
    mObject->stopSounds();
    EXPECT_EQ(mSound->getState(), SoundEffectInstance::STATE_PAUSED);
    mObject->mSound = Ostra::SharedPtr<SoundEffectInstance>();
    mObject->stopSounds();  // no instance: nothing to do
}

TEST(InteractiveObjectImpactSound, TheEndOfAnOpenPathIsHeardInTheImpactGroup)
{
    ObjectTest::SoundGroupProbe sounds({111});
    sounds.reset();
    InteractiveObject object(Vector2(), 0.0f, Vector2(1, 1), true, false);
    PropertyList list;
    list.setValueForKey("PathPos0", Property("0 0"));
    list.setValueForKey("PathPos1", Property("10 0"));
    list.setValueForKey("MotorMoveSpeed", Property("7"));
    list.setValueForKey("MotorOn", Property("1"));
    object.setProperties(list);
    std::string const log = OstraTest::captureLog(
        [&] {
            for (int i = 0; i < 120; ++i) {
                object.update(kStep);
            }
        },
        Ostra::Logger::SV_ERROR);
    EXPECT_TRUE(ObjectTest::SoundGroupProbe::asked(log, 111)) << log;
}

}  // namespace
