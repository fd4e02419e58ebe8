// The earlier game's level scripts replayed at world level: every script (a
// shipped level's solution and its further runs, such as a loss, and those of
// the test levels) ends as its header says; the y-switch of
// puddles/two_ways_round really routes the pond to one pipe; the poison of
// sludge/green_pond nibbles its algae on the way down; the secret
// spring's balloon is tapped loose and burst over its bobber; a find is dug
// free in a world that makes collectibles (the play screen's never does);
// water dug to the blast cellar's grate starts the hidden level; and the
// same script played twice gives the same world bit for bit, however much
// else draws random numbers or spawns effects in between.
#include "KesselLevelReplay.h"
#include "KesselManagersFixture.h"
#include "KesselSeedDatabase.h"
#include "LogCapture.h"

#include "earlier_game/objects/KesselAlgaeHider.h"
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/objects/KesselWaterBalloon.h"
#include "earlier_game/objects/KesselYSwitch.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselRandom.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using Kessel::World;
using KesselTest::Script;

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel";
// Levels only the tests play (made by tools/make_kessel_demo_levels.py
// beside the shipped ones), loaded as "/<name>".
std::string const kTestLevels = std::string(OSTRA_SOURCE_DIR) + "/tests/earlier_game/levels";

// A level script: "/Levels/<pack>/<name>" (or "/Levels/<name>", "/<name>" for a test level) and the script's file.
struct LevelScript {
    std::string level;
    std::string file;
};

// Every level script: those of the pack folders, those beside them (the
// secret levels and the sample level) and those of the test levels.
std::vector<LevelScript> levelScripts()
{
    std::vector<LevelScript> scripts;
    auto addScripts = [&scripts](std::filesystem::path const& folder, std::string const& prefix) {
        for (auto const& entry : std::filesystem::directory_iterator(folder)) {
            std::string const name = entry.path().filename().string();
            if (entry.is_directory() || entry.path().extension() != ".input") {
                continue;
            }
            scripts.push_back({prefix + name.substr(0, name.find('.')), entry.path().string()});
        }
    };
    addScripts(kContent + "/Levels", "/Levels/");
    addScripts(kTestLevels, "/");
    for (auto const& pack : std::filesystem::directory_iterator(kContent + "/Levels")) {
        if (pack.is_directory()) {
            addScripts(pack.path(), "/Levels/" + pack.path().filename().string() + "/");
        }
    }
    std::sort(scripts.begin(), scripts.end(),
              [](LevelScript const& a, LevelScript const& b) { return a.file < b.file; });
    return scripts;
}

class KesselLevelReplayTest : public KesselTest::ManagersFixture {
protected:
    void SetUp() override
    {
        ManagersFixture::SetUp();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kContent, 1);
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kTestLevels, 2);
    }
    void TearDown() override
    {
        world.reset();
        Kessel::GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
        ManagersFixture::TearDown();
    }

    // Loads `level` in the storyline of its pack in the demo's database, as
    // the level list starts it; in the Quorrel storyline (its platinum
    // layout) the special bobbers are then brought in as the play screen
    // brings them in when it stages no introduction. `noCollectibles` is the
    // world's input that the play screen always sets.
    World& load(std::string const& level, bool noCollectibles = false)
    {
        world.reset();
        Kessel::GameSettings::currentStoryline = storylineOf(level);
        world = std::make_unique<World>(0.8f, World::maxGridWidthForScreen(320.0f, 480.0f));
        world->mNoCollectibles = noCollectibles;
        OstraTest::captureLog([&] { world->loadLevel(level + ".png", Ostra::SharedPtr<Ostra::Callback>()); },
                              Ostra::Logger::SV_FATAL);
        EXPECT_FALSE(world->mLevelImageMissing) << level;
        EXPECT_FALSE(world->mObjectLoadFailed) << level;
        if (Kessel::GameSettings::currentStoryline == KesselConstants::ST_QUORREL) {
            for (Kessel::StarSeed* bobber : world->mPlatinumBobbers) {
                bobber->triggerPlatinumLightIntro(1.0f);
            }
        }
        return *world;
    }

    // The storyline of the pack that lists `level` (the hero's when none does).
    static KesselConstants::StorylineType storylineOf(std::string const& level)
    {
        KesselTest::SeededDatabase database;
        std::string pack, album, name;
        int packIndex = -1, levelIndex = -1, storyline = KesselConstants::ST_MUDLIN;
        bool bonus = false, secret = false;
        if (!Kessel::GameSettings::packAndLevelInfoFromLevelFilename(level, pack, packIndex, album, name, levelIndex,
                                                                     storyline, bonus, secret, {})) {
            storyline = KesselConstants::ST_MUDLIN;
        }
        return static_cast<KesselConstants::StorylineType>(storyline);
    }

    // Plays the script until the level is decided or its frames run out.
    void playToTheEnd(Script const& script)
    {
        OstraTest::captureLog(
            [&] {
                KesselTest::replayScript(*world, script, script.frames, [&] {
                    return world->mGameState->isGameWon() || world->mGameState->isGameOver();
                });
            },
            Ostra::Logger::SV_FATAL);
    }

    Kessel::Spout* spout(std::string const& name) { return dynamic_cast<Kessel::Spout*>(world->findObject(name)); }

    std::unique_ptr<World> world;
};

