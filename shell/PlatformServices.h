// Shell::PlatformServices — the services this program provides itself: the
// social network (through FacebookManager and its FacebookResultHandler), the
// level-likes cache (PackageLevelHandler) and the achievements page (through
// GameCenterManager), reachability (the shared JXOReachability) and
// downloadable content (through the view controller's DownloadGlue, handed
// over with setDownloadGlue). Every other service keeps the neutral answer of
// ShellServices.
//
// Start-up makes one (step 10) unless services were handed to the view
// controller before it or the SocialManager hook is set; it then is the
// controller's services object.
//
// Social requests of the game (ids 60-67 and 89-95 of the message bridge):
//   available / logged in   the manager is configured / the manager's IsLoggedIn
//   login                   starts the manager's login; its outcome reaches the
//                           game later as message 63 (through the result handler).
//                           Refused at once (false) while the manager is not
//                           configured, so the bridge answers 63 with 0 itself.
//   logout                  the manager logs out, the cache forgets the user's likes
//   feed dialog             the network's "feed" dialog with the given texts
//   pack photos, likes      looked up in the cache first; what it lacks is fetched
//                           (the maker's albums, or the pack's photos), and a like
//                           of an uncached level waits as the pending like
//   published action        kept as the pending action while its album and photo
//                           are looked up
// Results come back through the result handler (messages 63, 90, 93, 94, 96).
// An unconfigured manager sends nothing to the network: those requests do nothing.
//
// Life cycle: back from the background the session is checked again
// (authenticateSocialSession); the login page's return address goes to the
// manager (handleSocialURL).
//
// Cloud key-value store: the six cloud operations go to the mirror this object
// owns (Tarrow::CloudMirror, of the same names), so the application's life
// cycle reaches it through the services like every other service; the message
// bridge hands the cloud messages to cloudMirror() itself. The mirror starts
// unavailable and then never touches the store: start-up makes it available
// only when StartupOptions::enableCloudMirror asks for it (development).
//
// Ownership: owns the social-network manager, its result handler, the
// pending like and action, and the cloud mirror. The likes cache and the
// achievements client are not owned: the cache must outlive this object; the
// achievements client and the download glue belong to the view controller,
// which releases its services before them (keep no other reference beyond the
// controller's life, or clear them with setGameCenterManager and
// setDownloadGlue); without a glue the download requests do nothing and
// answer "not downloaded".
// Main thread only; answers of the network arrive when Platform::SocialNetwork
// is pumped (once per frame in the program).
#pragma once

#include "FacebookManager.h"
#include "ShellServices.h"

#include "game/progress/CloudMirror.h"

#include <memory>
#include <string>
#include <vector>

namespace Shell {

class DownloadGlue;
class GameCenterManager;
class PackageLevelHandler;

// The program's own social-network settings: its application id and namespace.
// The secret is left empty, so the manager takes it from TARROW_SOCIAL_APP_SECRET.
SocialSettings programSocialSettings();

class PlatformServices : public ShellServices {
public:
    // The maker's page on the social network: the owner of the level-pack albums.
    static char const* const kMakerPageID;

    // A manager keeping its token archive in `libraryDir`, initialised with
    // `settings` (not configured without an app id and a valid secret: logged,
    // every login then fails). `locale` ("en_US") goes with published actions.
    // `cache` (not owned; null: no likes are cached or asked for) and
    // `gameCenter` (not owned; may be null: no achievements page) must outlive
    // this object.
    PlatformServices(std::string const& libraryDir, SocialSettings const& settings, std::string const& locale,
                     PackageLevelHandler* cache, GameCenterManager* gameCenter);
    // Drops the network's answers still on their way.
    ~PlatformServices() override;

    PlatformServices(PlatformServices const&) = delete;
    PlatformServices& operator=(PlatformServices const&) = delete;

    // ---- social network and the level-likes cache ----

    bool facebookAvailable() override;
    bool isFacebookLoggedIn() override;
    bool facebookLogin(std::vector<std::string> const& permissions) override;
    void facebookLogout() override;
    // Text values only: every parameter goes to the dialog as its text.
    void openFeedDialog(Ostra::PropertyList const& parameters) override;
    void fetchPackPhotos(std::string const& levelPackID) override;
    void requestLevelLikes(std::string const& levelPackID, std::string const& levelName) override;
    // Counts that are not whole numbers read as 0.
    bool cachedLevelLikes(std::string const& levelPackID, std::string const& levelName, LevelLikes& likes) override;
    void likeLevel(std::string const& levelPackID, std::string const& levelID, std::string const& levelName) override;
    void publishAction(SocialAction const& action) override;
    void authenticateSocialSession() override;
    bool handleSocialURL(std::string const& url) override;

    // ---- pages ----

    // While the player is signed in to the achievements service: "shows" the
    // page (here a log of the player's achievements) and answers true; else false.
    bool showAchievementsPage() override;

    // ---- reachability and downloadable content ----

    // The shared JXOReachability's internet status (the default route; no host is contacted).
    int internetConnectionStatus() override;
    // Each the glue's operation of the same name.
    void requestVALTAssetCatalog() override;
    void suspendCatalogueDownloads(std::string const& catalogPath) override;
    void resumeDownloads() override;
    bool isDemoContentDownloaded() override;
    void downloadDemoAsset(std::string const& assetName) override;
    void stopDemoDownloads() override;
    void startVoiceDownload(std::string const& assetName) override;
    void suspendVoiceDownloads() override;
    void stopVoiceDownloads() override;

    // ---- cloud key-value store: each the mirror's operation of that name ----

    void initLocalPlayerData() override;
    void getRemotePlayerData() override;
    void clearCloudData() override;
    void updateLocalPlayerDataAndSendToCloud() override;
    void registeriCloudNotifications() override;
    void unregisteriCloudNotifications() override;

    // ---- parts, for the shell and tests ----

    // The program's one cloud mirror (lives as long as this object).
    Tarrow::CloudMirror& cloudMirror() { return mCloudMirror; }

    FacebookManager* facebookManager() { return mManager.get(); }
    PendingSocialState const& pendingState() const { return mPending; }
    PackageLevelHandler* likesCache() { return mCache; }
    // Replaces (null: forgets) the achievements client.
    void setGameCenterManager(GameCenterManager* gameCenter) { mGameCenter = gameCenter; }
    // Replaces (null: forgets) the download glue (not owned).
    void setDownloadGlue(DownloadGlue* glue) { mDownloads = glue; }
    DownloadGlue* downloadGlue() const { return mDownloads; }

private:
    // The manager, when it may talk to the network; null (logged) otherwise.
    FacebookManager* _network(char const* what);
    // The cache's id of the pack `idOrName`; empty when the pack is not cached.
    std::string _cachedPack(std::string const& idOrName);
    // The cache's id of the level named `levelName` in the cached pack; empty when not cached.
    std::string _cachedLevel(std::string const& cachedPack, std::string const& levelName);

    PackageLevelHandler* mCache;
    GameCenterManager* mGameCenter;
    DownloadGlue* mDownloads;
    PendingSocialState mPending;
    // Declared before the manager, so the manager (which reports to it) goes first.
    std::unique_ptr<FacebookResultHandler> mResults;
    std::unique_ptr<FacebookManager> mManager;
    Tarrow::CloudMirror mCloudMirror;
};

}  // namespace Shell
