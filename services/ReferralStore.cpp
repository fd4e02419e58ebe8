/*
 * Runs the referral store's screen by joining two independent arrivals, a finished page load and a
 * parsed configuration. viewWillAppear builds the web view first, then starts the request, then
 * loads the page. Both the load-finished callback and the request's success path call
 * loadJsonData, which does nothing until both halves are present. Navigations come back through
 * shouldStartLoad, which turns bridge links into analytics events, keeps the store's own hosts in
 * the page and passes other addresses to the link opener. Settings, device facts, the analytics
 * logger and the URL cache are shared by all controllers, so a change to one of them affects each.
 */
#include "services/ReferralStore.h"

#include "services/BackendSettings.h"
#include "services/HttpTransfer.h"
#include "services/MainThreadQueue.h"
#include "services/Reachability.h"

#include "Platform/FileWriter.h"
#include "Platform/LinkOpener.h"
#include "Platform/URLCache.h"

#include "Ostra/Utilities/Logger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

// Bounds both the addresses validateUrl accepts and the finished configuration address with its
// query. The second is longer than the address it was built from, so it is measured again before
// the request.
const std::size_t kMaxURLLength = 4096;
char const* const kTag = "ReferralStore";

std::string lower(std::string text)
{
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // bytes above 0x7F become where char is signed.
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool isLabelChar(char c)
{
    unsigned char const u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '-';
}

bool isLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Characters a single "." of the store's pattern does not match (line ends).
bool isLineTerminatorAt(std::string const& text, std::size_t i, std::size_t& width)
{
    unsigned char const c = static_cast<unsigned char>(text[i]);
    // Set before the tests, so a caller that gets false can still advance by width and moves one
    // byte.
    width = 1;
    if (c == '\n' || c == '\r') {
        return true;
    }
    // U+0085 (next line) is the two bytes C2 85 in UTF-8. The size check comes first so that a
    // lone C2 at the end of the text does not read past it.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
        width = 2;
        return true;
    }
    // U+2028 and U+2029 (line and paragraph separator) are E2 80 A8 and E2 80 A9 in UTF-8.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
        width = 3;
        return true;
    }
    return false;
}

bool isURLLegal(unsigned char c)
{
    if (std::isalnum(c)) {
        return true;
    }
    // Zero is excluded by hand because strchr also finds the terminating zero of its string and
    // would report a NUL byte as legal.
    return c != 0 && std::strchr("-_.!~*'();/?:@&=+$,%#[]", c) != nullptr;
}

// Gives 0 to 15 for a hex digit of either case and -1 for other characters, so callers test for >=
// 0 before doing arithmetic. For example 'b' gives 11.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string formatPoints(float value)
{
    // The largest finite float prints as 39 digits, so 64 bytes hold any value. A width of 320.0
    // becomes "320", with no decimal point.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(value));
    return buffer;
}

// One logger for all controllers, returned by reference so that setAnalyticsLogger can assign
// through it. It starts as an empty function, which has to be tested before it is called.
JXNReferralStoreViewController::AnalyticsLogger& analyticsLogger()
{
    static JXNReferralStoreViewController::AnalyticsLogger sLogger;
    return sLogger;
}

JXNReferralStoreDeviceInfo& currentDeviceInfo()
{
    static JXNReferralStoreDeviceInfo sInfo;
    return sInfo;
}

}  // namespace

// ---------------------------------------------------------------- settings

ReferralStoreSettings& ReferralStoreSettings::shared()
{
    // The environment is read once, on the first call. Later changes to the variables have no
    // effect on the running program.
    static ReferralStoreSettings sSettings = []() {
        ReferralStoreSettings settings;
        char const* const key = std::getenv("OSTRA_REFERRAL_KEY");
        char const* const secret = std::getenv("OSTRA_REFERRAL_SECRET");
        // getenv returns null for an unset variable, and building a std::string from null is
        // undefined, hence the fallback to an empty text.
        settings.serviceKey = key ? key : "";
        settings.serviceSecret = secret ? secret : "";
        return settings;
    }();
    return sSettings;
}

