// The arithmetic between the phone's view and a desktop window.
#include "Platform/WindowFit.h"

#include <algorithm>
#include <numeric>

namespace Platform {

namespace {

bool hasArea(WindowSize size) { return size.width > 0 && size.height > 0; }

// a * b / c rounded to the nearest whole number, in 64 bits (a window's
// sizes multiplied together stay far inside them).
int scaleRounded(int a, int b, int c)
{
    int64_t const product = int64_t(a) * b;
    return int((2 * product + c) / (2 * int64_t(c)));
}

}  // namespace

WindowSize minimumWindowSize(WindowSize viewPoints)
{
    return WindowSize{(viewPoints.width + 1) / 2, (viewPoints.height + 1) / 2};
}

WindowSize defaultWindowSize(WindowSize viewPoints, WindowSize usable)
{
    if (!hasArea(viewPoints)) {
        return WindowSize();
    }
    int const roomWidth = std::max(0, usable.width - kWindowFrameWidth);
    int const roomHeight = std::max(0, usable.height - kWindowFrameHeight);

    // The view's aspect in its smallest whole steps (320 x 480: 2 x 3).
    int const divisor = std::gcd(viewPoints.width, viewPoints.height);
    int const stepWidth = viewPoints.width / divisor;
    int const stepHeight = viewPoints.height / divisor;
    int const steps = std::min(roomWidth / stepWidth, roomHeight / stepHeight);
    WindowSize const largest{steps * stepWidth, steps * stepHeight};

    int const whole = std::min(roomWidth / viewPoints.width, roomHeight / viewPoints.height);
    if (whole >= 1 && whole * viewPoints.height >= kWholeFactorShare * largest.height) {
        return WindowSize{whole * viewPoints.width, whole * viewPoints.height};
    }
    WindowSize const smallest = minimumWindowSize(viewPoints);
    if (largest.width < smallest.width || largest.height < smallest.height) {
        return smallest;
    }
    return largest;
}

WindowRect defaultWindowPlace(WindowSize viewPoints, WindowRect usable)
{
    WindowSize const size = defaultWindowSize(viewPoints, WindowSize{usable.width, usable.height});
    // The frame's border is half the width allowance on each side; the rest
    // of the height allowance is the title bar above.
    int const border = kWindowFrameWidth / 2;
    int const titleBar = kWindowFrameHeight - border;
    WindowRect place;
    place.width = size.width;
    place.height = size.height;
    // A window larger than the display (the minimum on a tiny one) keeps its
    // title bar on it.
    place.x = usable.x + std::max(border, (usable.width - size.width) / 2);
    place.y = usable.y + std::max(0, (usable.height - size.height - kWindowFrameHeight) / 2) + titleBar;
    return place;
}

WindowRect letterbox(WindowSize view, WindowSize window)
{
    WindowRect box;
    if (!hasArea(view) || !hasArea(window)) {
        return box;
    }
    // Compare the aspects without dividing: window wider than the view (or
    // the same) gives bars left and right, taller gives bars above and below.
    if (int64_t(window.width) * view.height >= int64_t(window.height) * view.width) {
        box.height = window.height;
        box.width = std::min(window.width, scaleRounded(window.height, view.width, view.height));
    } else {
        box.width = window.width;
        box.height = std::min(window.height, scaleRounded(window.width, view.height, view.width));
    }
    box.x = (window.width - box.width) / 2;
    box.y = (window.height - box.height) / 2;
    return box;
}

bool scalesWhole(WindowSize target, WindowRect box)
{
    if (!hasArea(target) || box.width <= 0 || box.width % target.width != 0) {
        return false;
    }
    int const factor = box.width / target.width;
    return factor >= 1 && box.height == factor * target.height;
}

ViewPoint windowToView(WindowSize viewPoints, WindowSize window, float x, float y)
{
    ViewPoint point;
    WindowRect const box = letterbox(viewPoints, window);
    if (box.width <= 0 || box.height <= 0) {
        return point;
    }
    float const left = x - float(box.x);
    float const top = y - float(box.y);
    point.inside = left >= 0.0f && left < float(box.width) && top >= 0.0f && top < float(box.height);
    point.x = std::clamp(left * float(viewPoints.width) / float(box.width), 0.0f, float(viewPoints.width));
    point.y = std::clamp(top * float(viewPoints.height) / float(box.height), 0.0f, float(viewPoints.height));
    return point;
}

void viewToWindow(WindowSize viewPoints, WindowSize window, float x, float y, float& windowX, float& windowY)
{
    WindowRect const box = letterbox(viewPoints, window);
    if (box.width <= 0 || box.height <= 0) {
        windowX = 0.0f;
        windowY = 0.0f;
        return;
    }
    windowX = float(box.x) + x * float(box.width) / float(viewPoints.width);
    windowY = float(box.y) + y * float(box.height) / float(viewPoints.height);
}

bool WindowTouches::take(int64_t finger, Phase phase, WindowSize viewPoints, WindowSize window, float x, float y,
                         ViewPoint& point)
{
    ViewPoint const mapped = windowToView(viewPoints, window, x, y);
    switch (phase) {
        case DOWN:
            _forget(finger);
            if (!mapped.inside || mCount == kMaxFingers) {
                return false;
            }
            mFingers[mCount++] = finger;
            break;
        case MOVE:
            if (!follows(finger)) {
                return false;
            }
            break;
        case UP:
            if (!follows(finger)) {
                return false;
            }
            _forget(finger);
            break;
    }
    point = mapped;
    return true;
}

bool WindowTouches::follows(int64_t finger) const
{
    return std::find(mFingers, mFingers + mCount, finger) != mFingers + mCount;
}

void WindowTouches::_forget(int64_t finger)
{
    int64_t* const end = std::remove(mFingers, mFingers + mCount, finger);
    mCount = int(end - mFingers);
}

}  // namespace Platform
