/*
 * Runs the database manager and its iterator against real SQLite files, from the text of built
 * statements to connections, writes, bound values and typed column reads. Connections are held by
 * integer key in state that the whole process shares, and the fixture closes them before and after
 * each fixture test, so tests can reuse the same keys. A typical test writes a file through a
 * separate connection, opens it under a key, calls a manager method and then reads the table back.
 * The read-back often goes through raw SQLite calls on the manager's connection, so a method is
 * not checked by its own result alone. Where an error text matters, the call runs inside
 * captureStderr and the log is searched.
 */
#include "Ostra/Data/DatabaseManager.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Utilities/StringHelper.h"
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <fstream>
#include <string>

using namespace Ostra;
using namespace OstraTest;

namespace {

// Each row serves a case: 9999 gains a digit when incremented, -1 is a value the increment
// refuses, and 'twin' has two rows so that reading one row and writing several can be told apart.
// The CHECK gives tests a write that SQLite itself turns down.
char const* const kProgressSchema =
    "CREATE TABLE Progress (Name TEXT, Value INTEGER CHECK (Value < 100000));"
    "INSERT INTO Progress VALUES ('coins', 9999), ('locked', -1), ('best', 7), ('twin', 1), ('twin', 2);";

class DatabaseManagerTest : public DatabaseFixture {
protected:
    // A database with the progress table, opened under `key`.
    std::string openProgress(int key, std::string const& name = "save.db")
    {
        std::string const path = mDir.file(name);
        // The schema has a plain CREATE TABLE and makeDatabase extends a file that exists, so a
        // name can be used once per test directory.
        makeDatabase(path, kProgressSchema);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. If the open
        // fails, the test is marked as failed but runs on.
        EXPECT_TRUE(DatabaseManager::openDatabase(path, key));
        return path;
    }

