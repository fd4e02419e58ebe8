// The voice-over controller over a real save database and real voice files:
// thresholds, forcing, the location fallback, recent lines, start delays,
// replies, stopping and pausing; then the shipped line table with its sounds
// and subtitles: what each cue picks, recent lines avoided, replies chained.
#include "game/screens/VoiceController.h"

#include "../progress/SaveDatabaseFixture.h"
#include "game/screens/Notifications.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Platform/AudioKit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using Tarrow::VoiceController;
namespace TC = ::TC;

// A mono 16-bit PCM file of `seconds` of silence at 8000 Hz.
std::string silentWav(float seconds)
{
    uint32_t const rate = 8000;
    // The cast drops a part sample before the doubling, so the data is always whole 16-bit
    // samples: 0.5 s gives 4000 samples and 8000 bytes.
    uint32_t const bytes = static_cast<uint32_t>(seconds * rate) * 2;
    std::string out = "RIFF";
    // WAV numbers are little-endian, so the bytes are pushed lowest first whatever the machine's
    // own order.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    // The RIFF size leaves out its own first 8 bytes: of the 44 header bytes 36 remain (4 for
    // WAVE, 24 for the fmt chunk, 8 for the data chunk's head), plus the samples.
    u32(36 + bytes);
    out += "WAVEfmt ";
    // The fmt chunk has 16 bytes: format 1 (PCM), one channel, the sample rate, 16000 bytes a
    // second, 2 bytes a frame and 16 bits a sample.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(bytes);
    out.append(bytes, '\0');
    return out;
}

// Plays the game's part in the will-play callback: it answers with a start delay by writing into
// the info the controller hands over, and counts how often it was asked.
struct WillPlay {
    float delay = 0.0f;
    int asked = 0;
    void onAsk(void* data)
    {
        ++asked;
        static_cast<VoiceController::VoiceCallbackInfo*>(data)->delay = delay;
    }
};

// The controller is a singleton, so it is reset before and after each test, and the voice table
// starts empty: only the rows a test adds through line() can be picked.
class VoiceControllerTest : public ProgressTest::SaveDatabaseTest {
protected:
    void SetUp() override
    {
        SaveDatabaseTest::SetUp();
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        openSeededDatabase();
        // Makes the temporary folder a content folder, so the files line() writes are found under
        // the same paths as the game's voice files.
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mFiles.path() + "", 0);
        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        mFiles.write("Test/SoundList.xml", "<SoundList><Group id='1'><Sound filename='/x.wav'/></Group></SoundList>");
        std::string list = "/Test/SoundList.xml";
        Ostra::SoundManager::getInstancePtr()->init(list, 22050);
        Tarrow::NotificationSingleton::resetForTests();
        voice().resetForTests();
        // A fixed seed makes draws from the C generator repeat from run to run.
        std::srand(7);
        // The seed script's own rows would mix with the picks and could clash with the ids the
        // tests number from 1.
        exec("DELETE FROM VoiceInfo");
        // Lines are offered from a given pack onwards. line() writes pack 0, so index 0 is enough
        // to have them all on offer.
        Tarrow::GameSettings::currentLevelPackIndex = 0;
    }
    void TearDown() override
    {
        // The controller holds a sound instance, so it lets go of it before the sound manager is
        // torn down.
        voice().resetForTests();
        Tarrow::NotificationSingleton::resetForTests();
        Ostra::SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
        SaveDatabaseTest::TearDown();
    }

    static VoiceController& voice() { return *VoiceController::getInstancePtr(); }

    // A line row and its voice file of `seconds`.
    void line(int id, std::string const& file, char const* type, char const* location, char const* character,
              float seconds = 1.0f, char const* next = nullptr, char const* delay = nullptr, int reply = 0)
    {
        mFiles.write("Tarrow/Audio/VO/" + file + ".wav", silentWav(seconds));
        std::string quoted = location ? location : "";
        // Doubles each quote for the SQL text and skips past the pair just made: in o'brien the
        // quote is at 1, the text becomes o''brien and the search goes on from 3. Going on from at
        // + 1 would find the new quote again and never end.
        for (size_t at = quoted.find('\''); at != std::string::npos; at = quoted.find('\'', at + 2)) {
            quoted.insert(at, 1, '\'');
        }
        // A null location is stored as SQL NULL, which makes the line one for any place. The
        // fallback picks from these.
        std::string const loc = location ? "'" + quoted + "'" : "NULL";
        std::string const nextText = next ? std::string("'") + next + "'" : "NULL";
        std::string const delayText = delay ? delay : "NULL";
        // Only the location is escaped, so file, character, type and next line must not contain a
        // quote. The delay goes in unquoted, as a number.
        exec("INSERT INTO VoiceInfo (ID, Filename, Character, LineType, Location, NextLine, IsReply, AppearFromPack, "
             "NextLineDelay) VALUES (" +
             std::to_string(id) + ", '" + file + "', '" + character + "', '" + type + "', " + loc + ", " + nextText +
             ", " + std::to_string(reply) + ", 0, " + delayText + ")");
    }

    static void run(float seconds, float dt = 0.1f)
    {
        // The small margin absorbs the rounding of the summed steps: run(0.5) makes five updates
        // of 0.1 s and not a sixth. A time between two steps is rounded up to the next one.
        for (float t = 0.0f; t < seconds - 0.0001f; t += dt) {
            voice().update(dt);
        }
    }

    OstraTest::TempDir mFiles;
    int mSeverity = 0;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Manual;
};

