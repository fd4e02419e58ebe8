// Sound effect instances over a kit system of their own on the manual output.
#include "Ostra/Sound/SoundEffectInstance.h"

#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include "SoundTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// Checks single sound effect instances against an audio system built per test on manual output,
// where sound time moves when a test calls mix(). SetUp opens the system with one channel group,
// resource() turns a generated WAV into a decoded sound, and each test builds instances over such
// sounds. Expectations read volume, frequency and channel counts back from the kit, so they show
// what was really applied. The subtitle tests go through the SoundManager singleton, which is why
// TearDown tears that down as well.
int const kRate = 16000;

struct Subtitles {
    // Copies key and duration out of the payload, so the records stay valid however long the
    // parameters live.
    void onPlayed(void* data)
    {
        auto* p = static_cast<SubtitlePlayedParameters*>(data);
        played.push_back({p->subtitleKey, p->duration});
    }
    std::vector<std::pair<std::string, float>> played;
};

class SoundEffectInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        // ASSERT_EQ leaves SetUp at the first failure, so a failed create() does not go on to call
        // init() on a null system.
        ASSERT_EQ(Platform::AudioSystem::create(&mSystem), Platform::AudioResult::Ok);
        Platform::AudioInitOptions options;
        options.output = Platform::AudioOutput::Manual;
        options.sampleRate = kRate;
        // WithoutAFreeChannelAPlayIsLoggedAndTheInstanceStaysUsable fills exactly these 8
        // channels, so the two numbers must change together.
        ASSERT_EQ(mSystem->init(8, &options), Platform::AudioResult::Ok);
        ASSERT_EQ(mSystem->createChannelGroup("SFX", &mGroup), Platform::AudioResult::Ok);
    }

    void TearDown() override
    {
        // Discards the singleton the subtitle tests made, whose callback points at a Subtitles
        // object on the finished test's stack.
        SoundManager::teardown();
        mSystem->release();
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    // A decoded sound of `frames` frames at kRate.
    SharedPtr<SoundResource> resource(int frames, bool loop)
    {
        std::string wav = OstraTest::makeWav(frames, kRate);
        Platform::AudioSound* sound = nullptr;
        // `wav` is gone once this method returns, so the tests rely on createSound being done with
        // the bytes by then.
        EXPECT_EQ(mSystem->createSound(wav.data(), wav.size(),
                                       loop ? Platform::AudioLoopMode::Normal : Platform::AudioLoopMode::Off, &sound),
                  Platform::AudioResult::Ok);
        // The resource ends its sound when it dies. A test that passes the result straight to an
        // instance leaves that instance as its one holder; a test that needs the sound to outlive
        // the instance keeps a pointer of its own.
        return SharedPtr<SoundResource>(new SoundResource(sound));
    }

    float channelVolume(SoundEffectInstance const& instance)
    {
        // Starts at -1, a volume no test expects, so a read that sets nothing fails the
        // comparison.
        float volume = -1.0f;
        instance.getChannel().getVolume(&volume);
        return volume;
    }

    float channelFrequency(SoundEffectInstance const& instance)
    {
        float frequency = -1.0f;
        instance.getChannel().getFrequency(&frequency);
        return frequency;
    }

    // Moves sound time on by `frames` output frames. The buffer holds two samples per frame and is
    // thrown away, as these tests look at states and counts and not at the output.
    void mix(int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        mSystem->mix(out.data(), frames);
    }

    Platform::AudioSystem* mSystem = nullptr;
    Platform::AudioChannelGroup* mGroup = nullptr;
    int mSeverity = 0;
};

TEST_F(SoundEffectInstanceTest, NewInstanceHasNoChannelAndIgnoresChanges)
{
    SoundEffectInstance instance(resource(1600, false), mGroup, 1.0f, "");
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_STOPPED);
    instance.pause();
    instance.setVolume(0.2f);
    instance.setPitch(3.0f);
    instance.stop();
    EXPECT_FALSE(instance.hasChannel());
    // 1600 frames at 16000 per second give 0.1 s; the length is known without a channel.
    EXPECT_FLOAT_EQ(instance.getDuration(), 0.1f);
}

