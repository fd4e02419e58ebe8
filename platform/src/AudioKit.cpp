// The audio kit's system, channel groups, sounds and channels, and the mixer.
#include "AudioInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {

// Used when init is given no buffer size. At 48 kHz, 1024 frames last about 21 ms.
constexpr int kDefaultBufferFrames = 1024;
// Ten minutes at 48 kHz: far beyond any effect or voice line (about 115 MB in stereo).
constexpr std::size_t kDefaultMaxSoundFrames = std::size_t(10) * 60 * 48000;
// Frames decoded per read of a stream, about 85 ms at 48 kHz. createStream sizes the block buffer
// from this and frameAt passes it as the read limit, so both must keep using the same constant.
constexpr int kStreamBlockFrames = 4096;
// Ceiling applied by AudioChannel::setFrequency. It bounds the mixer's step: at a 48 kHz output a
// channel moves at most about 20.8 source frames per output frame.
constexpr float kMaxFrequency = 1.0e6f;

// Indexed by the numeric value of AudioResult, so the order here has to follow the enum. A new
// result needs its text at the matching place.
char const* const kErrorTexts[] = {
    "No errors.",
    "An invalid parameter was passed.",
    "The channel is no longer playing.",
    "The audio system is not initialized.",
    "The audio system is already initialized.",
    "The file could not be opened.",
    "The file or buffer is cut short or unreadable.",
    "The data is not a supported WAV or Ogg Vorbis sound.",
    "No free channel is left.",
    "The audio output failed.",
    "The request is not supported.",
    "Out of memory.",
};

// The match is exact and case-sensitive. An unset variable or any other text falls back to
// Automatic.
int outputFromEnvironment() {
    char const* value = std::getenv("OSTRA_AUDIO_OUTPUT");
    if (!value) return int(AudioOutput::Automatic);
    if (std::strcmp(value, "device") == 0) return int(AudioOutput::Device);
    if (std::strcmp(value, "silent") == 0) return int(AudioOutput::Silent);
    if (std::strcmp(value, "manual") == 0) return int(AudioOutput::Manual);
    return int(AudioOutput::Automatic);
}

// The function-local static reads the environment once, on first use, and C++ makes that
// initialization thread-safe. Changing the variable later has no effect, while setDefaultOutput
// replaces the stored value.
std::atomic<int>& defaultOutput() {
    static std::atomic<int> output{outputFromEnvironment()};
    return output;
}

float clamp01(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }  // NaN gives 0

// Locks a channel's core and finds its slot; null when the channel is stale.
class ChannelLock {
public:
    // An expired core leaves mLock unowned and mSlot null, so callers only have to test slot().
    // Otherwise the mutex is held for the object's whole lifetime, even when the slot turns out to
    // be stale.
    ChannelLock(std::weak_ptr<AudioCore> const& weak, int slot, std::uint32_t generation) : mCore(weak.lock()) {
        if (!mCore) return;
        mLock = std::unique_lock<std::mutex>(mCore->mutex);
        mSlot = mCore->liveSlot(slot, generation);
    }
    // The pointer may be used only while this ChannelLock lives, because the mixer can end the
    // slot as soon as the mutex is free.
    AudioSlot* slot() const { return mSlot; }
    AudioCore* core() const { return mCore.get(); }

private:
    // Must be declared before mLock. Members are destroyed in reverse order, so the mutex is
    // unlocked before what may be the last reference to the core goes away.
    std::shared_ptr<AudioCore> mCore;
    std::unique_lock<std::mutex> mLock;
    AudioSlot* mSlot = nullptr;
};

// One frame of a sound (left, right), reading a stream's decoder when needed.
// False when a stream cannot produce that frame.
bool frameAt(AudioSound::Data& data, std::uint32_t frame, float* left, float* right) {
    // Memory sounds are indexed directly without a range check, so the caller must keep frame
    // below data.frames. 16-bit samples scale to -1.0 up to just under 1.0, and a mono sample goes
    // to both sides.
    if (!data.decoder) {
        std::size_t const i = std::size_t(frame) * data.channels;
        *left = data.pcm.samples[i] / 32768.0f;
        *right = data.channels == 2 ? data.pcm.samples[i + 1] / 32768.0f : *left;
        return true;
    }
    // The block holds the frames from blockStart up to, but not including, blockEnd. With
    // blockStart 4096 and 4096 frames read, it serves 4096 to 8191, and frame 8192 continues
    // without a seek.
    std::uint32_t const blockEnd = data.blockStart + static_cast<std::uint32_t>(data.blockFrames);
    if (frame < data.blockStart || frame >= blockEnd) {
        // Sequential play reads the next block; anything else (a loop, a new position) seeks.
        if (frame != blockEnd || data.blockFrames == 0) {
            if (!data.decoder->seek(frame)) return false;
        }
        data.blockStart = frame;
        data.blockFrames = data.decoder->read(data.block.data(), kStreamBlockFrames);
        // Setting the count to zero marks the block as empty, so stale samples are not served and
        // the next request seeks first.
        if (data.blockFrames <= 0) {
            data.blockFrames = 0;
            return false;
        }
    }
    // Samples are interleaved and the block starts at blockStart. Frame 5000 in a stereo block
    // starting at 4096 is found at index 904 * 2 = 1808.
    std::size_t const i = std::size_t(frame - data.blockStart) * data.channels;
    *left = data.block[i];
    *right = data.channels == 2 ? data.block[i + 1] : *left;
    return true;
}

