/*
 * Drives the shell's service bridge with game messages and checks what the game hears back, what
 * the social network is asked and what stays on disk. A request goes in through the forwarder;
 * answers that depend on the network wait until the network is pumped, so a test can tell what is
 * said at once from what comes later. A scripted responder plays the network and notes the
 * requests it gets, while a message log notes the replies, which are compared as short text lines.
 * The engine and the network keep state for the whole process, so the fixtures reset it before and
 * after a test. The last fixtures let the view controller start up and make its services itself,
 * or give it a hook or services beforehand.
 */
#include "PlatformServices.h"

#include "FakeShellServices.h"
#include "GameAppDelegate.h"
#include "GameCenterManager.h"
#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "PackageLevelHandler.h"

#include "game/progress/GameSettings.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/AchievementService.h"
#include "Platform/DeviceInfo.h"
#include "Platform/SocialNetwork.h"
#include "Platform/URLCache.h"

#include "LocalHttpServer.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "services/BackendSettings.h"
#include "services/MainThreadQueue.h"
#include "services/Reachability.h"
#include "services/ReferralStore.h"

#include "Platform/WebView.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Platform::SocialNetwork;
using Platform::SocialReply;
using Platform::SocialRequest;
using Platform::SocialValue;
using Shell::FacebookManager;
using Shell::PlatformServices;
using Shell::TarrowGameViewController;
using ShellTest::MessageLog;

namespace {

typedef SocialValue::Dictionary Dict;
typedef SocialValue::Array List;

char const* const kAppID = "424242";
char const* const kSecret = "00112233445566778899aabbccddeeff";
// The network's clock at the start of a PlatformServicesTest. It is fixed so that a test can move
// past a token's expiry by adding to it.
int64_t const kNow = 1700000000;

// The engine, the game and the likes cache, back to their start: what a new
// process starts with. The network (its issued tokens, the device's token
// cache) outlives a process.
void resetProcess()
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
    Shell::PackageLevelHandler::resetForTests();
}

// Goes further than resetProcess(): the network's tokens and the secret in the environment go too.
// A secret left behind would make the next test's services count as configured.
void resetEverything()
{
    resetProcess();
    SocialNetwork::resetForTests();
    ::unsetenv(FacebookManager::kSecretVariable);
}

// Naming the Dictionary type here lets callers write nested braces and still get a SocialValue.
SocialValue dict(Dict const& entries)
{
    return SocialValue(entries);
}

// The count goes in as a number and the like as a boolean, but the cache gives both back as text,
// such as "8" and "0".
SocialValue likeInfo(long long count, bool userLikes)
{
    return dict({{"like_count", SocialValue::number(count)}, {"user_likes", SocialValue::boolean(userLikes)}});
}

// The album is fixed at 500, the one respond() calls "Caves". The caption carries the level's
// number between spaces, as in "Cave 02 ", and that is how a photo is matched to a level.
SocialValue photo(char const* id, char const* caption, long long likes, bool userLikes)
{
    return dict({{"object_id", id},
                 {"caption", caption},
                 {"album_object_id", "500"},
                 {"like_info", likeInfo(likes, userLikes)}});
}

// One line per message: "id key=value ..." (keys in ascending order).
std::string line(MessageLog::Entry const& entry)
{
    std::string text = std::to_string(entry.id);
    // A message without properties comes out as its bare id, such as "96".
    for (auto const& property : entry.properties) {
        text += " " + property.first + "=" + property.second.asString();
    }
    return text;
}

// Keeps the order of the messages, so comparing the result also checks which was sent first.
std::vector<std::string> lines(std::vector<MessageLog::Entry> const& entries)
{
    std::vector<std::string> out;
    for (MessageLog::Entry const& entry : entries) {
        out.push_back(line(entry));
    }
    return out;
}