TEST_F(SoundEffectInstanceTest, VolumesScaleByBaseVolumeAndPlayingKeepsIt)
{
    SoundEffectInstance instance(resource(1600, false), mGroup, 0.8f, "");
    instance.play(0.5f);
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_PLAYING);
    // The channel gets the product of both volumes: 0.8 x 0.5 = 0.4.
    EXPECT_FLOAT_EQ(channelVolume(instance), 0.4f);
    Platform::AudioChannelGroup* group = nullptr;
    instance.getChannel().getChannelGroup(&group);
    EXPECT_EQ(group, mGroup);

    instance.play(1.0f);
    EXPECT_FLOAT_EQ(channelVolume(instance), 0.4f) << "already playing: volume kept";
    instance.setVolume(0.5f);
    EXPECT_FLOAT_EQ(channelVolume(instance), 0.4f);
    // The 0.5 before lands on 0.4 again, the value already set; this second value shows that
    // setVolume() reaches the channel: 0.8 x 1.0 = 0.8.
    instance.setVolume(1.0f);
    EXPECT_FLOAT_EQ(channelVolume(instance), 0.8f);

    instance.pause();
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_PAUSED);
    instance.resume();
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_PLAYING);

    // Volume 0 acts as a stop even while playing and gives up the channel, so the resume() below
    // has to start a new one.
    instance.play(0.0f);
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_STOPPED);
    EXPECT_FALSE(instance.hasChannel());

    instance.resume();  // stopped: plays at volume 1 x base
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_PLAYING);
    EXPECT_FLOAT_EQ(channelVolume(instance), 0.8f);
}

TEST_F(SoundEffectInstanceTest, PitchScalesTheFrequencyReadAtChannelCreation)
{
    SoundEffectInstance instance(resource(1600, false), mGroup, 1.0f, "");
    instance.play(1.0f);
    EXPECT_FLOAT_EQ(instance.getBaseFrequency(), static_cast<float>(kRate));
    instance.setPitch(2.0f);
    EXPECT_FLOAT_EQ(channelFrequency(instance), 2.0f * kRate);
    instance.setPitch(2.0f);
    EXPECT_FLOAT_EQ(channelFrequency(instance), 2.0f * kRate) << "relative to the start, not cumulative";
    instance.setPitch(1.0f);
    EXPECT_FLOAT_EQ(channelFrequency(instance), static_cast<float>(kRate));

    // At double pitch the sound ends in half its time.
    instance.setPitch(2.0f);
    // 820 output frames at pitch 2 use up 1640 sound frames, more than the 1600 there are. At
    // normal pitch about half would still be left.
    mix(820);
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_STOPPED);
}