void ReferralStoreSettings::resetForTests()
{
    // The call to shared() completes the environment read first, and the assignment then
    // overwrites it. The environment is not read again afterwards, so the key and secret stay
    // empty until something sets them.
    shared() = ReferralStoreSettings();
}

// ----------------------------------------------------------------- utility

bool JXNReferralStoreUtility::validateUrl(std::string const& url)
{
    // A hand-written matcher of the pattern
    //   https?://([a-zA-Z0-9-]+\.)*[a-zA-Z0-9-]+\.([a-zA-Z])*(/[a-zA-Z0-9-]+)*(/?)*(\?.*)*
    // so long inputs cannot make a backtracking engine recurse deeply. Each
    // step may take the longest run: a label must end in ".", the letters after
    // the last dot cannot be followed by a label character, and the trailing
    // slashes only by "?" or the end.
    if (url.size() > kMaxURLLength) {
        return false;
    }
    std::size_t i = 0;
    if (url.compare(0, 7, "http://") == 0) {
        i = 7;
    } else if (url.compare(0, 8, "https://") == 0) {
        i = 8;
    } else {
        return false;
    }
    int labels = 0;
    // Consumes each label that is followed by a dot and leaves i at the start of the last part of
    // the host. For "a.example.com/x" it takes "a" and "example", so labels is 2 and i stands at
    // "com". A host without a dot leaves labels at 0 and is refused.
    for (;;) {
        std::size_t j = i;
        while (j < url.size() && isLabelChar(url[j])) {
            ++j;
        }
        if (j == i || j >= url.size() || url[j] != '.') {
            break;
        }
        i = j + 1;
        ++labels;
    }
    if (labels == 0) {
        return false;
    }
    while (i < url.size() && isLetter(url[i])) {
        ++i;
    }
    // Enters a path segment only when a label character follows the slash, which leaves trailing
    // or doubled slashes to the next loop. A dot inside a segment stops the match, so
    // "/index.html" is refused while "/index/" passes.
    while (i + 1 < url.size() && url[i] == '/' && isLabelChar(url[i + 1])) {
        ++i;
        while (i < url.size() && isLabelChar(url[i])) {
            ++i;
        }
    }
    while (i < url.size() && url[i] == '/') {
        ++i;
    }
    if (i == url.size()) {
        return true;
    }
    if (url[i] != '?') {
        return false;
    }
    // Anything is accepted after the first "?", including "#" and further question marks, as long
    // as no line end appears.
    for (++i; i < url.size();) {
        std::size_t width = 1;
        if (isLineTerminatorAt(url, i, width)) {
            return false;
        }
        i += width;
    }
    return true;
}

