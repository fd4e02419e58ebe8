// The overlay above every screen: the notice queue (order, one at a time,
// preemption, the way out played backwards), fingers on a notice, the busy
// indicator, the subtitle line (timing, speaker colours, placement above the
// banner, waiting behind a notice) and the voice-pack download notice, with
// its hooks in the screen manager, the achievement manager and the sound manager.
#include "game/screens/Notifications.h"

#include "../../Ostra/Graphics/GLTestFixture.h"
#include "DeferredFileSource.h"
#include "MenuScreenFixture.h"
#include "TestSupport.h"
#include "game/progress/GameSettings.h"
#include "game/screens/LabelTextHelpers.h"
#include "game/screens/ScreenSettings.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/LinearCurve.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

std::string withoutSpaces(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
    return text;
}

using namespace Ostra;
using Tarrow::Notification;
using Tarrow::NotificationSingleton;

// One label 300 x 60 with its centre at (160, 40).
char const* const kNoticeLayout = R"(<Widgets>
  <Widget type="WT_LABEL" id="1" pos="0 0 160 40" size="0 0 300 60" font="normal" textNT=""/>
</Widgets>)";

SharedPtr<Curve> line(float fromTime, float fromValue, float toTime, float toValue)
{
    SharedPtr<Curve> curve(new LinearCurve());
    curve->addCurveKey(CurveKey(fromTime, fromValue));
    curve->addCurveKey(CurveKey(toTime, toValue));
    curve->computeTangents();
    return curve;
}

// Answers the banner question (106) with a fixed height, as the shell does.
class BannerShell : public MessageReceiver {
public:
    explicit BannerShell(int height) : MessageReceiver(16), mHeight(height) {}
    bool messageRx(Message const& message) override
    {
        if (message.mID != 106) {
            return false;
        }
        Message answer(16, 107);
        answer.mProperties.setValueForKey("height", Property(mHeight));
        BroadcastManager::getInstancePtr()->messageTx(answer);
        return true;
    }
    int mHeight;
};

class NotificationsTest : public MenuTest::MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        mNoticeDir.write("/NoticeTest/SN_Notice.xml", kNoticeLayout);
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mNoticeDir.path() + "", 2);
        mSavedSubtitles = Tarrow::GameSettings::subtitlesOn;
        Tarrow::GameSettings::subtitlesOn = true;
        NotificationSingleton::resetForTests();
        overlay = NotificationSingleton::getInstancePtr();
    }

    void TearDown() override
    {
        NotificationSingleton::resetForTests();
        AchievementManager::getInstancePtr()->setNoticeCallback(SharedPtr<Callback>());
        Tarrow::GameSettings::subtitlesOn = mSavedSubtitles;
        MenuScreenTest::TearDown();
    }

    // A notice whose way in moves it up from one height below its rest over
    // `inLength` seconds of its clock, at clock rate `speed`, with no way out.
    Notification* makeNotice(float inLength = 1.0f, float speed = 2.0f)
    {
        auto* notice = new Notification();
        notice->buildUI("/NoticeTest/SN_Notice.xml");
        EXPECT_NE(notice->mLabel, nullptr);
        notice->mSpeed = speed;
        notice->mInBehavior.yOffsetCurve = line(0.0f, 1.0f, inLength, 0.0f);
        notice->mInBehavior.restPos = Vector2(0, 0);
        notice->mInBehavior.baseScale = Vector2(1, 1);
        notice->mInBehavior.bgColor = Color(0, 0, 0, 200);
        notice->mInBehavior.textColor = Color(255, 255, 255, 255);
        notice->mInBehavior.calcTransitionLength();
        return notice;
    }

    void step(float dt = 1.0f / 60.0f) { overlay->update(&dt); }

    // Frames until no notice is current (at most `limit`); their number.
    int framesUntilIdle(int limit = 1000)
    {
        for (int i = 1; i <= limit; ++i) {
            step();
            if (!overlay->mCurrent) {
                return i;
            }
        }
        return -1;
    }

    Widget_Label* subtitleLabel() { return static_cast<Widget_Label*>(overlay->mSubtitleWidgets->getWidget(0)); }

public:
    void countVoiceFrame(void*) { ++*mVoiceFrames; }

protected:
    int* mVoiceFrames = nullptr;
    NotificationSingleton* overlay = nullptr;
    OstraTest::TempDir mNoticeDir;
    bool mSavedSubtitles = true;
};

