/*
 * Holds the save database's schema as data and builds small SQL fragments from column names. The
 * schema table pairs each table name with its columns, and a `columns` vector from it can go
 * straight into the list builder to form a SELECT. Neither builder quotes or checks its input, so
 * pass only the name constants, never a value.
 */
#include "game/progress/SaveDatabaseNames.h"

namespace Tarrow {
namespace DB {

std::vector<TableColumns> const& saveDatabaseTables()
{
    // Built once, on the first call, and alive until the program ends, so callers may keep the
    // returned reference. The entries hold bare pointers to the name constants, which own nothing
    // and need no freeing.
    static std::vector<TableColumns> const tables = {
        {LevelInfo::TABLE,
         {LevelInfo::ID, LevelInfo::Name, LevelInfo::Filename, LevelInfo::PackName, LevelInfo::Stars,
          LevelInfo::Unlocked, LevelInfo::TimesPlayed, LevelInfo::TimesFinished, LevelInfo::ParTime,
          LevelInfo::BestScore, LevelInfo::CollectibleFound, LevelInfo::PlayTime, LevelInfo::TimesRetried,
          LevelInfo::IgnoreInStarCount, LevelInfo::Type, LevelInfo::StartDate, LevelInfo::EndDate,
          LevelInfo::Available, LevelInfo::IsBonus, LevelInfo::ForceVO}},
        {LevelPackInfo::TABLE,
         {LevelPackInfo::ID, LevelPackInfo::Storyline, LevelPackInfo::PackName, LevelPackInfo::Hidden,
          LevelPackInfo::Unlocked, LevelPackInfo::StarsRequired, LevelPackInfo::TitleText,
          LevelPackInfo::SubtitleText, LevelPackInfo::LockedText, LevelPackInfo::MainTexture,
          LevelPackInfo::FrameTexture, LevelPackInfo::LockedTexture, LevelPackInfo::IsLevelPack,
          LevelPackInfo::FB_AlbumName}},
        {Settings::TABLE, {Settings::Name, Settings::Value}},
        {PlayerData::TABLE,
         {PlayerData::ID, PlayerData::EventName, PlayerData::EventValue, PlayerData::EventStringValue}},
        {HubInfo::TABLE,
         {HubInfo::ID, HubInfo::Storyline, HubInfo::TitleTexture, HubInfo::MainTexture, HubInfo::FrameTexture,
          HubInfo::TextColor, HubInfo::TextLine1, HubInfo::TextLine2, HubInfo::StarCharacter,
          HubInfo::ItemCharacter, HubInfo::StarSQL1, HubInfo::StarSQL2, HubInfo::ItemSQL1, HubInfo::ItemSQL2,
          HubInfo::TextButton, HubInfo::AlertText, HubInfo::Unlocked}},
        {CollectibleInfo::TABLE,
         {CollectibleInfo::ID, CollectibleInfo::Unlocked, CollectibleInfo::HasViewed, CollectibleInfo::Type,
          CollectibleInfo::IconTexture, CollectibleInfo::FullTexture, CollectibleInfo::BaseName,
          CollectibleInfo::LevelFile}},
        {Achievements::TABLE,
         {Achievements::ID, Achievements::LevelFile, Achievements::HasViewed, Achievements::PercentComplete}},
        {VoiceInfo::TABLE,
         {VoiceInfo::ID, VoiceInfo::Filename, VoiceInfo::Character, VoiceInfo::LineType, VoiceInfo::Location,
          VoiceInfo::NextLine, VoiceInfo::IsReply, VoiceInfo::AppearFromPack, VoiceInfo::NextLineDelay}},
    };
    return tables;
}

// Each call adds one placeholder, so values must be bound in the order the clauses appear: "Stars"
// gives "Stars = ?". `column` must not be null.
std::string equalsArg(char const* column)
{
    return std::string(column) + " = ?";
}

// An empty vector gives an empty string, which is no valid column list.
std::string columnList(std::vector<char const*> const& columns)
{
    std::string list;
    for (char const* column : columns) {
        // Non-empty text means a name came before, so no comma leads or trails: Name, Value grows
        // from "Name" to "Name, Value".
        if (!list.empty()) {
            list += ", ";
        }
        list += column;
    }
    return list;
}

}  // namespace DB
}  // namespace Tarrow
