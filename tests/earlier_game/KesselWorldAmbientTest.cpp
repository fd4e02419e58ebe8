// The end of the world's fixed step: looped sounds following the timers that
// events set (also with groups missing from the sound list), the fans' fades,
// the dirt plops, the hiss and the scrape, stopping every sound (the objects'
// and the goal state's too), the algae dots growing and swaying, what each
// ambient source spawns, the switch pulses, the collect burst and the coal glow.
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselFan.h"
#include "earlier_game/objects/KesselIcyHot.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/objects/KesselSwitch.h"

#include "Ostra/Math/LinearCurve.h"

#include "DeferredFileSource.h"
#include "KesselWorldSoundFixture.h"

#include <cmath>
#include <functional>
#include <set>

using Kessel::World;
using Ostra::SoundEffectInstance;
using Ostra::Vector2;

namespace {

constexpr float kStep = 1.0f / 60.0f;

class KesselWorldAmbientTest : public KesselTest::WorldSoundFixture {
protected:
    void steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            world->updateLoopedSounds(kStep);
        }
    }
};

using Instance = Ostra::SharedPtr<SoundEffectInstance>;

// One timed loop: its timer and its sound, in a given world.
struct TimedLoop {
    char const* name;
    std::function<float&(World&)> timer;
    std::function<Instance(World&)> sound;
};

TEST_F(KesselWorldAmbientTest, EveryTimedLoopPlaysWhileItsTimerRunsAndPausesAfter)
{
    startSounds();
    load();
    std::vector<TimedLoop> const loops = {
        {"algae", [](World& w) -> float& { return w.mAlgaeSoundVolumes[2]; }, [](World& w) { return w.mAlgaeSounds[2]; }},
        {"mix", [](World& w) -> float& { return w.mMixSoundVolumes[3]; }, [](World& w) { return w.mMixSounds[3]; }},
        {"spout", [](World& w) -> float& { return w.mSpoutSoundVolumes[4]; }, [](World& w) { return w.mSpoutSounds[4]; }},
        {"hiss", [](World& w) -> float& { return w.mHissTimer; }, [](World& w) { return w.mHissSound; }},
        {"balloon", [](World& w) -> float& { return w.mBalloonSoundTimer; }, [](World& w) { return w.mBalloonSound; }},
        {"spout toggle", [](World& w) -> float& { return w.mSpoutToggleTimer; },
         [](World& w) { return w.mSpoutToggleSound; }},
        {"y-switch", [](World& w) -> float& { return w.mYSwitchSoundTimer; }, [](World& w) { return w.mYSwitchSound; }},
    };
    for (TimedLoop const& loop : loops) {
        SCOPED_TRACE(loop.name);
        Instance const sound = loop.sound(*world);
        ASSERT_NE(sound.get(), nullptr);
        EXPECT_EQ(state(sound), SoundEffectInstance::STATE_STOPPED);
        loop.timer(*world) = 0.1f;
        steps(1);
        EXPECT_EQ(state(sound), SoundEffectInstance::STATE_PLAYING);
        // A new event while it runs keeps it going without a restart.
        loop.timer(*world) = 0.1f;
        steps(3);
        EXPECT_EQ(state(sound), SoundEffectInstance::STATE_PLAYING);
        steps(4);  // 0.1 s after the last event
        EXPECT_EQ(state(sound), SoundEffectInstance::STATE_PAUSED);
        loop.timer(*world) = 0.05f;
        steps(1);
        EXPECT_EQ(state(sound), SoundEffectInstance::STATE_PLAYING) << "a paused loop resumes";
        steps(5);
        EXPECT_EQ(state(sound), SoundEffectInstance::STATE_PAUSED);
    }
}

TEST_F(KesselWorldAmbientTest, AlgaeLoopTakesItsPitchOnceRunning)
{
    startSounds();
    load();
    world->mAlgaeSoundVolumes[1] = 1.0f;
    world->mAlgaeSoundTargets[1] = 1.5f;
    steps(1);
    EXPECT_EQ(state(world->mAlgaeSounds[1]), SoundEffectInstance::STATE_PLAYING);
    steps(1);
    EXPECT_NEAR(pitch(world->mAlgaeSounds[1]), 1.5f, 1e-3f);
    world->mAlgaeSoundTargets[1] = 2.0f;
    steps(1);
    EXPECT_NEAR(pitch(world->mAlgaeSounds[1]), 2.0f, 1e-3f);
}

