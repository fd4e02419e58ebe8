/*
 * Translates window events into a phone's life cycle and handles the addresses the program is
 * asked to open. The window handlers look at mState to decide which application handlers to run,
 * so a repeated or late event finds the state already changed and does nothing. Resigning stops
 * sound and frames and covers a running level with the pause overlay; becoming active starts the
 * frames again; Terminated is final. An address that names an image starts a download, whose
 * callback comes back through mSelf, writes the picture under an unused name and tells the player
 * how it went.
 */
#include "GameAppDelegate.h"

#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "ScreenCapture.h"
#include "ShellServices.h"
#include "UrlEntry.h"

#include "game/progress/GameSettings.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/FileWriter.h"
#include "Platform/GLContext.h"
#include "services/Analytics.h"
#include "services/DropboxResources.h"
#include "services/EasyURLDownloader.h"
#include "services/NotificationCenter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

char const* const kLogTag = "TarrowGameAppDelegate";

// Screen names the life cycle looks at.
unsigned const kGameScreen = 513;
unsigned const kPauseOverlay = 520;
unsigned const kCreditsScreen = 504;
unsigned const kCutscenePlayer = 523;

size_t const kMaxImageBaseName = 64;
int const kMaxNameAttempts = 1000;

// Letters and digits are ASCII only, whatever the locale. Neither a dot nor a slash passes, so a
// cleaned name cannot point into another folder or form a hidden file.
bool isImageNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The extension for image data, by its signature; "" for anything else.
char const* imageExtension(std::vector<unsigned char> const& bytes)
{
    static unsigned char const png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= sizeof(png) && std::memcmp(bytes.data(), png, sizeof(png)) == 0) {
        return ".png";
    }
    // A JPEG starts with the marker FF D8, and the FF after it opens the next marker.
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return ".jpg";
    }
    return "";
}

// Writes `bytes` as a new file named base + extension in `folder`, or
// base-1, base-2 ... when that is taken; never replaces a file, nor writes
// through a link. Returns the final path, or "" (logged) when it could not.
std::string saveAsNewFile(std::string const& folder, std::string const& base, std::string const& extension,
                          std::string const& bytes)
{
    Platform::FileWriter writer;
    // The temporary is made beside a hidden name; the picture's own name is
    // only ever given by an exclusive rename.
    if (!writer.open(folder + "/.tarrow-image") || !writer.write(bytes)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "could not save the image: %s\n",
                              writer.error().c_str());
        return std::string();
    }
    // Attempt 0 tries the plain name, then come base-1 to base-999. The same written temporary
    // serves all attempts, since only the commit depends on the name.
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string const name = attempt == 0 ? base + extension : base + "-" + std::to_string(attempt) + extension;
        bool taken = false;
        if (writer.commitAsNew(name, taken)) {
            return writer.path();
        }
        // Another name helps only when this one was in use; after a different failure the loop
        // ends and the writer's error is logged.
        if (!taken) {
            break;
        }
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "could not save the image: %s\n",
                          writer.error().empty() ? "no free name" : writer.error().c_str());
    return std::string();
}

}  // namespace

// Makes a file name without extension from an address: "pics/my cat.final.jpg?size=2" loses its
// query, then its folder, then ".jpg", and "my cat.final" becomes "my_cat_final". An address that
// ends in a slash leaves nothing and yields "image".
std::string imageFileBaseName(std::string const& address)
{
    // The query goes first because it may hold slashes and dots of its own: "a.png?from=b/c.gif"
    // would otherwise be named "c".
    std::string name = address.substr(0, address.find_first_of("?#"));
    size_t const slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    // Only the last dot starts the extension, and a leading dot does not count: ".photo" keeps its
    // text and becomes "_photo" below.
    size_t const dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    for (char& c : name) {
        if (!isImageNameCharacter(c)) {
            c = '_';
        }
    }
    // By now every byte is ASCII, a multi-byte character having become one underscore per byte, so
    // the cut cannot split a character.
    if (name.size() > kMaxImageBaseName) {
        name.resize(kMaxImageBaseName);
    }
    return name.empty() ? std::string("image") : name;
}

// The program starts Active, so a focus event that arrives first changes nothing. mSelf is a
// shared cell holding this object's address; download callbacks keep only a weak reference to it.
TarrowGameAppDelegate::TarrowGameAppDelegate(TarrowGameViewController& controller)
    : mController(controller), mState(State::Active), mSelf(std::make_shared<TarrowGameAppDelegate*>(this))
{
}

