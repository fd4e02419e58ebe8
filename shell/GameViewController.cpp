/*
 * Builds the running game out of its parts and then drives it frame by frame. The first
 * viewWillAppear runs initializeGame, which sets up geometry, file sources, services, the save
 * database and the first screen in numbered steps that lean on earlier ones. Services and hooks
 * meant to take part must be set before that, because start-up picks between a hook and its own
 * default as it reaches a step. After that, drawFrame pumps pending answers, updates, draws and
 * presents, while touches are shared out between an open page and the game's screens. The
 * destructor withdraws the raw pointers handed out at start-up. The free functions at the end work
 * out folders and language from the environment.
 */
#include "GameViewController.h"
#include "Ostra/Utilities/Logger.h"

#include "DemoRequestAnswers.h"
#include "DemoSwitch.h"
#include "DeviceHelpers.h"
#include "DownloadGlue.h"
#include "FrameStats.h"
#include "GameMessageForwarder.h"
#include "PackageLevelHandler.h"
#include "LaunchSplash.h"
#include "PagePanel.h"
#include "PlatformServices.h"
#include "SaveDatabaseInstall.h"
#include "SaveWriteWatch.h"
#include "ScreenCapture.h"
#include "ShellServices.h"

#include "game/progress/CloudMirror.h"
#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FH_ZipFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/FrameClock.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/AchievementService.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/FileWriter.h"
#include "Platform/GLContext.h"
#include "Platform/AdBanner.h"
#include "Platform/SocialNetwork.h"
#include "Platform/WebView.h"
#include "services/Analytics.h"
#include "services/BackendSettings.h"
#include "services/DevelopmentFileList.h"
#include "services/DropboxFileHandler.h"
#include "services/DropboxResources.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"

#include <GLES/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace Shell {

namespace {

// Posts an application notice without an object or user information.
void postNotice(char const* name)
{
    Services::Notification notice;
    notice.name = name;
    Services::NotificationCenter::post(notice);
}

char const* const kLogTag = "TarrowGameViewController";

// The pause overlay's screen name; sound stays paused while it is on top.
unsigned const kPauseOverlayScreen = 520;

// The longest step one frame may take, so a stall never makes the world jump.
float const kMaxFrameSeconds = 1.0f / 15.0f;

// Devices of this memory class or less draw every second display tick.
int const kLowMemoryClass = 128;

// One row of the device table. Both numbers are single bits, because setPlatformConstants ORs them
// into one flags word. The memory value is also compared as a plain number with kLowMemoryClass,
// so larger has to mean more memory.
struct DeviceClasses {
    char const* platformString;
    int performance;
    int memory;
};

// Names are matched exactly and the first match ends the search. Performance values end at 32 and
// memory values start at 64, so the two never share a bit in the flags word. A new row has to keep
// to that.
DeviceClasses const kDeviceClasses[] = {
    {"iPhone 1G", 1, 64},       {"iPhone 3G", 1, 64},       {"iPhone 3GS", 8, 256},
    {"iPhone 4G", 16, 512},     {"iPod touch 1G", 1, 64},   {"iPod touch 2G", 4, 128},
    {"iPod touch 3G", 8, 256},  {"iPod touch 4G", 16, 512}, {"iPad 1G", 16, 256},
    {"iPad 2G", 32, 1024},      {"iPad 3G", 32, 1024},
};
// A device that is not in the table, or whose name cannot be read, gets the same classes as the
// strongest rows (32 and 1024). It therefore runs at the full frame rate.
int const kUnknownDevicePerformance = 32;
int const kUnknownDeviceMemory = 1024;

char const* const kTextTable = "/Tarrow/Script/KS.txt";
char const* const kSubtitleTable = "/Tarrow/Script/VO.txt";
char const* const kTextureArchive = "/Tarrow/ostex.bin";
char const* const kTextureArchiveBase = "/Tarrow/Textures/";
// The slash at the end is needed: start-up adds the database's file name to this folder with a
// plain +.
char const* const kSeedFolder = "/Tarrow/Data/";
char const* const kAchievementImages = "/Tarrow/Textures/Achievements/";
char const* const kAchievementTable = "Achievements";
char const* const kTextureSettings = "/Tarrow/Data/textureSettings.xml";
// Joined to ContentBasePath with a plain +, so the leading slash is what separates the two parts.
char const* const kTweakables = "/Tarrow/Data/tweakables.csv";
// Together these names give the layout below the library folder: VALT/Content is searched for
// downloaded files, and VALT/Content/Script holds extra text tables. The saved catalogue lies
// directly in VALT, outside the folder that is searched for content.
char const* const kVALTFolder = "VALT";
char const* const kVALTContent = "Content";
char const* const kVALTScripts = "Script";
char const* const kLocalCatalog = "localValtCatalog.plist";

int const kDevelopmentSourcePriority = 25;
// The lower number is searched first, which lets a downloaded file take the place of a bundled
// file with the same name.
unsigned const kDownloadedContentBasePath = 0;
unsigned const kBundleContentBasePath = 1;

// Reads the monotonic clock, so a change of the system's date or time cannot disturb the step
// between two frames. It is the clock in use until setClock gives another.
uint64_t steadyNanoseconds()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Uses the error_code overload, so an unreadable path gives false instead of an exception. It
// follows links, unlike the symlink_status test in _prepareVALTFolder.
bool isDirectory(std::string const& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// What the development file source tells the controller.
class DevelopmentSourceListener : public DropboxResourcesDelegate {
public:
    // Holds a plain reference. The controller owns this listener and its destructor drops
    // devSource, which was given a raw pointer to it, before it drops the listener.
    explicit DevelopmentSourceListener(TarrowGameViewController& controller) : mController(controller) {}

    // Makes the handler ready but does not add it to the file manager. initializeGame does that
    // straight after _startDevelopmentSource, if both the flag and the pointer are set by then.
    void DropboxResourcesInitSuccess(DropboxResources* resources) override
    {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "DropboxResourcesInitSuccess\n");
        DropboxFileHandler* handler = DropboxFileHandler::getInstancePtr();
        handler->init(resources);
        Services::configureDevelopmentFileHandler(*handler);
        mController.dropboxResource = handler;
        mController.shouldAddDropboxHandler = true;
        _initEnded();
    }

    // A refused or failed link leaves dropboxResource null, so start-up adds no extra file source
    // and the bundle answers alone. The wait still has to end, hence _initEnded here too.
    void DropboxResourcesInitFailOrCancel(DropboxResources*) override
    {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "DropboxResourcesInitFailOrCancel\n");
        _initEnded();
    }

