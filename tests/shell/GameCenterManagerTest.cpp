/*
 * Tests Shell::GameCenterManager against Platform::AchievementService, whose answers wait until
 * pump() is called, so a test acts, pumps and then looks at the results. The fixture loads three
 * achievements from a save database into the engine. On sign-in the engine's progress goes out as
 * messages, which Bridge turns into reports to the manager, and the manager merges the service's
 * achievements into its own dictionary. The engine's managers and the service are shared by the
 * whole process, so they are reset before and after each test.
 */
#include "GameCenterManager.h"

#include "SaveDatabaseInstall.h"

#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"
#include "Platform/AchievementService.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

namespace {

using Platform::AchievementService;
// Percent complete by full identifier, prefix included, in the form the service stores it.
typedef std::map<std::string, double> Stored;

char const* const kPrefix = "tarrowlite.";

// Does what the message bridge does with the engine's progress messages:
// reports them to the manager under the service's identifier.
class Bridge : public Ostra::MessageReceiver {
public:
    explicit Bridge(Shell::GameCenterManager& manager) : Ostra::MessageReceiver(63), mManager(manager) {}

    bool messageRx(Ostra::Message const& message) override
    {
        // Both the message type and its category bit have to match; other messages pass by without
        // effect.
        if (message.mID == Ostra::Message_AchievementUnlocked::kID && (message.mCategory & 16) != 0) {
            Ostra::PropertyList const& p = message.mProperties;
            std::string const id = p[Ostra::Message_AchievementUnlocked::kPropAchievementIdentifier].asString();
            float const percent = p[Ostra::Message_AchievementUnlocked::kPropAchievementPercent].asFloat();
            // The engine's identifiers have no prefix, so it is added here: ACH_DIG becomes
            // tarrowlite.ACH_DIG. Without the service the lookup gives null, which is then passed
            // on to reportAchievement.
            mManager.reportAchievement(mManager.getAchievementForIdentifier(kPrefix + id), percent);
        }
        return false;
    }

private:
    // Only a reference, so the manager must outlive the bridge; the tests declare the bridge after
    // the manager, and it is therefore destroyed first.
    Shell::GameCenterManager& mManager;
};

class GameCenterManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AchievementService::resetForTests();
        AchievementService::setPlayerAlias("Tarrow Fan");
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "/content", 1);

        // The game's progress: 50% of one achievement, all of another, none of a third.
        mUser = mDir.file("library/tarrow-Lite.db");
        // The save starts at version 3, which is what the upgrade test compares its seed databases
        // with.
        makeDatabase(mUser, 3,
                     "CREATE TABLE Achievements (ID TEXT, Hidden INTEGER, PreEarnedDescription TEXT,"
                     " EarnedDescription TEXT, Image TEXT, Points INTEGER, PercentComplete REAL,"
                     " SortingGroup INTEGER, FacebookDescription TEXT);"
                     "INSERT INTO Achievements VALUES"
                     " ('ACH_DIG', 0, 'P', 'E', 'dig.png', 10, 50, 1, 'F'),"
                     " ('ACH_STAR', 0, 'P', 'E', 'star.png', 10, 0, 2, 'F'),"
                     " ('ACH_DOOR', 0, 'P', 'E', 'door.png', 10, 100, 3, 'F');");
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mUser, Shell::kSaveDatabaseKey));
        Ostra::AchievementManager::getInstancePtr()->loadAchievements(Shell::kSaveDatabaseKey, "Achievements");
        // The database is needed only for loading. The list stays in the engine's memory, as the
        // count below shows, and the file is free for the upgrade test to work on.
        Ostra::DatabaseManager::closeAllDatabases();
        ASSERT_EQ(3u, Ostra::AchievementManager::getInstancePtr()->getAchievements().size());
    }

    void TearDown() override
    {
        // Leave the engine's store empty for whoever runs next.
        OstraTest::captureStderr([] {
            // The load runs with the save database closed, so there is nothing for it to read;
            // anything it logs is captured to keep it out of the test output.
            Ostra::AchievementManager::getInstancePtr()->loadAchievements(Shell::kSaveDatabaseKey, "Achievements");
        });
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::FileManager::resetForTests();
        AchievementService::resetForTests();
    }

    // A save database of `version` with `extraSql` run on it.
    static void makeDatabase(std::string const& path, int version, std::string const& extraSql = std::string())
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        // The version goes into the Settings table, and the caller's SQL follows in the same
        // string; sqlite3_exec runs the statements in order and stops at the first that fails.
        std::string const sql = "CREATE TABLE Settings(Name TEXT PRIMARY KEY, Value INTEGER);"
                                "INSERT INTO Settings VALUES('DatabaseVersion', " +
                                std::to_string(version) + ");" + extraSql;
        // A failed assertion leaves only this helper, not the calling test, which would carry on
        // with an incomplete database.
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Signs the manager in and lets every answer arrive; returns the log.
    static std::string signIn(Shell::GameCenterManager& manager)
    {
        // Capturing has to begin before the call, so that lines logged at once are kept as well as
        // those logged while the answers arrive.
        LogCapture log;
        manager.authenticateLocalPlayer();
        // This one pump covers the sign-in and the sending and loading that follow from it; tests
        // read the stored progress directly after signIn.
        AchievementService::pump();
        return log.text();
    }

    // The engine's whole log, debug lines included, while it lives.
    class LogCapture {
    public:
        // Remembers the severity limit before lowering it to debug. GoogleTest allows one stderr
        // capture at a time, so a second LogCapture must not start until the first has been read
        // or destroyed.
        LogCapture() : mSeverity(Ostra::Logger::mMinimalSeverityToLog)
        {
            Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_DEBUG;
            testing::internal::CaptureStderr();
        }
        // Ends the capture if nobody read it, as an open one would swallow later output and block
        // the next.
        ~LogCapture()
        {
            if (!mTaken) {
                text();
            }
        }
        // Ends the capture and restores the severity limit as well as returning the text, so it
        // may be called only once per object. The flag keeps the destructor from ending the
        // capture a second time.
        std::string text()
        {
            mTaken = true;
            Ostra::Logger::mMinimalSeverityToLog = mSeverity;
            return testing::internal::GetCapturedStderr();
        }

    private:
        int mSeverity;
        bool mTaken = false;
    };

    static bool saysReset(std::string const& log) { return log.find("Achievements Reset!\n") != std::string::npos; }

    // Puts the prefix before each key, so that tests can write {"ACH_DIG", 50} for
    // tarrowlite.ACH_DIG.
    static Stored id(std::map<std::string, double> const& plain)
    {
        Stored out;
        for (auto const& entry : plain) {
            out[kPrefix + entry.first] = entry.second;
        }
        return out;
    }

    OstraTest::TempDir mDir;
    std::string mUser;
};

