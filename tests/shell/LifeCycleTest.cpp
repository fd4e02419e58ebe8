/*
 * Drives the application delegate through window, memory-warning and image-address events and
 * compares what it asks of the outside world with what is expected. The view controller is a real
 * one holding a fake set of services: the fake writes down each request in order, the message log
 * writes down each notice, and tests clear both before the event they look at. Screens, databases,
 * sounds and settings live in process-wide objects, so the fixture resets them before and after
 * each test. Files are written under one temporary folder, so a test can list it whole and show
 * that nothing else was left there.
 */
#include "GameAppDelegate.h"

#include "FakeShellServices.h"
#include "GameCenterManager.h"
#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "ScreenCapture.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/AchievementService.h"
#include "Platform/AudioKit.h"
#include "Platform/DeviceInfo.h"
#include "Platform/GLContext.h"

#include "../Ostra/Sound/SoundTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Shell::TarrowGameAppDelegate;
using Shell::TarrowGameViewController;
using ShellTest::FakeShellServices;
using ShellTest::MessageLog;
typedef TarrowGameAppDelegate::State State;

namespace {

// Screens are told apart by number. The tests push the play and credits screens themselves but
// expect the delegate to push the pause overlay, so these numbers must equal the ones the program
// uses.
unsigned const kGameScreen = 513;
unsigned const kPauseOverlay = 520;
unsigned const kCreditsScreen = 504;

// Runs at both ends of a test: at the start it clears what other tests of the same process left
// behind, at the end it leaves nothing for the next one.
void resetEverything()
{
    Ostra::ScreenManager::resetForTests();
    Ostra::DatabaseManager::closeAllDatabases();
    Ostra::FileManager::resetForTests();
    Ostra::TextManager::resetForTests();
    Ostra::TextureManager::resetForTests();
    Ostra::SoundManager::teardown();
    Tarrow::GameSettings::resetForTests();
    Platform::AchievementService::resetForTests();
    Platform::DeviceInfo::reset();
}

// A screen that keeps what it was pushed with and counts its frames.
class PlainScreen : public Ostra::GameScreen {
public:
    explicit PlainScreen(unsigned name) : Ostra::GameScreen(name) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override { ++updates; }
    void draw(int) override { ++draws; }
    // Keeping the list lets a test read the flags that the delegate passes along with the pause
    // overlay.
    void loadPropertyList(Ostra::PropertyList const& list) override { properties = list; }

