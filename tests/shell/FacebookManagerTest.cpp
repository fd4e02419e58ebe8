/*
 * Drives the shell's social login manager, and the handler that turns its results into game
 * messages, against an in-process network. Manager calls queue work there and
 * SocialNetwork::pump() delivers the answers; the tests then compare the delegate's recorded
 * events, the alerts, the requests sent and the token file on disk. The network's clock, outcomes
 * and sessions are static, so the fixture resets them around each test, and loops that need a
 * fresh login reset them on each turn. The second fixture puts the real handler and a level cache
 * behind the same manager and answers the game's messages itself, so one reply can lead to the
 * next request within a single pump.
 */
#include "FacebookManager.h"

#include "PackageLevelHandler.h"

#include "Ostra/Utilities/Message.h"
#include "Platform/SocialNetwork.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Platform::SocialNetwork;
using Platform::SocialReply;
using Platform::SocialRequest;
using Platform::SocialSession;
using Platform::SocialValue;
using Shell::FacebookManager;

typedef SocialValue::Dictionary Dict;
typedef SocialValue::Array List;

// The shapes the manager accepts: an app id of decimal digits and a secret of 32 lower-case
// hexadecimal digits. The configuration test departs from them one at a time.
char const* const kAppID = "123456789";
char const* const kSecret = "0123456789abcdef0123456789abcdef";
// The network's clock starts at this second and is moved by hand, so expiry does not depend on the
// real time. The expiry 1800000000 used in the archive texts below lies after it.
int64_t const kNow = 1700000000;

// Records every report; on loginSuccess it asks for the publish permission,
// as the program's handler does when the session lacks it.
class RecordingDelegate : public Shell::FacebookManagerDelegate {
public:
    // Runs while the manager reports an opened session. If the permission is already there,
    // fbPermissionsGained() leads straight to permissionsSuccess; otherwise a second request is
    // queued, whose answer arrives as permissionsSuccess or loginFailed.
    void loginSuccess() override
    {
        // Recorded before anything is asked of the manager, so a report made during the calls
        // below lands after this one.
        events.push_back("loginSuccess");
        if (manager && askForPublish) {
            if (manager->hasPublishPermissions()) {
                manager->fbPermissionsGained();
            } else {
                manager->loginWithPermissions({"publish_stream"});
            }
        }
    }
    void permissionsSuccess() override { events.push_back("permissionsSuccess"); }
    // The flag becomes part of the text, so comparing the events also tells a cancelled login from
    // a failed one.
    void loginFailed(bool cancelled) override { events.push_back(cancelled ? "loginFailed:1" : "loginFailed:0"); }
    void logoutSuccess() override { events.push_back("logoutSuccess"); }
    // The number in the text is the request's type: in these tests fetchAlbums reports 0,
    // fetchPhotos 1, getLikesForItem 2 and likeItem 3. lastRows is replaced here only and a
    // failure leaves it alone, so a test that counts rows after a failure clears it first.
    void requestSuccessful(int type, List const& rows) override
    {
        events.push_back("requestSuccessful:" + std::to_string(type));
        lastRows = rows;
    }
    void requestFailed(int type, Platform::SocialError const& error) override
    {
        events.push_back("requestFailed:" + std::to_string(type));
        lastError = error;
    }

    // Not owned. makeManager() points it at each new manager; mManager.reset() does not clear it,
    // so no loginSuccess may arrive between that reset and the next makeManager().
    FacebookManager* manager = nullptr;
    // Turned off by the test that lets the token expire between the two login steps and sends the
    // permission request itself.
    bool askForPublish = true;
    std::vector<std::string> events;
    List lastRows;
    Platform::SocialError lastError;
};

SocialValue dict(Dict const& entries)
{
    return SocialValue(entries);
}

// One row of the photo query's answer. The id goes in as a number, not as text, so the handler has
// to turn 10002 back into the "10002" under which the cache is later asked. std::stoll throws on
// an id without digits.
SocialValue photo(std::string const& id, std::string const& caption, std::string const& album, long long likes,
                  bool userLikes)
{
    return dict({{"object_id", SocialValue::number(static_cast<double>(std::stoll(id)))},
                 {"caption", caption},
                 {"album_object_id", album},
                 {"like_info", dict({{"like_count", SocialValue::number(likes)},
                                     {"user_likes", SocialValue::boolean(userLikes)}})}});
}

