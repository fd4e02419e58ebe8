// The earlier game's spout: emission rates and spread, finite and endless
// supplies with each entry's own dryness, intakes passing particles on by
// weight, caught particles picked up to the threshold, the block test against
// a real world grid, the push-apart, touch spouts, drains, the hidden trigger
// and the hostile indices of content.
#include "earlier_game/objects/KesselSpout.h"

#include "earlier_game/world/KesselWorld.h"

#include "KesselManagersFixture.h"
#include "TestSupport.h"

#include "earlier_game/objects/KesselBobber.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"

#include <stb/stb_image_write.h>


#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Kessel::Fluids;
using Kessel::ParticleDescription;
using Kessel::Spout;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

// At this step a rate of 60 particles per second gives exactly one emission per update, so counts
// of updates below double as counts of particles, and durations convert as updates / 60.
float const kStep = 1.0f / 60.0f;

// A spout whose sounds, music and hidden level are recorded instead of played.
class TestSpout : public Spout {
public:
    // The base keeps using the fixture's Fluids, so a spout must be gone before that set is
    // replaced. The tests that rebuild the set in a loop make each spout inside the loop body for
    // this reason.
    TestSpout(Fluids* fluids) : Spout(Vector2(0, 0), 0.0f, Vector2(1, 1), fluids, SPOUT_OPEN) {}

    // Sound groups in the order they were asked for, so a test can check both which sounds were
    // played and their sequence.
    std::vector<int> sounds;
    int musicStops = 0;
    int hiddenLevels = 0;

protected:
    // These overrides do not call the base versions. They only record, so nothing is heard and no
    // level change happens while a test runs.
    void _playSound(int group) override { sounds.push_back(group); }
    void _stopMusic() override { ++musicStops; }
    void _startHiddenLevel() override { ++hiddenLevels; }
};

class KesselSpoutTest : public KesselTest::ManagersFixture {
protected:
    // The managers come up first and the fluid set is built on top of them; TearDown goes in the
    // opposite order.
    void SetUp() override
    {
        ManagersFixture::SetUp();
        // The first argument limits how many particles fit. Tests that emit on every update keep
        // below 64 or build a fresh set for each case.
        fluids = std::make_unique<Fluids>(64, Ostra::AABB(Vector2(-32, -32), Vector2(32, 32)));
    }
    void TearDown() override
    {
        // The fluid set is released while the managers still exist, since the base TearDown runs
        // after it.
        fluids.reset();
        ManagersFixture::TearDown();
    }

    // Builds a spout the way a load does: first all properties in one list, then the end-of-load
    // step. A test that adds shapes by hand afterwards has to call _initFinished again if indices
    // into those shapes matter.
    std::unique_ptr<TestSpout> make(std::vector<std::pair<char const*, Ostra::Property>> const& properties)
    {
        auto spout = std::make_unique<TestSpout>(fluids.get());
        PropertyList list;
        for (auto const& entry : properties) {
            list.setValueForKey(entry.first, entry.second);
        }
        spout->setProperties(list);
        // Checks that belong to the end of the load run here, such as taking the state of the
        // first timer entry.
        spout->_initFinished();
        return spout;
    }

    int live(int fluid) { return fluids->getParticlesForFluid(fluid)->mLiveCount; }
    // Looks up by index alone and ignores the stamp. If the slot has been reused, this returns the
    // new occupant, so tests about stale handles compare stamps themselves.
    Ostra::FluidParticle& particle(ParticleDescription const& pd)
    {
        return fluids->getParticlesForFluid(pd.fluid)->mParticles[size_t(pd.index)];
    }
    ParticleDescription add(int fluid, Vector2 const& at, float dryness = 0.0f)
    {
        // The same point is given for the current and the previous position. Velocity is the
        // difference between the two, so the particle starts at rest.
        int const index = fluids->addParticle(fluid, 1.0f, at, at, 0.0f, dryness);
        // The handle carries a stamp besides fluid and index, which lets a spout tell this
        // particle from a later one in the same slot.
        return fluids->handle(fluid, index);
    }

    std::unique_ptr<Fluids> fluids;
};

// The fraction of a particle left over from one update is carried into the next, so the average
// rate holds even when it does not divide evenly by the frame rate.
TEST_F(KesselSpoutTest, RateTurnsIntoWholeEmissionsPerUpdate)
{
    struct Case {
        int rate;
        std::vector<int> perUpdate;
    };
    // At 30 per second an update earns half a particle: 0.5 gives none, 1.0 gives one. At 90 it
    // earns 1.5: one goes out and 0.5 stays, then 2.0 gives two.
    Case const cases[] = {
        {30, {0, 1, 0, 1, 0, 1}},
        {60, {1, 1, 1, 1}},
        {90, {1, 2, 1, 2}},
        {0, {0, 0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.rate);
        fluids = std::make_unique<Fluids>(64, Ostra::AABB(Vector2(-32, -32), Vector2(32, 32)));
        auto spout = make({{"FluidType", "water"}, {"ParticlesPerSecond", c.rate}});
        // A fluid type without "NumberParticles" makes the supply endless, so an empty queue
        // cannot be what limits the counts below.
        ASSERT_TRUE(spout->mInfinite);
        for (int expected : c.perUpdate) {
            int const before = live(FT_WATER);
            spout->update(kStep);
            EXPECT_EQ(live(FT_WATER) - before, expected);
        }
    }
}

// The offset starts at minus half the width, moves one step per emission and wraps back to the
// start after the last step.
TEST_F(KesselSpoutTest, SprinklerSweepsAcrossTheMouthInEqualSteps)
{
    struct Case {
        int legacy;
        std::vector<float> offsets;
    };
    // With width 4 and 5 steps, the normal sweep uses 4 / (5 - 1) = 1.0 and reaches both ends. The
    // legacy sweep uses 4 / 5 = 0.8, so it stops at 1.2 and never reaches +2. The sixth value in
    // each row checks the wrap.
    Case const cases[] = {
        {0, {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f, -2.0f}},
        {1, {-2.0f, -1.2f, -0.4f, 0.4f, 1.2f, -2.0f}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.legacy);
        fluids = std::make_unique<Fluids>(64, Ostra::AABB(Vector2(-32, -32), Vector2(32, 32)));
        auto spout = make({{"FluidType", "water"},
                           {"ParticlesPerSecond", 60},
                           {"SprinklerWidth", 4.0f},
                           {"SprinklerSteps", 5},
                           {"LegacySprinkler", c.legacy}});
        for (float offset : c.offsets) {
            spout->update(kStep);
            // The newest particle sits where it was made; the push-apart moves only older ones.
            Ostra::FluidParticle const& newest = particle(spout->mRecentParticles[0]);
            // The object is not turned and its mouth is at the origin, so the sweep shows up
            // purely in Y.
            EXPECT_NEAR(newest.mPosition.X, 0.0f, 1e-5f);
            EXPECT_NEAR(newest.mPosition.Y, offset, 1e-5f);
        }
    }
}

// The queue drains the same way for both fluids, but mRemainingParticles goes down only for water.
// Code that reads that counter must not take it for the queue length.
TEST_F(KesselSpoutTest, FiniteSupplyCountsWaterButNotSteam)
{
    struct Case {
        char const* fluid;
        int fluidType;
        int remainingAfter;
    };
    Case const cases[] = {{"water", FT_WATER, 0}, {"steam", FT_STEAM, 10}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fluid);
        fluids = std::make_unique<Fluids>(64, Ostra::AABB(Vector2(-32, -32), Vector2(32, 32)));
        auto spout = make({{"FluidType", c.fluid}, {"NumberParticles", 10}, {"ParticlesPerSecond", 60}});
        EXPECT_FALSE(spout->mInfinite);
        EXPECT_EQ(spout->mParticleQueue.size(), 10u);
        EXPECT_EQ(spout->mRemainingParticles, 10);
        // Ten entries at one per update are gone after ten updates. The other five run on an empty
        // queue and must add nothing.
        for (int i = 0; i < 15; ++i) {
            spout->update(kStep);
        }
        EXPECT_TRUE(spout->mParticleQueue.empty());
        EXPECT_EQ(live(c.fluidType), 10);
        EXPECT_EQ(spout->mRemainingParticles, c.remainingAfter);
    }
}

