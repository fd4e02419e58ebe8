// How a level of the drain chain ends when its water runs out: the last drops
// that a linked drain hands to the generator are still counted by the
// portal's door (one light per 0.025 s, then the door and the portal turn on
// a step apart each), and the level is won once they complete the portal; a
// level whose water runs out short of the door's share is lost.
#include "LevelLoadTestSupport.h"

#include "game/objects/Door.h"
#include "game/objects/Generator.h"
#include "game/objects/Portal.h"
#include "game/world/Fluids.h"
#include "game/world/GameState.h"

namespace {

using LevelTest::LevelFixture;
using LevelTest::objects;
using namespace Tarrow;

// A narrow rock shaft closed at the bottom, image columns 19 to 22 (grid
// columns 21 to 24) and rows 4 to 26; no water.
std::vector<std::string> shaftLevel()
{
    std::vector<std::string> rows;
    for (int y = 0; y < 30; ++y) {
        std::string row(40, 'R');
        if (y >= 4 && y <= 26) {
            row.replace(19, 4, 4, '.');
        }
        rows.push_back(row);
    }
    return rows;
}

// A linked drain at the bottom of the shaft, its generator and the portal
// whose one door the generator feeds.
std::string const kDrainChain = objects(
    "<Object name=\"drain\"><GridLocation value=\"23,26\"/><Properties>"
    "<Property name=\"Type\" value=\"spout\"/>"
    "<Property name=\"Filename\" value=\"/Tarrow/Objects/spout.hs\"/>"
    "<Property name=\"SpoutType\" value=\"linkeddrain\"/>"
    "<Property name=\"FluidType\" value=\"water\"/>"
    "<Property name=\"NumberParticles\" value=\"0\"/>"
    "<Property name=\"ConnectedGenerator0\" value=\"gen\"/></Properties></Object>"
    "<Object name=\"gen\"><GridLocation value=\"8,10\"/><Properties>"
    "<Property name=\"Type\" value=\"generator\"/>"
    "<Property name=\"Filename\" value=\"/Tarrow/Objects/generator.hs\"/>"
    "<Property name=\"ConnectedDoor0\" value=\"PORTAL_DOOR_0\"/></Properties></Object>"
    "<Object name=\"portal\"><GridLocation value=\"34,8\"/><Properties>"
    "<Property name=\"Type\" value=\"portal\"/>"
    "<Property name=\"Filename\" value=\"/Tarrow/Objects/portal.hs\"/></Properties></Object>");

class WorldGoalOutcomeTest : public LevelFixture {
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        loadImageAndText(shaftLevel(), kDrainChain);
        ASSERT_EQ(done.calls, 1);
        drain = named("drain");
        door = namedAs<Door>("PORTAL_DOOR_0");
        portal = namedAs<Portal>("portal");
        ASSERT_TRUE(drain && door && portal && namedAs<Generator>("gen"));
        ASSERT_EQ(liveWater(), 0);
    }

    // Lets `count` drops of water fall onto the drain, one every third step,
    // the last of them the last water the level has; the steps run.
    void drip(int count)
    {
        Ostra::Vector2 const above = drain->getWorldPosition() + Ostra::Vector2(0.0f, 1.3f);
        for (int i = 0; i < count; ++i) {
            world->mFluids->addParticle(TC::FT_WATER, TC::FluidDescriptions[TC::FT_WATER].mass, above, 0.0f);
            stepUntil([] { return false; }, 3);
        }
    }

    int liveWater() const
    {
        Fluid const& water = world->mFluids->mFluids[TC::FT_WATER];
        return water.used && water.particles ? water.particles->mLiveCount : 0;
    }

    // Steps until the level is decided (or `limit` steps); the steps run.
    int playOut(int limit)
    {
        return stepUntil([&] { return world->mGameState->isGameWon() || world->mGameState->isGameOver(); }, limit);
    }

    InteractiveObject* drain = nullptr;
    Door* door = nullptr;
    Portal* portal = nullptr;
};

TEST_F(WorldGoalOutcomeTest, LastWaterIntoTheDrainWinsOnceTheDoorHasCountedIt)
{
    // Twenty drops, the door's whole share: the last of them leaves the level
    // empty while the door still has lights to turn on for them. The step
    // that completes the portal finds no water left anywhere; it is a win
    // all the same, not a loss for want of water.
    drip(20);
    int const steps = playOut(1200);
    EXPECT_TRUE(world->mGameState->isGameWon()) << "after " << steps << " steps, lose reason "
                                                << world->mGameState->mLoseReason;
    EXPECT_FALSE(world->mGameState->isGameOver());
    EXPECT_FALSE(world->mGameState->mLost);
    EXPECT_EQ(world->mGameState->mLoseReason, 0);
    EXPECT_EQ(liveWater(), 0);
    ASSERT_EQ(door->mInputs.size(), 1u);
    EXPECT_EQ(door->mInputs[0].received, 20);
    EXPECT_TRUE(door->isOn());
    EXPECT_TRUE(portal->isComplete());

    // Decided for good: more steps change nothing.
    stepUntil([] { return false; }, 120);
    EXPECT_TRUE(world->mGameState->isGameWon());
    EXPECT_FALSE(world->mGameState->isGameOver());
}