// The permission bits alone, without the file type. A missing file gives 0, which cannot pass for
// the 0600 the tests expect.
mode_t modeOf(std::string const& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

bool exists(std::string const& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

class FacebookManagerTest : public ::testing::Test {
protected:
    // The secret's variable is removed first: a value from the surrounding shell would otherwise
    // fill in for an empty secret and make an unconfigured manager look configured.
    void SetUp() override
    {
        ::unsetenv(FacebookManager::kSecretVariable);
        SocialNetwork::resetForTests();
        SocialNetwork::setNow(kNow);
        mSettings.appID = kAppID;
        mSettings.appSecret = kSecret;
        mSettings.appNamespace = "tarrowgame";
        makeManager();
    }
    void TearDown() override
    {
        // The manager goes while the network state it worked with is still in place; only then is
        // that state cleared for the next test.
        mManager.reset();
        SocialNetwork::resetForTests();
    }

    // Builds a manager over the same folder, as a new run of the program would, so an archive
    // written by an earlier manager is found again.
    void makeManager()
    {
        // The new manager is constructed before reset() destroys the old one, so for a moment both
        // exist. A test that stands for a new run therefore calls mManager.reset() itself first.
        mManager.reset(new FacebookManager(&mDelegate, mDir.path()));
        mDelegate.manager = mManager.get();
        // An alert is kept as title|message|button, so a test can check the title by how the text
        // begins.
        mManager->setAlertPresenter([this](std::string const& title, std::string const& message,
                                           std::string const& button) {
            mAlerts.push_back(title + "|" + message + "|" + button);
        });
    }

    // A full login: session opened, publish permission granted.
    void logIn()
    {
        // A failed ASSERT in here leaves only this helper; the test that called it runs on.
        ASSERT_TRUE(mManager->initWithSettings(mSettings));
        mManager->loginTryPermissions({});
        // One pump is enough for both steps: the permission request queued while the session opens
        // is answered in the same call.
        SocialNetwork::pump();
        ASSERT_TRUE(mManager->IsLoggedIn());
        // Drops the login's own reports, so a test compares only what it causes afterwards.
        mDelegate.events.clear();
    }

    // The manager builds this name itself from the folder it was given, so a change there must be
    // repeated here.
    std::string archive() const { return mDir.path() + "/facebook_access.bin"; }

    OstraTest::TempDir mDir;
    Shell::SocialSettings mSettings;
    // Declared before mManager and so destroyed after it: the manager is given a bare pointer to
    // the delegate.
    RecordingDelegate mDelegate;
    std::unique_ptr<FacebookManager> mManager;
    std::vector<std::string> mAlerts;
};

// ---------------------------------------------------------------- configuration

TEST_F(FacebookManagerTest, WithoutAnAppIDOrAValidSecretLoginFailsAtOnceAndTheSecretIsNotLogged)
{
    struct Case {
        char const* appID;
        char const* secret;
    };
    Case const cases[] = {
        {kAppID, ""},                                   // nothing set, no environment
        {kAppID, "0123456789ABCDEF0123456789ABCDEF"},   // upper case
        {kAppID, "0123456789abcdef"},                   // too short
        {"", kSecret},                                  // no app id
        {"12ab", kSecret},                              // app id not decimal
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.appID) + " / " + c.secret);
        SocialNetwork::resetForTests();
        makeManager();
        mDelegate.events.clear();
        mSettings.appID = c.appID;
        mSettings.appSecret = c.secret;
        std::string const log = OstraTest::captureStderr([&] {
            EXPECT_FALSE(mManager->initWithSettings(mSettings));
            // Without a configuration the answer comes during the call itself: one loginFailed:0,
            // with no session made.
            mManager->loginTryPermissions({"publish_stream"});
        });
        EXPECT_FALSE(mManager->isConfigured());
        EXPECT_EQ(std::vector<std::string>{"loginFailed:0"}, mDelegate.events);
        EXPECT_EQ(nullptr, SocialSession::activeSession());
        // pump() returns the number of answers it delivered; 0 shows that the login never reached
        // the network.
        EXPECT_EQ(0u, SocialNetwork::pump());
        EXPECT_NE(std::string::npos, log.find("not configured"));
        // An empty text is found at position 0 of any log, so the row without a secret has to be
        // left out of this check.
        if (*c.secret) {
            EXPECT_EQ(std::string::npos, log.find(c.secret));
        }
    }
}

TEST_F(FacebookManagerTest, AnEmptySecretSettingIsTakenFromTheEnvironment)
{
    ::setenv(FacebookManager::kSecretVariable, kSecret, 1);
    mSettings.appSecret.clear();
    EXPECT_TRUE(mManager->initWithSettings(mSettings));
    EXPECT_EQ(kSecret, FacebookManager::resolveAppSecret(""));
    // A secret given in the settings wins over the environment, and it is returned as it stands:
    // "mine" has not the shape that initWithSettings() asks for.
    EXPECT_EQ("mine", FacebookManager::resolveAppSecret("mine"));
    ::unsetenv(FacebookManager::kSecretVariable);
}

// ---------------------------------------------------------------- login

TEST_F(FacebookManagerTest, LoginOpensTheSessionGainsPublishPermissionAndWritesAPrivateArchive)
{
    mode_t const oldMask = ::umask(0);  // the archive must not depend on the process's umask
    ASSERT_TRUE(mManager->initWithSettings(mSettings));
    EXPECT_FALSE(mManager->IsLoggedIn());
    std::string log = OstraTest::captureStderr([&] {
        mManager->loginTryPermissions({});
        // True only while the answer is outstanding; the same question after the pump gets false.
        EXPECT_TRUE(mManager->isRequestingLogIn());
        // The address must carry this program's own app id: sn123456789zktlite is accepted, while
        // sn999zktlite belongs to another id and is refused.
        EXPECT_TRUE(mManager->handleURL(std::string("sn") + kAppID + "zktlite://authorize#done"));
        EXPECT_FALSE(mManager->handleURL("sn999zktlite://authorize"));
        SocialNetwork::pump();
    });
    ::umask(oldMask);

    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ((std::vector<std::string>{"loginSuccess", "permissionsSuccess"}), mDelegate.events);
    EXPECT_TRUE(mManager->IsLoggedIn());
    EXPECT_FALSE(mManager->isRequestingLogIn());
    EXPECT_TRUE(mManager->hasPublishPermissions());
    std::string const token = mManager->accessToken();
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(SocialSession::activeSession()->accessToken(), token);

    ASSERT_TRUE(exists(archive()));
    EXPECT_EQ(0600u, modeOf(archive()));
    EXPECT_NE(std::string::npos, OstraTest::readWholeFile(archive()).find(token));
    EXPECT_NE(std::string::npos, log.find("Writing access tokens to '" + archive() + "'"));
    // The token is in the file, but the log may name only the file's path.
    EXPECT_EQ(std::string::npos, log.find(token));
    // No temporary file may stay behind, since it would hold the token as well.
    EXPECT_FALSE(exists(archive() + ".tmp"));
}

TEST_F(FacebookManagerTest, ALoginThatEndsAfterTheLogoutDoesNotLogThePlayerIn)
{
    ASSERT_TRUE(mManager->initWithSettings(mSettings));
    mManager->loginTryPermissions({});
    // The player logs out while the login is still on its way.
    mManager->logout();
    // Whatever logout() itself reported is dropped here, so the checks below show only what the
    // late answer does.
    mDelegate.events.clear();
    SocialNetwork::pump();
    // The closed session's late answer speaks for nobody: no second logout, no alert.
    EXPECT_TRUE(mDelegate.events.empty());
    EXPECT_TRUE(mAlerts.empty());
    EXPECT_FALSE(mManager->IsLoggedIn());
    EXPECT_EQ(nullptr, SocialSession::activeSession());
    EXPECT_FALSE(exists(archive()));
}

