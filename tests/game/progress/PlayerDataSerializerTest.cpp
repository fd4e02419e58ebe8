// The four cloud texts: built from a seeded save database, read back into
// another, and merged so that nothing is ever lowered, nothing that the
// database lacks is created, and loosely written entries are read as far as
// they go.
#include "game/progress/PlayerDataSerializer.h"

#include "SaveDatabaseFixture.h"

#include "Ostra/Data/AchievementManager.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace ProgressTest;
using Tarrow::PlayerDataSerializer;

namespace {

// A little progress on top of the seed.
char const* const kProgress =
    "UPDATE LevelInfo SET Stars = 3, TimesFinished = 7, BestScore = 2450 WHERE Name = 'First Drops';"
    "UPDATE LevelInfo SET Stars = 1, Unlocked = 1, TimesFinished = 2, BestScore = 800, CollectibleFound = 'shell' "
    "WHERE Name = 'Pebble Path';"
    "UPDATE LevelPackInfo SET Unlocked = 1 WHERE PackName = 'LP_CAVERNS';"
    "UPDATE Achievements SET PercentComplete = 100 WHERE ID = 'ACH_PERSISTENCE';"
    "UPDATE CollectibleInfo SET Unlocked = 1 WHERE BaseName = 'shell'";

// An entry is a name, a colon and one letter, with capital U for unlocked. Entries are ordered by
// name and not by table ID: LP_SECRET has the lowest ID of the packs but comes fifth here.
char const* const kPacksText = "LP_BONUS:u;LP_CAVERNS:U;LP_MIRROR:u;LP_ONE:U;LP_SECRET:u;MORE_LUMORA:U;";
// The fields are stars, unlocked flag, times finished, best score and collectible. Pebble
// Path:1,U,2,800,shell has all five filled; the comma before a semicolon elsewhere means an empty
// collectible.
char const* const kLevelsText =
    "Bubbling Over:0,u,0,0,;Deep Well:0,U,0,0,;Dripstone:0,u,0,0,;First Drops:3,U,7,2450,;"
    "Gift Grotto:0,u,0,0,;Hidden Spring:0,U,0,0,;Low Ceiling:0,u,0,0,;Midwinter Melt:0,u,0,0,;"
    "Paddle Pool:0,u,0,0,;Pebble Path:1,U,2,800,shell;Side Channel:0,u,0,0,;Steam Vent:0,u,0,0,;"
    "Stolen Reflection:0,u,0,0,;Stone Lid:0,u,0,0,;Windswept Pool:0,u,0,0,;";
// Achievement progress is sent in steps from 0 to 255, so the 100 percent that kProgress gives
// ACH_PERSISTENCE appears as 255.
char const* const kAchievementsText =
    "ACH_FIRST_FILE:0;ACH_LP_ONE:0;ACH_ONE_BONUS:0;ACH_PERSISTENCE:255;ACH_TRIGOBLIN_LP_ONE:0;";
// The first letter stands for found and the second for viewed, a capital meaning yes. kProgress
// unlocks shell without marking it viewed, hence "Uv".
char const* const kCollectiblesText = "lantern:uv;pebble:uv;shell:Uv;";

// Two stores are compared throughout: the serializer's static maps and the save database. A merge
// can change either one without the other, so the tests look at the maps, the rows and the
// returned flag separately.
class PlayerDataSerializerTest : public SaveDatabaseTest {
protected:
    void SetUp() override
    {
        // The base class must run first: it resets the singletons and adds the content path under
        // which openSeededDatabase finds the seed script.
        SaveDatabaseTest::SetUp();
        PlayerDataSerializer::resetAll();
        // The threshold is global, so it is saved here and put back in TearDown. A test may
        // therefore change it midway without restoring it.
        mMinimalSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_WARN;
        openSeededDatabase();
    }

    void TearDown() override
    {
        // The maps are static and would carry this test's records into the next one.
        PlayerDataSerializer::resetAll();
        Ostra::Logger::mMinimalSeverityToLog = mMinimalSeverity;
        SaveDatabaseTest::TearDown();
    }

    // A new save database from the seed, in place of the open one.
    void reopenSeededDatabase()
    {
        // The connection is closed before its file is removed, and the file must be gone before
        // seeding, because openSeededDatabase would otherwise open the old database and run the
        // seed over it. The serializer's maps are left alone; a caller that wants them empty
        // resets them itself.
        Ostra::DatabaseManager::closeAllDatabases();
        std::remove(mDir.file(Tarrow::DB::kSaveDatabaseFile).c_str());
        openSeededDatabase();
    }

