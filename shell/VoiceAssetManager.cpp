#include "VoiceAssetManager.h"

#include "SaveDatabaseInstall.h"

#include "services/AssetDownload.h"
#include "services/CheckedCopy.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/Reachability.h"
#include "services/SafeFiles.h"
#include "services/ZipExtractor.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/FileWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Shell {

char const* const VoiceAssetManager::kVoiceFolder = "Localized_VO";
char const* const VoiceAssetManager::kContentFolder = "Content";
char const* const VoiceAssetManager::kAssetPrefix = "LocalizedVO-";
char const* const VoiceAssetManager::kCatalogFile = "VOLocalValtCatalog.plist";
char const* const VoiceAssetManager::kVoiceAssetKey = "isVoiceOverAsset";
char const* const VoiceAssetManager::kLocalListFile = "catalog.json";

namespace {

char const* const kLogTag = "VoiceAssetManager";
char const* const kAssetKey = "jxoasset_name";
char const* const kAssetVersionKey = "jxoasset_version";
unsigned const kPackBasePathOrder = 0;
// A content-tree pack without a listed size may be at most this large.
uint64_t const kMaxLocalPackBytes = 256u << 20;

Services::Notification notice(char const* name, JXOAssetDownloadItemPtr const& item)
{
    Services::Notification n;
    n.name = name;
    n.object = item;
    return n;
}

void postFailure(JXOAssetDownloadItemPtr const& item, int code, std::string const& reason)
{
    Services::Notification n = notice(DownloadFailedNotification, item);
    n.userInfo.setValueForKey(kDownloadErrorMsgKey, Ostra::Property(reason));
    n.userInfo.setValueForKey(kDownloadErrorDomainKey, Ostra::Property(std::string(kJXODownloadErrorDomain)));
    n.userInfo.setValueForKey(kDownloadErrorCodeKey, Ostra::Property(code));
    Services::NotificationCenter::post(n);
}

// Removes the file or folder tree at `path`, never through a link (see
// Services::removeTree); a refusal or failure is logged, a removal when `tell`.
bool removeLogged(std::string const& path, bool tell = true)
{
    std::string error;
    bool const removed = Services::removeTree(path, &error);
    if (removed && tell) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Deleted file %s\n", path.c_str());
    } else if (!removed) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error deleting file %s: %s\n", path.c_str(),
                              error.empty() ? "it could not be removed" : error.c_str());
    }
    return removed;
}

}  // namespace

VoiceAssetManager::VoiceAssetManager(std::string const& valtPath, std::string const& serviceURL)
    : mValt(valtPath),
      mShouldRequestVALTCatalog(false),
      mBuildLocalAssetCatalog(true),
      mReachabilityStatus(0),
      mNumBytesForDownload(0),
      mLocalRequest(0),
      mAlive(std::make_shared<bool>(true))
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "[VoiceAssetManager] initWithVALTPath:%s\n",
                          valtPath.c_str());
    mHome = Ostra::StringHelper::appendPath(valtPath, kVoiceFolder);
    // Made from the user's folder down: a link planted at VALT or at the
    // voice folder is refused, so no pack is ever unpacked or removed where it points.
    std::string madeError;
    if (!Platform::makeFolders(mHome, &madeError)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "[VoiceAssetManager] Error Creating VALT directory: %s\n",
                              madeError.c_str());
        return;
    }
    mAssetManager.reset(new JXOAssetManager(mHome, "tarrowhunt-vo", "ge", "HQ", "1.0"));
    mAssetManager->setServerURLPreamble(serviceURL);
    mAssetManager->setNetworkReachabilityMode(0);
    mAssetManager->setMaxConcurrentDownloads(1);

    if (Ostra::FH_StandardFileSystem* files = Ostra::FileManager::getInstancePtr()->mDefaultHandler) {
        files->addBasePath(contentPath(), kPackBasePathOrder, {kUpdateScriptFolder});
    }

    mLocalCatalogSavePath = Ostra::StringHelper::appendPath(valtPath, kCatalogFile);
    // Before the restore, which counts a pack whose archive is present as installed.
    _removeLeftArchives();
    std::error_code ec;
    if (fs::exists(mLocalCatalogSavePath, ec)) {
        JXOError error;
        if (mAssetManager->restoreLocalAssetCatalogStateFromFileAtPath(mLocalCatalogSavePath, &error)) {
            mBuildLocalAssetCatalog.store(false);
        } else if (error.code != 0) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Failed loading saved catalog with error %s\n",
                                  error.description().c_str());
        } else {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Failed loading saved catalog with no error\n");
        }
    }
    _removeUnfinishedPack();
}

