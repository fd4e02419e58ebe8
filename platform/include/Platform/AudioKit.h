// Platform audio kit — the small mixer the engine's sound manager plays through.
//
// What it does
//   An AudioSystem owns a fixed number of channel slots, a master channel group
//   and any number of named channel groups. Sounds are either decoded from a
//   memory buffer into PCM (WAV 8/16-bit mono/stereo, Ogg Vorbis) or streamed
//   from a file path (decoded a block at a time while they play). Playing a
//   sound takes a free slot and hands back an AudioChannel, a small value handle
//   to that slot. Every channel mixes as
//       sample * channel volume * group volume * master volume (0 when muted)
//   resampled linearly from its own frequency to the output rate, and is silent
//   while it or its group is paused.
//
// Outputs
//   AudioOutput::Device  - an SDL2 audio device; the device callback mixes.
//   AudioOutput::Silent  - no device: a thread of the kit mixes into a scratch
//                          buffer at the output rate, so one-shots end, loops
//                          wrap and streams advance exactly as they would audibly.
//   AudioOutput::Manual  - nothing mixes by itself; the owner calls
//                          AudioSystem::mix(). Tests use this to drive the mixer
//                          deterministically.
//   AudioOutput::Automatic (the process default) tries the device and falls back
//   to Silent when no device opens. AudioSystem::setDefaultOutput changes the
//   process default (tests select Manual before the engine starts the kit); the
//   environment variable OSTRA_AUDIO_OUTPUT ("device", "silent", "manual") sets
//   the initial process default.
//
// Results
//   Every call returns an AudioResult; Ok (0) is success. audioErrorString()
//   gives a fixed English text for any code, "Unknown error." for codes the kit
//   does not define. Out parameters are written on success, and also on the
//   "stale channel" answers described at AudioChannel.
//
// Ownership
//   AudioSystem::create allocates the system; AudioSystem::release closes and
//   deletes it. Channel groups belong to the system: release() one early or let
//   the system's release delete it (its pointer dies then). Sounds belong to the
//   caller: every created sound must be released with AudioSound::release(),
//   which also stops every channel playing it. A sound may be released after
//   its system (it then just frees itself). Buffers passed to createSound are
//   copied or decoded before the call returns; the caller may free them at once.
//
// Threads
//   All calls may be made from any thread; the system serialises them against
//   the mixer with one mutex. The engine calls from its game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Platform {

// The kit's version number: major in the high 16 bits, minor in the low 16.
constexpr unsigned int kAudioKitVersion = 0x00010000u;

enum class AudioResult : int {
    Ok = 0,
    InvalidParameter = 1,    // null out pointer, bad number, empty buffer
    InvalidHandle = 2,       // a channel that no longer plays (see AudioChannel)
    NotInitialized = 3,      // the system has not been init()ed, or was closed
    AlreadyInitialized = 4,  // init() twice, or a format change after init()
    FileNotFound = 5,        // a stream's path could not be opened
    FileBad = 6,             // a file or buffer ended early or could not be read
    Format = 7,              // data is not a WAV or Ogg Vorbis the kit decodes
    NoFreeChannel = 8,       // every channel slot is busy
    Output = 9,              // the output device failed
    Unsupported = 10,        // a valid request the kit does not implement
    Memory = 11,             // an allocation failed (absurd sizes in a header)
};

// Fixed text for `code` ("No errors." for 0); "Unknown error." for codes the kit does not define.
char const* audioErrorString(int code);
// Fixed text for `result`.
char const* audioErrorString(AudioResult result);

enum class AudioOutput : int {
    Automatic = 0,  // device when one opens, else Silent
    Device = 1,     // SDL2 device; init() fails with Output when none opens
    Silent = 2,     // real-time mixing thread, no sound
    Manual = 3,     // no mixing until the owner calls AudioSystem::mix
};

enum class AudioLoopMode : int {
    Off = 0,     // play once, then the channel ends
    Normal = 1,  // wrap to the start at the end, forever
};

// Sample format of the software mixer; the kit always mixes 32-bit float.
enum class AudioSampleFormat : int { Float32 = 0 };
// Resampling used from a channel's frequency to the output rate.
enum class AudioResampler : int { Linear = 0 };

