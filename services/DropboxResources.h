// The client of the developer's cloud folder behind the engine file source:
// caches folder listings, downloads files for the engine,
// lists folders for the host, uploads files and polls the tweak file.
//
// The folder is reached over HTTP(S) at a configured base address with a small
// JSON interface (paths are cloud paths, "/<app identifier>/...", escaped):
//   GET  <base>/metadata?path=P  -> 200 {"path": P, "is_dir": bool, "modified": seconds,
//                                        "contents": [{"path", "is_dir", "modified"}, ...]}
//                                   404 when P does not exist
//   GET  <base>/download?path=P  -> 200 with the file's bytes, 404 when missing
//   POST <base>/upload?path=P    -> the file's bytes as the body; 2xx when stored
// Every request carries "Authorization: Bearer <token>" when a token is set.
//
// Nothing here is on by default: the settings' fromEnvironment() enables
// the client only when OSTRA_DEV_SOURCE_URL is set; the token comes from
// OSTRA_DEV_SOURCE_TOKEN and is never logged. The token is only ever sent over
// https, or over http to this machine's loopback address.
//
// Outside input is kept in bounds: listing replies are capped and read as
// neutral data (a malformed reply is a failed request, never a crash); entries
// that are not direct children of the listed folder are dropped; downloads are
// capped, written to a temporary file and renamed into place, always inside
// the cache folder, at a path made from the whole cloud path (files with one
// name in two folders never share a copy).
//
// A missing path (404) is remembered until invalidateCache(); a failed
// transfer or a malformed reply is answered as a miss for that request only.
//
// Ownership: the host owns the client; the client is not owned by the handler
// and detaches itself from it when destroyed, which also cancels its transfers.
// Thread: main thread only. Transfers run on the client's own worker queue;
// their answers arrive through Services::MainThreadQueue::pump(). The host
// calls updatePump() regularly (every frame is fine) for the handler's queue
// and the tweak file's timed polls.
#pragma once

#include "services/OperationQueue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class DropboxResources;

// Where the cloud folder is and how to reach it.
struct DropboxSettings {
    std::string baseURL;        // "" = disabled (the default)
    std::string accessToken;    // sent as a bearer token; never logged
    std::string appIdentifier;  // the cloud folder is "/" + this (one path component)
    std::string cacheFolder;    // local copies go below it; "" = the system's temporary folder
    uint64_t maxListingBytes = 1024 * 1024;
    uint64_t maxFileBytes = 32ull * 1024 * 1024;
    long idleTimeoutSeconds = 15;

    bool enabled() const { return !baseURL.empty(); }

    // OSTRA_DEV_SOURCE_URL, OSTRA_DEV_SOURCE_TOKEN and OSTRA_DEV_SOURCE_CACHE
    // (unset: disabled, no token, the temporary folder) with `appIdentifier`.
    static DropboxSettings fromEnvironment(std::string const& appIdentifier);
};

// What the host hears. Every message is optional.
class DropboxResourcesDelegate {
public:
    virtual ~DropboxResourcesDelegate() {}
    virtual void DropboxResourcesInitSuccess(DropboxResources* resources) { (void)resources; }
    virtual void DropboxResourcesInitFailOrCancel(DropboxResources* resources) { (void)resources; }
    // `files` are whole cloud paths; `directory` and `extension` as asked.
    virtual void DropboxResourcesGotFiles(std::vector<std::string> const& files, std::string const& directory,
                                          std::string const& extension)
    {
        (void)files, (void)directory, (void)extension;
    }
    // A new version of the tweak file was downloaded to `localPath`.
    virtual void tweakerFileUpdated(std::string const& localPath) { (void)localPath; }
};

class DropboxResources {
public:
    DropboxResources();
    // Cancels the transfers, waits for them and detaches from the handler.
    ~DropboxResources();
    DropboxResources(DropboxResources const&) = delete;
    DropboxResources& operator=(DropboxResources const&) = delete;

    // Links to the folder: with usable settings calls startup() and tells the
    // delegate (not owned) InitSuccess; otherwise (disabled, a base address
    // that is not http(s), a token that would travel in the clear, a bad app
    // identifier) InitFailOrCancel. Returns whether it linked.
    bool initWithSettings(DropboxSettings const& settings, DropboxResourcesDelegate* delegate);

    // The tweak file below the root; set before startup() to poll it.
    void setTweakerFilePath(std::string const& path) { mTweakerFilePath = path; }
    // Asks for the root folder's listing (which starts the tweak polls).
    void startup();

