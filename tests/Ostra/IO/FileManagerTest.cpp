/*
 * Exercises the FileManager singleton through fake and real file sources, checking which source
 * answers a request, under which name, and what happens when no source has the file. Requests go
 * in through readFile or fileExists; the manager asks its handlers in priority order, trying
 * tagged name variants on one handler before moving to the next. A handler reports a hit to the
 * manager and then invokes the callback itself, while a miss goes back to the manager together
 * with the callback, so that the search can continue. Collector receives the callbacks and stores
 * copies for the checks. Since the manager, the platform flags and the log severity are shared by
 * the whole process, the fixture sets them before each test and resets them afterwards.
 */
#include "Ostra/IO/FileManager.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FH_ZipFileSystem.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "TestSupport.h"
#include "TestZip.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using namespace Ostra;
using namespace OstraTest;

namespace {

// With these flags a tagged request for "/T/a.png" is tried as "/T/a-TabHD.png", "/T/a-Tab.png",
// "/T/a-HD.png" and finally "/T/a.png", which is where the counts of four names per handler below
// come from.
int const kHighDensityTablet = PlatformManager::DISPLAY_HIGH_DENSITY | PlatformManager::DEVICE_TABLET;

// One answer as a callback saw it; the buffer is copied out and freed, as a
// receiver must.
struct Answer {
    // The name that was finally answered, which may be a tagged variant of the requested one: a
    // request for "/T/a.png" can come back as "/T/a-HD.png".
    std::string path;
    // Tells an empty file from a miss: both have length 0, but the empty file still comes with a
    // non-null buffer.
    bool hasBuffer = false;
    std::string bytes;
    unsigned long length = 0;
    bool exists = false;
    // Where the source found the file, in that source's own terms: a full disk path for the folder
    // source, the entry name for the zip source.
    std::string actualPath;
    std::string handlerName;
    std::string userTag;
};

// Turns callbacks into stored answers. The callbacks are bound to the plain this pointer, so a
// Collector has to stay alive and in place until its requests are answered, which matters most
// with DeferredHandler.
struct Collector {
    std::vector<Answer> answers;
    // Optional hook that runs inside the callback, after the answer is stored; it lets a test
    // issue new requests while the manager is still answering one.
    std::function<void(Answer const&)> onAnswer;

    // The data pointer is untyped, so this must only be handed to read requests; an existence
    // answer would be cast to the wrong structure.
    void onRead(void* data)
    {
        auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
        Answer a;
        a.path = params->path;
        a.hasBuffer = params->buffer != nullptr;
        // A miss carries a null buffer, which must not reach assign. The explicit length keeps
        // zero bytes in the data, since the buffer has no terminator to rely on.
        a.bytes.assign(params->buffer ? params->buffer : "", params->buffer ? params->length : 0);
        a.length = params->length;
        a.actualPath = params->actualPath;
        a.handlerName = params->handlerName;
        // The key is checked first because requests may carry no tag; an empty userTag then stands
        // for user data that got lost on the way.
        a.userTag = params->userData.keyExists("tag") ? params->userData["tag"].asString() : "";
        // The receiver owns the buffer, so it is released here, after the bytes are copied; the
        // handlers allocate it with new[], which calls for the array form of delete.
        delete[] params->buffer;
        _record(a);
    }

    // Leaves hasBuffer, bytes and length at their defaults, so that expectNotFound can check
    // existence answers and read answers alike.
    void onExists(void* data)
    {
        auto* params = static_cast<FileManager::FileExistsCallbackParameters*>(data);
        Answer a;
        a.path = params->path;
        a.exists = params->exists;
        a.actualPath = params->actualPath;
        a.handlerName = params->handlerName;
        a.userTag = params->userData.keyExists("tag") ? params->userData["tag"].asString() : "";
        _record(a);
    }

    SharedPtr<Callback> reads() { return makeCallback(this, &Collector::onRead); }
    SharedPtr<Callback> exists() { return makeCallback(this, &Collector::onExists); }

    // Checks that exactly one answer arrived and returns it. The size check does not stop the
    // test, so with no answers a static empty Answer is returned, which keeps the reference valid
    // and lets the later checks fail normally.
    Answer const& only() const
    {
        EXPECT_EQ(answers.size(), 1u);
        static Answer const none;
        return answers.empty() ? none : answers.front();
    }

private:
    // Stores before calling the hook, so outer answers come first in the list when the hook starts
    // further requests. The hook receives the caller's local Answer and not the vector element, so
    // growth of the vector during nested answers cannot invalidate it.
    void _record(Answer const& a)
    {
        answers.push_back(a);
        if (onAnswer) {
            onAnswer(a);
        }
    }
};

// A synchronous in-memory source that records every name it is asked for.
class MemoryHandler : public FileHandler {
public:
    // Several handlers can share one order vector, which then shows how their requests interleave;
    // the vector is not owned and must outlive the handler's use.
    MemoryHandler(std::string name, std::vector<std::string>* order = nullptr) : mName(std::move(name)), mOrder(order) {}

