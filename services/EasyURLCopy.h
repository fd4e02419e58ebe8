// EasyURLCopy — the shared request queue that copies URLs into files in the
// background and reports to a delegate on the main thread.
//
// Each request is an EasyURLCopyOperation on the copier's queue (width 3 by
// default). An operation:
//  1. asks the shared EasyReachability whether the source host answers (an
//     offline host lets the cache answer with responses of any age);
//  2. sends "Host", "User-Agent" and "X-Application", then the caller's extra
//     headers (which may replace them);
//  3. with cache behaviour 0 or 2 answers from the shared EasyCache when it
//     can (behaviour 2 ends without any call when it cannot); behaviour 0 then
//     makes a conditional request ("If-None-Match", "If-Modified-Since") and
//     accepts gzip;
//  4. writes the body to a temporary file beside the destination and renames
//     it over the destination only when the transfer is complete, the server
//     answered a success status (a 304 answer takes the cached body), and the
//     size and SHA-256 the caller expects, when given, match. The destination
//     is untouched by a failed or cancelled copy, and no temporary file stays.
//     A copy whose expected size, or announced length, is above the free space
//     of the destination's file system fails (no space) before it is written.
//
// Delegate calls, all on the main thread through MainThreadQueue::pump():
// started (once, with the response), progress (only when the response
// announced its length), then exactly one of complete or failed. A cancelled
// request makes no further call of any kind, even one already queued.
//
// Sources must be http or https addresses; destinations are file paths or
// "file://" addresses. Responses are capped at Options::maxBytes.
// Ownership: the copier shares ownership of delegates until their request has
// ended. Thread: start and cancel from any thread.
#pragma once

#include "services/EasyCache.h"
#include "services/EasyURLRequest.h"
#include "services/HttpTransfer.h"
#include "services/OperationQueue.h"
#include "services/ServiceError.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// What a finished copy hands its delegate: the copied file is in place.
struct EasyURLCopyResult {
    std::string path;      // the destination file
    uint64_t length = 0;   // its size in bytes
    int statusCode = 0;    // the server's status (200, or 304 answered from the cache)
    bool fromCache = false;
};

// The delegate of a copy. Every method is optional (empty by default).
class EasyURLCopyNotifyProtocol {
public:
    virtual ~EasyURLCopyNotifyProtocol() {}
    virtual void downloadForURLStartedWithResponse(std::string const& url, std::string const& toURL,
                                                   EasyHTTPURLResponse const& response, int tag)
    {
        (void)url, (void)toURL, (void)response, (void)tag;
    }
    // `percent` is a fraction, 0 to 1.
    virtual void downloadForURLHasCompletedPercent(std::string const& url, std::string const& toURL, float percent,
                                                   int tag)
    {
        (void)url, (void)toURL, (void)percent, (void)tag;
    }
    virtual void downloadForURLCompleteWithObject(std::string const& url, std::string const& toURL,
                                                  EasyURLCopyResult const& object, int tag)
    {
        (void)url, (void)toURL, (void)object, (void)tag;
    }
    virtual void downloadForURLFailedWithError(std::string const& url, std::string const& toURL,
                                               JXOError const& error, int tag)
    {
        (void)url, (void)toURL, (void)error, (void)tag;
    }
};

// Turns one request's events into delegate calls on the main thread.
class EasyURLCopyNotifyDelegate {
public:
    EasyURLCopyNotifyDelegate(std::shared_ptr<EasyURLCopyNotifyProtocol> const& delegate,
                              std::string const& srcURLString, std::string const& dstURLString, int tag);

    EasyURLCopyNotifyProtocol* delegate() const { return mDelegate.get(); }
    std::string const& srcURLString() const { return mSrcURLString; }
    std::string const& dstURLString() const { return mDstURLString; }
    int tag() const { return mTag; }
    int64_t expectedSize() const { return mExpectedSize; }
    int statusCode() const { return mStatusCode; }

    // Main thread: record the response and tell the delegate.
    void notifyResponse(EasyHTTPURLResponse const& response);
    void notifyProgress(uint64_t written);
    void notifyRequestComplete(EasyURLCopyResult const& result);
    void notifyError(JXOError const& error);

    // Set by cancellation; queued calls check it before reaching the delegate.
    std::atomic<bool> cancelled;

private:
    std::shared_ptr<EasyURLCopyNotifyProtocol> mDelegate;
    std::string mSrcURLString;
    std::string mDstURLString;
    int mTag;
    int64_t mExpectedSize;
    int mStatusCode;
};

class EasyURLCopyOperation : public Services::Operation {
public:
    struct Options : EasyURLRequestOptions {
        uint64_t expectedSize = 0;      // 0: not checked
        std::string expectedSHA256;     // lower-case hex; empty: not checked
    };

    EasyURLCopyOperation(std::shared_ptr<EasyURLCopyNotifyDelegate> const& recipient, Options const& options);

    std::shared_ptr<EasyURLCopyNotifyDelegate> const& recipient() const { return mRecipient; }
    int cacheBehavior() const { return mOptions.cacheBehavior; }
    void cancel() override;
    // "(EasyURLOperation:<src> -> <dst>, cacheBehavior:<n>, running:<YES|NO>, cancelled:<YES|NO>, finished:<YES|NO>)"
    std::string description() const;

protected:
    void main() override;

private:
    void _post(std::function<void(EasyURLCopyNotifyDelegate&)> call);
    void _fail(JXOError const& error);
    void _deliverCached(EasyCachedURLResponse const& cached, std::string const& path);

    std::shared_ptr<EasyURLCopyNotifyDelegate> mRecipient;
    Options mOptions;
};

class EasyURLCopy : public EasyURLQueue {
public:
    // The one copier; its first creation installs the shared response cache.
    static EasyURLCopy* sharedCopier();

    struct Request {
        Services::HeaderList headers;
        bool noCache = false;
        bool highPriority = false;
        int tag = -1;
        uint64_t expectedSize = 0;
        std::string expectedSHA256;
        uint64_t maxBytes = 1024ull * 1024 * 1024;
        bool secureOnly = false;  // content to be applied: see HttpTransfer::Request::secureOnly
    };

    // Queues a copy of `source` into `destination` (cache behaviour 1 with
    // noCache, else 0; queue priority very high with highPriority).
    void startDownloading(std::string const& source, std::string const& destination,
                          std::shared_ptr<EasyURLCopyNotifyProtocol> const& delegate, Request const& request);
    void startDownloading(std::string const& source, std::string const& destination,
                          std::shared_ptr<EasyURLCopyNotifyProtocol> const& delegate);
    void startDownloading(std::string const& source, std::string const& destination,
                          std::shared_ptr<EasyURLCopyNotifyProtocol> const& delegate, bool noCache, int tag);
    // Cache behaviour 2, tag 0.
    void startDownloadingOnlyFromCache(std::string const& source, std::string const& destination,
                                       std::shared_ptr<EasyURLCopyNotifyProtocol> const& delegate);

    void cancelAllPendingDownloadsForDelegate(EasyURLCopyNotifyProtocol const* delegate);
    static void cancelDownloadsFor(EasyURLCopyNotifyProtocol const* delegate);

private:
    EasyURLCopy();
};

// A destination "file://" address or plain path as a path.
std::string EasyURLCopyPathFromURL(std::string const& destination);
