// The audio kit driven by hand (Manual output): decoders, the mixer's arithmetic,
// channel and group state, streams; plus one run each on the silent thread and
// on SDL's dummy device.
#include "Platform/AudioKit.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Platform;

namespace {

// Rate of the generated sounds and of the fixture's mixer. Expected milliseconds are worked out in
// whole numbers as frames * 1000 / kRate, so 400 frames give 18 ms.
constexpr int kRate = 22050;

// Little-endian, as RIFF stores its numbers. Shifting makes the result independent of the host's
// byte order, and the braces build a string of exactly four chars, zero bytes included: u32(16) is
// 10 00 00 00 in hex.
std::string u32(std::uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}
std::string u16(std::uint16_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// PCM WAV whose sample `frame` of channel `c` is value(frame, c) in -1..1.
std::string makeWav(int frames, int channels, int bits, int rate,
                    std::function<float(int, int)> const& value) {
    std::string data;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            float const v = value(f, c);
            if (bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128: 0.5 becomes lround(63.5) =
                // 64 and is stored as 192.
                data.push_back(char(int(std::lround(v * 127.0f)) + 128));
            } else {
                // 16-bit samples are signed: -0.25 becomes -8192, and the cast to unsigned keeps
                // its bits, E000 in hex, for u16 to split.
                data += u16(std::uint16_t(std::int16_t(std::lround(v * 32767.0f))));
            }
        }
    }
    // Bytes of one frame across its channels, 4 for 16-bit stereo. The byte rate below is this
    // times the sample rate.
    std::uint16_t const blockAlign = std::uint16_t(channels * bits / 8);
    // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the fmt chunk and
    // 8 of the data header make 36, plus the samples.
    std::string wav = "RIFF" + u32(std::uint32_t(36 + data.size())) + "WAVE";
    // The header has a fixed layout that BadWavImagesAreErrorsNotCrashes patches by offset: format
    // tag at 20, channels at 22, bits at 34, data chunk at 36. Adding or moving a field here
    // breaks those cases.
    wav += "fmt " + u32(16) + u16(1) + u16(std::uint16_t(channels)) + u32(std::uint32_t(rate)) +
           u32(std::uint32_t(rate) * blockAlign) + u16(blockAlign) + u16(std::uint16_t(bits));
    wav += "data" + u32(std::uint32_t(data.size())) + data;
    return wav;
}

// Mono sine at half amplitude. At the default rate 441 Hz has a period of 50 frames, and each
// period adds one upward crossing.
std::string makeTone(int frames, float hz, int rate = kRate) {
    return makeWav(frames, 1, 16, rate, [&](int f, int) { return 0.5f * std::sin(2.0f * 3.14159265f * hz * f / rate); });
}

// A constant level lets a test read the mixer's arithmetic from a single output sample, wherever
// in the sound it falls.
std::string makeLevel(int frames, float level) {
    return makeWav(frames, 1, 16, kRate, [&](int, int) { return level; });
}

// Upward zero crossings of the left channel.
int crossings(std::vector<float> const& stereo) {
    int count = 0;
    // Steps by two to stay on left samples, starting at the second frame because each is compared
    // with the one before. Strictly below zero, then zero or above, counts a sample of exactly 0
    // once and leaves out a tone's own start at 0.
    for (std::size_t i = 2; i < stereo.size(); i += 2)
        if (stereo[i - 2] < 0.0f && stereo[i] >= 0.0f) ++count;
    return count;
}

// Built from the source directory macro, so the fixtures are found whatever the working directory
// is.
std::string fixture(char const* name) {
    return OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/tests/platform/fixtures/" + name);
}

// A system mixed by hand at 22050 Hz, so a 22050 Hz sound advances one frame per output frame.
class AudioKit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AudioSystem::create(&mSystem), AudioResult::Ok);
        AudioInitOptions options;
        // With Manual output, time moves when a test calls mix(), which makes positions and
        // endings exact to the frame.
        options.output = AudioOutput::Manual;
        options.sampleRate = kRate;
        // Eight channels; SlotsRunOutAndStopFreesThem depends on this number.
        ASSERT_EQ(mSystem->init(8, &options), AudioResult::Ok);
    }
    void TearDown() override {
        // Sounds go before their system. The null check below serves
        // SoundOutlivingItsSystemReleasesSafely, which releases the system itself and leaves its
        // sound to this loop.
        for (AudioSound* sound : mSounds) sound->release();
        if (mSystem) mSystem->release();
    }
    // The sound is kept in mSounds and released by TearDown, so a test must not release it without
    // erasing it there. On failure the result is null and a test failure is recorded, but the test
    // goes on, so callers that need the sound assert on it.
    AudioSound* load(std::string const& bytes, AudioLoopMode mode = AudioLoopMode::Off) {
        AudioSound* sound = nullptr;
        EXPECT_EQ(mSystem->createSound(bytes.data(), bytes.size(), mode, &sound), AudioResult::Ok);
        if (sound) mSounds.push_back(sound);
        return sound;
    }
    AudioSound* stream(std::string const& path, AudioLoopMode mode = AudioLoopMode::Off) {
        AudioSound* sound = nullptr;
        EXPECT_EQ(mSystem->createStream(path.c_str(), mode, &sound), AudioResult::Ok);
        if (sound) mSounds.push_back(sound);
        return sound;
    }
    AudioChannel play(AudioSound* sound, bool paused = false) {
        AudioChannel channel;
        EXPECT_EQ(mSystem->playSound(sound, paused, &channel), AudioResult::Ok);
        return channel;
    }
    std::vector<float> mix(int frames) {
        // Two floats per frame, prefilled with 7, which lies outside the output range: a mixer
        // that added to the buffer or left part of it unwritten would show up in the values.
        std::vector<float> out(std::size_t(frames) * 2, 7.0f);
        EXPECT_EQ(mSystem->mix(out.data(), frames), AudioResult::Ok);
        return out;
    }
    static bool playing(AudioChannel const& channel) {
        // Starts as true, so an isPlaying that wrote nothing could not pass for an ended channel.
        bool result = true;
        EXPECT_EQ(channel.isPlaying(&result), AudioResult::Ok);
        return result;
    }

    AudioSystem* mSystem = nullptr;
    std::vector<AudioSound*> mSounds;
};

