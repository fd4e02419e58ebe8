// Shell::TarrowGameAppDelegate — the application's life cycle: going inactive
// and active again, the background and the foreground, memory warnings,
// termination and opened URLs, passed on to the view controller, the engine
// and the controller's ShellServices.
//
// A phone reports its life cycle in a fixed order:
//     active -> resign active -> background -> enter foreground -> become active
// A desktop window reports focus and minimising instead; the window* functions
// turn those into the phone's calls in that order, leaving out calls that
// would repeat the state the program is in (a second focus loss, a restore of
// a window that was never minimised). Termination is final: later events are
// ignored.
//
// What each step does:
//   resign active   pause all sound, stop the frames, put the pause overlay over a
//                   running level (drawn once, so it is on top when the player
//                   returns), tell the demo; broadcast 11; remember the device was
//                   locked; suspend voice downloads
//   background      suspend and save the download catalogue, suspend voice
//                   downloads, mirror progress to the cloud, stop cloud notices;
//                   post the background notice (the analytics queue is saved)
//   foreground      sign the achievements player and the social session in again,
//                   post the foreground notice, resume downloads, ask the
//                   analytics level, pull cloud progress
//   become active   start the frames (a full-screen page too is closed in them),
//                   banners and sound as the top screen wants them; broadcast 12;
//                   listen to cloud notices again
//   terminate       stop the frames and all downloads (the save database stays open),
//                   post the termination notice
//   memory warning  trim textures and sounds, drop the stored screen image
//                   (unless the game is taking one)
//
// URLs: the host "saveimage" saves an image for the player (see
// downloadImageToPhotoRoll); then the social network's login callback is
// offered to the services. Only the services ever see an address.
//
// Ownership: the delegate does not own the view controller, which must outlive
// it. Answers that arrive after the delegate is gone are dropped. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Shell {

class TarrowGameViewController;

class TarrowGameAppDelegate {
public:
    enum class State { Active, Inactive, Background, Terminated };

    // The program is up and shown: the state is Active.
    explicit TarrowGameAppDelegate(TarrowGameViewController& controller);
    ~TarrowGameAppDelegate();

    TarrowGameAppDelegate(TarrowGameAppDelegate const&) = delete;
    TarrowGameAppDelegate& operator=(TarrowGameAppDelegate const&) = delete;

    State state() const { return mState; }

    // ---- the platform's life-cycle callbacks (each does its step of the table above)

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void applicationDidReceiveMemoryWarning();
    // handleURL; true when something took the address.
    bool handleOpenURL(std::string const& url);

    // ---- desktop window events, as the callbacks above in the phone's order

    void windowFocusLost();    // active -> inactive
    void windowFocusGained();  // (background -> foreground) -> active
    void windowMinimized();    // (active -> inactive) -> background
    void windowRestored();     // background -> foreground -> active
    void quitRequested();      // -> terminated

    // ---- the view controller's handlers that platform callbacks drive

    // Inactive: sound paused, frames stopped, pause overlay over a running level.
    void suspended();
    // Back from the background: sessions signed in again, music mute state re-checked.
    void backFromSuspension();
    // Active again: banners and sound as the top screen wants them.
    void regainedForeground();
    // Trims textures and sounds; drops the stored screen image unless one is being taken.
    void didReceiveMemoryWarning();
    // A "saveimage" URL whose query has "=" followed by at least two characters
    // saves the image it names (downloadImageToPhotoRoll with the text after the
    // first "="). Then: true when the social network took the URL, else what
    // the development file source answers (false without one).
    bool handleURL(std::string const& url);
    // Saves the image at `address` for the player in picturesFolder(): the
    // downloaded PNG or JPEG as it came, a GIF or BMP as a PNG of its first
    // picture. A download that cannot start, or fails, saves nothing and
    // tells nothing. The file name is the last path component of `address` reduced to
    // letters, digits, '-' and '_' ("image" when nothing is left), with the
    // extension of the data and a "-N" suffix when the name is taken: it always
    // lands directly in the folder and never replaces a file. Success shows the
    // "DOWNLOAD_SUCCESS" / "IMAGE_SAVED" alert; downloaded data that is no
    // image, or that cannot be written, is logged and shows the
    // "IMAGE_NOT_SAVED_TITLE" / "IMAGE_NOT_SAVED" alert instead.
    void downloadImageToPhotoRoll(std::string const& address);

    // Where images are saved: the folder set here; by default the user's
    // Pictures folder ($HOME/Pictures) when it exists, else the library folder.
    void setPicturesFolder(std::string const& folder) { mPicturesFolder = folder; }
    std::string picturesFolder() const;
    // The file of the last saved image; "" before the first.
    std::string const& lastSavedImage() const { return mLastSavedImage; }

private:
    void _saveDownloadedImage(std::string const& address, bool succeeded, std::vector<unsigned char> const& bytes);
    void _imageSaved(std::string const& path);

    TarrowGameViewController& mController;
    State mState;
    std::string mPicturesFolder;
    std::string mLastSavedImage;
    // Answers of the services hold a weak reference to this and are dropped once it is gone.
    std::shared_ptr<TarrowGameAppDelegate*> mSelf;
};

// Hands `url` (when not empty) to the application as an opened address
// (`--open-url`). One that nothing takes is logged by its scheme and host
// (never its query, which may carry a login token).
void openLaunchURL(TarrowGameAppDelegate& application, std::string const& url);

// The file name an image saved for `address` gets (without extension): the
// last path component (before any query or fragment), its extension dropped,
// every character other than ASCII letters, digits, '-' and '_' replaced by
// '_', at most 64 characters; "image" when that leaves nothing.
std::string imageFileBaseName(std::string const& address);

}  // namespace Shell
