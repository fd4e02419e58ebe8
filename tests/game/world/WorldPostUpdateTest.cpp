// The World's once-per-frame pass without GL: terrain rebuilt only for the
// blocks dug this frame (their flags left for the next frame's start to
// clear), ice sparkles rolled every
// quarter second, the fans' ribbons trailing, waving and curling, and the
// sizes and colours the drawing derives from the level.
#include "LevelLoadTestSupport.h"
#include "WorldObjectTestSupport.h"

#include "../../Ostra/Animation/SkeletalAnimation/SkeletonActorContent.h"

#include "game/objects/TemperatureRay.h"

#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/Particles/RibbonParticleSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using Ostra::Vector2;
using Tarrow::GridCell;

namespace {

// The shared fixture for this pass's tests. They write the World's fields directly, call
// postUpdate as one frame and read the results back, so no frame loop runs. The sparkle and ribbon
// fixtures below derive from it.
class WorldPostUpdateTest : public WorldTest::WorldFixture {
protected:
    // Two dirt blocks far apart, in different visibility blocks, meshed on the CPU.
    World* buildTwoBlocks()
    {
        // The level is 60 columns by 40 rows. With visibility blocks 32 cells wide, dirt columns 5
        // to 14 fall in block column 0 and columns 45 to 54 in block column 1, so each patch can
        // be rebuilt without the other.
        std::vector<std::string> rows(40, std::string(60, '.'));
        for (int r = 5; r < 15; ++r) {
            for (int c = 5; c < 15; ++c) {
                rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = 'D';
                rows[static_cast<size_t>(r)][static_cast<size_t>(c + 40)] = 'D';
            }
        }
        World* w = build(rows);
        w->_initializeMaterialVBOs();
        w->rebuildPolygonsForGrid();
        return w;
    }

    // The element count of one material's fill mesh in block (bx, by). The tests use it as a
    // rebuild detector: a count that moved means the block was meshed again, so the edit under
    // test has to be one that changes the count.
    int fillCount(int bx, int by, int material)
    {
        return world->mFillVBOs->get(bx, by)[material].count;
    }