    static std::string value(int key, std::string const& name)
    {
        return firstValue(key, "SELECT Value FROM Progress WHERE Name = '" + name + "'");
    }
};

TEST(DatabaseStatementTest, ClausesAreJoinedOnlyWhenGiven)
{
    // An empty clause must drop its keyword as well: "UPDATE T SET A = 1 WHERE " would not parse.
    // Without a condition, the update and the delete apply to the whole table.
    struct Case {
        std::string built;
        std::string expected;
    } const cases[] = {
        {DatabaseManager::constructQuery("ID, Points", "Achievements", "Hidden=0", "SortingGroup ASC"),
         "SELECT ID, Points FROM Achievements WHERE Hidden=0 ORDER BY SortingGroup ASC"},
        {DatabaseManager::constructQuery("*", "T", "", "A"), "SELECT * FROM T ORDER BY A"},
        {DatabaseManager::constructQuery("*", "T", "", ""), "SELECT * FROM T"},
        {DatabaseManager::constructUpdateQuery("T", "A = 1", "B = 2"), "UPDATE T SET A = 1 WHERE B = 2"},
        {DatabaseManager::constructUpdateQuery("T", "A = 1", ""), "UPDATE T SET A = 1"},
        {DatabaseManager::constructDeleteQuery("T", "B = 2"), "DELETE FROM T WHERE B = 2"},
        {DatabaseManager::constructDeleteQuery("T", ""), "DELETE FROM T"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.built, c.expected);
    }
}

// --- connections -----------------------------------------------------------

TEST_F(DatabaseManagerTest, KeylessOperationsUseTheLowestOpenKey)
{
    // The higher key is opened first, so the expected 5 shows that the default depends on the
    // key's value and not on which database was opened first.
    openProgress(1000, "a.db");
    openProgress(5, "b.db");
    EXPECT_EQ(DatabaseManager::getDefaultKey(), 5);

    EXPECT_TRUE(DatabaseManager::updateEntry("Progress", "Value = 1", "Name = 'coins'"));
    // Both files hold the same rows, so reading both keys shows that the write reached one file
    // and left the other alone.
    EXPECT_EQ(value(5, "coins"), "1");
    EXPECT_EQ(value(1000, "coins"), "9999");

    EXPECT_TRUE(DatabaseManager::closeDatabase());  // closes 5
    EXPECT_EQ(DatabaseManager::getDefaultKey(), 1000);
}

TEST_F(DatabaseManagerTest, WithNothingOpenEverythingIsNeutralAndSilent)
{
    // -1 stands for no open connection, so it cannot serve as an ordinary key.
    EXPECT_EQ(DatabaseManager::getDefaultKey(), -1);
    std::string const log = captureStderr([] {
        EXPECT_FALSE(DatabaseManager::updateEntry("Progress", "Value = 1", ""));
        EXPECT_FALSE(DatabaseManager::deleteEntry("Progress", ""));
        EXPECT_FALSE(DatabaseManager::incrementValue("Progress", "Value", ""));
        // Sums and counts give 0 here, the same as for an empty table, so a caller cannot tell the
        // two apart by the number.
        EXPECT_EQ(DatabaseManager::sumColAsInt("Value", "Progress", ""), 0);
        EXPECT_EQ(DatabaseManager::numResults("*", "Progress", ""), 0);
        EXPECT_FALSE(DatabaseManager::closeDatabase());
        DatabaseIterator it("*", "Progress", "");
        EXPECT_FALSE(it.isValid());
        EXPECT_FALSE(it.next());
    });
    // A missing connection is not reported as an error. A statement that fails on an open
    // connection does write to the log, as later tests check.
    EXPECT_EQ(log, "");
}

TEST_F(DatabaseManagerTest, ClosingAKeyThatWasNeverOpenedChangesNothing)
{
    openProgress(1);
    EXPECT_FALSE(DatabaseManager::closeDatabase(2));
    EXPECT_TRUE(DatabaseManager::isOpen(1));
    EXPECT_EQ(value(1, "coins"), "9999");
}

TEST_F(DatabaseManagerTest, FilesThatAreNotDatabasesAreRefused)
{
    // sqlite3_open alone does not read a file's header, so refusing this text means that
    // openDatabase has to look at the content before it accepts the key.
    std::string const text = mDir.write("notes.db", "just some notes, certainly not a database file at all\n");
    std::string const missing = mDir.file("missing.db");

    for (std::string const& path : {text, missing}) {
        // The log must name the path, and the key must stay free after the refusal.
        std::string const log = captureStderr([&] { EXPECT_FALSE(DatabaseManager::openDatabase(path, 3)); });
        EXPECT_NE(log.find("[Ostra] ERROR:Can't open database: "), std::string::npos) << log;
        EXPECT_NE(log.find(path), std::string::npos);
        EXPECT_FALSE(DatabaseManager::isOpen(3));
    }
    EXPECT_FALSE(FileHelper::fileExists(missing));  // never created
}

TEST_F(DatabaseManagerTest, DamagedPagesMakeStatementsFailWithoutCrashing)
{
    std::string const path = mDir.file("damaged.db");
    // The small page size makes offsets easy to work out, and 400 rows of over 100 bytes each
    // spread the table over about 40 pages or more.
    makeDatabase(path, "PRAGMA page_size = 1024; CREATE TABLE T (A INTEGER, B TEXT);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                       " INSERT INTO T SELECT i, printf('%0100d', i) FROM n;");
    {
        // Overwrite everything after the first two pages with a pattern.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // With pages of 1024 bytes, offset 2048 is the start of page 3. Page 1, with the header
        // and schema, and page 2, the root of T, stay intact; the 20 KiB of junk covers pages 3 to
        // 22.
        file.seekp(2048);
        std::string const junk(20 * 1024, '\x5a');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    // The header and the schema are intact, so the file opens; the damage
    // shows up in the statements that meet it.
    ASSERT_TRUE(DatabaseManager::openDatabase(path, 1));
    std::string const log = captureStderr([&] {
        // The undamaged sum of 1 to 400 is 80200 and the count is 400. A read that stops at a
        // damaged page must come out lower, and the exact number is left open.
        EXPECT_LT(DatabaseManager::sumColAsInt(1, "A", "T", ""), 400 * 401 / 2);
        EXPECT_LT(DatabaseManager::numResults(1, "*", "T", ""), 400);
        EXPECT_FALSE(DatabaseManager::updateEntry(1, "T", "B = 'x'", ""));
        DatabaseIterator it(1, "SELECT A, B FROM T");
        // The loop also checks that next() returns false on an error; otherwise it would not end.
        while (it.next()) {
            it.getStringAtIndex(1);
        }
    });
    EXPECT_NE(log.find("Database error: database disk image is malformed"), std::string::npos) << log;
}

TEST_F(DatabaseManagerTest, ReopeningAKeyReplacesItsConnectionWithoutClosingIt)
{
    std::string const first = openProgress(7, "first.db");
    std::string const second = mDir.file("second.db");
    // 'coins' is 1 here and 9999 in the first file, so one read tells which file the key now
    // stands for.
    makeDatabase(second, "CREATE TABLE Progress (Name TEXT, Value INTEGER); INSERT INTO Progress VALUES ('coins', 1);");

    // A failed reopen leaves the key as it was.
    captureStderr([&] { EXPECT_FALSE(DatabaseManager::openDatabase(mDir.file("none.db"), 7)); });
    EXPECT_EQ(value(7, "coins"), "9999");

    // The first connection holds the write lock of its file when the key is reopened.
    sqlite3* const replaced = DatabaseManager::getConnection(7);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, which makes
    // the lock a sign that the connection is still alive.
    ASSERT_TRUE(DatabaseManager::queryDatabase(7, "BEGIN IMMEDIATE"));
    EXPECT_TRUE(DatabaseManager::openDatabase(second, 7));
    EXPECT_NE(DatabaseManager::getConnection(7), replaced);
    EXPECT_EQ(value(7, "coins"), "1");

    // It was not closed: its lock still keeps others from writing the first file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(first.c_str(), &other), SQLITE_OK);
    // This connection has no busy timeout, so it gets SQLITE_BUSY straight away instead of
    // waiting.
    EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
    sqlite3_close(other);
    EXPECT_EQ(sqlite3_get_autocommit(replaced), 0) << "its transaction is still open";
    // The manager has let go of this connection, so the test closes it. That also rolls back the
    // open transaction and frees the lock.
    sqlite3_close_v2(replaced);
}

// --- statements ------------------------------------------------------------

TEST_F(DatabaseManagerTest, QueryRejectsStatementsThatReturnRows)
{
    openProgress(1);
    // queryDatabase counts a statement as done only when it ends without a row. The first step of
    // this SELECT gives SQLITE_ROW, whose SQLite message is "another row available".
    std::string const log = captureStderr([] { EXPECT_FALSE(DatabaseManager::queryDatabase(1, "SELECT * FROM Progress")); });
    EXPECT_NE(log.find("[Ostra] ERROR:Database error: another row available\n"), std::string::npos) << log;

    std::string const bad = captureStderr([] { EXPECT_FALSE(DatabaseManager::queryDatabase(1, "UPDATE Nowhere SET A = 1")); });
    EXPECT_NE(bad.find("Database error: no such table: Nowhere"), std::string::npos) << bad;

    EXPECT_TRUE(DatabaseManager::queryDatabase(1, "INSERT INTO Progress VALUES ('new', 3)"));
    EXPECT_EQ(value(1, "new"), "3");
}

TEST_F(DatabaseManagerTest, CounterHelpers)
{
    openProgress(1);

    EXPECT_TRUE(DatabaseManager::incrementValue(1, "Progress", "Value", "Name = 'coins'"));
    EXPECT_EQ(value(1, "coins"), "10000");

    // The row exists but holds -1, so the increment is refused and the value stays. The caller
    // gets the same false as for a row that does not exist.
    EXPECT_FALSE(DatabaseManager::incrementValue(1, "Progress", "Value", "Name = 'locked'"));
    EXPECT_EQ(value(1, "locked"), "-1");
    EXPECT_FALSE(DatabaseManager::incrementValue(1, "Progress", "Value", "Name = 'nobody'"));

    // The stored value is 7. An equal 7 and a smaller 6 are both turned down with false; 9 is
    // larger and is written.
    EXPECT_FALSE(DatabaseManager::updateEntryWithLargestValue(1, "Progress", "Value", 7, "Name = 'best'"));
    EXPECT_FALSE(DatabaseManager::updateEntryWithLargestValue(1, "Progress", "Value", 6, "Name = 'best'"));
    EXPECT_EQ(value(1, "best"), "7");
    EXPECT_TRUE(DatabaseManager::updateEntryWithLargestValue(1, "Progress", "Value", 9, "Name = 'best'"));
    EXPECT_EQ(value(1, "best"), "9");

    // Only the first row is read; every matching row is written.
    EXPECT_TRUE(DatabaseManager::updateEntryViaAddition(1, "Progress", "Value", 10, "Name = 'twin'"));
    // The first row gives 1 + 10 = 11, and both rows are set to 11, so the sum is 22. Adding to
    // each row on its own would give 11 + 12 = 23.
    EXPECT_EQ(DatabaseManager::sumColAsInt(1, "Value", "Progress", "Name = 'twin'"), 22);
    EXPECT_FALSE(DatabaseManager::updateEntryViaAddition(1, "Progress", "Value", 10, "Name = 'nobody'"));

    // The values are now 10000, -1, 9, 11 and 11. Three of them are above 9, since 'best' is
    // exactly 9.
    EXPECT_EQ(DatabaseManager::numResults(1, "*", "Progress", "Value > 9"), 3);
    EXPECT_EQ(DatabaseManager::sumColAsInt(1, "SELECT Value FROM Progress WHERE Name = 'twin'"), 22);
    EXPECT_TRUE(DatabaseManager::deleteEntry(1, "Progress", "Name = 'twin'"));
    EXPECT_EQ(DatabaseManager::numResults(1, "*", "Progress", ""), 3);
}

TEST_F(DatabaseManagerTest, AFailedWriteIsNotReportedAsSuccess)
{
    openProgress(1);
    // The table's CHECK refuses values of 100000 and more.
    captureStderr([] {
        // 9999 + 100000 = 109999 breaks the CHECK. In the next call 200000 is larger than the
        // stored 7, so the write is tried and refused by the table, not skipped by the comparison.
        EXPECT_FALSE(DatabaseManager::updateEntryViaAddition(1, "Progress", "Value", 100000, "Name = 'coins'"));
        EXPECT_FALSE(DatabaseManager::updateEntryWithLargestValue(1, "Progress", "Value", 200000, "Name = 'best'"));
    });
    EXPECT_EQ(value(1, "coins"), "9999");
    EXPECT_EQ(value(1, "best"), "7");
}

TEST_F(DatabaseManagerTest, BoundValuesAreNeverReadAsSql)
{
    openProgress(1);
    // Joined into the statement text, this would end the string literal and drop the table. Bound
    // to a placeholder, it is an ordinary name.
    std::string const hostile = "x'); DROP TABLE Progress; --";

    // The value starts at 5, becomes 6 by the increment and 10 by the addition of 4, and then 50,
    // because 50 is larger than 10.
    EXPECT_TRUE(DatabaseManager::queryDatabase(1, "INSERT INTO Progress VALUES (?, ?)", {hostile, 5}));
    EXPECT_EQ(DatabaseManager::numResults(1, "*", "Progress", "Name = ?", {hostile}), 1);
    EXPECT_TRUE(DatabaseManager::incrementValue(1, "Progress", "Value", "Name = ?", {hostile}));
    EXPECT_TRUE(DatabaseManager::updateEntryViaAddition(1, "Progress", "Value", 4, "Name = ?", {hostile}));
    EXPECT_TRUE(DatabaseManager::updateEntryWithLargestValue(1, "Progress", "Value", 50, "Name = ?", {hostile}));
    EXPECT_EQ(DatabaseManager::sumColAsInt(1, "Value", "Progress", "Name = ?", {hostile}), 50);
    // Values fill the placeholders from left to right, first those of the SET part and then those
    // of the condition. A default SqlValue is bound as NULL.
    EXPECT_TRUE(DatabaseManager::updateEntry(1, "Progress", "Value = ?", "Name = ?", {SqlValue(), hostile}));
    {
        DatabaseIterator it(1, "Name, Value", "Progress", "Name = ?", "", {hostile});
        ASSERT_TRUE(it.next());
        EXPECT_EQ(it.getStringAtIndex(0), hostile);
        EXPECT_TRUE(it.isNullAtIndex(1));
    }
    EXPECT_TRUE(DatabaseManager::deleteEntry(1, "Progress", "Name = ?", {hostile}));
    EXPECT_EQ(DatabaseManager::numResults(1, "*", "Progress", ""), 5);  // the table is still there

    std::string const log = captureStderr([] {
        // The number of values must match the number of placeholders in both directions: too few
        // here, one too many in the next call. Neither DELETE may run, which the count of 5 below
        // confirms.
        EXPECT_FALSE(DatabaseManager::queryDatabase(1, "DELETE FROM Progress WHERE Name = ?", SqlArgs()));
        EXPECT_FALSE(DatabaseManager::queryDatabase(1, "DELETE FROM Progress", {1}));
    });
    EXPECT_NE(log.find("Database error: the statement takes 1 values, 0 given"), std::string::npos) << log;
    EXPECT_EQ(DatabaseManager::numResults(1, "*", "Progress", ""), 5);
}

// --- iterator --------------------------------------------------------------

TEST_F(DatabaseManagerTest, IteratorReadsTypedColumns)
{
    std::string const path = mDir.file("types.db");
    // 5000000000 does not fit in 32 bits, and the text with \xc3\xa9 is UTF-8 with a two-byte
    // character.
    makeDatabase(path, "CREATE TABLE T (I INTEGER, L INTEGER, F REAL, B INTEGER, S TEXT, C TEXT, N TEXT, K INTEGER);"
                       "INSERT INTO T VALUES (42, 5000000000, 2.5, 3, 'caf\xc3\xa9', '10 20 300', NULL, 2);"
                       "INSERT INTO T VALUES (-7, -1, -0.25, 0, '', NULL, 'x', 1);");
    ASSERT_TRUE(DatabaseManager::openDatabase(path, 2));

    // K sets the order without being selected. Ascending order puts the row inserted second first,
    // so the reads below also prove that the order clause is used.
    DatabaseIterator it(2, "I, L, F, B, S, C, N", "T", "", "K ASC");
    ASSERT_TRUE(it.isValid());
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getIntAtIndex(0), -7);
    EXPECT_EQ(it.getColorAtIndex(5), Color(0, 0, 0, 255));  // NULL parses as empty text
    EXPECT_FALSE(it.isNullAtIndex(6));

    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getIntAtIndex(0), 42);
    EXPECT_EQ(it.getLongAtIndex(1), 5000000000LL);
    EXPECT_FLOAT_EQ(it.getFloatAtIndex(2), 2.5f);
    EXPECT_TRUE(it.getBoolAtIndex(3));
    EXPECT_EQ(it.getStringAtIndex(4), "caf\xc3\xa9");
    // The text is "10 20 300": 300 comes back as 255, and the alpha that the text leaves out is
    // 255 too.
    EXPECT_EQ(it.getColorAtIndex(5), Color(10, 20, 255, 255));
    EXPECT_TRUE(it.isNullAtIndex(6));
    EXPECT_EQ(it.getStringAtIndex(6), "");
    // Out of range, SQLite reads NULL.
    EXPECT_EQ(it.getIntAtIndex(7), 0);
    EXPECT_EQ(it.getIntAtIndex(-1), 0);
    EXPECT_TRUE(it.isNullAtIndex(7));

    EXPECT_FALSE(it.next());
    EXPECT_EQ(it.getIntAtIndex(0), 0);  // past the end, NULL too
    EXPECT_EQ(it.getStringAtIndex(0), "");
    // After the last row, reset makes the same statement run again from its first row.
    EXPECT_TRUE(it.reset());
    EXPECT_TRUE(it.next());
    EXPECT_EQ(it.getIntAtIndex(0), -7);

    // A text that holds a NUL byte comes back whole, as it was stored.
    std::string const withNul("left\0right", 10);
    // The string was built with its length of 10, since a plain C string would stop after "left".
    // Binding and reading must both go by length to keep the rest.
    ASSERT_TRUE(DatabaseManager::updateEntry(2, "T", "S = ?", "K = 1", {withNul}));
    DatabaseIterator stored(2, "S", "T", "K = 1");
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.getStringAtIndex(0), withNul);
}

