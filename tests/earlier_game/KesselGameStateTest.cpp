#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/world/KesselFluidDescription.h"
#include "earlier_game/world/KesselGameState.h"

#include <functional>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using Kessel::GameState;

// Objects are only addresses to the rules; these give them identities.
Kessel::Spout* spoutAt(int i) { return reinterpret_cast<Kessel::Spout*>(static_cast<uintptr_t>(0x1000 + i * 16)); }
Kessel::StarSeed* bobberAt(int i) { return reinterpret_cast<Kessel::StarSeed*>(static_cast<uintptr_t>(0x2000 + i * 16)); }
Kessel::Switch* switchAt(int i) { return reinterpret_cast<Kessel::Switch*>(static_cast<uintptr_t>(0x3000 + i * 16)); }
Kessel::WaterBalloon* balloonAt(int i)
{
    return reinterpret_cast<Kessel::WaterBalloon*>(static_cast<uintptr_t>(0x4000 + i * 16));
}

class FakeLevel : public GameState::LevelView {
public:
    Kessel::Fluids* worldFluids() override { return reinterpret_cast<Kessel::Fluids*>(&mFluidsStandIn); }
    bool fluidHasLiveParticles(int fluid) override { return live.count(fluid) != 0; }
    bool hasOrCanProduce(int fluid) override { return producible.count(fluid) != 0; }
    bool hasIcyHots() override { return icyHots; }
    bool hasCoal() override { return coal; }
    bool fluidConvertible(int fluid) override { return convertible.count(fluid) != 0; }
    bool fluidFromSource(int fluid) override { return fromSource.count(fluid) != 0; }
    bool anySpoutHasQueuedFluid() override { return spoutQueued; }
    int cutCount() override { return cuts; }
    bool algaeBurned() override { return burned; }
    bool alternateLayout() override { return alternate; }
    GameState::BobberInfo bobberInfo(Kessel::StarSeed* bobber) override { return bobbers[bobber]; }
    std::string spoutName(Kessel::Spout* spout) override { return "spout" + std::to_string(index(spout, 0x1000)); }
    std::string switchName(Kessel::Switch* sw) override { return "switch" + std::to_string(index(sw, 0x3000)); }
    std::string balloonName(Kessel::WaterBalloon* b) override { return "balloon" + std::to_string(index(b, 0x4000)); }

    std::set<int> live, producible{1}, convertible, fromSource;
    bool icyHots = false, coal = false, spoutQueued = false, burned = false, alternate = false;
    int cuts = 0;
    std::map<Kessel::StarSeed*, GameState::BobberInfo> bobbers;

private:
    static int index(void const* p, uintptr_t base) { return static_cast<int>((reinterpret_cast<uintptr_t>(p) - base) / 16); }
    int mFluidsStandIn = 0;
};

class KesselGameStateTest : public ::testing::Test {
protected:
    void SetUp() override { Kessel::GameSettings::resetForTests(); }
    void TearDown() override { Kessel::GameSettings::resetForTests(); }

public:
    // Particles of `fluid` entering goal spout `i`; returns the count the spout emits again.
    int arrive(GameState& state, int i, int fluid, int count)
    {
        Kessel::GoalParticleParameters p{spoutAt(i), fluid, count};
        state._addParticleCallback(&p);
        return p.count;
    }
    void bobber(GameState& state, int i, bool filled, bool dead)
    {
        Kessel::StarChangeParameters p{bobberAt(i), filled, dead};
        state._starChangeCallback(&p);
    }
    void pop(GameState& state, int i, int reason)
    {
        Kessel::BalloonChangeParameters p{balloonAt(i), reason};
        state._notifyBalloonCallback(&p);
    }

protected:
    FakeLevel level;
};

TEST_F(KesselGameStateTest, LevelWithoutGoalsIsLostNeverWon)
{
    // Neither a goal spout nor a bobber: nothing can be filled, so the level is
    // misconfigured and lost, whatever preset the world chose.
    for (GameState::StatePreset preset : {GameState::SP_BOBBERS_ONLY, GameState::SP_MUDLIN}) {
        SCOPED_TRACE(preset);
        GameState state(nullptr, &level);
        state.init(preset, {}, {});
        state.update(1.0f / 60.0f);
        EXPECT_FALSE(state.isGameWon());
        EXPECT_TRUE(state.isGameOver());
        EXPECT_EQ(state.mLossReason, GameState::LR_NO_SUPPLY);
        state.update(1.0f / 60.0f);
        EXPECT_FALSE(state.isGameWon());
    }
}

