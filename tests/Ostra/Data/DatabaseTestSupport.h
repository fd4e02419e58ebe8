// Shared by the database and achievement tests: real SQLite files in a TempDir.
#pragma once

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace OstraTest {

// Creates (or extends) the database file at `path` by running `sql` on a
// connection of its own, outside the manager.
inline void makeDatabase(std::string const& path, std::string const& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* error = nullptr;
    int const rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string const message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Column 0 of the first row of `sql` on `key` as text; "<none>" without a row.
inline std::string firstValue(int key, std::string const& sql)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3* db = Ostra::DatabaseManager::getConnection(key);
    if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return "<error>";
    }
    std::string result = "<none>";
    if (sqlite3_step(statement) == SQLITE_ROW) {
        unsigned char const* text = sqlite3_column_text(statement, 0);
        result = text ? reinterpret_cast<char const*>(text) : "<null>";
    }
    sqlite3_finalize(statement);
    return result;
}

// A TempDir served as content (base path order 1), and no database left open
// or file source left behind when the test ends.
class DatabaseFixture : public testing::Test {
protected:
    void SetUp() override
    {
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
    }

    void TearDown() override
    {
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::FileManager::resetForTests();
    }

    TempDir mDir;
};

}  // namespace OstraTest
