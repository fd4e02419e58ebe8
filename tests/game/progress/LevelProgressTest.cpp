// Level and pack progress over a save database made from the seed script:
// LP_ONE (springs_01..04, the first open), LP_CAVERNS (caverns_01..04;
// 03 is dated and not available, 04 is never opened by progression), LP_BONUS
// (not a level pack; one bonus level) and LP_SECRET (ID -1; two levels, both
// open).
#include "SaveDatabaseFixture.h"

#include "Ostra/Math/Vector2.h"

#include <set>

using namespace ProgressTest;
namespace GS = Tarrow::GameSettings;

namespace {

// Gives the string the seed keeps in LevelInfo.Filename: level("springs_01") is
// "/Tarrow/Levels/springs_01", without an extension. The tests hand it to the game calls and also
// paste it into SQL, so it has to match the stored text exactly.
std::string level(std::string const& name)
{
    return "/Tarrow/Levels/" + name;
}

// The levels the seed opens.
std::set<std::string> seededOpen()
{
    // Tests that expect no unlocking compare the whole table with this set, so it has to change
    // together with the seed's Unlocked values.
    return {level("springs_01"), level("secret_01"), level("secret_02")};
}

class LevelProgressTest : public SaveDatabaseTest {
protected:
    // The base set-up comes first, then the seeded database is opened. No level is current at this
    // point, which WithoutACurrentLevelNothingIsNext relies on; the other tests select their own.
    void SetUp() override
    {
        SaveDatabaseTest::SetUp();
        openSeededDatabase();
    }

    // Reads the rows themselves instead of asking GameSettings, so a call that answers true
    // without changing a row shows up. A set makes the comparison independent of row order.
    static std::set<std::string> unlockedLevels()
    {
        std::vector<std::string> const files = column("SELECT Filename FROM LevelInfo WHERE Unlocked = 1");
        return std::set<std::string>(files.begin(), files.end());
    }

    // Stores the same text for both languages, so that when a test switches to French, a
    // difference in the result comes from the formatting code and not from the text.
    static void setText(std::string const& id, std::string const& text)
    {
        Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC][id] = text;
        Ostra::TextManager::mDictionary[Ostra::LANGUAGE_FRENCH_PAL][id] = text;
    }
};

// --- locating a level ------------------------------------------------------

struct LevelFacts {
    // The defaults are marks that no expected row contains: "?" for text and 99 for numbers. A
    // field that still holds its mark after the lookup was not written.
    std::string packName = "?";
    int packIndex = 99;
    std::string album = "?";
    std::string levelName = "?";
    int levelIndex = 99;
    int storyline = 99;
    // The flags start as true, the opposite of what an ordinary locked level gives. Only an
    // expected false proves that a flag was written.
    bool isBonus = true;
    bool isSecret = true;
    bool isUnlocked = true;

    // Compares all nine fields. A new field has to be added here too, or a wrong value in it would
    // go unnoticed.
    bool operator==(LevelFacts const& o) const
    {
        return packName == o.packName && packIndex == o.packIndex && album == o.album && levelName == o.levelName &&
               levelIndex == o.levelIndex && storyline == o.storyline && isBonus == o.isBonus &&
               isSecret == o.isSecret && isUnlocked == o.isUnlocked;
    }
};

// GoogleTest finds this operator through the argument's namespace and uses it to print both sides
// of a failed comparison, so it has to stay in the same namespace as LevelFacts. Flags print as 0
// or 1.
std::ostream& operator<<(std::ostream& out, LevelFacts const& f)
{
    return out << "{" << f.packName << " #" << f.packIndex << " '" << f.album << "' " << f.levelName << " #"
               << f.levelIndex << " story " << f.storyline << " bonus " << f.isBonus << " secret " << f.isSecret
               << " unlocked " << f.isUnlocked << "}";
}

LevelFacts facts(std::string const& filename)
{
    // A fresh object for each call, so the marks are in place before the lookup and nothing
    // carries over from one case to the next.
    LevelFacts f;
    GS::packAndLevelInfoFromLevelFilename(filename, f.packName, f.packIndex, f.album, f.levelName, f.levelIndex,
                                          f.storyline, f.isBonus, f.isSecret, f.isUnlocked);
    return f;
}

