// The view controller's demo switch with the real demo bridge and the
// archive the program ships (Content/Kessel/Demo): the game's 99 hands the
// program to the earlier game, its 97 and 102 bring the game back with its
// bridge, save, language and screens; a start that cannot happen brings the
// game back at once with a notice.
#include "FakeShellServices.h"
#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "SoundOutput.h"

#include "earlier_game/bridge/DeruzEzuvManager.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Shell::TarrowGameMessageForwarder;
using Shell::TarrowGameViewController;
using ShellTest::FakeShellServices;
using ShellTest::MessageLog;

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
std::string const kSeed = kContent + "/Tarrow/Data/tarrow-Lite.db";
std::string const kShippedArchive = kContent + "/Kessel/Demo/DeruzEzuvContent-Final.zip";
// The keys under which the two save databases are opened. The tests ask by key which one is open,
// which tells them whose turn it is.
int const kGameKey = Tarrow::DB::kSaveDatabaseKey;
int const kDemoKey = Kessel::DB::kSaveDatabaseKey;

// Broadcasts a message with this id and no further data. The tests check the result straight after
// the call, so they rely on the receivers acting before it returns.
void send(int id)
{
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, id));
}

// Turns the screen manager's pending operations into text, oldest first, without carrying them
// out. A push of screen 3 reads "push 3"; an operation that is not a push reads "pop", without a
// screen number.
std::vector<std::string> queued()
{
    std::vector<std::string> out;
    for (auto const& op : Ostra::ScreenManager::mPrepList) {
        out.push_back(op.operation == Ostra::ScreenManager::SO_PUSH ? "push " + std::to_string(op.screenName) : "pop");
    }
    return out;
}

// The game's screens are not made here: pushes only need a loader to be queued.
void noScreens(void* data)
{
    static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data)->screen = nullptr;
}

// Clears the state that lives outside the fixture and would otherwise leak from one test into the
// next. It runs at both ends of a test, so leftovers from another fixture in the same process do
// no harm either.
void resetEverything()
{
    Ostra::ScreenManager::resetForTests();
    Ostra::DatabaseManager::closeAllDatabases();
    Ostra::FileManager::resetForTests();
    Ostra::TextManager::resetForTests();
    Ostra::TextureManager::resetForTests();
    Ostra::SoundManager::teardown();
    Tarrow::GameSettings::resetForTests();
}

class DemoSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        resetEverything();
        Shell::chooseSoundOutput();
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(&noScreens), 50);
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary + "/VALT");
        fs::create_directories(mLibrary + "/Tarrow/Music");
        mOptions.bundleContentDir = kContent;
        mOptions.libraryDir = mLibrary;
        Tarrow::GameSettings::ContentBasePath = kContent;
        Tarrow::GameSettings::UserStoreBasePath = mLibrary;
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kContent, 1);

        mDatabase = mLibrary + "/tarrow-Lite.db";
        // The test works on a copy of the seed, because it writes to the save and one test deletes
        // it.
        fs::copy_file(kSeed, mDatabase);
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mDatabase, kGameKey));
        // A marker value: reading 1234 again after the demo shows that this very save was
        // reopened, not a new copy of the seed.
        ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
            kGameKey, "UPDATE PlayerData SET EventValue = 1234 WHERE EventName = 'RubberBobbersKilled'"));

        mServices = std::make_shared<FakeShellServices>();
        mController.reset(new TarrowGameViewController(mOptions, nullptr));
        mController->setServices(mServices);
        // No startup sequence runs here, so the path is set by hand. The way back from the demo
        // opens the save from it.
        mController->userDatabasePath = mDatabase;
        mLog.reset(new MessageLog());  // before the bridges: hears every message
        mController->messageForwarder.reset(new TarrowGameMessageForwarder(*mController));
        mController->makeDeruzEzuvManager();
    }

    void TearDown() override
    {
        // The controller goes first, together with the forwarder and demo manager it holds, then
        // the log, and after them the shared managers they were set up on.
        mController.reset();
        mLog.reset();
        resetEverything();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Picks the demo's entries out of the recorded events and returns their actions in order, such
    // as "start_demo", "stop_demo". Events without a context entry are skipped before the iterator
    // is read; a matching event without an action would throw and fail the test.
    std::vector<std::string> demoActions() const
    {
        std::vector<std::string> actions;
        for (FakeShellServices::Event const& event : mServices->events) {
            auto const context = event.context.find("context");
            if (event.name == "game_action" && context != event.context.end() && context->second == "deruz_ezuv") {
                actions.push_back(event.context.at("action"));
            }
        }
        return actions;
    }

    static std::string playTime()
    {
        Ostra::DatabaseIterator rows(kGameKey, "SELECT EventValue FROM PlayerData WHERE EventName = 'RubberBobbersKilled'");
        // The fallback text cannot be mistaken for a number, so a missing row shows up clearly in
        // a failed comparison.
        return rows.next() ? rows.getStringAtIndex(0) : std::string("<none>");
    }

    // Checks shared by the tests in which the save survives. It empties the message log, so a
    // caller must look for its own messages before calling this. The ASSERT leaves only this
    // helper; the calling test goes on.
    void expectBackInTheGame()
    {
        EXPECT_FALSE(mController->deruzEzuvActive);
        ASSERT_NE(nullptr, mController->messageForwarder.get());
        EXPECT_FALSE(mController->deruzEzuvManager->isRunning());
        EXPECT_FALSE(Ostra::DatabaseManager::isOpen(kDemoKey));
        EXPECT_EQ("1234", playTime());
        // The game's bridge answers again, once.
        mLog->entries.clear();
        send(Shell::MID_IsDemoContentDownloaded);
        std::vector<int> const ids = mLog->ids();
        // The answer carries the request's id plus one. A count of 0 would mean that no bridge
        // listens, 2 that a second one was registered beside the first.
        EXPECT_EQ(1, std::count(ids.begin(), ids.end(), Shell::MID_IsDemoContentDownloaded + 1));
    }

    int mSeverity = 0;
    OstraTest::TempDir mDir;
    std::string mLibrary;
    std::string mDatabase;
    Shell::StartupOptions mOptions;
    std::shared_ptr<FakeShellServices> mServices;
    std::unique_ptr<MessageLog> mLog;
    std::unique_ptr<TarrowGameViewController> mController;
};

TEST_F(DemoSwitchTest, TheShippedArchiveMakesTheRoundTrip)
{
    fs::copy_file(kShippedArchive, mLibrary + "/VALT/DeruzEzuvContent-Final.zip");

    send(Shell::MID_StartDeruzEzuv);  // the game's transition screen, after unloading the game
    EXPECT_TRUE(mController->deruzEzuvActive);
    // The game's bridge is gone while the demo runs, so it cannot answer the demo's messages.
    EXPECT_EQ(nullptr, mController->messageForwarder.get());
    EXPECT_TRUE(mController->deruzEzuvManager->isRunning());
    EXPECT_FALSE(Ostra::DatabaseManager::isOpen(kGameKey));
    // Finding rows under the demo's key proves that its database is open and filled, not merely
    // created.
    EXPECT_GT(Ostra::DatabaseManager::numResults(kDemoKey, "ID", "LevelInfo", ""), 0);
    EXPECT_EQ("Kessel", Ostra::TextManager::getString("KESSEL_TITLE"));
    EXPECT_EQ((std::vector<std::string>{"pop", "push 3"}), queued());
    EXPECT_EQ(std::vector<std::string>{"start_demo"}, demoActions());

    // The player changes the language inside the demo, then leaves it.
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_GERMAN;
    // Nothing commits the queue in this test, so it is emptied before each step; otherwise the
    // next comparison would also see the earlier operations.
    Ostra::ScreenManager::mPrepList.clear();
    // Leaving takes two messages. This one just queues the demo's own screen 31; the game comes
    // back on the second, MID_DemoUnloaded.
    send(Kessel::DeruzEzuvManager::MID_TerminateDeruzEzuv);
    EXPECT_EQ((std::vector<std::string>{"pop", "push 31"}), queued());
    Ostra::ScreenManager::mPrepList.clear();
    mLog->entries.clear();
    send(Kessel::DeruzEzuvManager::MID_DemoUnloaded);  // the earlier game's transition screen

    // The German set inside the demo does not carry over. As the language differs from the game's
    // at the moment of return, the change is also announced.
    EXPECT_EQ(Ostra::LANGUAGE_ENGLISH_NTSC, Ostra::TextManager::mCurrentLanguage);
    EXPECT_NE(nullptr, mLog->find(Shell::MID_LanguageChanged));
    // The background is pushed before the world select, so it lies beneath it.
    EXPECT_EQ((std::vector<std::string>{"pop", "push " + std::to_string(Tarrow::ST_MENU_BACKGROUND),
                                        "push " + std::to_string(Tarrow::ST_WORLD_SELECT)}),
              queued());
    EXPECT_EQ((std::vector<std::string>{"start_demo", "stop_demo"}), demoActions());
    expectBackInTheGame();
    // The game's own texts again.
    EXPECT_EQ("Whoops!", Ostra::TextManager::getString("WHOOPS"));
}

