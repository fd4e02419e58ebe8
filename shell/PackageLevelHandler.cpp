/*
 * Keeps level packs and levels, with their like counts, in an SQLite store that is filled from
 * social network values and searched by parts of ids and names. One instance is made on the first
 * getInstance, from the folder that setStoreFolder must have given before; without a usable file
 * it works on a store in memory. Lookups prepare a statement on the shared context and copy the
 * rows out, while changes go through a Transaction that rolls back unless it is committed. The
 * instance mutex covers only the instance and folder slots, not the queries.
 */
#include "PackageLevelHandler.h"

#include "Ostra/Data/DatabaseFile.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>
#include <utility>

namespace Shell {

using Platform::SocialValue;

// An empty optional stands for SQL NULL, which is kept apart from an empty string.
typedef std::optional<std::string> OptionalText;

namespace {

char const* const kLogTag = "Likes";

// Texts from the network go to the log shortened and with control characters
// blanked, so a hostile name can neither forge log lines nor flood the log.
std::string printable(std::string const& text)
{
    // Counted in bytes and before the dots are added, so a text of 200 bytes is logged as 123.
    std::size_t const kMaxLogged = 120;
    std::string out = text.size() > kMaxLogged ? text.substr(0, kMaxLogged) + "..." : text;
    for (char& c : out) {
        // Where char is signed, the bytes of non-ASCII UTF-8 letters are negative and would pass
        // the test for control characters without this cast.
        unsigned char const u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            c = '?';
        }
    }
    return out;
}

// A value without a text form becomes an empty optional, which is later stored as NULL or makes
// the caller skip the entry.
OptionalText textOf(SocialValue const& value)
{
    std::string text;
    if (!value.textForm(text)) {
        return std::nullopt;
    }
    return text;
}

// The pointer belongs to the optional passed in and must not outlive it. The "(null)" text is
// meant for log lines; prepare binds a real NULL instead.
char const* orNull(OptionalText const& text)
{
    return text ? text->c_str() : "(null)";
}

// Substring match ignoring case, as every lookup and update matches; an empty
// needle matches nothing.
std::string contains(char const* column, int parameter)
{
    // A numbered parameter can stand twice in the SQL and still be bound once. For levelId and 1
    // the result is (length(?1) > 0 AND instr(lower(levelId), lower(?1)) > 0). The length test is
    // needed because instr finds an empty text at position 1. The column name goes into the SQL as
    // it is, so it must be a constant of this code.
    std::string const p = "?" + std::to_string(parameter);
    return std::string("(length(") + p + ") > 0 AND instr(lower(" + column + "), lower(" + p + ")) > 0)";
}

// The order is fixed: selectLevels reads these columns by index, 0 to 4.
char const* const kLevelColumns = "levelId, levelName, packageId, numberOfLikes, userLikes";

// A column that prepareSchema makes sure of, with the table it belongs to.
struct Column {
    char const* table;
    char const* name;
};

// A new column must be listed here as well as in CREATE TABLE, which leaves an existing table as
// it is. The names are joined into ALTER TABLE unquoted, so they must stay plain constants.
Column const kColumns[] = {
    {"LevelPackage", "packageId"}, {"LevelPackage", "packageName"}, {"Level", "levelId"},
    {"Level", "levelName"},        {"Level", "packageId"},          {"Level", "numberOfLikes"},
    {"Level", "userLikes"},
};

}  // namespace

// The connection and its prepared-statement helpers.
class PackageLevelHandler::ManagedObjectContext {
public:
    // Takes over the connection, which the destructor closes.
    explicit ManagedObjectContext(sqlite3* db) : mDB(db) {}
    ~ManagedObjectContext() { sqlite3_close_v2(mDB); }

    // A copy would close the same connection twice.
    ManagedObjectContext(ManagedObjectContext const&) = delete;
    ManagedObjectContext& operator=(ManagedObjectContext const&) = delete;

    sqlite3* db() const { return mDB; }

