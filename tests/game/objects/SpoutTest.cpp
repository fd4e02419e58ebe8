// The spout: emission rate and placement, pushing recent particles apart, the
// buried mouth, touch spouts, drains passing particles on, links and the speckotron.
#include "game/objects/Generator.h"
#include "game/objects/Spout.h"
#include "game/objects/WaterBalloon.h"

#include "../world/WorldTestSupport.h"
#include "LogCapture.h"
#include "ObjectTestSupport.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Graphics/Particles/ParticleEmitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::Spout;
using Tarrow::SpoutStateChangeParameters;

namespace {

// Tests Spout in a small world with a real grid and fluid store. makeSpout configures a spout
// through setProperties, as a level would, and puts it into the world; the tests then call its
// update directly. Emissions are counted through reports, which the state-change callback fills,
// and compared with the particles in world->mFluids. Later tests tie spouts to drains, generators,
// balloons, speckotron pieces and emitters. The fixture owns the spouts and the world has plain
// pointers to them, so world->mObjects must be emptied before the spouts are deleted.
float const kStep = 1.0f / 60.0f;

// The animations have names but no other content, which suits tests that ask which one is playing.
// Callers pass the raw pointer straight on to addSprite.
Ostra::Sprite* spriteWith(std::vector<std::string> const& names)
{
    auto* sprite = new Ostra::Sprite("test", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
    for (std::string const& name : names) {
        Ostra::SharedPtr<Ostra::SpriteAnimation> animation(new Ostra::SpriteAnimation());
        animation->setName(name);
        sprite->addAnimation(animation);
    }
    return sprite;
}

// Gives an empty string when no animation is current, so a failed check prints a plain mismatch
// instead of crashing on a null pointer.
std::string playing(Ostra::Sprite* sprite)
{
    return sprite->getCurrentAnimation().get() != nullptr ? sprite->getCurrentAnimation()->getName() : "";
}

// Every record a callback received, copied.
template <class Record>
struct Recorder {
    // Copies are kept because the data pointer need not be valid after the callback returns.
    std::vector<Record> calls;
    // The cast is unchecked: Record has to be the very struct that the hooked callback sends.
    void on(void* data) { calls.push_back(*static_cast<Record*>(data)); }
    // The callback points back at this recorder, which must therefore outlive its use.
    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &Recorder::on); }
};

class SpoutFixture : public WorldTest::WorldFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because buildEmpty works on what it prepares.
        WorldFixture::SetUp();
        buildEmpty(40, 40);
        // A fixed seed repeats the same rand() sequence in each run, which keeps the tests on
        // random spread from passing one time and failing the next.
        std::srand(7);
    }
    void TearDown() override
    {
        // Order matters: first the world's plain pointers, then the spouts, and last the world
        // whose fluid store they use.
        world->mObjects.clear();
        spouts.clear();
        WorldFixture::TearDown();
    }

    Vector2 cellCentre(int x, int y) const { return world->mGrid->getCellPos(Tarrow::GridCell(x, y)); }

    // A spout at the centre of cell (20, 20) with the given properties; mouth
    // one unit below, pouring downwards at 6 units per second.
    Spout* makeSpout(std::vector<std::pair<char const*, Ostra::Property>> const& properties)
    {
        spouts.push_back(std::make_unique<Spout>(cellCentre(20, 20), 0.0f, Vector2(1, 1), world->mFluids));
        Spout* spout = spouts.back().get();
        // The spout is put into the world by hand, so its link back to the world has to be set by
        // hand as well.
        spout->mWorld = world.get();
        PropertyList list;
        list.setValueForKey("OffsetToMouth", "0 -1");
        list.setValueForKey("ExpulsionAngle", "-90");
        list.setValueForKey("ParticleSpeed", "6");
        for (auto const& entry : properties) {
            list.setValueForKey(entry.first, entry.second);
        }
        spout->setProperties(list);
        // Hooked after setProperties, so reports holds nothing that happened during configuration.
        spout->mStateChangeCallback = reports.callback();
        world->mObjects.push_back(spout);
        return spout;
    }

    // Looks a slot up directly, whether or not its particle is alive.
    Ostra::FluidParticle& particle(int fluid, int index)
    {
        return world->mFluids->getParticlesForFluid(fluid)->mParticles[size_t(index)];
    }

    std::vector<std::unique_ptr<Spout>> spouts;
    Recorder<SpoutStateChangeParameters> reports;
};

TEST_F(SpoutFixture, TenPerSecondEmitsOnEverySixthStepNeverTwo)
{
    Spout* spout = makeSpout({{"FluidType", "water"}, {"ParticlesPerSecond", 10}});
    EXPECT_TRUE(spout->mInfinite);
    std::vector<int> emissionSteps;
    for (int step = 0; step < 120; ++step) {
        // A report marks an emission, so the growth of the list during one update is the number
        // emitted in that step.
        size_t const before = reports.calls.size();
        spout->update(kStep);
        ASSERT_LE(reports.calls.size() - before, 1u);
        if (reports.calls.size() > before) {
            emissionSteps.push_back(step);
        }
    }
    // Two seconds at ten a second make 20 emissions. Rounding in the summed step times may push
    // the last one past the end, hence 19 is accepted too, and gaps of 5 to 7 steps.
    ASSERT_GE(emissionSteps.size(), 19u);
    ASSERT_LE(emissionSteps.size(), 20u);
    for (size_t i = 1; i < emissionSteps.size(); ++i) {
        EXPECT_NEAR(emissionSteps[i] - emissionSteps[i - 1], 6, 1);
    }
    EXPECT_EQ(liveParticles(TC::FT_WATER), int(emissionSteps.size()));
    EXPECT_EQ(spout->mParticleQueue.size(), 1u);  // an endless supply is never used up
}

