/*
 * Exercises the level and pack cache through its public calls, against a real SQLite store in a
 * temporary folder. Small builders make the album, photo and like values that the save calls take,
 * and the tests read the result back through the lookups, which need the address of a context
 * pointer to answer. Most tests use the fixture's own handler; the first two go through the
 * process-wide instance, whose state has to be reset around each test. Where the stored data alone
 * does not show what happened, the captured log or stderr text is checked too.
 */
#include "PackageLevelHandler.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Platform::SocialValue;
using Shell::LevelObject;
using Shell::PackageLevelHandler;

typedef SocialValue::Dictionary Dict;
typedef SocialValue::Array List;
typedef PackageLevelHandler::ManagedObjectContext Context;

SocialValue album(std::string const& id, std::string const& name)
{
    return SocialValue(Dict{{"object_id", id}, {"name", name}});
}

// Counts overlapping matches too, because each search resumes one character after the last hit:
// "aa" is found twice in "aaa".
int countOf(std::string const& text, std::string const& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The count goes in as a number and the flag as a boolean, but a cached level gives both back as
// text: likeInfo(7, true) reads as "7" and "1".
SocialValue likeInfo(long long count, bool userLikes)
{
    return SocialValue(Dict{{"like_count", SocialValue::number(count)}, {"user_likes", SocialValue::boolean(userLikes)}});
}

// The caption comes back as levelName and the album id as packageId. The pack need not be cached:
// several tests save photos without saving any album.
SocialValue photo(std::string const& id, std::string const& caption, std::string const& pack, long long likes,
                  bool userLikes)
{
    return SocialValue(
        Dict{{"object_id", id}, {"caption", caption}, {"album_object_id", pack}, {"like_info", likeInfo(likes, userLikes)}});
}

// stat() follows symbolic links, so a link whose target is missing counts as not existing.
bool exists(std::string const& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Gives each test an empty folder with its own handler, separate from the shared instance. The
// shared instance is reset on both sides, since a folder set or an instance made by one test would
// otherwise reach the next one in the same process.
class PackageLevelHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PackageLevelHandler::resetForTests();
        mCache.reset(new PackageLevelHandler(mDir.path()));
    }
    void TearDown() override { PackageLevelHandler::resetForTests(); }

    std::vector<std::string> levelIds(std::vector<LevelObject> const& levels)
    {
        std::vector<std::string> ids;
        for (LevelObject const& level : levels) {
            ids.push_back(level.levelId);
        }
        return ids;
    }

    // Declared before mCache so that it is destroyed after it: the handler goes first, while the
    // folder object still exists.
    OstraTest::TempDir mDir;
    std::unique_ptr<PackageLevelHandler> mCache;
    // Lookups take this pointer's address. It may hold null, as it does at the start, but the
    // address itself may not be null, or the lookup finds nothing.
    Context* mContext = nullptr;
};

// Setting the folder creates nothing; the first getInstance() makes the file. From then on the
// folder is fixed: a second setStoreFolder() returns false and the path stays as it was.
TEST_F(PackageLevelHandlerTest, TheSharedInstanceCreatesItsStoreInTheGivenFolderOnFirstUse)
{
    OstraTest::TempDir documents;
    std::string const store = documents.path() + "/Kessel.sqlite";
    ASSERT_TRUE(PackageLevelHandler::setStoreFolder(documents.path()));
    EXPECT_FALSE(exists(store));
    PackageLevelHandler* const shared = PackageLevelHandler::getInstance();
    ASSERT_NE(nullptr, shared);
    EXPECT_TRUE(exists(store));
    EXPECT_TRUE(shared->isPersistent());
    EXPECT_EQ(store, shared->storePath());
    EXPECT_EQ(shared, PackageLevelHandler::getInstance());
    EXPECT_FALSE(PackageLevelHandler::setStoreFolder(mDir.path()));
    EXPECT_EQ(store, PackageLevelHandler::getInstance()->storePath());
}

TEST_F(PackageLevelHandlerTest, TheSharedInstanceIsCreatedOnceEvenWhenTwoThreadsAskFirst)
{
    // The folder is accepted before it exists. It is made on the next line, ahead of the threads,
    // because the first getInstance() is what opens the store.
    ASSERT_TRUE(PackageLevelHandler::setStoreFolder(mDir.path() + "/shared"));
    ::mkdir((mDir.path() + "/shared").c_str(), 0700);
    // One slot per thread, read only after both joins, so the test itself needs no lock.
    PackageLevelHandler* seen[2] = {nullptr, nullptr};
    std::thread first([&] { seen[0] = PackageLevelHandler::getInstance(); });
    std::thread second([&] { seen[1] = PackageLevelHandler::getInstance(); });
    first.join();
    second.join();
    ASSERT_NE(nullptr, seen[0]);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], PackageLevelHandler::getInstance());
}

