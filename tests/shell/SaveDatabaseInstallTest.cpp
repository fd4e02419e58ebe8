/*
 * Checks how a save database is installed, upgraded, kept aside and reset, on small SQLite files
 * built in a temporary folder. A test lays down a user save, a seed and step scripts, runs the
 * update, and reads the file back through a connection of its own, so the engine's view of the
 * save is not what it is judged by. The seed's version is the target: a save at 3 with a seed at 5
 * goes through steps 3_4 and 4_5. Scripts and descriptions leave rows in the Log table, whose
 * order shows what ran and what was undone. The engine's managers are shared by the whole process,
 * so the fixture resets them before and after a test.
 */
#include "SaveDatabaseInstall.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Utilities/Message.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "Platform/FileWriter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using OstraTest::readWholeFile;

namespace {

// Records the analytics messages of failed step statements.
class AnalyticsCatcher : public Ostra::MessageReceiver {
public:
    AnalyticsCatcher() : Ostra::MessageReceiver(16) {}
    bool messageRx(Ostra::Message const& message) override
    {
        if (message.mID == 13) {
            received.push_back(message.mProperties);
        }
        return false;
    }
    // In order of arrival. Empty after an update means that no failed statement was reported,
    // which is how the tests tell a tolerated error from a real one.
    std::vector<Ostra::PropertyList> received;
};

// Counts the steps reported as done.
class StepCounter {
public:
    // The argument is ignored, the call itself is what counts. A step without a script is counted
    // too, a failed one is not: going from 3 to 6 with step 4_5 failing gives 1.
    void stepDone(void*) { ++count; }
    int count = 0;
};

// The temporary folder has two halves: content/ stands for what is shipped (seed, step scripts,
// descriptions), library/ for the user's folder (the save and, under VALT/Content, the content
// store).
class SaveDatabaseInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A connection left open under the save's key by an earlier test would point at that
        // test's file, so it is closed before new paths are made.
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::FileManager::resetForTests();
        // With this base path, a name such as /Tarrow/Data/UpdateScripts/update_db_lite_3_4.sql is
        // found under the test's content/ folder. It is added after the reset, on the fresh
        // manager.
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "/content", 1);
        // The step descriptions name a database key for their scripts; this permits the save's
        // key, so that their rows can reach the save. TearDown withdraws it again.
        Ostra::ZipUtilities::allowScriptDatabaseKey(Shell::kSaveDatabaseKey);
        mUser = mDir.file("library/tarrow-Lite.db");
        mSeed = mDir.file("content/Tarrow/Data/tarrow-Lite.db");
        mStore = mDir.file("library/VALT/Content");
        // Makes library/ on the way, where the save goes: SQLite creates a missing database file
        // but not a missing folder.
        fs::create_directories(mStore);
    }

    void TearDown() override
    {
        // Done while the files are still there, as mDir goes with the fixture, after TearDown.
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::ZipUtilities::disallowAllScriptDatabaseKeys();
        Ostra::FileManager::resetForTests();
    }

    // A small save database: the version row and a Log table the step scripts write to.
    static void makeDatabase(std::string const& path, int version, std::string const& extraSql = std::string())
    {
        // Creates the file if there is none. On an existing save the CREATE TABLE statements below
        // would fail, so tests that loop over cases remove the old file first.
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        // extraSql comes last so that it can change what was just made, even drop Settings. Log
        // ids rise with the inserts, and the UNIQUE entry makes a second run of the same logging
        // statement fail instead of passing unseen.
        std::string const sql =
            "CREATE TABLE Settings(Name TEXT PRIMARY KEY, Value INTEGER);"
            "INSERT INTO Settings VALUES('DatabaseVersion', " +
            std::to_string(version) +
            ");"
            "CREATE TABLE Log(id INTEGER PRIMARY KEY, entry TEXT UNIQUE);" +
            extraSql;
        // A failed ASSERT leaves this helper and not the test that called it; the test is marked
        // as failed but carries on.
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Column 0 of every row of `sql`, read with a connection of the test's own.
    static std::vector<std::string> column(std::string const& path, std::string const& sql)
    {
        // Stays empty when the file cannot be opened, when the statement does not fit the tables
        // and when there are no rows, so an expected empty result does not tell these apart. The
        // read-only open keeps a check from creating the file it looks for.
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    unsigned char const* text = sqlite3_column_text(statement, 0);
                    // SQLite's text lives only until the next step or finalize, hence the copy. A
                    // NULL value becomes an empty string.
                    out.push_back(text ? reinterpret_cast<char const*>(text) : "");
                }
            }
            sqlite3_finalize(statement);
        }
        // Also needed after a failed open, since SQLite usually hands out a handle even then.
        sqlite3_close(db);
        return out;
    }

    static std::string version(std::string const& path)
    {
        std::vector<std::string> const rows =
            column(path, "SELECT Value FROM Settings WHERE Name='DatabaseVersion'");
        // A missing row or table gives "none", while a row holding NULL gives an empty string.
        return rows.empty() ? "none" : rows[0];
    }

    static std::vector<std::string> logOf(std::string const& path)
    {
        return column(path, "SELECT entry FROM Log ORDER BY id");
    }

    // The file name carries both versions: from = 3 writes update_db_lite_3_4.sql. A second call
    // for the same step replaces its script, which is how a failing step is mended between two
    // starts.
    void writeStep(int from, std::string const& sql) const
    {
        mDir.write("content/Tarrow/Data/UpdateScripts/update_db_lite_" + std::to_string(from) + "_" +
                       std::to_string(from + 1) + ".sql",
                   sql);
    }

    // A description that logs its step through a script of its own and deletes
    // the marker file "marker_<step>" of the content store.
    void writeDescription(int from, std::string const& extraSql = std::string()) const
    {
        std::string const step = std::to_string(from) + "_" + std::to_string(from + 1);
        std::string const script = "/Tarrow/Data/UpdateScripts/describe_" + step + ".sql";
        // The file goes under content/ while the description names it without that prefix, as the
        // base path supplies it. extraSql runs after the log row.
        mDir.write("content" + script, "INSERT INTO Log(entry) VALUES('description " + step + "');" + extraSql);
        mDir.write("content/Tarrow/Data/UpdateScripts/valt_update_lite_" + step + ".xml",
                   "<ArchiveDescription><Files><SQLScripts><Script databaseKey=\"1000\" path=\"" + script +
                       "\"/></SQLScripts></Files><DeleteFiles><DeleteFile path=\"marker_" + step +
                       "\"/></DeleteFiles></ArchiveDescription>");
        // The marker must exist beforehand, so that its absence after the update proves the
        // description was applied, and its presence that it was not.
        mDir.write("library/VALT/Content/marker_" + step, "x");
    }

    // The version is written last, after extraSql: logStep(3) logs 'script 3_4' and then sets the
    // version to 4. If a statement in extraSql fails, the version write still runs, so a version
    // that stayed at 3 shows that the whole step was undone.
    static std::string logStep(int from, std::string const& extraSql = std::string())
    {
        std::string const step = std::to_string(from) + "_" + std::to_string(from + 1);
        return "INSERT INTO Log(entry) VALUES('script " + step + "');" + extraSql +
               "UPDATE Settings SET Value = " + std::to_string(from + 1) + " WHERE Name = 'DatabaseVersion';";
    }

    bool markerExists(int from) const
    {
        return fs::exists(mStore + "/marker_" + std::to_string(from) + "_" + std::to_string(from + 1));
    }

    // Every name in the user's folder, to see that no temporary copy is left behind.
    std::vector<std::string> libraryFiles() const
    {
        // Looks at the top of library/ and not below it; the VALT folder is skipped as it is no
        // regular file. The names are sorted because a directory is listed in no fixed order.
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(mDir.path() + "/library")) {
            if (entry.is_regular_file()) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A start without a step callback, for tests that do not count steps.
    void update() { Shell::updateDatabaseAt(mUser, mSeed, mStore); }

    OstraTest::TempDir mDir;
    std::string mUser;
    std::string mSeed;
    std::string mStore;
};

