/*
 * Starts a game view controller against the engine's real singletons and checks what start-up,
 * frames, touches, tilts and rotation do to them. A recorder object sits in the start-up hooks;
 * its loader hook and first-screen hook put a recording screen into the screen manager, and the
 * tests read back what reached that screen. Hooks, view and clock have to be in place before
 * viewWillAppear(), because that call runs the whole start-up. The singletons are shared by the
 * process, so the fixture resets them around a test, and a reset followed by a new controller on
 * the same library folder plays the part of a second launch.
 */
#include "GameViewController.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Platform/AchievementService.h"
#include "Platform/DeviceInfo.h"
#include "Platform/FileWriter.h"
#include "Platform/GLContext.h"

#include "TestSupport.h"
#include "ZipFixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Shell::StartupHook;
using Shell::TarrowGameViewController;

namespace {

// This id ties three places together: RecordingScreen hands it to its base, the FirstScreen hook
// pushes it, and HookRecorder::load() answers to it alone.
unsigned const kRecorderScreen = 77;

// A screen that writes down what the manager does to it.
class RecordingScreen : public Ostra::GameScreen {
public:
    // previous carries a value only for moves; downs and ups store a default Vector2 there, so it
    // means nothing for them.
    struct Touch {
        char kind;  // 'd' down, 'm' moved, 'u' up
        int finger;
        Ostra::Vector2 position;
        Ostra::Vector2 previous;
    };

    RecordingScreen() : Ostra::GameScreen(kRecorderScreen) {}
    void enter() override {}
    void exit() override {}
    // A list rather than a last value, so a test can tell one update with 0 from no update at all.
    // The second argument is not kept.
    void update(float dt, bool) override { updates.push_back(dt); }
    // One entry per layer, not per frame: a frame over two layers adds 0 and then 1.
    void draw(int layer) override { drawnLayers.push_back(layer); }
    void touchDown(int finger, Ostra::Vector2 at) override { touches.push_back({'d', finger, at, Ostra::Vector2()}); }
    void touchMoved(int finger, Ostra::Vector2 at, Ostra::Vector2 previous) override
    {
        touches.push_back({'m', finger, at, previous});
    }
    void touchUp(int finger, Ostra::Vector2 at) override { touches.push_back({'u', finger, at, Ostra::Vector2()}); }
    // Stored as a three-element vector so that a whole series of readings can be compared with one
    // EXPECT_EQ.
    void accelerometerChanged(float x, float y, float z) override { tilts.push_back({x, y, z}); }

    std::vector<float> updates;
    std::vector<int> drawnLayers;
    std::vector<Touch> touches;
    std::vector<std::vector<float>> tilts;
};

// The start-up hooks of a test: writes down which ran and what start-up had
// done by then; the screen loader and first screen hooks put a RecordingScreen up.
class HookRecorder {
public:
    // A snapshot taken while the hook runs. databaseOpen tells on which side of the database
    // opening the hook was called, and can't be worked out afterwards.
    struct Call {
        StartupHook hook;
        bool databaseOpen;
        std::string path;
    };

    // Covers the enum up to Count, so a hook added to it is recorded without a change here. The
    // callbacks point at this recorder, which must stay alive as long as the controller or the
    // screen manager may still call it.
    void install(TarrowGameViewController& controller)
    {
        for (int i = 0; i < int(StartupHook::Count); ++i) {
            controller.setHook(StartupHook(i), Ostra::makeCallback(this, &HookRecorder::hook));
        }
    }

    void hook(void* data)
    {
        auto* parameters = static_cast<Shell::StartupHookParameters*>(data);
        // Recorded before the switch acts: load() looks at the last entry of calls, and it has to
        // find FirstScreen there even if the push below asked for the screen at once.
        calls.push_back({parameters->hook, Ostra::DatabaseManager::isOpen(Tarrow::DB::kSaveDatabaseKey),
                         parameters->path});
        switch (parameters->hook) {
            case StartupHook::ScreenLoader:
                // The loader must be registered before the FirstScreen hook pushes by id, since
                // the id only becomes a screen through a loader. The order of the hooks takes care
                // of that.
                Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &HookRecorder::load), 50);
                break;
            case StartupHook::FirstScreen:
                Ostra::ScreenManager::pushScreen(kRecorderScreen);
                // Set together with the push, so the count begins with the first frame that can
                // show the recording screen.
                Ostra::ScreenManager::mPreDrawCallback = Ostra::makeCallback(this, &HookRecorder::preDraw);
                break;
            case StartupHook::RestoreAssetCatalog:
                // The hook answers through the parameter block it was given. With the defaults of
                // this class the restore fails with an empty error text.
                parameters->succeeded = restoreSucceeds;
                parameters->error = restoreError;
                break;
            default:
                break;
        }
    }

    void load(void* data)
    {
        auto* parameters = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        // An id other than kRecorderScreen leaves with a null screen, which says that this loader
        // has nothing for it.
        parameters->screen = nullptr;
        if (parameters->screenName == kRecorderScreen) {
            // Ownership passes to the screen manager through parameters->screen; the member keeps
            // a plain pointer for the tests to look through and must not be deleted here.
            screen = new RecordingScreen();
            // Whatever the first screen saw before the hook returned: nothing yet.
            screenMadeAfterFirstScreenHook = !calls.empty() && calls.back().hook == StartupHook::FirstScreen;
            parameters->screen = screen;
        }
    }

    void preDraw(void*) { ++preDraws; }

    // Strips the calls down to their hooks, so a test can compare the whole sequence, including
    // missing or repeated hooks, in one go.
    std::vector<StartupHook> order() const
    {
        std::vector<StartupHook> hooks;
        for (Call const& call : calls) {
            hooks.push_back(call.hook);
        }
        return hooks;
    }
    // Gives the first call of that hook, or null if it never ran, which is how tests check that a
    // hook was left out. The pointer goes into calls and is no longer valid once another hook is
    // recorded.
    Call const* find(StartupHook hook) const
    {
        for (Call const& call : calls) {
            if (call.hook == hook) {
                return &call;
            }
        }
        return nullptr;
    }

    // In the order the hooks ran, with an entry per run; order() and find() both depend on that.
    std::vector<Call> calls;
    RecordingScreen* screen = nullptr;  // owned by the screen manager
    bool screenMadeAfterFirstScreenHook = false;
    int preDraws = 0;
    // False unless a test says otherwise, so a saved catalogue counts as unusable by default.
    bool restoreSucceeds = false;
    std::string restoreError;
};