// A usable list replaces the former packs instead of adding to them, while a list without one
// usable album changes nothing. Levels are kept apart from packs and survive their pack's removal.
TEST_F(PackageLevelHandlerTest, AlbumListsReplaceThePacksWholeUnlessTheyHoldNoUsableAlbum)
{
    mCache->saveLevelPackages({album("300", "Caves"), album("100", "Forest Pack")});
    mCache->saveLevel(photo("1", "Level 01 ", "100", 2, false));
    std::vector<Shell::LevelPackageObject> packs;
    // The log text is the return value of the capture, so the packs leave the lambda through a
    // variable declared outside it.
    std::string const log =
        OstraTest::captureLog([&] { packs = mCache->fetchLevelPackagesWithContext(&mContext, nullptr); });
    EXPECT_NE(std::string::npos, log.find("fetchedObjects: (100, 300)\n")) << log;
    ASSERT_EQ(2u, packs.size());
    EXPECT_EQ("100", packs[0].packageId);  // ascending by id
    EXPECT_EQ("Forest Pack", packs[0].packageName);
    EXPECT_EQ(mCache->managedObjectContext(), mContext);

    // An empty list, then a list with a plain string and an album without an id. The captured
    // output is dropped, as only the effect on the packs matters here.
    OstraTest::captureStderr([&] {
        mCache->saveLevelPackages({});
        mCache->saveLevelPackages({SocialValue("x"), SocialValue(Dict{{"name", "no id"}})});
    });
    EXPECT_EQ(2u, mCache->fetchLevelPackagesWithContext(&mContext, nullptr).size());

    // One usable album is enough to replace both earlier packs, including "100", to which level
    // "1" belongs.
    mCache->saveLevelPackages({album("200", "Ice")});
    packs = mCache->fetchLevelPackagesWithContext(&mContext, nullptr);
    ASSERT_EQ(1u, packs.size());
    EXPECT_EQ("200", packs[0].packageId);
    EXPECT_TRUE(mCache->existLevelIDWithLevelId("1", &mContext, nullptr));  // levels stay
}

// A search text matches anywhere inside an id or a name. The data is chosen so that ids contain
// one another, "300" in "1300" and "123" in "91234", which makes the order of the answers visible.
TEST_F(PackageLevelHandlerTest, LookupsMatchInsideIgnoringCaseAndTheFirstInIdOrderAnswers)
{
    mCache->saveLevelPackages({album("300", "Caves"), album("1300", "Deep CAVES"), album("42", "Forest")});
    mCache->saveLevel(photo("123", "Level 05 ", "300", 7, true));
    mCache->saveLevel(photo("124", "Level 06 ", "300", 0, false));
    mCache->saveLevel(photo("91234", "Level 05 deep", "1300", 1, false));

    // Ids order as text: "1300" comes before "300".
    struct PackCase {
        char const* text;
        std::optional<std::string> id;
    };
    // An exact id gets no preference: "300" answers "1300", since both packs match and "1300"
    // sorts first. An empty text finds nothing, although it is contained in every name.
    PackCase const packs[] = {{"caves", std::string("1300")}, {"300", std::string("1300")},
                              {"30", std::string("1300")},    {"deep", std::string("1300")},
                              {"FOREST", std::string("42")},  {"4", std::string("42")},
                              {"Lake", std::nullopt},         {"", std::nullopt},
                              {"%", std::nullopt}};
    for (PackCase const& c : packs) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.id, mCache->getLevelPackageIDWithIdOrName(c.text, &mContext, nullptr));
    }

    // Captions of both "123" and "91234" contain " 05 ", and both packs match "300"; "123" wins
    // because it sorts before "91234" as text.
    EXPECT_EQ(std::optional<std::string>("123"), mCache->getLevelIDWithLevelName(" 05 ", "300", &mContext, nullptr));
    // Pack "1300" contains "300", so its caption is found through "300" too.
    EXPECT_EQ(std::optional<std::string>("91234"),
              mCache->getLevelIDWithLevelName(" 05 DEEP", "300", &mContext, nullptr));
    // Containment works one way only: level "124" is in pack "300", which does not contain the
    // longer "1300".
    EXPECT_EQ(std::nullopt, mCache->getLevelIDWithLevelName(" 06 ", "1300", &mContext, nullptr));
    EXPECT_EQ(std::nullopt, mCache->getLevelIDWithLevelName(" 07 ", "300", &mContext, nullptr));
    std::optional<LevelObject> const level = mCache->getLevelObjectWithLevelName(" 06 ", "300", &mContext, nullptr);
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ("124", level->levelId);
    EXPECT_EQ("Level 06 ", level->levelName);
    EXPECT_EQ("300", level->packageId);
    EXPECT_EQ("0", level->numberOfLikes);
    EXPECT_EQ("0", level->userLikes);

    EXPECT_EQ((std::vector<std::string>{"123", "124", "91234"}),
              levelIds(mCache->fetchLevelsWithPackageIdOrName("300", &mContext, nullptr)));
    EXPECT_EQ((std::vector<std::string>{"123", "91234"}),
              levelIds(mCache->fetchLevelsWithLevelIdOrName("123", &mContext, nullptr)));
    // "23" is inside both "123" and "91234", and a single-level lookup returns the first.
    EXPECT_EQ("123", mCache->getLevelObjectWithLevelId("23", &mContext, nullptr)->levelId);
    EXPECT_TRUE(mCache->existLevelsWithLevelPackageId("130", &mContext, nullptr));
    EXPECT_FALSE(mCache->existLevelsWithLevelPackageId("999", &mContext, nullptr));
    EXPECT_TRUE(mCache->existLevelIDWithLevelId("912", &mContext, nullptr));
    // An empty id must not count as contained in every id, or any cached level would make this
    // true.
    EXPECT_FALSE(mCache->existLevelIDWithLevelId("", &mContext, nullptr));
}