TEST_F(VoiceControllerTest, TheFirstEventPlaysThenTheDrawnThresholdCounts)
{
    line(1, "intro_a", "LevelIntro", nullptr, "pip");
    voice().setEventThresholdRange(TC::LevelIntro, 3, 6);
    // A range upside down has no number to draw from (a division by zero): it is refused.
    voice().setEventThresholdRange(TC::LevelIntro, 7, 6);
    EXPECT_TRUE(voice().notifyEvent(TC::LevelIntro, "", false, true, 0.0f));
    EXPECT_TRUE(voice().voiceIsPlaying());
    EXPECT_EQ(voice().mCharacter, "pip");
    // The first event has already drawn the count for the next one, from 3 to 6 with both ends
    // included. Staying in those bounds also shows that the refused range changed nothing.
    int const threshold = voice().mEventThreshold[TC::LevelIntro];
    EXPECT_GE(threshold, 3);
    EXPECT_LE(threshold, 6);
    // With a threshold of 4, for example, events 1 to 3 are refused and the fourth plays.
    for (int i = 1; i < threshold; ++i) {
        EXPECT_FALSE(voice().notifyEvent(TC::LevelIntro, "", false, true, 0.0f)) << i;
    }
    EXPECT_TRUE(voice().notifyEvent(TC::LevelIntro, "", false, true, 0.0f)) << "the threshold-th event plays";

    // Playing started the count again, and since a new threshold is at least 3, the very next
    // event is refused.
    EXPECT_FALSE(voice().notifyEvent(TC::LevelIntro, "", false, true, 0.0f));
    EXPECT_TRUE(voice().notifyEvent(TC::LevelIntro, "", true, true, 0.0f)) << "force plays whatever the count";
    EXPECT_EQ(voice().mEventCount[TC::LevelIntro], 0);
}

TEST_F(VoiceControllerTest, ALocationWithoutLinesFallsBackOnlyWhenAllowed)
{
    line(1, "bark_any", "IdleBark", nullptr, "pip");
    line(2, "bark_cave", "IdleBark", "cave", "grub");
    line(3, "bark_quote", "IdleBark", "o'brien", "mole");
    // The event is forced, so the threshold cannot be the reason for the refusal: no line has this
    // location and the fallback is off.
    EXPECT_FALSE(voice().notifyEvent(TC::IdleBark, "meadow", true, false, 0.0f));
    EXPECT_TRUE(voice().notifyEvent(TC::IdleBark, "meadow", true, true, 0.0f));
    EXPECT_EQ(voice().mCharacter, "pip");
    // With several locations, one without lines does not end the search: "meadow" has none, so the
    // line for "cave" plays even without the fallback.
    EXPECT_TRUE(voice().notifyEvent(TC::IdleBark, std::vector<std::string>{"meadow", "cave"}, true, false, 0.0f));
    EXPECT_EQ(voice().mCharacter, "grub");
    // A location from a level file is bound, so a quote in it is just a letter.
    EXPECT_TRUE(voice().notifyEvent(TC::IdleBark, "o'brien", true, false, 0.0f));
    EXPECT_EQ(voice().mCharacter, "mole");
    EXPECT_FALSE(voice().notifyEvent(TC::LevelWin, "cave", true, true, 0.0f)) << "no line of that type";
}