TEST_F(LevelProgressTest, LevelFactsComeFromTheLevelAndPackRows)
{
    // The inner braces fill LevelFacts in the order its fields are declared, so reordering the
    // fields would shift these values. Level indexes count from zero within the pack: springs_03
    // is 2.
    struct Case {
        std::string file;
        LevelFacts expected;
    } const cases[] = {
        {level("springs_01"), {"LP_ONE", 0, "Warm Springs", "First Drops", 0, 1000, false, false, true}},
        {level("springs_03"), {"LP_ONE", 0, "Warm Springs", "Bubbling Over", 2, 1000, false, false, false}},
        {level("caverns_02"), {"LP_CAVERNS", 1, "Echo Caverns", "Low Ceiling", 1, 1000, false, false, false}},
        // Not a level pack, so no pack index.
        {level("bonus_01"), {"LP_BONUS", -1, "Bonus Levels", "Side Channel", 0, 1000, true, false, false}},
        {level("secret_02"), {"LP_SECRET", -1, "Secret Levels", "Deep Well", 1, 1000, false, true, true}},
        // No row: every out-argument keeps what it held.
        {level("editor_made"), LevelFacts()},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(facts(c.file), c.expected) << c.file;
    }
}

TEST_F(LevelProgressTest, LevelFactsStopAtAMissingPackRow)
{
    exec("DELETE FROM LevelPackInfo WHERE PackName = 'LP_CAVERNS'");
    // The level row is still there, so the pack name and the three flags are written. The other
    // five fields keep their marks, and that includes the level name and index: those too are only
    // filled in once the pack row is found.
    LevelFacts expected;
    expected.packName = "LP_CAVERNS";
    expected.isBonus = false;
    expected.isSecret = false;
    expected.isUnlocked = false;
    EXPECT_EQ(facts(level("caverns_02")), expected);
}

TEST_F(LevelProgressTest, SelectingALevelMakesItCurrent)
{
    // The result only tells whether the level is unlocked. A locked level becomes the current one
    // all the same, as the checks below show, so false does not mean that nothing changed.
    EXPECT_FALSE(GS::_selectLevel(level("caverns_02")));  // locked
    EXPECT_EQ(GS::currentLevelName, "Low Ceiling");
    EXPECT_EQ(GS::currentLevelIndex, 1);
    EXPECT_EQ(GS::currentLevelPackName, "LP_CAVERNS");
    EXPECT_EQ(GS::currentLevelPackIndex, 1);
    EXPECT_EQ(GS::currentLevelPackFacebookName, "Echo Caverns");
    EXPECT_EQ(GS::currentStoryline, TC::ST_MAIN);
    EXPECT_FALSE(GS::currentLevelIsBonus);
    EXPECT_FALSE(GS::currentLevelIsSecret);

    EXPECT_TRUE(GS::_selectLevel(level("springs_01")));
    EXPECT_EQ(GS::currentLevelName, "First Drops");

    // A secret level has no place in the pack lists.
    GS::_selectLevel(level("secret_02"));
    EXPECT_TRUE(GS::currentLevelIsSecret);
    EXPECT_EQ(GS::currentLevelPackName, "LP_SECRET");
    EXPECT_EQ(GS::currentLevelPackIndex, -1);
    // For this same level packAndLevelInfoFromLevelFilename reports index 1. Selecting it stores
    // -1 instead, and the next-level calls have to cope with that value.
    EXPECT_EQ(GS::currentLevelIndex, -1);
}

TEST_F(LevelProgressTest, AnEditorLevelLeavesNoEarlierLevelCurrent)
{
    // springs_01 has a next level that can be unlocked, so anything left over from it would make
    // the unlock below succeed.
    GS::_selectLevel(level("springs_01"));
    // A level without a row may be played ...
    EXPECT_TRUE(GS::_selectLevel(level("editor_made")));
    EXPECT_EQ(GS::currentLevelName, "");
    EXPECT_EQ(GS::currentLevelPackName, "");
    EXPECT_EQ(GS::currentLevelPackIndex, -1);
    // Storyline 0 is what a level without a row gets. The star and level counts treat it as a
    // storyline without level packs and count everything.
    EXPECT_EQ(static_cast<int>(GS::currentStoryline), 0);
    // ... and winning it unlocks nothing of the pack played before.
    EXPECT_FALSE(GS::unlockNextLevel());
    EXPECT_FALSE(GS::nextLevelUnlockable());
    EXPECT_FALSE(GS::onLastLevelInPack());
    EXPECT_EQ(unlockedLevels(), seededOpen());
}

