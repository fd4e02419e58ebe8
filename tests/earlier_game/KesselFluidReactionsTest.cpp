// Reactions between the earlier game's five fluids, driven through real fluid
// steps: conversions, water loss, wetting and drying of mud, and the blast of
// contaminated water meeting lava.
#include "KesselWorldStepSupport.h"

#include "earlier_game/world/KesselFluidReactions.h"
#include "earlier_game/world/KesselGameState.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using namespace KesselConstants;
using Kessel::FluidReactions;
using Kessel::Fluids;
using Ostra::AABB;
using Ostra::Vector2;

namespace {

// One step of a sixtieth of a second; the drying expected below, 0.1 / 60, is the share of one
// such step.
constexpr float kStep = 1.0f / 60.0f;

// Runs the reactions on bare fluids without a world. A test calls build() first, places particles
// with add(), and lets fluids->update() find the contacts and call the registered reactions.
class KesselFluidReactionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Ostra::ValueTweaker::resetForTests();
        // The severity is static and shared by all tests in the process, so it is saved here and
        // put back in TearDown.
        mSaved = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    }
    void TearDown() override { Ostra::Logger::mMinimalSeverityToLog = mSaved; }

    // Replaces both the fluids and the reactions, so a loop over cases starts each round with no
    // particles, no volumes and no hooks left from the last.
    void build(bool waterTurnsIntoMud)
    {
        fluids = std::make_unique<Fluids>(20, AABB(Vector2(0, 0), Vector2(50, 50)));
        // Without gravity the particles stay about where a test puts them, and the distance
        // between a pair decides whether it reacts.
        fluids->mGravityDirection = Vector2::Zero;
        reactions = std::make_unique<FluidReactions>();
        // Must be set before registering: the user value of the water and mud pair already depends
        // on it when registerWith returns.
        reactions->mWaterTurnsIntoMud = waterTurnsIntoMud;
        reactions->registerWith(*fluids);
    }

    // Adds a particle at rest, its previous position being the same as its position, with the mass
    // and heat its fluid starts with. The index returned counts within that fluid only.
    int add(int fluid, Vector2 const& at, float dryness = 0.0f)
    {
        return fluids->addParticle(fluid, FluidDescriptions[fluid].particleMass, at, at,
                                   FluidDescriptions[fluid].initialHeat, dryness);
    }

    int live(int fluid) { return fluids->getParticlesForFluid(fluid)->mLiveCount; }
    float dryness(int fluid, int index)
    {
        return Kessel::particleDryness(fluids->getParticlesForFluid(fluid)->mParticles[index]);
    }

    std::unique_ptr<Fluids> fluids;
    std::unique_ptr<FluidReactions> reactions;
    int mSaved = 0;
};

// An empty class of its own, because the tests of one gtest suite must share one fixture class and
// this one needs a world.
class KesselFluidReactionsWorldTest : public KesselTest::WorldStepFixture {};

