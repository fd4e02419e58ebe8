/*
 * Keeps HTTP responses in two tiers, a list in memory and one CBOR file per entry on disk, both
 * searched by a digest of the request. A store goes to memory; the entries at the front of the
 * list spill to disk when a new one does not fit, and flushCacheToDisk() moves whatever is left. A
 * lookup tries memory, then disk, copies a disk hit back into memory, and only then judges its age
 * from the stamp in its userInfo. The process-wide instance, its folder and its clock share one
 * mutex, and setCachesFolder() has to come before initCache() to take effect. Each tier has its
 * own non-recursive mutex, so a method that locks one must be called with it released.
 */
#include "services/EasyCache.h"

#include "services/BackendSettings.h"
#include "services/Digest.h"
#include "services/SafeFiles.h"

#include "Ostra/Utilities/Logger.h"
#include "Platform/FileWriter.h"
#include "Platform/URLCache.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The key and the storing time travel inside the response's own userInfo under these names, so
// both survive a spill to disk and the way back.
char const* const kEasyCacheKey = "___EASYCACHEKEY";
char const* const kEasyCacheTimeKey = "___EASYCACHEKEYTIME";
char const* const kURLCacheDir = "easycache";
char const* const EasyCache::kRefusedHost = "ads.adserver.invalid";

namespace {

char const* const kTag = "EasyCache";
// A cache file bigger than this is not read back (the disk tier is far smaller).
uint64_t const kMaxCacheFileSize = 256ull * 1024 * 1024;

// State behind the static methods; every access after construction takes the mutex.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<EasyCache> cache;
    // Set at the start of initCache(), before the cache exists, so this being true does not mean
    // that cache is non-null.
    bool initialised = false;
    std::string cachesFolder;
    // Empty means the system clock.
    std::function<double()> clock;
};

// Allocated once and never deleted, so the static methods still work while other static objects
// are being destroyed at exit.
Shared& shared()
{
    static Shared* const instance = new Shared();
    return *instance;
}

// Six decimals keep microseconds: 1.5 becomes "1.500000". cachedResponseForRequest() reads the
// text back with strtod.
std::string timeText(double seconds)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", seconds);
    return buffer;
}

bool sameTextIgnoringCase(std::string const& a, std::string const& b)
{
    // The sizes are compared first because std::equal takes only the start of b and would
    // otherwise read past its end. The casts matter too: tolower is undefined for negative char
    // values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads a member of a decoded object only when it has the expected kind.
bool stringMember(nlohmann::json const& object, char const* key, std::string& out)
{
    auto const it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return false;
    }
    out = it->get_ref<std::string const&>();
    return true;
}

// Leaves out untouched and returns false when the member is missing or not an integer; a
// floating-point number counts as not an integer.
bool integerMember(nlohmann::json const& object, char const* key, int64_t& out)
{
    auto const it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return false;
    }
    // An unsigned value above INT64_MAX is clamped to it, since a plain cast would turn it
    // negative.
    out = it->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX))
                                   : it->get<int64_t>();
    return true;
}

// Adds to the map instead of replacing it, and skips values that are not strings, so one bad entry
// does not cost the others.
void stringMapMember(nlohmann::json const& object, char const* key, std::map<std::string, std::string>& out)
{
    auto const it = object.find(key);
    if (it == object.end() || !it->is_object()) {
        return;
    }
    for (auto entry = it->begin(); entry != it->end(); ++entry) {
        if (entry.value().is_string()) {
            out[entry.key()] = entry.value().get_ref<std::string const&>();
        }
    }
}

}  // namespace

// ---- responses

EasyHTTPURLResponse::EasyHTTPURLResponse(std::string const& responseURL, std::string const& mime,
                                         int64_t expectedLength, std::string const& encoding,
                                         std::map<std::string, std::string> const& headers, int status)
    : url(responseURL),
      mimeType(mime),
      expectedContentLength(expectedLength),
      textEncodingName(encoding),
      headerFields(headers),
      statusCode(status)
{
}

EasyHTTPURLResponse EasyHTTPURLResponse::fromHttpResponse(Services::HttpResponse const& response)
{
    std::map<std::string, std::string> headers;
    for (auto const& header : response.headers) {
        // When one name occurs twice the later value wins; names that differ only in case stay
        // separate entries.
        headers[header.first] = header.second;
    }
    return EasyHTTPURLResponse(response.url, response.mimeType, response.expectedContentLength,
                               response.textEncodingName, headers, static_cast<int>(response.statusCode));
}