// Versions are compared number by number, not as text: 10.0 is newer than 4.1 although it sorts
// before it as a string, and 3.10 is older. A bare 4 is below 4.1, an empty version is not enough,
// and a missing player class rules the service out whatever the version.
TEST_F(GameCenterManagerTest, AvailabilityNeedsThePlayerClassAndVersion41)
{
    struct Case {
        char const* version;
        bool playerClass;
        bool available;
    };
    Case const cases[] = {
        {"4.1", true, true},    {"4.1.2", true, true}, {"4.2", true, true},  {"4.10", true, true},
        {"5.0", true, true},    {"10.0", true, true},  {"4.0", true, false}, {"4", true, false},
        {"3.2", true, false},   {"3.10", true, false}, {"", true, false},    {"6.0", false, false},
    };
    for (Case const& c : cases) {
        AchievementService::setSystemVersion(c.version);
        AchievementService::setPlayerClassExists(c.playerClass);
        EXPECT_EQ(c.available, Shell::GameCenterManager::gameCenterAvailable())
            << "version '" << c.version << "', player class " << c.playerClass;
    }
}

// The service can be missing in two ways, by version or by player class, and both must leave the
// manager inert: no dictionary, no objects, no requests and no output.
TEST_F(GameCenterManagerTest, WithoutTheServiceNothingHappens)
{
    struct Case {
        char const* version;
        bool playerClass;
    };
    Case const cases[] = {{"4.0", true}, {"6.0", false}};
    for (Case const& c : cases) {
        AchievementService::resetForTests();
        AchievementService::setStoredAchievements(id({{"ACH_OLD", 100}}));
        // Someone else signed the player in: the manager must still stay out.
        AchievementService::authenticateLocalPlayer(AchievementService::Completion());
        AchievementService::pump();
        AchievementService::setSystemVersion(c.version);
        AchievementService::setPlayerClassExists(c.playerClass);

        Shell::GameCenterManager manager;
        Bridge bridge(manager);
        EXPECT_FALSE(manager.isGameCenterAvailable());
        EXPECT_EQ(nullptr, manager.achievementsDictionary());
        EXPECT_EQ(nullptr, manager.getAchievementForIdentifier("tarrowlite.ACH_DIG"));

        testing::internal::CaptureStdout();
        manager.authenticateLocalPlayer();
        manager.reportAchievement(Platform::AchievementPtr(), 50.0f);
        // Sends the game's progress through the bridge, so the manager is also handed null
        // achievements by the engine's own route.
        Ostra::AchievementManager::getInstancePtr()->sendAchievementsToPlatform();
        manager.resetAchievements();
        // The return value is the number of answers delivered, so 0 shows that no request was
        // waiting.
        EXPECT_EQ(0u, AchievementService::pump()) << "nothing may be asked of a missing service";
        EXPECT_EQ("", testing::internal::GetCapturedStdout());

        EXPECT_FALSE(manager.IsPlayerAuthenticated());
        EXPECT_STREQ("", manager.getPlayerAliasUTF8String());
        // The progress stored beforehand must survive, the call to resetAchievements included.
        EXPECT_EQ(id({{"ACH_OLD", 100}}), AchievementService::storedAchievements());
    }
}

