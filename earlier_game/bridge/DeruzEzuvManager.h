// Kessel::DeruzEzuvManager — the demo bridge: switches the running program
// from the newer game to the earlier one (Kessel) and back.
//
// Both games share the engine's singletons, so only one is live at a time.
// The bridge swaps what the games keep in them: the content source (the demo
// archive, mounted at priority 0 ahead of every folder), the open database,
// the text table, the texture settings and the screen loader. While the demo
// runs the bridge's own message forwarder is the platform side's only
// receiver; it answers the earlier game's ids (table below) and nothing else.
//
// Start (loadDeruzEzuv, after updateAudioPreferences and setOstraLanguage):
//   forwarder registered -> archive checked and mounted -> the demo database
//   extracted through a temporary file, its size checked, renamed into place
//   (a player's demo save already there is kept instead) -> message 99
//   (answered by this bridge) -> the demo database opened under
//   Kessel::DB::kSaveDatabaseKey; a kept save takes in what a newer archive's
//   database adds (DemoSaveMerge: once per newer version, one transaction, the
//   save unchanged when it fails); only then the newer game's database
//   closed by its own key -> texture settings, texts, screen loader -> the
//   earlier game's main menu pushed with {"FirstLoad": 1}.
// Any failure on the way (no archive, not a zip, no database entry, an entry
// that does not read whole, a destination that cannot be written, a database
// that does not open) aborts the start: everything done so far is undone, the
// newer game's database stays open (or is opened again) under its key, and the
// delegate hears deruzEzuvStartFailed; the shell then returns to its menu
// with a notice. Nothing of a half-started demo stays.
//
// Leaving: 97 pushes the earlier game's transition screen (31), which unloads
// that game and sends 102; 102 undoes every start step and calls the
// delegate's unloadDeruzEzuv. The extracted files stay on disk.
//
// Music (98 {"SoundConfigPath"}): each track of the sound list's "Music"
// section is extracted from the archive into <library>/Tarrow/Music and the
// sound manager streams it from there. The archive is outside input: a track
// is taken only when its name is "/Audio/Music/" followed by safe parts (no
// "..", ".", empty part, backslash or control character), so every file
// written stays inside the music folder; other names are logged and skipped.
//
// Messages (category 16) while the demo runs:
//   31 show ads -> delegate showAds, true      32 hide ads -> hideAds, true
//   97 leave    -> pushEmptyScreen, true       98 sound list ready -> initMusic, true
//   99 database ready -> finishStartingGameDemo, true
//   102 demo unloaded -> stopGameDemo, true    any other id -> false
//
// Ownership: the shell owns the bridge for the whole run and is its delegate
// (not owned). The bridge owns its forwarder, the archive source and the
// screen loader's callback. The forwarder may be destroyed while it passes a
// message on (102, a failed start), so it never touches itself afterwards.
// Main thread only; archive reads complete before the call returns.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"

#include <memory>
#include <string>

namespace Ostra {
class FH_ZipFileSystem;
}

namespace Kessel {

class DeruzEzuvManager;
class DeruzEzuvScreenLoader;

// What the bridge asks of the shell. Every operation has a neutral default.
class DeruzEzuvAppDelegate {
public:
    virtual ~DeruzEzuvAppDelegate() {}
    virtual void showAds() {}
    virtual void hideAds() {}
    // The demo has stopped: the shell rebuilds the newer game.
    virtual void unloadDeruzEzuv() {}
    // The demo could not start (`reason` for the log); everything it did is
    // undone and the newer game's database is open again. The shell rebuilds
    // the newer game as after a stop and tells the player.
    virtual void deruzEzuvStartFailed(std::string const& reason) { (void)reason; }
};

// The bridge's receiver on the bus while a demo runs (mask 63).
class DeruzEzuvMessageForwarder : public Ostra::MessageReceiver {
public:
    static constexpr Ostra::MessageCategory kCategoryMask = 63;
    explicit DeruzEzuvMessageForwarder(DeruzEzuvManager& manager);
    // Hands the message to the bridge and returns its answer without touching
    // this object again: the bridge may have destroyed it.
    bool messageRx(Ostra::Message const& message) override;

private:
    DeruzEzuvManager& mManager;
};

class DeruzEzuvManager {
public:
    // Message ids between the earlier game and the bridge (category 16).
    enum MessageID : int {
        MID_ShowAds = 31,
        MID_HideAds = 32,
        MID_TerminateDeruzEzuv = 97,
        MID_NotifySoundManagerInitialized = 98,
        MID_DemoDatabaseReady = 99,
        MID_DemoUnloaded = 102,
    };

