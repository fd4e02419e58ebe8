/*
 * Registers, loads and plays grouped sounds, single sound files and streamed music through the
 * audio kit. init starts the kit or adopts one started early, then reads an XML list whose entries
 * pass through a file check into live and missing lists. A request for a sound that is not loaded
 * queues its callback, reads the file and hands a new SoundEffectInstance to the waiting
 * callbacks. Decoding may happen ahead on a worker, and kept groups hold decoded sounds for reuse.
 * Music runs separately as one stream at a time.
 */
#include "Ostra/Sound/SoundManager.h"

#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace Ostra {

namespace {

char const* const kTag = "Ostra";

// The oldest kit whose calls behave as this manager relies on.
unsigned int const kRequiredAudioKitVersion = 0x00010000u;
int const kMaxChannels = 64;

// Property keys that travel with file requests.
char const* const kKeyGroup = "group";
char const* const kKeyLoop = "loop";
char const* const kKeyBaseVolume = "base_vol";
char const* const kKeyLoadNow = "load_now";
char const* const kKeyIsMusic = "is_music";
char const* const kKeyIsVoice = "is_vo";
char const* const kKeyIsStream = "is_stream";
char const* const kKeyId = "id";
char const* const kKeyFilename = "filename";
// Marks a read whose path has the language folder inserted. _retryUnlocalised removes the mark, so
// a file is tried at most once more without that folder.
char const* const kKeyIsLocTest = "is_loc_test";
char const* const kKeyVolume = "vol";
char const* const kKeyPitch = "pitch";

char const* errorText(Platform::AudioResult result)
{
    return Platform::audioErrorString(static_cast<int>(result));
}

using XML::isElement;

bool hasAttribute(xmlNode* node, char const* name)
{
    // Tests presence and not the value, so an attribute set to "false" counts as there.
    return xmlHasProp(node, reinterpret_cast<xmlChar const*>(name)) != nullptr;
}


bool parseIntAttribute(xmlNode* node, char const* name, int& out)
{
    std::string text;
    // The output stays as it was when the attribute is missing or does not begin with a number.
    // Text after the number is ignored: "12abc" reads as 12.
    return XML::getAttributeText(node, name, text) && std::sscanf(text.c_str(), "%d", &out) == 1;
}

float floatValueOfAttribute(xmlNode* node, char const* name, float fallback)
{
    std::string text;
    float value = fallback;
    if (XML::getAttributeText(node, name, text) && std::sscanf(text.c_str(), "%f", &value) != 1) {
        value = fallback;
    }
    return value;
}

// Volume setters store min(v, 1) for v > 0 and 0 otherwise, NaN included.
float clampedVolume(float volume)
{
    if (volume > 0.0f) {
        return volume < 1.0f ? volume : 1.0f;
    }
    return 0.0f;
}

}  // namespace

SoundManager* SoundManager::sInstance = nullptr;

SoundManager* SoundManager::getInstancePtr()
{
    // Created on first use and not started: until init has run there is no kit and no channel
    // group. A call after teardown makes a new manager in that same state.
    if (!sInstance) {
        sInstance = new SoundManager();
    }
    return sInstance;
}

void SoundManager::teardown()
{
    delete sInstance;
    sInstance = nullptr;
}

SoundManager::SoundManager()
    : mSoundEnabled(true),
      mVoiceEnabled(true),
      mSoundVolume(1.0f),
      mVoiceVolume(1.0f),
      mMusicVolume(0.3f),
      mSystem(nullptr),
      mSfxGroup(nullptr),
      mVoiceGroup(nullptr),
      mMusicGroup(nullptr),
      mMusicStream(nullptr),
      mCurrentMusicGroup(-1)
{
    // There are no channel groups yet, so these calls just store the values.
    setSoundVolume(1.0f);
    setVoiceVolume(1.0f);
    setMusicVolume(0.3f);
}

SoundManager::AheadSound::~AheadSound()
{
    // Holds a decoded sound that nobody has claimed. _loadSoundResource swaps the pointer out when
    // it takes the sound, which leaves nothing to release here.
    if (sound) {
        sound->release();
    }
}

SoundManager::~SoundManager()
{
    // The worker decodes into the audio system: it stops before the system goes.
    mDecodeAhead.reset();
    // The groups are stopped first so that their channels do not play on while the sounds under
    // them are released. Sounds, music stream and groups all go before the kit that made them is
    // closed.
    for (Platform::AudioChannelGroup* group : {mVoiceGroup, mSfxGroup, mMusicGroup}) {
        if (group) {
            group->stop();
        }
    }
    unloadAllSounds();
    if (mSystem) {
        stopMusic();
        for (Platform::AudioChannelGroup* group : {mVoiceGroup, mSfxGroup, mMusicGroup}) {
            if (group) {
                group->release();
            }
        }
        mVoiceGroup = mSfxGroup = mMusicGroup = nullptr;
        mSystem->close();
        mSystem->release();
        mSystem = nullptr;
    }
}

// ---------------------------------------------------------------- start-up

// The kit and worker decodeAheadOfInit starts before any manager exists.
struct SoundManager::EarlyAudio {
    Platform::AudioSystem* system = nullptr;
    unsigned int sampleRate = 0;
    std::unique_ptr<DecodeAhead<AheadSound>> decoder;
    std::vector<std::string> paths;  // what was handed to the decoder
    bool failed = false;             // the kit would not start: no retry per file

    // The sounds first (each frees itself), then the kit.
    void release()
    {
        decoder.reset();
        paths.clear();
        failed = false;
        if (system) {
            system->close();
            system->release();
            system = nullptr;
        }
    }
    ~EarlyAudio() { release(); }
};

SoundManager::EarlyAudio& SoundManager::_earlyAudio()
{
    // Exists independently of any manager, so files can be decoded before getInstancePtr is first
    // called. init takes the contents over; whatever is left at program exit is released by the
    // destructor.
    static EarlyAudio early;
    return early;
}

bool SoundManager::_startSystem(Platform::AudioSystem*& system, unsigned int sampleRate)
{
    // When this returns false, the kit may still have been created, as after a version or init
    // failure. The pointer is then set, and the kit still has to be released. A failed create
    // leaves it null.
    Platform::AudioResult result = Platform::AudioSystem::create(&system);
    if (result != Platform::AudioResult::Ok) {
        Logger::printf(kTag, Logger::SV_ERROR, "ERROR creating audio sound system! [%s]\n", errorText(result));
        system = nullptr;
        return false;
    }
    unsigned int version = 0;
    system->getVersion(&version);
    if (version < kRequiredAudioKitVersion) {
        Logger::printf(kTag, Logger::SV_ERROR,
                       "ERROR You are using an old version of the audio kit %08x.  This program requires %08x\n", version,
                       kRequiredAudioKitVersion);
        return false;
    }
    // The mixer runs at the caller's rate; setting it before the kit starts is
    // what makes the request take effect here.
    Platform::AudioInitOptions options;
    options.sampleRate = static_cast<int>(sampleRate);
    // kMaxChannels bounds the channels the kit mixes, for all groups together.
    result = system->init(kMaxChannels, &options);
    if (result != Platform::AudioResult::Ok) {
        Logger::printf(kTag, Logger::SV_ERROR, "ERROR initializing audio sound system! [%s]\n", errorText(result));
        return false;
    }
    return true;
}

DecodeAhead<SoundManager::AheadSound>* SoundManager::_makeDecoder(Platform::AudioSystem* system)
{
    // The function holds the bare kit pointer, so the decoder must be destroyed before the kit is
    // released. Sounds are decoded without looping because the worker does not know how they will
    // be used; _loadSoundResource sets the mode later. A failed decoding gives an AheadSound with
    // a null sound, and the loader then decodes the bytes itself. The caller owns the returned
    // decoder.
    return new DecodeAhead<AheadSound>([system](std::vector<unsigned char> const& bytes) {
        std::unique_ptr<AheadSound> decoded(new AheadSound);
        if (system->createSound(bytes.data(), bytes.size(), Platform::AudioLoopMode::Off, &decoded->sound) !=
            Platform::AudioResult::Ok) {
            decoded->sound = nullptr;
        }
        return decoded;
    });
}

