/*
 * Checks the rules by which a level is won or lost, and the sounds of its goal spout. The rule
 * tests run a GameState over FakeLevel, whose sets and flags stand for the facts of a level: they
 * call the state's callbacks by hand, step update and read the verdict. Bobber facts must be in
 * the fake before init, which sorts the bobbers into sets, while supply facts may change later
 * because update looks at them again. The sound tests use the game state of a world loaded by the
 * fixture instead, and step audioUpdate.
 */
#include "KesselWorldSoundFixture.h"
#include "LogCapture.h"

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
// The bases lie 0x1000 apart and neighbours 16 bytes apart, so indices 0 to 255 of one kind cannot
// run into the next kind's addresses. No object lives there, so a test may compare or name these
// pointers but must not read through them.
Kessel::StarSeed* bobberAt(int i) { return reinterpret_cast<Kessel::StarSeed*>(static_cast<uintptr_t>(0x2000 + i * 16)); }
Kessel::Switch* switchAt(int i) { return reinterpret_cast<Kessel::Switch*>(static_cast<uintptr_t>(0x3000 + i * 16)); }
Kessel::WaterBalloon* balloonAt(int i)
{
    return reinterpret_cast<Kessel::WaterBalloon*>(static_cast<uintptr_t>(0x4000 + i * 16));
}

// A level made of plain data. A test fills the public sets and flags, and the overrides answer
// from them at the moment they are asked, so a change between two updates is seen by the next one.
class FakeLevel : public GameState::LevelView {
public:
    // The address of an int serves as a non-null pointer of the right type; there is no Fluids
    // object behind it.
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
    // operator[] adds a default BobberInfo for a bobber the test has not described, so an unknown
    // bobber gets default facts instead of an error.
    GameState::BobberInfo bobberInfo(Kessel::StarSeed* bobber) override { return bobbers[bobber]; }
    // Names are rebuilt from the address, which lets requirement strings refer to objects:
    // spoutAt(3) is 0x1030, (0x1030 - 0x1000) / 16 is 3, so its name is "spout3".
    std::string spoutName(Kessel::Spout* spout) override { return "spout" + std::to_string(index(spout, 0x1000)); }
    std::string switchName(Kessel::Switch* sw) override { return "switch" + std::to_string(index(sw, 0x3000)); }
    std::string balloonName(Kessel::WaterBalloon* b) override { return "balloon" + std::to_string(index(b, 0x4000)); }

    // Fluid 1 is water, and it is producible from the start. Without that, the first update of a
    // level that needs water would lose it for lack of supply, so tests about running dry clear
    // this set.
    std::set<int> live, producible{1}, convertible, fromSource;
    bool icyHots = false, coal = false, spoutQueued = false, burned = false, alternate = false;
    int cuts = 0;
    std::map<Kessel::StarSeed*, GameState::BobberInfo> bobbers;

private:
    // The inverse of spoutAt, switchAt and balloonAt. The base must be the one that the matching
    // helper uses, or the number in the name is wrong.
    static int index(void const* p, uintptr_t base) { return static_cast<int>((reinterpret_cast<uintptr_t>(p) - base) / 16); }
    int mFluidsStandIn = 0;
};

// Holds a default FakeLevel and the helpers that send one event to a GameState in the same
// parameter structs that its callbacks take.
class KesselGameStateTest : public ::testing::Test {
protected:
    // The settings are shared beyond a single test, so they are reset on both sides: before, to
    // start from known values, and after, to leave nothing behind for the next test.
    void SetUp() override { Kessel::GameSettings::resetForTests(); }
    void TearDown() override { Kessel::GameSettings::resetForTests(); }

public:
    // Particles of `fluid` entering goal spout `i`; returns the count the spout emits again.
    int arrive(GameState& state, int i, int fluid, int count)
    {
        // The callback answers by overwriting p.count, so the struct has to outlive the call and
        // is read afterwards. 0 means that the particles were swallowed without being emitted
        // again.
        Kessel::GoalParticleParameters p{spoutAt(i), fluid, count};
        state._addParticleCallback(&p);
        return p.count;
    }
    // Public, like arrive and pop, because the table lambdas call it through a KesselGameStateTest
    // reference. TEST_F bodies belong to a derived class, and C++ does not let those reach
    // protected members through a reference to the base.
    void bobber(GameState& state, int i, bool filled, bool dead)
    {
        Kessel::StarChangeParameters p{bobberAt(i), filled, dead};
        state._starChangeCallback(&p);
    }
    // The reason matters to the balloon rules: in the tables below 0 breaks nofingerpop while 6
    // does not, and 7 breaks nopop while 3 does not.
    void pop(GameState& state, int i, int reason)
    {
        Kessel::BalloonChangeParameters p{balloonAt(i), reason};
        state._notifyBalloonCallback(&p);
    }

