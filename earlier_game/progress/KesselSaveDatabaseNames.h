// Kessel::DB — the names of the earlier game's save database: its key and
// file, its tables, their columns in table order, and the player-data event
// names. Every unit of the earlier game spells a table or column through these
// and nothing else; stored databases depend on the spelling and the order.
//
// The column arrays list each table's columns in their order; code names a
// column through its array element (LevelInfo::kColumns[LevelInfo::Stars]) or
// the matching constant. The PlayerData array carries the table name as its
// first element, so its columns start at element 1.
//
// Statements: table and column names are program text; every value (a file,
// level, pack or language name, a number) is bound to a `?` placeholder,
// never pasted into the text, so a quote inside content names cannot change
// what a statement does.
//
// The database is opened by the demo bridge under kSaveDatabaseKey and every
// query names that key: the main game's save database may still be open under
// a lower key, and a query on "the lowest open key" would then read or write
// the wrong game's progress.
#pragma once

namespace Kessel {
namespace DB {

// Key of the earlier game's save database in Ostra::DatabaseManager.
inline constexpr int kSaveDatabaseKey = 1100;
// The seed database of the demo, under the content folder "/Kessel/Data/".
inline constexpr char const* kSaveDatabaseFile = "kessel-demo.db";

// The packs holding the secret levels.
inline constexpr char const* kSecretPackName = "LP_SECRET";
inline constexpr char const* kSecretGrumboPackName = "LP_SECRET_GRUMBO";

namespace LevelInfo {
inline constexpr char const* TABLE = "LevelInfo";
enum Column : int {
    ID,                 // integer; orders the levels of a pack
    Name,               // text; with PackName identifies the row when unlocking
    Filename,           // text; level file without ".png"
    PackName,           // text; LevelPackInfo.PackName
    Stars,              // integer; best stars earned
    Unlocked,           // 0/1
    TimesPlayed,
    TimesFinished,
    ParTime,            // number; an input of the score
    BestScore,
    CollectibleFound,   // text
    PlayTime,           // number
    TimesRetried,
    IgnoreInStarCount,  // 1 keeps the level out of every star count
    Type,               // 0 ordinary; 1 entered only while Available; 2 never unlocked by the sequence
    StartDate,
    EndDate,
    Available,          // 0/1
    IsBonus,            // 0/1; outside the normal sequence
    COLUMN_COUNT
};
extern char const* const kColumns[COLUMN_COUNT];
inline constexpr int kTypeOnlyWhileAvailable = 1;
inline constexpr int kTypeNeverBySequence = 2;
}  // namespace LevelInfo

namespace LevelPackInfo {
inline constexpr char const* TABLE = "LevelPackInfo";
enum Column : int {
    ID,                   // integer; orders packs; negative: no pack number, never opened by stars
    PackName,             // unique text
    Unlocked,
    HasPlayed,
    StarsRequired,        // stars that open the pack
    TileTexture,
    LightingColor,
    CurtainTexture,
    LockColor,
    HasAlerted,
    PackType,             // 0 normal (only kind opened by stars); 1 outside counts and numbering
    Hidden,
    PackIcon,
    StartDate,
    EndDate,
    Storyline,            // KesselConstants::StorylineType
    BobberTextureSuffix,
    FB_AlbumName,
    DisplayPackName,
    COLUMN_COUNT
};
extern char const* const kColumns[COLUMN_COUNT];
inline constexpr int kPackTypeNormal = 0;
inline constexpr int kPackTypeUncounted = 1;
}  // namespace LevelPackInfo

namespace Settings {
inline constexpr char const* TABLE = "Settings";
enum Column : int { Name, Value, COLUMN_COUNT };
extern char const* const kColumns[COLUMN_COUNT];
// Row names.
inline constexpr char const* PresentUnavailableChallenges = "PresentUnavailableChallenges";
inline constexpr char const* CloudSync = "CloudSync";
inline constexpr char const* AllowFacebookPublishing = "AllowFacebookPublishing";
inline constexpr char const* AudioOn = "AudioOn";
inline constexpr char const* MusicOn = "MusicOn";
inline constexpr char const* DatabaseVersion = "DatabaseVersion";
inline constexpr char const* RateAppAvailable = "RateAppAvailable";
inline constexpr char const* PromotionSuffix = "PromotionSuffix";
inline constexpr char const* ThemeSuffix = "ThemeSuffix";
}  // namespace Settings

namespace CollectibleInfo {
inline constexpr char const* TABLE = "CollectibleInfo";
enum Column : int { ID, Unlocked, Basename, HasViewed, COLUMN_COUNT };
extern char const* const kColumns[COLUMN_COUNT];
}  // namespace CollectibleInfo

// The engine's achievement table; these are the columns the earlier game names.
namespace Achievements {
inline constexpr char const* TABLE = "Achievements";
enum Column : int { rowid, ID, PercentComplete, COLUMN_COUNT };
extern char const* const kColumns[COLUMN_COUNT];
}  // namespace Achievements

namespace GrumboChallengeInfo {
inline constexpr char const* TABLE = "GrumboChallengeInfo";
enum Column : int {
    ID,
    Available,
    Completed,
    LevelName,          // level file, as LevelInfo.Filename
    LevelRequirements,  // the goal state's requirement string
    TimesPlayed,
    TimesCompleted,
    Desc,               // text key of the description
    COLUMN_COUNT
};
extern char const* const kColumns[COLUMN_COUNT];
}  // namespace GrumboChallengeInfo

// kNames[0] is the table name; the columns follow from element 1.
namespace PlayerData {
inline constexpr char const* TABLE = "PlayerData";
enum Name : int { TableName, ID, EventName, EventValue, EventStringValue, NAME_COUNT };
extern char const* const kNames[NAME_COUNT];
// Event names declared with the schema, in order.
inline constexpr int kEventCount = 11;
extern char const* const kEventNames[kEventCount];
inline constexpr char const* PreferredLanguage = "PreferredLanguage";
inline constexpr char const* RateMePromptEligible = "RateMePromptEligible";
inline constexpr char const* RateMePromptNumToPrompt = "RateMePromptNumToPrompt";
}  // namespace PlayerData

namespace FoodInfo {
inline constexpr char const* TABLE = "FoodInfo";
enum Column : int { ID, Basename, ObjectName, GroupName, Unlocked, HasViewed, COLUMN_COUNT };
extern char const* const kColumns[COLUMN_COUNT];
}  // namespace FoodInfo

}  // namespace DB
}  // namespace Kessel
