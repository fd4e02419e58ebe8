// The earlier game's hot and cold emitter: steam caught and dripped back as
// water at the set rate from mouths picked by percent ranges, other fluids
// bouncing, drips pushing the previous ones aside, a full fluid set holding
// the queue, the glow and the icicle's shine, definitions lacking sprites,
// and the glow drawn multiplied into the picture below (offscreen GL).
#include "earlier_game/objects/KesselIcyHot.h"

#include "KesselHazardTestSupport.h"

#include "../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

using Kessel::IcyHot;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

// One frame at 60 a second. The step counts in these tests are seconds times 60, so 150 steps make
// 2.5 s.
float const kStep = 1.0f / 60.0f;
using Ranges = std::vector<std::pair<int, int>>;

// Keeps a copy of each report the emitter sends through its state callback, so the tests can read
// them after the call that sent them has returned.
struct Catches {
    std::vector<IcyHot::IcyHotReport> list;
    void onReport(void* data) { list.push_back(*static_cast<IcyHot::IcyHotReport*>(data)); }
};

class KesselIcyHotTest : public KesselHazardTest::ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        // The order of the sprites matters to the emitter: foreground sprite 0 is the glow and
        // foreground sprite 1 the body.
        writeSprite("/O/glow.xml", {"IDLE"});
        // The body has both a plain idle and the icicle's animations, so a test can tell which one
        // the emitter picked instead of finding only one available.
        writeSprite("/O/body.xml", {"IDLE", "ICICLE_IDLE", "ICICLE_SHINE"});
        fluids = makeFluids();
        // Restarts std::rand from the same seed for each test, so that what is drawn from it
        // repeats from run to run.
        std::srand(7);
    }

    // Makes an emitter through the base fixture's load, by default with a glow and a body sprite
    // at the origin, unturned and unscaled. It holds a raw pointer to the fixture's fluids, which
    // outlive an emitter kept as a local of the test body.
    std::unique_ptr<IcyHot> loadEmitter(PropertyList const& properties = PropertyList(),
                                        std::vector<KesselHazardTest::SpriteLine> const& sprites = {{"/O/glow.xml"},
                                                                                                      {"/O/body.xml"}},
                                        Vector2 position = Vector2(0, 0), float angle = 0.0f,
                                        Vector2 scale = Vector2(1, 1))
    {
        std::unique_ptr<IcyHot> emitter = load(new IcyHot(position, angle, scale, fluids.get()),
                                               KesselHazardTest::definitionXml(sprites), properties);
        // Set only after loading, so nothing reported during init is recorded. Emitters made in
        // one test share the same list.
        emitter->mStateCallback = Ostra::makeCallback(&catches, &Catches::onReport);
        return emitter;
    }

    // A particle of `fluid` at `at` offered to the emitter; whether it was taken (and then removed, as the world does).
    bool offer(IcyHot& emitter, int fluid, Vector2 at = Vector2(0.5f, 0.5f))
    {
        // A negative index means that the fluid has no free slot left; a test that offers many
        // particles that bounce would run into this.
        int const index = fluids->addParticle(fluid, 1.0f, at, 0.0f);
        EXPECT_GE(index, 0);
        Kessel::ParticleDescription const handle = fluids->handle(fluid, index);
        bool remove = false;
        // The emitter only sets the flag and leaves the removal to the caller. A particle it
        // refuses stays live in the fluids after this helper returns.
        emitter.particleHasCollided(fluids.get(), handle, 0, remove);
        if (remove) {
            fluids->removeParticle(handle);
        }
        return remove;
    }

    int live(int fluid) { return fluids->getParticlesForFluid(fluid)->mLiveCount; }

    // Gives an empty string when the sprite is playing nothing, so comparing with a name is always
    // possible.
    static std::string animationOf(Ostra::Sprite* sprite)
    {
        auto animation = sprite->getCurrentAnimation();
        return animation.get() != nullptr ? animation->getName() : "";
    }

    std::unique_ptr<Kessel::Fluids> fluids;
    Catches catches;
};