TEST_F(SaveDatabaseInstallTest, StepsRunInOrderEachFollowedByItsDescription)
{
    makeDatabase(mUser, 3);
    makeDatabase(mSeed, 5);
    writeStep(3, logStep(3));
    writeStep(4, logStep(4));
    writeDescription(3);
    writeDescription(4);
    StepCounter steps;

    std::string const log = OstraTest::captureLog(
        [&] { Shell::updateDatabaseAt(mUser, mSeed, mStore, Ostra::makeCallback(&steps, &StepCounter::stepDone)); });

    // The interleaving is the point: a description may rely on its own step's script, and the next
    // script on that description.
    EXPECT_EQ((std::vector<std::string>{"script 3_4", "description 3_4", "script 4_5", "description 4_5"}),
              logOf(mUser));
    // The save's version query is traced with what it found, before any step;
    // the seed's is not.
    size_t const query = log.find("select Value, where Name='DatabaseVersion'\n");
    size_t const found = log.find("new val 3\n");
    size_t const firstStep =
        log.find("attempting to run update script: /Tarrow/Data/UpdateScripts/update_db_lite_3_4.sql");
    ASSERT_NE(std::string::npos, query) << log;
    EXPECT_LT(query, found);
    EXPECT_LT(found, firstStep);
    // 5 is the seed's version, so this line would appear if the seed's query were traced as well.
    EXPECT_EQ(std::string::npos, log.find("new val 5")) << log;
    EXPECT_EQ("5", version(mUser));
    EXPECT_FALSE(markerExists(3));
    EXPECT_FALSE(markerExists(4));
    EXPECT_EQ(2, steps.count);
    // The update lets go of the save when it is done; opening it for play is left to the caller.
    EXPECT_FALSE(Ostra::DatabaseManager::isOpen(Shell::kSaveDatabaseKey));
}