// Gives the permission bits alone, without the file type. A file that is not there gives 0, so a
// comparison with 0600 fails for a missing file too.
mode_t modeOf(std::string const& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// The bridge over the program's services, the maker's page on the network
// stand-in: album "Caves" (500) with the photos of levels 1 and 2.
class PlatformServicesTest : public ::testing::Test {
protected:
    // The achievements client and the likes cache are made before makeServices(), which passes
    // their plain pointers to the bridge. The controller has to exist before that, as it owns the
    // client and receives the services.
    void SetUp() override
    {
        // The severity is a setting of the whole process, so the old value is kept here and put
        // back in TearDown().
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        resetEverything();
        SocialNetwork::setNow(kNow);
        SocialNetwork::setResponder([this](SocialRequest const& request) { return respond(request); });
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary);
        mOptions.libraryDir = mLibrary;
        mOptions.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
        mSettings.appID = kAppID;
        mSettings.appSecret = kSecret;
        mSettings.appNamespace = "tarrowtest";

        mController.reset(new TarrowGameViewController(mOptions, nullptr));
        mController->gameCenterManager.reset(new Shell::GameCenterManager());
        mCache.reset(new Shell::PackageLevelHandler(mLibrary));
        makeServices(mSettings);
        // The log first: it sees each request and then everything sent while it is handled.
        mLog.reset(new MessageLog());
        mForwarder.reset(new Shell::TarrowGameMessageForwarder(*mController));
    }

    // The cache goes after the services, which hold a plain pointer to it. The controller and the
    // fixture share the services, so both have to let go before they are destroyed.
    void TearDown() override
    {
        mForwarder.reset();
        mLog.reset();
        mController.reset();
        mServices.reset();
        mCache.reset();
        resetEverything();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Tests call this again to act out a new start over the same library folder and cache. The
    // controller's share and the fixture's are both dropped first, so the old bridge is gone
    // before the next is built. A token archive in the folder stays, and a test that wants a start
    // without a login has to remove it.
    void makeServices(Shell::SocialSettings const& settings)
    {
        mController->setServices(nullptr);
        mServices.reset();
        mServices = std::make_shared<PlatformServices>(mLibrary, settings, "es_ES", mCache.get(),
                                                       mController->gameCenterManager.get());
        mController->setServices(mServices);
    }

    // Plays the network by looking for telling pieces of the query text. The narrower pieces, such
    // as "src_big", are tried before the general photo query, which would otherwise be free to
    // claim their requests.
    SocialReply respond(SocialRequest const& request)
    {
        // Only a query has a "query" parameter, and at() throws on a missing key, so other kinds
        // get an empty text and are told apart by their path.
        std::string const query = request.kind == SocialRequest::Kind::Query ? request.parameters.at("query") : "";
        // Noted before an answer is chosen, so a request that ends in a failure is in the list as
        // well. One that is not a query reads like "POST 10002/likes".
        mSent.push_back(query.empty() ? request.httpMethod + " " + request.path : query);
        if (request.path == "10002/likes") {
            return SocialReply::success(SocialValue("true"));
        }
        if (query.find("FROM album") != std::string::npos) {  // every album, or the one named
            return SocialReply::success(SocialValue(List{dict({{"object_id", "500"}, {"name", "Caves"}})}));
        }
        if (query.find("src_big") != std::string::npos) {
            return SocialReply::success(SocialValue(List{dict(
                {{"object_id", "10002"}, {"src_big", "https://img.invalid/2.png"}, {"caption", "Cave 02 "}})}));
        }
        // Gives 9 likes where the album's photo list gives 8, so a test can tell a refreshed count
        // from the one first fetched.
        if (query.find("SELECT like_info") != std::string::npos) {
            return SocialReply::success(
                SocialValue(List{dict({{"object_id", "10002"}, {"like_info", likeInfo(9, true)}})}));
        }
        if (query.find("FROM photo WHERE album_object_id") != std::string::npos) {
            return SocialReply::success(
                SocialValue(List{photo("10001", "Cave 01 ", 3, false), photo("10002", "Cave 02 ", 8, true)}));
        }
        // Finding the text at position 0 makes this a prefix test: "me/tarrowtest:beat" passes
        // whatever the action is called. The middle part is the appNamespace set in SetUp().
        if (request.path.rfind("me/tarrowtest:", 0) == 0) {
            return SocialReply::success(dict({{"id", "777"}}));
        }
        // A request that no branch knows fails, so a changed query shows up as a missing answer in
        // the test that sent it.
        return SocialReply::failure(Platform::SocialError());
    }

    // Sends one request through the bridge; returns what the bus carried while it was handled.
    std::vector<std::string> request(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        mLog->entries.clear();
        Ostra::Message message(16, id);
        message.mProperties = properties;
        // Handed straight to the forwarder and not sent over the bus, so the returned lines hold
        // the replies without the request itself.
        mForwarder->messageRx(message);
        return lines(mLog->entries);
    }

    // Carries out the network's answers; returns what the bus carried meanwhile.
    std::vector<std::string> pump()
    {
        // Clears the message log but not mSent, which goes on gathering requests until a test
        // empties it.
        mLog->entries.clear();
        SocialNetwork::pump();
        return lines(mLog->entries);
    }

    // Empties mSent at the end, so a test that starts with this sees only the requests made after
    // the login.
    void logIn()
    {
        request(Shell::MID_FacebookLogin);
        ASSERT_EQ(std::vector<std::string>{"63 isLoggedIn=1"}, pump());
        mSent.clear();
    }

    // Tests mostly name the pack "caves" although the album is "Caves": the two must match
    // whatever their case. The level number is a plain 2, while the photo's caption has " 02 ".
    static Ostra::PropertyList level(char const* pack, int number)
    {
        Ostra::PropertyList p;
        p.setValueForKey("LevelPackID", Ostra::Property(pack));
        p.setValueForKey("LevelID", Ostra::Property(number));
        return p;
    }

    // Takes the photo's object id and not the game's level number: level 2 is "10002". The result
    // is empty when the cache has no such photo.
    std::optional<Shell::LevelObject> cachedLevel(char const* id)
    {
        Shell::PackageLevelHandler::ManagedObjectContext* context = nullptr;
        return mCache->getLevelObjectWithLevelId(id, &context, nullptr);
    }

    // Asks for all of the page's albums. The query for a single album is this text with " AND
    // name='Caves'" after it.
    std::string albumsQuery() const
    {
        return std::string("SELECT object_id, name FROM album WHERE owner='") + PlatformServices::kMakerPageID + "'";
    }

    OstraTest::TempDir mDir;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
    Shell::SocialSettings mSettings;
    std::unique_ptr<TarrowGameViewController> mController;
    std::unique_ptr<Shell::PackageLevelHandler> mCache;
    // Shared with mController, so resetting this alone does not destroy the bridge.
    std::shared_ptr<PlatformServices> mServices;
    std::unique_ptr<MessageLog> mLog;
    std::unique_ptr<Shell::TarrowGameMessageForwarder> mForwarder;
    std::vector<std::string> mSent;
    int mSeverity = 0;
};

// ---------------------------------------------------------------- login and logout

TEST_F(PlatformServicesTest, ALoginIsAnsweredOnceTheNetworkHasAnsweredAndKeepsItsTokenPrivately)
{
    // Availability depends on the configuration and not on a login, so it is 1 while the next
    // answer is still 0.
    EXPECT_EQ(std::vector<std::string>{"61 isAvailable=1"}, request(Shell::MID_IsFacebookAvailable));
    EXPECT_EQ(std::vector<std::string>{"63 isLoggedIn=0"}, request(Shell::MID_IsFacebookLoggedIn));

    // Nothing is answered before the network has been heard.
    EXPECT_TRUE(request(Shell::MID_FacebookLogin).empty());
    EXPECT_EQ(std::vector<std::string>{"63 isLoggedIn=1"}, pump());
    EXPECT_TRUE(mServices->isFacebookLoggedIn());
    std::string const archive = mLibrary + "/" + FacebookManager::kTokenArchiveName;
    EXPECT_EQ(archive, mServices->facebookManager()->tokenArchivePath());
    // The archive holds the login's token, so only the file's owner may read or write it.
    EXPECT_EQ(mode_t(0600), modeOf(archive));

    // Logged in: answered at once, nothing asked of the network.
    EXPECT_EQ(std::vector<std::string>{"63 isLoggedIn=1"}, request(Shell::MID_FacebookLogin));
    // An empty pump shows that the immediate answer is not followed by a second one from the
    // network.
    EXPECT_TRUE(pump().empty());

    // The logout is answered without a pump, and the archive goes in the same call, so a later
    // start finds no token there to log in with.
    EXPECT_EQ(std::vector<std::string>{"63 isLoggedIn=0"}, request(Shell::MID_FacebookLogout));
    EXPECT_FALSE(mServices->isFacebookLoggedIn());
    EXPECT_FALSE(fs::exists(archive));
    // With no session left to end, a second logout sends nothing.
    EXPECT_TRUE(request(Shell::MID_FacebookLogout).empty());
}

// Runs a fresh login for each row of the table. The whole list from pump() is compared, so a
// second answer would fail the test just as a missing one would.
TEST_F(PlatformServicesTest, EveryLoginOutcomeReachesTheGameExactlyOnce)
{
    struct Case {
        SocialNetwork::Outcome login;
        bool systemAccount;  // asks for the publish permission separately
        SocialNetwork::Outcome permissions;
        char const* answer;
    };
    // The permissions outcome matters only with a system account, where publishing is asked for in
    // a second step; the first three rows just fill it in. In the last row the login itself
    // succeeds, but the cancelled permission still makes the answer 0.
    Case const cases[] = {
        {SocialNetwork::Outcome::Succeeds, false, SocialNetwork::Outcome::Succeeds, "63 isLoggedIn=1"},
        {SocialNetwork::Outcome::Fails, false, SocialNetwork::Outcome::Succeeds, "63 isLoggedIn=0"},
        {SocialNetwork::Outcome::Cancelled, false, SocialNetwork::Outcome::Succeeds, "63 isLoggedIn=0"},
        {SocialNetwork::Outcome::Succeeds, true, SocialNetwork::Outcome::Succeeds, "63 isLoggedIn=1"},
        {SocialNetwork::Outcome::Succeeds, true, SocialNetwork::Outcome::Cancelled, "63 isLoggedIn=0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.answer + std::string(c.systemAccount ? " system account" : ""));
        // Takes away the tokens the row before left with the network. The clock and the outcomes
        // are set after it, so that the reset cannot undo them.
        SocialNetwork::resetForTests();
        SocialNetwork::setNow(kNow);
        SocialNetwork::setLoginOutcome(c.login);
        SocialNetwork::setSystemAccountAvailable(c.systemAccount);
        SocialNetwork::setPermissionsOutcome(c.permissions);
        // A new start with no token kept from the case before.
        fs::remove(mLibrary + "/" + FacebookManager::kTokenArchiveName);
        makeServices(mSettings);
        EXPECT_TRUE(request(Shell::MID_FacebookLogin).empty());
        EXPECT_EQ(std::vector<std::string>{c.answer}, pump());
    }
}

TEST_F(PlatformServicesTest, WithoutASecretTheGameHearsOfTheFailedLoginAtOnceAndNothingReachesTheNetwork)
{
    Shell::SocialSettings settings = mSettings;
    settings.appSecret.clear();
    makeServices(settings);

    EXPECT_EQ(std::vector<std::string>{"61 isAvailable=0"}, request(Shell::MID_IsFacebookAvailable));
    EXPECT_EQ(std::vector<std::string>{"63 isLoggedIn=0"}, request(Shell::MID_FacebookLogin));
    EXPECT_TRUE(pump().empty());

    Ostra::PropertyList action;
    // All five keys get some text, so a missing property cannot be the reason that the action is
    // not sent.
    for (char const* key : {"ActionType", "ObjectType", "ObjectTitle", "AlbumName", "PhotoCaption"}) {
        action.setValueForKey(key, Ostra::Property("x"));
    }
    Ostra::PropertyList pack;
    pack.setValueForKey("LevelPackID", Ostra::Property("caves"));
    request(Shell::MID_FetchPackPhotos, pack);
    request(Shell::MID_GetLevelLikes, level("caves", 2));
    request(Shell::MID_LikeLevel, level("caves", 2));
    request(Shell::MID_PublishFacebookAction, action);
    EXPECT_TRUE(pump().empty());
    // Reads the network's own record of requests, which does not depend on the responder.
    EXPECT_TRUE(SocialNetwork::sentRequests().empty());
    // Nothing may stay pending either, or a later login could carry out a like or an action the
    // player asked for long before.
    EXPECT_FALSE(mServices->pendingState().hasPendingLike);
    EXPECT_FALSE(mServices->pendingState().hasPendingActionToPublish);

    // The secret may come from the environment instead.
    ::setenv(FacebookManager::kSecretVariable, kSecret, 1);
    // These settings still have no secret, so only the environment can supply it. The services are
    // made anew after the variable is set because the earlier ones were built without it.
    makeServices(settings);
    EXPECT_EQ(std::vector<std::string>{"61 isAvailable=1"}, request(Shell::MID_IsFacebookAvailable));
    EXPECT_TRUE(request(Shell::MID_FacebookLogin).empty());
    EXPECT_EQ(std::vector<std::string>{"63 isLoggedIn=1"}, pump());
}

// ---------------------------------------------------------------- likes

TEST_F(PlatformServicesTest, ALikeOfAnUncachedLevelFillsTheCacheAndLikesThePhoto)
{
    logIn();
    EXPECT_TRUE(request(Shell::MID_LikeLevel, level("caves", 2)).empty());
    EXPECT_TRUE(mServices->pendingState().hasPendingLike);
    // The pending level is kept as text, although the message carried a number.
    EXPECT_EQ("2", mServices->pendingState().pendingLevelID);

    // One pump is enough for the whole chain: the albums' answer leads to the photo query, and the
    // photos' answer leads to the like. The last line is the reply the game waits for.
    EXPECT_EQ((std::vector<std::string>{"90 LevelID=2 LevelPackID=caves", "93 LevelID=2 LevelPackID=caves",
                                        "94 LikeSuccessful=1"}),
              pump());
    EXPECT_EQ((std::vector<std::string>{
                  albumsQuery(),
                  "SELECT object_id, caption, album_object_id, like_info FROM photo WHERE album_object_id='500'",
                  "POST 10002/likes"}),
              mSent);
    EXPECT_FALSE(mServices->pendingState().hasPendingLike);
    // The photos are cached for the whole album, so level 1 is there although only level 2 was
    // liked.
    ASSERT_TRUE(cachedLevel("10001").has_value());
    // The 8 comes from the photo list, which was fetched before the like; a successful like does
    // not change the cached count.
    EXPECT_EQ("8", cachedLevel("10002")->numberOfLikes);

    // Now cached: the like goes straight to the photo.
    mSent.clear();
    // Written with a capital this time: the pack has to be found in the cache under either
    // spelling.
    request(Shell::MID_LikeLevel, level("Caves", 2));
    EXPECT_EQ(std::vector<std::string>{"94 LikeSuccessful=1"}, pump());
    EXPECT_EQ(std::vector<std::string>{"POST 10002/likes"}, mSent);

    // A logout forgets the player's likes.
    request(Shell::MID_FacebookLogout);
    // The photo was stored as liked by the player. Logging out turns that mark to "0" but leaves
    // the level in the cache.
    EXPECT_EQ("0", cachedLevel("10002")->userLikes);
}

// Walks the cache through three states: nothing known, the pack known without its photos, and the
// level cached. In the first two the cached question has no answer; in the last it is answered at
// once and also starts a refresh.
TEST_F(PlatformServicesTest, CachedLikesAreAnsweredAtOnceAndRefreshedFromTheNetwork)
{
    logIn();
    // Nothing cached: the cached question has no answer yet, the albums are fetched.
    EXPECT_TRUE(request(Shell::MID_GetLevelLikesCached, level("caves", 2)).empty());
    pump();
    // The cached question goes one step only: it fetches the albums and does not go on to the
    // photos, which is why the next request is needed.
    EXPECT_EQ(std::vector<std::string>{albumsQuery()}, mSent);
    mSent.clear();
    // The pack is known, its photos are not.
    request(Shell::MID_GetLevelLikes, level("caves", 2));
    pump();
    ASSERT_TRUE(cachedLevel("10002").has_value());
    mSent.clear();

    std::vector<std::string> answer;
    std::string const log =
        OstraTest::captureLog([&] { answer = request(Shell::MID_GetLevelLikesCached, level("caves", 2)); });
    // This is the count from the album's photo list, answered before the network is pumped. The
    // refresh brings 9 later.
    EXPECT_EQ(std::vector<std::string>{"92 NumberLikes=8 UserLikes=1"}, answer);
    // The cached level is told once, as it is asked for again.
    size_t const id = log.find("cachedLevelID: 10002\n");
    size_t const likes = log.find("cachedNumberLikes: 8\n");
    size_t const mine = log.find("userLikes: 1\n");
    // find() gives npos, the largest value, for a line that is missing. The rising order together
    // with the check on the last position therefore proves that all three lines are there and in
    // this order.
    EXPECT_TRUE(id < likes && likes < mine && mine != std::string::npos) << log;
    // Searching from just past the first hit finds a second copy of the line, if it was logged
    // twice.
    EXPECT_EQ(std::string::npos, log.find("cachedNumberLikes", likes + 1)) << log;
    pump();
    // The refresh asks for this one photo and not for the whole album again.
    EXPECT_EQ(std::vector<std::string>{"SELECT like_info, object_id FROM photo WHERE object_id='10002'"}, mSent);
    EXPECT_EQ("9", cachedLevel("10002")->numberOfLikes);
    // Now the cache answers with the refreshed count. Asking may send another refresh, so the
    // network is pumped and mSent emptied before the next check.
    EXPECT_EQ(std::vector<std::string>{"92 NumberLikes=9 UserLikes=1"},
              request(Shell::MID_GetLevelLikesCached, level("caves", 2)));

    // A level the pack does not have is looked for among the pack's photos again.
    pump();
    mSent.clear();
    // The pack is known, so its albums are not asked for again; only the photo list is, in case
    // the level has been added since.
    EXPECT_TRUE(request(Shell::MID_GetLevelLikesCached, level("caves", 7)).empty());
    pump();
    EXPECT_EQ(std::vector<std::string>{
                  "SELECT object_id, caption, album_object_id, like_info FROM photo WHERE album_object_id='500'"},
              mSent);
}

TEST_F(PlatformServicesTest, PackPhotosAreFetchedOnlyWhenTheCacheLacksThem)
{
    logIn();
    Ostra::PropertyList pack;
    pack.setValueForKey("LevelPackID", Ostra::Property("caves"));
    std::string const photos =
        "SELECT object_id, caption, album_object_id, like_info FROM photo WHERE album_object_id='500'";
    // The same message is sent three times and gets one step further each time: first the albums,
    // then the photos of album 500, then nothing, because the cache has both.
    std::vector<std::vector<std::string>> const expected = {{albumsQuery()}, {photos}, {}};
    for (std::vector<std::string> const& sent : expected) {
        mSent.clear();
        request(Shell::MID_FetchPackPhotos, pack);
        pump();
        EXPECT_EQ(sent, mSent);
    }
}

TEST_F(PlatformServicesTest, CountsTheCacheCannotReadAsNumbersAreZero)
{
    SocialValue::Array albums{dict({{"object_id", "500"}, {"name", "Caves"}})};
    // Fills the cache directly, without a login or the network, so that values respond() never
    // gives can be tried.
    mCache->saveLevelPackages(albums);
    // "lots" is no number at all, and the twenty digits of the other value are more than a 64-bit
    // integer can hold, whose largest value has nineteen. Both have to be read as 0 and not as an
    // error or a cut-off number.
    mCache->saveLevel(dict({{"object_id", "10003"},
                            {"caption", "Cave 03 "},
                            {"album_object_id", "500"},
                            {"like_info", dict({{"like_count", "lots"}, {"user_likes", "99999999999999999999"}})}}));
    Shell::ShellServices::LevelLikes likes;
    // Starts at 5 so that the 0 below must have been written by the call and cannot be a default
    // left alone.
    likes.numberOfLikes = 5;
    ASSERT_TRUE(mServices->cachedLevelLikes("caves", " 03 ", likes));
    EXPECT_EQ(0, likes.numberOfLikes);
    EXPECT_EQ(0, likes.userLikes);
    // An unknown level in a known pack and a known caption in an unknown pack both give false.
    EXPECT_FALSE(mServices->cachedLevelLikes("caves", " 04 ", likes));
    EXPECT_FALSE(mServices->cachedLevelLikes("hills", " 03 ", likes));
}

// ---------------------------------------------------------------- posts and actions

TEST_F(PlatformServicesTest, APublishedActionFindsItsAlbumAndPhotoThenPublishes)
{
    logIn();
    Ostra::PropertyList action;
    action.setValueForKey("ActionType", Ostra::Property("beat"));
    action.setValueForKey("ObjectType", Ostra::Property("level"));
    action.setValueForKey("ObjectTitle", Ostra::Property("Cave 2"));
    action.setValueForKey("AlbumName", Ostra::Property("Caves"));
    action.setValueForKey("PhotoCaption", Ostra::Property(" 02 "));
    EXPECT_TRUE(request(Shell::MID_PublishFacebookAction, action).empty());
    // The action stays pending while its album and photo are looked up, and is cleared once it has
    // been published.
    EXPECT_TRUE(mServices->pendingState().hasPendingActionToPublish);

    // The album, the photo and the publishing all take place in this one pump; the reply "96"
    // carries no properties.
    EXPECT_EQ(std::vector<std::string>{"96"}, pump());
    ASSERT_EQ(3u, mSent.size());
    EXPECT_EQ(albumsQuery() + " AND name='Caves'", mSent[0]);
    // The spaces are part of the text looked for, so " 02 " is found in "Cave 02 " but would not
    // be in "Cave 102 ".
    EXPECT_NE(std::string::npos, mSent[1].find("strpos(caption,' 02 ')"));
    EXPECT_EQ("POST me/tarrowtest:beat", mSent[2]);
    // The object is sent under the name given as ObjectType, here "level". Its address is built
    // from the photo's id and the locale passed to makeServices().
    std::string const object = SocialNetwork::sentRequests().back().parameters.at("level");
    EXPECT_NE(std::string::npos, object.find("fbid=10002&locale=es_ES"));
    EXPECT_FALSE(mServices->pendingState().hasPendingActionToPublish);
}

TEST_F(PlatformServicesTest, TheFeedDialogOpensOnlyWhileLoggedIn)
{
    Ostra::PropertyList post;
    post.setValueForKey("message", Ostra::Property("I dug a tunnel"));
    request(Shell::MID_FacebookFeedDialog, post);
    pump();
    EXPECT_TRUE(SocialNetwork::shownDialogs().empty());

    logIn();
    request(Shell::MID_FacebookFeedDialog, post);
    pump();
    // Exactly one dialog also shows that the post asked for before the login was dropped and not
    // kept for later.
    ASSERT_EQ(1u, SocialNetwork::shownDialogs().size());
    SocialNetwork::ShownDialog const& dialog = SocialNetwork::shownDialogs()[0];
    EXPECT_EQ("feed", dialog.name);
    // The game's "message" property reaches the dialog as its caption; the picture and the link
    // come from the product's own information.
    EXPECT_EQ("I dug a tunnel", dialog.parameters.at("caption"));
    EXPECT_EQ(Shell::productInfo().artworkImage, dialog.parameters.at("picture"));
    EXPECT_EQ(Shell::productInfo().storePage, dialog.parameters.at("link"));
    EXPECT_EQ(1u, dialog.parameters.count("name"));
}

// ---------------------------------------------------------------- achievements

TEST_F(PlatformServicesTest, TheAchievementsPageShowsOnlyForASignedInPlayer)
{
    // The page shows itself here as a log line, which the fixture's fatal-only severity would
    // hide. TearDown() puts the severity back.
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_INFO;
    std::vector<std::string> replies;
    std::string const notSignedIn = OstraTest::captureStderr([&] { replies = request(Shell::MID_ShowAchievements); });
    // When the page cannot be shown the game gets message 2 instead; when it is shown, further
    // down, there is no reply.
    EXPECT_EQ(std::vector<std::string>{"2"}, replies);
    EXPECT_EQ(std::string::npos, notSignedIn.find("Achievements of"));
    EXPECT_FALSE(mServices->showAchievementsPage());

    Platform::AchievementService::setPlayerAlias("Digger");
    mController->gameCenterManager->authenticateLocalPlayer();
    // Signing in is answered by the achievement service's own pump, so the player counts as
    // authenticated only after this.
    Platform::AchievementService::pump();
    ASSERT_TRUE(mController->gameCenterManager->IsPlayerAuthenticated());
    std::string const signedIn = OstraTest::captureStderr([&] { replies = request(Shell::MID_ShowAchievements); });
    EXPECT_TRUE(replies.empty());
    EXPECT_NE(std::string::npos, signedIn.find("Achievements of Digger"));

    // Without an achievements client there is no page.
    mServices->setGameCenterManager(nullptr);
    EXPECT_FALSE(mServices->showAchievementsPage());
}

// ---------------------------------------------------------------- life cycle

TEST_F(PlatformServicesTest, BackFromTheBackgroundAnExpiredSessionIsLoggedOut)
{
    logIn();
    Shell::TarrowGameAppDelegate application(*mController);
    // Coming back with a session that is still valid must not end it; this is the counterpart to
    // the expired case below.
    application.applicationWillEnterForeground();
    EXPECT_TRUE(mServices->isFacebookLoggedIn());

    // Moves the clock on by 365 days, 31,536,000 seconds, which is past the token's life. Coming
    // to the foreground again is what logs the session out.
    SocialNetwork::setNow(kNow + 365LL * 24 * 3600);
    application.applicationWillEnterForeground();
    EXPECT_FALSE(mServices->isFacebookLoggedIn());
    // The archive has to go as well, so that the next start does not find the expired token.
    EXPECT_FALSE(fs::exists(mServices->facebookManager()->tokenArchivePath()));
}

TEST_F(PlatformServicesTest, TheLoginPagesReturnAddressGoesToTheWaitingSession)
{
    Shell::TarrowGameAppDelegate application(*mController);
    std::string const returnAddress = std::string("sn") + kAppID + "zktlite://authorize#granted";
    EXPECT_FALSE(application.handleOpenURL(returnAddress));  // no login waits for it

    request(Shell::MID_FacebookLogin);
    // An address with another app's id is turned down and leaves the login waiting, as the next
    // line shows by succeeding.
    EXPECT_FALSE(application.handleOpenURL("sn999zktlite://authorize"));
    EXPECT_TRUE(application.handleOpenURL(returnAddress));
    EXPECT_EQ(std::vector<std::string>{"63 isLoggedIn=1"}, pump());
}

// ---------------------------------------------------------------- the referral store

// The program's services, noting every analytics event they are handed.
class EventNotingServices : public PlatformServices {
public:
    using PlatformServices::PlatformServices;
    // Notes the event and then hands it on, so the real handling still runs and the check that
    // nothing is sent keeps its meaning.
    void logAnalyticsEvent(std::string const& name, AnalyticsContext const& context) override
    {
        events.emplace_back(name, context);
        PlatformServices::logAnalyticsEvent(name, context);
    }
    // How many events named `name` carry every entry of `entries`.
    int count(std::string const& name, AnalyticsContext const& entries) const
    {
        // An event matches when it has at least the given entries; extra ones in it do not count
        // against it. With no entries given, the name alone decides.
        int n = 0;
        for (auto const& event : events) {
            bool matches = event.first == name;
            for (auto const& entry : entries) {
                auto const it = event.second.find(entry.first);
                matches = matches && it != event.second.end() && it->second == entry.second;
            }
            n += matches ? 1 : 0;
        }
        return n;
    }
    // Kept in the order logged, repeats included, since the test counts how often a button was
    // reported.
    std::vector<std::pair<std::string, AnalyticsContext>> events;
};

// Opens the store's page twice with the network switched off by the start-up settings alone, and
// counts the logged events, the calls to the frame control and the requests a real local server
// receives.
TEST_F(PlatformServicesTest, WithoutTheNetworkMoreOpensTheStoreOfflineSendsNothingAndClosesOnItsButton)
{
    // A network is up and the store is configured; every host the store or
    // analytics would reach is this server, which must hear nothing.
    struct Restore {
        // Runs at the end of the test, also when an ASSERT leaves it early. Being declared first,
        // it is destroyed after the test's other locals, the server among them.
        ~Restore()
        {
            ::unsetenv("OSTRA_ANALYTICS_URL");
            ::unsetenv("OSTRA_BACKEND_APP_HOST");
            // Comes after the variables are removed, so that the settings read an environment
            // without them.
            JXOBackendSettings::resetFromEnvironment();
            ReferralStoreSettings::resetForTests();
            JXOReachability::sharedReachability()->resetForTests();
            Platform::WebView::resetForTests();
            Platform::URLCache::setSharedURLCache(nullptr);
        }
    } const restore;
    ShellTest::LocalHttpServer server;
    ReferralStoreSettings::shared().networkContentHost = server.hostAndPort();
    ReferralStoreSettings::shared().configurationHost = server.hostAndPort();
    ReferralStoreSettings::shared().serviceKey = "TEST-KEY";
    ReferralStoreSettings::shared().serviceSecret = "TEST-SECRET";
    ::setenv("OSTRA_ANALYTICS_URL", server.url("").c_str(), 1);
    ::setenv("OSTRA_BACKEND_APP_HOST", server.url("").c_str(), 1);
    // The settings have to be read again, now that the variables point at the local server.
    JXOBackendSettings::resetFromEnvironment();
    JXOReachability::sharedReachability()->resetForTests();
    // The probe reports a network, so the offline page can only be due to allowNetwork being
    // false.
    JXOReachability::sharedReachability()->setProbe(std::make_shared<ShellTest::WiFiProbe>());

    // Swaps the fixture's bridge for one that notes events. As in makeServices(), the controller
    // lets go of the old one first.
    mController->setServices(nullptr);
    auto const services = std::make_shared<EventNotingServices>(mLibrary, mSettings, "es_ES", mCache.get(),
                                                                 mController->gameCenterManager.get());
    mServices = services;
    mController->setServices(mServices);
    Shell::BackendStartup startup;
    startup.cachesFolder = mDir.path() + "/Caches";
    startup.allowNetwork = false;
    services->startBackendServices(startup);
    std::vector<bool> frames;
    // Collects what the game's frame control is told; true means that the game may run again.
    services->setFrameControl([&frames](bool running) { frames.push_back(running); });
    auto const pumpPages = [&services]() {
        // Several rounds, so that work handed from one queue to another also gets its turn.
        for (int i = 0; i < 4; ++i) {
            Services::MainThreadQueue::pump();
            Platform::WebView::pump();
            services->update(1.0 / 60.0);
        }
    };
    EventNotingServices::AnalyticsContext const loaded{{"placement", "More_Lumora"}, {"type", "Button_Loaded"}};
    // The shell's store is a plain one: the shared URL cache it finds is the
    // one it leaves, and it makes no cache folder of its own.
    auto const sharedCache = std::make_shared<Platform::URLCache>(0, 0, mDir.path(), "theirs");
    Platform::URLCache::setSharedURLCache(sharedCache);

    // The second visit shows that closing leaves the store ready to be opened again.
    for (int visit = 1; visit <= 2; ++visit) {
        request(Shell::MID_ShowMoreGames);
        ASSERT_TRUE(services->isShowingFullScreenPage()) << visit;
        pumpPages();
        ASSERT_TRUE(services->isShowingFullScreenPage()) << visit;
        // The panel's header: the offline page's own title.
        EXPECT_EQ("More games: offline", services->fullScreenPageTitle());
        // "More" is pressed twice per visit and logged each time, so the total after the first
        // press is 1 and then 3, and after the second press 2 and then 4. The tap is counted once
        // per visit, because the second press opens nothing.
        EXPECT_EQ(2 * visit - 1, services->count("ad_action", loaded));
        EXPECT_EQ(visit, services->count("ad_action", {{"creative", "Main_Button"}, {"type", "Tap"}}));

        // One page at a time: "More" again while it is up opens nothing more,
        // though the button is logged each time it is pressed.
        request(Shell::MID_ShowMoreGames);
        EXPECT_EQ(2 * visit, services->count("ad_action", loaded));
        EXPECT_EQ(visit, services->count("ad_action", {{"creative", "Main_Button"}, {"type", "Tap"}}));

        services->closeFullScreenPage();
        EXPECT_FALSE(services->isShowingFullScreenPage());
        EXPECT_EQ(visit, services->count("ad_action", {{"creative", "Close_Button"}}));
        // Pumping after the close shows that no late work brings the page back.
        pumpPages();
        EXPECT_FALSE(services->isShowingFullScreenPage());
        EXPECT_EQ(std::string(), services->fullScreenPageTitle());
        EXPECT_EQ(sharedCache, Platform::URLCache::sharedURLCache()) << visit;
        EXPECT_FALSE(fs::exists(startup.cachesFolder + "/nsurlcache")) << visit;
    }
    // The game was told twice that the page had gone.
    EXPECT_EQ((std::vector<bool>{true, true}), frames);
    // The server's list stays empty although events were logged, so neither the store nor the
    // analytics reached out.
    EXPECT_EQ(std::vector<std::string>(), server.paths());
}

// ---------------------------------------------------------------- start-up

class PlatformStartUpTest : public ::testing::Test {
protected:
    // Makes no controller, no services and no responder: startUp() has the controller build its
    // own services, and logins work without scripted answers.
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        resetEverything();
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary);
        mOptions.bundleContentDir = std::string(OSTRA_SOURCE_DIR) + "/Content";
        mOptions.libraryDir = mLibrary;
    }

    void TearDown() override
    {
        mLog.reset();
        mController.reset();
        resetEverything();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Acts out one start of the program. configure() runs between making the controller and
    // viewWillAppear(), because hooks and services have to be in place before start-up makes its
    // own. The log is made last, so it holds nothing that was sent during start-up.
    void startUp()
    {
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
        mController.reset(new TarrowGameViewController(mOptions, nullptr));
        configure(*mController);
        OstraTest::captureStderr([&] { mController->viewWillAppear(); });
        mLog.reset(new MessageLog());
    }

    // Does nothing here; a derived fixture overrides it to prepare the controller before start-up.
    virtual void configure(TarrowGameViewController&) {}

    OstraTest::TempDir mDir;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
    std::unique_ptr<TarrowGameViewController> mController;
    std::unique_ptr<MessageLog> mLog;
    int mSeverity = 0;
};

TEST_F(PlatformStartUpTest, StartUpMakesTheSocialManagerWithItsFilesInTheLibraryFolder)
{
    ::setenv(FacebookManager::kSecretVariable, kSecret, 1);
    startUp();
    // The cast gives null for any other kind of services, so the check below proves that start-up
    // made the program's own.
    auto* services = dynamic_cast<PlatformServices*>(mController->services().get());
    ASSERT_NE(nullptr, services);
    ASSERT_NE(nullptr, services->facebookManager());
    EXPECT_EQ(mLibrary + "/facebook_access.bin", services->facebookManager()->tokenArchivePath());
    EXPECT_EQ(Shell::PackageLevelHandler::getInstance(), services->likesCache());
    EXPECT_EQ(mLibrary + "/" + Shell::PackageLevelHandler::kStoreName, services->likesCache()->storePath());
    EXPECT_TRUE(services->facebookAvailable());

    // The whole way: the game's login through the bus, the answer at the next pump.
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, Shell::MID_FacebookLogin));
    SocialNetwork::pump();
    ASSERT_NE(nullptr, mLog->find(Shell::MID_FacebookLoginResult));
    EXPECT_EQ(1, mLog->find(Shell::MID_FacebookLoginResult)->properties["isLoggedIn"].asInt());
    EXPECT_EQ(mode_t(0600), modeOf(mLibrary + "/facebook_access.bin"));

    // The next process start logs in again without any UI.
    mLog.reset();
    mController.reset();
    // Only the process is reset. The token archive, the secret in the environment and the
    // network's tokens stay, as they would between two runs.
    resetProcess();
    // A login through the UI would now fail, so being logged in afterwards can only come from the
    // token kept by the first start.
    SocialNetwork::setLoginOutcome(SocialNetwork::Outcome::Fails);
    startUp();
    SocialNetwork::pump();
    EXPECT_TRUE(mController->services()->isFacebookLoggedIn());
}

