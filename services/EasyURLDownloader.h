// EasyURLDownloader — the shared request queue that fetches URLs into memory
// in the background and hands the result to a delegate on the main thread,
// as raw bytes, a decoded image or a property list. The twin of EasyURLCopy
// (which writes into files): the same queue width (3), headers, reachability
// question and cache behaviours (see EasyURLRequest.h).
//
// Completion by the type asked for:
//   "DATA" (and any other type)  the bytes
//   "IMAGE"                      the image decoded to RGBA8; bytes that are no
//                                PNG, JPEG, GIF or BMP image, or an image wider
//                                or taller than Request::maxImageSide, fail
//                                with no error object
//   "DICTIONARY", "ARRAY"        the XML property list of the bytes; bytes that
//                                are none fail with no error object
//   "CUSTOM"                     nothing is reported at all
// An error status (anything but 2xx, or a 304 the cache cannot answer) and a
// transfer failure fail with an error object. A fresh 200 answer of a request
// that may use the cache is stored in the shared EasyCache.
//
// Delegate calls, all on the main thread through MainThreadQueue::pump():
// started (once, with the response), progress (only when the response
// announced its length; a fraction 0 to 1), then at most one of complete or
// failed. A cancelled request makes no further call of any kind, even one
// already queued. A cache-only request without a cached answer makes none.
//
// Conversions run on the queue's threads, so a large image never stalls the
// frames. Bodies are capped at Request::maxBytes (16 MiB by default).
//
// Ownership: the downloader shares ownership of delegates until their request
// has ended. Thread: start and cancel from any thread.
#pragma once

#include "services/EasyURLRequest.h"
#include "services/OperationQueue.h"
#include "services/PlistFile.h"
#include "services/ServiceError.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern char const* const kEasyURLDownloadTypeData;        // "DATA"
extern char const* const kEasyURLDownloadTypeImage;       // "IMAGE"
extern char const* const kEasyURLDownloadTypeDictionary;  // "DICTIONARY"
extern char const* const kEasyURLDownloadTypeArray;       // "ARRAY"
extern char const* const kEasyURLDownloadTypeCustom;      // "CUSTOM"

// A decoded image: rows from the top, 4 bytes (RGBA) a pixel.
struct EasyURLImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// What a finished download hands its delegate.
struct EasyURLDownloadResult {
    std::string type;            // the type asked for
    std::string bytes;           // the body as it arrived (every type)
    EasyURLImage image;          // "IMAGE"
    Services::PlistValue plist;  // "DICTIONARY" and "ARRAY"
    int statusCode = 0;          // 200, or 304 answered from the cache
    bool fromCache = false;
};

// The delegate of a download. Every method is optional (empty by default).
class EasyURLDownloaderNotifyProtocol {
public:
    virtual ~EasyURLDownloaderNotifyProtocol() {}
    virtual void downloadForURLStartedWithResponse(std::string const& url, EasyHTTPURLResponse const& response, int tag)
    {
        (void)url, (void)response, (void)tag;
    }
    virtual void downloadForURLHasCompletedPercent(std::string const& url, float percent, int tag)
    {
        (void)url, (void)percent, (void)tag;
    }
    virtual void downloadForURLCompleteWithObject(std::string const& url, EasyURLDownloadResult const& object, int tag)
    {
        (void)url, (void)object, (void)tag;
    }
    // `error` is null when the bytes arrived but are not of the type asked for.
    virtual void downloadForURLFailedWithError(std::string const& url, JXOError const* error, int tag)
    {
        (void)url, (void)error, (void)tag;
    }
};

// Turns one request's events into delegate calls on the main thread.
class EasyURLDownloaderNotifyDelegate {
public:
    EasyURLDownloaderNotifyDelegate(std::shared_ptr<EasyURLDownloaderNotifyProtocol> const& delegate,
                                    std::string const& type, std::string const& urlString, int tag);

