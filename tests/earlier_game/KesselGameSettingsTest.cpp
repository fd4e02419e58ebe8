/*
 * Tests the static game state in Kessel::GameSettings and the save database behind it: level
 * lookup, unlocking, star counts, scores, settings, challenges, labels, language and the screens
 * it queues. The fixture owns a seeded database and resets GameSettings and ScreenManager around a
 * test, since both keep their state in statics. A typical test changes rows with exec, makes a
 * level current with select or goPlayLevel, calls the method under test, then reads the result
 * from the statics, the database or ScreenManager::mPrepList. That list holds queued screen
 * operations that have not been carried out, so tests can inspect what would be shown.
 */
#include "KesselSeedDatabase.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/Logger.h"

namespace {

// Every message of the game's category, in order.
class Heard : public Ostra::MessageReceiver {
public:
    // The receiver listens from construction on, so a test must create it before the call whose
    // messages it wants to see.
    Heard() : Ostra::MessageReceiver(16) {}
    bool messageRx(Ostra::Message const& message) override
    {
        // Stores a copy, so the properties can still be inspected after the send has finished.
        messages.push_back(message);
        return false;
    }
    std::vector<Ostra::Message> messages;
};

using Kessel::GameSettings;
using Ostra::DatabaseManager;
using Ostra::SqlArgs;
// The tests' own queries go through the same key as the save data, so they see exactly the rows
// that GameSettings changed.
int const kKey = Kessel::DB::kSaveDatabaseKey;

class KesselGameSettingsTest : public ::testing::Test {
protected:
    // Both resets come before the loader is added, because resetting ScreenManager afterwards
    // could drop it, and the tests that look for pushes in mPrepList would then find none.
    void SetUp() override
    {
        GameSettings::resetForTests();
        Ostra::ScreenManager::resetForTests();
        // Pushes are queued only while some loader can make screens; this one makes none.
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback([](void*) {}), 1);
        // Some tests switch the language and leave it switched, and labels and text lookups depend
        // on it, so each test starts from English.
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
    }
    // Clears the statics again so that no level, queued screen or loader is left for a test
    // outside this fixture.
    void TearDown() override
    {
        Ostra::ScreenManager::resetForTests();
        GameSettings::resetForTests();
    }

    // Makes `file` current as goPlayLevel would; false when it is not found.
    bool select(std::string const& file, std::vector<int> storylines = {})
    {
        // The lookup writes into locals first, so a file that is not found leaves the current
        // level in GameSettings as it was.
        std::string pack;
        std::string album;
        std::string name;
        int packIndex = -1;
        int levelIndex = -1;
        int storyline = 0;
        bool bonus = false;
        bool secret = false;
        if (!GameSettings::packAndLevelInfoFromLevelFilename(file, pack, packIndex, album, name, levelIndex, storyline,
                                                             bonus, secret, storylines)) {
            return false;
        }
        GameSettings::currentLevelPackName = pack;
        // A secret level has no number in its storyline, so both indices become -1 whatever the
        // lookup returned; levelShorthand answers such an index with an empty label.
        GameSettings::currentLevelPackIndex = secret ? -1 : packIndex;
        GameSettings::currentLevelIndex = secret ? -1 : levelIndex;
        GameSettings::currentLevelName = name;
        GameSettings::currentLevelIsBonus = bonus;
        GameSettings::currentLevelIsSecret = secret;
        GameSettings::currentStoryline = static_cast<KesselConstants::StorylineType>(storyline);
        return true;
    }

    // Reads the Unlocked column straight from the database. Returns -1 when no level has that
    // name, so a misspelt name cannot pass for a locked level, which gives 0.
    int unlocked(std::string const& name)
    {
        Ostra::DatabaseIterator it(kKey, "Unlocked", "LevelInfo", "Name=?", "", SqlArgs{name});
        return it.next() ? it.getIntAtIndex(0) : -1;
    }

    // Must return void because ASSERT_TRUE returns from the function it stands in. A failed
    // statement therefore marks the test as failed and prints the SQL, but the calling test
    // carries on with its next line.
    void exec(std::string const& sql, SqlArgs const& args = {})
    {
        ASSERT_TRUE(DatabaseManager::queryDatabase(kKey, sql, args)) << sql;
    }

    // Built with the fixture object, before SetUp, and destroyed after TearDown. GoogleTest makes
    // a new fixture for each test, so the database is open for the whole test body.
    KesselTest::SeededDatabase mDb;
};

