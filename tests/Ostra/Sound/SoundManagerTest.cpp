// The sound manager on the kit's manual output: nothing mixes until the test
// calls mix(), so channels end, loops wrap and streams advance exactly when the
// test says. Content lives in a TempDir added as a base path.
#include "Ostra/Sound/SoundManager.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"

#include "DeferredFileSource.h"
#include "SoundTestSupport.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace Ostra;
using OstraTest::makeWav;

namespace {

// Drives the sound manager from a sound list written to a temporary content folder and checks what
// it registers, reads, plays and logs. A test writes WAVs with sound(), hands the list's XML to
// start(), requests sounds by group and index, gathers the answers in a Received and moves time on
// with mix(). holdReads() splits a request from its answer where that gap matters. The managers,
// the log level and the default output are global, so SetUp prepares them and TearDown resets
// them. The last tests cover sounds decoded before they are requested, where the debug log tells
// which copy was served.
int const kRate = 16000;        // of the test sounds and of the mixer
int const kShortFrames = 1600;  // 100 ms
Language const kEnglish = LANGUAGE_ENGLISH_NTSC;
Language const kFrench = LANGUAGE_FRENCH_NTSC;

// Collects what request callbacks receive.
struct Received {
    // One answer. The -1 and empty defaults mark what an answer does not carry: file answers have
    // no group or asset, group answers no file name. The item shares ownership of its instance, so
    // clearing `items` is how the tests let instances go.
    struct Item {
        int group = -1;
        int asset = -1;
        std::string fileName;
        SharedPtr<SoundEffectInstance> instance;
        PropertyList userData;
    };

    // Both callbacks call back into this object, so a Received must outlive the requests it is
    // passed to.
    SharedPtr<Callback> group() { return makeCallback(this, &Received::onGroup); }
    SharedPtr<Callback> file() { return makeCallback(this, &Received::onFile); }

    // The payload arrives untyped and the cast is not checked, so group() belongs to the newSound
    // requests and file() to getSoundFile(), which sends a different struct.
    void onGroup(void* data)
    {
        auto* p = static_cast<SoundInstanceLoadedParameters*>(data);
        items.push_back({p->group, p->asset, "", p->instance, p->userData});
    }
    void onFile(void* data)
    {
        auto* p = static_cast<SoundManager::SoundFileInstanceLoadedParameters*>(data);
        items.push_back({-1, -1, p->fileName, p->instance, p->userData});
    }

    std::vector<Item> items;
};

struct Subtitles {
    void onPlayed(void* data)
    {
        auto* p = static_cast<SubtitlePlayedParameters*>(data);
        played.push_back({p->subtitleKey, p->duration});
    }
    std::vector<std::pair<std::string, float>> played;
};

// The tag travels with a request and comes back in the answer's userData, which shows whose answer
// it is and in what order answers arrive.
PropertyList tagged(char const* tag)
{
    PropertyList list;
    list.setValueForKey("tag", Property(tag));
    return list;
}

// The figure is kept by the audio kit as a whole and not per manager, so tests take a reading
// first and compare against it instead of expecting a fixed number.
int soundBytesInMemory()
{
    int current = 0, maximum = 0;
    EXPECT_EQ(Platform::AudioSystem::getMemoryStats(&current, &maximum, false), Platform::AudioResult::Ok);
    return current;
}

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        mOutput = Platform::AudioSystem::getDefaultOutput();
        // The manager opens its own audio system and the fixture has no hand in its options, so
        // manual output is set as the default before any manager starts.
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        // The reset comes before the base path is added; the other way round the temporary folder
        // could be lost again.
        FileManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 1);
        TextManager::mCurrentLanguage = kEnglish;
        PlatformManager::getInstancePtr()->mIsSimulator = 0;
        // Restarts the C random sequence at the same point, so a pick made through std::rand()
        // repeats from run to run.
        std::srand(1);
    }

    void TearDown() override
    {
        // The manager goes first, while the file manager and the holding source it requested reads
        // from still exist.
        SoundManager::teardown();
        if (mHeld) {
            // Taken out of the file manager before it is deleted, so no dangling handler stays
            // registered.
            FileManager::getInstancePtr()->removeFileHandler(mHeld);
            delete mHeld;
        }
        FileManager::resetForTests();
        TextManager::resetForTests();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Writes a WAV of `frames` frames under /Audio/ and returns its content path.
    std::string sound(std::string const& name, int frames = kShortFrames, float toneHz = 440.0f)
    {
        // Content paths begin with a slash and paths inside the temporary folder do not:
        // "/Audio/a.wav" is written as "Audio/a.wav". Calling this again with the same name
        // replaces the file, which is how tests change content under a running manager.
        std::string path = "/Audio/" + name;
        mDir.write(path.substr(1), makeWav(frames, kRate, toneHz));
        return path;
    }

    // Writes the list and has the manager singleton read it. Files named in the body have to be
    // there by now if they are to count as live, since those absent at this moment are listed as
    // missing. An existing manager is used as it is, so marks set on it beforehand stay in force.
    // The pointer holds until teardown().
    SoundManager* start(std::string const& body)
    {
        mDir.write("Data/SoundList.xml", "<?xml version=\"1.0\"?>\n<SoundList>" + body + "</SoundList>");
        SoundManager* manager = SoundManager::getInstancePtr();
        std::string list = "/Data/SoundList.xml";
        manager->init(list, kRate);
        EXPECT_NE(manager->getAudioSystem(), nullptr);
        return manager;
    }

    // Holds every read in a source in front of the folders until pump().
    OstraTest::DeferredFileSource& holdReads()
    {
        // Tests call this after start(), so the list is read at once and just the sound requests
        // wait. TearDown finds the source again through mHeld.
        mHeld = new OstraTest::DeferredFileSource(mDir.path());
        FileManager::getInstancePtr()->addFileHandler(0, mHeld);
        return *mHeld;
    }

    // Advances the mixer by `frames` output frames and lets the manager retire ended channels.
    std::vector<float> mix(int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        SoundManager* manager = SoundManager::getInstancePtr();
        EXPECT_EQ(manager->getAudioSystem()->mix(out.data(), frames), Platform::AudioResult::Ok);
        // The step given to update() is a fixed 16 ms whatever `frames` is; how far the sounds
        // have moved depends on the mix call alone.
        manager->update(0.016f);
        return out;
    }

    // Counts per group and not over the whole system, so a test can tell effects, voices and music
    // apart.
    static int playing(Platform::AudioChannelGroup* group)
    {
        int count = -1;
        EXPECT_EQ(group->getNumChannels(&count), Platform::AudioResult::Ok);
        return count;
    }

    // The largest absolute sample over both output channels; exactly 0 for silence and for an
    // empty buffer.
    static float peak(std::vector<float> const& samples)
    {
        float m = 0.0f;
        for (float s : samples) {
            m = std::max(m, std::fabs(s));
        }
        return m;
    }

    OstraTest::TempDir mDir;
    OstraTest::DeferredFileSource* mHeld = nullptr;
    int mSeverity = 0;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Automatic;
};

