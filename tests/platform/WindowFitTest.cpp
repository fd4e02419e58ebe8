// The desktop window around the phone's view, without a display: the size it
// opens at on common displays (usable areas as SDL gives them, a task bar or
// top bar taken off), the letterbox of a resized window, the filter the
// present picks, and touches mapped back to view points through the bars.
#include "Platform/WindowFit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace Platform {

bool operator==(WindowSize a, WindowSize b) { return a.width == b.width && a.height == b.height; }
bool operator==(WindowRect a, WindowRect b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Printed by failing expectations.
void PrintTo(WindowSize const& size, std::ostream* out) { *out << size.width << " x " << size.height; }
void PrintTo(WindowRect const& rect, std::ostream* out)
{
    *out << rect.width << " x " << rect.height << " at " << rect.x << ", " << rect.y;
}

}  // namespace Platform

namespace {

using Platform::ViewPoint;
using Platform::WindowRect;
using Platform::WindowSize;
using Platform::WindowTouches;

WindowSize const kPhonePoints{320, 480};
WindowSize const kPhonePixels{320, 480};
WindowSize const kPhoneHDPixels{640, 960};

struct DisplayCase {
    char const* what;
    WindowRect usable;  // as SDL_GetDisplayUsableBounds gives it
    WindowSize window;  // the size the window opens at
    bool phoneSharp;    // the phone's 320 x 480 pixels meet the window as whole squares
    bool phoneHDSharp;  // so do phone-hd's 640 x 960
};

std::vector<DisplayCase> const kDisplays = {
    // A whole factor of 1 would fill two thirds of the height: the largest
    // size of the view's aspect, smoothly scaled.
    {"1024 x 768, no panel", {0, 0, 1024, 768}, {472, 708}, false, false},
    {"1024 x 768, 32 px top bar", {0, 32, 1024, 736}, {450, 675}, false, false},
    {"1280 x 800, 40 px task bar", {0, 0, 1280, 760}, {466, 699}, false, false},
    // Twice the view fits, and is near the largest: sharp for both devices.
    {"1920 x 1080, 40 px task bar", {0, 0, 1920, 1040}, {640, 960}, true, true},
    // A second display right of the first.
    {"1920 x 1080 at x 1920, 40 px task bar", {1920, 0, 1920, 1040}, {640, 960}, true, true},
    {"2560 x 1440, 40 px task bar", {0, 0, 2560, 1400}, {892, 1338}, false, false},
    {"3840 x 2160, 40 px task bar", {0, 0, 3840, 2120}, {1280, 1920}, true, true},
    // Three times the phone's pixels; phone-hd's one and a half times.
    {"1080 x 1920 portrait, 40 px task bar", {0, 0, 1080, 1880}, {960, 1440}, true, false},
    // The view once fills 89 % of what fits: whole. phone-hd's pixels are
    // halved into it, which needs smoothing.
    {"800 x 600", {0, 0, 800, 600}, {320, 480}, true, false},
    // Even the largest fitting size is below the minimum: the minimum.
    {"320 x 240", {0, 0, 320, 240}, {160, 240}, false, false},
};

// The size depends on the view's points only: phone-hd gets the same window
// as phone, and its sharper pictures where the window is big enough for them.
TEST(WindowFit, DefaultSizeOnCommonDisplays)
{
    for (DisplayCase const& display : kDisplays) {
        SCOPED_TRACE(display.what);
        WindowSize const usable{display.usable.width, display.usable.height};
        WindowSize const window = Platform::defaultWindowSize(kPhonePoints, usable);
        EXPECT_EQ(display.window, window);
        // Always the view's exact aspect: a fresh window has no bars.
        EXPECT_EQ(window.width * kPhonePoints.height, window.height * kPhonePoints.width);

        WindowRect const box = Platform::letterbox(kPhonePixels, window);
        EXPECT_EQ(display.phoneSharp, Platform::scalesWhole(kPhonePixels, box)) << "phone";
        WindowRect const boxHD = Platform::letterbox(kPhoneHDPixels, window);
        EXPECT_EQ(display.phoneHDSharp, Platform::scalesWhole(kPhoneHDPixels, boxHD)) << "phone-hd";
    }
}

// The window with its frame stays inside the usable area (title bar above,
// borders around), and it is centred across.
TEST(WindowFit, DefaultPlaceKeepsTheFrameOnTheDisplay)
{
    int const border = Platform::kWindowFrameWidth / 2;
    int const titleBar = Platform::kWindowFrameHeight - border;
    for (DisplayCase const& display : kDisplays) {
        SCOPED_TRACE(display.what);
        WindowRect const place = Platform::defaultWindowPlace(kPhonePoints, display.usable);
        EXPECT_EQ(display.window, (WindowSize{place.width, place.height}));
        WindowRect const usable = display.usable;
        EXPECT_GE(place.x - border, usable.x);
        EXPECT_GE(place.y - titleBar, usable.y);
        if (place.width + Platform::kWindowFrameWidth <= usable.width) {
            EXPECT_LE(place.x + place.width + border, usable.x + usable.width);
            EXPECT_LE(std::abs((place.x - usable.x) - (usable.x + usable.width - place.x - place.width)), 1);
        }
        if (place.height + Platform::kWindowFrameHeight <= usable.height) {
            EXPECT_LE(place.y + place.height + border, usable.y + usable.height);
        }
    }
}

TEST(WindowFit, MinimumIsHalfTheView)
{
    EXPECT_EQ((WindowSize{160, 240}), Platform::minimumWindowSize(kPhonePoints));
    EXPECT_EQ((WindowSize{2, 3}), Platform::minimumWindowSize({3, 5}));
    EXPECT_EQ((WindowSize{0, 0}), Platform::defaultWindowSize({0, 480}, {1920, 1040}));
}

// A resized window keeps the view's aspect, centred, with bars on the sides
// that are left over.
TEST(WindowFit, LetterboxOfResizedWindows)
{
    struct Case {
        char const* what;
        WindowSize window;
        WindowRect box;
    };
    std::vector<Case> const cases = {
        {"the view's own aspect", {640, 960}, {0, 0, 640, 960}},
        {"wider: bars left and right", {1000, 500}, {333, 0, 333, 500}},
        {"taller: bars above and below", {400, 900}, {0, 150, 400, 600}},
        {"one pixel wider: a bar of one pixel", {641, 960}, {0, 0, 640, 960}},
        {"the minimum", {160, 240}, {0, 0, 160, 240}},
        {"no area", {0, 700}, {0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.box, Platform::letterbox(kPhonePoints, c.window));
        // The drawable of the same window on a high-density display (twice the
        // pixels) gives the same box twice as big, but for rounding.
        WindowRect const dense = Platform::letterbox(kPhoneHDPixels, {c.window.width * 2, c.window.height * 2});
        EXPECT_NEAR(c.box.x * 2, dense.x, 1);
        EXPECT_NEAR(c.box.y * 2, dense.y, 1);
        EXPECT_NEAR(c.box.width * 2, dense.width, 1);
        EXPECT_NEAR(c.box.height * 2, dense.height, 1);
    }
    EXPECT_EQ(0, Platform::letterbox(kPhonePoints, {1000, 500}).glViewportY(500));
    EXPECT_EQ(150, Platform::letterbox(kPhonePoints, {400, 900}).glViewportY(900));
    EXPECT_EQ(0, (WindowRect{0, 10, 50, 90}).glViewportY(100)) << "counted from the bottom";
}

TEST(WindowFit, WholeScaleOnlyForEqualWholeFactors)
{
    struct Case {
        WindowSize target;
        WindowRect box;
        bool whole;
    };
    std::vector<Case> const cases = {
        {kPhonePixels, {0, 0, 320, 480}, true},
        {kPhonePixels, {0, 0, 960, 1440}, true},
        {kPhonePixels, {5, 7, 640, 960}, true},
        {kPhonePixels, {0, 0, 640, 961}, false},
        {kPhonePixels, {0, 0, 472, 708}, false},
        {kPhonePixels, {0, 0, 160, 240}, false},  // halved
        {kPhoneHDPixels, {0, 0, 640, 960}, true},
        {kPhoneHDPixels, {0, 0, 320, 480}, false},
        {kPhonePixels, {0, 0, 0, 0}, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.whole, Platform::scalesWhole(c.target, c.box))
            << c.target.width << " x " << c.target.height << " into " << c.box.width << " x " << c.box.height;
    }
}

// Window points back to view points through the bars; a point in a bar is
// clamped to the view's nearest edge and marked outside.
TEST(WindowFit, WindowPointsMapToViewPoints)
{
    struct Case {
        char const* what;
        WindowSize window;
        float x, y;
        ViewPoint view;
    };
    std::vector<Case> const cases = {
        {"whole factor 2, centre", {640, 960}, 320.0f, 480.0f, {160.0f, 240.0f, true}},
        {"whole factor 2, corner", {640, 960}, 0.0f, 0.0f, {0.0f, 0.0f, true}},
        {"whole factor 2, last pixel", {640, 960}, 639.0f, 959.0f, {319.5f, 479.5f, true}},
        {"wider, centre", {1000, 500}, 499.5f, 250.0f, {160.0f, 240.0f, true}},
        {"wider, the box's left edge", {1000, 500}, 333.0f, 125.0f, {0.0f, 120.0f, true}},
        {"wider, left bar", {1000, 500}, 100.0f, 250.0f, {0.0f, 240.0f, false}},
        {"wider, right bar", {1000, 500}, 900.0f, 100.0f, {320.0f, 96.0f, false}},
        {"taller, top bar", {400, 900}, 200.0f, 100.0f, {160.0f, 0.0f, false}},
        {"taller, bottom bar", {400, 900}, 100.0f, 800.0f, {80.0f, 480.0f, false}},
        {"taller, quarter way", {400, 900}, 100.0f, 300.0f, {80.0f, 120.0f, true}},
        {"outside the window", {640, 960}, -40.0f, 1000.0f, {0.0f, 480.0f, false}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ViewPoint const view = Platform::windowToView(kPhonePoints, c.window, c.x, c.y);
        EXPECT_NEAR(c.view.x, view.x, 0.01f);
        EXPECT_NEAR(c.view.y, view.y, 0.01f);
        EXPECT_EQ(c.view.inside, view.inside);
    }
}

TEST(WindowFit, ViewPointsMapToTheWindowAndBack)
{
    std::vector<WindowSize> const windows = {{472, 708}, {640, 960}, {1000, 500}, {400, 900}, {161, 243}};
    std::vector<ViewPoint> const points = {{0.0f, 0.0f, true}, {160.0f, 240.0f, true}, {319.0f, 1.0f, true},
                                           {12.5f, 470.25f, true}};
    for (WindowSize const window : windows) {
        WindowRect const box = Platform::letterbox(kPhonePoints, window);
        for (ViewPoint const point : points) {
            float x = 0.0f, y = 0.0f;
            Platform::viewToWindow(kPhonePoints, window, point.x, point.y, x, y);
            EXPECT_GE(x, float(box.x));
            EXPECT_GE(y, float(box.y));
            ViewPoint const back = Platform::windowToView(kPhonePoints, window, x, y);
            EXPECT_TRUE(back.inside) << window.width << " x " << window.height;
            EXPECT_NEAR(point.x, back.x, 0.01f);
            EXPECT_NEAR(point.y, back.y, 0.01f);
        }
    }
}

// Fingers in a window 1000 x 500: the view is x 333..666, bars on both sides.
TEST(WindowTouches, BarPressesAreIgnoredAndDragsAreClamped)
{
    struct Step {
        int64_t finger;
        WindowTouches::Phase phase;
        float x, y;
        bool delivered;
        float viewX, viewY;  // when delivered
    };
    WindowSize const window{1000, 500};
    std::vector<Step> const steps = {
        // A press in the left bar, and all it does until it lifts.
        {1, WindowTouches::DOWN, 100.0f, 250.0f, false, 0, 0},
        {1, WindowTouches::MOVE, 500.0f, 250.0f, false, 0, 0},
        {1, WindowTouches::UP, 500.0f, 250.0f, false, 0, 0},
        // A press in the view, dragged out into the right bar and lifted there.
        {2, WindowTouches::DOWN, 499.5f, 250.0f, true, 160.0f, 240.0f},
        {3, WindowTouches::DOWN, 950.0f, 10.0f, false, 0, 0},  // another finger, in a bar
        {2, WindowTouches::MOVE, 900.0f, 100.0f, true, 320.0f, 96.0f},
        {3, WindowTouches::MOVE, 500.0f, 10.0f, false, 0, 0},
        {2, WindowTouches::UP, 990.0f, 600.0f, true, 320.0f, 480.0f},
        {2, WindowTouches::MOVE, 499.5f, 250.0f, false, 0, 0},  // lifted: no longer followed
        {3, WindowTouches::UP, 500.0f, 10.0f, false, 0, 0},
        // A finger that went down in the view goes down again in a bar
        // (its lift was lost): that press is ignored like any other.
        {4, WindowTouches::DOWN, 400.0f, 100.0f, true, 67.0f * 320.0f / 333.0f, 96.0f},
        {4, WindowTouches::DOWN, 10.0f, 100.0f, false, 0, 0},
        {4, WindowTouches::MOVE, 400.0f, 100.0f, false, 0, 0},
    };
    WindowTouches touches;
    int index = 0;
    for (Step const& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        ViewPoint point;
        bool const delivered = touches.take(step.finger, step.phase, kPhonePoints, window, step.x, step.y, point);
        ASSERT_EQ(step.delivered, delivered);
        if (delivered) {
            EXPECT_NEAR(step.viewX, point.x, 0.01f);
            EXPECT_NEAR(step.viewY, point.y, 0.01f);
        }
    }
    EXPECT_FALSE(touches.follows(4));
}

TEST(WindowTouches, FollowsAHandfulOfFingersAtOnce)
{
    WindowTouches touches;
    ViewPoint point;
    for (int64_t finger = 0; finger < WindowTouches::kMaxFingers; ++finger) {
        EXPECT_TRUE(touches.take(finger, WindowTouches::DOWN, kPhonePoints, kPhonePoints, 10.0f, 10.0f, point));
    }
    EXPECT_FALSE(touches.take(99, WindowTouches::DOWN, kPhonePoints, kPhonePoints, 10.0f, 10.0f, point));
    EXPECT_TRUE(touches.take(0, WindowTouches::UP, kPhonePoints, kPhonePoints, 10.0f, 10.0f, point));
    EXPECT_TRUE(touches.take(99, WindowTouches::DOWN, kPhonePoints, kPhonePoints, 10.0f, 10.0f, point));
    EXPECT_TRUE(touches.follows(99));
    EXPECT_TRUE(touches.follows(WindowTouches::kMaxFingers - 1));
    EXPECT_FALSE(touches.follows(0));
}

}  // namespace
