/*
 * Turns app events into signed backend calls, queues them in memory until the backend confirms
 * them, and carries unconfirmed ones to a later process in a property list file. JXOAnalytics
 * takes events and application notifications and passes them to JXOPersistentAnalyticsConnection,
 * which owns the queue. The queue has JXOBackendConnection build the signed call, attaches a reply
 * handler when sending is permitted, and drops the call on an ok reply. Backgrounding and quitting
 * save the queue; creating the connection and returning to the foreground restore it. The delayed
 * flush needs regular calls to update().
 */
#include "services/Analytics.h"

#include "services/BackendEncoding.h"
#include "services/BackendReply.h"
#include "services/BackendSettings.h"
#include "services/NotificationCenter.h"
#include "services/Reachability.h"
#include "services/SafeFiles.h"

#include "Platform/FileWriter.h"

#include "Ostra/Utilities/Logger.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char const* const kAnalyticsEvent_ApplicationStart = "app_start";
char const* const kAnalyticsEvent_ApplicationBackground = "app_background";
char const* const kAnalyticsEvent_ApplicationForeground = "app_foreground";
char const* const kAnalyticsEvent_ApplicationQuit = "app_end";

// UIKit's names for these application events. registerForNotifications observes exactly these
// strings, so whoever posts them must use the same text.
char const* const kJXOApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
char const* const kJXOApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
char const* const kJXOApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
char const* const kJXOApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";