TEST_F(KesselWorldAmbientTest, FanFadesInOnAndOutOffThenIdles)
{
    startSounds();
    load();
    Instance const startUp = world->mFanSounds[0];
    ASSERT_NE(startUp.get(), nullptr);
    Kessel::Fan::FanReport on{nullptr, 0, true};
    Kessel::Fan::FanReport off{nullptr, 0, false};

    world->_fanCallback(&on);
    EXPECT_FLOAT_EQ(world->mFanSoundVolumes[0], KesselConstants::FAN_ACTIVATE_LENGTH);
    steps(60);  // one second of two
    EXPECT_EQ(state(startUp), SoundEffectInstance::STATE_PLAYING);
    EXPECT_NEAR(volume(startUp), 0.5f, 0.02f);
    steps(61);
    EXPECT_NEAR(volume(startUp), 1.0f, 1e-4f);
    // The running sound of the second entry follows the first: idle there, so full.
    EXPECT_EQ(world->mFanSoundVolumes[1], -1.0f);

    world->_fanCallback(&off);
    EXPECT_EQ(world->mFanSoundVolumes[0], 0.0f);
    steps(60);
    EXPECT_NEAR(volume(startUp), 0.5f, 0.02f);
    steps(61);
    EXPECT_EQ(world->mFanSoundVolumes[0], -1.0f);
    steps(1);
    EXPECT_EQ(state(startUp), SoundEffectInstance::STATE_PAUSED);

    // Off more often than on: silent at -1, the fade untouched.
    world->_fanCallback(&off);
    EXPECT_EQ(world->mFanSoundStates[0], -1);
    EXPECT_EQ(world->mFanSoundVolumes[0], -1.0f);
    steps(10);
    EXPECT_EQ(state(startUp), SoundEffectInstance::STATE_PAUSED);
    // A report naming a fan sound the world does not have changes nothing.
    Kessel::Fan::FanReport beyond{nullptr, 7, true};
    world->_fanCallback(&beyond);
    Kessel::Fan::FanReport negative{nullptr, -1, true};
    world->_fanCallback(&negative);
    EXPECT_EQ(world->mFanSoundStates, (std::vector<int>{-1, 0}));
}

TEST_F(KesselWorldAmbientTest, MissingSoundGroupsKeepTheirSlotsEmpty)
{
    startSounds({30, 43, 72, 250});
    load();
    ASSERT_EQ(world->mAlgaeSounds.size(), 3u);
    ASSERT_EQ(world->mMixSounds.size(), 5u);
    ASSERT_EQ(world->mSpoutSounds.size(), 5u);
    ASSERT_EQ(world->mFanSounds.size(), 2u);
    EXPECT_EQ(world->mAlgaeSounds[0].get(), nullptr);
    EXPECT_NE(world->mAlgaeSounds[1].get(), nullptr);
    EXPECT_EQ(world->mMixSounds[0].get(), nullptr);  // entries 0 and 1 never hold a sound
    EXPECT_NE(world->mMixSounds[2].get(), nullptr);
    EXPECT_EQ(world->mMixSounds[3].get(), nullptr);
    EXPECT_NE(world->mMixSounds[4].get(), nullptr);
    EXPECT_EQ(world->mSpoutSounds[2].get(), nullptr);
    EXPECT_NE(world->mSpoutSounds[3].get(), nullptr);
    EXPECT_EQ(world->mFanSounds[0].get(), nullptr);
    ASSERT_NE(world->mFanSounds[1].get(), nullptr);

    // The running fan (slot 1) still sounds though the start-up group is missing.
    Kessel::Fan::FanReport drainFan{nullptr, 1, true};
    world->_fanCallback(&drainFan);
    // A start-up report without its sound counts, but its entry stays idle (nothing to fade in).
    Kessel::Fan::FanReport startUp{nullptr, 0, true};
    world->_fanCallback(&startUp);
    EXPECT_EQ(world->mFanSoundStates[0], 1);
    EXPECT_EQ(world->mFanSoundVolumes[0], -1.0f);
    world->mAlgaeSoundVolumes.assign(3, 1.0f);
    world->mMixSoundVolumes.assign(5, 1.0f);
    world->mSpoutSoundVolumes.assign(5, 1.0f);
    steps(2);
    EXPECT_EQ(state(world->mFanSounds[1]), SoundEffectInstance::STATE_PLAYING);
    // So the running sound follows an idle first entry: full volume.
    EXPECT_FLOAT_EQ(volume(world->mFanSounds[1]), 1.0f);
    EXPECT_EQ(state(world->mAlgaeSounds[1]), SoundEffectInstance::STATE_PLAYING);
    EXPECT_EQ(state(world->mSpoutSounds[4]), SoundEffectInstance::STATE_PLAYING);
}

