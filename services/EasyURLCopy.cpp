/*
 * Copies an http or https address, or a cached answer to it, into a local file and reports the
 * outcome to a delegate on the main thread. A start call wraps the delegate and both addresses in
 * a recipient and queues an operation that shares it. The operation plans the request, then either
 * writes the cached body or streams the transfer into a temporary file, checks size and digest,
 * and renames it into place. Reports travel as posted closures, and the recipient's cancelled
 * flag, shared by both threads, silences them. A response is reported before progress, because it
 * supplies the size that progress is measured against.
 */
#include "services/EasyURLCopy.h"

#include "services/Digest.h"
#include "services/MainThreadQueue.h"
#include "services/SafeFiles.h"

#include "Ostra/Utilities/Logger.h"
#include "Platform/FileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

char const* const kTag = "EasyURLCopy";

// The destination is written through the platform's file writer: a new
// temporary file beside it, renamed over it once the copy is whole and checked.
struct TempFile {
    Platform::FileWriter writer;
    std::string path;  // the temporary, for reading back its digest

    // On failure the writer's error is only logged; the caller still has to report the failed copy
    // to the delegate.
    bool create(std::string const& destination)
    {
        if (!writer.open(destination)) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Failed to open %s for writing with error %s\n",
                                  destination.c_str(), writer.error().c_str());
            return false;
        }
        // The temporary's name is known only once the open has succeeded, so it is taken here and
        // not earlier.
        path = writer.temporaryPath();
        return true;
    }

    bool write(char const* bytes, std::size_t length) { return writer.write(bytes, length); }

    // Starts again at the beginning of the temporary and writes a whole body in one go. Both
    // callers use it while no body bytes have been written yet: a cached delivery right after
    // create, and a 304, whose own body is dropped.
    bool rewrite(std::string const& bytes) { return writer.rewind() && writer.write(bytes); }

    // Gone before a failure is told: whoever hears of it finds no trace.
    void drop() { writer.abandon(); }

    // The argument goes unused because the writer has known the destination since create. Until
    // this succeeds the destination keeps its former content.
    bool commit(std::string const&)
    {
        if (!writer.commit()) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Failed to write %s\n", writer.error().c_str());
            return false;
        }
        return true;
    }
};

// The folder whose free space is asked for: "/a/b.bin" gives "/a", "/b.bin" gives "/" and a bare
// "b.bin" gives ".".
std::string folderOf(std::string const& path)
{
    std::size_t const slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

}  // namespace

std::string EasyURLCopyPathFromURL(std::string const& destination)
{
    static std::string const scheme = "file://";
    if (destination.compare(0, scheme.size(), scheme) == 0) {
        return destination.substr(scheme.size());
    }
    return destination;
}

// ---- notify delegate

EasyURLCopyNotifyDelegate::EasyURLCopyNotifyDelegate(std::shared_ptr<EasyURLCopyNotifyProtocol> const& delegate,
                                                     std::string const& srcURLString, std::string const& dstURLString,
                                                     int tag)
    : cancelled(false),
      mDelegate(delegate),
      mSrcURLString(srcURLString),
      mDstURLString(dstURLString),
      mTag(tag),
      mExpectedSize(-1),
      mStatusCode(0)
{
}

void EasyURLCopyNotifyDelegate::notifyResponse(EasyHTTPURLResponse const& response)
{
    // Status and size are recorded even without a delegate; notifyProgress later divides by this
    // size.
    mStatusCode = response.statusCode;
    mExpectedSize = response.expectedContentLength;
    if (mDelegate) {
        mDelegate->downloadForURLStartedWithResponse(mSrcURLString, mDstURLString, response, mTag);
    }
}

void EasyURLCopyNotifyDelegate::notifyProgress(uint64_t written)
{
    // The size is -1 until a response has been reported, and stays so when the server gives none.
    // No progress is told then, which also rules out a division by zero.
    if (mDelegate && mExpectedSize > 0) {
        // Despite the callback's name this is a fraction from 0 to 1: 512 of 2048 bytes gives
        // 0.25. More bytes than announced are held at 1. The division is done in double because
        // large byte counts would lose digits in float.
        float const fraction = static_cast<float>(static_cast<double>(written) / static_cast<double>(mExpectedSize));
        mDelegate->downloadForURLHasCompletedPercent(mSrcURLString, mDstURLString, fraction > 1.0f ? 1.0f : fraction,
                                                     mTag);
    }
}

