// Bubbles in the fluids: the texture tables, ambient spawning in crowded cells
// every 22nd frame, the bubbles released by fast head-on pairs, rising and
// swaying inside their own fluid, and quick fading once outside it. No GL: the
// bubble set lives and moves without a graphics context. rand() is seeded so
// every run draws the same numbers.
#include "game/world/Fluids.h"

#include "Ostra/Data/ValueTweaker.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using Ostra::AABB;
using Ostra::FluidParticle;
using Ostra::Particle;
using Ostra::ValueTweaker;
using Ostra::Vector2;
using Tarrow::Fluids;
using Tarrow::GridCell;
using Tarrow::ParticleDescription;

namespace {

// The simulation is stepped in two ways here, both with this length: update() is a fixed step that
// lists particles in their cells and lets fast pairs release bubbles, while updatePerFrame()
// spawns, moves and ages the bubbles. Forces therefore show up in positions as force times kDt
// squared, about 1/3600.
constexpr float kDt = 1.0f / 60.0f;

// Fixture that builds a small level and reaches into the fluids' members directly. The order of
// calls matters: make() first, since the other helpers use the level it creates, then fill(), then
// listParticles(), because a frame reads the cell lists that the fixed step fills.
class FluidsBubblesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ValueTweaker::resetForTests();
        for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
            // The description table is global and tests write into it, so a copy is kept. Without
            // it, a bubble chance of 1 set by one test would carry over into the next.
            mSaved[f] = TC::FluidDescriptions[f];
        }
        std::srand(1234);
    }

    void TearDown() override
    {
        // The level goes first, so that it never outlives the table and tweaker state it was built
        // with.
        fluids.reset();
        for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
            TC::FluidDescriptions[f] = mSaved[f];
        }
        ValueTweaker::resetForTests();
    }

    // A level of columns x rows cells of 2.5 (the default h), gravity off so
    // that nothing moves unless a test moves it.
    void make(int columns, int rows)
    {
        // The new level is built before the old one is released, so a test that calls make() in a
        // loop briefly holds two. References taken from the old level are dead afterwards.
        fluids = std::make_unique<Fluids>(TC::NUM_PARTICLES,
                                          AABB(Vector2(0, 0), Vector2(2.5f * columns, 2.5f * rows)));
        fluids->mGravityDirection = Vector2::Zero;
    }

    // `count` particles of `fluid` spread a little inside cell (column, row).
    void fill(int column, int row, int fluid, int count, float temperature = 0.0f)
    {
        // Particles sit on a 3 x 3 pattern with a pitch of 0.3 around the centre: i = 0 lands at
        // (-0.3, -0.3), i = 4 at the centre itself. Up to nine stay well inside a 2.5 cell; a
        // count of 0 adds nothing. Two fluids filled into one cell share the same spots.
        Vector2 const centre = fluids->mGrid->getCellPos(GridCell(column, row));
        for (int i = 0; i < count; ++i) {
            Vector2 const at = centre + Vector2(0.3f * static_cast<float>(i % 3) - 0.3f,
                                                0.3f * static_cast<float>(i / 3) - 0.3f);
            // addParticle reports failure with a negative index. The assertion leaves only this
            // helper, not the calling test, but the test is still marked as failed.
            ASSERT_GE(fluids->addParticle(fluid, TC::FluidDescriptions[fluid].mass, at, temperature), 0);
        }
    }

    // One fixed step enters every particle in its cell list.
    void listParticles() { fluids->update(kDt); }

    Ostra::ParticleSet& bubbles() { return *fluids->mBubbles; }

    // A bubble of texture `texture` at `position` with `lifetime` left.
    int addBubble(Vector2 position, int texture, float lifetime, bool floats)
    {
        int index = -1;
        // The same point is passed as current and previous position, so the bubble starts at rest.
        // Whatever it moves later comes from the forces of the frame, which lets tests compute the
        // displacement exactly.
        EXPECT_TRUE(bubbles().addParticle(1.0f, position, position, 0.0f, Vector2(1, -1), Vector2::Zero,
                                          Vector2::Zero, lifetime, 0.0f, texture, index));
        // The flag decides whether the bubble rises and sways; with it off, only the surrounding
        // fluid moves the bubble.
        bubbles().mParticles[index].mFlag = floats;
        return index;
    }

    // The live bubbles' kinds, in slot order.
    std::vector<int> liveKinds()
    {
        std::vector<int> kinds;
        // The bound is inclusive, and slots below it may hold dead bubbles, hence the mAlive
        // check.
        for (int i = 0; i <= bubbles().getLastIndexToVisit(); ++i) {
            if (bubbles().mParticles[i].mAlive) {
                kinds.push_back(fluids->mBubbleTextureKinds.at(bubbles().mParticles[i].mTextureIndex));
            }
        }
        return kinds;
    }

    std::unique_ptr<Fluids> fluids;
    TC::FluidDescription mSaved[TC::NUM_FLUID_TYPES];
};

