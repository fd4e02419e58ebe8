#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/DatabaseFile.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PropertyList.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace Ostra {

std::map<int, sqlite3*> DatabaseManager::databaseMap;
DatabaseManager::CallbackMap DatabaseManager::mSqlScriptCallbacks;
DatabaseManager::CallbackMap DatabaseManager::mSqlScriptErrorCallbacks;

namespace {

char const* const kDatabaseKeyProperty = "DatabaseKey";
// The name runSQL filed the callbacks under; a tagged variant of the script
// would otherwise be answered under a name nobody registered.
char const* const kScriptPathProperty = "ScriptPath";
char const* const kScriptSavepoint = "ostra_script";

DatabaseManager::StorageFailureListener& storageFailureListener()
{
    static DatabaseManager::StorageFailureListener sListener;
    return sListener;
}

// Another process holds the file (past the connection's wait).
bool isBusy(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

// Failures a transaction is kept through and tried again: they pass without
// anything done to the file (the other process lets go, room is made).
bool isKept(int code) { return isBusy(code) || code == SQLITE_FULL; }

// Milliseconds slept at the n-th call (from 0) of a transaction's lock wait:
// short sleeps first, for a lock held only for another process's commit.
int lockWaitStep(int count)
{
    static int const kSteps[] = {1, 2, 5, 10};
    return count < 4 ? kSteps[count] : 20;
}

int lockWaitSoFar(int count)
{
    int total = 0;
    for (int i = 0; i < count; ++i) {
        total += lockWaitStep(i);
    }
    return total;
}

// The busy handler of a connection while a transaction's try runs; `data`
// points at the wait (ms) the try allows for each of its statements. Plain
// statements have no handler: a held file fails them at once.
int waitForLock(void* data, int count)
{
    int const limit = *static_cast<int const*>(data);
    int const step = std::min(lockWaitStep(count), limit - lockWaitSoFar(count));
    if (step <= 0) {
        return 0;
    }
    sqlite3_sleep(step);
    return 1;
}

// Result codes that say the data could not be stored, whatever the statement.
bool isStorageFailure(int code)
{
    switch (code) {
        case SQLITE_READONLY:
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return true;
        default:
            return false;
    }
}

void logDatabaseError(char const* message)
{
    Logger::printf("Ostra", Logger::SV_ERROR, "Database error: %s\n", message);
}

void tellStorageFailure(int key, int code, std::string const& message)
{
    if (isStorageFailure(code) && storageFailureListener()) {
        // A copy: the listener may replace itself.
        DatabaseManager::StorageFailureListener const listener = storageFailureListener();
        listener(key, code, message);
    }
}

DatabaseManager::StatementHook& statementHook()
{
    static DatabaseManager::StatementHook sHook;
    return sHook;
}

// The transaction state of one key.
struct KeyTransactions {
    int depth = 0;    // > 0 while a body runs
    int failure = 0;  // primary code of the first statement that failed in it, 0 when none
    std::string failureMessage;  // what that statement's failure said
    bool quiet = false;  // the running body is a retry of a kept one
    int keptFor = SQLITE_BUSY;  // primary code that kept the oldest pending body
    std::deque<DatabaseManager::TransactionBody> pending;  // kept for later, oldest first
};

std::map<int, KeyTransactions>& transactions()
{
    static std::map<int, KeyTransactions> sTransactions;
    return sTransactions;
}

// A retry of a kept transaction meets again what kept it (the lock, the full
// disk): said at DEBUG only, and nobody is told again.
bool sameTrouble(int key, int code)
{
    std::map<int, KeyTransactions>::const_iterator it = transactions().find(key);
    if (it == transactions().end() || !isKept(code & 0xff)) {
        return false;
    }
    int const kept = it->second.keptFor;
    return isBusy(code & 0xff) ? isBusy(kept) : (code & 0xff) == kept;
}

// The same, for a statement of a retry's body.
bool repeatsKeptFailure(int key, int code)
{
    std::map<int, KeyTransactions>::const_iterator it = transactions().find(key);
    return it != transactions().end() && it->second.depth > 0 && it->second.quiet && sameTrouble(key, code);
}

// A transaction's try that failed: logged and told, unless it is a retry that
// meets again what kept it, which is said at DEBUG only.
void reportTransactionFailure(int key, int failure, std::string const& message, bool quiet)
{
    if (quiet && sameTrouble(key, failure)) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "Database %d still cannot take the write: %s\n", key,
                       message.c_str());
        return;
    }
    logDatabaseError(message.c_str());
    tellStorageFailure(key, failure, message);
}

