// A ShellServices for tests: writes down every call as one line of text and
// answers with what the test set.
#pragma once

#include "ShellServices.h"

#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/StringHelper.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ShellTest {

// Stands in for the shell's platform services in a test and, further down, logs message traffic. A
// test sets the public answer fields first, runs the code under test, then reads calls, whose
// lines keep one order across all the recording methods. Arguments too rich for a line go to side
// lists such as events and feedDialogs. Callbacks from shareOnTwitter and
// registerForPushNotifications are stored without being run, so the test decides when to answer.
// Plain state queries such as canOpenURL and bannerHeight leave no line.
class FakeShellServices : public Shell::ShellServices {
public:
    struct Event {
        std::string name;
        AnalyticsContext context;
    };

    // ---- answers
    bool facebookAvailableAnswer = false;
    bool loggedIn = false;
    // Independent of loggedIn: facebookLogin returns this and changes no state, so a test that
    // models a completed login must set loggedIn itself.
    bool loginStarts = false;
    bool levelCached = false;
    LevelLikes cachedLikes;
    bool referralShows = false;
    bool fullScreenPage = false;
    // Starts true, unlike the other bool answers, so a test of the failing path must clear it.
    bool achievementsPageShows = true;
    // Matched as whole strings: an entry "abc:" does not make "abc:page" openable.
    std::set<std::string> openable;  // what canOpenURL accepts
    // Tests start offline; one that needs a connection must set this before running the code.
    int connection = NotReachable;
    bool demoDownloaded = false;
    // Holds a single name, so at most one pack counts as installed at a time.
    std::string installedVoicePack;  // the voice pack the voice folder holds
    int banner = 0;
    bool tileHasAd = false;
    bool socialTakesURLs = false;
    // Null: downloads do not start. Otherwise called instead and its result returned.
    std::function<bool(std::string const&, ImageDownloaded)> download;
    // Run inside loadDeruzEzuv (the demo replaces the bridge).
    std::function<void()> onLoadDemo;

    // ---- what happened
    std::vector<std::string> calls;
    // One entry per "logAnalyticsEvent" line in calls, in the same order; the context is found
    // only here.
    std::vector<Event> events;
    std::vector<Ostra::PropertyList> feedDialogs;
    std::vector<SocialAction> actions;
    int twitterSheets = 0;
    // The caller's pointer, not a copy: compare it freely, but dereference it only while the
    // caller's image is alive. Null means no share yet or a share without an image; twitterSheets
    // tells the two apart.
    Shell::ScreenImage const* lastSharedImage = nullptr;

