/*
 * Moves the program from this game into the earlier game's demo and back again.
 * makeDeruzEzuvManager builds the bridge and its delegate first; loadDeruzEzuv then gives up this
 * game's message forwarder and starts the demo. The bridge comes back through DemoSwitch, whose
 * stop and failed-start calls both lead to unloadDeruzEzuv, where the game's state is rebuilt in a
 * fixed order. The flag deruzEzuvActive ties the two directions together: a start that fails
 * clears it before loadDeruzEzuv reports the outcome.
 */
#include "DemoSwitch.h"

#include "DemoRequestAnswers.h"
#include "DownloadGlue.h"
#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "PlayerNotice.h"
#include "ShellServices.h"

#include "game/progress/CloudMirror.h"
#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/Notifications.h"
#include "game/screens/Screen_GameTransition.h"
#include "game/screens/Screen_MainMenu.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"

namespace Shell {

namespace {

char const* const kLogTag = "TarrowGameViewController";
char const* const kTextureSettings = "/Tarrow/Data/textureSettings.xml";
char const* const kAtlases[] = {"/Tarrow/Textures/objects.imagelist", "/Tarrow/Textures/particles.imagelist",
                                "/Tarrow/Textures/goblins.imagelist"};
// "Something went wrong. Please try again later." (the log says what).
char const* const kStartFailedText = "ERROR_OCCURED";
char const* const kSaveLostText = "ERROR_OCCURED";
int const kBannerScreen = 3;  // the earlier game's menu asks for the banner

// Sent through the game's own forwarder class, so the start event goes out before the forwarder is
// deleted and the stop event after it has been made again.
void demoEvent(char const* action)
{
    Ostra::PropertyList event;
    event.setValueForKey("Event", Ostra::Property("game_action"));
    event.setValueForKey("context", Ostra::Property("deruz_ezuv"));
    event.setValueForKey("action", Ostra::Property(action));
    TarrowGameMessageForwarder::send(MID_LogAnalyticsEvent, event);
}

}  // namespace

void DemoSwitch::showAds() { mController.services()->showBanner(kBannerScreen); }

void DemoSwitch::hideAds() { mController.services()->hideBanner(); }

void DemoSwitch::unloadDeruzEzuv() { mController.unloadDeruzEzuv(); }

// May run while loadDeruzEzuv is still inside the bridge's start call. The notice comes after the
// unload because unloading pops all screens and would take the notice with them.
void DemoSwitch::deruzEzuvStartFailed(std::string const& reason)
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "The earlier game did not start: %s\n", reason.c_str());
    mController.unloadDeruzEzuv();
    showNotice(kStartFailedText);
}

void DemoSwitch::showNotice(char const* body)
{
    showPlayerNotice("WHOOPS", body);
}

// ---------------------------------------------------------------- the controller's part

void TarrowGameViewController::loadDeruzEzuv()
{
    // Without a bridge nothing is handed over: the flag, the forwarder and the language stay as
    // they are, and the services get the request.
    if (!deruzEzuvManager) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO,
                              "[TarrowGameViewController] didn't load Ruriz demo because DERUZEZUV is not defined\n");
        // Services that bring a demo of their own start it.
        mServices->loadDeruzEzuv();
        return;
    }
    demoEvent("start_demo");
    // Set before the bridge starts, since a failed start clears it during that call; setting it
    // afterwards would hide the failure.
    deruzEzuvActive = true;
    if (Tarrow::CloudMirror* mirror = cloudMirror()) {
        mirror->setDeruzEzuvActive(true);
    }
    // From here on the demo's own forwarder answers; this may be the bridge
    // delivering the request that got us here, and it touches nothing after.
    messageForwarder.reset();
    // The demo's own requests that the bridge leaves to the platform side.
    std::weak_ptr<ShellServices> const services = mServices;
    // Worked out once and copied into the function below, whereas the network status is asked
    // again on each connection request.
    bool const localContent = !DownloadGlue::isServiceConfigured(mOptions.assetServiceURL);
    mDemoAnswers.reset(new DemoRequestAnswers(
        *this,
        [services, localContent]() {
            // Only a weak pointer is held, so the answers do not keep the services alive. Once
            // they are gone, the answer is "not connected" unless the content is local.
            std::shared_ptr<ShellServices> const now = services.lock();
            return localContent || (now && now->internetConnectionStatus() != ShellServices::NotReachable);
        },
        deruzEzuvManager->archivePath()));
    deruzEzuvManager->updateAudioPreferences(Tarrow::GameSettings::soundOn, Tarrow::GameSettings::musicOn);
    // Kept for unloadDeruzEzuv, which compares it with the language the demo leaves behind.
    langBeforeDeruzEzuv = Ostra::TextManager::mCurrentLanguage;
    deruzEzuvManager->setOstraLanguage(langBeforeDeruzEzuv);
    deruzEzuvManager->loadDeruzEzuv();
    // The hand-over screen frees this game's resources only on this answer; a
    // failed start has already brought the menus back (deruzEzuvStartFailed).
    Ostra::Message answer(16, Tarrow::Screen_GameTransition::kDemoStartedMessage);
    // By now the flag tells how the start went: still true means started, 1, while a failed start
    // has passed through unloadDeruzEzuv and gives 0.
    answer.mProperties.setValueForKey("started", Ostra::Property(deruzEzuvActive ? 1 : 0));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(answer);
}

