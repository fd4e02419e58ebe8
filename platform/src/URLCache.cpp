/*
 * Keeps URL answers in two layers: a list in memory, ordered by time of storing, and a folder with
 * one file per address. Storing goes to memory first, and the oldest answers move to disk when
 * bodies exceed the memory capacity; the disk layer in turn deletes its oldest files. A lookup
 * tries memory, then disk. One mutex per cache guards both layers, while the process-wide shared
 * cache has a mutex of its own.
 */
#include "Platform/URLCache.h"

#include "Platform/FileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <tuple>

namespace Platform {

namespace {

// First line of each file; decode refuses any other, so changing it makes existing files
// unreadable.
char const* const kMagic = "URLCACHE1";
// A cache file larger than this is not an answer the cache wrote.
size_t const kMaxFileBytes = 64u * 1024u * 1024u;

std::shared_ptr<URLCache>& sharedSlot()
{
    static std::shared_ptr<URLCache> slot;
    return slot;
}

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool plainText(std::string const& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; });
}

}  // namespace

// Lists regular files, oldest first and by name when times are equal, which lets callers evict
// from the front. Names starting with a dot, folders and links are left out.
std::vector<CacheFile> cacheFolderFiles(int folder, std::vector<std::pair<std::string, std::string>>* unreadable)
{
    std::vector<CacheFile> files;
    // closedir closes the descriptor it was given, so a duplicate is handed over and the caller's
    // folder stays open.
    int const listing = dup(folder);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) {
            close(listing);
        }
        return files;
    }
    // A duplicate shares its read position with the original, so an earlier listing could have
    // left it at the end.
    rewinddir(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        struct stat info;
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (unreadable) {
                unreadable->emplace_back(entry->d_name, std::strerror(errno));
            }
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            continue;
        }
        int64_t const modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        files.push_back(CacheFile{entry->d_name, static_cast<uint64_t>(info.st_size), modified});
    }
    closedir(dir);
    std::sort(files.begin(), files.end(), [](CacheFile const& a, CacheFile const& b) {
        return std::tie(a.modified, a.name) < std::tie(b.modified, b.name);
    });
    return files;
}

URLCache::URLCache(size_t memoryCapacity, size_t diskCapacity, std::string const& base, std::string const& folder)
    : mMemoryCapacity(memoryCapacity), mDiskCapacity(diskCapacity), mBase(base), mFolder(folder)
{
}

std::string URLCache::diskPath() const { return mBase + "/" + mFolder; }

// Names and values are lowered first, so Cache-Control: No-Store is recognised in whatever case it
// arrives.
bool URLCache::proposesCaching(int statusCode, std::map<std::string, std::string> const& headers)
{
    if (statusCode != 200) {
        return false;
    }
    for (auto const& header : headers) {
        std::string name = header.first;
        std::string value = header.second;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "cache-control" && value.find("no-store") != std::string::npos) {
            return false;
        }
    }
    return true;
}

