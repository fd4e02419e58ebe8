// The world's answers to its objects' reports: spout sounds, balloon pops
// (with contamination spread through the contents), the fiftieth lost bobber,
// switches sharing a loop, bombs, algae hiders filled and cleared, the food
// choice for the second character's room and the chomp that eats that food.
#include "earlier_game/objects/KesselAlgaeHider.h"
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/objects/KesselFan.h"
#include "earlier_game/objects/KesselIcyHot.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/objects/KesselSwitch.h"
#include "earlier_game/objects/KesselWaterBalloon.h"
#include "earlier_game/objects/KesselYSwitch.h"

#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Data/DatabaseManager.h"

#include "KesselSeedDatabase.h"
#include "KesselWorldSoundFixture.h"
#include "LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Kessel::World;
using Ostra::SoundEffectInstance;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

// Fixture for calling the world's report handlers directly. Most tests build a report by hand,
// pass it to a handler and then read the world's lists, timers, volumes and particle counts, so no
// simulation has to run to bring the event about.
class KesselWorldEventsTest : public KesselTest::WorldSoundFixture {
protected:
    void TearDown() override
    {
        // Both indices are static and outlive the test that changes them. The food test sets them
        // to 1 and 2, and without this reset the next test in the same process would start on that
        // level.
        Kessel::GameSettings::currentLevelPackIndex = 0;
        Kessel::GameSettings::currentLevelIndex = 0;
        WorldSoundFixture::TearDown();
    }

    // Counts the particles loose in the world's own fluid set. What a balloon still holds is not
    // included, so the balloon test can tell released contents from stored ones.
    int live(int fluid) { return world->mFluids->getParticlesForFluid(fluid)->mLiveCount; }
};

// A missing name and an object of another class both come back as null, because the cast fails on
// either. The checks are non-fatal and the pointer is returned regardless; the second one lets
// null through, so a missing object is reported once and not dereferenced here.
template <class Kind>
Kind* loadedAs(World& world, char const* name)
{
    auto* object = dynamic_cast<Kind*>(world.findObject(name));
    EXPECT_NE(object, nullptr) << name;
    EXPECT_TRUE(object == nullptr || object->isLoaded()) << name;
    return object;
}

