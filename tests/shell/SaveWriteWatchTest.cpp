// A save that cannot be written, on real SQLite files: a read-only user
// folder, a full database, a save another process holds (the result is kept
// and stored once the save is free), a result the disk has no room for (kept
// and stored once there is room) and a save start-up had to keep aside.
// The player hears of it once, through the game's one-button notice, and
// what was saved stays as it was.
#include "SaveWriteWatch.h"

#include "SaveDatabaseInstall.h"

#include "game/screens/ScreenTypes.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int const kKey = 1000;

class PlainScreen : public Ostra::GameScreen {
public:
    explicit PlainScreen(unsigned name, std::vector<std::string>* bodies = nullptr)
        : Ostra::GameScreen(name), mBodies(bodies)
    {
    }
    // A notice's text arrives with its push.
    void loadPropertyList(Ostra::PropertyList const& properties) override
    {
        if (mBodies != nullptr) {
            mBodies->push_back(properties.stringForKey("Body", ""));
        }
    }
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}

private:
    std::vector<std::string>* mBodies;
};

// Makes every screen asked for and remembers which were, and the texts of the notices.
struct ScreenLog {
    std::vector<unsigned> loaded;
    std::vector<std::string> bodies;
    void load(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        loaded.push_back(request->screenName);
        request->screen = new PlainScreen(request->screenName, &bodies);
    }
    int notices() const
    {
        int count = 0;
        for (unsigned name : loaded) {
            count += name == Tarrow::ST_DIALOGUE ? 1 : 0;
        }
        return count;
    }
};

// A save holding one row of progress.
void writeSave(std::string const& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                      "CREATE TABLE Progress (Level TEXT PRIMARY KEY, Stars INTEGER);"
                                      "INSERT INTO Progress VALUES ('first', 3);",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

class SaveWriteWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ScreenManager::resetForTests();
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(&mScreens, &ScreenLog::load), 0);
        // The notices' texts, each its own, so a test sees which was told.
        Ostra::TextManager::resetForTests();
        auto& texts = Ostra::TextManager::mDictionary[Ostra::TextManager::mCurrentLanguage];
        texts["WHOOPS"] = "Whoops";
        texts["SAVE_FAILED"] = "cannot be written";
        texts["SAVE_IN_USE"] = "in use";
        texts["SAVE_KEPT_ASIDE"] = "kept aside";
        texts["SAVE_REFUSED"] = "refused";
        mFolder = mDir.path() + "/Library";
        ::mkdir(mFolder.c_str(), 0755);
        mSave = mFolder + "/save.db";
        writeSave(mSave);
    }

    void TearDown() override
    {
        Ostra::DatabaseManager::closeAllDatabases();
        if (mMounted) {
            ::umount(mFolder.c_str());
        }
        ::chmod(mFolder.c_str(), 0755);
        Ostra::ScreenManager::resetForTests();
        Ostra::TextManager::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // The player is on some screen, over which a notice can go.
    void showAScreen() { Ostra::ScreenManager::mScreenStack.push_back(new PlainScreen(1)); }

    // Makes the user folder read-only for this process: its mode for a user,
    // a read-only view of it for the superuser, whom modes do not stop.
    bool makeFolderReadOnly()
    {
        if (::geteuid() != 0) {
            return ::chmod(mFolder.c_str(), 0555) == 0;
        }
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return false;
        }
        if (::mount(mFolder.c_str(), mFolder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return false;
        }
        mMounted = true;
        return ::mount(nullptr, mFolder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

    // Notices on screen: the screen changes asked for are carried out first.
    int notices()
    {
        Ostra::ScreenManager::update(0.0f);
        return mScreens.notices();
    }

    int starsOfFirst()
    {
        return Ostra::DatabaseManager::sumColAsInt(kKey, "SELECT Stars FROM Progress WHERE Level = 'first'");
    }

    OstraTest::TempDir mDir;
    std::string mFolder;
    std::string mSave;
    ScreenLog mScreens;
    bool mMounted = false;
    int mSeverity = 0;
};

TEST_F(SaveWriteWatchTest, AReadOnlyUserFolderIsToldOnceAndTheSaveIsKept)
{
    if (!makeFolderReadOnly()) {
        GTEST_SKIP() << "this process cannot make a folder read-only";
    }
    std::string const before = OstraTest::readWholeFile(mSave);
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mSave, kKey));
    Shell::SaveWriteWatch watch(mSave, kKey);
    watch.check();
    EXPECT_TRUE(watch.problemFound());

    // Nothing is told before a screen is up to show it over.
    EXPECT_FALSE(watch.tellPlayerIfDue());
    EXPECT_EQ(0, notices());
    showAScreen();
    EXPECT_TRUE(watch.tellPlayerIfDue());
    EXPECT_EQ(1, notices());
    EXPECT_EQ(std::vector<std::string>{"cannot be written"}, mScreens.bodies);

    // The game goes on writing; it fails, and the player is not told again.
    EXPECT_FALSE(Ostra::DatabaseManager::updateEntry(kKey, "Progress", "Stars = 1", "Level = 'first'"));
    EXPECT_FALSE(watch.tellPlayerIfDue());
    EXPECT_EQ(1, notices());

    // What was saved is all there, byte for byte.
    EXPECT_EQ(3, starsOfFirst());
    Ostra::DatabaseManager::closeAllDatabases();
    EXPECT_EQ(before, OstraTest::readWholeFile(mSave));
}

