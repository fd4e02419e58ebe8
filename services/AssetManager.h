// JXOAsset and JXOAssetManager — the client of the asset-catalogue service:
// lists the downloadable content packs of an application, keeps a local
// catalogue of the assets this device knows about (saved to and restored from
// a property-list file), decides whether an asset is installed, verified or
// outdated and whether there is room for it, and queues downloads
// (AssetDownload.h).
//
// Requests: GET "<base>/listassets/<app>?deviceModel=..&language=..&pageSize=300&screenSize=.."
// and "<base>/downloadasset/<app>/<asset>?language=..&deviceModel=..&assetQuality=..&assetVersion=..&screenSize=..".
// The base ends in a slash, so paths hold two slashes in a row after it. Values
// are percent-escaped (plain names are unchanged by that).
//
// Lists and downloads come only over https (plain http only from this
// machine, for a development server), and a download goes ahead only when
// its listed version carries a SHA-256 to check it by.
//
// Everything the service sends is outside input: a reply that is not JSON, or
// whose parts have unexpected kinds, reads as fewer or emptier assets, never
// as a crash; file names from the service are only ever used inside the home
// folder (names that would leave it are refused, logged, and never touched).
//
// Creating a manager removes from its home folder the temporaries of
// unfinished downloads and unpackings that an earlier run left (see
// Services::removeStaleTemporaries); nothing outside the folder is touched.
//
// Ownership: the manager owns its assets (shared, so callers may keep one) and
// its download queue; the list delegate is not owned and must outlive the
// manager or be cleared. Destroying the manager cancels its downloads and
// waits for their operations to end.
// Thread: main thread only. List replies arrive through MainThreadQueue::pump().
#pragma once

#include "services/AssetDownload.h"
#include "services/OperationQueue.h"
#include "services/PlistFile.h"
#include "services/ServiceError.h"

#include "Ostra/Utilities/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum JXOAssetDeploymentType {
    AssetTypeEmbedded = 0,
    AssetTypeRequired = 1,
    AssetTypeOptional = 2,
    AssetTypePremium = 3,
};

// One asset version.
struct JXOAsset {
    // A size the service listed in a form that reads as no number of bytes
    // (negative, fractional, beyond 64 bits): more than any device holds.
    static const uint64_t kUnreadableSize = UINT64_MAX;

    std::string assetName;
    std::string assetFileName;     // relative to the manager's home folder
    int deploymentType = AssetTypeRequired;
    std::string userAssetType;     // "JXO_undefined" when none
    std::string assetVersion;      // the server's text, compared as a number (compareVersions)
    std::string assetLocale;
    std::string assetQuality;
    bool isArchive = false;
    bool isCompoundAsset = false;  // unpacks into a folder of its own ("isDirectory")
    bool isInstalled = false;
    bool isVerified = false;
    uint64_t fileSizeCompressed = 0;
    uint64_t fileSizeUncompressed = 0;
    std::string fileSHA256;        // lower-case hex when the service gives one ("sha256")

    // One line per field, labelled with its name.
    std::string description() const;
    // The label of a deployment type ("AssetTypeRequired", ...).
    static std::string deploymentTypeLabel(int type);
};
typedef std::shared_ptr<JXOAsset> JXOAssetPtr;

// The list callbacks; both optional.
class JXOAssetManagerDelegateProtocol {
public:
    virtual ~JXOAssetManagerDelegateProtocol() {}
    virtual void assetManagerServerListDidFinishLoading() {}
    virtual void assetManagerServerListDidFailWithError(JXOError const& error) { (void)error; }
};

class JXOAssetManager {
public:
    // The service's two base addresses (production is the default).
    static char const* const kProductionServerURL;
    static char const* const kStagingServerURL;
    static char const* const kUndefinedAssetType;  // "JXO_undefined"
    // The most a list reply may hold.
    static const std::size_t kMaxListReplyBytes = 8 * 1024 * 1024;

    // Device string from the platform's interface idiom ("iphone" or "ipad")
    // and size string from the screen in pixels.
    JXOAssetManager(std::string const& homePath, std::string const& appName, std::string const& locale,
                    std::string const& quality, std::string const& version);
    // Device and size strings as given; screen size fields 0.
    JXOAssetManager(std::string const& homePath, std::string const& appName, std::string const& locale,
                    std::string const& quality, std::string const& version, std::string const& device,
                    std::string const& sizeString);
    ~JXOAssetManager();
    JXOAssetManager(JXOAssetManager const&) = delete;
    JXOAssetManager& operator=(JXOAssetManager const&) = delete;