// Follows one list that mixes good entries with missing files, repeated ids, a nested group, an
// empty group and unknown languages, then repairs one missing file.
TEST_F(SoundManagerTest, SoundListNumbersLiveSoundsAndKeepsMissingOnesApart)
{
    // gone.wav and nope.ogg are named in the list but not written here, which is what sends them
    // to the missing lists.
    std::string a = sound("a.wav"), c = sound("c.wav"), click = sound("click.wav"), theme = sound("theme.wav");
    SoundManager* manager = start(
        "<Group id='1'><Sound filename='" + a + "'/><Sound filename='/Audio/gone.wav'/>"
        "<Sound filename='" + c + "' volume='0.25'/></Group>"
        "<Group id='2' loop='yes' alwaysInMemory='false' isVO='false'><Sound filename='" + click + "'/></Group>"
        "<Other><Group id='9'><Sound filename='" + a + "'/></Group></Other>"
        "<Group id='1'><Sound filename='" + click + "'/></Group>"
        "<Music><Group id='0'><Track filename='" + theme + "'/><Track filename='/Audio/nope.ogg'/></Group>"
        "<Group id='4'/></Music>"
        "<FolderMappings><Mapping language='French' folder='fr'/><Mapping language='klingon' folder='kl'/>"
        "<Mapping language='german' folder='de'/><Mapping language='german' folder='de2'/></FolderMappings>");

    // The missing second sound does not take an index: the third becomes asset 1.
    auto const& groups = manager->getSoundGroups();
    ASSERT_EQ(groups.count(1u), 1u);
    SoundManager::SoundGroup const& g1 = groups.at(1u);
    ASSERT_EQ(g1.live.size(), 3u);  // a, c, and click from the second "1" element
    EXPECT_EQ(g1.live[0].path, a);
    EXPECT_EQ(g1.live[1].path, c);
    EXPECT_FLOAT_EQ(g1.live[1].baseVolume, 0.25f);
    EXPECT_EQ(g1.live[2].path, click);
    ASSERT_EQ(g1.missing.size(), 1u);
    EXPECT_EQ(g1.missing[0].path, "/Audio/gone.wav");
    // Counts live sounds alone: group 1 names four files in two elements, and gone.wav is left
    // out.
    EXPECT_EQ(manager->soundCountForGroup(1), 3);
    EXPECT_EQ(manager->getLiveTracksInSoundGroup(1), 3);
    EXPECT_EQ(manager->soundCountForGroup(9), 0);  // not a child of the list
    EXPECT_EQ(manager->soundCountForGroup(77), 0);

    // Presence alone sets the flags, whatever their text; loop reads its value.
    SoundManager::SoundInfo const& looping = groups.at(2u).live.at(0);
    EXPECT_TRUE(looping.loop);
    EXPECT_TRUE(looping.voice);
    EXPECT_FALSE(looping.music);
    EXPECT_EQ(manager->getAlwaysInMemoryIds().count(2u), 1u);
    EXPECT_NE(looping.resource.get(), nullptr) << "always-in-memory groups load at once";
    EXPECT_EQ(g1.live[0].resource.get(), nullptr) << "others load when first asked for";

    auto const& music = manager->getMusicGroups();
    ASSERT_EQ(music.count(0u), 1u);
    ASSERT_EQ(music.at(0u).live.size(), 1u);
    // The listed path is turned into a real one for a live track, while the missing track keeps
    // the path from the list.
    EXPECT_EQ(music.at(0u).live[0], mDir.path() + theme) << "streams keep the real path";
    EXPECT_EQ(music.at(0u).missing, std::vector<std::string>{"/Audio/nope.ogg"});
    // A music group without tracks gets no entry at all, and the count for it is 0, the same as
    // for an id that was not listed.
    EXPECT_EQ(music.count(4u), 0u);
    EXPECT_EQ(manager->getLiveTracksInGroup(0), 1);
    EXPECT_EQ(manager->getLiveTracksInGroup(4), 0);

    // Language names match in either case, "French" as well as "german"; "klingon" is no known
    // language and is dropped; of two folders for German the later one, de2, wins.
    std::map<Language, std::string> expected{{kFrench, "fr"}, {LANGUAGE_GERMAN, "de2"}};
    EXPECT_EQ(manager->getFolderMappings(), expected);

    // The missing file arrives: it joins the end of the live list.
    sound("gone.wav");
    manager->refreshSound("/Audio/gone.wav", true, -1);
    // Joining at the end leaves a, c and click at 0, 1 and 2, so indexes already in use keep their
    // meaning; the newcomer gets 3.
    ASSERT_EQ(manager->soundCountForGroup(1), 4);
    EXPECT_EQ(groups.at(1u).live[3].path, "/Audio/gone.wav");
    EXPECT_NE(groups.at(1u).live[3].resource.get(), nullptr);
    EXPECT_TRUE(groups.at(1u).missing.empty());
}

TEST_F(SoundManagerTest, BrokenOrMissingSoundListRegistersNothing)
{
    // A wrong root element, text that does not parse and an empty file must all end the same way:
    // no groups and no crash.
    for (char const* text : {"<Widgets/>", "not xml at all", ""}) {
        SCOPED_TRACE(text);
        mDir.write("Data/SoundList.xml", text);
        SoundManager* manager = SoundManager::getInstancePtr();
        // Turned off beforehand, so that an init() which switched sound on in spite of the broken
        // list would show.
        manager->mSoundEnabled = false;
        std::string list = "/Data/SoundList.xml";
        OstraTest::captureStderr([&] { manager->init(list, kRate); });
        EXPECT_TRUE(manager->getSoundGroups().empty());
        EXPECT_FALSE(manager->mSoundEnabled);
        // The next text has to meet a fresh manager and not one that has already been through
        // init().
        SoundManager::teardown();
    }
    // A group without an id and sounds without a file name are skipped.
    SoundManager* manager = start("<Group><Sound filename='/Audio/x.wav'/></Group><Group id='3'><Sound/></Group>");
    // Group 3 has an id but no usable sound, and it gets no entry either.
    EXPECT_EQ(manager->getSoundGroups().size(), 0u);
    EXPECT_TRUE(manager->mSoundEnabled);
}

TEST_F(SoundManagerTest, RequestsForOneSoundWhileItsReadIsPendingShareTheRead)
{
    std::string a = sound("a.wav"), b = sound("b.wav");
    SoundManager* manager = start("<Group id='1'><Sound filename='" + a + "'/><Sound filename='" + b +
                                  "'/></Group>");
    OstraTest::DeferredFileSource& held = holdReads();

    Received got;
    manager->newSoundSpecific(1, 0, got.group(), tagged("first"));
    manager->newSoundSpecific(1, 0, got.group(), tagged("second"));
    // A request without a callback still counts as a request for the sound; it just has nobody to
    // answer, which is why three requests give two answers below.
    manager->newSoundSpecific(1, 0, SharedPtr<Callback>(), PropertyList());
    EXPECT_TRUE(got.items.empty());
    EXPECT_EQ(held.readCount(a), 1);

    held.pump();
    ASSERT_EQ(got.items.size(), 2u);
    EXPECT_EQ(got.items[0].userData["tag"].asString(), "first");
    EXPECT_EQ(got.items[1].userData["tag"].asString(), "second");
    // Each request gets an instance of its own over one shared decoded sound, so they can be
    // played and stopped apart while the samples exist once.
    EXPECT_NE(got.items[0].instance.get(), got.items[1].instance.get());
    EXPECT_EQ(got.items[0].instance->getResource().get(), got.items[1].instance->getResource().get());
    EXPECT_EQ(got.items[0].group, 1);
    EXPECT_EQ(got.items[0].asset, 0);

    // Loaded now: served from memory, no further read.
    manager->newSoundSpecific(1, 0, got.group(), tagged("third"));
    // Answered inside the call itself: pump() has not run since the request was made.
    EXPECT_EQ(got.items.size(), 3u);
    EXPECT_EQ(held.readCount(a), 1);

    // Loose files: a second request while the read is pending shares it too.
    Received files;
    // Loose files are matched by path while their read is pending, since there is no group or
    // index to go by.
    manager->getSoundFile(b, files.file(), tagged("x"), false);
    manager->getSoundFile(b, files.file(), tagged("y"), false);
    EXPECT_EQ(held.readCount(b), 1);
    held.pump();
    ASSERT_EQ(files.items.size(), 2u);
    EXPECT_EQ(files.items[0].fileName, b);
    EXPECT_EQ(files.items[1].userData["tag"].asString(), "y");
}

TEST_F(SoundManagerTest, AnAnswerForSoundsUnloadedMeanwhileIsLoggedAndServesNobody)
{
    std::string a = sound("a.wav");
    SoundManager* manager = start("<Group id='1'><Sound filename='" + a + "'/></Group>");
    OstraTest::DeferredFileSource& held = holdReads();
    Received got;
    manager->newSoundSpecific(1, 0, got.group(), PropertyList());
    // Unloading drops group 1 but not the read already under way, so pump() delivers bytes for a
    // group that is gone.
    manager->unloadAllSounds();
    std::string log = OstraTest::captureStderr([&] { held.pump(); });
    EXPECT_NE(log.find("_addSoundFileRead ERROR - no such group: 1"), std::string::npos);
    EXPECT_TRUE(got.items.empty());  // the buffer is freed all the same (the sanitizer would report it)
}

TEST_F(SoundManagerTest, VoiceFilesComeFromTheLanguageFolderWithFallback)
{
    // The lengths tell which file was loaded: the 800-frame takes last 0.05 s at 16000 per second,
    // the 2400-frame French one 0.15 s.
    std::string hello = sound("hello.wav", 800), bye = sound("bye.wav", 800);
    mDir.write("Audio/fr/hello.wav", makeWav(2400, kRate));  // the French take is longer
    SoundManager* manager = start("<Group id='10' isVO='1'><Sound filename='" + hello + "'/><Sound filename='" +
                                  bye + "'/></Group><FolderMappings><Mapping language='french' folder='fr'/>"
                                  "</FolderMappings>");
    // Switched after the list was read: the language folder is looked up when a sound loads and
    // not when it is registered.
    TextManager::mCurrentLanguage = kFrench;

    Received got;
    manager->newSoundSpecific(10, 0, got.group(), PropertyList());
    manager->newSoundSpecific(10, 1, got.group(), PropertyList());
    ASSERT_EQ(got.items.size(), 2u) << "each request answers once, localised or not";
    EXPECT_FLOAT_EQ(got.items[0].instance->getDuration(), 0.15f);  // fr/hello.wav
    EXPECT_FLOAT_EQ(got.items[1].instance->getDuration(), 0.05f);  // bye.wav: no French take
    EXPECT_EQ(got.items[0].instance->getChannelGroup(), manager->getVoiceGroup());

    // Loose voice files follow the same rule.
    Received files;
    manager->getSoundFile(hello, files.file(), PropertyList(), true);
    manager->getSoundFile(bye, files.file(), PropertyList(), true);
    ASSERT_EQ(files.items.size(), 2u);
    EXPECT_FLOAT_EQ(files.items[0].instance->getDuration(), 0.15f);
    EXPECT_FLOAT_EQ(files.items[1].instance->getDuration(), 0.05f);
    // A loose entry records the path that was really loaded, although the answer was requested
    // under the plain one.
    EXPECT_EQ(manager->getLooseSounds().at(0).path, "/Audio/fr/hello.wav");
    EXPECT_EQ(manager->getLooseSounds().at(1).path, bye);

    // A mapping set later applies to the next load.
    manager->setLocalizedFolderMapping(kFrench, "nowhere");
    // Without this the request below would be served from memory and the new mapping would go
    // unused. It has to be forced, as `got` still holds instances of this group. The folder
    // "nowhere" does not exist, so the plain file is loaded: 0.05 s again.
    manager->freeGroup(10, true);
    got.items.clear();
    manager->newSoundSpecific(10, 0, got.group(), PropertyList());
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_FLOAT_EQ(got.items[0].instance->getDuration(), 0.05f);
}

