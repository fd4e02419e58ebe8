// Shell::DownloadGlue — the view controller's side of downloadable content:
// the catalogue client of the general content (VALT), the voice-pack and
// demo-content downloaders over the same folder, the handlers of their five
// download notifications, the catalogue request and its answer, and the
// reachability watch that decides when a request may go out.
//
// General downloads: the catalogue is asked only over Wi-Fi (internet status
// 2); every listed asset that is new, newer, or not installed is downloaded
// once, in its newest listed version (versions compare part by part), as an
// archive into VALT, where it unpacks (its files under VALT/Content). Only
// archives fetched over https whose SHA-256 the catalogue lists and matches
// get that far. Each success copies the server's record into the local
// catalogue, applies the archive description the download brought (from where
// it lies when it cannot be renamed), marks the folder's files as kept out of
// backups and saves the local catalogue. A failure or cancellation
// removes the partial file and records the interruption in the save database
// (PlayerData "VALTDownloadWasInterrupted" = 1; a failure also makes the next
// catalogue check due at once), so the next check asks again. Downloads are
// recorded as interrupted from the moment they are queued until they have all
// succeeded, since a quit or a kill reaches no handler; a catalogue request
// that failed is asked again on the frames' clock (advanceTime).
//
// Voice packs ("isVoiceOverAsset" = "YES") are Shell::VoiceAssetManager's:
// the glue makes it (without a configured service its packs come from the
// content tree's Tarrow/VoicePacks), passes the game's requests on, and turns
// its download notifications into the on-screen download notice; a finished
// pack has its catalogue saved and the language's voice folder mapped.
// Demo content is the earlier game's downloader's own business
// (Kessel::DeruzEzuvAssetManager, which watches its own notices and reports to
// the game as 49 progress, 51 failed and 52 ready); the glue only makes it,
// keeps it informed of reachability and passes the game's requests on.
//
// Service addresses are settings: the catalogue service's base and the hosts
// reachability probes are given at construction, never built in, so tests and
// development runs point them at a local server (the program's defaults are
// placeholders under the reserved ".example" domain, which resolve nowhere).
//
// Ownership: the controller owns the glue; the glue owns the general
// catalogue client, the voice-pack manager, the demo downloader and its
// notification observers (removed when it goes, which also cancels the
// clients' downloads and stops the reachability listener). The controller
// must outlive it.
// Main thread only: every notification and list answer arrives through
// Services::MainThreadQueue::pump(), once per frame in the program.
#pragma once

#include "RetryClock.h"
#include "VoiceAssetManager.h"

#include "earlier_game/demo/DeruzEzuvAssetManager.h"
#include "services/AssetManager.h"
#include "services/NotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

namespace Shell {

class TarrowGameViewController;

class DownloadGlue : public JXOAssetManagerDelegateProtocol {
public:
    // Demo content: the asset and the name its archive is kept under in VALT.
    static char const* const kDemoAssetName;      // "Deruz-Ezuv-Content"
    static char const* const kDemoFinalFileName;  // "DeruzEzuvContent-Final.zip"
    // The demo archive shipped in the content tree, relative to the bundle's
    // content folder: what the demo downloader copies when no service is set.
    static char const* const kShippedDemoArchive;  // "Kessel/Demo/DeruzEzuvContent-Final.zip"
    // The voice packs and their catalogue in the content tree, relative to the
    // bundle's content folder: the voice-pack source when no service is set.
    static char const* const kShippedVoicePacks;   // "Tarrow/VoicePacks"

    // Whether `serviceURL` names a service that can answer: an address the
    // transfers allow (https, or plain http to this machine) whose host is not
    // under the reserved ".example" domain (the program's placeholder, which
    // resolves nowhere).
    static bool isServiceConfigured(std::string const& serviceURL);

    // The general catalogue client over `valtFolder` ("tarrowhunt-free", "ge",
    // "HQ", "1.0"; one download at a time) talking to `serviceURL` (refused,
    // logged, when not https; plain http only on this machine); `makerWebHost` is the host downloads
    // check before they start. Observes the five download notifications.
    DownloadGlue(TarrowGameViewController& controller, std::string const& valtFolder, std::string const& serviceURL,
                 std::string const& makerWebHost);
    ~DownloadGlue() override;

    DownloadGlue(DownloadGlue const&) = delete;
    DownloadGlue& operator=(DownloadGlue const&) = delete;

    // ---- start-up ----

    // Restores the general catalogue from `path`; false with `error` (may be
    // empty) when it could not be. A listed asset's archive still in VALT was
    // cut short while it unpacked (a finished one is removed once unpacked):
    // it is removed, never through a link.
    bool restoreCatalogue(std::string const& path, std::string& error);
    // The voice-pack manager over VALT and the demo content downloader over
    // VALT; without a configured service they take the shipped packs
    // (kShippedVoicePacks) and archive (kShippedDemoArchive) instead.
    void createVALTAssetManagers();
    // Watches reachability: notifications on, probe host `host` (empty: none,
    // logged), one remote-host query, changes to reachabilityStatusChanged.
    void startReachability(std::string const& host);

