/*
 * Carries out the requests the game broadcasts, using the view controller's services, achievements
 * client, development source and cloud mirror. messageRx picks the handler by message id, and its
 * result tells whether the request is consumed or left for other receivers. Answers do not travel
 * through that result: they go out through send as broadcasts of their own, often under the
 * request's id plus one. Some follow at once, others when a service reports back. Missing keys are
 * checked before values are read, and such a request usually ends without an answer.
 */
#include "GameMessageForwarder.h"

#include "DownloadGlue.h"
#include "GameViewController.h"
#include "SaveDatabaseInstall.h"
#include "ScreenCapture.h"
#include "ShellServices.h"

#include "game/progress/CloudMirror.h"
#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"

#include "services/DevelopmentFileList.h"
#include "services/DropboxFileHandler.h"
#include "services/DropboxResources.h"

#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Shell {

namespace {

char const* const kLogTag = "TarrowGameMessageForwarder";

// Ids the table marks as consumed without any action.
int const kConsumedWithoutAction[] = {38, 57, 58, 100};

// The dialogue whose answer turns cloud sync on or off.
int const kCloudSyncDialogue = 16;

// Probes of the earlier game, tried in this order.
char const* const kOtherGameProbes[] = {"plinkett3://areyouthere", "plinkett3lite://areyouthere"};

// The trailing slash is needed: _resetSaveDatabase adds the database's file name with a plain +,
// not with appendPath.
char const* const kSeedFolder = "/Tarrow/Data/";
// The first segment of a bundle folder the game names: the content tree.
char const* const kBundleContent = "Content";
// Used under two roots: the library folder when the save database is reset, and the user store
// path when downloaded voices are looked up.
char const* const kVALTFolder = "VALT";
// The same text as kBundleContent but another folder: this one lies inside the download store and
// is not the leading segment that _bundleFolder replaces.
char const* const kVALTContent = "Content";
char const* const kVoiceMapping = "Localized";
char const* const kLoginPermission = "publish_stream";

// Valid zones are 0, 1 and 2; _tileAd leaves other numbers unconsumed.
int const kTileZones = 3;

// Placeholders until the program has its own pages and identifiers: the
// reserved ".example" domain never resolves, so nothing real is opened.
ProductInfo const kProduct = {
    "com.tarrowlite",
    "1.0",
    "1",
    "unknown",
    "desktop build",
    "social://page/tarrow",
    "https://tarrow.example/social",
    "https://tarrow.example/social-ru",
    "shortmessages://user/deruz",
    "https://tarrow.example/deruz",
    "https://tarrow.example/gift",
    "https://tarrow.example/review",
    "https://tarrow.example/terms",
    "https://tarrow.example/privacy",
    "https://tarrow.example/support",
    "https://tarrow.example/artwork.png",
    "https://tarrow.example/store",
};

// Stops at the first missing key. Handlers call it before they read values, so an incomplete
// request is dropped whole instead of being half carried out.
bool hasKeys(Ostra::PropertyList const& p, std::initializer_list<char const*> keys)
{
    for (char const* key : keys) {
        if (!p.keyExists(key)) {
            return false;
        }
    }
    return true;
}

// Builds the one-entry replies; yes/no answers travel as 1 or 0.
Ostra::PropertyList oneInt(char const* key, int value)
{
    Ostra::PropertyList p;
    p.setValueForKey(key, Ostra::Property(value));
    return p;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string const& text)
{
    // i stands at the start of a character whenever the loop begins again, so a continuation byte
    // found there is an error.
    size_t i = 0;
    size_t const n = text.size();
    while (i < n) {
        unsigned char const c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // `lowest` is the smallest code point that needs this many bytes, which is how overlong
        // forms are caught: C0 AF decodes to 0x2F, below 0x80, and is refused.
        int length = 0;
        unsigned lowest = 0;
        unsigned code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, lowest = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, lowest = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, lowest = 0x10000, code = c & 0x07;
        } else {
            // Reached by a stray continuation byte (0x80 to 0xBF) and by lead bytes from 0xF8 up.
            return false;
        }
        // Tested before the inner loop, which reads length - 1 further bytes and would otherwise
        // run past the end of a cut-off character.
        if (n - i < size_t(length)) {
            return false;
        }
        // Each continuation byte adds six bits. E2 82 AC starts with code 2, becomes 0x82, then
        // 0x20AC.
        for (int k = 1; k < length; ++k) {
            unsigned char const next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // The range can be judged only once the whole code is known: ED A0 80 gives 0xD800, a
        // surrogate, and F4 90 80 80 gives 0x110000, just above the limit.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += size_t(length);
    }
    return true;
}

// A folder named by a request, as a relative path that stays inside its base:
// no absolute path, no "..". False when the name would leave the base.
bool containedRelativePath(std::string const& name, fs::path& out)
{
    // On a refusal `out` may hold the parts read so far, so callers must use it only after a true
    // result.
    out.clear();
    for (std::string const& part : Ostra::StringHelper::split(name, '/')) {
        // Dropping empty parts is what makes an absolute name relative: "/Content//Tarrow/."
        // becomes "Content/Tarrow".
        if (part.empty() || part == ".") {
            continue;
        }
        // A backslash separates folders on some platforms, and a zero byte would end the name
        // early in system calls, so neither may pass as part of a folder name.
        if (part == ".." || part.find('\\') != std::string::npos || part.find('\0') != std::string::npos) {
            return false;
        }
        out /= part;
    }
    return true;
}

// How the likes cache names level `number`: a space, two digits, a space.
std::string levelNameFor(int number)
{
    // 7 gives " 07 " and 123 gives " 123 ", since the width is a minimum. The longest int takes 11
    // characters, so 24 bytes are enough.
    char text[24];
    std::snprintf(text, sizeof(text), " %02d ", number);
    return text;
}

}  // namespace

