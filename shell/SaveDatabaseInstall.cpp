#include "SaveDatabaseInstall.h"

#include "Ostra/Data/DatabaseFile.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"
#include "Platform/FileWriter.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Shell {

namespace {

char const* const kLogTag = "ZKF";
// The engine's own tag, for the trace of the save's version query.
char const* const kTraceTag = "Ostra";
char const* const kVersionColumn = "Value";
char const* const kSettingsTable = "Settings";
char const* const kNameColumn = "Name";

// The analytics message of a failed step statement (posted by the message bridge).
Ostra::MessageCategory const kAnalyticsCategory = 16;
int const kAnalyticsMessageId = 13;

// Files SQLite keeps beside a database. A stale journal left beside a file that
// is then replaced would be played back into the new file on its first open,
// so they always travel (or go) with their database.
char const* const kSidecarSuffixes[] = {"-journal", "-wal", "-shm"};

bool fileExists(std::string const& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string describeErrno(char const* what, std::string const& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

void removeSidecars(std::string const& databasePath)
{
    for (char const* suffix : kSidecarSuffixes) {
        ::unlink((databasePath + suffix).c_str());
    }
}

bool writeAll(int fd, char const* data, size_t length)
{
    while (length > 0) {
        ssize_t const written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Copies `from` into a new temporary file beside `to` (same folder, so a rename
// into place cannot cross file systems) and flushes it to disk. On success
// `tempPath` names the file, which the caller renames or deletes; on failure no
// temporary file is left and `error` says what went wrong.
bool copyToTemporary(std::string const& from, std::string const& to, std::string& tempPath, std::string& error)
{
    int const in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = describeErrno("cannot open", from);
        return false;
    }
    std::string pattern = to + ".XXXXXX";
    int const out = ::mkstemp(&pattern[0]);
    if (out < 0) {
        error = describeErrno("cannot create a temporary file", pattern);
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t const got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = describeErrno("cannot read", from);
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(out, buffer, static_cast<size_t>(got))) {
            error = describeErrno("cannot write", pattern);
            ok = false;
            break;
        }
    }
    // The rename must not reach the disk before the bytes it points at.
    if (ok && ::fsync(out) != 0) {
        error = describeErrno("cannot flush", pattern);
        ok = false;
    }
    if (::close(out) != 0 && ok) {
        error = describeErrno("cannot close", pattern);
        ok = false;
    }
    ::close(in);
    if (!ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    tempPath = pattern;
    return true;
}

bool renameInto(std::string const& tempPath, std::string const& to, std::string& error)
{
    if (::rename(tempPath.c_str(), to.c_str()) != 0) {
        error = describeErrno("cannot rename the copy to", to);
        ::unlink(tempPath.c_str());
        return false;
    }
    return true;
}

void printCopyFailure(std::string const& error)
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                          "ERROR!  could not copy bundle database to user folder! {%s}\n", error.c_str());
}

// Puts the copy at `to` only where nothing stands yet (a hard link fails on a
// name that exists, where a rename would replace it); the temporary name goes
// either way. `placed` says whether the copy is now at `to`.
bool placeWhereNone(std::string const& tempPath, std::string const& to, bool& placed, std::string& error)
{
    placed = ::link(tempPath.c_str(), to.c_str()) == 0;
    int const linkError = errno;
    ::unlink(tempPath.c_str());
    if (placed || linkError == EEXIST) {
        return true;
    }
    errno = linkError;
    error = describeErrno("cannot put the copy at", to);
    return false;
}

// Copies kept aside by this run, by the user path they were kept from.
std::map<std::string, std::string>& keptAsideCopies()
{
    static std::map<std::string, std::string> sKept;
    return sKept;
}

// The user copy is not a database, is damaged or lacks what the game needs,
// yet may hold progress worth recovering by hand: it (with its journal files)
// moves aside under a dated name and the seed takes its place. When the old
// copy cannot be moved aside nothing is replaced.
void replaceUnreadableUserCopy(std::string const& seedPath, std::string const& userPath, std::string const& why)
{
    std::string tempPath;
    std::string error;
    if (!copyToTemporary(seedPath, userPath, tempPath, error)) {
        printCopyFailure(error);
        return;
    }
    std::string const keptPath = Ostra::DatabaseFile::unusedAsidePath(userPath);
    if (!Platform::renameEntry(userPath, keptPath, &error)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "Save database %s cannot be read and cannot be kept aside (%s); it is left as it is\n",
                              userPath.c_str(), error.c_str());
        ::unlink(tempPath.c_str());
        return;
    }
    for (char const* suffix : kSidecarSuffixes) {
        Platform::renameEntry(userPath + suffix, keptPath + suffix);
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                          "Save database %s cannot be used (%s); kept as %s and replaced by the seed\n",
                          userPath.c_str(), why.c_str(), keptPath.c_str());
    keptAsideCopies()[userPath] = keptPath;
    if (!renameInto(tempPath, userPath, error)) {
        printCopyFailure(error);
    }
}

}  // namespace

bool installSeed(std::string const& seedPath, std::string const& userPath)
{
    std::string tempPath;
    std::string error;
    if (!copyToTemporary(seedPath, userPath, tempPath, error)) {
        printCopyFailure(error);
        return false;
    }
    // Journal files beside no save are left from one that is gone; played back
    // into the new copy they would damage it.
    if (!fileExists(userPath)) {
        removeSidecars(userPath);
    }
    bool placed = false;
    if (!placeWhereNone(tempPath, userPath, placed, error)) {
        printCopyFailure(error);
        return false;
    }
    if (!placed) {
        // Another run of the game installed it first and may have it open:
        // replacing it would cut that run off from its own save.
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                              "Save database %s was installed meanwhile by another run; that one is used\n",
                              userPath.c_str());
    }
    return true;
}