// The lists go from kind to textures, the second table from texture back to kind, and the two must
// agree. A missing entry in the second makes at() throw, which fails the test.
TEST_F(FluidsBubblesTest, ConstructionMakesTheSetAndTextureTablesWithoutGL)
{
    make(2, 2);
    ASSERT_NE(fluids->mBubbles, nullptr);
    EXPECT_EQ(bubbles().mCapacity, 100);
    EXPECT_FLOAT_EQ(bubbles().mIntegrator.mDamping, 0.05f);
    EXPECT_EQ(fluids->mBubbleFrameCounter, 0);
    EXPECT_FALSE(fluids->mGraphicsReady);
    EXPECT_EQ(fluids->mVertexBuffer, 0u);

    // Indexed by kind: steam, water, then ooze at zero, cold and hot. Texture numbers don't follow
    // that order: water owns 0 to 2, steam 3 to 6. The lists hold 4 + 3 + 5 + 5 + 5 = 22 textures
    // without overlap, which is the table size checked below.
    std::vector<int> const expected[5] = {
        {3, 4, 5, 6}, {0, 1, 2}, {7, 8, 9, 10, 11}, {12, 13, 14, 15, 16}, {17, 18, 19, 20, 21}};
    for (int kind = 0; kind < 5; ++kind) {
        EXPECT_EQ(fluids->mBubbleTextureLists[kind], expected[kind]) << "kind " << kind;
        for (int texture : expected[kind]) {
            EXPECT_EQ(fluids->mBubbleTextureKinds.at(texture), kind);
        }
    }
    EXPECT_STREQ(Fluids::kBubbleTextureFiles[9], "part_sludge_bubble_4.png");
    EXPECT_EQ(fluids->mBubbleTextures.size(), 22u);
}

// Temperature matters for ooze alone. Exactly 0 is a kind of its own, and as little as 0.1 to
// either side already changes it, whereas steam and water keep theirs at 5 degrees either way.
TEST_F(FluidsBubblesTest, KindOfAParticleFollowsFluidAndOozeTemperature)
{
    EXPECT_EQ(Fluids::bubbleKindFor(TC::FT_STEAM, 5.0f), 0);
    EXPECT_EQ(Fluids::bubbleKindFor(TC::FT_WATER, -5.0f), 1);
    EXPECT_EQ(Fluids::bubbleKindFor(TC::FT_BLACK_OOZE, 0.0f), 2);
    EXPECT_EQ(Fluids::bubbleKindFor(TC::FT_BLACK_OOZE, -0.1f), 3);
    EXPECT_EQ(Fluids::bubbleKindFor(TC::FT_BLACK_OOZE, 0.1f), 4);
}

TEST_F(FluidsBubblesTest, AmbientBubblesSpawnOnEvery22ndFrameOnly)
{
    // A chance of 1 takes luck out of the spawn, so the counts below can be exact. It is set
    // before make() so that the level is built with it.
    TC::FluidDescriptions[TC::FT_WATER].ambientBubbleChance = 1.0f;
    make(3, 3);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Three particles of one fluid are the fewest that make a cell crowded; two are not
            // enough.
            fill(column, row, TC::FT_WATER, 3);
        }
    }
    listParticles();

    // Frames that took no time count like the others, and spawn like them
    // (frames 0, 22 and 44 are among them).
    std::vector<int> spawnFrames;
    int live = 0;
    for (int frame = 0; frame < 50; ++frame) {
        fluids->updatePerFrame(frame % 11 == 0 ? 0.0f : kDt);
        // A rise in the live count marks a spawning frame. The count is taken anew after each
        // frame, so bubbles dying in between can't hide a later rise.
        if (bubbles().mLiveCount > live) {
            spawnFrames.push_back(frame);
            EXPECT_EQ(bubbles().mLiveCount - live, 9) << "one per crowded cell, frame " << frame;
        }
        live = bubbles().mLiveCount;
    }
    EXPECT_EQ(spawnFrames, (std::vector<int>{0, 22, 44}));
    for (int i = 0; i <= bubbles().getLastIndexToVisit(); ++i) {
        Particle const& bubble = bubbles().mParticles[i];
        if (bubble.mAlive) {
            // All three spawning frames lasted zero seconds. A division by the frame time while
            // spawning or stepping would leave infinity or NaN in the positions, and it would show
            // up here.
            EXPECT_TRUE(std::isfinite(bubble.mPosition.X) && std::isfinite(bubble.mPosition.Y)) << i;
            EXPECT_TRUE(std::isfinite(bubble.mOldPosition.X) && std::isfinite(bubble.mOldPosition.Y)) << i;
        }
    }

    // Fixed steps between frames do not move the schedule.
    for (int step = 0; step < 5; ++step) {
        fluids->update(kDt);
    }
    // The counter starts at 0, goes up once per frame and wraps at 22, so after 50 frames it
    // stands at 6. The five fixed steps must leave it there.
    EXPECT_EQ(fluids->mBubbleFrameCounter, 50 % 22);
}