// Takes the lock wait away again when a transaction's try ends.
class TransactionWait {
public:
    TransactionWait(int key, sqlite3* db, int milliseconds) : mKey(key), mDb(db), mMilliseconds(milliseconds)
    {
        sqlite3_busy_handler(mDb, &waitForLock, &mMilliseconds);
    }
    ~TransactionWait()
    {
        // The body may have closed the connection.
        if (DatabaseManager::getConnection(mKey) == mDb) {
            sqlite3_busy_handler(mDb, nullptr, nullptr);
        }
    }
    TransactionWait(TransactionWait const&) = delete;
    TransactionWait& operator=(TransactionWait const&) = delete;

private:
    int mKey;
    sqlite3* mDb;
    int mMilliseconds;
};

void noteFailure(int key, int code, std::string const& message)
{
    std::map<int, KeyTransactions>::iterator it = transactions().find(key);
    if (it != transactions().end() && it->second.depth > 0 && it->second.failure == 0) {
        it->second.failure = code & 0xff;
        if (it->second.failure == 0) {
            it->second.failure = SQLITE_ERROR;
        }
        it->second.failureMessage = message;
    }
}

// A transaction that failed for a reason of its own (a constraint, a
// trigger's abort, a missing table or column, a body that found no row to
// write) stored nothing, and trying it again would meet the same refusal:
// the listener hears of it, as of a file that could not be stored.
void tellRefusedTransaction(int key, int code, std::string const& message)
{
    if (!isStorageFailure(code) && storageFailureListener()) {
        DatabaseManager::StorageFailureListener const listener = storageFailureListener();
        listener(key, code, message.empty() ? std::string("the write was refused") : message);
    }
}

