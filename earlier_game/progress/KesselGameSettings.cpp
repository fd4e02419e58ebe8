// Kessel::GameSettings: the current level, level navigation, stars, scores,
// challenges and the Settings rows.
#include "earlier_game/progress/KesselGameSettings.h"

#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"

#include <algorithm>

namespace Kessel {

// Keeps the game's current position (storyline, pack, level, challenge) in static fields and
// answers questions about it from the save database. A level file name is resolved to its pack and
// position, goPlayLevel copies the result into the current* fields and then pushes the play
// screen. The next-level, star and pack methods read those fields back as query arguments, so the
// fields must describe the level in play before these are called. Database positions are
// zero-based and follow ID order, with bonus rows counted. The Settings helpers at the end share
// one row reader that leaves the caller's default alone when a row is missing.
std::string GameSettings::currentLevelName;
// Zero-based position in the pack's ID order, or -1 for a level of a secret pack. getNextLevelPath
// uses the same field as an index into mLevelList, so its meaning depends on which navigation is
// in use.
int GameSettings::currentLevelIndex = 0;
std::string GameSettings::currentLevelPackName;
// Position among the storyline's listed packs, not the pack's database ID. It is -1 when no pack
// is set, when the pack is not listed, and for secret packs.
int GameSettings::currentLevelPackIndex = -1;
std::string GameSettings::currentLevelPackFacebookName;
KesselConstants::StorylineType GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
bool GameSettings::currentLevelIsBonus = false;
bool GameSettings::currentLevelIsSecret = false;
// The challenge the level was started for; a negative value means it was started without one.
int GameSettings::currentLevelChallengeID = -1;
// Level paths for getNextLevelPath; the database-driven navigation does not read it.
std::vector<std::string> GameSettings::mLevelList;
std::string GameSettings::promotionSuffix;
std::string GameSettings::themeSuffix;
std::string GameSettings::jumpLevel;
std::string GameSettings::bobberSuffix;
int GameSettings::bobberLockMode = 0;
int GameSettings::TargetFramerate = 1;
int GameSettings::CurrentDeviceOrientation = 2;
int GameSettings::AllowDeviceRotation = 1;
// Stays true unless applyStoredAudioSwitches finds a stored zero.
bool GameSettings::musicOn = true;
bool GameSettings::soundOn = true;
bool GameSettings::deruzEzuvMode = false;
std::string GameSettings::ContentBasePath;
Ostra::Language GameSettings::systemLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
bool GameSettings::greyscaleMode = false;

namespace {

using Ostra::DatabaseIterator;
using Ostra::DatabaseManager;
using Ostra::SqlArgs;

int const kKey = DB::kSaveDatabaseKey;

namespace L = DB::LevelInfo;
namespace P = DB::LevelPackInfo;
namespace G = DB::GrumboChallengeInfo;
namespace S = DB::Settings;

std::string col(char const* const* columns, int index)
{
    return columns[index];
}

std::string cols(char const* const* columns, std::initializer_list<int> indices)
{
    // Joins names with commas in the order given. The getters of an iterator address columns by
    // that order, so changing a list means renumbering its getters too.
    std::string list;
    for (int index : indices) {
        list += (list.empty() ? "" : ",") + col(columns, index);
    }
    return list;
}

std::string eq(char const* const* columns, int index)
{
    // Each use adds one placeholder, so the SqlArgs must hold its value at the same position as
    // the placeholder in the finished statement.
    return col(columns, index) + "=?";
}

std::string byId(char const* const* columns)
{
    // Relies on column 0 of the table's column list being its ID.
    return col(columns, 0) + " ASC";
}

// One row of a pack's level list as the next-level questions read it.
struct LevelRow {
    std::string name;
    std::string file;
    int type = 0;
    bool available = false;
    bool unlocked = false;
    bool isBonus = false;
};

// Every row of the current pack, ordered by ID: the order currentLevelIndex counts in.
std::vector<LevelRow> currentPackRows()
{
    std::vector<LevelRow> rows;
    // The indices 0 to 5 read below follow this column list.
    DatabaseIterator it(kKey,
                        cols(L::kColumns, {L::Name, L::Filename, L::Type, L::Available, L::Unlocked, L::IsBonus}),
                        L::TABLE, eq(L::kColumns, L::PackName), byId(L::kColumns),
                        SqlArgs{GameSettings::currentLevelPackName});
    while (it.next()) {
        LevelRow row;
        row.name = it.getStringAtIndex(0);
        row.file = it.getStringAtIndex(1);
        row.type = it.getIntAtIndex(2);
        row.available = it.getBoolAtIndex(3);
        row.unlocked = it.getBoolAtIndex(4);
        row.isBonus = it.getBoolAtIndex(5);
        rows.push_back(row);
    }
    return rows;
}

// The first ordinary (non-bonus) row after the current position, or -1. The
// current index counts bonus rows too, so the next ordinary level is found
// by walking the same list instead of indexing a list without them.
int nextOrdinaryRow(std::vector<LevelRow> const& rows)
{
    // With current index 3, a bonus row at 4 and an ordinary one at 5, this returns 5. An index of
    // -1 starts the search at row 0; max keeps any lower value from indexing before the list.
    for (int i = std::max(0, GameSettings::currentLevelIndex + 1); i < static_cast<int>(rows.size()); ++i) {
        if (!rows[i].isBonus) {
            return i;
        }
    }
    return -1;
}

bool refusedBySequence(LevelRow const& row)
{
    // A level of the first type is refused while its available flag is off, one of the second type
    // whatever its flags say. goNextLevel applies a milder test of its own, which lets an unlocked
    // level of the second type through.
    return (row.type == L::kTypeOnlyWhileAvailable && !row.available) || row.type == L::kTypeNeverBySequence;
}

bool readSettingsRow(char const* name, int& value)
{
    // Without a matching row value is left untouched, so callers set their default first and may
    // ignore the result.
    DatabaseIterator it(kKey, col(S::kColumns, S::Value), S::TABLE, eq(S::kColumns, S::Name), "", SqlArgs{name});
    if (!it.next()) {
        return false;
    }
    value = it.getIntAtIndex(0);
    return true;
}

// Drops trailing blanks of a localised abbreviation.
std::string trimRight(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

bool GameSettings::packAndLevelInfoFromLevelFilename(std::string const& levelFile, std::string& packName,
                                                     int& packIndex, std::string& packFacebookName,
                                                     std::string& levelName, int& levelIndex, int& storyline,
                                                     bool& isBonus, bool& isSecret, std::vector<int> storylines)
{
    if (storylines.empty()) {
        // An empty list means any storyline: -1 runs the loop once without the pack restriction.
        storylines.push_back(-1);
    }
    // Storylines are tried in the order given and the first that yields a level with an existing
    // pack row wins. This decides which pack is meant when one file name occurs in several.
    for (int s : storylines) {
        std::string found;
        {
            // The level's pack, restricted to packs of storyline s unless s is -1.
            std::string const levelPack = std::string(L::TABLE) + "." + col(L::kColumns, L::PackName);
            // Names are qualified with their table because the joined query below has a pack name
            // column in both tables, and a bare name would be ambiguous.
            std::string where = std::string(L::TABLE) + "." + eq(L::kColumns, L::Filename);
            SqlArgs args{levelFile};
            std::string tables = L::TABLE;
            if (s != -1) {
                tables += std::string(", ") + P::TABLE;
                where += " AND " + levelPack + "=" + P::TABLE + "." + col(P::kColumns, P::PackName) + " AND " +
                         P::TABLE + "." + eq(P::kColumns, P::Storyline);
                // Goes after levelFile because the storyline placeholder comes second in the where
                // clause.
                args.push_back(s);
            }
            DatabaseIterator it(kKey, levelPack + " AS PackName", tables, where, "", args);
            if (!it.next()) {
                continue;
            }
            found = it.getStringAtIndex(0);
        }
        DatabaseIterator pack(kKey, cols(P::kColumns, {P::Storyline, P::ID, P::FB_AlbumName}), P::TABLE,
                              eq(P::kColumns, P::PackName), "", SqlArgs{found});
        // Written before the pack row is known to exist, so packName and isSecret can change even
        // when the method ends up returning false. Callers that must keep their old values pass
        // temporaries, as goPlayLevel does.
        packName = found;
        isSecret = found == DB::kSecretPackName || found == DB::kSecretGrumboPackName;
        if (!pack.next()) {
            continue;
        }
        storyline = pack.getIntAtIndex(0);
        packFacebookName = pack.getStringAtIndex(2);

        // Remains -1 when the filter below leaves the pack out, that is for type 1 or a negative
        // ID. levelShorthand answers such an index with an empty string.
        packIndex = -1;
        // The same filter and order as the first query in moveToPack, so a packIndex found here
        // can be passed there as a pack number. A changed filter must be changed in both.
        DatabaseIterator packs(kKey, col(P::kColumns, P::PackName), P::TABLE,
                               eq(P::kColumns, P::Storyline) + " AND " + col(P::kColumns, P::PackType) +
                                   "!=1 AND " + col(P::kColumns, P::ID) + ">=0",
                               byId(P::kColumns), SqlArgs{storyline});
        for (int index = 0; packs.next(); ++index) {
            if (packs.getStringAtIndex(0) == found) {
                packIndex = index;
                break;
            }
        }

        // Counts rows before the match, bonus levels included: a file in the third row gets index
        // 2. currentPackRows uses the same order, which is what makes the index valid there.
        levelIndex = 0;
        DatabaseIterator levels(kKey, cols(L::kColumns, {L::Filename, L::Name, L::IsBonus}), L::TABLE,
                                eq(L::kColumns, L::PackName), byId(L::kColumns), SqlArgs{found});
        while (levels.next()) {
            if (levels.getStringAtIndex(0) == levelFile) {
                levelName = levels.getStringAtIndex(1);
                isBonus = levels.getBoolAtIndex(2);
                break;
            }
            ++levelIndex;
        }
        return true;
    }
    return false;
}

void GameSettings::setStandardFadeProperties(Ostra::PropertyList& properties)
{
    properties.setValueForKey(Ostra::Transition::tk_pauseLength, Ostra::Property(0.1f));
    properties.setValueForKey(Ostra::Transition::tk_fontName, Ostra::Property("outlined"));
    properties.setValueForKey(Ostra::Transition::tk_fontColor, Ostra::Property(Ostra::Color(34, 124, 158, 255)));
    // The text is fetched on each call, so it follows the language in use at that moment.
    properties.setValueForKey(Ostra::Transition::tk_fontText, Ostra::Property(Ostra::TextManager::getString("LOADING")));
    properties.setValueForKey(Ostra::Transition::tk_fontPos, Ostra::Property(Ostra::Vector2(0.5f, 0.9f)));
    properties.setValueForKey(Ostra::Transition::tk_fontScale, Ostra::Property(0.5f));
}

void GameSettings::goPlayLevel(std::string const& levelFile, int challengeID, std::vector<int> storylines)
{
    std::string packName = currentLevelPackName;
    int packIndex = currentLevelPackIndex;
    std::string facebookName = currentLevelPackFacebookName;
    std::string levelName = currentLevelName;
    int levelIndex = currentLevelIndex;
    int storyline = currentStoryline;
    bool isBonus = currentLevelIsBonus;
    bool isSecret = currentLevelIsSecret;
    // Looked up into locals so that a failed lookup leaves the current level as it was.
    if (!packAndLevelInfoFromLevelFilename(levelFile, packName, packIndex, facebookName, levelName, levelIndex,
                                           storyline, isBonus, isSecret, std::move(storylines))) {
        Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR, "Level file not found when trying to play: filename %s\n",
                              levelFile.c_str());
        return;
    }
    // From here on the lookup has succeeded. The fields are replaced together, before the
    // broadcast and the screen change, so that code reacting to either finds the new level.
    currentLevelPackName = packName;
    currentLevelPackIndex = packIndex;
    currentLevelPackFacebookName = facebookName;
    currentLevelName = levelName;
    currentLevelIndex = levelIndex;
    currentLevelIsBonus = isBonus;
    currentLevelIsSecret = isSecret;
    currentStoryline = static_cast<KesselConstants::StorylineType>(storyline);
    currentLevelChallengeID = challengeID;
    // Secret packs have no place in the numbering, so the positions just copied are overridden.
    // With both at -1 the level gets no shorthand, and levelStarted reports LevelID 0.
    if (isSecret) {
        currentLevelPackIndex = -1;
        currentLevelIndex = -1;
    }

    Ostra::Message event(kMessageCategory, kAnalyticsMessage);
    event.mProperties.setValueForKey("Event", Ostra::Property("LevelEvent"));
    event.mProperties.setValueForKey("Level", Ostra::Property(levelFile));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(event);

    Ostra::PropertyList properties;
    properties.setValueForKey("Level", Ostra::Property(levelFile + ".png"));
    properties.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
    properties.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
    // Started without a challenge, the level may offer one to the play screen; started for a
    // challenge, it receives that challenge's requirements instead. An unknown challenge ID simply
    // adds no requirements.
    if (challengeID < 0) {
        bool available = false;
        bool offer = false;
        int const challenge = getChallengeForLevel(levelFile, available, offer);
        if (offer) {
            properties.setValueForKey("ChallengeAvailable", Ostra::Property(challenge));
        }
    } else {
        DatabaseIterator it(kKey, col(G::kColumns, G::LevelRequirements), G::TABLE, eq(G::kColumns, G::ID), "",
                            SqlArgs{challengeID});
        if (it.next()) {
            properties.setValueForKey("LevelRequirements", Ostra::Property(it.getStringAtIndex(0)));
        }
    }
    // The old screens are popped before the play screen is pushed; the other order would remove
    // the new screen as well. The commit then carries both changes out with the standard fade.
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(kPlayScreen, properties);
    Ostra::PropertyList fade;
    setStandardFadeProperties(fade);
    Ostra::ScreenManager::commitScreenChanges(1, 0.5f, fade);
}

void GameSettings::levelStarted()
{
    Ostra::Message message(kMessageCategory, kLevelStartedMessage);
    // One-based: the pack's first level, index 0, is reported as 1.
    message.mProperties.setValueForKey("LevelID", Ostra::Property(currentLevelIndex + 1));
    // Carries the pack's album name from the database, not currentLevelPackName.
    message.mProperties.setValueForKey("LevelPackID", Ostra::Property(currentLevelPackFacebookName));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

void GameSettings::goMainMenu(bool firstLoad)
{
    Ostra::PropertyList properties;
    if (firstLoad) {
        // The property is left out on later visits rather than set to 0.
        properties.setValueForKey("FirstLoad", Ostra::Property(1));
    }
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(kMainMenuScreen, properties);
}

bool GameSettings::goNextLevel()
{
    std::vector<LevelRow> const rows = currentPackRows();
    // Bonus rows are stepped over here, whereas unlockNextLevel looks at the directly following
    // row and stops if that is a bonus level.
    int const next = nextOrdinaryRow(rows);
    if (next < 0) {
        return false;
    }
    LevelRow const& row = rows[next];
    // A level of the second special type is playable once its unlocked flag is set, so
    // refusedBySequence would be too strict here.
    if ((row.type == L::kTypeOnlyWhileAvailable && !row.available) ||
        (row.type == L::kTypeNeverBySequence && !row.unlocked)) {
        return false;
    }
    // Restricting the lookup to the current storyline keeps a file name shared with another
    // storyline from moving the player there.
    goPlayLevel(row.file, -1, {static_cast<int>(currentStoryline)});
    return true;
}

bool GameSettings::unlockNextLevel()
{
    // Finishing a bonus level unlocks nothing in the sequence.
    if (currentLevelIsBonus) {
        return false;
    }
    std::vector<LevelRow> const rows = currentPackRows();
    // An index of -1 gives 0, so after a secret level the pack's first row is considered. The
    // clamp also comes before the cast, where a negative number would turn into a huge one.
    size_t const next = static_cast<size_t>(std::max(0, currentLevelIndex + 1));
    if (next >= rows.size()) {
        return false;
    }
    LevelRow const& row = rows[next];
    if (row.isBonus || refusedBySequence(row)) {
        return false;
    }
    // The row is matched by pack and level name, so names need to be unique within a pack for a
    // single level to be unlocked.
    return DatabaseManager::updateEntry(kKey, L::TABLE, col(L::kColumns, L::Unlocked) + "=1",
                                        eq(L::kColumns, L::PackName) + " AND " + eq(L::kColumns, L::Name),
                                        SqlArgs{currentLevelPackName, row.name});
}

bool GameSettings::nextLevelUnlockable()
{
    if (currentLevelIsBonus) {
        return false;
    }
    std::vector<LevelRow> const rows = currentPackRows();
    // Compared as a signed number so that -1 passes. In a pack of 10 rows, index 10 is turned away
    // here, while index 9 goes on and gets true below because no row follows it.
    if (currentLevelIndex >= static_cast<int>(rows.size())) {
        return false;
    }
    size_t const next = static_cast<size_t>(std::max(0, currentLevelIndex + 1));
    if (next >= rows.size()) {
        return true;
    }
    LevelRow const& row = rows[next];
    // A row already unlocked counts whatever its type, even a bonus level. Otherwise the
    // conditions are those under which unlockNextLevel would unlock it.
    return row.unlocked || !(row.isBonus || refusedBySequence(row));
}

bool GameSettings::onLastLevelInPack()
{
    // Without a pack there is no last level. The check is needed because an empty row list would
    // otherwise give true.
    if (currentLevelPackName.empty()) {
        return false;
    }
    // Bonus levels behind the current one do not count, so the last ordinary level is last even
    // when bonus rows follow.
    return nextOrdinaryRow(currentPackRows()) < 0;
}

void GameSettings::getNextLevelPath(std::string& path)
{
    // path keeps its old content when the list is empty.
    if (mLevelList.empty()) {
        return;
    }
    int const next = currentLevelIndex + 1;
    // Wraps round: with three entries, index 2 is followed by 0. The range check also catches an
    // index left over from a longer list.
    if (next < 0 || next >= static_cast<int>(mLevelList.size())) {
        currentLevelIndex = 0;
    } else {
        currentLevelIndex = next;
    }
    path = mLevelList[static_cast<size_t>(currentLevelIndex)];
}

int GameSettings::getStarCount(KesselConstants::StorylineType storyline)
{
    std::string clause;
    SqlArgs args;
    DatabaseIterator packs(kKey, cols(P::kColumns, {P::PackName, P::PackType}), P::TABLE,
                           eq(P::kColumns, P::Storyline), "", SqlArgs{static_cast<int>(storyline)});
    while (packs.next()) {
        // Packs of this type are left out of the sum altogether; single levels are left out by
        // their own flag in the final query.
        if (packs.getIntAtIndex(1) == P::kPackTypeUncounted) {
            continue;
        }
        // The first pack opens the bracket and later ones extend it, so two packs give AND (name=?
        // OR name=?). The bracket keeps the ignore flag applied to the whole group, since AND
        // binds tighter than OR. One argument is added per placeholder.
        clause += (clause.empty() ? " AND (" : " OR ") + eq(L::kColumns, L::PackName);
        args.push_back(packs.getStringAtIndex(0));
    }
    // Without a counted pack the storyline has no stars; summing every level
    // here would credit it with the other storylines' stars.
    if (clause.empty()) {
        return 0;
    }
    clause += ")";
    return DatabaseManager::sumColAsInt(kKey, col(L::kColumns, L::Stars), L::TABLE,
                                        col(L::kColumns, L::IgnoreInStarCount) + "=0" + clause, args);
}

bool GameSettings::canUnlockNextLevelPack(int& packID, int extraStars)
{
    // extraStars is added on top of the stored sum, so a caller can ask about stars not yet saved:
    // 30 stored and 5 extra open a pack that needs 35.
    int const stars = getStarCount(currentStoryline);
    DatabaseIterator it(kKey, cols(P::kColumns, {P::StarsRequired, P::PackName, P::Unlocked, P::ID}), P::TABLE,
                        col(P::kColumns, P::PackType) + "=0 AND " + eq(P::kColumns, P::Storyline) + " AND " +
                            col(P::kColumns, P::ID) + ">=0",
                        byId(P::kColumns), SqlArgs{static_cast<int>(currentStoryline)});
    while (it.next()) {
        if (!it.getBoolAtIndex(2) && stars + extraStars >= it.getIntAtIndex(0)) {
            // This is the database ID, not the position moveToPack expects. Packs are read in ID
            // order, so the lowest locked pack within reach is reported. Nothing is unlocked here.
            packID = it.getIntAtIndex(3);
            return true;
        }
    }
    return false;
}

bool GameSettings::moveToPack(int packNumber)
{
    if (packNumber < 0) {
        return false;
    }
    struct PackRow {
        std::string name;
        int storyline;
        bool unlocked;
        int starsRequired;
    };
    // Both statements passed in must select the same four columns in this order. row is left unset
    // when nothing matches, so it may be read only after a true result.
    auto packAt = [](char const* sql, SqlArgs const& args, PackRow& row) {
        DatabaseIterator it(kKey, sql, args);
        if (!it.next()) {
            return false;
        }
        row = {it.getStringAtIndex(0), it.getIntAtIndex(1), it.getBoolAtIndex(2), it.getIntAtIndex(3)};
        return true;
    };
    int const storyline = static_cast<int>(currentStoryline);
    PackRow pack;
    int index = packNumber;
    // OFFSET makes packNumber a zero-based position in the filtered list. In a storyline of five
    // packs, 4 is the last and 5 or more goes on to the next storyline.
    if (!packAt("SELECT PackName, Storyline, Unlocked, StarsRequired FROM LevelPackInfo "
                "WHERE PackType != 1 AND ID >= 0 AND Storyline = ? ORDER BY ID ASC LIMIT 1 OFFSET ?",
                SqlArgs{storyline, packNumber}, pack)) {
        // Past the storyline's last pack: the next storyline's first.
        index = 0;
        if (!packAt("SELECT PackName, Storyline, Unlocked, StarsRequired FROM LevelPackInfo "
                    "WHERE PackType != 1 AND ID >= 0 AND Storyline > ? ORDER BY Storyline ASC, ID ASC LIMIT 1",
                    SqlArgs{storyline}, pack)) {
            return false;
        }
    }
    if (!pack.unlocked) {
        // Stars are counted for the pack's own storyline, which differs from the current one after
        // the step to the next storyline. Refusal comes before any current field is changed.
        if (getStarCount(static_cast<KesselConstants::StorylineType>(pack.storyline)) < pack.starsRequired) {
            return false;
        }
        // A pack that has enough stars is unlocked for good as it is entered, so the star check is
        // not repeated next time.
        DatabaseManager::queryDatabase(kKey, "UPDATE LevelPackInfo SET Unlocked = 1 WHERE PackName = ?",
                                       SqlArgs{pack.name});
    }
    // The level name and index are not touched, so they still describe the old pack until a level
    // is started or the caller sets them.
    currentLevelPackName = pack.name;
    currentLevelPackIndex = index;
    currentStoryline = static_cast<KesselConstants::StorylineType>(pack.storyline);
    DatabaseIterator album(kKey, "SELECT FB_AlbumName FROM LevelPackInfo WHERE PackName = ?", SqlArgs{pack.name});
    currentLevelPackFacebookName = album.next() ? album.getStringAtIndex(0) : std::string();
    return true;
}

std::vector<int> GameSettings::calculateScores(int playTime, int parTime, int stars, int drops)
{
    // Ten points for each unit of time below par and nothing for being slower. With par 60, time
    // 45, 2 stars and 30 drops the result is 150, 200, 300 and the total 650.
    int const timeScore = std::max(0, parTime - playTime) * 10;
    int const starScore = stars * 100;
    int const dropScore = drops * 10;
    return {timeScore, starScore, dropScore, timeScore + starScore + dropScore};
}

std::string GameSettings::levelShorthand(int packIndex, int levelIndex, int storyline, bool isBonus,
                                         bool withLevelWord)
{
    // Covers secret levels and packs outside the numbering, which have no position to show.
    if (packIndex == -1 || levelIndex == -1) {
        return "";
    }
    std::string pack = std::to_string(packIndex + 1);
    std::string level = std::to_string(levelIndex + 1);
    std::string const separator =
        Ostra::TextManager::mCurrentLanguage == Ostra::LANGUAGE_JAPANESE ? "\xEF\xBD\x9E" : "-";
    std::string const prefix =
        storyline == KesselConstants::ST_GRUMBO ? trimRight(Ostra::TextManager::getString("GRUMBO_LEVEL_ABR")) : "";
    // The storyline prefix goes with the number that remains: in front of the pack number for
    // ordinary levels, but of the level number for bonus levels, where the pack number gives way
    // to the bonus abbreviation. Pack index 0 and level index 2 give 1-3 in a storyline without a
    // prefix.
    if (isBonus) {
        pack = trimRight(Ostra::TextManager::getString("BONUS_LEVEL_ABR"));
        level = prefix + level;
    } else {
        pack = prefix + pack;
    }
    if (withLevelWord) {
        pack = Ostra::TextManager::getString("LEVEL") + " " + pack;
    }
    return pack + separator + level;
}

int GameSettings::getChallengeForLevel(std::string const& levelFile, bool& available, bool& offer)
{
    // Returns before available and offer are written, so callers should initialise both.
    if (currentStoryline == KesselConstants::ST_QUORREL) {
        return -1;
    }
    int present = 0;
    // A missing row leaves present at 0, and then a challenge is offered only when its own flag is
    // set.
    readSettingsRow(S::PresentUnavailableChallenges, present);
    available = false;
    offer = false;
    DatabaseIterator it(kKey, cols(G::kColumns, {G::Available, G::ID}), G::TABLE, eq(G::kColumns, G::LevelName), "",
                        SqlArgs{levelFile});
    if (!it.next()) {
        return -1;
    }
    available = it.getBoolAtIndex(0);
    offer = present != 0 || available;
    return it.getIntAtIndex(1);
}

std::string GameSettings::getChallengeDescription(int challengeID, bool& available)
{
    available = true;
    // An unknown ID gives the text ERR and leaves available true.
    DatabaseIterator it(kKey, cols(G::kColumns, {G::Desc, G::Available}), G::TABLE, eq(G::kColumns, G::ID), "",
                        SqlArgs{challengeID});
    if (!it.next()) {
        return "ERR";
    }
    available = it.getBoolAtIndex(1);
    return Ostra::TextManager::getString(it.getStringAtIndex(0));
}

bool GameSettings::getCloudSyncSetting()
{
    int value = 0;
    // A missing row counts as off.
    return readSettingsRow(S::CloudSync, value) && value != 0;
}

int GameSettings::getAllowFacebookPublishing()
{
    int value = -1;
    // -1 tells a missing row apart from a stored value.
    return readSettingsRow(S::AllowFacebookPublishing, value) ? value : -1;
}

void GameSettings::applyStoredAudioSwitches()
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    int value = 1;
    // Stored values can switch music off but never on: a missing or non-zero row leaves musicOn as
    // it is.
    if (readSettingsRow(S::MusicOn, value) && value == 0) {
        musicOn = false;
        // The switch is recorded even when there is no sound manager; in that case just the volume
        // change is skipped.
        if (sound) {
            sound->setMusicVolume(0.0f);
        }
    }
    value = 1;
    if (readSettingsRow(S::AudioOn, value) && value == 0) {
        soundOn = false;
        if (sound) {
            sound->setSoundVolume(0.0f);
        }
    }
}

void GameSettings::setAllowFacebookPublishing(int value)
{
    // The new value precedes the name because SET comes before WHERE. An update adds no row, so
    // the setting must already exist for the value to be kept.
    DatabaseManager::updateEntry(kKey, S::TABLE, eq(S::kColumns, S::Value), eq(S::kColumns, S::Name),
                                 SqlArgs{value, S::AllowFacebookPublishing});
}

void GameSettings::resetForTests()
{
    currentLevelName.clear();
    // These values repeat the initialisers at the top of the file, so a changed default has to be
    // changed in both places.
    currentLevelIndex = 0;
    currentLevelPackName.clear();
    currentLevelPackIndex = -1;
    currentLevelPackFacebookName.clear();
    currentStoryline = KesselConstants::ST_MUDLIN;
    currentLevelIsBonus = false;
    currentLevelIsSecret = false;
    currentLevelChallengeID = -1;
    mLevelList.clear();
    promotionSuffix.clear();
    themeSuffix.clear();
    bobberSuffix.clear();
    bobberLockMode = 0;
    TargetFramerate = 1;
    CurrentDeviceOrientation = 2;
    AllowDeviceRotation = 1;
    musicOn = true;
    soundOn = true;
    deruzEzuvMode = false;
    ContentBasePath.clear();
    systemLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
    greyscaleMode = false;
}

}  // namespace Kessel
