// The level select over the real content tree and a seeded save database:
// the list (first level always open, numbers, star icons, hidden spare
// buttons, badges), opening and jiggling levels, calendar levels on a test
// clock (waiting, opening as a gift, expired), sharing, and the way back.
#include "game/screens/Screen_LevelSelect.h"

#include "DoorScreensFixture.h"
#include "LogCapture.h"
#include "game/screens/CalendarLevels.h"
#include "game/world/TC.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/Curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

using namespace Ostra;
using Tarrow::Screen_LevelSelect;
namespace Calendar = Tarrow::CalendarLevels;

// Stands in for the real screen so tests can read which sound groups it asked for, in order. The
// override does not call the base, so no sound goes on to it, and an exact comparison of the list
// also shows that nothing else was asked for.
class RecordingLevelSelect : public Screen_LevelSelect {
public:
    std::vector<int> sounds;

protected:
    void _playSound(int group) override { sounds.push_back(group); }
};

class LevelSelectTest : public DoorTest::Fixture {
protected:
    // The test clock is set through a free function, not on the fixture, so it would carry over
    // into the next test. It is cleared here even for tests that never set it.
    void TearDown() override
    {
        Calendar::clearTestClock();
        DoorTest::Fixture::TearDown();
    }
    // The pack name is a static setting and has to be in place before the screen is created, since
    // the list is built while it opens. The factory supplies the recording subclass under the
    // normal screen name. Callers check the result for null before using it.
    RecordingLevelSelect* openPack(char const* pack)
    {
        Tarrow::GameSettings::currentLevelPackName = pack;
        return open<RecordingLevelSelect>(Tarrow::ST_LEVEL_SELECT,
                                          []() -> GameScreen* { return new RecordingLevelSelect(); });
    }
    // Midnight UTC at the start of the given day, in seconds. timegm ignores the machine's time
    // zone, so the calendar tests give the same result everywhere. Years count from 1900 and
    // months from zero: day(2031, 12, 24) fills in 131, 11 and 24.
    static long long day(int year, int month, int dayOfMonth)
    {
        std::tm when{};
        when.tm_year = year - 1900;
        when.tm_mon = month - 1;
        when.tm_mday = dayOfMonth;
        return static_cast<long long>(timegm(&when));
    }
};

// A pack's rows count by ID, whatever order they were stored in: the row of
// lowest ID, stored last, is the first level and opens on entering. The list
// has twenty buttons; a longer pack shows its first twenty and says so.
TEST_F(LevelSelectTest, TheLowestIdOpensFirstAndTwentyLevelsFillTheList)
{
    // Any rows the pack already has would disturb the count, so it starts empty.
    exec("DELETE FROM LevelInfo WHERE PackName = 'LP_LONG'");
    // Twenty rows here and one more below make 21, one above what the list can hold. All are
    // stored locked, so an unlocked row afterwards can only come from entering the screen.
    for (int id = 101; id <= 120; ++id) {
        exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked) VALUES (" + std::to_string(id) +
             ", 'L" + std::to_string(id) + "', '/Tarrow/Levels/springs_02', 'LP_LONG', 0)");
    }
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked) "
         "VALUES (90, 'First', '/Tarrow/Levels/springs_01', 'LP_LONG', 0)");
    RecordingLevelSelect* screen = nullptr;
    // The message is logged while the screen opens, so the opening itself runs inside the capture.
    // The pointer is declared outside and filled by reference to stay usable afterwards.
    std::string const log = OstraTest::captureLog([&] { screen = openPack("LP_LONG"); });
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 90"), "1");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 101"), "0");
    EXPECT_NE(log.find("[LevelSelect] pack LP_LONG has more than 20 levels; the rest are not shown"),
              std::string::npos)
        << log;
    // Level buttons have the ids 300 to 319, so 319 is the twentieth and shows that the list is
    // filled to its end.
    ASSERT_NE(widget(screen, 319), nullptr);
    EXPECT_TRUE(widget(screen, 319)->isVisible());
    EXPECT_TRUE(screen->mButtonInfos[0].unlocked);
}