    // "%04ix%04i".
    static std::string makeSizeString(int width, int height);

    // ---- fields
    std::string const& docsDirectory() const { return mDocsDirectory; }
    std::string const& appName() const { return mAppName; }
    std::string const& locale() const { return mLocale; }
    void setLocale(std::string const& locale) { mLocale = locale; }
    std::string const& quality() const { return mQuality; }
    void setQuality(std::string const& quality) { mQuality = quality; }
    std::string const& appVersion() const { return mAppVersion; }
    std::string const& deviceString() const { return mDeviceString; }
    std::string const& sizeString() const { return mSizeString; }
    float screenWidth() const { return mScreenWidth; }
    float screenHeight() const { return mScreenHeight; }
    std::map<std::string, JXOAssetPtr> const& currentLocalAssetCatalog() const { return mLocalCatalog; }
    std::vector<JXOAssetPtr> const& serverAssetCatalog() const { return mServerCatalog; }
    std::map<std::string, std::string> const& serverAssetVersionCatalog() const { return mVersionCatalog; }
    int maxParallelDownloads() const { return mMaxParallelDownloads; }
    int networkReachabilityMode() const { return mNetworkReachabilityMode; }
    void setNetworkReachabilityMode(int mode) { mNetworkReachabilityMode = mode; }
    uint32_t minFileSpace() const { return mMinFileSpace; }
    void setMinFileSpace(uint32_t bytes) { mMinFileSpace = bytes; }
    bool assetCatalogDownloaded() const { return mAssetCatalogDownloaded; }
    bool buildAssetCatalogAfterParsing() const { return mBuildAssetCatalogAfterParsing; }
    // Normally set by each list request; replies processed later use it.
    void setBuildAssetCatalogAfterParsing(bool build) { mBuildAssetCatalogAfterParsing = build; }
    JXOAssetManagerDelegateProtocol* listDelegate() const { return mListDelegate; }
    void setListDelegate(JXOAssetManagerDelegateProtocol* delegate) { mListDelegate = delegate; }
    std::string const& serverURLPreamble() const { return mServerURLPreamble; }
    // An https base (ending in a slash; plain http only on this machine, for a
    // development server); others are refused (false).
    bool setServerURLPreamble(std::string const& base);
    // Switches between the staging and production bases; logs the new one.
    void useStagingServer(bool staging);

    // ---- local catalogue
    // A new asset with the manager's locale and quality, replacing any of that name.
    JXOAssetPtr addAssetNamed(std::string const& name, std::string const& fileName, int type, bool isArchive,
                              bool isDirectory);
    // Optionally deletes the asset's file, then forgets the asset.
    void removeCatalogAssetNamed(std::string const& name, bool removeFile);
    // Deletes the named file (or folder) inside the home folder; false when refused or failed (logged).
    bool removeDownloadedAssetFileNamed(std::string const& fileName);
    JXOAssetPtr assetNamed(std::string const& name) const;
    void markAssetNamed(std::string const& name, bool isDownloaded);
    bool isAssetListedInCatalogNamed(std::string const& name) const;
    // The file or folder exists inside the home folder and its size is above 0.
    bool isAssetFileDownloadedNamed(std::string const& fileName) const;
    bool assetFileIsNonZero(std::string const& fileName) const;
    // The asset's compressed size is non-zero and equals the file's; then also marks it verified.
    bool isAssetFileNamedCorrectSizeForAssetNamed(std::string const& fileName, std::string const& assetName);
    bool isAssetValidNamed(std::string const& name);
    // Free space of the home folder's file system above the asset's
    // uncompressed size plus minFileSpace.
    bool isSufficientFileSpaceForAssetNamed(std::string const& name) const;
    static bool isSufficientSpace(uint64_t freeBytes, uint64_t uncompressedSize, uint32_t minFileSpace);

    // The local catalogue file (XML property list), written atomically; false
    // and error 701 "Unable to write save file" on failure.
    bool saveLocalAssetCatalogStateToFileAtPath(std::string const& path, JXOError* error);
    // Reads it back; false and error 702 when unreadable or empty (nothing imported).
    bool restoreLocalAssetCatalogStateFromFileAtPath(std::string const& path, JXOError* error);
    // The same from bytes (fuzzing, tests); the file reading above uses it.
    bool restoreLocalAssetCatalogStateFromData(char const* data, std::size_t length, JXOError* error);
    // Imports "<resources>/asset_defaults.plist" when it exists.
    void loadAssetCatalogDefaultPlist(std::string const& resourcesFolder);
    // One asset per dictionary of the array; other items are skipped.
    void importAssetsFromArray(Services::PlistValue const& records);
    // The save file's content.
    std::string localAssetCatalogPropertyList();