TEST_F(KesselIcyHotTest, DefaultsAndKeys)
{
    std::unique_ptr<IcyHot> plain = loadEmitter();
    EXPECT_EQ(plain->mObjectType, Kessel::OT_ICY_HOT);
    EXPECT_FALSE(plain->mOn);
    EXPECT_FALSE(plain->mInteractive);
    EXPECT_EQ(plain->mTemperatureType, IcyHot::TEMPERATURE_COLD);
    EXPECT_NE(plain->mIcyObjectType, IcyHot::ICY_OBJECT_ICICLE) << "no \"ObjectType\": not an icicle";
    EXPECT_FALSE(plain->isIcicle());
    EXPECT_EQ(plain->mRecentParticles.getCapacity(), 5);

    PropertyList list;
    // The capitals are deliberate input: "HOT" and "Icicle" here and the lower case spellings in
    // other tests must give the same result.
    list.setValueForKey("TemperatureType", "HOT");
    list.setValueForKey("ObjectType", "Icicle");
    list.setValueForKey("ParticleSpeed", "2.5");
    list.setValueForKey("ParticlesPerSecond", 4);
    list.setValueForKey("OffsetVariation", "0.3");
    std::unique_ptr<IcyHot> hot = loadEmitter(list);
    EXPECT_EQ(hot->mTemperatureType, IcyHot::TEMPERATURE_HOT);
    EXPECT_EQ(hot->mIcyObjectType, IcyHot::ICY_OBJECT_ICICLE);
    EXPECT_FALSE(hot->isIcicle()) << "only a cold one is an icicle";
    EXPECT_FLOAT_EQ(hot->mParticleSpeed, 2.5f);
    EXPECT_EQ(hot->mParticlesPerSecond, 4);
    EXPECT_FLOAT_EQ(hot->mOffsetVariation, 0.3f);

    // A second set of properties on an emitter already loaded: text that is not recognised must
    // leave the earlier values, not put back the defaults.
    PropertyList other;
    other.setValueForKey("TemperatureType", "lukewarm");
    other.setValueForKey("ObjectType", "lamp");
    hot->setProperties(other);
    EXPECT_EQ(hot->mTemperatureType, IcyHot::TEMPERATURE_HOT) << "unknown text changes nothing";
    EXPECT_EQ(hot->mIcyObjectType, IcyHot::ICY_OBJECT_ICICLE);
}

TEST_F(KesselIcyHotTest, MouthRangesFromProbabilities)
{
    // Ranges include both ends and are built from weights times 100, an absent weight counting as
    // 1. The first ends one short of its weight and each later one starts just after the last and
    // ends at start plus weight: 0.3 and 0.3 give 0 to 29, then 30 to 30 + 30 = 60. With 0.5, 0.5
    // and no third weight the last runs from 101 to 201, beyond any percent draw.
    struct Case {
        std::vector<char const*> probabilities;  // null: key absent
        Ranges ranges;
    } const cases[] = {
        {{nullptr}, {{0, 99}}},
        {{"1"}, {{0, 99}}},
        {{"0.5", "0.5"}, {{0, 49}, {50, 100}}},
        {{"0.3", "0.3"}, {{0, 29}, {30, 60}}},
        {{"0.5", "0.5", nullptr}, {{0, 49}, {50, 100}, {101, 201}}},
    };
    for (Case const& c : cases) {
        PropertyList list;
        for (size_t i = 0; i < c.probabilities.size(); ++i) {
            list.setValueForKey("SpawnOffset" + std::to_string(i), std::to_string(i) + " -1");
            if (c.probabilities[i] != nullptr) {
                list.setValueForKey("SpawnOffsetProbability" + std::to_string(i), c.probabilities[i]);
            }
        }
        // Leaves one number out, so for a single mouth the keys are SpawnOffset0 and SpawnOffset2.
        // Reading stops at the first absent number, and the mouth at (9, 9) must not be counted.
        list.setValueForKey("SpawnOffset" + std::to_string(c.probabilities.size() + 1), "9 9");  // after a gap
        std::unique_ptr<IcyHot> emitter = loadEmitter(list);
        EXPECT_EQ(emitter->mMouthRanges, c.ranges);
        EXPECT_EQ(emitter->mOffsetsToMouth.size(), c.ranges.size());
    }
}

