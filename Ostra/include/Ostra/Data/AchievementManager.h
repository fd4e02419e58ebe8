// Ostra::AchievementManager — the player's achievements: definitions and
// progress from a table of the save database, progress reports, and the
// messages that carry them to the rest of the program.
//
// The shell sets the image folder and calls loadAchievements(1000,
// "Achievements") at start-up. A report of a percent other than the stored
// one keeps it, writes it to the database, broadcasts a
// Message_AchievementUnlocked (category 16, id 0), asks the notice callback for
// an unlock notice and adds the achievement to the list still to publish. A
// failed database write is left to the database layer's log: the value and the
// message still change.
//
// The store owns its achievements; the pointers it hands out stay valid until
// the next loadAchievements. A table that cannot be read leaves the store
// empty, and every report then returns false. Singleton; main thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Utilities/Message.h"

#include <map>
#include <string>
#include <vector>

namespace Ostra {

struct Achievement {
    std::string id;
    std::string preEarnedDescription;  // text id shown before it is earned
    std::string earnedDescription;     // text id shown once earned
    std::string facebookDescription;   // text id used in a social post
    std::string image;                 // image folder + the row's image name
    float percentComplete;             // 0..100; above 0 counts as reported
    int points;
    bool hidden;
};

// What the notice callback receives (as the void* of Callback::invoke); valid only during the call.
struct AchievementNotice {
    std::string text;
    float duration;  // seconds
};

// Progress of one achievement, sent for every change of its percent.
class Message_AchievementUnlocked : public Message {
public:
    static constexpr MessageCategory kCategory = 16;
    static constexpr int kID = 0;
    static constexpr char const* kPropAchievementIdentifier = "ach_identifier";  // string: the id
    static constexpr char const* kPropAchievementPercent = "ach_percent";       // float: the new percent

    Message_AchievementUnlocked(std::string const& id, float percent);
    ~Message_AchievementUnlocked() override;
};

class AchievementManager {
public:
    typedef std::map<std::string, Achievement*> AchievementMap;

    // The column names of the achievement table.
    static char const* const AchievementDBFieldNames[9];

    static AchievementManager* getInstancePtr();

    // Folder put before every image name; set before loading.
    void setImagePath(std::string const& path) { mImagePath = path; }
    // Called with an AchievementNotice* for reports that ask for a notice; may be empty.
    void setNoticeCallback(SharedPtr<Callback> callback) { mNoticeCallback = callback; }
    void setNoticeDuration(float seconds) { mNoticeDuration = seconds; }

    // Replaces the store with the rows of `table` on database `key`, ordered by
    // SortingGroup. The list still to publish keeps the ids that are still there.
    void loadAchievements(int key, std::string const& table);

    // Records `percent` (0..100) for `id`. True when it differs from the stored
    // percent: then it is kept and written, the message goes out (for partial
    // progress too), the notice is shown (when asked for and a callback is set)
    // and the achievement joins the list to publish. False (and nothing
    // changes) for an unknown id or the stored percent again.
    bool reportAchievement(std::string const& id, float percent, bool showNotice);

    // Writes `percent` for `id` (as floatToStr's text); the update's result.
    bool _setDBPercentComplete(std::string const& id, float percent);

    // Sets every percent to 0 in memory and in the database.
    // No message, no notice; the list to publish is left alone.
    void resetAchievementProgress();

    // Broadcasts the progress of every achievement above 0, in id order, so
    // that earlier progress reaches the platform's service after sign-in.
    void sendAchievementsToPlatform();

    // Achievements reported since the list was last cleared, in report order
    // (an achievement appears once per successful report).
    std::vector<Achievement*> const& getToPublish() const { return mToPublish; }
    void clearCompletedAchievementsToPublishToFacebook() { mToPublish.clear(); }

    // Database order.
    std::vector<Achievement> const& getAchievements() const { return mAchievements; }
    // Id order.
    AchievementMap const& getAchievementMap() const { return mAchievementMap; }
    // The achievement with `id`, or null.
    Achievement const* getAchievement(std::string const& id) const;

    AchievementManager(AchievementManager const&) = delete;
    AchievementManager& operator=(AchievementManager const&) = delete;

private:
    AchievementManager();

    std::string _noticeText(std::string const& id) const;

    AchievementMap mAchievementMap;
    std::vector<Achievement> mAchievements;
    std::string mImagePath;
    int mDatabaseKey;
    std::string mTableName;
    float mNoticeDuration;
    SharedPtr<Callback> mNoticeCallback;
    std::vector<Achievement*> mToPublish;
};

}  // namespace Ostra
