// A player's kept demo save meets a newer archive: what the archive adds and
// changes arrives, the player's progress and choices stay, the merge happens
// once per newer version and a merge that fails leaves the save as it was.
// Real SQLite files, real archives and the real demo bridge.
#include "earlier_game/bridge/DemoSaveMerge.h"
#include "earlier_game/bridge/DeruzEzuvManager.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"

#include "../Ostra/IO/TestZip.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace Merge = Kessel::DemoSaveMerge;

namespace {

int const kDemoKey = Kessel::DB::kSaveDatabaseKey;
int const kGameKey = 1000;

// The save's tables as the seed makes them (the columns the rules name).
char const* const kSchema = R"SQL(
CREATE TABLE LevelInfo (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL, Filename TEXT NOT NULL, PackName TEXT NOT NULL,
    Stars INTEGER DEFAULT 0, Unlocked INTEGER DEFAULT 0, TimesPlayed INTEGER DEFAULT 0, TimesFinished INTEGER DEFAULT 0,
    ParTime REAL DEFAULT 0, BestScore INTEGER DEFAULT 0, CollectibleFound TEXT DEFAULT '', PlayTime REAL DEFAULT 0,
    TimesRetried INTEGER DEFAULT 0, IgnoreInStarCount INTEGER DEFAULT 0, Type INTEGER DEFAULT 0,
    StartDate TEXT DEFAULT '', EndDate TEXT DEFAULT '', Available INTEGER DEFAULT 1, IsBonus INTEGER DEFAULT 0);
CREATE TABLE LevelPackInfo (ID INTEGER PRIMARY KEY, PackName TEXT NOT NULL UNIQUE, Unlocked INTEGER DEFAULT 0,
    HasPlayed INTEGER DEFAULT 0, StarsRequired INTEGER DEFAULT 0, TileTexture TEXT DEFAULT '',
    LightingColor TEXT DEFAULT '255 255 255', CurtainTexture TEXT DEFAULT '', LockColor TEXT DEFAULT '255 255 255',
    HasAlerted INTEGER DEFAULT 0, PackType INTEGER DEFAULT 0, Hidden INTEGER DEFAULT 0, PackIcon TEXT DEFAULT '',
    StartDate TEXT DEFAULT '', EndDate TEXT DEFAULT '', Storyline INTEGER DEFAULT 0,
    BobberTextureSuffix TEXT DEFAULT '', FB_AlbumName TEXT DEFAULT '', DisplayPackName TEXT DEFAULT '');
CREATE TABLE Settings (Name TEXT PRIMARY KEY, Value TEXT);
CREATE TABLE PlayerData (ID INTEGER PRIMARY KEY, EventName TEXT NOT NULL UNIQUE, EventValue INTEGER DEFAULT 0,
    EventStringValue TEXT DEFAULT '');
CREATE TABLE Achievements (ID TEXT PRIMARY KEY, Hidden INTEGER DEFAULT 0, PreEarnedDescription TEXT DEFAULT '',
    EarnedDescription TEXT DEFAULT '', Image TEXT DEFAULT '', Points INTEGER DEFAULT 0,
    PercentComplete REAL DEFAULT 0, SortingGroup INTEGER DEFAULT 0, FacebookDescription TEXT DEFAULT '');
)SQL";

// A player's save of the first archive, played for a while: the first pack
// played through, the second opened by stars, music switched off, a French
// text language chosen, an achievement earned; and a pack the next archive
// drops, with a level won in it.
char const* const kPlayedSave = R"SQL(
INSERT INTO LevelPackInfo (ID, PackName, Unlocked, HasPlayed, HasAlerted, StarsRequired, Storyline,
                           DisplayPackName) VALUES
    (0, 'LP_PUDDLES', 1, 1, 1, 0, 0, 'PACK_PUDDLES'),
    (1, 'LP_CAVERNS', 1, 0, 1, 3, 0, 'PACK_CAVERNS'),
    (5, 'LP_RETIRED', 1, 1, 0, 0, 0, 'PACK_RETIRED');