void SoundManager::decodeAheadOfInit(std::string const& path, unsigned char const* bytes, size_t size,
                                     unsigned int sampleRate)
{
    // An empty file is dropped before it could start the kit.
    if (!bytes || size == 0) {
        return;
    }
    // With a running manager the file goes to that manager's decoder. The path is noted so that
    // holdsDecodedAheadOfInit and dropDecodedAheadOfInit can tell it from sounds decoded for kept
    // groups.
    if (sInstance && sInstance->mDecodeAhead) {
        sInstance->mDecodeAhead->start(path, bytes, size);
        sInstance->mDecodedAheadOfInit.push_back(path);
        return;
    }
    EarlyAudio& early = _earlyAudio();
    if (early.failed) {
        return;
    }
    // The first file starts the kit and fixes its rate. If that fails, the half-made kit is
    // released and the failure remembered, so later files return early above.
    if (!early.system) {
        Platform::AudioSystem* system = nullptr;
        if (!_startSystem(system, sampleRate)) {
            if (system) {
                system->release();
            }
            early.failed = true;
            return;
        }
        early.system = system;
        early.sampleRate = sampleRate;
        early.decoder.reset(_makeDecoder(system));
    }
    // After a start at 44100, a file offered for 48000 is ignored and will be decoded when it is
    // loaded.
    if (sampleRate != early.sampleRate) {
        return;  // the kit decodes for the rate it was started at
    }
    early.decoder->start(path, bytes, size);
    early.paths.push_back(path);
}

bool SoundManager::holdsDecodedAheadOfInit(std::string const& path)
{
    EarlyAudio& early = _earlyAudio();
    // Before init the early decoder answers. Afterwards a path counts if it was handed in through
    // decodeAheadOfInit and its decoding is still held.
    if (early.decoder) {
        return early.decoder->holds(path);
    }
    if (!sInstance || !sInstance->mDecodeAhead) {
        return false;
    }
    std::vector<std::string> const& paths = sInstance->mDecodedAheadOfInit;
    return std::find(paths.begin(), paths.end(), path) != paths.end() && sInstance->mDecodeAhead->holds(path);
}

void SoundManager::dropDecodedAheadOfInit()
{
    // Sounds can wait in either place, before or after init has taken them over, so both are
    // emptied. A kit that init has not adopted is closed here too.
    _earlyAudio().release();
    if (!sInstance) {
        return;
    }
    if (sInstance->mDecodeAhead) {
        for (std::string const& path : sInstance->mDecodedAheadOfInit) {
            sInstance->mDecodeAhead->take(path, nullptr, 0);  // no bytes match: the sound is released
        }
    }
    sInstance->mDecodedAheadOfInit.clear();
}

void SoundManager::init(std::string& path, unsigned int sampleRate)
{
    EarlyAudio& early = _earlyAudio();
    // An early kit is of use only at the rate now asked for. At another rate it is closed together
    // with its decoded sounds, and a new one is started.
    if (early.system && early.sampleRate == sampleRate) {
        // The kit started ahead, with what its worker decoded meanwhile.
        mSystem = early.system;
        // Cleared before early.release(), which would otherwise close the kit the manager has just
        // taken over.
        early.system = nullptr;
        mDecodeAhead = std::move(early.decoder);
        mDecodedAheadOfInit.swap(early.paths);
        early.release();
    } else {
        early.release();
        if (!_startSystem(mSystem, sampleRate)) {
            return;
        }
        mDecodeAhead.reset(_makeDecoder(mSystem));
    }
    Platform::AudioResult result = Platform::AudioResult::Ok;
    int rate = 0, outChannels = 0, inChannels = 0, bits = 0;
    Platform::AudioSampleFormat format = Platform::AudioSampleFormat::Float32;
    Platform::AudioResampler resampler = Platform::AudioResampler::Linear;
    // Asked for the log alone; the values are not used further on.
    mSystem->getSoftwareFormat(&rate, &format, &outChannels, &inChannels, &resampler, &bits);
    Logger::printf(kTag, Logger::SV_DEBUG,
                   "sampleRate[%d]  format[%d]  outChannels[%d] inputChannels[%d] resampleMethod[%d] bits[%d]\n", rate,
                   static_cast<int>(format), outChannels, inChannels, static_cast<int>(resampler), bits);

    struct GroupSlot {
        char const* name;
        char const* failure;
        Platform::AudioChannelGroup** field;
    };
    // Each row pairs a group's name and error text with the member to fill, so the loop below
    // handles the three alike. The text serves as a format string and must keep its one %s.
    GroupSlot const slots[] = {
        {"SFX", "ERROR creating channel group for SFX! [%s]\n", &mSfxGroup},
        {"VOICE", "ERROR creating channel group for VOICES! [%s]\n", &mVoiceGroup},
        {"MUSIC", "ERROR creating channel group for MUSIC! [%s]\n", &mMusicGroup},
    };
    // The first group that cannot be made ends init, and the sound list is then not read. Groups
    // made before it stay and are released by the destructor.
    for (GroupSlot const& slot : slots) {
        result = mSystem->createChannelGroup(slot.name, slot.field);
        if (result != Platform::AudioResult::Ok) {
            Logger::printf(kTag, Logger::SV_ERROR, slot.failure, errorText(result));
            *slot.field = nullptr;
            return;
        }
    }
    // Sounds and music become known when this callback runs, and then only as their own file
    // checks report back. Until then the groups are missing or empty, and requests for them do
    // nothing.
    FileManager::getInstancePtr()->readFile(path, makeCallback(this, &SoundManager::_readSoundList), PropertyList(),
                                            FileManager::PP_USE_TAGS);
}

void SoundManager::_readSoundList(void* data)
{
    FileManager::ReadFileCallbackParameters* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    xmlDoc* doc = nullptr;
    xmlNode* root = nullptr;
    root = XML::loadDocMemory(params->buffer, params->length, "SoundList", doc);
    // The callback owns the buffer and frees it as soon as the tree is built, before the test for
    // a usable root, so that a broken list does not leak it. Setting the pointer to null keeps the
    // caller from seeing freed memory.
    delete[] params->buffer;
    params->buffer = nullptr;
    if (!root) {
        return;
    }
    Logger::printf(kTag, Logger::SV_DEBUG, "SoundManager::init - filename:%s\n", params->path.c_str());

    for (xmlNode* node = root->children; node; node = node->next) {
        if (isElement(node, "Group")) {
            int id = 0;
            // A group without a readable id cannot be addressed; skip it.
            if (!parseIntAttribute(node, "id", id)) {
                continue;
            }
            // Looping needs a true value, while the three attributes below count by presence
            // alone: alwaysInMemory="false" still keeps the group loaded.
            bool loop = hasAttribute(node, "loop") && XML::parseBool(node, "loop");
            bool alwaysInMemory = hasAttribute(node, "alwaysInMemory");
            bool isMusic = hasAttribute(node, "isMusic");
            bool isVoice = hasAttribute(node, "isVO");
            for (xmlNode* sound = node->children; sound; sound = sound->next) {
                std::string filename;
                if (!isElement(sound, "Sound") || !XML::getAttributeText(sound, "filename", filename)) {
                    continue;
                }
                // A missing or unreadable volume counts as 1, the sound's own level.
                float volume = floatValueOfAttribute(sound, "volume", 1.0f);
                addSound(id, filename, loop, volume, alwaysInMemory, isMusic, isVoice);
            }
        } else if (isElement(node, "Music")) {
            for (xmlNode* group = node->children; group; group = group->next) {
                int id = 0;
                if (!isElement(group, "Group") || !parseIntAttribute(group, "id", id)) {
                    continue;
                }
                for (xmlNode* track = group->children; track; track = track->next) {
                    std::string filename;
                    if (isElement(track, "Track") && XML::getAttributeText(track, "filename", filename)) {
                        _addMusicTrack(id, filename);
                    }
                }
            }
        } else if (isElement(node, "FolderMappings")) {
            // Each mapping names the folder in which a language keeps its own takes. An unknown
            // language is skipped, and a later entry for the same language replaces the earlier
            // one.
            for (xmlNode* mapping = node->children; mapping; mapping = mapping->next) {
                std::string languageName, folder;
                if (!isElement(mapping, "Mapping")) {
                    continue;
                }
                XML::getAttributeText(mapping, "language", languageName);
                XML::getAttributeText(mapping, "folder", folder);
                Language language;
                if (!TextManager::stringToLanguage(languageName, language)) {
                    continue;
                }
                mFolderMappings[language] = folder;
                Logger::printf(kTag, Logger::SV_DEBUG,
                               "SoundManager::init - found mapping for language '%s' is folder '%s'\n",
                               TextManager::languageToString(language).c_str(), folder.c_str());
            }
        }
    }
    // The names were copied into strings on the way, so nothing registered above points into the
    // tree.
    xmlFreeDoc(doc);
    xmlCleanupMemory();
    mSoundEnabled = true;
}

