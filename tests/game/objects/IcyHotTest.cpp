// The icy-hot object: steam taken in and dripped out as water, the mouth
// points and their percent ranges, the push-apart of recent drops, the glow
// and the icicle's animations.
#include "game/objects/IcyHot.h"

#include "ObjectTestSupport.h"
#include "../../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Textures/TextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using Ostra::Color;
using Ostra::PropertyList;
using Ostra::Sprite;
using Ostra::Vector2;
using Tarrow::IcyHot;
using Tarrow::IcyHotStateChangeParameters;
using Tarrow::ParticleDescription;

namespace {

// Feeds steam to an icy-hot object by calling its collision handler directly, then steps update()
// and looks at the water drops that appear in the fluid store. Steam taken in becomes a queue
// entry, elapsed time times the rate decides when entries leave, and a random draw picks the mouth
// point they leave from. The object and the tests share one store that is never stepped itself, so
// drops move only when the object or a test moves them. Two further fixtures load sprites from
// written content for the icicle animations and draw offscreen to check the blending.
float const kStep = 1.0f / 60.0f;

struct StateRecord {
    std::vector<IcyHotStateChangeParameters> calls;
    // Copies the parameters out of the pointer, so the checks made later don't depend on how long
    // the caller's data lives.
    void onChange(void* data) { calls.push_back(*static_cast<IcyHotStateChangeParameters*>(data)); }
};

// The objects under test hold a plain pointer to `fluids`. They are locals of the test bodies, so
// they are gone before TearDown() deletes the store.
class IcyHotTest : public testing::Test {
protected:
    void SetUp() override
    {
        Ostra::ValueTweaker::resetForTests();
        fluids = std::make_unique<Tarrow::Fluids>(50, Ostra::AABB(Vector2(0, 0), Vector2(40, 40)));
    }
    void TearDown() override
    {
        fluids.reset();
        Ostra::ValueTweaker::resetForTests();
    }

    // An icy-hot object at (10, 20) with a box shape and two plain sprites.
    std::unique_ptr<IcyHot> make(PropertyList const& properties, float angle = 0.0f, Vector2 scale = Vector2(1, 1))
    {
        auto object = std::make_unique<IcyHot>(Vector2(10, 20), angle, scale, fluids.get());
        // At (10, 20) and scale 1 the box spans y 19 to 21, so the default feeding point at y 18.9
        // lies just below it.
        object->addShape({Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)});
        for (int i = 0; i < 2; ++i) {
            object->addSprite(new Sprite("IO_Sprite", Vector2(0, 0), 0.0f, Vector2(1, 1), 0), Vector2(0, 0), 0.0f,
                              Vector2(1, 1), true, IcyHot::DRAW_LAYER_BACK);
        }
        // Properties come last because setProperties() also writes the glow sprite's colour, so
        // the sprites have to exist by then.
        object->setProperties(properties);
        return object;
    }

    // A steam particle touching the object; returns what the object asked for.
    bool feedSteam(IcyHot& object, Vector2 at = Vector2(10, 18.9f))
    {
        int const index = fluids->addParticle(TC::FT_STEAM, 1.0f, at, 0.0f);
        EXPECT_GE(index, 0);
        bool remove = false;
        object.particleHasCollided(fluids.get(), ParticleDescription{TC::FT_STEAM, index}, 0, remove);
        // The object only raises the flag; removing the particle is left to the caller, a part
        // this helper plays. It also frees the steam slot for the next call.
        if (remove) {
            fluids->removeParticle(ParticleDescription{TC::FT_STEAM, index});
        }
        return remove;
    }

    int water() const { return fluids->getParticlesForFluid(TC::FT_WATER)->mLiveCount; }
    Ostra::FluidParticle& waterParticle(int index)
    {
        // The index is a slot in the store, not an age. Tests take it from mRecentEmissions, where
        // entry 0 is the newest drop.
        return fluids->getParticlesForFluid(TC::FT_WATER)->mParticles[size_t(index)];
    }

    std::unique_ptr<Tarrow::Fluids> fluids;
};

