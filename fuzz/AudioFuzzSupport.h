// Shared by the audio fuzz targets: decode the bytes as an in-memory sound and,
// when that succeeds, play it through the hand-driven mixer at an odd rate,
// looping, seek in it and let it run out.
#pragma once

#include "Platform/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline void exerciseSound(uint8_t const* data, size_t size)
{
    static Platform::AudioSystem* system = [] {
        Platform::AudioSystem* made = nullptr;
        Platform::AudioSystem::create(&made);
        Platform::AudioInitOptions options;
        options.output = Platform::AudioOutput::Manual;
        options.sampleRate = 8000;
        made->init(4, &options);
        return made;
    }();

    Platform::AudioSound* sound = nullptr;
    if (system->createSound(data, size, Platform::AudioLoopMode::Normal, &sound) != Platform::AudioResult::Ok) {
        return;
    }
    unsigned int length = 0;
    sound->getLength(&length);
    Platform::AudioChannel channel;
    if (system->playSound(sound, false, &channel) == Platform::AudioResult::Ok) {
        float frequency = 0.0f;
        channel.getFrequency(&frequency);
        channel.setFrequency(frequency * 1.37f);
        std::vector<float> out(2 * 256);
        system->mix(out.data(), 256);
        channel.setPosition(length / 2);
        system->mix(out.data(), 256);
        channel.setMode(Platform::AudioLoopMode::Off);
        system->mix(out.data(), 256);
    }
    sound->release();
}
