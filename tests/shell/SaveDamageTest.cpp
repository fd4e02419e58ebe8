// Saves damaged in ways SQLite's own checks cannot see, each made from the
// shipped seed by the test with its own connection, then started as the
// program starts (install and upgrade with the shipped step scripts, the
// save watch) and a level won through the real results path:
//  - one the game's statements no longer fit (a column renamed, a table gone
//    under a failed upgrade step, the level rows emptied) is kept aside at
//    start and the seed takes its place, so the win is stored and the player
//    hears of the kept copy;
//  - one that has lost some level rows (the played level's among them) gets
//    them back as the seed has them, keeps the rest of its progress and
//    stores the win;
//  - one that refuses the result's writes (a trigger's abort, the level's row
//    deleted while it is played) stores nothing of the win, says so in the
//    log, keeps nothing to try again and has the player told.
#include "SaveDatabaseInstall.h"
#include "SaveWriteWatch.h"

#include "../game/screens/MenuScreenFixture.h"
#include "LogCapture.h"
#include "game/screens/Screen_Game.h"
#include "game/screens/LevelOutcome.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace GS = Tarrow::GameSettings;
using Ostra::ScreenManager;

char const* const kLevel = "/Tarrow/Levels/springs_01";

enum class Outcome {
    KeptAside,     // start-up keeps the save aside and the seed takes the win
    RowsRestored,  // start-up brings the lost rows back and the save takes the win
    Refused,       // the save refuses the win
};

struct Damage {
    char const* name;
    char const* damage;       // run on the save before the program starts
    char const* whilePlayed;  // run by another program once the level is up; null: nothing
    Outcome outcome;
    char const* keptShows;    // a statement the kept copy still answers as the damage left it
    char const* keptAnswer;
};

Damage const kDamages[] = {
    {"ColumnRenamed", "ALTER TABLE LevelInfo RENAME COLUMN Stars TO Starz", nullptr, Outcome::KeptAside,
     "SELECT count(*) FROM pragma_table_info('LevelInfo') WHERE name = 'Starz'", "1"},
    // Step 4_5 writes to the level rows: it fails, and the save stays at version 4.
    {"VersionThreeWithoutLevelInfo",
     "UPDATE Settings SET Value = '3' WHERE Name = 'DatabaseVersion'; DROP TABLE LevelInfo", nullptr,
     Outcome::KeptAside,
     "SELECT count(*) FROM sqlite_master WHERE name = 'LevelInfo'", "0"},
    {"LevelRowsDeleted", "DELETE FROM LevelInfo", nullptr, Outcome::KeptAside, "SELECT count(*) FROM LevelInfo",
     "0"},
    {"SomeLevelRowsDeleted", "DELETE FROM LevelInfo WHERE PackName = 'LP_ONE'", nullptr, Outcome::RowsRestored,
     nullptr, nullptr},
    {"TriggerAbortsLevelUpdates",
     "CREATE TRIGGER keep_levels BEFORE UPDATE ON LevelInfo BEGIN SELECT RAISE(ABORT, 'levels are fixed'); END",
     nullptr, Outcome::Refused, nullptr, nullptr},
    // Each update runs and is skipped without an error: nothing is stored.
    {"TriggerIgnoresLevelUpdates",
     "CREATE TRIGGER keep_levels BEFORE UPDATE ON LevelInfo BEGIN SELECT RAISE(IGNORE); END", nullptr,
     Outcome::Refused, nullptr, nullptr},
    {"LevelRowDeletedWhilePlayed", "", "DELETE FROM LevelInfo WHERE Filename = '/Tarrow/Levels/springs_01'",
     Outcome::Refused, nullptr, nullptr},
};

void PrintTo(Damage const& damage, std::ostream* out) { *out << damage.name; }

void runSql(std::string const& path, std::string const& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    int const rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string const message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message << " in " << sql;
}

// Column 0 of the first row of `sql` on the file at `path`, through a connection of the test's own.
std::string answer(std::string const& path, std::string const& sql)
{
    std::string out = "<none>";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            unsigned char const* text = sqlite3_column_text(statement, 0);
            out = text ? reinterpret_cast<char const*>(text) : "<null>";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
}

class SaveDamageTest : public MenuTest::MenuScreenTest, public ::testing::WithParamInterface<Damage> {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        if (!sContext) {
            return;
        }
        Tarrow::LevelOutcome::reset();
        // The fixture's own save goes: the one under test is made below.
        Ostra::DatabaseManager::closeAllDatabases();
        mLibrary = mDir.path() + "/library";
        fs::create_directories(mLibrary + "/VALT/Content");
        mSave = mLibrary + "/" + Tarrow::DB::kSaveDatabaseFile;
    }

    static Tarrow::Screen_Game* game()
    {
        return dynamic_cast<Tarrow::Screen_Game*>(ScreenManager::getScreenWithName(Tarrow::ST_GAME));
    }

    // The notices the watch has shown, in order, each taken off the queue as it comes.
    std::vector<std::string> told(Shell::SaveWriteWatch& watch)
    {
        std::vector<std::string> bodies;
        for (int i = 0; i < 4; ++i) {
            ScreenManager::mPrepList.clear();
            if (watch.tellPlayerIfDue()) {
                bodies.push_back(queuedProperties(Tarrow::ST_DIALOGUE).stringForKey("Body"));
            }
        }
        ScreenManager::mPrepList.clear();
        return bodies;
    }

    std::vector<std::string> keptCopies() const
    {
        std::vector<std::string> kept;
        for (auto const& entry : fs::directory_iterator(mLibrary)) {
            std::string const name = entry.path().filename().string();
            if (name.find(".unreadable-") != std::string::npos && name.find("-journal") == std::string::npos) {
                kept.push_back(entry.path().string());
            }
        }
        return kept;
    }

    std::string mLibrary;
    std::string mSave;
};

