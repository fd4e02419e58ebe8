#include "earlier_game/bridge/DeruzEzuvManager.h"

#include "earlier_game/bridge/DemoArchiveFiles.h"
#include "earlier_game/bridge/DemoSaveMerge.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/DeruzEzuvScreenLoader.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselConstants.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseFile.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_ZipFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/IO/ZipArchiveReader.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/FileWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Kessel {

namespace {

char const* const kTag = "DeruzEzuvManager";
char const* const kMusicRoot = "Tarrow";
char const* const kMusicFolder = "Music";
char const* const kExtraScripts = "VALT/Content/Script";
char const* const kAchievementImages = "/Textures/Achievements/";
unsigned const kFadeTransition = 1;

// The traces that mark the bridge's steps.
void log(char const* format, std::string const& text = std::string())
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, format, text.c_str());
}

// A file in the save's place that is no database is kept for whoever wants
// to look at it, never overwritten. Anything but a plain file (a folder, a
// link) stays where it is, and the write after this fails and aborts the
// start. The move goes the way writes go: from the user's folder down, never
// through a link.
void setAsideUnreadable(std::string const& path)
{
    std::error_code status;
    fs::file_status const entry = fs::symlink_status(path, status);
    if (status || !fs::exists(entry)) {
        return;
    }
    if (fs::is_symlink(entry)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "[DeruzEzuvManager] %s is a link; it is not followed or moved\n", path.c_str());
        return;
    }
    if (!fs::is_regular_file(entry)) {
        return;
    }
    std::string const aside = Ostra::DatabaseFile::unusedAsidePath(path);
    std::string error;
    if (!Platform::renameEntry(path, aside, &error)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "[DeruzEzuvManager] %s is not a database and cannot be moved aside: %s\n", path.c_str(),
                              error.c_str());
        return;
    }
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "[DeruzEzuvManager] %s is not a database; moved to %s\n",
                          path.c_str(), aside.c_str());
}

// The archive's database: looked up as the archive source serves
// "/Data/deruz-ezuv.db", the name as it is, then under the base path. False
// with `error` set when it is missing, does not read whole or is no database.
bool readArchiveDatabase(Ostra::ZipArchiveReader& reader, std::string& bytes, std::string& error)
{
    std::string const databaseEntry = DeruzEzuvManager::kArchiveDatabaseEntry;
    std::string const topEntry = databaseEntry.substr(std::strlen(DeruzEzuvManager::kArchiveBasePath));
    std::vector<std::string> const names = reader.getFilenames();
    bool const atTop = std::binary_search(names.begin(), names.end(), topEntry);
    if (!DemoArchiveFiles::read(reader, atTop ? topEntry : databaseEntry, bytes, error)) {
        return false;
    }
    if (!Ostra::DatabaseFile::hasHeader(bytes)) {
        error = "the archive's " + databaseEntry + " is not a database";
        return false;
    }
    return true;
}

// Reads the sound list the earlier game names into `text`; the buffer is the
// caller's (new[]). The archive and folder sources answer inside readFile.
class SoundListRead : public Ostra::Callback {
public:
    explicit SoundListRead(std::string& text) : mText(text) {}
    void invoke(void* data) override
    {
        auto* read = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
        if (read->buffer) {
            mText.assign(read->buffer, read->length);
            delete[] read->buffer;
        }
    }

private:
    std::string& mText;
};

}  // namespace

char const* const DeruzEzuvManager::kArchiveFolder = "VALT";
char const* const DeruzEzuvManager::kArchiveFileName = "DeruzEzuvContent-Final.zip";
char const* const DeruzEzuvManager::kArchiveBasePath = "Content/";
char const* const DeruzEzuvManager::kDemoDatabaseFile = "deruz-ezuv.db";
char const* const DeruzEzuvManager::kArchiveDatabaseEntry = "Content/Data/deruz-ezuv.db";
char const* const DeruzEzuvManager::kTextureSettings = "/Data/textureSettings.xml";
char const* const DeruzEzuvManager::kTextTable = "/Script/KS.txt";
char const* const DeruzEzuvManager::kMusicTrackPrefix = "/Audio/Music/";