    Ostra::PropertyList properties;
    int updates = 0;
    int draws = 0;
};

// Makes a PlainScreen for every name.
class PlainLoader {
public:
    // The parameters come in as an untyped pointer and the new screen goes back through their
    // screen field. No pointer to it is kept here, so tests find it again through the screen
    // manager.
    void load(void* data)
    {
        auto* parameters = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        parameters->screen = new PlainScreen(parameters->screenName);
    }
};

// A small PNG's first bytes are enough for the tests that save downloaded data.
std::vector<unsigned char> pngBytes()
{
    // The eight signature bytes, then the length 13 and the type of the first chunk: 16 bytes,
    // ending before the width. They can be recognised as a PNG but not decoded, so a file equal to
    // them was stored as it came.
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
}

// Gives paths relative to the folder, with forward slashes and sorted, because a folder is walked
// in no fixed order and the tests compare whole lists. Folders are not listed themselves. A
// missing folder sets the error code and gives an empty list instead of throwing.
std::vector<std::string> filesUnder(std::string const& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) {
            names.push_back(fs::relative(it->path(), folder).generic_string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Width and height of a PNG file from its header.
bool pngSize(std::string const& path, int& width, int& height)
{
    std::string const bytes = OstraTest::readWholeFile(path);
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type, 4
    // of width and 4 of height. The comparison starts at the second byte because the first one is
    // not a letter.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) {
        return false;
    }
    // Joins four bytes, highest first: 0, 0, 0, 2 gives 2. The casts matter where char is signed:
    // a byte of 0x80 or more would otherwise turn negative and spoil the bits above it.
    auto be32 = [&bytes](size_t at) {
        return int((unsigned char)bytes[at]) << 24 | int((unsigned char)bytes[at + 1]) << 16 |
               int((unsigned char)bytes[at + 2]) << 8 | int((unsigned char)bytes[at + 3]);
    };
    width = be32(16);
    height = be32(20);
    return true;
}

// Each test gets a delegate in the active state with its frames running, a copy of the save
// database and an empty pictures folder.
class LifeCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The least severity logged is a static of the logger, so the old value is kept and
        // TearDown puts it back.
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        resetEverything();
        // The user's folders sit one level down, so that what lies above
        // them is still a folder of this test.
        mScratch = mDir.path() + "/scratch";
        mLibrary = mScratch + "/Library";
        mPictures = mScratch + "/Pictures";
        fs::create_directories(mLibrary);
        fs::create_directories(mPictures);
        mOptions.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
        mOptions.libraryDir = mLibrary;
        // The tests work on a copy, so saving progress on the way to the background cannot change
        // the database in the source tree.
        fs::copy_file(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Data/tarrow-Lite.db",
                      mLibrary + "/tarrow-Lite.db");
        // A failure here skips the test's body, but TearDown still runs. It copes, since resetting
        // an empty pointer does nothing.
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mLibrary + "/tarrow-Lite.db", Tarrow::DB::kSaveDatabaseKey));

        // Shared with the controller, so the tests can go on reading the recorded calls and
        // changing the fake's answers.
        mServices = std::make_shared<FakeShellServices>();
        mController.reset(new TarrowGameViewController(mOptions, nullptr));
        mController->setServices(mServices);
        // As after start-up and the first appearance.
        mController->bootingUp = false;
        mController->mainViewActive = true;
        // The last part of this path comes back in the expected call "suspendCatalogueDownloads
        // localValtCatalog.plist".
        mController->localCatalogSavePath = mLibrary + "/VALT/localValtCatalog.plist";
        // The frames must be running before the first event, or a test that expects losing the
        // focus to stop them would prove nothing.
        mController->startAnimation();
        mLog.reset(new MessageLog());
        mApplication.reset(new TarrowGameAppDelegate(*mController));
        mApplication->setPicturesFolder(mPictures);
    }

    void TearDown() override
    {
        // The delegate was built on the controller, so it goes first, and the process-wide objects
        // are reset once both are gone. One test has already dropped the delegate by then, which
        // does no harm.
        mApplication.reset();
        mLog.reset();
        mController.reset();
        resetEverything();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Pushes the names in order, so the last one ends on top. The loader callback points at a
    // member of this fixture, so screens may be pushed only while the fixture is alive.
    void openScreens(std::vector<unsigned> const& names)
    {
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(&mLoader, &PlainLoader::load), 50);
        for (unsigned name : names) {
            Ostra::ScreenManager::pushScreen(name);
        }
        // The pushes are committed as one change, then an update of zero seconds runs the screens
        // without moving time on.
        Ostra::ScreenManager::commitScreenChanges();
        Ostra::ScreenManager::update(0.0f);
    }

    // The sound manager over an empty sound list of this test's folder, with
    // an output that mixes only when told (no device needed).
    Ostra::SoundManager* startSound()
    {
        // The default output is process-wide: it is switched to manual just for the time the sound
        // manager starts, then put back for whatever runs next.
        Platform::AudioOutput const output = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        mDir.write("Data/SoundList.xml", "<?xml version=\"1.0\"?>\n<SoundList></SoundList>");
        // From here on, names such as "/Data/SoundList.xml" and "/Audio/line.wav" are also looked
        // up in this test's folder.
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 1);
        Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
        std::string list = "/Data/SoundList.xml";
        sound->init(list, 22050);
        Platform::AudioSystem::setDefaultOutput(output);
        return sound;
    }

    // A 2 x 1 screen image held by the controller, as a share leaves it.
    void storeScreenImage()
    {
        // Four bytes a pixel: 2 x 1 x 4 = 8 values, one red and one blue pixel, both opaque.
        mController->screenShot.reset(new Shell::ScreenImage());
        mController->screenShot->width = 2;
        mController->screenShot->height = 1;
        mController->screenShot->pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    }

    // Declared first and so destroyed last, after the objects that use files inside it. Listing
    // from here rather than from mScratch also shows files written above the user's folders.
    OstraTest::TempDir mDir;
    std::string mScratch;
    std::string mLibrary;
    std::string mPictures;
    Shell::StartupOptions mOptions;
    std::shared_ptr<FakeShellServices> mServices;
    std::unique_ptr<TarrowGameViewController> mController;
    std::unique_ptr<MessageLog> mLog;
    std::unique_ptr<TarrowGameAppDelegate> mApplication;
    PlainLoader mLoader;
    int mSeverity = 0;
};