std::string JXNReferralStoreUtility::urlEscapeString(std::string const& text)
{
    static char const kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char const u = static_cast<unsigned char>(c);
        // "%" counts as legal, so existing escapes pass through unchanged: "a%20b c" becomes
        // "a%20b%20c". Separators such as "&" and "=" are kept as well.
        if (isURLLegal(u)) {
            out += c;
        } else {
            out += '%';
            // The high four bits give the first digit and the low four the second, so the byte
            // 0xE9 is written as "%E9".
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string JXNReferralStoreUtility::decodePercentEscapes(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two more characters must exist and both must be hex digits; otherwise the "%" is copied
        // as it stands. "%41%4" becomes "A%4". Decoding is a single pass, so "%2541" gives "%41"
        // and not "A".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string JXNReferralStoreUtility::appendQueryToURL(std::string const& url,
                                                      std::vector<std::pair<std::string, std::string>> const& parameters)
{
    // Each kept pair brings its own "&", so the first one follows "?" directly: the pairs a=1 and
    // b="" give "?&a=1". With nothing to append the result still ends in "?".
    std::string out = url + "?";
    for (auto const& parameter : parameters) {
        if (!parameter.first.empty() && !parameter.second.empty()) {
            out += "&" + urlEscapeString(parameter.first) + "=" + urlEscapeString(parameter.second);
        }
    }
    return out;
}

std::string JXNReferralStoreUtility::generateUrlForGcsUrl(std::string const& gcsUrl, std::string const& userId,
                                                          std::string const& appId)
{
    ReferralStoreSettings const& settings = ReferralStoreSettings::shared();
    // A copy is taken so that all parameters below come from the same set of device facts, with
    // the language fallback already applied.
    JXNReferralStoreDeviceInfo const info = JXNReferralStoreDeviceInfo::deviceInfo();
    std::vector<std::pair<std::string, std::string>> parameters = {
        {"referralstore_version", settings.storeVersion},
        {"product_id", appId.empty() ? settings.bundleIdentifier : appId},
        {"locale", info.language},
        {"device_pixel_ratio", std::to_string(info.pixelDensityRatio)},
        {"view_height", formatPoints(info.viewHeight)},
        {"view_width", formatPoints(info.viewWidth)},
    };
    // The identifier is sent under this one name whichever identifier the caller chose;
    // viewWillAppear passes the Lumora id or, when that is empty, the jxo id.
    if (!userId.empty()) {
        parameters.emplace_back("lumora_id", userId);
    }
    return appendQueryToURL(gcsUrl, parameters);
}

// ------------------------------------------------------------------ parser

ReferralDictionary JXNReferralStoreRequestParser::analyticsDataDict(std::string const& url)
{
    ReferralDictionary result;
    if (url.empty()) {
        return result;
    }
    std::size_t const question = url.find('?');
    if (question == std::string::npos) {
        return result;
    }
    // The search for the fragment starts at the "?", so a "#" before it does not count. The
    // fragment is cut off before decoding, while an escaped "%23" stays part of the query.
    std::size_t const hash = url.find('#', question);
    // The whole query is decoded before it is split, so an escaped "&" or "=" acts as a separator
    // in the loop below.
    std::string const query = JXNReferralStoreUtility::decodePercentEscapes(
        url.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1));
    if (query.empty() || JXNReferralStoreUtility::validateUrl(query)) {
        return result;
    }
    std::size_t start = 0;
    // The last part sets end to the query's size and start to one beyond it, which ends the loop.
    // With a trailing "&" the loop runs once more on an empty part, which has no "=" and is
    // skipped.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        std::string const part = query.substr(start, end - start);
        // Splits at the first "=", so the value may hold more of them: "Offer=a=b&x" gives the
        // single entry offer -> "a=b".
        std::size_t const equals = part.find('=');
        if (equals != std::string::npos) {
            std::string const name = lower(part.substr(0, equals));
            std::string const value = part.substr(equals + 1);
            // One bad address discards the entire link, including fields already gathered, so the
            // caller sees an empty dictionary and logs no event.
            if (name == "url" && !JXNReferralStoreUtility::validateUrl(value)) {
                return ReferralDictionary();
            }
            // A repeated name overwrites the earlier value, so the last one counts.
            result[name] = JXNReferralStoreUtility::urlEscapeString(value);
        }
        start = end + 1;
    }
    return result;
}

// ------------------------------------------------------------------ config

bool ReferralConfig::parse(std::string const& text, std::string& canonical)
{
    // Cleared before the first check, so a caller that gets false finds no text left from an
    // earlier call.
    canonical.clear();
    if (text.empty() || text.size() > kMaxBytes) {
        return false;
    }
    // The nesting is measured before parsing so that neither the parser nor
    // the writer ever recurses deeply.
    int depth = 0;
    // Brackets inside string values are not nesting, so the scan tracks whether it is within
    // quotes. The text {"a":"[[["} has depth 1.
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // The 64th open bracket is accepted and the 65th refused. Arrays and objects count
            // together.
            if (++depth > kMaxDepth) {
                return false;
            }
        } else if (c == '}' || c == ']') {
            // Unbalanced text can take the depth below zero. That needs no check here, as the
            // parser refuses such text.
            --depth;
        }
    }
    // The third argument turns exceptions off, so malformed text yields a discarded value. Text
    // left over after the first value also counts as malformed.
    nlohmann::json const value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return false;
    }
    // An indent of -1 writes one line. The true asks for ASCII output, so U+2028, which older
    // script engines take as a line end inside a string literal, is written as an escape. The
    // replace handler substitutes invalid UTF-8 instead of throwing.
    canonical = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return true;
}

