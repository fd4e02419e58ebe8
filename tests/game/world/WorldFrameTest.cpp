// The touch queue and its replay at the start of a frame: touches to objects,
// digging, slop, fingers changing hands, the two-finger cut and the bound on
// the queue.
#include "WorldObjectTestSupport.h"

#include <cmath>

using Ostra::Vector2;
using Tarrow::World;

namespace {

class WorldFrameTest : public WorldTest::ObjectWorldFixture {
protected:
    void SetUp() override
    {
        ObjectWorldFixture::SetUp();
        buildWithKinds(std::vector<std::string>(20, std::string(30, 'D')));
        world->mDiggableMaterials = {TC::MT_DIRT};
    }

    int dirtCells() const
    {
        int count = 0;
        for (int i = 0; i < world->mMaterialGrid->getCount(); ++i) {
            count += (*world->mMaterialGrid)[i].material == TC::MT_DIRT ? 1 : 0;
        }
        return count;
    }

    void frame() { world->preUpdate(TC::PhysicsUpdateRate); }
};

TEST_F(WorldFrameTest, ATapDigsADiscOnTheNextFrameNotBefore)
{
    Vector2 const tap = centreOf(15, 12);
    int const before = dirtCells();
    world->handleTouchDown(1, tap);
    EXPECT_EQ(dirtCells(), before);
    EXPECT_EQ(world->mTouchEvents.size(), 1u);

    frame();
    EXPECT_TRUE(world->mTouchEvents.empty());
    for (int y = 0; y < world->mGrid->rows; ++y) {
        for (int x = 0; x < world->mGrid->columns; ++x) {
            bool const inside = (centreOf(x, y) - tap).length() < TC::TOUCH_RADIUS;
            EXPECT_EQ(material(x, y), inside ? TC::MT_EMPTY : TC::MT_DIRT) << x << "," << y;
        }
    }
    EXPECT_EQ(world->mDigFinger, 1);
    world->handleTouchUp(1, tap);
    frame();
    EXPECT_EQ(world->mDigFinger, -1);
    EXPECT_TRUE(world->mTouchOwners.empty());
}

TEST_F(WorldFrameTest, AFingerOnAnObjectStaysWithItAndDigsNothing)
{
    addProbe("spout", centreOf(15, 12), 1.0f);
    int const before = dirtCells();
    world->handleTouchDown(3, centreOf(15, 12));
    world->handleTouchMoved(3, centreOf(5, 12), centreOf(15, 12));
    world->handleTouchMoved(3, centreOf(3, 12), centreOf(5, 12));
    world->handleTouchUp(3, centreOf(3, 12));
    EXPECT_TRUE(log.empty());
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"spout down", "spout moved", "spout moved", "spout up"}));
    EXPECT_EQ(dirtCells(), before);
}

TEST_F(WorldFrameTest, AnObjectThatLetsGoHandsTheFingerToDiggingFromTheNextMove)
{
    WorldTest::ProbeObject* balloon = addProbe("balloon", centreOf(15, 12), 1.0f);
    balloon->keepsTouch = false;
    int const before = dirtCells();
    world->handleTouchDown(2, centreOf(15, 12));
    world->handleTouchMoved(2, centreOf(6, 12), centreOf(15, 12));
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"balloon down", "balloon moved"}));
    EXPECT_EQ(dirtCells(), before);
    EXPECT_EQ(world->mTouchOwners[2].ownerType, 0);

    world->handleTouchMoved(2, centreOf(4, 12), centreOf(6, 12));
    frame();
    EXPECT_LT(dirtCells(), before);
    EXPECT_EQ(material(5, 12), TC::MT_EMPTY);
    EXPECT_EQ(log.size(), 2u);
}

// The nearest object's own slop decides; its box is still found with the
// slop of the object walked before it (the base one for the top-most).
TEST_F(WorldFrameTest, ATouchNearAnObjectWithinItsSlopBelongsToIt)
{
    struct Case {
        float gap;  // from the shape's edge
        float slop;
        bool toObject;
    };
    for (Case const c : {Case{4.4f, 4.5f, true}, Case{5.0f, 4.5f, false}, Case{2.0f, 0.0f, false},
                         Case{5.0f, 8.0f, false}}) {
        log.clear();
        auto* probe = addProbe("fan", centreOf(15, 12), 1.0f);
        probe->slop = c.slop;
        Vector2 const touch = centreOf(15, 12) + Vector2(1.0f + c.gap, 0.0f);
        Tarrow::InteractiveObject* owner = nullptr;
        EXPECT_EQ(world->_getTouchOwnerForPos(touch, owner), c.toObject ? 1 : 0) << c.gap << " " << c.slop;
        EXPECT_EQ(owner, c.toObject ? probe : nullptr);
        world->mObjects.pop_back();
        delete probe;
    }

    // A top object 5.66 units off its corner with a slop of 8 widens the box
    // of the one below, 5 units off its side: that one is nearer, and its own
    // slop of 4.5 then turns the touch down.
    Vector2 const touch = centreOf(15, 12);
    addProbe("below", touch + Vector2(6.0f, 0.0f), 1.0f);
    auto* top = addProbe("top", touch - Vector2(5.0f, 5.0f), 1.0f);
    top->slop = 8.0f;
    Tarrow::InteractiveObject* owner = nullptr;
    EXPECT_EQ(world->_getTouchOwnerForPos(touch, owner), 0);
    EXPECT_EQ(owner, nullptr);
    // Without the object below, the top one takes it within its own slop.
    delete world->mObjects.front();
    world->mObjects.erase(world->mObjects.begin());
    EXPECT_EQ(world->_getTouchOwnerForPos(touch, owner), 1);
    EXPECT_EQ(owner, top);
}