// ---------------------------------------------------------------- decoders

TEST_F(AudioKit, DecodesPcmWavVariants) {
    struct Case {
        int channels, bits;
        float left, right;
    };
    // A mono sound is expected at the same level on both sides; the stereo cases use different
    // values left and right, so swapped channels would fail.
    Case const cases[] = {{1, 8, 0.5f, 0.5f}, {1, 16, -0.25f, -0.25f}, {2, 8, 0.5f, -0.5f}, {2, 16, 0.75f, -0.125f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        std::string const wav =
            makeWav(100, c.channels, c.bits, 11025, [&](int, int ch) { return ch == 0 ? c.left : c.right; });
        AudioSound* sound = load(wav);
        ASSERT_NE(sound, nullptr);
        int channels = 0, rate = 0;
        unsigned int frames = 0, ms = 0;
        sound->getFormat(&channels, &rate);
        sound->getLengthFrames(&frames);
        sound->getLength(&ms);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(rate, 11025);
        EXPECT_EQ(frames, 100u);
        EXPECT_EQ(ms, 9u);  // 100 / 11025 s, rounded down
        AudioChannel channel = play(sound);
        // At its own rate the 11025 Hz sound would advance half a frame per output frame.
        channel.setFrequency(float(kRate));  // one sound frame per output frame
        std::vector<float> const out = mix(10);
        // 8-bit samples have steps of about 1/128, so they get a wider margin than 16-bit ones.
        float const tolerance = c.bits == 8 ? 1.0f / 64 : 1.0f / 8192;
        EXPECT_NEAR(out[0], c.left, tolerance);
        EXPECT_NEAR(out[1], c.right, tolerance);
        // Just 10 of the 100 frames have been mixed; left playing, the sound would be summed into
        // the next case's output.
        channel.stop();
    }
}

TEST_F(AudioKit, BadWavImagesAreErrorsNotCrashes) {
    std::string const good = makeLevel(64, 0.5f);
    std::string notPcm = good;
    // The fields are little-endian and their high bytes are zero, so changing the low byte is
    // enough here and in the two patches below.
    notPcm[20] = 3;  // IEEE float tag
    std::string threeChannels = good;
    threeChannels[22] = 3;
    std::string bits24 = good;
    bits24[34] = 24;
    std::string dataFirst = "RIFF" + u32(100) + "WAVE" + "data" + u32(4) + "abcd";
    // Cut at byte 36, where the data chunk would begin, so the RIFF header and the fmt chunk are
    // still complete.
    std::string noData = good.substr(0, 36);
    struct Case {
        char const* name;
        std::string bytes;
        AudioResult expected;
    };
    // The expected codes keep two kinds of failure apart: FileBad for bytes that stop too soon or
    // hold no data chunk, Format for contents or a chunk order the decoder does not take.
    Case const cases[] = {
        {"three bytes", "RIF", AudioResult::FileBad},
        {"riff header cut", good.substr(0, 10), AudioResult::FileBad},
        {"fmt chunk cut", good.substr(0, 28), AudioResult::FileBad},
        {"no data chunk", noData, AudioResult::FileBad},
        {"not a wave", "RIFF" + u32(4) + "AVI ", AudioResult::Format},
        {"float samples", notPcm, AudioResult::Format},
        {"three channels", threeChannels, AudioResult::Format},
        {"24 bit", bits24, AudioResult::Format},
        {"data before fmt", dataFirst, AudioResult::Format},
        {"neither wav nor ogg", "hello, world", AudioResult::Format},
        {"ogg magic, junk after", "OggS" + std::string(200, '\x01'), AudioResult::Format},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null junk pointer, never dereferenced: finding null afterwards proves that
        // createSound cleared it on failure.
        AudioSound* sound = reinterpret_cast<AudioSound*>(1);
        EXPECT_EQ(mSystem->createSound(c.bytes.data(), c.bytes.size(), AudioLoopMode::Off, &sound), c.expected);
        EXPECT_EQ(sound, nullptr);
    }
    AudioSound* sound = nullptr;
    // A null buffer with a nonzero length is turned down as a bad parameter, not as a bad file.
    EXPECT_EQ(mSystem->createSound(nullptr, 10, AudioLoopMode::Off, &sound), AudioResult::InvalidParameter);
}

TEST_F(AudioKit, DataChunkLongerThanTheFileKeepsTheWholeFramesPresent) {
    std::string wav = makeWav(50, 2, 16, kRate, [](int, int) { return 0.25f; });
    // The 50 frames take 200 bytes at 4 each. The header goes on claiming 200 while 197 remain,
    // and 197 / 4 leaves 49.
    wav.resize(wav.size() - 3);  // 49 whole frames and a cut one
    AudioSound* sound = load(wav);
    ASSERT_NE(sound, nullptr);
    unsigned int frames = 0;
    sound->getLengthFrames(&frames);
    EXPECT_EQ(frames, 49u);
}

// The fuzz seeds are well-formed variants: an extensible header, an odd-sized
// chunk before the data, a data size that claims more than the file holds.
TEST_F(AudioKit, DecodesTheWavFuzzSeeds) {
    for (char const* name : {"mono8.wav", "mono16.wav", "stereo8.wav", "stereo16.wav", "odd_chunk.wav",
                             "extensible.wav", "claims_more.wav"}) {
        SCOPED_TRACE(name);
        std::string const bytes =
            OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/fuzz/corpus/wav/" + name);
        ASSERT_FALSE(bytes.empty());
        AudioSound* sound = load(bytes);
        ASSERT_NE(sound, nullptr);
        unsigned int frames = 0;
        sound->getLengthFrames(&frames);
        // A floor that one check can share across seeds of different lengths.
        EXPECT_GE(frames, 20u);
    }
}

TEST_F(AudioKit, DecodesOggVorbisFromMemory) {
    AudioSound* mono = load(fixture("tone441_mono.ogg"));
    AudioSound* stereo = load(fixture("tone441_stereo.ogg"));
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    int channels = 0, rate = 0;
    unsigned int frames = 0;
    mono->getFormat(&channels, &rate);
    mono->getLengthFrames(&frames);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, kRate);
    // The tone lasts about half a second, 11025 frames; the margin allows for a slightly different
    // decoded length.
    EXPECT_NEAR(double(frames), kRate / 2.0, 64.0);

    AudioChannel monoChannel = play(mono);
    std::vector<float> const out = mix(kRate / 4);
    // A quarter of a second at 441 Hz holds about 110 periods; the margin covers partial periods
    // at the ends.
    EXPECT_NEAR(crossings(out), 441 / 4, 2);
    monoChannel.stop();

    // Null is accepted for a value the caller does not want.
    stereo->getFormat(&channels, nullptr);
    EXPECT_EQ(channels, 2);
    AudioChannel channel = play(stereo);
    mix(100);  // past the encoder's ramp-in
    std::vector<float> const both = mix(2000);
    // The fixture carries its tone on the left and near silence on the right, so the two peaks
    // show that the decoder neither swaps nor blends the channels.
    float leftPeak = 0.0f, rightPeak = 0.0f;
    for (std::size_t i = 0; i < both.size(); i += 2) {
        leftPeak = std::max(leftPeak, std::fabs(both[i]));
        rightPeak = std::max(rightPeak, std::fabs(both[i + 1]));
    }
    EXPECT_GT(leftPeak, 0.4f);
    EXPECT_LT(rightPeak, 0.02f);
}