TEST_F(SoundManagerTest, OneShotsPlayToTheirEndAndFinishedInstancesStayFinished)
{
    std::string a = sound("a.wav"), b = sound("b.wav");
    SoundManager* manager = start("<Group id='1'><Sound filename='" + a + "'/><Sound filename='" + b +
                                  "'/></Group>");
    manager->playSoundSpecific(1, 0, 1.0f);
    // Both files are 1600 frames long, so it makes no difference which of the two the group plays;
    // the pitch alone decides when it ends.
    manager->playSoundFromGroup(1, 0.5f, 2.0f);
    EXPECT_EQ(playing(manager->getSfxGroup()), 2) << "fire-and-forget plays outlive their instances";
    // 800 output frames take the sound at pitch 2 through all its 1600 frames and leave the other
    // one halfway.
    mix(kShortFrames / 2);
    EXPECT_EQ(playing(manager->getSfxGroup()), 1) << "the one at double pitch ended first";
    mix(kShortFrames);
    EXPECT_EQ(playing(manager->getSfxGroup()), 0);

    manager->playSoundSpecific(1, 0, 0.0f);
    EXPECT_EQ(playing(manager->getSfxGroup()), 0) << "volume 0 plays nothing";

    Received got;
    manager->newSoundSpecific(1, 1, got.group(), PropertyList());
    ASSERT_EQ(got.items.size(), 1u);
    // The reference holds as long as `got.items` keeps its pointer to the instance.
    SoundEffectInstance& instance = *got.items[0].instance;
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_STOPPED);
    instance.play(1.0f);
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_PLAYING);
    // The extra 10 frames carry the mixer clearly past the end of the 1600-frame sound.
    mix(kShortFrames + 10);
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_STOPPED);
    instance.play(1.0f);
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_STOPPED) << "an ended channel is kept";
    instance.stop();
    instance.play(1.0f);
    EXPECT_EQ(instance.getState(), SoundEffectInstance::STATE_PLAYING) << "stop() rewinds";
}

TEST_F(SoundManagerTest, LoopsStopWhenTheirInstanceGoesAway)
{
    std::string wind = sound("wind.wav"), hit = sound("hit.wav");
    SoundManager* manager = start("<Group id='2' loop='true'><Sound filename='" + wind + "'/></Group>"
                                  "<Group id='3'><Sound filename='" + hit + "'/></Group>");
    // A fire-and-forget play has no holder for its instance, and an instance that dies takes its
    // loop with it. One-shots are left to finish, so just looping groups need a held instance to
    // be heard.
    manager->playSoundFromGroup(2, 1.0f, 1.0f);
    EXPECT_EQ(playing(manager->getSfxGroup()), 0) << "a fire-and-forget loop stops at once";

    Received got;
    manager->newSoundFromGroup(2, got.group(), PropertyList());
    manager->newSoundFromGroup(3, got.group(), PropertyList());
    ASSERT_EQ(got.items.size(), 2u);
    got.items[0].instance->play(1.0f);
    got.items[1].instance->play(1.0f);
    // 4800 frames are three lengths of either sound, enough for the loop to wrap and for the
    // one-shot to end.
    mix(kShortFrames * 3);
    EXPECT_EQ(got.items[0].instance->getState(), SoundEffectInstance::STATE_PLAYING) << "the loop wraps";
    EXPECT_EQ(got.items[1].instance->getState(), SoundEffectInstance::STATE_STOPPED);

    // The ended one-shot still has its old channel, and play() alone would keep that one and stay
    // silent.
    got.items[1].instance->stop();
    got.items[1].instance->play(1.0f);
    EXPECT_EQ(playing(manager->getSfxGroup()), 2);
    got.items.clear();  // drops both instances
    EXPECT_EQ(playing(manager->getSfxGroup()), 1) << "the loop stopped, the one-shot plays on";
    mix(kShortFrames + 10);
    EXPECT_EQ(playing(manager->getSfxGroup()), 0);
}

// Walks one music group by index, by next and by current, then checks when a playing stream is
// kept, restarted, switched, paused and stopped.
TEST_F(SoundManagerTest, MusicNextCurrentAndSpecificTracks)
{
    std::string t0 = sound("t0.wav", 4000), t1 = sound("t1.wav", 4000), t2 = sound("t2.wav", 4000);
    SoundManager* manager = start("<Music><Group id='3'><Track filename='" + t0 + "'/><Track filename='" + t1 +
                                  "'/><Track filename='" + t2 + "'/></Group>"
                                  "<Group id='5'><Track filename='" + t0 + "'/></Group></Music>");
    // Reads the manager's map afresh on each call, so it reports the track as it is after the
    // latest play.
    auto current = [&] { return manager->getMusicGroups().at(3u).currentTrack; };

    std::string log = OstraTest::captureStderr([&] {
        // The track line is logged at info level, which the fixture's error threshold would
        // suppress. The level goes back before the capture ends.
        Logger::mMinimalSeverityToLog = Logger::SV_INFO;
        // With three tracks 2 is the last valid index; 3 and -1 lie just outside the range on
        // either side. The refused calls leave the current track at 2.
        EXPECT_TRUE(manager->playSpecificMusicFromGroup(3, 2));
        EXPECT_FALSE(manager->playSpecificMusicFromGroup(3, 3));
        EXPECT_FALSE(manager->playSpecificMusicFromGroup(3, -1));
        EXPECT_FALSE(manager->playSpecificMusicFromGroup(8, 0));
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
    });
    // Log texts are matched letter for letter, so rewording a message in the manager means
    // changing it here too.
    EXPECT_NE(log.find("music track: " + mDir.path() + t2), std::string::npos);
    EXPECT_NE(log.find("not in live music group: 3  track id: 3"), std::string::npos);
    EXPECT_NE(log.find("not in live music group: 3  track id: -1"), std::string::npos);
    EXPECT_NE(log.find("Muisc group does not exist group: 8"), std::string::npos);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(manager->getCurrentMusicGroup(), 3);
    EXPECT_TRUE(manager->isMusicPlaying());

    // From track 2 the next would be 3, past the end of three tracks, so it starts over at 0.
    EXPECT_TRUE(manager->playNextTrackInGroup(3));
    EXPECT_EQ(current(), 0) << "wraps after the last track";
    EXPECT_TRUE(manager->playNextTrackInGroup(3));
    EXPECT_EQ(current(), 1);
    EXPECT_TRUE(manager->playCurrentTrackInGroup(3));
    EXPECT_EQ(current(), 1);
    EXPECT_FALSE(manager->playNextTrackInGroup(8));
    EXPECT_FALSE(manager->playCurrentTrackInGroup(8));

    // Streams loop: long past the track's end the music still plays.
    mix(4000 * 3);
    EXPECT_TRUE(manager->isMusicPlaying());

    // Same group, no force: left alone. Force restarts; another group switches.
    Platform::AudioChannel before = manager->getMusicChannel();
    EXPECT_TRUE(manager->playMusicFromGroup(3, false));
    EXPECT_TRUE(manager->getMusicChannel() == before);
    EXPECT_TRUE(manager->playMusicFromGroup(3, true));
    EXPECT_FALSE(manager->getMusicChannel() == before);
    // Without force a play is skipped just for the group already playing; a different id is enough
    // to switch.
    EXPECT_TRUE(manager->playMusicFromGroup(5, false));
    EXPECT_EQ(manager->getCurrentMusicGroup(), 5);
    EXPECT_EQ(playing(manager->getMusicGroup()), 1) << "one stream at a time";

    manager->pauseMusic();
    EXPECT_FALSE(manager->isMusicPlaying());
    EXPECT_TRUE(manager->isMusicPaused());
    manager->resumeMusic();
    EXPECT_TRUE(manager->isMusicPlaying());
    // Stopping also forgets the group: the current id becomes -1, and stopped music does not count
    // as paused.
    manager->stopMusic();
    EXPECT_FALSE(manager->isMusicPlaying());
    EXPECT_FALSE(manager->isMusicPaused());
    EXPECT_EQ(manager->getCurrentMusicGroup(), -1);
    EXPECT_FALSE(manager->playMusicFromGroup(8, false));
}

