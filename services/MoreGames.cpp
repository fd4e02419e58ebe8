/*
 * Shows a web page of other games and connects it to the device through scripts. viewWillAppear
 * creates the web view and starts the load; once that finishes, the page is given the device
 * facts, then asked for application ids and told which of them can be opened here. Each navigation
 * passes through shouldStartLoad, which keeps it in the view or hands it to the link opener.
 * releaseAll undoes the setup. The URIQuery functions are independent text helpers without state.
 */
#include "services/MoreGames.h"

#include "services/PageScript.h"

#include "Platform/LinkOpener.h"

#include "Ostra/Utilities/Logger.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

char const* const kTag = "MoreGames";

void lifeCycle(char const* name)
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_INFO, "[MoreGamesViewController] %s\n", name);
}

// The test for zero is needed because strchr also finds the terminator of its string. The percent
// sign counts as legal, so escapes already present in a text are left alone.
bool isLegal(unsigned char c)
{
    return std::isalnum(c) || (c != 0 && std::strchr("-_.!~*'();/?:@&=+$,%#[]", c) != nullptr);
}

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

// Empty parts are kept: "a||b" split at "|" gives a, an empty part and b, and an empty text gives
// one empty part. Callers rely on this when they test for exactly two parts.
std::vector<std::string> split(std::string const& text, char const* separators)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t const end = text.find_first_of(separators, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// The search continues after the inserted text, so a replacement is not scanned again and the loop
// ends even when it contains the searched text. The searched text must not be empty, as that would
// match forever.
std::string replaceAll(std::string text, std::string const& from, std::string const& to)
{
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------- URIQuery

std::string URIQuery::encodePercentEscapesPerRFC2396ButNot(std::string const& text, std::string const& leave,
                                                           std::string const& also)
{
    static char const kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        unsigned char const u = static_cast<unsigned char>(c);
        // A character in `leave` stays even if it is also in `also`, while `also` forces escapes
        // on characters that are otherwise legal. A zero byte fails both tests and becomes %00.
        bool const keep = (c != 0 && leave.find(c) != std::string::npos) ||
                          (isLegal(u) && also.find(c) == std::string::npos);
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string URIQuery::encodePercentEscapesPerRFC2396(std::string const& text)
{
    return encodePercentEscapesPerRFC2396ButNot(text, std::string(), std::string());
}

// Decoding first brings mixed input to one form: "a%20b c" and "a b c" both give "a%20b%20c". An
// escaped legal character comes out plain, so %2F becomes a slash.
std::string URIQuery::encodePercentEscapesStrictlyPerRFC2396(std::string const& text)
{
    return encodePercentEscapesPerRFC2396(decodeAllPercentEscapes(text));
}

std::string URIQuery::stringWithQueryDictionary(std::vector<std::pair<std::string, std::string>> const& entries)
{
    std::string out;
    for (auto const& entry : entries) {
        if (!out.empty()) {
            out += "&";
        }
        // Plus, equals and semicolon are legal in an address but have a meaning in a query, so
        // they are escaped here: the value 1+1=2 becomes 1%2B1%3D2.
        out += encodePercentEscapesPerRFC2396ButNot(entry.first, std::string(), "+=;") + "=" +
               encodePercentEscapesPerRFC2396ButNot(entry.second, std::string(), "+=;");
    }
    return out;
}

std::string URIQuery::decodeAllPercentEscapes(std::string const& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the percent sign. For %41 the result is 4 * 16 + 1
        // = 65, the letter A. An incomplete one such as %4 at the end, or %zz, is copied
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> URIQuery::queryDictionary(std::string const& text)
{
    std::map<std::string, std::string> out;
    // Splitting comes before decoding, so an escaped %26 or %3D inside a value does not cut it.
    // Pieces without exactly one equals sign are dropped: "a=1&b&c=2=3" yields just a. For a
    // repeated name the last value stays.
    for (std::string const& piece : split(text, "&;")) {
        std::vector<std::string> const parts = split(piece, "=");
        if (parts.size() == 2) {
            out[decodeAllPercentEscapes(parts[0])] = decodeAllPercentEscapes(parts[1]);
        }
    }
    return out;
}

std::string URIQuery::stringByReplacingHTMLEntities(std::string const& text)
{
    std::string out = replaceAll(text, "&amp;", "&");
    out = replaceAll(out, "&apos;", "'");
    out = replaceAll(out, "&quot;", "\"");
    out = replaceAll(out, "&lt;", "<");
    return replaceAll(out, "&gt;", ">");
}

// ---------------------------------------------------------- view controller

MoreGamesViewController::MoreGamesViewController()
{
    lifeCycle("initWithNibName");
}

MoreGamesViewController::~MoreGamesViewController()
{
    lifeCycle("dealloc");
    releaseAll();
}

std::string MoreGamesViewController::contentServerPageURL()
{
    return "https://content.tarrow.example/content/MoreLumora/live.html";
}

std::string MoreGamesViewController::deliveryNetworkPageURL()
{
    return "https://cdn.tarrow.example/content/MoreLumora/live.html";
}

std::string MoreGamesViewController::stringForDeviceOrientation(int orientation)
{
    switch (orientation) {
    case 0: return "Unknown, Official Enum";
    case 1: return "Portrait, Rightside Up";
    case 2: return "Portrait, Upside Down";
    case 3: return "Landscape, Left";
    case 4: return "Landscape, Right";
    case 5: return "Flat, Face Up";
    case 6: return "Flat, Face Down";
    default: return "Unknown, Error";
    }
}

void MoreGamesViewController::useCustomURL(std::string const& url)
{
    mUsingCustomURL = true;
    mCustomURL = url;
}

void MoreGamesViewController::viewWillAppear(float viewWidth)
{
    lifeCycle("viewWillAppear");
    // The centre lies half the button's size from the right edge, so the button touches it. A
    // width of 1024 puts the centre at 980 and the button from 936 to 1024; a width of 320 puts it
    // at 298, from 276 to 320.
    if (viewWidth > 480.0f) {
        mBackButtonSize = 88.0f;
        mBackButtonCenterX = viewWidth - 44.0f;
        mBackButtonCenterY = 48.0f;
        mBackButtonImage = "CloseButton@2x.png";
    } else {
        mBackButtonSize = 44.0f;
        mBackButtonCenterX = viewWidth - 22.0f;
        mBackButtonCenterY = 23.0f;
        mBackButtonImage = "CloseButton.png";
    }
    // The view is created once and kept across appearances until releaseAll. Its delegate
    // functions capture this, so the view must not outlive the controller.
    if (!mWebView) {
        mWebView.reset(new Platform::WebView());
        Platform::WebView::Delegate delegate;
        delegate.shouldStartLoad = [this](std::string const& url, int type) { return shouldStartLoad(url, type); };
        delegate.didStartLoad = [this]() { mIndicatorAnimating = true; };
        delegate.didFinishLoad = [this]() { _didFinishLoad(); };
        delegate.didFailLoad = [this](std::string const& error) {
            mAlertShown = true;
            mAlertMessage = error;
        };
        mWebView->setDelegate(delegate);
    }
    std::string page;
    // The staging flag takes precedence over a custom address.
    if (useStagingServer) {
        page = contentServerPageURL();
    } else if (mUsingCustomURL) {
        page = mCustomURL;
    } else {
        page = deliveryNetworkPageURL();
    }
    if (!page.empty()) {
        mWebView->loadURL(page);
    }
    mShown = true;
}

void MoreGamesViewController::viewWillDisappear()
{
    lifeCycle("viewWillDisappear");
    mShown = false;
}

void MoreGamesViewController::viewDidUnload()
{
    lifeCycle("viewDidUnload");
    releaseAll();
}

// Can run more than once, as viewDidUnload and the destructor both call it; a web view that is
// already gone is skipped. Clearing mInitializationComplete makes the page in the next web view go
// through initPage again.
void MoreGamesViewController::releaseAll()
{
    lifeCycle("releaseAll");
    if (mWebView) {
        mWebView->stopLoading();
    }
    mWebView.reset();
    mIndicatorAnimating = false;
    mBackButtonImage.clear();
    mBackButtonSize = 0.0f;
    mCustomURL.clear();
    mInitializationComplete = false;
}

void MoreGamesViewController::backButtonPressed()
{
    if (onClose) {
        // The callback may replace onClose or destroy this controller. The local copy keeps the
        // running function alive, and no member is touched after the call.
        std::function<void()> const close = onClose;
        close();
    }
}

void MoreGamesViewController::alertButtonPressed(int /*index*/)
{
    // Cleared before closing, because the controller may no longer exist once backButtonPressed
    // returns. Whichever button is pressed, the page closes.
    mAlertShown = false;
    backButtonPressed();
}

void MoreGamesViewController::statusBarOrientationChanged(bool landscape)
{
    // Stored even while no page is ready, since initPage passes the current value later.
    statusBarLandscape = landscape;
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_INFO, "[MoreGamesViewController] orientation: %s\n",
                          stringForDeviceOrientation(landscape ? 3 : 1).c_str());
    if (mShown && mInitializationComplete) {
        _evaluate(std::string("orientationChange(") + (landscape ? "1" : "0") + ")");
    }
}

// Without a web view the result is empty, which the callers treat as no answer.
std::string MoreGamesViewController::_evaluate(std::string const& script)
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, " JavaScript: %s\n", script.c_str());
    std::string const result = mWebView ? mWebView->evaluateScript(script) : std::string();
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "  Results: %s\n", result.c_str());
    return result;
}

