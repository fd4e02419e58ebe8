/*
 * Works out whether the internet, the link-local network or a named host can be reached, and
 * announces changes in the answers being watched. A status call hands a text key to _flagsForKey,
 * which keeps one query per key and returns either the listener's last result or a probe made on
 * the calling thread; static rules then turn the flag bits into a status. The listener thread
 * shares the queries with callers under mMutex, and its notices travel through the main thread's
 * queue to _reachabilityChanged, which posts the notification. Notifications have to be enabled
 * before a host's first use, or that host's query is made unwatched.
 */
#include "services/Reachability.h"

#include "services/HttpTransfer.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"

#include "Ostra/Utilities/Logger.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

char const* const kERLinkLocalAddressKey = "169.254.0.0";
char const* const kERDefaultRouteKey = "0.0.0.0";
char const* const kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";
char const* const JXOReachabilityChangedNotification = "JXOReachabilityChangedNotification";

namespace {

char const* const kTag = "Reachability";
int const kProbeTimeoutMs = 2000;

// Looks for a row of the kernel's IPv4 routing table whose second column, the destination in
// hexadecimal, is all zeros. If the table cannot be opened, the reads fail at once and the answer
// is false.
bool hasDefaultRoute()
{
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // column titles
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string interfaceName, destination;
        if (fields >> interfaceName >> destination && destination == "00000000") {
            return true;
        }
    }
    return false;
}

bool hasLinkLocalAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface may come without an address, so the pointer is tested before its family is
        // read.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
            uint32_t const address = ntohl(reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
            found = (address >> 16) == ((169u << 8) | 254u);
        }
    }
    freeifaddrs(list);
    return found;
}

// Tries one resolved address with a non-blocking connect, so that the wait is bounded by timeoutMs
// and not by the system's own, much longer, connect timeout. The socket serves only this test and
// is closed on either outcome.
bool connectsWithin(addrinfo const* candidate, int timeoutMs)
{
    int const fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            candidate->ai_protocol);
    if (fd < 0) {
        return false;
    }
    bool connected = ::connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0;
    // errno must be read before another system call can overwrite it. EINPROGRESS means the
    // attempt is under way; other errors are final.
    if (!connected && errno == EINPROGRESS) {
        pollfd waiting = {fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // A socket becomes ready when the attempt fails as well as when it succeeds, so SO_ERROR
        // has to be read to tell a refused connection from an established one. A poll result of 0
        // is the timeout.
        connected = ::poll(&waiting, 1, timeoutMs) == 1 &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

// Tries the resolved IPv4 and IPv6 addresses in turn until one connects. The timeout applies to
// each address, so a host with three silent addresses takes about 6 s, plus the name lookup;
// callers should not hold a lock meanwhile.
bool hostAnswers(std::string const& host, int port)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string const service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) {
        return false;
    }
    bool answers = false;
    for (addrinfo* candidate = found; candidate && !answers; candidate = candidate->ai_next) {
        answers = connectsWithin(candidate, kProbeTimeoutMs);
    }
    ::freeaddrinfo(found);
    return answers;
}

}  // namespace

// ---- the system probe

std::string SystemReachabilityProbe::splitHostPort(std::string const& text, int& port)
{
    std::size_t const colon = text.rfind(':');
    // Text is returned whole, with port untouched, unless it has exactly one colon followed by one
    // to five digits. That keeps IPv6 text, which has several colons, in one piece, and the length
    // limit (colon plus five digits is 6) keeps stoi within range. "example:8080" has its colon at
    // 7 and size 12, so 5 passes and gives "example" and 8080.
    if (colon == std::string::npos || text.find(':') != colon || colon + 1 >= text.size() ||
        text.find_first_not_of("0123456789", colon + 1) != std::string::npos || text.size() - colon > 6) {
        return text;
    }
    int const number = std::stoi(text.substr(colon + 1));
    if (number <= 0 || number > 65535) {
        return text;
    }
    port = number;
    return text.substr(0, colon);
}