// Outside input: numbers that would carry into particle positions are checked.
TEST_F(KesselIcyHotTest, NonFiniteNumbersAndWildProbabilitiesAreHarmless)
{
    PropertyList list;
    list.setValueForKey("ParticleSpeed", "inf");
    list.setValueForKey("OffsetVariation", "nan");
    // Unlike an absent key, a mouth that is present but not finite does not end the reading: the
    // two after it are still taken.
    list.setValueForKey("SpawnOffset0", "inf 0");
    list.setValueForKey("SpawnOffset1", "0 -2");
    list.setValueForKey("SpawnOffsetProbability1", "1e30");
    list.setValueForKey("SpawnOffset2", "1 -2");
    list.setValueForKey("SpawnOffsetProbability2", "-3");
    list.setValueForKey("ParticlesPerSecond", 60);
    std::unique_ptr<IcyHot> emitter = loadEmitter(list);
    EXPECT_FLOAT_EQ(emitter->mParticleSpeed, 1.0f);
    EXPECT_FLOAT_EQ(emitter->mOffsetVariation, 0.0f);
    ASSERT_EQ(emitter->mOffsetsToMouth.size(), 2u) << "the mouth at infinity is skipped";
    // Weights are taken as written, bounded only where the int arithmetic ends.
    EXPECT_EQ(emitter->mMouthRanges, (Ranges{{0, 999999999}, {1000000000, 999999700}}));

    offer(*emitter, FT_STEAM);
    emitter->update(kStep);
    ASSERT_EQ(emitter->mRecentParticles.getCount(), 1);
    Ostra::FluidParticle const& p = fluids->getParticlesForFluid(FT_WATER)->mParticles[emitter->mRecentParticles[0].index];
    EXPECT_EQ(p.mPosition, Vector2(0, -2));
    // Velocity is kept as the difference between the present and the old position, so a speed that
    // is not finite would show up here and not in mPosition.
    EXPECT_TRUE(std::isfinite(p.mOldPosition.Y));
}

TEST_F(KesselIcyHotTest, HotAndColdCatchOnlySteam)
{
    for (char const* temperature : {"hot", "cold"}) {
        SCOPED_TRACE(temperature);
        PropertyList list;
        list.setValueForKey("TemperatureType", temperature);
        // The list belongs to the fixture and would otherwise still hold the catch of the previous
        // pass.
        catches = Catches();
        std::unique_ptr<IcyHot> emitter = loadEmitter(list);
        for (int fluid : {FT_WATER, FT_MUD, FT_CONTAMINATED_WATER, FT_LAVA}) {
            EXPECT_FALSE(offer(*emitter, fluid)) << "fluid " << fluid << " bounces";
        }
        EXPECT_TRUE(emitter->mParticleQueue.empty());
        EXPECT_TRUE(offer(*emitter, FT_STEAM, Vector2(0.25f, -0.5f)));
        // The queue holds the fluid that will drip out, not the one that was caught: steam goes in
        // as water.
        EXPECT_EQ(emitter->mParticleQueue, (std::deque<int>{FT_WATER}));
        ASSERT_EQ(catches.list.size(), 1u);
        EXPECT_EQ(catches.list[0].code, 1);
        EXPECT_EQ(catches.list[0].position, Vector2(0.25f, -0.5f));
    }
}

TEST_F(KesselIcyHotTest, TenCatchesDripOverTwoAndAHalfSecondsAtFourASecond)
{
    PropertyList list;
    list.setValueForKey("ParticlesPerSecond", 4);
    list.setValueForKey("SpawnOffset0", "0 -20");  // drips far apart from the catches
    std::unique_ptr<IcyHot> emitter = loadEmitter(list);
    for (int i = 0; i < 10; ++i) {
        offer(*emitter, FT_STEAM);
    }
    // Counted after the catches, so the differences below contain only water that has dripped.
    int const baseline = live(FT_WATER);
    // At four a second a drip falls due every 15 steps. After 140 steps 140 / 15 = 9.3, so nine
    // are out and the tenth, due at step 150, is still queued.
    for (int i = 0; i < 140; ++i) {
        emitter->update(kStep);
    }
    EXPECT_EQ(live(FT_WATER) - baseline, 9);
    // Brings the total to 155 steps, just past the tenth drip. Staying five steps clear of the due
    // time keeps rounding in the accumulator from deciding the result.
    for (int i = 0; i < 15; ++i) {
        emitter->update(kStep);
    }
    EXPECT_EQ(live(FT_WATER) - baseline, 10);
    EXPECT_TRUE(emitter->mParticleQueue.empty());
    EXPECT_LT(emitter->mEmitAccumulator, 1.0f) << "drips allowed on an empty queue are not saved up";
}

