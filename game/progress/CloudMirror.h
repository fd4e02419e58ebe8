// Tarrow::CloudMirror — copies the player's progress to the platform's cloud
// key-value store (Platform::CloudKeyValueStore) so that the user's other
// devices can merge it, and merges what they stored.
//
// The store holds four texts, one per map of Tarrow::PlayerDataSerializer,
// under the keys kLevelInfoKey, kLevelPackInfoKey, kCollectibleInfoKey and
// kAchievementInfoKey; nothing else. A pull reads them and, while the settings
// row CloudSync is on, merges them into the maps and the save database (only
// raising) and pushes the result back when it added anything. A push pulls
// first, so that it never overwrites values the cloud has and this device
// lacks, then writes the four texts and synchronizes. A pull that finds cloud
// data while CloudSync is off asks the player once (dialogue 16) whether to
// use the mirror; the answer arrives as message 14 or 15.
//
// Availability: the mirror works only while its availability flag is set.
// Nothing in this program sets it, so as shipped the mirror never pushes to,
// pulls from or clears the store, answers message 84 with 0, and only fills
// the serializer's maps from the save database after the first load. A
// platform that offers the store calls initiCloudAvailability() (or
// setCloudAvailable, as the tests do).
//
// Who calls what: the shell owns one mirror and calls the life-cycle methods
// (applicationDidBecomeActive, applicationDidEnterBackground,
// applicationWillEnterForeground) and hands it the game's messages 14, 15, 35,
// 83, 84 and 104 (handleMessage). It sets the demo flag while the earlier
// game's demo runs (that demo has its own database): pulls and pushes then do
// nothing, clearing still works.
//
// Main thread only; the store's change notices arrive through its pump() on
// the main thread. Not copyable; the destructor stops the change notices.
#pragma once

#include "Ostra/Utilities/Message.h"

namespace Tarrow {

class CloudMirror {
public:
    // The store's keys.
    static char const* const kLevelInfoKey;        // "LevelInfo"
    static char const* const kLevelPackInfoKey;    // "LevelPackInfo"
    static char const* const kCollectibleInfoKey;  // "CollectibleInfo"
    static char const* const kAchievementInfoKey;  // "AchievementInfo"
    // The "ID" of the cloud question in the dialogue box.
    static constexpr int kCloudQuestionDialogueID = 16;

    // What a pull did, for the caller that cares.
    enum PullResult {
        PULL_SKIPPED,    // unavailable, the demo runs, or the store is missing
        PULL_NO_DATA,    // none of the four keys holds anything
        PULL_UNCHANGED,  // merged; nothing new
        PULL_MERGED,     // merged; something new (and pushed back)
        PULL_ASKED,      // CloudSync off: the question was put to the player
        PULL_NOT_SYNCED  // CloudSync off and nothing asked (asked before, or a transition runs)
    };

    CloudMirror();
    ~CloudMirror();
    CloudMirror(CloudMirror const&) = delete;
    CloudMirror& operator=(CloudMirror const&) = delete;

    // --- flags ---

    // Sets the availability flag from the platform (whether the store exists)
    // and, when available, starts listening for its change notices.
    void initiCloudAvailability();
    // The availability flag itself; turning it off also stops the notices.
    void setCloudAvailable(bool available);
    bool isCloudAvailable() const { return iCloudAvailable; }
    // While the earlier game's demo runs.
    void setDeruzEzuvActive(bool active) { deruzEzuvActive = active; }
    bool isDeruzEzuvActive() const { return deruzEzuvActive; }
    // Set by message 35; change notices pull only after it.
    bool hasGameLoaded() const { return gameHasLoaded; }

    // --- operations ---

    // When available: listen for the store's change notices (once).
    void registeriCloudNotifications();
    void unregisteriCloudNotifications();
    // Unless the demo runs: the save database into the serializer's maps.
    void initLocalPlayerData();
    // Pull and merge (see the top of this file).
    PullResult getRemotePlayerData();
    // Pull, then write the four texts and synchronize. True when the texts
    // were stored and synchronized; false when skipped (unavailable, demo,
    // store missing) or when the store refused a text or failed to
    // synchronize (logged; the previous cloud copy is then left as it was
    // as far as the store allows).
    bool sendPlayerDataToCloud();
    // Unless the demo runs: while CloudSync is on, the save database into the
    // maps, then sendPlayerDataToCloud. Its result, false when not sent.
    bool updateLocalPlayerDataAndSendToCloud();
    // When available: empty the maps and store four empty texts. True when stored and synchronized.
    bool clearCloudData();
    // The store's change notice: pulls once the game has loaded.
    void remotePlayerDataChanged();

    // --- the shell's events ---

    void applicationDidBecomeActive();     // registers for change notices
    void applicationDidEnterBackground();  // pushes, then stops the notices
    void applicationWillEnterForeground();  // pulls

    // The game's messages that concern the mirror, answered as the shell's
    // table says: 14/15 with "ID" 16 (question answered; consumed), 35 (first
    // load done; consumed), 83 (pull while CloudSync is on; not consumed), 84
    // (replies 85 {"iCloudAvailable" 0/1}; consumed), 104 (clear; not
    // consumed). Returns whether the message is consumed; false for any other.
    bool handleMessage(Ostra::Message const& message);

private:
    bool _writeTexts();

    bool iCloudAvailable;
    bool deruzEzuvActive;
    bool gameHasLoaded;
    int mObserverToken;  // 0 while not listening
};

}  // namespace Tarrow