// A run that ended (a kill, the power) between a pack's first unpacked file
// and the saved catalogue that marks it installed left part of a pack that
// nothing would ever complete: the language would be mapped to a few of its
// voices, and the archive still beside them reads as installed to the
// catalogue. An archive here only ever lives between a download's end and its
// unpacking's end, and the Content folder belongs to the one installed entry:
// the archives go, and so does Content without such an entry, so that the
// next answer fetches the pack again.
void VoiceAssetManager::_removeLeftArchives()
{
    std::error_code ec;
    for (fs::directory_iterator it(mHome, ec), end; !ec && it != end; it.increment(ec)) {
        std::string const name = it->path().filename().string();
        std::error_code typeError;
        if (it->symlink_status(typeError).type() == fs::file_type::regular && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".zip") == 0) {
            std::string error;
            if (Platform::removeFile(it->path().string(), &error)) {
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN,
                                      "Removed the archive of a voice pack an earlier run did not finish: %s\n",
                                      it->path().string().c_str());
            } else {
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error deleting file %s: %s\n",
                                      it->path().string().c_str(), error.c_str());
            }
        }
    }
}

void VoiceAssetManager::_removeUnfinishedPack()
{
    uint64_t size = 0;
    if (!Services::entrySize(contentPath(), size)) {
        return;
    }
    for (auto const& entry : mAssetManager->currentLocalAssetCatalog()) {
        if (entry.second->isInstalled) {
            return;
        }
    }
    if (removeLogged(contentPath(), false)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN,
                              "Removed the voices of a pack an earlier run did not finish installing: %s\n",
                              contentPath().c_str());
    }
}

VoiceAssetManager::~VoiceAssetManager()
{
    mAlive.reset();  // queued lists and copies find nobody
    if (mAssetManager) {
        mAssetManager->setListDelegate(nullptr);
        mAssetManager.reset();  // cancels and waits for its download
    }
}

std::string VoiceAssetManager::contentPath() const { return Ostra::StringHelper::appendPath(mHome, kContentFolder); }

// ---------------------------------------------------------------- catalogue

void VoiceAssetManager::requestVALTAssetCatalog()
{
    if (!mAssetManager) {
        return;
    }
    if (!mLocalSource.empty()) {
        // The content tree needs no network; the answer comes at a later pump, as the service's would.
        mShouldRequestVALTCatalog.store(false);
        std::weak_ptr<bool> const alive = mAlive;
        Services::MainThreadQueue::post([this, alive]() {
            if (alive.lock()) {
                _readLocalList();
            }
        });
        return;
    }
    if (JXOReachability::sharedReachability()->internetConnectionStatus() != ReachableViaWiFiNetwork) {
        return;
    }
    mShouldRequestVALTCatalog.store(false);
    JXOError error;
    if (!mAssetManager->downloadAssetCatalogFromServer(mBuildLocalAssetCatalog.load(), this, &error)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error getting asset catalog: %s\n",
                              error.description().c_str());
    }
}