// ------------------------------------------------------------ availability

bool NetworkAvailability::connectivityForFlags(bool readable, uint32_t flags)
{
    if (!readable) {
        return false;
    }
    bool const reachable = (flags & kReachabilityFlagReachable) != 0;
    bool const required = (flags & kReachabilityFlagConnectionRequired) != 0;
    // A route that still needs a connection counts if the system brings it up by itself without
    // the user, or if it is cellular. Reachable, required and bit 3 give true; adding bit 4 gives
    // false unless the WWAN flag is set. Required without reachable falls through to false.
    if (reachable && required) {
        // The platform's connection-on-traffic (1 << 3), intervention-required
        // (1 << 4) and connection-on-demand (1 << 5) bits.
        bool const automatic = (flags & (1u << 3)) != 0 || (flags & (1u << 5)) != 0;
        bool const intervention = (flags & (1u << 4)) != 0;
        return (automatic && !intervention) || (flags & kReachabilityFlagIsWWAN) != 0;
    }
    return reachable;
}

bool NetworkAvailability::hasConnectivity()
{
    // Flags are only written when they could be read, so 0 stands for "none"
    // (which the rule treats like unreachable flags anyway).
    uint32_t flags = 0;
    JXOReachability::sharedReachability()->isNetworkAvailableFlags(&flags);
    return connectivityForFlags(flags != 0, flags);
}

// ------------------------------------------------------------- device info

JXNReferralStoreDeviceInfo JXNReferralStoreDeviceInfo::deviceInfo()
{
    JXNReferralStoreDeviceInfo info = currentDeviceInfo();
    // The fallback goes into the returned copy, so the stored facts keep their empty language.
    if (info.language.empty()) {
        info.language = "en_US";
    }
    return info;
}

void JXNReferralStoreDeviceInfo::setCurrentForTests(JXNReferralStoreDeviceInfo const& info)
{
    currentDeviceInfo() = info;
}

void JXNReferralStoreDeviceInfo::resetForTests()
{
    currentDeviceInfo() = JXNReferralStoreDeviceInfo();
}

// -------------------------------------------------------------- connection

void JXNReferralStoreConnectionManager::fetchConfigDetailForUrl(std::string const& url, std::string const& userId,
                                                                std::string const& appId,
                                                                JXNReferralStoreConnectionDelegate const& delegate)
{
    // One callback is enough; each is tested again before it is called.
    if (!delegate.didSucceedWithData && !delegate.didFailWithError) {
        return;
    }
    // Stored before the checks below, so url() reports the address asked for even when no request
    // is made. requestedURL() changes only once a request is about to start.
    mDelegate = delegate;
    mURL = url;
    if (url.empty()) {
        return;
    }
    if (!ReferralStoreSettings::shared().isConfigured()) {
        // Limits the log line to one per run of the program, across all managers. The failure
        // callback is still posted for each call.
        static bool sReported = false;
        if (!sReported) {
            sReported = true;
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                                  "The referral store is unconfigured (OSTRA_REFERRAL_KEY, OSTRA_REFERRAL_SECRET)\n");
        }
        // Answered later, as a request would be: the page may not be loading yet.
        JXNReferralStoreConnectionDelegate const delegateNow = mDelegate;
        // The task holds its own copy of the delegate and not this, so it can still run after the
        // manager has been destroyed.
        Services::MainThreadQueue::post([delegateNow]() {
            if (delegateNow.didFailWithError) {
                delegateNow.didFailWithError("The referral store is not configured");
            }
        });
        return;
    }
    std::string const full = JXNReferralStoreUtility::generateUrlForGcsUrl(url, userId, appId);
    // Neither callback is called in this case, so a caller cannot count on an answer to each
    // fetch.
    if (full.size() > kMaxURLLength) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "configuration address too long; no request made\n");
        return;
    }
    ReferralStoreSettings const& settings = ReferralStoreSettings::shared();
    Services::HttpTransfer::Request request;
    request.url = full;
    // Rounded up to whole seconds and at least 1, so a short timeout does not turn into 0: 0.2
    // gives 1 and 1.5 gives 2.
    request.idleTimeoutSeconds = std::max(1L, static_cast<long>(std::ceil(settings.timeoutSeconds)));
    request.maxBytes = ReferralConfig::kMaxBytes;
    request.acceptGzip = true;
    request.headers = {
        {"Accept", "application/json"},
        {"User-Agent", mUserAgent},
        {"Accept-Encoding", "deflate, gzip"},
        {"Authorization", "FD " + settings.serviceKey + ":" + settings.serviceSecret},
    };
    // Must be set before the start, because _cacheReply files the answer under this address.
    mRequestedURL = full;
    // The manager has one fetch object, so a request still running is cancelled before the next
    // one starts.
    mFetch.cancel();
    mFetch.start(request, [this](Services::BackgroundFetch::Reply const& reply) {
        // The reply is copied out first: a delegate may drop this manager.
        JXNReferralStoreConnectionDelegate const delegateNow = mDelegate;
        if (reply.completed) {
            // Has to come before the callbacks: it reads members, and the manager may be gone once
            // a callback returns. The status code is not looked at here, so any completed reply
            // reaches the success callback and the configuration reader judges its text.
            _cacheReply(reply);
            if (delegateNow.didSucceedWithData) {
                delegateNow.didSucceedWithData(reply.body);
            }
        } else if (delegateNow.didFailWithError) {
            delegateNow.didFailWithError(reply.errorText);
        }
    });
}