// A true result means the question could be answered, not that the host is up: a silent host gives
// true with flags 0. Only the reachable and direct bits are set here, so with this probe a status
// is never ReachableViaCarrierDataNetwork.
bool SystemReachabilityProbe::flagsFor(std::string const& hostNameOrAddress, uint32_t& flags)
{
    if (hostNameOrAddress == kERDefaultRouteKey) {
        flags = hasDefaultRoute() ? uint32_t(kReachabilityFlagReachable) : 0u;
        return true;
    }
    if (hostNameOrAddress == kERLinkLocalAddressKey) {
        flags = hasLinkLocalAddress() ? uint32_t(kReachabilityFlagReachable | kReachabilityFlagIsDirect) : 0u;
        return true;
    }
    int port = 80;
    std::string const host = splitHostPort(hostNameOrAddress, port);
    // Text such as ":80" splits into an empty host; flags is then left as the caller set it.
    if (host.empty()) {
        return false;
    }
    flags = hostAnswers(host, port) ? uint32_t(kReachabilityFlagReachable) : 0u;
    return true;
}

// ---- flag rules

bool EasyReachability::isReachableWithoutRequiringConnection(uint32_t flags)
{
    bool const reachable = (flags & kReachabilityFlagReachable) != 0;
    bool const noConnectionRequired = (flags & kReachabilityFlagConnectionRequired) == 0;
    bool const isWWAN = (flags & kReachabilityFlagIsWWAN) != 0;
    return reachable && (isWWAN || noConnectionRequired);
}

// For example, flags 0x2 give 2 and 0x3 give 1. The direct bit plays no part here, so 0x20002
// gives 2 for a host but 0 in internetStatusForFlags.
int EasyReachability::remoteHostStatusForFlags(bool readable, uint32_t flags)
{
    if (!readable || !isReachableWithoutRequiringConnection(flags)) {
        return NotReachable;
    }
    return (flags & kReachabilityFlagTransientConnection) ? ReachableViaCarrierDataNetwork : ReachableViaWiFiNetwork;
}

int EasyReachability::internetStatusForFlags(bool readable, uint32_t flags)
{
    if (!readable || !isReachableWithoutRequiringConnection(flags)) {
        return NotReachable;
    }
    if (flags & kReachabilityFlagIsDirect) {
        return NotReachable;  // an ad-hoc link is no way to the internet
    }
    return (flags & kReachabilityFlagTransientConnection) ? ReachableViaCarrierDataNetwork : ReachableViaWiFiNetwork;
}

bool EasyReachability::addressFromString(std::string const& text, struct sockaddr_in& address)
{
    // inet_aton stops at the first NUL, so text with one inside would otherwise be judged by its
    // beginning alone.
    if (text.empty() || text.find('\0') != std::string::npos) {
        return false;
    }
    std::memset(&address, 0, sizeof address);
    in_addr parsed;
    // inet_aton also takes short forms: "127.1" is read as 127.0.0.1. When it fails, address has
    // already been zeroed.
    if (::inet_aton(text.c_str(), &parsed) == 0) {
        return false;
    }
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr = parsed;
    return true;
}

// ---- instances

EasyReachability* EasyReachability::sharedReachability()
{
    // Never destroyed: operations on worker threads may ask it while the program exits.
    static EasyReachability* const instance = new EasyReachability();
    return instance;
}

EasyReachability::EasyReachability()
    : mNotificationsEnabled(false),
      mProbe(std::make_shared<SystemReachabilityProbe>()),
      mProbeInterval(10.0),
      mListenerStopping(false),
      mLifetime(std::make_shared<int>(0))
{
}

EasyReachability::~EasyReachability()
{
    // The thread runs on this object's members, so it has to be joined before they are destroyed;
    // destroying a std::thread that is still joinable would also end the program.
    _stopListener();
}

void EasyReachability::resetForTests()
{
    // Has to come before the lock is taken: _stopListener locks mMutex itself, and the listener
    // needs the same mutex to finish.
    _stopListener();
    std::lock_guard<std::mutex> lock(mMutex);
    mNotificationsEnabled.store(false);
    mHostName.clear();
    mAddress.clear();
    mQueries.clear();
    mProbe = std::make_shared<SystemReachabilityProbe>();
    mProbeInterval = 10.0;
    mLifetime = std::make_shared<int>(0);  // changes queued before the reset are dropped
}

std::string EasyReachability::hostName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mHostName;
}

void EasyReachability::setHostName(std::string const& hostName)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHostName = hostName;
}

std::string EasyReachability::address() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAddress;
}

void EasyReachability::setAddress(std::string const& address)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAddress = address;
}