TEST_F(FluidsBubblesTest, AFullBubbleSetSkipsNewBubblesAndTheSetSaysSo)
{
    TC::FluidDescriptions[TC::FT_WATER].ambientBubbleChance = 1.0f;
    make(3, 3);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            fill(column, row, TC::FT_WATER, 3);
        }
    }
    listParticles();
    // The set is topped up before every frame, so each spawning frame (0, 22,
    // 44, ...) finds it full; the long-lived bubbles already in it stay.
    int spawningFrames = 0;
    std::string const log = OstraTest::captureLog([&] {
        for (int frame = 0; frame < 50; ++frame) {
            // The fillers live 100 seconds while an ambient bubble gets at most 5, so a total
            // lifetime under 50 in any slot would mean that a new bubble had pushed a filler out.
            // The point (1, 1) lies in the water of cell (0, 0), so the fillers aren't cut short
            // for being outside their fluid.
            while (bubbles().mLiveCount < Fluids::kMaxBubbles) {
                addBubble(Vector2(1, 1), 0, 100.0f, false);
            }
            // Read before the frame runs, since the frame itself advances the counter; 0 at this
            // point means the frame is about to spawn.
            spawningFrames += fluids->mBubbleFrameCounter == 0 ? 1 : 0;
            fluids->updatePerFrame(kDt);
            for (int i = 0; i < Fluids::kMaxBubbles; ++i) {
                ASSERT_GT(bubbles().mParticles[i].mTotalLifetime, 50.0f) << "frame " << frame << " slot " << i;
            }
        }
    }, Ostra::Logger::SV_INFO);
    EXPECT_EQ(spawningFrames, 3);
    EXPECT_EQ(bubbles().mLiveCount, Fluids::kMaxBubbles);
    // One refusal per crowded cell on each spawning frame.
    size_t refusals = 0;
    for (size_t at = log.find("No more free particles!!!"); at != std::string::npos;
         at = log.find("No more free particles!!!", at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 3u * 9u) << log;
}

