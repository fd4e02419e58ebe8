// The two ways the earlier game's world drives a looping sound instance it
// keeps: pause it when it plays, or have it sound (play a stopped one at
// volume 1, resume a paused one). An empty instance (a sound group that never
// answered) is left alone.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Sound/SoundEffectInstance.h"

namespace Kessel {
namespace WorldSounds {

inline void pauseIfPlaying(Ostra::SharedPtr<Ostra::SoundEffectInstance> const& sound)
{
    if (sound.get() && sound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
        sound->pause();
    }
}

// True when it was already playing.
inline bool playOrResume(Ostra::SharedPtr<Ostra::SoundEffectInstance> const& sound)
{
    if (!sound.get()) {
        return false;
    }
    int const state = sound->getState();
    if (state == Ostra::SoundEffectInstance::STATE_STOPPED) {
        sound->play(1.0f);
    } else if (state == Ostra::SoundEffectInstance::STATE_PAUSED) {
        sound->resume();
    } else {
        return true;
    }
    return false;
}

}  // namespace WorldSounds
}  // namespace Kessel