TEST_F(KesselWorldAmbientTest, LateSoundAnswersLandInTheirOwnSlots)
{
    startSounds({31, 260});
    // Every file read waits until pumped, so the world's requests answer after it asked for all of them.
    OstraTest::DeferredFileSource source(mDir.path());
    Ostra::FileManager::getInstancePtr()->addFileHandler(0, &source);
    world = std::make_unique<World>(0.8f, 90);
    EXPECT_EQ(world->mAlgaeSounds[0].get(), nullptr);
    while (source.pending() > 0) {
        source.pump();
    }
    Ostra::FileManager::getInstancePtr()->removeFileHandler(&source);

    ASSERT_EQ(world->mAlgaeSounds.size(), 3u);
    EXPECT_NE(world->mAlgaeSounds[0].get(), nullptr);
    EXPECT_EQ(world->mAlgaeSounds[1].get(), nullptr);
    EXPECT_NE(world->mAlgaeSounds[2].get(), nullptr);
    ASSERT_EQ(world->mFanSounds.size(), 2u);
    EXPECT_NE(world->mFanSounds[0].get(), nullptr);
    EXPECT_EQ(world->mFanSounds[1].get(), nullptr);
    ASSERT_EQ(world->mSpoutSounds.size(), 5u);
    EXPECT_NE(world->mSpoutSounds[4].get(), nullptr);
    EXPECT_EQ(world->mMixSoundVolumes.size(), 5u);
    EXPECT_EQ(world->mFanSoundVolumes, (std::vector<float>{-1.0f, -1.0f}));
}

TEST_F(KesselWorldAmbientTest, DirtPlopsBurstOnceOrPatterWithRisingPitch)
{
    startSounds();
    load();
    // A trickle: the loop runs at least 0.4 s, its pitch rising 0.001 a step.
    world->mPlopCount = 1;
    steps(1);
    EXPECT_EQ(state(world->mPlopLoopSound), SoundEffectInstance::STATE_PLAYING);
    steps(3);
    EXPECT_NEAR(world->mPlopPitch, 1.004f, 1e-5f);
    EXPECT_NEAR(pitch(world->mPlopLoopSound), 1.004f, 1e-3f);

    // A burst averaging five or more: the big plop, the loop silent while the cooldown runs.
    for (int i = 0; i < 5; ++i) {
        world->mPlopCount = 10;
        steps(1);
    }
    EXPECT_EQ(state(world->mPlopSound), SoundEffectInstance::STATE_PLAYING);
    EXPECT_EQ(state(world->mPlopLoopSound), SoundEffectInstance::STATE_PAUSED);
    EXPECT_FLOAT_EQ(world->mPlopPitch, 1.0f);
    EXPECT_GT(world->mPlopCooldown, 0.0f);
    // The history drains; the cooldown loses two steps a step, so it is over within half a second.
    steps(40);
    EXPECT_LE(world->mPlopCooldown, 0.0f);
    EXPECT_EQ(state(world->mPlopLoopSound), SoundEffectInstance::STATE_PAUSED);
}