    // True if at least one visibility block is still marked for redraw, whichever block it is.
    bool anyFlag() const
    {
        for (int i = 0; i < world->mVisBlockRedraw->getCount(); ++i) {
            if ((*world->mVisBlockRedraw)[i] != 0) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(WorldPostUpdateTest, OnlyBlocksDugThisFrameAreRebuiltAndTheNextFrameClearsTheirFlags)
{
    buildTwoBlocks();
    int const leftBefore = fillCount(0, 0, TC::MT_DIRT);
    int const rightBefore = fillCount(1, 0, TC::MT_DIRT);
    ASSERT_GT(leftBefore, 0);
    ASSERT_GT(rightBefore, 0);
    // Building may leave blocks flagged, so the flags are zeroed by hand. Any flag seen later then
    // comes from the dig.
    for (int i = 0; i < world->mVisBlockRedraw->getCount(); ++i) {
        (*world->mVisBlockRedraw)[i] = 0;
    }

    // A cell changed behind the World's back is not rebuilt: nothing is flagged.
    world->mMaterialGrid->get(48, 9).material = TC::MT_EMPTY;
    // Cell (48, 9) lies in the right block, as 48 / 32 is 1. Its material is gone but the mesh
    // still counts it, and that mismatch stays for the rest of the test: any later rebuild of the
    // right block would move its count away from rightBefore.
    world->postUpdate(1.0f / 60.0f);
    EXPECT_EQ(fillCount(1, 0, TC::MT_DIRT), rightBefore);

    // Digging flags the left block; the next post-update rebuilds it alone.
    Vector2 const hole = world->mGrid->getCellPos(GridCell(11, 9));
    // Both ends of the capsule are the same point, so it is a circle of radius 1.5 around cell
    // (11, 9), well inside the left dirt patch. This path raises the redraw flags, unlike the
    // direct write to the grid above.
    std::vector<TC::MaterialType> dug =
        world->_clearMaterialInCapsule(hole, hole, 1.5f, std::vector<int>{TC::MT_DIRT}, false, false);
    ASSERT_EQ(dug.size(), 1u);
    ASSERT_TRUE(anyFlag());
    world->postUpdate(1.0f / 60.0f);
    EXPECT_NE(fillCount(0, 0, TC::MT_DIRT), leftBefore) << "the hole shows in the mesh";
    EXPECT_EQ(fillCount(1, 0, TC::MT_DIRT), rightBefore);
    EXPECT_TRUE(anyFlag()) << "the flags stay until the next frame starts";
    EXPECT_FLOAT_EQ(world->mLastFrameTime, 1.0f / 60.0f);

    // The next frame starts by clearing them; with nothing dug it rebuilds
    // nothing, not even the block changed unseen.
    int const leftAfter = fillCount(0, 0, TC::MT_DIRT);
    // The clearing belongs to preUpdate, not postUpdate. Without this call the left block would
    // still be flagged and the next postUpdate would mesh it again.
    world->preUpdate(1.0f / 60.0f);
    EXPECT_FALSE(anyFlag());
    world->postUpdate(1.0f / 60.0f);
    EXPECT_EQ(fillCount(0, 0, TC::MT_DIRT), leftAfter);
    EXPECT_EQ(fillCount(1, 0, TC::MT_DIRT), rightBefore);
}

// Covers two cases: a World with no level loaded, given ordinary, zero and NaN times, and a loaded
// level given a zero time.
TEST_F(WorldPostUpdateTest, WithoutALevelOrWithAStillFramePostUpdateIsHarmless)
{
    world = std::make_unique<Tarrow::World>(0.8f, 80);
    world->postUpdate(0.016f);
    world->postUpdate(0.0f);
    world->postUpdate(std::nanf(""));
    // The frame time is stored as given, even when it is not a number. NaN never compares equal to
    // itself, hence isnan rather than an equality check.
    EXPECT_TRUE(std::isnan(world->mLastFrameTime));

    // A still frame moves no ribbon (the set's step divides by dt) but still rebuilds.
    buildTwoBlocks();
    world->mWindRibbons[0] = new Ostra::RibbonParticleSet<10>(4);
    int index = -1;
    ASSERT_TRUE(world->mWindRibbons[0]->addParticle(1.0f, Vector2(0, 0), Vector2(-0.1f, 0), 0.0f, Vector2(1, 1),
                                                    Vector2::Zero, Vector2::Zero, 1.0f, 0.0f, 36, index));
    Vector2 const hole = world->mGrid->getCellPos(GridCell(11, 9));
    world->_clearMaterialInCapsule(hole, hole, 1.5f, std::vector<int>{TC::MT_DIRT}, false, false);
    int const before = fillCount(0, 0, TC::MT_DIRT);
    world->postUpdate(0.0f);
    // With a zero time the ribbon step is skipped, so both position and lifetime keep the values
    // given to addParticle. The terrain check below shows that the rest of the pass still ran.
    EXPECT_EQ(world->mWindRibbons[0]->mParticles[0].mPosition, Vector2(0, 0));
    EXPECT_FLOAT_EQ(world->mWindRibbons[0]->mParticles[0].mLifetime, 1.0f);
    EXPECT_NE(fillCount(0, 0, TC::MT_DIRT), before);
}

// Each frame a hot ray is tested against the other rays: it ends where it
// crosses a matter beam.
TEST_F(WorldPostUpdateTest, AHotRayEndsWhereItCrossesAMatterBeamEachFrame)
{
    buildEmpty(20, 20);
    using Tarrow::TemperatureRay;
    auto* hot = new TemperatureRay(Vector2(0, 0), 0.0f, Vector2(1, 1), world->mFluids);
    auto* matter = new TemperatureRay(Vector2(0, 0), 0.0f, Vector2(1, 1), world->mFluids);
    for (TemperatureRay* ray : {hot, matter}) {
        ray->mWorld = world.get();
        ray->mActive = true;
        world->mObjects.push_back(ray);
    }
    hot->mTemperatureType = TemperatureRay::TT_HOT;
    matter->mTemperatureType = TemperatureRay::TT_MATTER;
    // The points are set by hand to give a known crossing: the hot ray runs along y = 5 from x = 0
    // to 10 and the matter beam along x = 4 from y = 0 to 10. They meet at (4, 5), which must
    // become the hot ray's last point.
    hot->mRayPoints = {Vector2(0, 5), Vector2(10, 5)};
    matter->mRayPoints = {Vector2(4, 0), Vector2(4, 10)};
    world->postUpdate(1.0f / 60.0f);
    ASSERT_EQ(hot->mRayPoints.size(), 2u);
    EXPECT_NEAR(hot->mRayPoints[1].X, 4.0f, 1e-4f);
    EXPECT_NEAR(hot->mRayPoints[1].Y, 5.0f, 1e-4f);
    EXPECT_EQ(matter->mRayPoints[1], Vector2(4, 10)) << "a matter beam is not cut";
}

// The kind number alone does not prove the class: this probe reports the ray kind but is not a
// TemperatureRay, and a null entry follows it in the list. The test passes if postUpdate gets
// through both.
TEST_F(WorldPostUpdateTest, AnObjectOfTheRayKindThatIsNoRayIsLeftAlone)
{
    buildEmpty(10, 10);
    auto* probe = new WorldTest::ProbeObject(nullptr, "fake ray", Vector2(0, 0), 0.5f, Tarrow::KIND_TEMPERATURE_RAY);
    world->mObjects.push_back(probe);
    world->mObjects.push_back(nullptr);
    world->postUpdate(0.016f);
    SUCCEED();
    // Takes the null entry off again before teardown; the probe stays in the list.
    world->mObjects.pop_back();
}

// The hero moves on once per drawn frame, by the frame's time.
class WorldHeroFrameTest : public LevelTest::LevelFixture {};

TEST_F(WorldHeroFrameTest, TheHeroMovesOnByTheFramesTime)
{
    OstraTest::writeActorContent(dir);
    Ostra::SkeletonActor hero;
    hero.loadSkeleton("hero", "/A/skeleton.xml");
    ASSERT_NE(hero.getSkeleton(), nullptr);
    Ostra::AnimationManager& animations = hero.getSkeleton()->getAnimationManager();
    animations.playAnimation("idle", Ostra::APM_LOOP, -1);
    ASSERT_NE(animations.getCurrentAnimation(), nullptr);
    // The start time is read after playAnimation and subtracted later, so the check measures the
    // advance and does not depend on where the animation begins.
    float const start = animations.getCurrentAnimation()->getTime();
    world = std::make_unique<Tarrow::World>(0.8f, 80);
    world->mHeroActor = &hero;
    world->postUpdate(0.05f);
    EXPECT_NEAR(animations.getCurrentAnimation()->getTime() - start, 0.05f, 1e-5f);
    // The World holds a plain pointer to the hero, which is local to this test, while the
    // fixture's world member outlives it. Resetting here ends the World while the hero still
    // exists.
    world.reset();  // the World never owns the hero
}

// ---- Ice sparkles ---------------------------------------------------------------------

class WorldSparkleTest : public WorldPostUpdateTest {
protected:
    // Registers ice directly in mIceCells, filling rows of 40 from the first: 200 cells take up
    // rows 0 to 4. The grid is 40 by 40, so up to 1600 cells fit. The glow set's room for 1000
    // exceeds the 800 rolls of the longest test.
    void withIce(int cells)
    {
        buildEmpty(40, 40);
        for (int i = 0; i < cells; ++i) {
            world->mIceCells[GridCell(i % 40, i / 40)] = 1;
        }
        world->mGlowParticles = new Ostra::ParticleSet(1000);
    }
    int glowCount() const { return world->mGlowParticles->mLiveCount; }
};

// Ten frames of 0.3 are far more than the 0.1 left on the timer, yet it must not move: without ice
// the countdown itself is skipped, not just the roll.
TEST_F(WorldSparkleTest, ALevelWithoutIceNeverRollsAndKeepsItsTimer)
{
    buildEmpty(20, 20);
    world->mGlowParticles = new Ostra::ParticleSet(10);
    world->mSparkleTimer = 0.1f;
    for (int i = 0; i < 10; ++i) {
        world->postUpdate(0.3f);
    }
    EXPECT_FLOAT_EQ(world->mSparkleTimer, 0.1f);
    EXPECT_EQ(glowCount(), 0);
}

TEST_F(WorldSparkleTest, ManyIceCellsSparkleEveryQuarterSecondAsHangingFadingGlints)
{
    withIce(200);
    // A fixed seed makes the sequence of std::rand repeatable from run to run, since the first
    // roll below has to succeed.
    std::srand(7);
    world->mSparkleTimer = 0.25f;
    world->postUpdate(0.2f);
    EXPECT_EQ(glowCount(), 0) << "the timer has not run out";
    EXPECT_NEAR(world->mSparkleTimer, 0.05f, 1e-5f);
    world->postUpdate(0.1f);
    ASSERT_EQ(glowCount(), 1);
    // The 0.1 frame overshoots the remaining 0.05, but the timer restarts at a full 0.25. The
    // overshoot is not carried over, so one long frame gives one roll.
    EXPECT_FLOAT_EQ(world->mSparkleTimer, 0.25f);

    Ostra::Particle const& p = world->mGlowParticles->mParticles[0];
    EXPECT_TRUE(p.mAlive);
    EXPECT_FALSE(p.mFlag) << "sparkles do not fall";
    EXPECT_FLOAT_EQ(p.mFadeOutTime, 1.2f);
    EXPECT_GE(p.mLifetime, 1.0f);
    EXPECT_LE(p.mLifetime, 1.3f);
    EXPECT_GE(p.mTextureIndex, 68);
    EXPECT_LE(p.mTextureIndex, 70);
    EXPECT_EQ(p.mSize, Vector2(4.0f, -4.0f));
    // Motion is the difference between the current and the old position, so equal positions mean
    // the glint starts at rest.
    EXPECT_EQ(p.mPosition, p.mOldPosition);
    EXPECT_GE(p.mOmega, -3.0f);
    EXPECT_LE(p.mOmega, 3.0f);
    bool onIce = false;
    for (auto const& entry : world->mIceCells) {
        // The exact comparison works because a sparkle sits precisely on the centre of an ice
        // cell, with no random offset.
        onIce = onIce || world->mGrid->getCellPos(entry.first) == p.mPosition;
    }
    EXPECT_TRUE(onIce);

    // Each 0.3 frame outlasts the 0.25 timer, so it rolls once, making 100 rolls with the one
    // above; 98 allows two misses. The glints pile up although their lifetimes are 1.3 at most,
    // because postUpdate does not age the glow set.
    for (int i = 0; i < 99; ++i) {
        world->postUpdate(0.3f);
    }
    EXPECT_GE(glowCount(), 98) << "with 200 cells nearly every roll succeeds";
}

TEST_F(WorldSparkleTest, TenIceCellsSparkleOnAboutOneRollInTwenty)
{
    withIce(10);
    std::srand(11);
    for (int i = 0; i < 800; ++i) {
        world->postUpdate(0.3f);
    }
    // 800 rolls at 5 %: 40 expected.
    EXPECT_GT(glowCount(), 15);
    // The standard deviation is the root of 800 x 0.05 x 0.95, about 6.2. The bounds of 15 and 75
    // therefore lie about four deviations below and over five above the expected 40, wide enough
    // for a different std::rand sequence.
    EXPECT_LT(glowCount(), 75);
}

// A missing glow set must not stop the timer: the roll falls due, nothing is added, and the
// countdown restarts at 0.25.
TEST_F(WorldSparkleTest, AWorldWithoutAGlowSetRollsWithoutSparkling)
{
    buildEmpty(20, 20);
    world->mIceCells[GridCell(3, 3)] = 1;
    world->postUpdate(0.3f);
    EXPECT_FLOAT_EQ(world->mSparkleTimer, 0.25f);
}

// ---- Wind ribbons ---------------------------------------------------------------------

class WorldRibbonTest : public WorldPostUpdateTest {
protected:
    // The level is built first because the ribbon sets are stored in the World that buildEmpty
    // creates. Set 0 is the one that curls late in life; set 1 is used for the waving test.
    void SetUp() override
    {
        WorldPostUpdateTest::SetUp();
        buildEmpty(10, 10);
        world->mWindRibbons[0] = new Ostra::RibbonParticleSet<10>(8);
        world->mWindRibbons[1] = new Ostra::RibbonParticleSet<10>(8);
    }

    // Adds one ribbon at the origin and returns a reference into the set's own storage, so tests
    // see each frame's changes through it. The reference is of no use once the particle is
    // removed.
    Ostra::RibbonParticle<10>& add(int set, float lifetime, int curlMode)
    {
        int index = -1;
        // The old position (-0.1, 0) lies just behind the origin, so the ribbon starts out heading
        // along +X at angle 0. After one frame its heading is then exactly that frame's turn.
        EXPECT_TRUE(world->mWindRibbons[set]->addParticle(1.0f, Vector2(0, 0), Vector2(-0.1f, 0), 0.0f,
                                                          Vector2(1, 1), Vector2::Zero, Vector2::Zero, lifetime, 0.0f,
                                                          36, index));
        Ostra::RibbonParticle<10>& p = world->mWindRibbons[set]->mParticles[static_cast<size_t>(index)];
        World::ribbonCurlMode(p) = curlMode;
        return p;
    }

    // The direction of the last step in radians, taken from the two stored positions since the
    // motion is kept as their difference.
    static float heading(Ostra::RibbonParticle<10> const& p)
    {
        Vector2 const v = p.mPosition - p.mOldPosition;
        return std::atan2(v.Y, v.X);
    }
};

// The trail shifts by one place a frame: the new position enters at index 0 and the former head
// moves to index 1. The wave turns the heading by sin(15 x lifetime) x 0.035, using the lifetime
// after this frame's countdown. From 2.0 that is 1.9, giving a turn of about -0.008.
TEST_F(WorldRibbonTest, EveryFrameTheTrailMovesOnAndTheSecondSetWaves)
{
    Ostra::RibbonParticle<10>& p = add(1, 2.0f, 0);
    Vector2 const firstHead = p.mTrail[0];
    world->postUpdate(0.1f);
    EXPECT_EQ(p.mTrail[0], p.mPosition);
    EXPECT_EQ(p.mTrail[1], firstHead);
    EXPECT_NEAR(heading(p), std::sin(15.0f * p.mLifetime) * 0.035f, 1e-4f);

    Vector2 const head = p.mTrail[0];
    float const before = heading(p);
    world->postUpdate(0.1f);
    EXPECT_EQ(p.mTrail[1], head);
    // The turn is added to the heading already reached, so the difference between two frames is
    // compared, not the heading itself.
    EXPECT_NEAR(heading(p) - before, std::sin(15.0f * p.mLifetime) * 0.035f, 1e-4f);
}

TEST_F(WorldRibbonTest, PastHalfLifeTheFirstSetCurlsOneWayPerModeAndTightens)
{
    struct Case {
        int mode;
        float sign;
    };
    // Mode 0 curls towards negative angles and mode 2 towards positive ones. Multiplying by the
    // sign lets one pair of bounds serve both.
    for (Case c : {Case{0, -1.0f}, Case{2, 1.0f}}) {
        SCOPED_TRACE(c.mode);
        Ostra::RibbonParticle<10>& p = add(0, 1.0f, c.mode);
        // Waving while more than half its life remains.
        for (;;) {
            world->postUpdate(0.1f);
            // The loop watches the lifetime instead of counting frames, since repeated float
            // subtraction of 0.1 may land just above or just below 0.5.
            if (p.mLifetime <= 0.5f) {
                break;
            }
            ASSERT_NEAR(World::ribbonCurlAngle(p), std::sin(15.0f * p.mLifetime) * 0.035f, 1e-5f);
        }
        // On the frame that crosses half life a starting curl between 0.15 and 0.225 is picked and
        // tightened at once by 1.175, so the first visible value lies between about 0.176 and
        // 0.264. A start of 0.2 would show as 0.235 and then 0.276.
        float const curl = World::ribbonCurlAngle(p);
        EXPECT_GE(curl * c.sign, 0.15f * 1.175f - 1e-5f);
        EXPECT_LE(curl * c.sign, 0.225f * 1.175f + 1e-5f);
        world->postUpdate(0.1f);
        EXPECT_NEAR(World::ribbonCurlAngle(p), curl * 1.175f, 1e-5f);
        // The particle's index is recovered from its address within the array. Removing it lets
        // the second case start with an empty set.
        world->mWindRibbons[0]->removeParticle(static_cast<int>(&p - world->mWindRibbons[0]->mParticles.data()));
    }
}

// The curl keeps tightening past half a turn a frame: nothing caps it.
TEST_F(WorldRibbonTest, ACurlTightensWithoutALimit)
{
    Ostra::RibbonParticle<10>& p = add(0, 1000.0f, 0);
    p.mLifetime = 400.0f;  // long past half its life, never crossing it again
    World::ribbonCurlAngle(p) = -3.0f;
    world->postUpdate(0.016f);
    // -3.0 becomes -3.525, already past minus pi, and then about -4.14. The angle is neither
    // clamped nor wrapped back into a single turn.
    EXPECT_FLOAT_EQ(World::ribbonCurlAngle(p), -3.0f * 1.175f);
    world->postUpdate(0.016f);
    EXPECT_FLOAT_EQ(World::ribbonCurlAngle(p), -3.0f * 1.175f * 1.175f);
}

// ---- Sizes and colours the drawing uses ------------------------------------------------------

TEST_F(WorldPostUpdateTest, TheRockTargetIsFourTexelsACellInPowersOfTwoUpTo1024)
{
    struct Case {
        int cells;
        int side;
    };
    // The side is cells x 4 rounded up to a power of two and held between 2 and 1024. 84 cells
    // need 336 and get 512; 65 need 260 and also get 512, while 64 fit 256 exactly. 300 would need
    // 1200 and stops at 1024; zero and negative counts give 2.
    for (Case c : {Case{84, 512}, Case{300, 1024}, Case{256, 1024}, Case{64, 256}, Case{65, 512}, Case{0, 2},
                   Case{-3, 2}}) {
        EXPECT_EQ(World::rockTargetSide(c.cells), c.side) << c.cells;
    }
}

TEST_F(WorldPostUpdateTest, TheCoalGlowColourFollowsItsPhase)
{
    Ostra::Color const g0 = World::coalGlowColor(0.0f);
    EXPECT_EQ(g0, Ostra::Color(61, 52, 35, 39));
    Ostra::Color const g25 = World::coalGlowColor(2.5f);  // the top of a glow's swing
    EXPECT_LT(g25.A, g0.A);
    // Phases far outside the swing, or not numbers, still give colours.
    EXPECT_EQ(World::coalGlowColor(1e9f).A, 0);
    // NaN slips through ordinary comparisons, and converting it to an integer is undefined in C++,
    // so its result is pinned separately: full alpha, where the huge phase gives zero.
    EXPECT_EQ(World::coalGlowColor(std::nanf("")).A, 255);
}

TEST_F(WorldPostUpdateTest, TheVisibleBlocksAreThoseTheViewTouches)
{
    buildEmpty(100, 70);  // 4 x 3 blocks of 32 cells
    GridCell from;
    GridCell to;
    // Part of the block at column 1, row 1.
    Vector2 const inside = world->mGrid->getCellPos(GridCell(40, 40));
    // Cell 40 / 32 is block 1 on both axes, and the 2 by 2 view stays inside that block. Both ends
    // of the range are inclusive, so from equal to to means a single block.
    ASSERT_TRUE(world->_visibleBlockRange(inside, Vector2(2, 2), from, to));
    EXPECT_EQ(from, GridCell(1, 1));
    EXPECT_EQ(to, GridCell(1, 1));
    // A view larger than the level: every block once.
    Vector2 const centre((world->mLevelBounds.Min.X + world->mLevelBounds.Max.X) / 2,
                         (world->mLevelBounds.Min.Y + world->mLevelBounds.Max.Y) / 2);
    ASSERT_TRUE(world->_visibleBlockRange(centre, Vector2(1000, 1000), from, to));
    EXPECT_EQ(from, GridCell(0, 0));
    // The range is cut off at the last existing block, here column 3 and row 2, so a caller
    // looping over it stays within the grid.
    EXPECT_EQ(to, GridCell(world->mVisBlockGrid->columns - 1, world->mVisBlockGrid->rows - 1));
    // A negative size is read as its magnitude.
    ASSERT_TRUE(world->_visibleBlockRange(inside, Vector2(-2, -2), from, to));
    EXPECT_EQ(from, to);

    world = std::make_unique<Tarrow::World>(0.8f, 80);
    // The function reports the missing level through its return value. The centre computed earlier
    // is a plain value, so it outlives the World it came from.
    EXPECT_FALSE(world->_visibleBlockRange(centre, Vector2(10, 10), from, to)) << "no level, no blocks";
}

}  // namespace
