// Actor cue tracks: a timeline that plays and pauses a skeleton actor's
// animations, firing each cue once in the life of the animation.
#include "Ostra/Animation/SkeletonActorCueAnimationTrack.h"

#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/AudioKit.h"
#include "SkeletalAnimation/SkeletonActorContent.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Ostra;

namespace {

// Two animation managers are in play. mCutscene runs the timeline that carries the cue track, and
// the cues act on mActor, whose skeleton has a manager of its own. Tests step mCutscene to fire
// cues, then ask the actor or skeletonManager() what is now playing.
class ActorCueTrackTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Log severity and default audio output are global, so their old values are kept here for
        // TearDown to put back.
        mSavedSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_FATAL;
        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        FileManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        TextureManager::resetForTests();
        CurveManager::resetForTests();
        // The files must exist under the base path added above before the load on the next line
        // asks for them.
        OstraTest::writeActorContent(mDir);
        mActor.loadSkeletonWithAnimationDescriptions("hero", "/A/skeleton.xml", "/A/hero.xml");
        mActor.init(Vector2(0, 0), "", Vector2(1, 1), false);
        mTimeline = mCutscene.createAnimation("cut");
        // Not yet part of the timeline: each test first fills the track with cues, then adds it,
        // which hands over ownership.
        mTrack = new SkeletonActorCueAnimationTrack(&mActor);
    }

    void TearDown() override
    {
        // The sound manager goes first, while the file manager and the test's audio output are
        // still in place. The fixture's members, mActor among them, are destroyed only after this
        // method returns.
        SoundManager::teardown();
        CurveManager::resetForTests();
        TextureManager::resetForTests();
        FileManager::resetForTests();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        Logger::mMinimalSeverityToLog = mSavedSeverity;
    }

    AnimationManager& skeletonManager() { return mActor.getSkeleton()->getAnimationManager(); }

    // Declared first and so destroyed last, after the actor that was loaded from it.
    OstraTest::TempDir mDir;
    SkeletonActor mActor;
    // Declared after mActor so that it is destroyed before it: the tracks in its timeline hold a
    // pointer to the actor.
    AnimationManager mCutscene;
    Animation* mTimeline = nullptr;
    SkeletonActorCueAnimationTrack* mTrack = nullptr;  // owned by the timeline once added
    Platform::AudioOutput mOutput = Platform::AudioOutput::Automatic;
    int mSavedSeverity = 0;
};

TEST_F(ActorCueTrackTest, ALoopingTimelineFiresItsCueOnTheFirstRunOnly)
{
    ASSERT_NE(mActor.getSkeleton(), nullptr);
    mTrack->addAnimationEvent(0.5f, "Walk", APM_LOOP, -1, false, false, SkeletonActor::SOUND_ALL, 0.0f);
    mTimeline->addSkeletonActorCueTrack(mTrack);
    EXPECT_FLOAT_EQ(mTimeline->getLength(), 0.5f);
    // Adding the track made the timeline only as long as its last cue. The extra half second lets
    // the time run past the cue.
    mTimeline->raiseLength(1.0f);

    mCutscene.playAnimation("cut", APM_LOOP, -1);
    // 0.4 stops short of the cue at 0.5; the next step brings the time to 0.6 and fires it.
    mCutscene.update(0.4f);
    EXPECT_EQ(mActor.getCurrentAnimationName(), "");
    mCutscene.update(0.2f);
    EXPECT_EQ(mActor.getCurrentAnimationName(), "Walk");

    // With the actor moved to another animation, a cue that fired again would show as "Walk".
    mActor.playAnimation("Jump", 0.0f, APM_LOOP, -1, false);
    // Thirty steps add 3.0 to the 0.6 already run, so the looping time crosses 0.5 three more
    // times.
    for (int step = 0; step < 30; ++step) {  // three more runs, and a restart
        mCutscene.update(0.1f);
    }
    mCutscene.playAnimation("cut", APM_LOOP, -1);
    mCutscene.update(0.7f);
    EXPECT_EQ(mActor.getCurrentAnimationName(), "Jump");
    // The index of the last cue fired: still the only cue, even after the restart.
    EXPECT_EQ(mTrack->getLastEventIndex(), 0);
}

TEST_F(ActorCueTrackTest, PauseEventsAndPlayThenPause)
{
    // This cue starts "Jump" paused, at 0.3 into the animation and with sounds off; the
    // expectations below read back each of these.
    mTrack->addAnimationEvent(0.1f, "Jump", APM_ONCE, 0, true, false, SkeletonActor::SOUND_NONE, 0.3f);
    mTrack->addAnimationEvent(0.2f, "Idle", APM_LOOP, -1, false, false, SkeletonActor::SOUND_ALL, 0.0f);
    mTrack->addAnimationPauseEvent(0.3f);
    mTimeline->addSkeletonActorCueTrack(mTrack);
    mCutscene.playAnimation("cut", APM_ONCE, 0);

    // 0.15 lies between the first two cues, so only "Jump" has fired.
    mCutscene.update(0.15f);
    // Started at its offset and left paused there.
    EXPECT_EQ(mActor.getCurrentAnimationName(), "Jump");
    EXPECT_EQ(mActor.getSoundState(), SkeletonActor::SOUND_NONE);
    Animation* jump = skeletonManager().getCurrentAnimation();
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->getName(), "jump");
    EXPECT_FALSE(skeletonManager().isCurrentAnimationPlaying());
    // Stepping the actor itself would move a playing animation on from 0.3; a paused one stays
    // put.
    mActor.update(0.2f);
    EXPECT_FLOAT_EQ(jump->getTime(), 0.3f);

    // The time is now 0.25, past the second cue. Its pause flag is false, so the skeleton's
    // manager plays again.
    mCutscene.update(0.1f);
    EXPECT_EQ(mActor.getCurrentAnimationName(), "Idle");
    EXPECT_TRUE(skeletonManager().isCurrentAnimationPlaying());
    // 0.35 in total passes the pause event at 0.3, which stops "Idle".
    mCutscene.update(0.1f);
    EXPECT_FALSE(skeletonManager().isCurrentAnimationPlaying());
}

