// Touches and digging in the earlier game's level (a tap's disc, strokes and
// cuts, capsules with material lists and grid snapping, the square dirt test,
// who owns a touch and how it changes hands, the two-finger achievement,
// chunks and chips, uncovering collectibles) and the world's services for
// objects: raycasts through objects and the grid (with a filter), the
// material under a point, blast radius and push, and the effects (the special
// bobber's poof and splash, the converter's sparkle).
#include "KesselSeedDatabase.h"
#include "KesselWorldStepSupport.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/objects/KesselIcyHot.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselWaterBalloon.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"

#include "Ostra/Data/AchievementManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

using namespace KesselConstants;
using Kessel::GridCell;
using Kessel::InteractiveObject;
using Kessel::World;
using Ostra::Vector2;

namespace {

// A square object that records what its fingers did.
class Probe : public InteractiveObject {
public:
    // Builds the outline by hand instead of reading it from an object file, then places it in the
    // world. `half` is half a side, so 2 gives a square of 4 x 4 cells around `at`.
    Probe(Vector2 const& at, float half, bool touchable) : InteractiveObject(at, 0.0f, Vector2(1, 1), true, touchable)
    {
        mLocalShapes = {{Vector2(-half, -half), Vector2(half, -half), Vector2(half, half), Vector2(-half, half)}};
        mWorldShapes = mLocalShapes;
        _updateGlobalShape(true);
    }
    void handleTouchDown(Vector2 const&) override { ++downs; }
    void handleTouchMoved(Vector2 const&, Vector2 const&) override { ++moves; }
    void handleTouchUp(Vector2 const&) override { ++ups; }
    // The answer decides what happens when the finger slides off: true keeps the touch with this
    // object, false lets another object or the ground take it.
    bool handleLostTouch() override { return keepsFinger; }
    bool isLowTouchPriority() override { return lowPriority; }

