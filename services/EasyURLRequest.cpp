/*
 * Plans a request by passing it through a chain of early exits, so the first step that can settle
 * it decides the result. An unusable address leaves the plan at its default step, a kept answer
 * ends it as Cached, a cache-only request without one ends as NoAnswer, and whatever is left
 * becomes Fetch. The queue class beside it holds the identity strings that requests carry. Its
 * mutex guards just those strings, while calls on mQueue are made without it.
 */
#include "services/EasyURLRequest.h"

#include "services/Reachability.h"

#include <map>

EasyURLPlannedRequest EasyURLPlanRequest(std::string const& source, EasyURLRequestOptions const& options,
                                         std::atomic<bool> const* cancelled)
{
    EasyURLPlannedRequest plan;
    int port = 0;
    // The host comes back empty for anything but a well-formed http or https address. The plan
    // then keeps BadAddress and its transfer stays unfilled.
    std::string const host = Services::HttpTransfer::hostOf(source, &port);
    if (host.empty()) {
        return plan;
    }
    bool const offline =
        EasyReachability::sharedReachability()->remoteHostStatusForHostName(host + ":" + std::to_string(port)) ==
        NotReachable;

    Services::HttpTransfer::Request& request = plan.transfer;
    request.url = source;
    request.idleTimeoutSeconds = options.idleTimeoutSeconds;
    request.maxBytes = options.maxBytes;
    request.secureOnly = options.secureOnly;
    request.followRedirects = options.followRedirects;
    request.cancelled = cancelled;
    bool const defaultPort = (port == 80 && source.compare(0, 5, "http:") == 0) || port == 443;
    // Keys compare case-sensitively, so a caller's header replaces one of these three only when it
    // is spelled the same way. If the caller lists a name twice, the later value stays.
    std::map<std::string, std::string> headers;
    headers["Host"] = defaultPort ? host : host + ":" + std::to_string(port);
    headers["User-Agent"] = options.userAgent;
    headers["X-Application"] = options.applicationName;
    for (auto const& header : options.headers) {
        headers[header.first] = header.second;
    }
    // Copied before the conditional headers are added below, so both cache look-ups see the same
    // plain request.
    plan.cacheRequest.url = source;
    plan.cacheRequest.headers = headers;

    plan.cache = EasyCache::sharedURLCache();
    if (plan.cache && options.cacheBehavior != EasyURLCacheNone) {
        // An unreachable host, or a cache-only request, takes an answer of any age.
        bool const anyAge = offline || options.cacheBehavior == EasyURLCacheOnlyCached;
        bool const found = anyAge ? plan.cache->cachedResponseForRequestIgnoringTimeout(plan.cacheRequest, plan.cached)
                                  : plan.cache->cachedResponseForRequest(plan.cacheRequest, plan.cached);
        if (found) {
            plan.step = EasyURLPlannedRequest::Cached;
            return plan;
        }
    }
    if (options.cacheBehavior == EasyURLCacheOnlyCached) {
        plan.step = EasyURLPlannedRequest::NoAnswer;
        return plan;
    }
    // With this behaviour the look-up above found nothing usable. A second one that ignores age
    // may still supply validators, so the server can confirm the old answer instead of sending it
    // again.
    if (options.cacheBehavior == EasyURLCacheUse) {
        EasyCachedURLResponse stale;
        if (plan.cache && plan.cache->cachedResponseForRequestIgnoringTimeout(plan.cacheRequest, stale)) {
            std::string const etag = stale.response.headerValue("Etag");
            std::string const modified = stale.response.headerValue("Last-Modified");
            if (!etag.empty()) {
                headers["If-None-Match"] = etag;
            }
            if (!modified.empty()) {
                headers["If-Modified-Since"] = modified;
            }
        }
        request.acceptGzip = true;
    }
    // The list is filled last because the validators had to be in the map first.
    for (auto const& header : headers) {
        request.headers.emplace_back(header.first, header.second);
    }
    // An unreachable host with nothing kept also ends here, so the transfer is still tried.
    plan.step = EasyURLPlannedRequest::Fetch;
    return plan;
}

EasyURLQueue::EasyURLQueue(char const* name)
    : mQueue(name, 3), mUserAgent("Mozilla/5.0 (iPhone; U; CPU like Mac OS X; en)"), mApplicationName("iPhone App")
{
}

// Overwrites whatever identity the caller had put in the options.
void EasyURLQueue::_identify(EasyURLRequestOptions& options) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    options.userAgent = mUserAgent;
    options.applicationName = mApplicationName;
}

unsigned EasyURLQueue::maxConnections() const
{
    return static_cast<unsigned>(mQueue.maxConcurrentOperationCount());
}

void EasyURLQueue::setMaxConnections(unsigned connections)
{
    mQueue.setMaxConcurrentOperationCount(static_cast<int>(connections));
}

unsigned EasyURLQueue::currentlyDownloading() const
{
    return static_cast<unsigned>(mQueue.operationCount());
}

std::string EasyURLQueue::userAgent() const
{
    // The returned copy is made while the lock is held, so a later setter cannot change it.
    std::lock_guard<std::mutex> lock(mMutex);
    return mUserAgent;
}

void EasyURLQueue::setUserAgent(std::string const& agent)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mUserAgent = agent;
}

std::string EasyURLQueue::applicationName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mApplicationName;
}

void EasyURLQueue::setApplicationName(std::string const& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mApplicationName = name;
}

void EasyURLQueue::cancelAllPendingDownloads()
{
    mQueue.cancelAllOperations();
}

void EasyURLQueue::waitUntilIdle()
{
    mQueue.waitUntilAllOperationsAreFinished();
}
