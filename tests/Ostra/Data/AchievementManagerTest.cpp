/*
 * Checks the achievement store against a real database file. A report goes through the store to
 * the table, to a broadcast message, to the list awaiting publication and, if asked for, to a
 * notice callback. The tests look at each of these separately, reading the table directly rather
 * than trusting the store's memory. The store is a singleton that outlives each test, so the
 * fixture resets its settings and then loads a fresh table.
 */
#include "Ostra/Data/AchievementManager.h"

#include "Ostra/Data/DatabaseManager.h"
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Ostra;
using namespace OstraTest;

namespace {

// Every achievement message that reaches an ordinary receiver.
class Listener : public MessageReceiver {
public:
    struct Heard {
        int category;
        int id;
        std::string achievement;
        float percent;
    };

    Listener() : MessageReceiver(16) {}

    bool messageRx(Message const& message) override
    {
        PropertyList const& p = message.mProperties;
        // A missing property becomes "?" or NAN, so a malformed message fails the comparison in
        // the test instead of reading a key that isn't there.
        heard.push_back({static_cast<int>(message.mCategory), message.mID,
                         p.keyExists(Message_AchievementUnlocked::kPropAchievementIdentifier)
                             ? p[Message_AchievementUnlocked::kPropAchievementIdentifier].asString()
                             : "?",
                         p.keyExists(Message_AchievementUnlocked::kPropAchievementPercent)
                             ? p[Message_AchievementUnlocked::kPropAchievementPercent].asFloat()
                             : NAN});
        return false;
    }

    std::vector<Heard> heard;
};

struct Notices {
    std::vector<AchievementNotice> shown;
    // The notice is copied, so tests can read it after the callback has returned.
    void onNotice(void* data) { shown.push_back(*static_cast<AchievementNotice*>(data)); }
};

// Names the open database in every call to the store and the manager, and in the direct queries.
int const kSaveKey = 1000;

class AchievementManagerTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        // Insertion, sorting group and id give three different orders of the rows, so a test can
        // tell which one a list follows. Only ACH_APPLE starts with progress, at 40.
        makeDatabase(mDir.file("save.db"),
                     "CREATE TABLE Achievements (ID TEXT, Hidden INTEGER, PreEarnedDescription TEXT,"
                     " EarnedDescription TEXT, Image TEXT, Points INTEGER, PercentComplete REAL,"
                     " SortingGroup INTEGER, FacebookDescription TEXT);"
                     "INSERT INTO Achievements VALUES"
                     " ('ACH_ZEBRA', 0, 'ZEBRA_PRE', 'ZEBRA_DONE', 'zebra.png', 10, 0, 1, 'ZEBRA_FB'),"
                     " ('ACH_APPLE', 1, 'APPLE_PRE', 'APPLE_DONE', 'apple.png', 25, 40, 3, 'APPLE_FB'),"
                     " ('ACH_MANGO', 0, 'MANGO_PRE', 'MANGO_DONE', 'mango.png', 5, 0, 2, 'MANGO_FB');");
        ASSERT_TRUE(DatabaseManager::openDatabase(mDir.file("save.db"), kSaveKey));
        store = AchievementManager::getInstancePtr();
        store->setImagePath("/Tarrow/Textures/Achievements/");
        store->setNoticeCallback(SharedPtr<Callback>());
        store->setNoticeDuration(3.0f);
        // A reload keeps queued achievements that still exist in the table, so entries left by an
        // earlier test would otherwise survive the load below.
        store->clearCompletedAchievementsToPublishToFacebook();
        store->loadAchievements(kSaveKey, "Achievements");
    }

    // Reads the table and not the store, which shows whether a change was really written. The
    // value comes back as text.
    static std::string storedPercent(std::string const& id)
    {
        return firstValue(kSaveKey, "SELECT PercentComplete FROM Achievements WHERE ID = '" + id + "'");
    }

    AchievementManager* store = nullptr;
    // Built anew with each test's fixture, so it starts with nothing heard.
    Listener listener;
};

TEST_F(AchievementManagerTest, LoadsRowsInSortingOrderAndMapsThemById)
{
    std::vector<Achievement> const& list = store->getAchievements();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "ACH_ZEBRA");
    EXPECT_EQ(list[1].id, "ACH_MANGO");
    EXPECT_EQ(list[2].id, "ACH_APPLE");

    Achievement const& apple = list[2];
    EXPECT_EQ(apple.preEarnedDescription, "APPLE_PRE");
    EXPECT_EQ(apple.earnedDescription, "APPLE_DONE");
    EXPECT_EQ(apple.facebookDescription, "APPLE_FB");
    // The table holds only the file name; the store puts the image path set in SetUp in front of
    // it.
    EXPECT_EQ(apple.image, "/Tarrow/Textures/Achievements/apple.png");
    EXPECT_EQ(apple.points, 25);
    EXPECT_FLOAT_EQ(apple.percentComplete, 40.0f);
    EXPECT_TRUE(apple.hidden);
    EXPECT_FALSE(list[0].hidden);

    std::vector<std::string> ids;
    for (auto const& entry : store->getAchievementMap()) {
        ids.push_back(entry.first);
    }
    // The map runs in id order, unlike the list, which follows SortingGroup.
    EXPECT_EQ(ids, (std::vector<std::string>{"ACH_APPLE", "ACH_MANGO", "ACH_ZEBRA"}));
    // The map points into the list instead of holding copies, so both show the same percent.
    EXPECT_EQ(store->getAchievement("ACH_MANGO"), &list[1]);
    EXPECT_EQ(store->getAchievement("ACH_NONE"), nullptr);
}