    // Prepares `sql` and binds `values` to ?1, ?2, ...; null (with `error`) on failure.
    sqlite3_stmt* prepare(std::string const& sql, std::vector<OptionalText> const& values, std::string* error)
    {
        sqlite3_stmt* statement = nullptr;
        // No tail pointer is taken, so only the first statement in `sql` is compiled and anything
        // after it is ignored.
        if (sqlite3_prepare_v2(mDB, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            // The message is read before the statement is finalized, because later calls on the
            // connection may replace it.
            fail(error);
            sqlite3_finalize(statement);
            return nullptr;
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            // SQLite numbers parameters from 1, so values[0] goes to ?1.
            int const index = static_cast<int>(i) + 1;
            // SQLITE_TRANSIENT makes SQLite copy the text, as callers often pass a temporary list
            // that is gone before the statement is stepped. The explicit size keeps any zero byte
            // inside the text from ending it early.
            int const rc = values[i] ? sqlite3_bind_text(statement, index, values[i]->data(),
                                                         static_cast<int>(values[i]->size()), SQLITE_TRANSIENT)
                                     : sqlite3_bind_null(statement, index);
            if (rc != SQLITE_OK) {
                fail(error);
                sqlite3_finalize(statement);
                return nullptr;
            }
        }
        // The caller must finalize the statement.
        return statement;
    }

    // Runs a statement that returns no rows.
    bool exec(std::string const& sql, std::vector<OptionalText> const& values, std::string* error)
    {
        sqlite3_stmt* statement = prepare(sql, values, error);
        if (!statement) {
            return false;
        }
        // One step runs such a statement to its end, so any result but SQLITE_DONE, a returned row
        // included, counts as failure.
        int const rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE) {
            fail(error);
        }
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE;
    }

    // Copies the connection's latest message, so it has to be called straight after the failing
    // call. A null `error` means the caller does not want the text.
    void fail(std::string* error) const
    {
        if (error) {
            *error = sqlite3_errmsg(mDB);
        }
    }

private:
    sqlite3* mDB;
};

namespace {

std::string columnText(sqlite3_stmt* statement, int index)
{
    // The text is fetched before its size because fetching may convert the value, and the size
    // must be that of the converted text. NULL comes back as an empty string, so readers cannot
    // tell the two apart.
    unsigned char const* text = sqlite3_column_text(statement, index);
    int const size = sqlite3_column_bytes(statement, index);
    return text ? std::string(reinterpret_cast<char const*>(text), static_cast<std::size_t>(size)) : std::string();
}

// One change of the store: everything between begin and commit happens, or
// nothing does.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at once, so a store that another connection is writing
    // to fails here and not halfway through the change. If it fails, mOpen stays false, exec does
    // nothing and commit returns false.
    explicit Transaction(PackageLevelHandler::ManagedObjectContext& context)
        : mContext(context), mOpen(context.exec("BEGIN IMMEDIATE", {}, &mError))
    {
    }
    ~Transaction()
    {
        // Reached with mOpen set when commit was not called, was refused or failed. The rollback's
        // own error is dropped, as a destructor has nobody to give it to.
        if (mOpen) {
            mContext.exec("ROLLBACK", {}, nullptr);
        }
    }
    Transaction(Transaction const&) = delete;
    Transaction& operator=(Transaction const&) = delete;

    // Runs one statement of the change; after a failure the rest are skipped.
    void exec(std::string const& sql, std::vector<OptionalText> const& values)
    {
        // The last test covers a failure that left no message: mError must not stay empty, since
        // an empty one means success to commit and to the next exec.
        if (mOpen && mError.empty() && !mContext.exec(sql, values, &mError) && mError.empty()) {
            mError = "statement failed";
        }
    }
    // The save: true when every statement ran and the change was committed.
    bool commit()
    {
        // Nothing is undone here; the destructor rolls back the statements that did run.
        if (!mOpen || !mError.empty()) {
            return false;
        }
        // mOpen stays true after a failed COMMIT, so the destructor still ends the transaction.
        if (!mContext.exec("COMMIT", {}, &mError)) {
            return false;
        }
        mOpen = false;
        return true;
    }
    std::string const& error() const { return mError; }

private:
    PackageLevelHandler::ManagedObjectContext& mContext;
    // Must be declared before mOpen: members are initialized in this order, and the exec that sets
    // mOpen in the constructor may already write its message here.
    std::string mError;
    bool mOpen;
};

