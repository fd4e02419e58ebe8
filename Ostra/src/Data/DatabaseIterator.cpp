/*
 * Runs one SQL statement and hands out its rows. The constructors lead to a single one that calls
 * queryDatabase, which prepares the text on the connection of a key and binds the arguments; next
 * then steps to a row, and the getters read columns of that row by index from 0. Failures go to
 * DatabaseManager::_statementFailed, which also marks a running transaction as failed. The
 * iterator owns its statement and finalizes it when destroyed.
 */
#include "Ostra/Data/DatabaseIterator.h"

#include "Ostra/Utilities/Logger.h"

#include <sqlite3.h>

#include <climits>

namespace Ostra {

namespace {

bool bindAll(sqlite3_stmt* statement, SqlArgs const& args)
{
    // The count must match exactly, because SQLite would treat an unbound parameter as NULL and
    // the statement would quietly run with it.
    int const wanted = sqlite3_bind_parameter_count(statement);
    if (static_cast<size_t>(wanted) != args.size()) {
        Logger::printf("Ostra", Logger::SV_ERROR, "Database error: the statement takes %d values, %zu given\n",
                       wanted, args.size());
        return false;
    }
    for (int i = 0; i < wanted; ++i) {
        SqlValue const& value = args[static_cast<size_t>(i)];
        int rc = SQLITE_OK;
        switch (value.kind()) {
        case SqlValue::Null:
            // SQLite numbers parameters from 1 while args starts at 0, hence i + 1 in each case.
            rc = sqlite3_bind_null(statement, i + 1);
            break;
        case SqlValue::Integer:
            rc = sqlite3_bind_int64(statement, i + 1, value.integer());
            break;
        case SqlValue::Real:
            rc = sqlite3_bind_double(statement, i + 1, value.real());
            break;
        case SqlValue::Text:
            // SQLITE_TRANSIENT makes SQLite copy the text, as args may be gone by the time the
            // statement is stepped.
            rc = sqlite3_bind_text64(statement, i + 1, value.text().data(), value.text().size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        if (rc != SQLITE_OK) {
            Logger::printf("Ostra", Logger::SV_ERROR, "Database error: %s\n", sqlite3_errstr(rc));
            return false;
        }
    }
    return true;
}

}  // namespace

sqlite3_stmt* DatabaseIterator::queryDatabase(int key, std::string const& sql)
{
    return queryDatabase(key, sql, SqlArgs());
}

sqlite3_stmt* DatabaseIterator::queryDatabase(int key, std::string const& sql, SqlArgs const& args)
{
    // The flag is dropped here, so callers of this overload cannot tell an error from a closed key
    // or a text without a statement: all three give null.
    bool failed = false;
    return queryDatabase(key, sql, args, failed);
}

// The caller owns the returned statement and must finalize it. With a null result, failed is true
// only for a prepare or bind error; an unknown key or a text without a statement leaves it false.
sqlite3_stmt* DatabaseIterator::queryDatabase(int key, std::string const& sql, SqlArgs const& args, bool& failed)
{
    failed = false;
    sqlite3* db = DatabaseManager::getConnection(key);
    if (!db) {
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    // The length includes the terminating zero, which spares SQLite a copy;
    // a text too long for the count is read up to that zero instead.
    int const length = sql.size() < static_cast<size_t>(INT_MAX) ? static_cast<int>(sql.size()) + 1 : -1;
    // No tail pointer is asked for, so in a text such as "a; b" only the first statement is
    // prepared and the rest is ignored.
    int const rc = sqlite3_prepare_v2(db, sql.c_str(), length, &statement, nullptr);
    if (rc != SQLITE_OK) {
        // Copied before the finalize, since later calls on the connection can replace the message.
        std::string const message = sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        DatabaseManager::_statementFailed(key, rc, message);
        failed = true;
        return nullptr;
    }
    if (statement && !bindAll(statement, args)) {
        sqlite3_finalize(statement);
        // The message is empty because bindAll has already logged the cause; the call still marks
        // a running transaction as failed.
        DatabaseManager::_statementFailed(key, SQLITE_RANGE, std::string());
        failed = true;
        return nullptr;
    }
    // Text that holds no statement prepares to none, silently.
    return statement;
}

DatabaseIterator::DatabaseIterator(int key, std::string const& columns, std::string const& table,
                                   std::string const& where)
    : DatabaseIterator(key, columns, table, where, std::string(), SqlArgs())
{
}

// Without a key, the lowest open key is used; if none is open it is -1, and the iterator simply
// has no rows.
DatabaseIterator::DatabaseIterator(std::string const& columns, std::string const& table, std::string const& where)
    : DatabaseIterator(DatabaseManager::getDefaultKey(), columns, table, where, std::string(), SqlArgs())
{
}

DatabaseIterator::DatabaseIterator(std::string const& columns, std::string const& table, std::string const& where,
                                   std::string const& orderBy)
    : DatabaseIterator(DatabaseManager::getDefaultKey(), columns, table, where, orderBy, SqlArgs())
{
}

DatabaseIterator::DatabaseIterator(int key, std::string const& columns, std::string const& table,
                                   std::string const& where, std::string const& orderBy)
    : DatabaseIterator(key, columns, table, where, orderBy, SqlArgs())
{
}

DatabaseIterator::DatabaseIterator(int key, std::string const& sql) : DatabaseIterator(key, sql, SqlArgs()) {}

DatabaseIterator::DatabaseIterator(int key, std::string const& sql, SqlArgs const& args)
    : mKey(key), mStatement(nullptr), mFailed(false)
{
    // mFailed is filled in by reference, so a statement that could not be prepared is told apart
    // from an empty result.
    mStatement = queryDatabase(key, sql, args, mFailed);
}

DatabaseIterator::DatabaseIterator(int key, std::string const& columns, std::string const& table,
                                   std::string const& where, std::string const& orderBy, SqlArgs const& args)
    : DatabaseIterator(key, DatabaseManager::constructQuery(columns, table, where, orderBy), args)
{
}

DatabaseIterator::~DatabaseIterator()
{
    // Finalizing null does nothing. If the key was closed meanwhile, the connection lives on until
    // its last statement is finalized, so an iterator may outlive closeDatabase.
    sqlite3_finalize(mStatement);
}

// Must be called before the first row is read. False means the end, no statement or a failure, and
// only the failure sets mFailed.
bool DatabaseIterator::next()
{
    if (!mStatement) {
        return false;
    }
    int const rc = sqlite3_step(mStatement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // A damaged page or a held file is not the end of the rows.
        mFailed = true;
        sqlite3* db = sqlite3_db_handle(mStatement);
        DatabaseManager::_statementFailed(mKey, rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    }
    return rc == SQLITE_ROW;
}

bool DatabaseIterator::reset()
{
    if (!mStatement) {
        return true;
    }
    // sqlite3_reset repeats the last step's error; the statement can run again all the same.
    mFailed = false;
    // False reports that the previous step had failed, not that the rewind did. Bound values are
    // kept for the next run.
    return sqlite3_reset(mStatement) == SQLITE_OK;
}

int DatabaseIterator::getIntAtIndex(int index) const
{
    // -1 stands for a missing statement only; a NULL column reads as 0, and a value wider than 32
    // bits is cut, which getLongAtIndex avoids.
    return mStatement ? sqlite3_column_int(mStatement, index) : -1;
}

int64_t DatabaseIterator::getLongAtIndex(int index) const
{
    return mStatement ? sqlite3_column_int64(mStatement, index) : -1;
}

float DatabaseIterator::getFloatAtIndex(int index) const
{
    return mStatement ? static_cast<float>(sqlite3_column_double(mStatement, index)) : -1.0f;
}

bool DatabaseIterator::getBoolAtIndex(int index) const
{
    return mStatement && sqlite3_column_int(mStatement, index) != 0;
}

std::string DatabaseIterator::getStringAtIndex(int index) const
{
    unsigned char const* text = mStatement ? sqlite3_column_text(mStatement, index) : nullptr;
    if (!text) {
        return std::string();
    }
    // The byte count is asked for after the text, so that it measures the UTF-8 form just
    // produced. Using it also keeps any zero bytes inside the value.
    return std::string(reinterpret_cast<char const*>(text), static_cast<size_t>(sqlite3_column_bytes(mStatement, index)));
}

Color DatabaseIterator::getColorAtIndex(int index) const
{
    if (!mStatement) {
        return Color::White;
    }
    // A NULL column reaches the parser as an empty string; white is returned here only when there
    // is no statement.
    return Color::parseColorFromString(getStringAtIndex(index));
}

bool DatabaseIterator::isNullAtIndex(int index) const
{
    // Separates a stored NULL from 0 or an empty text, which the getters return alike. Ask before
    // calling a getter on the same column, since SQLite leaves the type undefined after a
    // conversion.
    return sqlite3_column_type(mStatement, index) == SQLITE_NULL;
}

}  // namespace Ostra
