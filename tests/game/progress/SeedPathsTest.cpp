// The shipped seed leaves no level stranded: every level that no pack lists
// has a way in from the menus, and every collectible lies in a level where
// the world keeps collectibles.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";

Rows query(std::string const& sql)
{
    Rows rows;
    sqlite3* db = nullptr;
    std::string const path = kContent + "/Tarrow/Data/tarrow-Lite.db";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            unsigned char const* text = sqlite3_column_text(statement, i);
            row.emplace_back(text ? reinterpret_cast<char const*>(text) : "");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::string objectFile(std::string const& level)
{
    std::ifstream in(kContent + level + ".xml");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SeedPathsTest, EveryAlbumRowIsCompleteAndOpensABonusLevel)
{
    std::map<std::string, int> perType;
    for (auto const& row : query("SELECT Type, LevelFile, BaseName FROM CollectibleInfo")) {
        perType[row[0]] += 1;
        Rows const level = query("SELECT IsBonus, PackName FROM LevelInfo WHERE Filename = '" + row[1] + "'");
        ASSERT_EQ(level.size(), 1u) << row[2] << " names no level: " << row[1];
        EXPECT_EQ(level[0][0], "1") << row[2] << "'s row opens a level that is not a bonus level";
    }
    ASSERT_FALSE(perType.empty());
    for (auto const& [type, count] : perType) {
        EXPECT_GE(std::stoi(type), 0) << "a type without a tab never shows";
        EXPECT_EQ(count % 3, 0) << "type " << type << " leaves a row that can never be completed";
    }
    for (auto const& bonus : query("SELECT Filename FROM LevelInfo WHERE IsBonus = 1")) {
        EXPECT_FALSE(query("SELECT ID FROM CollectibleInfo WHERE LevelFile = '" + bonus[0] + "'").empty())
            << bonus[0] << " is opened by no album row";
    }
}

TEST(SeedPathsTest, EveryCollectibleLiesInALevelThatKeepsCollectibles)
{
    // The world keeps collectibles in the fourth level of the first pack and
    // the second level of each later pack; the level packs in ID order.
    std::vector<std::string> keeping;
    Rows const packs = query("SELECT PackName FROM LevelPackInfo WHERE IsLevelPack = 1 AND ID >= 0 ORDER BY ID");
    for (size_t p = 0; p < packs.size(); ++p) {
        Rows const levels = query("SELECT Filename FROM LevelInfo WHERE PackName = '" + packs[p][0] + "' ORDER BY ID");
        size_t const index = p == 0 ? 3 : 1;
        if (index < levels.size() && p <= 2) {
            keeping.push_back(levels[index][0]);
        }
    }
    std::set<std::string> hidden;
    for (auto const& row : query("SELECT BaseName FROM CollectibleInfo")) {
        std::string const id = "name=\"CollectibleID\" value=\"" + row[0] + "\"";
        for (std::string const& level : keeping) {
            if (objectFile(level).find(id) != std::string::npos) {
                hidden.insert(row[0]);
            }
        }
        EXPECT_EQ(hidden.count(row[0]), 1u) << row[0] << " lies in no level that keeps collectibles";
    }
}

TEST(SeedPathsTest, TheSecretLevelsAreOfferedAndOpen)
{
    Rows const secret = query("SELECT Filename, Unlocked FROM LevelInfo WHERE PackName = 'LP_SECRET' ORDER BY ID");
    ASSERT_FALSE(secret.empty());
    std::set<std::string> reached;
    for (auto const& row : query("SELECT LevelFile FROM Achievements WHERE LevelFile != ''")) {
        reached.insert(row[0]);
    }
    bool offered = false;
    for (auto const& row : secret) {
        offered = offered || reached.count(row[0]) > 0;
    }
    ASSERT_TRUE(offered) << "no achievement offers a secret level";
    // A won secret level leads on to the next row by ID.
    for (size_t i = 0; i + 1 < secret.size(); ++i) {
        if (reached.count(secret[i][0])) {
            reached.insert(secret[i + 1][0]);
        }
    }
    for (auto const& row : secret) {
        EXPECT_EQ(row[1], "1") << row[0] << " is offered but locked";
        EXPECT_EQ(reached.count(row[0]), 1u) << row[0] << " has no way in";
    }
    for (auto const& row : query("SELECT LevelFile FROM Achievements WHERE LevelFile != ''")) {
        EXPECT_EQ(query("SELECT ID FROM LevelInfo WHERE Filename = '" + row[0] + "'").size(), 1u)
            << "an achievement offers a level the seed lacks: " << row[0];
    }
}

}  // namespace