void SoundManager::update(float /*dt*/)
{
    // The shell updates every frame, also those before the main menu's load
    // step starts the kit.
    if (mSystem) {
        mSystem->update();
    }
}

void SoundManager::setLocalizedFolderMapping(Language language, std::string const& folder)
{
    mFolderMappings[language] = folder;
}

std::string SoundManager::localizedFolderMapping(Language language) const
{
    std::map<Language, std::string>::const_iterator const mapping = mFolderMappings.find(language);
    return mapping == mFolderMappings.end() ? std::string() : mapping->second;
}

// ---------------------------------------------------------------- registering

void SoundManager::addSound(int group, std::string const& filename, bool loop, float volume, bool loadNow,
                            bool isMusic, bool isVoice)
{
    Logger::printf(kTag, Logger::SV_DEBUG, "SoundManager::addSound( %d, %s )\n", group, filename.c_str());
    // The bare index creates the group at once, even if none of its files turns out to exist. Its
    // sounds arrive later through _soundExists, so its count is 0 until then.
    mSoundGroups[static_cast<unsigned int>(group)];
    // Membership here makes freeGroup skip the group unless it is forced.
    if (loadNow) {
        mAlwaysInMemoryIds.insert(static_cast<unsigned int>(group));
    }
    // The settings travel with the file check and come back in _soundExists as its user data;
    // nothing about the sound is stored before that.
    PropertyList properties;
    properties.setValueForKey(kKeyGroup, Property(group));
    properties.setValueForKey(kKeyLoop, Property(loop ? 1 : 0));
    properties.setValueForKey(kKeyBaseVolume, Property(volume));
    properties.setValueForKey(kKeyLoadNow, Property(loadNow ? 1 : 0));
    properties.setValueForKey(kKeyIsMusic, Property(isMusic ? 1 : 0));
    properties.setValueForKey(kKeyIsVoice, Property(isVoice ? 1 : 0));
    FileManager::getInstancePtr()->fileExists(filename, makeCallback(this, &SoundManager::_soundExists), properties,
                                              FileManager::PP_USE_TAGS);
}

void SoundManager::_addMusicTrack(int group, std::string const& filename)
{
    PropertyList properties;
    properties.setValueForKey(kKeyGroup, Property(group));
    // Sends the result down the music branch of _soundExists, which sounds and tracks share.
    properties.setValueForKey(kKeyIsStream, Property(1));
    FileManager::getInstancePtr()->fileExists(filename, makeCallback(this, &SoundManager::_soundExists), properties,
                                              FileManager::PP_USE_TAGS);
}

void SoundManager::_soundExists(void* data)
{
    FileManager::FileExistsCallbackParameters* params = static_cast<FileManager::FileExistsCallbackParameters*>(data);
    PropertyList const& properties = params->userData;
    int group = properties.intForKey(kKeyGroup);

    if (properties.intForKey(kKeyIsStream) == 1) {
        MusicGroup& music = mMusicGroups[static_cast<unsigned int>(group)];
        // The kit opens streams itself, so keep the real path the source found.
        (params->exists ? music.live : music.missing).push_back(params->exists ? params->actualPath : params->path);
        return;
    }

    SoundInfo info;
    // An asset id is the position in the live list, so it follows the order in which the checks
    // report. Files that are absent go to the missing list with their settings, from where
    // refreshSound can bring them in once they have arrived.
    info.path = params->path;
    info.baseVolume = properties.floatForKey(kKeyBaseVolume, 1.0f);
    info.loop = properties.intForKey(kKeyLoop) == 1;
    info.music = properties.intForKey(kKeyIsMusic) == 1;
    info.voice = properties.intForKey(kKeyIsVoice) == 1;
    SoundGroup& soundGroup = mSoundGroups[static_cast<unsigned int>(group)];
    if (!params->exists) {
        soundGroup.missing.push_back(info);
        return;
    }
    soundGroup.live.push_back(info);
    if (properties.intForKey(kKeyLoadNow) == 1) {
        // The entry just appended is the last one, so its id is the size minus 1. No callback is
        // given: this load only fills the entry's resource.
        _loadSound(group, static_cast<int>(soundGroup.live.size()) - 1, SharedPtr<Callback>(), PropertyList());
    } else if (mKeptGroupIds.count(static_cast<unsigned int>(group))) {
        _decodeAhead(info);  // the group was marked before the sound list was read
    }
}

// ---------------------------------------------------------------- loading

bool SoundManager::_localisedPath(std::string const& path, std::string& out) const
{
    // The return value tells the caller whether a language folder was inserted, and so whether to
    // set kKeyIsLocTest. Without a mapping for the current language the path comes back unchanged.
    std::map<Language, std::string>::const_iterator mapping = mFolderMappings.find(TextManager::mCurrentLanguage);
    if (mapping == mFolderMappings.end()) {
        out = path;
        return false;
    }
    // The folder goes in just before the file name: "vo/hello.wav" with the folder "fr" becomes
    // "vo/fr/hello.wav".
    out = StringHelper::appendPath(StringHelper::getPath(path),
                                   StringHelper::appendPath(mapping->second, StringHelper::removePath(path)));
    return true;
}

SoundManager::SoundGroup* SoundManager::_findSoundGroup(int group)
{
    // Looks up without creating, unlike the index operator. Ids are cast to unsigned here just as
    // when they are stored, so a negative id finds the group it was registered under.
    std::map<unsigned int, SoundGroup>::iterator it = mSoundGroups.find(static_cast<unsigned int>(group));
    return it == mSoundGroups.end() ? nullptr : &it->second;
}

SoundManager::MusicGroup* SoundManager::_findMusicGroup(int group)
{
    std::map<unsigned int, MusicGroup>::iterator it = mMusicGroups.find(static_cast<unsigned int>(group));
    return it == mMusicGroups.end() ? nullptr : &it->second;
}

