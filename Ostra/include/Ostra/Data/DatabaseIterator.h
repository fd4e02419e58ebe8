// Ostra::DatabaseIterator — one SELECT, read row by row.
//
// The iterator prepares its statement on construction and finalizes it on
// destruction; it cannot be copied. A query that fails to prepare (or names a
// key that is not open) leaves it empty: next() is false and every read gives
// the neutral value (int and 64-bit -1, float -1.0, bool false, string empty,
// Color::White). With a statement every read is SQLite's own, also when no
// row is current or the index is out of range (which read as NULL: 0, 0.0,
// false, "").
//
// A step that fails (a damaged page, a held file) is logged as a database
// error and ends the rows like their end would; failed() tells the two apart.
//
// An iterator may outlive the closing of its connection: SQLite keeps the
// connection alive until the statement is finalized. Main thread only.
#pragma once

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Math/Color.h"

#include <cstdint>
#include <string>

namespace Ostra {

class DatabaseIterator {
public:
    // SELECT columns FROM table WHERE where [ORDER BY orderBy] on `key`, or on
    // the default key in the forms without one. Clauses are inserted as
    // written (see DatabaseManager on string-built statements).
    DatabaseIterator(int key, std::string const& columns, std::string const& table, std::string const& where);
    DatabaseIterator(std::string const& columns, std::string const& table, std::string const& where);
    DatabaseIterator(std::string const& columns, std::string const& table, std::string const& where,
                     std::string const& orderBy);
    DatabaseIterator(int key, std::string const& columns, std::string const& table, std::string const& where,
                     std::string const& orderBy);
    // Any SELECT.
    DatabaseIterator(int key, std::string const& sql);
    // Bound forms: `args` fill the `?` placeholders of the clauses in order.
    DatabaseIterator(int key, std::string const& sql, SqlArgs const& args);
    DatabaseIterator(int key, std::string const& columns, std::string const& table, std::string const& where,
                     std::string const& orderBy, SqlArgs const& args);
    ~DatabaseIterator();

    DatabaseIterator(DatabaseIterator const&) = delete;
    DatabaseIterator& operator=(DatabaseIterator const&) = delete;

    // Prepares `sql` on `key` and binds `args`; the caller finalizes the
    // statement. Null when the key is not open or the text holds no statement
    // (both silently), or the statement does not prepare or bind (logged
    // "Database error: %s\n"; `failed` tells this case apart).
    static sqlite3_stmt* queryDatabase(int key, std::string const& sql);
    static sqlite3_stmt* queryDatabase(int key, std::string const& sql, SqlArgs const& args);
    static sqlite3_stmt* queryDatabase(int key, std::string const& sql, SqlArgs const& args, bool& failed);

    // True when the statement prepared.
    bool isValid() const { return mStatement != nullptr; }
    // Advances to the next row; false at the end, on an error or when empty.
    // After the end or an error the statement starts again (SQLite resets it).
    bool next();
    // True when preparing or a step failed (logged) since the last reset;
    // false for a plain end of rows.
    bool failed() const { return mFailed; }
    // Back to before the first row; true also when empty.
    bool reset();

    // Reads of the current row; indices are 0-based in the SELECT's column order.
    int getIntAtIndex(int index) const;
    int64_t getLongAtIndex(int index) const;
    float getFloatAtIndex(int index) const;
    bool getBoolAtIndex(int index) const;        // the int is non-zero
    std::string getStringAtIndex(int index) const;  // NULL reads as ""
    Color getColorAtIndex(int index) const;      // the text as "r g b" (Color::parseColorFromString)
    bool isNullAtIndex(int index) const;         // also true when nothing can be read there

private:
    int mKey;
    sqlite3_stmt* mStatement;
    bool mFailed;
};

}  // namespace Ostra