TEST_F(NotificationsTest, QueuedNoticesShowOneAtATimeLargestNumberFirstEachInHoldOut)
{
    ASSERT_TRUE(overlay->addNotification("standard", makeNotice()));
    Notification* other = makeNotice();
    EXPECT_FALSE(overlay->addNotification("standard", other));  // the name is taken; the caller keeps it
    delete other;

    overlay->notify("seven", "standard", 0.5f, 7);
    overlay->notify("three", "standard", 0.5f, 3);
    overlay->notify("five", "standard", 0.5f, 5);
    overlay->notify("five again", "standard", 0.5f, 5);

    Notification* notice = overlay->mNotifications["standard"];
    std::vector<std::string> shown;
    std::vector<int> states;  // of the first notice, as they change
    bool fourthQueued = false;
    for (int i = 0; i < 2000 && (overlay->mCurrent || !overlay->mQueue.empty()); ++i) {
        step();
        if (overlay->mCurrent && (shown.empty() || shown.back() != notice->mLabel->getText())) {
            shown.push_back(notice->mLabel->getText());
        }
        if (shown.size() == 1 && (states.empty() || states.back() != notice->mState)) {
            states.push_back(notice->mState);
        }
        if (!fourthQueued && notice->mState == Notification::NS_HOLD) {
            // A larger number preempts nothing: it waits, then leaves the queue before the smaller ones.
            overlay->notify("nine", "standard", 0.5f, 9);
            fourthQueued = true;
            step();
            EXPECT_EQ(notice->mLabel->getText(), "seven") << "a notice queued while one holds waits";
        }
    }
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2), (std::vector<std::string>{"seven", "nine"}));
    // Equal numbers leave in heap order, not necessarily as queued.
    EXPECT_EQ(std::set<std::string>(shown.begin() + 2, shown.begin() + 4), (std::set<std::string>{"five", "five again"}));
    EXPECT_EQ(shown.back(), "three");
    // One notice object shows them all; its "done" lasts no longer than the
    // update that starts the next text.
    EXPECT_EQ(states, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(overlay->mCurrentPriority, NotificationSingleton::kIdlePriority);
}

TEST_F(NotificationsTest, WithoutAWayOutTheWayInPlaysBackwardsAtTheClockRate)
{
    overlay->addNotification("standard", makeNotice(1.0f, 2.0f));
    Notification* notice = overlay->mNotifications["standard"];
    overlay->notify("hello", "standard", 0.0f, 0);
    int inFrames = 0;
    int outFrames = 0;
    float lowest = 0.0f;
    for (int i = 0; i < 500 && (overlay->mCurrent || !overlay->mQueue.empty()); ++i) {
        step();
        if (notice->mState == Notification::NS_IN) {
            ++inFrames;
        }
        if (notice->mState == Notification::NS_OUT) {
            ++outFrames;
            lowest = std::max(lowest, overlay->mNotifications["standard"]->widgets().getSceneGraph().getRoot()
                                          ->getLocalPosition().Y);
        }
    }
    // One second of curve at clock rate 2: half a second each way.
    EXPECT_NEAR(inFrames, 30, 2);
    EXPECT_NEAR(outFrames, 30, 2);
    EXPECT_GT(lowest, 50.0f);  // it went back down towards one height (60) below rest
}

TEST_F(NotificationsTest, ALowerNumberSendsTheNoticeOnScreenOutAtOnce)
{
    overlay->addNotification("standard", makeNotice());
    Notification* notice = overlay->mNotifications["standard"];
    overlay->notify("held", "standard", -1.0f, 0);  // holds until preempted
    for (int i = 0; i < 120; ++i) {
        step();
    }
    ASSERT_EQ(notice->mState, Notification::NS_HOLD);

    // An equal or larger number waits.
    overlay->notify("later", "standard", 1.0f, 0);
    EXPECT_EQ(notice->mState, Notification::NS_HOLD);

    overlay->notify("urgent", "standard", 1.0f, -1);
    EXPECT_EQ(notice->mState, Notification::NS_OUT);
    EXPECT_FLOAT_EQ(notice->mTime, notice->mInBehavior.length);
    int leaving = 0;
    while (notice->mLabel->getText() == "held" && leaving < 500) {
        step();
        ++leaving;
    }
    EXPECT_GT(leaving, 20);  // the old one plays its way out first
    // The urgent one sent the held one out, but the queue still hands out the larger number first.
    EXPECT_EQ(notice->mLabel->getText(), "later");
    EXPECT_EQ(overlay->mCurrentPriority, 0);
    while (notice->mLabel->getText() == "later" && leaving < 1000) {
        step();
        ++leaving;
    }
    EXPECT_EQ(notice->mLabel->getText(), "urgent");
    EXPECT_EQ(overlay->mCurrentPriority, -1);
}

