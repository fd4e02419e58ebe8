/*
 * Checks how TarrowGameMessageForwarder turns numbered game messages into reply messages and calls
 * on the shell services. A shared fixture builds a temporary bundle and library, opens a copy of
 * the seed save database and puts a recording fake behind a real view controller. Tests hand a
 * message to messageRx or send it over the engine's bus, then compare the return value, the
 * replies a log collected and the calls the fake noted. Much of the engine state is static, so it
 * is reset before and after a test. Two derived fixtures cover start-up with an outdated database
 * and screen capture in an offscreen GL context.
 */
#include "GameMessageForwarder.h"

#include "FakeShellServices.h"
#include "GameViewController.h"
#include "ScreenCapture.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"

#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/AchievementService.h"
#include "Platform/DeviceInfo.h"
#include "Platform/GLContext.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Shell::TarrowGameMessageForwarder;
using Shell::TarrowGameViewController;
using ShellTest::FakeShellServices;
using ShellTest::MessageLog;

namespace {

// A sorted map, so two property lists compare equal whatever order their entries were set in, and
// one extra or missing key is enough to fail a comparison.
typedef std::map<std::string, std::string> Texts;

// Read from the source tree and only copied from there. Tests change the copies in their temporary
// folder, so the file in the tree keeps its values from one test to the next.
std::string const kSeed = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Data/tarrow-Lite.db";

// Puts the process-wide engine, game and platform state back to a known start. These are statics
// shared by all tests in the process, so a language, open database or sound mapping left by one
// test would otherwise show up in the next.
void resetEverything()
{
    Ostra::ScreenManager::resetForTests();
    Ostra::DatabaseManager::closeAllDatabases();
    Ostra::FileManager::resetForTests();
    Ostra::TextManager::resetForTests();
    Ostra::ValueTweaker::resetForTests();
    Ostra::TextureManager::resetForTests();
    Ostra::ZipUtilities::disallowAllScriptDatabaseKeys();
    Ostra::SoundManager::teardown();
    Tarrow::GameSettings::resetForTests();
    Platform::AchievementService::resetForTests();
    Platform::DeviceInfo::reset();
}

// Lets a test write a message's properties inline as key and value pairs. An empty list gives an
// empty property list, which is how requests without properties are tested.
Ostra::PropertyList props(std::initializer_list<std::pair<char const*, Ostra::Property>> values)
{
    Ostra::PropertyList list;
    for (auto const& value : values) {
        list.setValueForKey(value.first, value.second);
    }
    return list;
}

// Converts each value with asString, so a reply may carry a number or a text and still match: an
// integer 0 compares equal to the expected "0". Expected values are therefore written as text
// throughout.
Texts texts(Ostra::PropertyList const& list)
{
    Texts out;
    for (auto const& entry : list) {
        out[entry.first] = entry.second.asString();
    }
    return out;
}

// Runs `sql` on a database file with a connection of the test's own.
void execute(std::string const& path, std::string const& sql)
{
    sqlite3* db = nullptr;
    // The helper returns void because ASSERT_EQ leaves the function it stands in with a plain
    // return. A failure ends this helper only; the caller goes on with the failure recorded.
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

int playerEvent(char const* name)
{
    // The name is bound to the placeholder instead of being pasted into the SQL. When no row
    // matches, the result is -1, so a stored value of -1 could not be told from a missing row.
    Ostra::DatabaseIterator rows(Tarrow::DB::kSaveDatabaseKey, Tarrow::DB::PlayerData::EventValue,
                                 Tarrow::DB::PlayerData::TABLE, "EventName = ?", "", Ostra::SqlArgs{name});
    return rows.next() ? rows.getIntAtIndex(0) : -1;
}

bool setPlayerEvent(char const* name, long long value)
{
    // The arguments fill the placeholders in the order of the finished statement: first the value
    // for "EventValue = ?", then the name for "EventName = ?". Swapping them would look up a row
    // named after the number.
    return Ostra::DatabaseManager::updateEntry(Tarrow::DB::kSaveDatabaseKey, Tarrow::DB::PlayerData::TABLE,
                                               "EventValue = ?", "EventName = ?",
                                               Ostra::SqlArgs{value, name});
}

// Holds one complete shell for a test: files, save database, fake services, controller, bus log
// and bridge. Tests that need the bridge to be owned by the controller, or to be absent, drop
// mForwarder first.
class GameMessageForwarderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Remembered before it is changed, because the log level is a static too. TearDown puts it
        // back so that other tests in the process log as before.
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        // Done here as well as in TearDown, so the test does not depend on what ran before it in
        // the same process.
        resetEverything();
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary);
        // Bundle and library are separate trees under one temporary folder. The bundle's database
        // serves as the seed, the library's as the player's save, so a test can change one and
        // compare it with the other.
        mOptions.bundleContentDir = mDir.path() + "/Bundle/Content";
        mOptions.libraryDir = mLibrary;
        fs::create_directories(mOptions.bundleContentDir + "/Tarrow/Data");
        fs::copy_file(kSeed, mOptions.bundleContentDir + "/Tarrow/Data/tarrow-Lite.db");
        // These paths must be set after resetEverything(), which resets GameSettings.
        Tarrow::GameSettings::ContentBasePath = mOptions.bundleContentDir;
        Tarrow::GameSettings::UserStoreBasePath = mLibrary;

        // The player's save database, open as start-up leaves it.
        mDatabase = mLibrary + "/tarrow-Lite.db";
        fs::copy_file(kSeed, mDatabase);
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown,
        // which copes with pointers that are not set yet.
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mDatabase, Tarrow::DB::kSaveDatabaseKey));

        mServices = std::make_shared<FakeShellServices>();
        mController.reset(new TarrowGameViewController(mOptions, nullptr));
        mController->setServices(mServices);
        // The log first: it sees each request and then the bridge's replies.
        mLog.reset(new MessageLog());
        mForwarder.reset(new TarrowGameMessageForwarder(*mController));
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the forwarder was built on *mController and so
        // has to go before it.
        mForwarder.reset();
        mLog.reset();
        mController.reset();
        // Runs while the log level is still raised, so that the reset itself stays quiet; the
        // saved level is restored last.
        resetEverything();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    struct Outcome {
        // What messageRx returned. A request may be passed on (false) and still have caused
        // replies or service calls, so the tests check these separately.
        bool consumed;
        std::vector<MessageLog::Entry> replies;  // what the bus carried while the request was handled
    };

    // Hands the message straight to messageRx instead of the bus. The request itself is therefore
    // missing from the log and the entries are just what the bridge sent. Only the log entries and
    // the fake's calls are cleared first; the fake's events and feedDialogs add up over a test,
    // which is why later checks count 1 and then 2. mForwarder must be set.
    Outcome request(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        mLog->entries.clear();
        mServices->calls.clear();
        Ostra::Message message(16, id);
        message.mProperties = properties;
        bool const consumed = mForwarder->messageRx(message);
        // The entries are copied, so an outcome stays readable after the next request has cleared
        // the log.
        return Outcome{consumed, mLog->entries};
    }

    // Declared first and so destroyed last, after the members that work with files inside it.
    OstraTest::TempDir mDir;
    std::string mLibrary;
    std::string mDatabase;
    Shell::StartupOptions mOptions;
    std::shared_ptr<FakeShellServices> mServices;
    std::unique_ptr<TarrowGameViewController> mController;
    std::unique_ptr<MessageLog> mLog;
    std::unique_ptr<TarrowGameMessageForwarder> mForwarder;
    int mSeverity = 0;
};