TEST_F(KesselGameStateTest, LastNeededDropWinsAsTheSupplyRunsOut)
{
    // The goal's 20th drop arrives in the same step in which no water is left anywhere.
    GameState state(nullptr, &level);
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 19), 19);
    state.update(1.0f / 60.0f);
    EXPECT_FALSE(state.isGameWon());
    EXPECT_FALSE(state.isGameOver());
    level.producible.clear();
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 1), 1);
    state.update(1.0f / 60.0f);
    EXPECT_TRUE(state.isGameWon());
    EXPECT_FALSE(state.isGameOver());
    EXPECT_EQ(state.mLossReason, GameState::LR_NONE);

    // One drop short, the same running out is a loss.
    GameState shortOfOne(nullptr, &level);
    shortOfOne.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    arrive(shortOfOne, 0, KesselConstants::FT_WATER, 19);
    shortOfOne.update(1.0f / 60.0f);
    EXPECT_FALSE(shortOfOne.isGameWon());
    EXPECT_TRUE(shortOfOne.isGameOver());
}

TEST_F(KesselGameStateTest, LastBobberFilledWinsAsTheSupplyRunsOut)
{
    GameState state(nullptr, &level);
    level.bobbers[bobberAt(0)] = GameState::BobberInfo();
    state.init(GameState::SP_BOBBERS_ONLY, {}, {bobberAt(0)});
    level.producible.clear();
    bobber(state, 0, true, false);
    state.update(1.0f / 60.0f);
    EXPECT_TRUE(state.isGameWon());
    EXPECT_FALSE(state.isGameOver());
}

TEST_F(KesselGameStateTest, ALevelWonByItsRequirementsIsNotAlsoOver)
{
    // The requirements alone decide this win; the supply running out at the same time does not end it.
    GameState state(nullptr, &level);
    std::string requirements = "waitforwin:0 bobbers:0";
    state.setAdditionalRequirements(requirements);
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    level.producible.clear();
    state.update(1.0f / 60.0f);
    EXPECT_TRUE(state.isGameWon());
    EXPECT_FALSE(state.isGameOver());
}

TEST_F(KesselGameStateTest, GoalFillsWithWaterAndRefusesOverflow)
{
    GameState state(nullptr, &level);
    state.init("Mudlin", {spoutAt(0)}, {});
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_STEAM, 4), 0);  // ignored
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 15), 15);
    state.update(0.1f);
    EXPECT_FALSE(state.mWon);
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 10), 10);
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 10), 0);  // 35 > 30
    state.update(0.1f);
    EXPECT_TRUE(state.isGameWon());
    EXPECT_FALSE(state.isGameOver());
    EXPECT_EQ(state.getGoalOverflow(), 5);
}

TEST_F(KesselGameStateTest, WrongFluidPoisonsUnlessTheGoalIsFull)
{
    struct Case {
        int fluid;
        float before;
        int count;
        int emitted;
        bool poisoned;
        int reason;
    };
    Case const cases[] = {
        {KesselConstants::FT_CONTAMINATED_WATER, 0, 3, 5, true, 6},
        {KesselConstants::FT_MUD, 0, 1, 3, true, 7},
        {KesselConstants::FT_LAVA, 0, 1, 3, true, 7},
        {KesselConstants::FT_LAVA, 19, 2, 0, false, 0},  // 21 > 20: refused, not poisoned
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fluid);
        GameState state(nullptr, &level);
        state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
        state.mGoals[0].amount = c.before;
        EXPECT_EQ(arrive(state, 0, c.fluid, c.count), c.emitted);
        EXPECT_EQ(state.mGoals[0].poisoned, c.poisoned);
        EXPECT_EQ(state.mLossReason, c.reason);
        state.update(0.1f);
        EXPECT_EQ(state.mLost, c.poisoned);
    }
}

TEST_F(KesselGameStateTest, SecondCharacterNeedsContaminatedWaterAndPoisonsWithWater)
{
    GameState state(nullptr, &level);
    level.producible = {3};
    state.init("Grumbo", {spoutAt(0)}, {});
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 2), 7);  // water: 5 more
    EXPECT_EQ(state.mLossReason, 4);
    EXPECT_EQ(state.mGoals[0].amountMax, 20.0f);
}

