// Ostra::SoundManager — the process-wide owner of all audio.
//
// It starts the audio kit, reads the sound list (an XML file that numbers every
// sound effect and voice line into groups and every music track into music
// groups), loads sounds on demand through the FileManager, and hands out
// playable SoundEffectInstance objects through callbacks. Music is streamed from
// disk, one track at a time. Three channel groups (SFX, VOICE, MUSIC) carry the
// three volumes. Voice files may be swapped per language by folder, and voice
// lines are reported to a subtitle listener.
//
// Sounds are asked for by (group id, asset index) or by file name. An asset
// index is the position among the group's LIVE sounds: those whose file existed
// when the list was read (or that refreshSound brought in later), so it depends
// on which files exist.
//
// Answers arrive through SharedPtr<Callback>: the callback's data pointer points
// at a SoundInstanceLoadedParameters (group sounds) or a
// SoundFileInstanceLoadedParameters (loose files) that lives only for the call;
// copy the instance handle to keep it. With the built-in file sources the answer
// comes before the request returns; owners must be ready for both. Requests for
// unknown groups, out-of-range assets or disabled kinds never call back.
//
// Failures never throw: they are logged under the tag "Ostra". A sound whose file
// is missing at play time or does not decode gives instances that play silence
// (the reason is logged); the group's other sounds are unaffected.
//
// Ownership: the manager owns the audio system, its channel groups, the music
// stream and every decoded sound it lists. Instances handed out share the
// decoded sound, so a sound freed by freeGroup/optimize plays on in the
// instances that still hold it.
//
// Groups that every level asks for again (its loops) can be kept decoded
// (keepDecoded): their first decoding runs on a worker thread, and later loads
// after the screens' optimize(false) find the decoded sound again instead of
// decoding the file anew. The file is still read each time and the kept sound
// used only when the bytes are the same, so a changed file is decoded afresh.
//
// Game thread only; the kit mixes and streams on threads of its own, and the
// decoding ahead runs on a worker the manager owns.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/DecodeAhead.h"
#include "Ostra/Utilities/PropertyList.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Ostra {

// Handed to the callback of newSoundFromGroup / newSoundSpecific.
struct SoundInstanceLoadedParameters {
    int group;
    int asset;
    SharedPtr<SoundEffectInstance> instance;
    PropertyList userData;  // a copy of the requester's
};

// Handed to SoundManager::mSubtitleCallback each time a voice line with a
// subtitle starts playing.
struct SubtitlePlayedParameters {
    std::string subtitleKey;  // the voice file's name without folder and extension
    float duration;           // seconds
};

class SoundManager {
public:
    // One sound of a group, or one loose sound.
    struct SoundInfo {
        std::string path;  // group: as written in the list; loose: the path that was read
        SharedPtr<SoundResource> resource;  // null while not loaded
        float baseVolume;  // every play volume is multiplied by it
        bool loop;
        bool music;  // instances go to the MUSIC group
        bool voice;  // instances go to the VOICE group (unless music) and may carry a subtitle
        std::string subtitleKey;  // empty, or the key reported on play
    };

    struct SoundGroup {
        std::vector<SoundInfo> live;     // files that exist; asset index = position here
        std::vector<SoundInfo> missing;  // files not found; refreshSound moves them to live
    };

    struct MusicGroup {
        std::vector<std::string> live;     // real file-system paths, as the FileManager found them
        std::vector<std::string> missing;  // paths as written in the list
        int currentTrack = 0;              // index into live
    };

    // One request waiting for a file read.
    struct GotSoundCallbackData {
        PropertyList userData;
        SharedPtr<Callback> callback;  // may be null: the request only caused the load
    };

    // Handed to the callback of getSoundFile.
    struct SoundFileInstanceLoadedParameters {
        SoundFileInstanceLoadedParameters(std::string const& name, SharedPtr<SoundEffectInstance> const& inst,
                                          PropertyList const& data)
            : fileName(name), instance(inst), userData(data) {}
        std::string fileName;  // as requested
        SharedPtr<SoundEffectInstance> instance;
        PropertyList userData;
    };

    // ---- life cycle ----

