// The goal rules: portal and balloon modes, what keeps a fluid obtainable,
// the extra requirement keywords, star counting and the order of over / won.
#include "game/world/GameState.h"

#include "game/world/Fluids.h"

#include "Ostra/Data/ValueTweaker.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Ostra::AABB;
using Ostra::ValueTweaker;
using Ostra::Vector2;
using Tarrow::Fluids;
using Tarrow::GameState;
using Tarrow::InteractiveObject;
using Tarrow::ParticleDescription;
using Tarrow::Portal;
using Tarrow::PuffkinVacuum;
using Tarrow::Spout;
using Tarrow::StarChangeParameters;
using Tarrow::StarSeed;
using Tarrow::WaterBalloon;

namespace {

// Distinct addresses standing in for objects: the rules only compare them and
// hand them back to the view, never look inside.
alignas(16) unsigned char gObjectSlots[64][16];

// The slot alone decides the address, so two types with the same slot give equal pointers. Keep
// the numbers of different objects apart within a test, and below 64. The result must never be
// dereferenced as a T.
template <class T>
T* fake(int slot)
{
    return reinterpret_cast<T*>(&gObjectSlots[slot][0]);
}

struct PortalInfo {
    bool complete = false;
    std::vector<int> accepts;
    int overflow = 0;
    // Aggregate initialisation with three values leaves this member false, so a test that wants a
    // counting portal sets it afterwards.
    bool counting = false;  // deliveries still being counted
};

// The world as plain values; the fluids are real.
class FakeLevel : public GameState::LevelView {
public:
    Fluids* fluids = nullptr;
    // Its arrays are indexed by fluid type: 0 for steam, 1 for water and 2 for black ooze.
    GameState::FluidSupply supply;  // its fluids pointer is filled from `fluids`
    std::map<Portal*, PortalInfo> portals;
    std::map<StarSeed*, int> starFluids;
    std::map<InteractiveObject*, std::string> names;
    bool generatorBroken = false;
    int killDirection = 0;
    struct ScaleDown {
        WaterBalloon* balloon;
        float duration;
        float scale;
    };
    std::vector<ScaleDown> scaleDowns;

    Fluids* worldFluids() override { return fluids; }
    GameState::FluidSupply fluidSupply() override
    {
        // The pointer is filled into a copy on each call. A test can thus replace the whole
        // supply, or set the fluids to null, without having to keep the two in step.
        GameState::FluidSupply s = supply;
        s.fluids = fluids;
        return s;
    }
    bool firstBrokenGenerator(int& direction) override
    {
        direction = killDirection;
        return generatorBroken;
    }
    // operator[] adds a missing portal with default values, so one that a test never described
    // reads as incomplete, not counting and accepting nothing.
    bool isPortalCounting(Portal* p) override { return portals[p].counting; }
    bool isPortalComplete(Portal* p) override { return portals[p].complete; }
    std::vector<int> portalAcceptableFluids(Portal* p) override { return portals[p].accepts; }
    int portalOverflow(Portal* p) override { return portals[p].overflow; }
    int starAllowedFluid(StarSeed* s) override { return starFluids[s]; }
    // The cast keeps the address, and names are stored by address. This is what makes a name
    // registered through named() turn up again when the rules ask for a spout's or balloon's
    // object.
    InteractiveObject* objectOf(Spout* s) override { return reinterpret_cast<InteractiveObject*>(s); }
    InteractiveObject* objectOf(WaterBalloon* b) override { return reinterpret_cast<InteractiveObject*>(b); }
    std::string objectName(InteractiveObject* o) override { return names[o]; }
    void scaleDownBalloon(WaterBalloon* b, float duration, float scale) override
    {
        // The call is only recorded, since the balloon pointer has nothing behind it that could be
        // scaled.
        scaleDowns.push_back({b, duration, scale});
    }
};

// A free function and not a fixture member, because the set-up lambdas in the supply table get
// just a Fluids reference. All particles land on the same spot, which does not matter to rules
// that ask for presence alone.
ParticleDescription addTo(Fluids& fluids, int fluid)
{
    return ParticleDescription{fluid, fluids.addParticle(fluid, 1.0f, Vector2(5, 5), 0.0f)};
}

constexpr float kStep = 0.25f;  // exact in binary, so timer sums are exact

class GameStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        ValueTweaker::resetForTests();
        fluids = std::make_unique<Fluids>(50, AABB(Vector2(0, 0), Vector2(20, 20)));
        // This has to come before the GameState is made, because its constructor already asks the
        // view for the world's fluids.
        level.fluids = fluids.get();
        state = std::make_unique<GameState>(nullptr, &level);
    }
    void TearDown() override
    {
        // The state goes first because it keeps a raw pointer to the fluids. The fluids go before
        // the tweaker is reset, since their destruction removes the bindings they hold there.
        state.reset();
        fluids.reset();
        ValueTweaker::resetForTests();
    }

    ParticleDescription add(int fluid)
    {
        return addTo(*fluids, fluid);
    }

    // One portal accepting `accepts` (complete or not) and `starCount` water stars.
    Portal* portalLevel(std::vector<int> accepts, bool complete = false, int starCount = 0)
    {
        Portal* p = fake<Portal>(0);
        // This replaces whatever was stored for the portal. Changes such as counting, or
        // completion through completePortal(), must therefore be made after portalLevel(), or they
        // are lost.
        level.portals[p] = PortalInfo{complete, accepts, 0};
        std::vector<StarSeed*> stars;
        for (int i = 0; i < starCount; ++i) {
            stars.push_back(fake<StarSeed>(10 + i));
            level.starFluids[stars.back()] = TC::FT_WATER;
        }
        state->init({p}, stars);
        return p;
    }

    void completePortal(Portal* p) { level.portals[p].complete = true; }

    void starReport(StarSeed* s, bool full, bool dead)
    {
        // The record lives on the stack and is valid during the call alone, as in balloonReport()
        // below.
        StarChangeParameters r{s, full, dead};
        state->_starChangeCallback(&r);
    }

    void balloonReport(WaterBalloon* b, int reason)
    {
        GameState::BalloonCallbackParameters r{b, reason, {}};
        state->_notifyBalloonCallback(&r);
    }

    template <class T>
    T* named(int slot, std::string const& name)
    {
        // The name is filed under the object's address as an InteractiveObject and stays in the
        // level when a test makes a new GameState. A later fake() with the same slot therefore
        // still has its name.
        T* object = fake<T>(slot);
        level.names[reinterpret_cast<InteractiveObject*>(object)] = name;
        return object;
    }

    FakeLevel level;
    std::unique_ptr<Fluids> fluids;
    std::unique_ptr<GameState> state;
};