    int downs = 0;
    int moves = 0;
    int ups = 0;
    bool keepsFinger = true;
    bool lowPriority = false;
};

// Adds independent geometry to the stepping fixture: the expected cells are worked out here from
// first principles and compared with what the world dug. Cells are one unit wide in these worlds,
// so distances can be read as cell counts.
class KesselWorldTouchTest : public KesselTest::WorldStepFixture {
protected:
    // The cells whose centres lie within `radius` of segment a-b.
    std::set<std::pair<int, int>> capsuleCells(Vector2 a, Vector2 b, float radius)
    {
        std::set<std::pair<int, int>> cells;
        for (int x = 0; x < world->mMaterialGrid->getWidth(); ++x) {
            for (int y = 0; y < world->mMaterialGrid->getHeight(); ++y) {
                Vector2 const c = centre(x, y);
                Vector2 const d = b - a;
                float const l2 = d.X * d.X + d.Y * d.Y;
                // `t` is where the centre falls along the segment, 0 at a and 1 at b. A segment of
                // zero length gets 0, which avoids dividing by zero and turns the capsule into a
                // disc around a.
                float t = l2 > 0.0f ? ((c.X - a.X) * d.X + (c.Y - a.Y) * d.Y) / l2 : 0.0f;
                // Clamping gives the capsule its round ends. For a = (0, 0), b = (10, 0) and c =
                // (12, 1), t = 1.2 becomes 1 and the offset is (2, 1), a squared distance of 5.
                t = std::fmin(1.0f, std::fmax(0.0f, t));
                Vector2 const off = c - (a + d * t);
                // Strictly less: a centre exactly on the radius stays outside. The set comparisons
                // in the tests depend on this border rule matching the world's.
                if (off.X * off.X + off.Y * off.Y < radius * radius) {
                    cells.insert({x, y});
                }
            }
        }
        return cells;
    }
    std::set<std::pair<int, int>> cellsOf(int material)
    {
        std::set<std::pair<int, int>> cells;
        for (int x = 0; x < world->mMaterialGrid->getWidth(); ++x) {
            for (int y = 0; y < world->mMaterialGrid->getHeight(); ++y) {
                if (cell(x, y).material == material) {
                    cells.insert({x, y});
                }
            }
        }
        return cells;
    }
    // The test never deletes the probe, which belongs to the world's object list once it is
    // pushed. The pointer must not be used after another make().
    Probe* probe(Vector2 const& at, float half, bool touchable)
    {
        auto* p = new Probe(at, half, touchable);
        world->mObjects.push_back(p);
        return p;
    }
};

// ---- digging ---------------------------------------------------------------------------------------

TEST_F(KesselWorldTouchTest, ATapDigsADiscOfTheTouchRadius)
{
    World& w = make(20, 20, 'D');
    // Off the cell's centre on purpose, so a disc snapped to whole cells would clear a different
    // set.
    Vector2 const at = centre(10, 10) + Vector2(0.3f, -0.2f);
    w.handleTouchDown(0, at);
    EXPECT_EQ(countMaterial(MT_EMPTY), 0);  // only queued
    // Touch handlers only queue events; digging and ownership change in preUpdate, so each check
    // has to follow such a call.
    w.preUpdate(PhysicsUpdateRate);
    std::set<std::pair<int, int>> const disc = capsuleCells(at, at, TOUCH_RADIUS);
    EXPECT_EQ(cellsOf(MT_EMPTY), disc);
    // Guards the comparison above: two empty sets would also be equal.
    EXPECT_GT(disc.size(), 20u);
    EXPECT_TRUE(w.mCutting);
    EXPECT_TRUE(w.mHasDug);
    EXPECT_EQ(w.mDigFinger, 0);
    w.handleTouchUp(0, at);
    w.preUpdate(PhysicsUpdateRate);
    // The stroke is counted once its finger is up, and lifting also frees the digging finger and
    // the touch's owner.
    EXPECT_EQ(w.mCutCount, 1);
    EXPECT_EQ(w.mDigFinger, -1);
    EXPECT_TRUE(w.mTouchOwners.empty());
}

TEST_F(KesselWorldTouchTest, StrokesCountCutsAndRockIsNeverDug)
{
    World& w = make({"DDDDDDDDDDDDDDDDDDDD", "DDDDDDDDDDDDDDDDDDDD", "DDDDDDDDDDDDDDDDDDDD", "DDDDDDDDDDDDDDDDDDDD",
                     "DDDDDDDDDDDDDDDDDDDD", "DDDDDDDDDDDDDDDDDDDD", "DDDDDDDDDDDDDDDDDDDD", "DDDDDDDDDDDDDDDDDDDD",
                     "RRRRRRRRRRRRRRRRRRRR", "RRRRRRRRRRRRRRRRRRRR", "RRRRRRRRRRRRRRRRRRRR", "RRRRRRRRRRRRRRRRRRRR",
                     "RRRRRRRRRRRRRRRRRRRR", "RRRRRRRRRRRRRRRRRRRR", "RRRRRRRRRRRRRRRRRRRR", "RRRRRRRRRRRRRRRRRRRR"});
    // One stroke with a preUpdate after each event, so every move digs its own short capsule.
    // handleTouchMoved takes the new point before the old one.
    auto stroke = [&](int row) {
        w.handleTouchDown(2, centre(3, row));
        w.preUpdate(PhysicsUpdateRate);
        for (int x = 4; x <= 16; ++x) {
            w.handleTouchMoved(2, centre(x, row), centre(x - 1, row));
            w.preUpdate(PhysicsUpdateRate);
        }
        w.handleTouchUp(2, centre(16, row));
        w.preUpdate(PhysicsUpdateRate);
    };
    stroke(3);
    EXPECT_EQ(w.mCutCount, 1);
    // The thirteen one-cell moves lie end to end on a straight line, so together they must clear
    // exactly what one long capsule would.
    std::set<std::pair<int, int>> const first = capsuleCells(centre(3, 3), centre(16, 3), TOUCH_RADIUS);
    EXPECT_EQ(cellsOf(MT_EMPTY), first);
    // One row lower, this stroke mostly covers ground already open, but it still finds fresh dirt
    // along its lower side and so counts as a second cut.
    stroke(4);
    EXPECT_EQ(w.mCutCount, 2);
    int const rock = countMaterial(MT_ROCK);
    stroke(12);
    // A stroke that removes nothing is not a cut, so the count stays at 2.
    EXPECT_EQ(w.mCutCount, 2);
    EXPECT_EQ(countMaterial(MT_ROCK), rock);
    EXPECT_FALSE(w.mCutting);
}

TEST_F(KesselWorldTouchTest, TheFirstFingerToDigHoldsTheStrokeUntilItLifts)
{
    World& w = make(30, 12, 'D');
    // Both downs wait in one queue, so their order there decides which finger holds the stroke;
    // finger 7 still digs its own disc.
    w.handleTouchDown(3, centre(5, 5));
    w.handleTouchDown(7, centre(20, 5));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_EQ(w.mDigFinger, 3);
    EXPECT_EQ(cell(5, 5).material, MT_EMPTY);
    EXPECT_EQ(cell(20, 5).material, MT_EMPTY);
    w.handleTouchUp(7, centre(20, 5));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_EQ(w.mDigFinger, 3);
    EXPECT_EQ(w.mCutCount, 1);  // both fingers dug one stroke's worth before the first lift
    w.handleTouchUp(3, centre(5, 5));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_EQ(w.mDigFinger, -1);
    // Nothing was dug since finger 7 lifted, so this second lift adds no cut.
    EXPECT_EQ(w.mCutCount, 1);
    // A move of a finger that never touched down is ignored.
    w.handleTouchMoved(9, centre(10, 8), centre(10, 2));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_EQ(cell(10, 5).material, MT_DIRT);
}

TEST_F(KesselWorldTouchTest, CapsulesClearOnlyListedMaterialsAndReportThemOnceInOrder)
{
    World& w = make({"....................", "DDDDDDDDDDDDDDDDDDDD", "DDDDDDDDDDDDDDDDDDDD", "RRRRRRRRRRRRRRRRRRRR",
                     "RRRRRRRRRRRRRRRRRRRR", "AAAAAAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAAAAAA", "CCCCCCCCCCCCCCCCCCCC",
                     "CCCCCCCCCCCCCCCCCCCC", "...................."});
    ASSERT_GT(countMaterial(MT_DIRT), 0);
    // Taken from the built world, not from the drawing, because loading may clean some cells away.
    int const algae = countMaterial(MT_ALGAE);
    ASSERT_GT(algae, 0);
    // A slanting capsule through the bands of dirt, rock, algae and coal. Algae is left off the
    // list and must survive in the middle of the path.
    auto cleared = w._clearMaterialInCapsule(centre(0, 1), centre(19, 8), 1.2f, {MT_COAL, MT_ROCK, MT_DIRT}, false,
                                             false, false);
    std::vector<MaterialType> const expected = {MT_DIRT, MT_ROCK, MT_COAL};
    // The result does not follow the order of the request, which was coal, rock, dirt, and names
    // each material once however many cells of it went.
    EXPECT_EQ(cleared, expected);
    EXPECT_EQ(countMaterial(MT_ALGAE), algae);
    EXPECT_GT(countMaterial(MT_DIRT), 0);
    for (auto const& c : capsuleCells(centre(0, 1), centre(19, 8), 1.2f)) {
        int const m = cell(c.first, c.second).material;
        EXPECT_TRUE(m == MT_EMPTY || m == MT_ALGAE) << c.first << "," << c.second;
    }
    // This capsule runs along the open top row, and a radius of 0.4 does not reach the dirt one
    // cell below, so nothing is reported.
    EXPECT_TRUE(w._clearMaterialInCapsule(centre(0, 0), centre(9, 0), 0.4f, {MT_DIRT}, false, false, false).empty());
}

TEST_F(KesselWorldTouchTest, SnappedCapsulesClearTheSameCellsWhereverInACellTheyLand)
{
    std::set<std::pair<int, int>> shapes[4];
    // Anywhere in the same quarter of a cell: the same nearest corner.
    Vector2 const offsets[4] = {Vector2(0.05f, 0.05f), Vector2(0.45f, 0.45f), Vector2(0.2f, 0.3f),
                                Vector2(0.3f, 0.1f)};
    for (int k = 0; k < 4; ++k) {
        // A fresh world for each offset, since the previous capsule has already opened its cells.
        World& w = make(16, 16, 'D');
        // The last argument turns on grid snapping. Both ends get the same offset, so the capsule
        // only shifts and its direction does not change.
        w._clearMaterialInCapsule(centre(4, 4) + offsets[k], centre(10, 9) + offsets[k], 2.0f, {MT_DIRT}, false, false,
                                  false, true);
        shapes[k] = cellsOf(MT_EMPTY);
        EXPECT_FALSE(shapes[k].empty());
    }
    EXPECT_EQ(shapes[0], shapes[1]);
    EXPECT_EQ(shapes[0], shapes[2]);
    EXPECT_EQ(shapes[0], shapes[3]);
}

TEST_F(KesselWorldTouchTest, DirtNearAPointCountsTheWholeSquareOfCells)
{
    World& w = make(12, 12, '.');
    // Written straight into the built grid, so the terrain clean-up cannot remove this lone cell.
    cell(9, 9).material = MT_DIRT;  // a corner of the 7 x 7 square around (6, 6), 4.2 cells away
    EXPECT_TRUE(w._isMaterialInCircle(centre(6, 6), TOUCH_RADIUS, MT_DIRT));
    // From (5, 5) the same square ends at column 8, one short of the dirt.
    EXPECT_FALSE(w._isMaterialInCircle(centre(5, 5), TOUCH_RADIUS, MT_DIRT));
    EXPECT_FALSE(w._isMaterialInCircle(centre(6, 6), TOUCH_RADIUS, MT_ROCK));
}

TEST_F(KesselWorldTouchTest, OnlyASecondFingerDiggingInTheSameFrameEarnsTheEfficientCut)
{
    KesselTest::SeededDatabase database;
    Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
    achievements->loadAchievements(Kessel::DB::kSaveDatabaseKey, "Achievements");
    // The manager is shared by the whole process; an entry left from earlier would make earned()
    // true at once.
    achievements->clearCompletedAchievementsToPublishToFacebook();
    auto earned = [&]() {
        for (Ostra::Achievement const* a : achievements->getToPublish()) {
            if (a->id == "ACH_EFFICIENT_CUT") {
                return true;
            }
        }
        return false;
    };
    World& w = make(40, 12, 'D');

    // One finger: down and a move in one frame are two events, but one digger.
    w.handleTouchDown(1, centre(5, 5));
    w.handleTouchMoved(1, centre(8, 5), centre(5, 5));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_FALSE(earned());
    // A second finger in a later frame, alone in its queue, earns nothing either.
    w.handleTouchDown(2, centre(20, 5));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_FALSE(earned());
    w.handleTouchUp(1, centre(8, 5));
    w.handleTouchUp(2, centre(20, 5));
    w.preUpdate(PhysicsUpdateRate);

    // Two fingers on fresh dirt in the same frame.
    w.handleTouchDown(3, centre(30, 5));
    w.handleTouchDown(4, centre(36, 5));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_TRUE(earned());
    // Empties the shared list again, so the achievement does not leak into later tests.
    achievements->clearCompletedAchievementsToPublishToFacebook();
}

TEST_F(KesselWorldTouchTest, AFingerChangesHandsBetweenObjectsAndAnUntouchableOwnerLeavesItToTheGround)
{
    World& w = make(40, 20, 'D');
    Probe* first = probe(centre(10, 10), 2.0f, true);
    Probe* second = probe(centre(20, 10), 2.0f, true);

    // A second down on a finger an object still holds ends that object's touch first.
    w.handleTouchDown(1, centre(10, 10));
    w.preUpdate(PhysicsUpdateRate);
    w.handleTouchDown(1, centre(20, 10));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_EQ(first->ups, 1);
    EXPECT_EQ(second->downs, 1);
    // One finger has one owner: the new object replaces the old one, which got its up without any
    // handleTouchUp from the caller.
    EXPECT_EQ(w.mTouchOwners[1].object, second);

    // Moving onto another touchable object hands it the finger without a down.
    second->keepsFinger = false;
    w.handleTouchMoved(1, centre(10, 10), centre(20, 10));
    w.preUpdate(PhysicsUpdateRate);
    // The move that takes the finger away is still delivered to the old owner.
    EXPECT_EQ(second->moves, 1);
    // Kind 1 means that an object owns the touch, and kind 0, further down, that the ground does.
    EXPECT_EQ(w.mTouchOwners[1].kind, 1);
    EXPECT_EQ(w.mTouchOwners[1].object, first);
    // Still the single down from the start of the test. The new owner hears only later moves and
    // the final up.
    EXPECT_EQ(first->downs, 1);
    w.handleTouchMoved(1, centre(10, 9), centre(10, 10));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_EQ(first->moves, 1);
    EXPECT_EQ(second->moves, 1) << "the old owner hears no more";
    w.handleTouchUp(1, centre(10, 9));
    w.preUpdate(PhysicsUpdateRate);
    // The first up came when the second down cut its touch short, this one from the real lift.
    EXPECT_EQ(first->ups, 2);
    EXPECT_EQ(second->ups, 0);

    // An uncovered collectible that takes no touches owns the point, but the
    // finger goes to the ground: nothing dug on the down, its moves dig.
    auto* item = new Kessel::Collectible(centre(30, 10), 0.0f, Vector2(1, 1));
    // A half side of 0.9 covers the centre of one cell only, since the neighbours' centres are 1
    // away. Opening that cell is therefore enough to expose the item fully.
    item->mLocalShapes = {{Vector2(-0.9f, -0.9f), Vector2(0.9f, -0.9f), Vector2(0.9f, 0.9f), Vector2(-0.9f, 0.9f)}};
    item->mWorldShapes = item->mLocalShapes;
    item->_updateGlobalShape(true);
    w.mObjects.push_back(item);
    w._clearMaterialInCapsule(centre(30, 10), centre(30, 10), 0.6f, {MT_DIRT}, false, false, false);
    ASSERT_EQ(item->mExposed, Kessel::Collectible::EXPOSED_FULLY);
    item->mInteractive = false;
    // Counted after the clearing above, so only the touches that follow can lower it.
    int const dirt = countMaterial(MT_DIRT);
    w.handleTouchDown(2, centre(30, 10));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_EQ(countMaterial(MT_DIRT), dirt);
    ASSERT_EQ(w.mTouchOwners.count(2), 1u);
    EXPECT_EQ(w.mTouchOwners[2].kind, 0);
    EXPECT_EQ(w.mTouchOwners[2].object, nullptr);
    // The move runs four cells to the right into solid dirt, which the finger now digs because the
    // ground owns it.
    w.handleTouchMoved(2, centre(34, 10), centre(30, 10));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_LT(countMaterial(MT_DIRT), dirt);
}

TEST_F(KesselWorldTouchTest, DirtThrowsChunksWhileRockThrowsChipsBackTowardTheStroke)
{
    struct Case {
        char fill;
        int firstTexture, lastTexture;
        bool towardStart;  // chips fly from their cell back toward the start point, one unit a step
    } const cases[] = {{'D', 0, 16, false}, {'R', 17, 22, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fill);
        World& w = make(40, 40, c.fill);
        Vector2 const a = centre(5, 20);
        Vector2 const b = centre(35, 20);
        // The second flag asks for flying debris. The capsule is 30 long with a radius of 6, an
        // area of about 470 cells, so the limit of 300 below leaves room for a chance per cell but
        // not for one piece from each.
        w._clearMaterialInCapsule(a, b, 6.0f, {MT_DIRT, MT_ROCK}, false, true, false);
        Ostra::ParticleSet* set = w.mEffectParticles;
        ASSERT_GT(set->mLiveCount, 0);
        EXPECT_LT(set->mLiveCount, 300);  // a chance per cell, not every cell
        for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
            Ostra::Particle const& p = set->mParticles[static_cast<size_t>(i)];
            // The two kinds use separate texture ranges, 0 to 16 for chunks and 17 to 22 for
            // chips, so the index alone shows which was thrown.
            EXPECT_GE(p.mTextureIndex, c.firstTexture);
            EXPECT_LE(p.mTextureIndex, c.lastTexture);
            EXPECT_TRUE(p.mFlag) << "gravity on";
            // Motion is held as the current position minus the old one, the distance covered in
            // one step.
            Vector2 const motion = p.mPosition - p.mOldPosition;
            Vector2 const out = p.mPosition - a;
            if (c.towardStart && out.length() > 1e-4f) {  // the start cell's own chip has no direction
                EXPECT_NEAR(motion.length(), 1.0f, 1e-4f);
                // A negative dot product means that the chip moves against the direction leading
                // away from the start, which is back toward it.
                EXPECT_LT(motion.X * out.X + motion.Y * out.Y, 0.0f) << "previous position lies beyond the cell";
            } else if (!c.towardStart) {
                // Chunks drift sideways by at most 0.1 a step but always start upward, by 0.045 to
                // 0.075, and gravity then bends their path.
                EXPECT_LE(std::fabs(motion.X), 0.1f + 1e-5f);
                EXPECT_GE(motion.Y, 0.045f - 1e-5f);
                EXPECT_LE(motion.Y, 0.075f + 1e-5f);
            }
        }
    }
}