// A track that is there but cannot be streamed: the old music has stopped, and the music group stays paused until a
// track starts.
TEST_F(SoundManagerTest, AnUnstreamableTrackStopsTheMusicAndPausesItsGroup)
{
    std::string good = sound("good.wav", 4000);
    // The file exists, so the track is registered as live; the failure comes later, when the
    // stream is opened.
    mDir.write("Audio/bad.wav", "RIFF junk, not a sound");
    SoundManager* manager = start("<Music><Group id='3'><Track filename='/Audio/bad.wav'/></Group>"
                                  "<Group id='5'><Track filename='" + good + "'/></Group></Music>");
    auto paused = [&] {
        bool value = false;
        EXPECT_EQ(manager->getMusicGroup()->getPaused(&value), Platform::AudioResult::Ok);
        return value;
    };
    // Music has to be running first, or there would be nothing for the failed track to stop.
    ASSERT_TRUE(manager->playMusicFromGroup(5, false));
    EXPECT_FALSE(paused());

    std::string log = OstraTest::captureLog([&] { EXPECT_FALSE(manager->playMusicFromGroup(3, false)); });
    EXPECT_NE(log.find("ERROR loading streamed audio file {"), std::string::npos) << log;
    EXPECT_NE(log.find("bad.wav} - ["), std::string::npos) << log;
    EXPECT_FALSE(manager->isMusicPlaying());
    EXPECT_EQ(manager->getCurrentMusicGroup(), -1);
    EXPECT_EQ(playing(manager->getMusicGroup()), 0);
    EXPECT_TRUE(paused());

    // A track that starts lifts the pause the failed one left behind, so no separate resume is
    // needed.
    EXPECT_TRUE(manager->playMusicFromGroup(5, false));
    EXPECT_FALSE(paused());
    EXPECT_TRUE(manager->isMusicPlaying());
}

// Track lists are edited by path while the manager runs. Nothing is written under /dl: the edits
// do not open the files, and the absence shows when a track is played at the end.
TEST_F(SoundManagerTest, MusicTrackListsFollowContentUpdates)
{
    std::string t0 = sound("t0.wav"), t1 = sound("t1.wav"), t2 = sound("t2.wav");
    SoundManager* manager = start("<Music><Group id='1'><Track filename='" + t0 +
                                  "'/><Track filename='/Audio/late.wav'/></Group>"
                                  "<Group id='2'><Track filename='" + t1 + "'/></Group>"
                                  "<Group id='2000000000'><Track filename='" + t2 + "'/></Group></Music>");
    // A reference to the manager's own map, so the checks below see each edit without asking
    // again.
    auto const& music = manager->getMusicGroups();

    // A missing track arrives under another folder: it matches by file name.
    manager->refreshStreamedTrack("/dl/late.wav", -1);
    EXPECT_EQ(music.at(1u).live, (std::vector<std::string>{mDir.path() + t0, "/dl/late.wav"}));
    EXPECT_TRUE(music.at(1u).missing.empty());
    // A live one is replaced and goes to the end.
    manager->refreshStreamedTrack("/dl/t0.wav", 1);
    // Replacing moves indexes: t0 was track 0 and is now track 1, while late.wav has moved up from
    // 1 to 0.
    EXPECT_EQ(music.at(1u).live, (std::vector<std::string>{"/dl/late.wav", "/dl/t0.wav"}));

    // Visits the existing groups in ascending id and creates none on the way.
    manager->modifyMusicFilePath(mDir.path() + t1, "/dl/t1.wav");
    EXPECT_EQ(music.at(2u).live, std::vector<std::string>{"/dl/t1.wav"});
    EXPECT_EQ(music.size(), 3u);
    // Counting ids up from 0 would take two billion steps to get here; going through the entries
    // that exist takes three.
    manager->modifyMusicFilePath(mDir.path() + t2, "/dl/t2.wav");
    EXPECT_EQ(music.at(2000000000u).live, std::vector<std::string>{"/dl/t2.wav"});
    // A path no group holds changes nothing, and the map still has its three groups.
    manager->modifyMusicFilePath("/not/there.wav", "/x.wav");
    EXPECT_EQ(music.size(), 3u);

    // A stream that will not open leaves the music group paused and no music.
    std::string log = OstraTest::captureLog([&] { EXPECT_FALSE(manager->playMusicFromGroup(2, true)); });
    // The reason is taken from the kit's own error text, so the expectation follows the library's
    // wording.
    EXPECT_NE(log.find("ERROR loading streamed audio file {/dl/t1.wav} - [" +
                       std::string(Platform::audioErrorString(Platform::AudioResult::FileNotFound)) + "]\n"),
              std::string::npos)
        << log;
    bool paused = false;
    manager->getMusicGroup()->getPaused(&paused);
    EXPECT_TRUE(paused);
    EXPECT_FALSE(manager->isMusicPlaying());
}

TEST_F(SoundManagerTest, ChannelGroupVolumesAndMute)
{
    // With a constant level the peak does not depend on which part of the wave a 256-frame block
    // happens to cover, so blocks can be compared directly.
    std::string tone = sound("dc.wav", 4000, 0.0f);  // a constant level of 0.5
    SoundManager* manager = start("<Group id='1'><Sound filename='" + tone + "'/></Group>"
                                  "<Group id='2' isVO='true'><Sound filename='" + tone + "'/></Group>");

    // A setter, the field it should fill, and what goes in and comes out, held as member pointers
    // so that one loop covers all three volumes.
    struct Case {
        void (SoundManager::*set)(float);
        float SoundManager::*stored;
        float given, expected;
    };
    // Comparisons with NaN are false, so a plain clamp by less and greater could let it through;
    // the volume has to come out as 0.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Case const cases[] = {
        {&SoundManager::setMusicVolume, &SoundManager::mMusicVolume, 1.7f, 1.0f},
        {&SoundManager::setMusicVolume, &SoundManager::mMusicVolume, -1.0f, 0.0f},
        {&SoundManager::setMusicVolume, &SoundManager::mMusicVolume, nan, 0.0f},
        {&SoundManager::setVoiceVolume, &SoundManager::mVoiceVolume, 0.4f, 0.4f},
        {&SoundManager::setSoundVolume, &SoundManager::mSoundVolume, 0.5f, 0.5f},
    };
    for (Case const& c : cases) {
        (manager->*c.set)(c.given);
        EXPECT_FLOAT_EQ(manager->*c.stored, c.expected) << c.given;
    }
    float v = 0.0f;
    // The table's last row left the effects volume at 0.5, and the first block measured below is
    // mixed at that value. Reordering the rows would change both checks.
    manager->getSfxGroup()->getVolume(&v);
    EXPECT_FLOAT_EQ(v, 0.5f);
    manager->getVoiceGroup()->getVolume(&v);
    EXPECT_FLOAT_EQ(v, 0.4f);

    // The SFX group's volume scales what comes out.
    manager->playSoundSpecific(1, 0, 1.0f);
    float half = peak(mix(256));
    manager->setSoundVolume(1.0f);
    float full = peak(mix(256));
    EXPECT_GT(full, 0.0f);
    // The second block is mixed at full volume, so the first must be half as loud; 2% of the peak
    // is allowed for mixing differences.
    EXPECT_NEAR(half, full * 0.5f, full * 0.02f);

    manager->setAllPaused(true);
    // Compared with exactly 0: a paused group must add no trace of the sound.
    EXPECT_EQ(peak(mix(256)), 0.0f);
    for (Platform::AudioChannelGroup* g : {manager->getSfxGroup(), manager->getVoiceGroup(), manager->getMusicGroup()}) {
        bool paused = false;
        g->getPaused(&paused);
        EXPECT_TRUE(paused);
    }
    manager->setAllPaused(false);
    // The sound still has something to play: four blocks of 256 frames come to at most 1024 of its
    // 4000.
    EXPECT_GT(peak(mix(256)), 0.0f);

    // No other audio plays on this machine, nor on the simulator: music is not muted.
    manager->getMusicGroup()->setMute(true);
    manager->updateMusicMuteStatus();
    bool muted = true;
    manager->getMusicGroup()->getMute(&muted);
    EXPECT_FALSE(muted);
    PlatformManager::getInstancePtr()->mIsSimulator = 1;
    EXPECT_FALSE(manager->systemMusicIsPlaying());
}

// A request for a kind that is switched off is dropped without calling back, so callers must not
// wait for an answer.
TEST_F(SoundManagerTest, DisabledKindsGetNoAnswer)
{
    std::string a = sound("a.wav");
    SoundManager* manager = start("<Group id='1'><Sound filename='" + a + "'/></Group>"
                                  "<Group id='2' isVO='true'><Sound filename='" + a + "'/></Group>"
                                  "<Group id='3' isMusic='true'><Sound filename='" + a + "'/></Group>");
    Received got;
    manager->mVoiceEnabled = false;
    manager->newSoundSpecific(2, 0, got.group(), PropertyList());
    manager->newSoundSpecific(1, 0, got.group(), PropertyList());
    manager->newSoundSpecific(3, 0, got.group(), PropertyList());
    // Three requests, two answers: the voice group leaves no gap, so the second item belongs to
    // group 3. That group's isMusic flag sends it to the music channels although it is a sound
    // group.
    ASSERT_EQ(got.items.size(), 2u);
    EXPECT_EQ(got.items[1].instance->getChannelGroup(), manager->getMusicGroup());
    manager->mSoundEnabled = false;
    // Group 3 answered while just voice was off; with sound off it is silent too. So are index 5,
    // which group 1 does not have, and the unknown group 6.
    manager->newSoundSpecific(3, 0, got.group(), PropertyList());
    manager->newSoundSpecific(1, 5, got.group(), PropertyList());
    manager->newSoundSpecific(6, 0, got.group(), PropertyList());
    EXPECT_EQ(got.items.size(), 2u);
}