TEST_F(KesselLevelReplayTest, EveryScriptEndsAsItsHeaderSays)
{
    std::vector<LevelScript> const scripts = levelScripts();
    ASSERT_GE(scripts.size(), 9u);
    for (LevelScript const& s : scripts) {
        SCOPED_TRACE(s.file);
        Script const script = KesselTest::readScript(s.file);
        ASSERT_GT(script.frames, 0);
        bool const toWin = script.expect.rfind("won", 0) == 0;
        ASSERT_TRUE(toWin || script.expect == "lost") << script.expect;
        load(s.level);
        playToTheEnd(script);
        EXPECT_EQ(world->mGameState->isGameWon(), toWin) << "loss reason " << world->mGameState->mLossReason;
        EXPECT_EQ(world->mGameState->isGameOver(), !toWin);
    }
}

// The sample level, written as a level's meta file says: its intake carries
// "Goal" and names the room's spout. Its script digs the basin's spill down
// to the cave; the water that reaches the pit comes out over the room and
// wins.
TEST_F(KesselLevelReplayTest, TheSampleBasinIsWonThroughTheRoomsSpout)
{
    Script const script = KesselTest::readScript(kContent + "/Levels/sample_basin.input");
    ASSERT_EQ(script.expect, "won");
    load("/Levels/sample_basin");
    playToTheEnd(script);
    EXPECT_TRUE(world->mGameState->isGameWon()) << "loss reason " << world->mGameState->mLossReason;
    ASSERT_EQ(world->mGoalSpouts.size(), 1u);
    EXPECT_STREQ(world->mGoalSpouts[0]->getName(), "MUDLIN_SPOUT");
}

// The valve flipped to its left pipe sends the whole pond to the goal and
// none onto the lava; left alone it sends every drop onto the lava, where
// the water boils away until none is left or can come: lost for want of
// supply (loss reason 1), nothing reaching the goal.
TEST_F(KesselLevelReplayTest, TheValveSendsThePondDownOnePipeOnly)
{
    struct Case {
        char const* script;
        bool valveLeft;
        bool won;
    };
    Case const cases[] = {{"two_ways_round.input", true, true}, {"two_ways_round.lost.input", false, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.script);
        load("/Levels/puddles/two_ways_round");
        auto* valve = dynamic_cast<Kessel::YSwitch*>(world->findObject("valve"));
        Kessel::Spout* left = spout("left_pipe");
        Kessel::Spout* right = spout("right_pipe");
        ASSERT_TRUE(valve && left && right);
        // The pipes hold nothing of their own: all they pour comes through the valve.
        EXPECT_TRUE(left->mParticleQueue.empty());
        EXPECT_TRUE(right->mParticleQueue.empty());

        Script const script = KesselTest::readScript(kContent + "/Levels/puddles/" + c.script);
        size_t leftMost = 0;
        size_t rightMost = 0;
        OstraTest::captureLog(
            [&] {
                KesselTest::replayScript(*world, script, script.frames, [&] {
                    leftMost = std::max(leftMost, left->mParticleQueue.size());
                    rightMost = std::max(rightMost, right->mParticleQueue.size());
                    return world->mGameState->isGameWon() || world->mGameState->isGameOver();
                });
            },
            Ostra::Logger::SV_FATAL);
        EXPECT_EQ(valve->mYSwitchPosition, !c.valveLeft);
        EXPECT_EQ(world->mGameState->isGameWon(), c.won);
        if (c.won) {
            EXPECT_GT(leftMost, 0u);
            EXPECT_EQ(rightMost, 0u);
            EXPECT_GE(world->mGameState->mGoals[0].amount, 20.0f);
        } else {
            EXPECT_EQ(leftMost, 0u);
            EXPECT_GT(rightMost, 0u);
            EXPECT_TRUE(world->mGameState->isGameOver());
            EXPECT_EQ(world->mGameState->mLossReason, 1);
            EXPECT_EQ(world->mGameState->mGoals[0].amount, 0.0f);
            EXPECT_EQ(world->mFluids->getParticlesForFluid(KesselConstants::FT_WATER)->mLiveCount, 0);
        }
    }
}