TEST_F(LevelSelectTest, ListShowsTheUnlockedLevelsNumberedAndHidesSpareButtons)
{
    exec("UPDATE LevelInfo SET Unlocked = 0 WHERE ID = 1");  // the first level opens on entering anyway
    exec("UPDATE LevelInfo SET Unlocked = 1, Stars = 2, CollectibleFound = 'shell' WHERE ID = 2");
    RecordingLevelSelect* screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->mLayoutLoaded);
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 1"), "1");
    // Two stars were just given to ID 2, and the pack's four levels can earn three each: 2 out of
    // 4 x 3 = 12.
    EXPECT_EQ(label(screen, Screen_LevelSelect::kStarLabel)->getText(), "2/12");
    EXPECT_EQ(label(screen, Screen_LevelSelect::kTitleLabel)->getText(),
              Tarrow::GameSettings::getChapterTitle("LP_ONE"));

    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(visible(screen, 300 + i), i < 4) << i;
    }
    EXPECT_EQ(button(screen, 300)->getText(), "1");
    EXPECT_EQ(button(screen, 301)->getText(), "2");
    // Only the first two levels are unlocked. The third has a visible button but no number, which
    // is how a locked level differs from a hidden spare one.
    EXPECT_EQ(button(screen, 302)->getText(), "");
    EXPECT_EQ(button(screen, 301)->getNormalTexture()->getFileName(), "/Tarrow/Textures/ui_lev_icon_2_goblins.png");
    EXPECT_TRUE(screen->mButtonInfos[1].unlocked);
    EXPECT_FALSE(screen->mButtonInfos[2].unlocked);
    EXPECT_EQ(screen->mButtonInfos[0].file, "/Tarrow/Levels/springs_01");

    // The shell badge (texture index 0) sits towards the button's top left.
    Widget* badge = widget(screen, 401);
    ASSERT_NE(badge, nullptr);
    Widget* levelTwo = widget(screen, 301);
    // The offset is a share of the button's size, just short of the half that would reach its
    // corner. A button of 100 by 80 puts the badge 47 to the left and 37.6 up.
    Vector2 const expected = levelTwo->getLocalPosition() - levelTwo->getSize() * 0.47f;
    EXPECT_NEAR(badge->getLocalPosition().X, expected.X, 1e-3f);
    EXPECT_NEAR(badge->getLocalPosition().Y, expected.Y, 1e-3f);
    // A badge has the id 400 plus its level's index. Level one has no collectible, so its badge is
    // never created, and the template in the layout stays hidden.
    EXPECT_EQ(widget(screen, 400), nullptr);
    EXPECT_FALSE(visible(screen, Screen_LevelSelect::kBadgeTemplate));
    // Not every star earned: no share services asked.
    EXPECT_EQ(sent(117), 0);
}

// In the two Chinese languages a level number is fitted into the 35 % of its
// button's height that a vertical margin of 0.65 of it leaves; other
// languages keep the layout's margin.
TEST_F(LevelSelectTest, ChineseLevelNumbersFitTheLowerMargin)
{
    Language const kept = TextManager::mCurrentLanguage;
    float englishPadding = -1.0f;
    float englishScale = -1.0f;
    // English has to come first, because its margin and text scale are the baseline that the later
    // languages are compared with.
    for (Language language : {LANGUAGE_ENGLISH_NTSC, LANGUAGE_JAPANESE, LANGUAGE_CHINESE_SIMPLIFIED,
                              LANGUAGE_CHINESE_TRADITIONAL}) {
        SCOPED_TRACE(int(language));
        TextManager::mCurrentLanguage = language;
        RecordingLevelSelect* screen = openPack("LP_ONE");
        // The language matters only while the screen opens and fits its captions. Putting it back
        // at once, before the assertions, means a failure that leaves the test early cannot change
        // the language for later tests.
        TextManager::mCurrentLanguage = kept;
        ASSERT_NE(screen, nullptr);
        Widget_PushButton* first = button(screen, 300);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getText(), "1");
        bool const chinese = language == LANGUAGE_CHINESE_SIMPLIFIED || language == LANGUAGE_CHINESE_TRADITIONAL;
        if (language == LANGUAGE_ENGLISH_NTSC) {
            englishPadding = first->getTextPaddingV();
            englishScale = first->getTextScale();
        } else {
            // The margin is measured against the button's height as shown, so the local scale has
            // to be included. At a height of 100 the Chinese margin is 65, which leaves 35 for the
            // number.
            float const height = first->getLocalScale().Y * first->getBaseSize().Y;
            EXPECT_FLOAT_EQ(first->getTextPaddingV(), chinese ? 0.65f * height : englishPadding);
            if (chinese) {
                EXPECT_LT(first->getTextScale(), englishScale) << "the number shrinks into the smaller room";
            } else {
                EXPECT_FLOAT_EQ(first->getTextScale(), englishScale);
            }
        }
        // The pop takes effect only when the changes are committed and a frame has run. Without
        // this the next language could meet the old screen, whose captions are already fitted.
        ScreenManager::popScreen(true);
        ScreenManager::commitScreenChanges();
        frame();
        ASSERT_EQ(ScreenManager::getScreenWithName(Tarrow::ST_LEVEL_SELECT), nullptr);
    }
}

