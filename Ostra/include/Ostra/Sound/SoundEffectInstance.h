// Ostra::SoundResource and Ostra::SoundEffectInstance — a decoded sound and one
// playable use of it.
//
// The SoundManager makes an instance for every request and hands it out inside a
// SharedPtr; game code keeps it to start, pause, resume, stop, change volume or
// pitch, and ask its state and length. Several instances share one
// SoundResource. An instance takes an audio-kit channel only when first played,
// and joins the channel group it was made for (SFX, VOICE or MUSIC).
//
// Failures never throw: kit errors are logged under the tag "Ostra" and leave
// the instance silent but usable. An instance whose resource holds no sound (a
// missing or undecodable file) logs on each play and plays nothing.
//
// Destroying an instance stops a looping channel and lets a one-shot channel play
// on to its end; that is what makes fire-and-forget plays work.
//
// Game thread only; the kit mixes on its own threads.
#pragma once

#include "Ostra/Containers/SharedPtr.h"

#include "Platform/AudioKit.h"

#include <string>

namespace Ostra {

// A decoded sound in the audio kit. Held through SharedPtr<SoundResource> only
// (its destructor is not virtual). Owns the kit sound and releases it on
// destruction, which also ends every channel still playing it.
class SoundResource {
public:
    // Takes ownership of `sound`; null stands for a sound that failed to load.
    explicit SoundResource(Platform::AudioSound* sound = nullptr) : mSound(sound) {}
    ~SoundResource();

    SoundResource(SoundResource const&) = delete;
    SoundResource& operator=(SoundResource const&) = delete;

    Platform::AudioSound* getSound() const { return mSound; }

private:
    Platform::AudioSound* mSound;
};

class SoundEffectInstance {
public:
    // States reported by getState().
    enum State {
        STATE_PLAYING = 0,
        STATE_PAUSED = 1,
        STATE_STOPPED = 2,  // no channel, or a channel that has ended
    };

    // An instance of `resource` that will play in `group` (not owned; null means
    // the kit's master group). Every volume given is multiplied by `baseVolume`.
    // A non-empty `subtitleKey` is reported to the SoundManager on each play.
    SoundEffectInstance(SharedPtr<SoundResource> resource, Platform::AudioChannelGroup* group, float baseVolume,
                        std::string subtitleKey);
    // Stops the channel when it loops; a one-shot plays on to its end.
    virtual ~SoundEffectInstance();

    SoundEffectInstance(SoundEffectInstance const&) = delete;
    SoundEffectInstance& operator=(SoundEffectInstance const&) = delete;

    // Volume 0 stops. Otherwise, unless already playing, starts or resumes at
    // volume x base volume (a playing instance keeps its volume); then reports
    // the subtitle key, if any. A one-shot that ended stays ended until stop().
    void play(float volume);
    // Ends the channel; the next play starts from the beginning.
    void stop();
    // Pauses the channel, if any.
    void pause();
    // Resumes a paused channel; anything else plays at volume 1.
    void resume();
    // Sets the channel's volume to volume x base volume (no channel: nothing).
    void setVolume(float volume);
    // Sets the channel's frequency to pitch x the frequency it started with.
    void setPitch(float pitch);
    // STATE_PLAYING, STATE_PAUSED or STATE_STOPPED.
    int getState();
    // Length of the sound in seconds; 0 (logged) when it has none.
    float getDuration();

    // For the SoundManager's one-shot plays and for tests.
    SharedPtr<SoundResource> const& getResource() const { return mResource; }
    Platform::AudioChannel const& getChannel() const { return mChannel; }
    bool hasChannel() const { return mChannel.isValid(); }
    Platform::AudioChannelGroup* getChannelGroup() const { return mChannelGroup; }
    float getBaseFrequency() const { return mFrequency; }
    float getBaseVolume() const { return mBaseVolume; }
    std::string const& getSubtitleKey() const { return mSubtitleKey; }

private:
    void _initChannel();
    void _forgetChannel();

    SharedPtr<SoundResource> mResource;
    Platform::AudioChannel mChannel;  // invalid until first played and after stop()
    Platform::AudioChannelGroup* mChannelGroup;
    float mFrequency;  // read when the channel was made; the base of setPitch
    float mBaseVolume;
    std::string mSubtitleKey;
};

}  // namespace Ostra