TEST_F(DemoSwitchTest, AnUnchangedLanguageIsNotAnnounced)
{
    fs::copy_file(kShippedArchive, mLibrary + "/VALT/DeruzEzuvContent-Final.zip");
    send(Shell::MID_StartDeruzEzuv);
    // Drops what the start broadcast, so the search below covers the return alone.
    mLog->entries.clear();
    send(Kessel::DeruzEzuvManager::MID_DemoUnloaded);
    EXPECT_EQ(nullptr, mLog->find(Shell::MID_LanguageChanged));
    expectBackInTheGame();
}

TEST_F(DemoSwitchTest, AStartThatCannotHappenReturnsToTheGameWithANotice)
{
    // A database file under the archive's name: the file is found, but opening it as an archive
    // fails.
    fs::copy_file(mDatabase, mLibrary + "/VALT/DeruzEzuvContent-Final.zip");  // not a zip

    // This single message covers both the failed start and the return, so no MID_DemoUnloaded is
    // sent.
    send(Shell::MID_StartDeruzEzuv);
    expectBackInTheGame();
    // The usual three operations of a return, with the dialogue last so that it lies on top.
    EXPECT_EQ((std::vector<std::string>{"pop", "push " + std::to_string(Tarrow::ST_MENU_BACKGROUND),
                                        "push " + std::to_string(Tarrow::ST_WORLD_SELECT),
                                        "push " + std::to_string(Tarrow::ST_DIALOGUE)}),
              queued());
    // The failed start is still recorded as a pair, start and stop.
    EXPECT_EQ((std::vector<std::string>{"start_demo", "stop_demo"}), demoActions());
    // The dialogue is the last operation in the queue, so its properties carry the notice's text.
    Ostra::PropertyList const& notice = Ostra::ScreenManager::mPrepList.back().properties;
    EXPECT_EQ("Something went wrong. Please try again later.", notice.stringForKey("Body"));
}

TEST_F(DemoSwitchTest, ASaveThatDoesNotOpenAgainIsReported)
{
    fs::copy_file(kShippedArchive, mLibrary + "/VALT/DeruzEzuvContent-Final.zip");
    send(Shell::MID_StartDeruzEzuv);
    // The game's save is closed while the demo runs, so the file can be removed here without a
    // connection to it.
    fs::remove(mDatabase);  // the save went away while the demo ran
    send(Kessel::DeruzEzuvManager::MID_DemoUnloaded);
    // The shared checks do not fit here, since they read the marker from the save. The key stays
    // closed, the player gets a dialogue, and the game's bridge returns all the same.
    EXPECT_FALSE(Ostra::DatabaseManager::isOpen(kGameKey));
    EXPECT_EQ("push " + std::to_string(Tarrow::ST_DIALOGUE), queued().back());
    EXPECT_NE(nullptr, mController->messageForwarder.get());
}

TEST_F(DemoSwitchTest, WithoutABridgeTheRequestIsLoggedAndLeftToTheServices)
{
    // Without the demo manager the switch does not start: the game keeps its bridge, and the
    // request reaches the services as exactly one call.
    mController->deruzEzuvManager.reset();
    send(Shell::MID_StartDeruzEzuv);
    EXPECT_FALSE(mController->deruzEzuvActive);
    EXPECT_NE(nullptr, mController->messageForwarder.get());
    EXPECT_EQ(std::vector<std::string>{"loadDeruzEzuv"}, mServices->calls);
}

}  // namespace