// The pack's title sits inside the banner's rim: a long title is shrunk to the
// room the paddings leave, across and down.
TEST_F(LevelSelectTest, TitleFitsInsideItsBanner)
{
    RecordingLevelSelect* screen = openPack("LP_CAVERNS");
    ASSERT_NE(screen, nullptr);
    Widget_Label* title = label(screen, 110);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getText(), "Echo Caverns: Deeper and darker");
    // With paddings of zero the checks below would only compare the text with the whole label, and
    // the rim would go untested.
    EXPECT_GT(title->getPaddingLeft(), 0.0f);
    EXPECT_GT(title->getPaddingTop(), 0.0f);
    float const across = title->getSize().X - title->getPaddingLeft() - title->getPaddingRight();
    float const down = title->getSize().Y - title->getPaddingTop() - title->getPaddingBottom();
    // A scale of zero would satisfy both size limits while showing nothing, so it is ruled out
    // first.
    EXPECT_GT(title->getTextScale(), 0.0f);
    EXPECT_LE(title->getTextSize().X * title->getTextScale(), across + 1e-3f);
    EXPECT_LE(title->getTextSize().Y * title->getTextScale(), down + 1e-3f);
}

// Follows both outcomes of a tap. A locked level only starts its jiggle timer, while an unlocked
// one remembers its file at once and sets the current level name some frames later, when the door
// is done.
TEST_F(LevelSelectTest, OpeningALevelWaitsForTheDoorAndLockedLevelsJiggle)
{
    RecordingLevelSelect* screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    tap(screen, screen, 302);
    EXPECT_FALSE(screen->mDoorOpening);
    EXPECT_FLOAT_EQ(screen->mJiggleTimers[302], TC::JIGGLE_DURATION);
    // Lets the timer run down a little, so that finding the full duration after the second tap
    // shows a restart and not a value left from the first.
    frames(5);
    tap(screen, screen, 302);
    EXPECT_FLOAT_EQ(screen->mJiggleTimers[302], TC::JIGGLE_DURATION);

    tap(screen, screen, 300);
    EXPECT_TRUE(screen->mDoorOpening);
    EXPECT_EQ(screen->mChosenLevelFile, "/Tarrow/Levels/springs_01");
    // The name is still empty right after the tap: choosing a level and entering it are separate
    // steps.
    EXPECT_TRUE(Tarrow::GameSettings::currentLevelName.empty());
    // Stops as soon as the name is set. The limit of 120 frames turns a door that never finishes
    // into a failed check below instead of an endless loop.
    for (int i = 0; i < 120 && Tarrow::GameSettings::currentLevelName.empty(); ++i) {
        frame();
    }
    EXPECT_EQ(Tarrow::GameSettings::currentLevelName, "First Drops");
}

TEST_F(LevelSelectTest, BackKeyLeavesOnceAndAnEmptyPackListsNothing)
{
    RecordingLevelSelect* screen = openPack("");
    ASSERT_NE(screen, nullptr);
    // With an empty pack name the screen sends message 3 to ask for a directory's contents. The
    // answer, message 4, is accepted but puts no level on a button.
    EXPECT_EQ(lastSent(3).stringForKey("dir"), "/Content/Levels");
    EXPECT_TRUE(screen->messageRx(message(4)));
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(visible(screen, 300 + i));
    }
    // Drops what opening the screen has queued, so that the pushes counted below come from the
    // back key alone.
    Ostra::ScreenManager::mPrepList.clear();
    screen->backKeyPressed();
    // The second press comes before any frame has run, so the screen itself has to remember that
    // it is already leaving.
    screen->backKeyPressed();
    int worlds = 0;
    for (unsigned each : queuedPushes()) {
        worlds += each == Tarrow::ST_WORLD_SELECT ? 1 : 0;
    }
    EXPECT_EQ(worlds, 1);
}

TEST_F(LevelSelectTest, CalendarRulesDecideTheLook)
{
    // One row of the decision table. A start or end of 0 means that the level has no such limit.
    struct Case {
        bool unlocked;
        long long start, end, now;
        Calendar::Outcome outcome;
    };
    // The start counts as part of the open time and the end does not: with a start of 200, the
    // time 200 already opens, and with an end of 300, 299 is open but 300 has expired. A locked
    // level without a start opens at once, and an unlocked one without an end stays open however
    // late it is.
    std::vector<Case> const cases = {
        {false, 200, 0, 100, Calendar::kWaiting},  {false, 200, 0, 200, Calendar::kOpening},
        {false, 0, 0, 5, Calendar::kOpening},      {true, 100, 300, 300, Calendar::kExpired},
        {true, 100, 300, 299, Calendar::kOpen},    {true, 100, 0, 1000000, Calendar::kOpen},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(Calendar::classify(c.unlocked, c.start, c.end, c.now), c.outcome) << c.start << " " << c.now;
    }
    // The text is used as a date pattern and filled in from the start date. An empty pattern gives
    // an empty text.
    EXPECT_EQ(Calendar::alertText("Opens %Y-%m-%d", day(2031, 12, 24)), "Opens 2031-12-24");
    EXPECT_EQ(Calendar::alertText("", day(2031, 12, 24)), "");
}

