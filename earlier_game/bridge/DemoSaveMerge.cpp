/*
 * Copies newer content from an archive's SQLite database into the player's save, steered by a
 * table of per-column rules. The archive's bytes are opened as an in-memory database, and its
 * version is compared with the save's. If it is newer, the rows to merge are read into plans
 * before any write starts. One transaction then walks the plans and updates or inserts row by row.
 * The plans hold copies of all values, so the transaction no longer needs the archive's connection
 * and can run after it has closed.
 */
#include "earlier_game/bridge/DemoSaveMerge.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Kessel {
namespace DemoSaveMerge {

namespace {

char const* const kTag = "DeruzEzuvManager";
char const* const kSettings = "Settings";
// Names the row read on both sides to compare versions. It is also listed among the maker's
// settings, which is what lets the merge raise the save's version.
char const* const kVersionRow = "DatabaseVersion";

}  // namespace

// The merge rule, table by table, in the order the tables are merged. The
// columns are those of the earlier game's save (KesselSaveDatabaseNames.h;
// the Achievements columns are the engine's achievement table).
std::vector<TableRule> const& rules()
{
    using T = Take;
    // Built once on the first call, so the returned reference stays valid. The names are put
    // unquoted into SQL text, and a name that either database lacks only drops that column or
    // table from the merge. The order of the tables is the order of the writes.
    static std::vector<TableRule> const kRules = {
        {"LevelPackInfo",
         {{"ID", T::Key},
          {"PackName", T::Archive},
          {"Unlocked", T::Opened},
          {"HasPlayed", T::Save},
          {"StarsRequired", T::Archive},
          {"TileTexture", T::Archive},
          {"LightingColor", T::Archive},
          {"CurtainTexture", T::Archive},
          {"LockColor", T::Archive},
          {"HasAlerted", T::Save},
          {"PackType", T::Archive},
          {"Hidden", T::Archive},
          {"PackIcon", T::Archive},
          {"StartDate", T::Archive},
          {"EndDate", T::Archive},
          {"Storyline", T::Archive},
          {"BobberTextureSuffix", T::Archive},
          {"FB_AlbumName", T::Archive},
          {"DisplayPackName", T::Archive}}},
        {"LevelInfo",
         {{"ID", T::Key},
          {"Name", T::Archive},
          {"Filename", T::Archive},
          {"PackName", T::Archive},
          {"Stars", T::Save},
          {"Unlocked", T::Opened},
          {"TimesPlayed", T::Save},
          {"TimesFinished", T::Save},
          {"ParTime", T::Archive},
          {"BestScore", T::Save},
          {"CollectibleFound", T::Save},
          {"PlayTime", T::Save},
          {"TimesRetried", T::Save},
          {"IgnoreInStarCount", T::Archive},
          {"Type", T::Archive},
          {"StartDate", T::Archive},
          {"EndDate", T::Archive},
          {"Available", T::Archive},
          {"IsBonus", T::Archive}}},
        {"CollectibleInfo",
         {{"ID", T::Key}, {"Unlocked", T::Opened}, {"Basename", T::Archive}, {"HasViewed", T::Save}}},
        {"FoodInfo",
         {{"ID", T::Key},
          {"Basename", T::Archive},
          {"ObjectName", T::Archive},
          {"GroupName", T::Archive},
          {"Unlocked", T::Opened},
          {"HasViewed", T::Save}}},
        {"GrumboChallengeInfo",
         {{"ID", T::Key},
          {"Available", T::Archive},
          {"Completed", T::Save},
          {"LevelName", T::Archive},
          {"LevelRequirements", T::Archive},
          {"TimesPlayed", T::Save},
          {"TimesCompleted", T::Save},
          {"Desc", T::Archive}}},
        {"Achievements",
         {{"ID", T::Key},
          {"Hidden", T::Archive},
          {"PreEarnedDescription", T::Archive},
          {"EarnedDescription", T::Archive},
          {"Image", T::Archive},
          {"Points", T::Archive},
          {"PercentComplete", T::Save},
          {"SortingGroup", T::Archive},
          {"FacebookDescription", T::Archive}}},
        // Event rows are known by name; their numbers are the save's own.
        {"PlayerData",
         {{"ID", T::Own}, {"EventName", T::Key}, {"EventValue", T::Save}, {"EventStringValue", T::Save}}},
        // The version goes last, in the same transaction as everything else.
        {kSettings, {{"Name", T::Key}, {"Value", T::Setting}}},
    };
    return kRules;
}

std::vector<char const*> const& makerSettings()
{
    // The player's own rows (AudioOn, MusicOn, CloudSync,
    // AllowFacebookPublishing) and any row not named here keep the save's value.
    static std::vector<char const*> const kMaker = {kVersionRow, "PromotionSuffix", "ThemeSuffix", "RateAppAvailable",
                                                    "PresentUnavailableChallenges"};
    // The version row has to stay in this list. Without it a matched version row would keep the
    // save's value, and the same archive would count as newer at each start.
    return kMaker;
}

namespace {

bool isMakerSetting(std::string const& name)
{
    // Comparing through std::string matches the characters, not the pointers, and is
    // case-sensitive.
    for (char const* maker : makerSettings()) {
        if (name == maker) {
            return true;
        }
    }
    return false;
}

// The archive's database, read from memory through its own connection.
class ArchiveDatabase {
public:
    // Nothing is thrown: each failed step sets the error text and returns early, and the open flag
    // is set only after the last step. Callers have to check isOpen() before they query.
    explicit ArchiveDatabase(std::string const& bytes)
    {
        // This opens an empty in-memory database, whose "main" is replaced by the archive's bytes
        // further down. It is opened for writing, but the read-only flag given with the bytes
        // makes the loaded content read-only.
        if (sqlite3_open_v2(":memory:", &mDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            mError = "no connection for the archive's database";
            return;
        }
        // Nothing of the file's schema (views, triggers, functions in it) may run.
        sqlite3_db_config(mDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // These switches are set before the bytes are loaded, so they already hold when the file's
        // schema is first read.
        sqlite3_db_config(mDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(mDb, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(mDb, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        // SQLite frees this buffer itself, so it has to come from SQLite's allocator. At least one
        // byte is requested because a request for zero bytes returns null, which would be taken
        // for a lack of memory.
        unsigned char* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size() ? bytes.size() : 1));
        if (!copy) {
            mError = "no memory for the archive's database";
            return;
        }
        std::memcpy(copy, bytes.data(), bytes.size());
        // Ownership of the copy passes to SQLite here, even when the call fails, so it must not be
        // freed on the error path. Database size and buffer size are the same, as a read-only
        // database needs no room to grow.
        int const rc = sqlite3_deserialize(mDb, "main", copy, sqlite3_int64(bytes.size()),
                                           sqlite3_int64(bytes.size()),
                                           SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
        if (rc != SQLITE_OK) {
            mError = std::string("the archive's database does not open: ") + sqlite3_errmsg(mDb);
            return;
        }
        mOpen = true;
    }
    // This also runs after a failed constructor. Closing a null handle does nothing, and a handle
    // left by a failed open still has to be closed.
    ~ArchiveDatabase() { sqlite3_close(mDb); }
    // A copy would close the same connection a second time.
    ArchiveDatabase(ArchiveDatabase const&) = delete;
    ArchiveDatabase& operator=(ArchiveDatabase const&) = delete;

    bool isOpen() const { return mOpen; }
    std::string const& error() const { return mError; }

    // Runs `sql` with `args` bound; `row` gets each row's values. False (with
    // error()) when it fails part way.
    bool select(std::string const& sql, Ostra::SqlArgs const& args,
                std::vector<std::vector<Ostra::SqlValue>>& rows)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(mDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            mError = std::string("the archive's database: ") + sqlite3_errmsg(mDb);
            return false;
        }
        for (size_t i = 0; i < args.size(); ++i) {
            Ostra::SqlValue const& value = args[i];
            // SQLite numbers its parameters from 1, so args[0] is bound to the first question mark
            // or to ?1.
            int const index = int(i) + 1;
            if (value.kind() == Ostra::SqlValue::Text) {
                // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive
                // this call.
                sqlite3_bind_text(statement, index, value.text().c_str(), int(value.text().size()), SQLITE_TRANSIENT);
            } else if (value.kind() == Ostra::SqlValue::Integer) {
                sqlite3_bind_int64(statement, index, value.integer());
            }
        }
        int rc;
        int const columns = sqlite3_column_count(statement);
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<Ostra::SqlValue> row;
            for (int c = 0; c < columns; ++c) {
                // Each value keeps its stored type, so an integer from the archive is later bound
                // as an integer and a NULL as a NULL. The merge relies on this to recognise rows
                // whose key is NULL.
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    row.emplace_back(static_cast<long long>(sqlite3_column_int64(statement, c)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(statement, c));
                    break;
                case SQLITE_NULL:
                    row.emplace_back();
                    break;
                default: {
                    // Blobs also come this way and become text. The text is fetched before the
                    // byte count, because fetching can convert the value and change its length.
                    // The explicit length keeps zero bytes inside the value.
                    char const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, c));
                    row.emplace_back(std::string(text ? text : "", size_t(sqlite3_column_bytes(statement, c))));
                    break;
                }
                }
            }
            rows.push_back(std::move(row));
        }
        // The loop ends on SQLITE_DONE after the last row, or on an error. After an error the rows
        // read so far stay in the vector, so a caller must look at the result before using them.
        if (rc != SQLITE_DONE) {
            mError = std::string("the archive's database: ") + sqlite3_errmsg(mDb);
        }
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE;
    }