// Tells three degrees of letting go apart: unforced calls spare what is in use, forced ones drop
// the group's hold, and unloadAllSounds() removes the entries themselves.
TEST_F(SoundManagerTest, FreeGroupAndOptimizeKeepWhatIsStillUsed)
{
    std::string a = sound("a.wav"), b = sound("b.wav");
    SoundManager* manager = start("<Group id='1'><Sound filename='" + a + "'/><Sound filename='" + b + "'/></Group>"
                                  "<Group id='2' alwaysInMemory='1'><Sound filename='" + a + "'/></Group>");
    auto const& groups = manager->getSoundGroups();
    Received got;
    // `got` now holds an instance of sound 0. Sound 1 is loaded without a callback, so nobody
    // holds it, and yet it is kept because its group is in use.
    manager->newSoundSpecific(1, 0, got.group(), PropertyList());
    manager->newSoundSpecific(1, 1, SharedPtr<Callback>(), PropertyList());
    ASSERT_NE(groups.at(1u).live[1].resource.get(), nullptr);

    // An instance of one sound keeps the whole group; so does alwaysInMemory.
    manager->freeGroup(1, false);
    manager->optimize(false);
    EXPECT_NE(groups.at(1u).live[0].resource.get(), nullptr);
    EXPECT_NE(groups.at(1u).live[1].resource.get(), nullptr);
    EXPECT_NE(groups.at(2u).live[0].resource.get(), nullptr);

    // Forced: the group lets go, the instance keeps its sound and still plays.
    got.items[0].instance->play(1.0f);
    // The group's pointer is one of two; the instance has the other, so the decoded sound lives on
    // and playback is not cut off.
    manager->freeGroup(1, true);
    EXPECT_EQ(groups.at(1u).live[0].resource.get(), nullptr);
    EXPECT_EQ(groups.at(1u).live[1].resource.get(), nullptr);
    EXPECT_EQ(groups.at(1u).live.size(), 2u) << "the entries stay";
    EXPECT_EQ(got.items[0].instance->getState(), SoundEffectInstance::STATE_PLAYING);
    mix(100);
    EXPECT_EQ(got.items[0].instance->getState(), SoundEffectInstance::STATE_PLAYING);

    // Freed sounds load again when next asked for.
    manager->newSoundSpecific(1, 1, got.group(), PropertyList());
    // The first answer is still in the list, so this is its second item and not a new start.
    EXPECT_EQ(got.items.size(), 2u);
    EXPECT_NE(groups.at(1u).live[1].resource.get(), nullptr);
    // Drops both instances, after which nothing outside the group holds its sounds and the
    // unforced call may let them go.
    got.items.clear();
    manager->optimize(false);
    EXPECT_EQ(groups.at(1u).live[1].resource.get(), nullptr);
    EXPECT_NE(groups.at(2u).live[0].resource.get(), nullptr);
    // Forcing goes past the alwaysInMemory mark as well, which the unforced call just respected.
    manager->optimize(true);
    EXPECT_EQ(groups.at(2u).live[0].resource.get(), nullptr);

    // Loose sounds: dropped unless an instance holds them.
    Received files;
    manager->getSoundFile(a, files.file(), PropertyList(), false);
    // Loaded with no callback, so no instance is made to hold it. The file requested before it is
    // held by `files`, and that is the whole difference between the two results below.
    manager->getSoundFile(b, SharedPtr<Callback>(), PropertyList(), false);
    manager->optimize(false);
    ASSERT_EQ(manager->getLooseSounds().size(), 2u);
    EXPECT_NE(manager->getLooseSounds()[0].resource.get(), nullptr);
    EXPECT_EQ(manager->getLooseSounds()[1].resource.get(), nullptr);

    std::string log = OstraTest::captureStderr([&] {
        // The message about an unknown group is a debug line, below the fixture's error threshold.
        Logger::mMinimalSeverityToLog = Logger::SV_DEBUG;
        manager->freeGroup(42, false);
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
    });
    EXPECT_NE(log.find("SoundManager::freeGroup( 42 ) ERROR -> group does not exist."), std::string::npos);

    // Unlike freeing, this removes the entries, so sounds cannot be requested by their ids again
    // until a list is read.
    manager->unloadAllSounds();
    EXPECT_TRUE(manager->getSoundGroups().empty());
    EXPECT_TRUE(manager->getLooseSounds().empty());
    EXPECT_TRUE(manager->getAlwaysInMemoryIds().empty());
}

// Loaded loose sounds are not looked up: every play of a file whose read has
// completed reads and decodes it again into an entry of its own, until
// optimize lets go of the decoded sounds no instance holds.
TEST_F(SoundManagerTest, EachPlayOfALooseFileReadsAndDecodesItIntoAnEntryOfItsOwn)
{
    std::string a = sound("a.wav");
    SoundManager* manager = start("");
    // Read after the manager has started, so that what it allocates for itself is not counted as
    // sound data.
    int const before = soundBytesInMemory();
    for (int i = 0; i < 5; ++i) {
        manager->playSoundFile(a, 1.0f, 1.0f, false);
    }
    std::vector<SoundManager::SoundInfo> const& loose = manager->getLooseSounds();
    ASSERT_EQ(loose.size(), 5u);
    // Different resources for the first and last play of one path show that no lookup by name took
    // place.
    EXPECT_NE(loose[0].resource.get(), loose[4].resource.get());
    EXPECT_EQ(loose[4].path, a);
    EXPECT_EQ(playing(manager->getSfxGroup()), 5);
    // 16-bit mono PCM: each decoding holds the file's samples once more.
    EXPECT_EQ(soundBytesInMemory() - before, 5 * kShortFrames * 2);

    // Plays all five copies to their end before the decoded sounds are let go.
    mix(kShortFrames + 10);
    manager->optimize(false);
    EXPECT_EQ(soundBytesInMemory(), before);
    EXPECT_EQ(loose.size(), 5u) << "the entries stay";
    EXPECT_EQ(loose[4].resource.get(), nullptr);

    // A missing file is a failed decode each time it is asked for.
    std::string log = OstraTest::captureLog([&] {
        for (int i = 0; i < 2; ++i) {
            manager->playSoundFile("/Audio/none.wav", 1.0f, 1.0f, false);
        }
    });
    // Each failed request adds an entry too: five from before and two more. Each entry has a
    // resource object, but that holds no sound.
    EXPECT_EQ(loose.size(), 7u);
    EXPECT_EQ(loose[6].resource->getSound(), nullptr);
    EXPECT_NE(log.find("ERROR loading sound {/Audio/none.wav} -- [" +
                       std::string(Platform::audioErrorString(Platform::AudioResult::InvalidParameter)) + "]\n"),
              std::string::npos)
        << log;
}

// Three kinds of failure sit around one good file: a broken WAV, a broken OGG and a file deleted
// after it was registered. They must not keep the good one from playing.
TEST_F(SoundManagerTest, MissingOrBrokenFilesPlaySilenceAndTheGroupPlaysOn)
{
    std::string good = sound("good.wav"), gone = sound("gone.wav");
    mDir.write("Audio/bad.wav", "RIFF\x10\0\0\0WAVEjunkjunk");
    mDir.write("Audio/bad.ogg", std::string("OggS") + std::string(200, '\x7f'));
    SoundManager* manager = start("<Group id='1'><Sound filename='/Audio/bad.wav'/><Sound filename='" + good +
                                  "'/><Sound filename='/Audio/bad.ogg'/><Sound filename='" + gone + "'/></Group>");
    // All four count as live, since reading the list checks that files exist and does not decode
    // them.
    ASSERT_EQ(manager->soundCountForGroup(1), 4);
    std::remove(mDir.file(gone.substr(1)).c_str());  // vanishes after the list was read

    Received got;
    std::string log = OstraTest::captureLog([&] {
        for (int asset = 0; asset < 4; ++asset) {
            manager->newSoundSpecific(1, asset, got.group(), PropertyList());
        }
        // An instance without a sound can be played like any other: it logs an error and stays
        // stopped, so callers need no check of their own.
        for (Received::Item const& item : got.items) {
            item.instance->play(1.0f);
        }
        EXPECT_FLOAT_EQ(got.items[0].instance->getDuration(), 0.0f);
    });
    ASSERT_EQ(got.items.size(), 4u) << "every request is answered";
    // Broken and vanished files alike are failed decodes.
    EXPECT_NE(log.find("ERROR loading sound {/Audio/bad.wav}"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR loading sound {/Audio/bad.ogg}"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR loading sound {" + gone + "} -- [" +
                       std::string(Platform::audioErrorString(Platform::AudioResult::InvalidParameter)) + "]\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR getting audio System object!"), std::string::npos);
    EXPECT_EQ(got.items[0].instance->getState(), SoundEffectInstance::STATE_STOPPED);
    EXPECT_EQ(got.items[1].instance->getState(), SoundEffectInstance::STATE_PLAYING);
    EXPECT_EQ(got.items[2].instance->getState(), SoundEffectInstance::STATE_STOPPED);
    EXPECT_EQ(got.items[3].instance->getState(), SoundEffectInstance::STATE_STOPPED);
    // Of four plays just good.wav takes a channel.
    EXPECT_EQ(playing(manager->getSfxGroup()), 1);

    // The file comes back: refreshSound reloads it in place.
    sound("gone.wav");
    manager->refreshSound(gone, false, 1);
    got.items.clear();
    // The file is still number 3 after the reload, so the request that gave a silent instance
    // before now gives one that plays.
    manager->newSoundSpecific(1, 3, got.group(), PropertyList());
    ASSERT_EQ(got.items.size(), 1u);
    got.items[0].instance->play(1.0f);
    EXPECT_EQ(got.items[0].instance->getState(), SoundEffectInstance::STATE_PLAYING);
}