INSERT INTO LevelInfo (ID, Name, Filename, PackName, Stars, Unlocked, TimesPlayed, TimesFinished, ParTime, BestScore,
                       CollectibleFound, PlayTime, TimesRetried) VALUES
    (1, 'First Drip', '/Levels/puddles/first_drip', 'LP_PUDDLES', 3, 1, 4, 2, 25, 420, '1', 50, 1),
    (2, 'Down the Chute', '/Levels/puddles/down_the_chute', 'LP_PUDDLES', 2, 1, 1, 1, 30, 230, '', 31, 0),
    (3, 'Two Ways Round', '/Levels/puddles/two_ways_round', 'LP_PUDDLES', 0, 0, 0, 0, 35, 0, '', 0, 0),
    (11, 'Echo Hall', '/Levels/caverns/echo_hall', 'LP_CAVERNS', 1, 1, 2, 1, 30, 140, '', 40, 0),
    (90, 'Old Well', '/Levels/retired/old_well', 'LP_RETIRED', 2, 1, 1, 1, 30, 250, '', 20, 0);
INSERT INTO Settings (Name, Value) VALUES ('DatabaseVersion', '1'), ('MusicOn', '0'), ('AudioOn', '1'),
    ('ThemeSuffix', '');
INSERT INTO PlayerData (ID, EventName, EventValue, EventStringValue) VALUES
    (1, 'PoisonWaterLosses', 4, ''), (2, 'PreferredLanguage', 0, 'French');
INSERT INTO Achievements (ID, Points, PercentComplete) VALUES ('ACH_CONFIDENCE', 10, 100);
)SQL";

// The newer archive's database: the first pack renamed, a level's file moved,
// the second pack dearer, two new storylines' packs with their levels, a new
// event (numbered where the save has another), a new setting, a theme, and
// the achievement worth more.
char const* const kNewerArchive = R"SQL(
INSERT INTO LevelPackInfo (ID, PackName, Unlocked, StarsRequired, Storyline, DisplayPackName) VALUES
    (0, 'LP_ONE', 1, 0, 0, 'PACK_ONE'),
    (1, 'LP_CAVERNS', 0, 4, 0, 'PACK_CAVERNS'),
    (3, 'LP_LOST', 1, 0, 2, 'PACK_LOST'),
    (4, 'LP_QUORREL', 0, 2, 3, 'PACK_QUORREL');
INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime, IsBonus) VALUES
    (1, 'First Drip', '/Levels/one/first_drip', 'LP_ONE', 1, 20, 0),
    (2, 'Down the Chute', '/Levels/puddles/down_the_chute', 'LP_ONE', 0, 30, 0),
    (3, 'Two Ways Round', '/Levels/puddles/two_ways_round', 'LP_ONE', 1, 35, 0),
    (11, 'Echo Hall', '/Levels/caverns/echo_hall', 'LP_CAVERNS', 1, 30, 0),
    (41, 'Lost Start', '/Levels/lost/start', 'LP_LOST', 1, 40, 0),
    (51, 'Quorrel Start', '/Levels/quorrel/start', 'LP_QUORREL', 1, 45, 0);
INSERT INTO Settings (Name, Value) VALUES ('DatabaseVersion', '2'), ('MusicOn', '1'), ('AudioOn', '1'),
    ('ThemeSuffix', 'winter'), ('CloudSync', '0');
INSERT INTO PlayerData (ID, EventName, EventValue, EventStringValue) VALUES
    (1, 'NewGrumboContent', 1, ''), (2, 'PoisonWaterLosses', 0, ''), (3, 'PreferredLanguage', 0, '');
INSERT INTO Achievements (ID, Points, PercentComplete) VALUES ('ACH_CONFIDENCE', 20, 0), ('ACH_LOST', 15, 0);
)SQL";

std::string databaseBytes(OstraTest::TempDir const& scratch, std::string const& name, std::string const& sql)
{
    std::string const path = scratch.file(name);
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error)) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return OstraTest::readWholeFile(path);
}

std::string firstValue(int key, std::string const& sql)
{
    Ostra::DatabaseIterator rows(key, sql);
    return rows.next() ? rows.getStringAtIndex(0) : std::string("<none>");
}

// What a player and the game see of the merged save: one query, its first
// value (rows joined with "|" where a query gives several).
struct Expectation {
    char const* query;
    char const* value;
};

std::string values(int key, std::string const& sql)
{
    Ostra::DatabaseIterator rows(key, sql);
    std::string out;
    bool first = true;
    while (rows.next()) {
        out += (first ? "" : "|") + rows.getStringAtIndex(0);
        first = false;
    }
    return first ? std::string("<none>") : out;
}

