// Kessel::GameSettings — the earlier game's current level and pack, its
// progress questions (where a level file sits, which level comes next and
// whether it may be played or unlocked, stars per storyline, which pack the
// stars open, scores, the second character's challenges), three Settings rows,
// level start and main menu navigation, and the shared resources of its text
// and fluids (fonts, language cycle, fluid textures, name suffixes).
//
// A class of static members and operations; no object exists. Every answer is
// read from the save database (Kessel::DB::kSaveDatabaseKey) when asked and
// every change is written at once. Values are bound to placeholders, never
// pasted into statements.
//
// Failures are not reported: a database that is not open, a missing row or a
// failing statement gives the neutral result each operation names (-1, false,
// "ERR", 0 stars, empty text) and writes nothing. The one logged failure is a
// level that cannot be found when it is to be played.
//
// Main thread only; nothing is locked.
#pragma once

#include "earlier_game/world/KesselConstants.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/PropertyList.h"

#include <string>
#include <vector>

namespace Kessel {

class GameSettings {
public:
    // Screen ids of the earlier game that these operations push.
    static constexpr unsigned kPlayScreen = 1;
    static constexpr unsigned kMainMenuScreen = 3;
    // Message ids, all in category kMessageCategory.
    static constexpr unsigned kMessageCategory = 16;
    static constexpr int kAnalyticsMessage = 11;
    static constexpr int kLanguageChangedMessage = 65;
    static constexpr int kLevelStartedMessage = 86;

    // --- the current level and pack ---
    static std::string currentLevelName;             // LevelInfo.Name
    static int currentLevelIndex;                    // 0-based among all rows of its pack by ID; -1 secret
    static std::string currentLevelPackName;
    static int currentLevelPackIndex;                // among its storyline's numbered packs; -1 secret/unnumbered
    static std::string currentLevelPackFacebookName; // FB_AlbumName of the pack
    static KesselConstants::StorylineType currentStoryline;
    static bool currentLevelIsBonus;
    static bool currentLevelIsSecret;                // pack LP_SECRET or LP_SECRET_GRUMBO
    static int currentLevelChallengeID;              // -1 none

    // --- state other parts set and read ---
    static std::vector<std::string> mLevelList;  // filled by the level select's folder view
    static std::string promotionSuffix;          // from the Settings row PromotionSuffix (main menu)
    static std::string themeSuffix;              // from the Settings row ThemeSuffix (main menu)
    // A level to play at once, for developers (empty normally): the main
    // menu's first built frame of a run replaces the stack with it, once.
    static std::string jumpLevel;
    static std::string bobberSuffix;             // the pack's BobberTextureSuffix (play screen)
    static int bobberLockMode;                   // 0 the play screen decides, 1 standard set, 2 alternate set
    static int TargetFramerate;
    static int CurrentDeviceOrientation;
    static int AllowDeviceRotation;
    static bool musicOn;
    static bool soundOn;
    static bool deruzEzuvMode;                   // true while the demo bridge runs the game
    static std::string ContentBasePath;
    static Ostra::Language systemLanguage;
    static bool greyscaleMode;

    // The text languages the earlier game offers, in cycle order.
    static constexpr int kLanguageCount = 11;
    static Ostra::Language const mLanguageList[kLanguageCount];

    // --- finding and starting levels ---

    // Finds `levelFile` (no extension) in the first storyline of `storylines`
    // that has it (an empty list means any storyline) and fills the out-
    // arguments; false when none has it (out-arguments then as found so far).
    // levelIndex counts every row of the pack by ID; when the file has no row
    // in the pack's list it ends at the pack's row count and levelName and
    // isBonus keep their values.
    static bool packAndLevelInfoFromLevelFilename(std::string const& levelFile, std::string& packName,
                                                  int& packIndex, std::string& packFacebookName,
                                                  std::string& levelName, int& levelIndex, int& storyline,
                                                  bool& isBonus, bool& isSecret, std::vector<int> storylines);
    // Makes the level current and replaces the screen stack by the play screen
    // behind the loading fade; a level that is not found is logged and changes nothing.
    static void goPlayLevel(std::string const& levelFile, int challengeID, std::vector<int> storylines);
    // The loading fade's six properties.
    static void setStandardFadeProperties(Ostra::PropertyList& properties);
    // Broadcasts message 86 with "LevelID" (index + 1) and "LevelPackID" (the album name).
    static void levelStarted();
    // Pops all screens and queues the main menu ("FirstLoad" = 1 when asked); the caller commits.
    static void goMainMenu(bool firstLoad);

