// The earlier game's shipped levels (Content/Kessel/Levels/<pack>/, made by
// tools/make_kessel_demo_levels.py): every level that the seed database lists
// loads in the real world, in the normal and the platinum layout, with its
// image, meta file and every object definition found and nothing reported
// missing or refused; together the levels use every object kind and all five
// fluids; and each has a scripted solution beside it.
#include "earlier_game/objects/KesselAlgaeHider.h"
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselFan.h"
#include "earlier_game/objects/KesselIcyHot.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/world/KesselGameState.h"
#include "earlier_game/world/KesselWorld.h"

#include "KesselLevelReplay.h"
#include "KesselManagersFixture.h"
#include "KesselSeedDatabase.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include <fstream>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Kessel::InteractiveObject;
using Kessel::World;

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel";

// The level files of the seed database's LevelInfo rows, in their order.
std::vector<std::string> seedLevels()
{
    std::vector<std::string> levels;
    std::string const sql = KesselTest::seedSql();
    std::regex const file("'(/Levels/[A-Za-z0-9_/]+)'");
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), file); it != std::sregex_iterator(); ++it) {
        std::string const name = (*it)[1];
        bool seen = false;
        for (std::string const& l : levels) {
            seen = seen || l == name;
        }
        if (!seen) {
            levels.push_back(name);
        }
    }
    return levels;
}

// What a level's objects are, as the pack-wide check counts them.
std::set<std::string> kindsOf(World const& world)
{
    std::set<std::string> kinds;
    for (InteractiveObject* object : world.mObjects) {
        switch (object->mObjectType) {
        case Kessel::OT_SPOUT: {
            auto const* spout = dynamic_cast<Kessel::Spout const*>(object);
            if (spout && spout->mSpoutType == Kessel::Spout::SPOUT_DRAIN) {
                kinds.insert("drain");
            } else {
                kinds.insert("spout");
            }
            break;
        }
        case Kessel::OT_BOBBER: {
            auto const* bobber = dynamic_cast<Kessel::StarSeed const*>(object);
            kinds.insert("bobber");
            if (bobber && bobber->mStarType == 3) {
                kinds.insert("teleporting bobber");
            } else if (bobber && (bobber->mStarType == 1 || bobber->mStarType == 2)) {
                kinds.insert("platinum bobber");
            }
            break;
        }
        case Kessel::OT_BOMB: kinds.insert("bomb"); break;
        case Kessel::OT_SWITCH: kinds.insert("switch"); break;
        case Kessel::OT_COLLECTIBLE: kinds.insert("collectible"); break;
        case Kessel::OT_CONVERTER: kinds.insert("fluid converter"); break;
        case Kessel::OT_ICY_HOT: {
            auto const* icyHot = dynamic_cast<Kessel::IcyHot const*>(object);
            if (icyHot) {
                kinds.insert(icyHot->mTemperatureType == Kessel::IcyHot::TEMPERATURE_COLD ? "cold emitter"
                                                                                          : "hot emitter");
            }
            break;
        }
        case Kessel::OT_FLOATER: kinds.insert("floater"); break;
        case Kessel::OT_WATER_BALLOON: kinds.insert("balloon"); break;
        case Kessel::OT_ALGAE_HIDER: kinds.insert("algae hider"); break;
        case Kessel::OT_FAN: {
            auto const* fan = dynamic_cast<Kessel::Fan const*>(object);
            if (fan) {
                kinds.insert(fan->mIsVacuum ? "pump" : "fan");
            }
            break;
        }
        case Kessel::OT_Y_SWITCH: kinds.insert("y-switch"); break;
        default:
            if (dynamic_cast<Kessel::DirtyWall const*>(object)) {
                kinds.insert("dirty wall");
            }
            break;
        }
    }
    return kinds;
}

// The log lines that name content a level asks for itself and does not find,
// or a wiring the loader refused.
std::vector<std::string> levelFaults(std::string const& log)
{
    std::vector<std::string> faults;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        bool const missing = line.find("missing content") != std::string::npos &&
                             (line.find("/Objects/") != std::string::npos || line.find("/Levels/") != std::string::npos ||
                              line.find("object definition") != std::string::npos);
        bool const refused = line.find("refused") != std::string::npos;
        bool const plain = line.find("made as a plain object") != std::string::npos;
        // A level asking an object for a sprite its definition lacks.
        bool const spriteSkipped = line.find(" sprite ") != std::string::npos && line.find("skipped") != std::string::npos;
        if (missing || refused || plain || spriteSkipped) {
            faults.push_back(line);
        }
    }
    return faults;
}

