// Platform::AdBanner — our stand-in for a banner-advertising service: one
// banner area that fetches an ad for a zone of a publisher, can be paused,
// shown and hidden, and reports what happened to its delegate.
//
// The same object serves as the main banner's manager (requestRefreshAd with
// a zone chosen per request, pause and resume) and as a freely placed banner
// view (cacheAd, showAd, hide; a frame, a centre and a scale transform).
//
// Answers never arrive inside the call. Requests are queued and answered, in
// order, by pump(): a fill (hasAd becomes true; the delegate hears onLoaded
// after a refresh, onCached after cacheAd) or a failure (hasAd false,
// onFailed). A paused banner answers nothing until it is resumed. A shown
// banner that has an ad reports onShown at the next pump. Destroying a banner
// drops its queued answers.
//
// The far side is set by hand: which zones fill (all by default), the ad's
// size, and the full-screen takeover reports.
// Main thread only, nothing is locked.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

struct AdSize {
    float width = 0.0f;
    float height = 0.0f;
};

struct AdPoint {
    float x = 0.0f;
    float y = 0.0f;
};

class AdBanner {
public:
    // Every member is optional.
    struct Delegate {
        std::function<void()> onAttemptingLoad;
        std::function<void()> onLoaded;
        std::function<void()> onCached;
        std::function<void(std::string const& errorText)> onFailed;
        std::function<void()> onShown;
        std::function<void()> onTakeoverFullscreen;
        std::function<void()> onDismissFullscreen;
    };

    AdBanner(std::string const& publisherId, std::string const& zoneId);
    ~AdBanner();
    AdBanner(AdBanner const&) = delete;
    AdBanner& operator=(AdBanner const&) = delete;

    void setDelegate(Delegate const& delegate) { mDelegate = delegate; }

    // -- Requests.
    // The zone the next request is made for.
    void setZone(std::string const& zoneId) { mZoneId = zoneId; }
    std::string const& zone() const { return mZoneId; }
    std::string const& publisher() const { return mPublisherId; }
    // Fetches a fresh ad for the current zone (manager role).
    void requestRefreshAd();
    // Fetches an ad to keep until shown (banner-view role).
    void cacheAd();
    void pause() { mPaused = true; }
    void resume();
    bool isPaused() const { return mPaused; }
    bool hasAd() const { return mHasAd; }
    int requestCount() const { return mRequests; }

    // -- The banner on screen.
    void showAd();
    void hide() { mVisible = false; }
    bool isVisible() const { return mVisible; }
    AdSize adSize() const;  // the size of the ad itself
    AdSize frameSize() const { return mFrame; }
    void setFrameSize(AdSize size) { mFrame = size; }
    AdPoint center() const { return mCenter; }
    void setCenter(AdPoint center) { mCenter = center; }
    AdSize transformScale() const { return mScale; }  // (1, 1) at first
    void setTransformScale(AdSize scale) { mScale = scale; }

    // -- The far side, for tests.
    static void setZoneFills(std::string const& zoneId, bool fills);
    static void setDefaultFills(bool fills);  // default true
    static void setAdSize(AdSize size);       // default 320 x 50
    void simulateTakeoverFullscreen();        // an ad takes the whole screen (queued)
    void simulateDismissFullscreen();         // and gives it back (queued)

    // Answers every queued request and report; returns how many ran.
    static std::size_t pump();
    static void resetForTests();

private:
    void _queueRequest(bool cache);
    void _queue(std::function<void()> step);

    std::string mPublisherId;
    std::string mZoneId;
    Delegate mDelegate;
    std::shared_ptr<int> mAlive;
    bool mPaused = false;
    bool mHasAd = false;
    bool mVisible = false;
    int mRequests = 0;
    int mHeldRequests = 0;  // asked for while paused
    bool mHeldCache = false;
    AdSize mFrame;
    AdPoint mCenter;
    AdSize mScale;
};

}  // namespace Platform
