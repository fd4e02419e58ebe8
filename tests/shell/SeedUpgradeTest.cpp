// The shipped seed and its shipped step scripts agree: a save from the
// previous version, upgraded by the real scripts, ends with the seed's version
// and the rows the seed gained (the voice lines among them), and keeps the
// player's progress.
#include "SaveDatabaseInstall.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs all statements in the string on a connection of its own and closes it, so no handle stays
// on the save when the upgrade starts. Execution stops at the first statement that fails, and the
// SQLite message is printed before it is freed.
void run(std::string const& path, std::string const& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::string value(std::string const& path, std::string const& sql)
{
    sqlite3* db = nullptr;
    std::string out = "<none>";
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // The text belongs to the statement and is gone once that is finalized, so it is
            // copied into the result first.
            unsigned char const* text = sqlite3_column_text(statement, 0);
            out = text ? reinterpret_cast<char const*>(text) : "";
        }
        // After a failed prepare the statement is still null, which SQLite accepts here as nothing
        // to do.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
}

TEST(SeedUpgradeTest, AVersionOneSaveGetsTheNewRowsAndKeepsItsProgress)
{
    OstraTest::TempDir dir;
    std::string const content = std::string(OSTRA_SOURCE_DIR) + "/Content";
    std::string const seed = content + "/Tarrow/Data/tarrow-Lite.db";
    std::string const user = dir.file("tarrow-Lite.db");
    fs::create_directories(dir.file("VALT/Content"));
    // The old save starts as a copy of the current seed, and the SQL below then takes back what
    // later versions added or changed. When a new upgrade step alters more rows, that SQL must
    // undo them too, or the copy already holds the end result and the step goes untested.
    fs::copy_file(seed, user);
    // The save as version 1 left it, with some progress of its own.
    run(user,
        "UPDATE Settings SET Value = '1' WHERE Name = 'DatabaseVersion';"
        "DELETE FROM Achievements WHERE ID IN ('ACH_LP_ONE', 'ACH_TRIGOBLIN_LP_ONE', 'ACH_FIRST_FILE');"
        "UPDATE CollectibleInfo SET LevelFile = '/Tarrow/Levels/springs_02' WHERE BaseName = 'shell';"
        "INSERT INTO CollectibleInfo (ID, Type, BaseName, LevelFile) VALUES (2, 0, 'pebble', '/Tarrow/Levels/springs_04');"
        "UPDATE CollectibleInfo SET Type = 1, LevelFile = '' WHERE BaseName = 'lantern';"
        "INSERT INTO CollectibleInfo (ID, Type, BaseName, LevelFile) VALUES (4, -1, 'nothing', '');"
        "UPDATE LevelInfo SET Unlocked = 0 WHERE PackName = 'LP_SECRET';"
        "UPDATE Achievements SET LevelFile = '' WHERE ID = 'ACH_PERSISTENCE';"
        "DELETE FROM LevelPackInfo WHERE PackName IN ('LP_MIRROR', 'MORE_LUMORA');"
        "UPDATE LevelPackInfo SET ID = 2 WHERE PackName = 'LP_BONUS';"
        "DELETE FROM LevelInfo WHERE PackName = 'LP_MIRROR';"
        "UPDATE LevelInfo SET Stars = 2, TimesFinished = 4 WHERE Filename = '/Tarrow/Levels/springs_01';"
        "UPDATE LevelInfo SET Available = 0, StartDate = '2000-12-20', EndDate = '2000-12-31' "
        "WHERE Name = 'Midwinter Melt';"
        "UPDATE LevelInfo SET Unlocked = 1, TimesFinished = 1 WHERE Name = 'Low Ceiling';"
        "UPDATE Achievements SET PercentComplete = 100 WHERE ID = 'ACH_PERSISTENCE';"
        "DELETE FROM VoiceInfo;");

    // The open databases, the file manager and the allowed script keys are shared by the whole
    // process. They are set up before the update and put back after it, so the outcome does not
    // depend on tests run earlier and nothing leaks into later ones. The databases are closed
    // again before the checks, which read the file through connections of their own.
    Ostra::DatabaseManager::closeAllDatabases();
    Ostra::FileManager::resetForTests();
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(content, 1);
    Ostra::ZipUtilities::allowScriptDatabaseKey(Shell::kSaveDatabaseKey);
    Shell::updateDatabaseAt(user, seed, dir.file("VALT/Content"));
    Ostra::DatabaseManager::closeAllDatabases();
    Ostra::ZipUtilities::disallowAllScriptDatabaseKeys();
    Ostra::FileManager::resetForTests();

    // The version is compared with the seed's own and not with a fixed number, so this check still
    // holds when the seed moves on.
    EXPECT_EQ(value(user, "SELECT Value FROM Settings WHERE Name = 'DatabaseVersion'"),
              value(seed, "SELECT Value FROM Settings WHERE Name = 'DatabaseVersion'"));
    // The inner query sorts the rows before they are joined into one string, so the order in which
    // the upgrade inserted them does not matter. If one of the three deleted achievements were not
    // restored, the strings would differ.
    EXPECT_EQ(value(user, "SELECT group_concat(ID) FROM (SELECT ID FROM Achievements ORDER BY ID)"),
              value(seed, "SELECT group_concat(ID) FROM (SELECT ID FROM Achievements ORDER BY ID)"));
    // The chapters and their levels, the collectibles, the levels that open
    // secret levels and the secret levels' locks as the seed has them.
    for (char const* sql :
         {"SELECT group_concat(BaseName || '@' || Type || '@' || LevelFile) FROM "
          "(SELECT BaseName, Type, LevelFile FROM CollectibleInfo ORDER BY BaseName)",
          "SELECT group_concat(ID || '@' || LevelFile) FROM (SELECT ID, LevelFile FROM Achievements ORDER BY ID)",
          "SELECT group_concat(Filename || '@' || Unlocked) FROM "
          "(SELECT Filename, Unlocked FROM LevelInfo WHERE PackName = 'LP_SECRET' ORDER BY ID)",
          "SELECT group_concat(ID || '@' || PackName || '@' || StarsRequired || '@' || IsLevelPack) FROM "
          "(SELECT * FROM LevelPackInfo ORDER BY ID)",
          "SELECT group_concat(ID || '@' || Name || '@' || Filename || '@' || PackName) FROM "
          "(SELECT * FROM LevelInfo ORDER BY ID)",
          "SELECT group_concat(ID || '@' || Filename || '@' || LineType || '@' || Location || '@' || NextLine) FROM "
          "(SELECT * FROM VoiceInfo ORDER BY ID)"}) {
        // One string for each query covers every row it selects, so a missing, extra or altered
        // row shows up. The LevelInfo query over all levels leaves out stars and finish counts,
        // because there the save is meant to differ from the seed.
        EXPECT_EQ(value(user, sql), value(seed, sql)) << sql;
    }
    // These are the stars and finish count set on the old save above. They are checked against
    // literals because the seed is not the source of them: an upgrade that replaced the row with
    // the seed's would lose them.
    EXPECT_EQ(value(user, "SELECT Stars || '/' || TimesFinished FROM LevelInfo WHERE "
                          "Filename = '/Tarrow/Levels/springs_01'"),
              "2/4");
    // This row had its LevelFile emptied as well, so the upgrade must fill in that column and
    // still leave the percentage alone. The cast makes the text "100" whether the number is stored
    // as an integer or as a real, which would otherwise read "100.0".
    EXPECT_EQ(value(user, "SELECT CAST(PercentComplete AS INTEGER) FROM Achievements WHERE ID = 'ACH_PERSISTENCE'"),
              "100");
    // The seasonal level is in season, and open to one who finished the level before it.
    EXPECT_EQ(value(user, "SELECT Available || '/' || Unlocked || '/' || StartDate FROM LevelInfo "
                          "WHERE Name = 'Midwinter Melt'"),
              "1/1/");
}

}  // namespace
