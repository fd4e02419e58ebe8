// What the two background request families (EasyURLCopy into files,
// EasyURLDownloader into memory) do alike before any byte arrives: read the
// source's host, ask the shared EasyReachability whether it answers, build
// the request headers ("Host", "User-Agent", "X-Application", then the
// caller's, which may replace them), let the shared EasyCache answer, and
// make a conditional request ("If-None-Match", "If-Modified-Since", gzip)
// when a stale answer is kept.
//
// Thread: the operations' worker threads. Nothing throws.
#pragma once

#include "services/EasyCache.h"
#include "services/HttpTransfer.h"
#include "services/OperationQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Cache behaviours of a request.
enum EasyURLCacheBehavior {
    EasyURLCacheUse = 0,        // a fresh cached answer, else a conditional request
    EasyURLCacheNone = 1,       // always request
    EasyURLCacheOnlyCached = 2, // a cached answer of any age, else nothing at all
};

// What both families let the caller set on one request.
struct EasyURLRequestOptions {
    Services::HeaderList headers;   // extra request headers
    int cacheBehavior = EasyURLCacheUse;
    uint64_t maxBytes = 1024ull * 1024 * 1024;
    bool secureOnly = false;        // see HttpTransfer::Request::secureOnly
    bool followRedirects = true;    // see HttpTransfer::Request::followRedirects
    long idleTimeoutSeconds = 10;
    std::string userAgent;
    std::string applicationName;
};

// A request ready to go, and the cache's view of it.
struct EasyURLPlannedRequest {
    enum Step {
        BadAddress,  // not an http or https address: nothing was asked
        Cached,      // `cached` answers it; no transfer
        NoAnswer,    // cache-only and nothing cached: end without any call
        Fetch,       // send `transfer`
    };
    Step step = BadAddress;
    Services::HttpTransfer::Request transfer;
    EasyURLRequest cacheRequest;
    EasyCachedURLResponse cached;
    std::shared_ptr<EasyCache> cache;  // the shared cache when the request was planned
};

// Plans the request for `source`; `cancelled` goes into the transfer.
EasyURLPlannedRequest EasyURLPlanRequest(std::string const& source, EasyURLRequestOptions const& options,
                                         std::atomic<bool> const* cancelled);

// The operation queue of one family (width 3 by default) and the identity its
// requests carry. Thread: any.
class EasyURLQueue {
public:
    unsigned maxConnections() const;
    void setMaxConnections(unsigned connections);
    // Operations waiting or running, and whether there are any.
    unsigned currentlyDownloading() const;
    bool isOperating() const { return currentlyDownloading() > 0; }

    // "Mozilla/5.0 (iPhone; U; CPU like Mac OS X; en)" and "iPhone App" by default.
    std::string userAgent() const;
    void setUserAgent(std::string const& agent);
    std::string applicationName() const;
    void setApplicationName(std::string const& name);

    void cancelAllPendingDownloads();
    // Waits until nothing waits or runs (tests).
    void waitUntilIdle();

protected:
    explicit EasyURLQueue(char const* name);
    // Sets the identity fields of `options` from this queue's.
    void _identify(EasyURLRequestOptions& options) const;

    Services::OperationQueue mQueue;

private:
    mutable std::mutex mMutex;
    std::string mUserAgent;
    std::string mApplicationName;
};