// A fast spout pours its whole rate: an endless one every step, a counted one
// until its queue is empty.
TEST_F(SpoutFixture, AFastSpoutPoursItsWholeRateEachStep)
{
    struct Case {
        char const* what;
        int number;  // NumberParticles; -1 is an endless supply
        int perSecond;
        std::vector<size_t> perStep;
    };
    // At 300 a second a step owes 5 particles. At 150 it owes 2.5, and the half left over is
    // carried, so 2 and 3 alternate. Seven particles run out as 5, then 2, then nothing.
    Case const cases[] = {
        {"endless at 300 a second", -1, 300, {5, 5, 5, 5}},
        {"endless at 150 a second", -1, 150, {2, 3, 2, 3}},
        {"seven at 300 a second", 7, 300, {5, 2, 0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Spout* spout = makeSpout({{"FluidType", "water"},
                                  {"NumberParticles", c.number},
                                  {"ParticlesPerSecond", c.perSecond}});
        EXPECT_EQ(spout->mInfinite, c.number < 0);
        for (size_t expected : c.perStep) {
            size_t const before = reports.calls.size();
            spout->update(kStep);
            EXPECT_EQ(reports.calls.size() - before, expected);
        }
        // The spout stays in the world's list while the next case runs, so it is switched off
        // first.
        spout->mActive = false;
    }
}

TEST_F(SpoutFixture, EmitsAtTheMouthWithItsSpeedAndReportsIt)
{
    // At 60 a second with steps of 1/60 s, one particle is emitted in each update until the two
    // are used up.
    Spout* spout = makeSpout({{"FluidType", "blackooze"},
                              {"NumberParticles", 2},
                              {"FluidTemperature", "Hot"},
                              {"ParticlesPerSecond", 60}});
    spout->update(kStep);
    ASSERT_EQ(reports.calls.size(), 1u);
    SpoutStateChangeParameters const& r = reports.calls[0];
    Vector2 const mouth = cellCentre(20, 20) + Vector2(0, -1);
    EXPECT_EQ(r.spout, spout);
    EXPECT_EQ(r.state, 1);
    EXPECT_NEAR(r.position.X, mouth.X, 1e-4f);
    EXPECT_NEAR(r.position.Y, mouth.Y, 1e-4f);
    EXPECT_EQ(r.fluidType, TC::FT_BLACK_OOZE);
    EXPECT_FLOAT_EQ(r.temperature, TC::TEMP_THRESHOLD);
    EXPECT_FALSE(r.mute);
    EXPECT_EQ(r.converter, nullptr);
    EXPECT_FALSE(r.hasVacuum);

    Ostra::FluidParticle const& p = particle(TC::FT_BLACK_OOZE, 0);
    EXPECT_NEAR(p.mPosition.X, mouth.X, 1e-4f);
    EXPECT_NEAR(p.mPosition.Y, mouth.Y, 1e-4f);
    // A particle has no stored speed: it is the difference between the two positions. Pouring down
    // at 6 units a second gives -6 / 60 = -0.1 for a step. Only the spout is updated here, so the
    // particle still sits at the mouth.
    EXPECT_NEAR(p.mPosition.Y - p.mOldPosition.Y, -6.0f * kStep, 1e-4f);
    EXPECT_NEAR(p.mPosition.X - p.mOldPosition.X, 0.0f, 1e-4f);
    EXPECT_EQ(spout->mParticleQueue.size(), 1u);
    // The first of these two updates emits the second particle and the next finds the queue empty,
    // so the total stays at two.
    spout->update(kStep);
    spout->update(kStep);
    EXPECT_TRUE(spout->mParticleQueue.empty());
    EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), 2);
}

TEST_F(SpoutFixture, NearRecentParticlesArePushedAwayKeepingTheirVelocity)
{
    Spout* spout = makeSpout({{"FluidType", "water"}, {"ParticlesPerSecond", 60}});
    Vector2 const mouth = spout->getWorldMouthPosition(0.0f);
    spout->update(kStep);
    ASSERT_EQ(liveParticles(TC::FT_WATER), 1);

    struct Case {
        float distance;
        float expected;
    } const cases[] = {{1.0f, 4.0f}, {2.5f, 2.5f}};
    // A particle 1 unit from the mouth is moved out to 4 units, while one at 2.5 is far enough
    // away to be left alone.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.distance);
        Ostra::FluidParticle& first = particle(TC::FT_WATER, 0);
        Vector2 const velocity = first.mPosition - first.mOldPosition;
        first.mPosition = mouth + Vector2(c.distance, 0.0f);
        // The old position moves along with the new one; otherwise placing the particle would give
        // it a huge speed.
        first.mOldPosition = first.mPosition - velocity;
        // Only the first particle may be near: earlier pushes leave the others far away.
        spout->mRecentEmissions.setCapacity(3);
        // The ring tells the spout which particles to look at, so the one just placed by hand is
        // entered by hand.
        spout->mRecentEmissions.push(Tarrow::ParticleDescription{TC::FT_WATER, 0});
        spout->update(kStep);
        Ostra::FluidParticle const& moved = particle(TC::FT_WATER, 0);
        EXPECT_NEAR((moved.mPosition - mouth).length(), c.expected, 0.05f);
        // The push runs along the line from the mouth to the particle. That line is horizontal
        // here, so the height must not change.
        EXPECT_NEAR(moved.mPosition.Y, mouth.Y, 1e-4f);
        // The push shifts both positions equally, so it adds no speed.
        EXPECT_NEAR((moved.mPosition - moved.mOldPosition).X, velocity.X, 1e-5f);
        EXPECT_NEAR((moved.mPosition - moved.mOldPosition).Y, velocity.Y, 1e-5f);
    }
}

TEST_F(SpoutFixture, ARemovedRecentParticleIsNotTouched)
{
    Spout* spout = makeSpout({{"FluidType", "water"}, {"ParticlesPerSecond", 60}});
    spout->update(kStep);
    world->mFluids->removeParticle(Tarrow::ParticleDescription{TC::FT_WATER, 0});
    // The slot can still be read after its particle is removed and holds the place of the first
    // emission.
    Vector2 const before = particle(TC::FT_WATER, 0).mPosition;
    spout->update(kStep);  // reuses slot 0 for the new particle; the ring's old entry was dead
    EXPECT_EQ(liveParticles(TC::FT_WATER), 1);
    // The old entry and the new particle share slot 0. If the ring were consulted after the slot
    // had been filled again, the new particle would be taken for a near neighbour and pushed away
    // from the mouth.
    EXPECT_EQ(particle(TC::FT_WATER, 0).mPosition, before);
}

TEST_F(SpoutFixture, ABuriedMouthStopsTheFlowUntilDugOut)
{
    Spout* spout = makeSpout({{"FluidType", "water"}, {"NumberParticles", 5}, {"ParticlesPerSecond", 60}});
    Tarrow::GridCell const mouth = world->mGrid->getCellForPos(spout->getWorldMouthPosition(0.0f));
    // Painted one further in x and y than the mouth's own cell coordinates; the touch spout test
    // below paints at those coordinates themselves. Both block the mouth.
    paint(mouth.x + 1, mouth.y + 1, {"D"});
    for (int step = 0; step < 20; ++step) {
        spout->update(kStep);
    }
    EXPECT_TRUE(spout->mBlocked);
    // While buried, the spout names no next fluid and refuses deliveries, although its five
    // particles are still queued.
    EXPECT_EQ(spout->getNextFluid(), -1);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 0);
    EXPECT_EQ(spout->mParticleQueue.size(), 5u);
    EXPECT_FALSE(spout->addParticles(TC::FT_WATER, 1, 0.0f));

    paint(mouth.x + 1, mouth.y + 1, {"."});
    // The update that finds the mouth clear also emits, so no step is lost after digging.
    spout->update(kStep);
    EXPECT_FALSE(spout->mBlocked);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 1);
    EXPECT_EQ(spout->getNextFluid(), TC::FT_WATER);
}