// Requests for groups the list does not hold return silently, before and after
// a list was read; a missing list file registers nothing and leaves the sound
// flag as it was.
TEST_F(SoundManagerTest, RequestsForUnknownGroupsReturnSilently)
{
    Received got;
    std::string log = OstraTest::captureLog([&] {
        SoundManager* manager = SoundManager::getInstancePtr();
        manager->mSoundEnabled = false;
        std::string absent = "/Data/NoSuchList.xml";
        manager->init(absent, kRate);
        EXPECT_FALSE(manager->mSoundEnabled);
        EXPECT_TRUE(manager->getSoundGroups().empty());
        manager->newSoundSpecific(7, 0, got.group(), PropertyList());
    });
    EXPECT_NE(log.find("ERROR! no root element in XML"), std::string::npos) << log;
    EXPECT_EQ(log.find("missing content"), std::string::npos) << log;
    // Looks for the bare word, so a message about the unknown group would be caught however it is
    // phrased.
    EXPECT_EQ(log.find("group"), std::string::npos) << log;
    // The second half needs a manager that did not go through the failed init() and still has
    // sound switched on.
    SoundManager::teardown();

    std::string click = sound("click.wav");
    SoundManager* manager = start("<Group id='1'><Sound filename='" + click + "'/></Group>");
    log = OstraTest::captureLog([&] {
        manager->newSoundFromGroup(7, got.group(), PropertyList());
        manager->newSoundSpecific(7, 0, got.group(), PropertyList());
        manager->playSoundFromGroup(7, 1.0f, 1.0f);
        manager->playSoundSpecific(8, 0, 1.0f);
        // A known group among the unknown ones: its single channel, counted below, shows that
        // silence is not just what this setup gives to everyone.
        manager->playSoundSpecific(1, 0, 1.0f);
    });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("missing content"), std::string::npos) << log;
    EXPECT_TRUE(got.items.empty());
    EXPECT_EQ(playing(manager->getSfxGroup()), 1);
}

TEST_F(SoundManagerTest, VoiceLinesWithSubtitlesReportThemWhenPlayed)
{
    std::string hello = sound("vo_hello.wav", 3200), bye = sound("vo_bye.wav"), click = sound("vo_click.wav");
    // The first column holds the sound's file name without folder or extension. vo_bye has no row,
    // so it is the voice line without a subtitle.
    mDir.write("Data/Subtitles.tsv",
               "SOUND_FILE_REFERENCE\tcharacter_name\tenglish\t\r\n"
               "vo_hello\tGuide\tHello there.\t\r\n"
               "vo_click\tGuide\tClick.\t\r\n");
    std::vector<Language> all;
    TextManager::loadSubtitlesFromTSV("/Data/Subtitles.tsv", all);
    ASSERT_TRUE(TextManager::subtitleExists("vo_hello"));
    SoundManager* manager = start("<Group id='10' isVO='1'><Sound filename='" + hello + "'/><Sound filename='" +
                                  bye + "'/></Group><Group id='1'><Sound filename='" + click + "'/></Group>");
    // Matches file names with subtitle rows, so both the table and the sound list have to be
    // loaded by now.
    manager->initDefaultSubtitleText();
    auto const& groups = manager->getSoundGroups();
    EXPECT_EQ(groups.at(10u).live[0].subtitleKey, "vo_hello");
    EXPECT_EQ(groups.at(10u).live[1].subtitleKey, "") << "no subtitle for it";
    // vo_click does have a subtitle row; it is the group's missing isVO mark that leaves the key
    // empty.
    EXPECT_EQ(groups.at(1u).live[0].subtitleKey, "") << "not a voice group";

    Subtitles subtitles;
    manager->mSubtitleCallback = makeCallback(&subtitles, &Subtitles::onPlayed);
    manager->playSoundSpecific(10, 0, 1.0f);
    manager->playSoundSpecific(10, 1, 1.0f);
    manager->playSoundSpecific(1, 0, 1.0f);
    manager->playSoundFile(click, 1.0f, 1.0f, true);   // loose voice file: key from its name
    manager->playSoundFile(click, 1.0f, 1.0f, false);  // not voice: no key
    // Five plays, two reports: vo_bye has no subtitle, and click counts as voice just in the call
    // that says so.
    ASSERT_EQ(subtitles.played.size(), 2u);
    EXPECT_EQ(subtitles.played[0].first, "vo_hello");
    // 3200 frames at 16000 per second.
    EXPECT_FLOAT_EQ(subtitles.played[0].second, 0.2f);
    EXPECT_EQ(subtitles.played[1].first, "vo_click");
    // Channels follow the same split: hello, bye and the loose voice file play as voices, the two
    // other plays of click as effects.
    EXPECT_EQ(playing(manager->getVoiceGroup()), 3);
    EXPECT_EQ(playing(manager->getSfxGroup()), 2);
}

// The sample content: every listed file exists and decodes, music streams.
TEST_F(SoundManagerTest, SampleSoundListLoadsAndEverySoundDecodes)
{
    // Adds the project's own content next to the temporary folder; this test reads the shipped
    // list and does not write one.
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 0);
    SoundManager* manager = SoundManager::getInstancePtr();
    std::string list = "/Tarrow/Data/SoundList.xml";
    Received got;
    std::string log = OstraTest::captureStderr([&] {
        manager->init(list, kRate);
        // Set before the sounds are requested, so that voice files are looked for in the French
        // folder as they load.
        TextManager::mCurrentLanguage = kFrench;
        for (auto const& entry : manager->getSoundGroups()) {
            // A file that is listed but absent would be set aside quietly and not fail anywhere
            // below, so it is caught here with its group id.
            EXPECT_TRUE(entry.second.missing.empty()) << entry.first;
            for (int asset = 0; asset < manager->soundCountForGroup(static_cast<int>(entry.first)); ++asset) {
                manager->newSoundSpecific(static_cast<int>(entry.first), asset, got.group(), PropertyList());
            }
        }
        for (Received::Item const& item : got.items) {
            item.instance->play(1.0f);
        }
        EXPECT_TRUE(manager->playSpecificMusicFromGroup(0, 1));
    });
    // Errors are the lowest level logged here, so an empty log means that all reads, decodings,
    // plays and the stream start went through.
    EXPECT_EQ(log, "");
    // The total over all sample groups. Adding a sound to the sample list changes this number, and
    // may change the id and channel counts below.
    EXPECT_EQ(got.items.size(), 7u);
    for (Received::Item const& item : got.items) {
        EXPECT_GT(item.instance->getDuration(), 0.05f) << item.group << "/" << item.asset;
        EXPECT_EQ(item.instance->getState(), SoundEffectInstance::STATE_PLAYING) << item.group << "/" << item.asset;
    }
    EXPECT_EQ(manager->getAlwaysInMemoryIds(), std::set<unsigned int>{0u});
    EXPECT_TRUE(manager->getSoundGroups().at(2u).live.at(0).loop);
    EXPECT_TRUE(manager->getSoundGroups().at(10u).live.at(0).voice);
    EXPECT_EQ(manager->getLiveTracksInGroup(0), 2);
    EXPECT_EQ(manager->getFolderMappings().at(kFrench), "fr");
    EXPECT_TRUE(manager->isMusicPlaying());
    mix(kRate);  // a second: every sample sound but the loop has ended, the stream loops on
    EXPECT_TRUE(manager->isMusicPlaying());
    // The looping effect of group 2 is what is left; the voices have run out.
    EXPECT_EQ(playing(manager->getSfxGroup()), 1);
    EXPECT_EQ(playing(manager->getVoiceGroup()), 0);
}

