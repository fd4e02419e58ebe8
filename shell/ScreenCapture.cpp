/*
 * Reads the bound framebuffer into an upright RGBA image and turns such an image into PNG bytes.
 * The two steps share no state: the caller carries the ScreenImage from one to the other, and
 * encoding rejects the empty image that a refused size leaves. Alpha stays as GL returned it until
 * encoding, which makes a copy opaque.
 */
#include "ScreenCapture.h"

#include "DeviceHelpers.h"

#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/GLContext.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cstring>

namespace Shell {

namespace {

char const* const kLogTag = "ScreenCapture";

// Far above any screen the program runs on; keeps the buffer size in range.
int const kMaxSide = 8192;

}  // namespace

ScreenImage captureScreen()
{
    ScreenImage image;
    float const scale = DeviceHelpers::screenScale();
    int const width = int(Ostra::ScreenCoord::sScreenSize.X * scale);
    int const height = int(Ostra::ScreenCoord::sScreenSize.Y * scale);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "no screen to capture (%d x %d)\n", width, height);
        return image;
    }
    size_t const rowBytes = size_t(width) * 4;
    std::vector<unsigned char> pixels(rowBytes * size_t(height));
    // Rows are width * 4 bytes, already a multiple of 4, so this alignment adds no padding and
    // rowBytes matches GL's stride.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // GL's first row is the bottom one.
    std::vector<unsigned char> row(rowBytes);
    // With height 5, rows 0 and 4 swap, then 1 and 3; the middle row 2 stays put.
    for (int i = 0; i < height / 2; ++i) {
        unsigned char* top = pixels.data() + size_t(i) * rowBytes;
        unsigned char* bottom = pixels.data() + size_t(height - 1 - i) * rowBytes;
        std::memcpy(row.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, row.data(), rowBytes);
    }
    image.width = width;
    image.height = height;
    image.pixels.swap(pixels);
    return image;
}

bool encodeScreenImagePNG(ScreenImage const& image, std::string& out)
{
    // The encoder gets a bare pointer and two sides, so the buffer length must be matched to them
    // here.
    if (image.empty() || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) {
        return false;
    }
    // Blending leaves destination alpha behind; the image is what the screen shows.
    std::vector<unsigned char> opaque(image.pixels);
    for (size_t i = 3; i < opaque.size(); i += 4) {
        opaque[i] = 255;
    }
    return Platform::encodePNG(image.width, image.height, opaque.data(), out);
}

}  // namespace Shell
