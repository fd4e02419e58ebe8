/*
 * Keeps the player's packs, levels, achievements and collectibles in four static maps between the
 * save database and the cloud texts. Database rows enter through initAndMergeLocalInfo and cloud
 * texts through mergeRemoteInfo; the serialize methods turn the maps into texts again. Merging
 * into a record only raises it: higher numbers win, unlocks stay, and a level's collectible name
 * is filled in only while empty. Cloud values also go to the _updateLocal methods, which compare
 * them with the stored row and update it, but never insert one.
 */
#include "game/progress/PlayerDataSerializer.h"

#include "game/progress/SaveDatabaseNames.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace Tarrow {

// The maps are sorted by key, so equal contents serialize to the same text whatever order the
// records arrived in.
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

// Pieces between delimiters, empty ones included ("a,,b," gives a, "", b, "").
std::vector<std::string> splitAll(std::string const& text, char delimiter)
{
    // The result has at least one piece: an empty text gives a single empty string.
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

// A number as "%i" reads it: leading blanks, a sign, a "0x" or "0" prefix for
// hexadecimal or octal, digits up to the first other byte; no digits read 0.
// A number outside 0..max reads 0 as well: a negative one would wrap into a
// huge unsigned value ("-1" stars would be 255).
uint32_t readNumber(std::string const& field, uint32_t max)
{
    char const* const begin = field.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would turn a good number into 0.
    errno = 0;
    long long const value = std::strtoll(begin, &end, 0);
    // With a max of 255, "300" gives 0 instead of wrapping to 44 in the caller's cast. As merges
    // only raise values, a 0 from a bad field leaves existing progress alone.
    if (end == begin || errno == ERANGE || value < 0 || value > static_cast<long long>(max)) {
        return 0;
    }
    return static_cast<uint32_t>(value);
}

// Reads a text's entries and hands each one of a name and a value part to
// `read`; entries with another number of ':' parts are skipped.
void forEachEntry(char const* kind, std::string const& text,
                  std::function<void(std::string const& name, std::string const& value)> const& read)
{
    // The length is checked before any splitting, and a refused text is dropped whole: `read` is
    // not called, so the merge reports no change.
    if (text.size() > PlayerDataSerializer::kMaxTextLength) {
        Logger::printf(kTag, Logger::SV_ERROR, "Cloud %s text of %zu bytes refused: over %zu bytes\n", kind,
                       text.size(), PlayerDataSerializer::kMaxTextLength);
        return;
    }
    for (std::string const& entry : splitAll(text, ';')) {
        std::vector<std::string> const parts = splitAll(entry, ':');
        // The empty piece after the closing ';' has one part and falls out here. A name with a ':'
        // in it would give three parts and be dropped too, so names must be free of both
        // delimiters.
        if (parts.size() == 2) {
            read(parts[0], parts[1]);
        }
    }
}

// Appends "column = ?" and its value to an UPDATE's set clause.
void addToSet(std::string& set, SqlArgs& args, char const* column, SqlValue const& value)
{
    // `set` and `args` grow together, so that each placeholder keeps the same position as its
    // value.
    if (!set.empty()) {
        set += ", ";
    }
    set += DB::equalsArg(column);
    args.push_back(value);
}

// Runs UPDATE table SET set WHERE keyColumn = name; true when a row changed.
bool updateRow(char const* table, char const* keyColumn, std::string const& name, std::string const& set,
               SqlArgs args)
{
    // The key's placeholder comes after those in `set`, so the name must be the last argument.
    // `args` is a copy, and the caller's list stays as it was.
    args.push_back(name);
    // The change count is read only after a successful UPDATE; otherwise it could still belong to
    // an earlier statement.
    return DatabaseManager::updateEntry(kKey, table, set, DB::equalsArg(keyColumn), args) &&
           DatabaseManager::lastChangeCount(kKey) > 0;
}

}  // namespace

// Each field is judged by itself, so the result can mix both sides: 2 stars with a score of 500,
// merged with 3 stars and 400, becomes 3 stars and 500. Returns true when at least one field rose.
// The parameters hide the members of the same name, hence each `this->`.
bool PlayerDataSerializer::LevelInfo::merge(uint8_t stars, uint8_t unlocked, uint32_t timesFinished,
                                            uint32_t bestScore, std::string const& collectibleFound)
{
    bool changed = false;
    if (stars > this->stars) {
        this->stars = stars;
        changed = true;
    }
    // Only the value 1 counts as unlocked; nothing here locks a level again.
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
    // The first collectible name held stays, even when the other side brings a different one.
    if (!collectibleFound.empty() && this->collectibleFound.empty()) {
        this->collectibleFound = collectibleFound;
        changed = true;
    }
    return changed;
}

