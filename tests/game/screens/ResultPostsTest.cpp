// The results popup's social posts, against a shell stand-in that answers
// the connectivity check, the login request and each post the way the
// platform shell does (inside the send).
#include "game/screens/Screen_LevelResults.h"

#include "Screen_LevelResultsFixture.h"

#include <algorithm>

namespace {

using namespace Ostra;
using Tarrow::Screen_Popup;
namespace GS = Tarrow::GameSettings;

// Answers 29 with 30, 64 with 63 and (when told) 95 with 96, at once.
class ShellStandIn : public MessageReceiver {
public:
    ShellStandIn() : MessageReceiver(63) {}
    bool messageRx(Message const& message) override
    {
        switch (message.mID) {
        case 29: {
            Message answer(16, 30);
            answer.mProperties.setValueForKey("IsConnected", Property(connected ? 1 : 0));
            answer.mProperties.setValueForKey("IsConnectedToWifi", Property(0));
            BroadcastManager::getInstancePtr()->messageTx(answer);
            return true;
        }
        case 64: {
            Message answer(16, 63);
            answer.mProperties.setValueForKey("isLoggedIn", Property(loggedIn ? 1 : 0));
            BroadcastManager::getInstancePtr()->messageTx(answer);
            return true;
        }
        case 95:
            posts.push_back(message.mProperties);
            if (answerPosts) {
                BroadcastManager::getInstancePtr()->messageTx(Message(16, 96));
            }
            return true;
        default:
            return false;
        }
    }
    bool connected = true;
    bool loggedIn = true;
    bool answerPosts = false;
    std::vector<PropertyList> posts;
};

class ResultPostsTest : public ResultsTest::Fixture {
protected:
    Screen_Popup* openPopup(int stars, char const* collectible)
    {
        PropertyList list;
        list.setValueForKey("Stars", Property(stars));
        list.setValueForKey("CollectibleID", Property(collectible));
        openOverGame(Tarrow::ST_POPUP, list);
        return top<Screen_Popup>();
    }
};

TEST_F(ResultPostsTest, NothingIsQueuedOrAskedUnlessPostingIsAllowed)
{
    ShellStandIn shell;
    // Never asked, refused, and a value no setting page writes: only 1 allows.
    int const values[] = {-1, 0, 2};
    for (size_t i = 0; i < 3; ++i) {
        int const allowed = values[i];
        restartStack();
        GS::setAllowFacebookPublishing(allowed);
        AchievementManager::getInstancePtr()->reportAchievement("ACH_PERSISTENCE", 50.0f + float(allowed), false);
        Screen_Popup* popup = openPopup(3, "shell");
        ASSERT_TRUE(popup);
        EXPECT_TRUE(popup->mPostQueue.empty());
        EXPECT_TRUE(sent({29, 64, 95}).empty()) << allowed;
        EXPECT_EQ(AchievementManager::getInstancePtr()->getToPublish().size(), i + 1)
            << "the list waits for a popup that may post";
    }
}

TEST_F(ResultPostsTest, EveryPostGoesOutInOrderOnePerAnswer)
{
    ShellStandIn shell;
    // Pebble's row with ID 2, whatever the seed holds: the find's caption.
    exec("INSERT INTO CollectibleInfo (ID, Unlocked, HasViewed, Type, IconTexture, FullTexture, BaseName, LevelFile) "
         "VALUES (2, 0, 0, 0, 'pebble_icon.png', 'pebble_full.png', 'pebble', '')");
    GS::setAllowFacebookPublishing(1);
    GS::_selectLevel("/Tarrow/Levels/springs_02");
    AchievementManager* achievements = AchievementManager::getInstancePtr();
    ASSERT_TRUE(achievements->reportAchievement("ACH_ONE_BONUS", 100.0f, false));
    ASSERT_TRUE(achievements->reportAchievement("ACH_PERSISTENCE", 40.0f, false));

    Screen_Popup* popup = openPopup(3, "pebble");
    ASSERT_TRUE(popup);
    EXPECT_TRUE(achievements->getToPublish().empty());
    EXPECT_EQ(sent({29, 30, 64, 63, 95}), (std::vector<int>{29, 30, 64, 63, 95}));
    ASSERT_EQ(popup->mPostQueue.size(), 4u);

    struct Expect {
        char const* action;
        char const* object;
        std::string title;
        char const* album;
        int caption;
    };
    Expect const expected[] = {
        {"find", "collectible", "Lucky Pebble", "Secret Files", 2},
        {"tri_goblin", "level", TextManager::getString("Pebble Path"), "Warm Springs", 2},
        {"succeed_in", "achievement", TextManager::getString("ACH_ONE_BONUS_FB"), "Tarrow Achievements", 2},
        {"succeed_in", "achievement", TextManager::getString("ACH_PERSISTENCE_FB"), "Tarrow Achievements",
         1},
    };
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(shell.posts.size(), size_t(i + 1));
        PropertyList const& post = shell.posts[i];
        EXPECT_EQ(post.stringForKey("ActionType"), expected[i].action) << i;
        EXPECT_EQ(post.stringForKey("ObjectType"), expected[i].object) << i;
        EXPECT_EQ(post.stringForKey("ObjectTitle"), expected[i].title) << i;
        EXPECT_EQ(post.stringForKey("AlbumName"), expected[i].album) << i;
        EXPECT_EQ(post.intForKey("PhotoCaption"), expected[i].caption) << i;
        EXPECT_EQ(post.stringForKey("Locale"), TextManager::getISOLanguageCountryCodeForCurrentLanguage());
        BroadcastManager::getInstancePtr()->messageTx(Message(16, 96));
    }
    EXPECT_EQ(shell.posts.size(), 4u);
    EXPECT_TRUE(popup->mPostQueue.empty()) << "96 after the last post empties the queue";
    BroadcastManager::getInstancePtr()->messageTx(Message(16, 96));
    EXPECT_EQ(shell.posts.size(), 4u);