void EasyReachability::setProbeInterval(double seconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Zero, negative values and NaN fail this test and leave the previous interval in place.
    if (seconds > 0.0) {
        mProbeInterval = seconds;
    }
    mWake.notify_all();
}

// Answers already stored from the former probe stay until they are probed again. A listener round
// in progress holds its own shared_ptr, so the former probe outlives that round.
void EasyReachability::setProbe(std::shared_ptr<ReachabilityProbe> const& probe)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mProbe = probe ? probe : std::make_shared<SystemReachabilityProbe>();
}

std::shared_ptr<ReachabilityProbe> EasyReachability::_probe() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mProbe;
}

bool EasyReachability::queryForKey(std::string const& key, ReachabilityQuery& out) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto const found = mQueries.find(key);
    if (found == mQueries.end()) {
        return false;
    }
    out = found->second;
    return true;
}

// Finds or makes the key's query, starts watching it if the rules allow, and returns the stored
// answer or a fresh one. It locks mMutex, so callers must not hold it. A false result means the
// flags could not be read.
bool EasyReachability::_flagsForKey(std::string const& key, uint32_t& flags)
{
    if (key.empty()) {
        return false;
    }
    std::shared_ptr<ReachabilityProbe> probe;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The two fixed queries are watched on every use, the default route's
        // from the call after the one that makes it; a host's query only by
        // the call that makes it.
        bool const created = mQueries.find(key) == mQueries.end();
        bool const fixed = key == kERDefaultRouteKey || key == kERLinkLocalAddressKey;
        bool const waits = key == kERDefaultRouteKey && created;
        ReachabilityQuery& query = mQueries[key];
        query.hostNameOrAddress = key;
        // With notifications enabled throughout, the default route's first call only creates its
        // query and the second schedules it, while a host's first call does both. A host query
        // created while notifications were off is not scheduled by later calls.
        if (mNotificationsEnabled.load() && !query.scheduled && !waits && (fixed || created)) {
            query.scheduled = true;
            // Watching starts from a fresh answer, and that answer is announced.
            query.probed = false;
            _ensureListenerLocked();
        }
        // Just after scheduling, probed is false, so that call goes on to probe for itself and
        // does not wait for the listener.
        if (query.scheduled && query.probed) {
            flags = query.flags;
            return query.readable;
        }
        probe = mProbe;
    }
    uint32_t probed = 0;
    // The lock is released here because a probe can block for seconds, which would hold up other
    // callers and the listener.
    bool const readable = probe->flagsFor(key, probed);
    std::lock_guard<std::mutex> lock(mMutex);
    auto const found = mQueries.find(key);
    // The query is looked up again because a reset may have removed it meanwhile. If the listener
    // or another caller has stored an answer first, that one is kept and not announced twice,
    // while this call still returns its own result. An unwatched query thus keeps its first stored
    // answer, though each read probes anew.
    if (found != mQueries.end() && !found->second.probed) {
        // The first answer becomes the listener's reference; for a watched
        // query it is also the first notice, so a watcher waiting for one
        // hears the state the network is in, changed or not.
        found->second.probed = true;
        found->second.readable = readable;
        found->second.flags = probed;
        if (found->second.scheduled) {
            _announceLocked(key);
        }
    }
    flags = probed;
    return readable;
}

void EasyReachability::_announceLocked(std::string const& key)
{
    // The queued call holds only a weak reference, so a notice still waiting when the instance is
    // destroyed or reset finds the token expired and does nothing. It runs later without mMutex,
    // which lets an override ask for a status again.
    std::weak_ptr<int> alive = mLifetime;
    Services::MainThreadQueue::post([this, alive, key]() {
        if (alive.lock()) {
            _reachabilityChanged(key);
        }
    });
}

int EasyReachability::remoteHostStatus()
{
    std::string key;
    bool byAddress = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A host name takes precedence; the address counts only when the name is empty.
        byAddress = mHostName.empty();
        key = byAddress ? mAddress : mHostName;
    }
    if (key.empty()) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "No hostName or address specified. Cannot determine reachability.\n");
        return NotReachable;
    }
    sockaddr_in address;
    // The parsed record serves only to validate the text; the probe is given the text itself.
    if (byAddress && !addressFromString(key, address)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "Failed to convert an IP address string to a sockaddr_in: %s\n", key.c_str());
        return NotReachable;
    }
    uint32_t flags = 0;
    bool const readable = _flagsForKey(key, flags);
    return remoteHostStatusForFlags(readable, flags);
}

