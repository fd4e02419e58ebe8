// The cloud mirror over a seeded save database and the stand-in cloud store:
// silent while its availability flag is off; when on, pushes on going to the
// background, pulls on other devices' changes, asks the cloud question once,
// and merges the save database into the maps on message 35.
#include "game/progress/CloudMirror.h"

#include "LogCapture.h"
#include "SaveDatabaseFixture.h"

#include "game/progress/PlayerDataSerializer.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Platform/CloudKeyValueStore.h"

#include <map>
#include <string>

using namespace ProgressTest;
using Platform::CloudKeyValueStore;
using Tarrow::CloudMirror;
using Tarrow::PlayerDataSerializer;

namespace {

typedef std::map<std::string, std::string> Values;

// Every push of the screen manager is accepted; no screen is made.
void acceptNoScreen(void* data)
{
    static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data)->screen = nullptr;
}

Ostra::Message message(int id, int dialogueID = -1)
{
    Ostra::Message m(16, id);
    if (dialogueID >= 0) {
        m.mProperties.setValueForKey("ID", Ostra::Property(dialogueID));
    }
    return m;
}

class CloudMirrorTest : public SaveDatabaseTest {
protected:
    void SetUp() override
    {
        SaveDatabaseTest::SetUp();
        resetMirrorSingletons();
        mMinimalSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
        mLoader = Ostra::makeCallback(&acceptNoScreen);
        Ostra::ScreenManager::addScreenLoader(mLoader, 50);
        openSeededDatabase();
    }

    void TearDown() override
    {
        resetMirrorSingletons();
        Ostra::Logger::mMinimalSeverityToLog = mMinimalSeverity;
        SaveDatabaseTest::TearDown();
    }

    static void resetMirrorSingletons()
    {
        CloudKeyValueStore::resetForTests();
        Ostra::ScreenManager::resetForTests();
        PlayerDataSerializer::resetAll();
    }

    // The mirror as a platform with the store would set it up, the first load done.
    void startMirror(bool cloudSync)
    {
        Tarrow::GameSettings::setCloudSyncSetting(cloudSync);
        mMirror.setCloudAvailable(true);
        mMirror.applicationDidBecomeActive();
        EXPECT_TRUE(mMirror.handleMessage(message(35)));
    }

    static std::string level(std::string const& name)
    {
        return value("SELECT Stars || '|' || Unlocked || '|' || TimesFinished || '|' || BestScore || '|' || "
                     "CollectibleFound FROM LevelInfo WHERE Name = '" +
                     name + "'");
    }

    static std::string stored(char const* key)
    {
        std::string text;
        return CloudKeyValueStore::stringForKey(key, text) ? text : "<missing>";
    }

    // The dialogue pushes queued so far.
    static std::vector<Ostra::PropertyList> questions()
    {
        std::vector<Ostra::PropertyList> lists;
        for (auto const& op : Ostra::ScreenManager::mPrepList) {
            if (op.operation == Ostra::ScreenManager::SO_PUSH && op.screenName == Tarrow::ST_DIALOGUE) {
                lists.push_back(op.properties);
            }
        }
        return lists;
    }

    CloudMirror mMirror;
    Ostra::SharedPtr<Ostra::Callback> mLoader;
    int mMinimalSeverity = 0;
};

// Another device's progress: Pebble Path further on.
Values const kOtherDevice = {{"LevelInfo", "Pebble Path:3,U,4,1200,shell;"}, {"LevelPackInfo", "LP_CAVERNS:U;"}};