    // The singleton, constructed on first use (no audio system until init).
    static SoundManager* getInstancePtr();
    // Stops everything, releases the kit and deletes the singleton; a later
    // getInstancePtr makes a fresh one. A file source still holding one of the
    // manager's requests must not answer it afterwards. Instances still held
    // elsewhere stay safe to use but play nothing (logged).
    static void teardown();

    // Starts the audio kit and reads the sound list at `path` (through the
    // FileManager, with platform tags). Meant for a fresh manager. Each failure
    // is logged and ends init, keeping what was made so far.
    void init(std::string& path, unsigned int sampleRate);
    // A level opened at start-up wants its loops while the GL context is still
    // being made, before any manager has started. decodeAheadOfInit takes the
    // bytes of the file at content path `path` (read by the caller): the first
    // call starts the audio kit at `sampleRate` and a worker that decodes into
    // it, and the next init() at that rate takes both over (at another rate
    // they are released). As with keepDecoded, a request still reads its file
    // and uses the decoded sound only for byte-identical contents. Once a
    // manager has started, the bytes go to its worker instead.
    static void decodeAheadOfInit(std::string const& path, unsigned char const* bytes, size_t size,
                                  unsigned int sampleRate);
    // True while a sound decodeAheadOfInit was given for `path` waits to be taken.
    static bool holdsDecodedAheadOfInit(std::string const& path);
    // Releases every sound from decodeAheadOfInit not taken yet (waiting for
    // the one the worker is on), and the kit it started if no init took it.
    static void dropDecodedAheadOfInit();
    // Once per frame: lets the kit advance streams and retire finished channels.
    void update(float dt);
    // Gives every live voice sound its subtitle key when the TextManager holds a
    // subtitle for its file name. Call after init and after loading subtitles.
    void initDefaultSubtitleText();
    // Sets or replaces the voice folder of one language.
    void setLocalizedFolderMapping(Language language, std::string const& folder);
    // The voice folder of one language; empty when it has none.
    std::string localizedFolderMapping(Language language) const;

    // ---- sounds by group ----

    // A random live sound of the group; nothing for an unknown or empty group.
    void newSoundFromGroup(int group, SharedPtr<Callback> callback, PropertyList const& userData);
    // One given sound: loads it first when needed; the callback gets a fresh
    // instance. Nothing (and no callback) for an unknown group, an asset out of
    // range or a disabled kind (mVoiceEnabled for voice, else mSoundEnabled).
    void newSoundSpecific(int group, int asset, SharedPtr<Callback> callback, PropertyList const& userData);
    // Fire-and-forget plays: a one-shot plays to its end; a looping sound stops
    // at once (hold the instance from newSoundFromGroup to keep a loop going).
    // Volume 0 plays nothing.
    void playSoundFromGroup(int group, float volume, float pitch);
    void playSoundSpecific(int group, int asset, float volume);
    void playSoundSpecific(int group, int asset, float volume, float pitch);
    // Live sounds of the group; 0 for an unknown group.
    int soundCountForGroup(int group);
    int getLiveTracksInSoundGroup(int group);
    // Drops the group's decoded sounds (the entries stay and load again when next
    // asked for). Without force an always-in-memory group, or one of whose
    // sounds an instance exists, is kept.
    void freeGroup(int group, bool force);
    // freeGroup for every group, then drops loose sounds no instance holds;
    // with force also every sound kept by keepDecoded.
    void optimize(bool force);
    // Keeps the group's decoded sounds across optimize(false) and freeGroup
    // without force, and decodes its live sounds not loaded yet on a worker
    // thread now (their files are read at once; sounds the list brings in
    // later, as they are found). The group's entries still drop their
    // sounds, so the next request reads the file again; it gets the kept (or
    // decoded-ahead) sound when the file is byte for byte the one decoded,
    // and decodes the file afresh when it changed. freeGroup(group, true),
    // optimize(true) and unloadAllSounds let the kept sounds go.
    void keepDecoded(int group);
    // Waits until the worker has decoded every sound queued by keepDecoded.
    void finishDecodingAhead();
    // Forgets every sound group and loose sound (music groups, folder mappings
    // and waiting requests stay).
    void unloadAllSounds();
    // A file arrived or changed: reloads the first live sound with exactly this
    // path, or moves the first missing one to the end of the live list (loading
    // it now when asked). group -1 searches all groups in ascending id.
    void refreshSound(std::string const& path, bool loadNow, int group);