// One delegate goes through the whole table, so each step starts in the state the step before it
// left. Adding, removing or moving a step changes what the later ones should expect.
TEST_F(LifeCycleTest, WindowEventsRunThePhonesLifeCycleInOrder)
{
    struct Step {
        char const* name;
        void (TarrowGameAppDelegate::*event)();
        std::vector<std::string> calls;
        std::vector<int> notices;
        State state;
        bool animating;
    };
    // Expected whether the window is restored or simply gains the focus while in the background. A
    // return from the inactive state is much shorter: it only registers for the cloud
    // notifications again.
    std::vector<std::string> const backToForeground = {"authenticateSocialSession", "resumeDownloads",
                                                       "initAnalyticsLoggingLevel", "getRemotePlayerData",
                                                       "registeriCloudNotifications"};
    // Minimising an active program passes through the inactive state first. The first two calls
    // are those of a lost focus and the other four those of minimising when already inactive,
    // which is why suspendVoiceDownloads stands here twice.
    std::vector<std::string> const toBackground = {"demoSuspended",
                                                   "suspendVoiceDownloads",
                                                   "suspendCatalogueDownloads localValtCatalog.plist",
                                                   "suspendVoiceDownloads",
                                                   "updateLocalPlayerDataAndSendToCloud",
                                                   "unregisteriCloudNotifications"};
    // Notice 11 goes with leaving the active state and 12 with coming back to it. Minimising when
    // already inactive therefore expects no notice, as 11 went out with the lost focus. An event
    // that changes no state expects empty lists.
    std::vector<Step> const steps = {
        {"focus lost", &TarrowGameAppDelegate::windowFocusLost, {"demoSuspended", "suspendVoiceDownloads"}, {11},
         State::Inactive, false},
        {"focus lost again", &TarrowGameAppDelegate::windowFocusLost, {}, {}, State::Inactive, false},
        {"focus gained", &TarrowGameAppDelegate::windowFocusGained, {"registeriCloudNotifications"}, {12},
         State::Active, true},
        {"restored while shown", &TarrowGameAppDelegate::windowRestored, {}, {}, State::Active, true},
        {"minimised", &TarrowGameAppDelegate::windowMinimized, toBackground, {11}, State::Background, false},
        {"minimised again", &TarrowGameAppDelegate::windowMinimized, {}, {}, State::Background, false},
        {"restored", &TarrowGameAppDelegate::windowRestored, backToForeground, {12}, State::Active, true},
        {"focus lost", &TarrowGameAppDelegate::windowFocusLost, {"demoSuspended", "suspendVoiceDownloads"}, {11},
         State::Inactive, false},
        {"minimised when inactive", &TarrowGameAppDelegate::windowMinimized,
         {"suspendCatalogueDownloads localValtCatalog.plist", "suspendVoiceDownloads",
          "updateLocalPlayerDataAndSendToCloud", "unregisteriCloudNotifications"},
         {}, State::Background, false},
        {"focus gained from the background", &TarrowGameAppDelegate::windowFocusGained, backToForeground, {12},
         State::Active, true},
        {"quit", &TarrowGameAppDelegate::quitRequested, {"stopDemoDownloads", "stopVoiceDownloads"}, {},
         State::Terminated, false},
        {"focus gained after quitting", &TarrowGameAppDelegate::windowFocusGained, {}, {}, State::Terminated, false},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.name);
        // Both records are emptied before each event, so the lists below hold this step's calls
        // alone.
        mServices->calls.clear();
        mLog->entries.clear();
        (mApplication.get()->*step.event)();
        // Whole lists are compared: an extra, missing or reordered call fails the step.
        EXPECT_EQ(step.calls, mServices->calls);
        EXPECT_EQ(step.notices, mLog->ids());
        EXPECT_EQ(step.state, mApplication->state());
        EXPECT_EQ(step.animating, mController->animating);
    }
    EXPECT_TRUE(mController->deviceWasLocked);
    // Termination leaves the save database open.
    EXPECT_TRUE(Ostra::DatabaseManager::isOpen(Tarrow::DB::kSaveDatabaseKey));
}

