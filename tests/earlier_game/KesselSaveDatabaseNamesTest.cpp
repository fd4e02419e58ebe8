/*
 * Checks that the table and column names the code uses agree with the seed save database. Two
 * tests build that database from its SQL through SeededDatabase and query it under
 * kSaveDatabaseKey, for its columns and its event rows. The last compares the LevelInfo rows of
 * the committed .db with a fresh build, which needs both open at once.
 */
#include "KesselSeedDatabase.h"

#include "Ostra/Data/DatabaseIterator.h"

#include <set>
#include <vector>

namespace {

using namespace Kessel::DB;

// Returns the column names in declaration order. An unknown table gives no rows, so the result is
// empty and the caller's comparison fails.
std::vector<std::string> tableColumns(std::string const& table)
{
    std::vector<std::string> columns;
    Ostra::DatabaseIterator it(kSaveDatabaseKey, "SELECT name FROM pragma_table_info(?)", Ostra::SqlArgs{table});
    while (it.next()) {
        columns.push_back(it.getStringAtIndex(0));
    }
    return columns;
}

struct TableCase {
    char const* table;
    char const* const* names;
    int count;
    bool exactOrder;  // the seed's columns are exactly these, in this order
};

}  // namespace

TEST(KesselSaveDatabaseNamesTest, SeedSchemaMatchesTheNameArrays)
{
    // Must outlive every query below: its destructor closes all databases.
    KesselTest::SeededDatabase db;
    TableCase const cases[] = {
        {LevelInfo::TABLE, LevelInfo::kColumns, LevelInfo::COLUMN_COUNT, true},
        {LevelPackInfo::TABLE, LevelPackInfo::kColumns, LevelPackInfo::COLUMN_COUNT, true},
        {Settings::TABLE, Settings::kColumns, Settings::COLUMN_COUNT, true},
        {CollectibleInfo::TABLE, CollectibleInfo::kColumns, CollectibleInfo::COLUMN_COUNT, true},
        {GrumboChallengeInfo::TABLE, GrumboChallengeInfo::kColumns, GrumboChallengeInfo::COLUMN_COUNT, true},
        {FoodInfo::TABLE, FoodInfo::kColumns, FoodInfo::COLUMN_COUNT, true},
        // Columns start after the table name; the engine's table has more columns and an implicit rowid.
        {PlayerData::TABLE, PlayerData::kNames + 1, PlayerData::NAME_COUNT - 1, true},
        {Achievements::TABLE, Achievements::kColumns + 1, Achievements::COLUMN_COUNT - 1, false},
    };
    for (TableCase const& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<std::string> const actual = tableColumns(c.table);
        std::vector<std::string> const expected(c.names, c.names + c.count);
        if (c.exactOrder) {
            EXPECT_EQ(actual, expected);
        } else {
            // Order and extra columns don't matter here, so each expected name is only looked up.
            std::set<std::string> const present(actual.begin(), actual.end());
            for (std::string const& name : expected) {
                EXPECT_TRUE(present.count(name)) << name;
            }
        }
    }
    // Index 0 holds the table name, which is why the PlayerData case above starts at +1 and counts
    // one less.
    EXPECT_STREQ(PlayerData::kNames[0], "PlayerData");
    EXPECT_STREQ(PlayerData::kNames[PlayerData::EventStringValue], "EventStringValue");
}

TEST(KesselSaveDatabaseNamesTest, SeedHoldsEveryPlayerDataEventRow)
{
    KesselTest::SeededDatabase db;
    for (char const* event : PlayerData::kEventNames) {
        // Exactly one row: a missing event counts 0 and a duplicated one 2, and both fail.
        EXPECT_EQ(Ostra::DatabaseManager::numResults(kSaveDatabaseKey, "ID", PlayerData::TABLE, "EventName=?",
                                                     Ostra::SqlArgs{event}),
                  1)
            << event;
    }
}

TEST(KesselSaveDatabaseNamesTest, CommittedSeedDatabaseMatchesItsSql)
{
    // The committed .db is generated from the .sql; a stale copy would ship old rows.
    std::string const committed = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Data/" + kSaveDatabaseFile;
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(committed, kSaveDatabaseKey));
    // Frees the key, which the fresh database takes next.
    ASSERT_TRUE(Ostra::DatabaseManager::closeDatabase(kSaveDatabaseKey));
    KesselTest::SeededDatabase fresh;  // opens the key on a database built from the SQL now
    (void)fresh;
    // A second key keeps the committed copy open beside the fresh one; fresh's destructor closes
    // both.
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(committed, 1));
    // Folds the table into one string, so one comparison covers these four columns of every row. A
    // row with a NULL in any of them drops out of the string.
    char const* const query = "SELECT group_concat(Name || Filename || Unlocked || IsBonus, ';') FROM LevelInfo";
    Ostra::DatabaseIterator a(1, query);
    Ostra::DatabaseIterator b(kSaveDatabaseKey, query);
    ASSERT_TRUE(a.next());
    ASSERT_TRUE(b.next());
    EXPECT_EQ(a.getStringAtIndex(0), b.getStringAtIndex(0));
}