// A fixture tone with its setup header damaged (found by fuzzing): the decoder
// gives up, and the leak checker at exit sees nothing left behind by it.
TEST_F(AudioKit, DamagedOggIsAnErrorAndLeavesNothingBehind) {
    std::string const bytes = fixture("damaged.ogg");
    ASSERT_FALSE(bytes.empty());
    AudioSound* sound = nullptr;
    EXPECT_EQ(mSystem->createSound(bytes.data(), bytes.size(), AudioLoopMode::Off, &sound), AudioResult::Format);
    EXPECT_EQ(sound, nullptr);
    OstraTest::TempDir dir;
    // The same bytes are then tried as a stream, which opens a path instead of a buffer and must
    // refuse them with the same code.
    std::string const path = dir.write("damaged.ogg", bytes);
    EXPECT_EQ(mSystem->createStream(path.c_str(), AudioLoopMode::Off, &sound), AudioResult::Format);
}

// A few kilobytes of Ogg can claim hours of audio: sounds decoded into memory
// have a ceiling (the tone fixture holds about kRate / 2 frames), WAV and Ogg alike.
TEST(AudioKitSystem, SoundsLongerThanTheMemoryCeilingAreRefused) {
    // Uses a system of its own because the ceiling is an init option that the fixture leaves at
    // its default; the test therefore has to release it itself.
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystem::create(&system), AudioResult::Ok);
    AudioInitOptions options;
    options.output = AudioOutput::Manual;
    options.sampleRate = kRate;
    // Counted in frames and inclusive: 1000 frames load, 1001 are refused with Memory.
    options.maxSoundFrames = 1000;
    ASSERT_EQ(system->init(4, &options), AudioResult::Ok);

    struct Case {
        char const* name;
        std::string bytes;
        AudioResult expected;
    };
    Case const cases[] = {
        {"long ogg", fixture("tone441_mono.ogg"), AudioResult::Memory},
        {"long wav", makeWav(1001, 1, 16, kRate, [](int, int) { return 0.1f; }), AudioResult::Memory},
        {"wav at the ceiling", makeWav(1000, 1, 16, kRate, [](int, int) { return 0.1f; }), AudioResult::Ok},
    };
    for (Case const& c : cases) {
        AudioSound* sound = nullptr;
        EXPECT_EQ(system->createSound(c.bytes.data(), c.bytes.size(), AudioLoopMode::Off, &sound), c.expected)
            << c.name;
        // Pointer and result must agree, so a refused sound comes back as null and needs no
        // release.
        EXPECT_EQ(sound != nullptr, c.expected == AudioResult::Ok) << c.name;
        if (sound) sound->release();
    }
    system->release();
}