// In both cases the version row still says 3 after the first step, yet step 4_5 follows in the
// same start and step 3_4 is not repeated. Stepping therefore goes on by its own count, and the
// row decides where the next start begins.
TEST_F(SaveDatabaseInstallTest, AStepWithoutScriptCountsAndOneThatForgetsItsVersionRunsAgainAtTheNextStart)
{
    struct Case {
        char const* name;
        std::string script;  // empty: no script at all
        std::vector<std::string> log;
    } const cases[] = {
        {"no script", "", {"progress", "description 3_4", "script 4_5"}},
        {"no version written",
         "INSERT INTO Log(entry) VALUES('script 3_4');",
         {"progress", "script 3_4", "description 3_4", "script 4_5"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the scripts, since a 3_4 script left by one case would turn "no script" into
        // something else. The databases go too, as makeDatabase needs a new file.
        fs::remove_all(mDir.path() + "/content/Tarrow/Data/UpdateScripts");
        fs::remove(mUser);
        fs::remove(mSeed);
        makeDatabase(mUser, 3, "INSERT INTO Log(entry) VALUES('progress');");
        makeDatabase(mSeed, 5);
        // An empty string means that no file is written, which is different from a script with
        // nothing in it.
        if (!c.script.empty()) {
            writeStep(3, c.script);
        }
        writeStep(4, logStep(4));
        // Step 4_5 gets no description, so the expected log ends with its script's row.
        writeDescription(3);

        StepCounter steps;
        AnalyticsCatcher analytics;
        std::string const log = OstraTest::captureStderr([&] {
            Shell::updateDatabaseAt(mUser, mSeed, mStore, Ostra::makeCallback(&steps, &StepCounter::stepDone));
        });
        EXPECT_EQ(2, steps.count);
        EXPECT_EQ("5", version(mUser));
        EXPECT_EQ(c.log, logOf(mUser));
        EXPECT_FALSE(markerExists(3)) << "the step's description is applied";
        EXPECT_EQ(std::string::npos, log.find("Update step 3_4 failed")) << log;
        EXPECT_TRUE(analytics.received.empty());
        EXPECT_FALSE(Ostra::DatabaseManager::isOpen(Shell::kSaveDatabaseKey));
    }

    // A last step that forgets its version keeps its rows, and runs again at the next start.
    fs::remove_all(mDir.path() + "/content/Tarrow/Data/UpdateScripts");
    fs::remove(mUser);
    fs::remove(mSeed);
    makeDatabase(mUser, 3, "INSERT INTO Log(entry) VALUES('progress');");
    makeDatabase(mSeed, 4);
    // The count keeps the text unique: with one row present the first start writes 'run 1', with
    // two rows the second writes 'run 2'. A fixed text would break the UNIQUE column and look like
    // a failed step.
    writeStep(3, "INSERT INTO Log(entry) SELECT 'script 3_4 run ' || COUNT(*) FROM Log;");
    for (int start = 1; start <= 2; ++start) {
        // An empty callback pointer is accepted, so a caller need not watch the steps.
        OstraTest::captureStderr([&] { Shell::updateDatabaseAt(mUser, mSeed, mStore, Ostra::SharedPtr<Ostra::Callback>()); });
        EXPECT_EQ("3", version(mUser)) << start;
    }
    EXPECT_EQ((std::vector<std::string>{"progress", "script 3_4 run 1", "script 3_4 run 2"}), logOf(mUser));
}

TEST_F(SaveDatabaseInstallTest, RepeatedSchemaChangesAreToleratedAndSteppingGoesOn)
{
    // The user copy already has what step 3_4 adds, as after an interrupted earlier run.
    makeDatabase(mUser, 3, "ALTER TABLE Log ADD COLUMN extra TEXT; CREATE TABLE Extra(id INTEGER);");
    makeDatabase(mSeed, 5);
    // Both schema statements fail here with SQLite's generic error, one on the column and one on
    // the table. As they are tolerated, the version write after them holds and the save moves to
    // 4, so that step 4_5 can take it to 5.
    writeStep(3, logStep(3, "ALTER TABLE Log ADD COLUMN extra TEXT; CREATE TABLE Extra(id INTEGER);"));
    writeStep(4, logStep(4));
    AnalyticsCatcher analytics;
    StepCounter steps;

    Shell::updateDatabaseAt(mUser, mSeed, mStore, Ostra::makeCallback(&steps, &StepCounter::stepDone));

    EXPECT_EQ((std::vector<std::string>{"script 3_4", "script 4_5"}), logOf(mUser));
    EXPECT_EQ("5", version(mUser));
    EXPECT_EQ(2, steps.count);
    EXPECT_TRUE(analytics.received.empty());
}

// Traces one failure through two starts. In the first, step 3_4 holds, step 4_5 fails and is
// rolled back, and step 5_6 is not tried. The second begins at the stored version 4, so 3_4 is not
// repeated.
TEST_F(SaveDatabaseInstallTest, FailedStepIsUndoneReportedAndRetriedNextTime)
{
    makeDatabase(mUser, 3);
    makeDatabase(mSeed, 6);
    writeStep(3, logStep(3));
    // The second UPDATE breaks the UNIQUE entry column; the statements after it still run.
    writeStep(4, logStep(4, "UPDATE Log SET entry = 'script 3_4' WHERE entry = 'script 4_5';"
                            "INSERT INTO Log(entry) VALUES('after the failure');"));
    writeStep(5, logStep(5));
    // The failed step's description must not apply (it would claim the step's version).
    writeDescription(4, "UPDATE Settings SET Value = 5 WHERE Name = 'DatabaseVersion';");
    AnalyticsCatcher analytics;
    StepCounter steps;

    std::string const log = OstraTest::captureStderr([&] {
        Shell::updateDatabaseAt(mUser, mSeed, mStore, Ostra::makeCallback(&steps, &StepCounter::stepDone));
    });

    // The failed script left nothing behind; no later step ran.
    EXPECT_EQ((std::vector<std::string>{"script 3_4"}), logOf(mUser));
    // The script's last statement set the version to 5 and ran without error; 4 shows that it was
    // rolled back with the rest.
    EXPECT_EQ("4", version(mUser));
    EXPECT_EQ(1, steps.count);
    EXPECT_TRUE(markerExists(4));
    // 19 is SQLite's constraint error: changing 'script 4_5' to 'script 3_4' collides with the row
    // the step before had written.
    EXPECT_NE(std::string::npos, log.find("Update Script Error -> code: [19] -> query: [UPDATE Log SET entry"))
        << log;
    // One message for one failing statement; the insert after it succeeded, so it is undone but
    // not reported.
    ASSERT_EQ(1u, analytics.received.size());
    Ostra::PropertyList const& message = analytics.received[0];
    EXPECT_EQ("game_action", message.stringForKey("Event"));
    EXPECT_EQ("update_script", message.stringForKey("context"));
    EXPECT_EQ("error", message.stringForKey("action"));
    EXPECT_EQ("UNIQUE constraint failed: Log.entry", message.stringForKey("message"));
    EXPECT_FALSE(Ostra::DatabaseManager::isOpen(Shell::kSaveDatabaseKey));

    // The next start runs the failed step again (here it has been fixed).
    writeStep(4, logStep(4));
    // Starts from version 4 and runs 4_5 and 5_6. Had any row of the failed attempt stayed, the
    // new 'script 4_5' would collide with it.
    update();
    // Its description applies once, after it held.
    EXPECT_EQ((std::vector<std::string>{"script 3_4", "script 4_5", "description 4_5", "script 5_6"}),
              logOf(mUser));
    EXPECT_EQ("6", version(mUser));
    EXPECT_FALSE(markerExists(4));
}

TEST_F(SaveDatabaseInstallTest, UpToDateUserCopyIsLeftAlone)
{
    // Equal versions, and a save newer than the seed, as after going back to an older program.
    // Neither may be stepped or replaced by the seed.
    struct Case {
        int user;
        int seed;
    };
    for (Case const c : {Case{5, 5}, Case{6, 5}}) {
        SCOPED_TRACE(std::to_string(c.user) + " vs " + std::to_string(c.seed));
        fs::remove(mUser);
        fs::remove(mSeed);
        makeDatabase(mUser, c.user);
        makeDatabase(mSeed, c.seed);
        // Scripts for the steps beyond 5 and 6 are there on purpose, so that a step started by
        // mistake would find something to run and change the file.
        writeStep(5, logStep(5));
        writeStep(6, logStep(6));
        std::string const before = readWholeFile(mUser);
        StepCounter steps;

        Shell::updateDatabaseAt(mUser, mSeed, mStore, Ostra::makeCallback(&steps, &StepCounter::stepDone));

        // Comparing bytes is stricter than comparing rows: SQLite changes a counter in the file's
        // header with a committed write, even if the data ends up the same.
        EXPECT_EQ(before, readWholeFile(mUser));
        EXPECT_EQ(0, steps.count);
        EXPECT_FALSE(Ostra::DatabaseManager::isOpen(Shell::kSaveDatabaseKey));
    }
}

TEST_F(SaveDatabaseInstallTest, UnreadableUserCopyIsKeptAsideAndReplacedBySeed)
{
    struct Case {
        char const* name;
        std::string extraSql;  // for a database; empty with `bytes`
        std::string bytes;     // a file that is not a database
    };
    // The first text is given its length, 21: 18 characters and three control bytes. Without it
    // the string would end at the zero byte. The other three are sound SQLite files whose version
    // cannot be read, which has to lead to the same result.
    Case const cases[] = {
        {"not a database", "", std::string("this is not SQLite\0\1\2", 21)},
        {"no version row", "DELETE FROM Settings;", ""},
        {"no Settings table", "DROP TABLE Settings;", ""},
        {"empty version", "UPDATE Settings SET Value = NULL;", ""},
    };
    makeDatabase(mSeed, 5);
    // Collects the names from all cases, since the folder is not emptied between them; two copies
    // given the same name would show as a missing file.
    std::vector<std::string> kept;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(mUser);
        if (c.bytes.empty()) {
            makeDatabase(mUser, 3, c.extraSql);
        } else {
            mDir.write("library/tarrow-Lite.db", c.bytes);
        }
        // The log file holds the case's name, so that the check below can tell whose log ended up
        // beside which copy.
        mDir.write("library/tarrow-Lite.db-wal", c.name);
        std::string const before = readWholeFile(mUser);

        std::string const log = OstraTest::captureStderr([&] { update(); });

        EXPECT_EQ(readWholeFile(mSeed), readWholeFile(mUser));
        std::size_t const at = log.find("kept as " + mUser + ".unreadable-");
        ASSERT_NE(std::string::npos, at) << log;
        // "kept as " is 8 characters long, so the path begins at + 8 and runs to the next space.
        // This needs a temporary folder whose path holds no space.
        std::string const keptPath = log.substr(at + 8, log.find(' ', at + 8) - at - 8);
        EXPECT_EQ(before, readWholeFile(keptPath));
        EXPECT_EQ(c.name, readWholeFile(keptPath + "-wal")) << "the log file stays beside its database";
        // Every earlier copy moved aside is still there, each under its own name.
        kept.push_back(fs::path(keptPath).filename().string());
        kept.push_back(fs::path(keptPath).filename().string() + "-wal");
        std::vector<std::string> expected = kept;
        expected.push_back("tarrow-Lite.db");
        std::sort(expected.begin(), expected.end());
        // SQLite may add a shared-memory file beside a log file it looked at.
        std::vector<std::string> files = libraryFiles();
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](std::string const& f) { return f.size() > 4 && f.substr(f.size() - 4) == "-shm"; }),
                    files.end());
        EXPECT_EQ(expected, files);
    }
}

