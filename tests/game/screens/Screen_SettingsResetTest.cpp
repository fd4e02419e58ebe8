// The reset page: the two secret sequences (right steps, wrong steps,
// restarts), the confirmation and notice dialogues, the reset itself through
// the shell's database swap, the language kept across it, and the way back.
#include "game/screens/Screen_SettingsReset.h"

#include "SettingsPagesFixture.h"
#include "game/progress/CloudMirror.h"
#include "game/progress/PlayerDataSerializer.h"
#include "game/world/TC.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Platform/CloudKeyValueStore.h"

#include <cstdio>
#include <functional>

namespace {

using namespace Ostra;
using Tarrow::Screen_SettingsReset;

// The page with its sounds recorded: (group, index), index -1 for a random one.
class RecordingReset : public Screen_SettingsReset {
public:
    // Kept in call order, so a test can compare the whole run of sounds with the presses that
    // caused them.
    std::vector<std::pair<int, int>> sounds;

protected:
    void _playSound(int group, int index) override { sounds.push_back({group, index}); }
};

// Message 27 as the shell answers it: the save database is built again from
// the seed script.
class FakeShell : public MessageReceiver {
public:
    explicit FakeShell(std::function<void()> rebuild) : MessageReceiver(16), mRebuild(std::move(rebuild)) {}
    // Refuses all but message 27, so resets counts reset requests alone even though other
    // broadcasts pass through here.
    bool messageRx(Message const& message) override
    {
        if (message.mID != 27) {
            return false;
        }
        ++resets;
        mRebuild();
        return true;
    }
    int resets = 0;

private:
    std::function<void()> mRebuild;
};

// The game's messages handed to the cloud mirror, as the shell does.
class MirrorForwarder : public MessageReceiver {
public:
    // Holds the mirror by reference, so the mirror must outlive the forwarder. The test declares
    // the mirror first, which makes it the last of the two to be destroyed.
    explicit MirrorForwarder(Tarrow::CloudMirror& mirror) : MessageReceiver(16), mMirror(mirror) {}
    bool messageRx(Message const& message) override { return mMirror.handleMessage(message); }

private:
    Tarrow::CloudMirror& mMirror;
};

// The orders hold button indices and the layout's buttons start at widget id 110, so an index of 3
// is pressed as id 113.
int const R0 = Screen_SettingsReset::RESET_ORDER[0] + 110;
int const R1 = Screen_SettingsReset::RESET_ORDER[1] + 110;
int const R2 = Screen_SettingsReset::RESET_ORDER[2] + 110;
int const V0 = Screen_SettingsReset::VERSION_ORDER[0] + 110;
int const V1 = Screen_SettingsReset::VERSION_ORDER[1] + 110;
int const V2 = Screen_SettingsReset::VERSION_ORDER[2] + 110;

class Screen_SettingsResetTest : public SettingsPagesTest::Fixture {
public:
    // Fills in the request only for the reset page and leaves it untouched for other names. The
    // new screen is handed over through the request and is not deleted here.
    void makeReset(void* data)
    {
        auto* request = static_cast<ScreenManager::ScreenLoaderParameters*>(data);
        if (request->screenName == Tarrow::ST_SETTINGS_RESET) {
            request->screen = new RecordingReset();
        }
    }

protected:
    void SetUp() override
    {
        SettingsPagesTest::Fixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be checked
        // again here before more is set up.
        if (IsSkipped()) {
            return;
        }
        addRecordingLoader();
    }

    // Kept apart from SetUp because the sequences test has to register the loader again after each
    // restartStack().
    void addRecordingLoader()
    {
        ScreenManager::addScreenLoader(makeCallback(this, &Screen_SettingsResetTest::makeReset), 5);
    }

    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. The screen
    // can therefore come back null, and callers check it before use.
    RecordingReset* openReset()
    {
        open({Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS_RESET});
        auto* screen = top<RecordingReset>();
        EXPECT_TRUE(screen && screen->mLayoutLoaded);
        return screen;
    }

