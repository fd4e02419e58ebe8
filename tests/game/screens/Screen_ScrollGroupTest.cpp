// The transition page and the scroll group's shared behaviour: the frame that
// opens out of the pressed button and closes back onto it, the push of the
// content page, the banner band, leaving once and leaving when alone, the fade
// phases and colours, the borrowed frame widgets, the arrows and the jiggle.
#include "game/screens/Screen_Achievements.h"
#include "game/screens/Screen_ScrollGroup.h"

#include "Screen_ScrollGroupFixture.h"
#include "game/screens/ScreenSettings.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"

#include <algorithm>
#include <map>
#include <memory>

#include <cmath>

namespace {

using namespace ScrollGroupTest;
using Tarrow::Screen_ScrollGroup;

// Opens the transition page by the route a menu button takes, so the tests start from a page that
// knows which button was pressed and which content page comes next.
class Screen_ScrollGroupTest : public Fixture {
protected:
    // The menu on the stack, then goAchievements from its button; the
    // transition page has entered.
    Screen_ScrollGroup* openFromMenu(bool achievements = true)
    {
        open({kMenu});
        if (achievements) {
            Tarrow::ScreenSettings::goAchievements(kMenuButton);
        } else {
            Tarrow::ScreenSettings::goCollectibles(kMenuButton);
        }
        // A frame of no length applies the queued push and lets the page enter without using up
        // any of its fade clock, so callers see the frame exactly where it starts.
        frame(0.0f);
        return top<Screen_ScrollGroup>();
    }
    // Looks the button up in the menu's own widget manager. The menu must still be on the stack,
    // because the result of the screen lookup is used without a check.
    Ostra::Widget* menuButton() { return screen<MenuStandIn>(kMenu)->mWidgetManager->getWidget(kMenuButton); }
};

TEST_F(Screen_ScrollGroupTest, TheFactoryMakesTheTransitionPageAndTheTwoContentPages)
{
    // These screens never go onto the stack, so the test owns them and the unique_ptr frees them.
    std::unique_ptr<Ostra::GameScreen> page(Tarrow::ScreenLoader::createScreen(Tarrow::ST_SCROLL_GROUP));
    auto* frame = dynamic_cast<Screen_ScrollGroup*>(page.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->mIsTransitionPage);
    EXPECT_EQ(frame->mName, 524u);
    // The transition page is the shared class itself, while the content pages below are reached
    // through the same base and differ by mIsTransitionPage.
    EXPECT_EQ(dynamic_cast<Tarrow::Screen_Achievements*>(frame), nullptr);
    for (unsigned type : {Tarrow::ST_ACHIEVEMENTS, Tarrow::ST_COLLECTIBLES}) {
        std::unique_ptr<Ostra::GameScreen> content(Tarrow::ScreenLoader::createScreen(type));
        auto* list = dynamic_cast<Screen_ScrollGroup*>(content.get());
        ASSERT_NE(list, nullptr) << type;
        EXPECT_FALSE(list->mIsTransitionPage);
        EXPECT_EQ(list->mName, type);
    }
}

TEST_F(Screen_ScrollGroupTest, TheFrameStartsOverThePressedButtonWhichIsHidden)
{
    Screen_ScrollGroup* page = openFromMenu();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mName, 524u);
    EXPECT_EQ(page->mNextScreen, 500);
    EXPECT_EQ(page->mBackgroundColor, Ostra::Color(21, 90, 129, 255));
    Ostra::Widget* pressed = menuButton();
    ASSERT_EQ(page->pressedWidget(), pressed);
    // The button is hidden because the copy checked next stands in its place; with both visible it
    // would be drawn twice.
    EXPECT_FALSE(pressed->isVisible());