// Each text here would find the saved pack or level if a context address were given, so the empty
// answers come from the null address alone.
TEST_F(PackageLevelHandlerTest, LookupsWithoutAContextPlaceAnswerNothingAtOnce)
{
    mCache->saveLevelPackages({album("300", "Caves")});
    mCache->saveLevel(photo("123", "Level 05 ", "300", 7, true));
    EXPECT_TRUE(mCache->fetchLevelPackagesWithContext(nullptr, nullptr).empty());
    EXPECT_EQ(std::nullopt, mCache->getLevelPackageIDWithIdOrName("300", nullptr, nullptr));
    EXPECT_TRUE(mCache->fetchLevelsWithPackageIdOrName("300", nullptr, nullptr).empty());
    EXPECT_TRUE(mCache->fetchLevelsWithLevelIdOrName("123", nullptr, nullptr).empty());
    EXPECT_FALSE(mCache->existLevelsWithLevelPackageId("300", nullptr, nullptr));
    EXPECT_FALSE(mCache->existLevelIDWithLevelId("123", nullptr, nullptr));
    EXPECT_EQ(std::nullopt, mCache->getLevelIDWithLevelName(" 05 ", "300", nullptr, nullptr));
    EXPECT_EQ(std::nullopt, mCache->getLevelObjectWithLevelName(" 05 ", "300", nullptr, nullptr));
    EXPECT_EQ(std::nullopt, mCache->getLevelObjectWithLevelId("123", nullptr, nullptr));
}