TEST_F(KesselWorldAmbientTest, DiggingDrivesTheDigLoopAndRockTheScrape)
{
    startSounds();
    load();
    World& w = *world;
    for (int i = 0; i < w.mMaterialGrid->getCount(); ++i) {
        (*w.mMaterialGrid)[i].material = i < 10 * 20 ? KesselConstants::MT_DIRT : KesselConstants::MT_ROCK;
    }
    auto at = [&](int x, int y) { return w.mGrid->getCellPos(Kessel::GridCell(x, y)); };
    std::vector<int> const dirt = {KesselConstants::MT_DIRT};

    // A tap is one dig sound from its group, not the loop.
    EXPECT_FALSE(w._clearMaterialInCapsule(at(3, 3), at(3, 3)).empty());
    EXPECT_EQ(state(w.mDigSound), SoundEffectInstance::STATE_STOPPED);
    EXPECT_TRUE(w.mHasDug);
    // A drag runs the loop, a move that clears nothing pauses it, the next dig resumes it.
    w._clearMaterialInCapsule(at(8, 3), at(14, 3));
    EXPECT_EQ(state(w.mDigSound), SoundEffectInstance::STATE_PLAYING);
    w._clearMaterialInCapsule(at(8, 3), at(14, 3));
    EXPECT_EQ(state(w.mDigSound), SoundEffectInstance::STATE_PAUSED);
    w._clearMaterialInCapsule(at(8, 6), at(14, 6));
    EXPECT_EQ(state(w.mDigSound), SoundEffectInstance::STATE_PLAYING);
    // Without sounds the loop is left alone.
    w._clearMaterialInCapsule(at(8, 6), at(14, 6), 3.0f, dirt, false, true, false);
    EXPECT_EQ(state(w.mDigSound), SoundEffectInstance::STATE_PLAYING);

    // Rock scrapes instead, even where dirt goes with it, and the scrape fades out on its own.
    EXPECT_EQ(state(w.mScrapeSound), SoundEffectInstance::STATE_STOPPED);
    w.mHasDug = false;
    w._clearMaterialInCapsule(at(4, 9), at(10, 11), 3.0f, {KesselConstants::MT_DIRT, KesselConstants::MT_ROCK},
                              false, true, true);
    EXPECT_FLOAT_EQ(w.mScrapeSoundTimer, 0.25f);
    EXPECT_EQ(state(w.mScrapeSound), SoundEffectInstance::STATE_PLAYING);
    EXPECT_FALSE(w.mHasDug);
    steps(40);
    EXPECT_NE(state(w.mScrapeSound), SoundEffectInstance::STATE_PLAYING);
}

TEST_F(KesselWorldAmbientTest, StopSoundsSilencesUntilTimersAreSetAgain)
{
    startSounds();
    load();
    world->mAlgaeSoundVolumes[0] = 1.0f;
    world->mSpoutSoundVolumes[1] = 1.0f;
    world->mHissTimer = 1.0f;
    steps(1);
    ASSERT_EQ(state(world->mAlgaeSounds[0]), SoundEffectInstance::STATE_PLAYING);
    world->stopSounds();
    EXPECT_EQ(world->mAlgaeSoundVolumes[0], 0.0f);
    EXPECT_EQ(world->mSpoutSoundVolumes[1], 0.0f);
    EXPECT_EQ(state(world->mAlgaeSounds[0]), SoundEffectInstance::STATE_STOPPED);
    EXPECT_EQ(state(world->mHissSound), SoundEffectInstance::STATE_STOPPED);
    steps(1);
    EXPECT_EQ(state(world->mAlgaeSounds[0]), SoundEffectInstance::STATE_STOPPED);
    EXPECT_EQ(state(world->mSpoutSounds[1]), SoundEffectInstance::STATE_STOPPED);
    // The hiss keeps its timer and starts again.
    EXPECT_EQ(state(world->mHissSound), SoundEffectInstance::STATE_PLAYING);
}

TEST_F(KesselWorldAmbientTest, FlipSwitchPulsesThreeTimesAThirdOfASecondApart)
{
    load();
    ASSERT_NE(world->mEffectParticles, nullptr);
    Kessel::Switch sw(Vector2(4, 4), 0.0f, Vector2(1, 1));
    world->mSwitchAnims[&sw] = World::SwitchAnimInfo{};
    std::vector<int> pulsesAt;
    for (int step = 0; step < 60 && !world->mSwitchAnims.empty(); ++step) {
        int const before = world->mEffectParticles->mLiveCount;
        world->updateAmbientEffects(kStep);
        if (world->mEffectParticles->mLiveCount > before) {
            pulsesAt.push_back(step);
        }
    }
    // At the first step, then when the timer passes 1/3 s and 2/3 s.
    ASSERT_EQ(pulsesAt.size(), 3u);
    EXPECT_EQ(pulsesAt[0], 0);
    EXPECT_NEAR(pulsesAt[1], 20, 1);
    EXPECT_NEAR(pulsesAt[2], 40, 1);
    EXPECT_TRUE(world->mSwitchAnims.empty());
    Ostra::Particle const& pulse = world->mEffectParticles->mParticles[0];
    EXPECT_EQ(pulse.mTextureIndex, 33);
    EXPECT_FALSE(pulse.mFlag);
}

