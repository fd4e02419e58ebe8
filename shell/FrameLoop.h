// The program's two ways of running frames of a scene (Scene.h): offscreen (no
// display needed; `--headless`) and in an SDL2 window, where the mouse acts as
// a finger. Both draw the same frames; either can stop after a number of
// frames, play scripted taps and save the last frame as a PNG.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <string>
#include <vector>

namespace Shell {

struct FrameOptions {
    int frames = 0;          // frames to run; 0: until the window closes (headless: 1)
    std::string screenshot;  // PNG path for the last frame; empty: none
    int width = 320;         // the view in points (ScreenCoord::sScreenSize)
    int height = 480;
    std::string scene = "showcase";  // a name for makeScene
    std::string start;               // the showcase's first stop; empty: the menu
    // Points (in the view) tapped by a scripted finger: tap i goes down before
    // frame 2i and up before frame 2i + 1.
    std::vector<Ostra::Vector2> taps;
};

// Renders the frames into an offscreen context. Returns the exit status.
int runHeadless(FrameOptions const& options);

// Opens a window and renders until it is closed or the frames are done, at
// about 60 frames a second. Returns the exit status.
int runWindow(FrameOptions const& options);

}  // namespace Shell