// Empties the cell before the members are destroyed. A download that finishes later finds either
// null or an expired reference and drops its result.
TarrowGameAppDelegate::~TarrowGameAppDelegate()
{
    *mSelf = nullptr;
}

// ---------------------------------------------------------------- life cycle

void TarrowGameAppDelegate::applicationWillResignActive()
{
    if (mState == State::Terminated) {
        return;
    }
    // Runs while the state is still the old one; mState changes only after the level is paused and
    // the message sent.
    suspended();
    TarrowGameMessageForwarder::send(MID_ApplicationWillResignActive);
    mController.deviceWasLocked = true;
    mController.services()->suspendVoiceDownloads();
    mState = State::Inactive;
}

void TarrowGameAppDelegate::applicationDidBecomeActive()
{
    if (mState == State::Terminated) {
        return;
    }
    // Even under a full-screen page: the frames run the pumps that close it.
    mController.services()->removeInterstitialIfAsked();
    // Undoes the stopAnimation() of suspended(). The sound is settled afterwards in
    // regainedForeground(), which may keep it paused.
    mController.startAnimation();
    regainedForeground();
    TarrowGameMessageForwarder::send(MID_ApplicationDidBecomeActive);
    mController.services()->registeriCloudNotifications();
    mState = State::Active;
}

void TarrowGameAppDelegate::applicationDidEnterBackground()
{
    if (mState == State::Terminated) {
        return;
    }
    std::shared_ptr<ShellServices> const services = mController.services();
    // The suspended catalogue download is given this path, so without one there is nothing to ask
    // for.
    if (!mController.localCatalogSavePath.empty()) {
        services->suspendCatalogueDownloads(mController.localCatalogSavePath);
    }
    services->suspendVoiceDownloads();
    services->updateLocalPlayerDataAndSendToCloud();
    services->unregisteriCloudNotifications();
    // Whoever keeps state across processes (the analytics queue) saves it now.
    postNotice(kJXOApplicationDidEnterBackgroundNotification);
    mState = State::Background;
}

void TarrowGameAppDelegate::applicationWillEnterForeground()
{
    if (mState == State::Terminated) {
        return;
    }
    backFromSuspension();
    postNotice(kJXOApplicationWillEnterForegroundNotification);
    std::shared_ptr<ShellServices> const services = mController.services();
    services->resumeDownloads();
    services->initAnalyticsLoggingLevel();
    services->getRemotePlayerData();
    // Coming to the foreground ends in Inactive, not Active: the frames are still stopped, and
    // applicationDidBecomeActive() has to follow to start them.
    mState = State::Inactive;
}

// A second call returns at once, so the notice is posted a single time even if a quit request is
// followed by the normal end of the run. No handler leads out of Terminated.
void TarrowGameAppDelegate::applicationWillTerminate()
{
    if (mState == State::Terminated) {
        return;
    }
    mController.stopAnimation();
    std::shared_ptr<ShellServices> const services = mController.services();
    services->stopDemoDownloads();
    services->stopVoiceDownloads();
    // The save database stays open: every change is written when it is made,
    // and what runs until the program ends may still write.
    postNotice(kJXOApplicationWillTerminateNotification);
    mState = State::Terminated;
}

void TarrowGameAppDelegate::applicationDidReceiveMemoryWarning()
{
    if (mState != State::Terminated) {
        didReceiveMemoryWarning();
    }
}

bool TarrowGameAppDelegate::handleOpenURL(std::string const& url)
{
    // After termination an address counts as not taken, and no download is started for it.
    return mState == State::Terminated ? false : handleURL(url);
}

// ---------------------------------------------------------------- window events

void TarrowGameAppDelegate::windowFocusLost()
{
    // Minimising already leaves the state at Background, so a focus loss reported after it is
    // ignored here.
    if (mState == State::Active) {
        applicationWillResignActive();
    }
}

void TarrowGameAppDelegate::windowFocusGained()
{
    // Two separate tests rather than an else: from Background the first step leaves Inactive, and
    // the second then goes on to Active within the same event.
    if (mState == State::Background) {
        applicationWillEnterForeground();
    }
    if (mState == State::Inactive) {
        applicationDidBecomeActive();
    }
}