TEST_F(KesselSpoutTest, FiniteSupplyIsWetUnlessTheSpoutSetsADrynessNeverAStrangersSlot)
{
    // Slot 0 of mud holds an unrelated, half-dry particle: it must not colour the supply.
    add(FT_MUD, Vector2(20, 20), 0.7f);
    // The counted supply names no particle of its own, so its entries are
    // wet; only "ParticleDryness" makes the poured particles dry, and the
    // name "drymud" is mud like any other.
    struct Case {
        std::vector<std::pair<char const*, Ostra::Property>> properties;
        float poured;
    };
    Case const cases[] = {
        {{{"FluidType", "mud"}, {"NumberParticles", 3}}, 0.0f},
        {{{"FluidType", "DryMud"}, {"NumberParticles", 3}}, 0.0f},
        {{{"ParticleDryness", 0.4f}, {"FluidType", "mud"}, {"NumberParticles", 3}}, 0.4f},
        {{{"FluidType", "water"}, {"NumberParticles", 3}}, 0.0f},
    };
    for (Case const& c : cases) {
        auto spout = make(c.properties);
        ASSERT_EQ(spout->mParticleQueue.size(), 3u);
        // The entries stay at 0 even in the case with "ParticleDryness" 0.4. The spout's own
        // dryness is applied when a particle is poured, not when it is queued.
        for (Spout::QueuedParticle const& entry : spout->mParticleQueue) {
            EXPECT_FLOAT_EQ(entry.dryness, 0.0f);
        }
        // No rate was given in the properties. Setting it here makes the next update pour exactly
        // one of the three entries.
        spout->mParticlesPerSecond = 60;
        spout->update(kStep);
        ASSERT_EQ(spout->mRecentParticles.getCount(), 1);
        EXPECT_FLOAT_EQ(Kessel::particleDryness(particle(spout->mRecentParticles[0])), c.poured);
    }
}

// A touch spout starts switched off, and being off refuses arrivals, its own counted supply
// included. An uncounted supply is endless and is kept, ready for the first touch.
TEST_F(KesselSpoutTest, TouchSpoutPoursOnlyWhileHeldAndTakesNoOwnCountedSupply)
{
    // The type name is matched without regard to case: this spelling and the lower-case one below
    // both give a touch spout.
    auto counted = make({{"SpoutType", "TouchSpout"}, {"FluidType", "water"}, {"NumberParticles", 5}});
    EXPECT_TRUE(counted->mParticleQueue.empty());  // refused while off
    EXPECT_TRUE(counted->mInteractive);

    auto spout = make({{"SpoutType", "touchspout"}, {"FluidType", "water"}, {"ParticlesPerSecond", 60}});
    // This update comes before any touch and must emit nothing, although the supply is there and
    // the rate would allow one particle.
    spout->update(kStep);
    EXPECT_EQ(live(FT_WATER), 0);
    spout->handleTouchDown(Vector2(0, 0));
    spout->update(kStep);
    spout->update(kStep);
    spout->handleTouchUp(Vector2(0, 0));
    spout->update(kStep);
    // Two updates ran between touch down and touch up, at one particle each. The updates before
    // and after the hold add none.
    EXPECT_EQ(live(FT_WATER), 2);
    // Group 90 belongs to the press and 91 to the release. Each is requested once, not once per
    // update while held.
    EXPECT_EQ(spout->sounds, (std::vector<int>{90, 91}));
}

// An entry leaves the queue only once its particle has really been added. Dropping it earlier
// would lose supply whenever the fluid set is full.
TEST_F(KesselSpoutTest, FullFluidSetKeepsTheEntryQueuedForTheNextUpdate)
{
    fluids = std::make_unique<Fluids>(2, Ostra::AABB(Vector2(-32, -32), Vector2(32, 32)));
    // 600 per second asks for ten emissions in one update, more than the five entries and far more
    // than the two free slots. The set takes two, and both the queue and the counter keep the
    // other three.
    auto spout = make({{"FluidType", "water"}, {"NumberParticles", 5}, {"ParticlesPerSecond", 600}});
    spout->update(kStep);
    EXPECT_EQ(live(FT_WATER), 2);
    EXPECT_EQ(spout->mParticleQueue.size(), 3u);
    EXPECT_EQ(spout->mRemainingParticles, 3);
}

