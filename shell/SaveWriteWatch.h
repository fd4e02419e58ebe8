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
// A write that failed because another process held the save (past the
// database manager's wait) is a problem too, told as the save being in use
// rather than unwritable. The engine keeps a level result refused that way,
// or for want of room on the disk, and tellPlayerIfDue() hands it to the
// save again every frame, so it is stored once the save is free or room is
// made while the program runs. A result the save refuses for any other
// reason (a constraint or a trigger's abort, a table or column that is not
// there, the level's row gone) is lost: it is told once too, as the save
// refusing progress, and never tried again, since it would be refused the
// same way. Otherwise nothing is changed on disk: what
// was saved stays as it is, and the game goes on with what it has in memory.
// A problem is logged once when found; the notice waits for tellPlayerIfDue(),
// called where screens may be pushed (the start of a frame), and is shown at
// most once per watch.
//
// check() also learns from Shell::takeKeptAsideCopy whether start-up kept an
// unreadable or damaged save aside and began a fresh one; the player is told
// that once too, before a write problem.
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

    // Looks now whether the save could be written, and whether start-up kept
    // the save aside; records what it finds.
    void check();
    // Why the save at `path`, open (or not) under `key`, cannot be written; "" when it can.
    static std::string whyNotWritable(std::string const& path, int key);
    // Whether another process holds the save at `path` now, so that it cannot be read.
    static bool heldByAnother(std::string const& path);

    // Whether a problem was found (told or not).
    bool problemFound() const { return !mProblem.empty() || !mRefused.empty(); }
    // Where start-up kept the player's unreadable save, "" when it did not.
    std::string const& keptAside() const { return mKeptAside; }
    // Tries the writes kept for a held or full save (without waiting); then shows one
    // notice when something was found and not yet told and a screen is up to
    // show it over; true when it was shown now.
    bool tellPlayerIfDue();

private:
    // `inUse`: another process held the save, rather than it being unwritable.
    void _found(std::string const& why, bool inUse);
    // The save refused a result's writes.
    void _refused(std::string const& why);

    std::string mPath;
    int mKey;
    std::string mProblem;
    bool mInUse = false;  // the problem is another process holding the save
    bool mTold = false;
    std::string mRefused;  // why the save refused a result, "" when it has not
    bool mRefusedTold = false;
    std::string mKeptAside;
    bool mKeptAsideTold = false;
};

}  // namespace Shell
