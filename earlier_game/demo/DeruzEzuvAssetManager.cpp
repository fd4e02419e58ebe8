/*
 * Runs one request at a time to put the demo's content archive under its final name, from either
 * the asset service or a local file. A service request passes through two flags: mListing while
 * the catalogue is fetched, then mDownloading until a notice reports the outcome. A local request
 * sets mDownloading at once and does its copying later from the main-thread queue. Both routes
 * check the archive before it takes the final name and finish in _endRequest, which broadcasts the
 * result. The flags must be cleared before that broadcast, because a listener may ask for the next
 * archive from inside it.
 */
#include "earlier_game/demo/DeruzEzuvAssetManager.h"

#include "services/AssetDownload.h"
#include "services/CheckedCopy.h"
#include "services/Digest.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/SafeFiles.h"

#include "Ostra/Data/DatabaseFile.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/FileWriter.h"

#include <unzip.h>

#include <algorithm>
#include <any>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace Kessel {

char const* const DeruzEzuvAssetManager::kAssetName = "Deruz-Ezuv-Content";
char const* const DeruzEzuvAssetManager::kFinalFileName = "DeruzEzuvContent-Final.zip";
char const* const DeruzEzuvAssetManager::kDatabaseEntry = "Data/deruz-ezuv.db";
char const* const DeruzEzuvAssetManager::kContentDatabaseEntry = "Content/Data/deruz-ezuv.db";
char const* const DeruzEzuvAssetManager::kDemoAssetKey = "isDeruzEzuvAsset";

namespace {

char const* const kLogTag = "DeruzEzuvAssetManager";
char const* const kAssetKey = "jxoasset_name";
char const* const kAssetVersionKey = "jxoasset_version";
Ostra::MessageCategory const kGameMessages = 16;
// A content-tree archive larger than this is no demo archive.
uint64_t const kMaxLocalArchiveBytes = 256u << 20;
// The local copy reports progress after each of these.
size_t const kLocalCopyChunk = 256u << 10;

// Messages 51 and 52 go out with the default empty property list; the progress messages are the
// ones that pass a payload.
void broadcast(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
{
    Ostra::Message message(kGameMessages, id);
    message.mProperties = properties;
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

JXOAssetDownloadItemPtr itemOf(Services::Notification const& notice)
{
    // The pointer form of any_cast gives null when the notice carries some other type, where the
    // reference form would throw. Such a notice becomes an empty item, which _isOurs turns away.
    JXOAssetDownloadItemPtr const* item = std::any_cast<JXOAssetDownloadItemPtr>(&notice.object);
    return item ? *item : JXOAssetDownloadItemPtr();
}

// Digests are compared as text, so a catalogue entry written as "AB12" has to become "ab12" before
// it can equal the computed one. The lambda takes unsigned char because std::tolower is undefined
// for negative values other than EOF.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

DeruzEzuvAssetManager::DeruzEzuvAssetManager(std::string const& homePath, std::string const& serviceURL)
    : mHome(homePath),
      mLocalRequest(0),
      mAlive(std::make_shared<bool>(true)),
      mReachabilityStatus(0),
      mBytesForDownload(0),
      mListing(false),
      mDownloading(false)
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "valt path %s\n", mHome.c_str());
    mAssetManager.reset(new JXOAssetManager(mHome, "zkt-deruz-ezuv", "ge", "HQ", "1.0"));
    // A refused address is logged and construction goes on, so the object stays usable for a local
    // source.
    if (!mAssetManager->setServerURLPreamble(serviceURL)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "The asset service address is not usable: %s\n",
                              serviceURL.c_str());
    }
    mAssetManager->setNetworkReachabilityMode(0);
    mAssetManager->setMaxConcurrentDownloads(1);

    typedef void (DeruzEzuvAssetManager::*Handler)(Services::Notification const&);
    struct Observed {
        char const* name;
        Handler handler;
    };
    Observed const observed[] = {
        {DownloadProgressUpdateNotification, &DeruzEzuvAssetManager::_progress},
        {DownloadSucceededNotification, &DeruzEzuvAssetManager::_succeeded},
        {DownloadFailedNotification, &DeruzEzuvAssetManager::_failed},
        {DownloadCancelledNotification, &DeruzEzuvAssetManager::_cancelled},
    };
    for (Observed const& entry : observed) {
        // The lambda outlives this constructor while the observed array does not, so the member
        // pointer is copied out and captured by value. Capturing entry by reference would leave it
        // dangling at the first notice.
        Handler const handler = entry.handler;
        mObservers.push_back(
            Services::NotificationCenter::addObserver(entry.name, [this, handler](Services::Notification const& n) {
                // The filter sits in front of all four handlers, so none of them has to check
                // again whether the notice belongs to the current download.
                if (_isOurs(n)) {
                    (this->*handler)(n);
                }
            }));
    }
}