class KesselLevelsTest : public KesselTest::ManagersFixture {
protected:
    void SetUp() override
    {
        ManagersFixture::SetUp();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kContent, 1);
    }

    // Loads `level` (the database's name, without extension); the log of the load.
    std::string load(std::string const& level, bool platinum)
    {
        world = std::make_unique<World>(0.8f, World::maxGridWidthForScreen(320.0f, 480.0f));
        world->mAlternateLayout = platinum;
        done = 0;
        return OstraTest::captureLog([&] {
            world->loadLevel(level + ".png", Ostra::makeCallback(this, &KesselLevelsTest::onLoaded));
        });
    }
    void onLoaded(void*) { ++done; }

    // One drawn frame of 1/60 s as the play screen runs it: the frame's
    // fixed steps between its pre- and post-update.
    void playFrame() { KesselTest::playFrame(*world, accumulator); }

    std::unique_ptr<World> world;
    int done = 0;
    float accumulator = 0.0f;
};

TEST_F(KesselLevelsTest, SeedDatabaseListsTheDemoLevels)
{
    // The secret levels sit at the paths the main menu's hidden sequences
    // start, and the hidden one at the path the blast cellar's grate starts.
    std::vector<std::string> const expected = {
        "/Levels/puddles/first_drip",  "/Levels/puddles/down_the_chute", "/Levels/puddles/two_ways_round",
        "/Levels/puddles/puddle_bonus", "/Levels/caverns/echo_hall",      "/Levels/caverns/long_drop",
        "/Levels/sludge/green_pond",    "/Levels/fist_full_of_nothing",   "/Levels/super_c",
        "/Levels/_kip_test_3_quorrel",  "/Levels/lost/sunken_steps",      "/Levels/lost/crooked_well",
        "/Levels/lost/lost_bonus",
        "/Levels/quorrel/ten_little_bobbers", "/Levels/quorrel/poison_well", "/Levels/quorrel/hopping_lights"};
    EXPECT_EQ(seedLevels(), expected);
}

// Rows of the seed database for a query, each row's columns as text.
std::vector<std::vector<std::string>> seedRows(char const* query)
{
    OstraTest::TempDir dir;
    std::string const path = dir.file("seed.db");
    std::vector<std::vector<std::string>> rows;
    if (!KesselTest::buildDatabase(path, KesselTest::seedSql())) {
        ADD_FAILURE() << "the seed SQL does not run";
        return rows;
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, query, -1, &statement, nullptr), SQLITE_OK) << query;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            unsigned char const* text = sqlite3_column_text(statement, c);
            row.push_back(text ? reinterpret_cast<char const*>(text) : "");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// A pack's bonus level opens once every other level of the pack holds three
// stars: it starts locked, and each of those levels has a solution that wins
// with three stars, so a player who plays as the scripts do reaches it (the
// Lost storyline's chest among them).
TEST(KesselSeedLevelsTest, EveryBonusLevelOpensToAPlayerWhoPlaysAsTheScripts)
{
    auto const bonuses = seedRows(
        "SELECT LevelInfo.PackName, LevelInfo.Unlocked, LevelPackInfo.Storyline FROM LevelInfo, LevelPackInfo "
        "WHERE LevelInfo.IsBonus = 1 AND LevelInfo.PackName = LevelPackInfo.PackName");
    std::set<std::string> storylines;
    for (auto const& bonus : bonuses) {
        SCOPED_TRACE(bonus[0]);
        storylines.insert(bonus[2]);
        EXPECT_EQ(bonus[1], "0");
        std::string const query =
            "SELECT Filename FROM LevelInfo WHERE IsBonus = 0 AND PackName = '" + bonus[0] + "'";
        auto const levels = seedRows(query.c_str());
        EXPECT_FALSE(levels.empty());
        for (auto const& level : levels) {
            EXPECT_EQ(KesselTest::readScript(kContent + level[0] + ".input").expect, "won, stars 3") << level[0];
        }
    }
    EXPECT_TRUE(storylines.count("0")) << "the first pack's bonus level";
    EXPECT_TRUE(storylines.count("2")) << "the Lost storyline's chest";
}

