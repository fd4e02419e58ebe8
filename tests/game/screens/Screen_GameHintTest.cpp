// The hint of a pack's first level on the play screen: nothing of it before
// 15 s of play, then the text on its panel fades in and the pointer glides
// from its home to its target every 3.75 s until a win fades both out; and,
// over the shipped first levels, where it lies: the panel below the level
// (never over the goal, the hero or a fluid) and the pointer's glide along
// the first level's own winning dig.
#include "game/screens/Screen_Game.h"

#include "MenuScreenFixture.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Screens/ScreenManager.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace Ostra;
using Tarrow::Screen_Game;
namespace GS = Tarrow::GameSettings;

char const* const kFirstLevel = "/Tarrow/Levels/springs_01";

float distance(Vector2 const& a, Vector2 const& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// Distance from p to the segment a..b.
float distanceToSegment(Vector2 const& p, Vector2 const& a, Vector2 const& b)
{
    Vector2 const ab = b - a;
    float const length2 = ab.X * ab.X + ab.Y * ab.Y;
    float t = length2 > 0.0f ? ((p.X - a.X) * ab.X + (p.Y - a.Y) * ab.Y) / length2 : 0.0f;
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    return distance(p, a + ab * t);
}

class Screen_GameHintTest : public MenuTest::MenuScreenTest {
protected:
    Screen_Game* play(std::string const& level)
    {
        GS::goPlayLevel(level, true);
        for (int i = 0; i < 120; ++i) {
            frame();
            auto* screen = dynamic_cast<Screen_Game*>(ScreenManager::getScreenWithName(Tarrow::ST_GAME));
            if (screen && screen->finishedLoading() && !ScreenManager::isTransitioning()) {
                return screen;
            }
        }
        ADD_FAILURE() << level << ": the game screen never became ready";
        return nullptr;
    }

    // Frames until the level's opening (the focus on the hero and the title
    // card) is over and the camera is back at its home.
    static void waitForTheOpening(Screen_Game* screen)
    {
        for (int i = 0; i < 900 && (screen->mTitleTimer > 0.0f || screen->mFocusHoldTimer > 0.0f); ++i) {
            frame();
        }
        ASSERT_LE(screen->mTitleTimer, 0.0f) << "the title card never ended";
    }

    template <class F>
    static void runUntil(F done, int limit)
    {
        for (int i = 0; i < limit && !done(); ++i) {
            frame();
        }
    }
};

uint8_t textAlpha(Screen_Game* screen) { return screen->mHintLabel->getTextColor().A; }
uint8_t panelAlpha(Screen_Game* screen) { return screen->mHintLabel->getBGColor().A; }
uint8_t pointerAlpha(Screen_Game* screen)
{
    return static_cast<Widget_Label*>(screen->mHintPointer)->getBGColor().A;
}

TEST_F(Screen_GameHintTest, ShowsAfterFifteenSecondsOfPlayAndCyclesThePointer)
{
    Screen_Game* screen = play(kFirstLevel);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(GS::currentLevelIndex, 0);
    ASSERT_NE(screen->mHintLabel, nullptr);
    ASSERT_NE(screen->mHintPointer, nullptr);
    Vector2 const home = screen->mHintPointerHome;
    Vector2 const target = screen->mHintPointerTarget;
    ASSERT_GT(distance(home, target), 20.0f);

    waitForTheOpening(screen);
    EXPECT_LT(screen->mPlayTime, 15.0f);
    EXPECT_EQ(textAlpha(screen), 0) << "no hint during the first 15 s of play";
    EXPECT_EQ(panelAlpha(screen), 0);
    EXPECT_EQ(pointerAlpha(screen), 0);

    // Skip ahead to just before the 15 s; the fade-in takes 0.25 s.
    screen->mPlayTime = 14.9f;
    frames(5);
    EXPECT_EQ(textAlpha(screen), 0);
    frames(4);
    EXPECT_GT(textAlpha(screen), 0) << "fading in";
    EXPECT_LT(textAlpha(screen), 255);
    runUntil([&] { return screen->mHintFadeTimer <= 0.0f; }, 30);
    frame();
    EXPECT_EQ(textAlpha(screen), 255);
    EXPECT_EQ(panelAlpha(screen), 255) << "the panel fades with its text";
    EXPECT_EQ(pointerAlpha(screen), 255);
    EXPECT_LT(distance(screen->mHintPointer->getLocalPosition(), home), 0.01f);

    // One frame moves the glide by at most this much.
    float const step = distance(home, target) * 3.1416f / 4.0f / 60.0f + 0.01f;
    runUntil([&] { return screen->mHintTimer <= 1.875f; }, 120);
    EXPECT_LT(distance(screen->mHintPointer->getLocalPosition(), (home + target) * 0.5f), step) << "halfway";
    runUntil([&] { return screen->mHintTimer <= 0.8f; }, 120);
    EXPECT_LT(distance(screen->mHintPointer->getLocalPosition(), target), 0.01f);
    EXPECT_EQ(pointerAlpha(screen), 255);
    runUntil([&] { return screen->mHintTimer <= 0.1f; }, 60);
    EXPECT_EQ(pointerAlpha(screen), 0) << "faded out at the target";
    EXPECT_EQ(textAlpha(screen), 255) << "the text stays";
    runUntil([&] { return screen->mHintTimer > 3.0f; }, 30);
    EXPECT_GT(screen->mHintTimer, 3.6f) << "a new cycle of 3.75 s";
    EXPECT_LT(distance(screen->mHintPointer->getLocalPosition(), home), 0.01f);
}

TEST_F(Screen_GameHintTest, AWinFadesTheHintOutAndStopsThePointer)
{
    Screen_Game* screen = play(kFirstLevel);
    ASSERT_NE(screen, nullptr);
    waitForTheOpening(screen);
    screen->mPlayTime = 15.0f;
    runUntil([&] { return screen->mHintFadeTimer <= 0.0f; }, 30);
    runUntil([&] { return screen->mHintTimer <= 1.875f; }, 120);
    ASSERT_EQ(textAlpha(screen), 255);

    screen->mWorld->mGameState->mWon = true;
    frame();
    ASSERT_TRUE(screen->mHasWon);
    Vector2 const stopped = screen->mHintPointer->getLocalPosition();
    EXPECT_GT(distance(stopped, screen->mHintPointerHome), 1.0f) << "stopped mid-glide";
    frame();
    EXPECT_GT(textAlpha(screen), 0) << "fading out";
    EXPECT_LT(textAlpha(screen), 255);
    runUntil([&] { return screen->mHintFadeTimer <= 0.0f; }, 30);
    EXPECT_EQ(textAlpha(screen), 0);
    EXPECT_EQ(panelAlpha(screen), 0);
    EXPECT_EQ(pointerAlpha(screen), 0);
    frames(30);
    EXPECT_EQ(screen->mHintPointer->getLocalPosition(), stopped) << "the pointer no longer cycles";
}

// A level outside the packs (the credits' level) opens as a first level does,
// its door flashing and the camera on the hero, but shows no hint: the
// pointer's dig belongs to the packs' first levels.
TEST_F(Screen_GameHintTest, ALevelOutsideThePacksOpensLikeAFirstLevelWithoutTheHint)
{
    Screen_Game* screen = play("/Tarrow/Levels/s1_water_level");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(GS::currentLevelPackName.empty());
    ASSERT_EQ(GS::currentLevelIndex, 0);
    EXPECT_GT(screen->mFocusHoldTimer, 0.0f) << "the camera looks at the hero";
    EXPECT_LE(screen->mHintTimer, 0.0f);
    ASSERT_NE(screen->mHintPointer, nullptr);
    EXPECT_FALSE(screen->mHintPointer->isVisible());
}

// Every pack's first level, as the hint meets it after the opening.
class Screen_GameHintPlacementTest : public Screen_GameHintTest, public ::testing::WithParamInterface<char const*> {
};

TEST_P(Screen_GameHintPlacementTest, ThePanelLiesBelowTheLevel)
{
    Screen_Game* screen = play(GetParam());
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(GS::currentLevelIndex, 0) << "a level that shows the hint";
    waitForTheOpening(screen);
    // The panel's upper edge, in the world: below the level's lowest row, so
    // the goal, the hero and every fluid stay above it.
    Widget* panel = screen->mHintLabel;
    ASSERT_NE(panel, nullptr);
    Vector2 const centre = panel->getWorldPosition();
    Vector2 const half = panel->getSize() * 0.5f;
    AABB const& bounds = screen->mWorld->mLevelBounds;
    for (float x : {centre.X - half.X, centre.X + half.X}) {
        Vector2 const corner = screen->screenToWorld(Vector2(x, centre.Y - half.Y));
        EXPECT_LE(corner.Y, bounds.Min.Y) << "the panel reaches into the level at x " << x;
    }
    EXPECT_LE(centre.Y + half.Y, 480.0f) << "inside the view";
}

INSTANTIATE_TEST_SUITE_P(PackFirstLevels, Screen_GameHintPlacementTest,
                         ::testing::Values("/Tarrow/Levels/springs_01", "/Tarrow/Levels/caverns_01",
                                           "/Tarrow/Levels/mirror_01", "/Tarrow/Levels/bonus_01"));

// The first stroke of a level's solution script, in view points.
bool firstStroke(std::string const& level, Vector2& from, Vector2& to)
{
    std::ifstream in(std::string(OSTRA_SOURCE_DIR) + "/Content" + level + ".input");
    bool down = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int frameNumber = 0;
        int finger = 0;
        std::string kind;
        Vector2 point;
        if (!(fields >> frameNumber >> finger >> kind >> point.X >> point.Y)) {
            continue;
        }
        if (kind == "down") {
            from = point;
            down = true;
        } else if (kind == "up" && down) {
            to = point;
            return true;
        }
    }
    return false;
}

// On every pack's first level the hint shows a dig that is right there: the
// first stroke of the level's winning script.
TEST_P(Screen_GameHintPlacementTest, ThePointerGlidesAlongTheLevelsWinningDig)
{
    Vector2 from;
    Vector2 to;
    ASSERT_TRUE(firstStroke(GetParam(), from, to));
    Screen_Game* screen = play(GetParam());
    ASSERT_NE(screen, nullptr);
    Vector2 const home = screen->mHintPointerHome;
    Vector2 const target = screen->mHintPointerTarget;
    // Within a finger's width of the stroke, and the same way along it.
    float const finger = 12.0f;
    EXPECT_LT(distanceToSegment(home, from, to), finger) << "home " << home.X << ", " << home.Y;
    EXPECT_LT(distanceToSegment(target, from, to), finger) << "target " << target.X << ", " << target.Y;
    EXPECT_LT(distance(home, from), distance(target, from));
    EXPECT_GT(distance(home, target), 0.5f * distance(from, to)) << "most of the stroke";
}

}  // namespace