TEST_F(FluidsBubblesTest, AmbientBubbleIsPlacedSizedAndTimedByTheRules)
{
    TC::FluidDescriptions[TC::FT_WATER].ambientBubbleChance = 1.0f;
    make(3, 3);
    // The only crowded cell is the middle one, so exactly one bubble appears, and it takes slot 0.
    fill(1, 1, TC::FT_WATER, 4);
    listParticles();
    // The cell's mean velocity gives the bubble its first displacement.
    for (int i = 0; i <= fluids->mFluids[TC::FT_WATER].particles->getLastIndexToVisit(); ++i) {
        // Every particle gets the same velocity, so the mean is (3, -1) however many there are. It
        // is written after the fixed step, which could otherwise change it.
        fluids->mFluids[TC::FT_WATER].particles->mParticles[i].mVelocity = Vector2(3, -1);
    }
    // Capture the bubble as it was added: only its spawn is under test.
    fluids->mBubbles->mIntegrator.mDamping = 0.0f;
    // With no damping the first step keeps the spawn displacement whole, and the previous position
    // becomes the spawn point.
    fluids->updatePerFrame(kDt);

    ASSERT_EQ(bubbles().mLiveCount, 1);
    Particle const& b = bubbles().mParticles[0];
    // After its first step the previous position is where it was placed.
    Vector2 const centre = fluids->mGrid->getCellPos(GridCell(1, 1));
    float const half = fluids->mGrid->cellWidthAbs / 2.0f;
    Vector2 const offset = b.mOldPosition - centre;
    // A single draw serves both axes, so the bubble is placed at the centre or at one of two
    // opposite corners: -1.25, 0 or 1.25 on both axes for a cell 2.5 wide.
    EXPECT_FLOAT_EQ(offset.X, offset.Y) << "one offset for both axes";
    EXPECT_TRUE(std::fabs(offset.X) < 1e-5f || std::fabs(std::fabs(offset.X) - half) < 1e-5f) << offset.X;
    // It moved by twice the cell's mean velocity per frame, give or take this frame's forces.
    Vector2 const moved = b.mPosition - b.mOldPosition;
    // 3 / 60 * 2 gives 0.1 in x, and -1 / 60 * 2 about -0.033 in y. The tolerance leaves room for
    // the rise, sway and carrying forces of this one frame.
    EXPECT_NEAR(moved.X, 3.0f * kDt * 2.0f, 0.01f);
    EXPECT_NEAR(moved.Y, -1.0f * kDt * 2.0f, 0.01f);
    EXPECT_TRUE(b.mTextureIndex == 1 || b.mTextureIndex == 2) << "water's ambient slots 1..2";
    EXPECT_GE(b.mSize.X, 0.6f);
    EXPECT_LE(b.mSize.X, 2.0f);
    // Bubbles carry a negative height of the same magnitude as their width.
    EXPECT_FLOAT_EQ(b.mSize.Y, -b.mSize.X);
    EXPECT_GE(b.mTotalLifetime, 2.0f);
    EXPECT_LE(b.mTotalLifetime, 5.0f);
    EXPECT_FLOAT_EQ(b.mFadeInTime, 0.5f);
    EXPECT_FLOAT_EQ(b.mFadeOutTime, 0.5f);
    EXPECT_TRUE(b.mFlag) << "water bubbles float";
}

// How many particles of each fluid share the one cell, and which bubble kind must come of it.
struct CellCase {
    char const* name;
    int steam;
    int water;
    int ooze;
    float oozeTemperature;
    int expectedKind;  // -1: no bubble
};

// The base fixture is already a testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class FluidsBubbleCellTest : public FluidsBubblesTest, public testing::WithParamInterface<CellCase> {};

TEST_P(FluidsBubbleCellTest, DominantFluidDecidesTheBubble)
{
    CellCase const& c = GetParam();
    TC::FluidDescriptions[TC::FT_WATER].ambientBubbleChance = 1.0f;
    TC::FluidDescriptions[TC::FT_BLACK_OOZE].ambientBubbleChance = 1.0f;
    // With a single cell there is at most one bubble per spawning frame, and the first frame after
    // make() is one, as the counter starts at 0.
    make(1, 1);
    fill(0, 0, TC::FT_STEAM, c.steam);
    fill(0, 0, TC::FT_WATER, c.water);
    fill(0, 0, TC::FT_BLACK_OOZE, c.ooze, c.oozeTemperature);
    listParticles();
    fluids->updatePerFrame(kDt);
    if (c.expectedKind < 0) {
        EXPECT_EQ(bubbles().mLiveCount, 0);
    } else {
        EXPECT_EQ(liveKinds(), std::vector<int>{c.expectedKind});
    }
}

// The most numerous fluid decides, and it must reach three by itself: two of each makes six
// particles but no bubble. On a tie ooze wins over water and water over steam. For ooze the
// temperature then picks between kinds 2, 3 and 4.
INSTANTIATE_TEST_SUITE_P(
    FluidsBubbles, FluidsBubbleCellTest,
    testing::Values(CellCase{"WaterAndOozeTieGoesToOoze", 0, 3, 3, 0.0f, 2},
                    CellCase{"WaterAndSteamTieGoesToWater", 3, 3, 0, 0.0f, 1},
                    CellCase{"TwoOfEachIsNotCrowded", 2, 2, 2, 0.0f, -1},
                    CellCase{"SteamNeverBubbles", 6, 0, 0, 0.0f, -1},
                    CellCase{"ColdOoze", 0, 0, 3, -1.0f, 3},
                    CellCase{"HotOoze", 0, 1, 4, 1.0f, 4}),
    [](testing::TestParamInfo<CellCase> const& info) { return std::string(info.param.name); });