    // A login answer with nothing queued neither posts nor asks.
    Message login(16, 63);
    login.mProperties.setValueForKey("isLoggedIn", Property(0));
    BroadcastManager::getInstancePtr()->messageTx(login);
    frames(2);
    EXPECT_TRUE(rec.pushedNames().empty());
}

TEST_F(ResultPostsTest, AShellThatAnswersInsideTheSendStillGetsEachPostOnce)
{
    ShellStandIn shell;
    shell.answerPosts = true;
    GS::setAllowFacebookPublishing(1);
    Screen_Popup* popup = openPopup(3, "shell");
    ASSERT_TRUE(popup);
    ASSERT_EQ(shell.posts.size(), 2u);
    EXPECT_EQ(shell.posts[0].stringForKey("ActionType"), "find");
    EXPECT_EQ(shell.posts[1].stringForKey("ActionType"), "tri_goblin");
    EXPECT_TRUE(popup->mPostQueue.empty());
}

TEST_F(ResultPostsTest, OfflineDropsThePostsAndLoggedOutAsksOnceTheQueueStays)
{
    ShellStandIn shell;
    GS::setAllowFacebookPublishing(1);
    shell.connected = false;
    Screen_Popup* popup = openPopup(3, "");
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->mPostQueue.empty());
    EXPECT_TRUE(sent({64, 95}).empty());

    restartStack();
    shell.connected = true;
    shell.loggedIn = false;
    popup = openPopup(3, "");
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->mPostQueue.size(), 1u);
    EXPECT_TRUE(shell.posts.empty());
    ASSERT_EQ(rec.pushedNames(), std::vector<unsigned>{Tarrow::ST_DIALOGUE});
    PropertyList const& dialogue = rec.pushed[0].second;
    EXPECT_EQ(dialogue.intForKey("DialogueType", -1), 0);
    EXPECT_EQ(dialogue.intForKey("ID"), 17);
    EXPECT_EQ(dialogue.stringForKey("Header"), "Whoops!");
    EXPECT_EQ(dialogue.stringForKey("Body"), TextManager::getString("ERROR_OCCURED"));

    // A later successful login sends what waited.
    Message login(16, 63);
    login.mProperties.setValueForKey("isLoggedIn", Property(1));
    BroadcastManager::getInstancePtr()->messageTx(login);
    ASSERT_EQ(shell.posts.size(), 1u);
    EXPECT_EQ(shell.posts[0].intForKey("PhotoCaption"), GS::currentLevelIndex + 1);
}