// ---------------------------------------------------------------- forwarder

DeruzEzuvMessageForwarder::DeruzEzuvMessageForwarder(DeruzEzuvManager& manager)
    : Ostra::MessageReceiver(kCategoryMask), mManager(manager)
{
}

bool DeruzEzuvMessageForwarder::messageRx(Ostra::Message const& message)
{
    // The bridge may delete this forwarder inside the call: return its answer only.
    return mManager.messageRx(message);
}

// ---------------------------------------------------------------- life

DeruzEzuvManager::DeruzEzuvManager(std::string const& libraryFolder, std::string const& gameDatabase,
                                   int gameDatabaseKey)
    : mLibraryFolder(libraryFolder),
      mGameDatabase(gameDatabase),
      mGameDatabaseKey(gameDatabaseKey),
      mDesiredLanguage(-1),
      mDeviceLanguageCode("en"),
      mGameSoundOn(true),
      mGameMusicOn(true),
      mRunning(false),
      mDemoDatabaseWasLoaded(false),
      mDemoDatabaseOpen(false),
      mDelegate(nullptr)
{
}

DeruzEzuvManager::~DeruzEzuvManager() { _undoStart(); }

std::string DeruzEzuvManager::archivePath() const
{
    return Ostra::StringHelper::appendPath(Ostra::StringHelper::appendPath(mLibraryFolder, kArchiveFolder),
                                           kArchiveFileName);
}

std::string DeruzEzuvManager::demoDatabasePath() const
{
    return Ostra::StringHelper::appendPath(mLibraryFolder, kDemoDatabaseFile);
}

std::string DeruzEzuvManager::musicFolder() const
{
    return Ostra::StringHelper::appendPath(Ostra::StringHelper::appendPath(mLibraryFolder, kMusicRoot), kMusicFolder);
}

std::string DeruzEzuvManager::musicDestinationFor(std::string const& trackName) const
{
    size_t const prefix = std::strlen(kMusicTrackPrefix);
    if (trackName.compare(0, prefix, kMusicTrackPrefix) != 0) {
        return std::string();
    }
    std::string const rest = trackName.substr(prefix);
    if (!DemoArchiveFiles::isSafeRelativeName(rest)) {
        return std::string();
    }
    return Ostra::StringHelper::appendPath(musicFolder(), rest);
}

void DeruzEzuvManager::updateAudioPreferences(bool soundOn, bool musicOn)
{
    mGameSoundOn = soundOn;
    mGameMusicOn = musicOn;
}

// ---------------------------------------------------------------- messages

