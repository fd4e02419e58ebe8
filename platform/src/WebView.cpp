/*
 * Imitates a web view without a network: each load becomes steps in one process-wide queue, and
 * WebView::pump runs them and calls the delegate. A load takes two steps, start and finish, the
 * second queued by the first, so loads of several views can interleave. Queued steps hold a bare
 * this and a weak reference to mAlive, which tells them whether the view still wants them.
 */
#include "Platform/WebView.h"

#include <cctype>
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

std::string lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The text between <title ...> and </title>, spaces collapsed; "" when absent.
std::string titleElement(std::string const& html)
{
    // Lowering works byte by byte and keeps the length, so positions found in folded also fit
    // html, whose original case is returned.
    std::string const folded = lower(html);
    std::size_t open = folded.find("<title");
    while (open != std::string::npos && open + 6 < folded.size() && folded[open + 6] != '>' &&
           !std::isspace(static_cast<unsigned char>(folded[open + 6]))) {
        open = folded.find("<title", open + 6);  // <titlebar> and the like are other elements
    }
    if (open == std::string::npos) {
        return std::string();
    }
    std::size_t const start = folded.find('>', open);
    std::size_t const end = start == std::string::npos ? start : folded.find("</title", start);
    if (end == std::string::npos) {
        return std::string();
    }
    std::string text;
    // Leading spaces are skipped and runs become one, so a title of two spaces, A, a line break
    // and B gives A B.
    for (std::size_t i = start + 1; i < end; ++i) {
        bool const space = std::isspace(static_cast<unsigned char>(html[i])) != 0;
        if (!space) {
            text += html[i];
        } else if (!text.empty() && text.back() != ' ') {
            text += ' ';
        }
    }
    if (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace

// The default responder is read here, so it has to be set before the view is created.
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

// Replacing mAlive destroys the old object, and steps already queued then find their reference
// expired. mLoading is reset here because the finishing step will no longer do it.
void WebView::stopLoading()
{
    mAlive = std::make_shared<int>(0);
    mLoading = false;
}

// The script is recorded whether or not anything answers it; without a responder only the exact
// user agent query gets a text.
std::string WebView::evaluateScript(std::string const& script)
{
    mScripts.push_back(script);
    if (mResponder) {
        return mResponder(script);
    }
    return script == "navigator.userAgent" ? state().userAgent : std::string();
}

std::string WebView::title() const
{
    return titleElement(mLoadedHTML);
}

// HTML given directly skips both the shouldStartLoad question and the list of failures, so it can
// be stopped only through mAlive.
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
        // Goes behind steps already waiting, and checks alive again because stopLoading may be
        // called in between.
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
            // Stored before didFinishLoad, so the delegate already sees the new page; title reads
            // the HTML kept here.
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

// Looked up by exact address when the load finishes, so it also affects a load already queued.
void WebView::setLoadFailure(std::string const& url, std::string const& errorText)
{
    state().failures[url] = errorText;
}

std::size_t WebView::pump()
{
    std::size_t ran = 0;
    while (!state().queue.empty()) {
        // Taken off the queue first, because the step may add others or reset the state.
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