TEST_F(NotificationsTest, UnknownNamesAreDroppedAndClearingDropsTheCurrentNotice)
{
    overlay->notify("lost", "nobody", 1.0f, 0);
    step();
    EXPECT_EQ(overlay->mCurrent, nullptr);
    EXPECT_TRUE(overlay->mQueue.empty());

    // A layout of two widgets gives no label, and neither does a lone widget
    // that is no label (it cannot take the text): the notice never shows.
    struct Layout {
        char const* name;
        char const* xml;
    } const layouts[] = {
        {"two", R"(<Widgets>
  <Widget type="WT_LABEL" id="1" pos="0 0 10 10" size="0 0 10 10"/>
  <Widget type="WT_LABEL" id="2" pos="0 0 30 10" size="0 0 10 10"/>
</Widgets>)"},
        {"button", R"(<Widgets>
  <Widget type="WT_PUSH_BUTTON" id="1" pos="0 0 10 10" size="0 0 10 10"/>
</Widgets>)"},
    };
    for (Layout const& layout : layouts) {
        mNoticeDir.write(std::string("/NoticeTest/SN_") + layout.name + ".xml", layout.xml);
        auto* notice = new Notification();
        notice->buildUI(std::string("/NoticeTest/SN_") + layout.name + ".xml");
        EXPECT_EQ(notice->mLabel, nullptr) << layout.name;
        overlay->addNotification(layout.name, notice);
        overlay->notify("x", layout.name, 1.0f, 0);
        step();
        EXPECT_EQ(notice->mState, Notification::NS_DONE) << layout.name;
        step();
        EXPECT_EQ(overlay->mCurrent, nullptr) << layout.name;
    }

    // A notice deleted while its layout is on its way: the layout lands in
    // its orphaned widgets, which then go (ASan tells a use after free or a leak).
    {
        OstraTest::DeferredFileSource late(mNoticeDir.path());
        FileManager::getInstancePtr()->addFileHandler(0, &late);
        auto* early = new Notification();
        early->buildUI("/NoticeTest/SN_Notice.xml");
        early->buildUI("/NoticeTest/SN_Notice.xml");  // the widget loader reads it once
        EXPECT_EQ(late.pending(), 1u);
        delete early;
        EXPECT_GE(late.pumpAll(), 1);
        FileManager::getInstancePtr()->removeFileHandler(&late);
    }

    overlay->addNotification("standard", makeNotice());
    overlay->notify("a", "standard", 1.0f, 0);
    overlay->notify("b", "standard", 1.0f, 0);
    step();
    ASSERT_NE(overlay->mCurrent, nullptr);
    overlay->clearNotifications();
    EXPECT_EQ(overlay->mCurrent, nullptr);
    EXPECT_EQ(overlay->mCurrentName, "");
    EXPECT_EQ(overlay->mCurrentPriority, NotificationSingleton::kIdlePriority);
    EXPECT_TRUE(overlay->mQueue.empty());
    EXPECT_TRUE(overlay->mNotifications.empty());
    step();  // nothing left to touch the deleted notice
}

TEST_F(NotificationsTest, AFingerOnTheNoticeIsKeptFromTheScreensOthersPass)
{
    overlay->addNotification("standard", makeNotice());
    overlay->notify("tap me", "standard", -1.0f, 0);
    for (int i = 0; i < 60; ++i) {
        step();
    }
    ScreenManager::TouchResponderParameters on{0, Vector2(160, 40), Vector2(0, 0), 1, false};
    overlay->touchFirstResponder(&on);
    EXPECT_TRUE(on.consumed);
    ScreenManager::TouchResponderParameters moved{1, Vector2(170, 40), Vector2(160, 40), 1, false};
    overlay->touchFirstResponder(&moved);
    EXPECT_FALSE(moved.consumed);
    ScreenManager::TouchResponderParameters up{2, Vector2(170, 40), Vector2(0, 0), 1, false};
    overlay->touchFirstResponder(&up);
    EXPECT_FALSE(up.consumed);

    ScreenManager::TouchResponderParameters off{0, Vector2(160, 300), Vector2(0, 0), 2, false};
    overlay->touchFirstResponder(&off);
    EXPECT_FALSE(off.consumed);
}

