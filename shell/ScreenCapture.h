// Shell::ScreenImage and captureScreen — the picture of the current frame the
// shell attaches to a shared message or saves for the player.
//
// The capture reads the framebuffer that is bound in the current GL context,
// as the engine left it, with the size the screen has in pixels (the view's
// size in points times the device's screen scale). GL hands rows bottom-up;
// the image keeps them top-down. The pixels are owned by the image, so they
// live exactly as long as it does.
//
// Main thread (the GL thread) only. Failures are logged and leave the image empty.
#pragma once

#include <string>
#include <vector>

namespace Shell {

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // RGBA8, width x 4 bytes per row, top row first

    bool empty() const { return pixels.empty(); }
};

// The current frame: w = screen width x scale, h = screen height x scale (each
// truncated). Empty when no GL context is current, the size is 0 or larger than
// 8192 pixels on a side, or GL reports an error.
ScreenImage captureScreen();

// `image` as the bytes of an opaque PNG file in `out`; false when it cannot.
bool encodeScreenImagePNG(ScreenImage const& image, std::string& out);

}  // namespace Shell