    // The copy lies exactly over the button, with its look.
    Ostra::Widget_Label* copy = labelOf(page, 10);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getWorldPosition(), pressed->getWorldPosition());
    EXPECT_EQ(copy->getBaseSize(), pressed->getBaseSize());
    EXPECT_EQ(copy->getText(), "Awards");
    EXPECT_EQ(copy->getBGTexture().get(), dynamic_cast<Ostra::Widget_PushButton*>(pressed)->getNormalTexture().get());
    // The cap: the button's width, its top edge on the copy's.
    Ostra::Widget* cap = page->mWidgetManager->getWidget(20);
    EXPECT_FLOAT_EQ(cap->getBaseSize().X, 96.0f);
    // Positions are centres, so half the height is taken off to reach a top edge. The copy's top
    // lies 20 above its centre.
    EXPECT_FLOAT_EQ(cap->getLocalPosition().Y - cap->getSize().Y / 2, copy->getLocalPosition().Y - 20.0f);
    // Every frame widget stands on the button's x.
    for (auto const& entry : page->mTransitionInfo) {
        EXPECT_FLOAT_EQ(entry.first->getLocalPosition().X, 96.0f) << entry.first->getName();
    }
    // The origin follows the button in Y alone. X stays at 160, the middle of the 320 wide view,
    // although the button stands at 96; with no button Y would be 240.
    EXPECT_EQ(page->mTopOrigin, Ostra::Vector2(160.0f, 288.0f));
}

TEST_F(Screen_ScrollGroupTest, TheFrameOpensToItsTargetsAndPushesThePageWhateverTheFrameTimes)
{
    // One fine step and two coarse ones. At 0.2 s the clock goes 0.5, 0.3, 0.1, jumping over phase
    // borders, and the frame must still end on its targets.
    for (float dt : {1.0f / 60.0f, 0.07f, 0.2f}) {
        restartStack();
        Screen_ScrollGroup* page = openFromMenu();
        ASSERT_NE(page, nullptr);
        int updates = 0;
        // The limit of 100 keeps a page that never gets covered from hanging the test; the check
        // of the stack after the loop then fails.
        while (top<Screen_ScrollGroup>() == page && updates < 100) {
            frame(dt);
            ++updates;
        }
        ASSERT_EQ(names(), (std::vector<unsigned>{kMenu, 524, 500})) << dt;
        // The page is pushed by the first update whose clock starts at or
        // below 0.125 s, or runs out during it.
        float clock = 0.5f;
        int expected = 0;
        // Follows the page's clock by hand. For 0.2 s two steps leave 0.1, which is below 0.125,
        // so expected is 2 and the loop above must have counted 4. For 1/60 s it is 23 and 25.
        while (clock > 0.125f && clock - dt > 0.0f) {
            clock -= dt;
            ++expected;
        }
        EXPECT_EQ(updates, expected + 2) << dt;  // that update, then the one that applies the push
        // The push drops whatever time is left: at 1/60 s about 0.417 s of the 0.5 have passed,
        // yet the clock reads 0. That is what puts the widgets on their targets at every step
        // size.
        EXPECT_EQ(page->mFadeTimer, 0.0f);

        // Frame widgets at their targets: the bars at the top and bottom, the
        // copy above the bottom edge, everything back on its layout x.
        float const h = 480.0f;
        EXPECT_NEAR(page->mWidgetManager->getWidget(26)->getLocalPosition().Y, 0.0225f * h, 1e-3) << dt;
        EXPECT_NEAR(page->mWidgetManager->getWidget(16)->getLocalPosition().Y, 0.975f * h, 1e-3) << dt;
        EXPECT_NEAR(page->mWidgetManager->getWidget(10)->getLocalPosition().Y, 0.96f * h, 1e-3) << dt;
        EXPECT_NEAR(page->mWidgetManager->getWidget(25)->getLocalPosition().X, 0.03f * 320, 1e-3) << dt;
        EXPECT_NEAR(page->mWidgetManager->getWidget(18)->getLocalPosition().X, 0.97f * 320, 1e-3) << dt;
        // The panel spans the space between the groups, in the menu's colour.
        Ostra::Widget_Label* panel = labelOf(page, 30);
        EXPECT_NEAR(panel->getBaseSize().Y, 0.975f * h - 0.0225f * h, 1e-2);
        // The posts' centres are 0.94 * 320 = 300.8 apart, and half a post on either side adds 14,
        // giving 314.8.
        EXPECT_NEAR(panel->getBaseSize().X, 0.94f * 320 + 14.0f, 1e-2);  // outer edges of the posts
        EXPECT_EQ(panel->getBGColor(), Ostra::Color(21, 90, 129, 255));
    }
}

