// Platform::WindowFit — how the phone's view sits in a desktop window.
//
// The engine always draws the phone's view: a fixed size in points (320 x 480
// for a phone), drawn into a target of that size times the device's scale in
// pixels. The desktop window around it may have any size; this file holds the
// arithmetic between the two, apart from SDL and GL so that it is tested
// without a display:
//
//  - defaultWindowSize(): the size a window opens at, from the display's usable
//    area (the display minus panels and task bars). The rule:
//      1. take off a frame allowance for the window manager's decorations,
//         kWindowFrameWidth across and kWindowFrameHeight down (title bar and
//         borders);
//      2. "largest" = the largest size of the view's exact aspect that fits
//         what is left (a whole number of the aspect's smallest steps, 2 x 3
//         for 320 x 480, so no bar is needed around it);
//      3. "whole" = the largest whole multiple of the view's point size that
//         fits; when it is at least 1 and at least kWholeFactorShare of
//         largest's height, the window is whole: every point is a square of
//         whole pixels, and the picture stays sharp;
//      4. otherwise the window is largest, smoothly scaled (1024 x 768: a whole
//         factor of 1 would use two thirds of the height, so about 700 high);
//      5. never below minimumWindowSize() (half the view), even when that does
//         not fit.
//    Sizes are in the display's screen coordinates, as SDL gives usable bounds
//    and takes window sizes; the device's pixel scale plays no part (a sharper
//    device gets sharper pictures, not a bigger window). defaultWindowPlace()
//    adds where the window goes: centred in the usable area with its frame,
//    the allowance taken as a title bar above and thin borders elsewhere.
//  - letterbox(): the largest rectangle of the view's aspect inside a window
//    (or drawable), centred; what is left on either side are the bars.
//  - scalesWhole(): whether the view's pixels meet the window's as whole
//    squares (nearest filtering) or need smoothing (linear filtering).
//  - windowToView() / viewToWindow(): a point between window coordinates and
//    view points through the current letterbox.
//  - WindowTouches: follows the fingers of one window. A finger that goes down
//    in a bar is ignored until it lifts (the player missed the game); one that
//    goes down in the view is delivered, clamped to the view's edge when it is
//    dragged out of it, until it lifts.
//
// Plain values and one small class; no globals, no threads, nothing allocates.
#pragma once

#include <cstdint>

namespace Platform {

// The room, in screen coordinates, left for the window's frame.
int const kWindowFrameWidth = 8;
int const kWindowFrameHeight = 60;

// A whole-factor window is taken when it is at least this share of the
// largest fitting one's height.
double const kWholeFactorShare = 0.85;

struct WindowSize {
    int width = 0;
    int height = 0;
};

// A rectangle with its origin at the top left, y growing downwards (window
// coordinates; a GL viewport counts from the bottom, see glViewportY()).
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // The rectangle's y as glViewport wants it, inside a surface `surfaceHeight` high.
    int glViewportY(int surfaceHeight) const { return surfaceHeight - y - height; }
};

// A point of the view, in points, and whether the window point it came from
// lies inside the view (false: in a bar; the point is then clamped to the
// view's nearest edge).
struct ViewPoint {
    float x = 0.0f;
    float y = 0.0f;
    bool inside = false;
};

// The size a window for a view of `viewPoints` opens at on a display whose
// usable area is `usable` (the rule above). A view with no area gives (0, 0).
WindowSize defaultWindowSize(WindowSize viewPoints, WindowSize usable);

// The default size placed on the display: the window's inside (what SDL
// positions) centred with its frame in `usable`, the display's usable area
// (x, y of the display's top left in the desktop's screen coordinates).
WindowRect defaultWindowPlace(WindowSize viewPoints, WindowRect usable);

// The smallest the window may be made: half the view, rounded up.
WindowSize minimumWindowSize(WindowSize viewPoints);

// The largest rectangle of `view`'s aspect inside `window`, centred (any
// consistent units: points and window coordinates, pixels and a drawable).
// Empty when either has no area.
WindowRect letterbox(WindowSize view, WindowSize window);

// True when `target` (the view in pixels) drawn into `box` is scaled by the
// same whole factor, 1 or more, on both axes.
bool scalesWhole(WindowSize target, WindowRect box);

// The view point under window point (x, y) of a window `window` big, for a
// view of `viewPoints`. Outside the letterbox the point is clamped to the
// view's edge and `inside` is false.
ViewPoint windowToView(WindowSize viewPoints, WindowSize window, float x, float y);

// The window point over view point (x, y): the inverse of windowToView()
// inside the view.
void viewToWindow(WindowSize viewPoints, WindowSize window, float x, float y, float& windowX, float& windowY);

// The fingers of one window, from their first touch to their lift.
class WindowTouches {
public:
    enum Phase {
        DOWN = 0,
        MOVE = 1,
        UP = 2,
    };

    // Takes one event of `finger` at window point (x, y). True when it is to
    // reach the game, with the view point in `point`: a DOWN inside the view,
    // and the MOVEs and UP of a finger that went down so. A DOWN in a bar, and
    // everything of a finger not followed, gives false. A finger that goes
    // down again while followed is taken as new; a DOWN while kMaxFingers
    // are followed is ignored.
    bool take(int64_t finger, Phase phase, WindowSize viewPoints, WindowSize window, float x, float y,
              ViewPoint& point);

    // Whether `finger` is being followed.
    bool follows(int64_t finger) const;

    // A window has a handful of fingers at most; the mouse is one of them.
    static int const kMaxFingers = 16;

private:
    int64_t mFingers[kMaxFingers] = {};
    int mCount = 0;

    void _forget(int64_t finger);
};

}  // namespace Platform
