// The World's answers to its objects' reports: what they keep for the fixed
// step, the sprites they make, the sounds they play (over the test's own
// sound list), the kill counter of the save database, and what they pass to
// the goal rules.
#include "LevelLoadTestSupport.h"

#include "game/objects/Bomb.h"
#include "game/objects/Collectible.h"
#include "game/objects/FluidConverter.h"
#include "game/objects/IcyHot.h"
#include "game/objects/PuffkinVacuum.h"
#include "game/objects/Spout.h"
#include "game/objects/StarSeed.h"
#include "game/objects/Switch.h"
#include "game/objects/TemperatureRay.h"
#include "game/objects/WaterBalloon.h"
#include "game/screens/Screen_Game.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/world/GameState.h"

#include "Ostra/Data/DatabaseManager.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

using LevelTest::LevelFixture;
using LevelTest::objects;
using namespace Tarrow;

// Puts one Object element together for a level text. The parts are joined as they are, with no
// escaping, so a name, type or file must not hold quotes or angle brackets. Pieces can be chained
// with + before objects() takes them. Two objects that both keep the default location stand on the
// same cell, so a test that needs them apart passes its own.
std::string object(std::string const& name, std::string const& type, std::string const& file,
                   std::string const& location = "<GridLocation value=\"20,17\"/>")
{
    return "<Object name=\"" + name + "\">" + location + "<Properties><Property name=\"Type\" value=\"" + type +
           "\"/><Property name=\"Filename\" value=\"" + file + "\"/></Properties></Object>";
}

class WorldHandlersTest : public LevelFixture {
protected:
    // Counts the live effect sprites and not the slots used, so the tests compare it with a value
    // taken just before the report or start from a freshly loaded level.
    int effects() const { return world->mEffectParticles->mLiveCount; }
};

// The same report is sent twice, first with a load pending and then with none. Only the second may
// leave a trace, so what happens while a level is being set up never reaches the goal rules.
TEST_F(WorldHandlersTest, SpoutEventsReachTheGoalRulesOnlyOnceLoaded)
{
    loadText(objects(object("s", "spout", "/Tarrow/Objects/spout.hs")));
    ASSERT_EQ(done.calls, 1);
    auto* spout = namedAs<Spout>("s");
    ASSERT_NE(spout, nullptr);
    // No sound list is loaded here, so the test makes the loop timers itself. Without them the
    // handler would have no slot to write to and the timer checks below would index an empty list.
    world->mSpoutLoopTimers.assign(3, 0.0f);
    SpoutStateChangeParameters r{spout, 1, Ostra::Vector2(1, 2), TC::FT_WATER, 0.0f, false, nullptr, true};

    // A count above zero stands for a load still under way. The handler must then leave all three
    // things alone: the set of active spouts, the sprites and the loop timer.
    world->mPendingLoads = 1;
    int const before = effects();
    world->_spoutStateChangeCallback(&r);
    EXPECT_TRUE(world->mGameState->mActiveSpouts.empty());
    EXPECT_EQ(effects(), before);
    EXPECT_EQ(world->mSpoutLoopTimers[1], 0.0f);

    world->mPendingLoads = 0;
    // With the load finished, the identical report enters the spout by name, makes one spray
    // sprite, sets the loop timer to 0.3 and wakes the vacuum timer to 0.25.
    world->_spoutStateChangeCallback(&r);
    EXPECT_EQ(world->mGameState->mActiveSpouts, std::set<std::string>{"s"});
    EXPECT_EQ(effects(), before + 1);
    EXPECT_FLOAT_EQ(world->mSpoutLoopTimers[1], 0.3f);
    EXPECT_FLOAT_EQ(world->mVacuumSpoutTimer, 0.25f);

    // A passed-on particle (-1) keeps the pour loop alone; a loop index
    // the sound list never delivered is ignored.
    world->mSpoutLoopTimers[1] = 0.1f;
    // The timer was put at 0.1 so that a refill to 0.3 would show. It must still read 0.1 after
    // the call.
    r.fluidType = -1;
    world->_spoutStateChangeCallback(&r);
    EXPECT_FLOAT_EQ(world->mSpoutLoopTimers[1], 0.1f);
    world->mSpoutLoopTimers.clear();
    r.fluidType = TC::FT_BLACK_OOZE;
    // There is no check after this call. The timer list is empty, so the call only has to come
    // back without reaching into it.
    world->_spoutStateChangeCallback(&r);
}

