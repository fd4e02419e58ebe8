// EasyCache — the response cache of the services' URL loading: responses kept
// in a memory list and, when they spill or are flushed, one file per response
// in a cache folder, keyed by an MD5 text of the request, with an age limit,
// a size limit per tier, eviction and statistics.
//
// The URL copier installs one shared instance with both capacities 0, so by
// default nothing is stored and a lookup only finds files an earlier run left.
// Other capacities make both tiers work as described at each member.
//
// Every cached response carries in its user info kEasyCacheKey (its key) and
// kEasyCacheTimeKey (when it was stored or last confirmed, seconds since the
// epoch as text). A cache file holds one response in CBOR with the members
// "D" (body bytes), "RU" (URL), "RM" (MIME type), "RE" (expected length), "RN"
// (text encoding), "RH" (header fields), "RS" (status), "U" (user info) and
// "S" (storage policy); a file that does not decode is a miss. The folder is
// read as the platform's URL cache reads its own (Platform::cacheFolderFiles):
// plain files only, oldest first; a link there is neither counted nor removed.
//
// Thread: every member may be called from any thread; the memory list and the
// folder each have their own lock and the counters are atomic. Failures of the
// file system are logged and give the neutral result.
#pragma once

#include "services/HttpTransfer.h"

#include "Platform/URLCache.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern char const* const kEasyCacheKey;      // "___EASYCACHEKEY"
extern char const* const kEasyCacheTimeKey;  // "___EASYCACHEKEYTIME"
extern char const* const kURLCacheDir;       // "easycache"

// A request as far as the cache cares: its address, method, headers (kept
// sorted by name) and body.
struct EasyURLRequest {
    std::string url;
    std::string method = "GET";
    std::map<std::string, std::string> headers;
    std::string body;
};

// An HTTP response rebuilt from the network or from a cache file.
struct EasyHTTPURLResponse {
    std::string url;
    std::string mimeType;
    int64_t expectedContentLength = -1;
    std::string textEncodingName;
    std::map<std::string, std::string> headerFields;
    int statusCode = 0;

    EasyHTTPURLResponse() {}
    EasyHTTPURLResponse(std::string const& responseURL, std::string const& mime, int64_t expectedLength,
                        std::string const& encoding, std::map<std::string, std::string> const& headers, int status);
    // From a transfer's answer (a repeated header keeps its last value).
    static EasyHTTPURLResponse fromHttpResponse(Services::HttpResponse const& response);

    std::map<std::string, std::string> const& allHeaderFields() const { return headerFields; }
    // A header's value by case-insensitive name; empty when absent.
    std::string headerValue(std::string const& name) const;
};

// Where a response may be kept.
enum EasyCacheStoragePolicy { EasyCacheStorageAllowed = 0, EasyCacheStorageAllowedInMemoryOnly = 1, EasyCacheStorageNotAllowed = 2 };

struct EasyCachedURLResponse {
    EasyHTTPURLResponse response;
    std::string data;
    std::map<std::string, std::string> userInfo;
    int storagePolicy = EasyCacheStorageAllowed;

    // The user-info key, or "" when it has none.
    std::string cacheKey() const;
};

class EasyCache {
public:
    struct Stats {
        uint32_t memoryHits, memoryMisses, diskHits, diskMisses, totalHits, totalMisses, memoryFlushes,
            memoryDeletions, fileDeletions;
    };

    // Installs a new cache with both capacities 0 over "<caches>/easycache" as
    // the shared URL cache; acts once per run (later calls do nothing). The
    // caches folder is setCachesFolder's, else JXOBackendSettings' (which the
    // program puts in the user's folder). Nothing is made on disk here.
    static void initCache();
    static void setCachesFolder(std::string const& folder);
    // The shared cache, or null when none is installed (or a plain one replaced it).
    static std::shared_ptr<EasyCache> sharedURLCache();
    static void setSharedURLCache(std::shared_ptr<EasyCache> const& cache);
    // Forgets the shared cache and lets initCache act again.
    static void resetForTests();

    // Seconds since the epoch; tests may replace the clock (empty = the system's).
    static double now();
    static void setClockForTests(std::function<double()> clock);

    // Stores the folder and sets both capacities through their setters (0
    // leaves them at 0 here); age limit 300 s; no auto-flush. The folder is
    // made only when the first cache file is written; until then it counts as empty.
    EasyCache(uint32_t memoryCapacity, uint32_t diskCapacity, std::string const& diskPath);
    // Flushes the memory tier to disk when autoFlushToDisk is set.
    ~EasyCache();
    EasyCache(EasyCache const&) = delete;
    EasyCache& operator=(EasyCache const&) = delete;