TEST_F(DatabaseManagerTest, AnEmptyIteratorGivesNeutralValues)
{
    openProgress(1);
    std::string const log = captureStderr([] {
        DatabaseIterator it(1, "SELECT Nothing FROM Nowhere");
        EXPECT_FALSE(it.isValid());
        EXPECT_FALSE(it.next());
        // reset returns true even though no statement was prepared, so its result does not tell
        // whether there is anything to read.
        EXPECT_TRUE(it.reset());
        // Without a statement, numbers read as -1. That differs from a prepared statement without
        // a current row, where SQLite's NULL reads as 0.
        EXPECT_EQ(it.getIntAtIndex(0), -1);
        EXPECT_EQ(it.getLongAtIndex(0), -1);
        EXPECT_EQ(it.getFloatAtIndex(0), -1.0f);
        EXPECT_FALSE(it.getBoolAtIndex(0));
        EXPECT_EQ(it.getStringAtIndex(0), "");
        EXPECT_EQ(it.getColorAtIndex(0), Color::White);
        EXPECT_TRUE(it.isNullAtIndex(0));
    });
    EXPECT_NE(log.find("Database error: "), std::string::npos);

    // Text that holds no statement prepares to none: the iterator is empty
    // without a word, and a write steps it as SQLite steps a null statement.
    std::string const blank = captureStderr([] {
        DatabaseIterator it(1, " -- nothing here\n");
        EXPECT_FALSE(it.isValid());
        EXPECT_FALSE(it.failed());
        EXPECT_FALSE(it.next());
        EXPECT_EQ(it.getIntAtIndex(0), -1);
    });
    EXPECT_EQ(blank, "");
    // Blank text prepares without an error, so the connection's message is "not an error". The
    // write must still return false, because nothing was run.
    std::string const write = captureStderr([] { EXPECT_FALSE(DatabaseManager::queryDatabase(1, "  ")); });
    EXPECT_NE(write.find("[Ostra] ERROR:Database error: not an error\n"), std::string::npos) << write;

    DatabaseIterator before(1, "Value", "Progress", "");
    EXPECT_EQ(before.getIntAtIndex(0), 0);  // no row yet: SQLite reads NULL
    EXPECT_TRUE(before.isNullAtIndex(0));
}

TEST_F(DatabaseManagerTest, AnIteratorMayOutliveItsConnection)
{
    openProgress(1);
    // In ascending order the values are -1, 1, 2, 7 and 9999, which gives the -1 and 1 read before
    // and after the close.
    DatabaseIterator it(1, "Value", "Progress", "", "Value ASC");
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getIntAtIndex(0), -1);
    // The close reports success and frees the key although a statement is still in use.
    EXPECT_TRUE(DatabaseManager::closeDatabase(1));
    EXPECT_FALSE(DatabaseManager::isOpen(1));
    // The statement keeps the connection alive: it reads on, and runs again.
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getIntAtIndex(0), 1);
    EXPECT_TRUE(it.reset());
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getIntAtIndex(0), -1);
    EXPECT_FALSE(it.failed());
}

}  // namespace