// ---------------------------------------------------------------- the protocol table

struct Reply {
    // The id and text properties of one message that the bridge is expected to put on the bus.
    int id;
    Texts properties;
};

// One row of the protocol table: a request and all it must cause. Empty replies or calls mean that
// none may occur, not that they go unchecked; both lists are compared in order and in full.
struct Case {
    int id;
    Ostra::PropertyList properties;
    bool consumed;
    std::vector<Reply> replies;
    std::vector<std::string> calls;
};

// The fake keeps its default answers here, so questions about logins, connections and banners come
// back as "0". The next test switches those answers on and asks some of the same questions again.
TEST_F(GameMessageForwarderTest, EveryRequestGivesItsResultRepliesAndServiceCallsWithoutServices)
{
    using P = Ostra::Property;
    // Built with the engine's own formatter, so the expected call text follows its number format
    // instead of repeating it by hand.
    std::string const pos = Ostra::StringHelper::vector2ToStr(Ostra::Vector2(10, 20));
    std::string const size = Ostra::StringHelper::vector2ToStr(Ostra::Vector2(3, 4));
    // The like requests turn these two values into one title with a two-digit number: pack
    // "Springs" and level 3 become "Springs [ 03 ]". Request 93 passes the plain 3 along as well.
    Ostra::PropertyList const level = props({{"LevelPackID", P("Springs")}, {"LevelID", P(3)}});
    Ostra::PropertyList const action = props({{"ActionType", P("beat")},
                                              {"ObjectType", P("level")},
                                              {"ObjectTitle", P("Level 3")},
                                              {"AlbumName", P("Springs")},
                                              {"PhotoCaption", P(" 03 ")}});
    // A copy of the full action with one property missing. Request 95 is consumed either way, but
    // publishes nothing without the caption.
    Ostra::PropertyList actionWithoutCaption = action;
    actionWithoutCaption.removeValueForKey("PhotoCaption");

    // Some rows show a chain, because the bridge also hears the messages it sends. Request 0 with
    // "ACH_DIG" and 50 percent sends message 13, and handling that 13 makes the logAnalyticsEvent
    // call. Likewise 114 sends 115, and 115 starts the voice download, just as it does when sent
    // alone. Rows with missing or out-of-range properties, such as zone 3 or -1 for 119, must give
    // neither reply nor call.
    std::vector<Case> const cases = {
        // achievements (no achievements client here)
        {0, props({{"ach_identifier", P("ACH_DIG")}, {"ach_percent", P(50.0f)}}), true,
         {{13, {{"Event", "game_action"}, {"context", "achievement"}, {"action", "unlocked"}, {"type", "ACH_DIG"}}}},
         {"logAnalyticsEvent game_action"}},
        {0, props({{"ach_identifier", P("ACH_DIG")}}), true, {}, {}},
        {1, {}, true, {{2, {}}}, {}},
        {23, {}, true, {{24, {}}}, {}},
        // development file source: none on this platform
        {5, props({{"src", P("a")}, {"dest", P("b")}}), true, {}, {}},
        {6, {}, false, {}, {}},
        {7, {}, true, {{8, {{"loggedIn", "0"}}}}, {}},
        {9, {}, true, {}, {}},
        // pages and links
        {10, {}, true, {}, {"showReferralStore", "logAnalyticsEvent ad_action"}},
        {17, {}, true, {{18, {{"installed", "0"}}}}, {}},
        {28, props({{"URLName", P(0)}}), true, {}, {std::string("openURL ") + Shell::productInfo().socialPageWeb}},
        {28, props({{"URLName", P(3)}}), true, {}, {std::string("openURL ") + Shell::productInfo().reviewPage}},
        {28, props({{"URLName", P(6)}}), true, {}, {std::string("openURL ") + Shell::productInfo().customerSupport}},
        {28, props({{"URLName", P(7)}}), true, {}, {}},
        {28, {}, true, {}, {}},
        {70, props({{"URLName", P(1)}}), true, {}, {"showReferralStore"}},
        {70, props({{"URLName", P(2)}}), true, {}, {}},
        // analytics
        {13, props({{"Event", P("level_start")}}), true, {}, {"logAnalyticsEvent level_start"}},
        {13, props({{"context", P("x")}}), true, {}, {}},
        // dialogue answers and the cloud store
        {14, props({{"ID", P(7)}}), false, {}, {}},
        {14, props({{"ID", P(16)}}), true, {}, {"getRemotePlayerData"}},
        {15, props({{"ID", P(16)}}), true, {}, {}},
        {15, props({{"ID", P(3)}}), false, {}, {}},
        {35, {}, true, {}, {"initLocalPlayerData", "getRemotePlayerData"}},
        {83, {}, false, {}, {}},
        {84, {}, true, {{85, {{"iCloudAvailable", "0"}}}}, {}},
        {104, {}, false, {}, {"clearCloudData"}},
        // version information
        {19, {}, true, {{20, {{"version", "1.0"}}}}, {}},
        {19, props({{"verbose", P(1)}}), true, {{20, {{"version", "v1.0 BUILD 1 (unknown)"}}}}, {}},
        {19, props({{"verbose", P(2)}}), true, {{20, {{"version", "1.0"}}}}, {}},
        {21, {}, true, {{22, {{"buildInfo", "desktop build"}, {"version", "1.0"}}}}, {}},
        {21, props({{"verbose", P(1)}}), true,
         {{22, {{"buildInfo", "desktop build"}, {"version", "Version: 1.0 - PCL: 1\nunknown"}}}}, {}},
        // push notifications
        {25, {}, true, {{26, {}}}, {"registerForPushNotifications"}},
        // network and downloaded content
        {29, props({{"userData", P("tile 3")}}), true,
         {{30, {{"userData", "tile 3"}, {"IsConnected", "0"}, {"IsConnectedToWifi", "0"}}}}, {}},
        {29, {}, true, {{30, {{"IsConnected", "0"}, {"IsConnectedToWifi", "0"}}}}, {}},
        {46, {}, true, {{47, {{"exists", "0"}}}}, {}},
        {48, props({{"AssetName", P("demo")}}), false, {}, {"downloadDemoAsset demo"}},
        {48, {}, false, {}, {}},
        {50, {}, true, {}, {"stopDemoDownloads"}},
        {102, {}, true, {}, {}},
        {114, {}, true, {{115, {}}}, {"startVoiceDownload LocalizedVO-en"}},
        {115, {}, true, {}, {"startVoiceDownload LocalizedVO-en"}},
        {116, {}, true, {}, {"stopVoiceDownloads"}},
        // banners, tiles and interstitials
        {32, {}, true, {}, {"requestPostInterstitial"}},
        {33, props({{"ScreenName", P(4)}}), true, {}, {"showBanner 4"}},
        {34, {}, true, {}, {"hideBanner"}},
        {106, {}, true, {{107, {{"height", "0"}}}}, {}},
        {119, props({{"zone", P(1)}}), true, {}, {"showTileAd 1"}},
        {119, props({{"zone", P(3)}}), false, {}, {}},
        {119, props({{"zone", P(-1)}}), false, {}, {}},
        {119, {}, false, {}, {}},
        {120, props({{"zone", P(0)}, {"pos", P(Ostra::Vector2(10, 20))}}), true, {}, {"placeTileAd 0 " + pos}},
        {120, props({{"zone", P(2)}, {"pos", P(Ostra::Vector2(10, 20))}, {"size", P(Ostra::Vector2(3, 4))}}), true,
         {}, {"placeTileAd 2 " + pos + " size " + size}},
        {120, props({{"zone", P(5)}, {"pos", P(Ostra::Vector2(10, 20))}}), false, {}, {}},
        {121, props({{"zone", P(2)}}), true, {}, {"hideTileAd 2"}},
        {122, props({{"zone", P(1)}}), false, {}, {"checkTileAd 1"}},
        {122, props({{"zone", P(3)}}), false, {}, {}},
        // sharing sheets
        {53, {}, false, {{54, {{"isAvailable", "0"}}}}, {}},
        {55, {}, true, {{56, {{"isLoggedInTwitter", "0"}}}}, {}},
        {59, props({{"message", P("hi")}, {"capture_screen", P(1)}}), false, {}, {}},
        {60, {}, false, {{61, {{"isAvailable", "0"}}}}, {}},
        {117, {}, false, {{118, {{"isAvailable", "0"}}}}, {}},
        // social network
        {62, {}, true, {{63, {{"isLoggedIn", "0"}}}}, {}},
        {64, {}, true, {{63, {{"isLoggedIn", "0"}}}}, {"facebookLogin publish_stream"}},
        {65, {}, true, {}, {}},
        {67, props({{"message", P("hi")}}), false, {}, {}},
        {89, props({{"LevelPackID", P("Springs")}}), true, {}, {"fetchPackPhotos Springs"}},
        {89, {}, true, {}, {}},
        {90, level, true, {}, {"requestLevelLikes Springs [ 03 ]"}},
        {90, props({{"LevelPackID", P("Springs")}}), true, {}, {}},
        {91, level, true, {}, {"cachedLevelLikes Springs [ 03 ]", "requestLevelLikes Springs [ 03 ]"}},
        {93, level, true, {}, {"likeLevel Springs 3 [ 03 ]"}},
        {93, props({{"LevelID", P(3)}}), true, {}, {}},
        {95, action, true, {}, {"publishAction"}},
        {95, actionWithoutCaption, true, {}, {}},
        // language and the demo
        {69, {}, true, {}, {}},
        {99, {}, true, {}, {"loadDeruzEzuv"}},
        // consumed without action; everything else passes
        {38, {}, true, {}, {}},
        {57, {}, true, {}, {}},
        {58, {}, true, {}, {}},
        {100, {}, true, {}, {}},
        {2, {}, false, {}, {}},
        {11, {}, false, {}, {}},
        {63, props({{"isLoggedIn", P(1)}}), false, {}, {}},
        {123, props({{"zone", P(1)}}), false, {}, {}},
        {500, {}, false, {}, {}},
        {-1, {}, false, {}, {}},
    };

    // The rows share one fixture, and request() clears only the log and the calls, so any other
    // state a row leaves behind is still there for the rows after it.
    for (Case const& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + " " + Ostra::StringHelper::intToStr(int(c.properties.size())) +
                     " properties");
        Outcome const outcome = request(c.id, c.properties);
        EXPECT_EQ(c.consumed, outcome.consumed);
        // Fatal, because the loop below uses the same index for both lists and would read past the
        // end of the shorter one.
        ASSERT_EQ(c.replies.size(), outcome.replies.size());
        for (size_t i = 0; i < c.replies.size(); ++i) {
            EXPECT_EQ(c.replies[i].id, outcome.replies[i].id);
            EXPECT_EQ(c.replies[i].properties, texts(outcome.replies[i].properties));
        }
        EXPECT_EQ(c.calls, mServices->calls);
    }
}