// --- Portal mode -----------------------------------------------------------------

TEST_F(GameStateTest, InitialStateAndPortalInit)
{
    // The pointer is already set before any init(), by the constructor.
    EXPECT_EQ(state->mFluids, fluids.get());
    EXPECT_FALSE(state->mWon);
    EXPECT_FALSE(state->mLost);
    EXPECT_EQ(state->mLoseReason, 0);
    EXPECT_TRUE(state->mWaitForWin);
    EXPECT_EQ(state->mWinWait, -1.0f);
    // -1 stands for "no requirement". Zero cannot, because a requirement of zero full stars would
    // be a real one, which a single full star breaks.
    EXPECT_EQ(state->mRequiredStars, -1);
    EXPECT_EQ(state->mRequiredExplosions, -1);
    EXPECT_EQ(state->mOffScreenLimit, 2.0f);

    Portal* a = fake<Portal>(0);
    Portal* b = fake<Portal>(1);
    level.portals[a].accepts = {TC::FT_WATER};
    level.portals[b].accepts = {TC::FT_BLACK_OOZE, TC::FT_WATER};
    level.starFluids[fake<StarSeed>(10)] = TC::FT_STEAM;
    state->init({a, nullptr, b}, {fake<StarSeed>(10)});
    // The null entry is skipped instead of becoming a goal, so b moves up to index 1. Water is
    // accepted by both portals but is held once, because the accepted fluids form a set.
    ASSERT_EQ(state->mGoals.size(), 2u);
    EXPECT_EQ(state->mGoals[1].portal, b);
    EXPECT_EQ(state->mAcceptedFluids, (std::set<TC::FluidType>{TC::FT_WATER, TC::FT_BLACK_OOZE}));
    ASSERT_EQ(state->mSecondaryGoals.size(), 1u);
    EXPECT_EQ(state->mSecondaryGoals[0].type, TC::FT_STEAM);
    EXPECT_EQ(state->mGoalMode, GameState::GM_PORTALS);
}

TEST_F(GameStateTest, PortalsCompleteWinWhileFluidLasts)
{
    // Without this particle the first update would already lose the level, since its portal
    // accepts water and nothing else could supply any.
    add(TC::FT_WATER);
    Portal* p = portalLevel({TC::FT_WATER});
    state->update(kStep);
    EXPECT_FALSE(state->isGameOver());
    EXPECT_FALSE(state->isGameWon());

    completePortal(p);
    state->update(kStep);
    EXPECT_FALSE(state->isGameOver());
    EXPECT_TRUE(state->isGameWon());
}

TEST_F(GameStateTest, PortalsAcceptingNothingLoseAtFirstUpdate)
{
    add(TC::FT_WATER);
    portalLevel({});
    // Water is present but no portal takes it. With an empty set of accepted fluids there is
    // nothing whose presence could keep the level open.
    state->update(kStep);
    EXPECT_TRUE(state->isGameOver());
    EXPECT_EQ(state->mLoseReason, GameState::LR_NO_FLUID);
    EXPECT_FALSE(state->isGameWon());
}

// The step in which the last portal completes is a win even when the
// accepted fluid has just run out.
TEST_F(GameStateTest, CompletingStepWithNoFluidLeftIsWonNotLost)
{
    portalLevel({TC::FT_WATER}, /*complete=*/true);
    // Two reasons to lose are in place at once, a broken generator and no water. Completion has to
    // be judged first, and neither reason may leave its mark in mLoseReason.
    level.generatorBroken = true;
    state->update(kStep);
    EXPECT_TRUE(state->mWon);
    EXPECT_FALSE(state->mLost);
    EXPECT_FALSE(state->isGameOver());
    EXPECT_TRUE(state->isGameWon());
    EXPECT_EQ(state->mLoseReason, 0);
}

// The last drop is in, but the door is still lighting up for it: the level
// waits; it is lost only once nothing is left to count, and won when the
// counting completes the portal.
TEST_F(GameStateTest, NoFluidLeftLosesOnlyOnceDeliveriesAreCounted)
{
    // Both endings start from the same wait: four steps without water while the portal counts,
    // leaving the level undecided. The loop then ends the counting once without and once with a
    // completed portal.
    for (bool completes : {false, true}) {
        SCOPED_TRACE(completes);
        state = std::make_unique<GameState>(nullptr, &level);
        level.portals.clear();
        Portal* p = portalLevel({TC::FT_WATER});
        level.portals[p].counting = true;
        for (int i = 0; i < 4; ++i) {
            state->update(kStep);
        }
        EXPECT_FALSE(state->mLost);
        EXPECT_FALSE(state->mWon);
        level.portals[p].counting = false;
        level.portals[p].complete = completes;
        state->update(kStep);
        EXPECT_EQ(state->mWon, completes);
        EXPECT_EQ(state->mLost, !completes);
        EXPECT_EQ(state->mLoseReason, completes ? 0 : int(GameState::LR_NO_FLUID));
    }
}

// Only the goals count: a portal that is no goal of the level keeps nothing open.
TEST_F(GameStateTest, CountingPortalThatIsNoGoalDoesNotKeepTheLevelOpen)
{
    portalLevel({TC::FT_WATER});
    Portal* other = fake<Portal>(1);
    level.portals[other] = PortalInfo{false, {TC::FT_WATER}, 0, true};
    state->update(kStep);
    EXPECT_TRUE(state->mLost);
    EXPECT_EQ(state->mLoseReason, GameState::LR_NO_FLUID);
}