TEST_F(KesselGameStateTest, SupplyRulesKeepTheLevelAlive)
{
    using namespace KesselConstants;
    struct Case {
        char const* name;
        std::function<void(FakeLevel&)> setup;
        bool lost;
    };
    std::vector<Case> const cases = {
        {"nothing", [](FakeLevel&) {}, true},
        {"live water", [](FakeLevel& l) { l.live = {FT_WATER}; }, false},
        {"producible", [](FakeLevel& l) { l.producible = {FT_WATER}; }, false},
        {"icyhots and steam", [](FakeLevel& l) { l.icyHots = true; l.producible = {FT_STEAM}; }, false},
        {"coal alone", [](FakeLevel& l) { l.coal = true; l.producible = {FT_STEAM}; }, true},
        {"converter with a source", [](FakeLevel& l) { l.convertible = {FT_WATER}; l.fromSource = {FT_LAVA}; }, false},
        {"converter with a spout queue", [](FakeLevel& l) { l.convertible = {FT_WATER}; l.spoutQueued = true; }, false},
        {"converter without input", [](FakeLevel& l) { l.convertible = {FT_WATER}; }, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLevel fresh;
        fresh.producible.clear();
        c.setup(fresh);
        GameState state(nullptr, &fresh);
        state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
        state.update(0.1f);
        EXPECT_EQ(state.mLost, c.lost);
    }
}

TEST_F(KesselGameStateTest, BobberSetsAndCounts)
{
    std::vector<Kessel::StarSeed*> bobbers;
    for (int i = 0; i < 14; ++i) {
        bobbers.push_back(bobberAt(i));
        level.bobbers[bobberAt(i)] = {i % 5, i == 13 ? 1 : 0, i < 4 ? 3 : 2};
    }
    GameState state(nullptr, &level);
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, bobbers);
    EXPECT_EQ(state.mSecondaryGoals.size(), 4u);
    EXPECT_EQ(state.mAltSecondaryGoals.size(), 14u);
    EXPECT_EQ(state.getNumSecondaryGoals(), 3);
    EXPECT_EQ(state.getNumSecondaryGoalsOfType(-1), 3);
    level.alternate = true;
    EXPECT_EQ(state.getNumSecondaryGoals(), 3);
    EXPECT_EQ(state.getNumSecondaryGoalsOfType(-1), 12);
    EXPECT_EQ(state.getNumSecondaryGoalsOfType(5), 1);  // the mega bobber
    for (int i = 0; i < 13; ++i) {
        bobber(state, i, true, false);
    }
    EXPECT_EQ(state.getNumSecondaryGoalSuccesses(-1), 12);
    EXPECT_EQ(state.getNumSecondaryGoalFailures(-1), 0);
}