TEST_F(LevelSelectTest, WaitingCalendarLevelShowsItsDateWhenTapped)
{
    // ID 8 is the fourth level of its pack, so it has index 3 in the button list and the button id
    // 303.
    exec("UPDATE LevelInfo SET StartDate = '2031-12-24' WHERE ID = 8");
    Calendar::setTestClock(day(2031, 12, 23));
    RecordingLevelSelect* screen = openPack("LP_CAVERNS");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->mCalendarSprites.size(), 1u);
    EXPECT_TRUE(screen->mGiftSprites.empty());
    EXPECT_FALSE(screen->mButtonInfos[3].unlocked);
    // The button itself is made transparent because the calendar sprite is shown in its place.
    EXPECT_EQ(button(screen, 303)->getNormalTexture()->getFileName(), "/Tarrow/Textures/clear.png");
    // Waiting is worked out from the clock on entering and leaves the stored row as it was.
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 8"), "0");
    // Ordinal 3 uses the first calendar file (3 mod 3).
    EXPECT_EQ(std::string(screen->mCalendarSprites[0]->getName()), "gift3");

    Ostra::ScreenManager::mPrepList.clear();
    tap(screen, screen, 303);
    ASSERT_TRUE(pushQueued(Tarrow::ST_FULL_SCREEN_ALERT));
    EXPECT_EQ(queuedProperties(Tarrow::ST_FULL_SCREEN_ALERT).stringForKey("Text"),
              Calendar::alertText(TextManager::getString("DO_NOT_OPEN"), day(2031, 12, 24)));
    // The jiggle belongs to the sprite and not to the button, so its timer is kept in a map keyed
    // by sprite, apart from the timers that locked buttons use.
    EXPECT_FLOAT_EQ(screen->mSpriteJiggles[screen->mCalendarSprites[0]], TC::JIGGLE_DURATION);
    EXPECT_FALSE(screen->mDoorOpening);
}

TEST_F(LevelSelectTest, CalendarLevelOpensAsAGiftOnItsDay)
{
    exec("UPDATE LevelInfo SET StartDate = '2031-12-24' WHERE ID = 8");
    // One minute past the start is enough to open the level, and there is no end date to expire
    // it.
    Calendar::setTestClock(day(2031, 12, 24) + 60);
    RecordingLevelSelect* screen = openPack("LP_CAVERNS");
    ASSERT_NE(screen, nullptr);
    // Unlocked while the list was built, before any animation.
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 8"), "1");
    // The gift's sound is asked for while the list is built. The count is still one at the end of
    // the test, so unwrapping adds no second sound.
    EXPECT_EQ(screen->sounds, std::vector<int>{211});
    ASSERT_EQ(screen->mGiftSprites.size(), 1u);
    EXPECT_TRUE(screen->mButtonInfos[3].unlocked);
    auto* giftButton = dynamic_cast<Widget_PushButton*>(widget(screen, 303));
    ASSERT_NE(giftButton, nullptr);
    // The button is usable as far as the data goes but starts with no size and no caption, hidden
    // behind the gift until it grows.
    EXPECT_FLOAT_EQ(giftButton->getBaseSize().X, 0.0f);
    EXPECT_FLOAT_EQ(giftButton->getTextScale(), 0.0f);

    // 0.25 s after the transition has finished the gift opens, then fades
    // over 1 s while the button grows back to full size.
    screen->notifyTransitionPhaseChange(4);
    frames(10);
    // An index of -1 means that no gift has been opened yet. Ten frames are fewer than the quarter
    // second of delay needs.
    EXPECT_EQ(screen->mGiftIndex, -1);
    for (int i = 0; i < 240 && !screen->mGiftSprites.empty(); ++i) {
        frame();
    }
    EXPECT_TRUE(screen->mGiftSprites.empty());
    // The index ends at the number of gifts, here 1, once there is no further one to open.
    EXPECT_EQ(screen->mGiftIndex, 1);
    // The caption grows with the button, to level 0's text scale.
    EXPECT_NEAR(giftButton->getBaseSize().X, screen->mButtonFullSize.X, 1e-3f);
    EXPECT_NEAR(giftButton->getTextScale(), screen->mButtonTextScale, 1e-3f);
    EXPECT_GT(screen->mButtonFullSize.X, 0.0f);
    EXPECT_EQ(screen->sounds.size(), 1u);
}