TEST_F(GameStateTest, DecidedLevelStaysDecided)
{
    ParticleDescription water = add(TC::FT_WATER);
    Portal* p = portalLevel({TC::FT_WATER}, true);
    state->update(kStep);
    ASSERT_TRUE(state->isGameWon());
    // Now both causes of a loss hold, no water and a broken generator, but the level has already
    // been won and update() must not look at them again.
    fluids->removeParticle(water);
    level.generatorBroken = true;
    state->update(kStep);
    EXPECT_TRUE(state->isGameWon());
    EXPECT_FALSE(state->isGameOver());

    // And the other way round: a lost level does not win later.
    state->reset();
    // After reset() the generator is still broken and the water still gone, so making the portal
    // incomplete is enough to lose at the next step. Afterwards everything is turned round in
    // favour of a win, which must come too late.
    level.portals[p].complete = false;
    state->update(kStep);
    ASSERT_TRUE(state->isGameOver());
    level.generatorBroken = false;
    add(TC::FT_WATER);
    completePortal(p);
    state->update(kStep);
    EXPECT_TRUE(state->isGameOver());
    EXPECT_FALSE(state->isGameWon());
}

// Only the sign of the direction counts: zero gives goo, a positive value heat and a negative one
// cold.
TEST_F(GameStateTest, BrokenGeneratorLosesWithItsKillDirection)
{
    struct Case {
        int direction;
        int reason;
    } const cases[] = {{0, GameState::LR_GENERATOR_GOO}, {3, GameState::LR_GENERATOR_HEAT},
                       {-1, GameState::LR_GENERATOR_COLD}};
    // Keeps the dry-fluid rule out of the loop, so that the generator is the sole cause of each
    // loss.
    add(TC::FT_WATER);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.direction);
        state = std::make_unique<GameState>(nullptr, &level);
        portalLevel({TC::FT_WATER});
        level.generatorBroken = true;
        level.killDirection = c.direction;
        state->update(kStep);
        EXPECT_TRUE(state->isGameOver());
        EXPECT_EQ(state->mLoseReason, c.reason);
    }
    // The generator's reason replaces the dry-fluid reason of the same step.
    state = std::make_unique<GameState>(nullptr, &level);
    // Steam is accepted but there is none, so the dry-fluid rule applies as well. The generator is
    // still broken from the last pass of the loop, and its cold reason has to be the one that
    // remains.
    portalLevel({TC::FT_STEAM});
    level.killDirection = -2;
    state->update(kStep);
    EXPECT_EQ(state->mLoseReason, GameState::LR_GENERATOR_COLD);
}

TEST_F(GameStateTest, NoGoalsOrNoFluidsNeverDecide)
{
    // A star alone is no goal that decides the level. An empty goal list must not pass for "all
    // portals complete" and win at once.
    state->init({}, {fake<StarSeed>(10)});
    for (int i = 0; i < 10; ++i) {
        state->update(kStep);
    }
    EXPECT_FALSE(state->isGameOver());
    EXPECT_FALSE(state->isGameWon());

    // A view whose world has no fluids yet.
    level.fluids = nullptr;
    state = std::make_unique<GameState>(nullptr, &level);
    // The portal is complete and accepts nothing, so it would give a win or a loss if fluids
    // existed. Without them update() decides neither.
    portalLevel({}, true);
    state->update(kStep);
    EXPECT_FALSE(state->isGameOver());
    EXPECT_FALSE(state->isGameWon());

    // No view at all: an empty level.
    GameState alone(nullptr);
    alone.init({fake<Portal>(0)}, {});
    alone.update(kStep);
    EXPECT_FALSE(alone.isGameOver());
    EXPECT_FALSE(alone.isGameWon());
    EXPECT_EQ(alone.getGoalOverflow(), 0);
}

// --- What keeps an accepted fluid obtainable ---------------------------------------