TEST_F(KesselIcyHotTest, DripLeavesTheTurnedAndScaledMouthStraightDown)
{
    PropertyList list;
    list.setValueForKey("SpawnOffset0", "1 -1.5");
    list.setValueForKey("ParticleSpeed", "3");
    list.setValueForKey("ParticlesPerSecond", 60);
    std::unique_ptr<IcyHot> emitter = loadEmitter(list, {{"/O/glow.xml"}, {"/O/body.xml"}}, Vector2(5, 5),
                                                  1.5707964f, Vector2(2, 1));
    // Queued directly, without a catch, so the water set holds no particle other than the drip
    // under test.
    emitter->mParticleQueue.push_back(FT_WATER);
    emitter->update(kStep);
    ASSERT_EQ(emitter->mRecentParticles.getCount(), 1);
    Kessel::ParticleDescription const drip = emitter->mRecentParticles[0];
    Ostra::FluidParticle const& p = fluids->getParticlesForFluid(FT_WATER)->mParticles[drip.index];
    // (1, -1.5) scaled to (2, -1.5), turned a quarter: (1.5, 2).
    EXPECT_NEAR(p.mPosition.X, 6.5f, 1e-4f);
    EXPECT_NEAR(p.mPosition.Y, 7.0f, 1e-4f);
    // No sideways speed although the emitter is turned by a quarter: the angle moves the mouth but
    // does not turn the direction of the drip.
    EXPECT_NEAR(p.mOldPosition.X, p.mPosition.X, 1e-5f);
    // The old position lies above the new one by speed times step, here 3 / 60 = 0.05.
    EXPECT_NEAR(p.mOldPosition.Y - p.mPosition.Y, 3.0f * kStep, 1e-5f) << "moving down at the particle speed";
}

// "OffsetVariation" spreads the drips along the world's x axis, on both
// sides and within its bound, however the emitter is turned.
TEST_F(KesselIcyHotTest, JitterRunsAlongTheWorldsXAxisWhateverTheAngle)
{
    PropertyList list;
    list.setValueForKey("SpawnOffset0", "0 0");
    list.setValueForKey("OffsetVariation", "0.5");
    list.setValueForKey("ParticlesPerSecond", 60);
    // The quarter turn is what makes the test tell: jitter applied along the emitter's own x axis
    // would come out along the world's y axis and leave y = 5.
    std::unique_ptr<IcyHot> emitter = loadEmitter(list, {{"/O/glow.xml"}, {"/O/body.xml"}}, Vector2(5, 5), 1.5707964f);
    float low = 0.0f;
    float high = 0.0f;
    for (int i = 0; i < 30; ++i) {
        emitter->mParticleQueue.push_back(FT_WATER);
        emitter->update(kStep);
        ASSERT_GE(emitter->mRecentParticles.getCount(), 1);
        // Index 0 of the recent particles is the newest drip.
        Kessel::ParticleDescription const newest = emitter->mRecentParticles[0];
        Ostra::FluidParticle const& p = fluids->getParticlesForFluid(FT_WATER)->mParticles[size_t(newest.index)];
        EXPECT_NEAR(p.mPosition.Y, 5.0f, 1e-5f);
        float const v = p.mPosition.X - 5.0f;
        EXPECT_LE(std::fabs(v), 0.5f + 1e-5f);
        low = std::min(low, v);
        high = std::max(high, v);
        fluids->removeParticle(newest);  // keep the next drip clear of the push-apart
    }
    // Thirty drips have to go past 0.1 on each side, which rules out jitter that is one-sided or
    // left at zero while the bound of 0.5 still holds.
    EXPECT_LT(low, -0.1f);
    EXPECT_GT(high, 0.1f);
}

