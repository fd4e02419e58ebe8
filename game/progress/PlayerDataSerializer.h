// Tarrow::PlayerDataSerializer — the player's progress as four maps, the four
// lines of text that carry them through the cloud key-value store, and the
// merges between maps, texts and the save database.
//
// One rule governs every merge: nothing is ever lowered. Counters and scores
// keep the larger value, flags once set stay set, a collectible name once
// filled stays. The database is written only where a row of that name already
// exists and only upward, so the cloud can neither take progress away nor
// unlock something this copy of the game does not have.
//
// Texts from the cloud are read leniently: an entry that is not one name and
// one value split by ':' is skipped, and nothing is reported. Flags are the
// first letter of their field ('U', 'V'; anything else is unset), numbers are
// read as "%i" reads them (non-numeric reads 0), and fields past the fifth are
// ignored. A number outside the field's range (negative, or above 255 for
// stars and progress, above 2147483647 for counts) reads 0, so that it can
// never raise anything. Names reach SQL only as bound values. A name without
// a database row stays in its map (so the next push gives it back to the
// cloud) but is never written to the database.
//
// Texts, one per map, entries in the maps' byte-wise key order, each ended by
// ';' (an empty map gives an empty text):
//   packs         name ':' ('U' | 'u')
//   levels        name ':' stars ',' ('U' | 'u') ',' timesFinished ',' bestScore ',' collectibleFound
//                 (collectibleFound may be empty; with fewer than four fields the
//                  entry reads as no progress at all)
//   achievements  id ':' progress          (0..255, percent complete scaled)
//   collectibles  name ':' ('U' | 'u') ('V' | 'v')   (found, viewed)
//
// All state is static; there is no instance. The maps start empty and are
// filled only by the merges; resetAll empties them. Main thread only. Every
// query uses the save database (DB::kSaveDatabaseKey); when it is not open the
// local merges find nothing and nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Tarrow {

class PlayerDataSerializer {
public:
    struct LevelPackInfo {
        bool unlocked = false;
    };

    struct LevelInfo {
        uint8_t stars = 0;
        bool unlocked = false;
        uint32_t timesFinished = 0;
        uint32_t bestScore = 0;
        std::string collectibleFound;  // collectible base name, empty for none

        // Raises this record: each larger number, the flag when `unlocked` is 1,
        // the collectible when the given one is filled and the stored one empty.
        // True when anything changed.
        bool merge(uint8_t stars, uint8_t unlocked, uint32_t timesFinished, uint32_t bestScore,
                   std::string const& collectibleFound);
    };

    struct AchievementInfo {
        uint8_t progress = 0;  // percent complete scaled to 0..255
    };

    struct CollectibleInfo {
        bool found = false;
        bool viewed = false;
    };

    // Limits on what the cloud may bring.
    static constexpr uint32_t kMaxCount = 2147483647u;          // the largest count "%i" reads
    static constexpr std::size_t kMaxTextLength = 1024 * 1024;  // the store's own limit; a longer text is refused whole

    // The maps, keyed by pack name, level name, achievement id and collectible base name.
    static std::map<std::string, LevelPackInfo> mLevelPackInfo;
    static std::map<std::string, LevelInfo> mLevelInfo;
    static std::map<std::string, AchievementInfo> mAchievementInfo;
    static std::map<std::string, CollectibleInfo> mCollectibleInfo;

    // --- the save database into the maps ---

    // Runs the four local merges (packs, levels, achievements, collectibles).
    // Always true, changed or not: the cloud mirror pushes after every local
    // merge, so its first upload sends the texts even when nothing changed.
    static bool initAndMergeLocalInfo();
    // Each: every row of its table into its map (new names added, existing
    // records raised); true when the map changed.
    static bool initAndMergeLocalLevelPackInfo();
    static bool initAndMergeLocalLevelInfo();
    static bool initAndMergeLocalAchievementInfo();
    static bool initAndMergeLocalCollectibleInfo();

    // --- cloud texts into the maps and the database ---

    // The four remote merges in this order, every one run; true when any map changed.
    static bool mergeRemoteInfo(std::string const& packs, std::string const& levels, std::string const& achievements,
                                std::string const& collectibles);
    // Each: parses the text, raises (or adds) the map's records and raises the
    // database rows of the names that have one; true when the map changed.
    static bool deserializeAndMergeLevelPackInfo(std::string const& text);
    static bool deserializeAndMergeLevelInfo(std::string const& text);
    static bool deserializeAndMergeAchievementInfo(std::string const& text);
    static bool deserializeAndMergeCollectibleInfo(std::string const& text);

    // --- the maps as cloud texts ---

    static std::string serializeLevelPackInfo();
    static std::string serializeLevelInfo();
    static std::string serializeAchievementInfo();
    static std::string serializeCollectibleInfo();

    // --- write-backs: raise the database row of `name` to the record ---
    // Each returns true when it changed the row; false when there is no row,
    // nothing to raise, or the statement failed.

    static bool _updateLocalLevelPackInfo(std::string const& name, LevelPackInfo const& record);
    static bool _updateLocalLevelInfo(std::string const& name, LevelInfo const& record);
    // Also reports the raised percent to the engine's achievements store.
    static bool _updateLocalAchievementInfo(std::string const& id, AchievementInfo const& record);
    static bool _updateLocalCollectibleInfo(std::string const& name, CollectibleInfo const& record);

    // Empties the four maps; the next local merge fills them again.
    static void resetAll();

    // Progress of a percent: the integer part of percent x 2.55, kept in 8 bits.
    static uint8_t progressFromPercent(float percent);
    // Percent of a progress: progress x 100 / 255.
    static float percentFromProgress(uint8_t progress);

private:
    PlayerDataSerializer() = delete;
};

}  // namespace Tarrow