namespace {

std::string versionCondition()
{
    return std::string(kNameColumn) + "='DatabaseVersion'";
}

// What a look at a database file found.
struct Probe {
    enum State {
        Versioned,    // a database with a usable version that passes SQLite's quick check
        Unreadable,   // not a database, one without a usable version, or a damaged one
        Unavailable,  // busy, locked or not readable now: never a reason to replace it
    };
    State state = Unavailable;
    int version = -1;
    std::string reason;
    std::set<std::string> tables;  // the tables it holds (Versioned only)
    // Versioned only, by table name in lower case (SQLite compares names
    // without case): the table's columns, each by its name in lower case;
    // and the tables that hold at least one row.
    std::map<std::string, std::map<std::string, std::string>> columns;
    std::set<std::string> filled;
    bool link = false;             // a symbolic link at the name: never opened, never replaced
};

// Runs fixed SQL whose rows are one text column; false (with `code` set) when
// a step fails.
bool readTextColumn(sqlite3* db, char const* sql, std::vector<std::string>& rows, int& code)
{
    sqlite3_stmt* statement = nullptr;
    code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        unsigned char const* text = sqlite3_column_text(statement, 0);
        rows.push_back(text ? reinterpret_cast<char const*>(text) : "");
    }
    sqlite3_finalize(statement);
    return code == SQLITE_DONE;
}