// Runs text that is fixed in this file (savepoints, the open check).
int execFixed(sqlite3* db, char const* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

std::string trimmed(std::string const& text, size_t begin, size_t end)
{
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// ---------------------------------------------------------------------------
// Script runs

// What the authorizer needs while a script runs on one connection. Runs can
// nest (an error callback may run another script on the same connection), so
// each remembers the one it interrupted and hands the authorizer back to it.
struct ScriptRun {
    sqlite3* db;
    ScriptRun* outer;
    bool sawTransactionControl;
    bool finishing;  // the runner itself now opens, releases or rolls back its savepoint
};

std::map<sqlite3*, ScriptRun*> sActiveRuns;

int scriptAuthorizer(void* data, int action, char const* arg1, char const* arg2, char const*, char const*)
{
    ScriptRun* run = static_cast<ScriptRun*>(data);
    switch (action) {
    case SQLITE_ATTACH:  // also what VACUUM INTO does underneath
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_TRANSACTION:
        run->sawTransactionControl = true;
        return SQLITE_OK;
    case SQLITE_SAVEPOINT:
        // The script may use savepoints of its own, but not the runner's name:
        // releasing or rolling it back would end the runner's transaction, and
        // opening another one of that name would make the runner's closing
        // RELEASE end that one instead, leaving the save inside a transaction.
        if (!run->finishing && arg2 && sqlite3_stricmp(arg2, kScriptSavepoint) == 0) {
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    case SQLITE_PRAGMA:
        // These two move SQLite's file folders for the whole process.
        if (arg1 && (sqlite3_stricmp(arg1, "temp_store_directory") == 0 ||
                     sqlite3_stricmp(arg1, "data_store_directory") == 0)) {
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

void pushRun(ScriptRun& run)
{
    std::map<sqlite3*, ScriptRun*>::iterator it = sActiveRuns.find(run.db);
    run.outer = it == sActiveRuns.end() ? nullptr : it->second;
    sActiveRuns[run.db] = &run;
    sqlite3_set_authorizer(run.db, scriptAuthorizer, &run);
}

void popRun(ScriptRun& run, bool connectionAlive)
{
    if (run.outer) {
        sActiveRuns[run.db] = run.outer;
    } else {
        sActiveRuns.erase(run.db);
    }
    if (connectionAlive) {
        sqlite3_set_authorizer(run.db, run.outer ? scriptAuthorizer : nullptr, run.outer);
    }
}

// Runs one script's text on one connection inside a savepoint.
class ScriptRunner {
public:
    ScriptRunner(int key, sqlite3* db, std::vector<SharedPtr<Callback>> const& errorCallbacks,
                 SqlScriptCallbackParameters& done)
        : mKey(key), mDb(db), mErrorCallbacks(errorCallbacks), mDone(done), mStopped(false)
    {
    }

    void run(std::string text)
    {
        // A statement kept open until the end makes a close from inside a
        // callback leave a zombie connection instead of freeing it, so the
        // pointer stays comparable and nothing here touches freed memory.
        sqlite3_stmt* keepAlive = nullptr;
        sqlite3_prepare_v2(mDb, "SELECT 1", -1, &keepAlive, nullptr);

        // Installed first, so that the savepoint is opened under this run's
        // authorizer and not under that of a run this one is nested in.
        ScriptRun run = {mDb, nullptr, false, true};
        pushRun(run);
        if (execFixed(mDb, "SAVEPOINT ostra_script") != SQLITE_OK) {
            int const code = sqlite3_errcode(mDb);
            std::string const message = sqlite3_errmsg(mDb);
            popRun(run, true);
            _fail(code, "SAVEPOINT", message);
            sqlite3_finalize(keepAlive);
            return;
        }
        run.finishing = false;
        bool const transactionLost = _runStatements(text, run);
        bool const alive = _connectionAlive();
        run.finishing = true;

        if (!alive) {
            // Closing the connection rolled the open savepoint back.
            Logger::printf("Ostra", Logger::SV_ERROR, "SQL script: database %d was closed while the script ran\n",
                           mKey);
            mDone.rolledBack = true;
        } else if (transactionLost) {
            Logger::printf("Ostra", Logger::SV_ERROR, "SQL script: a failure ended the transaction; stopped\n");
            mDone.rolledBack = true;
        } else if (mDone.unhandledErrors > 0) {
            _rollback();
        } else if (execFixed(mDb, "RELEASE ostra_script") != SQLITE_OK) {
            // A commit can still fail (deferred constraints, a busy file).
            _fail(sqlite3_errcode(mDb), "RELEASE", sqlite3_errmsg(mDb));
            if (_connectionAlive() && !sqlite3_get_autocommit(mDb)) {
                _rollback();
            }
        }
        popRun(run, _connectionAlive());
        sqlite3_finalize(keepAlive);
    }

    // A failure of the script as a whole (not found, key not open, ...):
    // nothing ran, so nothing of it is in the database.
    void failWhole(int code, std::string const& message)
    {
        _fail(code, std::string(), message);
        mDone.rolledBack = mDone.unhandledErrors > 0;
    }

private:
    // Returns true when a failure ended the transaction under the script.
    bool _runStatements(std::string& text, ScriptRun& run)
    {
        size_t cursor = 0;
        while (cursor < text.size() && !mStopped) {
            char const* start = text.c_str() + cursor;
            char const* tail = start;
            sqlite3_stmt* statement = nullptr;
            run.sawTransactionControl = false;
            int rc = sqlite3_prepare_v2(mDb, start, static_cast<int>(text.size() - cursor) + 1, &statement, &tail);
            if (rc != SQLITE_OK) {
                // SQLite stops at the offending token; go on after the whole statement.
                size_t const end = _statementEnd(text, cursor);
                std::string const query = trimmed(text, cursor, end);
                Logger::printf("Ostra", Logger::SV_DEBUG, "got query: %s", query.c_str());
                _fail(rc, query, sqlite3_errmsg(mDb));
                cursor = end;
            } else {
                size_t const end = static_cast<size_t>(tail - text.c_str());
                if (!statement) {
                    // Only whitespace, comments or empty statements.
                    if (end <= cursor) {
                        break;
                    }
                    cursor = end;
                    continue;
                }
                std::string const query = trimmed(text, cursor, end);
                cursor = end;
                Logger::printf("Ostra", Logger::SV_DEBUG, "got query: %s", query.c_str());
                if (run.sawTransactionControl) {
                    Logger::printf("Ostra", Logger::SV_DEBUG, "...skipped: the script already runs in a transaction\n");
                    sqlite3_finalize(statement);
                    continue;
                }
                Logger::printf("Ostra", Logger::SV_DEBUG, "...executing...\n");
                while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                    Logger::printf("Ostra", Logger::SV_DEBUG, "ret[%d] ", SQLITE_ROW);
                }
                if (rc != SQLITE_DONE) {
                    std::string const message = sqlite3_errmsg(mDb);
                    sqlite3_finalize(statement);
                    _fail(rc, query, message);
                } else {
                    sqlite3_finalize(statement);
                }
            }
            if (!_connectionAlive()) {
                return false;
            }
            if (rc != SQLITE_OK && rc != SQLITE_DONE && sqlite3_get_autocommit(mDb)) {
                return true;
            }
        }
        return false;
    }

    // The end of the statement that starts at `from`: just past the first ';'
    // that completes it (literals, comments and trigger bodies respected), or
    // the end of the text.
    static size_t _statementEnd(std::string& text, size_t from)
    {
        for (size_t semi = text.find(';', from); semi != std::string::npos; semi = text.find(';', semi + 1)) {
            char const saved = text[semi + 1];
            text[semi + 1] = '\0';
            bool const complete = sqlite3_complete(text.c_str() + from) != 0;
            text[semi + 1] = saved;
            if (complete) {
                return semi + 1;
            }
        }
        return text.size();
    }

    void _fail(int code, std::string const& query, std::string const& message)
    {
        SqlScriptErrorCallbackParameters error = {code, query, message, false, false};
        Logger::printf("Ostra", Logger::SV_DEBUG, "ERROR! [%s]", message.c_str());
        for (size_t i = 0; i < mErrorCallbacks.size(); ++i) {
            mErrorCallbacks[i]->invoke(&error);
        }
        if (!error.errorHandled) {
            Logger::printf("Ostra", Logger::SV_DEBUG, "\n ignoring error\n");
            ++mDone.unhandledErrors;
        }
        if (!error.continueAfterError) {
            Logger::printf("Ostra", Logger::SV_DEBUG, "\n not continuing after error, aborting!\n");
            mStopped = true;
        }
    }

    void _rollback()
    {
        if (execFixed(mDb, "ROLLBACK TO ostra_script") == SQLITE_OK) {
            execFixed(mDb, "RELEASE ostra_script");
        } else {
            Logger::printf("Ostra", Logger::SV_ERROR, "SQL script: rollback failed: %s\n", sqlite3_errmsg(mDb));
        }
        mDone.rolledBack = true;
    }

    bool _connectionAlive() const { return DatabaseManager::getConnection(mKey) == mDb; }

    int mKey;
    sqlite3* mDb;
    std::vector<SharedPtr<Callback>> const& mErrorCallbacks;
    SqlScriptCallbackParameters& mDone;
    bool mStopped;
};

std::vector<SharedPtr<Callback>> takeCallbacks(std::multimap<std::string, SharedPtr<Callback>>& map,
                                               std::string const& path)
{
    std::vector<SharedPtr<Callback>> taken;
    auto range = map.equal_range(path);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.get()) {
            taken.push_back(it->second);
        }
    }
    map.erase(range.first, range.second);
    return taken;
}

}  // namespace

// ---------------------------------------------------------------------------
// Connections

bool DatabaseManager::openDatabase(std::string const& path, int key)
{
    sqlite3* db = nullptr;
    // A link planted at the file's name must not send writes elsewhere.
    int rc = sqlite3_open_v2(DatabaseFile::withRealFolder(path).c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc == SQLITE_OK) {
        // SQLite reads the file lazily; reading the schema now makes a file
        // that is not a database (or has a damaged header) fail here.
        rc = execFixed(db, "SELECT count(*) FROM sqlite_master");
    }
    if (rc != SQLITE_OK) {
        Logger::printf("Ostra", Logger::SV_ERROR, "Can't open database: %s %s\n",
                       db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), path.c_str());
        sqlite3_close_v2(db);
        return false;
    }
    if (isOpen(key)) {
        // Kept writes belong to the file they were meant for.
        _dropPending(key);
    }
    databaseMap[key] = db;
    Logger::printf("Ostra", Logger::SV_DEBUG, "SQLite Library version: %s  libversion no: %d\n", sqlite3_libversion(),
                   sqlite3_libversion_number());
    return true;
}

bool DatabaseManager::closeDatabase()
{
    return closeDatabase(getDefaultKey());
}

bool DatabaseManager::closeDatabase(int key)
{
    std::map<int, sqlite3*>::iterator it = databaseMap.find(key);
    if (it == databaseMap.end()) {
        return false;
    }
    _dropPending(key);
    it = databaseMap.find(key);
    if (it == databaseMap.end()) {
        return true;  // a kept transaction's body closed it itself
    }
    // _v2: statements still held by iterators keep the connection as a zombie
    // until they are finalized, instead of the close failing and leaking it.
    sqlite3_close_v2(it->second);
    databaseMap.erase(it);
    return true;
}

void DatabaseManager::closeAllDatabases()
{
    while (!databaseMap.empty()) {
        closeDatabase(databaseMap.begin()->first);
    }
}

int DatabaseManager::getDefaultKey()
{
    return databaseMap.empty() ? -1 : databaseMap.begin()->first;
}

bool DatabaseManager::isOpen(int key)
{
    return databaseMap.find(key) != databaseMap.end();
}

sqlite3* DatabaseManager::getConnection(int key)
{
    std::map<int, sqlite3*>::const_iterator it = databaseMap.find(key);
    return it == databaseMap.end() ? nullptr : it->second;
}

int DatabaseManager::lastChangeCount(int key)
{
    sqlite3* db = getConnection(key);
    return db ? sqlite3_changes(db) : 0;
}

// ---------------------------------------------------------------------------
// Statements

sqlite3_stmt* DatabaseManager::_prepare(int key, std::string const& sql, SqlArgs const& args)
{
    return DatabaseIterator::queryDatabase(key, sql, args);
}

bool DatabaseManager::queryDatabase(int key, std::string const& sql)
{
    return queryDatabase(key, sql, SqlArgs());
}

bool DatabaseManager::queryDatabase(int key, std::string const& sql, SqlArgs const& args)
{
    sqlite3* db = getConnection(key);
    if (!db) {
        return false;
    }
    bool failed = false;
    sqlite3_stmt* statement = DatabaseIterator::queryDatabase(key, sql, args, failed);
    if (failed) {
        return false;
    }
    // Text that holds no statement steps as SQLite steps a null one.
    int const rc = statement ? sqlite3_step(statement) : SQLITE_MISUSE;
    Logger::printf("Ostra", Logger::SV_DEBUG, "result [%d]\n", rc);
    if (rc == SQLITE_DONE) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "SUCCESS!\n");
        sqlite3_finalize(statement);
        if (statementHook()) {
            StatementHook const hook = statementHook();
            hook(key);
        }
        return true;
    }
    // Read before the finalize, which clears it ("another row available" for a row).
    std::string const message = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    int const code = rc == SQLITE_ROW ? SQLITE_MISUSE : rc & 0xff;
    _statementFailed(key, code, message);
    if (!repeatsKeptFailure(key, code)) {
        tellStorageFailure(key, code, message);
    }
    return false;
}