    void DropboxResourcesGotFiles(std::vector<std::string> const& files, std::string const& directory,
                                  std::string const& extension) override
    {
        // The bridge can be absent: a MessageBridge hook may stand in for it, and it does not
        // exist while the earlier game's demo runs. A listing that arrives then is dropped.
        if (mController.messageForwarder) {
            mController.messageForwarder->developmentFilesArrived(files, directory, extension);
        }
    }

    // Uses the same loader as step 27 of start-up, so tuning values can change while the game is
    // running.
    void tweakerFileUpdated(std::string const& localPath) override
    {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "tweakerFileUpdated!\n");
        Ostra::ValueTweaker::loadFromFile(localPath);
    }

private:
    // Linked or not, the source no longer holds the frames back.
    void _initEnded()
    {
        // The order counts: startAnimation returns without effect while bootingUp is set, so the
        // flag has to be cleared first.
        mController.dropboxInitComplete = true;
        mController.bootingUp = false;
        mController.startAnimation();
    }

    TarrowGameViewController& mController;
};

}  // namespace

// ---------------------------------------------------------------- awakening

TarrowGameViewController::TarrowGameViewController(StartupOptions const& options, GameView* theView)
    : view(theView),
      animating(false),
      animationFrameInterval(1),
      dropboxResource(nullptr),
      initialized(false),
      dropboxInitComplete(false),
      shouldAddDropboxHandler(false),
      bootingUp(true),
      gameHasLoaded(false),
      numDownloads(0),
      currentDownloadCount(0),
      prevTime(0),
      // No compose sheets exist on this platform.
      socialAvailable(false),
      twitterAvailable(false),
      hasAd(false),
      wantsAd(false),
      iCloudAvailable(false),
      deruzEzuvActive(false),
      mainViewActive(false),
      interfaceUpsideDown(false),
      deviceWasLocked(false),
      successfullyQueriedValt(false),
      buildAssetCatalog(false),
      hasRegisteredForPush(false),
      initialReachabilityChecked(false),
      shouldRequestVALTCatalog(false),
      langBeforeDeruzEzuv(0),
      mOptions(options),
      mServices(std::make_shared<ShellServices>()),
      mServicesGiven(false),
      mClock(&steadyNanoseconds)
{
    // The view may be null. Here, in viewWillAppear and in drawFrame the framebuffer calls are
    // then skipped, and the rest runs as usual.
    if (view) {
        view->setFramebuffer();
    }
}

// Objects that were handed out as raw pointers are withdrawn from their users before they are
// freed: the achievements client and the downloads from the services, the file sources from the
// file manager. Keep that pairing when start-up registers something new.
TarrowGameViewController::~TarrowGameViewController()
{
    // The bridges act on this controller; nothing may reach it once teardown starts.
    deruzEzuvManager.reset();
    messageForwarder.reset();
    // The services may be shared beyond this controller; its achievements
    // client and downloads are not.
    if (auto* platform = dynamic_cast<PlatformServices*>(mServices.get())) {
        platform->setGameCenterManager(nullptr);
        platform->setDownloadGlue(nullptr);
    }
    downloads.reset();
    // The file source goes before its client, and both before the file manager.
    if (dropboxResource) {
        // The handler is a singleton that this controller does not own, so it is unregistered but
        // not deleted.
        Ostra::FileManager::getInstancePtr()->removeFileHandler(dropboxResource);
        dropboxResource = nullptr;
    }
    if (devSource) {
        // The singleton outlives this controller, so it is given null in place of the client
        // before devSource is destroyed.
        DropboxFileHandler::getInstancePtr()->init(nullptr);
        devSource.reset();
    }
    mDevSourceListener.reset();
    // The file manager was given the bare pointer. Both owned sources must leave its list here,
    // since the members themselves are freed right after this body ends.
    if (ostexHandler) {
        Ostra::FileManager::getInstancePtr()->removeFileHandler(ostexHandler.get());
    }
    if (userLevelSource) {
        Ostra::FileManager::getInstancePtr()->removeFileHandler(userLevelSource.get());
    }
}

void TarrowGameViewController::setServices(std::shared_ptr<ShellServices> services)
{
    // Null is allowed and brings back plain ShellServices, so this call never leaves mServices
    // empty. It also leaves mServicesGiven false, and initializeGame then makes the program's own
    // services as if nothing had been handed over.
    mServices = services ? services : std::make_shared<ShellServices>();
    mServicesGiven = services != nullptr;
}

Tarrow::CloudMirror* TarrowGameViewController::cloudMirror() const
{
    // The cast is how the controller tells its own PlatformServices from any other services
    // object; for the others the result is null and callers must test it. Do not keep the pointer
    // across a change of mServices.
    auto* platform = dynamic_cast<PlatformServices*>(mServices.get());
    return platform ? &platform->cloudMirror() : nullptr;
}

// A null callback removes a hook, because start-up tests the stored pointer before it decides
// between hook and default step.
void TarrowGameViewController::setHook(StartupHook hook, Ostra::SharedPtr<Ostra::Callback> callback)
{
    int const index = int(hook);
    // Count is the number of hooks and not a hook itself, so the check refuses it along with
    // everything outside the range.
    OSTRA_ASSERT(index >= 0 && index < int(StartupHook::Count));
    mHooks[index] = callback;
}

// Does nothing when no callback is set. Steps with a default of their own therefore test mHooks
// first and call this only in the hook's branch. The parameters go by address so that a callback
// can write back succeeded and error, which the catalogue step reads.
void TarrowGameViewController::_runHook(StartupHook hook, StartupHookParameters& parameters)
{
    Ostra::SharedPtr<Ostra::Callback> const& callback = mHooks[int(hook)];
    if (callback.get()) {
        callback->invoke(&parameters);
    }
}

// For steps that pass no path and expect no answer: whatever the callback writes into these
// parameters is discarded.
void TarrowGameViewController::_runHook(StartupHook hook)
{
    StartupHookParameters parameters{this, hook, std::string(), false, std::string()};
    _runHook(hook, parameters);
}