TEST_F(VoiceControllerTest, RecentLinesAreAvoidedWhileOthersRemain)
{
    line(1, "win_a", "LevelWin", nullptr, "a");
    line(2, "win_b", "LevelWin", nullptr, "b");
    line(3, "win_c", "LevelWin", nullptr, "c");
    std::vector<std::string> picks;
    for (int i = 0; i < 3; ++i) {
        // An empty location picks among the lines stored without one, so this works with the
        // fallback switched off.
        ASSERT_TRUE(voice().notifyEvent(TC::LevelWin, "", true, false, 0.0f));
        // Each line has its own character, so the character tells which line was picked.
        picks.push_back(voice().mCharacter);
    }
    // Ten picks in all land on the one line left unplayed with near certainty.
    EXPECT_NE(picks[0], picks[1]);
    EXPECT_NE(picks[1], picks[2]);
    EXPECT_NE(picks[0], picks[2]);
    EXPECT_TRUE(voice()._lineHasBeenUsed(TC::LevelWin, 1));
    EXPECT_FALSE(voice()._lineHasBeenUsed(TC::LevelFail, 1));
}

TEST_F(VoiceControllerTest, AReplyFollowsTheLineItsDelayAfterTheLineEnds)
{
    line(1, "fail_a", "LevelFail", nullptr, "pip", 2.0f, "fail_reply", "0.5");
    line(2, "fail_reply", "LevelFail", nullptr, "grub", 0.5f, nullptr, nullptr, 1);
    ASSERT_TRUE(voice().notifyEvent(TC::LevelFail, "", true, false, 0.0f));
    EXPECT_EQ(voice().mNextLine, "fail_reply");
    // The reply's countdown is the 2 s of the line plus its delay of 0.5 s.
    EXPECT_NEAR(voice().mNextLineTime, 2.5f, 0.01f);
    // -1 pauses every type. The 5 s that follow are twice the reply's wait, so a countdown that
    // kept running would show.
    voice().pauseVoices(-1);
    run(5.0f);
    EXPECT_EQ(voice().mCharacter, "pip") << "paused frames do not count";
    voice().resumeVoices();
    // 2.4 s after the resume the reply is still 0.1 s away; the next 0.2 s take the countdown past
    // 2.5 s.
    run(2.4f);
    EXPECT_EQ(voice().mCharacter, "pip");
    run(0.2f);
    EXPECT_EQ(voice().mCharacter, "grub");
    EXPECT_EQ(voice().mCurrentType, TC::LevelFail);

    voice().stopVoices();
    EXPECT_FALSE(voice().voiceIsPlaying());
    // A time of 0 means that no reply is waiting.
    EXPECT_EQ(voice().mNextLineTime, 0.0f) << "the reply is cancelled";

    // A reply whose delay the row leaves empty follows right at the line's end.
    line(3, "win_a", "LevelWin", nullptr, "pip", 1.0f, "fail_reply", nullptr);
    ASSERT_TRUE(voice().notifyEvent(TC::LevelWin, "", true, false, 0.0f));
    EXPECT_NEAR(voice().mNextLineTime, 1.0f, 0.01f);
}

TEST_F(VoiceControllerTest, AStartDelayWaitsAndAStopTakesAWaitingLineDownOnceItStarts)
{
    line(1, "event_a", "LevelEvent", "got_goblin", "pip");
    WillPlay ask;
    // The event itself asks for no delay, so the 1 s wait can only come from the callback's
    // answer.
    ask.delay = 1.0f;
    voice().mVoiceWillPlayCallback = Ostra::makeCallback(&ask, &WillPlay::onAsk);
    ASSERT_TRUE(voice().notifyEvent(TC::LevelEvent, "got_goblin", false, true, 0.0f));
    EXPECT_EQ(ask.asked, 1);
    EXPECT_FALSE(voice().voiceIsPlaying());
    run(0.5f);
    EXPECT_FALSE(voice().voiceIsPlaying());
    // Together with the 0.5 s before, this makes 1.1 s, just past the delay.
    run(0.6f);
    EXPECT_TRUE(voice().voiceIsPlaying());

    // A stop while the line waits: it starts when its delay ends and is
    // stopped by the next update.
    ASSERT_TRUE(voice().notifyEvent(TC::LevelEvent, "got_goblin", true, true, 0.0f));
    // The stop does not cancel a line that has yet to start. The 20 frames below cover 2 s, enough
    // for the delay to end within them.
    voice().stopVoices();
    int playing = 0;
    for (int i = 0; i < 20; ++i) {
        voice().update(0.1f);
        // Counts the frames in which the voice is heard; the sum of 1 means it sounds for a single
        // frame before the stop takes hold.
        playing += voice().voiceIsPlaying() ? 1 : 0;
    }
    EXPECT_EQ(playing, 1);
    EXPECT_FALSE(voice().voiceIsPlaying());
}