void TarrowGameAppDelegate::windowMinimized()
{
    // The same chain downwards: Active passes through Inactive to Background. If the focus loss
    // came first, only the second step is left to do.
    if (mState == State::Active) {
        applicationWillResignActive();
    }
    if (mState == State::Inactive) {
        applicationDidEnterBackground();
    }
}

void TarrowGameAppDelegate::windowRestored()
{
    // A restored window is shown again; some window managers send no focus
    // event with it, so the program becomes active here already.
    if (mState == State::Background) {
        applicationWillEnterForeground();
        applicationDidBecomeActive();
    }
}

void TarrowGameAppDelegate::quitRequested()
{
    applicationWillTerminate();
}

// ---------------------------------------------------------------- the view controller's handlers

void TarrowGameAppDelegate::suspended()
{
    Ostra::SoundManager::getInstancePtr()->setAllPaused(true);
    mController.stopAnimation();

    Ostra::GameScreen const* top = Ostra::ScreenManager::peekTop();
    // Only a level on top gets the overlay. When the overlay is already there, its own name is on
    // top and no second one is pushed.
    if (top != nullptr && top->mName == kGameScreen) {
        Ostra::PropertyList properties;
        properties.setValueForKey("IsBonus", Ostra::Property(Tarrow::GameSettings::currentLevelIsBonus ? 1 : 0));
        properties.setValueForKey("IsSecret", Ostra::Property(Tarrow::GameSettings::currentLevelIsSecret ? 1 : 0));
        Ostra::ScreenManager::pushScreen(kPauseOverlay, properties);
        // The frame loop was stopped above, so no coming frame would carry out the push. It is
        // committed here, updated with a step of 0 and drawn once by hand.
        Ostra::ScreenManager::commitScreenChanges();
        Ostra::ScreenManager::update(0.0f);
        Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_ALL);
        // Read again because the earlier pointer is to the level's screen, not to what the push
        // put on top.
        top = Ostra::ScreenManager::peekTop();
        if (top != nullptr && top->mName == kPauseOverlay) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "Screen change complete\n");
        }
    }

    mController.deruzEzuvSuspended();

    // The next bind must really reach GL. The record exists once a frame was drawn.
    if (mController.initialized) {
        // No GL framebuffer has the name -1, so the recorded value cannot match the next one
        // bound.
        Ostra::GraphicsGL::getState()->framebuffer = -1;
    }
}

// The part of coming back that belongs to leaving Background. It runs before the frames restart,
// and a mere loss and return of focus skips it.
void TarrowGameAppDelegate::backFromSuspension()
{
    if (mController.gameCenterManager) {
        mController.gameCenterManager->authenticateLocalPlayer();
    }
    mController.services()->authenticateSocialSession();
    if (mController.mainViewActive) {
        Ostra::SoundManager::getInstancePtr()->updateMusicMuteStatus();
    }
}

void TarrowGameAppDelegate::regainedForeground()
{
    Ostra::GameScreen const* top = Ostra::ScreenManager::peekTop();
    // The credits and the cutscene player run without the banner, so returning to them does not
    // bring it back.
    if (top != nullptr && top->mName != kCreditsScreen && top->mName != kCutscenePlayer) {
        mController.services()->resumeBanner();
    }
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    sound->updateMusicMuteStatus();
    if (mController.mainViewActive && top != nullptr) {
        // suspended() paused everything. A level or its overlay stays paused, while another screen
        // gets its sound back. With no screen, or the main view not active, the pause is left as
        // it was.
        sound->setAllPaused(top->mName == kGameScreen || top->mName == kPauseOverlay);
    }
}

void TarrowGameAppDelegate::didReceiveMemoryWarning()
{
    Ostra::TextureManager::getManager()->memoryWarning(true);
    Ostra::SoundManager::getInstancePtr()->optimize(true);
    // The stored screenshot can be given up, except while one is being taken.
    if (!Tarrow::GameSettings::isTakingScreenShot) {
        mController.screenShot.reset();
    }
}

// ---------------------------------------------------------------- URLs and saved images