// Gives the fake real answers and checks that they reach the replies unchanged, and that the
// bridge takes another path when a login, an app or a cached value already exists.
TEST_F(GameMessageForwarderTest, ServicesThatAreThereAnswerForThemselves)
{
    using P = Ostra::Property;
    mServices->loggedIn = true;
    mServices->facebookAvailableAnswer = true;
    mServices->connection = FakeShellServices::ReachableViaWiFi;
    mServices->banner = 50;
    mServices->tileHasAd = true;
    mServices->levelCached = true;
    mServices->cachedLikes.numberOfLikes = 12;
    mServices->cachedLikes.userLikes = 1;
    mServices->demoDownloaded = true;
    // The first entry makes request 17 answer "installed" with 1. The second lets request 28 with
    // URLName 0 open the app page, where the table above expects the web page.
    mServices->openable = {"plinkett3lite://areyouthere", Shell::productInfo().socialPageApp};
    // Used further down: the feed dialog takes its "name" from this text, under the English
    // language key.
    Ostra::TextManager::mDictionary[Ostra::LANGUAGE_ENGLISH_NTSC]["TITLE"] = "Tarrow";

    Outcome out = request(64);
    ASSERT_EQ(1u, out.replies.size());
    EXPECT_EQ((Texts{{"isLoggedIn", "1"}}), texts(out.replies[0].properties));
    EXPECT_TRUE(mServices->calls.empty()) << "no second login";

    // at(0) throws when no reply came, which fails the test instead of reading outside the vector.
    EXPECT_EQ((Texts{{"isAvailable", "1"}}), texts(request(60).replies.at(0).properties));
    EXPECT_EQ((Texts{{"IsConnected", "1"}, {"IsConnectedToWifi", "1"}}), texts(request(29).replies.at(0).properties));
    // A mobile connection counts as connected but not as Wi-Fi, so the two properties differ only
    // in this state.
    mServices->connection = FakeShellServices::ReachableViaMobile;
    EXPECT_EQ((Texts{{"IsConnected", "1"}, {"IsConnectedToWifi", "0"}}), texts(request(29).replies.at(0).properties));
    EXPECT_EQ((Texts{{"height", "50"}}), texts(request(106).replies.at(0).properties));
    EXPECT_EQ((Texts{{"exists", "1"}}), texts(request(46).replies.at(0).properties));
    EXPECT_EQ((Texts{{"installed", "1"}}), texts(request(17).replies.at(0).properties));

    // A tile with an ad answers 123 and still lets the request pass.
    out = request(122, props({{"zone", P(1)}}));
    EXPECT_FALSE(out.consumed);
    ASSERT_EQ(1u, out.replies.size());
    EXPECT_EQ(123, out.replies[0].id);
    EXPECT_EQ((Texts{{"hasAd", "1"}, {"zone", "1"}}), texts(out.replies[0].properties));

    // A cached level is answered at once, then asked for again.
    out = request(91, props({{"LevelPackID", P("Springs")}, {"LevelID", P(12)}}));
    ASSERT_EQ(1u, out.replies.size());
    EXPECT_EQ(92, out.replies[0].id);
    EXPECT_EQ((Texts{{"NumberLikes", "12"}, {"UserLikes", "1"}}), texts(out.replies[0].properties));
    EXPECT_EQ((std::vector<std::string>{"cachedLevelLikes Springs [ 12 ]", "requestLevelLikes Springs [ 12 ]"}),
              mServices->calls);

    request(28, props({{"URLName", P(0)}}));
    EXPECT_EQ(std::vector<std::string>{std::string("openURL ") + Shell::productInfo().socialPageApp}, mServices->calls);
    // The Russian page wins over the app page even though the app page can still be opened.
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_RUSSIAN;
    request(28, props({{"URLName", P(0)}}));
    EXPECT_EQ(std::vector<std::string>{std::string("openURL ") + Shell::productInfo().socialPageRussian},
              mServices->calls);
    // Set back to English because TITLE was entered only for that language, and the feed dialog
    // check below needs it.
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;

    // Logging out reaches the service only while someone is logged in; in the table above, the
    // same request made no call.
    request(65);
    EXPECT_EQ(std::vector<std::string>{"facebookLogout"}, mServices->calls);

    // The player's message ends up as the caption, while link, name and picture come from the
    // product information and the text table. The dialog is opened although the request is passed
    // on.
    EXPECT_FALSE(request(67, props({{"message", P("I beat it")}})).consumed);
    ASSERT_EQ(1u, mServices->feedDialogs.size());
    EXPECT_EQ((Texts{{"caption", "I beat it"},
                     {"link", Shell::productInfo().storePage},
                     {"name", "Tarrow"},
                     {"picture", Shell::productInfo().artworkImage}}),
              texts(mServices->feedDialogs[0]));

    // A login that starts answers later, from the social manager.
    mServices->loggedIn = false;
    mServices->loginStarts = true;
    // No reply 63 may come yet. When the login cannot even start, as in the table above, the
    // bridge answers at once with isLoggedIn 0.
    out = request(64);
    EXPECT_TRUE(out.replies.empty());
    EXPECT_EQ(std::vector<std::string>{"facebookLogin publish_stream"}, mServices->calls);

    // The referral page is logged; the frames go on under it, since the
    // pumps that close it run in them.
    mController->bootingUp = false;
    mController->startAnimation();
    mServices->referralShows = true;
    request(10);
    EXPECT_TRUE(mController->animating);
    // Events are not cleared between requests, so a count of one also proves that none of the
    // earlier requests in this test logged any.
    ASSERT_EQ(1u, mServices->events.size());
    EXPECT_EQ("ad_action", mServices->events[0].name);
    // The context holds exactly these two pairs. The "NULL" entries that message 13 adds for
    // device and player are absent here.
    EXPECT_EQ((Texts{{"placement", "More_Lumora"}, {"type", "Button_Loaded"}}), mServices->events[0].context);
    request(70, props({{"URLName", P(0)}}));
    EXPECT_TRUE(mController->animating);
}

