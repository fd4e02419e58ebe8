/*
 * Joins the general, demo and voice download clients to the game's settings, screens and sound.
 * The clients' notices arrive under the same five names, so kindOf first sorts each one by the
 * marks in its user info, and assetOf then looks up the record in that client's own catalogue. A
 * catalogue request leads to queued downloads, whose notices move the counters in mController and
 * mGeneralQueued and the interrupted marker in the player data. The demo and voice clients exist
 * only after createVALTAssetManagers; until then the calls that need them do nothing or answer
 * false.
 */
#include "DownloadGlue.h"

#include "GameViewController.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/Notifications.h"

#include "services/AssetDownload.h"
#include "services/HttpTransfer.h"
#include "services/MainThreadQueue.h"
#include "services/Reachability.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/ZipUtilities.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/FileWriter.h"

#include <algorithm>
#include <any>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace Shell {

char const* const DownloadGlue::kDemoAssetName = "Deruz-Ezuv-Content";
// removeArchivesLeftUnpacking compares against this name and leaves the file in place, because
// this archive is kept after its download.
char const* const DownloadGlue::kDemoFinalFileName = "DeruzEzuvContent-Final.zip";
// Relative to the bundle content folder, like the voice pack folder below. createVALTAssetManagers
// hands both to the clients as local sources when no service is configured.
char const* const DownloadGlue::kShippedDemoArchive = "Kessel/Demo/DeruzEzuvContent-Final.zip";
char const* const DownloadGlue::kShippedVoicePacks = "Tarrow/VoicePacks";

namespace {

char const* const kLogTag = "TarrowGameViewController";

// assetInfo writes these two keys into a download's user info and assetOf reads them back from its
// notices, so both sides must keep the same spelling.
char const* const kAssetKey = "jxoasset_name";
char const* const kAssetVersionKey = "jxoasset_version";
char const* const kArchiveDescription = "archive_desc.xml";
char const* const kVALTContent = "Content";
// The folder name the sound manager maps to the current language once a fitting voice pack has
// arrived.
char const* const kVoiceMapping = "Localized";

// One day in seconds, counted from the arrival of a catalogue and not from the request for it.
int64_t const kSecondsBetweenChecks = 86400;

void setPlayerEvent(char const* event, int64_t value)
{
    using namespace Tarrow::DB;
    // The arguments bind in the order of the placeholders: the new value first, then the event
    // name that picks the row.
    Ostra::DatabaseManager::updateEntry(kSaveDatabaseKey, PlayerData::TABLE,
                                        std::string(PlayerData::EventValue) + " = ?", equalsArg(PlayerData::EventName),
                                        Ostra::SqlArgs{static_cast<long long>(value), event});
}

// The result travels with a download as its user info. It holds a name and a version rather than
// the record itself, so the handler looks the record up afresh when the notice comes.
Ostra::PropertyList assetInfo(JXOAssetPtr const& asset)
{
    Ostra::PropertyList info;
    info.setValueForKey(kAssetKey, Ostra::Property(asset->assetName));
    info.setValueForKey(kAssetVersionKey, Ostra::Property(asset->assetVersion));
    return info;
}

// The pointer form of any_cast gives null instead of throwing when the notice carries some other
// type, so such a notice ends up as an empty item pointer that callers test for.
JXOAssetDownloadItemPtr itemOf(Services::Notification const& notice)
{
    JXOAssetDownloadItemPtr const* item = std::any_cast<JXOAssetDownloadItemPtr>(&notice.object);
    return item ? *item : JXOAssetDownloadItemPtr();
}

// A file name from the service that stays inside its folder.
bool staysInside(std::string const& name)
{
    if (name.empty() || name[0] == '/') {
        return false;
    }
    // The test goes by path component, not by text: "a/../b.zip" is refused, while "a..b.zip" and
    // "packs/b.zip" pass. A caller that needs a plain file name must look for the slash itself.
    for (fs::path const& part : fs::path(name)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// Both texts are printf formats that must take two strings: the path, then a reason. The result is
// true only when something was there and has been removed; a path that was absent gives false
// without a log line.
bool removeIfPresent(std::string const& path, char const* deleted, char const* failed)
{
    std::error_code ec;
    // symlink_status looks at the link and not at its target, so a link whose target is gone still
    // counts as present and is itself removed.
    if (!fs::exists(fs::symlink_status(path, ec))) {
        return false;
    }
    fs::remove(path, ec);
    if (ec) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, failed, path.c_str(), ec.message().c_str());
    } else {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, deleted, path.c_str(), "(null)");
    }
    return !ec;
}

}  // namespace

