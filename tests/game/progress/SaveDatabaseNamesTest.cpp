// The seed script against the names the game spells: a table or column that
// the code names and the seed lacks would make every statement on it fail
// silently, so the two are compared here.
#include "SaveDatabaseFixture.h"

#include "Ostra/Data/AchievementManager.h"

#include <algorithm>
#include <filesystem>
#include <regex>

using namespace ProgressTest;
namespace DB = Tarrow::DB;

namespace {

class SaveDatabaseSchemaTest : public SaveDatabaseTest {};

TEST_F(SaveDatabaseSchemaTest, SeedHasEveryTableAndColumnTheGameNames)
{
    openSeededDatabase();
    for (DB::TableColumns const& table : DB::saveDatabaseTables()) {
        std::vector<std::string> const stored =
            column(std::string("SELECT name FROM pragma_table_info('") + table.table + "')");
        ASSERT_FALSE(stored.empty()) << "no table " << table.table;
        std::vector<std::string> const named(table.columns.begin(), table.columns.end());
        if (std::string(table.table) == DB::Achievements::TABLE) {
            // The engine's store owns the rest of this table's columns.
            for (std::string const& name : named) {
                EXPECT_NE(std::find(stored.begin(), stored.end(), name), stored.end()) << table.table << "." << name;
            }
        } else {
            EXPECT_EQ(stored, named) << table.table;
        }
    }
}

TEST_F(SaveDatabaseSchemaTest, SeedRowsAreUsableAsTheyStand)
{
    openSeededDatabase();
    // The shell's upgrade compares this version with the user's copy, and
    // steps an older copy up by the shipped scripts: the last one reaches it.
    int newest = 0;
    std::regex const step("update_db_lite_([0-9]+)_([0-9]+)\\.sql");
    for (auto const& entry :
         std::filesystem::directory_iterator(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Data/UpdateScripts")) {
        std::smatch parts;
        std::string const name = entry.path().filename().string();
        if (std::regex_match(name, parts, step)) {
            EXPECT_EQ(std::stoi(parts[2].str()), std::stoi(parts[1].str()) + 1) << name;
            newest = std::max(newest, std::stoi(parts[2].str()));
        }
    }
    EXPECT_EQ(value("SELECT Value FROM Settings WHERE Name = 'DatabaseVersion'"), std::to_string(newest));
    // A new player can start the first level, and only that one of the listed
    // packs; the secret levels are open but reached only through an achievement.
    EXPECT_EQ(column("SELECT Filename FROM LevelInfo WHERE Unlocked = 1 AND PackName <> 'LP_SECRET'"),
              std::vector<std::string>{"/Tarrow/Levels/springs_01"});
    // Every level belongs to a pack that exists.
    EXPECT_EQ(value("SELECT COUNT(*) FROM LevelInfo WHERE PackName NOT IN (SELECT PackName FROM LevelPackInfo)"),
              "0");
    // Names are keys: no two rows share one.
    EXPECT_EQ(value("SELECT COUNT(*) - COUNT(DISTINCT Name) FROM LevelInfo"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) - COUNT(DISTINCT Filename) FROM LevelInfo"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) - COUNT(DISTINCT Name) FROM Settings"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) - COUNT(DISTINCT EventName) FROM PlayerData"), "0");
}

TEST_F(SaveDatabaseSchemaTest, EngineAchievementStoreReadsTheSeedTable)
{
    openSeededDatabase();
    Ostra::AchievementManager* store = Ostra::AchievementManager::getInstancePtr();
    store->loadAchievements(DB::kSaveDatabaseKey, DB::Achievements::TABLE);
    EXPECT_NE(store->getAchievement("ACH_PERSISTENCE"), nullptr);
    EXPECT_NE(store->getAchievement("ACH_ONE_BONUS"), nullptr);

    // Leave the store empty for the tests that follow.
    Ostra::DatabaseManager::closeAllDatabases();
    store->loadAchievements(DB::kSaveDatabaseKey, DB::Achievements::TABLE);
    EXPECT_TRUE(store->getAchievements().empty());
}

}  // namespace

namespace ProgressTest {

// The shipped seed file is generated from the seed script (tools/make_seed_database.py);
// a script edited without regenerating the file would ship an old schema or old rows.
TEST_F(SaveDatabaseSchemaTest, ShippedSeedFileMatchesTheSeedScript)
{
    openSeededDatabase();
    std::string const shipped = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Data/tarrow-Lite.db";
    exec("ATTACH DATABASE '" + shipped + "' AS shipped");
    EXPECT_EQ(column("SELECT type || ' ' || name || ' ' || sql FROM main.sqlite_master ORDER BY name"),
              column("SELECT type || ' ' || name || ' ' || sql FROM shipped.sqlite_master ORDER BY name"));
    for (std::string const& table : column("SELECT name FROM main.sqlite_master WHERE type = 'table'")) {
        SCOPED_TRACE(table);
        EXPECT_EQ(value("SELECT count(*) FROM (SELECT * FROM main." + table + " EXCEPT SELECT * FROM shipped." +
                        table + ")"),
                  "0");
        EXPECT_EQ(value("SELECT count(*) FROM main." + table), value("SELECT count(*) FROM shipped." + table));
    }
    exec("DETACH DATABASE shipped");
}

}  // namespace ProgressTest
