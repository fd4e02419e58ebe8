/*
 * Keeps four serialized progress texts in step between the local serializer and the platform's
 * key-value store. Pulls and pushes call each other: a push pulls first, and a pull that merged
 * something new starts another push, which ends once a merge adds nothing. Life-cycle events, game
 * messages and the store's change notices lead into these paths. The availability flag and the
 * demo flag gate both directions, while the observer token records whether change notices are
 * being received.
 */
#include "game/progress/CloudMirror.h"

#include "game/progress/GameSettings.h"
#include "game/progress/PlayerDataSerializer.h"
#include "game/screens/ScreenSettings.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/CloudKeyValueStore.h"

#include <algorithm>
#include <string>

namespace Tarrow {

char const* const CloudMirror::kLevelInfoKey = "LevelInfo";
char const* const CloudMirror::kLevelPackInfoKey = "LevelPackInfo";
char const* const CloudMirror::kCollectibleInfoKey = "CollectibleInfo";
char const* const CloudMirror::kAchievementInfoKey = "AchievementInfo";

namespace {

using Ostra::Logger;
using Platform::CloudKeyValueStore;

char const* const kTag = "ZKT";
Ostra::MessageCategory const kGameMessages = 16;

enum MessageID {
    kDialogueYes = 14,
    kDialogueNo = 15,
    kGameHasLoaded = 35,
    kPullCloudData = 83,
    kIsCloudAvailable = 84,
    kCloudAvailability = 85,
    kClearCloudData = 104,
};

// Reads `key` into `text` and logs it as "<key>:<text>"; false when missing.
bool readText(char const* key, std::string& text)
{
    bool const found = CloudKeyValueStore::stringForKey(key, text);
    Logger::printf(kTag, Logger::SV_DEBUG, "%s:%s\n", key, text.c_str());
    return found;
}

}  // namespace

CloudMirror::CloudMirror()
    : iCloudAvailable(false), deruzEzuvActive(false), gameHasLoaded(false), mObserverToken(0)
{
}

CloudMirror::~CloudMirror()
{
    // The observer's lambda holds a raw pointer to this object, so it must not outlive it. The
    // token is tested directly because unregisteriCloudNotifications does nothing while the
    // availability flag is off.
    if (mObserverToken != 0) {
        CloudKeyValueStore::removeChangeObserver(mObserverToken);
    }
}

void CloudMirror::initiCloudAvailability()
{
    iCloudAvailable = CloudKeyValueStore::isAvailable();
    if (iCloudAvailable) {
        registeriCloudNotifications();
    }
}

void CloudMirror::setCloudAvailable(bool available)
{
    if (!available) {
        // This must run before the flag is cleared, since unregistering returns early when the
        // flag is false. Turning the flag on does not start listening; a later registration does
        // that.
        unregisteriCloudNotifications();
    }
    iCloudAvailable = available;
}

void CloudMirror::registeriCloudNotifications()
{
    // A nonzero token means an observer exists already, so repeated calls from start-up and
    // activation add no second one.
    if (!iCloudAvailable || mObserverToken != 0) {
        return;
    }
    // The list of changed keys is ignored because a pull reads all four texts anyway.
    mObserverToken =
        CloudKeyValueStore::addChangeObserver([this](std::vector<std::string> const&) { remotePlayerDataChanged(); });
}

void CloudMirror::unregisteriCloudNotifications()
{
    if (!iCloudAvailable || mObserverToken == 0) {
        return;
    }
    CloudKeyValueStore::removeChangeObserver(mObserverToken);
    mObserverToken = 0;
}

void CloudMirror::initLocalPlayerData()
{
    if (!deruzEzuvActive) {
        PlayerDataSerializer::initAndMergeLocalInfo();
    }
}

CloudMirror::PullResult CloudMirror::getRemotePlayerData()
{
    if (!iCloudAvailable || deruzEzuvActive || !CloudKeyValueStore::isAvailable()) {
        return PULL_SKIPPED;
    }
    std::string levels, packs, collectibles, achievements;
    bool const hasLevels = readText(kLevelInfoKey, levels);
    bool const hasPacks = readText(kLevelPackInfoKey, packs);
    bool const hasCollectibles = readText(kCollectibleInfoKey, collectibles);
    bool const hasAchievements = readText(kAchievementInfoKey, achievements);
    // One key that is found is enough to go on; only when all four are missing does the pull stop
    // here.
    if (!hasLevels && !hasPacks && !hasCollectibles && !hasAchievements) {
        return PULL_NO_DATA;
    }

    if (GameSettings::getCloudSyncSetting()) {
        // The argument order is packs, levels, achievements, collectibles, unlike the reading
        // order above. All four are strings, so the compiler would not catch a swap.
        if (!PlayerDataSerializer::mergeRemoteInfo(packs, levels, achievements, collectibles)) {
            return PULL_UNCHANGED;
        }
        // Give the merged result back. Inside a push this pushes once more;
        // its own pull then merges the same texts, finds nothing new and the
        // chain ends.
        updateLocalPlayerDataAndSendToCloud();
        return PULL_MERGED;
    }

    // During a transition the prompted mark stays unset, so a later pull can still ask.
    if (GameSettings::hasPromptedForCloudSync() || Ostra::ScreenManager::isTransitioning()) {
        return PULL_NOT_SYNCED;
    }
    Ostra::PropertyList question;
    question.setValueForKey("DialogueType", Ostra::Property(1));
    question.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("CLOUD_SYNC_PROMPT_HEADER")));
    question.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString("CLOUD_SYNC_PROMPT_BODY")));
    question.setValueForKey("ID", Ostra::Property(kCloudQuestionDialogueID));
    ScreenSettings::goDialogue(question);
    // Marked when the question is shown, not when it is answered, so a dialogue left unanswered is
    // not raised again by later pulls.
    GameSettings::setPromptedForCloudSync(true);
    return PULL_ASKED;
}