TEST_F(KesselGameStateTest, RequirementCases)
{
    struct Case {
        char const* requirements;
        std::function<void(KesselGameStateTest&, GameState&, FakeLevel&)> play;
        bool won;
        bool over;
    };
    auto fillGoal = [](KesselGameStateTest& t, GameState& s, FakeLevel&) { t.arrive(s, 0, 1, 20); };
    std::vector<Case> const cases = {
        {"nopop:balloon0", [](KesselGameStateTest&, GameState&, FakeLevel&) {}, false, false},
        {"nopop:balloon0", fillGoal, true, false},
        {"waitforwin:0 bobbers:2",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) { t.bobber(s, 0, true, false); t.bobber(s, 1, true, false); },
         true, false},
        {"waitforwin:0 bobbers:2",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) { t.bobber(s, 0, false, true); t.bobber(s, 1, false, true); },
         false, true},
        {"explosions:2",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) {
             t.arrive(s, 0, 1, 20);
             s._notifyExplosion(Ostra::Vector2(0, 0), reinterpret_cast<Kessel::InteractiveObject*>(&s));
             s._notifyExplosion(Ostra::Vector2(0, 0), nullptr);
         },
         true, false},
        {"explosions:2 onlybombs:1",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) {
             t.arrive(s, 0, 1, 20);
             s._notifyExplosion(Ostra::Vector2(0, 0), reinterpret_cast<Kessel::InteractiveObject*>(&s));
             s._notifyExplosion(Ostra::Vector2(0, 0), nullptr);
         },
         false, true},
        {"onlybombs:1 nodig:1",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) {
             t.arrive(s, 0, 1, 20);
             s._notifyExplosion(Ostra::Vector2(0, 0), nullptr);
         },
         false, false},
        {"nodig:1", [](KesselGameStateTest& t, GameState& s, FakeLevel& l) { t.arrive(s, 0, 1, 20); l.cuts = 1; }, false,
         true},
        {"nospout:spout3", [](KesselGameStateTest&, GameState& s, FakeLevel&) { s._notifySpoutActivity(spoutAt(3)); },
         false, true},
        {"noswitch:switch1",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) {
             t.arrive(s, 0, 1, 20);
             Kessel::Switch* sw = switchAt(2);
             s._switchChangeCallback(&sw);
         },
         true, false},
        {"nofingerpop:balloon1",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) { t.arrive(s, 0, 1, 20); t.pop(s, 1, 0); }, false, true},
        {"nofingerpop:balloon1",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) { t.arrive(s, 0, 1, 20); t.pop(s, 1, 6); }, true, false},
        {"losefluid:lava", [](KesselGameStateTest& t, GameState& s, FakeLevel& l) { t.arrive(s, 0, 1, 20); l.live = {4}; },
         false, true},
        {"yswitchcount:1",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) {
             t.arrive(s, 0, 1, 20);
             s._ySwitchFlipped(nullptr);
             s._ySwitchFlipped(nullptr);
         },
         false, true},
        {"bobbers:x nodig", fillGoal, true, false},  // a value key without a number is ignored
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.requirements);
        FakeLevel fresh;
        fresh.bobbers[bobberAt(0)] = {1, 0, 1};
        fresh.bobbers[bobberAt(1)] = {1, 0, 1};
        GameState state(nullptr, &fresh);
        state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {bobberAt(0), bobberAt(1)});
        std::string requirements = c.requirements;
        state.setAdditionalRequirements(requirements);
        c.play(*this, state, fresh);
        state.update(0.1f);
        state.update(0.1f);
        EXPECT_EQ(state.isGameWon(), c.won);
        EXPECT_EQ(state.isGameOver(), c.over);
    }
}

TEST_F(KesselGameStateTest, WinWaitCountsFromTheCompletedGoals)
{
    GameState state(nullptr, &level);
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    std::string requirements = "nodig:1 winwait:1.5";
    state.setAdditionalRequirements(requirements);
    arrive(state, 0, 1, 20);
    state.update(1.0f);
    EXPECT_FALSE(state.isGameWon());
    state.update(0.25f);
    EXPECT_FALSE(state.isGameWon());
    state.update(0.25f);
    EXPECT_TRUE(state.isGameWon());

    // "winwait" alone is no requirement: the goal flag decides at once.
    GameState plain(nullptr, &level);
    plain.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    std::string onlyWait = "winwait:5";
    plain.setAdditionalRequirements(onlyWait);
    arrive(plain, 0, 1, 20);
    plain.update(0.1f);
    EXPECT_TRUE(plain.isGameWon());
}

TEST_F(KesselGameStateTest, ListKeysReplaceWhileLoseFluidAdds)
{
    GameState state(nullptr, &level);
    std::string requirements = "nospout:a,b nospout:c losefluid:lava losefluid:Steam,nonsense";
    state.setAdditionalRequirements(requirements);
    EXPECT_EQ(state.mNoSpouts, std::vector<std::string>{"c"});
    EXPECT_EQ(state.mLoseFluids, (std::set<int>{0, 1, 4}));
}

TEST_F(KesselGameStateTest, ResetKeepsRequirementsAndClearsOutcome)
{
    GameState state(nullptr, &level);
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    std::string requirements = "bobbers:1";
    state.setAdditionalRequirements(requirements);
    state.mWon = state.mLost = true;
    state.mLossReason = 2;
    state.mBobbersSaved = 1;
    state.reset();
    EXPECT_FALSE(state.mWon || state.mLost);
    EXPECT_EQ(state.mLossReason, 0);
    EXPECT_EQ(state.mBobbersSaved, 0);
    EXPECT_EQ(state.mBobbersRequired, 1);
}

}  // namespace