TEST_F(SaveWriteWatchTest, AWriteThatFindsNoRoomIsToldOnceAndEarlierProgressStays)
{
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mSave, kKey));
    Shell::SaveWriteWatch watch(mSave, kKey);
    watch.check();
    EXPECT_FALSE(watch.problemFound());  // a writable save in a writable folder
    showAScreen();
    EXPECT_FALSE(watch.tellPlayerIfDue());

    // The database may not grow: the disk is as good as full.
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(kKey, "CREATE TABLE Big (Data BLOB)"));
    sqlite3* db = Ostra::DatabaseManager::getConnection(kKey);
    int pages = 0;
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &count, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(count));
    pages = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    std::string const cap = "PRAGMA max_page_count = " + std::to_string(pages);
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, cap.c_str(), nullptr, nullptr, nullptr));

    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Ostra::DatabaseManager::queryDatabase(kKey, "INSERT INTO Big VALUES (zeroblob(100000))"));
    }
    EXPECT_TRUE(watch.problemFound());
    EXPECT_TRUE(watch.tellPlayerIfDue());
    EXPECT_FALSE(watch.tellPlayerIfDue());
    EXPECT_EQ(1, notices());
    EXPECT_EQ(std::vector<std::string>{"cannot be written"}, mScreens.bodies);
    EXPECT_EQ(3, starsOfFirst());

    // Other failures are the statement's own business, not the disk's.
    Shell::SaveWriteWatch other(mSave, kKey);
    EXPECT_FALSE(Ostra::DatabaseManager::queryDatabase(kKey, "INSERT INTO Missing VALUES (1)"));
    EXPECT_FALSE(other.problemFound());
}

}  // namespace

TEST_F(SaveWriteWatchTest, AResultWrittenWhileAnotherProcessHoldsTheSaveIsToldThenStoredOnceFree)
{
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mSave, kKey));
    Shell::SaveWriteWatch watch(mSave, kKey);
    watch.check();
    showAScreen();
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(mSave.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE Progress SET Stars = Stars;", nullptr, nullptr,
                                      nullptr));

    // A level's result: a new row and a better score for the first.
    Ostra::DatabaseManager::WriteOutcome const outcome = Ostra::DatabaseManager::runTransaction(kKey, [] {
        Ostra::DatabaseManager::queryDatabase(kKey, "INSERT INTO Progress VALUES (?, ?)", Ostra::SqlArgs{"second", 2});
        Ostra::DatabaseManager::updateEntryWithLargestValue(kKey, "Progress", "Stars", 5, "Level = 'first'");
    });
    EXPECT_EQ(outcome, Ostra::DatabaseManager::WriteOutcome::Pending);
    EXPECT_TRUE(watch.problemFound());
    EXPECT_TRUE(watch.tellPlayerIfDue());
    EXPECT_EQ(1, notices());
    // The folder and the disk are fine: the player hears that the save is in use.
    EXPECT_EQ(std::vector<std::string>{"in use"}, mScreens.bodies);

    // Every frame tries again without waiting; while held nothing changes.
    EXPECT_FALSE(watch.tellPlayerIfDue());
    EXPECT_EQ(1u, Ostra::DatabaseManager::pendingTransactionCount(kKey));

    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(other);
    EXPECT_FALSE(watch.tellPlayerIfDue()) << "told once";
    EXPECT_EQ(0u, Ostra::DatabaseManager::pendingTransactionCount(kKey));
    EXPECT_EQ(5, starsOfFirst());
    EXPECT_EQ(2, Ostra::DatabaseManager::sumColAsInt(kKey, "SELECT Stars FROM Progress WHERE Level = 'second'"));
    EXPECT_EQ(1, notices());
}