// The target is drawn at random in proportion to the weights. If the drawn spout refuses, the
// others are tried, and the particle is removed from the level only when one of them accepts it.
TEST_F(KesselSpoutTest, IntakeSendsParticlesOnByWeightAndFallsBackWhenRefused)
{
    auto intake = make({{"SpoutType", "linkeddrain"}});
    auto first = make({});
    auto second = make({});
    intake->addConnectedSpout(first.get(), 3.0f, Kessel::PORT_NONE);
    intake->addConnectedSpout(second.get(), 1.0f, Kessel::PORT_NONE);

    // A fixed seed makes the draws repeatable on a given C library.
    std::srand(11);
    int const total = 4000;
    for (int i = 0; i < total; ++i) {
        bool remove = false;
        // Stamp 0 marks a made-up particle that names nothing in the fluid set, so thousands can
        // be handed over without filling its 64 slots.
        intake->particleHasCollided(fluids.get(), ParticleDescription{FT_WATER, 0, 0}, 0, remove);
        EXPECT_TRUE(remove);
    }
    double const share = double(first->mParticleQueue.size()) / total;
    // Weights 3 and 1 give the first spout 3 / (3 + 1) = 0.75. Over 4000 draws the standard
    // deviation is about 0.007, so a tolerance of 0.03 leaves more than four deviations of room.
    EXPECT_NEAR(share, 0.75, 0.03);
    EXPECT_EQ(first->mParticleQueue.size() + second->mParticleQueue.size(), size_t(total));

    // The first refuses: everything goes to the second.
    first->mOn = false;
    // The queue already holds its share of the 4000, so only the growth from here on is compared.
    size_t const before = second->mParticleQueue.size();
    for (int i = 0; i < 50; ++i) {
        bool remove = false;
        intake->particleHasCollided(fluids.get(), ParticleDescription{FT_WATER, 0, 0}, 0, remove);
        EXPECT_TRUE(remove);
    }
    EXPECT_EQ(second->mParticleQueue.size(), before + 50);

    // Both refuse: the particle stays in the level, untouched (no bounce either).
    second->mOn = false;
    // A real particle is needed now, because its position is checked. It lies inside the square
    // added below, where a bounce would push it out to an edge and show up as a changed position.
    ParticleDescription const pd = add(FT_WATER, Vector2(0.3f, 0.2f));
    intake->mLocalShapes.push_back({Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)});
    intake->mWorldShapes = intake->mLocalShapes;
    // Starts as true, so the check proves that the call itself cleared the flag rather than left
    // it alone.
    bool remove = true;
    intake->particleHasCollided(fluids.get(), pd, 0, remove);
    EXPECT_FALSE(remove);
    EXPECT_EQ(particle(pd).mPosition, Vector2(0.3f, 0.2f));
}

// An intake reports the hand-over from its own intake point and gives fluid -1, unlike an
// emission, which reports the mouth and the fluid poured.
TEST_F(KesselSpoutTest, IntakeNotifiesWithTheIntakePointAndNoFluid)
{
    auto intake = make({{"SpoutType", "intake"}});
    auto target = make({});
    intake->addConnectedSpout(target.get(), 1.0f, Kessel::PORT_NONE);
    std::vector<Kessel::SpoutStateNotice> notices;
    struct Sink {
        std::vector<Kessel::SpoutStateNotice>* out;
        // The notice is copied out of the pointer, so the checks after the call do not depend on
        // how long the sender keeps it.
        void on(void* data) { out->push_back(*static_cast<Kessel::SpoutStateNotice*>(data)); }
    } sink{&notices};
    intake->mStateCallback = Ostra::makeCallback(&sink, &Sink::on);
    bool remove = false;
    intake->particleHasCollided(fluids.get(), ParticleDescription{FT_WATER, 0, 0}, 0, remove);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].spout, intake.get());
    EXPECT_EQ(notices[0].fluid, -1);
    EXPECT_EQ(notices[0].state, 1);
    // world position + local scale y x (sin a, -cos a) at angle 0.
    EXPECT_NEAR(notices[0].position.Y, -1.0f, 1e-6f);
}

// Catching and queueing are separate stages. A spout with a threshold first only notes world
// particles, and pickFinalParticles later moves a random choice of them into the queue and lists
// them for removal.
TEST_F(KesselSpoutTest, ThresholdCatchesParticlesAndPicksAtMostThatManyAtRandom)
{
    auto spout = make({{"ParticleQueueThreshold", 5}});
    std::vector<ParticleDescription> caught;
    for (int i = 0; i < 8; ++i) {
        caught.push_back(add(FT_WATER, Vector2(float(i), 0.0f), 0.25f));
        // All eight are caught although the threshold is 5. The limit counts what is queued, and
        // nothing is queued until the pick.
        EXPECT_EQ(spout->addParticles(caught.back(), 1, Kessel::PORT_NONE, -1, 0.0f), Spout::ARRIVAL_CAUGHT);
    }
    std::srand(5);
    std::vector<ParticleDescription> removals;
    // The pick only fills the removal list; the particles are still in the fluid set afterwards.
    // Taking them out is the caller's part, and it must be done or they would exist twice.
    spout->pickFinalParticles(fluids.get(), &removals);
    EXPECT_EQ(spout->mParticleQueue.size(), 5u);
    EXPECT_EQ(removals.size(), 5u);
    // Both caught lists are emptied together, including the three particles that were not chosen.
    // Those stay in the level and would have to touch the spout again.
    EXPECT_TRUE(spout->mCaughtParticles.empty());
    EXPECT_TRUE(spout->mCaughtOverrides.empty());
    for (Spout::QueuedParticle const& entry : spout->mParticleQueue) {
        EXPECT_EQ(entry.fluid, FT_WATER);
        EXPECT_FLOAT_EQ(entry.dryness, 0.25f);
    }
    // At the threshold every further particle is refused.
    EXPECT_EQ(spout->addParticles(caught[0], 1, Kessel::PORT_NONE, -1, 0.0f), Spout::ARRIVAL_REFUSED);
}

// Time passes between catching a particle and picking it, and its slot may change hands meanwhile.
// The stamp shows that, so the pick neither queues nor removes the newcomer.
TEST_F(KesselSpoutTest, CaughtParticleWhoseSlotWasReusedIsSkippedWithoutUsingRoom)
{
    auto spout = make({{"ParticleQueueThreshold", 5}});
    ParticleDescription const kept = add(FT_WATER, Vector2(0, 0));
    ParticleDescription const stale = add(FT_WATER, Vector2(1, 0));
    spout->addParticles(kept, 1, Kessel::PORT_NONE, -1, 0.0f);
    spout->addParticles(stale, 1, Kessel::PORT_NONE, -1, 0.0f);
    fluids->removeParticle(stale);
    ParticleDescription const reused = add(FT_WATER, Vector2(5, 5));
    // These two checks make sure the case really arises: same slot, different stamp. Without them
    // the test could pass for the wrong reason.
    ASSERT_EQ(reused.index, stale.index);
    ASSERT_NE(reused.stamp, stale.stamp);

    std::vector<ParticleDescription> removals;
    spout->pickFinalParticles(fluids.get(), &removals);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].index, kept.index);
    EXPECT_EQ(spout->mParticleQueue.size(), 1u);
}

