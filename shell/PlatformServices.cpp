#include "PlatformServices.h"

#include "DownloadGlue.h"
#include "GameCenterManager.h"
#include "PackageLevelHandler.h"

#include "services/Reachability.h"

#include "Ostra/Utilities/Logger.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>

namespace Shell {

namespace {

char const* const kLogTag = "PlatformServices";

// Made-up identifiers until the program is registered with the network: no
// real application or page has these numbers.
char const* const kAppID = "123456789012345";
char const* const kAppNamespace = "tarrow-example";

// A count from the cache ("12"); anything but a whole number in int's range reads as 0.
int countFromText(std::string const& text)
{
    if (text.empty()) {
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    long const value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || value < INT_MIN || value > INT_MAX) {
        return 0;
    }
    return static_cast<int>(value);
}

}  // namespace

char const* const PlatformServices::kMakerPageID = "987654321098765";

SocialSettings programSocialSettings()
{
    SocialSettings settings;
    settings.appID = kAppID;
    settings.appNamespace = kAppNamespace;
    return settings;
}

PlatformServices::PlatformServices(std::string const& libraryDir, SocialSettings const& settings,
                                   std::string const& locale, PackageLevelHandler* cache,
                                   GameCenterManager* gameCenter)
    : mCache(cache), mGameCenter(gameCenter), mDownloads(nullptr)
{
    mManager.reset(new FacebookManager(nullptr, libraryDir));
    mResults.reset(new FacebookResultHandler(mManager.get(), mCache, &mPending));
    mResults->setLocale(locale);
    mManager->setDelegate(mResults.get());
    mManager->initWithSettings(settings);
}

PlatformServices::~PlatformServices()
{
    // The manager reports to the handler: it goes first, with its answers.
    mManager.reset();
    mResults.reset();
}

int PlatformServices::internetConnectionStatus()
{
    return JXOReachability::sharedReachability()->internetConnectionStatus();
}

void PlatformServices::requestVALTAssetCatalog()
{
    if (mDownloads) {
        mDownloads->requestVALTAssetCatalog();
    }
}

void PlatformServices::suspendCatalogueDownloads(std::string const& catalogPath)
{
    if (mDownloads) {
        mDownloads->suspendCatalogueDownloads(catalogPath);
    }
}

void PlatformServices::resumeDownloads()
{
    if (mDownloads) {
        mDownloads->resumeDownloads();
    }
}

bool PlatformServices::isDemoContentDownloaded()
{
    return mDownloads && mDownloads->isDemoContentDownloaded();
}

void PlatformServices::downloadDemoAsset(std::string const& assetName)
{
    if (mDownloads) {
        mDownloads->downloadDemoAsset(assetName);
    }
}

void PlatformServices::stopDemoDownloads()
{
    if (mDownloads) {
        mDownloads->stopDemoDownloads();
    }
}

void PlatformServices::startVoiceDownload(std::string const& assetName)
{
    if (mDownloads) {
        mDownloads->startVoiceDownload(assetName);
    }
}

void PlatformServices::suspendVoiceDownloads()
{
    if (mDownloads) {
        mDownloads->suspendVoiceDownloads();
    }
}

void PlatformServices::stopVoiceDownloads()
{
    if (mDownloads) {
        mDownloads->stopVoiceDownloads();
    }
}

FacebookManager* PlatformServices::_network(char const* what)
{
    if (!mManager->isConfigured()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG, "%s: the social network is not configured\n", what);
        return nullptr;
    }
    return mManager.get();
}

