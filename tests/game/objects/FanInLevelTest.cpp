// A fan inside a loaded level: what the world hears from it. The fan reports
// its running through its own callbacks only; these tests hold the loop
// sounds and wind ribbons of a switched fan to that.
#include "../world/LevelLoadTestSupport.h"

#include "game/objects/Fan.h"
#include "game/objects/Switch.h"

#include <algorithm>
#include <string>

namespace {

using LevelTest::LevelFixture;
using LevelTest::objects;
using namespace Tarrow;

class FanInLevelTest : public LevelFixture {
protected:
    // springs_04's pair: a flip switch starting the shipped fan, whose
    // definition says "VacuumOn" 1 and whose level entry says 0.
    void loadSwitchedFan()
    {
        loadText(objects("<Object name=\"switch\"><Properties>"
                         "<Property name=\"Type\" value=\"switch\"/>"
                         "<Property name=\"Filename\" value=\"/Tarrow/Objects/switch.hs\"/>"
                         "<Property name=\"SwitchType\" value=\"flip\"/>"
                         "<Property name=\"ConnectedObject0\" value=\"fan\"/>"
                         "</Properties></Object>"
                         "<Object name=\"fan\"><Properties>"
                         "<Property name=\"Type\" value=\"fan\"/>"
                         "<Property name=\"Filename\" value=\"/Tarrow/Objects/fan.hs\"/>"
                         "<Property name=\"VacuumOn\" value=\"0\"/>"
                         "</Properties></Object>"));
        ASSERT_EQ(done.calls, 1);
        ASSERT_NE(namedAs<Fan>("fan"), nullptr);
        ASSERT_NE(namedAs<Switch>("switch"), nullptr);
    }

    int loopCount(size_t kind) const
    {
        return kind < world->mFanLoopCounts.size() ? world->mFanLoopCounts[kind] : 0;
    }
};

// The base's vacuum reports would count the definition's "VacuumOn" 1 as a
// running vacuum that nothing ever reports off again: the vacuum cleaner's
// loop would play from the start of the level, under a fan standing still.
TEST_F(FanInLevelTest, AFanStandingStillPlaysNoLoop)
{
    loadSwitchedFan();
    stepUntil([] { return false; }, 10);
    EXPECT_FALSE(namedAs<Fan>("fan")->mOn);
    EXPECT_EQ(loopCount(0), 0);
    EXPECT_EQ(loopCount(1), 0);
    EXPECT_EQ(world->mWindRibbons[0]->mLiveCount, 0);
    EXPECT_EQ(world->mWindRibbons[1]->mLiveCount, 0);
}

// Once switched on, the blowing fan counts in the fan loop alone and its wind
// ribbons all blow outwards: none of the vacuum's ribbons run into its mouth.
TEST_F(FanInLevelTest, ASwitchedFanCountsOnceAndOnlyBlows)
{
    loadSwitchedFan();
    Fan* fan = namedAs<Fan>("fan");
    namedAs<Switch>("switch")->triggerMomentary(Ostra::Vector2(0, 0));
    int blowing = 0;
    int sucking = 0;
    stepUntil(
        [&] {
            blowing = std::max(blowing, world->mWindRibbons[0]->mLiveCount);
            sucking = std::max(sucking, world->mWindRibbons[1]->mLiveCount);
            return false;
        },
        300);
    EXPECT_TRUE(fan->mOn);
    EXPECT_EQ(loopCount(0), 1);
    EXPECT_EQ(loopCount(1), 0);
    EXPECT_GT(blowing, 0);
    EXPECT_EQ(sucking, 0);
}

}  // namespace