TEST_F(LevelProgressTest, ALevelWhosePackRowIsMissingTakesOnlyWhatItsOwnRowSays)
{
    // Gives the current-level fields known values, "Steam Vent", 3 and 0, so that the checks below
    // can tell a field that was kept from one that was reset.
    GS::_selectLevel(level("springs_04"));
    exec("DELETE FROM LevelPackInfo WHERE PackName = 'LP_CAVERNS'");
    EXPECT_FALSE(GS::_selectLevel(level("caverns_01")));  // locked in the seed
    // Only the pack name and the storyline change. The level name and both indexes still describe
    // springs_04, so in this state the current fields do not all belong to one level.
    EXPECT_EQ(GS::currentLevelPackName, "LP_CAVERNS");
    EXPECT_EQ(static_cast<int>(GS::currentStoryline), 0);
    // The rest stays as the level before left it.
    EXPECT_EQ(GS::currentLevelName, "Steam Vent");
    EXPECT_EQ(GS::currentLevelIndex, 3);
    EXPECT_EQ(GS::currentLevelPackIndex, 0);
}

TEST_F(LevelProgressTest, ChoosingAPackGivesItsFirstLevel)
{
    // The index is the caller's and is stored as given; the return value is the file of the pack's
    // first level.
    EXPECT_EQ(GS::_selectPack("LP_CAVERNS", 1), level("caverns_01"));
    EXPECT_EQ(GS::currentLevelPackName, "LP_CAVERNS");
    EXPECT_EQ(GS::currentLevelPackIndex, 1);

    // Index -1 or a pack without levels: the level select opens instead.
    EXPECT_EQ(GS::_selectPack("LP_ONE", -1), "");
    // The pack becomes current even when no level file is returned. LP_ONE does have levels, so
    // here it is the index -1 alone that makes the result empty.
    EXPECT_EQ(GS::currentLevelPackName, "LP_ONE");
    EXPECT_EQ(GS::currentLevelPackIndex, -1);
    EXPECT_EQ(GS::_selectPack("LP_EMPTY", 4), "");
}

TEST_F(LevelProgressTest, GameStartIsAnnouncedAndTheGameScreenToldItsLevel)
{
    GS::_selectLevel(level("springs_03"));
    MessageLog log;
    GS::_announceGameStart();
    // Exactly one message may be sent; a second one, or another ID, fails here before
    // log.properties is read.
    ASSERT_EQ(log.ids, std::vector<int>{13});
    Ostra::PropertyList const& sent = log.properties[0];
    EXPECT_EQ(sent.stringForKey("Event"), "game_action");
    EXPECT_EQ(sent.stringForKey("context"), "tarrow");
    EXPECT_EQ(sent.stringForKey("action"), "game_start");
    EXPECT_EQ(sent.stringForKey("type"), "LP_ONE");
    // The message counts levels from one: springs_03 has index 2 and is sent as 3.
    EXPECT_EQ(sent.intForKey("level"), 3);

    Ostra::PropertyList const list = GS::_gameScreenProperties(level("springs_03"));
    EXPECT_EQ(list.stringForKey("Level"), level("springs_03") + ".png");
    EXPECT_EQ(list["CameraSize"].asVector2(), Ostra::Vector2(64.0f, 96.0f));
    EXPECT_EQ(list["CameraPos"].asVector2(), Ostra::Vector2(0.0f, 0.0f));
}

// --- the next level --------------------------------------------------------