// Builds just the general client and subscribes to the download notices. The demo and voice
// clients wait for createVALTAssetManagers, and the network is watched from startReachability on.
DownloadGlue::DownloadGlue(TarrowGameViewController& controller, std::string const& valtFolder,
                           std::string const& serviceURL, std::string const& makerWebHost)
    : mController(controller),
      mValt(valtFolder),
      mServiceURL(serviceURL),
      mReachabilityObserver(0),
      mReachabilityStatus(0),
      mGeneralQueued(0)
{
    mAssetManager.reset(new JXOAssetManager(mValt, "tarrowhunt-free", "ge", "HQ", "1.0"));
    // An unusable address is logged and construction goes on, so the object exists even where
    // there is no service; requestVALTAssetCatalog checks the address again before asking.
    if (!mAssetManager->setServerURLPreamble(mServiceURL)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "The asset service address is not usable: %s\n",
                              mServiceURL.c_str());
    }
    // With one transfer at a time the other queued assets have had no start notice yet, which is
    // why mGeneralQueued is counted apart from the running downloads.
    mAssetManager->setMaxConcurrentDownloads(1);
    JXONetworkReachability::setMakerWebHost(makerWebHost);

    typedef void (DownloadGlue::*Handler)(Services::Notification const&);
    struct Observed {
        char const* name;
        Handler handler;
    };
    Observed const observed[] = {
        {DownloadStartedNotification, &DownloadGlue::downloadStarted},
        {DownloadSucceededNotification, &DownloadGlue::downloadSucceeded},
        {DownloadFailedNotification, &DownloadGlue::downloadFailed},
        {DownloadCancelledNotification, &DownloadGlue::downloadCancelled},
        {DownloadProgressUpdateNotification, &DownloadGlue::downloadProgress},
    };
    for (Observed const& entry : observed) {
        // Copied out of the table, because the table is a local of this constructor and is gone by
        // the time a notice arrives.
        Handler const handler = entry.handler;
        // The lambda holds a bare pointer to this object, so each token has to be kept and given
        // back in the destructor.
        mObservers.push_back(Services::NotificationCenter::addObserver(
            entry.name, [this, handler](Services::Notification const& notice) { (this->*handler)(notice); }));
    }
}

// The order matters: observers go first and clients last. A client that reported a cancelled
// download while it was being destroyed would otherwise call a handler on a half-destroyed object.
DownloadGlue::~DownloadGlue()
{
    for (int token : mObservers) {
        Services::NotificationCenter::removeObserver(token);
    }
    // Zero means startReachability was never called, and then the shared reachability object is
    // left alone.
    if (mReachabilityObserver != 0) {
        Services::NotificationCenter::removeObserver(mReachabilityObserver);
        JXOReachability* reachability = JXOReachability::sharedReachability();
        reachability->setNetworkStatusNotificationsEnabled(false);
        reachability->stopListeningForReachabilityChanges();
    }
    // The clients cancel their downloads and wait for them; their last
    // notices find no observer.
    mDemo.reset();
    mVoice.reset();
    mAssetManager.reset();
}

// ---------------------------------------------------------------- start-up

bool DownloadGlue::restoreCatalogue(std::string const& path, std::string& error)
{
    // The clean-up needs the restored records to know the archive names, so it runs only after a
    // successful restore and before the caller gets its answer.
    JXOError failure;
    if (mAssetManager->restoreLocalAssetCatalogStateFromFileAtPath(path, &failure)) {
        removeArchivesLeftUnpacking();
        return true;
    }
    // A zero code leaves the text empty, so a caller must go by the returned value and not by
    // whether there is a message.
    error = failure.code != 0 ? failure.description() : std::string();
    return false;
}

// Every general download is an archive, removed once it is unpacked: one
// still here was cut short (a kill, the power) while it unpacked. Left, it
// would take room for nothing, and the restore just made counts an asset
// whose file is present as installed: its content is not, so it is fetched
// again. The demo's kept archive is the demo downloader's.
void DownloadGlue::removeArchivesLeftUnpacking()
{
    for (auto const& entry : mAssetManager->currentLocalAssetCatalog()) {
        std::string const& file = entry.second->assetFileName;
        // Passed over are records that name no file, names that lead out of the folder, and the
        // demo archive.
        if (file.empty() || !staysInside(file) || file == kDemoFinalFileName) {
            continue;
        }
        std::string const path = Ostra::StringHelper::appendPath(mValt, file);
        std::error_code ec;
        // Only a plain file is removed; a link, a folder or a missing file is passed over, and its
        // record keeps its installed state.
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
            continue;
        }
        std::string error;
        if (Platform::removeFile(path, &error)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN,
                                  "Removed the archive of a download an earlier run did not finish: %s\n",
                                  path.c_str());
            // This flag is what brings the asset back: the catalogue handler skips an installed
            // asset whose version is current, but queues the same asset once the flag is false.
            entry.second->isInstalled = false;
        } else {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error deleting corrupted file %s: %s\n",
                                  path.c_str(), error.c_str());
        }
    }
}