// Scans all fields because header names are case-insensitive while the map's keys are not. A
// missing header and an empty one both give "".
std::string EasyHTTPURLResponse::headerValue(std::string const& name) const
{
    for (auto const& header : headerFields) {
        if (sameTextIgnoringCase(header.first, name)) {
            return header.second;
        }
    }
    return std::string();
}

// Empty means the response has not been keyed yet; storeCachedResponse() relies on this to decide
// whether to add a key and a stamp.
std::string EasyCachedURLResponse::cacheKey() const
{
    auto const it = userInfo.find(kEasyCacheKey);
    return it == userInfo.end() ? std::string() : it->second;
}

// Turns a date header into seconds since 1970: "Thu, 01 Jan 1970 00:05:00 GMT" gives 300. On
// failure seconds is left untouched.
bool parseHTTPDate(std::string const& text, double& seconds)
{
    struct tm parts;
    std::memset(&parts, 0, sizeof parts);
    char const* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S", &parts);
    if (!end) {
        return false;
    }
    while (*end == ' ') {
        ++end;
    }
    // A text that ends right after the time is taken as GMT as well; any other zone, such as
    // "EST", is refused rather than read with the wrong offset.
    if (std::strcmp(end, "GMT") != 0 && std::strcmp(end, "UTC") != 0 && *end != '\0') {
        return false;
    }
    // timegm reads the parts as UTC; mktime would apply the machine's own time zone.
    time_t const value = ::timegm(&parts);
    // The error value is also the second before 1970, so that single moment cannot be told from a
    // failure and is refused.
    if (value == static_cast<time_t>(-1)) {
        return false;
    }
    seconds = static_cast<double>(value);
    return true;
}

// ---- the shared cache and the clock

void EasyCache::initCache()
{
    // The first call builds the shared cache and later ones return at once, until resetForTests().
    // The lock is released while the folder is looked up and made, so sharedURLCache() can still
    // be null until the last step.
    Shared& s = shared();
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.initialised) {
            return;
        }
        s.initialised = true;
        folder = s.cachesFolder;
    }
    if (folder.empty()) {
        // The program's own caches folder (inside the user's folder), as the
        // backend's files use it.
        folder = JXOBackendSettings::shared().cachesFolder;
    }
    std::string const cacheFolder = (fs::path(folder) / kURLCacheDir).string();
    Platform::makeFolders(cacheFolder, nullptr);
    // Zero capacities mean that the new cache stores nothing until the owner sets them: any size
    // is >= 0, which is the refusal test in both tiers.
    std::shared_ptr<EasyCache> cache = std::make_shared<EasyCache>(0, 0, cacheFolder);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cache = cache;
}

// Only initCache() reads the folder, so a change after it has run has no effect on the existing
// cache. resetForTests() keeps the folder.
void EasyCache::setCachesFolder(std::string const& folder)
{
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().cachesFolder = folder;
}

std::shared_ptr<EasyCache> EasyCache::sharedURLCache()
{
    std::lock_guard<std::mutex> lock(shared().mutex);
    return shared().cache;
}

// Does not count as initialising: a first initCache() that comes later replaces the cache given
// here.
void EasyCache::setSharedURLCache(std::shared_ptr<EasyCache> const& cache)
{
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().cache = cache;
}

void EasyCache::resetForTests()
{
    // Declared before the lock so that it is destroyed after it: if this was the last owner, the
    // cache's destructor, which may write files, runs with the mutex free.
    std::shared_ptr<EasyCache> dropped;
    std::lock_guard<std::mutex> lock(shared().mutex);
    dropped.swap(shared().cache);
    shared().initialised = false;
    shared().clock = nullptr;
}