// Checks each output of the lookup, then its two ways to fail: an unknown file, and a known file
// outside the storylines asked for.
TEST_F(KesselGameSettingsTest, LookupFillsPackLevelAndFlags)
{
    // The starting values all differ from the expected ones, so an output that the lookup forgot
    // to write would show up as "kept", 9 or true.
    std::string pack, album, name = "kept";
    int packIndex = 9, levelIndex = 9, storyline = 9;
    bool bonus = true, secret = true;
    ASSERT_TRUE(GameSettings::packAndLevelInfoFromLevelFilename("/Levels/caverns/long_drop", pack, packIndex, album,
                                                                name, levelIndex, storyline, bonus, secret, {}));
    EXPECT_EQ(pack, "LP_CAVERNS");
    // Pack and level indices count from zero: long_drop is the second level of the second pack, so
    // both are 1.
    EXPECT_EQ(packIndex, 1);
    EXPECT_EQ(album, "Caverns");
    EXPECT_EQ(name, "Long Drop");
    EXPECT_EQ(levelIndex, 1);
    EXPECT_EQ(storyline, 0);
    EXPECT_FALSE(bonus);
    EXPECT_FALSE(secret);

    // The secret pack is unnumbered (PackType 1, negative ID).
    ASSERT_TRUE(select("/Levels/fist_full_of_nothing"));
    EXPECT_TRUE(GameSettings::currentLevelIsSecret);
    EXPECT_EQ(GameSettings::currentLevelPackIndex, -1);
    EXPECT_EQ(GameSettings::levelShorthand(GameSettings::currentLevelPackIndex, GameSettings::currentLevelIndex, 0,
                                           false, false),
              "");

    EXPECT_FALSE(GameSettings::packAndLevelInfoFromLevelFilename("/Levels/nowhere", pack, packIndex, album, name,
                                                                 levelIndex, storyline, bonus, secret, {}));
    // Restricted to a storyline that lacks the level.
    EXPECT_FALSE(GameSettings::packAndLevelInfoFromLevelFilename("/Levels/caverns/long_drop", pack, packIndex, album,
                                                                 name, levelIndex, storyline, bonus, secret, {1}));
}

// The order of the storyline list decides, not the order of the rows. The LP_SLUDGE copy is
// inserted first but has the higher ID, and swapping {1, 0} for {0, 1} swaps the pack found, so
// neither insertion order nor ID can explain the result.
TEST_F(KesselGameSettingsTest, LevelInTwoStorylinesIsFoundInTheFirstListed)
{
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName) VALUES (22, 'Shared', '/Levels/shared', 'LP_SLUDGE')");
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName) VALUES (13, 'Shared', '/Levels/shared', 'LP_CAVERNS')");
    ASSERT_TRUE(select("/Levels/shared", {1, 0}));
    EXPECT_EQ(GameSettings::currentLevelPackName, "LP_SLUDGE");
    ASSERT_TRUE(select("/Levels/shared", {0, 1}));
    EXPECT_EQ(GameSettings::currentLevelPackName, "LP_CAVERNS");
}

// Separates two answers: unlockNextLevel tells whether it has just opened a level,
// nextLevelUnlockable whether the player may go on. They differ at the end of a pack and when the
// write fails.
TEST_F(KesselGameSettingsTest, UnlockingFollowsThePackOrder)
{
    ASSERT_TRUE(select("/Levels/puddles/first_drip"));
    EXPECT_TRUE(GameSettings::nextLevelUnlockable());
    EXPECT_TRUE(GameSettings::unlockNextLevel());
    EXPECT_EQ(unlocked("Down the Chute"), 1);
    // One call opens one level only; the level after the next stays locked.
    EXPECT_EQ(unlocked("Two Ways Round"), 0);

    // The next row is a bonus level: neither unlocked nor unlockable by the sequence.
    ASSERT_TRUE(select("/Levels/puddles/two_ways_round"));
    EXPECT_FALSE(GameSettings::unlockNextLevel());
    EXPECT_FALSE(GameSettings::nextLevelUnlockable());
    EXPECT_EQ(unlocked("Puddle Bonus"), 0);
    // Only a bonus level follows Two Ways Round, so it counts as the last level although it is not
    // the last row.
    EXPECT_TRUE(GameSettings::onLastLevelInPack());

    // On the bonus level itself nothing goes on.
    ASSERT_TRUE(select("/Levels/puddles/puddle_bonus"));
    EXPECT_TRUE(GameSettings::currentLevelIsBonus);
    EXPECT_FALSE(GameSettings::unlockNextLevel());
    EXPECT_FALSE(GameSettings::nextLevelUnlockable());

    // The last row of a pack: nothing to unlock, but going on is possible.
    ASSERT_TRUE(select("/Levels/caverns/long_drop"));
    EXPECT_FALSE(GameSettings::unlockNextLevel());
    EXPECT_TRUE(GameSettings::nextLevelUnlockable());

    // A save that refuses the write (a read-only copy, a full disk) is told as a failure.
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON LevelInfo BEGIN SELECT RAISE(ABORT, 'read only'); END");
    ASSERT_TRUE(select("/Levels/puddles/down_the_chute"));
    EXPECT_TRUE(GameSettings::nextLevelUnlockable());
    EXPECT_FALSE(GameSettings::unlockNextLevel());
    EXPECT_EQ(unlocked("Two Ways Round"), 0);
}