bool JXNReferralStoreConnectionManager::cachesResponse(bool defaultCachePolicy, int statusCode,
                                                       std::map<std::string, std::string> const& headers)
{
    if (!Platform::URLCache::proposesCaching(statusCode, headers)) {
        return false;
    }
    if (!defaultCachePolicy) {
        return true;
    }
    // Under the default policy an answer that says nothing of its freshness is not kept.
    for (auto const& header : headers) {
        // Header names are case-insensitive in HTTP, so "Cache-Control" and "cache-control" must
        // count as the same.
        std::string const name = lower(header.first);
        if (name == "cache-control" || name == "expires") {
            return true;
        }
    }
    return false;
}

void JXNReferralStoreConnectionManager::_cacheReply(Services::BackgroundFetch::Reply const& reply)
{
    std::shared_ptr<Platform::URLCache> const cache = Platform::URLCache::sharedURLCache();
    Platform::CachedURLResponse response;
    response.url = mRequestedURL;
    response.statusCode = static_cast<int>(reply.statusCode);
    for (auto const& header : reply.headers) {
        // The map keeps one value per name, so when a header is repeated with the same spelling
        // the last value remains.
        response.headers[header.first] = header.second;
    }
    response.data = reply.body;
    // The request reloads ignoring the local cache: not the default policy.
    if (cache && cachesResponse(false, response.statusCode, response.headers)) {
        cache->storeCachedResponse(response);
    }
}

// ---------------------------------------------------------- view controller

JXNReferralStoreViewController::JXNReferralStoreViewController() : mAlive(std::make_shared<int>(0))
{
    // These defaults are in place before the dictionary constructor runs its body, as that one
    // delegates to this. Later changes to the shared settings do not reach the three copies.
    ReferralStoreSettings const& settings = ReferralStoreSettings::shared();
    mAppId = settings.bundleIdentifier;
    mBootStrapUrl = settings.bootstrapURL();
    mGcsUrl = settings.configurationURL();
}

JXNReferralStoreViewController::JXNReferralStoreViewController(ReferralDictionary const& value)
    : JXNReferralStoreViewController()
{
    installURLCache();
    // Overwrites the field only when the key is present and, for addresses, valid. A missing or
    // malformed address therefore keeps the default instead of leaving the field empty.
    auto const take = [&value](char const* key, std::string& field, bool checkURL) {
        auto const it = value.find(key);
        if (it != value.end() && (!checkURL || JXNReferralStoreUtility::validateUrl(it->second))) {
            field = it->second;
        }
    };
    take("boot_url", mBootStrapUrl, true);
    take("gcs_url", mGcsUrl, true);
    take("jxo_user_id", mJxoId, false);
    take("lumora_id", mLumoraId, false);
}