TEST_F(SpoutFixture, TouchSpoutPoursOnlyWhileHeldAndKeepsTheWorldsFlags)
{
    Spout* spout = makeSpout({{"SpoutType", "TouchSpout"}, {"FluidType", "steam"}, {"ParticlesPerSecond", 60}});
    EXPECT_TRUE(spout->mInteractive);
    // A touch spout starts switched off; pressing it turns it on and letting go turns it off
    // again.
    EXPECT_FALSE(spout->mActive);
    spout->update(kStep);
    EXPECT_EQ(liveParticles(TC::FT_STEAM), 0);
    spout->handleTouchDown(spout->getWorldPosition());
    spout->update(kStep);
    spout->update(kStep);
    EXPECT_EQ(liveParticles(TC::FT_STEAM), 2);
    spout->handleTouchUp(spout->getWorldPosition());
    spout->update(kStep);
    EXPECT_EQ(liveParticles(TC::FT_STEAM), 2);

    // Burying and freeing the mouth refreshes the world's touch-spout fluids.
    world->mTouchSpoutFluids[TC::FT_STEAM] = true;
    Tarrow::GridCell const mouth = world->mGrid->getCellForPos(spout->getWorldMouthPosition(0.0f));
    paint(mouth.x, mouth.y, {"R"});
    spout->update(kStep);
    EXPECT_FALSE(world->mTouchSpoutFluids[TC::FT_STEAM]);
    paint(mouth.x, mouth.y, {"."});
    spout->update(kStep);
    // The finger was lifted long before, so the flag follows whether the mouth is free and not
    // whether the spout is held.
    EXPECT_TRUE(world->mTouchSpoutFluids[TC::FT_STEAM]);
}

TEST_F(SpoutFixture, NumberParticlesRules)
{
    Spout* spout = makeSpout({{"FluidType", "water"}});
    EXPECT_TRUE(spout->mInfinite);  // no NumberParticles: endless
    // An explicit 0 is not the same as a missing key: it ends the endless supply and leaves the
    // queue empty.
    PropertyList zero;
    zero.setValueForKey("FluidType", "water");
    zero.setValueForKey("NumberParticles", 0);
    spout->setProperties(zero);
    EXPECT_FALSE(spout->mInfinite);
    EXPECT_TRUE(spout->mParticleQueue.empty());

    PropertyList three;
    three.setValueForKey("FluidType", "steam");
    three.setValueForKey("NumberParticles", 3);
    // Setting the properties again on a used spout takes effect at once: the queue holds three
    // particles of the new fluid.
    spout->setProperties(three);
    EXPECT_EQ(spout->mParticleQueue.size(), 3u);
    EXPECT_EQ(spout->getNextFluid(), TC::FT_STEAM);
}

TEST_F(SpoutFixture, AddParticlesRefusals)
{
    // With a threshold of 2, two deliveries are taken and the third is refused.
    Spout* spout = makeSpout({{"SpoutType", "linkeddrain"}, {"ParticleQueueThreshold", 2}});
    EXPECT_EQ(spout->mSpoutType, Spout::LINKED_DRAIN);
    EXPECT_FALSE(spout->addParticles(7, 1, 0.0f));  // not a fluid
    EXPECT_TRUE(spout->addParticles(TC::FT_WATER, 1, 0.0f));
    EXPECT_TRUE(spout->addParticles(TC::FT_WATER, 1, 0.0f));
    EXPECT_FALSE(spout->addParticles(TC::FT_WATER, 1, 0.0f));  // threshold reached
    // Emptied first, so the refusals below can come only from the switched-off state and then from
    // the dead flag, not from the threshold.
    spout->mParticleQueue.clear();
    spout->mActive = false;
    EXPECT_FALSE(spout->addParticles(TC::FT_WATER, 1, 0.0f));
    spout->mActive = true;
    spout->mDead = true;
    EXPECT_FALSE(spout->addParticles(TC::FT_WATER, 1, 0.0f));
    spout->mDead = false;

    // The hook may change the count; 0 refuses, a negative count takes the
    // particle, ends an endless supply and queues nothing.
    struct Hook {
        int newCount;
        // Writes into the very struct the spout passed in, which is how a hook changes the count
        // before anything is queued.
        void on(void* data) { static_cast<Tarrow::SpoutAddParticleParameters*>(data)->count = newCount; }
    } hook{0};
    spout->mAddParticleCallback = Ostra::makeCallback(&hook, &Hook::on);
    EXPECT_FALSE(spout->addParticles(TC::FT_WATER, 1, 0.0f));
    // One particle is offered and the hook makes it two, so two are queued.
    hook.newCount = 2;
    EXPECT_TRUE(spout->addParticles(TC::FT_STEAM, 1, 0.0f));
    EXPECT_EQ(spout->mParticleQueue.size(), 2u);
    EXPECT_FLOAT_EQ(spout->mShootTimer, 0.5f);
    spout->mParticleQueue.clear();
    spout->setInfiniteParticles(TC::FT_WATER, true, 0.0f);
    // Set to zero so the last check can tell the cases apart: a delivery that queues something
    // leaves the timer at 0.5, a negative count leaves it alone.
    spout->mShootTimer = 0.0f;
    hook.newCount = -1;
    EXPECT_TRUE(spout->addParticles(TC::FT_WATER, 1, 0.0f));
    EXPECT_FALSE(spout->mInfinite);
    EXPECT_TRUE(spout->mParticleQueue.empty());
    EXPECT_FLOAT_EQ(spout->mShootTimer, 0.0f);
}

// A threshold of -1 read from a level wraps round to no limit; a level asking
// for more particles than any queue may hold gets the most it may hold, with
// an error line, instead of exhausting memory.
TEST_F(SpoutFixture, QueueLimitsFromTheLevelFile)
{
    Spout* unlimited = makeSpout({{"SpoutType", "linkeddrain"}, {"ParticleQueueThreshold", -1}});
    EXPECT_EQ(unlimited->mParticleQueueThreshold, 4294967295u);
    EXPECT_TRUE(unlimited->addParticles(TC::FT_WATER, 1, 0.0f));

    // One more than the limit, so exactly one particle has to be dropped.
    int const tooMany = int(Spout::kMaxQueuedParticles) + 1;
    Spout* huge = nullptr;
    // The spout is made inside the capture because the error is logged while its properties are
    // read.
    std::string const log = OstraTest::captureLog(
        [&] { huge = makeSpout({{"FluidType", "water"}, {"NumberParticles", tooMany}}); });
    EXPECT_EQ(huge->mParticleQueue.size(), Spout::kMaxQueuedParticles);
    EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("1 of 1000001 particles dropped"), std::string::npos) << log;
}