// A pouring spout sprays; a converter that turns fluid to water (or lists
// none) sparkles where it stands; a vacuum on the spout wakes for what it
// pours unless that is steam or the spout is muted.
TEST_F(WorldHandlersTest, ASpoutSparklesAtAWaterConverterAndWakesItsVacuum)
{
    // Each row sends one report and then looks at three results: how many sprites were made, where
    // they stand and with which picture, and what the vacuum timer holds.
    loadText(objects(object("s", "spout", "/Tarrow/Objects/spout.hs")));
    auto* spout = namedAs<Spout>("s");
    ASSERT_NE(spout, nullptr);
    // The converter is built outside the level and reaches the handler only through the report.
    // Its position (4, 5) differs from the pour's (1, 2), which tells the sparkle from the spray.
    FluidConverter converter(Ostra::Vector2(4, 5), 0.0f, Ostra::Vector2(1, 1));
    struct Case {
        char const* what;
        bool withConverter;
        std::vector<TC::FluidType> converts;
        int current;
        int fluid;
        bool mute;
        bool sparkle;
        float vacuumTimer;
    };
    // In the third row index 1 of {steam, water} is water, so the converter sparkles, but the
    // spout pours steam and the vacuum timer stays 0. In the fourth row index 0 is steam, so there
    // is neither a sparkle nor a woken vacuum. The muted spout still sprays; only its vacuum stays
    // asleep.
    Case const cases[] = {
        {"no converter", false, {}, 0, TC::FT_WATER, false, false, 0.25f},
        {"a converter listing nothing", true, {}, 0, TC::FT_WATER, false, true, 0.25f},
        {"a converter on water", true, {TC::FT_STEAM, TC::FT_WATER}, 1, TC::FT_STEAM, false, true, 0.0f},
        {"a converter on steam", true, {TC::FT_STEAM, TC::FT_WATER}, 0, TC::FT_STEAM, false, false, 0.0f},
        {"a muted spout", false, {}, 0, TC::FT_WATER, true, false, 0.0f},
        {"a particle passed on", false, {}, 0, -1, false, false, 0.25f},
    };
    for (Case const& c : cases) {
        // Every row loads the level again to start from an unused effect set, and the spout has to
        // be looked up anew because the pointer belongs to the earlier load.
        loadText(objects(object("s", "spout", "/Tarrow/Objects/spout.hs")));
        spout = namedAs<Spout>("s");
        converter.mFluidTypes = c.converts;
        converter.mCurrentIndex = c.current;
        world->mVacuumSpoutTimer = 0.0f;
        SpoutStateChangeParameters r{spout,  1,      Ostra::Vector2(1, 2), c.fluid, 0.0f, c.mute,
                                     c.withConverter ? &converter : nullptr, true};
        // The slot the next sprite will take. The count check below subtracts it from the live
        // count, which works only while no earlier slot is dead, as in a level just loaded.
        int const first = world->mEffectParticles->getLastIndexToVisit() + 1;
        world->_spoutStateChangeCallback(&r);
        ASSERT_EQ(effects() - first, c.sparkle ? 2 : 1) << c.what;
        // The order of creation matters: the spray takes the first new slot and the sparkle the
        // one after it.
        Ostra::Particle const& spray = world->mEffectParticles->mParticles[static_cast<size_t>(first)];
        EXPECT_EQ(spray.mPosition, Ostra::Vector2(1, 2)) << c.what;
        EXPECT_GE(spray.mTextureIndex, 37) << c.what;
        EXPECT_LE(spray.mTextureIndex, 45) << c.what;
        if (c.sparkle) {
            Ostra::Particle const& sparkle = world->mEffectParticles->mParticles[static_cast<size_t>(first + 1)];
            EXPECT_EQ(sparkle.mPosition, Ostra::Vector2(4, 5)) << c.what;
            EXPECT_EQ(sparkle.mTextureIndex, 36) << c.what;
            EXPECT_FALSE(sparkle.mFlag) << c.what << ": gravity cleared";
        }
        // The timer was set to 0 before the report, so 0.25 can come only from this call.
        EXPECT_FLOAT_EQ(world->mVacuumSpoutTimer, c.vacuumTimer) << c.what;
    }
}

// A dead star's puff rises, keeps off gravity and swells as it fades; the
// rings fly outward, wider for a full star.
TEST_F(WorldHandlersTest, ADeadStarsPuffRisesAndRingsFlyOutward)
{
    // The fresh level makes the slots predictable: the puff takes slot 0 and the five death rings
    // take slots 1 to 5.
    loadText(objects(""));
    StarSeedStateChangeParameters r{};
    r.position = Ostra::Vector2(3, 4);
    r.state = StarSeed::STATE_DEAD;
    world->_starSeedStateChangeCallback(&r);
    // The death report raises this static flag, which outlives the level. It is lowered again so
    // that it can't leak into another test.
    Screen_Game::mStarseedDead = false;
    Ostra::Particle const& puff = world->mEffectParticles->mParticles[0];
    EXPECT_EQ(puff.mTextureIndex, 47);
    EXPECT_FALSE(puff.mFlag);
    EXPECT_FLOAT_EQ(puff.mFadeOutTime, 0.25f);
    EXPECT_FLOAT_EQ(puff.mEndSize.X, 2.5f * puff.mSize.X);
    // A sprite's motion is the step from its old position to its present one, so an old position
    // further down means that it is rising.
    EXPECT_LT(puff.mOldPosition.Y, puff.mPosition.Y) << "moving up";
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(world->mEffectParticles->mParticles[static_cast<size_t>(i)].mTextureIndex, 48);
        // The rings keep the flag that the puff has lost, so the two kinds of sprite must not be
        // set up alike.
        EXPECT_TRUE(world->mEffectParticles->mParticles[static_cast<size_t>(i)].mFlag);
    }

    struct Case {
        int state;
        int count;
        float radius;
    };
    for (Case const c : {Case{StarSeed::STATE_FULL, 10, 0.8f}, Case{StarSeed::STATE_WAITING, 3, 0.5f}}) {
        // The level is loaded again for each state, so that sprite i of the ring sits in slot i
        // and the count needs no starting value.
        loadText(objects(""));
        r.state = c.state;
        world->_starSeedStateChangeCallback(&r);
        ASSERT_EQ(effects(), c.count);
        for (int i = 0; i < c.count; ++i) {
            Ostra::Particle const& p = world->mEffectParticles->mParticles[static_cast<size_t>(i)];
            Ostra::Vector2 const out = p.mPosition - p.mOldPosition;
            EXPECT_NEAR(out.length(), c.radius, 1e-4f) << c.state;
            // Sprite i of n leaves at i/n of a full turn. For a waiting star, n is 3 and the
            // radius 0.5, so sprite 1 goes at 120 degrees and its step is about (-0.25, 0.433).
            // The check relies on the sprites being made in this order.
            float const a = 6.2831853f * static_cast<float>(i) / static_cast<float>(c.count);
            EXPECT_NEAR(out.X, c.radius * std::cos(a), 1e-4f) << c.state << " " << i;
            EXPECT_NEAR(out.Y, c.radius * std::sin(a), 1e-4f) << c.state << " " << i;
            EXPECT_EQ(p.mTextureIndex, 36);
        }
    }
}