// One particle of each of two fluids, 1.0 apart, one step: what each pair leaves.
TEST_F(KesselFluidReactionsTest, ReactionTableBetweenTheFiveFluids)
{
    struct Case {
        int a;
        int b;
        float drynessA;
        float drynessB;
        bool intoMud;
        int liveAfter[NUM_FLUID_TYPES];  // steam, water, mud, contaminated, lava
        // Also set when mud is the partner: mud on lava stays mud, yet the step still counts as a
        // loss of water.
        bool waterLost;
        float mudDryness;  // of the mud particle that is second (or only), -1: not checked
    };
    // The two rows of water on dry mud differ only in the flag: without it the water stays and the
    // mud is wetted to 0, with it the water becomes a second mud particle. Steam wets mud just as
    // fully and is not used up. The last rows are pairs that leave each other alone.
    Case const cases[] = {
        {FT_WATER, FT_CONTAMINATED_WATER, 0, 0, false, {0, 0, 0, 2, 0}, true, -1},
        {FT_MUD, FT_CONTAMINATED_WATER, 0, 0, false, {0, 0, 0, 2, 0}, true, -1},
        {FT_WATER, FT_LAVA, 0, 0, false, {0, 0, 0, 0, 1}, true, -1},  // the water boils away
        {FT_MUD, FT_LAVA, 0, 0, false, {0, 0, 1, 0, 1}, true, -1},  // mud warms to about 263 only
        {FT_WATER, FT_MUD, 0, 1, false, {0, 1, 1, 0, 0}, false, 0.0f},
        {FT_WATER, FT_MUD, 0, 1, true, {0, 0, 2, 0, 0}, false, 0.0f},
        {FT_STEAM, FT_MUD, 0, 1, false, {1, 0, 1, 0, 0}, false, 0.0f},
        {FT_STEAM, FT_WATER, 0, 0, false, {1, 1, 0, 0, 0}, false, -1},
        {FT_STEAM, FT_LAVA, 0, 0, false, {1, 0, 0, 0, 1}, false, -1},
        {FT_WATER, FT_WATER, 0, 0, false, {0, 2, 0, 0, 0}, false, -1},
        {FT_CONTAMINATED_WATER, FT_CONTAMINATED_WATER, 0, 0, false, {0, 0, 0, 2, 0}, false, -1},
        {FT_LAVA, FT_LAVA, 0, 0, false, {0, 0, 0, 0, 2}, false, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " with " << c.b << (c.intoMud ? " (water turns into mud)" : ""));
        build(c.intoMud);
        add(c.a, Vector2(20, 20), c.drynessA);
        // In the rows that check dryness the mud is the second particle, so b is its index among
        // the mud. Water turned into mud takes another slot and does not disturb it.
        int const b = add(c.b, Vector2(21, 20), c.drynessB);
        fluids->update(kStep);
        for (int t = 0; t < NUM_FLUID_TYPES; ++t) {
            EXPECT_EQ(live(t), c.liveAfter[t]) << "fluid " << t;
        }
        EXPECT_EQ(reactions->mWaterLost, c.waterLost);
        if (c.mudDryness >= 0.0f) {
            EXPECT_FLOAT_EQ(dryness(FT_MUD, b), c.mudDryness);
        }
    }
}

// The exchange is one-sided: the dry particle gets wetter, while the wet one shows only its own
// drying and pays nothing for it.
TEST_F(KesselFluidReactionsTest, DryMudTakesMoistureFromWetMudStepByStep)
{
    build(false);
    int const dry = add(FT_MUD, Vector2(20, 20), 1.0f);
    int const wet = add(FT_MUD, Vector2(21, 20), 0.0f);
    fluids->update(kStep);
    // The wet one dried by 0.1 / 60 before the reaction; the dry one moved 5 % toward it.
    EXPECT_NEAR(dryness(FT_MUD, dry), 0.95f, 1e-3f);
    // 0.1 / 60 is about 0.0017, so the dry one ends at 1 - 0.05 * (1 - 0.0017), about 0.9501,
    // within the tolerance above.
    EXPECT_NEAR(dryness(FT_MUD, wet), 0.1f / 60.0f, 1e-5f);
    float last = dryness(FT_MUD, dry);
    // The dryness must fall in every further step: the reaction takes nearly 0.05 at first, far
    // more than the 0.0017 that drying could give back.
    for (int k = 0; k < 5; ++k) {
        fluids->update(kStep);
        EXPECT_LT(dryness(FT_MUD, dry), last);
        last = dryness(FT_MUD, dry);
    }
}

TEST_F(KesselFluidReactionsTest, MixSoundsFollowTheReactions)
{
    build(false);
    add(FT_WATER, Vector2(20, 20));
    add(FT_MUD, Vector2(21, 20));
    // The second pair lies 9 away from the first, so both reactions happen in the same step
    // without mixing.
    add(FT_WATER, Vector2(30, 20));
    add(FT_CONTAMINATED_WATER, Vector2(31, 20));
    fluids->update(kStep);
    // The volume is kept under the fluid that the water met, not under water; one step of contact
    // brings it to 0.75. Lava met nothing and stays silent.
    EXPECT_FLOAT_EQ(reactions->mMixSoundVolumes[FT_MUD], 0.75f);
    EXPECT_FLOAT_EQ(reactions->mMixSoundVolumes[FT_CONTAMINATED_WATER], 0.75f);
    EXPECT_FLOAT_EQ(reactions->mMixSoundVolumes[FT_LAVA], 0.0f);
}