TEST_F(IcyHotTest, KindAndDefaults)
{
    IcyHot object(Vector2(0, 0), 0.0f, Vector2(1, 1), fluids.get());
    EXPECT_EQ(object.mType, Tarrow::KIND_ICY_HOT);
    EXPECT_FALSE(object.mActive);
    EXPECT_FALSE(object.mInteractive);
    EXPECT_EQ(object.mTemperatureType, IcyHot::TEMPERATURE_COLD);
    EXPECT_FALSE(object.mIsIcicle);
    EXPECT_FLOAT_EQ(object.mParticleSpeed, 1.0f);
    EXPECT_EQ(object.mParticlesPerSecond, 1);
    EXPECT_TRUE(object.mShowGlow);
    // A new drop can therefore push at most the five drops before it.
    EXPECT_EQ(object.mRecentEmissions.getCapacity(), 5);
}

TEST_F(IcyHotTest, KeysAndMouthRanges)
{
    PropertyList list;
    list.setValueForKey("TemperatureType", "HOT");
    list.setValueForKey("ObjectType", "Icicle");
    list.setValueForKey("ParticleSpeed", "2.5");
    list.setValueForKey("ParticlesPerSecond", 4);
    list.setValueForKey("OffsetVariation", "0.3");
    list.setValueForKey("SpawnOffset0", "1 -2");
    list.setValueForKey("SpawnOffsetProbability0", "0.5");
    list.setValueForKey("SpawnOffset1", "-1 -2");
    list.setValueForKey("SpawnOffsetProbability1", "0.5");
    list.setValueForKey("SpawnOffset2", "0 -3");  // no probability: 1.0
    list.setValueForKey("SpawnOffset4", "9 9");   // after a gap: not read
    std::unique_ptr<IcyHot> object = make(list);

    EXPECT_EQ(object->mTemperatureType, IcyHot::TEMPERATURE_HOT);
    EXPECT_TRUE(object->mIsIcicle);
    EXPECT_FALSE(object->isColdIcicle()) << "a hot icicle is not a cold icicle";
    EXPECT_FLOAT_EQ(object->mParticleSpeed, 2.5f);
    EXPECT_EQ(object->mParticlesPerSecond, 4);
    EXPECT_FLOAT_EQ(object->mOffsetVariation, 0.3f);
    ASSERT_EQ(object->mSpawnOffsets.size(), 3u);
    EXPECT_EQ(object->mSpawnOffsets[1], Vector2(-1, -2));
    // The first range ends at 100 x 0.5 - 1 = 49. A later one starts one past the previous end and
    // reaches its start plus 100 x weight: 50 + 50 = 100, then 101 + 100 = 201. The weights are
    // not scaled to add up to 100.
    std::vector<std::pair<int, int>> const ranges = {{0, 49}, {50, 100}, {101, 201}};
    EXPECT_EQ(object->mOffsetRanges, ranges);

    // Numbers that are not finite are skipped: a mouth among them, and the speed and jitter.
    PropertyList bad;
    bad.setValueForKey("ParticleSpeed", "nan");
    bad.setValueForKey("OffsetVariation", "1e40");
    bad.setValueForKey("SpawnOffset0", "nan -2");
    // 1e40 is beyond the float range. Unlike a missing key, an unusable value does not end the
    // scan, so the third mouth is still read and becomes the only one.
    bad.setValueForKey("SpawnOffset1", "1 1e40");
    bad.setValueForKey("SpawnOffset2", "0 -3");
    std::unique_ptr<IcyHot> skipped = make(bad);
    EXPECT_EQ(skipped->mSpawnOffsets, std::vector<Vector2>{Vector2(0, -3)});
    EXPECT_FLOAT_EQ(skipped->mParticleSpeed, 1.0f);
    EXPECT_TRUE(std::isfinite(skipped->mOffsetVariation));

    PropertyList other;
    other.setValueForKey("TemperatureType", "lukewarm");
    other.setValueForKey("ObjectType", "lamp");
    object->setProperties(other);
    EXPECT_EQ(object->mTemperatureType, IcyHot::TEMPERATURE_HOT) << "unknown text leaves the value";
    EXPECT_TRUE(object->mIsIcicle) << "unknown text leaves the mark";

    // A null store is enough here, as the object is never stepped and nothing is sent out.
    IcyHot single(Vector2(0, 0), 0.0f, Vector2(1, 1), nullptr);
    single.addOffsetToMouthWithProbability(Vector2(0, 0), 0.5f);
    EXPECT_EQ(single.mOffsetRanges, (std::vector<std::pair<int, int>>{{0, 49}}));
    // A weight above 1 widens its range past 99 (and would shift later ones).
    single.addOffsetToMouthWithProbability(Vector2(0, 0), 1.5f);
    EXPECT_EQ(single.mOffsetRanges, (std::vector<std::pair<int, int>>{{0, 49}, {50, 200}}));
}

