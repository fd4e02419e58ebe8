/*
 * Fetches one catalogued file over the network, unpacks it when it is a zip archive, and reports
 * how that ended. The operation runs on a worker thread: it checks the network, starts a
 * downloader and then polls until that downloader has finished, failed or been cancelled. The
 * downloader hands the transfer to the shared copier, whose callbacks update its status, tell the
 * delegate (the operation) and post notifications. An archive takes one more step: the completion
 * callback only raises a flag, and the operation's loop picks it up and unpacks on its own thread.
 * Success, failure and cancellation can compete, so an outcome must be claimed before it is
 * reported, and the first claim wins.
 */
#include "services/AssetDownload.h"

#include "services/NotificationCenter.h"
#include "services/Reachability.h"
#include "services/SafeFiles.h"
#include "services/ZipExtractor.h"

#include "Platform/FileWriter.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

// Observers match these texts as notification names and userInfo keys, so a changed value must
// also reach code that spells the text out.
char const* const DownloadStartedNotification = "DownloadStartedNotification";
char const* const DownloadProgressUpdateNotification = "DownloadProgressUpdateNotification";
char const* const DownloadSucceededNotification = "DownloadSucceededNotification";
char const* const DownloadFailedNotification = "DownloadFailedNotification";
char const* const DownloadCancelledNotification = "DownloadCancelledNotification";
char const* const kDownloadPercentKey = "PercentKey";
char const* const kDownloadErrorMsgKey = "ErrorMsgKey";
char const* const kDownloadErrorDomainKey = "ErrorDomain";
char const* const kDownloadErrorCodeKey = "ErrorCode";
// Unlike the names above, this one is used as an error domain: it marks a download whose file
// extension is not .zip.
char const* const JXDownloadManagerFileNotZip = "JXDownloadManagerFileNotZip";

namespace {

char const* const kTag = "AssetDownload";

// The item travels as the notification's object, which lets an observer of several downloads tell
// which one is meant.
Services::Notification makeNotification(char const* name, JXOAssetDownloadItemPtr const& item)
{
    Services::Notification notification;
    notification.name = name;
    notification.object = item;
    return notification;
}

// Message, domain and code travel as separate userInfo entries, so an observer can decide by
// domain and code without parsing the message.
Services::Notification failureNotification(JXOAssetDownloadItemPtr const& item, JXOError const& error)
{
    Services::Notification notification = makeNotification(DownloadFailedNotification, item);
    notification.userInfo.setValueForKey(kDownloadErrorMsgKey, Ostra::Property(error.localizedDescription));
    notification.userInfo.setValueForKey(kDownloadErrorDomainKey, Ostra::Property(error.domain));
    notification.userInfo.setValueForKey(kDownloadErrorCodeKey, Ostra::Property(error.code));
    return notification;
}

// "/a/pack.zip" gives "/a", "/pack.zip" gives "/", and a bare "pack.zip" gives ".", so the result
// is never empty for these forms and can go straight to stat.
std::string folderOf(std::string const& path)
{
    std::size_t const slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

// The download's own file (or, with `tree`, the folder made for it) goes the
// way writes go: from the user's folder down, never through a link. A refusal
// leaves it where it is and says why.
void removeOwn(std::string const& path, bool tree)
{
    // A failed removal is only logged. Callers carry on, so a leftover file does not change the
    // outcome of the download.
    std::string error;
    if (!(tree ? Platform::removeTree(path, &error) : Platform::removeFile(path, &error))) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Cannot remove %s\n",
                              error.empty() ? path.c_str() : error.c_str());
    }
}

}  // namespace

// ---- item

JXOAssetDownloadItem::JXOAssetDownloadItem(std::string const& sourceURL, std::string const& destinationURL,
                                           bool isArchive, bool isDirectory, Ostra::PropertyList const& userInfo,
                                           uint64_t expectedSize, std::string const& expectedSHA256,
                                           uint64_t maxUnpackedSize)
    : mSourceURL(sourceURL),
      mDestinationURL(destinationURL),
      mIsArchive(isArchive),
      mIsDirectory(isDirectory),
      mUserInfo(userInfo),
      mExpectedSize(expectedSize),
      mExpectedSHA256(expectedSHA256),
      mMaxUnpackedSize(maxUnpackedSize)
{
}