TEST_F(SpoutFixture, ConnectionRangesAndDestroyedTargets)
{
    Spout* drain = makeSpout({{"SpoutType", "linkeddrain"}});
    Spout* a = makeSpout({{"SpoutType", "openspout"}});
    Spout* b = makeSpout({{"SpoutType", "touchspout"}, {"FluidType", "water"}});
    Spout* c = makeSpout({{"SpoutType", "openspout"}});
    EXPECT_TRUE(b->mInfinite);
    // A weight becomes a range of whole numbers at 100 to the unit. The first range ends one
    // short, so 0.5 gives 0 to 49; a later one starts after the previous end and adds its full
    // share, so the second runs from 50 to 50 + 50 = 100.
    drain->addConnectedSpout(a, 0.5f);
    drain->addConnectedSpout(b, 0.5f);
    EXPECT_EQ(drain->mConnectionRanges, (std::vector<std::pair<int, int>>{{0, 49}, {50, 100}}));
    EXPECT_FALSE(b->mInfinite);  // a linked touch spout pours only what it is given
    EXPECT_TRUE(b->mParticleQueue.empty());

    drain->addConnectedSpout(c, 0.25f);
    drain->notifyObjectDestroyed(a);
    EXPECT_EQ(drain->mConnectedSpouts, (std::vector<Spout*>{b, c}));
    // The new range is 101 to 101 + 25 = 126. Removing a target drops its range and leaves the
    // others as they were, so 0 to 49 now belongs to no one. Targets and ranges are matched by
    // position, so both lists must lose the same entry.
    EXPECT_EQ(drain->mConnectionRanges, (std::vector<std::pair<int, int>>{{50, 100}, {101, 126}}));

    // A weight above 1 widens its range and shifts the later ones; one that is
    // not a number counts as 0.
    Spout* wide = makeSpout({{"SpoutType", "linkeddrain"}});
    wide->addConnectedSpout(a, 1.5f);
    wide->addConnectedSpout(b, std::nanf(""));
    wide->addConnectedSpout(c, -0.2f);
    // 1.5 gives 0 to 149, and the weight counted as 0 gives the single number 150. The negative
    // weight ends at 151 - 20 = 131, before its own start, so no number falls inside it.
    EXPECT_EQ(wide->mConnectionRanges, (std::vector<std::pair<int, int>>{{0, 149}, {150, 150}, {151, 131}}));
}

TEST_F(SpoutFixture, DrainsSwallowOrPassParticlesOn)
{
    Spout* drain = makeSpout({{"SpoutType", "drain"}});
    int const index = world->mFluids->addParticle(TC::FT_WATER, 1.0f, cellCentre(20, 20), 0.0f);
    Tarrow::ParticleDescription const handle{TC::FT_WATER, index};
    bool remove = false;
    // The handler is called directly. It asks for removal through the flag and the test does not
    // carry it out, so the same particle serves all three calls.
    drain->particleHasCollided(world->mFluids, handle, 0, remove);
    EXPECT_TRUE(remove);
    drain->mActive = false;
    drain->particleHasCollided(world->mFluids, handle, 0, remove);
    EXPECT_FALSE(remove);

    // A linked drain with nowhere to send the particle leaves it alone.
    Spout* linked = makeSpout({{"SpoutType", "linked"}});
    linked->particleHasCollided(world->mFluids, handle, 0, remove);
    EXPECT_FALSE(remove);
    // Covers all the calls above: a plain drain that swallows a particle sends no state report
    // either.
    EXPECT_TRUE(reports.calls.empty());
}

TEST_F(SpoutFixture, BlackOozeShutsALinkedDrainsVacuumOnceAndIsStillPassedOn)
{
    Spout* drain = makeSpout({{"SpoutType", "linkeddrain"}});
    // Polygon 0 is the drain's body and polygon 1 the larger area of its vacuum. The ooze below
    // hits polygon 0.
    drain->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
    drain->addShape({Vector2(-3, -3), Vector2(-3, 3), Vector2(3, 3), Vector2(3, -3)});
    drain->mVacuumShape = 1;
    drain->mVacuumOn = true;
    Recorder<Tarrow::InteractiveObject::VacuumSwitchedParameters> vacuum;
    drain->mVacuumSwitchedCallback = vacuum.callback();
    Spout* target = makeSpout({{"SpoutType", "openspout"}, {"FluidType", "water"}, {"NumberParticles", 1}});
    // The drain has a single target, so both ooze particles must end up there.
    drain->addConnectedSpout(target, 1.0f);
    // A speckotron piece already breaking starts its break again.
    drain->addSprite(spriteWith({"BREAK"}), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                     Tarrow::InteractiveObject::DRAW_LAYER_MID);
    PropertyList piece;
    piece.setValueForKey("SpeckotronSprites", "0");
    piece.setValueForKey("BreakAnimation", "BREAK");
    drain->setProperties(piece);
    Ostra::Sprite* pieceSprite = drain->mForegroundSprites[0].sprite;
    // Started before the recorder is attached, so an event recorded later can come only from a
    // restart.
    pieceSprite->playAnimation("BREAK");
    Recorder<Ostra::SpriteAnimationEventCallbackParameters> pieceEvents;
    pieceSprite->animationEventCallback = pieceEvents.callback();

    for (int i = 0; i < 2; ++i) {
        int const index = world->mFluids->addParticle(TC::FT_BLACK_OOZE, 1.0f, cellCentre(20, 20), -4.0f);
        bool remove = false;
        drain->particleHasCollided(world->mFluids, Tarrow::ParticleDescription{TC::FT_BLACK_OOZE, index}, 0,
                                   remove);
        EXPECT_TRUE(remove);
    }
    // Two particles hit the drain but the vacuum is switched off once: the second finds it already
    // off. The piece likewise restarts its animation for the first particle only.
    ASSERT_EQ(vacuum.calls.size(), 1u);
    ASSERT_EQ(pieceEvents.calls.size(), 1u);
    EXPECT_EQ(pieceEvents.calls[0].event, 1);
    EXPECT_EQ(vacuum.calls[0].object, drain);
    EXPECT_EQ(vacuum.calls[0].soundKind, 1);
    EXPECT_EQ(vacuum.calls[0].on, 0);
    EXPECT_FALSE(drain->mVacuumOn);
    // The drain counts as blocked after the first particle, and the second was still passed on.
    EXPECT_TRUE(drain->mBlocked);
    // One particle of its own and the two passed on. The target is not updated in between, so
    // nothing leaves its queue.
    ASSERT_EQ(target->mParticleQueue.size(), 3u);
    EXPECT_EQ(target->mParticleQueue.back().fluid, TC::FT_BLACK_OOZE);
    // The temperature -4 travels with the particle from the store into the target's queue.
    EXPECT_FLOAT_EQ(target->mParticleQueue.back().temperature, -4.0f);
    ASSERT_EQ(reports.calls.size(), 2u);
    // A drain's own report names no fluid, unlike the report of an emission.
    EXPECT_EQ(reports.calls[0].fluidType, -1);
    EXPECT_EQ(reports.calls[0].spout, drain);
    EXPECT_TRUE(reports.calls[0].hasVacuum);
}