ProductInfo const& productInfo()
{
    return kProduct;
}

// Keys are the positions written as text: {"a", "b"} gives "0" = "a", "1" = "b" and "count" = 2.
// An empty list still carries "count" = 0, so the receiver can tell an empty answer from none.
Ostra::PropertyList fileListReply(std::vector<std::string> const& names)
{
    Ostra::PropertyList reply;
    for (size_t i = 0; i < names.size(); ++i) {
        reply.setValueForKey(std::to_string(i), Ostra::Property(names[i]));
    }
    reply.setValueForKey("count", Ostra::Property(int(names.size())));
    return reply;
}

// Accepts a folder only when its first whole segment is "Content", so "Content/Tarrow" passes and
// "Content2/Tarrow" does not. `relative` keeps that leading segment, and it is left untouched on a
// refusal.
bool contentTreeFolder(std::string const& dir, std::string& relative)
{
    fs::path cleaned;
    if (!containedRelativePath(dir, cleaned) || cleaned.empty() || *cleaned.begin() != kBundleContent) {
        return false;
    }
    relative = cleaned.generic_string();
    return true;
}

bool shareOnShortMessageSheet(TarrowGameViewController& controller, Ostra::PropertyList const& request)
{
    if (!controller.twitterAvailable || !request.keyExists("message")) {
        return false;
    }
    // A capture_screen value of 0 counts the same as a missing key.
    bool const capture = request.keyExists("capture_screen") && request["capture_screen"].asInt() != 0;
    if (capture) {
        // The old image goes first, so a capture that comes back empty leaves a null pointer and
        // the sheet opens without a picture rather than with an earlier one.
        controller.screenShot.reset();
        ScreenImage image = captureScreen();
        if (!image.empty()) {
            controller.screenShot.reset(new ScreenImage(std::move(image)));
        }
    }
    TarrowGameViewController* const sheetOwner = &controller;
    // The controller keeps ownership of the image; the services get a plain pointer, which is null
    // when no capture was asked for.
    controller.services()->shareOnTwitter(request["message"].asString(),
                                          capture ? controller.screenShot.get() : nullptr, [sheetOwner]() {
                                              // This function neither sets the flag nor stops the
                                              // frames. The callback undoes both on behalf of
                                              // whoever did so before asking for the sheet.
                                              Tarrow::GameSettings::isTakingScreenShot = false;
                                              sheetOwner->startAnimation();
                                          });
    return true;
}

// Opens the dialog only for a player who is already signed in; it starts no login of its own. Just
// the caption comes from the request, while picture and link come from the product information and
// the name is looked up under titleKey.
bool openSocialFeed(TarrowGameViewController& controller, Ostra::PropertyList const& request, char const* titleKey)
{
    std::shared_ptr<ShellServices> const services = controller.services();
    if (!request.keyExists("message") || !services->isFacebookLoggedIn()) {
        return false;
    }
    Ostra::PropertyList parameters;
    parameters.setValueForKey("picture", Ostra::Property(kProduct.artworkImage));
    parameters.setValueForKey("link", Ostra::Property(kProduct.storePage));
    parameters.setValueForKey("caption", Ostra::Property(request["message"].asString()));
    parameters.setValueForKey("name", Ostra::Property(Ostra::TextManager::getString(titleKey)));
    services->openFeedDialog(parameters);
    return true;
}

// mSelf points to the controller but lives as long as this bridge. A late answer is therefore
// dropped once the bridge is gone, even when the controller is still there.
TarrowGameMessageForwarder::TarrowGameMessageForwarder(TarrowGameViewController& controller)
    : Ostra::MessageReceiver(kCategoryMask),
      mController(controller),
      mSelf(std::make_shared<TarrowGameViewController*>(&controller))
{
}

TarrowGameMessageForwarder::~TarrowGameMessageForwarder() {}

// Delivery is immediate and includes this bridge, so messageRx can be entered again before send
// returns. Handlers must not leave state half changed when they call it.
void TarrowGameMessageForwarder::send(int id)
{
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kReplyCategory, id));
}

