// SQL scripts: read through the FileManager from a TempDir, run on real
// database files.
#include "Ostra/Data/DatabaseManager.h"

#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace Ostra;
using namespace OstraTest;

namespace {

// Keeps a copy of each record handed to the done and error callbacks, so a test can look at them
// after runSQL has returned. The callbacks made here point at this object, which therefore has to
// outlive the requests they are given to.
struct ScriptLog {
    std::vector<SqlScriptCallbackParameters> done;
    std::vector<SqlScriptErrorCallbackParameters> errors;
    // Decides what each error callback answers; by default nothing is set.
    std::function<void(SqlScriptErrorCallbackParameters&)> onError;

    void onDone(void* data) { done.push_back(*static_cast<SqlScriptCallbackParameters*>(data)); }
    // onError works on the runner's own record, not on a copy, because the flags it sets are the
    // answer the runner acts on. The copy is taken afterwards and so holds that answer as well.
    void onFailure(void* data)
    {
        auto* error = static_cast<SqlScriptErrorCallbackParameters*>(data);
        // Calling an empty std::function throws, so without a handler the record goes back with
        // its flags as they came, which counts as an unhandled error.
        if (onError) {
            onError(*error);
        }
        errors.push_back(*error);
    }
    SharedPtr<Callback> doneCallback() { return makeCallback(this, &ScriptLog::onDone); }
    SharedPtr<Callback> errorCallback() { return makeCallback(this, &ScriptLog::onFailure); }
};

class SqlScriptTest : public DatabaseFixture {
protected:
    // Gives each test a save.db with one empty table, Seen, open under kKey. Scripts leave their
    // traces in Seen, and a rollback shows as Seen being the only table left.
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        makeDatabase(mDir.file("save.db"), "CREATE TABLE Seen (A TEXT);");
        ASSERT_TRUE(DatabaseManager::openDatabase(mDir.file("save.db"), kKey));
    }

    // Writes `text` as /Scripts/<name> and runs it with this test's log.
    void run(std::string const& name, std::string const& text, bool withErrorCallback = true)
    {
        // runSQL is given a path and not the text, so the file has to be on disk first. The path
        // in the request starts with a slash and is looked up below the temporary directory.
        mDir.write("Scripts/" + name, text);
        // An empty pointer stands for "no error callback": nobody can then handle a failure, and
        // the first one undoes the script.
        DatabaseManager::runSQL(kKey, "/Scripts/" + name, mLog.doneCallback(),
                                withErrorCallback ? mLog.errorCallback() : SharedPtr<Callback>());
    }

    // Table names in alphabetical order, joined by commas. The inner query sorts them before they
    // are joined, so a test can compare the whole list with one string such as
    // "After,Before,Seen".
    static std::string tables()
    {
        return firstValue(kKey, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = "
                                "'table' ORDER BY name)");
    }

    static int const kKey = 1000;
    ScriptLog mLog;
};

TEST_F(SqlScriptTest, StatementsAreCutBySqliteNotBySemicolons)
{
    // Each construct here would break under a split at semicolons: the empty statement, both kinds
    // of comment, the string literals and the trigger body. The blank tail must count neither as a
    // statement nor as an error.
    run("upgrade.sql",
        "CREATE TABLE Items (Name TEXT, Note TEXT);;\n"
        "-- a comment; with a semicolon\n"
        "INSERT INTO Items VALUES ('a;b', 'it''s; fine');\n"
        "CREATE TRIGGER Log AFTER INSERT ON Items BEGIN\n"
        "  INSERT INTO Seen VALUES (NEW.Name);\n"
        "  INSERT INTO Seen VALUES ('second; statement');\n"
        "END;\n"
        "/* block; comment */ INSERT INTO Items VALUES ('c', NULL);\n"
        "      \n\n\n   \n");

    ASSERT_EQ(mLog.done.size(), 1u);
    EXPECT_EQ(mLog.done[0].unhandledErrors, 0);
    EXPECT_FALSE(mLog.done[0].rolledBack);
    EXPECT_EQ(mLog.done[0].path, "/Scripts/upgrade.sql");
    EXPECT_EQ(mLog.done[0].actualPath, mDir.path() + "/Scripts/upgrade.sql");
    EXPECT_TRUE(mLog.errors.empty());
    // Joining text with NULL gives NULL, and group_concat leaves NULLs out, so without ifnull the
    // row 'c' would be missing from the list.
    EXPECT_EQ(firstValue(kKey, "SELECT group_concat(Name || '|' || ifnull(Note, '-'), ',') FROM Items"),
              "a;b|it's; fine,c|-");
    // The trigger exists only from the fourth statement on, so it fires for 'c' but not for 'a;b'.
    // Two rows from one insert show that its body stayed whole.
    EXPECT_EQ(firstValue(kKey, "SELECT group_concat(A, ',') FROM Seen"), "c,second; statement");
}