    // Shows the contract for a synchronous handler. On a miss it gives the callback and user data
    // back through _existFail and leaves the rest to the manager, which may call this same handler
    // again with the next tagged name before _existFail returns.
    void fileExists(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override
    {
        _note(name);
        if (!mFiles.count(name)) {
            FileManager::getInstancePtr()->_existFail(name, this, callback, userData);
            return;
        }
        // The manager is told of the hit before the callback runs, so its own record of the
        // request is dealt with by the time the callback can issue new ones.
        FileManager::getInstancePtr()->_existSuccess(name, this);
        FileManager::FileExistsCallbackParameters params = {name, true, "mem:" + name, mName, userData};
        callback->invoke(&params);
    }

    // Same contract as fileExists: a miss is passed to _readFail without invoking the callback,
    // because a later name or handler may still succeed and the requester expects one final
    // answer.
    void readFile(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override
    {
        _note(name);
        auto found = mFiles.find(name);
        if (found == mFiles.end()) {
            FileManager::getInstancePtr()->_readFail(name, this, callback, userData);
            return;
        }
        // Ownership passes to the callback's receiver. For an empty file new char[0] still yields
        // a non-null pointer, so the answer counts as a hit of length 0.
        char* buffer = new char[found->second.size()];
        found->second.copy(buffer, found->second.size());
        FileManager::getInstancePtr()->_readSuccess(name, this);
        FileManager::ReadFileCallbackParameters params = {name, buffer, found->second.size(), "mem:" + name, mName,
                                                          userData};
        callback->invoke(&params);
    }

    std::string getName() override { return mName; }

    std::map<std::string, std::string> mFiles;
    std::vector<std::string> mAsked;

private:
    void _note(std::string const& name)
    {
        // Recorded before the lookup, so misses show up as well as hits. The shared list gets the
        // handler name in front, as in "FIRST:/T/a.png".
        mAsked.push_back(name);
        if (mOrder) {
            mOrder->push_back(mName + ":" + name);
        }
    }

    std::string mName;
    std::vector<std::string>* mOrder;
};

// The folder source, recording the names it is asked for.
class RecordingFolder : public FH_StandardFileSystem {
public:
    // Only reads are recorded; existence requests go straight to the base class and leave no entry
    // in mAsked.
    void readFile(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override
    {
        mAsked.push_back(name);
        FH_StandardFileSystem::readFile(name, callback, userData);
    }
    std::vector<std::string> mAsked;
};

// An asynchronous source: it keeps each request and answers only on pump().
class DeferredHandler : public FileHandler {
public:
    // Everything needed to answer after the original call has returned; the shared pointer keeps
    // the callback object alive in the meantime.
    struct Request {
        // True for a read, false for an existence question. Both kinds share one queue, so they
        // are answered in the order they were asked.
        bool read;
        std::string name;
        SharedPtr<Callback> callback;
        PropertyList userData;  // a copy: the caller's may be gone by the answer
    };

    void fileExists(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override
    {
        mAsked.push_back(name);
        mQueue.push_back({false, name, callback, userData});
    }
    void readFile(std::string const& name, SharedPtr<Callback> callback, PropertyList const& userData) override
    {
        mAsked.push_back(name);
        mQueue.push_back({true, name, callback, userData});
    }
    std::string getName() override { return "DEFERRED"; }
    // A single handler returning false makes everySourceAnswersAtOnce false for the whole manager.
    bool answersAtOnce() const override { return false; }

    // Answers every request queued so far; requests made while answering wait
    // for the next pump.
    void pump()
    {
        std::vector<Request> batch;
        // The queue is emptied into a local before answering because _readFail and _existFail can
        // call straight back into this handler with the next tagged name. That pushes onto mQueue,
        // and iterating over mQueue itself would then use invalidated iterators.
        batch.swap(mQueue);
        FileManager* manager = FileManager::getInstancePtr();
        for (Request const& r : batch) {
            auto found = mFiles.find(r.name);
            if (found == mFiles.end()) {
                // The kind of request decides which failure path is used, since the manager keeps
                // reads and existence questions apart.
                if (r.read) {
                    manager->_readFail(r.name, this, r.callback, r.userData);
                } else {
                    manager->_existFail(r.name, this, r.callback, r.userData);
                }
            } else if (r.read) {
                char* buffer = new char[found->second.size()];
                found->second.copy(buffer, found->second.size());
                // Same order as in MemoryHandler: allocate, report the hit, then invoke the
                // callback, which takes over the buffer.
                manager->_readSuccess(r.name, this);
                FileManager::ReadFileCallbackParameters params = {r.name, buffer, found->second.size(), r.name,
                                                                  getName(), r.userData};
                r.callback->invoke(&params);
            } else {
                manager->_existSuccess(r.name, this);
                FileManager::FileExistsCallbackParameters params = {r.name, true, r.name, getName(), r.userData};
                r.callback->invoke(&params);
            }
        }
    }

    std::map<std::string, std::string> mFiles;
    std::vector<std::string> mAsked;
    std::vector<Request> mQueue;
};

// Every test starts from a manager with no handlers at all and a phone of
// standard density (no tags), and leaves it that way.
class FileManagerTest : public ::testing::Test {
protected:
    // Saves the severity so that TearDown can restore it, and raises the threshold to errors,
    // which keeps routine tracing out of captured output. The flags are cleared before the manager
    // is reset, so the fresh one starts without tags.
    void SetUp() override
    {
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        setPlatformFlags(0);
        FileManager::resetForTests();
        mManager = FileManager::getInstancePtr();
        // Only the registration goes away; tests that want the folder source add mDefaultHandler
        // again themselves. Without this step it would take part in tests that count the requests
        // to each handler.
        mManager->removeFileHandler(mManager->mDefaultHandler);
        // Each answer should bring this value back, which proves that the user data survives
        // hand-overs between names and handlers.
        mUserData.setValueForKey("tag", Property("mine"));
    }

    // Handlers are mostly locals of the test body and are already destroyed at this point, while
    // the manager may still hold pointers to them. So nothing here may request a file before the
    // reset.
    void TearDown() override
    {
        setPlatformFlags(0);
        FileManager::resetForTests();
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Replaces the whole flag set instead of adding to it. Changing the flags alone is not enough:
    // the manager has to be told to work out its tag list again.
    void setPlatformFlags(int flags)
    {
        PlatformManager::getInstancePtr()->mPlatformFlags = flags;
        FileManager::getInstancePtr()->updatePlatformTags();
    }

    FileManager* mManager = nullptr;
    Collector mCollector;
    PropertyList mUserData;
    TempDir mDir;
    int mSeverity = 0;
};

// Works for reads and existence questions, because the fields that do not apply keep their miss
// values. It expects the request to have carried mUserData, and lastTried is the untagged name,
// since that variant is tried last.
void expectNotFound(Answer const& a, std::string const& lastTried)
{
    EXPECT_EQ(a.path, lastTried);
    EXPECT_FALSE(a.hasBuffer);
    EXPECT_EQ(a.length, 0u);
    EXPECT_FALSE(a.exists);
    EXPECT_EQ(a.actualPath, lastTried);
    EXPECT_EQ(a.handlerName, "NOT_FOUND");
    EXPECT_EQ(a.userTag, "mine");
}

TEST_F(FileManagerTest, TaggedVariantIsFoundThroughTheTagOrder)
{
    // The two additional bits do not change the variants: the names asked for below follow the
    // same order as with kHighDensityTablet alone.
    setPlatformFlags(kHighDensityTablet | 32 | 1024);
    RecordingFolder folder;
    folder.addBasePath(mDir.path(), 0);
    mDir.write("T/a-HD.png", "hd bytes");
    mDir.write("T/a.png", "plain bytes");
    mManager->addFileHandler(0, &folder);

    mManager->readFile("/T/a.png", mCollector.reads(), mUserData, FileManager::PP_USE_TAGS);

    // The search stops at the first variant that exists, so "/T/a.png" is not asked for although
    // the file is there.
    EXPECT_EQ(folder.mAsked, (std::vector<std::string>{"/T/a-TabHD.png", "/T/a-Tab.png", "/T/a-HD.png"}));
    Answer const& a = mCollector.only();
    EXPECT_EQ(a.path, "/T/a-HD.png");
    EXPECT_EQ(a.bytes, "hd bytes");
    EXPECT_EQ(a.actualPath, mDir.path() + "/T/a-HD.png");
    EXPECT_EQ(a.handlerName, "FILE_SYSTEM");
    EXPECT_EQ(a.userTag, "mine");
}

// The search runs through all names on one handler before the next handler is asked. Even an
// untagged file in an earlier source therefore wins over a tagged one in a later source.
TEST_F(FileManagerTest, TagsAreTriedPerHandlerBeforeTheNextHandler)
{
    setPlatformFlags(kHighDensityTablet);
    std::vector<std::string> order;
    MemoryHandler first("FIRST", &order), second("SECOND", &order);
    second.mFiles["/T/a.png"] = "x";
    mManager->addFileHandler(1, &first);
    mManager->addFileHandler(2, &second);

    mManager->readFile("/T/a.png", mCollector.reads(), mUserData, FileManager::PP_USE_TAGS);

    EXPECT_EQ(order, (std::vector<std::string>{
                         "FIRST:/T/a-TabHD.png", "FIRST:/T/a-Tab.png", "FIRST:/T/a-HD.png", "FIRST:/T/a.png",
                         "SECOND:/T/a-TabHD.png", "SECOND:/T/a-Tab.png", "SECOND:/T/a-HD.png", "SECOND:/T/a.png"}));
    EXPECT_EQ(mCollector.only().handlerName, "SECOND");
    EXPECT_EQ(mCollector.only().path, "/T/a.png");
}

TEST_F(FileManagerTest, NoTagsPolicyAsksEachHandlerOnceThenAnswersNotFound)
{
    // Tags are active on purpose: it is the policy argument, not a lack of tags, that limits each
    // handler to one name.
    setPlatformFlags(kHighDensityTablet);
    MemoryHandler first("FIRST"), second("SECOND");
    mManager->addFileHandler(1, &first);
    mManager->addFileHandler(2, &second);

    mManager->readFile("/T/a.png", mCollector.reads(), mUserData, FileManager::PP_NO_TAGS);

    EXPECT_EQ(first.mAsked, std::vector<std::string>{"/T/a.png"});
    EXPECT_EQ(second.mAsked, std::vector<std::string>{"/T/a.png"});
    expectNotFound(mCollector.only(), "/T/a.png");
}

TEST_F(FileManagerTest, MissEverywhereAnswersOnceWithTheLastTriedName)
{
    setPlatformFlags(kHighDensityTablet);
    MemoryHandler first("FIRST"), second("SECOND");
    mManager->addFileHandler(1, &first);
    mManager->addFileHandler(2, &second);

    // No policy is passed here, and the default turns out to use tags for this extension: four
    // names per handler.
    mManager->readFile("/T/a.png", mCollector.reads(), mUserData);
    expectNotFound(mCollector.only(), "/T/a.png");
    EXPECT_EQ(first.mAsked.size(), 4u);
    EXPECT_EQ(second.mAsked.size(), 4u);

    // The same for existence.
    Collector exists;
    // Goes through the same two handlers, so their counts add up: 4 names from the read plus 4
    // from this question make 8 for the first handler.
    mManager->fileExists("/T/a.png", exists.exists(), mUserData);
    expectNotFound(exists.only(), "/T/a.png");
    EXPECT_EQ(first.mAsked.size(), 8u);
}

// What the manager traces on the way: each hand-over to the next source, the
// final miss, and a hit.
TEST_F(FileManagerTest, HandOversMissesAndHitsAreTraced)
{
    MemoryHandler first("FIRST"), second("SECOND");
    second.mFiles["/here.txt"] = "x";
    mManager->addFileHandler(1, &first);
    mManager->addFileHandler(2, &second);
    // Raised only after the handlers are registered and lowered again right after the capture, so
    // the exact comparison covers the three requests and nothing else.
    Logger::mMinimalSeverityToLog = Logger::SV_VERBOSE;
    Collector reads, exists, found;
    std::string const log = captureStderr([&] {
        mManager->readFile("/gone.txt", reads.reads(), mUserData, FileManager::PP_NO_TAGS);
        mManager->fileExists("/gone.txt", exists.exists(), mUserData, FileManager::PP_NO_TAGS);
        mManager->readFile("/here.txt", found.reads(), mUserData, FileManager::PP_NO_TAGS);
    });
    Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
    // With two handlers and no tags, a name missing everywhere gives one hand-over line and one
    // final line. The request for "/here.txt" misses in FIRST, hence one more hand-over before the
    // success line.
    EXPECT_EQ(log,
              "[Ostra] DEBUG:FileManager::_readFail - trying next handler\n"
              "[Ostra] DEBUG:FileManager::_readFail - complete fail [/gone.txt]\n"
              "[Ostra] DEBUG:FileManager::_existFail - trying next handler...\n"
              "[Ostra] DEBUG:FileManager::_existFail - total failure...\n"
              "[Ostra] DEBUG:FileManager::_readFail - trying next handler\n"
              "[Ostra] INFO:_readSuccess('/here.txt')\n");
    expectNotFound(reads.only(), "/gone.txt");
    expectNotFound(exists.only(), "/gone.txt");
    EXPECT_EQ(found.only().bytes, "x");
}

TEST_F(FileManagerTest, PriorityOrderAndRegistrationOrderAmongEquals)
{
    std::vector<std::string> order;
    MemoryHandler late("LATE", &order), early("EARLY", &order), equalA("EQUAL_A", &order), equalB("EQUAL_B", &order);
    equalB.mFiles["/f.txt"] = "b";
    equalA.mFiles["/g.txt"] = "a";
    equalB.mFiles["/g.txt"] = "b";
    // Added out of priority order on purpose, so insertion order alone cannot produce the expected
    // result. Lower numbers are asked first: 1, then the two at 5 in the order they were added,
    // then 9.
    mManager->addFileHandler(9, &late);
    mManager->addFileHandler(5, &equalA);
    mManager->addFileHandler(1, &early);
    mManager->addFileHandler(5, &equalB);

    mManager->readFile("/f.txt", mCollector.reads(), mUserData);
    // LATE does not appear because EQUAL_B has the file, and a hit ends the search.
    EXPECT_EQ(order, (std::vector<std::string>{"EARLY:/f.txt", "EQUAL_A:/f.txt", "EQUAL_B:/f.txt"}));
    EXPECT_EQ(mCollector.only().handlerName, "EQUAL_B");

    // When both of the equal pair have the file, the one added first answers.
    Collector second;
    mManager->readFile("/g.txt", second.reads(), mUserData);
    EXPECT_EQ(second.only().handlerName, "EQUAL_A");
}

// Pins down that for a .wav name the tags are skipped on the first handler only: it gets one
// request, while the second gets all four variants, even though the policy asks for tags.
TEST_F(FileManagerTest, IgnoredExtensionSkipsTagsOnlyWithTheFirstHandler)
{
    setPlatformFlags(kHighDensityTablet);
    MemoryHandler first("FIRST"), second("SECOND");
    mManager->addFileHandler(1, &first);
    mManager->addFileHandler(2, &second);

    mManager->readFile("/Sounds/x.wav", mCollector.reads(), mUserData, FileManager::PP_USE_TAGS);

    EXPECT_EQ(first.mAsked, std::vector<std::string>{"/Sounds/x.wav"});
    EXPECT_EQ(second.mAsked, (std::vector<std::string>{"/Sounds/x-TabHD.wav", "/Sounds/x-Tab.wav",
                                                       "/Sounds/x-HD.wav", "/Sounds/x.wav"}));
    expectNotFound(mCollector.only(), "/Sounds/x.wav");
}

TEST_F(FileManagerTest, BasePathsAreTriedByAscendingKey)
{
    FH_StandardFileSystem* folder = mManager->mDefaultHandler;
    mManager->addFileHandler(FileManager::DEFAULT_HANDLER_PRIORITY, folder);
    // The keys run against the order of the calls: the folder added second has key 0 and so is
    // searched first.
    folder->addBasePath(mDir.path() + "/app/Content", 1);
    folder->addBasePath(mDir.path() + "/docs/Content", 0);
    mDir.write("app/Content/T/a.png", "from app");
    mDir.write("docs/Content/T/a.png", "from docs");
    mDir.write("app/Content/T/only-app.png", "app only");

    mManager->readFile("/T/a.png", mCollector.reads(), mUserData);
    EXPECT_EQ(mCollector.only().bytes, "from docs");
    EXPECT_EQ(mCollector.only().actualPath, mDir.path() + "/docs/Content/T/a.png");

    Collector onlyApp;
    // Missing under the docs folder, so the source goes on to its next base path before it reports
    // a miss to the manager.
    mManager->readFile("/T/only-app.png", onlyApp.reads(), mUserData);
    EXPECT_EQ(onlyApp.only().bytes, "app only");

    // A full path opens as it is, before any base path.
    Collector full;
    mManager->readFile(mDir.path() + "/app/Content/T/a.png", full.reads(), mUserData);
    EXPECT_EQ(full.only().bytes, "from app");

    Collector exists;
    mManager->fileExists("/T/a.png", exists.exists(), mUserData);
    EXPECT_TRUE(exists.only().exists);
    EXPECT_EQ(exists.only().actualPath, mDir.path() + "/docs/Content/T/a.png");
    EXPECT_EQ(exists.only().handlerName, "FILE_SYSTEM");
}

TEST_F(FileManagerTest, AWithheldFolderIsNeverTakenFromItsBase)
{
    FH_StandardFileSystem* folder = mManager->mDefaultHandler;
    mManager->addFileHandler(FileManager::DEFAULT_HANDLER_PRIORITY, folder);
    // The third argument lists folders that this base must not serve. The file contents tell the
    // two bases apart: "downloaded" comes from docs, "shipped" from app.
    folder->addBasePath(mDir.path() + "/docs/Content", 0, {"/Data/Scripts/"});
    folder->addBasePath(mDir.path() + "/app/Content", 1);
    mDir.write("docs/Content/Data/Scripts/step.sql", "downloaded");
    mDir.write("app/Content/Data/Scripts/step.sql", "shipped");
    mDir.write("docs/Content/Data/Scripts/extra.sql", "downloaded only");
    mDir.write("docs/Content/Data/other.txt", "downloaded");

    // Spelled any way, a name inside the folder comes only from the other base.
    for (char const* name :
         {"/Data/Scripts/step.sql", "//Data/./Scripts/step.sql", "/Data/Scripts/../Scripts/step.sql"}) {
        // All three spellings resolve to /Data/Scripts/step.sql. A check on the raw text would let
        // the second one past the withheld prefix, and docs would then win through its lower key.
        Collector read;
        mManager->readFile(name, read.reads(), mUserData);
        EXPECT_EQ(read.only().bytes, "shipped") << name;
    }
    // This file exists only in the withheld folder, so the result has to be a miss, not a fallback
    // to the docs copy.
    Collector missing;
    mManager->readFile("/Data/Scripts/extra.sql", missing.reads(), mUserData);
    EXPECT_FALSE(missing.only().hasBuffer);
    Collector exists;
    mManager->fileExists("/Data/Scripts/extra.sql", exists.exists(), mUserData);
    EXPECT_FALSE(exists.only().exists);

    // Everything else still prefers the first base.
    Collector other;
    mManager->readFile("/Data/other.txt", other.reads(), mUserData);
    EXPECT_EQ(other.only().bytes, "downloaded");
}

TEST_F(FileManagerTest, EmptyFileIsAZeroLengthSuccessAndFoldersAreNotFiles)
{
    FH_StandardFileSystem* folder = mManager->mDefaultHandler;
    mManager->addFileHandler(FileManager::DEFAULT_HANDLER_PRIORITY, folder);
    // The trailing slash is needed because the names below have none in front; tests that use a
    // base without it ask for names starting with a slash.
    folder->addBasePath(mDir.path() + "/", 0);
    mDir.write("empty.txt", "");
    // Creates a directory whose name looks like an image file, so that a request for "dir.png"
    // hits something that exists but is not a file.
    mDir.write("dir.png/inside.txt", "x");

    mManager->readFile("empty.txt", mCollector.reads(), mUserData);
    // The non-null buffer is what marks an empty file as found; the length alone would look the
    // same as a miss.
    EXPECT_TRUE(mCollector.only().hasBuffer);
    EXPECT_EQ(mCollector.only().length, 0u);
    EXPECT_EQ(mCollector.only().handlerName, "FILE_SYSTEM");

    Collector folderRead;
    mManager->readFile("dir.png", folderRead.reads(), mUserData);
    expectNotFound(folderRead.only(), "dir.png");
}

TEST_F(FileManagerTest, NamesThatClimbOutOfTheirFolderAreRefused)
{
    FH_StandardFileSystem* folder = mManager->mDefaultHandler;
    mManager->addFileHandler(FileManager::DEFAULT_HANDLER_PRIORITY, folder);
    folder->addBasePath(mDir.path() + "/base/", 0);
    // Each refused name below would reach this file through the base path.
    mDir.write("x", "outside");
    mDir.write("base/a/c", "inside");
    // Makes base/a/b a real directory, so that names passing through it and back out again lead
    // somewhere on the disk.
    mDir.write("base/a/b/keep", "");

    // Each name steps up more often than it has stepped down: "a/b/../../../x" goes down two and
    // up three, ending one level above the base. The last one needs the explicit length of 15, as
    // the constructor would otherwise stop at the zero byte and keep just "a/b".
    std::string const refused[] = {"/a/../../x", "../x", "a/../../x", "a/b/../../../x", "/../x",
                                   std::string("a/b\0/../../../x", 15)};
    for (std::string const& name : refused) {
        SCOPED_TRACE(name);
        Collector reads, exists;
        std::string log = captureStderr([&] {
            mManager->readFile(name, reads.reads(), mUserData);
            mManager->fileExists(name, exists.exists(), mUserData);
        });
        expectNotFound(reads.only(), name);
        expectNotFound(exists.only(), name);
        // A refusal is logged as an error, unlike an ordinary miss, whose trace lines are debug
        // messages and stay hidden at this severity.
        EXPECT_NE(log.find("ERROR"), std::string::npos);
    }

    // These also contain "..", but stay within the base: "a/./b/../../a/c" goes down two, up two
    // and down two again, ending at a/c.
    for (char const* name : {"/a/b/../c", "a/./b/../../a/c"}) {
        SCOPED_TRACE(name);
        Collector reads;
        mManager->readFile(name, reads.reads(), mUserData);
        EXPECT_EQ(reads.only().bytes, "inside");
    }
}

TEST_F(FileManagerTest, DeferredHandlerAnswersLaterAndPassesMissesOn)
{
    DeferredHandler deferred;
    MemoryHandler behind("BEHIND");
    deferred.mFiles["/hit.txt"] = "late";
    behind.mFiles["/miss.txt"] = "from behind";
    mManager->addFileHandler(1, &behind);
    // Checked before and after adding the deferred handler, to show that its answersAtOnce result
    // alone changes the outcome.
    EXPECT_TRUE(mManager->everySourceAnswersAtOnce());
    mManager->addFileHandler(0, &deferred);
    EXPECT_FALSE(mManager->everySourceAnswersAtOnce());

    mManager->readFile("/hit.txt", mCollector.reads(), mUserData);
    mManager->readFile("/miss.txt", mCollector.reads(), mUserData);
    Collector exists;
    {
        // Destroyed before pump runs, so the tag checked at the end can only come from a copy
        // taken along with the request.
        PropertyList shortLived;
        shortLived.setValueForKey("tag", Property("mine"));
        mManager->fileExists("/hit.txt", exists.exists(), shortLived);
    }
    EXPECT_TRUE(mCollector.answers.empty());
    EXPECT_TRUE(exists.answers.empty());

    // One round is enough: no tags are set, and the miss is handed to BEHIND, which answers within
    // the same _readFail call.
    deferred.pump();

    ASSERT_EQ(mCollector.answers.size(), 2u);
    EXPECT_EQ(mCollector.answers[0].handlerName, "DEFERRED");
    EXPECT_EQ(mCollector.answers[0].bytes, "late");
    EXPECT_EQ(mCollector.answers[1].handlerName, "BEHIND");
    EXPECT_EQ(mCollector.answers[1].bytes, "from behind");
    EXPECT_EQ(mCollector.answers[1].userTag, "mine");
    // The hit on "/hit.txt" ended its search at the first source, so only the missed name got
    // through to the second.
    EXPECT_EQ(behind.mAsked, std::vector<std::string>{"/miss.txt"});
    ASSERT_EQ(exists.answers.size(), 1u);
    EXPECT_TRUE(exists.answers[0].exists);
    EXPECT_EQ(exists.answers[0].userTag, "mine");
}

// Two reads of one name in flight at once, both missed by a late source:
// each goes on to the next source and both are answered there.
TEST_F(FileManagerTest, TwoReadsOfOneNameMissedLaterBothReachTheNextSource)
{
    DeferredHandler deferred;
    MemoryHandler behind("BEHIND");
    behind.mFiles["/shared.hs"] = "definition";
    mManager->addFileHandler(0, &deferred);
    mManager->addFileHandler(1, &behind);

    mManager->readFile("/shared.hs", mCollector.reads(), mUserData);
    mManager->readFile("/shared.hs", mCollector.reads(), mUserData);
    // Both misses arrive under the same name, so the manager has to keep one pending entry per
    // request; ending the first search must not end the second.
    deferred.pump();

    ASSERT_EQ(mCollector.answers.size(), 2u);
    for (auto const& answer : mCollector.answers) {
        EXPECT_EQ(answer.handlerName, "BEHIND");
        EXPECT_EQ(answer.bytes, "definition");
    }

    // The same for two existence questions.
    Collector exists;
    mManager->fileExists("/shared.hs", exists.exists(), mUserData);
    mManager->fileExists("/shared.hs", exists.exists(), mUserData);
    deferred.pump();
    ASSERT_EQ(exists.answers.size(), 2u);
    for (auto const& answer : exists.answers) {
        EXPECT_TRUE(answer.exists);
        EXPECT_EQ(answer.handlerName, "BEHIND");
    }
}

// A source removed while it holds a request is still asked for the remaining
// tags; then the request ends without reaching the source after it.
TEST_F(FileManagerTest, HandlerRemovedWhileARequestIsPendingFinishesItsTagsThenEndsIt)
{
    setPlatformFlags(kHighDensityTablet);
    DeferredHandler deferred;
    MemoryHandler behind("BEHIND");
    behind.mFiles["/T/a.png"] = "unused";
    mManager->addFileHandler(0, &deferred);
    mManager->addFileHandler(1, &behind);

    mManager->readFile("/T/a.png", mCollector.reads(), mUserData);
    Collector exists;
    mManager->fileExists("/T/a.png", exists.exists(), mUserData);
    // Both requests already sit in the handler's queue and will still be answered; removal only
    // affects where the manager looks next.
    mManager->removeFileHandler(&deferred);
    // Each round answers a read and an existence question, and each miss queues the next variant.
    // After four rounds the variants run out, nothing new is queued and the loop ends.
    while (!deferred.mQueue.empty()) {
        deferred.pump();
    }

    // Names come in pairs because the read and the existence question move through the variants in
    // step.
    EXPECT_EQ(deferred.mAsked, (std::vector<std::string>{"/T/a-TabHD.png", "/T/a-TabHD.png", "/T/a-Tab.png",
                                                         "/T/a-Tab.png", "/T/a-HD.png", "/T/a-HD.png", "/T/a.png",
                                                         "/T/a.png"}));
    EXPECT_TRUE(behind.mAsked.empty());
    expectNotFound(mCollector.only(), "/T/a.png");
    expectNotFound(exists.only(), "/T/a.png");
}

// A read miss for a name not pending still answers; an existence miss for one
// is a programming error.
TEST_F(FileManagerTest, ReadMissForANameNotPendingAnswersNotFound)
{
    MemoryHandler handler("H");
    mManager->addFileHandler(0, &handler);

    // Calls the failure path directly, with no request before it. The manager answers the callback
    // at once and does not start a search, so the handler is not asked.
    mManager->_readFail("/never/asked.txt", &handler, mCollector.reads(), mUserData);
    expectNotFound(mCollector.only(), "/never/asked.txt");
    EXPECT_TRUE(handler.mAsked.empty());
}

using FileManagerDeathTest = FileManagerTest;

// The statement runs in a child process, so the assertion leaves this process and its manager
// intact. The test depends on assertions being active in the build.
TEST_F(FileManagerDeathTest, ExistenceMissForANameNotPendingAsserts)
{
    MemoryHandler handler("H");
    mManager->addFileHandler(0, &handler);
    EXPECT_DEATH(mManager->_existFail("/never/asked.txt", &handler, mCollector.exists(), mUserData),
                 "r_it != mPendingExists.end");
}

TEST_F(FileManagerTest, NoHandlerAnswersNotFoundAndRemovalTakesTheFirstRegistration)
{
    mManager->readFile("/a.txt", mCollector.reads(), mUserData);
    expectNotFound(mCollector.only(), "/a.txt");

    std::vector<std::string> order;
    MemoryHandler a("A", &order), b("B", &order);
    mManager->addFileHandler(0, &a);
    mManager->addFileHandler(1, &b);
    mManager->addFileHandler(2, &a);
    // The same handler is registered at 0 and at 2, and one removal takes only the entry at 0.
    // That leaves B at 1 and A at 2, so B is asked before A.
    mManager->removeFileHandler(&a);

    Collector exists;
    mManager->fileExists("/a.txt", exists.exists(), mUserData);
    expectNotFound(exists.only(), "/a.txt");
    EXPECT_EQ(order, (std::vector<std::string>{"B:/a.txt", "A:/a.txt"}));

    // Removing what is not registered changes nothing.
    MemoryHandler stranger("S");
    mManager->removeFileHandler(&stranger);
    // The first of these two calls removes the remaining registration of A; the second finds none
    // and must do nothing.
    mManager->removeFileHandler(&a);
    mManager->removeFileHandler(&a);
    mManager->removeFileHandler(&b);
}

TEST_F(FileManagerTest, AFreshManagerAsksItsFolderSourceAtTheDefaultPriority)
{
    FileManager::resetForTests();  // as made: the folder source registered, no base paths
    MemoryHandler before("BEFORE"), after("AFTER"), alongside("ALONGSIDE");
    before.mFiles["/T/a.txt"] = "early";
    after.mFiles["/T/b.txt"] = "late";
    alongside.mFiles["/T/b.txt"] = "same priority, later";
    mManager->addFileHandler(FileManager::DEFAULT_HANDLER_PRIORITY - 1, &before);
    mManager->addFileHandler(FileManager::DEFAULT_HANDLER_PRIORITY + 1, &after);
    mManager->addFileHandler(FileManager::DEFAULT_HANDLER_PRIORITY, &alongside);
    mDir.write("T/a.txt", "folder a");
    mDir.write("T/b.txt", "folder b");

    // No base paths yet: the folder source opens names as given only, and misses.
    mManager->readFile("/T/b.txt", mCollector.reads(), mUserData);
    EXPECT_EQ(mCollector.only().handlerName, "ALONGSIDE");
    EXPECT_EQ(mCollector.only().bytes, "same priority, later");
    EXPECT_TRUE(after.mAsked.empty());

    // With a base path it answers before what was registered after it.
    mManager->mDefaultHandler->addBasePath(mDir.path(), 1);
    Collector a, b;
    mManager->readFile("/T/a.txt", a.reads(), mUserData);
    mManager->readFile("/T/b.txt", b.reads(), mUserData);
    EXPECT_EQ(a.only().handlerName, "BEFORE");
    EXPECT_EQ(b.only().handlerName, "FILE_SYSTEM");
    EXPECT_EQ(b.only().bytes, "folder b");
    // This single entry is from the first read; once the folder source had a base path, it
    // answered before ALONGSIDE was reached.
    EXPECT_EQ(alongside.mAsked, std::vector<std::string>{"/T/b.txt"});
    EXPECT_TRUE(after.mAsked.empty());
}

// Without a callback the sources are still asked: a miss ends silently, a hit
// is a programming error.
TEST_F(FileManagerTest, RequestsWithoutACallbackMissSilently)
{
    RecordingFolder folder;
    folder.addBasePath(mDir.path(), 0);
    mDir.write("here.txt", "x");
    mManager->addFileHandler(0, &folder);

    mManager->readFile("/absent.txt", SharedPtr<Callback>(), mUserData);
    mManager->fileExists("/absent.txt", SharedPtr<Callback>(), mUserData);
    // One entry for two requests, because RecordingFolder records reads only.
    EXPECT_EQ(folder.mAsked, std::vector<std::string>{"/absent.txt"});

    mManager->readFile("/here.txt", mCollector.reads(), mUserData);
    EXPECT_EQ(mCollector.only().bytes, "x");
    mManager->removeFileHandler(&folder);
}

// A source that finds the file invokes the callback without testing it, and the null shared
// pointer asserts on that access. Both statements run in child processes, so the second one starts
// from the same state as the first.
TEST_F(FileManagerDeathTest, AHitWithoutACallbackAsserts)
{
    FH_StandardFileSystem folder;
    folder.addBasePath(mDir.path(), 0);
    mDir.write("here.txt", "x");
    mManager->addFileHandler(0, &folder);
    EXPECT_DEATH(mManager->readFile("/here.txt", SharedPtr<Callback>(), mUserData), "mResource != 0");
    EXPECT_DEATH(mManager->fileExists("/here.txt", SharedPtr<Callback>(), mUserData), "mResource != 0");
    mManager->removeFileHandler(&folder);
}

TEST_F(FileManagerTest, CallbackMayStartAnotherRead)
{
    FH_StandardFileSystem* folder = mManager->mDefaultHandler;
    mManager->addFileHandler(FileManager::DEFAULT_HANDLER_PRIORITY, folder);
    folder->addBasePath(mDir.path(), 0);
    mDir.write("first.txt", "one");
    mDir.write("second.txt", "two");

    // Nested answers go to a second Collector without a hook. Sending them to mCollector would
    // trigger the hook again for "/first.txt" and recurse without end.
    Collector inner;
    mCollector.onAnswer = [&](Answer const& a) {
        if (a.path == "/first.txt") {
            mManager->readFile("/second.txt", inner.reads(), mUserData);
            // Asks again for the very name being answered, which shows that the outer request no
            // longer gets in the way of a new one when the callback runs.
            mManager->readFile("/first.txt", inner.reads(), mUserData);
        }
    };
    mManager->readFile("/first.txt", mCollector.reads(), mUserData);

    EXPECT_EQ(mCollector.only().bytes, "one");
    ASSERT_EQ(inner.answers.size(), 2u);
    EXPECT_EQ(inner.answers[0].bytes, "two");
    EXPECT_EQ(inner.answers[1].bytes, "one");
}

// The zip source inside the manager: a texture archive behind base path Textures/.
class ZipSourceTest : public FileManagerTest {
protected:
    // The counter gives each archive of a test its own file name, archive0.zip, then archive1.zip,
    // so a later one does not overwrite one still in use.
    std::string makeArchive(std::vector<ZipEntrySpec> const& entries)
    {
        std::string const path = mDir.file("archive" + std::to_string(mArchives++) + ".zip");
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }
    int mArchives = 0;
};

TEST_F(ZipSourceTest, EntriesAreFoundWithAndWithoutSlashAndBasePath)
{
    // Covers an entry under the base path, one outside it, an empty one, and a name that occurs
    // twice, where the later entry is expected to win.
    FH_ZipFileSystem zip(makeArchive({{"Textures/b.png", "deflated b", true},
                                      {"stored.txt", "stored", false},
                                      {"empty.txt", "", true},
                                      {"dup.txt", "old", false},
                                      {"dup.txt", "new", true}}),
                         "Textures/");
    mManager->addFileHandler(0, &zip);

    struct Case {
        char const* request;
        char const* bytes;
        char const* entry;
    } const cases[] = {
        {"b.png", "deflated b", "Textures/b.png"},         {"/b.png", "deflated b", "Textures/b.png"},
        {"/Textures/b.png", "deflated b", "Textures/b.png"}, {"Textures/b.png", "deflated b", "Textures/b.png"},
        {"/stored.txt", "stored", "stored.txt"},           {"empty.txt", "", "empty.txt"},
        {"dup.txt", "new", "dup.txt"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.request);
        Collector reads, exists;
        mManager->readFile(c.request, reads.reads(), mUserData);
        mManager->fileExists(c.request, exists.exists(), mUserData);
        // The answer keeps the name exactly as requested, while actualPath gives the entry it
        // matched: "/b.png" is answered as "/b.png" but found as "Textures/b.png".
        EXPECT_EQ(reads.only().path, c.request);
        EXPECT_TRUE(reads.only().hasBuffer);
        EXPECT_EQ(reads.only().bytes, c.bytes);
        EXPECT_EQ(reads.only().actualPath, c.entry);
        EXPECT_EQ(reads.only().handlerName, "ZIP");
        EXPECT_TRUE(exists.only().exists);
        EXPECT_EQ(exists.only().actualPath, c.entry);
    }

    // Limits of the matching: names are case-sensitive, only one leading slash is dropped, and the
    // base path is added in front of a name but not stripped from it.
    for (char const* missing : {"c.png", "textures/b.png", "//b.png", "Textures/Textures/b.png"}) {
        SCOPED_TRACE(missing);
        Collector reads;
        mManager->readFile(missing, reads.reads(), mUserData);
        expectNotFound(reads.only(), missing);
    }
}

// The archive's listing goes to the file sources' own log tag, one entry at a
// time in name order; an archive that does not open lists nothing.
TEST_F(ZipSourceTest, ConstructionListsTheEntriesUnderTheIOTag)
{
    // Written with b.png first, so the listing below can only be in name order if it was sorted.
    std::string const path = makeArchive({{"b.png", "b", true}, {"a.txt", "a", false}});
    Logger::mMinimalSeverityToLog = Logger::SV_DEBUG;
    std::string log = captureStderr([&] { FH_ZipFileSystem zip(path, "Textures/"); });
    // The comparison is exact and has no line breaks between the messages; the count in brackets
    // is the number of entries.
    EXPECT_EQ(log, "[Ostra IO] DEBUG:List of APK (2):[Ostra IO] DEBUG:a.txt[Ostra IO] DEBUG:b.png");
    log = captureStderr([&] { FH_ZipFileSystem none(mDir.file("no-such.zip"), ""); });
    EXPECT_NE(log.find("[Ostra IO] DEBUG:List of APK (0):"), std::string::npos) << log;
    EXPECT_EQ(log.find("[Ostra IO] DEBUG:a.txt"), std::string::npos) << log;
    Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
}

TEST_F(ZipSourceTest, UnusableArchivesAndDamagedEntriesAreMisses)
{
    std::string const text(3000, 'q');
    std::string const damaged = makeArchive({{"a.txt", text + "tail", true}, {"fine.txt", "fine", false}});
    corruptFirstEntryData(damaged);
    std::string const truncated = makeArchive({{"a.txt", text, true}});
    std::string const whole = readWholeFile(truncated);
    // A zip file ends with a directory record of at least 22 bytes, so cutting off the last 10
    // leaves it incomplete and the archive cannot be opened.
    overwriteFile(truncated, whole.substr(0, whole.size() - 10));

    // An entry whose deflate stream ends before the size it claims.
    std::string const shortEntry = mDir.file("short.zip");
    // The entry claims 3016 bytes while its data unpacks to 3000, so a reader that trusted the
    // claimed size would hand out 16 bytes that were not written.
    ASSERT_TRUE(writeZipClaimingSize(shortEntry, "a.txt", text, text.size() + 16, true));

    FH_ZipFileSystem damagedZip(damaged, "");
    FH_ZipFileSystem truncatedZip(truncated, "");
    FH_ZipFileSystem missingZip(mDir.file("no-such.zip"), "");
    FH_ZipFileSystem shortZip(shortEntry, "");
    MemoryHandler behind("BEHIND");
    behind.mFiles["a.txt"] = "the good copy";
    // The four bad sources come before the good one, so the read has to fail in each of them and
    // still be passed on, ending in a single answer.
    mManager->addFileHandler(0, &missingZip);
    mManager->addFileHandler(1, &truncatedZip);
    mManager->addFileHandler(2, &damagedZip);
    mManager->addFileHandler(3, &shortZip);
    mManager->addFileHandler(4, &behind);

    std::string log = captureStderr([&] { mManager->readFile("a.txt", mCollector.reads(), mUserData); });
    EXPECT_EQ(mCollector.only().handlerName, "BEHIND");
    EXPECT_EQ(mCollector.only().bytes, "the good copy");
    EXPECT_NE(log.find("ERROR"), std::string::npos);

    // The rest of the damaged archive still serves.
    Collector fine;
    // The same archive whose first entry was damaged serves this one: damage is noticed per entry
    // and does not rule out the whole file.
    mManager->readFile("fine.txt", fine.reads(), mUserData);
    EXPECT_EQ(fine.only().bytes, "fine");

    mManager->removeFileHandler(&behind);
    Collector alone;
    // With the good source gone, the failures add up to an ordinary not-found answer. The capture
    // only keeps the expected error messages out of the test output; its result is not needed.
    captureStderr([&] { mManager->readFile("a.txt", alone.reads(), mUserData); });
    expectNotFound(alone.only(), "a.txt");
}

}  // namespace
