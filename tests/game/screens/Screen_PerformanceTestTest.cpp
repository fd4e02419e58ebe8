// The frame-rate test: warm-up and measurement, the level it keeps or steps
// down to, the rows it stores, the two longest frames left out, frames that
// do not count, and the way out to the chapter select.
#include "game/screens/Screen_PerformanceTest.h"

#include "DebugScreensFixture.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"

namespace {

using namespace Ostra;
using Tarrow::Screen_PerformanceTest;

class PerformanceTestScreen : public DebugScreensTest::Fixture {
protected:
    Screen_PerformanceTest* openTest()
    {
        open({Tarrow::ST_GAME, Tarrow::ST_PERFORMANCE_TEST});
        auto* test = top<Screen_PerformanceTest>();
        EXPECT_TRUE(test && test->mReady);
        return test;
    }

    // `count` frames of `dt` seconds, with the screen on top.
    static void run(int count, float dt)
    {
        for (int i = 0; i < count; ++i) {
            frame(dt);
        }
    }

    // Frames of `dt` until `done` holds (at most `cap`); false when it never did.
    template <typename Pred>
    static bool runUntil(Pred done, float dt, int cap = 400)
    {
        for (int i = 0; i < cap && !done(); ++i) {
            frame(dt);
        }
        return done();
    }

    static std::string labelText(Screen_PerformanceTest* test, int id)
    {
        auto* label = dynamic_cast<Widget_Label*>(test->mWidgetManager->getWidget(id));
        return label ? label->getText() : "<none>";
    }

