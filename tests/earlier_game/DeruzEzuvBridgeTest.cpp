// The demo bridge against real archives, real SQLite files and the real bus:
// a start switches the engine's singletons to the earlier game, a stop puts
// them back, and every hostile archive aborts the start with nothing written
// outside the user's folder and the newer game's save untouched.
#include "earlier_game/bridge/DemoArchiveFiles.h"
#include "earlier_game/bridge/DeruzEzuvManager.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselScreenIds.h"

#include "../Ostra/IO/TestZip.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/ZipArchiveReader.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Platform/AudioKit.h"
#include "Platform/FileWriter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Kessel::DeruzEzuvManager;

namespace {

// The two databases are told apart by these keys alone. kGameKey goes both to openDatabase in
// SetUp and to the bridge's constructor, and the two must match: a start is expected to close the
// database open under it.
int const kGameKey = 1000;
int const kDemoKey = Kessel::DB::kSaveDatabaseKey;

// A small SQLite file made by running `sql`; its bytes.
std::string databaseBytes(OstraTest::TempDir const& scratch, std::string const& name, std::string const& sql)
{
    // These are EXPECT and not ASSERT checks because gtest's ASSERT macros only compile in
    // functions that return void.
    std::string const path = scratch.file(name);
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
    // The connection is closed before the file is read, so the bytes returned are those of a
    // finished database and no handle stays behind on the scratch file.
    sqlite3_close(db);
    return OstraTest::readWholeFile(path);
}

std::string firstValue(int key, std::string const& sql)
{
    Ostra::DatabaseIterator rows(key, sql);
    return rows.next() ? rows.getStringAtIndex(0) : std::string("<none>");
}

// Every file below `root`, relative.
std::set<std::string> filesBelow(std::string const& root)
{
    std::set<std::string> files;
    for (auto const& entry : fs::recursive_directory_iterator(root)) {
        // Folders are not counted, so a comparison of two such sets notices new or missing files
        // but not an empty folder. A file whose bytes changed under the same name does not show
        // either; tests that care read the content as well.
        if (entry.is_regular_file()) {
            files.insert(fs::relative(entry.path(), root).generic_string());
        }
    }
    return files;
}

// Each call is appended in order, so one comparison with `calls` checks which methods ran, how
// often and in what order. The error text of a failed start is dropped; the hostile archive test
// looks for the failure in the log instead.
class RecordingDelegate : public Kessel::DeruzEzuvAppDelegate {
public:
    void showAds() override { calls.push_back("showAds"); }
    void hideAds() override { calls.push_back("hideAds"); }
    void unloadDeruzEzuv() override { calls.push_back("unloadDeruzEzuv"); }
    void deruzEzuvStartFailed(std::string const&) override { calls.push_back("startFailed"); }
    std::vector<std::string> calls;
};

// A receiver registered after the bridge: hears what the bridge leaves unanswered.
class Tail : public Ostra::MessageReceiver {
public:
    Tail() : Ostra::MessageReceiver(63) {}
    bool messageRx(Ostra::Message const& message) override
    {
        ids.push_back(message.mID);
        // False leaves the message unanswered, so the tail only observes and never hides a message
        // from a receiver behind it.
        return false;
    }
    std::vector<int> ids;
};

// Tests check the effects as soon as this returns, so they rely on messageTx delivering within the
// call and not queueing the message for later.
void send(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
{
    Ostra::Message message(16, id);
    message.mProperties = properties;
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

// Each test gets the state of a newer game that is running: its library folders, its database open
// under kGameKey, and a bridge that is built but not started. The demo archive is not on disk yet;
// a test first changes mEntries as it likes, then calls writeArchive() and loadDeruzEzuv().
class DeruzEzuvBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The managers keep static state that outlives a test, so it is cleared here as well as in
        // TearDown; otherwise leftovers of other tests in the same process, such as a mounted
        // source or a queued screen, would leak in.
        Ostra::FileManager::resetForTests();
        Ostra::ScreenManager::resetForTests();
        Ostra::TextManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        mLibrary = mRoot.path() + "/library";
        fs::create_directories(mLibrary + "/VALT");
        fs::create_directories(mLibrary + "/Tarrow/Music");
        mGameDatabase = mLibrary + "/tarrow-Lite.db";
        // The databases are built outside mRoot. The hostile archive test compares the files below
        // mRoot before and after a start, and this keeps the building files out of that picture.
        OstraTest::TempDir scratch;
        // The row Progress = 42 is the marker that expectGameSaveUntouched() reads back through
        // the open connection.
        std::string const game = databaseBytes(
            scratch, "game.db", "CREATE TABLE PlayerData (EventName TEXT, EventValue INTEGER);"
                                "INSERT INTO PlayerData VALUES ('Progress', 42);");
        writeFile(mGameDatabase, game);
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mGameDatabase, kGameKey));
        // Origin = 'archive' marks a freshly extracted save: ASecondStartKeepsThePlayersDemoSave
        // changes it to 'played' to tell the two apart. The ACH_DEMO row starts with
        // PercentComplete at its default of 0, so a later 100 can only come from a report.
        mDemoDatabaseBytes = databaseBytes(scratch, "demo.db",
                                           "CREATE TABLE Settings (Name TEXT, Value TEXT);"
                                           "INSERT INTO Settings VALUES ('Origin', 'archive');"
                                           "CREATE TABLE Achievements (ID TEXT PRIMARY KEY, Hidden INTEGER DEFAULT 0,"
                                           " PreEarnedDescription TEXT DEFAULT '', EarnedDescription TEXT DEFAULT '',"
                                           " Image TEXT DEFAULT '', Points INTEGER DEFAULT 0,"
                                           " PercentComplete REAL DEFAULT 0, SortingGroup INTEGER DEFAULT 0,"
                                           " FacebookDescription TEXT DEFAULT '');"
                                           "INSERT INTO Achievements (ID) VALUES ('ACH_DEMO');");
        // Tests change these entries by position: index 0 is the database and index 3 the sound
        // list. New entries belong at the end, or those tests would spoil the wrong one.
        mEntries = {
            {"Content/Data/deruz-ezuv.db", mDemoDatabaseBytes, true},
            {"Content/Data/textureSettings.xml",
             "<TextureSettings><Texture name=\"/Textures/demo_only.png\" premultiplyAlpha=\"true\"/></TextureSettings>",
             true},
            {"Content/Script/KS.txt", "TEXT_ID\tEnglish\tFrench\t\r\nKESSEL_TITLE\tKessel\tKessel FR\t\r\n", true},
            {"Content/Audio/sounds.xml",
             "<SoundList><Music><Group id=\"0\"><Track filename=\"/Audio/Music/theme.ogg\"/></Group></Music>"
             "</SoundList>",
             true},
            {"Content/Audio/Music/theme.ogg", "OggS: a theme", false},
        };
        mBridge.reset(new DeruzEzuvManager(mLibrary, mGameDatabase, kGameKey));
        mBridge->setDelegate(&mDelegate);
    }

    void TearDown() override
    {
        // The bridge goes first, while the databases and managers it switched are still in place;
        // only then are they closed and reset.
        mBridge.reset();
        Ostra::DatabaseManager::closeAllDatabases();
        Ostra::ScreenManager::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::TextManager::resetForTests();
        Ostra::TextureManager::resetForTests();
    }

    // Missing parent folders are made on the way, so a caller can name a nested path directly. A
    // failed ASSERT returns from this helper only: the test is marked as failed, but the caller
    // carries on.
    static void writeFile(std::string const& path, std::string const& bytes)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // The entries are written in their present order and form, so changes to mEntries have to come
    // before this call.
    void writeArchive() { ASSERT_TRUE(OstraTest::writeZip(mBridge->archivePath(), mEntries)); }

    // Where a content name is found now.
    static std::string sourceOf(std::string const& name)
    {
        // The name is read through the FileManager the way the engine reads it, and the handler
        // that answered is returned: "ZIP" for the archive, "FILE_SYSTEM" for a folder,
        // "NOT_FOUND" for nobody. The callback writes into this local by reference, so the read
        // has to finish before readFile returns.
        std::string source;
        struct Answer : Ostra::Callback {
            std::string& out;
            explicit Answer(std::string& o) : out(o) {}
            void invoke(void* data) override
            {
                auto* read = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
                out = read->handlerName;
                // The callback has to free the buffer it is handed; without this each lookup would
                // leak a copy of the file.
                delete[] read->buffer;
            }
        };
        Ostra::FileManager::getInstancePtr()->readFile(name, Ostra::SharedPtr<Ostra::Callback>(new Answer(source)),
                                                       Ostra::PropertyList());
        return source;
    }

    // The queued stack changes as "pop-all" and "push <id>" lines.
    static std::vector<std::string> queued()
    {
        // Nothing is committed here, the pending list is only read. Whatever is not SO_PUSH comes
        // out as plain "pop", so a start that clears the stack and asks for screen 3 reads {"pop",
        // "push 3"}.
        std::vector<std::string> out;
        for (auto const& op : Ostra::ScreenManager::mPrepList) {
            out.push_back(op.operation == Ostra::ScreenManager::SO_PUSH ? "push " + std::to_string(op.screenName)
                                                                        : "pop");
        }
        return out;
    }

    // This serves both the regular stop and the aborted start, since both must end in the same
    // state. It says nothing about files: an extracted database may stay on disk after a regular
    // stop.
    void expectNothingOfTheDemoLeft()
    {
        EXPECT_FALSE(mBridge->isRunning());
        EXPECT_FALSE(mBridge->hasForwarder());
        EXPECT_FALSE(Ostra::DatabaseManager::isOpen(kDemoKey));
        // The fixture adds no folder holding this name, so any answer other than NOT_FOUND would
        // mean that the archive is still mounted.
        EXPECT_EQ("NOT_FOUND", sourceOf("/Script/KS.txt"));
        Ostra::ScreenManager::ScreenLoaderParameters asked{Kessel::SCREEN_MAIN_MENU, nullptr};
        // Every loader still registered is asked for the demo's main menu. A screen coming back
        // would mean that the demo's loader was left behind.
        for (auto const& loader : Ostra::ScreenManager::mLoaderFunctions) {
            loader.second->invoke(&asked);
            EXPECT_EQ(nullptr, asked.screen);
        }
    }

    // It is not enough that the file is intact: the connection under kGameKey must still be open,
    // because a successful start closes it. An aborted start must not get that far, or must have
    // undone it.
    void expectGameSaveUntouched()
    {
        ASSERT_TRUE(Ostra::DatabaseManager::isOpen(kGameKey));
        EXPECT_EQ("42", firstValue(kGameKey, "SELECT EventValue FROM PlayerData WHERE EventName = 'Progress'"));
    }

    OstraTest::TempDir mRoot;
    std::string mLibrary;
    std::string mGameDatabase;
    std::string mDemoDatabaseBytes;
    std::vector<OstraTest::ZipEntrySpec> mEntries;
    RecordingDelegate mDelegate;
    std::unique_ptr<DeruzEzuvManager> mBridge;
};