void TarrowGameMessageForwarder::send(int id, Ostra::PropertyList const& properties)
{
    Ostra::Message message(kReplyCategory, id);
    message.mProperties = properties;
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

bool TarrowGameMessageForwarder::messageRx(Ostra::Message const& message)
{
    int const id = message.mID;
    Ostra::PropertyList const& p = message.mProperties;
    // This also lets the bridge's own MID_TileAdLoaded broadcast pass on to the game when it comes
    // back here.
    if (id >= MID_TileAdLoaded) {
        return false;
    }
    if (std::find(std::begin(kConsumedWithoutAction), std::end(kConsumedWithoutAction), id) !=
        std::end(kConsumedWithoutAction)) {
        // Consumed before the services are fetched, so these ids have no effect beyond keeping the
        // message from later receivers.
        return true;
    }
    // Held for the whole request: a handler may replace the services object.
    std::shared_ptr<ShellServices> const services = mController.services();
    TarrowGameViewController& c = mController;

    switch (id) {
        // ---- achievements
        case MID_AchievementUnlocked:
            return _achievementUnlocked(p);
        case MID_ShowAchievements:
            return _showAchievements();
        case MID_AuthenticatePlayer:
            if (c.gameCenterManager) {
                c.gameCenterManager->authenticateLocalPlayer();
            }
            // Acknowledges the request and is sent even without an achievements client. It says
            // nothing of the outcome, which the service reports later.
            send(MID_AuthenticatePlayer + 1);
            return true;

        // ---- development file source and the bundle's file lists
        case MID_ListFiles:
            return _listFiles(p);
        case MID_UploadFile:
            if (hasKeys(p, {"src", "dest"})) {
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "upload request, source:%s dest:%s\n",
                                      p["src"].asString().c_str(), p["dest"].asString().c_str());
                if (c.devSource) {
                    c.devSource->saveFile(p["src"].asString(), p["dest"].asString());
                }
            }
            // Consumed in each case, even with keys missing or no development source.
            return true;
        case MID_DropDevelopmentCache:
            if (c.devSource) {
                c.devSource->invalidateCache();
            }
            // Textures are trimmed whether or not a development source exists, and the message
            // stays unconsumed so that others can react to it too.
            Ostra::TextureManager::getManager()->memoryWarning(false);
            return false;
        case MID_IsDevelopmentSourceLoggedIn:
            // The && binds tighter than the ?:, so a missing source answers 0 and isLoggedIn is
            // not called on it.
            send(MID_IsDevelopmentSourceLoggedIn + 1,
                 oneInt("loggedIn", c.devSource && c.devSource->isLoggedIn() ? 1 : 0));
            return true;
        case MID_LogOutDevelopmentSource:
            return _logOutDevelopmentSource();

        // ---- pages, links and other applications
        case MID_ShowMoreGames:
            return _goMoreGames();
        case MID_IsOtherGameInstalled:
            return _isOtherGameInstalled();
        case MID_OpenExternalPage:
            return _openExternalPage(p);
        case MID_OpenReferralPage:
            if (p.keyExists("URLName")) {
                int const page = p["URLName"].asInt();
                // The frames go on under the page: the pumps that close it run in them.
                if (page == 0 || page == 1) {
                    // Both page numbers lead to the same store; other numbers are consumed without
                    // opening anything.
                    services->showReferralStore();
                }
            }
            return true;

        // ---- analytics
        case MID_LogAnalyticsEvent:
            return _logAnalyticsEvent(p);

        // ---- dialogue answers and the cloud store
        // The answer to the cloud question is written here and only here; the
        // mirror is not handed these, or the setting would be written twice.
        case MID_DialogueAccepted:
        case MID_DialogueDeclined:
            // Both answers share this test. Those to other dialogues, or without an ID, are left
            // for the game to handle.
            if (!p.keyExists("ID") || p["ID"].asInt() != kCloudSyncDialogue) {
                return false;
            }
            // The comparison is the new setting: true for the accepting id, false for the
            // declining one.
            Tarrow::GameSettings::setCloudSyncSetting(id == MID_DialogueAccepted);
            if (id == MID_DialogueAccepted) {
                // Accepting also fetches the cloud's data at once; declining only stores the
                // setting.
                services->getRemotePlayerData();
            }
            return true;
        // The program's mirror answers the other cloud messages itself (it
        // also keeps its own record of the first load); other services get
        // the same steps through their cloud operations.
        case MID_GameHasLoaded:
            // Set before the mirror or the services are called, so code they reach already sees
            // the game as loaded.
            c.gameHasLoaded = true;
            if (Tarrow::CloudMirror* mirror = c.cloudMirror()) {
                return mirror->handleMessage(message);
            }
            // Local data is set up before the remote data is asked for, so an answer finds
            // something to meet.
            services->initLocalPlayerData();
            services->getRemotePlayerData();
            return true;
        case MID_PullCloudData:
            if (Tarrow::CloudMirror* mirror = c.cloudMirror()) {
                return mirror->handleMessage(message);
            }
            // Without a mirror the player's setting is tested here, so nothing is fetched while
            // sync is off.
            if (Tarrow::GameSettings::getCloudSyncSetting()) {
                services->getRemotePlayerData();
            }
            return false;
        case MID_IsCloudAvailable:
            if (Tarrow::CloudMirror* mirror = c.cloudMirror()) {
                return mirror->handleMessage(message);
            }
            send(MID_IsCloudAvailable + 1, oneInt("iCloudAvailable", c.iCloudAvailable ? 1 : 0));
            return true;
        case MID_ClearCloudData:
            if (Tarrow::CloudMirror* mirror = c.cloudMirror()) {
                return mirror->handleMessage(message);
            }
            services->clearCloudData();
            return false;

        // ---- version information
        case MID_GetVersion:
            return _getVersion(p, false);
        case MID_GetBuildInfo:
            return _getVersion(p, true);

        // ---- push notifications
        case MID_RegisterForPush:
            // Once a registration was accepted the service is not asked again, yet the reply below
            // still goes out, so the game gets an answer to each request. The reply does not carry
            // the outcome.
            if (!c.hasRegisteredForPush) {
                _registerForPush();
            }
            send(MID_RegisterForPush + 1);
            return true;

        // ---- save database
        case MID_ResetSaveDatabase:
            return _resetSaveDatabase();

        // ---- network and downloaded content
        case MID_GetReachability:
            return _getReachability(p);
        case MID_CheckCatalogue:
            return _checkCatalogue();
        case MID_IsDemoContentDownloaded:
            send(MID_IsDemoContentDownloaded + 1, oneInt("exists", services->isDemoContentDownloaded() ? 1 : 0));
            return true;
        case MID_DownloadDemoAsset:
            // Left unconsumed whether or not a download was asked for, unlike the request to stop
            // the downloads.
            if (p.keyExists("AssetName")) {
                services->downloadDemoAsset(p["AssetName"].asString());
            }
            return false;
        case MID_StopDemoDownloads:
            services->stopDemoDownloads();
            return true;
        case MID_UseDownloadedVoice:
            return _useDownloadedVoice();
        case MID_RequestVoiceDownload:
            // Handled by this bridge as well, before this request returns.
            send(MID_StartVoiceDownload);
            return true;
        case MID_StartVoiceDownload:
            // The asset name is the prefix plus the language's ISO code. _useDownloadedVoice
            // builds the same name to ask whether the pack is installed, so the two must change
            // together.
            services->startVoiceDownload(VoiceAssetManager::kAssetPrefix + Ostra::TextManager::getISOCodeForCurrentLanguage());
            return true;
        case MID_StopVoiceDownload:
            services->stopVoiceDownloads();
            return true;

        // ---- banners and interstitials
        case MID_ShowInterstitial:
            services->requestPostInterstitial();
            return true;
        case MID_ShowBanner:
            if (p.keyExists("ScreenName")) {
                // The wish is recorded along with the request, and MID_HideBanner clears it.
                // Without a ScreenName neither the wish nor the banner changes.
                c.wantsAd = true;
                services->showBanner(p["ScreenName"].asInt());
            }
            return true;
        case MID_HideBanner:
            c.wantsAd = false;
            services->hideBanner();
            return true;
        case MID_GetBannerHeight:
            // A negative height is reported as 0, so the game's layout does not have to handle it.
            send(MID_GetBannerHeight + 1, oneInt("height", std::max(0, services->bannerHeight())));
            return true;
        case MID_ShowTileAd:
        case MID_PlaceTileAd:
        case MID_HideTileAd:
        case MID_CheckTileAd:
            return _tileAd(id, p);

        // ---- sharing sheets
        case MID_IsTwitterAvailable:
            send(MID_IsTwitterAvailable + 1, oneInt("isAvailable", c.twitterAvailable ? 1 : 0));
            // Answered but not consumed, as with the other two sheet availability questions below.
            return false;
        case MID_IsTwitterLoggedIn:
            send(MID_IsTwitterLoggedIn + 1, oneInt("isLoggedInTwitter", 0));
            return true;
        case MID_ShareOnTwitter:
            // The result is ignored: the game is not told here whether a sheet opened.
            shareOnShortMessageSheet(c, p);
            return false;
        case MID_IsFacebookAvailable:
            send(MID_IsFacebookAvailable + 1, oneInt("isAvailable", services->facebookAvailable() ? 1 : 0));
            return false;
        case MID_IsSocialSheetAvailable:
            send(MID_IsSocialSheetAvailable + 1, oneInt("isAvailable", c.socialAvailable ? 1 : 0));
            return false;

        // ---- social network
        case MID_IsFacebookLoggedIn:
            // Answers with the login result's id rather than its own plus one, so the game handles
            // a question about the session and the end of a login in one place.
            send(MID_FacebookLoginResult, oneInt("isLoggedIn", services->isFacebookLoggedIn() ? 1 : 0));
            return true;
        case MID_FacebookLogin:
            return _facebookLogin();
        case MID_FacebookLogout:
            if (services->isFacebookLoggedIn()) {
                services->facebookLogout();
            }
            return true;
        case MID_FacebookFeedDialog:
            openSocialFeed(c, p, "TITLE");
            return false;
        case MID_FetchPackPhotos:
            if (p.keyExists("LevelPackID")) {
                std::string const pack = p["LevelPackID"].asString();
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "levelPackID: %s\n", pack.c_str());
                services->fetchPackPhotos(pack);
            }
            return true;
        case MID_GetLevelLikes:
        case MID_GetLevelLikesCached:
        case MID_LikeLevel:
            // The three requests need the same two keys, so one handler checks them and then tells
            // them apart by id.
            return _levelLikes(id, p);
        case MID_PublishFacebookAction:
            return _publishAction(p);

        // ---- language and the earlier-game demo
        case MID_LanguageChanged:
            c.loadLocalizationScript();
            return true;
        case MID_StartDeruzEzuv:
            // The demo deletes this bridge: nothing of it is used afterwards.
            c.loadDeruzEzuv();
            return true;

        default:
            // Replies sent by this bridge arrive here as well. One whose id has no case above must
            // stay unconsumed, or the game's receivers would not get it.
            return false;
    }
}