TEST_F(KesselWorldEventsTest, LoadedObjectsReportToTheWorldAndJoinItsLists)
{
    // Builds one property element as text. Several can be joined with + to form the last argument
    // of object(), as the icicle does with its two.
    auto p = [](char const* key, char const* value) {
        return std::string("<Property name=\"") + key + "\" value=\"" + value + "\"/>";
    };
    // Two pairs matter here. The stars differ in AllowedFluid alone, and the two icyhot objects
    // differ in temperature and in ObjectType, so the list checks below can show that one of each
    // pair is taken and the other left out.
    load(object("spout", "spout", "/Objects/spout.hs", 3, 3) + object("ys", "yswitch", "/Objects/y_switch.hs", 6, 3) +
         object("poison", "star", "/Objects/star.hs", 9, 3, p("AllowedFluid", "contaminatedwater")) +
         object("plain", "star", "/Objects/star.hs", 12, 3) + object("bomb", "bomb", "/Objects/bomb.hs", 3, 8) +
         object("sw", "switch", "/Objects/switch.hs", 6, 8) +
         object("item", "collectible", "/Objects/collectible.hs", 9, 8) +
         object("icicle", "icyhot", "/Objects/icicle.hs", 12, 8, p("TemperatureType", "cold") + p("ObjectType", "icicle")) +
         object("heat", "icyhot", "/Objects/heat_block.hs", 3, 12, p("TemperatureType", "hot")) +
         object("wall", "dirtywall", "/Objects/dirty_wall.hs", 6, 12) + object("fan", "fan", "/Objects/fan.hs", 9, 12) +
         object("balloon", "waterballoon", "/Objects/balloon.hs", 12, 12));
    ASSERT_FALSE(world->mObjectLoadFailed);

    EXPECT_NE(loadedAs<Kessel::Spout>(*world, "spout")->mStateCallback.get(), nullptr);
    Kessel::YSwitch* ySwitch = loadedAs<Kessel::YSwitch>(*world, "ys");
    ASSERT_NE(ySwitch, nullptr);
    EXPECT_NE(ySwitch->mSwitchedCallback.get(), nullptr);
    // The y-switch reports through its spout slot with its own record: its own handler takes it.
    Kessel::YSwitchNotice wobble{ySwitch, 2, Vector2(6, 3), 0.4f, nullptr};
    // The 0.4 in the notice reappears as the timer's value, which is how the test knows the
    // y-switch's own record was read and not taken for a spout's.
    ySwitch->mStateCallback->invoke(&wobble);
    EXPECT_FLOAT_EQ(world->mYSwitchSoundTimer, 0.4f);

    Kessel::StarSeed* poison = loadedAs<Kessel::StarSeed>(*world, "poison");
    EXPECT_NE(poison->mStateCallback.get(), nullptr);
    // Comparing the whole list also proves that the plain star, which has no AllowedFluid
    // property, was kept out of it.
    EXPECT_EQ(world->mPoisonBobbers, std::vector<Kessel::StarSeed*>{poison});
    EXPECT_NE(loadedAs<Kessel::Bomb>(*world, "bomb")->mStateCallback.get(), nullptr);
    EXPECT_NE(loadedAs<Kessel::Switch>(*world, "sw")->mStateCallback.get(), nullptr);
    EXPECT_NE(loadedAs<Kessel::Collectible>(*world, "item")->mStateCallback.get(), nullptr);
    Kessel::IcyHot* icicle = loadedAs<Kessel::IcyHot>(*world, "icicle");
    EXPECT_NE(icicle->mStateCallback.get(), nullptr);
    EXPECT_NE(loadedAs<Kessel::IcyHot>(*world, "heat")->mStateCallback.get(), nullptr);
    EXPECT_EQ(world->mIcyHots, std::vector<Kessel::IcyHot*>{icicle}) << "only icicles frost";
    EXPECT_NE(loadedAs<Kessel::DirtyWall>(*world, "wall")->mStateCallback.get(), nullptr);
    Kessel::Fan* fan = loadedAs<Kessel::Fan>(*world, "fan");
    EXPECT_NE(fan->mStateCallback.get(), nullptr);
    EXPECT_NE(fan->mActivityCallback.get(), nullptr);
    EXPECT_NE(loadedAs<Kessel::WaterBalloon>(*world, "balloon")->mCallback.get(), nullptr);

    // Deleting the level's objects leaves no list naming them.
    world->_deleteObjects();
    // These lists hold raw pointers, so an entry left behind would point at an object that no
    // longer exists.
    EXPECT_TRUE(world->mPoisonBobbers.empty());
    EXPECT_TRUE(world->mIcyHots.empty());
}

TEST_F(KesselWorldEventsTest, SpoutStartSoundPlaysOnceAndTheLoopIsKeptFed)
{
    startSounds();
    load();
    // This one notice is altered in place and sent again throughout the test, so every step
    // inherits the fields set before it. It names no spout; the handler has to manage with the
    // position, fluid and flags alone.
    Kessel::SpoutStateNotice r{nullptr, 1, Vector2(3, 3), FT_WATER, false, nullptr, false, false};
    int const shots = playingEffects();

    world->mPendingLoads = 1;  // still loading: ignored
    world->_spoutStateChangeCallback(&r);
    EXPECT_EQ(world->mSpoutSoundVolumes[FT_WATER], 0.0f);
    EXPECT_EQ(world->mEffectParticles->mLiveCount, 0);

    world->mPendingLoads = 0;
    // The ignored report left the volume at 0, so this is the first to count: it lifts the volume
    // to 0.5, starts one effect and adds one puff. The repeat below finds the volume already up
    // and starts nothing.
    world->_spoutStateChangeCallback(&r);
    EXPECT_FLOAT_EQ(world->mSpoutSoundVolumes[FT_WATER], 0.5f);
    EXPECT_EQ(playingEffects(), shots + 1) << "the start sound";
    EXPECT_EQ(world->mEffectParticles->mLiveCount, 1) << "one puff";
    world->_spoutStateChangeCallback(&r);
    EXPECT_EQ(playingEffects(), shots + 1) << "no second start while the loop is fed";

    // A muted spout, a vacuum spout, and fluids the world has no slot for.
    world->mSpoutSoundVolumes[FT_WATER] = 0.0f;
    r.mute = true;
    r.hasVacuum = true;
    // Mute wins over the vacuum flag: neither the water volume nor the toggle timer moves from 0.
    world->_spoutStateChangeCallback(&r);
    EXPECT_EQ(world->mSpoutSoundVolumes[FT_WATER], 0.0f);
    EXPECT_EQ(world->mSpoutToggleTimer, 0.0f);
    r.mute = false;
    // hasVacuum is still true from the muted step, so with mute lifted the same notice now sets
    // the toggle timer.
    world->_spoutStateChangeCallback(&r);
    EXPECT_FLOAT_EQ(world->mSpoutToggleTimer, 0.25f);
    // The volume table has five slots, 0 to 4, so 5 is the first index past its end. The size
    // check after the loop makes sure that no stray fluid number has grown the table.
    for (int fluid : {-1, 5, 99, -7}) {
        r.fluid = fluid;
        world->_spoutStateChangeCallback(&r);
    }
    EXPECT_EQ(world->mSpoutSoundVolumes.size(), 5u);
}