TEST_F(DeruzEzuvBridgeTest, StartSwitchesTheEngineToTheDemo)
{
    writeArchive();
    // The language is set before the start because the text tables are loaded during it; the
    // French column of KS.txt then gives "Kessel FR".
    mBridge->setOstraLanguage(Ostra::LANGUAGE_FRENCH_NTSC);
    mBridge->loadDeruzEzuv();

    EXPECT_TRUE(mBridge->isRunning());
    EXPECT_TRUE(mBridge->hasForwarder());
    // The demo's database under its own key; the newer game's closed by its key.
    EXPECT_EQ("archive", firstValue(kDemoKey, "SELECT Value FROM Settings WHERE Name = 'Origin'"));
    EXPECT_FALSE(Ostra::DatabaseManager::isOpen(kGameKey));
    // The extracted file has to match the archive entry byte for byte, and no ".part" file may
    // remain beside it once the save has its final name.
    EXPECT_EQ(mDemoDatabaseBytes, OstraTest::readWholeFile(mBridge->demoDatabasePath()));
    EXPECT_FALSE(fs::exists(mBridge->demoDatabasePath() + ".part"));
    // Its content comes from the archive first; its texts in the asked language.
    EXPECT_EQ("ZIP", sourceOf("/Data/textureSettings.xml"));
    Ostra::TextureSettings settings;
    // Only the archive's textureSettings.xml names this texture, so finding it shows that the
    // settings were read again after the archive was mounted.
    EXPECT_TRUE(Ostra::TextureManager::getManager()->getTextureSettings("/Textures/demo_only.png", settings));
    EXPECT_EQ(Ostra::LANGUAGE_FRENCH_NTSC, Ostra::TextManager::mCurrentLanguage);
    EXPECT_EQ("Kessel FR", Ostra::TextManager::getString("KESSEL_TITLE"));
    // Its loader serves its screens, and its main menu is on the way.
    Ostra::ScreenManager::ScreenLoaderParameters asked{Kessel::SCREEN_MAIN_MENU, nullptr};
    // The loaders share one parameter block, and the one that knows the id fills in `screen`. The
    // others have to leave it alone for this check to hold.
    for (auto const& loader : Ostra::ScreenManager::mLoaderFunctions) {
        loader.second->invoke(&asked);
    }
    ASSERT_NE(nullptr, asked.screen);
    EXPECT_EQ(unsigned(Kessel::SCREEN_MAIN_MENU), asked.screen->mName);
    // The screen was made for this call and never reaches the stack, so the test has to free it.
    delete asked.screen;
    // The changes are only queued, as nothing in the test commits them. 3 is the id of the main
    // menu, which is pushed with FirstLoad = 1.
    EXPECT_EQ((std::vector<std::string>{"pop", "push 3"}), queued());
    EXPECT_EQ(1, Ostra::ScreenManager::mPrepList.back().properties.intForKey("FirstLoad", 0));
    EXPECT_EQ(1u, Ostra::ScreenManager::mLoaderFunctions.count(DeruzEzuvManager::kScreenLoaderPriority));
    EXPECT_TRUE(Ostra::ScreenManager::mTransitions.empty());  // the main menu comes without a fade
    EXPECT_TRUE(Kessel::GameSettings::deruzEzuvMode);
    EXPECT_TRUE(mDelegate.calls.empty());
    // Its achievements are its own, and a report lands in its save.
    Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
    EXPECT_TRUE(achievements->reportAchievement("ACH_DEMO", 100.0f, false));
    // The value is read back with SQL from the demo's database, so the report must have been
    // written there and not just kept in memory.
    EXPECT_EQ("100.0", firstValue(kDemoKey, "SELECT PercentComplete FROM Achievements WHERE ID = 'ACH_DEMO'"));
}