    // The seed with kProgress, merged into empty maps.
    void loadProgress()
    {
        // The progress is written straight to the rows, behind the serializer's back, so the maps
        // know of it only after the local merge below.
        exec(kProgress);
        PlayerDataSerializer::resetAll();
        PlayerDataSerializer::initAndMergeLocalInfo();
    }

    static std::string level(std::string const& name)
    {
        return value("SELECT Stars || '|' || Unlocked || '|' || TimesFinished || '|' || BestScore || '|' || "
                     "CollectibleFound FROM LevelInfo WHERE Name = '" +
                     name + "'");
    }

    // SQLite counts the rows changed since the connection was opened, including updates that write
    // the value already there. Only the difference between two readings on the same connection
    // means anything; reopening the database starts the count again.
    static int totalChanges() { return sqlite3_total_changes(Ostra::DatabaseManager::getConnection(1000)); }

    int mMinimalSeverity = 0;
};

TEST_F(PlayerDataSerializerTest, TheFourTextsTravelFromOneDatabaseToAnother)
{
    EXPECT_EQ(PlayerDataSerializer::serializeCollectibleInfo(), "");  // empty maps, empty texts
    loadProgress();
    std::string const packs = PlayerDataSerializer::serializeLevelPackInfo();
    std::string const levels = PlayerDataSerializer::serializeLevelInfo();
    std::string const achievements = PlayerDataSerializer::serializeAchievementInfo();
    std::string const collectibles = PlayerDataSerializer::serializeCollectibleInfo();
    EXPECT_EQ(packs, kPacksText);
    EXPECT_EQ(levels, kLevelsText);
    EXPECT_EQ(achievements, kAchievementsText);
    EXPECT_EQ(collectibles, kCollectiblesText);

    // Another device: a fresh seed, maps empty. The texts raise it to the same progress.
    reopenSeededDatabase();
    PlayerDataSerializer::resetAll();
    // The result is true because the fresh seed lacks this progress, so the texts have something
    // to raise.
    EXPECT_TRUE(PlayerDataSerializer::mergeRemoteInfo(packs, levels, achievements, collectibles));
    EXPECT_EQ(level("First Drops"), "3|1|7|2450|");
    EXPECT_EQ(level("Pebble Path"), "1|1|2|800|shell");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelPackInfo WHERE PackName = 'LP_CAVERNS'"), "1");
    // The step 255 is turned back into a percentage in floating point, so the value is compared
    // with a tolerance.
    EXPECT_NEAR(std::stof(value("SELECT PercentComplete FROM Achievements WHERE ID = 'ACH_PERSISTENCE'")), 100.0f,
                1e-4f);
    // The two flags are joined without a separator: "10" is unlocked but not viewed.
    EXPECT_EQ(value("SELECT Unlocked || HasViewed FROM CollectibleInfo WHERE BaseName = 'shell'"), "10");

    // Read back from that database, the texts are what was sent.
    PlayerDataSerializer::resetAll();
    // The maps were emptied just before, so the texts that follow can only come from what the
    // merge wrote to the rows.
    EXPECT_TRUE(PlayerDataSerializer::initAndMergeLocalInfo());
    EXPECT_EQ(PlayerDataSerializer::serializeLevelPackInfo(), packs);
    EXPECT_EQ(PlayerDataSerializer::serializeLevelInfo(), levels);
    EXPECT_EQ(PlayerDataSerializer::serializeAchievementInfo(), achievements);
    EXPECT_EQ(PlayerDataSerializer::serializeCollectibleInfo(), collectibles);
}

TEST_F(PlayerDataSerializerTest, LevelEntriesOnlyRaiseAndAreReadAsFarAsTheyGo)
{
    struct Case {
        char const* what;
        char const* text;
        char const* name;
        char const* row;  // Stars|Unlocked|TimesFinished|BestScore|CollectibleFound after the merge
        bool changed;
    };
    // Each field is merged for itself. First Drops holds 3|1|7|2450, and the entry 1,U,0,3000
    // leaves stars at 3 and finishes at 7 but lifts the score to 3000. A collectible is taken only
    // where none is recorded. Numbers may be octal or hexadecimal, so 010 is 8 and 0x3 is 3, and a
    // value that does not fit its field counts as 0, which can raise nothing.
    Case const cases[] = {
        {"higher stars taken", "Pebble Path:3,U,2,800,;", "Pebble Path", "3|1|2|800|shell", true},
        {"lower stars ignored, higher score taken", "First Drops:1,U,0,3000,;", "First Drops", "3|1|7|3000|", true},
        {"nothing higher", "First Drops:2,u,7,2450,;", "First Drops", "3|1|7|2450|", false},
        {"locked level unlocked with its collectible", "Steam Vent:2,U,1,500,shell;", "Steam Vent", "2|1|1|500|shell", true},
        {"filled collectible kept", "Pebble Path:1,U,2,800,lantern;", "Pebble Path", "1|1|2|800|shell", false},
        {"any collectible name recorded", "Steam Vent:0,u,0,0,unicorn;", "Steam Vent", "0|0|0|0|unicorn", true},
        {"four fields", "Steam Vent:1,U,3,10;", "Steam Vent", "1|1|3|10|", true},
        {"a sixth field ignored", "Steam Vent:2,U,1,1,shell,x;", "Steam Vent", "2|1|1|1|shell", true},
        {"good entry among bad ones", "garbage;;Steam Vent:2,U,1,1,;x:y:z;", "Steam Vent", "2|1|1|1|", true},
        {"stars above three kept", "Steam Vent:4,U,1,1,;", "Steam Vent", "4|1|1|1|", true},
        {"only the first letter of the flag", "Steam Vent:2,Unlocked,1,1,;", "Steam Vent", "2|1|1|1|", true},
        {"another flag letter is locked", "Steam Vent:3,X,1,1,;", "Steam Vent", "3|0|1|1|", true},
        {"leading blank", "Steam Vent: 2,U,1,1,;", "Steam Vent", "2|1|1|1|", true},
        {"hexadecimal", "Steam Vent:0x3,U,1,1,;", "Steam Vent", "3|1|1|1|", true},
        {"octal", "Steam Vent:1,U,010,1,;", "Steam Vent", "1|1|8|1|", true},
        {"digits up to a letter", "Steam Vent:2x,U,1,1,;", "Steam Vent", "2|1|1|1|", true},
        {"a non-numeric count reads 0", "Steam Vent:2,U,x,500,;", "Steam Vent", "2|1|0|500|", true},
        {"negative stars read 0", "Steam Vent:-1,U,1,1,;", "Steam Vent", "0|1|1|1|", true},
        {"stars past 8 bits read 0", "Steam Vent:300,u,0,0,;", "Steam Vent", "0|0|0|0|", false},
        {"a negative count reads 0", "Steam Vent:3,U,-1,1,;", "Steam Vent", "3|1|0|1|", true},
        {"a count past int reads 0", "Steam Vent:3,U,1,2147483648,;", "Steam Vent", "3|1|1|0|", true},
        {"a count past 64 bits reads 0", "Steam Vent:3,U,1,99999999999999999999,;", "Steam Vent", "3|1|1|0|", true},
        {"three fields", "Steam Vent:3,U,1;", "Steam Vent", "0|0|0|0|", false},
        {"no value", "Steam Vent;", "Steam Vent", "0|0|0|0|", false},
        {"two colons", "Steam Vent:3:U,1,1,;", "Steam Vent", "0|0|0|0|", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A merge leaves its mark in both rows and maps, so each case starts from a new seed with
        // the same progress. Otherwise the Steam Vent cases would build on one another and the
        // lower ones would report no change.
        reopenSeededDatabase();
        loadProgress();
        std::string const levelsBefore = value("SELECT count(*) FROM LevelInfo");
        std::string const name = c.name;
        // The flag tells whether the entry raised anything, not whether it could be read: stars of
        // 300 read as 0 and, with nothing else set, give false.
        EXPECT_EQ(PlayerDataSerializer::deserializeAndMergeLevelInfo(c.text), c.changed);
        EXPECT_EQ(level(name), c.row);
        // An entry may update a level's row but must not add one.
        EXPECT_EQ(value("SELECT count(*) FROM LevelInfo"), levelsBefore);
        // The untouched levels keep their progress.
        if (name != "First Drops") {
            EXPECT_EQ(level("First Drops"), "3|1|7|2450|");
        }
    }
}

TEST_F(PlayerDataSerializerTest, NamesWithoutARowOnlyJoinTheMapAndNothingIsReported)
{
    loadProgress();
    // At debug level even a minor message would reach the captured output, so an empty log below
    // means that nothing at all was reported.
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_DEBUG;
    int const before = totalChanges();
    bool changed = false;
    std::string const log = OstraTest::captureStderr([&] {
        changed = PlayerDataSerializer::deserializeAndMergeLevelInfo(
            ":3,U,1,1,;Steam\x01Vent:3,U,1,1,;x:y:z;Steam Vent;;Nowhere:3,U,9,9,;");
    });
    // True although no row changes: names new to the map count as a change by themselves.
    EXPECT_TRUE(changed);
    EXPECT_EQ(log, "");
    EXPECT_EQ(totalChanges(), before);
    // An empty name before the colon is accepted as a key like any other.
    EXPECT_EQ(PlayerDataSerializer::mLevelInfo.count(""), 1u);
    EXPECT_EQ(PlayerDataSerializer::mLevelInfo.at("Steam\x01Vent").stars, 3);
    EXPECT_EQ(PlayerDataSerializer::mLevelInfo.at("Nowhere").bestScore, 9u);
    // The real Steam Vent stays as seeded, since its own entry has no value and the one with three
    // stars has a control character in its name.
    EXPECT_EQ(level("Steam Vent"), "0|0|0|0|");
}

TEST_F(PlayerDataSerializerTest, ShortLevelEntriesLowerNothingButGiveTheNameARecord)
{
    exec(kProgress);
    // Maps empty: a pull before the first local merge.
    int const before = totalChanges();
    // The entry for First Drops has three fields, one short of the four needed, so its three stars
    // are not read. The call still returns true, because both names are new to the map.
    EXPECT_TRUE(PlayerDataSerializer::deserializeAndMergeLevelInfo("First Drops:3,U,1;Nowhere:;"));
    EXPECT_EQ(totalChanges(), before) << "a record of nothing raises no row";
    EXPECT_EQ(level("First Drops"), "3|1|7|2450|");
    // The map now says less than the database, with zeros for a level that has three stars there.
    // The local merge below is what brings the two together.
    EXPECT_EQ(PlayerDataSerializer::serializeLevelInfo(), "First Drops:0,u,0,0,;Nowhere:0,u,0,0,;");
    // The local merge then raises the short record to what the database holds.
    PlayerDataSerializer::initAndMergeLocalLevelInfo();
    EXPECT_EQ(PlayerDataSerializer::mLevelInfo.at("First Drops").bestScore, 2450u);
    // Known names: nothing moves.
    EXPECT_FALSE(PlayerDataSerializer::deserializeAndMergeLevelInfo("First Drops:1;Nowhere:;"));
}

TEST_F(PlayerDataSerializerTest, PackAndCollectibleFlagsOnlyRise)
{
    loadProgress();
    // LP_ONE:u cannot lock a pack that is open, and LP_BONUS:Uu unlocks because only the first
    // letter is read.
    EXPECT_TRUE(
        PlayerDataSerializer::deserializeAndMergeLevelPackInfo("LP_SECRET:U;LP_NOWHERE:U;LP_ONE:u;LP_BONUS:Uu;"));
    // LP_CAVERNS is open from kProgress and not from this text. LP_MIRROR, which neither mentions,
    // shows that other packs stay locked.
    EXPECT_EQ(column("SELECT PackName || Unlocked FROM LevelPackInfo ORDER BY ID"),
              (std::vector<std::string>{"LP_SECRET1", "LP_ONE1", "LP_CAVERNS1", "LP_MIRROR0", "LP_BONUS1",
                                        "MORE_LUMORA1"}));
    EXPECT_EQ(value("SELECT count(*) FROM LevelPackInfo"), "6");
    EXPECT_TRUE(PlayerDataSerializer::mLevelPackInfo.at("LP_NOWHERE").unlocked);  // kept for the cloud only

    // Found but not viewed, then viewed elsewhere: only HasViewed is written.
    int const before = totalChanges();
    // The small u does not take back that shell was found; only the capital V has something to
    // raise.
    EXPECT_TRUE(PlayerDataSerializer::deserializeAndMergeCollectibleInfo("shell:uV;"));
    EXPECT_EQ(totalChanges() - before, 1);
    EXPECT_EQ(value("SELECT Unlocked || HasViewed FROM CollectibleInfo WHERE BaseName = 'shell'"), "11");

    // The first letter says found, the second viewed; the rest is ignored.
    EXPECT_TRUE(PlayerDataSerializer::deserializeAndMergeCollectibleInfo("pebble:UVx;lantern:U;"));
    EXPECT_EQ(value("SELECT Unlocked || HasViewed FROM CollectibleInfo WHERE BaseName = 'pebble'"), "11");
    EXPECT_EQ(value("SELECT Unlocked || HasViewed FROM CollectibleInfo WHERE BaseName = 'lantern'"), "10");
}

TEST_F(PlayerDataSerializerTest, AchievementProgressRisesInSteps)
{
    exec("UPDATE Achievements SET PercentComplete = 50 WHERE ID = 'ACH_ONE_BONUS'");
    // The manager loads its own copy of the achievements, so the row is set to 50 percent before
    // this. The check on getAchievement further down reads that copy and not the table.
    Ostra::AchievementManager::getInstancePtr()->loadAchievements(1000, "Achievements");
    PlayerDataSerializer::initAndMergeLocalInfo();
    // 50 percent of 255 is 127.5, and the fraction is cut off.
    EXPECT_EQ(PlayerDataSerializer::mAchievementInfo.at("ACH_ONE_BONUS").progress, 127);

    // 127 is what the database holds already.
    int const before = totalChanges();
    // Step 127 is only about 49.8 percent, less than the 50 in the row, but as a step it equals
    // the map's value, so nothing is written and the row keeps its exact 50.
    EXPECT_FALSE(PlayerDataSerializer::deserializeAndMergeAchievementInfo("ACH_ONE_BONUS:127;"));
    EXPECT_EQ(totalChanges(), before);

    EXPECT_TRUE(PlayerDataSerializer::deserializeAndMergeAchievementInfo("ACH_ONE_BONUS:128;ACH_NOWHERE:200;"));
    float const percent = std::stof(value("SELECT PercentComplete FROM Achievements WHERE ID = 'ACH_ONE_BONUS'"));
    // 128 / 255 is 0.50196, the first step above what the database held.
    EXPECT_NEAR(percent, 50.196f, 0.001f);
    Ostra::Achievement const* reported = Ostra::AchievementManager::getInstancePtr()->getAchievement("ACH_ONE_BONUS");
    // An assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(reported, nullptr);
    EXPECT_NEAR(reported->percentComplete, 50.196f, 0.001f);
    // ACH_NOWHERE counted towards the change above but got no row.
    EXPECT_EQ(value("SELECT count(*) FROM Achievements"), "5");

    // Lower later, negative or past 8 bits: nothing moves.
    EXPECT_FALSE(PlayerDataSerializer::deserializeAndMergeAchievementInfo("ACH_ONE_BONUS:3;"));
    // 256 is one past the largest step and is not taken, nor is it cut down to 255.
    EXPECT_FALSE(PlayerDataSerializer::deserializeAndMergeAchievementInfo("ACH_ONE_BONUS:-1;ACH_ONE_BONUS:256;"));
    EXPECT_EQ(PlayerDataSerializer::mAchievementInfo.at("ACH_ONE_BONUS").progress, 128);
    // A sign is read as "%i" reads it.
    EXPECT_TRUE(PlayerDataSerializer::deserializeAndMergeAchievementInfo("ACH_ONE_BONUS:+200;"));
    EXPECT_EQ(PlayerDataSerializer::mAchievementInfo.at("ACH_ONE_BONUS").progress, 200);
}

TEST_F(PlayerDataSerializerTest, ProgressAndPercentConvertBothWays)
{
    EXPECT_EQ(PlayerDataSerializer::progressFromPercent(100.0f), 255);
    // 127.5 loses its fraction. Rounding up to 128 would make a local 50 percent look higher than
    // the same progress sent as 127.
    EXPECT_EQ(PlayerDataSerializer::progressFromPercent(50.0f), 127);
    EXPECT_EQ(PlayerDataSerializer::progressFromPercent(0.0f), 0);
    // 150 percent gives 382.5, cut to 382, and 382 - 256 leaves 126. Percentages above 100 wrap
    // round and are not held at 255.
    EXPECT_EQ(PlayerDataSerializer::progressFromPercent(150.0f), 126);  // 382 in 8 bits
    // NaN needs an answer of its own, since converting it to an integer is undefined in C++.
    EXPECT_EQ(PlayerDataSerializer::progressFromPercent(std::numeric_limits<float>::quiet_NaN()), 0);
    // The counter is an int because a uint8_t could never pass 255 and the loop would not end.
    // Every step is tried, since a percentage that came out slightly low would be cut to the step
    // below, and progress would then shrink on each trip.
    for (int progress = 0; progress <= 255; ++progress) {
        uint8_t const p = static_cast<uint8_t>(progress);
        EXPECT_EQ(PlayerDataSerializer::progressFromPercent(PlayerDataSerializer::percentFromProgress(p)), p);
    }
}

TEST_F(PlayerDataSerializerTest, TheSameTextTwiceChangesNothingTheSecondTime)
{
    loadProgress();
    std::string const levels = "Steam Vent:2,U,4,900,shell;Dripstone:1,u,1,10,;First Drops:1,u,1,1,;";
    EXPECT_TRUE(PlayerDataSerializer::mergeRemoteInfo("LP_SECRET:U;", levels, "ACH_ONE_BONUS:9;", "lantern:UV;"));
    int const before = totalChanges();
    // The unchanged row count below says more than the false result: it also rules out updates
    // that rewrite equal values.
    EXPECT_FALSE(PlayerDataSerializer::mergeRemoteInfo("LP_SECRET:U;", levels, "ACH_ONE_BONUS:9;", "lantern:UV;"));
    EXPECT_EQ(totalChanges(), before);
}

TEST_F(PlayerDataSerializerTest, EntriesNewToTheMapsStillReachTheDatabase)
{
    // A pull before any local merge: the maps are empty, the database is not.
    EXPECT_TRUE(PlayerDataSerializer::mergeRemoteInfo("LP_CAVERNS:U;", "Pebble Path:2,U,1,900,shell;", "",
                                                      "shell:UV;"));
    // The row was still at its seeded zeros, so everything in the entry counts as higher and is
    // written, although the map had no record of the level before.
    EXPECT_EQ(level("Pebble Path"), "2|1|1|900|shell");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelPackInfo WHERE PackName = 'LP_CAVERNS'"), "1");
    EXPECT_EQ(value("SELECT Unlocked || HasViewed FROM CollectibleInfo WHERE BaseName = 'shell'"), "11");

    // A later local merge keeps the higher of map and database.
    exec("UPDATE LevelInfo SET TimesFinished = 5 WHERE Name = 'Pebble Path'");
    // The map has one finish from the entry and the row now has five, so the map must take the 5
    // while its stars and score, equal on both sides, stay.
    PlayerDataSerializer::initAndMergeLocalInfo();
    PlayerDataSerializer::LevelInfo const& record = PlayerDataSerializer::mLevelInfo.at("Pebble Path");
    EXPECT_EQ(record.stars, 2);
    EXPECT_EQ(record.timesFinished, 5u);
    EXPECT_EQ(record.bestScore, 900u);
}

TEST_F(PlayerDataSerializerTest, QuotesInNamesAreOnlyData)
{
    // Counted before the insert, so the final check allows for exactly one more row.
    int const rows = std::stoi(value("SELECT count(*) FROM LevelInfo"));
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName) VALUES (99, 'Quote''s End', '/q', 'LP_ONE')");
    PlayerDataSerializer::initAndMergeLocalInfo();
    // Only the first name belongs to a row. Pasted into SQL, the second would match every level
    // and the third would comment out the rest of the statement; as plain data they match nothing.
    EXPECT_TRUE(PlayerDataSerializer::deserializeAndMergeLevelInfo(
        "Quote's End:2,U,1,1,;x' OR '1'='1:3,U,1,1,;Steam Vent' --:3,U,1,1,;"));
    // The quote is doubled for the sake of level(), which builds its query from the name.
    EXPECT_EQ(level("Quote''s End"), "2|1|1|1|");
    // No progress was loaded here, so the one level with stars is the one just merged.
    EXPECT_EQ(value("SELECT count(*) FROM LevelInfo WHERE Stars > 0"), "1");
    EXPECT_EQ(value("SELECT count(*) FROM LevelInfo"), std::to_string(rows + 1)) << "no row made from a name";
}

TEST_F(PlayerDataSerializerTest, AnOverlongTextIsRefusedWhole)
{
    // A valid entry stands first, so reading even the start of the text would show in the row and
    // the map. With its 20 characters in front, the filler brings the text to 20 past the limit.
    std::string text = "Steam Vent:3,U,1,1,;";
    text += std::string(PlayerDataSerializer::kMaxTextLength, ';');
    std::string const log =
        OstraTest::captureStderr([&] { EXPECT_FALSE(PlayerDataSerializer::deserializeAndMergeLevelInfo(text)); });
    // The refusal is reported even at the SV_WARN threshold that SetUp sets.
    EXPECT_NE(log.find("refused"), std::string::npos);
    EXPECT_EQ(level("Steam Vent"), "0|0|0|0|");
    // The maps were empty from SetUp, so any record here would have come from the refused text.
    EXPECT_TRUE(PlayerDataSerializer::mLevelInfo.empty());
}

}  // namespace