void SoundManager::_loadSound(int group, int asset, SharedPtr<Callback> callback, PropertyList const& userData)
{
    SoundGroup* soundGroup = _findSoundGroup(group);
    if (!soundGroup) {
        Logger::printf(kTag, Logger::SV_ERROR, "_loadSound ERROR - no such group: %d\n", group);
        return;
    }
    int count = static_cast<int>(soundGroup->live.size());
    // A bad group or asset is logged and the callback is not called, so a caller must not count on
    // an answer.
    if (asset < 0 || asset >= count) {
        Logger::printf(kTag, Logger::SV_ERROR, "_loadSound ERROR - assetID %d not within range [0,%d]\n", asset, count);
        return;
    }
    GroupAsset key(group, asset);
    // Asked before the insert, which would otherwise make each request look pending. Two requests
    // for group 3, asset 0 cause one read and two callbacks, each with an instance of its own.
    // Requests without a callback are queued too, because the entry is also what marks the read as
    // running.
    bool pending = mPendingGroupLoads.count(key) > 0;
    mPendingGroupLoads.insert(std::make_pair(key, GotSoundCallbackData{userData, callback}));
    if (pending) {
        return;  // the read in flight serves this request too
    }
    SoundInfo const& info = soundGroup->live[static_cast<size_t>(asset)];
    PropertyList properties;
    properties.setValueForKey(kKeyGroup, Property(group));
    properties.setValueForKey(kKeyId, Property(asset));
    properties.setValueForKey(kKeyLoop, Property(info.loop ? 1 : 0));
    properties.setValueForKey(kKeyFilename, Property(info.path));
    std::string toRead;
    if (_localisedPath(info.path, toRead)) {
        properties.setValueForKey(kKeyIsLocTest, Property(1));
    }
    FileManager::getInstancePtr()->readFile(toRead, makeCallback(this, &SoundManager::_addSoundFileRead), properties,
                                            FileManager::PP_USE_TAGS);
}

bool SoundManager::_retryUnlocalised(FileManager::ReadFileCallbackParameters const& params,
                                     SharedPtr<Callback> callback)
{
    // True means a second read has been started and the caller must return at once, since its
    // handler will run again for that read. There is no buffer to free then. With a buffer, or
    // without the mark, it returns false and the caller handles the result, missing file included.
    if (params.buffer || params.userData.intForKey(kKeyIsLocTest) != 1) {
        return false;
    }
    // The localised take is missing: read the path without its language folder.
    PropertyList properties = params.userData;
    // Without the mark a second failure is final. The other properties stay, so group, asset and
    // requested name survive the retry. For "vo/fr/hello.wav" the path read next is
    // "vo/hello.wav".
    properties.removeValueForKey(kKeyIsLocTest);
    std::string const unlocalised =
        StringHelper::appendPath(StringHelper::removeLastPathComponent(StringHelper::getPath(params.path)),
                                 StringHelper::removePath(params.path));
    FileManager::getInstancePtr()->readFile(unlocalised, callback, properties, FileManager::PP_USE_TAGS);
    return true;
}

SharedPtr<SoundResource> SoundManager::_loadSoundResource(FileManager::ReadFileCallbackParameters const& params,
                                                          bool loop, int keepForGroup)
{
    // Looks for the sound in three places: among the kept sounds, then in the decoder's finished
    // work, and last by decoding the bytes here. The read buffer is freed on each way out, so the
    // caller must not touch it afterwards. The returned resource is not null even on failure,
    // which keeps a broken file from being read again for each request.
    Platform::AudioLoopMode mode = loop ? Platform::AudioLoopMode::Normal : Platform::AudioLoopMode::Off;
    Platform::AudioSound* sound = nullptr;
    Platform::AudioResult result = Platform::AudioResult::NotInitialized;
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(params.buffer);
    // Looping is part of the key because the mode belongs to the sound itself: a looping and a
    // single use of the same file cannot share one.
    std::pair<std::string, bool> const key(params.path, loop);
    std::vector<unsigned char> kept;
    if (mSystem) {
        std::map<std::pair<std::string, bool>, KeptSound>::const_iterator const known = mKeptSounds.find(key);
        // The bytes are compared and not just the path, so a file replaced under the same name is
        // decoded anew. The sizes come first, since std::equal reads as many bytes as were kept.
        if (known != mKeptSounds.end() && known->second.bytes.size() == params.length &&
            std::equal(known->second.bytes.begin(), known->second.bytes.end(), bytes)) {
            delete[] params.buffer;
            Logger::printf(kTag, Logger::SV_DEBUG, "sound '%s' was kept decoded\n", params.path.c_str());
            return known->second.resource;
        }
        // The bytes go along so that the decoder can tell whether its sound was made from this
        // same content.
        std::unique_ptr<AheadSound> ahead =
            mDecodeAhead ? mDecodeAhead->take(params.path, bytes, params.length) : nullptr;
        if (ahead && ahead->sound) {
            Logger::printf(kTag, Logger::SV_DEBUG, "sound '%s' was decoded ahead\n", params.path.c_str());
            // Takes ownership: the AheadSound is left with null, so its destructor does not
            // release the sound now in use.
            std::swap(sound, ahead->sound);
            result = Platform::AudioResult::Ok;
        } else {
            result = mSystem->createSound(params.buffer, params.length, mode, &sound);
        }
        if (keepForGroup >= 0 && result == Platform::AudioResult::Ok) {
            // The copy has to be made before the buffer is deleted below. It is what later loads
            // are compared with.
            kept.assign(bytes, bytes + params.length);
        }
    }
    delete[] params.buffer;
    if (result != Platform::AudioResult::Ok) {
        // A missing or broken file must not silence its group: the resource holds
        // no sound, and its instances play nothing.
        Logger::printf(kTag, Logger::SV_ERROR, "ERROR loading sound {%s} -- [%s]\n", params.path.c_str(),
                       errorText(result));
        sound = nullptr;
    } else {
        // A sound decoded ahead was made without looping, so the mode is set here for both
        // origins.
        sound->setMode(mode);
    }
    SharedPtr<SoundResource> resource(new SoundResource(sound));
    // Filled only after a successful load for a kept group, so failures are not remembered. An
    // older entry under the same key is replaced, along with the group it counts for.
    if (!kept.empty()) {
        mKeptSounds[key] = KeptSound{std::move(kept), resource, keepForGroup};
    }
    return resource;
}

Platform::AudioChannelGroup* SoundManager::_groupFor(SoundInfo const& info) const
{
    // The music flag is tested first, so a sound marked as both music and voice plays in the music
    // group.
    if (info.music) {
        return mMusicGroup;
    }
    return info.voice ? mVoiceGroup : mSfxGroup;
}

SharedPtr<SoundEffectInstance> SoundManager::_makeInstance(SoundInfo const& info) const
{
    // Each call gives a separate instance with its own channel, while the decoded sound is shared
    // through the resource.
    return SharedPtr<SoundEffectInstance>(
        new SoundEffectInstance(info.resource, _groupFor(info), info.baseVolume, info.subtitleKey));
}