// The callback gets the arrival by pointer before anything is queued and may change its count. A
// count of 0 refuses the arrival and leaves the spout's own supply untouched.
TEST_F(KesselSpoutTest, ArrivalCallbackMayLowerOrRefuseTheCountAndEndsAnEndlessSupply)
{
    struct Case {
        int allowed;
        int answer;
        size_t queued;
    };
    // The endless supply is one queued entry plus mInfinite. Refusal keeps that entry, hence 1.
    // Accepting 2 of the 4 first drops it, hence 2 and not 3, and clears mInfinite.
    Case const cases[] = {{0, Spout::ARRIVAL_REFUSED, 1}, {2, Spout::ARRIVAL_QUEUED, 2}};
    for (Case const& c : cases) {
        auto spout = make({{"FluidType", "steam"}});  // endless: one entry
        struct Gate {
            int allowed;
            int seenFluid = -1;
            void on(void* data)
            {
                auto* arrival = static_cast<Kessel::GoalParticleParameters*>(data);
                seenFluid = arrival->fluidType;
                arrival->count = allowed;
            }
        } gate{c.allowed};
        spout->mArrivalCallback = Ostra::makeCallback(&gate, &Gate::on);
        EXPECT_EQ(spout->addParticles(ParticleDescription{FT_WATER, 0, 0}, 4, Kessel::PORT_NONE, FT_MUD, 0.5f),
                  c.answer);
        // The callback sees the override, mud, and not the water of the arriving particle, so its
        // decision is based on what would actually be queued.
        EXPECT_EQ(gate.seenFluid, FT_MUD);
        EXPECT_EQ(spout->mParticleQueue.size(), c.queued);
        EXPECT_EQ(spout->mInfinite, c.allowed == 0);
    }
}

// The supply is given up at the moment of connecting, before a single particle has arrived. From
// then on the touch spout can pour only what its source hands over.
TEST_F(KesselSpoutTest, ConnectingToATouchSpoutEmptiesItsOwnSupply)
{
    auto source = make({{"SpoutType", "intake"}});
    auto touch = make({{"SpoutType", "touchspout"}, {"FluidType", "water"}});
    ASSERT_TRUE(touch->mInfinite);
    source->addConnectedSpout(touch.get(), 1.0f, Kessel::PORT_NONE);
    EXPECT_FALSE(touch->mInfinite);
    EXPECT_TRUE(touch->mParticleQueue.empty());
}

// Being switched off turns a drain into an ordinary solid shape. The test never removes the
// particle itself, so the same one serves both halves.
TEST_F(KesselSpoutTest, DrainSwallowsWhileOnAndBouncesWhileOff)
{
    auto drain = make({{"SpoutType", "drain"}});
    drain->mLocalShapes.push_back({Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)});
    drain->mWorldShapes = drain->mLocalShapes;
    // Inside the square and 0.1 below its top edge. That is the nearest edge, so the bounce must
    // move the particle to Y = 1 and not out of a side.
    ParticleDescription const pd = add(FT_WATER, Vector2(0.0f, 0.9f));
    bool remove = false;
    drain->particleHasCollided(fluids.get(), pd, 0, remove);
    EXPECT_TRUE(remove);
    drain->mOn = false;
    drain->particleHasCollided(fluids.get(), pd, 0, remove);
    EXPECT_FALSE(remove);
    EXPECT_NEAR(particle(pd).mPosition.Y, 1.0f, 1e-5f);  // pushed to the surface
}

// With speed 0 and the spout at the origin, each new particle appears at the same point, which
// gives the distance-free case first and then a controlled gap.
TEST_F(KesselSpoutTest, PushApartMovesCloseRecentParticlesButNotOneOnTheNewPoint)
{
    auto spout = make({{"FluidType", "water"}, {"ParticlesPerSecond", 60}, {"ParticleSpeed", 0.0f}});
    spout->update(kStep);
    // The handle is copied before the next update, because index 0 of mRecentParticles then names
    // the newer particle.
    ParticleDescription const first = spout->mRecentParticles[0];
    spout->update(kStep);
    EXPECT_EQ(particle(first).mPosition, Vector2(0, 0));  // exactly on the new point: no direction

    // A recent particle one unit away is pushed straight out, about doubling its
    // gap each pass while it is still within reach (1 -> 2 -> 4), keeping its velocity.
    Ostra::FluidParticle& p = particle(first);
    p.mPosition = Vector2(1.0f, 0.0f);
    // The old position sits 0.1 behind the current one. The push has to move both by the same
    // amount, since moving only the current one would turn the shift into speed.
    p.mOldPosition = Vector2(0.9f, 0.0f);
    spout->update(kStep);
    EXPECT_NEAR(p.mPosition.X, 4.0f, 0.05f);
    EXPECT_NEAR(p.mPosition.Y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.mPosition.X - p.mOldPosition.X, 0.1f, 1e-4f);
}

// In a timer entry X is the state, 0 for off and 1 for on, and Y is how long it lasts in seconds.
TEST_F(KesselSpoutTest, OpenSpoutFollowsItsTimers)
{
    auto spout = make({{"FluidType", "water"}, {"ParticlesPerSecond", 60}, {"Timer0", Vector2(0, 0.1f)},
                       {"Timer1", Vector2(1, 1.0f)}});
    EXPECT_FALSE(spout->mOn);  // the first timer entry at the end of the load
    // The off entry lasts 0.1 s, which is six updates. Three updates are 0.05 s, still off; the
    // five that follow bring the total to about 0.133 s, inside the on entry.
    for (int i = 0; i < 3; ++i) {
        spout->update(kStep);
    }
    EXPECT_EQ(live(FT_WATER), 0);
    for (int i = 0; i < 5; ++i) {
        spout->update(kStep);
    }
    EXPECT_TRUE(spout->mOn);  // 0.1 s off has passed
    EXPECT_GT(live(FT_WATER), 0);
}