void DatabaseManager::_statementFailed(int key, int code, std::string const& message)
{
    if (repeatsKeptFailure(key, code)) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "Database %d still cannot take the write: %s\n", key,
                       message.c_str());
    } else if (!message.empty()) {
        logDatabaseError(message.c_str());
    }
    noteFailure(key, code, message);
}

void DatabaseManager::failTransaction(int key, std::string const& why)
{
    std::map<int, KeyTransactions>::const_iterator it = transactions().find(key);
    if (it == transactions().end() || it->second.depth == 0) {
        return;
    }
    Logger::printf("Ostra", Logger::SV_ERROR, "Database %d: a write is refused: %s\n", key, why.c_str());
    noteFailure(key, SQLITE_NOTFOUND, why);
}

void DatabaseManager::setStorageFailureListener(StorageFailureListener const& listener)
{
    storageFailureListener() = listener;
}

void DatabaseManager::setStatementHookForTests(StatementHook const& hook)
{
    statementHook() = hook;
}

// ---------------------------------------------------------------------------
// Transactions

DatabaseManager::WriteOutcome DatabaseManager::_attempt(int key, TransactionBody const& body, bool quiet,
                                                        int waitMilliseconds, int& failure)
{
    failure = 0;
    sqlite3* db = getConnection(key);
    if (!db) {
        failure = SQLITE_MISUSE;
        return WriteOutcome::Failed;
    }
    TransactionWait const wait(key, db, waitMilliseconds);
    // IMMEDIATE takes the write lock at the start, so a file another process
    // holds is found before any of the body runs, not half way through it.
    int rc = execFixed(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        failure = rc & 0xff;
        std::string const message = sqlite3_errmsg(db);
        reportTransactionFailure(key, failure, message, quiet);
        return isKept(failure) ? WriteOutcome::Pending : WriteOutcome::Failed;
    }
    KeyTransactions& state = transactions()[key];
    state.depth = 1;
    state.failure = 0;
    state.quiet = quiet;
    body();
    // The body may have closed or replaced the connection.
    KeyTransactions& after = transactions()[key];
    failure = after.failure;
    std::string const failureMessage = after.failureMessage;
    after.depth = 0;
    after.failure = 0;
    after.failureMessage.clear();
    after.quiet = false;
    if (getConnection(key) != db) {
        Logger::printf("Ostra", Logger::SV_ERROR, "Database %d was closed inside a transaction\n", key);
        failure = SQLITE_MISUSE;
        return WriteOutcome::Failed;
    }
    if (failure == 0) {
        rc = execFixed(db, "COMMIT");
        if (rc == SQLITE_OK) {
            return WriteOutcome::Written;
        }
        failure = rc & 0xff;
        std::string const message = sqlite3_errmsg(db);
        reportTransactionFailure(key, failure, message, quiet);
    } else if (isBusy(failure) && !(quiet && sameTrouble(key, failure))) {
        tellStorageFailure(key, failure, "database is locked");
    }
    // A failed COMMIT or statement may leave the transaction open; some
    // failures (a full disk, an I/O error) have rolled it back already.
    if (!sqlite3_get_autocommit(db)) {
        execFixed(db, "ROLLBACK");
    }
    if (!isKept(failure)) {
        tellRefusedTransaction(key, failure, failureMessage);
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Pending;
}

namespace {

void logKept(int key, int failure)
{
    if (failure == SQLITE_FULL) {
        Logger::printf("Ostra", Logger::SV_ERROR, "Database %d has no room for a write; the write waits\n", key);
    } else {
        Logger::printf("Ostra", Logger::SV_ERROR, "Database %d is held by another process; the write waits\n", key);
    }
}

}  // namespace

DatabaseManager::WriteOutcome DatabaseManager::runTransaction(int key, TransactionBody const& body)
{
    if (!getConnection(key)) {
        return WriteOutcome::Failed;
    }
    std::map<int, KeyTransactions>::iterator it = transactions().find(key);
    if ((it != transactions().end() && it->second.depth > 0) || !sqlite3_get_autocommit(getConnection(key))) {
        // Joins the transaction that is running (this manager's, or one a
        // caller began with its own BEGIN), which decides for it.
        body();
        return WriteOutcome::Written;
    }
    // Earlier results first, so that they land in the order they came. While
    // they still cannot be written this one waits behind them untried. No
    // wait for a lock: the frame goes on, and the next frame tries again.
    if (!retryPendingTransactions(key, 0)) {
        transactions()[key].pending.push_back(body);
        logKept(key, transactions()[key].keptFor);
        return WriteOutcome::Pending;
    }
    int failure = 0;
    WriteOutcome const outcome = _attempt(key, body, false, 0, failure);
    if (outcome == WriteOutcome::Pending) {
        KeyTransactions& state = transactions()[key];
        state.pending.push_back(body);
        state.keptFor = failure;
        logKept(key, failure);
    }
    return outcome;
}

bool DatabaseManager::retryPendingTransactions(int key, int waitMilliseconds)
{
    sqlite3* db = getConnection(key);
    std::map<int, KeyTransactions>::iterator it = transactions().find(key);
    if (!db || it == transactions().end() || it->second.pending.empty()) {
        return true;
    }
    if (it->second.depth > 0) {
        return false;  // not from inside a transaction's body
    }
    while (true) {
        std::map<int, KeyTransactions>::iterator state = transactions().find(key);
        if (state == transactions().end() || state->second.pending.empty() || getConnection(key) != db) {
            break;
        }
        TransactionBody const body = state->second.pending.front();
        int failure = 0;
        WriteOutcome const outcome = _attempt(key, body, true, waitMilliseconds, failure);
        state = transactions().find(key);
        if (outcome == WriteOutcome::Pending) {
            if (state != transactions().end()) {
                state->second.keptFor = failure;
            }
            break;
        }
        if (state != transactions().end() && !state->second.pending.empty()) {
            state->second.pending.pop_front();
        }
        if (outcome == WriteOutcome::Written) {
            Logger::printf("Ostra", Logger::SV_INFO, "Database %d: a write kept for later is stored now\n", key);
        }
    }
    return pendingTransactionCount(key) == 0;
}

std::size_t DatabaseManager::pendingTransactionCount(int key)
{
    std::map<int, KeyTransactions>::const_iterator it = transactions().find(key);
    return it == transactions().end() ? 0 : it->second.pending.size();
}

void DatabaseManager::_dropPending(int key)
{
    if (pendingTransactionCount(key) == 0) {
        return;
    }
    retryPendingTransactions(key, kBusyTimeoutMilliseconds);
    std::size_t const lost = pendingTransactionCount(key);
    if (lost > 0) {
        Logger::printf("Ostra", Logger::SV_ERROR, "Database %d closed with %zu write(s) it could not store\n", key,
                       lost);
    }
    transactions().erase(key);
}

bool DatabaseManager::updateEntry(std::string const& table, std::string const& set, std::string const& where)
{
    return updateEntry(getDefaultKey(), table, set, where, SqlArgs());
}

bool DatabaseManager::updateEntry(int key, std::string const& table, std::string const& set,
                                  std::string const& where)
{
    return updateEntry(key, table, set, where, SqlArgs());
}

bool DatabaseManager::updateEntry(int key, std::string const& table, std::string const& set,
                                  std::string const& where, SqlArgs const& args)
{
    return queryDatabase(key, constructUpdateQuery(table, set, where), args);
}

bool DatabaseManager::deleteEntry(std::string const& table, std::string const& where)
{
    return deleteEntry(getDefaultKey(), table, where, SqlArgs());
}

bool DatabaseManager::deleteEntry(int key, std::string const& table, std::string const& where)
{
    return deleteEntry(key, table, where, SqlArgs());
}

bool DatabaseManager::deleteEntry(int key, std::string const& table, std::string const& where, SqlArgs const& args)
{
    return queryDatabase(key, constructDeleteQuery(table, where), args);
}

bool DatabaseManager::_firstInt(int key, std::string const& sql, SqlArgs const& args, int64_t& value)
{
    sqlite3_stmt* statement = _prepare(key, sql, args);
    if (!statement) {
        return false;
    }
    int const rc = sqlite3_step(statement);
    bool const found = rc == SQLITE_ROW;
    if (found) {
        value = sqlite3_column_int(statement, 0);
    } else if (rc != SQLITE_DONE) {
        // A read that failed is not "no row".
        _statementFailed(key, rc, sqlite3_errmsg(getConnection(key)));
    }
    sqlite3_finalize(statement);
    return found;
}

bool DatabaseManager::_writeValue(int key, std::string const& table, std::string const& column, int64_t value,
                                  std::string const& where, SqlArgs const& args)
{
    // The new value is bound too: it goes first, before the WHERE clause's values.
    SqlArgs all;
    all.reserve(args.size() + 1);
    all.push_back(SqlValue(static_cast<long long>(value)));
    all.insert(all.end(), args.begin(), args.end());
    return updateEntry(key, table, column + " = ?", where, all);
}

bool DatabaseManager::incrementValue(std::string const& table, std::string const& column, std::string const& where)
{
    return incrementValue(getDefaultKey(), table, column, where, SqlArgs());
}

bool DatabaseManager::incrementValue(int key, std::string const& table, std::string const& column,
                                     std::string const& where)
{
    return incrementValue(key, table, column, where, SqlArgs());
}

bool DatabaseManager::incrementValue(int key, std::string const& table, std::string const& column,
                                     std::string const& where, SqlArgs const& args)
{
    int64_t stored = 0;
    if (!_firstInt(key, constructQuery(column, table, where, std::string()), args, stored) || stored == -1) {
        return false;
    }
    return _writeValue(key, table, column, stored + 1, where, args);
}

bool DatabaseManager::updateEntryViaAddition(int key, std::string const& table, std::string const& column,
                                             int const& amount, std::string const& where)
{
    return updateEntryViaAddition(key, table, column, amount, where, SqlArgs());
}

bool DatabaseManager::updateEntryViaAddition(int key, std::string const& table, std::string const& column,
                                             int const& amount, std::string const& where, SqlArgs const& args)
{
    int64_t stored = 0;
    if (!_firstInt(key, constructQuery(column, table, where, std::string()), args, stored)) {
        return false;
    }
    return _writeValue(key, table, column, stored + amount, where, args);
}

bool DatabaseManager::updateEntryWithLargestValue(int key, std::string const& table, std::string const& column,
                                                  int const& value, std::string const& where)
{
    return updateEntryWithLargestValue(key, table, column, value, where, SqlArgs());
}

bool DatabaseManager::updateEntryWithLargestValue(int key, std::string const& table, std::string const& column,
                                                  int const& value, std::string const& where, SqlArgs const& args)
{
    int64_t stored = 0;
    if (!_firstInt(key, constructQuery(column, table, where, std::string()), args, stored) || stored >= value) {
        return false;
    }
    return _writeValue(key, table, column, value, where, args);
}

int DatabaseManager::sumColAsInt(std::string const& column, std::string const& table, std::string const& where)
{
    return sumColAsInt(getDefaultKey(), column, table, where, SqlArgs());
}

int DatabaseManager::sumColAsInt(int key, std::string const& column, std::string const& table,
                                 std::string const& where)
{
    return sumColAsInt(key, column, table, where, SqlArgs());
}

int DatabaseManager::sumColAsInt(int key, std::string const& column, std::string const& table,
                                 std::string const& where, SqlArgs const& args)
{
    return sumColAsInt(key, constructQuery(column, table, where, std::string()), args);
}

int DatabaseManager::sumColAsInt(int key, std::string const& sql)
{
    return sumColAsInt(key, sql, SqlArgs());
}

int DatabaseManager::sumColAsInt(int key, std::string const& sql, SqlArgs const& args)
{
    sqlite3_stmt* statement = _prepare(key, sql, args);
    if (!statement) {
        return 0;
    }
    // Summed as unsigned so that an overflowing total wraps instead of being undefined.
    unsigned int sum = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        sum += static_cast<unsigned int>(sqlite3_column_int(statement, 0));
    }
    if (rc != SQLITE_DONE) {
        _statementFailed(key, rc, sqlite3_errmsg(getConnection(key)));
    }
    sqlite3_finalize(statement);
    return static_cast<int>(sum);
}