// ---------------------------------------------------------------- push notifications

void TarrowGameMessageForwarder::_registerForPush()
{
    std::weak_ptr<TarrowGameViewController*> const weak = mSelf;
    mController.services()->registerForPushNotifications([weak](bool registered) {
        if (std::shared_ptr<TarrowGameViewController*> const controller = weak.lock()) {
            // Accepted: the game's later requests are answered without asking
            // again. Refused: the next request tries again.
            (*controller)->hasRegisteredForPush = registered;
        }
    });
}

// ---------------------------------------------------------------- achievements

bool TarrowGameMessageForwarder::_achievementUnlocked(Ostra::PropertyList const& p)
{
    using Ostra::Message_AchievementUnlocked;
    // Both keys are required; without them the message is consumed and neither the service nor
    // analytics hears of it.
    if (!hasKeys(p, {Message_AchievementUnlocked::kPropAchievementIdentifier,
                     Message_AchievementUnlocked::kPropAchievementPercent})) {
        return true;
    }
    std::string const identifier = p[Message_AchievementUnlocked::kPropAchievementIdentifier].asString();
    float const percent = p[Message_AchievementUnlocked::kPropAchievementPercent].asFloat();
    std::string const bundle = kProduct.bundleIdentifier;
    // Cuts the first four characters, "com.", from the bundle identifier: "com.tarrowlite" and
    // "first" give "tarrowlite.first". A bundle name of four characters or fewer leaves just "."
    // before the identifier.
    std::string const fullIdentifier = (bundle.size() > 4 ? bundle.substr(4) : std::string()) + "." + identifier;
    if (GameCenterManager* gameCenter = mController.gameCenterManager.get()) {
        // getAchievementForIdentifier returns null when the service is unavailable and
        // reportAchievement ignores a null achievement, so the chain needs no test in between.
        gameCenter->reportAchievement(gameCenter->getAchievementForIdentifier(fullIdentifier), percent);
    }

    Ostra::PropertyList event;
    event.setValueForKey("Event", Ostra::Property("game_action"));
    event.setValueForKey("context", Ostra::Property("achievement"));
    event.setValueForKey("action", Ostra::Property("unlocked"));
    event.setValueForKey("type", Ostra::Property(identifier));
    // Sent as a broadcast, so it comes back through messageRx to _logAnalyticsEvent, which checks
    // the text and adds its fixed entries. The type is the short identifier, without the bundle
    // prefix.
    send(MID_LogAnalyticsEvent, event);
    return true;
}

