// The level and pack half of Tarrow::GameSettings: the current level, the
// questions about the next level, stars and counts, scores and labels.
#include "game/progress/GameSettings.h"

#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/StringHelper.h"

namespace Tarrow {
namespace GameSettings {

// Turns a level's file name into the current level: its row, its pack's row, the pack's place in
// the storyline and the level's place in the pack are looked up in that order and kept in globals.
// Playing a level sets these globals first, then announces the start and opens the screen, because
// the announcement reads them. The next-level questions work from a copy of the globals, a
// LevelPlace, and share one walk over the pack's rows, so they need a level to have been selected.
// Star counts, level counts, scores and labels depend on their arguments and the database alone,
// not on the current level.
std::string currentLevelName;
int currentLevelIndex = 0;
std::string currentLevelPackName;
// -1 means no known place among the packs. 0 cannot serve for that, since it is the first pack's
// index.
int currentLevelPackIndex = -1;
std::string currentLevelPackFacebookName;
TC::StorylineType currentStoryline = TC::ST_MAIN;
bool currentLevelIsBonus = false;
bool currentLevelIsSecret = false;

std::vector<std::string> mLevelList;
Ostra::Language systemLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
bool didExplode = false;
bool isTakingScreenShot = false;
int CurrentDeviceOrientation = 2;
bool AllowDeviceRotation = true;
int TargetFramerate = 1;

namespace {

using Ostra::DatabaseIterator;
using Ostra::DatabaseManager;
using Ostra::SqlArgs;

int const kKey = DB::kSaveDatabaseKey;
int const kStarsPerLevel = 3;
Ostra::MessageCategory const kGameMessages = 16;
int const kGameActionMessage = 13;

// Step 1 of locating a level: its LevelInfo row by file name.
bool readLevelRow(std::string const& filename, std::string& packName, bool& isUnlocked, bool& isBonus)
{
    namespace L = DB::LevelInfo;
    // Columns are read back by position, so the order of this list must match the indexes below.
    // The file name travels as a bound argument, so quotes in it cannot change the statement. If
    // several rows match, the first one returned is used.
    DatabaseIterator row(kKey, DB::columnList({L::PackName, L::Unlocked, L::IsBonus}), L::TABLE,
                         DB::equalsArg(L::Filename), "", SqlArgs{filename});
    // The out-arguments are written only after a row was found, so the caller's values survive a
    // miss.
    if (!row.next()) {
        return false;
    }
    packName = row.getStringAtIndex(0);
    isUnlocked = row.getIntAtIndex(1) != 0;
    isBonus = row.getIntAtIndex(2) != 0;
    return true;
}

// Step 2: the pack's storyline and album name.
bool readPackRow(std::string const& packName, int& storyline, std::string& albumName)
{
    namespace P = DB::LevelPackInfo;
    DatabaseIterator row(kKey, DB::columnList({P::Storyline, P::FB_AlbumName}), P::TABLE,
                         DB::equalsArg(P::PackName), "", SqlArgs{packName});
    if (!row.next()) {
        return false;
    }
    storyline = row.getIntAtIndex(0);
    albumName = row.getStringAtIndex(1);
    return true;
}

// Step 3: the pack's position among the listed level packs of its storyline, or -1.
int packIndexOf(std::string const& packName, int storyline)
{
    namespace P = DB::LevelPackInfo;
    // The index counts rows and not IDs, so gaps do no harm: with listed packs of IDs 2, 5 and 9,
    // the pack with ID 5 gets index 1. Rows that are not level packs are filtered out before
    // counting and take up no index.
    DatabaseIterator rows(kKey, P::PackName, P::TABLE,
                          DB::equalsArg(P::Storyline) + " AND " + P::IsLevelPack + " = 1 AND " + P::ID + " >= 0",
                          std::string(P::ID) + " ASC", SqlArgs{storyline});
    for (int index = 0; rows.next(); ++index) {
        if (rows.getStringAtIndex(0) == packName) {
            return index;
        }
    }
    return -1;
}

// Step 4: the level's position in its pack by ID and its name. Without a
// matching row, index ends as the pack's row count and name is untouched.
void levelPosition(std::string const& packName, std::string const& filename, int& index, std::string& name)
{
    namespace L = DB::LevelInfo;
    DatabaseIterator rows(kKey, DB::columnList({L::Filename, L::Name}), L::TABLE, DB::equalsArg(L::PackName),
                          std::string(L::ID) + " ASC", SqlArgs{packName});
    // The count must restart here, because the caller's variable may still hold the index of
    // another level. With level IDs 10, 12 and 15 in the pack, the file of ID 15 passes two rows
    // and ends with index 2.
    index = 0;
    while (rows.next()) {
        if (rows.getStringAtIndex(0) == filename) {
            name = rows.getStringAtIndex(1);
            return;
        }
        ++index;
    }
}

// Resets the level and pack globals together. Leaving the pack name or the index behind would let
// the next-level questions walk the earlier pack again.
void clearCurrentLevel()
{
    currentLevelName.clear();
    currentLevelIndex = 0;
    currentLevelPackName.clear();
    currentLevelPackIndex = -1;
    currentLevelPackFacebookName.clear();
    // The same value _selectLevel stores when a pack has no row, so both unknown cases look alike
    // to readers of the storyline.
    currentStoryline = static_cast<TC::StorylineType>(0);
    currentLevelIsBonus = false;
    currentLevelIsSecret = false;
}

// The current level's place in its pack. A secret level reads -1 to the
// menus; its place is found by its name, so that "next" after it is the row
// that follows it rather than the pack's first (which would be itself again
// after the first secret level).
int positionInPack(LevelPlace const& place)
{
    namespace L = DB::LevelInfo;
    // An ordinary level already carries its index. The search by name is only for a secret level
    // whose index was replaced by -1.
    if (!place.isSecret || place.index != -1) {
        return place.index;
    }
    // The position found here is compared with the row count in readNextLevel, so both queries
    // must keep the same filter and the same ordering.
    DatabaseIterator rows(kKey, L::Name, L::TABLE, DB::equalsArg(L::PackName), "", SqlArgs{place.packName});
    for (int position = 0; rows.next(); ++position) {
        if (rows.getStringAtIndex(0) == place.levelName) {
            return position;
        }
    }
    // Without a match the caller looks at position -1 + 1 = 0, which is the pack's first row.
    return -1;
}

// The row after the current level in the current pack, as the next-level
// questions see it.
struct NextLevel {
    bool exists = false;      // the current position < the pack's row count
    std::string name;         // its name or file name (the column asked for); "" without a row
    bool unlocked = false;
    // Stays true when no row is reached. That is what lets the last level of a pack answer as
    // open, with an empty name.
    bool openToProgress = true;
};

// Reads the next level with `nameColumn` as its name; false on a bonus level,
// where the next-level questions do nothing.
bool readNextLevel(char const* nameColumn, NextLevel& next, LevelPlace const& place = currentLevelPlace())
{
    namespace L = DB::LevelInfo;
    if (place.isBonus) {
        return false;
    }
    DatabaseIterator rows(kKey, DB::columnList({nameColumn, L::Type, L::Unlocked, L::Available}), L::TABLE,
                          DB::equalsArg(L::PackName), "", SqlArgs{place.packName});
    int const position = positionInPack(place);
    int count = 0;
    // The loop runs to the end even after the wanted row was read, because the full row count is
    // needed below. For index 4 in a pack of 15 rows, the row at count 5 fills the fields and
    // count ends at 15.
    while (rows.next()) {
        if (count == position + 1) {
            int const type = rows.getIntAtIndex(1);
            bool const available = rows.getIntAtIndex(3) != 0;
            next.name = rows.getStringAtIndex(0);
            next.unlocked = rows.getIntAtIndex(2) != 0;
            next.openToProgress = type != L::kTypeNeverUnlockedByProgress &&
                                  !(type == L::kTypeUnlockedWhileAvailable && !available);
        }
        ++count;
    }
    // Compares the current position, not the next one. At index 14 of 15 rows nothing was read,
    // yet 14 < 15 makes it exist. With index 0 and no rows, as after clearCurrentLevel, 0 < 0 is
    // false and nothing can be unlocked.
    next.exists = position < count;
    return true;
}

// " AND (PackName = ? OR ...)" over the level packs of the storyline, their
// names appended to `args`. A storyline without a level pack gets no filter,
// so its counts are those of every counted level of every pack.
void levelPackFilter(int storyline, std::string& filter, SqlArgs& args)
{
    namespace P = DB::LevelPackInfo;
    DatabaseIterator packs(kKey, DB::columnList({P::PackName, P::IsLevelPack}), P::TABLE,
                           DB::equalsArg(P::Storyline) + " AND " + P::ID + " >= 0", "", SqlArgs{storyline});
    filter.clear();
    while (packs.next()) {
        if (packs.getIntAtIndex(1) == 0) {
            continue;
        }
        // The parentheses are required: AND binds tighter than OR, so without them the star-count
        // condition placed in front would apply to the first pack only. Two packs give " AND
        // (PackName = ? OR PackName = ?)".
        filter += filter.empty() ? " AND (" : " OR ";
        filter += DB::equalsArg(DB::LevelInfo::PackName);
        // One argument is added for each placeholder, in the same order. A caller that adds
        // placeholders of its own in front of the filter must put their values into args before
        // calling.
        args.push_back(packs.getStringAtIndex(0));
    }
    if (!filter.empty()) {
        filter += ")";
    }
}

// Holds a single placeholder, so callers pass just the pack name. Earned stars and level count
// both use this condition and therefore cover the same rows.
std::string countedLevelsOfPack()
{
    namespace L = DB::LevelInfo;
    return DB::equalsArg(L::PackName) + " AND " + L::IgnoreInStarCount + " = 0";
}

std::string withoutTrailingBlanks(std::string text)
{
    size_t const end = text.find_last_not_of(' ');
    // A text of blanks only, or an empty one, finds no other character and is erased from 0. For
    // "B  " the last such character is at 0, so erasing from 1 leaves "B".
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

}  // namespace

void loadSettings() {}

void levelStarted() {}

void packAndLevelInfoFromLevelFilename(std::string const& filename, std::string& packName, int& packIndex,
                                       std::string& packAlbumName, std::string& levelName, int& levelIndex,
                                       int& storyline, bool& isBonus, bool& isSecret, bool& isUnlocked)
{
    std::string pack;
    bool unlocked = false;
    bool bonus = false;
    // Results are gathered in locals and copied out as each stage succeeds. The later lookups use
    // the local pack name, so they do not depend on what the caller passed for packName.
    if (!readLevelRow(filename, pack, unlocked, bonus)) {
        return;
    }
    packName = pack;
    isUnlocked = unlocked;
    isBonus = bonus;
    isSecret = pack == DB::kSecretPackName;

    int packStoryline = 0;
    std::string album;
    if (!readPackRow(pack, packStoryline, album)) {
        return;
    }
    storyline = packStoryline;
    packAlbumName = album;
    packIndex = packIndexOf(pack, packStoryline);
    levelPosition(pack, filename, levelIndex, levelName);
}

bool _selectLevel(std::string const& filename)
{
    std::string pack;
    bool unlocked = true;
    bool bonus = false;
    // This first read only tells a file without a row from one with a row. The full lookup below
    // returns nothing that would show the difference.
    if (!readLevelRow(filename, pack, unlocked, bonus)) {
        // The credits' and extra levels have no row: nothing of the level played
        // before may stay current, or winning this one would unlock that one's successor.
        clearCurrentLevel();
        return true;
    }
    int storyline = 0;
    packAndLevelInfoFromLevelFilename(filename, currentLevelPackName, currentLevelPackIndex,
                                      currentLevelPackFacebookName, currentLevelName, currentLevelIndex, storyline,
                                      currentLevelIsBonus, currentLevelIsSecret, unlocked);
    currentStoryline = static_cast<TC::StorylineType>(storyline);
    // Has to come after the lookup, which has just written real indexes for the secret level too.
    // The -1 in currentLevelIndex is also what sends positionInPack to its search by name.
    if (currentLevelIsSecret) {
        currentLevelPackIndex = -1;
        currentLevelIndex = -1;
    }
    return unlocked;
}

// Reads the current pack and level, so it must run after _selectLevel. The level number is sent
// counting from 1: index 4 is announced as 5, and a secret level with index -1 as 0.
void _announceGameStart()
{
    Ostra::Message message(kGameMessages, kGameActionMessage);
    message.mProperties.setValueForKey("Event", Ostra::Property("game_action"));
    message.mProperties.setValueForKey("context", Ostra::Property("tarrow"));
    message.mProperties.setValueForKey("action", Ostra::Property("game_start"));
    message.mProperties.setValueForKey("type", Ostra::Property(currentLevelPackName));
    message.mProperties.setValueForKey("level", Ostra::Property(currentLevelIndex + 1));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

Ostra::PropertyList _gameScreenProperties(std::string const& filename)
{
    Ostra::PropertyList list;
    list.setValueForKey("Level", Ostra::Property(filename + ".png"));
    list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
    list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
    return list;
}

std::string _selectPack(std::string const& packName, int packIndex)
{
    namespace L = DB::LevelInfo;
    // The pack becomes current even when no file is returned, so a level select opened next
    // already finds it. The level's name, index and flags are not touched here.
    currentLevelPackName = packName;
    currentLevelPackIndex = packIndex;
    if (packIndex == -1) {
        return std::string();
    }
    DatabaseIterator first(kKey, L::Filename, L::TABLE, DB::equalsArg(L::PackName), "", SqlArgs{packName});
    return first.next() ? first.getStringAtIndex(0) : std::string();
}

void goPlayLevel(std::string const& filename, bool force, int)
{
    // The selection stands first in the condition so that it runs even with force set. It also
    // means a refused level has already become the current one when the world select opens.
    if (!_selectLevel(filename) && !force) {
        ScreenSettings::goChapterSelect(false, Ostra::PropertyList());
        return;
    }
    _announceGameStart();
    Ostra::PropertyList const list = _gameScreenProperties(filename);
    ScreenSettings::goGame(list);
    if (Ostra::ScreenManager::getScreenWithName(ST_GAME)) {
        // goGame only reveals a running game screen; the new level needs a new one.
        Ostra::ScreenManager::popScreen(false);
        Ostra::ScreenManager::pushScreen(ST_GAME, list);
    }
}

void goPlayPack(std::string const& packName, int packIndex, bool& openedLevelSelect)
{
    std::string const firstLevel = _selectPack(packName, packIndex);
    openedLevelSelect = firstLevel.empty();
    if (openedLevelSelect) {
        ScreenSettings::goLevelSelect(true);
    } else {
        // Forced, so the first level starts even if its row is locked. goPlayLevel selects that
        // level in turn, which replaces the pack index given here with the one looked up.
        goPlayLevel(firstLevel, true);
    }
}

bool getNextLevelPath(std::string& path)
{
    // Asks for the file name column, whereas the unlocking functions ask for the level's name. The
    // path is assigned only on success, so a caller may preset a fallback.
    NextLevel next;
    if (!readNextLevel(DB::LevelInfo::Filename, next) || !next.exists || !next.openToProgress) {
        return false;
    }
    path = next.name;
    return true;
}

// The strings are copied, so the place stays valid for a later unlockNextLevel after another level
// has been selected.
LevelPlace currentLevelPlace()
{
    LevelPlace place;
    place.packName = currentLevelPackName;
    place.levelName = currentLevelName;
    place.index = currentLevelIndex;
    place.isBonus = currentLevelIsBonus;
    place.isSecret = currentLevelIsSecret;
    return place;
}

bool unlockNextLevel() { return unlockNextLevel(currentLevelPlace()); }

bool unlockNextLevel(LevelPlace const& place)
{
    namespace L = DB::LevelInfo;
    NextLevel next;
    if (!readNextLevel(L::Name, next, place) || !next.exists || !next.openToProgress) {
        return false;
    }
    // The row is addressed by pack and level name, so levels sharing a name within the pack are
    // unlocked together. A level that is already unlocked is simply written again, and the result
    // does not depend on how many rows changed.
    DatabaseManager::updateEntry(kKey, L::TABLE, std::string(L::Unlocked) + " = 1",
                                 DB::equalsArg(L::PackName) + " AND " + DB::equalsArg(L::Name),
                                 SqlArgs{place.packName, next.name});
    return true;
}

bool nextLevelUnlockable()
{
    NextLevel next;
    if (!readNextLevel(DB::LevelInfo::Name, next)) {
        return false;
    }
    // Unlike unlockNextLevel, this also accepts a level that progress would not open, provided it
    // is already unlocked.
    return next.exists && (next.unlocked || next.openToProgress);
}

bool onLastLevelInPack()
{
    namespace L = DB::LevelInfo;
    if (currentLevelPackName.empty()) {
        return false;
    }
    int const count = DatabaseManager::numResults(kKey, L::PackName, L::TABLE, DB::equalsArg(L::PackName),
                                                  SqlArgs{currentLevelPackName});
    // Going through positionInPack lets a secret level be recognised as last despite its index of
    // -1. In a pack of 15 rows, position 14 gives 15 == 15.
    return count == positionInPack(currentLevelPlace()) + 1;
}

char const* const kFirstPackName = "LP_ONE";

int getStarCount(TC::StorylineType storyline)
{
    namespace L = DB::LevelInfo;
    std::string filter;
    SqlArgs args;
    // Filter and arguments are filled by the same call and must go to the query together.
    // getTotalLevelCount builds its condition the same way, so earned and possible stars cover the
    // same levels.
    levelPackFilter(storyline, filter, args);
    return DatabaseManager::sumColAsInt(kKey, L::Stars, L::TABLE, std::string(L::IgnoreInStarCount) + " = 0" + filter,
                                        args);
}

int getTotalStarCount(TC::StorylineType storyline)
{
    return kStarsPerLevel * getTotalLevelCount(storyline, false);
}

int getTotalLevelCount(TC::StorylineType storyline, bool)
{
    namespace L = DB::LevelInfo;
    std::string filter;
    SqlArgs args;
    levelPackFilter(storyline, filter, args);
    return DatabaseManager::numResults(kKey, L::ID, L::TABLE, std::string(L::IgnoreInStarCount) + " = 0" + filter,
                                       args);
}

int getStarCountForChapter(std::string const& packName)
{
    namespace L = DB::LevelInfo;
    // Here the pack is matched by name alone and its own row is not read, unlike the storyline
    // sums, which pick their packs from the pack table.
    return DatabaseManager::sumColAsInt(kKey, L::Stars, L::TABLE, countedLevelsOfPack(), SqlArgs{packName});
}

int getTotalStarCountForChapter(std::string const& packName)
{
    return kStarsPerLevel * getLevelCountForChapter(packName);
}

int getLevelCountForChapter(std::string const& packName)
{
    namespace L = DB::LevelInfo;
    return DatabaseManager::numResults(kKey, L::ID, L::TABLE, countedLevelsOfPack(), SqlArgs{packName});
}

std::vector<int> calculateScores(int timeTaken, int parTime, int stars, int overflow)
{
    // Being over par costs nothing, because a negative difference scores 0. With time 40, par 60,
    // 2 stars and overflow 3 the result is 400, 1000, 60 and a total of 1460.
    int const underPar = parTime - timeTaken;
    int const timeScore = underPar > 0 ? 20 * underPar : 0;
    int const starScore = 500 * stars;
    int const overflowScore = 20 * overflow;
    return {timeScore, starScore, overflowScore, timeScore + starScore + overflowScore};
}

std::string levelShorthand(int packIndex, int levelIndex, int, bool isBonus, bool withLevelWord)
{
    // Secret levels carry -1 in both indexes and so get no label. A bonus level needs a valid pack
    // index as well, although its number is replaced below.
    if (packIndex == -1 || levelIndex == -1) {
        return std::string();
    }
    std::string packPart = Ostra::StringHelper::intToStr(packIndex + 1);
    std::string const levelPart = Ostra::StringHelper::intToStr(levelIndex + 1);
    std::string const dash = Ostra::TextManager::getString("DASH");
    if (isBonus) {
        // Blanks at the end of the translated abbreviation would otherwise stand between it and
        // the dash.
        packPart = withoutTrailingBlanks(Ostra::TextManager::getString("BONUS_LEVEL_ABR"));
    }
    if (withLevelWord) {
        packPart = Ostra::TextManager::getString("LEVEL") + " " + packPart;
    }
    return packPart + dash + levelPart;
}

std::string getChapterTitle(int index)
{
    namespace P = DB::LevelPackInfo;
    if (index >= 0) {
        // The position runs over the packs of all storylines, whether or not they are level packs.
        // It is therefore not the index packIndexOf gives, which counts within one storyline.
        DatabaseIterator packs(kKey, P::PackName, P::TABLE, std::string(P::ID) + " >= 0");
        for (int position = 0; packs.next(); ++position) {
            if (position == index) {
                return getChapterTitle(packs.getStringAtIndex(0));
            }
        }
    }
    return "BAD INDEX!";
}

std::string getChapterTitle(std::string const& packName)
{
    namespace P = DB::LevelPackInfo;
    DatabaseIterator pack(kKey, DB::columnList({P::TitleText, P::SubtitleText}), P::TABLE,
                          DB::equalsArg(P::PackName), "", SqlArgs{packName});
    if (!pack.next()) {
        return std::string();
    }
    char const* separator = Ostra::TextManager::mCurrentLanguage == Ostra::LANGUAGE_FRENCH_PAL ? " : " : ": ";
    return Ostra::TextManager::getString(pack.getStringAtIndex(0)) + separator +
           Ostra::TextManager::getString(pack.getStringAtIndex(1));
}

int getCollectibleTextureIndex(std::string const& baseName)
{
    namespace C = DB::CollectibleInfo;
    DatabaseIterator collectible(kKey, DB::columnList({C::Type, C::ID}), C::TABLE, DB::equalsArg(C::BaseName), "",
                                 SqlArgs{baseName});
    if (!collectible.next()) {
        return -1;
    }
    int const type = collectible.getIntAtIndex(0);
    int const id = collectible.getIntAtIndex(1);
    // Tested before the arithmetic, since -1 * 3 plus a position would give an index unrelated to
    // any type.
    if (type == -1) {
        return -1;
    }
    DatabaseIterator sameType(kKey, C::ID, C::TABLE, DB::equalsArg(C::Type), "", SqlArgs{type});
    int position = 0;
    // Counts the rows of the same type that come before this collectible. For type 2 with four
    // rows ahead of it, the index is 2 * 3 + 4 % 3 = 7, so each type uses three consecutive
    // textures in rotation.
    while (sameType.next() && sameType.getIntAtIndex(0) != id) {
        ++position;
    }
    return type * 3 + position % 3;
}

}  // namespace GameSettings
}  // namespace Tarrow
