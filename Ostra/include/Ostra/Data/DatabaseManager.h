// Ostra::DatabaseManager — the engine's access layer over SQLite 3.
//
// Open connections are kept under small integer keys (the shell opens the save
// database under 1000). Every operation that takes no key works on the default
// key: the LOWEST open key, or -1 when nothing is open. The manager owns its
// connections and closes them in closeDatabase / closeAllDatabases.
//
// Two ways to say what a statement works on:
//  - the string-built forms insert table, column, set and where clauses into
//    the statement as written, so callers quote their own values. Use them
//    only with text fixed in the program;
//  - the bound forms take the same clauses with plain `?` placeholders and an
//    SqlArgs list whose values are bound to them in order. Any value that can
//    come from outside the program (names, ids, numbers from files, downloads
//    or the cloud) goes in SqlArgs, never into the clause text. Table and
//    column names cannot be bound: they are always program text.
//
// SQL scripts (runSQL) are read through the FileManager, cut into statements
// by SQLite's own parser (a ';' inside a literal, comment or trigger body does
// not end a statement) and run inside one transaction that is rolled back when
// a statement fails without an error callback marking it handled, so a failed
// script leaves the database as it found it. A script cannot ATTACH or DETACH
// other databases (VACUUM INTO counts as an ATTACH) nor change SQLite's
// process-wide folders; its own BEGIN / COMMIT / ROLLBACK statements are
// skipped, and a statement that opens, releases or rolls back a savepoint of
// the runner's name ("ostra_script") fails, since the runner owns the
// transaction. Statements that cannot run inside a transaction (VACUUM, a
// change of journal mode) fail.
//
// Failures never throw: a statement failure logs "Database error: %s\n" at
// ERROR and returns false, 0 or null; operations on a key that is not open
// return the same neutral values without a message. A read that fails part
// way (a damaged page, a file another process holds) is logged the same way;
// it is never taken for "no row". A file that is not a database (or whose header is
// damaged) fails to open; damage found later makes the statements that meet
// it fail.
//
// Files are opened without following a symbolic link at their own name.
// A statement that meets a lock another process holds fails at once with
// "database is locked"; only a transaction's retry may wait (see below).
//
// Writes that belong together (one level result) go through runTransaction:
// all of them are stored or none. A transaction never waits for a lock: one
// that cannot start or finish because another process holds the file, or
// because the disk is full, stays pending and is tried again (see
// runTransaction).
//
// Everything is static and runs on the main thread; statements run
// synchronously.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Ostra {

// One value to bind to a `?` placeholder.
class SqlValue {
public:
    enum Kind { Null, Integer, Real, Text };

    SqlValue() : mKind(Null), mInteger(0), mReal(0.0) {}
    SqlValue(int value) : mKind(Integer), mInteger(value), mReal(0.0) {}
    SqlValue(long value) : mKind(Integer), mInteger(value), mReal(0.0) {}
    SqlValue(long long value) : mKind(Integer), mInteger(value), mReal(0.0) {}
    SqlValue(double value) : mKind(Real), mInteger(0), mReal(value) {}
    SqlValue(std::string value) : mKind(Text), mInteger(0), mReal(0.0), mText(std::move(value)) {}
    SqlValue(char const* value) : mKind(value ? Text : Null), mInteger(0), mReal(0.0), mText(value ? value : "") {}

    Kind kind() const { return mKind; }
    int64_t integer() const { return mInteger; }
    double real() const { return mReal; }
    std::string const& text() const { return mText; }

private:
    Kind mKind;
    int64_t mInteger;
    double mReal;
    std::string mText;
};

// Values for the placeholders of one statement, in placeholder order. The
// count must match the statement's placeholders exactly, or it fails.
typedef std::vector<SqlValue> SqlArgs;

// Passed by pointer to each error callback of a script, built fresh for every
// failing statement.
struct SqlScriptErrorCallbackParameters {
    int code;                 // SQLite result code of the failure
    std::string query;        // the statement as cut from the script (empty for a script-level failure)
    std::string message;      // the connection's error message
    bool continueAfterError;  // set to go on with the next statement; else the script stops
    bool errorHandled;        // set when the error is expected; unhandled errors are counted
};

// Passed by pointer to each done callback of a script.
struct SqlScriptCallbackParameters {
    std::string path;        // the name the script was requested (and found) under
    std::string actualPath;  // where it was found
    int unhandledErrors;     // failures no error callback marked handled
    bool rolledBack;         // a failure left none of the script's changes (always so when unhandledErrors > 0)
};

class DatabaseManager {
public:
    // How long a kept transaction's last try, when its key is closed, waits
    // for another process's lock.
    static constexpr int kBusyTimeoutMilliseconds = 2000;