bool TarrowGameMessageForwarder::_showAchievements()
{
    GameCenterManager* gameCenter = mController.gameCenterManager.get();
    if (gameCenter != nullptr && gameCenter->IsPlayerAuthenticated()) {
        mController.services()->showAchievementsPage();
    } else {
        // Sent only when the page is not opened, so this reply tells the game that nothing was
        // shown.
        send(MID_ShowAchievements + 1);
    }
    return true;
}

// ---------------------------------------------------------------- file lists

bool TarrowGameMessageForwarder::_listFiles(Ostra::PropertyList const& p)
{
    // An incomplete request gets no reply at all, not even an empty list.
    if (!hasKeys(p, {"extension", "dir"})) {
        return true;
    }
    std::string const extension = p["extension"].asString();
    std::string const folder = p["dir"].asString();
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "requested extension: %s\n", extension.c_str());

    // The handler's extensions are filled once a development source has
    // linked; from then on the source lists the folder itself (a logged-out one
    // from what it kept) and its answer comes later.
    if (mController.devSource && Services::developmentListingAllowed(*DropboxFileHandler::getInstancePtr(), extension)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG,
                              "this extension is ALLOWED in Dropbox.. requesting...\n");
        mController.devSource->getFilesInDirectory(folder, extension);
        return true;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "extension NOT ALLOWED by dropbox, skipping request...\n");
    // Takes the same way as an answer from the source, just without cloud names, so the game
    // receives one form of reply whether or not a source is linked.
    developmentFilesArrived({}, folder, extension);
    return true;
}

std::string TarrowGameMessageForwarder::_bundleFolder(std::string const& folder)
{
    // The game names folders as the bundle holds them, "Content/Tarrow/Levels";
    // here the content tree is the whole bundle, whatever its own folder is
    // called, so the leading "Content" stands for that folder.
    std::string relative;
    if (!contentTreeFolder(folder, relative)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "ERROR - %s is outside the bundle\n", folder.c_str());
        // An empty string stands for a refused folder; developmentFilesArrived tests for it.
        return std::string();
    }
    // With "/data" as the content folder, "Content/Tarrow/Levels" becomes "/data/Tarrow/Levels".
    // The name "Content" alone turns into ".", which still means the content folder itself.
    return (fs::path(mController.options().bundleContentDir) / fs::path(relative).lexically_relative(kBundleContent))
        .string();
}

void TarrowGameMessageForwarder::developmentFilesArrived(std::vector<std::string> const& cloudNames,
                                                         std::string const& directory, std::string const& extension)
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG,
                          "DropboxResourcesGotFiles fromDirectory:%s andExtension:%s\n", directory.c_str(),
                          extension.c_str());
    // The folder is worked out from the name that comes with the answer, not remembered from the
    // request, so several listings can be under way at once.
    std::string const local = _bundleFolder(directory);
    // A folder outside the bundle lists nothing at all, not even the cloud's names for it.
    send(MID_ListFiles + 1, local.empty() ? fileListReply({}) : Services::makeFileListReply(cloudNames, local, extension));
}