TEST_F(VoiceControllerTest, PausingAnotherTypeLeavesTheLinePlayingButHoldsTheCountdowns)
{
    line(1, "intro_a", "LevelIntro", nullptr, "pip", 1.0f, "intro_b", "0.2");
    line(2, "intro_b", "LevelIntro", nullptr, "grub", 1.0f, nullptr, nullptr, 1);
    ASSERT_TRUE(voice().notifyEvent(TC::LevelIntro, "", false, true, 0.0f));
    // The pause names another type, so the intro sounds on, but the reply's countdown stands still
    // all the same.
    voice().pauseVoices(TC::IdleBark);
    EXPECT_TRUE(voice().voiceIsPlaying());
    // The reply is due after 1 s + 0.2 s, so 3 s would bring it if the countdown were running.
    // After the resume 1.3 s are enough.
    run(3.0f);
    EXPECT_EQ(voice().mCharacter, "pip");
    voice().resumeVoices();
    run(1.3f);
    EXPECT_EQ(voice().mCharacter, "grub");

    voice().cleanupSounds();
    // The clean-up lets go of the sound instance itself, where a stop alone only ends the playing.
    EXPECT_EQ(voice().mVoice.get(), nullptr);
    EXPECT_FALSE(voice().voiceIsPlaying());
}

// Records each state change the controller reports. In the checks below 0 is a playing line and 2
// a stopped one, and -1 is noted when the report carries no sound.
struct StateLog {
    std::vector<int> states;
    std::vector<std::string> speakers;
    void onChange(void* data)
    {
        auto* info = static_cast<VoiceController::VoiceCallbackInfo*>(data);
        states.push_back(info->voice.get() ? info->voice->getState() : -1);
        speakers.push_back(info->character);
    }
};

TEST_F(VoiceControllerTest, StateChangesAreToldAndLinesThatCannotPlayEndQuietly)
{
    StateLog log;
    voice().mVoiceEventCallback = Ostra::makeCallback(&log, &StateLog::onChange);

    // A line whose reply has no row: it plays, is told, and the chain ends there.
    line(1, "win_a", "LevelWin", nullptr, "pip", 0.3f, "no_such_reply", "0.1");
    ASSERT_TRUE(voice().notifyEvent(TC::LevelWin, "", true, false, 0.0f));
    // One short update, after which exactly one change must have been reported.
    voice().update(0.01f);
    EXPECT_EQ(log.states, std::vector<int>{0});
    EXPECT_EQ(log.speakers, std::vector<std::string>{"pip"});
    // The reply falls due after 0.3 s + 0.1 s. With no row for it, the speaker stays the one of
    // the first line.
    run(1.0f);
    EXPECT_EQ(voice().mCharacter, "pip");
    voice().stopVoices();
    voice().update(0.01f);
    ASSERT_FALSE(log.states.empty());
    EXPECT_EQ(log.states.back(), 2);

    // Arriving while voices are paused, a line waits for the resume.
    line(2, "intro_a", "LevelIntro", nullptr, "grub");
    voice().pauseVoices(-1);
    ASSERT_TRUE(voice().notifyEvent(TC::LevelIntro, "", true, false, 0.0f));
    // The event is accepted and returns true although nothing is heard yet; this flag marks the
    // line as held until the resume.
    EXPECT_TRUE(voice().mPlayPending);
    run(0.5f);
    EXPECT_FALSE(voice().voiceIsPlaying());
    voice().resumeVoices();
    voice().update(0.01f);
    EXPECT_TRUE(voice().voiceIsPlaying());
    EXPECT_FALSE(voice().mPlayPending);
    voice().stopVoices();

    // A sound that never loads: nothing plays, yet the line counts as heard.
    line(3, "fail_missing", "LevelFail", nullptr, "pip");
    // line() writes a sound for each row, so the file is deleted again to leave a row without one.
    std::remove((mFiles.path() + "/Tarrow/Audio/VO/fail_missing.wav").c_str());
    // The answer tells that a line was chosen, not that it can be heard, so it is true even here.
    EXPECT_TRUE(voice().notifyEvent(TC::LevelFail, "", true, false, 0.0f));
    run(0.5f);
    EXPECT_FALSE(voice().voiceIsPlaying());
    EXPECT_TRUE(voice()._lineHasBeenUsed(TC::LevelFail, 3));
    // The log is a local of this test, so the controller must not keep a callback into it once the
    // test ends.
    voice().mVoiceEventCallback = Ostra::SharedPtr<Ostra::Callback>();
}

