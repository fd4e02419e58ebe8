// Private pieces of the audio kit shared by its source files: decoders, the
// output backends and the core state that the mixer and the API share.
#pragma once

#include "Platform/AudioKit.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {

// ---------------------------------------------------------------- decoders

// Whole sound decoded to 16-bit PCM, interleaved when stereo.
struct AudioPcm {
    std::vector<std::int16_t> samples;
    int channels = 0;
    int sampleRate = 0;
    std::uint32_t frames = 0;
};

// A sound decoded a block at a time from an open file.
class AudioStreamDecoder {
public:
    virtual ~AudioStreamDecoder() = default;
    int channels() const { return mChannels; }
    int sampleRate() const { return mSampleRate; }
    std::uint32_t totalFrames() const { return mTotalFrames; }
    // Decodes up to `frames` frames into `out` (interleaved float, channels() per frame).
    // Returns the number decoded; 0 at the end or on a read error.
    virtual int read(float* out, int frames) = 0;
    // Moves the next read to `frame`; false when the file cannot seek there.
    virtual bool seek(std::uint32_t frame) = 0;
    // Bytes this decoder keeps (excluding the kit's own block buffer).
    virtual int memoryBytes() const = 0;

protected:
    int mChannels = 0;
    int mSampleRate = 0;
    std::uint32_t mTotalFrames = 0;
};

// Decodes a WAV (PCM 8/16-bit, 1 or 2 channels) or Ogg Vorbis image, told apart by its first bytes.
AudioResult audioDecodeMemory(std::uint8_t const* data, std::size_t length, AudioPcm* pcm, std::size_t maxFrames);
AudioResult audioDecodeWav(std::uint8_t const* data, std::size_t length, AudioPcm* pcm);
// Refuses (Memory) a sound longer than `maxFrames`: a few kilobytes of crafted
// Ogg can claim hours of audio.
AudioResult audioDecodeVorbis(std::uint8_t const* data, std::size_t length, AudioPcm* pcm, std::size_t maxFrames);
// Opens a WAV or Ogg Vorbis file for streaming.
AudioResult audioOpenStream(char const* path, std::unique_ptr<AudioStreamDecoder>* decoder);
// Opens an Ogg Vorbis file for streaming.
AudioResult audioOpenVorbisStream(char const* path, std::unique_ptr<AudioStreamDecoder>* decoder);

// Process-wide byte counter behind AudioSystem::getMemoryStats.
void audioMemoryAdd(long long bytes);

// ---------------------------------------------------------------- outputs

// Something that calls AudioCore::mix on its own: a device callback or a timed thread.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;  // stops calling mix before it returns
};

// An SDL2 device at `sampleRate`, stereo float; null when no device opens.
std::unique_ptr<AudioBackend> audioOpenDeviceBackend(AudioCore* core, int sampleRate, int bufferFrames);
// A thread that mixes into a scratch buffer at `sampleRate` frames per second of wall time.
std::unique_ptr<AudioBackend> audioOpenSilentBackend(AudioCore* core, int sampleRate, int bufferFrames);

// ---------------------------------------------------------------- core

struct AudioSound::Data {
    std::shared_ptr<AudioCore> core;
    AudioLoopMode mode = AudioLoopMode::Off;
    int channels = 0;
    int sampleRate = 0;
    std::uint32_t frames = 0;
    AudioPcm pcm;  // in-memory sounds

    // Streams: the decoder, the last decoded block and the one slot that plays it.
    std::unique_ptr<AudioStreamDecoder> decoder;
    std::vector<float> block;
    std::uint32_t blockStart = 0;
    int blockFrames = 0;
    int streamSlot = -1;
    long long accountedBytes = 0;
};

struct AudioSlot {
    AudioSound* sound = nullptr;  // null when the slot is free
    std::uint32_t generation = 1;
    bool paused = false;
    float volume = 1.0f;
    float frequency = 0.0f;
    AudioLoopMode mode = AudioLoopMode::Off;
    double position = 0.0;  // in frames of the sound
    AudioChannelGroup* group = nullptr;
};

struct AudioCore {
    std::mutex mutex;
    AudioSystem* system = nullptr;  // null once the system is released
    bool initialized = false;
    int sampleRate = 44100;
    int bufferFrames = 1024;
    std::size_t maxSoundFrames = 0;  // set by init
    AudioOutput output = AudioOutput::Manual;
    std::vector<AudioSlot> slots;
    AudioChannelGroup* master = nullptr;
    std::vector<AudioChannelGroup*> groups;
    std::vector<AudioSound*> sounds;
    std::unique_ptr<AudioBackend> backend;

    // Locks and mixes; what the backends call.
    void mix(float* out, int frames);
    // Everything below expects `mutex` held.
    void mixLocked(float* out, int frames);
    AudioSlot* liveSlot(int slot, std::uint32_t generation);
    void endSlot(int slot);
    void stopSound(AudioSound* sound);
};

}  // namespace Platform