TEST_F(KesselWorldAmbientTest, PulsesReachDrivenObjectsUnlessTheyOptOutOrAreGone)
{
    load();
    auto* sw = new Kessel::Switch(Vector2(4, 4), 0.0f, Vector2(1, 1));
    auto* driven = new Kessel::InteractiveObject(Vector2(8, 4), 0.0f, Vector2(1, 1), true, false);
    auto* quiet = new Kessel::InteractiveObject(Vector2(12, 4), 0.0f, Vector2(1, 1), true, false);
    Ostra::PropertyList noPulse;
    noPulse.setValueForKey("NoPulse", Ostra::Property(1));
    quiet->setProperties(noPulse);
    for (Kessel::InteractiveObject* o : std::vector<Kessel::InteractiveObject*>{sw, driven, quiet}) {
        world->mObjects.push_back(o);
    }
    sw->mConnectedObjects = {driven, quiet};
    world->mSwitchAnims[sw] = World::SwitchAnimInfo{};
    world->updateAmbientEffects(kStep);
    EXPECT_EQ(world->mEffectParticles->mLiveCount, 2) << "the switch and the driven object";

    // An object that leaves the world leaves the switch too, so no pulse reads it later.
    world->_forgetObject(driven);
    EXPECT_EQ(sw->mConnectedObjects.count(driven), 0u);
    EXPECT_EQ(sw->mConnectedObjects.count(quiet), 1u);

    // Likewise a fan's drain and its pump tubes: the fan keeps only the ones still there.
    auto* fan = new Kessel::Fan(Vector2(4, 8), 0.0f, Vector2(1, 1));
    auto* drain = new Kessel::Spout(Vector2(8, 8), 0.0f, Vector2(1, 1), world->mFluids, Kessel::Spout::SPOUT_DRAIN);
    auto* pump = new Kessel::InteractiveObject(Vector2(12, 8), 0.0f, Vector2(1, 1), true, false);
    for (Kessel::InteractiveObject* o : std::vector<Kessel::InteractiveObject*>{fan, drain, pump}) {
        world->mObjects.push_back(o);
    }
    fan->mDrain = drain;
    fan->mPumps.push_back({pump, Vector2(0, 0), 0.0f, Vector2(0, 0), Vector2(1, 1)});
    fan->mPumps.push_back({quiet, Vector2(0, 0), 0.0f, Vector2(0, 0), Vector2(1, 1)});
    world->_forgetObject(drain);
    world->_forgetObject(pump);
    EXPECT_EQ(fan->mDrain, nullptr);
    ASSERT_EQ(fan->mPumps.size(), 1u);
    EXPECT_EQ(fan->mPumps[0].pump, quiet);
}

TEST_F(KesselWorldAmbientTest, CollectBurstFiresOnceAfterItsDelay)
{
    load();
    world->mCollectBurstPos = Vector2(6, 7);
    world->mCollectBurstDelay = 1;
    world->updateAmbientEffects(kStep);
    EXPECT_EQ(world->mCollectBurstDelay, -1);
    Ostra::ParticleSet const& set = *world->mEffectParticles;
    ASSERT_EQ(set.mLiveCount, 10);
    for (int i = 0; i < 10; ++i) {
        Ostra::Particle const& p = set.mParticles[static_cast<size_t>(i)];
        Vector2 const motion = p.mPosition - p.mOldPosition;
        EXPECT_NEAR(std::sqrt(motion.X * motion.X + motion.Y * motion.Y), 0.8f, 1e-4f);
        EXPECT_TRUE(p.mFlag) << "the burst falls";
    }
    world->updateAmbientEffects(kStep);
    EXPECT_EQ(set.mLiveCount, 10);
}

TEST_F(KesselWorldAmbientTest, CoalDotGlowsUpTheHeatColoursAndBack)
{
    load();
    world->mHeatColors = {Ostra::Color(0, 0, 0, 255), Ostra::Color(100, 50, 0, 255), Ostra::Color(200, 100, 50, 255)};
    world->_addCoalDot(Kessel::GridCell{3, 3});
    World::CoalDot& dot = world->mCoalDots.begin()->second;
    dot.glowTimer = 0.0f;
    dot.glowRising = true;
    world->updateAmbientEffects(0.625f);
    EXPECT_EQ(dot.color.R, 50);  // half way along the first segment
    world->updateAmbientEffects(1.875f);
    EXPECT_FALSE(dot.glowRising);
    EXPECT_GE(dot.color.R, 199);
    for (int i = 0; i < 4; ++i) {
        world->updateAmbientEffects(0.625f);
    }
    EXPECT_TRUE(dot.glowRising);
    EXPECT_EQ(dot.color.R, 0);
}