    // ---- sounds by file ----

    // A sound by file name, outside the groups. Concurrent requests share one
    // read; a request made after that read completed reads and decodes the file
    // again, into a loose entry of its own. The enable flags do not apply.
    void getSoundFile(std::string const& path, SharedPtr<Callback> callback, PropertyList const& userData,
                      bool isVoice);
    void playSoundFile(std::string const& path, float volume, float pitch, bool isVoice);

    // ---- music ----

    // Streams a random live track of the group. While that group already plays
    // and force is false, does not restart and answers whether music can be heard
    // (no other audio playing and at least one music group). Returns whether a
    // stream started.
    bool playMusicFromGroup(int group, bool force);
    // The group's next live track (wrapping), its current one again, or a given
    // one. False when other audio plays, for unknown groups and empty groups.
    bool playNextTrackInGroup(int group);
    bool playCurrentTrackInGroup(int group);
    bool playSpecificMusicFromGroup(int group, int track);
    void stopMusic();
    void pauseMusic();
    void resumeMusic();
    bool isMusicPlaying();
    bool isMusicPaused();
    // Live tracks of the music group; 0 for an unknown group.
    int getLiveTracksInGroup(int group);
    // A track arrived or changed: replaces the first stored track (missing first,
    // then live) whose file name matches newPath's and appends newPath to the
    // live list. group -1 searches all music groups in ascending id.
    void refreshStreamedTrack(std::string const& newPath, int group);
    // Replaces the first live track equal to oldPath, visiting ids 0, 1, 2, ...
    // while below the number of music groups; an id without a group gets an
    // empty one (which then counts).
    void modifyMusicFilePath(std::string const& oldPath, std::string const& newPath);

    // ---- mixing and device ----

    // Each stores min(v, 1) for v > 0, else 0 (NaN gives 0), and passes v to its
    // channel group when that exists.
    void setSoundVolume(float volume);
    void setVoiceVolume(float volume);
    void setMusicVolume(float volume);
    // Pauses or resumes all three channel groups.
    void setAllPaused(bool paused);
    // Whether another application plays audio; always false on the simulator.
    bool systemMusicIsPlaying();
    // Mutes the MUSIC group while other audio plays.
    void updateMusicMuteStatus();
    // Reports a voice line to mSubtitleCallback when one is set.
    void subtitlePlayed(std::string const& key, float seconds);
    // Logs the kit's memory figures at DEBUG.
    void debugLogMemory();

    // ---- read by the tests and by diagnostics ----

    std::map<unsigned int, SoundGroup> const& getSoundGroups() const { return mSoundGroups; }
    std::vector<SoundInfo> const& getLooseSounds() const { return mLooseSounds; }
    std::map<unsigned int, MusicGroup> const& getMusicGroups() const { return mMusicGroups; }
    std::map<Language, std::string> const& getFolderMappings() const { return mFolderMappings; }
    std::set<unsigned int> const& getAlwaysInMemoryIds() const { return mAlwaysInMemoryIds; }
    int getCurrentMusicGroup() const { return mCurrentMusicGroup; }
    // The audio system, or null before init; the channel groups by kind.
    Platform::AudioSystem* getAudioSystem() const { return mSystem; }
    Platform::AudioChannelGroup* getSfxGroup() const { return mSfxGroup; }
    Platform::AudioChannelGroup* getVoiceGroup() const { return mVoiceGroup; }
    Platform::AudioChannelGroup* getMusicGroup() const { return mMusicGroup; }
    Platform::AudioChannel const& getMusicChannel() const { return mMusicChannel; }

    bool mSoundEnabled;  // instances of sounds that are not voice may be handed out
    bool mVoiceEnabled;  // instances of voice sounds may be handed out
    float mSoundVolume;  // stored volumes, 0..1; set through the setters
    float mVoiceVolume;
    float mMusicVolume;
    std::string mContentBasePath;          // for game code; unused here
    SharedPtr<Callback> mSubtitleCallback;  // the subtitle listener (SubtitlePlayedParameters*)

private:
    typedef std::pair<int, int> GroupAsset;