// ---------------------------------------------------------------- view life cycle

void TarrowGameViewController::viewWillAppear()
{
    // The constructor sets bootingUp, and clearing it here makes start-up run once, however often
    // the view appears. It is cleared before initializeGame so that startAnimation already works
    // if something calls it during start-up.
    if (bootingUp) {
        bootingUp = false;
        initializeGame();
        // initializeGame has already drawn the first screen once, so that picture can be shown now
        // instead of after the first drawFrame.
        if (view) {
            view->presentFramebuffer();
            Ostra::FrameClock::markPresented();
        }
    }
}

void TarrowGameViewController::viewDidAppear()
{
    dropboxInitComplete = true;
    startAnimation();
    Ostra::GameScreen const* top = Ostra::ScreenManager::peekTop();
    // One call both pauses and resumes. Sound comes back when the view returns, except when the
    // pause overlay is on top, so a paused game stays silent. An empty screen stack counts as not
    // paused.
    Ostra::SoundManager::getInstancePtr()->setAllPaused(top != nullptr && top->mName == kPauseOverlayScreen);
    mainViewActive = true;
}

// The counterpart of viewDidAppear. It leaves bootingUp alone, so the next appearance resumes the
// game and does not start it again.
void TarrowGameViewController::viewWillDisappear()
{
    stopAnimation();
    Ostra::SoundManager::getInstancePtr()->setAllPaused(true);
    mainViewActive = false;
}

// ---------------------------------------------------------------- start-up