    // One row of a requirement table. Both verdicts are stored because they are not opposites: a
    // level that is still running is neither won nor over.
    struct RequirementCase {
        char const* requirements;
        std::function<void(KesselGameStateTest&, GameState&, FakeLevel&)> play;
        bool won;
        bool over;
    };
    // Each case on a fresh level of two bobbers fed by spout 0: its requirements
    // set, its play, two updates; then the verdict and, for a loss when
    // `lossReason` is not -1, its reason.
    void checkRequirementCases(std::vector<RequirementCase> const& cases, int lossReason = -1)
    {
        // State and level are built anew for each row, so explosions, pops or cuts of one row
        // cannot leak into the next. The trace prints the requirement string, which identifies the
        // failing row.
        for (RequirementCase const& c : cases) {
            SCOPED_TRACE(c.requirements);
            FakeLevel fresh;
            // Fluid 1, type 0 and layout flag 1: normal water bobbers of the normal layout. They
            // must be in the map before init asks for them.
            fresh.bobbers[bobberAt(0)] = {1, 0, 1};
            fresh.bobbers[bobberAt(1)] = {1, 0, 1};
            GameState state(nullptr, &fresh);
            state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {bobberAt(0), bobberAt(1)});
            std::string requirements = c.requirements;
            state.setAdditionalRequirements(requirements);
            c.play(*this, state, fresh);
            // The second update checks that the verdict holds: a win must not turn into a loss one
            // step later, nor the other way round.
            state.update(0.1f);
            state.update(0.1f);
            EXPECT_EQ(state.isGameWon(), c.won);
            EXPECT_EQ(state.isGameOver(), c.over);
            // A row that is not lost has no loss reason to compare, so the check applies to lost
            // rows alone.
            if (c.over && lossReason != -1) {
                EXPECT_EQ(state.mLossReason, lossReason);
            }
        }
    }

protected:
    FakeLevel level;
};

TEST_F(KesselGameStateTest, LevelWithoutGoalsIsLostNeverWon)
{
    // Neither a goal spout nor a bobber: nothing can be filled, so the level is
    // misconfigured and lost, whatever preset the world chose.
    for (GameState::StatePreset preset : {GameState::SP_BOBBERS_ONLY, GameState::SP_MUDLIN}) {
        // The loop runs the same checks for two presets, so the trace is needed to tell which one
        // failed.
        SCOPED_TRACE(preset);
        GameState state(nullptr, &level);
        state.init(preset, {}, {});
        state.update(1.0f / 60.0f);
        EXPECT_FALSE(state.isGameWon());
        EXPECT_TRUE(state.isGameOver());
        EXPECT_EQ(state.mLossReason, GameState::LR_NO_SUPPLY);
        // A further step must not turn the loss into a win.
        state.update(1.0f / 60.0f);
        EXPECT_FALSE(state.isGameWon());
    }
}

TEST_F(KesselGameStateTest, LastNeededDropWinsAsTheSupplyRunsOut)
{
    // The goal's 20th drop arrives in the same step in which no water is left anywhere.
    GameState state(nullptr, &level);
    // The goal needs 20 drops. 19 of them leave the level running while water is still producible,
    // so the next drop alone decides it.
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 19), 19);
    state.update(1.0f / 60.0f);
    EXPECT_FALSE(state.isGameWon());
    EXPECT_FALSE(state.isGameOver());
    // Cleared before the last drop is delivered, so the coming update sees a full goal and an
    // empty supply together. The win has to take precedence over the loss.
    level.producible.clear();
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 1), 1);
    state.update(1.0f / 60.0f);
    EXPECT_TRUE(state.isGameWon());
    EXPECT_FALSE(state.isGameOver());
    EXPECT_EQ(state.mLossReason, GameState::LR_NONE);

    // One drop short, the same running out is a loss.
    GameState shortOfOne(nullptr, &level);
    // This state shares the level whose producible set was emptied above, so its first update
    // already finds no supply, and 19 of 20 drops do not save it.
    shortOfOne.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    arrive(shortOfOne, 0, KesselConstants::FT_WATER, 19);
    shortOfOne.update(1.0f / 60.0f);
    EXPECT_FALSE(shortOfOne.isGameWon());
    EXPECT_TRUE(shortOfOne.isGameOver());
}

TEST_F(KesselGameStateTest, LastBobberFilledWinsAsTheSupplyRunsOut)
{
    GameState state(nullptr, &level);
    // Stored after the state is constructed but before init, which is early enough because init is
    // what reads it.
    level.bobbers[bobberAt(0)] = GameState::BobberInfo();
    state.init(GameState::SP_BOBBERS_ONLY, {}, {bobberAt(0)});
    level.producible.clear();
    // The filled report arrives when the supply is already gone. With the bobber as the sole goal,
    // the update must see the completed set before it judges the supply.
    bobber(state, 0, true, false);
    state.update(1.0f / 60.0f);
    EXPECT_TRUE(state.isGameWon());
    EXPECT_FALSE(state.isGameOver());
}