// Every engine and game singleton start-up touches, back to its start.
void resetEverything()
{
    // The recording screen belongs to this manager, so a HookRecorder::screen pointer from before
    // this call must not be used after it.
    Ostra::ScreenManager::resetForTests();
    Ostra::DatabaseManager::closeAllDatabases();
    Ostra::FileManager::resetForTests();
    Ostra::TextManager::resetForTests();
    Ostra::ValueTweaker::resetForTests();
    Ostra::TextureManager::resetForTests();
    // Start-up allows the save database's key for scripts. Left in place, that permission would
    // make the next test's check pass without start-up having done anything.
    Ostra::ZipUtilities::disallowAllScriptDatabaseKeys();
    Tarrow::GameSettings::resetForTests();
    Platform::AchievementService::resetForTests();
    // Tests replace the device description for the whole process; without this a tablet set by one
    // test would shape the start-up of the next.
    Platform::DeviceInfo::reset();
}

// Gives a test its own library folder and the shipped content. Tests that need another view size,
// language or content folder change mOptions first and then construct the controller.
class GameViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before it is overwritten, so TearDown() can put the caller's level back. Raising
        // the level to errors keeps lesser messages out of the output that some tests capture.
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
        // Reset here as well as in TearDown(), so a test does not depend on what ran earlier in
        // the same process.
        resetEverything();
        // Start-up gets a library folder that exists but is empty; the folders and the database
        // inside it are its own work, and the tests check them.
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary);
        // The content comes from the source tree, so expected texts such as "Warm Springs" have to
        // follow the tables shipped there.
        mOptions.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
        mOptions.libraryDir = mLibrary;
    }

    // Runs before the fixture's members are destroyed, so the databases are closed while mDir is
    // still there.
    void TearDown() override
    {
        resetEverything();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // A controller with every hook recorded, started up.
    std::unique_ptr<TarrowGameViewController> startUp(HookRecorder& hooks)
    {
        // The hooks go in between construction and viewWillAppear(), as start-up is over when that
        // call returns. The controller gets no view here; tests that count view calls build theirs
        // by hand.
        std::unique_ptr<TarrowGameViewController> controller(new TarrowGameViewController(mOptions, nullptr));
        hooks.install(*controller);
        controller->viewWillAppear();
        return controller;
    }

    // A second process start on the same library folder.
    std::unique_ptr<TarrowGameViewController> restart(HookRecorder& hooks)
    {
        // Closes the databases and empties the singletons but leaves the files in mLibrary alone,
        // so whatever the new start finds must have come from disk. In "controller = restart(x)"
        // the old controller is destroyed only after the new one has started.
        resetEverything();
        return startUp(hooks);
    }

    // Reads one value straight from the save database. A missing row gives -1, which keeps it
    // apart from a stored 0.
    static int playerEvent(char const* name)
    {
        Ostra::DatabaseIterator rows(Tarrow::DB::kSaveDatabaseKey, Tarrow::DB::PlayerData::EventValue,
                                     Tarrow::DB::PlayerData::TABLE, "EventName = ?", "", Ostra::SqlArgs{name});
        return rows.next() ? rows.getIntAtIndex(0) : -1;
    }

    static bool setPlayerEvent(char const* name, int value)
    {
        // The arguments fill the question marks from left to right across both clauses: first the
        // new value, then the name that selects the row.
        return Ostra::DatabaseManager::updateEntry(Tarrow::DB::kSaveDatabaseKey, Tarrow::DB::PlayerData::TABLE,
                                                   "EventValue = ?", "EventName = ?", Ostra::SqlArgs{value, name});
    }

    // Returns the bytes the file manager finds for a content path, or an empty string if it
    // delivers no buffer. It counts on the callback having run before readFile() returns, because
    // the reader and its target are locals.
    static std::string readContent(std::string const& path)
    {
        std::string bytes;
        struct Reader {
            std::string* out;
            void read(void* data)
            {
                auto* params = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
                // The callback owns the buffer and has to free it. A null buffer skips the copy,
                // and delete[] on null does nothing.
                if (params->buffer) {
                    out->assign(params->buffer, params->length);
                }
                delete[] params->buffer;
            }
        } reader{&bytes};
        Ostra::FileManager::getInstancePtr()->readFile(path, Ostra::makeCallback(&reader, &Reader::read),
                                                       Ostra::PropertyList());
        return bytes;
    }

    OstraTest::TempDir mDir;
    std::string mLibrary;
    // Handed to the controller's constructor, so a test has to set its fields before startUp() or
    // restart().
    Shell::StartupOptions mOptions;
    int mSeverity = 0;
};