TEST_F(DeruzEzuvBridgeTest, LeavingUndoesEveryStepAndHandsBackOnce)
{
    writeArchive();
    mBridge->loadDeruzEzuv();
    // The start's own pop and push are dropped, so the next check sees only what leaving adds.
    Ostra::ScreenManager::mPrepList.clear();

    // Leaving takes two messages. This one only queues the way out, a pop and a push of screen 31
    // under a fade, while the demo stays fully in place; the teardown waits for MID_DemoUnloaded.
    // The 31 is a screen id here and has nothing to do with message 31, MID_ShowAds.
    send(DeruzEzuvManager::MID_TerminateDeruzEzuv);
    EXPECT_EQ((std::vector<std::string>{"pop", "push 31"}), queued());
    EXPECT_EQ(1, Ostra::ScreenManager::mPrepList.back().properties.intForKey("UnloadCharacters", 0));
    // Under the standard fade: half a second with a tenth of a second's pause.
    ASSERT_EQ(1u, Ostra::ScreenManager::mTransitions.size());
    EXPECT_FLOAT_EQ(0.5f, Ostra::ScreenManager::mTransitions[0]->mDuration);
    EXPECT_FLOAT_EQ(0.1f, Ostra::ScreenManager::mTransitions[0]->mPauseLength);
    EXPECT_TRUE(Kessel::GameSettings::deruzEzuvMode);

    // 102 is delivered through the forwarder the stop destroys.
    send(DeruzEzuvManager::MID_DemoUnloaded);
    expectNothingOfTheDemoLeft();
    EXPECT_FALSE(Kessel::GameSettings::deruzEzuvMode);
    EXPECT_EQ(std::vector<std::string>{"unloadDeruzEzuv"}, mDelegate.calls);
    // The extracted database stays; the bridge no longer answers anything.
    EXPECT_TRUE(fs::exists(mBridge->demoDatabasePath()));
    // Registered after the stop, the tail gets both messages, 102 and 31, so no forwarder is left
    // to answer them. The delegate's list stays at one entry, which shows that a second 102 does
    // not hand back twice.
    Tail tail;
    send(DeruzEzuvManager::MID_DemoUnloaded);
    send(DeruzEzuvManager::MID_ShowAds);
    EXPECT_EQ((std::vector<int>{102, 31}), tail.ids);
    EXPECT_EQ(std::vector<std::string>{"unloadDeruzEzuv"}, mDelegate.calls);
}

// The archive source serves "/Data/deruz-ezuv.db" from the entry of that
// name before the one under "Content/"; so does the extraction.
TEST_F(DeruzEzuvBridgeTest, TheDatabaseIsTakenWhereTheArchiveSourceWouldFindIt)
{
    // The other entries stay under "Content/". A start that looked for the database only there
    // would find none and abort.
    mEntries[0].name = "Data/deruz-ezuv.db";
    writeArchive();
    mBridge->loadDeruzEzuv();
    EXPECT_TRUE(mBridge->isRunning());
    EXPECT_EQ("archive", firstValue(kDemoKey, "SELECT Value FROM Settings WHERE Name = 'Origin'"));
}