TEST_F(LifeCycleTest, ReturningFromTheBackgroundSignsTheAchievementsPlayerInAgain)
{
    using Platform::AchievementService;
    // SetUp makes no such manager, so this test supplies one before it leaves and returns.
    mController->gameCenterManager.reset(new Shell::GameCenterManager());
    mApplication->windowMinimized();
    mApplication->windowRestored();
    // Both ends are looked at after the pump: the service's own state and what the manager
    // reports.
    AchievementService::pump();
    EXPECT_TRUE(AchievementService::isLocalPlayerAuthenticated());
    EXPECT_TRUE(mController->gameCenterManager->IsPlayerAuthenticated());
}

TEST_F(LifeCycleTest, GoingInactiveDuringPlayPutsThePauseOverlayOnTopWithTheLevelsFlags)
{
    openScreens({kGameScreen});
    // The two flags differ, so an overlay that received them swapped would fail below.
    Tarrow::GameSettings::currentLevelIsBonus = true;
    Tarrow::GameSettings::currentLevelIsSecret = false;

    mApplication->windowFocusLost();
    auto* overlay = dynamic_cast<PlainScreen*>(Ostra::ScreenManager::peekTop());
    ASSERT_NE(nullptr, overlay);
    EXPECT_EQ(kPauseOverlay, overlay->mName);
    // The fallback of -1 is neither flag value, so a key that was not passed fails instead of
    // reading as false.
    EXPECT_EQ(1, overlay->properties.intForKey("IsBonus", -1));
    EXPECT_EQ(0, overlay->properties.intForKey("IsSecret", -1));
    // Updated with 0 and drawn once, so it shows when the player returns.
    EXPECT_EQ(1, overlay->updates);
    EXPECT_GE(overlay->draws, 1);

    // Back again: banners are asked for over the overlay.
    mServices->calls.clear();
    mApplication->windowFocusGained();
    EXPECT_EQ((std::vector<std::string>{"resumeBanner", "registeriCloudNotifications"}), mServices->calls);
    EXPECT_EQ(kPauseOverlay, Ostra::ScreenManager::peekTop()->mName);
}

TEST_F(LifeCycleTest, OtherScreensStayAsTheyAreAndTheCreditsGetNoBanner)
{
    openScreens({kCreditsScreen});
    mApplication->windowFocusLost();
    EXPECT_EQ(kCreditsScreen, Ostra::ScreenManager::peekTop()->mName);
    // Still one screen: no overlay was pushed over the credits.
    EXPECT_EQ(1, Ostra::ScreenManager::getScreenCount());
    mServices->calls.clear();
    mApplication->windowFocusGained();
    EXPECT_EQ(std::vector<std::string>{"registeriCloudNotifications"}, mServices->calls);
}