// The main menu's hidden sequences start "/Levels/fist_full_of_nothing" and
// "/Levels/super_c": both are levels of the secret pack, open, and won by
// their scripts.
TEST(KesselSeedLevelsTest, TheHiddenSequencesStartSecretLevelsWithWinningScripts)
{
    for (char const* file : {"/Levels/fist_full_of_nothing", "/Levels/super_c"}) {
        SCOPED_TRACE(file);
        std::string const query =
            std::string("SELECT PackName, Unlocked FROM LevelInfo WHERE Filename = '") + file + "'";
        auto const rows = seedRows(query.c_str());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], "LP_SECRET");
        EXPECT_EQ(rows[0][1], "1");
        EXPECT_EQ(KesselTest::readScript(kContent + file + ".input").expect.rfind("won", 0), 0u);
    }
}

TEST_F(KesselLevelsTest, EveryListedLevelLoadsCompletelyAndThePackUsesEveryKindAndFluid)
{
    std::set<std::string> kinds;
    std::set<int> fluids;
    std::vector<std::string> const levels = seedLevels();
    ASSERT_FALSE(levels.empty());
    for (std::string const& level : levels) {
        for (bool platinum : {false, true}) {
            SCOPED_TRACE(level + (platinum ? " (platinum layout)" : ""));
            std::string const log = load(level, platinum);
            EXPECT_EQ(done, 1);
            EXPECT_FALSE(world->mLevelImageMissing);
            EXPECT_FALSE(world->mMetaFileMissing);
            EXPECT_FALSE(world->mObjectLoadFailed);
            EXPECT_EQ(levelFaults(log), std::vector<std::string>()) << log;
            // The whole 320 x 480 view: 80 columns, 120 rows.
            ASSERT_NE(world->mMaterialGrid, nullptr);
            EXPECT_EQ(world->mMaterialGrid->getWidth(), 80);
            EXPECT_EQ(world->mMaterialGrid->getHeight(), 120);
            // Every meta-file entry the layout keeps became a finished object
            // (plus the second character's food on its levels, and the room's
            // spout where there is a room).
            size_t const roomSpouts = static_cast<size_t>(
                std::count_if(world->mObjects.begin(), world->mObjects.end(),
                              [](InteractiveObject* o) { return std::string(o->getName()) == "MUDLIN_SPOUT"; }));
            bool const room = world->mMarkerPoint.X != -1.0f || world->mMarkerPoint.Y != -1.0f;
            EXPECT_EQ(roomSpouts, room ? 1u : 0u);
            EXPECT_EQ(world->mObjects.size(),
                      world->mObjectEntries.size() + (world->mGrumboFood ? 1u : 0u) + roomSpouts);
            for (InteractiveObject* object : world->mObjects) {
                EXPECT_FALSE(object->mLoadFailed) << object->getName() << " " << object->mFileName;
            }
            // A level the player can win: the room's spout counting what the
            // goal's intake catches, or bobbers alone.
            EXPECT_TRUE(!world->mGoalSpouts.empty() || !world->mStarSeeds.empty());
            std::set<std::string> const here = kindsOf(*world);
            kinds.insert(here.begin(), here.end());
            for (int fluid = 0; fluid < KesselConstants::NUM_FLUID_TYPES; ++fluid) {
                if (world->mFluids->getParticlesForFluid(fluid)->mLiveCount > 0) {
                    fluids.insert(fluid);
                }
            }
        }
        std::ifstream script(kContent + level + ".input");
        EXPECT_TRUE(script.good()) << level << ".input";
    }
    std::set<std::string> const everyKind = {
        "spout",         "drain",    "y-switch",        "bobber",      "teleporting bobber", "platinum bobber",
        "bomb",          "switch",   "collectible",     "fluid converter", "hot emitter",    "cold emitter",
        "floater",       "balloon",  "algae hider",     "dirty wall",  "fan",                "pump"};
    for (std::string const& kind : everyKind) {
        EXPECT_EQ(kinds.count(kind), 1u) << "no level uses a " << kind;
    }
    EXPECT_EQ(fluids, (std::set<int>{0, 1, 2, 3, 4}));
}