    bool leftForChapterSelect() const
    {
        for (auto const& pushed : rec.pushedStandIns) {
            if (pushed.first == Tarrow::ST_WORLD_SELECT) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(PerformanceTestScreen, AFastDeviceKeepsItsStartingLevel)
{
    Screen_PerformanceTest* test = openTest();
    ASSERT_NE(test, nullptr);
    int const start = test->mGraphicsLevel;
    ASSERT_TRUE(start == 4 || start == 1);
    EXPECT_EQ(PlatformManager::getInstancePtr()->mMemoryLevel, start == 4 ? 512 : 64);
    EXPECT_NE(PlatformManager::getInstancePtr()->mPlatformFlags & PlatformManager::MEMORY_MASK, 0);

    ASSERT_TRUE(runUntil([&] { return test->mWarmedUp; }, 1.0f / 60.0f));
    EXPECT_EQ(test->mFrames, 0);
    run(120, 1.0f / 60.0f);
    EXPECT_FALSE(test->mDone);
    EXPECT_EQ(labelText(test, 2), "60");
    auto* bar = dynamic_cast<Widget_ProgressBar*>(test->mWidgetManager->getWidget(0));
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->getValue(), 0.5f, 0.01f);
    EXPECT_TRUE(runUntil([&] { return test->mDone; }, 1.0f / 60.0f));
    EXPECT_NEAR(test->mFrames, 240, 1);
    EXPECT_EQ(setting("Graphics"), std::to_string(start));
    EXPECT_EQ(setting("TargetFramerate"), "1");
    EXPECT_EQ(Tarrow::GameSettings::TargetFramerate, 1);
    settle();
    EXPECT_TRUE(leftForChapterSelect());
}

TEST_F(PerformanceTestScreen, ASlowDeviceStepsDownAndFinallyGivesUp)
{
    Screen_PerformanceTest* test = openTest();
    ASSERT_NE(test, nullptr);
    test->mGraphicsLevel = 4;  // whatever the GL here offers
    // 20 frames per second throughout.
    ASSERT_TRUE(runUntil([&] { return test->mGraphicsLevel == 2; }, 0.05f));
    EXPECT_NEAR(test->mLongestFrame, 0.05f, 1e-6f);
    EXPECT_EQ(PlatformManager::getInstancePtr()->mMemoryLevel, 128);
    EXPECT_EQ(labelText(test, 1), "Still a little slow: trying lighter graphics...");
    // The level below rebuilds its graphics on entry and on every step down.
    EXPECT_EQ(rec.graphicsRecreated, (std::vector<unsigned>{Tarrow::ST_GAME, Tarrow::ST_GAME}));
    EXPECT_FALSE(test->mDone);
    run(79, 0.05f);  // no second warm-up: four seconds, not five
    EXPECT_EQ(test->mGraphicsLevel, 2);
    ASSERT_TRUE(runUntil([&] { return test->mGraphicsLevel == 1; }, 0.05f, 3));
    EXPECT_EQ(PlatformManager::getInstancePtr()->mMemoryLevel, 64);
    EXPECT_EQ(labelText(test, 1), "Trying the lightest graphics...");
    exec("UPDATE Settings SET Value = '9' WHERE Name = 'TargetFramerate'");
    EXPECT_TRUE(runUntil([&] { return test->mDone; }, 0.05f));
    EXPECT_EQ(setting("Graphics"), "0");
    EXPECT_EQ(setting("TargetFramerate"), "9");
    settle();
    EXPECT_TRUE(leftForChapterSelect());
}

TEST_F(PerformanceTestScreen, TheTwoLongestFramesAreLeftOutEvenFromTheWarmUp)
{
    Screen_PerformanceTest* test = openTest();
    ASSERT_NE(test, nullptr);
    int const start = test->mGraphicsLevel;
    frame(0.5f);
    frame(0.4f);
    ASSERT_TRUE(runUntil([&] { return test->mWarmedUp; }, 0.025f));
    // 30 frames per second measured; 38 once the two long frames are taken out.
    ASSERT_TRUE(runUntil([&] { return test->mDone; }, 1.0f / 30.0f));
    EXPECT_EQ(setting("Graphics"), std::to_string(start));
    EXPECT_EQ(setting("TargetFramerate"), "1");
}

// One long load hitch in the warm-up outweighs the whole measured time once
// it is left out; a fast device must not be judged slow for it.
TEST_F(PerformanceTestScreen, AHitchLongerThanTheMeasurementLeavesTheRateUntrimmed)
{
    Screen_PerformanceTest* test = openTest();
    ASSERT_NE(test, nullptr);
    int const start = test->mGraphicsLevel;
    frame(5.0f);
    ASSERT_TRUE(test->mWarmedUp);
    ASSERT_TRUE(runUntil([&] { return test->mDone; }, 1.0f / 60.0f, 300));
    EXPECT_EQ(test->mGraphicsLevel, start);
    EXPECT_EQ(setting("Graphics"), std::to_string(start));
    EXPECT_EQ(setting("TargetFramerate"), "1");
}

TEST_F(PerformanceTestScreen, AcceptedBetween25And35StoresTheFlagOff)
{
    Screen_PerformanceTest* test = openTest();
    ASSERT_NE(test, nullptr);
    ASSERT_TRUE(runUntil([&] { return test->mDone; }, 1.0f / 30.0f));
    EXPECT_EQ(setting("TargetFramerate"), "0");
    EXPECT_EQ(Tarrow::GameSettings::TargetFramerate, 0);
}

TEST_F(PerformanceTestScreen, CoveredFramesEmptyFramesAndTheBackKeyCountForNothing)
{
    Screen_PerformanceTest* test = openTest();
    ASSERT_NE(test, nullptr);
    ASSERT_TRUE(runUntil([&] { return test->mWarmedUp; }, 1.0f / 60.0f));
    run(3, 0.0f);  // frames of no length show no rate rather than an infinite one
    EXPECT_EQ(labelText(test, 2), "0");
    int const frames = test->mFrames;

    ScreenManager::pushScreen(Tarrow::ST_DIALOGUE);
    ScreenManager::commitScreenChanges();
    run(30, 1.0f / 60.0f);
    EXPECT_EQ(test->mFrames, frames);
    ScreenManager::popScreen(false);
    ScreenManager::commitScreenChanges();
    frame(0.0f);
    EXPECT_EQ(test->mFrames, frames + 1);  // on top again: counted

    test->backKeyPressed();
    EXPECT_TRUE(test->mIsLeaving);
    run(5, 1.0f / 60.0f);
    EXPECT_EQ(test->mFrames, frames + 6);
    EXPECT_EQ(top<Screen_PerformanceTest>(), test);
}

}  // namespace