// Frost comes only from steam taken in (event 1), and sinks as it fades.
TEST_F(WorldHandlersTest, AnIcyHotPuffsFrostOnlyForSteamItTakes)
{
    loadText(objects(""));
    // The three other events go first, while the glow set is still empty, so a single wrong puff
    // shows in the count of 0 below.
    for (int event : {0, 2, 3}) {
        IcyHotStateChangeParameters r{event, Ostra::Vector2(3, 4)};
        world->_icyHotStateChangeCallback(&r);
    }
    EXPECT_EQ(world->mGlowParticles->mLiveCount, 0);
    IcyHotStateChangeParameters steam{1, Ostra::Vector2(3, 4)};
    world->_icyHotStateChangeCallback(&steam);
    ASSERT_EQ(world->mGlowParticles->mLiveCount, 1);
    Ostra::Particle const& frost = world->mGlowParticles->mParticles[0];
    EXPECT_FALSE(frost.mFlag);
    // The fade is set longer than the life itself: a puff that lives 1 second has a fade time of
    // 1.5.
    EXPECT_FLOAT_EQ(frost.mFadeOutTime, 1.5f * frost.mTotalLifetime);
    EXPECT_GT(frost.mOldPosition.Y, frost.mPosition.Y) << "sinking";
    // The puff is scattered sideways by up to half a unit from the reported X of 3, so its exact
    // place can't be tested.
    EXPECT_LE(std::fabs(frost.mPosition.X - 3.0f), 0.5f);
}

// A balloon filling on a spout drips there now and then; being filled
// free or let go changes nothing.
TEST_F(WorldHandlersTest, AFillingBalloonDripsAtItsSpoutAndOtherNoticesPassQuietly)
{
    loadText(objects(object("s", "spout", "/Tarrow/Objects/spout.hs") +
                     object("b", "waterballoon", "/Tarrow/Objects/water_balloon.hs")));
    auto* spout = namedAs<Spout>("s");
    auto* balloon = namedAs<WaterBalloon>("b");
    ASSERT_TRUE(spout && balloon);
    // Four entries, so that a handler that wrongly emptied the balloon or added to it would show
    // in the size checks.
    balloon->mContents.assign(4, TC::FT_WATER);
    for (int reason : {WaterBalloon::WBCR_FILLED_FREE, WaterBalloon::WBCR_DETACHED}) {
        GameState::BalloonCallbackParameters r{balloon, reason,
                                               balloon->mContents};
        world->_waterBalloonCallback(&r);
    }
    GameState::BalloonCallbackParameters filled{balloon, WaterBalloon::WBCR_FILLED_ATTACHED, balloon->mContents};
    world->_waterBalloonCallback(&filled);  // not on a spout: no drop
    EXPECT_EQ(effects(), 0);
    EXPECT_EQ(balloon->mContents.size(), 4u);

    balloon->mAttachedSpout = spout;
    // The drip is left to chance. A fixed seed makes the run repeatable, and the bounds below are
    // wide: 16 to 44 drops out of 60 calls pass, which rules out both a drop on every call and
    // hardly any.
    std::srand(9);
    for (int i = 0; i < 60; ++i) {
        world->_waterBalloonCallback(&filled);
    }
    // The test set this field by hand instead of attaching the balloon, so it also clears it by
    // hand before the level is torn down.
    balloon->mAttachedSpout = nullptr;
    EXPECT_GT(effects(), 15);
    EXPECT_LT(effects(), 45);
    for (int i = 0; i <= world->mEffectParticles->getLastIndexToVisit(); ++i) {
        Ostra::Particle const& drop = world->mEffectParticles->mParticles[static_cast<size_t>(i)];
        // Slots up to the last index may be dead, and what a dead slot still holds says nothing
        // about the drops.
        if (drop.mAlive) {
            EXPECT_EQ(drop.mPosition, spout->getWorldPosition());
            EXPECT_EQ(drop.mTextureIndex, 36);
        }
    }
    EXPECT_EQ(balloon->mContents.size(), 4u);
}

// The handlers' one-shot sounds and loops, from the test's own sound list.
class WorldHandlersSoundTest : public LevelTest::SoundListFixture {
protected:
    // The level is torn down first and the databases are closed after it. Closing them here and
    // not at the end of a test means that it also happens when an ASSERT leaves the test early.
    void TearDown() override
    {
        SoundListFixture::TearDown();
        Ostra::DatabaseManager::closeAllDatabases();
    }
};

// A pour starts with its fluid's splash (group 80 + fluid) and the loop timer
// then carries it: no splash while the timer runs, none for a muted spout or
// a particle a drain passed on, and none while the level loads.
TEST_F(WorldHandlersSoundTest, APourSplashesOnceAndItsLoopTimerCarriesIt)
{
    loadText(objects(object("s", "spout", "/Tarrow/Objects/spout.hs")));
    auto* spout = namedAs<Spout>("s");
    ASSERT_NE(spout, nullptr);
    // Only the water splash has a tone, so the number of sounds playing counts the splashes and
    // nothing else.
    soundGroups({80 + TC::FT_WATER});
    world->mSpoutLoopTimers.assign(3, 0.0f);
    SpoutStateChangeParameters r{spout, 1, Ostra::Vector2(1, 2), TC::FT_WATER, 0.0f, false, nullptr, false};

    world->mPendingLoads = 1;
    world->_spoutStateChangeCallback(&r);
    EXPECT_EQ(playing(), 0);
    world->mPendingLoads = 0;

    world->_spoutStateChangeCallback(&r);
    EXPECT_EQ(playing(), 1);
    EXPECT_FLOAT_EQ(world->mSpoutLoopTimers[TC::FT_WATER], 0.3f);
    // A timer almost run out still counts as running: no second splash is heard, yet the timer
    // goes back up to 0.3. A steady pour therefore keeps itself alive with each report.
    world->mSpoutLoopTimers[TC::FT_WATER] = 0.01f;
    world->_spoutStateChangeCallback(&r);
    EXPECT_EQ(playing(), 1) << "the pour loop still runs";
    EXPECT_FLOAT_EQ(world->mSpoutLoopTimers[TC::FT_WATER], 0.3f);

    // With the timer at 0 a normal report would splash. Neither the muted one nor the passed-on
    // particle does, and neither refills the timer, so the next real pour counts as new.
    world->mSpoutLoopTimers[TC::FT_WATER] = 0.0f;
    r.mute = true;
    world->_spoutStateChangeCallback(&r);
    r.mute = false;
    r.fluidType = -1;
    world->_spoutStateChangeCallback(&r);
    EXPECT_EQ(playing(), 1);
    EXPECT_EQ(world->mSpoutLoopTimers[TC::FT_WATER], 0.0f);

    r.fluidType = TC::FT_WATER;
    world->_spoutStateChangeCallback(&r);
    EXPECT_EQ(playing(), 2) << "the loop had run out: a new pour";
}

