// The analytics front end (JXOAnalytics) and its persistent outbound queue
// (JXOPersistentAnalyticsConnection).
//
// Every accepted event becomes a signed backend call that stays queued until
// the backend answers it with status 1 (a transfer that failed, an HTTP error
// or any other status leaves it queued). Nothing is sent while posting is
// forbidden (canPost), the process's end event included. The queue is saved to
// "analyticsQueue.plist" in the caches folder of JXOBackendSettings when the
// application goes to the background or ends, and a later process restores
// and resends it. The file is written through a temporary file and a rename,
// readable by its owner only, and read strictly: a damaged file, or one over
// 512 KiB, is moved aside (".damaged") and never half-used; the calls already
// in memory are kept.
//
// Timers: a flush scheduled for later runs from update(), which the program
// calls once per frame; its clock is JXOBackendConnection::now().
//
// Application life cycle: with standard-event notifications on, the front end
// watches the NotificationCenter names below, which the shell posts.
//
// Thread: main thread only. Nothing here stops the game: failures are logged.
#pragma once

#include "services/BackendConnection.h"
#include "services/PlistFile.h"

#include "Ostra/Utilities/PropertyList.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char const* const kAnalyticsEvent_ApplicationStart;       // "app_start"
extern char const* const kAnalyticsEvent_ApplicationBackground;  // "app_background"
extern char const* const kAnalyticsEvent_ApplicationForeground;  // "app_foreground"
extern char const* const kAnalyticsEvent_ApplicationQuit;        // "app_end"

// Application notifications the shell posts through Services::NotificationCenter.
extern char const* const kJXOApplicationDidFinishLaunchingNotification;   // "UIApplicationDidFinishLaunchingNotification"
extern char const* const kJXOApplicationWillTerminateNotification;        // "UIApplicationWillTerminateNotification"
extern char const* const kJXOApplicationDidEnterBackgroundNotification;   // "UIApplicationDidEnterBackgroundNotification"
extern char const* const kJXOApplicationWillEnterForegroundNotification;  // "UIApplicationWillEnterForegroundNotification"

// The JSON text of an event context, in the backend's spacing: "{ \"a\" : \"x\"  }".
// Texts are written with JSON escapes for '"', '\\' and control characters.
// Null gives "".
std::string JXOJSON(Services::PlistValue const* value);

// Local time as "YYYY-MM-DD hh:mm:ss <offset seconds, %05ld> (<zone>)".
std::string UTCTimeString();

class JXOPersistentAnalyticsConnection : public std::enable_shared_from_this<JXOPersistentAnalyticsConnection> {
public:
    static size_t const kMaxQueueFileBytes = 524288;

    // A queue on `connection` that restores the saved queue at once; null (and
    // logged) without a connection.
    static std::shared_ptr<JXOPersistentAnalyticsConnection> initWithBackendConnection(
        std::shared_ptr<JXOBackendConnection> const& connection);
    ~JXOPersistentAnalyticsConnection();

    // Queue an event, a session start, or the process's one end event.
    void analyticsStart(std::string const& name);
    void analyticsEvent(std::string const& name) { analyticsEvent(name, nullptr); }
    void analyticsEvent(std::string const& name, Services::PlistValue const* context);
    void analyticsEnd(std::string const& name);

    // Writes the queue (the file is removed when the queue is empty); false when it could not be written.
    bool saveQueue();
    // Takes back a queue saved by an earlier process (see Analytics.cpp).
    void restoreQueue();
    // Resends every queued call when posting is allowed.
    void flushQueue();
    void timedQueueFlush() { flushQueue(); }
    // Runs a scheduled flush once its time has come.
    void update();
    // The time of the scheduled flush, if any.
    std::optional<double> scheduledFlushTime() const { return mFlushDueAt; }

    bool canPost() const { return mCanPost; }
    void setCanPost(bool canPost) { mCanPost = canPost; }

    std::string cacheDirectory() const;
    std::string persistentAnalyticsFilePath() const;
    bool removePersistentAnalyticsFile();

    std::vector<std::shared_ptr<JXOBackendResponse>> const& outboundQueue() const { return mOutboundQueue; }
    std::shared_ptr<JXOBackendConnection> backendConnection() const { return mBackendConnection; }

    // Forgets the process-wide state (the saved session id, the end event sent).
    static void resetForTests();

private:
    JXOPersistentAnalyticsConnection() {}
    void _enqueue(std::shared_ptr<JXOBackendResponse> const& call, bool send);
    void _send(std::shared_ptr<JXOBackendResponse> const& call);
    void _handleReturnResponse(std::shared_ptr<JXOBackendResponse> const& call);
    void _moveAside(std::string const& path, char const* why);

    std::shared_ptr<JXOBackendConnection> mBackendConnection;
    std::string mSessionID;
    std::vector<std::shared_ptr<JXOBackendResponse>> mOutboundQueue;
    bool mCanPost = false;
    std::optional<double> mFlushDueAt;
};