TEST_F(ActorCueTrackTest, CuesPassedInOneStepFireInConsecutiveSteps)
{
    mTrack->addAnimationEvent(0.1f, "Walk", APM_LOOP, -1, false, false, SkeletonActor::SOUND_ALL, 0.0f);
    mTrack->addAnimationEvent(0.2f, "Idle", APM_LOOP, -1, false, false, SkeletonActor::SOUND_ALL, 0.0f);
    mTimeline->addSkeletonActorCueTrack(mTrack);
    mTimeline->raiseLength(2.0f);
    mCutscene.playAnimation("cut", APM_ONCE, 0);
    // One step jumps over both cues, yet only the earlier fires. The track fires at most one cue
    // per update, so none is skipped, but the second comes a step late.
    mCutscene.update(0.5f);
    EXPECT_EQ(mActor.getCurrentAnimationName(), "Walk");
    // The size of this step doesn't matter: the cue at 0.2 is already overdue.
    mCutscene.update(0.01f);
    EXPECT_EQ(mActor.getCurrentAnimationName(), "Idle");
}

TEST_F(ActorCueTrackTest, ACopiedTimelineCopiesTheTrackAndItsProgress)
{
    mTrack->addAnimationEvent(0.1f, "Walk", APM_LOOP, -1, false, false, SkeletonActor::SOUND_ALL, 0.0f);
    mTimeline->addSkeletonActorCueTrack(mTrack);
    mTimeline->raiseLength(1.0f);
    mCutscene.playAnimation("cut", APM_ONCE, 0);
    mCutscene.update(0.2f);
    Animation copy(*mTimeline);
    ASSERT_EQ(copy.getSkeletonActorCueTracks().size(), 1u);
    // Each timeline owns its tracks, so a shared pointer would be deleted twice.
    EXPECT_NE(copy.getSkeletonActorCueTracks()[0], mTrack);
    // The copy knows that cue 0 has fired and so doesn't start over.
    EXPECT_EQ(copy.getSkeletonActorCueTracks()[0]->getLastEventIndex(), 0);
}

TEST_F(ActorCueTrackTest, ACueFiresOnlyPastItsTimeAndNoReplayOrBounceRewindsIt)
{
    // An empty track adds no length; the cue at 0.5 raises it to 0.5.
    auto* empty = new SkeletonActorCueAnimationTrack(&mActor);
    mTimeline->addSkeletonActorCueTrack(empty);
    EXPECT_FLOAT_EQ(mTimeline->getLength(), 0.0f);
    mTrack->addAnimationEvent(0.5f, "Walk", APM_LOOP, -1, false, false, SkeletonActor::SOUND_ALL, 0.0f);
    mTimeline->addSkeletonActorCueTrack(mTrack);
    mTimeline->raiseLength(1.0f);

    // Reaching the cue's time exactly does not fire it; passing it does.
    mCutscene.playAnimation("cut", APM_PINGPONG, -1);
    mCutscene.update(0.5f);
    EXPECT_EQ(mActor.getCurrentAnimationName(), "");
    mCutscene.update(0.25f);
    EXPECT_EQ(mActor.getCurrentAnimationName(), "Walk");

    // Bouncing back over the cue and replaying from any offset fire nothing more.
    mActor.playAnimation("Jump", 0.0f, APM_LOOP, -1, false);
    // The time climbs from 0.75 to the end at 1.0, turns, and falls to about 0.05, crossing the
    // cue backwards.
    for (int step = 0; step < 12; ++step) {
        mCutscene.update(0.1f);
    }
    // From 0.0 and 0.25 the step of 0.6 crosses the cue again, ending at 0.6 and 0.85; from 0.75
    // the run starts beyond it.
    for (float offset : {0.0f, 0.25f, 0.75f}) {
        SCOPED_TRACE(offset);
        mCutscene.playAnimation("cut", offset, APM_ONCE, 0);
        mCutscene.update(0.6f);
        EXPECT_EQ(mActor.getCurrentAnimationName(), "Jump");
        EXPECT_EQ(mTrack->getLastEventIndex(), 0);
    }
    // -1 means that no cue has fired; a track without cues stays there however long it runs.
    EXPECT_EQ(empty->getLastEventIndex(), -1);
}

}  // namespace
