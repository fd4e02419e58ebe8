/*
 * Fetches a URL into memory on a queue thread, converts the body by the type asked for and reports
 * to a delegate on the main thread. A start call packs the delegate, address and tag into a shared
 * recipient, wraps it in an operation and queues it. The operation plans the request, then answers
 * from the cache or runs the transfer, and passes the bytes on for conversion. Results travel back
 * as closures posted to the main thread, which hold the recipient and look at its cancelled flag
 * just before they run. The started call has to be posted ahead of progress, because progress is
 * computed from the length recorded with the response.
 */
#include "services/EasyURLDownloader.h"

#include "services/BackendReply.h"
#include "services/MainThreadQueue.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstdio>
#include <cstring>

char const* const kEasyURLDownloadTypeData = "DATA";
char const* const kEasyURLDownloadTypeImage = "IMAGE";
char const* const kEasyURLDownloadTypeDictionary = "DICTIONARY";
char const* const kEasyURLDownloadTypeArray = "ARRAY";
char const* const kEasyURLDownloadTypeCustom = "CUSTOM";

namespace {

// The size test comes first so that memcmp never reads past the end of a body shorter than the
// signature.
bool startsWith(std::string const& bytes, char const* magic, std::size_t length)
{
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

// The formats a picture from the web comes in; stb_image reads more, which
// nothing here should be handed.
bool isWebImage(std::string const& bytes)
{
    // Judged by the leading bytes alone, so neither the address nor a content type header has a
    // say in which decoder runs.
    return startsWith(bytes, "\x89PNG\r\n\x1a\n", 8) || startsWith(bytes, "\xff\xd8\xff", 3) ||
           startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6) || startsWith(bytes, "BM", 2);
}

}  // namespace

// Works in three gates: signature, dimensions from the header, then the full decode. With a
// maxSide of 4096 the largest picture accepted takes 4096 * 4096 * 4 = 67108864 bytes of pixels.
bool EasyURLDecodeImage(std::string const& bytes, int maxSide, EasyURLImage& image)
{
    // Reset before any check, so every false return leaves the caller an empty image instead of an
    // earlier picture.
    image = EasyURLImage();
    // stb_image takes the length as an int; a body above INT_MAX would not survive the cast below.
    if (!isWebImage(bytes) || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    stbi_uc const* data = reinterpret_cast<stbi_uc const*>(bytes.data());
    int const length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // The header alone first: an image too large is refused before any pixel is made.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels) || width <= 0 || height <= 0 ||
        width > maxSide || height > maxSide) {
        return false;
    }
    // The final 4 asks stb_image for RGBA whatever the file holds; channels still reports the
    // file's own count, so the buffer size must be worked out with 4 and not with channels.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (pixels == nullptr) {
        return false;
    }
    image.width = width;
    image.height = height;
    // The factors are widened before multiplying: 30000 by 30000 pixels need 3600000000 bytes,
    // which an int cannot hold.
    image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The pixel buffer belongs to the caller of stb_image and is released here once the vector has
    // its own copy.
    stbi_image_free(pixels);
    return true;
}

// ---- notify delegate

EasyURLDownloaderNotifyDelegate::EasyURLDownloaderNotifyDelegate(
    std::shared_ptr<EasyURLDownloaderNotifyProtocol> const& delegate, std::string const& type,
    std::string const& urlString, int tag)
    : cancelled(false), mDelegate(delegate), mType(type), mURLString(urlString), mTag(tag), mExpectedSize(-1),
      mStatusCode(0)
{
}

// Stores the status and length even without a delegate. The length starts at -1, so progress stays
// silent until this has run.
void EasyURLDownloaderNotifyDelegate::notifyResponse(EasyHTTPURLResponse const& response)
{
    mStatusCode = response.statusCode;
    mExpectedSize = response.expectedContentLength;
    if (mDelegate) {
        mDelegate->downloadForURLStartedWithResponse(mURLString, response, mTag);
    }
}

