// The results popup's social posts: built when the layout is in, then handed
// to the shell one at a time once it has said the network is reachable and
// the player is logged in.
#include "game/screens/Screen_LevelResults.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenSettings.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Text/TextManager.h"

namespace Tarrow {

namespace {

// One round of posting runs through messages 29, 30, 64, 63, 95 and 96. This class sends the
// query, the login request and each post, and messageRx takes the answers. The pair 95 and 96
// repeats for each queued post.
Ostra::MessageCategory const kGameMessages = 16;
int const kConnectivityQuery = 29;
int const kConnectivityAnswer = 30;
int const kLoginAnswer = 63;
int const kLoginRequest = 64;
int const kPublishRequest = 95;
int const kPublishSent = 96;
int const kPostingErrorDialogue = 17;

// Column 0 of the first row of the bound query, or -1 without a row.
int firstIntOrMinusOne(std::string const& column, char const* table, char const* keyColumn, std::string const& key)
{
    Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, column, table, DB::equalsArg(keyColumn), "",
                                Ostra::SqlArgs{key});
    return row.next() ? row.getIntAtIndex(0) : -1;
}

}  // namespace

// The last argument is a number, not text: the callers pass a database row number or a one-based
// level number. A lookup that found no row puts -1 into the post unchanged.
Ostra::PropertyList Screen_Popup::_makePost(std::string const& action, std::string const& objectType,
                                            std::string const& title, std::string const& album, int photoCaption)
{
    Ostra::PropertyList post;
    post.setValueForKey("ActionType", Ostra::Property(action));
    post.setValueForKey("ObjectType", Ostra::Property(objectType));
    post.setValueForKey("ObjectTitle", Ostra::Property(title));
    post.setValueForKey("AlbumName", Ostra::Property(album));
    post.setValueForKey("PhotoCaption", Ostra::Property(photoCaption));
    post.setValueForKey("Locale", Ostra::Property(Ostra::TextManager::getISOLanguageCountryCodeForCurrentLanguage()));
    return post;
}

void Screen_Popup::_publishLevelResultsToFacebook()
{
    // Leaving here keeps the achievements' to-publish list as it is, because the clearing further
    // down is not reached.
    if (GameSettings::getAllowFacebookPublishing() != 1) {
        return;
    }
    if (!mCollectibleID.empty()) {
        namespace C = DB::CollectibleInfo;
        mPostQueue.push_back(_makePost("find", "collectible", Ostra::TextManager::getString("NAME_" + mCollectibleID),
                                       "Secret Files", firstIntOrMinusOne(C::ID, C::TABLE, C::BaseName, mCollectibleID)));
    }
    if (mStars == 3) {
        // The level index counts from zero, so index 0 is posted as level 1.
        mPostQueue.push_back(_makePost("tri_goblin", "level", Ostra::TextManager::getString(GameSettings::currentLevelName),
                                       GameSettings::currentLevelPackFacebookName, GameSettings::currentLevelIndex + 1));
    }
    Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
    for (Ostra::Achievement const* achievement : achievements->getToPublish()) {
        if (!achievement) {
            continue;
        }
        namespace A = DB::Achievements;
        mPostQueue.push_back(_makePost("succeed_in", "achievement",
                                       Ostra::TextManager::getString(achievement->facebookDescription),
                                       "Tarrow Achievements", firstIntOrMinusOne(A::rowid, A::TABLE, A::ID, achievement->id)));
    }
    // This has to wait until the loop is done, since the loop reads the list and the achievements
    // in it.
    achievements->clearCompletedAchievementsToPublishToFacebook();
    // Sent last because the answer may come back inside this call, and messageRx then needs the
    // full queue. It goes out even when nothing was queued; messageRx ignores the answer in that
    // case.
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kConnectivityQuery));
}

// Steps forward first and sends afterwards, so the index has to start at -1. With two posts the
// calls send entry 0, then entry 1, and the third call finds index 2 past the end and empties the
// queue.
void Screen_Popup::_publishNextFacebookAction()
{
    ++mPostIndex;
    if (mPostIndex >= 0 && mPostIndex < static_cast<int>(mPostQueue.size())) {
        // The shell may answer inside the send and so change the queue: the
        // message carries its own copy of the post.
        Ostra::Message post(kGameMessages, kPublishRequest);
        post.mProperties = mPostQueue[mPostIndex];
        Ostra::BroadcastManager::getInstancePtr()->messageTx(post);
    } else {
        mPostQueue.clear();
    }
}

// Drives the posting from one answer to the next. An empty queue means no posting is under way, so
// the connectivity and login answers are then ignored.
bool Screen_Popup::messageRx(Ostra::Message const& message)
{
    switch (message.mID) {
    case kConnectivityAnswer:
        if (mPostQueue.empty()) {
            return false;
        }
        if (message.mProperties.intForKey("IsConnected", 0) != 0) {
            Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kLoginRequest));
            return false;
        }
        // Without a connection the posts are dropped, not kept for later. This is the one path
        // that returns true.
        mPostQueue.clear();
        return true;
    case kLoginAnswer:
        if (mPostQueue.empty()) {
            return false;
        }
        if (message.mProperties.intForKey("isLoggedIn", 0) != 0) {
            // Set to -1 so that the increment in _publishNextFacebookAction lands on entry 0.
            mPostIndex = -1;
            _publishNextFacebookAction();
        } else {
            // The queue is not cleared on a failed login, so a later answer with isLoggedIn set
            // sends the posts from the first one.
            Ostra::PropertyList dialogue;
            dialogue.setValueForKey("DialogueType", Ostra::Property(0));
            dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("WHOOPS")));
            dialogue.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString("ERROR_OCCURED")));
            dialogue.setValueForKey("ID", Ostra::Property(kPostingErrorDialogue));
            ScreenSettings::goDialogue(dialogue);
        }
        return false;
    // Each confirmation releases the next post, so no two posts are handed over by one message.
    case kPublishSent:
        _publishNextFacebookAction();
        return false;
    default:
        return false;
    }
}

}  // namespace Tarrow