namespace {

char const* const kTag = "JXOAnalytics";
char const* const kQueueFileName = "analyticsQueue.plist";
// Seconds between a return to the foreground in the same process and the resend of what is still
// queued; update() checks the time.
double const kForegroundFlushDelay = 3.0;

// What the user defaults would hold across a save: the session that wrote the
// queue file last. A new process always has a new session id, so only a value
// written by this same process can ever match.
std::string gSavedSessionIdentifier;
// Process-wide, so the end event is queued once even if several connections exist one after the
// other.
bool gEndSent = false;
// Lets the first setCanUseNetwork call through even when it changes nothing, so that the
// connection is told its state at least once.
bool gNetworkPermissionSetOnce = false;
// Weak: the caller of initWithURL owns the object, and once the last owner lets go a new one can
// be made.
std::weak_ptr<JXOAnalytics> gSharedAnalytics;

using Services::PlistValue;

void appendJSONString(std::string& out, std::string const& text)
{
    out += '"';
    for (char ch : text) {
        // A plain char may be signed; without this cast a UTF-8 byte such as 0xC3 would be
        // negative and fall into the control character branch.
        unsigned char const c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Recursive writer behind JXOJSON. The spacing is fixed: the last element is followed by one space
// and the bracket brings its own, so an array of 1 and 2 becomes "[ 1, 2  ]" and an empty one "[
// ]".
void appendJSON(std::string& out, PlistValue const& value, int depth)
{
    // Bounds the recursion: a value nested deeper than kMaxDepth is written as null, so the output
    // stays well formed.
    if (depth > PlistValue::kMaxDepth) {
        out += "null";
        return;
    }
    switch (value.type()) {
    case PlistValue::Null:
        out += "null";
        return;
    case PlistValue::String:
        appendJSONString(out, value.asString());
        return;
    case PlistValue::Integer:
        out += std::to_string(value.asInteger());
        return;
    case PlistValue::Boolean:
        // Booleans go out as the numbers 1 and 0, not as true and false.
        out += value.asBoolean() ? "1" : "0";
        return;
    case PlistValue::Real: {
        char text[40];
        // Fifteen significant digits keep short decimals short: 0.1 is written as 0.1, where
        // seventeen digits would give 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.15g", value.asReal());
        out += text;
        return;
    }
    case PlistValue::Array: {
        out += "[ ";
        std::size_t const count = value.items().size();
        for (std::size_t i = 0; i < count; ++i) {
            appendJSON(out, value.items()[i], depth + 1);
            out += i + 1 < count ? ", " : " ";
        }
        out += " ]";
        return;
    }
    case PlistValue::Dictionary: {
        out += "{ ";
        auto const& entries = value.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            appendJSONString(out, entries[i].first);
            out += " : ";
            appendJSON(out, entries[i].second, depth + 1);
            out += (i + 1 < entries.size() && entries.size() >= 2) ? ", " : " ";
        }
        out += " }";
        return;
    }
    }
}

// A queue file entry: a dictionary of texts, signed ("method" and "api_sig").
bool readSavedCall(PlistValue const& item, JXOParams& out)
{
    out.clear();
    if (item.type() != PlistValue::Dictionary) {
        return false;
    }
    for (auto const& entry : item.entries()) {
        // One value that is not text rejects the whole entry. The caller must then ignore out,
        // which may already hold some of the pairs.
        if (entry.second.type() != PlistValue::String) {
            return false;
        }
        out[entry.first] = entry.second.asString();
    }
    // The signature has to be present because restored calls are sent as they stand and are not
    // signed again; the method must also be non-empty.
    return out.count("method") && out.count("api_sig") && !out["method"].value.empty();
}

// Mode 0600 limits the file to its owner, since it holds session and device identifiers along with
// the signed calls.
bool writePrivateFileAtomically(std::string const& path, std::string const& bytes)
{
    return Platform::writeFile(path, bytes, nullptr, 0600);
}

}  // namespace

// A null value gives an empty string, which differs from a PlistValue of type Null, written as
// null.
std::string JXOJSON(PlistValue const* value)
{
    if (!value) {
        return std::string();
    }
    std::string out;
    appendJSON(out, *value, 0);
    return out;
}

// Formats the backend clock's current time in the device's local zone, followed by the offset from
// UTC in seconds and the zone's name. One hour east of UTC gives 03600, not 0100. Returns an empty
// string if the time cannot be converted.
std::string UTCTimeString()
{
    time_t const seconds = static_cast<time_t>(JXOBackendConnection::now());
    struct tm local;
    if (!localtime_r(&seconds, &local)) {
        return std::string();
    }
    char text[96];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(text, sizeof text, "%04d%s%02d%s%02d %02d:%02d:%02d %05ld (%s)", local.tm_year + 1900, "-",
                  local.tm_mon + 1, "-", local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long>(local.tm_gmtoff), local.tm_zone ? local.tm_zone : "");
    return text;
}

// -- Analytics forms of the backend connection

JXOParams JXOBackendConnection::coreTrackingInfo() const
{
    // These are the fields shared by the event calls and the start call. They are unsigned here:
    // callers add their own fields first and sign last.
    JXOParams info;
    info["session_hash"] = mSessionID;
    info["timestamp"] = unixTimestamp();
    info["UTCTime"] = UTCTimeString();
    info["onlineflag"] = std::to_string(JXOReachability::sharedReachability()->internetConnectionStatus());
    info["api_key"] = mAppKey;
    // An identifier that is not known is left out altogether rather than sent empty.
    if (!mInstallIdentifier.empty()) {
        info["m_token"] = mInstallIdentifier;
    }
    if (mAdvertisingID) {
        info["ios_advertising_id"] = *mAdvertisingID;
    }
    if (mVendorID) {
        info["ios_vendor_id"] = *mVendorID;
    }
    return info;
}

std::shared_ptr<JXOBackendResponse> JXOBackendConnection::callAnalyticsRemoteMethod(std::string const& name,
                                                                                    PlistValue const* context)
{
    // The time stamp is taken when the event happens, not when it is sent, so a call that waits in
    // the queue still reports the right moment.
    JXOParams parameters = coreTrackingInfo();
    parameters["method"] = name;
    if (context) {
        parameters["data"] = JXOJSON(context);
    }
    // Must come after the method and data are set, because the signature is computed from the
    // parameters present at this point. Changing one afterwards would leave the signature out of
    // step.
    parameters["api_sig"] = _analyticsSignatureFromArguments(parameters);
    return JXOBackendResponse::initWithConnection(shared_from_this(), parameters);
}

// Builds the start call from the caller's device details plus the shared tracking fields, and
// signs the result like an ordinary event.
std::shared_ptr<JXOBackendResponse> JXOBackendConnection::callInitialAnalyticsRemoteMethod(
    std::string const& name, JXOParams const& given)
{
    JXOParams parameters = given;
    // The connection's own fields win over given ones of the same name, so the session_hash passed
    // by analyticsStart is replaced here by mSessionID.
    for (auto const& entry : coreTrackingInfo()) {
        parameters[entry.first] = entry.second;
    }
    parameters["method"] = name;
    if (!mClientIdentifier.empty()) {
        parameters["client_id"] = mClientIdentifier;
    }
    parameters["api_sig"] = _analyticsSignatureFromArguments(parameters);
    return JXOBackendResponse::initWithConnection(shared_from_this(), parameters);
}

// For calls read back from the queue file: the parameters keep their first time stamp and
// signature, so nothing may be added or altered here.
std::shared_ptr<JXOBackendResponse> JXOBackendConnection::_callAnalyticsRemoteMethodWithPOSTData(
    JXOParams const& signedParameters)
{
    return JXOBackendResponse::initWithConnection(shared_from_this(), signedParameters);
}

// -- JXOPersistentAnalyticsConnection

std::shared_ptr<JXOPersistentAnalyticsConnection> JXOPersistentAnalyticsConnection::initWithBackendConnection(
    std::shared_ptr<JXOBackendConnection> const& connection)
{
    // A null connection yields a null queue, which JXOAnalytics tests before each use.
    if (!connection) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "FAIL: initWithBackendConnection: called with a nil parameter!\n");
        return nullptr;
    }
    // The shared_ptr must exist before restoreQueue runs, since restored calls may be sent at once
    // and _send uses shared_from_this.
    std::shared_ptr<JXOPersistentAnalyticsConnection> queue(new JXOPersistentAnalyticsConnection());
    queue->mBackendConnection = connection;
    queue->mSessionID = connection->sessionID();
    // Runs before the owner has called setCanPost, so whether restored calls go out here can rest
    // on networkAllowed.
    queue->restoreQueue();
    return queue;
}

