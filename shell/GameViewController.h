// Shell::TarrowGameViewController — brings the engine and the game up in a
// fixed order, then runs one engine frame per display tick and turns touches
// and tilt into ScreenManager calls.
//
// Life of a controller (one per process; the program makes it after the GL
// context exists):
//   constructor        the awakening: every flag and counter at its start value,
//                      bootingUp true
//   viewWillAppear()   runs initializeGame() once (while bootingUp), then
//                      presents the framebuffer
//   viewDidAppear()    starts the frame loop (animating); viewWillDisappear() stops it
//   drawFrame()        one frame; the program calls it while animating, once every
//                      animationFrameInterval display ticks
//
// Start-up reads every platform fact from StartupOptions (the content folder
// standing for the application bundle, the user's library folder, the view's
// size, the user's language) and from Shell::DeviceHelpers. Steps that belong
// to subsystems this program does not have yet are hook points (StartupHook):
// callbacks the program or later code sets before start-up; an unset hook is
// skipped, except the downloadable-content and reachability steps (23, 25, 26,
// 31), which the DownloadGlue carries out unless a hook replaces them. Every
// failure inside start-up is logged and start-up goes on.
//
// Ownership: the controller owns the achievements client (gameCenterManager),
// the texture archive source (ostexHandler) and the user's level and object
// folders as a source (userLevelSource; both unregistered when the controller
// goes), the game-to-shell message bridge (messageForwarder, made at start-up
// unless the MessageBridge hook makes one instead) and the last captured screen
// image and the development file source's client (devSource; its file source
// is the shared DropboxFileHandler, unregistered when the controller goes)
// and the earlier-game demo bridge with its delegate (deruzEzuvManager, made
// at start-up step 32 unless the DemoManager hook is set; see DemoSwitch.h);
// it shares its services object (the program's PlatformServices from
// start-up step 10, unless setServices gave another or the SocialManager hook
// is set; the neutral ShellServices before that). It does not own the view
// or anything a hook makes. Hooks are only invoked inside initializeGame().
//
// Main thread only; nothing is locked.
#pragma once

#include "GameCenterManager.h"
#include "SaveWriteWatch.h"
#include "UserLevelSource.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Logger.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Ostra {
class FileHandler;
class FH_ZipFileSystem;
}  // namespace Ostra

namespace Tarrow {
class CloudMirror;
}  // namespace Tarrow

namespace Kessel {
class DeruzEzuvManager;
}  // namespace Kessel

class DropboxResources;
class DropboxResourcesDelegate;