TEST_F(SqlScriptTest, AnUnhandledFailureRollsTheWholeScriptBack)
{
    // Three statements succeed before the fourth fails, so there are a new table and a row in an
    // old one to undo. The last statement must leave nothing either.
    run("broken.sql",
        "CREATE TABLE Items (Name TEXT);\n"
        "INSERT INTO Items VALUES ('kept?');\n"
        "INSERT INTO Seen VALUES ('kept?');\n"
        "INSERT INTO Missing VALUES (1);\n"
        "CREATE TABLE Later (A);\n",
        false);

    ASSERT_EQ(mLog.done.size(), 1u);
    EXPECT_EQ(mLog.done[0].unhandledErrors, 1);
    EXPECT_TRUE(mLog.done[0].rolledBack);
    // Table creation is part of the transaction in SQLite, so Items disappears together with the
    // rows.
    EXPECT_EQ(tables(), "Seen");
    EXPECT_EQ(firstValue(kKey, "SELECT count(*) FROM Seen"), "0");
    // The connection is usable and outside any transaction afterwards.
    EXPECT_NE(sqlite3_get_autocommit(DatabaseManager::getConnection(kKey)), 0);
}

// The two answers are independent: continueAfterError decides whether later statements run,
// errorHandled whether the work is kept. The script has two bad statements between two good ones,
// so stopping gives one error and going on gives two.
TEST_F(SqlScriptTest, ErrorCallbacksDecideWhetherToGoOnAndWhetherToKeep)
{
    struct Case {
        char const* name;
        bool handle;
        bool goOn;
        int errors;          // error callbacks
        int unhandled;
        char const* tables;  // after the script
    } const cases[] = {
        {"stop.sql", false, false, 1, 1, "Seen"},
        {"skip.sql", true, true, 2, 0, "After,Before,Seen"},
        {"noted.sql", true, false, 1, 0, "Before,Seen"},  // stops, keeps what ran
        {"loose.sql", false, true, 2, 2, "Seen"},         // runs on, then undone
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts are per script, so each case starts with an empty log. The records of the last
        // case, which runs past both errors, remain for the checks after the loop.
        mLog = ScriptLog();
        mLog.onError = [&c](SqlScriptErrorCallbackParameters& e) {
            e.errorHandled = c.handle;
            e.continueAfterError = c.goOn;
        };
        run(c.name,
            "CREATE TABLE Before (A);\n"
            "INSERT INTO Nowhere VALUES (1);\n"
            "selec oops;\n"
            "CREATE TABLE After (A);\n");
        ASSERT_EQ(mLog.done.size(), 1u);
        EXPECT_EQ(static_cast<int>(mLog.errors.size()), c.errors);
        EXPECT_EQ(mLog.done[0].unhandledErrors, c.unhandled);
        // One unhandled error is enough to undo everything, even when the script was told to go
        // on: loose.sql creates both tables and keeps neither.
        EXPECT_EQ(mLog.done[0].rolledBack, c.unhandled > 0);
        EXPECT_EQ(tables(), c.tables);
        // The cases share one database. If skip.sql's Before were still there, the CREATE TABLE
        // Before of noted.sql would fail and add an error that the case does not count.
        DatabaseManager::queryDatabase(kKey, "DROP TABLE IF EXISTS Before");
        DatabaseManager::queryDatabase(kKey, "DROP TABLE IF EXISTS After");
    }

    // The records describe the failing statements.
    ASSERT_EQ(mLog.errors.size(), 2u);
    EXPECT_EQ(mLog.errors[0].code, SQLITE_ERROR);
    // The recorded text begins at the statement itself, without the line break that follows the
    // previous one, and includes the closing semicolon.
    EXPECT_EQ(mLog.errors[0].query, "INSERT INTO Nowhere VALUES (1);");
    EXPECT_EQ(mLog.errors[0].message, "no such table: Nowhere");
    EXPECT_EQ(mLog.errors[1].query, "selec oops;");
    EXPECT_NE(mLog.errors[1].message.find("syntax error"), std::string::npos);
}