// The player's demo progress carries over to the next visit.
TEST_F(DeruzEzuvBridgeTest, ASecondStartKeepsThePlayersDemoSave)
{
    writeArchive();
    mBridge->loadDeruzEzuv();
    // The marker is overwritten in the demo's save. If the second start extracted the archive's
    // database again, the last check would read "archive" instead of "played".
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(kDemoKey, "UPDATE Settings SET Value = 'played'"));
    send(DeruzEzuvManager::MID_DemoUnloaded);
    // The first start closed this database, so it is opened again to give the second start the
    // same conditions as the first.
    ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mGameDatabase, kGameKey));  // the shell's part
    mBridge->loadDeruzEzuv();
    EXPECT_TRUE(mBridge->isRunning());
    EXPECT_EQ("played", firstValue(kDemoKey, "SELECT Value FROM Settings WHERE Name = 'Origin'"));
}

// A file in the save's place that is no database is kept aside, and the
// archive's database takes its place.
TEST_F(DeruzEzuvBridgeTest, ASaveThatIsNoDatabaseIsSetAsideAndReseeded)
{
    writeArchive();
    // The bytes are put where the demo's save belongs before the start, so the bridge finds a file
    // there that SQLite cannot read.
    writeFile(mBridge->demoDatabasePath(), "not a database at all, but someone's bytes");
    mBridge->loadDeruzEzuv();
    EXPECT_TRUE(mBridge->isRunning());
    EXPECT_EQ("archive", firstValue(kDemoKey, "SELECT Value FROM Settings WHERE Name = 'Origin'"));
    int asideCount = 0;
    for (auto const& entry : fs::directory_iterator(mLibrary)) {
        std::string const name = entry.path().filename().string();
        // rfind with position 0 is a test for the beginning of the name. What follows the prefix
        // is left open, but exactly one such file must exist and it must hold the old bytes
        // unchanged.
        if (name.rfind("deruz-ezuv.db.unreadable-", 0) == 0) {
            ++asideCount;
            EXPECT_EQ("not a database at all, but someone's bytes", OstraTest::readWholeFile(entry.path().string()));
        }
    }
    EXPECT_EQ(1, asideCount);
}

// Setting a save aside goes the way writes go, from the user's folder down: a
// library folder that is a link below it is refused and logged, and the file
// where it points keeps its name and bytes (the start then fails, undone).
TEST_F(DeruzEzuvBridgeTest, ASaveBehindALinkedFolderIsNeverSetAside)
{
    // The write root is process-wide. The destructor clears it even when an ASSERT leaves the test
    // early, so later tests do not inherit a root that no longer exists.
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } reset;
    OstraTest::TempDir outside;
    std::string const theirs = outside.write("deruz-ezuv.db", "someone's own bytes, not a database");
    fs::create_directories(outside.path() + "/VALT");
    // The archive behind the link is complete, so the start cannot fail merely for lack of one;
    // what stops it has to be the link.
    ASSERT_TRUE(OstraTest::writeZip(outside.path() + "/VALT/" + DeruzEzuvManager::kArchiveFileName, mEntries));
    std::string const linked = mRoot.path() + "/linked";
    fs::create_symlink(outside.path(), linked);
    // The root is the folder that holds the link, so the link itself lies below the root and is
    // among the parts of the path that are checked.
    Platform::setTrustedWriteRoot(mRoot.path());

    // The fixture's bridge works on mLibrary. This one gets the link as its library folder, so its
    // paths to the archive and to the save both lead through it.
    mBridge.reset(new DeruzEzuvManager(linked, mGameDatabase, kGameKey));
    mBridge->setDelegate(&mDelegate);
    std::string const log = OstraTest::captureLog([&]() { mBridge->loadDeruzEzuv(); });

    EXPECT_NE(std::string::npos, log.find("linked: is a link")) << log;
    EXPECT_EQ("someone's own bytes, not a database", OstraTest::readWholeFile(theirs));
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(outside.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A folder is listed in no fixed order, so the names are sorted before comparing; capitals
    // come first, hence "VALT" ahead of "deruz-ezuv.db". The full list would reveal a renamed save
    // as well as an added file.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"VALT", "deruz-ezuv.db"}), names);
    expectNothingOfTheDemoLeft();
    expectGameSaveUntouched();
}

TEST_F(DeruzEzuvBridgeTest, BridgeAnswersOnlyItsOwnIds)
{
    writeArchive();
    mBridge->loadDeruzEzuv();
    Tail tail;
    // 31 and 32 end at the delegate. The other five pass through to the tail in the order they
    // were sent, so the test would notice both an id answered by mistake and one that got lost.
    for (int id : {31, 32, 100, 101, 103, 0, 46}) {
        send(id);
    }
    EXPECT_EQ((std::vector<std::string>{"showAds", "hideAds"}), mDelegate.calls);
    EXPECT_EQ((std::vector<int>{100, 101, 103, 0, 46}), tail.ids);
}

// The newer game's 99 starts the bridge from inside a delivery; the receiver
// delivering it goes away meanwhile, and the bridge's own 99 is delivered
// (nested) to the forwarder registered during that delivery.
TEST_F(DeruzEzuvBridgeTest, StartsFromInsideADeliveryThatRemovesItsReceiver)
{
    writeArchive();
    struct GameBridge : Ostra::MessageReceiver {
        std::function<void()> onStart;
        GameBridge() : Ostra::MessageReceiver(63) {}
        bool messageRx(Ostra::Message const& message) override
        {
            if (message.mID != 99) {
                return false;
            }
            ++heard;
            onStart();
            return true;
        }
        int heard = 0;
    };
    auto game = std::make_unique<GameBridge>();
    GameBridge* seen = game.get();
    // This copy lives outside the receiver, whose own counter is gone by the time the test checks
    // it.
    int heard = 0;
    game->onStart = [&]() {
        heard = seen->heard;
        game.reset();  // the shell deletes its bridge before the demo starts
        mBridge->loadDeruzEzuv();
    };
    send(99);
    EXPECT_EQ(1, heard);
    EXPECT_TRUE(Ostra::DatabaseManager::isOpen(kDemoKey));
    EXPECT_EQ((std::vector<std::string>{"pop", "push 3"}), queued());
}