TEST_F(KesselIcyHotTest, ADrawOutsideEveryRangeKeepsThePreviousMouth)
{
    PropertyList list;
    list.setValueForKey("SpawnOffset0", "10 0");
    list.setValueForKey("SpawnOffsetProbability0", "0.3");
    list.setValueForKey("SpawnOffset1", "-10 0");
    list.setValueForKey("SpawnOffsetProbability1", "0.3");
    list.setValueForKey("ParticlesPerSecond", 1);
    std::unique_ptr<IcyHot> emitter = loadEmitter(list);
    // A percent draw from 0 to 99 has 30 values for the first mouth, 31 for the second and 39 for
    // neither, so 200 drips should split into about 60, 62 and 78. The limits below stay well
    // under these numbers.
    int counts[3] = {0, 0, 0};  // right mouth, left mouth, origin
    for (int i = 0; i < 200; ++i) {
        emitter->mParticleQueue.push_back(FT_WATER);
        emitter->update(1.0f);  // one drip, the first of its update
        Ostra::FluidParticle const& p =
            fluids->getParticlesForFluid(FT_WATER)->mParticles[emitter->mRecentParticles[0].index];
        // The mouths lie at x = 10 and x = -10, so a limit of 5 on either side separates them from
        // the origin.
        int const which = p.mPosition.X > 5.0f ? 0 : p.mPosition.X < -5.0f ? 1 : 2;
        counts[which] += 1;
        // Without the removal the 200 drips would soon fill the 32 water slots, and recent ones
        // would be pushed about by those that follow.
        fluids->removeParticle(emitter->mRecentParticles[0]);
    }
    // Draws 0-29 pick the first mouth, 30-60 the second, 61-99 leave the first drip of an update at the origin.
    EXPECT_GT(counts[0], 30);
    EXPECT_GT(counts[1], 30);
    EXPECT_GT(counts[2], 50);
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 200);
}

TEST_F(KesselIcyHotTest, ANewDripPushesTheRecentOnesAsideKeepingTheirVelocity)
{
    PropertyList list;
    list.setValueForKey("SpawnOffset0", "0 -3");
    list.setValueForKey("ParticlesPerSecond", 60);
    std::unique_ptr<IcyHot> emitter = loadEmitter(list);
    emitter->mParticleQueue.push_back(FT_WATER);
    emitter->update(kStep);
    Kessel::ParticleDescription const first = emitter->mRecentParticles[0];
    // A reference into the fluid's storage, read again after the second drip has been added, so
    // particles have to stay where they are in memory when another joins them.
    Ostra::FluidParticle& p = fluids->getParticlesForFluid(FT_WATER)->mParticles[first.index];
    // Moves the first drip off the mouth so that there is a clear direction in which to push it.
    // Both positions shift by the same amount, which leaves its velocity as it was.
    p.mPosition += Vector2(0.5f, 0.0f);  // as if it had moved a little
    p.mOldPosition += Vector2(0.5f, 0.0f);
    Vector2 const velocity = p.mPosition - p.mOldPosition;

    emitter->mParticleQueue.push_back(FT_WATER);
    emitter->update(kStep);
    Vector2 const apart = p.mPosition - Vector2(0, -3);
    // The first drip ends up 2.5 from the mouth where the new one appears: it stood at x = 0.5 and
    // is pushed on along the same side to about x = 2.5.
    EXPECT_NEAR(std::sqrt(apart.X * apart.X + apart.Y * apart.Y), 2.5f, 0.05f);
    EXPECT_GT(p.mPosition.X, 0.5f) << "pushed away from the new drip";
    // The push has to move the old position along with the present one. Moving only mPosition
    // would turn the shift of about 2 units into speed.
    Vector2 const after = p.mPosition - p.mOldPosition;
    EXPECT_NEAR(after.X, velocity.X, 1e-5f);
    EXPECT_NEAR(after.Y, velocity.Y, 1e-5f);
}