TEST_F(KesselGameStateTest, ALevelWonByItsRequirementsIsNotAlsoOver)
{
    // The requirements alone decide this win; the supply running out at the same time does not end it.
    GameState state(nullptr, &level);
    // waitforwin:0 lets the requirements decide without waiting for the goal spout, and bobbers:0
    // is met from the start. The goal is therefore still empty when the level is won.
    std::string requirements = "waitforwin:0 bobbers:0";
    // Set before init here, after it in other tests; the win below shows that init keeps them.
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
    // 15 of the 20 required drops: accepted, but not yet a win.
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 15), 15);
    state.update(0.1f);
    EXPECT_FALSE(state.mWon);
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 10), 10);
    // A group that would pass the maximum is refused whole rather than in part: the amount stays
    // at 25, which is why the overflow below is 25 - 20 = 5.
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 10), 0);  // 35 > 30
    state.update(0.1f);
    EXPECT_TRUE(state.isGameWon());
    EXPECT_FALSE(state.isGameOver());
    EXPECT_EQ(state.getGoalOverflow(), 5);
}

// A wrong fluid is given out again with two particles more than came in, so 3 become 5 and 1
// becomes 3, and it poisons the goal. The capacity check comes first, so a group that does not fit
// cannot poison.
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
        // Written directly, so that the goal can start at 19 without sending drops through the
        // callback under test.
        state.mGoals[0].amount = c.before;
        EXPECT_EQ(arrive(state, 0, c.fluid, c.count), c.emitted);
        EXPECT_EQ(state.mGoals[0].poisoned, c.poisoned);
        EXPECT_EQ(state.mLossReason, c.reason);
        state.update(0.1f);
        // Poisoning marks the goal and names the reason on arrival, but the level counts as lost
        // once update has run.
        EXPECT_EQ(state.mLost, c.poisoned);
    }
}

TEST_F(KesselGameStateTest, ArrivalsKeepTheFirstLossReasonAndFeedTheGoalSounds)
{
    using namespace KesselConstants;
    GameState state(nullptr, &level);
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    // The pending count grows by what is emitted, not by what arrives: 3 for the mud and 3 for the
    // contaminated water make the 6 checked below, and the swallowed steam adds 0.
    EXPECT_EQ(arrive(state, 0, FT_MUD, 1), 3);
    EXPECT_EQ(state.mLossReason, 7);
    EXPECT_EQ(arrive(state, 0, FT_CONTAMINATED_WATER, 1), 3);
    EXPECT_EQ(state.mLossReason, 7) << "the first wrong fluid names the loss";
    EXPECT_EQ(arrive(state, 0, FT_STEAM, 4), 0);
    EXPECT_EQ(state.mPendingParticles, 6) << "ignored steam adds nothing";
    // A spout that is no goal passes its particles on unchanged; they still count for the sounds.
    EXPECT_EQ(arrive(state, 5, FT_LAVA, 2), 2);
    EXPECT_EQ(state.mPendingParticles, 8);

    // Once the level is lost, even the required fluid is a wrong one.
    GameState lost(nullptr, &level);
    lost.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    // Set by hand to reach the lost state without a wrong fluid, so that the goal is still
    // unpoisoned when the water arrives. 2 drops then come out as 7, five more than went in, and
    // the amount stays 0.
    lost.mLost = true;
    EXPECT_EQ(arrive(lost, 0, FT_WATER, 2), 7);
    EXPECT_TRUE(lost.mGoals[0].poisoned);
    EXPECT_FLOAT_EQ(lost.mGoals[0].amount, 0.0f);
    EXPECT_EQ(lost.mLossReason, 4);
}

// With this preset the roles are swapped: water is the wrong fluid, and it adds five particles
// where other wrong fluids add two.
TEST_F(KesselGameStateTest, SecondCharacterNeedsContaminatedWaterAndPoisonsWithWater)
{
    GameState state(nullptr, &level);
    level.producible = {3};
    state.init("Grumbo", {spoutAt(0)}, {});
    EXPECT_EQ(arrive(state, 0, KesselConstants::FT_WATER, 2), 7);  // water: 5 more
    EXPECT_EQ(state.mLossReason, 4);
    EXPECT_EQ(state.mGoals[0].amountMax, 20.0f);
}

// A level that needs water stays alive while water exists, can be produced, or can be made from
// something at hand. Icy hots with steam are enough, coal with steam is not, and a converter needs
// an input, either a source fluid or a queued spout.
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
        // Takes away the water that a FakeLevel offers by default; otherwise no row could run dry.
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
        // Fluids cycle through 0 to 4, the last bobber is mega, and the first four carry both
        // layout bits (3) while the others carry the alternate bit alone (2). That gives 4 bobbers
        // in the normal set and all 14 in the alternate one.
        level.bobbers[bobberAt(i)] = {i % 5, i == 13 ? 1 : 0, i < 4 ? 3 : 2};
    }
    GameState state(nullptr, &level);
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, bobbers);
    EXPECT_EQ(state.mSecondaryGoals.size(), 4u);
    EXPECT_EQ(state.mAltSecondaryGoals.size(), 14u);
    // The reported number is not the size of the set: 4 stored bobbers count as 3 here, and in the
    // alternate layout the 14 count as 12 when asked for by type -1.
    EXPECT_EQ(state.getNumSecondaryGoals(), 3);
    EXPECT_EQ(state.getNumSecondaryGoalsOfType(-1), 3);
    // Switched after init: both sets were built there, and the counting methods pick one of them
    // when called.
    level.alternate = true;
    EXPECT_EQ(state.getNumSecondaryGoals(), 3);
    EXPECT_EQ(state.getNumSecondaryGoalsOfType(-1), 12);
    EXPECT_EQ(state.getNumSecondaryGoalsOfType(5), 1);  // the mega bobber
    // Thirteen bobbers are filled, yet 12 successes are expected, so the successes stay in step
    // with the total of 12 above.
    for (int i = 0; i < 13; ++i) {
        bobber(state, i, true, false);
    }
    EXPECT_EQ(state.getNumSecondaryGoalSuccesses(-1), 12);
    EXPECT_EQ(state.getNumSecondaryGoalFailures(-1), 0);
}