// The trigger shape and the other shapes play different parts: a hit on any other shape is counted
// and the particle removed, while a hit on the trigger shape starts the sequence and leaves the
// particle in the level.
TEST_F(KesselSpoutTest, HiddenTriggerCountsRemovesAndStartsItsLevelOnce)
{
    auto spout = make({{"IsQuorrelous", 1}, {"QuorrelShapeIndex", 0}});
    spout->mLocalShapes = {{Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)}, {Vector2(2, 0), Vector2(3, 0), Vector2(2, 1)}};
    spout->mWorldShapes = spout->mLocalShapes;
    // The shapes were added after make had already finished the load, so that step is repeated
    // with the shapes in place.
    spout->_initFinished();
    ASSERT_EQ(spout->mQuorrelShapeIndex, 0);
    bool remove = false;
    // The third argument is the index of the shape that was hit. Shape 1 is not the trigger, so
    // this hit only counts.
    spout->particleHasCollided(fluids.get(), ParticleDescription{FT_WATER, 0, 0}, 1, remove);
    EXPECT_TRUE(remove);
    EXPECT_EQ(spout->mQuorrelCount, 1);

    // The second hit on the trigger must change nothing: the music stops once and sound 290 is
    // asked for once. The flag enters the loop as true, so the call has to clear it.
    for (int i = 0; i < 2; ++i) {
        spout->particleHasCollided(fluids.get(), ParticleDescription{FT_WATER, 0, 0}, 0, remove);
        EXPECT_FALSE(remove);
    }
    EXPECT_TRUE(spout->mQuorrelTriggered);
    EXPECT_EQ(spout->musicStops, 1);
    EXPECT_EQ(spout->sounds, std::vector<int>{290});

    // The level starts from update after a delay, not from the collision. Twenty seconds of
    // updates also show that it is not started a second time.
    for (int i = 0; i < 60 * 20; ++i) {
        spout->update(kStep);
    }
    EXPECT_EQ(spout->hiddenLevels, 1);
}

// Values that name nothing must leave the spout usable. Some are replaced at load, such as the
// valve index by -1 and the step count by 5, while others are kept and simply never match.
TEST_F(KesselSpoutTest, BadIndicesFromContentAreSkipped)
{
    // No sprites and two shapes: every index below names nothing.
    auto spout = make({{"ValveIndex", 7},
                       {"Goal", 1},
                       {"GoalPreset", "Grumbo"},
                       {"IsQuorrelous", 1},
                       {"QuorrelShapeIndex", 9},
                       {"SprinklerSteps", 1},
                       {"SprinklerWidth", 2.0f},
                       {"FluidType", "water"},
                       {"NumberParticles", -5},
                       {"ParticlesPerSecond", 60}});
    spout->mLocalShapes = {{Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)}};
    spout->mWorldShapes = spout->mLocalShapes;
    spout->_initFinished();
    EXPECT_TRUE(spout->mGoal);
    EXPECT_EQ(spout->mGoalPreset, "Grumbo");
    EXPECT_EQ(spout->mValveIndex, -1);
    EXPECT_EQ(spout->mQuorrelShapeIndex, 9);  // names no shape, so no shape is the trigger
    // One step cannot be spread over a width: the normal sweep divides by steps - 1, here 2 / 0.
    // The count is therefore replaced by 5.
    EXPECT_EQ(spout->mSprinklerSteps, 5);
    EXPECT_TRUE(spout->mParticleQueue.empty());  // a negative count queues nothing
    bool remove = false;
    spout->particleHasCollided(fluids.get(), ParticleDescription{FT_WATER, 0, 0}, 0, remove);
    EXPECT_TRUE(remove);  // every shape counts towards the hidden level
    // Runs an emission and the sprinkler with these values and an empty queue. There is nothing to
    // check afterwards; the update only has to come through.
    spout->update(kStep);
}

