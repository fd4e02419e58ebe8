#include "SaveWriteWatch.h"

#include "PlayerNotice.h"
#include "SaveDatabaseInstall.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/Logger.h"

#include <sqlite3.h>
#include <unistd.h>

namespace Shell {

namespace {

char const* const kLogTag = "SaveWriteWatch";
// A save that could not be read was replaced by a fresh one: from where the
// player stands, the progress is gone (the old file stays beside it for a
// recovery by hand).
char const* const kKeptAsideText = "SAVE_KEPT_ASIDE";
// The folder, the file or the disk refuses writes.
char const* const kNotWritableText = "SAVE_FAILED";
// Another process holds the save (past the database manager's wait).
char const* const kInUseText = "SAVE_IN_USE";
// The save took the result's writes and refused them: a trigger or a
// constraint, a table, column or row the game writes to that is not there.
char const* const kRefusedText = "SAVE_REFUSED";

// Why a save is not written when another process holds it.
char const* const kHeldByAnother = "another process holds the save";

std::string folderOf(std::string const& path)
{
    std::size_t const slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

SaveWriteWatch::SaveWriteWatch(std::string const& path, int key) : mPath(path), mKey(key)
{
    Ostra::DatabaseManager::setStorageFailureListener([this](int key, int code, std::string const& message) {
        if (key != mKey) {
            return;
        }
        switch (code) {
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                // Held by another process is no fault of the folder or the
                // disk, and the player is told so.
                _found(message, true);
                break;
            case SQLITE_READONLY:
            case SQLITE_FULL:
            case SQLITE_IOERR:
            case SQLITE_CANTOPEN:
            case SQLITE_PERM:
                _found(message, false);
                break;
            default:
                // A result the save refused is lost, not waiting: never
                // tried again, since it would meet the same refusal.
                _refused(message);
                break;
        }
    });
}

SaveWriteWatch::~SaveWriteWatch()
{
    Ostra::DatabaseManager::setStorageFailureListener(Ostra::DatabaseManager::StorageFailureListener());
}

std::string SaveWriteWatch::whyNotWritable(std::string const& path, int key)
{
    sqlite3* db = Ostra::DatabaseManager::getConnection(key);
    if (db == nullptr) {
        return heldByAnother(path) ? kHeldByAnother : "the save could not be opened";
    }
    // SQLite opens a file it may not write read-only, and says so.
    if (sqlite3_db_readonly(db, "main") == 1 || ::access(path.c_str(), W_OK) != 0) {
        return "the save file is read-only";
    }
    // A write needs its journal beside the file.
    if (::access(folderOf(path).c_str(), W_OK) != 0) {
        return "the save's folder is read-only";
    }
    return std::string();
}

bool SaveWriteWatch::heldByAnother(std::string const& path)
{
    // A look that waits for nothing: a held save answers busy at once. Never
    // through a link, as the save itself is never opened through one.
    sqlite3* probe = nullptr;
    int status = sqlite3_open_v2(path.c_str(), &probe, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (status == SQLITE_OK) {
        status = sqlite3_exec(probe, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close(probe);
    return status == SQLITE_BUSY || status == SQLITE_LOCKED;
}

void SaveWriteWatch::check()
{
    std::string const kept = takeKeptAsideCopy(mPath);
    if (!kept.empty()) {
        mKeptAside = kept;
    }
    std::string const why = whyNotWritable(mPath, mKey);
    if (!why.empty()) {
        _found(why, why == kHeldByAnother);
    }
}

void SaveWriteWatch::_found(std::string const& why, bool inUse)
{
    if (!mProblem.empty()) {
        return;  // logged once; the first reason is the one told
    }
    mProblem = why;
    mInUse = inUse;
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Progress cannot be saved in %s: %s\n", mPath.c_str(),
                          why.c_str());
}

void SaveWriteWatch::_refused(std::string const& why)
{
    if (!mRefused.empty()) {
        return;  // logged once; the engine logs each refused write itself
    }
    mRefused = why;
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Progress was refused by the save %s: %s\n",
                          mPath.c_str(), why.c_str());
}

bool SaveWriteWatch::tellPlayerIfDue()
{
    // Writes kept while another process held the save go in as soon as it is
    // free. Tried every frame, so without waiting: a held file answers at once.
    Ostra::DatabaseManager::retryPendingTransactions(mKey, 0);

    if (Ostra::ScreenManager::peekTop() == nullptr) {
        return false;
    }
    if (!mKeptAside.empty() && !mKeptAsideTold) {
        mKeptAsideTold = true;
        showPlayerNotice("WHOOPS", kKeptAsideText);
        return true;
    }
    if (!mProblem.empty() && !mTold) {
        mTold = true;
        showPlayerNotice("WHOOPS", mInUse ? kInUseText : kNotWritableText);
        return true;
    }
    // A refusal is its own news even after a held or unwritable save was
    // told: that result will not be stored later.
    if (!mRefused.empty() && !mRefusedTold) {
        mRefusedTold = true;
        showPlayerNotice("WHOOPS", kRefusedText);
        return true;
    }
    return false;
}

}  // namespace Shell