// `what` names the case in a failure message. `spoil` runs before the archive is written and may
// change the entries or the library folder; with writeArchive false no archive is made at all.
struct HostileArchive {
    char const* what;
    std::function<void(DeruzEzuvBridgeTest&, std::vector<OstraTest::ZipEntrySpec>&, std::string const& library)>
        spoil;
    bool writeArchive;
};

// The parameter is an index into hostileArchives(), not the case itself; the test body looks the
// case up.
class DeruzEzuvHostileArchiveTest : public DeruzEzuvBridgeTest,
                                    public ::testing::WithParamInterface<int> {};

std::vector<HostileArchive> const& hostileArchives()
{
    // The list is built on the first call, so it is ready whenever the test or the instantiation
    // below asks for it. The last case puts a folder with something in it where the database file
    // belongs, so the file cannot take its place.
    static std::vector<HostileArchive> const cases = {
        {"no archive", [](auto&, auto&, auto&) {}, false},
        {"no database entry", [](auto&, auto& entries, auto&) { entries.erase(entries.begin()); }, true},
        {"database entry in another folder",
         [](auto&, auto& entries, auto&) { entries[0].name = "Other/Data/deruz-ezuv.db"; }, true},
        {"a readable database at the top hidden behind a broken one",
         [](auto&, auto& entries, auto&) {
             // The good copy under "Content/" stays in the archive. Falling back to it would break
             // the lookup order that TheDatabaseIsTakenWhereTheArchiveSourceWouldFindIt relies on,
             // so this start has to abort.
             entries.push_back({"Data/deruz-ezuv.db", "not a database at all, but first in line", false});
         },
         true},
        {"an empty database entry", [](auto&, auto& entries, auto&) { entries[0].bytes.clear(); }, true},
        {"a database entry that is no database",
         [](auto&, auto& entries, auto&) { entries[0].bytes = "<html>not found</html>"; }, true},
        {"a destination that cannot be written",
         [](auto&, auto&, auto& library) { fs::create_directories(library + "/deruz-ezuv.db/held"); }, true},
    };
    return cases;
}

TEST_P(DeruzEzuvHostileArchiveTest, AbortsTheStartAndKeepsTheGamesSave)
{
    HostileArchive const& c = hostileArchives()[size_t(GetParam())];
    SCOPED_TRACE(c.what);
    c.spoil(*this, mEntries, mLibrary);
    if (c.writeArchive) {
        writeArchive();
    }
    // The set is taken after the case is prepared and the archive written, so only what the start
    // itself leaves on disk can make a difference.
    std::set<std::string> const before = filesBelow(mRoot.path());
    std::string const log = OstraTest::captureLog([this]() { mBridge->loadDeruzEzuv(); });

    EXPECT_NE(std::string::npos, log.find("the demo cannot start")) << log;
    EXPECT_EQ(std::vector<std::string>{"startFailed"}, mDelegate.calls);
    expectNothingOfTheDemoLeft();
    expectGameSaveUntouched();
    // An aborted start must not have asked for any screen change: a pop left in the queue would
    // clear the newer game's screens at the next commit.
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(Kessel::GameSettings::deruzEzuvMode);
    // Nothing new on disk.
    EXPECT_EQ(before, filesBelow(mRoot.path()));
}

// Range leaves out its end, so the seven cases run as 0 to 6. A new case in the list is picked up
// without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, DeruzEzuvHostileArchiveTest,
                         ::testing::Range(0, int(hostileArchives().size())));

TEST_F(DeruzEzuvBridgeTest, MusicTracksLandInsideTheMusicFolderOnly)
{
    // Only the first track may be extracted. Joined to library/Tarrow/Music, the second would
    // climb three folders and land as escape.ogg beside the library, still below mRoot, where the
    // comparison at the end would see it. The last one is well named but absent from the archive,
    // and must leave no empty file.
    mEntries[3].bytes =
        "<SoundList><Music><Group id=\"0\">"
        "<Track filename=\"/Audio/Music/theme.ogg\"/>"
        "<Track filename=\"/Audio/Music/../../../escape.ogg\"/>"
        "<Track filename=\"/Audio/../Music/up.ogg\"/>"
        "<Track filename=\"/Other/Music/theme.ogg\"/>"
        "<Track filename=\"/Audio/Music/missing.ogg\"/>"
        "</Group></Music></SoundList>";
    // Both places a lookup could reach by resolving the ".." parts hold an entry. The track must
    // therefore be refused for its name, not because the archive has nothing to give.
    mEntries.push_back({"Content/escape.ogg", "bad", false});
    mEntries.push_back({"escape.ogg", "bad", false});
    writeArchive();
    mBridge->loadDeruzEzuv();
    // The start writes the demo's database, so the set is taken after it; what is added later
    // comes from the music message.
    std::set<std::string> const before = filesBelow(mRoot.path());

    Ostra::PropertyList list;
    list.setValueForKey("SoundConfigPath", Ostra::Property("/Audio/sounds.xml"));
    send(DeruzEzuvManager::MID_NotifySoundManagerInitialized, list);

    std::set<std::string> added;
    for (std::string const& file : filesBelow(mRoot.path())) {
        if (!before.count(file)) {
            added.insert(file);
        }
    }
    EXPECT_EQ(std::set<std::string>{"library/Tarrow/Music/theme.ogg"}, added);
    EXPECT_EQ("OggS: a theme", OstraTest::readWholeFile(mLibrary + "/Tarrow/Music/theme.ogg"));
}

