// Test helper: the demo's seed save database built from its SQL into a TempDir
// and opened under the earlier game's key.
#pragma once

#include "TestSupport.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "Ostra/Data/DatabaseManager.h"

#include <sqlite3.h>

#include <gtest/gtest.h>
#include <string>

namespace KesselTest {

inline std::string seedSql()
{
    return OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Data/kessel-demo.sql");
}

// Runs `sql` into a new database file `path`; true on success.
inline bool buildDatabase(std::string const& path, std::string const& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    char* error = nullptr;
    int const rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    if (error) {
        ADD_FAILURE() << error;
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// The seed database, opened under Kessel::DB::kSaveDatabaseKey for the test's life.
class SeededDatabase {
public:
    SeededDatabase()
    {
        mPath = mDir.file("kessel-demo.db");
        EXPECT_TRUE(buildDatabase(mPath, seedSql()));
        EXPECT_TRUE(Ostra::DatabaseManager::openDatabase(mPath, Kessel::DB::kSaveDatabaseKey));
    }
    ~SeededDatabase() { Ostra::DatabaseManager::closeAllDatabases(); }
    std::string const& path() const { return mPath; }
    OstraTest::TempDir const& dir() const { return mDir; }

private:
    OstraTest::TempDir mDir;
    std::string mPath;
};

}  // namespace KesselTest