// Optional answers the front end asks for.
class JXOAnalyticsDelegate {
public:
    virtual ~JXOAnalyticsDelegate() {}
    // When it answers, the answer replaces the stored network permission.
    virtual std::optional<bool> analyticsCanUseNetwork() { return std::nullopt; }
};

class JXOAnalytics {
public:
    // The shared front end, made on first call: a backend connection to `url`,
    // its queue (restored at once), posting allowed. Later calls return the
    // existing one. The caller owns it; destroying it clears the shared one.
    static std::shared_ptr<JXOAnalytics> initWithURL(std::string const& url, std::string const& appKey,
                                                     std::string const& appSecret, bool useNotifications = true);
    // The same on the settings' analytics endpoint.
    static std::shared_ptr<JXOAnalytics> initWithAppKey(std::string const& appKey, std::string const& appSecret,
                                                        bool useNotifications = true);
    // The shared front end, or null (logged).
    static std::shared_ptr<JXOAnalytics> sharedAnalyticsManager();
    ~JXOAnalytics();
    JXOAnalytics(JXOAnalytics const&) = delete;
    JXOAnalytics& operator=(JXOAnalytics const&) = delete;

    void logAnalyticsEvent(std::string const& name);
    // Unless tracking is restricted, queues the event ("nil_scope" when the
    // name is empty) with the context's JSON text.
    void logAnalyticsEvent(std::string const& name, Services::PlistValue const* context);
    // A game message's properties: "Event" names the event, the other keys are its context.
    void logAnalyticsEventFromMessage(Ostra::PropertyList const& properties);
    // Texts as texts, integers as integers, floats as reals, other kinds as their text.
    static Services::PlistValue contextFromPropertyList(Ostra::PropertyList const& properties);

    void flushAnalyticsQueue();
    // Registers a push token ("device_token" upper-case hex, "locale", "locale_language")
    // on the settings' push-token endpoint; the reply is ignored.
    void sendDeviceToken(std::string const& tokenBytes, std::string const& appKey, std::string const& appSecret);

    void logAnalyticsEventAppStart();
    void logAnalyticsEventAppBackground();
    void logAnalyticsEventAppForeground();
    void logAnalyticsEventAppQuit();

    void registerForNotifications();
    void deregisterForNotifications();

    // Runs the queue's scheduled flush when due; call once per frame.
    void update();

    bool canUseNetwork() const;
    void setCanUseNetwork(bool canUseNetwork);
    bool restrictedTracking() const { return mRestrictedTracking; }
    void setRestrictedTracking(bool restricted) { mRestrictedTracking = restricted; }
    bool useNotificationsForStandardEvents() const { return mUseNotifications; }
    void setUseNotificationsForStandardEvents(bool use);
    bool debugLogging() const { return mDebugLogging; }
    void setDebugLogging(bool debugLogging) { mDebugLogging = debugLogging; }
    JXOAnalyticsDelegate* delegate() const { return mDelegate; }
    void setDelegate(JXOAnalyticsDelegate* delegate) { mDelegate = delegate; }
    std::shared_ptr<JXOPersistentAnalyticsConnection> connection() const { return mConnection; }
    void setConnection(std::shared_ptr<JXOPersistentAnalyticsConnection> const& connection) { mConnection = connection; }
    std::shared_ptr<JXOBackendConnection> backend() const { return mBackend; }
    std::shared_ptr<JXOBackendConnection> tokenConnection() const { return mTokenConnection; }
    void setTokenConnection(std::shared_ptr<JXOBackendConnection> const& connection) { mTokenConnection = connection; }

    void logToConsole(std::string const& text) const;

    // The language code of the current locale ("en" when none is set).
    static std::string localeLanguage();
    // Forgets the process-wide first-permission flag.
    static void resetForTests();

private:
    JXOAnalytics() {}
    void _note(char const* what) const;

    JXOAnalyticsDelegate* mDelegate = nullptr;
    bool mUseNotifications = false;
    bool mCanUseNetwork = false;
    bool mRestrictedTracking = false;
    bool mDebugLogging = false;
    std::shared_ptr<JXOBackendConnection> mBackend;
    std::shared_ptr<JXOPersistentAnalyticsConnection> mConnection;
    std::shared_ptr<JXOBackendConnection> mTokenConnection;
    std::vector<int> mObserverTokens;
};

// The backend's answer to the log-level question.
struct JXOLogLevelAnswer {
    bool ok = false;         // the call was answered as ok
    bool hasLevel = false;   // ... and its content holds a text "log_level"
    std::string level;       // that text ("NONE", "CORE" or another)
    std::string statusText;  // the answer's status, for a call that was not ok
    int64_t statusCode = 0;
};

// Asks the backend for the analytics log level ("get_log_level" on the
// settings' log-level endpoint). `done` runs on the main thread with the answer.
std::shared_ptr<JXOBackendResponse> JXORequestAnalyticsLogLevel(std::string const& appKey,
                                                                std::string const& appSecret,
                                                                std::function<void(JXOLogLevelAnswer const&)> done);
