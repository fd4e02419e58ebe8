// Shell::PackageLevelHandler — the local cache of the maker's social-network
// albums (one per level pack, entity `LevelPackage`) and photos (one per
// level, entity `Level`) with their like counts, so the shell can answer the
// game at once and ask the network only for what it lacks.
//
// Store: the SQLite file "Kessel.sqlite" in the folder given to
// setStoreFolder (the user's Documents-like folder), with one table per
// entity and every attribute text; numbers from the network are kept in their
// printed form (Platform::SocialValue::textForm). The handler has its own
// connection (not one of Ostra::DatabaseManager's keys), so it never touches
// the save database. Columns missing from an older store are added on open.
// When the file cannot be opened, is not a store or is a symbolic link (never
// followed, so no table is made where it points), "Unresolved error %s, %s"
// is logged and the cache lives in memory for this run, so every lookup and
// change still works.
//
// Lookups match by substring ignoring case (ASCII letters), as the store's
// "contains[c]" does; an empty text matches nothing. Answers come in
// ascending order (packs by packageId, levels by levelId) and "the first" is
// the first in that order. Each lookup takes the context out-parameter: null
// answers empty / false / nullopt at once without touching the store,
// otherwise it receives the handler's context. The error out-parameter (may
// be null) receives the store's message on failure.
//
// Changes are each one transaction (the "save"); a failed one leaves the store
// as it was. Every value from the network is bound, never spliced into SQL.
//
// Thread: the shared instance is created once, under a lock, by whichever
// thread first calls getInstance(); lookups and changes take no lock and
// belong to the main thread.
#pragma once

#include "Platform/SocialNetwork.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Shell {

// One cached album.
struct LevelPackageObject {
    std::string packageId;
    std::string packageName;
};

// One cached photo. Attributes the network did not send read as "".
struct LevelObject {
    std::string levelId;
    std::string levelName;  // the caption; the game's level number stands in it as " %02d "
    std::string packageId;
    std::string numberOfLikes;
    std::string userLikes;  // "1" when the player likes the photo, "0" otherwise
};

class PackageLevelHandler {
public:
    // The open store. Owned by the handler; lookups hand out its address.
    class ManagedObjectContext;

    static char const* const kStoreName;  // "Kessel.sqlite"

    // Sets the folder the shared instance keeps its store in. Only before the
    // shared instance exists: false (and nothing changes) afterwards.
    static bool setStoreFolder(std::string const& documentsFolder);
    // The shared instance, created on first use (in memory when no folder was set).
    static PackageLevelHandler* getInstance();
    // Destroys the shared instance and forgets the folder. Tests only; no
    // other thread may be using the instance.
    static void resetForTests();

    // A handler over `storeFolder`/Kessel.sqlite (created when missing); an
    // empty folder keeps the cache in memory.
    explicit PackageLevelHandler(std::string const& storeFolder);
    ~PackageLevelHandler();

    PackageLevelHandler(PackageLevelHandler const&) = delete;
    PackageLevelHandler& operator=(PackageLevelHandler const&) = delete;

    ManagedObjectContext* managedObjectContext() { return mContext.get(); }
    // Whether the cache is kept in the store file (false: in memory).
    bool isPersistent() const;
    // The store file's path; empty when in memory.
    std::string const& storePath() const { return mStorePath; }

    // ---- lookups ----

    // Every pack.
    std::vector<LevelPackageObject> fetchLevelPackagesWithContext(ManagedObjectContext** context,
                                                                  std::string* error);
    // The first pack whose id or name contains `idOrName`.
    std::optional<std::string> getLevelPackageIDWithIdOrName(std::string const& idOrName,
                                                             ManagedObjectContext** context, std::string* error);
    // The levels whose pack id contains `packageId`.
    std::vector<LevelObject> fetchLevelsWithPackageIdOrName(std::string const& packageId,
                                                            ManagedObjectContext** context, std::string* error);
    // The levels whose id contains `levelId`.
    std::vector<LevelObject> fetchLevelsWithLevelIdOrName(std::string const& levelId, ManagedObjectContext** context,
                                                          std::string* error);
    // Whether any level's pack id contains `packageId`.
    bool existLevelsWithLevelPackageId(std::string const& packageId, ManagedObjectContext** context,
                                       std::string* error);
    // Whether any level's id contains `levelId`.
    bool existLevelIDWithLevelId(std::string const& levelId, ManagedObjectContext** context, std::string* error);
    // The id of the first level whose pack id contains `packageId` and whose name contains `levelName`.
    std::optional<std::string> getLevelIDWithLevelName(std::string const& levelName, std::string const& packageId,
                                                       ManagedObjectContext** context, std::string* error);
    // That level itself.
    std::optional<LevelObject> getLevelObjectWithLevelName(std::string const& levelName,
                                                           std::string const& packageId,
                                                           ManagedObjectContext** context, std::string* error);
    // The first level whose id contains `levelId`.
    std::optional<LevelObject> getLevelObjectWithLevelId(std::string const& levelId, ManagedObjectContext** context,
                                                         std::string* error);

    // ---- changes (rows are the network's query results; rows of the wrong shape are skipped) ----

    // Replaces every pack with the albums ("object_id", "name"). An empty list,
    // or one without a usable album, leaves the packs as they are. Levels stay.
    void saveLevelPackages(Platform::SocialValue::Array const& albums);
    // Adds the photo ("object_id", "caption", "album_object_id", "like_info"),
    // or, when a level whose id contains that id is cached, refreshes only the likes.
    void saveLevel(Platform::SocialValue const& photo);
    // Sets the likes ("like_count", "user_likes") of every level whose id contains `levelId`;
    // values the information lacks stay as they were.
    void updateLevelInfo(Platform::SocialValue const& likeInfo, std::string const& levelId);
    // Sets the like count ("like_count") of every level whose id contains `levelId`.
    void updateLevelWithLevelID(std::string const& levelId, Platform::SocialValue const& info);
    // Every level the player liked shows "0" (after a logout).
    void resetUserLikes();
    void clearLevelPackages();
    void clearLevels();

private:
    // Hands out the context; false when the caller gave no place for it.
    bool checkContext(ManagedObjectContext** context);
    std::vector<LevelObject> selectLevels(std::string const& where, std::vector<std::string> const& values,
                                          std::string* error);

    std::string mStorePath;
    std::unique_ptr<ManagedObjectContext> mContext;
};

}  // namespace Shell