TEST_F(SpoutFixture, GeneratorsExchangeFluidRulesAndTakeWhatTheDrainSwallows)
{
    Spout* drain = makeSpout({{"SpoutType", "linkeddrain"}});
    Tarrow::Generator water(Vector2(0, 0), 0.0f, Vector2(1, 1));
    water.mAcceptedFluids = {TC::FT_WATER};
    // Linking passes the rules both ways: a water generator makes the drain block steam, and the
    // generator's own refused set gets steam as well. Black ooze appears in neither set.
    drain->addGenerator(&water);
    EXPECT_TRUE(drain->hasGenerator(&water));
    EXPECT_EQ(drain->mBlockedFluids, (std::set<TC::FluidType>{TC::FT_STEAM}));
    EXPECT_EQ(water.mRefusedFluids, (std::set<TC::FluidType>{TC::FT_STEAM}));

    int const steam = world->mFluids->addParticle(TC::FT_STEAM, 1.0f, cellCentre(20, 20), 0.0f);
    // Starts true, so the refusal has to clear it.
    bool remove = true;
    drain->particleHasCollided(world->mFluids, Tarrow::ParticleDescription{TC::FT_STEAM, steam}, 0, remove);
    EXPECT_FALSE(remove);  // refused: the steam stays
    int const drop = world->mFluids->addParticle(TC::FT_WATER, 1.0f, cellCentre(20, 20), 0.0f);
    drain->particleHasCollided(world->mFluids, Tarrow::ParticleDescription{TC::FT_WATER, drop}, 0, remove);
    EXPECT_TRUE(remove);
    // The swallowed drop is counted by the generator; the refused steam is not.
    EXPECT_EQ(water.getParticleData(), 1);

    Spout* ooze = makeSpout({{"SpoutType", "linkeddrain"}, {"AllowedFluids", "blackooze"}});
    Tarrow::Generator any(Vector2(0, 0), 0.0f, Vector2(1, 1));
    // The other direction: a generator without a rule of its own takes over the fluids the drain
    // allows.
    ooze->addGenerator(&any);
    EXPECT_EQ(any.mAcceptedFluids, (std::set<TC::FluidType>{TC::FT_BLACK_OOZE}));
    EXPECT_TRUE(drain->removeGenerator(&water));
    // The first removal broke the link, so a second one finds nothing and says so.
    EXPECT_FALSE(drain->removeGenerator(&water));
}

TEST_F(SpoutFixture, SpeckotronShootsWhileFedBreaksOnOozeAndExplodes)
{
    int const severity = Ostra::Logger::mMinimalSeverityToLog;
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;  // the emitter file is never found
    Spout* speck = makeSpout({{"SpoutType", "speckotron"}, {"ParticleEmitter", "/Tarrow/Test/no_emitter.xml"}});
    Ostra::Logger::mMinimalSeverityToLog = severity;
    Ostra::ParticleEmitter* emitter = speck->mParticleEmitter;
    // The emitter is created even though its file cannot be loaded.
    ASSERT_NE(emitter, nullptr);
    // Added before the piece properties, because these hook the animation callback onto the
    // sprites they name.
    speck->addSprite(spriteWith({"IDLE", "SHOOT", "BREAK"}), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                     Tarrow::InteractiveObject::DRAW_LAYER_MID);
    PropertyList pieces;
    pieces.setValueForKey("SpeckotronSprites", "0x0 010");  // hexadecimal and octal indices
    pieces.setValueForKey("IdleAnimation", "IDLE");
    pieces.setValueForKey("ShootAnimation", "SHOOT");
    pieces.setValueForKey("BreakAnimation", "BREAK");
    speck->setProperties(pieces);
    ASSERT_EQ(speck->mSpeckotronPieces.size(), 2u);
    // The leading zero makes 010 octal, which is 8. There is one sprite, so the second piece names
    // one that does not exist, and the updates below must cope with that.
    EXPECT_EQ(speck->mSpeckotronPieces[1].spriteIndex, 8);
    Ostra::Sprite* sprite = speck->mForegroundSprites[0].sprite;
    EXPECT_TRUE(sprite->animationEventCallback.get() != nullptr);

    speck->update(kStep);
    EXPECT_EQ(playing(sprite), "IDLE");
    EXPECT_FALSE(emitter->mActive);
    EXPECT_TRUE(speck->addParticles(TC::FT_WATER, 1, 0.0f));
    speck->update(kStep);
    EXPECT_EQ(playing(sprite), "SHOOT");
    EXPECT_TRUE(emitter->mActive);  // the emitter fires with the shooting
    // Forty steps, about two thirds of a second, are enough for the single particle to be used up
    // and for the piece to return to idle.
    for (int step = 0; step < 40; ++step) {
        speck->update(kStep);
    }
    EXPECT_EQ(playing(sprite), "IDLE");
    EXPECT_FALSE(emitter->mActive);

    EXPECT_TRUE(speck->addParticles(TC::FT_BLACK_OOZE, 1, 0.0f));
    // The ooze acts inside addParticles: the piece breaks and the spout switches off without
    // waiting for an update.
    EXPECT_EQ(playing(sprite), "BREAK");
    EXPECT_FALSE(speck->mActive);
    // More ooze lets a break already under way carry on.
    Ostra::SharedPtr<Ostra::Callback> const hooked = sprite->animationEventCallback;
    Recorder<Ostra::SpriteAnimationEventCallbackParameters> pieceEvents;
    sprite->animationEventCallback = pieceEvents.callback();
    // The spout is already off here, yet ooze is still accepted. Unlike the linked drain above, it
    // does not restart the animation, so no event arrives.
    EXPECT_TRUE(speck->addParticles(TC::FT_BLACK_OOZE, 1, 0.0f));
    EXPECT_TRUE(pieceEvents.calls.empty());
    sprite->animationEventCallback = hooked;

    // The same event as below but for another animation: only the end of the break kills the
    // spout.
    Ostra::SpriteAnimationEventCallbackParameters other{sprite, sprite->getAnimation("IDLE"), 4, -1};
    speck->_speckotronSpriteCallback(&other);
    EXPECT_FALSE(speck->mDead);
    // Each finished break animation in the step sets off its own explosion.
    int explosions = 0;
    struct Count {
        int* n;
        void on(void*) { ++*n; }
    } count{&explosions};
    world->mBombCallback = Ostra::makeCallback(&count, &Count::on);
    Ostra::SpriteAnimationEventCallbackParameters finished{sprite, sprite->getAnimation("BREAK"), 4, -1};
    speck->_speckotronSpriteCallback(&finished);
    EXPECT_TRUE(speck->mDead);
    EXPECT_EQ(explosions, 1);
    speck->_speckotronSpriteCallback(&finished);
    EXPECT_EQ(explosions, 2);
    // The counter is local to this test while the world lives until TearDown, so the callback is
    // removed before the counter goes.
    world->mBombCallback = Ostra::SharedPtr<Ostra::Callback>();
}