TEST_F(IcyHotTest, SteamIsTakenInAndDripsOutAsWaterWithinASecond)
{
    PropertyList list;
    list.setValueForKey("ParticleSpeed", "3");
    // Puts the mouth at 20 - 1.5 = 18.5, below the box.
    list.setValueForKey("SpawnOffset0", "0 -1.5");
    std::unique_ptr<IcyHot> object = make(list);
    StateRecord record;
    object->mStateChangeCallback = Ostra::makeCallback(&record, &StateRecord::onChange);

    EXPECT_TRUE(feedSteam(*object, Vector2(10.2f, 18.9f)));
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_EQ(record.calls[0].state, 1);
    // The report carries the place of the steam particle, not that of the object.
    EXPECT_EQ(record.calls[0].position, Vector2(10.2f, 18.9f));
    ASSERT_EQ(object->mQueue.size(), 1u);
    EXPECT_EQ(object->mQueue.front(), TC::FT_WATER);

    int steps = 0;
    // At the default rate of one per second a drop is due after 60 steps of 1/60 s; the checks
    // below allow one step of rounding either way. The limit of 70 ends the loop if no drop ever
    // comes.
    while (water() == 0 && steps < 70) {
        object->update(kStep);
        ++steps;
    }
    EXPECT_GE(steps, 59);
    EXPECT_LE(steps, 61);
    ASSERT_EQ(water(), 1);
    EXPECT_TRUE(object->mQueue.empty());
    EXPECT_EQ(record.calls.size(), 1u) << "emission is not reported";
    ASSERT_EQ(object->mRecentEmissions.getCount(), 1);
    Ostra::FluidParticle& drop = waterParticle(object->mRecentEmissions[0].index);
    EXPECT_NEAR(drop.mPosition.X, 10.0f, 1e-5f);
    EXPECT_NEAR(drop.mPosition.Y, 18.5f, 1e-5f);
    // Its first Verlet step repeats position - old position: 3 units per second down.
    EXPECT_NEAR((drop.mPosition - drop.mOldPosition).Y, -3.0f * kStep, 1e-5f);
    EXPECT_NEAR((drop.mPosition - drop.mOldPosition).X, 0.0f, 1e-6f);
    // The expected mass is read from the water description, not from the 1.0 that feedSteam()
    // gives the steam.
    EXPECT_FLOAT_EQ(drop.mMass, fluids->mFluids[TC::FT_WATER].description.mass);
}

TEST_F(IcyHotTest, WaterAndOozeBounceAndQueueNothing)
{
    std::unique_ptr<IcyHot> object = make(PropertyList());
    StateRecord record;
    object->mStateChangeCallback = Ostra::makeCallback(&record, &StateRecord::onChange);
    for (int fluid : {TC::FT_WATER, TC::FT_BLACK_OOZE}) {
        // The particle is 0.2 inside the bottom edge at y 19 and was moving down, so the nearest
        // way out is through the bottom.
        int const index = fluids->addParticle(fluid, 1.0f, Vector2(10.0f, 19.2f), Vector2(10.0f, 19.4f), 0.0f);
        bool remove = true;
        object->particleHasCollided(fluids.get(), ParticleDescription{fluid, index}, 0, remove);
        EXPECT_FALSE(remove);
        EXPECT_LE(fluids->getParticlesForFluid(fluid)->mParticles[size_t(index)].mPosition.Y, 19.0f + 1e-4f);
    }
    EXPECT_TRUE(object->mQueue.empty());
    EXPECT_TRUE(record.calls.empty());
}