    // ---- catalogue ----

    // Only with a configured service (isServiceConfigured) and over Wi-Fi:
    // clears shouldRequestVALTCatalog and asks the service for the catalogue;
    // the answer arrives through the two calls below.
    void requestVALTAssetCatalog();
    // Queues the downloads and, when there are any, records them in the save
    // database as interrupted until they succeed and saves the local
    // catalogue: a quit or a kill runs no handler, and the next start must
    // ask again rather than wait for the next day's check.
    void assetManagerServerListDidFinishLoading() override;
    // Logged; the catalogue is asked again by advanceTime on a RetryClock's
    // schedule, until it arrives in this run.
    void assetManagerServerListDidFailWithError(JXOError const& error) override;
    // The program's clock (seconds since the last frame): runs the general catalogue
    // retry that is due. Without Wi-Fi at that moment
    // a retry waits for the next interval.
    void advanceTime(double seconds);

    // ---- download notifications ----

    void downloadStarted(Services::Notification const& notice);
    void downloadSucceeded(Services::Notification const& notice);
    void downloadFailed(Services::Notification const& notice);
    void downloadCancelled(Services::Notification const& notice);
    void downloadProgress(Services::Notification const& notice);
    // A reachability change: see the header of the source for what each status does.
    void reachabilityStatusChanged(Services::Notification const& notice);

    // ---- requests of the game and the life cycle ----

    // Whether the demo content's final archive is in VALT and usable.
    bool isDemoContentDownloaded() const;
    // Whether the earlier game can be offered at all: the demo downloader
    // exists and has a configured service or the shipped archive to copy.
    bool offersDemoContent() const;
    // Lists the demo client's catalogue, then downloads `assetName` from it;
    // while reachability has reported no connection the request fails (51).
    void downloadDemoAsset(std::string const& assetName);
    // Cancels the demo download and removes its partial file.
    void stopDemoDownloads();
    // Makes `assetName` the voice pack to handle and asks for the voice
    // catalogue (a service only over Wi-Fi).
    void startVoiceDownload(std::string const& assetName);
    // Whether the local voice catalogue holds `assetName` as installed.
    bool voicePackInstalled(std::string const& assetName) const;
    // Cancels the voice download and removes its zip and the voice files.
    void stopVoiceDownloads();
    void suspendVoiceDownloads();
    // Suspends the general queue and saves the catalogue to `catalogPath`.
    void suspendCatalogueDownloads(std::string const& catalogPath);
    // Resumes the general and the voice queues.
    void resumeDownloads();

    // ---- helpers ----

    // Marks every file and folder below `folder` as kept out of backups. This
    // platform has no such mark (nothing backs the user folder up behind the
    // program's back), so only the walk and its log remain.
    static void resursiveSetFilesDoNotBackupPermissions(std::string const& folder);
    // Removes the file at `path` when it exists, logging either outcome.
    static void deletePartiallyDownloadedFileAtPath(std::string const& path);

    // ---- parts, for the shell and tests ----

    JXOAssetManager* assetManager() { return mAssetManager.get(); }
    JXOAssetManager* voiceOverAssetManager() { return mVoice ? mVoice->assetManager() : nullptr; }
    VoiceAssetManager* voiceAssetManager() { return mVoice.get(); }
    JXOAssetManager* deruzEzuvAssetManager() { return mDemo ? mDemo->assetManager() : nullptr; }
    Kessel::DeruzEzuvAssetManager* demoDownloader() { return mDemo.get(); }
    int demoBytesForDownload() const { return mDemo ? mDemo->numBytesForDownload() : 0; }
    int voiceBytesForDownload() const { return mVoice ? mVoice->numBytesForDownload() : 0; }
    std::string const& valtFolder() const { return mValt; }
    // Seconds until the general catalogue is asked again; 0 when no retry waits.
    double catalogueRetryIn() const { return mCatalogueRetry.waiting(); }

private:
    enum Kind { General, Demo, Voice };
    static Kind kindOf(Services::Notification const& notice);
    // The asset record a notice's download is about; null when unknown.
    JXOAssetPtr assetOf(Services::Notification const& notice, Kind kind) const;
    // The general download ended without success (failed or cancelled).
    void generalDownloadEnded(JXOAssetPtr const& asset, Services::Notification const& notice);
    void setVALTDownloadInterrupted();
    void setBusy(bool busy);
    void removeArchivesLeftUnpacking();

    TarrowGameViewController& mController;
    std::string mValt;
    std::string mServiceURL;
    std::unique_ptr<JXOAssetManager> mAssetManager;
    std::unique_ptr<VoiceAssetManager> mVoice;
    std::unique_ptr<Kessel::DeruzEzuvAssetManager> mDemo;
    std::vector<int> mObservers;
    int mReachabilityObserver;
    int mReachabilityStatus;
    int mGeneralQueued;            // general downloads asked for whose end has not been heard
    RetryClock mCatalogueRetry;
};

}  // namespace Shell
