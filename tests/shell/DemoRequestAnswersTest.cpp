// What the shell answers to the earlier game's requests while the demo runs:
// the connection question with the answer it is given, the download with
// "finished" (there is nothing to fetch), the sharing questions from the same
// stand-ins the newer game's forwarder asks, the share and the post through
// the newer game's paths, the level browser's folder listing from the demo
// archive (never outside its content), and nothing else. Then the same
// through the real demo, frame by frame offscreen: the level select of a
// complete pack shows its share buttons when the stand-ins offer sharing, and
// the level browser lists the shipped archive's levels.
//
// With OSTRA_DEMO_SCREENSHOTS naming a folder, the frames of the demo run are
// saved there as PNGs (demo_share_*.png, demo_browser.png).
#include "DemoRequestAnswers.h"

#include "../Ostra/IO/TestZip.h"
#include "DemoFrameView.h"
#include "FakeShellServices.h"
#include "FrameLoop.h"
#include "GameAppDelegate.h"
#include "GameMessageForwarder.h"
#include "GameScene.h"
#include "GameViewController.h"
#include "ProgramRunSupport.h"
#include "SoundOutput.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_LevelSelect.h"
#include "earlier_game/screens/Screen_MainMenu.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/IO/ZipArchiveReader.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"
#include "Platform/GLContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ShellTest::FakeShellServices;

class DemoRequestAnswersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        mOptions.libraryDir = mDir.path() + "/Library";
        mOptions.bundleContentDir = mDir.path() + "/Bundle/Content";
        mServices = std::make_shared<FakeShellServices>();
        mController.reset(new Shell::TarrowGameViewController(mOptions, nullptr));
        mController->setServices(mServices);
        mArchive = mDir.file("Library/VALT/DeruzEzuvContent-Final.zip");
        makeAnswers();
    }

    void TearDown() override
    {
        mAnswers.reset();
        mController.reset();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Requests and replies stay between the test and the answers: other
    // receivers still registered in this process would take them for
    // messages of their own.
    void makeAnswers(bool connected = true)
    {
        mAnswers.reset();
        mAnswers.reset(new Shell::DemoRequestAnswers(
            *mController,
            [this, connected]() {
                ++mAsked;
                return connected;
            },
            mArchive, [this](Ostra::Message const& reply) { mReplies.push_back(reply); }));
    }

    bool request(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        Ostra::Message message(16, id);
        message.mProperties = properties;
        return mAnswers->messageRx(message);
    }

    static Ostra::PropertyList listing(std::string const& dir, std::string const& extension)
    {
        Ostra::PropertyList p;
        p.setValueForKey("dir", Ostra::Property(dir));
        p.setValueForKey("extension", Ostra::Property(extension));
        return p;
    }

    // The names of the one listing reply the last request gave, in order.
    std::vector<std::string> listedNames()
    {
        EXPECT_EQ(mReplies.size(), 1u);
        if (mReplies.size() != 1 || mReplies[0].mID != 4) {
            ADD_FAILURE() << "no listing reply";
            return {"<no reply>"};
        }
        Ostra::PropertyList const& reply = mReplies[0].mProperties;
        int const count = reply.intForKey("count", -1);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(reply.stringForKey(std::to_string(i)));
        }
        EXPECT_FALSE(reply.keyExists(std::to_string(count))) << "an entry beyond the count";
        return names;
    }

    int mSeverity = 0;
    OstraTest::TempDir mDir;
    Shell::StartupOptions mOptions;
    std::shared_ptr<FakeShellServices> mServices;
    std::unique_ptr<Shell::TarrowGameViewController> mController;
    std::string mArchive;
    std::unique_ptr<Shell::DemoRequestAnswers> mAnswers;
    std::vector<Ostra::Message> mReplies;
    int mAsked = 0;
};