TEST_F(IcyHotTest, MouthPointFollowsScaleAndAngleButTheDropFallsStraightDown)
{
    PropertyList list;
    list.setValueForKey("SpawnOffset0", "0 -1");
    std::unique_ptr<IcyHot> object = make(list, 1.5707964f, Vector2(2, 2));
    feedSteam(*object, Vector2(10, 20));
    // A single step of a whole second at one particle per second releases exactly one drop, which
    // spares the loop over small steps.
    object->update(1.0f);
    ASSERT_EQ(water(), 1);
    Ostra::FluidParticle& drop = waterParticle(object->mRecentEmissions[0].index);
    // (0, -1) scaled by 2 and turned a quarter: (2, 0) from the object.
    EXPECT_NEAR(drop.mPosition.X, 12.0f, 1e-4f);
    EXPECT_NEAR(drop.mPosition.Y, 20.0f, 1e-4f);
    // The old position lies straight above the new one. Had the object's angle been applied to the
    // motion as it is to the mouth, the drop would head along x instead.
    EXPECT_NEAR((drop.mOldPosition - drop.mPosition).X, 0.0f, 1e-6f);
    EXPECT_GT((drop.mOldPosition - drop.mPosition).Y, 0.0f);
}

TEST_F(IcyHotTest, OffsetsChosenByPercentRangesWithOriginAsFallback)
{
    PropertyList list;
    list.setValueForKey("ShowGlow", 0);
    list.setValueForKey("SpawnOffset0", "3 0");
    list.setValueForKey("SpawnOffsetProbability0", "0.5");
    std::unique_ptr<IcyHot> object = make(list);
    // All the steam goes in first, so that each of the eight steps below finds an entry waiting.
    for (int i = 0; i < 8; ++i) {
        feedSteam(*object);
    }
    // One drop per step: a draw of 50 or more finds no range and, being the
    // step's first drop, falls back to the object's origin.
    std::srand(77);
    std::vector<float> emittedX;
    for (int i = 0; i < 8; ++i) {
        object->update(1.0f);
        ParticleDescription const newest = object->mRecentEmissions[0];
        emittedX.push_back(waterParticle(newest.index).mPosition.X);
        fluids->removeParticle(newest);  // keep later drops from pushing it
    }
    // The same seed replays the draws the object made. This matches only while the object takes
    // exactly one number from std::rand() per drop, so another draw added to the emission breaks
    // the test.
    std::srand(77);
    for (int i = 0; i < 8; ++i) {
        // The range {0, 49} includes both ends: a draw of 49 gives the mouth at 10 + 3 = 13, a
        // draw of 50 the origin at 10.
        float const want = std::rand() % 100 <= 49 ? 13.0f : 10.0f;
        EXPECT_NEAR(emittedX[size_t(i)], want, 1e-4f) << "drop " << i;
    }
}

// The jitter shifts a drop along the world x axis only, however the object
// is turned, by up to the variation to either side.
TEST_F(IcyHotTest, OffsetVariationJittersAlongXOnly)
{
    PropertyList list;
    list.setValueForKey("ShowGlow", 0);
    list.setValueForKey("OffsetVariation", "0.5");
    list.setValueForKey("SpawnOffset0", "0 -1");
    std::unique_ptr<IcyHot> object = make(list, 0.7853982f);
    for (int i = 0; i < 40; ++i) {
        feedSteam(*object);
    }
    // (0, -1) turned an eighth: (0.7071, -0.7071) from the object.
    float const x0 = 10.0f + 0.7071068f;
    float const y0 = 20.0f - 0.7071068f;
    std::srand(5);
    // The extremes start out of reach on the wrong side, so the first drop sets both.
    float low = 1e9f;
    float high = -1e9f;
    for (int i = 0; i < 40; ++i) {
        object->update(1.0f);
        ParticleDescription const newest = object->mRecentEmissions[0];
        Vector2 const at = waterParticle(newest.index).mPosition;
        fluids->removeParticle(newest);  // keep later drops from pushing it
        // A jitter turned with the object would show up here as well, by up to 0.5 x 0.7071, about
        // 0.35.
        EXPECT_NEAR(at.Y, y0, 1e-4f) << "drop " << i;
        low = std::min(low, at.X - x0);
        high = std::max(high, at.X - x0);
    }
    EXPECT_GE(low, -0.5001f);
    EXPECT_LE(high, 0.5001f);
    // The outer limits alone would also pass without any jitter; these two checks need drops
    // clearly off to both sides, which the fixed seed makes repeatable.
    EXPECT_LT(low, -0.1f);
    EXPECT_GT(high, 0.1f);
}

