/*
 * Checks how connection flags become network statuses, and when a change of status is announced.
 * The flag and address rules are tested by direct calls; other tests give a shared instance a
 * probe that answers from a table or from a local server, then set a host name and read a status.
 * For a host to be watched, notifications must be on before its first status read, because that
 * read makes the query. Notices are delivered while the test pumps the main thread's queue, and a
 * recorder keeps them for the checks.
 */
#include "services/Reachability.h"

#include "services/AssetDownload.h"

#include "LogCapture.h"
#include "ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

using ServicesTest::LocalServer;
using ServicesTest::NotificationRecorder;
using ServicesTest::pumpUntil;

// Each flag is a bit, so the tables below combine them with |.
uint32_t const R = kReachabilityFlagReachable, T = kReachabilityFlagTransientConnection,
               C = kReachabilityFlagConnectionRequired, D = kReachabilityFlagIsDirect, W = kReachabilityFlagIsWWAN;

TEST(ReachabilityFlags, StatusFollowsTheFlagRules)
{
    // A status of 0 is not reachable, 1 is reachable over a transient connection and 2 is
    // reachable over WiFi. R | C gives 0 because a connection must still be made, but adding W
    // lifts that to 2. R | D parts the two rules: a host reached directly counts as 2, while the
    // internet status is 0. T without R stays 0.
    struct Case {
        uint32_t flags;
        int host;
        int internet;
    } const cases[] = {
        {R | C, 0, 0}, {R | C | W, 2, 2}, {R | T, 1, 1}, {R, 2, 2}, {R | D, 2, 0}, {0, 0, 0}, {T, 0, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.host, EasyReachability::remoteHostStatusForFlags(true, c.flags)) << c.flags;
        EXPECT_EQ(c.internet, EasyReachability::internetStatusForFlags(true, c.flags)) << c.flags;
        // With false as the first argument the status is 0 whatever the flags say, so even plain
        // R, which otherwise gives 2, must come out as 0.
        EXPECT_EQ(0, EasyReachability::remoteHostStatusForFlags(false, c.flags));
    }
}

TEST(ReachabilityFlags, AddressesReadAsInetAtonReadsThem)
{
    sockaddr_in address;
    ASSERT_TRUE(EasyReachability::addressFromString("10.0.0.1", address));
    EXPECT_EQ(AF_INET, address.sin_family);
    EXPECT_EQ(0, address.sin_port);
    // The address is stored in network byte order, so the first number of the dotted form is the
    // first byte in memory on any machine: 10 at index 0 and 1 at index 3.
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(&address.sin_addr.s_addr);
    EXPECT_EQ(10, bytes[0]);
    EXPECT_EQ(1, bytes[3]);
    EXPECT_EQ(16u, sizeof address);
    EXPECT_FALSE(EasyReachability::addressFromString("", address));
    // 256 does not fit in one byte, so the whole string is refused.
    EXPECT_FALSE(EasyReachability::addressFromString("10.0.0.256", address));
    EXPECT_FALSE(EasyReachability::addressFromString("host", address));
}

// Answers from a table the test changes.
struct TableProbe : ReachabilityProbe {
    // Guards the table, since a watched host is probed in the background while the test may be
    // changing its flags.
    std::mutex mutex;
    std::map<std::string, uint32_t> flags;
    bool flagsFor(std::string const& host, uint32_t& out) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A host missing from the table is a successful answer with no flags set, which reads as
        // not reachable. Looking with count first keeps the question from adding an entry to the
        // map.
        out = flags.count(host) ? flags[host] : 0;
        return true;
    }
};

// Gives the tests that use the shared instances a common fixture; the flag rule tests above call
// only static functions and do without it.
class ReachabilityTest : public ServicesTest::ServicesFixture {};

