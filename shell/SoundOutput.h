// Which audio output the program asks the audio kit for. Where no sound
// device can open (no playback device under /dev/snd, no PulseAudio or
// PipeWire socket), SDL's probing of the sound libraries prints their
// complaints and may write their settings into the home folder before the
// kit falls back to silence; choosing the silent output up front keeps the
// program quiet and its timing the same. An explicit choice (SDL_AUDIODRIVER,
// OSTRA_AUDIO_OUTPUT) or a named sound server (PULSE_SERVER) is always left
// to the kit. Every scene runs under the one choice the frame loop makes.
#pragma once

#include <string>

namespace Shell {

struct SoundEnvironment {
    bool explicitChoice = false;  // SDL_AUDIODRIVER or OSTRA_AUDIO_OUTPUT is set
    bool namedServer = false;     // PULSE_SERVER is set
    std::string runtimeDir;       // XDG_RUNTIME_DIR; empty when unset
    std::string playbackDevices = "/dev/snd/pcmC*D*p";  // a glob pattern
};

// This process's environment.
SoundEnvironment soundEnvironment();

// Whether a sound device may open in `environment`.
bool soundDeviceLikely(SoundEnvironment const& environment);

// Sets the audio kit's default output to silent when no device is likely;
// otherwise leaves the kit's own choice. Call before the audio kit starts.
void chooseSoundOutput();

}  // namespace Shell