TEST_F(KesselGameStateTest, RequirementCases)
{
    using Case = RequirementCase;
    // 20 drops of fluid 1, water, complete the goal spout, so that the requirement under test is
    // what remains to decide the row.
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
             // An explosion with a source object counts as a bomb, one with a null source as
             // mixing. Without further keys both count, which makes the 2 that are asked for.
             t.arrive(s, 0, 1, 20);
             s._notifyExplosion(Ostra::Vector2(0, 0), reinterpret_cast<Kessel::InteractiveObject*>(&s));
             s._notifyExplosion(Ostra::Vector2(0, 0), nullptr);
         },
         true, false},
        {"explosions:2 onlybombs:1",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) {
             // The same two explosions as above, but onlybombs does not accept the one with the
             // null source, and the level is lost.
             t.arrive(s, 0, 1, 20);
             s._notifyExplosion(Ostra::Vector2(0, 0), reinterpret_cast<Kessel::InteractiveObject*>(&s));
             s._notifyExplosion(Ostra::Vector2(0, 0), nullptr);
         },
         false, true},
        {"onlybombs:1 nodig:1",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) {
             // No number of explosions is asked for here. The mixing explosion withholds the win
             // without ending the level, so both verdicts stay false.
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
             // The callback takes the address of a pointer to the switch, hence the local
             // variable. switch2 is not the forbidden switch1, so the win stands.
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
             // The value is a maximum: the first flip is allowed and the second exceeds it.
             t.arrive(s, 0, 1, 20);
             s._ySwitchFlipped(nullptr);
             s._ySwitchFlipped(nullptr);
         },
         false, true},
        {"bobbers:x nodig", fillGoal, true, false},  // a value key without a number is ignored
    };
    checkRequirementCases(cases);
}

TEST_F(KesselGameStateTest, PresetsFillTheFluidListsAndBobberSets)
{
    using namespace KesselConstants;
    // allowed fluid, bobber type (0 normal, 1 mega, 2 baby, 3 teleport), layout flags
    level.bobbers[bobberAt(0)] = {FT_WATER, 0, 1};
    // Flags 1, 2, 3 and 0 cover the combinations of the two layout bits: normal only, alternate
    // only, both, neither. The bobber with 0 shows up in neither set.
    level.bobbers[bobberAt(1)] = {FT_CONTAMINATED_WATER, 1, 2};
    level.bobbers[bobberAt(2)] = {FT_WATER, 2, 3};
    level.bobbers[bobberAt(3)] = {FT_MUD, 3, 0};
    std::vector<Kessel::StarSeed*> const bobbers = {bobberAt(0), bobberAt(1), bobberAt(2), bobberAt(3)};
    // Reduces a set to its pointers in stored order, so the comparisons below check the order as
    // well as the members.
    auto seeds = [](std::vector<GameState::SecondaryGoal> const& set) {
        std::vector<Kessel::StarSeed*> out;
        for (GameState::SecondaryGoal const& g : set) {
            out.push_back(g.seed);
        }
        return out;
    };

    GameState hero(nullptr, &level);
    hero.init(GameState::SP_MUDLIN, {spoutAt(0)}, bobbers);
    EXPECT_EQ(seeds(hero.mSecondaryGoals), (std::vector<Kessel::StarSeed*>{bobberAt(0), bobberAt(2)}));
    EXPECT_EQ(seeds(hero.mAltSecondaryGoals), (std::vector<Kessel::StarSeed*>{bobberAt(1), bobberAt(2)}));
    // An ASSERT, because the lines below index the set, and a shorter one would be read out of
    // bounds.
    ASSERT_EQ(hero.mAltSecondaryGoals.size(), 2u);
    EXPECT_EQ(hero.mAltSecondaryGoals[0].type, 5) << "mega";
    EXPECT_EQ(hero.mAltSecondaryGoals[1].type, 6) << "baby";
    EXPECT_TRUE(hero.mAltSecondaryGoals[1].isBaby);
    EXPECT_EQ(hero.mSecondaryGoals[0].type, FT_WATER) << "a normal bobber's type is its fluid";
    EXPECT_FALSE(hero.mSecondaryOnly);

    GameState second(nullptr, &level);
    // Required and maximum are both 20 for this preset, so a goal has no room for overflow, unlike
    // the 20 and 30 of the other one.
    second.init(GameState::SP_GRUMBO, {spoutAt(0)}, bobbers);
    EXPECT_EQ(second.mRequiredFluids, (std::vector<int>{FT_CONTAMINATED_WATER}));
    EXPECT_EQ(second.mIgnoredFluids, (std::vector<int>{FT_STEAM}));
    ASSERT_EQ(second.mGoals.size(), 1u);
    EXPECT_FLOAT_EQ(second.mGoals[0].amountRequired, 20.0f);
    EXPECT_FLOAT_EQ(second.mGoals[0].amountMax, 20.0f);
    // Bit 0 or bit 1 puts a bobber into the alternate set here.
    EXPECT_EQ(seeds(second.mAltSecondaryGoals),
              (std::vector<Kessel::StarSeed*>{bobberAt(0), bobberAt(1), bobberAt(2)}));

    GameState only(nullptr, &level);
    // A goal spout is passed on purpose: this preset must not make a goal of it.
    only.init(GameState::SP_BOBBERS_ONLY, {spoutAt(0)}, bobbers);
    EXPECT_TRUE(only.mGoals.empty());
    EXPECT_TRUE(only.mSecondaryOnly);
    EXPECT_EQ(only.mRequiredFluids, (std::vector<int>{FT_WATER, FT_CONTAMINATED_WATER, FT_MUD}));
    EXPECT_TRUE(only.mIgnoredFluids.empty());
}