TEST_F(KesselWorldEventsTest, BalloonPopSoundsFollowItsContentsAndContaminationSpreads)
{
    startSounds();
    load();
    // These balloons are built directly and never join the world's object list, so the loop below
    // has to connect their callback by hand. Without it a pop would not reach the world at all.
    Kessel::WaterBalloon clean(Vector2(5, 5), 0.0f, Vector2(1, 1));
    Kessel::WaterBalloon poisoned(Vector2(8, 5), 0.0f, Vector2(1, 1));
    for (Kessel::WaterBalloon* b : {&clean, &poisoned}) {
        // Room for all that follows: 20 water, 5 mud and, in one balloon, 1 contaminated particle.
        b->mMaxParticles = 100;
        b->mCallback = Ostra::makeCallback(world.get(), &World::_waterBalloonCallback);
        b->addFluidParticles(FT_WATER, 0.0f, 20);
        b->addFluidParticles(FT_MUD, 0.0f, 5);
    }
    // Contaminated water turns every water and mud particle it joins.
    poisoned.addFluidParticles(FT_CONTAMINATED_WATER, 0.0f, 1);
    // 20 water + 5 mud + the 1 added = 26. The particles are converted in place, so the total
    // grows only by the one that joined.
    EXPECT_EQ(poisoned.numParticlesOfFluidType(FT_CONTAMINATED_WATER), 26);

    int const shots = playingEffects();
    poisoned.doPop(Kessel::WaterBalloon::BALLOON_POP_TAP);
    // The pop and the splash (large, at full volume): no mud is left to add its own sound.
    EXPECT_EQ(playingEffects(), shots + 2);
    // The pop hands the stored particles to the world under their converted type. All 26 arrive as
    // contaminated water and none as plain water, and the balloon's own store is left empty.
    EXPECT_EQ(live(FT_CONTAMINATED_WATER), 26);
    EXPECT_EQ(live(FT_WATER), 0);
    EXPECT_TRUE(poisoned.mStoredParticles.empty());
    EXPECT_EQ(world->mGameState->mBalloonPops.size(), 1u);

    // Popped second, so its three sounds take the count from shots + 2 to shots + 5. Its 20 water
    // and 5 mud come out unchanged although contaminated water is already loose in the world.
    clean.doPop(Kessel::WaterBalloon::BALLOON_POP_OBJECT);
    // Mud: the pop, the splash and the mud's own sound.
    EXPECT_EQ(playingEffects(), shots + 5);
    EXPECT_EQ(live(FT_WATER), 20);
    EXPECT_EQ(live(FT_MUD), 5);
}