TEST_F(KesselFluidReactionsTest, TwoContaminatedDropsOnLavaBlastTwiceButCallTheBombOnce)
{
    build(false);
    Ostra::ParticleSet effects(64);
    reactions->mEffectParticles = &effects;
    int bombCalls = 0;
    // Starts as true so that the false expected below can only come from the callback's data.
    bool bombWasObject = true;
    struct Bomb {
        int* calls;
        bool* wasObject;
        // The data points to a bool that tells whether an object caused the blast; for a blast
        // between fluids it is false.
        void hit(void* data)
        {
            ++*calls;
            *wasObject = *static_cast<bool*>(data);
        }
    } bomb{&bombCalls, &bombWasObject};
    reactions->mBombCallback = Ostra::makeCallback(&bomb, &Bomb::hit);
    std::vector<Vector2> cleared, reported, pushed;
    // The three hooks record where each blast happened and check the radius and power they are
    // handed, so a missing or doubled call shows in the sizes of the lists.
    reactions->mClearTerrain = [&](Vector2 const& at, float radius) {
        cleared.push_back(at);
        EXPECT_FLOAT_EQ(radius, 6.0f);
    };
    reactions->mNotifyExplosion = [&](Vector2 const& at) { reported.push_back(at); };
    reactions->mApplyBombForce = [&](Vector2 const& at, float radius, float power) {
        pushed.push_back(at);
        EXPECT_FLOAT_EQ(radius, 6.0f);
        EXPECT_FLOAT_EQ(power, 400.0f);
    };

    add(FT_CONTAMINATED_WATER, Vector2(10, 20));
    add(FT_LAVA, Vector2(11, 20));
    // 30 away from the first pair, so neither blast can remove the particles of the other and two
    // separate ones must follow.
    add(FT_CONTAMINATED_WATER, Vector2(40, 20));
    add(FT_LAVA, Vector2(41, 20));
    int const far = add(FT_WATER, Vector2(10, 30));   // 10 away: outside the 1.8 kill radius
    fluids->update(kStep);

    // The bomb callback comes once for the step, however many pairs blew up in it, while the hooks
    // for terrain, report and force come once for each blast.
    EXPECT_EQ(bombCalls, 1);
    EXPECT_FALSE(bombWasObject);
    EXPECT_EQ(cleared.size(), 2u);
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(pushed.size(), 2u);
    // The blast sits midway between the two particles: 10 and 11 give 10.5. The tolerance allows
    // for the little they move within the step.
    EXPECT_NEAR(cleared[0].X, 10.5f, 0.05f);
    EXPECT_EQ(live(FT_CONTAMINATED_WATER), 0);
    EXPECT_EQ(live(FT_LAVA), 0);
    EXPECT_TRUE(fluids->getParticlesForFluid(FT_WATER)->mParticles[far].mAlive);
    EXPECT_GT(effects.mLiveCount, 0);
}

// build() sets neither the effect particles nor any hook, so the blast has to cope with each of
// them being absent and still remove both fluids.
TEST_F(KesselFluidReactionsTest, WithoutHooksOrEffectsTheBlastStillRemovesParticles)
{
    build(false);
    add(FT_CONTAMINATED_WATER, Vector2(10, 20));
    add(FT_LAVA, Vector2(11, 20));
    fluids->update(kStep);
    EXPECT_EQ(live(FT_CONTAMINATED_WATER), 0);
    EXPECT_EQ(live(FT_LAVA), 0);
}