TEST_F(IcyHotTest, SeveralDropsInOneStepReuseThePreviousOffset)
{
    PropertyList list;
    list.setValueForKey("ShowGlow", 0);
    // Four per second over a step of one second sends all four drops out in the same update().
    list.setValueForKey("ParticlesPerSecond", 4);
    list.setValueForKey("SpawnOffset0", "-8 0");
    list.setValueForKey("SpawnOffsetProbability0", "0.5");
    std::unique_ptr<IcyHot> object = make(list);
    for (int i = 0; i < 4; ++i) {
        feedSteam(*object);
    }
    std::srand(5);
    std::vector<float> wanted;
    // Plays the rule through beforehand: the step starts from the origin, and a draw of 50 or more
    // keeps the offset of the drop before it. Draws of 70, 20, 80 would give 0, -8, -8.
    float offset = 0.0f;
    for (int i = 0; i < 4; ++i) {
        if (std::rand() % 100 <= 49) {
            offset = -8.0f;
        }
        wanted.push_back(10.0f + offset);
    }
    // Rewinds the generator, so the object meets the draws just used for the expectation.
    std::srand(5);
    object->update(1.0f);
    ASSERT_EQ(object->mRecentEmissions.getCount(), 4);
    // Drops at the same spot push each other along x; the side tells the offset.
    for (int age = 0; age < 4; ++age) {
        // The newest entry comes first, so index 3 - age walks the drops in the order they were
        // sent out.
        float const x = waterParticle(object->mRecentEmissions[3 - age].index).mPosition.X;
        EXPECT_NEAR(x, wanted[size_t(age)], 3.0f * fluids->mFluids[TC::FT_WATER].description.h) << "drop " << age;
        // The mouth is at x 2 and the origin at x 10; 6 is halfway, far enough from both for the
        // pushing not to blur the answer.
        EXPECT_EQ(x < 6.0f, wanted[size_t(age)] < 6.0f) << "drop " << age;
    }
}

TEST_F(IcyHotTest, RecentDropsArePushedApartWithoutChangingTheirSpeed)
{
    PropertyList list;
    list.setValueForKey("ShowGlow", 0);
    list.setValueForKey("ParticlesPerSecond", 1);
    // No mouth is given, so both drops leave from the object's origin at (10, 20).
    std::unique_ptr<IcyHot> object = make(list);
    feedSteam(*object);
    feedSteam(*object);
    object->update(1.0f);
    ParticleDescription const first = object->mRecentEmissions[0];
    // Speed is not stored as such: the difference between the two positions is the motion per
    // step, kept here to compare after the push.
    Vector2 const firstMotion = waterParticle(first.index).mPosition - waterParticle(first.index).mOldPosition;
    // The first drop was moved a little to rest; put it just below the mouth.
    waterParticle(first.index).mPosition = Vector2(10.0f, 19.8f);
    // The old position is moved along with the new one, otherwise relocating the drop would itself
    // change its speed.
    waterParticle(first.index).mOldPosition = Vector2(10.0f, 19.8f) - firstMotion;

    object->update(1.0f);
    ASSERT_EQ(water(), 2);
    Ostra::FluidParticle& pushed = waterParticle(first.index);
    float const h = fluids->mFluids[TC::FT_WATER].description.h;
    Vector2 const away = pushed.mPosition - Vector2(10, 20);
    EXPECT_NEAR(away.length(), h + 0.001f, 0.05f * h) << "ends close to h from the new drop";
    EXPECT_LT(away.Y, 0.0f) << "straight away from the new drop";
    EXPECT_NEAR(away.X, 0.0f, 1e-4f);
    // The push has to shift both positions by the same amount. Moving mPosition alone would turn
    // the push into extra speed on the next step.
    Vector2 const motion = pushed.mPosition - pushed.mOldPosition;
    EXPECT_NEAR(motion.X, firstMotion.X, 1e-5f);
    EXPECT_NEAR(motion.Y, firstMotion.Y, 1e-5f);
}

