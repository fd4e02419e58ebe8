// Asset downloads: one asset version copied from the asset service into a file
// of an asset manager's home folder, unpacked when it is a zip archive, and
// announced through five notifications.
//
// Each download is a JXOAssetDownloadOperation on its manager's queue. The
// operation checks reachability, hands the transfer to the shared URL copier
// (EasyURLCopy) through a JXOAssetDownloader and waits for the outcome; an
// archive is unpacked on the operation's own thread once its transfer is done.
//
// Notifications (NotificationCenter; the object is the item as a
// JXOAssetDownloadItemPtr) are all delivered on the main thread by
// MainThreadQueue::pump():
//   DownloadStartedNotification         no user info
//   DownloadProgressUpdateNotification  "PercentKey": the fraction done, "%f"
//   DownloadSucceededNotification       no user info
//   DownloadFailedNotification          "ErrorMsgKey": the error's description,
//                                       "ErrorDomain", "ErrorCode"
//   DownloadCancelledNotification       no user info
// A download ends with exactly one of succeeded, failed or cancelled; a
// download cancelled before it started posts nothing.
//
// What counts as success: the server answered a success status, the whole
// body arrived over https, its size (when given) and its SHA-256 match the
// item's, and, for an archive, every entry unpacked inside its folder. Until
// then the new file is a temporary one and the installed file is untouched;
// after a failure nothing of the download stays (a failed archive is removed).
#pragma once

#include "services/EasyURLCopy.h"
#include "services/OperationQueue.h"
#include "services/ServiceError.h"

#include "Ostra/Utilities/PropertyList.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

extern char const* const DownloadStartedNotification;         // "DownloadStartedNotification"
extern char const* const DownloadProgressUpdateNotification;  // "DownloadProgressUpdateNotification"
extern char const* const DownloadSucceededNotification;       // "DownloadSucceededNotification"
extern char const* const DownloadFailedNotification;          // "DownloadFailedNotification"
extern char const* const DownloadCancelledNotification;       // "DownloadCancelledNotification"
extern char const* const kDownloadPercentKey;                 // "PercentKey"
extern char const* const kDownloadErrorMsgKey;                // "ErrorMsgKey"
extern char const* const kDownloadErrorDomainKey;             // "ErrorDomain"
extern char const* const kDownloadErrorCodeKey;               // "ErrorCode"
extern char const* const JXDownloadManagerFileNotZip;         // the error domain of a non-zip archive item

// What to download and where; immutable once made.
class JXOAssetDownloadItem {
public:
    // What an archive of unknown unpacked size may unpack to, as a multiple of its own size.
    static const uint64_t kMaxUnpackRatio = 32;

    // `expectedSize` 0 skips the size check. An item without `expectedSHA256`
    // is never fetched: nothing unchecked is applied. Only https sources are
    // fetched (plain http only from this machine). An archive may unpack to
    // `maxUnpackedSize` bytes in all, or, when that is 0, to kMaxUnpackRatio
    // times its own size; one that would unpack to more is refused whole.
    JXOAssetDownloadItem(std::string const& sourceURL, std::string const& destinationURL, bool isArchive,
                         bool isDirectory, Ostra::PropertyList const& userInfo, uint64_t expectedSize = 0,
                         std::string const& expectedSHA256 = std::string(), uint64_t maxUnpackedSize = 0);

    std::string const& sourceURL() const { return mSourceURL; }
    std::string const& destinationURL() const { return mDestinationURL; }
    bool isArchive() const { return mIsArchive; }
    bool isDirectory() const { return mIsDirectory; }
    Ostra::PropertyList const& userInfo() const { return mUserInfo; }
    uint64_t expectedSize() const { return mExpectedSize; }
    std::string const& expectedSHA256() const { return mExpectedSHA256; }
    uint64_t maxUnpackedSize() const { return mMaxUnpackedSize; }
    // The unpacking bound for an archive of `archiveBytes` (see the constructor).
    uint64_t unpackLimitFor(uint64_t archiveBytes) const;
    // One line per field.
    std::string description() const;

private:
    std::string mSourceURL;
    std::string mDestinationURL;
    bool mIsArchive;
    bool mIsDirectory;
    Ostra::PropertyList mUserInfo;
    uint64_t mExpectedSize;
    std::string mExpectedSHA256;
    uint64_t mMaxUnpackedSize;
};
typedef std::shared_ptr<JXOAssetDownloadItem const> JXOAssetDownloadItemPtr;

// What a downloader tells its delegate (all optional).
class JXOAssetDownloaderNotifyProtocol {
public:
    virtual ~JXOAssetDownloaderNotifyProtocol() {}
    virtual void downloadDidStart(JXOAssetDownloadItemPtr const& item) { (void)item; }
    virtual void downloadDidReceiveResponse(JXOAssetDownloadItemPtr const& item, EasyHTTPURLResponse const& response)
    {
        (void)item, (void)response;
    }
    virtual void downloadDidCompletePercentage(JXOAssetDownloadItemPtr const& item, float fraction)
    {
        (void)item, (void)fraction;
    }
    virtual void downloadDidFinishLoading(JXOAssetDownloadItemPtr const& item) { (void)item; }
    virtual void downloadDidFailWithError(JXOAssetDownloadItemPtr const& item, JXOError const& error)
    {
        (void)item, (void)error;
    }
    virtual void downloadDidCancel(JXOAssetDownloadItemPtr const& item) { (void)item; }
};