// ---- who owns a touch ------------------------------------------------------------------------------

TEST_F(KesselWorldTouchTest, TouchesNearAnOutlineGoToTheNearestObjectAndOthersDig)
{
    // The squares reach 2 from their centres, so a point 6 above one is 4 outside its outline and
    // still claimed, while one 7 above is 5 outside and is not.
    World& w = make(40, 20, 'D');
    Probe* left = probe(centre(10, 10), 2.0f, true);
    Probe* right = probe(centre(20, 10), 2.0f, true);
    probe(centre(30, 10), 2.0f, false);
    struct Case {
        Vector2 at;
        InteractiveObject* owner;
    };
    Case const cases[] = {
        {centre(10, 10), left},                           // inside
        {centre(10, 10) + Vector2(0.0f, 6.0f), left},     // 4 outside its outline
        {centre(20, 10) + Vector2(-4.0f, 0.0f), right},   // 2 from right, 4 from left: the nearer wins
        {centre(10, 10) + Vector2(0.0f, 7.0f), nullptr},  // 5 above: beyond the slop
        {centre(30, 10), nullptr},                        // an untouchable object is no candidate
    };
    for (Case const& c : cases) {
        // Cleared before each query, so a pointer from the previous case cannot pass for an
        // answer.
        void* owner = nullptr;
        int const result = w._getTouchOwnerForPos(c.at, owner);
        EXPECT_EQ(result, c.owner ? 1 : 0);
        EXPECT_EQ(owner, c.owner);
    }

    // Down on an object tells it and takes the finger; down on an untouchable one digs.
    w.handleTouchDown(1, centre(10, 10));
    w.handleTouchDown(2, centre(30, 10));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_EQ(left->downs, 1);
    EXPECT_EQ(w.mTouchOwners[1].object, left);
    EXPECT_EQ(w.mTouchOwners[2].kind, 0);
    // Only the untouchable object's spot was dug; the touch claimed by `left` removed no dirt.
    EXPECT_EQ(cell(30, 10).material, MT_EMPTY);
    EXPECT_EQ(cell(10, 10).material, MT_DIRT);

    // Moving off: an object that keeps its finger keeps it; one that lets go hands it to the ground.
    w.handleTouchMoved(1, centre(10, 2), centre(10, 10));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_EQ(w.mTouchOwners[1].object, left);
    left->keepsFinger = false;
    w.handleTouchMoved(1, centre(10, 1), centre(10, 2));
    w.preUpdate(PhysicsUpdateRate);
    EXPECT_EQ(w.mTouchOwners[1].kind, 0);
    // Both moves reached it, including the one with which it gave the finger up.
    EXPECT_EQ(left->moves, 2);
    w.handleTouchUp(1, centre(10, 1));
    w.preUpdate(PhysicsUpdateRate);
    // An object that has handed its finger on gets no up when that finger lifts.
    EXPECT_EQ(left->ups, 0);

    // A low-priority object loses a touch to the dirt around it.
    right->lowPriority = true;
    void* owner = nullptr;
    // The point is inside the object, yet the dirt still lying there wins. Flipping the flag back,
    // with nothing else changed, returns the touch to the object.
    EXPECT_EQ(w._getTouchOwnerForPos(centre(20, 10), owner), 0);
    right->lowPriority = false;
    EXPECT_EQ(w._getTouchOwnerForPos(centre(20, 10), owner), 1);
}