TEST_F(ReachabilityTest, DownloadModesAskForAnyConnectionOrForWiFi)
{
    std::shared_ptr<TableProbe> probe = std::make_shared<TableProbe>();
    EasyReachability::sharedReachability()->setProbe(probe);
    JXONetworkReachability::setMakerWebHost("maker.invalid");
    struct Case {
        uint32_t flags;
        bool anyNetwork;
        bool wifi;
    } const cases[] = {{0, false, false}, {R | T, true, false}, {R, true, true}};
    // Mode 0 accepts any status above 0 and mode 1 only WiFi. R | T has status 1, so it passes the
    // first and fails the second. The flags change between rounds under the same host name, so
    // each call has to follow the table as it is now.
    for (Case const& c : cases) {
        probe->flags["maker.invalid"] = c.flags;
        EXPECT_EQ(c.anyNetwork, JXONetworkReachability::isNetworkReachable(0));
        EXPECT_EQ(c.wifi, JXONetworkReachability::isNetworkReachable(1));
    }
    EXPECT_EQ(0, EasyReachability::sharedReachability()->remoteHostStatusForHostName(""));
}

TEST_F(ReachabilityTest, AHostThatGoesDownIsAnnouncedOnTheMainThread)
{
    LocalServer server;
    server.start();
    std::string const host = server.hostAndPort();
    // The system probe's TCP check of the test server stands in for the
    // default route too, so the internet status follows the server.
    struct FollowServer : ReachabilityProbe {
        std::string host;
        SystemReachabilityProbe system;
        bool flagsFor(std::string const& key, uint32_t& flags) override
        {
            return system.flagsFor(key == kERDefaultRouteKey ? host : key, flags);
        }
    };
    std::shared_ptr<FollowServer> probe = std::make_shared<FollowServer>();
    probe->host = host;
    JXOReachability* reachability = JXOReachability::sharedReachability();
    reachability->setProbe(probe);
    reachability->setProbeInterval(0.01);
    // Must come before the first status read below: that read makes the query for the host, and
    // the query is scheduled only if notifications are already on.
    reachability->setNetworkStatusNotificationsEnabled(true);
    reachability->setHostName(host);
    EXPECT_EQ(ReachableViaWiFiNetwork, reachability->remoteHostStatus());
    EXPECT_EQ(ReachableViaWiFiNetwork, reachability->internetConnectionStatus());
    ReachabilityQuery query;
    ASSERT_TRUE(reachability->queryForKey(host, query));
    EXPECT_TRUE(query.scheduled);

    NotificationRecorder recorder;
    // A receiver still reads the status from before the change it is told of.
    int previousInHandler = -1;
    int const token = Services::NotificationCenter::addObserver(
        JXOReachabilityChangedNotification, [&](Services::Notification const& n) {
            if (n.userInfo.intForKey("currentStatus") == 0 && previousInHandler < 0) {
                previousInHandler = reachability->previousNetworkStatus();
            }
        });
    // The first answers are announced as they are; nothing has gone down yet.
    ASSERT_TRUE(pumpUntil([&]() { return recorder.count(JXOReachabilityChangedNotification) > 0; }));
    for (auto const& entry : recorder.entries()) {
        EXPECT_EQ(ReachableViaWiFiNetwork, entry.userInfo.intForKey("currentStatus"));
    }
    server.stop();
    // The host and the route are probed one after the other, so the server may
    // stop between them: the first change can still report the route as up.
    auto wentDown = [&](ServicesTest::NotificationRecorder::Entry& out) {
        for (auto const& entry : recorder.entries()) {
            if (entry.name == JXOReachabilityChangedNotification && entry.userInfo.intForKey("currentStatus") == 0) {
                out = entry;
                return true;
            }
        }
        return false;
    };
    ServicesTest::NotificationRecorder::Entry down;
    ASSERT_TRUE(pumpUntil([&]() { return wentDown(down); }));
    EXPECT_EQ(std::this_thread::get_id(), down.thread);
    // The route went from 2 to 0. The notice carries 2 as the previous status and the handler
    // still reads 2 from the instance; once the notice has been delivered, the instance's previous
    // status has moved on to 0.
    EXPECT_EQ(2, down.userInfo.intForKey("previousStatus"));
    EXPECT_EQ(2, previousInHandler);
    EXPECT_EQ(0, reachability->previousNetworkStatus());
    // The handler refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    Services::NotificationCenter::removeObserver(token);
    EXPECT_EQ(NotReachable, reachability->remoteHostStatus());

    reachability->stopListeningForReachabilityChanges();
    // Stopping keeps the query, which can still be looked up, and only clears its scheduled mark.
    ASSERT_TRUE(reachability->queryForKey(host, query));
    EXPECT_FALSE(query.scheduled);
}