std::string PlatformServices::_cachedPack(std::string const& idOrName)
{
    if (!mCache) {
        return std::string();
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    std::optional<std::string> const pack = mCache->getLevelPackageIDWithIdOrName(idOrName, &context, nullptr);
    return pack ? *pack : std::string();
}

std::string PlatformServices::_cachedLevel(std::string const& cachedPack, std::string const& levelName)
{
    if (!mCache || cachedPack.empty()) {
        return std::string();
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    std::optional<std::string> const level = mCache->getLevelIDWithLevelName(levelName, cachedPack, &context, nullptr);
    return level ? *level : std::string();
}

// ---------------------------------------------------------------- session

bool PlatformServices::facebookAvailable()
{
    return mManager->isConfigured();
}

bool PlatformServices::isFacebookLoggedIn()
{
    return mManager->IsLoggedIn();
}

bool PlatformServices::facebookLogin(std::vector<std::string> const& permissions)
{
    // An unconfigured manager would report the failure itself as well; the
    // bridge answers instead, so the game hears exactly one answer.
    FacebookManager* network = _network("login");
    if (!network) {
        return false;
    }
    network->loginTryPermissions(permissions);
    return true;
}

void PlatformServices::facebookLogout()
{
    mManager->logout();
    if (mCache) {
        mCache->resetUserLikes();
    }
}

void PlatformServices::authenticateSocialSession()
{
    mManager->authenticateSession();
}

bool PlatformServices::handleSocialURL(std::string const& url)
{
    return mManager->handleURL(url);
}

// ---------------------------------------------------------------- posts and actions

void PlatformServices::openFeedDialog(Ostra::PropertyList const& parameters)
{
    FacebookManager* network = _network("feed dialog");
    if (!network) {
        return;
    }
    std::map<std::string, std::string> texts;
    for (auto const& entry : parameters) {
        texts[entry.first] = entry.second.asString();
    }
    network->createDialogOfType(FacebookManager::DT_Feed, texts);
}

void PlatformServices::publishAction(SocialAction const& action)
{
    FacebookManager* network = _network("published action");
    if (!network) {
        return;
    }
    mPending.hasPendingActionToPublish = true;
    mPending.pendingFacebookActionType = action.actionType;
    mPending.pendingFacebookObjectType = action.objectType;
    mPending.pendingFacebookObjectTitle = action.objectTitle;
    mPending.pendingFacebookPhotoIndex = action.photoCaption;
    network->fetchAlbumByName(action.albumName, kMakerPageID);
}

// ---------------------------------------------------------------- likes

void PlatformServices::fetchPackPhotos(std::string const& levelPackID)
{
    FacebookManager* network = _network("pack photos");
    if (!network || !mCache) {
        return;
    }
    std::string const pack = _cachedPack(levelPackID);
    if (pack.empty()) {
        network->fetchAlbums(kMakerPageID);
        return;
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    if (!mCache->existLevelsWithLevelPackageId(pack, &context, nullptr)) {
        network->fetchPhotos(pack);
    }
}

void PlatformServices::requestLevelLikes(std::string const& levelPackID, std::string const& levelName)
{
    FacebookManager* network = _network("level likes");
    if (!network || !mCache) {
        return;
    }
    std::string const pack = _cachedPack(levelPackID);
    if (pack.empty()) {
        network->fetchAlbums(kMakerPageID);
        return;
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    std::optional<LevelObject> const level = mCache->getLevelObjectWithLevelName(levelName, pack, &context, nullptr);
    if (!level) {
        network->fetchPhotos(pack);
        return;
    }
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "cachedLevelID: %s\n", level->levelId.c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "cachedNumberLikes: %s\n", level->numberOfLikes.c_str());
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "userLikes: %s\n", level->userLikes.c_str());
    network->getLikesForItem(level->levelId);
}

bool PlatformServices::cachedLevelLikes(std::string const& levelPackID, std::string const& levelName,
                                        LevelLikes& likes)
{
    std::string const pack = _cachedPack(levelPackID);
    if (pack.empty()) {
        return false;
    }
    PackageLevelHandler::ManagedObjectContext* context = nullptr;
    std::optional<LevelObject> const level = mCache->getLevelObjectWithLevelName(levelName, pack, &context, nullptr);
    if (!level) {
        return false;
    }
    likes.numberOfLikes = countFromText(level->numberOfLikes);
    likes.userLikes = countFromText(level->userLikes);
    return true;
}

void PlatformServices::likeLevel(std::string const& levelPackID, std::string const& levelID,
                                 std::string const& levelName)
{
    FacebookManager* network = _network("like");
    if (!network || !mCache) {
        return;
    }
    std::string const pack = _cachedPack(levelPackID);
    std::string const level = _cachedLevel(pack, levelName);
    if (!level.empty()) {
        network->likeItem(level);
        return;
    }
    // The result handler completes the like once the pack's photos are known.
    mPending.hasPendingLike = true;
    mPending.pendingLevelID = levelID;
    mPending.pendingLevelPackID = levelPackID;
    if (pack.empty()) {
        network->fetchAlbums(kMakerPageID);
    } else {
        network->fetchPhotos(pack);
    }
}

// ---------------------------------------------------------------- cloud key-value store

void PlatformServices::initLocalPlayerData()
{
    mCloudMirror.initLocalPlayerData();
}

void PlatformServices::getRemotePlayerData()
{
    mCloudMirror.getRemotePlayerData();
}

void PlatformServices::clearCloudData()
{
    mCloudMirror.clearCloudData();
}

void PlatformServices::updateLocalPlayerDataAndSendToCloud()
{
    mCloudMirror.updateLocalPlayerDataAndSendToCloud();
}

void PlatformServices::registeriCloudNotifications()
{
    mCloudMirror.registeriCloudNotifications();
}

void PlatformServices::unregisteriCloudNotifications()
{
    mCloudMirror.unregisteriCloudNotifications();
}

// ---------------------------------------------------------------- achievements

bool PlatformServices::showAchievementsPage()
{
    if (!mGameCenter || !mGameCenter->IsPlayerAuthenticated()) {
        return false;
    }
    // This platform has no page of its own: the player's achievements go to the log.
    GameCenterManager::AchievementDictionaryPtr const& achievements = mGameCenter->achievementsDictionary();
    std::size_t const count = achievements ? achievements->size() : 0;
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "Achievements of %s: %zu\n",
                          mGameCenter->playerAlias().c_str(), count);
    if (achievements) {
        for (auto const& entry : *achievements) {
            double const percent = entry.second ? entry.second->percentComplete : 0.0;
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "  %s %.0f%%\n", entry.first.c_str(), percent);
        }
    }
    return true;
}

}  // namespace Shell
