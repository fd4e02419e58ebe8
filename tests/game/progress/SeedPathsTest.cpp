// The shipped seed leaves no level stranded: every chapter opens with stars
// the chapters before it can give, every level that no pack lists has a way
// in from the menus, and every collectible lies in a level where the world
// keeps collectibles.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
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

// The stars a level can give: one a star seed, three at the most.
int starsOnOffer(std::string const& level)
{
    std::string const file = objectFile(level);
    EXPECT_FALSE(file.empty()) << level << " has no object file";
    std::string const seed = "name=\"Type\" value=\"star\"";
    int seeds = 0;
    for (size_t at = file.find(seed); at != std::string::npos; at = file.find(seed, at + 1)) {
        ++seeds;
    }
    return std::min(seeds, 3);
}

struct Chapter {
    std::string name;
    int starsRequired;
    std::vector<int> levelStars;  // what each counted level can give
};

// The chapters, in the world select's order, whose threshold the stars of
// the chapters before them cannot reach. A chapter's own levels are locked
// until it opens, so they never help to open it.
std::vector<std::string> unreachableChapters(std::vector<Chapter> const& chapters)
{
    std::vector<std::string> unreachable;
    int offered = 0;
    for (Chapter const& chapter : chapters) {
        if (chapter.starsRequired > offered) {
            unreachable.push_back(chapter.name);
        }
        for (int stars : chapter.levelStars) {
            offered += stars;
        }
    }
    return unreachable;
}

TEST(SeedPathsTest, AChapterIsReachableOnlyWithTheStarsOfTheChaptersBeforeIt)
{
    struct Case {
        char const* what;
        std::vector<Chapter> chapters;
        std::vector<std::string> unreachable;
    };
    std::vector<Case> const cases = {
        {"a threshold equal to the stars on offer", {{"a", 0, {3, 3}}, {"b", 6, {3}}}, {}},
        {"one star short", {{"a", 0, {3, 1}}, {"b", 5, {3}}}, {"b"}},
        {"a chapter's own stars do not open it", {{"a", 0, {1}}, {"b", 3, {3, 3}}}, {"b"}},
        {"the first chapter asks for stars", {{"a", 1, {3}}}, {"a"}},
        {"a later chapter counts every chapter before it", {{"a", 0, {3}}, {"b", 2, {3}}, {"c", 6, {}}}, {}},
        {"a later chapter asks for more than all", {{"a", 0, {3}}, {"b", 2, {3}}, {"c", 7, {}}}, {"c"}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(unreachableChapters(c.chapters), c.unreachable) << c.what;
    }
}

TEST(SeedPathsTest, EveryChapterOpensWithTheStarsTheChaptersBeforeItCanGive)
{
    // The world select lists the chapters in the database's order and opens
    // one when the storyline's stars reach its StarsRequired; the stars are
    // those of level packs only, without the levels kept out of the count.
    for (auto const& storyline : query("SELECT DISTINCT Storyline FROM LevelPackInfo WHERE IsLevelPack = 1 AND ID >= 0")) {
        std::vector<Chapter> chapters;
        for (auto const& pack : query("SELECT PackName, StarsRequired, Unlocked FROM LevelPackInfo WHERE Storyline = " +
                                      storyline[0] + " AND IsLevelPack = 1 AND Hidden = 0 AND ID >= 0")) {
            Chapter chapter{pack[0], pack[2] == "1" ? 0 : std::stoi(pack[1]), {}};
            for (auto const& level : query("SELECT Filename FROM LevelInfo WHERE IgnoreInStarCount = 0 AND PackName = '" +
                                           pack[0] + "'")) {
                chapter.levelStars.push_back(starsOnOffer(level[0]));
            }
            chapters.push_back(chapter);
        }
        ASSERT_FALSE(chapters.empty());
        EXPECT_EQ(unreachableChapters(chapters), std::vector<std::string>{}) << "storyline " << storyline[0];
    }
}

TEST(SeedPathsTest, EveryLevelOfTheFirstChapterCanGiveThreeStars)
{
    // "Three stars on every level" of the first chapter is an achievement
    // when the seed has it; a level with fewer star seeds would keep it out
    // of reach for good.
    Rows const first =
        query("SELECT PackName FROM LevelPackInfo WHERE IsLevelPack = 1 AND ID >= 0 ORDER BY ID LIMIT 1");
    ASSERT_EQ(first.size(), 1u);
    if (query("SELECT ID FROM Achievements WHERE ID = 'ACH_TRIGOBLIN_" + first[0][0] + "'").empty()) {
        GTEST_SKIP() << "the seed has no three-star achievement for " << first[0][0];
    }
    for (auto const& level : query("SELECT Filename FROM LevelInfo WHERE IgnoreInStarCount = 0 AND PackName = '" +
                                   first[0][0] + "'")) {
        EXPECT_EQ(starsOnOffer(level[0]), 3) << level[0];
    }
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