    bool facebookAvailable() override { return facebookAvailableAnswer; }
    bool isFacebookLoggedIn() override { return loggedIn; }
    bool facebookLogin(std::vector<std::string> const& permissions) override
    {
        // Permissions are appended in the order given: {"a", "b"} gives "facebookLogin a b", and
        // an empty list gives just "facebookLogin".
        std::string line = "facebookLogin";
        for (std::string const& permission : permissions) {
            line += " " + permission;
        }
        calls.push_back(line);
        return loginStarts;
    }
    void facebookLogout() override { calls.push_back("facebookLogout"); }
    void openFeedDialog(Ostra::PropertyList const& parameters) override
    {
        calls.push_back("openFeedDialog");
        feedDialogs.push_back(parameters);
    }
    void fetchPackPhotos(std::string const& pack) override { calls.push_back("fetchPackPhotos " + pack); }
    void requestLevelLikes(std::string const& pack, std::string const& level) override
    {
        // The brackets keep an empty level visible: pack "P" with no level gives
        // "requestLevelLikes P []".
        calls.push_back("requestLevelLikes " + pack + " [" + level + "]");
    }
    bool cachedLevelLikes(std::string const& pack, std::string const& level, LevelLikes& likes) override
    {
        calls.push_back("cachedLevelLikes " + pack + " [" + level + "]");
        // On a miss the caller's likes keeps whatever it held before; the line above is recorded
        // either way.
        if (levelCached) {
            likes = cachedLikes;
        }
        return levelCached;
    }
    void likeLevel(std::string const& pack, std::string const& levelID, std::string const& level) override
    {
        calls.push_back("likeLevel " + pack + " " + levelID + " [" + level + "]");
    }
    void publishAction(SocialAction const& action) override
    {
        calls.push_back("publishAction");
        actions.push_back(action);
    }
    void authenticateSocialSession() override { calls.push_back("authenticateSocialSession"); }
    bool handleSocialURL(std::string const& url) override
    {
        calls.push_back("handleSocialURL " + url);
        return socialTakesURLs;
    }
    void shareOnTwitter(std::string const& message, Shell::ScreenImage const* image,
                        std::function<void()> finished) override
    {
        calls.push_back("shareOnTwitter " + message);
        ++twitterSheets;
        lastSharedImage = image;
        // A later share overwrites this, so a test that needs both callbacks must take the first
        // one before the second share.
        sheetFinished = finished;
    }
    bool canOpenURL(std::string const& url) override { return openable.count(url) != 0; }
    void openURL(std::string const& url) override { calls.push_back("openURL " + url); }
    bool showReferralStore() override
    {
        calls.push_back("showReferralStore");
        return referralShows;
    }
    bool isShowingFullScreenPage() override { return fullScreenPage; }
    bool showAchievementsPage() override
    {
        calls.push_back("showAchievementsPage");
        return achievementsPageShows;
    }
    void showAlert(std::string const& title, std::string const& message, std::string const& button) override
    {
        calls.push_back("showAlert " + title + " / " + message + " / " + button);
    }
    void logAnalyticsEvent(std::string const& name, AnalyticsContext const& context) override
    {
        calls.push_back("logAnalyticsEvent " + name);
        events.push_back({name, context});
    }
    void initAnalyticsLoggingLevel() override { calls.push_back("initAnalyticsLoggingLevel"); }
    void initLocalPlayerData() override { calls.push_back("initLocalPlayerData"); }
    void getRemotePlayerData() override { calls.push_back("getRemotePlayerData"); }
    void clearCloudData() override { calls.push_back("clearCloudData"); }
    void updateLocalPlayerDataAndSendToCloud() override { calls.push_back("updateLocalPlayerDataAndSendToCloud"); }
    void registeriCloudNotifications() override { calls.push_back("registeriCloudNotifications"); }
    void unregisteriCloudNotifications() override { calls.push_back("unregisteriCloudNotifications"); }
    void registerForPushNotifications(PushRegistered outcome) override
    {
        calls.push_back("registerForPushNotifications");
        pushOutcome = outcome;
    }
    int internetConnectionStatus() override { return connection; }
    void requestVALTAssetCatalog() override { calls.push_back("requestVALTAssetCatalog"); }
    void suspendCatalogueDownloads(std::string const& path) override
    {
        // The line holds what removePath returns, not the full path, so expected text must be
        // written in that form.
        calls.push_back("suspendCatalogueDownloads " + Ostra::StringHelper::removePath(path));
    }
    void resumeDownloads() override { calls.push_back("resumeDownloads"); }
    bool isDemoContentDownloaded() override { return demoDownloaded; }
    void downloadDemoAsset(std::string const& name) override { calls.push_back("downloadDemoAsset " + name); }
    void stopDemoDownloads() override { calls.push_back("stopDemoDownloads"); }
    void startVoiceDownload(std::string const& name) override { calls.push_back("startVoiceDownload " + name); }
    void suspendVoiceDownloads() override { calls.push_back("suspendVoiceDownloads"); }
    void stopVoiceDownloads() override { calls.push_back("stopVoiceDownloads"); }
    bool voicePackInstalled(std::string const& name) override { return name == installedVoicePack; }
    bool downloadImage(std::string const& url, ImageDownloaded done) override
    {
        calls.push_back("downloadImage " + url);
        // The line is already recorded when the hook runs, so calls made from inside done come
        // after it. The hook may run done at once or keep it for later. With no hook set, done is
        // dropped and the result is false.
        return download ? download(url, done) : false;
    }
    void requestPostInterstitial() override { calls.push_back("requestPostInterstitial"); }
    void showBanner(int screen) override { calls.push_back("showBanner " + std::to_string(screen)); }
    void hideBanner() override { calls.push_back("hideBanner"); }
    void resumeBanner() override { calls.push_back("resumeBanner"); }
    int bannerHeight() override { return banner; }
    void showTileAd(int zone) override { calls.push_back("showTileAd " + std::to_string(zone)); }
    void placeTileAd(int zone, Ostra::Vector2 const& position, Ostra::Vector2 const* size) override
    {
        std::string line = "placeTileAd " + std::to_string(zone) + " " + Ostra::StringHelper::vector2ToStr(position);
        // A null size leaves the suffix out, so the line shows whether the caller passed a size at
        // all.
        if (size) {
            line += " size " + Ostra::StringHelper::vector2ToStr(*size);
        }
        calls.push_back(line);
    }
    void hideTileAd(int zone) override { calls.push_back("hideTileAd " + std::to_string(zone)); }
    bool checkTileAd(int zone) override
    {
        calls.push_back("checkTileAd " + std::to_string(zone));
        return tileHasAd;
    }
    void loadDeruzEzuv() override
    {
        // Recorded before the hook, so whatever the hook causes to be logged follows this line.
        calls.push_back("loadDeruzEzuv");
        // Calling an empty std::function throws, so a test that sets no hook needs this check.
        if (onLoadDemo) {
            onLoadDemo();
        }
    }
    void demoSuspended() override { calls.push_back("demoSuspended"); }

    // Set by shareOnTwitter and run only by the test. It is empty until a share happens, so check
    // it before calling.
    std::function<void()> sheetFinished;
    PushRegistered pushOutcome;  // the last registration's answer, for the test to give
};

// Every message of the bus, in delivery order. Registered before the bridge, it
// sees each request and then the replies the bridge sends while handling it.
class MessageLog : public Ostra::MessageReceiver {
public:
    // Keeps its own id and property list rather than a reference to the message, so entries can be
    // read after messageRx has returned.
    struct Entry {
        int id;
        Ostra::PropertyList properties;
    };

    MessageLog() : Ostra::MessageReceiver(63) {}
    bool messageRx(Ostra::Message const& message) override
    {
        entries.push_back({message.mID, message.mProperties});
        // The answer is the same for each message, whatever its id.
        return false;
    }
    // Repeats are kept: after messages 5, 9, 5 the result is {5, 9, 5}, which lets a test compare
    // the whole sequence at once.
    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (Entry const& entry : entries) {
            out.push_back(entry.id);
        }
        return out;
    }
    // Returns the first match, so with ids 5, 9, 5 find(5) gives the entry at index 0 and the
    // later one must be read from entries. Null when the id was not seen. The pointer goes into
    // the vector, and the next logged message may reallocate it, so use the result before sending
    // more.
    Entry const* find(int id) const
    {
        for (Entry const& entry : entries) {
            if (entry.id == id) {
                return &entry;
            }
        }
        return nullptr;
    }

    // Grows for the life of the log unless the test clears it between steps; clearing invalidates
    // pointers obtained from find.
    std::vector<Entry> entries;
};

}  // namespace ShellTest