// Each bad range comes down to a single slot, so the result doesn't depend on the random draw:
// 2..1 gives slot 2, 5..7 the last slot, which is 2, and -3..-3 the first. For water, slot and
// texture number are the same.
TEST_F(FluidsBubblesTest, BadSlotRangesStayInsideTheKindsTextures)
{
    struct Case {
        int first;
        int last;
        int expectedTexture;
    };
    // An empty range would divide by zero; slots past the list would pick
    // another kind's picture. Water's list is textures 0, 1, 2.
    Case const cases[] = {{2, 1, 2}, {5, 7, 2}, {-3, -3, 0}};
    for (Case const& c : cases) {
        TC::FluidDescriptions[TC::FT_WATER].ambientBubbleChance = 1.0f;
        TC::FluidDescriptions[TC::FT_WATER].ambientBubbleFirst = c.first;
        TC::FluidDescriptions[TC::FT_WATER].ambientBubbleLast = c.last;
        // The level is rebuilt for each case, which also puts the frame counter back to 0, so the
        // one frame below spawns.
        make(1, 1);
        fill(0, 0, TC::FT_WATER, 3);
        listParticles();
        fluids->updatePerFrame(kDt);
        ASSERT_EQ(bubbles().mLiveCount, 1) << c.first << ".." << c.last;
        EXPECT_EQ(bubbles().mParticles[0].mTextureIndex, c.expectedTexture) << c.first << ".." << c.last;
    }
}

// Velocities of two particles of one fluid, and whether and where their meeting releases a bubble.
struct CollisionCase {
    char const* name;
    Vector2 velocityA;
    Vector2 velocityB;
    int fluid;
    float temperature;
    bool expectBubble;
    bool atB;  // at B (the faster) rather than A
};

class FluidsCollisionBubbleTest : public FluidsBubblesTest, public testing::WithParamInterface<CollisionCase> {};

TEST_P(FluidsCollisionBubbleTest, FastOpposingPairsRelease)
{
    CollisionCase const& c = GetParam();
    make(4, 4);
    fluids->mFluids[c.fluid].description.collisionBubbleChance = 1.0f;
    // The two are 1 apart, well within the default h of 2.5, but in neighbouring columns: 4 / 2.5
    // falls in column 1 and 5 / 2.5 in column 2. The pair has to be found across a cell border.
    Vector2 const posA(4.0f, 5.0f);
    Vector2 const posB(5.0f, 5.0f);
    // The previous position is set back by one step of travel, so position and velocity tell the
    // same story: at speed 10 that is 10 / 60, or about 0.17. mVelocity is then written as well,
    // as it is a separate field.
    int const a = fluids->addParticle(c.fluid, 1.0f, posA, posA - c.velocityA * kDt, c.temperature);
    int const b = fluids->addParticle(c.fluid, 1.0f, posB, posB - c.velocityB * kDt, c.temperature);
    FluidParticle& A = fluids->mFluids[c.fluid].particles->mParticles[a];
    FluidParticle& B = fluids->mFluids[c.fluid].particles->mParticles[b];
    A.mVelocity = c.velocityA;
    B.mVelocity = c.velocityB;
    // A copy, not a reference: the step below may move the particle, while the bubble must match
    // it as it was before the step. The comparisons are exact for that reason.
    FluidParticle const source = c.atB ? B : A;

    fluids->update(kDt);

    if (!c.expectBubble) {
        EXPECT_EQ(bubbles().mLiveCount, 0);
        return;
    }
    ASSERT_EQ(bubbles().mLiveCount, 1);
    Particle const& bubble = bubbles().mParticles[0];
    EXPECT_EQ(bubble.mPosition.X, source.mPosition.X);
    EXPECT_EQ(bubble.mPosition.Y, source.mPosition.Y);
    EXPECT_EQ(bubble.mOldPosition.X, source.mOldPosition.X) << "inherits the Verlet velocity";
    EXPECT_EQ(bubble.mOldPosition.Y, source.mOldPosition.Y);
    EXPECT_GE(bubble.mSize.X, 1.0f);
    EXPECT_LE(bubble.mSize.X, 2.0f);
    EXPECT_FLOAT_EQ(bubble.mSize.Y, -bubble.mSize.X);
    // An end size of zero means the bubble shrinks away over its life.
    EXPECT_EQ(bubble.mEndSize.X, 0.0f);
    EXPECT_EQ(bubble.mEndSize.Y, 0.0f);
    // Only a fixed step has run, and it doesn't age bubbles, so the remaining life is still the
    // full one that was drawn.
    EXPECT_GE(bubble.mLifetime, 0.4f);
    EXPECT_LE(bubble.mLifetime, 1.5f);
    int const kind = Fluids::bubbleKindFor(c.fluid, c.temperature);
    EXPECT_EQ(fluids->mBubbleTextureKinds.at(bubble.mTextureIndex), kind);
    int const first = fluids->mFluids[c.fluid].description.collisionBubbleFirst;
    int const last = fluids->mFluids[c.fluid].description.collisionBubbleLast;
    std::vector<int> const& list = fluids->mBubbleTextureLists[kind];
    // First and last are slots in the kind's list, not texture numbers. The textures of a kind are
    // consecutive, so comparing against both ends is enough.
    EXPECT_GE(bubble.mTextureIndex, list[first]);
    EXPECT_LE(bubble.mTextureIndex, list[last]);
}