// Each star event is heard in its own group; a killed star also counts in the
// save database, each time and in every run of the level.
TEST_F(WorldHandlersSoundTest, StarEventsSoundInTheirGroupAndKillsAreCounted)
{
    // The database file starts empty, so the test makes the table itself. It must be open under
    // this key before the first death report, since the kill counter is written there.
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(dir.write("save.db", ""), Tarrow::DB::kSaveDatabaseKey));
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
        Tarrow::DB::kSaveDatabaseKey, "CREATE TABLE PlayerData (ID INTEGER, EventName TEXT, EventValue INTEGER)"));
    // LevelsPlayed is there as a bystander. Its 7 must survive to the end, which shows that a kill
    // changes only its own row.
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
        Tarrow::DB::kSaveDatabaseKey,
        "INSERT INTO PlayerData VALUES (1, 'LevelsPlayed', 7), (3, 'RubberBobbersKilled', 0)"));
    // Adds up the values of the rows with this name. Each name has one row here, so the sum is the
    // counter itself.
    auto counter = [](char const* name) {
        return Ostra::DatabaseManager::sumColAsInt(Tarrow::DB::kSaveDatabaseKey, "EventValue", "PlayerData",
                                                   std::string("EventName = '") + name + "'");
    };

    struct Case {
        int state;
        TC::FluidType allowed;
        int group;
        int killed;  // the counter afterwards
    };
    Case const cases[] = {
        {StarSeed::STATE_FULL, TC::FT_STEAM, 11, 0},
        {StarSeed::STATE_FULL, TC::FT_WATER, 10, 0},
        {StarSeed::STATE_WAITING, TC::FT_STEAM, 13, 0},
        {StarSeed::STATE_DEAD, TC::FT_WATER, 12, 1},
    };
    loadText(objects(""));
    // Each event is reported twice. The first time every group except the expected one has a tone
    // and nothing may be heard; the second time only the expected group has one and exactly one
    // sound must play.
    for (Case const& c : cases) {
        StarSeedStateChangeParameters r{};
        r.state = c.state;
        r.allowedFluid = c.allowed;
        std::vector<int> others;
        for (int group : {10, 11, 12, 13}) {
            if (group != c.group) {
                others.push_back(group);
            }
        }
        soundGroups(others);
        world->_starSeedStateChangeCallback(&r);
        EXPECT_EQ(playing(), 0) << c.state << " heard in another group";
        soundGroups({c.group});
        // The silent first report of a death has already been counted, so the counter goes back to
        // 0 here. The second report then brings it to 1, the value in the table.
        Ostra::DatabaseManager::queryDatabase(Tarrow::DB::kSaveDatabaseKey,
                                              "UPDATE PlayerData SET EventValue = 0 WHERE ID = 3");
        world->_starSeedStateChangeCallback(&r);
        EXPECT_EQ(playing(), 1) << c.state;
        EXPECT_EQ(counter("RubberBobbersKilled"), c.killed) << c.state;
    }
    Screen_Game::mStarseedDead = false;

    // Again, and again in a fresh run of the level.
    StarSeedStateChangeParameters dead{};
    dead.state = StarSeed::STATE_DEAD;
    // The last row of the table left the counter at 1. This death makes it 2, and the one after
    // the reload makes it 3, since loading a level doesn't start the count again.
    world->_starSeedStateChangeCallback(&dead);
    EXPECT_EQ(counter("RubberBobbersKilled"), 2);
    loadText(objects(""));
    world->_starSeedStateChangeCallback(&dead);
    EXPECT_EQ(counter("RubberBobbersKilled"), 3);
    EXPECT_EQ(counter("LevelsPlayed"), 7);
    Screen_Game::mStarseedDead = false;
}