// Changing either number renames the files and orphans stored answers. Sixteen hex digits and the
// closing zero fill the 17 bytes.
std::string URLCache::fileNameFor(std::string const& url)
{
    // FNV-1a, 64 bits: a stable name of plain hex digits whatever the address holds.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : url) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char name[17];
    std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// Writes the magic, status and address on a line each, then headers, an empty line and the raw
// body, which may itself hold line breaks.
std::string URLCache::encode(CachedURLResponse const& response)
{
    std::string bytes = std::string(kMagic) + "\n" + std::to_string(response.statusCode) + "\n" + response.url + "\n";
    for (auto const& header : response.headers) {
        bytes += header.first + ": " + header.second + "\n";
    }
    return bytes + "\n" + response.data;
}

// Reverses encode and writes to out only when the whole header part is valid. The body is whatever
// follows the empty line, possibly nothing.
bool URLCache::decode(std::string const& bytes, CachedURLResponse& out)
{
    size_t at = 0;
    auto line = [&](std::string& text) {
        size_t const end = bytes.find('\n', at);
        if (end == std::string::npos) {
            return false;
        }
        text = bytes.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string magic;
    std::string status;
    CachedURLResponse response;
    // At most three digits are let through, so std::stoi below can neither throw nor overflow.
    if (!line(magic) || magic != kMagic || !line(status) || status.empty() || status.size() > 3 ||
        status.find_first_not_of("0123456789") != std::string::npos || !line(response.url)) {
        return false;
    }
    response.statusCode = std::stoi(status);
    // Header lines up to an empty line; a file cut short before it is no answer.
    for (std::string header;;) {
        if (!line(header)) {
            return false;
        }
        if (header.empty()) {
            break;
        }
        size_t const colon = header.find(": ");
        if (colon == std::string::npos || colon == 0) {
            return false;
        }
        response.headers[header.substr(0, colon)] = header.substr(colon + 2);
    }
    response.data = bytes.substr(at);
    out = response;
    return true;
}

// Texts that would break the line format are refused before anything changes: a line break would
// end a field early, and a header name holding a colon and space would be split in the wrong
// place.
void URLCache::storeCachedResponse(CachedURLResponse const& response)
{
    if (!plainText(response.url)) {
        return;
    }
    for (auto const& header : response.headers) {
        if (!plainText(header.first) || !plainText(header.second) || header.first.find(": ") != std::string::npos) {
            return;
        }
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mMemory.erase(std::remove_if(mMemory.begin(), mMemory.end(),
                                 [&response](CachedURLResponse const& kept) { return kept.url == response.url; }),
                  mMemory.end());
    if (response.data.size() > mMemoryCapacity) {
        _storeOnDiskLocked(response);
        return;
    }
    mMemory.push_back(response);
    size_t used = 0;
    for (CachedURLResponse const& kept : mMemory) {
        used += kept.data.size();
    }
    // The oldest make room, moving on to the disk.
    while (used > mMemoryCapacity && !mMemory.empty()) {
        // With capacity 100 and bodies of 60, 30 and a new 40, the total is 130; moving the 60 to
        // disk leaves 70 and the loop stops.
        used -= mMemory.front().data.size();
        _storeOnDiskLocked(mMemory.front());
        mMemory.erase(mMemory.begin());
    }
}

// The caller must hold mMutex. The capacity applies to the encoded size, headers included, not
// just the body.
void URLCache::_storeOnDiskLocked(CachedURLResponse const& response)
{
    std::string const bytes = encode(response);
    if (bytes.size() > mDiskCapacity) {
        return;
    }
    int const folder = openFolderBelow(mBase, mFolder, true, &mLastError, 0700);
    if (folder < 0) {
        return;
    }
    std::string const name = fileNameFor(response.url);
    std::vector<CacheFile> const entries = cacheFolderFiles(folder);
    size_t used = 0;
    for (CacheFile const& entry : entries) {
        // A file of the same name is about to be replaced, so its size does not count against the
        // room needed.
        used += entry.name == name ? 0 : entry.size;
    }
    for (CacheFile const& entry : entries) {
        if (used + bytes.size() <= mDiskCapacity) {
            break;
        }
        // Only a successful delete frees room. With capacity 100, files of 50 and 30 and 40 new
        // bytes, removing the 50 leaves 70 in total.
        if (entry.name != name && unlinkat(folder, entry.name.c_str(), 0) == 0) {
            used -= entry.size;
        }
    }
    close(folder);
    if (used + bytes.size() <= mDiskCapacity) {
        writeFileBelow(mBase, mFolder + "/" + name, bytes, &mLastError, 0600);
    }
}

// Disk hits are not moved back into memory. On a miss out stays untouched.
bool URLCache::cachedResponseForURL(std::string const& url, CachedURLResponse& out)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mMemory.rbegin(); it != mMemory.rend(); ++it) {
        if (it->url == url) {
            out = *it;
            return true;
        }
    }
    int const folder = openFolderBelow(mBase, mFolder, false);
    if (folder < 0) {
        return false;
    }
    int const file = openat(folder, fileNameFor(url).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    close(folder);
    if (file < 0) {
        return false;
    }
    std::string bytes;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(file, buffer, sizeof(buffer))) > 0 && bytes.size() <= kMaxFileBytes) {
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(file);
    CachedURLResponse response;
    // The address inside the file is compared because two addresses can hash to the same name.
    if (got < 0 || bytes.size() > kMaxFileBytes || !decode(bytes, response) || response.url != url) {
        return false;
    }
    out = response;
    return true;
}

// Removes what cacheFolderFiles lists, so dot files, subfolders and the folder itself stay.
void URLCache::removeAllCachedResponses()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMemory.clear();
    int const folder = openFolderBelow(mBase, mFolder, false);
    if (folder < 0) {
        return;
    }
    for (CacheFile const& entry : cacheFolderFiles(folder)) {
        unlinkat(folder, entry.name.c_str(), 0);
    }
    close(folder);
}

size_t URLCache::currentMemoryUsage() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    size_t used = 0;
    for (CachedURLResponse const& kept : mMemory) {
        used += kept.data.size();
    }
    return used;
}

size_t URLCache::currentDiskUsage() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return _diskUsageLocked();
}

// Expects mMutex to be held already, since locking a std::mutex twice on one thread is undefined.
size_t URLCache::_diskUsageLocked() const
{
    int const folder = openFolderBelow(mBase, mFolder, false);
    if (folder < 0) {
        return 0;
    }
    size_t used = 0;
    for (CacheFile const& entry : cacheFolderFiles(folder)) {
        used += entry.size;
    }
    close(folder);
    return used;
}

std::string URLCache::lastError() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastError;
}

// Returns its own shared_ptr, so a cache replaced meanwhile lives on until its last holder lets
// go. It is null until one is set.
std::shared_ptr<URLCache> URLCache::sharedURLCache()
{
    std::lock_guard<std::mutex> lock(sharedMutex());
    return sharedSlot();
}

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> const& cache)
{
    std::lock_guard<std::mutex> lock(sharedMutex());
    sharedSlot() = cache;
}

}  // namespace Platform