bool DeruzEzuvManager::messageRx(Ostra::Message const& message)
{
    switch (message.mID) {
    case MID_ShowAds:
        if (mDelegate) {
            mDelegate->showAds();
        }
        return true;
    case MID_HideAds:
        if (mDelegate) {
            mDelegate->hideAds();
        }
        return true;
    case MID_TerminateDeruzEzuv:
        log("[DeruzEzuvManager] MID_TerminateDeruzEzuv\n");
        pushEmptyScreen();
        return true;
    case MID_NotifySoundManagerInitialized:
        log("[DeruzEzuvManager] MID_NotifySoundManagerInitialized\n");
        initMusic(message.mProperties.stringForKey("SoundConfigPath"));
        return true;
    case MID_DemoDatabaseReady:
        finishStartingGameDemo();
        return true;
    case MID_DemoUnloaded:
        stopGameDemo();
        return true;
    case GameSettings::kLanguageChangedMessage:
        // The texts follow the demo's language change before any screen is
        // built again; the screens and notices hear the message too.
        if (mRunning && message.mCategory == GameSettings::kMessageCategory) {
            log("[DeruzEzuvManager] language changed to %s\n",
                Ostra::TextManager::languageToString(Ostra::TextManager::mCurrentLanguage));
            _loadLocalizationScript();
        }
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- start

void DeruzEzuvManager::loadDeruzEzuv()
{
    log("[DeruzEzuvManager] loadDeruzEzuv\n");
    // The forwarder exists before anything can broadcast 99.
    if (!mForwarder) {
        mForwarder.reset(new DeruzEzuvMessageForwarder(*this));
    }
    _startGameDemo();
}

void DeruzEzuvManager::_startGameDemo()
{
    log("[DeruzEzuvManager] startDemo\n");
    GameSettings::deruzEzuvMode = true;
    mDemoDatabaseWasLoaded = false;
    std::string const archive = archivePath();
    Ostra::ZipArchiveReader reader(archive);
    if (!reader.isOpen()) {
        _abortStart("the demo archive " + archive + " is missing or not a zip");
        return;
    }
    mRunning = true;
    mZipHandler.reset(new Ostra::FH_ZipFileSystem(archive, kArchiveBasePath));
    Ostra::FileManager::getInstancePtr()->addFileHandler(kArchivePriority, mZipHandler.get());

    // The player's demo save carries over from one visit to the next; the
    // archive's database seeds a first start (or replaces a file that is not a
    // database at all, kept beside it under a dated name), and what a newer
    // archive's database adds is merged into a kept save once it is open.
    std::string const destination = demoDatabasePath();
    std::string bytes;
    std::string error;
    bool const keep = Ostra::DatabaseFile::fileHasHeader(destination);
    if (!keep) {
        setAsideUnreadable(destination);
    }
    bool const read = readArchiveDatabase(reader, bytes, error);
    if (keep) {
        log("[DeruzEzuvManager] keeping the demo save %s\n", destination);
        if (read) {
            mArchiveDatabase.swap(bytes);
        } else {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                                  "[DeruzEzuvManager] the kept save is not compared with the archive: %s\n",
                                  error.c_str());
        }
        _databaseReady();
        return;
    }
    if (!read) {
        _abortStart(error);
        return;
    }
    if (!DemoArchiveFiles::writeFileAtomically(destination, bytes.data(), bytes.size(), error)) {
        _abortStart(error);
        return;
    }
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG,
                          "[DeruzEzuvManager] %s has been extracted from the zip archive (%d files remaining)\n",
                          destination.c_str(), 0);
    _databaseReady();
}

void DeruzEzuvManager::_databaseReady()
{
    if (!mDemoDatabaseWasLoaded) {
        mDemoDatabaseWasLoaded = true;
        Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, MID_DemoDatabaseReady));
    }
}

void DeruzEzuvManager::finishStartingGameDemo()
{
    if (!mRunning || mDemoDatabaseOpen) {
        return;
    }
    log("[DeruzEzuvManager] finishStartingGameDemo\n");
    // The demo's database first, under its own key; the newer game's is closed
    // (by its key) only once the demo's is known to be usable.
    if (!Ostra::DatabaseManager::openDatabase(demoDatabasePath(), DB::kSaveDatabaseKey)) {
        _abortStart("the demo database " + demoDatabasePath() + " does not open");
        return;
    }
    mDemoDatabaseOpen = true;
    // A kept save takes in what a newer archive brings before anything reads
    // it; a merge that fails leaves the save as it was and the demo runs on it.
    if (!mArchiveDatabase.empty()) {
        DemoSaveMerge::mergeArchiveDatabase(DB::kSaveDatabaseKey, mArchiveDatabase);
        std::string().swap(mArchiveDatabase);
    }
    Ostra::DatabaseManager::closeDatabase(mGameDatabaseKey);
    // The demo's achievements are its own; the newer game's store comes back
    // when the shell takes over again.
    Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
    achievements->setImagePath(kAchievementImages);
    achievements->loadAchievements(DB::kSaveDatabaseKey, DB::Achievements::TABLE);

    Ostra::TextureManager::getManager()->loadTextureSettings(kTextureSettings);
    _initLocalization();

    mScreenLoader.reset(new DeruzEzuvScreenLoader());
    mScreenLoaderCallback = Ostra::makeCallback(mScreenLoader.get(), &DeruzEzuvScreenLoader::screenFromName);
    Ostra::ScreenManager::addScreenLoader(mScreenLoaderCallback, kScreenLoaderPriority);

    Ostra::ScreenManager::popAllScreens();
    Ostra::PropertyList first;
    first.setValueForKey("FirstLoad", Ostra::Property(1));
    Ostra::ScreenManager::pushScreen(SCREEN_MAIN_MENU, first);
    Ostra::ScreenManager::commitScreenChanges();
}