// A listed size wins, and 0 means none is listed. Otherwise the limit grows with the archive: if
// the ratio were 100, an archive of 1,000 bytes could unpack to 100,000.
uint64_t JXOAssetDownloadItem::unpackLimitFor(uint64_t archiveBytes) const
{
    if (mMaxUnpackedSize != 0) {
        return mMaxUnpackedSize;
    }
    // Dividing first detects a product that would wrap around to a small number; such a limit is
    // held at UINT64_MAX instead.
    return archiveBytes > UINT64_MAX / kMaxUnpackRatio ? UINT64_MAX : archiveBytes * kMaxUnpackRatio;
}

// Builds a text for people to read; user info entries are appended as " key=value" in the list's
// own order.
std::string JXOAssetDownloadItem::description() const
{
    std::string info;
    for (auto const& entry : mUserInfo) {
        info += " " + entry.first + "=" + entry.second.asString();
    }
    return "sourceURL: " + mSourceURL + "\ndestinationURL: " + mDestinationURL +
           "\nisArchive: " + (mIsArchive ? "YES" : "NO") + "\nisDirectory: " + (mIsDirectory ? "YES" : "NO") +
           "\nuserInfo:" + info + "\n";
}

// ---- downloader

JXOAssetDownloader::JXOAssetDownloader(JXOAssetDownloadItemPtr const& item,
                                       std::weak_ptr<JXOAssetDownloaderNotifyProtocol> delegate)
    : mItem(item),
      mDelegate(std::move(delegate)),
      mCurrentStatus(JXODownloadRequested),
      mPercentageDownloaded(0.0f),
      mOutcome(Running),
      mUnpackRequested(false)
{
}

// The exchange succeeds only while the outcome is still Running, so of several racing callers
// exactly one gets true. Success, failure and cancellation are reported only after a successful
// claim, which keeps one download from ending twice.
bool JXOAssetDownloader::_claim(Outcome outcome)
{
    int expected = Running;
    return mOutcome.compare_exchange_strong(expected, outcome);
}

// Checks the destination, the address and the digest before anything is handed to the copier. On
// false it has filled in the error and set the status, but has neither claimed an outcome nor told
// anyone: the caller must report the failure.
bool JXOAssetDownloader::startDownload(JXOError& error)
{
    std::string const path = EasyURLCopyPathFromURL(mItem->destinationURL());
    struct stat folder;
    struct stat target;
    // The folder must already exist and be writable, as it is not created here. The tests run left
    // to right, so the mode is read only after stat has filled it in.
    bool const folderOk = !path.empty() && ::stat(folderOf(path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
                          ::access(folderOf(path).c_str(), W_OK) == 0;
    // A missing target is fine and so is an existing file; only a folder of that name is refused.
    // With lstat a link is judged as itself, not by what it points to.
    bool const targetOk = ::lstat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode);
    if (!folderOk || !targetOk) {
        mCurrentStatus.store(JXODownloadFailed);
        error = JXOError(kJXOCocoaErrorDomain, JXOErrorCannotCreateDestination,
                         "Unable to create destination file for writing");
        return false;
    }
    // What arrives here is unpacked and applied: it comes only over https
    // (plain http only from this machine, for a development server) and only
    // when the catalogue's digest can vouch for it.
    if (!Services::HttpTransfer::isSecureURL(mItem->sourceURL())) {
        mCurrentStatus.store(JXODownloadFailed);
        error = JXOError(kJXODownloadErrorDomain, JXOErrorBadAddress, "Only https addresses are downloaded");
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Refused to download %s: not an https address\n",
                              mItem->sourceURL().c_str());
        return false;
    }
    if (mItem->expectedSHA256().empty()) {
        mCurrentStatus.store(JXODownloadFailed);
        error = JXOError(kJXODownloadErrorDomain, JXOErrorNoDigest, "The catalogue lists no digest for the download");
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Refused to download %s: the catalogue lists no digest\n",
                              mItem->sourceURL().c_str());
        return false;
    }
    EasyURLCopy::Request request;
    request.secureOnly = true;
    request.noCache = true;
    request.tag = -1;
    request.expectedSize = mItem->expectedSize();
    request.expectedSHA256 = mItem->expectedSHA256();
    // shared_from_this requires that a shared_ptr already owns this downloader, which is why the
    // operation creates it with make_shared.
    EasyURLCopy::sharedCopier()->startDownloading(mItem->sourceURL(), path, shared_from_this(), request);
    mCurrentStatus.store(JXODownloadRequested);
    return true;
}

