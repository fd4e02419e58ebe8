// The cloud mirror as the program wires it: start-up makes it part of the
// program's services, the message bridge hands it the game's cloud messages,
// the application's life cycle drives it through the services, and every frame
// pumps the cloud store's changes to it. Real start-up over the content tree,
// a real save database in a temporary library folder, the stand-in store.
#include "GameAppDelegate.h"
#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "PackageLevelHandler.h"
#include "PlatformServices.h"

#include "FakeShellServices.h"

#include "game/progress/CloudMirror.h"
#include "game/progress/GameSettings.h"
#include "game/progress/PlayerDataSerializer.h"
#include "game/progress/SaveDatabaseNames.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/AchievementService.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/DeviceInfo.h"
#include "Platform/GLContext.h"
#include "Platform/SocialNetwork.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using Platform::CloudKeyValueStore;
using Shell::TarrowGameAppDelegate;
using Shell::TarrowGameViewController;
using Tarrow::PlayerDataSerializer;

namespace {

typedef std::map<std::string, std::string> Values;

// What a new process starts with. The store's file in the library folder stays.
void resetProcess()
{
    Ostra::ScreenManager::resetForTests();
    Ostra::DatabaseManager::closeAllDatabases();
    Ostra::FileManager::resetForTests();
    Ostra::TextManager::resetForTests();
    Ostra::ValueTweaker::resetForTests();
    Ostra::TextureManager::resetForTests();
    Ostra::ZipUtilities::disallowAllScriptDatabaseKeys();
    Ostra::SoundManager::teardown();
    Tarrow::GameSettings::resetForTests();
    PlayerDataSerializer::resetAll();
    Platform::AchievementService::resetForTests();
    Platform::DeviceInfo::reset();
    Platform::SocialNetwork::resetForTests();
    CloudKeyValueStore::resetForTests();
    Shell::PackageLevelHandler::resetForTests();
}

// Frames need a GL context for the clear; one offscreen context for the suite.
class CloudWiringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(32, 32); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context";
        }
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        resetProcess();
        Ostra::GraphicsGL::resetState();
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary);
        mOptions.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
        mOptions.libraryDir = mLibrary;
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
    }

    void TearDown() override
    {
        if (!sContext) {
            return;
        }
        shutDown();
        resetProcess();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Start-up as the program runs it, with the application's life cycle and a
    // log of what the bridge sends.
    void startUp(bool cloudOption)
    {
        mOptions.enableCloudMirror = cloudOption;
        mController.reset(new TarrowGameViewController(mOptions, nullptr));
        OstraTest::captureStderr([&] { mController->viewWillAppear(); });
        ASSERT_NE(nullptr, mController->messageForwarder);
        mApplication.reset(new TarrowGameAppDelegate(*mController));
        mLog.reset(new ShellTest::MessageLog());
    }

    void shutDown()
    {
        mLog.reset();
        mApplication.reset();
        mController.reset();
    }

    // One game message through the bridge; whether it was consumed.
    bool send(int id, int dialogueID = -1)
    {
        Ostra::Message message(16, id);
        if (dialogueID >= 0) {
            message.mProperties.setValueForKey("ID", Ostra::Property(dialogueID));
        }
        return mController->messageForwarder->messageRx(message);
    }

    // The availability the bridge reports (message 84); -1 without a reply.
    int reportedAvailability()
    {
        mLog->entries.clear();
        EXPECT_TRUE(send(Shell::MID_IsCloudAvailable));
        ShellTest::MessageLog::Entry const* reply = mLog->find(Shell::MID_IsCloudAvailable + 1);
        return reply ? reply->properties["iCloudAvailable"].asInt() : -1;
    }

    void toBackground()
    {
        mApplication->applicationWillResignActive();
        mApplication->applicationDidEnterBackground();
        ASSERT_EQ(TarrowGameAppDelegate::State::Background, mApplication->state());
    }

    void toForeground()
    {
        mApplication->applicationWillEnterForeground();
        mApplication->applicationDidBecomeActive();
        ASSERT_EQ(TarrowGameAppDelegate::State::Active, mApplication->state());
    }

    // Stars|Unlocked|TimesFinished|BestScore of a level in the save database.
    static std::string level(std::string const& name)
    {
        Ostra::DatabaseIterator rows(Tarrow::DB::kSaveDatabaseKey, "Stars, Unlocked, TimesFinished, BestScore",
                                     "LevelInfo", "Name = ?", "", Ostra::SqlArgs{name});
        if (!rows.next()) {
            return "<no row>";
        }
        return std::to_string(rows.getIntAtIndex(0)) + "|" + std::to_string(rows.getIntAtIndex(1)) + "|" +
               std::to_string(rows.getIntAtIndex(2)) + "|" + std::to_string(rows.getIntAtIndex(3));
    }

    static void setLevel(std::string const& name, int stars, int timesFinished, int bestScore)
    {
        ASSERT_TRUE(Ostra::DatabaseManager::updateEntry(
            Tarrow::DB::kSaveDatabaseKey, "LevelInfo", "Stars = ?, Unlocked = 1, TimesFinished = ?, BestScore = ?",
            "Name = ?", Ostra::SqlArgs{stars, timesFinished, bestScore, name}));
    }

    static std::string stored(char const* key)
    {
        std::string text;
        return CloudKeyValueStore::stringForKey(key, text) ? text : "<missing>";
    }

    std::string storeFile() const { return mLibrary + "/" + CloudKeyValueStore::kFileName; }

    static std::unique_ptr<Platform::GLContext> sContext;

    OstraTest::TempDir mDir;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
    std::unique_ptr<TarrowGameViewController> mController;
    std::unique_ptr<TarrowGameAppDelegate> mApplication;
    std::unique_ptr<ShellTest::MessageLog> mLog;
    int mSeverity = 0;
};