std::mutex& instanceMutex()
{
    // A static inside a function is built on first use, so it is ready even when another static's
    // initialization calls in. The two slots below work the same way and are read and written with
    // this mutex held.
    static std::mutex sMutex;
    return sMutex;
}

std::unique_ptr<PackageLevelHandler>& instanceSlot()
{
    static std::unique_ptr<PackageLevelHandler> sInstance;
    return sInstance;
}

std::string& storeFolderSlot()
{
    static std::string sFolder;
    return sFolder;
}

// Creates the two tables, or adds the columns an older store lacks.
bool prepareSchema(PackageLevelHandler::ManagedObjectContext& context, std::string* error)
{
    if (!context.exec("CREATE TABLE IF NOT EXISTS LevelPackage (packageId TEXT, packageName TEXT)", {}, error) ||
        !context.exec("CREATE TABLE IF NOT EXISTS Level (levelId TEXT, levelName TEXT, packageId TEXT, "
                      "numberOfLikes TEXT, userLikes TEXT)",
                      {}, error)) {
        return false;
    }
    // On a new store every column is already present and the loop changes nothing. A Level table
    // without userLikes gets "ALTER TABLE Level ADD COLUMN userLikes TEXT", and its existing rows
    // then hold NULL there.
    for (Column const& column : kColumns) {
        sqlite3_stmt* statement = context.prepare(
            "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", {std::string(column.table), std::string(column.name)},
            error);
        if (!statement) {
            return false;
        }
        bool const present = sqlite3_step(statement) == SQLITE_ROW;
        sqlite3_finalize(statement);
        if (!present && !context.exec(std::string("ALTER TABLE ") + column.table + " ADD COLUMN " + column.name +
                                          " TEXT",
                                      {}, error)) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<PackageLevelHandler::ManagedObjectContext> openStore(std::string const& path, std::string* error)
{
    struct stat info;
    // lstat looks at the link itself, where stat would look at its target. A name that does not
    // exist yet makes it fail, and the store is then created below.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // A link planted at the store's name would have the tables made and
        // the likes written in whatever file it names.
        if (error) {
            *error = "the store is a symbolic link, which is not followed";
        }
        return nullptr;
    }
    sqlite3* db = nullptr;
    // NOFOLLOW still refuses a link that takes the name after the look above;
    // the folder is given by its real path because the user's folder itself
    // may well be reached through a link.
    int const rc = sqlite3_open_v2(Ostra::DatabaseFile::withRealFolder(path).c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // SQLite usually hands out a connection even when opening fails, and it must still be closed.
    // Giving it to the context first lets the error return below do that; db is null only when
    // none could be allocated.
    std::unique_ptr<PackageLevelHandler::ManagedObjectContext> context(
        db ? new PackageLevelHandler::ManagedObjectContext(db) : nullptr);
    if (rc != SQLITE_OK) {
        if (error) {
            *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        }
        return nullptr;
    }
    // Waits up to 2000 milliseconds for another connection's lock before reporting busy. It is set
    // before prepareSchema so that the schema statements wait as well.
    sqlite3_busy_timeout(db, 2000);
    if (!prepareSchema(*context, error)) {
        return nullptr;
    }
    return context;
}

// The like lines once more for every level the change's last statement updated.
void logLikesPerChangedLevel(Transaction const& change, sqlite3* db, OptionalText const& likes,
                             OptionalText const& userLikes, bool withUserLikes)
{
    // sqlite3_changes counts the rows of the last completed INSERT, UPDATE or DELETE. After a
    // failed statement that would be an older one's count, so 0 is used. The callers log before
    // committing, so these lines do not prove that the change was saved.
    int const changed = change.error().empty() ? sqlite3_changes(db) : 0;
    for (int i = 0; i < changed; ++i) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE Number of Likes: %s\n",
                              printable(orNull(likes)).c_str());
        if (withUserLikes) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE User Likes: %s\n",
                                  printable(orNull(userLikes)).c_str());
        }
    }
}

}  // namespace