void MoreGamesViewController::_didFinishLoad()
{
    // The order matters: detectApplications does nothing until initPage has succeeded. A custom
    // page receives neither script.
    if (!mUsingCustomURL) {
        initializeJavaScript();
        detectApplications();
    }
    mIndicatorAnimating = false;
}

void MoreGamesViewController::initializeJavaScript()
{
    if (mInitializationComplete) {
        return;
    }
    MoreGamesDeviceFacts const& f = deviceFacts;
    // Texts are escaped before they are quoted, so a quotation mark inside one cannot end the
    // script's string early.
    auto const quoted = [](std::string const& text) { return "\"" + Services::escapeForScriptString(text) + "\""; };
    std::string const script = "initPage(" + quoted(f.model) + ", " + quoted(f.systemVersion) + ", " +
                               std::to_string(f.screenWidth) + ", " + std::to_string(f.screenHeight) + ", " +
                               std::to_string(f.screenScale) + ", " + (statusBarLandscape ? "1" : "0") + ", " +
                               quoted(f.bundleIdentifier) + ", " + quoted(f.bundleVersion) + ", " +
                               quoted(f.preferredLanguages) + ", " + quoted(f.localeIdentifier) + ")";
    // Any answer but OK leaves the flag false, so the next finished load tries again.
    mInitializationComplete = _evaluate(script) == "OK";
}