TEST_F(KesselWorldTouchTest, ACollectibleIsUncoveredAsItsCellsEmpty)
{
    World& w = make(20, 20, 'D');
    auto* item = new Kessel::Collectible(centre(10, 10), 0.0f, Vector2(1, 1));
    // Covers the centres of the 3 x 3 cells around cell (10, 10).
    item->mLocalShapes = {{Vector2(-1.9f, -1.9f), Vector2(1.9f, -1.9f), Vector2(1.9f, 1.9f), Vector2(-1.9f, 1.9f)}};
    item->mWorldShapes = item->mLocalShapes;
    item->_updateGlobalShape(true);
    w.mObjects.push_back(item);
    // The object was pushed into the list by hand, so its first state has to be asked for; later
    // clearing refreshes it on its own.
    w._collectibleIsRevealedCheck(item);
    EXPECT_EQ(item->mExposed, Kessel::Collectible::EXPOSED_HIDDEN);
    // A radius of 0.6 opens just one of the nine covered cells, enough for partly exposed but not
    // for fully.
    w._clearMaterialInCapsule(centre(9, 9), centre(9, 9), 0.6f, {MT_DIRT}, false, false, false);
    EXPECT_EQ(item->mExposed, Kessel::Collectible::EXPOSED_PARTLY);
    void* owner = nullptr;
    // A partly covered collectible cannot be picked up, even when the touch is at its centre.
    EXPECT_EQ(w._getTouchOwnerForPos(centre(10, 10), owner), 0);
    // The farthest covered centre is about 1.41 away, so a radius of 3.5 opens all nine cells.
    w._clearMaterialInCapsule(centre(10, 10), centre(10, 10), 3.5f, {MT_DIRT}, false, false, false);
    EXPECT_EQ(item->mExposed, Kessel::Collectible::EXPOSED_FULLY);
    EXPECT_EQ(w._getTouchOwnerForPos(centre(10, 10), owner), 1);
    EXPECT_EQ(owner, item);
}