// True when `frame` is at hand without decoding (always for memory sounds).
bool frameCached(AudioSound::Data const& data, std::uint32_t frame) {
    // Says whether frameAt can serve this frame without moving the stream's block. The mixer asks
    // before it looks ahead to the next frame.
    if (!data.decoder) return frame < data.frames;
    return frame >= data.blockStart && frame < data.blockStart + static_cast<std::uint32_t>(data.blockFrames);
}

}  // namespace

char const* audioErrorString(int code) {
    int const count = int(sizeof kErrorTexts / sizeof kErrorTexts[0]);
    // Codes outside the table, negative ones included, get a fixed text, so the result is never
    // null.
    return code >= 0 && code < count ? kErrorTexts[code] : "Unknown error.";
}

char const* audioErrorString(AudioResult result) { return audioErrorString(int(result)); }

// ---------------------------------------------------------------- core

AudioSlot* AudioCore::liveSlot(int slot, std::uint32_t generation) {
    // Turns a channel's slot number and generation into a live slot. A free slot has no sound, and
    // endSlot raises the generation, so a handle from before the slot was reused no longer
    // matches. The mutex must be held.
    if (slot < 0 || slot >= int(slots.size())) return nullptr;
    AudioSlot& s = slots[std::size_t(slot)];
    return s.sound && s.generation == generation ? &s : nullptr;
}

// Frees a slot and outdates the channels that refer to it. The caller holds the mutex and passes a
// valid index. Volume, position and the rest keep their old values, as playSound sets them again
// on reuse.
void AudioCore::endSlot(int slot) {
    AudioSlot& s = slots[std::size_t(slot)];
    // Clears the stream's back reference only if it names this slot. It has to run before s.sound
    // is cleared, since it reaches the stream through that pointer.
    if (s.sound && s.sound->mData->streamSlot == slot) s.sound->mData->streamSlot = -1;
    s.sound = nullptr;
    s.group = nullptr;
    // This is what makes existing AudioChannel copies stale: they carry the old number and
    // liveSlot then refuses them.
    ++s.generation;
}

void AudioCore::stopSound(AudioSound* sound) {
    // A memory sound can play in several slots at once, so the whole table is searched instead of
    // stopping at the first hit.
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].sound == sound) endSlot(int(i));
}

void AudioCore::mix(float* out, int frames) {
    // For callers that do not hold the mutex. AudioSystem::mix already holds it and calls
    // mixLocked directly, since locking a std::mutex twice on one thread is not allowed.
    std::lock_guard<std::mutex> lock(mutex);
    mixLocked(out, frames);
}

// Adds every audible slot into interleaved stereo, so out needs room for frames * 2 floats. The
// mutex must be held, because slots are advanced and ended along the way.
void AudioCore::mixLocked(float* out, int frames) {
    // Clearing comes first for two reasons: the channels add to the buffer, and the early return
    // below must still deliver silence.
    std::fill(out, out + std::size_t(frames) * 2, 0.0f);
    if (!initialized || !master) return;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        AudioSlot& slot = slots[index];
        if (!slot.sound) continue;
        AudioChannelGroup const* group = slot.group;
        // A paused slot is skipped before its position moves, so it resumes where it stopped and
        // keeps its slot meanwhile. The channel's, its group's and the master's pause each
        // suffice.
        if (slot.paused || master->mPaused || (group && group->mPaused)) continue;

        AudioSound::Data& data = *slot.sound->mData;
        bool const loop = slot.mode == AudioLoopMode::Normal;
        double const total = double(data.frames);
        // Source frames per output frame. A 44100 Hz sound on a 48000 Hz output gives 0.91875, so
        // some source frames are used twice. A frequency of 0 gives a step of 0 and the channel
        // stands still.
        double const step = double(slot.frequency) / double(sampleRate);
        bool const muted = master->mMute || (group && group->mMute);
        // A null group means the channel sits directly under the master, whose volume is applied
        // separately, so the factor here is 1.
        float const groupVolume = group ? group->mVolume : 1.0f;
        float const gain = muted ? 0.0f : slot.volume * groupVolume * master->mVolume;

        // An empty sound ends at once, even when looping. Wrapping with a total of 0 would make
        // fmod return NaN.
        if (total <= 0.0) {
            endSlot(int(index));
            continue;
        }
        if (gain <= 0.0f) {
            // Inaudible channels still advance, so they end and wrap on time.
            slot.position += step * frames;
            if (slot.position >= total) {
                if (!loop) {
                    endSlot(int(index));
                    continue;
                }
                // fmod removes any number of full laps and keeps the fraction. A position of
                // 2500.5 in a 1000-frame loop becomes 500.5, which matters when one buffer spans
                // several laps of a short sound.
                slot.position = std::fmod(slot.position, total);
            }
            continue;
        }
        bool ended = false;
        for (int n = 0; n < frames; ++n) {
            // Tested before reading, because the step at the bottom of the loop may have passed
            // the end. It keeps the frame number below data.frames, as frameAt requires.
            if (slot.position >= total) {
                if (!loop) {
                    ended = true;
                    break;
                }
                slot.position = std::fmod(slot.position, total);
            }
            auto const frame = static_cast<std::uint32_t>(slot.position);
            float l0, r0;
            if (!frameAt(data, frame, &l0, &r0)) {
                // A stream that stops producing early ends like a one-shot; a looping one restarts.
                if (loop && frame != 0) {
                    slot.position = 0.0;
                    // Cancels the loop's increment, so the same output frame is filled from the
                    // restarted stream and no gap is left.
                    --n;
                    continue;
                }
                ended = true;
                break;
            }
            // Linear interpolation towards the next frame; at the end of a loop that is frame 0.
            std::uint32_t next = frame + 1;
            // A one-shot has nothing after its last frame, so that frame is its own neighbour and
            // is held for the remaining fraction.
            if (next >= data.frames) next = loop ? 0 : frame;
            // Both neighbours start equal to the current frame, so if the next one is not at hand
            // the value is simply held.
            float l1 = l0, r1 = r0;
            // On the last frame of a stream block the next one is not cached. Fetching it here
            // would replace the block while the position may still need the current frame, and
            // cause a seek back.
            if (frameCached(data, next)) frameAt(data, next, &l1, &r1);
            // The fractional part weights the two frames. Position 10.25 gives t = 0.25, which is
            // three quarters of frame 10 and one quarter of frame 11.
            float const t = static_cast<float>(slot.position - frame);
            out[2 * n] += (l0 + (l1 - l0) * t) * gain;
            out[2 * n + 1] += (r0 + (r1 - r0) * t) * gain;
            slot.position += step;
        }
        // The second test catches a one-shot whose last step passed the end on the buffer's final
        // frame. It frees the slot now instead of on the next call.
        if (ended || (!loop && slot.position >= total)) endSlot(int(index));
    }
    // Several channels added together can exceed full scale, so the sum is limited to -1.0 to 1.0
    // after all slots are mixed.
    for (std::size_t i = 0; i < std::size_t(frames) * 2; ++i) out[i] = std::max(-1.0f, std::min(1.0f, out[i]));
}