// The second character's pond falls down a chute past a ledge of algae: the
// solution's poison nibbles it on its way, each drop that touches it eating
// the newest of the hider's cells, which leaves the grid with its dot and
// starts the eating sound. Played only until the first bite.
TEST_F(KesselLevelReplayTest, ThePondsPoisonNibblesTheAlgaeLedgeOnItsWayDown)
{
    load("/Levels/sludge/green_pond");
    auto* hider = dynamic_cast<Kessel::AlgaeHider*>(world->findObject("algae"));
    ASSERT_NE(hider, nullptr);
    std::vector<Kessel::GridCell> const held = hider->mAlgaeCells;
    ASSERT_FALSE(held.empty());
    for (Kessel::GridCell const& cell : held) {
        ASSERT_EQ(world->mAlgaeDots.count(cell), 1u) << cell.x << "," << cell.y;
    }

    Script const script = KesselTest::readScript(kContent + "/Levels/sludge/green_pond.input");
    OstraTest::captureLog(
        [&] {
            KesselTest::replayScript(*world, script, script.frames,
                                     [&] { return hider->mAlgaeCells.size() < held.size(); });
        },
        Ostra::Logger::SV_FATAL);
    ASSERT_LT(hider->mAlgaeCells.size(), held.size()) << "the poison never reached the algae";
    EXPECT_FALSE(world->mGameState->isGameWon()) << "the algae are eaten on the way, before the goal fills";
    for (size_t i = hider->mAlgaeCells.size(); i < held.size(); ++i) {
        Kessel::GridCell const& eaten = held[i];
        EXPECT_EQ(world->mMaterialGrid->get(eaten.x, eaten.y).material, KesselConstants::MT_EMPTY);
        EXPECT_EQ(world->mAlgaeDots.count(eaten), 0u);
    }
    ASSERT_GE(world->mAlgaeSoundVolumes.size(), 2u);
    EXPECT_GT(world->mAlgaeSoundVolumes[1], 0.0f);
}