TEST_F(IcyHotTest, RemovedDropsAreSkippedAndAFullStoreConsumesTheQueue)
{
    // The store is replaced before make(), because the object receives its pointer when it is
    // built.
    fluids = std::make_unique<Tarrow::Fluids>(2, Ostra::AABB(Vector2(0, 0), Vector2(40, 40)));
    PropertyList list;
    list.setValueForKey("ShowGlow", 0);
    std::unique_ptr<IcyHot> object = make(list);
    // Two steam slots are enough for three particles, since the object takes in each one before
    // the next is added.
    for (int i = 0; i < 3; ++i) {
        feedSteam(*object);
    }
    object->update(1.0f);
    ParticleDescription const gone = object->mRecentEmissions[0];
    fluids->removeParticle(gone);
    object->update(1.0f);  // must not push the dead slot around
    // The removed drop keeps its entry and is merely passed over, so the second drop brings the
    // count to two.
    EXPECT_EQ(object->mRecentEmissions.getCount(), 2);
    // Two water slots, one more live particle: the store is full.
    fluids->addParticle(TC::FT_WATER, 1.0f, Vector2(30, 30), 0.0f);
    ASSERT_EQ(water(), 2);
    // The third entry leaves the queue on this step although the store has no room for its drop.
    object->update(1.0f);
    EXPECT_TRUE(object->mQueue.empty()) << "the refused drop's entry is consumed";
    EXPECT_EQ(object->mRecentEmissions.getCount(), 2) << "and not recorded";
}

TEST_F(IcyHotTest, AnEmptyQueueDropsTheWholeParticlesAccumulated)
{
    PropertyList list;
    list.setValueForKey("ParticlesPerSecond", 2);
    std::unique_ptr<IcyHot> object = make(list);
    // Five seconds at two per second would have saved up ten drops. With nothing queued the whole
    // ones are thrown away and just the fraction stays.
    for (int i = 0; i < 300; ++i) {
        object->update(kStep);
    }
    EXPECT_LT(object->mEmissionAccumulator, 1.0f);
    feedSteam(*object);
    feedSteam(*object);
    // A fraction below 1 plus 2/60 from this step stays below 2, so at most one of the two waiting
    // drops can leave.
    object->update(kStep);
    EXPECT_LE(water(), 1) << "no burst after a quiet spell";
}

TEST_F(IcyHotTest, GlowSwingsBetween128And192)
{
    PropertyList off;
    off.setValueForKey("ShowGlow", 0);
    std::unique_ptr<IcyHot> plain = make(off);
    plain->mForegroundSprites[0].sprite->colour = Color(1, 2, 3, 4);
    // Applying the properties with the glow off puts the colour back to plain white, and the
    // update below must leave it there.
    plain->setProperties(off);
    EXPECT_EQ(plain->mForegroundSprites[0].sprite->colour, Color(255, 255, 255, 255));
    plain->update(2.5f);
    EXPECT_EQ(plain->mForegroundSprites[0].sprite->colour, Color(255, 255, 255, 255));

    std::unique_ptr<IcyHot> glowing = make(PropertyList());
    EXPECT_GE(glowing->mGlowPhase, 0.0f);
    EXPECT_LE(glowing->mGlowPhase, 5.0f);
    // The starting phase is only known to lie between 0 and 5, so phase and direction are pinned
    // to make the samples predictable.
    glowing->mGlowPhase = 0.0f;
    glowing->mGlowRising = true;
    struct Sample {
        float time;  // seconds since phase 0
        int value;
    };
    // The value climbs from 128 to 192 in five seconds and falls back in the next five; halfway,
    // at 2.5 s and 7.5 s, it is (128 + 192) / 2 = 160.
    Sample const samples[] = {{0.0f, 128}, {2.5f, 160}, {5.0f, 192}, {7.5f, 160}, {10.0f, 128}};
    float elapsed = 0.0f;
    for (Sample const& s : samples) {
        SCOPED_TRACE(s.time);
        // Steps by the time since the last sample. The first step is 0 s long and still writes the
        // colour for phase 0.
        glowing->update(s.time - elapsed);
        elapsed = s.time;
        Color const c = glowing->mForegroundSprites[0].sprite->colour;
        EXPECT_NEAR(c.R, s.value, 1);
        EXPECT_EQ(c.R, c.G);
        EXPECT_EQ(c.R, c.B);
        // Alpha swings together with the colour channels, which the blending of the glow sprite
        // depends on.
        EXPECT_EQ(c.R, c.A);
    }
}