// Same two requests as at the end of the previous test, but with the fake's default of no referral
// page, to show that the frames keep running in that case too.
TEST_F(GameMessageForwarderTest, WithoutAReferralPageTheFramesGoOn)
{
    mController->bootingUp = false;
    mController->startAnimation();
    request(10);
    request(70, props({{"URLName", Ostra::Property(1)}}));
    EXPECT_TRUE(mController->animating);
    // The "more games" button is logged as loaded whether or not a page came up.
    ASSERT_EQ(1u, mServices->events.size());
    EXPECT_EQ("ad_action", mServices->events[0].name);
}

// Sends each question over the bus and looks at the log as soon as messageTx returns. For 29 the
// log must read 29, 30: the reply was sent from within the handling of the question, so the game
// may use it on the next line.
TEST_F(GameMessageForwarderTest, QuestionsAreAnsweredBeforeTheirSendReturns)
{
    struct Question {
        int id;
        int reply;
    } const questions[] = {{29, 30}, {53, 54}, {60, 61}, {64, 63}, {106, 107}, {117, 118}};
    for (Question const& q : questions) {
        mLog->entries.clear();
        // Goes through the bus and not through request(), because the log then holds the question
        // as well and the order of the two can be checked.
        Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, q.id));
        EXPECT_EQ((std::vector<int>{q.id, q.reply}), mLog->ids()) << q.id;
    }
}

// Covers what message 13 passes to analytics: "Event" becomes the name and is left out of the
// context, numbers become text, and pairs that are not valid UTF-8 are dropped one by one without
// losing the event.
TEST_F(GameMessageForwarderTest, AnalyticsContextHoldsEveryValidTextPairAndTheTwoNullEntries)
{
    using P = Ostra::Property;
    request(13, props({{"Event", P("level_start")}}));
    ASSERT_EQ(1u, mServices->events.size());
    EXPECT_EQ("level_start", mServices->events[0].name);
    EXPECT_EQ((Texts{{"device_id", "NULL"}, {"player_id", "NULL"}}), mServices->events[0].context);

    // Four pairs must disappear: a key with a byte that UTF-8 does not use, a value whose last
    // byte is missing, one spelled with more bytes than needed, and an encoded surrogate. The
    // device_id given here must not replace the fixed "NULL". That leaves level, where and the two
    // NULL entries.
    request(13, props({{"Event", P("game_action")},
                       {"level", P(7)},
                       {"where", P("Caf\xC3\xA9 \xF0\x9F\x92\xA7")},  // two- and four-byte characters
                       {"bad\xFF", P("key")},
                       {"truncated", P("\xE2\x82")},
                       {"overlong", P("\xC0\xAF")},
                       {"surrogate", P("\xED\xA0\x80")},
                       {"device_id", P("1234")}}));
    ASSERT_EQ(2u, mServices->events.size());
    EXPECT_EQ((Texts{{"device_id", "NULL"},
                     {"level", "7"},
                     {"player_id", "NULL"},
                     {"where", "Caf\xC3\xA9 \xF0\x9F\x92\xA7"}}),
              mServices->events[1].context);

    // Without "Event" nothing is logged.
    EXPECT_TRUE(request(13, props({{"level", P(1)}})).consumed);
    EXPECT_EQ(2u, mServices->events.size());
}

// The values of a file list in the order given, and the same sorted.
std::vector<std::string> listedNames(Ostra::PropertyList const& reply)
{
    // A reply keeps the names under the keys "0", "1" and so on, with their number under "count".
    // A count of 2 reads the keys "0" and "1"; a missing count is taken as 0 and gives an empty
    // list.
    std::vector<std::string> names;
    for (int i = 0; i < reply.intForKey("count", 0); ++i) {
        names.push_back(reply.stringForKey(std::to_string(i)));
    }
    return names;
}

