// The level world's construction and destruction, its tables, the loop-sound
// answers and the algae and coal sprite records.
#include "LevelLoadTestSupport.h"
#include "WorldTestSupport.h"

#include "Ostra/Sound/SoundManager.h"

#include <cstdlib>

using Ostra::Vector2;
using Tarrow::GridCell;
using Tarrow::World;

namespace {

// Checks a World from construction to destruction by reading its members directly and calling its
// underscore-named methods. The fixtures supply the world pointer and build small levels from text
// rows or as empty grids, while the construction and loop-sound tests mostly make a bare World
// that has no grid. Sound answers are fed in by hand first, then through a prepared group list
// that a new World queries. The dot tests share the C library's random sequence with the code
// under test, so the order and number of draws before each comparison matter.
class WorldConstructionTest : public WorldTest::WorldFixture {};

TEST_F(WorldConstructionTest, StartsEmptyWithItsTables)
{
    world = std::make_unique<World>(0.8f, 80);
    EXPECT_EQ(world->mCellSize, 0.8f);
    EXPECT_EQ(world->mViewWidthCells, 80);
    EXPECT_EQ(world->mGrid, nullptr);
    EXPECT_EQ(world->mMaterialGrid, nullptr);
    EXPECT_EQ(world->mFluids, nullptr);
    EXPECT_EQ(world->mFillVBOs, nullptr);
    EXPECT_EQ(world->mStripNodes, nullptr);
    EXPECT_NE(world->mGameState, nullptr);  // the goal rules exist from construction
    EXPECT_EQ(world->mHeroActor, nullptr);
    EXPECT_EQ(world->mEffectParticles, nullptr);
    EXPECT_TRUE(world->mObjects.empty());
    EXPECT_EQ(world->mDigFinger, -1);
    EXPECT_EQ(world->mCollectBurstCountdown, -1);
    EXPECT_EQ(world->mHeroDrawLayer, 0);
    EXPECT_TRUE(world->mRockRTTDirty);
    EXPECT_EQ(world->mLevelBounds.Validity, 0);
    EXPECT_EQ(world->mLevelBounds.Min, Vector2(0, 0));
    EXPECT_EQ(world->mLevelBounds.Max, Vector2(0, 0));
    for (int k = 0; k < TC::NUM_FLUID_TYPES; ++k) {
        EXPECT_FALSE(world->mConverterFluids[k]);
        EXPECT_FALSE(world->mTouchSpoutFluids[k]);
        EXPECT_FALSE(world->mEndlessSpoutFluids[k]);
    }
    // (1 / 64.8, -1 / 64.8) for cell size 0.8 and 80 cells.
    EXPECT_FLOAT_EQ(world->mTexScale.X, 1.0f / 64.8f);
    // 0.8 times 80 is 64, so 64.8 is the width of 81 cells, one more than the view width passed
    // in. Y has the same size with its sign flipped.
    EXPECT_FLOAT_EQ(world->mTexScale.Y, -1.0f / 64.8f);
    // Only reserved room is checked, not contents. A vector may reserve more than it was asked
    // for, hence at least rather than equal.
    EXPECT_GE(world->mFillVerts.capacity(), 2000u);
    EXPECT_GE(world->mEdgeVerts.capacity(), 1200u);

    // The nine entries form a 3x3 block with 0 for the centre. The eight others are distinct
    // powers of two, so any set of neighbours has its own sum from 0 to 255: the first and last
    // together give 1 + 128 = 129.
    int const weights[9] = {1, 2, 4, 8, 0, 16, 32, 64, 128};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(world->mNeighborWeights[i], weights[i]);
    }
    EXPECT_EQ(world->mRemovableMasks.size(), 65u);
    EXPECT_EQ(world->mSmoothSpan[TC::MT_DIRT], 5);
    EXPECT_EQ(world->mSmoothSpan[TC::MT_ROCK], 1);
    EXPECT_EQ(world->mSmoothSpan[TC::MT_INVISIBLE_WALL], 2);
    EXPECT_EQ(world->mMaterialColor[TC::MT_DIRT], Ostra::Color(140, 140, 140, 255));
    EXPECT_FLOAT_EQ(world->mShadowAngle[TC::MT_ROCK], -0.015707962f);
    EXPECT_TRUE(world->mOutlineTextures[TC::MT_ICE].get() != nullptr);
}