// ---------------------------------------------------------------- channel

AudioResult AudioChannel::stop() {
    // A stale channel also returns Ok, so stopping a sound that has already ended is not an error.
    // A successful stop outdates this object and its copies through the slot's generation.
    ChannelLock lock(mCore, mSlot, mGeneration);
    if (lock.slot()) lock.core()->endSlot(mSlot);
    return AudioResult::Ok;
}

AudioResult AudioChannel::setPaused(bool paused) {
    ChannelLock lock(mCore, mSlot, mGeneration);
    if (!lock.slot()) return AudioResult::InvalidHandle;
    lock.slot()->paused = paused;
    return AudioResult::Ok;
}

AudioResult AudioChannel::getPaused(bool* paused) const {
    if (!paused) return AudioResult::InvalidParameter;
    // A stale channel reads as not paused and still returns Ok, unlike getVolume or getFrequency,
    // which report InvalidHandle.
    ChannelLock lock(mCore, mSlot, mGeneration);
    *paused = lock.slot() && lock.slot()->paused;
    return AudioResult::Ok;
}

AudioResult AudioChannel::isPlaying(bool* playing) const {
    if (!playing) return AudioResult::InvalidParameter;
    // Playing means that the channel still owns its slot, so a paused or muted channel counts as
    // playing.
    ChannelLock lock(mCore, mSlot, mGeneration);
    *playing = lock.slot() != nullptr;
    return AudioResult::Ok;
}

AudioResult AudioChannel::setVolume(float volume) {
    ChannelLock lock(mCore, mSlot, mGeneration);
    if (!lock.slot()) return AudioResult::InvalidHandle;
    lock.slot()->volume = clamp01(volume);
    return AudioResult::Ok;
}

AudioResult AudioChannel::getVolume(float* volume) const {
    if (!volume) return AudioResult::InvalidParameter;
    // The output is written even for a stale channel, as 0, so the caller never reads an
    // uninitialized value.
    ChannelLock lock(mCore, mSlot, mGeneration);
    *volume = lock.slot() ? lock.slot()->volume : 0.0f;
    return lock.slot() ? AudioResult::Ok : AudioResult::InvalidHandle;
}

AudioResult AudioChannel::setFrequency(float frequency) {
    ChannelLock lock(mCore, mSlot, mGeneration);
    if (!lock.slot()) return AudioResult::InvalidHandle;
    // Zero, negative values and NaN all become 0, which freezes the channel in place. It then
    // still holds its slot and does not end by itself.
    lock.slot()->frequency = frequency > 0.0f ? std::min(frequency, kMaxFrequency) : 0.0f;
    return AudioResult::Ok;
}

AudioResult AudioChannel::getFrequency(float* frequency) const {
    if (!frequency) return AudioResult::InvalidParameter;
    ChannelLock lock(mCore, mSlot, mGeneration);
    *frequency = lock.slot() ? lock.slot()->frequency : 0.0f;
    return lock.slot() ? AudioResult::Ok : AudioResult::InvalidHandle;
}

// Changes this channel only; the sound's own mode, which later plays start with, stays as it is.
// The mixer reads the slot's mode on every pass, so a playing loop can be switched off to finish
// at its end.
AudioResult AudioChannel::setMode(AudioLoopMode mode) {
    if (mode != AudioLoopMode::Off && mode != AudioLoopMode::Normal) return AudioResult::InvalidParameter;
    ChannelLock lock(mCore, mSlot, mGeneration);
    if (!lock.slot()) return AudioResult::InvalidHandle;
    lock.slot()->mode = mode;
    return AudioResult::Ok;
}