// A result the save refuses (here a trigger another program put on it) is
// lost, not waiting: the player hears so once, even after hearing of a held
// save, and nothing of it is kept to be tried again.
TEST_F(SaveWriteWatchTest, AResultTheSaveRefusesIsToldOnceAndNotKept)
{
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mSave, kKey));
    Shell::SaveWriteWatch watch(mSave, kKey);
    watch.check();
    showAScreen();
    auto result = [] {
        return Ostra::DatabaseManager::runTransaction(kKey, [] {
            Ostra::DatabaseManager::queryDatabase(kKey, "INSERT INTO Progress VALUES (?, ?)",
                                                  Ostra::SqlArgs{"second", 2});
            Ostra::DatabaseManager::updateEntryWithLargestValue(kKey, "Progress", "Stars", 5, "Level = 'first'");
        });
    };

    // First the save is held for a while: told as in use, stored once free.
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(mSave.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    EXPECT_EQ(result(), Ostra::DatabaseManager::WriteOutcome::Pending);
    EXPECT_TRUE(watch.tellPlayerIfDue());
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other,
                                      "CREATE TRIGGER frozen BEFORE UPDATE ON Progress"
                                      " BEGIN SELECT RAISE(ABORT, 'progress is frozen'); END;"
                                      "COMMIT",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(other);

    // The kept result meets the trigger: refused, dropped, told.
    EXPECT_TRUE(watch.tellPlayerIfDue());
    EXPECT_EQ(0u, Ostra::DatabaseManager::pendingTransactionCount(kKey));
    // A new result is refused the same way; nothing more is told.
    EXPECT_EQ(result(), Ostra::DatabaseManager::WriteOutcome::Failed);
    EXPECT_EQ(0u, Ostra::DatabaseManager::pendingTransactionCount(kKey));
    EXPECT_FALSE(watch.tellPlayerIfDue());
    EXPECT_EQ(2, notices());
    EXPECT_EQ((std::vector<std::string>{"in use", "refused"}), mScreens.bodies);
    EXPECT_EQ(3, starsOfFirst());
    EXPECT_EQ(0, Ostra::DatabaseManager::numResults(kKey, "Level", "Progress", "Level = 'second'"));
}

// Start-up could not open the save at all while another process held it: the
// player hears that the save is in use, not that the folder or the disk refuse.
TEST_F(SaveWriteWatchTest, ASaveHeldByAnotherProcessAtStartIsToldAsInUse)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(mSave.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE Progress SET Stars = Stars;", nullptr, nullptr,
                                      nullptr));
    EXPECT_FALSE(Ostra::DatabaseManager::openDatabase(mSave, kKey));

    Shell::SaveWriteWatch watch(mSave, kKey);
    watch.check();
    EXPECT_TRUE(watch.problemFound());
    showAScreen();
    EXPECT_TRUE(watch.tellPlayerIfDue());
    EXPECT_EQ(1, notices());
    EXPECT_EQ(std::vector<std::string>{"in use"}, mScreens.bodies);

    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(other);
    EXPECT_FALSE(Shell::SaveWriteWatch::heldByAnother(mSave));
}

TEST_F(SaveWriteWatchTest, ASaveKeptAsideAtStartIsToldOnce)
{
    // Start-up found the save damaged and began a new one from the seed.
    std::string const seedFolder = mDir.path() + "/Seed";
    ::mkdir(seedFolder.c_str(), 0755);
    std::string const seed = seedFolder + "/save.db";
    writeSave(seed);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(seed.c_str(), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE Settings (Name TEXT, Value INTEGER);"
                                              "INSERT INTO Settings VALUES ('DatabaseVersion', 1);",
                                          nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    OstraTest::TempDir content;
    Shell::updateDatabaseAt(mSave, seed, content.path());
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mSave, kKey));

    Shell::SaveWriteWatch watch(mSave, kKey);
    watch.check();
    EXPECT_NE(std::string::npos, watch.keptAside().find("/save.db.unreadable-")) << watch.keptAside();
    EXPECT_FALSE(watch.problemFound()) << "the new save can be written";
    EXPECT_FALSE(watch.tellPlayerIfDue()) << "no screen yet";
    showAScreen();
    EXPECT_TRUE(watch.tellPlayerIfDue());
    EXPECT_FALSE(watch.tellPlayerIfDue());
    EXPECT_EQ(1, notices());
    EXPECT_EQ(std::vector<std::string>{"kept aside"}, mScreens.bodies);

    // A later watch over the same save is not told again.
    Shell::SaveWriteWatch later(mSave, kKey);
    later.check();
    EXPECT_EQ("", later.keptAside());
}

