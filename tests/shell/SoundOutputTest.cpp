#include "SoundOutput.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SoundOutputTest, ADeviceIsLikelyOnlyWithAChoiceAServerASocketOrAPlaybackDevice)
{
    struct Case {
        char const* what;
        bool explicitChoice, namedServer;
        char const* file;  // made under the temp folder; null: none
        bool runtimeSet;
        bool likely;
    } const cases[] = {
        {"nothing at all", false, false, nullptr, true, false},
        {"an explicit choice", true, false, nullptr, true, true},
        {"a named server", false, true, nullptr, false, true},
        {"a PulseAudio socket", false, false, "run/pulse/native", true, true},
        {"a PipeWire socket", false, false, "run/pipewire-0", true, true},
        {"a socket but no runtime folder named", false, false, "run/pipewire-0", false, false},
        {"a playback device", false, false, "snd/pcmC0D0p", true, true},
        {"a capture device only", false, false, "snd/pcmC0D0c", true, false},
    };
    for (Case const& c : cases) {
        OstraTest::TempDir each;
        if (c.file) {
            each.write(c.file, "");
        }
        Shell::SoundEnvironment environment;
        environment.explicitChoice = c.explicitChoice;
        environment.namedServer = c.namedServer;
        environment.runtimeDir = c.runtimeSet ? each.path() + "/run" : std::string();
        environment.playbackDevices = each.path() + "/snd/pcmC*D*p";
        EXPECT_EQ(c.likely, Shell::soundDeviceLikely(environment)) << c.what;
    }
}

}  // namespace