void DeruzEzuvManager::_abortStart(std::string const& reason)
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "[DeruzEzuvManager] the demo cannot start: %s\n",
                          reason.c_str());
    _undoStart();
    if (mDelegate) {
        mDelegate->deruzEzuvStartFailed(reason);
    }
}

void DeruzEzuvManager::_undoStart()
{
    GameSettings::deruzEzuvMode = false;
    mRunning = false;
    std::string().swap(mArchiveDatabase);
    if (mZipHandler) {
        Ostra::FileManager::getInstancePtr()->removeFileHandler(mZipHandler.get());
        mZipHandler.reset();
    }
    if (mScreenLoaderCallback.get()) {
        Ostra::ScreenManager::removeScreenLoader(mScreenLoaderCallback);
        mScreenLoaderCallback = Ostra::SharedPtr<Ostra::Callback>();
    }
    mScreenLoader.reset();
    if (mDemoDatabaseOpen) {
        Ostra::DatabaseManager::closeDatabase(DB::kSaveDatabaseKey);
        mDemoDatabaseOpen = false;
    }
    // May be the receiver delivering the message that got us here: it touches
    // nothing of itself after this call returns.
    mForwarder.reset();
}

void DeruzEzuvManager::_initLocalization()
{
    Ostra::Language language;
    if (mDesiredLanguage < 0) {
        language = Ostra::TextManager::CountryInfoToLanguage(mDeviceLanguageCode);
    } else {
        language = static_cast<Ostra::Language>(mDesiredLanguage);
        if (!GameSettings::languageIsSupported(language)) {
            language = Ostra::LANGUAGE_ENGLISH_NTSC;
        }
    }
    Ostra::TextManager::mCurrentLanguage = language;
    _loadLocalizationScript();
}

void DeruzEzuvManager::_loadLocalizationScript()
{
    std::vector<Ostra::Language> languages{Ostra::TextManager::mCurrentLanguage};
    Ostra::TextManager::mDictionary.clear();
    Ostra::TextManager::loadScriptFromTSV(kTextTable, languages);
    // The downloaded text tables, by content name so that the archive's
    // copies win; in name order so that every start ends the same way.
    std::string const folder = Ostra::StringHelper::appendPath(mLibraryFolder, kExtraScripts);
    std::vector<std::string> tables;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && it->path().extension() == ".txt") {
            std::string const relative = fs::relative(it->path(), folder, typeError).generic_string();
            if (!typeError && DemoArchiveFiles::isSafeRelativeName(relative)) {
                tables.push_back(relative);
            }
        }
    }
    std::sort(tables.begin(), tables.end());
    for (std::string const& relative : tables) {
        log("loading additional script: %s\n", relative);
        Ostra::TextManager::loadScriptFromTSV("/Script/" + relative, languages);
    }
}

// ---------------------------------------------------------------- music

