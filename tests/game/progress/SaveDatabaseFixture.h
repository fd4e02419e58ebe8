// Shared by the progress tests: a real save database made from the content
// tree's seed script in a TempDir, opened under the save database's key, and
// every singleton the progress store touches put back between tests.
#pragma once

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace ProgressTest {

inline constexpr char const* kSeedScript = "/Tarrow/Data/tarrow-Lite.sql";

// Collects what the seed script's run reports.
struct ScriptResult {
    int doneCount = 0;
    int unhandledErrors = 0;
    std::vector<std::string> errors;

    void onDone(void* data)
    {
        ++doneCount;
        unhandledErrors += static_cast<Ostra::SqlScriptCallbackParameters*>(data)->unhandledErrors;
    }
    void onError(void* data) { errors.push_back(static_cast<Ostra::SqlScriptErrorCallbackParameters*>(data)->message); }
};

// Every message of the game's category, in the order sent; consumes none.
class MessageLog : public Ostra::MessageReceiver {
public:
    MessageLog() : Ostra::MessageReceiver(16) {}
    bool messageRx(Ostra::Message const& message) override
    {
        ids.push_back(message.mID);
        properties.push_back(message.mProperties);
        return false;
    }
    std::vector<int> ids;
    std::vector<Ostra::PropertyList> properties;
};

class SaveDatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        resetSingletons();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content",
                                                                          1);
    }

    void TearDown() override { resetSingletons(); }

    static void resetSingletons()
    {
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::FileManager::resetForTests();
        Ostra::TextManager::resetForTests();
        Tarrow::GameSettings::resetForTests();
    }

    // Creates the save database from the seed script and opens it under the save key.
    void openSeededDatabase()
    {
        std::string const path = mDir.file(Tarrow::DB::kSaveDatabaseFile);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(path, Tarrow::DB::kSaveDatabaseKey));

        // The script runner reports every statement at debug level; keep test output readable.
        int const minimalSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
        ScriptResult result;
        Ostra::DatabaseManager::runSQL(Tarrow::DB::kSaveDatabaseKey, kSeedScript,
                                       Ostra::makeCallback(&result, &ScriptResult::onDone),
                                       Ostra::makeCallback(&result, &ScriptResult::onError));
        Ostra::Logger::mMinimalSeverityToLog = minimalSeverity;
        ASSERT_EQ(result.doneCount, 1);
        ASSERT_EQ(result.unhandledErrors, 0) << (result.errors.empty() ? "" : result.errors.front());
    }

    // Runs `sql` on the save database outside the code under test.
    static void exec(std::string const& sql)
    {
        char* error = nullptr;
        int const rc =
            sqlite3_exec(Ostra::DatabaseManager::getConnection(Tarrow::DB::kSaveDatabaseKey), sql.c_str(), nullptr,
                         nullptr, &error);
        std::string const message = error ? error : "";
        sqlite3_free(error);
        ASSERT_EQ(rc, SQLITE_OK) << message << " in " << sql;
    }

    // Column 0 of every row of `sql`, as text ("<null>" for NULL).
    static std::vector<std::string> column(std::string const& sql)
    {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        sqlite3* db = Ostra::DatabaseManager::getConnection(Tarrow::DB::kSaveDatabaseKey);
        if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            ADD_FAILURE() << "cannot run " << sql;
            return values;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            unsigned char const* text = sqlite3_column_text(statement, 0);
            values.push_back(text ? reinterpret_cast<char const*>(text) : "<null>");
        }
        sqlite3_finalize(statement);
        return values;
    }

    // Column 0 of the first row of `sql`; "<none>" without a row.
    static std::string value(std::string const& sql)
    {
        std::vector<std::string> const values = column(sql);
        return values.empty() ? "<none>" : values.front();
    }

    OstraTest::TempDir mDir;
};

}  // namespace ProgressTest