TEST_F(Screen_ScrollGroupTest, TheContentPageIsToldTheTabAndBorrowsTheFrame)
{
    open({kMenu});
    Tarrow::ScreenSettings::goCollectiblesWithType(kMenuButton, true);
    ASSERT_TRUE(runUntilTop(503));
    auto* content = top<Screen_ScrollGroup>();
    ASSERT_NE(content, nullptr);
    // The flag true given to goCollectiblesWithType reaches the content page as tab 0.
    EXPECT_EQ(content->mCurrentTab, 0);
    auto* frame = screen<Screen_ScrollGroup>(524);
    std::vector<Ostra::Widget*> expected;
    // Ids without a widget are skipped, and so is the panel, 30, which is not lent out. The
    // vectors are compared element by element, so the borrowed list must also be in ascending id
    // order.
    for (int id = 0; id <= 31; ++id) {
        Ostra::Widget* w = frame->mWidgetManager->getWidget(id);
        if (w && id != 30) {
            expected.push_back(w);
        }
    }
    EXPECT_EQ(content->mBorrowedWidgets, expected);
    // Fixes the number as well, since two empty lists would also compare equal.
    EXPECT_EQ(expected.size(), 8u);
}

TEST_F(Screen_ScrollGroupTest, TheBannerBandLiftsTheBottomTargets)
{
    // The shell has to be there before the page opens, because the targets are already expected to
    // be lifted after the first frame.
    BannerShell shell(50);
    Screen_ScrollGroup* page = openFromMenu();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mAdBandHeight, 50);
    // With a 50 high band the bottom goes from 468 to 418 and the button from 460.8 to 410.8. The
    // top target keeps its 3.6.
    EXPECT_FLOAT_EQ(page->mBottomTarget.Y, 0.975f * 480 - 50);
    EXPECT_FLOAT_EQ(page->mButtonTarget.Y, 0.96f * 480 - 50);
    EXPECT_FLOAT_EQ(page->mTopTarget.Y, 0.0075f * 480);

    // A content page does not take the answer.
    ASSERT_TRUE(runUntilTop(500));
    EXPECT_EQ(top<Screen_ScrollGroup>()->mAdBandHeight, 0);
    EXPECT_FALSE(top<Screen_ScrollGroup>()->messageRx(Ostra::Message(16, 107)));
    EXPECT_TRUE(page->messageRx(Ostra::Message(16, 107)));
    // The message sent here has no height set in it. The transition page accepts it but keeps the
    // 50 it already knows.
    EXPECT_EQ(page->mAdBandHeight, 50);
}

TEST_F(Screen_ScrollGroupTest, BackClosesThePageThenTheFrameOntoTheButtonOnce)
{
    Screen_ScrollGroup* page = openFromMenu();
    ASSERT_TRUE(runUntilTop(500));
    Ostra::Vector2 const copyAtRest = page->mWidgetManager->getWidget(10)->getLocalPosition();
    (void)copyAtRest;

    top<Screen_ScrollGroup>()->backKeyPressed();
    top<Screen_ScrollGroup>()->backKeyPressed();
    // The key went to the content page, but the page beneath starts closing in the same call, so
    // both run from one press. The second press must not restart or double anything.
    EXPECT_TRUE(page->mFadingOut);
    EXPECT_FLOAT_EQ(page->mFadeTimer, 0.5f);

    // The content page goes first, after about 0.125 s.
    int updates = 0;
    while (names().size() == 3 && updates < 60) {
        frame();
        ++updates;
    }
    EXPECT_EQ(names(), (std::vector<unsigned>{kMenu, 524}));
    // At 1/60 s a frame, 0.125 s is 7.5 updates, so the eighth ends the fade and a further one
    // applies the pop. The range leaves room for rounding.
    EXPECT_GE(updates, 8);
    EXPECT_LE(updates, 10);
    EXPECT_FALSE(menuButton()->isVisible());

    // The frame closes back onto the button and the page leaves.
    frames(40);
    EXPECT_EQ(names(), (std::vector<unsigned>{kMenu}));
    EXPECT_TRUE(menuButton()->isVisible());
    // A second queued pop would show up here by taking the menu away as well.
    frames(10);
    EXPECT_EQ(names(), (std::vector<unsigned>{kMenu}));
}

