// The referral store: the maker's full-screen page of its other games. A web
// page (the bootstrap page) is loaded while a JSON configuration is fetched
// from the maker's configuration service; whichever arrives last hands the
// configuration to the page. The page reports taps back through links of the
// private scheme "jxoanalytics", which become "ad_action" analytics events.
//
// Pieces:
//  - ReferralStoreSettings: hosts, the configuration service's key and secret
//    (the authorization header is built from them at request time and never
//    logged), the version text and the offline page.
//  - JXNReferralStoreUtility / JXNReferralStoreRequestParser: URL checks,
//    escaping, the configuration address and the bridge-link parser.
//  - ReferralConfig: the strict reader of the configuration text.
//  - NetworkAvailability: whether any network is up (shared reachability).
//  - JXNReferralStoreDeviceInfo: device facts sent with the request.
//  - JXNReferralStoreConnectionManager: the configuration request.
//  - JXNReferralStoreViewController: the page, its bridge and its events.
//
// Thread: main thread only; the request runs on a thread of its own and
// reports through MainThreadQueue::pump, page loads through
// Platform::WebView::pump. Nothing throws; failures are logged and fall back
// to the default-store page.
#pragma once

#include "services/BackgroundFetch.h"

#include "Platform/WebView.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef std::map<std::string, std::string> ReferralDictionary;

struct ReferralStoreSettings {
    std::string networkContentHost = "content.tarrow.example";
    std::string configurationHost = "config.tarrow.example";
    // Sent only inside the "Authorization" header; never logged. None is built
    // in: the shared settings take them from OSTRA_REFERRAL_KEY and
    // OSTRA_REFERRAL_SECRET, and without both the store asks for no
    // configuration (it reports itself unconfigured, once, and shows the
    // default-store page).
    std::string serviceKey;
    std::string serviceSecret;
    std::string storeVersion = "1.1.0";
    std::string bundleIdentifier = "com.lumoramobile.tarrow";
    // The page shown without a network (the application's "offline" page):
    // its title heads the shell's page panel, so it says why the page is bare.
    std::string offlinePageHTML =
        "<!DOCTYPE html>\n"
        "<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
        "<title>More games: offline</title>"
        "<style>body{margin:0;padding:24px 16px;background:#333b45;color:#f2e8d5;"
        "font-family:sans-serif;text-align:center}h1{margin:0 0 12px;font-size:20px;color:#d98c40}"
        "p{margin:0;font-size:15px;line-height:1.4}</style></head>"
        "<body><h1>More games</h1>"
        "<p>The store of our other games needs a network connection.</p></body></html>\n";
    // The timeout of the configuration request and page loads.
    double timeoutSeconds = 1.0;

    std::string bootstrapURL() const { return "https://" + networkContentHost + "/mobilenetwork/referralstore/bootstrap/"; }
    std::string defaultStoreURL() const
    {
        return "https://" + networkContentHost + "/mobilenetwork/referralstore/default_store/";
    }
    std::string configurationURL() const { return "https://" + configurationHost + "/mobilenetwork/referralstore/v1/config"; }

    bool isConfigured() const { return !serviceKey.empty() && !serviceSecret.empty(); }

    // The settings every store uses (key and secret from the environment);
    // tests and the program's options change them.
    static ReferralStoreSettings& shared();
    // Plain settings: no key, no secret (tests set their own).
    static void resetForTests();
};

class JXNReferralStoreUtility {
public:
    // At most 4096 characters, and an http(s) address of the shape the store
    // accepts: dotted host ending in letters, path of letters, digits and
    // dashes, any query (one line).
    static bool validateUrl(std::string const& url);
    // Percent-escapes (upper-case hex, UTF-8) every byte outside the URL-legal
    // set: letters, digits and - _ . ! ~ * ' ( ) ; / ? : @ & = + $ , % # [ ].
    static std::string urlEscapeString(std::string const& text);
    // url + "?" then "&name=value" (both escaped) for every pair with a
    // non-empty name and value, in the given order.
    static std::string appendQueryToURL(std::string const& url,
                                        std::vector<std::pair<std::string, std::string>> const& parameters);
    // The configuration address for this device, user and application.
    static std::string generateUrlForGcsUrl(std::string const& gcsUrl, std::string const& userId, std::string const& appId);
    // Removes percent escapes (invalid ones stay as they are).
    static std::string decodePercentEscapes(std::string const& text);
};