namespace Shell {

class DemoSwitch;
class DemoRequestAnswers;
class FrameStats;
class LaunchSplash;
class DownloadGlue;
class ShellServices;
class TarrowGameMessageForwarder;
class TarrowGameViewController;
struct ScreenImage;

// The drawing surface: the screen's framebuffer in a current GL context.
class GameView {
public:
    virtual ~GameView() {}
    // Makes the context current, binds the screen's framebuffer and sets the
    // viewport to all of it.
    virtual void setFramebuffer() = 0;
    // Shows the drawn frame; false when there was nothing to show it with.
    virtual bool presentFramebuffer() = 0;
};

// What start-up needs to know of the platform.
struct StartupOptions {
    // The application bundle's content folder (read-only): Tarrow::GameSettings::ContentBasePath.
    std::string bundleContentDir;
    // The user's library folder; it must exist. Tarrow::GameSettings::UserStoreBasePath.
    std::string libraryDir;
    // The view's bounds in points; truncated to whole points by start-up.
    Ostra::Vector2 viewSize = Ostra::Vector2(320.0f, 480.0f);
    // The first of the user's preferred languages ("en", "es", "zh-Hans", ...).
    std::string preferredLanguage = "en";
    // The current locale identifier ("es_ES", "en_US", ...).
    std::string localeIdentifier = "en_US";
    // Start-up's minimal severity for Ostra::Logger.
    int logSeverity = Ostra::Logger::SV_ERROR;
    // The seed of the shared random numbers; 0 seeds from the clock. Headless
    // runs give one so that a scripted replay plays the same way every time.
    unsigned randomSeed = 0;
    // Development only: makes the cloud mirror available, with the cloud
    // store's copy in the library folder. Off, the mirror never pushes to,
    // pulls from or clears the store (as the program ships).
    bool enableCloudMirror = false;
    // The asset catalogue service's base address (http or https, ending in a
    // slash) and the hosts reachability asks about ("host" or "host:port"):
    // the host downloads check before they start, and the host watched from
    // start-up (empty: none). The defaults are placeholders under the reserved
    // ".example" domain, so a program without settings reaches no real host.
    std::string assetServiceURL = "https://valt.tarrow.example/valt/api/";
    std::string makerWebHost = "www.tarrow.example";
    std::string reachabilityHost = "www.tarrow.example";
    // Whether the backend services may use the network: the analytics level
    // question, interstitials and the referral store. Off (the default, and
    // in tests), analytics only queues and saves its events.
    bool allowBackendNetwork = false;
    // Development only: reads content from the developer's cloud folder
    // (DropboxSettings::fromEnvironment) ahead of the bundle, answers the
    // game's folder listings from it and reloads the tweak file it changes.
    bool enableDevelopmentSource = false;
};

// The start-up steps that belong to subsystems this program does not have yet,
// in start-up order.
enum class StartupHook : int {
    SocialManager = 0,    // replaces making the social-network manager and the program's services
    MessageBridge,        // replaces making the default message bridge (before the save database update)
    CustomTransitions,    // register the game's own screen transitions
    AssetManager,         // create the downloaded-content catalogue client over VALT (default: the DownloadGlue)
    RestoreAssetCatalog,  // restore the catalogue from `path`; set `succeeded` (or `error`) (default: the glue's)
    VALTAssetManagers,    // create the demo-content and voice-pack asset managers over VALT (default: the glue's)
    ScreenLoader,         // register the screen loader with the ScreenManager (the game's at priority 50)
    FirstScreen,          // queue the first screen (start-up then commits, updates with 0, draws once)
    Reachability,         // start watching network reachability (default: the glue's)
    DemoManager,          // create the earlier-game demo manager over the save database at `path`
    Count
};

// What a hook callback receives (as the void* of Callback::invoke); valid only during the call.
struct StartupHookParameters {
    TarrowGameViewController* controller;
    StartupHook hook;
    std::string path;    // RestoreAssetCatalog: the saved catalogue; DemoManager: the save database; else ""
    bool succeeded;      // false on entry; RestoreAssetCatalog sets it when the catalogue was restored
    std::string error;   // RestoreAssetCatalog: what went wrong, when known
};

// The phases of a touch as the platform reports them.
enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One finger of a touch event, in points of the view (origin top left, y down).
struct TouchPoint {
    int fingerID;                  // the same from began to ended for one finger
    Ostra::Vector2 location;
    Ostra::Vector2 previousLocation;  // used for Moved only
};

class TarrowGameViewController {
public:
    // Monotonic clock in nanoseconds.
    typedef std::function<uint64_t()> Clock;

    // The awakening: `view` (not owned; may be null where nothing is drawn)
    // becomes the drawing surface; every member takes its start value.
    TarrowGameViewController(StartupOptions const& options, GameView* view);
    // Deletes the message bridge first, then unregisters and deletes the
    // texture archive source and deletes the achievements client.
    ~TarrowGameViewController();

    TarrowGameViewController(TarrowGameViewController const&) = delete;
    TarrowGameViewController& operator=(TarrowGameViewController const&) = delete;

    // ---- hooks ----

    // Sets (or, with an empty callback, clears) the callback of one hook point.
    void setHook(StartupHook hook, Ostra::SharedPtr<Ostra::Callback> callback);

    // ---- platform services ----

    // Replaces the services object; null restores the neutral one. Takes effect
    // for the next request. Without an object given here, start-up makes the
    // program's own (Shell::PlatformServices) unless the SocialManager hook is set.
    void setServices(std::shared_ptr<ShellServices> services);
    // The services object (never null). Callers keep the pointer for the
    // duration of a call, so a replacement during the call cannot free it.
    std::shared_ptr<ShellServices> services() const { return mServices; }
    // The cloud mirror of the program's own services (PlatformServices); null
    // while the services are another object. Valid while those services are.
    Tarrow::CloudMirror* cloudMirror() const;

    // ---- view life cycle ----

    // While bootingUp: clears it, runs initializeGame(); then presents the framebuffer.
    void viewWillAppear();
    // Starts the frame loop and resumes sound (kept paused under the pause overlay).
    void viewDidAppear();
    // Stops the frame loop and pauses all sound.
    void viewWillDisappear();

    // ---- start-up ----