TEST_F(VoiceControllerTest, TheFrameHookAndTheSettingsServiceReachTheController)
{
    line(1, "event_a", "LevelEvent", "got_goblin", "pip");
    // The event's delay gives way to the will-play callback's answer, and
    // with no callback set nobody asks for one: the line starts at once.
    VoiceController::notifyEventService(TC::LevelEvent, "got_goblin", false, true, 0.5f);
    // The service call has picked the line through the same controller that voice() returns.
    EXPECT_EQ(voice().mCharacter, "pip");
    EXPECT_EQ(voice().mPlayDelay, 0.0f);
    EXPECT_TRUE(voice().voiceIsPlaying());
    voice().stopVoices();
    float dt = 0.1f;
    // The hook receives the frame time as a pointer to a float.
    VoiceController::updateHook()->invoke(&dt);
    EXPECT_FALSE(voice().voiceIsPlaying());
    // Even a forced event is ignored when its type number is not one of the known cues.
    VoiceController::notifyEventService(42, "got_goblin", true, true, 0.0f);  // no such type: nothing
}

// --- the shipped table ---------------------------------------------------------------

// The seed's VoiceInfo rows, the English sounds under Content/Tarrow/Audio/VO
// and the subtitles of Content/Tarrow/Script/VO.txt, as the game has them.
class ShippedVoiceLines : public VoiceControllerTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it opens the save database and empties VoiceInfo, so the
        // table then holds just the shipped rows.
        VoiceControllerTest::SetUp();
        std::string const seed = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Data/tarrow-Lite.db";
        exec("ATTACH DATABASE '" + seed + "' AS shipped");
        // SELECT * copies by column position, so both tables must have the same columns in the
        // same order.
        exec("INSERT INTO VoiceInfo SELECT * FROM shipped.VoiceInfo");
        exec("DETACH DATABASE shipped");
        Ostra::TextManager::resetForTests();
        for (char const* name : {"English", "French", "German", "Spanish", "CastilianSpanish", "Italian", "Dutch",
                                 "Japanese", "ChineseSimple", "ChineseTraditional", "Russian", "Korean",
                                 "BrazilianPortuguese"}) {
            Ostra::Language language;
            ASSERT_TRUE(Ostra::TextManager::stringToLanguage(name, language)) << name;
            mLanguages.push_back(language);
        }
        // The loader gets a copy, so mLanguages stays as built for the checks of each language.
        std::vector<Ostra::Language> languages = mLanguages;
        Ostra::TextManager::loadSubtitlesFromTSV("/Tarrow/Script/VO.txt", languages);
    }
    void TearDown() override
    {
        Ostra::TextManager::resetForTests();
        VoiceControllerTest::TearDown();
    }

    // The file of the line now loaded (its subtitle key), "" when none.
    static std::string current()
    {
        // The subtitle key is the file's name without folder and extension, which lets the tests
        // compare sounds with table rows.
        return voice().mVoice.get() ? voice().mVoice->getSubtitleKey() : std::string();
    }

    // Forces one event and returns the file it picked ("" when none).
    static std::string pick(TC::VoiceInfo_LocationTypes type, std::vector<std::string> const& locations)
    {
        // Stops the last line and drops its sound, so a pick whose sound fails to load gives ""
        // and not the file before it. The history of heard lines stays, and repeated picks
        // therefore avoid the recent ones.
        voice().stopVoices();
        voice().mVoice = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
        return voice().notifyEvent(type, locations, true, true, 0.0f) ? current() : std::string();
    }

    std::vector<Ostra::Language> mLanguages;
};