void EasyURLCopyNotifyDelegate::notifyRequestComplete(EasyURLCopyResult const& result)
{
    if (mDelegate) {
        mDelegate->downloadForURLCompleteWithObject(mSrcURLString, mDstURLString, result, mTag);
    }
}

void EasyURLCopyNotifyDelegate::notifyError(JXOError const& error)
{
    if (mDelegate) {
        mDelegate->downloadForURLFailedWithError(mSrcURLString, mDstURLString, error, mTag);
    }
}

// ---- operation

EasyURLCopyOperation::EasyURLCopyOperation(std::shared_ptr<EasyURLCopyNotifyDelegate> const& recipient,
                                           Options const& options)
    : mRecipient(recipient), mOptions(options)
{
}

void EasyURLCopyOperation::cancel()
{
    // Set first, so that calls already posted but not yet run are dropped too; the base class's
    // cancel alone would not reach them.
    mRecipient->cancelled.store(true);
    Services::Operation::cancel();
}

std::string EasyURLCopyOperation::description() const
{
    char behaviour[16];
    std::snprintf(behaviour, sizeof behaviour, "%i", mOptions.cacheBehavior);
    return "(EasyURLOperation:" + mRecipient->srcURLString() + " -> " + mRecipient->dstURLString() +
           ", cacheBehavior:" + behaviour + ", running:NO, cancelled:NO, finished:" +
           (isFinished() ? "YES" : "NO") + ")";
}

void EasyURLCopyOperation::_post(std::function<void(EasyURLCopyNotifyDelegate&)> call)
{
    // The closure holds its own share of the recipient, since it may run after the operation is
    // gone. The flag is read when the call runs, not when it is posted, so a cancel in between
    // still silences it.
    std::shared_ptr<EasyURLCopyNotifyDelegate> recipient = mRecipient;
    Services::MainThreadQueue::post([recipient, call]() {
        if (!recipient->cancelled.load()) {
            call(*recipient);
        }
    });
}

// Only posts the report and does not end the copy; each caller returns straight after it.
void EasyURLCopyOperation::_fail(JXOError const& error)
{
    _post([error](EasyURLCopyNotifyDelegate& recipient) { recipient.notifyError(error); });
}

// Answers from the cache without a transfer, going through a temporary like a download, so a
// failed write leaves the old destination alone.
void EasyURLCopyOperation::_deliverCached(EasyCachedURLResponse const& cached, std::string const& path)
{
    TempFile temp;
    if (!temp.create(path) || !temp.rewrite(cached.data) || !temp.commit(path)) {
        _fail(JXOError(kJXOCocoaErrorDomain, JXOErrorCannotCreateDestination,
                       "Unable to create destination file for writing"));
        return;
    }
    EasyHTTPURLResponse const response = cached.response;
    EasyURLCopyResult result;
    result.path = path;
    result.length = cached.data.size();
    result.statusCode = response.statusCode;
    result.fromCache = true;
    // All three reports go in one closure, so they run back to back in this order. The response
    // comes first because it sets the size that progress needs.
    _post([response, result](EasyURLCopyNotifyDelegate& recipient) {
        recipient.notifyResponse(response);
        recipient.notifyProgress(result.length);
        recipient.notifyRequestComplete(result);
    });
}

