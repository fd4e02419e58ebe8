// The program's two ways of running: offscreen (no display needed;
// `--headless`) and in an SDL2 window, where the mouse acts as a finger and
// the arrow keys tilt the device, and Backspace or the mouse's back button
// is the phone's back key. Both make the GL context, run start-up
// (TarrowGameViewController) with the scene's screens as its first screen,
// then drive the controller's frames; either can stop after a number of
// frames, play scripted taps and touches and save the last frame as a PNG.
//
// Life cycle (TarrowGameAppDelegate): a window that loses focus makes the
// program inactive (frames stop, a running level pauses) and one that is
// minimised sends it to the background; focus and restoring bring it back.
// Both runs end by terminating the program, which closes the save database.
//
// Time: a window runs on the monotonic clock; an offscreen run feeds the
// controller a clock that advances one display tick (1/60 s) per tick, so its
// frames are the same on every machine. On a device that draws every second
// tick (animationFrameInterval 2) a frame spans two ticks.
#pragma once

#include "GameViewController.h"
#include "ScriptedInput.h"

#include "Ostra/Math/Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Shell {

struct FrameOptions {
    int frames = 0;          // frames to draw; 0: until the window closes (headless: 1)
    std::string screenshot;  // PNG path for the last frame; empty: none
    StartupOptions startup;  // content and user folders, view size, language
    std::string scene = "game";  // a name for makeScene
    std::string start;               // the showcase's first stop; empty: the menu
    // Points (in the view) tapped by a scripted finger: tap i goes down before
    // frame 2i and up before frame 2i + 1.
    std::vector<Ostra::Vector2> taps;
    // Scripted touches (`--input`), each delivered at the start of its frame,
    // after that frame's tap.
    std::vector<ScriptedTouch> script;
    // `--stats`: frame time percentiles (FrameStats) on standard output at exit.
    bool stats = false;
    // An address handed to the program once it is up (`--open-url`); empty: none.
    std::string openURL;
};

// One display tick in nanoseconds.
constexpr uint64_t kDisplayTickNanoseconds = 16666667;

// Where the offscreen clock starts: far enough from 0 that the first frame,
// like the first frame on a real clock, sees a long pause.
constexpr uint64_t kOffscreenClockStart = 3600ull * 1000000000ull;

class StartHeap;

// After the first frame: a level opened at once drops the pictures decoded
// ahead for it that its load did not take, and the heap settles (StartHeap).
void settleAfterStartLevel(FrameOptions const& options, StartHeap& heap);

// Renders the frames into an offscreen context. Returns the exit status.
int runHeadless(FrameOptions const& options);

// Opens a window and renders until it is closed or the frames are done, one
// tick about every 1/60 s. Returns the exit status.
int runWindow(FrameOptions const& options);

// What a window needs of the environment: DISPLAY, WAYLAND_DISPLAY and
// SDL_VIDEODRIVER (null when unset).
struct DisplayEnvironment {
    char const* display = nullptr;
    char const* waylandDisplay = nullptr;
    char const* videoDriver = nullptr;
};

// Why no window can open, or empty when one may. `startedDriver` is the video
// driver SDL started with (null before it starts): its display-less drivers
// count only when SDL_VIDEODRIVER asked for them.
std::string windowProblem(DisplayEnvironment const& environment, char const* startedDriver);

// The environment of this process.
DisplayEnvironment displayEnvironment();

// An accelerometer reading in g.
struct Tilt {
    float x, y, z;
};

// The reading the arrow keys held down stand for, the device lying face up:
// 0.5 g along x (right key +, left key -) and y (up key +, down key -), the
// rest of gravity along -z. Opposite keys cancel.
Tilt tiltFromKeys(bool left, bool right, bool up, bool down);

// What a key or mouse button pressed in a window does.
enum class KeyRoute { None, Back, Quit };

// Backspace and the keyboard's back key are the phone's back key; Escape is
// the back key too while the scene takes it (Scene::takesBackKey), else it
// quits. `key` is an SDL key code.
KeyRoute routeKey(int key, bool sceneTakesBack);
// The mouse's back button (SDL's X1) is the phone's back key.
KeyRoute routeMouseButton(int button);

// Presses the phone's back key: the screen on top hears it on the next update.
void pressBackKey();

}  // namespace Shell