TEST_F(NotificationsTest, BusyIndicatorSlidesSpinsGivesUpAndHides)
{
    Vector2 const shown = overlay->mBusyShownPos;
    Vector2 const hidden = overlay->mBusyHiddenPos;
    EXPECT_EQ(shown, Vector2(320 - 13, 13));  // c = 16, d = 13 on a 320-wide screen
    EXPECT_EQ(hidden, Vector2(320 - 13 + 32, 13));
    EXPECT_EQ(overlay->mBusyPos, hidden);
    EXPECT_EQ(overlay->mBusySize, Vector2(16, 16));

    overlay->setShowBusy(true);
    step(0.25f);
    EXPECT_NEAR(overlay->mBusyPos.X, hidden.X + (shown.X - hidden.X) * 0.2f, 1e-4);
    EXPECT_NEAR(overlay->mBusyAngle, 0.5f * 3.14159265f, 1e-4);
    EXPECT_FLOAT_EQ(overlay->mBusyTimer, 0.05f);  // long frames count 0.05 s
    step(0.75f);
    EXPECT_NEAR(overlay->mBusyAngle, 0.0f, 1e-4);  // once round in a second

    // The shell never clears it: it gives up after a minute of (capped) time.
    int frames = 0;
    while (overlay->mShowBusy && frames < 5000) {
        step(0.05f);
        ++frames;
    }
    EXPECT_FALSE(overlay->mShowBusy);
    EXPECT_NEAR(frames, 1200, 2);

    // Cleared by the shell: it stays for half a second, then slides away, and
    // is no longer drawn two seconds after the clear.
    overlay->setShowBusy(true);
    for (int i = 0; i < 40; ++i) {
        step(0.05f);
    }
    overlay->setShowBusy(false);
    Vector2 const atClear = overlay->mBusyPos;
    for (int i = 0; i < 9; ++i) {
        step(0.05f);
    }
    EXPECT_EQ(overlay->mBusyPos, atClear);
    step(0.05f);
    step(0.05f);
    EXPECT_GT(overlay->mBusyPos.X, atClear.X);
    EXPECT_TRUE(overlay->isBusyIndicatorDrawn());
    for (int i = 0; i < 30; ++i) {
        step(0.05f);
    }
    EXPECT_FALSE(overlay->isBusyIndicatorDrawn());
}

TEST_F(NotificationsTest, SubtitleLinesLastMostOfTheirSoundAndTakeTheSpeakersColour)
{
    struct Case {
        float seconds;
        float expected;
    };
    for (Case c : {Case{3.0f, 2.85f}, Case{1.0f, 2.0f}}) {
        SubtitlePlayedParameters played{"vo_level_intro_01", c.seconds};
        overlay->subtitleCallback(&played);
        EXPECT_NEAR(overlay->mSubtitleTimer, c.expected, 1e-5) << c.seconds;
        EXPECT_FALSE(overlay->mSubtitleDone);
        EXPECT_TRUE(subtitleLabel()->isVisible());
    }

    EXPECT_EQ(overlay->speakerColor("Vexmundt"), Color(116, 34, 179, 255));
    EXPECT_EQ(overlay->speakerColor("Major Brassard"), Color(6, 125, 84, 255));
    EXPECT_EQ(overlay->speakerColor("Rolf"), Color(40, 98, 119, 255));
    EXPECT_EQ(overlay->speakerColor("rolf"), Color::White);
    EXPECT_EQ(overlay->speakerColor(""), Color::White);

    // The line fades in, holds, fades out over its last quarter second and ends.
    overlay->showSubtitle("Hello there", 2.5f, Color(40, 98, 119, 255));
    for (int i = 0; i < 60; ++i) {
        step();
    }
    EXPECT_FLOAT_EQ(overlay->mSubtitleBGAlpha, 0.4f);
    EXPECT_FLOAT_EQ(overlay->mSubtitleTextAlpha, 1.0f);
    EXPECT_EQ(subtitleLabel()->getTextColor(), Color(40, 98, 119, 255));
    int frames = 0;
    while (!overlay->mSubtitleDone && frames < 500) {
        step();
        ++frames;
    }
    EXPECT_NEAR(frames, 90, 2);
    EXPECT_FALSE(subtitleLabel()->isVisible());

    // Switched off: nothing shows.
    Tarrow::GameSettings::subtitlesOn = false;
    overlay->showSubtitle("Quiet", 3.0f, Color::White);
    EXPECT_TRUE(overlay->mSubtitleDone);
    EXPECT_FALSE(subtitleLabel()->isVisible());
}