// Which answers the popup keeps to itself: only "not reachable" with posts
// waiting is consumed; with nothing queued every answer passes on untouched.
TEST_F(ResultPostsTest, OnlyAnUnreachableAnswerWithPostsWaitingIsConsumed)
{
    GS::setAllowFacebookPublishing(1);
    struct Case {
        char const* what;
        bool queued;
        int id;
        char const* key;
        int value;
        bool consumed;
        bool keepsQueue;
        int loginRequests;  // messages 64 sent
        int posts;          // messages 95 sent
        bool asks;          // the posting-error dialogue is pushed
    };
    Case const cases[] = {
        {"reachable", true, 30, "IsConnected", 1, false, true, 1, 0, false},
        {"unreachable", true, 30, "IsConnected", 0, true, false, 0, 0, false},
        {"unreachable, nothing queued", false, 30, "IsConnected", 0, false, true, 0, 0, false},
        {"reachable, nothing queued", false, 30, "IsConnected", 1, false, true, 0, 0, false},
        {"logged out", true, 63, "isLoggedIn", 0, false, true, 0, 0, true},
        // The index starts again before the first post, whatever came before.
        {"logged in", true, 63, "isLoggedIn", 1, false, true, 0, 1, false},
        {"logged out, nothing queued", false, 63, "isLoggedIn", 0, false, true, 0, 0, false},
        {"logged in, nothing queued", false, 63, "isLoggedIn", 1, false, true, 0, 0, false},
        // Before any login the index stands on the first post: a 96 takes it as sent.
        {"posted", true, 96, nullptr, 0, false, false, 0, 0, false},
        {"someone else's", true, 31, nullptr, 0, false, true, 0, 0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restartStack();
        // No shell: the connectivity check goes unanswered and the posts wait.
        Screen_Popup* popup = openPopup(3, "");
        ASSERT_TRUE(popup);
        ASSERT_EQ(popup->mPostQueue.size(), 1u);
        if (!c.queued) {
            popup->mPostQueue.clear();
        }
        size_t const before = popup->mPostQueue.size();
        Message answer(16, c.id);
        if (c.key) {
            answer.mProperties.setValueForKey(c.key, Property(c.value));
        }
        EXPECT_EQ(popup->messageRx(answer), c.consumed);
        frame();  // a committed change is flushed by the next update
        EXPECT_EQ(popup->mPostQueue.size(), c.keepsQueue ? before : 0u);
        EXPECT_EQ(sent({64}).size(), size_t(c.loginRequests));
        EXPECT_EQ(sent({95}).size(), size_t(c.posts));
        EXPECT_EQ(rec.pushedNames(), c.asks ? std::vector<unsigned>{Tarrow::ST_DIALOGUE} : std::vector<unsigned>{});
    }
}

TEST_F(ResultPostsTest, LookUpsWithoutARowOrWithAQuoteGiveMinusOne)
{
    ShellStandIn shell;
    GS::setAllowFacebookPublishing(1);
    for (char const* id : {"no_such_thing", "x' OR '1'='1"}) {
        restartStack();
        shell.posts.clear();
        Screen_Popup* popup = openPopup(1, id);
        ASSERT_TRUE(popup);
        ASSERT_EQ(shell.posts.size(), 1u) << id;
        EXPECT_EQ(shell.posts[0].intForKey("PhotoCaption"), -1) << id;
    }
}

// What the level earned decides the posts; the connectivity check goes out
// even with nothing to post, and its answer then passes on.
TEST_F(ResultPostsTest, OnlyWhatTheLevelEarnedIsQueued)
{
    ShellStandIn shell;
    shell.answerPosts = true;
    GS::setAllowFacebookPublishing(1);
    struct Case {
        char const* what;
        int stars;
        char const* collectible;
        std::vector<float> persistence;  // percents reported, in turn
        std::vector<std::string> actions;
    };
    Case const cases[] = {
        {"one star, nothing found", 1, "", {}, {}},
        {"two stars and a find", 2, "shell", {}, {"find"}},
        {"three stars", 3, "", {}, {"tri_goblin"}},
        // Each change of progress is a post of its own; a repeat is no change.
        {"an achievement that moved twice", 0, "", {30.0f, 60.0f, 60.0f}, {"succeed_in", "succeed_in"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        restartStack();
        shell.posts.clear();
        for (float percent : c.persistence) {
            AchievementManager::getInstancePtr()->reportAchievement("ACH_PERSISTENCE", percent, false);
        }
        ASSERT_TRUE(openPopup(c.stars, c.collectible));
        EXPECT_EQ(sent({29}).size(), 1u);
        EXPECT_EQ(sent({64}).size(), c.actions.empty() ? 0u : 1u);
        std::vector<std::string> actions;
        for (PropertyList const& post : shell.posts) {
            actions.push_back(post.stringForKey("ActionType"));
        }
        EXPECT_EQ(actions, c.actions);
    }
}

// In English a level's name is its own text key, so the titles show their
// lookup only in another language.
TEST_F(ResultPostsTest, PostsSpeakTheCurrentLanguage)
{
    ShellStandIn shell;
    shell.answerPosts = true;
    GS::setAllowFacebookPublishing(1);
    GS::_selectLevel("/Tarrow/Levels/springs_02");
    std::vector<Language> german{LANGUAGE_GERMAN};
    TextManager::loadScriptFromTSV("/Tarrow/Script/KS.txt", german);
    TextManager::mCurrentLanguage = LANGUAGE_GERMAN;
    ASSERT_TRUE(AchievementManager::getInstancePtr()->reportAchievement("ACH_ONE_BONUS", 100.0f, false));
    ASSERT_TRUE(openPopup(3, "shell"));
    ASSERT_EQ(shell.posts.size(), 3u);
    char const* const titles[] = {"Spiralmuschel", "Kieselpfad", "hat ein Bonuslevel geschafft"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shell.posts[i].stringForKey("ObjectTitle"), titles[i]) << i;
        EXPECT_EQ(shell.posts[i].stringForKey("Locale"), "de_DE") << i;
    }
}

// The achievement stays in the manager's list after its row has gone.
TEST_F(ResultPostsTest, AnAchievementWithoutItsRowIsCaptionedMinusOne)
{
    ShellStandIn shell;
    shell.answerPosts = true;
    GS::setAllowFacebookPublishing(1);
    ASSERT_TRUE(AchievementManager::getInstancePtr()->reportAchievement("ACH_ONE_BONUS", 100.0f, false));
    ASSERT_TRUE(AchievementManager::getInstancePtr()->reportAchievement("ACH_PERSISTENCE", 20.0f, false));
    exec("DELETE FROM Achievements WHERE ID = 'ACH_ONE_BONUS'");
    ASSERT_TRUE(openPopup(1, ""));
    ASSERT_EQ(shell.posts.size(), 2u);
    EXPECT_EQ(shell.posts[0].stringForKey("ObjectTitle"), TextManager::getString("ACH_ONE_BONUS_FB"));
    EXPECT_EQ(shell.posts[0].intForKey("PhotoCaption", 0), -1);
    EXPECT_EQ(shell.posts[1].intForKey("PhotoCaption", 0), 1);
}

TEST_F(ResultPostsTest, APopupWithoutItsLayoutNeitherQueuesNorAsks)
{
    ShellStandIn shell;
    mDir.write("/Tarrow/Data/SN_Popup.xml", "not a layout");
    GS::setAllowFacebookPublishing(1);
    ASSERT_TRUE(AchievementManager::getInstancePtr()->reportAchievement("ACH_ONE_BONUS", 100.0f, false));
    Screen_Popup* popup = openPopup(3, "shell");
    ASSERT_TRUE(popup);
    ASSERT_FALSE(popup->mLayoutLoaded);
    EXPECT_TRUE(popup->mPostQueue.empty());
    EXPECT_TRUE(sent({29, 64, 95}).empty());
    EXPECT_EQ(AchievementManager::getInstancePtr()->getToPublish().size(), 1u);
}

// Posts that wait for a login go with the popup: a login that succeeds after
// the player has left sends nothing.
TEST_F(ResultPostsTest, LeavingThePopupDropsWhatWasNotSent)
{
    ShellStandIn shell;
    shell.loggedIn = false;
    GS::setAllowFacebookPublishing(1);
    Screen_Popup* popup = openPopup(3, "shell");
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->mPostQueue.size(), 2u);
    ASSERT_EQ(rec.pushedNames(), std::vector<unsigned>{Tarrow::ST_DIALOGUE});

    popup->backKeyPressed();
    frames(20);
    std::vector<unsigned> const stack = names();
    ASSERT_EQ(std::count(stack.begin(), stack.end(), unsigned(Tarrow::ST_POPUP)), 0);
    Message login(16, 63);
    login.mProperties.setValueForKey("isLoggedIn", Property(1));
    BroadcastManager::getInstancePtr()->messageTx(login);
    EXPECT_TRUE(shell.posts.empty());
    EXPECT_TRUE(sent({95}).empty());
}

// A collectible's picture is numbered by the row's ID, an achievement's by
// its rowid: rows chosen so that neither equals the other number, nor the
// place in the list or group.
TEST_F(ResultPostsTest, CaptionsAreTheNumbersOfTheRows)
{
    ShellStandIn shell;
    shell.answerPosts = true;
    exec("INSERT INTO CollectibleInfo (ID, Unlocked, HasViewed, Type, IconTexture, FullTexture, BaseName, LevelFile) "
         "VALUES (12, 0, 0, 1, 'kite_icon.png', 'kite_full.png', 'kite', '')");
    GS::setAllowFacebookPublishing(1);
    ASSERT_TRUE(AchievementManager::getInstancePtr()->reportAchievement("ACH_LP_ONE", 100.0f, false));
    ASSERT_TRUE(openPopup(1, "kite"));
    ASSERT_EQ(shell.posts.size(), 2u);
    EXPECT_EQ(shell.posts[0].intForKey("PhotoCaption", 0), 12);
    EXPECT_EQ(shell.posts[1].intForKey("PhotoCaption", 0), 3);
}

}  // namespace