char const* const PackageLevelHandler::kStoreName = "Kessel.sqlite";

bool PackageLevelHandler::setStoreFolder(std::string const& documentsFolder)
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    // The constructor has already read the folder by then, so a new one would have no effect;
    // false tells the caller so.
    if (instanceSlot()) {
        return false;
    }
    storeFolderSlot() = documentsFolder;
    return true;
}

PackageLevelHandler* PackageLevelHandler::getInstance()
{
    // Held while the store is opened, so two threads calling for the first time get the same
    // object. The slot keeps ownership, and callers must not delete the pointer.
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!instanceSlot()) {
        instanceSlot().reset(new PackageLevelHandler(storeFolderSlot()));
    }
    return instanceSlot().get();
}

void PackageLevelHandler::resetForTests()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    // Pointers from earlier getInstance calls dangle after this. With the folder cleared too, the
    // next instance keeps its store in memory unless setStoreFolder is called first.
    instanceSlot().reset();
    storeFolderSlot().clear();
}

PackageLevelHandler::PackageLevelHandler(std::string const& storeFolder)
{
    std::string error;
    // An empty folder means that none was set; no file is tried and nothing is logged.
    if (!storeFolder.empty()) {
        mStorePath = storeFolder + "/" + kStoreName;
        mContext = openStore(mStorePath, &error);
        if (!mContext) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Unresolved error %s, %s\n", error.c_str(),
                                  printable(mStorePath).c_str());
            // isPersistent goes by this path, so it must be empty once the file could not be
            // opened.
            mStorePath.clear();
        }
    }
    if (!mContext) {
        // The callers expect a working store: this run's likes are kept in memory.
        mContext = openStore(":memory:", &error);
    }
    // The other methods use mContext without testing it.
    OSTRA_ASSERT(mContext != nullptr);
}

// Written here, where ManagedObjectContext is a complete type, so that destroying mContext can run
// its destructor and close the store.
PackageLevelHandler::~PackageLevelHandler() {}

bool PackageLevelHandler::isPersistent() const
{
    return !mStorePath.empty();
}

// Hands out the handler's own context and ignores what the pointer held before. A null `context`
// makes the caller return its empty result without setting `error`. The context still belongs to
// the handler.
bool PackageLevelHandler::checkContext(ManagedObjectContext** context)
{
    if (!context) {
        return false;
    }
    *context = mContext.get();
    return true;
}

// `where` becomes part of the SQL and must be built from constants, as contains does; outside text
// belongs in `values`, where values[0] is ?1. The rows are sorted by levelId as text, so "10"
// comes before "9", and callers that take the first row depend on that order.
std::vector<LevelObject> PackageLevelHandler::selectLevels(std::string const& where,
                                                           std::vector<std::string> const& values,
                                                           std::string* error)
{
    std::vector<LevelObject> levels;
    std::vector<OptionalText> bound(values.begin(), values.end());
    sqlite3_stmt* statement = mContext->prepare(
        std::string("SELECT ") + kLevelColumns + " FROM Level WHERE " + where + " ORDER BY levelId", bound, error);
    if (!statement) {
        return levels;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        LevelObject level;
        level.levelId = columnText(statement, 0);
        level.levelName = columnText(statement, 1);
        level.packageId = columnText(statement, 2);
        level.numberOfLikes = columnText(statement, 3);
        level.userLikes = columnText(statement, 4);
        levels.push_back(std::move(level));
    }
    // The loop ends on an error as well as after the last row. The rows read so far are still
    // returned, so only `error` shows that the list may be cut short.
    if (rc != SQLITE_DONE) {
        mContext->fail(error);
    }
    sqlite3_finalize(statement);
    std::string ids;
    for (LevelObject const& level : levels) {
        ids += (ids.empty() ? "" : ", ") + level.levelId;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "fetchedObjects: (%s)\n", printable(ids).c_str());
    return levels;
}