// Creates the voice and demo clients, replacing earlier ones if called again. Without a configured
// service both are pointed at content shipped in the bundle.
void DownloadGlue::createVALTAssetManagers()
{
    mVoice.reset(new VoiceAssetManager(mValt, mServiceURL));
    // A network change may have come before these clients existed; mReachabilityStatus has kept
    // the last reachable status for them, or 0 if there was none.
    mVoice->setReachabilityStatus(mReachabilityStatus);
    mDemo.reset(new Kessel::DeruzEzuvAssetManager(mValt, mServiceURL));
    mDemo->setReachabilityStatus(mReachabilityStatus);
    if (!isServiceConfigured(mServiceURL)) {
        std::string const shipped =
            Ostra::StringHelper::appendPath(mController.options().bundleContentDir, kShippedDemoArchive);
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "No asset service: the demo content comes from %s\n",
                              shipped.c_str());
        mDemo->setLocalSource(shipped);
        std::string const packs =
            Ostra::StringHelper::appendPath(mController.options().bundleContentDir, kShippedVoicePacks);
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "No asset service: the voice packs come from %s\n",
                              packs.c_str());
        mVoice->setLocalSource(packs);
    }
}

bool DownloadGlue::isServiceConfigured(std::string const& serviceURL)
{
    if (!Services::HttpTransfer::isSecureURL(serviceURL)) {
        return false;  // the catalogue client refuses it
    }
    std::string host = Services::HttpTransfer::hostOf(serviceURL);
    // Host names ignore case, so "CDN.Example" must compare equal to its lower-case form. The
    // parameter is an unsigned char because tolower is undefined for negative values.
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string const reserved = ".example";
    // The suffix is compared together with its dot: "cdn.example" has 11 characters, and the 8
    // from position 3 are ".example", so it matches. "myexample" is compared from position 1 as
    // "yexample" and does not. The size test keeps the subtraction from wrapping around on short
    // names.
    bool const placeholder =
        host == "example" || (host.size() > reserved.size() &&
                              host.compare(host.size() - reserved.size(), reserved.size(), reserved) == 0);
    return !host.empty() && !placeholder;
}

// May be called again to watch another host. Each call clears initialReachabilityChecked, which
// lets the next reachable status ask for the catalogue once more.
void DownloadGlue::startReachability(std::string const& host)
{
    mController.initialReachabilityChecked = false;
    // A second observer would run the handler twice for each change, so the token is taken just
    // once.
    if (mReachabilityObserver == 0) {
        mReachabilityObserver = Services::NotificationCenter::addObserver(
            JXOReachabilityChangedNotification,
            [this](Services::Notification const& notice) { reachabilityStatusChanged(notice); });
    }
    JXOReachability* reachability = JXOReachability::sharedReachability();
    reachability->setNetworkStatusNotificationsEnabled(true);
    if (host.empty()) {
        // The default of a build without a service address: told, not warned.
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "No reachability host is set; none is watched\n");
        return;
    }
    reachability->setHostName(host);
    reachability->remoteHostStatus();
}

// ---------------------------------------------------------------- catalogue

void DownloadGlue::requestVALTAssetCatalog()
{
    if (!isServiceConfigured(mServiceURL)) {
        // Only a service named with --asset-server is asked; the placeholder resolves nowhere.
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "No asset service: the catalogue is not asked for\n");
        return;
    }
    // The catalogue is fetched over Wi-Fi only. Returning here leaves shouldRequestVALTCatalog and
    // the retry as they were, so the attempt is not used up.
    if (JXOReachability::sharedReachability()->internetConnectionStatus() != ReachableViaWiFiNetwork) {
        return;
    }
    mController.shouldRequestVALTCatalog = false;
    // Cancelled before the request and not after it, so that it cannot wipe out a failure recorded
    // for this same request.
    mCatalogueRetry.cancel();
    JXOError error;
    // The answer comes back through this object: assetManagerServerListDidFinishLoading on
    // success, assetManagerServerListDidFailWithError otherwise. A false result means the request
    // could not be made at all.
    if (!mAssetManager->downloadAssetCatalogFromServer(mController.buildAssetCatalog, this, &error)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error getting asset catalog: %s\n",
                              error.description().c_str());
        // A service that was down when the check came may answer a little
        // later; without this the catalogue would wait for the next visit of
        // the main menu.
        mCatalogueRetry.failed();
    }
}