// A level's result the disk has no room for is kept as one refused by a held
// save is: the player is told once, every frame tries it again without a word
// in the log, and it is stored as soon as there is room, while the program
// still runs.
TEST_F(SaveWriteWatchTest, AResultRefusedForWantOfRoomIsStoredOnceRoomIsMade)
{
    enum class NoRoom { SaveMayNotGrow, DiskFull };
    for (NoRoom const kind : {NoRoom::SaveMayNotGrow, NoRoom::DiskFull}) {
        SCOPED_TRACE(kind == NoRoom::SaveMayNotGrow ? "the save may not grow" : "the disk is full");
        Ostra::DatabaseManager::closeAllDatabases();
        if (kind == NoRoom::DiskFull) {
            // A small disk of its own over the user folder, seen by this process alone.
            if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", mFolder.c_str(), "tmpfs", 0, "size=256k") != 0) {
                std::printf("this process cannot mount a small disk; that case is left out\n");
                continue;
            }
            mMounted = true;
            writeSave(mSave);
        }
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mSave, kKey));
        ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(kKey, "CREATE TABLE Big (Data BLOB)"));
        Shell::SaveWriteWatch watch(mSave, kKey);
        watch.check();
        showAScreen();
        int const noticesBefore = notices();

        sqlite3* db = Ostra::DatabaseManager::getConnection(kKey);
        std::string const filler = mFolder + "/filler";
        if (kind == NoRoom::SaveMayNotGrow) {
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "PRAGMA max_page_count = 4", nullptr, nullptr, nullptr));
        } else {
            FILE* file = std::fopen(filler.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::vector<char> const block(4096, 'x');
            while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0) {
            }
            std::fclose(file);
        }

        // A level's result, big enough to need room the save does not have.
        Ostra::DatabaseManager::WriteOutcome const outcome = Ostra::DatabaseManager::runTransaction(kKey, [] {
            Ostra::DatabaseManager::queryDatabase(kKey, "INSERT INTO Progress VALUES (?, ?)",
                                                  Ostra::SqlArgs{"second", 2});
            Ostra::DatabaseManager::updateEntryWithLargestValue(kKey, "Progress", "Stars", 5, "Level = 'first'");
            Ostra::DatabaseManager::queryDatabase(kKey, "INSERT INTO Big VALUES (zeroblob(100000))");
        });
        EXPECT_EQ(outcome, Ostra::DatabaseManager::WriteOutcome::Pending);
        EXPECT_EQ(1u, Ostra::DatabaseManager::pendingTransactionCount(kKey));
        EXPECT_TRUE(watch.problemFound());

        // The next frames: told once, tried every frame, quietly.
        std::string const log = OstraTest::captureLog(
            [&] {
                EXPECT_TRUE(watch.tellPlayerIfDue());
                for (int frame = 0; frame < 3; ++frame) {
                    EXPECT_FALSE(watch.tellPlayerIfDue());
                }
            },
            Ostra::Logger::SV_ERROR);
        EXPECT_EQ(std::string::npos, log.find("Database error")) << log;
        EXPECT_EQ(noticesBefore + 1, notices());
        ASSERT_FALSE(mScreens.bodies.empty());
        EXPECT_EQ("cannot be written", mScreens.bodies.back());
        EXPECT_EQ(1u, Ostra::DatabaseManager::pendingTransactionCount(kKey));
        EXPECT_EQ(3, starsOfFirst());

        // Room is made while the program runs.
        if (kind == NoRoom::SaveMayNotGrow) {
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "PRAGMA max_page_count = 1000000", nullptr, nullptr, nullptr));
        } else {
            ASSERT_EQ(0, ::unlink(filler.c_str()));
        }
        EXPECT_FALSE(watch.tellPlayerIfDue());
        EXPECT_EQ(noticesBefore + 1, notices()) << "told once";
        EXPECT_EQ(0u, Ostra::DatabaseManager::pendingTransactionCount(kKey));
        EXPECT_EQ(5, starsOfFirst());
        EXPECT_EQ(2, Ostra::DatabaseManager::sumColAsInt(kKey, "SELECT Stars FROM Progress WHERE Level = 'second'"));
        EXPECT_EQ(1, Ostra::DatabaseManager::numResults(kKey, "Data", "Big", ""));
        Ostra::DatabaseManager::closeAllDatabases();
    }
}