std::string lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A table name made only of letters, digits and underscores: quoted, it can
// name a table and do nothing else, whatever file it came from.
bool plainName(std::string const& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    for (char c : name) {
        bool const letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return true;
}

// Lists the columns of every table in `tables` and notes which hold a row;
// false (with `code` set) when a look fails. A name is bound, never written
// into the statement, except a plain one as the table a row is looked for in.
bool readShapes(sqlite3* db, std::vector<std::string> const& tables, Probe& result, int& code)
{
    for (std::string const& table : tables) {
        sqlite3_stmt* statement = nullptr;
        code = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &statement, nullptr);
        if (code == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
            std::map<std::string, std::string>& names = result.columns[lowered(table)];
            while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
                unsigned char const* text = sqlite3_column_text(statement, 0);
                std::string const name = text ? reinterpret_cast<char const*>(text) : "";
                names[lowered(name)] = name;
            }
        }
        sqlite3_finalize(statement);
        if (code != SQLITE_DONE) {
            return false;
        }
        if (!plainName(table)) {
            continue;
        }
        std::string const sql = "SELECT 1 FROM \"" + table + "\" LIMIT 1";
        code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_step(statement);
            if (code == SQLITE_ROW) {
                result.filled.insert(lowered(table));
                code = SQLITE_DONE;
            }
        }
        sqlite3_finalize(statement);
        if (code != SQLITE_DONE) {
            return false;
        }
    }
    return true;
}

// Reads the version of the database at `path` through a connection of its own
// (read-write when `writable`, which lets SQLite play back a journal a killed
// program left; a file that may not be written is still opened read-only),
// waiting a while for another process's lock, then checks the file's pages
// and lists its tables, their columns and which of them hold rows.
// `traced`: the version query and the value it found are logged as a trace.
Probe probe(std::string const& path, bool writable, bool traced = false)
{
    Probe result;
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        result.link = true;
        result.reason = "it is a symbolic link, which is not followed";
        return result;
    }
    sqlite3* db = nullptr;
    int const flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW;
    int code = sqlite3_open_v2(Ostra::DatabaseFile::withRealFolder(path).c_str(), &db, flags, nullptr);
    bool damaged = false;
    if (code != SQLITE_OK) {
        result.reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    } else {
        sqlite3_busy_timeout(db, Ostra::DatabaseManager::kBusyTimeoutMilliseconds);
        std::string const sql = std::string("SELECT ") + kVersionColumn + " FROM " + kSettingsTable + " WHERE " +
                                versionCondition();
        sqlite3_stmt* statement = nullptr;
        if (traced) {
            Ostra::Logger::printf(kTraceTag, Ostra::Logger::SV_DEBUG, "select %s, where %s\n", kVersionColumn,
                                  versionCondition().c_str());
        }
        code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_step(statement);
            if (code == SQLITE_ROW && traced) {
                Ostra::Logger::printf(kTraceTag, Ostra::Logger::SV_DEBUG, "new val %i\n",
                                      sqlite3_column_int(statement, 0));
            }
            if (code == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
                result.version = sqlite3_column_int(statement, 0);
            }
        }
        result.reason = sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        if ((code == SQLITE_ROW || code == SQLITE_DONE) && result.version >= 0) {
            // A damaged page elsewhere (a level's row) reads as "no row" or
            // not at all only once something meets it; the quick check meets
            // every page now. It is quick on a file of this size.
            std::vector<std::string> findings;
            int checkCode = SQLITE_OK;
            if (!readTextColumn(db, "PRAGMA quick_check", findings, checkCode)) {
                code = checkCode;
                result.reason = sqlite3_errmsg(db);
            } else if (findings.size() != 1 || findings[0] != "ok") {
                damaged = true;
                result.reason = "damaged: " + (findings.empty() ? std::string("no answer") : findings[0]);
            } else {
                std::vector<std::string> tables;
                if (!readTextColumn(db, "SELECT name FROM sqlite_master WHERE type = 'table'", tables, checkCode) ||
                    !readShapes(db, tables, result, checkCode)) {
                    code = checkCode;
                    result.reason = sqlite3_errmsg(db);
                }
                result.tables.insert(tables.begin(), tables.end());
            }
        }
    }
    sqlite3_close(db);
    int const primary = code & 0xff;
    if (damaged) {
        result.state = Probe::Unreadable;
    } else if (code == SQLITE_ROW || code == SQLITE_DONE) {
        // No stored version counts as unreadable: a negative one cannot be stepped from.
        result.state = result.version >= 0 ? Probe::Versioned : Probe::Unreadable;
    } else if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR) {
        // Not a database, a damaged one, or one without the Settings table.
        result.state = Probe::Unreadable;
    } else {
        result.state = Probe::Unavailable;
    }
    if (result.state != Probe::Versioned) {
        result.version = -1;
        result.tables.clear();
        result.columns.clear();
        result.filled.clear();
    }
    return result;
}