double EasyCache::now()
{
    // The clock is copied out and called without the lock, so a test's clock may itself use the
    // static methods without a deadlock.
    std::function<double()> clock;
    {
        std::lock_guard<std::mutex> lock(shared().mutex);
        clock = shared().clock;
    }
    if (clock) {
        return clock();
    }
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void EasyCache::setClockForTests(std::function<double()> clock)
{
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().clock = std::move(clock);
}

// ---- life cycle and capacities

EasyCache::EasyCache(uint32_t memoryCapacity, uint32_t diskCapacity, std::string const& diskPath)
    : mDiskCacheSize(0),
      mMemoryCacheSize(0),
      mAutoFlushToDisk(false),
      mCacheDir(diskPath),
      mMemoryHits(0),
      mMemoryMisses(0),
      mDiskHits(0),
      mDiskMisses(0),
      mTotalHits(0),
      mTotalMisses(0),
      mMemoryFlushes(0),
      mMemoryDeletions(0),
      mFileDeletions(0),
      mCacheTimeout(300.0)
{
    // The folder is made by the first file written into it, never before.
    setMemoryCapacity(memoryCapacity);
    setDiskCapacity(diskCapacity);
}

// Without auto flush, entries held only in memory are lost here.
EasyCache::~EasyCache()
{
    if (mAutoFlushToDisk.load()) {
        flushCacheToDisk();
    }
}

void EasyCache::setMemoryCapacity(uint32_t capacity)
{
    // Zero is ignored rather than taken as "no memory tier", which is why the constructor's zeros
    // leave the capacity at its initial 0.
    if (capacity == 0) {
        return;
    }
    uint32_t const previous = mMemoryCacheSize.exchange(capacity);
    if (capacity >= previous) {
        return;
    }
    // With auto flush a smaller capacity moves the whole tier to disk. Otherwise entries are
    // dropped from the front by the size of the cut: going from 1000 to 600 bytes drops at least
    // 400 bytes, or nothing when fewer are held.
    if (mAutoFlushToDisk.load()) {
        flushCacheToDisk();
    } else {
        std::vector<EasyCachedURLResponse> dropped;
        clearMemoryCacheForSize(previous - capacity, dropped);
    }
}

void EasyCache::setDiskCapacity(uint32_t capacity)
{
    if (capacity == 0) {
        return;
    }
    uint32_t const previous = mDiskCacheSize.exchange(capacity);
    if (capacity < previous) {
        clearDiskCacheForSize(previous - capacity);
    }
}

// Counts body bytes only; addresses, headers and userInfo are not part of the total. Takes the
// memory mutex, so a caller must not hold it.
uint64_t EasyCache::currentMemoryUsage() const
{
    std::lock_guard<std::mutex> lock(mMemoryMutex);
    uint64_t total = 0;
    for (EasyCachedURLResponse const& response : mMemoryResponses) {
        total += response.data.size();
    }
    return total;
}

// The caller closes the returned descriptor; a negative value means failure, already logged.
// O_NOFOLLOW makes the open fail when the cache folder itself is a symbolic link.
int EasyCache::_openCacheFolder() const
{
    int const folder = ::open(mCacheDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Could not get directory contents: %s\n",
                              std::strerror(errno));
    }
    return folder;
}

// Files are written once, by rename, so their modification time is when they
// were made: the listing's order is their creation order.
std::vector<Platform::CacheFile> EasyCache::_cacheFiles(int folder)
{
    std::vector<std::pair<std::string, std::string>> unreadable;
    std::vector<Platform::CacheFile> files = Platform::cacheFolderFiles(folder, &unreadable);
    for (auto const& file : unreadable) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Could not get file attributes for %s: %s\n",
                              file.first.c_str(), file.second.c_str());
    }
    return files;
}

// Adds up the files afresh at each call, so the figure follows what is on disk, but every check
// costs a folder listing.
uint64_t EasyCache::currentDiskUsage() const
{
    int const folder = _openCacheFolder();
    if (folder < 0) {
        return UINT32_MAX;  // counts as full
    }
    uint64_t total = 0;
    for (Platform::CacheFile const& file : _cacheFiles(folder)) {
        total += file.size;
    }
    ::close(folder);
    return total;
}

bool EasyCache::canFitInMemory(uint64_t length) const
{
    uint64_t const capacity = mMemoryCacheSize.load();
    uint64_t const usage = currentMemoryUsage();
    // The tier can stand above its capacity (a store that found too little to
    // clear), so compare before subtracting.
    return usage <= capacity && capacity - usage >= length;
}

// When the folder cannot be opened the usage is UINT32_MAX, so a body of one byte or more does not
// fit under any 32-bit capacity.
bool EasyCache::canFitInDisk(uint64_t length) const
{
    uint64_t const capacity = mDiskCacheSize.load();
    uint64_t const usage = currentDiskUsage();
    return usage <= capacity && capacity - usage >= length;
}

// ---- keys