void EasyURLDownloaderNotifyDelegate::notifyProgress(uint64_t received)
{
    // An unknown length (-1) or an empty body (0) gives no fraction, which also keeps the division
    // away from zero.
    if (mDelegate && mExpectedSize > 0) {
        float const fraction = static_cast<float>(static_cast<double>(received) / static_cast<double>(mExpectedSize));
        // More bytes than announced are held at 1: with 1200 announced, 300 received reports 0.25,
        // and 1500 would give 1.25 but reports 1.
        mDelegate->downloadForURLHasCompletedPercent(mURLString, fraction > 1.0f ? 1.0f : fraction, mTag);
    }
}

void EasyURLDownloaderNotifyDelegate::notifyRequestComplete(EasyURLDownloadResult const& result)
{
    if (mDelegate) {
        mDelegate->downloadForURLCompleteWithObject(mURLString, result, mTag);
    }
}

void EasyURLDownloaderNotifyDelegate::notifyError(JXOError const* error)
{
    if (mDelegate) {
        mDelegate->downloadForURLFailedWithError(mURLString, error, mTag);
    }
}

// ---- operation

EasyURLOperation::EasyURLOperation(std::shared_ptr<EasyURLDownloaderNotifyDelegate> const& recipient,
                                   Options const& options)
    : mRecipient(recipient), mOptions(options)
{
}

// Raises the recipient's flag as well as the operation's own state, because closures already
// posted know the recipient and not the operation.
void EasyURLOperation::cancel()
{
    mRecipient->cancelled.store(true);
    Services::Operation::cancel();
}

std::string EasyURLOperation::description() const
{
    char behaviour[16];
    std::snprintf(behaviour, sizeof behaviour, "%i", mOptions.cacheBehavior);
    return "(EasyURLOperation:" + mRecipient->urlString() + " -> " + mRecipient->type() +
           ", cacheBehavior:" + behaviour + ", running:NO, cancelled:NO, finished:" +
           (isFinished() ? "YES" : "NO") + ")";
}

// The closure holds its own reference to the recipient, so the call still works after the
// operation is gone. The flag is read when the closure runs on the main thread, which is how a
// cancel also silences calls posted before it.
void EasyURLOperation::_post(std::function<void(EasyURLDownloaderNotifyDelegate&)> call)
{
    std::shared_ptr<EasyURLDownloaderNotifyDelegate> recipient = mRecipient;
    Services::MainThreadQueue::post([recipient, call]() {
        if (!recipient->cancelled.load()) {
            call(*recipient);
        }
    });
}

void EasyURLOperation::_fail(JXOError const& error)
{
    // The error is copied into the closure because callers pass a temporary. The delegate gets a
    // pointer to that copy, so it must not keep the pointer after the call returns.
    _post([error](EasyURLDownloaderNotifyDelegate& recipient) { recipient.notifyError(&error); });
}

// Runs on the thread that calls it, so decoding and parsing happen on the queue's thread and only
// the finished result is posted.
void EasyURLOperation::_complete(EasyURLDownloadResult result)
{
    std::string const& type = mRecipient->type();
    result.type = type;
    // Stays true for "DATA" and for unknown types, which therefore complete with the plain bytes.
    bool converted = true;
    if (type == kEasyURLDownloadTypeCustom) {
        return;
    } else if (type == kEasyURLDownloadTypeImage) {
        converted = EasyURLDecodeImage(result.bytes, mOptions.maxImageSide, result.image);
    } else if (type == kEasyURLDownloadTypeDictionary || type == kEasyURLDownloadTypeArray) {
        converted = Services::parseBackendReply(result.bytes.data(), result.bytes.size(), result.plist);
    }
    if (!converted) {
        // A null error is how the delegate tells a body of the wrong type from a transfer or
        // status failure, both of which carry an error object.
        _post([](EasyURLDownloaderNotifyDelegate& recipient) { recipient.notifyError(nullptr); });
        return;
    }
    _post([result](EasyURLDownloaderNotifyDelegate& recipient) { recipient.notifyRequestComplete(result); });
}