std::vector<std::string> sortedNames(Ostra::PropertyList const& reply)
{
    // File systems promise no listing order, so tests with a fixed expectation sort first. The
    // reply itself is left as it was.
    std::vector<std::string> names = listedNames(reply);
    std::sort(names.begin(), names.end());
    return names;
}

// Message 3 asks for the files with one extension in one folder, and message 4 carries the answer.
// The test fixes which names qualify, where they may come from, their order, and what is answered
// for folders that are outside the bundle, empty or missing.
TEST_F(GameMessageForwarderTest, FileListsComeFromTheBundleFolderAloneAndNeverLeaveIt)
{
    using P = Ostra::Property;
    std::string const levels = mOptions.bundleContentDir + "/Tarrow/Levels";
    // Each name tests one rule: the extension is case-sensitive (c.PNG), only the last one counts
    // (e.png.xml), a leading dot does not hide a file, and sub-folders are not searched
    // (w1/inner.png). Three of the seven remain.
    for (char const* name : {"b.png", "a.png", "c.PNG", "d.xml", "e.png.xml", ".hidden.png", "w1/inner.png"}) {
        mDir.write("Bundle/Content/Tarrow/Levels/" + std::string(name), "x");
    }
    // A folder whose name looks like a picture is no file.
    fs::create_directories(levels + "/folder.png");
    // What the user saved is read back as content, but never listed.
    for (char const* name : {"Tarrow/Levels/mine.png", "Tarrow/Levels/a.png", "Tarrow/Levels/w2/x.png"}) {
        // An output stream does not create folders, so the parent has to exist before the file is
        // written.
        fs::create_directories(fs::path(mOptions.libraryDir + "/" + name).parent_path());
        std::ofstream(mOptions.libraryDir + "/" + name) << "x";
    }
    // Something outside the bundle a hostile folder name could reach.
    mDir.write("secret.png", "x");

    // Value-initialised, so consumed is false until the lambda has stored a real outcome.
    Outcome out{};
    std::string log = OstraTest::captureLog(
        [&] { out = request(3, props({{"extension", P("png")}, {"dir", P("/Content/Tarrow/Levels")}})); });
    EXPECT_TRUE(out.consumed);
    ASSERT_EQ(1u, out.replies.size());
    EXPECT_EQ(4, out.replies[0].id);
    EXPECT_EQ((std::vector<std::string>{".hidden.png", "a.png", "b.png"}), sortedNames(out.replies[0].properties));
    // The names come in the folder's own order.
    std::vector<std::string> inFolderOrder;
    // Walks the folder with the same kind of iterator and filter to find the expected order, since
    // a fixed list would hold on some file systems only.
    for (auto const& entry : fs::directory_iterator(levels)) {
        std::string const name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".png") {
            inFolderOrder.push_back(name);
        }
    }
    EXPECT_EQ(inFolderOrder, listedNames(out.replies[0].properties));
    EXPECT_NE(std::string::npos,
              log.find("DropboxResourcesGotFiles fromDirectory:/Content/Tarrow/Levels andExtension:png\n"))
        << log;

    // The folder exists but holds just the database. The request is still answered, with a count
    // of 0, so the game need not tell "empty" from "no reply".
    out = request(3, props({{"extension", P("png")}, {"dir", P("/Content/Tarrow/Data")}}));
    EXPECT_EQ((Texts{{"count", "0"}}), texts(out.replies.at(0).properties));

    // The leading "Content" stands for the bundle's content folder. "Content/../.." climbs from
    // Bundle/Content to Bundle and then to the temporary folder, where secret.png lies. A listing
    // that followed it would report a count of 1 instead of 0.
    for (char const* hostile : {"..", "Content/../..", "/Content/Tarrow/../../..", "../../"}) {
        log = OstraTest::captureLog([&] { out = request(3, props({{"extension", P("png")}, {"dir", P(hostile)}})); });
        ASSERT_EQ(1u, out.replies.size()) << hostile;
        EXPECT_EQ((Texts{{"count", "0"}}), texts(out.replies[0].properties)) << hostile;
        EXPECT_NE(std::string::npos, log.find("is outside the bundle")) << log;
    }
    // A folder that cannot be listed says why and lists nothing.
    log = OstraTest::captureLog(
        [&] { out = request(3, props({{"extension", P("png")}, {"dir", P("Content/Missing")}})); });
    EXPECT_EQ((Texts{{"count", "0"}}), texts(out.replies.at(0).properties));
    // A missing folder inside the bundle is logged as an error, unlike the "is outside the bundle"
    // message above, yet both give the same reply with a count of 0.
    EXPECT_NE(std::string::npos, log.find("ERROR:ERROR - ")) << log;
    // Without both properties nothing is listed, and nothing is answered.
    EXPECT_TRUE(request(3, props({{"extension", P("png")}})).replies.empty());
}

// Follows the controller's hasRegisteredForPush flag through a refusal and an acceptance. Reply 26
// comes at once each time; the services' answer arrives later through the stored callback and
// decides only about the next request.
TEST_F(GameMessageForwarderTest, ThePushAnswerDecidesWhetherTheNextRequestRegistersAgain)
{
    struct Step {
        char const* what;
        bool registeredBefore;                 // the controller's flag when the game asks
        std::vector<std::string> calls;        // what the request asks of the services
        bool answer;                           // what the services answer then
    } const steps[] = {
        {"first request", false, {"registerForPushNotifications"}, false},
        {"refused before: asked again", false, {"registerForPushNotifications"}, true},
        {"accepted before: not asked again", true, {}, true},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        // The flag is what the step before left behind, so the steps depend on their order:
        // refused leaves it false, accepted makes it true.
        EXPECT_EQ(step.registeredBefore, mController->hasRegisteredForPush);
        // Cleared so that a callback seen after the request must come from this request. In the
        // third step no call is made and it stays null, which skips the answer below.
        mServices->pushOutcome = nullptr;
        Outcome const out = request(25);
        EXPECT_TRUE(out.consumed);
        ASSERT_EQ(1u, out.replies.size());
        EXPECT_EQ(26, out.replies[0].id);
        EXPECT_EQ(step.calls, mServices->calls);
        if (mServices->pushOutcome) {
            mServices->pushOutcome(step.answer);
            EXPECT_EQ(step.answer, mController->hasRegisteredForPush);
        }
    }

    // An answer that arrives after the bridge is gone changes nothing.
    mController->hasRegisteredForPush = false;
    request(25);
    ASSERT_TRUE(bool(mServices->pushOutcome));
    mForwarder.reset();
    // The service still holds the callback after the bridge was destroyed. Calling it must neither
    // touch the dead object nor set the controller's flag.
    mServices->pushOutcome(true);
    EXPECT_FALSE(mController->hasRegisteredForPush);
}

