// Network reachability: whether the network, or a given host, can be reached
// and over what kind of connection, with notifications when that changes.
//
// EasyReachability serves the URL copier and the asset downloads;
// JXOReachability serves the shell and the other online services (its change
// notification reports the internet status before and after). Each has one
// shared instance. JXONetworkReachability turns a download's reachability
// mode into a yes or no.
//
// Where the answers come from: a ReachabilityProbe turns a host name or dotted
// address into reachability flags (the bits below). The system probe
//  - reads the default route ("0.0.0.0") from the kernel's routing table:
//    reachable when there is one;
//  - reports the link-local network ("169.254.0.0") reachable and direct when
//    an interface holds a 169.254.x.x address;
//  - probes any other host with a short TCP connection (2 s at most) to its
//    port: "host:port", port 80 when none is given.
// Tests install probes of their own with setProbe().
//
// Listening: a query is made for each host on first use and kept. While
// notifications are enabled, a query is scheduled when it is used (the
// default route's from its second use), and a
// listener thread of the instance probes every scheduled query again every
// probe interval (10 s by default). A scheduled query's first answer is
// announced on the main thread (MainThreadQueue::pump) through the
// NotificationCenter, so that a watcher learns the state the network is in
// without waiting for it to change (the shell's catalogue check, made before
// reachability has reported, waits for that first report and would wait
// forever on a network that never changes); after that, every change of its
// flags is. Status reads of a scheduled query answer from its last probe; other
// reads probe on the calling thread.
//
// Thread: every member may be called from any thread; the host name, address
// and queries are guarded by the instance's lock. Nothing stops the program:
// a missing host or an unusable address is logged and answers 0.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The answer of every status operation.
enum NetworkStatus {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,  // a connection flagged transient
    ReachableViaWiFiNetwork = 2,         // reachable otherwise; callers treat it as WiFi
};

// The flag bits a probe reports.
enum ReachabilityFlag : uint32_t {
    kReachabilityFlagTransientConnection = 1u << 0,
    kReachabilityFlagReachable = 1u << 1,
    kReachabilityFlagConnectionRequired = 1u << 2,
    kReachabilityFlagIsDirect = 1u << 17,
    kReachabilityFlagIsWWAN = 1u << 18,
};

extern char const* const kERLinkLocalAddressKey;  // "169.254.0.0"
extern char const* const kERDefaultRouteKey;      // "0.0.0.0"
extern char const* const kNetworkReachabilityChangedNotification;  // "kNetworkReachabilityChangedNotification"
extern char const* const JXOReachabilityChangedNotification;       // "JXOReachabilityChangedNotification"

class ReachabilityProbe {
public:
    virtual ~ReachabilityProbe() {}
    // The flags of `hostNameOrAddress`; false when they cannot be read.
    virtual bool flagsFor(std::string const& hostNameOrAddress, uint32_t& flags) = 0;
};

// The probe described above.
class SystemReachabilityProbe : public ReachabilityProbe {
public:
    bool flagsFor(std::string const& hostNameOrAddress, uint32_t& flags) override;
    // Splits "host:port"; `port` keeps its value when none is given.
    static std::string splitHostPort(std::string const& text, int& port);
};

// One watched host or address.
struct ReachabilityQuery {
    std::string hostNameOrAddress;
    bool scheduled = false;   // probed again by the listener
    bool probed = false;      // `flags` and `readable` hold a result
    bool readable = false;
    uint32_t flags = 0;
};

class EasyReachability {
public:
    static EasyReachability* sharedReachability();

    virtual ~EasyReachability();
    EasyReachability(EasyReachability const&) = delete;
    EasyReachability& operator=(EasyReachability const&) = delete;