TEST_F(LevelProgressTest, NextLevelQuestionsFollowTheRowAfterTheCurrentOne)
{
    // pathWritten is the result of getNextLevelPath, and path is what the variable holds
    // afterwards, "kept" if it was not touched. unlock is what unlockNextLevel returns, while
    // unlockedByIt lists the rows it really opened. The two differ on a pack's last level:
    // springs_04 gives true and opens nothing.
    struct Case {
        std::string current;
        bool pathWritten;
        std::string path;
        bool unlock;
        bool unlockable;
        bool last;
        std::set<std::string> unlockedByIt;
    } const cases[] = {
        {level("springs_01"), true, level("springs_02"), true, true, false, {level("springs_02")}},
        {level("springs_03"), true, level("springs_04"), true, true, false, {level("springs_04")}},
        // The last level: past it counts as open, with nothing to unlock.
        {level("springs_04"), true, "", true, true, true, {}},
        // Next is a seasonal level in season.
        {level("caverns_02"), true, level("caverns_03"), true, true, false, {level("caverns_03")}},
        // Next is never opened by progression.
        {level("caverns_03"), false, "kept", false, false, false, {}},
        // Bonus levels have no next level.
        {level("bonus_01"), false, "kept", false, false, true, {}},
        // A secret level (index -1) looks at the row after its own in the secret pack,
        {level("secret_01"), true, level("secret_02"), true, true, false, {level("secret_02")}},
        // and the last one leads past the pack, unlocking nothing (never the first row).
        {level("secret_02"), true, "", true, true, true, {}},
    };
    // Locked, so that each secret level shows which row it opens.
    exec("UPDATE LevelInfo SET Unlocked = 0 WHERE PackName = 'LP_SECRET'");
    // The cases share one database, so what one case unlocks stays unlocked for the next. Two
    // cases leading to the same next level would not work: the second would find it open already
    // and report nothing opened.
    for (Case const& c : cases) {
        GS::_selectLevel(c.current);
        std::string path = "kept";
        // The path is given while the next level is still locked: after springs_01 it names
        // springs_02 before anything has opened it. Callers cannot take a path as a sign that the
        // level is open.
        EXPECT_EQ(GS::getNextLevelPath(path), c.pathWritten) << c.current;
        EXPECT_EQ(path, c.path) << c.current;
        // Asked before unlockNextLevel, which changes the very row this question is about.
        EXPECT_EQ(GS::nextLevelUnlockable(), c.unlockable) << c.current;
        EXPECT_EQ(GS::onLastLevelInPack(), c.last) << c.current;

        // Taken for each case right before the unlock, so that only rows opened by this one call
        // count as opened.
        std::set<std::string> const before = unlockedLevels();
        EXPECT_EQ(GS::unlockNextLevel(), c.unlock) << c.current;
        std::set<std::string> opened;
        for (std::string const& file : unlockedLevels()) {
            if (!before.count(file)) {
                opened.insert(file);
            }
        }
        EXPECT_EQ(opened, c.unlockedByIt) << c.current;
    }
}

TEST_F(LevelProgressTest, ADatedLevelOpensOnlyWhileAvailable)
{
    GS::_selectLevel(level("caverns_02"));
    // Sets the flag here instead of relying on the seed, so that both answers are tested whatever
    // the seed holds.
    exec("UPDATE LevelInfo SET Available = 0 WHERE Name = 'Midwinter Melt'");
    EXPECT_FALSE(GS::nextLevelUnlockable());
    EXPECT_FALSE(GS::unlockNextLevel());
    // A refused unlock has to leave the row alone, so the stored value is checked as well as the
    // result.
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE Name = 'Midwinter Melt'"), "0");

    exec("UPDATE LevelInfo SET Available = 1 WHERE Name = 'Midwinter Melt'");
    // The level was not selected again, so the answer comes from the row as it is now and not from
    // something remembered at selection.
    EXPECT_TRUE(GS::nextLevelUnlockable());
    EXPECT_TRUE(GS::unlockNextLevel());
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE Name = 'Midwinter Melt'"), "1");
}

TEST_F(LevelProgressTest, AnAlreadyUnlockedGiftLevelIsReachableButNotUnlockedAgain)
{
    exec("UPDATE LevelInfo SET Unlocked = 1 WHERE Name = 'Gift Grotto'");
    GS::_selectLevel(level("caverns_03"));
    // The three calls part ways here. Once the gift level is open, nextLevelUnlockable says true,
    // while unlockNextLevel and getNextLevelPath still refuse it. While it is locked all three say
    // no, as the caverns_03 case in the table above shows. One answer cannot stand in for another.
    EXPECT_TRUE(GS::nextLevelUnlockable());
    EXPECT_FALSE(GS::unlockNextLevel());
    std::string path = "kept";
    EXPECT_FALSE(GS::getNextLevelPath(path));
    EXPECT_EQ(path, "kept");
}