// All sound pauses while the program is inactive; back again it stays paused
// only where play stands still (the game, which became the pause overlay, and
// the overlay itself) and plays on over any other screen.
TEST_F(LifeCycleTest, SoundStaysPausedOnReturnOnlyOverPlayOrThePauseOverlay)
{
    unsigned const kMainMenu = 518;
    struct Case {
        char const* label;
        unsigned top;
        bool pausedOnReturn;
    } const cases[] = {
        {"play", kGameScreen, true},
        {"pause overlay", kPauseOverlay, true},
        {"credits", kCreditsScreen, false},
        {"main menu", kMainMenu, false},
    };
    Ostra::SoundManager* sound = startSound();
    Platform::AudioChannelGroup* const groups[] = {sound->getSfxGroup(), sound->getVoiceGroup(),
                                                   sound->getMusicGroup()};
    // Reads the effects, voice and music groups, in that order. A missing group fails the test but
    // still adds an entry, so the answer has three values to compare.
    auto paused = [&groups]() {
        std::vector<bool> states;
        for (Platform::AudioChannelGroup* group : groups) {
            bool state = false;
            EXPECT_NE(nullptr, group);
            if (group) {
                group->getPaused(&state);
            }
            states.push_back(state);
        }
        return states;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        Ostra::ScreenManager::resetForTests();
        openScreens({c.top});
        // The case before may have left the groups paused, as play does. Without this, the check
        // after the lost focus could pass although nothing had paused them.
        sound->setAllPaused(false);

        mApplication->windowFocusLost();
        EXPECT_EQ(std::vector<bool>(3, true), paused());
        mApplication->windowFocusGained();
        EXPECT_EQ(std::vector<bool>(3, c.pausedOnReturn), paused());
    }
}

TEST_F(LifeCycleTest, TheFramesStartAgainWhenTheProgramReturnsEvenUnderAFullScreenPage)
{
    // The page closes only in a frame's pumps: stopped frames would keep it up for good.
    mServices->fullScreenPage = true;
    // Losing the focus stops the frames, so finding them running afterwards shows that the return
    // started them again.
    mApplication->windowFocusLost();
    mApplication->windowFocusGained();
    EXPECT_EQ(State::Active, mApplication->state());
    EXPECT_TRUE(mController->animating);
    mServices->fullScreenPage = false;
    mApplication->windowFocusLost();
    mApplication->windowFocusGained();
    EXPECT_TRUE(mController->animating);
}

TEST_F(LifeCycleTest, MemoryWarningDropsTheScreenImageUnlessOneIsBeingTaken)
{
    storeScreenImage();
    // The same warning comes twice with only this flag changed, so the flag alone decides whether
    // the image stays.
    Tarrow::GameSettings::isTakingScreenShot = true;
    mApplication->applicationDidReceiveMemoryWarning();
    EXPECT_NE(nullptr, mController->screenShot.get());
    Tarrow::GameSettings::isTakingScreenShot = false;
    mApplication->applicationDidReceiveMemoryWarning();
    EXPECT_EQ(nullptr, mController->screenShot.get());
}