std::string EasyCache::keyForRequest(EasyURLRequest const& request)
{
    // A GET of address U with no headers and no body is digested from "U-GET". Each header adds
    // its name and the digest of its value, in the order the request holds them, so a changed
    // order gives another key.
    std::string text = request.url + "-" + request.method;
    for (auto const& header : request.headers) {
        // Conditional headers and the accepted encodings are left out, so a request that
        // revalidates an entry finds the same key as the plain one. A header with an empty value
        // counts as absent.
        if (header.first == "If-None-Match" || header.first == "If-Modified-Since" ||
            header.first == "Accept-Encoding" || header.second.empty()) {
            continue;
        }
        text += "-" + header.first + "-" + Services::NSStringAsMD5(header.second);
    }
    if (!request.body.empty()) {
        text += "-" + Services::NSDataAsMD5(request.body.data(), request.body.size());
    }
    return Services::NSStringAsMD5(text);
}

// Returns "" for a key of any other shape, which callers treat as having no disk copy. Letters
// must be upper case, and no separator or dot can get through, so the path stays directly inside
// the cache folder.
std::string EasyCache::_filePathForKey(std::string const& key) const
{
    // Keys are our own 32-digit digests; anything else never names a file.
    if (key.size() != 32 || key.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
        return std::string();
    }
    return (fs::path(mCacheDir) / key).string();
}

// ---- store

void EasyCache::storeCachedResponse(EasyCachedURLResponse const& response, EasyURLRequest const& request)
{
    if (Services::HttpTransfer::hostOf(request.url) == kRefusedHost) {
        return;
    }
    EasyCachedURLResponse keyed = response;
    // A response that already carries a key keeps both that key and its old stamp, so storing a
    // looked-up response again does not make it younger.
    if (keyed.cacheKey().empty()) {
        keyed.userInfo[kEasyCacheKey] = keyForRequest(request);
        keyed.userInfo[kEasyCacheTimeKey] = timeText(now());
    }
    // Nothing is written to disk at this point; files appear only when entries spill or the cache
    // is flushed.
    if (keyed.storagePolicy == EasyCacheStorageAllowed || keyed.storagePolicy == EasyCacheStorageAllowedInMemoryOnly) {
        storeResponseInMemory(keyed, keyed.cacheKey());
    }
}

// Expects the key to be the response's own cacheKey(), because lookups compare that and not this
// argument.
void EasyCache::storeResponseInMemory(EasyCachedURLResponse const& response, std::string const& key)
{
    if (response.data.size() >= mMemoryCacheSize.load()) {
        return;
    }
    // Clears the full size of the new body, not just the shortfall, and spills what was cleared to
    // disk. With capacity 1000, 300 in use and a body of 800, there is too little to clear, so
    // nothing goes and the tier stands at 1100.
    if (!canFitInMemory(response.data.size())) {
        std::vector<EasyCachedURLResponse> cleared;
        clearMemoryCacheForSize(response.data.size(), cleared);
        for (EasyCachedURLResponse const& spilled : cleared) {
            if (!spilled.cacheKey().empty()) {
                storeResponseInDisk(spilled, spilled.cacheKey());
            }
        }
        ++mMemoryFlushes;
    }
    // Taken only now because the fit test and the clearing lock the same mutex themselves.
    std::lock_guard<std::mutex> lock(mMemoryMutex);
    for (EasyCachedURLResponse& existing : mMemoryResponses) {
        if (existing.cacheKey() == key) {
            // The replacement keeps the old position, so refreshing an entry does not save it from
            // being cleared early.
            existing = response;
            return;
        }
    }
    mMemoryResponses.push_back(response);
}

void EasyCache::storeResponseInDisk(EasyCachedURLResponse const& response, std::string const& key)
{
    std::string const path = _filePathForKey(key);
    if (path.empty()) {
        return;
    }
    std::string const encoded = encodeResponse(response);
    // Measured on the encoded bytes, which include headers and names, so a body slightly below the
    // capacity can still be refused.
    if (encoded.size() >= mDiskCacheSize.load()) {
        return;
    }
    // The result is not checked and the write goes ahead either way. Before the first file there
    // may be no folder, so the fit test and the clearing both fail, yet the write must still
    // happen.
    if (!canFitInDisk(encoded.size())) {
        clearDiskCacheForSize(encoded.size());
    }
    Services::writeFileAtomically(path, encoded);
}

