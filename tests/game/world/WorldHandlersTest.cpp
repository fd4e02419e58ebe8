// The World's answers to its objects' reports: what they keep for the fixed
// step, the sprites they make, and what they pass to the goal rules.
#include "LevelLoadTestSupport.h"

#include "game/objects/Bomb.h"
#include "game/objects/Collectible.h"
#include "game/objects/IcyHot.h"
#include "game/objects/PuffkinVacuum.h"
#include "game/objects/Spout.h"
#include "game/objects/StarSeed.h"
#include "game/objects/Switch.h"
#include "game/objects/TemperatureRay.h"
#include "game/objects/WaterBalloon.h"
#include "game/screens/Screen_Game.h"
#include "game/world/GameState.h"

#include <fstream>

namespace {

using LevelTest::LevelFixture;
using LevelTest::objects;
using namespace Tarrow;

std::string object(std::string const& name, std::string const& type, std::string const& file,
                   std::string const& location = "<GridLocation value=\"20,17\"/>")
{
    return "<Object name=\"" + name + "\">" + location + "<Properties><Property name=\"Type\" value=\"" + type +
           "\"/><Property name=\"Filename\" value=\"" + file + "\"/></Properties></Object>";
}

class WorldHandlersTest : public LevelFixture {
protected:
    int effects() const { return world->mEffectParticles->mLiveCount; }
};

TEST_F(WorldHandlersTest, SpoutEventsReachTheGoalRulesOnlyOnceLoaded)
{
    loadText(objects(object("s", "spout", "/Tarrow/Objects/spout.hs")));
    ASSERT_EQ(done.calls, 1);
    auto* spout = namedAs<Spout>("s");
    ASSERT_NE(spout, nullptr);
    world->mSpoutLoopTimers.assign(3, 0.0f);
    SpoutStateChangeParameters r{spout, 1, Ostra::Vector2(1, 2), TC::FT_WATER, 0.0f, false, nullptr, true};

    world->mPendingLoads = 1;
    int const before = effects();
    world->_spoutStateChangeCallback(&r);
    EXPECT_TRUE(world->mGameState->mActiveSpouts.empty());
    EXPECT_EQ(effects(), before);
    EXPECT_EQ(world->mSpoutLoopTimers[1], 0.0f);

    world->mPendingLoads = 0;
    world->_spoutStateChangeCallback(&r);
    EXPECT_EQ(world->mGameState->mActiveSpouts, std::set<std::string>{"s"});
    EXPECT_EQ(effects(), before + 1);
    EXPECT_FLOAT_EQ(world->mSpoutLoopTimers[1], 0.3f);
    EXPECT_FLOAT_EQ(world->mVacuumSpoutTimer, 0.25f);

    // A passed-on particle (-1) keeps the pour loop alone; a loop index
    // the sound list never delivered is ignored.
    world->mSpoutLoopTimers[1] = 0.1f;
    r.fluidType = -1;
    world->_spoutStateChangeCallback(&r);
    EXPECT_FLOAT_EQ(world->mSpoutLoopTimers[1], 0.1f);
    world->mSpoutLoopTimers.clear();
    r.fluidType = TC::FT_BLACK_OOZE;
    world->_spoutStateChangeCallback(&r);
}

TEST_F(WorldHandlersTest, SwitchesKeepTheActiveListAndReportTheirName)
{
    loadText(objects(object("sw", "switch", "/Tarrow/Objects/switch.hs")));
    auto* sw = namedAs<Switch>("sw");
    ASSERT_NE(sw, nullptr);
    sw->mSwitchType = Switch::SWITCH_FLIP;
    GameState::SwitchChangeParameters on{sw, 0};
    GameState::SwitchChangeParameters off{sw, 1};

    world->_switchStateChangeCallback(&off);  // never on: nothing to remove
    EXPECT_TRUE(world->mActiveSwitches.empty());
    world->_switchStateChangeCallback(&on);
    world->_switchStateChangeCallback(&on);
    EXPECT_EQ(world->mActiveSwitches, std::vector<Switch*>{sw});
    EXPECT_EQ(world->mSwitchPulses.count(sw), 1u);
    world->_switchStateChangeCallback(&off);
    EXPECT_TRUE(world->mActiveSwitches.empty());
    EXPECT_EQ(world->mGameState->mUsedSwitches, std::set<std::string>{"sw"});
}

TEST_F(WorldHandlersTest, FansShareALoopByIndex)
{
    loadText(objects(""));
    world->mFanLoopCounts.assign(2, 0);
    world->mFanLoopFades.assign(2, -1.0f);
    InteractiveObject::VacuumSwitchedParameters on{nullptr, 1, 1};
    InteractiveObject::VacuumSwitchedParameters off{nullptr, 1, 0};
    // The slot stays silent here (no sound list), yet fades in as a sounding one.
    world->_fanCallback(&on);
    EXPECT_FLOAT_EQ(world->mFanLoopFades[1], TC::FAN_ACTIVATE_LENGTH);
    world->_fanCallback(&on);
    EXPECT_EQ(world->mFanLoopCounts[1], 2);
    world->_fanCallback(&off);
    EXPECT_EQ(world->mFanLoopCounts[1], 1);
    EXPECT_FLOAT_EQ(world->mFanLoopFades[1], TC::FAN_ACTIVATE_LENGTH);
    world->_fanCallback(&off);
    EXPECT_EQ(world->mFanLoopFades[1], 0.0f);
    world->mFanLoopFades[1] = 5.0f;
    world->_fanCallback(&off);  // -1: the fade is left alone
    EXPECT_EQ(world->mFanLoopFades[1], 5.0f);
    world->_fanCallback(&off);  // -2: wound down again
    EXPECT_EQ(world->mFanLoopFades[1], 0.0f);
    EXPECT_EQ(world->mFanLoopCounts[0], 0);
    InteractiveObject::VacuumSwitchedParameters beyond{nullptr, 7, 1};
    world->_fanCallback(&beyond);
}

TEST_F(WorldHandlersTest, WindRibbonsComeFromTheVacuumArc)
{
    loadText(objects(object("fan", "", "/Tarrow/Objects/rock_block.hs")));
    InteractiveObject* source = named("fan");
    ASSERT_NE(source, nullptr);
    // The smallest vacuum polygon: the mouth ends and a single arc point.
    source->mWorldShapes.push_back({Ostra::Vector2(0, 0), Ostra::Vector2(1, 0), Ostra::Vector2(0.5f, 3)});
    source->mVacuumShape = static_cast<int>(source->mWorldShapes.size()) - 1;
    InteractiveObject::VacuumRunningParameters blowing{source, 0};
    InteractiveObject::VacuumRunningParameters sucking{source, 1};

    // Before the first frame a ribbon would never die: none is made.
    world->mLastFrameTime = 0.0f;
    for (int i = 0; i < 200; ++i) {
        world->_fanParticleCallback(&blowing);
    }
    EXPECT_EQ(world->mWindRibbons[0]->mLiveCount, 0);

    world->mLastFrameTime = TC::PhysicsUpdateRate;
    for (int i = 0; i < 400; ++i) {
        world->_fanParticleCallback(&blowing);
        world->_fanParticleCallback(&sucking);
    }
    EXPECT_GT(world->mWindRibbons[0]->mLiveCount, 0);
    EXPECT_GT(world->mWindRibbons[1]->mLiveCount, 0);
    for (int i = 0; i <= world->mWindRibbons[0]->getLastIndexToVisit(); ++i) {
        auto& p = world->mWindRibbons[0]->mParticles[static_cast<size_t>(i)];
        if (p.mAlive) {
            EXPECT_TRUE(World::ribbonCurlMode(p) == 0 || World::ribbonCurlMode(p) == 2);
            EXPECT_GT(p.mLifetime, 0.0f);
        }
    }
    // Without a vacuum polygon nothing is made.
    source->mVacuumShape = -1;
    int const live = world->mWindRibbons[0]->mLiveCount;
    for (int i = 0; i < 50; ++i) {
        world->_fanParticleCallback(&blowing);
    }
    EXPECT_EQ(world->mWindRibbons[0]->mLiveCount, live);
}

TEST_F(WorldHandlersTest, BombsAreListedOnceAndTheirBlastCounts)
{
    loadText(objects(object("b", "bomb", "/Tarrow/Objects/bomb.hs")));
    auto* bomb = namedAs<Bomb>("b");
    ASSERT_NE(bomb, nullptr);
    Bomb::StateCallbackParameters armed{bomb, Bomb::STATE_ARMED, bomb->getWorldPosition(), 3.0f, 100.0f};
    world->_bombStateChangeCallback(&armed);
    world->_bombStateChangeCallback(&armed);
    EXPECT_EQ(world->mLitBombs, std::vector<Bomb*>{bomb});
    Bomb::StateCallbackParameters exploded{bomb, Bomb::STATE_EXPLODED, bomb->getWorldPosition(), 3.0f, 100.0f};
    world->_bombStateChangeCallback(&exploded);
    EXPECT_EQ(world->mGameState->mBombExplosions, 1);
}

TEST_F(WorldHandlersTest, StarsShowRingsAndDeath)
{
    loadText(objects(""));
    StarSeedStateChangeParameters r{};
    r.position = Ostra::Vector2(0, 0);
    struct Case {
        int state;
        int sprites;
    };
    for (Case c : {Case{StarSeed::STATE_FULL, 10}, Case{StarSeed::STATE_WAITING, 3}, Case{StarSeed::STATE_DEAD, 6}}) {
        r.state = c.state;
        Screen_Game::mStarseedDead = false;
        int const before = effects();
        world->_starSeedStateChangeCallback(&r);
        EXPECT_EQ(effects(), before + c.sprites) << c.state;
        // Only a death tells the play screen, whose hero reacts to it.
        EXPECT_EQ(Screen_Game::mStarseedDead, c.state == StarSeed::STATE_DEAD) << c.state;
    }
    Screen_Game::mStarseedDead = false;
}

// Ice that holds frozen water can still melt into water, however many
// particles froze into one of its cells.
TEST_F(WorldHandlersTest, AnyIceCellHoldsWaterThatCanMelt)
{
    loadText(objects(""));
    GameState::LevelView* view = world->mGoalRules.view;
    world->mIceCells.clear();
    EXPECT_FALSE(view->fluidSupply().frozenWater);
    for (int frozen : {1, 2, 5}) {
        world->mIceCells.clear();
        world->mIceCells[GridCell(3, 4)] = frozen;
        EXPECT_TRUE(view->fluidSupply().frozenWater) << frozen;
    }
    world->mIceCells.clear();
}

struct CollectedRecord {
    std::vector<World::CollectibleCollectedParameters> calls;
    void on(void* data) { calls.push_back(*static_cast<World::CollectibleCollectedParameters*>(data)); }
};

TEST_F(WorldHandlersTest, CollectedItemsStartTheBurstAndTellTheScreen)
{
    loadText(objects(""));
    CollectedRecord record;
    world->mCollectibleCallback = Ostra::makeCallback(&record, &CollectedRecord::on);
    Collectible item(Ostra::Vector2(2, 3), 0.0f, Ostra::Vector2(1, 1));
    item.mCollectibleID = "gem";
    Collectible::CollectedCallbackParameters r{&item};
    world->_collectibleCollected(&r);
    EXPECT_EQ(world->mCollectBurstCountdown, 2);
    EXPECT_EQ(world->mCollectBurstPos, Ostra::Vector2(2, 3));
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_EQ(record.calls[0].collectibleID, "gem");
    EXPECT_EQ(record.calls[0].position, Ostra::Vector2(2, 3));
}

TEST_F(WorldHandlersTest, FrostPuffsEmbersAndGlowsUseTheirOwnPictures)
{
    loadText(objects(""));
    ASSERT_EQ(done.calls, 1);
    // The pictures past the first 71 are ours and shipped.
    struct Picture {
        size_t index;
        char const* file;
    };
    Picture const pictures[] = {{71, "part_ember_1.png"},      {72, "part_ember_2.png"},
                                {73, "part_frost_puff_1.png"}, {75, "part_frost_puff_3.png"},
                                {76, "coal_glow.png"},         {77, "part_drip.png"},
                                {78, "part_glint.png"}};
    ASSERT_EQ(world->mEffectTextures.size(), 79u);
    for (Picture const& p : pictures) {
        ASSERT_NE(world->mEffectTextures[p.index].get(), nullptr) << p.file;
        EXPECT_NE(world->mEffectTextures[p.index]->getFileName().find(p.file), std::string::npos) << p.file;
        EXPECT_TRUE(std::ifstream(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Textures/" + p.file).good())
            << p.file;
    }

    // An icy-hot object taking steam puffs frost from 73..75, not the frost stand-ins.
    IcyHotStateChangeParameters r{1, Ostra::Vector2(3, 4)};
    for (int i = 0; i < 20; ++i) {
        world->_icyHotStateChangeCallback(&r);
    }
    Ostra::ParticleSet const* glow = world->mGlowParticles;
    int seen = 0;
    for (int i = 0; i <= glow->getLastIndexToVisit(); ++i) {
        Ostra::Particle const& p = glow->mParticles[size_t(i)];
        if (p.mAlive) {
            EXPECT_GE(p.mTextureIndex, 73);
            EXPECT_LE(p.mTextureIndex, 75);
            ++seen;
        }
    }
    EXPECT_GT(seen, 0);
}

TEST_F(WorldHandlersTest, TemperatureRaysCountTheirLoops)
{
    loadText(objects(""));
    world->mLaserLoopCounts.assign(2, 0);
    TemperatureRay::StateChangeParameters on{TemperatureRay::TT_HOT, true};
    TemperatureRay::StateChangeParameters off{TemperatureRay::TT_HOT, false};
    world->_temperatureRayStateChangeCallback(&on);
    EXPECT_EQ(world->mLaserLoopCounts[1], 1);
    world->_temperatureRayStateChangeCallback(&off);
    world->_temperatureRayStateChangeCallback(&off);
    EXPECT_EQ(world->mLaserLoopCounts[1], 0);
    TemperatureRay::StateChangeParameters matter{TemperatureRay::TT_MATTER, true};
    world->_temperatureRayStateChangeCallback(&matter);  // no loop delivered for it
}

TEST_F(WorldHandlersTest, BonusBalloonPopLosesAndVacuumImpactWins)
{
    std::string const bonus = "<Properties><Property name=\"BonusLevel\" value=\"1\"/></Properties>";
    loadText(objects(bonus + object("v", "puffkinvacuum", "/Tarrow/Objects/puffkin_vacuum.hs") +
                     object("b", "waterballoon", "/Tarrow/Objects/water_balloon.hs")));
    auto* balloon = namedAs<WaterBalloon>("b");
    auto* vacuum = namedAs<PuffkinVacuum>("v");
    ASSERT_TRUE(balloon && vacuum);
    ASSERT_EQ(world->mGoalBalloon, balloon);
    PuffkinVacuum::TriggerCallbackParameters touch{vacuum, balloon};
    world->_puffkinVacuumCallback(&touch);
    EXPECT_TRUE(world->mGameState->isGameWon());

    loadText(objects(bonus + object("b", "waterballoon", "/Tarrow/Objects/water_balloon.hs")), "bonus2.xml");
    balloon = namedAs<WaterBalloon>("b");
    ASSERT_EQ(world->mGoalBalloon, balloon);
    GameState::BalloonCallbackParameters popped{balloon, WaterBalloon::WBCR_FINGER_POP,
                                                std::vector<TC::FluidType>(30, TC::FT_WATER)};
    int const before = effects();
    world->_waterBalloonCallback(&popped);
    EXPECT_EQ(world->mGoalBalloon, nullptr);
    EXPECT_EQ(effects(), before + 10);
    EXPECT_EQ(world->mGameState->mBalloonPops.count("b"), 1u);
    world->mGameState->update(TC::PhysicsUpdateRate);
    EXPECT_TRUE(world->mGameState->isGameOver());
}

}  // namespace