// A memory warning drops the sounds nobody holds and the stored screen image
// whatever is on top, the main menu and no screen at all included.
TEST_F(LifeCycleTest, AMemoryWarningTrimsSoundsAndTheScreenImageWhateverIsOnTop)
{
    unsigned const kMainMenu = 518;
    Ostra::SoundManager* sound = startSound();
    mDir.write("Audio/line.wav", OstraTest::makeWav(2205, 22050));
    struct Loaded {
        void onLoaded(void*) { ++count; }
        int count = 0;
    } loaded;
    // Each play of a loose file has an entry of its own: any of them may hold it.
    auto heldInMemory = [sound]() {
        // An entry can stay in the list with an empty resource, so a matching path is not enough:
        // the sound counts as held only while its resource is there.
        for (Ostra::SoundManager::SoundInfo const& info : sound->getLooseSounds()) {
            if (info.path == "/Audio/line.wav" && info.resource.get() != nullptr) {
                return true;
            }
        }
        return false;
    };
    struct Case {
        char const* label;
        unsigned top;  // 0: no screen
    } const cases[] = {{"no screen", 0}, {"main menu", kMainMenu}, {"play", kGameScreen}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        Ostra::ScreenManager::resetForTests();
        if (c.top != 0) {
            openScreens({c.top});
        }
        // The count grows over the cases, so each one compares with its own starting value. The
        // callback must have run by the time getSoundFile returns.
        int const before = loaded.count;
        sound->getSoundFile("/Audio/line.wav", Ostra::makeCallback(&loaded, &Loaded::onLoaded), Ostra::PropertyList(),
                            true);
        ASSERT_EQ(before + 1, loaded.count);
        // Without the sound in memory first, its absence after the warning would say nothing.
        ASSERT_TRUE(heldInMemory());
        storeScreenImage();

        mApplication->applicationDidReceiveMemoryWarning();
        EXPECT_FALSE(heldInMemory());
        EXPECT_EQ(nullptr, mController->screenShot.get());
    }
}

TEST_F(LifeCycleTest, ImageNamesKeepOnlyTheLastComponentsSafeCharacters)
{
    struct Case {
        char const* address;
        char const* name;
    } const cases[] = {
        {"../../x", "x"},
        {"http://host/dir/photo.jpg?size=2#top", "photo"},
        {"..", "_"},
        {"", "image"},
        {"/", "image"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\win.png", "win"},
        {".hidden", "_hidden"},
        {"a b$c;rm -rf.png", "a_b_c_rm_-rf"},
        {"%2e%2e%2fx", "_2e_2e_2fx"},
        {"caf\xC3\xA9", "caf__"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.name, Shell::imageFileBaseName(c.address)) << c.address;
    }
    // Long names are cut: of 300 letters, 64 remain.
    EXPECT_EQ(std::string(64, 'n'), Shell::imageFileBaseName(std::string(300, 'n')));
}

TEST_F(LifeCycleTest, SaveImageURLsWriteInsideThePicturesFolderOnly)
{
    // A stored screen image is never what gets saved: only a started download is.
    storeScreenImage();
    // The alert's words come from the dictionary. With known ones, the recorded alert can be
    // matched in full as title, text and button.
    Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC]["DOWNLOAD_SUCCESS"] = "Saved";
    Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC]["IMAGE_SAVED"] = "In your pictures.";
    // With no download function set, the fake starts no download. The address still goes on to the
    // social network, which does not take it either, hence false.
    EXPECT_FALSE(mApplication->handleOpenURL("tarrow://saveimage?img=../../x"));
    EXPECT_EQ((std::vector<std::string>{"downloadImage ../../x", "handleSocialURL tarrow://saveimage?img=../../x"}),
              mServices->calls);
    EXPECT_TRUE(mApplication->lastSavedImage().empty()) << "a download that cannot start saves nothing";

    // Holds the delegate's callback, so the test decides when the answer comes and what is in it.
    Shell::ShellServices::ImageDownloaded pending;
    mServices->download = [&pending](std::string const&, Shell::ShellServices::ImageDownloaded done) {
        pending = done;
        return true;
    };
    mServices->calls.clear();
    mApplication->handleOpenURL("tarrow://saveimage?img=../../x");
    pending(true, pngBytes());
    EXPECT_EQ(mPictures + "/x.png", mApplication->lastSavedImage());
    EXPECT_EQ((std::vector<std::string>{"downloadImage ../../x", "handleSocialURL tarrow://saveimage?img=../../x",
                                        "showAlert Saved / In your pictures. / OK"}),
              mServices->calls);

    // The same name again never replaces the first picture.
    mApplication->handleOpenURL("tarrow://saveimage?img=/a/b/x.gif");
    pending(true, pngBytes());
    // Both "../../x" and "/a/b/x.gif" come down to the name x, so the second picture gets "-1".
    // The .gif of the address is not kept: the PNG bytes are stored as .png.
    EXPECT_EQ(mPictures + "/x-1.png", mApplication->lastSavedImage());

    // Nothing else was written anywhere: no temporary file, nothing above the folder.
    EXPECT_EQ((std::vector<std::string>{"scratch/Library/tarrow-Lite.db", "scratch/Pictures/x-1.png",
                                        "scratch/Pictures/x.png"}),
              filesUnder(mDir.path()));
}

