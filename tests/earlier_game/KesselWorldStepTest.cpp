// The fixed step of the earlier game's level: particles leaving the level,
// meeting coal, algae and terrain (push-out response, trail rescue, settling
// mud, lava heat), freezing, dead objects leaving the world, slow motion, and
// the shipped sample level played: water leaves its spout, falls onto the
// ground and, through a dug channel, fills the bobber; two runs with the same
// touches end bit-identical, whatever else draws random numbers meanwhile.
#include "KesselLevelReplay.h"
#include "KesselWorldStepSupport.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselInteractiveObject.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace KesselConstants;
using Kessel::GridCell;
using Kessel::World;
using Ostra::Vector2;

namespace {

constexpr float kStep = PhysicsUpdateRate;

class KesselWorldStepTest : public KesselTest::WorldStepFixture {};

// ---- leaving the level ---------------------------------------------------------------------------

TEST_F(KesselWorldStepTest, ParticlesLeavingTheLevelByFluidSideAndLevelKind)
{
    enum Side { RIGHT, LEFT, BOTTOM, TOP };
    struct Case {
        int fluid;
        Side side;
        bool bonus;
        bool quorrel;
        bool cullAboveTop;
        bool removed;
        bool waterLost;
    };
    Case const cases[] = {
        {FT_WATER, RIGHT, false, false, false, true, true},
        {FT_WATER, LEFT, false, false, false, true, true},
        {FT_WATER, BOTTOM, false, false, false, true, true},
        {FT_WATER, TOP, false, false, false, false, false},
        {FT_MUD, BOTTOM, false, false, false, true, false},
        {FT_LAVA, LEFT, false, false, false, true, false},
        {FT_STEAM, BOTTOM, false, false, false, false, false},
        {FT_STEAM, BOTTOM, true, false, false, true, false},
        {FT_STEAM, BOTTOM, true, true, false, false, false},
        {FT_STEAM, TOP, false, false, false, false, false},
        {FT_STEAM, TOP, false, false, true, true, false},
        {FT_WATER, TOP, true, false, true, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "fluid " << c.fluid << " side " << c.side << " bonus " << c.bonus);
        World& w = make(10, 10, '.');
        w.mTiltEnabled = c.bonus;
        w.mQuorrelLevel = c.quorrel;
        w.mCullAboveTop = c.cullAboveTop;
        w.mTopCullHeight = 1000.0f;
        Vector2 const out[] = {Vector2(w.mBounds.Max.X + 0.5f, 0.0f), Vector2(w.mBounds.Min.X - 0.5f, 0.0f),
                               Vector2(0.0f, w.mBounds.Min.Y - 0.5f), Vector2(0.0f, w.mBounds.Max.Y + 0.5f)};
        add(c.fluid, out[c.side]);
        w._resolveParticleCollisions();
        EXPECT_EQ(live(c.fluid), c.removed ? 0 : 1);
        EXPECT_EQ(w.mWaterLost, c.waterLost);
        EXPECT_EQ(w.mRightExitCount, c.waterLost && c.side == RIGHT ? 1 : 0);
        EXPECT_EQ(w.mLeftExitCount, c.waterLost && c.side == LEFT ? 1 : 0);
    }
}

// Water above the top and steam below the bottom stay in a normal level, but
// outside it: they meet no cell of the border row the grid would clamp them
// to, so rock there does not pull them through into the level, coal does not
// boil them and algae does not take them.
TEST_F(KesselWorldStepTest, ParticlesStayingOutsideTheLevelMeetNoBorderCell)
{
    for (char border : {'R', 'C', 'A'}) {
        SCOPED_TRACE(testing::Message() << "border " << border);
        std::string const solid(8, border);
        World& w = make({solid, solid, "........", "........", "........", "........", solid, solid});
        Vector2 const above(centre(3, 0).X, w.mBounds.Max.Y + 0.75f);
        Vector2 const below(centre(3, 7).X, w.mBounds.Min.Y - 0.75f);
        int const water = add(FT_WATER, above, above + Vector2(0.0f, 0.2f));
        int const steam = add(FT_STEAM, below, below - Vector2(0.0f, 0.2f));
        w._resolveParticleCollisions();
        EXPECT_EQ(live(FT_WATER), 1);
        EXPECT_EQ(live(FT_STEAM), 1);
        EXPECT_EQ(particle(FT_WATER, water).mPosition, above);
        EXPECT_EQ(particle(FT_STEAM, steam).mPosition, below);
        EXPECT_EQ(countMaterial(KesselTest::materialCodeOf(border)), 32) << "border cells untouched";
    }
}

TEST_F(KesselWorldStepTest, SideExitCountsLastThreeSecondsWithoutExits)
{
    World& w = make(10, 10, '.');
    for (int k = 0; k < 2; ++k) {
        add(FT_WATER, Vector2(w.mBounds.Max.X + 1.0f, 0.0f));
        w._resolveParticleCollisions();
    }
    EXPECT_EQ(w.mRightExitCount, 2);
    for (int k = 0; k < 170; ++k) {
        w.update(kStep);
    }
    EXPECT_EQ(w.mRightExitCount, 2);
    for (int k = 0; k < 12; ++k) {
        w.update(kStep);
    }
    EXPECT_EQ(w.mRightExitCount, 0);
    EXPECT_EQ(w.mLeftExitCount, 0);
}

// ---- coal and algae ------------------------------------------------------------------------------

TEST_F(KesselWorldStepTest, CoalBoilsWaterAndIsBurntByLava)
{
    World& w = make({"......", "..CC..", "..CC..", "......"});
    add(FT_WATER, centre(2, 1));
    w._resolveParticleCollisions();
    EXPECT_EQ(live(FT_WATER), 0);
    EXPECT_EQ(live(FT_STEAM), 1);
    EXPECT_FLOAT_EQ(w.mHissTimer, 0.3f);
    EXPECT_EQ(cell(2, 1).material, MT_COAL);

    // Steam over coal is left alone.
    w._resolveParticleCollisions();
    EXPECT_EQ(live(FT_STEAM), 1);

    add(FT_LAVA, centre(3, 2));
    w._resolveParticleCollisions();
    EXPECT_EQ(live(FT_LAVA), 0);
    EXPECT_EQ(cell(3, 2).material, MT_EMPTY);
    EXPECT_EQ(w.mCoalDots.count(GridCell(3, 2)), 0u);
    EXPECT_EQ(countMaterial(MT_COAL), 3);
}

TEST_F(KesselWorldStepTest, AlgaeGrowsOnWaterDiesOnContaminationAndBurnsToRockOnLava)
{
    std::vector<std::string> const map = {"..........", "..........", "...AAAA...", "...AAAA...", "..........",
                                          ".........."};
    {
        World& w = make(map);
        add(FT_WATER, centre(4, 2));
        w._resolveParticleCollisions();
        EXPECT_EQ(live(FT_WATER), 0);
        EXPECT_EQ(countMaterial(MT_ALGAE), 9);
        EXPECT_FALSE(w.mAlgaeBurned);
    }
    {
        World& w = make(map);
        add(FT_CONTAMINATED_WATER, centre(4, 2));
        w._resolveParticleCollisions();
        EXPECT_EQ(live(FT_CONTAMINATED_WATER), 0);
        EXPECT_EQ(cell(4, 2).material, MT_EMPTY);
        EXPECT_EQ(countMaterial(MT_ALGAE), 7);
    }
    {
        World& w = make(map);
        add(FT_LAVA, centre(4, 2));
        w._resolveParticleCollisions();
        EXPECT_EQ(live(FT_LAVA), 0);
        EXPECT_TRUE(w.mAlgaeBurned);
        EXPECT_EQ(countMaterial(MT_ALGAE), 0);
        // Every algae cell lies within two cells of the burning one.
        EXPECT_EQ(countMaterial(MT_ROCK_HIGHLIGHT), 8);
        EXPECT_TRUE(w.mAlgaeDots.empty());
    }
    {
        // Mud meets algae as terrain: nothing is absorbed.
        World& w = make(map);
        add(FT_MUD, centre(4, 2));
        w._resolveParticleCollisions();
        EXPECT_EQ(live(FT_MUD), 1);
        EXPECT_EQ(countMaterial(MT_ALGAE), 8);
    }
}

// ---- terrain -------------------------------------------------------------------------------------

// Cell (5, 5) of an empty grid made an edge cell with a floor segment along its
// centre line (its left normal points up).
World::MaterialInfo& floorCell(KesselTest::WorldStepFixture&, World& w, Vector2 const& c)
{
    World::MaterialInfo& info = w.mMaterialGrid->get(5, 5);
    info.collisionStatus = World::CS_EDGE;
    info.collisionLayer = World::CL_TERRAIN;
    info.segmentStart = c + Vector2(-0.5f, 0.0f);
    info.segmentEnd = c + Vector2(0.5f, 0.0f);
    return info;
}

TEST_F(KesselWorldStepTest, PushOutKeepsTangentAndAFifthOfTheNormalSpeedOrTheWholeSpeedMovingAway)
{
    struct Case {
        Vector2 motion;   // position - previous position before the pass
        Vector2 after;    // expected afterwards
    };
    Case const cases[] = {
        {Vector2(0.3f, -0.4f), Vector2(0.3f, 0.08f)},  // into the floor: tangent kept, normal reflected x 0.2
        {Vector2(0.3f, 0.4f), Vector2(0.3f, 0.4f)},    // away from it: unchanged
    };
    for (Case const& c : cases) {
        World& w = make(10, 10, '.');
        Vector2 const middle = centre(5, 5);
        floorCell(*this, w, middle);
        Vector2 const p = middle + Vector2(0.1f, 0.05f);
        int const i = add(FT_WATER, p, p - c.motion);
        w._resolveParticleCollisions();
        Ostra::FluidParticle& q = particle(FT_WATER, i);
        EXPECT_NEAR(q.mPosition.X, p.X, 1e-5f);
        EXPECT_NEAR(q.mPosition.Y, middle.Y + PARTICLE_COLLISION_RADIUS, 1e-5f);
        Vector2 const motion = q.mPosition - q.mOldPosition;
        EXPECT_NEAR(motion.X, c.after.X, 1e-5f);
        EXPECT_NEAR(motion.Y, c.after.Y, 1e-5f);
    }
}

TEST_F(KesselWorldStepTest, AParticleInsideSolidGroundReturnsToItsNewestEmptyTrailPoint)
{
    World& w = make({"......", "......", "RRRRRR", "RRRRRR", "RRRRRR", "RRRRRR"});
    ASSERT_EQ(cell(2, 4).collisionStatus, World::CS_SOLID);
    int const i = add(FT_WATER, centre(2, 4), centre(2, 0));
    Ostra::FluidParticle& p = particle(FT_WATER, i);
    p.mTrail[0] = centre(2, 1);
    w._resolveParticleCollisions();
    EXPECT_EQ(p.mPosition, centre(2, 1));
    EXPECT_EQ(p.mOldPosition, centre(2, 1));
}

TEST_F(KesselWorldStepTest, DryMudSettlesAsADirtPatch)
{
    World& w = make(10, 10, '.');
    floorCell(*this, w, centre(5, 5));
    int const i = add(FT_MUD, centre(5, 5) + Vector2(0.0f, 0.05f));
    Kessel::particleDryness(particle(FT_MUD, i)) = 1.0f;
    w._resolveParticleCollisions();
    EXPECT_EQ(live(FT_MUD), 0);
    EXPECT_EQ(w.mPlopCount, 1);
    EXPECT_EQ(cell(5, 5).material, MT_DIRT);
    EXPECT_EQ(countMaterial(MT_DIRT), 9);

    // Still wet, the same mud is pushed out instead.
    int const j = add(FT_MUD, centre(5, 2) + Vector2(0.0f, 0.05f));
    floorCell(*this, w, centre(5, 5));
    particle(FT_MUD, j).mPosition = centre(5, 5) + Vector2(0.0f, 0.05f);
    w._resolveParticleCollisions();
    EXPECT_EQ(live(FT_MUD), 1);
    EXPECT_EQ(w.mPlopCount, 1);
}

TEST_F(KesselWorldStepTest, LavaAgainstDirtBurnsItOnTheTwelfthPass)
{
    World& w = make(10, 10, '.');
    World::MaterialInfo& info = floorCell(*this, w, centre(5, 5));
    info.material = MT_DIRT;
    cell(6, 5).material = MT_DIRT;
    // Above the floor's reach: no push-out, but the contact still heats.
    Vector2 const at = centre(5, 5) + Vector2(0.0f, 0.3f);
    int const i = add(FT_LAVA, at);
    for (int pass = 1; pass <= 12; ++pass) {
        particle(FT_LAVA, i).mPosition = at;
        particle(FT_LAVA, i).mOldPosition = at;
        w._resolveParticleCollisions();
        EXPECT_EQ(cell(5, 5).material, pass < 12 ? MT_DIRT : MT_EMPTY) << "pass " << pass;
    }
    EXPECT_EQ(cell(5, 5).reactionCounter, 36);
    EXPECT_EQ(cell(6, 5).reactionCounter, 24);
    EXPECT_EQ(cell(6, 6).reactionCounter, 12);
    EXPECT_EQ(cell(6, 5).material, MT_DIRT);
}

TEST_F(KesselWorldStepTest, CoolParticlesFreeze)
{
    World& w = make(10, 10, '.');
    add(FT_WATER, centre(2, 2), centre(2, 2), 10.0f);
    add(FT_WATER, centre(6, 2), centre(6, 2), 60.0f);
    add(FT_LAVA, centre(4, 2), centre(4, 2), 3000.0f);
    w._freezeFluids();
    EXPECT_EQ(live(FT_WATER), 1);
    EXPECT_EQ(live(FT_LAVA), 0);
}

// ---- objects and time ----------------------------------------------------------------------------

TEST_F(KesselWorldStepTest, ADeadObjectLeavesTheWorldAndItsFingerDigsAgain)
{
    World& w = make(10, 10, '.');
    auto* parent = new Kessel::InteractiveObject(Vector2(0, 0), 0.0f, Vector2(1, 1), true, true);
    auto* child = new Kessel::InteractiveObject(Vector2(1, 0), 0.0f, Vector2(1, 1), true, true);
    auto* other = new Kessel::InteractiveObject(Vector2(2, 0), 0.0f, Vector2(1, 1), true, true);
    parent->addChild(child);
    w.mObjects = {parent, child, other};
    w.mTouchOwners[4] = World::TouchOwner{1, parent, {0, 0}};
    w.mTouchOwners[5] = World::TouchOwner{1, other, {0, 0}};
    // A lit bomb that went off: the smoke list and the name table still point at it.
    auto* bomb = new Kessel::Bomb(Vector2(3, 0), 0.0f, Vector2(1, 1));
    bomb->mLoadFailed = true;
    w.mObjects.push_back(bomb);
    w.mBombs = {bomb};
    w.mObjectNames = {{"parent", parent}, {"bomb", bomb}, {"other", other}};
    parent->mDead = true;
    bomb->mDead = true;
    w.update(kStep);
    ASSERT_EQ(w.mObjects.size(), 2u);
    EXPECT_EQ(w.mObjects[0], child);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(w.mTouchOwners[4].kind, 0);
    EXPECT_EQ(w.mTouchOwners[4].object, nullptr);
    EXPECT_EQ(w.mTouchOwners[5].object, other);
    EXPECT_TRUE(w.mBombs.empty());
    EXPECT_EQ(w.findObject("parent"), nullptr);
    EXPECT_EQ(w.findObject("bomb"), nullptr);
    EXPECT_EQ(w.findObject("other"), other);
    w.update(kStep);  // nothing left to read what was freed
}

TEST_F(KesselWorldStepTest, SlowMotionStepsTheFluidsOnTheirOwnClockAndEffectsInRealTime)
{
    World& w = make(10, 10, '.');
    w.mTimeScale = 0.5f;
    int const i = add(FT_WATER, centre(5, 2));
    int effect = -1;
    w.mEffectParticles->addParticle(1.0f, Vector2(0, 0), Vector2(0, 0), 0.0f, Vector2(1, 1), Vector2::Zero,
                                    Vector2::Zero, 1.0f, 0.0f, 0, effect);
    w.update(kStep * 0.5f);
    EXPECT_EQ(particle(FT_WATER, i).mPosition, centre(5, 2));
    EXPECT_NEAR(w.mEffectParticles->mParticles[static_cast<size_t>(effect)].mLifetime, 1.0f - kStep, 1e-5f);
    w.update(kStep * 0.5f);
    EXPECT_LT(particle(FT_WATER, i).mPosition.Y, centre(5, 2).Y);
    EXPECT_NEAR(w.mElapsedTime, kStep, 1e-6f);
}

// ---- the shipped sample level ---------------------------------------------------------------------

class KesselSampleLevelStepTest : public KesselWorldStepTest {
protected:
    void SetUp() override
    {
        KesselWorldStepTest::SetUp();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                               "/Content/Kessel",
                                                                           1);
    }