// Moves entries from the front of the list into cleared until their bodies reach size. With bodies
// of 100, 200 and 400, a size of 250 takes the first two. If all together are too small, nothing
// is removed and cleared stays empty.
void EasyCache::clearMemoryCacheForSize(uint64_t size, std::vector<EasyCachedURLResponse>& cleared)
{
    cleared.clear();
    std::lock_guard<std::mutex> lock(mMemoryMutex);
    uint64_t collected = 0;
    std::size_t count = 0;
    while (count < mMemoryResponses.size() && collected < size) {
        collected += mMemoryResponses[count].data.size();
        ++count;
    }
    if (collected < size) {
        return;
    }
    cleared.assign(mMemoryResponses.begin(), mMemoryResponses.begin() + static_cast<std::ptrdiff_t>(count));
    mMemoryResponses.erase(mMemoryResponses.begin(), mMemoryResponses.begin() + static_cast<std::ptrdiff_t>(count));
    mMemoryDeletions += static_cast<uint32_t>(count);
}

bool EasyCache::clearDiskCacheForSize(uint64_t size)
{
    if (mDiskCacheSize.load() < size) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mDiskMutex);
    int const folder = _openCacheFolder();
    if (folder < 0) {
        return false;
    }
    // Oldest first, so the files made earliest are the first to go.
    std::vector<Platform::CacheFile> const files = _cacheFiles(folder);
    uint64_t collected = 0;
    std::size_t count = 0;
    while (count < files.size() && collected < size) {
        collected += files[count].size;
        ++count;
    }
    // All or nothing: when the files together do not reach size, none is deleted, since losing
    // them would still not make the room asked for.
    bool const enough = collected >= size;
    bool allDeleted = true;
    for (std::size_t i = 0; enough && i < count; ++i) {
        // Deleting relative to the open descriptor keeps to the folder that was listed, even if
        // its path is renamed meanwhile.
        if (::unlinkat(folder, files[i].name.c_str(), 0) == 0) {
            ++mFileDeletions;
        } else {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Could not delete item %s\n", files[i].name.c_str());
            allDeleted = false;
        }
    }
    ::close(folder);
    return enough && allDeleted;
}

// ---- lookups

bool EasyCache::responseFromMemoryCacheForKey(std::string const& key, EasyCachedURLResponse& out)
{
    std::lock_guard<std::mutex> lock(mMemoryMutex);
    for (EasyCachedURLResponse const& response : mMemoryResponses) {
        if (response.cacheKey() == key) {
            out = response;
            return true;
        }
    }
    return false;
}

// Neither the entry's age nor the key inside the file is checked here. A file that cannot be read
// or decoded is simply a miss.
bool EasyCache::responseFromDiskCacheForKey(std::string const& key, EasyCachedURLResponse& out)
{
    std::string const path = _filePathForKey(key);
    std::string bytes;
    if (path.empty() || !Services::readFileLimited(path, kMaxCacheFileSize, bytes)) {
        return false;
    }
    return decodeResponse(bytes, out);
}

// Finds entries of any age. A disk hit also counts as a memory miss, and a full miss counts once
// for each tier and once in the total.
bool EasyCache::cachedResponseForRequestIgnoringTimeout(EasyURLRequest const& request, EasyCachedURLResponse& out)
{
    std::string const key = keyForRequest(request);
    bool found = responseFromMemoryCacheForKey(key, out);
    if (found) {
        ++mMemoryHits;
    } else {
        ++mMemoryMisses;
        found = responseFromDiskCacheForKey(key, out);
        if (found) {
            ++mDiskHits;
            // Copies the entry back so that the next lookup is served from memory; the file stays
            // on disk.
            storeResponseInMemory(out, key);
        } else {
            ++mDiskMisses;
        }
    }
    if (found) {
        ++mTotalHits;
    } else {
        ++mTotalMisses;
    }
    return found;
}