TEST_F(SoundManagerTest, ManagerWithoutAudioSystemAnswersQuietly)
{
    // No init: nothing to play on, but nothing breaks either.
    SoundManager* manager = SoundManager::getInstancePtr();
    std::string a = sound("a.wav");
    Received files;
    OstraTest::captureStderr([&] {
        // Reading needs no audio system, so the request is answered with an instance; the sound
        // behind it cannot be played.
        manager->getSoundFile(a, files.file(), PropertyList(), false);
        ASSERT_EQ(files.items.size(), 1u);
        files.items[0].instance->play(1.0f);
        EXPECT_FALSE(manager->playMusicFromGroup(0, true));
        // This call and those that follow work on groups and channels that exist after init(), so
        // each must return without touching them.
        manager->setAllPaused(true);
        manager->updateMusicMuteStatus();
        manager->stopMusic();
        manager->debugLogMemory();
        manager->update(0.0f);
    });
    // The music volume a manager begins with: no setter was called and no init() ran.
    EXPECT_FLOAT_EQ(manager->mMusicVolume, 0.3f);
    EXPECT_EQ(files.items[0].instance->getState(), SoundEffectInstance::STATE_STOPPED);
}

// The shell updates the sound manager every frame, and the main menu reads the
// sound list in a later load step, one step a frame: the frames before it
// update a manager whose audio kit has not started.
TEST_F(SoundManagerTest, FramesBeforeTheSoundListIsReadUpdateAManagerNotStarted)
{
    SoundManager* manager = SoundManager::getInstancePtr();
    for (int frame = 0; frame < 5; ++frame) {
        manager->update(1.0f / 60.0f);
    }
    // Updating must not start the kit by itself; that is left to init().
    EXPECT_EQ(manager->getAudioSystem(), nullptr);
    std::string a = sound("a.wav");
    // The same pointer comes back, so the list starts the very manager that was already updated
    // and does not replace it.
    ASSERT_EQ(start("<Group id='1'><Sound filename='" + a + "'/></Group>"), manager);
    manager->playSoundSpecific(1, 0, 1.0f);
    manager->update(1.0f / 60.0f);
    EXPECT_EQ(playing(manager->getSfxGroup()), 1);
}

// Runs `body` with debug lines on and returns what it logged.
std::string debugLog(std::function<void()> const& body)
{
    return OstraTest::captureStderr([&] {
        // The level is changed inside the capture and put back from the saved value, so the
        // fixture's error threshold is in force again for the rest of the test.
        int const severity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_DEBUG;
        body();
        Logger::mMinimalSeverityToLog = severity;
    });
}

// Two worlds, one after the other, each asking for the loop as it is made,
// with a screen's optimize(false) between them: the loop is decoded once (on
// the worker), both get the same decoded sound and it plays alike for both,
// and alike to the file decoded afresh once a memory warning let it go.
TEST_F(SoundManagerTest, KeptGroupIsDecodedOnceAndSharedFromOneWorldToTheNext)
{
    std::string hum = sound("hum.wav", kShortFrames, 300.0f);
    SoundManager* manager = start("<Group id='5' loop='true'><Sound filename='" + hum + "'/></Group>");
    auto const& groups = manager->getSoundGroups();
    // Marks the group and sets its decoding going on the worker. Waiting for the worker next makes
    // sure the result is ready, so the log does not depend on thread timing.
    manager->keepDecoded(5);
    manager->finishDecodingAhead();
    EXPECT_EQ(groups.at(5u).live[0].resource.get(), nullptr) << "decoded aside, not loaded into the group";

    std::vector<std::vector<float>> heard;
    SoundResource const* first = nullptr;
    // One pass for each world. The first takes what the worker prepared, the second what was kept
    // after the first let go, and the debug line names the source.
    for (char const* expected : {"was decoded ahead", "was kept decoded"}) {
        Received world;
        std::string const log = debugLog([&] { manager->newSoundFromGroup(5, world.group(), PropertyList()); });
        EXPECT_NE(log.find(std::string("sound '") + hum + "' " + expected), std::string::npos) << log;
        // With the expected line already found, this rules out that both sources were reported for
        // one request.
        EXPECT_EQ(log.find("was kept decoded") != std::string::npos && log.find("was decoded ahead") != std::string::npos,
                  false);
        ASSERT_EQ(world.items.size(), 1u);
        SoundResource const* resource = groups.at(5u).live[0].resource.get();
        ASSERT_NE(resource, nullptr);
        // Set in the first pass and left alone in the second, so the second world is compared with
        // the first one's sound.
        first = first ? first : resource;
        EXPECT_EQ(resource, first) << "one decoded sound serves both worlds";
        world.items[0].instance->play(1.0f);
        // 3200 frames are twice the length of the loop, so the seam where it wraps is part of what
        // is compared.
        heard.push_back(mix(kShortFrames * 2));  // wraps: it loops
        EXPECT_EQ(world.items[0].instance->getState(), SoundEffectInstance::STATE_PLAYING);
        // The instance has to go before optimize(false), which spares a sound that an instance
        // still holds.
        world.items.clear();
        manager->optimize(false);  // the level's screen leaves
        EXPECT_EQ(groups.at(5u).live[0].resource.get(), nullptr) << "the entry lets go; the file is read next time";
    }
    // Forced, so the kept copy goes as well, and the request after it must decode the file anew on
    // the calling thread.
    manager->optimize(true);
    Received fresh;
    std::string const log = debugLog([&] { manager->newSoundFromGroup(5, fresh.group(), PropertyList()); });
    EXPECT_EQ(log.find("was kept decoded"), std::string::npos) << log;
    EXPECT_EQ(log.find("was decoded ahead"), std::string::npos) << log;
    ASSERT_EQ(fresh.items.size(), 1u);
    fresh.items[0].instance->play(1.0f);
    heard.push_back(mix(kShortFrames * 2));
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_GT(peak(heard[0]), 0.1f);
    // Compared sample for sample. That works because each run starts the sound from its beginning,
    // alone and at volume 1, and mixes the same number of frames.
    EXPECT_EQ(heard[0], heard[1]);
    EXPECT_EQ(heard[0], heard[2]) << "the same samples as the file decoded on the game thread";
}

// The kept sound, or the one decoded ahead, is used only for the very bytes
// it came from: a file changed since is decoded afresh, and what plays is the
// new file. A memory warning lets kept sounds go.
TEST_F(SoundManagerTest, KeptOrDecodedAheadSoundsAreNeverStale)
{
    std::string fan = sound("fan.wav", kShortFrames);
    SoundManager* manager = start("<Group id='7' loop='true'><Sound filename='" + fan + "'/></Group>");
    // Plays the latest instance and returns the length of the sound now loaded in the group. It
    // needs an answered request before it, since the group's entry is empty until then.
    auto length = [&](Received& got) {
        unsigned int frames = 0;
        got.items.back().instance->play(1.0f);
        EXPECT_EQ(manager->getSoundGroups().at(7u).live[0].resource->getSound()->getLengthFrames(&frames),
                  Platform::AudioResult::Ok);
        return frames;
    };
    // `framesAfter` shows which file is heard, `decodedAfresh` whether a stored copy was used.
    // Both are needed: after a memory warning the file is unchanged and its length alone would not
    // show the new decoding. An empty `between` marks the case where the file changes before
    // anything was requested.
    struct Case {
        char const* what;
        std::function<void()> between;  // after the first load
        int framesAfter;
        bool decodedAfresh;
    };
    Case const cases[] = {
        {"changed before its first request", nullptr, kShortFrames * 2, true},
        {"unchanged after a screen left", [&] { manager->optimize(false); }, kShortFrames, false},
        {"changed after a screen left", [&] {
             manager->optimize(false);
             sound("fan.wav", kShortFrames * 3);
         }, kShortFrames * 3, true},
        {"unchanged after a memory warning", [&] { manager->optimize(true); }, kShortFrames, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters. The original file comes back first, the forced optimize then drops
        // copies left from the case before, and only after that does decoding ahead start from the
        // restored bytes.
        sound("fan.wav", kShortFrames);
        manager->optimize(true);
        manager->keepDecoded(7);
        manager->finishDecodingAhead();
        Received got;
        if (!c.between) {
            sound("fan.wav", kShortFrames * 2);  // after the decoding ahead started
        } else {
            manager->newSoundFromGroup(7, got.group(), PropertyList());
            EXPECT_EQ(length(got), static_cast<unsigned int>(kShortFrames));
            // Lets the instance go, so that the optimize() call in `between` finds a sound nobody
            // uses.
            got.items.clear();
            c.between();
        }
        std::string const log = debugLog([&] { manager->newSoundFromGroup(7, got.group(), PropertyList()); });
        ASSERT_EQ(got.items.size(), 1u);
        EXPECT_EQ(length(got), static_cast<unsigned int>(c.framesAfter));
        // Either message means a stored copy was served; which of the two it was does not matter
        // here.
        bool const reused = log.find("was kept decoded") != std::string::npos ||
                            log.find("was decoded ahead") != std::string::npos;
        EXPECT_EQ(reused, !c.decodedAfresh) << log;
    }
}

// Marked before the sound list is read (the menu's first load marks the
// levels' loops before it starts the sound manager): the sounds are decoded
// ahead as the list brings them in.
TEST_F(SoundManagerTest, GroupKeptBeforeTheListIsReadIsDecodedAheadWhenFound)
{
    std::string dig = sound("dig.wav");
    // Makes the manager without starting it. start() later goes to this same object, which is how
    // the mark is still there when the list brings the group in.
    SoundManager::getInstancePtr()->keepDecoded(1);
    SoundManager* manager = start("<Group id='1' loop='true'><Sound filename='" + dig + "'/></Group>");
    manager->finishDecodingAhead();
    Received got;
    std::string const log = debugLog([&] { manager->newSoundFromGroup(1, got.group(), PropertyList()); });
    EXPECT_NE(log.find("was decoded ahead"), std::string::npos) << log;
    ASSERT_EQ(got.items.size(), 1u);
    got.items[0].instance->play(1.0f);
    // Half the sound is enough to show that the copy decoded ahead carries real samples and not
    // silence.
    EXPECT_GT(peak(mix(kShortFrames / 2)), 0.1f);
}

}  // namespace