TEST_F(GameStateTest, FluidStillObtainableTable)
{
    using Supply = GameState::FluidSupply;
    // Each row starts with an empty world and an empty supply, and setUp adds what the name says.
    // accepted is the one fluid the portal takes; lost tells whether the first update must end the
    // level.
    struct Case {
        char const* name;
        int accepted;
        std::function<void(Fluids&, Supply&)> setUp;
        bool lost;
    };
    auto none = [](Fluids&, Supply&) {};
    Case const cases[] = {
        {"nothing at all", TC::FT_WATER, none, true},
        {"water present", TC::FT_WATER, [](Fluids& f, Supply&) { addTo(f, TC::FT_WATER); }, false},
        {"water all gone", TC::FT_WATER,
         [](Fluids& f, Supply&) { f.removeParticle(addTo(f, TC::FT_WATER)); }, true},
        {"touch spout", TC::FT_WATER, [](Fluids&, Supply& s) { s.touchSpoutFluids[1] = true; }, false},
        {"endless spout", TC::FT_WATER, [](Fluids&, Supply& s) { s.endlessSpoutFluids[1] = true; }, false},
        {"spout queue", TC::FT_WATER, [](Fluids&, Supply& s) { s.spoutNextFluids[1] = true; }, false},
        {"generator or balloon", TC::FT_WATER, [](Fluids&, Supply& s) { s.queuedFluids[1] = true; },
         false},
        {"endless steam spout is not water", TC::FT_WATER,
         [](Fluids&, Supply& s) { s.endlessSpoutFluids[0] = true; }, true},
        {"converter with ooze left", TC::FT_WATER,
         [](Fluids& f, Supply& s) {
             // The index names the fluid that comes out. A converter is no source by itself: it
             // needs some other fluid, here ooze that is already in the level.
             s.converterFluids[1] = true;
             addTo(f, TC::FT_BLACK_OOZE);
         },
         false},
        {"converter with a spout of steam", TC::FT_WATER,
         [](Fluids&, Supply& s) {
             s.converterFluids[1] = true;
             s.spoutNextFluids[0] = true;
         },
         false},
        {"converter with a touch spout of ooze", TC::FT_WATER,
         [](Fluids&, Supply& s) {
             s.converterFluids[1] = true;
             s.touchSpoutFluids[2] = true;
         },
         false},
        {"converter, endless spouts do not feed it", TC::FT_WATER,
         [](Fluids&, Supply& s) {
             // The direct rule and the converter rule treat endless spouts differently. An endless
             // water spout keeps water obtainable, but an endless steam spout does not count as
             // input for a converter to water.
             s.converterFluids[1] = true;
             s.endlessSpoutFluids[0] = true;
         },
         true},
        {"converter with nothing to convert", TC::FT_WATER,
         [](Fluids&, Supply& s) { s.converterFluids[1] = true; }, true},
        {"water from steam and a cold source", TC::FT_WATER,
         [](Fluids& f, Supply& s) {
             // One step of cooling turns steam into water, so both the cold source and the steam
             // are needed. The next row drops the source and the level is lost.
             s.coolingElements = 1;
             addTo(f, TC::FT_STEAM);
         },
         false},
        {"steam without a cold source", TC::FT_WATER, [](Fluids& f, Supply&) { addTo(f, TC::FT_STEAM); },
         true},
        {"water from ice and a heat source", TC::FT_WATER,
         [](Fluids&, Supply& s) {
             s.heatingElements = 1;
             s.frozenWater = true;
         },
         false},
        {"ice without heat", TC::FT_WATER, [](Fluids&, Supply& s) { s.frozenWater = true; }, true},
        {"steam from water and heat", TC::FT_STEAM,
         [](Fluids&, Supply& s) {
             s.heatingElements = 1;
             // The water is merely queued, not present. Heating works on water that can still
             // come, too.
             s.queuedFluids[1] = true;
         },
         false},
        {"steam from ice needs two heat sources", TC::FT_STEAM,
         [](Fluids&, Supply& s) {
             // From ice to steam takes two changes, ice to water and water to steam, and each
             // needs its own heat source. With one source the level is lost; the next row has two.
             s.heatingElements = 1;
             s.frozenWater = true;
         },
         true},
        {"steam from ice with two heat sources", TC::FT_STEAM,
         [](Fluids&, Supply& s) {
             s.heatingElements = 2;
             s.frozenWater = true;
         },
         false},
        {"ooze has no heat or cold route", TC::FT_BLACK_OOZE,
         [](Fluids& f, Supply& s) {
             // Steam, water, ice and sources of both kinds are all on hand, and still the level is
             // lost: heating and cooling lead only between ice, water and steam.
             s.heatingElements = 3;
             s.coolingElements = 3;
             s.frozenWater = true;
             addTo(f, TC::FT_WATER);
             addTo(f, TC::FT_STEAM);
         },
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is torn down and rebuilt by hand, because particles from one row would keep
        // the next one open. The level object itself survives this, so its supply is cleared
        // separately.
        TearDown();
        SetUp();
        level.supply = Supply();
        c.setUp(*fluids, level.supply);
        portalLevel({c.accepted});
        state->update(kStep);
        EXPECT_EQ(state->isGameOver(), c.lost);
        EXPECT_EQ(state->mLoseReason, c.lost ? GameState::LR_NO_FLUID : 0);
    }
}

TEST_F(GameStateTest, AnyAcceptedFluidKeepsTheLevelOpen)
{
    add(TC::FT_BLACK_OOZE);
    // Only the last of the three accepted fluids exists. The rule has to go through the whole set
    // and may not give up at the first fluid that is missing.
    portalLevel({TC::FT_STEAM, TC::FT_WATER, TC::FT_BLACK_OOZE});
    state->update(kStep);
    EXPECT_FALSE(state->isGameOver());
}

TEST_F(GameStateTest, SpoutFluidQueries)
{
    GameState::FluidSupply s;
    // -1 asks whether a spout can give some fluid, whichever it is.
    EXPECT_FALSE(GameState::hasSpoutFluidType(-1, s));
    s.endlessSpoutFluids[2] = true;
    EXPECT_TRUE(GameState::hasSpoutFluidType(2, s));
    EXPECT_FALSE(GameState::hasSpoutFluidType(-1, s));  // the any-fluid form ignores endless spouts
    s.touchSpoutFluids[0] = true;
    EXPECT_TRUE(GameState::hasSpoutFluidType(-1, s));
    EXPECT_FALSE(GameState::hasSpoutFluidType(0, s));  // ... and the one-fluid form touch spouts
    EXPECT_FALSE(GameState::hasSpoutFluidType(3, s));
    // A touch spout is set at this point, yet the answer is no: -1 has the meaning "any fluid" for
    // hasSpoutFluidType() but not here.
    EXPECT_FALSE(GameState::hasOrCanProduce(-1, s));
    // An unknown fluid type and a null store are answered with false, so callers need not check
    // for them first.
    EXPECT_FALSE(GameState::canStillHave(7, nullptr, s));
    EXPECT_FALSE(GameState::isFluidPresent(nullptr, 1));
}

// --- Balloon mode -------------------------------------------------------------------

class GameStateBalloonTest : public GameStateTest {
protected:
    void SetUp() override
    {
        // The base SetUp() must run first, since it makes the state that init() is called on. This
        // init() takes a balloon in place of portals and stars and so puts the level into balloon
        // mode.
        GameStateTest::SetUp();
        balloon = named<WaterBalloon>(20, "goal_balloon");
        state->init(balloon);
    }
    WaterBalloon* balloon = nullptr;
};

TEST_F(GameStateBalloonTest, PopLosesWithReasonSix)
{
    state->update(kStep);
    EXPECT_FALSE(state->isGameOver());
    // The report stores the reason under the balloon's name and sets the popped flag. The loss
    // itself is checked after the following update().
    balloonReport(balloon, 7);
    EXPECT_TRUE(state->mBalloonPopped);
    EXPECT_EQ(state->mBalloonPops.at("goal_balloon"), 7);
    state->update(kStep);
    EXPECT_TRUE(state->isGameOver());
    EXPECT_EQ(state->mLoseReason, GameState::LR_BALLOON_POPPED);
}

TEST_F(GameStateBalloonTest, OffScreenLongerThanTheLimitLoses)
{
    state->_notifyPuffkinScreenStatus(balloon, false);
    for (int i = 0; i < 8; ++i) {  // exactly 2.0 s is not yet too long
        state->update(kStep);
    }
    EXPECT_FALSE(state->isGameOver());
    // The ninth step brings the time to 2.25 s. The comparison is a strict "greater than", which
    // the exact step size makes it possible to test right at the limit.
    state->update(kStep);
    EXPECT_TRUE(state->isGameOver());
    EXPECT_EQ(state->mLoseReason, GameState::LR_BALLOON_OFF_SCREEN);
}

TEST_F(GameStateBalloonTest, BackOnScreenResetsTheTimer)
{
    state->_notifyPuffkinScreenStatus(balloon, false);
    // Seven steps are 1.75 s. If the timer kept them while the balloon is back in view, the eight
    // steps further down would reach 3.75 s and lose; from zero they reach exactly 2.0 s.
    for (int i = 0; i < 7; ++i) {
        state->update(kStep);
    }
    state->_notifyPuffkinScreenStatus(balloon, true);
    state->update(kStep);
    EXPECT_EQ(state->mOffScreenTime, 0.0f);
    state->_notifyPuffkinScreenStatus(balloon, false);
    for (int i = 0; i < 8; ++i) {
        state->update(kStep);
    }
    EXPECT_FALSE(state->isGameOver());
    // Another balloon's status is not the goal balloon's.
    state->_notifyPuffkinScreenStatus(fake<WaterBalloon>(21), true);
    state->_notifyPuffkinScreenStatus(nullptr, true);
    // The report for slot 21 said "on screen". Had it been taken for the goal balloon, this flag
    // would be true and the off-screen timer would stop.
    EXPECT_FALSE(state->mBalloonOnScreen);
}

TEST_F(GameStateBalloonTest, PopSeenInTheStepTheTimeRunsOutGivesSeven)
{
    state->_notifyPuffkinScreenStatus(balloon, false);
    for (int i = 0; i < 8; ++i) {
        state->update(kStep);
    }
    // The time stands at exactly 2.0 s here, so the next step sees both the pop and the time limit
    // passed. The off-screen reason is the one that is kept.
    balloonReport(balloon, 0);
    state->update(kStep);
    EXPECT_EQ(state->mLoseReason, GameState::LR_BALLOON_OFF_SCREEN);
}

TEST_F(GameStateBalloonTest, VacuumReachingTheGoalBalloonWins)
{
    // Another object reaching a vacuum must neither win nor shrink anything; the impact is matched
    // by comparing the object with that of the goal balloon.
    state->_notifyBalloonVacuumImpact(fake<PuffkinVacuum>(30), fake<InteractiveObject>(21));
    EXPECT_FALSE(state->isGameWon());
    EXPECT_TRUE(level.scaleDowns.empty());

    state->_notifyBalloonVacuumImpact(fake<PuffkinVacuum>(30), reinterpret_cast<InteractiveObject*>(balloon));
    EXPECT_TRUE(state->isGameWon());
    EXPECT_FALSE(state->isGameOver());
    ASSERT_EQ(level.scaleDowns.size(), 1u);
    EXPECT_EQ(level.scaleDowns[0].balloon, balloon);
    EXPECT_EQ(level.scaleDowns[0].duration, 0.5f);
    EXPECT_EQ(level.scaleDowns[0].scale, 0.2f);

    // Won: a later pop or time out of view no longer loses.
    balloonReport(balloon, 1);
    state->_notifyPuffkinScreenStatus(balloon, false);
    // A single step of 3 s is well past the 2 s limit, so the off-screen rule would fire here if
    // the level were still open.
    state->update(3.0f);
    EXPECT_FALSE(state->isGameOver());
}

// The balloon still shrinks into the vacuum, but the level stays lost.
TEST_F(GameStateBalloonTest, VacuumAfterTheLossLeavesTheLevelLost)
{
    state->_notifyPuffkinScreenStatus(balloon, false);
    state->update(2.5f);
    ASSERT_TRUE(state->isGameOver());
    state->_notifyBalloonVacuumImpact(nullptr, reinterpret_cast<InteractiveObject*>(balloon));
    // mWon is set by the impact even now, so the raw flag does not tell the outcome. isGameWon()
    // and isGameOver() do, and for them the loss comes first.
    EXPECT_TRUE(state->mWon);
    EXPECT_EQ(level.scaleDowns.size(), 1u);
    EXPECT_TRUE(state->isGameOver());
    EXPECT_FALSE(state->isGameWon());
}

// Without a goal balloon, a null object must not match the null goal.
TEST_F(GameStateTest, VacuumWithoutGoalBalloonChangesNothing)
{
    state->_notifyBalloonVacuumImpact(nullptr, nullptr);
    EXPECT_FALSE(state->mWon);
    EXPECT_TRUE(level.scaleDowns.empty());
    state->init(static_cast<WaterBalloon*>(nullptr));
    // Ten seconds would be far over the off-screen limit. With no goal balloon the timer rule must
    // not apply at all.
    state->update(10.0f);
    EXPECT_FALSE(state->isGameOver());
    EXPECT_FALSE(state->isGameWon());
}

TEST_F(GameStateBalloonTest, OnlyPopReasonsAreRecorded)
{
    WaterBalloon* other = named<WaterBalloon>(22, "other");
    // These three reasons do not count as pops, not even for the goal balloon: no record is made
    // and the level stays open.
    for (int reason : {3, 4, 5}) {
        balloonReport(balloon, reason);
    }
    EXPECT_TRUE(state->mBalloonPops.empty());
    EXPECT_FALSE(state->mBalloonPopped);
    balloonReport(other, 9);
    balloonReport(other, 8);  // a later pop overwrites
    EXPECT_EQ(state->mBalloonPops.at("other"), 8);
    // Pops of other balloons are recorded by name for the requirements, but the flag that loses
    // the level belongs to the goal balloon.
    EXPECT_FALSE(state->mBalloonPopped);
    state->_notifyBalloonCallback(nullptr);
    state->update(kStep);
    EXPECT_FALSE(state->isGameOver());
}

// --- Requirement keywords -----------------------------------------------------------

TEST_F(GameStateTest, RequirementKeywordsAreRead)
{
    // Entries are separated by spaces, with a colon before the value and commas within a list. The
    // double space after the first entry is skipped, and the unknown keyword at the end does not
    // disturb the others.
    state->setAdditionalRequirements(
        "bobbers:2  nospout:spout_a,spout_b noswitch:s1 explosions:3 waitforwin:0 losefluid:steam "
        "losefluid:blackooze nofingerpop:b1,,b2 nopop:b3 ignoremixing winwait:1.5 unknown:7");
    EXPECT_EQ(state->mRequiredStars, 2);
    EXPECT_EQ(state->mNoSpouts, (std::vector<std::string>{"spout_a", "spout_b"}));
    EXPECT_EQ(state->mNoSwitches, (std::vector<std::string>{"s1"}));
    EXPECT_EQ(state->mRequiredExplosions, 3);
    EXPECT_FALSE(state->mWaitForWin);
    // Repeating losefluid adds to the set. This differs from the name lists, where a second entry
    // replaces the first, as nospout shows below.
    EXPECT_EQ(state->mLoseFluids, (std::set<TC::FluidType>{TC::FT_STEAM, TC::FT_BLACK_OOZE}));
    // An empty name between two commas is kept as an entry of its own.
    EXPECT_EQ(state->mNoFingerPop, (std::vector<std::string>{"b1", "", "b2"}));
    EXPECT_EQ(state->mNoPop, (std::vector<std::string>{"b3"}));
    EXPECT_TRUE(state->mIgnoreMixing);
    EXPECT_FALSE(state->mIgnoreBombs);
    EXPECT_EQ(state->mWinWait, 1.5f);

    // Last one wins; lists are replaced; "waitforwin" is on only for 1;
    // a number that is not one reads 0; a missing value is ignored.
    state->setAdditionalRequirements("onlybombs onlymixing nospout:c waitforwin:1 bobbers:x explosions "
                                     "nopop : :: :9");
    // onlybombs and onlymixing exclude each other, so the later keyword switches the earlier one
    // off. The ignore flags are independent of them.
    EXPECT_FALSE(state->mOnlyBombs);
    EXPECT_TRUE(state->mOnlyMixing);
    EXPECT_EQ(state->mNoSpouts, (std::vector<std::string>{"c"}));
    EXPECT_TRUE(state->mWaitForWin);
    EXPECT_EQ(state->mRequiredStars, 0);
    // Still 3 from the first call: a new call works on top of the settings already made, and
    // "explosions" without a value leaves its number alone.
    EXPECT_EQ(state->mRequiredExplosions, 3);
    EXPECT_EQ(state->mNoPop, (std::vector<std::string>{"b3"}));
    state->setAdditionalRequirements("waitforwin:2 onlybombs ignorebombs");
    EXPECT_FALSE(state->mWaitForWin);
    EXPECT_TRUE(state->mOnlyBombs);
    EXPECT_FALSE(state->mOnlyMixing);
    EXPECT_TRUE(state->mIgnoreBombs);
}

// "bobbers" without a value would otherwise ask for exactly zero full stars.
TEST_F(GameStateTest, ValueKeywordWithoutValueIsNoRequirement)
{
    add(TC::FT_WATER);
    Portal* p = portalLevel({TC::FT_WATER}, false, 1);
    state->setAdditionalRequirements("bobbers bobbers: nospout");
    EXPECT_EQ(state->mRequiredStars, -1);
    // One star is full. If "bobbers" without a value were read as 0, this report would break the
    // requirement and the level could not be won.
    starReport(fake<StarSeed>(10), true, false);
    completePortal(p);
    state->update(kStep);
    EXPECT_FALSE(state->isGameOver());
    EXPECT_TRUE(state->isGameWon());
}

TEST_F(GameStateTest, FlagsAndNoPopAloneLeaveTheOrdinaryRules)
{
    add(TC::FT_WATER);
    Portal* p = portalLevel({TC::FT_WATER});
    state->setAdditionalRequirements("nopop:b onlybombs ignoremixing winwait:5");
    // Neither the popped balloon named under nopop nor the other keywords set up a requirement of
    // their own here, so the level does not fail.
    balloonReport(named<WaterBalloon>(20, "b"), 1);
    state->update(kStep);
    EXPECT_FALSE(state->isGameOver());
    completePortal(p);
    // The win comes in this very step in spite of winwait:5, because the wait delays only wins
    // that go through requirements.
    state->update(kStep);
    EXPECT_TRUE(state->isGameWon());
}

// Requirements met without waiting for the portals do not win a level the
// ordinary rules have lost.
TEST_F(GameStateTest, LostLevelIsNotWonThroughRequirements)
{
    portalLevel({});
    state->setAdditionalRequirements("nospout:x waitforwin:0");
    // True before the first update(): spout x has not been used and waitforwin:0 drops the
    // condition on the portals. The loss in the update below then overrides it.
    EXPECT_TRUE(state->isGameWon());
    state->update(kStep);
    EXPECT_TRUE(state->isGameOver());
    EXPECT_EQ(state->mLoseReason, GameState::LR_NO_FLUID);
    EXPECT_FALSE(state->isGameWon());
}

TEST_F(GameStateTest, RequiredStarsMustMatchExactly)
{
    add(TC::FT_WATER);
    StarSeed* a = fake<StarSeed>(10);
    StarSeed* b = fake<StarSeed>(11);

    // Two full stars against one required: over with reason 5, at once.
    Portal* p = portalLevel({TC::FT_WATER}, false, 2);
    state->setAdditionalRequirements("bobbers:1");
    starReport(a, true, false);
    starReport(b, true, false);
    EXPECT_TRUE(state->isGameOver());
    EXPECT_EQ(state->mLoseReason, GameState::LR_REQUIREMENTS);
    // mLost belongs to the ordinary rules in update(), which has not run here. A broken
    // requirement ends the level through isGameOver() without that flag.
    EXPECT_FALSE(state->mLost);
    EXPECT_FALSE(state->isGameWon());

    // None full when the portals complete: over as well.
    state = std::make_unique<GameState>(nullptr, &level);
    portalLevel({TC::FT_WATER}, false, 2);
    state->setAdditionalRequirements("bobbers:1");
    state->update(kStep);
    // No star is full yet, which is one too few, but the missing star may still come. Too few
    // fails only once the portals are complete, while too many fails at once.
    EXPECT_FALSE(state->isGameOver());
    completePortal(p);
    state->update(kStep);
    EXPECT_TRUE(state->isGameOver());
    EXPECT_FALSE(state->isGameWon());

    // Exactly one: won once the portals complete.
    state = std::make_unique<GameState>(nullptr, &level);
    level.portals[p].complete = false;
    portalLevel({TC::FT_WATER}, false, 2);
    state->setAdditionalRequirements("bobbers:1");
    starReport(a, true, false);
    state->update(kStep);
    EXPECT_FALSE(state->isGameWon());
    completePortal(p);
    state->update(kStep);
    EXPECT_FALSE(state->isGameOver());
    EXPECT_TRUE(state->isGameWon());
}

TEST_F(GameStateTest, WaitForWinOffWinsOnTheStarAlone)
{
    add(TC::FT_WATER);
    portalLevel({TC::FT_WATER}, false, 1);
    state->setAdditionalRequirements("waitforwin:0 bobbers:1");
    // Nothing in this test calls update(): the queries look at the requirements each time they are
    // asked, so the report below changes the answer immediately.
    EXPECT_FALSE(state->isGameWon());
    starReport(fake<StarSeed>(10), true, false);
    EXPECT_TRUE(state->isGameWon());
    EXPECT_FALSE(state->isGameOver());
}

// Every full report counts, from a secondary goal or not.
TEST_F(GameStateTest, EveryFullReportCounts)
{
    StarSeed* a = fake<StarSeed>(10);
    portalLevel({TC::FT_WATER}, false, 1);
    state->setAdditionalRequirements("waitforwin:0 bobbers:1");
    starReport(a, true, false);
    state->_starChangeCallback(nullptr);
    EXPECT_EQ(state->mFullStarCount, 1);
    EXPECT_FALSE(state->isGameOver());
    EXPECT_TRUE(state->isGameWon());
    // A star that is not a secondary goal still counts.
    starReport(fake<StarSeed>(40), true, false);
    // Two full stars against one required: the count must match exactly, so the same level that
    // was won a moment ago is now over.
    EXPECT_EQ(state->mFullStarCount, 2);
    EXPECT_TRUE(state->isGameOver());
}

TEST_F(GameStateTest, FullStarsAreCountedOnlyWithAStarRequirement)
{
    portalLevel({TC::FT_WATER}, false, 1);
    starReport(fake<StarSeed>(10), true, false);
    // Two separate tallies are kept. The full-star count serves the requirement and stays at 0
    // without one, while the secondary goal is marked as done in either case.
    EXPECT_EQ(state->mFullStarCount, 0);
    EXPECT_EQ(state->getNumSecondaryGoalSuccesses(-1), 1);
}

TEST_F(GameStateTest, ExplosionRequirementsTable)
{
    // bombs and mixing are the numbers of explosions of each kind, and portalsDone tells whether
    // the portals are complete. The two kinds are compared with the requirement separately: one of
    // each does not add up to 2, so the first row is neither won nor over.
    struct Case {
        char const* text;
        int bombs;
        int mixing;
        bool portalsDone;
        bool won;
        bool over;
    } const cases[] = {
        {"explosions:2 waitforwin:0", 1, 1, false, false, false},  // bomb and mixing never satisfy
        {"explosions:2 waitforwin:0", 2, 0, false, true, false},
        {"explosions:2 waitforwin:0", 0, 2, false, true, false},
        {"explosions:2 waitforwin:0", 0, 3, false, false, true},   // too many
        {"explosions:2", 0, 2, false, false, false},               // waits for the portals
        {"explosions:2", 0, 2, true, true, false},
        {"explosions:2", 0, 1, true, false, true},                 // too few once won
        {"explosions:1 onlybombs waitforwin:0", 0, 1, false, false, true},
        {"explosions:1 onlymixing waitforwin:0", 1, 0, false, false, true},  // failed, so not also won
        {"explosions:1 ignorebombs waitforwin:0", 2, 1, false, true, false},
        {"explosions:1 ignoremixing waitforwin:0", 1, 4, false, true, false},
    };
    add(TC::FT_WATER);
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " bombs " + std::to_string(c.bombs) + " mixing " +
                     std::to_string(c.mixing));
        state = std::make_unique<GameState>(nullptr, &level);
        Portal* p = portalLevel({TC::FT_WATER});
        // Set after portalLevel(), which has just stored a fresh, incomplete entry for the portal.
        level.portals[p].complete = c.portalsDone;
        state->setAdditionalRequirements(c.text);
        for (int i = 0; i < c.bombs; ++i) {
            // An explosion that comes with an object counts as a bomb; the null object in the loop
            // below makes it one from mixing.
            state->_notifyExplosion(Vector2(), fake<InteractiveObject>(50));
        }
        for (int i = 0; i < c.mixing; ++i) {
            state->_notifyExplosion(Vector2(), nullptr);
        }
        state->update(kStep);
        bool const over = state->isGameOver();
        EXPECT_EQ(over, c.over);
        EXPECT_EQ(state->isGameWon(), c.won);
    }
}