TEST_F(FacebookManagerTest, AFailedOrCancelledLoginLogsOutShowsTheErrorAndWritesNothing)
{
    for (SocialNetwork::Outcome outcome : {SocialNetwork::Outcome::Fails, SocialNetwork::Outcome::Cancelled}) {
        SocialNetwork::resetForTests();
        SocialNetwork::setNow(kNow);
        makeManager();
        mDelegate.events.clear();
        mAlerts.clear();
        SocialNetwork::setLoginOutcome(outcome);
        ASSERT_TRUE(mManager->initWithSettings(mSettings));
        mManager->loginTryPermissions({});
        SocialNetwork::pump();
        // A login that ends before a session opens is told as logoutSuccess. In these tests
        // loginFailed comes only from a missing configuration or from a refused publish
        // permission.
        EXPECT_EQ(std::vector<std::string>{"logoutSuccess"}, mDelegate.events);
        ASSERT_EQ(1u, mAlerts.size());
        // Position 0 means the alert begins with the title "Error"; the wording of the message is
        // left open.
        EXPECT_EQ(0u, mAlerts[0].find("Error|"));
        EXPECT_FALSE(mManager->IsLoggedIn());
        EXPECT_FALSE(mManager->isRequestingLogIn());
        EXPECT_FALSE(exists(archive()));
    }
}

TEST_F(FacebookManagerTest, ARefusedPublishPermissionIsReportedOnlyWhileTheSessionIsStillValid)
{
    struct Case {
        SocialNetwork::Outcome outcome;
        bool expireBeforeAnswer;
        std::vector<std::string> events;
    };
    Case const cases[] = {
        {SocialNetwork::Outcome::Cancelled, false, {"loginSuccess", "loginFailed:1"}},
        {SocialNetwork::Outcome::Fails, false, {"loginSuccess", "loginFailed:0"}},
        {SocialNetwork::Outcome::Cancelled, true, {"loginSuccess"}},
    };
    for (Case const& c : cases) {
        SocialNetwork::resetForTests();
        SocialNetwork::setNow(kNow);
        // A life of 100 seconds puts the token's end at kNow + 100, so the jump to kNow + 500
        // below is well past it.
        SocialNetwork::setTokenLifetime(100);
        SocialNetwork::setPermissionsOutcome(c.outcome);
        makeManager();
        mDelegate.events.clear();
        ASSERT_TRUE(mManager->initWithSettings(mSettings));
        mManager->loginTryPermissions({});
        if (c.expireBeforeAnswer) {
            // The session opens and the publish request is queued; then time runs out.
            mDelegate.askForPublish = false;
            SocialNetwork::pump();
            SocialNetwork::setNow(kNow + 500);
            // The clock has already moved when this request goes out. Its cancelled answer meets a
            // session that is no longer valid, so no loginFailed follows and loginSuccess stays
            // the only event.
            mManager->loginWithPermissions({"publish_stream"});
            mDelegate.askForPublish = true;
        }
        SocialNetwork::pump();
        EXPECT_EQ(c.events, mDelegate.events);
        // An opened session is not enough: without the publish permission the player does not
        // count as logged in, and no archive is written.
        EXPECT_FALSE(mManager->IsLoggedIn());
        EXPECT_FALSE(exists(archive()));
    }
}

TEST_F(FacebookManagerTest, LogoutReportsClosesTheSessionAndDeletesTheArchive)
{
    logIn();
    // Without this check the test for the deletion below would also pass if the file had never
    // been written.
    ASSERT_TRUE(exists(archive()));
    mManager->logout();
    EXPECT_EQ(std::vector<std::string>{"logoutSuccess"}, mDelegate.events);
    EXPECT_FALSE(mManager->IsLoggedIn());
    EXPECT_FALSE(mManager->isSessionValid());
    EXPECT_EQ(nullptr, SocialSession::activeSession());
    EXPECT_FALSE(mManager->hasPublishPermissions());
    EXPECT_FALSE(exists(archive()));
    // The device's cache is empty too: a new session needs the login page.
    EXPECT_EQ(Platform::SessionState::Created, SocialSession::create(kAppID, {}, {}, "")->state());
}

// ---------------------------------------------------------------- token archive

TEST_F(FacebookManagerTest, TheNextRunRestoresTheSessionFromTheArchiveWithoutUI)
{
    logIn();
    std::string const token = mManager->accessToken();
    // The next run: a new process holds only the archive (the device cache is
    // gone too), and logins with UI would fail.
    mManager.reset();
    // The session is dropped without logout(), which would delete the archive this test needs.
    SocialSession::setActiveSession(nullptr);
    // This session is created only for its closing call, which empties the device's token cache.
    SocialSession::create(kAppID, {}, {}, "")->closeAndClearTokenInformation();
    SocialNetwork::setLoginOutcome(SocialNetwork::Outcome::Fails);
    makeManager();
    mDelegate.events.clear();

    std::string const log = OstraTest::captureStderr([&] { ASSERT_TRUE(mManager->initWithSettings(mSettings)); });
    // Holds before any pump: the login is restored from the file alone, and the server has not
    // been asked yet.
    EXPECT_TRUE(mManager->IsLoggedIn());
    EXPECT_EQ(token, mManager->accessToken());
    EXPECT_NE(std::string::npos, log.find("Loading access tokens from file '" + archive() + "'"));
    EXPECT_EQ(std::string::npos, log.find(token));

    SocialNetwork::pump();
    // The server remembers the publish permission, so no second request is needed.
    EXPECT_EQ((std::vector<std::string>{"loginSuccess", "permissionsSuccess"}), mDelegate.events);
    EXPECT_TRUE(mManager->hasPublishPermissions());
    EXPECT_EQ(0600u, modeOf(archive()));
}

