// Feeds arbitrary bytes to the player-data serializer as the four cloud texts
// and merges them into a save database made from the seed script (in memory,
// a fresh copy per input).
//
// Input: the first byte picks options (bit 0: merge the database into the
// maps first, as the mirror does after the first load; bit 1: load the
// engine's achievements store so that raised achievements are reported to
// it); the rest is split at the first three '\n' into the pack, level,
// achievement and collectible texts.
//
// Checked for every input:
//  - nothing in the database is lowered, no row appears or disappears, and a
//    filled collectible name never changes;
//  - merging the same texts again reports no change and writes nothing;
//  - the maps' own texts read back into empty maps give the same texts.
#include "game/progress/PlayerDataSerializer.h"
#include "game/progress/SaveDatabaseNames.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Utilities/Logger.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tarrow::PlayerDataSerializer;

int const kKey = Tarrow::DB::kSaveDatabaseKey;
sqlite3* gTemplate = nullptr;  // the seeded database every input starts from

// A few rows the seed lacks: a quote in a name, a filled collectible.
char const* const kExtraRows =
    "INSERT INTO LevelInfo (ID, Name, Filename, PackName, Stars, Unlocked, TimesFinished, BestScore, "
    "CollectibleFound) VALUES (12, 'Quote''s End', '/q', 'LP_ONE', 2, 1, 3, 400, 'pebble');"
    "UPDATE Achievements SET PercentComplete = 50 WHERE ID = 'ACH_ONE_BONUS';"
    "UPDATE CollectibleInfo SET Unlocked = 1 WHERE BaseName = 'shell';";

std::string seedScriptPath()
{
    return FUZZ_PLAYERDATA_SEED_SCRIPT;
}

// One progress value of each row, in a fixed row order.
struct Progress {
    std::vector<std::string> names;
    std::vector<double> numbers;  // per row: the row's progress values
    std::vector<std::string> collectibles;
};

Progress readProgress(sqlite3* db)
{
    Progress p;
    sqlite3_stmt* statement = nullptr;
    char const* const sql =
        "SELECT 'L' || Name, Stars, Unlocked, TimesFinished, BestScore, CollectibleFound FROM LevelInfo "
        "UNION ALL SELECT 'P' || PackName, Unlocked, 0, 0, 0, '' FROM LevelPackInfo "
        "UNION ALL SELECT 'A' || ID, PercentComplete, 0, 0, 0, '' FROM Achievements "
        "UNION ALL SELECT 'C' || BaseName, Unlocked, HasViewed, 0, 0, '' FROM CollectibleInfo ORDER BY 1";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::abort();
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        p.names.push_back(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)));
        for (int i = 1; i <= 4; ++i) {
            p.numbers.push_back(sqlite3_column_double(statement, i));
        }
        unsigned char const* text = sqlite3_column_text(statement, 5);
        p.collectibles.push_back(text ? reinterpret_cast<char const*>(text) : "");
    }
    sqlite3_finalize(statement);
    return p;
}

void checkOnlyRaised(Progress const& before, Progress const& after)
{
    if (after.names != before.names) {
        std::abort();  // a row appeared, disappeared or was renamed
    }
    for (std::size_t i = 0; i < before.numbers.size(); ++i) {
        if (after.numbers[i] < before.numbers[i]) {
            std::abort();  // lowered
        }
    }
    for (std::size_t i = 0; i < before.names.size(); ++i) {
        if (!before.collectibles[i].empty() && before.collectibles[i] != after.collectibles[i]) {
            std::abort();  // a filled name replaced
        }
    }
}

struct Texts {
    std::string packs, levels, achievements, collectibles;
};

Texts serializeAll()
{
    return Texts{PlayerDataSerializer::serializeLevelPackInfo(), PlayerDataSerializer::serializeLevelInfo(),
                 PlayerDataSerializer::serializeAchievementInfo(), PlayerDataSerializer::serializeCollectibleInfo()};
}

bool operator!=(Texts const& a, Texts const& b)
{
    return a.packs != b.packs || a.levels != b.levels || a.achievements != b.achievements ||
           a.collectibles != b.collectibles;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL + 1;
    std::ifstream file(seedScriptPath());
    std::stringstream script;
    script << file.rdbuf();
    if (!file || script.str().empty() || sqlite3_open(":memory:", &gTemplate) != SQLITE_OK ||
        sqlite3_exec(gTemplate, script.str().c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(gTemplate, kExtraRows, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "fuzz_playerdata: cannot build the seed database from %s\n", seedScriptPath().c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (!Ostra::DatabaseManager::openDatabase(":memory:", kKey)) {
        std::abort();
    }
    sqlite3* db = Ostra::DatabaseManager::getConnection(kKey);
    sqlite3_backup* copy = sqlite3_backup_init(db, "main", gTemplate, "main");
    if (!copy || sqlite3_backup_step(copy, -1) != SQLITE_DONE || sqlite3_backup_finish(copy) != SQLITE_OK) {
        std::abort();
    }

    unsigned const options = size > 0 ? data[0] : 0;
    std::string const input = size > 1 ? std::string(reinterpret_cast<char const*>(data) + 1, size - 1) : "";
    std::string parts[4];
    std::size_t start = 0;
    for (int i = 0; i < 3 && start <= input.size(); ++i) {
        std::size_t const end = input.find('\n', start);
        parts[i] = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? input.size() + 1 : end + 1;
    }
    if (start <= input.size()) {
        parts[3] = input.substr(start);
    }

    PlayerDataSerializer::resetAll();
    if (options & 2) {
        Ostra::AchievementManager::getInstancePtr()->loadAchievements(kKey, Tarrow::DB::Achievements::TABLE);
    }
    if (options & 1) {
        PlayerDataSerializer::initAndMergeLocalInfo();
    }
    Progress const before = readProgress(db);
    PlayerDataSerializer::mergeRemoteInfo(parts[0], parts[1], parts[2], parts[3]);
    checkOnlyRaised(before, readProgress(db));

    int const changes = sqlite3_total_changes(db);
    if (PlayerDataSerializer::mergeRemoteInfo(parts[0], parts[1], parts[2], parts[3]) ||
        sqlite3_total_changes(db) != changes) {
        std::abort();  // the same texts twice must settle at once
    }

    Texts const texts = serializeAll();
    PlayerDataSerializer::resetAll();
    PlayerDataSerializer::mergeRemoteInfo(texts.packs, texts.levels, texts.achievements, texts.collectibles);
    if (serializeAll() != texts) {
        std::abort();  // our own texts must read back whole
    }

    PlayerDataSerializer::resetAll();
    Ostra::DatabaseManager::closeDatabase(kKey);
    return 0;
}