    // Opens an EXISTING database file read-write under `key` (0 when not
    // given). The file must be an SQLite database: anything else is refused.
    // On failure logs "Can't open database: %s %s\n" at ERROR and
    // returns false, leaving whatever `key` held before untouched. On success a
    // connection previously open under `key` is replaced but left open (the
    // manager forgets it; the program never opens a key that is open).
    static bool openDatabase(std::string const& path, int key = 0);
    // Closes the connection under `key` (the default key when not given);
    // false when the key was not open (nothing changes). Transactions still
    // kept for the key are tried once more first (with the usual wait); what
    // still cannot be written is logged and dropped, since the key may next
    // name another file.
    static bool closeDatabase();
    static bool closeDatabase(int key);
    // Closes every connection.
    static void closeAllDatabases();

    // The lowest open key, or -1.
    static int getDefaultKey();
    static bool isOpen(int key);
    // The connection under `key`, or null; still owned by the manager.
    static sqlite3* getConnection(int key);
    // Rows changed by the most recent INSERT, UPDATE or DELETE on `key`; 0 when not open.
    static int lastChangeCount(int key);

    // Told when a statement of queryDatabase (and so of every update, delete
    // and increment) or a transaction fails because the database could not be
    // stored: a read-only file or folder, a full disk, an I/O error, another
    // process holding the file past the wait. Also told when a transaction
    // (runTransaction) fails for any other reason, so stores nothing and is
    // not kept: a constraint or a trigger refused it, a table or column is
    // missing, or its body called failTransaction (code SQLITE_NOTFOUND).
    // Gets the key, SQLite's primary result code and its message, after the
    // failure was logged. One listener (empty: none); it must not run
    // statements itself.
    typedef std::function<void(int key, int code, std::string const& message)> StorageFailureListener;
    static void setStorageFailureListener(StorageFailureListener const& listener);

    // What became of a transaction's writes.
    enum class WriteOutcome {
        Written,  // stored
        Pending,  // another process held the file, or the disk was full: kept, and tried again later
        Failed,   // a statement failed for another reason: nothing stored, not kept
    };
    typedef std::function<void()> TransactionBody;

    // Runs `body` on `key` inside one transaction: every statement it runs on
    // `key` through this manager (and DatabaseIterator) is stored, or none is.
    // A statement of the body that fails (a read error included) makes the
    // whole transaction roll back. Called while a transaction of the same key
    // is running (this one's or any other begun on the connection), the body
    // simply joins it (Written here; the outer one decides).
    //
    // It does not wait for a lock: when the file is held by another process
    // (at the start, in a statement or at the commit) or the disk has no room
    // for it, the storage failure listener is told, the transaction is rolled
    // back and `body` is kept: it runs again, from the start and on what the
    // database then holds, before the next transaction of the key, at
    // retryPendingTransactions and when the key is closed. So `body` must
    // capture what it writes by value. Kept bodies run in the order they
    // came; a new transaction waits behind them. A retry that meets the same
    // trouble again logs it at DEBUG only and tells the listener nothing.
    static WriteOutcome runTransaction(int key, TransactionBody const& body);
    // Called from a body: the transaction running on `key` fails (Failed,
    // nothing of it stored, not kept) because of `why`, which is logged.
    // For a body that finds the save lacks what it must write to. Outside a
    // transaction it does nothing.
    static void failTransaction(int key, std::string const& why);
    // Tries the kept transactions of `key` now, each statement waiting at most
    // `waitMilliseconds` for a lock; true when none is left.
    static bool retryPendingTransactions(int key, int waitMilliseconds);
    static std::size_t pendingTransactionCount(int key);

    // Test hook: called with the key after every statement of queryDatabase
    // that ran to the end (every write), inside a transaction too. Empty: none.
    typedef std::function<void(int key)> StatementHook;
    static void setStatementHookForTests(StatementHook const& hook);

    // Logs a failed statement on `key` ("Database error: %s\n") and marks a
    // running transaction of the key as failed; used by DatabaseIterator.
    static void _statementFailed(int key, int code, std::string const& message);

    // Runs one statement that returns no rows; true when it ran to the end.
    // A statement that returns rows is a failure.
    static bool queryDatabase(int key, std::string const& sql);
    static bool queryDatabase(int key, std::string const& sql, SqlArgs const& args);

    // UPDATE table SET set [WHERE where]; true when the statement ran (also when no row matched).
    static bool updateEntry(std::string const& table, std::string const& set, std::string const& where);
    static bool updateEntry(int key, std::string const& table, std::string const& set, std::string const& where);
    static bool updateEntry(int key, std::string const& table, std::string const& set, std::string const& where,
                            SqlArgs const& args);