// A first launch on an empty library, then a look at the file lookup order, then a second launch
// on what the first one left.
TEST_F(GameViewControllerTest, StartUpInstallsTheSaveDatabaseAndBringsTheEngineUp)
{
    HookRecorder hooks;
    std::unique_ptr<TarrowGameViewController> controller = startUp(hooks);

    EXPECT_FALSE(controller->bootingUp);
    std::string const database = mLibrary + "/tarrow-Lite.db";
    EXPECT_EQ(database, controller->userDatabasePath);
    ASSERT_TRUE(fs::is_regular_file(database));
    ASSERT_TRUE(Ostra::DatabaseManager::isOpen(1000));
    // The rows show that the database arrived with its content. The file being there would not be
    // enough, since SQLite can create an empty file when it opens a missing one.
    EXPECT_EQ(15, Ostra::DatabaseManager::numResults(1000, "ID", "LevelInfo", ""));
    EXPECT_TRUE(Ostra::ZipUtilities::isScriptDatabaseKeyAllowed(1000));
    for (char const* folder : {"Tarrow", "Tarrow/Levels", "Tarrow/Objects", "Tarrow/Music", "VALT"}) {
        EXPECT_TRUE(fs::is_directory(mLibrary + "/" + folder)) << folder;
    }

    EXPECT_EQ(mOptions.bundleContentDir, Tarrow::GameSettings::ContentBasePath);
    EXPECT_EQ(mLibrary, Tarrow::GameSettings::UserStoreBasePath);
    EXPECT_EQ(2, Ostra::ScreenManager::mLayerCount);
    EXPECT_EQ(Ostra::Vector2(320, 480), Ostra::ScreenCoord::sScreenSize);
    // The factors are the view size over 320 by 480, so the default view of just that size gives
    // 320 / 320 and 480 / 480.
    EXPECT_EQ(Ostra::Vector2(1, 1), Ostra::ScreenCoord::sResConvert);
    EXPECT_NE(nullptr, Ostra::AchievementManager::getInstancePtr()->getAchievement("ACH_PERSISTENCE"));
    EXPECT_EQ("/Tarrow/Textures/Achievements/ach_persistence.png",
              Ostra::AchievementManager::getInstancePtr()->getAchievement("ACH_PERSISTENCE")->image);
    EXPECT_NE(nullptr, Ostra::ValueTweaker::getTweakableValue("TC_PLAYER_LIVES"));
    EXPECT_EQ("Warm Springs", Ostra::TextManager::getString("PACK_SPRINGS_TITLE"));
    ASSERT_NE(nullptr, controller->gameCenterManager.get());
    EXPECT_FALSE(controller->successfullyQueriedValt);
    // A fresh library holds no saved catalogue, so there is nothing to restore and the catalogue
    // has to be built.
    EXPECT_TRUE(controller->buildAssetCatalog);
    EXPECT_EQ(mLibrary + "/VALT/localValtCatalog.plist", controller->localCatalogSavePath);

    // Downloaded files are found before the bundle's.
    std::string const bundled = readContent("/Tarrow/Data/ContentInfo.xml");
    ASSERT_FALSE(bundled.empty());
    std::string const downloaded = "<ContentInfo><title>downloaded</title></ContentInfo>";
    // The tree under VALT/Content mirrors the content paths, so this file answers to the same path
    // as the bundled one read above. It is written after start-up, which shows that a read looks
    // at the folders anew.
    fs::create_directories(mLibrary + "/VALT/Content/Tarrow/Data");
    {
        FILE* file = std::fopen((mLibrary + "/VALT/Content/Tarrow/Data/ContentInfo.xml").c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(downloaded.data(), 1, downloaded.size(), file);
        // Closed before the read below, so the buffered bytes have reached the file.
        std::fclose(file);
    }
    EXPECT_EQ(downloaded, readContent("/Tarrow/Data/ContentInfo.xml"));

    // The next start keeps the player's copy.
    ASSERT_TRUE(setPlayerEvent(Tarrow::DB::PlayerData::RateMePromptNumToPrompt, 9));
    HookRecorder again;
    // restart() closes the database and opens it again, so the 9 can only come from the file.
    // Installing the shipped database over it would lose the player's value.
    controller = restart(again);
    EXPECT_EQ(9, playerEvent(Tarrow::DB::PlayerData::RateMePromptNumToPrompt));
}

TEST_F(GameViewControllerTest, HooksRunInStartUpOrderAndTheFirstScreenIsUpdatedAndDrawnOnce)
{
    // A saved catalogue makes the restore hook run.
    fs::create_directories(mLibrary + "/VALT");
    // An empty file will do: its presence is what makes the hook run, and the recorder then
    // reports success without reading it.
    std::FILE* catalogue = std::fopen((mLibrary + "/VALT/localValtCatalog.plist").c_str(), "wb");
    ASSERT_NE(nullptr, catalogue);
    std::fclose(catalogue);

    HookRecorder hooks;
    hooks.restoreSucceeds = true;
    std::unique_ptr<TarrowGameViewController> controller = startUp(hooks);

    // The complete sequence, so a hook that moves, runs twice or drops out fails the comparison.
    // RestoreAssetCatalog is the one entry that depends on the saved file made above.
    std::vector<StartupHook> const expected = {
        StartupHook::SocialManager,       StartupHook::MessageBridge, StartupHook::CustomTransitions,
        StartupHook::AssetManager,        StartupHook::RestoreAssetCatalog, StartupHook::VALTAssetManagers,
        StartupHook::ScreenLoader,        StartupHook::FirstScreen,   StartupHook::Reachability,
        StartupHook::DemoManager,
    };
    EXPECT_EQ(expected, hooks.order());
    // The bridge exists before the save database is brought up; the transitions come after.
    EXPECT_FALSE(hooks.find(StartupHook::MessageBridge)->databaseOpen);
    EXPECT_TRUE(hooks.find(StartupHook::CustomTransitions)->databaseOpen);
    EXPECT_EQ(mLibrary + "/VALT/localValtCatalog.plist", hooks.find(StartupHook::RestoreAssetCatalog)->path);
    EXPECT_EQ(controller->userDatabasePath, hooks.find(StartupHook::DemoManager)->path);
    // The recorder reported a successful restore, so nothing needs building; the first test gets
    // true here because it has no saved file.
    EXPECT_FALSE(controller->buildAssetCatalog);

    // The first screen: made when start-up committed after the hook, updated once with 0, drawn once.
    ASSERT_NE(nullptr, hooks.screen);
    EXPECT_TRUE(hooks.screenMadeAfterFirstScreenHook);
    EXPECT_EQ(hooks.screen, Ostra::ScreenManager::peekTop());
    // One entry with the value 0: the screen has been through an update before it is first drawn,
    // yet no game time has passed.
    EXPECT_EQ(std::vector<float>{0.0f}, hooks.screen->updates);
    // One pass over the two layers, lowest first. A second frame would make this {0, 1, 0, 1}.
    EXPECT_EQ((std::vector<int>{0, 1}), hooks.screen->drawnLayers);
    EXPECT_EQ(1, hooks.preDraws);

    // Start-up runs once, and the frame loop only starts after it.
    EXPECT_FALSE(controller->animating);
    // The view can appear more than once in the life of a controller. Running start-up again would
    // push and update a screen a second time, which the count below would show.
    controller->viewWillAppear();
    EXPECT_EQ(1u, hooks.screen->updates.size());
}

TEST_F(GameViewControllerTest, ACatalogueThatCannotBeRestoredIsBuiltAgain)
{
    fs::create_directories(mLibrary + "/VALT");
    std::fclose(std::fopen((mLibrary + "/VALT/localValtCatalog.plist").c_str(), "wb"));
    struct Case {
        std::string error;
        // The expected text includes the line end, so nothing may follow the error. The empty
        // error has its own wording instead of a message that breaks off.
        char const* logged;
    } const cases[] = {
        {"bad plist", "Failed loading saved catalog with error bad plist\n"},
        {"", "Failed loading saved catalog with no error\n"},
    };
    for (Case const& c : cases) {
        HookRecorder hooks;
        hooks.restoreError = c.error;
        std::unique_ptr<TarrowGameViewController> controller;
        // Both rounds use the same library folder, so the second one reaches the restore hook only
        // because the failed first one left the saved file in place.
        std::string const logged = OstraTest::captureStderr([&] { controller = restart(hooks); });
        EXPECT_NE(std::string::npos, logged.find(c.logged)) << logged;
        EXPECT_TRUE(controller->buildAssetCatalog);
    }
}

// Hooks are optional. With no loader and no first screen the stack stays empty, and start-up still
// has to commit, update and draw without a top screen.
TEST_F(GameViewControllerTest, StartUpWithoutHooksStillOpensAnEmptyScreenStack)
{
    TarrowGameViewController controller(mOptions, nullptr);
    controller.viewWillAppear();
    EXPECT_TRUE(Ostra::DatabaseManager::isOpen(1000));
    EXPECT_EQ(nullptr, Ostra::ScreenManager::peekTop());
}

TEST_F(GameViewControllerTest, AFileNamedVALTIsReplacedByAFolderAndTheCatalogueCheckIsDue)
{
    HookRecorder first;
    std::unique_ptr<TarrowGameViewController> controller = startUp(first);
    // A marker value: if it is still there after a restart, start-up left the check date alone.
    ASSERT_TRUE(setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, 12345));

    // A folder in place: the check date stays.
    HookRecorder kept;
    controller = restart(kept);
    EXPECT_EQ(12345, playerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck));

    // A file in its place: replaced, and the catalogue is asked again.
    fs::remove_all(mLibrary + "/VALT");
    std::FILE* file = std::fopen((mLibrary + "/VALT").c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fputs("not a folder", file);
    std::fclose(file);
    HookRecorder replaced;
    controller = restart(replaced);
    EXPECT_TRUE(fs::is_directory(mLibrary + "/VALT"));
    // The 12345 was still there after the restart with a real folder, so the 0 comes from
    // replacing the file. What had been downloaded is gone, and a date of 0 makes the next check
    // due at once.
    EXPECT_EQ(0, playerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck));
    EXPECT_FALSE(controller->successfullyQueriedValt);
    EXPECT_FALSE(controller->deviceWasLocked);
    EXPECT_NE(nullptr, replaced.find(StartupHook::AssetManager));
}