// A lock makes the save unreadable for the moment, which must not be taken for damage: moving the
// file aside would take progress away from a program still writing it.
TEST_F(SaveDatabaseInstallTest, ASaveAnotherProcessHoldsIsLeftUntouched)
{
    makeDatabase(mSeed, 5);
    makeDatabase(mUser, 3, "INSERT INTO Log(entry) VALUES('progress');");
    writeStep(3, logStep(3));
    // Another connection holds an exclusive lock for longer than the wait.
    sqlite3* holder = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(mUser.c_str(), &holder));
    // The insert makes the open transaction write a journal, so there is a second file that the
    // update could wrongly move.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"
                                              "INSERT INTO Log(entry) VALUES('held');",
                                      nullptr, nullptr, nullptr));
    // Taken after the lock, so that the holder's journal is part of what must stay.
    std::vector<std::string> const filesBefore = libraryFiles();

    std::string const log = OstraTest::captureStderr([&] { update(); });

    EXPECT_NE(std::string::npos, log.find("is busy or cannot be read now")) << log;
    EXPECT_EQ(filesBefore, libraryFiles()) << "nothing moved aside, no journal renamed";
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr));
    // Exclusive locking mode keeps the lock beyond the COMMIT, so the holder has to be closed
    // before the file can be read below.
    sqlite3_close(holder);
    // Without 'script 3_4' in the list, the blocked start ran no step, and the holder's own row
    // was stored undisturbed.
    EXPECT_EQ((std::vector<std::string>{"progress", "held"}), logOf(mUser));
    EXPECT_EQ("3", version(mUser));

    // Once free, the next start upgrades it.
    update();
    EXPECT_EQ("4", version(mUser)) << "step 4_5 has no script";
}