AudioResult AudioChannel::getMode(AudioLoopMode* mode) const {
    if (!mode) return AudioResult::InvalidParameter;
    ChannelLock lock(mCore, mSlot, mGeneration);
    *mode = lock.slot() ? lock.slot()->mode : AudioLoopMode::Off;
    return lock.slot() ? AudioResult::Ok : AudioResult::InvalidHandle;
}

AudioResult AudioChannel::setPosition(unsigned int milliseconds) {
    ChannelLock lock(mCore, mSlot, mGeneration);
    if (!lock.slot()) return AudioResult::InvalidHandle;
    AudioSound::Data const& data = *lock.slot()->sound->mData;
    // Time is counted at the sound's own sample rate, whatever frequency the channel plays at. At
    // 44100 Hz, 1500 ms is frame 66150.
    double const frame = double(milliseconds) * data.sampleRate / 1000.0;
    // A position at or past the end is refused and the old one kept, for looping channels too.
    if (frame >= double(data.frames)) return AudioResult::InvalidParameter;
    // Only the number changes here. For a stream, frameAt notices at the next mix that the frame
    // lies outside its block and seeks then.
    lock.slot()->position = std::floor(frame);
    return AudioResult::Ok;
}

AudioResult AudioChannel::getPosition(unsigned int* milliseconds) const {
    if (!milliseconds) return AudioResult::InvalidParameter;
    // The reverse of setPosition, also at the sound's own rate: frame 66150 at 44100 Hz reads as
    // 1500 ms. Fractions of a millisecond are cut off.
    ChannelLock lock(mCore, mSlot, mGeneration);
    if (!lock.slot()) {
        *milliseconds = 0;
        return AudioResult::InvalidHandle;
    }
    AudioSound::Data const& data = *lock.slot()->sound->mData;
    *milliseconds = static_cast<unsigned int>(lock.slot()->position * 1000.0 / data.sampleRate);
    return AudioResult::Ok;
}

AudioResult AudioChannel::setChannelGroup(AudioChannelGroup* group) {
    ChannelLock lock(mCore, mSlot, mGeneration);
    if (!lock.slot()) return AudioResult::InvalidHandle;
    // A group from another system is guarded by another mutex and deleted by another close, so it
    // must not be stored in this core's slot.
    if (group && group->mCore != lock.core()) return AudioResult::InvalidParameter;
    // The master is stored as null, which is how the mixer, stop and getNumChannels recognize
    // channels directly under it. Storing its pointer would also apply its volume twice. Passing
    // null returns a channel to the master.
    lock.slot()->group = group && !group->mIsMaster ? group : nullptr;
    return AudioResult::Ok;
}

AudioResult AudioChannel::getChannelGroup(AudioChannelGroup** group) const {
    if (!group) return AudioResult::InvalidParameter;
    ChannelLock lock(mCore, mSlot, mGeneration);
    if (!lock.slot()) {
        *group = nullptr;
        return AudioResult::InvalidHandle;
    }
    *group = lock.slot()->group ? lock.slot()->group : lock.core()->master;
    return AudioResult::Ok;
}

// ---------------------------------------------------------------- channel group

AudioResult AudioChannelGroup::setVolume(float volume) {
    // A group reaches its core through a plain pointer and does not keep it alive. Groups are
    // deleted by AudioSystem::close, so no group method may be called after that.
    std::lock_guard<std::mutex> lock(mCore->mutex);
    mVolume = clamp01(volume);
    return AudioResult::Ok;
}

AudioResult AudioChannelGroup::getVolume(float* volume) const {
    if (!volume) return AudioResult::InvalidParameter;
    std::lock_guard<std::mutex> lock(mCore->mutex);
    *volume = mVolume;
    return AudioResult::Ok;
}

AudioResult AudioChannelGroup::setPaused(bool paused) {
    std::lock_guard<std::mutex> lock(mCore->mutex);
    // Only the group's flag changes, and the channels keep their own. Resuming the group therefore
    // does not wake a channel that was paused by itself.
    mPaused = paused;
    return AudioResult::Ok;
}

AudioResult AudioChannelGroup::getPaused(bool* paused) const {
    if (!paused) return AudioResult::InvalidParameter;
    std::lock_guard<std::mutex> lock(mCore->mutex);
    *paused = mPaused;
    return AudioResult::Ok;
}

AudioResult AudioChannelGroup::setMute(bool mute) {
    std::lock_guard<std::mutex> lock(mCore->mutex);
    // Unlike a pause, muting sets the gain to 0 while positions keep advancing, so sounds end and
    // loop on time. The stored volume is untouched and returns when the mute is lifted.
    mMute = mute;
    return AudioResult::Ok;
}

AudioResult AudioChannelGroup::getMute(bool* mute) const {
    if (!mute) return AudioResult::InvalidParameter;
    std::lock_guard<std::mutex> lock(mCore->mutex);
    *mute = mMute;
    return AudioResult::Ok;
}

AudioResult AudioChannelGroup::stop() {
    std::lock_guard<std::mutex> lock(mCore->mutex);
    for (std::size_t i = 0; i < mCore->slots.size(); ++i) {
        AudioSlot const& slot = mCore->slots[i];
        // For the master this covers only channels without a group of their own. Channels in a
        // created group keep playing, although the master's volume, pause and mute do apply to
        // them.
        if (slot.sound && (slot.group == this || (mIsMaster && !slot.group))) mCore->endSlot(int(i));
    }
    return AudioResult::Ok;
}