// What the user copy lacks of what the game reads, "" when nothing. The seed
// holds exactly the tables and columns the game's statements name: a table
// or column of the seed that the copy lacks (dropped, renamed) makes those
// statements fail, and the game would go on as if nothing had been saved.
// `sameVersion`: the copy is at the seed's version, so a table the seed fills
// (the levels, the packs, the settings) is filled in it too; an empty one has
// lost its rows, and with them every level's progress and place.
std::string whatIsMissing(Probe const& user, Probe const& seed, bool sameVersion)
{
    std::string missing;
    auto add = [&missing](std::string const& what) { missing += (missing.empty() ? "" : ", ") + what; };
    for (std::string const& table : seed.tables) {
        std::string const key = lowered(table);
        auto const have = user.columns.find(key);
        if (have == user.columns.end()) {
            add("no table " + table);
            continue;
        }
        auto const want = seed.columns.find(key);
        if (want != seed.columns.end()) {
            for (std::pair<std::string const, std::string> const& column : want->second) {
                if (have->second.count(column.first) == 0) {
                    add("no column " + table + "." + column.second);
                }
            }
        }
        if (sameVersion && seed.filled.count(key) != 0 && user.filled.count(key) == 0) {
            add("no rows in " + table);
        }
    }
    return missing;
}

// A level row is known by its number: the seed numbers every level a pack
// holds, one row each. A row whose other fields were changed (its file name
// included) is still that level's row and is left as it is.
char const* const kLevelTable = "LevelInfo";
char const* const kLevelKeyColumn = "ID";

