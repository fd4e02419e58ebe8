// Transactions on real files: a read that fails is an error that stops the
// transaction (never "no row"), writes kept while another connection holds
// the file go in later and in order, without the frame waiting for the lock,
// plain statements fail at once on a held file, and a link at a database's
// name is not followed.
#include "Ostra/Data/DatabaseManager.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "DatabaseTestSupport.h"
#include "LockWaitRecorder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace Ostra;
using namespace OstraTest;

namespace {

namespace fs = std::filesystem;

// Adds a log table to the fixture and builds transaction bodies that write to it, so tests can
// check which writes arrived and in which order.
class DatabaseTransactionTest : public DatabaseFixture {
protected:
    // The listener goes first, because closing a database runs the transactions still kept for it.
    // A listener set by a test captures that test's local variables, which no longer exist at this
    // point.
    void TearDown() override
    {
        DatabaseManager::setStorageFailureListener(DatabaseManager::StorageFailureListener());
        DatabaseFixture::TearDown();
    }

    // A log table whose ids show the order of the writes.
    std::string openLog(int key)
    {
        // The file must not exist yet, or the CREATE TABLE fails. Tests that loop over cases
        // therefore close the databases and remove log.db before they call this again.
        std::string const path = mDir.file("log.db");
        makeDatabase(path, "CREATE TABLE Log (id INTEGER PRIMARY KEY, entry TEXT);");
        EXPECT_TRUE(DatabaseManager::openDatabase(path, key));
        return path;
    }