void SoundManager::_addSoundFileRead(void* data)
{
    FileManager::ReadFileCallbackParameters* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    if (_retryUnlocalised(*params, makeCallback(this, &SoundManager::_addSoundFileRead))) {
        return;
    }
    int group = params->userData.intForKey(kKeyGroup);
    int asset = params->userData.intForKey(kKeyId);
    GroupAsset key(group, asset);
    SoundGroup* soundGroup = _findSoundGroup(group);
    int count = soundGroup ? static_cast<int>(soundGroup->live.size()) : 0;
    if (!soundGroup || asset < 0 || asset >= count) {
        if (!soundGroup) {
            Logger::printf(kTag, Logger::SV_ERROR, "_addSoundFileRead ERROR - no such group: %d\n", group);
        } else {
            Logger::printf(kTag, Logger::SV_ERROR, "_addSoundFileRead ERROR - assetID %d not within range [0,%d]\n",
                           asset, count);
        }
        // The sounds were unloaded while the read was in flight: nothing to
        // decode into, and the waiting requests stay queued.
        delete[] params->buffer;
        return;
    }
    SoundInfo& info = soundGroup->live[static_cast<size_t>(asset)];
    // The index -1 tells the loader not to keep the sound. Replacing the resource does not disturb
    // instances made earlier: they hold the old one until they end.
    info.resource = _loadSoundResource(*params, params->userData.intForKey(kKeyLoop) == 1,
                                       mKeptGroupIds.count(static_cast<unsigned int>(group)) ? group : -1);

    // Take the waiting requests out first: a callback may ask for more sounds,
    // free groups or unload everything while we walk them.
    std::multimap<GroupAsset, GotSoundCallbackData>::iterator first = mPendingGroupLoads.lower_bound(key);
    // The two bounds enclose the requests for this one asset. Equal keys keep their order of
    // insertion, so callbacks run in the order of the requests.
    std::multimap<GroupAsset, GotSoundCallbackData>::iterator last = mPendingGroupLoads.upper_bound(key);
    std::vector<GotSoundCallbackData> waiting;
    for (std::multimap<GroupAsset, GotSoundCallbackData>::iterator it = first; it != last; ++it) {
        waiting.push_back(it->second);
    }
    mPendingGroupLoads.erase(first, last);
    // A copy, because a callback that unloads the sounds would leave info pointing at a destroyed
    // entry. It also holds the resource until the last request is served.
    SoundInfo const served = info;
    for (GotSoundCallbackData const& request : waiting) {
        if (!request.callback.get()) {
            continue;
        }
        // The parameters live on the stack for one call; a callback that wants the instance later
        // must copy its SharedPtr.
        SoundInstanceLoadedParameters loaded{group, asset, _makeInstance(served), request.userData};
        request.callback->invoke(&loaded);
    }
}

// ---------------------------------------------------------------- sounds by group

void SoundManager::newSoundSpecific(int group, int asset, SharedPtr<Callback> callback,
                                    PropertyList const& userData)
{
    // The callback may run before this returns, when the sound is loaded, or later, when it has to
    // be read. It does not run at all for an unknown group, an asset out of range or a disabled
    // kind of sound.
    SoundGroup* soundGroup = _findSoundGroup(group);
    if (!soundGroup || asset < 0 || asset >= static_cast<int>(soundGroup->live.size())) {
        return;
    }
    SoundInfo const& info = soundGroup->live[static_cast<size_t>(asset)];
    // Anything not marked as voice obeys the sound switch, including grouped sounds marked as
    // music.
    if (!(info.voice ? mVoiceEnabled : mSoundEnabled)) {
        return;
    }
    if (!info.resource.get()) {
        _loadSound(group, asset, callback, userData);
        return;
    }
    if (callback.get()) {
        SoundInstanceLoadedParameters loaded{group, asset, _makeInstance(info), userData};
        callback->invoke(&loaded);
    }
}

void SoundManager::newSoundFromGroup(int group, SharedPtr<Callback> callback, PropertyList const& userData)
{
    SoundGroup* soundGroup = _findSoundGroup(group);
    if (!soundGroup || soundGroup->live.empty()) {
        return;
    }
    // The remainder keeps the choice in range: 10 with 4 sounds picks asset 2. The empty group was
    // ruled out above, since a remainder by 0 is undefined.
    unsigned int asset = static_cast<unsigned int>(std::rand()) % static_cast<unsigned int>(soundGroup->live.size());
    newSoundSpecific(group, static_cast<int>(asset), callback, userData);
}

void SoundManager::_oneShotPlay(SharedPtr<SoundEffectInstance> const& instance, PropertyList const& userData)
{
    if (!instance.get()) {
        return;
    }
    // Values the request left out fall back to 1, which is how playSoundSpecific without a pitch
    // works.
    float volume = userData.floatForKey(kKeyVolume, 1.0f);
    float pitch = userData.floatForKey(kKeyPitch, 1.0f);
    instance->play(volume);
    // Pitch needs the channel that play takes, so it comes second. There is no channel after a
    // volume of 0 or a failed start.
    if (pitch != 1.0f && instance->hasChannel()) {
        instance->setPitch(pitch);
    }
}

void SoundManager::_oneShotGroupHandler(void* data)
{
    SoundInstanceLoadedParameters* loaded = static_cast<SoundInstanceLoadedParameters*>(data);
    // Nobody keeps the instance after the handler. A one-shot plays on because the instance's
    // destructor leaves its channel alone, whereas a looping sound is stopped as soon as the last
    // reference goes.
    _oneShotPlay(loaded->instance, loaded->userData);
}

void SoundManager::_oneShotFileHandler(void* data)
{
    SoundFileInstanceLoadedParameters* loaded = static_cast<SoundFileInstanceLoadedParameters*>(data);
    _oneShotPlay(loaded->instance, loaded->userData);
}

void SoundManager::playSoundFromGroup(int group, float volume, float pitch)
{
    PropertyList properties;
    // Volume and pitch wait in the user data until the sound is loaded; the handler is static and
    // reads them back from there.
    properties.setValueForKey(kKeyVolume, Property(volume));
    properties.setValueForKey(kKeyPitch, Property(pitch));
    newSoundFromGroup(group, makeCallback(&SoundManager::_oneShotGroupHandler), properties);
}

void SoundManager::playSoundSpecific(int group, int asset, float volume)
{
    PropertyList properties;
    properties.setValueForKey(kKeyVolume, Property(volume));
    newSoundSpecific(group, asset, makeCallback(&SoundManager::_oneShotGroupHandler), properties);
}

void SoundManager::playSoundSpecific(int group, int asset, float volume, float pitch)
{
    PropertyList properties;
    properties.setValueForKey(kKeyVolume, Property(volume));
    properties.setValueForKey(kKeyPitch, Property(pitch));
    newSoundSpecific(group, asset, makeCallback(&SoundManager::_oneShotGroupHandler), properties);
}

int SoundManager::soundCountForGroup(int group)
{
    SoundGroup* soundGroup = _findSoundGroup(group);
    return soundGroup ? static_cast<int>(soundGroup->live.size()) : 0;
}

int SoundManager::getLiveTracksInSoundGroup(int group)
{
    return soundCountForGroup(group);
}

// ---------------------------------------------------------------- memory

void SoundManager::freeGroup(int group, bool force)
{
    // Releases the decoded sounds of a group but keeps its entries, so a later request simply
    // loads them again. Without force, one sound still in use keeps the whole group loaded.
    SoundGroup* soundGroup = _findSoundGroup(group);
    if (!soundGroup) {
        Logger::printf(kTag, Logger::SV_DEBUG, "SoundManager::freeGroup( %d ) ERROR -> group does not exist.\n",
                       group);
        return;
    }
    if (!force) {
        if (mAlwaysInMemoryIds.count(static_cast<unsigned int>(group))) {
            Logger::printf(kTag, Logger::SV_DEBUG,
                           "SoundManager::freeGroup() -- sound group %d is set to always stay in memory, skipping it!\n",
                           group);
            return;
        }
        for (SoundInfo const& info : soundGroup->live) {
            // Counts the references the manager itself holds: the entry, plus one for each kept
            // sound with the same resource. With one kept copy that makes 2, so a use count of 3
            // means an instance is still alive.
            long holders = 1;  // the entry itself
            for (std::map<std::pair<std::string, bool>, KeptSound>::value_type const& kept : mKeptSounds) {
                holders += kept.second.resource.get() == info.resource.get() ? 1 : 0;
            }
            if (info.resource.get() && info.resource.useCount() > holders) {
                return;  // an instance still uses one of the group's sounds
            }
        }
    } else {
        // Kept copies share the resource, so without this a forced release would drop the entries
        // and free no memory. An unforced release leaves them, and the next load finds the sound
        // already decoded.
        _dropKeptSounds(group);
    }
    Logger::printf(kTag, Logger::SV_DEBUG, "SoundManager::freeGroup() ==> removing group [%d] from memory...\n", group);
    for (size_t i = 0; i < soundGroup->live.size(); ++i) {
        Logger::printf(kTag, Logger::SV_DEBUG, "  -> sound index [%d] removed\n", static_cast<int>(i));
        // Drops this reference only. After a forced release, an instance still playing holds the
        // sound until it ends.
        soundGroup->live[i].resource = SharedPtr<SoundResource>();
    }
}

