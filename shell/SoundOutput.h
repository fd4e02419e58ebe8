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
#include <vector>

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
// With `pacedByFrames` (headless runs), the output is the manual one instead,
// mixed by FramePacedSound below, unless OSTRA_AUDIO_OUTPUT names one.
void chooseSoundOutput(bool pacedByFrames = false);

// Sound that advances with the frames rather than the wall clock. A headless
// run replays a script alike only if everything that decides what happens
// follows the frame count: a voice line that ended by the wall clock would end
// earlier in frames on a busy machine, and what the game does at its end (the
// hero's next animation, the reply line) would move with the load. Each call
// mixes, into a scratch buffer, what `seconds` of sound hold, keeping the
// fraction of a sample frame for the next call. It does nothing unless the
// audio kit runs on its manual output.
class FramePacedSound {
public:
    void advance(double seconds);

private:
    double mOwedFrames = 0.0;
    std::vector<float> mScratch;
};

}  // namespace Shell