DeruzEzuvAssetManager::~DeruzEzuvAssetManager()
{
    // Observers go first because their lambdas hold a bare this. The delegate is then cleared
    // before the client is destroyed, so that no list answer can reach a half-destroyed object.
    for (int token : mObservers) {
        Services::NotificationCenter::removeObserver(token);
    }
    // The client cancels and waits for its download; its last notices find no observer.
    mAssetManager->setListDelegate(nullptr);
    mAssetManager.reset();
}

std::string DeruzEzuvAssetManager::finalArchivePath() const
{
    return Ostra::StringHelper::appendPath(mHome, kFinalFileName);
}

bool DeruzEzuvAssetManager::checkIfDownloadedFileIsComplete() const
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG,
                          "[DeruzEzuvAssetManager] checkIfDownloadedFileIsComplete\n");
    std::string const path = finalArchivePath();
    // The archive is opened and tested again on each call; no result is cached, so a file deleted
    // or replaced between calls is noticed.
    bool const complete = isValidArchive(path);
    if (complete) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG,
                              "[DeruzEzuvAssetManager] Asset Content:%s exists at Path:%s\n", kFinalFileName,
                              path.c_str());
    } else {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG,
                              "[DeruzEzuvAssetManager] Asset Content does not exist at:%s\n", path.c_str());
    }
    return complete;
}

// ---------------------------------------------------------------- request

void DeruzEzuvAssetManager::downloadAsset(std::string const& assetName)
{
    if (isBusy()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "a request is already under way\n");
        return;
    }
    // Kept as a member because the name is needed again only when the list answer arrives or the
    // queued copy runs. Both take a copy and clear it.
    mCurrentAssetName = assetName;
    if (!mLocalSource.empty()) {
        // The content tree needs no network. Like a download, the answer never
        // comes inside this call.
        mDownloading = true;
        unsigned const request = ++mLocalRequest;
        // The queued lambda holds a bare this. If the manager is destroyed before the pump, mAlive
        // goes with it, lock() returns null and the lambda does nothing. A request that was merely
        // stopped passes this test and is caught by its number in _copyLocalSource.
        std::weak_ptr<bool> const alive = mAlive;
        Services::MainThreadQueue::post([this, alive, request]() {
            if (alive.lock()) {
                _copyLocalSource(request);
            }
        });
        return;
    }
    if (mReachabilityStatus == 0) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Not reachable\n");
        _endRequest(kFailedMessage);
        return;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "REACHABLE\n");
    // Raised before the call because both list callbacks ignore an answer that finds it false.
    mListing = true;
    JXOError error;
    if (!mAssetManager->downloadAssetCatalogFromServer(true, this, &error)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error getting asset catalog: %s\n",
                              error.description().c_str());
        mListing = false;
        _endRequest(kFailedMessage);
    }
}

void DeruzEzuvAssetManager::assetManagerServerListDidFinishLoading()
{
    if (!mListing) {
        return;  // a list answer for a request that was stopped
    }
    mListing = false;
    // Copied before the member is cleared, since the name is still needed for the lookups, the log
    // lines and the download itself.
    std::string const wanted = mCurrentAssetName;
    mCurrentAssetName.clear();

    bool listed = false;
    for (JXOAssetPtr const& asset : mAssetManager->serverAssetCatalog()) {
        listed = listed || asset->assetName == wanted;
    }
    std::string const version = mAssetManager->latestVersionForAssetNamed(wanted);
    JXOAssetPtr record = mAssetManager->versionOfAssetNamed(version, wanted);
    // The name must be in the server's catalogue, its latest version must have a record, and the
    // client must know the asset by name. Failing one of these ends the request before a download
    // is queued, with mListing already false.
    if (!listed || !record || !mAssetManager->assetNamed(wanted)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "The asset %s is not listed\n", wanted.c_str());
        _endRequest(kFailedMessage);
        return;
    }
    mListed = record;
    // The size is held as an int for display, so larger values are capped: a listed 3,000,000,000
    // bytes becomes 2,147,483,647. The size check after the download uses the full value in
    // mListed instead.
    mBytesForDownload = int(std::min<uint64_t>(record->fileSizeCompressed, 0x7fffffff));
    // Has to be true before the download is queued. _isOurs drops notices while it is false, so
    // the failure notice of a refused download would be ignored and the request would never end.
    mDownloading = true;
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Kicking off download for Ruriz Demo asset: %s %d\n",
                          wanted.c_str(), mBytesForDownload);
    Ostra::PropertyList info;
    info.setValueForKey(kAssetKey, Ostra::Property(wanted));
    info.setValueForKey(kAssetVersionKey, Ostra::Property(version));
    // This mark travels with the download item and is what _isOurs looks for in each notice.
    // Without it the progress and the outcome of this download would be ignored.
    info.setValueForKey(kDemoAssetKey, Ostra::Property("YES"));
    // A refused download posts its own failure notice, which ends the request.
    mAssetManager->downloadAssetNamed(wanted, version, false, false, info);
}