TEST_F(LifeCycleTest, ShortOrMissingImageAddressesSaveNothingAndGoToTheSocialNetwork)
{
    storeScreenImage();
    // Now the social network takes every address, so the result is true although no picture is
    // saved.
    mServices->socialTakesURLs = true;
    for (char const* url : {"tarrow://saveimage?u=a", "tarrow://saveimage?img", "tarrow://saveimage",
                            "tarrow://other?img=picture", "not a url"}) {
        mServices->calls.clear();
        EXPECT_TRUE(mApplication->handleOpenURL(url)) << url;
        // The only call is the one to the social network: no download was even tried for these
        // addresses.
        EXPECT_EQ(std::vector<std::string>{std::string("handleSocialURL ") + url}, mServices->calls);
    }
    EXPECT_TRUE(mApplication->lastSavedImage().empty());
    EXPECT_TRUE(filesUnder(mPictures).empty());
}

TEST_F(LifeCycleTest, DownloadedImagesAreSavedOnlyWhenTheyAreImages)
{
    Shell::ShellServices::ImageDownloaded pending;
    mServices->download = [&pending](std::string const&, Shell::ShellServices::ImageDownloaded done) {
        pending = done;
        return true;
    };

    mApplication->handleOpenURL("tarrow://saveimage?url=http://host/art/poster.jpg?s=1");
    // Calling an empty function would throw, so the test stops here if no download was asked for.
    ASSERT_TRUE(bool(pending));
    EXPECT_TRUE(filesUnder(mPictures).empty()) << "nothing before the bytes arrive";
    pending(true, pngBytes());
    EXPECT_EQ(mPictures + "/poster.png", mApplication->lastSavedImage());
    std::vector<unsigned char> const png = pngBytes();
    // A PNG is stored byte for byte, without being decoded and written again.
    EXPECT_EQ(std::string(png.begin(), png.end()), OstraTest::readWholeFile(mPictures + "/poster.png"));

    // A BMP (or GIF) is kept as a PNG of the same pixels. Two pixels, bottom-up
    // rows of three bytes (blue, green, red) padded to four.
    std::vector<unsigned char> bmp = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                      40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                      8, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0x30, 0x20, 0x10, 0x03, 0x02, 0x01, 0, 0};
    mApplication->handleOpenURL("tarrow://saveimage?url=https://host/art/map.bmp");
    pending(true, bmp);
    EXPECT_EQ(mPictures + "/map.png", mApplication->lastSavedImage());
    int width = 0, height = 0;
    ASSERT_TRUE(pngSize(mPictures + "/map.png", width, height));
    EXPECT_EQ(2, width);
    EXPECT_EQ(1, height);
    int channels = 0;
    // Asking for four channels makes the reader add an opaque alpha, whatever the file holds.
    unsigned char* pixels = stbi_load((mPictures + "/map.png").c_str(), &width, &height, &channels, 4);
    ASSERT_NE(nullptr, pixels);
    // The bitmap's first pixel is stored as 0x30, 0x20, 0x10 in blue, green, red order, so it must
    // come out as 0x10, 0x20, 0x30, and 255 for the alpha.
    EXPECT_EQ((std::vector<unsigned char>{0x10, 0x20, 0x30, 255, 0x01, 0x02, 0x03, 255}),
              std::vector<unsigned char>(pixels, pixels + 8));
    stbi_image_free(pixels);
    // Removed so that the later listings should hold the poster alone.
    fs::remove(mPictures + "/map.png");

    // Data that is no image saves nothing and tells the player so, never with
    // the success alert; a failed download saves nothing and tells nothing.
    Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC]["IMAGE_NOT_SAVED_TITLE"] = "Not saved";
    Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC]["IMAGE_NOT_SAVED"] = "No picture.";
    mServices->calls.clear();
    mApplication->handleOpenURL("tarrow://saveimage?url=http://host/run.sh");
    pending(true, std::vector<unsigned char>{'#', '!', '/', 'b', 'i', 'n'});
    mApplication->handleOpenURL("tarrow://saveimage?url=http://host/gone.png");
    pending(false, std::vector<unsigned char>());
    EXPECT_EQ((std::vector<std::string>{"poster.png"}), filesUnder(mPictures));
    std::vector<std::string> alerts;
    // Download and social calls are recorded in the same list, so the alerts are picked out by
    // their first nine letters, "showAlert".
    for (std::string const& call : mServices->calls) {
        if (call.compare(0, 9, "showAlert") == 0) {
            alerts.push_back(call);
        }
    }
    EXPECT_EQ(std::vector<std::string>(1, "showAlert Not saved / No picture. / OK"), alerts);

    // An answer that arrives after the delegate is gone is dropped.
    mApplication->handleOpenURL("tarrow://saveimage?url=http://host/late.png");
    // The callback kept in pending outlives the delegate, so it must notice that its owner is gone
    // before it uses it.
    mApplication.reset();
    pending(true, pngBytes());
    EXPECT_EQ((std::vector<std::string>{"poster.png"}), filesUnder(mPictures));
}