    // Feeds the page's handler directly, with no frame between presses. Time stands still, so a
    // whole sequence lands at once and the jiggle timers keep their starting value.
    static void press(Screen_SettingsReset* screen, std::vector<int> const& ids)
    {
        Widget::WidgetActionRet ret{};
        for (int id : ids) {
            screen->handleEvent(id, ret, screen->mWidgetManager->getWidget(id));
        }
    }

    // The order matters: the connections are closed before their file is removed, and only then is
    // a new file opened and seeded. A file that is already gone does no harm, as the result of the
    // removal is not looked at.
    void rebuildDatabase()
    {
        DatabaseManager::closeAllDatabases();
        std::remove(mDir.file(Tarrow::DB::kSaveDatabaseFile).c_str());
        openSeededDatabase();
    }

    // The message number tells which answer was given and "ID" tells which dialogue was asking: 0
    // is the confirmation, 1 is the notice. The page needs both to match.
    static Message answer(int id, int dialogueId)
    {
        Message message(16, id);
        message.mProperties.setValueForKey("ID", Property(dialogueId));
        return message;
    }

    // A fixture object is built anew for each test, so resets starts at 0 every time. The lambda's
    // captured pointer stays valid because the shell is a member of the same object.
    FakeShell shell{[this] { rebuildDatabase(); }};
};

TEST_F(Screen_SettingsResetTest, EntryIsAnnouncedAndTheHintTakesTheExplanationsTextSize)
{
    RecordingReset* screen = openReset();
    ASSERT_TRUE(screen);
    std::vector<int> const entered = sent({33});
    ASSERT_EQ(entered.size(), 1u);
    // The log keeps ids and properties in two parallel lists, so one index reads both sides of the
    // same message.
    for (size_t i = 0; i < log.ids.size(); ++i) {
        if (log.ids[i] == 33) {
            EXPECT_EQ(log.properties[i].intForKey("ScreenName", -1), int(Tarrow::ST_SETTINGS_RESET));
        }
    }
    auto* explanation = dynamic_cast<Widget_Label*>(screen->mWidgetManager->getWidget(200));
    auto* hint = dynamic_cast<Widget_Label*>(screen->mWidgetManager->getWidget(201));
    ASSERT_NE(explanation, nullptr);
    ASSERT_NE(hint, nullptr);
    EXPECT_FLOAT_EQ(hint->getTextScale(), explanation->getTextScale());
}

TEST_F(Screen_SettingsResetTest, TheOrdersAreValidCodes)
{
    // With 110 added, the range 0 to 10 covers the widget ids 110 to 120.
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(Screen_SettingsReset::RESET_ORDER[i], 0);
        EXPECT_LE(Screen_SettingsReset::RESET_ORDER[i], 10);
        EXPECT_GE(Screen_SettingsReset::VERSION_ORDER[i], 0);
        EXPECT_LE(Screen_SettingsReset::VERSION_ORDER[i], 10);
    }
    // The first press alone decides which order is being entered, so the two orders must not begin
    // with the same button.
    EXPECT_NE(Screen_SettingsReset::RESET_ORDER[0], Screen_SettingsReset::VERSION_ORDER[0]);
}