void TarrowGameViewController::initializeGame()
{
    // 1. The view's size in whole points.
    float const width = float(int(mOptions.viewSize.X));
    // The cast cuts the fraction off, so 375.5 becomes 375. The frame loop and the touch code cut
    // the view size in the same way, which keeps drawing and touches on one grid.
    float const height = float(int(mOptions.viewSize.Y));

    // 2-4. Random seed, log level, profiler.
    std::srand(mOptions.randomSeed != 0 ? mOptions.randomSeed : unsigned(std::time(nullptr)));
    Ostra::Logger::mMinimalSeverityToLog = mOptions.logSeverity;
    Ostra::ProfileTimer::reserve(25);

    // 5. Screen geometry.
    Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(width, height);
    Ostra::ScreenCoord::sDesignRes = Ostra::Vector2(320.0f, 480.0f);
    // The factors are 1/320 and 1/480, the scale from the design size to the view on each axis. A
    // view of 640 by 960 gives 2 and 2; one of 768 by 1024 gives 2.4 and about 2.13, so the axes
    // may differ.
    Ostra::ScreenCoord::sResConvert = Ostra::Vector2(width * 0.003125f, height * 0.0020833334f);
    Ostra::Vector2 const millimetres = DeviceHelpers::screenDimensionsInMMPortrait();
    Ostra::ScreenCoord::sRealScreenSize = millimetres;
    // Points per millimetre on each axis: 320 points across 50 mm give 6.4.
    Ostra::ScreenCoord::sRealScreenConvert = Ostra::Vector2(width / millimetres.X, height / millimetres.Y);

    // 6. Device classes, then the file tags that follow from them.
    setPlatformConstants();
    Ostra::FileManager* files = Ostra::FileManager::getInstancePtr();
    files->updatePlatformTags();

    // 7. The bundle's content folder.
    Tarrow::GameSettings::ContentBasePath = mOptions.bundleContentDir;
    // The texture archive, the seed database and the tuning file are all located through
    // ContentBasePath, so it has to be set before those steps.
    files->mDefaultHandler->addBasePath(Tarrow::GameSettings::ContentBasePath, kBundleContentBasePath);

    // 8. The texture archive, asked right after the folders. A missing archive
    // lists no entries and answers every request with a miss.
    ostexHandler.reset(new Ostra::FH_ZipFileSystem(
        Ostra::StringHelper::appendPath(Tarrow::GameSettings::ContentBasePath, kTextureArchive), kTextureArchiveBase));
    // A higher number is asked later. A loose file in a content folder therefore wins over an
    // entry of the same name in the archive.
    files->addFileHandler(Ostra::FileManager::DEFAULT_HANDLER_PRIORITY + 1, ostexHandler.get());

    // 9-10. Services.
    gameCenterManager.reset(new GameCenterManager());
    // A SocialManager hook replaces the program's own social services, and
    // services handed over before start-up bring their own.
    if (mHooks[int(StartupHook::SocialManager)].get()) {
        // There are three cases: a hook supplies the services, services handed over earlier stay
        // untouched, or the program makes its own. In the second case neither branch runs.
        _runHook(StartupHook::SocialManager);
    } else if (!mServicesGiven) {
        // Has to come before getInstance() below, as the folder can no longer be chosen once the
        // likes cache is open. A refusal is logged and start-up carries on.
        if (!PackageLevelHandler::setStoreFolder(mOptions.libraryDir)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN, "The likes cache was opened before start-up\n");
        }
        // The services receive a bare pointer to the achievements client. That is why
        // gameCenterManager is made first, and why the destructor sets the pointer back to null.
        mServices = std::make_shared<PlatformServices>(mOptions.libraryDir, programSocialSettings(),
                                                       mOptions.localeIdentifier, PackageLevelHandler::getInstance(),
                                                       gameCenterManager.get());
    }
    // Called in all three cases; the function itself returns early unless the services are the
    // program's own. It reads the screen size, so it cannot move ahead of step 5.
    _startBackendServices();

    // 11-14. User folders, language, user store.
    createUserFolders();
    initLocalization();
    Tarrow::GameSettings::UserStoreBasePath = mOptions.libraryDir;
    // What the level editor saved there is found before the bundle's files.
    userLevelSource.reset(new UserLevelSource(mOptions.libraryDir));
    files->addFileHandler(UserLevelSource::kPriority, userLevelSource.get());
    Tarrow::GameSettings::loadSettings();

    // 15. The bridge exists before the save database update, so its messages
    // arrive. A MessageBridge hook replaces the default bridge.
    if (mHooks[int(StartupHook::MessageBridge)].get()) {
        _runHook(StartupHook::MessageBridge);
    } else {
        messageForwarder.reset(new TarrowGameMessageForwarder(*this));
    }

    // 16. The save database: install or upgrade the user copy, then open it.
    userDatabasePath = Ostra::StringHelper::appendPath(mOptions.libraryDir, Tarrow::DB::kSaveDatabaseFile);
    std::string const seedPath =
        Ostra::StringHelper::appendPath(Tarrow::GameSettings::ContentBasePath, kSeedFolder) +
        Tarrow::DB::kSaveDatabaseFile;
    // This is the same folder that step 22 adds as a content source. It is built from
    // UserStoreBasePath, so the user store must be set first.
    std::string const contentStore = Ostra::StringHelper::appendPath(
        Ostra::StringHelper::appendPath(Tarrow::GameSettings::UserStoreBasePath, kVALTFolder), kVALTContent);
    Ostra::ZipUtilities::allowScriptDatabaseKey(Tarrow::DB::kSaveDatabaseKey);
    updateDatabaseAt(userDatabasePath, seedPath, contentStore, gameCenterManager->makeWasUpdatedCallback());
    Ostra::DatabaseManager::openDatabase(userDatabasePath, Tarrow::DB::kSaveDatabaseKey);
    // A save that cannot be written is told to the player (once, at the first
    // frame that has a screen), not only logged; the file stays as it is.
    mSaveWatch.reset(new SaveWriteWatch(userDatabasePath, Tarrow::DB::kSaveDatabaseKey));
    mSaveWatch->check();

    // The cloud mirror stays unavailable unless development asks for it; its
    // first pull then finds the save database open.
    if (mOptions.enableCloudMirror) {
        _startCloudMirror();
    }

    // 17. Achievements.
    _loadAchievementStore();

    // 18-19. Texture settings, the game's transitions.
    Ostra::TextureManager::getManager()->loadTextureSettings(kTextureSettings);
    _runHook(StartupHook::CustomTransitions);

    // 20. The development file source goes before every other source.
    if (mOptions.enableDevelopmentSource) {
        _startDevelopmentSource();
    }
    if (shouldAddDropboxHandler && dropboxResource) {
        files->addFileHandler(kDevelopmentSourcePriority, dropboxResource);
    }

    // 21. The downloaded-content folder.
    std::string const valt = Ostra::StringHelper::appendPath(mOptions.libraryDir, kVALTFolder);
    deviceWasLocked = false;
    // If the folder cannot be prepared, the query counts as done and the block below is skipped.
    // downloads is then not made here, so the later steps for asset managers and reachability run
    // only through their hooks.
    if (!_prepareVALTFolder(valt)) {
        successfullyQueriedValt = true;
    } else {
        successfullyQueriedValt = false;

        // 22. Downloaded files are found before the bundle's.
        files->mDefaultHandler->addBasePath(Ostra::StringHelper::appendPath(valt, kVALTContent),
                                            kDownloadedContentBasePath, {kUpdateScriptFolder});

        // 23-25. The catalogue of downloadable content.
        if (mHooks[int(StartupHook::AssetManager)].get()) {
            _runHook(StartupHook::AssetManager);
        } else {
            downloads.reset(
                new DownloadGlue(*this, valt, mOptions.assetServiceURL, mOptions.makerWebHost));
            if (auto* platform = dynamic_cast<PlatformServices*>(mServices.get())) {
                platform->setDownloadGlue(downloads.get());
            }
        }
        // Assumes that the catalogue has to be built. Of the paths below, only a successful
        // restore clears the flag; a missing file or a failed restore leaves it set.
        buildAssetCatalog = true;
        localCatalogSavePath = Ostra::StringHelper::appendPath(valt, kLocalCatalog);
        // A saved file alone is not enough; something must be able to read it. When an
        // AssetManager hook left downloads null and there is no restore hook, the file is left
        // alone.
        if (Ostra::FileHelper::fileExists(localCatalogSavePath) &&
            (mHooks[int(StartupHook::RestoreAssetCatalog)].get() || downloads)) {
            StartupHookParameters restore{this, StartupHook::RestoreAssetCatalog, localCatalogSavePath, false,
                                          std::string()};
            if (mHooks[int(StartupHook::RestoreAssetCatalog)].get()) {
                _runHook(StartupHook::RestoreAssetCatalog, restore);
            } else {
                // Fills the same structure that a hook would fill, so the checks below serve both
                // ways of restoring.
                restore.succeeded = downloads->restoreCatalogue(localCatalogSavePath, restore.error);
            }
            if (restore.succeeded) {
                buildAssetCatalog = false;
            } else if (!restore.error.empty()) {
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Failed loading saved catalog with error %s\n",
                                      restore.error.c_str());
            } else {
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                                      "Failed loading saved catalog with no error\n");
            }
        }
    }

    // 26. Asset managers for demo content and voice packs.
    if (mHooks[int(StartupHook::VALTAssetManagers)].get()) {
        _runHook(StartupHook::VALTAssetManagers);
    } else if (downloads) {
        downloads->createVALTAssetManagers();
    }

    // 27-28. Tuning values (a file-system path, not a content name); two draw layers.
    Ostra::ValueTweaker::loadFromFile(Tarrow::GameSettings::ContentBasePath + kTweakables);
    Ostra::ScreenManager::mLayerCount = 2;

    // 29-30. Screens: the first one exists and has drawn once before the first frame.
    _runHook(StartupHook::ScreenLoader);
    _runHook(StartupHook::FirstScreen);
    // Opening a screen only queues it, so the change has to be committed before there is anything
    // to draw. The update of 0 seconds lets the screen run once without moving time on.
    Ostra::ScreenManager::commitScreenChanges();
    Ostra::ScreenManager::update(0.0f);
    Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_ALL);

    // 31-32. Reachability, the earlier-game demo.
    if (mHooks[int(StartupHook::Reachability)].get()) {
        _runHook(StartupHook::Reachability);
    } else if (downloads) {
        downloads->startReachability(mOptions.reachabilityHost);
    }
    StartupHookParameters demo{this, StartupHook::DemoManager, userDatabasePath, false, std::string()};
    if (mHooks[int(StartupHook::DemoManager)].get()) {
        _runHook(StartupHook::DemoManager, demo);
    } else {
        makeDeruzEzuvManager();
    }

    // Posted after the steps above, so a listener finds the database, the file sources and the
    // first screen in place.
    postNotice(kJXOApplicationDidFinishLaunchingNotification);
    mServices->initAnalyticsLoggingLevel();
}