TEST_F(SaveDatabaseInstallTest, MissingUserCopyIsInstalledFromSeed)
{
    makeDatabase(mSeed, 5);

    update();

    EXPECT_EQ(readWholeFile(mSeed), readWholeFile(mUser));
    // The install leaves neither a temporary copy nor a journal beside the save.
    EXPECT_EQ(std::vector<std::string>{"tarrow-Lite.db"}, libraryFiles());
}

// Two runs started together on a new user folder both find no save and both
// copy the seed: the one that comes second keeps the first one's save, which
// that run already has open, and uses it; nothing of its own copy is left.
TEST_F(SaveDatabaseInstallTest, AnInstallNeverReplacesASaveAnotherRunPutThereMeanwhile)
{
    makeDatabase(mSeed, 5);
    // The extra row makes this save differ from the seed, so the byte comparison below can tell
    // whose file holds the name.
    makeDatabase(mUser, 5, "INSERT INTO Log(entry) VALUES('the first run played');");
    std::string const theirs = readWholeFile(mUser);
    sqlite3* first = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(mUser.c_str(), &first));

    // Called directly because updateDatabaseAt would find the save and not install at all; this is
    // the moment after both runs found none. The result is true although the seed was not put in
    // place, as a usable save is there.
    EXPECT_TRUE(Shell::installSeed(mSeed, mUser));

    EXPECT_EQ(theirs, readWholeFile(mUser));
    EXPECT_EQ(std::vector<std::string>{"tarrow-Lite.db"}, libraryFiles());
    // The first run still writes into the file the name holds.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(first, "INSERT INTO Log(entry) VALUES('and goes on');", nullptr, nullptr, nullptr));
    sqlite3_close(first);
    // Had the name been given to another file, the first run's connection would hold one that is
    // no longer found by name, and its second row would be missing here.
    EXPECT_EQ((std::vector<std::string>{"the first run played", "and goes on"}), logOf(mUser));
}

TEST_F(SaveDatabaseInstallTest, FailedInstallLeavesNoFileUnderTheUserName)
{
    struct Case {
        char const* name;
        bool seedIsFolder;  // opens, then fails while reading: a copy broken off midway
    };
    for (Case const c : {Case{"missing seed", false}, Case{"seed that cannot be read", true},
                         Case{"damaged seed", false}}) {
        SCOPED_TRACE(c.name);
        // Removes a folder as well as a file, and does not mind if there is nothing, which suits
        // all three cases.
        fs::remove_all(mSeed);
        if (c.seedIsFolder) {
            fs::create_directories(mSeed);
        } else if (std::string(c.name) == "damaged seed") {
            // The first 16 bytes, the closing zero included, are the header text of a real SQLite
            // file. A check of that text alone would pass this seed, so the copy has to be judged
            // by more.
            mDir.write("content/Tarrow/Data/tarrow-Lite.db", std::string("SQLite format 3\0", 16) + "garbage");
        }

        testing::internal::CaptureStderr();
        update();
        std::string const printed = testing::internal::GetCapturedStderr();

        EXPECT_NE(std::string::npos, printed.find("ERROR!  could not copy bundle database to user folder! {"))
            << printed;
        // Neither half a copy nor a temporary file may stay: the next start would take a file
        // under the save's name for the player's save.
        EXPECT_TRUE(libraryFiles().empty());
    }
}

