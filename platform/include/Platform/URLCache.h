// Platform::URLCache — our stand-in for the platform's shared URL cache: the
// answers of URL loads kept by address, in memory up to a memory capacity and
// as one file per answer in a folder on disk up to a disk capacity.
//
// A new answer goes into memory; the oldest answers leave memory for the disk
// folder to make room, and the oldest files leave the folder when it is full.
// An answer larger than a tier's capacity skips that tier. Lookups look in
// memory, then on disk. The disk folder is made when the first file is
// written; its files are written through FileWriter below the folder given
// as the trusted base, so a link planted there is never followed, and a file
// that does not read back as an answer for its address is a miss.
//
// One cache at a time is the shared one (none until a caller installs one).
// Whether the platform offers an answer to its cache at all is
// proposesCaching's rule.
//
// Thread: any; every member takes the cache's lock. Failures of the file
// system leave the answer uncached (the reason is kept in lastError()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// One file of a cache folder.
struct CacheFile {
    std::string name;
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds since the epoch
};

// The plain files of the open cache folder `folder`, oldest first (by
// modification time, then by name): what a response cache goes by when it
// counts its disk use and makes room. Links, folders and names starting with
// '.' (files still being written) are left out; a file whose attributes
// cannot be read is left out too and named, with the reason, in `unreadable`.
std::vector<CacheFile> cacheFolderFiles(int folder,
                                        std::vector<std::pair<std::string, std::string>>* unreadable = nullptr);

struct CachedURLResponse {
    std::string url;
    int statusCode = 0;
    std::map<std::string, std::string> headers;
    std::string data;
};

class URLCache {
public:
    // Capacities in bytes of answer bodies; the files live in `folder` (its
    // last name is made on first use) below the existing folder `base`.
    URLCache(size_t memoryCapacity, size_t diskCapacity, std::string const& base, std::string const& folder);
    URLCache(URLCache const&) = delete;
    URLCache& operator=(URLCache const&) = delete;

    size_t memoryCapacity() const { return mMemoryCapacity; }
    size_t diskCapacity() const { return mDiskCapacity; }
    // The disk folder's full path.
    std::string diskPath() const;

    // Keeps `response` under its address, replacing an older one.
    void storeCachedResponse(CachedURLResponse const& response);
    // The answer kept for `url` (memory first, then disk); false when none is.
    bool cachedResponseForURL(std::string const& url, CachedURLResponse& out);
    // Forgets every answer, in memory and on disk.
    void removeAllCachedResponses();
    // Body bytes held in memory; bytes of the files in the folder.
    size_t currentMemoryUsage() const;
    size_t currentDiskUsage() const;
    std::string lastError() const;

    // The platform's offer: a whole 200 answer whose "Cache-Control" does not
    // say "no-store" is offered to the cache.
    static bool proposesCaching(int statusCode, std::map<std::string, std::string> const& headers);

    // The shared cache, or null when none is installed.
    static std::shared_ptr<URLCache> sharedURLCache();
    static void setSharedURLCache(std::shared_ptr<URLCache> const& cache);

    // The file format (exposed for tests): a first line "URLCACHE1", the status
    // and the address lines, one "Name: value" line per header, an empty line, the body.
    static std::string encode(CachedURLResponse const& response);
    static bool decode(std::string const& bytes, CachedURLResponse& out);
    // The file name of an address inside the folder.
    static std::string fileNameFor(std::string const& url);

private:
    void _storeOnDiskLocked(CachedURLResponse const& response);
    size_t _diskUsageLocked() const;

    mutable std::mutex mMutex;
    size_t mMemoryCapacity;
    size_t mDiskCapacity;
    std::string mBase;
    std::string mFolder;
    std::vector<CachedURLResponse> mMemory;  // oldest first
    std::string mLastError;
};

}  // namespace Platform