// A pop is heard by the size of the balloon (group 200: under 11, under 26,
// more entries) and, when it held steam, hissed by the size of its steam
// (group 201); the burst spreads twice as far when the last size counted is
// the largest. A group of n tones plays index n - 1 and no higher, so two
// lists pin the index.
TEST_F(WorldHandlersSoundTest, APopSoundsAndSpreadsByTheBalloonsSize)
{
    struct Case {
        int water;
        int steam;
        int pop;
        int hiss;  // -1: none
        float spread;
    };
    // With 5 water and 20 steam there are 25 entries, under 26, so pop 1, and 20 steam gives hiss
    // 1. With 20 and 10 there are 30 entries, so pop 2, but 10 steam gives hiss 0. The steam is
    // counted last, so that burst stays narrow although the balloon is large; 30 water alone has
    // no hiss and spreads twice as far.
    Case const cases[] = {
        {3, 0, 0, -1, 1.0f},  {30, 0, 2, -1, 2.0f}, {5, 20, 1, 1, 1.0f},
        {20, 10, 2, 0, 1.0f}, {0, 30, 2, 2, 2.0f},  {0, 11, 1, 1, 1.0f},
    };
    std::srand(5);
    for (Case const& c : cases) {
        std::string const what = std::to_string(c.water) + " water, " + std::to_string(c.steam) + " steam";
        // Reach 0 gives each group one tone too few for the expected index and must stay silent;
        // reach 1 gives exactly enough and must sound. For pop 2 these are 2 tones and then 3, so
        // a handler choosing index 1 or 3 fails one of the passes.
        for (int reach : {0, 1}) {
            loadText(objects(object("b", "waterballoon", "/Tarrow/Objects/water_balloon.hs")));
            auto* balloon = namedAs<WaterBalloon>("b");
            ASSERT_NE(balloon, nullptr);
            std::vector<TC::FluidType> contents(static_cast<size_t>(c.water), TC::FT_WATER);
            contents.insert(contents.end(), static_cast<size_t>(c.steam), TC::FT_STEAM);
            balloon->mContents = contents;
            std::vector<std::pair<int, int>> groups = {{200, c.pop + reach}};
            if (c.hiss >= 0) {
                groups.emplace_back(201, c.hiss + reach);
            }
            soundGroups(groups);
            GameState::BalloonCallbackParameters popped{balloon, WaterBalloon::WBCR_TERRAIN_POP, contents};
            // Marks where the burst begins, so that the loop below measures only the sprites of
            // this pop.
            int const first = world->mEffectParticles->getLastIndexToVisit() + 1;
            world->_waterBalloonCallback(&popped);
            EXPECT_EQ(playing(), reach * (c.hiss >= 0 ? 2 : 1)) << what;
            EXPECT_TRUE(balloon->mContents.empty()) << what;

            Ostra::Vector2 const at = balloon->getWorldPosition();
            float widest = 0.0f;
            int burst = 0;
            for (int i = first; i <= world->mEffectParticles->getLastIndexToVisit(); ++i) {
                Ostra::Particle const& p = world->mEffectParticles->mParticles[static_cast<size_t>(i)];
                Ostra::Vector2 const offset = p.mOldPosition - at;
                // The two axes are taken separately, so the burst is measured as a square around
                // the balloon and not as a circle.
                widest = std::max({widest, std::fabs(offset.X), std::fabs(offset.Y)});
                EXPECT_FLOAT_EQ(p.mEndSize.X, 0.5f * p.mSize.X);
                ++burst;
            }
            EXPECT_EQ(burst, 10) << what;
            // A plain burst reaches between 0.1 and 0.2 and a doubled one between 0.2 and 0.4. The
            // ranges barely touch, so the wrong spread is caught. The lower bound needs one of the
            // ten random sprites to fly far enough, which is why the seed is fixed.
            EXPECT_LE(widest, 0.2f * c.spread + 1e-4f) << what;
            EXPECT_GT(widest, 0.1f * c.spread) << what;
        }
    }
}

// The switch hum starts with the first switch on, pauses when the last goes
// off and resumes with the next; a fan loop waking from idle starts silent
// to fade in; a ray loop no ray needs any more pauses.
TEST_F(WorldHandlersSoundTest, SwitchFanAndRayLoopsFollowTheirCounts)
{
    using State = Ostra::SoundEffectInstance;
    loadText(objects(object("a", "switch", "/Tarrow/Objects/switch.hs") +
                     object("b", "switch", "/Tarrow/Objects/switch.hs", "<GridLocation value=\"30,17\"/>")));
    auto* a = namedAs<Switch>("a");
    auto* b = namedAs<Switch>("b");
    ASSERT_TRUE(a && b);
    soundGroups({5});
    Ostra::SharedPtr<State> hum = instanceOf(5);
    world->mSwitchSound = hum;
    // For switches 0 means on and 1 means off, the reverse of the last number in the fan report
    // further down.
    GameState::SwitchChangeParameters aOn{a, 0}, aOff{a, 1}, bOn{b, 0}, bOff{b, 1};
    world->_switchStateChangeCallback(&aOn);
    EXPECT_EQ(hum->getState(), State::STATE_PLAYING);
    world->_switchStateChangeCallback(&bOn);
    world->_switchStateChangeCallback(&aOff);
    EXPECT_EQ(hum->getState(), State::STATE_PLAYING) << "b is still on";
    world->_switchStateChangeCallback(&bOff);
    EXPECT_EQ(hum->getState(), State::STATE_PAUSED);
    world->_switchStateChangeCallback(&aOn);
    EXPECT_EQ(hum->getState(), State::STATE_PLAYING);
    world->_switchStateChangeCallback(&aOff);

    Ostra::SharedPtr<State> fan = instanceOf(5);
    // The loop is started at full volume, so the 0 read later must come from the handler.
    fan->play(1.0f);
    // The three fan lists run in parallel and are indexed by the loop number in the report, here
    // 0. A count of 0 marks the loop as idle, which is what makes the next report a waking one.
    world->mFanLoopSounds = {fan};
    world->mFanLoopCounts = {0};
    world->mFanLoopFades = {-1.0f};
    InteractiveObject::VacuumSwitchedParameters fanOn{nullptr, 0, 1};
    world->_fanCallback(&fanOn);
    // Starts at -1 so that a failed query, which leaves the variable alone, can't pass for
    // silence.
    float volume = -1.0f;
    fan->getChannel().getVolume(&volume);
    EXPECT_EQ(volume, 0.0f);

    Ostra::SharedPtr<State> cold = instanceOf(5);
    Ostra::SharedPtr<State> hot = instanceOf(5);
    cold->play(1.0f);
    hot->play(1.0f);
    world->mLaserLoopSounds = {cold, hot};
    // Slot 0 is the cold loop and slot 1 the hot one. The two hot rays go off one after the other,
    // 2 to 1 to 0, and only the step to 0 pauses the hot loop. The single cold ray keeps its own
    // loop playing.
    world->mLaserLoopCounts = {1, 2};
    TemperatureRay::StateChangeParameters hotOff{TemperatureRay::TT_HOT, false};
    world->_temperatureRayStateChangeCallback(&hotOff);
    EXPECT_EQ(hot->getState(), State::STATE_PLAYING) << "one hot ray still on";
    world->_temperatureRayStateChangeCallback(&hotOff);
    EXPECT_EQ(hot->getState(), State::STATE_PAUSED);
    EXPECT_EQ(cold->getState(), State::STATE_PLAYING);
    // The test placed these sounds in the world itself, so it takes them out again before the
    // teardown.
    world->mFanLoopSounds.clear();
    world->mLaserLoopSounds.clear();
    world->mSwitchSound = Ostra::SharedPtr<State>();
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
    // A repeated report must not list the switch twice, or one off report would leave a stale
    // entry behind.
    world->_switchStateChangeCallback(&on);
    EXPECT_EQ(world->mActiveSwitches, std::vector<Switch*>{sw});
    EXPECT_EQ(world->mSwitchPulses.count(sw), 1u);
    world->_switchStateChangeCallback(&off);
    EXPECT_TRUE(world->mActiveSwitches.empty());
    // The goal rules keep the name after the switch has gone off: this set records use, while the
    // active list records the present state.
    EXPECT_EQ(world->mGameState->mUsedSwitches, std::set<std::string>{"sw"});
}