TEST_F(SaveDatabaseInstallTest, BadSeedNeverReplacesTheUserCopy)
{
    struct Case {
        char const* name;
        int seedKind;  // 0 missing, 1 not a database, 2 no version row
    };
    makeDatabase(mUser, 3, "INSERT INTO Log(entry) VALUES('progress');");
    // The script makes step 3_4 possible, so the save stays at 3 because the seed gives no target
    // version, not for want of a script.
    writeStep(3, logStep(3));
    std::string const before = readWholeFile(mUser);
    for (Case const c : {Case{"missing", 0}, Case{"not a database", 1}, Case{"no version", 2}}) {
        SCOPED_TRACE(c.name);
        fs::remove(mSeed);
        if (c.seedKind == 1) {
            mDir.write("content/Tarrow/Data/tarrow-Lite.db", "garbage, not a database at all");
        } else if (c.seedKind == 2) {
            makeDatabase(mSeed, 5, "DELETE FROM Settings;");
        }

        std::string const log = OstraTest::captureStderr([&] { update(); });

        EXPECT_EQ(before, readWholeFile(mUser));
        // Nothing is kept aside either; a bad seed says nothing against the save.
        EXPECT_EQ(std::vector<std::string>{"tarrow-Lite.db"}, libraryFiles());
        EXPECT_NE(std::string::npos, log.find("Seed database " + mSeed + " cannot be read")) << log;
    }
}

TEST_F(SaveDatabaseInstallTest, ResetThrowsProgressAwayAndReopensTheSeedCopy)
{
    makeDatabase(mSeed, 5);
    makeDatabase(mUser, 5, "INSERT INTO Log(entry) VALUES('progress');");
    // Opened first, as in a running program: the reset has to replace a file that the engine holds
    // open under this key.
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mUser, Shell::kSaveDatabaseKey));

    Shell::resetDatabaseAt(mUser, mSeed, mStore);

    EXPECT_EQ(readWholeFile(mSeed), readWholeFile(mUser));
    ASSERT_TRUE(Ostra::DatabaseManager::isOpen(Shell::kSaveDatabaseKey));
    // Reads through the engine's connection, unlike the other checks, to show that the key now
    // leads to the new file and not to the one thrown away.
    Ostra::DatabaseIterator row(Shell::kSaveDatabaseKey, "Value", "Settings", "Name='DatabaseVersion'");
    ASSERT_TRUE(row.next());
    EXPECT_EQ(5, row.getIntAtIndex(0));
    EXPECT_EQ(0, Ostra::DatabaseManager::numResults(Shell::kSaveDatabaseKey, "entry", "Log", ""));
}

// Calls the judge directly, without a database. The verdict rests on the error code and on how the
// statement begins, in capitals: ALTER TABLE with code 1 passes, with code 19 it is reported, and
// so is the same statement with code 1 in small letters.
TEST(DatabaseCallbackClassTest, JudgesFailedStatements)
{
    struct Case {
        int code;
        char const* query;
        char const* message;
        bool tolerated;
        bool reported;
    };
    Case const cases[] = {
        {1, "ALTER TABLE Log ADD COLUMN extra TEXT", "duplicate column name: extra", true, false},
        {1, "CREATE TABLE Log(id INTEGER)", "table Log already exists", true, false},
        {1, "CREATE INDEX i ON Log(entry)", "index i already exists", true, false},
        // Any generic error of a schema statement passes, not only a repeat.
        {1, "ALTER TABLE Log ADD COLUMNN extra", "near \"COLUMNN\": syntax error", true, false},
        {1, "CREATE TABLE (", "near \"(\": syntax error", true, false},
        {1, "alter table Log add column extra TEXT", "duplicate column name: extra", false, true},
        {19, "ALTER TABLE Log ADD COLUMN x NOT NULL", "Cannot add a NOT NULL column", false, true},
        {1, "UPDATE Nowhere SET a = 1", "no such table: Nowhere", false, true},
        {14, "", "unable to open", true, false},  // the step has no script: noted, and it fails unreported
        {14, "INSERT INTO Log VALUES(1)", "unable to open", false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.query);
        AnalyticsCatcher analytics;
        Shell::DatabaseCallbackClass judge;
        // Both answers start as false, so a true one below was set by the judge.
        Ostra::SqlScriptErrorCallbackParameters record = {c.code, c.query, c.message, false, false};

        judge.databaseErrorCallback(&record);

        // Holds for tolerated and reported errors alike: a script runs on to its end, and whether
        // the step holds is settled afterwards.
        EXPECT_TRUE(record.continueAfterError);
        EXPECT_EQ(c.tolerated, record.errorHandled);
        EXPECT_EQ(c.reported ? 1u : 0u, analytics.received.size());
    }

    Shell::DatabaseCallbackClass judge;
    Ostra::SqlScriptCallbackParameters done = {"a.sql", "/x/a.sql", 3, true};
    judge.databaseCompletedCallback(&done);
    // The 3 handed over on completion is kept in the judge, where it can be read after the script
    // has ended.
    EXPECT_EQ(3, judge.mUnhandledErrors);
}


// A save with the game's tables, the level rows spread over many small pages.
void makeGameSave(std::string const& path, int version, std::string const& extraSql = std::string())
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    // The page size must come before the first table, as it is fixed once the file has content. A
    // level name is 106 characters long, so fewer than ten rows fit on a page of 1024 bytes and
    // the 300 rows take more than thirty pages, enough to damage one in the middle.
    std::string const sql =
        "PRAGMA page_size = 1024;"
        "CREATE TABLE Settings(Name TEXT PRIMARY KEY, Value INTEGER);"
        "INSERT INTO Settings VALUES('DatabaseVersion', " +
        std::to_string(version) +
        ");"
        "CREATE TABLE Log(id INTEGER PRIMARY KEY, entry TEXT UNIQUE);"
        "CREATE TABLE LevelInfo(ID INTEGER PRIMARY KEY, Name TEXT, Stars INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
        " INSERT INTO LevelInfo SELECT i, printf('level %0100d', i), i % 4 FROM n;" +
        extraSql;
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The number of the page at which the table `name` begins.
int rootPage(std::string const& path, std::string const& name)
{
    sqlite3* db = nullptr;
    // Stays -1 when the file cannot be read or has no such table. SQLite counts pages from 1, so
    // it cannot be mistaken for a real page.
    int page = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &statement, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                page = sqlite3_column_int(statement, 0);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return page;
}