TEST_F(KesselGameStateTest, MoreRequirementCases)
{
    using Case = RequirementCase;
    auto fill = [](KesselGameStateTest& t, GameState& s) { t.arrive(s, 0, 1, 20); };
    // An address that is not null is enough to pass for a bomb in these rows. The lambdas capture
    // it by reference, which is fine because they are run before this function returns.
    Kessel::InteractiveObject* const aBomb = reinterpret_cast<Kessel::InteractiveObject*>(0x5000);
    std::vector<Case> const cases = {
        {"noalgaeooze:1", [&](KesselGameStateTest& t, GameState& s, FakeLevel&) { fill(t, s); }, true, false},
        {"noalgaeooze:1", [&](KesselGameStateTest& t, GameState& s, FakeLevel& l) { fill(t, s); l.burned = true; },
         false, true},
        {"explosions:1 onlymixing:1",
         [&](KesselGameStateTest& t, GameState& s, FakeLevel&) { fill(t, s); s._notifyExplosion({0, 0}, aBomb); },
         false, true},
        {"explosions:1 onlymixing:1",
         [&](KesselGameStateTest& t, GameState& s, FakeLevel&) { fill(t, s); s._notifyExplosion({0, 0}, nullptr); },
         true, false},
        {"explosions:1 ignorebombs:1",
         [&](KesselGameStateTest& t, GameState& s, FakeLevel&) { fill(t, s); s._notifyExplosion({0, 0}, aBomb); },
         false, true},
        {"explosions:1 ignoremixing:1",
         [&](KesselGameStateTest& t, GameState& s, FakeLevel&) { fill(t, s); s._notifyExplosion({0, 0}, nullptr); },
         false, true},
        {"explosions:1",
         [&](KesselGameStateTest&, GameState& s, FakeLevel&) {
             // One explosion is asked for, so the second is one too many. The goal is left
             // unfilled to show that the loss does not wait for it.
             s._notifyExplosion({0, 0}, aBomb);
             s._notifyExplosion({0, 0}, aBomb);
         },
         false, true},  // too many, even before the goals are done
        {"waitforwin:0 bobbers:2",
         [](KesselGameStateTest& t, GameState& s, FakeLevel&) { t.bobber(s, 0, false, true); }, false,
         true},  // one died: two can no longer be saved
        {"bobbers:1",
         [&](KesselGameStateTest& t, GameState& s, FakeLevel&) {
             // The goal is full and one saved bobber would do; the second makes the count wrong,
             // since the requirement asks for an exact number.
             fill(t, s);
             t.bobber(s, 0, true, false);
             t.bobber(s, 1, true, false);
         },
         false, true},  // more saved than asked
        {"losefluid:lava", [&](KesselGameStateTest& t, GameState& s, FakeLevel&) { fill(t, s); }, true, false},
        {"nodig:1 nopop:balloon0",
         [&](KesselGameStateTest& t, GameState& s, FakeLevel&) { fill(t, s); t.pop(s, 0, 3); }, true,
         false},  // reason 3 is not a pop
        {"nodig:1 nopop:balloon0",
         [&](KesselGameStateTest& t, GameState& s, FakeLevel&) { fill(t, s); t.pop(s, 0, 7); }, false, true},
    };
    // Every lost row of this table must give reason 2, the one for a broken requirement, so that a
    // loss for lack of supply cannot pass for it.
    checkRequirementCases(cases, 2);
}