TEST_F(SoundEffectInstanceTest, DestroyingStopsLoopsButLetsOneShotsFinish)
{
    int count = -1;
    {
        SoundEffectInstance loop(resource(1600, true), mGroup, 1.0f, "");
        SoundEffectInstance once(resource(1600, false), mGroup, 1.0f, "");
        loop.play(1.0f);
        once.play(1.0f);
        mGroup->getNumChannels(&count);
        EXPECT_EQ(count, 2);
    }
    // The one-shot's resource died with it, which ends its sound; keep one alive instead.
    mGroup->getNumChannels(&count);
    EXPECT_EQ(count, 0);

    // These two pointers keep the decoded sounds alive past the inner block, so what ends there is
    // decided by the instances' destructors alone.
    SharedPtr<SoundResource> loopSound = resource(1600, true), onceSound = resource(1600, false);
    {
        SoundEffectInstance loop(loopSound, mGroup, 1.0f, "");
        SoundEffectInstance once(onceSound, mGroup, 1.0f, "");
        loop.play(1.0f);
        once.play(1.0f);
    }
    mGroup->getNumChannels(&count);
    EXPECT_EQ(count, 1) << "only the one-shot plays on";
    Platform::AudioLoopMode mode = Platform::AudioLoopMode::Normal;
    loopSound->getSound()->getMode(&mode);
    EXPECT_EQ(mode, Platform::AudioLoopMode::Normal) << "the sound's own mode is untouched";
    // Longer than the 1600-frame one-shot, which therefore ends by itself and leaves its group
    // empty.
    mix(1700);
    mGroup->getNumChannels(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(SoundEffectInstanceTest, SubtitleKeyIsReportedOnEveryAudiblePlay)
{
    Subtitles subtitles;
    // An instance takes no callback of its own; it reports through the manager singleton, so this
    // must be set before the first play.
    SoundManager::getInstancePtr()->mSubtitleCallback = makeCallback(&subtitles, &Subtitles::onPlayed);
    SoundEffectInstance voice(resource(4000, false), mGroup, 1.0f, "vo_hello");
    SoundEffectInstance plain(resource(4000, false), mGroup, 1.0f, "");
    voice.play(1.0f);
    voice.play(0.5f);  // already playing: reported again
    voice.play(0.0f);  // stops: not reported
    plain.play(1.0f);
    // Of four plays two count: the stop at volume 0 and the instance with an empty key add
    // nothing.
    ASSERT_EQ(subtitles.played.size(), 2u);
    EXPECT_EQ(subtitles.played[0].first, "vo_hello");
    // The length of the whole sound: 4000 / 16000 = 0.25 s.
    EXPECT_FLOAT_EQ(subtitles.played[0].second, 0.25f);
}

TEST_F(SoundEffectInstanceTest, ResourceWithoutSoundLogsOnEachPlayAndStaysSilent)
{
    // Two ways to have no sound: a resource that holds none, and no resource at all. Both must
    // survive play(), resume() and getState().
    SoundEffectInstance instance(SharedPtr<SoundResource>(new SoundResource()), mGroup, 1.0f, "");
    SoundEffectInstance empty(SharedPtr<SoundResource>(), mGroup, 1.0f, "");
    std::string log = OstraTest::captureStderr([&] {
        instance.play(1.0f);
        instance.play(1.0f);
        empty.resume();
        EXPECT_FLOAT_EQ(instance.getDuration(), 0.0f);
    });
    size_t first = log.find("ERROR getting audio System object!");
    ASSERT_NE(first, std::string::npos);
    // Searching from first + 1 finds a second, separate message, which proves that a repeated play
    // logs again.
    EXPECT_NE(log.find("ERROR getting audio System object!", first + 1), std::string::npos);
    EXPECT_NE(log.find("ERROR getting sound length!"), std::string::npos);
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_STOPPED);
    EXPECT_EQ(empty.getState(), SoundEffectInstance::STATE_STOPPED);
}

TEST_F(SoundEffectInstanceTest, AFinishedOneShotStaysFinishedUntilStopped)
{
    Subtitles subtitles;
    SoundManager::getInstancePtr()->mSubtitleCallback = makeCallback(&subtitles, &Subtitles::onPlayed);
    SoundEffectInstance once(resource(1600, false), mGroup, 1.0f, "vo_once");
    once.play(1.0f);
    mix(1700);
    EXPECT_EQ(once.getState(), SoundEffectInstance::STATE_STOPPED);
    EXPECT_TRUE(once.hasChannel()) << "an ended channel stays attached";
    // Playing again keeps the ended channel: nothing sounds, the subtitle is
    // still reported.
    once.play(1.0f);
    // hasChannel() is still true for an ended channel, so the system's own count is what tells
    // whether anything sounds.
    int playing = -1;
    mSystem->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(once.getState(), SoundEffectInstance::STATE_STOPPED);
    EXPECT_EQ(subtitles.played.size(), 2u);
    // Stopped first, it starts again from the beginning.
    once.stop();
    once.play(1.0f);
    EXPECT_EQ(once.getState(), SoundEffectInstance::STATE_PLAYING);
    mSystem->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1);
}

TEST_F(SoundEffectInstanceTest, WithoutAFreeChannelAPlayIsLoggedAndTheInstanceStaysUsable)
{
    // The system has 8 channels; the ninth instance finds none free.
    SharedPtr<SoundResource> sound = resource(1600, true);
    // Destroying an instance stops its loop and frees the channel, so all eight are kept alive
    // here. Being loops, they would not run out either.
    std::vector<std::unique_ptr<SoundEffectInstance>> busy;
    for (int i = 0; i < 8; ++i) {
        busy.emplace_back(new SoundEffectInstance(sound, mGroup, 1.0f, ""));
        busy.back()->play(1.0f);
    }
    SoundEffectInstance late(sound, mGroup, 1.0f, "");
    std::string log = OstraTest::captureStderr([&] { late.play(1.0f); });
    EXPECT_NE(log.find("ERROR playing sound! ["), std::string::npos) << log;
    EXPECT_FALSE(late.hasChannel());
    EXPECT_EQ(late.getState(), SoundEffectInstance::STATE_STOPPED);
    // The failed play left no channel, and both calls must cope with that. Stopping one busy loop
    // then frees the channel the next play takes.
    late.pause();
    late.setPitch(2.0f);
    busy.front()->stop();
    late.play(0.5f);
    EXPECT_EQ(late.getState(), SoundEffectInstance::STATE_PLAYING);
    EXPECT_FLOAT_EQ(channelVolume(late), 0.5f);
}

}  // namespace