std::vector<LevelPackageObject> PackageLevelHandler::fetchLevelPackagesWithContext(ManagedObjectContext** context,
                                                                                   std::string* error)
{
    std::vector<LevelPackageObject> packs;
    if (!checkContext(context)) {
        return packs;
    }
    sqlite3_stmt* statement =
        mContext->prepare("SELECT packageId, packageName FROM LevelPackage ORDER BY packageId", {}, error);
    if (!statement) {
        return packs;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // The indexes follow the column order of the SELECT above.
        packs.push_back(LevelPackageObject{columnText(statement, 0), columnText(statement, 1)});
    }
    sqlite3_finalize(statement);
    std::string ids;
    for (LevelPackageObject const& pack : packs) {
        ids += (ids.empty() ? "" : ", ") + pack.packageId;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "fetchedObjects: (%s)\n", printable(ids).c_str());
    return packs;
}

std::optional<std::string> PackageLevelHandler::getLevelPackageIDWithIdOrName(std::string const& idOrName,
                                                                              ManagedObjectContext** context,
                                                                              std::string* error)
{
    if (!checkContext(context)) {
        return std::nullopt;
    }
    // ?1 stands in both conditions and is bound once. When several packs match, the one whose
    // packageId sorts first as text is returned.
    sqlite3_stmt* statement = mContext->prepare("SELECT packageId FROM LevelPackage WHERE " +
                                                    contains("packageId", 1) + " OR " + contains("packageName", 1) +
                                                    " ORDER BY packageId LIMIT 1",
                                                {idOrName}, error);
    if (!statement) {
        return std::nullopt;
    }
    // Stays empty when no row matches, which differs from a matching row whose id is empty.
    OptionalText packageId;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        packageId = columnText(statement, 0);
    }
    sqlite3_finalize(statement);
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "fetchedObjects: (%s)\n",
                          packageId ? printable(*packageId).c_str() : "");
    if (packageId) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "packageID: %s\n", printable(*packageId).c_str());
    }
    return packageId;
}

std::vector<LevelObject> PackageLevelHandler::fetchLevelsWithPackageIdOrName(std::string const& packageId,
                                                                             ManagedObjectContext** context,
                                                                             std::string* error)
{
    if (!checkContext(context)) {
        return {};
    }
    // The text is compared with the level's packageId column only; pack names are in LevelPackage,
    // which is not read here.
    return selectLevels(contains("packageId", 1), {packageId}, error);
}

std::vector<LevelObject> PackageLevelHandler::fetchLevelsWithLevelIdOrName(std::string const& levelId,
                                                                           ManagedObjectContext** context,
                                                                           std::string* error)
{
    if (!checkContext(context)) {
        return {};
    }
    // Only levelId is compared, and a part of it is enough: "12" finds "12" and also "312".
    return selectLevels(contains("levelId", 1), {levelId}, error);
}

bool PackageLevelHandler::existLevelsWithLevelPackageId(std::string const& packageId, ManagedObjectContext** context,
                                                        std::string* error)
{
    // A null `context` or a query that cannot be prepared also gives false, so only `error` can
    // tell a failed query from an absent package.
    return !fetchLevelsWithPackageIdOrName(packageId, context, error).empty();
}

bool PackageLevelHandler::existLevelIDWithLevelId(std::string const& levelId, ManagedObjectContext** context,
                                                  std::string* error)
{
    return !fetchLevelsWithLevelIdOrName(levelId, context, error).empty();
}

std::optional<std::string> PackageLevelHandler::getLevelIDWithLevelName(std::string const& levelName,
                                                                        std::string const& packageId,
                                                                        ManagedObjectContext** context,
                                                                        std::string* error)
{
    std::optional<LevelObject> const level = getLevelObjectWithLevelName(levelName, packageId, context, error);
    if (!level) {
        return std::nullopt;
    }
    return level->levelId;
}