    // The start-up sequence. Runs once per process (viewWillAppear calls it);
    // reports nothing.
    void initializeGame();
    // Device classes into Ostra::PlatformManager, from DeviceHelpers; frame
    // interval 2 and TargetFramerate 0 on devices of memory class 128 or less.
    void setPlatformConstants();
    // Picks the current language from the options and loads the tables.
    void initLocalization();
    // Empties and reloads the text and subtitle tables in the current language,
    // then the extra text tables of VALT/Content/Script.
    void loadLocalizationScript();
    // Library folder: Tarrow, Tarrow/Levels, Tarrow/Objects, Tarrow/Music.
    void createUserFolders();
    // Creates `path`/`name` (without intermediate folders) unless a folder of
    // that name exists; prints an error when it cannot.
    void createDirectoryHere(std::string const& path, std::string const& name);

    // ---- frame loop ----

    // Starts the frame loop unless it runs or start-up has not run yet.
    void startAnimation();
    void stopAnimation();
    // Values below 1 are ignored.
    void setAnimationFrameInterval(int interval);
    // One frame: first-frame GL state, framebuffer, clock, pumped achievement
    // and social answers, cloud store changes and the services' main-thread
    // work (download notices, catalogue answers), the backend services' timers,
    // page and ad answers, the development file source, ScreenManager update,
    // clear, draw, sound, present. While a full-screen page is up the pumps
    // still run but the game stands still (no ScreenManager update) and the
    // page's panel (PagePanel) is drawn over it; the back key closes the page.
    void drawFrame();
    // The GL state the engine does not manage, set once before the first frame.
    void firstFrame();
    // Replaces the frame clock (tests and offscreen runs feed their own time).
    void setClock(Clock clock);
    // Seconds of `elapsedNanoseconds`, at most 1/15.
    static float frameSeconds(uint64_t elapsedNanoseconds);
    // Every following frame adds its phase times to `stats` (not owned; null: none kept).
    void setFrameStats(FrameStats* stats) { mFrameStats = stats; }

    // ---- input ----

    // Sends every touch of one event to the ScreenManager, normalised by the
    // view's size; a cancelled touch is released like a lifted one. Nothing is
    // sent while the view has no area.
    void handleTouches(TouchPhase phase, std::vector<TouchPoint> const& touches);
    // One accelerometer reading (in g); x changes sign while the interface is upside down.
    void accelerometerDidAccelerate(float x, float y, float z);

    // ---- orientation ----

    // The interface orientations, numbered as the platform numbers them; a
    // mask holds bit (1 << orientation) for each.
    enum InterfaceOrientation {
        OrientationPortrait = 1,
        OrientationPortraitUpsideDown = 2,
        OrientationLandscapeRight = 3,
        OrientationLandscapeLeft = 4,
    };
    // Whether the interface may turn: while Tarrow::GameSettings::AllowDeviceRotation is set.
    static bool shouldAutorotate();
    // Portrait, and portrait upside down as well while the interface may turn.
    static unsigned supportedInterfaceOrientations();
    // Portrait on a phone; portrait or portrait upside down on a tablet.
    static bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation);

    // ---- the earlier-game demo (DemoSwitch.cpp) ----

    // Hands the program over to the demo bridge (message 99 of the game).
    // Without a bridge it logs so and leaves it to the services.
    void loadDeruzEzuv();
    // Rebuilds the game after the demo stopped (or failed to start).
    void unloadDeruzEzuv();
    // The program goes inactive: the bridge and the services hear of it.
    void deruzEzuvSuspended();
    // Makes the demo bridge over the save database (start-up step 32 unless
    // the DemoManager hook replaces it), with this controller as its delegate.
    void makeDeruzEzuvManager();

    // ---- state (public, as the rest of the shell reads and sets it) ----

    GameView* view;
    bool animating;
    int animationFrameInterval;
    Ostra::FileHandler* dropboxResource;  // the development file source, when one exists
    bool initialized;
    bool dropboxInitComplete;
    bool shouldAddDropboxHandler;
    bool bootingUp;
    bool gameHasLoaded;
    int numDownloads;
    int currentDownloadCount;
    uint64_t prevTime;  // clock reading of the previous frame; 0 at start
    bool socialAvailable;   // the platform's social compose sheet exists (never here)
    bool twitterAvailable;  // the short-message compose sheet exists (never here)
    bool hasAd;
    bool wantsAd;
    bool iCloudAvailable;
    bool deruzEzuvActive;
    bool mainViewActive;
    bool interfaceUpsideDown;  // the interface is turned portrait upside down
    bool deviceWasLocked;
    bool successfullyQueriedValt;  // true: no catalogue request follows
    bool buildAssetCatalog;
    std::string localCatalogSavePath;
    std::string userDatabasePath;  // the save database in the library folder
    bool hasRegisteredForPush;        // the device's push token was accepted
    bool initialReachabilityChecked;  // reachability has reported at least once
    bool shouldRequestVALTCatalog;    // request the catalogue on the first Wi-Fi report

