#include "game/progress/PlayerDataSerializer.h"

#include "game/progress/SaveDatabaseNames.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Tarrow {

std::map<std::string, PlayerDataSerializer::LevelPackInfo> PlayerDataSerializer::mLevelPackInfo;
std::map<std::string, PlayerDataSerializer::LevelInfo> PlayerDataSerializer::mLevelInfo;
std::map<std::string, PlayerDataSerializer::AchievementInfo> PlayerDataSerializer::mAchievementInfo;
std::map<std::string, PlayerDataSerializer::CollectibleInfo> PlayerDataSerializer::mCollectibleInfo;

namespace {

using Ostra::DatabaseIterator;
using Ostra::DatabaseManager;
using Ostra::Logger;
using Ostra::SqlArgs;
using Ostra::SqlValue;

int const kKey = DB::kSaveDatabaseKey;
char const* const kTag = "ZKT";
// Past this many, the skipped entries of one text are only counted.
int const kMaxLoggedEntries = 8;

// A name that can travel inside a text: 1..kMaxNameLength bytes, none of the
// text's separators (',' only where it would split a field) and no control byte.
bool isTextName(std::string const& name, bool commaAllowed)
{
    if (name.empty() || name.size() > PlayerDataSerializer::kMaxNameLength) {
        return false;
    }
    for (char const c : name) {
        unsigned char const byte = static_cast<unsigned char>(c);
        if (c == ':' || c == ';' || (c == ',' && !commaAllowed) || byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

// A collectible field: empty, or a name without separators.
bool isCollectibleField(std::string const& name)
{
    return name.empty() || isTextName(name, false);
}

// Pieces between delimiters, empty ones included ("a,,b," gives a, "", b, "").
std::vector<std::string> splitAll(std::string const& text, char delimiter)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t const end = text.find(delimiter, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Plain decimal digits (no sign, no space, at most ten) whose value is at most `max`.
bool parseCount(std::string const& field, uint32_t max, uint32_t& value)
{
    if (field.empty() || field.size() > 10) {
        return false;
    }
    uint64_t total = 0;
    for (char const c : field) {
        if (c < '0' || c > '9') {
            return false;
        }
        total = total * 10 + static_cast<uint64_t>(c - '0');
    }
    if (total > max) {
        return false;
    }
    value = static_cast<uint32_t>(total);
    return true;
}

// The flag letter: `set` or `unset` exactly.
bool parseFlag(std::string const& field, char set, char unset, bool& value)
{
    if (field.size() != 1 || (field[0] != set && field[0] != unset)) {
        return false;
    }
    value = field[0] == set;
    return true;
}

// An entry as it may be logged: at most 48 bytes, other than printable ASCII shown as '?'.
std::string printable(std::string const& entry)
{
    std::string shown = entry.substr(0, 48);
    for (char& c : shown) {
        if (c < 0x20 || c > 0x7e) {
            c = '?';
        }
    }
    return entry.size() > shown.size() ? shown + "..." : shown;
}

// Reads a text's entries and hands each well-formed one (name, value part)
// to `read`, which answers null when it took the entry or why it refused it.
// Refused and malformed entries are logged and skipped; empty ones are skipped.
void forEachEntry(char const* kind, std::string const& text,
                  std::function<char const*(std::string const& name, std::string const& value)> const& read)
{
    if (text.size() > PlayerDataSerializer::kMaxTextLength) {
        Logger::printf(kTag, Logger::SV_ERROR, "Cloud %s text of %zu bytes refused: over %zu bytes\n", kind,
                       text.size(), PlayerDataSerializer::kMaxTextLength);
        return;
    }
    int skipped = 0;
    for (std::string const& entry : splitAll(text, ';')) {
        if (entry.empty()) {
            continue;
        }
        std::vector<std::string> const parts = splitAll(entry, ':');
        char const* reason = nullptr;
        if (parts.size() != 2) {
            reason = "not one name and one value";
        } else if (!isTextName(parts[0], true)) {
            reason = "bad name";
        } else {
            reason = read(parts[0], parts[1]);
        }
        if (reason) {
            if (++skipped <= kMaxLoggedEntries) {
                Logger::printf(kTag, Logger::SV_WARN, "Cloud %s entry skipped (%s): '%s'\n", kind, reason,
                               printable(entry).c_str());
            }
        }
    }
    if (skipped > kMaxLoggedEntries) {
        Logger::printf(kTag, Logger::SV_WARN, "Cloud %s text: %d entries skipped in all\n", kind, skipped);
    }
}

// Clamps a database integer into 0..max.
uint32_t storedCount(int64_t value, uint32_t max)
{
    return static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(value, 0), max));
}

// Appends "column = ?" and its value to an UPDATE's set clause.
void addToSet(std::string& set, SqlArgs& args, char const* column, SqlValue const& value)
{
    if (!set.empty()) {
        set += ", ";
    }
    set += DB::equalsArg(column);
    args.push_back(value);
}

// Runs UPDATE table SET set WHERE keyColumn = name; logs a failure.
bool updateRow(char const* table, char const* keyColumn, std::string const& name, std::string const& set,
               SqlArgs args)
{
    args.push_back(name);
    if (!DatabaseManager::updateEntry(kKey, table, set, DB::equalsArg(keyColumn), args)) {
        Logger::printf(kTag, Logger::SV_ERROR, "Could not raise %s row '%s'\n", table, printable(name).c_str());
        return false;
    }
    return DatabaseManager::lastChangeCount(kKey) > 0;
}

bool collectibleExists(std::string const& baseName)
{
    namespace C = DB::CollectibleInfo;
    DatabaseIterator row(kKey, C::BaseName, C::TABLE, DB::equalsArg(C::BaseName), "", SqlArgs{baseName});
    return row.next();
}

// A name read from the database that cannot be written into a text is left out.
bool usableLocalName(char const* table, std::string const& name)
{
    if (isTextName(name, true)) {
        return true;
    }
    Logger::printf(kTag, Logger::SV_WARN, "%s row '%s' left out of the cloud texts: unusable name\n", table,
                   printable(name).c_str());
    return false;
}

}  // namespace

bool PlayerDataSerializer::LevelInfo::merge(uint8_t stars, uint8_t unlocked, uint32_t timesFinished,
                                            uint32_t bestScore, std::string const& collectibleFound)
{
    bool changed = false;
    if (stars > this->stars) {
        this->stars = stars;
        changed = true;
    }
    if (unlocked == 1 && !this->unlocked) {
        this->unlocked = true;
        changed = true;
    }
    if (timesFinished > this->timesFinished) {
        this->timesFinished = timesFinished;
        changed = true;
    }
    if (bestScore > this->bestScore) {
        this->bestScore = bestScore;
        changed = true;
    }
    if (!collectibleFound.empty() && this->collectibleFound.empty()) {
        this->collectibleFound = collectibleFound;
        changed = true;
    }
    return changed;
}

// ---- the save database into the maps ----

bool PlayerDataSerializer::initAndMergeLocalInfo()
{
    initAndMergeLocalLevelPackInfo();
    initAndMergeLocalLevelInfo();
    initAndMergeLocalAchievementInfo();
    initAndMergeLocalCollectibleInfo();
    return true;
}

bool PlayerDataSerializer::initAndMergeLocalLevelPackInfo()
{
    namespace P = DB::LevelPackInfo;
    bool changed = false;
    DatabaseIterator rows(kKey, DB::columnList({P::PackName, P::Unlocked}), P::TABLE, "");
    while (rows.next()) {
        std::string const name = rows.getStringAtIndex(0);
        if (!usableLocalName(P::TABLE, name)) {
            continue;
        }
        bool const unlocked = rows.getIntAtIndex(1) != 0;
        auto const it = mLevelPackInfo.find(name);
        if (it == mLevelPackInfo.end()) {
            mLevelPackInfo[name].unlocked = unlocked;
            changed = true;
        } else if (unlocked && !it->second.unlocked) {
            it->second.unlocked = true;
            changed = true;
        }
    }
    return changed;
}

bool PlayerDataSerializer::initAndMergeLocalLevelInfo()
{
    namespace L = DB::LevelInfo;
    bool changed = false;
    DatabaseIterator rows(kKey,
                          DB::columnList({L::Name, L::Stars, L::Unlocked, L::TimesFinished, L::BestScore,
                                          L::CollectibleFound}),
                          L::TABLE, "");
    while (rows.next()) {
        std::string const name = rows.getStringAtIndex(0);
        if (!usableLocalName(L::TABLE, name)) {
            continue;
        }
        LevelInfo row;
        row.stars = static_cast<uint8_t>(storedCount(rows.getLongAtIndex(1), kMaxStars));
        row.unlocked = rows.getIntAtIndex(2) != 0;
        row.timesFinished = storedCount(rows.getLongAtIndex(3), kMaxCount);
        row.bestScore = storedCount(rows.getLongAtIndex(4), kMaxCount);
        row.collectibleFound = rows.getStringAtIndex(5);
        if (!isCollectibleField(row.collectibleFound)) {
            row.collectibleFound.clear();  // stays in the database; only the text goes without it
        }
        auto const it = mLevelInfo.find(name);
        if (it == mLevelInfo.end()) {
            mLevelInfo[name] = row;
            changed = true;
        } else if (it->second.merge(row.stars, row.unlocked ? 1 : 0, row.timesFinished, row.bestScore,
                                    row.collectibleFound)) {
            changed = true;
        }
    }
    return changed;
}

bool PlayerDataSerializer::initAndMergeLocalAchievementInfo()
{
    namespace A = DB::Achievements;
    bool changed = false;
    DatabaseIterator rows(kKey, DB::columnList({A::ID, A::PercentComplete}), A::TABLE, "");
    while (rows.next()) {
        std::string const id = rows.getStringAtIndex(0);
        float const percent = rows.getFloatAtIndex(1);
        Logger::printf(kTag, Logger::SV_DEBUG, "name: %s\t\t\t\t[%f]\n", printable(id).c_str(),
                       static_cast<double>(percent));
        if (!usableLocalName(A::TABLE, id)) {
            continue;
        }
        uint8_t const progress = progressFromPercent(percent);
        auto const it = mAchievementInfo.find(id);
        if (it == mAchievementInfo.end()) {
            mAchievementInfo[id].progress = progress;
            changed = true;
        } else if (progress > it->second.progress) {
            it->second.progress = progress;
            changed = true;
        }
    }
    return changed;
}

bool PlayerDataSerializer::initAndMergeLocalCollectibleInfo()
{
    namespace C = DB::CollectibleInfo;
    bool changed = false;
    DatabaseIterator rows(kKey, DB::columnList({C::BaseName, C::Unlocked, C::HasViewed}), C::TABLE, "");
    while (rows.next()) {
        std::string const name = rows.getStringAtIndex(0);
        if (!usableLocalName(C::TABLE, name)) {
            continue;
        }
        bool const found = rows.getIntAtIndex(1) != 0;
        bool const viewed = rows.getIntAtIndex(2) != 0;
        auto const it = mCollectibleInfo.find(name);
        if (it == mCollectibleInfo.end()) {
            mCollectibleInfo[name] = CollectibleInfo{found, viewed};
            changed = true;
            continue;
        }
        if (found && !it->second.found) {
            it->second.found = true;
            changed = true;
        }
        if (viewed && !it->second.viewed) {
            it->second.viewed = true;
            changed = true;
        }
    }
    return changed;
}

// ---- cloud texts into the maps and the database ----
//
// A name new to a map is written to the database as well as added: the maps
// may be empty (a pull before the first local merge, or after resetAll), and
// a value kept only in the map would never reach the player's save.

bool PlayerDataSerializer::mergeRemoteInfo(std::string const& packs, std::string const& levels,
                                           std::string const& achievements, std::string const& collectibles)
{
    bool changed = deserializeAndMergeLevelPackInfo(packs);
    changed = deserializeAndMergeLevelInfo(levels) || changed;
    changed = deserializeAndMergeAchievementInfo(achievements) || changed;
    changed = deserializeAndMergeCollectibleInfo(collectibles) || changed;
    return changed;
}

bool PlayerDataSerializer::deserializeAndMergeLevelPackInfo(std::string const& text)
{
    bool changed = false;
    forEachEntry("pack", text, [&](std::string const& name, std::string const& value) -> char const* {
        LevelPackInfo remote;
        if (!parseFlag(value, 'U', 'u', remote.unlocked)) {
            return "bad flag";
        }
        auto const it = mLevelPackInfo.find(name);
        if (it == mLevelPackInfo.end()) {
            mLevelPackInfo[name] = remote;
            _updateLocalLevelPackInfo(name, remote);
            changed = true;
        } else if (remote.unlocked && !it->second.unlocked) {
            it->second.unlocked = true;
            _updateLocalLevelPackInfo(name, remote);
            changed = true;
        }
        return nullptr;
    });
    return changed;
}

// Raises the map's record of `name` to `remote` and the database row with it;
// sets `changed` when the map moved. Always takes the entry (answers null).
char const* PlayerDataSerializer::mergeRemoteLevel(std::string const& name, LevelInfo const& remote, bool& changed)
{
    auto const it = mLevelInfo.find(name);
    if (it == mLevelInfo.end()) {
        mLevelInfo[name] = remote;
        _updateLocalLevelInfo(name, remote);
        changed = true;
    } else if (it->second.merge(remote.stars, remote.unlocked ? 1 : 0, remote.timesFinished, remote.bestScore,
                                remote.collectibleFound)) {
        _updateLocalLevelInfo(name, remote);
        changed = true;
    }
    return nullptr;
}

bool PlayerDataSerializer::deserializeAndMergeLevelInfo(std::string const& text)
{
    bool changed = false;
    forEachEntry("level", text, [&](std::string const& name, std::string const& value) -> char const* {
        std::vector<std::string> const fields = splitAll(value, ',');
        if (fields.size() > 5) {
            return "more than five fields";
        }
        LevelInfo remote;
        // A short entry stands for a level with no progress: it lowers nothing,
        // yet still gives the name a record that the next push sends on.
        if (fields.size() < 4) {
            return mergeRemoteLevel(name, remote, changed);
        }
        uint32_t stars = 0;
        if (!parseCount(fields[0], kMaxStars, stars)) {
            return "bad stars";
        }
        remote.stars = static_cast<uint8_t>(stars);
        if (!parseFlag(fields[1], 'U', 'u', remote.unlocked)) {
            return "bad flag";
        }
        if (!parseCount(fields[2], kMaxCount, remote.timesFinished) ||
            !parseCount(fields[3], kMaxCount, remote.bestScore)) {
            return "bad count";
        }
        if (fields.size() == 5) {
            if (!isCollectibleField(fields[4])) {
                return "bad collectible";
            }
            remote.collectibleFound = fields[4];
        }
        return mergeRemoteLevel(name, remote, changed);
    });
    return changed;
}

bool PlayerDataSerializer::deserializeAndMergeAchievementInfo(std::string const& text)
{
    bool changed = false;
    forEachEntry("achievement", text, [&](std::string const& id, std::string const& value) -> char const* {
        uint32_t progress = 0;
        if (!parseCount(value, 255, progress)) {
            return "bad progress";
        }
        auto it = mAchievementInfo.find(id);
        if (it == mAchievementInfo.end()) {
            it = mAchievementInfo.emplace(id, AchievementInfo{static_cast<uint8_t>(progress)}).first;
            changed = true;
        } else if (progress > it->second.progress) {
            it->second.progress = static_cast<uint8_t>(progress);
            changed = true;
        }
        _updateLocalAchievementInfo(id, it->second);
        return nullptr;
    });
    return changed;
}

bool PlayerDataSerializer::deserializeAndMergeCollectibleInfo(std::string const& text)
{
    bool changed = false;
    forEachEntry("collectible", text, [&](std::string const& name, std::string const& value) -> char const* {
        CollectibleInfo remote;
        if (value.size() != 2 || !parseFlag(value.substr(0, 1), 'U', 'u', remote.found) ||
            !parseFlag(value.substr(1, 1), 'V', 'v', remote.viewed)) {
            return "bad flags";
        }
        auto const it = mCollectibleInfo.find(name);
        if (it == mCollectibleInfo.end()) {
            mCollectibleInfo[name] = remote;
            _updateLocalCollectibleInfo(name, remote);
            changed = true;
            return nullptr;
        }
        bool raised = false;
        if (remote.found && !it->second.found) {
            it->second.found = true;
            raised = true;
        }
        if (remote.viewed && !it->second.viewed) {
            it->second.viewed = true;
            raised = true;
        }
        if (raised) {
            _updateLocalCollectibleInfo(name, remote);
            changed = true;
        }
        return nullptr;
    });
    return changed;
}

// ---- the maps as cloud texts ----

std::string PlayerDataSerializer::serializeLevelPackInfo()
{
    std::string text;
    for (auto const& entry : mLevelPackInfo) {
        if (isTextName(entry.first, true)) {
            text += entry.first + ":" + (entry.second.unlocked ? "U" : "u") + ";";
        }
    }
    return text;
}

std::string PlayerDataSerializer::serializeLevelInfo()
{
    using Ostra::StringHelper;
    std::string text;
    for (auto const& entry : mLevelInfo) {
        LevelInfo const& level = entry.second;
        if (!isTextName(entry.first, true)) {
            continue;
        }
        // Records only ever hold values in range, so the conversions cannot wrap.
        text += entry.first + ":" + StringHelper::intToStr(std::min<int>(level.stars, kMaxStars)) + "," +
                (level.unlocked ? "U" : "u") + "," +
                StringHelper::intToStr(static_cast<int>(std::min(level.timesFinished, kMaxCount))) + "," +
                StringHelper::intToStr(static_cast<int>(std::min(level.bestScore, kMaxCount))) + "," +
                (isCollectibleField(level.collectibleFound) ? level.collectibleFound : std::string()) + ";";
    }
    return text;
}

std::string PlayerDataSerializer::serializeAchievementInfo()
{
    std::string text;
    for (auto const& entry : mAchievementInfo) {
        if (isTextName(entry.first, true)) {
            text += entry.first + ":" + Ostra::StringHelper::intToStr(entry.second.progress) + ";";
        }
    }
    return text;
}

std::string PlayerDataSerializer::serializeCollectibleInfo()
{
    std::string text;
    for (auto const& entry : mCollectibleInfo) {
        if (isTextName(entry.first, true)) {
            text += entry.first + ":" + (entry.second.found ? "U" : "u") + (entry.second.viewed ? "V" : "v") + ";";
        }
    }
    return text;
}

// ---- write-backs ----

bool PlayerDataSerializer::_updateLocalLevelPackInfo(std::string const& name, LevelPackInfo const& record)
{
    namespace P = DB::LevelPackInfo;
    bool storedUnlocked = false;
    {
        DatabaseIterator row(kKey, P::Unlocked, P::TABLE, DB::equalsArg(P::PackName), "", SqlArgs{name});
        if (!row.next()) {
            return false;
        }
        storedUnlocked = row.getIntAtIndex(0) != 0;
    }
    if (storedUnlocked || !record.unlocked) {
        return false;
    }
    return updateRow(P::TABLE, P::PackName, name, DB::equalsArg(P::Unlocked), SqlArgs{1});
}

bool PlayerDataSerializer::_updateLocalLevelInfo(std::string const& name, LevelInfo const& record)
{
    namespace L = DB::LevelInfo;
    std::string set;
    SqlArgs args;
    std::string storedCollectible;
    {
        DatabaseIterator row(kKey,
                             DB::columnList({L::Stars, L::Unlocked, L::TimesFinished, L::BestScore,
                                             L::CollectibleFound}),
                             L::TABLE, DB::equalsArg(L::Name), "", SqlArgs{name});
        if (!row.next()) {
            return false;
        }
        if (row.getLongAtIndex(0) < record.stars) {
            addToSet(set, args, L::Stars, SqlValue(static_cast<int>(record.stars)));
        }
        if (row.getLongAtIndex(1) == 0 && record.unlocked) {
            addToSet(set, args, L::Unlocked, SqlValue(1));
        }
        if (row.getLongAtIndex(2) < static_cast<int64_t>(record.timesFinished)) {
            addToSet(set, args, L::TimesFinished, SqlValue(static_cast<long long>(record.timesFinished)));
        }
        if (row.getLongAtIndex(3) < static_cast<int64_t>(record.bestScore)) {
            addToSet(set, args, L::BestScore, SqlValue(static_cast<long long>(record.bestScore)));
        }
        storedCollectible = row.getStringAtIndex(4);
    }
    if (storedCollectible.empty() && !record.collectibleFound.empty()) {
        // Only a collectible this game has; a stray name would count as found in no group.
        if (collectibleExists(record.collectibleFound)) {
            addToSet(set, args, L::CollectibleFound, SqlValue(record.collectibleFound));
        } else {
            Logger::printf(kTag, Logger::SV_WARN, "Level '%s': unknown collectible '%s' not recorded\n",
                           printable(name).c_str(), printable(record.collectibleFound).c_str());
        }
    }
    if (set.empty()) {
        return false;
    }
    return updateRow(L::TABLE, L::Name, name, set, args);
}

bool PlayerDataSerializer::_updateLocalAchievementInfo(std::string const& id, AchievementInfo const& record)
{
    namespace A = DB::Achievements;
    float storedPercent = 0.0f;
    {
        DatabaseIterator row(kKey, A::PercentComplete, A::TABLE, DB::equalsArg(A::ID), "", SqlArgs{id});
        if (!row.next()) {
            return false;
        }
        storedPercent = row.getFloatAtIndex(0);
    }
    if (record.progress <= progressFromPercent(storedPercent)) {
        return false;
    }
    float const percent = percentFromProgress(record.progress);
    if (!updateRow(A::TABLE, A::ID, id, DB::equalsArg(A::PercentComplete),
                   SqlArgs{SqlValue(static_cast<double>(percent))})) {
        return false;
    }
    // The engine's store keeps its own copy and tells the platform's service.
    Ostra::AchievementManager::getInstancePtr()->reportAchievement(id, percent, false);
    return true;
}

bool PlayerDataSerializer::_updateLocalCollectibleInfo(std::string const& name, CollectibleInfo const& record)
{
    namespace C = DB::CollectibleInfo;
    std::string set;
    SqlArgs args;
    {
        DatabaseIterator row(kKey, DB::columnList({C::Unlocked, C::HasViewed}), C::TABLE, DB::equalsArg(C::BaseName),
                             "", SqlArgs{name});
        if (!row.next()) {
            return false;
        }
        if (row.getIntAtIndex(0) == 0 && record.found) {
            addToSet(set, args, C::Unlocked, SqlValue(1));
        }
        if (row.getIntAtIndex(1) == 0 && record.viewed) {
            addToSet(set, args, C::HasViewed, SqlValue(1));
        }
    }
    if (set.empty()) {
        return false;
    }
    return updateRow(C::TABLE, C::BaseName, name, set, args);
}

void PlayerDataSerializer::resetAll()
{
    mLevelPackInfo.clear();
    mLevelInfo.clear();
    mAchievementInfo.clear();
    mCollectibleInfo.clear();
}

uint8_t PlayerDataSerializer::progressFromPercent(float percent)
{
    if (!(percent > 0.0f)) {
        return 0;
    }
    if (percent >= 100.0f) {
        return 255;
    }
    // In double and nudged up by far less than one step, so that a percent
    // written from a progress (or 100 itself) reads back as that progress.
    double const scaled = std::floor(static_cast<double>(percent) * 255.0 / 100.0 + 1e-4);
    return static_cast<uint8_t>(std::min(scaled, 255.0));
}

float PlayerDataSerializer::percentFromProgress(uint8_t progress)
{
    return std::min(static_cast<float>(progress) * 0.39215690f, 100.0f);
}

}  // namespace Tarrow