// out is written only on success. An expired entry is not removed, so
// cachedResponseForRequestIgnoringTimeout() and touchRequest() can still use it.
bool EasyCache::cachedResponseForRequest(EasyURLRequest const& request, EasyCachedURLResponse& out)
{
    EasyCachedURLResponse response;
    if (!cachedResponseForRequestIgnoringTimeout(request, response)) {
        return false;
    }
    double stored = 0.0;
    bool haveDate = false;
    auto const time = response.userInfo.find(kEasyCacheTimeKey);
    // The stamp goes before the server's Date header, because touchRequest() can renew the stamp
    // but not the header.
    if (time != response.userInfo.end()) {
        char* end = nullptr;
        stored = std::strtod(time->second.c_str(), &end);
        // strtod leaves end at the start when it reads no number; the entry then has no known age.
        haveDate = end != time->second.c_str();
    } else {
        haveDate = parseHTTPDate(response.response.headerValue("Date"), stored);
    }
    // An entry without a usable date never expires. With the default 300 seconds, one stored at
    // 1000 is still returned at 1300 and refused just after.
    if (haveDate && now() - stored > mCacheTimeout.load()) {
        // The lookup above already counted a hit, so the totals are corrected to a miss. The
        // counters of the tier that held the entry stay as they are.
        ++mTotalMisses;
        if (mTotalHits.load() > 0) {
            --mTotalHits;
        }
        return false;
    }
    out = response;
    return true;
}

// Restarts the entry's timeout without a new body. Only the memory copy gets the new stamp; a file
// on disk keeps the old one until the entry is written out again.
void EasyCache::touchRequest(EasyURLRequest const& request)
{
    EasyCachedURLResponse response;
    if (!cachedResponseForRequestIgnoringTimeout(request, response)) {
        return;
    }
    response.userInfo[kEasyCacheTimeKey] = timeText(now());
    storeResponseInMemory(response, response.cacheKey());
}

// Builds the key from the address with all other request fields at their defaults, so an entry
// stored with extra headers or a body is not found. Age is ignored and no counter changes.
bool EasyCache::isAddressCached(std::string const& url)
{
    EasyURLRequest request;
    request.url = url;
    std::string const key = keyForRequest(request);
    EasyCachedURLResponse unused;
    if (responseFromMemoryCacheForKey(key, unused)) {
        return true;
    }
    std::string const path = _filePathForKey(key);
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// Removes both copies, since a remaining file would bring the entry back at the next lookup.
void EasyCache::removeCachedResponseForRequest(EasyURLRequest const& request)
{
    std::string const key = keyForRequest(request);
    {
        std::lock_guard<std::mutex> lock(mMemoryMutex);
        std::size_t const before = mMemoryResponses.size();
        mMemoryResponses.erase(std::remove_if(mMemoryResponses.begin(), mMemoryResponses.end(),
                                              [&key](EasyCachedURLResponse const& r) { return r.cacheKey() == key; }),
                               mMemoryResponses.end());
        mMemoryDeletions += static_cast<uint32_t>(before - mMemoryResponses.size());
    }
    std::string const path = _filePathForKey(key);
    std::error_code ec;
    // symlink_status looks at the name itself, so a link whose target is gone still counts as
    // present and is removed; the target of a link is left alone.
    if (!path.empty() && fs::exists(fs::symlink_status(path, ec))) {
        if (fs::remove(path, ec) && !ec) {
            ++mFileDeletions;
        } else {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Cannot remove old cache item %s\n", key.c_str());
        }
    }
}

void EasyCache::removeAllCachedResponses()
{
    {
        std::lock_guard<std::mutex> lock(mMemoryMutex);
        mMemoryDeletions += static_cast<uint32_t>(mMemoryResponses.size());
        mMemoryResponses.clear();
    }
    std::lock_guard<std::mutex> lock(mDiskMutex);
    std::error_code ec;
    fs::directory_iterator it(mCacheDir, ec);
    // A folder that was never made is an empty cache, not an error worth logging.
    if (ec == std::errc::no_such_file_or_directory) {
        return;
    }
    if (ec) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Could not get directory contents %s\n",
                              ec.message().c_str());
        return;
    }
    // The names are collected first because deleting while iterating leaves it unspecified whether
    // the iterator still sees the changed entries.
    std::vector<fs::path> files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        files.push_back(it->path());
    }
    for (fs::path const& file : files) {
        if (fs::remove(file, ec) && !ec) {
            ++mFileDeletions;
        } else {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Could not delete file %s\n",
                                  file.filename().c_str());
        }
    }
}

// Empties the memory tier even when the disk refuses an entry, so one that is too large for the
// disk tier is gone afterwards.
void EasyCache::flushCacheToDisk()
{
    printStats();
    std::vector<EasyCachedURLResponse> responses;
    {
        std::lock_guard<std::mutex> lock(mMemoryMutex);
        // Swapping the list out keeps the lock short: the slow writes run without it, and a lookup
        // in the meantime can miss an entry whose file is not written yet.
        responses.swap(mMemoryResponses);
    }
    for (EasyCachedURLResponse const& response : responses) {
        if (!response.cacheKey().empty()) {
            storeResponseInDisk(response, response.cacheKey());
        }
    }
}