TEST_F(GameViewControllerTest, AVALTFolderThatCannotBeMadeSkipsTheCatalogueButNotTheRest)
{
    // A link to nowhere holds the name: no folder can be made there.
    fs::create_symlink(mLibrary + "/nowhere", mLibrary + "/VALT");
    HookRecorder hooks;
    std::unique_ptr<TarrowGameViewController> controller;
    std::string const logged = OstraTest::captureStderr([&] { controller = startUp(hooks); });

    EXPECT_NE(std::string::npos, logged.find("Error Creating VALT directory: ")) << logged;
    // True although nothing was queried: without a folder to put downloads in, start-up treats the
    // catalogue question as settled.
    EXPECT_TRUE(controller->successfullyQueriedValt);
    // The two hooks that work on the catalogue drop out, while VALTAssetManagers and the first
    // screen still run. One missing folder must not keep the game from starting.
    EXPECT_EQ(nullptr, hooks.find(StartupHook::AssetManager));
    EXPECT_EQ(nullptr, hooks.find(StartupHook::RestoreAssetCatalog));
    EXPECT_NE(nullptr, hooks.find(StartupHook::VALTAssetManagers));
    EXPECT_NE(nullptr, hooks.find(StartupHook::FirstScreen));
    EXPECT_EQ(2, Ostra::ScreenManager::mLayerCount);
    EXPECT_TRUE(Ostra::DatabaseManager::isOpen(1000));
}

TEST_F(GameViewControllerTest, UserFoldersThatCannotBeMadeArePrinted)
{
    // A file where the game's folder belongs.
    std::fclose(std::fopen((mLibrary + "/Tarrow").c_str(), "wb"));
    // createUserFolders() is called without a start-up, so the captured text holds only what the
    // folder code prints.
    TarrowGameViewController controller(mOptions, nullptr);
    testing::internal::CaptureStderr();
    controller.createUserFolders();
    std::string const printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, printed.find("ERROR!  could not create directory [Tarrow] -- full path is [" +
                                              mLibrary + "/Tarrow]\n"))
        << printed;
    // Levels fails as well, because its parent is a plain file. Its message shows that the first
    // failure does not end the work on the remaining folders.
    EXPECT_NE(std::string::npos, printed.find("ERROR!  could not create directory [Levels] -- full path is [" +
                                              mLibrary + "/Tarrow/Levels]\n"))
        << printed;

    // Folders that exist are left alone, silently.
    fs::remove(mLibrary + "/Tarrow");
    // The first call, with the file out of the way, creates the folders. The second finds them
    // there, and only that one is captured.
    controller.createUserFolders();
    testing::internal::CaptureStderr();
    controller.createUserFolders();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(fs::is_directory(mLibrary + "/Tarrow/Music"));
}

// With the user's folder as the trusted root (as the program sets it), a link
// planted at Tarrow or VALT makes no folder where it points, and is told.
TEST_F(GameViewControllerTest, TheUsersFoldersAreNeverMadeThroughALink)
{
    // The write root holds for the whole process and is not covered by resetEverything(). A
    // destructor puts it back even if the test ends early.
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } reset;
    Platform::setTrustedWriteRoot(mLibrary);
    // A link at the top folder, at a folder one level further down, and at the downloads folder.
    struct Case {
        char const* link;
    } const cases[] = {{"Tarrow"}, {"Tarrow/Music"}, {"VALT"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.link);
        OstraTest::TempDir outside;
        // Start-up in the round before has made real folders under these names, and a link can't
        // be created where a folder already stands.
        fs::remove_all(mLibrary + "/Tarrow");
        fs::remove_all(mLibrary + "/VALT");
        // For "Tarrow/Music" this makes a real Tarrow, so only the last step is a link. For the
        // other two the parent is the library folder, which exists already.
        fs::create_directories(fs::path(mLibrary + "/" + c.link).parent_path());
        fs::create_symlink(outside.path(), mLibrary + "/" + c.link);
        HookRecorder hooks;
        std::unique_ptr<TarrowGameViewController> controller;
        std::string const logged = OstraTest::captureStderr([&] {
            controller = restart(hooks);
            // Start-up has already met the link; a direct call on the same controller has to
            // refuse it again.
            controller->createUserFolders();
        });
        // The link points at a real, writable folder, so following it would have worked and left
        // something here.
        EXPECT_TRUE(fs::is_empty(outside.path()));
        EXPECT_NE(std::string::npos, logged.find(c.link + std::string(": is a link; it is not followed"))) << logged;
        controller.reset();
        // remove() deletes the link itself and not the folder it points to.
        fs::remove(mLibrary + "/" + c.link);
    }
}

TEST_F(GameViewControllerTest, TheUsersLanguagePicksTheTableColumn)
{
    // Language and locale decide together: "es" gives Castilian with es_ES, but the NTSC Spanish
    // with es_MX and es_AR. A language the game does not offer ends up as English.
    struct Case {
        char const* language;
        char const* locale;
        Ostra::Language expected;
        char const* title;  // PACK_SPRINGS_TITLE in that language
    } const cases[] = {
        {"es", "es_ES", Ostra::LANGUAGE_CASTILIAN_SPANISH, "Manantiales templados"},
        {"es", "es_MX", Ostra::LANGUAGE_SPANISH_NTSC, "Manantiales tibios"},
        {"es", "es_AR", Ostra::LANGUAGE_SPANISH_NTSC, "Manantiales tibios"},
        {"fr", "fr_CA", Ostra::LANGUAGE_FRENCH_NTSC, "Sources chaudes"},
        {"en", "en_GB", Ostra::LANGUAGE_ENGLISH_NTSC, "Warm Springs"},
        // Known to the engine but not offered by the game, and unknown.
        {"pl", "pl_PL", Ostra::LANGUAGE_ENGLISH_NTSC, "Warm Springs"},
        {"tlh", "", Ostra::LANGUAGE_ENGLISH_NTSC, "Warm Springs"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.locale);
        resetEverything();
        // initLocalization() is called without a start-up, so the content folder that the text
        // tables are read from has to be registered by hand. resetEverything() has just cleared
        // the file manager, which is why this stands inside the loop.
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mOptions.bundleContentDir, 1);
        mOptions.preferredLanguage = c.language;
        mOptions.localeIdentifier = c.locale;
        // Constructed after the two options are set, since it receives them here.
        TarrowGameViewController controller(mOptions, nullptr);
        controller.initLocalization();
        EXPECT_EQ(c.expected, Ostra::TextManager::mCurrentLanguage);
        EXPECT_EQ(c.title, Ostra::TextManager::getString("PACK_SPRINGS_TITLE"));
        // Only the current language is held.
        EXPECT_EQ(1u, Ostra::TextManager::mDictionary.size());
        // A count of 1 also means that tables of other languages were dropped or never kept.
        EXPECT_EQ(1u, Ostra::TextManager::mSubtitles.size());
    }
}