TEST_F(WorldConstructionTest, EdgeLookupMatchesTheWalkingRule)
{
    world = std::make_unique<World>(0.8f, 80);
    // Open top: walk right, from the top-left corner to the top-right one.
    World::EdgeLookupEntry const& top = world->mEdgeLookup[1];
    EXPECT_EQ(top.dirForward, World::DIR_RIGHT);
    EXPECT_EQ(top.dirBackward, World::DIR_LEFT);
    // Corners are signs around the cell's middle, with y = 1 at the top. Walking right along the
    // top therefore starts at x = -1 and ends at x = 1.
    EXPECT_EQ(top.cornerA, Vector2(-1, 1));
    EXPECT_EQ(top.cornerB, Vector2(1, 1));
    EXPECT_EQ(top.runAhead, 8);
    EXPECT_EQ(top.runBehind, 1);
    // Open right: walk down.
    EXPECT_EQ(world->mEdgeLookup[2].dirForward, World::DIR_DOWN);
    EXPECT_EQ(world->mEdgeLookup[11].cornerB, Vector2(-1, 1));
    EXPECT_EQ(world->mEdgeLookup[14].runAhead, 4);
    EXPECT_EQ(world->mEdgeLookup[14].runBehind, -1);
    for (World::EdgeLookupEntry const& e : world->mEdgeLookup) {
        EXPECT_EQ(e.turnForward, 0);
        EXPECT_EQ(e.turnBackward, 1);
    }
}

TEST_F(WorldConstructionTest, DestroysCleanlyWithALoadedLevelAndMeshes)
{
    // Everything a level load makes; the sanitizer reports anything left behind.
    build({"....", ".DD.", ".RRw", "IIAC"});
    world->_initializeMaterialVBOs();
    world->rebuildPolygonsForGrid();
    ASSERT_NE(world->mFluids, nullptr);
    EXPECT_NE(world->mStripNodes, nullptr);
    // Neither this set nor the ribbon below is deleted here. Both raw pointers pass to the World,
    // whose destructor has to free them.
    world->mEffectParticles = new Ostra::ParticleSet(4);
    world->mWindRibbons[1] = new Ostra::RibbonParticleSet<10>(2);
    // Destroying the World inside the test body puts the teardown of the loaded level within the
    // test itself.
    world.reset();
}