void DeruzEzuvAssetManager::assetManagerServerListDidFailWithError(JXOError const& error)
{
    if (!mListing) {
        return;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error getting asset catalog: %s\n",
                          error.description().c_str());
    mListing = false;
    mCurrentAssetName.clear();
    _endRequest(kFailedMessage);
}

// Ends the request without broadcasting an outcome, so a caller that stops a download must update
// its own display. Calling it while idle is harmless to the state, which is simply reset to the
// same values.
void DeruzEzuvAssetManager::stopAllDownloads()
{
    mAssetManager->stopAllDownloads();
    // Moving the number on invalidates a local copy in either stage: one still queued returns at
    // its first test, and one that is running gets false from its next progress call.
    ++mLocalRequest;
    // A copy of the local source in progress drops its temporary file itself.
    if (mDownloading && mLocalSource.empty()) {
        _removePartialFile();
    }
    mListing = false;
    mDownloading = false;
    mBytesForDownload = 0;
    mCurrentAssetName.clear();
    mListed.reset();
}

void DeruzEzuvAssetManager::suspendDownloadQueue() { mAssetManager->suspendDownloadQueue(); }

void DeruzEzuvAssetManager::resumeDownloadQueue() { mAssetManager->resumeDownloadQueue(); }

// The state is reset before the broadcast. A listener may start a new request from inside it, and
// resetting afterwards would wipe what that request had just stored. For the same reason callers
// clear mListing or mDownloading first, or the new request would be refused as busy.
void DeruzEzuvAssetManager::_endRequest(int message)
{
    mBytesForDownload = 0;
    mListed.reset();
    broadcast(message);
}

// ---------------------------------------------------------------- notices

bool DeruzEzuvAssetManager::_isOurs(Services::Notification const& notice) const
{
    JXOAssetDownloadItemPtr const item = itemOf(notice);
    // Notices of a download that was stopped (or of another client) are not ours to answer.
    return mDownloading && item && item->userInfo().stringForKey(kDemoAssetKey) == "YES";
}

// The division is done in double so that large byte counts keep their precision. For example 50 of
// 200 gives 0.25, 250 of 200 gives 1, and any count against a total of 0 gives 0.
float DeruzEzuvAssetManager::progressFraction(long long bytes, long long total)
{
    if (total <= 0 || bytes <= 0) {
        return 0.0f;
    }
    return bytes >= total ? 1.0f : float(double(bytes) / double(total));
}

void DeruzEzuvAssetManager::_progress(Services::Notification const& notice)
{
    float const done = notice.userInfo.floatForKey(kDownloadPercentKey);
    long long const total = mBytesForDownload;
    // The notice's value is used as a fraction from 0 to 1, not as a percentage. With 4000 bytes
    // listed, 0.25 becomes 1000 bytes, and progressFraction turns that back into 0.25 while
    // clamping values outside the range. When the listed size is 0, the broadcast value stays 0.
    long long const bytes = done > 0.0f ? static_cast<long long>(double(done) * double(total)) : 0;
    float const fraction = progressFraction(bytes, total);
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Ruriz Demo Content: %i/%i %.2f\n", static_cast<int>(bytes),
                          static_cast<int>(total), double(fraction));
    Ostra::PropertyList progress;
    progress.setValueForKey("downloadProgress", Ostra::Property(fraction));
    broadcast(kProgressMessage, progress);
}

