// Platform::WebView — our stand-in for the phone's embedded web view: a page
// area that loads an address or an HTML text, asks its delegate before every
// navigation, reports the start, end or failure of each load, and evaluates
// page scripts.
//
// Loads never complete inside the call. loadURL, loadHTML and tapLink queue
// the navigation; pump() carries the queued steps out in order: the
// delegate's shouldStartLoad (addresses only; a refusal ends the navigation),
// then didStartLoad, then didFinishLoad or didFailLoad. A delegate answer that
// queues more work sees it carried out by the same pump(). A view destroyed
// (or stopped) before its steps run simply drops them.
//
// evaluateScript answers at once, as the platform's does: the answer comes
// from the view's script responder (tests script it), by default
// "navigator.userAgent" gives the user agent and any other script "".
//
// The far side is set by hand: which addresses fail to load (with what error
// text), the responder given to views made later, and the user agent.
//
// Main thread only, nothing is locked. Nothing fails loudly.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class WebView {
public:
    // Why a navigation happens (the platform's numbering).
    enum NavigationType {
        NavigationLinkClicked = 0,
        NavigationFormSubmitted = 1,
        NavigationBackForward = 2,
        NavigationReload = 3,
        NavigationFormResubmitted = 4,
        NavigationOther = 5,
    };

    // Every member is optional; a missing shouldStartLoad allows every load.
    struct Delegate {
        std::function<bool(std::string const& url, int navigationType)> shouldStartLoad;
        std::function<void()> didStartLoad;
        std::function<void()> didFinishLoad;
        std::function<void(std::string const& errorText)> didFailLoad;
    };

    typedef std::function<std::string(std::string const& script)> ScriptResponder;

    WebView();
    ~WebView();
    WebView(WebView const&) = delete;
    WebView& operator=(WebView const&) = delete;

    void setDelegate(Delegate const& delegate) { mDelegate = delegate; }
    // Detaches the delegate: queued steps still run but tell nobody.
    void clearDelegate() { mDelegate = Delegate(); }

    // Queues a load of `url` (program-initiated, navigation type 5).
    // `timeoutSeconds` and `ignoreLocalCache` are kept for inspection.
    void loadURL(std::string const& url, double timeoutSeconds = 60.0, bool ignoreLocalCache = false);
    // Queues a load of an HTML text; no delegate question is asked for it.
    void loadHTML(std::string const& html, std::string const& baseURL = std::string());
    // Drops every queued step of this view; a load in progress ends silently.
    void stopLoading();
    // The page's answer to `script` (see above); every script is recorded.
    std::string evaluateScript(std::string const& script);

    // -- State.
    bool isLoading() const { return mLoading; }
    std::string const& currentURL() const { return mCurrentURL; }       // last address that finished loading
    std::string const& loadedHTML() const { return mLoadedHTML; }       // last HTML text loaded
    std::string const& requestedURL() const { return mRequestedURL; }  // last address asked for
    double lastTimeoutSeconds() const { return mLastTimeout; }
    bool lastIgnoredLocalCache() const { return mLastIgnoreCache; }
    std::vector<std::string> const& evaluatedScripts() const { return mScripts; }
    // What the page calls itself: the text of the last loaded HTML's <title>
    // element, spaces collapsed (entities left as written); "" without one.
    // (A page loaded from an address has no text here: this view fetches nothing.)
    std::string title() const;

    // -- The far side, for tests.
    // The user taps a link to `url` on the page (navigation type 0), queued.
    void tapLink(std::string const& url);
    void setScriptResponder(ScriptResponder const& responder) { mResponder = responder; }
    // The responder views made from now on start with (empty: the default one).
    static void setDefaultScriptResponder(ScriptResponder const& responder);
    static void setUserAgent(std::string const& userAgent);  // default "Mozilla/5.0 (Platform WebView)"
    // Loads of exactly `url` fail with `errorText`.
    static void setLoadFailure(std::string const& url, std::string const& errorText);

    // Carries out every queued step, including those queued meanwhile;
    // returns how many ran.
    static std::size_t pump();
    // Drops queued steps and scripted failures, restores the defaults.
    static void resetForTests();

private:
    void _navigate(std::string const& url, int navigationType, bool isHTML, std::string const& html);

    Delegate mDelegate;
    ScriptResponder mResponder;
    std::shared_ptr<int> mAlive;  // expires with the view (or at stopLoading) so queued steps drop
    bool mLoading = false;
    std::string mCurrentURL;
    std::string mLoadedHTML;
    std::string mRequestedURL;
    double mLastTimeout = 0.0;
    bool mLastIgnoreCache = false;
    std::vector<std::string> mScripts;
};

}  // namespace Platform