TEST_F(LifeCycleTest, AnAddressGivenAtLaunchIsOpenedLikeAnyOther)
{
    // The download counts as started but is never answered, so no file or alert joins the recorded
    // calls.
    mServices->download = [](std::string const&, Shell::ShellServices::ImageDownloaded) { return true; };
    Shell::openLaunchURL(*mApplication, "");
    EXPECT_TRUE(mServices->calls.empty()) << "no address, nothing opened";
    Shell::openLaunchURL(*mApplication, "tarrow://saveimage?url=https://tarrow.example/a.png");
    Shell::openLaunchURL(*mApplication, "fb1://authorize/#access_token=t");
    // An image address is offered to the social network as well, after its download has started.
    // An address of another kind goes there alone.
    EXPECT_EQ((std::vector<std::string>{"downloadImage https://tarrow.example/a.png",
                                        "handleSocialURL tarrow://saveimage?url=https://tarrow.example/a.png",
                                        "handleSocialURL fb1://authorize/#access_token=t"}),
              mServices->calls);
}

TEST_F(LifeCycleTest, AMissingPicturesFolderSavesNothing)
{
    // This download answers before it returns, so the delegate must be ready for the callback
    // while it is still handling the address.
    mServices->download = [](std::string const&, Shell::ShellServices::ImageDownloaded done) {
        done(true, pngBytes());
        return true;
    };
    mApplication->setPicturesFolder(mScratch + "/NoSuchFolder");
    mApplication->handleOpenURL("tarrow://saveimage?img=shot");
    EXPECT_TRUE(mApplication->lastSavedImage().empty());
    // The missing folder is not created just to hold the picture, and the listing below shows that
    // the picture did not land elsewhere in the test's folder.
    EXPECT_FALSE(fs::exists(mScratch + "/NoSuchFolder"));
    EXPECT_EQ(std::vector<std::string>{"scratch/Library/tarrow-Lite.db"}, filesUnder(mDir.path()));
}

}  // namespace