TEST_F(SpoutFixture, AnAttachedBalloonIsFilledInsteadOfTheLevel)
{
    Spout* spout = makeSpout({{"FluidType", "steam"}, {"NumberParticles", 2}, {"ParticlesPerSecond", 60}});
    Tarrow::WaterBalloon balloon(spout->getWorldMouthPosition(0.0f), 0.0f, Vector2(1, 1));
    spout->mWaterBalloon = &balloon;
    spout->update(kStep);
    EXPECT_EQ(liveParticles(TC::FT_STEAM), 0);
    EXPECT_TRUE(balloon.containsFluidType(TC::FT_STEAM));
    ASSERT_EQ(reports.calls.size(), 1u);
    EXPECT_EQ(reports.calls[0].fluidType, TC::FT_STEAM);
    // Filling the balloon costs one particle of the queue and sends one report, just like pouring
    // into the level.
    EXPECT_EQ(spout->mParticleQueue.size(), 1u);

    // The spout must forget the balloon on this notice; the next update then pours into the level
    // again.
    spout->notifyObjectDestroyed(&balloon);
    EXPECT_EQ(spout->mWaterBalloon, nullptr);
    spout->update(kStep);
    EXPECT_EQ(liveParticles(TC::FT_STEAM), 1);
}

// Timer0 and Timer1 open the spout for half a second and close it for half a
// second; only an open spout takes its on flag from them.
TEST_F(SpoutFixture, OnlyAnOpenSpoutFollowsItsTimerSchedule)
{
    struct Case {
        char const* type;
        int open, closed, reopened;  // emissions inside each window of 20 steps
    };
    // At 60 steps a second each half-second phase lasts 30 steps, so the spout is open for steps 0
    // to 29, closed to 59 and open again to 89. At 60 particles a second each open window of 20
    // steps gives 20 emissions. The touch spout stays off since nobody presses it.
    Case const cases[] = {
        {"openspout", 20, 0, 20},
        {"touchspout", 0, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        Spout* spout = makeSpout({{"SpoutType", c.type},
                                  {"Timer0", "1 0.5"},
                                  {"Timer1", "0 0.5"},
                                  {"FluidType", "water"},
                                  {"NumberParticles", -1},
                                  {"ParticlesPerSecond", 60}});
        auto emittedDuring = [&](int firstStep, int lastStep) {
            int emitted = 0;
            for (int step = firstStep; step < lastStep; ++step) {
                size_t const before = reports.calls.size();
                spout->update(kStep);
                emitted += int(reports.calls.size() - before);
            }
            return emitted;
        };
        // Windows clear of the switching steps at 30, 60 and 90.
        emittedDuring(0, 5);
        EXPECT_EQ(emittedDuring(5, 25), c.open);
        emittedDuring(25, 35);
        EXPECT_EQ(emittedDuring(35, 55), c.closed);
        emittedDuring(55, 65);
        EXPECT_EQ(emittedDuring(65, 85), c.reopened);
        world->mObjects.clear();
    }
}

// "OffsetVariation" shifts each emission point along the mouth, across the
// pouring direction, by up to the variation either way.
TEST_F(SpoutFixture, OffsetVariationSpreadsEmissionsAlongTheMouth)
{
    struct Case {
        char const* variation;
        float minSpread;  // smallest accepted distance between the outermost points
        float maxShift;   // largest accepted distance from the mouth
    };
    Case const cases[] = {
        {"0", 0.0f, 1e-4f},
        {"0.5", 0.4f, 0.5f + 1e-4f},
    };
    Vector2 const mouth = cellCentre(20, 20) + Vector2(0, -1);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.variation);
        // Clears the pointers, then the spouts, then replaces the store they used. The new spout
        // has to be made last, because it takes world->mFluids as it is at that moment.
        world->mObjects.clear();
        spouts.clear();
        buildEmpty(40, 40);  // a fresh fluid store: particle i is the i-th emission
        Spout* spout = makeSpout({{"OffsetVariation", c.variation},
                                  {"FluidType", "water"},
                                  {"NumberParticles", 40},
                                  {"ParticlesPerSecond", 60}});
        float lowest = 1e9f;
        float highest = -1e9f;
        for (int step = 0; step < 40; ++step) {
            spout->update(kStep);
            // The newest particle, before the next emission pushes it aside.
            Ostra::FluidParticle const& p = particle(TC::FT_WATER, step);
            ASSERT_TRUE(p.mAlive);
            EXPECT_NEAR(p.mPosition.Y, mouth.Y, 1e-4f) << "pouring down, the mouth runs along x";
            EXPECT_LE(std::fabs(p.mPosition.X - mouth.X), c.maxShift);
            lowest = std::min(lowest, p.mPosition.X);
            highest = std::max(highest, p.mPosition.X);
        }
        EXPECT_GE(highest - lowest, c.minSpread);
        world->mObjects.clear();
    }
}

