// Platform::CloudKeyValueStore — our stand-in for the phone's cloud key-value
// store: text values by key that every device of the user shares. There is no
// network here; the "cloud" is this process, optionally kept in a file.
//
// Reads and writes act on this device's copy at once. synchronize() hands the
// copy to the cloud: when start() was given a folder, the copy is written to
// the file kFileName in that folder (a private temporary file renamed over the
// old one, so a crash leaves the previous copy whole); without a folder the
// copy lives in memory only. start() reads that file back, so values survive a
// restart of the program.
//
// Other devices: simulateExternalChange() (the far side, for tests and the
// program's options) queues values written elsewhere. Nothing changes inside
// that call. The next pump() applies them to this device's copy and then calls
// every change observer with the keys that changed, on the pumping thread.
// The program pumps once per frame on the main thread; tests pump where they
// want the notice to arrive. An observer that writes or simulates more changes
// sees those carried out in the same pump().
//
// Limits as the phone's store has them: at most kMaxKeys keys, a key of 1 to
// kMaxKeyBytes bytes, keys and values together at most kMaxTotalBytes. A write
// that would break one is refused (false) and changes nothing. Values are
// opaque bytes; the store never interprets them.
//
// Whether the system offers the store at all is a fact a client checks first
// (isAvailable, default true); the store itself works either way.
//
// Process-wide, main thread only, nothing is locked. Failures never throw:
// they are printed to standard error and reported as false.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Platform {

class CloudKeyValueStore {
public:
    // Called with the keys another device changed (also removed ones), in key order.
    typedef std::function<void(std::vector<std::string> const& changedKeys)> Observer;

    static constexpr std::size_t kMaxKeys = 1024;
    static constexpr std::size_t kMaxKeyBytes = 64;
    static constexpr std::size_t kMaxTotalBytes = 1024 * 1024;
    // The file synchronize() writes in the folder given to start().
    static char const* const kFileName;  // "CloudKeyValueStore.dat"

    // -- What a client checks before using the store.
    static bool isAvailable();
    static void setAvailable(bool available);

    // Keeps the store in `folder` from now on and replaces this device's copy
    // with the folder's file. No file: an empty store, true. A file that cannot
    // be read or is damaged is renamed to kFileName + ".damaged" (kept for a
    // look, replacing an older one) and the store starts empty: false. An empty
    // folder name stops keeping a file (true) and leaves the copy alone.
    static bool start(std::string const& folder);
    // The folder given to start(), or empty.
    static std::string const& folder();

    // -- This device's copy.
    // Writes the value of `key` to `value` and returns true; false (value
    // cleared) when the key holds nothing.
    static bool stringForKey(std::string const& key, std::string& value);
    static bool hasValueForKey(std::string const& key);
    // Stores `value` under `key`; false (nothing changes) when a limit refuses it.
    static bool setString(std::string const& key, std::string const& value);
    // Removes `key`; nothing when it holds nothing.
    static void removeValueForKey(std::string const& key);
    // Every key and value.
    static std::map<std::string, std::string> const& values();
    // Hands the copy to the cloud (writes the file when a folder was given).
    // False when the file could not be written; the copy stays as it is and the
    // previous file is untouched.
    static bool synchronize();

    // -- Notices of changes made by other devices.
    // Returns a token for removeChangeObserver (never 0).
    static int addChangeObserver(Observer observer);
    // Stops the notices to that observer, also during a pump; unknown tokens are ignored.
    static void removeChangeObserver(int token);
    // Applies the queued external changes in order and tells the observers of
    // each; returns how many changes ran (0 when nothing was waiting).
    static std::size_t pump();

    // -- The far side, for tests and the program's options.
    // Another device wrote `changed` and removed `removed`; applied at the next pump().
    // The limits are not checked: the other device kept them.
    static void simulateExternalChange(std::map<std::string, std::string> const& changed,
                                       std::vector<std::string> const& removed = std::vector<std::string>());

    // Everything back to the defaults: available, no folder, an empty copy, no
    // observers, and queued changes dropped. Files are left alone.
    static void resetForTests();
};

}  // namespace Platform