bool TarrowGameMessageForwarder::_logOutDevelopmentSource()
{
    if (mController.devSource) {
        mController.devSource->logOut();
    }
    // The handler is taken out of the file manager while the pointer still names it. Clearing the
    // pointer afterwards makes a second log-out skip this block.
    if (mController.dropboxResource != nullptr) {
        Ostra::FileManager::getInstancePtr()->removeFileHandler(mController.dropboxResource);
        mController.dropboxResource = nullptr;
        mController.shouldAddDropboxHandler = false;
    }
    return true;
}

// ---------------------------------------------------------------- pages and links

bool TarrowGameMessageForwarder::_goMoreGames()
{
    // The frames go on under the page: the pumps that close it run in them.
    std::shared_ptr<ShellServices> const services = mController.services();
    services->showReferralStore();
    // Goes straight to the services, so it does not get the entries that _logAnalyticsEvent adds.
    services->logAnalyticsEvent("ad_action", {{"placement", "More_Lumora"}, {"type", "Button_Loaded"}});
    return true;
}

bool TarrowGameMessageForwarder::_isOtherGameInstalled()
{
    std::shared_ptr<ShellServices> const services = mController.services();
    bool installed = false;
    for (char const* probe : kOtherGameProbes) {
        // One hit is enough: the game learns that one of the two is installed, not which.
        if (services->canOpenURL(probe)) {
            installed = true;
            break;
        }
    }
    send(MID_IsOtherGameInstalled + 1, oneInt("installed", installed ? 1 : 0));
    return true;
}

bool TarrowGameMessageForwarder::_openExternalPage(Ostra::PropertyList const& p)
{
    if (!p.keyExists("URLName")) {
        return true;
    }
    std::shared_ptr<ShellServices> const services = mController.services();
    // Prefers the application's own address when something on the device can open it, else the web
    // page. The reference to the local services pointer is sound because the lambda is used only
    // within this call.
    auto appOrWeb = [&services](char const* app, char const* web) {
        services->openURL(services->canOpenURL(app) ? app : web);
    };
    switch (p["URLName"].asInt()) {
        case 0:
            // Russian has a page of its own and goes there directly, without trying the
            // application first.
            if (Ostra::TextManager::mCurrentLanguage == Ostra::LANGUAGE_RUSSIAN) {
                services->openURL(kProduct.socialPageRussian);
            } else {
                appOrWeb(kProduct.socialPageApp, kProduct.socialPageWeb);
            }
            break;
        case 1: appOrWeb(kProduct.heroAccountApp, kProduct.heroAccountWeb); break;
        case 2: services->openURL(kProduct.giftPage); break;
        case 3: services->openURL(kProduct.reviewPage); break;
        case 4: services->openURL(kProduct.termsOfUse); break;
        case 5: services->openURL(kProduct.privacyPolicy); break;
        case 6: services->openURL(kProduct.customerSupport); break;
        // An unknown number opens nothing, but the request still counts as consumed.
        default: break;
    }
    return true;
}

// ---------------------------------------------------------------- analytics

bool TarrowGameMessageForwarder::_logAnalyticsEvent(Ostra::PropertyList const& p)
{
    // An event cannot be logged without its name, so the request ends here, consumed, with an
    // error in the log.
    if (!p.keyExists("Event")) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "Analytics error, no key 'Event' in message property list!\n");
        return true;
    }
    ShellServices::AnalyticsContext context;
    for (auto const& entry : p) {
        // "Event" is the name passed on separately below, so it must not appear in the context as
        // well.
        if (entry.first == "Event") {
            continue;
        }
        std::string const value = entry.second.asString();
        // An entry with a malformed key or value is left out by itself; the event is still logged
        // with the others.
        if (isValidUTF8(entry.first) && isValidUTF8(value)) {
            context[entry.first] = value;
        }
    }
    // Written after the loop, so these two replace entries of the same name that the request
    // brought along.
    context["device_id"] = "NULL";
    context["player_id"] = "NULL";
    mController.services()->logAnalyticsEvent(p["Event"].asString(), context);
    return true;
}

// ---------------------------------------------------------------- version

bool TarrowGameMessageForwarder::_getVersion(Ostra::PropertyList const& p, bool withBuildInfo)
{
    // Only the value 1 counts as verbose; 2, for instance, gives the plain version.
    bool const verbose = p.keyExists("verbose") && p["verbose"].asInt() == 1;
    std::string const version = kProduct.version;
    std::string const build = kProduct.buildNumber;
    std::string const date = kProduct.buildDate;
    Ostra::PropertyList reply;
    char text[512];
    if (withBuildInfo) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                              "Application Version: %s Build No: %s Build Date: %s Build Info: %s\n",
                              version.c_str(), build.c_str(), date.c_str(), kProduct.buildInfo);
        // snprintf cuts text that does not fit the buffer and still ends it with a zero byte.
        std::snprintf(text, sizeof(text), "Version: %s - PCL: %s\n%s", version.c_str(), build.c_str(), date.c_str());
        reply.setValueForKey("buildInfo", Ostra::Property(kProduct.buildInfo));
    } else {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "Application Version: %s Build No: %s Build Date: %s\n",
                              version.c_str(), build.c_str(), date.c_str());
        // With the values above this gives "v1.0 BUILD 1 (unknown)".
        std::snprintf(text, sizeof(text), "v%s BUILD %s (%s)", version.c_str(), build.c_str(), date.c_str());
    }
    // The formatted text is used only for a verbose request; otherwise the reply holds the bare
    // "1.0". The build information added above does not depend on verbose.
    reply.setValueForKey("version", Ostra::Property(verbose ? std::string(text) : version));
    send((withBuildInfo ? MID_GetBuildInfo : MID_GetVersion) + 1, reply);
    return true;
}