// Type 0 opens in sequence, and type 1 does so only while Available is 1. Type 2 is never opened
// by the sequence, yet the player may go on to it once it is already unlocked.
TEST_F(KesselGameSettingsTest, LevelTypesRefuseTheSequence)
{
    struct Case {
        int type;
        int available;
        int unlockedBefore;
        bool unlocks;
        bool unlockable;
        bool goesNext;
    };
    Case const cases[] = {
        {0, 1, 0, true, true, true},    {1, 0, 0, false, false, false}, {1, 1, 0, true, true, true},
        {2, 1, 0, false, false, false}, {2, 1, 1, false, true, true},
    };
    for (Case const& c : cases) {
        // Packs the case into one number for the failure output: type 2, available 1, unlocked 1
        // gives 211.
        SCOPED_TRACE(c.type * 100 + c.available * 10 + c.unlockedBefore);
        // Writes all three columns on each pass, because an unlock in an earlier case leaves
        // Unlocked at 1 and would change the answer for the next one.
        exec("UPDATE LevelInfo SET Type=?, Available=?, Unlocked=? WHERE Name='Down the Chute'",
             SqlArgs{c.type, c.available, c.unlockedBefore});
        // Goes back to the first level each time, since a successful goNextLevel has made Down the
        // Chute the current one.
        ASSERT_TRUE(select("/Levels/puddles/first_drip"));
        // Asked before unlockNextLevel, which may set the Unlocked column that this answer can
        // depend on.
        EXPECT_EQ(GameSettings::nextLevelUnlockable(), c.unlockable);
        EXPECT_EQ(GameSettings::unlockNextLevel(), c.unlocks);
        Ostra::ScreenManager::mPrepList.clear();
        EXPECT_EQ(GameSettings::goNextLevel(), c.goesNext);
        if (c.goesNext) {
            EXPECT_EQ(GameSettings::currentLevelName, "Down the Chute");
        }
    }
}

// The indices are First Drip 0, Down the Chute 1 (now a bonus) and Two Ways Round 2, so going on
// from 0 must land on 2.
TEST_F(KesselGameSettingsTest, NextLevelSkipsABonusRowInTheMiddle)
{
    // A bonus level ordered between two ordinary ones: the current index counts
    // it, so the next ordinary level is the one after it, not the one two on.
    exec("UPDATE LevelInfo SET IsBonus=1 WHERE Name='Down the Chute'");
    ASSERT_TRUE(select("/Levels/puddles/first_drip"));
    EXPECT_FALSE(GameSettings::onLastLevelInPack());
    ASSERT_TRUE(GameSettings::goNextLevel());
    EXPECT_EQ(GameSettings::currentLevelName, "Two Ways Round");
    EXPECT_EQ(GameSettings::currentLevelIndex, 2);
    ASSERT_FALSE(Ostra::ScreenManager::mPrepList.empty());
    // A reference into mPrepList, valid only while no further screen is queued and the list is not
    // cleared.
    Ostra::PropertyList const& pushed = Ostra::ScreenManager::mPrepList.back().properties;
    EXPECT_EQ(Ostra::ScreenManager::mPrepList.back().screenName, GameSettings::kPlayScreen);
    // The play screen gets the stored file name with ".png" added; the database keeps it without
    // the extension.
    EXPECT_EQ(pushed["Level"].asString(), "/Levels/puddles/two_ways_round.png");
}

// Checks which levels add to a storyline's stars, then how that count opens the next pack.
TEST_F(KesselGameSettingsTest, StarCountsAndPackUnlocks)
{
    exec("UPDATE LevelInfo SET Stars=3 WHERE PackName='LP_ONE'");  // 12, bonus included
    exec("UPDATE LevelInfo SET Stars=2 WHERE PackName IN ('LP_SLUDGE', 'LP_SECRET')");
    exec("UPDATE LevelInfo SET IgnoreInStarCount=1 WHERE Name='Two Ways Round'");
    // LP_ONE has four levels of 3 stars, 12 in all; leaving out Two Ways Round takes 3 away, which
    // makes 9.
    EXPECT_EQ(GameSettings::getStarCount(KesselConstants::ST_MUDLIN), 9);  // the secret pack (type 1) adds none
    EXPECT_EQ(GameSettings::getStarCount(KesselConstants::ST_GRUMBO), 2);
    // Each storyline counts its own packs only (not every level's).
    EXPECT_EQ(GameSettings::getStarCount(KesselConstants::ST_LOST), 0);
    exec("UPDATE LevelInfo SET Stars=3 WHERE PackName='LP_LOST'");  // its bonus included
    EXPECT_EQ(GameSettings::getStarCount(KesselConstants::ST_LOST), 9);
    EXPECT_EQ(GameSettings::getStarCount(KesselConstants::ST_MUDLIN), 9);
    // A storyline whose only pack is left out of the counts has no stars, not
    // the sum over every level of the game.
    exec("UPDATE LevelInfo SET Stars=3 WHERE PackName='LP_QUORREL'");
    EXPECT_EQ(GameSettings::getStarCount(KesselConstants::ST_QUORREL), 9);
    exec("UPDATE LevelPackInfo SET PackType=1 WHERE PackName='LP_QUORREL'");
    EXPECT_EQ(GameSettings::getStarCount(KesselConstants::ST_QUORREL), 0);

    // The odd value -7 shows whether packID was written: a refusal must leave it alone, a success
    // sets the ID of the pack that can open.
    int packID = -7;
    GameSettings::currentStoryline = KesselConstants::ST_MUDLIN;
    exec("UPDATE LevelPackInfo SET StarsRequired=12 WHERE PackName='LP_CAVERNS'");
    // The second argument counts as stars on top of those already stored: 9 + 2 = 11 falls short
    // of the 12 required, while 9 + 3 = 12 is just enough.
    EXPECT_FALSE(GameSettings::canUnlockNextLevelPack(packID, 2));
    EXPECT_EQ(packID, -7);
    EXPECT_TRUE(GameSettings::canUnlockNextLevelPack(packID, 3));
    EXPECT_EQ(packID, 1);
}