// The game asks for "/Content/..." whatever the content folder is called on disk. The bridge has
// to map that first part to bundleContentDir instead of looking for a folder of that name.
TEST_F(GameMessageForwarderTest, TheShippedLevelsAreListedWhateverTheContentFolderIsCalled)
{
    using P = Ostra::Property;
    // The shipped level pictures and sub-folders, as the folder itself holds them.
    std::string const shipped = std::string(OSTRA_SOURCE_DIR) + "/Content";
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(shipped + "/Tarrow/Levels")) {
        std::string const name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".png") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    // Without this check an empty folder would make the comparisons below pass with nothing
    // listed.
    ASSERT_FALSE(names.empty());

    // The content tree linked into folders of this test, under its own name
    // and others; a decoy "Content" beside a renamed tree must not be listed.
    mDir.write("renamed/Content/Tarrow/Levels/decoy.png", "x");
    // In the second case the tree is called game-data and a real folder named Content, holding
    // decoy.png, lies right beside it. If the bridge went up one level and looked for "Content",
    // it would list the decoy.
    for (char const* contentDir : {"plain/Content", "renamed/game-data", "deeper/a/b/shipped"}) {
        SCOPED_TRACE(contentDir);
        std::string const linked = mDir.path() + "/" + contentDir;
        fs::create_directories(fs::path(linked).parent_path());
        // Linked and not copied, so the listing reads the real files. The parent folder must exist
        // first, hence the line above.
        fs::create_directory_symlink(shipped, linked);
        Shell::StartupOptions options = mOptions;
        options.bundleContentDir = linked;
        TarrowGameViewController controller(options, nullptr);
        controller.setServices(mServices);
        // Declared after its controller and so destroyed before it. The fixture's own bridge is
        // still on the bus, which is why the request below goes directly to this one: over the bus
        // both would answer.
        TarrowGameMessageForwarder forwarder(controller);

        // Three spellings of one folder, with a trailing slash, without the leading slash and with
        // a "." part, must give the same list.
        for (char const* dir : {"/Content/Tarrow/Levels", "Content/Tarrow/Levels/", "/Content/./Tarrow/Levels"}) {
            mLog->entries.clear();
            Ostra::Message message(16, 3);
            message.mProperties = props({{"extension", P("png")}, {"dir", P(dir)}});
            EXPECT_TRUE(forwarder.messageRx(message)) << dir;
            ASSERT_EQ(1u, mLog->entries.size()) << dir;
            EXPECT_EQ(4, mLog->entries[0].id);
            EXPECT_EQ(names, sortedNames(mLog->entries[0].properties)) << dir;
        }

        // A development source's answer is joined by the same bundle folder.
        mLog->entries.clear();
        // Plays the part of a finished development listing. The path "Levels/from_cloud.png" is
        // cut to its file name and takes position 0; the bundle's own files are added to the same
        // reply.
        forwarder.developmentFilesArrived({"Levels/from_cloud.png"}, "/Content/Tarrow/Levels", "png");
        ASSERT_EQ(1u, mLog->entries.size());
        Texts const joined = texts(mLog->entries[0].properties);
        EXPECT_EQ("from_cloud.png", joined.at("0"));
        std::vector<std::string> unlisted;
        for (std::string const& name : names) {
            // Searches the values and ignores the keys, since the positions depend on the folder
            // order. The "count" entry is searched too but cannot match a name ending in .png.
            bool const listed = std::any_of(joined.begin(), joined.end(),
                                            [&name](Texts::value_type const& entry) { return entry.second == name; });
            if (!listed) {
                unlisted.push_back(name);
            }
        }
        EXPECT_EQ(std::vector<std::string>(), unlisted);

        // Only the content tree is the bundle here: a folder beside it is not listed.
        mLog->entries.clear();
        // Without the leading "Content" the path points beside the content tree. Tarrow/Levels
        // does exist inside that tree, so a count of 0 shows that the path was not resolved
        // against the content folder itself.
        Ostra::Message beside(16, 3);
        beside.mProperties = props({{"extension", P("png")}, {"dir", P("/Tarrow/Levels")}});
        forwarder.messageRx(beside);
        ASSERT_EQ(1u, mLog->entries.size());
        EXPECT_EQ((Texts{{"count", "0"}}), texts(mLog->entries[0].properties));
    }
}

// Follows an achievement from the engine's message to the stored progress and the analytics event,
// then checks the page request while signed in and after signing out.
TEST_F(GameMessageForwarderTest, AchievementProgressReachesTheAchievementsServiceAndItsPage)
{
    using Platform::AchievementService;
    // The fixture installs no achievements client, so the test adds one. Signing in only takes
    // effect when pump() runs, which is why the check comes after it.
    mController->gameCenterManager.reset(new Shell::GameCenterManager());
    mController->gameCenterManager->authenticateLocalPlayer();
    AchievementService::pump();
    ASSERT_TRUE(mController->gameCenterManager->IsPlayerAuthenticated());
    // Starts the count anew, so that the single event expected below can only come from the
    // achievement message.
    mServices->events.clear();

    // The engine's own message, through the bus.
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message_AchievementUnlocked("ACH_DIG", 50.0f));
    AchievementService::pump();
    std::map<std::string, double> const stored = AchievementService::storedAchievements();
    // The store uses the game's identifier with the prefix "tarrowlite."; the analytics event
    // below keeps the plain "ACH_DIG".
    ASSERT_EQ(1u, stored.count("tarrowlite.ACH_DIG"));
    EXPECT_DOUBLE_EQ(50.0, stored.at("tarrowlite.ACH_DIG"));
    ASSERT_EQ(1u, mServices->events.size());
    EXPECT_EQ("game_action", mServices->events[0].name);
    EXPECT_EQ((Texts{{"action", "unlocked"},
                     {"context", "achievement"},
                     {"device_id", "NULL"},
                     {"player_id", "NULL"},
                     {"type", "ACH_DIG"}}),
              mServices->events[0].context);

    // Signed in: the page, no refusal.
    Outcome out = request(1);
    EXPECT_TRUE(out.replies.empty());
    EXPECT_EQ(std::vector<std::string>{"showAchievementsPage"}, mServices->calls);

    // Signed out elsewhere: refused; 23 signs in again.
    AchievementService::signOutLocalPlayer();
    AchievementService::pump();
    EXPECT_EQ(2, request(1).replies.at(0).id);
    // Reply 24 says only that the sign-in was asked for. The player counts as signed in after the
    // next pump().
    out = request(23);
    EXPECT_EQ(24, out.replies.at(0).id);
    AchievementService::pump();
    EXPECT_TRUE(mController->gameCenterManager->IsPlayerAuthenticated());
}

// Request 27 replaces the player's save with a fresh copy of the seed and leaves it open under the
// same key. It is passed on afterwards, not consumed.
TEST_F(GameMessageForwarderTest, ResetRequestReinstallsTheSaveDatabaseFromTheSeed)
{
    // Writes 9, where the seed holds 3. Reading 3 after the request therefore proves that the file
    // was replaced and not merely reopened.
    ASSERT_TRUE(setPlayerEvent(Tarrow::DB::PlayerData::RateMePromptNumToPrompt, 9));
    // The path in the message must have no influence: the save file stays where it was, and no
    // elsewhere.db appears in the temporary folder.
    Outcome const out = request(27, props({{"path", Ostra::Property("../../elsewhere.db")}}));
    EXPECT_FALSE(out.consumed);
    ASSERT_TRUE(Ostra::DatabaseManager::isOpen(Tarrow::DB::kSaveDatabaseKey));
    EXPECT_EQ(3, playerEvent(Tarrow::DB::PlayerData::RateMePromptNumToPrompt));
    EXPECT_TRUE(fs::is_regular_file(mDatabase));
    EXPECT_FALSE(fs::exists(mDir.path() + "/elsewhere.db"));
}