    static char const* const kArchiveFolder;        // "VALT"
    static char const* const kArchiveFileName;      // "DeruzEzuvContent-Final.zip"
    static char const* const kArchiveBasePath;      // "Content/"
    static char const* const kDemoDatabaseFile;     // "deruz-ezuv.db"
    static char const* const kArchiveDatabaseEntry; // "Content/Data/deruz-ezuv.db" ("Data/deruz-ezuv.db" is
                                                    // taken first, as the archive source would)
    static char const* const kTextureSettings;      // "/Data/textureSettings.xml"
    static char const* const kTextTable;            // "/Script/KS.txt"
    static char const* const kMusicTrackPrefix;     // "/Audio/Music/"
    static constexpr int kArchivePriority = 0;
    static constexpr unsigned kScreenLoaderPriority = 50;

    // `libraryFolder`: the user's library folder (archive, database and music
    // live below it). `gameDatabase`: the newer game's save database, open
    // under `gameDatabaseKey`; the bridge closes and reopens it by that key.
    DeruzEzuvManager(std::string const& libraryFolder, std::string const& gameDatabase, int gameDatabaseKey);
    // Stops a running demo's registrations (archive source, loader, forwarder)
    // without calling the delegate.
    ~DeruzEzuvManager();
    DeruzEzuvManager(DeruzEzuvManager const&) = delete;
    DeruzEzuvManager& operator=(DeruzEzuvManager const&) = delete;

    void setDelegate(DeruzEzuvAppDelegate* delegate) { mDelegate = delegate; }
    // The newer game's sound and music switches, applied after the demo's
    // sound manager starts (a switch that is off silences that kind).
    void updateAudioPreferences(bool soundOn, bool musicOn);
    // The language to start in; negative: the device's preferred language.
    void setOstraLanguage(int language) { mDesiredLanguage = language; }
    // The device's first preferred language code ("en", "fr", ...).
    void setDevicePreferredLanguage(std::string const& code) { mDeviceLanguageCode = code; }

    // Starts the demo (see the top of this file).
    void loadDeruzEzuv();
    // The program goes inactive: a running level of the demo gets its pause overlay.
    void suspended();
    // The forwarder's handler; true when the message is the bridge's. The
    // earlier game's language change (its message 65) loads the texts of the
    // new language and is passed on to the other receivers.
    bool messageRx(Ostra::Message const& message);

    // The steps, public for the shell's tests.
    void finishStartingGameDemo();
    void initMusic(std::string const& soundListPath);
    void pushEmptyScreen();
    void stopGameDemo();

    bool isRunning() const { return mRunning; }
    bool hasForwarder() const { return mForwarder != nullptr; }
    std::string archivePath() const;
    std::string demoDatabasePath() const;
    std::string musicFolder() const;
    // The file a sound-list track is extracted to, or "" when the name is not
    // "/Audio/Music/" followed by safe parts.
    std::string musicDestinationFor(std::string const& trackName) const;

private:
    void _startGameDemo();
    void _databaseReady();
    void _abortStart(std::string const& reason);
    void _undoStart();
    void _initLocalization();
    void _loadLocalizationScript();
    void _applyAudioPreferences();

    std::string mLibraryFolder;
    std::string mGameDatabase;
    int mGameDatabaseKey;
    int mDesiredLanguage;
    std::string mDeviceLanguageCode;
    bool mGameSoundOn;
    bool mGameMusicOn;
    bool mRunning;                   // from a start that got past the archive until the stop
    bool mDemoDatabaseWasLoaded;     // guards the single message 99
    bool mDemoDatabaseOpen;
    std::string mArchiveDatabase;    // the archive's database while a kept save waits to be opened
    DeruzEzuvAppDelegate* mDelegate;  // not owned
    std::unique_ptr<DeruzEzuvMessageForwarder> mForwarder;
    std::unique_ptr<Ostra::FH_ZipFileSystem> mZipHandler;
    std::unique_ptr<DeruzEzuvScreenLoader> mScreenLoader;
    Ostra::SharedPtr<Ostra::Callback> mScreenLoaderCallback;
};

}  // namespace Kessel
