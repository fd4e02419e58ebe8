// Promotional content from the maker's backend: a sponsor splash image cached
// on the device and laid over the game at the next launch, and interstitials
// (HTML pages, or images wrapped into HTML) shown in a bordered page view with
// a round close button.
//
// Pieces:
//  - PromotionSettings: the interstitial endpoint, key and secret, and the
//    caches folder (never logged).
//  - JXOPromoConnection: how a remote call reaches the backend. The default,
//    JXOPromoHttpConnection, posts the call's fields as a multipart form and
//    reads the property-list reply; another connection can be given.
//  - JXOClientInfo: the device facts sent with each request.
//  - JXOSponsor + JXOFileDownload: the cached sponsor image and its info.
//  - JXOPromoter: requests, sorts replies, presents the splash.
//  - JXOPromoViewController + JXOPromoCloseButton: one interstitial on screen.
//
// Cycle of the sponsor: a kind-0 request in one launch downloads the image;
// the next launch's JXOSponsor finds it and the splash shows it. A reply
// without data for kind 0 deletes the image.
//
// Thread: main thread only. Requests and downloads run on threads of their
// own and answer through MainThreadQueue::pump; page loads through
// Platform::WebView::pump; the splash ends in advanceTime. Nothing throws.
#pragma once

#include "services/BackendEncoding.h"
#include "services/BackgroundFetch.h"
#include "services/PlistFile.h"
#include "services/ServiceError.h"

#include "Platform/WebView.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char const* const kJXOPromoterErrorDomain;  // "com.lumoramobile.JXOPromoter.ErrorDomain"

struct PromotionSettings {
    std::string promotionHost = "promo.tarrow.example";
    // Where the sponsor image and its info are kept; empty: $XDG_CACHE_HOME, else ~/.cache.
    std::string cachesFolder;

    // "https://" + host + "/ads/get"; a host given with its scheme keeps it
    // (calls still go over https only, or plain http to this machine).
    std::string interstitialEndpoint() const;
    // The folder in force (created with its parents when missing).
    std::string resolvedCachesFolder() const;

    static PromotionSettings& shared();
    static void resetForTests();
};

// A backend reply as the promoter reads it.
struct PromoReply {
    int statusCode = 0;      // reply["status"]["code"]; 1 = success, 4 = no data
    std::string statusReason;
    bool hasReply = false;   // the reply was a dictionary
    Services::PlistValue reply;

    bool ok() const { return statusCode == 1; }
};

class JXOPromoConnection {
public:
    typedef std::function<void(PromoReply const& reply)> Completion;
    typedef std::map<std::string, std::string> Parameters;

    virtual ~JXOPromoConnection() {}
    // Sends the remote call; `done` runs later on the main thread (never inside).
    virtual void call(std::string const& method, Parameters const& parameters, Completion done) = 0;
    virtual std::string url() const = 0;
};

class JXOBackendConnection;
class JXOBackendResponse;

// The promoter's calls are general backend calls (standard fields, full
// signature) on a connection of its own; calls still in flight when it goes
// are cancelled and answer nobody.
class JXOPromoHttpConnection : public JXOPromoConnection {
public:
    JXOPromoHttpConnection(std::string const& url, std::string const& key, std::string const& secret);
    ~JXOPromoHttpConnection() override;
    void call(std::string const& method, Parameters const& parameters, Completion done) override;
    std::string url() const override;

private:
    std::shared_ptr<JXOBackendConnection> mBackend;
    std::list<std::shared_ptr<JXOBackendResponse>> mCalls;
};

class JXOClientInfo {
public:
    // "machine_type", "language", "time_zone", "app_version", "model", "os_version".
    static std::map<std::string, std::string> clientInfo();
    // Facts this machine cannot tell; the program sets them at start-up.
    static void setAppVersion(std::string const& version);
    static void setLanguage(std::string const& language);
};

class JXOSponsor {
public:
    // Looks for a cached "jxosponsorimg.*" and the stored sponsor info.
    JXOSponsor();

    bool sponsorImageExists() const { return mHasSponsor; }
    std::string const& imagePath() const { return mCachedImagePath; }
    std::string const& sourceImageURL() const { return mSourceImageURL; }
    unsigned imageUUID() const { return mImageUUID; }

    // A record {"id", "type", "content"}: same id changes nothing; no URL
    // drops the sponsor; else the new image is fetched.
    void setSponsor(Services::PlistValue const& record);
    void setSponsorWithURL(std::string const& url);
    // "jpg" for jpg/jpeg, "png" for png (any case), else "".
    static std::string normalizeImagePathExtension(std::string const& url);
    void removeSponsor();
    void persistSponsorInfo() const;
    static void removeSponsorInfo();
    static std::string sponsorImageDirectoryPath();
    static std::string existingSponsorImagePath();
    // The file the stored info lives in.
    static std::string sponsorInfoPath();

    // Whether an image download is in flight.
    bool isDownloading() const;

private:
    bool mHasSponsor = false;
    std::string mSourceImageURL;
    unsigned mImageUUID = 0;
    std::string mCachedImagePath;
    std::unique_ptr<Services::BackgroundFetch> mDownload;
};

class JXOFileDownload {
public:
    // Fetches `url` and, when a success status arrives whole, writes it
    // atomically to `path`; `done(true)` then. A failure writes nothing.
    static void downloadImageFromURL(Services::BackgroundFetch& fetch, std::string const& url, std::string const& path,
                                     std::function<void(bool written)> done);
    static const uint64_t kMaxImageBytes = 8u * 1024 * 1024;
};