JXOPersistentAnalyticsConnection::~JXOPersistentAnalyticsConnection()
{
    // Replies still in flight find no queue; the calls stay in the saved file if any.
    for (auto const& call : mOutboundQueue) {
        call->clearReturnTarget();
    }
}

// Forgets the process-wide marks, so that a following restoreQueue reads the file as a new process
// would and the end event can be queued again.
void JXOPersistentAnalyticsConnection::resetForTests()
{
    gSavedSessionIdentifier.clear();
    gEndSent = false;
}

std::string JXOPersistentAnalyticsConnection::cacheDirectory() const
{
    std::string const folder = JXOBackendSettings::shared().cachesFolder;
    std::string error;
    if (!folder.empty() && !Platform::makeFolders(folder, &error, 0700)) {
        // A caches folder that is a link (or below one) is refused: the queue
        // file is neither read, written, moved nor removed where it points.
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Cannot create the caches folder %s\n", error.c_str());
        return std::string();
    }
    return folder;
}

// An empty result means there is no usable caches folder, and callers must check for it. Asking
// for the path also creates the folder when needed.
std::string JXOPersistentAnalyticsConnection::persistentAnalyticsFilePath() const
{
    std::string const folder = cacheDirectory();
    return folder.empty() ? std::string() : folder + "/" + kQueueFileName;
}

bool JXOPersistentAnalyticsConnection::removePersistentAnalyticsFile()
{
    std::string const path = persistentAnalyticsFilePath();
    std::string error = "no caches folder";
    if (path.empty() || !Platform::removeFile(path, &error)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Error removing persistent analytics queue file: %s\n",
                              error.c_str());
        return false;
    }
    return true;
}

// Gives the call a reply handler that leads to _handleReturnResponse. The handler holds the queue
// weakly, so a pending reply neither keeps the queue alive nor touches it after it is gone.
void JXOPersistentAnalyticsConnection::_send(std::shared_ptr<JXOBackendResponse> const& call)
{
    std::weak_ptr<JXOPersistentAnalyticsConnection> weak = shared_from_this();
    call->returnTarget([weak](std::shared_ptr<JXOBackendResponse> const& answered, std::any const*) {
        if (std::shared_ptr<JXOPersistentAnalyticsConnection> queue = weak.lock()) {
            queue->_handleReturnResponse(answered);
        }
    });
}