TEST_F(Screen_SettingsResetTest, SequencesAcceptRightStepsAndRestartOnWrongOnes)
{
    // A button index that starts neither order and is not the second step of either.
    int other = 110;
    // At most four ids are passed over, so the search ends at 114 or earlier, still within the
    // range of the buttons.
    while (other == R0 || other == R1 || other == V0 || other == V1) {
        ++other;
    }
    typedef std::pair<int, int> S;
    S const step(10, -1), fail(12, 1);
    struct Case {
        char const* name;
        std::vector<int> presses;
        std::vector<S> sounds;
        int mode;
        int count;
    };
    // Mode 0 means no order is under way, 1 the reset order and 2 the version order; count is the
    // number of presses kept. A wrong step is tried again as a first step: R0, R1, V0 fails the
    // reset order but leaves mode 2 with one press, while a button that starts neither order
    // leaves 0 and 0.
    const Case cases[] = {
        {"a press that starts nothing", {other}, {step}, 0, 0},
        {"two right steps", {R0, R1}, {step, step}, 1, 2},
        {"a wrong step clears", {R0, R1, other}, {step, step, fail}, 0, 0},
        {"a wrong step that starts the reset order", {R0, R0}, {step, fail}, 1, 1},
        {"a wrong step that starts the version order", {R0, R1, V0}, {step, step, fail}, 2, 1},
        {"version steps", {V0, V1}, {step, step}, 2, 2},
    };
    for (Case const& c : cases) {
        restartStack();
        addRecordingLoader();
        RecordingReset* screen = openReset();
        ASSERT_TRUE(screen) << c.name;
        press(screen, c.presses);
        EXPECT_EQ(screen->sounds, c.sounds) << c.name;
        EXPECT_EQ(screen->mSequenceMode, c.mode) << c.name;
        EXPECT_EQ(screen->mPresses.getCount(), c.count) << c.name;
        // Lets any screen change that is still waiting come through, so the empty list below
        // really means that nothing was opened.
        settle();
        EXPECT_EQ(rec.pushedStandIns.size(), 0u) << c.name << ": nothing opened";
    }
}

TEST_F(Screen_SettingsResetTest, PressesJiggleAndRestartTheirJiggle)
{
    RecordingReset* screen = openReset();
    ASSERT_TRUE(screen);
    tap(R0);
    EXPECT_EQ(screen->mSequenceMode, 1);
    ASSERT_EQ(screen->mJiggleTimers.count(R0), 1u);
    // Copied by value, since the next press writes the same map entry again.
    float const left = screen->mJiggleTimers[R0];
    EXPECT_LT(left, TC::JIGGLE_DURATION);
    EXPECT_NE(screen->mWidgetManager->getWidget(R0)->getLocalScale(), Vector2(1, 1));
    // No frame has run since this press, so the timer must hold the full duration exactly, not
    // what was left of the first jiggle.
    press(screen, {R0});
    EXPECT_EQ(screen->mJiggleTimers[R0], TC::JIGGLE_DURATION);
    // One long frame runs the jiggle out, and the button must end at exactly its normal size.
    frame(1.0f);
    EXPECT_EQ(screen->mWidgetManager->getWidget(R0)->getLocalScale(), Vector2(1, 1));
}

TEST_F(Screen_SettingsResetTest, TheVersionOrderOpensTheDebugMenuAndErasesNothing)
{
    RecordingReset* screen = openReset();
    ASSERT_TRUE(screen);
    press(screen, {V0, V1, V2});
    settle();
    EXPECT_EQ(names().back(), unsigned(Tarrow::ST_DEBUG_MENU));
    ASSERT_NE(rec.listOf(Tarrow::ST_DEBUG_MENU), nullptr);
    // The default of 0 differs from the expected 1, so a missing key fails as well.
    EXPECT_EQ(rec.listOf(Tarrow::ST_DEBUG_MENU)->intForKey("ShowVersion", 0), 1);
    EXPECT_EQ(rec.listOf(Tarrow::ST_DIALOGUE), nullptr);
    EXPECT_EQ(shell.resets, 0);
    // A finished sequence is cleared, so the next press starts from nothing.
    EXPECT_EQ(screen->mSequenceMode, 0);
    EXPECT_EQ(screen->mPresses.getCount(), 0);
}