namespace {

// Hands `bytes` over as the decodeAheadOfInit caller does, under content path `path`.
void decodeAheadOfInit(std::string const& path, std::string const& bytes)
{
    // A static call that needs no manager. The rate must be the one init() is given later, since a
    // manager started at another rate releases what was decoded here.
    SoundManager::decodeAheadOfInit(path, reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), kRate);
}

// A level opened at start-up: its loops are handed over before any manager
// has started, and the manager started next takes the kit and what it decoded.
// What is played is always the file the request read, sample for sample as
// when nothing was decoded ahead.
TEST_F(SoundManagerTest, ALoopDecodedAheadOfInitServesOnlyTheBytesItWasDecodedFrom)
{
    // Bytes of `aheadFrames` are handed over and a file of `fileFrames` is on disk, so unequal
    // lengths stand for a file that changed. `served` says whether the early copy may be used.
    struct Case {
        char const* what;
        int aheadFrames;  // 0: nothing handed over ahead
        int fileFrames;
        bool served;
    } const cases[] = {
        {"unchanged file", kShortFrames, kShortFrames, true},
        {"file changed since (a download, the user's folder)", kShortFrames, kShortFrames * 2, false},
        {"nothing decoded ahead", 0, kShortFrames, false},
    };
    std::vector<std::vector<float>> heard;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the state before any manager has started, and the round before left one
        // running.
        SoundManager::teardown();
        std::string const pour = sound("pour.wav", c.fileFrames, 300.0f);
        if (c.aheadFrames > 0) {
            // Made with the same length, rate and tone as the file, these bytes are identical to
            // it in the unchanged case.
            decodeAheadOfInit(pour, makeWav(c.aheadFrames, kRate, 300.0f));
            EXPECT_TRUE(SoundManager::holdsDecodedAheadOfInit(pour));
        }
        SoundManager* manager = start("<Group id='70' loop='true'><Sound filename='" + pour + "'/></Group>");
        // Starting the manager hands the sound over but does not use it up: it is still held until
        // a request decides.
        EXPECT_EQ(SoundManager::holdsDecodedAheadOfInit(pour), c.aheadFrames > 0) << "taken over with the kit";
        manager->finishDecodingAhead();

        Received got;
        std::string const log = debugLog([&] { manager->newSoundFromGroup(70, got.group(), PropertyList()); });
        EXPECT_EQ(log.find("was decoded ahead") != std::string::npos, c.served) << log;
        // The first request settles it either way: a matching copy is used and one that does not
        // match is let go, so neither is left behind.
        EXPECT_FALSE(SoundManager::holdsDecodedAheadOfInit(pour));
        ASSERT_EQ(got.items.size(), 1u);
        unsigned int frames = 0;
        EXPECT_EQ(manager->getSoundGroups().at(70u).live[0].resource->getSound()->getLengthFrames(&frames),
                  Platform::AudioResult::Ok);
        EXPECT_EQ(frames, static_cast<unsigned int>(c.fileFrames));
        got.items[0].instance->play(1.0f);
        // 4800 frames are three rounds of the 1600-frame file and one and a half of the 3200-frame
        // one, so the loop wraps in each case.
        heard.push_back(mix(kShortFrames * 3));  // wraps: it loops on the manager's kit
        EXPECT_EQ(got.items[0].instance->getState(), SoundEffectInstance::STATE_PLAYING);
    }
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_GT(peak(heard[0]), 0.1f);
    // The case between them is left out, as its file is twice as long and sounds different by
    // design.
    EXPECT_EQ(heard[0], heard[2]) << "the sound decoded ahead plays as the file decoded on request";
}

TEST_F(SoundManagerTest, ALoopDecodedAheadOfInitIsNeverServedWithoutItsFile)
{
    // The very bytes decoded ahead were the file's, but it vanished after the
    // list was read (a user level's sound deleted meanwhile).
    std::string const gone = sound("gone.wav");
    decodeAheadOfInit(gone, makeWav(kShortFrames, kRate));
    SoundManager* manager = start("<Group id='3' loop='true'><Sound filename='" + gone + "'/></Group>");
    manager->finishDecodingAhead();
    // Deleted after the list was read, so the entry is live and the request goes ahead. With
    // nothing read there are no bytes to match the early copy against, and it must not stand in
    // for the file.
    std::remove(mDir.file(gone.substr(1)).c_str());
    Received got;
    std::string const log = debugLog([&] { manager->newSoundFromGroup(3, got.group(), PropertyList()); });
    EXPECT_EQ(log.find("was decoded ahead"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR loading sound {/Audio/gone.wav}"), std::string::npos) << log;
    // The request is answered all the same, with a resource that holds no sound.
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_EQ(manager->getSoundGroups().at(3u).live[0].resource->getSound(), nullptr) << "plays silence";
}

// What the level's load left untaken is released, before or after a manager
// took the kit over (or when the manager asks for another rate); the files
// still load afterwards, decoded afresh.
TEST_F(SoundManagerTest, DroppingLoopsDecodedAheadOfInitReleasesThemAndReadsStillWork)
{
    // `startThenDrop` has to leave a started manager behind, because the checks after it request a
    // sound from it.
    struct Case {
        char const* what;
        std::function<void(std::string const&)> startThenDrop;  // gets the sound list's body
    };
    Case const cases[] = {
        {"dropped before any manager started",
         [&](std::string const& body) {
             // The manager then starts with nothing to take over and decodes the file when it is
             // requested.
             SoundManager::dropDecodedAheadOfInit();
             start(body);
         }},
        {"dropped after the manager took them over",
         [&](std::string const& body) {
             // Waits for the decoding first, so that the drop meets finished sounds already in the
             // manager's hands.
             start(body)->finishDecodingAhead();
             SoundManager::dropDecodedAheadOfInit();
         }},
        {"released by a manager started at another rate",
         [&](std::string const& body) {
             // Writes the list itself because start() passes the fixed rate. At 32000 the sounds
             // prepared for 16000 do not fit the new kit, and init() releases them without a drop
             // call.
             mDir.write("Data/SoundList.xml", "<?xml version=\"1.0\"?>\n<SoundList>" + body + "</SoundList>");
             std::string list = "/Data/SoundList.xml";
             SoundManager::getInstancePtr()->init(list, kRate * 2);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SoundManager::teardown();
        // Taken after the teardown, so it holds nothing from the case before and can serve as the
        // level to return to.
        int const before = soundBytesInMemory();
        std::string const fan = sound("fan.wav");
        // hum.wav is handed over but does not appear in the list, so no request could ever pick it
        // up; it has to be released all the same.
        std::string const hum = sound("hum.wav", kShortFrames * 2);
        decodeAheadOfInit(fan, makeWav(kShortFrames, kRate));
        decodeAheadOfInit(hum, makeWav(kShortFrames * 2, kRate));
        c.startThenDrop("<Group id='8' loop='true'><Sound filename='" + fan + "'/></Group>");
        EXPECT_FALSE(SoundManager::holdsDecodedAheadOfInit(fan));
        EXPECT_FALSE(SoundManager::holdsDecodedAheadOfInit(hum));
        // Memory is the real proof: a sound that was merely forgotten by name would still take up
        // its bytes here.
        EXPECT_EQ(soundBytesInMemory(), before);

        Received got;
        SoundManager* manager = SoundManager::getInstancePtr();
        std::string const log = debugLog([&] { manager->newSoundFromGroup(8, got.group(), PropertyList()); });
        EXPECT_EQ(log.find("was decoded ahead"), std::string::npos) << log;
        ASSERT_EQ(got.items.size(), 1u);
        // Dropping affects the early copies and not the file, which is read and decoded in the
        // ordinary way.
        EXPECT_NE(manager->getSoundGroups().at(8u).live[0].resource->getSound(), nullptr);
        // The instance goes before the manager does, so that nothing holds on to the decoded sound
        // when memory is measured for the last time.
        got.items.clear();
        SoundManager::teardown();
        EXPECT_EQ(soundBytesInMemory(), before);
    }
}

}  // namespace