    bool hasTable(std::string const& table)
    {
        std::vector<std::vector<Ostra::SqlValue>> rows;
        // Asking for type 'table' leaves out a view of the same name, so the later SELECT reads
        // stored rows. A query that fails gives false as well, just like a missing table.
        return select("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?", {table}, rows) &&
               !rows.empty();
    }

    bool hasColumn(std::string const& table, std::string const& column)
    {
        std::vector<std::vector<Ostra::SqlValue>> rows;
        return select("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", {table, column}, rows) &&
               !rows.empty();
    }

private:
    // Owned by this object and closed in the destructor.
    sqlite3* mDb = nullptr;
    bool mOpen = false;
    // Holds the text of the latest failure and is not cleared by a later query that succeeds, so
    // it means something only right after a false result.
    std::string mError;
};

bool saveHasColumn(int key, std::string const& table, std::string const& column)
{
    Ostra::DatabaseIterator rows(key, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", {table, column});
    return rows.next();
}

bool saveHasTable(int key, std::string const& table)
{
    Ostra::DatabaseIterator rows(key, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?", {table});
    return rows.next();
}

// The save's version: true with `version` set (0 without the row); false when
// it cannot be read or is no integer.
bool saveVersion(int key, long long& version, std::string& reason)
{
    // Set first, so a save without a version row counts as version 0 and an archive with version 1
    // or more is newer.
    version = 0;
    Ostra::DatabaseIterator rows(key, "SELECT Value FROM Settings WHERE Name = ?", {kVersionRow});
    if (rows.next()) {
        // The text has to parse as an integer. Otherwise the function fails, and the first check
        // in mergeArchiveDatabase ends the merge before anything is written.
        if (!Ostra::StringHelper::parseInt64(rows.getStringAtIndex(0), version)) {
            reason = "the save's version '" + rows.getStringAtIndex(0) + "' is no number";
            return false;
        }
        return true;
    }
    // No row and a failed read both end in next() returning false. Only failed() tells them apart,
    // so an unreadable save is not mistaken for one at version 0.
    if (rows.failed()) {
        reason = "the save's version cannot be read";
        return false;
    }
    return true;
}

// One table's part of the merge: the columns both sides have, and the
// archive's rows over them.
struct TablePlan {
    std::string table;
    // Runs parallel to each entry of rows: row[c] is the archive's value for columns[c].
    std::vector<ColumnRule> columns;
    // An index into columns above, not into the rule's full list. It is -1 only while the plan is
    // being built, as a plan without a key is dropped.
    int keyIndex = -1;
    std::vector<std::vector<Ostra::SqlValue>> rows;
};

// Merges one archive row into the save; false when a statement failed.
bool mergeRow(int key, TablePlan const& plan, std::vector<Ostra::SqlValue> const& row)
{
    ColumnRule const& keyRule = plan.columns[plan.keyIndex];
    Ostra::SqlValue const& keyValue = row[plan.keyIndex];
    if (keyValue.kind() == Ostra::SqlValue::Null) {
        return true;  // a row without a key matches nothing and would only be numbered anew
    }
    std::string const where = std::string(keyRule.column) + " = ?";
    bool exists = false;
    {
        // The braces end this iterator before the update or insert on the same table. The check of
        // failed() keeps a failed lookup from being taken for a missing row, which would lead to
        // an insert.
        Ostra::DatabaseIterator found(key, "SELECT 1 FROM " + plan.table + " WHERE " + where, {keyValue});
        exists = found.next();
        if (found.failed()) {
            return false;
        }
    }
    // Worked out for a key in any table, but used only for columns with the Setting rule, so an
    // equal key elsewhere has no effect.
    bool const makerRow = keyValue.kind() == Ostra::SqlValue::Text && isMakerSetting(keyValue.text());
    if (exists) {
        std::string set;
        Ostra::SqlArgs args;
        // Each assignment adds one question mark and one argument together, which keeps them in
        // step. A matched FoodInfo row gets Basename, ObjectName, GroupName and Unlocked, so four
        // arguments, while ID and HasViewed are passed over.
        for (size_t c = 0; c < plan.columns.size(); ++c) {
            ColumnRule const& rule = plan.columns[c];
            std::string const column = rule.column;
            std::string assignment;
            if (rule.take == Take::Archive || (rule.take == Take::Setting && makerRow)) {
                assignment = column + " = ?";
            } else if (rule.take == Take::Opened) {
                // COALESCE turns NULL into 0 first, because MAX with a NULL argument gives NULL.
                // With 1 in the save and 0 in the archive the result is 1; with NULL and 1 it is
                // also 1.
                assignment = column + " = MAX(COALESCE(" + column + ", 0), COALESCE(?, 0))";
            } else {
                continue;
            }
            set += (set.empty() ? "" : ", ") + assignment;
            args.push_back(row[c]);
        }
        // This happens for each matched PlayerData row, and for a Settings row such as AudioOn
        // that the maker does not set. An UPDATE with an empty SET list would be a syntax error.
        if (set.empty()) {
            return true;  // every column is the player's
        }
        // The key goes last because the question mark in the WHERE clause comes after those in the
        // SET list. For the version row the arguments are the new value, then the name.
        args.push_back(keyValue);
        return Ostra::DatabaseManager::updateEntry(key, plan.table, set, where, args);
    }
    std::string names;
    std::string marks;
    Ostra::SqlArgs args;
    // A new row takes the archive's value for progress columns as well, since the save has nothing
    // to keep. Only Own columns are left out: a new PlayerData row names EventName, EventValue and
    // EventStringValue, with "?, ?, ?", and its ID is left to the save's numbering.
    for (size_t c = 0; c < plan.columns.size(); ++c) {
        if (plan.columns[c].take == Take::Own) {
            continue;
        }
        names += (names.empty() ? "" : ", ") + std::string(plan.columns[c].column);
        marks += marks.empty() ? "?" : ", ?";
        args.push_back(row[c]);
    }
    return Ostra::DatabaseManager::queryDatabase(
        key, "INSERT INTO " + plan.table + " (" + names + ") VALUES (" + marks + ")", args);
}

// The plan of every table both sides have; false (with `reason`) when the
// archive's database cannot be read.
bool makePlans(int key, ArchiveDatabase& archive, std::vector<TablePlan>& plans, std::string& reason)
{
    for (TableRule const& rule : rules()) {
        // A table missing on one side is no failure: it is logged and skipped, and the other
        // tables are still merged.
        if (!archive.hasTable(rule.table) || !saveHasTable(key, rule.table)) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                                  "[DeruzEzuvManager] table %s is not in both the archive's database and the save; "
                                  "left as the save has it\n",
                                  rule.table);
            continue;
        }
        TablePlan plan;
        plan.table = rule.table;
        std::string select;
        for (ColumnRule const& column : rule.columns) {
            // Both sides are asked, because the name is used to read from the archive and to write
            // to the save. One absent column would otherwise make the whole statement fail.
            if (!archive.hasColumn(rule.table, column.column) || !saveHasColumn(key, rule.table, column.column)) {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                                      "[DeruzEzuvManager] column %s.%s is not in both databases; not merged\n",
                                      rule.table, column.column);
                continue;
            }
            if (column.take == Take::Key) {
                // Taken before the push, so it is the position the key is about to get. Skipped
                // columns shift it: PlayerData's EventName is normally at 1, but at 0 when ID is
                // missing on one side.
                plan.keyIndex = int(plan.columns.size());
            }
            plan.columns.push_back(column);
            // The select list grows in the same order as plan.columns, and this is what makes
            // row[c] belong to columns[c].
            select += (select.empty() ? "" : ", ") + std::string(column.column);
        }
        if (plan.keyIndex < 0) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                                  "[DeruzEzuvManager] table %s lacks its key on one side; left as the save has it\n",
                                  rule.table);
            continue;
        }
        // All rows are read into memory here, before the save's transaction begins. The names
        // joined into the statement come from the rule table, not from the archive.
        if (!archive.select("SELECT " + select + " FROM " + plan.table, {}, plan.rows)) {
            reason = archive.error();
            return false;
        }
        plans.push_back(std::move(plan));
    }
    return true;
}

}  // namespace