std::unique_ptr<Platform::GLContext> CloudWiringTest::sContext;

TEST_F(CloudWiringTest, WithoutTheOptionNothingReachesTheStore)
{
    startUp(false);
    ASSERT_NE(nullptr, mController->cloudMirror());
    EXPECT_FALSE(mController->cloudMirror()->isCloudAvailable());
    EXPECT_FALSE(mController->iCloudAvailable);
    // The player would sync, and another device already stored its progress.
    Tarrow::GameSettings::setCloudSyncSetting(true);
    ASSERT_TRUE(CloudKeyValueStore::setString("LevelInfo", "Pebble Path:3,U,4,1200,;"));
    Values const before = CloudKeyValueStore::values();

    // The first load fills the maps from the save database all the same.
    EXPECT_TRUE(send(Shell::MID_GameHasLoaded));
    EXPECT_TRUE(mController->gameHasLoaded);
    EXPECT_EQ(15u, PlayerDataSerializer::mLevelInfo.size());
    EXPECT_FALSE(send(Shell::MID_PullCloudData));
    EXPECT_FALSE(send(Shell::MID_ClearCloudData));
    EXPECT_EQ(0, reportedAvailability());

    setLevel("Steam Vent", 2, 1, 500);
    toBackground();
    CloudKeyValueStore::simulateExternalChange({{"LevelInfo", "Dripstone:3,U,1,1,;"}});
    toForeground();
    mController->drawFrame();

    Values expected = before;
    expected["LevelInfo"] = "Dripstone:3,U,1,1,;";  // the other device's write, and nothing of ours
    EXPECT_EQ(expected, CloudKeyValueStore::values());
    EXPECT_EQ("0|0|0|0", level("Pebble Path"));
    EXPECT_EQ("0|0|0|0", level("Dripstone"));
    EXPECT_FALSE(fs::exists(storeFile()));
}