TEST_P(SaveDamageTest, TheWinIsStoredInAFreshSaveOrThePlayerIsToldItWasNot)
{
    Damage const& c = GetParam();
    std::string const seed = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Data/" + Tarrow::DB::kSaveDatabaseFile;
    ASSERT_TRUE(std::ifstream(std::string(OSTRA_SOURCE_DIR) + "/Content" + kLevel + ".png"));
    fs::copy_file(seed, mSave);
    // Progress on a level the damage leaves alone, which no outcome may lose but a save kept aside.
    std::string const other = " WHERE Filename = '/Tarrow/Levels/caverns_01'";
    runSql(mSave, "UPDATE LevelInfo SET TimesFinished = 7, Stars = 2" + other);
    runSql(mSave, c.damage);
    bool const keptAside = c.outcome == Outcome::KeptAside;

    // Start-up, as the program does it.
    Shell::updateDatabaseAt(mSave, seed, mLibrary + "/VALT/Content");
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mSave, Tarrow::DB::kSaveDatabaseKey));
    Shell::SaveWriteWatch watch(mSave, Tarrow::DB::kSaveDatabaseKey);
    watch.check();

    std::vector<std::string> const kept = keptCopies();
    ASSERT_EQ(kept.size(), keptAside ? 1u : 0u);
    if (keptAside) {
        EXPECT_EQ(watch.keptAside(), kept[0]);
        EXPECT_EQ(answer(kept[0], c.keptShows), c.keptAnswer) << "the kept copy is as the damage left it";
    }

    GS::goPlayLevel(kLevel, true);
    Tarrow::Screen_Game* screen = nullptr;
    for (int i = 0; i < 120 && !screen; ++i) {
        frame();
        Tarrow::Screen_Game* up = game();
        if (up && up->finishedLoading() && !ScreenManager::isTransitioning()) {
            screen = up;
        }
    }
    ASSERT_NE(screen, nullptr) << "the level never became ready";
    if (c.whilePlayed) {
        runSql(mSave, c.whilePlayed);
    }
    std::string const nextUnlockedBefore =
        answer(mSave, "SELECT Unlocked FROM LevelInfo WHERE PackName = 'LP_ONE' ORDER BY ID LIMIT 1 OFFSET 1");

    screen->mWorld->mGameState->mWon = true;
    std::string const log = OstraTest::captureLog(
        [&] {
            for (int i = 0; i < 600 && !screen->mFrozen; ++i) {
                frame();
            }
        },
        Ostra::Logger::SV_INFO);
    ASSERT_TRUE(screen->mFrozen) << "the win never reached the results";
    EXPECT_EQ(Ostra::DatabaseManager::pendingTransactionCount(Tarrow::DB::kSaveDatabaseKey), 0u)
        << "nothing is kept to be tried again";

    std::vector<std::string> const notices = told(watch);
    std::string const row = " FROM LevelInfo WHERE Filename = '" + std::string(kLevel) + "'";
    if (c.outcome != Outcome::Refused) {
        // The fresh or mended save takes the win like any other.
        EXPECT_EQ(notices, keptAside ? std::vector<std::string>{Ostra::TextManager::getString("SAVE_KEPT_ASIDE")}
                                     : std::vector<std::string>{});
        EXPECT_NE(log.find("won, stars"), std::string::npos) << log;
        EXPECT_NE(log.find(", saved\n"), std::string::npos) << log;
        EXPECT_EQ(value("SELECT TimesFinished" + row), "1");
        EXPECT_NE(value("SELECT BestScore" + row), "0");
        EXPECT_EQ(answer(mSave, "SELECT Value FROM Settings WHERE Name = 'DatabaseVersion'"),
                  answer(seed, "SELECT Value FROM Settings WHERE Name = 'DatabaseVersion'"));
        EXPECT_EQ(answer(mSave, "SELECT count(*) FROM LevelInfo"), answer(seed, "SELECT count(*) FROM LevelInfo"))
            << "every level has its row again";
        EXPECT_EQ(answer(mSave, "SELECT TimesFinished || ' ' || Stars FROM LevelInfo" + other), keptAside ? "0 0" : "7 2");
    } else {
        std::string const refused = Ostra::TextManager::getString("SAVE_REFUSED");
        EXPECT_NE(refused, "SAVE_REFUSED") << "the notice has its text";
        EXPECT_EQ(notices, std::vector<std::string>{refused});
        EXPECT_NE(log.find(", not saved\n"), std::string::npos) << log;
        EXPECT_EQ(log.find(", saved\n"), std::string::npos) << log;
        // Nothing of the result is stored: no counter, and not the next level's unlock.
        EXPECT_EQ(answer(mSave, "SELECT coalesce(sum(TimesFinished), 0) FROM LevelInfo WHERE Filename <> "
                                "'/Tarrow/Levels/caverns_01'"),
                  "0");
        EXPECT_EQ(answer(mSave, "SELECT TimesFinished || ' ' || Stars FROM LevelInfo" + other), "7 2");
        EXPECT_EQ(answer(mSave, "SELECT Unlocked FROM LevelInfo WHERE PackName = 'LP_ONE' ORDER BY ID LIMIT 1 "
                                "OFFSET 1"),
                  nextUnlockedBefore);
        EXPECT_TRUE(watch.keptAside().empty());
    }
    ScreenManager::popAllScreens();
    frames(2);
}

INSTANTIATE_TEST_SUITE_P(Damages, SaveDamageTest, ::testing::ValuesIn(kDamages),
                         [](::testing::TestParamInfo<Damage> const& info) { return std::string(info.param.name); });

}  // namespace