// The secret spring's balloon hangs on its tap over the bobber's cup, and
// the bobber can get no other water. The script's first tap on it only frees
// it from the tap; it drops into the cup, and the second tap bursts it there:
// the game state records a pop by the finger, and the water saves the
// bobber. Without those two taps (the script's only touches on the right half
// of the view) the level is still won, but the balloon hangs on and the star
// is lost.
TEST_F(KesselLevelReplayTest, TheSpringsBalloonIsTappedLooseThenBurstOverItsBobber)
{
    Script const solution = KesselTest::readScript(kContent + "/Levels/fist_full_of_nothing.input");
    ASSERT_EQ(solution.expect, "won, stars 1");
    Script leftAlone = solution;
    leftAlone.events.erase(std::remove_if(leftAlone.events.begin(), leftAlone.events.end(),
                                          [](KesselTest::ScriptEvent const& e) { return e.x > 160.0f; }),
                           leftAlone.events.end());
    ASSERT_EQ(leftAlone.events.size() + 4, solution.events.size()) << "two taps: four touches";

    struct Case {
        char const* name;
        Script const* script;
        bool popped;
    };
    Case const cases[] = {{"the solution", &solution, true}, {"the balloon left alone", &leftAlone, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        load("/Levels/fist_full_of_nothing");
        auto* balloon = dynamic_cast<Kessel::WaterBalloon*>(world->findObject("balloon"));
        Kessel::InteractiveObject* bobber = world->findObject("bobber");
        ASSERT_TRUE(balloon && bobber);
        ASSERT_NE(balloon->mSpout, nullptr) << "it hangs on its tap";
        Ostra::Vector2 const cup = bobber->getWorldPosition();

        bool freed = false;
        Ostra::Vector2 last;
        size_t stored = 0;
        OstraTest::captureLog(
            [&] {
                KesselTest::replayScript(*world, *c.script, c.script->frames, nullptr, [&](int) {
                    // Looked up each frame: a popped balloon is removed.
                    auto* live = dynamic_cast<Kessel::WaterBalloon*>(world->findObject("balloon"));
                    if (live && !live->mDead) {
                        freed = freed || live->mSpout == nullptr;
                        last = live->getWorldPosition();
                        stored = live->mStoredParticles.size();
                    }
                });
            },
            Ostra::Logger::SV_FATAL);

        EXPECT_TRUE(world->mGameState->isGameWon()) << "loss reason " << world->mGameState->mLossReason;
        auto const& pops = world->mGameState->mBalloonPops;
        if (c.popped) {
            EXPECT_TRUE(freed) << "the first tap frees it";
            EXPECT_EQ(stored, 30u) << "all the tap's water";
            ASSERT_EQ(pops.size(), 1u);
            EXPECT_EQ(pops.begin()->first, "balloon");
            EXPECT_EQ(pops.begin()->second, Kessel::WaterBalloon::BALLOON_POP_TAP);
            EXPECT_LT((last - cup).length(), 3.0f) << "burst in the cup, not on its way down";
            EXPECT_EQ(world->mGameState->getNumSecondaryGoalSuccesses(-1), 1) << "the bobber saved";
        } else {
            EXPECT_FALSE(freed);
            EXPECT_TRUE(pops.empty());
            ASSERT_EQ(balloon, world->findObject("balloon"));
            EXPECT_NE(balloon->mSpout, nullptr);
            EXPECT_EQ(world->mGameState->getNumSecondaryGoalSuccesses(-1), 0) << "no water reaches the cup";
        }
    }
}

// A test level's find lies in dirt off the water's way; its script digs the
// pond down to the goal and then digs down through the find. In a world that
// makes collectibles, the find is uncovered, reports itself once, and the
// world answers with its burst at the find and one record for the play
// screen (its number, new, where, how big); it fades and is gone, and the
// level is won. With the play screen's setting no collectible is made, and
// the same digging finds nothing.
TEST_F(KesselLevelReplayTest, AFindDugFreeIsReportedOnceWithItsBurstAndRecord)
{
    struct Finds {
        std::vector<World::CollectibleCollectedParameters> records;
        void onFind(void* data) { records.push_back(*static_cast<World::CollectibleCollectedParameters*>(data)); }
    };
    Script const script = KesselTest::readScript(kTestLevels + "/buried_find.input");
    ASSERT_EQ(script.expect, "won");
    for (bool noCollectibles : {false, true}) {
        SCOPED_TRACE(noCollectibles ? "the play screen's setting" : "collectibles made");
        load("/buried_find", noCollectibles);
        auto* find = dynamic_cast<Kessel::Collectible*>(world->findObject("find"));
        Finds finds;
        world->mCollectibleCallback = Ostra::makeCallback(&finds, &Finds::onFind);
        if (noCollectibles) {
            EXPECT_EQ(find, nullptr);
        } else {
            ASSERT_NE(find, nullptr);
            EXPECT_EQ(find->mExposed, Kessel::Collectible::EXPOSED_HIDDEN);
            EXPECT_EQ(find->mCollectibleID, 1);
        }
        Ostra::Vector2 const at = find ? find->getWorldPosition() : Ostra::Vector2();

        bool burstSet = false;
        bool burstFired = false;
        OstraTest::captureLog(
            [&] {
                KesselTest::replayScript(*world, script, script.frames, nullptr, [&](int) {
                    burstSet = burstSet || world->mCollectBurstDelay > 0;
                    burstFired = burstFired || (burstSet && world->mCollectBurstDelay == -1);
                });
            },
            Ostra::Logger::SV_FATAL);

        EXPECT_TRUE(world->mGameState->isGameWon()) << "loss reason " << world->mGameState->mLossReason;
        EXPECT_EQ(world->findObject("find"), nullptr);
        if (noCollectibles) {
            EXPECT_TRUE(finds.records.empty());
            EXPECT_FALSE(burstSet);
            continue;
        }
        ASSERT_EQ(finds.records.size(), 1u);
        World::CollectibleCollectedParameters const& record = finds.records[0];
        EXPECT_EQ(record.collectibleID, 1);
        EXPECT_FALSE(record.ghost);
        EXPECT_FALSE(record.grumboMode);
        EXPECT_EQ(record.position, at);
        EXPECT_GT(record.spriteSize.X, 0.0f);
        EXPECT_GT(record.spriteSize.Y, 0.0f);
        EXPECT_TRUE(burstFired);
        EXPECT_EQ(world->mCollectBurstPos, at);
    }
}

// The grate buried in the blast cellar (super_c), off the way down: a
// channel dug from the pond's plug to it brings water onto its mouth, which
// wakes it, and through it, which counts; 7.5 s of play after the first drop
// through, the hidden level starts as the game starts any level: from its
// row of the seed database (the secret pack's, locked), onto the play
// screen. Its script digs only the way down and never wakes the grate.
TEST_F(KesselLevelReplayTest, TheBlastCellarsGrateStartsTheHiddenLevel)
{
    // The level start's state and screen queue, fresh and left fresh.
    struct Fresh {
        Fresh()
        {
            Kessel::GameSettings::resetForTests();
            Ostra::ScreenManager::resetForTests();
            // Pushes are queued only while some loader can make screens; this one makes none.
            Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback([](void*) {}), 1);
        }
        ~Fresh()
        {
            Ostra::ScreenManager::resetForTests();
            Kessel::GameSettings::resetForTests();
        }
    } const fresh;
    load("/Levels/super_c");
    // Opened after the load, which looks the level's storyline up in a database of its own and closes it.
    KesselTest::SeededDatabase database;
    Kessel::Spout* grate = spout("grate");
    ASSERT_NE(grate, nullptr);
    EXPECT_NE(grate->mFileName.find("quorrel_drain.hs"), std::string::npos);
    ASSERT_TRUE(grate->mIsQuorrelous);
    ASSERT_EQ(grate->mQuorrelShapeIndex, 1) << "the grate's mouth";

    // A stroke from the plug down and left to just above the grate, two
    // cells a move, one move every two frames, in view points (4 a cell).
    Script dig;
    auto at = [](Ostra::Vector2 const& cell) { return cell * 4.0f + Ostra::Vector2(2.0f, 2.0f); };
    Ostra::Vector2 const from(38.0f, 29.0f);
    Ostra::Vector2 const to(17.0f, 57.0f);
    int const moves = 18;
    for (int i = 0; i <= moves; ++i) {
        Ostra::Vector2 const point = at(from + (to - from) * (static_cast<float>(i) / moves));
        dig.events.push_back({20 + 2 * i, 0, i == 0 ? "down" : "move", point.X, point.Y});
    }
    dig.events.push_back({22 + 2 * moves, 0, "up", at(to).X, at(to).Y});

    auto started = [] {
        for (Ostra::ScreenManager::ScreenOperationDetails const& op : Ostra::ScreenManager::mPrepList) {
            if (op.screenName == Kessel::SCREEN_PLAY) {
                return &op;
            }
        }
        return static_cast<Ostra::ScreenManager::ScreenOperationDetails const*>(nullptr);
    };
    bool woke = false;
    bool counted = false;
    float timerBeforeStart = 0.0f;
    OstraTest::captureLog(
        [&] {
            KesselTest::replayScript(*world, dig, 60 * 20, [&] { return started() != nullptr; }, [&](int) {
                woke = woke || grate->mQuorrelTriggered;
                counted = counted || grate->mQuorrelCount > 0;
                timerBeforeStart = grate->mQuorrelTimer;
            });
        },
        Ostra::Logger::SV_FATAL);
    ASSERT_TRUE(woke) << "no drop reached the grate's mouth";
    ASSERT_TRUE(counted) << "no drop went through the grate";
    auto const* push = started();
    ASSERT_NE(push, nullptr) << "the hidden level never started";
    EXPECT_EQ(push->properties.getValueForKey("Level")->asString(), "/Levels/_kip_test_3_quorrel.png");
    EXPECT_EQ(grate->mQuorrelTimer, -1e7f) << "once only";
    // Not before 7.5 s of steps after the first drop through, and in the
    // frame whose steps (one or two of 1/60 s) make them up.
    EXPECT_LT(timerBeforeStart, 7.5f);
    EXPECT_GT(timerBeforeStart, 7.5f - 2.0f * KesselConstants::PhysicsUpdateRate - 1e-3f);
    EXPECT_EQ(Kessel::GameSettings::currentLevelName, "Hidden Stars");
    EXPECT_EQ(Kessel::GameSettings::currentLevelPackName, "LP_SECRET");
    EXPECT_TRUE(Kessel::GameSettings::currentLevelIsSecret);
    EXPECT_EQ(Kessel::GameSettings::currentStoryline, KesselConstants::ST_MUDLIN);
    EXPECT_FALSE(world->mGameState->isGameWon()) << "the way down was never dug";

    // The solution digs only the way down: the grate never wakes. The load
    // looks the storyline up in a database of its own, under the same key.
    Ostra::ScreenManager::mPrepList.clear();
    Ostra::DatabaseManager::closeDatabase(Kessel::DB::kSaveDatabaseKey);
    load("/Levels/super_c");
    grate = spout("grate");
    ASSERT_NE(grate, nullptr);
    Script const solution = KesselTest::readScript(kContent + "/Levels/super_c.input");
    playToTheEnd(solution);
    EXPECT_TRUE(world->mGameState->isGameWon());
    EXPECT_FALSE(grate->mQuorrelTriggered);
    EXPECT_EQ(grate->mQuorrelCount, 0);
    EXPECT_EQ(started(), nullptr);
}