TEST_F(CloudWiringTest, WithTheOptionTheBackgroundPushesAndOtherDevicesMergeAtTheNextFrame)
{
    startUp(true);
    ASSERT_NE(nullptr, mController->cloudMirror());
    EXPECT_TRUE(mController->cloudMirror()->isCloudAvailable());
    EXPECT_TRUE(mController->iCloudAvailable);
    EXPECT_EQ(mLibrary, CloudKeyValueStore::folder());
    EXPECT_EQ(1, reportedAvailability());
    Tarrow::GameSettings::setCloudSyncSetting(true);
    EXPECT_TRUE(send(Shell::MID_GameHasLoaded));
    EXPECT_TRUE(CloudKeyValueStore::values().empty());  // nothing in the cloud, nothing pushed yet

    // Progress made on this device goes up when the program leaves for the background.
    setLevel("Pebble Path", 2, 1, 700);
    toBackground();
    Values const pushed = CloudKeyValueStore::values();
    ASSERT_EQ(4u, pushed.size());
    for (char const* key : {"LevelInfo", "LevelPackInfo", "CollectibleInfo", "AchievementInfo"}) {
        EXPECT_EQ(1u, pushed.count(key)) << key;
    }
    EXPECT_NE(std::string::npos, stored("LevelInfo").find("Pebble Path:2,U,1,700,;"));
    EXPECT_TRUE(fs::is_regular_file(storeFile()));

    // No notices in the background; back in the foreground the change is pulled.
    CloudKeyValueStore::simulateExternalChange({{"LevelInfo", "Steam Vent:3,U,2,900,;"}});
    CloudKeyValueStore::pump();
    EXPECT_EQ("0|0|0|0", level("Steam Vent"));
    toForeground();
    EXPECT_EQ("3|1|2|900", level("Steam Vent"));

    // Active again, another device's change arrives with the next frame; merges only raise.
    CloudKeyValueStore::simulateExternalChange({{"LevelInfo", "Deep Well:3,U,2,900,;Pebble Path:1,u,0,100,;"}});
    EXPECT_EQ("0|1|0|0", level("Deep Well"));  // the seed opens the secret levels
    mController->drawFrame();
    EXPECT_EQ("3|1|2|900", level("Deep Well"));
    EXPECT_EQ("2|1|1|700", level("Pebble Path"));
    // The merged result went back to the cloud.
    std::string const merged = stored("LevelInfo");
    EXPECT_NE(std::string::npos, merged.find("Deep Well:3,U,2,900,;")) << merged;
    EXPECT_NE(std::string::npos, merged.find("Pebble Path:2,U,1,700,;")) << merged;

    // The store's copy outlives the process.
    shutDown();
    resetProcess();
    startUp(true);
    EXPECT_EQ(merged, stored("LevelInfo"));
}

TEST_F(CloudWiringTest, TheFirstLoadMergesTheCloudCopyOnlyOnceTheGameHasLoaded)
{
    startUp(true);
    Tarrow::GameSettings::setCloudSyncSetting(true);
    // Another device's progress arrives before the main menu has loaded: it waits.
    CloudKeyValueStore::simulateExternalChange(
        {{"LevelInfo", "Pebble Path:3,U,4,1200,;"}, {"AchievementInfo", ""}, {"CollectibleInfo", ""}});
    mController->drawFrame();
    EXPECT_EQ("Pebble Path:3,U,4,1200,;", stored("LevelInfo"));
    EXPECT_EQ("0|0|0|0", level("Pebble Path"));

    EXPECT_TRUE(send(Shell::MID_GameHasLoaded));
    EXPECT_EQ("3|1|4|1200", level("Pebble Path"));
    // What this device adds goes back: the levels the other device did not list.
    EXPECT_NE(std::string::npos, stored("LevelInfo").find("First Drops:0,U,0,0,;"));
    EXPECT_NE("<missing>", stored("LevelPackInfo"));
}

TEST_F(CloudWiringTest, TheAnswerToTheCloudQuestionIsWrittenOnceAndYesMergesAtOnce)
{
    startUp(true);
    ASSERT_FALSE(Tarrow::GameSettings::getCloudSyncSetting());
    CloudKeyValueStore::simulateExternalChange({{"LevelInfo", "Pebble Path:3,U,4,1200,;"}});
    mController->drawFrame();
    EXPECT_TRUE(send(Shell::MID_GameHasLoaded));
    EXPECT_EQ("0|0|0|0", level("Pebble Path"));  // not synced: nothing merged

    // Another dialogue's answer is not the bridge's.
    EXPECT_FALSE(send(Shell::MID_DialogueAccepted, 7));
    EXPECT_FALSE(Tarrow::GameSettings::getCloudSyncSetting());

    EXPECT_TRUE(send(Shell::MID_DialogueAccepted, Tarrow::CloudMirror::kCloudQuestionDialogueID));
    EXPECT_TRUE(Tarrow::GameSettings::getCloudSyncSetting());
    EXPECT_EQ("3|1|4|1200", level("Pebble Path"));

    EXPECT_TRUE(send(Shell::MID_DialogueDeclined, Tarrow::CloudMirror::kCloudQuestionDialogueID));
    EXPECT_FALSE(Tarrow::GameSettings::getCloudSyncSetting());
    // Off again: a new cloud copy is no longer merged.
    CloudKeyValueStore::simulateExternalChange({{"LevelInfo", "Steam Vent:3,U,1,50,;"}});
    mController->drawFrame();
    EXPECT_FALSE(send(Shell::MID_PullCloudData));
    EXPECT_EQ("0|0|0|0", level("Steam Vent"));
}

}  // namespace