// ---- raycasts -------------------------------------------------------------------------------------

TEST_F(KesselWorldTouchTest, RaycastsReportTheNearestOfObjectAndGround)
{
    // The rock stands on the bottom row because the terrain clean-up leaves a lone rock cell only
    // on the grid's border.
    World& w = make({"....................", "....................", ".........R.........."});
    Probe* box = probe(centre(14, 2), 0.4f, false);
    World::RaycastResults hit;
    Ostra::SharedPtr<Ostra::Callback> const none;
    std::vector<int> const rock = {MT_ROCK};

    // Rock nearer than the box: the rock cell's centre.
    ASSERT_TRUE(w.raycast(centre(2, 2), centre(19, 2), 0.0f, none, {}, hit));
    EXPECT_EQ(hit.object, nullptr);
    EXPECT_EQ(hit.material, MT_ROCK);
    // A ground hit reports the cell's centre, not the face the ray enters, so the distance is 9 -
    // 2 = 7.
    EXPECT_EQ(hit.point, centre(9, 2));
    EXPECT_NEAR(hit.distance, 7.0f, 1e-5f);

    // Rock passed through: the box.
    ASSERT_TRUE(w.raycast(centre(2, 2), centre(19, 2), 0.0f, none, rock, hit));
    EXPECT_EQ(hit.object, box);
    // An object hit is measured to the outline: the box's near side is at 14 - 0.4 = 13.6, less
    // the start at 2.
    EXPECT_NEAR(hit.distance, 11.6f, 1e-4f);

    // A wall nearer than the minimum distance is ignored.
    ASSERT_TRUE(w.raycast(centre(8, 2), centre(19, 2), 1.5f, none, {}, hit));
    EXPECT_EQ(hit.object, box);

    // Within one cell nothing is examined: no hit, the end point and the length + 0.01.
    Vector2 const from = centre(9, 2) + Vector2(-0.3f, 0.0f);
    Vector2 const to = centre(9, 2) + Vector2(0.3f, 0.0f);
    EXPECT_FALSE(w.raycast(from, to, 0.0f, none, {}, hit));
    EXPECT_EQ(hit.point, to);
    // The ray is 0.6 long and the 0.01 on top puts a miss just beyond its end. The start lies in
    // rock, yet that cell does not count.
    EXPECT_NEAR(hit.distance, 0.61f, 1e-5f);
    EXPECT_EQ(w.getMaterialForPosition(centre(9, 2)), MT_ROCK);
    // A point outside the grid reads as empty, so callers need no range check of their own.
    EXPECT_EQ(w.getMaterialForPosition(Vector2(1000.0f, -1000.0f)), MT_EMPTY);
}