AudioResult AudioChannelGroup::getNumChannels(int* count) const {
    if (!count) return AudioResult::InvalidParameter;
    // Counts occupied slots, paused ones included, by the same membership rule as stop: the master
    // does not count channels that sit in created groups.
    std::lock_guard<std::mutex> lock(mCore->mutex);
    *count = 0;
    for (AudioSlot const& slot : mCore->slots)
        if (slot.sound && (slot.group == this || (mIsMaster && !slot.group))) ++*count;
    return AudioResult::Ok;
}

char const* AudioChannelGroup::getName() const { return mName; }

AudioResult AudioChannelGroup::release() {
    // The master belongs to the system; init creates it and close deletes it.
    if (mIsMaster) return AudioResult::InvalidParameter;
    {
        std::lock_guard<std::mutex> lock(mCore->mutex);
        // Channels of this group fall back to the master and play on. This must happen before the
        // delete, or the mixer would follow a dangling pointer.
        for (AudioSlot& slot : mCore->slots)
            if (slot.group == this) slot.group = nullptr;
        auto& groups = mCore->groups;
        // Taken off the list so that close does not delete the group a second time.
        groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
    }
    delete this;
    return AudioResult::Ok;
}

// ---------------------------------------------------------------- sound

AudioSound::AudioSound(std::unique_ptr<Data> data) : mData(std::move(data)) {}

// Takes back exactly what createSound or createStream added to the memory count, so accountedBytes
// must not change in between.
AudioSound::~AudioSound() { audioMemoryAdd(-mData->accountedBytes); }

// Sets the mode that later playSound calls start with. Channels already playing hold their own
// copy and do not change.
AudioResult AudioSound::setMode(AudioLoopMode mode) {
    if (mode != AudioLoopMode::Off && mode != AudioLoopMode::Normal) return AudioResult::InvalidParameter;
    std::lock_guard<std::mutex> lock(mData->core->mutex);
    mData->mode = mode;
    return AudioResult::Ok;
}

AudioResult AudioSound::getMode(AudioLoopMode* mode) const {
    if (!mode) return AudioResult::InvalidParameter;
    std::lock_guard<std::mutex> lock(mData->core->mutex);
    *mode = mData->mode;
    return AudioResult::Ok;
}

// Computed in 64 bits because frames * 1000 passes 32 bits after 4,294,967 frames, about 89
// seconds at 48 kHz. The result is rounded down.
AudioResult AudioSound::getLength(unsigned int* milliseconds) const {
    if (!milliseconds) return AudioResult::InvalidParameter;
    *milliseconds = static_cast<unsigned int>(std::uint64_t(mData->frames) * 1000u / std::uint64_t(mData->sampleRate));
    return AudioResult::Ok;
}

AudioResult AudioSound::getLengthFrames(unsigned int* frames) const {
    if (!frames) return AudioResult::InvalidParameter;
    *frames = mData->frames;
    return AudioResult::Ok;
}

AudioResult AudioSound::getFormat(int* channels, int* sampleRate) const {
    // Either pointer may be null when the caller wants only one of the two values.
    if (channels) *channels = mData->channels;
    if (sampleRate) *sampleRate = mData->sampleRate;
    return AudioResult::Ok;
}

AudioResult AudioSound::getDefaultFrequency(float* frequency) const {
    if (!frequency) return AudioResult::InvalidParameter;
    *frequency = float(mData->sampleRate);
    return AudioResult::Ok;
}

AudioResult AudioSound::getSystemObject(AudioSystem** system) const {
    if (!system) return AudioResult::InvalidParameter;
    // A sound shares ownership of the core and can outlive its system. AudioSystem::release clears
    // this pointer, after which the result is null with NotInitialized.
    std::lock_guard<std::mutex> lock(mData->core->mutex);
    *system = mData->core->system;
    return *system ? AudioResult::Ok : AudioResult::NotInitialized;
}

bool AudioSound::isStream() const { return mData->decoder != nullptr; }

AudioResult AudioSound::release() {
    {
        std::shared_ptr<AudioCore> const core = mData->core;
        std::lock_guard<std::mutex> lock(core->mutex);
        // Every slot playing this sound is ended before the object goes, since slots hold plain
        // pointers to it.
        core->stopSound(this);
        core->sounds.erase(std::remove(core->sounds.begin(), core->sounds.end(), this), core->sounds.end());
    }
    // Deleted only after the lock is gone, because the sound may hold the last reference to the
    // core that contains the mutex.
    delete this;
    return AudioResult::Ok;
}

// ---------------------------------------------------------------- system

AudioSystem::AudioSystem() : mCore(std::make_shared<AudioCore>()) { mCore->system = this; }

AudioSystem::~AudioSystem() = default;

AudioResult AudioSystem::create(AudioSystem** system) {
    if (!system) return AudioResult::InvalidParameter;
    *system = new AudioSystem();
    return AudioResult::Ok;
}

void AudioSystem::setDefaultOutput(AudioOutput output) {
    // Takes effect at the next init that asks for Automatic; a system that is already running
    // keeps its output.
    defaultOutput().store(int(output));
}