// Writes a definition whose two sprites share one sprite file holding all three animations. Which
// one plays then follows from the object's properties, not from what happens to be available.
class IcyHotSpriteTest : public ObjectTest::ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        Ostra::ValueTweaker::resetForTests();
        mDir.write("/O/icicle.xml",
                   "<Sprite>"
                   "<Animation name=\"IDLE\" playbackMode=\"loop\" fps=\"2\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"a.png\"/></Animation>"
                   "<Animation name=\"ICICLE_IDLE\" playbackMode=\"loop\" fps=\"2\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"a.png\"/></Animation>"
                   "<Animation name=\"ICICLE_SHINE\" playbackMode=\"once\" fps=\"2\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"b.png\"/></Animation>"
                   "</Sprite>");
        writeDefinition("/O/icicle.hs",
                        "<Shapes><Shape><Point pos=\"-1 -1\"/><Point pos=\"1 -1\"/><Point pos=\"0 2\"/></Shape>"
                        "</Shapes><Sprites>"
                        "<Sprite filename=\"/O/icicle.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"2 3\"/>"
                        "<Sprite filename=\"/O/icicle.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"2 3\"/>"
                        "</Sprites>");
    }
    void TearDown() override
    {
        Ostra::ValueTweaker::resetForTests();
        ContentFixture::TearDown();
    }
};