// "MoveToPack" n: pack n of the storyline, past its last pack the next
// storyline's first; a locked pack opens when its stars are earned.
TEST_F(KesselGameSettingsTest, MovingToAPackOpensItByStarsOrStaysWhereItWas)
{
    struct Case {
        char const* what;
        int storyline;
        int stars;  // of each puddles level
        int packNumber;
        bool moved;
        char const* pack;  // current pack afterwards
        int index;
        int storylineAfter;
        int cavernsUnlocked;
    };
    Case const cases[] = {
        {"caverns one star short", 0, 0, 1, false, "LP_ONE", 0, 0, 0},
        {"caverns with its three stars", 0, 1, 1, true, "LP_CAVERNS", 1, 0, 1},
        {"past the hero's last pack", 0, 0, 2, true, "LP_SLUDGE", 0, 1, 0},
        {"past the second character's pack: the Lost pack", 1, 0, 1, true, "LP_LOST", 0, 2, 0},
        {"past the last storyline", 3, 0, 5, false, "LP_ONE", 0, 0, 0},
        {"from a secret level (pack -1)", 0, 0, 0, true, "LP_ONE", 0, 0, 0},
        {"no pack -1", 0, 0, -1, false, "LP_ONE", 0, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A case that succeeds leaves the caverns open in the database, so the pack is locked
        // again before each case.
        exec("UPDATE LevelPackInfo SET Unlocked = 0 WHERE PackName = 'LP_CAVERNS'");
        // Bonus levels are left out here, so one star on each of the three ordinary puddles levels
        // earns exactly 3.
        exec("UPDATE LevelInfo SET Stars = ? WHERE PackName = 'LP_ONE' AND IsBonus = 0", SqlArgs{c.stars});
        // Each case starts from LP_ONE whatever its storyline, so a refused move can be recognised
        // by the pack and index staying as set here.
        GameSettings::currentLevelPackName = "LP_ONE";
        GameSettings::currentLevelPackIndex = 0;
        GameSettings::currentStoryline = static_cast<KesselConstants::StorylineType>(c.storyline);
        EXPECT_EQ(GameSettings::moveToPack(c.packNumber), c.moved);
        EXPECT_EQ(GameSettings::currentLevelPackName, c.pack);
        EXPECT_EQ(GameSettings::currentLevelPackIndex, c.index);
        if (c.moved) {
            EXPECT_EQ(static_cast<int>(GameSettings::currentStoryline), c.storylineAfter);
        }
        // Read from the database to show that only a move into the caverns opens them; moving past
        // them to another storyline leaves them locked.
        Ostra::DatabaseIterator caverns(kKey, "SELECT Unlocked FROM LevelPackInfo WHERE PackName = 'LP_CAVERNS'");
        ASSERT_TRUE(caverns.next());
        EXPECT_EQ(caverns.getIntAtIndex(0), c.cavernsUnlocked);
    }
}

// The result lists the time bonus, star score, drop score and their sum. A play time of 20 against
// a par of 25 gives 5 * 10 = 50 and 2 stars give 200, total 250. A time of 30 is over par and
// gives 0, not a negative bonus; 3 stars and 4 drops then add 300 + 40 = 340.
TEST_F(KesselGameSettingsTest, ScoresFromTimeStarsAndDrops)
{
    struct Case {
        int play, par, stars, drops;
        std::vector<int> expected;
    };
    Case const cases[] = {
        {30, 25, 3, 4, {0, 300, 40, 340}},
        {20, 25, 2, 0, {50, 200, 0, 250}},
        {0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(GameSettings::calculateScores(c.play, c.par, c.stars, c.drops), c.expected);
    }
}

// The method advances currentLevelIndex as well as the path, so repeated calls walk through the
// list.
TEST_F(KesselGameSettingsTest, NextLevelPathWrapsAndIgnoresAnEmptyList)
{
    std::string path = "unchanged";
    GameSettings::currentLevelIndex = -1;
    GameSettings::getNextLevelPath(path);
    EXPECT_EQ(path, "unchanged");

    GameSettings::mLevelList = {"a", "b", "c"};
    // From index 1 the first call moves to 2, "c"; the second runs past the end and starts over at
    // 0, "a".
    GameSettings::currentLevelIndex = 1;
    GameSettings::getNextLevelPath(path);
    EXPECT_EQ(path, "c");
    GameSettings::getNextLevelPath(path);
    EXPECT_EQ(path, "a");
    EXPECT_EQ(GameSettings::currentLevelIndex, 0);
    // An index beyond the list restarts at the first entry and is not reduced by a remainder: 41
    // modulo 3 would be 2, which is "c".
    GameSettings::currentLevelIndex = 40;  // stale index from a longer list
    GameSettings::getNextLevelPath(path);
    EXPECT_EQ(path, "a");
}

// A missing AllowFacebookPublishing row reads as -1, which keeps "never chosen" apart from a
// stored 0.
TEST_F(KesselGameSettingsTest, SettingsRows)
{
    EXPECT_FALSE(GameSettings::getCloudSyncSetting());
    exec("UPDATE Settings SET Value='1' WHERE Name='CloudSync'");
    EXPECT_TRUE(GameSettings::getCloudSyncSetting());

    EXPECT_EQ(GameSettings::getAllowFacebookPublishing(), -1);
    GameSettings::setAllowFacebookPublishing(1);  // the row is missing: stays missing
    EXPECT_EQ(GameSettings::getAllowFacebookPublishing(), -1);
    // With the row in place the same setter takes effect, so it updates an existing row and does
    // not add one.
    exec("INSERT INTO Settings (Name, Value) VALUES ('AllowFacebookPublishing', '0')");
    GameSettings::setAllowFacebookPublishing(1);
    EXPECT_EQ(GameSettings::getAllowFacebookPublishing(), 1);
}

TEST_F(KesselGameSettingsTest, QueriesUseTheirOwnKeyNotTheLowestOpenOne)
{
    // Another game's database open under a lower key must not be read or written.
    std::string const other = mDb.dir().file("other.db");
    // The second database holds the opposite CloudSync value and no LevelInfo table, so a query
    // sent to it would either return true or fail to find the level.
    ASSERT_TRUE(KesselTest::buildDatabase(other, "CREATE TABLE Settings (Name TEXT, Value TEXT);"
                                                 "INSERT INTO Settings VALUES ('CloudSync', '1');"));
    ASSERT_TRUE(DatabaseManager::openDatabase(other, 0));
    EXPECT_FALSE(GameSettings::getCloudSyncSetting());
    ASSERT_TRUE(select("/Levels/puddles/first_drip"));
    EXPECT_TRUE(GameSettings::unlockNextLevel());
    EXPECT_EQ(unlocked("Down the Chute"), 1);
}

TEST_F(KesselGameSettingsTest, QuotesInNamesAreValuesNotSql)
{
    // A doubled quote inside an SQL string stands for one quote, so the stored name is It's Wet.
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked) VALUES "
         "(5, 'It''s Wet', '/Levels/puddles/it''s_wet', 'LP_ONE', 1)");
    // Pasted into a WHERE clause as text, this name would make the condition true for every row.
    // The checks below that two other levels stay locked show that it is passed as a bound value.
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName) VALUES (6, 'x'' OR ''1''=''1', '/Levels/puddles/x', "
         "'LP_ONE')");
    ASSERT_TRUE(select("/Levels/puddles/it's_wet"));
    EXPECT_EQ(GameSettings::currentLevelName, "It's Wet");
    EXPECT_TRUE(GameSettings::unlockNextLevel());
    EXPECT_EQ(unlocked("x' OR '1'='1"), 1);
    EXPECT_EQ(unlocked("Two Ways Round"), 0);
    EXPECT_EQ(unlocked("Down the Chute"), 0);
}