TEST(DeruzEzuvMusicNames, OnlySafeNamesBelowTheMusicFolderAreAccepted)
{
    DeruzEzuvManager bridge("/lib", "/lib/game.db", kGameKey);
    // An empty destination means refused. An accepted name has "/Audio/Music/" replaced by the
    // library's music folder and keeps its subfolders: "/Audio/Music/menu/loop.ogg" becomes
    // "/lib/Tarrow/Music/menu/loop.ogg". No archive or folder is needed, as only names are worked
    // on.
    struct Case {
        char const* track;
        char const* destination;
    } const cases[] = {
        {"/Audio/Music/theme.ogg", "/lib/Tarrow/Music/theme.ogg"},
        {"/Audio/Music/menu/loop.ogg", "/lib/Tarrow/Music/menu/loop.ogg"},
        {"/Audio/Music/../theme.ogg", ""},
        {"/Audio/Music/./theme.ogg", ""},
        {"/Audio/Music//theme.ogg", ""},
        {"/Audio/Music/", ""},
        {"/Audio/Music/a\\..\\b.ogg", ""},
        {"/Audio/Music/line\nbreak.ogg", ""},
        {"/Audio/theme.ogg", ""},
        {"/Sounds/Music/theme.ogg", ""},
        {"Audio/Music/theme.ogg", ""},
        {"", ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.destination, bridge.musicDestinationFor(c.track)) << c.track;
    }
}

TEST(DeruzEzuvArchiveFiles, AFailedWriteLeavesTheDestinationAsItWas)
{
    OstraTest::TempDir dir;
    std::string const destination = dir.write("kept.db", "old bytes");
    std::string error;
    // A plain file already in place is replaced; the 3 is the number of bytes to write.
    EXPECT_TRUE(Kessel::DemoArchiveFiles::writeFileAtomically(destination, "new", 3, error));
    EXPECT_EQ("new", OstraTest::readWholeFile(destination));
    // A link in the destination's place is refused: nothing changes, nothing stays.
    std::string const linked = dir.path() + "/linked.db";
    fs::create_symlink(destination, linked);
    EXPECT_FALSE(Kessel::DemoArchiveFiles::writeFileAtomically(linked, "newer", 5, error));
    EXPECT_EQ("new", OstraTest::readWholeFile(destination));
    EXPECT_TRUE(fs::is_symlink(linked));
    // The two entries are kept.db and the link. A temporary file left by the refused write would
    // make it three.
    EXPECT_EQ(2u, static_cast<size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())));
    EXPECT_FALSE(error.empty());
}

// Only the kinds the newer game switched off are silenced; a sound list that
// does not parse still gets them applied.
TEST_F(DeruzEzuvBridgeTest, TheNewerGamesAudioSwitchesCarryOver)
{
    struct Case {
        bool soundOn, musicOn;
        char const* soundList;
    } const cases[] = {
        {false, true, "/Audio/sounds.xml"},
        {true, false, "/Audio/sounds.xml"},
        {false, false, "/Audio/no_such_list.xml"},
        {true, true, "/Audio/sounds.xml"},
    };
    writeArchive();
    mBridge->loadDeruzEzuv();
    for (Case const& c : cases) {
        // Every case begins with a new sound manager and both switches on, because the case before
        // may have turned them off. The bridge itself keeps running through all four.
        Ostra::SoundManager::teardown();
        Kessel::GameSettings::soundOn = true;
        Kessel::GameSettings::musicOn = true;
        Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
        // The two volumes differ so that a mix-up would show. With sound off and music on, the
        // expected result is 0 and 0.6; a switch that is on must leave its volume as it was.
        sound->setSoundVolume(0.8f);
        sound->setMusicVolume(0.6f);
        mBridge->updateAudioPreferences(c.soundOn, c.musicOn);
        Ostra::PropertyList list;
        list.setValueForKey("SoundConfigPath", Ostra::Property(c.soundList));
        // The captured log is not looked at. Capturing only keeps the complaint about the missing
        // sound list out of the test output.
        OstraTest::captureLog([&]() { send(DeruzEzuvManager::MID_NotifySoundManagerInitialized, list); });
        EXPECT_EQ(c.soundOn, Kessel::GameSettings::soundOn);
        EXPECT_EQ(c.musicOn, Kessel::GameSettings::musicOn);
        EXPECT_FLOAT_EQ(c.soundOn ? 0.8f : 0.0f, sound->mSoundVolume);
        EXPECT_FLOAT_EQ(c.musicOn ? 0.6f : 0.0f, sound->mMusicVolume);
    }
    Ostra::SoundManager::teardown();
}

TEST_F(DeruzEzuvBridgeTest, LanguageOutsideTheEarlierGamesListStartsInEnglish)
{
    writeArchive();
    mBridge->setOstraLanguage(Ostra::LANGUAGE_POLISH);
    mBridge->loadDeruzEzuv();
    // "Kessel" is the English column of KS.txt and "Kessel FR" the French one, so the title shows
    // which column was really loaded.
    EXPECT_EQ(Ostra::LANGUAGE_ENGLISH_NTSC, Ostra::TextManager::mCurrentLanguage);
    EXPECT_EQ("Kessel", Ostra::TextManager::getString("KESSEL_TITLE"));
}

TEST_F(DeruzEzuvBridgeTest, SuspendingOutsideALevelChangesNothing)
{
    writeArchive();
    mBridge->suspended();
    mBridge->loadDeruzEzuv();
    Ostra::ScreenManager::mPrepList.clear();
    // The demo is running now, but its main menu was never committed and the queue has been
    // cleared, so there is no level to pause.
    mBridge->suspended();
    EXPECT_TRUE(queued().empty());
}