TEST_F(GameStateTest, UsedSpoutsSwitchesAndPopsFailTheirRequirements)
{
    add(TC::FT_WATER);
    Portal* p = portalLevel({TC::FT_WATER}, true);
    state->setAdditionalRequirements("nospout:spout_a noswitch:lever");
    state->update(kStep);
    EXPECT_TRUE(state->isGameWon());

    // Activity matters by name: spout_b is not listed, so the level stays won. The null spout and
    // the switch record without an object are ignored.
    state->_notifySpoutActivity(named<Spout>(20, "spout_b"));
    state->_notifySpoutActivity(nullptr);
    GameState::SwitchChangeParameters noSwitch{nullptr, 0};
    state->_switchChangeCallback(&noSwitch);
    state->_switchChangeCallback(nullptr);
    EXPECT_FALSE(state->isGameOver());

    // Turning a switch off counts as using it.
    GameState::SwitchChangeParameters off{named<InteractiveObject>(21, "lever"), 1};
    state->_switchChangeCallback(&off);
    // The level had been won, but requirements stay in force: a later breach turns the win into a
    // loss. Only the ordinary rules stop once the level is decided.
    EXPECT_TRUE(state->isGameOver());
    EXPECT_FALSE(state->isGameWon());

    state = std::make_unique<GameState>(nullptr, &level);
    portalLevel({TC::FT_WATER});
    level.portals[p].complete = true;
    state->setAdditionalRequirements("nospout:spout_a");
    state->_notifySpoutActivity(named<Spout>(22, "spout_a"));
    EXPECT_TRUE(state->isGameOver());
    EXPECT_EQ(state->mLoseReason, GameState::LR_REQUIREMENTS);
}