// Options for AudioSystem::init. Zero / Automatic fields take the defaults.
struct AudioInitOptions {
    AudioOutput output = AudioOutput::Automatic;  // Automatic = the process default
    int sampleRate = 0;                           // output rate in Hz; 0 = 44100 (or setSoftwareFormat's)
    int bufferFrames = 0;                         // device buffer in frames; 0 = 1024
    // Longest sound createSound decodes into memory, in frames; a longer one is
    // refused with Memory. 0 = ten minutes at 48 kHz. Music is streamed instead.
    std::size_t maxSoundFrames = 0;
};

// Byte figures of the kit's allocations, by kind.
struct AudioMemoryUsage {
    int system = 0;        // the system object and its channel slot table
    int other = 0;         // anything else
    int plugins = 0;       // always 0: the kit has no plugins
    int codec = 0;         // open stream decoders
    int channel = 0;       // channel slots
    int channelGroup = 0;  // channel group objects
    int file = 0;          // open stream files
    int sound = 0;         // decoded PCM of in-memory sounds
    int streamBuffer = 0;  // decoded blocks of streams
    int total = 0;         // the sum of the above
};

class AudioSystem;
class AudioSound;
class AudioChannelGroup;
struct AudioCore;

// A handle to one playing use of a sound. Copyable, cheap, default-constructed null.
//
// A channel is "stale" once its sound ended (one-shot at its end), it was
// stopped, its sound was released, its slot was reused, or its system closed.
// A stale or null channel answers isPlaying/getPaused with false and Ok, stop()
// with Ok, and every other call with InvalidHandle (out values set to 0/false).
class AudioChannel {
public:
    AudioChannel() = default;

    // True when this handle was ever given out by playSound (it may be stale now).
    bool isValid() const { return mSlot >= 0; }

    // Ends the channel at once; its slot becomes free. Ok also when already stale.
    AudioResult stop();
    // Pauses (true) or resumes (false) this channel alone; group pauses add to it.
    AudioResult setPaused(bool paused);
    // The channel's own paused flag; false when stale.
    AudioResult getPaused(bool* paused) const;
    // True while the channel has not ended (a paused channel is still playing).
    AudioResult isPlaying(bool* playing) const;
    // Linear gain, clamped to 0..1.
    AudioResult setVolume(float volume);
    AudioResult getVolume(float* volume) const;
    // Playback rate in Hz of the sound's own samples (starts at the sound's rate); clamped to 0..1e6.
    AudioResult setFrequency(float frequency);
    AudioResult getFrequency(float* frequency) const;
    // Loop mode of this channel (starts as its sound's mode).
    AudioResult setMode(AudioLoopMode mode);
    AudioResult getMode(AudioLoopMode* mode) const;
    // Play position in milliseconds from the start of the sound; beyond the end is InvalidParameter.
    AudioResult setPosition(unsigned int milliseconds);
    AudioResult getPosition(unsigned int* milliseconds) const;
    // Moves the channel into `group`; null means the master group.
    AudioResult setChannelGroup(AudioChannelGroup* group);
    AudioResult getChannelGroup(AudioChannelGroup** group) const;

    bool operator==(AudioChannel const& other) const { return mSlot == other.mSlot && mGeneration == other.mGeneration; }
    bool operator!=(AudioChannel const& other) const { return !(*this == other); }

private:
    friend class AudioSystem;
    friend struct AudioCore;
    std::weak_ptr<AudioCore> mCore;
    int mSlot = -1;
    std::uint32_t mGeneration = 0;
};

// A named set of channels sharing a volume, a pause and a mute. Owned by its system.
class AudioChannelGroup {
public:
    // Linear gain applied to every channel of the group, clamped to 0..1.
    AudioResult setVolume(float volume);
    AudioResult getVolume(float* volume) const;
    // Pauses or resumes the group; a channel plays only when neither it nor its group is paused.
    AudioResult setPaused(bool paused);
    AudioResult getPaused(bool* paused) const;
    // Silences the group without pausing it: its channels keep advancing.
    AudioResult setMute(bool mute);
    AudioResult getMute(bool* mute) const;
    // Stops every channel of the group.
    AudioResult stop();
    // Number of channels in the group that still play.
    AudioResult getNumChannels(int* count) const;
    // The name given at creation (empty for the master group).
    char const* getName() const;
    // Moves the group's channels to the master group and deletes the group. The master group cannot be released.
    AudioResult release();

private:
    friend class AudioSystem;
    friend class AudioChannel;
    friend struct AudioCore;
    AudioChannelGroup() = default;
    ~AudioChannelGroup() = default;
    AudioCore* mCore = nullptr;
    char mName[32] = {};
    float mVolume = 1.0f;
    bool mPaused = false;
    bool mMute = false;
    bool mIsMaster = false;
};