TEST_F(WorldConstructionTest, LoopSoundAnswersTakeTheSlotOfTheirGroup)
{
    // Every loop has its slot from the start, silent until its group answers;
    // answers in any order, and groups that never answer, move no other loop.
    world = std::make_unique<World>(0.8f, 80);
    EXPECT_EQ(world->mSpoutLoopSounds.size(), 3u);
    EXPECT_EQ(world->mSpoutLoopTimers, std::vector<float>({0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(world->mFanLoopSounds.size(), 2u);
    // Comparing whole vectors checks length as well as values, so fades and counts must have one
    // entry per sound slot.
    EXPECT_EQ(world->mFanLoopFades, std::vector<float>({-1.0f, -1.0f}));
    EXPECT_EQ(world->mFanLoopCounts, std::vector<int>({0, 0}));
    EXPECT_EQ(world->mLaserLoopSounds.size(), 2u);
    EXPECT_EQ(world->mLaserLoopCounts, std::vector<int>({0, 0}));

    // A new instance for each call gives each answer its own address, which is how the loop below
    // tells which answer a slot holds.
    auto instance = [] {
        return Ostra::SharedPtr<Ostra::SoundEffectInstance>(new Ostra::SoundEffectInstance(
            Ostra::SharedPtr<Ostra::SoundResource>(new Ostra::SoundResource()), nullptr, 1.0f, ""));
    };
    struct Answer {
        int group;
        void (World::*got)(void*);
        std::vector<Ostra::SharedPtr<Ostra::SoundEffectInstance>> World::*slots;
        size_t slot;  // slots.size(): ignored
    };
    // 72 comes before 70 on purpose: with slots filled by arrival, 72 would land in slot 0 instead
    // of 2. The ignored rows name a slot equal to the vector's length, 3 for spouts and 2 for
    // fans, so no index matches and each slot must differ from that answer.
    Answer const answers[] = {
        {72, &World::_gotSpoutSE, &World::mSpoutLoopSounds, 2},
        {70, &World::_gotSpoutSE, &World::mSpoutLoopSounds, 0},
        {42, &World::_gotSpoutSE, &World::mSpoutLoopSounds, 3},
        {260, &World::_gotFanSE, &World::mFanLoopSounds, 1},
        {321, &World::_gotLaserSE, &World::mLaserLoopSounds, 1},
        {320, &World::_gotFanSE, &World::mFanLoopSounds, 2},  // a ray's group at the fans: ignored
    };
    for (Answer const& a : answers) {
        SCOPED_TRACE(a.group);
        // The handler gets the address of this local and must copy the instance, not move it out,
        // because p.instance is compared afterwards.
        Ostra::SoundInstanceLoadedParameters p{a.group, 0, instance(), {}};
        (world.get()->*a.got)(&p);
        auto const& slots = world.get()->*a.slots;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (i == a.slot) {
                EXPECT_EQ(slots[i].get(), p.instance.get());
            } else {
                EXPECT_NE(slots[i].get(), p.instance.get());
            }
        }
    }
    EXPECT_EQ(world->mSpoutLoopSounds[1].get(), nullptr);  // 71 never answered
    // Fan slots run against the group numbers: 260 went to slot 1, and slot 0 belongs to 261, as
    // the next test shows.
    EXPECT_EQ(world->mFanLoopSounds[0].get(), nullptr);
    EXPECT_EQ(world->mLaserLoopSounds[0].get(), nullptr);
    // Answers must replace a slot's content and never append, or the timers and fades would no
    // longer line up with the sounds.
    EXPECT_EQ(world->mSpoutLoopTimers.size(), 3u);
    EXPECT_EQ(world->mFanLoopFades.size(), 2u);

    Ostra::SoundInstanceLoadedParameters other{42, 0, instance(), {}};
    world->_gotOtherSE(&other);  // a group it does not keep: ignored
}

// A new World asks the sound manager for its loops and each answer lands in
// its place: the digging, switch and vacuum loops by group, the pour, fan and
// ray loops in the slot of their group, whichever groups the list lacks.
class WorldLoopSoundListTest : public LevelTest::SoundListFixture {};

TEST_F(WorldLoopSoundListTest, ANewWorldTakesEachLoopFromItsGroup)
{
    // The list must be set before the World is made, since the constructor asks for the loops.
    // Leaving out 71, 260 and 320 makes gaps at pour slot 1, fan slot 1 and ray slot 0.
    soundGroups({1, 70, 72, 113, 250, 261, 321, 5});
    world = std::make_unique<World>(0.8f, 80);
    EXPECT_NE(world->mDigSound.get(), nullptr);
    EXPECT_NE(world->mSwitchSound.get(), nullptr);
    EXPECT_NE(world->mVacuumSpoutSound.get(), nullptr);
    EXPECT_NE(world->mDigSound.get(), world->mSwitchSound.get());
    // ASSERT stops the test on a wrong length, before the indexing below could read past the end.
    ASSERT_EQ(world->mSpoutLoopSounds.size(), 3u);
    EXPECT_NE(world->mSpoutLoopSounds[0].get(), nullptr);
    EXPECT_EQ(world->mSpoutLoopSounds[1].get(), nullptr);
    EXPECT_NE(world->mSpoutLoopSounds[2].get(), nullptr);
    ASSERT_EQ(world->mFanLoopSounds.size(), 2u);
    EXPECT_NE(world->mFanLoopSounds[0].get(), nullptr);
    EXPECT_EQ(world->mFanLoopSounds[1].get(), nullptr);
    ASSERT_EQ(world->mLaserLoopSounds.size(), 2u);
    EXPECT_EQ(world->mLaserLoopSounds[0].get(), nullptr);
    EXPECT_NE(world->mLaserLoopSounds[1].get(), nullptr);
    EXPECT_EQ(playing(), 0) << "loops wait for their use";

    // Without the switch and vacuum groups those stay silent.
    soundGroups({1});
    // The new World is fully built before the assignment destroys the old one, so for a moment
    // both exist.
    world = std::make_unique<World>(0.8f, 80);
    EXPECT_NE(world->mDigSound.get(), nullptr);
    EXPECT_EQ(world->mSwitchSound.get(), nullptr);
    EXPECT_EQ(world->mVacuumSpoutSound.get(), nullptr);
}

class WorldDotTest : public WorldTest::WorldFixture {};

TEST_F(WorldDotTest, AlgaeDotDrawsItsRandomsInOrder)
{
    buildEmpty(10, 10);
    // The expected values come from replaying the draws, because the sequence of rand differs
    // between C libraries. Each draw is its own statement to fix the order: variant, angle, size,
    // rocking speed. Size runs from 1.8 to 1.8 + 99 * 0.013 = 3.087.
    std::srand(4321);
    int const variant = std::rand() % 5;
    float const angle = static_cast<float>(std::rand() % 360) * 3.14159265f / 180.0f;
    float const size = 1.8f + static_cast<float>(std::rand() % 100) * 0.013f;
    float const rocking = 0.01f + static_cast<float>(std::rand() % 25) * 0.0001f;

    // The same seed restarts the sequence. Any extra or reordered draw inside _addAlgaeDot would
    // shift the values that follow it.
    std::srand(4321);
    world->_addAlgaeDot(GridCell(3, 4));
    // This has to come before the lookup below, since operator[] would insert an empty dot for a
    // missing cell and hide the failure.
    ASSERT_EQ(world->mAlgaeCells.count(GridCell(3, 4)), 1u);
    World::AlgaeDot const& dot = world->mAlgaeCells[GridCell(3, 4)];
    EXPECT_EQ(dot.position, world->mGrid->getCellPos(GridCell(3, 4)));
    EXPECT_EQ(dot.variant, variant);
    EXPECT_FLOAT_EQ(dot.baseAngle, angle);
    EXPECT_FLOAT_EQ(dot.angle, angle);
    EXPECT_EQ(dot.baseSize, Vector2(size, size));
    EXPECT_EQ(dot.size, Vector2(size, size));
    EXPECT_EQ(dot.timer, 0.0f);
    EXPECT_FLOAT_EQ(dot.rockingSpeed, rocking);
}

TEST_F(WorldDotTest, CoalDotDrawsItsRandomsInOrderAndEveryThirdGlows)
{
    buildEmpty(10, 10);
    std::srand(99);
    int const variant = std::rand() % 5;
    float const angle = static_cast<float>(std::rand() % 360) * 3.14159265f / 180.0f;
    float const size = 1.8f + static_cast<float>(std::rand() % 100) * 0.013f;
    // Coal's fourth draw sets the glow phase, from 0 up to 10000 * 0.00004 = 0.4, where algae
    // draws its rocking speed.
    float const phase = static_cast<float>(std::rand() % 10001) * 0.00004f;

    std::srand(99);
    world->_addCoalDot(GridCell(1, 1));
    World::CoalDot const& dot = world->mCoalCells[GridCell(1, 1)];
    EXPECT_EQ(dot.variant, variant);
    EXPECT_FLOAT_EQ(dot.angle, angle);
    EXPECT_EQ(dot.size, Vector2(size, size));
    EXPECT_FLOAT_EQ(dot.glowPhase, phase);
    EXPECT_EQ(dot.color, Ostra::Color::White);
    EXPECT_TRUE(dot.glowRising);

    // With the dot at x = 1 these make four in order of adding. The first and fourth glow and the
    // two between do not.
    for (int x = 2; x <= 4; ++x) {
        world->_addCoalDot(GridCell(x, 1));
    }
    std::vector<bool> glows;
    for (int x = 1; x <= 4; ++x) {
        glows.push_back(world->mCoalCells[GridCell(x, 1)].glows);
    }
    EXPECT_EQ(glows, std::vector<bool>({true, false, false, true}));
}

TEST_F(WorldDotTest, VariantFollowsTheTextureListAndCellsOutsideAreIgnored)
{
    buildEmpty(10, 10);
    world->mAlgaeTextures.resize(2);
    // Twenty adds over ten cells visit each cell twice. No seed is needed, as the bound must hold
    // for any draw; a variant still picked from five would almost surely reach 2 or more within
    // twenty tries.
    for (int i = 0; i < 20; ++i) {
        world->_addAlgaeDot(GridCell(i % 10, 0));
        EXPECT_LT(world->mAlgaeCells[GridCell(i % 10, 0)].variant, 2);
    }
    EXPECT_EQ(world->mAlgaeCells.size(), 10u);  // a second dot replaces the first

    // The grid covers 0 to 9 both ways, so these try one step past the left edge, the last column
    // and the last row.
    world->_addAlgaeDot(GridCell(-1, 0));
    world->_addCoalDot(GridCell(10, 0));
    world->_addCoalDot(GridCell(0, 10));
    EXPECT_EQ(world->mAlgaeCells.size(), 10u);
    EXPECT_TRUE(world->mCoalCells.empty());

    World empty(0.8f, 80);  // no grid at all
    // mGrid is null until a level is built, so the method has to return before it asks the grid
    // for bounds or a position.
    empty._addAlgaeDot(GridCell(0, 0));
    EXPECT_TRUE(empty.mAlgaeCells.empty());
}

}  // namespace
