// The full-screen alert over the real content: its text swings and grows in,
// the close button or back key swings it out once and pops it, an empty text
// keeps the layout's own, and nothing moves while a screen lies above it.
#include "game/screens/Screen_FullScreenAlert.h"

#include "MenuScreenFixture.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Text/TextManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace Ostra;
using Tarrow::Screen_FullScreenAlert;

class FullScreenAlertTest : public MenuTest::MenuScreenTest {
protected:
    Screen_FullScreenAlert* open(std::string const& text)
    {
        PropertyList list;
        list.setValueForKey("Text", Property(text));
        ScreenManager::pushScreen(Tarrow::ST_FULL_SCREEN_ALERT, list);
        ScreenManager::commitScreenChanges();
        frame(0.0f);
        auto* alert = dynamic_cast<Screen_FullScreenAlert*>(ScreenManager::peekTop());
        EXPECT_NE(alert, nullptr);
        return alert;
    }

    static bool onStack() { return ScreenManager::getScreenWithName(Tarrow::ST_FULL_SCREEN_ALERT) != nullptr; }

    static void tapClose(Screen_FullScreenAlert* alert)
    {
        Vector2 const at = alert->mWidgetManager->getWidget(200)->getWorldPosition();
        Vector2 const normalised(at.X / ScreenCoord::sScreenSize.X, at.Y / ScreenCoord::sScreenSize.Y);
        ScreenManager::touchDown(0, normalised);
        frame(0.0f);
        ScreenManager::touchUp(0, normalised);
        frame(0.0f);
    }
};

TEST_F(FullScreenAlertTest, TextSwingsAndGrowsInThenRestsOnItsLayout)
{
    EXPECT_TRUE(Tarrow::ScreenLoader::canCreate(Tarrow::ST_FULL_SCREEN_ALERT));
    Screen_FullScreenAlert* alert = open("Wait for the day!");
    ASSERT_NE(alert->mLabel, nullptr);
    EXPECT_EQ(alert->mLabel->getText(), "Wait for the day!");
    float const rest = alert->mBaseAngle;
    EXPECT_NE(rest, 0.0f);  // the layout tilts the card

    frames(10);
    float const v = alert->mCurve->evaluate(2.0f * (0.5f - alert->mTimer));
    ASSERT_GT(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    EXPECT_NEAR(alert->mLabel->getLocalAngle(), rest - 0.3f * (1.0f - v), 1e-5);
    float const grow = 0.5f + 0.5f * alert->mCurve->evaluate(v);
    EXPECT_NEAR(alert->mLabel->getLocalScale().X, grow, 1e-5);
    EXPECT_NEAR(alert->mLabel->getTextScale(), alert->mTextScale * grow, 1e-5);

    frames(30);
    EXPECT_FLOAT_EQ(alert->mLabel->getLocalAngle(), rest);
    EXPECT_EQ(alert->mLabel->getLocalScale(), Vector2(1, 1));
    EXPECT_FLOAT_EQ(alert->mLabel->getTextScale(), alert->mTextScale);
    EXPECT_EQ(alert->mLabel->getTextColor(), alert->mTextColor);
}

TEST_F(FullScreenAlertTest, CloseActsOnceSwingsOutAndPops)
{
    Screen_FullScreenAlert* alert = open("Not yet.");
    frames(40);
    tapClose(alert);
    ASSERT_TRUE(alert->mClosing);
    frames(15);
    float const left = alert->mTimer;
    // Neither the back key nor the button starts the close again.
    ScreenManager::mBackKeyPressed = true;
    frame(0.0f);
    tapClose(alert);
    EXPECT_EQ(alert->mTimer, left);
    // Swinging out past its rest angle.
    EXPECT_GT(alert->mLabel->getLocalAngle(), alert->mBaseAngle);

    int took = 0;
    while (onStack() && took < 100) {
        frame();
        ++took;
    }
    EXPECT_FALSE(onStack());
    EXPECT_LE(took, 18);
}

TEST_F(FullScreenAlertTest, EmptyTextKeepsTheLayoutsOwnTextAndGrowsToScaleOne)
{
    Screen_FullScreenAlert* alert = open("");
    ASSERT_NE(alert->mLabel, nullptr);
    EXPECT_EQ(alert->mLabel->getText(), TextManager::getString("DO_NOT_OPEN"));
    frames(40);
    // Only a wrapped text brings a scale of its own; the layout's is not kept.
    EXPECT_FLOAT_EQ(alert->mLabel->getTextScale(), 1.0f);
}

TEST_F(FullScreenAlertTest, NothingMovesWhileAnotherScreenIsAbove)
{
    Screen_FullScreenAlert* alert = open("Soon.");
    frames(5);
    float const timer = alert->mTimer;
    float const angle = alert->mLabel->getLocalAngle();
    open("Another.");
    frames(5);
    EXPECT_EQ(alert->mTimer, timer);
    EXPECT_EQ(alert->mLabel->getLocalAngle(), angle);

    // Exact frames end the close as well.
    ScreenManager::popScreen(true);
    ScreenManager::commitScreenChanges();
    frames(4, 0.25f);
    ScreenManager::mBackKeyPressed = true;
    frame(0.0f);
    frames(3, 0.25f);
    EXPECT_FALSE(onStack());
}

}  // namespace