// Same script, same world: the second run is played while the C library's
// generator is reseeded and drawn from at every frame (as the sound manager,
// emitters and screens do), and with extra effect particles spawned; the fluids, cells, objects and verdict still match the
// first run's bit for bit at the end.
TEST_F(KesselLevelReplayTest, TwoRunsOfEachScriptEndBitIdenticalWhateverElseDrawsRandomNumbers)
{
    for (LevelScript const& s : levelScripts()) {
        SCOPED_TRACE(s.file);
        Script const script = KesselTest::readScript(s.file);
        std::vector<float> runs[2];
        for (int run = 0; run < 2; ++run) {
            std::srand(run == 0 ? 1u : 977u);
            load(s.level);
            OstraTest::captureLog(
                [&] {
                    KesselTest::replayScript(*world, script, script.frames, nullptr, [&](int frame) {
                        if (run == 0) {
                            return;
                        }
                        for (int k = 0; k < frame % 7; ++k) {
                            (void)std::rand();
                        }
                        if (frame % 5 == 0) {
                            world->makeQuorrelBabySplash(world->mBounds.Min + Ostra::Vector2(2.0f, 2.0f));
                        }
                    });
                },
                Ostra::Logger::SV_FATAL);
            runs[run] = KesselTest::worldSnapshot(*world);
        }
        ASSERT_EQ(runs[0].size(), runs[1].size());
        EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(float)), 0);
    }
}