// The dot product of the velocities must not be positive: -50 for HeadOnFastA and 0 for
// CrossingCounts release, 80 for SameWayNever and 18 for ColdOoze don't. One of the two must also
// be fast: 5 against 5 is too slow, while 7 suffices. The bubble goes to the faster particle, and
// to B at equal speed, as in CrossingCounts.
INSTANTIATE_TEST_SUITE_P(
    FluidsBubbles, FluidsCollisionBubbleTest,
    testing::Values(CollisionCase{"HeadOnFastA", Vector2(10, 0), Vector2(-5, 0), TC::FT_WATER, 0, true, false},
                    CollisionCase{"HeadOnFastB", Vector2(3, 0), Vector2(-7, 0), TC::FT_WATER, 0, true, true},
                    CollisionCase{"CrossingCounts", Vector2(0, 7), Vector2(7, 0), TC::FT_WATER, 0, true, true},
                    CollisionCase{"SameWayNever", Vector2(10, 0), Vector2(8, 1), TC::FT_WATER, 0, false, false},
                    CollisionCase{"BothSlowNever", Vector2(5, 0), Vector2(-5, 0), TC::FT_WATER, 0, false, false},
                    CollisionCase{"SteamNever", Vector2(10, 0), Vector2(-10, 0), TC::FT_STEAM, 0, false, false},
                    CollisionCase{"HotOoze", Vector2(10, 0), Vector2(-5, 0), TC::FT_BLACK_OOZE, 2, true, false},
                    CollisionCase{"ColdOoze", Vector2(-2, 0), Vector2(-9, 0), TC::FT_BLACK_OOZE, -2, false,
                                  false},
                    CollisionCase{"ColdOozeOpposed", Vector2(2, 0), Vector2(-9, 0), TC::FT_BLACK_OOZE, -2, true,
                                  true}),
    [](testing::TestParamInfo<CollisionCase> const& info) { return std::string(info.param.name); });