// The scripted solutions are in the player's form: non-decreasing frames,
// known events, points inside the 320 x 480 view, every finger lifted.
TEST_F(KesselLevelsTest, ScriptedSolutionsAreWellFormed)
{
    for (std::string const& level : seedLevels()) {
        SCOPED_TRACE(level);
        KesselTest::Script const script = KesselTest::readScript(kContent + level + ".input");
        int const frames = script.frames;
        ASSERT_FALSE(script.events.empty());
        int lastFrame = 0;
        std::set<int> down;
        for (KesselTest::ScriptEvent const& e : script.events) {
            EXPECT_GE(e.frame, lastFrame) << e.frame;
            EXPECT_TRUE(e.x >= 0.0f && e.x < 320.0f && e.y >= 0.0f && e.y < 480.0f) << e.x << "," << e.y;
            if (e.kind == "down") {
                EXPECT_EQ(down.count(e.finger), 0u) << e.frame;
                down.insert(e.finger);
            } else if (e.kind == "move") {
                EXPECT_EQ(down.count(e.finger), 1u) << e.frame;
            } else {
                ASSERT_EQ(e.kind, "up") << e.frame;
                EXPECT_EQ(down.erase(e.finger), 1u) << e.frame;
            }
            lastFrame = e.frame;
        }
        EXPECT_TRUE(down.empty());
        // The run lasts past the last touch; a solution wins inside twenty
        // seconds of play, and the program's run adds the results' delay.
        EXPECT_GT(frames, lastFrame);
        EXPECT_LE(frames, 25 * 60);
    }
}

// Each level's script, replayed at world level as the play screen drives the
// world (touches into its touch entry at the view's cells, the drawn frames'
// fixed steps), wins the level within its frames and never loses it.
TEST_F(KesselLevelsTest, ScriptedSolutionsWinInTheWorld)
{
    // The Quorrel storyline's levels are played in their platinum layout,
    // their special bobbers brought in as the play screen brings them in
    // when it stages no introduction.
    std::set<std::string> quorrel;
    for (auto const& row : seedRows("SELECT LevelInfo.Filename FROM LevelInfo JOIN LevelPackInfo ON "
                                    "LevelInfo.PackName = LevelPackInfo.PackName WHERE LevelPackInfo.Storyline = 3")) {
        quorrel.insert(row.at(0));
    }
    for (std::string const& level : seedLevels()) {
        SCOPED_TRACE(level);
        struct Storyline {
            explicit Storyline(bool q)
            {
                Kessel::GameSettings::currentStoryline = q ? KesselConstants::ST_QUORREL : KesselConstants::ST_MUDLIN;
            }
            ~Storyline() { Kessel::GameSettings::currentStoryline = KesselConstants::ST_MUDLIN; }
        } const storyline(quorrel.count(level) > 0);
        load(level, false);
        ASSERT_EQ(done, 1);
        for (Kessel::StarSeed* bobber : world->mPlatinumBobbers) {
            if (quorrel.count(level)) {
                bobber->triggerPlatinumLightIntro(1.0f);
            }
        }
        KesselTest::Script const script = KesselTest::readScript(kContent + level + ".input");
        bool won = false;
        bool lost = false;
        OstraTest::captureLog([&] {
            KesselTest::replayScript(*world, script, script.frames, [&] {
                won = world->mGameState->isGameWon();
                lost = world->mGameState->isGameOver();
                return won || lost;
            });
        }, Ostra::Logger::SV_FATAL);
        float const arrived = world->mGameState->mGoals.empty() ? -1.0f : world->mGameState->mGoals[0].amount;
        EXPECT_TRUE(won) << "loss reason " << world->mGameState->mLossReason << ", arrived at the goal " << arrived;
        EXPECT_FALSE(lost);
    }
}

// A level whose water comes only from steam that an icicle catches has a
// supply: it is not lost while the steam waits under the hall.
TEST_F(KesselLevelsTest, SteamAndAnIcicleAreASupplyOfWater)
{
    load("/Levels/caverns/echo_hall", false);
    ASSERT_EQ(done, 1);
    ASSERT_FALSE(world->mIcyHots.empty());
    OstraTest::captureLog([&] {
        for (int frame = 0; frame < 120; ++frame) {
            playFrame();
        }
    }, Ostra::Logger::SV_FATAL);
    EXPECT_FALSE(world->mGameState->isGameOver()) << "loss reason " << world->mGameState->mLossReason;
    EXPECT_EQ(world->mFluids->getParticlesForFluid(KesselConstants::FT_WATER)->mLiveCount, 0);
}

}  // namespace
