/*
 * Sets the audio kit's default output from what the environment and the file system show, and
 * mixes sound by hand when the output is manual. chooseSoundOutput leaves the default alone when a
 * device seems likely; FramePacedSound::advance later checks the output actually in use.
 */
#include "SoundOutput.h"

#include "Ostra/Sound/SoundManager.h"
#include "Platform/AudioKit.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace Shell {

namespace {

bool pathExists(std::string const& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool anyMatch(std::string const& pattern)
{
    glob_t found;
    bool const any = glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

}  // namespace

SoundEnvironment soundEnvironment()
{
    SoundEnvironment environment;
    // Only presence counts: a variable set to an empty value is still a choice.
    environment.explicitChoice = std::getenv("SDL_AUDIODRIVER") != nullptr || std::getenv("OSTRA_AUDIO_OUTPUT") != nullptr;
    environment.namedServer = std::getenv("PULSE_SERVER") != nullptr;
    if (char const* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        environment.runtimeDir = runtime;
    }
    return environment;
}

bool soundDeviceLikely(SoundEnvironment const& environment)
{
    if (environment.explicitChoice || environment.namedServer) {
        return true;
    }
    std::string const& runtime = environment.runtimeDir;
    if (!runtime.empty() && (pathExists(runtime + "/pulse/native") || pathExists(runtime + "/pipewire-0"))) {
        return true;
    }
    return anyMatch(environment.playbackDevices);
}

void chooseSoundOutput(bool pacedByFrames)
{
    // SDL_AUDIODRIVER does not prevent the manual output; only OSTRA_AUDIO_OUTPUT does, and it
    // then makes soundDeviceLikely true, so the default stays unset.
    if (pacedByFrames && std::getenv("OSTRA_AUDIO_OUTPUT") == nullptr) {
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        return;
    }
    if (!soundDeviceLikely(soundEnvironment())) {
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Silent);
    }
}

void FramePacedSound::advance(double seconds)
{
    Platform::AudioSystem* system = Ostra::SoundManager::getInstancePtr()->getAudioSystem();
    int rate = 0;
    // Written as a negated comparison so that NaN is refused too; it would otherwise stay in
    // mOwedFrames for good.
    if (!system || system->getOutput() != Platform::AudioOutput::Manual ||
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) != Platform::AudioResult::Ok ||
        rate <= 0 || !(seconds > 0.0)) {
        return;
    }
    // At 22050 Hz, 0.25 s owes 5512.5 frames: 4096 and 1416 are mixed and 0.5 is kept, so the next
    // such call mixes 5513.
    mOwedFrames += seconds * rate;
    int const chunk = 4096;
    while (mOwedFrames >= 1.0) {
        int const frames = int(std::min<double>(mOwedFrames, chunk));
        // Two floats per frame, so the reused buffer holds at most 8192.
        mScratch.resize(size_t(frames) * 2);
        system->mix(mScratch.data(), frames);
        mOwedFrames -= frames;
    }
}

}  // namespace Shell