// Calendar sprites without their "open" and a grow curve that cannot be
// read: a gift that cannot unwrap counts as opened at once, so the next one
// still opens, and both buttons grow as min(1, 1.5 t) to their full size.
TEST_F(LevelSelectTest, GiftsWithoutAnOpeningOrAGrowCurveStillOpenAndGrow)
{
    std::string const content = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/";
    for (char const* name : {"calendar_01", "calendar_02", "calendar_03"}) {
        std::string sprite = OstraTest::readWholeFile(content + "Sprites/" + name + ".sprite");
        size_t const open = sprite.find("<Animation name=\"open\"");
        // If the animation were not found, the erase below would have no valid start and the test
        // would no longer cover its case.
        ASSERT_NE(open, std::string::npos) << name;
        std::string const end = "</Animation>";
        // Removes everything from the opening tag through the closing tag. The length is the
        // position of the closing tag plus its own length, minus the start.
        sprite.erase(open, sprite.find(end, open) + end.size() - open);
        mDir.write(std::string("gift/Tarrow/Sprites/") + name + ".sprite", sprite);
    }
    mDir.write("gift/Tarrow/Curves/zero_to_one_with_bounce.xml", "not a curve");
    // Position 0 puts the altered files ahead of the real content, while files not found here
    // still come from the usual place. This has to happen before the screen opens and loads them.
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.file("gift"), 0);
    // Two gifts are due on the same day, so the test can see whether the first one holds up the
    // second.
    exec("UPDATE LevelInfo SET Type = 2, StartDate = '2031-12-24' WHERE ID IN (7, 8)");
    Calendar::setTestClock(day(2031, 12, 24) + 60);
    RecordingLevelSelect* screen = openPack("LP_CAVERNS");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->mGiftSprites.size(), 2u);
    // A curve that failed to load may be null or present without keys. Both have to lead to the
    // same fallback growth.
    EXPECT_TRUE(screen->mGrowCurve.get() == nullptr || screen->mGrowCurve->getKeyCount() == 0);
    std::vector<Widget*> const buttons = {widget(screen, 302), widget(screen, 303)};
    for (Widget* button : buttons) {
        ASSERT_NE(button, nullptr);
        EXPECT_FLOAT_EQ(button->getBaseSize().X, 0.0f);
    }

    screen->notifyTransitionPhaseChange(4);
    int const waited = 60;
    for (int i = 0; i < waited && screen->mGiftIndex != 2; ++i) {
        frame();
    }
    ASSERT_EQ(screen->mGiftIndex, 2) << "both gifts opened in one frame";
    // At t = 1/3 the fallback gives 1.5 x 1/3 = 0.5, so both buttons should be at half size,
    // within one percent of the full width.
    frames(19);  // a third of a second after they opened
    float const full = screen->mButtonFullSize.X;
    ASSERT_GT(full, 0.0f);
    for (Widget* button : buttons) {
        EXPECT_NEAR(button->getBaseSize().X, 0.5f * full, 0.01f * full);
    }
    for (int i = 0; i < 120 && !screen->mGiftSprites.empty(); ++i) {
        frame();
    }
    EXPECT_TRUE(screen->mGiftSprites.empty());
    for (Widget* button : buttons) {
        // By now 1.5 t has passed 1, and the minimum keeps the buttons from growing beyond their
        // full size.
        EXPECT_NEAR(button->getBaseSize().X, full, 1e-3f);
    }
}

// Expiry changes only what the screen shows. The button acts as locked and a tap brings up an
// alert, but the stored unlock is not taken back.
TEST_F(LevelSelectTest, ExpiredCalendarLevelShowsLockedButKeepsItsRow)
{
    exec("UPDATE LevelInfo SET Unlocked = 1, StartDate = '2031-12-01', EndDate = '2031-12-31' WHERE ID = 8");
    // The clock stands two days after the end date, while the row still says unlocked, so only the
    // date can lock the button.
    Calendar::setTestClock(day(2032, 1, 2));
    RecordingLevelSelect* screen = openPack("LP_CAVERNS");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->mButtonInfos[3].unlocked);
    EXPECT_TRUE(screen->mCalendarSprites.empty());
    EXPECT_TRUE(screen->mGiftSprites.empty());
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 8"), "1");
    Ostra::ScreenManager::mPrepList.clear();
    tap(screen, screen, 303);
    EXPECT_TRUE(pushQueued(Tarrow::ST_FULL_SCREEN_ALERT));
    EXPECT_FALSE(screen->mDoorOpening);
}