TEST_F(ShippedVoiceLines, EveryRowHasItsSoundAndASubtitleInEveryLanguage)
{
    Ostra::DatabaseIterator rows(Tarrow::DB::kSaveDatabaseKey, "Filename,LineType,NextLine", "VoiceInfo", "1=1");
    int count = 0;
    std::set<std::string> cues;
    while (rows.next()) {
        ++count;
        std::string const file = rows.getStringAtIndex(0);
        cues.insert(rows.getStringAtIndex(1));
        // Without this a file that fails to load would go unnoticed, since the sound of the row
        // before would still be there.
        voice().mVoice = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
        // Loads through the controller's own callback, which must have set mVoice by the time this
        // call returns, as the next check reads it.
        Ostra::SoundManager::getInstancePtr()->getSoundFile(
            VoiceController::kVoiceFolder + file + ".wav",
            Ostra::makeCallback(&voice(), &VoiceController::_gotSoundFile), Ostra::PropertyList(), true);
        ASSERT_NE(voice().mVoice.get(), nullptr) << file << ": no sound";
        EXPECT_GT(voice().mVoice->getDuration(), 0.5f) << file;
        EXPECT_EQ(current(), file) << "the sound finds its subtitle by its name";
        for (Ostra::Language language : mLanguages) {
            EXPECT_TRUE(Ostra::TextManager::subtitleExists(file, language))
                << file << " in " << Ostra::TextManager::languageToString(language);
        }
        std::string const next = rows.getStringAtIndex(2);
        if (!next.empty()) {
            // A line's reply must have a row, or the chain would end silently, and must be marked
            // as a reply, or it could be picked on its own.
            Ostra::DatabaseIterator reply(Tarrow::DB::kSaveDatabaseKey, "IsReply", "VoiceInfo",
                                          "Filename = '" + next + "'");
            ASSERT_TRUE(reply.next()) << file << " names a reply that has no row: " << next;
            EXPECT_EQ(reply.getIntAtIndex(0), 1) << next;
        }
        voice().stopVoices();
    }
    // With an empty table the loop above would check nothing and still pass.
    EXPECT_GT(count, 0);
    // Every cue type the game sends has lines of its own.
    for (char const* cue : {"LevelIntro", "LevelWin", "LevelFail", "IdleBark", "LevelIntro_Bonus", "LevelWin_Bonus",
                            "LevelFail_Bonus", "IdleBark_Bonus", "LevelEvent"}) {
        EXPECT_TRUE(cues.count(cue)) << cue;
    }
}

TEST_F(ShippedVoiceLines, EachCueAndLocationPicksItsLines)
{
    // Locations as the game sends them: a chapter's first level asks for its
    // own intro, then any chapter's, then the level's key and tag; a loss
    // names its reason; the settings page's switch its event.
    struct Case {
        // One cue as the game sends it, the chapter it happens in and the files that may answer
        // it. More than one expected file means the choice among them is random.
        TC::VoiceInfo_LocationTypes type;
        std::vector<std::string> locations;
        int pack;
        std::set<std::string> expected;
    };
    Case const cases[] = {
        {TC::LevelIntro, {"intro_pack_0", "intro_pack", "tarrow-0-0", "springs_01"}, 0, {"vo_intro_pack_0"}},
        {TC::LevelIntro, {"intro_pack_1", "intro_pack", "tarrow-1-0", "caverns_01"}, 1, {"vo_intro_pack_1"}},
        {TC::LevelIntro, {"intro_pack_2", "intro_pack", "tarrow-2-0", "mirror_01"}, 2, {"vo_intro_pack_2"}},
        // A chapter's own intro is not offered before its pack.
        {TC::LevelIntro, {"intro_pack_2", "intro_pack", "tarrow-1-0", "caverns_01"}, 1, {"vo_intro_pack"}},
        {TC::LevelIntro, {"tarrow-0-2", "springs_03"}, 0, {"vo_intro_01", "vo_intro_02", "vo_intro_03"}},
        {TC::LevelWin, {"springs_02"}, 0, {"vo_win_01", "vo_win_02", "vo_win_03"}},
        {TC::LevelFail, {"hot_ooze"}, 0, {"vo_fail_hot_ooze"}},
        {TC::LevelFail, {"cold_ooze"}, 0, {"vo_fail_cold_ooze"}},
        {TC::LevelFail, {"black_ooze"}, 0, {"vo_fail_black_ooze"}},
        {TC::LevelFail, {"out_of_water"}, 0, {"vo_fail_out_of_water"}},
        {TC::LevelFail, {"out_of_steam"}, 0, {"vo_fail_out_of_steam"}},
        {TC::LevelFail, {"unknown_failure"}, 0, {"vo_fail_01", "vo_fail_02"}},
        {TC::IdleBark, {"tarrow-0-1", "springs_02"}, 0, {"vo_idle_01", "vo_idle_02", "vo_idle_03"}},
        {TC::LevelIntro_Bonus, {"tarrow-3-0", "bonus_01"}, 3, {"vo_intro_bonus_01"}},
        {TC::LevelWin_Bonus, {"bonus_01"}, 3, {"vo_win_bonus_01"}},
        {TC::LevelFail_Bonus, {"out_of_water"}, 3, {"vo_fail_bonus_01"}},
        {TC::IdleBark_Bonus, {"tarrow-3-0", "bonus_01"}, 3, {"vo_idle_bonus_01"}},
        {TC::LevelEvent, {"got_goblin"}, 0, {"vo_voice_on"}},
    };
    for (Case const& c : cases) {
        // Set for each case because the chapter decides which rows are on offer: the same
        // intro_pack_2 request gives its own intro in pack 2 and the general one in pack 1.
        Tarrow::GameSettings::currentLevelPackIndex = c.pack;
        std::string const file = pick(c.type, c.locations);
        // A pick that found nothing gives "", which is in no expected set, so it fails here as
        // well.
        EXPECT_TRUE(c.expected.count(file)) << "type " << c.type << " at " << c.locations.front() << " picked '"
                                            << file << "'";
    }
}