void JXOPersistentAnalyticsConnection::_enqueue(std::shared_ptr<JXOBackendResponse> const& call, bool send)
{
    // Every event is kept until confirmed, even a second one of the same name
    // within the same second: dropping it would lose it whenever it cannot be
    // sent at once.
    mOutboundQueue.push_back(call);
    // The call is in the queue before it is sent, so _handleReturnResponse can find it even if the
    // reply comes during _send. With send false it waits for flushQueue or a save.
    if (send) {
        _send(call);
    }
}

void JXOPersistentAnalyticsConnection::analyticsEvent(std::string const& name, PlistValue const* context)
{
    _enqueue(mBackendConnection->callAnalyticsRemoteMethod(name, context), mCanPost);
}

void JXOPersistentAnalyticsConnection::analyticsStart(std::string const& name)
{
    JXOBackendSettings const& settings = JXOBackendSettings::shared();
    char version[16];
    // The library version as text with two decimals: 2.1 becomes "2.10".
    std::snprintf(version, sizeof version, "%.2f", 2.1);
    JXOParams const parameters = {
        {"app_version", settings.appVersion},       {"JXOLibVersion", version},
        {"bundle_id", settings.bundleIdentifier},   {"model", settings.deviceModel},
        {"os_version", JXODevice::systemVersion()}, {"machine", JXODevice::machineIdentifier()},
        {"session_hash", mSessionID},
    };
    _enqueue(mBackendConnection->callInitialAnalyticsRemoteMethod(name, parameters), mCanPost);
}

void JXOPersistentAnalyticsConnection::analyticsEnd(std::string const& name)
{
    if (gEndSent) {
        return;
    }
    // Set before queueing and not undone if the call fails; an unconfirmed end event stays in the
    // queue and reaches the file through saveQueue.
    gEndSent = true;
    // Sent whatever posting says, as long as the network may be used at all;
    // else kept in the queue file for a later process.
    _enqueue(mBackendConnection->callAnalyticsRemoteMethod(name, nullptr),
             mCanPost || JXOBackendSettings::shared().networkAllowed);
}

void JXOPersistentAnalyticsConnection::_handleReturnResponse(std::shared_ptr<JXOBackendResponse> const& call)
{
    // A failed call stays queued, which is what allows a later flush or a later process to try it
    // again.
    if (!call->ok()) {
        return;
    }
    for (auto it = mOutboundQueue.begin(); it != mOutboundQueue.end(); ++it) {
        // Compared by pointer, not by content, so confirming one event leaves another with the
        // same parameters in place. The loop must stop after erase because the iterator is no
        // longer valid.
        if (*it == call) {
            mOutboundQueue.erase(it);
            return;
        }
    }
}

// Sends the queued calls again in the order they were added, including ones already sent but not
// yet confirmed. Does nothing while posting is off.
void JXOPersistentAnalyticsConnection::flushQueue()
{
    if (!mCanPost || mOutboundQueue.empty()) {
        return;
    }
    // Replies may shorten the queue while we walk it.
    std::vector<std::shared_ptr<JXOBackendResponse>> const calls = mOutboundQueue;
    for (auto const& call : calls) {
        _send(call);
    }
}

void JXOPersistentAnalyticsConnection::update()
{
    if (mFlushDueAt && JXOBackendConnection::now() >= *mFlushDueAt) {
        // Cleared before the flush so that each due time fires once, and a new time set during the
        // flush would survive.
        mFlushDueAt.reset();
        timedQueueFlush();
    }
}