bool TarrowGameAppDelegate::handleURL(std::string const& url)
{
    // Starting an image download does not end the handling: the address is still offered to the
    // social services and then to the development source. The result tells only whether one of
    // those took it, not whether a download began.
    std::string const address = saveImageAddress(url);
    if (!address.empty()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "image URL: %s\n", address.c_str());
        downloadImageToPhotoRoll(address);
    }
    if (mController.services()->handleSocialURL(url)) {
        return true;
    }
    return mController.devSource && mController.devSource->handleOpenURL(url);
}

// Chooses the folder in order: the one set on this object, an existing Pictures folder in HOME,
// then the library folder. A relative HOME is passed over, since it would depend on the working
// directory, and the error code keeps a failed check from throwing.
std::string TarrowGameAppDelegate::picturesFolder() const
{
    if (!mPicturesFolder.empty()) {
        return mPicturesFolder;
    }
    std::error_code ec;
    char const* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/' && fs::is_directory(fs::path(home) / "Pictures", ec)) {
        return (fs::path(home) / "Pictures").string();
    }
    return mController.options().libraryDir;
}

void TarrowGameAppDelegate::downloadImageToPhotoRoll(std::string const& address)
{
    // A download that cannot start saves nothing.
    std::weak_ptr<TarrowGameAppDelegate*> self = mSelf;
    // The address is captured by value because the caller's string may be gone when the download
    // ends. The weak reference lets this object be destroyed meanwhile.
    mController.services()->downloadImage(
        address, [self, address](bool succeeded, std::vector<unsigned char> const& bytes) {
            std::shared_ptr<TarrowGameAppDelegate*> alive = self.lock();
            if (alive && *alive) {
                (*alive)->_saveDownloadedImage(address, succeeded, bytes);
            }
        });
}

void TarrowGameAppDelegate::_saveDownloadedImage(std::string const& address, bool succeeded,
                                                 std::vector<unsigned char> const& bytes)
{
    if (!succeeded) {
        // Nothing was fetched, so nothing was saved: the buffer goes silently.
        return;
    }
    // PNG and JPEG data is recognised by its first bytes, not by the address, and is stored
    // unchanged without being decoded. Other data takes the branch below.
    char const* extension = imageExtension(bytes);
    if (extension[0] == '\0') {
        // A GIF or BMP is kept as a PNG of its first picture: the album takes
        // PNG and JPEG files.
        EasyURLImage image;
        if (!EasyURLDecodeImage(std::string(bytes.begin(), bytes.end()), ImageSourcePolicy::kMaxSide, image)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "the download is no image that can be saved\n");
            _imageSaved(std::string());
            return;
        }
        std::string png;
        if (!Platform::encodePNG(image.width, image.height, image.rgba.data(), png)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "the image could not be encoded\n");
            _imageSaved(std::string());
            return;
        }
        // The extension follows the new encoding: an address ending in "cat.gif" is saved as
        // "cat.png", or "cat-1.png" if that is taken.
        _imageSaved(saveAsNewFile(picturesFolder(), imageFileBaseName(address), ".png", png));
        return;
    }
    _imageSaved(saveAsNewFile(picturesFolder(), imageFileBaseName(address), extension,
                              std::string(bytes.begin(), bytes.end())));
}

void TarrowGameAppDelegate::_imageSaved(std::string const& path)
{
    // Only a saved image is announced as saved; the player hears of a failure as one.
    if (path.empty()) {
        mController.services()->showAlert(Ostra::TextManager::getString("IMAGE_NOT_SAVED_TITLE"),
                                          Ostra::TextManager::getString("IMAGE_NOT_SAVED"), "OK");
        return;
    }
    // Set on success only, so after a failed save it still names the previous picture.
    mLastSavedImage = path;
    mController.services()->showAlert(Ostra::TextManager::getString("DOWNLOAD_SUCCESS"),
                                      Ostra::TextManager::getString("IMAGE_SAVED"), "OK");
}

void openLaunchURL(TarrowGameAppDelegate& application, std::string const& url)
{
    if (url.empty()) {
        return;
    }
    bool const taken = application.handleOpenURL(url);
    // handleOpenURL() returns false for an image address that nobody else takes, so that case is
    // checked again here before complaining. The log gets only scheme and host; the path and
    // query, which may carry personal data, stay out of it.
    if (!taken && saveImageAddress(url).empty()) {
        OpenedURL parts;
        parseOpenedURL(url, parts);
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "nothing takes the address %s://%s\n",
                              parts.scheme.c_str(), parts.host.c_str());
    }
}

}  // namespace Shell
