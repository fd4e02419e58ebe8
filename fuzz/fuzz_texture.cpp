// Feeds arbitrary bytes to the raw (OSTX) and PVR readers. Whatever they
// accept must lie wholly inside the buffer: every byte they report is read,
// so AddressSanitizer catches a reader that trusts a header too much. The
// decoded-image conversion is driven with the same bytes as pixels.
#include "Ostra/Graphics/Textures/TextureFormats.h"
#include "Ostra/Utilities/Assert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

unsigned sink = 0;

void touch(unsigned char const* begin, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        sink += begin[i];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // An exact-size copy, so one byte too far is outside the allocation.
    unsigned char* buffer = new unsigned char[size ? size : 1];
    std::memcpy(buffer, data, size);
    unsigned length = static_cast<unsigned>(size);

    int w = 0, h = 0;
    Ostra::TextureInMemoryColorspace cs = Ostra::TIMC_R8G8B8A8;
    if (unsigned char* pixels = Ostra::loadOSTX(buffer, length, w, h, cs)) {
        OSTRA_ASSERT(w > 0 && h > 0 && cs >= 0 && cs <= 3);
        touch(pixels, static_cast<size_t>(Ostra::nextPowerOfTwo(w)) * Ostra::nextPowerOfTwo(h) *
                          Ostra::bytesPerPixel(cs));
    }

    unsigned glFormat = 0, dataSize = 0;
    if (unsigned char* top = Ostra::loadPVR(buffer, length, w, h, glFormat, dataSize)) {
        OSTRA_ASSERT(w > 0 && h > 0);
        touch(top, dataSize);
    }

    // The bytes as a small RGBA picture with settings taken from the first byte.
    if (size >= 8) {
        Ostra::TextureSettings settings;
        settings.greyscale = (data[0] & 1) != 0;
        settings.premultiplyAlpha = (data[0] & 2) != 0;
        settings.colorspace = static_cast<Ostra::TextureInMemoryColorspace>((data[0] >> 2) & 3);
        settings.alphaScale = static_cast<float>(data[1]) / 128.0f;
        int pixelCount = static_cast<int>((size - 4) / 4);
        int width = 1 + data[2] % 37;
        int height = pixelCount / width;
        if (height > 0) {
            std::vector<unsigned char> out = Ostra::convertDecodedImage(buffer + 4, width, height, settings);
            size_t expected = static_cast<size_t>(Ostra::nextPowerOfTwo(width)) * Ostra::nextPowerOfTwo(height) *
                              Ostra::bytesPerPixel(settings.colorspace);
            OSTRA_ASSERT(out.size() == expected);
        }
    }
    delete[] buffer;
    return 0;
}