// Skips one chosen object and notes every object it was offered.
class SkipOne : public Ostra::Callback {
public:
    explicit SkipOne(InteractiveObject* skipped) : skipped(skipped) {}
    void invoke(void* data) override
    {
        auto* record = static_cast<InteractiveObject::RaycastFilterParameters*>(data);
        // The mark must start clear for each candidate, or one skipped object would carry over to
        // the next.
        EXPECT_FALSE(record->skip);
        offered.push_back(record->candidate);
        // With `skipped` null no candidate matches, so the filter lets them through.
        record->skip = record->candidate == skipped;
    }
    InteractiveObject* skipped;
    std::vector<InteractiveObject*> offered;
};

TEST_F(KesselWorldTouchTest, ARaycastFilterSkipsWhatItMarksAndSeesEveryObjectInOrder)
{
    World& w = make(20, 3, '.');
    Probe* near = probe(centre(8, 1), 0.4f, false);
    Probe* far = probe(centre(14, 1), 0.4f, false);
    World::RaycastResults hit;
    auto* filter = new SkipOne(near);
    // The shared pointer owns the filter; the raw one stays usable for its notes as long as `keep`
    // lives.
    Ostra::SharedPtr<Ostra::Callback> const keep(filter);

    ASSERT_TRUE(w.raycast(centre(2, 1), centre(19, 1), 0.0f, keep, {}, hit));
    EXPECT_EQ(hit.object, far);
    // Both are offered although one is already chosen, so a filter may also be used to collect the
    // objects on the ray, in the order of mObjects.
    EXPECT_EQ(filter->offered, (std::vector<InteractiveObject*>{near, far}));

    filter->skipped = far;
    // The same filter is used again, so its notes from the first ray have to go.
    filter->offered.clear();
    ASSERT_TRUE(w.raycast(centre(2, 1), centre(19, 1), 0.0f, keep, {}, hit));
    EXPECT_EQ(hit.object, near);

    // Both skipped: nothing is hit and the result keeps the end point.
    filter->skipped = nullptr;
    std::vector<int> const none;
    auto* all = new Ostra::Callback([](void* data) {
        static_cast<InteractiveObject::RaycastFilterParameters*>(data)->skip = true;
    });
    EXPECT_FALSE(w.raycast(centre(2, 1), centre(19, 1), 0.0f, Ostra::SharedPtr<Ostra::Callback>(all), none, hit));
    // The result still held `near` from the ray before, so a miss has to overwrite it.
    EXPECT_EQ(hit.object, nullptr);
    EXPECT_EQ(hit.point, centre(19, 1));
}