TEST_F(LevelSelectTest, TweetSequenceHidesTheShareButtonsAndBlocksInput)
{
    exec("UPDATE LevelInfo SET Stars = 3, Unlocked = 1 WHERE PackName = 'LP_ONE'");
    RecordingLevelSelect* screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    // All stars: the three share questions, in order.
    std::vector<int> asked;
    // Other messages are sent while the screen opens, so the log is reduced to the three share
    // questions before their order is compared.
    for (int id : mLog->ids) {
        if (id == 117 || id == 53 || id == 60) {
            asked.push_back(id);
        }
    }
    EXPECT_EQ(asked, (std::vector<int>{117, 53, 60}));
    // The later Twitter answer decides.
    send(118, props({{"isAvailable", 1}}));
    // Messages 118 and 54 both answer for Twitter and the second says no, which hides the button
    // that the first allowed. Message 61 answers for Facebook alone.
    send(54, props({{"isAvailable", 0}}));
    EXPECT_TRUE(screen->messageRx(message(61, props({{"isAvailable", 1}}))));
    EXPECT_FALSE(visible(screen, Screen_LevelSelect::kTwitterButton));
    EXPECT_TRUE(visible(screen, Screen_LevelSelect::kFacebookButton));

    clearLog();
    // The tap helper still reaches the button that has just been hidden, so the sequence can be
    // started here.
    tap(screen, screen, Screen_LevelSelect::kTwitterButton);
    EXPECT_TRUE(screen->mShareBusy);
    EXPECT_TRUE(Tarrow::GameSettings::isTakingScreenShot);
    EXPECT_FALSE(widget(screen, Screen_LevelSelect::kBackButton)->isEnabled());
    EXPECT_EQ(sent(34), 1);
    // The level is unlocked, so only the running share sequence can keep the door shut.
    tap(screen, screen, 300);
    EXPECT_FALSE(screen->mDoorOpening);
    frames(70);
    EXPECT_EQ(sent(59), 1);
    EXPECT_NE(lastSent(59).stringForKey("message").find("#tarrowhunt"), std::string::npos);
    // During the screenshot the share buttons are hidden through their alpha and not their
    // visibility. The answers about availability therefore stay intact, and the colours only need
    // to be put back afterwards.
    EXPECT_EQ(button(screen, Screen_LevelSelect::kFacebookButton)->getColor().A, 0);
    frames(70);
    EXPECT_FALSE(screen->mShareBusy);
    EXPECT_TRUE(widget(screen, Screen_LevelSelect::kBackButton)->isEnabled());
    EXPECT_EQ(lastSent(33).intForKey("ScreenName"), int(Tarrow::ST_LEVEL_SELECT));
    EXPECT_EQ(button(screen, Screen_LevelSelect::kFacebookButton)->getColor().A, 255);
    // The text colour is set back from the copy the screen keeps in mShareTextColour.
    EXPECT_EQ(button(screen, Screen_LevelSelect::kFacebookButton)->getTextColor().R, screen->mShareTextColour.R);
}

// Posting is a chain of questions: a tap asks about the network (29, answered by 30), a connection
// asks about the login (64, answered by 63), and a login sends the post (67). Each answer decides
// whether the next step is taken.
TEST_F(LevelSelectTest, FacebookPostNeedsTheNetworkAndALogin)
{
    RecordingLevelSelect* screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    // Nobody has tapped yet, so this network answer belongs to some other receiver and is refused.
    EXPECT_FALSE(screen->messageRx(message(30, props({{"IsConnected", 1}}))));
    clearLog();
    tap(screen, screen, Screen_LevelSelect::kFacebookButton);
    EXPECT_EQ(sent(29), 1);
    Ostra::ScreenManager::mPrepList.clear();
    EXPECT_TRUE(screen->messageRx(message(30, props({{"IsConnected", 0}}))));
    ASSERT_TRUE(pushQueued(Tarrow::ST_DIALOGUE));
    EXPECT_EQ(queuedProperties(Tarrow::ST_DIALOGUE).intForKey("ID"), 6);
    EXPECT_EQ(screen->sounds, std::vector<int>{12});

    // The failed attempt has ended in the dialogue, so a new tap starts the chain again from the
    // network question.
    tap(screen, screen, Screen_LevelSelect::kFacebookButton);
    EXPECT_TRUE(screen->messageRx(message(30, props({{"IsConnected", 1}}))));
    EXPECT_EQ(sent(64), 1);
    // The answer is taken but nothing is posted. The screen goes on listening, so a later answer
    // that reports a login still leads to the post.
    EXPECT_TRUE(screen->messageRx(message(63, props({{"isLoggedIn", 0}}))));
    EXPECT_EQ(sent(67), 0);
    EXPECT_TRUE(screen->messageRx(message(63, props({{"isLoggedIn", 1}}))));
    EXPECT_EQ(lastSent(67).stringForKey("message"), "I earned every star of Warm Springs!");
    EXPECT_EQ(lastSent(67).intForKey("capture_screen"), 1);
}