TEST_F(CloudMirrorTest, WithTheFlagOffTheStoreIsNeverTouched)
{
    Tarrow::GameSettings::setCloudSyncSetting(true);
    for (auto const& entry : kOtherDevice) {
        CloudKeyValueStore::setString(entry.first, entry.second);
    }
    Values const before = CloudKeyValueStore::values();
    MessageLog replies;

    mMirror.applicationDidBecomeActive();
    EXPECT_TRUE(mMirror.handleMessage(message(35)));
    EXPECT_TRUE(mMirror.hasGameLoaded());
    // The first load still fills the maps from the save database, and nothing else.
    EXPECT_EQ(PlayerDataSerializer::mLevelInfo.size(), 15u);
    EXPECT_EQ(level("Pebble Path"), "0|0|0|0|");

    CloudKeyValueStore::simulateExternalChange({{"LevelInfo", "Steam Vent:3,U,1,1,;"}});
    CloudKeyValueStore::pump();
    mMirror.applicationWillEnterForeground();
    EXPECT_FALSE(mMirror.handleMessage(message(83)));
    EXPECT_FALSE(mMirror.handleMessage(message(104)));
    mMirror.applicationDidEnterBackground();
    EXPECT_EQ(mMirror.getRemotePlayerData(), CloudMirror::PULL_SKIPPED);
    EXPECT_FALSE(mMirror.sendPlayerDataToCloud());
    EXPECT_FALSE(mMirror.clearCloudData());

    EXPECT_EQ(level("Pebble Path"), "0|0|0|0|");
    EXPECT_EQ(level("Steam Vent"), "0|0|0|0|");
    Values expected = before;
    expected["LevelInfo"] = "Steam Vent:3,U,1,1,;";  // only the other device's write
    EXPECT_EQ(CloudKeyValueStore::values(), expected);
    EXPECT_FALSE(PlayerDataSerializer::mLevelInfo.empty());  // not cleared either

    EXPECT_TRUE(mMirror.handleMessage(message(84)));
    ASSERT_EQ(replies.ids, std::vector<int>{85});
    EXPECT_EQ(replies.properties[0].intForKey("iCloudAvailable", -1), 0);
}

TEST_F(CloudMirrorTest, GoingToTheBackgroundPushesTheMergedProgress)
{
    ASSERT_TRUE(CloudKeyValueStore::start(mDir.path()));
    exec("UPDATE LevelInfo SET Stars = 3, TimesFinished = 7, BestScore = 2450 WHERE Name = 'First Drops'");
    startMirror(true);
    EXPECT_EQ(PlayerDataSerializer::mLevelInfo.at("First Drops").stars, 3);  // message 35 merged the database
    EXPECT_TRUE(CloudKeyValueStore::values().empty());                        // the pull found nothing to merge

    // Progress made since, and another device's progress waiting in the cloud.
    exec("UPDATE LevelInfo SET Stars = 2, Unlocked = 1 WHERE Name = 'Steam Vent'");
    for (auto const& entry : kOtherDevice) {
        CloudKeyValueStore::setString(entry.first, entry.second);
    }
    mMirror.applicationDidEnterBackground();

    // The push pulled first: this device now has the other's progress, and the cloud has both.
    EXPECT_EQ(level("Pebble Path"), "3|1|4|1200|shell");
    EXPECT_EQ(stored("LevelInfo"), PlayerDataSerializer::serializeLevelInfo());
    EXPECT_NE(stored("LevelInfo").find("First Drops:3,U,7,2450,;"), std::string::npos);
    EXPECT_NE(stored("LevelInfo").find("Steam Vent:2,U,0,0,;"), std::string::npos);
    EXPECT_NE(stored("LevelInfo").find("Pebble Path:3,U,4,1200,shell;"), std::string::npos);
    EXPECT_EQ(stored("LevelPackInfo"), "LP_BONUS:u;LP_CAVERNS:U;LP_MIRROR:u;LP_ONE:U;LP_SECRET:u;MORE_LUMORA:U;");
    EXPECT_EQ(stored("AchievementInfo"),
              "ACH_FIRST_FILE:0;ACH_LP_ONE:0;ACH_ONE_BONUS:0;ACH_PERSISTENCE:0;ACH_TRIGOBLIN_LP_ONE:0;");
    EXPECT_EQ(stored("CollectibleInfo"), "lantern:uv;pebble:uv;shell:uv;");

    // Synchronized to the store's file: a restart reads the same texts.
    Values const pushed = CloudKeyValueStore::values();
    CloudKeyValueStore::resetForTests();
    ASSERT_TRUE(CloudKeyValueStore::start(mDir.path()));
    EXPECT_EQ(CloudKeyValueStore::values(), pushed);

    // In the background the change notices stop.
    CloudKeyValueStore::simulateExternalChange({{"LevelInfo", "Dripstone:3,U,1,1,;"}});
    CloudKeyValueStore::pump();
    EXPECT_EQ(level("Dripstone"), "0|0|0|0|");
}