TEST_F(WorldHandlersTest, FansShareALoopByIndex)
{
    loadText(objects(""));
    world->mFanLoopCounts.assign(2, 0);
    world->mFanLoopFades.assign(2, -1.0f);
    // The first number is the loop slot and the second tells on (1) from off (0). Several fans may
    // share a slot, so the count decides when its fade changes: it is set when the first fan
    // starts and goes to 0 when the last one stops.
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
    // Slot 7 lies beyond the two that exist. The call has no check after it and only has to return
    // without touching the lists.
    InteractiveObject::VacuumSwitchedParameters beyond{nullptr, 7, 1};
    world->_fanCallback(&beyond);
}

TEST_F(WorldHandlersTest, WindRibbonsComeFromTheVacuumArc)
{
    // The object has no type and serves only as a carrier: the test gives it a vacuum polygon by
    // hand.
    loadText(objects(object("fan", "", "/Tarrow/Objects/rock_block.hs")));
    InteractiveObject* source = named("fan");
    ASSERT_NE(source, nullptr);
    // The smallest vacuum polygon: the mouth ends and a single arc point.
    source->mWorldShapes.push_back({Ostra::Vector2(0, 0), Ostra::Vector2(1, 0), Ostra::Vector2(0.5f, 3)});
    // The vacuum shape is an index into the world shapes, so it must be taken after the push and
    // points at the last entry.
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
    // The checks ask only for some ribbons, so not every call has to make one. Both directions are
    // run in turn, and each must land in its own set: 0 for blowing, 1 for sucking.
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

// A blowing fan's ribbon starts a unit out from a point of its mouth and heads
// for the arc; a sucking fan's starts on the arc and heads for the mouth. The
// vacuum's force sets the speed (a twentieth of the way a frame, up to 0.12
// from a force of 100), and the speed how long the ribbon lives: it dies
// before it gets there.
TEST_F(WorldHandlersTest, WindRibbonsCrossFromMouthToArcAtTheVacuumsSpeed)
{
    loadText(objects(object("fan", "", "/Tarrow/Objects/rock_block.hs")));
    InteractiveObject* source = named("fan");
    ASSERT_NE(source, nullptr);
    // Mouth from (0, 0) to (1, 0), its normal (0, 1); a single arc point at (0.5, 3).
    source->mWorldShapes.push_back({Ostra::Vector2(0, 0), Ostra::Vector2(1, 0), Ostra::Vector2(0.5f, 3)});
    source->mVacuumShape = static_cast<int>(source->mWorldShapes.size()) - 1;
    float const frame = TC::PhysicsUpdateRate;
    // Has to be set before any report, because a frame time of 0 yields no ribbons at all.
    world->mLastFrameTime = frame;
    struct Case {
        float force;
        float speed;  // the least; up to 0.001 more
    };
    // Between the forces 10 and 100 the speed grows in a straight line from 0.05 to 0.12. A force
    // of 55 is halfway, so 0.05 + 0.5 x 0.07 = 0.085. The cases 5 and 250 lie outside and show
    // that both ends are clamped.
    for (Case const c : {Case{5.0f, 0.05f}, Case{10.0f, 0.05f}, Case{55.0f, 0.085f}, Case{250.0f, 0.12f}}) {
        SCOPED_TRACE(c.force);
        source->mVacuumForce = c.force;
        for (int kind : {0, 1}) {
            SCOPED_TRACE(kind == 0 ? "blowing" : "sucking");
            auto* set = world->mWindRibbons[static_cast<size_t>(kind)];
            // Empties the set so that ribbons made under the previous force aren't measured
            // against this one. It walks from the last slot down, so a last index that shrinks on
            // the way does no harm.
            for (int i = set->getLastIndexToVisit(); i >= 0; --i) {
                if (set->mParticles[static_cast<size_t>(i)].mAlive) {
                    set->removeParticle(i);
                }
            }
            InteractiveObject::VacuumRunningParameters running{source, kind};
            for (int i = 0; i < 300; ++i) {
                world->_fanParticleCallback(&running);
            }
            ASSERT_GT(set->mLiveCount, 5);
            for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
                auto& p = set->mParticles[static_cast<size_t>(i)];
                if (!p.mAlive) {
                    continue;
                }
                Ostra::Vector2 const back = p.mOldPosition - p.mPosition;  // speed x (start - aim)
                // Both kinds travel between the heights 1 and 3, so the start and the aim are 2
                // apart in Y and half the step is the speed. A step of 0.1 therefore means a speed
                // of 0.05.
                float const speed = std::fabs(back.Y) / 2.0f;
                EXPECT_GE(speed, c.speed - 1e-5f);
                EXPECT_LE(speed, c.speed + 0.001f + 1e-5f);
                float mouth = 0.0f;  // where on the mouth, 0 to 1
                if (kind == 0) {
                    // The mouth runs along X from 0 to 1, so a blowing ribbon's X is its place on
                    // the mouth. Its Y is 1, one unit out along the normal.
                    mouth = p.mPosition.X;
                    EXPECT_FLOAT_EQ(p.mPosition.Y, 1.0f);
                    EXPECT_NEAR(back.X, speed * (mouth - 0.5f), 1e-5f);
                    EXPECT_NEAR(back.Y, -2.0f * speed, 1e-5f);
                    EXPECT_EQ(World::ribbonCurlMode(p), mouth >= 0.5f ? 0 : 2) << mouth;
                } else {
                    EXPECT_EQ(p.mPosition, Ostra::Vector2(0.5f, 3.0f));
                    EXPECT_NEAR(back.Y, 2.0f * speed, 1e-5f);
                    // A sucking ribbon starts at X 0.5, so its step back is speed x (0.5 - mouth),
                    // solved here for the mouth. With a speed of 0.05 and a step of 0.01 the place
                    // is 0.5 - 0.2 = 0.3.
                    mouth = 0.5f - back.X / speed;
                }
                EXPECT_GE(mouth, -1e-4f);
                EXPECT_LE(mouth, 1.0f);
                // At a speed of 0.05 this comes to 37 frames, and a sucking ribbon gets 0.625 of
                // it, about 23. At 0.12 a blowing one lives about 15 frames.
                float const life = 1.85f * frame / speed;
                EXPECT_NEAR(p.mLifetime, kind == 1 ? 0.625f * life : life, life * 1e-3f);
                // The fade is measured against the full life for both kinds. A sucking ribbon's
                // life is shorter, so its fade takes up 80 to 96 percent of it.
                EXPECT_GE(p.mFadeOutTime, 0.5f * life * 0.999f);
                EXPECT_LE(p.mFadeOutTime, 0.6f * life * 1.001f);
                EXPECT_EQ(p.mSize.X, p.mSize.Y);
                EXPECT_GE(p.mSize.X, 0.45f);
                EXPECT_LE(p.mSize.X, 0.65f);
                EXPECT_EQ(p.mAngle, 0.0f);
                EXPECT_EQ(p.mTextureIndex, 36);
            }
        }
    }
}