// Each return ends the request, after at most one complete or failed call has been posted. Started
// and progress calls are posted on the way, ahead of that final one.
void EasyURLOperation::main()
{
    // The planner gets the address of the same flag that cancel() raises.
    EasyURLPlannedRequest plan = EasyURLPlanRequest(mRecipient->urlString(), mOptions, &mRecipient->cancelled);
    if (plan.step == EasyURLPlannedRequest::BadAddress) {
        _fail(JXOError(kJXODownloadErrorDomain, JXOErrorBadAddress, "Only http and https addresses are fetched"));
        return;
    }
    // A plan without an answer ends silently, with neither a started nor a failed call.
    if (isCancelled() || plan.step == EasyURLPlannedRequest::NoAnswer) {
        return;
    }
    EasyURLDownloadResult result;
    if (plan.step == EasyURLPlannedRequest::Cached) {
        EasyHTTPURLResponse const response = plan.cached.response;
        // Taken as a number so that the closure need not carry a copy of the whole body just to
        // report progress.
        uint64_t const length = plan.cached.data.size();
        _post([response, length](EasyURLDownloaderNotifyDelegate& recipient) {
            recipient.notifyResponse(response);
            recipient.notifyProgress(length);
        });
        result.bytes = plan.cached.data;
        result.statusCode = response.statusCode;
        result.fromCache = true;
        _complete(std::move(result));
        return;
    }

    // Filled by the response callback, then read by the body callback and by the status checks
    // after the transfer.
    EasyHTTPURLResponse kept;
    Services::HttpTransfer::Result const outcome = Services::HttpTransfer::perform(
        plan.transfer,
        [&](Services::HttpResponse const& response) {
            kept = EasyHTTPURLResponse::fromHttpResponse(response);
            // Other statuses are not announced here. For a 304 the cached response is announced
            // further down instead, so the delegate sees a single started call.
            if (response.statusCode >= 200 && response.statusCode < 300) {
                EasyHTTPURLResponse const announced = kept;
                _post([announced](EasyURLDownloaderNotifyDelegate& recipient) { recipient.notifyResponse(announced); });
            }
        },
        [&](char const* bytes, std::size_t length) {
            if (kept.statusCode < 200 || kept.statusCode >= 300) {
                return true;  // an error page is read to the end and dropped
            }
            result.bytes.append(bytes, length);
            if (kept.expectedContentLength > 0) {
                // The running total is copied by value, since this thread goes on appending while
                // the posted closure waits for the main thread.
                uint64_t const soFar = result.bytes.size();
                _post([soFar](EasyURLDownloaderNotifyDelegate& recipient) { recipient.notifyProgress(soFar); });
            }
            return true;
        });

    // Tested ahead of failure, so a transfer that was cancelled ends quietly and is not reported
    // as an error.
    if (outcome.outcome == Services::HttpTransfer::Cancelled || isCancelled()) {
        return;
    }
    if (outcome.outcome == Services::HttpTransfer::Failed) {
        _fail(JXOError(kEasyURLErrorDomain, outcome.errorCode, outcome.errorText));
        return;
    }
    if (kept.statusCode == 304) {
        EasyCachedURLResponse cached;
        // The age of the entry is ignored because the server has just confirmed that the stored
        // body is still current.
        if (!plan.cache || !plan.cache->cachedResponseForRequestIgnoringTimeout(plan.cacheRequest, cached)) {
            _fail(JXOError(kEasyHTTPErrorDomain, 304, "Not modified, and nothing cached to answer with"));
            return;
        }
        plan.cache->touchRequest(plan.cacheRequest);
        EasyHTTPURLResponse const announced = cached.response;
        uint64_t const length = cached.data.size();
        _post([announced, length](EasyURLDownloaderNotifyDelegate& recipient) {
            recipient.notifyResponse(announced);
            recipient.notifyProgress(length);
        });
        result.bytes = cached.data;
        // The result says 304 while the response announced to the delegate keeps the status stored
        // with the cached entry.
        result.statusCode = 304;
        result.fromCache = true;
        _complete(std::move(result));
        return;
    }
    if (kept.statusCode < 200 || kept.statusCode >= 300) {
        char text[64];
        std::snprintf(text, sizeof text, "The server answered with status %d", kept.statusCode);
        _fail(JXOError(kEasyHTTPErrorDomain, kept.statusCode, text));
        return;
    }
    // Only a plain 200 is kept; another success such as 206 is delivered but not stored. The body
    // must also be smaller than the cache's memory capacity. This has to come before _complete,
    // which takes the bytes away by move.
    if (kept.statusCode == 200 && plan.cache && mOptions.cacheBehavior == EasyURLCacheUse &&
        result.bytes.size() < plan.cache->memoryCapacity()) {
        EasyCachedURLResponse entry;
        entry.response = kept;
        entry.data = result.bytes;
        entry.storagePolicy = EasyCacheStorageAllowed;
        plan.cache->storeCachedResponse(entry, plan.cacheRequest);
    }
    result.statusCode = kept.statusCode;
    _complete(std::move(result));
}

