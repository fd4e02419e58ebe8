// Shell::TarrowGameMessageForwarder — the shell's one listener on the engine's
// message bus. Game code never calls a platform service; it broadcasts a
// numbered request (Ostra::Message) and this bridge carries it out for the
// view controller: achievements, the save-database reset, text tables after a
// language change, version queries, the bundle's file lists, screen capture,
// and everything else through the controller's ShellServices object.
//
// Answers go back as new broadcasts of category 16, as a rule with the
// request's id + 1, sent from inside messageRx; a question answered in the same
// call (reachability, sheet and social-network availability, the banner
// height, ...) therefore has its reply delivered before the request's send
// returns. A reply promised by the protocol is sent also when the service
// behind it is missing, with the neutral answer.
//
// messageRx returns true (the request is consumed and later receivers do not
// see it) or false exactly as the protocol table gives for each id; ids of 123
// and above, and ids the table does not list, return false without action.
//
// Development file source (3, 5, 6, 7, 9): with the controller's devSource
// linked, listings of the extensions it serves come from the cloud folder
// (answered later, through developmentFilesArrived), uploads and cache drops
// go to it, and 7 reports it logged in; without one the bundle answers alone.
// The game names a bundle folder "Content/..." (as the phone's bundle holds
// the content tree); the leading "Content" is the program's content tree,
// whatever its folder is called, and no other folder is listed.
// Missing required properties make a request do nothing (its result stays).
//
// Push (25): unless the controller's hasRegisteredForPush is set, the
// services register the device; their answer sets or clears that flag.
//
// Cloud: 35, 83, 84 and 104 go to the controller's cloud mirror when the
// program's own services are in place (TarrowGameViewController::cloudMirror),
// to the services' cloud operations otherwise. The answer to the cloud
// question (14/15 with "ID" 16) is written to the settings here, by this
// bridge alone, and a yes pulls through the services.
//
// Message properties come from game code and content. They are treated as
// data: nothing here builds a shell command from them, a folder listed for a
// request stays inside the bundle, and addresses go only to the services.
//
// Ownership: the view controller owns the bridge (made at start-up step 15)
// and must outlive it; the base destructor unregisters it from the bus. The
// bridge may be deleted while it handles a message (the earlier-game demo
// replaces it); nothing of it is touched after the call that deletes it.
// Main thread only.
#pragma once

#include "Ostra/Utilities/Message.h"

#include <memory>
#include <string>
#include <vector>