    // Key and entry are captured by value, since a body may be kept and run long after the caller
    // has returned. The result of the write is ignored on purpose: a failed statement inside a
    // transaction makes the transaction fail without help from the body.
    static DatabaseManager::TransactionBody append(int key, std::string const& entry)
    {
        return [key, entry] {
            DatabaseManager::queryDatabase(key, "INSERT INTO Log (entry) VALUES (?)", SqlArgs{entry});
        };
    }
};

TEST_F(DatabaseTransactionTest, AFailedReadIsAnErrorAndUndoesTheWholeTransaction)
{
    // A healthy table, then one whose pages are damaged (its schema is not).
    std::string const path = mDir.file("damaged.db");
    // With 1024-byte pages, page 1 holds the header and schema, page 2 the table Good and page 3
    // the root of T.
    makeDatabase(path, "PRAGMA page_size = 1024; CREATE TABLE Good (V INTEGER); INSERT INTO Good VALUES (1);"
                       "CREATE TABLE T (A INTEGER, B TEXT);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                       " INSERT INTO T SELECT i, printf('%0100d', i) FROM n;");
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // Offset 3072 is the start of page 4, so the 20 KiB of junk hits the rows of T and leaves
        // Good readable and writable.
        file.seekp(3 * 1024);
        std::string const junk(20 * 1024, '\x5a');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    ASSERT_TRUE(DatabaseManager::openDatabase(path, 1));

    {
        // The control case: next() also returns false after the last row, so failed() is what
        // separates a normal end from an error.
        DatabaseIterator healthy(1, "SELECT V FROM Good");
        while (healthy.next()) {
        }
        EXPECT_FALSE(healthy.failed()) << "the end of the rows is no failure";
    }

    using Read = std::function<void()>;
    // Each read meets the damaged table by a different route. The count and the sum return plain
    // numbers that cannot show an error, so the transaction has to notice it.
    struct Case {
        char const* what;
        Read read;
    } const cases[] = {
        {"an iterator", [] {
             DatabaseIterator rows(1, "SELECT A, B FROM T");
             while (rows.next()) {
             }
             EXPECT_TRUE(rows.failed());
         }},
        {"a count", [] { DatabaseManager::numResults(1, "A", "T", ""); }},
        {"a sum", [] { DatabaseManager::sumColAsInt(1, "A", "T", ""); }},
        {"a read before a write", [] { EXPECT_FALSE(DatabaseManager::incrementValue(1, "T", "A", "A = 7")); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at the opposite of the expected outcome, so the check below cannot pass unless
        // runTransaction sets it.
        DatabaseManager::WriteOutcome outcome = DatabaseManager::WriteOutcome::Written;
        std::string const log = captureStderr([&] {
            outcome = DatabaseManager::runTransaction(1, [&] {
                // This write succeeds and raises V from 1 to 2. Finding 1 again afterwards proves
                // the rollback, and it also lets the next case start from the same state.
                EXPECT_TRUE(DatabaseManager::updateEntry(1, "Good", "V = V + 1", ""));
                c.read();
            });
        });
        EXPECT_NE(log.find("Database error: database disk image is malformed"), std::string::npos) << log;
        EXPECT_EQ(outcome, DatabaseManager::WriteOutcome::Failed);
        EXPECT_EQ(firstValue(1, "SELECT V FROM Good"), "1") << "the write before the read is undone";
        EXPECT_EQ(DatabaseManager::pendingTransactionCount(1), 0u) << "damage is not waited out";
    }
}

TEST_F(DatabaseTransactionTest, WritesKeptWhileTheFileIsHeldGoInLaterInOrder)
{
    struct Case {
        char const* what;
        std::function<void()> release;  // after the other connection has let go
    } const cases[] = {
        {"on the next retry", [] { EXPECT_TRUE(DatabaseManager::retryPendingTransactions(4, 0)); }},
        {"on the next transaction",
         [] {
             // The kept transactions have to go in before this new one, or "third" would get a
             // lower id than "first".
             EXPECT_EQ(DatabaseManager::runTransaction(4, append(4, "third")), DatabaseManager::WriteOutcome::Written);
         }},
        {"when the key is closed", [] { EXPECT_TRUE(DatabaseManager::closeDatabase(4)); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing comes before removing, so no connection from the last case still has the old
        // file open.
        DatabaseManager::closeAllDatabases();
        fs::remove(mDir.file("log.db"));
        std::string const path = openLog(4);
        std::vector<int> told;
        // Key and code are packed into one number: key 4 with SQLITE_BUSY, which is 5, is stored
        // as 4005.
        DatabaseManager::setStorageFailureListener(
            [&](int key, int code, std::string const&) { told.push_back(key * 1000 + code); });
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        // The other connection holds the write lock, and its row takes the first id, so "other"
        // leads the list once it commits.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO Log (entry) VALUES ('other');", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);

        captureStderr([&] {
            // This one is tried, meets the lock and is kept, which tells the listener once.
            EXPECT_EQ(DatabaseManager::runTransaction(4, append(4, "first")), DatabaseManager::WriteOutcome::Pending);
            // Waits behind the first one, untried.
            EXPECT_EQ(DatabaseManager::runTransaction(4, append(4, "second")), DatabaseManager::WriteOutcome::Pending);
        });
        // One entry for two transactions: the second was queued without an attempt, so it had no
        // failure of its own to report.
        EXPECT_EQ(told, std::vector<int>{4000 + SQLITE_BUSY});
        EXPECT_EQ(DatabaseManager::pendingTransactionCount(4), 2u);

        ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        c.release();
        EXPECT_EQ(DatabaseManager::pendingTransactionCount(4), 0u);

        std::string entries;
        sqlite3_stmt* statement = nullptr;
        // Read through the other connection, because the last case has closed key 4 in the
        // manager. The inner SELECT sorts by id before the entries are joined.
        ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT group_concat(entry) FROM (SELECT entry FROM Log ORDER BY id)", -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        // group_concat gives NULL for an empty table, and a std::string must not be built from a
        // null pointer.
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
            entries = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_close(other);
        // "other,first,second" has 18 characters. The cut drops the ",third" that the second case
        // adds.
        EXPECT_EQ(entries.substr(0, 18), "other,first,second");
    }
}

// A transaction the file refuses for a reason of its own stores nothing, is
// not kept (it would be refused again each time), and the listener hears of
// it with the refusal's code, as it hears of a file that cannot be stored.
TEST_F(DatabaseTransactionTest, ARefusedTransactionStoresNothingIsToldAndIsNotKept)
{
    // The first two bodies end in a statement SQLite refuses, with the code it gives. In the last
    // case the statements succeed and the body itself calls the transaction off.
    struct Case {
        char const* what;
        char const* schema;  // run on the log before the write
        DatabaseManager::TransactionBody body;
        int code;
    } const cases[] = {
        {"a trigger aborts it",
         "CREATE TRIGGER no_second BEFORE INSERT ON Log WHEN NEW.entry = 'second'"
         " BEGIN SELECT RAISE(ABORT, 'no second entry'); END",
         [] {
             // append returns a body, and the second pair of parentheses runs it at once, inside
             // the transaction around it. This first entry succeeds, so its absence later shows
             // that the whole transaction was undone.
             append(5, "first")();
             append(5, "second")();
         },
         SQLITE_CONSTRAINT},
        {"a table is missing", "",
         [] {
             append(5, "first")();
             DatabaseManager::updateEntry(5, "Missing", "entry = 'x'", "");
         },
         SQLITE_ERROR},
        {"the body finds no row to write to", "",
         [] {
             append(5, "first")();
             // Tells the manager that the transaction must not be stored, although no statement
             // failed. The listener then gets SQLITE_NOTFOUND.
             DatabaseManager::failTransaction(5, "no row for the level");
         },
         SQLITE_NOTFOUND},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        DatabaseManager::closeAllDatabases();
        fs::remove(mDir.file("log.db"));
        openLog(5);
        // Stored outside the transaction, so this row has to survive the rollback; it is the 1
        // counted below.
        ASSERT_TRUE(DatabaseManager::queryDatabase(5, "INSERT INTO Log (entry) VALUES ('before')"));
        if (*c.schema) {
            ASSERT_EQ(sqlite3_exec(DatabaseManager::getConnection(5), c.schema, nullptr, nullptr, nullptr), SQLITE_OK);
        }
        std::vector<int> told;
        DatabaseManager::setStorageFailureListener(
            [&](int key, int code, std::string const&) { told.push_back(key * 1000 + code); });

        DatabaseManager::WriteOutcome outcome = DatabaseManager::WriteOutcome::Written;
        std::string const log = captureStderr([&] { outcome = DatabaseManager::runTransaction(5, c.body); });

        EXPECT_EQ(outcome, DatabaseManager::WriteOutcome::Failed);
        // For the trigger case this is 5000 + 19 = 5019, as SQLITE_CONSTRAINT is 19. The vector
        // must hold exactly one entry, so a second report would fail the test too.
        EXPECT_EQ(told, std::vector<int>{5000 + c.code});
        EXPECT_EQ(DatabaseManager::pendingTransactionCount(5), 0u);
        EXPECT_EQ(DatabaseManager::numResults(5, "entry", "Log", ""), 1) << "only what was there before";
        EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
        // A plain statement's failure outside a transaction is its caller's business.
        told.clear();
        // The same statement on a missing table as in the second case, but with no transaction
        // around it, so the listener must stay quiet.
        captureStderr([] { DatabaseManager::updateEntry(5, "Missing", "entry = 'x'", ""); });
        EXPECT_TRUE(told.empty());
    }
}

TEST_F(DatabaseTransactionTest, AWriteMeetingAHeldFileIsKeptWithoutWaitingAndStoredOnceFree)
{
    // BEGIN IMMEDIATE blocks other writers but still lets them read, while BEGIN EXCLUSIVE shuts
    // out readers as well in rollback-journal mode. A write has to be kept in both situations.
    struct Case {
        char const* what;
        char const* hold;  // what the other connection runs and keeps open
    } const cases[] = {
        {"it writes", "BEGIN IMMEDIATE; INSERT INTO Log (entry) VALUES ('other');"},
        {"it holds the file alone", "BEGIN EXCLUSIVE; INSERT INTO Log (entry) VALUES ('other');"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        DatabaseManager::closeAllDatabases();
        fs::remove(mDir.file("log.db"));
        LockWaitRecorder waits;
        std::string const path = openLog(4);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.hold, nullptr, nullptr, nullptr), SQLITE_OK);

        captureStderr([&] {
            EXPECT_EQ(DatabaseManager::runTransaction(4, append(4, "result")), DatabaseManager::WriteOutcome::Pending);
        });
        EXPECT_EQ(waits.sleptMicroseconds(), 0) << "the result is kept at once: the frame goes on";
        // The next frames try again, as long as it takes, without waiting either.
        for (int frame = 0; frame < 3; ++frame) {
            // false means that something is still waiting. A failed retry must neither drop the
            // transaction nor queue it twice, so the count below stays at 1.
            EXPECT_FALSE(DatabaseManager::retryPendingTransactions(4, 0));
        }
        EXPECT_EQ(waits.sleptMicroseconds(), 0);
        EXPECT_EQ(DatabaseManager::pendingTransactionCount(4), 1u);

        ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        EXPECT_TRUE(DatabaseManager::retryPendingTransactions(4, 0));
        // "other" was inserted and committed first, so it has the lower id. A single "result"
        // shows that the failed retries left no copies behind.
        EXPECT_EQ(firstValue(4, "SELECT group_concat(entry) FROM (SELECT entry FROM Log ORDER BY id)"), "other,result");
        // Closed here and not left to TearDown, so the connection is gone before the recorder goes
        // out of scope at the end of this pass.
        DatabaseManager::closeAllDatabases();
    }
}

TEST_F(DatabaseTransactionTest, PlainStatementsMeetingAHeldFileFailAtOnce)
{
    LockWaitRecorder waits;
    std::string const path = openLog(4);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // An exclusive lock, so that the two reads below are refused as well as the insert.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO Log (entry) VALUES ('other');", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);

    std::string const log = captureStderr([&] {
        // 0 is what a failed count returns, not the true number of rows. Only the log tells the
        // two apart.
        EXPECT_EQ(DatabaseManager::numResults(4, "id", "Log", ""), 0);
        EXPECT_FALSE(DatabaseManager::queryDatabase(4, "INSERT INTO Log (entry) VALUES ('plain')"));
        EXPECT_EQ(DatabaseManager::sumColAsInt(4, "id", "Log", ""), 0);
    });
    EXPECT_EQ(waits.sleptMicroseconds(), 0) << "no statement waits for the lock";
    EXPECT_NE(log.find("Database error: database is locked\n"), std::string::npos) << log;

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(DatabaseManager::queryDatabase(4, "INSERT INTO Log (entry) VALUES ('plain')"));
    // The rows are 'other' and the insert just made. A third row would mean that the refused
    // insert had been kept and run later, which is meant for transactions only.
    EXPECT_EQ(DatabaseManager::numResults(4, "id", "Log", ""), 2);
    DatabaseManager::closeAllDatabases();
}

TEST_F(DatabaseTransactionTest, ALinkAtTheDatabasesNameIsNotFollowed)
{
    // A directory of its own for the target, so that a file SQLite might create beside it shows up
    // in the listing at the end.
    TempDir outside;
    std::string const target = outside.file("elsewhere.db");
    makeDatabase(target, "CREATE TABLE Log (id INTEGER PRIMARY KEY, entry TEXT);");
    // The whole content is kept for comparison, because a row count would miss changes to the
    // header or to free pages.
    std::string const before = readWholeFile(target);
    std::string const link = mDir.file("save.db");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    std::string const log = captureStderr([&] { EXPECT_FALSE(DatabaseManager::openDatabase(link, 2)); });
    EXPECT_NE(log.find("Can't open database: "), std::string::npos) << log;
    EXPECT_FALSE(DatabaseManager::isOpen(2));
    // The refused open left key 2 without a connection, so a write under it fails and cannot reach
    // the target.
    EXPECT_FALSE(DatabaseManager::queryDatabase(2, "INSERT INTO Log (entry) VALUES ('x')"));
    EXPECT_EQ(readWholeFile(target), before);
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(outside.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"elsewhere.db"}) << "no journal beside the link's target";
}

TEST_F(DatabaseTransactionTest, ASaveInAFolderReachedThroughALinkOpensAndIsWritten)
{
    // A user folder on another disk, reached through a link, is an ordinary
    // home; only a link at the file's own name is refused.
    TempDir real;
    std::string const database = real.file("save.db");
    makeDatabase(database, "CREATE TABLE Log (id INTEGER PRIMARY KEY, entry TEXT);");
    std::string const linkedFolder = mDir.file("home");
    // Here the link is the folder, and save.db inside it is a regular file. That is the difference
    // from the test above.
    ASSERT_EQ(::symlink(real.path().c_str(), linkedFolder.c_str()), 0);

    ASSERT_TRUE(DatabaseManager::openDatabase(linkedFolder + "/save.db", 2));
    EXPECT_TRUE(DatabaseManager::queryDatabase(2, "INSERT INTO Log (entry) VALUES ('kept')"));
    // Closed before the check, so the connection that reads next depends on nothing but what is in
    // the file.
    DatabaseManager::closeAllDatabases();

    sqlite3* check = nullptr;
    // Opened by its real path and read-only, which shows that the row went into the file behind
    // the link and that the check itself changes nothing.
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &check, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(check, "SELECT entry FROM Log", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)), "kept");
    sqlite3_finalize(statement);
    sqlite3_close(check);
}

}  // namespace