    SoundManager();
    ~SoundManager();
    SoundManager(SoundManager const&) = delete;
    SoundManager& operator=(SoundManager const&) = delete;

    void _readSoundList(void* data);

    void addSound(int group, std::string const& filename, bool loop, float volume, bool loadNow, bool isMusic,
                  bool isVoice);
    void _addMusicTrack(int group, std::string const& filename);
    void _soundExists(void* data);

    void _loadSound(int group, int asset, SharedPtr<Callback> callback, PropertyList const& userData);
    void _addSoundFileRead(void* data);
    void _soundFileRead(void* data);
    // Reads the unlocalised file after a miss of the localised one; true when it did.
    bool _retryUnlocalised(FileManager::ReadFileCallbackParameters const& params, SharedPtr<Callback> callback);
    // The path to read for `path`: with the current language's folder inserted
    // before the file name when that language has a mapping.
    bool _localisedPath(std::string const& path, std::string& out) const;
    // Decodes the file read (a sound kept or decoded ahead from the same bytes
    // is used instead); keeps the result for keepDecoded when keepForGroup >= 0.
    SharedPtr<SoundResource> _loadSoundResource(FileManager::ReadFileCallbackParameters const& params, bool loop,
                                                int keepForGroup);
    // Reads the sound's file now and queues it for decoding on the worker.
    void _decodeAhead(SoundInfo const& info);
    void _aheadFileRead(void* data);
    void _dropKeptSounds(int group);
    Platform::AudioChannelGroup* _groupFor(SoundInfo const& info) const;
    SharedPtr<SoundEffectInstance> _makeInstance(SoundInfo const& info) const;

    static void _oneShotPlay(SharedPtr<SoundEffectInstance> const& instance, PropertyList const& userData);
    static void _oneShotGroupHandler(void* data);
    static void _oneShotFileHandler(void* data);

    bool _streamMusicAtPath(std::string const& path, int group, int track);
    MusicGroup* _findMusicGroup(int group);
    SoundGroup* _findSoundGroup(int group);

    static void _setGroupVolume(Platform::AudioChannelGroup* group, float volume);

    static SoundManager* sInstance;

    std::map<Language, std::string> mFolderMappings;
    std::map<unsigned int, SoundGroup> mSoundGroups;
    std::set<unsigned int> mAlwaysInMemoryIds;
    std::vector<SoundInfo> mLooseSounds;
    std::map<unsigned int, MusicGroup> mMusicGroups;
    Platform::AudioSystem* mSystem;
    Platform::AudioChannelGroup* mSfxGroup;
    Platform::AudioChannelGroup* mVoiceGroup;
    Platform::AudioChannelGroup* mMusicGroup;
    Platform::AudioSound* mMusicStream;
    Platform::AudioChannel mMusicChannel;  // invalid while no music plays
    int mCurrentMusicGroup;
    std::multimap<GroupAsset, GotSoundCallbackData> mPendingGroupLoads;
    std::multimap<std::string, GotSoundCallbackData> mPendingFileLoads;

    // A sound of a kept group, with the file it was decoded from.
    struct KeptSound {
        std::vector<unsigned char> bytes;
        SharedPtr<SoundResource> resource;
        int group;  // the kept group it was loaded for
    };
    // A sound the worker decoded; released unless taken.
    struct AheadSound {
        Platform::AudioSound* sound = nullptr;
        ~AheadSound();
    };
    std::set<unsigned int> mKeptGroupIds;
    std::map<std::pair<std::string, bool>, KeptSound> mKeptSounds;  // by (path read, loop)
    std::unique_ptr<DecodeAhead<AheadSound>> mDecodeAhead;            // made with the audio system
    std::vector<std::string> mDecodedAheadOfInit;  // paths decodeAheadOfInit handed to mDecodeAhead

    struct EarlyAudio;
    static EarlyAudio& _earlyAudio();
    // Creates and starts a kit at `sampleRate`; false (logged) when it cannot,
    // `system` then holding whatever was created.
    static bool _startSystem(Platform::AudioSystem*& system, unsigned int sampleRate);
    static DecodeAhead<AheadSound>* _makeDecoder(Platform::AudioSystem* system);
};

}  // namespace Ostra