TEST_F(DemoRequestAnswersTest, ConnectionAndDownloadAreAnsweredOthersPass)
{
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        mReplies.clear();
        mAsked = 0;
        makeAnswers(connected);

        EXPECT_TRUE(request(27));
        ASSERT_EQ(mReplies.size(), 1u);
        EXPECT_EQ(mReplies[0].mID, 28);
        EXPECT_EQ(mReplies[0].mProperties.intForKey("IsConnected", -1), connected ? 1 : 0);
        EXPECT_EQ(mAsked, 1);

        EXPECT_TRUE(request(39));
        ASSERT_EQ(mReplies.size(), 2u);
        EXPECT_EQ(mReplies[1].mID, 42);

        // Replies, the newer game's numbers for the same questions, and other
        // requests are neither taken nor answered.
        for (int other : {4, 28, 40, 42, 46, 29, 51, 53, 58, 59, 60, 62, 64, 67, 99}) {
            EXPECT_FALSE(request(other)) << other;
        }
        Ostra::Message elsewhere(1, 27);
        EXPECT_FALSE(mAnswers->messageRx(elsewhere)) << "another category";
        EXPECT_EQ(mReplies.size(), 2u);
        EXPECT_EQ(mAsked, 1);
    }
}

TEST_F(DemoRequestAnswersTest, SharingQuestionsAreAnsweredFromTheNewerGamesStandIns)
{
    struct Case {
        int id;
        int reply;
        char const* key;
        bool consumed;
    } const cases[] = {
        {50, 51, "isAvailable", false},  // the short-message sheet
        {57, 58, "isAvailable", false},  // the social network
        {61, 60, "isLoggedIn", true},    // its login
    };
    // Each source set alone, so an answer read from the wrong one shows.
    auto setSources = [this](int id, bool value) {
        mController->twitterAvailable = id == 50 && value;
        mServices->facebookAvailableAnswer = id == 57 && value;
        mServices->loggedIn = id == 61 && value;
    };
    for (Case const& c : cases) {
        for (bool value : {true, false}) {
            SCOPED_TRACE(std::to_string(c.id) + (value ? " yes" : " no"));
            mReplies.clear();
            setSources(c.id, value);
            EXPECT_EQ(request(c.id), c.consumed);
            ASSERT_EQ(mReplies.size(), 1u);
            EXPECT_EQ(mReplies[0].mCategory, 16u);
            EXPECT_EQ(mReplies[0].mID, c.reply);
            EXPECT_EQ(mReplies[0].mProperties.intForKey(c.key, -1), value ? 1 : 0);
        }
    }
    EXPECT_TRUE(mServices->calls.empty()) << mServices->calls.front();
}

TEST_F(DemoRequestAnswersTest, TheShareAndThePostTakeTheNewerGamesPaths)
{
    Ostra::PropertyList post;
    post.setValueForKey("message", Ostra::Property("Every bobber of the pack!"));
    post.setValueForKey("capture_screen", Ostra::Property(1));

    // Neither the sheet nor a login: nothing is presented or posted.
    EXPECT_FALSE(request(56, post));
    EXPECT_FALSE(request(63, post));
    EXPECT_TRUE(mServices->calls.empty()) << mServices->calls.front();

    // The sheet gets the message; the feed dialog the message as its caption,
    // the product's picture and page, and the earlier game's title.
    mController->twitterAvailable = true;
    mServices->loggedIn = true;
    EXPECT_FALSE(request(56, post));
    EXPECT_FALSE(request(63, post));
    ASSERT_EQ(mServices->calls.size(), 2u);
    EXPECT_EQ(mServices->calls[0], "shareOnTwitter Every bobber of the pack!");
    EXPECT_EQ(mServices->calls[1], "openFeedDialog");
    ASSERT_EQ(mServices->feedDialogs.size(), 1u);
    Ostra::PropertyList const& feed = mServices->feedDialogs[0];
    EXPECT_EQ(feed.stringForKey("caption"), "Every bobber of the pack!");
    EXPECT_EQ(feed.stringForKey("picture"), Shell::productInfo().artworkImage);
    EXPECT_EQ(feed.stringForKey("link"), Shell::productInfo().storePage);
    EXPECT_EQ(feed.stringForKey("name"), Ostra::TextManager::getString("KESSEL_TITLE"));

    // Without a message there is nothing to share. No request sends a reply.
    EXPECT_FALSE(request(56));
    EXPECT_FALSE(request(63));
    EXPECT_EQ(mServices->calls.size(), 2u);
    EXPECT_TRUE(mReplies.empty());
}

