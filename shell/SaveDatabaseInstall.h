// Installing and upgrading the player's save database.
//
// The player's progress lives in an SQLite file in the user's library folder;
// a seed copy of the same file ships with the content. At every start (before
// the game opens the database) and on a reset request, the shell makes sure
// the user copy exists and is at least as new as the seed:
//  - a seed that is not a database or holds no version (it is opened read-only
//    to check): nothing changes, the player's copy is never traded for a bad
//    seed, and a bad seed is never installed;
//  - no user copy: the seed is copied (a copy another run installed meanwhile
//    is kept and used);
//  - a user copy that another process holds (waited for a while) or that
//    cannot be read just now: it is left as it is;
//  - a user copy that is not a database, holds no version, fails SQLite's
//    quick check of its pages, lacks a table or a column the seed holds
//    (after its steps, at whatever version they left it: the game's
//    statements name them all), or once at the seed's version holds no row
//    in a table the seed fills: it is moved aside, with its journal files, to
//    "<user path>.unreadable-<date>" (never over an earlier one, so it can
//    still be looked at or recovered), the seed is copied in its place and
//    takeKeptAsideCopy names the kept copy, so the player can be told;
//  - a user copy older than the seed: one step script per version, from the
//    user's version up to the seed's; after each step that ran cleanly, that
//    step's archive description.
//
// The version of a database is the integer `Value` of the `Settings` row whose
// `Name` is 'DatabaseVersion'. A step script must write its own target version.
// A missing script runs nothing and the step counts as done; a step that does
// not write its version runs again at the next start. Each step runs in one
// transaction that is kept unless a statement failed that nobody tolerated;
// then the whole step is undone, so the save stays usable at the step's
// starting version (that step runs again at the next start), the failure is
// logged as an error and no later step runs. The upgrade itself never writes
// a version. A step that cannot begin or be stored (another process holds the
// save, the disk is full) leaves the save as it was and unjudged.
//
// The user copy is looked at read-only, and when that fails beside a journal
// (a program was killed while writing) through a read-write connection, so
// that SQLite plays the journal back first; the seed is only read.
// Neither is opened through a symbolic link at its own name: a link there is
// "cannot be read now" and left alone.
//
// The seed is always copied through a temporary file in the user copy's folder
// that is renamed into place, so an interrupted copy never leaves a partial
// database under the player's file name.
//
// Everything runs synchronously on the main thread (the engine's built-in file
// sources answer inside the call). Database key 1000 is used for every open and
// is closed before these functions return, except that resetDatabaseAt leaves
// the user copy open under it. Archive descriptions may run scripts of their
// own on key 1000 only after Ostra::ZipUtilities::allowScriptDatabaseKey(1000),
// which the program calls at start-up. Nothing throws; failures are logged.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"

#include <string>

namespace Shell {

// The key the save database is opened under, by this module and by the game.
constexpr int kSaveDatabaseKey = 1000;

// Content folder of the upgrade steps. They run only as shipped: every base
// path of downloaded files is added with this folder left out.
constexpr char kUpdateScriptFolder[] = "/Tarrow/Data/UpdateScripts/";

// Judges the statements of one step script and keeps the count of the errors
// nobody tolerated. Its two members are handed to Ostra::DatabaseManager::runSQL
// as MemberCallbacks; the object must outlive the call.
class DatabaseCallbackClass {
public:
    DatabaseCallbackClass() : mUnhandledErrors(0) {}

    // Receives an Ostra::SqlScriptCallbackParameters*: keeps its count of errors
    // that were not tolerated.
    void databaseCompletedCallback(void* record);
    // Receives an Ostra::SqlScriptErrorCallbackParameters* for one failed
    // statement: tolerates a generic SQL error (code 1) of a statement holding
    // "ALTER" or "CREATE" (a column or table that a repeated step already made)
    // and a step script that does not exist; logs and reports any other
    // failure as an analytics message (category 16, id 13). The script always
    // goes on.
    void databaseErrorCallback(void* record);

    int mUnhandledErrors;  // errors of the last script that nobody tolerated
};

// Brings the user copy at `userPath` up to the seed at `seedPath` as described
// above. `contentStorePath` is the downloaded-content folder the archive
// descriptions apply to. `wasUpdated`, when set, is invoked (with null data)
// once for every step that succeeded. Database key 1000 is closed on return.
void updateDatabaseAt(std::string const& userPath, std::string const& seedPath, std::string const& contentStorePath,
                      Ostra::SharedPtr<Ostra::Callback> wasUpdated = Ostra::SharedPtr<Ostra::Callback>());

// Copies the seed to `userPath` where no save stands, through a temporary file
// in its folder: the path names either nothing or a complete database
// afterwards. A save that another run of the game put there meanwhile is kept,
// never replaced, and used. False when the copy could not be made (logged).
bool installSeed(std::string const& seedPath, std::string const& userPath);

// The copy of `userPath` that updateDatabaseAt kept aside since the last
// call, "" when none; it is forgotten once taken.
std::string takeKeptAsideCopy(std::string const& userPath);

// Throws the player's progress away: closes database key 1000, deletes the
// user copy, installs the seed through updateDatabaseAt and opens the new user
// copy as key 1000 (left open for the game; a failed open is logged by the
// database manager and leaves the key closed).
void resetDatabaseAt(std::string const& userPath, std::string const& seedPath, std::string const& contentStorePath,
                     Ostra::SharedPtr<Ostra::Callback> wasUpdated = Ostra::SharedPtr<Ostra::Callback>());

}  // namespace Shell