TEST_F(FacebookManagerTest, AnExpiredOrRevokedArchivedTokenEndsLoggedOutAndTheArchiveIsDeleted)
{
    for (bool revoke : {false, true}) {
        SocialNetwork::resetForTests();
        SocialNetwork::setNow(kNow);
        makeManager();
        logIn();
        mManager.reset();
        SocialSession::setActiveSession(nullptr);
        SocialSession::create(kAppID, {}, {}, "")->closeAndClearTokenInformation();
        if (revoke) {
            SocialNetwork::revokeAllTokens();
        } else {
            // 61 days are 5270400 seconds, past the end of a token with the network's default
            // lifetime.
            SocialNetwork::setNow(kNow + 61LL * 24 * 60 * 60);
        }
        makeManager();
        mDelegate.events.clear();
        ASSERT_TRUE(mManager->initWithSettings(mSettings));
        // The expired token is refused while loading, so that pass expects false; the revoked one
        // still has a good date and counts until the pump brings the server's refusal.
        EXPECT_EQ(revoke, mManager->IsLoggedIn());  // only the clock is known before the server answers
        SocialNetwork::pump();
        EXPECT_EQ(std::vector<std::string>{"logoutSuccess"}, mDelegate.events);
        EXPECT_FALSE(mManager->IsLoggedIn());
        EXPECT_FALSE(exists(archive()));
    }
}

TEST_F(FacebookManagerTest, ADamagedArchiveIsDeletedAndNothingIsRestored)
{
    // The accepted form is one FB_accessToken line and one FB_expiryDate line with a decimal
    // number of seconds, and nothing else. Where a date is well formed it lies after kNow, so no
    // entry is refused merely for being expired. The entry with a zero byte needs its length: 20
    // bytes for the first line and 25 for the second make 45, whereas a plain literal would end at
    // the zero.
    std::string const cases[] = {
        "",
        "garbage",
        "FB_accessToken abc\n",                                    // no expiry
        "FB_expiryDate 1800000000\n",                              // no token
        "FB_accessToken a b\nFB_expiryDate 1800000000\n",          // blank in the token
        "FB_accessToken abc\nFB_expiryDate soon\n",                // expiry not a number
        "FB_accessToken abc\nFB_expiryDate 99999999999999999999999\n",
        "FB_accessToken abc\nFB_accessToken def\nFB_expiryDate 1800000000\n",
        "FB_accessToken abc\nFB_expiryDate 1800000000\nextra line\n",
        std::string("FB_accessToken ab\0c\nFB_expiryDate 1800000000\n", 45),
        "FB_accessToken " + std::string(5000, 'x') + "\nFB_expiryDate 1800000000\n",
    };
    for (std::string const& bytes : cases) {
        // Cut to 60 characters, so the entry with 5000 letters does not flood a failure's message.
        SCOPED_TRACE(bytes.substr(0, 60));
        SocialNetwork::resetForTests();
        SocialNetwork::setNow(kNow);
        makeManager();
        mDelegate.events.clear();
        // The archive is read by initWithSettings() and not by the constructor, so it is early
        // enough to write it here.
        mDir.write("facebook_access.bin", bytes);
        OstraTest::captureStderr([&] { ASSERT_TRUE(mManager->initWithSettings(mSettings)); });
        EXPECT_FALSE(mManager->IsLoggedIn());
        EXPECT_TRUE(mManager->accessToken().empty());
        EXPECT_FALSE(exists(archive()));
        // Nothing was queued: a damaged file leads neither to a login attempt nor to a report,
        // only to its own deletion.
        EXPECT_EQ(0u, SocialNetwork::pump());
        EXPECT_TRUE(mDelegate.events.empty());
    }
}

TEST_F(FacebookManagerTest, AnArchiveOthersCanReadIsMadePrivateWhenWrittenOrRead)
{
    logIn();
    // 0644 lets every user of the machine read the token. Writing the archive anew must narrow the
    // mode of the file already there, and further down reading it must do the same.
    ASSERT_EQ(0, ::chmod(archive().c_str(), 0644));
    ASSERT_TRUE(mManager->encodeAccessTokens());
    EXPECT_EQ(0600u, modeOf(archive()));

    ASSERT_EQ(0, ::chmod(archive().c_str(), 0644));
    ASSERT_TRUE(mManager->decodeAccessTokens());
    EXPECT_EQ(0600u, modeOf(archive()));
}

TEST_F(FacebookManagerTest, ReturningFromTheBackgroundWithAnExpiredTokenLogsOutAndDeletesTheArchive)
{
    logIn();
    // While the token is in date, coming back changes nothing: the login and its file both stay.
    mManager->authenticateSession();
    EXPECT_TRUE(mManager->IsLoggedIn());
    EXPECT_TRUE(exists(archive()));

    SocialNetwork::setNow(kNow + 61LL * 24 * 60 * 60);
    // No pump follows. Expiry is judged from the clock within this call, without an answer from
    // the server.
    mManager->authenticateSession();
    EXPECT_FALSE(mManager->IsLoggedIn());
    EXPECT_FALSE(exists(archive()));
}

// ---------------------------------------------------------------- requests