std::optional<LevelObject> PackageLevelHandler::getLevelObjectWithLevelName(std::string const& levelName,
                                                                            std::string const& packageId,
                                                                            ManagedObjectContext** context,
                                                                            std::string* error)
{
    if (!checkContext(context)) {
        return std::nullopt;
    }
    // Both conditions must hold, and the values must stand in the order of the parameter numbers:
    // the package for ?1, the name for ?2. An empty text for either one finds nothing.
    std::vector<LevelObject> const levels =
        selectLevels(contains("packageId", 1) + " AND " + contains("levelName", 2), {packageId, levelName}, error);
    if (levels.empty()) {
        return std::nullopt;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "levelID: %s\n", printable(levels[0].levelId).c_str());
    return levels[0];
}

std::optional<LevelObject> PackageLevelHandler::getLevelObjectWithLevelId(std::string const& levelId,
                                                                          ManagedObjectContext** context,
                                                                          std::string* error)
{
    std::vector<LevelObject> const levels = fetchLevelsWithLevelIdOrName(levelId, context, error);
    if (levels.empty()) {
        return std::nullopt;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "levelID: %s\n", printable(levels[0].levelId).c_str());
    // The first in text order, which need not be the exact id: for "12", a stored "112" sorts
    // before "12" and is returned.
    return levels[0];
}

void PackageLevelHandler::saveLevelPackages(SocialValue::Array const& albums)
{
    // An empty list leaves the stored packs alone; clearLevelPackages is the way to empty the
    // table.
    if (albums.empty()) {
        return;
    }
    struct Album {
        std::string id;
        OptionalText name;
    };
    // Usable albums are gathered before anything is deleted, so a list without a single valid id
    // does not wipe the stored packs.
    std::vector<Album> usable;
    for (SocialValue const& album : albums) {
        OptionalText const id = textOf(album["object_id"]);
        if (!album.isDictionary() || !id || id->empty()) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN, "skipping an album without an id\n");
            continue;
        }
        // A missing name does not disqualify an album; it is stored as NULL.
        usable.push_back(Album{*id, textOf(album["name"])});
    }
    if (usable.empty()) {
        return;
    }
    // The delete and the inserts form one change: if an insert fails, the earlier packs come back
    // on rollback. Without the transaction, a failure halfway would leave a partial list.
    Transaction change(*mContext);
    change.exec("DELETE FROM LevelPackage", {});
    for (Album const& album : usable) {
        change.exec("INSERT INTO LevelPackage (packageId, packageName) VALUES (?1, ?2)", {album.id, album.name});
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE LevelPack ID: %s\n",
                              printable(album.id).c_str());
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE LevelPack NAME: %s\n",
                              printable(orNull(album.name)).c_str());
    }
    change.commit();  // a failed save of the inserts is not reported
}

void PackageLevelHandler::saveLevel(SocialValue const& photo)
{
    OptionalText const id = textOf(photo["object_id"]);
    if (!photo.isDictionary() || !id || id->empty()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN, "skipping a photo without an id\n");
        return;
    }
    SocialValue const& likeInfo = photo["like_info"];
    // Needed only for its address: checkContext turns a null one away, and every photo would then
    // look new and be inserted again.
    ManagedObjectContext* context = nullptr;
    if (existLevelIDWithLevelId(*id, &context, nullptr)) {
        // For a level already stored only the likes are refreshed; its name and package stay as
        // they are.
        updateLevelInfo(likeInfo, *id);
        return;
    }
    OptionalText const name = textOf(photo["caption"]);
    OptionalText const packageId = textOf(photo["album_object_id"]);
    OptionalText const likes = textOf(likeInfo["like_count"]);
    OptionalText const userLikes = textOf(likeInfo["user_likes"]);
    // Begun only after the lookup, and not before updateLevelInfo, which opens a transaction of
    // its own: SQLite does not allow BEGIN inside another one.
    Transaction change(*mContext);
    change.exec("INSERT INTO Level (levelId, levelName, packageId, numberOfLikes, userLikes) "
                "VALUES (?1, ?2, ?3, ?4, ?5)",
                {id, name, packageId, likes, userLikes});
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE Level ID: %s\n", printable(*id).c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE Level NAME: %s\n", printable(orNull(name)).c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE Pack ID: %s\n", printable(orNull(packageId)).c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE Number of Likes: %s\n",
                          printable(orNull(likes)).c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE User Likes: %s\n",
                          printable(orNull(userLikes)).c_str());
    change.commit();  // a failed save of the insert is not reported
}

