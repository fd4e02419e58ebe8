// The earlier game's vacuum zone in a world: every fifth update its far edge
// is cut back to two units inside whatever blocks it (ground or another
// object); algae, bobbers, objects that pop balloons and the vacuum's own
// object do not block it; switching it on runs a pass on the next update.
#include "KesselWorldStepSupport.h"

#include "earlier_game/objects/KesselInteractiveObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Kessel::InteractiveObject;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace {

class KesselVacuumOcclusionTest : public KesselTest::WorldStepFixture {
protected:
    void TearDown() override
    {
        clear();
        WorldStepFixture::TearDown();
    }

    // Deletes the objects the test gave the world, and the vacuum.
    void clear()
    {
        if (world) {
            for (InteractiveObject* object : world->mObjects) {
                delete object;
            }
            world->mObjects.clear();
        }
        vacuum.reset();
    }

    // A narrow zone at the origin facing +x (arc points at 5, 1.7, -1.7 and
    // -5 degrees), 8 units deep, switched on, in the world `map` draws.
    void make(std::vector<std::string> const& map)
    {
        clear();
        WorldStepFixture::make(map);
        InteractiveObject::sVacuumStagger = 0;
        vacuum = std::make_unique<InteractiveObject>(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
        PropertyList list;
        list.setValueForKey("VacuumOn", Property(1));
        list.setValueForKey("VacuumMinAngle", Property(-5.0f));
        list.setValueForKey("VacuumMaxAngle", Property(5.0f));
        list.setValueForKey("VacuumNumRaycasts", Property(1));
        vacuum->setProperties(list);
        vacuum->_buildVaccuum();
        vacuum->mWorld = world.get();
        ASSERT_EQ(vacuum->mVacuumArcCount, 4);
    }

    // A 2 x 2 box centred at `at`, owned by the world.
    InteractiveObject* addBox(Vector2 at)
    {
        auto* box = new InteractiveObject(at, 0.0f, Vector2(1, 1), true, false);
        box->mLocalShapes = {{Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)}};
        box->mWorldShapes = box->mLocalShapes;
        box->_updateGlobalShape(true);
        world->mObjects.push_back(box);
        return box;
    }

    // How far each arc point of the zone reaches from the mouth.
    std::vector<float> reaches() const
    {
        std::vector<Vector2> const& w = vacuum->mWorldShapes[size_t(vacuum->mVacuumShape)];
        std::vector<float> out;
        for (int j = 0; j < vacuum->mVacuumArcCount; ++j) {
            out.push_back((w[size_t(vacuum->mVacuumMouthCount + j)] - w[0]).length());
        }
        return out;
    }

    std::unique_ptr<InteractiveObject> vacuum;
};

// 20 x 12 cells of one unit, the origin at the corner of cells (10, 5) and
// (10, 6); a wall in columns 14 and 15 (a single column would be cleaned
// away with the terrain) starts at x 4, its first cell centres at x 4.5.
std::vector<std::string> withColumn(char material)
{
    std::vector<std::string> map(12, std::string(20, '.'));
    for (std::string& row : map) {
        row[14] = material;
        row[15] = material;
    }
    return map;
}

TEST_F(KesselVacuumOcclusionTest, TheZoneEndsTwoUnitsInsideWhatBlocksIt)
{
    struct Case {
        char const* name;
        char column;        // ground material of the wall
        int boxType;        // a box at x 2 to 4 with this object type; -1 none
        bool popsBalloons;
        float reach;        // from the mouth: where the hit lies along the zone's middle, two units on
    } const cases[] = {
        {"open", '.', -1, false, 8.0f},
        {"rock", 'R', -1, false, 4.5f + 2.0f},  // ground is hit at its cell's centre
        {"dirt", 'D', -1, false, 4.5f + 2.0f},
        {"algae", 'A', -1, false, 8.0f},
        {"object", '.', 0, false, 2.0f + 2.0f},
        {"bobber", '.', Kessel::OT_BOBBER, false, 8.0f},
        {"balloon popper", '.', 0, true, 8.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        make(withColumn(c.column));
        if (c.boxType >= 0) {
            InteractiveObject* box = addBox(Vector2(3, 0));
            box->mObjectType = c.boxType;
            box->mPopsBalloons = c.popsBalloons;
        }
        vacuum->update(1.0f / 60.0f);
        for (float reach : reaches()) {
            // The rays fan out by up to 5 degrees and meet a hit a little further along.
            EXPECT_GE(reach, c.reach - 1e-3f);
            EXPECT_LE(reach, c.reach + 0.05f);
        }
    }
}

// One pass every fifth update: a wall built after a pass is seen only by the
// next one; switching the zone on again brings the pass to the next update.
TEST_F(KesselVacuumOcclusionTest, PassesComeEveryFifthUpdateAndRightAfterSwitchingOn)
{
    make(withColumn('.'));
    float const dt = 1.0f / 60.0f;
    vacuum->update(dt);
    EXPECT_EQ(vacuum->mVacuumOcclusionCountdown, 4);
    InteractiveObject* box = addBox(Vector2(3, 0));
    for (int i = 0; i < 4; ++i) {
        vacuum->update(dt);
        EXPECT_NEAR(reaches()[1], 8.0f, 1e-3f) << "update " << i + 2;
    }
    vacuum->update(dt);
    EXPECT_LT(reaches()[1], 4.1f);

    // The box dies and the step's end takes it out of the world.
    box->mDead = true;
    world->_removeDeadObjects();
    vacuum->setMotorOn(false);
    vacuum->update(dt);
    vacuum->setMotorOn(true);
    EXPECT_EQ(vacuum->mVacuumOcclusionCountdown, 0);
    vacuum->update(dt);
    EXPECT_NEAR(reaches()[1], 8.0f, 1e-3f);
    EXPECT_EQ(vacuum->mVacuumOcclusionCountdown, 4);
}

}  // namespace