// Brings back, as the seed has them, the level rows the copy has lost (deleted
// by hand or by another program) while keeping every other row. A level
// without its row belongs to no pack, shows in no list and stores no win, so
// the player would win it for nothing. What the lost rows held is gone either
// way; the rest of the save stays the player's. Both files are opened without
// following a link, the seed read-only; values travel bound, and the column
// names, all plain, are the seed's own.
void restoreLostLevelRows(std::string const& userPath, std::string const& seedPath)
{
    sqlite3* seedDb = nullptr;
    sqlite3* userDb = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::string failure;
    int restored = 0;
    int code = sqlite3_open_v2(Ostra::DatabaseFile::withRealFolder(seedPath).c_str(), &seedDb,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (code == SQLITE_OK) {
        code = sqlite3_open_v2(Ostra::DatabaseFile::withRealFolder(userPath).c_str(), &userDb,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    }
    std::vector<std::string> columns;
    std::vector<std::string> kept;
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(userDb, Ostra::DatabaseManager::kBusyTimeoutMilliseconds);
        std::string const columnsSql = std::string("SELECT name FROM pragma_table_info('") + kLevelTable + "')";
        std::string const keptSql = std::string("SELECT ") + kLevelKeyColumn + " FROM " + kLevelTable;
        if (!readTextColumn(seedDb, columnsSql.c_str(), columns, code)) {
            failure = sqlite3_errmsg(seedDb);
        } else if (!readTextColumn(userDb, keptSql.c_str(), kept, code)) {
            failure = sqlite3_errmsg(userDb);
        }
        code = SQLITE_OK;
    }
    std::set<std::string> const have(kept.begin(), kept.end());
    int key = -1;
    std::string names;
    std::string marks;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!plainName(columns[i])) {
            failure = "the seed names a column \"" + columns[i] + "\"";
            break;
        }
        key = lowered(columns[i]) == lowered(kLevelKeyColumn) ? static_cast<int>(i) : key;
        names += (i ? ", \"" : "\"") + columns[i] + "\"";
        marks += i ? ", ?" : "?";
    }
    if (failure.empty() && code == SQLITE_OK && key >= 0) {
        std::string const selectSql = "SELECT " + names + " FROM " + kLevelTable;
        std::string const insertSql = std::string("INSERT INTO ") + kLevelTable + " (" + names + ") VALUES (" +
                                      marks + ")";
        if (sqlite3_prepare_v2(seedDb, selectSql.c_str(), -1, &read, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(userDb, insertSql.c_str(), -1, &insert, nullptr) != SQLITE_OK ||
            sqlite3_exec(userDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            failure = sqlite3_errmsg(read ? userDb : seedDb);
        }
        while (failure.empty() && (code = sqlite3_step(read)) == SQLITE_ROW) {
            unsigned char const* name = sqlite3_column_text(read, key);
            if (name == nullptr || have.count(reinterpret_cast<char const*>(name)) != 0) {
                continue;
            }
            for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
                sqlite3_bind_value(insert, i + 1, sqlite3_column_value(read, i));
            }
            if (sqlite3_step(insert) != SQLITE_DONE) {
                failure = sqlite3_errmsg(userDb);
            }
            sqlite3_reset(insert);
            ++restored;
        }
        if (failure.empty() && code != SQLITE_DONE) {
            failure = sqlite3_errmsg(seedDb);
        }
        if (!sqlite3_get_autocommit(userDb)) {
            bool const commit = failure.empty() && restored > 0;
            if (sqlite3_exec(userDb, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK &&
                commit) {
                failure = sqlite3_errmsg(userDb);
                sqlite3_exec(userDb, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
    } else if (failure.empty()) {
        failure = code != SQLITE_OK ? sqlite3_errstr(code) : "the seed's level rows have no number";
    }
    sqlite3_finalize(read);
    sqlite3_finalize(insert);
    sqlite3_close(userDb);
    sqlite3_close(seedDb);
    if (!failure.empty()) {
        // The save is as it was; the check runs again at the next start.
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "Save database %s: its lost level rows could not be brought back (%s)\n",
                              userPath.c_str(), failure.c_str());
    } else if (restored > 0) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN,
                              "Save database %s had lost %d level rows; they are back as the seed has them\n",
                              userPath.c_str(), restored);
    }
}

std::string stepName(int from)
{
    return std::to_string(from) + "_" + std::to_string(from + 1);
}

// Runs fixed SQL on the open key 1000; false (logged) when it fails.
bool execOnSave(char const* sql)
{
    sqlite3* db = Ostra::DatabaseManager::getConnection(kSaveDatabaseKey);
    if (db == nullptr || sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "%s on the save database failed: %s\n", sql,
                              db ? sqlite3_errmsg(db) : "not open");
        return false;
    }
    return true;
}

// Undoes the open step transaction. A statement failure may already have
// ended it (SQLite rolls back by itself on some errors): nothing left to undo.
void rollBackStep()
{
    sqlite3* db = Ostra::DatabaseManager::getConnection(kSaveDatabaseKey);
    if (db != nullptr && !sqlite3_get_autocommit(db)) {
        execOnSave("ROLLBACK");
    }
}