void SoundManager::optimize(bool force)
{
    std::vector<unsigned int> ids;
    for (std::map<unsigned int, SoundGroup>::value_type const& entry : mSoundGroups) {
        ids.push_back(entry.first);
    }
    for (unsigned int id : ids) {
        freeGroup(static_cast<int>(id), force);
    }
    for (SoundInfo& info : mLooseSounds) {
        // A count of 1 is the list's own reference, so no instance uses the sound. This test
        // ignores force: a loose sound in use survives even then.
        if (info.resource.useCount() <= 1) {
            info.resource = SharedPtr<SoundResource>();
        }
    }
    // Kept and waiting decodings exist to save time later, so they are given up only when memory
    // is demanded by force.
    if (force) {
        mKeptSounds.clear();
        if (mDecodeAhead) {
            mDecodeAhead->clear();
        }
    }
}

void SoundManager::unloadAllSounds()
{
    // Forgets the registered sounds altogether, unlike freeGroup, so they must be added again
    // before use. Music groups and folder mappings stay, and a running stream plays on. Reads
    // still in flight find their group gone and are dropped in _addSoundFileRead.
    mSoundGroups.clear();
    mAlwaysInMemoryIds.clear();
    mLooseSounds.clear();
    mKeptGroupIds.clear();
    mKeptSounds.clear();
    if (mDecodeAhead) {
        mDecodeAhead->clear();
    }
}

void SoundManager::_dropKeptSounds(int group)
{
    for (auto kept = mKeptSounds.begin(); kept != mKeptSounds.end();) {
        // erase returns the following entry, which keeps the walk valid while entries disappear.
        kept = kept->second.group == group ? mKeptSounds.erase(kept) : std::next(kept);
    }
}

void SoundManager::keepDecoded(int group)
{
    // The mark has two effects: sounds of the group loaded from now on are kept decoded, and those
    // not loaded yet are read and decoded in advance. A sound already loaded is not read again
    // here, so it joins the kept ones at its next load.
    mKeptGroupIds.insert(static_cast<unsigned int>(group));
    SoundGroup* soundGroup = _findSoundGroup(group);
    if (!soundGroup) {
        return;  // its sounds are decoded ahead as they are found
    }
    for (SoundInfo const& info : soundGroup->live) {
        if (!info.resource.get()) {
            _decodeAhead(info);
        }
    }
}

void SoundManager::finishDecodingAhead()
{
    if (mDecodeAhead) {
        mDecodeAhead->finishQueued();
    }
}

void SoundManager::_decodeAhead(SoundInfo const& info)
{
    if (!mDecodeAhead) {
        return;
    }
    PropertyList properties;
    properties.setValueForKey(kKeyFilename, Property(info.path));
    std::string toRead;
    // Builds the same path and mark as _loadSound. Both reads then end at the same file, and the
    // later load finds the decoding under the path it asks for.
    if (_localisedPath(info.path, toRead)) {
        properties.setValueForKey(kKeyIsLocTest, Property(1));
    }
    if (mDecodeAhead->holds(toRead) || mKeptSounds.count(std::make_pair(toRead, info.loop))) {
        return;  // asked for twice: one decoding serves
    }
    FileManager::getInstancePtr()->readFile(toRead, makeCallback(this, &SoundManager::_aheadFileRead), properties,
                                            FileManager::PP_USE_TAGS);
}

void SoundManager::_aheadFileRead(void* data)
{
    FileManager::ReadFileCallbackParameters* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    if (_retryUnlocalised(*params, makeCallback(this, &SoundManager::_aheadFileRead))) {
        return;
    }
    // The result is filed under the path really read, after a possible retry without the language
    // folder. A file missing both times is passed over without an entry in the log; the real load
    // will report it.
    if (params->buffer && mDecodeAhead) {
        mDecodeAhead->start(params->path, reinterpret_cast<unsigned char const*>(params->buffer), params->length);
    }
    // Freed right after start returns, so the decoder must not go on using this buffer.
    delete[] params->buffer;
    params->buffer = nullptr;
}

void SoundManager::refreshSound(std::string const& path, bool loadNow, int group)
{
    std::vector<unsigned int> ids;
    // -1 stands for all groups. Even so, the search ends at the first entry with this path, so the
    // same file in a second group is not refreshed.
    if (group == -1) {
        for (std::map<unsigned int, SoundGroup>::value_type const& entry : mSoundGroups) {
            ids.push_back(entry.first);
        }
    } else if (_findSoundGroup(group)) {
        ids.push_back(static_cast<unsigned int>(group));
    }
    for (unsigned int id : ids) {
        SoundGroup& soundGroup = mSoundGroups[id];
        for (size_t i = 0; i < soundGroup.live.size(); ++i) {
            if (soundGroup.live[i].path == path) {
                // A known sound is read again whether or not loadNow is set. The comparison of
                // bytes in _loadSoundResource makes sure changed content is decoded and not served
                // from the kept sounds.
                _loadSound(static_cast<int>(id), static_cast<int>(i), SharedPtr<Callback>(), PropertyList());
                return;
            }
        }
        for (size_t i = 0; i < soundGroup.missing.size(); ++i) {
            if (soundGroup.missing[i].path == path) {
                // Appended at the end so that the asset ids already in use keep their meaning. The
                // entry is copied before the erase destroys the original.
                soundGroup.live.push_back(soundGroup.missing[i]);
                soundGroup.missing.erase(soundGroup.missing.begin() + static_cast<std::ptrdiff_t>(i));
                if (loadNow) {
                    _loadSound(static_cast<int>(id), static_cast<int>(soundGroup.live.size()) - 1,
                               SharedPtr<Callback>(), PropertyList());
                }
                return;
            }
        }
    }
}

// ---------------------------------------------------------------- sounds by file

void SoundManager::getSoundFile(std::string const& path, SharedPtr<Callback> callback, PropertyList const& userData,
                                bool isVoice)
{
    // Files outside the groups are requested by path. The callback runs once the file has been
    // read, for a missing file too: its instance then has no sound.
    std::string toRead;
    bool localised = _localisedPath(path, toRead);
    PropertyList properties;
    properties.setValueForKey(kKeyIsVoice, Property(isVoice ? 1 : 0));
    properties.setValueForKey(kKeyFilename, Property(path));
    if (localised) {
        properties.setValueForKey(kKeyIsLocTest, Property(1));
    }
    // Requests for one path share a single read, as in _loadSound. The voice flag travels with
    // that read, so the first request decides it for those that join.
    bool pending = mPendingFileLoads.count(path) > 0;
    mPendingFileLoads.insert(std::make_pair(path, GotSoundCallbackData{userData, callback}));
    if (!pending) {
        FileManager::getInstancePtr()->readFile(toRead, makeCallback(this, &SoundManager::_soundFileRead), properties,
                                                FileManager::PP_USE_TAGS);
    }
}