TEST_F(Screen_ScrollGroupTest, TheFrameClosesExactlyOntoTheButton)
{
    Screen_ScrollGroup* page = openFromMenu();
    std::map<Ostra::Widget*, Ostra::Vector2> atStart;
    for (auto const& entry : page->mTransitionInfo) {
        atStart[entry.first] = entry.first->getLocalPosition();
    }
    // Opening in 0.09 s steps and closing in other, uneven ones shows that the way back does not
    // depend on retracing the same steps.
    ASSERT_TRUE(runUntilTop(500, 120, 0.09f));
    top<Screen_ScrollGroup>()->backKeyPressed();
    // Leave in uneven steps; the update that runs the clock out queues the
    // pop, which is applied only by the next one.
    int updates = 0;
    while (page->mFadeTimer > 0.0f && updates++ < 100) {
        frame(updates % 2 ? 0.07f : 0.045f);
    }
    // The map holds raw widget pointers, so the page that owns them must still be on the stack
    // before they are read.
    ASSERT_EQ(screen<Screen_ScrollGroup>(524), page);
    for (auto const& entry : atStart) {
        // The panel merely fills the space between the two groups, so it is not held to its first
        // position.
        if (entry.first->getWidgetNameAsInt() == 30) {
            continue;
        }
        EXPECT_NEAR(entry.first->getLocalPosition().X, entry.second.X, 1e-3) << entry.first->getName();
        EXPECT_NEAR(entry.first->getLocalPosition().Y, entry.second.Y, 1e-3) << entry.first->getName();
    }
}

TEST_F(Screen_ScrollGroupTest, ATransitionPageAloneEndsInTheChapterSelect)
{
    open({524});
    auto* page = top<Screen_ScrollGroup>();
    ASSERT_NE(page, nullptr);
    // No screen lies below, so there is no button to copy, hide or close onto.
    EXPECT_EQ(page->pressedWidget(), nullptr);
    // Without a button the frame opens from its layout and still splits.
    EXPECT_EQ(page->mTopOrigin, Ostra::Vector2(160.0f, 240.0f));
    page->backKeyPressed();
    frames(60);
    // With nothing beneath to return to, the page must ask for the chapter select itself, and just
    // once.
    EXPECT_EQ(rec.count(Tarrow::ST_WORLD_SELECT), 1);
    EXPECT_EQ(screen<Screen_ScrollGroup>(524), nullptr);
}

TEST_F(Screen_ScrollGroupTest, AContentPageWithoutTheFrameLeavesAlone)
{
    open({kMenu, Tarrow::ST_ACHIEVEMENTS});
    auto* content = top<Screen_ScrollGroup>();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->mBorrowedWidgets.empty());
    frames(10);
    content->backKeyPressed();
    frames(30);
    EXPECT_EQ(names(), (std::vector<unsigned>{kMenu}));
}