// ---------------------------------------------------------------- mixer

TEST_F(AudioKit, MixOverwritesTheBufferAndSumsChannels) {
    // With no channel playing the mixer still has to write zeros over the prefilled 7s.
    std::vector<float> silence = mix(16);
    for (float v : silence) EXPECT_EQ(v, 0.0f);
    AudioSound* level = load(makeLevel(1000, 0.25f));
    // One sound can play on two channels at once, and 0.25 + 0.25 gives the 0.5 below. out[31] is
    // the right sample of the last of the 16 frames.
    play(level);
    play(level);
    std::vector<float> const out = mix(16);
    EXPECT_NEAR(out[0], 0.5f, 1e-3f);
    EXPECT_NEAR(out[31], 0.5f, 1e-3f);
    // The two quiet channels are still playing, so the sum is 0.25 + 0.25 + 0.9 = 1.4 before it is
    // limited.
    AudioChannel loud = play(load(makeLevel(1000, 0.9f)));
    EXPECT_FLOAT_EQ(mix(4)[0], 1.0f);  // clipped
    loud.stop();
}

TEST_F(AudioKit, DoubleFrequencyDoublesThePitch) {
    AudioSound* tone = load(makeTone(kRate, 441.0f));
    AudioChannel normal = play(tone);
    int const base = crossings(mix(kRate / 2));
    normal.stop();

    AudioChannel fast = play(tone);
    float frequency = 0.0f;
    ASSERT_EQ(fast.getFrequency(&frequency), AudioResult::Ok);
    EXPECT_EQ(frequency, float(kRate));
    // The frequency is the rate at which the sound's frames are read: at 44100 the mixer takes two
    // per output frame, so half a second of output uses up the whole second of tone.
    ASSERT_EQ(fast.setFrequency(2.0f * frequency), AudioResult::Ok);
    int const doubled = crossings(mix(kRate / 2));
    // Half a second of 441 Hz is about 220 periods at normal speed and 441 at double speed.
    EXPECT_NEAR(base, 220, 2);
    EXPECT_NEAR(doubled, 2 * base, 2);
    // Twice as fast, the one-second sound is over after half a second.
    EXPECT_FALSE(playing(fast));
}

TEST_F(AudioKit, ChannelAndGroupVolumesScaleTheOutput) {
    // Looped, so the level cannot run out during the many short mixes.
    AudioSound* level = load(makeLevel(10000, 0.8f), AudioLoopMode::Normal);
    AudioChannelGroup* group = nullptr;
    ASSERT_EQ(mSystem->createChannelGroup("SFX", &group), AudioResult::Ok);
    EXPECT_STREQ(group->getName(), "SFX");
    AudioChannel channel = play(level);
    channel.setChannelGroup(group);
    EXPECT_NEAR(mix(4)[0], 0.8f, 1e-3f);

    // The volumes multiply along the path from channel to group to master: 0.8 * 0.5 = 0.4, then
    // 0.2 with the channel at 0.5, then 0.1 with the master at 0.5.
    group->setVolume(0.5f);
    EXPECT_NEAR(mix(4)[0], 0.4f, 1e-3f);
    channel.setVolume(0.5f);
    EXPECT_NEAR(mix(4)[0], 0.2f, 1e-3f);
    AudioChannelGroup* master = nullptr;
    mSystem->getMasterChannelGroup(&master);
    master->setVolume(0.5f);
    EXPECT_NEAR(mix(4)[0], 0.1f, 1e-3f);
    master->setVolume(1.0f);

    group->setVolume(7.0f);  // bounded
    float volume = 0.0f;
    group->getVolume(&volume);
    EXPECT_EQ(volume, 1.0f);
    // NaN fails ordinary comparisons, so a plain clamp could let it through and spoil the samples
    // it scales; the group stores 0 instead.
    group->setVolume(std::nanf(""));
    group->getVolume(&volume);
    EXPECT_EQ(volume, 0.0f);
}