    // --- the level after the current one (pack rows ordered by ID) ---

    // Plays the next ordinary level when it may be entered; false otherwise.
    static bool goNextLevel();
    // Unlocks the next row (not bonus, not Type 2, not an unavailable Type 1); false
    // on a bonus level, past the last row, or when refused.
    static bool unlockNextLevel();
    // Whether going on is possible: false on a bonus level; true at the end of
    // the pack or when the next row is unlocked or may be unlocked.
    static bool nextLevelUnlockable();
    // True when a pack is current and no ordinary level follows the current one.
    static bool onLastLevelInPack();
    // Steps through mLevelList, wrapping to the first entry (index 0); an empty
    // list changes nothing.
    static void getNextLevelPath(std::string& path);

    // --- stars, packs and scores ---

    // Stars of the storyline's levels (IgnoreInStarCount 0) in its packs with
    // PackType other than 1; 0 for a storyline without such packs.
    static int getStarCount(KesselConstants::StorylineType storyline);
    // The first locked normal pack (by ID, ID >= 0) of the current storyline
    // that the stars plus extraStars open: its ID in packID and true; else false, packID unchanged.
    static bool canUnlockNextLevelPack(int& packID, int extraStars);
    // Makes the pack at position `packNumber` the current one, counted as
    // currentLevelPackIndex counts (numbered packs: PackType other than 1,
    // ID >= 0, by ID) within the current storyline; past the storyline's last
    // pack, the first pack of the next storyline that has one. A locked pack
    // whose StarsRequired its storyline's stars reach is opened for good.
    // False, with nothing changed, when there is no such pack or it stays locked.
    static bool moveToPack(int packNumber);
    // {time score, star score, drop score, total}: max(0, par - play) x 10, stars x 100, drops x 10.
    static std::vector<int> calculateScores(int playTime, int parTime, int stars, int drops);
    // "1-5" style label; empty when pack or level is -1 (see the source for the rules).
    static std::string levelShorthand(int packIndex, int levelIndex, int storyline, bool isBonus,
                                      bool withLevelWord);

    // --- challenges of the second character ---

    // The challenge id on `levelFile` (-1 none; -1 at once in storyline 3,
    // flags untouched); available = its Available; offer = available or the
    // Settings row PresentUnavailableChallenges.
    static int getChallengeForLevel(std::string const& levelFile, bool& available, bool& offer);
    // Localised description of a challenge and its Available flag; "ERR" (available true) without a row.
    static std::string getChallengeDescription(int challengeID, bool& available);

    // --- Settings rows ---

    static bool getCloudSyncSetting();         // false without the row
    static int getAllowFacebookPublishing();   // -1 without the row
    static void setAllowFacebookPublishing(int value);  // a missing row stays missing
    // The player's own switches, the Settings rows 'MusicOn' and 'AudioOn'
    // (written by the settings screen): a row holding 0 silences that channel
    // (volume 0, musicOn or soundOn false). A missing row, or one holding 1,
    // changes nothing, so the newer game's choice stands.
    static void applyStoredAudioSwitches();

    // --- fonts, languages, fluid textures, suffixes ---

    // (Re)loads "normal" and "outlined" for the current text language with
    // their icon glyphs; keeps them when "normal" already has that face.
    static void reloadGameFonts();
    // Next language of mLanguageList (the first after the last and from an
    // unlisted one), message 65, and the choice written to PlayerData's
    // PreferredLanguage row (which must exist; nothing inserts it).
    static void nextLanguage();
    static bool languageIsSupported(Ostra::Language& language);
    // name, or name + "_" + themeSuffix / bobberSuffix when that suffix is set.
    static std::string appendTheme(std::string name);
    static std::string appendBobberSuffix(std::string name);

    // The three texture files of one fluid description.
    struct FluidTextureFiles {
        std::string colorTexture;
        std::string overlayTexture;
        std::string alphaTexture;
    };
    // The texture files of the five fluids (indexed by FluidType) for a
    // device of `memoryClass`: above 128 the full water colour texture.
    static std::vector<FluidTextureFiles> fluidTextureFiles(int memoryClass);
    // Gives the five fluid descriptions their textures for this device's
    // memory class (each file requested once per slot group, shared where equal).
    static void loadFluidTextures();

    // For tests only: every static member back to its value at program start.
    static void resetForTests();
};

}  // namespace Kessel