// The return value is the challenge's ID, or -1 for none. The two flags are separate: the first
// tells whether the challenge can be played, the second whether to show it at all.
TEST_F(KesselGameSettingsTest, ChallengesOfTheSecondCharacter)
{
    bool available = false;
    bool offer = false;
    EXPECT_EQ(GameSettings::getChallengeForLevel("/Levels/puddles/down_the_chute", available, offer), 1);
    EXPECT_TRUE(available);
    EXPECT_TRUE(offer);
    EXPECT_EQ(GameSettings::getChallengeForLevel("/Levels/caverns/long_drop", available, offer), 2);
    EXPECT_FALSE(available);
    EXPECT_FALSE(offer);
    // With this setting on, a challenge that is not available is offered all the same; the ID
    // stays 2.
    exec("UPDATE Settings SET Value='1' WHERE Name='PresentUnavailableChallenges'");
    EXPECT_EQ(GameSettings::getChallengeForLevel("/Levels/caverns/long_drop", available, offer), 2);
    EXPECT_TRUE(offer);
    EXPECT_EQ(GameSettings::getChallengeForLevel("/Levels/nowhere", available, offer), -1);

    GameSettings::currentStoryline = KesselConstants::ST_QUORREL;
    // Set to true beforehand, so that a write of false by the call would be noticed.
    available = true;
    EXPECT_EQ(GameSettings::getChallengeForLevel("/Levels/caverns/long_drop", available, offer), -1);
    EXPECT_TRUE(available);  // untouched

    // An unknown challenge ID gives the text "ERR" and also leaves the flag as it was.
    EXPECT_EQ(GameSettings::getChallengeDescription(99, available), "ERR");
    EXPECT_TRUE(available);
}