int DatabaseManager::numResults(std::string const& columns, std::string const& table, std::string const& where)
{
    return numResults(getDefaultKey(), columns, table, where, SqlArgs());
}

int DatabaseManager::numResults(int key, std::string const& columns, std::string const& table,
                                std::string const& where)
{
    return numResults(key, columns, table, where, SqlArgs());
}

int DatabaseManager::numResults(int key, std::string const& columns, std::string const& table,
                                std::string const& where, SqlArgs const& args)
{
    sqlite3_stmt* statement = _prepare(key, constructQuery(columns, table, where, std::string()), args);
    if (!statement) {
        return 0;
    }
    int count = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++count;
    }
    if (rc != SQLITE_DONE) {
        _statementFailed(key, rc, sqlite3_errmsg(getConnection(key)));
    }
    sqlite3_finalize(statement);
    return count;
}

std::string DatabaseManager::constructQuery(std::string const& columns, std::string const& table,
                                            std::string const& where, std::string const& orderBy)
{
    std::string sql = "SELECT " + columns + " FROM " + table;
    if (!where.empty()) {
        sql += " WHERE " + where;
    }
    if (!orderBy.empty()) {
        sql += " ORDER BY " + orderBy;
    }
    return sql;
}

std::string DatabaseManager::constructUpdateQuery(std::string const& table, std::string const& set,
                                                  std::string const& where)
{
    std::string sql = "UPDATE " + table + " SET " + set;
    if (!where.empty()) {
        sql += " WHERE " + where;
    }
    return sql;
}