TEST_F(KesselFluidReactionsTest, RegistrationCoversTheEightPairsWithTheirUserValues)
{
    struct Pair {
        int a;
        int b;
        int userValue;  // -1: 1 when water turns into mud, else 0
    };
    Pair const pairs[] = {
        {FT_WATER, FT_CONTAMINATED_WATER, 1}, {FT_WATER, FT_LAVA, 0}, {FT_CONTAMINATED_WATER, FT_LAVA, 4},
        {FT_MUD, FT_CONTAMINATED_WATER, 1},   {FT_MUD, FT_LAVA, 0},   {FT_MUD, FT_MUD, 0},
        {FT_WATER, FT_MUD, -1},               {FT_STEAM, FT_MUD, 0},
    };
    for (bool intoMud : {false, true}) {
        SCOPED_TRACE(intoMud ? "water turns into mud" : "water stays water");
        build(intoMud);
        EXPECT_EQ(fluids->mCollisionBehaviors.size(), 8u);
        int listed = 0;
        for (Pair const& pair : pairs) {
            // The table is looked up by fluid in either order, and both entries must point to the
            // same behaviour, so a pair reacts alike whichever particle comes first.
            Fluids::CollisionBehavior* behavior = fluids->mCollisionTable[pair.a][pair.b];
            ASSERT_NE(behavior, nullptr) << pair.a << " with " << pair.b;
            EXPECT_EQ(fluids->mCollisionTable[pair.b][pair.a], behavior);
            EXPECT_EQ(behavior->userValue, pair.userValue >= 0 ? pair.userValue : (intoMud ? 1 : 0));
            EXPECT_TRUE(behavior->callback.get() != nullptr);
        }
        // Counts the filled entries of the whole table, which would reveal a pair registered
        // beyond those listed: 7 * 2 + 1 = 15.
        for (int a = 0; a < NUM_FLUID_TYPES; ++a) {
            for (int b = 0; b < NUM_FLUID_TYPES; ++b) {
                listed += fluids->mCollisionTable[a][b] ? 1 : 0;
            }
        }
        // Seven pairs of two fluids both ways and mud with itself: nothing else reacts.
        EXPECT_EQ(listed, 15);
    }
}

