// The maker's more-games page: a page view that loads the more-games page,
// talks to it through a small script protocol (device facts in, installed
// applications out) and hands links to the system; plus URIQuery, the
// percent-escaping, query-text and HTML-entity helpers.
//
// Script protocol: initPage(...) once after a page load ("OK" marks the page
// initialised), then getAppIDs() -> "id,scheme|id,scheme|...", answered with
// foundAppIDs("ids the system can open"); orientationChange(0|1) while shown.
// Every text placed into a script is escaped (Services::escapeForScriptString).
//
// Links: with openLinksInternally, links load in the page except images
// (when openImagesInSafari) and links of forwardScheme, which go to the
// system; otherwise only the page itself loads and every other link goes to
// the system. The system is only handed http(s) links and forwardScheme's.
//
// Thread: main thread only; page loads arrive through Platform::WebView::pump.
// Nothing throws; a failed load raises an alert whose button closes the page.
#pragma once

#include "Platform/WebView.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class URIQuery {
public:
    // RFC 2396 escaping (UTF-8, upper-case hex) of everything outside the
    // URL-legal set: letters, digits and - _ . ! ~ * ' ( ) ; / ? : @ & = + $ , % # [ ].
    static std::string encodePercentEscapesPerRFC2396(std::string const& text);
    // decodeAllPercentEscapes, then escaped, so existing escapes are not doubled.
    static std::string encodePercentEscapesStrictlyPerRFC2396(std::string const& text);
    // As above, leaving the characters of `leave` alone and escaping those of `also` too.
    static std::string encodePercentEscapesPerRFC2396ButNot(std::string const& text, std::string const& leave,
                                                            std::string const& also);
    // "key=value" pairs joined by "&", both escaped with "+=;" escaped as well.
    static std::string stringWithQueryDictionary(std::vector<std::pair<std::string, std::string>> const& entries);
    // Every valid percent escape replaced; invalid ones stay as written.
    static std::string decodeAllPercentEscapes(std::string const& text);
    // Splits at "&" and ";", each piece at "="; pieces of exactly two parts become entries, unescaped.
    static std::map<std::string, std::string> queryDictionary(std::string const& text);
    // "&amp;", "&apos;", "&quot;", "&lt;", "&gt;" replaced, in this order.
    static std::string stringByReplacingHTMLEntities(std::string const& text);
};

// What initPage tells the page about the device.
struct MoreGamesDeviceFacts {
    std::string model = "Desktop";
    std::string systemVersion = "6.0";
    int screenWidth = 320;
    int screenHeight = 480;
    int screenScale = 1;
    std::string bundleIdentifier = "com.lumoramobile.tarrow";
    std::string bundleVersion = "1.0";
    std::string preferredLanguages = "en";
    std::string localeIdentifier = "en_US";
};

class MoreGamesViewController {
public:
    MoreGamesViewController();
    ~MoreGamesViewController();

    // The two page addresses (same path, different hosts).
    static std::string contentServerPageURL();
    static std::string deliveryNetworkPageURL();
    static std::string stringForDeviceOrientation(int orientation);

    void useCustomURL(std::string const& url);
    // Lays out the back button for the view's width and loads the page.
    void viewWillAppear(float viewWidth);
    void viewWillDisappear();
    // The view is dropped (memory is short): the page goes as in releaseAll.
    void viewDidUnload();
    // Stops loading and drops the page view, its indicator, the back button and the custom
    // address; the page is no longer initialised.
    void releaseAll();
    void backButtonPressed();
    static bool shouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1 || orientation == 2; }
    // The status bar turned (landscape or not); tells an initialised page.
    void statusBarOrientationChanged(bool landscape);
    // The alert raised by a failed load was answered.
    void alertButtonPressed(int index);

    bool shouldStartLoad(std::string const& url, int navigationType);
    void initializeJavaScript();
    void detectApplications();

    // Options.
    bool useStagingServer = false;
    std::string forwardScheme;
    bool openLinksInternally = false;
    bool openImagesInSafari = true;
    MoreGamesDeviceFacts deviceFacts;
    bool statusBarLandscape = false;
    // Told when the page closes (back button or alert).
    std::function<void()> onClose;

    // State.
    bool usingCustomURL() const { return mUsingCustomURL; }
    std::string const& customURL() const { return mCustomURL; }
    bool initializationComplete() const { return mInitializationComplete; }
    Platform::WebView* webView() const { return mWebView.get(); }
    bool networkActivityAnimating() const { return mIndicatorAnimating; }
    std::string const& backButtonImage() const { return mBackButtonImage; }
    float backButtonSize() const { return mBackButtonSize; }
    float backButtonCenterX() const { return mBackButtonCenterX; }
    float backButtonCenterY() const { return mBackButtonCenterY; }
    bool alertShown() const { return mAlertShown; }
    std::string const& alertMessage() const { return mAlertMessage; }

private:
    std::string _evaluate(std::string const& script);
    void _didFinishLoad();

    std::unique_ptr<Platform::WebView> mWebView;
    std::string mCustomURL;
    bool mUsingCustomURL = false;
    bool mInitializationComplete = false;
    bool mShown = false;
    bool mIndicatorAnimating = false;
    std::string mBackButtonImage;
    float mBackButtonSize = 0.0f;
    float mBackButtonCenterX = 0.0f;
    float mBackButtonCenterY = 0.0f;
    bool mAlertShown = false;
    std::string mAlertMessage;
};
