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

struct ZipEntry {
    std::string name;
    std::string bytes;
    bool symlink = false;  // made on Unix with the link mode bits
};

// Writes the entries, deflated, to a new archive; false if minizip refuses.
inline bool writeZip(std::string const& path, std::vector<ZipEntry> const& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (ZipEntry const& entry : entries) {
        zip_fileinfo info = {};
        info.dosDate = 0x00210000;
        info.external_fa = static_cast<uLong>((entry.symlink ? (S_IFLNK | 0777) : (S_IFREG | 0644))) << 16;
        ok = ok &&
             zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                  0, (3 << 8) | 20, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

inline std::string zipBytes(OstraTest::TempDir const& scratch, std::vector<ZipEntry> const& entries)
{
    static std::atomic<int> counter(0);
    std::string const path = scratch.file("archive" + std::to_string(counter++) + ".zip");
    EXPECT_TRUE(writeZip(path, entries));
    return OstraTest::readWholeFile(path);
}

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
        EasyCache::setCachesFolder(::testing::TempDir());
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