TEST_F(AudioKit, MutedGroupIsSilentButKeepsTime) {
    AudioSound* level = load(makeLevel(1000, 0.5f));
    AudioChannelGroup* group = nullptr;
    mSystem->createChannelGroup("MUSIC", &group);
    AudioChannel channel = play(level);
    channel.setChannelGroup(group);
    // Muting differs from pausing: the output is zero but the channel keeps advancing, as the 18
    // ms after 400 frames show.
    group->setMute(true);
    EXPECT_EQ(mix(400)[0], 0.0f);
    unsigned int ms = 0;
    channel.getPosition(&ms);
    EXPECT_EQ(ms, 400u * 1000u / kRate);
    // 400 + 700 frames run past the 1000 that the sound holds.
    mix(700);
    EXPECT_FALSE(playing(channel));  // a muted one-shot ends on time
}

TEST_F(AudioKit, PausedChannelOrGroupIsSilentAndHoldsItsPlace) {
    // Each sample is its frame number / 1000, so an output value tells which frame was played.
    AudioSound* ramp = load(makeWav(1000, 1, 16, kRate, [](int f, int) { return f / 1000.0f; }));
    AudioChannelGroup* group = nullptr;
    mSystem->createChannelGroup("VOICE", &group);
    // Started paused, so the group can be set before the first frame is heard.
    AudioChannel channel = play(ramp, true);
    channel.setChannelGroup(group);
    bool paused = false;
    channel.getPaused(&paused);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(playing(channel));  // paused is still playing
    EXPECT_EQ(mix(100)[0], 0.0f);

    channel.setPaused(false);
    std::vector<float> out = mix(100);
    EXPECT_NEAR(out[0], 0.0f, 1e-3f);
    // Index 198 is the left sample of frame 99, hence 0.099.
    EXPECT_NEAR(out[198], 0.099f, 1e-3f);

    // The channel itself is not paused here; the group alone holds it at frame 100, so the next
    // sample heard after resuming is 0.1.
    group->setPaused(true);
    EXPECT_EQ(mix(100)[0], 0.0f);
    group->setPaused(false);
    EXPECT_NEAR(mix(1)[0], 0.1f, 1e-3f);  // resumes where it stopped
}

TEST_F(AudioKit, LoopingChannelWrapsAndOneShotEnds) {
    std::string const ramp = makeWav(100, 1, 16, kRate, [](int f, int) { return f / 200.0f; });
    AudioSound* looping = load(ramp, AudioLoopMode::Normal);
    AudioChannel loop = play(looping);
    // 350 frames are three full passes of 100 and half of a fourth. Output frame 310 is frame 10
    // of the fourth pass, so it equals output frame 10.
    std::vector<float> const out = mix(350);
    EXPECT_TRUE(playing(loop));
    EXPECT_NEAR(out[2 * 310], out[2 * 10], 1e-4f);
    unsigned int ms = 0;
    loop.getPosition(&ms);
    EXPECT_EQ(ms, 50u * 1000u / kRate);

    // Turning the loop off lets it run out at the end of the current pass.
    loop.setMode(AudioLoopMode::Off);
    // 50 frames of the pass remain: after 49 the channel still plays, and the fiftieth ends it
    // within that same mix call.
    mix(49);
    EXPECT_TRUE(playing(loop));
    mix(1);
    EXPECT_FALSE(playing(loop));

    AudioSound* once = load(ramp);
    // Preset to the other mode, so reading Off shows that getMode wrote it.
    AudioLoopMode mode = AudioLoopMode::Normal;
    once->getMode(&mode);
    EXPECT_EQ(mode, AudioLoopMode::Off);
    once->setMode(AudioLoopMode::Normal);  // sound's mode applies to channels started later
    AudioChannel later = play(once);
    later.getMode(&mode);
    EXPECT_EQ(mode, AudioLoopMode::Normal);
    later.stop();
}

TEST_F(AudioKit, EndedChannelIsStaleAndItsSlotIsReused) {
    AudioSound* shortSound = load(makeLevel(10, 0.5f));
    AudioChannel first = play(shortSound);
    mix(10);
    EXPECT_FALSE(playing(first));
    bool paused = true;
    // A handle whose channel has ended still answers questions: getPaused succeeds with false and
    // stop succeeds with nothing to do. Changing it fails with InvalidHandle.
    EXPECT_EQ(first.getPaused(&paused), AudioResult::Ok);
    EXPECT_FALSE(paused);
    EXPECT_EQ(first.setVolume(0.5f), AudioResult::InvalidHandle);
    EXPECT_EQ(first.setPaused(true), AudioResult::InvalidHandle);
    EXPECT_EQ(first.stop(), AudioResult::Ok);

    AudioChannel second = play(shortSound);  // takes the freed slot
    // The handles differ even though the slot is reused, so the old one cannot pause or steer the
    // new sound; the checks below confirm that the second channel stays unpaused.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.setPaused(true), AudioResult::InvalidHandle);
    EXPECT_EQ(second.getPaused(&paused), AudioResult::Ok);
    EXPECT_FALSE(paused);

    // A default-constructed handle behaves like an ended one: not playing, and InvalidHandle on a
    // change.
    AudioChannel none;
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(playing(none));
    EXPECT_EQ(none.setFrequency(1.0f), AudioResult::InvalidHandle);
}