TEST_F(AchievementManagerTest, AReportIsWrittenBroadcastAndQueuedOnce)
{
    EXPECT_TRUE(store->reportAchievement("ACH_ZEBRA", 100.0f, false));
    // Repeating the stored percent returns false and does nothing more; the counts of one below
    // cover both calls.
    EXPECT_FALSE(store->reportAchievement("ACH_ZEBRA", 100.0f, false));

    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].category, 16);
    EXPECT_EQ(listener.heard[0].id, 0);
    EXPECT_EQ(listener.heard[0].achievement, "ACH_ZEBRA");
    EXPECT_FLOAT_EQ(listener.heard[0].percent, 100.0f);
    EXPECT_EQ(storedPercent("ACH_ZEBRA"), "100.0");
    EXPECT_FLOAT_EQ(store->getAchievement("ACH_ZEBRA")->percentComplete, 100.0f);
    ASSERT_EQ(store->getToPublish().size(), 1u);
    EXPECT_EQ(store->getToPublish()[0]->id, "ACH_ZEBRA");

    store->clearCompletedAchievementsToPublishToFacebook();
    EXPECT_TRUE(store->getToPublish().empty());

    // The percent is written as its text with eight decimals.
    EXPECT_TRUE(store->reportAchievement("ACH_MANGO", 33.333f, false));
    // 33.333 has no exact float. The nearest one, written with eight decimals, is what the table
    // keeps.
    EXPECT_EQ(storedPercent("ACH_MANGO"), "33.33300018");
}

// Every change of percent is recorded and sent, partial progress and a lower
// value included; only the stored value again or an unknown id is not.
TEST_F(AchievementManagerTest, EveryChangeOfPercentIsRecordedAndSent)
{
    struct Case {
        char const* id;
        float percent;
        bool changed;
    } const cases[] = {
        {"ACH_MANGO", 50.0f, true},   {"ACH_MANGO", 50.0f, false}, {"ACH_MANGO", 30.0f, true},
        {"ACH_MANGO", 100.0f, true},  {"ACH_MANGO", 100.0f, false},
        {"ACH_UNKNOWN", 100.0f, false},
    };
    // Starting from 0, the percent goes to 50, 30 and 100. The two repeats and the unknown id
    // change nothing, which leaves three messages.
    for (Case const& c : cases) {
        EXPECT_EQ(store->reportAchievement(c.id, c.percent, false), c.changed) << c.id << " " << c.percent;
    }

    ASSERT_EQ(listener.heard.size(), 3u);
    EXPECT_FLOAT_EQ(listener.heard[0].percent, 50.0f);
    EXPECT_FLOAT_EQ(listener.heard[1].percent, 30.0f);
    EXPECT_FLOAT_EQ(listener.heard[2].percent, 100.0f);
    // The list gets one entry for each change, so the same achievement stands in it three times,
    // partial progress included.
    EXPECT_EQ(store->getToPublish().size(), 3u);
    EXPECT_EQ(storedPercent("ACH_MANGO"), "100.0");
}

TEST_F(AchievementManagerTest, NoticesNeedACallbackAndAnAsk)
{
    Notices notices;
    // Asking for a notice without a callback is no error: the report succeeds and its message is
    // sent.
    EXPECT_TRUE(store->reportAchievement("ACH_ZEBRA", 10.0f, true));  // no callback yet
    EXPECT_EQ(listener.heard.size(), 1u);

    store->setNoticeCallback(makeCallback(&notices, &Notices::onNotice));
    // The opposite case: a callback is set, but this report asks for no notice.
    EXPECT_TRUE(store->reportAchievement("ACH_ZEBRA", 20.0f, false));
    EXPECT_TRUE(notices.shown.empty());

    store->setNoticeDuration(4.5f);
    EXPECT_TRUE(store->reportAchievement("ACH_ZEBRA", 30.0f, true));
    ASSERT_EQ(notices.shown.size(), 1u);
    // The prefix text and the achievement's title, both looked up by text id.
    EXPECT_EQ(notices.shown[0].text.find("ACHIEVEMENT_UNLOCKED_PREFIX"), 0u);
    EXPECT_NE(notices.shown[0].text.find(" ACH_ZEBRA"), std::string::npos);
    EXPECT_FLOAT_EQ(notices.shown[0].duration, 4.5f);
    // All three reports sent a message, whether or not a notice was shown.
    EXPECT_EQ(listener.heard.size(), 3u);
    // The store outlives the local notices object that this callback points to, so the callback is
    // dropped before the test ends.
    store->setNoticeCallback(SharedPtr<Callback>());
}