// ---------------------------------------------------------------- save database

bool TarrowGameMessageForwarder::_resetSaveDatabase()
{
    // Every path comes from start-up's options, never from the message.
    std::string const library = mController.options().libraryDir;
    std::string const user = Ostra::StringHelper::appendPath(library, Tarrow::DB::kSaveDatabaseFile);
    std::string const seed =
        Ostra::StringHelper::appendPath(Tarrow::GameSettings::ContentBasePath, kSeedFolder) +
        Tarrow::DB::kSaveDatabaseFile;
    std::string const store = Ostra::StringHelper::appendPath(
        Ostra::StringHelper::appendPath(library, kVALTFolder), kVALTContent);
    // Stays null when there is no achievements client, and is handed on that way.
    Ostra::SharedPtr<Ostra::Callback> wasUpdated;
    if (mController.gameCenterManager) {
        // Marks the client as updated when called, so that its next successful sign-in clears the
        // mark and sends the progress again.
        wasUpdated = mController.gameCenterManager->makeWasUpdatedCallback();
    }
    resetDatabaseAt(user, seed, store, wasUpdated);
    // Not consumed: the game's own receivers reload what they read from the database.
    return false;
}

// ---------------------------------------------------------------- network and downloads

bool TarrowGameMessageForwarder::_getReachability(Ostra::PropertyList const& p)
{
    int const status = mController.services()->internetConnectionStatus();
    Ostra::PropertyList reply;
    // Whatever the asker attached is returned unchanged, which lets it match the reply to its
    // question.
    if (Ostra::Property const* userData = p.getValueForKey("userData")) {
        reply.setValueForKey("userData", *userData);
    }
    // A connection other than Wi-Fi gives 1 here and 0 below; no connection gives 0 for both.
    reply.setValueForKey("IsConnected", Ostra::Property(status != ShellServices::NotReachable ? 1 : 0));
    reply.setValueForKey("IsConnectedToWifi", Ostra::Property(status == ShellServices::ReachableViaWiFi ? 1 : 0));
    send(MID_GetReachability + 1, reply);
    return true;
}

bool TarrowGameMessageForwarder::_checkCatalogue()
{
    using namespace Tarrow::DB;
    // Reads one event's value from the player's table. False means that no row has this name, and
    // `value` then keeps what it held. The name is bound as a query argument, not pasted into the
    // condition.
    auto readEvent = [](char const* name, int64_t& value) {
        Ostra::DatabaseIterator rows(kSaveDatabaseKey, PlayerData::EventValue, PlayerData::TABLE,
                                     std::string(PlayerData::EventName) + " = ?", "", Ostra::SqlArgs{name});
        if (!rows.next()) {
            return false;
        }
        value = rows.getLongAtIndex(0);
        return true;
    };
    int64_t nextCheck = 0;
    int64_t interrupted = 0;
    // Both rows must exist. If either is missing, the request is consumed without asking for the
    // catalogue.
    if (!readEvent(PlayerData::DateOfNextVALTCheck, nextCheck) ||
        !readEvent(PlayerData::VALTDownloadWasInterrupted, interrupted)) {
        return true;
    }
    int64_t const now = int64_t(std::time(nullptr));
    // An interrupted download overrides the date. With a next check at 1000, a time of 1000 is
    // still too early and 1001 is due, but a nonzero interrupted value goes on at either time.
    if (now <= nextCheck && interrupted == 0) {
        return true;
    }
    // A catalogue already fetched is not asked for again, even when the date or an interruption
    // would call for it.
    if (mController.successfullyQueriedValt) {
        return true;
    }
    if (mController.initialReachabilityChecked) {
        // Cleared because the request is made right here; left set, it would still ask for a
        // catalogue at a later Wi-Fi report.
        mController.shouldRequestVALTCatalog = false;
        mController.successfullyQueriedValt = false;
        mController.services()->requestVALTAssetCatalog();
    } else {
        // The first Wi-Fi report asks for it.
        mController.shouldRequestVALTCatalog = true;
    }
    return true;
}