// Each reaction's burst of effect particles, by texture, and the mix sound it fades in.
TEST_F(KesselFluidReactionsTest, EachReactionLeavesItsBurstOfEffectParticles)
{
    // Builds the expected number of particles for each texture from a few pairs of texture and
    // count; textures not named are expected 0 times. 33 entries cover the indices 0 to 32.
    auto counts = [](std::initializer_list<std::pair<int, int>> entries) {
        std::array<int, 33> c{};
        for (auto const& e : entries) {
            c[static_cast<size_t>(e.first)] = e.second;
        }
        return c;
    };
    struct Row {
        char const* what;
        int a;
        int b;
        // The fluid whose mix sound is raised, or -1 for the blast, which raises none.
        int mixSound;
        std::array<int, 33> fixed;  // 25 stands for any of 25..27; 23 for 23 or 24 in the blast
        int extra;                  // the coin-flipped extra particle's texture, or -1
    };
    // Water and mud leave the same burst, both in contaminated water and on lava. Only the
    // splashes and the blast have the extra particle that may or may not appear.
    Row const rows[] = {
        {"splash of water in contaminated water", FT_WATER, FT_CONTAMINATED_WATER, FT_CONTAMINATED_WATER,
         counts({{23, 3}, {28, 1}}), 28},
        {"splash of mud in contaminated water", FT_MUD, FT_CONTAMINATED_WATER, FT_CONTAMINATED_WATER,
         counts({{23, 3}, {28, 1}}), 28},
        {"steam of water on lava", FT_WATER, FT_LAVA, FT_LAVA, counts({{24, 1}, {30, 1}, {25, 1}}), -1},
        {"steam of mud on lava", FT_MUD, FT_LAVA, FT_LAVA, counts({{24, 1}, {30, 1}, {25, 1}}), -1},
        {"blast of contaminated water on lava", FT_CONTAMINATED_WATER, FT_LAVA, -1,
         counts({{23, 3}, {28, 1}, {25, 2}, {32, 4}}), 28},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        build(false);
        Ostra::ParticleSet effects(64);
        reactions->mEffectParticles = &effects;
        add(row.a, Vector2(20, 20));
        add(row.b, Vector2(21, 20));
        fluids->update(kStep);

        std::array<int, 33> seen{};
        int flashes = 0;
        // The last index is itself to be visited, hence <=, and dead slots may lie before it.
        for (int i = 0; i <= effects.getLastIndexToVisit(); ++i) {
            Ostra::Particle const& p = effects.mParticles[static_cast<size_t>(i)];
            if (!p.mAlive) {
                continue;
            }
            // These bounds also keep the index into seen within its 33 entries, so they must stop
            // the test rather than just report.
            ASSERT_GE(p.mTextureIndex, 23);
            ASSERT_LE(p.mTextureIndex, 32);
            int texture = p.mTextureIndex;
            // The texture is picked at random from 25 to 27, so the three are counted together
            // under 25, where the table expects them.
            if (texture >= 25 && texture <= 27) {
                texture = 25;
            }
            // Only the blast picks between 23 and 24; on the steam rows 24 is a particle of its
            // own and must keep its own count.
            if (row.a == FT_CONTAMINATED_WATER && texture == 24) {
                texture = 23;
            }
            ++seen[static_cast<size_t>(texture)];
            if (p.mTextureIndex == 32) {
                ++flashes;
                EXPECT_FLOAT_EQ(p.mMass, 0.1f);
                EXPECT_FALSE(p.mFlag) << "a flash stays where it is";
                EXPECT_GE(p.mEndSize.X, 9.0f);
                EXPECT_LE(p.mEndSize.X, 10.0f);
            }
        }
        for (int t = 0; t < 33; ++t) {
            // The extra particle widens the range for its texture alone: a splash may show texture
            // 28 once or twice, but texture 23 exactly three times.
            int const extra = t == row.extra ? 1 : 0;
            EXPECT_GE(seen[static_cast<size_t>(t)], row.fixed[static_cast<size_t>(t)]) << "texture " << t;
            EXPECT_LE(seen[static_cast<size_t>(t)], row.fixed[static_cast<size_t>(t)] + extra) << "texture " << t;
        }
        for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
            // With mixSound at -1 no fluid matches, so the blast row expects silence from all
            // five.
            EXPECT_FLOAT_EQ(reactions->mMixSoundVolumes[f], f == row.mixSound ? 0.75f : 0.0f) << "mix sound " << f;
        }
        // The reactions outlive this round's effect set, so the pointer is cleared before the set
        // goes out of scope.
        reactions->mEffectParticles = nullptr;
    }
}

// In a level: the blast of contaminated water on lava counts as a mixing
// explosion in the goal state, and the world's fades and flags follow the reactions.
TEST_F(KesselFluidReactionsWorldTest, AWorldReportsTheBlastAndTakesOverWaterLossAndMixSounds)
{
    // An open level without gravity; the pair that blasts and the pair that only mixes lie 12
    // apart, so one step shows both outcomes.
    Kessel::World& w = make(30, 30, '.');
    w.mFluids->mGravityDirection = Vector2::Zero;
    add(FT_CONTAMINATED_WATER, Vector2(-5, 0));
    add(FT_LAVA, Vector2(-4, 0));
    add(FT_WATER, Vector2(8, 0));
    add(FT_CONTAMINATED_WATER, Vector2(9, 0));
    w.update(kStep);
    // A blast between fluids has its own counter; the one for bombs must stay at 0.
    EXPECT_EQ(w.mGameState->mMixingExplosions, 1);
    EXPECT_EQ(w.mGameState->mBombExplosions, 0);
    EXPECT_TRUE(w.mWaterLost);
    // Only above 0 is asked here, since the world keeps its own volume and fades it towards what
    // the reactions give.
    EXPECT_GT(w.mMixSoundVolumes[FT_CONTAMINATED_WATER], 0.0f);
    // The water is gone because it turned into contaminated water, the lava because the blast
    // removed it.
    EXPECT_EQ(live(FT_WATER), 0);
    EXPECT_EQ(live(FT_LAVA), 0);
}

}  // namespace