TEST_F(KesselWorldEventsTest, BalloonFillSwapsTheLoopBetweenLiquidAndSteam)
{
    startSounds();
    load();
    Kessel::WaterBalloon balloon(Vector2(5, 5), 0.0f, Vector2(1, 1));
    // The active loop is a pointer to one of two sounds and starts on the liquid one. That is why
    // steam is reported first: a water report at this point would show no swap.
    ASSERT_EQ(world->mBalloonSound.get(), world->mBalloonLiquidSound.get());
    Kessel::WaterBalloonReport steam{&balloon, Kessel::WaterBalloon::BALLOON_FILLED_ON_SPOUT, {}, FT_STEAM};
    world->_waterBalloonCallback(&steam);
    EXPECT_EQ(world->mBalloonSound.get(), world->mBalloonSteamSound.get());
    EXPECT_FALSE(world->mBalloonFillIsLiquid);
    EXPECT_FLOAT_EQ(world->mBalloonSoundTimer, 0.75f);
    Kessel::WaterBalloonReport water{&balloon, Kessel::WaterBalloon::BALLOON_FILLED_ON_SPOUT, {}, FT_WATER};
    world->_waterBalloonCallback(&water);
    EXPECT_EQ(world->mBalloonSound.get(), world->mBalloonLiquidSound.get());
    EXPECT_TRUE(world->mBalloonFillIsLiquid);
}

TEST_F(KesselWorldEventsTest, FiftiethLostRubberBobberReportsTheAchievementOnce)
{
    // The lost bobbers are summed from rows in the save database, so it has to exist before the
    // first report is sent.
    KesselTest::SeededDatabase database;
    load();
    Kessel::StarSeed bobber(Vector2(4, 4), 0.0f, Vector2(1, 1));
    Kessel::StarSeedReport died{&bobber, Kessel::StarSeed::REPORT_DIED, Vector2(4, 4), true, 0, 0, false, 0, 0,
                                Vector2(), 1.0f};
    // 49 reports leave the total one short. The next call makes it 50 and raises the report
    // counter to 1; the two after that bring the total to 52 without raising it again, so the
    // count goes on but the achievement does not repeat.
    for (int i = 0; i < 49; ++i) {
        world->_starSeedStateChangeCallback(&died);
    }
    EXPECT_EQ(world->mRubberBobberAchievementReports, 0);
    world->_starSeedStateChangeCallback(&died);
    EXPECT_EQ(world->mRubberBobberAchievementReports, 1);
    world->_starSeedStateChangeCallback(&died);
    world->_starSeedStateChangeCallback(&died);
    EXPECT_EQ(world->mRubberBobberAchievementReports, 1);
    EXPECT_EQ(Ostra::DatabaseManager::sumColAsInt(Kessel::DB::kSaveDatabaseKey, "EventValue", "PlayerData",
                                                  "EventName='RubberBobbersKilled'"),
              52);

    // Without effects the report ends early and counts nothing.
    died.feedback = false;
    world->_starSeedStateChangeCallback(&died);
    EXPECT_EQ(Ostra::DatabaseManager::sumColAsInt(Kessel::DB::kSaveDatabaseKey, "EventValue", "PlayerData",
                                                  "EventName='RubberBobbersKilled'"),
              52);
}

TEST_F(KesselWorldEventsTest, LostBobberLeavesTheSpecialLists)
{
    load();
    Kessel::StarSeed bobber(Vector2(4, 4), 0.0f, Vector2(1, 1));
    world->mPoisonBobbers.push_back(&bobber);
    world->mPlatinumBobbers.push_back(&bobber);
    Kessel::StarSeedReport full{&bobber, Kessel::StarSeed::REPORT_FULL, Vector2(4, 4), true, 0, 0, false, 0, 0,
                                Vector2(), 1.0f};
    // A full bobber is dropped from both lists just as a dead one must be. The bobber is a local
    // of this test, so an entry that stayed would outlive it.
    world->_starSeedStateChangeCallback(&full);
    EXPECT_TRUE(world->mPoisonBobbers.empty());
    EXPECT_TRUE(world->mPlatinumBobbers.empty());
    EXPECT_EQ(world->mEffectParticles->mLiveCount, 10) << "a ring of ten puffs";
}