TEST_F(AudioKit, SlotsRunOutAndStopFreesThem) {
    AudioSound* sound = load(makeLevel(1000, 0.1f));
    std::vector<AudioChannel> channels;
    for (int i = 0; i < 8; ++i) channels.push_back(play(sound));
    AudioChannel extra;
    // When the slots are full a further play is refused; no running channel is cut off to make
    // room, as the count of 8 shows.
    EXPECT_EQ(mSystem->playSound(sound, false, &extra), AudioResult::NoFreeChannel);
    EXPECT_FALSE(extra.isValid());
    int count = 0;
    mSystem->getChannelsPlaying(&count);
    EXPECT_EQ(count, 8);
    // The slot is free at once, with no mix or update in between.
    channels[3].stop();
    EXPECT_EQ(mSystem->playSound(sound, false, &extra), AudioResult::Ok);
}

TEST_F(AudioKit, PositionCanBeSetWithinTheSound) {
    // A one-second ramp whose value is its position in seconds, so 500 ms lands on frame 11025 and
    // reads 0.5.
    AudioSound* ramp = load(makeWav(kRate, 1, 16, kRate, [](int f, int) { return f / float(kRate); }));
    AudioChannel channel = play(ramp);
    ASSERT_EQ(channel.setPosition(500), AudioResult::Ok);
    EXPECT_NEAR(mix(1)[0], 0.5f, 1e-3f);
    // 1000 ms is the sound's full length and so the first position outside it. The refusal leaves
    // the channel where it was, and the one frame mixed since rounds down to 500 ms.
    EXPECT_EQ(channel.setPosition(1000), AudioResult::InvalidParameter);
    unsigned int ms = 0;
    channel.getPosition(&ms);
    EXPECT_EQ(ms, 500u);
}

TEST_F(AudioKit, GroupStopAndReleaseAndSoundRelease) {
    AudioSound* a = load(makeLevel(1000, 0.25f));
    AudioSound* b = load(makeLevel(1000, 0.25f));
    AudioChannelGroup* sfx = nullptr;
    AudioChannelGroup* voice = nullptr;
    mSystem->createChannelGroup("SFX", &sfx);
    mSystem->createChannelGroup("VOICE", &voice);
    AudioChannel c1 = play(a);
    AudioChannel c2 = play(b);
    AudioChannel c3 = play(b);
    c1.setChannelGroup(sfx);
    c2.setChannelGroup(voice);
    c3.setChannelGroup(voice);
    int count = 0;
    voice->getNumChannels(&count);
    EXPECT_EQ(count, 2);

    sfx->stop();
    EXPECT_FALSE(playing(c1));
    EXPECT_TRUE(playing(c2));

    // Silences the group first, so the 0.5 heard after its release (0.25 each from c2 and c3, with
    // c1 stopped) proves that the channels no longer take its volume.
    voice->setVolume(0.0f);
    ASSERT_EQ(voice->release(), AudioResult::Ok);  // its channels go on in the master group
    AudioChannelGroup* group = nullptr;
    c2.getChannelGroup(&group);
    AudioChannelGroup* master = nullptr;
    mSystem->getMasterChannelGroup(&master);
    EXPECT_EQ(group, master);
    EXPECT_NEAR(mix(1)[0], 0.5f, 1e-3f);
    // The master group cannot be released; it is where channels of released groups go.
    EXPECT_EQ(master->release(), AudioResult::InvalidParameter);

    // Index 1 is b, the second sound loaded. It leaves the list first, or TearDown would release
    // it again.
    mSounds.erase(mSounds.begin() + 1);
    b->release();
    EXPECT_FALSE(playing(c2));
    EXPECT_FALSE(playing(c3));
}

TEST_F(AudioKit, SoundOutlivingItsSystemReleasesSafely) {
    AudioSound* sound = load(makeLevel(100, 0.5f));
    AudioChannel channel = play(sound);
    AudioSystem* system = nullptr;
    EXPECT_EQ(sound->getSystemObject(&system), AudioResult::Ok);
    EXPECT_EQ(system, mSystem);
    // Released while the channel plays and the sound is alive: the handle must then report not
    // playing and the sound must report that its system is gone.
    mSystem->release();
    // Keeps TearDown from releasing the system a second time.
    mSystem = nullptr;
    EXPECT_FALSE(playing(channel));
    EXPECT_EQ(sound->getSystemObject(&system), AudioResult::NotInitialized);
    EXPECT_EQ(system, nullptr);
    // TearDown releases the sound after its system.
}

// ---------------------------------------------------------------- streams