TEST_F(WorldGoalOutcomeTest, WaterRunningOutShortOfTheShareLosesAfterTheCount)
{
    // Twelve drops of the twenty: the door shows them, and the level is lost
    // for want of water without ever being won.
    drip(12);
    int const steps = playOut(1200);
    EXPECT_TRUE(world->mGameState->isGameOver()) << "after " << steps << " steps";
    EXPECT_EQ(world->mGameState->mLoseReason, int(GameState::LR_NO_FLUID));
    EXPECT_FALSE(world->mGameState->isGameWon());
    EXPECT_FALSE(world->mGameState->mWon);
    EXPECT_EQ(liveWater(), 0);
    ASSERT_EQ(door->mInputs.size(), 1u);
    EXPECT_EQ(door->mInputs[0].received, 12);
    EXPECT_EQ(door->mLitCount, 12);
    EXPECT_FALSE(door->isOn());
    EXPECT_FALSE(portal->isComplete());
}

// Goal portals whose doors no generator feeds accept no fluid at all: no water
// present or still to come can reach them, so the level is lost for want of
// fluid, and never won although such a door is on from its first step.
class WorldGoalWithoutSupplyTest : public LevelFixture {};

TEST_F(WorldGoalWithoutSupplyTest, APortalNoGeneratorFeedsLosesAndIsNeverWon)
{
    std::string const portal =
        "<Object name=\"portal\"><GridLocation value=\"34,8\"/><Properties>"
        "<Property name=\"Type\" value=\"portal\"/>"
        "<Property name=\"Filename\" value=\"/Tarrow/Objects/portal.hs\"/></Properties></Object>";
    // A generator with water to take, linked to no door.
    std::string const looseGenerator =
        "<Object name=\"drain\"><GridLocation value=\"23,26\"/><Properties>"
        "<Property name=\"Type\" value=\"spout\"/>"
        "<Property name=\"Filename\" value=\"/Tarrow/Objects/spout.hs\"/>"
        "<Property name=\"SpoutType\" value=\"linkeddrain\"/>"
        "<Property name=\"FluidType\" value=\"water\"/>"
        "<Property name=\"NumberParticles\" value=\"0\"/>"
        "<Property name=\"ConnectedGenerator0\" value=\"gen\"/></Properties></Object>"
        "<Object name=\"gen\"><GridLocation value=\"8,10\"/><Properties>"
        "<Property name=\"Type\" value=\"generator\"/>"
        "<Property name=\"Filename\" value=\"/Tarrow/Objects/generator.hs\"/></Properties></Object>";
    std::vector<std::string> wet = shaftLevel();
    for (int y = 20; y <= 26; ++y) {
        wet[size_t(y)].replace(19, 4, 4, 'w');
    }
    struct Case {
        char const* name;
        std::vector<std::string> rows;
        std::string objects;
    } const cases[] = {
        {"a portal alone, no water", shaftLevel(), portal},
        {"a portal alone, water in the shaft", wet, portal},
        {"water, and a generator linked to no door", wet, looseGenerator + portal},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        done = LevelTest::DoneCounter();
        loadImageAndText(c.rows, objects(c.objects), "unfed");
        ASSERT_EQ(done.calls, 1);
        Door* door = namedAs<Door>("PORTAL_DOOR_0");
        ASSERT_TRUE(door && namedAs<Portal>("portal"));
        EXPECT_TRUE(door->mInputs.empty());

        // Decided at once, and never won on any step.
        GameState* const state = world->mGameState;
        int wonSteps = 0;
        int const steps = stepUntil(
            [&] {
                wonSteps += state->isGameWon() ? 1 : 0;
                return state->isGameOver();
            },
            600);
        EXPECT_TRUE(state->isGameOver()) << "after " << steps << " steps";
        EXPECT_EQ(steps, 1);
        EXPECT_EQ(state->mLoseReason, int(GameState::LR_NO_FLUID));
        stepUntil(
            [&] {
                wonSteps += state->isGameWon() ? 1 : 0;
                return false;
            },
            120);
        EXPECT_EQ(wonSteps, 0);
        EXPECT_FALSE(state->mWon);
        EXPECT_TRUE(state->isGameOver());
        EXPECT_EQ(state->mLoseReason, int(GameState::LR_NO_FLUID));
    }
}

}  // namespace