// "Goal" sets the goal flag and only then is "GoalPreset" read; the preset
// "Grumbo" hides foreground sprite 1. A later "Goal" 0 clears nothing.
TEST_F(SpoutFixture, GoalKeysAndThePresetThatHidesASprite)
{
    struct Case {
        char const* what;
        std::vector<PropertyList> lists;
        bool goal;
        char const* preset;
        bool spriteVisible;
    };
    auto list = [](std::vector<std::pair<char const*, char const*>> const& entries) {
        PropertyList l;
        for (auto const& e : entries) {
            l.setValueForKey(e.first, e.second);
        }
        return l;
    };
    // The lists of a case are applied one after the other to the same spout. Whether the preset is
    // read depends on the "Goal" key being there, not on its value: with 0 the preset is taken
    // although the flag stays false.
    std::vector<Case> const cases = {
        {"goal without a preset", {list({{"Goal", "1"}})}, true, "", true},
        {"goal with Grumbo", {list({{"Goal", "1"}, {"GoalPreset", "Grumbo"}})}, true, "Grumbo", false},
        {"preset without the Goal key", {list({{"GoalPreset", "Grumbo"}})}, false, "", true},
        {"Goal 0 still reads the preset", {list({{"Goal", "0"}, {"GoalPreset", "Other"}})}, false, "Other", true},
        {"a later Goal 0 keeps the flag", {list({{"Goal", "1"}}), list({{"Goal", "0"}})}, true, "", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Spout spout(cellCentre(20, 20), 0.0f, Vector2(1, 1), world->mFluids);
        // Two sprites, because the preset hides index 1, and added before the properties, because
        // hiding happens while these are read.
        spout.addSprite(spriteWith({"IDLE"}), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                        Tarrow::InteractiveObject::DRAW_LAYER_BACK);
        spout.addSprite(spriteWith({"IDLE"}), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                        Tarrow::InteractiveObject::DRAW_LAYER_BACK);
        for (PropertyList const& l : c.lists) {
            spout.setProperties(l);
        }
        EXPECT_EQ(spout.mGoal, c.goal);
        EXPECT_EQ(spout.mGoalPreset, c.preset);
        EXPECT_EQ(spout.mForegroundSprites[1].sprite->visible, c.spriteVisible);
    }
}

// "ParticleEmitter" hangs an emitter on the spout at its mouth, turned by
// "EmitterAngle" (half a turn unless given); a second one replaces the first.
TEST_F(SpoutFixture, AParticleEmitterSitsAtTheMouth)
{
    int const severity = Ostra::Logger::mMinimalSeverityToLog;
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;  // the file is never found
    struct Case {
        char const* angle;  // null: no "EmitterAngle"
        float radians;
    };
    // The angle is given in degrees and kept in radians: 90 becomes half of pi and -45 minus a
    // quarter of pi. Without the key it is pi.
    Case const cases[] = {{nullptr, 3.14159265f}, {"90", 1.5707963f}, {"-45", -0.7853982f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle ? c.angle : "default");
        std::vector<std::pair<char const*, Ostra::Property>> properties = {
            {"ParticleEmitter", "/Tarrow/Test/no_emitter.xml"}};
        if (c.angle != nullptr) {
            properties.push_back({"EmitterAngle", c.angle});
        }
        Spout* spout = makeSpout(properties);
        Ostra::ParticleEmitter* emitter = spout->mParticleEmitter;
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->getParent(), spout);
        // The emitter is a child of the spout, so its local position is the offset (0, -1) that
        // makeSpout sets.
        EXPECT_NEAR(emitter->getLocalPosition().X, 0.0f, 1e-5f);
        EXPECT_NEAR(emitter->getLocalPosition().Y, -1.0f, 1e-5f);
        EXPECT_NEAR(emitter->getLocalAngle(), c.radians, 1e-5f);
        spout->update(kStep);
        world->mObjects.clear();
    }

    // A second emitter replaces the first among the spout's children; an
    // "EmitterAngle" alone changes nothing.
    Spout* spout = makeSpout({{"ParticleEmitter", "/Tarrow/Test/no_emitter.xml"}});
    // Walks the sibling chain to count the spout's direct children.
    auto childCount = [spout] {
        size_t n = 0;
        for (Ostra::PCSNode* child = spout->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            ++n;
        }
        return n;
    };
    size_t const children = childCount();
    PropertyList again;
    again.setValueForKey("ParticleEmitter", "/Tarrow/Test/other_emitter.xml");
    again.setValueForKey("EmitterAngle", "30");
    spout->setProperties(again);
    // An unchanged count shows that the first emitter was taken out when the second came in.
    EXPECT_EQ(childCount(), children);
    EXPECT_EQ(spout->mParticleEmitter->getParent(), spout);
    EXPECT_NEAR(spout->mParticleEmitter->getLocalAngle(), 0.5235988f, 1e-5f);
    PropertyList angleOnly;
    angleOnly.setValueForKey("EmitterAngle", "10");
    spout->setProperties(angleOnly);
    // Still the 30 degrees set together with the second emitter: the 10 had no emitter of its own
    // to turn.
    EXPECT_NEAR(spout->mParticleEmitter->getLocalAngle(), 0.5235988f, 1e-5f);
    Ostra::Logger::mMinimalSeverityToLog = severity;
}

TEST_F(SpoutFixture, AValveTurnsOpenWhileOnAndBackWhenOff)
{
    // There are no particles to pour, so the valve turns because the spout is switched on and not
    // because something flows.
    Spout* spout = makeSpout({{"FluidType", "water"}, {"NumberParticles", 0}});
    spout->addSprite(spriteWith({"IDLE"}), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                     Tarrow::InteractiveObject::DRAW_LAYER_MID);
    Ostra::Sprite* valve = spout->mForegroundSprites[0].sprite;
    PropertyList list;
    list.setValueForKey("ValveIndex", 0);
    spout->setProperties(list);
    // 3 pi / 2 per second: a quarter second reaches 3 pi / 4 exactly and stays.
    spout->update(0.1f);
    EXPECT_NEAR(valve->getLocalAngle(), 0.4712389f, 1e-5f);
    // With these the valve has had 0.6 s, which at full speed would be about 2.83. It has to stop
    // at 3 pi / 4, about 2.356.
    for (int i = 0; i < 5; ++i) {
        spout->update(0.1f);
    }
    EXPECT_FLOAT_EQ(valve->getLocalAngle(), 2.3561945f);
    spout->mActive = false;
    spout->update(0.1f);
    // Closing runs at the same speed as opening, 0.471 for a step of 0.1 s, and stops at 0.
    EXPECT_NEAR(valve->getLocalAngle(), 2.3561945f - 0.4712389f, 1e-5f);
    for (int i = 0; i < 5; ++i) {
        spout->update(0.1f);
    }
    EXPECT_FLOAT_EQ(valve->getLocalAngle(), 0.0f);

    // An index past the sprites turns nothing.
    list.setValueForKey("ValveIndex", 3);
    spout->setProperties(list);
    spout->mActive = true;
    spout->update(0.1f);
    EXPECT_FLOAT_EQ(valve->getLocalAngle(), 0.0f);
}

TEST_F(SpoutFixture, ExpulsionAngleVariationSpreadsTheDirectionBothWays)
{
    Spout* spout = makeSpout({{"FluidType", "water"}, {"ParticlesPerSecond", 60}, {"ExpulsionAngleVariation", "30"}});
    float low = 1e9f;
    float high = -1e9f;
    for (int i = 0; i < 60; ++i) {
        spout->update(kStep);
        // One emission for each step, so slot i holds the particle of this step.
        ASSERT_EQ(reports.calls.size(), size_t(i + 1));
        Ostra::FluidParticle const& p = particle(TC::FT_WATER, i);
        Vector2 const v = p.mPosition - p.mOldPosition;
        // The variation turns the direction but must not change the speed: 6 / 60 = 0.1 for a
        // step.
        EXPECT_NEAR(v.length(), 6.0f * kStep, 1e-4f);
        // Measured from straight down.
        float const off = std::atan2(v.X, -v.Y) * 57.29578f;
        low = std::min(low, off);
        high = std::max(high, off);
    }
    EXPECT_GE(low, -30.01f);
    EXPECT_LE(high, 30.01f);
    // Sixty draws must go past 10 degrees on either side, which a spread to one side alone would
    // not do.
    EXPECT_LT(low, -10.0f);
    EXPECT_GT(high, 10.0f);
}