void SoundManager::_soundFileRead(void* data)
{
    FileManager::ReadFileCallbackParameters* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    if (_retryUnlocalised(*params, makeCallback(this, &SoundManager::_soundFileRead))) {
        return;
    }
    // The path asked for can differ from the path read, because of the language folder. Waiting
    // requests are filed under the first, the sound under the second.
    std::string requested = params->userData.stringForKey(kKeyFilename);
    SoundInfo info;
    info.path = params->path;
    info.resource = _loadSoundResource(*params, false, -1);
    info.baseVolume = 1.0f;
    info.loop = false;
    info.music = false;
    info.voice = params->userData.intForKey(kKeyIsVoice) == 1;
    if (info.voice) {
        // The bare file name is the subtitle key: "vo/fr/hello.wav" looks for "hello", so takes in
        // different languages share one key.
        std::string key = StringHelper::removeExtension(StringHelper::removePath(info.path));
        if (TextManager::subtitleExists(key)) {
            info.subtitleKey = key;
        }
    }
    // Loaded loose sounds are not looked up: each read adds its own entry, and
    // optimize drops the decoded sounds no instance holds.
    mLooseSounds.push_back(info);

    std::multimap<std::string, GotSoundCallbackData>::iterator first = mPendingFileLoads.lower_bound(requested);
    std::multimap<std::string, GotSoundCallbackData>::iterator last = mPendingFileLoads.upper_bound(requested);
    std::vector<GotSoundCallbackData> waiting;
    for (std::multimap<std::string, GotSoundCallbackData>::iterator it = first; it != last; ++it) {
        waiting.push_back(it->second);
    }
    // Removed before the callbacks run, so a callback asking for the same path again starts a new
    // read instead of joining one that is over.
    mPendingFileLoads.erase(first, last);
    for (GotSoundCallbackData const& request : waiting) {
        if (!request.callback.get()) {
            continue;
        }
        SoundFileInstanceLoadedParameters loaded(requested, _makeInstance(info), request.userData);
        request.callback->invoke(&loaded);
    }
}

void SoundManager::playSoundFile(std::string const& path, float volume, float pitch, bool isVoice)
{
    PropertyList properties;
    properties.setValueForKey(kKeyVolume, Property(volume));
    properties.setValueForKey(kKeyPitch, Property(pitch));
    // The instance is dropped after the handler, as for grouped one-shots, and the sound plays to
    // its end.
    getSoundFile(path, makeCallback(&SoundManager::_oneShotFileHandler), properties, isVoice);
}

// ---------------------------------------------------------------- music

bool SoundManager::_streamMusicAtPath(std::string const& path, int group, int track)
{
    // The old stream is stopped before the new one is opened, so a failure below leaves silence
    // and not the previous track. Needs a started kit.
    if (mMusicChannel.isValid() || mMusicStream) {
        stopMusic();
    }
    Platform::AudioResult result = mSystem->createStream(path.c_str(), Platform::AudioLoopMode::Normal, &mMusicStream);
    if (result != Platform::AudioResult::Ok) {
        Logger::printf(kTag, Logger::SV_ERROR, "ERROR loading streamed audio file {%s} - [%s]\n", path.c_str(),
                       errorText(result));
        mMusicStream = nullptr;
        return false;
    }
    // Set after stopMusic, which resets the group to -1. The track is stored as well, so that
    // playNextTrackInGroup goes on from here.
    mCurrentMusicGroup = group;
    mMusicGroups[static_cast<unsigned int>(group)].currentTrack = track;
    mSystem->playSound(mMusicStream, false, &mMusicChannel);
    mMusicChannel.setChannelGroup(mMusicGroup);
    return true;
}

bool SoundManager::playMusicFromGroup(int group, bool force)
{
    bool ready = !systemMusicIsPlaying() && !mMusicGroups.empty();
    // Asking again for the group already playing must not restart its track, so nothing is touched
    // unless forced. The result then says whether music is wanted at all, that is, whether no
    // other audio plays on the device.
    if (isMusicPlaying() && mCurrentMusicGroup == group && !force) {
        return ready;
    }
    MusicGroup* music = _findMusicGroup(group);
    if (!music || music->live.empty()) {
        return false;
    }
    int track = static_cast<int>(static_cast<unsigned int>(std::rand()) % static_cast<unsigned int>(music->live.size()));
    music->currentTrack = track;
    bool started = _streamMusicAtPath(music->live[static_cast<size_t>(track)], group, track);
    if (mMusicGroup) {
        // Releases a pause set earlier on the whole group, as by setAllPaused, so that the new
        // track is heard. If no track started the group is left paused.
        mMusicGroup->setPaused(!started);
    }
    return started;
}

bool SoundManager::playNextTrackInGroup(int group)
{
    if (systemMusicIsPlaying() || mMusicGroups.empty()) {
        return false;
    }
    MusicGroup* music = _findMusicGroup(group);
    if (!music || music->live.empty()) {
        return false;
    }
    // With 3 tracks, index 2 is followed by 0, and a stale index 7 by 8 % 3 = 2. The sum is
    // unsigned, so -1 would also lead to 0.
    int count = static_cast<int>(music->live.size());
    // A stored index can exceed a list that shrank; wrap from where it points.
    int track = static_cast<int>((static_cast<unsigned int>(music->currentTrack) + 1u) % static_cast<unsigned int>(count));
    music->currentTrack = track;
    return _streamMusicAtPath(music->live[static_cast<size_t>(track)], group, track);
}

bool SoundManager::playCurrentTrackInGroup(int group)
{
    if (systemMusicIsPlaying() || mMusicGroups.empty()) {
        return false;
    }
    MusicGroup* music = _findMusicGroup(group);
    if (!music || music->live.empty()) {
        return false;
    }
    // Opens the stream afresh, so a track that is already playing starts again from its beginning.
    return _streamMusicAtPath(music->live[static_cast<size_t>(music->currentTrack)], group, music->currentTrack);
}

bool SoundManager::playSpecificMusicFromGroup(int group, int track)
{
    if (systemMusicIsPlaying() || mMusicGroups.empty()) {
        return false;
    }
    MusicGroup* music = _findMusicGroup(group);
    if (!music) {
        Logger::printf(kTag, Logger::SV_INFO, "Muisc group does not exist group: %i\n", group);
        return false;
    }
    // The cast covers both ends: a track of -1 becomes a huge number and fails the same test as
    // one past the end.
    if (static_cast<unsigned int>(track) >= music->live.size()) {
        Logger::printf(kTag, Logger::SV_INFO, "not in live music group: %i  track id: %i\n", group, track);
        return false;
    }
    std::string const path = music->live[static_cast<size_t>(track)];
    Logger::printf(kTag, Logger::SV_INFO, "music track: %s\n", path.c_str());
    return _streamMusicAtPath(path, group, track);
}

void SoundManager::stopMusic()
{
    // The channel is stopped before the stream it plays from is released. Both tests allow
    // repeated calls, and the group is reset to -1 so that playMusicFromGroup does not take the
    // old one for the current.
    if (mMusicChannel.isValid()) {
        mMusicChannel.stop();
    }
    if (mMusicStream) {
        mMusicStream->release();
        mMusicStream = nullptr;
    }
    mCurrentMusicGroup = -1;
    mMusicChannel = Platform::AudioChannel();
}

void SoundManager::pauseMusic()
{
    if (mMusicChannel.isValid()) {
        mMusicChannel.setPaused(true);
    }
}

void SoundManager::resumeMusic()
{
    if (mMusicChannel.isValid()) {
        mMusicChannel.setPaused(false);
    }
}

bool SoundManager::isMusicPlaying()
{
    if (!mMusicChannel.isValid()) {
        return false;
    }
    // Both answers are needed, because a paused channel may still count as playing. A failed query
    // leaves its flag false.
    bool playing = false, paused = false;
    mMusicChannel.isPlaying(&playing);
    mMusicChannel.getPaused(&paused);
    return playing && !paused;
}

bool SoundManager::isMusicPaused()
{
    if (!mMusicChannel.isValid()) {
        return false;
    }
    bool playing = false, paused = false;
    mMusicChannel.isPlaying(&playing);
    mMusicChannel.getPaused(&paused);
    return playing && paused;
}

