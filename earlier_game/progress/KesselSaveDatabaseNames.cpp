/*
 * Defines the name arrays that the database enums index: element n is the spelling of enumerator
 * n, so a name and its enumerator must move together. The arrays are sized by the enum counts: a
 * surplus name does not compile, but a missing one leaves a null pointer at the end.
 */
#include "earlier_game/progress/KesselSaveDatabaseNames.h"

namespace Kessel {
namespace DB {

// For example, LevelInfo::Stars is 4 and selects the fifth name, "Stars".
char const* const LevelInfo::kColumns[LevelInfo::COLUMN_COUNT] = {
    "ID",        "Name",          "Filename",      "PackName",          "Stars",
    "Unlocked",  "TimesPlayed",   "TimesFinished", "ParTime",           "BestScore",
    "CollectibleFound", "PlayTime", "TimesRetried", "IgnoreInStarCount", "Type",
    "StartDate", "EndDate",       "Available",     "IsBonus",
};

char const* const LevelPackInfo::kColumns[LevelPackInfo::COLUMN_COUNT] = {
    "ID",         "PackName",  "Unlocked",  "HasPlayed",           "StarsRequired",
    "TileTexture", "LightingColor", "CurtainTexture", "LockColor", "HasAlerted",
    "PackType",   "Hidden",    "PackIcon",  "StartDate",           "EndDate",
    "Storyline",  "BobberTextureSuffix", "FB_AlbumName", "DisplayPackName",
};

char const* const Settings::kColumns[Settings::COLUMN_COUNT] = {"Name", "Value"};

char const* const CollectibleInfo::kColumns[CollectibleInfo::COLUMN_COUNT] = {"ID", "Unlocked", "Basename",
                                                                              "HasViewed"};

char const* const Achievements::kColumns[Achievements::COLUMN_COUNT] = {"rowid", "ID", "PercentComplete"};

char const* const GrumboChallengeInfo::kColumns[GrumboChallengeInfo::COLUMN_COUNT] = {
    "ID", "Available", "Completed", "LevelName", "LevelRequirements", "TimesPlayed", "TimesCompleted", "Desc",
};

// Because of the leading table name, EventValue is element 3 although it is the third column, not
// the fourth.
char const* const PlayerData::kNames[PlayerData::NAME_COUNT] = {"PlayerData", "ID", "EventName", "EventValue",
                                                                 "EventStringValue"};

// "PreferredLanguage" must stay spelled like the constant of that name, with which nextLanguage
// finds its row.
char const* const PlayerData::kEventNames[PlayerData::kEventCount] = {
    "PoisonWaterLosses", "RubberBobbersKilled", "FirstCollectibleSighted", "LastHourCount",
    "MudlinTouched",     "CloudSyncPrompted",   "PreferredLanguage",       "CheckGrumboLevelsForFood",
    "NewGrumboContent",  "DateLastPlayed",      "ConsecutiveDaysPlayed",
};

char const* const FoodInfo::kColumns[FoodInfo::COLUMN_COUNT] = {"ID",        "Basename", "ObjectName",
                                                                "GroupName", "Unlocked", "HasViewed"};

}  // namespace DB
}  // namespace Kessel