// Damage of the pages, and a save the game's statements no longer fit: SQLite
// finds nothing wrong with the last ones, yet every result written to them
// would be lost.
TEST_F(SaveDatabaseInstallTest, ADamagedSaveOrOneTheGamesStatementsNoLongerFitIsKeptAsideAndTold)
{
    auto runOn = [](std::string const& path, char const* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    struct Case {
        char const* name;
        std::function<void(std::string const&)> spoil;
    } const cases[] = {
        {"a damaged LevelInfo page",
         [](std::string const& path) {
             // One page deep inside the level rows, its cells overwritten.
             int const page = rootPage(path, "LevelInfo") + 20;
             // Opened for reading and writing together, since opening for writing alone would
             // empty the file.
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             // Page p begins at (p - 1) * 1024. The 8 bytes skipped are the header of a leaf page,
             // and the 1000 written end at byte 1008, so the page still looks like one while its
             // rows are ruined and the next page is untouched.
             file.seekp(static_cast<std::streamoff>(page - 1) * 1024 + 8);
             std::string const junk(1000, '\x5a');
             file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         }},
        {"no LevelInfo table",
         [](std::string const& path) {
             sqlite3* db = nullptr;
             ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
             ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "DROP TABLE LevelInfo", nullptr, nullptr, nullptr));
             sqlite3_close(db);
         }},
        {"a LevelInfo column renamed",
         [&](std::string const& path) { runOn(path, "ALTER TABLE LevelInfo RENAME COLUMN Stars TO Starz"); }},
        {"the LevelInfo rows deleted", [&](std::string const& path) { runOn(path, "DELETE FROM LevelInfo"); }},
        // Its upgrade step fails on the missing table and is undone: the save
        // would be used at the older version, still without it.
        {"an older save without LevelInfo",
         [&](std::string const& path) {
             // UPDATE on a missing table is no schema statement, so its error is not tolerated.
             // The cases before this one are at the seed's version 5 and run no step.
             writeStep(4, logStep(4, "UPDATE LevelInfo SET Stars = Stars;"));
             runOn(path, "UPDATE Settings SET Value = 4 WHERE Name = 'DatabaseVersion'; DROP TABLE LevelInfo");
         }},
    };
    makeGameSave(mSeed, 5);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(mUser);
        // Level 1 has one star in the seed (1 % 4) and three here, so the two files differ even
        // before the damage.
        makeGameSave(mUser, 5, "UPDATE LevelInfo SET Stars = 3 WHERE ID = 1;");
        c.spoil(mUser);
        // Read after the damage, as the kept copy is to be the file the player had at this start,
        // not a mended one.
        std::string const before = readWholeFile(mUser);
        // Drops a path that may still be waiting for this save, so the one taken below comes from
        // this start.
        Shell::takeKeptAsideCopy(mUser);

        std::string const log = OstraTest::captureStderr([&] { update(); });

        EXPECT_EQ(readWholeFile(mSeed), readWholeFile(mUser)) << "a new save from the seed";
        std::size_t const at = log.find("kept as " + mUser + ".unreadable-");
        ASSERT_NE(std::string::npos, at) << log;
        std::string const keptPath = log.substr(at + 8, log.find(' ', at + 8) - at - 8);
        EXPECT_EQ(before, readWholeFile(keptPath)) << "the player's file is kept as it was";
        EXPECT_EQ(keptPath, Shell::takeKeptAsideCopy(mUser)) << "so that the player is told";
        // Taking the path also clears it, so the player is not told twice of the same copy.
        EXPECT_EQ("", Shell::takeKeptAsideCopy(mUser));
    }
}

// What the game reads is all there, spelt in another case (SQLite's names
// know none) and beside more of the save's own: it is the player's save.
TEST_F(SaveDatabaseInstallTest, ASaveHoldingAllTheGameReadsAndMoreIsUsed)
{
    makeGameSave(mSeed, 5);
    makeGameSave(mUser, 5,
                 "ALTER TABLE LevelInfo RENAME COLUMN Stars TO STARS; ALTER TABLE LevelInfo ADD COLUMN Extra TEXT;"
                 "CREATE TABLE Notes(id INTEGER);");
    std::string const before = readWholeFile(mUser);
    Shell::takeKeptAsideCopy(mUser);

    std::string const log = OstraTest::captureStderr([&] { update(); });

    // Both are at version 5, so there is no step to run, and equal bytes show that the additions
    // were not tidied away either.
    EXPECT_EQ(before, readWholeFile(mUser));
    EXPECT_EQ("", Shell::takeKeptAsideCopy(mUser));
    EXPECT_EQ(std::string::npos, log.find("kept as")) << log;
}