void EasyURLCopyOperation::main()
{
    std::string const path = EasyURLCopyPathFromURL(mRecipient->dstURLString());
    // The planner gets the address of the recipient's flag, so a cancel can be seen while it is
    // still working.
    EasyURLPlannedRequest plan = EasyURLPlanRequest(mRecipient->srcURLString(), mOptions, &mRecipient->cancelled);
    if (plan.step == EasyURLPlannedRequest::BadAddress) {
        _fail(JXOError(kJXODownloadErrorDomain, JXOErrorBadAddress, "Only http and https addresses are copied"));
        return;
    }
    // Both cases end without any report to the delegate. A bad address is tested before this, so
    // it is still reported.
    if (isCancelled() || plan.step == EasyURLPlannedRequest::NoAnswer) {
        return;
    }
    if (plan.step == EasyURLPlannedRequest::Cached) {
        _deliverCached(plan.cached, path);
        return;
    }
    // These refer into the local plan, which therefore has to live until main returns.
    Services::HttpTransfer::Request const& request = plan.transfer;
    EasyURLRequest const& cacheRequest = plan.cacheRequest;
    std::shared_ptr<EasyCache> const& cache = plan.cache;

    // A copy larger than the destination's file system can hold is never started.
    uint64_t freeBytes = 0;
    bool const knowsFreeSpace = Services::freeBytesAt(folderOf(path), freeBytes);
    // An expected size of 0 means unknown and passes, as 0 is never larger than the free space.
    // When the free space cannot be read the test is skipped.
    if (knowsFreeSpace && mOptions.expectedSize > freeBytes) {
        _fail(JXOError(kJXOCocoaErrorDomain, JXOErrorNoSpace, "The file does not fit on the device"));
        return;
    }

    TempFile temp;
    if (!temp.create(path)) {
        _fail(JXOError(kJXOCocoaErrorDomain, JXOErrorCannotCreateDestination,
                       "Unable to create destination file for writing"));
        return;
    }
    // The main thread may act on a failure at once (and look at the folder)
    // while this thread is still unwinding: the temporary goes first.
    auto failDropping = [&](JXOError const& error) {
        temp.drop();
        _fail(error);
    };

    // The callbacks below fill these locals by reference. The header callback sets the kept
    // response first, and the body callback decides by its status.
    EasyHTTPURLResponse kept;
    uint64_t written = 0;
    bool writeFailed = false;
    bool tooLarge = false;
    Services::HttpTransfer::Result const outcome = Services::HttpTransfer::perform(
        request,
        [&](Services::HttpResponse const& response) {
            kept = EasyHTTPURLResponse::fromHttpResponse(response);
            // This catches a size the caller did not know beforehand. The length is tested as
            // positive before the cast, because -1 would turn into the largest 64-bit number and
            // look too big. The header callback returns nothing, so the flag makes the body
            // callback refuse the first piece.
            tooLarge = knowsFreeSpace && response.expectedContentLength > 0 &&
                       static_cast<uint64_t>(response.expectedContentLength) > freeBytes;
            // Only a body that will be kept is announced: a 304 is answered from
            // the cache below, an error status ends as a failure.
            if (response.statusCode >= 200 && response.statusCode < 300) {
                // The closure needs its own copy, because it may run after main and its locals are
                // gone.
                EasyHTTPURLResponse const announced = kept;
                _post([announced](EasyURLCopyNotifyDelegate& recipient) { recipient.notifyResponse(announced); });
            }
        },
        [&](char const* bytes, std::size_t length) {
            if (kept.statusCode < 200 || kept.statusCode >= 300) {
                return true;  // an error page is read to the end and dropped
            }
            if (tooLarge) {
                return false;
            }
            if (!temp.write(bytes, length)) {
                // Returning false only ends the transfer as failed; this flag lets the code below
                // tell a disk error from a network error.
                writeFailed = true;
                return false;
            }
            written += length;
            if (kept.expectedContentLength > 0) {
                // The count is captured by value, so each report shows the total at its own moment
                // and not a later one.
                uint64_t const soFar = written;
                _post([soFar](EasyURLCopyNotifyDelegate& recipient) { recipient.notifyProgress(soFar); });
            }
            return true;
        });

    // Tested before the failure branch, so a cancelled transfer is not reported as an error.
    if (outcome.outcome == Services::HttpTransfer::Cancelled || isCancelled()) {
        return;  // no call of any kind; the temporary file goes with `temp`
    }
    if (outcome.outcome == Services::HttpTransfer::Failed) {
        if (tooLarge) {
            failDropping(JXOError(kJXOCocoaErrorDomain, JXOErrorNoSpace, "The file does not fit on the device"));
        } else if (writeFailed) {
            failDropping(JXOError(kJXOCocoaErrorDomain, JXOErrorCannotCreateDestination,
                                  "Unable to create destination file for writing"));
        } else {
            failDropping(JXOError(kEasyURLErrorDomain, outcome.errorCode, outcome.errorText));
        }
        return;
    }

    bool fromCache = false;
    if (kept.statusCode == 304) {
        EasyCachedURLResponse cached;
        // The lookup ignores age because the server has just confirmed the entry; the ordinary
        // lookup would refuse one older than the age limit, 300 seconds by default.
        if (!cache || !cache->cachedResponseForRequestIgnoringTimeout(cacheRequest, cached) ||
            !temp.rewrite(cached.data)) {
            failDropping(JXOError(kEasyHTTPErrorDomain, 304, "Not modified, and nothing cached to answer with"));
            return;
        }
        // Restarts the entry's age, so the next request can count it as fresh.
        cache->touchRequest(cacheRequest);
        // Takes the place of the transferred count, so the size check below and the reported
        // length refer to the cached body.
        written = cached.data.size();
        fromCache = true;
        EasyHTTPURLResponse const announced = cached.response;
        _post([announced](EasyURLCopyNotifyDelegate& recipient) { recipient.notifyResponse(announced); });
    } else if (kept.statusCode < 200 || kept.statusCode >= 300) {
        char text[64];
        std::snprintf(text, sizeof text, "The server answered with status %d", kept.statusCode);
        // The HTTP status doubles as the error code, so a 404 arrives as code 404 in the HTTP
        // error domain.
        failDropping(JXOError(kEasyHTTPErrorDomain, kept.statusCode, text));
        return;
    }

    // An expected size of 0 turns the check off. A body taken from the cache after a 304 has to
    // pass it as well.
    if (mOptions.expectedSize > 0 && written != mOptions.expectedSize) {
        char text[128];
        std::snprintf(text, sizeof text, "Expected %llu bytes, received %llu",
                      static_cast<unsigned long long>(mOptions.expectedSize), static_cast<unsigned long long>(written));
        failDropping(JXOError(kJXODownloadErrorDomain, JXOErrorSizeMismatch, text));
        return;
    }
    if (!mOptions.expectedSHA256.empty()) {
        std::string digest;
        // The digest is taken from the temporary before the rename, so a mismatch leaves the
        // destination untouched. The comparison is exact text, so the expected digest has to be
        // written the way sha256OfFile writes it.
        if (!Services::sha256OfFile(temp.path, digest) || digest != mOptions.expectedSHA256) {
            failDropping(JXOError(kJXODownloadErrorDomain, JXOErrorDigestMismatch,
                                  "The downloaded file does not match its digest"));
            return;
        }
    }
    if (!temp.commit(path)) {
        _fail(JXOError(kJXOCocoaErrorDomain, JXOErrorCannotCreateDestination,
                       "Unable to create destination file for writing"));
        return;
    }

    // A fresh 200 answer of a cached request is kept for the next one.
    if (!fromCache && kept.statusCode == 200 && cache && mOptions.cacheBehavior == EasyURLCacheUse &&
        written < cache->memoryCapacity()) {
        // Reached only when the body is smaller than the memory capacity: with 1000, a body of 999
        // bytes is kept and one of 1000 is not. With the shared cache's initial capacity of 0
        // nothing is kept.
        EasyCachedURLResponse entry;
        entry.response = kept;
        entry.storagePolicy = EasyCacheStorageAllowed;
        // The body went to disk piece by piece and was never held whole, so it is read back from
        // the finished file. If that fails, the copy still counts as complete and is merely not
        // cached.
        if (Services::readFileLimited(path, cache->memoryCapacity(), entry.data)) {
            cache->storeCachedResponse(entry, cacheRequest);
        }
    }

    EasyURLCopyResult result;
    result.path = path;
    result.length = written;
    result.statusCode = kept.statusCode;
    result.fromCache = fromCache;
    if (fromCache) {
        // The body callback posts no progress for a 304, so the cached length is reported once
        // here, after its response and before completion.
        _post([result](EasyURLCopyNotifyDelegate& recipient) { recipient.notifyProgress(result.length); });
    }
    _post([result](EasyURLCopyNotifyDelegate& recipient) { recipient.notifyRequestComplete(result); });
}