Expectation const kMerged[] = {
    // The renamed pack keeps its progress under its new name.
    {"SELECT PackName || ' ' || Unlocked || HasPlayed || HasAlerted || ' ' || DisplayPackName FROM LevelPackInfo "
     "WHERE ID = 0",
     "LP_ONE 111 PACK_ONE"},
    // A pack the player opened stays open at its new price.
    {"SELECT Unlocked || ' ' || StarsRequired FROM LevelPackInfo WHERE ID = 1", "1 4"},
    // The new storylines' packs, as the archive has them.
    {"SELECT PackName || ' ' || Storyline || ' ' || Unlocked FROM LevelPackInfo WHERE ID IN (3, 4) ORDER BY ID",
     "LP_LOST 2 1|LP_QUORREL 3 0"},
    // The moved level keeps its best result; its new file, pack and par time come in.
    {"SELECT Filename || ' ' || PackName || ' ' || Stars || Unlocked || ' ' || TimesPlayed || TimesFinished || ' ' || "
     "BestScore || ' ' || CollectibleFound || ' ' || CAST(PlayTime AS INTEGER) || ' ' || TimesRetried || ' ' || "
     "CAST(ParTime AS INTEGER) FROM LevelInfo WHERE ID = 1",
     "/Levels/one/first_drip LP_ONE 31 42 420 1 50 1 20"},
    // Opened stays opened though the archive ships it locked; the archive may open one.
    {"SELECT ID || ':' || Unlocked || Stars FROM LevelInfo WHERE ID IN (2, 3) ORDER BY ID", "2:12|3:10"},
    // The levels of the new packs arrive, and the star count of the level
    // lookup joins them with their packs.
    {"SELECT LevelInfo.Name FROM LevelInfo, LevelPackInfo WHERE LevelInfo.PackName = LevelPackInfo.PackName AND "
     "LevelPackInfo.Storyline = 2",
     "Lost Start"},
    {"SELECT Name FROM LevelInfo WHERE PackName = 'LP_QUORREL'", "Quorrel Start"},
    // Rows the archive no longer has keep the player's progress.
    {"SELECT PackName || ' ' || Unlocked || HasPlayed FROM LevelPackInfo WHERE ID = 5", "LP_RETIRED 11"},
    {"SELECT Stars || ' ' || BestScore FROM LevelInfo WHERE ID = 90", "2 250"},
    // The player's setting stays; the maker's theme and version arrive; a new setting is added.
    {"SELECT Name || '=' || Value FROM Settings ORDER BY Name",
     "AudioOn=1|CloudSync=0|DatabaseVersion=2|MusicOn=0|ThemeSuffix=winter"},
    // Events by name: the counters stay, the new event gets a number of the save's.
    {"SELECT ID || ' ' || EventName || ' ' || EventValue || EventStringValue FROM PlayerData ORDER BY ID",
     "1 PoisonWaterLosses 4|2 PreferredLanguage 0French|3 NewGrumboContent 1"},
    // An earned achievement stays earned, worth what the archive says; a new one arrives.
    {"SELECT ID || ' ' || Points || ' ' || CAST(PercentComplete AS INTEGER) FROM Achievements ORDER BY ID",
     "ACH_CONFIDENCE 20 100|ACH_LOST 15 0"},
};

class DemoSaveMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSavePath = mDir.file("deruz-ezuv.db");
        mPlayed = databaseBytes(mScratch, "played.db", std::string(kSchema) + kPlayedSave);
        mNewer = databaseBytes(mScratch, "newer.db", std::string(kSchema) + kNewerArchive);
        writeSave(mPlayed);
    }

    void TearDown() override { Ostra::DatabaseManager::closeAllDatabases(); }

    void writeSave(std::string const& bytes)
    {
        Ostra::DatabaseManager::closeDatabase(kDemoKey);
        std::FILE* f = std::fopen(mSavePath.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mSavePath, kDemoKey));
    }

    OstraTest::TempDir mDir;
    OstraTest::TempDir mScratch;
    std::string mSavePath;
    std::string mPlayed;
    std::string mNewer;
};