TEST_F(DemoRequestAnswersTest, TheLevelBrowserListsTheArchivesContentFolder)
{
    // The archive source serves "/Levels/x" from "Levels/x" and from "Content/Levels/x".
    ASSERT_TRUE(OstraTest::writeZip(mArchive,
                                    {
                                        {"Content/Data/deruz-ezuv.db", "db", false},
                                        {"Content/Levels/first.png", "p", false},
                                        {"Content/Levels/first.xml", "x", true},
                                        {"Content/Levels/second.png", "p", true},
                                        {"Levels/second.png", "p", false},
                                        {"Levels/loose.png", "p", false},
                                        {"Content/Levels/.hidden.png", "p", false},
                                        {"Content/Levels/not.png.input", "i", false},
                                        {"Content/Levels/caverns/", "", false},
                                        {"Content/Levels/caverns/echo.png", "p", false},
                                        {"Content/Levels/caverns/deep/drop.png", "p", false},
                                        {"Content/Levels/odd.folder/x.png", "p", false},
                                        {"Content/LevelsMore/trap.png", "p", false},
                                    }));
    struct Case {
        char const* dir;
        char const* extension;
        std::vector<std::string> names;
    } const cases[] = {
        {"/Content/Levels", "png", {"caverns", "first.png", "loose.png", "second.png"}},
        {"Content/Levels/", "xml", {"caverns", "first.xml"}},
        {"/Content/Levels/caverns", "png", {"deep", "echo.png"}},
        {"//Content/./Levels/caverns/deep", "png", {"drop.png"}},
        {"/Content/Levels/nowhere", "png", {}},
        {"/Content/Levels", "jpg", {"caverns"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.dir + std::string(" ") + c.extension);
        mReplies.clear();
        EXPECT_TRUE(request(3, listing(c.dir, c.extension)));
        EXPECT_EQ(listedNames(), c.names);
    }

    // A request without both properties is taken and not answered.
    mReplies.clear();
    Ostra::PropertyList noDir;
    noDir.setValueForKey("extension", Ostra::Property("png"));
    EXPECT_TRUE(request(3, noDir));
    EXPECT_TRUE(mReplies.empty());
}

TEST_F(DemoRequestAnswersTest, AFolderOutsideTheContentListsNothing)
{
    ASSERT_TRUE(OstraTest::writeZip(mArchive, {{"Content/Levels/first.png", "p", false},
                                               {"Levels/first.png", "p", false},
                                               {"Secret/plan.png", "p", false}}));
    // Folders on disk that an escape could reach, with files a listing would show.
    mDir.write("Library/VALT/Content/Levels/disk.png", "p");
    mDir.write("outside/stolen.png", "p");
    std::string const absolute = mDir.path() + "/outside";
    for (std::string const& dir :
         {std::string("/Content/../Content/Levels"), std::string("/Content/Levels/../../Secret"),
          std::string("/Content/Levels/.."), std::string("/Levels"), std::string("/Secret"), std::string(""),
          std::string("/"), std::string("/Content\\Levels"), absolute, "/Content/" + absolute,
          std::string("/Content/Levels/../../../../../../..") + absolute}) {
        SCOPED_TRACE(dir);
        mReplies.clear();
        EXPECT_TRUE(request(3, listing(dir, "png")));
        EXPECT_EQ(listedNames(), std::vector<std::string>());
    }

    // The content itself is listed, from the archive only.
    mReplies.clear();
    EXPECT_TRUE(request(3, listing("/Content/Levels", "png")));
    EXPECT_EQ(listedNames(), std::vector<std::string>{"first.png"});
}

TEST_F(DemoRequestAnswersTest, WithoutTheArchiveTheListingIsEmpty)
{
    EXPECT_TRUE(request(3, listing("/Content/Levels", "png")));
    EXPECT_EQ(listedNames(), std::vector<std::string>());
}

// ---------------------------------------------------------------- through the real demo

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
std::string const kShippedArchive = kContent + "/Kessel/Demo/DeruzEzuvContent-Final.zip";

class DemoRequestAnswersFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(320, 480); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context";
        }
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::GraphicsGL::resetState();
        Shell::chooseSoundOutput();
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary + "/VALT");
        fs::copy_file(kShippedArchive, mLibrary + "/VALT/DeruzEzuvContent-Final.zip");
        mOptions.bundleContentDir = kContent;
        mOptions.libraryDir = mLibrary;
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
    }

    void TearDown() override
    {
        if (!sContext) {
            return;
        }
        ShellTest::resetProgramSingletons();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    static unsigned top() { return ShellTest::topScreenName(); }

    // Draws frames until `done` or `limit` frames; true when done.
    bool runUntil(Shell::TarrowGameViewController& controller, uint64_t& now, int limit, std::function<bool()> done)
    {
        for (int i = 0; i < limit; ++i) {
            now += Shell::kDisplayTickNanoseconds;
            controller.drawFrame();
            if (done()) {
                return true;
            }
        }
        return false;
    }

    // Replaces the earlier game's screens by its level select, as its own
    // menus open it (a rebuild of the same screen included).
    static void openLevelSelect(Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        Ostra::ScreenManager::popAllScreens();
        Ostra::ScreenManager::pushScreen(Kessel::SCREEN_LEVEL_SELECT, properties);
        Ostra::ScreenManager::commitScreenChanges();
    }

    static Kessel::Screen_LevelSelect* levelSelect()
    {
        return dynamic_cast<Kessel::Screen_LevelSelect*>(Ostra::ScreenManager::peekTop());
    }

    static bool visible(int id)
    {
        Kessel::Screen_LevelSelect* grid = levelSelect();
        Ostra::Widget* widget = grid ? grid->mWidgetManager->getWidget(id) : nullptr;
        return widget && widget->isVisible();
    }

    // The captions of the level browser's entries, in order.
    static std::vector<std::string> browserEntries()
    {
        std::vector<std::string> captions;
        Kessel::Screen_LevelSelect* grid = levelSelect();
        for (int id = 703; grid && id <= 1703; ++id) {
            auto* entry = dynamic_cast<Ostra::Widget_PushButton*>(grid->mWidgetManager->getWidget(id));
            if (!entry) {
                break;
            }
            captions.push_back(entry->getText());
        }
        return captions;
    }

    static std::unique_ptr<Platform::GLContext> sContext;
    int mSeverity = 0;
    OstraTest::TempDir mDir;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
};