// ---- blasts and effects ------------------------------------------------------------------------------

TEST_F(KesselWorldTouchTest, BlastsPushParticlesWithinTheirRadiusOnly)
{
    World& w = make(20, 20, '.');
    Vector2 const at = centre(10, 10);
    // An offset of (3, 4) is exactly 5 away, just inside the 5.01 used below; the other water
    // particle, at 5.5, is outside.
    int const near = add(FT_WATER, at + Vector2(3.0f, 4.0f));
    int const far = add(FT_WATER, at + Vector2(0.0f, 5.5f));
    int const centreSlot = add(FT_LAVA, at);
    // A radius of 0 reaches nothing, however strong the force.
    w._applyBombForce(at, 0.0f, 100.0f);
    EXPECT_EQ(particle(FT_WATER, near).mForce, Vector2(0, 0));
    w._applyBombForce(at, 5.01f, 10.0f);
    // The direction is (3, 4) / 5 = (0.6, 0.8), and a force of 10 gives (6, 8). The push is full
    // strength almost at the rim, so it does not fade with distance.
    EXPECT_NEAR(particle(FT_WATER, near).mForce.X, 6.0f, 1e-4f);
    EXPECT_NEAR(particle(FT_WATER, near).mForce.Y, 8.0f, 1e-4f);
    EXPECT_EQ(particle(FT_WATER, far).mForce, Vector2(0, 0));
    EXPECT_EQ(particle(FT_LAVA, centreSlot).mForce, Vector2(0, 0));  // no direction to push along
}

TEST_F(KesselWorldTouchTest, KillRadiusSetsOffBombsWithinTheirOwnRadiusAndSparesTheException)
{
    World& w = make(20, 20, '.');
    Vector2 const at = centre(10, 10);
    auto* close = new Kessel::Bomb(at + Vector2(2.0f, 0.0f), 0.0f, Vector2(1, 1));
    auto* edge = new Kessel::Bomb(at + Vector2(0.0f, 4.0f), 0.0f, Vector2(1, 1));
    auto* spared = new Kessel::Bomb(at + Vector2(-1.0f, 0.0f), 0.0f, Vector2(1, 1));
    w.mObjects = {close, edge, spared};
    // The arguments are the centre, the kill radius, the bomb radius and the object to leave
    // alone. The close bomb is 2 away, outside the first radius but inside the second, and is
    // armed.
    w._doKillRadius(at, 1.0f, 4.0f, spared);
    EXPECT_EQ(close->mBombState, Kessel::Bomb::BOMB_STATE_ARMED);
    EXPECT_EQ(edge->mBombState, Kessel::Bomb::BOMB_STATE_IDLE);  // at exactly the radius: outside
    // It is only 1 away, nearer than the bomb that was armed, so being named as the exception is
    // what saves it.
    EXPECT_EQ(spared->mBombState, Kessel::Bomb::BOMB_STATE_IDLE);
}

TEST_F(KesselWorldTouchTest, KillRadiusEndsBobbersIcyHotsAndBalloonsInsideItButSparesTheDead)
{
    World& w = make(20, 20, '.');
    Vector2 const at = centre(10, 10);
    Kessel::Fluids* fluids = w.mFluids;
    auto* bobber = new Kessel::StarSeed(at + Vector2(0.5f, 0.0f), 0.0f, Vector2(1, 1));
    auto* bobberOutside = new Kessel::StarSeed(at + Vector2(2.0f, 0.0f), 0.0f, Vector2(1, 1));
    auto* deadBobber = new Kessel::StarSeed(at + Vector2(0.0f, 0.5f), 0.0f, Vector2(1, 1));
    // Only the flag is set, not the state, so a second kill would show up as BOBBER_DEAD below.
    deadBobber->mDead = true;
    auto* icyHot = new Kessel::IcyHot(at + Vector2(-0.5f, 0.0f), 0.0f, Vector2(1, 1), fluids);
    auto* icyHotOnTheEdge = new Kessel::IcyHot(at + Vector2(0.0f, -1.0f), 0.0f, Vector2(1, 1), fluids);
    auto* balloon = new Kessel::WaterBalloon(at + Vector2(0.3f, 0.3f), 0.0f, Vector2(1, 1));
    auto* balloonOutside = new Kessel::WaterBalloon(at + Vector2(3.0f, 0.0f), 0.0f, Vector2(1, 1));
    w.mObjects = {bobber, bobberOutside, deadBobber, icyHot, icyHotOnTheEdge, balloon, balloonOutside};
    // Icy hots are held in a second list besides mObjects, so the test has to fill both.
    w.mIcyHots = {icyHot, icyHotOnTheEdge};

    // The kill radius is 1, the bomb radius 4: only the bombs reach further.
    w._doKillRadius(at, 1.0f, 4.0f, nullptr);

    EXPECT_TRUE(bobber->mDead);
    EXPECT_EQ(bobber->mState, Kessel::StarSeed::BOBBER_DEAD);
    EXPECT_FALSE(bobberOutside->mDead);
    EXPECT_NE(deadBobber->mState, Kessel::StarSeed::BOBBER_DEAD);  // not killed a second time
    // Killing only marks the object. It can still be read here, and its deletion is left for
    // later.
    EXPECT_TRUE(icyHot->mDead);
    EXPECT_FALSE(icyHotOnTheEdge->mDead);  // at exactly the radius: outside
    // The killed one leaves this list at once, so code that walks mIcyHots no longer meets it.
    EXPECT_EQ(w.mIcyHots, (std::vector<Kessel::IcyHot*>{icyHotOnTheEdge}));
    EXPECT_TRUE(balloon->mDead);
    EXPECT_FALSE(balloonOutside->mDead);
}

