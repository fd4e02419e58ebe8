// Helpers shared by the services tests: an HTTP server on 127.0.0.1 inside the
// test process, pumping the main-thread queue until something happened, a
// recorder of notifications, zip archives written with minizip, and a fixture
// that puts every process-wide service back to its defaults.
#pragma once

#include "services/EasyCache.h"
#include "services/EasyURLCopy.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"
#include "services/Reachability.h"

#include "TestSupport.h"
#include "ZipFixtures.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ServicesTest {

// An HTTP server on a free port of 127.0.0.1; stopped and joined on destruction.
class LocalServer {
public:
    LocalServer() { mPort = mServer.bind_to_any_port("127.0.0.1"); }
    ~LocalServer() { stop(); }

    // Registers handlers before start().
    httplib::Server& server() { return mServer; }
    void start()
    {
        mThread = std::thread([this]() { mServer.listen_after_bind(); });
        // stop() only reaches a server that is already listening.
        while (!mServer.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void stop()
    {
        if (mThread.joinable()) {
            mServer.stop();
            mThread.join();
        }
    }
    int port() const { return mPort; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(mPort); }
    std::string url(std::string const& path) const { return "http://" + hostAndPort() + path; }

private:
    httplib::Server mServer;
    std::thread mThread;
    int mPort = -1;
};

// Pumps the main-thread queue until `condition` holds; gives up after a
// generous time only so that a broken build cannot hang.
inline bool pumpUntil(std::function<bool()> const& condition, double seconds = 30.0)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        Services::MainThreadQueue::pump();
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Records every notification with the thread it arrived on.
class NotificationRecorder {
public:
    struct Entry {
        std::string name;
        Ostra::PropertyList userInfo;
        std::thread::id thread;
    };

    NotificationRecorder()
    {
        mToken = Services::NotificationCenter::addObserver("", [this](Services::Notification const& n) {
            std::lock_guard<std::mutex> lock(mMutex);
            mEntries.push_back(Entry{n.name, n.userInfo, std::this_thread::get_id()});
        });
    }
    ~NotificationRecorder() { Services::NotificationCenter::removeObserver(mToken); }

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }
    int count(std::string const& name) const
    {
        int n = 0;
        for (Entry const& e : entries()) {
            n += e.name == name ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (Entry const& e : entries()) {
            out.push_back(e.name);
        }
        return out;
    }

private:
    mutable std::mutex mMutex;
    std::vector<Entry> mEntries;
    int mToken = 0;
};

// The archives of the tests' own making (ZipFixtures.h), under this namespace's names too.
using ::writeZip;
using ::ZipEntry;
using ::zipBytes;

// Names in a folder (recursively, relative), sorted.
std::vector<std::string> listTree(std::string const& folder);

// Resets every process-wide service, before and after each test.
class ServicesFixture : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override
    {
        // Nothing queued by this test may reach the next one.
        Services::MainThreadQueue::pump();
        resetAll();
    }
    static void resetAll()
    {
        // The copier installs the shared cache once per run; it goes under the
        // test's temporary folder, and each test then picks the cache it needs
        // (none by default).
        EasyCache::setCachesFolder(OstraTest::processTempDir());
        EasyURLCopy::sharedCopier();
        EasyCache::setSharedURLCache(nullptr);
        Services::MainThreadQueue::resetForTests();
        Services::NotificationCenter::resetForTests();
        EasyReachability::sharedReachability()->resetForTests();
        JXOReachability::sharedReachability()->resetForTests();
        EasyCache::setClockForTests(nullptr);
    }
};

}  // namespace ServicesTest