// Three sources meet here. The game has ACH_DIG at 50, ACH_DOOR at 100 and ACH_STAR at 0; the
// service has ACH_DIG at 10 and ACH_STAR at 20; the local object for ACH_STAR says 30. ACH_STAR is
// not sent, since the game has it at 0, so the service keeps 20 and the local object 30.
TEST_F(GameCenterManagerTest, SignInSendsTheGamesProgressAndMergesTheServices)
{
    AchievementService::setStoredAchievements(id({{"ACH_STAR", 20}, {"ACH_DIG", 10}}));
    Shell::GameCenterManager manager;
    Bridge bridge(manager);

    // Before sign-in a report only changes the local object.
    Platform::AchievementPtr const star = manager.getAchievementForIdentifier("tarrowlite.ACH_STAR");
    manager.reportAchievement(star, 30.0f);
    EXPECT_EQ(0u, AchievementService::pump());
    EXPECT_DOUBLE_EQ(30.0, star->percentComplete);
    EXPECT_STREQ("", manager.getPlayerAliasUTF8String());

    EXPECT_FALSE(saysReset(signIn(manager)));

    EXPECT_TRUE(manager.IsPlayerAuthenticated());
    EXPECT_STREQ("Tarrow Fan", manager.getPlayerAliasUTF8String());
    // The game's achievements above 0 were re-sent; nothing was reset.
    EXPECT_EQ(id({{"ACH_DIG", 50}, {"ACH_DOOR", 100}, {"ACH_STAR", 20}}), AchievementService::storedAchievements());
    // The load added nothing over the objects made since launch.
    Shell::GameCenterManager::AchievementDictionary const& dictionary = *manager.achievementsDictionary();
    // ACH_STAR was made by the lookup before sign-in, and the other two by the bridge's reports.
    EXPECT_EQ(3u, dictionary.size());
    EXPECT_EQ(star, dictionary.at("tarrowlite.ACH_STAR"));
    EXPECT_DOUBLE_EQ(30.0, star->percentComplete);
    EXPECT_DOUBLE_EQ(50.0, dictionary.at("tarrowlite.ACH_DIG")->percentComplete);
}

// There is no bridge here, so the game's progress does not reach the manager and the dictionary
// holds only what this test and the load put there.
TEST_F(GameCenterManagerTest, LoadAddsOnlyWhatTheDictionaryLacks)
{
    Shell::GameCenterManager manager;
    signIn(manager);
    Platform::AchievementPtr const mine = manager.getAchievementForIdentifier("tarrowlite.ACH_STAR");
    // Written straight into the object without a report, so the service knows nothing of it. The
    // load must keep this 5 and not replace it with the service's 80.
    mine->percentComplete = 5.0;
    AchievementService::setStoredAchievements(id({{"ACH_STAR", 80}, {"ACH_BONUS", 40}}));

    manager.loadAchievementsIntoDictionary(manager.achievementsDictionary());
    // The dictionary is filled when the answer arrives, so it can be checked only after this.
    AchievementService::pump();

    Shell::GameCenterManager::AchievementDictionary const& dictionary = *manager.achievementsDictionary();
    EXPECT_EQ(mine, dictionary.at("tarrowlite.ACH_STAR"));
    EXPECT_DOUBLE_EQ(5.0, mine->percentComplete);
    ASSERT_EQ(1u, dictionary.count("tarrowlite.ACH_BONUS"));
    EXPECT_DOUBLE_EQ(40.0, dictionary.at("tarrowlite.ACH_BONUS")->percentComplete);
}