JXNReferralStoreViewController::~JXNReferralStoreViewController() {}

bool JXNReferralStoreViewController::_hasNetwork() const
{
    // Not allowed: reachability is not even asked.
    return mNetworkAllowed && NetworkAvailability::hasConnectivity();
}

void JXNReferralStoreViewController::setAnalyticsLogger(AnalyticsLogger const& logger)
{
    analyticsLogger() = logger;
}

void JXNReferralStoreViewController::viewWillAppear()
{
    // Must come first: the user agent below is read from the web view created here.
    initializeViews();
    if (_hasNetwork()) {
        mConnectionManager.reset(new JXNReferralStoreConnectionManager());
        std::string const userId = !mLumoraId.empty() ? mLumoraId : mJxoId;
        // The request carries the same user agent as the page's engine.
        mConnectionManager->setUserAgent(mWebView->evaluateScript("navigator.userAgent"));
        // The callbacks hold a weak reference to mAlive, which dies with the controller. An answer
        // delivered later through the main-thread queue finds it expired and does not touch this.
        std::weak_ptr<int> const alive = mAlive;
        JXNReferralStoreConnectionDelegate delegate;
        delegate.didSucceedWithData = [this, alive](std::string const& data) {
            if (!alive.expired()) {
                storeConnectionDidSucceedWithData(data);
            }
        };
        delegate.didFailWithError = [this, alive](std::string const& error) {
            if (!alive.expired()) {
                storeConnectionDidFailWithError(error);
            }
        };
        mConnectionManager->fetchConfigDetailForUrl(mGcsUrl, userId, mAppId, delegate);
    }
    loadWebView();
}

void JXNReferralStoreViewController::initializeViews()
{
    float width = mViewWidth;
    float height = mViewHeight;
    // The view size is taken as portrait at this point, so a landscape parent turns 320 x 480 into
    // a frame of 480 x 320.
    if (mParentOrientation == 3 || mParentOrientation == 4) {
        std::swap(width, height);
    }
    mWebView.reset(new Platform::WebView());
    mWebViewFrame = ReferralRect{0.0f, 0.0f, width, height};
    Platform::WebView::Delegate delegate;
    // These callbacks capture this without a liveness check because the web view is owned by the
    // controller.
    delegate.shouldStartLoad = [this](std::string const& url, int type) { return shouldStartLoad(url, type); };
    delegate.didStartLoad = [this]() { mIndicatorAnimating = true; };
    delegate.didFinishLoad = [this]() {
        // The offline page also finishes loading. Without this check it would be marked as the
        // loaded store page, and a configuration could be handed to it.
        if (_hasNetwork()) {
            mWebViewLoaded = true;
            loadJsonData();
        }
    };
    delegate.didFailLoad = [this](std::string const& error) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "page load failed: %s\n", error.c_str());
        mIndicatorAnimating = false;
    };
    mWebView->setDelegate(delegate);

    // A view of 320 x 480 gets a 44-point button centred at x 298, so its frame starts at (276,
    // 1). One of 768 x 1024 gets 94 points centred at x 745, starting at (698, -24); the larger
    // frame reaches past the top edge.
    bool const large = mViewWidth > 480.0f || mViewHeight > 568.0f;
    float const side = large ? 94.0f : 44.0f;
    float const centreX = mViewWidth - (large ? 23.0f : 22.0f);
    mCloseButtonFrame = ReferralRect{centreX - side / 2.0f, 23.0f - side / 2.0f, side, side};
    mIndicatorAnimating = false;
}

void JXNReferralStoreViewController::willAnimateRotation()
{
    // Uses the stored size as it is, without the swap made in initializeViews, so setViewSize has
    // to be called with the rotated size first. The button keeps its side length; 44 points in a
    // width of 480 puts its left edge at 436.
    mWebViewFrame = ReferralRect{0.0f, 0.0f, mViewWidth, mViewHeight};
    float const side = mCloseButtonFrame.width;
    mCloseButtonFrame = ReferralRect{mViewWidth - 22.0f - side / 2.0f, 23.0f - side / 2.0f, side, side};
}

