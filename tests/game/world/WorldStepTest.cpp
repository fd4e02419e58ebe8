// The fixed step: the accumulator, dead objects and everything that named
// them, the cosmetic passes (what they draw and that they draw nothing in a
// plain level), switch pulses, coal glow, and the fan and ray loops.
#include "WorldObjectTestSupport.h"

#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include <cmath>
#include <cstdlib>
#include <limits>

using Ostra::Vector2;
using Tarrow::World;
using WorldTest::RecordingKinds;

namespace {

// Drives a World by hand, one fixed step at a time, and compares what it leaves behind with exact
// expectations. Most tests plant state straight into the World's members, call update(kStep) a
// counted number of times, then read back the object list, particles, colours or sound states.
// Probe objects append to a shared log, so the order of updates, notices and deletions can be
// compared as a list of strings. The sound tests add a running audio system to the same fixture
// and read play state and volume from the loops they hand to the World.
constexpr float kStep = TC::PhysicsUpdateRate;

// Each frame adds 1.5 x dt and takes out whole steps, carrying the rest over. With dt 0.03 a frame
// is worth 2.7 steps: 2 run and 0.7 is left, then 3.4 gives 3, 3.1 gives 3 and 2.8 gives 2. Zero,
// negative and NaN frames run nothing and must leave the accumulator within one step.
TEST(WorldFixedSteps, TheAccumulatorRunsOneStepPerWholeSixtiethOfOneAndAHalfTimesTheFrame)
{
    struct Frame {
        float dt;
        int steps;
    };
    float accumulator = 0.0f;
    for (Frame const f : {Frame{0.03f, 2}, Frame{0.03f, 3}, Frame{0.03f, 3}, Frame{0.03f, 2}, Frame{0.0f, 0},
                          Frame{-1.0f, 0}, Frame{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        EXPECT_EQ(World::takeFixedSteps(accumulator, f.dt), f.steps) << f.dt;
        EXPECT_GE(accumulator, 0.0f);
        EXPECT_LT(accumulator, kStep);
    }
    // An accumulator that is already infinite must not run steps without end; it yields none.
    accumulator = std::numeric_limits<float>::infinity();
    EXPECT_EQ(World::takeFixedSteps(accumulator, 0.0f), 0);
    accumulator = 0.0f;
    // A huge frame is capped, and its surplus is thrown away rather than carried over, so the next
    // frame does not have to catch up.
    EXPECT_EQ(World::takeFixedSteps(accumulator, 1e30f), World::kMaxFixedStepsPerFrame);
    EXPECT_EQ(accumulator, 0.0f);
}

class WorldStepTest : public WorldTest::ObjectWorldFixture {
protected:
    void SetUp() override
    {
        ObjectWorldFixture::SetUp();
        buildWithKinds(std::vector<std::string>(12, std::string(20, '.')));
    }

    // Counts the living particles that use one texture index, which is how the tests tell one
    // effect from another. The last index is inclusive, and a World with no effect set counts as
    // zero.
    int liveEffects(int image) const
    {
        int count = 0;
        Ostra::ParticleSet* set = world->mEffectParticles;
        for (int i = 0; set && i <= set->getLastIndexToVisit(); ++i) {
            Ostra::Particle const& p = set->mParticles[static_cast<size_t>(i)];
            count += p.mAlive && p.mTextureIndex == image ? 1 : 0;
        }
        return count;
    }
};

// One probe is entered in every place that can hold an object pointer, under several kinds at
// once, because only the pointer's identity matters here. A new member that keeps object pointers
// needs the same clearing on death, or it would dangle after the delete.
TEST_F(WorldStepTest, AnObjectDyingInItsUpdateIsGoneInTheSameStepAndNothingNamesItAnyMore)
{
    auto* a = addProbe("a", centreOf(5, 5), 1.0f);
    auto* b = addProbe("b", centreOf(10, 5), 1.0f, Tarrow::KIND_BOMB);
    auto* c = addProbe("c", centreOf(15, 5), 1.0f);
    b->dieInUpdate = true;
    world->mTouchOwners[4] = World::TouchOwner{1, b};
    world->mLitBombs.push_back(RecordingKinds::as<Tarrow::Bomb>(b));
    world->mColdIcicles.push_back(RecordingKinds::as<Tarrow::IcyHot>(b));
    world->mActiveSwitches.push_back(RecordingKinds::as<Tarrow::Switch>(b));
    world->mSwitchPulses[RecordingKinds::as<Tarrow::Switch>(b)] = World::SwitchAnimInfo();
    world->mStarSeeds.push_back(RecordingKinds::as<Tarrow::StarSeed>(b));
    world->mGoalBalloon = RecordingKinds::as<Tarrow::WaterBalloon>(b);

    world->update(kStep);
    // All updates finish before the first notice, and the delete comes last, so survivors hear of
    // b while it still exists.
    EXPECT_EQ(log, (std::vector<std::string>{"a update", "b update", "c update", "a notified:b", "c notified:b",
                                             "b deleted"}));
    EXPECT_EQ(world->mObjects, (std::vector<Tarrow::InteractiveObject*>{a, c}));
    // The finger's entry falls back to owner type 0 with no object, which lets the same touch go
    // on as a digging one below.
    EXPECT_EQ(world->mTouchOwners[4].ownerType, 0);
    EXPECT_EQ(world->mTouchOwners[4].object, nullptr);
    EXPECT_TRUE(world->mLitBombs.empty());
    EXPECT_TRUE(world->mColdIcicles.empty());
    EXPECT_TRUE(world->mActiveSwitches.empty());
    EXPECT_TRUE(world->mSwitchPulses.empty());
    EXPECT_TRUE(world->mStarSeeds.empty());
    EXPECT_EQ(world->mGoalBalloon, nullptr);

    // The finger that held it digs from its next move.
    world->mDiggableMaterials = {TC::MT_DIRT};
    paint(6, 3, {"DDD"});
    world->handleTouchMoved(4, centreOf(7, 3), centreOf(7, 3) + Vector2(0.1f, 0.0f));
    world->preUpdate(kStep);
    EXPECT_EQ(material(7, 3), TC::MT_EMPTY);
}

// Kills its victim in its own update.
struct Killer : WorldTest::ProbeObject {
    using ProbeObject::ProbeObject;
    void update(float dt) override
    {
        ProbeObject::update(dt);
        if (victim) {
            victim->mDead = true;
        }
    }
    // Not owned. The World deletes the victim once it is dead, so this must be reset before the
    // killer updates again after that deletion.
    Tarrow::InteractiveObject* victim = nullptr;
};

TEST_F(WorldStepTest, ObjectsDyingTogetherGoLastFirstAndOneKilledAfterItsUpdateGoesInTheNextStep)
{
    auto* a = addProbe("a", centreOf(5, 5), 1.0f);
    auto* b = addProbe("b", centreOf(10, 5), 1.0f);
    auto* c = addProbe("c", centreOf(15, 5), 1.0f);
    c->dieInUpdate = true;
    // a is killed after its own update, by k's.
    auto* killer = new Killer(&log, "k", centreOf(2, 2), 0.5f, Tarrow::KIND_PLAIN);
    killer->victim = a;
    world->mObjects.push_back(killer);

    world->update(kStep);
    // Here a is already marked dead but still receives the notice about c: an object's death is
    // picked up after its own update, and a's had already run when k marked it.
    EXPECT_EQ(log, (std::vector<std::string>{"a update", "b update", "c update", "k update", "a notified:c",
                                             "b notified:c", "k notified:c", "c deleted"}));
    EXPECT_EQ(world->mObjects, (std::vector<Tarrow::InteractiveObject*>{a, b, killer}));

    // Still dead when its next update has run: noted and removed then.
    log.clear();
    killer->victim = nullptr;
    world->update(kStep);
    EXPECT_EQ(log, (std::vector<std::string>{"a update", "b update", "k update", "b notified:a", "k notified:a",
                                             "a deleted"}));
    EXPECT_EQ(world->mObjects, (std::vector<Tarrow::InteractiveObject*>{b, killer}));
}

// The killer stands first in the list, so its victim is marked before its turn. The victim still
// gets its update, and is removed straight after in the same step.
TEST_F(WorldStepTest, AnObjectKilledBeforeItsUpdateGoesInTheSameStep)
{
    auto* killer = new Killer(&log, "k", centreOf(2, 2), 0.5f, Tarrow::KIND_PLAIN);
    world->mObjects.push_back(killer);
    auto* a = addProbe("a", centreOf(5, 5), 1.0f);
    killer->victim = a;

    world->update(kStep);
    EXPECT_EQ(log, (std::vector<std::string>{"k update", "a update", "k notified:a", "a deleted"}));
    EXPECT_EQ(world->mObjects, (std::vector<Tarrow::InteractiveObject*>{killer}));
}

TEST_F(WorldStepTest, ALitBombSparksUntilItIsDeleted)
{
    world->mEffectParticles = new Ostra::ParticleSet(200);
    auto* bomb = addProbe("bomb", centreOf(10, 5), 1.0f, Tarrow::KIND_BOMB);
    world->mLitBombs.push_back(RecordingKinds::as<Tarrow::Bomb>(bomb));
    // A fixed seed makes the sparks the same on each run; thirty steps are half a second.
    std::srand(11);
    for (int i = 0; i < 30; ++i) {
        world->update(kStep);
    }
    EXPECT_GT(liveEffects(36), 0);

    bomb->mDead = true;
    world->update(kStep);
    EXPECT_TRUE(world->mLitBombs.empty());
    // Sparks thrown earlier may still be alive, so the set is swapped for an empty one. Whatever
    // is counted afterwards must have come from after the bomb's removal.
    delete world->mEffectParticles;
    world->mEffectParticles = new Ostra::ParticleSet(200);
    for (int i = 0; i < 30; ++i) {
        world->update(kStep);
    }
    EXPECT_EQ(liveEffects(36), 0);
}

TEST_F(WorldStepTest, APlainLevelDrawsNoRandomNumberInItsStep)
{
    world->mEffectParticles = new Ostra::ParticleSet(200);
    world->mGlowParticles = new Ostra::ParticleSet(100);
    std::srand(7);
    for (int i = 0; i < 5; ++i) {
        world->update(kStep);
    }
    // This is the first number after seed 7 only if the five steps drew none. A single rand() call
    // inside them would shift the sequence and break the match with the freshly seeded draw below.
    int const next = std::rand();
    std::srand(7);
    EXPECT_EQ(next, std::rand());
}

TEST_F(WorldStepTest, ASwitchPlaysThreePulseRingsAtItsObjectsAndForgetsThem)
{
    world->mEffectParticles = new Ostra::ParticleSet(200);
    auto* sw = addProbe("switch", centreOf(5, 5), 1.0f, Tarrow::KIND_SWITCH);
    auto* door = addProbe("door", centreOf(15, 5), 1.0f);
    auto* quiet = addProbe("quiet", centreOf(15, 8), 1.0f);
    quiet->mPulse = false;
    kinds->connected[sw] = {door, quiet};
    world->mSwitchPulses[RecordingKinds::as<Tarrow::Switch>(sw)] = World::SwitchAnimInfo();

    std::vector<int> ringSteps;
    int rings = 0;
    // The count is a running total, so a jump marks a new pair of rings. This relies on the
    // earlier rings still being alive when the third pair appears. Pairs come about 20 steps, a
    // third of a second, apart.
    for (int step = 1; step <= 60; ++step) {
        world->update(kStep);
        int const now = liveEffects(50);
        if (now > rings) {
            EXPECT_EQ(now - rings, 2) << step;  // the switch and the door, not the quiet one
            ringSteps.push_back(step);
            rings = now;
        }
    }
    ASSERT_EQ(ringSteps.size(), 3u);
    EXPECT_EQ(ringSteps[0], 1);
    EXPECT_NEAR(ringSteps[1], 21, 1);
    EXPECT_NEAR(ringSteps[2], 41, 1);
    EXPECT_TRUE(world->mSwitchPulses.empty());
    Ostra::Particle const& ring = world->mEffectParticles->mParticles[0];
    EXPECT_FALSE(ring.mFlag);
    EXPECT_FLOAT_EQ(ring.mEndSize.X, 30.0f * 0.8f);
}

TEST_F(WorldStepTest, CoalGlowBouncesBetweenItsEndsAlongTheFireRamp)
{
    world->mFireColors = {Ostra::Color(255, 218, 148, 255), Ostra::Color(255, 167, 0, 255),
                          Ostra::Color(150, 10, 0, 255)};
    world->_addCoalDot(Tarrow::GridCell(4, 4));
    World::CoalDot& dot = world->mCoalCells.begin()->second;

    // Just above the lower end and falling, so the step overshoots; the phase is clamped to 0 and
    // the direction flips.
    dot.glowPhase = 0.001f;
    dot.glowRising = false;
    world->update(kStep);
    EXPECT_EQ(dot.glowPhase, 0.0f);
    EXPECT_TRUE(dot.glowRising);
    EXPECT_EQ(dot.color, Ostra::Color(255, 218, 148, 255));

    // Past the upper end of 2.49. That end lies just short of 2.5, where two segments of 1.25
    // would run out, so the phase stays inside the last segment.
    dot.glowPhase = 2.495f;
    world->update(kStep);
    EXPECT_FLOAT_EQ(dot.glowPhase, 2.49f);
    EXPECT_FALSE(dot.glowRising);
    // Segment 1 at u = 1.24 of 1.25: 255 + trunc(0.992 x -105), 167 + trunc(0.992 x -157).
    EXPECT_EQ(dot.color, Ostra::Color(151, 12, 0, 255));

    // One colour is no ramp: the dot keeps its colour.
    world->mFireColors.resize(1);
    world->update(kStep);
    EXPECT_EQ(dot.color, Ostra::Color(151, 12, 0, 255));
}

// NaN needs its own check: once added to the level time it would stay there for good. The probe
// set to die shows that no object update runs either.
TEST_F(WorldStepTest, AStepOfNoTimeDoesNothing)
{
    auto* a = addProbe("a", centreOf(5, 5), 1.0f);
    a->dieInUpdate = true;
    world->update(0.0f);
    world->update(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(world->mLevelTime, 0.0f);
}

// Loop sounds over an audio system of the test's own, mixed by hand.
class WorldLoopSoundTest : public WorldStepTest {
protected:
    void SetUp() override
    {
        WorldStepTest::SetUp();
        mAudio.start();
    }
    // The base fixture is torn down first, while the audio system is still running.
    void TearDown() override
    {
        WorldStepTest::TearDown();
        mAudio.stop();
    }

    Ostra::SharedPtr<Ostra::SoundEffectInstance> loop() { return mAudio.loop(); }

    static float volumeOf(Ostra::SoundEffectInstance* sound)
    {
        // Starts at an impossible volume, so a failed query cannot pass for a real reading.
        float volume = -1.0f;
        sound->getChannel().getVolume(&volume);
        return volume;
    }

    WorldTest::ManualLoopAudio mAudio;
};

// The digging loop plays while strokes clear dirt, pauses on a stroke or blast
// that clears nothing and on the lift of a finger that is down; the lift of a
// finger that never came down and the quiet cuts of level loading leave it be.
TEST_F(WorldLoopSoundTest, TheDiggingLoopFollowsTheStrokesAndTheLift)
{
    Ostra::SharedPtr<Ostra::SoundEffectInstance> dig = loop();
    world->mDigSound = dig;
    world->mDiggableMaterials = {TC::MT_DIRT};
    paint(0, 2, {std::string(20, 'D'), std::string(20, 'D')});
    // Returns the cells cleared. Each stroke that should clear something needs dirt not yet dug,
    // hence the different columns and rows used below.
    auto stroke = [&](int row, int from, int to) {
        return world->_clearMaterialInCapsule(centreOf(from, row), centreOf(to, row));
    };
    using State = Ostra::SoundEffectInstance;

    EXPECT_FALSE(stroke(2, 1, 3).empty());
    EXPECT_EQ(dig->getState(), State::STATE_PLAYING);
    EXPECT_TRUE(stroke(9, 1, 3).empty());  // bare ground
    EXPECT_EQ(dig->getState(), State::STATE_PAUSED);
    EXPECT_FALSE(stroke(2, 10, 12).empty());
    EXPECT_EQ(dig->getState(), State::STATE_PLAYING);  // resumed
    // Another cut along the bare row 9, but with both closing flags false it leaves the loop
    // playing where the plain stroke paused it.
    world->_clearMaterialInCapsule(centreOf(5, 9), centreOf(6, 9), 3.0f, {TC::MT_DIRT}, false, false);
    EXPECT_EQ(dig->getState(), State::STATE_PLAYING);

    world->handleTouchUp(9, centreOf(5, 9));
    world->preUpdate(kStep);
    EXPECT_EQ(dig->getState(), State::STATE_PLAYING);
    // A default owner entry is enough to make finger 1 count as down; finger 9 above had none, so
    // its lift was ignored.
    world->mTouchOwners[1] = World::TouchOwner();
    world->handleTouchUp(1, centreOf(5, 9));
    world->preUpdate(kStep);
    EXPECT_EQ(dig->getState(), State::STATE_PAUSED);

    // A blast of no radius clears nothing, so it pauses the loop as a stroke
    // over bare ground does.
    EXPECT_FALSE(stroke(3, 17, 19).empty());
    EXPECT_EQ(dig->getState(), State::STATE_PLAYING);
    world->goExplosion(centreOf(5, 2), 0.0f, 100.0f, false, false);
    EXPECT_EQ(dig->getState(), State::STATE_PAUSED);
}

// The fade value measures the way down from full volume: the full length is silent and 0 is loud.
// The count of running fans decides which way it moves. Two seconds are 120 steps, so 60 steps
// give half volume in either direction.
TEST_F(WorldLoopSoundTest, AFanLoopFadesInOverTwoSecondsAndOutAgainThenPauses)
{
    Ostra::SharedPtr<Ostra::SoundEffectInstance> fan = loop();
    world->mFanLoopSounds = {fan};
    // The first fan turning on: the idle loop starts at full fade.
    world->mFanLoopFades = {TC::FAN_ACTIVATE_LENGTH};
    world->mFanLoopCounts = {1};
    for (int i = 0; i < 60; ++i) {
        world->update(kStep);
    }
    EXPECT_EQ(fan->getState(), Ostra::SoundEffectInstance::STATE_PLAYING);
    EXPECT_NEAR(volumeOf(fan.get()), 0.5f, 0.01f);
    for (int i = 0; i < 70; ++i) {
        world->update(kStep);
    }
    EXPECT_NEAR(volumeOf(fan.get()), 1.0f, 0.01f);

    // The last fan turning off: out over two seconds, then idle and paused.
    world->mFanLoopFades[0] = 0.0f;
    world->mFanLoopCounts[0] = 0;
    for (int i = 0; i < 60; ++i) {
        world->update(kStep);
    }
    EXPECT_NEAR(volumeOf(fan.get()), 0.5f, 0.01f);
    // With the 60 before, 122 steps: two more than the fade needs, leaving room for rounding. A
    // fade of -1 marks the loop as idle.
    for (int i = 0; i < 62; ++i) {
        world->update(kStep);
    }
    EXPECT_EQ(world->mFanLoopFades[0], -1.0f);
    EXPECT_EQ(fan->getState(), Ostra::SoundEffectInstance::STATE_PAUSED);
}

TEST_F(WorldLoopSoundTest, ARayLoopIsFullAtTheStartAndHalfAfterFiveSeconds)
{
    Ostra::SharedPtr<Ostra::SoundEffectInstance> ray = loop();
    world->mLaserLoopSounds = {ray};
    world->mLaserLoopCounts = {1};
    world->update(kStep);
    EXPECT_EQ(ray->getState(), Ostra::SoundEffectInstance::STATE_PLAYING);
    EXPECT_NEAR(volumeOf(ray.get()), 1.0f, 0.01f);
    // Sets the level clock directly instead of running 300 steps; the ray's volume follows level
    // time.
    world->mLevelTime = 5.0f;
    world->update(kStep);
    EXPECT_NEAR(volumeOf(ray.get()), 0.5f, 0.001f);
}

TEST_F(WorldLoopSoundTest, APourLoopPlaysWhileItsTimerRuns)
{
    Ostra::SharedPtr<Ostra::SoundEffectInstance> pour = loop();
    world->mSpoutLoopSounds = {pour};
    world->mSpoutLoopTimers = {0.3f};
    world->update(kStep);
    EXPECT_EQ(pour->getState(), Ostra::SoundEffectInstance::STATE_PLAYING);
    // The timer of 0.3 seconds lasts about 18 steps, and 21 have run by the end of this loop.
    // Running out only pauses the loop, while stopSounds stops it.
    for (int i = 0; i < 20; ++i) {
        world->update(kStep);
    }
    EXPECT_EQ(pour->getState(), Ostra::SoundEffectInstance::STATE_PAUSED);
    world->stopSounds();
    EXPECT_EQ(pour->getState(), Ostra::SoundEffectInstance::STATE_STOPPED);
    EXPECT_EQ(world->mSpoutLoopTimers[0], 0.0f);
}

// Pausing the level silences every loop the World holds and every object's
// own sound; loops not delivered yet are skipped, fan fades are kept.
TEST_F(WorldLoopSoundTest, StopSoundsSilencesEveryLoopAndEveryObject)
{
    using State = Ostra::SoundEffectInstance;
    std::vector<Ostra::SharedPtr<State>> playing;
    // Starts a loop and records it in the list that is later checked for the stopped state.
    auto started = [&] {
        Ostra::SharedPtr<State> sound = loop();
        sound->play(1.0f);
        playing.push_back(sound);
        return sound;
    };
    world->mDigSound = started();
    // The empty pointer stands for a loop not delivered yet. Its timer is cleared all the same, as
    // the check on both timers shows.
    world->mSpoutLoopSounds = {started(), Ostra::SharedPtr<State>()};
    world->mSpoutLoopTimers = {0.5f, 0.7f};
    world->mFanLoopSounds = {Ostra::SharedPtr<State>(), started()};
    world->mFanLoopFades = {0.0f, 0.4f};
    world->mFanLoopCounts = {0, 2};
    world->mLaserLoopSounds = {started()};
    world->mVacuumSpoutSound = started();
    world->mSwitchSound = started();
    auto* motor = addProbe("motor", centreOf(4, 4), 0.5f);
    motor->mMute = false;
    // Must stay the last started() call, since the pop_back below removes the newest entry from
    // the list.
    motor->mSound = started();
    playing.pop_back();  // an object's sound pauses rather than stops

    world->stopSounds();
    for (size_t i = 0; i < playing.size(); ++i) {
        EXPECT_EQ(playing[i]->getState(), State::STATE_STOPPED) << "loop " << i;
    }
    EXPECT_EQ(motor->mSound->getState(), State::STATE_PAUSED);
    EXPECT_EQ(world->mSpoutLoopTimers, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(world->mFanLoopFades[1], 0.4f);
    EXPECT_EQ(world->mFanLoopCounts[1], 2);
}

}  // namespace