// A sound: decoded PCM in memory, or a stream that decodes from its file while it plays.
// A stream plays on one channel at a time; playing it again stops the earlier channel and restarts it.
class AudioSound {
public:
    // Default loop mode of channels started from now on.
    AudioResult setMode(AudioLoopMode mode);
    AudioResult getMode(AudioLoopMode* mode) const;
    // Length in milliseconds (rounded down).
    AudioResult getLength(unsigned int* milliseconds) const;
    // Length in sample frames.
    AudioResult getLengthFrames(unsigned int* frames) const;
    // Channels per frame (1 or 2) and sample rate in Hz of the sound's data.
    AudioResult getFormat(int* channels, int* sampleRate) const;
    // The sound's default frequency in Hz (its sample rate).
    AudioResult getDefaultFrequency(float* frequency) const;
    // The system that made the sound; NotInitialized when that system is gone.
    AudioResult getSystemObject(AudioSystem** system) const;
    // True for a sound made by createStream.
    bool isStream() const;
    // Stops every channel that plays the sound and deletes it.
    AudioResult release();

    struct Data;  // the kit's own; opaque here

private:
    friend class AudioSystem;
    friend class AudioChannel;
    friend struct AudioCore;
    explicit AudioSound(std::unique_ptr<Data> data);
    ~AudioSound();
    std::unique_ptr<Data> mData;
};

class AudioSystem {
public:
    // Allocates a system in the created (not yet initialised) state.
    static AudioResult create(AudioSystem** system);
    // Sets the output that AudioInitOptions::output = Automatic means from now on.
    static void setDefaultOutput(AudioOutput output);
    static AudioOutput getDefaultOutput();
    // Whether another application plays audio; on this platform always false.
    static AudioResult otherAudioIsPlaying(bool* playing);
    // Bytes of sample data and decoder state the kit holds in the whole process, now and at the peak.
    static AudioResult getMemoryStats(int* current, int* maximum, bool resetMaximum);

    // The kit's version number (kAudioKitVersion).
    AudioResult getVersion(unsigned int* version) const;
    // Starts mixing with `maxChannels` slots (1..1024); `options` may be null for the defaults.
    AudioResult init(int maxChannels, AudioInitOptions const* options = nullptr);
    // The output actually in use after init (Automatic resolves to Device or Silent).
    AudioOutput getOutput() const;
    // The mixer's format. Any out pointer may be null.
    AudioResult getSoftwareFormat(int* sampleRate, AudioSampleFormat* format, int* outputChannels,
                                  int* maxInputChannels, AudioResampler* resampler, int* bits) const;
    // Changes the output rate; only before init (AlreadyInitialized after). Stereo float linear only.
    AudioResult setSoftwareFormat(int sampleRate, AudioSampleFormat format, int outputChannels,
                                  int maxInputChannels, AudioResampler resampler);
    // Housekeeping once per frame: frees the slots of channels that ended.
    AudioResult update();

    // A new channel group, owned by the system. `name` is copied (up to 31 bytes).
    AudioResult createChannelGroup(char const* name, AudioChannelGroup** group);
    // The group every channel belongs to when it has no other; its volume scales everything.
    AudioResult getMasterChannelGroup(AudioChannelGroup** group);

    // Decodes a WAV or Ogg Vorbis image held in memory into a new sound.
    AudioResult createSound(void const* data, std::size_t length, AudioLoopMode mode, AudioSound** sound);
    // Opens a WAV or Ogg Vorbis file by file-system path for streaming.
    AudioResult createStream(char const* path, AudioLoopMode mode, AudioSound** sound);
    // Starts `sound` on a free slot in the master group, paused or not; the channel's volume is 1.
    AudioResult playSound(AudioSound* sound, bool paused, AudioChannel* channel);
    // Number of channels that have not ended.
    AudioResult getChannelsPlaying(int* count) const;

    // Mixes `frames` stereo frames (interleaved float, L R) into `out`, overwriting it and
    // advancing every channel. The device and silent outputs call this; with Manual, the owner does.
    AudioResult mix(float* out, int frames);

    // Byte figures of this system's allocations.
    AudioResult getMemoryInfo(AudioMemoryUsage* usage) const;

    // Stops output and every channel, deletes the channel groups. The system may be init()ed again.
    AudioResult close();
    // close(), then deletes the system.
    AudioResult release();

private:
    AudioSystem();
    ~AudioSystem();
    std::shared_ptr<AudioCore> mCore;
};

}  // namespace Platform