TEST_F(GameStateTest, BalloonPopRequirements)
{
    add(TC::FT_WATER);
    portalLevel({TC::FT_WATER});
    state->setAdditionalRequirements("nofingerpop:b1 nopop:b2 waitforwin:0");
    // nofingerpop asks for more than no finger: the balloon has to pop, and by another cause.
    // nopop for b2 is met as long as that balloon has not popped.
    EXPECT_FALSE(state->isGameWon());  // b1 has not popped yet
    balloonReport(named<WaterBalloon>(20, "b1"), 6);
    EXPECT_TRUE(state->isGameWon());
    balloonReport(named<WaterBalloon>(21, "b2"), 1);
    EXPECT_TRUE(state->isGameOver());
    EXPECT_FALSE(state->isGameWon());

    state = std::make_unique<GameState>(nullptr, &level);
    portalLevel({TC::FT_WATER});
    state->setAdditionalRequirements("nofingerpop:b1 waitforwin:0");
    // Slot 20 still carries the name "b1" from the first half, as names live in the level and not
    // in the state.
    balloonReport(fake<WaterBalloon>(20), GameState::kPopByFinger);
    EXPECT_TRUE(state->isGameOver());
    EXPECT_FALSE(state->isGameWon());
}

TEST_F(GameStateTest, LoseFluidMustBeGone)
{
    ParticleDescription steam = add(TC::FT_STEAM);
    add(TC::FT_WATER);
    portalLevel({TC::FT_WATER});
    state->setAdditionalRequirements("losefluid:steam waitforwin:0");
    EXPECT_FALSE(state->isGameWon());
    // No update() follows the removal, so the query must look at the live particles in the store
    // itself.
    fluids->removeParticle(steam);
    EXPECT_TRUE(state->isGameWon());
    EXPECT_FALSE(state->isGameOver());
}