// The downloaded text tables: every ".txt" below VALT/Content/Script is
// loaded by its name through the file sources, so the archive's copy wins,
// after the main table; the demo's language change loads them all again.
TEST_F(DeruzEzuvBridgeTest, DownloadedTextTablesLoadFromTheArchiveByName)
{
    std::string const scripts = mLibrary + "/VALT/Content/Script/";
    // The copies on disk differ from those in the archive on purpose: "From the disk" must never
    // appear, and winter.txt is not even a table here. The files on disk only decide which names
    // are loaded. notes.csv is in both places, so its ending alone keeps it out.
    writeFile(scripts + "extra.txt", "TEXT_ID\tEnglish\tFrench\t\r\nEXTRA_LINE\tFrom the disk\tDu disque\t\r\n");
    writeFile(scripts + "event/winter.txt", "listed here, read from the archive");
    writeFile(scripts + "notes.csv", "TEXT_ID\tEnglish\tFrench\t\r\nNOTES_LINE\tNotes\tNotes\t\r\n");
    mEntries.push_back({"Content/Script/extra.txt",
                        "TEXT_ID\tEnglish\tFrench\t\r\nEXTRA_LINE\tFrom the archive\tDe l'archive\t\r\n", true});
    // This table defines KESSEL_TITLE a second time. The later table wins, so "Winter Kessel"
    // shows that it was loaded after KS.txt.
    mEntries.push_back({"Content/Script/event/winter.txt",
                        "TEXT_ID\tEnglish\tFrench\t\r\nKESSEL_TITLE\tWinter Kessel\tKessel d'hiver\t\r\n", true});
    mEntries.push_back({"Content/Script/notes.csv", "TEXT_ID\tEnglish\tFrench\t\r\nNOTES_LINE\tNotes\tNotes\t\r\n",
                        true});
    writeArchive();
    std::string const log = OstraTest::captureLog([this]() { mBridge->loadDeruzEzuv(); });
    EXPECT_NE(std::string::npos, log.find("loading additional script: extra.txt")) << log;
    EXPECT_EQ("From the archive", Ostra::TextManager::getString("EXTRA_LINE"));
    EXPECT_EQ("Winter Kessel", Ostra::TextManager::getString("KESSEL_TITLE")) << "after the main table";
    EXPECT_EQ(std::string::npos, Ostra::TextManager::getString("NOTES_LINE").find("Notes"));

    Tail tail;
    // The language is set directly and the message sent afterwards, because the tables are loaded
    // again in whatever language is current at that moment.
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_FRENCH_NTSC;
    send(Kessel::GameSettings::kLanguageChangedMessage);
    EXPECT_EQ("De l'archive", Ostra::TextManager::getString("EXTRA_LINE"));
    EXPECT_EQ("Kessel d'hiver", Ostra::TextManager::getString("KESSEL_TITLE"));
    EXPECT_EQ(std::vector<int>{Kessel::GameSettings::kLanguageChangedMessage}, tail.ids) << "others hear it too";
}

// A negative language means the device's own, when the earlier game has it.
TEST_F(DeruzEzuvBridgeTest, WithoutALanguageTheDevicesIsTaken)
{
    struct Case {
        char const* device;
        Ostra::Language expected;
    } const cases[] = {{"fr", Ostra::LANGUAGE_FRENCH_NTSC}, {"xx", Ostra::LANGUAGE_ENGLISH_NTSC}};
    writeArchive();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.device);
        // The negative value has to be set so that the device's language counts at all. "fr" is in
        // the earlier game's list; "xx" is in none and ends in English.
        mBridge->setOstraLanguage(-1);
        mBridge->setDevicePreferredLanguage(c.device);
        mBridge->loadDeruzEzuv();
        EXPECT_EQ(c.expected, Ostra::TextManager::mCurrentLanguage);
        // Each round is a full visit. The stop ends it, and the game's database is opened again
        // for the next start.
        send(DeruzEzuvManager::MID_DemoUnloaded);
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(mGameDatabase, kGameKey));  // the shell's part
    }
}

// Without a delegate the ad requests are still the bridge's: answered, and
// offered to nobody after it.
TEST_F(DeruzEzuvBridgeTest, AdRequestsAreAnsweredWithoutADelegate)
{
    writeArchive();
    mBridge->setDelegate(nullptr);
    mBridge->loadDeruzEzuv();
    // An empty tail shows that both requests were answered although there was nobody to pass them
    // to. The fixture's delegate, replaced by null, must not hear of them either.
    Tail tail;
    send(DeruzEzuvManager::MID_ShowAds);
    send(DeruzEzuvManager::MID_HideAds);
    EXPECT_TRUE(tail.ids.empty());
    EXPECT_TRUE(mDelegate.calls.empty());
}

// Only a level in play is paused when the program goes inactive; the pause
// overlay, the results popup or a menu on top stay as they are.
TEST_F(DeruzEzuvBridgeTest, SuspendingDuringALevelPushesThePauseOverlay)
{
    // An empty screen that carries just an id, so that any of the screens below can be put on top
    // without running the real one.
    struct StandIn : Ostra::GameScreen {
        explicit StandIn(unsigned name) : Ostra::GameScreen(name) {}
        void enter() override {}
        void exit() override {}
        void update(float, bool) override {}
        void draw(int) override {}
    };
    struct StandIns {
        void serve(void* data)
        {
            auto* asked = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
            asked->screen = new StandIn(asked->screenName);
        }
    } standIns;
    writeArchive();
    mBridge->loadDeruzEzuv();
    Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(&standIns, &StandIns::serve), 0);
    struct Case {
        unsigned top;
        std::vector<std::string> queued;
    } const cases[] = {
        {Kessel::SCREEN_PLAY, {"push 5"}},
        {Kessel::SCREEN_MENU_OVERLAY, {}},
        {Kessel::SCREEN_POPUP, {}},
        {Kessel::SCREEN_MAIN_MENU, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.top);
        // The order matters: leftovers go first, then the stack is emptied, the case's screen
        // pushed, committed and taken over by an update. Only then is it on top with an empty
        // queue, so queued() shows nothing but what suspended() adds.
        Ostra::ScreenManager::mPrepList.clear();
        Ostra::ScreenManager::popAllScreens();
        Ostra::ScreenManager::pushScreen(c.top);
        Ostra::ScreenManager::commitScreenChanges();
        Ostra::ScreenManager::update(0.0f);
        ASSERT_EQ(c.top, Ostra::ScreenManager::peekTop()->mName);
        mBridge->suspended();
        EXPECT_EQ(c.queued, queued());
        EXPECT_TRUE(Ostra::ScreenManager::mTransitions.empty());
    }
}