TEST_F(Screen_ScrollGroupTest, FadePhasesRunInTurn)
{
    struct Case {
        float u, slide, split, color;
    };
    // The argument is the time left in seconds. Slide covers 0.5 to 0.375, split 0.375 to 0.125
    // and colour 0.125 to 0, each falling from 1 to 0 and clamped outside its span. For example,
    // 0.25 gives a split of (0.25 - 0.125) / 0.25 = 0.5.
    const Case cases[] = {
        {0.5f, 1.0f, 1.0f, 1.0f},   {0.4375f, 0.5f, 1.0f, 1.0f}, {0.375f, 0.0f, 1.0f, 1.0f},
        {0.25f, 0.0f, 0.5f, 1.0f},  {0.125f, 0.0f, 0.0f, 1.0f},  {0.0625f, 0.0f, 0.0f, 0.5f},
        {0.0f, 0.0f, 0.0f, 0.0f},   {-0.2f, 0.0f, 0.0f, 0.0f},   {0.9f, 1.0f, 1.0f, 1.0f},
    };
    for (Case const& c : cases) {
        EXPECT_FLOAT_EQ(Screen_ScrollGroup::slidePhase(c.u), c.slide) << c.u;
        EXPECT_FLOAT_EQ(Screen_ScrollGroup::splitPhase(c.u), c.split) << c.u;
        EXPECT_FLOAT_EQ(Screen_ScrollGroup::colorPhase(c.u), c.color) << c.u;
    }
    Ostra::Color const saved(200, 100, 10, 255);
    Ostra::Color const clear(0, 0, 0, 0);
    EXPECT_EQ(Screen_ScrollGroup::blendTowards(saved, clear, 0.0f), saved);
    EXPECT_EQ(Screen_ScrollGroup::blendTowards(saved, clear, 1.0f), clear);
    // The expected values fit a blend that cuts the fraction off the step, not off the sum: alpha
    // is 255 - 127 = 128 here, while the next case has 10 + 122 = 132. Rounding the sum would
    // break one of the two.
    EXPECT_EQ(Screen_ScrollGroup::blendTowards(saved, clear, 0.5f), Ostra::Color(100, 50, 5, 128));
    EXPECT_EQ(Screen_ScrollGroup::blendTowards(Ostra::Color(10, 20, 30, 40), Ostra::Color::White, 0.5f),
              Ostra::Color(132, 137, 142, 147));
}

TEST_F(Screen_ScrollGroupTest, ContentColoursFadeInFromClearAndOutAgain)
{
    open({kMenu, Tarrow::ST_ACHIEVEMENTS});
    auto* content = top<Screen_ScrollGroup>();
    ASSERT_NE(content, nullptr);
    Ostra::Widget_PushButton* back = buttonOf(content, 150);
    ASSERT_NE(back, nullptr);
    // Checked before the entry is read, because operator[] would quietly insert an empty one for a
    // missing widget.
    ASSERT_TRUE(content->mFadeColors.count(back));
    Ostra::Color const saved = content->mFadeColors[back].first;
    EXPECT_EQ(back->getColor(), Ostra::Color(0, 0, 0, 0));
    frames(4);  // part way
    EXPECT_NE(back->getColor(), saved);
    EXPECT_NE(back->getColor(), Ostra::Color(0, 0, 0, 0));
    frames(6);
    EXPECT_EQ(back->getColor(), saved);
    EXPECT_EQ(content->mFadeTimer, 0.0f);
    content->backKeyPressed();
    frames(8);
    EXPECT_EQ(back->getColor(), Ostra::Color(0, 0, 0, 0));
    // The colours are already clear, but the page remains on top until a later update applies its
    // pop.
    EXPECT_EQ(top<Screen_ScrollGroup>(), content);
}

TEST_F(Screen_ScrollGroupTest, AJiggleSquashesThenRestsAndStaysInTheMap)
{
    open({kMenu, Tarrow::ST_ACHIEVEMENTS});
    auto* content = top<Screen_ScrollGroup>();
    ASSERT_NE(content, nullptr);
    content->mJiggleTimers[150] = 0.5f;
    Ostra::Widget* back = content->mWidgetManager->getWidget(150);
    frame(0.1f);
    EXPECT_NE(back->getLocalScale(), Ostra::Vector2(1.0f, 1.0f));
    // What one axis loses the other gains, so the two scales add up to 2 throughout the squash.
    EXPECT_FLOAT_EQ(back->getLocalScale().X + back->getLocalScale().Y, 2.0f);
    frames(10, 0.1f);
    EXPECT_EQ(back->getLocalScale(), Ostra::Vector2(1.0f, 1.0f));
    // The count comes first: operator[] on the next line would create a missing entry with the
    // value 0 and pass regardless.
    ASSERT_EQ(content->mJiggleTimers.count(150), 1u);
    EXPECT_EQ(content->mJiggleTimers[150], 0.0f);
}