// Starting a level as a challenge sends the challenge's requirements to the play screen and omits
// ChallengeAvailable, which is sent only when the level is played normally.
TEST_F(KesselGameSettingsTest, PlayingAChallengePassesItsRequirements)
{
    GameSettings::goPlayLevel("/Levels/puddles/down_the_chute", 1, {0});
    EXPECT_EQ(GameSettings::currentLevelChallengeID, 1);
    ASSERT_FALSE(Ostra::ScreenManager::mPrepList.empty());
    Ostra::PropertyList const& pushed = Ostra::ScreenManager::mPrepList.back().properties;
    EXPECT_EQ(pushed["LevelRequirements"].asString(), "bobbers:2 waitforwin:0");
    EXPECT_FALSE(pushed.keyExists("ChallengeAvailable"));

    // Emptied first, so that an empty list afterwards proves the missing level queued nothing.
    Ostra::ScreenManager::mPrepList.clear();
    GameSettings::goPlayLevel("/Levels/nowhere", -1, {});
    EXPECT_TRUE(Ostra::ScreenManager::mPrepList.empty());
    EXPECT_EQ(GameSettings::currentLevelName, "Down the Chute");
}

// Everything goPlayLevel does for a level found: the analytics event, the play
// screen's properties, the stack replaced behind the loading fade.
TEST_F(KesselGameSettingsTest, PlayingALevelAnnouncesItAndReplacesTheStackBehindTheFade)
{
    // Must exist before goPlayLevel is called, or the level event would be missed.
    Heard heard;
    Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC]["LOADING"] = "Loading";
    GameSettings::goPlayLevel("/Levels/puddles/down_the_chute", -1, {0});

    ASSERT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(heard.messages[0].mCategory, 16u);
    EXPECT_EQ(heard.messages[0].mID, 11);
    // Checks that the keys exist before reading them, so a missing one is reported by name.
    for (char const* key : {"Event", "Level"}) {
        ASSERT_TRUE(heard.messages[0].mProperties.keyExists(key)) << key;
    }
    EXPECT_EQ(heard.messages[0].mProperties["Event"].asString(), "LevelEvent");
    EXPECT_EQ(heard.messages[0].mProperties["Level"].asString(), "/Levels/puddles/down_the_chute");

    std::vector<Ostra::ScreenManager::ScreenOperationDetails> const& ops = Ostra::ScreenManager::mPrepList;
    // The order matters: the pop clears the old screens first, and the play screen is then pushed.
    // The other way round, the new screen would be popped as well.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].operation, Ostra::ScreenManager::SO_FORCE_POP);
    EXPECT_EQ(ops[1].operation, Ostra::ScreenManager::SO_PUSH);
    EXPECT_EQ(ops[1].screenName, 1u);
    Ostra::PropertyList const& pushed = ops[1].properties;
    EXPECT_EQ(pushed["Level"].asString(), "/Levels/puddles/down_the_chute.png");
    EXPECT_EQ(pushed["CameraSize"].asVector2(), Ostra::Vector2(64, 96));
    EXPECT_EQ(pushed["CameraPos"].asVector2(), Ostra::Vector2(0, 0));
    EXPECT_EQ(pushed["ChallengeAvailable"].asInt(), 1) << "the level offers its challenge";
    EXPECT_FALSE(pushed.keyExists("LevelRequirements"));

    ASSERT_EQ(Ostra::ScreenManager::mTransitions.size(), 1u);
    Ostra::Transition const& fade = *Ostra::ScreenManager::mTransitions.back();
    EXPECT_FLOAT_EQ(fade.mDuration, 0.5f);
    EXPECT_FLOAT_EQ(fade.mPauseLength, 0.1f);

    // The standard properties cover the pause and the text only. The exact count of six also
    // catches a property that is added without a check here.
    Ostra::PropertyList standard;
    GameSettings::setStandardFadeProperties(standard);
    EXPECT_EQ(standard.size(), 6u);
    for (std::string const& key : {Ostra::Transition::tk_pauseLength, Ostra::Transition::tk_fontName,
                                   Ostra::Transition::tk_fontColor, Ostra::Transition::tk_fontText,
                                   Ostra::Transition::tk_fontPos, Ostra::Transition::tk_fontScale}) {
        ASSERT_TRUE(standard.keyExists(key)) << key;
    }
    EXPECT_FLOAT_EQ(standard[Ostra::Transition::tk_pauseLength].asFloat(), 0.1f);
    EXPECT_EQ(standard[Ostra::Transition::tk_fontName].asString(), "outlined");
    EXPECT_TRUE(standard[Ostra::Transition::tk_fontColor].asColor() == Ostra::Color(34, 124, 158, 255));
    EXPECT_EQ(standard[Ostra::Transition::tk_fontText].asString(), "Loading");
    EXPECT_EQ(standard[Ostra::Transition::tk_fontPos].asVector2(), Ostra::Vector2(0.5f, 0.9f));
    EXPECT_FLOAT_EQ(standard[Ostra::Transition::tk_fontScale].asFloat(), 0.5f);

    EXPECT_EQ(GameSettings::currentLevelName, "Down the Chute");
    // Playing without a challenge stores -1, so the ID from an earlier challenge does not linger.
    EXPECT_EQ(GameSettings::currentLevelChallengeID, -1);
    EXPECT_EQ(GameSettings::currentStoryline, KesselConstants::ST_MUDLIN);
}

