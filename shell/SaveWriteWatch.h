// Shell::SaveWriteWatch — finds out when the player's save cannot be written
// and has the player told, once, with the game's one-button notice.
//
// The save is the SQLite file the game writes through Ostra::DatabaseManager
// under one key. It cannot be written when its folder or the file itself is
// read-only, when it could not be opened at all, or when a write fails for
// lack of room or an I/O error. check() looks at the first three (start-up
// calls it once the save is open); the watch listens to the engine's storage
// failures for the rest, from construction until it is destroyed.
//
// Nothing is changed on disk: what was saved stays as it is, and the game
// goes on with what it has in memory. A problem is logged once when found;
// the notice waits for tellPlayerIfDue(), called where screens may be pushed
// (the start of a frame), and is shown at most once per watch.
//
// Main thread only. Only one watch listens at a time (the engine keeps one
// listener); the last made wins until it goes.
#pragma once

#include <string>

namespace Shell {

class SaveWriteWatch {
public:
    // `path` the save file, `key` the key the game opens it under.
    SaveWriteWatch(std::string const& path, int key);
    ~SaveWriteWatch();
    SaveWriteWatch(SaveWriteWatch const&) = delete;
    SaveWriteWatch& operator=(SaveWriteWatch const&) = delete;

    // Looks now whether the save could be written; records a problem when not.
    void check();
    // Why the save at `path`, open (or not) under `key`, cannot be written; "" when it can.
    static std::string whyNotWritable(std::string const& path, int key);

    // Whether a problem was found (told or not).
    bool problemFound() const { return !mProblem.empty(); }
    // Shows the notice when a problem was found and not yet told and a screen
    // is up to show it over; true when it was shown now.
    bool tellPlayerIfDue();

private:
    void _found(std::string const& why);

    std::string mPath;
    int mKey;
    std::string mProblem;
    bool mTold = false;
};

}  // namespace Shell
