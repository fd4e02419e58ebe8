// The earlier game's shipped level scripts replayed at world level: every
// script (a level's solution and its further runs, such as a loss) ends as
// its header says; the y-switch of puddles/two_ways_round really routes the
// pond to one pipe; and the same script played twice gives the same world bit
// for bit, however much else draws random numbers or spawns effects in between.
#include "KesselLevelReplay.h"
#include "KesselManagersFixture.h"
#include "KesselSeedDatabase.h"
#include "LogCapture.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/objects/KesselYSwitch.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/world/KesselRandom.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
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

// A level script: "/Levels/<pack>/<name>" (or "/Levels/<name>") and the script's file.
struct LevelScript {
    std::string level;
    std::string file;
};

// Every level script: those of the pack folders and those beside them (the
// secret levels and the sample level).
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
    // brings them in when it stages no introduction.
    World& load(std::string const& level)
    {
        world.reset();
        Kessel::GameSettings::currentStoryline = storylineOf(level);
        world = std::make_unique<World>(0.8f, World::maxGridWidthForScreen(320.0f, 480.0f));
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