void TarrowGameViewController::unloadDeruzEzuv()
{
    Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_INFO, "[TarrowGameViewController] unloadDeruzEzuv\n");
    deruzEzuvActive = false;
    // The demo's answers are removed before the game's forwarder returns, so the two do not both
    // answer the same requests.
    mDemoAnswers.reset();
    if (Tarrow::CloudMirror* mirror = cloudMirror()) {
        mirror->setDeruzEzuvActive(false);
    }
    // A forwarder that already exists is kept, so its state survives an unload that finds nothing
    // to replace.
    if (!messageForwarder) {
        messageForwarder.reset(new TarrowGameMessageForwarder(*this));
    }

    // The save database under its own key, whatever held the key meanwhile.
    Tarrow::GameSettings::UserStoreBasePath = mOptions.libraryDir;
    // Closed first so that the key is free for the game's own database.
    Ostra::DatabaseManager::closeDatabase(Tarrow::DB::kSaveDatabaseKey);
    // A failure does not end the unload: the remaining steps still run so that the player gets the
    // menus back, and the result is kept for the notice near the end.
    bool const saveOpen = Ostra::DatabaseManager::openDatabase(userDatabasePath, Tarrow::DB::kSaveDatabaseKey);
    if (!saveOpen) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR,
                              "The save database %s could not be opened again; progress is not saved\n",
                              userDatabasePath.c_str());
    }

    // Restored before the texts are loaded further down, so that they are loaded with the player's
    // language current. The announcement and the settings call are skipped when the demo left the
    // language alone.
    if (langBeforeDeruzEzuv != Ostra::TextManager::mCurrentLanguage) {
        Ostra::TextManager::mCurrentLanguage = static_cast<Ostra::Language>(langBeforeDeruzEzuv);
        TarrowGameMessageForwarder::send(MID_LanguageChanged);
        Tarrow::GameSettings::setLanguageInDB();
    }
    loadLocalizationScript();
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    textures->loadTextureSettings(kTextureSettings);
    Tarrow::GameSettings::reloadGameFonts();
    // The demo loaded its own achievements into the store.
    _loadAchievementStore();
    Tarrow::Screen_MainMenu::_loadAchievements(nullptr);
    Tarrow::NotificationSingleton::getInstancePtr()->registerForSubtitles();
    // The empty callback means nobody is told when an atlas has been reloaded.
    for (char const* atlas : kAtlases) {
        textures->reloadTextureAtlas(atlas, Ostra::SharedPtr<Ostra::Callback>());
    }

    // Clears whatever screens the demo or the hand-over left, so the two pushed below start from
    // an empty stack. The world select is pushed last and so lies above the menu backdrop.
    Ostra::ScreenManager::popAllScreens();
    Tarrow::GameSettings::reinitializeSoundManager();
    Ostra::ScreenManager::pushScreen(Tarrow::ST_MENU_BACKGROUND);
    Ostra::ScreenManager::pushScreen(Tarrow::ST_WORLD_SELECT);
    Ostra::ScreenManager::commitScreenChanges();
    // Held back until the new screens are committed; shown earlier, it would have been popped with
    // the old ones.
    if (!saveOpen) {
        DemoSwitch::showNotice(kSaveLostText);
    }
    demoEvent("stop_demo");
}

// The services are told even when there is no bridge, because they may be running a demo of their
// own.
void TarrowGameViewController::deruzEzuvSuspended()
{
    if (deruzEzuvManager) {
        deruzEzuvManager->suspended();
    }
    mServices->demoSuspended();
}

// Must run before loadDeruzEzuv if the bridge is to be used. The bridge receives the delegate as a
// raw pointer while mDemoSwitch keeps ownership, so the delegate has to live as long as the bridge
// may call it.
void TarrowGameViewController::makeDeruzEzuvManager()
{
    mDemoSwitch.reset(new DemoSwitch(*this));
    deruzEzuvManager.reset(
        new Kessel::DeruzEzuvManager(mOptions.libraryDir, userDatabasePath, Tarrow::DB::kSaveDatabaseKey));
    deruzEzuvManager->setDelegate(mDemoSwitch.get());
    deruzEzuvManager->setDevicePreferredLanguage(mOptions.preferredLanguage);
}

}  // namespace Shell