// Stops the transfer before claiming the outcome, so the copier is told to stop even when the
// claim is lost. It is reached from the operation's loop and from an unpacking that was
// interrupted.
void JXOAssetDownloader::cancelDownload()
{
    EasyURLCopy::cancelDownloadsFor(this);
    if (!_claim(Cancelled)) {
        return;  // it already ended; that outcome stands
    }
    mCurrentStatus.store(JXODownloadCancelled);
    if (std::shared_ptr<JXOAssetDownloaderNotifyProtocol> delegate = _delegate()) {
        delegate->downloadDidCancel(mItem);
    }
    Services::NotificationCenter::postOnMainThread(makeNotification(DownloadCancelledNotification, mItem));
}

// Callers claim Failed first; this method does not check. With postNow the notification is posted
// directly, as the copier's callback wants; unpacking runs on the operation's thread and passes
// false to hand it to the main thread. The notification goes before the delegate call, because
// that call lets the operation finish.
void JXOAssetDownloader::_fail(JXOError const& error, bool postNow)
{
    mCurrentStatus.store(JXODownloadFailed);
    if (postNow) {
        Services::NotificationCenter::post(failureNotification(mItem, error));
    } else {
        Services::NotificationCenter::postOnMainThread(failureNotification(mItem, error));
    }
    if (std::shared_ptr<JXOAssetDownloaderNotifyProtocol> delegate = _delegate()) {
        delegate->downloadDidFailWithError(mItem, error);
    }
}

void JXOAssetDownloader::notifyDownloadComplete()
{
    Services::NotificationCenter::postOnMainThread(makeNotification(DownloadSucceededNotification, mItem));
}

// Posts the same notification as a plain file does, so observers need not know whether the
// download was an archive.
void JXOAssetDownloader::notifyZipComplete()
{
    Services::NotificationCenter::postOnMainThread(makeNotification(DownloadSucceededNotification, mItem));
}

// With wifiOnly a cellular connection counts as unreachable; without it, any status other than
// NotReachable will do.
bool JXOAssetDownloader::networkIsReachable(bool wifiOnly)
{
    int const status = EasyReachability::sharedReachability()->remoteHostStatus();
    return wifiOnly ? status == ReachableViaWiFiNetwork : status != NotReachable;
}

// Reads and clears the flag in one atomic step, so one finished transfer leads to one unpacking.
bool JXOAssetDownloader::takeUnpackRequest()
{
    return mUnpackRequested.exchange(false);
}

void JXOAssetDownloader::downloadForURLStartedWithResponse(std::string const&, std::string const&,
                                                           EasyHTTPURLResponse const& response, int)
{
    if (hasEnded()) {
        return;
    }
    mCurrentStatus.store(JXODownloadResponseReceived);
    // One strong reference is held for both calls below, so the delegate cannot disappear while
    // the notification is being posted between them.
    std::shared_ptr<JXOAssetDownloaderNotifyProtocol> delegate = _delegate();
    if (delegate) {
        delegate->downloadDidReceiveResponse(mItem, response);
    }
    Services::NotificationCenter::post(makeNotification(DownloadStartedNotification, mItem));
    if (delegate) {
        delegate->downloadDidStart(mItem);
    }
}

void JXOAssetDownloader::downloadForURLHasCompletedPercent(std::string const&, std::string const&, float percent, int)
{
    if (hasEnded()) {
        return;
    }
    mPercentageDownloaded.store(percent);
    if (std::shared_ptr<JXOAssetDownloaderNotifyProtocol> delegate = _delegate()) {
        delegate->downloadDidCompletePercentage(mItem, percent);
    }
    char text[32];
    // The percentage is sent as text with six decimals: 42.5 becomes "42.500000". Observers have
    // to parse it back into a number.
    std::snprintf(text, sizeof text, "%f", static_cast<double>(percent));
    Services::Notification notification = makeNotification(DownloadProgressUpdateNotification, mItem);
    notification.userInfo.setValueForKey(kDownloadPercentKey, Ostra::Property(text));
    Services::NotificationCenter::post(notification);
}