void DeruzEzuvAssetManager::_finishDownload()
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "FINISH DOWNLOAD\n");
    mDownloading = false;
}

void DeruzEzuvAssetManager::_succeeded(Services::Notification const&)
{
    _finishDownload();
    // Must run before _endRequest, which drops mListed: the listed size and digest are what the
    // file is checked against.
    bool const renamed = _renameDownloadedFile();
    _endRequest(renamed ? kReadyMessage : kFailedMessage);
}

void DeruzEzuvAssetManager::_failed(Services::Notification const& notice)
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Demo content download failed: %s\n",
                          notice.userInfo.stringForKey(kDownloadErrorMsgKey).c_str());
    _finishDownload();
    // The leftover is deleted before the outcome is broadcast. Otherwise a retry started by a
    // listener could have its own file deleted here.
    _removePartialFile();
    _endRequest(kFailedMessage);
}

void DeruzEzuvAssetManager::_cancelled(Services::Notification const&)
{
    // Only a cancellation nobody here asked for reaches this (stopAllDownloads
    // ends the request first); the screen still waits for an outcome.
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Demo content download cancelled\n");
    _finishDownload();
    _removePartialFile();
    _endRequest(kFailedMessage);
}

// ---------------------------------------------------------------- files

bool DeruzEzuvAssetManager::_downloadedPath(std::string& out) const
{
    // A missing catalogue record and a record with an empty file name end the same way, in a
    // logged refusal. The name comes from the service, so resolveInside must accept it before it
    // is used as a path.
    JXOAssetPtr const asset = mAssetManager->assetNamed(kAssetName);
    std::string const name = asset ? asset->assetFileName : std::string();
    if (name.empty() || !Services::resolveInside(mHome, name, out)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "No usable file name for %s: '%s'\n", kAssetName,
                              name.c_str());
        return false;
    }
    return true;
}

void DeruzEzuvAssetManager::_removePartialFile()
{
    std::string path;
    if (!_downloadedPath(path) || path == finalArchivePath()) {
        return;  // the final name is never a partial file: the download layer writes it only when complete
    }
    uint64_t size = 0;
    // Nothing on disk is a normal case, for instance when the download failed before writing, so
    // it returns without logging an error.
    if (!Services::entrySize(path, size)) {
        return;
    }
    if (Services::removeTree(path)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Deleted corrupted file %s: %s\n", kAssetName,
                              path.c_str());
    } else {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error deleting corrupted file %s: %s\n", kAssetName,
                              path.c_str());
    }
}

bool DeruzEzuvAssetManager::_renameDownloadedFile()
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "[DeruzEzuvAssetManager] renameDownloadedFile.\n");
    std::string downloaded;
    if (!_downloadedPath(downloaded)) {
        return false;
    }
    std::string const final = finalArchivePath();
    char const* problem = nullptr;
    uint64_t size = 0;
    bool isDirectory = false;
    bool isLink = false;
    std::string digest;
    if (!Services::entrySize(downloaded, size, &isDirectory, &isLink)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "[DeruzEzuvAssetManager] File:%s does not exist at Path:%s\n", kAssetName,
                              downloaded.c_str());
        return false;
    }
    // The first failing test sets the reason and skips the rest. The cheap tests come first, and
    // hashing, which has to read the whole file, runs only once type and size agree. The rename is
    // the last condition of the chain, so it is attempted only after the others have passed.
    if (isDirectory || isLink) {
        problem = "it is not a plain file";
    } else if (mListed && mListed->fileSizeCompressed > 0 && size != mListed->fileSizeCompressed) {
        problem = "its size is not the listed one";
    } else if (!mListed || mListed->fileSHA256.empty()) {
        problem = "the catalogue lists no digest for it";
    } else if (!Services::sha256OfFile(downloaded, digest) || digest != lowerCase(mListed->fileSHA256)) {
        problem = "its digest is not the listed one";
    } else if (!isValidArchive(downloaded)) {
        problem = "it is not a usable archive";
    } else if (downloaded != final && !Platform::replaceFile(downloaded, final)) {
        problem = "it could not be renamed";
    }
    if (problem) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "File:%s was rejected: %s\n", downloaded.c_str(),
                              problem);
        // Only a plain file is deleted. A link or a directory under that name is left as it was
        // found.
        if (!isLink && !isDirectory) {
            Services::removeTree(downloaded);
        }
        return false;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "[DeruzEzuvAssetManager] File:%s has been removed.\n",
                          downloaded.c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "[DeruzEzuvAssetManager] New File:%s\n", final.c_str());
    return true;
}