TEST_F(KesselGameStateTest, WinWaitCountsFromTheCompletedGoals)
{
    GameState state(nullptr, &level);
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    // The wait needs a real requirement beside it to take effect; nodig:1 is one that holds
    // without any play, as no cuts are made.
    std::string requirements = "nodig:1 winwait:1.5";
    state.setAdditionalRequirements(requirements);
    arrive(state, 0, 1, 20);
    // The goals were completed before this step, so its time counts already: 1.0 + 0.25 + 0.25
    // reaches 1.5 at the third update. These values are exact in binary, so no rounding can shift
    // the moment.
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
    // A second nospout drops a and b and keeps c. The losefluid entries pile up instead: lava is
    // 4, Steam in capitals is 0, and the unknown name ends up as 1, the number of water.
    std::string requirements = "nospout:a,b nospout:c losefluid:lava losefluid:Steam,nonsense";
    state.setAdditionalRequirements(requirements);
    EXPECT_EQ(state.mNoSpouts, std::vector<std::string>{"c"});
    EXPECT_EQ(state.mLoseFluids, (std::set<int>{0, 1, 4}));
}

// Numbers are read as "%i" and "%f" read them: the leading number of the value
// (hexadecimal and octal too); a value is the token's second ':' part only.
TEST_F(KesselGameStateTest, RequirementValuesAreReadAsLeadingNumbers)
{
    GameState state(nullptr, &level);
    std::string requirements =
        "bobbers:0x2 explosions:010 yswitchcount:3,4 winwait:1.5s nospout:a:b waitforwin:0:1 explosions:x";
    state.setAdditionalRequirements(requirements);
    EXPECT_EQ(state.mBobbersRequired, 2);
    // 010 has a leading zero and is read as octal, which gives 8 and not 10.
    EXPECT_EQ(state.mExplosionsRequired, 8);  // "x" reads no number and leaves it
    EXPECT_EQ(state.mYSwitchMax, 3);
    EXPECT_FLOAT_EQ(state.mWinWait, 1.5f);
    EXPECT_EQ(state.mNoSpouts, std::vector<std::string>{"a"});
    // waitforwin:0:1 takes its value from the second part, 0; the 1 after it is not looked at.
    EXPECT_FALSE(state.mWaitForWin);
    // A wait that is no finite number would never end: it is refused.
    std::string endless = "winwait:nan winwait:inf";
    state.setAdditionalRequirements(endless);
    EXPECT_FLOAT_EQ(state.mWinWait, 1.5f);
}

TEST_F(KesselGameStateTest, ResetKeepsRequirementsAndClearsOutcome)
{
    GameState state(nullptr, &level);
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {});
    std::string requirements = "bobbers:1";
    state.setAdditionalRequirements(requirements);
    // The outcome is written by hand, including a win and a loss at once, so that reset has
    // something to clear in each field checked below.
    state.mWon = state.mLost = true;
    state.mLossReason = 2;
    state.mBobbersSaved = 1;
    state.reset();
    EXPECT_FALSE(state.mWon || state.mLost);
    EXPECT_EQ(state.mLossReason, 0);
    EXPECT_EQ(state.mBobbersSaved, 0);
    // The requirement belongs to the level and not to the attempt, so it must survive a restart
    // while the count of saved bobbers starts again.
    EXPECT_EQ(state.mBobbersRequired, 1);
}

TEST_F(KesselGameStateTest, AnyOtherPresetNameIsTheHerosAndOverflowTruncatesAsItSums)
{
    GameState state(nullptr, &level);
    state.init("Somebody", {spoutAt(0), spoutAt(1)}, {});
    EXPECT_EQ(state.mPreset, GameState::SP_MUDLIN);
    ASSERT_EQ(state.mGoals.size(), 2u);
    EXPECT_FLOAT_EQ(state.mGoals[1].amountMax, 30.0f);
    EXPECT_EQ(state.mRequiredFluids, (std::vector<int>{KesselConstants::FT_WATER}));

    struct Case {
        float first, second;
        int overflow;
    } const cases[] = {
        {25.7f, 24.6f, 9},  // 5.7 -> 5, then 5 + 4.6 -> 9 (a single truncation of the sum would give 10)
        {25.0f, 15.0f, 0},  // a goal short of its requirement lowers the sum
        {10.0f, 12.5f, -17},
    };
    // Both goals require 20. In the last row 10 - 20 gives -10, then -10 - 7.5 = -17.5 is cut
    // toward zero to -17, so a shortfall is rounded up.
    for (Case const& c : cases) {
        state.mGoals[0].amount = c.first;
        state.mGoals[1].amount = c.second;
        EXPECT_EQ(state.getGoalOverflow(), c.overflow) << c.first << " and " << c.second;
    }
    GameState empty(nullptr, &level);
    // A state that was not initialised has no goals, and the sum over none is 0.
    EXPECT_EQ(empty.getGoalOverflow(), 0);
}