// Message 69 carries no language. The bridge reads the current one from TextManager, so the caller
// has to set it before sending.
TEST_F(GameMessageForwarderTest, LanguageChangeReloadsTheTextTablesInTheNewLanguage)
{
    // The fixture's bundle holds only the seed database, so the text tables are read from the
    // source tree.
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 1);
    request(69);
    EXPECT_EQ("Warm Springs", Ostra::TextManager::getString("PACK_SPRINGS_TITLE"));
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_FRENCH_NTSC;
    EXPECT_TRUE(request(69).consumed);
    EXPECT_EQ("Sources chaudes", Ostra::TextManager::getString("PACK_SPRINGS_TITLE"));
    // Only the current language's table is held.
    EXPECT_EQ(0u, Ostra::TextManager::mDictionary.count(Ostra::LANGUAGE_ENGLISH_NTSC));
}

// A downloaded voice pack may be used only for the language it was fetched for, even though its
// files lie in one common folder whose name does not tell the language.
TEST_F(GameMessageForwarderTest, DownloadedVoicesSpeakOnlyForTheLanguageTheirPackWasFetchedFor)
{
    // Files are present in both cases, so the language check alone makes the difference between an
    // empty mapping and "Localized".
    mDir.write("Library/VALT/Localized_VO/Content/Localized/line_1.wav", "x");
    mServices->installedVoicePack = "LocalizedVO-fr";
    struct Case {
        Ostra::Language language;
        char const* folder;
    } const cases[] = {
        {Ostra::LANGUAGE_GERMAN, ""},              // the French pack must not speak German
        {Ostra::LANGUAGE_FRENCH_NTSC, "Localized"},
    };
    for (Case const& c : cases) {
        // Drops the sound manager and its folder mapping, so the second case cannot pass or fail
        // on what the first one set.
        Ostra::SoundManager::teardown();
        Ostra::TextManager::mCurrentLanguage = c.language;
        EXPECT_TRUE(request(Shell::MID_UseDownloadedVoice).consumed);
        EXPECT_EQ(c.folder, Ostra::SoundManager::getInstancePtr()->localizedFolderMapping(c.language))
            << Ostra::TextManager::languageToString(c.language);
    }
}

// Request 39 asks for the catalogue when the check is due or a download was interrupted, but only
// if it was not answered before in this run. While no reachability report has come, it sets
// shouldRequestVALTCatalog instead, as in the fourth row: no call, but the flag becomes true.
TEST_F(GameMessageForwarderTest, CatalogueCheckAsksOnlyWhenDueAndNotYetAnswered)
{
    // Seconds since 1970, far enough ahead that a check stored with it is not due.
    long long const future = 4102444800LL;  // 2100
    struct Check {
        long long nextCheck;
        int interrupted;
        bool queried;
        bool reachabilityReported;
        bool requested;
        bool waitsForWiFi;
    } const checks[] = {
        {future, 0, false, true, false, false},  // not due, nothing interrupted: even a fresh install waits
        {0, 0, false, true, true, false},
        {future, 1, false, true, true, false},   // an interrupted download is due at once
        {0, 0, false, false, false, true},       // no reachability answer yet: the first Wi-Fi report asks
        {0, 0, true, true, false, false},        // answered already this run
    };
    for (Check const& check : checks) {
        SCOPED_TRACE(std::to_string(check.nextCheck) + " " + std::to_string(check.interrupted));
        ASSERT_TRUE(setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, check.nextCheck));
        ASSERT_TRUE(setPlayerEvent(Tarrow::DB::PlayerData::VALTDownloadWasInterrupted, check.interrupted));
        mController->successfullyQueriedValt = check.queried;
        mController->initialReachabilityChecked = check.reachabilityReported;
        // Cleared for each row, so a flag set by the fourth row cannot be mistaken for a result of
        // the fifth.
        mController->shouldRequestVALTCatalog = false;
        EXPECT_TRUE(request(39).consumed);
        EXPECT_EQ(check.requested ? std::vector<std::string>{"requestVALTAssetCatalog"} : std::vector<std::string>{},
                  mServices->calls);
        EXPECT_EQ(check.waitsForWiFi, mController->shouldRequestVALTCatalog);
    }

    // Without the rows there is nothing to decide.
    ASSERT_TRUE(Ostra::DatabaseManager::deleteEntry(Tarrow::DB::kSaveDatabaseKey, Tarrow::DB::PlayerData::TABLE,
                                                    "EventName = ?",
                                                    Ostra::SqlArgs{Tarrow::DB::PlayerData::VALTDownloadWasInterrupted}));
    // Sets up the second row of the table again, which did ask for the catalogue. The deleted row
    // is the only difference, so the missing call is due to it alone.
    ASSERT_TRUE(setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, 0));
    mController->successfullyQueriedValt = false;
    mController->initialReachabilityChecked = true;
    request(39);
    EXPECT_TRUE(mServices->calls.empty());
}

// Loading the demo can destroy the very bridge whose messageRx is still running. After that
// service call the bridge must not touch its members, and the bus must cope with a listener that
// disappears during a send.
TEST_F(GameMessageForwarderTest, TheDemoMayReplaceTheBridgeWhileItHandlesTheRequest)
{
    // Removed so that the controller's own bridge is the only one on the bus; otherwise the
    // fixture's bridge would still answer the last message.
    mForwarder.reset();
    mController->messageForwarder.reset(new TarrowGameMessageForwarder(*mController));
    // Runs inside the demo call of request 99, and so while messageRx of the destroyed bridge is
    // still on the stack.
    mServices->onLoadDemo = [this]() { mController->messageForwarder.reset(); };
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, 99));
    EXPECT_EQ(nullptr, mController->messageForwarder.get());
    // Nobody answers any more.
    mLog->entries.clear();
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, 62));
    // Message 62 normally brings reply 63. Seeing only 62 shows that the destroyed bridge was also
    // taken off the bus.
    EXPECT_EQ(std::vector<int>{62}, mLog->ids());
}

// The bridge has to fetch the services from the controller for each request. With a kept pointer
// it would still ask the first fake and never report 90.
TEST_F(GameMessageForwarderTest, ReplacingTheServicesTakesEffectForTheNextRequest)
{
    auto other = std::make_shared<FakeShellServices>();
    other->banner = 90;
    mController->setServices(other);
    EXPECT_EQ((Texts{{"height", "90"}}), texts(request(106).replies.at(0).properties));
    // With no services at all the question is still answered, using the same 0 as in the protocol
    // table.
    mController->setServices(nullptr);
    EXPECT_EQ((Texts{{"height", "0"}}), texts(request(106).replies.at(0).properties));
}

// ---------------------------------------------------------------- start-up