TEST_F(GameViewControllerTest, TheTextureArchiveServesTexturesTheFoldersLack)
{
    // A content tree of the test's own: the shipped files, linked entry by
    // entry, and a texture archive where the start-up looks for it.
    std::string const shipped = mOptions.bundleContentDir;
    std::string const content = mDir.path() + "/Content";
    // Tarrow has to be a real folder, with links only for what is inside it. Were it a link as
    // well, the archive written below would land in the source tree.
    fs::create_directories(content + "/Tarrow");
    for (fs::directory_entry const& entry : fs::directory_iterator(shipped)) {
        if (entry.path().filename() != "Tarrow") {
            fs::create_symlink(entry.path(), fs::path(content) / entry.path().filename());
        }
    }
    for (fs::directory_entry const& entry : fs::directory_iterator(shipped + "/Tarrow")) {
        fs::create_symlink(entry.path(), content + "/Tarrow/" + entry.path().filename().string());
    }
    // The entry names have no leading slash, unlike the paths used for reading. One entry exists
    // only in the archive; the other shares its name with a loose file to show which one wins.
    ASSERT_TRUE(writeZip(content + "/Tarrow/ostex.bin",
                         {{"Tarrow/Textures/packed-only.txt", "from the archive"},
                          {"Tarrow/Textures/BUSY_INDICATOR.png", "the archive's copy"}}));
    // Has to be changed before startUp(), which passes mOptions to the controller.
    mOptions.bundleContentDir = content;
    HookRecorder hooks;
    std::unique_ptr<TarrowGameViewController> controller = startUp(hooks);

    // Like readContent(), but it also keeps which handler answered and under which path, as the
    // bytes alone would not tell where a file came from.
    struct Answer {
        std::string bytes;
        std::string actualPath;
        std::string handlerName;
        void read(void* data)
        {
            auto* params = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
            bytes.assign(params->buffer ? params->buffer : "", params->length);
            actualPath = params->actualPath;
            handlerName = params->handlerName;
            delete[] params->buffer;
        }
    };
    // Returns the answer by value right after readFile(), so it depends on the callback having run
    // by then.
    auto read = [](std::string const& path) {
        Answer answer;
        Ostra::FileManager::getInstancePtr()->readFile(path, Ostra::makeCallback(&answer, &Answer::read),
                                                       Ostra::PropertyList());
        return answer;
    };

    Answer const packed = read("/Tarrow/Textures/packed-only.txt");
    EXPECT_EQ("ZIP", packed.handlerName);
    // The path as the archive knows it: the leading slash of the request is gone.
    EXPECT_EQ("Tarrow/Textures/packed-only.txt", packed.actualPath);
    EXPECT_EQ("from the archive", packed.bytes);

    // The folders are asked first: a loose file wins over the archive's copy.
    Answer const loose = read("/Tarrow/Textures/BUSY_INDICATOR.png");
    EXPECT_EQ("FILE_SYSTEM", loose.handlerName);
    // The loose file is a shipped picture, so the test pins what it must not be rather than its
    // exact bytes.
    EXPECT_NE("the archive's copy", loose.bytes);
    EXPECT_FALSE(loose.bytes.empty());
}

TEST_F(GameViewControllerTest, LocaleNamesGiveTheLanguageAndLocale)
{
    // The encoding after the dot and the modifier after the at sign are cut off: "es_ES.UTF-8"
    // gives "es" and "es_ES". Chinese takes its script from the region, TW to zh-Hant and CN to
    // zh-Hans. A name without a region serves as both parts, while "C", "POSIX" and the empty name
    // stand for American English.
    struct Case {
        char const* name;
        char const* language;
        char const* locale;
    } const cases[] = {
        {"es_ES.UTF-8", "es", "es_ES"}, {"fr_FR@euro", "fr", "fr_FR"}, {"de", "de", "de"},
        {"zh_TW.UTF-8", "zh-Hant", "zh_TW"}, {"zh_CN", "zh-Hans", "zh_CN"}, {"C.UTF-8", "en", "en_US"},
        {"POSIX", "en", "en_US"}, {"", "en", "en_US"},
    };
    for (Case const& c : cases) {
        // Both results come back through references, so they are made anew for each name and can't
        // carry over from the row before.
        std::string language, locale;
        Shell::languageFromLocaleName(c.name, language, locale);
        EXPECT_EQ(c.language, language) << c.name;
        EXPECT_EQ(c.locale, locale) << c.name;
    }
}

TEST_F(GameViewControllerTest, DownloadedTextTablesLoadAfterTheBundlesAndOnlyTxtFiles)
{
    std::string const scripts = mLibrary + "/VALT/Content/Script/";
    // Writes one downloaded table and makes its subfolder when needed. ASSERT_NE leaves by a plain
    // return, so this lambda has to return void, and a failed open ends only the lambda and not
    // the test.
    auto write = [&](std::string const& relative, std::string const& text) {
        fs::create_directories(fs::path(scripts + relative).parent_path());
        std::FILE* file = std::fopen((scripts + relative).c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    };
    // Written before a_first.txt on purpose: both set PACK_SPRINGS_TITLE, so the result tells
    // loading by name from loading by time of creation.
    write("b_extra.txt", "TEXT_ID\tEnglish\t\r\nPACK_SPRINGS_TITLE\tHot Springs\t\r\nEXTRA_ONE\tOne\t\r\n");
    write("a_first.txt", "TEXT_ID\tEnglish\t\r\nPACK_SPRINGS_TITLE\tOverwritten later\t\r\n");
    write("event/winter.txt", "TEXT_ID\tEnglish\t\r\nEXTRA_WINTER\tWinter\t\r\n");
    write("ignored.csv", "TEXT_ID\tEnglish\t\r\nEXTRA_CSV\tCsv\t\r\n");
    // The extension is compared with its case, so .TXT is passed over just like .csv.
    write("IGNORED.TXT", "TEXT_ID\tEnglish\t\r\nEXTRA_UPPER\tUpper\t\r\n");

    HookRecorder hooks;
    std::unique_ptr<TarrowGameViewController> controller = startUp(hooks);

    // The bundle says "Warm Springs", a_first.txt replaces it, and b_extra.txt, last by name, has
    // the final word.
    EXPECT_EQ("Hot Springs", Ostra::TextManager::getString("PACK_SPRINGS_TITLE"));
    EXPECT_EQ("One", Ostra::TextManager::getString("EXTRA_ONE"));
    EXPECT_EQ("Winter", Ostra::TextManager::getString("EXTRA_WINTER"));
    // An unknown id comes back as the id with *S* after it, so this result means the file was
    // never loaded.
    EXPECT_EQ("EXTRA_CSV*S*", Ostra::TextManager::getString("EXTRA_CSV"));
    EXPECT_EQ("EXTRA_UPPER*S*", Ostra::TextManager::getString("EXTRA_UPPER"));
    // The bundle's other texts are still there.
    EXPECT_EQ("Echo Caverns", Ostra::TextManager::getString("PACK_CAVERNS_TITLE"));

    // Reloading (after a language change) starts from empty tables again.
    Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC]["STALE"] = "stale";
    controller->loadLocalizationScript();
    EXPECT_EQ("STALE*S*", Ostra::TextManager::getString("STALE"));
    EXPECT_EQ("Hot Springs", Ostra::TextManager::getString("PACK_SPRINGS_TITLE"));
}

