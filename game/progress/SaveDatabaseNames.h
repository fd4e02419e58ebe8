// Tarrow::DB — the names of the save database: its key, its file, its tables,
// their columns and the rows of the two key/value tables.
//
// Every unit of the game that reads or writes progress spells a table, column
// or row name through these constants and nothing else. Stored files and the
// cloud records depend on the spelling, so never rename one.
//
// The save database is opened by the shell under DB::kSaveDatabaseKey; the
// game never opens or closes it and names the key in every query.
//
// How statements are built: table and column names are program text and go
// into the clauses as written; every value (a level, pack, file or event name,
// a number read from anywhere) goes into an Ostra::SqlArgs list and appears in
// the clause as a `?` placeholder. Names come from content and from the cloud,
// so a quote in one must never change what a statement does. The helpers at
// the end build such clauses.
#pragma once

#include <string>
#include <vector>

namespace Tarrow {
namespace DB {

// The save database's key in Ostra::DatabaseManager (not related to storyline 1000).
inline constexpr int kSaveDatabaseKey = 1000;
// File name of the save database in the user's library folder, and of the
// seed copy in the content folder "/Tarrow/Data/".
inline constexpr char const* kSaveDatabaseFile = "tarrow-Lite.db";
// The pack that holds the secret levels.
inline constexpr char const* kSecretPackName = "LP_SECRET";

// One row per level; rows of a pack are ordered by ID.
namespace LevelInfo {
inline constexpr char const* TABLE = "LevelInfo";
inline constexpr char const* ID = "ID";
inline constexpr char const* Name = "Name";              // text; key of the level's cloud record
inline constexpr char const* Filename = "Filename";      // text; level file without ".png"
inline constexpr char const* PackName = "PackName";      // text; LevelPackInfo.PackName
inline constexpr char const* Stars = "Stars";            // 0..3, best earned
inline constexpr char const* Unlocked = "Unlocked";      // flag
inline constexpr char const* TimesPlayed = "TimesPlayed";
inline constexpr char const* TimesFinished = "TimesFinished";
inline constexpr char const* ParTime = "ParTime";
inline constexpr char const* BestScore = "BestScore";
inline constexpr char const* CollectibleFound = "CollectibleFound";  // collectible base name, "" for none
inline constexpr char const* PlayTime = "PlayTime";
inline constexpr char const* TimesRetried = "TimesRetried";
inline constexpr char const* IgnoreInStarCount = "IgnoreInStarCount";  // non-zero: left out of star and level counts
inline constexpr char const* Type = "Type";              // see kType* below
inline constexpr char const* StartDate = "StartDate";    // text date
inline constexpr char const* EndDate = "EndDate";        // text date
inline constexpr char const* Available = "Available";    // flag
inline constexpr char const* IsBonus = "IsBonus";        // flag
inline constexpr char const* ForceVO = "ForceVO";

// Type 2: progression never unlocks the level. Type 1: only while Available is set.
inline constexpr int kTypeNeverUnlockedByProgress = 2;
inline constexpr int kTypeUnlockedWhileAvailable = 1;
}  // namespace LevelInfo

// One row per level pack (chapter). Packs with a negative ID are in no list or count.
namespace LevelPackInfo {
inline constexpr char const* TABLE = "LevelPackInfo";
inline constexpr char const* ID = "ID";
inline constexpr char const* Storyline = "Storyline";    // TC::StorylineType
inline constexpr char const* PackName = "PackName";      // key of the pack's cloud record
inline constexpr char const* Hidden = "Hidden";
inline constexpr char const* Unlocked = "Unlocked";
inline constexpr char const* StarsRequired = "StarsRequired";
inline constexpr char const* TitleText = "TitleText";        // text id
inline constexpr char const* SubtitleText = "SubtitleText";  // text id
inline constexpr char const* LockedText = "LockedText";      // text id
inline constexpr char const* MainTexture = "MainTexture";
inline constexpr char const* FrameTexture = "FrameTexture";
inline constexpr char const* LockedTexture = "LockedTexture";
inline constexpr char const* IsLevelPack = "IsLevelPack";    // only 1 counts for stars and levels
inline constexpr char const* FB_AlbumName = "FB_AlbumName";
}  // namespace LevelPackInfo

// Key/value user settings; Value is text holding an integer.
namespace Settings {
inline constexpr char const* TABLE = "Settings";
inline constexpr char const* Name = "Name";
inline constexpr char const* Value = "Value";

// Row names.
inline constexpr char const* CloudSync = "CloudSync";                              // 1 on, 0 off
inline constexpr char const* AllowFacebookPublishing = "AllowFacebookPublishing";  // -1 never asked, 0, 1
inline constexpr char const* AudioOn = "AudioOn";
inline constexpr char const* MusicOn = "MusicOn";
inline constexpr char const* VoiceOn = "VoiceOn";
inline constexpr char const* SubtitlesOn = "SubtitlesOn";
inline constexpr char const* DatabaseVersion = "DatabaseVersion";
inline constexpr char const* Graphics = "Graphics";
inline constexpr char const* TargetFramerate = "TargetFramerate";
}  // namespace Settings

// Key/value player events.
namespace PlayerData {
inline constexpr char const* TABLE = "PlayerData";
inline constexpr char const* ID = "ID";
inline constexpr char const* EventName = "EventName";
inline constexpr char const* EventValue = "EventValue";              // integer
inline constexpr char const* EventStringValue = "EventStringValue";  // text

// Event names.
inline constexpr char const* CloudSyncPrompted = "CloudSyncPrompted";
inline constexpr char const* PreferredLanguage = "PreferredLanguage";  // text: TextManager::languageToString
inline constexpr char const* RubberBobbersKilled = "RubberBobbersKilled";
inline constexpr char const* RateMePromptEligible = "RateMePromptEligible";
inline constexpr char const* RateMePromptNumToPrompt = "RateMePromptNumToPrompt";
inline constexpr char const* DateOfNextVALTCheck = "DateOfNextVALTCheck";
inline constexpr char const* VALTDownloadWasInterrupted = "VALTDownloadWasInterrupted";
}  // namespace PlayerData

namespace HubInfo {
inline constexpr char const* TABLE = "HubInfo";
inline constexpr char const* ID = "ID";
inline constexpr char const* Storyline = "Storyline";
inline constexpr char const* TitleTexture = "TitleTexture";
inline constexpr char const* MainTexture = "MainTexture";
inline constexpr char const* FrameTexture = "FrameTexture";
inline constexpr char const* TextColor = "TextColor";
inline constexpr char const* TextLine1 = "TextLine1";
inline constexpr char const* TextLine2 = "TextLine2";
inline constexpr char const* StarCharacter = "StarCharacter";
inline constexpr char const* ItemCharacter = "ItemCharacter";
inline constexpr char const* StarSQL1 = "StarSQL1";
inline constexpr char const* StarSQL2 = "StarSQL2";
inline constexpr char const* ItemSQL1 = "ItemSQL1";
inline constexpr char const* ItemSQL2 = "ItemSQL2";
inline constexpr char const* TextButton = "TextButton";
inline constexpr char const* AlertText = "AlertText";
inline constexpr char const* Unlocked = "Unlocked";
}  // namespace HubInfo

namespace CollectibleInfo {
inline constexpr char const* TABLE = "CollectibleInfo";
inline constexpr char const* ID = "ID";
inline constexpr char const* Unlocked = "Unlocked";    // found
inline constexpr char const* HasViewed = "HasViewed";  // seen in the collectibles screen
inline constexpr char const* Type = "Type";            // group; -1 none
inline constexpr char const* IconTexture = "IconTexture";
inline constexpr char const* FullTexture = "FullTexture";
inline constexpr char const* BaseName = "BaseName";    // key; also the key of the cloud record
inline constexpr char const* LevelFile = "LevelFile";
}  // namespace CollectibleInfo

// The engine's achievements store reads further columns of the same table.
namespace Achievements {
inline constexpr char const* TABLE = "Achievements";
inline constexpr char const* rowid = "rowid";
inline constexpr char const* ID = "ID";  // text id, key
inline constexpr char const* LevelFile = "LevelFile";
inline constexpr char const* HasViewed = "HasViewed";
inline constexpr char const* PercentComplete = "PercentComplete";  // real 0..100
}  // namespace Achievements

namespace VoiceInfo {
inline constexpr char const* TABLE = "VoiceInfo";
inline constexpr char const* ID = "ID";
inline constexpr char const* Filename = "Filename";
inline constexpr char const* Character = "Character";
inline constexpr char const* LineType = "LineType";
inline constexpr char const* Location = "Location";
inline constexpr char const* NextLine = "NextLine";
inline constexpr char const* IsReply = "IsReply";
inline constexpr char const* AppearFromPack = "AppearFromPack";
inline constexpr char const* NextLineDelay = "NextLineDelay";

// LineType values; a line type's number is its index here.
inline constexpr char const* const kLineTypes[] = {
    "LevelIntro",       "LevelWin",       "LevelFail",       "IdleBark", "LevelIntro_Bonus",
    "LevelWin_Bonus",   "LevelFail_Bonus", "IdleBark_Bonus", "LevelEvent",
};
}  // namespace VoiceInfo

// Columns of the challenge-level rows some save databases carry; the game reads none of them.
namespace ChallengeLevel {
inline constexpr char const* ID = "ID";
inline constexpr char const* Available = "Available";
inline constexpr char const* Completed = "Completed";
inline constexpr char const* LevelName = "LevelName";
inline constexpr char const* LevelRequirements = "LevelRequirements";
inline constexpr char const* TimesPlayed = "TimesPlayed";
inline constexpr char const* TimesCompleted = "TimesCompleted";
inline constexpr char const* Desc = "Desc";
}  // namespace ChallengeLevel

// A table of the save database and the columns the game relies on, in order.
struct TableColumns {
    char const* table;
    std::vector<char const*> columns;
};

// Every table the game reads or writes, with its columns (the Achievements
// entry lists only the game's own columns; the engine reads more).
std::vector<TableColumns> const& saveDatabaseTables();

// --- clause builders -------------------------------------------------------

// "column = ?": compares a column with the next bound value.
std::string equalsArg(char const* column);
// "a, b, c": a column list for a SELECT.
std::string columnList(std::vector<char const*> const& columns);

}  // namespace DB
}  // namespace Tarrow
