/*
 * Keeps a small string-to-string store in memory and mirrors it to one file in a chosen folder.
 * start() loads that file, setString() and removeValueForKey() touch only memory, and
 * synchronize() writes the whole map back. Changes from outside wait in a queue until pump()
 * merges them into the same map and tells the observers which keys were affected. Everything
 * shares the single StoreState behind state(), which has no lock, so calls must not overlap across
 * threads.
 */
#include "Platform/CloudKeyValueStore.h"

#include "Platform/FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

namespace Platform {

char const* const CloudKeyValueStore::kFileName = "CloudKeyValueStore.dat";

namespace {

// The file: the header line, then per entry "<key bytes> <value bytes>\n",
// the key, the value and "\n". Lengths make any byte safe in a value.
char const kHeader[] = "CKVS 1\n";

struct ExternalChange {
    std::map<std::string, std::string> changed;
    std::vector<std::string> removed;
};

// An empty folder means the store lives in memory only: start() reads nothing and synchronize()
// writes nothing.
struct StoreState {
    bool available = true;
    std::string folder;
    std::map<std::string, std::string> values;
    std::map<int, CloudKeyValueStore::Observer> observers;
    int nextObserverToken = 1;
    std::deque<ExternalChange> queue;
};

StoreState& state()
{
    static StoreState sState;
    return sState;
}

std::size_t totalBytes(std::map<std::string, std::string> const& values)
{
    std::size_t total = 0;
    for (auto const& entry : values) {
        total += entry.first.size() + entry.second.size();
    }
    return total;
}

std::string filePath()
{
    return state().folder + "/" + CloudKeyValueStore::kFileName;
}

// The map is sorted by key, so equal contents give equal bytes. {"a": "hi"} becomes the header
// followed by "1 2\n", "ahi" and "\n".
std::string encode(std::map<std::string, std::string> const& values)
{
    std::string bytes = kHeader;
    for (auto const& entry : values) {
        bytes += std::to_string(entry.first.size()) + " " + std::to_string(entry.second.size()) + "\n";
        bytes += entry.first;
        bytes += entry.second;
        bytes += '\n';
    }
    return bytes;
}

// Reads a decimal count of at most seven digits at `pos`, ended by `end`.
bool readCount(std::string const& bytes, std::size_t& pos, char end, std::size_t& count)
{
    std::size_t digits = 0;
    count = 0;
    // Seven digits cap the count at 9999999, so it cannot overflow. An eighth digit is left
    // unread, fails the test for `end` below and makes the whole count invalid.
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && digits < 7) {
        count = count * 10 + static_cast<std::size_t>(bytes[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || pos >= bytes.size() || bytes[pos] != end) {
        return false;
    }
    ++pos;
    return true;
}

// Strict: any deviation from the format, or a copy that breaks the limits, is damage.
bool decode(std::string const& bytes, std::map<std::string, std::string>& values)
{
    std::size_t const headerSize = sizeof(kHeader) - 1;
    if (bytes.compare(0, headerSize, kHeader) != 0) {
        return false;
    }
    std::size_t pos = headerSize;
    while (pos < bytes.size()) {
        std::size_t keySize = 0;
        std::size_t valueSize = 0;
        if (!readCount(bytes, pos, ' ', keySize) || !readCount(bytes, pos, '\n', valueSize)) {
            return false;
        }
        // The order matters: the key is known to fit before its size is subtracted, so the
        // unsigned arithmetic cannot wrap. `<=` demands one byte beyond the value for the closing
        // newline: with "1 2\nahi\n", 4 bytes remain after the counts, 3 after the key, and 3 > 2
        // passes.
        if (keySize == 0 || keySize > CloudKeyValueStore::kMaxKeyBytes || bytes.size() - pos < keySize ||
            bytes.size() - pos - keySize <= valueSize || bytes[pos + keySize + valueSize] != '\n') {
            return false;
        }
        std::string key = bytes.substr(pos, keySize);
        if (values.count(key) != 0) {
            return false;
        }
        values[std::move(key)] = bytes.substr(pos + keySize, valueSize);
        pos += keySize + valueSize + 1;
    }
    return values.size() <= CloudKeyValueStore::kMaxKeys && totalBytes(values) <= CloudKeyValueStore::kMaxTotalBytes;
}

// Readable regular file of at most the largest valid size; 0 no file, 1 read, -1 unreadable.
int readFile(std::string const& path, std::string& bytes)
{
    // A link at this path fails to open and counts as unreadable, not as missing.
    int const fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 0 : -1;
    }
    // Lengths and separators add at most 18 bytes per key to the payload.
    std::size_t const maxSize = sizeof(kHeader) + CloudKeyValueStore::kMaxTotalBytes + CloudKeyValueStore::kMaxKeys * 18;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= maxSize;
    if (ok) {
        char buffer[16384];
        ssize_t n;
        // The size is checked again while reading, since the file may grow after fstat. Leaving
        // the loop with `n` still positive means it grew too large.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= maxSize) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        ok = n == 0 && bytes.size() <= maxSize;
    }
    ::close(fd);
    return ok ? 1 : -1;
}

// A private file (the values may be the player's), replaced whole.
bool writeStoreFile(std::string const& path, std::string const& bytes)
{
    std::string error;
    if (Platform::writeFile(path, bytes, &error, 0600)) {
        return true;
    }
    std::fprintf(stderr, "Platform: cloud store could not write %s\n", error.c_str());
    return false;
}

void notifyObservers(std::vector<std::string> const& keys)
{
    // Observers may come and go while they are told; each one still
    // registered when its turn comes hears the notice once.
    std::vector<int> tokens;
    for (auto const& entry : state().observers) {
        tokens.push_back(entry.first);
    }
    for (int token : tokens) {
        auto const it = state().observers.find(token);
        if (it != state().observers.end()) {
            // Copied, because an observer that removes itself would otherwise destroy the function
            // while it runs.
            CloudKeyValueStore::Observer const observer = it->second;
            observer(keys);
        }
    }
}

}  // namespace

bool CloudKeyValueStore::isAvailable()
{
    return state().available;
}

void CloudKeyValueStore::setAvailable(bool available)
{
    state().available = available;
}

// False means a file was there but could not be used; the store still works, starting empty. A
// missing file is a normal first start and gives true. With an empty folder the values already in
// memory are kept.
bool CloudKeyValueStore::start(std::string const& folder)
{
    StoreState& s = state();
    s.folder = folder;
    if (folder.empty()) {
        return true;
    }
    std::string const path = filePath();
    std::string bytes;
    std::map<std::string, std::string> loaded;
    int const found = readFile(path, bytes);
    // Decoding goes into a separate map, so a file that breaks off halfway leaves no partial
    // entries in the store.
    if (found == 1 && decode(bytes, loaded)) {
        s.values = std::move(loaded);
        return true;
    }
    s.values.clear();
    if (found == 0) {
        return true;
    }
    std::fprintf(stderr, "Platform: cloud store file '%s' is damaged; set aside, starting empty\n", path.c_str());
    // Moved out of the way so that the next synchronize() does not overwrite it. An older
    // ".damaged" file is replaced.
    std::string const damaged = path + ".damaged";
    if (::rename(path.c_str(), damaged.c_str()) != 0) {
        std::fprintf(stderr, "Platform: could not set '%s' aside: %s\n", path.c_str(), std::strerror(errno));
    }
    return false;
}

std::string const& CloudKeyValueStore::folder()
{
    return state().folder;
}

// A missing key clears `value`; the return tells it apart from a stored empty string.
bool CloudKeyValueStore::stringForKey(std::string const& key, std::string& value)
{
    auto const it = state().values.find(key);
    if (it == state().values.end()) {
        value.clear();
        return false;
    }
    value = it->second;
    return true;
}

bool CloudKeyValueStore::hasValueForKey(std::string const& key)
{
    return state().values.count(key) != 0;
}

bool CloudKeyValueStore::setString(std::string const& key, std::string const& value)
{
    StoreState& s = state();
    if (key.empty() || key.size() > kMaxKeyBytes) {
        std::fprintf(stderr, "Platform: cloud store refuses a key of %zu bytes\n", key.size());
        return false;
    }
    auto const it = s.values.find(key);
    bool const isNew = it == s.values.end();
    if (isNew && s.values.size() >= kMaxKeys) {
        std::fprintf(stderr, "Platform: cloud store is full (%zu keys)\n", s.values.size());
        return false;
    }
    // What stays once the old pair, if any, is taken out, so a replacement is charged only for its
    // new size. With 100 bytes stored, changing "ab" from 3 to 10 bytes leaves 95 and asks for 95
    // + 2 + 10 = 107.
    std::size_t const others = totalBytes(s.values) - (isNew ? 0 : key.size() + it->second.size());
    if (others + key.size() + value.size() > kMaxTotalBytes) {
        std::fprintf(stderr, "Platform: cloud store refuses %zu bytes under '%s': over the size limit\n",
                     value.size(), key.c_str());
        return false;
    }
    s.values[key] = value;
    return true;
}

void CloudKeyValueStore::removeValueForKey(std::string const& key)
{
    state().values.erase(key);
}

std::map<std::string, std::string> const& CloudKeyValueStore::values()
{
    return state().values;
}

bool CloudKeyValueStore::synchronize()
{
    if (state().folder.empty()) {
        return true;
    }
    return writeStoreFile(filePath(), encode(state().values));
}

int CloudKeyValueStore::addChangeObserver(Observer observer)
{
    int const token = state().nextObserverToken++;
    state().observers[token] = std::move(observer);
    return token;
}

void CloudKeyValueStore::removeChangeObserver(int token)
{
    state().observers.erase(token);
}

// Applies the queued batches in order, one notice per batch, and returns how many ran. Only memory
// changes; synchronize() is still needed to save the result.
std::size_t CloudKeyValueStore::pump()
{
    std::size_t ran = 0;
    while (!state().queue.empty()) {
        // Taken off the queue before observers run, so a nested pump() does not apply it again. A
        // batch queued by an observer is handled in this same loop.
        ExternalChange change = std::move(state().queue.front());
        state().queue.pop_front();
        std::map<std::string, bool> keys;  // sorted, each once
        for (auto const& entry : change.changed) {
            state().values[entry.first] = entry.second;
            keys[entry.first] = true;
        }
        // Removals come second, so a key listed in both parts ends up erased and is still reported
        // once.
        for (std::string const& key : change.removed) {
            state().values.erase(key);
            keys[key] = true;
        }
        std::vector<std::string> changedKeys;
        for (auto const& entry : keys) {
            changedKeys.push_back(entry.first);
        }
        ++ran;
        notifyObservers(changedKeys);
    }
    return ran;
}

void CloudKeyValueStore::simulateExternalChange(std::map<std::string, std::string> const& changed,
                                                std::vector<std::string> const& removed)
{
    state().queue.push_back(ExternalChange{changed, removed});
}

// Drops values, observers, queued batches and folder, and restarts tokens at 1. The file on disk
// stays.
void CloudKeyValueStore::resetForTests()
{
    state() = StoreState();
}

}  // namespace Platform