TEST_F(Screen_SettingsResetTest, ConfirmedResetKeepsTheLanguageAndReturnsToTheProfile)
{
    // Gives every level three stars, so a highest value of 0 later on can only come from a rebuilt
    // database.
    exec("UPDATE LevelInfo SET Stars = 3");
    exec("UPDATE PlayerData SET EventStringValue = 'FRENCH_NTSC' WHERE EventName = 'PreferredLanguage'");
    RecordingReset* screen = openReset();
    ASSERT_TRUE(screen);

    press(screen, {R0, R1, R2});
    settle();
    PropertyList const* confirm = rec.listOf(Tarrow::ST_DIALOGUE);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->intForKey("DialogueType", -1), 1);
    EXPECT_EQ(confirm->intForKey("ID", -1), 0);
    EXPECT_EQ(confirm->stringForKey("Header"), TextManager::getString("ARE_YOU_SURE"));
    EXPECT_EQ(confirm->stringForKey("Body"), TextManager::getString("CANNOT_BE_UNDONE"));

    // Answers meant for other askers, and "no", change nothing.
    EXPECT_FALSE(screen->messageRx(answer(14, 4)));
    // Dialogue 0 is the page's own question, but 15 is its "no". Number 16 counts only with the
    // notice's ID 1, as shown further down.
    EXPECT_FALSE(screen->messageRx(answer(15, 0)));
    EXPECT_FALSE(screen->messageRx(answer(16, 0)));
    EXPECT_EQ(shell.resets, 0);
    EXPECT_EQ(value("SELECT MAX(Stars) FROM LevelInfo"), "3");

    // Yes (the dialogue closes itself): the shell swaps the database, the notice opens.
    ScreenManager::popScreen(true);
    // The pop is only a request until it is committed and a frame has run, so the dialogue is gone
    // before its answer arrives.
    ScreenManager::commitScreenChanges();
    frame();
    // Broadcast instead of handed to the page, as in the game. The reset happens within this call,
    // which is why the count can be checked on the next line.
    BroadcastManager::getInstancePtr()->messageTx(answer(14, 0));
    EXPECT_EQ(shell.resets, 1);
    EXPECT_EQ(value("SELECT MAX(Stars) FROM LevelInfo"), "0");
    settle();
    PropertyList const* notice = rec.listOf(Tarrow::ST_DIALOGUE);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->intForKey("DialogueType", -1), 0);
    EXPECT_EQ(notice->intForKey("ID", -1), 1);
    EXPECT_EQ(notice->stringForKey("Header"), TextManager::getString("RESET"));
    EXPECT_EQ(notice->stringForKey("Body"), TextManager::getString("GAME_IS_RESET"));

    // The dialogue closes itself; the notice's OK brings the language back.
    ScreenManager::popScreen(true);
    ScreenManager::commitScreenChanges();
    EXPECT_TRUE(screen->messageRx(answer(16, 1)));
    // French stood only in the old database's row, so the page must have read it before message 27
    // replaced the file.
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_FRENCH_NTSC);
    EXPECT_EQ(value("SELECT EventStringValue FROM PlayerData WHERE EventName = 'PreferredLanguage'"),
              TextManager::languageToString(LANGUAGE_FRENCH_NTSC));

    // Back is refused during the countdown; the page leaves on the third update.
    frame();  // applies the pop: the reset page is on top again
    // The frame above was the first of the three updates. The next one still keeps the page, and
    // the one after it starts the way out.
    ASSERT_EQ(top<RecordingReset>(), screen);
    screen->backKeyPressed();
    EXPECT_FALSE(screen->mIsLeaving);
    frame();
    EXPECT_FALSE(screen->mIsLeaving);
    frame();
    EXPECT_TRUE(screen->mIsLeaving);
    settle();
    // The backdrop stays where it was; only the page above it is exchanged.
    EXPECT_EQ(names(), (std::vector<unsigned>{Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS_PROFILE}));
}