// Writes the unconfirmed calls to the queue file and leaves the queue in memory as it is. Returns
// false when there is no folder or when encoding, writing or removing fails.
bool JXOPersistentAnalyticsConnection::saveQueue()
{
    // Recorded before anything can fail: even if no file gets written, a restoreQueue in this
    // process must know that its calls are still in memory.
    gSavedSessionIdentifier = mSessionID;
    std::string const path = persistentAnalyticsFilePath();
    if (path.empty()) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "ERROR getting persistent analytics file path. %s\n",
                              "no caches folder");
        return false;
    }
    if (mOutboundQueue.empty()) {
        // An older file would resend calls the backend has confirmed since.
        return removePersistentAnalyticsFile();
    }
    PlistValue saved = PlistValue::array();
    for (auto const& call : mOutboundQueue) {
        PlistValue entry = PlistValue::dictionary();
        bool writable = true;
        // One unsuitable parameter, binary or not valid as XML text, keeps the whole call out of
        // the file, since a call missing a field would no longer match its signature. It stays
        // queued in memory, and the other calls are still saved.
        for (auto const& parameter : call->_params()) {
            writable = writable && !parameter.second.binary && Services::isXMLText(parameter.first) &&
                       Services::isXMLText(parameter.second.value);
            entry.setValueForKey(parameter.first, PlistValue::string(parameter.second.value));
        }
        if (!writable) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Error creating persistent analytics queue data: %s\n",
                                  "a call holds text a property list cannot carry; it is not saved");
            continue;
        }
        saved.append(entry);
    }
    std::string bytes;
    if (!Services::writeBinaryPropertyList(saved, bytes)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Error creating persistent analytics queue data: %s\n",
                              "a text that is not UTF-8");
        return false;
    }
    if (!writePrivateFileAtomically(path, bytes)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Error writing persistent analytics queue file %s: %s\n",
                              path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Gets an unusable queue file out of the way under a second name, keeping its content for
// inspection. If the rename fails it is removed instead, so that the next start does not meet it
// again.
void JXOPersistentAnalyticsConnection::_moveAside(std::string const& path, char const* why)
{
    std::string const aside = path + ".damaged";
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Persistent analytics queue file %s: %s; moved to %s\n",
                          path.c_str(), why, aside.c_str());
    std::string error;
    if (!Platform::renameEntry(path, aside, &error)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "Cannot move the queue file aside: %s\n", error.c_str());
        removePersistentAnalyticsFile();
    }
}

// Handles two cases. Back in the foreground within the process that saved, the calls are still in
// memory, so the file is deleted and a flush is set for three seconds later. In a new process the
// file is checked, read, deleted and its calls are queued.
void JXOPersistentAnalyticsConnection::restoreQueue()
{
    std::string const path = persistentAnalyticsFilePath();
    if (path.empty()) {
        return;
    }
    if (gSavedSessionIdentifier == mSessionID) {
        // Written by this process: its calls are still queued in memory.
        removePersistentAnalyticsFile();
        mFlushDueAt = JXOBackendConnection::now() + kForegroundFlushDelay;
        return;
    }
    uint64_t size = 0;
    bool isDirectory = false;
    bool isSymlink = false;
    // No entry at this path is the ordinary case of nothing left over, so it is not logged.
    if (!Services::entrySize(path, size, &isDirectory, &isSymlink)) {
        return;
    }
    if (isDirectory || isSymlink) {
        _moveAside(path, "not a regular file");
        return;
    }
    if (size > kMaxQueueFileBytes) {
        // Too large to be ours; the calls of this process are not touched.
        _moveAside(path, "over 512 KiB");
        return;
    }
    std::string bytes;
    PlistValue saved;
    // The limit is passed again here because the file may have grown since its size was taken.
    if (!Services::readFileLimited(path, kMaxQueueFileBytes, bytes) ||
        !Services::parseBackendReply(bytes.data(), bytes.size(), saved) || saved.type() != PlistValue::Array) {
        _moveAside(path, "does not parse");
        return;
    }
    // All entries are checked before one is queued, so a file with a single bad entry is moved
    // aside whole and leaves the queue unchanged.
    std::vector<JXOParams> calls;
    for (PlistValue const& item : saved.items()) {
        JXOParams parameters;
        if (!readSavedCall(item, parameters)) {
            _moveAside(path, "holds an entry that is not a saved call");
            return;
        }
        calls.push_back(parameters);
    }
    // Deleted before the calls are queued. From here they live in memory until confirmed or
    // written out by the next saveQueue.
    removePersistentAnalyticsFile();
    for (JXOParams const& parameters : calls) {
        bool queued = false;
        for (auto const& call : mOutboundQueue) {
            // The full parameter sets are compared, time stamp and signature included, so a saved
            // call that is already queued is not added twice.
            queued = queued || call->_params() == parameters;
        }
        if (queued) {
            continue;
        }
        std::shared_ptr<JXOBackendResponse> call = mBackendConnection->_callAnalyticsRemoteMethodWithPOSTData(parameters);
        // Restored calls go at once whatever posting says, as long as the
        // network may be used at all.
        _enqueue(call, mCanPost || JXOBackendSettings::shared().networkAllowed);
    }
}