TEST_F(GameViewControllerTest, PlatformConstantsFollowTheDevice)
{
    // An unknown model, an empty one and the simulator all get the top levels, 32 and 1024, so
    // only devices known to be slower are held back. Display follows the scale: 2048 at 1 and 4096
    // at 2.
    struct Case {
        char const* model;
        Platform::UserInterfaceIdiom idiom;
        float scale;
        int performance;
        int memory;
        // In this table an interval of 2 goes with a TargetFramerate of 0, on the rows with
        // performance 1 and 4; from 8 upwards both are 1.
        int interval;
        int targetFramerate;
        int display;
        bool simulator;
    } const cases[] = {
        {"Unknown9,9", Platform::UserInterfaceIdiom::Phone, 1.0f, 32, 1024, 1, 1, 2048, false},
        {"", Platform::UserInterfaceIdiom::Phone, 1.0f, 32, 1024, 1, 1, 2048, false},
        {"x86_64", Platform::UserInterfaceIdiom::Phone, 1.0f, 32, 1024, 1, 1, 2048, true},
        {"iPhone1,1", Platform::UserInterfaceIdiom::Phone, 1.0f, 1, 64, 2, 0, 2048, false},
        {"iPod2,1", Platform::UserInterfaceIdiom::Phone, 1.0f, 4, 128, 2, 0, 2048, false},
        {"iPhone2,1", Platform::UserInterfaceIdiom::Phone, 1.0f, 8, 256, 1, 1, 2048, false},
        {"iPhone3,1", Platform::UserInterfaceIdiom::Phone, 2.0f, 16, 512, 1, 1, 4096, false},
        {"iPad1,1", Platform::UserInterfaceIdiom::Tablet, 1.0f, 16, 256, 1, 1, 2048, false},
        {"iPad3,1", Platform::UserInterfaceIdiom::Tablet, 2.0f, 32, 1024, 1, 1, 4096, false},
    };
    // The same instance serves all rows and is not reset between them, so a value that
    // setPlatformConstants() failed to write would show up as the one from the row before. The
    // phone after the simulator row, for instance, checks that mIsSimulator goes back to 0.
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.model);
        // TargetFramerate is kept in the settings and not in the controller, so it has to return
        // to its start before the next device.
        Tarrow::GameSettings::resetForTests();
        Platform::DeviceInfo info;
        info.idiom = c.idiom;
        info.screenScale = c.scale;
        info.hardwareModel = c.model;
        Platform::DeviceInfo::set(info);

        TarrowGameViewController controller(mOptions, nullptr);
        controller.setPlatformConstants();
        int const device = c.idiom == Platform::UserInterfaceIdiom::Tablet ? 0x4000 : 0x2000;
        EXPECT_EQ(c.performance, platform->mPerformanceLevel);
        EXPECT_EQ(c.memory, platform->mMemoryLevel);
        EXPECT_EQ(c.display, platform->mDisplayType);
        EXPECT_EQ(device, platform->mDeviceType);
        // The four values share no bits, so the flags hold all of them at once. For "iPhone3,1"
        // that is 4096 | 8192 | 16 | 512 = 12816.
        EXPECT_EQ(c.display | device | c.performance | c.memory, platform->mPlatformFlags);
        EXPECT_EQ(c.simulator ? 1 : 0, platform->mIsSimulator);
        EXPECT_EQ(c.scale, platform->mScaleFactor);
        EXPECT_EQ(c.interval, controller.animationFrameInterval);
        EXPECT_EQ(c.targetFramerate, Tarrow::GameSettings::TargetFramerate);
    }
}

TEST_F(GameViewControllerTest, AHighDensityTabletKeepsTheViewInPoints)
{
    Platform::DeviceInfo info;
    info.idiom = Platform::UserInterfaceIdiom::Tablet;
    info.screenScale = 2.0f;
    info.hardwareModel = "iPad3,1";
    Platform::DeviceInfo::set(info);
    // The fractions are there to show how the size becomes whole points: 768.9 turns into 768,
    // where rounding would give 769.
    mOptions.viewSize = Ostra::Vector2(768.9f, 1024.5f);
    HookRecorder hooks;
    std::unique_ptr<TarrowGameViewController> controller = startUp(hooks);

    EXPECT_EQ(Ostra::Vector2(768, 1024), Ostra::ScreenCoord::sScreenSize);
    // The divisor is the 320 by 480 base, so the factors are 2.4 across and about 2.13 down. The
    // two axes are scaled on their own.
    EXPECT_FLOAT_EQ(768.0f / 320.0f, Ostra::ScreenCoord::sResConvert.X);
    EXPECT_FLOAT_EQ(1024.0f / 480.0f, Ostra::ScreenCoord::sResConvert.Y);
    EXPECT_EQ(Ostra::Vector2(147.8f, 197.1f), Ostra::ScreenCoord::sRealScreenSize);
    // Points for one unit of sRealScreenSize: 768 / 147.8, or about 5.2. It uses the cut width and
    // not the 768.9 from the options.
    EXPECT_FLOAT_EQ(768.0f / 147.8f, Ostra::ScreenCoord::sRealScreenConvert.X);
    // The density is kept here alone. Multiplied into the screen size it would make the width
    // 1536.
    EXPECT_EQ(2.0f, Ostra::PlatformManager::getInstancePtr()->mScaleFactor);
    // Tagged content of the device is asked for first.
    std::vector<std::string> const tags = Ostra::PlatformManager::getInstancePtr()->getPrioritizedPlatformTags();
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ("-TabHD", tags.front());
}