    // -- Flag rules.
    // Bit 1 set, and bit 18 set or bit 2 clear.
    static bool isReachableWithoutRequiringConnection(uint32_t flags);
    // Remote host: 0 unreadable or not reachable without a connection, 1 transient, else 2.
    static int remoteHostStatusForFlags(bool readable, uint32_t flags);
    // Default route: as above, but an ad-hoc link only (bit 17) gives 0.
    static int internetStatusForFlags(bool readable, uint32_t flags);
    // Fills an IPv4 address record from dotted text; false for empty or invalid text.
    static bool addressFromString(std::string const& text, struct sockaddr_in& address);

    // -- Status.
    // The host name's status, else the address's; 0 (logged) with neither.
    int remoteHostStatus();
    // Sets the host name and answers its status in one step, so operations on
    // several threads each get their own host's answer.
    int remoteHostStatusForHostName(std::string const& hostName);
    int internetConnectionStatus();
    // 2 when the link-local network is reachable without a connection over a direct link, else 0.
    int localWiFiConnectionStatus();
    // A one-time check of a host; an empty name is false.
    bool isHostReachable(std::string const& hostName);
    bool isNetworkAvailableFlags(uint32_t* outFlags);
    bool isAdHocWiFiNetworkAvailableFlags(uint32_t* outFlags);

    // -- Settings.
    bool networkStatusNotificationsEnabled() const { return mNotificationsEnabled.load(); }
    void setNetworkStatusNotificationsEnabled(bool enabled) { mNotificationsEnabled.store(enabled); }
    std::string hostName() const;
    void setHostName(std::string const& hostName);
    std::string address() const;
    void setAddress(std::string const& address);
    // Unschedules every query and stops the listener.
    void stopListeningForReachabilityChanges();
    // How often the listener probes (seconds, above 0).
    void setProbeInterval(double seconds);
    // Replaces the probe (null: the system probe).
    void setProbe(std::shared_ptr<ReachabilityProbe> const& probe);
    // A copy of the query stored under `key`; false when there is none.
    bool queryForKey(std::string const& key, ReachabilityQuery& out) const;

    // Back to the state of a fresh shared instance (tests).
    virtual void resetForTests();

protected:
    EasyReachability();

    // Runs on the main thread after a scheduled query's first answer and
    // after every change of its flags.
    virtual void _reachabilityChanged(std::string const& key);

    // The query's flags (creating, scheduling and probing as described above).
    bool _flagsForKey(std::string const& key, uint32_t& flags);

private:
    void _listen();
    // Queues the query's notice for the main thread (mMutex held).
    void _announceLocked(std::string const& key);
    void _ensureListenerLocked();
    void _stopListener();
    std::shared_ptr<ReachabilityProbe> _probe() const;

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::atomic<bool> mNotificationsEnabled;
    std::string mHostName;
    std::string mAddress;
    std::map<std::string, ReachabilityQuery> mQueries;
    std::shared_ptr<ReachabilityProbe> mProbe;
    double mProbeInterval;
    std::thread mListener;
    bool mListenerStopping;
    std::shared_ptr<int> mLifetime;  // expires with the instance; guards queued change calls
};

class JXOReachability : public EasyReachability {
public:
    static JXOReachability* sharedReachability();

    // The internet status last announced (at creation: the status then).
    int previousNetworkStatus() const { return mPreviousNetworkStatus.load(); }
    // Sets the URL's host (and explicit port) as the host name, clears the
    // address and answers remoteHostStatus; 0 for an address without host.
    int internetConnectionStatusForURL(std::string const& url);

    void resetForTests() override;

protected:
    JXOReachability();
    void _reachabilityChanged(std::string const& key) override;

private:
    std::atomic<int> mPreviousNetworkStatus;
};

class JXONetworkReachability {
public:
    // Mode 0: any connection will do; any other mode: only status 2. Asks the
    // shared EasyReachability about the maker's web host.
    static bool isNetworkReachable(int mode);
    // The host checked ("host" or "host:port"; default "www.example.com").
    static void setMakerWebHost(std::string const& host);
    static std::string makerWebHost();
};