TEST_F(NotificationsTest, SubtitleSitsAtTheBottomOrAboveTheBanner)
{
    BitmapFont* font = FontManager::getInstancePtr()->getFont("outlined");
    if (!font) {
        // The game's outlined face comes with the shared fonts; the normal face stands in.
        FontManager::getInstancePtr()->addFont("outlined", "/Tarrow/Fonts/normal.xml");
        font = FontManager::getInstancePtr()->getFont("outlined");
    }
    ASSERT_NE(font, nullptr);
    std::string const text = "Short";
    float const th = font->measureString(text, 1.0f).Y;
    ASSERT_GT(th, 0.0f);

    overlay->showSubtitle(text, 3.0f, Color::White);
    float const scale = 0.4f;
    EXPECT_NEAR(subtitleLabel()->getLocalPosition().Y, 480 - (scale * th + 20) / 2, 1e-3);
    EXPECT_NEAR(subtitleLabel()->getLocalPosition().X, 160, 1e-3);

    BannerShell shell(50);
    overlay->mSubtitleText = text;
    step();
    EXPECT_EQ(overlay->mAdHeight, 50);
    EXPECT_NEAR(subtitleLabel()->getLocalPosition().Y, 480 - 0.5f * (50 + scale * th) - 50, 1e-3);
}

// A line is wrapped at 0.4 of the view's scale to nearly the screen's width,
// and its box is as high as the wrapped lines at that scale, plus 20. The
// outlined faces are made large enough that the line, as the label draws it
// (narrowed to its paddings where it is full), stands at least 14 points high
// on the 320-point view, 16 in the Chinese, Japanese and Korean faces, whose
// strokes blur together below that.
TEST_F(NotificationsTest, SubtitleLinesStandReadablyHighInEveryLanguagesFace)
{
    struct Case {
        Ostra::Language language;
        float lowest;
    };
    Case const cases[] = {
        {Ostra::LANGUAGE_ENGLISH_NTSC, 14.0f},      {Ostra::LANGUAGE_RUSSIAN, 14.0f},
        {Ostra::LANGUAGE_JAPANESE, 16.0f},          {Ostra::LANGUAGE_KOREAN, 16.0f},
        {Ostra::LANGUAGE_CHINESE_SIMPLIFIED, 16.0f}, {Ostra::LANGUAGE_CHINESE_TRADITIONAL, 16.0f},
    };
    Ostra::Language const saved = TextManager::mCurrentLanguage;
    for (Case const& c : cases) {
        SCOPED_TRACE(TextManager::languageToString(c.language));
        TextManager::mCurrentLanguage = c.language;
        Tarrow::GameSettings::loadGameFonts(c.language);
        BitmapFont* font = FontManager::getInstancePtr()->getFont("outlined");
        ASSERT_NE(font, nullptr);
        ASSERT_GT(font->mLineHeight, 0.0f);

        std::string const line = "A line of the story, long enough to need a second line on the screen";
        overlay->showSubtitle(line, 3.0f, Color::White);
        EXPECT_EQ(subtitleLabel()->getText(), font->wrapString(line, 0.4f, 0.99f * 320));
        EXPECT_GE(font->mLineHeight * subtitleLabel()->getTextScale(), c.lowest - 1e-3f);
        float const textHeight = font->measureString(subtitleLabel()->getText(), 1.0f).Y;
        EXPECT_GE(textHeight, 2 * font->mLineHeight);  // wrapped, at this size, onto two lines or more
        EXPECT_NEAR(subtitleLabel()->getBaseSize().Y, 0.4f * textHeight + 20, 1e-3);
    }
    TextManager::mCurrentLanguage = saved;
    Tarrow::GameSettings::loadGameFonts(saved);
}