TEST_F(GameViewControllerTest, TheFrameIntervalAndTheLoopStartOnlyWhenAllowed)
{
    TarrowGameViewController controller(mOptions, nullptr);
    // 0 and negative values end up as 1, so an interval is at least one tick and the loop can
    // neither stand still nor run backwards.
    controller.setAnimationFrameInterval(0);
    EXPECT_EQ(1, controller.animationFrameInterval);
    controller.setAnimationFrameInterval(-3);
    EXPECT_EQ(1, controller.animationFrameInterval);
    controller.setAnimationFrameInterval(2);
    EXPECT_EQ(2, controller.animationFrameInterval);

    // Asking for the loop before start-up has no effect and is not remembered either;
    // viewDidAppear() is what starts it later.
    controller.startAnimation();
    EXPECT_FALSE(controller.animating);  // start-up has not run
    controller.viewWillAppear();
    controller.viewDidAppear();
    EXPECT_TRUE(controller.animating);
    EXPECT_TRUE(controller.mainViewActive);
    controller.viewWillDisappear();
    EXPECT_FALSE(controller.animating);
    EXPECT_FALSE(controller.mainViewActive);
    // resetEverything() does not cover the sound manager, so a test that leaves it running takes
    // it down itself.
    Ostra::SoundManager::teardown();
}

// ---------------------------------------------------------------- frames and input

// Frames need a GL context for the clear; one offscreen context for the suite.
class GameViewControllerFrameTest : public GameViewControllerTest {
protected:
    // Counts what the controller asks of its view.
    class CountingView : public Shell::GameView {
    public:
        // Counts only and touches no framebuffer, so the offscreen context stays the one that is
        // drawn to.
        void setFramebuffer() override { ++binds; }
        bool presentFramebuffer() override
        {
            ++presents;
            return true;
        }
        int binds = 0;
        int presents = 0;
    };

    // Null when the machine offers no GL context; SetUp() then skips the tests instead of failing
    // them.
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(32, 32); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context";
        }
        GameViewControllerTest::SetUp();
        // The GL state kept by the engine may still describe the test before, as all tests of the
        // suite share one context.
        Ostra::GraphicsGL::resetState();
    }
    void TearDown() override
    {
        // TearDown() runs even after a skip in SetUp(). The base SetUp() has not run in that case,
        // so the base TearDown() would write a log level that was never saved.
        if (sContext) {
            GameViewControllerTest::TearDown();
            Ostra::SoundManager::teardown();
        }
    }

    static std::unique_ptr<Platform::GLContext> sContext;
};

std::unique_ptr<Platform::GLContext> GameViewControllerFrameTest::sContext;

TEST_F(GameViewControllerFrameTest, FrameTimeComesFromTheClockAndIsClamped)
{
    CountingView view;
    HookRecorder hooks;
    // Built by hand because startUp() passes no view, and because the clock has to be set before
    // viewWillAppear().
    std::unique_ptr<TarrowGameViewController> controller(new TarrowGameViewController(mOptions, &view));
    hooks.install(*controller);
    uint64_t now = 0;
    // The clock reads the local by reference, so the test moves time by changing now, which has to
    // outlive the controller's last reading.
    controller->setClock([&now]() { return now; });
    controller->viewWillAppear();
    ASSERT_NE(nullptr, hooks.screen);
    // Drops the 0 from start-up, so the entries line up with the steps below. drawnLayers and
    // preDraws are left alone and still include the start-up frame.
    hooks.screen->updates.clear();
    // How often start-up itself binds and presents does not matter here; only the difference made
    // by the four frames is checked.
    int const bindsAfterStartUp = view.binds;
    int const presentsAfterStartUp = view.presents;

    // A first reading far from 0, a short frame, a 3-second stall, a display tick.
    uint64_t const steps[] = {5000000000ull, 10000000ull, 3000000000ull, 16666667ull};
    for (uint64_t step : steps) {
        now += step;
        controller->drawFrame();
    }
    ASSERT_EQ(4u, hooks.screen->updates.size());
    // The steps are nanoseconds. Five seconds and the three-second stall are both cut to 1/15 s,
    // while 10000000 ns passes through as 0.01 s and 16666667 ns as about 1/60 s.
    EXPECT_FLOAT_EQ(1.0f / 15.0f, hooks.screen->updates[0]);
    EXPECT_FLOAT_EQ(0.01f, hooks.screen->updates[1]);
    EXPECT_FLOAT_EQ(1.0f / 15.0f, hooks.screen->updates[2]);
    EXPECT_NEAR(1.0f / 60.0f, hooks.screen->updates[3], 1e-6f);
    EXPECT_TRUE(controller->initialized);
    // The stored time is the real reading and not the clamped one. The time cut from the stall is
    // therefore lost for good, and the frame after it is an ordinary 1/60 s.
    EXPECT_EQ(now, controller->prevTime);
    EXPECT_EQ(bindsAfterStartUp + 4, view.binds);
    EXPECT_EQ(presentsAfterStartUp + 4, view.presents);
    // Every frame draws both layers and the pre-draw callback (all draw modes).
    EXPECT_EQ(1 + 4, hooks.preDraws);
    // Two layers for the start-up frame and for each of the four frames here: 2 * 5 = 10.
    EXPECT_EQ(2u * (1 + 4), hooks.screen->drawnLayers.size());
}

TEST_F(GameViewControllerTest, FrameSecondsClampToAFifteenth)
{
    EXPECT_FLOAT_EQ(0.0f, TarrowGameViewController::frameSeconds(0));
    EXPECT_FLOAT_EQ(0.05f, TarrowGameViewController::frameSeconds(50000000ull));
    // Just past the limit, since 1/15 s is 66666666.67 ns.
    EXPECT_FLOAT_EQ(1.0f / 15.0f, TarrowGameViewController::frameSeconds(66666667ull));
    // The largest possible difference, such as an unsigned subtraction gives when the clock steps
    // back by one, must come out as the limit too.
    EXPECT_FLOAT_EQ(1.0f / 15.0f, TarrowGameViewController::frameSeconds(~uint64_t(0)));
}

TEST_F(GameViewControllerFrameTest, AchievementAnswersArriveWithTheNextFrame)
{
    HookRecorder hooks;
    std::unique_ptr<TarrowGameViewController> controller = startUp(hooks);
    bool answered = false;
    // The answer is held back and not given inside the call, so game code never gets it in the
    // middle of its own request.
    Platform::AchievementService::authenticateLocalPlayer([&answered](bool) { answered = true; });
    EXPECT_FALSE(answered);
    // This controller has no view, so the frame also shows that drawing works without one.
    controller->drawFrame();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(Platform::AchievementService::isLocalPlayerAuthenticated());
}