void JXNReferralStoreViewController::loadWebView()
{
    // Logged before the web view is checked, so the event is sent with or without a page to load.
    logJXOAnalyticsEventWithDict(nullptr, "Main_Button");
    if (!mWebView) {
        return;
    }
    ReferralStoreSettings const& settings = ReferralStoreSettings::shared();
    // Connectivity is asked again here and may differ from the answer viewWillAppear got, so the
    // page choice does not depend on a request having been started.
    if (_hasNetwork()) {
        mWebView->loadURL(mBootStrapUrl, settings.timeoutSeconds, true);
    } else {
        mWebView->loadHTML(settings.offlinePageHTML);
    }
}

void JXNReferralStoreViewController::loadJsonData()
{
    // The meeting point of page and configuration. If the page finishes first, the text is still
    // empty and this returns; the arriving configuration calls again and passes. In the other
    // order the finished page makes the second call.
    if (mConfigJson.empty() || !mWebViewLoaded || !mWebView) {
        return;
    }
    mIndicatorAnimating = false;
    emptySharedURLCache();
    // mConfigJson is the strict reader's own output: a JSON object, so the
    // script below is a single call with a literal argument.
    mWebView->evaluateScript("getGCSData(" + mConfigJson + ")");
    // Marks the configuration as delivered, so a later page load does not hand it over again.
    mConfigJson.clear();
}

void JXNReferralStoreViewController::storeConnectionDidSucceedWithData(std::string const& data)
{
    std::string canonical;
    if (!ReferralConfig::parse(data, canonical)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "configuration is not a JSON object; showing the default store\n");
        _loadDefaultStore();
        return;
    }
    mConfigJson = canonical;
    // If the network has gone in the meantime, the text stays in mConfigJson and is delivered by
    // the next page load that finishes with a network.
    if (_hasNetwork()) {
        loadJsonData();
    }
}

void JXNReferralStoreViewController::storeConnectionDidFailWithError(std::string const& errorText)
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "configuration request failed: %s\n", errorText.c_str());
    _loadDefaultStore();
}

void JXNReferralStoreViewController::_loadDefaultStore()
{
    // A posted failure can arrive after viewWillDisappear has dropped the web view while the
    // controller still exists; then there is nothing to load into.
    if (mWebView) {
        ReferralStoreSettings const& settings = ReferralStoreSettings::shared();
        mWebView->loadURL(settings.defaultStoreURL(), settings.timeoutSeconds, true);
    }
}

bool JXNReferralStoreViewController::shouldStartLoad(std::string const& url, int /*navigationType*/)
{
    // Without a network the page comes from local HTML, and refusing here could block that load as
    // well.
    if (!_hasNetwork()) {
        return true;
    }
    if (url.empty()) {
        return false;
    }
    bool const allowed = _decideLoad(url);
    // Runs after the decision, whether the load was allowed, refused or sent to the opener.
    emptySharedURLCache();
    return allowed;
}

bool JXNReferralStoreViewController::_decideLoad(std::string const& url)
{
    // A bridge link is a message and not a destination, so the answer is false even when nothing
    // could be read from it. The empty button name makes "Main_Button" the creative unless the
    // link brings its own.
    if (Platform::LinkOpener::schemeOf(url) == "jxoanalytics") {
        ReferralDictionary const dict = JXNReferralStoreRequestParser::analyticsDataDict(url);
        if (!dict.empty()) {
            logJXOAnalyticsEventWithDict(&dict, std::string());
        }
        return false;
    }
    std::string const host = lower(Services::HttpTransfer::hostOf(url));
    std::string const bootHost = lower(Services::HttpTransfer::hostOf(mBootStrapUrl));
    std::string const storeHost = lower(Services::HttpTransfer::hostOf(ReferralStoreSettings::shared().defaultStoreURL()));
    // Hosts must match in full, ignoring case; a subdomain of a store host is treated as foreign.
    // The test for an empty host keeps an address without one from matching a bootstrap address
    // that has none either.
    if (!host.empty() && (host == bootHost || host == storeHost)) {
        return true;
    }
    // Only web addresses leave the application; the opener refuses the rest.
    Platform::LinkOpener::openURL(url);
    return false;
}