TEST_F(NotificationsTest, ASubtitleWaitsBehindANoticeAndHoldsQueuedNoticesBack)
{
    overlay->addNotification("standard", makeNotice());

    // A line on screen holds queued notices back until it has run out.
    overlay->showSubtitle("First line", 2.0f, Color::White);
    overlay->notify("waiting", "standard", 0.5f, 0);
    for (int i = 0; i < 60; ++i) {
        step();
    }
    EXPECT_EQ(overlay->mCurrent, nullptr);
    for (int i = 0; i < 70 && !overlay->mCurrent; ++i) {
        step();
    }
    ASSERT_NE(overlay->mCurrent, nullptr);

    // A line arriving while a notice shows waits hidden until the notice has gone.
    overlay->showSubtitle("Second line", 5.0f, Color::White);
    EXPECT_TRUE(overlay->mSubtitlePending);
    EXPECT_FALSE(subtitleLabel()->isVisible());
    framesUntilIdle();
    step();
    EXPECT_FALSE(overlay->mSubtitlePending);
    EXPECT_TRUE(subtitleLabel()->isVisible());
    EXPECT_GT(overlay->mSubtitleTimer, 1.0f);  // with whatever time it had left

    // One whose time runs out behind the notice is never shown.
    for (int i = 0; i < 1000 && !overlay->mSubtitleDone; ++i) {
        step();
    }
    overlay->notify("long", "standard", 5.0f, 0);
    step();
    ASSERT_NE(overlay->mCurrent, nullptr);
    overlay->showSubtitle("Too late", 0.5f, Color::White);
    for (int i = 0; i < 600 && (overlay->mCurrent || overlay->mSubtitlePending); ++i) {
        step();
        EXPECT_FALSE(subtitleLabel()->isVisible());
    }
    step();
    EXPECT_FALSE(subtitleLabel()->isVisible());

    // A line waiting behind a notice while the level is paused (its line is
    // then held off the screen and holds no notice back): the update that
    // starts the last queued notice empties the queue, and shows the line.
    overlay->notify("first", "standard", 0.5f, 0);
    step();
    ASSERT_NE(overlay->mCurrent, nullptr);
    overlay->showSubtitle("Held line", 20.0f, Color::White);
    ASSERT_TRUE(overlay->mSubtitlePending);
    overlay->mSubtitleDone = true;  // what the level's pause does to a line
    overlay->notify("second", "standard", 0.5f, 0);
    Notification* notice = overlay->mNotifications["standard"];
    for (int i = 0; i < 600 && notice->mLabel->getText() != "second"; ++i) {
        EXPECT_FALSE(subtitleLabel()->isVisible());
        step();
    }
    ASSERT_EQ(notice->mLabel->getText(), "second");
    EXPECT_NE(overlay->mCurrent, nullptr);
    EXPECT_TRUE(overlay->mQueue.empty());
    EXPECT_FALSE(overlay->mSubtitlePending);
    EXPECT_TRUE(subtitleLabel()->isVisible()) << "shown in the update that started the notice";
}

TEST_F(NotificationsTest, DownloadNoticeShowsProgressThenItsOutcomeForAboutASecond)
{
    overlay->showVODownloadProgress();
    EXPECT_TRUE(overlay->mVOLabel->isVisible());
    EXPECT_NE(overlay->mVOLabel->getText().find("English"), std::string::npos);
    overlay->notifyVODownloadProgress(0.25f);
    step();
    EXPECT_FLOAT_EQ(overlay->mVOProgressBar->getValue(), 0.25f);

    overlay->notifyVODownloadFailed();
    // Wrapped into the label: the same words, broken into lines.
    EXPECT_EQ(withoutSpaces(overlay->mVOLabel->getText()), withoutSpaces(TextManager::getString("DOWNLOADING_FAILED")));
    int frames = 0;
    while (overlay->mVOLabel->isVisible() && frames < 500) {
        step();
        ++frames;
    }
    EXPECT_NEAR(frames, 61, 2);
    EXPECT_FALSE(overlay->mVOProgressBar->isVisible());

    overlay->showVODownloadProgress();
    overlay->notifyVODownloadProgress(1.0f);
    EXPECT_EQ(withoutSpaces(overlay->mVOLabel->getText()),
              withoutSpaces(TextManager::getString("DOWNLOADING_SUCCEEDED")));
}

// The notice is a bare label across the screen with the bar inside it, below
// its middle; a failure keeps the bar with its text until both go.
TEST_F(NotificationsTest, ThePackNoticeIsALabelAcrossTheScreenWithItsBarInside)
{
    Vector2 const screen = ScreenCoord::sScreenSize;
    Widget_Label* label = overlay->mVOLabel;
    EXPECT_EQ(label->getBGTexture().get(), nullptr);
    EXPECT_EQ(label->getLocalPosition(), Vector2(0.5f * screen.X, 0.8f * screen.Y));
    EXPECT_EQ(label->getBaseSize(), Vector2(screen.X, 0.2f * screen.Y));
    EXPECT_EQ(overlay->mVOProgressBar->getLocalPosition(), Vector2(0.5f * screen.X, 0.85f * screen.Y));
    EXPECT_EQ(overlay->mVOProgressBar->getBaseSize(), Vector2(0.3f * screen.X, 0.01f * screen.Y));

    overlay->showVODownloadProgress();
    overlay->notifyVODownloadProgress(0.4f);
    step();
    ASSERT_TRUE(overlay->mVOProgressBar->isVisible());
    EXPECT_TRUE(label->getAABB().contains(overlay->mVOProgressBar->getAABB().Min));
    EXPECT_TRUE(label->getAABB().contains(overlay->mVOProgressBar->getAABB().Max));

    overlay->notifyVODownloadFailed();
    int frames = 0;
    while (label->isVisible() && frames < 500) {
        EXPECT_TRUE(overlay->mVOProgressBar->isVisible()) << frames;
        step();
        ++frames;
    }
    EXPECT_FALSE(overlay->mVOProgressBar->isVisible());
    // The words, at the scale they are drawn, stay inside the label.
    BitmapFont* font = FontManager::getInstancePtr()->getFont("normal");
    ASSERT_NE(font, nullptr);
    Vector2 const words = font->measureString(label->getText(), label->getTextScale());
    EXPECT_LE(words.X, screen.X);
    EXPECT_LE(words.Y, 0.2f * screen.Y);
}