    std::unique_ptr<GameCenterManager> gameCenterManager;
    std::unique_ptr<Ostra::FH_ZipFileSystem> ostexHandler;
    // The user's level and object folders, asked before the bundle (start-up step 14).
    std::unique_ptr<UserLevelSource> userLevelSource;
    std::unique_ptr<TarrowGameMessageForwarder> messageForwarder;  // from start-up step 15
    std::unique_ptr<ScreenImage> screenShot;  // the last captured screen image, or none
    // Downloadable content: made at start-up step 23 unless the AssetManager
    // hook is set or the VALT folder could not be made; handed to the
    // program's own services (PlatformServices::setDownloadGlue).
    std::unique_ptr<DownloadGlue> downloads;
    // The development file source's client (StartupOptions::enableDevelopmentSource),
    // made before start-up step 20; null otherwise.
    std::unique_ptr<DropboxResources> devSource;
    // The earlier-game demo bridge (start-up step 32), and the game's language
    // when the demo started.
    std::unique_ptr<Kessel::DeruzEzuvManager> deruzEzuvManager;
    int langBeforeDeruzEzuv;

    StartupOptions const& options() const { return mOptions; }

private:
    void _runHook(StartupHook hook, StartupHookParameters& parameters);
    void _runHook(StartupHook hook);
    // The downloaded-content folder; false when it could not be made.
    bool _prepareVALTFolder(std::string const& valt);
    // The cloud store in the library folder and the mirror made available (enableCloudMirror).
    void _startCloudMirror();
    // The newer game's achievements, from its save database (start-up and back from the demo).
    void _loadAchievementStore();
    // The development file source's client, linked from the environment's settings.
    void _startDevelopmentSource();
    // The program's backend services on its own services object.
    void _startBackendServices();
    // Whether a full-screen page covers the game.
    bool _pageUp() const;
    // A touch while a page is up: the page takes it; a finger lifted on the
    // close button where it went down closes the page.
    void _touchPage(TouchPhase phase, TouchPoint const& touch);
    // Lays the services' launch splash, while there is one, over the drawn frame.
    void _drawLaunchSplash();

    StartupOptions mOptions;
    std::shared_ptr<ShellServices> mServices;
    bool mServicesGiven;  // setServices gave an object: start-up keeps it
    Ostra::SharedPtr<Ostra::Callback> mHooks[int(StartupHook::Count)];
    Clock mClock;
    FrameStats* mFrameStats = nullptr;
    bool mMenuShownLogged = false;  // the first main-menu frame's time is logged once
    std::unique_ptr<DropboxResourcesDelegate> mDevSourceListener;
    std::unique_ptr<DemoSwitch> mDemoSwitch;  // the demo bridge's delegate
    std::unique_ptr<DemoRequestAnswers> mDemoAnswers;  // while the demo runs
    // Tells the player when the save cannot be written (start-up step 16 on).
    std::unique_ptr<SaveWriteWatch> mSaveWatch;
    // The sponsor picture over the game at launch, while the services show one.
    std::unique_ptr<LaunchSplash> mSplash;
    // Fingers down on the game: they still end there when a page comes up meanwhile.
    std::set<int> mGameFingers;
    // Fingers that went down on an open page's close button.
    std::set<int> mCloseFingers;
};

// The library folder when none is given: $XDG_DATA_HOME/tarrow, else
// $HOME/.local/share/tarrow; "" when neither variable is set.
std::string defaultLibraryFolder();

// The program's caches: OSTRA_CACHES_DIR when set, else "Caches" in the
// library folder `libraryDir` ("" when that is "").
std::string programCachesFolder(std::string const& libraryDir);

// Makes `path` and its missing parents; false (printed) when it is not a folder afterwards.
bool prepareLibraryFolder(std::string const& path);

// The GL driver keeps its compiled shaders in the caches folder of the
// prepared library folder `libraryDir` (see Platform::keepDriverShadersIn);
// a folder that cannot be made is logged, and then none are kept.
void keepDriverShaders(std::string const& libraryDir);

// Splits a locale name such as "es_ES.UTF-8" or "zh_TW" into the preferred
// language ("es", "zh-Hant") and the locale identifier ("es_ES", "zh_TW").
// "C", "POSIX" and "" give "en" and "en_US".
void languageFromLocaleName(std::string const& name, std::string& language, std::string& locale);

// The user's locale name from LANGUAGE (its first entry), LC_ALL, LC_MESSAGES
// or LANG, the first that is set and not empty; "" when none is.
std::string localeNameFromEnvironment();

}  // namespace Shell