TEST_F(Screen_ScrollGroupTest, ArrowsShowOnlyWhereTheListIsHiddenAndPulse)
{
    // Twelve achievements: four rows, longer than the viewport.
    for (int i = 0; i < 10; ++i) {
        exec("INSERT INTO Achievements (ID, PreEarnedDescription, EarnedDescription, Image, SortingGroup) VALUES "
             "('EXTRA_" + std::to_string(i) + "', 'ACH_ONE_BONUS_PRE', 'ACH_ONE_BONUS_DONE', 'x.png', 5)");
    }
    // Must come before the page is opened, so that the list is built with the ten added rows.
    // Together with the two already there they make twelve, three to a row.
    reloadAchievements();
    open({kMenu, Tarrow::ST_ACHIEVEMENTS});
    auto* content = top<Screen_ScrollGroup>();
    ASSERT_NE(content, nullptr);
    frames(20);
    Ostra::Widget* up = content->mWidgetManager->getWidget(801);
    Ostra::Widget* down = content->mWidgetManager->getWidget(851);
    ASSERT_TRUE(up && down);
    EXPECT_FALSE(up->isVisible());
    EXPECT_TRUE(down->isVisible());

    // Scrolled to the end: the top of the list is hidden, the bottom shows.
    auto* scroller = dynamic_cast<Ostra::Widget_ScrollableGroup*>(content->mWidgetManager->getWidget(7001));
    ASSERT_NE(scroller, nullptr);
    // The mask allows vertical scrolling alone. A list that fits its viewport gets 0 on both axes,
    // as the short list test shows.
    EXPECT_EQ(scroller->getDirectionMask(), Ostra::Vector2(0.0f, 1.0f));
    scroller->snapTo(Ostra::Vector2(0.0f, 1.0f));
    // Arrow visibility is worked out during updates, so the jump to the end needs some frames
    // before it shows.
    frames(3);
    EXPECT_TRUE(up->isVisible());
    EXPECT_FALSE(down->isVisible());

    // The colour runs between the arrow colour and white, period pi / 2.
    auto* arrow = dynamic_cast<Ostra::Widget_Label*>(up);
    // Taken from the page's own clock, not from counted frames, so the colour can be compared
    // exactly. The sine is mapped from -1..1 to 0..1, where 0 is the arrow colour and 1 is white.
    float const t = content->mTimeOnScreen;
    float const v = static_cast<float>((std::sin(4.0 * t) + 1.0) * 0.5);
    EXPECT_EQ(arrow->getBGColor(), Screen_ScrollGroup::blendTowards(content->mArrowColor, Ostra::Color::White, v));
    EXPECT_EQ(content->mArrowColor, Ostra::Color(110, 190, 255, 255));
}

TEST_F(Screen_ScrollGroupTest, AShortListDoesNotScrollOrShowArrows)
{
    open({kMenu, Tarrow::ST_ACHIEVEMENTS});
    auto* content = top<Screen_ScrollGroup>();
    ASSERT_NE(content, nullptr);
    frames(20);
    auto* scroller = dynamic_cast<Ostra::Widget_ScrollableGroup*>(content->mWidgetManager->getWidget(7001));
    ASSERT_NE(scroller, nullptr);
    // Without the added rows there are just two achievements, a single row, so there is nothing to
    // scroll to and neither arrow has a reason to show.
    EXPECT_EQ(scroller->getDirectionMask(), Ostra::Vector2(0.0f, 0.0f));
    EXPECT_FALSE(content->mWidgetManager->getWidget(801)->isVisible());
    EXPECT_FALSE(content->mWidgetManager->getWidget(851)->isVisible());
}

TEST_F(Screen_ScrollGroupTest, BorrowedFrameIsDrawnOnlyWhileItsPageLives)
{
    Screen_ScrollGroup* page = openFromMenu();
    ASSERT_TRUE(runUntilTop(500));
    auto* content = top<Screen_ScrollGroup>();
    ASSERT_FALSE(content->mBorrowedWidgets.empty());
    Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_ALL);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The frame's page leaves the stack from under the content page.
    auto& stack = Ostra::ScreenManager::mScreenStack;
    // The entry is erased before the page is deleted, since the stack holds plain pointers and
    // would otherwise keep a dangling one. The content page stays on the stack.
    stack.erase(std::find(stack.begin(), stack.end(), page));
    delete page;
    // The borrowed widgets died with their page, so this draw has to notice that the page is gone
    // and empty the list without touching them.
    content->draw(1);
    EXPECT_TRUE(content->mBorrowedWidgets.empty());
}

}  // namespace