// The syntax error lies inside the trigger body. If the runner went on after the next semicolon,
// the body's INSERT would run as a plain statement and put 'x' into Seen.
TEST_F(SqlScriptTest, ABrokenTriggerIsSkippedAsOneStatement)
{
    mLog.onError = [](SqlScriptErrorCallbackParameters& e) {
        e.errorHandled = true;
        e.continueAfterError = true;
    };
    run("trigger.sql",
        "CREATE TRIGGER Bad AFTER INSERT ON Seen BEGIN\n"
        "  selec 1;\n"
        "  INSERT INTO Seen VALUES ('x');\n"
        "END;\n"
        "INSERT INTO Seen VALUES ('after');\n");
    ASSERT_EQ(mLog.errors.size(), 1u);
    EXPECT_EQ(mLog.errors[0].query.substr(0, 19), "CREATE TRIGGER Bad ");
    EXPECT_EQ(firstValue(kKey, "SELECT group_concat(A, ',') FROM Seen"), "after");
}

TEST_F(SqlScriptTest, TheScriptsOwnTransactionStatementsAreSkipped)
{
    // If the COMMIT took effect, Items would already be stored when the insert into Missing fails,
    // and the rollback could not remove it. The skipped statements are not counted as errors: the
    // one reported is that insert.
    run("dump.sql",
        "BEGIN TRANSACTION;\n"
        "CREATE TABLE Items (A);\n"
        "COMMIT;\n"
        "INSERT INTO Items VALUES (1);\n"
        "INSERT INTO Missing VALUES (1);\n"
        "END;\n",
        false);
    ASSERT_EQ(mLog.done.size(), 1u);
    EXPECT_EQ(mLog.done[0].unhandledErrors, 1);
    EXPECT_EQ(tables(), "Seen");  // the script's COMMIT did not end the script's transaction
}