// A lost bobber's big puff and a dirty wall's flake are each one size on both
// axes, growing to 2.5 and 2 times it.
TEST_F(KesselWorldEventsTest, LostBobberPuffAndDirtFlakeAreRound)
{
    load();
    // The one live particle of `texture` in `set`: square, within low..high, growing to `grow` times its size.
    auto expectRound = [](Ostra::ParticleSet* set, int texture, float low, float high, float grow) {
        // Other textures are skipped, so further particles from the same report do not disturb the
        // count. Requiring exactly one also catches the case where no particle matched and the
        // size checks never ran.
        int found = 0;
        // The last index is included in the walk, and dead slots can lie between live ones, hence
        // the mAlive test inside.
        for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
            Ostra::Particle const& p = set->mParticles[static_cast<size_t>(i)];
            if (!p.mAlive || p.mTextureIndex != texture) {
                continue;
            }
            ++found;
            EXPECT_EQ(p.mSize.X, p.mSize.Y) << "texture " << texture;
            EXPECT_GE(p.mSize.X, low);
            EXPECT_LE(p.mSize.X, high);
            EXPECT_FLOAT_EQ(p.mEndSize.Y, grow * p.mSize.Y);
        }
        EXPECT_EQ(found, 1) << "texture " << texture;
    };
    // The sizes are drawn at random within a range. Five fixed seeds try several draws and still
    // let a failure be repeated.
    for (int seed = 1; seed <= 5; ++seed) {
        std::srand(static_cast<unsigned>(seed));
        // Both sets are emptied before each seed. A puff left from the previous pass would make
        // two of the same texture and fail the count of one.
        for (Ostra::ParticleSet* set : {world->mEffectParticles, world->mTopParticles}) {
            for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
                set->removeParticle(i);
            }
        }
        Kessel::StarSeed bobber(Vector2(4, 4), 0.0f, Vector2(1, 1));
        Kessel::StarSeedReport died{&bobber, Kessel::StarSeed::REPORT_DIED, Vector2(4, 4), true, 0, 0, false, 0, 0,
                                    Vector2(), 1.0f};
        world->_starSeedStateChangeCallback(&died);
        // With a start size between 3 and 4, the puff ends between 7.5 and 10 on both axes.
        expectRound(world->mEffectParticles, 28, 3.0f, 4.0f, 2.5f);
        Kessel::DirtyWall::DirtReport dirt{Vector2(6, 6), 0.5f, Vector2(4, 2)};
        // The report's last vector is 4 by 2, so a flake that took its width and height from it
        // separately would fail the square check.
        world->_dirtyWallStateChangeCallback(&dirt);
        expectRound(world->mTopParticles, 59, 1.25f, 2.5f, 2.0f);
    }
}