TEST_F(KesselIcyHotTest, AFullFluidSetKeepsTheDripQueued)
{
    PropertyList list;
    list.setValueForKey("ParticlesPerSecond", 60);
    std::unique_ptr<IcyHot> emitter = loadEmitter(list);
    offer(*emitter, FT_STEAM);
    std::vector<int> filled;
    // Adds water until addParticle returns a negative index, which leaves no slot for the drip.
    // The particles sit at (20, 20), away from the emitter.
    for (int index = 0; (index = fluids->addParticle(FT_WATER, 1.0f, Vector2(20, 20), 0.0f)) >= 0;) {
        filled.push_back(index);
    }
    // Each update has a drip due but no slot for it, so the entry must stay at the head of the
    // queue and not be lost.
    emitter->update(kStep);
    emitter->update(kStep);
    EXPECT_EQ(emitter->mParticleQueue.size(), 1u);
    // One free slot is enough: the queued drip goes out at the next update.
    fluids->removeParticle(fluids->handle(FT_WATER, filled.back()));
    emitter->update(kStep);
    EXPECT_TRUE(emitter->mParticleQueue.empty());
}

TEST_F(KesselIcyHotTest, GlowSwingsBetween128And192UnlessSwitchedOff)
{
    std::unique_ptr<IcyHot> glowing = loadEmitter();
    Ostra::Sprite* glow = glowing->mForegroundSprites[0].sprite;
    int lowest = 255;
    int highest = 0;
    // 1200 steps are 20 s, long enough for the glow to reach both ends of its swing. Red and alpha
    // have to agree at every step, and the ends may be off by one through rounding.
    for (int i = 0; i < 1200; ++i) {
        glowing->update(kStep);
        EXPECT_EQ(glow->colour.R, glow->colour.A);
        lowest = std::min(lowest, int(glow->colour.R));
        highest = std::max(highest, int(glow->colour.R));
    }
    EXPECT_NEAR(lowest, 128, 1);
    EXPECT_NEAR(highest, 192, 1);

    PropertyList off;
    off.setValueForKey("ShowGlow", 0);
    std::unique_ptr<IcyHot> steady = loadEmitter(off);
    for (int i = 0; i < 100; ++i) {
        steady->update(kStep);
    }
    // With "ShowGlow" at 0 the updates leave the sprite's colour alone, so it is still plain white
    // after 100 of them.
    Ostra::Color const white = steady->mForegroundSprites[0].sprite->colour;
    EXPECT_EQ(white, Ostra::Color(255, 255, 255, 255));
}

TEST_F(KesselIcyHotTest, OnlyAColdIcicleIdlesAndShinesEveryTenSeconds)
{
    struct Case {
        char const* temperature;
        char const* objectType;  // null: key absent
        bool icicle;
    } const cases[] = {
        {"cold", "icicle", true},
        {"hot", "icicle", false},
        {"cold", nullptr, false},
        {"cold", "lamp", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.temperature) + " " + (c.objectType ? c.objectType : "-"));
        PropertyList list;
        list.setValueForKey("TemperatureType", c.temperature);
        if (c.objectType != nullptr) {
            list.setValueForKey("ObjectType", c.objectType);
        }
        std::unique_ptr<IcyHot> emitter = loadEmitter(list);
        Ostra::Sprite* body = emitter->mForegroundSprites[1].sprite;
        EXPECT_EQ(animationOf(body), c.icicle ? "ICICLE_IDLE" : "IDLE");
        // 590 steps are 9.83 s, just short of the first shine.
        for (int i = 0; i < 590; ++i) {
            emitter->update(kStep);
        }
        EXPECT_NE(animationOf(body), "ICICLE_SHINE");
        // 605 steps are 10.08 s. The shine is a play-once run of two frames at 10 a second, so one
        // started at 10 s lasts until 10.2 s and is still playing here.
        for (int i = 0; i < 15; ++i) {
            emitter->update(kStep);
        }
        EXPECT_EQ(animationOf(body) == "ICICLE_SHINE", c.icicle);
    }
}