// The runner's savepoint name is its own: a script that opens, releases or
// rolls back a savepoint of that name is refused there, and whatever the error
// callbacks answer, the save is outside any transaction afterwards.
TEST_F(SqlScriptTest, AScriptCannotTouchTheRunnersSavepoint)
{
    // SQLite compares savepoint names without regard to case and takes them in double quotes or
    // square brackets, so each spelling has to be refused, for opening, releasing and rolling back
    // alike.
    struct Case {
        char const* script;
        // Counted for a script that runs to its end. The script with both SAVEPOINT and RELEASE
        // has 2, but reaches only the first when errors are not handled, hence the std::min below.
        int refused;  // statements refused
    } const cases[] = {
        {"SAVEPOINT ostra_script;", 1},
        {"savepoint OSTRA_Script;\nCREATE TABLE Items (A);", 1},
        {"SAVEPOINT \"ostra_script\";\nCREATE TABLE Items (A);", 1},
        {"CREATE TABLE Items (A);\nSAVEPOINT [ostra_script];\nINSERT INTO Items VALUES (1);", 1},
        {"SAVEPOINT ostra_script;\nRELEASE ostra_script;\nCREATE TABLE Items (A);", 2},
        {"RELEASE SAVEPOINT ostra_script;\nCREATE TABLE Items (A);", 1},
        {"ROLLBACK TO ostra_script;\nCREATE TABLE Items (A);", 1},
        {"CREATE TABLE Items (A);\nROLLBACK TRANSACTION TO SAVEPOINT ostra_script;", 1},
        // Savepoints of other names are the script's own.
        {"SAVEPOINT mine;\nCREATE TABLE Items (A);\nRELEASE mine;", 0},
    };
    for (Case const& c : cases) {
        for (bool const handled : {false, true}) {
            SCOPED_TRACE(std::string(c.script) + (handled ? ", errors handled" : ", errors not handled"));
            mLog = ScriptLog();
            // Captured by value, since mLog keeps the function longer than this loop variable
            // lives.
            mLog.onError = [handled](SqlScriptErrorCallbackParameters& e) {
                e.errorHandled = handled;
                e.continueAfterError = handled;
            };
            std::string const text = c.script;
            captureStderr([&] { run("savepoint.sql", text); });
            ASSERT_EQ(mLog.done.size(), 1u);
            EXPECT_EQ(static_cast<int>(mLog.errors.size()), handled ? c.refused : std::min(c.refused, 1));
            for (SqlScriptErrorCallbackParameters const& e : mLog.errors) {
                // SQLITE_AUTH is the code for a statement that was denied. A savepoint that merely
                // did not exist would give SQLITE_ERROR instead.
                EXPECT_EQ(e.code, SQLITE_AUTH) << e.query;
            }
            EXPECT_NE(sqlite3_get_autocommit(DatabaseManager::getConnection(kKey)), 0) << "left in a transaction";
            // A script with nothing refused is kept in both rounds, since its error callback is
            // never asked.
            bool const keeps = handled || c.refused == 0;
            EXPECT_EQ(mLog.done[0].rolledBack, !keeps);
            // The first script creates no table, so Seen alone is right for it even when its work
            // is kept.
            bool const createsItems = text.find("CREATE TABLE Items") != std::string::npos;
            EXPECT_EQ(tables(), keeps && createsItems ? "Items,Seen" : "Seen");
            // What the script kept is stored: a fresh connection sees the same.
            ASSERT_TRUE(DatabaseManager::closeDatabase(kKey));
            ASSERT_TRUE(DatabaseManager::openDatabase(mDir.file("save.db"), kKey));
            EXPECT_EQ(tables(), keeps && createsItems ? "Items,Seen" : "Seen");
            // Left in place, Items would make the next round's CREATE TABLE fail with a code other
            // than SQLITE_AUTH.
            DatabaseManager::queryDatabase(kKey, "DROP TABLE IF EXISTS Items");
        }
    }
}

TEST_F(SqlScriptTest, AScriptCannotReachOtherFiles)
{
    // Handling each error and going on lets all three forbidden statements be tried in one script,
    // and keeps the final insert.
    mLog.onError = [](SqlScriptErrorCallbackParameters& e) {
        e.errorHandled = true;
        e.continueAfterError = true;
    };
    std::string const other = mDir.file("other.db");
    std::string const copy = mDir.file("copy.db");
    run("escape.sql",
        "ATTACH DATABASE '" + other + "' AS other;\n"
        "VACUUM INTO '" + copy + "';\n"
        "PRAGMA temp_store_directory = '" + mDir.path() + "';\n"
        "INSERT INTO Seen VALUES ('still here');\n");
    // Three errors mean that each statement was reported and not silently passed over; the file
    // checks then show that none had written anything before it failed.
    EXPECT_EQ(mLog.errors.size(), 3u);
    EXPECT_FALSE(FileHelper::fileExists(other));
    EXPECT_FALSE(FileHelper::fileExists(copy));
    EXPECT_EQ(firstValue(kKey, "SELECT A FROM Seen"), "still here");

    // Outside scripts the connection is not restricted.
    EXPECT_TRUE(DatabaseManager::queryDatabase(kKey, "ATTACH DATABASE ':memory:' AS scratch"));
}