// Passes the elapsed time to the catalogue retry and asks again when it falls due.
void DownloadGlue::advanceTime(double seconds)
{
    // due() stands first because it takes in the elapsed time; behind the other test it would be
    // skipped once a catalogue had arrived.
    if (!mCatalogueRetry.due(seconds) || mController.successfullyQueriedValt) {
        return;  // not yet, or it arrived through another check
    }
    if (JXOReachability::sharedReachability()->internetConnectionStatus() != ReachableViaWiFiNetwork) {
        // Being off Wi-Fi puts the retry off instead of counting as a failure. Without this test
        // the request would return early by itself, with nothing set for later.
        mCatalogueRetry.postpone();
        return;
    }
    requestVALTAssetCatalog();
}

// Works out what to fetch from the new catalogue. An asset is queued when it has no local record,
// when its record is not installed, or when the service has a newer version; an installed and
// current one is skipped.
void DownloadGlue::assetManagerServerListDidFinishLoading()
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "Got Asset Catalog!\n");
    mController.successfullyQueriedValt = true;
    mCatalogueRetry.answered();
    // The wait is written before any download starts: a catalogue that arrives at second 1000000
    // sets the next check to 1086400. downloadFailed puts the date back to 0.
    setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, int64_t(std::time(nullptr)) + kSecondsBetweenChecks);

    // A copy: queuing downloads must not disturb the walk.
    std::vector<JXOAssetPtr> const listed = mAssetManager->serverAssetCatalog();
    // An asset listed in several versions is fetched once, in its newest.
    std::set<std::string> handled;
    int queued = 0;
    for (JXOAssetPtr const& asset : listed) {
        std::string const& name = asset->assetName;
        // insert reports false for a name already seen. Which of several versions is met first
        // does not matter, because the version to fetch is asked for by name further down.
        if (!handled.insert(name).second) {
            continue;
        }
        JXOAssetPtr const local = mAssetManager->assetNamed(name);
        if (local) {
            // Both conditions are needed: an asset at the current version is still fetched if its
            // record is not installed, as after an archive was removed at start-up.
            if (!mAssetManager->serverHasNewerVersionForAssetNamed(name) && local->isInstalled) {
                continue;
            }
        } else {
            // The success handler finds the record it must update.
            JXOAssetPtr const added =
                mAssetManager->addAssetNamed(name, asset->assetFileName, asset->deploymentType, true, false);
            *added = *asset;
        }
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "Kicking off download for asset: %s\n", name.c_str());
        std::string const version = mAssetManager->latestVersionForAssetNamed(name);
        // If there is no record for that version, the listed entry supplies the name and version,
        // so the notice can still be traced to an asset.
        JXOAssetPtr const record = mAssetManager->versionOfAssetNamed(version, name);
        // Refused or queued, each ends in one notice.
        mAssetManager->downloadAssetNamed(name, version, true, false, assetInfo(record ? record : asset));
        ++queued;
    }
    // With nothing to fetch, the interrupted marker and the saved catalogue stay as they are.
    if (queued == 0) {
        return;
    }
    // Added to the count, not stored over it, since downloads of an earlier catalogue may still be
    // waiting. Each general success, failure or cancellation takes one off.
    mGeneralQueued += queued;
    // Interrupted until they succeed: a quit or a kill runs no handler, and
    // the day's wait just written must not hold them back at the next start.
    // The saved catalogue names their archives, so one cut short while it
    // unpacked is found and removed then.
    setVALTDownloadInterrupted();
    if (!mController.localCatalogSavePath.empty()) {
        JXOError error;
        if (!mAssetManager->saveLocalAssetCatalogStateToFileAtPath(mController.localCatalogSavePath, &error)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error saving local catalog path: %s\n",
                                  error.description().c_str());
        }
    }
}

void DownloadGlue::assetManagerServerListDidFailWithError(JXOError const& error)
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error getting asset catalog: %s\n",
                          error.description().c_str());
    // Only the retry is armed here. The day's wait is written when a catalogue arrives, so a
    // failed request does not push the next check back.
    mCatalogueRetry.failed();
}

// ---------------------------------------------------------------- notifications