TEST_F(SpoutFixture, AFullFluidStoreStopsTheFlowWithoutLosingTheQueue)
{
    // 180 a second is three for each step, so the whole queue would leave in one update if there
    // were room.
    Spout* spout = makeSpout({{"FluidType", "water"}, {"NumberParticles", 3}, {"ParticlesPerSecond", 180}});
    int filled = 0;
    // Fills the store until it answers -1; the upper limit keeps the loop finite.
    while (world->mFluids->addParticle(TC::FT_WATER, 1.0f, cellCentre(5, 5), 0.0f) != -1 && filled < 1000000) {
        ++filled;
    }
    spout->update(kStep);
    EXPECT_TRUE(reports.calls.empty());
    // A particle may leave the queue only once the store has taken it, so a full store costs
    // nothing.
    EXPECT_EQ(spout->mParticleQueue.size(), 3u);

    world->mFluids->removeParticle(Tarrow::ParticleDescription{TC::FT_WATER, 0});
    spout->update(kStep);  // room for one: the other two wait
    EXPECT_EQ(reports.calls.size(), 1u);
    EXPECT_EQ(spout->mParticleQueue.size(), 2u);
}

// A level value that is not a finite number leaves the spout's own value.
TEST_F(SpoutFixture, NonFiniteNumbersInTheLevelFileAreSkipped)
{
    int const severity = Ostra::Logger::mMinimalSeverityToLog;
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
    // Gives both variations a value other than zero, so a reset to zero would be noticed as well.
    Spout* spout = makeSpout({{"ExpulsionAngleVariation", "10"}, {"OffsetVariation", "0.5"}});
    auto values = [spout] {
        return std::vector<float>{spout->mExpulsionAngle, spout->mExpulsionAngleVariation, spout->mParticleSpeed,
                                  spout->mMouthOffset.X, spout->mMouthOffset.Y, spout->mOffsetVariation};
    };
    std::vector<float> const before = values();
    // 1e40 does not fit into a float and becomes infinite. One bad part rejects a whole offset:
    // "nan 0" must leave y at -1 and not set it to 0.
    std::pair<char const*, char const*> const cases[] = {
        {"ExpulsionAngle", "nan"},  {"ExpulsionAngleVariation", "1e40"}, {"ParticleSpeed", "-inf"},
        {"OffsetToMouth", "nan 0"}, {"OffsetToMouth", "0 1e40"},         {"OffsetVariation", "nan"},
    };
    for (auto const& c : cases) {
        PropertyList list;
        list.setValueForKey(c.first, c.second);
        spout->setProperties(list);
        EXPECT_EQ(values(), before) << c.first << " " << c.second;
    }
    Ostra::Logger::mMinimalSeverityToLog = severity;
}

TEST_F(SpoutFixture, NoCutHoleClearsTheHoleFlag)
{
    EXPECT_TRUE(makeSpout({})->mCutsHole);
    // The value of the key counts, not its presence: 0 keeps the hole.
    EXPECT_TRUE(makeSpout({{"NoCutHole", 0}})->mCutsHole);
    EXPECT_FALSE(makeSpout({{"NoCutHole", 1}})->mCutsHole);
}

// Each group the spout asks for is named once in the log of a fresh sound
// manager: the touch spout clicks on press and release, a speckotron makes
// its feed sound at the first delivery only; finger moves and a lost finger
// are silent.
TEST_F(SpoutFixture, TouchAndFeedSounds)
{
    ObjectTest::SoundGroupProbe sounds({90, 91, 350});
    auto log = [&](std::function<void()> const& what) {
        // Resetting before each capture gives a fresh sound manager, so a group that was already
        // named can appear in the log again.
        sounds.reset();
        return OstraTest::captureLog(what, Ostra::Logger::SV_ERROR);
    };
    using Probe = ObjectTest::SoundGroupProbe;
    Spout* touch = makeSpout({{"SpoutType", "touchspout"}, {"FluidType", "water"}});
    std::string const down = log([&] { touch->handleTouchDown(touch->getWorldPosition()); });
    EXPECT_TRUE(Probe::asked(down, 90)) << down;
    EXPECT_FALSE(Probe::asked(down, 91)) << down;
    std::string const moved = log([&] {
        touch->handleTouchMoved(touch->getWorldPosition() + Vector2(0.1f, 0), touch->getWorldPosition());
        // A lost finger is accepted, but without the click of a release.
        EXPECT_TRUE(touch->handleLostTouch());
    });
    EXPECT_FALSE(Probe::asked(moved, 90) || Probe::asked(moved, 91)) << moved;
    std::string const up = log([&] { touch->handleTouchUp(touch->getWorldPosition()); });
    EXPECT_TRUE(Probe::asked(up, 91)) << up;
    EXPECT_FALSE(Probe::asked(up, 90)) << up;

    Spout* speck = makeSpout({{"SpoutType", "speckotron"}});
    std::string const first = log([&] { EXPECT_TRUE(speck->addParticles(TC::FT_WATER, 1, 0.0f)); });
    EXPECT_TRUE(Probe::asked(first, 350)) << first;
    // No update runs between the two deliveries, so the first particle is still queued when the
    // second arrives.
    std::string const second = log([&] { EXPECT_TRUE(speck->addParticles(TC::FT_WATER, 1, 0.0f)); });
    EXPECT_FALSE(Probe::asked(second, 350)) << second;
    // The counterpart: a linked drain takes a first delivery without the speckotron's feed sound.
    Spout* drain = makeSpout({{"SpoutType", "linkeddrain"}});
    std::string const plain = log([&] { EXPECT_TRUE(drain->addParticles(TC::FT_WATER, 1, 0.0f)); });
    EXPECT_FALSE(Probe::asked(plain, 350)) << plain;
}

TEST(SpoutAlone, MouthPositionFollowsScaleAndAngle)
{
    Spout spout(Vector2(3, 4), 1.5707964f, Vector2(2, 3), nullptr);
    PropertyList list;
    list.setValueForKey("OffsetToMouth", "1 0");
    spout.setProperties(list);
    // The offset (1, 0) is scaled to (2, 0) and turned a quarter to (0, 2). The argument adds one
    // more unit outwards that is not scaled, so y is 4 + 2 + 1 = 7.
    Vector2 const mouth = spout.getWorldMouthPosition(1.0f);
    EXPECT_NEAR(mouth.X, 3.0f, 1e-5f);
    EXPECT_NEAR(mouth.Y, 4.0f + 2.0f + 1.0f, 1e-5f);
    // Upper and lower case are both understood, and an unknown name falls back to a linked drain.
    EXPECT_EQ(Spout::strToSpoutType("DRAIN"), Spout::DRAIN);
    EXPECT_EQ(Spout::strToSpoutType("whatever"), Spout::LINKED_DRAIN);
    // Without fluids nothing can be emitted, and nothing breaks.
    spout.setInfiniteParticles(TC::FT_WATER, true, 0.0f);
    spout.update(1.0f);
    // The entry for the endless supply is still in the queue after a whole second without a fluid
    // store.
    EXPECT_EQ(spout.mParticleQueue.size(), 1u);
}

}  // namespace