TEST_F(WorldFrameTest, OfTwoObjectsHoldingThePointTheLaterOneGetsTheTouch)
{
    addProbe("under", centreOf(15, 12), 2.0f);
    addProbe("over", centreOf(15, 12), 1.0f);
    world->handleTouchDown(1, centreOf(15, 12));
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"over down"}));
}

TEST_F(WorldFrameTest, AnExposedCollectibleTakesNoTouchAndTheFollowingMovesDig)
{
    auto* gem = addProbe("gem", centreOf(15, 12), 1.0f, Tarrow::KIND_COLLECTIBLE, false);
    kinds->exposed[gem] = 2;
    int const before = dirtCells();
    world->handleTouchDown(1, centreOf(15, 12));
    frame();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(dirtCells(), before);
    ASSERT_EQ(world->mTouchOwners.count(1), 1u);
    EXPECT_EQ(world->mTouchOwners[1].ownerType, 0);

    world->handleTouchMoved(1, centreOf(8, 12), centreOf(10, 12));
    frame();
    EXPECT_EQ(material(9, 12), TC::MT_EMPTY);
    EXPECT_TRUE(log.empty());
}

TEST_F(WorldFrameTest, TwoFingersCuttingTogetherReportTheCutOnceASingleFingerNever)
{
    world->handleTouchDown(1, centreOf(8, 12));
    world->handleTouchMoved(1, centreOf(8, 16), centreOf(8, 12));
    frame();
    world->handleTouchMoved(1, centreOf(8, 20), centreOf(8, 16));
    frame();
    EXPECT_EQ(world->mEfficientCutReports, 0);

    world->handleTouchDown(2, centreOf(24, 12));
    world->handleTouchMoved(1, centreOf(8, 6), centreOf(8, 20));
    frame();
    EXPECT_EQ(world->mEfficientCutReports, 1);
}

TEST_F(WorldFrameTest, AReusedFingerLiftsItsObjectFirstAndFramesClearRedrawFlags)
{
    addProbe("door", centreOf(15, 12), 1.0f);
    world->handleTouchDown(1, centreOf(15, 12));
    world->handleTouchDown(1, centreOf(15, 12));
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"door down", "door up", "door down"}));

    (*world->mVisBlockRedraw)[0] = 1;
    frame();
    EXPECT_EQ((*world->mVisBlockRedraw)[0], 0);
}

TEST_F(WorldFrameTest, AnUnsteppedWorldKeepsItsQueueBoundedAndTheStrokeWhole)
{
    world->handleTouchDown(1, centreOf(4, 12));
    for (int i = 0; i < 5000; ++i) {
        float const x = static_cast<float>(i % 2);
        world->handleTouchMoved(1, centreOf(4, 12) + Vector2(x, 0.0f), centreOf(4, 12));
    }
    world->handleTouchMoved(1, centreOf(26, 12), centreOf(25, 12));
    EXPECT_LE(world->mTouchEvents.size(), World::kTouchQueueHardLimit);
    EXPECT_EQ(world->mTouchEvents.back().position, centreOf(26, 12));
    for (int i = 0; i < 5000; ++i) {
        world->handleTouchDown(7, centreOf(4, 4));
    }
    EXPECT_EQ(world->mTouchEvents.size(), World::kTouchQueueHardLimit);
    frame();
    // The merged move still carries the stroke to its end.
    EXPECT_EQ(material(26, 12), TC::MT_EMPTY);
    EXPECT_EQ(material(15, 12), TC::MT_EMPTY);
}

// A finger whose up is lost would hold its object, or dig, for good.
TEST_F(WorldFrameTest, AFullQueueStillTakesTheUpOfAFingerThatIsDown)
{
    addProbe("door", centreOf(15, 12), 1.0f);
    world->handleTouchDown(1, centreOf(15, 12));  // bound before the queue fills
    world->handleTouchDown(3, centreOf(4, 4));    // digging before the queue fills
    frame();
    ASSERT_EQ(world->mDigFinger, 3);
    world->handleTouchDown(2, centreOf(15, 12));  // on its way down
    // Moves of fingers that are not down: replayed as nothing.
    for (int f = 100; world->mTouchEvents.size() < World::kTouchQueueHardLimit; ++f) {
        world->handleTouchMoved(f, centreOf(4, 8), centreOf(4, 8));
    }
    log.clear();

    size_t const full = world->mTouchEvents.size();
    world->handleTouchUp(1, centreOf(15, 12));
    world->handleTouchUp(2, centreOf(15, 12));
    world->handleTouchUp(3, centreOf(4, 4));
    // Ups that change nothing are still refused: a second up, a finger never down.
    world->handleTouchUp(1, centreOf(15, 12));
    world->handleTouchUp(9, centreOf(4, 4));
    world->handleTouchDown(8, centreOf(15, 12));
    EXPECT_EQ(world->mTouchEvents.size(), full + 3);

    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"door down", "door up", "door up"}));
    EXPECT_TRUE(world->mTouchOwners.empty());
    EXPECT_EQ(world->mDigFinger, -1);
}

TEST_F(WorldFrameTest, TiltTurnsTheFluidsGravity)
{
    world->setAccelerometer(Vector2(1.0f, 0.0f));
    EXPECT_EQ(world->mFluids->mGravityDirection, Vector2(1.0f, 0.0f));
    World empty(0.8f, 80);
    empty.setAccelerometer(Vector2(1.0f, 0.0f));  // no fluids: nothing to tilt
}

}  // namespace