int EasyReachability::remoteHostStatusForHostName(std::string const& hostName)
{
    setHostName(hostName);
    if (hostName.empty()) {
        return remoteHostStatus();
    }
    uint32_t flags = 0;
    // Uses the argument and not mHostName, which another thread may have replaced since it was set
    // above. An empty name has already gone to remoteHostStatus, which falls back to the address.
    bool const readable = _flagsForKey(hostName, flags);
    return remoteHostStatusForFlags(readable, flags);
}

int EasyReachability::internetConnectionStatus()
{
    uint32_t flags = 0;
    bool const readable = _flagsForKey(kERDefaultRouteKey, flags);
    return internetStatusForFlags(readable, flags);
}

int EasyReachability::localWiFiConnectionStatus()
{
    uint32_t flags = 0;
    bool const available = isAdHocWiFiNetworkAvailableFlags(&flags);
    return (available && (flags & kReachabilityFlagIsDirect)) ? ReachableViaWiFiNetwork : NotReachable;
}

// Goes straight to the probe: no query is created or watched, and the host name setting stays as
// it was. The call blocks for as long as the probe takes.
bool EasyReachability::isHostReachable(std::string const& hostName)
{
    if (hostName.empty()) {
        return false;
    }
    uint32_t flags = 0;
    return _probe()->flagsFor(hostName, flags) && isReachableWithoutRequiringConnection(flags);
}

// outFlags may be null. It is left untouched when the flags cannot be read, but is filled when
// they are read and show no usable network.
bool EasyReachability::isNetworkAvailableFlags(uint32_t* outFlags)
{
    uint32_t flags = 0;
    if (!_flagsForKey(kERDefaultRouteKey, flags)) {
        return false;
    }
    if (outFlags) {
        *outFlags = flags;
    }
    return isReachableWithoutRequiringConnection(flags);
}

bool EasyReachability::isAdHocWiFiNetworkAvailableFlags(uint32_t* outFlags)
{
    uint32_t flags = 0;
    if (!_flagsForKey(kERLinkLocalAddressKey, flags)) {
        return false;
    }
    if (outFlags) {
        *outFlags = flags;
    }
    return isReachableWithoutRequiringConnection(flags);
}

// ---- listening

void EasyReachability::_ensureListenerLocked()
{
    if (!mListener.joinable()) {
        mListenerStopping = false;
        mListener = std::thread(&EasyReachability::_listen, this);
    }
}

void EasyReachability::_stopListener()
{
    std::thread listener;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mListenerStopping = true;
        mWake.notify_all();
        // Moving the thread out under the lock means that only one caller joins it. The join
        // happens after the lock is released, since the listener takes mMutex again after probing;
        // it can last until the current round of probes ends.
        listener.swap(mListener);
    }
    if (listener.joinable()) {
        listener.join();
    }
}

// Clearing probed makes the next read ask the network again. If notifications remain enabled, the
// two fixed queries are scheduled again on their next use, whereas a known host's query stays
// unwatched, because it already exists.
void EasyReachability::stopListeningForReachabilityChanges()
{
    _stopListener();
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& entry : mQueries) {
        entry.second.scheduled = false;
        entry.second.probed = false;
    }
}

// Each round copies the scheduled keys and the probe under the lock, probes without it, then locks
// again to store the results. The first round starts at once, before any wait.
void EasyReachability::_listen()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mListenerStopping) {
        std::vector<std::string> keys;
        for (auto const& entry : mQueries) {
            if (entry.second.scheduled) {
                keys.push_back(entry.first);
            }
        }
        std::shared_ptr<ReachabilityProbe> probe = mProbe;
        lock.unlock();
        std::vector<std::pair<bool, uint32_t>> results;
        for (std::string const& key : keys) {
            uint32_t flags = 0;
            bool const readable = probe->flagsFor(key, flags);
            results.emplace_back(readable, flags);
        }
        lock.lock();
        // results[i] belongs to keys[i]. When a stop was requested during probing, the round's
        // results are dropped.
        for (std::size_t i = 0; i < keys.size() && !mListenerStopping; ++i) {
            // The map may have changed while unlocked, so each key is looked up anew and skipped
            // if it is gone or no longer scheduled.
            auto const found = mQueries.find(keys[i]);
            if (found == mQueries.end() || !found->second.scheduled) {
                continue;
            }
            ReachabilityQuery& query = found->second;
            // A query's first answer is announced as well as every change after it.
            bool const changed =
                !query.probed || query.readable != results[i].first || query.flags != results[i].second;
            query.probed = true;
            query.readable = results[i].first;
            query.flags = results[i].second;
            if (changed) {
                _announceLocked(keys[i]);
            }
        }
        double const interval = mProbeInterval;
        // The predicate is tested before sleeping, so a stop requested during the round ends the
        // loop without waiting out the interval.
        mWake.wait_for(lock, std::chrono::duration<double>(interval), [this]() { return mListenerStopping; });
    }
}