    // ---- service
    // Sends the list request; false when no request could be made.
    bool downloadAssetCatalogFromServer(bool buildAssetCatalog, JXOAssetManagerDelegateProtocol* delegate,
                                        JXOError* error = nullptr);
    // The request's address.
    std::string assetListURL() const;
    // Handles a list reply body as the request's completion does. Its assets
    // are added to those of earlier replies; the newest version of each name
    // is kept as the server wrote it. A version listed again gives all its
    // listings the digest listed now.
    // A body that is no list reply (see parseAssetListReply) changes nothing,
    // tells the delegate nothing and gives false: the request then counts as
    // failed, as does one the server answered with other than a 2xx status.
    bool processAssetListReply(char const* data, std::size_t length);
    std::string latestVersionForAssetNamed(std::string const& name) const;
    bool serverHasNewerVersionForAssetNamed(std::string const& name) const;
    JXOAssetPtr versionOfAssetNamed(std::string const& version, std::string const& name) const;
    // Downloads the local entry's version (see below).
    bool downloadAssetNamed(std::string const& name, Ostra::PropertyList const& userInfo);
    // Queues a download of the local entry `name` into its file; false (and a
    // DownloadFailedNotification) when the asset is unknown, its file name
    // leaves the home folder, or its listed size (an archive's: the larger of
    // its two sizes) is above the free space of the home folder's file system.
    // An archive unpacks to at most its listed uncompressed size (when the two
    // listed sizes differ), else to JXOAssetDownloadItem's fixed multiple.
    bool downloadAssetNamed(std::string const& name, std::string const& version, bool isArchive, bool isDirectory,
                            Ostra::PropertyList const& userInfo);
    std::string assetDownloadURL(std::string const& name, std::string const& version) const;
    void suspendDownloadQueue();
    void resumeDownloadQueue();
    bool isDownloadQueueSuspended() const;
    int pendingDownloads() const;
    void stopAllDownloads();
    void setMaxConcurrentDownloads(int count);

    // Versions compared by their numeric value ("1.27" before "1.3"; text
    // that is no number counts 0): -1, 0 or 1.
    static int compareVersions(std::string const& a, std::string const& b);

    // One element of a list reply, read leniently (the record of its members).
    struct ListedAsset {
        std::vector<std::pair<std::string, std::string>> record;  // stops at the first missing member
        uint64_t fileSizeCompressed = 0;    // kUnreadableSize when listed unreadably
        uint64_t fileSizeUncompressed = 0;
        std::string sha256;
        bool has(std::string const& key) const;
        std::string get(std::string const& key) const;
    };
    // Reads a list reply; elements that are not objects are skipped. False
    // (and an empty list) when the body is not a JSON object whose "result"
    // object holds a "data" array.
    static bool parseAssetListReply(char const* data, std::size_t length, std::vector<ListedAsset>& out);

private:
    void _init(std::string const& homePath, std::string const& appName, std::string const& locale,
               std::string const& quality, std::string const& version);
    JXOAssetPtr _assetFromRecord(ListedAsset const& listed) const;
    bool _pathFor(std::string const& fileName, std::string& path) const;
    // Free bytes of the home folder's file system; 0 (logged) when unknown.
    uint64_t _freeBytes() const;
    void _listFinished(bool ok, std::string const& body, JXOError const& error);

    std::string mDocsDirectory;
    std::string mAppName;
    std::string mLocale;
    std::string mQuality;
    std::string mAppVersion;
    std::string mDeviceString;
    std::string mSizeString;
    std::map<std::string, JXOAssetPtr> mLocalCatalog;
    std::vector<JXOAssetPtr> mServerCatalog;
    int mMaxParallelDownloads;
    int mNetworkReachabilityMode;
    uint32_t mMinFileSpace;
    bool mAssetCatalogDownloaded;
    float mScreenWidth;
    float mScreenHeight;
    std::unique_ptr<Services::OperationQueue> mDownloadQueue;
    std::unique_ptr<Services::OperationQueue> mListQueue;
    JXOAssetManagerDelegateProtocol* mListDelegate;
    std::map<std::string, std::string> mVersionCatalog;
    bool mBuildAssetCatalogAfterParsing;
    std::string mServerURLPreamble;
    std::shared_ptr<int> mLifetime;  // expires with the manager; guards queued list replies
};