TEST_F(LevelProgressTest, APackStartsAtItsFirstRowAndThePastTheEndUnlockGoesByTheEmptyName)
{
    // Added after the other rows, first by ID: the pack still starts at its first row.
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked) VALUES"
         " (0, 'Warm-up', '/Tarrow/Levels/springs_00', 'LP_ONE', 1)");
    EXPECT_EQ(GS::_selectPack("LP_ONE", 0), level("springs_01"));

    exec("DELETE FROM LevelInfo WHERE Name = 'Warm-up';"
         "UPDATE LevelInfo SET Name = '' WHERE Filename = '" + level("springs_02") + "'");
    // springs_04 is the last of its pack, so there is no next row to take a name from. The unlock
    // then runs with an empty name and opens the row that was just given one. With the seed's own
    // names nothing matches, which is why the same call in the table above opens no level.
    GS::_selectLevel(level("springs_04"));
    EXPECT_TRUE(GS::unlockNextLevel());
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE Filename = '" + level("springs_02") + "'"), "1");
}

TEST_F(LevelProgressTest, WithoutACurrentLevelNothingIsNext)
{
    // Nothing is selected first, so this covers the state right after set-up.
    std::string path = "kept";
    EXPECT_FALSE(GS::getNextLevelPath(path));
    EXPECT_FALSE(GS::unlockNextLevel());
    EXPECT_FALSE(GS::nextLevelUnlockable());
    EXPECT_FALSE(GS::onLastLevelInPack());
    EXPECT_EQ(path, "kept");
}

// --- stars and counts ------------------------------------------------------

TEST_F(LevelProgressTest, StarsAndLevelsCountOnlyListedLevelPacks)
{
    exec("UPDATE LevelInfo SET Stars = 3 WHERE Name IN ('First Drops', 'Dripstone');"
         "UPDATE LevelInfo SET Stars = 2 WHERE Name = 'Pebble Path';"
         "UPDATE LevelInfo SET Stars = 3 WHERE PackName IN ('LP_BONUS', 'LP_SECRET');"
         // A negative ID keeps a pack out even when it is marked as a level pack.
         "UPDATE LevelPackInfo SET IsLevelPack = 1 WHERE PackName = 'LP_SECRET'");
    // 3 for First Drops, 3 for Dripstone and 2 for Pebble Path. The bonus and secret levels have 3
    // stars each as well, so counting either pack would push the sum above 8.
    EXPECT_EQ(GS::getStarCount(TC::ST_MAIN), 8);
    EXPECT_EQ(GS::getTotalLevelCount(TC::ST_MAIN, false), 12);
    EXPECT_EQ(GS::getTotalLevelCount(TC::ST_MAIN, true), 12);
    // Three stars for each of the 12 counted levels.
    EXPECT_EQ(GS::getTotalStarCount(TC::ST_MAIN), 36);

    // First Drops and Pebble Path are in this pack, 3 + 2; Dripstone is not. Its four levels allow
    // 4 * 3 = 12.
    EXPECT_EQ(GS::getStarCountForChapter("LP_ONE"), 5);
    EXPECT_EQ(GS::getLevelCountForChapter("LP_ONE"), 4);
    EXPECT_EQ(GS::getTotalStarCountForChapter("LP_ONE"), 12);

    // A level left out of star counts is still there to play.
    exec("UPDATE LevelInfo SET IgnoreInStarCount = 1 WHERE Name = 'First Drops'");
    // Leaving out First Drops takes its 3 stars from both sums, 8 to 5 and 5 to 2, and one level
    // from the count, 12 to 11. The pack's possible stars fall from 12 to 9.
    EXPECT_EQ(GS::getStarCount(TC::ST_MAIN), 5);
    EXPECT_EQ(GS::getTotalLevelCount(TC::ST_MAIN, false), 11);
    EXPECT_EQ(GS::getStarCountForChapter("LP_ONE"), 2);
    EXPECT_EQ(GS::getTotalStarCountForChapter("LP_ONE"), 9);
    EXPECT_TRUE(GS::_selectLevel(level("springs_01")));
}