    // The key: MD5 of "URL-METHOD", then "-Name-MD5(value)" for every header in
    // name order except If-None-Match, If-Modified-Since and Accept-Encoding,
    // then "-MD5(body)" for a non-empty body.
    static std::string keyForRequest(EasyURLRequest const& request);

    // 0 is ignored. Shrinking the disk clears disk by the difference; shrinking
    // memory flushes it to disk (auto-flush) or drops the oldest by the difference.
    void setMemoryCapacity(uint32_t capacity);
    void setDiskCapacity(uint32_t capacity);
    uint32_t memoryCapacity() const { return mMemoryCacheSize.load(); }
    uint32_t diskCapacity() const { return mDiskCacheSize.load(); }
    // Sum of the body lengths in memory.
    uint64_t currentMemoryUsage() const;
    // Sum of the file sizes in the folder; UINT32_MAX when it cannot be listed.
    uint64_t currentDiskUsage() const;

    // Keeps a response (policies 0 and 1, in memory; disk files come from spills
    // and flushes). Responses from the refused advertising host are never kept.
    void storeCachedResponse(EasyCachedURLResponse const& response, EasyURLRequest const& request);
    // A copy of the cached response when there is one younger than the age limit.
    bool cachedResponseForRequest(EasyURLRequest const& request, EasyCachedURLResponse& out);
    // A copy of the cached response of any age (a disk hit is also kept in memory).
    bool cachedResponseForRequestIgnoringTimeout(EasyURLRequest const& request, EasyCachedURLResponse& out);
    void removeCachedResponseForRequest(EasyURLRequest const& request);
    void removeAllCachedResponses();
    // Stores the cached response again with its time set to now.
    void touchRequest(EasyURLRequest const& request);
    // Whether a GET of `url` without headers is cached in either tier.
    bool isAddressCached(std::string const& url);
    void printStats() const;
    // Writes every memory response to disk and empties the memory list.
    void flushCacheToDisk();
    bool autoFlushToDisk() const { return mAutoFlushToDisk.load(); }
    void setAutoFlushToDisk(bool flush) { mAutoFlushToDisk.store(flush); }

    double cacheTimeout() const { return mCacheTimeout.load(); }
    void setCacheTimeout(double seconds) { mCacheTimeout.store(seconds); }
    std::string const& cacheDir() const { return mCacheDir; }
    Stats stats() const;

    // The steps behind the operations above.
    bool responseFromMemoryCacheForKey(std::string const& key, EasyCachedURLResponse& out);
    bool responseFromDiskCacheForKey(std::string const& key, EasyCachedURLResponse& out);
    void storeResponseInMemory(EasyCachedURLResponse const& response, std::string const& key);
    void storeResponseInDisk(EasyCachedURLResponse const& response, std::string const& key);
    static std::string encodeResponse(EasyCachedURLResponse const& response);
    static bool decodeResponse(std::string const& bytes, EasyCachedURLResponse& out);
    // Takes the oldest responses whose bodies add up to `size` out of memory
    // into `cleared`; takes nothing when the whole list is smaller.
    void clearMemoryCacheForSize(uint64_t size, std::vector<EasyCachedURLResponse>& cleared);
    // Deletes the oldest files until `size` bytes are freed; false when they
    // cannot be (nothing deleted then) or a deletion failed.
    bool clearDiskCacheForSize(uint64_t size);
    bool canFitInMemory(uint64_t length) const;
    bool canFitInDisk(uint64_t length) const;

    // Responses from this host are never stored.
    static char const* const kRefusedHost;

private:
    std::string _filePathForKey(std::string const& key) const;
    // The cache folder opened without following a link; -1 (logged) when it cannot be listed.
    int _openCacheFolder() const;
    // Its files oldest first; the unreadable ones are logged and left out.
    static std::vector<Platform::CacheFile> _cacheFiles(int folder);

    std::atomic<uint32_t> mDiskCacheSize;
    std::atomic<uint32_t> mMemoryCacheSize;
    std::atomic<bool> mAutoFlushToDisk;
    std::string mCacheDir;
    mutable std::mutex mMemoryMutex;
    std::vector<EasyCachedURLResponse> mMemoryResponses;  // oldest insertion first
    mutable std::mutex mDiskMutex;
    std::atomic<uint32_t> mMemoryHits, mMemoryMisses, mDiskHits, mDiskMisses, mTotalHits, mTotalMisses,
        mMemoryFlushes, mMemoryDeletions, mFileDeletions;
    std::atomic<double> mCacheTimeout;
};

// Reads an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") as seconds since the
// epoch; false when it does not read.
bool parseHTTPDate(std::string const& text, double& seconds);