void TarrowGameViewController::_startBackendServices()
{
    // Other services, such as those handed over by a caller, have no backend to start, so there is
    // nothing to do for them.
    auto* platform = dynamic_cast<PlatformServices*>(mServices.get());
    if (platform == nullptr) {
        return;
    }
    BackendStartup startup = programBackendStartup();
    // The program's caches live in its library folder unless the environment moves them.
    if (std::getenv("OSTRA_CACHES_DIR") == nullptr) {
        // Done only when the environment names no folder; otherwise the value from
        // programBackendStartup stands and no folder is made here. A folder that cannot be made is
        // logged and does not stop start-up.
        startup.cachesFolder = programCachesFolder(mOptions.libraryDir);
        std::string error;
        if (!Platform::makeFolders(startup.cachesFolder, &error)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Cannot make the caches folder: %s\n",
                                  error.c_str());
        }
    }
    startup.allowNetwork = mOptions.allowBackendNetwork;
    startup.viewWidth = float(int(mOptions.viewSize.X));
    startup.viewHeight = float(int(mOptions.viewSize.Y));
    startup.screenWidth = Ostra::ScreenCoord::sScreenSize.X;
    startup.isTablet = DeviceHelpers::isIpad();
    platform->startBackendServices(startup);
}

void TarrowGameViewController::_startDevelopmentSource()
{
    // A second call changes nothing, so a running client and its listener are not replaced.
    if (devSource) {
        return;
    }
    // The listener is made first because the client receives its bare pointer and may answer
    // through it.
    mDevSourceListener.reset(new DevelopmentSourceListener(*this));
    devSource.reset(new DropboxResources());
    // The listener registers the file source when the client links.
    devSource->initWithSettings(DropboxSettings::fromEnvironment(productInfo().bundleIdentifier),
                                mDevSourceListener.get());
}

bool TarrowGameViewController::_prepareVALTFolder(std::string const& valt)
{
    // Nothing here is kept out of backups: the platform has no such attribute.
    std::error_code statusError;
    // Looks at the entry itself and not at a link's target, so a link to a folder does not pass
    // the directory test below.
    fs::file_status const status = fs::symlink_status(valt, statusError);
    // Of the other cases, a missing entry goes straight to makeFolders, a plain file is removed
    // first, and a link is neither removed nor accepted: replacingFile stays false and makeFolders
    // refuses it.
    if (fs::is_directory(status)) {
        return true;
    }
    // A link is refused, never followed: the downloaded content is unpacked
    // and removed below this folder, so it must be inside the user's folder.
    bool const replacingFile = fs::exists(status) && !fs::is_symlink(status);
    std::string error;
    // A file took the folder's name; the catalogue must be asked again.
    bool const made = (!replacingFile || Platform::removeFile(valt, &error)) && Platform::makeFolders(valt, &error);
    if (!made) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error Creating VALT directory: %s\n", error.c_str());
        return false;
    }
    if (replacingFile) {
        using namespace Tarrow::DB;
        // Sets the stored date of the next check to 0. The two arguments fill the placeholders in
        // order: first the new value, then the name of the row. This needs the open save database,
        // so the function must run after step 16.
        Ostra::DatabaseManager::updateEntry(kSaveDatabaseKey, PlayerData::TABLE,
                                            std::string(PlayerData::EventValue) + " = ?",
                                            equalsArg(PlayerData::EventName),
                                            Ostra::SqlArgs{0, PlayerData::DateOfNextVALTCheck});
    }
    return true;
}

void TarrowGameViewController::_loadAchievementStore()
{
    Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
    achievements->setImagePath(kAchievementImages);
    // Reads through the database opened under this key, so it belongs after step 16 as well.
    achievements->loadAchievements(Tarrow::DB::kSaveDatabaseKey, kAchievementTable);
}

void TarrowGameViewController::_startCloudMirror()
{
    // Without a mirror the function returns early and iCloudAvailable keeps the false it got in
    // the constructor.
    Tarrow::CloudMirror* mirror = cloudMirror();
    if (!mirror) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN,
                              "The cloud mirror belongs to the program's own services; it stays off\n");
        return;
    }
    // A failed start is not fatal: the store begins empty and the mirror is still set up.
    if (!Platform::CloudKeyValueStore::start(mOptions.libraryDir)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN,
                              "The cloud store's copy could not be read; it starts empty\n");
    }
    mirror->initiCloudAvailability();
    iCloudAvailable = mirror->isCloudAvailable();
}

void TarrowGameViewController::setPlatformConstants()
{
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();

    int display = Ostra::PlatformManager::DISPLAY_STANDARD;
    float const scale = DeviceHelpers::screenScale();
    if (scale > 1.0f) {
        display = Ostra::PlatformManager::DISPLAY_HIGH_DENSITY;
        platform->mScaleFactor = scale;
    } else {
        platform->mScaleFactor = 1.0f;
    }
    int const device =
        DeviceHelpers::isIpad() ? Ostra::PlatformManager::DEVICE_TABLET : Ostra::PlatformManager::DEVICE_PHONE;

    // These stand unless the table has the device, so a missing name and an unlisted name end up
    // alike. "Simulator" is unlisted too: it keeps these classes and only sets the simulator flag.
    int performance = kUnknownDevicePerformance;
    int memory = kUnknownDeviceMemory;
    bool simulator = false;
    std::optional<std::string> const name = DeviceHelpers::platformString();
    bool known = false;
    if (name) {
        for (DeviceClasses const& entry : kDeviceClasses) {
            if (*name == entry.platformString) {
                performance = entry.performance;
                memory = entry.memory;
                known = true;
                break;
            }
        }
        simulator = !known && *name == "Simulator";
    }

    // Each part has its own bits. For an "iPhone 4G", 16 | 512 gives 528, to which the display and
    // device bits are added. The parts are also stored singly below, so change both together.
    platform->mPlatformFlags = display | device | performance | memory;
    platform->mIsSimulator = simulator ? 1 : 0;
    platform->mDisplayType = display;
    platform->mDeviceType = device;
    platform->mPerformanceLevel = performance;
    platform->mMemoryLevel = memory;

    // The limit is inclusive: "iPod touch 2G" with 128 draws every second tick, "iPhone 3GS" with
    // 256 draws every tick.
    if (memory <= kLowMemoryClass) {
        setAnimationFrameInterval(2);
        Tarrow::GameSettings::TargetFramerate = 0;
    }
}