// The archive is mounted ahead of every folder: a name both hold comes from
// the archive.
TEST_F(DeruzEzuvBridgeTest, TheArchiveIsAskedBeforeTheFolders)
{
    OstraTest::TempDir folder;
    folder.write("Script/KS.txt", "TEXT_ID\tEnglish\t\r\nKESSEL_TITLE\tFrom a folder\t\r\n");
    folder.write("Data/textureSettings.xml", "<TextureSettings/>");
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(folder.path(), 0);
    // This makes sure that the folder really serves the name before the start. The later "ZIP"
    // then shows that the archive took precedence, not that it was the only source.
    ASSERT_EQ("FILE_SYSTEM", sourceOf("/Script/KS.txt"));
    writeArchive();
    mBridge->loadDeruzEzuv();
    EXPECT_EQ("ZIP", sourceOf("/Script/KS.txt"));
    EXPECT_EQ("ZIP", sourceOf("/Data/textureSettings.xml"));
    EXPECT_EQ("Kessel", Ostra::TextManager::getString("KESSEL_TITLE"));
    send(DeruzEzuvManager::MID_DemoUnloaded);
    // With the archive gone, the same name comes from the folder again, so the stop removes its
    // own source and leaves the others mounted.
    EXPECT_EQ("FILE_SYSTEM", sourceOf("/Script/KS.txt"));
}

// Message 98: the sound manager's music streams from the extracted track, and
// the database's 99 stays the only one, whatever the sound list holds.
TEST_F(DeruzEzuvBridgeTest, MusicIsRedirectedToTheExtractedTrackAndNo99Follows)
{
    struct First : Ostra::MessageReceiver {
        First() : Ostra::MessageReceiver(63) {}
        bool messageRx(Ostra::Message const& message) override
        {
            count += message.mID == DeruzEzuvManager::MID_DemoDatabaseReady ? 1 : 0;
            return false;
        }
        int count = 0;
    } first;  // registered before the forwarder: hears every 99 the bridge sends
    mEntries.push_back({"Content/Audio/effects.xml", "<SoundList><Sounds/></SoundList>", true});
    writeArchive();
    mBridge->loadDeruzEzuv();
    EXPECT_EQ(1, first.count);

    // The default output is shared by the whole process, so the old value is kept and put back at
    // the end.
    Platform::AudioOutput const output = Platform::AudioSystem::getDefaultOutput();
    Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
    Ostra::SoundManager::teardown();
    std::string list = "/Audio/sounds.xml";
    Ostra::SoundManager::getInstancePtr()->init(list, 16000);
    // This is a reference into the manager's own groups, so the same variable shows the list
    // before and after the messages.
    auto const& groups = Ostra::SoundManager::getInstancePtr()->getMusicGroups();
    ASSERT_EQ(1u, groups.count(0));
    // Before message 98 the track still points at the archive entry. Afterwards it has to be the
    // path of the file extracted into the library.
    ASSERT_EQ(std::vector<std::string>{"Content/Audio/Music/theme.ogg"}, groups.at(0).live);

    // The first list holds no music and the second holds one track. Both must leave the count of
    // 99s at the one sent by the start.
    for (char const* soundList : {"/Audio/effects.xml", "/Audio/sounds.xml"}) {
        Ostra::PropertyList properties;
        properties.setValueForKey("SoundConfigPath", Ostra::Property(soundList));
        send(DeruzEzuvManager::MID_NotifySoundManagerInitialized, properties);
    }
    EXPECT_EQ(std::vector<std::string>{mLibrary + "/Tarrow/Music/theme.ogg"}, groups.at(0).live);
    EXPECT_EQ("OggS: a theme", OstraTest::readWholeFile(mLibrary + "/Tarrow/Music/theme.ogg"));
    EXPECT_EQ(1, first.count);
    Ostra::SoundManager::teardown();
    Platform::AudioSystem::setDefaultOutput(output);
}

}  // namespace

namespace {

// The archive the program offers is made from Content/Kessel by
// tools/make_kessel_demo_archive.py; after any change there the tool must run
// again, or the demo ships yesterday's content.
TEST(DeruzEzuvShippedArchive, HoldsTodaysKesselContent)
{
    std::string const root = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel";
    Ostra::ZipArchiveReader archive(root + "/Demo/DeruzEzuvContent-Final.zip");
    ASSERT_TRUE(archive.isOpen());
    std::set<std::string> expected;
    for (auto const& entry : fs::recursive_directory_iterator(root)) {
        std::string const relative = fs::relative(entry.path(), root).generic_string();
        // Two things are not packed under their own names: the Demo folder, which holds the
        // archive itself, and the database sources beginning with "kessel-demo.". The database
        // goes in under kArchiveDatabaseEntry and is therefore added separately below.
        if (!entry.is_regular_file() || relative.rfind("Demo/", 0) == 0 || relative.rfind("Data/kessel-demo.", 0) == 0) {
            continue;
        }
        expected.insert("Content/" + relative);
    }
    expected.insert(DeruzEzuvManager::kArchiveDatabaseEntry);
    std::vector<std::string> const names = archive.getFilenames();
    // Comparing the full sets catches content missing from the archive as well as entries whose
    // source has since been removed.
    EXPECT_EQ(expected, std::set<std::string>(names.begin(), names.end()))
        << "run tools/make_kessel_demo_archive.py again";
    for (std::string const& name : names) {
        std::string bytes;
        std::string error;
        ASSERT_TRUE(Kessel::DemoArchiveFiles::read(archive, name, bytes, error)) << error;
        // The way back from entry to source: dropping "Content/" turns "Content/Script/KS.txt"
        // into Script/KS.txt below the root, while the database entry maps to kessel-demo.db.
        std::string const source = name == DeruzEzuvManager::kArchiveDatabaseEntry
                                       ? root + "/Data/kessel-demo.db"
                                       : root + "/" + name.substr(std::strlen("Content/"));
        // The comparison is made inside EXPECT_TRUE so that a mismatch prints the entry's name and
        // not the bytes of both files.
        EXPECT_TRUE(bytes == OstraTest::readWholeFile(source)) << name << ": run tools/make_kessel_demo_archive.py again";
    }
}

}  // namespace
