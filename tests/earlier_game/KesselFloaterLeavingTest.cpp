// A floater that leaves the level: off a side it is gone in every level; above
// or below it may come back, except in a tilting bonus level that is not a
// Quorrel level, where whatever leaves the level is lost.
#include "earlier_game/objects/KesselFloater.h"
#include "earlier_game/world/KesselWorld.h"

#include "KesselManagersFixture.h"
#include "KesselVesselTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using Kessel::Floater;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

// Holds the level under test; each case loads a new one into the same pointer, which destroys the
// one before.
class KesselFloaterLeavingTest : public KesselTest::ManagersFixture {
protected:
    void TearDown() override
    {
        // The level goes before the managers that the base fixture takes down, as it was loaded
        // while they were up.
        level.reset();
        ManagersFixture::TearDown();
    }

    OstraTest::TempDir levelDir;
    std::unique_ptr<Kessel::World> level;
};

TEST_F(KesselFloaterLeavingTest, AFloaterOutsideTheLevelDiesOffASideOrInABonusLevel)
{
    struct Case {
        char const* name;
        bool tilt;
        bool quorrel;
        Vector2 shift;
        bool dead;
    } const cases[] = {
        {"normal level, above", false, false, Vector2(0, 500), false},
        {"normal level, below", false, false, Vector2(0, -500), false},
        {"normal level, right", false, false, Vector2(500, 0), true},
        {"bonus level, above", true, false, Vector2(0, 500), true},
        {"bonus level, below", true, false, Vector2(0, -500), true},
        {"Quorrel level, above", true, true, Vector2(0, 500), false},
        {"Quorrel level, left", true, true, Vector2(-500, 0), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        level = KesselVesselTest::loadLevel(levelDir, 30, 30, KesselVesselTest::levelWithFloor(30, 30, 24, MT_ROCK),
                                            {{"raft", "floater", "/Objects/floater.hs", "15,10", {}}});
        // Fetched anew in each round, since the raft of the previous case went with its level.
        auto* raft = dynamic_cast<Floater*>(level->findObject("raft"));
        ASSERT_NE(raft, nullptr);
        ASSERT_TRUE(raft->isLoaded());
        level->mTiltEnabled = c.tilt;
        level->mQuorrelLevel = c.quorrel;
        // A first pass with the flags set but the raft still inside: the flags alone must not kill
        // it, so a later death comes from the shift.
        level->updateFloaterCollisions();
        ASSERT_FALSE(raft->mDead) << "inside the level it stays";
        for (size_t i = 0; i < raft->bodyPointCount(); ++i) {
            // Both positions move by the same amount, so the jump adds no motion to the points.
            raft->mPoints->mParticles[i].mPosition += c.shift;
            raft->mPoints->mParticles[i].mOldPosition += c.shift;
        }
        // False lets the pose follow the moved points; true would put the points back on the
        // outline and undo the shift.
        raft->_updateGlobalShape(false);
        level->updateFloaterCollisions();
        EXPECT_EQ(raft->mDead, c.dead);
    }
}

}  // namespace
