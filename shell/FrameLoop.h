// The program's two ways of running frames of the demo scene: offscreen (no
// display needed; `--headless`) and in an SDL2 window. Both draw the same
// frames; either can stop after a number of frames and save the last as a PNG.
#pragma once

#include <string>

namespace Shell {

struct FrameOptions {
    int frames = 0;          // frames to run; 0: until the window closes (headless: 1)
    std::string screenshot;  // PNG path for the last frame; empty: none
    int width = 320;         // the view in points (ScreenCoord::sScreenSize)
    int height = 480;
};

// Renders the frames into an offscreen context. Returns the exit status.
int runHeadless(FrameOptions const& options);

// Opens a window and renders until it is closed or the frames are done, at
// about 60 frames a second. Returns the exit status.
int runWindow(FrameOptions const& options);

}  // namespace Shell