class ForwarderStartUpTest : public GameMessageForwarderTest {
protected:
    // Builds the usual fixture and then undoes the parts that start-up should do itself: no
    // bridge, no open database, and a save file marked as older.
    void SetUp() override
    {
        GameMessageForwarderTest::SetUp();
        // Start-up brings up the database itself, from an older copy.
        mForwarder.reset();
        // The engine's connection is closed before the file is changed through a second one.
        Ostra::DatabaseManager::closeAllDatabases();
        // Version 0 makes the step from 0 to 1 due, so a script named update_db_lite_0_1 will be
        // run.
        execute(mDatabase, "UPDATE Settings SET Value = 0 WHERE Name = 'DatabaseVersion';");
    }
};

// The order matters because an upgrade error is reported as a message: without a bridge on the bus
// at that moment, nobody would pass it to analytics.
TEST_F(ForwarderStartUpTest, TheBridgeExistsBeforeTheUpgradeAndHandsAFailedStepToAnalytics)
{
    // The first statement names a table that does not exist, so the step fails in SQLite and the
    // error text contains "NoSuchTable", which is looked for below.
    mDir.write("Bundle/Content/Tarrow/Data/UpdateScripts/update_db_lite_0_1.sql",
               "INSERT INTO NoSuchTable VALUES (1);\n"
               "UPDATE Settings SET Value = 1 WHERE Name = 'DatabaseVersion';\n");
    // Captured only to keep the expected error out of the test output; the returned text is not
    // used.
    OstraTest::captureStderr([&] { mController->viewWillAppear(); });

    ASSERT_NE(nullptr, mController->messageForwarder.get());
    ASSERT_EQ(1u, mServices->events.size());
    ShellTest::FakeShellServices::Event const& event = mServices->events[0];
    EXPECT_EQ("game_action", event.name);
    EXPECT_EQ("update_script", event.context.at("context"));
    EXPECT_EQ("error", event.context.at("action"));
    EXPECT_NE(std::string::npos, event.context.at("message").find("NoSuchTable"));
    EXPECT_EQ("NULL", event.context.at("device_id"));
    EXPECT_EQ("NULL", event.context.at("player_id"));

    // The bridge answers from then on, and goes with the controller.
    mLog->entries.clear();
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, 84));
    EXPECT_EQ(std::vector<int>({84, 85}), mLog->ids());
    // The controller owns the bridge made at start-up, so destroying it must also take the bridge
    // off the bus: 84 then stays without its reply 85.
    mController.reset();
    mLog->entries.clear();
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, 84));
    EXPECT_EQ(std::vector<int>{84}, mLog->ids());
}

// A hook set for the bridge step runs in place of the default step, not in addition to it. This
// one creates nothing, so the controller must end up without a bridge.
TEST_F(ForwarderStartUpTest, ABridgeHookReplacesTheDefaultBridge)
{
    struct Hook {
        int calls = 0;
        // Takes an argument it does not need because the callback type calls its target with a
        // pointer.
        void run(void*) { ++calls; }
    } hook;
    mController->setHook(Shell::StartupHook::MessageBridge, Ostra::makeCallback(&hook, &Hook::run));
    OstraTest::captureStderr([&] { mController->viewWillAppear(); });
    EXPECT_EQ(1, hook.calls);
    EXPECT_EQ(nullptr, mController->messageForwarder.get());
}

// ---------------------------------------------------------------- screen capture

class ForwarderScreenTest : public GameMessageForwarderTest {
protected:
    // Created once for the whole suite and shared by its tests. The size of 24 by 16 has to match
    // the screen size set in SetUp, since the capture is checked against both dimensions.
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(24, 16); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        // Checked before the base SetUp, so a machine without offscreen rendering skips the test
        // without building anything.
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context";
        }
        GameMessageForwarderTest::SetUp();
        Ostra::GraphicsGL::resetState();
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(24, 16);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip. The base SetUp did not run then and mSeverity is still
        // 0, so the base TearDown would put a wrong log level in place.
        if (sContext) {
            GameMessageForwarderTest::TearDown();
            Ostra::ScreenCoord::sScreenSize = Ostra::Vector2();
        }
    }

    static std::unique_ptr<Platform::GLContext> sContext;
};

// A static data member that is not inline needs this one definition outside the class.
std::unique_ptr<Platform::GLContext> ForwarderScreenTest::sContext;

// Paints two halves in different colours, shares with "capture_screen" and checks that the image
// starts with the top row. GL numbers rows from the bottom, so an image that was not turned over
// would have red at the top.
TEST_F(ForwarderScreenTest, SharingWithAScreenImageCapturesTheFrameTopRowFirst)
{
    // Bottom half red, top half blue, in GL's bottom-up rows.
    glEnable(GL_SCISSOR_TEST);
    // glClear is limited by the scissor box, so each clear fills 8 of the 16 rows: y 0 to 7 red, y
    // 8 to 15 blue.
    glScissor(0, 0, 24, 8);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 8, 24, 8);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Switched off again, because the box would also limit later clears.
    glDisable(GL_SCISSOR_TEST);

    mController->twitterAvailable = true;
    mController->bootingUp = false;
    Tarrow::GameSettings::isTakingScreenShot = true;
    EXPECT_FALSE(request(59, props({{"message", Ostra::Property("look")}, {"capture_screen", Ostra::Property(1)}}))
                     .consumed);
    ASSERT_NE(nullptr, mController->screenShot.get());
    Shell::ScreenImage const& image = *mController->screenShot;
    ASSERT_EQ(24, image.width);
    ASSERT_EQ(16, image.height);
    // Four bytes per pixel without padding at the end of a row: 24 * 16 * 4 = 1536 bytes.
    ASSERT_EQ(24u * 16u * 4u, image.pixels.size());
    // The services get a pointer to the controller's own image and not a copy, so the controller
    // has to keep it while the sheet is open.
    EXPECT_EQ(mController->screenShot.get(), mServices->lastSharedImage);
    // Rows follow one another from the top. Pixel (5, 15) starts at byte (15 * 24 + 5) * 4 = 1460;
    // byte 0 of a pixel is red and byte 2 is blue.
    auto pixel = [&image](int x, int y) { return &image.pixels[size_t(y * image.width + x) * 4]; };
    EXPECT_EQ(0, pixel(0, 0)[0]);
    EXPECT_EQ(255, pixel(0, 0)[2]);   // top row: blue
    EXPECT_EQ(255, pixel(5, 15)[0]);  // bottom row: red
    EXPECT_EQ(0, pixel(5, 15)[2]);

    // Closing the sheet starts the frames again and ends the screenshot.
    ASSERT_TRUE(bool(mServices->sheetFinished));
    // Plays the part of the player closing the sheet. The bridge leaves this callback with the
    // services, and restarting the frames depends on its being called.
    mServices->sheetFinished();
    EXPECT_TRUE(mController->animating);
    EXPECT_FALSE(Tarrow::GameSettings::isTakingScreenShot);

    // Without "capture_screen" no image goes along.
    request(59, props({{"message", Ostra::Property("again")}}));
    EXPECT_EQ(nullptr, mServices->lastSharedImage);
    EXPECT_EQ(2, mServices->twitterSheets);
}

}  // namespace