// ---- the copier

EasyURLCopy* EasyURLCopy::sharedCopier()
{
    // Never destroyed: its threads may still run while the program exits.
    static EasyURLCopy* const instance = []() {
        // The cache is installed before the first copier exists, so no operation can be planned
        // ahead of it. The static initialiser runs once, even when several threads call at the
        // same time.
        EasyCache::initCache();
        return new EasyURLCopy();
    }();
    return instance;
}

EasyURLCopy::EasyURLCopy() : EasyURLQueue("EasyURLCopy") {}

// The other startDownloading forms end up here. Recipient and operation are made anew for each
// call, so cancelling one copy does not silence another with the same delegate.
void EasyURLCopy::startDownloading(std::string const& source, std::string const& destination,
                                   std::shared_ptr<EasyURLCopyNotifyProtocol> const& delegate, Request const& request)
{
    std::shared_ptr<EasyURLCopyNotifyDelegate> recipient =
        std::make_shared<EasyURLCopyNotifyDelegate>(delegate, source, destination, request.tag);
    EasyURLCopyOperation::Options options;
    options.headers = request.headers;
    options.cacheBehavior = request.noCache ? EasyURLCacheNone : EasyURLCacheUse;
    options.expectedSize = request.expectedSize;
    options.expectedSHA256 = request.expectedSHA256;
    options.maxBytes = request.maxBytes;
    options.secureOnly = request.secureOnly;
    _identify(options);
    std::shared_ptr<EasyURLCopyOperation> operation = std::make_shared<EasyURLCopyOperation>(recipient, options);
    if (request.highPriority) {
        // Set before the operation is queued, so that it enters the queue with its priority
        // already in place.
        operation->setQueuePriority(Services::Operation::PriorityVeryHigh);
    }
    mQueue.addOperation(operation);
}