struct JXOPromoterDelegate {
    std::function<void(unsigned kind, std::string const& html)> interstitialRequestOfTypeSucceeded;  // preferred
    std::function<void(std::string const& html)> interstitialRequestSucceeded;
    std::function<void()> interstitialRequestSuceededNoData;
    std::function<void(JXOError const& error)> interstitialRequestDidFailWithError;
    std::function<void(void* view)> sponsorWillBeRemovedFromView;
    std::function<void(bool shown)> sponsorComplete;
};

class JXOPromoter {
public:
    // Connection to the settings' endpoint.
    JXOPromoter(std::string const& key, std::string const& secret);
    JXOPromoter(std::string const& key, std::string const& secret, std::string const& endpoint);
    // Any connection (tests, or the backend connection once it serves calls).
    explicit JXOPromoter(std::unique_ptr<JXOPromoConnection> connection);
    ~JXOPromoter();

    void setDelegate(JXOPromoterDelegate const& delegate) { mDelegate = delegate; }

    // Kind 0: the sponsor of the next launch; 1: the launch interstitial; 2: the one after a level.
    void requestInterstitial(unsigned kind);
    void interstitialResponse(PromoReply const& reply, unsigned kind);

    // Lays the cached sponsor image over `view` for `interval` seconds; without
    // one (or when it cannot be read) reports sponsorComplete(false) at once.
    // The picture is read when the splash starts, so a reply that drops the
    // cached file meanwhile never cuts the splash short.
    void presentSponsorInView(void* view, double interval);
    // The splash clock; the program calls it every frame.
    void advanceTime(double seconds);
    bool isSponsorShowing() const { return !mSplashes.empty(); }
    // The top picture's bytes (PNG or JPEG) while a splash is shown; empty otherwise.
    std::string const& splashImage() const;
    std::string sponsorImage() const { return mSponsor.imagePath(); }

    void processSponsor(Services::PlistValue const& data);
    void removeSponsor() { mSponsor.removeSponsor(); }
    void processInterstitialOfTypeHTML(unsigned kind, std::string const& html);
    void processInterstitialOfTypeImage(unsigned kind, std::string const& imageURL);
    void processInterstitialHTML(std::string const& html);
    void handleRequestFailure(JXOError const& error);

    bool requestSucceededWithNoData() const { return mRequestSucceededWithNoData; }
    JXOSponsor& sponsor() { return mSponsor; }
    JXOPromoConnection* connection() const { return mConnection.get(); }

    static std::string imageHTML(std::string const& imageURL);

private:
    void _fail(int code, std::string const& text);

    JXOPromoterDelegate mDelegate;
    bool mRequestSucceededWithNoData = false;
    std::unique_ptr<JXOPromoConnection> mConnection;
    JXOSponsor mSponsor;
    struct Splash {
        void* view;
        double remaining;
        std::string image;
    };
    std::vector<Splash> mSplashes;  // oldest first
    std::shared_ptr<int> mAlive;
};

struct PromoRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

struct PromoColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

class JXOPromoCloseButton {
public:
    struct Line {
        float x0, y0, x1, y1;
    };
    // The two strokes of the X over rectangle `r` (a = mx/2 + 2, b = my/2 + 2,
    // c = mx + a - 4, d = my + b - 4 with mx, my the midpoints).
    static void crossLines(PromoRect const& r, Line& first, Line& second);

    PromoColor fillColor{0.0f, 0.0f, 0.0f, 1.0f};
    PromoColor strokeColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool useDropShadow = false;
};

struct JXOPromoViewControllerDelegate {
    std::function<void()> didDismissInterstitial;
    std::function<void(std::string const& url)> wantsOpenURL;  // without it, web links leave the application
    std::function<void()> htmlDidFinishLoading;
};

class JXOPromoViewController {
public:
    enum ButtonPosition { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

    JXOPromoViewController();
    explicit JXOPromoViewController(PromoRect const& frame);

    void setDelegate(JXOPromoViewControllerDelegate const& delegate) { mDelegate = delegate; }
    // Builds the page view and close button (statusBarOrientation: 1-4, 3 and
    // 4 landscape).
    void loadView(int statusBarOrientation = 1);
    void loadInterstitial(std::string const& html);
    void dismiss();

    // Where the close button goes for this frame, position and orientation.
    PromoRect closeButtonFrame(int statusBarOrientation) const;

    PromoRect frame;
    int buttonPosition = TopLeft;
    float buttonWidth = 26.0f;
    float buttonHeight = 26.0f;
    bool useBorder = true;
    float borderWidth = 1.5f;
    float borderCornerRadius = 10.0f;
    PromoColor borderColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool useFadeIn = false;
    bool useFadeOut = false;
    JXOPromoCloseButton closeButton;

    Platform::WebView* webView() const { return mWebView.get(); }
    PromoRect const& placedCloseButton() const { return mCloseButtonFrame; }
    bool isShown() const { return mShown; }

private:
    bool _shouldStartLoad(std::string const& url, int navigationType);
    void _didStartLoad();

    JXOPromoViewControllerDelegate mDelegate;
    std::unique_ptr<Platform::WebView> mWebView;
    int mNavigationType = -1;
    std::string mInterstitialURL;
    PromoRect mCloseButtonFrame;
    bool mShown = false;
};