    World& load()
    {
        world = std::make_unique<World>(0.8f, 80);
        world->loadLevel("/Levels/sample_basin.png", Ostra::SharedPtr<Ostra::Callback>());
        EXPECT_FALSE(world->mLevelImageMissing);
        EXPECT_FALSE(world->mObjectLoadFailed);
        return *world;
    }

    // One drawn frame: the queued touches, `steps` fixed steps, the meshes.
    void frame(int steps = 1)
    {
        world->preUpdate(kStep);
        for (int k = 0; k < steps; ++k) {
            world->update(kStep);
        }
        world->postUpdate(kStep);
    }

    // A finger dragged from cell `from` to cell `to`, one cell a frame.
    void digChannel(GridCell from, GridCell to)
    {
        int const steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
        auto at = [&](int k) {
            float const t = steps > 0 ? static_cast<float>(k) / static_cast<float>(steps) : 0.0f;
            return centre(from.x, from.y) + (centre(to.x, to.y) - centre(from.x, from.y)) * t;
        };
        world->handleTouchDown(1, at(0));
        frame();
        for (int k = 1; k <= steps; ++k) {
            world->handleTouchMoved(1, at(k), at(k - 1));
            frame();
        }
        world->handleTouchUp(1, at(steps));
        frame();
    }