TEST_F(FacebookManagerTest, QueriesQuoteTheirValuesAndGraphPathsEscapeTheirSegments)
{
    logIn();
    // Holds both characters that matter inside a quoted value: a bare quote would end it early,
    // and the backslash at the end would swallow the closing quote. The expected query has a
    // backslash before each of them.
    std::string const hostile = "x' OR name='y\\";
    mManager->fetchAlbums(hostile);
    mManager->fetchAlbumByName("Jack's Pack", "42");
    // The blanks around the index belong to the search text and must survive: " 05 " is found in
    // "Level 05 " but not in "Level 105 ".
    mManager->fetchPhotoByIndex(" 05 ", "77");
    // Escaping turns the slashes, the question mark and the equals sign into %2F, %3F and %3D, so
    // the id stays one segment and "/likes" remains the real end of the path.
    mManager->likeItem("12/../me/feed?x=1");
    mManager->postImageToWall("PNGBYTES", "hello");

    // Requests are listed as soon as they are made, so no pump is needed here. The steps of the
    // login do not appear in this list, or it would hold more than five.
    std::vector<SocialRequest> const& sent = SocialNetwork::sentRequests();
    ASSERT_EQ(5u, sent.size());
    EXPECT_EQ(SocialRequest::Kind::Query, sent[0].kind);
    EXPECT_EQ("fql.query", sent[0].path);
    EXPECT_EQ("POST", sent[0].httpMethod);
    EXPECT_EQ("SELECT object_id, name FROM album WHERE owner='x\\' OR name=\\'y\\\\'",
              sent[0].parameters.at("query"));
    EXPECT_EQ("SELECT object_id, name FROM album WHERE owner='42' AND name='Jack\\'s Pack'",
              sent[1].parameters.at("query"));
    EXPECT_EQ("SELECT object_id, caption, album_object_id, src_big FROM photo WHERE album_object_id='77' AND "
              "strpos(caption,' 05 ')>=0",
              sent[2].parameters.at("query"));
    EXPECT_EQ(SocialRequest::Kind::Graph, sent[3].kind);
    EXPECT_EQ("12%2F..%2Fme%2Ffeed%3Fx%3D1/likes", sent[3].path);
    EXPECT_EQ("me/photos", sent[4].path);
    EXPECT_EQ("PNGBYTES", sent[4].parameters.at("source"));
    EXPECT_EQ("hello", sent[4].parameters.at("name"));
    EXPECT_EQ(mManager->accessToken(), sent[4].parameters.at("access_token"));
    for (SocialRequest const& request : sent) {
        EXPECT_EQ(mManager->accessToken(), request.accessToken);
    }
    // Nothing has been pumped since the login, so each of the five requests still waits for its
    // answer.
    EXPECT_EQ(5u, mManager->pendingRequestCount());
}

TEST_F(FacebookManagerTest, RepliesReachTheDelegateByTypeAndOnlyAnEmptyReplyFails)
{
    struct Case {
        char const* name;
        SocialValue reply;
        char const* event;
        std::size_t rows;
    };
    // One row used in several shapes. The cases below show that success does not depend on finding
    // rows: an empty array succeeds with none, and only the null value counts as a failure.
    SocialValue const row = dict({{"object_id", "1"}, {"name", "Pack"}});
    Case const cases[] = {
        {"array of rows", SocialValue(List{row, row}), "requestSuccessful:0", 2},
        {"empty array", SocialValue(List{}), "requestSuccessful:0", 0},
        {"one dictionary", row, "requestSuccessful:0", 1},
        {"bare answer", SocialValue("true"), "requestSuccessful:0", 1},
        {"null", SocialValue(), "requestFailed:0", 0},
        // An array goes on as it came, whatever its elements.
        {"array with a string", SocialValue(List{row, SocialValue("x")}), "requestSuccessful:0", 2},
        {"array of arrays", SocialValue(List{SocialValue(List{row})}), "requestSuccessful:0", 1},
    };
    logIn();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        mDelegate.events.clear();
        mDelegate.lastRows.clear();
        // The responder stays installed after this turn of the loop, so it captures a copy of its
        // own and not a reference into the case.
        SocialValue const reply = c.reply;
        SocialNetwork::setResponder([reply](SocialRequest const&) { return SocialReply::success(reply); });
        OstraTest::captureStderr([&] {
            mManager->fetchAlbums("maker");
            SocialNetwork::pump();
        });
        EXPECT_EQ(std::vector<std::string>{c.event}, mDelegate.events);
        EXPECT_EQ(c.rows, mDelegate.lastRows.size());
        // A dictionary, or a bare answer as {"result": answer}, is the one row.
        if (c.rows > 0 && !c.reply.isArray()) {
            EXPECT_TRUE(mDelegate.lastRows[0].isDictionary());
        }
        EXPECT_EQ(0u, mManager->pendingRequestCount());
        // A failed reply is no reason to log the player out.
        EXPECT_TRUE(mManager->IsLoggedIn());
    }
    mDelegate.events.clear();
    SocialNetwork::setResponder([](SocialRequest const&) { return SocialReply::success(SocialValue("true")); });
    mManager->likeItem("5");
    SocialNetwork::pump();
    EXPECT_EQ("true", mDelegate.lastRows.at(0)["result"].asString());
}

TEST_F(FacebookManagerTest, OnlyAnAuthenticationErrorLogsOutAndDeletesTheArchive)
{
    logIn();
    // A description alone, without a parsed response, carries no authentication type, so this
    // error must not end the login.
    SocialNetwork::setResponder([](SocialRequest const&) {
        Platform::SocialError error;
        error.description = "timeout";
        return SocialReply::failure(error);
    });
    mManager->fetchPhotos("77");
    SocialNetwork::pump();
    EXPECT_EQ(std::vector<std::string>{"requestFailed:1"}, mDelegate.events);
    EXPECT_TRUE(mManager->IsLoggedIn());
    EXPECT_TRUE(exists(archive())) << "a network drop keeps the saved login";

    mDelegate.events.clear();
    SocialNetwork::revokeAllTokens();  // the server now answers with its authentication error
    // The responder above is still installed and would answer only "timeout", so a logout here can
    // come only from the revoked token.
    mManager->getLikesForItem("5");
    SocialNetwork::pump();
    // The order is part of the check: the delegate hears of the logout first and then of the
    // request that failed.
    EXPECT_EQ((std::vector<std::string>{"logoutSuccess", "requestFailed:2"}), mDelegate.events);
    EXPECT_FALSE(mManager->IsLoggedIn());
    EXPECT_EQ(nullptr, SocialSession::activeSession());
    EXPECT_FALSE(exists(archive()));
}