TEST_F(KesselWorldAmbientTest, AlgaeDotsGrowForHalfASecondThenSwayByTheirOwnSpeed)
{
    load();
    world->mAlgaeDots.clear();
    World::AlgaeDot& dot = world->mAlgaeDots[Kessel::GridCell{5, 5}];
    dot.baseSize = Vector2(2, 4);
    dot.size = Vector2(7, 7);
    dot.baseAngle = 0.3f;
    dot.angle = 0.3f;
    dot.swaySpeed = 0.05f;

    // Without curves the timer still runs and nothing else moves.
    world->mAlgaeGrowCurve = Ostra::SharedPtr<Ostra::Curve>();
    world->mRockingCurve = Ostra::SharedPtr<Ostra::Curve>();
    world->updateAlgaeDots(0.1f);
    EXPECT_FLOAT_EQ(dot.growTimer, 0.1f);
    EXPECT_EQ(dot.size, Vector2(7, 7));

    Ostra::SharedPtr<Ostra::Curve> grow(new Ostra::LinearCurve());
    grow->addCurveKey(Ostra::CurveKey(0.0f, 0.0f, 0.0f, 0.0f, 0));
    grow->addCurveKey(Ostra::CurveKey(1.0f, 1.0f, 0.0f, 0.0f, 0));
    world->mAlgaeGrowCurve = grow;
    world->updateAlgaeDots(0.1f);
    // The curve is read at twice the timer: 0.2 s into growth is 0.4 of the way.
    EXPECT_NEAR(dot.size.X, 0.8f, 1e-4f);
    EXPECT_NEAR(dot.size.Y, 1.6f, 1e-4f);
    world->updateAlgaeDots(0.3f);
    EXPECT_NEAR(dot.size.X, 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(dot.angle, 0.3f) << "no sway while growing";

    // Grown: the timer moves by the dot's own speed, whatever the step, and the angle rocks with it.
    Ostra::SharedPtr<Ostra::Curve> rocking(new Ostra::LinearCurve());
    rocking->addCurveKey(Ostra::CurveKey(0.0f, 0.0f, 0.0f, 0.0f, 0));
    world->mRockingCurve = rocking;
    float const grown = dot.growTimer;
    world->updateAlgaeDots(1.0f);
    EXPECT_FLOAT_EQ(dot.growTimer, grown + 0.05f);
    EXPECT_NEAR(dot.angle, 0.3f + 0.75f * std::sin(grown + 0.05f), 1e-5f);
    EXPECT_NEAR(dot.size.X, 2.0f, 1e-4f) << "a grown dot keeps its size";
}

// Each ambient source alone for many steps: what it spawns, into which set, how.
TEST_F(KesselWorldAmbientTest, EachAmbientSourceSpawnsItsOwnKindOfParticle)
{
    enum Source { COAL, ICY_HOT, BOMB, SWITCH, POISON_BOBBER };
    enum Which { EFFECT, TOP, REFRACTION };
    struct Kind {
        Which set;
        std::set<int> textures;
        bool gravity;
        float lifeLow, lifeHigh, sizeLow, sizeHigh;
        float motionYLow, motionYHigh;  // per step, position - previous position
    };
    struct Row {
        char const* what;
        Source source;
        int steps;
        std::vector<Kind> kinds;
    };
    Row const rows[] = {
        {"coal embers and their glow", COAL, 2400,
         {{EFFECT, {44, 45}, false, 3.0f, 4.0f, 0.5f, 0.75f, 0.025f, 0.025f},
          {REFRACTION, {0}, true, 2.75f, 3.75f, 7.5f, 11.25f, 0.025f, 0.025f}}},
        {"icy-hot snowflakes, sparkles and glows", ICY_HOT, 1200,
         {{EFFECT, {50}, false, 6.0f, 8.0f, 0.5f, 0.75f, -0.01f, -0.01f},
          {TOP, {51}, false, 1.0f, 1.5f, 2.5f, 2.75f, 0.0f, 0.0f},
          {TOP, {49}, false, 8.0f, 12.0f, 3.0f, 4.5f, -0.01f, -0.01f}}},
        {"bomb smoke", BOMB, 300, {{EFFECT, {25, 26, 27}, true, 0.5f, 0.6f, 3.0f, 4.0f, 0.35f, 0.35f}}},
        {"switch sparkles", SWITCH, 300, {{EFFECT, {30}, true, 0.75f, 1.25f, 0.75f, 1.25f, -0.1f, 0.1f}}},
        {"poison bobber bubbles", POISON_BOBBER, 300,
         {{EFFECT, {52, 53}, false, 1.5f, 2.5f, 0.75f, 1.25f, 0.04f - 0.08f, 0.04f}}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        load();
        world->mCoalDots.clear();
        Ostra::ParticleSet* sets[] = {world->mEffectParticles, world->mTopParticles, world->mRefractionParticles};
        for (Ostra::ParticleSet* set : sets) {
            ASSERT_NE(set, nullptr);
            ASSERT_EQ(set->mLiveCount, 0);
        }
        Vector2 const at(3, 2);
        Kessel::IcyHot icy(at, 0.0f, Vector2(1, 1), world->mFluids);
        Kessel::Bomb bomb(at, 0.0f, Vector2(1, 1));
        Kessel::Switch sw(at, 0.0f, Vector2(1, 1));
        Kessel::StarSeed bobber(at, 0.0f, Vector2(1, 1));
        switch (row.source) {
            case COAL:
                world->_addCoalDot(Kessel::GridCell{3, 3});
                break;
            case ICY_HOT: world->mIcyHots = {&icy}; break;
            case BOMB: world->mBombs = {&bomb}; break;
            case SWITCH: world->mSwitches = {&sw}; break;
            case POISON_BOBBER: world->mPoisonBobbers = {&bobber}; break;
        }
        for (int k = 0; k < row.steps; ++k) {
            world->updateAmbientEffects(kStep);
        }
        std::vector<int> seen(row.kinds.size(), 0);
        for (int which = EFFECT; which <= REFRACTION; ++which) {
            Ostra::ParticleSet const& set = *sets[which];
            for (int i = 0; i <= set.mHighestIndex; ++i) {
                Ostra::Particle const& p = set.mParticles[static_cast<size_t>(i)];
                if (!p.mAlive) {
                    continue;
                }
                size_t k = 0;
                while (k < row.kinds.size() &&
                       (row.kinds[k].set != which || row.kinds[k].textures.count(p.mTextureIndex) == 0)) {
                    ++k;
                }
                ASSERT_LT(k, row.kinds.size()) << "texture " << p.mTextureIndex << " in set " << which;
                Kind const& kind = row.kinds[k];
                ++seen[k];
                SCOPED_TRACE(testing::Message() << "texture " << p.mTextureIndex);
                EXPECT_EQ(p.mFlag, kind.gravity);
                EXPECT_GE(p.mTotalLifetime, kind.lifeLow - 1e-4f);
                EXPECT_LE(p.mTotalLifetime, kind.lifeHigh + 1e-4f);
                EXPECT_GE(p.mSize.X, kind.sizeLow - 1e-4f);
                EXPECT_LE(p.mSize.X, kind.sizeHigh + 1e-4f);
                float const dy = p.mPosition.Y - p.mOldPosition.Y;
                EXPECT_GE(dy, kind.motionYLow - 1e-4f);
                EXPECT_LE(dy, kind.motionYHigh + 1e-4f);
                if (p.mTextureIndex == 49) {
                    EXPECT_FLOAT_EQ(p.mFadeOutTime, 3.0f * p.mTotalLifetime);
                }
            }
        }
        for (size_t k = 0; k < row.kinds.size(); ++k) {
            EXPECT_GT(seen[k], 0) << "kind " << k;
        }
        world->mIcyHots.clear();
        world->mBombs.clear();
        world->mSwitches.clear();
        world->mPoisonBobbers.clear();
    }
}

// Bubbles draw their motion, size and life before the one-in-ten chance, also
// when nothing spawns; without the refraction set they draw nothing.
TEST_F(KesselWorldAmbientTest, PoisonBubblesDrawBeforeTheirChance)
{
    load();
    world->mCoalDots.clear();
    Kessel::StarSeed bobber(Vector2(3, 2), 0.0f, Vector2(1, 1));
    world->mPoisonBobbers = {&bobber};
    int spawned = 0;
    int quiet = 0;
    for (int k = 0; k < 40; ++k) {
        Kessel::WorldRandom expected = world->mRandom.effects;
        int const before = world->mEffectParticles->mLiveCount;
        world->updateAmbientEffects(kStep);
        bool const spawn = world->mEffectParticles->mLiveCount > before;
        // x motion, y motion, size, life, the chance; a spawn also draws its texture.
        for (int d = 0; d < (spawn ? 6 : 5); ++d) {
            expected.next();
        }
        EXPECT_EQ(world->mRandom.effects.next(), expected.next()) << "step " << k;
        (spawn ? spawned : quiet) += 1;
    }
    EXPECT_GT(spawned, 0);
    EXPECT_GT(quiet, 0);

    Ostra::ParticleSet* refraction = world->mRefractionParticles;
    world->mRefractionParticles = nullptr;
    Kessel::WorldRandom expected = world->mRandom.effects;
    world->updateAmbientEffects(kStep);
    EXPECT_EQ(world->mRandom.effects.next(), expected.next());
    world->mRefractionParticles = refraction;
    world->mPoisonBobbers.clear();
}

TEST_F(KesselWorldAmbientTest, TheHissPlaysAtFullVolumeWhileItsTimerRuns)
{
    startSounds();
    load();
    ASSERT_NE(world->mHissSound.get(), nullptr);
    world->mHissTimer = 0.1f;
    steps(1);
    EXPECT_EQ(state(world->mHissSound), SoundEffectInstance::STATE_PLAYING);
    world->mHissSound->setVolume(0.25f);
    steps(1);
    EXPECT_FLOAT_EQ(volume(world->mHissSound), 1.0f);
    steps(10);
    EXPECT_EQ(state(world->mHissSound), SoundEffectInstance::STATE_PAUSED);
}

TEST_F(KesselWorldAmbientTest, TheScrapeFadesWithItsTimer)
{
    startSounds();
    load();
    ASSERT_NE(world->mScrapeSound.get(), nullptr);
    world->mScrapeSound->play(1.0f);
    world->mScrapeSoundTimer = 0.25f;
    steps(1);
    EXPECT_NEAR(volume(world->mScrapeSound), (0.25f - kStep) * 4.0f, 1e-4f);
    steps(5);
    EXPECT_NEAR(volume(world->mScrapeSound), (0.25f - 6.0f * kStep) * 4.0f, 1e-4f);
    EXPECT_EQ(state(world->mScrapeSound), SoundEffectInstance::STATE_PLAYING);
}

TEST_F(KesselWorldAmbientTest, StopSoundsReachesEveryWorldObjectAndGoalSound)
{
    startSounds();
    load();
    World& w = *world;
    auto* object = new Kessel::InteractiveObject(Vector2(8, 4), 0.0f, Vector2(1, 1), true, false);
    w.mObjects.push_back(object);
    // Borrowed instances: only the object's and the goal state's own routes stop these.
    object->mMotorSound = w.mPlopLoopSound;
    ASSERT_NE(w.mGameState, nullptr);
    w.mGameState->mFillSound = w.mPlopSound;
    std::vector<std::pair<char const*, Instance>> const sounds = {
        {"dig", w.mDigSound},           {"scrape", w.mScrapeSound},         {"mix", w.mMixSounds[4]},
        {"fan", w.mFanSounds[1]},       {"spout toggle", w.mSpoutToggleSound}, {"balloon", w.mBalloonSound},
        {"y-switch", w.mYSwitchSound},  {"switch", w.mSwitchSound},         {"object's motor", object->mMotorSound},
        {"goal fill", w.mGameState->mFillSound},
    };
    for (auto const& sound : sounds) {
        ASSERT_NE(sound.second.get(), nullptr) << sound.first;
        sound.second->play(1.0f);
    }
    w.mMixSoundVolumes[4] = 1.0f;
    w.mBalloonSoundTimer = 1.0f;
    w.mFanSoundStates[1] = 1;
    w.mFanSoundVolumes[1] = 0.5f;
    w.stopSounds();
    for (auto const& sound : sounds) {
        EXPECT_NE(state(sound.second), SoundEffectInstance::STATE_PLAYING) << sound.first;
    }
    EXPECT_EQ(w.mMixSoundVolumes[4], 0.0f);
    // Timers of the pairs and the fans' states and timers stay.
    EXPECT_EQ(w.mBalloonSoundTimer, 1.0f);
    EXPECT_EQ(w.mFanSoundStates[1], 1);
    EXPECT_EQ(w.mFanSoundVolumes[1], 0.5f);
    object->mMotorSound = Instance();
    w.mGameState->mFillSound = Instance();
}

}  // namespace