std::unique_ptr<Platform::GLContext> DemoRequestAnswersFrameTest::sContext;

TEST_F(DemoRequestAnswersFrameTest, TheLevelSelectSharesACompletePackAndBrowsesTheArchive)
{
    ShellTest::DemoFrameView view(*sContext);
    uint64_t now = Shell::kOffscreenClockStart;
    auto services = std::make_shared<FakeShellServices>();
    Shell::TarrowGameViewController controller(mOptions, &view);
    controller.setServices(services);
    controller.setClock([&now]() { return now; });
    Shell::GameScene scene;
    struct Hooks {
        Shell::GameScene& scene;
        void loader(void*) { scene.registerScreenLoader(); }
        void first(void*) { scene.load(); }
    } hooks{scene};
    controller.setHook(Shell::StartupHook::ScreenLoader, Ostra::makeCallback(&hooks, &Hooks::loader));
    controller.setHook(Shell::StartupHook::FirstScreen, Ostra::makeCallback(&hooks, &Hooks::first));
    controller.viewWillAppear();
    controller.viewDidAppear();
    ASSERT_NE(nullptr, controller.deruzEzuvManager.get());
    Shell::TarrowGameAppDelegate application(controller);

    // Into the earlier game, as the hub hands over when its content is there.
    Ostra::ScreenManager::popAllScreens();
    Ostra::PropertyList unload;
    unload.setValueForKey("UnloadCharacters", Ostra::Property(1));
    Ostra::ScreenManager::pushScreen(Tarrow::ST_GAME_TRANSITION, unload);
    Ostra::ScreenManager::commitScreenChanges();
    ASSERT_TRUE(runUntil(controller, now, 240, []() {
        auto* menu = dynamic_cast<Kessel::Screen_MainMenu*>(Ostra::ScreenManager::peekTop());
        return menu && menu->firstLoadFinished();
    }));
    ASSERT_TRUE(controller.deruzEzuvActive);

    // Every star of the first pack: its level select asks whether it can be shared.
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(Kessel::DB::kSaveDatabaseKey,
                                                      "UPDATE LevelInfo SET Stars = 3 WHERE PackName = 'LP_ONE'"));
    Kessel::GameSettings::currentLevelPackName = "LP_ONE";
    Kessel::GameSettings::currentLevelPackIndex = 0;
    Kessel::GameSettings::currentStoryline = static_cast<KesselConstants::StorylineType>(0);
    struct Offer {
        bool sheet;
        bool network;
        char const* shot;
    } const offers[] = {
        {false, false, "demo_share_none.png"},
        {true, true, "demo_share_both.png"},
        {false, true, "demo_share_post.png"},
    };
    for (Offer const& offer : offers) {
        SCOPED_TRACE(offer.shot);
        controller.twitterAvailable = offer.sheet;
        services->facebookAvailableAnswer = offer.network;
        openLevelSelect();
        ASSERT_TRUE(runUntil(controller, now, 120, []() { return top() == Kessel::SCREEN_LEVEL_SELECT; }));
        runUntil(controller, now, 30, []() { return false; });
        view.save(offer.shot);
        EXPECT_EQ(visible(200), offer.sheet);
        EXPECT_EQ(visible(201), offer.network);
    }

    // No pack: the level browser lists the archive's level folder, folders
    // first, and every level it offers is one the archive serves.
    Kessel::GameSettings::currentLevelPackName.clear();
    Kessel::GameSettings::currentLevelPackIndex = -1;
    Kessel::GameSettings::currentLevelIndex = -1;
    openLevelSelect();
    ASSERT_TRUE(runUntil(controller, now, 120, []() { return top() == Kessel::SCREEN_LEVEL_SELECT; }));
    runUntil(controller, now, 30, []() { return false; });
    view.save("demo_browser.png");
    std::vector<std::string> const entries = browserEntries();
    std::vector<std::string> const& levels = Kessel::GameSettings::mLevelList;
    ASSERT_FALSE(levels.empty());
    ASSERT_GT(entries.size(), levels.size());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "puddles"), entries.end());
    EXPECT_NE(std::find(levels.begin(), levels.end(), "/Levels/fist_full_of_nothing.png"), levels.end());
    Ostra::ZipArchiveReader archive(mLibrary + "/VALT/DeruzEzuvContent-Final.zip");
    std::vector<std::string> const archived = archive.getFilenames();
    for (std::string const& level : levels) {
        EXPECT_TRUE(std::binary_search(archived.begin(), archived.end(), "Content" + level)) << level;
    }

    // A folder of it: its own levels.
    Ostra::PropertyList puddles;
    puddles.setValueForKey("Folder0", Ostra::Property("puddles"));
    puddles.setValueForKey("FolderSize", Ostra::Property(1));
    openLevelSelect(puddles);
    ASSERT_TRUE(runUntil(controller, now, 120, []() { return top() == Kessel::SCREEN_LEVEL_SELECT; }));
    EXPECT_NE(std::find(levels.begin(), levels.end(), "/Levels/puddles/first_drip.png"), levels.end());
    for (std::string const& level : levels) {
        EXPECT_EQ(level.rfind("/Levels/puddles/", 0), 0u) << level;
    }
    application.applicationWillTerminate();
    ShellTest::finishBackendCalls();
}

}  // namespace