    // DELETE FROM table [WHERE where]; true when the statement ran.
    static bool deleteEntry(std::string const& table, std::string const& where);
    static bool deleteEntry(int key, std::string const& table, std::string const& where);
    static bool deleteEntry(int key, std::string const& table, std::string const& where, SqlArgs const& args);

    // Reads `column` of the first row matching `where` and writes it back plus
    // one to every matching row. A stored -1 (a locked counter) or no row:
    // false, nothing written. Otherwise the UPDATE's result.
    static bool incrementValue(std::string const& table, std::string const& column, std::string const& where);
    static bool incrementValue(int key, std::string const& table, std::string const& column,
                               std::string const& where);
    static bool incrementValue(int key, std::string const& table, std::string const& column,
                               std::string const& where, SqlArgs const& args);

    // As incrementValue with + amount and no -1 exception; false without a row,
    // else the UPDATE's result.
    static bool updateEntryViaAddition(int key, std::string const& table, std::string const& column,
                                       int const& amount, std::string const& where);
    static bool updateEntryViaAddition(int key, std::string const& table, std::string const& column,
                                       int const& amount, std::string const& where, SqlArgs const& args);

    // Writes `value` when the first matching row holds less (every matching row
    // is written). False when nothing was written or the UPDATE failed.
    static bool updateEntryWithLargestValue(int key, std::string const& table, std::string const& column,
                                            int const& value, std::string const& where);
    static bool updateEntryWithLargestValue(int key, std::string const& table, std::string const& column,
                                            int const& value, std::string const& where, SqlArgs const& args);

    // Sum of `column` over the matching rows (or of column 0 of `sql`'s rows), as int; 0 for none.
    static int sumColAsInt(std::string const& column, std::string const& table, std::string const& where);
    static int sumColAsInt(int key, std::string const& column, std::string const& table, std::string const& where);
    static int sumColAsInt(int key, std::string const& column, std::string const& table, std::string const& where,
                           SqlArgs const& args);
    static int sumColAsInt(int key, std::string const& sql);
    static int sumColAsInt(int key, std::string const& sql, SqlArgs const& args);

    // Number of rows the SELECT returns; 0 when it fails.
    static int numResults(std::string const& columns, std::string const& table, std::string const& where);
    static int numResults(int key, std::string const& columns, std::string const& table, std::string const& where);
    static int numResults(int key, std::string const& columns, std::string const& table, std::string const& where,
                          SqlArgs const& args);

    // "SELECT columns FROM table[ WHERE where][ ORDER BY orderBy]".
    static std::string constructQuery(std::string const& columns, std::string const& table, std::string const& where,
                                      std::string const& orderBy);
    // "UPDATE table SET set[ WHERE where]".
    static std::string constructUpdateQuery(std::string const& table, std::string const& set,
                                            std::string const& where);
    // "DELETE FROM table[ WHERE where]".
    static std::string constructDeleteQuery(std::string const& table, std::string const& where);

    // Runs the SQL script `path` (read through the FileManager) on `key`.
    // `done` receives a SqlScriptCallbackParameters* once, after the script
    // ran or failed as a whole (not found, key not open, a NUL byte in it);
    // `error` (may be empty) receives a SqlScriptErrorCallbackParameters* for
    // every failing statement and for a failure of the whole script. A request
    // for a script already being read only adds its callbacks (the first
    // request's key is used); the same `done` object twice for one path is
    // added once.
    static void runSQL(int key, std::string const& path, SharedPtr<Callback> done, SharedPtr<Callback> error);

    // The FileManager's answer to runSQL's read; receives a ReadFileCallbackParameters*.
    static void _readSQL(void* data);

private:
    typedef std::multimap<std::string, SharedPtr<Callback>> CallbackMap;

    static sqlite3_stmt* _prepare(int key, std::string const& sql, SqlArgs const& args);
    // One try of a transaction, each statement waiting at most
    // `waitMilliseconds` for a lock; `quiet` (a retry) logs a held file or a
    // full disk at DEBUG only. `failure` receives the primary code that kept
    // or failed it (0 when written).
    static WriteOutcome _attempt(int key, TransactionBody const& body, bool quiet, int waitMilliseconds,
                                 int& failure);
    // Closing `key`: kept transactions get a last try, then go.
    static void _dropPending(int key);
    static bool _firstInt(int key, std::string const& sql, SqlArgs const& args, int64_t& value);
    static bool _writeValue(int key, std::string const& table, std::string const& column, int64_t value,
                            std::string const& where, SqlArgs const& args);

    static std::map<int, sqlite3*> databaseMap;
    static CallbackMap mSqlScriptCallbacks;
    static CallbackMap mSqlScriptErrorCallbacks;
};

}  // namespace Ostra