TEST_F(Screen_SettingsResetTest, AResetClearsTheMirrorAndTheCloudCopySoTheOldProgressStaysGone)
{
    using Platform::CloudKeyValueStore;
    using Tarrow::PlayerDataSerializer;
    // The store and the serializer's maps are static and outlive a test, so they are emptied here
    // and again at the end.
    CloudKeyValueStore::resetForTests();
    PlayerDataSerializer::resetAll();
    ASSERT_TRUE(CloudKeyValueStore::start(mDir.path()));
    exec("UPDATE LevelInfo SET Stars = 3, Unlocked = 1");
    Tarrow::GameSettings::setCloudSyncSetting(true);
    Tarrow::CloudMirror mirror;
    mirror.setCloudAvailable(true);
    MirrorForwarder forwarder(mirror);
    // The maps must be loaded before the push below, because the push sends what they hold.
    EXPECT_TRUE(mirror.handleMessage(Message(16, 35)));  // the first load: the maps from the database
    ASSERT_TRUE(mirror.sendPlayerDataToCloud());
    std::string text;
    ASSERT_TRUE(CloudKeyValueStore::stringForKey(Tarrow::CloudMirror::kLevelInfoKey, text));
    // Proves that the old stars did reach the cloud. Without this, their absence after the reset
    // would show nothing.
    ASSERT_NE(text.find("Steam Vent:3"), std::string::npos) << text;

    RecordingReset* screen = openReset();
    ASSERT_TRUE(screen);
    press(screen, {R0, R1, R2});
    settle();
    ScreenManager::popScreen(true);
    ScreenManager::commitScreenChanges();
    frame();
    BroadcastManager::getInstancePtr()->messageTx(answer(14, 0));
    ASSERT_EQ(shell.resets, 1);

    EXPECT_TRUE(PlayerDataSerializer::mLevelInfo.empty());
    EXPECT_TRUE(PlayerDataSerializer::mLevelPackInfo.empty());
    // The key must still exist after the reset; only the old entry in its text has to be gone.
    ASSERT_TRUE(CloudKeyValueStore::stringForKey(Tarrow::CloudMirror::kLevelInfoKey, text));
    EXPECT_EQ(text.find("Steam Vent:3"), std::string::npos) << "the cloud copy is cleared: " << text;

    // With the cloud on, the next pull and push find nothing old to merge.
    Tarrow::GameSettings::setCloudSyncSetting(true);
    // Pull first, then merge and push: progress left in the cloud or in the maps would come back
    // into the database here and show up in the two queries below.
    mirror.getRemotePlayerData();
    mirror.updateLocalPlayerDataAndSendToCloud();
    EXPECT_EQ(value("SELECT MAX(Stars) FROM LevelInfo"), "0");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE Name = 'Steam Vent'"), "0");
    mirror.setCloudAvailable(false);
    CloudKeyValueStore::resetForTests();
    PlayerDataSerializer::resetAll();
}

TEST_F(Screen_SettingsResetTest, ANameThatIsNoLanguageKeepsTheLanguageInUse)
{
    // The seed database's row (0, '') names no language: the one in use is
    // written back, and nothing flips to another language.
    TextManager::mCurrentLanguage = LANGUAGE_GERMAN;
    RecordingReset* screen = openReset();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->messageRx(answer(14, 0)));
    // An event value of 0 still counts as a remembered choice, so a restore is planned even though
    // the empty name matches no language.
    EXPECT_TRUE(screen->mRestoreLanguage);
    EXPECT_TRUE(screen->messageRx(answer(16, 1)));
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_GERMAN);
    EXPECT_EQ(value("SELECT EventStringValue FROM PlayerData WHERE EventName = 'PreferredLanguage'"),
              TextManager::languageToString(LANGUAGE_GERMAN));

    // A name under a value of -1 is no remembered choice either.
    exec("UPDATE PlayerData SET EventValue = -1, EventStringValue = 'FRENCH_NTSC' "
         "WHERE EventName = 'PreferredLanguage'");
    // A second reset on the same page. No frame has run since the first notice was answered, so
    // the countdown has not taken the page away.
    EXPECT_TRUE(screen->messageRx(answer(14, 0)));
    EXPECT_FALSE(screen->mRestoreLanguage);
    EXPECT_TRUE(screen->messageRx(answer(16, 1)));
    // With no restore planned, the French name in the row must not leak into the running language.
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_GERMAN);
}

}  // namespace
