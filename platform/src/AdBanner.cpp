/*
 * Imitates an ad network for banners without any traffic. Requests and display changes become
 * steps on one queue shared by all banners, and pump() runs them in order, calling the delegate's
 * callbacks from there. Whether a request finds an ad is looked up per zone when its step runs,
 * with a default for zones not set.
 */
#include "Platform/AdBanner.h"

#include <deque>
#include <map>
#include <utility>

namespace Platform {

namespace {

struct BannerState {
    std::deque<std::function<void()>> queue;
    std::map<std::string, bool> zoneFills;
    bool defaultFills = true;
    AdSize adSize{320.0f, 50.0f};
};

BannerState& state()
{
    static BannerState sState;
    return sState;
}

}  // namespace

AdBanner::AdBanner(std::string const& publisherId, std::string const& zoneId)
    : mPublisherId(publisherId), mZoneId(zoneId), mAlive(std::make_shared<int>(0))
{
    // The size is copied here, so a later setAdSize() changes what adSize() returns but not this
    // frame.
    mFrame = state().adSize;
    mScale = AdSize{1.0f, 1.0f};
}

AdBanner::~AdBanner() {}

AdSize AdBanner::adSize() const
{
    return state().adSize;
}

void AdBanner::_queue(std::function<void()> step)
{
    // Steps capture the bare banner pointer. The weak pointer expires with the banner, so a step
    // left in the queue is skipped instead of touching a destroyed object; pump() still counts it.
    std::weak_ptr<int> const alive = mAlive;
    state().queue.push_back([alive, step]() {
        if (!alive.expired()) {
            step();
        }
    });
}

void AdBanner::requestRefreshAd()
{
    _queueRequest(false);
}

void AdBanner::cacheAd()
{
    _queueRequest(true);
}

void AdBanner::_queueRequest(bool cache)
{
    ++mRequests;
    // Pausing is tested only here, so a step already queued runs even if the banner is paused
    // later. Of several held requests, the last decides between caching and loading.
    if (mPaused) {
        ++mHeldRequests;
        mHeldCache = cache;
        return;
    }
    std::string const zone = mZoneId;
    _queue([this, cache, zone]() {
        if (mDelegate.onAttemptingLoad) {
            mDelegate.onAttemptingLoad();
        }
        auto const it = state().zoneFills.find(zone);
        bool const fills = it != state().zoneFills.end() ? it->second : state().defaultFills;
        mHasAd = fills;
        if (!fills) {
            if (mDelegate.onFailed) {
                mDelegate.onFailed("No ad available for zone " + zone);
            }
            return;
        }
        std::function<void()> const& report = cache ? mDelegate.onCached : mDelegate.onLoaded;
        if (report) {
            report();
        }
        if (mVisible && mDelegate.onShown) {
            mDelegate.onShown();
        }
    });
}

void AdBanner::resume()
{
    mPaused = false;
    if (mHeldRequests > 0) {
        // Requests made while paused collapse into one.
        mHeldRequests = 0;
        // _queueRequest() counts the request again, so one is taken off first: three held requests
        // leave mRequests at 3, not 4. mPaused must already be false, or the request would be held
        // once more.
        --mRequests;
        _queueRequest(mHeldCache);
    }
}

void AdBanner::showAd()
{
    // Only a banner that comes into view reports being shown.
    bool const wasVisible = mVisible;
    mVisible = true;
    if (mHasAd && !wasVisible) {
        _queue([this]() {
            // Visibility is tested again because it may have changed between the call and the
            // step.
            if (mVisible && mDelegate.onShown) {
                mDelegate.onShown();
            }
        });
    }
}

void AdBanner::simulateTakeoverFullscreen()
{
    _queue([this]() {
        if (mDelegate.onTakeoverFullscreen) {
            mDelegate.onTakeoverFullscreen();
        }
    });
}

void AdBanner::simulateDismissFullscreen()
{
    _queue([this]() {
        if (mDelegate.onDismissFullscreen) {
            mDelegate.onDismissFullscreen();
        }
    });
}

void AdBanner::setZoneFills(std::string const& zoneId, bool fills)
{
    state().zoneFills[zoneId] = fills;
}

void AdBanner::setDefaultFills(bool fills)
{
    state().defaultFills = fills;
}

void AdBanner::setAdSize(AdSize size)
{
    state().adSize = size;
}

std::size_t AdBanner::pump()
{
    std::size_t ran = 0;
    while (!state().queue.empty()) {
        std::function<void()> const step = std::move(state().queue.front());
        // Removed before it runs, so a step may queue further steps; those run in this same call.
        state().queue.pop_front();
        step();
        ++ran;
    }
    return ran;
}

void AdBanner::resetForTests()
{
    state() = BannerState();
}

}  // namespace Platform