// The world's streams: fixed from their seed, restarted by a load, apart
// from rand(), and handed back when a world goes.
TEST(KesselRandomTest, StreamsAreTheWorldsOwnAndRestartWithEachLoad)
{
    Kessel::WorldRandom a(42);
    Kessel::WorldRandom b(42);
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i) {
        int const x = a.next();
        ASSERT_EQ(x, b.next());
        ASSERT_GE(x, 0);
        ASSERT_LE(x, Kessel::WorldRandom::kMax);
        first.push_back(x);
    }
    // Both halves of the range and odd and even values turn up.
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](int x) { return x > Kessel::WorldRandom::kMax / 2; }));
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](int x) { return x < Kessel::WorldRandom::kMax / 2; }));
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](int x) { return x % 2 == 1; }));
    a.seed(42);
    EXPECT_EQ(a.next(), first[0]);

    std::srand(5);
    int const plain = std::rand();
    std::srand(5);
    EXPECT_EQ(Kessel::simRand(), plain);  // no world: rand()
    std::vector<int> sim;
    {
        Kessel::WorldRandomStreams streams;
        for (int i = 0; i < 4; ++i) {
            std::srand(unsigned(i));  // the C library's seed makes no difference
            sim.push_back(Kessel::simRand());
            (void)Kessel::effectRand();
        }
        streams.restart();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Kessel::simRand(), sim[size_t(i)]);
        }
        {
            Kessel::WorldRandomStreams inner;  // a newer world's streams are the live ones
            inner.restart();
            EXPECT_EQ(Kessel::simRand(), sim[0]);
        }
        streams.restart();
        EXPECT_EQ(Kessel::simRand(), sim[0]);  // handed back to the older world
    }
    std::srand(5);
    EXPECT_EQ(Kessel::simRand(), plain);
}

}  // namespace