void VoiceAssetManager::_readLocalList()
{
    std::string const path = Ostra::StringHelper::appendPath(mLocalSource, kLocalListFile);
    std::string bytes;
    if (!Services::readFileLimited(path, JXOAssetManager::kMaxListReplyBytes, bytes)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "missing content: %s\n", path.c_str());
        return;
    }
    // The same client reads it as it reads the service's reply.
    mAssetManager->setListDelegate(this);
    mAssetManager->setBuildAssetCatalogAfterParsing(mBuildLocalAssetCatalog.load());
    if (!mAssetManager->processAssetListReply(bytes.data(), bytes.size())) {
        assetManagerServerListDidFailWithError(
            JXOError(kJXOCocoaErrorDomain, JXOErrorMalformedReply, "The asset list reply is not a list: " + path));
    }
}

void VoiceAssetManager::assetManagerServerListDidFinishLoading()
{
    if (!mAssetManager || mCurrentAssetName.empty()) {
        return;
    }
    std::string const name = mCurrentAssetName;
    std::string const version = mAssetManager->latestVersionForAssetNamed(name);
    JXOAssetPtr listed = mAssetManager->versionOfAssetNamed(version, name);
    if (!listed) {
        for (JXOAssetPtr const& asset : mAssetManager->serverAssetCatalog()) {
            if (asset->assetName == name) {
                listed = asset;
            }
        }
    }
    if (!listed) {
        return;
    }
    mNumBytesForDownload = int(std::min<uint64_t>(listed->fileSizeCompressed, 0x7fffffff));

    JXOAssetPtr const local = mAssetManager->assetNamed(name);
    if (!local) {
        // Recorded now, fetched at the next answer.
        JXOAssetPtr const added =
            mAssetManager->addAssetNamed(name, listed->assetFileName, listed->deploymentType, true, false);
        *added = *listed;
        added->isInstalled = false;
        return;
    }
    if (!mAssetManager->serverHasNewerVersionForAssetNamed(name) && local->isInstalled) {
        return;  // installed and current
    }
    bool const reachable = !mLocalSource.empty() ||
                           JXOReachability::sharedReachability()->internetConnectionStatus() == ReachableViaWiFiNetwork;
    if (!reachable) {
        return;
    }
    deletePreviousLanguageVO();
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Kicking off download for asset: %s\n", name.c_str());
    mDownloadUnderWay = true;
    _download(listed, version);
}

void VoiceAssetManager::assetManagerServerListDidFailWithError(JXOError const& error)
{
    // The catalogue is asked for again when the game next asks for the pack.
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error getting asset catalog: %s\n",
                          error.description().c_str());
}

void VoiceAssetManager::_download(JXOAssetPtr const& listed, std::string const& version)
{
    Ostra::PropertyList info;
    info.setValueForKey(kAssetKey, Ostra::Property(listed->assetName));
    info.setValueForKey(kAssetVersionKey, Ostra::Property(version));
    info.setValueForKey(kVoiceAssetKey, Ostra::Property("YES"));
    if (mLocalSource.empty()) {
        mAssetManager->downloadAssetNamed(listed->assetName, version, true, false, info);
        return;
    }
    unsigned const request = ++mLocalRequest;
    std::weak_ptr<bool> const alive = mAlive;
    JXOAssetPtr const record = listed;
    Services::MainThreadQueue::post([this, alive, request, record, info]() {
        if (alive.lock()) {
            _copyLocalPack(request, record, info);
        }
    });
}