    Kessel::InteractiveObject* bobber()
    {
        for (Kessel::InteractiveObject* o : world->mObjects) {
            if (o->mObjectType == Kessel::OT_BOBBER) {
                return o;
            }
        }
        return nullptr;
    }

    // Water particles below the given world height.
    int waterBelow(float y)
    {
        Ostra::FluidParticleSet* set = world->mFluids->getParticlesForFluid(FT_WATER);
        int n = 0;
        for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
            n += set->mParticles[static_cast<size_t>(i)].mAlive && set->mParticles[static_cast<size_t>(i)].mPosition.Y < y;
        }
        return n;
    }
};

// The sample level: a rock basin (rows 15-18, columns 10-37) holds the seeded
// water above a band of dirt (rows 19-44) with open gaps at both sides; the
// open spout "source" pours into the left gap at cell (6, 11); the bobber
// hangs in the open space under the dirt at (24, 48).
TEST_F(KesselSampleLevelStepTest, WaterLeavesTheSpoutRestsOnTheDirtAndADugChannelFillsTheBobber)
{
    World& w = load();
    ASSERT_NE(w.findObject("source"), nullptr);
    ASSERT_NE(bobber(), nullptr);
    int const seeded = live(FT_WATER);
    float const dirtTop = centre(41, 19).Y + 0.4f;
    float const dirtBottom = centre(41, 36).Y - 0.4f;

    for (int k = 0; k < 240; ++k) {
        frame();
    }
    // The spout poured into the basin: more water than the level's seed, all
    // of it held above the dirt (on the shelf, or spilt onto the dirt).
    EXPECT_GT(live(FT_WATER), seeded + 40);
    EXPECT_EQ(waterBelow(dirtTop - 0.5f), 0);
    EXPECT_EQ(w.mGameState->getNumSecondaryGoalSuccesses(-1), 0);

    // A channel down through the dirt where the basin spills, to above the bobber.
    digChannel(GridCell(41, 19), GridCell(41, 41));
    EXPECT_EQ(w.mCutCount, 1);
    EXPECT_EQ(cell(41, 30).material, MT_EMPTY);
    int k = 0;
    for (; k < 1200 && w.mGameState->getNumSecondaryGoalSuccesses(-1) == 0; ++k) {
        frame();
    }
    EXPECT_GT(waterBelow(dirtBottom), 0);
    EXPECT_EQ(w.mGameState->getNumSecondaryGoalSuccesses(-1), 1) << "after " << k << " frames";
}

// The second run starts from another C library seed and, between its frames,
// draws from rand() and spawns effect particles as sounds, emitters and
// effects do: the world's own random streams keep both runs identical.
TEST_F(KesselSampleLevelStepTest, TwoRunsWithTheSameTouchesEndBitIdentical)
{
    auto run = [this](bool busy) {
        std::srand(busy ? 12345u : 7u);
        load();
        auto frameAmidOtherWork = [&](int k, int steps) {
            if (busy) {
                for (int n = 0; n < k % 5; ++n) {
                    (void)std::rand();
                }
                world->makeQuorrelBabySplash(centre(24, 10));
            }
            frame(steps);
        };
        for (int k = 0; k < 60; ++k) {
            frameAmidOtherWork(k, 1);
        }
        digChannel(GridCell(41, 19), GridCell(41, 41));
        for (int k = 0; k < 120; ++k) {
            frameAmidOtherWork(k, k % 3 == 0 ? 2 : 1);
        }
        return KesselTest::worldSnapshot(*world);
    };
    std::vector<float> const first = run(false);
    std::vector<float> const second = run(true);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

}  // namespace