void DeruzEzuvManager::initMusic(std::string const& soundListPath)
{
    std::string text;
    if (!soundListPath.empty()) {
        Ostra::FileManager::getInstancePtr()->readFile(
            soundListPath, Ostra::SharedPtr<Ostra::Callback>(new SoundListRead(text)), Ostra::PropertyList());
    }
    Ostra::XMLDocument list(text.data(), text.size(), "SoundList");
    if (list.isLoaded() && mRunning) {
        std::vector<std::string> tracks;
        xmlNode* root = list.getRootNode();
        for (xmlNode* music = root->children; music; music = music->next) {
            if (music->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<char const*>(music->name), "Music")) {
                continue;
            }
            for (xmlNode* group = music->children; group; group = group->next) {
                if (group->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<char const*>(group->name), "Group")) {
                    continue;
                }
                for (xmlNode* track = group->children; track; track = track->next) {
                    std::string name;
                    if (track->type == XML_ELEMENT_NODE &&
                        !std::strcmp(reinterpret_cast<char const*>(track->name), "Track") &&
                        Ostra::XML::getAttributeText(track, "filename", name)) {
                        tracks.push_back(name);
                    }
                }
            }
        }
        // From the user's folder down: a link planted at Tarrow or Music is refused, not followed.
        std::string folderError;
        if (!Platform::makeFolders(musicFolder(), &folderError)) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "[DeruzEzuvManager] %s\n", folderError.c_str());
        }
        Ostra::ZipArchiveReader reader(archivePath());
        int remaining = int(tracks.size());
        for (std::string const& track : tracks) {
            --remaining;
            std::string const destination = musicDestinationFor(track);
            if (destination.empty()) {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                                      "[DeruzEzuvManager] music track %s is not a safe name; skipped\n", track.c_str());
                continue;
            }
            if (!Platform::makeFolders(fs::path(destination).parent_path().string(), &folderError)) {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "[DeruzEzuvManager] %s\n", folderError.c_str());
                continue;
            }
            std::string const entry = "Content" + track;
            std::string error;
            if (!DemoArchiveFiles::extract(reader, entry, destination, error)) {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "[DeruzEzuvManager] %s\n", error.c_str());
                continue;
            }
            // The archive source lists the track under its entry name; the
            // music streams from the extracted file instead.
            Ostra::SoundManager::getInstancePtr()->modifyMusicFilePath(entry, destination);
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG,
                                  "[DeruzEzuvManager] %s has been extracted from the zip archive (%d files remaining)\n",
                                  destination.c_str(), remaining);
        }
    }
    _applyAudioPreferences();
}

void DeruzEzuvManager::_applyAudioPreferences()
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    if (!mGameMusicOn) {
        sound->setMusicVolume(0.0f);
        GameSettings::musicOn = false;
    }
    if (!mGameSoundOn) {
        sound->setSoundVolume(0.0f);
        GameSettings::soundOn = false;
    }
}

// ---------------------------------------------------------------- leaving

void DeruzEzuvManager::pushEmptyScreen()
{
    Ostra::ScreenManager::popAllScreens();
    Ostra::PropertyList unload;
    unload.setValueForKey("UnloadCharacters", Ostra::Property(1));
    Ostra::ScreenManager::pushScreen(SCREEN_GAME_TRANSITION, unload);
    Ostra::PropertyList fade;
    fade.setValueForKey(Ostra::Transition::tk_pauseLength,
                        Ostra::Property(KesselConstants::DEFAULT_TRANSITION_FADE_PAUSE_LENGTH));
    Ostra::ScreenManager::commitScreenChanges(kFadeTransition, KesselConstants::DEFAULT_TRANSITION_FADE_LENGTH, fade);
}

void DeruzEzuvManager::stopGameDemo()
{
    log("[DeruzEzuvManager] stopGameDemo\n");
    bool const wasRunning = mRunning;
    _undoStart();
    if (wasRunning && mDelegate) {
        mDelegate->unloadDeruzEzuv();
    }
}

void DeruzEzuvManager::suspended()
{
    Ostra::GameScreen* top = Ostra::ScreenManager::peekTop();
    if (mRunning && top && top->mName == SCREEN_PLAY) {
        Ostra::ScreenManager::pushScreen(SCREEN_MENU_OVERLAY);
        Ostra::ScreenManager::commitScreenChanges();
    }
}

}  // namespace Kessel