TEST_F(SaveDatabaseInstallTest, AJournalLeftByAKilledProgramIsPlayedBackAndTheUpgradeRuns)
{
    makeDatabase(mSeed, 5);
    makeDatabase(mUser, 3, "INSERT INTO Log(entry) VALUES('progress');");
    writeStep(3, logStep(3));
    writeStep(4, logStep(4));
    // A program in the middle of a large write when it was killed: what it
    // left on disk is the save with some new pages written into it and the
    // journal holding the old ones.
    std::string const crashed = mDir.file("crashed/tarrow-Lite.db");
    fs::create_directories(fs::path(crashed).parent_path());
    {
        sqlite3* writer = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(mUser.c_str(), &writer));
        // A cache of one page makes SQLite write changed pages into the file before the
        // transaction ends, and 2000 rows of 211 characters are far more than it holds. Read
        // without the journal, the version could come out as 99, which is above the seed's 5 and
        // would stop the upgrade.
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_exec(writer,
                               "PRAGMA cache_size = 1; BEGIN;"
                               "UPDATE Settings SET Value = 99;"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                               " INSERT INTO Log(entry) SELECT printf('unfinished %0200d', i) FROM n;",
                               nullptr, nullptr, nullptr));
        ASSERT_TRUE(fs::exists(mUser + "-journal"));
        // Both files are copied while the transaction is open: the rollback below restores the
        // save and removes the journal.
        fs::copy_file(mUser, crashed);
        fs::copy_file(mUser + "-journal", crashed + "-journal");
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    }
    // Without this the test could pass on a copy that needs no journal.
    ASSERT_NE(readWholeFile(mUser), readWholeFile(crashed)) << "the new pages reached the file";
    fs::rename(crashed, mUser);
    // SQLite looks for the journal under the database's own name with -journal added, so the two
    // have to move together. The writer is closed by now, so no lock marks the journal as still in
    // use.
    fs::rename(crashed + "-journal", mUser + "-journal");

    std::string const log = OstraTest::captureStderr([&] { update(); });

    EXPECT_EQ(std::string::npos, log.find("busy")) << log;
    EXPECT_EQ(std::string::npos, log.find("kept as")) << log;
    EXPECT_EQ("5", version(mUser)) << "the upgrade ran at this start";
    EXPECT_EQ((std::vector<std::string>{"progress", "script 3_4", "script 4_5"}), logOf(mUser));
    // Playing the journal back ends with its removal; one left here would be applied again to the
    // upgraded save.
    EXPECT_FALSE(fs::exists(mUser + "-journal"));
}

TEST_F(SaveDatabaseInstallTest, ALinkAtTheSavesNameIsNotFollowed)
{
    makeDatabase(mSeed, 5);
    writeStep(3, logStep(3));
    OstraTest::TempDir outside;
    std::string const target = outside.file("elsewhere.db");
    // A sound save at version 3, with step 3_4 at hand, so following the link would upgrade it and
    // change its bytes. The doubled quote is SQL's way to write one inside a text.
    makeDatabase(target, 3, "INSERT INTO Log(entry) VALUES('not the player''s');");
    std::string const before = readWholeFile(target);
    ASSERT_EQ(0, ::symlink(target.c_str(), mUser.c_str()));

    std::string const log = OstraTest::captureStderr([&] {
        update();
        // The engine's own open has to refuse the link too, or the program would go on to play on
        // the file it leads to.
        EXPECT_FALSE(Ostra::DatabaseManager::openDatabase(mUser, Shell::kSaveDatabaseKey));
    });

    // Told as what it is, not as a save that is busy for no reason given.
    EXPECT_NE(std::string::npos, log.find("is not used: it is a symbolic link")) << log;
    EXPECT_EQ(std::string::npos, log.find("busy")) << log;
    EXPECT_EQ(before, readWholeFile(target));
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(outside.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(std::vector<std::string>{"elsewhere.db"}, names) << "nothing written beside the link's target";
}

// Keeping an unreadable save aside goes the way writes go, from the user's
// folder down: a save in a folder that is a link below it is not moved (the
// refusal is logged), and the file where the link points keeps its name and
// bytes, with nothing left beside it.
TEST_F(SaveDatabaseInstallTest, ASaveBehindALinkedFolderIsNotKeptAsideThroughTheLink)
{
    // The write root is shared by the whole process. The destructor puts it back even when an
    // ASSERT leaves the test early.
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } reset;
    makeDatabase(mSeed, 5);
    OstraTest::TempDir outside;
    // Not a database, so the update wants to keep it aside, which is the move that must not go
    // through the link.
    std::string const theirs = outside.write("tarrow-Lite.db", "their own file, not a database");
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), (mDir.path() + "/linked").c_str()));
    Platform::setTrustedWriteRoot(mDir.path());

    // Here a folder on the way is the link and the file itself is an ordinary one, so a look at
    // the last part of the path alone would find nothing.
    std::string const save = mDir.path() + "/linked/tarrow-Lite.db";
    std::string const log = OstraTest::captureStderr([&] { Shell::updateDatabaseAt(save, mSeed, mStore); });

    EXPECT_NE(std::string::npos, log.find("cannot be kept aside (" + mDir.path() + "/linked: is a link")) << log;
    EXPECT_TRUE(readWholeFile(theirs) == "their own file, not a database") << "the file behind the link was replaced";
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(outside.path())) {
        names.push_back(entry.path().filename().string());
    }
    // One name shows that neither a kept copy nor a new save from the seed was written through the
    // link.
    EXPECT_EQ(std::vector<std::string>{"tarrow-Lite.db"}, names);
}

}  // namespace