DownloadGlue::Kind DownloadGlue::kindOf(Services::Notification const& notice)
{
    // A notice without an item, or with neither mark, counts as General and so moves the general
    // counters. The demo and voice clients must therefore mark each of their downloads.
    JXOAssetDownloadItemPtr const item = itemOf(notice);
    if (!item) {
        return General;
    }
    if (item->userInfo().stringForKey(Kessel::DeruzEzuvAssetManager::kDemoAssetKey) == "YES") {
        return Demo;
    }
    if (item->userInfo().stringForKey(VoiceAssetManager::kVoiceAssetKey) == "YES") {
        return Voice;
    }
    return General;
}

// Looks in the catalogue of the client that owns the download, since each client keeps its own
// records. The result is empty when the notice has no item, when that client does not exist, or
// when the name is unknown.
JXOAssetPtr DownloadGlue::assetOf(Services::Notification const& notice, Kind kind) const
{
    JXOAssetDownloadItemPtr const item = itemOf(notice);
    if (!item) {
        return JXOAssetPtr();
    }
    JXOAssetManager const* manager = kind == Demo    ? (mDemo ? mDemo->assetManager() : nullptr)
                                     : kind == Voice ? (mVoice ? mVoice->assetManager() : nullptr)
                                                     : mAssetManager.get();
    if (!manager) {
        return JXOAssetPtr();
    }
    std::string const name = item->userInfo().stringForKey(kAssetKey);
    std::string const version = item->userInfo().stringForKey(kAssetVersionKey);
    // The exact version is tried first; the name alone is the fallback for a version the catalogue
    // does not hold.
    JXOAssetPtr asset = manager->versionOfAssetNamed(version, name);
    return asset ? asset : manager->assetNamed(name);
}

void DownloadGlue::setBusy(bool busy)
{
    Tarrow::NotificationSingleton::getInstancePtr()->setShowBusy(busy);
}

// downloadSucceeded writes the 0 that undoes this, once no general download is running or waiting.
void DownloadGlue::setVALTDownloadInterrupted()
{
    setPlayerEvent(Tarrow::DB::PlayerData::VALTDownloadWasInterrupted, 1);
}

void DownloadGlue::downloadStarted(Services::Notification const& notice)
{
    switch (kindOf(notice)) {
        case Demo:
            break;
        case Voice:
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                                  "[TarrowGameViewController] DownloadStarted for VoiceOver\n");
            Tarrow::NotificationSingleton::getInstancePtr()->showVODownloadProgress();
            break;
        case General:
            // The two counters part ways when a download fails: currentDownloadCount goes down at
            // any end, numDownloads on success alone. If one of two downloads fails and the other
            // succeeds, they end at 0 and 1, so the busy sign goes off while the interrupted
            // marker stays.
            ++mController.numDownloads;
            ++mController.currentDownloadCount;
            setBusy(true);
            break;
    }
}