Result mergeArchiveDatabase(int key, std::string const& archiveDatabase)
{
    // The outcome starts as Failed, so the early returns that set only a reason report a failure.
    Result result;
    ArchiveDatabase archive(archiveDatabase);
    if (!archive.isOpen()) {
        result.reason = archive.error();
    } else {
        std::vector<std::vector<Ostra::SqlValue>> rows;
        // A failed query is an error, while a missing or unparsable version below means only that
        // there is nothing to merge. An integer value is first turned into text so that both forms
        // pass through one parser: 12 and "12" both give 12.
        if (!archive.select("SELECT Value FROM Settings WHERE Name = ?", {kVersionRow}, rows)) {
            result.reason = archive.error();
        } else if (rows.empty() || rows[0].empty() ||
                   !Ostra::StringHelper::parseInt64(rows[0][0].kind() == Ostra::SqlValue::Integer ? std::to_string(rows[0][0].integer())
                                                                               : rows[0][0].text(),
                                 result.archiveVersion)) {
            result.outcome = Outcome::NotNeeded;
            result.reason = "the archive's database carries no version";
            return result;
        }
    }
    // A reason already set means the archive could not be read. The || then skips the save's
    // version, so the first error is the one logged and returned.
    if (!result.reason.empty() || !saveVersion(key, result.saveVersion, result.reason)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "[DeruzEzuvManager] the demo save was not brought up to the archive: %s\n",
                              result.reason.c_str());
        return result;
    }
    // With both at 5, or the archive at 4 and the save at 5, nothing is written. This keeps an
    // older archive from putting its content over newer content.
    if (result.archiveVersion <= result.saveVersion) {
        result.outcome = Outcome::NotNeeded;
        result.reason = "the save is at the archive's version or later";
        return result;
    }

    // Shared ownership lets the function handed to the transaction keep the plans alive after this
    // call has returned, as a pending merge needs them later.
    auto plans = std::make_shared<std::vector<TablePlan>>();
    if (!makePlans(key, archive, *plans, result.reason)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "[DeruzEzuvManager] the demo save was not brought up to the archive: %s\n",
                              result.reason.c_str());
        return result;
    }
    // Carries the name of the failing table out of the function below, which returns nothing
    // itself. It is shared for the same reason as the plans.
    auto failedAt = std::make_shared<std::string>();
    long long const target = result.archiveVersion;
    // Kept and run again when another process holds the save: it looks at the
    // version again first, so it never merges twice.
    Ostra::DatabaseManager::WriteOutcome const written =
        Ostra::DatabaseManager::runTransaction(key, [key, plans, failedAt, target]() {
            long long now = 0;
            std::string ignored;
            // A kept merge may find that the save has reached the target in the meantime, and then
            // it leaves without writing.
            if (saveVersion(key, now, ignored) && now >= target) {
                return;
            }
            for (TablePlan const& plan : *plans) {
                for (std::vector<Ostra::SqlValue> const& row : plan.rows) {
                    // The first row that fails ends the whole run. Settings is the last plan, so
                    // the new version is not written before the content of the other tables has
                    // gone in.
                    if (!mergeRow(key, plan, row)) {
                        *failedAt = plan.table;
                        return;  // the transaction rolls back
                    }
                }
            }
        });
    switch (written) {
    case Ostra::DatabaseManager::WriteOutcome::Written:
        // The result's saveVersion still holds the number from before the merge, and the log line
        // below relies on that.
        result.outcome = Outcome::Merged;
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_INFO,
                              "[DeruzEzuvManager] the demo save took in the archive's database version %lld "
                              "(it was at %lld)\n",
                              result.archiveVersion, result.saveVersion);
        break;
    case Ostra::DatabaseManager::WriteOutcome::Pending:
        // No reason is set here. A later run of the kept function does not change this result,
        // which has already been returned by then.
        result.outcome = Outcome::Pending;
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                              "[DeruzEzuvManager] the demo save is held by another process; the archive's "
                              "database version %lld is taken in once it is free\n",
                              result.archiveVersion);
        break;
    case Ostra::DatabaseManager::WriteOutcome::Failed:
        result.outcome = Outcome::Failed;
        // An empty name means that no row reported a failure, so the transaction failed in some
        // other step.
        result.reason = failedAt->empty() ? std::string("the transaction failed")
                                          : "a row of " + *failedAt + " could not be merged";
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "[DeruzEzuvManager] the demo save stays as it was (version %lld): %s\n",
                              result.saveVersion, result.reason.c_str());
        break;
    }
    return result;
}

}  // namespace DemoSaveMerge
}  // namespace Kessel
