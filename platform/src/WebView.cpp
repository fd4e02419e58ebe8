#include "Platform/WebView.h"

#include <deque>
#include <map>
#include <utility>

namespace Platform {

namespace {

struct WebState {
    std::deque<std::function<void()>> queue;
    std::map<std::string, std::string> failures;
    WebView::ScriptResponder defaultResponder;
    std::string userAgent = "Mozilla/5.0 (Platform WebView)";
};

WebState& state()
{
    static WebState sState;
    return sState;
}

}  // namespace

WebView::WebView() : mResponder(state().defaultResponder), mAlive(std::make_shared<int>(0)) {}

WebView::~WebView() {}

void WebView::loadURL(std::string const& url, double timeoutSeconds, bool ignoreLocalCache)
{
    mRequestedURL = url;
    mLastTimeout = timeoutSeconds;
    mLastIgnoreCache = ignoreLocalCache;
    _navigate(url, NavigationOther, false, std::string());
}

void WebView::loadHTML(std::string const& html, std::string const& baseURL)
{
    _navigate(baseURL, NavigationOther, true, html);
}

void WebView::tapLink(std::string const& url)
{
    _navigate(url, NavigationLinkClicked, false, std::string());
}

void WebView::stopLoading()
{
    mAlive = std::make_shared<int>(0);
    mLoading = false;
}

std::string WebView::evaluateScript(std::string const& script)
{
    mScripts.push_back(script);
    if (mResponder) {
        return mResponder(script);
    }
    return script == "navigator.userAgent" ? state().userAgent : std::string();
}

void WebView::_navigate(std::string const& url, int navigationType, bool isHTML, std::string const& html)
{
    std::weak_ptr<int> const alive = mAlive;
    state().queue.push_back([this, alive, url, navigationType, isHTML, html]() {
        if (alive.expired()) {
            return;
        }
        if (!isHTML && mDelegate.shouldStartLoad && !mDelegate.shouldStartLoad(url, navigationType)) {
            return;
        }
        // The delegate may have stopped or dropped this view while answering.
        if (alive.expired()) {
            return;
        }
        mLoading = true;
        if (mDelegate.didStartLoad) {
            mDelegate.didStartLoad();
        }
        state().queue.push_back([this, alive, url, isHTML, html]() {
            if (alive.expired()) {
                return;
            }
            mLoading = false;
            auto const failure = state().failures.find(url);
            if (!isHTML && failure != state().failures.end()) {
                if (mDelegate.didFailLoad) {
                    mDelegate.didFailLoad(failure->second);
                }
                return;
            }
            if (isHTML) {
                mLoadedHTML = html;
            } else {
                mCurrentURL = url;
            }
            if (mDelegate.didFinishLoad) {
                mDelegate.didFinishLoad();
            }
        });
    });
}

void WebView::setDefaultScriptResponder(ScriptResponder const& responder)
{
    state().defaultResponder = responder;
}

void WebView::setUserAgent(std::string const& userAgent)
{
    state().userAgent = userAgent;
}

void WebView::setLoadFailure(std::string const& url, std::string const& errorText)
{
    state().failures[url] = errorText;
}

std::size_t WebView::pump()
{
    std::size_t ran = 0;
    while (!state().queue.empty()) {
        std::function<void()> const step = std::move(state().queue.front());
        state().queue.pop_front();
        step();
        ++ran;
    }
    return ran;
}

void WebView::resetForTests()
{
    state() = WebState();
}

}  // namespace Platform