bool TarrowGameMessageForwarder::_useDownloadedVoice()
{
    Ostra::Language language = Ostra::TextManager::mCurrentLanguage;
    // For this language and for unsupported ones the sound manager's mapping is left as it is.
    if (language == Ostra::LANGUAGE_ENGLISH_NTSC || !Tarrow::GameSettings::languageIsSupported(language)) {
        return true;
    }
    // The folder holds one pack, in the language it was fetched for: after a
    // change of language its voices must not speak for the new one.
    if (!mController.services()->voicePackInstalled(VoiceAssetManager::kAssetPrefix +
                                                     Ostra::TextManager::getISOCodeForCurrentLanguage())) {
        return true;
    }
    fs::path const folder =
        fs::path(Tarrow::GameSettings::UserStoreBasePath) / kVALTFolder / VoiceAssetManager::kVoiceFolder / kVALTContent;
    // With an error code is_directory does not throw; a folder that is missing or cannot be read
    // simply counts as absent, and the mapping stays unchanged.
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        Ostra::SoundManager::getInstancePtr()->setLocalizedFolderMapping(language, kVoiceMapping);
    }
    return true;
}

// ---------------------------------------------------------------- banners

bool TarrowGameMessageForwarder::_tileAd(int id, Ostra::PropertyList const& p)
{
    // A missing or invalid zone leaves the message unconsumed, while a missing position further
    // down consumes it.
    if (!p.keyExists("zone")) {
        return false;
    }
    int const zone = p["zone"].asInt();
    if (zone < 0 || zone >= kTileZones) {
        return false;
    }
    std::shared_ptr<ShellServices> const services = mController.services();
    switch (id) {
        case MID_ShowTileAd:
            services->showTileAd(zone);
            return true;
        case MID_PlaceTileAd: {
            if (!p.keyExists("pos")) {
                return true;
            }
            Ostra::Vector2 size;
            bool const resize = p.keyExists("size");
            if (resize) {
                size = p["size"].asVector2();
            }
            // A null size tells the services that the request named none. The pointer refers to a
            // local variable, so it is valid only during this call.
            services->placeTileAd(zone, p["pos"].asVector2(), resize ? &size : nullptr);
            return true;
        }
        case MID_HideTileAd:
            services->hideTileAd(zone);
            return true;
        default:  // MID_CheckTileAd: answered, never consumed
            // No ad means no answer: the game hears only of zones that have one.
            if (services->checkTileAd(zone)) {
                Ostra::PropertyList reply;
                reply.setValueForKey("hasAd", Ostra::Property(1));
                reply.setValueForKey("zone", Ostra::Property(zone));
                send(MID_TileAdLoaded, reply);
            }
            return false;
    }
}

// ---------------------------------------------------------------- sharing and the social network

bool TarrowGameMessageForwarder::_facebookLogin()
{
    std::shared_ptr<ShellServices> const services = mController.services();
    // A player already signed in gets the result at once and no new attempt starts. When an
    // attempt does start, nothing is sent here.
    if (services->isFacebookLoggedIn()) {
        send(MID_FacebookLoginResult, oneInt("isLoggedIn", 1));
    } else if (!services->facebookLogin({kLoginPermission})) {
        // No attempt could start, so no outcome would ever be broadcast: the
        // game hears of the failed login at once instead of waiting for it.
        send(MID_FacebookLoginResult, oneInt("isLoggedIn", 0));
    }
    return true;
}

bool TarrowGameMessageForwarder::_levelLikes(int id, Ostra::PropertyList const& p)
{
    // Without both keys the request is consumed, and no like is sent or asked for.
    if (!hasKeys(p, {"LevelPackID", "LevelID"})) {
        return true;
    }
    std::string const pack = p["LevelPackID"].asString();
    int const level = p["LevelID"].asInt();
    // The level goes by two names: 7 is "7" as an id and " 07 " as a name. The likes cache and
    // requests use the name, while likeLevel gets both.
    std::string const levelID = std::to_string(level);
    std::string const levelName = levelNameFor(level);
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "levelPackID: %s\n", pack.c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "levelID: %s\n", levelID.c_str());

    std::shared_ptr<ShellServices> const services = mController.services();
    if (id == MID_LikeLevel) {
        services->likeLevel(pack, levelID, levelName);
        return true;
    }
    ShellServices::LevelLikes likes;
    // The cached level's lines are logged once, where its likes are asked for again.
    if (id == MID_GetLevelLikesCached && services->cachedLevelLikes(pack, levelName, likes)) {
        Ostra::PropertyList reply;
        reply.setValueForKey("NumberLikes", Ostra::Property(likes.numberOfLikes));
        reply.setValueForKey("UserLikes", Ostra::Property(likes.userLikes));
        // A quick first answer from the cache. The request below is made regardless, so fresher
        // numbers can still follow.
        send(MID_GetLevelLikesCached + 1, reply);
    }
    // Reached by both reading requests. Without a cached entry nothing is sent from here, and the
    // game has to wait for what the services bring.
    services->requestLevelLikes(pack, levelName);
    return true;
}

bool TarrowGameMessageForwarder::_publishAction(Ostra::PropertyList const& p)
{
    // The five texts are required together; if one is missing, nothing is published and the
    // request is still consumed.
    if (!hasKeys(p, {"ActionType", "ObjectType", "ObjectTitle", "AlbumName", "PhotoCaption"})) {
        return true;
    }
    ShellServices::SocialAction action;
    action.actionType = p["ActionType"].asString();
    action.objectType = p["ObjectType"].asString();
    action.objectTitle = p["ObjectTitle"].asString();
    action.albumName = p["AlbumName"].asString();
    action.photoCaption = p["PhotoCaption"].asString();
    mController.services()->publishAction(action);
    return true;
}

}  // namespace Shell