// A blowing fan's ribbons leave the mouth's first half turning one way (2)
// and its second half the other (0), the turn direction the per-frame
// update reads; the sucking ones go into the fan set.
TEST_F(KesselWorldEventsTest, FanRibbonsFromEachHalfOfTheMouthTurnTheirOwnWay)
{
    load(object("fan", "fan", "/Objects/fan.hs", 9, 12));
    Kessel::Fan* fan = loadedAs<Kessel::Fan>(*world, "fan");
    ASSERT_NE(fan, nullptr);
    ASSERT_TRUE(fan->hasVacuumShape());
    ASSERT_NE(world->mRibbons, nullptr);
    world->mLastFrameDt = 1.0f / 60.0f;
    // A fixed seed gives the same ribbons on each run with a given C library. The 400 reports
    // below give both halves of the mouth ample chance to appear.
    std::srand(7);
    Kessel::Fan::FanActivityReport blow{fan, 0};
    for (int i = 0; i < 400; ++i) {
        world->_fanParticleCallback(&blow);
    }
    // The first two points of the fan's first world shape are the ends of the mouth, and ribbons
    // are placed relative to the line between them.
    Vector2 const e0 = fan->mWorldShapes[0][0];
    Vector2 const e1 = fan->mWorldShapes[0][1];
    Vector2 const edge = e1 - e0;
    int seen[3] = {0, 0, 0};
    for (int i = 0; i <= world->mRibbons->getLastIndexToVisit(); ++i) {
        auto const& ribbon = world->mRibbons->mParticles[static_cast<size_t>(i)];
        if (!ribbon.mAlive) {
            continue;
        }
        // Where along the mouth it started (the unit step off the edge is square to it).
        float const t = (ribbon.mPosition - e0).dot(edge) / edge.dot(edge);
        // A ribbon starting within 0.01 of the middle is left out, since rounding could put it in
        // either half.
        if (std::fabs(t - 0.5f) < 0.01f) {
            continue;
        }
        // t runs from 0 at e0 to 1 at e1. For an edge of (4, 0), a ribbon 3 along and 1 off the
        // edge gives 12 / 16 = 0.75, which is the second half, so the counter must be 0; at 1
        // along, t is 0.25 and it must be 2.
        EXPECT_EQ(ribbon.mCounter, t >= 0.5f ? 0 : 2) << "ribbon from " << t << " along the mouth";
        // Any counter other than 0 or 2 is tallied in the middle slot, which keeps the index
        // inside the array. The two checks after the loop prove that both halves were really
        // tested.
        ++seen[ribbon.mCounter == 0 ? 0 : (ribbon.mCounter == 2 ? 2 : 1)];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[2], 0);
    Kessel::Fan::FanActivityReport suck{fan, 1};
    for (int i = 0; i < 100; ++i) {
        world->_fanParticleCallback(&suck);
    }
    EXPECT_GT(world->mFanRibbons->mLiveCount, 0);
}

TEST_F(KesselWorldEventsTest, SwitchLoopRunsUntilTheLastActiveSwitchGoesOff)
{
    startSounds();
    load();
    Kessel::Switch a(Vector2(3, 3), 0.0f, Vector2(1, 1));
    Kessel::Switch b(Vector2(6, 3), 0.0f, Vector2(1, 1));
    a.mSwitchType = b.mSwitchType = Kessel::Switch::SWITCH_MOMENTARY;
    Kessel::Switch::SwitchReport aOn{&a, Kessel::Switch::REPORT_ON}, aOff{&a, Kessel::Switch::REPORT_OFF};
    Kessel::Switch::SwitchReport bOn{&b, Kessel::Switch::REPORT_ON}, bOff{&b, Kessel::Switch::REPORT_OFF};

    world->_switchStateChangeCallback(&aOff);  // never on: nothing to remove
    EXPECT_TRUE(world->mSwitches.empty());
    world->_switchStateChangeCallback(&aOn);
    // The same switch reporting on twice is listed once. A duplicate would keep the loop running
    // after that switch had gone off.
    world->_switchStateChangeCallback(&bOn);
    world->_switchStateChangeCallback(&bOn);
    EXPECT_EQ(world->mSwitches, (std::vector<Kessel::Switch*>{&a, &b}));
    EXPECT_EQ(state(world->mSwitchSound), SoundEffectInstance::STATE_PLAYING);
    EXPECT_TRUE(world->mSwitchAnims.empty()) << "momentary switches do not pulse";
    // Switch b is still listed, so the shared loop must go on; it pauses only when b's own report
    // empties the list.
    world->_switchStateChangeCallback(&aOff);
    EXPECT_EQ(state(world->mSwitchSound), SoundEffectInstance::STATE_PLAYING);
    world->_switchStateChangeCallback(&bOff);
    EXPECT_EQ(state(world->mSwitchSound), SoundEffectInstance::STATE_PAUSED);
    world->_switchStateChangeCallback(&aOn);
    EXPECT_EQ(state(world->mSwitchSound), SoundEffectInstance::STATE_PLAYING) << "resumed";

    a.mSwitchType = Kessel::Switch::SWITCH_FLIP;
    // Switch a is already listed from the report before, so this one adds no second entry. What
    // the flip type changes is that the switch now also gets a pulse animation.
    world->_switchStateChangeCallback(&aOn);
    EXPECT_EQ(world->mSwitchAnims.count(&a), 1u);
    // Forgetting has to clear both the list and the animation map, as both refer to the switch by
    // address. Switch b went off earlier, so its call covers an object with nothing left to
    // remove.
    world->_forgetObject(&a);
    world->_forgetObject(&b);
    EXPECT_TRUE(world->mSwitches.empty());
    EXPECT_TRUE(world->mSwitchAnims.empty());
}

