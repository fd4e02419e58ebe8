/*
 * Checks two parts of the sound start-up: the guess whether a sound device is present, and
 * playback paced by frames. The guess is run over a table of made-up environments whose sockets
 * and device files are empty files in a temporary folder, so the machine's own devices play no
 * part. The pacing test loads a generated line through the real file and sound managers, then
 * advances it by hand. That test changes process-wide state, the default output and both managers,
 * and puts it back or resets it at its end.
 */
#include "SoundOutput.h"

#include "../Ostra/Sound/SoundTestSupport.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"
#include "Platform/AudioKit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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
        // A new folder for each case, so a file made for one case cannot make the next look
        // likely.
        OstraTest::TempDir each;
        if (c.file) {
            each.write(c.file, "");
        }
        Shell::SoundEnvironment environment;
        environment.explicitChoice = c.explicitChoice;
        environment.namedServer = c.namedServer;
        // Without a runtime folder the socket file still exists under the temp folder, but nothing
        // names the place to look, so that case expects false.
        environment.runtimeDir = c.runtimeSet ? each.path() + "/run" : std::string();
        environment.playbackDevices = each.path() + "/snd/pcmC*D*p";
        EXPECT_EQ(c.likely, Shell::soundDeviceLikely(environment)) << c.what;
    }
}

}  // namespace

namespace {

struct KeptInstance {
    void onLoaded(void* data)
    {
        instance = static_cast<Ostra::SoundManager::SoundFileInstanceLoadedParameters*>(data)->instance;
    }
    // Holds a share of the instance after the callback returns, so the test can play it and ask
    // for its state.
    Ostra::SharedPtr<Ostra::SoundEffectInstance> instance;
};

}  // namespace

// Headless runs hear their sound by the frame count: a line of half a second
// ends after half a second of frames, however long the machine takes over them.
TEST(SoundOutputTest, FramePacedSoundEndsALineByTheFramesNotTheWallClock)
{
    int const rate = 22050;
    OstraTest::TempDir dir;
    dir.write("Audio/line.wav", OstraTest::makeWav(rate / 2, rate));
    dir.write("Data/SoundList.xml", "<?xml version=\"1.0\"?>\n<SoundList></SoundList>");
    // The default output is shared by the whole process; it is kept here and restored in the last
    // line.
    Platform::AudioOutput const before = Platform::AudioSystem::getDefaultOutput();
    ::unsetenv("OSTRA_AUDIO_OUTPUT");
    Shell::chooseSoundOutput(true);
    EXPECT_EQ(Platform::AudioSystem::getDefaultOutput(), Platform::AudioOutput::Manual);
    Ostra::FileManager::resetForTests();
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path(), 1);
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    std::string list = "/Data/SoundList.xml";
    sound->init(list, rate);
    KeptInstance kept;
    // No frame is pumped between this call and the check below, so the callback must have run by
    // the time it returns.
    sound->getSoundFile("/Audio/line.wav", Ostra::makeCallback(&kept, &KeptInstance::onLoaded), Ostra::PropertyList(),
                        true);
    ASSERT_TRUE(kept.instance.get());
    kept.instance->play(1.0f);

    Shell::FramePacedSound paced;
    // The line is 11025 samples at 22050 Hz, 0.5 s. These 27 frames cover about 9922 samples, and
    // the 6 further on bring it to about 12127, so the two checks stand three frames either side
    // of the end.
    for (int frame = 0; frame < 27; ++frame) {  // 0.45 s
        paced.advance(1.0 / 60.0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // more than the line, by the wall clock
    EXPECT_EQ(kept.instance->getState(), 0) << "still playing after 0.45 s of frames";
    for (int frame = 0; frame < 6; ++frame) {  // 0.55 s
        paced.advance(1.0 / 60.0);
    }
    EXPECT_NE(kept.instance->getState(), 0) << "ended after 0.55 s of frames";

    kept.instance = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
    Ostra::SoundManager::teardown();
    Ostra::FileManager::resetForTests();
    Platform::AudioSystem::setDefaultOutput(before);
}