// Of the shell's messages the list answer (4) is taken and needs nothing;
// every other id up to 29, and ids the screen does not know, are left for
// other receivers and change nothing.
TEST_F(LevelSelectTest, UnknownAndEarlyMessagesAreNotTaken)
{
    RecordingLevelSelect* screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    Widget* twitter = screen->mWidgetManager->getWidget(Screen_LevelSelect::kTwitterButton);
    Widget* facebook = screen->mWidgetManager->getWidget(Screen_LevelSelect::kFacebookButton);
    ASSERT_TRUE(twitter && facebook);
    bool const twitterShown = twitter->isVisible();
    bool const facebookShown = facebook->isVisible();
    clearLog();
    std::vector<int> ids;
    for (int id = 0; id <= 29; ++id) {
        ids.push_back(id);
    }
    // Several of these lie right beside ids the screen does handle, such as 30, 54, 61 and 118,
    // and would catch a range that is one too wide.
    for (int id : {31, 55, 62, 100, 117, 119}) {
        ids.push_back(id);
    }
    // Every property says yes, so an id taken by mistake would have something to act on and show
    // up in the checks below.
    PropertyList const anything = props({{"isAvailable", 1}, {"IsConnected", 1}, {"isLoggedIn", 1}});
    for (int id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(screen->messageRx(message(id, anything)), id == 4);
    }
    EXPECT_TRUE(mLog->ids.empty());
    EXPECT_EQ(twitter->isVisible(), twitterShown);
    EXPECT_EQ(facebook->isVisible(), facebookShown);
    EXPECT_TRUE(Ostra::ScreenManager::mPrepList.empty());
    EXPECT_TRUE(screen->sounds.empty());
}

// Every live burst particle is pulled by 32 along y after each step, so the
// next step moves it by 32 x dt x dt further down the screen; a free slot is
// left alone.
TEST_F(LevelSelectTest, BurstParticlesArePulledAlongYEveryFrame)
{
    RecordingLevelSelect* screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->mParticles, nullptr);
    ParticleSet& particles = *screen->mParticles;
    // Clears all slots first, so there is room for both test particles and no others are being
    // moved.
    for (int i = 0; i < int(particles.mParticles.size()); ++i) {
        particles.removeParticle(i);
    }
    Vector2 const at(100.0f, 200.0f);
    int live = -1;
    ASSERT_TRUE(particles.addParticle(1.0f, at, at, 0.0f, Vector2(4, 4), Vector2::Zero, Vector2::Zero, 10.0f, 0.0f,
                                      0, live));
    int freed = -1;
    ASSERT_TRUE(particles.addParticle(1.0f, at, at, 0.0f, Vector2(4, 4), Vector2::Zero, Vector2::Zero, 10.0f, 0.0f,
                                      0, freed));
    // The slot's index is kept after the removal so that its force can be read below.
    particles.removeParticle(freed);
    float const dt = 0.05f;
    // The step is made with the force still at zero and the pull is set only after it, so this
    // first update leaves the position alone.
    screen->update(dt, true);
    EXPECT_FLOAT_EQ(particles.mParticles[size_t(live)].mForce.Y, 32.0f);
    EXPECT_FLOAT_EQ(particles.mParticles[size_t(live)].mForce.X, 0.0f);
    EXPECT_FLOAT_EQ(particles.mParticles[size_t(live)].mPosition.Y, at.Y) << "at rest, not yet pulled";
    EXPECT_EQ(particles.mParticles[size_t(freed)].mForce, Vector2::Zero);
    screen->update(dt, true);
    // 32 x 0.05 x 0.05 = 0.08, the distance covered in the one step that had the pull.
    EXPECT_NEAR(particles.mParticles[size_t(live)].mPosition.Y - at.Y, 32.0f * dt * dt, 1e-4f);
    EXPECT_FLOAT_EQ(particles.mParticles[size_t(live)].mPosition.X, at.X);
    EXPECT_FLOAT_EQ(particles.mParticles[size_t(live)].mForce.Y, 32.0f) << "the step used the pull; it is set again";
}

// The level buttons (widget layers 2 and 3) are drawn a second time after the
// tube's own pass, so they come in front of the door and its frame; other
// layers are drawn once, and layer 0 draws nothing.
TEST_F(LevelSelectTest, LayersTwoAndThreeAreDrawnAgainOverTheDoor)
{
    // A probe that counts its draw calls and draws nothing. There is one for each layer from 0 to
    // 5.
    struct Counting : Widget {
        Counting(int id, int layer)
            : Widget(id, Ostra::WT_LABEL, Vector2(100, 100), Vector2(20, 20), Ostra::WO_PORTRAIT_UP, layer)
        {
        }
        void draw(SpriteBatch*) override { ++draws; }
        int draws = 0;
    };
    RecordingLevelSelect* screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    std::vector<Counting*> probes;
    for (int layer = 0; layer <= 5; ++layer) {
        probes.push_back(new Counting(9000 + layer, layer));
        screen->mWidgetManager->addWidget(probes.back(), 1);
    }
    screen->draw(0);
    for (Counting* probe : probes) {
        EXPECT_EQ(probe->draws, 0) << probe->getLayer();
    }
    screen->draw(1);
    for (Counting* probe : probes) {
        int const layer = probe->getLayer();
        // The counts are not reset between the two calls, but the first added nothing, so these
        // are the draws of layer 1 alone.
        EXPECT_EQ(probe->draws, layer == 2 || layer == 3 ? 2 : 1) << layer;
    }
}