int SoundManager::getLiveTracksInGroup(int group)
{
    MusicGroup* music = _findMusicGroup(group);
    return music ? static_cast<int>(music->live.size()) : 0;
}

void SoundManager::refreshStreamedTrack(std::string const& newPath, int group)
{
    std::string::size_type slash = newPath.rfind('/');
    // Only the file name is compared, since a downloaded track arrives in another folder than the
    // one listed: "/cache/theme.mp3" matches "music/theme.mp3". As any occurrence counts, it also
    // matches "music/maintheme.mp3".
    std::string name = slash == std::string::npos ? newPath : newPath.substr(slash + 1);
    // A stored track matches when the name occurs in its last path component.
    auto matches = [&name](std::string const& track) {
        std::string::size_type own = track.rfind('/');
        return track.find(name, own == std::string::npos ? 0 : own) != std::string::npos;
    };
    std::vector<unsigned int> ids;
    if (group == -1) {
        for (std::map<unsigned int, MusicGroup>::value_type const& entry : mMusicGroups) {
            ids.push_back(entry.first);
        }
    } else if (_findMusicGroup(group)) {
        ids.push_back(static_cast<unsigned int>(group));
    }
    for (unsigned int id : ids) {
        MusicGroup& music = mMusicGroups[id];
        // Missing tracks are searched before live ones, so a new file first fills a gap and
        // replaces a known track only if there is none.
        for (std::vector<std::string>* list : {&music.missing, &music.live}) {
            for (std::vector<std::string>::iterator it = list->begin(); it != list->end(); ++it) {
                if (matches(*it)) {
                    // The erase invalidates the iterator, so the function must return without
                    // another step of the loop. A replaced live track moves to the end, and the
                    // tracks after its old place move down by one.
                    list->erase(it);
                    music.live.push_back(newPath);
                    return;
                }
            }
        }
    }
}

void SoundManager::modifyMusicFilePath(std::string const& oldPath, std::string const& newPath)
{
    // Only the groups that exist are visited, in ascending id. Walking every id up
    // to the largest one and creating the groups in between would make one large
    // id in a downloaded sound list cost billions of empty groups.
    for (std::map<unsigned int, MusicGroup>::value_type& entry : mMusicGroups) {
        for (std::string& track : entry.second.live) {
            // The whole path must match, and the first match ends the search. The entry keeps its
            // index; a stream already open is not reopened.
            if (track == oldPath) {
                track = newPath;
                return;
            }
        }
    }
}

// ---------------------------------------------------------------- mixing and device

void SoundManager::_setGroupVolume(Platform::AudioChannelGroup* group, float volume)
{
    // The group is null until init has made it, so an earlier call changes the stored volume
    // alone.
    if (group) {
        group->setVolume(volume);
    }
}

void SoundManager::setSoundVolume(float volume)
{
    mSoundVolume = clampedVolume(volume);
    _setGroupVolume(mSfxGroup, volume);
}

void SoundManager::setVoiceVolume(float volume)
{
    mVoiceVolume = clampedVolume(volume);
    _setGroupVolume(mVoiceGroup, volume);
}

void SoundManager::setMusicVolume(float volume)
{
    mMusicVolume = clampedVolume(volume);
    _setGroupVolume(mMusicGroup, volume);
}

void SoundManager::setAllPaused(bool paused)
{
    // Acts on the groups, so it covers their channels at once and does nothing before init. A
    // track started later by playMusicFromGroup lifts the pause for music again.
    for (Platform::AudioChannelGroup* group : {mSfxGroup, mVoiceGroup, mMusicGroup}) {
        if (group) {
            group->setPaused(paused);
        }
    }
}

bool SoundManager::systemMusicIsPlaying()
{
    bool playing = false;
    Platform::AudioResult result = Platform::AudioSystem::otherAudioIsPlaying(&playing);
    if (result != Platform::AudioResult::Ok) {
        Logger::printf(kTag, Logger::SV_ERROR, "ERROR checking for system music: [%s]\n", errorText(result));
    }
    // The simulator is reported as having no other audio, whatever the kit answered. A failed
    // query is logged and normally leaves false as well.
    if (PlatformManager::getInstancePtr()->mIsSimulator == 1) {
        return false;
    }
    return playing;
}

void SoundManager::updateMusicMuteStatus()
{
    if (mMusicGroup) {
        // Muting leaves stream and track as they are, so the music is back once a later call finds
        // the device quiet.
        mMusicGroup->setMute(systemMusicIsPlaying());
    }
}

void SoundManager::subtitlePlayed(std::string const& key, float seconds)
{
    if (mSubtitleCallback.get()) {
        // The parameters exist for the length of the call; a callback that shows the text for some
        // seconds must copy them.
        SubtitlePlayedParameters played{key, seconds};
        mSubtitleCallback->invoke(&played);
    }
}

void SoundManager::initDefaultSubtitleText()
{
    // Gives keys to the voice sounds that are live now. It therefore has to run after the list has
    // been read and the texts loaded, and again for sounds that turn up later. Instances made
    // earlier were given the key as it was then.
    for (std::map<unsigned int, SoundGroup>::value_type& entry : mSoundGroups) {
        for (SoundInfo& info : entry.second.live) {
            if (!info.voice) {
                continue;
            }
            std::string key = StringHelper::removeExtension(StringHelper::removePath(info.path));
            if (TextManager::subtitleExists(key)) {
                info.subtitleKey = key;
            }
            Logger::printf(kTag, Logger::SV_DEBUG, "Subtitle found for [%s] --> '%s'\n", key.c_str(),
                           TextManager::getString(key).c_str());
        }
    }
}

void SoundManager::debugLogMemory()
{
    int current = 0, maximum = 0;
    Platform::AudioSystem::getMemoryStats(&current, &maximum, true);
    Logger::printf(kTag, Logger::SV_DEBUG, "SoundManager::debugLogMemory--- allocated[%d]bytes, max allocated[%d]bytes\n",
                   current, maximum);
    Platform::AudioMemoryUsage usage;
    // Without a kit the figures printed are those the structure starts with.
    if (mSystem) {
        mSystem->getMemoryInfo(&usage);
    }
    Logger::printf(kTag, Logger::SV_DEBUG, "---------------------------\n");
    Logger::printf(kTag, Logger::SV_DEBUG, "NAME\tBYTES:\n");
    Logger::printf(kTag, Logger::SV_DEBUG, "---------------------------\n");
    Logger::printf(kTag, Logger::SV_DEBUG, "SYSTEM\t%d\n", usage.system);
    Logger::printf(kTag, Logger::SV_DEBUG, "OTHER\t%d\n", usage.other);
    Logger::printf(kTag, Logger::SV_DEBUG, "PLUGINS\t%d\n", usage.plugins);
    Logger::printf(kTag, Logger::SV_DEBUG, "CODEC\t%d\n", usage.codec);
    Logger::printf(kTag, Logger::SV_DEBUG, "CHANNEL\t%d\n", usage.channel);
    Logger::printf(kTag, Logger::SV_DEBUG, "CHANNEL GROUP\t%d\n", usage.channelGroup);
    Logger::printf(kTag, Logger::SV_DEBUG, "FILE\t%d\n", usage.file);
    Logger::printf(kTag, Logger::SV_DEBUG, "SOUND\t%d\n", usage.sound);
    Logger::printf(kTag, Logger::SV_DEBUG, "STREAM BUFFER\t%d\n", usage.streamBuffer);
    Logger::printf(kTag, Logger::SV_DEBUG, "TOTAL\t%d\n", usage.total);
    Logger::printf(kTag, Logger::SV_DEBUG, "---------------------------\n");
}

}  // namespace Ostra