TEST_F(KesselIcyHotTest, MissingSpritesAreSkipped)
{
    PropertyList list;
    // The temperature is left at its default, cold, so this is a true icicle and will try to shine
    // on a body that is not there.
    list.setValueForKey("ObjectType", "icicle");
    list.setValueForKey("ShowGlow", 0);
    // No sprites at all, a glow without a body, and a body that is only a background sprite, which
    // leaves the foreground list empty again.
    for (auto const& sprites : {std::vector<KesselHazardTest::SpriteLine>{},
                                std::vector<KesselHazardTest::SpriteLine>{{"/O/glow.xml"}},
                                std::vector<KesselHazardTest::SpriteLine>{{"/O/body.xml", true}}}) {
        SCOPED_TRACE(sprites.size());
        std::unique_ptr<IcyHot> emitter = loadEmitter(list, sprites);
        EXPECT_TRUE(offer(*emitter, FT_STEAM));
        // 700 steps are 11.7 s, past the ten seconds after which an icicle shines, so that step
        // too is run without a body sprite.
        for (int i = 0; i < 700; ++i) {
            emitter->update(kStep);
        }
        EXPECT_TRUE(emitter->mParticleQueue.empty()) << "it still drips";
    }
}

// Drawing: the glow multiplies the picture below it instead of covering it,
// and the body after it is drawn with the usual blending again.
class KesselIcyHotDrawTest : public OstraTest::GLDrawingTest {};

TEST_F(KesselIcyHotDrawTest, GlowDarkensWhatLiesBelowAndTheBodyCoversIt)
{
    // Frame a.png: mid grey, opaque.
    writePng("O/atlas.png", 32, 16, std::vector<Ostra::Color>(32 * 16, Ostra::Color(128, 128, 128, 255)));
    mDir.write("/O/atlas.xml",
               "<ImageList imgSize=\"32 16\" file=\"/O/atlas.png\" textureBasePath=\"/O/f/\">"
               "<Image name=\"a.png\" rect=\"0 0 16 16\"/><Image name=\"b.png\" rect=\"16 0 16 16\"/>"
               "</ImageList>");
    mDir.write("/O/glow.xml", KesselHazardTest::spriteXml({"IDLE"}));
    // Both sprites use the same grey picture, so a difference on the screen can come only from how
    // each is blended. The second lies 4 object units to the right.
    mDir.write("/O/object.hs",
               KesselHazardTest::definitionXml({{"/O/glow.xml"}, {"/O/glow.xml", false, "4 0"}}));
    // The scale of 8 turns the offset of 4 into 32 world units, which puts the glow at x = 16 and
    // the body at x = 48. The test neither updates the emitter nor offers it particles, so it gets
    // no fluids.
    IcyHot emitter(Vector2(16, 32), 0.0f, Vector2(8, 8), nullptr);
    PropertyList list;
    // Keeps the glow's colour white, so that the darkening comes from the grey of the picture
    // alone.
    list.setValueForKey("ShowGlow", 0);
    KesselHazardTest::LoadRecord record;
    emitter.init("/O/object.hs", list, Ostra::makeCallback(&record, &KesselHazardTest::LoadRecord::onLoaded));
    ASSERT_TRUE(record.loaded);

    // 64 units across, centred on (32, 32), so one world unit is one pixel and the positions above
    // can be read as pixel coordinates.
    Ostra::SpriteBatch::setCameraProjectionMatrix(Vector2(32, 32), Vector2(64, 64));
    clear(Ostra::Color(200, 100, 40, 255));
    Ostra::SpriteBatch batch;
    batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    emitter.draw(&batch, false, 0.2f);
    batch.flush();
    drawn();

    // The grey of 128 is a factor of 128 / 255, about 0.5, so (200, 100, 40) becomes about (100,
    // 50, 20). Ordinary blending of an opaque picture would show (128, 128, 128) instead.
    EXPECT_TRUE(near(pixel(16, 32), Ostra::Color(100, 50, 20, 255), 4)) << "glow: the background times one half";
    // The body comes after the glow in the same batch, so this fails if the multiplying blend is
    // still in force when the body is drawn.
    EXPECT_TRUE(near(pixel(48, 32), Ostra::Color(128, 128, 128, 255), 4)) << "body: drawn over the background";
    EXPECT_TRUE(near(pixel(32, 32), Ostra::Color(200, 100, 40, 255), 2)) << "between them: untouched";
}

}  // namespace