TEST_F(GameStateTest, WinWaitDelaysTheRequirementWin)
{
    add(TC::FT_WATER);
    portalLevel({TC::FT_WATER}, true);
    state->setAdditionalRequirements("nospout:x winwait:0.5");
    state->update(kStep);  // won, and the timer grows in the same step
    EXPECT_EQ(state->mWinTimer, 0.25f);
    EXPECT_FALSE(state->isGameWon());
    state->update(kStep);
    // The timer now stands at 0.5, equal to the wait, and that is enough.
    EXPECT_TRUE(state->isGameWon());
    // The timer grows while it is at most the wait, then stops.
    for (int i = 0; i < 4; ++i) {
        state->update(kStep);
    }
    // At 0.5 the timer is not yet above the wait and grows once more, to 0.75. From there on it is
    // above it and the remaining steps leave it alone.
    EXPECT_EQ(state->mWinTimer, 0.75f);

    // Without a wait (-1) the timer never runs.
    state = std::make_unique<GameState>(nullptr, &level);
    portalLevel({TC::FT_WATER}, true);
    state->update(kStep);
    EXPECT_EQ(state->mWinTimer, 0.0f);
}

// --- Secondary goals, overflow and reset -------------------------------------------------

TEST_F(GameStateTest, SecondaryGoalCountsByTypeClampedToThree)
{
    std::vector<StarSeed*> stars;
    // Four water stars and one steam star. The counts over all types are cut from 5 to 3, and the
    // steam star sits at index 2, which the check of a single goal below relies on.
    int const types[] = {TC::FT_WATER, TC::FT_WATER, TC::FT_STEAM, TC::FT_WATER, TC::FT_WATER};
    for (int i = 0; i < 5; ++i) {
        stars.push_back(fake<StarSeed>(10 + i));
        level.starFluids[stars.back()] = types[i];
    }
    Portal* a = fake<Portal>(0);
    Portal* b = fake<Portal>(1);
    level.portals[a].overflow = 4;
    level.portals[b].overflow = 3;
    state->init({a, b}, stars);
    EXPECT_EQ(state->getGoalOverflow(), 7);
    for (StarSeed* s : stars) {
        starReport(s, true, false);
    }
    EXPECT_EQ(state->getNumSecondaryGoalsOfType(-1), 3);
    EXPECT_EQ(state->getNumSecondaryGoalSuccesses(-1), 3);
    EXPECT_EQ(state->getNumSecondaryGoalsOfType(TC::FT_STEAM), 1);
    EXPECT_EQ(state->getNumSecondaryGoalsOfType(TC::FT_BLACK_OOZE), 0);

    // A full star that dies: done false, failed true.
    starReport(stars[2], false, true);
    EXPECT_FALSE(state->mSecondaryGoals[2].done);
    EXPECT_TRUE(state->mSecondaryGoals[2].failed);
    EXPECT_EQ(state->getNumSecondaryGoalSuccesses(TC::FT_STEAM), 0);
    EXPECT_EQ(state->getNumSecondaryGoalFailures(TC::FT_STEAM), 1);
    EXPECT_EQ(state->getNumSecondaryGoalFailures(TC::FT_WATER), 0);
}

