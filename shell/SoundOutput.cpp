#include "SoundOutput.h"

#include "Platform/AudioKit.h"

#include <glob.h>
#include <sys/stat.h>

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

void chooseSoundOutput()
{
    if (!soundDeviceLikely(soundEnvironment())) {
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Silent);
    }
}

}  // namespace Shell