TEST_F(FacebookManagerTest, ErrorsOfAnyShapeAreReadSafely)
{
    logIn();
    // The type is looked for in the first element of an array, then under body, error and type.
    // These values stop short of it or hold another kind of value on the way; the last one names
    // the right type but is not wrapped in an array, so it does not log out either.
    SocialValue const shapes[] = {
        SocialValue(),
        SocialValue("OAuthException"),
        SocialValue(List{SocialValue("body")}),
        SocialValue(List{dict({{"body", SocialValue("error")}})}),
        SocialValue(List{dict({{"body", dict({{"error", dict({{"type", SocialValue::number(3LL)}})}})}})}),
        dict({{"error", dict({{"type", "OAuthException"}})}}),
    };
    for (SocialValue const& shape : shapes) {
        Platform::SocialError error;
        error.parsedResponse = shape;
        mManager->requestDidFailWithError(999, error);
        EXPECT_TRUE(mManager->IsLoggedIn());
    }
    Platform::SocialError oauth;
    // The full path, with the type in lower case: case does not matter for recognising it.
    oauth.parsedResponse =
        SocialValue(List{dict({{"body", dict({{"error", dict({{"type", "oauthexception"}})}})}})});
    mDelegate.events.clear();
    // No request has the id 999, so the failure is reported with the type -1, but the
    // authentication error in it still logs the player out.
    mManager->requestDidFailWithError(999, oauth);
    EXPECT_EQ((std::vector<std::string>{"logoutSuccess", "requestFailed:-1"}), mDelegate.events);
}

TEST_F(FacebookManagerTest, AnswersForAGoneManagerOrAnUnknownRequestAreDropped)
{
    logIn();
    SocialNetwork::setResponder(
        [](SocialRequest const&) { return SocialReply::success(SocialValue(List{dict({{"a", "b"}})})); });
    mManager->fetchAlbums("maker");
    // A successful answer under an unknown id is dropped without a report, unlike an error under
    // an unknown id, which is passed on as type -1.
    mManager->requestDidLoad(424242, SocialValue(List{}));
    EXPECT_TRUE(mDelegate.events.empty());
    mManager.reset();
    // The destroyed manager took its waiting request with it: there is nothing left to deliver, so
    // no answer can reach it.
    EXPECT_EQ(0u, SocialNetwork::pump());
    EXPECT_TRUE(mDelegate.events.empty());
}

TEST_F(FacebookManagerTest, PublishingAnActionEscapesEveryValueOfTheObjectAddress)
{
    logIn();
    mManager->setObjectPageAddress("https://objects.invalid/zkf_fb_object.php");
    // The title and the id both contain an ampersand. Unescaped, the id "1&object_title=evil"
    // would add a second title to the address; escaped, it stays one value,
    // 1%26object_title%3Devil.
    mManager->publishActionWithType("solve", "level", "Why? & How", "1&object_title=evil", "es_ES",
                                    "http://img.invalid/a b.png");
    ASSERT_EQ(1u, SocialNetwork::sentRequests().size());
    SocialRequest const& request = SocialNetwork::sentRequests()[0];
    // The path joins the namespace from the settings with the action. The only parameter is named
    // after the object type, "level", and carries the whole address of the object page.
    EXPECT_EQ("me/tarrowgame:solve", request.path);
    EXPECT_EQ("POST", request.httpMethod);
    ASSERT_EQ(1u, request.parameters.size());
    EXPECT_EQ("https://objects.invalid/zkf_fb_object.php?object_type=level&object_title=Why%3F%20%26%20How"
              "&fbid=1%26object_title%3Devil&locale=es_ES&image_url=http%3A%2F%2Fimg.invalid%2Fa%20b.png",
              request.parameters.at("level"));
}

// ---------------------------------------------------------------- dialogs

TEST_F(FacebookManagerTest, DialogsOpenByTypeWithTheirParametersAndTheirOutcomesAreIgnored)
{
    logIn();
    std::map<std::string, std::string> const params = {{"caption", "I dug it"}, {"link", "https://x.invalid"}};
    for (Platform::DialogResult result : {Platform::DialogResult::Completed, Platform::DialogResult::Cancelled}) {
        SocialNetwork::setDialogResult(result);
        mManager->createDialogOfType(FacebookManager::DT_Feed, params);
        mManager->createDialogOfType(FacebookManager::DT_OAuth, {});
        mManager->createDialogOfType(FacebookManager::DT_AppRequests, {});
        // Type 7 is none of the known dialogs and opens nothing, so each pass delivers three
        // results and both passes together show six dialogs.
        OstraTest::captureStderr([&] { mManager->createDialogOfType(7, params); });
        EXPECT_EQ(3u, SocialNetwork::pump());
    }
    std::vector<SocialNetwork::ShownDialog> const& shown = SocialNetwork::shownDialogs();
    ASSERT_EQ(6u, shown.size());
    EXPECT_EQ("feed", shown[0].name);
    EXPECT_EQ(params, shown[0].parameters);
    EXPECT_EQ("oauth", shown[1].name);
    EXPECT_EQ("apprequests", shown[2].name);
    // Neither the completed nor the cancelled dialogs are passed on to the delegate.
    EXPECT_TRUE(mDelegate.events.empty());
    EXPECT_TRUE(mManager->IsLoggedIn());
}

// ---------------------------------------------------------------- the program's answers

// Stands in for the message bridge: records what the game would hear and
// answers ids 90 and 93 as the bridge does.
class BridgeStandIn : public Ostra::MessageReceiver {
public:
    BridgeStandIn(FacebookManager& manager, Shell::PackageLevelHandler& cache)
        : Ostra::MessageReceiver(63), mManager(manager), mCache(cache)
    {
    }

    // Runs while the handler is still dealing with a reply, so the request it makes here is queued
    // during a pump and answered by that same pump.
    bool messageRx(Ostra::Message const& message) override
    {
        Ostra::PropertyList const& p = message.mProperties;
        std::string line = std::to_string(message.mID);
        for (auto const& entry : p) {
            line += " " + entry.first + "=" + entry.second.asString();
        }
        // One line for each message: its id, then name=value for each property, as in "94
        // LikeSuccessful=1".
        heard.push_back(line);
        Shell::PackageLevelHandler::ManagedObjectContext* context = nullptr;
        if (message.mID == 90) {
            // Relies on the pack being in the cache already: the handler stores the albums before
            // it sends 90, and sends nothing for a pack it does not know.
            mManager.fetchPhotos(*mCache.getLevelPackageIDWithIdOrName(p["LevelPackID"].asString(), &context,
                                                                       nullptr));
        } else if (message.mID == 93) {
            char name[16];
            // The level's number in the form the captions use: 2 becomes " 02 ", which is part of
            // "Level 02 ". The longest int with its sign, the two blanks and the final zero takes
            // 14 of the 16 bytes.
            std::snprintf(name, sizeof name, " %02d ", p["LevelID"].asInt());
            std::optional<std::string> const pack =
                mCache.getLevelPackageIDWithIdOrName(p["LevelPackID"].asString(), &context, nullptr);
            mManager.likeItem(*mCache.getLevelIDWithLevelName(name, *pack, &context, nullptr));
        }
        return false;
    }