// ---- the downloader

EasyURLDownloader* EasyURLDownloader::sharedDownloader()
{
    // Never destroyed: its threads may still run while the program exits.
    static EasyURLDownloader* const instance = []() {
        // Runs before the downloader exists, so no operation of it can start ahead of the cache.
        // The static initialiser runs once even when several threads ask at the same time.
        EasyCache::initCache();
        return new EasyURLDownloader();
    }();
    return instance;
}

EasyURLDownloader::EasyURLDownloader() : EasyURLQueue("EasyURLDownloader") {}

// The recipient shares ownership of the delegate and the operation shares ownership of the
// recipient, so the caller may drop its own reference straight after this call.
void EasyURLDownloader::startDownloading(std::string const& source,
                                         std::shared_ptr<EasyURLDownloaderNotifyProtocol> const& delegate,
                                         Request const& request)
{
    std::shared_ptr<EasyURLDownloaderNotifyDelegate> recipient =
        std::make_shared<EasyURLDownloaderNotifyDelegate>(delegate, request.type, source, request.tag);
    EasyURLOperation::Options options;
    options.headers = request.headers;
    options.cacheBehavior = request.noCache ? EasyURLCacheNone : EasyURLCacheUse;
    options.maxBytes = request.maxBytes;
    options.maxImageSide = request.maxImageSide;
    options.secureOnly = request.secureOnly;
    options.followRedirects = request.followRedirects;
    _identify(options);
    std::shared_ptr<EasyURLOperation> operation = std::make_shared<EasyURLOperation>(recipient, options);
    // Set before the operation is added, while no queue thread can have picked it up yet.
    if (request.highPriority) {
        operation->setQueuePriority(Services::Operation::PriorityVeryHigh);
    }
    mQueue.addOperation(operation);
}

void EasyURLDownloader::startDownloading(std::string const& source,
                                         std::shared_ptr<EasyURLDownloaderNotifyProtocol> const& delegate)
{
    startDownloading(source, delegate, Request());
}

void EasyURLDownloader::startDownloading(std::string const& source,
                                         std::shared_ptr<EasyURLDownloaderNotifyProtocol> const& delegate,
                                         std::string const& type, bool noCache, int tag)
{
    // Fields not passed in keep the defaults of Request, such as the 16 MiB body limit and
    // redirects being followed.
    Request request;
    request.type = type;
    request.noCache = noCache;
    request.tag = tag;
    startDownloading(source, delegate, request);
}

void EasyURLDownloader::startDownloadingOnlyFromCache(std::string const& source,
                                                      std::shared_ptr<EasyURLDownloaderNotifyProtocol> const& delegate,
                                                      std::string const& type)
{
    std::shared_ptr<EasyURLDownloaderNotifyDelegate> recipient =
        std::make_shared<EasyURLDownloaderNotifyDelegate>(delegate, type, source, 0);
    EasyURLOperation::Options options;
    options.cacheBehavior = EasyURLCacheOnlyCached;
    _identify(options);
    mQueue.addOperation(std::make_shared<EasyURLOperation>(recipient, options));
}

// Matches by the delegate's address, so every matching operation the queue lists is cancelled,
// whatever its URL or tag. A null argument matches the requests that were started without a
// delegate.
void EasyURLDownloader::cancelAllPendingDownloadsForDelegate(EasyURLDownloaderNotifyProtocol const* delegate)
{
    for (std::shared_ptr<Services::Operation> const& operation : mQueue.operations()) {
        EasyURLOperation* download = dynamic_cast<EasyURLOperation*>(operation.get());
        if (download && download->recipient()->delegate() == delegate) {
            download->cancel();
        }
    }
}

// Creates the shared downloader if nothing has used it yet.
void EasyURLDownloader::cancelDownloadsFor(EasyURLDownloaderNotifyProtocol const* delegate)
{
    sharedDownloader()->cancelAllPendingDownloadsForDelegate(delegate);
}