// The counters are read one after another, so while other threads use the cache the figures may
// not add up exactly.
EasyCache::Stats EasyCache::stats() const
{
    Stats s;
    s.memoryHits = mMemoryHits.load();
    s.memoryMisses = mMemoryMisses.load();
    s.diskHits = mDiskHits.load();
    s.diskMisses = mDiskMisses.load();
    s.totalHits = mTotalHits.load();
    s.totalMisses = mTotalMisses.load();
    s.memoryFlushes = mMemoryFlushes.load();
    s.memoryDeletions = mMemoryDeletions.load();
    s.fileDeletions = mFileDeletions.load();
    return s;
}

void EasyCache::printStats() const
{
    Stats const s = stats();
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG,
                          "CACHE: MEMORY(%i hits, %i misses, %i deletions, %i flushes) FILE(%i hits, %i misses, %i "
                          "deletions) TOTAL(%i hits, %i misses)\n",
                          int(s.memoryHits), int(s.memoryMisses), int(s.memoryDeletions), int(s.memoryFlushes),
                          int(s.diskHits), int(s.diskMisses), int(s.fileDeletions), int(s.totalHits),
                          int(s.totalMisses));
}

// ---- the file format

std::string EasyCache::encodeResponse(EasyCachedURLResponse const& response)
{
    // decodeResponse() reads these same short names, so renaming one makes it lose that field in
    // files already on disk; without "D" the whole file is refused.
    nlohmann::json entry = nlohmann::json::object();
    // Stored as CBOR bytes, not text, so a body may hold any byte values, including zeros.
    entry["D"] = nlohmann::json::binary(std::vector<std::uint8_t>(response.data.begin(), response.data.end()));
    entry["RU"] = response.response.url;
    entry["RM"] = response.response.mimeType;
    // Clamped to 32 bits: a length of 3000000000 is stored as 2147483647, and -1 stays -1.
    entry["RE"] = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, response.response.expectedContentLength)));
    entry["RN"] = response.response.textEncodingName;
    entry["RH"] = response.response.headerFields;
    entry["RS"] = response.response.statusCode;
    entry["U"] = response.userInfo;
    entry["S"] = response.storagePolicy;
    std::vector<std::uint8_t> const bytes = nlohmann::json::to_cbor(entry);
    return std::string(bytes.begin(), bytes.end());
}

// Only the body is required; any other field that is missing or of the wrong kind keeps its
// default. out is replaced in one step at the end, so a failure leaves it untouched.
bool EasyCache::decodeResponse(std::string const& bytes, EasyCachedURLResponse& out)
{
    // The last two arguments ask for the whole input to be used up, so trailing bytes are an
    // error, and for a discarded value instead of an exception on malformed data.
    nlohmann::json const entry = nlohmann::json::from_cbor(bytes.begin(), bytes.end(), true, false);
    if (entry.is_discarded() || !entry.is_object()) {
        return false;
    }
    auto const data = entry.find("D");
    if (data == entry.end() || !data->is_binary()) {
        return false;
    }
    EasyCachedURLResponse response;
    std::vector<std::uint8_t> const& body = data->get_binary();
    response.data.assign(body.begin(), body.end());
    stringMember(entry, "RU", response.response.url);
    stringMember(entry, "RM", response.response.mimeType);
    stringMember(entry, "RN", response.response.textEncodingName);
    int64_t number = -1;
    if (integerMember(entry, "RE", number)) {
        response.response.expectedContentLength = number;
    }
    number = 0;
    // The range check comes before the narrowing cast, so a value too large for int cannot turn
    // into a plausible status.
    if (integerMember(entry, "RS", number) && number >= 0 && number < 1000) {
        response.response.statusCode = static_cast<int>(number);
    }
    number = EasyCacheStorageAllowed;
    if (integerMember(entry, "S", number) && number >= 0 && number <= 2) {
        response.storagePolicy = static_cast<int>(number);
    }
    stringMapMember(entry, "RH", response.response.headerFields);
    // Brings back the key and the stamp, so the entry can be found in memory again and its age
    // goes on counting from the original store.
    stringMapMember(entry, "U", response.userInfo);
    out = response;
    return true;
}