TEST_F(IcyHotSpriteTest, OnlyAColdIcicleIdlesAndShines)
{
    struct Case {
        char const* what;
        char const* temperature;
        char const* objectType;
        bool coldIcicle;
    };
    Case const cases[] = {
        {"cold icicle", "cold", "icicle", true},
        {"cold fixture", "cold", "fixture", false},
        {"hot icicle", "hot", "icicle", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // No store is needed, because no steam is fed and nothing is ever due to be sent out.
        IcyHot object(Vector2(0, 0), 0.0f, Vector2(1, 1), nullptr);
        PropertyList list;
        list.setValueForKey("TemperatureType", c.temperature);
        list.setValueForKey("ObjectType", c.objectType);
        ObjectTest::LoadRecord record;
        object.init("/O/icicle.hs", list, record.callback());
        // Checked right after init(), so loading has to finish within that call and report exactly
        // once.
        ASSERT_EQ(record.calls.size(), 1u);
        EXPECT_EQ(object.isColdIcicle(), c.coldIcicle);
        Sprite* body = object.mForegroundSprites[1].sprite;
        auto current = [body]() {
            return body->getCurrentAnimation().get() != nullptr ? body->getCurrentAnimation()->getName()
                                                                : std::string();
        };
        // What an object other than the cold icicle plays is left open; the test just remembers it
        // and expects no change.
        std::string const idle = current();
        EXPECT_EQ(idle == "ICICLE_IDLE", c.coldIcicle);
        EXPECT_NE(idle, "ICICLE_SHINE");
        // Nine steps of one second stop just short of the ten-second mark, and the single step
        // after the loop reaches it.
        for (int i = 0; i < 9; ++i) {
            object.update(1.0f);
        }
        EXPECT_EQ(current(), idle) << "no shine before ten seconds";
        object.update(1.0f);
        EXPECT_EQ(current(), c.coldIcicle ? std::string("ICICLE_SHINE") : idle);
        // Zero is expected in all three cases, not just for the icicle that shone.
        EXPECT_FLOAT_EQ(object.mShineTimer, 0.0f);
    }
}

// The glow sprite multiplies what lies under it, and the body sprite then
// covers as usual. Drawn offscreen, 4 pixels a unit.
class IcyHotDrawTest : public OstraTest::GLDrawingTest {};

TEST_F(IcyHotDrawTest, TheGlowMultipliesTheBackgroundAndTheBodyCovers)
{
    if (IsSkipped()) {
        return;
    }
    // This fixture adds no setup or teardown of its own, so the test resets the tweaker at both
    // ends itself.
    Ostra::ValueTweaker::resetForTests();
    // Sixteen units at 4 pixels each make a 64 pixel view centred on the object, which puts the
    // object at pixel (32, 32).
    Ostra::SpriteBatch::setCameraProjectionMatrix(Vector2(10, 20), Vector2(16, 16));
    // Builds a sprite with a single IDLE frame in memory, so that the drawing needs no files.
    auto spriteOf = [&](char const* name, Ostra::Color const& colour, Vector2 size) {
        auto* sprite = new Sprite("IO_Sprite", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
        Ostra::SharedPtr<Ostra::SpriteAnimation> animation(new Ostra::SpriteAnimation());
        animation->setName("IDLE");
        Ostra::SpriteAnimation::AnimationFrame frame;
        frame.size = size;
        frame.texture = solidTexture(name, colour);
        animation->addFrame(frame);
        Ostra::TextureAtlasCallbackParameters atlas{name, frame.texture};  // the frame is its own atlas
        animation->_loadedAtlas(&atlas);
        sprite->addAnimation(animation);
        sprite->playAnimation("IDLE");
        return sprite;
    };
    IcyHot object(Vector2(10, 20), 0.0f, Vector2(1, 1), nullptr);
    // The first sprite added is the one treated as the glow, so the order of these two calls
    // matters.
    object.addSprite(spriteOf("glow", OstraTest::kGreen, Vector2(4, 4)), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                     IcyHot::DRAW_LAYER_BACK);
    // Five units to the right is 5 x 4 = 20 pixels from the middle. The glow reaches 2 units, or 8
    // pixels, so the two sampled pixels don't influence each other.
    object.addSprite(spriteOf("body", OstraTest::kBlue, Vector2(2, 2)), Vector2(5, 0), 0.0f, Vector2(1, 1), true,
                     IcyHot::DRAW_LAYER_BACK);
    PropertyList list;
    list.setValueForKey("ShowGlow", 0);
    object.setProperties(list);
    // Set after setProperties(), which would overwrite it with white. The glow is off, so the half
    // strength stays fixed while drawing.
    object.mForegroundSprites[0].sprite->colour = Color(128, 128, 128, 128);

    // A glow of (0, g, 0, a) with g = a = 0.5 over the background d gives
    // (0, g, 0, a) x d + d x (1 - a). Plain alpha blending would give 191 for
    // green over white, blending of premultiplied colour 191 over grey.
    struct Case {
        Color background;
        Color glow;
    };
    // On white, red gives 0 x 1 + 1 x 0.5 = 0.5, or 128, and green 0.5 x 1 + 1 x 0.5 = 1, or 255.
    // On grey, red gives 0.5 x 0.5 = 0.25, or 64, and green 0.25 + 0.25 = 0.5, or 128.
    Case const cases[] = {
        {Color(255, 255, 255, 255), Color(128, 255, 128, 255)},
        {Color(128, 128, 128, 255), Color(64, 128, 64, 255)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.background.G));
        clear(c.background);
        Ostra::SpriteBatch batch;
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        object.draw(&batch, IcyHot::DRAW_LAYER_FRONT, false, 0.1f);
        batch.flush();
        drawn();
        Color const glow = pixel(32, 32);
        EXPECT_NEAR(glow.R, c.glow.R, 3);
        EXPECT_NEAR(glow.G, c.glow.G, 3);
        EXPECT_NEAR(glow.B, c.glow.B, 3);
        EXPECT_EQ(pixel(32 + 20, 32), Color(0, 0, 255, 255));  // the body covers
    }
    Ostra::ValueTweaker::resetForTests();
}

}  // namespace