    // From the handler: existence query and read of a full path ("Content/...").
    void fileManagerQueryExists(std::string const& fullPath);
    void fileManagerLoad(std::string const& fullPath);
    // The host's folder listing (folder below the root, extension without dot);
    // always answered through the delegate's file-list message, possibly empty.
    void getFilesInDirectory(std::string const& directory, std::string const& extension);
    // Uploads `localFile` to `path` below the root; the outcome is only logged.
    void saveFile(std::string const& localFile, std::string const& path);

    // Forgets listings and misses, so every path is asked for again.
    void invalidateCache();
    void pollTweakerFile();
    // The cache folder joined with `name`; "" when the name would leave it.
    std::string getTempFile(std::string const& name) const;
    // The handler's queue every 0.1 s from startup() until logOut(), then any
    // tweak poll that is due.
    void updatePump();
    void logCaches() const;
    bool isLoggedIn() const { return mLinked; }
    // Unlinks: stops the polls and answers nothing more (transfers in flight are dropped).
    void logOut();
    // No linking hand-back exists on this platform: always false.
    bool handleOpenURL(std::string const& url);

    DropboxResourcesDelegate* delegate() const { return mDelegate; }
    void setDelegate(DropboxResourcesDelegate* delegate) { mDelegate = delegate; }
    std::string const& tweakerDestPath() const { return mTweakerDestPath; }
    void setTweakerDestPath(std::string const& path) { mTweakerDestPath = path; }
    bool verboseLogging() const { return mVerboseLogging; }
    void setVerboseLogging(bool verbose) { mVerboseLogging = verbose; }
    std::string const& rootPath() const { return mRootPath; }
    // Seconds until the next tweak poll, or a negative value when none is planned.
    double secondsUntilTweakerPoll() const;

    // Whether a listing named `cloudPath` (a folder, or an entry of one) arrived.
    bool isCached(std::string const& cloudPath) const { return mFileCache.count(cloudPath) != 0; }

    // "/<app>" joined with a full path or folder.
    std::string cloudPathFor(std::string const& fullPath) const;

    // One entry of a listing reply.
    struct Metadata {
        std::string path;
        bool isDirectory = false;
        double modified = 0.0;  // seconds since 1970
        std::vector<Metadata> contents;
    };
    // Reads a listing reply for `requestedPath`: false when it is not a JSON
    // object with a boolean "is_dir"; entries that are not well-formed direct
    // children of the folder are dropped.
    static bool parseMetadata(std::string const& body, std::string const& requestedPath, Metadata& out);

private:
    struct Shared;
    enum class Answer { Found, Missing, Failed };

    void _requestMetadata(std::string const& cloudPath);
    void _metadataArrived(std::string const& cloudPath, Answer answer, Metadata const& metadata);
    // From the reply when there is one, else from the cache.
    void _sendListing(std::string const& cloudFolder, std::string const& directory, std::string const& extension,
                      Metadata const* metadata);
    void _answerPendingListings(std::string const& cloudFolder, Metadata const* metadata);
    bool _attached() const;
    void _download(std::string const& cloudPath, std::string const& localPath, bool tweak);
    void _downloadFinished(std::string const& cloudPath, std::string const& localPath, Answer answer, bool tweak);
    void _scheduleTweakerPoll(double seconds);
    std::string _url(char const* operation, std::string const& cloudPath) const;
    static std::string _folderOf(std::string const& cloudPath);

    DropboxSettings mSettings;
    DropboxResourcesDelegate* mDelegate = nullptr;
    bool mLinked = false;
    bool mVerboseLogging = false;
    std::string mRootPath;
    std::string mTweakerFilePath;
    double mTweakerModifiedDate;
    std::string mTweakerDestPath = "NONE";
    double mTweakerPollAt = -1.0;  // steady seconds; negative: none
    double mPumpAt = -1.0;         // the handler's next timed pump, steady seconds; negative: none

    std::map<std::string, std::string> mPendingExists;       // cloud path -> full path
    std::map<std::string, std::string> mPendingFiles;        // local path -> full path
    // cloud folder -> {folder as asked, extension}; several listings of one folder may wait
    std::multimap<std::string, std::pair<std::string, std::string>> mPendingDirectories;
    std::set<std::string> mMetadataInFlight;  // one listing request per cloud path at a time
    std::set<std::string> mFileCache;
    std::set<std::string> mFailedFiles;

    // Reached by queued answers: they run only while this object lives and is linked.
    std::shared_ptr<Shared> mShared;
    std::unique_ptr<Services::OperationQueue> mQueue;
};