TEST_F(KesselGameStateTest, ABobberSavedCountsForTheRequirementEvenOutsideTheActiveSet)
{
    GameState state(nullptr, &level);
    std::string requirements = "bobbers:1";
    state.setAdditionalRequirements(requirements);
    GameState::BobberInfo alternateOnly;
    // Flag 2 is the alternate layout alone. The level uses the normal layout, so the bobber is
    // missing from the active set, but its filled report must still reach the saved count.
    alternateOnly.layoutFlags = 2;
    level.bobbers[bobberAt(0)] = alternateOnly;
    state.init(GameState::SP_MUDLIN, {spoutAt(0)}, {bobberAt(0)});
    ASSERT_TRUE(state.mSecondaryGoals.empty());
    bobber(state, 0, true, false);
    EXPECT_EQ(state.mBobbersSaved, 1);
    // A later death report for the same bobber must not take back the saved one.
    bobber(state, 0, false, true);
    EXPECT_EQ(state.mBobbersSaved, 1) << "only a filled report counts";
}

// The goal spout's two sounds: a fill loop for a stream, drips for single drops.
class KesselGameStateSoundTest : public KesselTest::WorldSoundFixture {};

TEST_F(KesselGameStateSoundTest, AStreamRunsTheFillLoopAndSingleDropsDripAtTheirPitch)
{
    startSounds();
    load();
    GameState& g = *world->mGameState;
    // The spout pointer is null and the amount is 15 of a maximum of 30, so r is 15 / 30. The
    // pitch of 1.5 expected below is 1 + r.
    g.mGoals = {GameState::Goal{nullptr, 15.0f, 20.0f, 30.0f, false}};  // r = 0.5
    // Stand-ins from the world's list (the fixture's list has no goal groups).
    g.mFillSound = world->mPlopLoopSound;
    g.mDripSound = world->mHissSound;
    ASSERT_NE(g.mFillSound.get(), nullptr);
    ASSERT_NE(g.mDripSound.get(), nullptr);
    float const dt = 1.0f / 60.0f;

    // Three waiting particles count as a stream and start the loop, while the 2 used further down
    // are treated as single drops.
    g.mPendingParticles = 3;
    g.audioUpdate(dt, 0);
    EXPECT_EQ(state(g.mFillSound), Ostra::SoundEffectInstance::STATE_PLAYING);
    EXPECT_NEAR(pitch(g.mFillSound), 1.5f, 1e-3f);
    EXPECT_EQ(g.mPendingParticles, 0);
    // The timer is set to a quarter second and already reduced by this step, so 14/60 of a second
    // are left.
    EXPECT_NEAR(g.mFillSoundTimer, 0.25f - dt, 1e-6f);
    // 15 steps take one step more than the 14/60 left, so float rounding cannot keep the timer
    // above zero.
    for (int i = 0; i < 15; ++i) {
        g.audioUpdate(dt, 0);
    }
    EXPECT_EQ(state(g.mFillSound), Ostra::SoundEffectInstance::STATE_PAUSED) << "a quarter second after the stream";
    g.mPendingParticles = 4;
    g.audioUpdate(dt, 0);
    EXPECT_EQ(state(g.mFillSound), Ostra::SoundEffectInstance::STATE_PLAYING) << "a paused loop resumes";

    // Drops: the pitch follows the loss reason; a playing drip is not asked for again.
    g.mDripSound->play(1.0f);
    struct Case {
        int reason;
        float pitch;
    } const cases[] = {{0, 1.5f}, {6, 0.8f}, {7, 0.5f}};
    for (Case const& c : cases) {
        g.mLossReason = c.reason;
        // The previous row left the timer at 0.1, and a running timer would make the new arrivals
        // wait.
        g.mDripSoundTimer = 0.0f;
        g.mPendingParticles = 2;
        g.audioUpdate(dt, 0);
        EXPECT_NEAR(pitch(g.mDripSound), c.pitch, 1e-3f) << "reason " << c.reason;
        EXPECT_FLOAT_EQ(g.mDripSoundTimer, 0.1f);
        EXPECT_EQ(g.mPendingParticles, 0);
    }
    // While the drip timer runs, arrivals wait.
    g.mPendingParticles = 1;
    g.audioUpdate(dt, 0);
    EXPECT_EQ(g.mPendingParticles, 1);
    EXPECT_NEAR(g.mDripSoundTimer, 0.1f - dt, 1e-6f);
    // Another reason leaves the pitch as it was.
    g.mLossReason = 4;
    g.mDripSoundTimer = 0.0f;
    g.audioUpdate(dt, 0);
    EXPECT_NEAR(pitch(g.mDripSound), 0.5f, 1e-3f);

    // A delivered instance of the goal groups replaces the held one, and plays when asked.
    Ostra::SoundInstanceLoadedParameters delivered{21, 0, world->mYSwitchSound, Ostra::PropertyList()};
    delivered.userData.setValueForKey("play", Ostra::Property(1));
    g._gotSE(&delivered);
    EXPECT_EQ(g.mDripSound.get(), world->mYSwitchSound.get());
    EXPECT_EQ(state(g.mDripSound), Ostra::SoundEffectInstance::STATE_PLAYING);
    Ostra::SoundInstanceLoadedParameters quiet{20, 0, world->mBalloonSound, Ostra::PropertyList()};
    g._gotSE(&quiet);
    EXPECT_EQ(g.mFillSound.get(), world->mBalloonSound.get());
    EXPECT_EQ(state(g.mFillSound), Ostra::SoundEffectInstance::STATE_STOPPED);
    // The goal gives up its shares in the world's sounds, which were lent to it for this test.
    g.mFillSound = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
    g.mDripSound = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
}