TEST_F(FluidsBubblesTest, CollisionChanceIsTheFirstRandomDraw)
{
    // Seeds that give a first draw on either side of water's chance of 0.1.
    int seen[2] = {0, 0};
    // The loop ends as soon as both outcomes have been met; the checks after it make sure that 39
    // seeds were enough to do so.
    for (unsigned seed = 1; seed < 40 && (seen[0] == 0 || seen[1] == 0); ++seed) {
        std::srand(seed);
        // The draw runs from 0 to 1 in steps of 0.0001, so about one seed in ten is lucky.
        bool const lucky = static_cast<float>(std::rand() % 10001) * 0.0001f <= 0.1f;
        // Seeded again because the prediction used up the first number. The prediction holds only
        // while neither make(), addParticle() nor the step draws a number before the collision
        // chance, so a new rand() call on that path breaks this test.
        std::srand(seed);
        make(4, 4);
        fluids->addParticle(TC::FT_WATER, 1.0f, Vector2(4, 5), 0.0f);
        fluids->addParticle(TC::FT_WATER, 1.0f, Vector2(5, 5), 0.0f);
        fluids->mFluids[TC::FT_WATER].particles->mParticles[0].mVelocity = Vector2(10, 0);
        fluids->mFluids[TC::FT_WATER].particles->mParticles[1].mVelocity = Vector2(-10, 0);
        fluids->update(kDt);
        EXPECT_EQ(bubbles().mLiveCount, lucky ? 1 : 0) << "seed " << seed;
        ++seen[lucky ? 1 : 0];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

TEST_F(FluidsBubblesTest, FloatingBubbleRisesAndSwaysInItsOwnFluid)
{
    make(3, 3);
    // One particle is enough for the cell to count as water, so the bubbles keep their life.
    fill(1, 1, TC::FT_WATER, 1);
    listParticles();
    fluids->mBubbleFrameCounter = 1;  // no ambient spawning in this frame
    Vector2 const start = fluids->mGrid->getCellPos(GridCell(1, 1));
    float const life = 1.3f;
    // Textures 0 and 1 both belong to water, so the two bubbles differ only in the floating flag.
    int const floating = addBubble(start, 0, life, true);
    int const sinking = addBubble(start, 1, life, false);

    fluids->updatePerFrame(kDt);

    TC::FluidDescription const& water = TC::FluidDescriptions[TC::FT_WATER];
    Particle const& f = bubbles().mParticles[floating];
    // From rest, one step moves a bubble by acceleration times kDt squared.
    EXPECT_NEAR(f.mPosition.Y - start.Y, water.bubbleRiseForce * kDt * kDt, 1e-5f);
    // The sway takes its phase from the life left before this frame is deducted: sin(2 * 1.3),
    // about 0.52.
    EXPECT_NEAR(f.mPosition.X - start.X, water.bubbleWobble * std::sin(2.0f * life) * kDt * kDt, 1e-5f);
    EXPECT_NEAR(f.mLifetime, life - kDt, 1e-5f) << "still in water: keeps its life";
    Particle const& s = bubbles().mParticles[sinking];
    EXPECT_EQ(s.mPosition.X, start.X);
    EXPECT_EQ(s.mPosition.Y, start.Y);

    // The fluid around carries it by half its velocity sum.
    fluids->mFluids[TC::FT_WATER].particles->mParticles[0].mVelocity = Vector2(4, 0);
    Vector2 const before = s.mPosition;
    fluids->updatePerFrame(kDt);
    // The only particle moves at 4, half of that sum is 2, and the bubble was at rest, so it
    // shifts by 2 / 3600.
    EXPECT_NEAR(s.mPosition.X - before.X, 2.0f * kDt * kDt, 1e-5f);
}

// A floating bubble rises and sways as the fluid of the first particle listed
// in its cell does (water for an empty cell), after its stay is cut short.
TEST_F(FluidsBubblesTest, TheFirstParticleOfItsCellSetsHowAFloatingBubbleRises)
{
    make(3, 3);
    // Both particles land on the same spot, and either fluid could come first in the list until it
    // is reordered below.
    fill(1, 1, TC::FT_WATER, 1);
    fill(1, 1, TC::FT_BLACK_OOZE, 1);
    listParticles();
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        // The fixed step may have pushed the overlapping pair apart. Left-over velocities would
        // carry the bubble along and blur the rise and sway being measured.
        for (FluidParticle& p : fluids->mFluids[f].particles->mParticles) {
            p.mVelocity = Vector2::Zero;
        }
    }
    // Cell lists are stored row by row: column + row * columns, here 1 + 1 * 3 = 4.
    std::vector<ParticleDescription>& list = (*fluids->mCellParticles)[1 + 1 * fluids->mGrid->columns];
    ASSERT_EQ(list.size(), 2u);
    // Ooze is moved to the front by hand. This lasts because the frame below reads the lists as
    // they stand; another fixed step would fill them afresh.
    std::stable_partition(list.begin(), list.end(),
                          [](ParticleDescription const& d) { return d.fluid == TC::FT_BLACK_OOZE; });
    fluids->mBubbleFrameCounter = 1;  // no ambient spawning in this frame
    Vector2 const inMix = fluids->mGrid->getCellPos(GridCell(1, 1));
    Vector2 const inEmpty = fluids->mGrid->getCellPos(GridCell(0, 0));
    float const life = 1.3f;
    // A water bubble in a cell led by ooze: it keeps its whole life because water is present too,
    // yet it rises as ooze bubbles do.
    int const mixed = addBubble(inMix, 0, life, true);
    int const stranded = addBubble(inEmpty, 0, life, true);

    fluids->updatePerFrame(kDt);

    TC::FluidDescription const& ooze = TC::FluidDescriptions[TC::FT_BLACK_OOZE];
    Particle const& m = bubbles().mParticles[mixed];
    EXPECT_NEAR(m.mPosition.Y - inMix.Y, ooze.bubbleRiseForce * kDt * kDt, 1e-5f);
    EXPECT_NEAR(m.mPosition.X - inMix.X, ooze.bubbleWobble * std::sin(2.0f * life) * kDt * kDt, 1e-5f);
    TC::FluidDescription const& water = TC::FluidDescriptions[TC::FT_WATER];
    Particle const& e = bubbles().mParticles[stranded];
    EXPECT_NEAR(e.mPosition.Y - inEmpty.Y, water.bubbleRiseForce * kDt * kDt, 1e-5f);
    // The life is cut to 0.1 before the sway is worked out, so the phase is 2 * 0.1 and not 2 *
    // 1.3.
    EXPECT_NEAR(e.mPosition.X - inEmpty.X, water.bubbleWobble * std::sin(2.0f * 0.1f) * kDt * kDt, 1e-5f);
}

TEST_F(FluidsBubblesTest, BubbleOutsideItsFluidFadesWithinATenthOfASecond)
{
    // Three cells in a row: water, nothing, ooze.
    make(3, 1);
    fill(0, 0, TC::FT_WATER, 1);
    fill(2, 0, TC::FT_BLACK_OOZE, 1);
    listParticles();
    fluids->mBubbleFrameCounter = 1;
    int const inWater = addBubble(fluids->mGrid->getCellPos(GridCell(0, 0)), 0, 2.0f, false);
    int const inEmpty = addBubble(fluids->mGrid->getCellPos(GridCell(1, 0)), 0, 2.0f, false);
    int const inOoze = addBubble(fluids->mGrid->getCellPos(GridCell(2, 0)), 0, 2.0f, false);
    // Texture 7 belongs to ooze at temperature 0, which matches the particle in this cell. The
    // water bubble at the same place does not match and fades.
    int const oozeInOoze = addBubble(fluids->mGrid->getCellPos(GridCell(2, 0)), 7, 2.0f, false);

    fluids->updatePerFrame(kDt);
    EXPECT_NEAR(bubbles().mParticles[inWater].mLifetime, 2.0f - kDt, 1e-5f);
    EXPECT_NEAR(bubbles().mParticles[oozeInOoze].mLifetime, 2.0f - kDt, 1e-5f);
    for (int stranded : {inEmpty, inOoze}) {
        // Life drops to 0.1 first and then loses the frame: 0.1 - 1/60, about 0.083. The fade-out
        // is shortened to the same 0.1, so the fade spans all the time left.
        EXPECT_NEAR(bubbles().mParticles[stranded].mLifetime, 0.1f - kDt, 1e-5f);
        EXPECT_FLOAT_EQ(bubbles().mParticles[stranded].mFadeOutTime, 0.1f);
    }
    // Seven frames in all make about 0.117 seconds. Six would come to exactly 0.1, where rounding
    // decides whether the bubble is dead.
    for (int frame = 0; frame < 6; ++frame) {
        fluids->updatePerFrame(kDt);
    }
    EXPECT_TRUE(bubbles().mParticles[inWater].mAlive);
    EXPECT_TRUE(bubbles().mParticles[oozeInOoze].mAlive);
    EXPECT_FALSE(bubbles().mParticles[inEmpty].mAlive);
    EXPECT_FALSE(bubbles().mParticles[inOoze].mAlive);
}

TEST_F(FluidsBubblesTest, SeededRunsRepeat)
{
    // Each run starts from a new level and a fresh seed, so the random sequence is all that could
    // tell two runs apart.
    auto run = [this](unsigned seed) {
        std::srand(seed);
        // At an even chance, the draws decide which cells spawn, so the trace depends on the
        // seed's sequence.
        TC::FluidDescriptions[TC::FT_WATER].ambientBubbleChance = 0.5f;
        make(4, 4);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                fill(column, row, TC::FT_WATER, 3);
            }
        }
        listParticles();
        std::vector<float> trace;
        // Thirty frames take in two spawning frames, 0 and 22.
        for (int frame = 0; frame < 30; ++frame) {
            fluids->updatePerFrame(kDt);
        }
        for (int i = 0; i <= bubbles().getLastIndexToVisit(); ++i) {
            Particle const& b = bubbles().mParticles[i];
            if (b.mAlive) {
                // Five numbers per live bubble, in slot order; the texture index becomes a float
                // to fit in the same list.
                trace.insert(trace.end(), {b.mPosition.X, b.mPosition.Y, b.mSize.X, b.mLifetime,
                                           static_cast<float>(b.mTextureIndex)});
            }
        }
        return trace;
    };
    std::vector<float> const first = run(99);
    // Two empty traces would also be equal, so the first must hold something for the comparison to
    // mean anything.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(run(99), first);
}

}  // namespace