TEST_F(DemoSaveMergeTest, ANewerArchiveReachesAKeptSaveAndThePlayersProgressStays)
{
    Merge::Result const result = Merge::mergeArchiveDatabase(kDemoKey, mNewer);
    ASSERT_EQ(Merge::Outcome::Merged, result.outcome) << result.reason;
    EXPECT_EQ(1, result.saveVersion);
    EXPECT_EQ(2, result.archiveVersion);
    for (Expectation const& e : kMerged) {
        EXPECT_EQ(e.value, values(kDemoKey, e.query)) << e.query;
    }
}

// Once the save holds the archive's version, the same archive (or an older
// one, or one without a version) changes nothing: the player's progress made
// after the merge is never overwritten by the archive again.
TEST_F(DemoSaveMergeTest, TheMergeRunsOncePerNewerArchive)
{
    ASSERT_EQ(Merge::Outcome::Merged, Merge::mergeArchiveDatabase(kDemoKey, mNewer).outcome);
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
        kDemoKey, "UPDATE LevelInfo SET Stars = 3, Unlocked = 1 WHERE ID = 41"));
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
        kDemoKey, "UPDATE Settings SET Value = 'spring' WHERE Name = 'ThemeSuffix'"));
    Ostra::DatabaseManager::closeDatabase(kDemoKey);
    std::string const before = OstraTest::readWholeFile(mSavePath);
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mSavePath, kDemoKey));

    struct Case {
        char const* label;
        std::string archive;
    };
    std::string withoutVersion = databaseBytes(mScratch, "noversion.db",
                                               std::string(kSchema) + "INSERT INTO LevelInfo (ID, Name, Filename, "
                                                                      "PackName) VALUES (41, 'X', '/x', 'LP_X');");
    Case const cases[] = {
        {"the same archive", mNewer},
        {"an older archive", mPlayed},
        {"an archive without a version", withoutVersion},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Merge::Outcome::NotNeeded, Merge::mergeArchiveDatabase(kDemoKey, c.archive).outcome);
        EXPECT_EQ("3", firstValue(kDemoKey, "SELECT Stars FROM LevelInfo WHERE ID = 41"));
        EXPECT_EQ("spring", firstValue(kDemoKey, "SELECT Value FROM Settings WHERE Name = 'ThemeSuffix'"));
    }
    Ostra::DatabaseManager::closeDatabase(kDemoKey);
    EXPECT_EQ(before, OstraTest::readWholeFile(mSavePath));
}

// A merge that cannot be completed leaves every byte of the save as it was,
// says why in the log, and is tried again with the next start (the version
// did not move).
TEST_F(DemoSaveMergeTest, AFailedMergeLeavesTheSaveAsItWas)
{
    struct Case {
        char const* label;
        char const* archiveRows;  // added to the newer archive
        char const* saveRows;     // added to the played save
    };
    Case const cases[] = {
        // The archive ships a broken level row (no file): none of the archive is taken.
        {"a broken archive row",
         "INSERT INTO LevelInfo (ID, Name, Filename, PackName) VALUES (61, 'Broken', NULL, 'LP_ONE');", ""},
        // The archive's new pack takes a name a pack of the player's still has.
        {"a pack name the save still holds", "",
         "INSERT INTO LevelPackInfo (ID, PackName, Unlocked) VALUES (7, 'LP_LOST', 1);"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        // The broken row needs a schema that lets it in; the save's refuses it.
        std::string archiveSchema = kSchema;
        if (*c.archiveRows) {
            archiveSchema.replace(archiveSchema.find("Filename TEXT NOT NULL"), 22, "Filename TEXT");
        }
        std::string const archive =
            databaseBytes(mScratch, std::string("archive-") + c.label + ".db",
                          archiveSchema + kNewerArchive + c.archiveRows);
        std::string const save =
            databaseBytes(mScratch, std::string("save-") + c.label + ".db",
                          std::string(kSchema) + kPlayedSave + c.saveRows);
        writeSave(save);

        Merge::Result result;
        std::string const log = OstraTest::captureLog(
            [&]() { result = Merge::mergeArchiveDatabase(kDemoKey, archive); }, Ostra::Logger::SV_ERROR);
        EXPECT_EQ(Merge::Outcome::Failed, result.outcome);
        EXPECT_NE(std::string::npos, log.find("the demo save stays as it was")) << log;
        EXPECT_EQ("1", firstValue(kDemoKey, "SELECT Value FROM Settings WHERE Name = 'DatabaseVersion'"));
        Ostra::DatabaseManager::closeDatabase(kDemoKey);
        EXPECT_EQ(save, OstraTest::readWholeFile(mSavePath));
        EXPECT_FALSE(fs::exists(mSavePath + "-journal"));
    }
}

// Every column of the shipped seed has a rule, and every rule names a column
// of the seed: a column added to the seed must be given one.
TEST(DemoSaveMergeRules, EveryColumnOfTheSeedHasExactlyOneRule)
{
    std::string const seed = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Data/" + Kessel::DB::kSaveDatabaseFile;
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(seed.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    std::map<std::string, std::set<std::string>> seedColumns;
    sqlite3_stmt* tables = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db,
                                            "SELECT m.name, p.name FROM sqlite_schema AS m, pragma_table_info(m.name) "
                                            "AS p WHERE m.type = 'table'",
                                            -1, &tables, nullptr));
    while (sqlite3_step(tables) == SQLITE_ROW) {
        seedColumns[reinterpret_cast<char const*>(sqlite3_column_text(tables, 0))].insert(
            reinterpret_cast<char const*>(sqlite3_column_text(tables, 1)));
    }
    sqlite3_finalize(tables);
    sqlite3_close(db);

    std::map<std::string, std::set<std::string>> ruled;
    for (Merge::TableRule const& table : Merge::rules()) {
        int keys = 0;
        for (Merge::ColumnRule const& column : table.columns) {
            EXPECT_TRUE(ruled[table.table].insert(column.column).second) << table.table << "." << column.column;
            keys += column.take == Merge::Take::Key ? 1 : 0;
        }
        EXPECT_EQ(1, keys) << table.table;
    }
    EXPECT_EQ(seedColumns, ruled);
}