void PackageLevelHandler::updateLevelInfo(SocialValue const& likeInfo, std::string const& levelId)
{
    OptionalText const likes = textOf(likeInfo["like_count"]);
    OptionalText const userLikes = textOf(likeInfo["user_likes"]);
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE Level ID: %s\n", printable(levelId).c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE Number of Likes: %s\n",
                          printable(orNull(likes)).c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "SAVE User Likes: %s\n",
                          printable(orNull(userLikes)).c_str());
    // With no like value at all there is nothing to write, so no write lock is taken.
    if (levelId.empty() || (!likes && !userLikes)) {
        return;
    }
    Transaction change(*mContext);
    // COALESCE keeps the stored value where the new one is NULL: a like_count of "7" without
    // user_likes sets numberOfLikes to "7" and leaves userLikes unchanged. The condition can match
    // several levels, and all of them are updated.
    change.exec("UPDATE Level SET numberOfLikes = COALESCE(?1, numberOfLikes), userLikes = COALESCE(?2, userLikes) "
                "WHERE " + contains("levelId", 3),
                {likes, userLikes, levelId});
    logLikesPerChangedLevel(change, mContext->db(), likes, userLikes, true);
    if (!change.commit()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error deleting - error:%s\n",
                              change.error().c_str());
    }
}

void PackageLevelHandler::updateLevelWithLevelID(std::string const& levelId, SocialValue const& info)
{
    OptionalText const likes = textOf(info["like_count"]);
    // Since a missing count returns here, the UPDATE below needs no COALESCE and cannot overwrite
    // a stored count with NULL.
    if (levelId.empty() || !likes) {
        return;
    }
    Transaction change(*mContext);
    // Writes the count only; userLikes is left as it was, which is why the logging below is told
    // to leave it out.
    change.exec("UPDATE Level SET numberOfLikes = ?1 WHERE " + contains("levelId", 2), {likes, levelId});
    logLikesPerChangedLevel(change, mContext->db(), likes, std::nullopt, false);
    if (!change.commit()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error deleting - error:%s\n",
                              change.error().c_str());
    }
}

void PackageLevelHandler::resetUserLikes()
{
    Transaction change(*mContext);
    // Matches any userLikes with a 1 in it, so "1" becomes "0", while "0" and NULL are not
    // touched. The like counts stay as they are.
    change.exec("UPDATE Level SET userLikes = '0' WHERE instr(userLikes, '1') > 0", {});
    if (!change.commit()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error deleting - error:%s\n",
                              change.error().c_str());
    }
}

void PackageLevelHandler::clearLevelPackages()
{
    Transaction change(*mContext);
    // Removes the packs only; levels keep their packageId and can still be found by it.
    change.exec("DELETE FROM LevelPackage", {});
    if (!change.commit()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error deleting - error:%s\n",
                              change.error().c_str());
    }
}

void PackageLevelHandler::clearLevels()
{
    Transaction change(*mContext);
    // Removes the levels only, along with their likes; the packs stay. A later saveLevel then
    // inserts its photo as a new row.
    change.exec("DELETE FROM Level", {});
    // After a failed commit the destructor rolls back, so the levels are still there.
    if (!change.commit()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error deleting - error:%s\n",
                              change.error().c_str());
    }
}

}  // namespace Shell