TEST_F(AudioKit, WavStreamMatchesTheDecodedSoundAndAdvances) {
    OstraTest::TempDir dir;
    // The channels differ in sign and size, so a stream that swapped them would not match the
    // decoded sound.
    std::string const wav = makeWav(20000, 2, 16, kRate, [](int f, int c) {
        return (c == 0 ? 0.5f : -0.25f) * std::sin(f * 0.01f);
    });
    std::string const path = dir.write("music.wav", wav);
    AudioSound* streamed = stream(path, AudioLoopMode::Normal);
    AudioSound* decoded = load(wav, AudioLoopMode::Normal);
    ASSERT_NE(streamed, nullptr);
    EXPECT_TRUE(streamed->isStream());
    EXPECT_FALSE(decoded->isStream());
    unsigned int frames = 0;
    streamed->getLengthFrames(&frames);
    EXPECT_EQ(frames, 20000u);

    // Played side by side across stream blocks and two loop wraps, both keep the same place.
    AudioChannel s = play(streamed);
    AudioChannel d = play(decoded);
    // 50000 frames are two full passes of 20000 and 10000 more, which gives 453 ms for both
    // channels.
    for (int round = 0; round < 10; ++round) mix(5000);
    unsigned int sPos = 0, dPos = 0;
    s.getPosition(&sPos);
    d.getPosition(&dPos);
    EXPECT_EQ(sPos, dPos);
    EXPECT_EQ(sPos, (50000u - 40000u) * 1000u / kRate);

    // Streamed alone, the output equals the decoded sound alone.
    s.setPosition(100);
    d.setPosition(100);
    // d waits at 100 ms, frame 2205, while s is mixed alone, and then they change places. Both
    // buffers thus cover the same 6000 frames.
    d.setPaused(true);
    std::vector<float> const fromStream = mix(6000);
    d.setPaused(false);
    s.setPaused(true);
    std::vector<float> const fromMemory = mix(6000);
    // ASSERT stops at the first sample that differs and prints its index, instead of reporting up
    // to 12000 failures.
    for (std::size_t i = 0; i < fromStream.size(); ++i) ASSERT_NEAR(fromStream[i], fromMemory[i], 1e-4f) << i;
}

TEST_F(AudioKit, OggStreamPlaysOnceAndRestartsWhenPlayedAgain) {
    std::string const path = std::string(OSTRA_SOURCE_DIR) + "/tests/platform/fixtures/tone441_mono.ogg";
    AudioSound* music = stream(path);
    ASSERT_NE(music, nullptr);
    AudioChannel first = play(music);
    std::vector<float> const out = mix(kRate / 4);
    EXPECT_NEAR(crossings(out), 441 / 4, 2);
    // A stream has one reader: playing it again ends the first channel and starts over.
    AudioChannel second = play(music);
    EXPECT_FALSE(playing(first));
    // Starts at 99, so the 0 below must have been written by getPosition.
    unsigned int ms = 99;
    second.getPosition(&ms);
    EXPECT_EQ(ms, 0u);
    mix(kRate);  // the half-second stream runs out
    EXPECT_FALSE(playing(second));

    // Looping, it seeks back to the start and keeps its tone across the wrap.
    AudioChannel looping = play(music);
    // The stream was opened with looping off; the mode is changed on the channel alone.
    looping.setMode(AudioLoopMode::Normal);
    // Stops about 1000 frames short of the end, so the next 2205 frames run across the wrap and
    // finish some 1200 frames, about 54 ms, into the second pass.
    mix(kRate / 2 - 1000);
    std::vector<float> const acrossWrap = mix(kRate / 10);
    EXPECT_TRUE(playing(looping));
    // 2205 frames hold about 44 periods; the margin is wider than before because the tone may
    // break at the seam.
    EXPECT_NEAR(crossings(acrossWrap), 441 / 10, 3);
    unsigned int position = 0;
    looping.getPosition(&position);
    EXPECT_LT(position, 100u);
}

TEST_F(AudioKit, StreamOpenFailures) {
    OstraTest::TempDir dir;
    AudioSound* sound = nullptr;
    EXPECT_EQ(mSystem->createStream(dir.file("absent.ogg").c_str(), AudioLoopMode::Off, &sound),
              AudioResult::FileNotFound);
    EXPECT_EQ(mSystem->createStream(dir.write("text.ogg", "plain text here").c_str(), AudioLoopMode::Off, &sound),
              AudioResult::Format);
    // Five bytes: the RIFF magic is recognised but the header stops inside its size field, so this
    // is FileBad where plain text is Format.
    EXPECT_EQ(mSystem->createStream(dir.write("cut.wav", "RIFF\x10").c_str(), AudioLoopMode::Off, &sound),
              AudioResult::FileBad);
    EXPECT_EQ(sound, nullptr);
}

// ---------------------------------------------------------------- system