TEST_F(GameViewControllerTest, TouchesReachTheScreensNormalisedToTheView)
{
    mOptions.viewSize = Ostra::Vector2(200.0f, 400.0f);
    HookRecorder hooks;
    std::unique_ptr<TarrowGameViewController> controller = startUp(hooks);
    ASSERT_NE(nullptr, hooks.screen);
    // The manager turns 0..1 back into points with the screen size; at (1, 1)
    // the screen sees exactly what the controller sent.
    Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(1.0f, 1.0f);
    // A reference to the vector itself, which stays valid while later touches make it grow.
    std::vector<RecordingScreen::Touch>& seen = hooks.screen->touches;

    // Divided by the view size: 50 / 200 and 100 / 400 both give 0.25.
    controller->handleTouches(Shell::TouchPhase::Began, {{7, Ostra::Vector2(50, 100), Ostra::Vector2(50, 100)}});
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ('d', seen[0].kind);
    EXPECT_EQ(7, seen[0].finger);
    EXPECT_EQ(Ostra::Vector2(0.25f, 0.25f), seen[0].position);

    // Two fingers in one event: two moves, each with its own id and previous place.
    controller->handleTouches(Shell::TouchPhase::Moved, {{7, Ostra::Vector2(100, 200), Ostra::Vector2(50, 100)},
                                                         {8, Ostra::Vector2(200, 400), Ostra::Vector2(0, 0)}});
    // One earlier down plus two moves. The fingers arrive in the order of the event, and the
    // previous place is normalised in the same way as the current one.
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ('m', seen[1].kind);
    EXPECT_EQ(7, seen[1].finger);
    EXPECT_EQ(Ostra::Vector2(0.5f, 0.5f), seen[1].position);
    EXPECT_EQ(Ostra::Vector2(0.25f, 0.25f), seen[1].previous);
    EXPECT_EQ(8, seen[2].finger);
    EXPECT_EQ(Ostra::Vector2(1.0f, 1.0f), seen[2].position);
    EXPECT_EQ(Ostra::Vector2(0.0f, 0.0f), seen[2].previous);

    // A cancelled finger is released where it was; a lifted one too.
    controller->handleTouches(Shell::TouchPhase::Cancelled, {{7, Ostra::Vector2(100, 200), Ostra::Vector2()}});
    // Ended and Cancelled both arrive as an up, so a screen can't be left with a finger that never
    // lifts.
    controller->handleTouches(Shell::TouchPhase::Ended, {{8, Ostra::Vector2(20, 40), Ostra::Vector2()}});
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ('u', seen[3].kind);
    EXPECT_EQ(7, seen[3].finger);
    EXPECT_EQ(Ostra::Vector2(0.5f, 0.5f), seen[3].position);
    EXPECT_EQ('u', seen[4].kind);
    // 20 / 200 and 40 / 400: the place comes from the lift itself and not from the last move,
    // which was at (1, 1).
    EXPECT_EQ(Ostra::Vector2(0.1f, 0.1f), seen[4].position);

    // An empty event sends nothing.
    controller->handleTouches(Shell::TouchPhase::Began, {});
    EXPECT_EQ(5u, seen.size());
}

TEST_F(GameViewControllerTest, AViewWithoutAreaSendsNoTouches)
{
    // Cut to whole points, a width of 0.5 becomes 0, and a touch can't be divided by that. The
    // height is ordinary, so one empty side is enough to hold touches back.
    mOptions.viewSize = Ostra::Vector2(0.5f, 480.0f);
    HookRecorder hooks;
    std::unique_ptr<TarrowGameViewController> controller = startUp(hooks);
    ASSERT_NE(nullptr, hooks.screen);
    controller->handleTouches(Shell::TouchPhase::Began, {{1, Ostra::Vector2(0, 10), Ostra::Vector2()}});
    EXPECT_TRUE(hooks.screen->touches.empty());
}

TEST_F(GameViewControllerTest, UpsideDownTurnsOnlyTheXReading)
{
    HookRecorder hooks;
    std::unique_ptr<TarrowGameViewController> controller = startUp(hooks);
    ASSERT_NE(nullptr, hooks.screen);
    // The same reading is sent twice with only the flag changed in between, so the difference in
    // the result comes from the flag.
    controller->accelerometerDidAccelerate(0.25f, -0.5f, -0.75f);
    controller->interfaceUpsideDown = true;
    controller->accelerometerDidAccelerate(0.25f, -0.5f, -0.75f);
    std::vector<std::vector<float>> const expected = {{0.25f, -0.5f, -0.75f}, {-0.25f, -0.5f, -0.75f}};
    EXPECT_EQ(expected, hooks.screen->tilts);
}

// The interface turns only while the settings allow it, and then only to
// portrait upside down; a phone accepts portrait alone, a tablet either way up.
TEST_F(GameViewControllerTest, TheInterfaceTurnsOnlyUpsideDownAndOnlyWhereAllowed)
{
    typedef TarrowGameViewController Controller;
    // The mask has one bit per orientation, placed at the enum's value, while
    // shouldAutorotateToInterfaceOrientation() takes the plain enum value.
    unsigned const portrait = 1u << Controller::OrientationPortrait;
    unsigned const upsideDown = 1u << Controller::OrientationPortraitUpsideDown;
    // Both checks are static and read the setting when called, so changing it takes effect without
    // a controller or a start-up.
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "rotation allowed" : "rotation not allowed");
        Tarrow::GameSettings::AllowDeviceRotation = allowed;
        EXPECT_EQ(allowed, Controller::shouldAutorotate());
        EXPECT_EQ(allowed ? (portrait | upsideDown) : portrait, Controller::supportedInterfaceOrientations());
    }
    // The table below is about the device alone, so rotation has to be allowed for it whatever the
    // loop above does last.
    Tarrow::GameSettings::AllowDeviceRotation = true;

    struct Case {
        Platform::UserInterfaceIdiom idiom;
        Controller::InterfaceOrientation orientation;
        bool accepted;
    } const cases[] = {
        {Platform::UserInterfaceIdiom::Phone, Controller::OrientationPortrait, true},
        {Platform::UserInterfaceIdiom::Phone, Controller::OrientationPortraitUpsideDown, false},
        {Platform::UserInterfaceIdiom::Phone, Controller::OrientationLandscapeLeft, false},
        {Platform::UserInterfaceIdiom::Tablet, Controller::OrientationPortrait, true},
        {Platform::UserInterfaceIdiom::Tablet, Controller::OrientationPortraitUpsideDown, true},
        {Platform::UserInterfaceIdiom::Tablet, Controller::OrientationLandscapeLeft, false},
        {Platform::UserInterfaceIdiom::Tablet, Controller::OrientationLandscapeRight, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "tablet " << (c.idiom == Platform::UserInterfaceIdiom::Tablet)
                                        << ", orientation " << c.orientation);
        // Only the idiom differs between these devices; the other fields keep their defaults, so
        // the answer can't come from model or scale.
        Platform::DeviceInfo info;
        info.idiom = c.idiom;
        Platform::DeviceInfo::set(info);
        EXPECT_EQ(c.accepted, Controller::shouldAutorotateToInterfaceOrientation(c.orientation));
    }
}

}  // namespace