class JXNReferralStoreRequestParser {
public:
    // The event fields a bridge link carries (names lower-cased, values
    // escaped again); empty for no link, a query that is itself an address, or
    // an invalid "url" value. Parts without "=" are skipped.
    static ReferralDictionary analyticsDataDict(std::string const& url);
};

class ReferralConfig {
public:
    // Inputs longer than this are refused.
    static const std::size_t kMaxBytes = 1024 * 1024;
    // Nesting deeper than this is refused.
    static const int kMaxDepth = 64;

    // Reads the configuration text strictly: one JSON object, nothing else,
    // within the limits above. On success `canonical` is the object written
    // back as compact ASCII JSON, safe to place into a page script as a value.
    static bool parse(std::string const& text, std::string& canonical);
};

class NetworkAvailability {
public:
    // Whether the default route can be reached (shared JXOReachability).
    static bool hasConnectivity();
    // The rule on the reachability flags; `readable` false means no flags.
    static bool connectivityForFlags(bool readable, uint32_t flags);
};

struct JXNReferralStoreDeviceInfo {
    int pixelDensityRatio = 1;
    std::string systemVersion = "6.0";
    float viewWidth = 320.0f;
    float viewHeight = 480.0f;
    std::string systemName = "Linux";
    std::string deviceType = "Desktop";
    std::string language = "en-US";

    // The current facts (a fresh copy each time).
    static JXNReferralStoreDeviceInfo deviceInfo();
    static void setCurrentForTests(JXNReferralStoreDeviceInfo const& info);
    static void resetForTests();
};

struct JXNReferralStoreConnectionDelegate {
    std::function<void(std::string const& data)> didSucceedWithData;
    std::function<void(std::string const& errorText)> didFailWithError;
};

class JXNReferralStoreConnectionManager {
public:
    // Starts the configuration request; nothing without a delegate, an empty
    // address, or a full address over 4096 characters.
    void fetchConfigDetailForUrl(std::string const& url, std::string const& userId, std::string const& appId,
                                 JXNReferralStoreConnectionDelegate const& delegate);

    std::string const& userAgent() const { return mUserAgent; }
    void setUserAgent(std::string const& userAgent) { mUserAgent = userAgent; }
    std::string const& url() const { return mURL; }
    // The address last requested ("" when none was).
    std::string const& requestedURL() const { return mRequestedURL; }

    // Whether an answer goes into the shared URL cache: as the platform
    // proposes, except that under the default cache policy an answer with
    // neither "Cache-Control" nor "Expires" is not kept.
    static bool cachesResponse(bool defaultCachePolicy, int statusCode, std::map<std::string, std::string> const& headers);

private:
    void _cacheReply(Services::BackgroundFetch::Reply const& reply);

    JXNReferralStoreConnectionDelegate mDelegate;
    std::string mUserAgent;
    std::string mURL;
    std::string mRequestedURL;
    Services::BackgroundFetch mFetch;
};

struct ReferralRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

class JXNReferralStoreViewController {
public:
    typedef std::function<void(std::string const& event, ReferralDictionary const& context)> AnalyticsLogger;

    JXNReferralStoreViewController();
    // init, then installs the store's URL cache as the shared one (4 MiB in
    // memory, 32 MiB in "nsurlcache" inside the caches folder), then takes
    // "boot_url" and "gcs_url" when they pass validateUrl, and "jxo_user_id"
    // and "lumora_id" when present.
    explicit JXNReferralStoreViewController(ReferralDictionary const& value);
    ~JXNReferralStoreViewController();