TEST_F(SqlScriptTest, WholeScriptFailuresStillAnswer)
{
    // Not found.
    captureStderr([&] { DatabaseManager::runSQL(kKey, "/Scripts/none.sql", mLog.doneCallback(), mLog.errorCallback()); });
    // A request that cannot even be read still gets both answers: one error record, and a done
    // record that counts it as unhandled.
    ASSERT_EQ(mLog.done.size(), 1u);
    EXPECT_EQ(mLog.done[0].unhandledErrors, 1);
    ASSERT_EQ(mLog.errors.size(), 1u);
    EXPECT_EQ(mLog.errors[0].code, SQLITE_CANTOPEN);

    // A NUL byte (a downloaded script): nothing runs. SQLite would read the
    // DELETE only up to the NUL and so empty the whole table.
    mLog = ScriptLog();
    ASSERT_TRUE(DatabaseManager::queryDatabase(kKey, "INSERT INTO Seen VALUES ('kept')"));
    // The length is given because a string built from the literal alone would end at the NUL: 30
    // characters and a line break, 16 up to the NUL, the NUL itself and 15 after it make 63.
    std::string const cut("INSERT INTO Seen VALUES ('a');\nDELETE FROM Seen\0 WHERE A = 'a';", 63);
    captureStderr([&] { run("nul.sql", cut); });
    ASSERT_EQ(mLog.done.size(), 1u);
    EXPECT_EQ(mLog.done[0].unhandledErrors, 1);
    // No 'a' here: the first statement is complete and lies before the NUL, yet it did not run
    // either.
    EXPECT_EQ(firstValue(kKey, "SELECT group_concat(A) FROM Seen"), "kept");
    // The last check reads the first row of Seen and expects 'ok', so 'kept' must be gone by then.
    ASSERT_TRUE(DatabaseManager::deleteEntry(kKey, "Seen", ""));

    // A key that is not open; the registration is not left behind, so a
    // later request reads the script again.
    mLog = ScriptLog();
    mDir.write("Scripts/ok.sql", "INSERT INTO Seen VALUES ('ok');");
    captureStderr([&] { DatabaseManager::runSQL(77, "/Scripts/ok.sql", mLog.doneCallback(), mLog.errorCallback()); });
    ASSERT_EQ(mLog.done.size(), 1u);
    EXPECT_EQ(mLog.done[0].unhandledErrors, 1);
    EXPECT_EQ(mLog.errors[0].code, SQLITE_MISUSE);
    // The log is not cleared in between, so done[0] belongs to the refused request and done[1] to
    // this one.
    DatabaseManager::runSQL(kKey, "/Scripts/ok.sql", mLog.doneCallback(), mLog.errorCallback());
    ASSERT_EQ(mLog.done.size(), 2u);
    EXPECT_EQ(mLog.done[1].unhandledErrors, 0);
    EXPECT_EQ(firstValue(kKey, "SELECT A FROM Seen"), "ok");
}

