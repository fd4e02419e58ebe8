// A level's result against a real save file: written whole or not at all,
// wherever the program stops between its statements, and kept (not dropped)
// while another process holds the save, then written once the save is free.
#include "game/screens/Screen_Game.h"

#include "../progress/SaveDatabaseFixture.h"
#include "game/screens/LevelOutcome.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace GS = Tarrow::GameSettings;
using Ostra::DatabaseManager;

int const kKey = Tarrow::DB::kSaveDatabaseKey;

// Everything a won attempt of the first level touches, as one line.
char const* const kResultQuery =
    "SELECT (SELECT TimesPlayed || ' ' || TimesFinished || ' ' || PlayTime || ' ' || TimesRetried || ' ' || Stars ||"
    " ' ' || (BestScore > 0) || ' ' || ifnull(CollectibleFound, '-') FROM LevelInfo WHERE ID = 1) || ' / ' ||"
    " (SELECT Unlocked FROM LevelInfo WHERE ID = 2) || ' / ' ||"
    " (SELECT group_concat(BaseName) FROM CollectibleInfo WHERE Unlocked = 1)";

// Opens the files a stopped program left (the save and its journal) the way
// the next start does, and reads the result; SQLite plays the journal back.
std::string resultAfterStop(std::string const& save)
{
    sqlite3* db = nullptr;
    std::string result = "<cannot open>";
    if (sqlite3_open_v2(save.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, kResultQuery, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            unsigned char const* text = sqlite3_column_text(statement, 0);
            result = text ? reinterpret_cast<char const*>(text) : "<null>";
        } else {
            result = std::string("<error: ") + sqlite3_errmsg(db) + ">";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

class ResultTransactionTest : public ProgressTest::SaveDatabaseTest {
protected:
    void SetUp() override
    {
        SaveDatabaseTest::SetUp();
        openSeededDatabase();
        Tarrow::LevelOutcome::reset();
        // The player won the first level of the first pack.
        GS::currentLevelPackName = "LP_ONE";
        GS::currentLevelName = "First Drops";
        GS::currentLevelIndex = 0;
        mSave = mDir.file(Tarrow::DB::kSaveDatabaseFile);
    }

    void TearDown() override
    {
        DatabaseManager::setStatementHookForTests(DatabaseManager::StatementHook());
        DatabaseManager::setStorageFailureListener(DatabaseManager::StorageFailureListener());
        Tarrow::LevelOutcome::reset();
        SaveDatabaseTest::TearDown();
    }

    // A won attempt: two stars, a find, a retry.
    static void winOn(Tarrow::Screen_Game& screen)
    {
        screen.mLevelPath = "/Tarrow/Levels/springs_01.png";
        screen.mLoadCount = 2;
        screen.mFinishCount = 1;
        screen.mPlayTime = 12.5f;
        screen.mRetryCount = 1;
        screen.mStarsShown = 2;
        screen.mCollectiblesFound = {"pebble"};
    }

    std::string mSave;
};

TEST_F(ResultTransactionTest, AStopAfterAnyStatementLeavesTheWholeResultOrNone)
{
    std::string const before = value(kResultQuery);
    // After every statement, what a kill at that moment leaves on disk: the
    // save and its journal, copied to a folder of their own.
    std::vector<std::string> stops;
    DatabaseManager::setStatementHookForTests([&](int key) {
        if (key != kKey) {
            return;
        }
        std::string const folder = mDir.file("stop" + std::to_string(stops.size()));
        fs::create_directories(folder);
        for (char const* suffix : {"", "-journal"}) {
            if (fs::exists(mSave + suffix)) {
                fs::copy_file(mSave + suffix, folder + "/save.db" + suffix);
            }
        }
        stops.push_back(folder + "/save.db");
    });

    Tarrow::Screen_Game screen;
    winOn(screen);
    screen._updateDatabase(true);
    DatabaseManager::setStatementHookForTests(DatabaseManager::StatementHook());

    std::string const after = value(kResultQuery);
    EXPECT_EQ(after, "2 1 12 1 2 1 pebble / 1 / pebble");
    ASSERT_NE(before, after);
    // The result has many statements; a stop after any of them leaves none of it.
    ASSERT_GE(stops.size(), 5u);
    for (std::string const& stop : stops) {
        SCOPED_TRACE(stop);
        EXPECT_EQ(resultAfterStop(stop), before);
    }
    // And once it is finished, all of it is there for the next start.
    DatabaseManager::closeAllDatabases();
    EXPECT_EQ(resultAfterStop(mSave), after);
}

TEST_F(ResultTransactionTest, AWinWhileAnotherProcessHoldsTheSaveIsKeptAndWrittenOnceFree)
{
    struct Case {
        char const* what;
        char const* hold;  // what the other process runs and keeps open
    } const cases[] = {
        {"it writes", "BEGIN IMMEDIATE; UPDATE Settings SET Value = Value WHERE 0;"},
        {"it holds the file alone", "BEGIN EXCLUSIVE; UPDATE Settings SET Value = Value WHERE 0;"},
    };
    std::string const before = value(kResultQuery);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        GS::currentLevelPackName = "LP_ONE";
        GS::currentLevelName = "First Drops";
        GS::currentLevelIndex = 0;
        std::vector<int> told;
        DatabaseManager::setStorageFailureListener([&](int key, int code, std::string const&) {
            if (key == kKey) {
                told.push_back(code);
            }
        });
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(mSave.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.hold, nullptr, nullptr, nullptr), SQLITE_OK);

        Tarrow::Screen_Game screen;
        winOn(screen);
        screen._updateDatabase(true);

        EXPECT_FALSE(told.empty()) << "the save watch hears of it";
        for (int code : told) {
            EXPECT_EQ(code, SQLITE_BUSY);
        }
        EXPECT_FALSE(screen.mIsNewBestScore);
        EXPECT_EQ(DatabaseManager::pendingTransactionCount(kKey), 1u);
        // The game moves on to another level while the save is held.
        GS::currentLevelPackName = "LP_CAVERNS";
        GS::currentLevelName = "Elsewhere";
        GS::currentLevelIndex = 3;
        EXPECT_FALSE(DatabaseManager::retryPendingTransactions(kKey, 0)) << "still held";

        ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        EXPECT_EQ(value(kResultQuery), before) << "nothing of it was written while held";

        EXPECT_TRUE(DatabaseManager::retryPendingTransactions(kKey, 0));
        EXPECT_EQ(value(kResultQuery), "2 1 12 1 2 1 pebble / 1 / pebble")
            << "the whole win, and the level after the one won is open";
        EXPECT_EQ(DatabaseManager::pendingTransactionCount(kKey), 0u);
        exec("UPDATE LevelInfo SET TimesPlayed = 0, TimesFinished = 0, PlayTime = 0, TimesRetried = 0, Stars = 0,"
             " BestScore = 0, CollectibleFound = NULL WHERE ID = 1;"
             "UPDATE LevelInfo SET Unlocked = 0 WHERE ID = 2; UPDATE CollectibleInfo SET Unlocked = 0");
        ASSERT_EQ(value(kResultQuery), before);
    }
}

}  // namespace
