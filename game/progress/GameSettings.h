// Tarrow::GameSettings — the game's record of the current level and pack, the
// progress questions the menus and the in-game screen ask, and typed access to
// the settings rows and the player's language.
//
// A namespace of free functions and globals; no object exists. Every answer is
// read from the save database (key DB::kSaveDatabaseKey) when it is asked and
// every change is written at once: nothing is cached, so the answers follow
// the database even when something else wrote it. The globals are never saved;
// after a restart the current level is empty until one is chosen.
//
// Failures are never reported: a database that is not open, a missing row or
// a statement that fails gives the neutral result each function names (empty
// text, -1, 0, false) and writes nothing it was not asked to.
//
// Main thread only; nothing is locked.
#pragma once

#include "game/world/TC.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/PropertyList.h"

#include <string>
#include <vector>

namespace Tarrow {
namespace GameSettings {

// --- the current level and pack (changed by _selectLevel and _selectPack) ---

extern std::string currentLevelName;              // LevelInfo.Name of the current level
extern int currentLevelIndex;                     // 0-based by ID within its pack; -1 for a secret level
extern std::string currentLevelPackName;          // pack of the current level, or the pack last chosen
extern int currentLevelPackIndex;                 // among its storyline's level packs; -1 unknown or secret
extern std::string currentLevelPackFacebookName;  // FB_AlbumName of the current pack
extern TC::StorylineType currentStoryline;        // storyline of the current pack (0 when unknown)
extern bool currentLevelIsBonus;
extern bool currentLevelIsSecret;                 // the pack is DB::kSecretPackName

// --- state other parts of the game set and read ---

extern std::vector<std::string> mLevelList;  // level files listed by the editor's level select
extern Ostra::Language systemLanguage;       // the device's language, as the main menu found it
extern bool didExplode;
extern bool isTakingScreenShot;
extern int CurrentDeviceOrientation;  // 2 at start
extern bool AllowDeviceRotation;      // true at start
extern int TargetFramerate;           // 1 at start

// --- shared paths and audio flags ---

extern std::string ContentBasePath;    // the read-only content folder (set by the shell)
extern std::string UserStoreBasePath;  // the user's library folder (set by the shell)
extern bool soundOn;                   // row AudioOn
extern bool musicOn;                   // row MusicOn
extern bool voiceOn;                   // row VoiceOn
extern bool subtitlesOn;               // row SubtitlesOn
extern std::string promotionSuffix;    // suffix of a running promotion; empty for none

// The supported languages in menu order.
inline constexpr int mLanguageCount = 13;
extern Ostra::Language const mLanguageList[mLanguageCount];

// --- start-up hooks ---

// Nothing to do: settings are read where they are used.
void loadSettings();
// Nothing to do; the in-game screen calls it when a level starts loading.
void levelStarted();

// --- choosing a level or a pack ---

// Fills the out-arguments for the level file `filename` (no extension): its
// pack, the pack's index among its storyline's level packs (-1 when not among
// them), album name, level name, the level's index in its pack, storyline and
// flags. Stops at the first missing row (level, then pack); an out-argument
// it did not reach keeps its value.
void packAndLevelInfoFromLevelFilename(std::string const& filename, std::string& packName, int& packIndex,
                                       std::string& packAlbumName, std::string& levelName, int& levelIndex,
                                       int& storyline, bool& isBonus, bool& isSecret, bool& isUnlocked);

// Makes the level file `filename` the current level and returns whether it may
// be played (unlocked, or without a LevelInfo row, as editor levels are). A file
// without a row clears the current level and pack (name and pack empty, pack
// index -1, storyline 0) so that progress questions cannot answer for the level
// played before. Otherwise the current state takes what
// packAndLevelInfoFromLevelFilename finds (a missing pack row leaves pack index,
// album, level name and index as they were) and the storyline 0 when the pack
// has no row. A secret level gets pack and level index -1. Opening the game
// screen is the navigation's part.
bool _selectLevel(std::string const& filename);
// Announces the start of the current level (message 13, "game_start") to the shell.
void _announceGameStart();
// What the game screen needs to open `filename`: "Level" = filename + ".png",
// "CameraSize" = (64, 96), "CameraPos" = (0, 0).
Ostra::PropertyList _gameScreenProperties(std::string const& filename);
// Makes `packName` the current pack at `packIndex` and returns the file of its
// first level in table order, to be played at once; empty (open the level
// select instead) when packIndex is -1 or the pack has no level.
std::string _selectPack(std::string const& packName, int packIndex);
// Makes the level file `filename` (no extension) current; when it may be
// played, or `force` is set, announces the start and opens the game screen on
// it (a game screen already on the stack is replaced by a new one in the same
// change); otherwise opens the world select. The third argument is not used.
void goPlayLevel(std::string const& filename, bool force, int = -1);
// Makes `packName` the current pack at `packIndex` and starts its first level
// (openedLevelSelect false); with packIndex -1 or a pack without levels it
// opens the level select instead (openedLevelSelect true).
void goPlayPack(std::string const& packName, int packIndex, bool& openedLevelSelect);

// --- the level after the current one ---
// On a bonus level these do nothing: false, path unchanged. The next level
// is the row at currentLevelIndex + 1 of the current pack in table order (for
// a secret level, whose index is -1, the row after the one of its name); it is open to
// progression unless its Type is 2, or 1 while Available is 0. "Past the last
// level" counts as existing with an empty name, so on the last level of a pack
// the answers are: path "", unlock true (an UPDATE by the empty name), unlockable true.

// Where a level stands, as the next-level questions read it. A result kept
// to be written later (the save was held by another process) carries the
// place of the level it was won on, since the current level moves on.
struct LevelPlace {
    std::string packName;
    std::string levelName;
    int index = 0;
    bool isBonus = false;
    bool isSecret = false;
};
// The current level's place (currentLevelPackName, currentLevelName, ...).
LevelPlace currentLevelPlace();

// Writes the next level's file to `path` when it is open to progression; true when it wrote.
bool getNextLevelPath(std::string& path);
// Unlocks the next level when it is open to progression; true then (also past the last level).
bool unlockNextLevel();
// The same after the level at `place`.
bool unlockNextLevel(LevelPlace const& place);
// True when the next level is unlocked already or open to progression.
bool nextLevelUnlockable();
// True when a pack is current and the current level is its last row.
bool onLastLevelInPack();

// --- stars and counts ---
// Only levels with IgnoreInStarCount = 0 in packs with IsLevelPack = 1 and ID
// >= 0 count. A storyline without such a pack has 0 stars and 0 levels.

// The story's first pack: where a new player starts and whose progress earns
// the pack achievements.
extern char const* const kFirstPackName;
// Stars earned in the storyline.
int getStarCount(TC::StorylineType storyline);
// Stars that can be earned in the storyline (3 per level).
int getTotalStarCount(TC::StorylineType storyline);
// Levels of the storyline; `flag` changes nothing.
int getTotalLevelCount(TC::StorylineType storyline, bool flag);
// Stars earned in the pack `packName`.
int getStarCountForChapter(std::string const& packName);
// Stars that can be earned in the pack (3 per counted level).
int getTotalStarCountForChapter(std::string const& packName);
// Counted levels of the pack.
int getLevelCountForChapter(std::string const& packName);

// --- scores and labels ---

// {time score, star score, overflow score, total}: 20 per second under par
// (0 at or over par), 500 per star, 20 per unit of goal overflow.
std::vector<int> calculateScores(int timeTaken, int parTime, int stars, int overflow);
// "1" + text "DASH" + "5" for pack 0 level 4; the bonus abbreviation replaces
// the pack number on a bonus level; "LEVEL " in front when withLevelWord.
// Empty when either index is -1. The third argument is not used.
std::string levelShorthand(int packIndex, int levelIndex, int, bool isBonus, bool withLevelWord);
// Title of the pack at position `index` among the packs with ID >= 0 (table
// order); "BAD INDEX!" when there is none.
std::string getChapterTitle(int index);
// Text of its TitleText + ": " + text of its SubtitleText (" : " in FRENCH_PAL);
// empty for an unknown pack.
std::string getChapterTitle(std::string const& packName);
// Texture index of a collectible: Type x 3 + (its position within its Type mod 3);
// -1 for an unknown collectible or Type -1.
int getCollectibleTextureIndex(std::string const& baseName);

// --- settings rows ---
// The setters write the row, and add it when the save database lacks it, so a
// choice is never dropped by an older database.

// Row CloudSync as a flag; false without the row.
bool getCloudSyncSetting();
void setCloudSyncSetting(bool on);
// Event CloudSyncPrompted as a flag; false without the row.
bool hasPromptedForCloudSync();
void setPromptedForCloudSync(bool prompted);
// Row AllowFacebookPublishing: -1 never asked (also without the row), 0 off, 1 on.
int getAllowFacebookPublishing();
void setAllowFacebookPublishing(int value);

// --- language ---

// Whether `language` is one of mLanguageList.
bool languageIsSupported(Ostra::Language& language);
// Makes `language` current, tells the shell (message 69) and remembers it in the save database.
void setCurrentLanguage(Ostra::Language language);
// Steps to the next language of mLanguageList (wrapping; from an unlisted one to the first).
void nextLanguage();
// Writes the current language's name to the PreferredLanguage event.
void setLanguageInDB();
// `name`, or name + "_" + promotionSuffix while a promotion runs.
std::string appendPromotion(std::string name);

// --- shared resources ---
// The graphics ones need the GL context current. A font, picture or texture
// that does not load is the engine's to handle (an empty font, a texture
// without pixels); nothing is reported here.

// Makes "normal" and "outlined" the fonts of the current language, read from
// "/Tarrow/Fonts/" with the pictures they draw inline, unless "normal" already
// has that language's face (then it costs nothing). A reload deletes every
// font first: holders of font pointers fetch them again by name (the notice
// overlay is told to; screens do it themselves).
void reloadGameFonts();
// The loading part of reloadGameFonts for `language`, telling no notice:
// true when it loaded the fonts, false when "normal" already had that face.
bool loadGameFonts(Ostra::Language language);
// The fonts `language` is drawn with: the face name the files declare and the
// content names of the "normal" and "outlined" files.
struct FontFiles {
    std::string face;
    std::string normal;
    std::string outlined;
};
FontFiles fontFilesFor(Ostra::Language language);
// Hands every fluid description "/Tarrow/Textures/water_color.png" (slots 0
// and 1) and "/Tarrow/Textures/water_alpha.png" (slot 2).
void loadFluidTextures();
// Keeps the pictures every level draws with resident once loaded, and starts
// decoding those not loaded yet on worker threads (Ostra::TextureManager's
// keepResident and decodeAhead); the fluid textures' load does it too.
void prepareLevelTextures();
// Starts decoding, on the worker prepareLevelTextures uses, the bundle's copies
// of the pictures it decodes ahead and of the effect particles' pictures
// (World::effectPictureContentPaths), read straight from `contentDir` (the
// bundle's content folder): for a level opened at start-up, before the file
// sources exist. A source found later that serves other bytes for a picture
// (a download, the user's folder) has its own file decoded as usual; a
// decoding started here is only ever taken for identical bytes.
void decodeLevelTexturesFromBundle(std::string const& contentDir);
// Starts parsing, on a worker, the bundle's copies of the hero's curve files
// (every level's hero asks for all of them as it loads), read straight from
// `contentDir` like decodeLevelTexturesFromBundle. Each is taken only by a
// request that reads identical bytes (Ostra::CurveManager::parseAhead); what
// the hero's load leaves untaken is dropped by dropHeroCurvesParsedAhead.
void parseHeroCurvesFromBundle(std::string const& contentDir);
// Releases the curves parseHeroCurvesFromBundle parsed and nobody took.
void dropHeroCurvesParsedAhead();
// Starts decoding the bundle's copies of the loops a level asks for as it
// loads (the world's loops, a door's hum, a motor), read straight from
// `contentDir` with the bundle's sound list: the audio kit starts now, on the
// rate the sound manager's rebuild asks for, and its worker decodes beside the
// GL context's creation (Ostra::SoundManager::decodeAheadOfInit). A request
// takes a decoded loop only for identical bytes; dropLevelSoundsDecodedAhead
// releases what the level's load left untaken.
void decodeLevelSoundsFromBundle(std::string const& contentDir);
// Releases the loops decodeLevelSoundsFromBundle decoded and nobody took.
void dropLevelSoundsDecodedAhead();
// Has the sound manager keep every level's loop sounds decoded, decoding them
// on a worker now (Ostra::SoundManager::keepDecoded); the fluid textures' load
// and the sound manager's rebuild do it too.
void prepareLevelSounds();
// Uploads one of the pictures prepareLevelTextures decoded ahead, once its
// decoding has finished (never waits); for each idle frame of the screens
// shown before a level, so that the level finds them loaded.
void uploadLevelTexturesAhead();
// Reads the textures the fluid descriptions hold again, in place (after the GL
// context was lost); the handles stay. Loads them when none are held yet.
void reloadFluidTextures();
// Empties the fluid descriptions' texture handles. The program calls it before
// its GL context goes away: the descriptions live until exit.
void releaseFluidTextures();
// Rebuilds the sound manager from "/Tarrow/Audio/sounds.xml" (keeping its
// subtitle listener and volumes), tells the shell (message 102), then applies
// the rows AudioOn, MusicOn and VoiceOn to soundOn, musicOn and voiceOn and to
// the volumes (1 or 0; a missing row: flag on, volume unchanged), and starts
// music group 0 when music is on.
void reinitializeSoundManager();

// For tests only: every global back to its value at program start.
void resetForTests();

}  // namespace GameSettings
}  // namespace Tarrow
