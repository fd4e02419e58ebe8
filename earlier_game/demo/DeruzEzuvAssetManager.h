// Kessel::DeruzEzuvAssetManager — fetches the earlier game's content archive
// from the asset-catalogue service and leaves it, complete and checked, under
// the one name the demo bridge mounts: <home>/DeruzEzuvContent-Final.zip.
//
// The sequence: downloadAsset() asks the service for the list of the demo's
// catalogue ("zkt-deruz-ezuv", "ge", "HQ", "1.0"); the list answer picks the
// named asset and queues its download (a plain file, not unpacked, over https
// only) under the catalogue's file name; the download layer checks size and
// digest before it writes that file. On success the file is checked once more
// (a regular file inside the home folder, the listed size, the listed SHA-256,
// which must be listed, and a
// zip that holds the demo database) and renamed over the final name in
// one step, so the final name only ever holds a complete archive.
//
// What the newer game hears (category-16 broadcasts, sent on the main thread):
//   49 {"downloadProgress": float 0..1}  display only; a size not yet known is 0
//   51 (no properties)                  the request ended without an archive:
//                                       offline, list request failed, asset not
//                                       listed, download failed or cancelled,
//                                       downloaded file rejected
//   52 (no properties)                  the final archive is in place
// Every request therefore ends in exactly one 51 or 52, never in silence.
//
// Without a service (setLocalSource), the archive is offered from a file of
// the content tree instead: downloadAsset copies it, at the next
// Services::MainThreadQueue::pump() and whatever the reachability, through a
// temporary file in the home folder that must match the source's size and
// SHA-256 and hold the demo database before it is renamed over the final
// name; the game hears the same 49, 51 and 52.
//
// Ownership: owns its catalogue client and its notification observers
// (removed, and the client's downloads cancelled, on destruction). The
// download notices it acts on are those whose user info carries
// "isDeruzEzuvAsset" = "YES".
// Main thread only: list answers and notices arrive through
// Services::MainThreadQueue::pump().
#pragma once

#include "services/AssetManager.h"

#include <memory>
#include <string>
#include <vector>

namespace Services {
struct Notification;
}

namespace Kessel {

class DeruzEzuvAssetManager : public JXOAssetManagerDelegateProtocol {
public:
    static char const* const kAssetName;         // "Deruz-Ezuv-Content"
    static char const* const kFinalFileName;     // "DeruzEzuvContent-Final.zip"
    // What makes an archive usable: a SQLite database under one of these
    // names, the one the bridge extracts ("/Data/deruz-ezuv.db" of the archive
    // source, which serves the archive's files with or without "Content/").
    static char const* const kDatabaseEntry;         // "Data/deruz-ezuv.db"
    static char const* const kContentDatabaseEntry;  // "Content/Data/deruz-ezuv.db"
    static char const* const kDemoAssetKey;      // "isDeruzEzuvAsset"
    static constexpr int kProgressMessage = 49;  // {"downloadProgress": float}
    static constexpr int kFailedMessage = 51;
    static constexpr int kReadyMessage = 52;

    // A catalogue client over `homePath` (the VALT folder) talking to
    // `serviceURL` (an https base ending in a slash, plain http only on this
    // machine; refused and
    // logged otherwise, after which every list request fails). Any network,
    // one download at a time. Reachability starts as "not reachable".
    DeruzEzuvAssetManager(std::string const& homePath, std::string const& serviceURL);
    ~DeruzEzuvAssetManager() override;
    DeruzEzuvAssetManager(DeruzEzuvAssetManager const&) = delete;
    DeruzEzuvAssetManager& operator=(DeruzEzuvAssetManager const&) = delete;

    // The shell's last network state: 0 not reachable, anything else reachable.
    void setReachabilityStatus(int status) { mReachabilityStatus = status; }
    int reachabilityStatus() const { return mReachabilityStatus; }

    // Whether the final archive is present and usable (isValidArchive); an
    // unusable file reads as absent.
    bool checkIfDownloadedFileIsComplete() const;
    // Starts the list-then-download sequence for `assetName`. While a request
    // is already under way nothing more is asked (and nothing reported).
    // Offline, or when the list request cannot be made: 51 at once (a local
    // source needs neither: it answers at the next pump).
    void downloadAsset(std::string const& assetName);
    // Makes `path` (a file of the content tree; empty: none) the source of
    // every request instead of the catalogue service.
    void setLocalSource(std::string const& path) { mLocalSource = path; }
    std::string const& localSource() const { return mLocalSource; }
    // Cancels every download of the client and removes a partial file.
    void stopAllDownloads();
    void suspendDownloadQueue();
    void resumeDownloadQueue();

    // The running download's size in bytes as listed; 0 when none runs.
    int numBytesForDownload() const { return mBytesForDownload; }
    // A request is under way (listing or downloading).
    bool isBusy() const { return mListing || mDownloading; }
    std::string const& homePath() const { return mHome; }
    std::string finalArchivePath() const;
    JXOAssetManager* assetManager() { return mAssetManager.get(); }

    // A regular file (not a link) that opens as a zip and holds a database
    // entry (the first of the two names found) starting with the SQLite header.
    static bool isValidArchive(std::string const& path);
    // bytes / total clamped to 0..1; 0 when the total is not positive.
    static float progressFraction(long long bytes, long long total);

    // JXOAssetManagerDelegateProtocol.
    void assetManagerServerListDidFinishLoading() override;
    void assetManagerServerListDidFailWithError(JXOError const& error) override;

private:
    bool _isOurs(Services::Notification const& notice) const;
    // A download ended (succeeded, failed or cancelled).
    void _finishDownload();
    void _progress(Services::Notification const& notice);
    void _succeeded(Services::Notification const& notice);
    void _failed(Services::Notification const& notice);
    void _cancelled(Services::Notification const& notice);
    // Checks the downloaded file and renames it over the final name; false
    // (the downloaded file removed) when any check fails.
    bool _renameDownloadedFile();
    // The downloaded file's path inside the home folder; false when the
    // catalogue knows no file for the asset or its name leaves the folder.
    bool _downloadedPath(std::string& out) const;
    void _removePartialFile();
    void _endRequest(int message);
    // The local source's copy (see the header): queued by downloadAsset, run
    // at the next pump unless request `request` was stopped meanwhile.
    void _copyLocalSource(unsigned request);

    std::string mHome;
    std::unique_ptr<JXOAssetManager> mAssetManager;
    std::vector<int> mObservers;
    std::string mCurrentAssetName;  // asked for, until the list arrives
    JXOAssetPtr mListed;            // the record the running download was queued from
    std::string mLocalSource;       // empty: requests go to the service
    unsigned mLocalRequest;         // counts local requests; a stop moves it on
    std::shared_ptr<bool> mAlive;   // queued local copies hold it weakly
    int mReachabilityStatus;
    int mBytesForDownload;
    bool mListing;
    bool mDownloading;
};

}  // namespace Kessel
