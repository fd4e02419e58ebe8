/*
 * Plays one loaded sound on one channel of the audio kit. The instance shares ownership of its
 * SoundResource, which releases the kit's sound once the last holder lets go. A channel is taken
 * lazily by play, set up while paused, and forgotten again by stop; the other controls do nothing
 * without one. The subtitle key, if set, is reported to SoundManager when play is called.
 */
#include "Ostra/Sound/SoundEffectInstance.h"

#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include <utility>

namespace Ostra {

namespace {

char const* errorText(Platform::AudioResult result)
{
    return Platform::audioErrorString(static_cast<int>(result));
}

}  // namespace

SoundResource::~SoundResource()
{
    if (mSound) {
        mSound->release();
        mSound = nullptr;
    }
}

SoundEffectInstance::SoundEffectInstance(SharedPtr<SoundResource> resource, Platform::AudioChannelGroup* group,
                                         float baseVolume, std::string subtitleKey)
    : mResource(std::move(resource)),
      mChannelGroup(group),
      mFrequency(0.0f),
      mBaseVolume(baseVolume),
      mSubtitleKey(std::move(subtitleKey))
{
}

SoundEffectInstance::~SoundEffectInstance()
{
    if (!mChannel.isValid()) {
        return;
    }
    // A loop would play forever with nobody left to stop it; a one-shot ends by itself.
    Platform::AudioLoopMode mode = Platform::AudioLoopMode::Off;
    // If the mode cannot be read the channel is left alone, as a one-shot is.
    if (mChannel.getMode(&mode) == Platform::AudioResult::Ok && mode == Platform::AudioLoopMode::Normal) {
        mChannel.setMode(Platform::AudioLoopMode::Off);
        mChannel.stop();
        _forgetChannel();
    }
}

void SoundEffectInstance::_forgetChannel()
{
    mChannel = Platform::AudioChannel();
}

void SoundEffectInstance::_initChannel()
{
    // An existing channel is reused, which is how play continues a paused sound instead of
    // starting a second copy.
    if (mChannel.isValid()) {
        return;
    }
    Platform::AudioSound* sound = mResource.get() ? mResource->getSound() : nullptr;
    Platform::AudioSystem* system = nullptr;
    Platform::AudioResult result =
        sound ? sound->getSystemObject(&system) : Platform::AudioResult::InvalidParameter;
    if (result != Platform::AudioResult::Ok || !system) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR getting audio System object! [%s]\n", errorText(result));
        return;
    }
    Platform::AudioChannel channel;
    // Starts paused so that the sound is not heard before it belongs to its channel group.
    result = system->playSound(sound, true, &channel);
    if (result != Platform::AudioResult::Ok) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR playing sound! [%s]\n", errorText(result));
        return;
    }
    mChannel = channel;
    mChannel.setChannelGroup(mChannelGroup);
    // This natural frequency is the base for setPitch: at 44100, a pitch of 2 sets 88200.
    result = mChannel.getFrequency(&mFrequency);
    if (result != Platform::AudioResult::Ok) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR getting frequency for channel! [%s]\n", errorText(result));
    }
}

void SoundEffectInstance::play(float volume)
{
    if (volume == 0.0f) {
        stop();
        return;
    }
    // A sound already playing goes on with its old volume, but its subtitle is still reported
    // below. Otherwise the given volume scales the base: 0.5 on a base of 0.8 plays at 0.4.
    if (getState() != STATE_PLAYING) {
        _initChannel();
        mChannel.setPaused(false);
        mChannel.setVolume(volume * mBaseVolume);
    }
    if (!mSubtitleKey.empty()) {
        SoundManager::getInstancePtr()->subtitlePlayed(mSubtitleKey, getDuration());
    }
}

void SoundEffectInstance::stop()
{
    if (mChannel.isValid()) {
        mChannel.stop();
        _forgetChannel();
    }
}

void SoundEffectInstance::pause()
{
    if (mChannel.isValid()) {
        mChannel.setPaused(true);
    }
}

void SoundEffectInstance::resume()
{
    if (getState() == STATE_PAUSED && mChannel.isValid()) {
        mChannel.setPaused(false);
    } else {
        // A stopped sound starts anew at its base volume, whatever volume it was played at before.
        play(1.0f);
    }
}

void SoundEffectInstance::setVolume(float volume)
{
    if (mChannel.isValid()) {
        mChannel.setVolume(volume * mBaseVolume);
    }
}

void SoundEffectInstance::setPitch(float pitch)
{
    if (mChannel.isValid()) {
        mChannel.setFrequency(pitch * mFrequency);
    }
}

int SoundEffectInstance::getState()
{
    if (!mChannel.isValid()) {
        return STATE_STOPPED;
    }
    // Pause is asked first so that a paused channel reports STATE_PAUSED whatever isPlaying says.
    // A failed query leaves its flag false.
    bool paused = false;
    mChannel.getPaused(&paused);
    if (paused) {
        return STATE_PAUSED;
    }
    bool playing = false;
    mChannel.isPlaying(&playing);
    return playing ? STATE_PLAYING : STATE_STOPPED;
}

float SoundEffectInstance::getDuration()
{
    Platform::AudioSound* sound = mResource.get() ? mResource->getSound() : nullptr;
    unsigned int ms = 0;
    Platform::AudioResult result = sound ? sound->getLength(&ms) : Platform::AudioResult::InvalidParameter;
    if (result != Platform::AudioResult::Ok) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR getting sound length! [%s]\n", errorText(result));
        return 0.0f;
    }
    // The kit answers in milliseconds: 2500 becomes 2.5 seconds.
    return static_cast<float>(ms) * 0.001f;
}

}  // namespace Ostra