// Status values of a downloader.
enum JXOAssetDownloaderStatus {
    JXODownloadRequested = 0,
    JXODownloadResponseReceived = 1,
    JXODownloadAllDataReceived = 2,
    JXODownloadCancelled = 5,
    JXODownloadFailed = 6,
};

// One transfer of one item through the shared copier. Copier calls arrive on
// the main thread; cancelDownload and unzipTheFile run on the operation's thread.
class JXOAssetDownloader : public EasyURLCopyNotifyProtocol, public std::enable_shared_from_this<JXOAssetDownloader> {
public:
    // The delegate is held weakly: a delegate that is gone is not called.
    JXOAssetDownloader(JXOAssetDownloadItemPtr const& item, std::weak_ptr<JXOAssetDownloaderNotifyProtocol> delegate);

    // Checks the destination's folder and queues the transfer; false with
    // `error` (666 for an unusable destination) when nothing was started.
    bool startDownload(JXOError& error);
    // Stops the transfer; reports cancelled unless the download already ended.
    void cancelDownload();
    // Unpacks the archive at `path` (see the header comment), then reports the
    // download's end. Runs on the calling thread.
    void unzipTheFile(std::string const& path, std::atomic<bool> const* cancelled = nullptr);
    // Report success (both post DownloadSucceededNotification for the item).
    void notifyDownloadComplete();
    void notifyZipComplete();
    // Whether the shared EasyReachability's host answers (WiFi only: status 2).
    static bool networkIsReachable(bool wifiOnly);

    // True once, when an archive's transfer is done and it waits to be unpacked.
    bool takeUnpackRequest();
    // Whether the download has ended (succeeded, failed or cancelled).
    bool hasEnded() const { return mOutcome.load() != 0; }

    JXOAssetDownloadItemPtr const& item() const { return mItem; }
    int currentStatus() const { return mCurrentStatus.load(); }
    float percentageDownloaded() const { return mPercentageDownloaded.load(); }

    // EasyURLCopyNotifyProtocol (main thread).
    void downloadForURLStartedWithResponse(std::string const& url, std::string const& toURL,
                                           EasyHTTPURLResponse const& response, int tag) override;
    void downloadForURLHasCompletedPercent(std::string const& url, std::string const& toURL, float percent,
                                           int tag) override;
    void downloadForURLCompleteWithObject(std::string const& url, std::string const& toURL,
                                          EasyURLCopyResult const& object, int tag) override;
    void downloadForURLFailedWithError(std::string const& url, std::string const& toURL, JXOError const& error,
                                       int tag) override;

private:
    enum Outcome { Running = 0, Succeeded = 1, Failed = 2, Cancelled = 3 };
    // True for the one caller that ends the download.
    bool _claim(Outcome outcome);
    void _fail(JXOError const& error, bool postNow);
    std::shared_ptr<JXOAssetDownloaderNotifyProtocol> _delegate() const { return mDelegate.lock(); }

    JXOAssetDownloadItemPtr mItem;
    std::weak_ptr<JXOAssetDownloaderNotifyProtocol> mDelegate;
    std::atomic<int> mCurrentStatus;
    std::atomic<float> mPercentageDownloaded;
    std::atomic<int> mOutcome;
    std::atomic<bool> mUnpackRequested;
};

// One download on an asset manager's queue.
class JXOAssetDownloadOperation : public Services::Operation,
                                  public JXOAssetDownloaderNotifyProtocol,
                                  public std::enable_shared_from_this<JXOAssetDownloadOperation> {
public:
    // Mode 0: any network; 1: only status 2 ("WiFi").
    JXOAssetDownloadOperation(JXOAssetDownloadItemPtr const& item, int networkReachabilityMode);

    JXOAssetDownloadItemPtr const& downloadItem() const { return mItem; }
    int networkReachabilityMode() const { return mNetworkReachabilityMode; }
    bool isDone() const { return mIsDone.load(); }
    bool sendErrNotify() const { return mSendErrNotify.load(); }
    void setSendErrNotify(bool send) { mSendErrNotify.store(send); }
    void cancel() override;

    void downloadDidFinishLoading(JXOAssetDownloadItemPtr const& item) override;
    void downloadDidFailWithError(JXOAssetDownloadItemPtr const& item, JXOError const& error) override;
    void downloadDidCancel(JXOAssetDownloadItemPtr const& item) override;

protected:
    void main() override;

private:
    JXOAssetDownloadItemPtr mItem;
    int mNetworkReachabilityMode;
    std::atomic<bool> mIsDone;
    std::atomic<bool> mSendErrNotify;
    std::shared_ptr<std::atomic<bool>> mCancelRequested;  // shared with the unpacking
};