// The same notification goes out whichever key changed, and it carries no key or status; observers
// have to ask for the status themselves.
void EasyReachability::_reachabilityChanged(std::string const&)
{
    Services::Notification notification;
    notification.name = kNetworkReachabilityChangedNotification;
    Services::NotificationCenter::post(notification);
}

// ---- JXOReachability

JXOReachability* JXOReachability::sharedReachability()
{
    static JXOReachability* const instance = new JXOReachability();
    return instance;
}

JXOReachability::JXOReachability() : mPreviousNetworkStatus(NotReachable)
{
    // Creates this instance's default route query while notifications are still off. A later
    // status read with them enabled therefore finds it existing and starts watching.
    mPreviousNetworkStatus.store(internetConnectionStatus());
}

void JXOReachability::resetForTests()
{
    EasyReachability::resetForTests();
    // Follows the base reset so that the status comes from the restored system probe and the
    // default route query is created again, as in the constructor.
    mPreviousNetworkStatus.store(internetConnectionStatus());
}

int JXOReachability::internetConnectionStatusForURL(std::string const& url)
{
    int port = 0;
    std::string const host = Services::HttpTransfer::hostOf(url, &port);
    if (host.empty()) {
        return NotReachable;
    }
    // The port is part of the query's key, so "example:80" and "example" are separate queries,
    // each with its own stored answer.
    std::string const hostAndPort = host + ":" + std::to_string(port);
    // Keeps an address set earlier from becoming the fallback if the host name is later emptied. A
    // URL without a host returns above and changes neither setting.
    setAddress(std::string());
    return remoteHostStatusForHostName(hostAndPort);
}

void JXOReachability::_reachabilityChanged(std::string const&)
{
    // Reads the internet status whichever query changed, so a host's change, or a first answer,
    // can be announced with equal values, such as 2 before and 2 after.
    int const current = internetConnectionStatus();
    Services::Notification notification;
    notification.name = JXOReachabilityChangedNotification;
    notification.object = this;
    notification.userInfo.setValueForKey("previousStatus", Ostra::Property(mPreviousNetworkStatus.load()));
    notification.userInfo.setValueForKey("currentStatus", Ostra::Property(current));
    Services::NotificationCenter::post(notification);
    // Stored after posting, so previousNetworkStatus() still gives the older value until post
    // returns.
    mPreviousNetworkStatus.store(current);
}

// ---- JXONetworkReachability

namespace {

// The mutex and the host string are created on first use and never destroyed, so threads still
// running during program exit can use them.
std::mutex& makerHostMutex()
{
    static std::mutex* const mutex = new std::mutex();
    return *mutex;
}

std::string& makerHost()
{
    static std::string* const host = new std::string("www.example.com");
    return *host;
}

}  // namespace

void JXONetworkReachability::setMakerWebHost(std::string const& host)
{
    std::lock_guard<std::mutex> lock(makerHostMutex());
    makerHost() = host;
}

std::string JXONetworkReachability::makerWebHost()
{
    std::lock_guard<std::mutex> lock(makerHostMutex());
    return makerHost();
}

bool JXONetworkReachability::isNetworkReachable(int mode)
{
    // This also replaces the shared instance's host name with the maker's host. If that host is
    // empty, the instance's address decides.
    int const status = EasyReachability::sharedReachability()->remoteHostStatusForHostName(makerWebHost());
    return mode == 0 ? status != NotReachable : status == ReachableViaWiFiNetwork;
}