TEST_F(KesselWorldEventsTest, BombJoinsTheSmokeListWhenLitAndLeavesItWhenItBlows)
{
    load();
    Kessel::Bomb bomb(Vector2(8, 8), 0.0f, Vector2(1, 1));
    Kessel::Bomb::BombReport lit{&bomb, Kessel::Bomb::BOMB_STATE_ARMED, Vector2(8, 8), 3.0f, 1.0f};
    Kessel::Bomb::BombReport blast{&bomb, Kessel::Bomb::BOMB_STATE_EXPLODING, Vector2(8, 8), 3.0f, 1.0f};
    world->_bombStateChangeCallback(&lit);
    EXPECT_EQ(world->mBombs, std::vector<Kessel::Bomb*>{&bomb});
    // A lit report is listed as it comes (a bomb lights only once); the blast takes every entry.
    world->_bombStateChangeCallback(&lit);
    EXPECT_EQ(world->mBombs, (std::vector<Kessel::Bomb*>{&bomb, &bomb}));
    // The bomb is listed twice by now, so removing just the first match would leave a pointer to a
    // bomb that has blown up.
    world->_bombStateChangeCallback(&blast);
    EXPECT_TRUE(world->mBombs.empty());
    EXPECT_GE(world->mEffectParticles->mLiveCount, 5) << "the flashes";
    EXPECT_EQ(world->mGameState->mBombExplosions, 1);
}

TEST_F(KesselWorldEventsTest, AlgaeHiderIsFilledWithAlgaeAndEachReportClearsItsCell)
{
    load(object("hider", "algaehider", "/Objects/algae_hider.hs", 8.0f, 8.0f,
                "<Property name=\"AlgaeCount\" value=\"6\"/>"));
    auto* hider = dynamic_cast<Kessel::AlgaeHider*>(world->findObject("hider"));
    ASSERT_NE(hider, nullptr);
    ASSERT_TRUE(hider->isLoaded());
    ASSERT_EQ(hider->mAlgaeCells.size(), 6u);
    // Each algae cell is recorded in three places that must agree: the hider's list, the material
    // grid and the world's dots.
    for (Kessel::GridCell const& cell : hider->mAlgaeCells) {
        EXPECT_EQ(world->mMaterialGrid->get(cell.x, cell.y).material, MT_ALGAE);
        EXPECT_EQ(world->mAlgaeDots.count(cell), 1u);
    }
    ASSERT_NE(hider->mStateCallback.get(), nullptr);
    // Contaminated water eats the newest cell: reported, and the world clears it.
    Kessel::GridCell const newest = hider->mAlgaeCells.back();
    // The newest cell was copied beforehand because this call empties the list it came from. Every
    // removed cell is reported, which is why no dots remain in the world afterwards.
    hider->removeAll();
    EXPECT_EQ(world->mMaterialGrid->get(newest.x, newest.y).material, MT_EMPTY);
    EXPECT_TRUE(world->mAlgaeDots.empty());
    EXPECT_FLOAT_EQ(world->mAlgaeSoundVolumes[1], 0.25f);

    // Burnt by lava: the cells round the hider's middle turn to rock, with the burn sizzle.
    Kessel::AlgaeHider::AlgaeReport burnt{Kessel::AlgaeHider::ALGAE_BURNT, hider, Vector2(), {0, 0}, true};
    // The report's own cell is {0, 0}, yet the rock is looked for at the centre of the hider's
    // bounds: a burn is placed by the hider, not by the cell. The hider has no algae left here,
    // and the burn works all the same.
    world->_algaeHiderCallback(&burnt);
    Kessel::GridCell const middle = world->mGrid->getCellForPos(hider->mAABB.getCenter());
    EXPECT_EQ(world->mMaterialGrid->get(middle.x, middle.y).material, MT_ROCK);
    EXPECT_FLOAT_EQ(world->mAlgaeSoundVolumes[2], 1.0f);

    // A report naming a cell off the grid is ignored.
    Kessel::AlgaeHider::AlgaeReport stray{Kessel::AlgaeHider::ALGAE_DOT_REMOVED, hider, Vector2(), {-3, 500}, false};
    // Nothing is checked after this call; the test passes if the handler returns without touching
    // the grid out of range.
    world->_algaeHiderCallback(&stray);
}