// ---------------------------------------------------------------- localisation

void TarrowGameViewController::initLocalization()
{
    std::string code = mOptions.preferredLanguage;
    if (code == "es" && mOptions.localeIdentifier == "es_ES") {
        // Spain gets the Castilian column; every other Spanish locale the Latin American one.
        code = "es-sp";
    }
    Ostra::Language language = Ostra::TextManager::CountryInfoToLanguage(code);
    // The fallback is applied before any table is read, so the tables are loaded for a language
    // the game supports.
    if (!Tarrow::GameSettings::languageIsSupported(language)) {
        language = Ostra::LANGUAGE_ENGLISH_NTSC;
    }
    // Must be set before the call below, which takes the language to load from this variable and
    // not from an argument.
    Ostra::TextManager::mCurrentLanguage = language;
    loadLocalizationScript();
}

void TarrowGameViewController::loadLocalizationScript()
{
    std::vector<Ostra::Language> languages{Ostra::TextManager::mCurrentLanguage};
    // Loading adds to the dictionary, as the extra tables below rely on. It has to be emptied
    // first, or texts of the former language would remain after a change.
    Ostra::TextManager::mDictionary.clear();
    Ostra::TextManager::loadScriptFromTSV(kTextTable, languages);
    Ostra::TextManager::mSubtitles.clear();
    Ostra::TextManager::loadSubtitlesFromTSV(kSubtitleTable, languages);

    // Downloaded text tables, in name order so that a later table wins the
    // same way on every start. Each is read by its full path: the downloaded
    // folder is not yet a content source when start-up gets here, and its
    // content name would point elsewhere than the listed file.
    std::string const folder = Ostra::StringHelper::appendPath(
        Ostra::StringHelper::appendPath(Ostra::StringHelper::appendPath(mOptions.libraryDir, kVALTFolder),
                                        kVALTContent),
        kVALTScripts);
    std::vector<std::string> tables;
    std::error_code ec;
    // With the error_code forms a missing folder simply yields no tables. An error part-way ends
    // the search without an exception, and the tables found so far are still loaded.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // The extension is compared exactly, so a file ending in ".TXT" is passed over.
        if (it->is_regular_file(typeError) && it->path().extension() == ".txt") {
            tables.push_back(fs::relative(it->path(), folder, typeError).generic_string());
        }
    }
    // The directory iterator promises no order, so the names are sorted. The comparison is by
    // character code, which puts capitals before small letters: "Z.txt" is loaded before "a.txt",
    // and "a.txt" wins where both hold the same text.
    std::sort(tables.begin(), tables.end());
    for (std::string const& relative : tables) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "loading additional script: %s\n", relative.c_str());
        Ostra::TextManager::loadScriptFromTSV(Ostra::StringHelper::appendPath(folder, relative), languages);
    }
}

// ---------------------------------------------------------------- user folders

void TarrowGameViewController::createUserFolders()
{
    std::string const tarrow = Ostra::StringHelper::appendPath(mOptions.libraryDir, "Tarrow");
    createDirectoryHere(mOptions.libraryDir, "Tarrow");
    createDirectoryHere(tarrow, "Levels");
    createDirectoryHere(tarrow, "Objects");
    createDirectoryHere(tarrow, "Music");
}

void TarrowGameViewController::createDirectoryHere(std::string const& path, std::string const& name)
{
    std::string const full = Ostra::StringHelper::appendPath(path, name);
    // From the user's folder down: a link planted at Tarrow or at one of its
    // folders is refused, so no folder is made where it points.
    std::string error;
    // A failure is logged and not returned, so the caller goes on with the next folder and
    // start-up continues.
    if (!Platform::makeFolders(full, &error)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "ERROR!  could not create directory [%s] -- full path is [%s]\n", name.c_str(),
                              full.c_str());
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "%s\n", error.c_str());
    }
}

// ---------------------------------------------------------------- frame loop

void TarrowGameViewController::startAnimation()
{
    // Safe to call repeatedly, and without effect until start-up has begun. It only sets the flag;
    // no timer is started here.
    if (animating || bootingUp) {
        return;
    }
    animating = true;
}

void TarrowGameViewController::stopAnimation()
{
    animating = false;
}

void TarrowGameViewController::setAnimationFrameInterval(int interval)
{
    // Zero and negative values are ignored and the former interval stays. 1 means every display
    // tick, 2 every second one.
    if (interval < 1) {
        return;
    }
    // The program's loop reads the interval before every tick, so a running
    // loop follows the new value without a restart.
    animationFrameInterval = interval;
}

void TarrowGameViewController::setClock(Clock clock)
{
    // An empty clock brings back the steady one. prevTime is not reset, so the first step after a
    // change may span unrelated values; frameSeconds limits it.
    mClock = clock ? clock : Clock(&steadyNanoseconds);
}

float TarrowGameViewController::frameSeconds(uint64_t elapsedNanoseconds)
{
    // Converted in double, since a float cannot hold a large nanosecond count exactly. 16,666,667
    // ns give about 0.0167 s and pass unchanged; 200,000,000 ns give 0.2 s and are cut to 1/15,
    // about 0.0667 s.
    double const seconds = double(elapsedNanoseconds) * 1e-9;
    return std::min(float(seconds), kMaxFrameSeconds);
}