TEST_F(KesselGameSettingsTest, ASecretLevelPlaysWithoutNumbersAndAMissingOneChangesNothing)
{
    GameSettings::goPlayLevel("/Levels/fist_full_of_nothing", -1, {});
    EXPECT_TRUE(GameSettings::currentLevelIsSecret);
    EXPECT_EQ(GameSettings::currentLevelPackIndex, -1);
    EXPECT_EQ(GameSettings::currentLevelIndex, -1);
    EXPECT_EQ(GameSettings::currentLevelPackName, "LP_SECRET");

    // The secret level has queued its own screens, and the receiver is created only after its
    // event, so what is seen from here on comes from the missing level alone.
    Ostra::ScreenManager::mPrepList.clear();
    Heard heard;
    testing::internal::CaptureStderr();
    int const severity = Ostra::Logger::mMinimalSeverityToLog;
    // The threshold is set so that errors are logged whatever it was before, and it is put back
    // right after the call, before any check can fail.
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    GameSettings::goPlayLevel("/Levels/nowhere", -1, {});
    Ostra::Logger::mMinimalSeverityToLog = severity;
    std::string const log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[ZKT] ERROR:Level file not found when trying to play: filename /Levels/nowhere"),
              std::string::npos)
        << log;
    EXPECT_TRUE(heard.messages.empty());
    EXPECT_TRUE(Ostra::ScreenManager::mPrepList.empty());
    // The secret level is still the current one: a failed start changes no state.
    EXPECT_EQ(GameSettings::currentLevelPackName, "LP_SECRET");
}

TEST_F(KesselGameSettingsTest, LevelStartAndMainMenuMessagesAndScreens)
{
    ASSERT_TRUE(select("/Levels/caverns/long_drop"));
    // The fixture's select does not fill this field, and levelStarted sends it as LevelPackID.
    GameSettings::currentLevelPackFacebookName = "Caverns";
    Heard heard;
    GameSettings::levelStarted();
    ASSERT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(heard.messages[0].mCategory, 16u);
    EXPECT_EQ(heard.messages[0].mID, 86);
    ASSERT_TRUE(heard.messages[0].mProperties.keyExists("LevelID"));
    ASSERT_TRUE(heard.messages[0].mProperties.keyExists("LevelPackID"));
    // The message counts levels from one, so long_drop with index 1 is sent as 2.
    EXPECT_EQ(heard.messages[0].mProperties["LevelID"].asInt(), 2);
    EXPECT_EQ(heard.messages[0].mProperties["LevelPackID"].asString(), "Caverns");

    for (bool first : {true, false}) {
        Ostra::ScreenManager::mPrepList.clear();
        GameSettings::goMainMenu(first);
        std::vector<Ostra::ScreenManager::ScreenOperationDetails> const& ops = Ostra::ScreenManager::mPrepList;
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0].operation, Ostra::ScreenManager::SO_FORCE_POP);
        EXPECT_EQ(ops[1].screenName, 3u);
        // FirstLoad is left out altogether on later visits and is not sent as 0, so its presence
        // alone carries the meaning.
        EXPECT_EQ(ops[1].properties.keyExists("FirstLoad"), first);
        if (first) {
            EXPECT_EQ(ops[1].properties["FirstLoad"].asInt(), 1);
        }
    }
}

// The text comes from the current language's dictionary, and the availability flag is written for
// true and for false.
TEST_F(KesselGameSettingsTest, AChallengeDescriptionIsItsLocalisedTextAndAvailability)
{
    auto& english = Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC];
    english["CHALLENGE_SAVE_TWO"] = "Save two bobbers";
    english["CHALLENGE_NO_DIG"] = "Do not dig";
    bool available = false;
    EXPECT_EQ(GameSettings::getChallengeDescription(1, available), "Save two bobbers");
    EXPECT_TRUE(available);
    EXPECT_EQ(GameSettings::getChallengeDescription(2, available), "Do not dig");
    EXPECT_FALSE(available);
}