// ---- the save database into the maps ----

bool PlayerDataSerializer::initAndMergeLocalInfo()
{
    // The four results are dropped and true is returned regardless, so it does not tell whether a
    // map changed; the single methods do.
    initAndMergeLocalLevelPackInfo();
    initAndMergeLocalLevelInfo();
    initAndMergeLocalAchievementInfo();
    initAndMergeLocalCollectibleInfo();
    return true;
}

// Reads from the database and changes only the map. An unlock that the map already has survives a
// row that is still locked.
bool PlayerDataSerializer::initAndMergeLocalLevelPackInfo()
{
    namespace P = DB::LevelPackInfo;
    bool changed = false;
    DatabaseIterator rows(kKey, DB::columnList({P::PackName, P::Unlocked}), P::TABLE, "");
    while (rows.next()) {
        std::string const name = rows.getStringAtIndex(0);
        bool const unlocked = rows.getIntAtIndex(1) != 0;
        // Looked up with find because operator[] would create a locked record and hide that the
        // name is new.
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
        LevelInfo row;
        row.stars = static_cast<uint8_t>(rows.getIntAtIndex(1));
        row.unlocked = rows.getIntAtIndex(2) != 0;
        row.timesFinished = static_cast<uint32_t>(rows.getIntAtIndex(3));
        row.bestScore = static_cast<uint32_t>(rows.getIntAtIndex(4));
        row.collectibleFound = rows.getStringAtIndex(5);
        auto const it = mLevelInfo.find(name);
        // A level new to the map takes its row whole and counts as a change even when it holds no
        // progress.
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
        Logger::printf(kTag, Logger::SV_DEBUG, "name: %s\t\t\t\t[%f]\n", id.c_str(), static_cast<double>(percent));
        // Progress is compared in the 0 to 255 steps the cloud text uses, so percents within one
        // step count as equal: 50 percent is 127.5, which becomes 127.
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
        bool const found = rows.getIntAtIndex(1) != 0;
        bool const viewed = rows.getIntAtIndex(2) != 0;
        auto const it = mCollectibleInfo.find(name);
        if (it == mCollectibleInfo.end()) {
            mCollectibleInfo[name] = CollectibleInfo{found, viewed};
            changed = true;
            // A new record already has both flags; the checks below are for one that was there
            // before, where found and viewed rise independently.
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
    // The call stands left of the || so that it always runs; with `changed` first, a change in the
    // packs would skip the remaining texts.
    changed = deserializeAndMergeLevelInfo(levels) || changed;
    changed = deserializeAndMergeAchievementInfo(achievements) || changed;
    changed = deserializeAndMergeCollectibleInfo(collectibles) || changed;
    return changed;
}

bool PlayerDataSerializer::deserializeAndMergeLevelPackInfo(std::string const& text)
{
    bool changed = false;
    forEachEntry("pack", text, [&](std::string const& name, std::string const& value) {
        // Only the first character is read and its case matters: "U" is unlocked, while "u", an
        // empty value or anything else is locked.
        LevelPackInfo const remote{!value.empty() && value[0] == 'U'};
        auto const it = mLevelPackInfo.find(name);
        if (it == mLevelPackInfo.end()) {
            mLevelPackInfo[name] = remote;
            _updateLocalLevelPackInfo(name, remote);
            // A new name counts as changed even when it is locked, since the map has gained a
            // record to serialize.
            changed = true;
        } else if (remote.unlocked && !it->second.unlocked) {
            it->second.unlocked = true;
            _updateLocalLevelPackInfo(name, remote);
            changed = true;
        }
    });
    return changed;
}

bool PlayerDataSerializer::deserializeAndMergeLevelInfo(std::string const& text)
{
    bool changed = false;
    forEachEntry("level", text, [&](std::string const& name, std::string const& value) {
        std::vector<std::string> const fields = splitAll(value, ',');
        // Fewer than four fields stand for a level with no progress: it lowers
        // nothing, yet still gives the name a record that the next push sends on.
        LevelInfo remote;
        // "3,U,12,4500" gives 3 stars, unlocked, 12 finishes and a score of 4500. The fifth field,
        // the collectible, may be absent, which leaves the name empty and so changes nothing in a
        // merge; fields after it are ignored.
        if (fields.size() >= 4) {
            remote.stars = static_cast<uint8_t>(readNumber(fields[0], 255));
            remote.unlocked = !fields[1].empty() && fields[1][0] == 'U';
            remote.timesFinished = readNumber(fields[2], kMaxCount);
            remote.bestScore = readNumber(fields[3], kMaxCount);
            if (fields.size() >= 5) {
                remote.collectibleFound = fields[4];
            }
        }
        auto const it = mLevelInfo.find(name);
        if (it == mLevelInfo.end()) {
            mLevelInfo[name] = remote;
            _updateLocalLevelInfo(name, remote);
            changed = true;
        } else if (it->second.merge(remote.stars, remote.unlocked ? 1 : 0, remote.timesFinished, remote.bestScore,
                                    remote.collectibleFound)) {
            // Passing the cloud's record rather than the merged one cannot lower the row, because
            // each field is compared with the stored value before it is written.
            _updateLocalLevelInfo(name, remote);
            changed = true;
        }
    });
    return changed;
}

bool PlayerDataSerializer::deserializeAndMergeAchievementInfo(std::string const& text)
{
    bool changed = false;
    forEachEntry("achievement", text, [&](std::string const& id, std::string const& value) {
        uint8_t const progress = static_cast<uint8_t>(readNumber(value, 255));
        auto it = mAchievementInfo.find(id);
        if (it == mAchievementInfo.end()) {
            // emplace returns the place of the new record, so `it` is valid for the write-back
            // below in every case.
            it = mAchievementInfo.emplace(id, AchievementInfo{progress}).first;
            changed = true;
        } else if (progress > it->second.progress) {
            it->second.progress = progress;
            changed = true;
        }
        // Runs for each entry, raised or not, with the merged record: a row that lags behind the
        // map catches up, and one that does not is left unwritten.
        _updateLocalAchievementInfo(id, it->second);
    });
    return changed;
}

bool PlayerDataSerializer::deserializeAndMergeCollectibleInfo(std::string const& text)
{
    bool changed = false;
    forEachEntry("collectible", text, [&](std::string const& name, std::string const& value) {
        // The letters are read by position: "Uv" is found but not viewed, and a lone "U" gives the
        // same.
        CollectibleInfo const remote{!value.empty() && value[0] == 'U', value.size() > 1 && value[1] == 'V'};
        auto const it = mCollectibleInfo.find(name);
        if (it == mCollectibleInfo.end()) {
            mCollectibleInfo[name] = remote;
            _updateLocalCollectibleInfo(name, remote);
            changed = true;
            // Leaves only the lambda; forEachEntry goes on with the next entry.
            return;
        }
        // Tracks this entry alone. `changed` covers the whole text and, once set, would cause a
        // write-back for every later entry.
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
    });
    return changed;
}

// ---- the maps as cloud texts ----

std::string PlayerDataSerializer::serializeLevelPackInfo()
{
    // Each entry ends in ';', the last one too; the reader discards the empty piece this leaves.
    std::string text;
    for (auto const& entry : mLevelPackInfo) {
        text += entry.first + ":" + (entry.second.unlocked ? "U" : "u") + ";";
    }
    return text;
}

std::string PlayerDataSerializer::serializeLevelInfo()
{
    using Ostra::StringHelper;
    std::string text;
    for (auto const& entry : mLevelInfo) {
        LevelInfo const& level = entry.second;
        // A level with 3 stars, unlocked, finished 12 times with a score of 4500 and no
        // collectible is written as "name:3,U,12,4500,;". The reader finds the fields by position,
        // so their order must match deserializeAndMergeLevelInfo. A comma in the collectible's
        // name would cut it short there.
        text += entry.first + ":" + StringHelper::intToStr(level.stars) + "," + (level.unlocked ? "U" : "u") + "," +
                StringHelper::intToStr(static_cast<int>(level.timesFinished)) + "," +
                StringHelper::intToStr(static_cast<int>(level.bestScore)) + "," + level.collectibleFound + ";";
    }
    return text;
}

std::string PlayerDataSerializer::serializeAchievementInfo()
{
    std::string text;
    for (auto const& entry : mAchievementInfo) {
        // The step from 0 to 255 is sent, not the percent: a complete achievement goes out as 255.
        text += entry.first + ":" + Ostra::StringHelper::intToStr(entry.second.progress) + ";";
    }
    return text;
}

std::string PlayerDataSerializer::serializeCollectibleInfo()
{
    std::string text;
    for (auto const& entry : mCollectibleInfo) {
        // Both letters are always written, found first, because the reader tells them apart by
        // position.
        text += entry.first + ":" + (entry.second.found ? "U" : "u") + (entry.second.viewed ? "V" : "v") + ";";
    }
    return text;
}

// ---- write-backs ----

bool PlayerDataSerializer::_updateLocalLevelPackInfo(std::string const& name, LevelPackInfo const& record)
{
    namespace P = DB::LevelPackInfo;
    // The inner block destroys the iterator before updateRow writes to the same table; only the
    // flag is carried out of it.
    bool storedUnlocked = false;
    {
        DatabaseIterator row(kKey, P::Unlocked, P::TABLE, DB::equalsArg(P::PackName), "", SqlArgs{name});
        if (!row.next()) {
            // A pack without a row is not inserted. It stays in the map alone and is still part of
            // the next serialized text.
            return false;
        }
        storedUnlocked = row.getIntAtIndex(0) != 0;
    }
    // A stored unlock is never taken back, and a locked record has nothing to write.
    if (storedUnlocked || !record.unlocked) {
        return false;
    }
    return updateRow(P::TABLE, P::PackName, name, DB::equalsArg(P::Unlocked), SqlArgs{1});
}

// Builds an UPDATE of just the columns the record raises. With 2 stars and a score of 500 stored,
// a record of 3 stars and 400 writes the stars alone. Returns false when there is no row, nothing
// is higher or the update changes no row.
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
        // Both counts are compared as signed 64-bit values, which hold the whole uint32_t range,
        // so a large count cannot turn negative; the value is bound as long long for the same
        // reason.
        if (row.getLongAtIndex(2) < static_cast<int64_t>(record.timesFinished)) {
            addToSet(set, args, L::TimesFinished, SqlValue(static_cast<long long>(record.timesFinished)));
        }
        if (row.getLongAtIndex(3) < static_cast<int64_t>(record.bestScore)) {
            addToSet(set, args, L::BestScore, SqlValue(static_cast<long long>(record.bestScore)));
        }
        // Copied out because the iterator is gone by the time the name is checked.
        storedCollectible = row.getStringAtIndex(4);
    }
    if (storedCollectible.empty() && !record.collectibleFound.empty()) {
        addToSet(set, args, L::CollectibleFound, SqlValue(record.collectibleFound));
    }
    // An UPDATE with an empty SET clause is not valid SQL, so a row that is already up to date
    // ends here.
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
    // Both sides are compared as steps. A stored 50 percent reads as 127, so a record of 127 does
    // not replace it with its own 49.8 percent.
    if (record.progress <= progressFromPercent(storedPercent)) {
        return false;
    }
    float const percent = percentFromProgress(record.progress);
    // The achievement is reported only once its row has changed, so a missing row or a failed
    // update reports nothing.
    if (!updateRow(A::TABLE, A::ID, id, DB::equalsArg(A::PercentComplete),
                   SqlArgs{SqlValue(Ostra::StringHelper::floatToStr(percent))})) {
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
        // The two flags are checked separately, so a row already marked as found can still gain
        // the viewed mark, and neither is ever cleared.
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

// Empties the maps and leaves the database alone. Until a merge fills them again, the serialize
// methods return empty texts.
void PlayerDataSerializer::resetAll()
{
    mLevelPackInfo.clear();
    mLevelInfo.clear();
    mAchievementInfo.clear();
    mCollectibleInfo.clear();
}

// Maps 0 to 100 percent onto 0 to 255, rounding down: 20 gives 51, and 50 gives 127. It must stay
// the inverse of percentFromProgress, or a value written back would read as a different step.
uint8_t PlayerDataSerializer::progressFromPercent(float percent)
{
    // A value with no integer part (the database cannot hold one) reads 0.
    if (!std::isfinite(percent)) {
        return 0;
    }
    // In double and nudged up by far less than one step, so that a percent
    // written from a progress (and 100 itself) reads back as that progress.
    double const scaled = std::floor(static_cast<double>(percent) * 255.0 / 100.0 + 1e-4);
    // From 0 to 100 percent the remainder changes nothing, since 100 gives 255. It is there for
    // far larger values, because converting a double outside the range of int64_t is undefined.
    return static_cast<uint8_t>(static_cast<int64_t>(std::fmod(scaled, 256.0)));
}

float PlayerDataSerializer::percentFromProgress(uint8_t progress)
{
    // The factor is 100 / 255 rounded, so 51 gives about 20 percent and 255 about 100.
    return static_cast<float>(progress) * 0.39215690f;
}

}  // namespace Tarrow