void JXNReferralStoreViewController::logJXOAnalyticsEventWithDict(ReferralDictionary const* dict,
                                                                   std::string const& buttonName)
{
    ReferralDictionary context;
    context["referralstore_version"] = ReferralStoreSettings::shared().storeVersion;
    // For bridge events, an id equal to the text "lumora_id" is reported as empty. Events logged
    // without a dictionary carry the id unchanged.
    context["player_id"] = (dict && mLumoraId == "lumora_id") ? std::string() : mLumoraId;
    context["creative"] = buttonName.empty() ? "Main_Button" : buttonName;
    context["placement"] = "More_Lumora";
    context["offer"] = "";
    context["type"] = "Tap";
    context["gross_revenue"] = "";
    context["currency"] = "";
    context["locale"] = JXNReferralStoreDeviceInfo::deviceInfo().language;
    context["message"] = "";
    // A square view counts as "Landscape", since the height has to be strictly greater.
    context["orientation"] = mViewHeight > mViewWidth ? "Portrait" : "Landscape";
    context["url"] = mBootStrapUrl;
    if (dict) {
        // Only these fields may come from the page; version, player, locale and orientation keep
        // the values set above. A value of "null" also leaves the default: offer "null" and type
        // "View" give an empty offer and the type "View".
        for (char const* key : {"creative", "placement", "offer", "type", "gross_revenue", "currency", "message", "url"}) {
            auto const it = dict->find(key);
            if (it != dict->end() && it->second != "null") {
                context[key] = it->second;
            }
        }
    }
    // Calling an empty std::function throws, so without a logger the event is dropped.
    if (analyticsLogger()) {
        analyticsLogger()("ad_action", context);
    }
}

void JXNReferralStoreViewController::closeWebView()
{
    logJXOAnalyticsEventWithDict(nullptr, "Close_Button");
    if (mDidFinish) {
        // Last: the delegate may destroy this controller.
        std::function<void(JXNReferralStoreViewController*)> const didFinish = mDidFinish;
        didFinish(this);
    }
}

void JXNReferralStoreViewController::viewWillDisappear()
{
    // The request goes before the page, and the cache is emptied last, so a reply the manager had
    // stored is dropped too. The controller itself stays alive and can appear again, as
    // viewWillAppear builds both objects anew.
    mConnectionManager.reset();
    mWebView.reset();
    mIndicatorAnimating = false;
    emptySharedURLCache();
}

void JXNReferralStoreViewController::didReceiveMemoryWarning() { emptySharedURLCache(); }

void JXNReferralStoreViewController::viewDidUnload() { emptySharedURLCache(); }

void JXNReferralStoreViewController::emptySharedURLCache()
{
    if (std::shared_ptr<Platform::URLCache> const cache = Platform::URLCache::sharedURLCache()) {
        // The cache is shared by the whole program, so this also removes entries stored by other
        // users of it.
        cache->removeAllCachedResponses();
    }
}

void JXNReferralStoreViewController::installURLCache()
{
    std::string const caches = JXOBackendSettings::shared().cachesFolder;
    std::string error;
    // On failure the cache that was shared before stays in place. The error text is empty when the
    // folder setting itself is empty, because makeFolders is then not called.
    if (caches.empty() || !Platform::makeFolders(caches, &error)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "no caches folder for the store's URL cache: %s\n",
                              error.c_str());
        return;
    }
    // Each construction from a dictionary replaces the shared cache. Code still holding the old
    // one keeps it alive through its own shared pointer.
    Platform::URLCache::setSharedURLCache(
        std::make_shared<Platform::URLCache>(kURLCacheMemoryBytes, kURLCacheDiskBytes, caches, kURLCacheFolder));
}