TEST_F(GameStateTest, ResetClearsTheOutcomeButKeepsGoalsAndRequirements)
{
    // The portal accepts nothing, so the one update() below is sure to lose and reset() has a loss
    // to clear.
    Portal* p = portalLevel({}, false, 1);
    // The star requirement is needed for the star to be counted at all; without it mFullStarCount
    // would be 0 before the reset as well.
    state->setAdditionalRequirements("bobbers:3 nospout:s");
    starReport(fake<StarSeed>(10), true, false);
    state->_notifyExplosion(Vector2(), nullptr);
    state->_notifyExplosion(Vector2(), fake<InteractiveObject>(50));
    state->update(kStep);
    ASSERT_TRUE(state->mLost);

    state->reset();
    EXPECT_FALSE(state->mLost);
    EXPECT_FALSE(state->mWon);
    EXPECT_EQ(state->mLoseReason, 0);
    EXPECT_EQ(state->mFullStarCount, 0);
    EXPECT_EQ(state->mBombExplosions, 0);
    EXPECT_EQ(state->mMixingExplosions, 0);
    EXPECT_EQ(state->mGoals.size(), 1u);
    EXPECT_EQ(state->mGoals[0].portal, p);
    EXPECT_EQ(state->mRequiredStars, 3);
    // The star may count again after a reset.
    starReport(fake<StarSeed>(10), true, false);
    EXPECT_EQ(state->mFullStarCount, 1);
}

TEST_F(GameStateTest, InitTakesTheWorldFluidsWhileItHasNone)
{
    level.fluids = nullptr;
    state = std::make_unique<GameState>(nullptr, &level);
    EXPECT_EQ(state->mFluids, nullptr);
    level.fluids = fluids.get();
    // The constructor found no fluids, so init() has to ask the view again. Without that, a level
    // whose fluids are made after its state would never be decided.
    portalLevel({TC::FT_WATER});
    EXPECT_EQ(state->mFluids, fluids.get());
}

}  // namespace