bool CloudMirror::sendPlayerDataToCloud()
{
    if (!iCloudAvailable || deruzEzuvActive) {
        return false;
    }
    // A push never overwrites what the cloud has and this device lacks.
    getRemotePlayerData();
    // The pull's result is dropped, so a store that is missing has to be caught again here before
    // writing.
    if (!CloudKeyValueStore::isAvailable()) {
        return false;
    }
    return _writeTexts();
}

bool CloudMirror::updateLocalPlayerDataAndSendToCloud()
{
    if (deruzEzuvActive) {
        return false;
    }
    // The setting is tested first: with CloudSync off the local data is not even read, and a
    // failed read prevents the push.
    if (GameSettings::getCloudSyncSetting() && PlayerDataSerializer::initAndMergeLocalInfo()) {
        return sendPlayerDataToCloud();
    }
    return false;
}

bool CloudMirror::clearCloudData()
{
    if (!iCloudAvailable) {
        return false;
    }
    // The maps must be emptied before _writeTexts serializes them. They stay emptied even if the
    // store then proves unavailable and the result is false.
    PlayerDataSerializer::resetAll();
    if (!CloudKeyValueStore::isAvailable()) {
        return false;
    }
    return _writeTexts();
}

void CloudMirror::remotePlayerDataChanged()
{
    Logger::printf(kTag, Logger::SV_INFO, "remotePlayerDataChanged notification!\n");
    // A notice that comes before loading is dropped, not queued; the pull on message 35 reads the
    // store's texts then.
    if (gameHasLoaded) {
        getRemotePlayerData();
    }
}

bool CloudMirror::_writeTexts()
{
    // Every text is tried: one refused text must not keep the others from the cloud.
    bool stored = CloudKeyValueStore::setString(kLevelInfoKey, PlayerDataSerializer::serializeLevelInfo());
    // The call stands left of && so that it runs even after a failure. If the first text is
    // refused and the other three succeed, stored stays false but all four were tried.
    stored = CloudKeyValueStore::setString(kLevelPackInfoKey, PlayerDataSerializer::serializeLevelPackInfo()) && stored;
    stored =
        CloudKeyValueStore::setString(kCollectibleInfoKey, PlayerDataSerializer::serializeCollectibleInfo()) && stored;
    stored =
        CloudKeyValueStore::setString(kAchievementInfoKey, PlayerDataSerializer::serializeAchievementInfo()) && stored;
    bool const synchronized = CloudKeyValueStore::synchronize();
    return stored && synchronized;
}

void CloudMirror::applicationDidBecomeActive()
{
    registeriCloudNotifications();
}

void CloudMirror::applicationDidEnterBackground()
{
    // Unregistering leaves the availability flag set, so the pull on returning to the foreground
    // still works and picks up changes made while no observer was listening.
    updateLocalPlayerDataAndSendToCloud();
    unregisteriCloudNotifications();
}

void CloudMirror::applicationWillEnterForeground()
{
    getRemotePlayerData();
}

bool CloudMirror::handleMessage(Ostra::Message const& message)
{
    Ostra::PropertyList const& p = message.mProperties;
    switch (message.mID) {
        case kDialogueYes:
        case kDialogueNo:
            // Other dialogues answer with the same two messages. An absent or different ID leaves
            // the message unconsumed for its real owner.
            if (!p.keyExists("ID") || p.intForKey("ID", -1) != kCloudQuestionDialogueID) {
                return false;
            }
            GameSettings::setCloudSyncSetting(message.mID == kDialogueYes);
            if (message.mID == kDialogueYes) {
                // With the setting now on, this second pull takes the merge branch instead of
                // asking.
                getRemotePlayerData();
            }
            return true;
        case kGameHasLoaded:
            gameHasLoaded = true;
            // The local maps are filled before the pull so that the cloud texts merge into the
            // saved progress.
            initLocalPlayerData();
            getRemotePlayerData();
            return true;
        case kPullCloudData:
            // Without this test, a pull with CloudSync off could open the question dialogue.
            if (GameSettings::getCloudSyncSetting()) {
                getRemotePlayerData();
            }
            return false;
        case kIsCloudAvailable: {
            Ostra::Message reply(kGameMessages, kCloudAvailability);
            reply.mProperties.setValueForKey("iCloudAvailable", Ostra::Property(iCloudAvailable ? 1 : 0));
            Ostra::BroadcastManager::getInstancePtr()->messageTx(reply);
            return true;
        }
        case kClearCloudData:
            clearCloudData();
            return false;
        default:
            return false;
    }
}

}  // namespace Tarrow
