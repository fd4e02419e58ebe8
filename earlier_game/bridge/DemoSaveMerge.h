// Kessel::DemoSaveMerge — brings a player's kept demo save up to a newer
// archive's database without losing the player's progress.
//
// The demo save starts as a copy of the archive's database and is kept from
// one visit to the next. When a newer archive arrives (its database's
// Settings row "DatabaseVersion" is a larger integer than the save's), what
// the archive adds or changes is taken into the save once:
//  - rows are matched by their key column (kRules below); an archive row the
//    save lacks is inserted as the archive has it;
//  - on a matched row each column is merged as its rule says: content from
//    the archive, progress and the player's choices from the save, locks open
//    when either side has them open;
//  - rows only the save has stay as they are: they may carry progress, and a
//    later archive that brings them back finds them by their key again. Rows
//    the game no longer reaches through its pack and level lists cost nothing.
// Columns are merged only where the rule table names them and both databases
// have them; a table either side lacks is left alone (logged).
//
// All writes run in one transaction on the save's own connection (the key it
// is open under in Ostra::DatabaseManager), the save's new version included,
// so a failure anywhere leaves the save exactly as it was and the merge is
// tried again at the next start. Every value is bound; table and column names
// come only from the rule table. The archive's database is outside input: it
// is read from memory through a separate read-only connection that runs no
// schema code, and only real tables of it are read.
//
// Main thread only; nothing throws.
#pragma once

#include <string>
#include <vector>

namespace Kessel {
namespace DemoSaveMerge {

// What happens to a column of a row the save and the archive both have.
enum class Take {
    Key,      // identifies the row
    Archive,  // content the maker ships: the archive's value replaces the save's
    Save,     // progress or the player's choice: the save's value stays
    Opened,   // a lock (0/1): open when either side has it open, so nothing the player opened closes
    Own,      // the save's own numbering: kept, and a row new to the save is numbered by the save
    Setting,  // Settings.Value: the archive's for the rows the maker sets (kMakerSettings), else the save's
};

struct ColumnRule {
    char const* column;
    Take take;
};

struct TableRule {
    char const* table;
    std::vector<ColumnRule> columns;  // exactly one of them is the Key
};

// The rule of every table and column of the earlier game's save.
std::vector<TableRule> const& rules();
// The Settings rows whose Value the maker sets (the version among them).
std::vector<char const*> const& makerSettings();

enum class Outcome {
    NotNeeded,  // the archive is not newer than the save (or carries no version)
    Merged,     // the save took the archive in and now has its version
    Pending,    // another process holds the save: the merge waits and is tried again on the next write
    Failed,     // nothing changed in the save (the reason says why)
};

struct Result {
    Outcome outcome = Outcome::Failed;
    long long saveVersion = 0;     // before the merge; 0 when the save has none
    long long archiveVersion = 0;  // 0 when the archive has none
    std::string reason;            // for Failed and NotNeeded
};

// Merges `archiveDatabase` (the bytes of the archive's database file) into the
// save open under `key`, as described above. Logs what it did.
Result mergeArchiveDatabase(int key, std::string const& archiveDatabase);

}  // namespace DemoSaveMerge
}  // namespace Kessel
