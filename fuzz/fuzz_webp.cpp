// Feeds arbitrary bytes to the texture loader's picture decoding, which takes
// WebP by its signature (the seeds) and hands anything else to the PNG/JPEG
// decoder. A decoded picture's every pixel is read, so AddressSanitizer
// catches a size that disagrees with the pixels given back.
#include "Ostra/Graphics/Textures/TextureFormats.h"
#include "Ostra/Utilities/Assert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

unsigned sink = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // An exact-size copy, so one byte too far is outside the allocation.
    unsigned char* buffer = new unsigned char[size ? size : 1];
    std::memcpy(buffer, data, size);
    int w = 0, h = 0;
    char const* reason = nullptr;
    if (Ostra::DecodedPixels pixels = Ostra::decodePictureFile(buffer, size, w, h, &reason)) {
        OSTRA_ASSERT(w > 0 && h > 0 && w <= Ostra::kMaxTextureFileDimension && h <= Ostra::kMaxTextureFileDimension);
        size_t const count = static_cast<size_t>(w) * h * 4;
        for (size_t i = 0; i < count; ++i) {
            sink += pixels.get()[i];
        }
    } else {
        OSTRA_ASSERT(reason != nullptr && reason[0] != '\0');
    }
    delete[] buffer;
    return 0;
}
