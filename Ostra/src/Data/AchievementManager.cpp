/*
 * Keeps the achievements of one database table in memory and passes progress on to the database,
 * message receivers and an optional notice. mAchievements holds the entries, while mAchievementMap
 * and mToPublish only point into it, so both must be rebuilt whenever the list is.
 * loadAchievements has to run first: until then lookups find nothing and reports are turned down.
 * A report changes memory, then the row, then broadcasts, shows the notice and queues the entry in
 * mToPublish.
 */
#include "Ostra/Data/AchievementManager.h"

#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/StringHelper.h"

namespace Ostra {

namespace {

// These values index AchievementDBFieldNames, so the two must keep the same order and length.
enum Field { F_ID, F_Hidden, F_PreEarned, F_Earned, F_Image, F_Points, F_Percent, F_SortingGroup, F_Facebook };

}  // namespace

char const* const AchievementManager::AchievementDBFieldNames[9] = {
    "ID", "Hidden", "PreEarnedDescription", "EarnedDescription", "Image", "Points", "PercentComplete", "SortingGroup",
    "FacebookDescription"};

Message_AchievementUnlocked::Message_AchievementUnlocked(std::string const& id, float percent)
    : Message(kCategory, kID)
{
    mProperties.setValueForKey(kPropAchievementIdentifier, Property(id));
    mProperties.setValueForKey(kPropAchievementPercent, Property(percent));
}

Message_AchievementUnlocked::~Message_AchievementUnlocked() {}

AchievementManager::AchievementManager() : mDatabaseKey(-1), mNoticeDuration(3.0f) {}

AchievementManager* AchievementManager::getInstancePtr()
{
    static AchievementManager sInstance;
    return &sInstance;
}

void AchievementManager::loadAchievements(int key, std::string const& table)
{
    mDatabaseKey = key;
    mTableName = table;

    // mToPublish points into the list about to be cleared, so the ids are saved as text and turned
    // back into pointers after the load. An id absent from the new table drops out of the queue.
    std::vector<std::string> published;
    for (size_t i = 0; i < mToPublish.size(); ++i) {
        published.push_back(mToPublish[i]->id);
    }
    mToPublish.clear();
    mAchievementMap.clear();
    mAchievements.clear();

    char const* const* names = AchievementDBFieldNames;
    // The order here fixes the indices read below: F_Facebook stands fifth and is read at index 4,
    // although it is last in the enum. The sorting group is not selected, as it only serves the
    // ORDER BY.
    Field const columns[] = {F_ID, F_Hidden, F_PreEarned, F_Earned, F_Facebook, F_Image, F_Points, F_Percent};
    std::string selected;
    for (Field column : columns) {
        selected += (selected.empty() ? "" : ", ") + std::string(names[column]);
    }
    DatabaseIterator rows(key, selected, table, std::string(), std::string(names[F_SortingGroup]) + " ASC");
    while (rows.next()) {
        Achievement a;
        a.id = rows.getStringAtIndex(0);
        a.hidden = rows.getBoolAtIndex(1);
        a.preEarnedDescription = rows.getStringAtIndex(2);
        a.earnedDescription = rows.getStringAtIndex(3);
        a.facebookDescription = rows.getStringAtIndex(4);
        // The prefix is joined in at load time, so a later change of mImagePath reaches only
        // entries loaded after it.
        a.image = mImagePath + rows.getStringAtIndex(5);
        a.points = rows.getIntAtIndex(6);
        a.percentComplete = rows.getFloatAtIndex(7);
        mAchievements.push_back(a);
    }
    // The map is filled only once the list has stopped growing.
    for (size_t i = 0; i < mAchievements.size(); ++i) {
        // If two rows share an id, both stay in the list but the later one takes the map entry.
        mAchievementMap[mAchievements[i].id] = &mAchievements[i];
    }
    for (size_t i = 0; i < published.size(); ++i) {
        AchievementMap::iterator it = mAchievementMap.find(published[i]);
        if (it != mAchievementMap.end()) {
            mToPublish.push_back(it->second);
        }
    }
}

// The pointer leads into mAchievements and is valid only until the next loadAchievements.
Achievement const* AchievementManager::getAchievement(std::string const& id) const
{
    AchievementMap::const_iterator it = mAchievementMap.find(id);
    return it == mAchievementMap.end() ? nullptr : it->second;
}

bool AchievementManager::reportAchievement(std::string const& id, float percent, bool showNotice)
{
    AchievementMap::iterator it = mAchievementMap.find(id);
    if (it == mAchievementMap.end()) {
        return false;
    }
    Achievement* achievement = it->second;
    // Only an unchanged value is turned down: going from 50 to 30 is stored and announced just
    // like going from 50 to 80, while a second 50 does nothing.
    if (achievement->percentComplete == percent) {
        return false;
    }
    achievement->percentComplete = percent;
    // A failed write is logged by the database layer; the platform still hears of the progress.
    _setDBPercentComplete(id, percent);
    BroadcastManager::getInstancePtr()->messageTx(Message_AchievementUnlocked(id, percent));

    if (showNotice && mNoticeCallback.get()) {
        // The notice lives on this stack frame, so the callback must copy whatever it wants to
        // keep after invoke returns.
        AchievementNotice notice = {_noticeText(id), mNoticeDuration};
        mNoticeCallback->invoke(&notice);
    }
    // Looked up again: a receiver or the notice may have reloaded the store.
    it = mAchievementMap.find(id);
    if (it != mAchievementMap.end()) {
        mToPublish.push_back(it->second);
    }
    return true;
}

std::string AchievementManager::_noticeText(std::string const& id) const
{
    // The achievement id doubles as the text id of its title.
    return TextManager::getString("ACHIEVEMENT_UNLOCKED_PREFIX") + " " + TextManager::getString(id);
}

bool AchievementManager::_setDBPercentComplete(std::string const& id, float percent)
{
    // The id is bound, not spliced in: a quote in an id would rewrite the statement.
    char const* const* names = AchievementDBFieldNames;
    // Builds "UPDATE table SET PercentComplete = value WHERE ID = ?" with one bound value for the
    // one placeholder. An id that matches no row still counts as success, since the statement
    // itself runs to its end.
    return DatabaseManager::updateEntry(mDatabaseKey, mTableName,
                                        std::string(names[F_Percent]) + " = " + StringHelper::floatToStr(percent),
                                        std::string(names[F_ID]) + " = ?", SqlArgs{SqlValue(id)});
}

// Each entry gets its own UPDATE, including those already at zero. No message is sent, and
// mToPublish keeps what it holds.
void AchievementManager::resetAchievementProgress()
{
    for (AchievementMap::iterator it = mAchievementMap.begin(); it != mAchievementMap.end(); ++it) {
        it->second->percentComplete = 0.0f;
        _setDBPercentComplete(it->first, 0.0f);
    }
}

// Announces stored progress again without touching the database; entries at zero are left out.
void AchievementManager::sendAchievementsToPlatform()
{
    for (AchievementMap::iterator it = mAchievementMap.begin(); it != mAchievementMap.end(); ++it) {
        if (it->second->percentComplete > 0.0f) {
            BroadcastManager::getInstancePtr()->messageTx(
                Message_AchievementUnlocked(it->first, it->second->percentComplete));
        }
    }
}

}  // namespace Ostra