// Asking twice for an identifier must return the same object; otherwise two copies could hold
// different percentages. The second report therefore changes the first pointer's value from 25 to
// 75 and adds no entry.
TEST_F(GameCenterManagerTest, OneObjectPerIdentifier)
{
    Shell::GameCenterManager manager;
    signIn(manager);
    AchievementService::setStoredAchievements(Stored());
    // Counted before the lookup, so the check below does not depend on what sign-in put in the
    // dictionary.
    std::size_t const known = manager.achievementsDictionary()->size();

    Platform::AchievementPtr const first = manager.getAchievementForIdentifier("tarrowlite.ACH_NEW");
    manager.reportAchievement(first, 25.0f);
    AchievementService::pump();
    EXPECT_EQ((Stored{{"tarrowlite.ACH_NEW", 25}}), AchievementService::storedAchievements());

    Platform::AchievementPtr const again = manager.getAchievementForIdentifier("tarrowlite.ACH_NEW");
    manager.reportAchievement(again, 75.0f);
    AchievementService::pump();

    EXPECT_EQ(first, again);
    EXPECT_EQ(known + 1, manager.achievementsDictionary()->size());
    EXPECT_DOUBLE_EQ(75.0, first->percentComplete);
    EXPECT_EQ((Stored{{"tarrowlite.ACH_NEW", 75}}), AchievementService::storedAchievements());
}

// Upgraded or not, the next successful sign-in must end in the same merged state, without a reset.
// The case without an upgrade has to run first: it leaves the save at version 3, and the other
// then moves it to 4.
TEST_F(GameCenterManagerTest, AfterAnUpgradeTheNextSignInResendsWithoutLosingProgressEarnedElsewhere)
{
    for (bool const upgrade : {false, true}) {
        SCOPED_TRACE(upgrade ? "upgraded" : "not upgraded");
        AchievementService::resetForTests();
        // ACH_OLD was earned on another device; ACH_DIG got further there than here (50).
        AchievementService::setStoredAchievements(id({{"ACH_OLD", 100}, {"ACH_DIG", 60}}));
        // A newer seed whose one step only moves the version on.
        std::string const seed = mDir.file(std::string("content/Tarrow/Data/") + (upgrade ? "new.db" : "same.db"));
        makeDatabase(seed, upgrade ? 4 : 3);
        mDir.write("content/Tarrow/Data/UpdateScripts/update_db_lite_3_4.sql",
                   "UPDATE Settings SET Value = 4 WHERE Name = 'DatabaseVersion';");
        Shell::GameCenterManager manager;
        Bridge bridge(manager);
        testing::internal::CaptureStdout();
        // The callback ties the database update to the manager: wasUpdated becomes true only when
        // an update step has really run.
        Shell::updateDatabaseAt(mUser, seed, mDir.file("library/VALT/Content"), manager.makeWasUpdatedCallback());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(upgrade, manager.wasUpdated());

        // A failed attempt comes first, to show that it sends nothing and leaves the service's
        // progress as it was.
        AchievementService::setSignInSucceeds(false);
        EXPECT_FALSE(saysReset(signIn(manager)));
        EXPECT_FALSE(manager.IsPlayerAuthenticated());
        EXPECT_EQ(id({{"ACH_OLD", 100}, {"ACH_DIG", 60}}), AchievementService::storedAchievements());

        AchievementService::setSignInSucceeds(true);
        std::string const printed = signIn(manager);

        EXPECT_FALSE(manager.wasUpdated());
        EXPECT_FALSE(saysReset(printed)) << printed;
        // ACH_DIG stays at 60 because the game's 50 must not lower it, ACH_DOOR is added from the
        // game, and ACH_OLD, which the game does not know, is kept.
        EXPECT_EQ(id({{"ACH_OLD", 100}, {"ACH_DIG", 60}, {"ACH_DOOR", 100}}),
                  AchievementService::storedAchievements());
        // ACH_OLD can only have come from the service's list and ACH_DOOR only from the game's
        // report, so together they show that both directions worked.
        EXPECT_EQ(1u, manager.achievementsDictionary()->count("tarrowlite.ACH_OLD"));
        EXPECT_EQ(1u, manager.achievementsDictionary()->count("tarrowlite.ACH_DOOR"));
        EXPECT_FALSE(saysReset(signIn(manager)));
    }
}