TEST_F(KesselWorldEventsTest, FoodChoiceFallsBackToTheDefaultFoodWithNoRow)
{
    load();
    // Any level but the first will do here, because the first has a food rule of its own, tested
    // at the end.
    Kessel::GameSettings::currentLevelPackIndex = 1;
    Kessel::GameSettings::currentLevelIndex = 2;
    // No save database at all: no table, no division by zero rows, and a log line.
    std::string chosen;
    std::string const log = OstraTest::captureLog([&] { chosen = world->_chooseGrumboFoodName(); });
    EXPECT_EQ(chosen, World::kDefaultGrumboFood);
    EXPECT_NE(log.find("default food"), std::string::npos) << log;
    KesselTest::SeededDatabase database;
    // The seed holds one food, still locked.
    EXPECT_EQ(world->_chooseGrumboFoodName(), World::kDefaultGrumboFood);
    // Unlocking the only row leaves a single candidate, so the choice must be the berry on each of
    // the five tries, however it is picked.
    ASSERT_TRUE(Ostra::DatabaseManager::updateEntry(Kessel::DB::kSaveDatabaseKey, "FoodInfo", "Unlocked=1", "ID=1"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(world->_chooseGrumboFoodName(), "Food_Berry");
    }
    // The first level asks for the drumstick row (locked or not): the drumstick.
    Kessel::GameSettings::currentLevelPackIndex = 0;
    // The berry is still unlocked, so getting the default food now comes from the first-level rule
    // and not from a lack of rows.
    Kessel::GameSettings::currentLevelIndex = 0;
    EXPECT_EQ(world->_chooseGrumboFoodName(), World::kDefaultGrumboFood);
}

TEST_F(KesselWorldEventsTest, ChompEatsTheFoodItselfNotAHiderBeforeIt)
{
    load();
    // Both objects are of the same class and the hider comes first in the list. A search by type
    // would therefore take the hider; only the food pointer tells them apart.
    auto* hider = new Kessel::AlgaeHider(Vector2(3, 3), 0.0f, Vector2(1, 1));
    auto* food = new Kessel::AlgaeHider(Vector2(6, 3), 0.0f, Vector2(1, 1));
    world->mObjects.push_back(hider);
    world->mObjects.push_back(food);
    // The food is now known in three places: the object list, the name map and mGrumboFood. The
    // bite has to clear all three, or one would be left pointing at an eaten object.
    world->mObjectNames["GRUMBO_FOOD"] = food;
    world->mGrumboFood = food;

    // Only marker 0 is the bite. A finished event and a marker with index 1 must both leave the
    // two objects alone.
    Ostra::AnimationEventCallbackParameters other{nullptr, -1, Ostra::AET_FINISHED};
    world->_grumboChompAnimationCallback(&other);
    Ostra::AnimationEventCallbackParameters laterMarker{nullptr, 1, Ostra::AET_MARKER};
    world->_grumboChompAnimationCallback(&laterMarker);
    EXPECT_EQ(world->mObjects.size(), 2u);

    Ostra::AnimationEventCallbackParameters bite{nullptr, 0, Ostra::AET_MARKER};
    world->_grumboChompAnimationCallback(&bite);
    EXPECT_EQ(world->mGrumboFood, nullptr);
    EXPECT_EQ(world->mObjects, std::vector<Kessel::InteractiveObject*>{hider});
    EXPECT_EQ(world->mObjectNames.count("GRUMBO_FOOD"), 0u);
    EXPECT_EQ(world->mEffectParticles->mLiveCount, 5);

    // A second bite finds no food and leaves the hider alone.
    world->_grumboChompAnimationCallback(&bite);
    EXPECT_EQ(world->mObjects, std::vector<Kessel::InteractiveObject*>{hider});
}

}  // namespace