TEST_F(NotificationsTest, AHiddenLineFadesOutInATenthAndOnlyTheBannersHeightMovesIt)
{
    overlay->showSubtitle("A long line", 5.0f, Color::White);
    for (int i = 0; i < 30; ++i) {
        step();
    }
    ASSERT_TRUE(subtitleLabel()->isVisible());
    overlay->hideSubtitle();
    int frames = 0;
    while (!overlay->mSubtitleDone && frames < 100) {
        step();
        ++frames;
    }
    EXPECT_NEAR(frames, 6, 1);  // 0.1 s of 1/60 s frames
    EXPECT_FALSE(subtitleLabel()->isVisible());

    // Nobody answers the banner question: the line keeps its place at the bottom.
    overlay->showSubtitle("Short", 3.0f, Color::White);
    float const y = subtitleLabel()->getLocalPosition().Y;
    step();
    EXPECT_EQ(overlay->mAdHeight, 0);
    EXPECT_FLOAT_EQ(subtitleLabel()->getLocalPosition().Y, y);

    struct Case {
        int id;
        bool withHeight;
        int expected;
    };
    for (Case c : {Case{106, true, 0}, Case{108, true, 0}, Case{107, false, 0}, Case{107, true, 30}}) {
        Message message(16, c.id);
        if (c.withHeight) {
            message.mProperties.setValueForKey("height", Property(30));
        }
        EXPECT_FALSE(overlay->messageRx(message)) << c.id;  // heard by others too
        EXPECT_EQ(overlay->mAdHeight, c.expected) << c.id << " " << c.withHeight;
    }
    EXPECT_LT(subtitleLabel()->getLocalPosition().Y, y);
}

TEST_F(NotificationsTest, DownloadNoticeTextIsSizedByLanguageAndSuccessEndsIt)
{
    BitmapFont* font = FontManager::getInstancePtr()->getFont("normal");
    ASSERT_NE(font, nullptr);
    ASSERT_GT(font->mLineHeight, 0.0f);
    struct Case {
        Ostra::Language language;
        float size;
    };
    Case const cases[] = {
        {Ostra::LANGUAGE_ENGLISH_NTSC, 1.0f},      {Ostra::LANGUAGE_FRENCH_NTSC, 1.7f},
        {Ostra::LANGUAGE_CASTILIAN_SPANISH, 1.7f}, {Ostra::LANGUAGE_RUSSIAN, 1.4f},
        {Ostra::LANGUAGE_PORTUGUESE_BRAZILIAN, 1.4f}, {Ostra::LANGUAGE_JAPANESE, 0.85f},
        {Ostra::LANGUAGE_CHINESE_TRADITIONAL, 0.85f}, {Ostra::LANGUAGE_KOREAN, 1.0f},
        {Ostra::LANGUAGE_DUTCH, 1.0f},
    };
    Ostra::Language const saved = TextManager::mCurrentLanguage;
    for (Case const& c : cases) {
        TextManager::mCurrentLanguage = c.language;
        overlay->mVOLabel->setText("OK");  // fits at its starting size
        overlay->adjustVONotificationTextSize();
        EXPECT_NEAR(overlay->mVOLabel->getTextScale(),
                    c.size * 21.0f / font->mLineHeight * Tarrow::LabelText::deviceTextFactor(), 1e-4)
            << TextManager::languageToString(c.language);
    }
    TextManager::mCurrentLanguage = saved;

    overlay->showVODownloadProgress();
    overlay->notifyVODownloadProgress(0.5f);
    step();
    overlay->notifyVODownloadSucceeded();
    EXPECT_FALSE(overlay->mVODownloadActive);
    EXPECT_EQ(withoutSpaces(overlay->mVOLabel->getText()),
              withoutSpaces(TextManager::getString("DOWNLOADING_SUCCEEDED")));
    int frames = 0;
    while (overlay->mVOLabel->isVisible() && frames < 500) {
        step();
        ++frames;
    }
    EXPECT_NEAR(frames, 61, 2);
}