// The database layer logs a failed write; the report still counts, so that the
// platform's service hears of the progress.
TEST_F(AchievementManagerTest, AFailedWriteStillRecordsAndSends)
{
    // With the database closed, the write in the next report has to fail.
    DatabaseManager::closeDatabase(kSaveKey);
    std::string const log = captureStderr([&] { EXPECT_TRUE(store->reportAchievement("ACH_MANGO", 100.0f, false)); });
    EXPECT_FALSE(log.empty());

    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].achievement, "ACH_MANGO");
    EXPECT_EQ(store->getToPublish().size(), 1u);
    EXPECT_FLOAT_EQ(store->getAchievement("ACH_MANGO")->percentComplete, 100.0f);

    // The reset, too, goes through in memory.
    captureStderr([&] { store->resetAchievementProgress(); });
    // The values were 100 and 40, so both zeros come from the reset.
    EXPECT_FLOAT_EQ(store->getAchievement("ACH_MANGO")->percentComplete, 0.0f);
    EXPECT_FLOAT_EQ(store->getAchievement("ACH_APPLE")->percentComplete, 0.0f);
}

TEST_F(AchievementManagerTest, IdsFromOutsideAreBoundNotSpliced)
{
    // A save whose row has an id that would rewrite every row if it were
    // pasted into the WHERE clause.
    ASSERT_TRUE(DatabaseManager::queryDatabase(
        kSaveKey, "INSERT INTO Achievements VALUES ('x'' OR ''1''=''1', 0, '', '', '', 1, 0, 4, '')"));
    // The row was added after SetUp had loaded the table, so the store must load again to know its
    // id.
    store->loadAchievements(kSaveKey, "Achievements");
    EXPECT_TRUE(store->reportAchievement("x' OR '1'='1", 77.0f, false));
    // Pasted into the statement, the id would end in OR '1'='1' and match all four rows. Bound as
    // a value it matches one.
    EXPECT_EQ(firstValue(kSaveKey, "SELECT count(*) FROM Achievements WHERE PercentComplete = 77"), "1");
}

TEST_F(AchievementManagerTest, ResetAndResend)
{
    ASSERT_TRUE(store->reportAchievement("ACH_ZEBRA", 60.0f, false));
    // Drops the message of the report itself, so that only the resent ones are counted.
    listener.heard.clear();

    store->sendAchievementsToPlatform();
    ASSERT_EQ(listener.heard.size(), 2u);  // id order, only those above 0
    EXPECT_EQ(listener.heard[0].achievement, "ACH_APPLE");
    EXPECT_FLOAT_EQ(listener.heard[0].percent, 40.0f);
    EXPECT_EQ(listener.heard[1].achievement, "ACH_ZEBRA");

    listener.heard.clear();
    store->resetAchievementProgress();
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(store->getToPublish().size(), 1u);  // left alone
    // A maximum of 0 shows that no row was left with progress, ACH_APPLE's 40 included.
    EXPECT_EQ(firstValue(kSaveKey, "SELECT max(PercentComplete) FROM Achievements"), "0.0");
    for (Achievement const& a : store->getAchievements()) {
        EXPECT_EQ(a.percentComplete, 0.0f) << a.id;
    }
    // Resending skips achievements at 0, so after a reset there is nothing to send.
    store->sendAchievementsToPlatform();
    EXPECT_TRUE(listener.heard.empty());

    // After a reset progress can rise again.
    EXPECT_TRUE(store->reportAchievement("ACH_ZEBRA", 10.0f, false));
}

TEST_F(AchievementManagerTest, ReloadingKeepsTheListToPublishValid)
{
    ASSERT_TRUE(store->reportAchievement("ACH_ZEBRA", 60.0f, false));
    ASSERT_TRUE(store->reportAchievement("ACH_MANGO", 60.0f, false));
    // Removes the row without telling the store, which still has the achievement queued.
    ASSERT_TRUE(DatabaseManager::deleteEntry(kSaveKey, "Achievements", "ID = 'ACH_MANGO'"));

    store->loadAchievements(kSaveKey, "Achievements");
    EXPECT_EQ(store->getAchievements().size(), 2u);
    ASSERT_EQ(store->getToPublish().size(), 1u);
    // The same address, not just the same id: loading rebuilds the list, so a queued pointer must
    // be moved to the new object. The entry whose row is gone is dropped.
    EXPECT_EQ(store->getToPublish()[0], store->getAchievement("ACH_ZEBRA"));
    // The report had written 60 to the table, so the reload brings it back.
    EXPECT_FLOAT_EQ(store->getToPublish()[0]->percentComplete, 60.0f);
}

TEST_F(AchievementManagerTest, AnUnreadableTableLeavesTheStoreEmpty)
{
    captureStderr([&] { store->loadAchievements(kSaveKey, "NoSuchTable"); });
    EXPECT_TRUE(store->getAchievements().empty());
    EXPECT_TRUE(store->getAchievementMap().empty());
    // The failed load also cleared what was loaded before, so an id that was known in SetUp is now
    // unknown.
    EXPECT_FALSE(store->reportAchievement("ACH_ZEBRA", 100.0f, false));
}

}  // namespace