// Demo notices are left to the demo client, a voice pack is closed and mapped to its language, and
// a general asset is marked installed, has its description applied and is saved to the catalogue.
void DownloadGlue::downloadSucceeded(Services::Notification const& notice)
{
    Kind const kind = kindOf(notice);
    if (kind == Demo) {
        return;  // the demo downloader checks and renames its archive itself
    }
    if (kind == Voice) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                              "[TarrowGameViewController] Download Succeeded for Voice Over\n");
        if (!mVoice) {
            return;
        }
        // Taken before finishDownload, so the language comparison below does not depend on what
        // that call leaves in the client.
        std::string const pack = mVoice->currentAssetName();
        mVoice->finishDownload();
        mVoice->saveVALTAssetCatalogToDisk(mValt);
        Tarrow::NotificationSingleton::getInstancePtr()->notifyVODownloadSucceeded();
        // The language may have changed while the pack was on its way: its
        // voices only ever stand in for the language it was fetched for.
        if (pack == VoiceAssetManager::kAssetPrefix + Ostra::TextManager::getISOCodeForCurrentLanguage()) {
            // If the player changes from German to French during the transfer, the name built from
            // the current language no longer equals the pack's name and this call is skipped.
            Ostra::SoundManager::getInstancePtr()->setLocalizedFolderMapping(Ostra::TextManager::mCurrentLanguage,
                                                                             kVoiceMapping);
        }
        return;
    }

    --mController.numDownloads;
    --mController.currentDownloadCount;
    // Held at zero in case a general download was not counted by the catalogue handler. With three
    // assets queued, the first success leaves numDownloads at 0 but this count at 2, so the
    // interrupted marker stays set.
    mGeneralQueued = std::max(0, mGeneralQueued - 1);
    // One still waiting for its turn is as interrupted as one running.
    if (mController.numDownloads == 0 && mGeneralQueued == 0) {
        setPlayerEvent(Tarrow::DB::PlayerData::VALTDownloadWasInterrupted, 0);
    }
    if (mController.currentDownloadCount == 0) {
        setBusy(false);
    }
    // Looked up after the counters have moved, so that a missing record cannot leave the busy sign
    // on.
    JXOAssetPtr const asset = assetOf(notice, General);
    if (!asset) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "ERROR: THIS ASSET SHOULD BE IN THE LOCAL CATALOG!!!!\n");
        return;
    }
    std::string const name = asset->assetName;
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "Download Succeeded for : %s\n", name.c_str());
    JXOAssetPtr const local = mAssetManager->assetNamed(name);
    if (!local) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "ERROR: THIS ASSET SHOULD BE IN THE LOCAL CATALOG!!!!\n");
        return;
    }
    // The notice may lead to another version's record than the one found by name. File name,
    // version and sizes are copied over so that the saved catalogue describes what has just been
    // installed.
    if (local != asset) {
        local->assetFileName = asset->assetFileName;
        local->assetVersion = asset->assetVersion;
        local->fileSizeCompressed = asset->fileSizeCompressed;
        local->fileSizeUncompressed = asset->fileSizeUncompressed;
    }
    mAssetManager->markAssetNamed(name, true);

    std::string const docs = mAssetManager->docsDirectory();
    std::string const description = Ostra::StringHelper::appendPath(docs, kArchiveDescription);
    std::error_code ec;
    // The description has one fixed name for every asset, so it is moved to a name of its own
    // before another download can bring the next.
    if (fs::is_regular_file(fs::symlink_status(description, ec))) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "archive description found for %s, renaming!\n",
                              name.c_str());
        // The asset's name comes from the service: only a plain file name keeps
        // the renamed description inside the folder.
        std::string const renamedName = std::string("archive_desc-") + name + ".xml";
        // staysInside allows subfolders, hence the separate look for a slash. The asset "maps"
        // gives "archive_desc-maps.xml"; "a/b" is refused, and its description is then neither
        // renamed nor applied.
        if (renamedName.find('/') != std::string::npos || !staysInside(renamedName)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "File rename error: %s\n",
                                  "the asset's name is not a file name");
        } else {
            std::string const renamed = Ostra::StringHelper::appendPath(docs, renamedName);
            std::string error;
            std::string applied = renamed;
            if (!Platform::replaceFile(description, renamed, &error)) {
                // A description kept under the renamed name from an earlier
                // download is not this one's: apply the one that came now.
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "File rename error: %s\n", error.c_str());
                // The rename failed, so the new description is still under its first name and is
                // loaded from there.
                applied = description;
            } else {
                Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "great success for %s, renaming!\n",
                                      name.c_str());
            }
            Ostra::ZipUtilities::LoadArchiveDescription(applied, Ostra::StringHelper::appendPath(docs, kVALTContent),
                                                        true);
        }
    }
    resursiveSetFilesDoNotBackupPermissions(docs);

    // The installed state must survive a crash before the next background save.
    if (!mController.localCatalogSavePath.empty()) {
        JXOError error;
        if (!mAssetManager->saveLocalAssetCatalogStateToFileAtPath(mController.localCatalogSavePath, &error)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error saving local catalog path: %s\n",
                                  error.description().c_str());
        }
    }
}

// Common end of failed and cancelled general downloads: takes one off the waiting count, removes
// the partial file and sets the interrupted marker. numDownloads is left alone, which keeps a
// later success from clearing that marker.
void DownloadGlue::generalDownloadEnded(JXOAssetPtr const& asset, Services::Notification const& notice)
{
    (void)notice;
    mGeneralQueued = std::max(0, mGeneralQueued - 1);
    if (asset && !asset->assetFileName.empty()) {
        // Names the client would refuse never reach the file system.
        if (staysInside(asset->assetFileName)) {
            removeIfPresent(Ostra::StringHelper::appendPath(mAssetManager->docsDirectory(), asset->assetFileName),
                            "Deleted corrupted file %s: %s\n", "Error deleting corrupted file %s: %s\n");
        }
    }
    setVALTDownloadInterrupted();
    // A refused download ends without having started, so the count can drop below zero: from 0 it
    // goes to -1 and is put back to 0.
    --mController.currentDownloadCount;
    if (mController.currentDownloadCount <= 0) {
        mController.currentDownloadCount = 0;
        setBusy(false);
    }
}