TEST_F(PackageLevelHandlerTest, ACachedPhotoOnlyRefreshesTheLikesOfEveryLevelWhoseIdContainsItsOwn)
{
    mCache->saveLevel(photo("123", "Level 05 ", "300", 7, false));
    mCache->saveLevel(photo("91234", "Level 09 ", "1300", 40, true));
    ASSERT_EQ(2u, mCache->fetchLevelsWithLevelIdOrName("123", &mContext, nullptr).size());

    // Only the likes of this photo are taken: both levels go to "8" and "1", while the new caption
    // and pack id are ignored.
    mCache->saveLevel(photo("123", "Renamed", "999", 8, true));
    ASSERT_EQ(2u, mCache->fetchLevelsWithLevelIdOrName("123", &mContext, nullptr).size());
    for (char const* id : {"123", "91234"}) {
        SCOPED_TRACE(id);
        std::optional<LevelObject> const level = mCache->getLevelObjectWithLevelId(id, &mContext, nullptr);
        // Comparing with a std::string compares the characters; two char pointers would compare
        // addresses.
        EXPECT_EQ(id == std::string("123") ? "Level 05 " : "Level 09 ", level->levelName);
        EXPECT_EQ("8", level->numberOfLikes);
        EXPECT_EQ("1", level->userLikes);
    }

    // Both like lines are logged, then once more for each level changed.
    std::string log = OstraTest::captureLog([&] { mCache->updateLevelInfo(likeInfo(9, false), "123"); });
    // One line for the information itself plus one each for "123" and "91234", which gives three.
    EXPECT_EQ(3, countOf(log, "SAVE Number of Likes: 9\n")) << log;
    EXPECT_EQ(3, countOf(log, "SAVE User Likes: 0\n")) << log;
    // This call logs only once per changed level, hence two. With no user_likes in the dictionary,
    // the flag keeps its earlier "0".
    log = OstraTest::captureLog([&] {
        mCache->updateLevelWithLevelID("123", SocialValue(Dict{{"like_count", SocialValue::number(11LL)}}));
    });
    EXPECT_EQ(2, countOf(log, "SAVE Number of Likes: 11\n")) << log;
    mCache->saveLevel(photo("555", "Level 01 ", "300", 3, true));
    std::optional<LevelObject> level = mCache->getLevelObjectWithLevelId("91234", &mContext, nullptr);
    EXPECT_EQ("11", level->numberOfLikes);
    EXPECT_EQ("0", level->userLikes);
    EXPECT_EQ("3", mCache->getLevelObjectWithLevelId("555", &mContext, nullptr)->numberOfLikes);
    level = mCache->getLevelObjectWithLevelId("123", &mContext, nullptr);
    EXPECT_EQ("11", level->numberOfLikes);
    EXPECT_EQ("0", level->userLikes);

    // Like information of the wrong shape leaves the level as it was.
    SocialValue const broken[] = {SocialValue(), SocialValue("12"), SocialValue(List{likeInfo(1, true)}),
                                  SocialValue(Dict{{"like_count", SocialValue(Dict{})}})};
    // Both update calls must ignore every shape. Had the list been unwrapped, for instance, the
    // level would show "1" and "1" instead of "11" and "0".
    for (SocialValue const& info : broken) {
        mCache->updateLevelInfo(info, "123");
        mCache->updateLevelWithLevelID("123", info);
    }
    level = mCache->getLevelObjectWithLevelId("123", &mContext, nullptr);
    EXPECT_EQ("11", level->numberOfLikes);
    EXPECT_EQ("0", level->userLikes);
}

TEST_F(PackageLevelHandlerTest, AfterALogoutNoCachedLevelShowsTheUsersLike)
{
    mCache->saveLevel(photo("1", "Level 01 ", "300", 4, true));
    mCache->saveLevel(photo("2", "Level 02 ", "300", 5, false));
    mCache->saveLevel(photo("3", "Level 03 ", "300", 6, true));
    // Only the user's flag is cleared; the like count is not lowered, so level "3" keeps its "6".
    mCache->resetUserLikes();
    for (LevelObject const& level : mCache->fetchLevelsWithPackageIdOrName("300", &mContext, nullptr)) {
        EXPECT_EQ("0", level.userLikes) << level.levelId;
    }
    EXPECT_EQ("6", mCache->getLevelObjectWithLevelId("3", &mContext, nullptr)->numberOfLikes);
}

TEST_F(PackageLevelHandlerTest, HostileNamesAndIdsAreStoredAndFoundAsWritten)
{
    // Each text serves as pack id, pack name and caption in turn. The explicit length 10 keeps the
    // zero byte and what follows it; without it the string would end after "nul".
    std::string const names[] = {
        "'); DROP TABLE Level; --", "Robert\"; DELETE FROM LevelPackage", "100% _done_", "\\' OR 1=1",
        std::string("nul\0inside", 10), "\xe2\x9c\x93 \xc3\xa9t\xc3\xa9", std::string(10000, 'n')};
    int id = 1;
    for (std::string const& name : names) {
        std::string const levelId = std::to_string(id++);
        mCache->saveLevelPackages({album(name, name)});
        mCache->saveLevel(photo(levelId, name, name, 1, true));
        SCOPED_TRACE(levelId);
        EXPECT_EQ(std::optional<std::string>(name), mCache->getLevelPackageIDWithIdOrName(name, &mContext, nullptr));
        EXPECT_EQ(std::optional<std::string>(levelId), mCache->getLevelIDWithLevelName(name, name, &mContext, nullptr));
    }
    EXPECT_TRUE(mCache->fetchLevelsWithLevelIdOrName("", &mContext, nullptr).empty());
    // Each save in the loop replaced the pack before it, so only the last one is left.
    EXPECT_EQ(1u, mCache->fetchLevelPackagesWithContext(&mContext, nullptr).size());
    // "%" and "_" are plain text, not patterns.
    mCache->saveLevelPackages({album("abc", "abc")});
    // As patterns, "_" and "%" would both match "abc", the only pack now cached.
    EXPECT_EQ(std::nullopt, mCache->getLevelPackageIDWithIdOrName("_", &mContext, nullptr));
    EXPECT_EQ(std::nullopt, mCache->getLevelPackageIDWithIdOrName("%", &mContext, nullptr));
}