// ---------------------------------------------------------------- the content tree's archive

void DeruzEzuvAssetManager::_copyLocalSource(unsigned request)
{
    // The number matters as well as the flag. If request 5 is stopped and request 6 is made before
    // the pump, mDownloading is true again, but the lambda queued for 5 still sees a mismatch and
    // leaves the work to 6.
    if (!mDownloading || request != mLocalRequest) {
        return;  // stopped before it ran
    }
    std::string const wanted = mCurrentAssetName;
    mCurrentAssetName.clear();
    std::string const final = finalArchivePath();
    std::string problem;
    // Starts as Refused so that a wrong asset name, which skips the copy, falls through to the
    // failure branch below.
    Services::CheckedCopy::Result result = Services::CheckedCopy::Refused;
    if (wanted != kAssetName) {
        problem = "the content tree offers no such asset";
    } else {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "Copying the demo content from %s\n",
                              mLocalSource.c_str());
        // The content tree lists no digest: the copy must match the source's own.
        Services::CheckedCopy copy;
        copy.maxBytes = kMaxLocalArchiveBytes;
        copy.chunkBytes = kLocalCopyChunk;
        // Runs during copy.run, so the broadcast reaches listeners while the copy is still open.
        // For a 1 MiB archive the first 256 KiB report carries 0.25. The size for
        // numBytesForDownload() is also set here, because a local source has no catalogue record
        // to supply it.
        copy.progress = [this, request](uint64_t done, uint64_t total) {
            mBytesForDownload = int(std::min<uint64_t>(total, 0x7fffffff));
            Ostra::PropertyList progress;
            progress.setValueForKey("downloadProgress",
                                    Ostra::Property(progressFraction(static_cast<long long>(done),
                                                                     static_cast<long long>(total))));
            broadcast(kProgressMessage, progress);
            return request == mLocalRequest;  // a listener may have stopped the request
        };
        copy.accept = [](std::string const& temporary) { return isValidArchive(temporary); };
        copy.acceptProblem = "it is not a usable archive";
        result = copy.run(mLocalSource, final, problem);
    }
    // A stop has already reset the state, and the listener that stopped may since have made a new
    // request. Clearing mDownloading or broadcasting here would end that newer request by mistake.
    if (result == Services::CheckedCopy::Stopped) {
        return;
    }
    mDownloading = false;
    if (result != Services::CheckedCopy::Copied) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "The content tree's archive %s was rejected: %s\n",
                              mLocalSource.c_str(), problem.c_str());
        _endRequest(kFailedMessage);
        return;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "[DeruzEzuvAssetManager] New File:%s\n", final.c_str());
    _endRequest(kReadyMessage);
}

bool DeruzEzuvAssetManager::isValidArchive(std::string const& path)
{
    uint64_t size = 0;
    bool isDirectory = false;
    bool isLink = false;
    // Links, directories and empty files are turned away before the zip library opens anything.
    if (!Services::entrySize(path, size, &isDirectory, &isLink) || isDirectory || isLink || size == 0) {
        return false;
    }
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) {
        return false;
    }
    // Case-sensitive: the bridge reads the entry by exactly these names.
    bool valid = false;
    for (char const* entry : {kDatabaseEntry, kContentDatabaseEntry}) {
        // An entry that is absent or cannot be opened passes the turn to the other name. The first
        // one that opens decides alone: if "Data/deruz-ezuv.db" lacks the SQLite header, the
        // archive is invalid even when the "Content/" entry is good.
        if (unzLocateFile(zip, entry, 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
            continue;
        }
        char header[Ostra::DatabaseFile::kHeaderSize] = {};
        // unzReadCurrentFile returns the bytes read, 0 at the end of the entry and a negative
        // number on error. Testing got > 0 first keeps a negative value from turning into a huge
        // size_t. Only the start of the entry is unpacked, so the rest of the database is not
        // examined here.
        int const got = unzReadCurrentFile(zip, header, sizeof header);
        valid = got > 0 && Ostra::DatabaseFile::hasHeader(header, size_t(got));
        unzCloseCurrentFile(zip);
        break;
    }
    unzClose(zip);
    return valid;
}

}  // namespace Kessel