void DownloadGlue::downloadFailed(Services::Notification const& notice)
{
    Kind const kind = kindOf(notice);
    JXOAssetPtr const asset = assetOf(notice, kind);
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error downloading asset catalog: %s\n",
                          notice.userInfo.stringForKey(kDownloadErrorMsgKey).c_str());
    if (kind == Demo) {
        return;  // reported to the game by the demo downloader
    }
    if (kind == Voice) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Download Failed for Voice Over Asset\n");
        if (mVoice) {
            mVoice->finishDownload();
            mVoice->deleteZipFile();
        }
        Tarrow::NotificationSingleton::getInstancePtr()->notifyVODownloadFailed();
        return;
    }
    // Replaces the date a day ahead that the catalogue handler wrote, so the wait does not hold
    // back another try. A cancelled download leaves that date alone.
    setPlayerEvent(Tarrow::DB::PlayerData::DateOfNextVALTCheck, 0);
    generalDownloadEnded(asset, notice);
}

void DownloadGlue::downloadCancelled(Services::Notification const& notice)
{
    Kind const kind = kindOf(notice);
    JXOAssetPtr const asset = assetOf(notice, kind);
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "Download cancelled for: %s\n",
                          asset ? asset->assetName.c_str() : "(null)");
    if (kind == Demo) {
        return;
    }
    if (kind == Voice) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                              "[TarrowGameViewController] Download Cancelled for Voice over asset\n");
        if (mVoice) {
            mVoice->finishDownload();
            mVoice->deleteZipFile();
        }
        // The screen is told of a cancelled pack by the same call as for a failed one; the
        // difference shows in the log alone.
        Tarrow::NotificationSingleton::getInstancePtr()->notifyVODownloadFailed();
        return;
    }
    generalDownloadEnded(asset, notice);
}

void DownloadGlue::downloadProgress(Services::Notification const& notice)
{
    Kind const kind = kindOf(notice);
    if (kind != Voice || !mVoice) {
        return;  // general downloads show no progress; the demo downloader reports its own
    }
    JXOAssetPtr const asset = assetOf(notice, kind);
    float const fraction = notice.userInfo.floatForKey(kDownloadPercentKey);
    // The reported value is used as a fraction of the asset's compressed size: 0.5 of 4000 bytes
    // gives 2000. An asset that cannot be found counts as 0 bytes.
    int const bytes = asset ? int(fraction * float(asset->fileSizeCompressed)) : 0;
    // Zero means the total has not been worked out yet. The client is given the pack name for the
    // current language first, because the recount takes no name of its own.
    if (mVoice->numBytesForDownload() == 0) {
        mVoice->setCurrentAssetName(VoiceAssetManager::kAssetPrefix + Ostra::TextManager::getISOCodeForCurrentLanguage());
        mVoice->reAssignNumOfBytes();
    }
    int const total = mVoice->numBytesForDownload();
    // A total still at zero gives a ratio of 0 rather than a division by zero. 2000 of 4000 bytes
    // gives 0.5.
    double const ratio = total > 0 ? double(bytes) / double(total) : 0.0;
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "[TarrowGameViewController]: %i/%i %.2f\n", bytes, total,
                          ratio);
    Tarrow::NotificationSingleton::getInstancePtr()->notifyVODownloadProgress(float(ratio));
}

// Reacts to reachable states only. The early return leaves the flags and the stored status alone,
// so mReachabilityStatus keeps the last status at which there was a connection.
void DownloadGlue::reachabilityStatusChanged(Services::Notification const& notice)
{
    int const status = JXOReachability::sharedReachability()->internetConnectionStatus();
    if (status == NotReachable || notice.userInfo.empty()) {
        return;
    }
    if (status == ReachableViaWiFiNetwork) {
        // The flag is set further down on the first reachable status of any sort, so this request
        // is made at most once per startReachability, and a first status over another network uses
        // it up.
        if (!mController.initialReachabilityChecked && mController.shouldRequestVALTCatalog) {
            requestVALTAssetCatalog();
        }
        // The flag stays set until there is both Wi-Fi and a voice client, so a queue stopped by
        // the lock is not resumed over another connection.
        if (mController.deviceWasLocked && mVoice) {
            mVoice->resumeDownloadQueue();
            mController.deviceWasLocked = false;
        }
    }
    mController.initialReachabilityChecked = true;
    if (mDemo) {
        mDemo->setReachabilityStatus(status);
    }
    // Kept for clients that createVALTAssetManagers makes later.
    mReachabilityStatus = status;
}

// ---------------------------------------------------------------- demo content