    std::vector<std::string> heard;

private:
    FacebookManager& mManager;
    Shell::PackageLevelHandler& mCache;
};

// Runs the manager with the program's own handler as its delegate. What the tests see is what the
// game would hear, in mBridge->heard, together with the cache and the pending state.
class FacebookResultHandlerTest : public FacebookManagerTest {
protected:
    void SetUp() override
    {
        FacebookManagerTest::SetUp();
        mCache.reset(new Shell::PackageLevelHandler(mDir.path()));
        mHandler.reset(new Shell::FacebookResultHandler(mManager.get(), mCache.get(), &mPending));
        mHandler->setLocale("es_ES");
        // From here on mDelegate hears nothing, so clearing its events in logIn() has no effect on
        // these tests; they clear mBridge->heard instead.
        mManager->setDelegate(mHandler.get());
        mBridge.reset(new BridgeStandIn(*mManager, *mCache));
        // The maker's page: one album, two photos.
        SocialNetwork::setResponder([this](SocialRequest const& request) {
            mQueries.push_back(request.kind == SocialRequest::Kind::Query ? request.parameters.at("query")
                                                                          : request.path);
            std::string const query = request.kind == SocialRequest::Kind::Query ? request.parameters.at("query") : "";
            if (request.path == "10002/likes") {
                return SocialReply::success(dict({{"result", "true"}}));
            }
            // The order of these checks matters. The query for an album by name also contains
            // "FROM album", and the one for a photo by index also contains "FROM photo WHERE
            // album_object_id", so the narrower text has to be looked for before the wider one.
            if (query.find("FROM album") != std::string::npos && query.find("AND name=") != std::string::npos) {
                return SocialReply::success(
                    mAlbumByNameEmpty ? SocialValue(List{}) : SocialValue(List{dict({{"object_id", "500"}})}));
            }
            if (query.find("FROM album") != std::string::npos) {
                return SocialReply::success(SocialValue(List{dict({{"object_id", "500"}, {"name", "Caves"}})}));
            }
            if (query.find("src_big") != std::string::npos) {
                return SocialReply::success(SocialValue(List{dict(
                    {{"object_id", "10002"}, {"src_big", "http://img.invalid/2.png"}, {"caption", "Level 02 "}})}));
            }
            if (query.find("FROM photo WHERE album_object_id") != std::string::npos) {
                return SocialReply::success(SocialValue(
                    List{photo("10001", "Level 01 ", "500", 3, false), photo("10002", "Level 02 ", "500", 8, true)}));
            }
            // Anything else fails with an empty error, which does not log the player out.
            // Publishing an action ends here too, so its test looks at the request sent and not at
            // the answer.
            return SocialReply::failure(Platform::SocialError());
        });
    }
    // Taken down against the direction of the pointers: the bridge refers to the manager and the
    // cache, the manager reports to the handler, and the handler was given the cache. The base
    // class then finds mManager already empty.
    void TearDown() override
    {
        mBridge.reset();
        mManager.reset();
        mHandler.reset();
        mCache.reset();
        FacebookManagerTest::TearDown();
    }

    std::unique_ptr<Shell::PackageLevelHandler> mCache;
    std::unique_ptr<Shell::FacebookResultHandler> mHandler;
    std::unique_ptr<BridgeStandIn> mBridge;
    // What the game is waiting for. The tests fill it in, and the handler, which holds its
    // address, clears it once the wish is carried out or dropped.
    Shell::PendingSocialState mPending;
    std::vector<std::string> mQueries;
    // When set, the query for an album by name succeeds with no rows, as for a name the maker does
    // not have.
    bool mAlbumByNameEmpty = false;
};

TEST_F(FacebookResultHandlerTest, LoginResultsReachTheGameAsTheLoginStatus)
{
    ASSERT_TRUE(mManager->initWithSettings(mSettings));
    mManager->loginTryPermissions({});
    SocialNetwork::pump();
    mManager->logout();
    // The opened session and the gained permission are two reports to the handler, but the game
    // hears of one login.
    EXPECT_EQ((std::vector<std::string>{"63 isLoggedIn=1", "63 isLoggedIn=0"}), mBridge->heard);
}

