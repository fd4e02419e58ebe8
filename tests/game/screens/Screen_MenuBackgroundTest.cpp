// The menu backdrop over the real content tree: stored directions, the speed
// profile of a scroll, which widgets scroll, requests made before the layout
// is in, and requests carried by the push properties.
#include "game/screens/Screen_MenuBackground.h"

#include "MenuScreenFixture.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"

#include <gtest/gtest.h>

namespace {

using namespace Ostra;
using Tarrow::Screen_MenuBackground;

// The tests start scrolls on Screen_MenuBackground, let time pass and read movement as the change
// in a label's texture offset. A screen that has not been entered has no layout, so the first two
// tests can only check the stored request and the speed curve. The later ones enter the screen
// first, directly or through ScreenManager, because movement shows only on loaded widgets. Offsets
// are compared with a reading taken earlier in the same test, so the layout's starting values
// don't matter.
class MenuBackgroundTest : public MenuTest::MenuScreenTest {
protected:
    // A missing widget or one that is not a label reads as (-999, -999) every time, so a check
    // that expects movement fails on it.
    static Vector2 tileOffset(Screen_MenuBackground& screen, int id)
    {
        auto* label = dynamic_cast<Widget_Label*>(screen.mWidgetManager->getWidget(id));
        return label ? label->getUVRect().upperLeft : Vector2(-999.0f, -999.0f);
    }
};

TEST_F(MenuBackgroundTest, DirectionsAreStoredAsUnitVectors)
{
    struct Case {
        Vector2 given;
        Vector2 stored;
    };
    // A direction is divided by its length: (3, 4) has length 5 and becomes (0.6, 0.8), and (0,
    // 0.5) grows to (0, 1). The zero vector must stay zero, since dividing by its length would
    // give no usable number.
    Case const cases[] = {
        {Vector2(0, -3), Vector2(0, -1)},
        {Vector2(3, 4), Vector2(0.6f, 0.8f)},
        {Vector2(0, 0), Vector2(0, 0)},
        {Vector2(0, 0.5f), Vector2(0, 1)},
    };
    for (Case const& c : cases) {
        Screen_MenuBackground screen;
        screen.animate(c.given, 0.5f, false);
        EXPECT_NEAR(screen.mScrollDirection.X, c.stored.X, 1e-6f);
        EXPECT_NEAR(screen.mScrollDirection.Y, c.stored.Y, 1e-6f);
        // No layout yet: the request waits.
        EXPECT_TRUE(screen.mScrollPending);
    }
}

TEST_F(MenuBackgroundTest, SpeedRisesToTheMiddleAndFallsOrOnlyFalls)
{
    Screen_MenuBackground screen;
    screen.animate(Vector2(0, 1), 0.5f, false);
    // remaining 0.5 is the start, 0.25 the middle, 0 the end.
    struct Case {
        float remaining;
        float speed;
    };
    // The expected speeds follow sin(pi x remaining / duration): 0.375 of 0.5 s gives sin(0.75
    // pi), about 0.707, on the way up, and 0.125 gives the same on the way down.
    for (Case const c : {Case{0.5f, 0.0f}, Case{0.375f, 0.70710677f}, Case{0.25f, 1.0f}, Case{0.125f, 0.70710677f},
                         Case{0.0f, 0.0f}}) {
        EXPECT_NEAR(screen.scrollVelocity(c.remaining).Y, c.speed, 1e-5f) << "remaining " << c.remaining;
        EXPECT_FLOAT_EQ(screen.scrollVelocity(c.remaining).X, 0.0f);
    }
    // With the last argument true the curve is its falling half, sin(pi/2 x remaining / duration),
    // so half the time left gives sin(pi/4), about 0.707, not the peak.
    screen.animate(Vector2(0, 1), 0.5f, true);
    EXPECT_NEAR(screen.scrollVelocity(0.5f).Y, 1.0f, 1e-5f);
    EXPECT_NEAR(screen.scrollVelocity(0.25f).Y, 0.70710677f, 1e-5f);
    EXPECT_NEAR(screen.scrollVelocity(0.0f).Y, 0.0f, 1e-5f);
}

TEST_F(MenuBackgroundTest, OnlyTheTiledBandsScrollAndOnlyForTheDuration)
{
    Screen_MenuBackground screen;
    screen.enter();
    ASSERT_TRUE(screen.mLayoutLoaded);
    EXPECT_EQ(screen.mScrollLayers.size(), 4u);
    EXPECT_FALSE(screen.mScrollPending);
    Vector2 const band = tileOffset(screen, 10);
    Vector2 const still = tileOffset(screen, 1);
    Vector2 const panel = tileOffset(screen, 20);

    screen.animate(Vector2(0, -2), 0.5f, true);
    // Sixty frames make one second, twice the duration, so the second half of the loop must add
    // nothing to the distance.
    for (int i = 0; i < 60; ++i) {
        screen.update(1.0f / 60.0f, false);  // also when not on top
    }
    // Ease-out from full speed: the distance is factor 2 x (2/pi) x 0.5 s.
    Vector2 const moved = tileOffset(screen, 10) - band;
    EXPECT_NEAR(moved.X, 0.0f, 1e-5f);
    // The expected distance is about -0.637; the tolerance covers the error of adding up a curve
    // in whole frames.
    EXPECT_NEAR(moved.Y, -2.0f * 0.5f * 2.0f / 3.14159265f, 0.02f);
    EXPECT_EQ(tileOffset(screen, 1), still);
    EXPECT_EQ(tileOffset(screen, 20), panel);
    for (auto const& entry : screen.mScrollLayers) {
        EXPECT_FLOAT_EQ(entry.second.remaining, 0.0f);
    }
    // Over: no further movement.
    Vector2 const after = tileOffset(screen, 10);
    screen.update(0.1f, true);
    EXPECT_EQ(tileOffset(screen, 10), after);
}

TEST_F(MenuBackgroundTest, PushPropertiesStartAScrollOnlyWithBothKeys)
{
    struct Case {
        bool direction;
        bool duration;
        bool scrolls;
    };
    for (Case const c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        ScreenManager::resetForTests();
        Tarrow::ScreenLoader::install();
        PropertyList list;
        if (c.direction) {
            list.setValueForKey("AnimateDirection", Property(Vector2(0, 1)));
        }
        if (c.duration) {
            list.setValueForKey("AnimateDuration", Property(0.5f));
        }
        ScreenManager::pushScreen(Tarrow::ST_MENU_BACKGROUND, list);
        ScreenManager::commitScreenChanges();
        frame();
        auto* screen = dynamic_cast<Screen_MenuBackground*>(ScreenManager::getScreenWithName(519));
        ASSERT_NE(screen, nullptr);
        // The request came before the layout and was carried out when it arrived.
        EXPECT_FALSE(screen->mScrollPending);
        // The offset is read once the layout is in, and the five frames after it cover only about
        // 0.083 s of the 0.5 s scroll, so a started scroll is still moving.
        Vector2 const band = tileOffset(*screen, 10);
        frames(5);
        EXPECT_EQ(tileOffset(*screen, 10) != band, c.scrolls);
        if (c.scrolls) {
            EXPECT_TRUE(screen->mScrollEaseOutOnly);
        }
    }
}

TEST_F(MenuBackgroundTest, BackKeyOnlyLatches)
{
    Screen_MenuBackground screen;
    screen.enter();
    screen.backKeyPressed();
    screen.backKeyPressed();
    EXPECT_TRUE(screen.mIsLeaving);
    // Neither press may queue a change of the stack; setting the flag is the whole effect.
    EXPECT_TRUE(ScreenManager::mPrepList.empty());
}

}  // namespace