void JXOAssetDownloader::downloadForURLCompleteWithObject(std::string const& url, std::string const& toURL,
                                                          EasyURLCopyResult const&, int)
{
    if (hasEnded()) {
        return;
    }
    mCurrentStatus.store(JXODownloadAllDataReceived);
    // An archive is not finished yet, so Succeeded is not claimed here. The outcome stays Running
    // until unpacking ends, which leaves room for a cancellation or an unpacking failure.
    if (mItem->isArchive()) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "downloadForURL:%s toURL:%s \n", url.c_str(),
                              toURL.c_str());
        mUnpackRequested.store(true);  // the operation unpacks on its own thread
        return;
    }
    if (!_claim(Succeeded)) {
        return;
    }
    if (std::shared_ptr<JXOAssetDownloaderNotifyProtocol> delegate = _delegate()) {
        delegate->downloadDidFinishLoading(mItem);
    }
    notifyDownloadComplete();
}

void JXOAssetDownloader::downloadForURLFailedWithError(std::string const&, std::string const&, JXOError const& error,
                                                       int)
{
    // The claim also drops a late error: after a cancellation, for example, it fails and nothing
    // more is reported.
    if (!_claim(Failed)) {
        return;
    }
    _fail(error, true);
}

// Runs on the operation's thread and blocks until the archive is unpacked, refused or interrupted.
// It settles the name, prepares the target folder, extracts within limits, removes the archive,
// and only then claims and reports the outcome.
void JXOAssetDownloader::unzipTheFile(std::string const& path, std::atomic<bool> const* cancelled)
{
    std::string const extension = Ostra::StringHelper::getExtension(Ostra::StringHelper::removePath(path));
    // The dot is looked for in the last path component alone: "/a/b.c/pack" has no extension and
    // becomes "/a/b.c/pack.zip".
    bool const hasExtension = Ostra::StringHelper::removePath(path).find('.') != std::string::npos;
    std::string const archive = hasExtension ? path.substr(0, path.rfind('.')) + ".zip" : path + ".zip";
    if (hasExtension && extension != ".zip") {
        // Not something this downloader can unpack: the file goes, the download fails.
        removeOwn(path, false);
        if (_claim(Failed)) {
            _fail(JXOError(JXDownloadManagerFileNotZip, JXOErrorNotAZip,
                           "Attempted to unzip file of type \"" + extension.substr(1) + "\"."),
                  false);
        }
        return;
    }
    // A file that already ends in .zip stays where it is; one without an extension is renamed
    // first, and a failed rename skips the extraction.
    bool ok = hasExtension || Platform::replaceFile(path, archive);
    // The 4 is the length of ".zip". "/c/pack.zip" unpacks into "/c/pack" for a directory item,
    // otherwise straight into "/c".
    std::string const target = mItem->isDirectory() ? archive.substr(0, archive.size() - 4) : folderOf(archive);
    std::string reason = "The downloaded file could not be moved";
    struct stat existing;
    // Must be asked before the folder is made. Only a folder that did not exist earlier may be
    // deleted after a failure; an existing one may hold earlier content.
    bool const madeTarget = mItem->isDirectory() && ::lstat(target.c_str(), &existing) != 0;
    if (ok && mItem->isDirectory()) {
        // Made the way writes go: from the user's folder down, never through a link.
        std::string made;
        std::string const name = Ostra::StringHelper::removePath(target);
        // The folder is opened only to prove that it can be reached this way; the descriptor is
        // closed at once and extraction works from the path.
        int const fd =
            Platform::makeFolders(target, &made) ? Services::openDirectoryBelow(folderOf(target), name, false) : -1;
        ok = fd >= 0;
        if (fd >= 0) {
            ::close(fd);
        }
        reason = "The archive's folder cannot be made" + (made.empty() ? std::string() : " (" + made + ")");
    }
    if (ok) {
        // A verified archive is still bounded: what it may unpack to is what the
        // catalogue lists, or a fixed multiple of the archive itself.
        uint64_t archiveBytes = 0;
        Services::entrySize(archive, archiveBytes);
        Services::ZipExtractLimits limits;
        // Taking the smaller value means the item's limit can tighten the extractor's default
        // total but never raise it.
        limits.maxTotalBytes = std::min(limits.maxTotalBytes, mItem->unpackLimitFor(archiveBytes));
        Services::ZipExtractor extractor;
        ok = extractor.open(archive);
        // Set before extraction so that it explains a failed open; extractAll receives the same
        // variable for its own reason.
        reason = "The download is not a zip archive";
        ok = ok && extractor.extractAll(target, reason, limits, cancelled);
        extractor.close();
    }
    // Unpacked or not, the archive has done its work: only its content is kept.
    removeOwn(archive, false);
    if (!ok && madeTarget) {
        removeOwn(target, true);  // the archive's own folder, made for it and left empty
    }
    if (ok) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Unzip %s successful, removing zip file\n",
                              archive.c_str());
        if (!_claim(Succeeded)) {
            return;
        }
        if (std::shared_ptr<JXOAssetDownloaderNotifyProtocol> delegate = _delegate()) {
            delegate->downloadDidFinishLoading(mItem);
        }
        notifyZipComplete();
        return;
    }
    // An interrupted extraction also arrives here as not ok, so the flag is checked before Failed
    // is claimed, and the user sees a cancellation rather than an error. A cancel that comes after
    // extraction has succeeded does not undo the success.
    if (cancelled && cancelled->load()) {
        cancelDownload();
        return;
    }
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Unzip %s failed: %s\n", archive.c_str(), reason.c_str());
    if (_claim(Failed)) {
        _fail(JXOError(kJXODownloadErrorDomain, JXOErrorUnpackFailed, reason), false);
    }
}