TEST_F(ReachabilityTest, AddressesOfURLsIncludeTheirPort)
{
    LocalServer server;
    server.start();
    JXOReachability* reachability = JXOReachability::sharedReachability();
    EXPECT_EQ(ReachableViaWiFiNetwork, reachability->internetConnectionStatusForURL(server.url("/x")));
    // Asking about a URL also changes the instance: its host name is now the URL's host and port.
    EXPECT_EQ(server.hostAndPort(), reachability->hostName());
    // A mailto URL names no host to connect to, so the answer is not reachable.
    EXPECT_EQ(NotReachable, reachability->internetConnectionStatusForURL("mailto:someone"));
    server.stop();
    EXPECT_EQ(NotReachable, reachability->internetConnectionStatusForURL(server.url("/x")));
}

TEST_F(ReachabilityTest, AWatchedHostsFirstAnswerIsItsFirstNoticeEvenWhenNothingEverChanges)
{
    std::shared_ptr<TableProbe> probe = std::make_shared<TableProbe>();
    probe->flags["service.invalid"] = R;
    probe->flags["watched.invalid"] = R;
    // The notice takes its currentStatus from the default route, not from the watched host.
    // Without this entry the table would answer 0 and the notices would report not reachable.
    probe->flags[kERDefaultRouteKey] = R;
    JXOReachability* reachability = JXOReachability::sharedReachability();
    reachability->setProbe(probe);
    NotificationRecorder recorder;

    // Not watched: a status read announces nothing.
    reachability->setHostName("service.invalid");
    EXPECT_EQ(ReachableViaWiFiNetwork, reachability->remoteHostStatus());
    // Pumping first delivers anything that was queued, so a count of 0 means that nothing was
    // announced and not that a notice is still waiting.
    Services::MainThreadQueue::pump();
    EXPECT_EQ(0, recorder.count(JXOReachabilityChangedNotification));

    // A host first asked while unwatched stays unwatched; only a host first
    // asked with notifications on is watched.
    reachability->stopListeningForReachabilityChanges();
    reachability->setNetworkStatusNotificationsEnabled(true);
    EXPECT_EQ(ReachableViaWiFiNetwork, reachability->remoteHostStatus());
    ReachabilityQuery query;
    ASSERT_TRUE(reachability->queryForKey("service.invalid", query));
    EXPECT_FALSE(query.scheduled);

    // Watched: the first answer is announced, on the main thread, with the state as it is.
    reachability->setHostName("watched.invalid");
    EXPECT_EQ(ReachableViaWiFiNetwork, reachability->remoteHostStatus());
    EXPECT_EQ(ReachableViaWiFiNetwork, reachability->remoteHostStatus());
    ASSERT_TRUE(pumpUntil([&]() { return recorder.count(JXOReachabilityChangedNotification) >= 1; }));
    NotificationRecorder::Entry const first = recorder.entries().front();
    EXPECT_EQ(std::this_thread::get_id(), first.thread);
    EXPECT_EQ(ReachableViaWiFiNetwork, first.userInfo.intForKey("currentStatus"));

    // After the first answers (the host's, and the default route's that the
    // notice reads) nothing changes, and nothing more is announced while the
    // listener keeps probing.
    reachability->setProbeInterval(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Services::MainThreadQueue::pump();
    // One or two notices are both right here, one for the host and one for the default route, so
    // the count is kept and compared with itself after a second wait.
    int const announced = recorder.count(JXOReachabilityChangedNotification);
    EXPECT_LE(announced, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Services::MainThreadQueue::pump();
    EXPECT_EQ(announced, recorder.count(JXOReachabilityChangedNotification));
    for (auto const& entry : recorder.entries()) {
        EXPECT_EQ(ReachableViaWiFiNetwork, entry.userInfo.intForKey("currentStatus"));
    }
}

// A table probe that can also say a key's flags cannot be read.
struct UnreadableProbe : TableProbe {
    std::set<std::string> unreadable;
    bool flagsFor(std::string const& host, uint32_t& out) override
    {
        if (unreadable.count(host)) {
            return false;
        }
        return TableProbe::flagsFor(host, out);
    }
};

// The status of an address when no host name is set, the link-local and
// default-route checks with their flag words, one-time checks, and the
// download's own yes or no.
TEST_F(ReachabilityTest, AddressesTheLinkLocalNetworkAndOneTimeChecks)
{
    std::shared_ptr<UnreadableProbe> probe = std::make_shared<UnreadableProbe>();
    EasyReachability* easy = EasyReachability::sharedReachability();
    easy->setProbe(probe);
    probe->flags["10.0.0.1"] = R;
    // The table would call this address reachable, so a result of NotReachable can only come from
    // the failure to convert the string.
    probe->flags["999.1.1.1"] = R;
    probe->flags["once.invalid"] = R | T;

    // An empty host name makes remoteHostStatus fall back to the address set next.
    easy->setHostName("");
    easy->setAddress("10.0.0.1");
    EXPECT_EQ(ReachableViaWiFiNetwork, easy->remoteHostStatus());
    easy->setAddress("999.1.1.1");
    std::string log = OstraTest::captureLog([&]() { EXPECT_EQ(NotReachable, easy->remoteHostStatus()); });
    EXPECT_NE(std::string::npos, log.find("Failed to convert an IP address string to a sockaddr_in: 999.1.1.1")) << log;
    easy->setAddress("");
    log = OstraTest::captureLog([&]() { EXPECT_EQ(NotReachable, easy->remoteHostStatus()); });
    EXPECT_NE(std::string::npos, log.find("No hostName or address specified. Cannot determine reachability.")) << log;

    // The local check needs both R and D, with no C. This is the reverse of the internet rule,
    // where R alone gives 2 and R | D gives 0.
    struct Case {
        uint32_t linkLocal;
        int wifi;
    } const local[] = {{R | D, 2}, {R, 0}, {R | C | D, 0}, {0, 0}};
    for (Case const& c : local) {
        probe->flags[kERLinkLocalAddressKey] = c.linkLocal;
        EXPECT_EQ(c.wifi, easy->localWiFiConnectionStatus()) << c.linkLocal;
    }

    probe->flags[kERDefaultRouteKey] = R | C;
    // 77 is a marker that shows whether the call wrote to the word. R | C is read but not usable,
    // so the call returns false and still stores the flags; with W added it returns true. When the
    // flags cannot be read, 77 must survive.
    uint32_t flags = 77;
    EXPECT_FALSE(easy->isNetworkAvailableFlags(&flags));
    EXPECT_EQ(R | C, flags);
    probe->flags[kERDefaultRouteKey] = R | C | W;
    EXPECT_TRUE(easy->isNetworkAvailableFlags(&flags));
    probe->unreadable.insert(kERDefaultRouteKey);
    probe->unreadable.insert(kERLinkLocalAddressKey);
    flags = 77;
    EXPECT_FALSE(easy->isNetworkAvailableFlags(&flags));
    EXPECT_FALSE(easy->isAdHocWiFiNetworkAvailableFlags(&flags));
    EXPECT_EQ(77u, flags) << "unreadable flags leave the word alone";
    EXPECT_EQ(NotReachable, easy->internetConnectionStatus());

    EXPECT_FALSE(easy->isHostReachable(""));
    // R | T counts as reachable for a one-time check, so a transient connection is enough. The
    // last host is not in the table, reads as 0 and fails.
    EXPECT_TRUE(easy->isHostReachable("once.invalid"));
    EXPECT_FALSE(easy->isHostReachable("nowhere.invalid"));

    // A download asks about whatever host the shared instance was last given.
    struct Download {
        uint32_t flags;
        bool wifiOnly;
        bool reachable;
    } const downloads[] = {{R | T, false, true}, {R | T, true, false}, {R, true, true}, {0, false, false}};
    for (Download const& d : downloads) {
        probe->flags["asked.invalid"] = d.flags;
        easy->setHostName("asked.invalid");
        EXPECT_EQ(d.reachable, JXOAssetDownloader::networkIsReachable(d.wifiOnly)) << d.flags << " " << d.wifiOnly;
    }
}

// The twin's change notice carries no object and no user info.
TEST_F(ReachabilityTest, TheCopiersInstanceAnnouncesChangesWithoutDetails)
{
    std::shared_ptr<TableProbe> probe = std::make_shared<TableProbe>();
    probe->flags["watched.invalid"] = R;
    EasyReachability* easy = EasyReachability::sharedReachability();
    easy->setProbe(probe);
    easy->setProbeInterval(0.01);
    easy->setNetworkStatusNotificationsEnabled(true);
    NotificationRecorder recorder;
    easy->setHostName("watched.invalid");
    EXPECT_EQ(ReachableViaWiFiNetwork, easy->remoteHostStatus());
    ASSERT_TRUE(pumpUntil([&]() { return recorder.count(kNetworkReachabilityChangedNotification) >= 1; }));
    int const first = recorder.count(kNetworkReachabilityChangedNotification);
    {
        // The host is being watched by now, so the change takes the same lock that flagsFor holds
        // while it reads the table.
        std::lock_guard<std::mutex> lock(probe->mutex);
        probe->flags["watched.invalid"] = 0;
    }
    ASSERT_TRUE(pumpUntil([&]() { return recorder.count(kNetworkReachabilityChangedNotification) > first; }));
    ASSERT_TRUE(pumpUntil([&]() { return easy->remoteHostStatus() == NotReachable; }));
    for (auto const& entry : recorder.entries()) {
        if (entry.name == kNetworkReachabilityChangedNotification) {
            EXPECT_TRUE(entry.userInfo.empty());
        }
    }
    // This instance posts under its own notification name, so observers of the other name hear
    // nothing of its changes.
    EXPECT_EQ(0, recorder.count(JXOReachabilityChangedNotification));
    easy->stopListeningForReachabilityChanges();
}

}  // namespace

// While notifications are on, a query is watched from its first use, except
// the default route's, which the call that makes it only reads: it is
// watched from the next call on.
TEST_F(ReachabilityTest, TheDefaultRouteIsWatchedFromItsSecondUse)
{
    std::shared_ptr<TableProbe> probe = std::make_shared<TableProbe>();
    probe->flags[kERDefaultRouteKey] = R;
    probe->flags[kERLinkLocalAddressKey] = R | D;
    EasyReachability* easy = EasyReachability::sharedReachability();
    easy->setProbe(probe);
    easy->setProbeInterval(60.0);
    easy->setNetworkStatusNotificationsEnabled(true);
    ReachabilityQuery query;

    // The first call makes the default route's query and leaves it unscheduled; the second finds
    // it there and schedules it. Both return the same status, so the difference shows only in the
    // query.
    EXPECT_EQ(ReachableViaWiFiNetwork, easy->internetConnectionStatus());
    ASSERT_TRUE(easy->queryForKey(kERDefaultRouteKey, query));
    EXPECT_FALSE(query.scheduled) << "watched by the call that made it";
    EXPECT_EQ(ReachableViaWiFiNetwork, easy->internetConnectionStatus());
    ASSERT_TRUE(easy->queryForKey(kERDefaultRouteKey, query));
    EXPECT_TRUE(query.scheduled);

    // R | D is what the local check needs for WiFi. A single call is enough here to leave the
    // query scheduled.
    EXPECT_EQ(ReachableViaWiFiNetwork, easy->localWiFiConnectionStatus());
    ASSERT_TRUE(easy->queryForKey(kERLinkLocalAddressKey, query));
    EXPECT_TRUE(query.scheduled) << "the link-local network is watched at once";
    easy->stopListeningForReachabilityChanges();
}