void EasyURLCopy::startDownloading(std::string const& source, std::string const& destination,
                                   std::shared_ptr<EasyURLCopyNotifyProtocol> const& delegate)
{
    startDownloading(source, destination, delegate, Request());
}

void EasyURLCopy::startDownloading(std::string const& source, std::string const& destination,
                                   std::shared_ptr<EasyURLCopyNotifyProtocol> const& delegate, bool noCache, int tag)
{
    Request request;
    request.noCache = noCache;
    request.tag = tag;
    startDownloading(source, destination, delegate, request);
}

void EasyURLCopy::startDownloadingOnlyFromCache(std::string const& source, std::string const& destination,
                                                std::shared_ptr<EasyURLCopyNotifyProtocol> const& delegate)
{
    std::shared_ptr<EasyURLCopyNotifyDelegate> recipient =
        std::make_shared<EasyURLCopyNotifyDelegate>(delegate, source, destination, 0);
    EasyURLCopyOperation::Options options;
    // Size, digest and priority keep their defaults, and the tag reported to the delegate is 0.
    options.cacheBehavior = EasyURLCacheOnlyCached;
    _identify(options);
    mQueue.addOperation(std::make_shared<EasyURLCopyOperation>(recipient, options));
}

void EasyURLCopy::cancelAllPendingDownloadsForDelegate(EasyURLCopyNotifyProtocol const* delegate)
{
    for (std::shared_ptr<Services::Operation> const& operation : mQueue.operations()) {
        EasyURLCopyOperation* copy = dynamic_cast<EasyURLCopyOperation*>(operation.get());
        // The delegate is compared by address only and not called, and operations of another type
        // are skipped. Every listed copy for that delegate is cancelled, not just the first.
        if (copy && copy->recipient()->delegate() == delegate) {
            copy->cancel();
        }
    }
}

void EasyURLCopy::cancelDownloadsFor(EasyURLCopyNotifyProtocol const* delegate)
{
    // Goes through the shared copier, which is created here if nothing has used it yet; copies
    // queued on another instance are not touched.
    sharedCopier()->cancelAllPendingDownloadsForDelegate(delegate);
}