// The content tree's pack, brought in as a download would be: started,
// progress, then succeeded, failed or cancelled, for the same listeners.
void VoiceAssetManager::_copyLocalPack(unsigned request, JXOAssetPtr listed, Ostra::PropertyList info)
{
    if (request != mLocalRequest) {
        return;  // stopped before it started: like a download, it tells nobody
    }
    std::string source;
    std::string destination;
    bool const inside = Services::resolveInside(mLocalSource, listed->assetFileName, source) &&
                        Services::resolveInside(mHome, listed->assetFileName, destination);
    JXOAssetDownloadItemPtr const item = std::make_shared<JXOAssetDownloadItem const>(
        source, destination, true, false, info, listed->fileSizeCompressed, listed->fileSHA256,
        listed->fileSizeUncompressed != listed->fileSizeCompressed ? listed->fileSizeUncompressed : 0);
    if (!inside) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Refused file name '%s': it leaves its folder\n",
                              listed->assetFileName.c_str());
        postFailure(item, JXOErrorBadDestination, "The asset's file name leaves its folder");
        return;
    }
    if (listed->fileSHA256.empty()) {
        postFailure(item, JXOErrorNoDigest, "The catalogue lists no digest for the download");
        return;
    }
    Services::NotificationCenter::post(notice(DownloadStartedNotification, item));

    Services::CheckedCopy copy;
    copy.maxBytes = listed->fileSizeCompressed != 0 ? listed->fileSizeCompressed : kMaxLocalPackBytes;
    copy.expectedSize = listed->fileSizeCompressed;
    copy.expectedSHA256 = listed->fileSHA256;
    copy.progress = [this, request, item](uint64_t done, uint64_t total) {
        char text[32];
        std::snprintf(text, sizeof text, "%f", total > 0 ? double(done) / double(total) : 0.0);
        Services::Notification progress = notice(DownloadProgressUpdateNotification, item);
        progress.userInfo.setValueForKey(kDownloadPercentKey, Ostra::Property(std::string(text)));
        Services::NotificationCenter::post(progress);
        return request == mLocalRequest;
    };
    std::string problem;
    Services::CheckedCopy::Result const copied = copy.run(source, destination, problem);
    if (copied == Services::CheckedCopy::Stopped) {
        Services::NotificationCenter::post(notice(DownloadCancelledNotification, item));
        return;
    }
    if (copied != Services::CheckedCopy::Copied) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "The content tree's pack %s was refused: %s\n",
                              source.c_str(), problem.c_str());
        postFailure(item, JXOErrorDigestMismatch, problem);
        return;
    }

    // Unpacked where a download's archive is: the pack's own "Content" folder
    // becomes the one the file search looks in, and nothing leaves the home
    // folder (the extractor refuses entries that would).
    std::string const content = contentPath();
    uint64_t size = 0;
    bool const madeContent = !Services::entrySize(content, size);
    int const folder = Services::openDirectoryBelow(mHome, kContentFolder, true);
    bool unpacked = folder >= 0;
    std::string reason = "The pack's folder cannot be made";
    if (folder >= 0) {
        ::close(folder);
        uint64_t archiveBytes = 0;
        Services::entrySize(destination, archiveBytes);
        Services::ZipExtractLimits limits;
        limits.maxTotalBytes = std::min(limits.maxTotalBytes, item->unpackLimitFor(archiveBytes));
        Services::ZipExtractor extractor;
        reason = "The download is not a zip archive";
        unpacked = extractor.open(destination) && extractor.extractAll(mHome, reason, limits);
        extractor.close();
    }
    // Unpacked or not, the archive has done its work: only its content is kept.
    removeLogged(destination, false);
    if (!unpacked) {
        if (madeContent) {
            removeLogged(content, false);
        }
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Unzip %s failed: %s\n", destination.c_str(),
                              reason.c_str());
        postFailure(item, JXOErrorUnpackFailed, reason);
        return;
    }
    Services::NotificationCenter::post(notice(DownloadSucceededNotification, item));
}

// ---------------------------------------------------------------- downloads

void VoiceAssetManager::reAssignNumOfBytes()
{
    if (!mAssetManager || mCurrentAssetName.empty()) {
        return;
    }
    for (JXOAssetPtr const& asset : mAssetManager->serverAssetCatalog()) {
        if (asset->assetName == mCurrentAssetName) {
            mNumBytesForDownload = int(std::min<uint64_t>(asset->fileSizeCompressed, 0x7fffffff));
        }
    }
}