std::string DatabaseManager::constructDeleteQuery(std::string const& table, std::string const& where)
{
    std::string sql = "DELETE FROM " + table;
    if (!where.empty()) {
        sql += " WHERE " + where;
    }
    return sql;
}

// ---------------------------------------------------------------------------
// Scripts

void DatabaseManager::runSQL(int key, std::string const& path, SharedPtr<Callback> done, SharedPtr<Callback> error)
{
    auto range = mSqlScriptCallbacks.equal_range(path);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.get() == done.get()) {
            return;
        }
    }
    bool const readNeeded = range.first == range.second;
    mSqlScriptCallbacks.insert(std::make_pair(path, done));
    mSqlScriptErrorCallbacks.insert(std::make_pair(path, error));
    if (readNeeded) {
        PropertyList userData;
        userData.setValueForKey(kDatabaseKeyProperty, Property(key));
        userData.setValueForKey(kScriptPathProperty, Property(path));
        FileManager::getInstancePtr()->readFile(path, makeCallback(&DatabaseManager::_readSQL), userData,
                                                FileManager::PP_USE_TAGS);
    }
}

void DatabaseManager::_readSQL(void* data)
{
    FileManager::ReadFileCallbackParameters* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    std::unique_ptr<char[]> buffer(params->buffer);
    PropertyList const& userData = params->userData;
    int const key = userData.intForKey(kDatabaseKeyProperty, -1);
    std::string const registeredPath = userData.stringForKey(kScriptPathProperty, params->path);

    // Taken out before anything runs, so a callback may call runSQL for the
    // same path again and start a fresh read.
    std::vector<SharedPtr<Callback>> const doneCallbacks = takeCallbacks(mSqlScriptCallbacks, registeredPath);
    std::vector<SharedPtr<Callback>> const errorCallbacks = takeCallbacks(mSqlScriptErrorCallbacks, registeredPath);

    SqlScriptCallbackParameters done = {params->path, params->actualPath, 0, false};
    sqlite3* db = getConnection(key);
    ScriptRunner runner(key, db, errorCallbacks, done);
    if (!buffer) {
        Logger::printf("Ostra", Logger::SV_ERROR, "SQL script not found: %s\n", registeredPath.c_str());
        runner.failWhole(SQLITE_CANTOPEN, "SQL script not found: " + registeredPath);
    } else if (!db) {
        Logger::printf("Ostra", Logger::SV_ERROR, "SQL script %s: database key %d is not open\n",
                       registeredPath.c_str(), key);
        runner.failWhole(SQLITE_MISUSE, "database key " + std::to_string(key) + " is not open");
    } else if (std::memchr(buffer.get(), 0, params->length) || params->length >= 0x7fffffffUL) {
        Logger::printf("Ostra", Logger::SV_ERROR, "SQL script %s is not SQL text\n", registeredPath.c_str());
        runner.failWhole(SQLITE_ERROR, "SQL script holds a NUL byte or is too long");
    } else {
        std::string text(buffer.get(), params->length);
        buffer.reset();
        runner.run(text);
    }
    buffer.reset();

    for (size_t i = 0; i < doneCallbacks.size(); ++i) {
        doneCallbacks[i]->invoke(&done);
    }
}

}  // namespace Ostra