    EasyURLDownloaderNotifyProtocol* delegate() const { return mDelegate.get(); }
    std::string const& type() const { return mType; }
    std::string const& urlString() const { return mURLString; }
    int tag() const { return mTag; }
    int64_t expectedSize() const { return mExpectedSize; }
    int statusCode() const { return mStatusCode; }

    // Main thread: record the response and tell the delegate.
    void notifyResponse(EasyHTTPURLResponse const& response);
    void notifyProgress(uint64_t received);
    void notifyRequestComplete(EasyURLDownloadResult const& result);
    void notifyError(JXOError const* error);

    // Set by cancellation; queued calls check it before reaching the delegate.
    std::atomic<bool> cancelled;

private:
    std::shared_ptr<EasyURLDownloaderNotifyProtocol> mDelegate;
    std::string mType;
    std::string mURLString;
    int mTag;
    int64_t mExpectedSize;
    int mStatusCode;
};

class EasyURLOperation : public Services::Operation {
public:
    struct Options : EasyURLRequestOptions {
        int maxImageSide = 4096;  // "IMAGE": wider or taller fails
    };

    EasyURLOperation(std::shared_ptr<EasyURLDownloaderNotifyDelegate> const& recipient, Options const& options);

    std::shared_ptr<EasyURLDownloaderNotifyDelegate> const& recipient() const { return mRecipient; }
    int cacheBehavior() const { return mOptions.cacheBehavior; }
    void cancel() override;
    // "(EasyURLOperation:<url> -> <type>, cacheBehavior:<n>, running:NO, cancelled:NO, finished:<YES|NO>)"
    std::string description() const;

protected:
    void main() override;

private:
    void _post(std::function<void(EasyURLDownloaderNotifyDelegate&)> call);
    void _fail(JXOError const& error);
    // Converts `result.bytes` by type and posts completion (or a failure without error).
    void _complete(EasyURLDownloadResult result);

    std::shared_ptr<EasyURLDownloaderNotifyDelegate> mRecipient;
    Options mOptions;
};

class EasyURLDownloader : public EasyURLQueue {
public:
    // The one downloader; its first creation installs the shared response cache.
    static EasyURLDownloader* sharedDownloader();

    struct Request {
        Services::HeaderList headers;
        std::string type = kEasyURLDownloadTypeData;
        bool noCache = false;
        bool highPriority = false;
        int tag = -1;
        uint64_t maxBytes = 16ull * 1024 * 1024;
        int maxImageSide = 4096;
        bool secureOnly = false;  // see HttpTransfer::Request::secureOnly
        bool followRedirects = true;  // see HttpTransfer::Request::followRedirects
    };

    // Queues a download of `source` (cache behaviour 1 with noCache, else 0;
    // queue priority very high with highPriority).
    void startDownloading(std::string const& source, std::shared_ptr<EasyURLDownloaderNotifyProtocol> const& delegate,
                          Request const& request);
    // Type "DATA", tag -1, the cache used.
    void startDownloading(std::string const& source, std::shared_ptr<EasyURLDownloaderNotifyProtocol> const& delegate);
    void startDownloading(std::string const& source, std::shared_ptr<EasyURLDownloaderNotifyProtocol> const& delegate,
                          std::string const& type, bool noCache, int tag);
    // Cache behaviour 2, tag 0.
    void startDownloadingOnlyFromCache(std::string const& source,
                                       std::shared_ptr<EasyURLDownloaderNotifyProtocol> const& delegate,
                                       std::string const& type);

    void cancelAllPendingDownloadsForDelegate(EasyURLDownloaderNotifyProtocol const* delegate);
    static void cancelDownloadsFor(EasyURLDownloaderNotifyProtocol const* delegate);

private:
    EasyURLDownloader();
};

// Decodes a PNG, JPEG, GIF or BMP image of at most `maxSide` pixels a side;
// false (and `image` empty) for anything else.
bool EasyURLDecodeImage(std::string const& bytes, int maxSide, EasyURLImage& image);