// Runs the steps from `userVersion` up to `seedVersion` on the open key 1000.
// False when a step could not begin or be stored (another process holds the
// save, the disk is full): the save is then as it was, and not to be judged
// by what the steps would have made of it.
bool runSteps(int userVersion, int seedVersion, std::string const& contentStorePath,
              Ostra::SharedPtr<Ostra::Callback> const& wasUpdated)
{
    DatabaseCallbackClass judge;
    Ostra::SharedPtr<Ostra::Callback> const done =
        Ostra::makeCallback(&judge, &DatabaseCallbackClass::databaseCompletedCallback);
    Ostra::SharedPtr<Ostra::Callback> const error =
        Ostra::makeCallback(&judge, &DatabaseCallbackClass::databaseErrorCallback);

    for (int cur = userVersion; cur < seedVersion; ++cur) {
        judge.mUnhandledErrors = 0;
        std::string const step = stepName(cur);
        std::string const script = kUpdateScriptFolder + std::string("update_db_lite_") + step + ".sql";
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "attempting to run update script: %s\n",
                              script.c_str());
        // The step is one transaction of ours, and the database manager runs
        // the script in a savepoint inside it (undone by itself when a
        // statement fails that the judge did not tolerate), so a failed step
        // leaves nothing half done. A step must write its own version; one
        // that does not runs again at the next start.
        if (!execOnSave("BEGIN IMMEDIATE")) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                                  "Update step %s cannot start; the save stays at version %d\n", step.c_str(), cur);
            return false;
        }
        Ostra::DatabaseManager::runSQL(kSaveDatabaseKey, script, done, error);

        if (judge.mUnhandledErrors != 0) {
            // Undone as a whole, the save is back at the step's starting
            // version: the step runs again at the next start.
            rollBackStep();
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                                  "Update step %s failed (a statement failed); its changes are undone and the save "
                                  "stays at version %d\n",
                                  step.c_str(), cur);
            return true;
        }
        if (!execOnSave("COMMIT")) {
            rollBackStep();
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                                  "Update step %s could not be stored; the save stays at version %d\n", step.c_str(),
                                  cur);
            return false;
        }

        // The step's content changes, once, and only after the step itself held.
        std::string const description = kUpdateScriptFolder + std::string("valt_update_lite_") + step + ".xml";
        Ostra::ZipUtilities::LoadArchiveDescription(description, contentStorePath, false);
        if (wasUpdated.get()) {
            wasUpdated->invoke(nullptr);
        }
    }
    return true;
}

}  // namespace

void DatabaseCallbackClass::databaseCompletedCallback(void* record)
{
    auto const* result = static_cast<Ostra::SqlScriptCallbackParameters const*>(record);
    mUnhandledErrors = result->unhandledErrors;
}

void DatabaseCallbackClass::databaseErrorCallback(void* record)
{
    auto* failure = static_cast<Ostra::SqlScriptErrorCallbackParameters*>(record);
    failure->continueAfterError = true;

    // Adding a column or table that already exists is expected when a step
    // runs again: a generic error of a schema statement is let through.
    bool const repeatedSchemaChange =
        failure->code == SQLITE_ERROR && (failure->query.find("ALTER") != std::string::npos ||
                                          failure->query.find("CREATE") != std::string::npos);
    if (repeatedSchemaChange) {
        failure->errorHandled = true;
        return;
    }
    // A step without a script: the database manager has logged the miss; the
    // step runs no statement and counts as done, without an analytics report.
    if (failure->code == SQLITE_CANTOPEN && failure->query.empty()) {
        failure->errorHandled = true;
        return;
    }

    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG,
                          "Update Script Error -> code: [%i] -> query: [%s] -> desc: [%s] \n", failure->code,
                          failure->query.c_str(), failure->message.c_str());
    Ostra::Message analytics(kAnalyticsCategory, kAnalyticsMessageId);
    analytics.mProperties.setValueForKey("Event", Ostra::Property("game_action"));
    analytics.mProperties.setValueForKey("context", Ostra::Property("update_script"));
    analytics.mProperties.setValueForKey("action", Ostra::Property("error"));
    analytics.mProperties.setValueForKey("message", Ostra::Property(failure->message));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(analytics);
}

