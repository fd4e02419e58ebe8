// Feeds arbitrary bytes to the SQL script runner as a script, through the
// real road (DatabaseManager::runSQL -> FileManager -> the runner), against a
// fresh in-memory database per input.
//
// Keeping the fuzzer away from files. The runner already refuses ATTACH,
// DETACH (VACUUM INTO is an ATTACH underneath) and the pragmas that move
// SQLite's folders, and a script runs inside a transaction, where SQLite
// itself refuses ATTACH and VACUUM. Those are the properties under test, so
// the fuzzer does not rely on them: it adds limits of its own that hold
// whatever the runner does.
//  - The database is ":memory:", and the script is served by a file source
//    that answers every name from memory, so neither the script nor the
//    database is a file.
//  - SQLITE_LIMIT_ATTACHED = 0 makes SQLite's core refuse every ATTACH,
//    including the one VACUUM INTO performs, before any file is opened. An
//    authorizer would do the same, but the runner installs its own while a
//    script runs (a connection has only one), so a limit is the layer that
//    cannot be replaced from inside a run.
//  - SQLITE_DBCONFIG_DEFENSIVE forbids writable_schema and raw page writes;
//    extension loading stays off; temp_store is MEMORY, so temporary tables
//    stay in memory (large sorts may still spill to anonymous temporary
//    files, which SQLite unlinks as it opens them).
//  - A progress handler and a heap limit stop runaway recursion.
//
// Checked for every input: the done callback runs exactly once; its count of
// unhandled errors matches the error records left unhandled; no transaction
// stays open; and a script that was rolled back left the schema, the seed
// rows and the user version exactly as they were.
#include "MemoryFileSource.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int const kKey = 1;

MemoryFileSource gSource;  // serves the current input under any name, and says every name exists

struct RunLog {
    int doneCalls = 0;
    int unhandledReported = 0;
    int unhandledSeen = 0;
    bool rolledBack = false;
    unsigned policy = 0;  // bit 0: handle errors, bit 1: continue after them
    int errors = 0;
};

RunLog gLog;
int gProgressCalls = 0;

void onDone(void* data)
{
    auto* done = static_cast<Ostra::SqlScriptCallbackParameters*>(data);
    ++gLog.doneCalls;
    gLog.unhandledReported = done->unhandledErrors;
    gLog.rolledBack = done->rolledBack;
}

void onError(void* data)
{
    auto* error = static_cast<Ostra::SqlScriptErrorCallbackParameters*>(data);
    // Vary the answer from one failure to the next so that every path of the
    // runner is taken within one input.
    unsigned const answer = gLog.policy >> (2 * (gLog.errors++ % 4));
    error->errorHandled = (answer & 1) != 0;
    error->continueAfterError = (answer & 2) != 0;
    if (!error->errorHandled) {
        ++gLog.unhandledSeen;
    }
}

int onProgress(void*)
{
    return ++gProgressCalls > 2000 ? 1 : 0;
}

int appendRow(void* out, int columns, char** values, char**)
{
    std::string& text = *static_cast<std::string*>(out);
    for (int i = 0; i < columns; ++i) {
        text += values[i] ? values[i] : "<null>";
        text += '|';
    }
    text += '\n';
    return 0;
}

std::string snapshot(sqlite3* db)
{
    std::string text;
    gProgressCalls = 0;
    sqlite3_exec(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY name", appendRow, &text, nullptr);
    sqlite3_exec(db, "PRAGMA user_version", appendRow, &text, nullptr);
    sqlite3_exec(db, "SELECT quote(Name), quote(Value) FROM Progress ORDER BY rowid", appendRow, &text, nullptr);
    return text;
}

sqlite3* openScratch()
{
    if (!Ostra::DatabaseManager::openDatabase(":memory:", kKey)) {
        std::abort();
    }
    sqlite3* db = Ostra::DatabaseManager::getConnection(kKey);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000000);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 100000);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(db,
                 "PRAGMA temp_store = MEMORY;"
                 "CREATE TABLE Progress (Name TEXT PRIMARY KEY, Value INTEGER);"
                 "INSERT INTO Progress VALUES ('coins', 10), ('level', 3);"
                 "PRAGMA user_version = 4;",
                 nullptr, nullptr, nullptr);
    sqlite3_progress_handler(db, 1000, onProgress, nullptr);
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL + 1;
    sqlite3_hard_heap_limit64(64 * 1024 * 1024);
    // Asked before the folder source, and it answers every name.
    gSource.answersExists = true;
    Ostra::FileManager::getInstancePtr()->addFileHandler(0, &gSource);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    sqlite3* db = openScratch();
    std::string const before = snapshot(db);

    gLog = RunLog();
    gLog.policy = size ? data[0] : 0;
    gSource.serveInput(data, size);
    gProgressCalls = 0;
    Ostra::DatabaseManager::runSQL(kKey, "/fuzz.sql", Ostra::makeCallback(&onDone), Ostra::makeCallback(&onError));

    if (gLog.doneCalls != 1 || gLog.unhandledReported != gLog.unhandledSeen) {
        std::abort();
    }
    if (gLog.unhandledReported > 0 && !gLog.rolledBack) {
        std::abort();
    }
    if (!sqlite3_get_autocommit(db)) {
        std::abort();  // a transaction was left open
    }
    if (gLog.rolledBack && snapshot(db) != before) {
        std::abort();  // a rolled-back script changed the database
    }
    Ostra::DatabaseManager::closeDatabase(kKey);
    return 0;
}