    // The view's size in points and the parent's interface orientation (3 and
    // 4 are landscape); set before viewWillAppear.
    void setViewSize(float width, float height) { mViewWidth = width; mViewHeight = height; }
    // Whether the store may use the network at all (default yes). Told no,
    // it behaves as without connectivity wherever it asks: no configuration
    // request, no page from an address, the offline page, every load allowed
    // and no link leaves; so nothing is sent. Set before viewWillAppear.
    void setNetworkAllowed(bool allowed) { mNetworkAllowed = allowed; }
    bool networkAllowed() const { return mNetworkAllowed; }
    void setParentOrientation(int orientation) { mParentOrientation = orientation; }

    void viewWillAppear();
    void viewWillDisappear();
    void loadWebView();
    void loadJsonData();
    void closeWebView();
    void logJXOAnalyticsEventWithDict(ReferralDictionary const* dict, std::string const& buttonName);
    void storeConnectionDidSucceedWithData(std::string const& data);
    void storeConnectionDidFailWithError(std::string const& errorText);
    // The web view's question before every navigation.
    bool shouldStartLoad(std::string const& url, int navigationType);
    void willAnimateRotation();
    // The platform's memory warning and view unloading: both empty the shared URL cache.
    void didReceiveMemoryWarning();
    void viewDidUnload();

    // The store's URL cache: its capacities and its folder inside the caches folder.
    static constexpr size_t kURLCacheMemoryBytes = 4194304;
    static constexpr size_t kURLCacheDiskBytes = 33554432;
    static constexpr char const* kURLCacheFolder = "nsurlcache";

    // -- Accessors.
    void setDelegate(std::function<void(JXNReferralStoreViewController*)> const& didFinish) { mDidFinish = didFinish; }
    std::string const& lumoraId() const { return mLumoraId; }
    void setLumoraId(std::string const& id) { mLumoraId = id; }
    std::string const& jxoId() const { return mJxoId; }
    void setJxoId(std::string const& id) { mJxoId = id; }
    std::string const& appId() const { return mAppId; }
    void setAppId(std::string const& id) { mAppId = id; }
    std::string const& configJson() const { return mConfigJson; }
    bool webViewLoaded() const { return mWebViewLoaded; }
    std::string const& bootStrapUrl() const { return mBootStrapUrl; }
    void setBootStrapUrl(std::string const& url) { mBootStrapUrl = url; }
    std::string const& gcsUrl() const { return mGcsUrl; }
    void setGcsUrl(std::string const& url) { mGcsUrl = url; }

    // -- What is on screen (null / zero while not shown).
    Platform::WebView* webView() const { return mWebView.get(); }
    JXNReferralStoreConnectionManager* connectionManager() const { return mConnectionManager.get(); }
    ReferralRect const& webViewFrame() const { return mWebViewFrame; }
    ReferralRect const& closeButtonFrame() const { return mCloseButtonFrame; }
    bool activityIndicatorAnimating() const { return mIndicatorAnimating; }

    // Where the events go (the shared analytics front end in the program).
    static void setAnalyticsLogger(AnalyticsLogger const& logger);

private:
    void initializeViews();
    // The answer to a load asked for with a network and an address.
    bool _decideLoad(std::string const& url);
    static void installURLCache();
    static void emptySharedURLCache();
    void _loadDefaultStore();
    // A network is up and the store may use it.
    bool _hasNetwork() const;

    std::unique_ptr<Platform::WebView> mWebView;
    std::unique_ptr<JXNReferralStoreConnectionManager> mConnectionManager;
    std::function<void(JXNReferralStoreViewController*)> mDidFinish;
    std::string mLumoraId;
    std::string mJxoId = "jxo_user_id";
    std::string mAppId;
    std::string mConfigJson;
    bool mWebViewLoaded = false;
    std::string mBootStrapUrl;
    std::string mGcsUrl;
    float mViewWidth = 320.0f;
    float mViewHeight = 480.0f;
    int mParentOrientation = 1;
    bool mNetworkAllowed = true;
    ReferralRect mWebViewFrame;
    ReferralRect mCloseButtonFrame;
    bool mIndicatorAnimating = false;
    std::shared_ptr<int> mAlive;
};