void updateDatabaseAt(std::string const& userPath, std::string const& seedPath, std::string const& contentStorePath,
                      Ostra::SharedPtr<Ostra::Callback> wasUpdated)
{
    // The seed is checked like any database before it is installed or stepped to.
    Probe const seed = probe(seedPath, false);
    bool const userExists = fileExists(userPath);
    if (seed.state != Probe::Versioned) {
        // A bad seed must never cost the player a working save, nor become one.
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "Seed database %s cannot be read or holds no version (%s); save database %s %s\n",
                              seedPath.c_str(), seed.reason.c_str(), userPath.c_str(),
                              userExists ? "left as it is" : "not installed");
        if (!userExists) {
            printCopyFailure(seed.reason);
        }
        return;
    }
    if (!userExists) {
        installSeed(seedPath, userPath);
        return;
    }

    // Read-only first: a file about to be kept aside is kept as it was found.
    // A journal left by a program that was killed makes a read-only look
    // fail; only SQLite's own playback of it, through a read-write
    // connection, brings the save back to its last whole state.
    Probe user = probe(userPath, false, true);
    if (user.state == Probe::Unavailable && fileExists(userPath + "-journal")) {
        user = probe(userPath, true, true);
    }
    if (user.state == Probe::Unavailable) {
        // Another process holds it, or it cannot be read just now: it is still
        // the player's. A link is left as it is too, and told as what it is.
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              user.link ? "Save database %s is not used: %s; left as it is\n"
                                        : "Save database %s is busy or cannot be read now (%s); left as it is\n",
                              userPath.c_str(), user.reason.c_str());
        return;
    }
    if (user.state == Probe::Unreadable) {
        replaceUnreadableUserCopy(seedPath, userPath, user.reason);
        return;
    }
    int const userVersion = user.version;
    int const seedVersion = seed.version;
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "save database version %d, seed %d\n", userVersion,
                          seedVersion);
    if (userVersion < seedVersion) {
        if (!Ostra::DatabaseManager::openDatabase(userPath, kSaveDatabaseKey)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Save database %s does not open to be upgraded\n",
                                  userPath.c_str());
            return;
        }
        bool const judged = runSteps(userVersion, seedVersion, contentStorePath, wasUpdated);
        Ostra::DatabaseManager::closeDatabase(kSaveDatabaseKey);
        if (!judged) {
            return;  // logged; the steps run again at the next start
        }
    }

    // Whatever version the copy stands at, even one a failed step left
    // behind, the game reads it with the statements the seed fits: a copy
    // that lacks a table or column of them loses every result written to it.
    Probe const upgraded = userVersion < seedVersion ? probe(userPath, false) : user;
    if (upgraded.state == Probe::Versioned) {
        std::string const missing = whatIsMissing(upgraded, seed, upgraded.version == seedVersion);
        if (!missing.empty()) {
            replaceUnreadableUserCopy(seedPath, userPath, missing);
        } else if (upgraded.version == seedVersion) {
            restoreLostLevelRows(userPath, seedPath);
        }
    } else if (upgraded.state == Probe::Unreadable) {
        replaceUnreadableUserCopy(seedPath, userPath, upgraded.reason);
    }
}

std::string takeKeptAsideCopy(std::string const& userPath)
{
    std::map<std::string, std::string>::iterator it = keptAsideCopies().find(userPath);
    if (it == keptAsideCopies().end()) {
        return std::string();
    }
    std::string const kept = it->second;
    keptAsideCopies().erase(it);
    return kept;
}

void resetDatabaseAt(std::string const& userPath, std::string const& seedPath, std::string const& contentStorePath,
                     Ostra::SharedPtr<Ostra::Callback> wasUpdated)
{
    Ostra::DatabaseManager::closeDatabase(kSaveDatabaseKey);
    if (fileExists(userPath) && ::unlink(userPath.c_str()) != 0) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Could not delete save database %s: %s\n",
                              userPath.c_str(), std::strerror(errno));
    }
    removeSidecars(userPath);
    updateDatabaseAt(userPath, seedPath, contentStorePath, wasUpdated);
    Ostra::DatabaseManager::openDatabase(userPath, kSaveDatabaseKey);
}

}  // namespace Shell