// ---------------------------------------------------------------- the bridge's start

// The first archive's database, as a new player's save starts.
char const* const kFirstArchive = R"SQL(
INSERT INTO LevelPackInfo (ID, PackName, Unlocked) VALUES (0, 'LP_PUDDLES', 1), (1, 'LP_CAVERNS', 0),
    (5, 'LP_RETIRED', 0);
INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked) VALUES
    (1, 'First Drip', '/Levels/puddles/first_drip', 'LP_PUDDLES', 1),
    (2, 'Down the Chute', '/Levels/puddles/down_the_chute', 'LP_PUDDLES', 0),
    (3, 'Two Ways Round', '/Levels/puddles/two_ways_round', 'LP_PUDDLES', 0),
    (11, 'Echo Hall', '/Levels/caverns/echo_hall', 'LP_CAVERNS', 1),
    (90, 'Old Well', '/Levels/retired/old_well', 'LP_RETIRED', 1);
INSERT INTO Settings VALUES ('DatabaseVersion', '1'), ('MusicOn', '1'), ('AudioOn', '1'), ('ThemeSuffix', '');
INSERT INTO PlayerData (ID, EventName, EventValue, EventStringValue) VALUES (1, 'PoisonWaterLosses', 0, ''),
    (2, 'PreferredLanguage', 0, '');
INSERT INTO Achievements (ID, Points) VALUES ('ACH_CONFIDENCE', 10);
)SQL";

class DemoSaveMergeBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ostra::FileManager::resetForTests();
        Ostra::ScreenManager::resetForTests();
        Ostra::TextManager::resetForTests();
        mLibrary = mRoot.path() + "/library";
        fs::create_directories(mLibrary + "/VALT");
        mGameDatabase = mLibrary + "/tarrow-Lite.db";
        std::string const game = databaseBytes(mScratch, "game.db", "CREATE TABLE PlayerData (EventName TEXT);");
        std::FILE* f = std::fopen(mGameDatabase.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(game.data(), 1, game.size(), f);
        std::fclose(f);
        mBridge.reset(new Kessel::DeruzEzuvManager(mLibrary, mGameDatabase, kGameKey));
    }

    void TearDown() override
    {
        mBridge.reset();
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::ScreenManager::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::TextManager::resetForTests();
    }

    // The archive as a download leaves it, holding `database`.
    void installArchive(std::string const& database)
    {
        fs::remove(mBridge->archivePath());
        ASSERT_TRUE(OstraTest::writeZip(mBridge->archivePath(),
                                        {{"Content/Data/deruz-ezuv.db", database, true},
                                         {"Content/Data/textureSettings.xml", "<TextureSettings/>", true},
                                         {"Content/Script/KS.txt", "TEXT_ID\tEnglish\t\r\n", true}}));
    }

    // A visit: the shell's database open, the demo started, `play` run on its save, the demo left.
    void visit(std::function<void()> const& play)
    {
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mGameDatabase, kGameKey));
        mBridge->loadDeruzEzuv();
        ASSERT_TRUE(mBridge->isRunning());
        play();
        Ostra::BroadcastManager::getInstancePtr()->messageTx(
            Ostra::Message(16, Kessel::DeruzEzuvManager::MID_DemoUnloaded));
        ASSERT_FALSE(mBridge->isRunning());
    }

    OstraTest::TempDir mRoot;
    OstraTest::TempDir mScratch;
    std::string mLibrary;
    std::string mGameDatabase;
    std::unique_ptr<Kessel::DeruzEzuvManager> mBridge;
};