// ---- operation

JXOAssetDownloadOperation::JXOAssetDownloadOperation(JXOAssetDownloadItemPtr const& item, int networkReachabilityMode)
    : mItem(item),
      mNetworkReachabilityMode(networkReachabilityMode),
      mIsDone(false),
      mSendErrNotify(false),
      mCancelRequested(std::make_shared<std::atomic<bool>>(false))
{
}

// The separate flag is for unpacking: while unzipTheFile blocks the loop in main, isCancelled is
// not polled there, but the extractor is given this flag.
void JXOAssetDownloadOperation::cancel()
{
    mCancelRequested->store(true);
    Services::Operation::cancel();
}

// Keeps its thread until the download has ended, since the transfer itself reports through
// callbacks. The local pointer owns the downloader meanwhile, while the downloader holds the
// operation only weakly, so the two do not keep each other alive.
void JXOAssetDownloadOperation::main()
{
    mIsDone.store(false);
    std::shared_ptr<JXOAssetDownloader> downloader =
        std::make_shared<JXOAssetDownloader>(mItem, std::weak_ptr<JXOAssetDownloaderNotifyProtocol>(shared_from_this()));

    if (!JXONetworkReachability::isNetworkReachable(mNetworkReachabilityMode)) {
        // The downloader has not started and will post nothing, so the operation is told to post
        // this failure itself.
        setSendErrNotify(true);
        downloadDidFailWithError(mItem, JXOError(kJXOCocoaErrorDomain, JXOErrorNetworkNotReachable,
                                                 "Network not reachable"));
        mIsDone.store(true);
    } else {
        JXOError error;
        // A refused start reports through downloadDidFailWithError, which sets mIsDone, so the
        // loop below is never entered.
        if (!downloader->startDownload(error)) {
            setSendErrNotify(true);
            downloadDidFailWithError(mItem, error);
        }
    }

    bool toldToCancel = false;
    while (!mIsDone.load()) {
        // Cancellation is looked at before the unpack request: when both are waiting, the archive
        // is not unpacked.
        if (isCancelled() && !toldToCancel) {
            toldToCancel = true;
            downloader->cancelDownload();
            mIsDone.store(true);  // a download that had already ended still ends here
            break;
        }
        if (downloader->takeUnpackRequest()) {
            downloader->unzipTheFile(EasyURLCopyPathFromURL(mItem->destinationURL()), mCancelRequested.get());
            // Unpacking has run to its end by now, whatever the outcome, so the operation finishes
            // even if no delegate call marked it done.
            mIsDone.store(true);
            break;
        }
        // The polling pause sets the reaction time: a cancellation or an unpack request may wait
        // about 50 ms before it is noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The loop in main sees the atomic flag at its next check; for an archive this call comes from
// within unzipTheFile on the same thread.
void JXOAssetDownloadOperation::downloadDidFinishLoading(JXOAssetDownloadItemPtr const&)
{
    mIsDone.store(true);
}

void JXOAssetDownloadOperation::downloadDidFailWithError(JXOAssetDownloadItemPtr const& item, JXOError const& error)
{
    // Failures that come through the downloader's _fail have already been posted there, so posting
    // again without this test would notify observers twice.
    if (mSendErrNotify.load()) {
        // A failure before the transfer: the downloader has posted nothing.
        Services::NotificationCenter::postOnMainThread(failureNotification(item, error));
    }
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Download did fail with error: %s\n",
                          error.description().c_str());
    mIsDone.store(true);
}

void JXOAssetDownloadOperation::downloadDidCancel(JXOAssetDownloadItemPtr const&)
{
    mIsDone.store(true);
}