TEST_F(CloudMirrorTest, AnotherDevicesChangeIsPulledOnceTheGameHasLoaded)
{
    Tarrow::GameSettings::setCloudSyncSetting(true);
    mMirror.setCloudAvailable(true);
    mMirror.applicationDidBecomeActive();

    // Before the first load a notice does nothing.
    CloudKeyValueStore::simulateExternalChange({{"LevelInfo", "Dripstone:1,u,0,0,;"}});
    CloudKeyValueStore::pump();
    EXPECT_EQ(level("Dripstone"), "0|0|0|0|");

    EXPECT_TRUE(mMirror.handleMessage(message(35)));
    EXPECT_EQ(level("Dripstone"), "1|0|0|0|");  // message 35 pulls too

    CloudKeyValueStore::simulateExternalChange(kOtherDevice);
    EXPECT_EQ(level("Pebble Path"), "0|0|0|0|");  // nothing before the pump
    EXPECT_EQ(CloudKeyValueStore::pump(), 1u);
    EXPECT_EQ(level("Pebble Path"), "3|1|4|1200|shell");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelPackInfo WHERE PackName = 'LP_CAVERNS'"), "1");
    // What was new went back to the cloud, merged with this device's progress.
    EXPECT_EQ(stored("LevelInfo"), PlayerDataSerializer::serializeLevelInfo());
    EXPECT_NE(stored("LevelInfo").find("Dripstone:1,u,0,0,;"), std::string::npos);
    EXPECT_EQ(stored("CollectibleInfo"), "lantern:uv;pebble:uv;shell:uv;");

    // Message 83 pulls while CloudSync is on, and is left for others.
    CloudKeyValueStore::setString("AchievementInfo", "ACH_ONE_BONUS:255;");
    EXPECT_FALSE(mMirror.handleMessage(message(83)));
    EXPECT_NEAR(std::stof(value("SELECT PercentComplete FROM Achievements WHERE ID = 'ACH_ONE_BONUS'")), 100.0f,
                1e-4f);
}

TEST_F(CloudMirrorTest, ProgressPulledBeforeTheFirstLoadReachesTheSave)
{
    // The player comes back to the game while it is still loading: the maps are
    // still empty when the pull comes.
    Tarrow::GameSettings::setCloudSyncSetting(true);
    mMirror.setCloudAvailable(true);
    CloudKeyValueStore::setString("LevelInfo", "Pebble Path:3,U,4,1200,;");
    mMirror.applicationWillEnterForeground();
    EXPECT_TRUE(mMirror.handleMessage(message(35)));
    EXPECT_EQ(level("Pebble Path"), "3|1|4|1200|");
}

TEST_F(CloudMirrorTest, ATextThatAddsNothingIsNotPushed)
{
    startMirror(true);
    CloudKeyValueStore::setString("LevelInfo", "First Drops:0,u,0,0,;Pebble Path:0,u,0,0,;");
    CloudMirror::PullResult pulled = CloudMirror::PULL_SKIPPED;
    std::string const log = OstraTest::captureLog([&] { pulled = mMirror.getRemotePlayerData(); });
    EXPECT_EQ(pulled, CloudMirror::PULL_UNCHANGED);
    // Each text is logged whole, a missing one as empty.
    EXPECT_NE(log.find("LevelInfo:First Drops:0,u,0,0,;Pebble Path:0,u,0,0,;\n"), std::string::npos) << log;
    EXPECT_NE(log.find("LevelPackInfo:\n"), std::string::npos) << log;
    EXPECT_EQ(stored("LevelPackInfo"), "<missing>");
    EXPECT_EQ(stored("LevelInfo"), "First Drops:0,u,0,0,;Pebble Path:0,u,0,0,;");

    CloudKeyValueStore::resetForTests();
    EXPECT_EQ(mMirror.getRemotePlayerData(), CloudMirror::PULL_NO_DATA);
}

TEST_F(CloudMirrorTest, TheCloudQuestionIsAskedOnceAndItsAnswerKept)
{
    for (auto const& entry : kOtherDevice) {
        CloudKeyValueStore::setString(entry.first, entry.second);
    }
    startMirror(false);  // the pull of message 35 finds data with CloudSync off

    std::vector<Ostra::PropertyList> asked = questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].intForKey("DialogueType", -1), 1);
    EXPECT_EQ(asked[0].intForKey("ID", -1), 16);
    EXPECT_EQ(asked[0].stringForKey("Header"), Ostra::TextManager::getString("CLOUD_SYNC_PROMPT_HEADER"));
    EXPECT_EQ(asked[0].stringForKey("Body"), Ostra::TextManager::getString("CLOUD_SYNC_PROMPT_BODY"));
    EXPECT_TRUE(Tarrow::GameSettings::hasPromptedForCloudSync());
    EXPECT_EQ(level("Pebble Path"), "0|0|0|0|");  // nothing merged while off

    // Asked once only.
    EXPECT_EQ(mMirror.getRemotePlayerData(), CloudMirror::PULL_NOT_SYNCED);
    EXPECT_EQ(questions().size(), 1u);

    // Answers to other dialogues are not the mirror's.
    EXPECT_FALSE(mMirror.handleMessage(message(14, 7)));
    EXPECT_FALSE(mMirror.handleMessage(message(14)));
    EXPECT_FALSE(Tarrow::GameSettings::getCloudSyncSetting());

    // Yes: CloudSync on and pulled at once.
    EXPECT_TRUE(mMirror.handleMessage(message(14, 16)));
    EXPECT_TRUE(Tarrow::GameSettings::getCloudSyncSetting());
    EXPECT_EQ(level("Pebble Path"), "3|1|4|1200|shell");
    EXPECT_EQ(questions().size(), 1u);
}