// A locked level wears the locked holder's look with a grey pressed tint and
// no number; a tap squeezes it one way and the other for half a second and
// leaves it as it was.
TEST_F(LevelSelectTest, LockedLevelsLookLockedAndJiggleForHalfASecond)
{
    RecordingLevelSelect* screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->mButtonInfos[2].unlocked);
    Widget_PushButton* locked = button(screen, 302);
    Widget_PushButton* holder = button(screen, 604);
    ASSERT_TRUE(locked && holder);
    // Compares the pointers: the locked button shares the holder's texture and does not have one
    // of its own that looks the same.
    EXPECT_EQ(locked->getNormalTexture().get(), holder->getNormalTexture().get());
    EXPECT_EQ(locked->getHilightColor(), Color(150, 150, 150, 255));
    EXPECT_NE(button(screen, 300)->getHilightColor(), Color(150, 150, 150, 255));
    EXPECT_EQ(locked->getText(), "");

    tap(screen, screen, 302);
    float most = 0.0f;
    // A power of two adds up without rounding, so the end of the half second falls in a known
    // frame: 31 steps make 0.484 s and 33 make 0.516 s.
    float const dt = 1.0f / 64.0f;
    for (int i = 0; i < 31; ++i) {  // up to 0.484 s
        frame(dt);
        Vector2 const scale = locked->getLocalScale();
        // The two scales add up to 2: at 1.05 across, the button is 0.95 high.
        EXPECT_NEAR(scale.X - 1.0f, 1.0f - scale.Y, 1e-5f) << "wider by what it loses in height";
        most = std::max(most, std::fabs(scale.X - 1.0f));
    }
    EXPECT_GT(most, 0.01f) << "it jiggles";
    frames(2, dt);
    // An exact comparison: the scale is set back to one at the end, not left at the last small
    // swing.
    EXPECT_EQ(locked->getLocalScale(), Vector2(1.0f, 1.0f)) << "and is still after 0.5 s";
}

// The back button leaves once for the world select; the back key is heard
// even while the tweet sequence blocks the widgets.
TEST_F(LevelSelectTest, TheBackButtonLeavesOnceAndTheBackKeyWorksMidTweet)
{
    RecordingLevelSelect* screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    Ostra::ScreenManager::mPrepList.clear();
    tap(screen, screen, Screen_LevelSelect::kBackButton);
    tap(screen, screen, Screen_LevelSelect::kBackButton);
    // Counts every queued push of the world select, since a second one would be the sign of
    // leaving twice.
    auto worlds = [] {
        int count = 0;
        for (unsigned each : queuedPushes()) {
            count += each == Tarrow::ST_WORLD_SELECT ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(worlds(), 1);

    // The rows are changed before the screen is opened again, because the share questions depend
    // on the stars read at that time.
    exec("UPDATE LevelInfo SET Stars = 3, Unlocked = 1 WHERE PackName = 'LP_ONE'");
    ScreenManager::popScreen(true);
    ScreenManager::commitScreenChanges();
    frame();
    screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    send(118, props({{"isAvailable", 1}}));
    tap(screen, screen, Screen_LevelSelect::kTwitterButton);
    ASSERT_TRUE(screen->mShareBusy);
    Ostra::ScreenManager::mPrepList.clear();
    tap(screen, screen, Screen_LevelSelect::kBackButton);
    EXPECT_EQ(worlds(), 0) << "the button is blocked";
    screen->backKeyPressed();
    EXPECT_EQ(worlds(), 1) << "the key is not";
}

// A layout that cannot be read leaves the screen without level buttons and
// without its door; the back key still leaves.
TEST_F(LevelSelectTest, WithoutItsLayoutThereAreNoButtonsButTheBackKeyLeaves)
{
    mDir.write("Tarrow/Data/SN_LevelSelect.xml", "not a layout");
    // As this path is searched first, the unreadable layout hides the real one. It has to be added
    // before the screen opens.
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 0);
    RecordingLevelSelect* screen = openPack("LP_ONE");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->mLayoutLoaded);
    EXPECT_TRUE(screen->mButtonInfos.empty());
    EXPECT_EQ(widget(screen, 300), nullptr);
    EXPECT_EQ(screen->mDoor, nullptr) << "the tube is not finished";
    // Runs some updates to show that the screen gets by without a door or buttons before the back
    // key is tried.
    frames(5);
    Ostra::ScreenManager::mPrepList.clear();
    screen->backKeyPressed();
    EXPECT_TRUE(pushQueued(Tarrow::ST_WORLD_SELECT));
}

}  // namespace