AudioOutput AudioSystem::getDefaultOutput() { return AudioOutput(defaultOutput().load()); }

AudioResult AudioSystem::otherAudioIsPlaying(bool* playing) {
    if (!playing) return AudioResult::InvalidParameter;
    *playing = false;
    return AudioResult::Ok;
}

AudioResult AudioSystem::getVersion(unsigned int* version) const {
    if (!version) return AudioResult::InvalidParameter;
    *version = kAudioKitVersion;
    return AudioResult::Ok;
}

// Sets up slots and master first, then opens the output, and publishes the backend last. Zero in
// the options picks a default, and every value is checked before any state changes.
AudioResult AudioSystem::init(int maxChannels, AudioInitOptions const* options) {
    AudioInitOptions const chosen = options ? *options : AudioInitOptions();
    if (maxChannels < 1 || maxChannels > 1024 || chosen.sampleRate < 0 || chosen.sampleRate > 384000 ||
        chosen.bufferFrames < 0 || chosen.bufferFrames > 16384)
        return AudioResult::InvalidParameter;
    AudioCore& core = *mCore;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        if (core.initialized) return AudioResult::AlreadyInitialized;
        // A rate of 0 keeps the one already in the core, which setSoftwareFormat may have set
        // before.
        if (chosen.sampleRate > 0) core.sampleRate = chosen.sampleRate;
        core.bufferFrames = chosen.bufferFrames > 0 ? chosen.bufferFrames : kDefaultBufferFrames;
        core.maxSoundFrames = chosen.maxSoundFrames > 0 ? chosen.maxSoundFrames : kDefaultMaxSoundFrames;
        // One slot per channel, so maxChannels is also the limit of sounds playing at once. The
        // table keeps this size until the next init.
        core.slots.assign(std::size_t(maxChannels), AudioSlot());
        core.master = new AudioChannelGroup();
        core.master->mCore = &core;
        core.master->mIsMaster = true;
        // Set before the output is opened, since the failure path below calls close, which does
        // nothing on an uninitialized core.
        core.initialized = true;
    }
    // The default can itself be Automatic, in which case the device is tried first and silence is
    // the fallback.
    AudioOutput output = chosen.output == AudioOutput::Automatic ? getDefaultOutput() : chosen.output;
    std::unique_ptr<AudioBackend> backend;
    if (output == AudioOutput::Device || output == AudioOutput::Automatic) {
        backend = audioOpenDeviceBackend(&core, core.sampleRate, core.bufferFrames);
        // An explicit request for the device fails with Output, while Automatic carries on with
        // the silent output. close undoes the setup above, so init can be tried again.
        if (!backend && output == AudioOutput::Device) {
            close();
            return AudioResult::Output;
        }
        output = backend ? AudioOutput::Device : AudioOutput::Silent;
    }
    // With Manual neither branch opens a backend, and the caller fetches the audio through mix.
    if (output == AudioOutput::Silent) backend = audioOpenSilentBackend(&core, core.sampleRate, core.bufferFrames);
    std::lock_guard<std::mutex> lock(core.mutex);
    core.output = output;
    core.backend = std::move(backend);
    return AudioResult::Ok;
}

AudioOutput AudioSystem::getOutput() const {
    std::lock_guard<std::mutex> lock(mCore->mutex);
    return mCore->output;
}

AudioResult AudioSystem::getSoftwareFormat(int* sampleRate, AudioSampleFormat* format, int* outputChannels,
                                           int* maxInputChannels, AudioResampler* resampler, int* bits) const {
    // Every pointer is optional. Only the sample rate can vary; the other values describe the
    // fixed stereo float mix with linear interpolation.
    std::lock_guard<std::mutex> lock(mCore->mutex);
    if (sampleRate) *sampleRate = mCore->sampleRate;
    if (format) *format = AudioSampleFormat::Float32;
    if (outputChannels) *outputChannels = 2;
    if (maxInputChannels) *maxInputChannels = 2;
    if (resampler) *resampler = AudioResampler::Linear;
    if (bits) *bits = 32;
    return AudioResult::Ok;
}

AudioResult AudioSystem::setSoftwareFormat(int sampleRate, AudioSampleFormat format, int outputChannels,
                                           int maxInputChannels, AudioResampler resampler) {
    std::lock_guard<std::mutex> lock(mCore->mutex);
    // The rate has to be chosen before init, because the output is opened with it and the mixer
    // derives every step from it.
    if (mCore->initialized) return AudioResult::AlreadyInitialized;
    if (sampleRate < 8000 || sampleRate > 384000 || format != AudioSampleFormat::Float32 || outputChannels != 2 ||
        maxInputChannels < 1 || resampler != AudioResampler::Linear)
        return AudioResult::InvalidParameter;
    mCore->sampleRate = sampleRate;
    return AudioResult::Ok;
}

AudioResult AudioSystem::update() {
    std::lock_guard<std::mutex> lock(mCore->mutex);
    // Slots free themselves when their sound ends, so there is nothing left to collect here.
    return mCore->initialized ? AudioResult::Ok : AudioResult::NotInitialized;
}