TEST_F(NotificationsTest, HooksDriveTheOverlayAndLeaveWithIt)
{
    overlay->installScreenManagerHooks();
    overlay->installAchievementHandler();
    overlay->registerForSubtitles();
    overlay->addNotification("standard", makeNotice());
    int voiceFrames = 0;
    overlay->setVoiceUpdateHook(makeCallback(static_cast<NotificationsTest*>(this), &NotificationsTest::countVoiceFrame));
    mVoiceFrames = &voiceFrames;

    // The achievement manager's unlock notice joins the queue as a "standard" notice.
    AchievementNotice unlocked{"Achievement unlocked: Sprinter", 3.0f};
    SharedPtr<Callback> notice = makeCallback(overlay, &NotificationSingleton::notifyAchievement);
    notice->invoke(&unlocked);
    ASSERT_EQ(overlay->mQueue.size(), 1u);
    EXPECT_EQ(overlay->mQueue.top().name, "standard");
    EXPECT_EQ(overlay->mQueue.top().priority, 0);
    EXPECT_FLOAT_EQ(overlay->mQueue.top().duration, 3.0f);

    ScreenManager::update(1.0f / 60.0f);  // the post-update hook
    EXPECT_NE(overlay->mCurrent, nullptr);
    EXPECT_EQ(voiceFrames, 1);

    SharedPtr<Callback> subtitles = SoundManager::getInstancePtr()->mSubtitleCallback;
    NotificationSingleton::resetForTests();
    EXPECT_EQ(ScreenManager::mPostUpdateCallback.get(), nullptr);
    EXPECT_EQ(ScreenManager::mPostDrawCallback.get(), nullptr);
    EXPECT_EQ(ScreenManager::mTouchFirstResponderCallback.get(), nullptr);
    // A hook left in another slot reaches no overlay, not even a new one.
    overlay = NotificationSingleton::getInstancePtr();
    SubtitlePlayedParameters played{"vo_level_intro_01", 3.0f};
    subtitles->invoke(&played);
    EXPECT_TRUE(overlay->mSubtitleDone);
}

}  // namespace

// --- drawing ------------------------------------------------------------------

namespace {

class NotificationsDrawTest : public OstraTest::GLDrawingTest {
protected:
    void TearDown() override
    {
        // Textures die while the context is current.
        NotificationSingleton::resetForTests();
        GLDrawingTest::TearDown();
    }
};

TEST_F(NotificationsDrawTest, NoticeAndBusyIndicatorDrawOnTopOnlyWhileTheyShow)
{
    NotificationSingleton::resetForTests();
    NotificationSingleton* overlay = NotificationSingleton::getInstancePtr();  // a 64 x 64 screen
    overlay->mBusyTexture = solidTexture("busy", OstraTest::kGreen);
    mDir.write("/N/SN_Red.xml", R"(<Widgets>
  <Widget type="WT_LABEL" id="1" pos="0 0 16 16" size="0 0 24 24" bgBlendColorRGBA="255 0 0 255"/>
</Widgets>)");
    auto* notice = new Notification();
    notice->buildUI("/N/SN_Red.xml");
    notice->mInBehavior.baseScale = Vector2(1, 1);
    overlay->addNotification("standard", notice);
    overlay->notify("", "standard", -1.0f, 0);
    overlay->setShowBusy(true);
    float dt = 1.0f / 60.0f;
    for (int i = 0; i < 60; ++i) {
        overlay->update(&dt);
    }

    overlay->draw(nullptr);
    drawn();
    EXPECT_TRUE(near(pixel(16, 16), OstraTest::kRed));
    EXPECT_TRUE(near(pixel(57, 6), OstraTest::kGreen));  // the upper-right corner
    EXPECT_TRUE(near(pixel(40, 40), OstraTest::kBlack));

    overlay->clearNotifications();
    overlay->setShowBusy(false);
    dt = 0.05f;
    for (int i = 0; i < 45; ++i) {
        overlay->update(&dt);
    }
    clear(OstraTest::kBlack);
    overlay->draw(nullptr);
    drawn();
    EXPECT_TRUE(near(pixel(16, 16), OstraTest::kBlack));
    EXPECT_TRUE(near(pixel(57, 6), OstraTest::kBlack));
}

}  // namespace
