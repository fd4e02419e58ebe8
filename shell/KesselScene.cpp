#include "KesselScene.h"

#include "earlier_game/bridge/DemoArchiveFiles.h"
#include "earlier_game/bridge/DeruzEzuvManager.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_AnimationTest.h"
#include "earlier_game/screens/Screen_MainMenu.h"
#include "game/progress/GameSettings.h"
#include "game/screens/LevelOutcome.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/FileWriter.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace Shell {

namespace {

// Frames the main menu stays on top, its first load over and no transition
// running, before a start level replaces it.
int const kSettledFrames = 2;

// The whole of a content file, read through the engine's sources (which
// answer inside the call); false when no source has it.
bool readContent(std::string const& path, std::string& bytes)
{
    bool found = false;
    struct Reader {
        std::string& bytes;
        bool& found;
        void done(void* data)
        {
            auto* read = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
            if (read->buffer) {
                bytes.assign(read->buffer, read->length);
                found = true;
            }
            delete[] read->buffer;
        }
    } reader{bytes, found};
    Ostra::FileManager::getInstancePtr()->readFile(path, Ostra::makeCallback(&reader, &Reader::done),
                                                   Ostra::PropertyList(), Ostra::FileManager::PP_NO_TAGS);
    return found;
}

// The play screen's properties for a level file that no pack lists, as
// goPlayLevel would give them.
void pushPlayScreen(std::string const& level)
{
    Ostra::PropertyList properties;
    properties.setValueForKey("Level", Ostra::Property(level + ".png"));
    properties.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
    properties.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(Kessel::SCREEN_PLAY, properties);
    Ostra::PropertyList fade;
    Kessel::GameSettings::setStandardFadeProperties(fade);
    Ostra::ScreenManager::commitScreenChanges(1, 0.5f, fade);
}

bool listedInPacks(std::string const& level)
{
    std::string packName, facebookName, levelName;
    int packIndex = -1, levelIndex = -1, storyline = 0;
    bool isBonus = false, isSecret = false;
    return Kessel::GameSettings::packAndLevelInfoFromLevelFilename(level, packName, packIndex, facebookName, levelName,
                                                                   levelIndex, storyline, isBonus, isSecret, {});
}

}  // namespace

std::string KesselScene::sStartLevel;
bool KesselScene::sStartAnimationViewer = false;
char const* const KesselScene::kShippedArchive = "/Kessel/Demo/DeruzEzuvContent-Final.zip";

KesselScene::~KesselScene()
{
    if (mWatcher.get() && Ostra::ScreenManager::mPreUpdateCallback.get() == mWatcher.get()) {
        Ostra::ScreenManager::mPreUpdateCallback = Ostra::SharedPtr<Ostra::Callback>();
    }
}

std::string KesselScene::installedArchivePath(std::string const& userFolder)
{
    return Ostra::StringHelper::appendPath(
        Ostra::StringHelper::appendPath(userFolder, Kessel::DeruzEzuvManager::kArchiveFolder),
        Kessel::DeruzEzuvManager::kArchiveFileName);
}

bool KesselScene::installShippedArchive(std::string const& userFolder, std::string& error)
{
    std::string bytes;
    if (!readContent(kShippedArchive, bytes)) {
        error = std::string("the content tree has no ") + kShippedArchive;
        return false;
    }
    std::string const destination = installedArchivePath(userFolder);
    if (!Platform::makeFolders(std::filesystem::path(destination).parent_path().string(), &error)) {
        return false;
    }
    return Kessel::DemoArchiveFiles::writeFileAtomically(destination, bytes.data(), bytes.size(), error);
}

bool KesselScene::load()
{
    loadInterface();
    std::string error;
    if (!installShippedArchive(Tarrow::GameSettings::UserStoreBasePath, error)) {
        std::fprintf(stderr, "tarrow: the earlier game cannot start: %s\n", error.c_str());
        if (!sStartLevel.empty()) {
            Tarrow::LevelOutcome::failed(sStartLevel, error);
        }
        return false;
    }
    if (!sStartLevel.empty() || sStartAnimationViewer) {
        mWatcher = Ostra::makeCallback(this, &KesselScene::watchForMainMenu);
        Ostra::ScreenManager::mPreUpdateCallback = mWatcher;
    }
    // The hub's answer when the content is there: the newer game unloads
    // itself and its transition screen asks for the demo.
    Ostra::ScreenManager::popAllScreens();
    Ostra::PropertyList unload;
    unload.setValueForKey("UnloadCharacters", Ostra::Property(1));
    Ostra::ScreenManager::pushScreen(Tarrow::ST_GAME_TRANSITION, unload);
    return true;
}

bool KesselScene::finished() const
{
    return !sStartLevel.empty() && Tarrow::LevelOutcome::of(sStartLevel).result == Tarrow::LevelOutcome::Failed;
}

void KesselScene::watchForMainMenu(void*)
{
    if (mLevelStarted) {
        return;
    }
    // The level needs what the menu's first load brings in (atlases, fonts,
    // fluids, sounds).
    auto const* menu = dynamic_cast<Kessel::Screen_MainMenu const*>(Ostra::ScreenManager::peekTop());
    bool const settling = menu && menu->firstLoadFinished() && !Ostra::ScreenManager::isTransitioning();
    mSettledFrames = settling ? mSettledFrames + 1 : 0;
    if (mSettledFrames < kSettledFrames) {
        return;
    }
    mLevelStarted = true;
    if (sStartLevel.empty()) {
        Kessel::Screen_AnimationTest::openOverCurrent();
        return;
    }
    if (listedInPacks(sStartLevel)) {
        Kessel::GameSettings::goPlayLevel(sStartLevel, -1, {});
    } else {
        // A level file of no pack (a sample, a level being made) plays all the same.
        pushPlayScreen(sStartLevel);
    }
}

}  // namespace Shell