TEST_F(CloudMirrorTest, NoLeavesTheMirrorOffForGood)
{
    CloudKeyValueStore::setString("LevelInfo", "Pebble Path:3,U,4,1200,shell;");
    startMirror(false);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_TRUE(mMirror.handleMessage(message(15, 16)));
    EXPECT_FALSE(Tarrow::GameSettings::getCloudSyncSetting());
    EXPECT_EQ(mMirror.getRemotePlayerData(), CloudMirror::PULL_NOT_SYNCED);
    mMirror.applicationDidEnterBackground();
    EXPECT_EQ(questions().size(), 1u);
    EXPECT_EQ(level("Pebble Path"), "0|0|0|0|");
    EXPECT_EQ(stored("LevelPackInfo"), "<missing>");  // nothing pushed
}

TEST_F(CloudMirrorTest, TheQuestionWaitsUntilItCanBeShown)
{
    CloudKeyValueStore::setString("LevelInfo", "Pebble Path:3,U,4,1200,shell;");
    Tarrow::GameSettings::setCloudSyncSetting(false);
    mMirror.setCloudAvailable(true);

    // During a transition: not shown, and not counted as asked.
    Ostra::ScreenManager::mTransitions.push_back(new Ostra::Transition());
    EXPECT_EQ(mMirror.getRemotePlayerData(), CloudMirror::PULL_NOT_SYNCED);
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(Tarrow::GameSettings::hasPromptedForCloudSync());
    Ostra::ScreenManager::resetForTests();
    Ostra::ScreenManager::addScreenLoader(mLoader, 50);

    EXPECT_EQ(mMirror.getRemotePlayerData(), CloudMirror::PULL_ASKED);
    EXPECT_EQ(questions().size(), 1u);
    EXPECT_TRUE(Tarrow::GameSettings::hasPromptedForCloudSync());
}

TEST_F(CloudMirrorTest, WhileTheDemoRunsOnlyClearingActs)
{
    startMirror(true);
    for (auto const& entry : kOtherDevice) {
        CloudKeyValueStore::setString(entry.first, entry.second);
    }
    mMirror.setDeruzEzuvActive(true);
    EXPECT_EQ(mMirror.getRemotePlayerData(), CloudMirror::PULL_SKIPPED);
    EXPECT_FALSE(mMirror.sendPlayerDataToCloud());
    mMirror.applicationDidEnterBackground();
    EXPECT_EQ(level("Pebble Path"), "0|0|0|0|");
    EXPECT_EQ(stored("CollectibleInfo"), "<missing>");

    EXPECT_FALSE(mMirror.handleMessage(message(104)));
    EXPECT_TRUE(PlayerDataSerializer::mLevelInfo.empty());
    EXPECT_EQ(CloudKeyValueStore::values(),
              (Values{{"AchievementInfo", ""}, {"CollectibleInfo", ""}, {"LevelInfo", ""}, {"LevelPackInfo", ""}}));
}

TEST_F(CloudMirrorTest, AFailedPushIsReportedAsAFailure)
{
    startMirror(true);
    ASSERT_TRUE(CloudKeyValueStore::start(mDir.path() + "/no-such-folder"));
    EXPECT_FALSE(mMirror.updateLocalPlayerDataAndSendToCloud());

    // A text the store refuses: the others still go, and the push reports the failure.
    ASSERT_TRUE(CloudKeyValueStore::start(""));
    std::string const earlierLevels = stored("LevelInfo");
    for (int i = 0; i < 6000; ++i) {
        PlayerDataSerializer::mLevelInfo[std::string(200, 'a') + std::to_string(i)] = {};
    }
    EXPECT_FALSE(mMirror.sendPlayerDataToCloud());
    EXPECT_EQ(stored("LevelInfo"), earlierLevels);  // the refused text left the earlier one
    EXPECT_EQ(stored("LevelPackInfo"), "LP_BONUS:u;LP_CAVERNS:u;LP_MIRROR:u;LP_ONE:U;LP_SECRET:u;MORE_LUMORA:U;");
}

}  // namespace