// -- JXOAnalytics

std::shared_ptr<JXOAnalytics> JXOAnalytics::initWithURL(std::string const& url, std::string const& appKey,
                                                        std::string const& appSecret, bool useNotifications)
{
    // While one instance is alive it is returned as it is, and the URL, keys and notification
    // choice given here are ignored.
    if (std::shared_ptr<JXOAnalytics> existing = gSharedAnalytics.lock()) {
        return existing;
    }
    std::shared_ptr<JXOAnalytics> analytics(new JXOAnalytics());
    analytics->setUseNotificationsForStandardEvents(useNotifications);
    analytics->mBackend = JXOBackendConnection::initWithURL(url, appKey, appSecret);
    // If no backend was made, this is null too. The object is still returned, and its event
    // methods then do nothing because they test mConnection.
    analytics->mConnection = JXOPersistentAnalyticsConnection::initWithBackendConnection(analytics->mBackend);
    if (!analytics->mBackend) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "ERROR: No backend connection.\n");
    }
    if (analytics->mConnection) {
        analytics->setCanUseNetwork(true);
    } else {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "ERROR: No analytics connection.\n");
    }
    gSharedAnalytics = analytics;
    return analytics;
}

std::shared_ptr<JXOAnalytics> JXOAnalytics::initWithAppKey(std::string const& appKey, std::string const& appSecret,
                                                           bool useNotifications)
{
    return initWithURL(JXOBackendSettings::shared().analyticsEndpoint, appKey, appSecret, useNotifications);
}

// Returns null, after logging an error, when no instance is alive; callers have to check.
std::shared_ptr<JXOAnalytics> JXOAnalytics::sharedAnalyticsManager()
{
    std::shared_ptr<JXOAnalytics> shared = gSharedAnalytics.lock();
    if (!shared) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "ERROR: JXOAnalytics needs to be initialized with one of its designated initializers, "
                              "e.g. initWithURL:appKey:secret:\n");
    }
    return shared;
}

JXOAnalytics::~JXOAnalytics()
{
    // The observers hold a plain pointer to this object, so they must be gone before it is.
    deregisterForNotifications();
    gSharedAnalytics.reset();
}

void JXOAnalytics::resetForTests()
{
    gNetworkPermissionSetOnce = false;
    JXOPersistentAnalyticsConnection::resetForTests();
}

void JXOAnalytics::_note(char const* what) const
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "%s\n", what);
}

void JXOAnalytics::logToConsole(std::string const& text) const
{
    if (mDebugLogging) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "JXOAnalytics Event:\n%s\n", text.c_str());
    }
}

// With restricted tracking the event is dropped, not queued for later. An empty name is replaced
// by nil_scope, so the method field is not left blank.
void JXOAnalytics::logAnalyticsEvent(std::string const& name)
{
    _note("logAnalyticsEvent");
    if (!mRestrictedTracking && mConnection) {
        mConnection->analyticsEvent(name.empty() ? "nil_scope" : name);
    }
}

void JXOAnalytics::logAnalyticsEvent(std::string const& name, PlistValue const* context)
{
    // The JSON text for the log is built only when debugging is on, which spares the work for
    // ordinary events.
    if (mDebugLogging) {
        std::string const text =
            std::string(mRestrictedTracking
                            ? "NOTE: \"restrictedTracking\" is set to ON, so this won't actually get posted!\n"
                            : "") +
            "scope: " + name + "\ndetails: " + JXOJSON(context);
        logToConsole(text);
    }
    if (!mRestrictedTracking && mConnection) {
        mConnection->analyticsEvent(name.empty() ? "nil_scope" : name, context);
    }
}