TEST_F(LevelProgressTest, AStorylineWithoutLevelPacksCountsEveryLevel)
{
    // The update has to run before the inserts: it gives the seed's 15 levels 3 stars each, and
    // the added level keeps its 1. Storyline 7 gets a pack that is not a level pack, storyline 8 a
    // real one.
    exec("UPDATE LevelInfo SET Stars = 3;"
         "INSERT INTO LevelPackInfo (ID, Storyline, PackName, IsLevelPack) VALUES (5, 7, 'LP_OTHER_EXTRAS', 0);"
         "INSERT INTO LevelPackInfo (ID, Storyline, PackName, IsLevelPack) VALUES (6, 8, 'LP_OTHER', 1);"
         "INSERT INTO LevelInfo (ID, Name, Filename, PackName, Stars, IgnoreInStarCount)"
         " VALUES (20, 'Elsewhere', 'x', 'LP_OTHER', 1, 0)");
    auto const storyline = [](int value) { return static_cast<TC::StorylineType>(value); };
    // No level pack to filter by: the counts run over every counted level of
    // every pack and storyline (the 12 of the main level packs, the bonus and
    // the two secret levels, and the other storyline's one), as they do for
    // an editor or test level (storyline 0).
    for (int const without : {7, 42, 0}) {
        // 15 * 3 + 1 = 46 stars over 12 + 1 + 2 + 1 = 16 levels, with 16 * 3 = 48 possible.
        // Storyline 7 has only a pack that is not a level pack, and 42 has no pack row added here;
        // both are counted like 0.
        EXPECT_EQ(GS::getStarCount(storyline(without)), 46) << without;
        EXPECT_EQ(GS::getTotalLevelCount(storyline(without), false), 16) << without;
        EXPECT_EQ(GS::getTotalStarCount(storyline(without)), 48) << without;
    }
    // One level pack is enough to bring the filter back: only the added level counts, with 1 star
    // out of 3.
    EXPECT_EQ(GS::getStarCount(storyline(8)), 1);
    EXPECT_EQ(GS::getTotalStarCount(storyline(8)), 3);
    EXPECT_EQ(GS::getStarCount(TC::ST_MAIN), 36);
}

// --- scores and labels -----------------------------------------------------