void TarrowGameViewController::firstFrame()
{
    // Set once for the whole run and not repeated by drawFrame, so drawing code that enables one
    // of these states has to switch it off again.
    glDisable(GL_DITHER);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

void TarrowGameViewController::drawFrame()
{
    if (!initialized) {
        firstFrame();
        initialized = true;
    }
    using Wall = std::chrono::steady_clock;
    // Measured with the real clock and not with mClock, so a clock given through setClock steers
    // the game without falsifying the frame statistics.
    Wall::time_point const started = Wall::now();
    if (view) {
        view->setFramebuffer();
    }

    uint64_t const now = mClock();
    // In the first frame prevTime is 0, so this is the clock's whole value. If the clock steps
    // back, the unsigned subtraction wraps to a huge number. In both cases frameSeconds turns the
    // result into the longest allowed step.
    uint64_t const elapsed = now - prevTime;
    prevTime = now;
    float const dt = frameSeconds(elapsed);

    // Answers of the achievements service and the social network, and the
    // cloud store's changes from other devices, arrive here, on the main thread.
    Platform::AchievementService::pump();
    // The pumps run ahead of the screens' update, so an answer that arrives now already counts in
    // this frame.
    Platform::SocialNetwork::pump();
    Platform::CloudKeyValueStore::pump();
    // Download notices, catalogue answers and reachability changes.
    Services::MainThreadQueue::pump();
    // Page loads, ad answers, the backend services' timers, the development source.
    Platform::WebView::pump();
    Platform::AdBanner::pump();
    if (auto* platform = dynamic_cast<PlatformServices*>(mServices.get())) {
        platform->update(dt);
    }
    if (devSource) {
        devSource->updatePump();
    }

    // Not while the earlier game runs: its screens are not this game's.
    if (mSaveWatch && !deruzEzuvActive) {
        mSaveWatch->tellPlayerIfDue();
    }
    // A page over the game takes its touches and the back key; the pumps above close it.
    bool const pageUp = _pageUp();
    // The key is cleared before ScreenManager::update can hand it to a screen. pageUp keeps the
    // value read above, so the panel is still drawn in this frame.
    if (pageUp && Ostra::ScreenManager::mBackKeyPressed) {
        // The back key closes the page, not a screen under it.
        Ostra::ScreenManager::mBackKeyPressed = false;
        mServices->closeFullScreenPage();
    }
    // The launch's promotional page lets the game run on beneath it.
    if (!pageUp || !mServices->fullScreenPageHoldsTheGame()) {
        // While a page holds the game, only this update is left out. The screens are still drawn,
        // so the game stands still beneath the page.
        Ostra::ScreenManager::update(dt);
    }
    Wall::time_point const drawing = Wall::now();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_ALL);
    // Drawing order decides what covers what: the screens lie lowest, the splash above them and
    // the page panel on top.
    _drawLaunchSplash();
    if (pageUp) {
        PagePanel(float(int(mOptions.viewSize.X)), float(int(mOptions.viewSize.Y))).draw(mServices->fullScreenPageTitle());
    }
    Wall::time_point const drawn = Wall::now();

    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // Not tied to the screens' update, so sound is still served while a page holds the game.
    sound->updateMusicMuteStatus();
    sound->update(dt);

    Wall::time_point const presenting = Wall::now();
    if (view) {
        view->presentFramebuffer();
    }
    Wall::time_point const presented = Wall::now();
    Ostra::FrameClock::markPresented();

    if (mFrameStats) {
        auto ms = [](Wall::duration span) { return std::chrono::duration<double, std::milli>(span).count(); };
        FrameTimes frame;
        // Work on both sides of the drawing is added up: 3 ms of pumps and screen updates plus 1
        // ms of sound count as 4 ms of update.
        frame.update = ms(drawing - started) + ms(presenting - drawn);
        frame.draw = ms(drawn - drawing);
        frame.present = ms(presented - presenting);
        mFrameStats->add(frame);
    }
    // Logged once, in the first frame that ends with the main menu among the screens. When a run
    // begins in a level, the time also covers the play before the menu.
    if (!mMenuShownLogged && Ostra::ScreenManager::getScreenWithName(Tarrow::ST_MAIN_MENU) != nullptr) {
        mMenuShownLogged = true;
        Ostra::Logger::printf("Shell", Ostra::Logger::SV_INFO, "main menu first drawn %.0f ms after start\n",
                              millisecondsSinceStart());
    }
}

// ---------------------------------------------------------------- input

void TarrowGameViewController::handleTouches(TouchPhase phase, std::vector<TouchPoint> const& touches)
{
    Ostra::Vector2 const bounds(float(int(mOptions.viewSize.X)), float(int(mOptions.viewSize.Y)));
    // A view without area would make the divisions below meaningless, so its touches are dropped.
    if (!(bounds.X > 0.0f) || !(bounds.Y > 0.0f)) {
        return;
    }
    bool const pageUp = _pageUp();
    for (TouchPoint const& touch : touches) {
        bool const lifted = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
        // mGameFingers holds the fingers whose touchDown went to the game and that have not been
        // lifted yet.
        bool const gameFinger = mGameFingers.count(touch.fingerID) > 0;
        // An open page takes every touch except the lifting of a finger that went down on the
        // game. If finger 3 presses a game button and a page then opens, its moves go to the page
        // but its end still reaches the game, so no button stays held.
        if (pageUp && !(lifted && gameFinger)) {
            _touchPage(phase, touch);
            continue;
        }
        if (phase == TouchPhase::Began) {
            mGameFingers.insert(touch.fingerID);
        } else if (lifted) {
            mGameFingers.erase(touch.fingerID);
        }
        // Screens get positions as fractions of the view: (160, 240) in a view of 320 by 480
        // becomes (0.5, 0.5).
        Ostra::Vector2 const position = touch.location / bounds;
        switch (phase) {
            case TouchPhase::Began:
                Ostra::ScreenManager::touchDown(touch.fingerID, position);
                break;
            case TouchPhase::Moved:
                Ostra::ScreenManager::touchMoved(touch.fingerID, position, touch.previousLocation / bounds);
                break;
            case TouchPhase::Ended:
            // The game does not distinguish a cancelled touch from a lifted one; both end the
            // press.
            case TouchPhase::Cancelled:
                Ostra::ScreenManager::touchUp(touch.fingerID, position);
                break;
        }
    }
}

void TarrowGameViewController::_drawLaunchSplash()
{
    auto* platform = dynamic_cast<PlatformServices*>(mServices.get());
    // An empty image name means that no splash is due. The splash object is made in the first
    // frame with an image and dropped in the first one without, both within drawFrame, where GL
    // calls are possible.
    if (platform == nullptr || platform->sponsorSplashImage().empty()) {
        if (mSplash) {
            mSplash.reset();  // the splash is over: its texture goes
        }
        return;
    }
    if (!mSplash) {
        mSplash.reset(new LaunchSplash());
    }
    mSplash->draw(platform->sponsorSplashImage(), float(int(mOptions.viewSize.X)), float(int(mOptions.viewSize.Y)));
}