TEST_F(PackageLevelHandlerTest, TheCacheOutlivesTheHandlerAndClearsOnRequest)
{
    mCache->saveLevelPackages({album("300", "Caves")});
    mCache->saveLevel(photo("123", "Level 05 ", "300", 7, true));
    // The new handler is built before reset() destroys the old one, so it opens the store while
    // the first still exists.
    mCache.reset(new PackageLevelHandler(mDir.path()));
    EXPECT_TRUE(mCache->isPersistent());
    EXPECT_EQ("7", mCache->getLevelObjectWithLevelId("123", &mContext, nullptr)->numberOfLikes);

    // Levels and packs are cleared separately: the pack is still there until its own clear call.
    mCache->clearLevels();
    EXPECT_FALSE(mCache->existLevelIDWithLevelId("123", &mContext, nullptr));
    EXPECT_EQ(1u, mCache->fetchLevelPackagesWithContext(&mContext, nullptr).size());
    mCache->clearLevelPackages();
    EXPECT_TRUE(mCache->fetchLevelPackagesWithContext(&mContext, nullptr).empty());
}

TEST_F(PackageLevelHandlerTest, AStoreThatCannotBeOpenedIsLoggedAndTheCacheWorksInMemory)
{
    struct Case {
        char const* name;
        std::string folder;
    };
    mDir.write("bad/Kessel.sqlite", std::string(4096, 'x'));
    // A link at the store's name is never followed: no table is made, and no
    // like written, in the file it names.
    OstraTest::TempDir outside;
    std::string const emptyOutside = outside.write("empty.sqlite", "");
    std::filesystem::create_directories(mDir.path() + "/linked");
    std::filesystem::create_symlink(emptyOutside, mDir.path() + "/linked/Kessel.sqlite");
    std::filesystem::create_directories(mDir.path() + "/dangling");
    std::filesystem::create_symlink(outside.path() + "/made.sqlite", mDir.path() + "/dangling/Kessel.sqlite");
    Case const cases[] = {{"missing folder", mDir.path() + "/missing"},
                          {"not a store", mDir.path() + "/bad"},
                          {"a link to an empty file", mDir.path() + "/linked"},
                          {"a link to nothing yet", mDir.path() + "/dangling"}};
    // Each folder fails to open for a different reason, yet the handler must still save and find a
    // level, just without persistence.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PackageLevelHandler> cache;
        std::string const log = OstraTest::captureStderr([&] { cache.reset(new PackageLevelHandler(c.folder)); });
        EXPECT_NE(std::string::npos, log.find("Unresolved error"));
        EXPECT_FALSE(cache->isPersistent());
        cache->saveLevel(photo("5", "Level 05 ", "300", 3, false));
        EXPECT_TRUE(cache->existLevelIDWithLevelId("5", &mContext, nullptr));
    }
    // SQLite accepts an empty file as an empty database and can create a missing one, so following
    // either link would have left traces here.
    EXPECT_EQ("", OstraTest::readWholeFile(emptyOutside));
    EXPECT_FALSE(std::filesystem::exists(outside.path() + "/made.sqlite"));
}

TEST_F(PackageLevelHandlerTest, AnOlderStoreGainsTheColumnsItLacks)
{
    // An older layout: a Level table without the user's like.
    OstraTest::TempDir old;
    std::string const store = old.path() + "/Kessel.sqlite";
    {
        // The block closes this connection before the handler opens the same file.
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(store.c_str(), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                          "CREATE TABLE Level (levelId TEXT, levelName TEXT, packageId TEXT, "
                                          "numberOfLikes TEXT); INSERT INTO Level VALUES ('1', ' 01 ', '300', '4')",
                                          nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    PackageLevelHandler cache(old.path());
    EXPECT_TRUE(cache.isPersistent());
    // Storing "1" for the user's like needs the added column, and finding level "1" afterwards
    // shows that the old row was kept.
    cache.updateLevelInfo(likeInfo(5, true), "1");
    std::optional<LevelObject> const level = cache.getLevelObjectWithLevelId("1", &mContext, nullptr);
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ("5", level->numberOfLikes);
    EXPECT_EQ("1", level->userLikes);
}

}  // namespace