// The first archive seeds the save; the player plays; a newer archive
// arrives; the next start merges it into the save before the game reads it.
// A still newer archive that cannot be merged leaves the demo on the kept save.
TEST_F(DemoSaveMergeBridgeTest, TheStartMergesANewerArchiveIntoTheKeptSave)
{
    installArchive(databaseBytes(mScratch, "first.db", std::string(kSchema) + kFirstArchive));
    // Played as in the fixture above, through the game's own kind of statements.
    visit([]() {
        for (char const* sql :
             {"UPDATE LevelPackInfo SET HasPlayed = 1, HasAlerted = 1 WHERE ID = 0",
              "UPDATE LevelPackInfo SET Unlocked = 1, HasAlerted = 1 WHERE ID = 1",
              "UPDATE LevelPackInfo SET Unlocked = 1, HasPlayed = 1 WHERE ID = 5",
              "UPDATE LevelInfo SET Stars = 3, TimesPlayed = 4, TimesFinished = 2, BestScore = 420, "
              "CollectibleFound = '1', PlayTime = 50, TimesRetried = 1 WHERE ID = 1",
              "UPDATE LevelInfo SET Stars = 2, Unlocked = 1, TimesPlayed = 1, TimesFinished = 1 WHERE ID = 2",
              "UPDATE LevelInfo SET Stars = 1, TimesPlayed = 2, TimesFinished = 1 WHERE ID = 11",
              "UPDATE LevelInfo SET Stars = 2, BestScore = 250 WHERE ID = 90",
              "UPDATE Settings SET Value = '0' WHERE Name = 'MusicOn'",
              "UPDATE PlayerData SET EventValue = 4 WHERE EventName = 'PoisonWaterLosses'",
              "UPDATE PlayerData SET EventStringValue = 'French' WHERE EventName = 'PreferredLanguage'",
              "UPDATE Achievements SET PercentComplete = 100 WHERE ID = 'ACH_CONFIDENCE'"}) {
            ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(kDemoKey, sql)) << sql;
        }
    });

    installArchive(databaseBytes(mScratch, "newer.db", std::string(kSchema) + kNewerArchive));
    visit([]() {
        for (Expectation const& e : kMerged) {
            EXPECT_EQ(e.value, values(kDemoKey, e.query)) << e.query;
        }
    });

    // A newer archive with a broken row: the demo still starts, on the save as it was.
    std::string broken = std::string(kSchema);
    broken.replace(broken.find("Filename TEXT NOT NULL"), 22, "Filename TEXT");
    installArchive(databaseBytes(mScratch, "broken.db",
                                 broken + kNewerArchive +
                                     "UPDATE Settings SET Value = '3' WHERE Name = 'DatabaseVersion';"
                                     "UPDATE LevelInfo SET Filename = NULL WHERE ID = 51;"));
    std::string log;
    log = OstraTest::captureLog(
        [&]() {
            visit([]() {
                EXPECT_EQ("2", firstValue(kDemoKey, "SELECT Value FROM Settings WHERE Name = 'DatabaseVersion'"));
                EXPECT_EQ("/Levels/quorrel/start",
                          firstValue(kDemoKey, "SELECT Filename FROM LevelInfo WHERE ID = 51"));
                EXPECT_EQ("3", firstValue(kDemoKey, "SELECT Stars FROM LevelInfo WHERE ID = 1"));
            });
        },
        Ostra::Logger::SV_ERROR);
    EXPECT_NE(std::string::npos, log.find("the demo save stays as it was")) << log;
}

}  // namespace