TEST(AudioKitSystem, ErrorTextsVersionAndQueries) {
    EXPECT_STREQ(audioErrorString(0), "No errors.");
    // Codes on either side of the known range get a fixed text, so the function can be given any
    // of these values.
    EXPECT_STREQ(audioErrorString(-1), "Unknown error.");
    EXPECT_STREQ(audioErrorString(96), "Unknown error.");
    EXPECT_STRNE(audioErrorString(AudioResult::NoFreeChannel), "Unknown error.");
    bool other = true;
    EXPECT_EQ(AudioSystem::otherAudioIsPlaying(&other), AudioResult::Ok);
    EXPECT_FALSE(other);

    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystem::create(&system), AudioResult::Ok);
    unsigned int version = 0;
    system->getVersion(&version);
    EXPECT_EQ(version, kAudioKitVersion);
    AudioChannelGroup* group = nullptr;
    // A created system answers getVersion, but groups need init first.
    EXPECT_EQ(system->createChannelGroup("SFX", &group), AudioResult::NotInitialized);
    // The format has to be set before init. The options below name no sample rate, so the 16000
    // given here is the one reported afterwards; once running, a change is refused.
    EXPECT_EQ(system->setSoftwareFormat(16000, AudioSampleFormat::Float32, 2, 2, AudioResampler::Linear),
              AudioResult::Ok);
    AudioInitOptions options;
    options.output = AudioOutput::Manual;
    ASSERT_EQ(system->init(4, &options), AudioResult::Ok);
    EXPECT_EQ(system->getOutput(), AudioOutput::Manual);
    int rate = 0, channels = 0, bits = 0;
    // Nulls skip the values not wanted; the 32 bits follow from the Float32 format.
    system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, &bits);
    EXPECT_EQ(rate, 16000);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(system->setSoftwareFormat(8000, AudioSampleFormat::Float32, 2, 2, AudioResampler::Linear),
              AudioResult::AlreadyInitialized);
    EXPECT_EQ(system->init(4, &options), AudioResult::AlreadyInitialized);
    EXPECT_EQ(system->update(), AudioResult::Ok);
    system->release();
}

TEST(AudioKitSystem, MemoryFiguresFollowSounds) {
    AudioSystem* system = nullptr;
    AudioSystem::create(&system);
    AudioInitOptions options;
    options.output = AudioOutput::Manual;
    system->init(4, &options);
    int before = 0, peak = 0;
    // The figures are static and not tied to one system, so the test compares against this
    // starting value instead of expecting absolute numbers.
    AudioSystem::getMemoryStats(&before, &peak, false);
    std::string const wav = makeLevel(10000, 0.1f);
    AudioSound* sound = nullptr;
    system->createSound(wav.data(), wav.size(), AudioLoopMode::Off, &sound);
    int during = 0;
    AudioSystem::getMemoryStats(&during, &peak, false);
    // 10000 mono frames at 2 bytes each: the samples are held as 16-bit, not widened to float.
    EXPECT_EQ(during - before, 20000);
    EXPECT_GE(peak, during);
    AudioMemoryUsage usage;
    system->getMemoryInfo(&usage);
    EXPECT_EQ(usage.sound, 20000);
    EXPECT_GE(usage.total, usage.sound + usage.channel);
    sound->release();
    int after = 0;
    AudioSystem::getMemoryStats(&after, nullptr, false);
    // Releasing the sound gives back its full share while the system is still running.
    EXPECT_EQ(after, before);
    system->release();
}

// The silent output keeps time on its own thread; wait (generously) for a 50 ms sound to end.
TEST(AudioKitSystem, SilentOutputAdvancesWithoutBeingMixedByHand) {
    AudioSystem* system = nullptr;
    AudioSystem::create(&system);
    AudioInitOptions options;
    options.output = AudioOutput::Silent;
    ASSERT_EQ(system->init(4, &options), AudioResult::Ok);
    EXPECT_EQ(system->getOutput(), AudioOutput::Silent);
    // 1102 frames at 22050 Hz, just under 50 ms.
    std::string const wav = makeLevel(kRate / 20, 0.1f);
    AudioSound* sound = nullptr;
    system->createSound(wav.data(), wav.size(), AudioLoopMode::Off, &sound);
    AudioChannel channel;
    system->playSound(sound, false, &channel);
    bool playing = true;
    // The deadline bounds a run in which the sound never ends; normally the loop leaves soon after
    // isPlaying turns false. The steady clock is not moved by changes to the system time.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (playing && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        channel.isPlaying(&playing);
    }
    EXPECT_FALSE(playing);
    sound->release();
    system->release();
}

TEST(AudioKitSystem, DeviceOutputOnSdlDummyDriver) {
    char const* old = std::getenv("SDL_AUDIODRIVER");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string const saved = old ? old : "";
    // Has to come before init, which opens the device through the driver named here.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioSystem* system = nullptr;
    AudioSystem::create(&system);
    AudioInitOptions options;
    options.output = AudioOutput::Device;
    ASSERT_EQ(system->init(4, &options), AudioResult::Ok);
    EXPECT_EQ(system->getOutput(), AudioOutput::Device);
    system->release();
    // `old` is tested for null and not read, which tells a variable that was unset from one that
    // was empty, so either state is put back for later tests.
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