TEST_F(KesselWorldTouchTest, ConverterSparklesTakeTheTextureOfTheTargetFluid)
{
    World& w = make(20, 20, '.');
    Vector2 const at = centre(10, 10);
    struct Case {
        int target;
        int texture;  // the first of the pair; -1 for no sparkle
    };
    // A target of -1 sparkles like water, and a value one past the last fluid gives nothing
    // instead of reading beyond a table.
    Case const cases[] = {{-1, 34},          {FT_STEAM, 40}, {FT_WATER, 34}, {FT_MUD, 42},
                          {FT_CONTAMINATED_WATER, 36}, {FT_LAVA, 38},  {NUM_FLUID_TYPES, -1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.target);
        // The world holds this set by plain pointer, so the old one is deleted by hand. A new set
        // for each case makes the live count and the texture belong to that case alone.
        delete w.mEffectParticles;
        w.mEffectParticles = new Ostra::ParticleSet(World::kEffectParticleCount);
        w._spawnConverterParticle(at, c.target);
        Ostra::ParticleSet* set = w.mEffectParticles;
        if (c.texture < 0) {
            EXPECT_EQ(set->mLiveCount, 0);
            continue;
        }
        ASSERT_EQ(set->mLiveCount, 1);
        Ostra::Particle const& p = set->mParticles[static_cast<size_t>(set->getLastIndexToVisit())];
        // Either texture of the pair may be picked, so the test accepts both.
        EXPECT_TRUE(p.mTextureIndex == c.texture || p.mTextureIndex == c.texture + 1) << p.mTextureIndex;
        EXPECT_EQ(p.mPosition, at);
        Vector2 const drift = p.mOldPosition - at;  // the particle moves by minus this per step
        EXPECT_LE(std::fabs(drift.X), 0.1f + 1e-6f);
        EXPECT_LE(std::fabs(drift.Y), 0.1f + 1e-6f);
        EXPECT_GE(p.mTotalLifetime, 1.0f);
        EXPECT_LE(p.mTotalLifetime, 1.5f);
        EXPECT_GE(p.mEndSize.X, 1.0f);
        EXPECT_LE(p.mEndSize.X, 1.75f);
        EXPECT_FALSE(p.mFlag);  // no gravity
    }
}

TEST_F(KesselWorldTouchTest, ABabySplashIsFortySmallParticlesFlyingOutFromOnePoint)
{
    World& w = make(20, 20, '.');
    Vector2 const at = centre(10, 10);
    w.makeQuorrelBabySplash(at);
    Ostra::ParticleSet* set = w.mEffectParticles;
    ASSERT_EQ(set->mLiveCount, 40);
    for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
        Ostra::Particle const& p = set->mParticles[static_cast<size_t>(i)];
        EXPECT_EQ(p.mPosition, at);
        // Distance per step, between 0.04 and 0.12, with the direction left free.
        float const speed = (p.mPosition - p.mOldPosition).length();
        EXPECT_GE(speed, 0.04f - 1e-5f);
        EXPECT_LE(speed, 0.12f + 1e-5f);
        EXPECT_GE(p.mEndSize.X, 1.0f);
        EXPECT_LE(p.mEndSize.X, 4.0f);
        EXPECT_GE(p.mTotalLifetime, 0.2f);
        EXPECT_LE(p.mTotalLifetime, 2.0f);
        EXPECT_TRUE(p.mTextureIndex == 57 || p.mTextureIndex == 58) << p.mTextureIndex;
        EXPECT_EQ(p.mStartSize, Vector2(0, 0));  // grows from nothing
        // The apex starts after a tenth of the particle's own life, so one living 2.0 reaches it
        // at 0.2.
        EXPECT_NEAR(p.mApexStart, 0.1f * p.mTotalLifetime, 1e-5f);
        EXPECT_FALSE(p.mFlag);
    }
}

TEST_F(KesselWorldTouchTest, APoofOfScaleTwoIsARingOfRadiusSeven)
{
    World& w = make(20, 20, '.');
    Vector2 const at = centre(10, 10);
    w.makeQuorrelPoof(at, 2.0f);
    Ostra::ParticleSet* set = w.mEffectParticles;
    ASSERT_EQ(set->mLiveCount, 8);
    for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
        Ostra::Particle const& p = set->mParticles[static_cast<size_t>(i)];
        Vector2 const d = p.mPosition - at;
        // The particles start on the ring itself, not at its centre, and differ only in direction.
        EXPECT_NEAR(d.length(), 7.0f, 1e-4f);
        Vector2 const motion = p.mPosition - p.mOldPosition;
        EXPECT_NEAR(motion.length(), 0.3f, 1e-4f);
        // A positive dot product with the offset from the centre means that the ring widens, by
        // 0.3 a step.
        EXPECT_GT(motion.X * d.X + motion.Y * d.Y, 0.0f);  // outward
        EXPECT_FALSE(p.mFlag);
        EXPECT_EQ(p.mStartSize, Vector2(0, 0));
    }
}

}  // namespace