TEST_F(ShippedVoiceLines, RecentLinesAreAvoidedAndRepliesAreNeverPickedAlone)
{
    // Three win lines: three wins in a row hear each once.
    std::set<std::string> wins;
    // The set drops repeats, so it holds three names only if each win picked a different line.
    for (int i = 0; i < 3; ++i) {
        wins.insert(pick(TC::LevelWin, {"springs_01"}));
    }
    EXPECT_EQ(wins, (std::set<std::string>{"vo_win_01", "vo_win_02", "vo_win_03"}));
    // Many starts reach every intro without a location and never a reply.
    std::set<std::string> intros;
    // Thirty picks among three lines. The sets must be equal, so both an intro that is never
    // reached and a reply picked alone would fail.
    for (int i = 0; i < 30; ++i) {
        intros.insert(pick(TC::LevelIntro, {"tarrow-0-2"}));
    }
    EXPECT_EQ(intros, (std::set<std::string>{"vo_intro_01", "vo_intro_02", "vo_intro_03"}));
}

TEST_F(ShippedVoiceLines, ALineWithAReplyIsAnsweredByTheOtherSpeaker)
{
    // A line that has a reply, with the reply's file and the character who must speak it.
    struct Chain {
        TC::VoiceInfo_LocationTypes type;
        char const* location;
        char const* line;
        char const* reply;
        char const* speaker;
    };
    Chain const chains[] = {
        {TC::LevelIntro, "tarrow-0-2", "vo_intro_03", "vo_intro_03_reply", "Rolf"},
        {TC::LevelWin, "springs_01", "vo_win_03", "vo_win_03_reply", "Vex"},
    };
    for (Chain const& chain : chains) {
        std::string file;
        // The choice is random, so picks are repeated until the line with the reply comes up, at
        // most 40 times.
        for (int i = 0; i < 40 && file != chain.line; ++i) {
            file = pick(chain.type, {chain.location});
        }
        ASSERT_EQ(file, chain.line);
        EXPECT_EQ(voice().mNextLine, chain.reply);
        // Read right after the pick, before any update has counted it down.
        float const wait = voice().mNextLineTime;
        EXPECT_GT(wait, voice().mVoice->getDuration()) << "the reply comes after the line";
        // Stops short of the reply, with room for run() rounding up to whole steps: for a wait of
        // 3.25 s, run(3.05) makes 31 updates and reaches 3.1 s.
        run(wait - 0.2f);
        EXPECT_EQ(current(), chain.line);
        // Carries the time past the moment the reply is due, to 3.5 s in the same example.
        run(0.4f);
        EXPECT_EQ(current(), chain.reply);
        EXPECT_EQ(voice().mCharacter, chain.speaker);
        EXPECT_EQ(voice().mCurrentType, chain.type) << "a reply keeps the cue of its line";
    }
}

}  // namespace