// Integers and floats stay numbers in the JSON; a property of another type is sent as its text
// form, in quotes.
PlistValue JXOAnalytics::contextFromPropertyList(Ostra::PropertyList const& properties)
{
    PlistValue context = PlistValue::dictionary();
    for (auto const& entry : properties) {
        Ostra::Property const& property = entry.second;
        switch (property.getType()) {
        case Ostra::PT_Int:
            context.setValueForKey(entry.first, PlistValue::integer(property.asInt()));
            break;
        case Ostra::PT_Float:
            context.setValueForKey(entry.first, PlistValue::real(property.asFloat()));
            break;
        default:
            context.setValueForKey(entry.first, PlistValue::string(property.asString()));
            break;
        }
    }
    return context;
}

// Splits a message into name and details. Event = level_done with stars = 3 logs level_done with
// the data { "stars" : 3  }. The name is removed from a copy, so the caller's list is unchanged.
void JXOAnalytics::logAnalyticsEventFromMessage(Ostra::PropertyList const& properties)
{
    Ostra::PropertyList details = properties;
    std::string const name = properties.stringForKey("Event");
    details.removeValueForKey("Event");
    PlistValue const context = contextFromPropertyList(details);
    logAnalyticsEvent(name, &context);
}

void JXOAnalytics::flushAnalyticsQueue()
{
    if (mConnection) {
        mConnection->flushQueue();
    }
}

void JXOAnalytics::update()
{
    if (mConnection) {
        mConnection->update();
    }
}

// Takes the language from the first of the three variables that is set, in the order POSIX gives
// them precedence, and cuts it at the country, encoding or modifier: de_DE.UTF-8 gives de.
std::string JXOAnalytics::localeLanguage()
{
    char const* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (char const* name : names) {
        char const* value = std::getenv(name);
        if (!value || !*value) {
            continue;
        }
        std::string language = value;
        language = language.substr(0, language.find_first_of("_.@"));
        // C and POSIX name no language. The search ends here rather than trying the next variable,
        // because the one found first overrides it; the result is then en.
        if (language == "C" || language == "POSIX" || language.empty()) {
            break;
        }
        return language;
    }
    return "en";
}

void JXOAnalytics::sendDeviceToken(std::string const& tokenBytes, std::string const& appKey,
                                   std::string const& appSecret)
{
    std::string hex;
    for (char byte : tokenBytes) {
        char digits[4];
        // Two upper-case digits for each byte, so 0x0A 0xFF becomes 0AFF. The inner cast prevents
        // sign extension, which would turn 0xFF into FFFFFFFF.
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        hex += digits;
    }
    std::string const language = localeLanguage();
    // Created on first use and kept, so a key and secret passed in later calls have no effect.
    if (!mTokenConnection) {
        mTokenConnection =
            JXOBackendConnection::initWithURL(JXOBackendSettings::shared().pushTokenURL(), appKey, appSecret);
    }
    // This call bypasses the analytics queue and its reply is ignored, so a token that fails to
    // arrive is neither saved nor resent from here.
    mTokenConnection
        ->_callRemoteMethod("save_notification", {{"device_token", hex}, {"locale", language}, {"locale_language", language}})
        ->ignoreReturn();
}

void JXOAnalytics::logAnalyticsEventAppStart()
{
    _note("logAnalyticsEventAppStart");
    if (mConnection) {
        mConnection->analyticsStart(kAnalyticsEvent_ApplicationStart);
    }
}

void JXOAnalytics::logAnalyticsEventAppBackground()
{
    _note("logAnalyticsEventAppBackground");
    if (mConnection) {
        // Queued before the save so that the file includes this event too if it is still
        // unconfirmed.
        mConnection->analyticsEvent(kAnalyticsEvent_ApplicationBackground);
        mConnection->saveQueue();
    }
}

void JXOAnalytics::logAnalyticsEventAppForeground()
{
    _note("logAnalyticsEventAppForeground");
    if (mConnection) {
        mConnection->analyticsEvent(kAnalyticsEvent_ApplicationForeground);
        // After an ordinary return from the background this deletes the file written on the way
        // out and schedules the flush.
        mConnection->restoreQueue();
    }
}