bool DownloadGlue::isDemoContentDownloaded() const { return mDemo && mDemo->checkIfDownloadedFileIsComplete(); }

// With a service the demo is offered without asking whether it can be reached; with a local source
// the archive must really be there. The error_code form answers false instead of throwing.
bool DownloadGlue::offersDemoContent() const
{
    if (!mDemo) {
        return false;
    }
    std::error_code ec;
    return mDemo->localSource().empty() || fs::is_regular_file(mDemo->localSource(), ec);
}

// Answers at once from the installed archive if the client is idle and its file is complete; any
// other request goes to the demo client, including one made while it is busy.
void DownloadGlue::downloadDemoAsset(std::string const& assetName)
{
    if (!mDemo) {
        return;
    }
    // An archive that is installed and usable is what the game asked for: it
    // is not fetched again. The answer comes at the next pump, as a
    // download's would, never inside the request.
    if (!mDemo->isBusy() && assetName == Kessel::DeruzEzuvAssetManager::kAssetName &&
        mDemo->checkIfDownloadedFileIsComplete()) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "The demo content is installed: %s\n",
                              mDemo->finalArchivePath().c_str());
        // The lambda captures nothing, so it can still run if this object is destroyed before the
        // queue is pumped.
        Services::MainThreadQueue::post([]() {
            Ostra::BroadcastManager::getInstancePtr()->messageTx(
                Ostra::Message(16, Kessel::DeruzEzuvAssetManager::kReadyMessage));
        });
        return;
    }
    mDemo->downloadAsset(assetName);
}

void DownloadGlue::stopDemoDownloads()
{
    if (mDemo) {
        mDemo->stopAllDownloads();
    }
}

// ---------------------------------------------------------------- voice packs

void DownloadGlue::startVoiceDownload(std::string const& assetName)
{
    if (!mVoice) {
        return;
    }
    // Set before the request, which takes no name of its own, so the client must already know
    // which pack is wanted.
    mVoice->setCurrentAssetName(assetName);
    // A local source is enough by itself; the service address matters only when there is none.
    if (mVoice->localSource().empty() && !isServiceConfigured(mServiceURL)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                              "No asset service: the voice catalogue is not asked for\n");
        return;
    }
    mVoice->requestVALTAssetCatalog();
}

bool DownloadGlue::voicePackInstalled(std::string const& assetName) const
{
    return mVoice && mVoice->isPackInstalled(assetName);
}

void DownloadGlue::stopVoiceDownloads()
{
    if (mVoice) {
        mVoice->stopAllDownloads();
    }
}

// resumeDownloads starts the queue again, as does a Wi-Fi status after the device was locked.
void DownloadGlue::suspendVoiceDownloads()
{
    if (mVoice) {
        mVoice->suspendDownloadQueue();
    }
}

// ---------------------------------------------------------------- life cycle

void DownloadGlue::suspendCatalogueDownloads(std::string const& catalogPath)
{
    // The queue is told to stop before the state is written. An empty path skips the save but not
    // the suspension.
    mAssetManager->suspendDownloadQueue();
    if (catalogPath.empty()) {
        return;
    }
    JXOError error;
    if (!mAssetManager->saveLocalAssetCatalogStateToFileAtPath(catalogPath, &error)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "Error saving local catalog path: %s\n",
                              error.description().c_str());
    }
}

// The demo client is not resumed here because neither of the two suspend methods touches it.
void DownloadGlue::resumeDownloads()
{
    mAssetManager->resumeDownloadQueue();
    if (mVoice) {
        mVoice->resumeDownloadQueue();
    }
}

// ---------------------------------------------------------------- helpers

void DownloadGlue::resursiveSetFilesDoNotBackupPermissions(std::string const& folder)
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "Setting permissions for files in folder: %s\n",
                          folder.c_str());
    // Nothing to mark here: the walk only reports a folder it cannot read.
    std::error_code ec;
    // The error_code overloads report instead of throwing, and an error also ends the walk, so ec
    // has to be read after the loop to tell a failure from a finished walk.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    }
    if (ec) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "ERROR - %s\n", ec.message().c_str());
    }
}

// A missing file is no error: apart from the first log line nothing happens, and the caller is not
// told whether anything was removed.
void DownloadGlue::deletePartiallyDownloadedFileAtPath(std::string const& path)
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                          "[TarrowGameViewController] deletePartiallyDownloadedFileAtPath:%s\n", path.c_str());
    removeIfPresent(path, "Deleted corrupted file %s: %s\n", "Error deleting corrupted file %s: %s\n");
}

}  // namespace Shell