bool TarrowGameViewController::_pageUp() const
{
    return mServices && mServices->isShowingFullScreenPage();
}

void TarrowGameViewController::_touchPage(TouchPhase phase, TouchPoint const& touch)
{
    // The button is worked out from the same view size that drawFrame gives the panel, so the
    // touch area matches the picture. Positions here are in points, not fractions.
    PanelRect const close =
        PagePanel(float(int(mOptions.viewSize.X)), float(int(mOptions.viewSize.Y))).closeButton();
    bool const onClose = close.contains(touch.location.X, touch.location.Y);
    switch (phase) {
        case TouchPhase::Began:
            if (onClose) {
                // Remembers a finger that went down on the button. The page closes only if the
                // same finger is also lifted there, so sliding off the button takes the press
                // back.
                mCloseFingers.insert(touch.fingerID);
            }
            break;
        case TouchPhase::Moved:
            break;
        case TouchPhase::Ended:
            // erase comes first in the condition so that the finger is forgotten even when it is
            // lifted away from the button.
            if (mCloseFingers.erase(touch.fingerID) > 0 && onClose) {
                mServices->closeFullScreenPage();
            }
            break;
        case TouchPhase::Cancelled:
            mCloseFingers.erase(touch.fingerID);
            break;
    }
}

void TarrowGameViewController::accelerometerDidAccelerate(float x, float y, float z)
{
    if (interfaceUpsideDown) {
        x = -x;
    }
    Ostra::ScreenManager::accelerometerChanged(x, y, z);
}

bool TarrowGameViewController::shouldAutorotate()
{
    return Tarrow::GameSettings::AllowDeviceRotation;
}

unsigned TarrowGameViewController::supportedInterfaceOrientations()
{
    // Each orientation is represented by the bit of its own number. Portrait is always offered,
    // and upside down only while the game allows rotation.
    unsigned mask = 1u << OrientationPortrait;
    if (shouldAutorotate()) {
        mask |= 1u << OrientationPortraitUpsideDown;
    }
    return mask;
}

bool TarrowGameViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    // The levels are laid out for portrait; a tablet may lie either way up.
    if (DeviceHelpers::isIpad()) {
        return orientation == OrientationPortrait || orientation == OrientationPortraitUpsideDown;
    }
    return orientation == OrientationPortrait;
}

// ---------------------------------------------------------------- platform paths

std::string defaultLibraryFolder()
{
    char const* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute path is accepted: "/data" gives "/data/tarrow", while a relative "data" is
    // ignored and HOME is tried instead.
    if (data != nullptr && data[0] == '/') {
        return Ostra::StringHelper::appendPath(data, "tarrow");
    }
    char const* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return Ostra::StringHelper::appendPath(home, ".local/share/tarrow");
    }
    // With neither variable usable the result is empty, which prepareLibraryFolder refuses with a
    // message.
    return std::string();
}

std::string programCachesFolder(std::string const& libraryDir)
{
    char const* chosen = std::getenv("OSTRA_CACHES_DIR");
    // A variable that is set wins as it stands, the same test that _startBackendServices makes.
    // Without it, an empty library folder gives an empty result and not a "Caches" folder relative
    // to the working directory.
    if (chosen != nullptr) {
        return chosen;
    }
    return libraryDir.empty() ? std::string() : Ostra::StringHelper::appendPath(libraryDir, "Caches");
}

bool prepareLibraryFolder(std::string const& path)
{
    if (path.empty()) {
        std::fprintf(stderr, "tarrow: no user folder (give one with --user)\n");
        return false;
    }
    std::error_code ec;
    fs::create_directories(path, ec);
    // Success is judged by the result on disk, because create_directories also returns false when
    // the folder already exists.
    if (!isDirectory(path)) {
        std::fprintf(stderr, "tarrow: could not make the user folder %s%s%s\n", path.c_str(), ec ? ": " : "",
                     ec ? ec.message().c_str() : "");
        return false;
    }
    // Every file the program writes inside the user's folder is reached
    // without following a link from here down.
    Platform::setTrustedWriteRoot(path);
    return true;
}

void keepDriverShaders(std::string const& libraryDir)
{
    std::string error;
    // Keeping the shaders is optional: a failure gives a warning and the program goes on.
    if (!Platform::keepDriverShadersIn(programCachesFolder(libraryDir), &error)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN, "The driver's shaders are not kept: %s\n",
                              error.c_str());
    }
}

void languageFromLocaleName(std::string const& name, std::string& language, std::string& locale)
{
    // "es_ES.UTF-8@euro" -> "es_ES".
    std::string identifier = name.substr(0, name.find_first_of(".@"));
    // Covers an unset locale as well as the neutral ones. "C.UTF-8" has already been cut to "C"
    // here and so gives English.
    if (identifier.empty() || identifier == "C" || identifier == "POSIX") {
        language = "en";
        locale = "en_US";
        return;
    }
    locale = identifier;
    // Without an underscore find returns npos and the whole name is taken, so "de" gives "de".
    // "es_ES" gives "es" with the locale "es_ES", the pair initLocalization looks for to pick the
    // Castilian texts.
    language = identifier.substr(0, identifier.find('_'));
    if (language == "zh") {
        // The Chinese tables are by script, not by region.
        std::string const region = identifier.size() > 3 ? identifier.substr(3) : std::string();
        // The region is what follows "zh_": "zh_TW" gives "TW" and so "zh-Hant". "zh_CN" gives
        // "zh-Hans", and so does a bare "zh", whose region is empty.
        language = (region == "TW" || region == "HK" || region == "MO") ? "zh-Hant" : "zh-Hans";
    }
}

std::string localeNameFromEnvironment()
{
    // LANGUAGE may hold a list in order of preference, of which the first entry counts: "de:fr"
    // gives "de". If that entry is empty, as in ":fr", the other variables are asked.
    if (char const* list = std::getenv("LANGUAGE")) {
        std::string const first = std::string(list).substr(0, std::string(list).find(':'));
        if (!first.empty()) {
            return first;
        }
    }
    // In the order in which POSIX ranks them for messages. A variable that is set but empty counts
    // as unset.
    for (char const* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        char const* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    // languageFromLocaleName reads the empty name as English.
    return std::string();
}

}  // namespace Shell