AudioResult AudioSystem::createChannelGroup(char const* name, AudioChannelGroup** group) {
    if (!group) return AudioResult::InvalidParameter;
    *group = nullptr;
    std::lock_guard<std::mutex> lock(mCore->mutex);
    if (!mCore->initialized) return AudioResult::NotInitialized;
    auto* made = new AudioChannelGroup();
    made->mCore = mCore.get();
    // Longer names are cut to fit the fixed array, leaving its last byte unwritten.
    if (name) std::strncpy(made->mName, name, sizeof made->mName - 1);
    // The list lets close delete groups that the caller has not released.
    mCore->groups.push_back(made);
    *group = made;
    return AudioResult::Ok;
}

AudioResult AudioSystem::getMasterChannelGroup(AudioChannelGroup** group) {
    if (!group) return AudioResult::InvalidParameter;
    std::lock_guard<std::mutex> lock(mCore->mutex);
    *group = mCore->master;
    return mCore->master ? AudioResult::Ok : AudioResult::NotInitialized;
}

AudioResult AudioSystem::createSound(void const* data, std::size_t length, AudioLoopMode mode, AudioSound** sound) {
    if (!sound) return AudioResult::InvalidParameter;
    *sound = nullptr;
    if (!data || length == 0 || (mode != AudioLoopMode::Off && mode != AudioLoopMode::Normal))
        return AudioResult::InvalidParameter;
    {
        // Checked early so that no decoding is done for a system that is not running. The lock is
        // dropped again before the slow part.
        std::lock_guard<std::mutex> lock(mCore->mutex);
        if (!mCore->initialized) return AudioResult::NotInitialized;
    }
    // Decoding takes a while; it touches nothing shared, so the mixer keeps running meanwhile.
    std::unique_ptr<AudioSound::Data> made(new AudioSound::Data());
    std::size_t maxFrames = 0;
    {
        std::lock_guard<std::mutex> lock(mCore->mutex);
        // Copied under the lock, so the decoder gets a stable limit without holding the mutex
        // while it works.
        maxFrames = mCore->maxSoundFrames;
    }
    AudioResult const result =
        audioDecodeMemory(static_cast<std::uint8_t const*>(data), length, &made->pcm, maxFrames);
    if (result != AudioResult::Ok) return result;
    made->core = mCore;
    made->mode = mode;
    made->channels = made->pcm.channels;
    made->sampleRate = made->pcm.sampleRate;
    made->frames = made->pcm.frames;
    // Size of the decoded samples, not of the input. One second of 48 kHz stereo takes 48000 * 2 *
    // 2 = 192,000 bytes.
    made->accountedBytes = static_cast<long long>(made->pcm.samples.size() * sizeof(std::int16_t));
    audioMemoryAdd(made->accountedBytes);
    // From here the sound owns the data, and its destructor takes the accounted bytes off again.
    auto* made_sound = new AudioSound(std::move(made));
    std::lock_guard<std::mutex> lock(mCore->mutex);
    mCore->sounds.push_back(made_sound);
    *sound = made_sound;
    return AudioResult::Ok;
}

AudioResult AudioSystem::createStream(char const* path, AudioLoopMode mode, AudioSound** sound) {
    if (!sound) return AudioResult::InvalidParameter;
    *sound = nullptr;
    if (!path || !*path || (mode != AudioLoopMode::Off && mode != AudioLoopMode::Normal))
        return AudioResult::InvalidParameter;
    {
        std::lock_guard<std::mutex> lock(mCore->mutex);
        if (!mCore->initialized) return AudioResult::NotInitialized;
    }
    // Opened without the lock, so slow file access does not hold up the mixer.
    std::unique_ptr<AudioStreamDecoder> decoder;
    AudioResult const result = audioOpenStream(path, &decoder);
    if (result != AudioResult::Ok) return result;
    std::unique_ptr<AudioSound::Data> made(new AudioSound::Data());
    made->core = mCore;
    made->mode = mode;
    made->channels = decoder->channels();
    made->sampleRate = decoder->sampleRate();
    made->frames = decoder->totalFrames();
    // A stream keeps a single decoded block instead of the whole sound: for stereo 4096 * 2
    // floats, or 32 KB. frameAt refills it from the mixer as the position moves on.
    made->block.assign(std::size_t(kStreamBlockFrames) * made->channels, 0.0f);
    // Has to be summed before the decoder is moved into the data below, which leaves the local
    // pointer null.
    made->accountedBytes = static_cast<long long>(made->block.size() * sizeof(float)) + decoder->memoryBytes();
    made->decoder = std::move(decoder);
    audioMemoryAdd(made->accountedBytes);
    auto* made_sound = new AudioSound(std::move(made));
    std::lock_guard<std::mutex> lock(mCore->mutex);
    mCore->sounds.push_back(made_sound);
    *sound = made_sound;
    return AudioResult::Ok;
}