// The mouth is scaled and turned with the object, the particle leaves along
// the object's angle plus "ExpulsionAngle" at "ParticleSpeed", and each
// emission tells the world where, what, and whether the stream still sounded.
TEST_F(KesselSpoutTest, EmissionLeavesTheTurnedMouthAlongItsAngleAndTellsTheWorld)
{
    auto spout = make({{"FluidType", "steam"},
                       {"ParticlesPerSecond", 60},
                       {"OffsetToMouth", Vector2(1, 0)},
                       {"OffsetToBlock", Vector2(1, 0)},
                       {"ExpulsionAngle", 90.0f},
                       {"ParticleSpeed", 6.0f},
                       {"ParticleDryness", 0.3f}});
    // The transform is set after the load, so the mouth, block point and direction have to be
    // worked out from the current transform and not stored at load time.
    spout->setLocalPosition(Vector2(2, 3));
    spout->setLocalAngle(float(M_PI / 2));
    spout->setLocalScale(Vector2(2, 1));
    std::vector<Kessel::SpoutStateNotice> notices;
    struct Sink {
        std::vector<Kessel::SpoutStateNotice>* out;
        void on(void* data) { out->push_back(*static_cast<Kessel::SpoutStateNotice*>(data)); }
    } sink{&notices};
    spout->mStateCallback = Ostra::makeCallback(&sink, &Sink::on);

    // (1, 0) scaled by (2, 1) and turned a quarter: two units up from (2, 3).
    Vector2 const mouth = spout->getWorldMouthPosition(0.0f);
    EXPECT_NEAR(mouth.X, 2.0f, 1e-5f);
    EXPECT_NEAR(mouth.Y, 5.0f, 1e-5f);
    EXPECT_NEAR(spout->getWorldMouthPosition(1.0f).Y, 6.0f, 1e-5f);
    // The block offset starts at the mouth, not at the object: (1, 0) becomes two units up again,
    // from Y = 5 to 7. The argument of 1 adds one more unit, as it does for the mouth.
    EXPECT_NEAR(spout->getWorldBlockPosition(0.0f).Y, 7.0f, 1e-5f);
    EXPECT_NEAR(spout->getWorldBlockPosition(1.0f).Y, 8.0f, 1e-5f);
    EXPECT_NEAR(spout->getWorldBlockPosition(1.0f).X, 2.0f, 1e-5f);

    // At 60 per second this update emits exactly one particle, and the next one a second, which
    // gives the two notices checked below.
    spout->update(kStep);
    ASSERT_EQ(spout->mRecentParticles.getCount(), 1);
    Ostra::FluidParticle& p = particle(spout->mRecentParticles[0]);
    EXPECT_NEAR(p.mPosition.X, 2.0f, 1e-5f);
    EXPECT_NEAR(p.mPosition.Y, 5.0f, 1e-5f);
    // Half a turn in all: moving towards -x at 6 units a second.
    EXPECT_NEAR(p.mPosition.X - p.mOldPosition.X, -6.0f * kStep, 1e-5f);
    EXPECT_NEAR(p.mPosition.Y - p.mOldPosition.Y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(Kessel::particleDryness(p), 0.3f);
    // Every emission sets the play time back to its full length, so a steady stream keeps sounding
    // and the countdown only matters once emissions stop.
    EXPECT_FLOAT_EQ(spout->mPlayTime, Spout::kPlayLength);

    spout->update(kStep);
    ASSERT_EQ(notices.size(), 2u);
    for (Kessel::SpoutStateNotice const& n : notices) {
        EXPECT_EQ(n.spout, spout.get());
        EXPECT_EQ(n.state, 1);
        EXPECT_EQ(n.fluid, FT_STEAM);
        EXPECT_NEAR(n.position.X, 2.0f, 1e-5f);
        EXPECT_NEAR(n.position.Y, 5.0f, 1e-5f);
        EXPECT_FALSE(n.mute);
        EXPECT_FALSE(n.hasVacuum);
    }
    // The flag tells whether the stream was sounding before this emission. The first finds
    // silence, the second finds the time set by the first, so a listener can tell a stream's start
    // from its continuation.
    EXPECT_FALSE(notices[0].playing);
    EXPECT_TRUE(notices[1].playing);

    // Without emissions the stream falls silent after half a second.
    spout->mOn = false;
    // Half a second is 30 updates, so after 29 about 1/60 s is left.
    for (int i = 0; i < 29; ++i) {
        spout->update(kStep);
    }
    EXPECT_GT(spout->mPlayTime, 0.0f);
    // The second update covers a tiny rest that rounding may leave after thirty subtractions. The
    // exact comparison with 0 then shows that the time is held at zero and does not go negative.
    spout->update(kStep);
    spout->update(kStep);
    EXPECT_EQ(spout->mPlayTime, 0.0f);
}

// Each spread stays within its bound and falls on both sides of the mouth.
TEST_F(KesselSpoutTest, RandomSpreadStaysWithinItsBoundOnBothSides)
{
    struct Case {
        char const* key;
        float value;
        float bound;  // radians off the axis, or units off the mouth
    };
    // The angle is given in degrees and means up to that much to either side: 30 becomes pi / 6
    // radians. The offset is used in units as it stands.
    Case const cases[] = {{"ExpulsionAngleVariation", 30.0f, float(M_PI / 6)}, {"OffsetVariation", 0.5f, 0.5f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        fluids = std::make_unique<Fluids>(64, Ostra::AABB(Vector2(-32, -32), Vector2(32, 32)));
        auto spout =
            make({{"FluidType", "water"}, {"ParticlesPerSecond", 60}, {"ParticleSpeed", 60.0f}, {c.key, c.value}});
        std::srand(3);
        float low = 0.0f;
        float high = 0.0f;
        // Forty emissions stay below the 64 slots, so index 0 is a newly made particle on each
        // pass.
        for (int i = 0; i < 40; ++i) {
            spout->update(kStep);
            // The newest particle has not been moved by the push-apart, so its position and
            // velocity still show the random spread alone.
            Ostra::FluidParticle const& p = particle(spout->mRecentParticles[0]);
            Vector2 const v = p.mPosition - p.mOldPosition;
            // The mouth is at the origin and the axis is +x: the spread is an angle or a height.
            float const off = std::string(c.key) == "OffsetVariation" ? p.mPosition.Y : std::atan2(v.Y, v.X);
            EXPECT_LE(std::fabs(off), c.bound + 1e-5f);
            low = std::min(low, off);
            high = std::max(high, off);
        }
        // The bound alone would also hold for no spread at all. Requiring a quarter of it on each
        // side shows that the spread is really there and not one-sided.
        EXPECT_LT(low, -c.bound / 4);
        EXPECT_GT(high, c.bound / 4);
    }
}

// An arriving particle takes its own current dryness; an override brings its own.
TEST_F(KesselSpoutTest, ArrivalsTakeTheParticlesDrynessUnlessTheFluidIsOverridden)
{
    // The handle names a live particle, so its dryness can be read from the fluid set at the
    // moment it arrives.
    ParticleDescription const wet = add(FT_MUD, Vector2(3, 3), 0.6f);
    struct Case {
        int fluidOverride;
        float drynessOverride;
        Spout::QueuedParticle expected;
    };
    // In the first case the fluid override is -1, meaning none, so the 0.9 beside it must be
    // ignored and the particle's 0.6 used. In the second both values come from the override.
    Case const cases[] = {{-1, 0.9f, {FT_MUD, 0.6f}}, {FT_WATER, 0.2f, {FT_WATER, 0.2f}}};
    for (Case const& c : cases) {
        auto spout = make({});
        // This spout has no threshold, so a real particle is queued at once instead of being
        // caught, and the count of 2 makes two equal entries.
        EXPECT_EQ(spout->addParticles(wet, 2, Kessel::PORT_NONE, c.fluidOverride, c.drynessOverride),
                  Spout::ARRIVAL_QUEUED);
        ASSERT_EQ(spout->mParticleQueue.size(), 2u);
        for (Spout::QueuedParticle const& entry : spout->mParticleQueue) {
            EXPECT_EQ(entry.fluid, c.expected.fluid);
            EXPECT_FLOAT_EQ(entry.dryness, c.expected.dryness);
        }
    }
}

// An intake whose target catches (holds for the pick) tells the world at most
// once a tenth of a second; a queued hand-over tells it every time.
TEST_F(KesselSpoutTest, CaughtHandOversAreReportedAtMostOnceATenthOfASecond)
{
    auto intake = make({{"SpoutType", "intake"}});
    auto catcher = make({{"ParticleQueueThreshold", 50}});
    intake->addConnectedSpout(catcher.get(), 1.0f, Kessel::PORT_NONE);
    int notices = 0;
    struct Sink {
        int* count;
        void on(void*) { ++*count; }
    } sink{&notices};
    intake->mStateCallback = Ostra::makeCallback(&sink, &Sink::on);
    // Each touch adds a new real particle, because a made-up one with stamp 0 would be queued at
    // once and never reach the caught state.
    auto touch = [&]() {
        bool remove = true;
        intake->particleHasCollided(fluids.get(), add(FT_WATER, Vector2(9, 9)), 0, remove);
        EXPECT_FALSE(remove);  // caught particles stay until the pick
    };
    for (int i = 0; i < 3; ++i) {
        touch();
    }
    EXPECT_EQ(notices, 1);
    // The limit applies to the notices only. All three particles are caught, whether or not they
    // were reported.
    EXPECT_EQ(catcher->mCaughtParticles.size(), 3u);
    for (int i = 0; i < 5; ++i) {
        intake->update(kStep);
    }
    touch();
    EXPECT_EQ(notices, 1) << "a twelfth of a second later";
    // Five updates were 5 / 60 = 0.083 s, too soon. Two more make 7 / 60 = 0.117 s, past the
    // tenth, so the next touch is reported again.
    intake->update(kStep);
    intake->update(kStep);
    touch();
    EXPECT_EQ(notices, 2);
}

// A threshold below -1 leaves no room: world particles are refused, while a
// made-up supply (stamp 0) still queues.
TEST_F(KesselSpoutTest, ThresholdBelowMinusOneRefusesWorldParticles)
{
    auto spout = make({{"ParticleQueueThreshold", -3}});
    EXPECT_EQ(spout->mParticleQueueThreshold, -3);
    // The handle from add has a real stamp, which puts it under the threshold rule. The call below
    // uses stamp 0 and passes it by.
    EXPECT_EQ(spout->addParticles(add(FT_WATER, Vector2(1, 1)), 1, Kessel::PORT_NONE, -1, 0.0f),
              Spout::ARRIVAL_REFUSED);
    EXPECT_EQ(spout->addParticles(ParticleDescription{FT_WATER, 0, 0}, 2, Kessel::PORT_NONE, -1, 0.0f),
              Spout::ARRIVAL_QUEUED);
    std::vector<ParticleDescription> removals;
    // Nothing was caught, so the pick has nothing to remove and must leave the two queued entries
    // alone, even though the threshold is negative.
    spout->pickFinalParticles(fluids.get(), &removals);
    EXPECT_TRUE(removals.empty());
    EXPECT_EQ(spout->mParticleQueue.size(), 2u);
}

// Only an open spout follows its timers while it runs; the others start in
// the first entry's state (touch spouts apart) and keep it.
TEST_F(KesselSpoutTest, SpoutsOtherThanOpenOnesTakeOnlyTheFirstTimerEntry)
{
    struct Case {
        char const* type;
        bool onAtLoad;
        bool onLater;
    };
    // The first entry is off for 0.05 s and the second on for 1 s. Ten updates are about 0.167 s,
    // so a spout that follows its timers is on by then and any other is still off.
    Case const cases[] = {{"openspout", false, true}, {"drain", false, false}, {"intake", false, false},
                          {"touchspout", false, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        auto spout = make({{"SpoutType", c.type}, {"Timer0", Vector2(0, 0.05f)}, {"Timer1", Vector2(1, 1.0f)}});
        EXPECT_EQ(spout->mOn, c.onAtLoad);
        for (int i = 0; i < 10; ++i) {
            spout->update(kStep);
        }
        EXPECT_EQ(spout->mOn, c.onLater);
    }
}

// Particles on a vacuum polygon get the base response whatever the spout.
TEST_F(KesselSpoutTest, TheVacuumPolygonIsNeverADrainOrAnIntake)
{
    for (char const* type : {"drain", "intake"}) {
        SCOPED_TRACE(type);
        auto spout = make({{"SpoutType", type}});
        auto target = make({});
        spout->addConnectedSpout(target.get(), 1.0f, Kessel::PORT_NONE);
        spout->mLocalShapes.push_back({Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)});
        spout->mLocalShapes.push_back({Vector2(4, -1), Vector2(6, -1), Vector2(6, 1), Vector2(4, 1)});
        spout->mWorldShapes = spout->mLocalShapes;
        // Shape 1, the square around (5, 0), becomes the vacuum; shape 0 keeps the spout's own
        // behaviour.
        spout->mVacuumShape = 1;
        ASSERT_TRUE(spout->hasVacuumShape());
        ParticleDescription const pd = add(FT_WATER, Vector2(5.0f, 0.9f));
        bool remove = true;
        // The shape index decides the response, so the particle is neither removed nor handed to
        // the target.
        spout->particleHasCollided(fluids.get(), pd, 1, remove);
        EXPECT_FALSE(remove);
        EXPECT_TRUE(target->mParticleQueue.empty());
        // The same particle reported on shape 0 is taken, by the drain itself or by the intake's
        // target. This shows that the refusal above came from the vacuum shape and not from the
        // setup.
        spout->particleHasCollided(fluids.get(), pd, 0, remove);
        EXPECT_TRUE(remove);
    }
}

// The block test reads the real world's material grid around the block point.
class KesselSpoutWorldTest : public KesselSpoutTest {
protected:
    void TearDown() override
    {
        // The world goes first, while the fluid set and the managers that the base class releases
        // are still there.
        world.reset();
        KesselSpoutTest::TearDown();
    }

    // A 9 x 9 level, empty but for `material` at cell (x, y).
    void build(int x, int y, int material)
    {
        world = std::make_unique<Kessel::World>(0.8f, 90);
        std::vector<Ostra::Color> pixels(81, LevelEditorPalette[MT_EMPTY]);
        // Pixels are stored row by row, nine to a row. Each material is written as its palette
        // colour, the way a level image carries it.
        pixels[size_t(x + 9 * y)] = LevelEditorPalette[material];
        // A failed ASSERT leaves only this helper and not the test that called it, so the caller
        // would go on with a world that was not built.
        ASSERT_TRUE(world->buildLevelFromPixels(9, 9, 9, pixels));
    }

    std::unique_ptr<Kessel::World> world;
};

TEST_F(KesselSpoutWorldTest, GroundAroundTheBlockPointStopsABlockableSpout)
{
    struct Case {
        int dx;
        int dy;
        int material;
        bool blocked;
    };
    // The test covers the block point's cell and its eight neighbours. A cell two away does not
    // count, and neither a room marker nor an empty cell blocks even inside that range.
    Case const cases[] = {
        {0, 0, MT_DIRT, true},          {1, 1, MT_ROCK, true},    {-1, 0, MT_COAL, true},
        {0, -1, MT_ROOM_MARKER, false}, {2, 0, MT_DIRT, false},   {1, -1, MT_EMPTY, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " material " << c.material);
        build(4 + c.dx, 4 + c.dy, c.material);
        // No block offset is set, so the spout's own position is the block point, placed in the
        // middle cell of the level.
        Vector2 const centre = world->mGrid->getCellPos(Kessel::GridCell(4, 4));
        auto spout = std::make_unique<TestSpout>(fluids.get());
        spout->setLocalPosition(centre);
        PropertyList list;
        list.setValueForKey("Blockable", 1);
        list.setValueForKey("FluidType", "water");
        list.setValueForKey("ParticlesPerSecond", 60);
        spout->setProperties(list);
        // The world is attached by hand, as no level loader places this spout. It is needed before
        // update, which reads the world's grid.
        spout->mWorld = world.get();
        int const before = live(FT_WATER);
        spout->update(kStep);
        EXPECT_EQ(spout->mBlocked, c.blocked);
        // A blocked spout also gives way to other objects when a touch is shared out, so both
        // states have to change together.
        EXPECT_EQ(spout->isLowTouchPriority(), c.blocked);
        EXPECT_EQ(live(FT_WATER) - before, c.blocked ? 0 : 1);
    }
}

// Beyond the level's edge the block test reads the edge cell's ground.
TEST_F(KesselSpoutWorldTest, BlockCellsBeyondTheEdgeReadTheEdgeCell)
{
    struct Case {
        int material;
        bool blocked;
    };
    // Rock in cell (0, 4) must block and an empty level must not, which shows that outside cells
    // are read from the edge and not simply taken as solid or as free.
    Case const cases[] = {{MT_ROCK, true}, {MT_EMPTY, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.material);
        build(0, 4, c.material);
        auto spout = std::make_unique<TestSpout>(fluids.get());
        // Three cells left of the grid: every cell tested lies outside it.
        spout->setLocalPosition(world->mGrid->getCellPos(Kessel::GridCell(-3, 4)));
        PropertyList list;
        list.setValueForKey("Blockable", 1);
        list.setValueForKey("FluidType", "water");
        spout->setProperties(list);
        spout->mWorld = world.get();
        spout->update(kStep);
        EXPECT_EQ(spout->mBlocked, c.blocked);
    }
}

// Connections named in a real level: an intake fed to two shipped spouts by
// weight and port, and a connection to a bobber refused after its kind is checked.
TEST_F(KesselSpoutWorldTest, LevelConnectionsJoinSpoutsByNameWeightAndPort)
{
    OstraTest::TempDir dir;
    // Two places are searched: the temporary folder holds the level written here, the content
    // folder the shipped object files that the level refers to.
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path(), 0);
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                        "/Content/Kessel", 1);
    std::vector<unsigned char> rgba;
    for (int i = 0; i < 20 * 20; ++i) {
        Ostra::Color const c = LevelEditorPalette[MT_EMPTY];
        rgba.insert(rgba.end(), {c.R, c.G, c.B, c.A});
    }
    // Writing an empty file first gives the full path to hand to the image writer, which then
    // replaces the contents. The last argument is the length of a row in bytes, 20 pixels of 4.
    ASSERT_TRUE(stbi_write_png(dir.write("Levels/pipes.png", "").c_str(), 20, 20, 4, rgba.data(), 20 * 4));
    // Builds one object element. The type follows from the file name: a path containing "star"
    // gives a star, any other gives a spout.
    auto entry = [](char const* name, char const* file, char const* cell, std::string const& extra) {
        return std::string("<Object name=\"") + name + "\"><GridLocation value=\"" + cell +
               "\"/><Properties><Property name=\"Type\" value=\"" +
               (std::string(file).find("star") != std::string::npos ? "star" : "spout") +
               "\"/><Property name=\"Filename\" value=\"" + file + "\"/>" + extra + "</Properties></Object>";
    };
    auto property = [](char const* name, char const* value) {
        return std::string("<Property name=\"") + name + "\" value=\"" + value + "\"/>";
    };
    // The intake comes first and names objects listed after it, so its connections can only be
    // joined once the other objects exist. The second connection has a port but no weight, the
    // first a weight but no port.
    dir.write("Levels/pipes.xml",
              "<?xml version=\"1.0\"?><Objects>" +
                  entry("in", "/Objects/intake.hs", "5,5",
                        property("ConnectedSpout0", "left") + property("ConnectedSpoutProbability0", "3") +
                            property("ConnectedSpout1", "right") + property("ConnectedYSwitchPort1", "Right") +
                            property("ConnectedSpout2", "bobber")) +
                  entry("left", "/Objects/spout.hs", "10,5", "") + entry("right", "/Objects/touch_spout.hs", "15,5", "") +
                  entry("bobber", "/Objects/star.hs", "10,15", "") + "</Objects>");
    struct Done {
        int calls = 0;
        void on(void*) { ++calls; }
    } done;
    world = std::make_unique<Kessel::World>(0.8f, 90);
    world->loadLevel("/Levels/pipes.png", Ostra::makeCallback(&done, &Done::on));
    // The callback has already been called when loadLevel returns, so the objects can be looked up
    // at once.
    ASSERT_EQ(done.calls, 1);
    ASSERT_FALSE(world->mObjectLoadFailed);

    // The cast gives null for a missing object as well as for one of another kind; the checks
    // below stop the test in either case.
    auto* intake = dynamic_cast<Spout*>(world->findObject("in"));
    auto* left = dynamic_cast<Spout*>(world->findObject("left"));
    auto* right = dynamic_cast<Spout*>(world->findObject("right"));
    ASSERT_NE(intake, nullptr);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_NE(dynamic_cast<Kessel::StarSeed*>(world->findObject("bobber")), nullptr);
    EXPECT_EQ(intake->mSpoutType, Spout::SPOUT_INTAKE);
    ASSERT_EQ(intake->mConnections.size(), 2u);  // the bobber is no spout
    std::vector<Spout::SpoutConnection> connections = intake->mConnections;
    // Sorted by address, so the order says nothing about which spout comes first. The loop
    // therefore identifies each connection by its spout.
    std::sort(connections.begin(), connections.end(),
              [](Spout::SpoutConnection const& a, Spout::SpoutConnection const& b) { return a.spout < b.spout; });
    for (Spout::SpoutConnection const& c : connections) {
        if (c.spout == left) {
            EXPECT_FLOAT_EQ(c.probability, 3.0f);
            EXPECT_EQ(c.port, Kessel::PORT_NONE);
        } else {
            EXPECT_EQ(c.spout, right);
            // The level gives no weight for this connection, so 1 is the default. With the other
            // at 3, the left spout is drawn three times out of four.
            EXPECT_FLOAT_EQ(c.probability, 1.0f);
            EXPECT_EQ(c.port, Kessel::PORT_RIGHT);
        }
    }
    // A touch spout fed by a connection gives up its own supply.
    EXPECT_FALSE(right->mInfinite);
    EXPECT_TRUE(right->mParticleQueue.empty());
    // The plain spout has no timers and is on after loading, so it can take what the intake sends.
    EXPECT_TRUE(left->mOn);
}

}  // namespace