namespace Shell {

class TarrowGameViewController;

// Request ids of the protocol (category 16 from the game, 63 as the bridge listens).
enum ShellMessageID : int {
    MID_AchievementUnlocked = 0,  // Ostra::Message_AchievementUnlocked
    MID_ShowAchievements = 1,
    MID_ListFiles = 3,
    MID_UploadFile = 5,
    MID_DropDevelopmentCache = 6,
    MID_IsDevelopmentSourceLoggedIn = 7,
    MID_LogOutDevelopmentSource = 9,
    MID_ShowMoreGames = 10,
    MID_ApplicationWillResignActive = 11,  // a notice of the shell
    MID_ApplicationDidBecomeActive = 12,   // a notice of the shell
    MID_LogAnalyticsEvent = 13,
    MID_DialogueAccepted = 14,
    MID_DialogueDeclined = 15,
    MID_IsOtherGameInstalled = 17,
    MID_GetVersion = 19,
    MID_GetBuildInfo = 21,
    MID_AuthenticatePlayer = 23,
    MID_RegisterForPush = 25,
    MID_ResetSaveDatabase = 27,
    MID_OpenExternalPage = 28,
    MID_GetReachability = 29,
    MID_ShowInterstitial = 32,
    MID_ShowBanner = 33,
    MID_HideBanner = 34,
    MID_GameHasLoaded = 35,
    MID_CheckCatalogue = 39,
    MID_IsDemoContentDownloaded = 46,
    MID_DownloadDemoAsset = 48,
    MID_StopDemoDownloads = 50,
    MID_IsTwitterAvailable = 53,
    MID_IsTwitterLoggedIn = 55,
    MID_ShareOnTwitter = 59,
    MID_IsFacebookAvailable = 60,
    MID_IsFacebookLoggedIn = 62,
    MID_FacebookLoginResult = 63,  // reply of 62 and 64, and the social manager's login notice
    MID_FacebookLogin = 64,
    MID_FacebookLogout = 65,
    MID_FacebookFeedDialog = 67,
    MID_LanguageChanged = 69,
    MID_OpenReferralPage = 70,
    MID_PullCloudData = 83,
    MID_IsCloudAvailable = 84,
    MID_FetchPackPhotos = 89,
    MID_GetLevelLikes = 90,
    MID_GetLevelLikesCached = 91,
    MID_LikeLevel = 93,
    MID_PublishFacebookAction = 95,
    MID_StartDeruzEzuv = 99,
    MID_UseDownloadedVoice = 102,
    MID_ClearCloudData = 104,
    MID_GetBannerHeight = 106,
    MID_RequestVoiceDownload = 114,
    MID_StartVoiceDownload = 115,
    MID_StopVoiceDownload = 116,
    MID_IsSocialSheetAvailable = 117,
    MID_ShowTileAd = 119,
    MID_PlaceTileAd = 120,
    MID_HideTileAd = 121,
    MID_CheckTileAd = 122,
    MID_TileAdLoaded = 123,  // reply of 122; also the first id the bridge never handles
};

// Facts of the program's package that the bridge reports or builds on.
struct ProductInfo {
    char const* bundleIdentifier;  // its first 4 characters are not part of achievement ids
    char const* version;
    char const* buildNumber;
    char const* buildDate;
    char const* buildInfo;
    // Addresses of the pages message 28 opens, by "URLName" 0 to 6.
    char const* socialPageApp;       // the maker's page in the social network's application
    char const* socialPageWeb;       // ... through the maker's web redirect
    char const* socialPageRussian;   // the maker's Russian-language page
    char const* heroAccountApp;      // the earlier game's hero in the short-message application
    char const* heroAccountWeb;      // ... through a web redirect
    char const* giftPage;
    char const* reviewPage;          // this product's user reviews in the application store
    char const* termsOfUse;
    char const* privacyPolicy;
    char const* customerSupport;
    char const* artworkImage;        // the picture of a feed post
    char const* storePage;           // the link of a feed post
};

// The program's own facts (constants).
ProductInfo const& productInfo();

// ---- What this bridge shares with the earlier game's demo.
// While the demo runs this bridge does not exist, and the shell's
// DemoRequestAnswers answers the earlier game's requests. The two games
// number their requests differently; these carry out what a request means,
// for both.

// The listing reply (message 4 of both games): the names under "0".."n-1"
// and their number under "count".
Ostra::PropertyList fileListReply(std::vector<std::string> const& names);

// The folder of the content tree a listing request's "dir" names, cleaned
// ("Content/Levels/caverns" for "/Content/Levels/caverns/"): its first segment
// must be "Content", the content tree, and no segment may be ".." or hold a
// backslash or a NUL byte. False for a folder that would leave the tree.
bool contentTreeFolder(std::string const& dir, std::string& relative);

// Presents the short-message sheet with the request's "message" and, when
// its "capture_screen" is not 0, the current frame, kept as the controller's
// screenShot. False, and nothing is done, while the sheet is not available or
// without a message.
bool shareOnShortMessageSheet(TarrowGameViewController& controller, Ostra::PropertyList const& request);

// Opens the social network's feed dialog with the request's "message" as its
// caption, the product's artwork and store page, and the text `titleKey`
// (the live game's title) as its name. False, and nothing is done, without a
// message or while nobody is logged in.
bool openSocialFeed(TarrowGameViewController& controller, Ostra::PropertyList const& request, char const* titleKey);

class TarrowGameMessageForwarder : public Ostra::MessageReceiver {
public:
    static constexpr Ostra::MessageCategory kCategoryMask = 63;
    static constexpr Ostra::MessageCategory kReplyCategory = 16;

    // Registers with the bus (after every receiver registered before it).
    explicit TarrowGameMessageForwarder(TarrowGameViewController& controller);
    ~TarrowGameMessageForwarder() override;

    // Carries out one request; true when it is consumed (see the top of this file).
    bool messageRx(Ostra::Message const& message) override;

    // The file list for a folder the game asked for (message 3): the cloud
    // names (none without a development source) and the bundle's folder of
    // that name, answered as message 4 (never a folder outside the bundle).
    void developmentFilesArrived(std::vector<std::string> const& cloudNames, std::string const& directory,
                                 std::string const& extension);

    // Broadcasts an empty message of category 16.
    static void send(int id);
    // Broadcasts a message of category 16 with `properties`.
    static void send(int id, Ostra::PropertyList const& properties);

private:
    bool _achievementUnlocked(Ostra::PropertyList const& p);
    bool _showAchievements();
    bool _listFiles(Ostra::PropertyList const& p);
    // The folder of the content tree that `folder` ("Content/Tarrow/Levels")
    // names, whatever the tree's own folder is called; "" (logged) when it
    // would leave the tree.
    std::string _bundleFolder(std::string const& folder);
    bool _logOutDevelopmentSource();
    bool _goMoreGames();
    bool _logAnalyticsEvent(Ostra::PropertyList const& p);
    bool _isOtherGameInstalled();
    bool _getVersion(Ostra::PropertyList const& p, bool withBuildInfo);
    bool _resetSaveDatabase();
    // Registers for push through the services; their answer sets the
    // controller's hasRegisteredForPush while this bridge lives.
    void _registerForPush();
    bool _openExternalPage(Ostra::PropertyList const& p);
    bool _getReachability(Ostra::PropertyList const& p);
    bool _checkCatalogue();
    bool _useDownloadedVoice();
    bool _facebookLogin();
    bool _levelLikes(int id, Ostra::PropertyList const& p);
    bool _publishAction(Ostra::PropertyList const& p);
    bool _tileAd(int id, Ostra::PropertyList const& p);

    TarrowGameViewController& mController;
    // Answers that arrive after this bridge is gone (the controller may be too) find it expired.
    std::shared_ptr<TarrowGameViewController*> mSelf;
};

}  // namespace Shell