TEST(LevelScoreTest, ScoresAddTimeUnderParStarsAndOverflow)
{
    // The result holds the time score, star score, overflow score and their sum, in that order.
    // Each second under par gives 20, each star 500 and each unit of overflow 20. 40 seconds on a
    // par of 60 with 3 stars gives 20 * 20 = 400 and 3 * 500 = 1500, together 1900. Time over par
    // gives 0 and never a negative score.
    struct Case {
        int timeTaken, parTime, stars, overflow;
        std::vector<int> expected;
    } const cases[] = {
        {100, 60, 2, 3, {0, 1000, 60, 1060}},
        {40, 60, 3, 0, {400, 1500, 0, 1900}},
        {60, 60, 1, 0, {0, 500, 0, 500}},  // on par earns no time score
        {0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(GS::calculateScores(c.timeTaken, c.parTime, c.stars, c.overflow), c.expected)
            << c.timeTaken << " " << c.parTime;
    }
}

TEST_F(LevelProgressTest, LevelShorthandJoinsPackAndLevelNumbers)
{
    setText("DASH", "-");
    setText("LEVEL", "Level");
    // The spaces at the end are there on purpose: the results below have "B-3", so the
    // abbreviation is trimmed before it is joined.
    setText("BONUS_LEVEL_ABR", "B  ");
    // Pack and level come in counted from zero and are shown from one: 0 and 4 give "1-5". For a
    // bonus level the abbreviation takes the place of the pack number. A negative pack or level
    // gives an empty string, even when the word is asked for.
    struct Case {
        int pack, level;
        bool bonus, withWord;
        std::string expected;
    } const cases[] = {
        {0, 4, false, false, "1-5"},      {2, 0, false, true, "Level 3-1"}, {1, 2, true, false, "B-3"},
        {1, 2, true, true, "Level B-3"},  {-1, 4, false, false, ""},       {0, -1, true, true, ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(GS::levelShorthand(c.pack, c.level, 0, c.bonus, c.withWord), c.expected) << c.pack << c.level;
    }
    // An abbreviation of nothing but spaces is trimmed away completely, and the dash and level
    // number remain.
    setText("BONUS_LEVEL_ABR", "   ");
    EXPECT_EQ(GS::levelShorthand(1, 2, 0, true, false), "-3");
}

TEST_F(LevelProgressTest, ChapterTitlesByNameAndByPosition)
{
    setText("PACK_SPRINGS_TITLE", "Springs");
    setText("PACK_SPRINGS_SUBTITLE", "Warm");
    setText("PACK_BONUS_TITLE", "Bonus");
    setText("PACK_BONUS_SUBTITLE", "Extra");
    EXPECT_EQ(GS::getChapterTitle("LP_ONE"), "Springs: Warm");
    // An unknown name gives an empty title, while a position out of range gives "BAD INDEX!", so
    // callers have to check the two overloads differently.
    EXPECT_EQ(GS::getChapterTitle("LP_NONE"), "");
    EXPECT_EQ(GS::getChapterTitle(0), "Springs: Warm");
    // Positions 0 to 2 are the three chapters, so the bonus pack comes next although it is not a
    // level pack.
    EXPECT_EQ(GS::getChapterTitle(3), "Bonus: Extra");
    // The secret pack (ID -1) holds no position; the last row is the earlier game's tile.
    setText("PACK_PROMO_TITLE", "More");
    setText("PACK_PROMO_SUBTITLE", "Elsewhere");
    EXPECT_EQ(GS::getChapterTitle(4), "More: Elsewhere");
    // Position 4 holds the last title, so 5 is the first one past the end.
    EXPECT_EQ(GS::getChapterTitle(5), "BAD INDEX!");
    EXPECT_EQ(GS::getChapterTitle(-1), "BAD INDEX!");

    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_FRENCH_PAL;
    // The texts are the same in both languages; only the separator changes, since French puts a
    // space before the colon.
    EXPECT_EQ(GS::getChapterTitle("LP_ONE"), "Springs : Warm");
}

TEST_F(LevelProgressTest, CollectibleTextureIndexIsGroupTimesThreePlusPlaceInGroup)
{
    // The seed's group 0 holds shell, pebble and lantern.
    exec("INSERT INTO CollectibleInfo (ID, Type, BaseName) VALUES"
         " (10, 2, 'a'), (11, 2, 'b'), (12, 2, 'c'), (13, 2, 'd'), (14, 2, 'e'), (4, 1, 'reed'),"
         " (5, -1, 'nothing')");
    // Type 0 gives 0 to 2, and reed, the first of type 1, gives 1 * 3 + 0 = 3. The place starts
    // over after three: d is the fourth of type 2 and gets 6 again like a, and e gets 7. Two
    // collectibles can therefore share an index. Type -1 gives -1 and is not multiplied.
    struct Case {
        std::string baseName;
        int expected;
    } const cases[] = {
        {"shell", 0}, {"pebble", 1}, {"lantern", 2}, {"reed", 3}, {"a", 6}, {"d", 6}, {"e", 7},
        {"nothing", -1},  // Type -1
        {"unknown", -1},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(GS::getCollectibleTextureIndex(c.baseName), c.expected) << c.baseName;
    }
}

// --- names that hold quotes ------------------------------------------------

TEST_F(LevelProgressTest, QuotesInNamesNeverChangeAStatement)
{
    // Pasted between quotes into a condition, this would end the string early and add a comparison
    // that is true for every row.
    std::string const hostile = "x' OR '1'='1";
    // With stars on every level, a condition that matched too much would give a sum above 0.
    // Without them the star check would pass either way.
    exec("UPDATE LevelInfo SET Stars = 3");
    EXPECT_EQ(GS::getStarCountForChapter(hostile), 0);
    EXPECT_EQ(GS::getLevelCountForChapter(hostile), 0);
    EXPECT_EQ(GS::getChapterTitle(hostile), "");
    EXPECT_EQ(GS::getCollectibleTextureIndex(hostile), -1);
    EXPECT_EQ(GS::_selectPack(hostile, 0), "");
    EXPECT_EQ(facts(hostile), LevelFacts());

    // As the current pack, the hostile name reaches no other pack's rows.
    GS::_selectPack(hostile, 0);
    // Set by hand, because this pack has no level to select. The calls below then have both a pack
    // name and an index to look for a next row with.
    GS::currentLevelIndex = 0;
    EXPECT_FALSE(GS::unlockNextLevel());
    EXPECT_FALSE(GS::onLastLevelInPack());
    EXPECT_EQ(unlockedLevels(), seededOpen());
}

TEST_F(LevelProgressTest, ContentNamesWithApostrophesWorkLikeAnyOther)
{
    // Two quotes in SQL text stand for one apostrophe, so the stored names are those the calls
    // below pass with a single one.
    exec("INSERT INTO LevelPackInfo (ID, Storyline, PackName, Unlocked, TitleText, SubtitleText, IsLevelPack, "
         "FB_AlbumName) VALUES (4, 1000, 'LP_O''NEILS', 1, 'T', 'S', 1, 'O''Neil''s Pond');"
         "INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, Stars) VALUES"
         " (30, 'Ol'' Faithful', '/Tarrow/Levels/o''neil_01', 'LP_O''NEILS', 1, 2),"
         " (31, 'Don''t Stop', '/Tarrow/Levels/o''neil_02', 'LP_O''NEILS', 0, 0)");
    EXPECT_TRUE(GS::_selectLevel("/Tarrow/Levels/o'neil_01"));
    EXPECT_EQ(GS::currentLevelName, "Ol' Faithful");
    EXPECT_EQ(GS::currentLevelPackIndex, 3);  // after the three chapters
    EXPECT_EQ(GS::currentLevelPackFacebookName, "O'Neil's Pond");
    // Covers the apostrophes in the pack name and in the next level's name, "Don't Stop", in one
    // unlock.
    EXPECT_TRUE(GS::unlockNextLevel());
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE Name = 'Don''t Stop'"), "1");
    EXPECT_EQ(unlockedLevels().size(), seededOpen().size() + 2);  // and the two of this pack
    EXPECT_EQ(GS::getStarCountForChapter("LP_O'NEILS"), 2);
    // The seed's own levels bring no stars here, so the 2 are those of the added pack, which
    // counts towards the main storyline.
    EXPECT_EQ(GS::getStarCount(TC::ST_MAIN), 2);
}

// --- no save database ------------------------------------------------------

TEST_F(LevelProgressTest, WithoutTheSaveDatabaseEveryAnswerIsNeutral)
{
    // Selected while the database is still open, so a current level with a next one exists. The
    // neutral answers below then come from the closed database and not from having no current
    // level.
    GS::_selectLevel(level("springs_01"));
    Ostra::DatabaseManager::closeAllDatabases();

    std::string path = "kept";
    EXPECT_FALSE(GS::getNextLevelPath(path));
    EXPECT_EQ(path, "kept");
    EXPECT_FALSE(GS::unlockNextLevel());
    EXPECT_FALSE(GS::nextLevelUnlockable());
    EXPECT_FALSE(GS::onLastLevelInPack());
    EXPECT_EQ(GS::getStarCount(TC::ST_MAIN), 0);
    EXPECT_EQ(GS::getTotalStarCount(TC::ST_MAIN), 0);
    EXPECT_EQ(GS::getStarCountForChapter("LP_ONE"), 0);
    EXPECT_EQ(GS::getChapterTitle(0), "BAD INDEX!");
    EXPECT_EQ(GS::getChapterTitle("LP_ONE"), "");
    EXPECT_EQ(GS::getCollectibleTextureIndex("shell"), -1);
    EXPECT_EQ(GS::_selectPack("LP_ONE", 0), "");
    // All out-arguments keep their marks, the same as for a file that has no row.
    EXPECT_EQ(facts(level("springs_01")), LevelFacts());
    // Playable as a level the database does not know.
    EXPECT_TRUE(GS::_selectLevel(level("springs_02")));
    // The pack selected before the database was closed is cleared, not kept. springs_02 is locked
    // in the seed, yet it may be played here, since no row says otherwise.
    EXPECT_EQ(GS::currentLevelPackName, "");
}

}  // namespace