void MoreGamesViewController::detectApplications()
{
    if (!mInitializationComplete) {
        return;
    }
    std::string const answer = _evaluate("getAppIDs()");
    if (answer.empty()) {
        return;
    }
    std::map<std::string, std::string> schemes;
    for (std::string const& item : split(answer, "|")) {
        std::vector<std::string> const parts = split(item, ",");
        if (parts.size() == 2) {
            schemes[parts[0]] = parts[1];
        }
    }
    std::string found;
    for (auto const& entry : schemes) {
        if (Platform::LinkOpener::canOpenURL(entry.second + "://")) {
            found += (found.empty() ? "" : ",") + entry.first;
        }
    }
    // Sent even when nothing was found, so the page still gets a reply, with an empty list.
    _evaluate("foundAppIDs(\"" + Services::escapeForScriptString(found) + "\")");
}

// Returning true lets the web view load the address; false stops it there.
bool MoreGamesViewController::shouldStartLoad(std::string const& url, int /*navigationType*/)
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_INFO, "[MoreGamesViewController] shouldStartLoadWithRequest: %s\n",
                          url.c_str());
    if (openLinksInternally) {
        if (openImagesInSafari) {
            std::string path = url.substr(0, url.find_first_of("?#"));
            std::size_t const slash = path.rfind('/');
            std::string const last = slash == std::string::npos ? path : path.substr(slash + 1);
            if (last == "jpg" || last == "png" || last == "gif") {
                return false;
            }
        }
        // The colon turns the bare scheme name into something schemeOf can read, so both sides of
        // the comparison pass through the same function.
        if (!forwardScheme.empty() && Platform::LinkOpener::schemeOf(url) == Platform::LinkOpener::schemeOf(forwardScheme + ":")) {
            Platform::LinkOpener::openURL(url, forwardScheme);
            return false;
        }
        return true;
    }
    // The whole text must match, so one of these pages with an added query counts as a link and is
    // opened outside the view.
    if (url == contentServerPageURL() || url == deliveryNetworkPageURL() || url == mCustomURL) {
        return true;
    }
    Platform::LinkOpener::openURL(url);
    return false;
}