TEST_F(KesselGameStateSoundTest, TheGoalAsksForItsSoundsADropPlaysADripAndAWrongFluidItsGroup)
{
    // A list with just the goal's groups: 20 for the looping fill, 21 for the drip and 52 for mud.
    mDir.write("Data/goalsounds.xml", "<?xml version=\"1.0\"?>\n<SoundList>"
                                      "<Group id=\"20\" loop=\"true\"><Sound filename=\"/Audio/loop.wav\"/></Group>"
                                      "<Group id=\"21\"><Sound filename=\"/Audio/tone.wav\"/></Group>"
                                      "<Group id=\"52\"><Sound filename=\"/Audio/tone.wav\"/></Group>"
                                      "</SoundList>");
    std::string list = "/Data/goalsounds.xml";
    Ostra::SoundManager::getInstancePtr()->init(list, 16000);
    load();
    GameState& g = *world->mGameState;
    // Emptied so that init has to ask for both; a held sound would be kept, as the second init
    // below shows.
    g.mDripSound = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
    g.mFillSound = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
    g.init(GameState::SP_MUDLIN, {}, {});
    ASSERT_NE(g.mDripSound.get(), nullptr);
    ASSERT_NE(g.mFillSound.get(), nullptr);
    EXPECT_EQ(state(g.mDripSound), Ostra::SoundEffectInstance::STATE_STOPPED) << "asked for, not played";
    EXPECT_EQ(state(g.mFillSound), Ostra::SoundEffectInstance::STATE_STOPPED);
    // Held sounds are not asked for again.
    Ostra::SoundEffectInstance* const held = g.mFillSound.get();
    g.init(GameState::SP_GRUMBO, {}, {});
    EXPECT_EQ(g.mFillSound.get(), held);

    // A drop while the drip is silent asks for a new one that plays at once.
    g.mGoals = {GameState::Goal{nullptr, 0.0f, 20.0f, 30.0f, false}};
    // Keeps the address of the stopped drip. The update must replace it with another instance
    // rather than start this one.
    Ostra::SoundEffectInstance* const silent = g.mDripSound.get();
    g.mPendingParticles = 1;
    g.audioUpdate(1.0f / 60.0f, 0);
    ASSERT_NE(g.mDripSound.get(), nullptr);
    EXPECT_NE(g.mDripSound.get(), silent);
    EXPECT_EQ(state(g.mDripSound), Ostra::SoundEffectInstance::STATE_PLAYING);

    // A wrong fluid at the goal sounds its own group (50 + the fluid).
    int const before = playingEffects();
    // The null spout matches the goal set above, whose spout is null too, so the mud counts as
    // arriving at a goal. Mud is fluid 2, hence group 52.
    Kessel::GoalParticleParameters mud{nullptr, KesselConstants::FT_MUD, 1};
    g._addParticleCallback(&mud);
    EXPECT_EQ(playingEffects(), before + 1);
}

// The goal asks for its drip before its fill: with a file that does not
// decode in each group, the drip's load fails first.
TEST_F(KesselGameStateSoundTest, TheDripIsAskedForBeforeTheFill)
{
    // The world is loaded before the broken files and their list exist, so it does not touch them
    // itself.
    load();
    mDir.write("Audio/drip.wav", "not a sound");
    mDir.write("Audio/fill.wav", "not a sound");
    mDir.write("Data/goalsounds.xml", "<?xml version=\"1.0\"?>\n<SoundList>"
                                      "<Group id=\"52\"><Sound filename=\"/Audio/tone.wav\"/></Group>"
                                      "<Group id=\"21\"><Sound filename=\"/Audio/drip.wav\"/></Group>"
                                      "<Group id=\"20\"><Sound filename=\"/Audio/fill.wav\"/></Group>"
                                      "</SoundList>");
    std::string list = "/Data/goalsounds.xml";
    Ostra::SoundManager::getInstancePtr()->init(list, 16000);
    GameState& g = *world->mGameState;
    g.mDripSound = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
    g.mFillSound = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
    // The log is captured around init alone. Messages from setting up the sound list stay out, and
    // the order found is the order in which the goal asked.
    std::string const log = OstraTest::captureLog([&] { g.init(GameState::SP_MUDLIN, {}, {}); });
    size_t const drip = log.find("ERROR loading sound {/Audio/drip.wav}");
    size_t const fill = log.find("ERROR loading sound {/Audio/fill.wav}");
    ASSERT_NE(drip, std::string::npos) << log;
    // Both searches must succeed before the comparison: npos is the largest size_t, so a missing
    // fill message would otherwise pass as coming later than the drip.
    ASSERT_NE(fill, std::string::npos) << log;
    EXPECT_LT(drip, fill);
}

}  // namespace