TEST_F(FacebookResultHandlerTest, ALikeForAnUncachedLevelWalksAlbumsPhotosAndTheLike)
{
    ASSERT_TRUE(mManager->initWithSettings(mSettings));
    mManager->loginTryPermissions({});
    SocialNetwork::pump();
    mBridge->heard.clear();

    mPending.hasPendingLike = true;
    // The album is called "Caves", so the search for the pack by name must ignore case.
    mPending.pendingLevelPackID = "caves";
    mPending.pendingLevelID = "2";
    // One call starts the whole chain. The albums are cached and 90 goes out; the bridge asks for
    // the photos of 500; these are cached and 93 goes out; " 02 " leads to photo 10002, whose like
    // is sent; its answer becomes 94.
    mManager->fetchAlbums("maker");
    std::string const log = OstraTest::captureLog([] { SocialNetwork::pump(); });

    EXPECT_EQ((std::vector<std::string>{"90 LevelID=2 LevelPackID=caves", "93 LevelID=2 LevelPackID=caves",
                                        "94 LikeSuccessful=1"}),
              mBridge->heard);
    // Each result is traced with its rows as the network gave them.
    EXPECT_NE(std::string::npos, log.find("Request returned successfully: 0 - ({name = Caves; object_id = 500; })\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("Request returned successfully: 3 - ({result = true; })\n")) << log;
    EXPECT_FALSE(mPending.hasPendingLike);
    EXPECT_TRUE(mPending.pendingLevelPackID.empty());
    Shell::PackageLevelHandler::ManagedObjectContext* context = nullptr;
    std::optional<Shell::LevelObject> const level = mCache->getLevelObjectWithLevelId("10002", &context, nullptr);
    ASSERT_TRUE(level.has_value());
    // Both values come from the photo's row, 8 likes and user_likes true, and are kept as text.
    // The like just sent does not raise the count to 9.
    EXPECT_EQ("8", level->numberOfLikes);
    EXPECT_EQ("1", level->userLikes);
}

TEST_F(FacebookResultHandlerTest, APendingLikeForAnUnknownPackOrLevelIsDropped)
{
    logIn();
    mBridge->heard.clear();
    mPending.hasPendingLike = true;
    // The maker's only album is "Caves", so the album list arrives without this pack: no 90 is
    // sent and the wish is forgotten.
    mPending.pendingLevelPackID = "mountains";
    mPending.pendingLevelID = "2";
    mManager->fetchAlbums("maker");
    SocialNetwork::pump();
    EXPECT_TRUE(mBridge->heard.empty());
    EXPECT_FALSE(mPending.hasPendingLike);

    // The album list above has left "Caves" in the cache, so this time the pack is found and only
    // the level is missing.
    mPending.hasPendingLike = true;
    mPending.pendingLevelPackID = "caves";
    mPending.pendingLevelID = "17";  // no such photo
    mManager->fetchPhotos("500");
    SocialNetwork::pump();
    EXPECT_TRUE(mBridge->heard.empty());
    EXPECT_FALSE(mPending.hasPendingLike);
}

TEST_F(FacebookResultHandlerTest, APendingActionFindsTheAlbumThePhotoAndPublishes)
{
    logIn();
    mBridge->heard.clear();
    mPending.hasPendingActionToPublish = true;
    mPending.pendingFacebookActionType = "solve";
    mPending.pendingFacebookObjectType = "level";
    mPending.pendingFacebookObjectTitle = "Level 2";
    // Handed on as the search text, so it needs its leading zero and the blank on either side.
    mPending.pendingFacebookPhotoIndex = " 02 ";
    // The name leads to album 500, the index within that album to photo 10002 and its picture
    // address, and these two fill in the published object, all in one pump.
    mManager->fetchAlbumByName("Caves", "maker");
    SocialNetwork::pump();

    EXPECT_EQ(std::vector<std::string>{"96"}, mBridge->heard);
    EXPECT_FALSE(mPending.hasPendingActionToPublish);
    // Publishing comes last in the chain, so it is the newest request. The reference points into
    // the network's list and must be read before further requests make that list grow.
    SocialRequest const& published = SocialNetwork::sentRequests().back();
    EXPECT_EQ("me/tarrowgame:solve", published.path);
    std::string const address = published.parameters.at("level");
    EXPECT_NE(std::string::npos, address.find("&fbid=10002&locale=es_ES&image_url=http%3A%2F%2Fimg.invalid%2F2.png"));

    // With no album, or once the action was dropped, nothing is published.
    mAlbumByNameEmpty = true;
    mPending.hasPendingActionToPublish = true;
    std::size_t const sent = SocialNetwork::sentRequests().size();
    OstraTest::captureStderr([&] {
        mManager->fetchAlbumByName("Nowhere", "maker");
        SocialNetwork::pump();
    });
    EXPECT_FALSE(mPending.hasPendingActionToPublish);
    mManager->fetchPhotoByIndex(" 02 ", "500");
    SocialNetwork::pump();
    // The two added requests are the album and the photo query made here by hand; publishing would
    // have added a third.
    EXPECT_EQ(sent + 2, SocialNetwork::sentRequests().size());
    EXPECT_EQ(std::vector<std::string>{"96"}, mBridge->heard);
}

TEST_F(FacebookResultHandlerTest, RowsOfTheWrongShapeChangeNothing)
{
    logIn();
    mBridge->heard.clear();
    // In the first row the id is a list, the likes are a word and the result is a dictionary. The
    // second has a usable id, but a number where the dictionary of likes belongs.
    List const rows = {dict({{"object_id", SocialValue(List{})}, {"like_info", "lots"}, {"result", dict({})}}),
                       dict({{"object_id", "10001"}, {"like_info", SocialValue::number(5LL)}})};
    for (int type = 0; type <= 8; ++type) {
        // Set again for each type, since handling a result may clear it.
        mPending.hasPendingActionToPublish = true;
        OstraTest::captureStderr([&] { mHandler->requestSuccessful(type, rows); });
    }
    Shell::PackageLevelHandler::ManagedObjectContext* context = nullptr;
    // Only the second row names an album (and a photo) by a usable id.
    EXPECT_EQ(1u, mCache->fetchLevelPackagesWithContext(&context, nullptr).size());
    EXPECT_EQ(1u, mCache->fetchLevelsWithLevelIdOrName("10001", &context, nullptr).size());
    // Of the nine types only the like's answer speaks to the game, and a result that is a
    // dictionary counts as unsuccessful. No 96 appears, although an action was pending each time.
    EXPECT_EQ(std::vector<std::string>{"94 LikeSuccessful=0"}, mBridge->heard);
}

TEST_F(FacebookResultHandlerTest, AFailedLikeIsAnsweredAsUnsuccessfulAndOtherFailuresStaySilent)
{
    logIn();
    mBridge->heard.clear();
    // Goes through the types 0 to 8; only 3, the like, may produce a message, so exactly one line
    // is expected.
    for (int type = 0; type <= 8; ++type) {
        OstraTest::captureStderr([&] { mHandler->requestFailed(type, Platform::SocialError()); });
    }
    EXPECT_EQ(std::vector<std::string>{"94 LikeSuccessful=0"}, mBridge->heard);
}

}  // namespace