// The label is built from parts. Pack 1 and level 2 give "2-3", the challenge storyline puts its
// letter in front, a bonus replaces the pack number with its own letter, and the word goes before
// all of it. The dictionary entries end in blanks on purpose: these must be trimmed, or "G2-3"
// would have a gap.
TEST_F(KesselGameSettingsTest, LevelShorthandsOfTheChallengeStorylineAndBonusLevels)
{
    auto& english = Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC];
    english["GRUMBO_LEVEL_ABR"] = "G  ";
    english["BONUS_LEVEL_ABR"] = "B ";
    english["LEVEL"] = "Level";
    struct Case {
        int pack, level, storyline;
        bool bonus, word;
        char const* expected;
    } const cases[] = {
        {1, 2, KesselConstants::ST_GRUMBO, false, false, "G2-3"},
        {1, 2, KesselConstants::ST_MUDLIN, true, false, "B-3"},
        {1, 2, KesselConstants::ST_GRUMBO, true, false, "B-G3"},
        {1, 2, KesselConstants::ST_MUDLIN, false, true, "Level 2-3"},
        {1, 2, KesselConstants::ST_GRUMBO, true, true, "Level B-G3"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(GameSettings::levelShorthand(c.pack, c.level, c.storyline, c.bonus, c.word), c.expected);
    }
}

TEST_F(KesselGameSettingsTest, LevelShorthandLabels)
{
    EXPECT_EQ(GameSettings::levelShorthand(0, 4, 0, false, false), "1-5");
    // A negative pack or level means there is no number, and the label is then empty instead of
    // "0-5" or "1-0".
    EXPECT_EQ(GameSettings::levelShorthand(-1, 4, 0, false, false), "");
    EXPECT_EQ(GameSettings::levelShorthand(0, -1, 0, false, false), "");
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_JAPANESE;
    // Japanese uses its own separator instead of the hyphen. The literal is split before "3"
    // because a hex escape takes in every hex digit that follows, so the 3 would become part of
    // it.
    EXPECT_EQ(GameSettings::levelShorthand(1, 2, 0, false, false), "2\xEF\xBD\x9E" "3");
}

// The last listed language wraps to the first, and one that is not in the list also goes to the
// first, so the cycle can be entered from anywhere.
TEST_F(KesselGameSettingsTest, LanguageCycleStoresTheChoice)
{
    struct Case {
        Ostra::Language from;
        Ostra::Language to;
    };
    Case const cases[] = {
        {Ostra::LANGUAGE_ENGLISH_NTSC, Ostra::LANGUAGE_FRENCH_NTSC},
        {Ostra::LANGUAGE_GERMAN, Ostra::LANGUAGE_DUTCH},
        {Ostra::LANGUAGE_RUSSIAN, Ostra::LANGUAGE_ENGLISH_NTSC},
        {Ostra::LANGUAGE_ENGLISH_PAL, Ostra::LANGUAGE_ENGLISH_NTSC},  // not listed
    };
    for (Case const& c : cases) {
        Ostra::TextManager::mCurrentLanguage = c.from;
        GameSettings::nextLanguage();
        EXPECT_EQ(Ostra::TextManager::mCurrentLanguage, c.to);
        // Reads the stored choice back after each step, which shows that the row follows the
        // language in use and is not just written once.
        Ostra::DatabaseIterator it(kKey, "EventStringValue", "PlayerData", "EventName='PreferredLanguage'");
        ASSERT_TRUE(it.next());
        EXPECT_EQ(it.getStringAtIndex(0), Ostra::TextManager::languageToString(c.to));
    }
    Ostra::Language korean = Ostra::LANGUAGE_KOREAN;
    Ostra::Language polish = Ostra::LANGUAGE_POLISH;
    EXPECT_TRUE(GameSettings::languageIsSupported(korean));
    EXPECT_FALSE(GameSettings::languageIsSupported(polish));
}

// An empty suffix adds nothing, not even the underscore; otherwise the name and suffix are joined
// by one.
TEST_F(KesselGameSettingsTest, SuffixesAndFluidTextureFiles)
{
    EXPECT_EQ(GameSettings::appendTheme("menu_bg"), "menu_bg");
    GameSettings::themeSuffix = "WINTER_2011";
    EXPECT_EQ(GameSettings::appendTheme("menu_bg"), "menu_bg_WINTER_2011");
    EXPECT_EQ(GameSettings::appendBobberSuffix("bobber"), "bobber");
    GameSettings::bobberSuffix = "gold";
    EXPECT_EQ(GameSettings::appendBobberSuffix("bobber"), "bobber_gold");

    auto const low = GameSettings::fluidTextureFiles(128);
    ASSERT_EQ(low.size(), 5u);
    // Starts at 1 because entry 0 has a steam colour texture of its own; the other four share
    // theirs and differ in their overlays.
    for (int fluid = 1; fluid < 5; ++fluid) {
        EXPECT_EQ(low[fluid].colorTexture, "/Textures/water_color_gpu1.png");
        EXPECT_EQ(low[fluid].alphaTexture, "/Textures/water_alpha.png");
    }
    EXPECT_EQ(low[3].overlayTexture, "/Textures/water_color.png");
    EXPECT_EQ(low[2].overlayTexture, "/Textures/water_color_ooze.png");
    EXPECT_EQ(low[0].colorTexture, "/Textures/steam_color.png");
    EXPECT_EQ(GameSettings::fluidTextureFiles(256)[1].overlayTexture, "/Textures/water_color.png");
}

}  // namespace