TEST_F(WorldHandlersTest, ArmedBombsAreListedAndTheirBlastCounts)
{
    loadText(objects(object("b", "bomb", "/Tarrow/Objects/bomb.hs")));
    auto* bomb = namedAs<Bomb>("b");
    ASSERT_NE(bomb, nullptr);
    // Idle and finished reports change nothing.
    for (int state : {Bomb::STATE_IDLE, Bomb::STATE_FINISHED}) {
        // All reports for this bomb carry the same place and numbers, so only the state can
        // explain what changes.
        Bomb::StateCallbackParameters r{bomb, state, bomb->getWorldPosition(), 3.0f, 100.0f};
        world->_bombStateChangeCallback(&r);
    }
    EXPECT_TRUE(world->mLitBombs.empty());
    EXPECT_EQ(world->mGameState->mBombExplosions, 0);
    Bomb::StateCallbackParameters armed{bomb, Bomb::STATE_ARMED, bomb->getWorldPosition(), 3.0f, 100.0f};
    // Arming puts the bomb on the lit list, while the explosion counter goes up only with the
    // exploded report below.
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
    // The 6 sprites of a death are its puff and five rings. The level isn't reloaded between the
    // states, so each is measured against the count taken just before it.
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

// Black ooze falling onto a water star kills it in play: the star's own
// report raises the play screen's flag and puffs the death sprite.
TEST_F(WorldHandlersTest, OozeKillingAStarInPlayTellsThePlayScreen)
{
    // A closed pit with rock walls two columns thick and a rock floor. The block of ooze, four
    // columns by three rows, hangs near the top with open space down to the star, so it must
    // really fall during the steps.
    std::vector<std::string> rows(24, "RR..................RR");
    for (int y = 2; y <= 4; ++y) {
        rows[size_t(y)] = "RR.......oooo.......RR";
    }
    rows.back() = std::string(22, 'R');
    loadImageAndText(rows, objects(object("star", "star", "/Tarrow/Objects/star_seed.hs",
                                          "<GridLocation value=\"12,17\"/>")));
    ASSERT_EQ(done.calls, 1);
    auto* star = namedAs<StarSeed>("star");
    ASSERT_NE(star, nullptr);
    Screen_Game::mStarseedDead = false;

    // No handler is called by hand here. The steps run until the flag rises or 240 have passed, so
    // the test covers the whole way from the falling fluid to the play screen.
    int const steps = stepUntil([&] { return Screen_Game::mStarseedDead; }, 240);
    EXPECT_TRUE(Screen_Game::mStarseedDead) << "after " << steps << " steps";
    EXPECT_EQ(star->mState, StarSeed::STATE_DEAD);
    bool puffed = false;
    for (int i = 0; i <= world->mEffectParticles->getLastIndexToVisit(); ++i) {
        // The puff may sit in any slot because other effects can come before it, so the whole set
        // is searched for picture 47.
        puffed = puffed || world->mEffectParticles->mParticles[static_cast<size_t>(i)].mTextureIndex == 47;
    }
    EXPECT_TRUE(puffed);
    Screen_Game::mStarseedDead = false;
}

// Ice that holds frozen water can still melt into water, however many
// particles froze into one of its cells.
TEST_F(WorldHandlersTest, AnyIceCellHoldsWaterThatCanMelt)
{
    loadText(objects(""));
    // The question is asked through the view that the goal rules themselves use, so the test sees
    // the same answer as they do.
    GameState::LevelView* view = world->mGoalRules.view;
    world->mIceCells.clear();
    EXPECT_FALSE(view->fluidSupply().frozenWater);
    for (int frozen : {1, 2, 5}) {
        world->mIceCells.clear();
        // The map holds the number of particles frozen into each cell. A single one must be
        // enough, and larger counts must give the same answer.
        world->mIceCells[GridCell(3, 4)] = frozen;
        EXPECT_TRUE(view->fluidSupply().frozenWater) << frozen;
    }
    world->mIceCells.clear();
}

struct CollectedRecord {
    std::vector<World::CollectibleCollectedParameters> calls;
    // Copies the report instead of keeping the pointer, so the record doesn't depend on how long
    // the sender's data lives. The cast is right only for the collectible callback.
    void on(void* data) { calls.push_back(*static_cast<World::CollectibleCollectedParameters*>(data)); }
};

TEST_F(WorldHandlersTest, CollectedItemsStartTheBurstAndTellTheScreen)
{
    loadText(objects(""));
    CollectedRecord record;
    // The callback holds the address of the local record, so it may only be used while this test's
    // scope lasts.
    world->mCollectibleCallback = Ostra::makeCallback(&record, &CollectedRecord::on);
    Collectible item(Ostra::Vector2(2, 3), 0.0f, Ostra::Vector2(1, 1));
    item.mCollectibleID = "gem";
    Collectible::CollectedCallbackParameters r{&item};
    world->_collectibleCollected(&r);
    // The handler leaves a countdown of 2 and the item's place for the burst, while the screen is
    // told within the same call.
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
    // The count pins the last valid index to 78, the highest one in the table above, and keeps the
    // lookups below within the list.
    ASSERT_EQ(world->mEffectTextures.size(), 79u);
    for (Picture const& p : pictures) {
        ASSERT_NE(world->mEffectTextures[p.index].get(), nullptr) << p.file;
        EXPECT_NE(world->mEffectTextures[p.index]->getFileName().find(p.file), std::string::npos) << p.file;
        EXPECT_TRUE(std::ifstream(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Textures/" + p.file).good())
            << p.file;
    }

    // An icy-hot object taking steam puffs frost from 73..75, not the frost stand-ins.
    IcyHotStateChangeParameters r{1, Ostra::Vector2(3, 4)};
    // Repeated because one puff shows only one picture of the range; with more puffs a picture
    // outside 73 to 75 is likelier to turn up.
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
    // Without this the loop above would also pass if no puff had been made.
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
    // The second off report comes when the count is already 0, and it must stay there. A negative
    // count would swallow the next ray that turns on.
    world->_temperatureRayStateChangeCallback(&off);
    EXPECT_EQ(world->mLaserLoopCounts[1], 0);
    TemperatureRay::StateChangeParameters matter{TemperatureRay::TT_MATTER, true};
    world->_temperatureRayStateChangeCallback(&matter);  // no loop delivered for it
}

TEST_F(WorldHandlersTest, BonusBalloonPopLosesAndVacuumImpactWins)
{
    // These properties stand before the objects and belong to the level itself. They make it a
    // bonus level, in which the balloon becomes the goal balloon.
    std::string const bonus = "<Properties><Property name=\"BonusLevel\" value=\"1\"/></Properties>";
    loadText(objects(bonus + object("v", "puffkinvacuum", "/Tarrow/Objects/puffkin_vacuum.hs") +
                     object("b", "waterballoon", "/Tarrow/Objects/water_balloon.hs")));
    auto* balloon = namedAs<WaterBalloon>("b");
    auto* vacuum = namedAs<PuffkinVacuum>("v");
    ASSERT_TRUE(balloon && vacuum);
    ASSERT_EQ(world->mGoalBalloon, balloon);
    PuffkinVacuum::TriggerCallbackParameters touch{vacuum, balloon};
    // The vacuum touching the goal balloon wins within the call itself, with no update of the game
    // state in between.
    world->_puffkinVacuumCallback(&touch);
    EXPECT_TRUE(world->mGameState->isGameWon());

    // The first level is already won, so the loss needs a fresh one. Its balloon is a new object
    // and has to be looked up again.
    loadText(objects(bonus + object("b", "waterballoon", "/Tarrow/Objects/water_balloon.hs")), "bonus2.xml");
    balloon = namedAs<WaterBalloon>("b");
    ASSERT_EQ(world->mGoalBalloon, balloon);
    GameState::BalloonCallbackParameters popped{balloon, WaterBalloon::WBCR_FINGER_POP,
                                                std::vector<TC::FluidType>(30, TC::FT_WATER)};
    int const before = effects();
    world->_waterBalloonCallback(&popped);
    // The pointer to the goal balloon must be gone after the pop, so that nothing goes on using a
    // balloon that has burst.
    EXPECT_EQ(world->mGoalBalloon, nullptr);
    EXPECT_EQ(effects(), before + 10);
    EXPECT_EQ(world->mGameState->mBalloonPops.count("b"), 1u);
    // The pop is recorded under the balloon's name, and the loss is read after the state has had
    // one update to judge it.
    world->mGameState->update(TC::PhysicsUpdateRate);
    EXPECT_TRUE(world->mGameState->isGameOver());
}

}  // namespace