AudioResult AudioSystem::playSound(AudioSound* sound, bool paused, AudioChannel* channel) {
    if (!channel) return AudioResult::InvalidParameter;
    *channel = AudioChannel();
    if (!sound) return AudioResult::InvalidParameter;
    // Held to the end, so the mixer cannot see a half-filled slot and two threads cannot take the
    // same one.
    std::lock_guard<std::mutex> lock(mCore->mutex);
    if (!mCore->initialized) return AudioResult::NotInitialized;
    AudioSound::Data& data = *sound->mData;
    // A sound can play only on the system that created it, since its state is guarded by that
    // system's mutex.
    if (data.core != mCore) return AudioResult::InvalidParameter;
    if (data.decoder) {
        // One decoder, one reader: a stream restarts from the top on its new channel.
        if (data.streamSlot >= 0) mCore->endSlot(data.streamSlot);
        // The empty block makes frameAt seek to frame 0 at the first mix, wherever the previous
        // play left the decoder.
        data.blockStart = 0;
        data.blockFrames = 0;
    }
    // Takes the first free slot. When all are occupied nothing is cut off to make room, and the
    // caller gets NoFreeChannel with an empty channel.
    for (std::size_t i = 0; i < mCore->slots.size(); ++i) {
        AudioSlot& slot = mCore->slots[i];
        if (slot.sound) continue;
        slot.sound = sound;
        slot.paused = paused;
        slot.volume = 1.0f;
        slot.frequency = float(data.sampleRate);
        // The sound's mode is copied, so AudioChannel::setMode can change this play without
        // touching others.
        slot.mode = data.mode;
        slot.position = 0.0;
        slot.group = nullptr;
        if (data.decoder) data.streamSlot = int(i);
        channel->mCore = mCore;
        channel->mSlot = int(i);
        // The slot's current generation ties the handle to this one play; endSlot raises it when
        // the play is over.
        channel->mGeneration = slot.generation;
        return AudioResult::Ok;
    }
    return AudioResult::NoFreeChannel;
}

AudioResult AudioSystem::getChannelsPlaying(int* count) const {
    if (!count) return AudioResult::InvalidParameter;
    std::lock_guard<std::mutex> lock(mCore->mutex);
    *count = 0;
    // Paused and muted channels count as well, whatever group they are in, because each holds a
    // slot.
    for (AudioSlot const& slot : mCore->slots)
        if (slot.sound) ++*count;
    return AudioResult::Ok;
}

AudioResult AudioSystem::mix(float* out, int frames) {
    if (!out || frames < 0) return AudioResult::InvalidParameter;
    std::lock_guard<std::mutex> lock(mCore->mutex);
    if (!mCore->initialized) return AudioResult::NotInitialized;
    // Each call advances the channels by the given number of frames. A call with 0 frames is
    // accepted and writes nothing.
    mCore->mixLocked(out, frames);
    return AudioResult::Ok;
}

AudioResult AudioSystem::getMemoryInfo(AudioMemoryUsage* usage) const {
    if (!usage) return AudioResult::InvalidParameter;
    std::lock_guard<std::mutex> lock(mCore->mutex);
    AudioMemoryUsage u;
    u.system = static_cast<int>(sizeof(AudioSystem) + sizeof(AudioCore));
    // Capacity is counted instead of size, since that is what the vector has really allocated.
    u.channel = static_cast<int>(mCore->slots.capacity() * sizeof(AudioSlot));
    u.channelGroup = static_cast<int>((mCore->groups.size() + (mCore->master ? 1 : 0)) * sizeof(AudioChannelGroup));
    u.other = static_cast<int>(mCore->sounds.capacity() * sizeof(AudioSound*) + sizeof(AudioSound::Data) * mCore->sounds.size());
    for (AudioSound const* sound : mCore->sounds) {
        AudioSound::Data const& data = *sound->mData;
        // Streams report their decoder and block apart from each other, while memory sounds report
        // their decoded samples. The Data objects themselves are already counted under other.
        if (data.decoder) {
            u.codec += data.decoder->memoryBytes();
            u.streamBuffer += static_cast<int>(data.block.size() * sizeof(float));
        } else {
            u.sound += static_cast<int>(data.pcm.samples.size() * sizeof(std::int16_t));
        }
    }
    u.total = u.system + u.other + u.plugins + u.codec + u.channel + u.channelGroup + u.file + u.sound + u.streamBuffer;
    *usage = u;
    return AudioResult::Ok;
}

AudioResult AudioSystem::close() {
    std::unique_ptr<AudioBackend> backend;
    {
        std::lock_guard<std::mutex> lock(mCore->mutex);
        if (!mCore->initialized) return AudioResult::NotInitialized;
        // Moved out under the lock, so only this call owns the backend and can destroy it once the
        // mutex is free.
        backend = std::move(mCore->backend);
    }
    // Stopped outside the lock: the device callback may be waiting for it.
    backend.reset();
    std::lock_guard<std::mutex> lock(mCore->mutex);
    // Slots are ended before the groups are deleted, as they point to them. The sounds stay alive:
    // their owners release them, and they can be played again after another init.
    for (std::size_t i = 0; i < mCore->slots.size(); ++i)
        if (mCore->slots[i].sound) mCore->endSlot(int(i));
    // Group pointers that callers still hold, the master's included, are invalid from here on.
    for (AudioChannelGroup* group : mCore->groups) delete group;
    mCore->groups.clear();
    delete mCore->master;
    mCore->master = nullptr;
    mCore->initialized = false;
    mCore->output = AudioOutput::Manual;
    return AudioResult::Ok;
}

AudioResult AudioSystem::release() {
    // The result is ignored, because a system that was never initialized or is already closed can
    // be released too.
    close();
    {
        std::lock_guard<std::mutex> lock(mCore->mutex);
        // Sounds may keep the core alive after this, and the null tells getSystemObject that the
        // system is gone.
        mCore->system = nullptr;
    }
    // The lock's scope has ended by now, which it must, as this may drop the last reference to the
    // core and destroy its mutex.
    delete this;
    return AudioResult::Ok;
}

}  // namespace Platform