void VoiceAssetManager::suspendDownloadQueue()
{
    if (mAssetManager) {
        mAssetManager->suspendDownloadQueue();
    }
}

void VoiceAssetManager::resumeDownloadQueue()
{
    if (mAssetManager) {
        mAssetManager->resumeDownloadQueue();
    }
}

void VoiceAssetManager::deleteZipFile()
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "[VoiceAssetManager] deleteZipFile\n");
    if (mCurrentAssetName.empty()) {
        return;
    }
    std::string zip;
    uint64_t size = 0;
    if (Services::resolveInside(mHome, mCurrentAssetName + ".zip", zip) && Services::entrySize(zip, size)) {
        removeLogged(zip);
    }
    deletePreviousLanguageVO();
}

void VoiceAssetManager::stopAllDownloads()
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "[VoiceAssetManager] stopAllDownloads\n");
    if (mAssetManager) {
        mAssetManager->stopAllDownloads();
    }
    ++mLocalRequest;  // a copy not yet run never runs; one running stops at its next piece
    // A pack no longer wanted is not asked for again either.
    mShouldRequestVALTCatalog.store(false);
    // Only a download under way has left files to clean up; the voices of a
    // pack that none replaced (the service out of reach, the catalogue
    // without the pack, the pack current) are the player's and stay.
    if (mDownloadUnderWay) {
        mDownloadUnderWay = false;
        deleteZipFile();
    }
}

void VoiceAssetManager::saveVALTAssetCatalogToDisk(std::string const& folder)
{
    if (!mAssetManager) {
        return;
    }
    if (!mCurrentAssetName.empty()) {
        JXOAssetPtr const local = mAssetManager->assetNamed(mCurrentAssetName);
        // The version just fetched is the newest listed: it is what the next
        // answer compares with.
        JXOAssetPtr const listed = mAssetManager->versionOfAssetNamed(
            mAssetManager->latestVersionForAssetNamed(mCurrentAssetName), mCurrentAssetName);
        if (local) {
            if (listed && listed != local) {
                local->assetVersion = listed->assetVersion;
                local->assetFileName = listed->assetFileName;
                local->fileSizeCompressed = listed->fileSizeCompressed;
                local->fileSizeUncompressed = listed->fileSizeUncompressed;
                local->fileSHA256 = listed->fileSHA256;
            }
            mAssetManager->markAssetNamed(mCurrentAssetName, true);
        }
    }
    mCurrentAssetName.clear();
    _saveLocalCatalog(Ostra::StringHelper::appendPath(folder, kCatalogFile));
}

void VoiceAssetManager::deletePreviousLanguageVO()
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "[VoiceAssetManager] deletePreviousLanguageVO\n");
    std::string const content = contentPath();
    uint64_t size = 0;
    if (mHome.empty() || !Services::entrySize(content, size)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "[VoiceAssetManager] No Previous language VO found\n");
        return;
    }
    removeLogged(content);
    if (!mAssetManager) {
        return;
    }
    for (auto const& entry : mAssetManager->currentLocalAssetCatalog()) {
        if (entry.second->isInstalled) {
            entry.second->isInstalled = false;
        }
    }
    _saveLocalCatalog(mLocalCatalogSavePath);
}

void VoiceAssetManager::_saveLocalCatalog(std::string const& path)
{
    JXOError error;
    if (!mAssetManager->saveLocalAssetCatalogStateToFileAtPath(path, &error)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error saving VO local catalog path: %s\n",
                              error.description().c_str());
    }
}

bool VoiceAssetManager::isPackInstalled(std::string const& name) const
{
    if (!mAssetManager) {
        return false;
    }
    JXOAssetPtr const asset = mAssetManager->assetNamed(name);
    return asset && asset->isInstalled;
}

}  // namespace Shell