// Once signed out, a report still changes the local object, here to 90, but sends nothing to the
// service.
TEST_F(GameCenterManagerTest, SigningOutElsewhereStopsTheReports)
{
    Shell::GameCenterManager manager;
    Bridge bridge(manager);
    signIn(manager);
    ASSERT_TRUE(manager.IsPlayerAuthenticated());
    Stored const before = AchievementService::storedAchievements();

    AchievementService::signOutLocalPlayer();
    // The manager learns of the sign-out through an answer like any other, so the pump has to come
    // before its state is checked.
    EXPECT_EQ(1u, AchievementService::pump());
    EXPECT_FALSE(manager.IsPlayerAuthenticated());
    EXPECT_STREQ("", manager.getPlayerAliasUTF8String());

    manager.reportAchievement(manager.getAchievementForIdentifier("tarrowlite.ACH_DIG"), 90.0f);
    EXPECT_EQ(0u, AchievementService::pump());
    EXPECT_EQ(before, AchievementService::storedAchievements());
    EXPECT_DOUBLE_EQ(90.0, manager.getAchievementForIdentifier("tarrowlite.ACH_DIG")->percentComplete);
}

// Failure must also undo an earlier success: the manager may not go on showing the player and
// alias of the previous sign-in.
TEST_F(GameCenterManagerTest, AFailedSignInSignsOut)
{
    Shell::GameCenterManager manager;
    signIn(manager);
    ASSERT_TRUE(manager.IsPlayerAuthenticated());

    AchievementService::setSignInSucceeds(false);
    signIn(manager);

    EXPECT_FALSE(manager.IsPlayerAuthenticated());
    EXPECT_STREQ("", manager.getPlayerAliasUTF8String());
}

TEST_F(GameCenterManagerTest, ResetEmptiesTheDictionaryAndTheService)
{
    Shell::GameCenterManager manager;
    Bridge bridge(manager);
    signIn(manager);
    ASSERT_FALSE(manager.achievementsDictionary()->empty());
    ASSERT_FALSE(AchievementService::storedAchievements().empty());

    LogCapture log;
    manager.resetAchievements();
    // The local dictionary is empty at once, before any answer; the service's copy and the log
    // line are checked only after the pump.
    EXPECT_TRUE(manager.achievementsDictionary()->empty());
    AchievementService::pump();
    EXPECT_TRUE(saysReset(log.text()));
    EXPECT_TRUE(AchievementService::storedAchievements().empty());

    // Signed out, the service refuses and nothing is printed.
    AchievementService::signOutLocalPlayer();
    AchievementService::setStoredAchievements(id({{"ACH_OLD", 100}}));
    // A second capture is possible while log is still in scope because reading its text above
    // ended the first one and restored the severity limit.
    LogCapture quiet;
    manager.resetAchievements();
    AchievementService::pump();
    EXPECT_FALSE(saysReset(quiet.text()));
    EXPECT_EQ(id({{"ACH_OLD", 100}}), AchievementService::storedAchievements());
}

// Leaves a sign-in, a load and a sign-out notice waiting when the manager is destroyed. The pump
// must still deliver them, hence a count above 0, without calling into the dead object or filling
// the dictionary obtained from it.
TEST_F(GameCenterManagerTest, AnswersForAManagerThatIsGoneAreDropped)
{
    auto manager = std::make_unique<Shell::GameCenterManager>();
    signIn(*manager);
    manager->authenticateLocalPlayer();
    manager->loadAchievementsIntoDictionary(manager->achievementsDictionary());
    manager.reset();
    AchievementService::signOutLocalPlayer();

    EXPECT_GT(AchievementService::pump(), 0u);
}

}  // namespace