// A downloaded archive may hold a script with a platform tag beside its plain
// name: the tagged one runs, and the callbacks asked under the plain name hear of it.
TEST_F(SqlScriptTest, ATaggedVariantAnswersTheNameItWasAskedUnder)
{
    // The two files insert different words, so the rows in Seen tell which of them was read.
    mDir.write("Scripts/tagged-HD.sql", "INSERT INTO Seen VALUES ('hd');");
    mDir.write("Scripts/tagged.sql", "INSERT INTO Seen VALUES ('plain');");
    // The new flags are followed by updatePlatformTags, both here and when they are set back to 0
    // after the two requests.
    PlatformManager::getInstancePtr()->mPlatformFlags = PlatformManager::DISPLAY_HIGH_DENSITY;
    FileManager::getInstancePtr()->updatePlatformTags();
    DatabaseManager::runSQL(kKey, "/Scripts/tagged.sql", mLog.doneCallback(), mLog.errorCallback());
    DatabaseManager::runSQL(kKey, "/Scripts/tagged.sql", mLog.doneCallback(), mLog.errorCallback());
    PlatformManager::getInstancePtr()->mPlatformFlags = 0;
    FileManager::getInstancePtr()->updatePlatformTags();

    ASSERT_EQ(mLog.done.size(), 2u) << "each request is answered, the second read anew";
    // The record names the file that was run, so a callback cannot expect to find the requested
    // name in it.
    EXPECT_EQ(mLog.done[0].path, "/Scripts/tagged-HD.sql");
    EXPECT_EQ(mLog.done[0].unhandledErrors, 0);
    EXPECT_EQ(firstValue(kKey, "SELECT group_concat(A) FROM Seen"), "hd,hd");
}

TEST_F(SqlScriptTest, CallbacksAreTakenBeforeTheyRun)
{
    mDir.write("Scripts/once.sql", "INSERT INTO Seen VALUES ('x');");
    ScriptLog other;
    SharedPtr<Callback> done = mLog.doneCallback();
    // Re-entry: the first done callback asks for the script again.
    std::function<void()> again = [&] {
        // This runs while the outer request is still calling its done callback. Were that callback
        // still registered, the inner read would call it again and hook.calls would reach 2.
        DatabaseManager::runSQL(kKey, "/Scripts/once.sql", other.doneCallback(), SharedPtr<Callback>());
    };
    struct Again {
        std::function<void()>* fn;
        int calls = 0;
        void invoke(void*)
        {
            // Asking again on the first call only keeps a repeated callback from recursing without
            // end; the test then fails on the count instead.
            if (calls++ == 0) {
                (*fn)();
            }
        }
    } hook{&again};
    DatabaseManager::runSQL(kKey, "/Scripts/once.sql", makeCallback(&hook, &Again::invoke), SharedPtr<Callback>());
    DatabaseManager::runSQL(kKey, "/Scripts/once.sql", done, SharedPtr<Callback>());
    DatabaseManager::runSQL(kKey, "/Scripts/once.sql", done, SharedPtr<Callback>());
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(other.done.size(), 1u);
    EXPECT_EQ(mLog.done.size(), 2u);  // two separate reads
    // One row from the outer request, one from the request made inside its callback, and two from
    // the last two.
    EXPECT_EQ(firstValue(kKey, "SELECT count(*) FROM Seen"), "4");
}

TEST_F(SqlScriptTest, ClosingTheDatabaseFromACallbackStopsTheScript)
{
    // Both flags ask the runner to go on and keep the work, so the closed connection is the one
    // thing that can stop the script.
    mLog.onError = [](SqlScriptErrorCallbackParameters& e) {
        DatabaseManager::closeDatabase(kKey);
        e.continueAfterError = true;
        e.errorHandled = true;
    };
    run("close.sql", "CREATE TABLE Items (A);\nINSERT INTO Missing VALUES (1);\nCREATE TABLE More (A);\n");
    ASSERT_EQ(mLog.done.size(), 1u);
    // Undone although the error was marked as handled: the connection was closed before the
    // script's work had been committed.
    EXPECT_TRUE(mLog.done[0].rolledBack);
    EXPECT_FALSE(DatabaseManager::isOpen(kKey));

    ASSERT_TRUE(DatabaseManager::openDatabase(mDir.file("save.db"), kKey));
    // Neither Items, created before the close, nor More, which comes after it, is in the file.
    EXPECT_EQ(tables(), "Seen");
}

}  // namespace