void JXOAnalytics::logAnalyticsEventAppQuit()
{
    _note("logAnalyticsEventAppQuit");
    if (mConnection) {
        // The process may end before a reply comes, so the save that follows keeps the end event
        // for a later start. If the end was already queued, this adds nothing and the queue is
        // saved again.
        mConnection->analyticsEnd(kAnalyticsEvent_ApplicationQuit);
        mConnection->saveQueue();
    }
}

void JXOAnalytics::registerForNotifications()
{
    // The tokens double as the registered mark; without this test a second call would log each
    // application event twice.
    if (!mObserverTokens.empty()) {
        return;
    }
    struct Watch {
        char const* name;
        void (JXOAnalytics::*handler)();
    } const watches[] = {
        {kJXOApplicationDidFinishLaunchingNotification, &JXOAnalytics::logAnalyticsEventAppStart},
        {kJXOApplicationWillTerminateNotification, &JXOAnalytics::logAnalyticsEventAppQuit},
        {kJXOApplicationDidEnterBackgroundNotification, &JXOAnalytics::logAnalyticsEventAppBackground},
        {kJXOApplicationWillEnterForegroundNotification, &JXOAnalytics::logAnalyticsEventAppForeground},
    };
    for (Watch const& watch : watches) {
        auto handler = watch.handler;
        // The lambda captures this without owning it, so the tokens must be kept for
        // deregisterForNotifications.
        mObserverTokens.push_back(Services::NotificationCenter::addObserver(
            watch.name, [this, handler](Services::Notification const&) { (this->*handler)(); }));
    }
}

void JXOAnalytics::deregisterForNotifications()
{
    for (int token : mObserverTokens) {
        Services::NotificationCenter::removeObserver(token);
    }
    mObserverTokens.clear();
}

void JXOAnalytics::setUseNotificationsForStandardEvents(bool use)
{
    if (use == mUseNotifications) {
        return;
    }
    mUseNotifications = use;
    if (use) {
        registerForNotifications();
    } else {
        deregisterForNotifications();
    }
}

// A delegate's answer takes precedence; if there is no delegate or it gives no answer, the stored
// setting counts.
bool JXOAnalytics::canUseNetwork() const
{
    if (mDelegate) {
        if (std::optional<bool> answer = mDelegate->analyticsCanUseNetwork()) {
            return *answer;
        }
    }
    return mCanUseNetwork;
}

void JXOAnalytics::setCanUseNetwork(bool canUse)
{
    if (gNetworkPermissionSetOnce && canUse == canUseNetwork()) {
        return;
    }
    gNetworkPermissionSetOnce = true;
    mCanUseNetwork = canUse;
    if (mConnection) {
        mConnection->setCanPost(canUse);
    }
}

// Asks the backend for a log level outside the event queue and returns the call, reporting through
// done. The answer may be ok with a level, ok without one, or failed with the status text and code
// filled in.
std::shared_ptr<JXOBackendResponse> JXORequestAnalyticsLogLevel(std::string const& appKey,
                                                                std::string const& appSecret,
                                                                std::function<void(JXOLogLevelAnswer const&)> done)
{
    std::shared_ptr<JXOBackendConnection> connection =
        JXOBackendConnection::initWithURL(JXOBackendSettings::shared().logLevelURL(), appKey, appSecret);
    std::shared_ptr<JXOBackendResponse> call = connection->_callRemoteMethod("get_log_level", JXOParams());
    call->returnTarget([done](std::shared_ptr<JXOBackendResponse> const& answered, std::any const*) {
        if (!done) {
            return;
        }
        JXOLogLevelAnswer answer;
        answer.ok = answered->ok();
        PlistValue const* content = answer.ok ? answered->content() : nullptr;
        PlistValue const* level = content ? content->valueForKey("log_level") : nullptr;
        // A missing or non-text log_level leaves hasLevel unset, so the receiver can tell it from
        // a level that is an empty string.
        if (level && level->type() == PlistValue::String) {
            answer.hasLevel = true;
            answer.level = level->asString();
        }
        if (!answer.ok) {
            answer.statusText = answered->statusText();
            answer.statusCode = answered->statusCode();
        }
        done(answer);
    });
    return call;
}