TEST_F(PlatformStartUpTest, WithoutASecretStartUpStillMakesTheServicesAndLoginsFailAtOnce)
{
    // SetUp() has removed the secret from the environment and none is given here, so the services
    // are made but not configured.
    startUp();
    auto* services = dynamic_cast<PlatformServices*>(mController->services().get());
    ASSERT_NE(nullptr, services);
    EXPECT_FALSE(services->facebookManager()->isConfigured());
    // The answer is looked for without pumping the network: the failure has to be reported while
    // the message is being handled.
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, Shell::MID_FacebookLogin));
    ASSERT_NE(nullptr, mLog->find(Shell::MID_FacebookLoginResult));
    EXPECT_EQ(0, mLog->find(Shell::MID_FacebookLoginResult)->properties["isLoggedIn"].asInt());
}

// Puts a hook or ready-made services into the controller before start-up, to show that either one
// keeps start-up from making the program's own.
class PlatformHookedStartUpTest : public PlatformStartUpTest {
protected:
    void configure(TarrowGameViewController& controller) override
    {
        if (withHook) {
            controller.setHook(Shell::StartupHook::SocialManager, Ostra::makeCallback(this, &PlatformHookedStartUpTest::hook));
        }
        if (given) {
            controller.setServices(given);
        }
    }
    // Counts its calls and makes no services, so after a start with the hook there are none of the
    // program's own.
    void hook(void*) { ++hookCalls; }

    bool withHook = false;
    int hookCalls = 0;
    // Null unless a test sets it, and configure() then leaves the controller's services alone.
    std::shared_ptr<ShellTest::FakeShellServices> given;
};

TEST_F(PlatformHookedStartUpTest, AHookOrServicesGivenBeforeStartUpReplaceTheProgramsOwn)
{
    withHook = true;
    startUp();
    EXPECT_EQ(1, hookCalls);
    // Holds both when there are no services and when they are of another kind, since casting a
    // null pointer gives null.
    EXPECT_EQ(nullptr, dynamic_cast<PlatformServices*>(mController->services().get()));

    mLog.reset();
    mController.reset();
    // Clears everything, network included, so that the second start owes nothing to the first.
    resetEverything();
    withHook = false;
    given = std::make_shared<ShellTest::FakeShellServices>();
    startUp();
    // Compares the pointers: the controller must still hold the very object it was given.
    EXPECT_EQ(given, mController->services());
}

}  // namespace
