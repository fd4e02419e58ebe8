/*
 * Turns picture files into RGBA pixels, and locates the texture data inside ready-made containers,
 * so that a texture can be uploaded. An ordinary picture passes through decodePictureFile and then
 * convertDecodedImage, which applies the texture's settings, pads to power-of-two sides and packs
 * to the chosen colour format. The container readers loadPVR and loadOSTX copy nothing: they check
 * the header and return a pointer into the caller's buffer, which must outlive its use. No state
 * is kept between calls.
 */
#include "Ostra/Graphics/Textures/TextureFormats.h"

#include <GLES/glext.h>
#include <stb/stb_image.h>
#include <webp/decode.h>

#include <climits>
#include <cstring>
#include <utility>

namespace Ostra {

namespace {

// Assembles the value byte by byte, so p needs no alignment and the host's byte order does not
// matter: 34 00 00 00 (hex) gives 52.
uint32_t readLE32(unsigned char const* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

unsigned char toByte(float value)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0 instead of
    // reaching the integer cast.
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 255.0f ? 255 : static_cast<unsigned char>(static_cast<int>(value));
}

const unsigned kPVRHeaderSize = 52;
const unsigned kOSTXHeaderSize = 16;

// Deleter for a refused picture, which has no pixels to release.
void freeNothing(void*) {}

// Bytes 4 to 7 hold the RIFF length and are not compared. The size test comes first to keep both
// comparisons inside the buffer.
bool isWebP(unsigned char const* bytes, size_t size)
{
    return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

}  // namespace

char const* imageDecodeFailureReason()
{
    char const* reason = stbi_failure_reason();
    return reason != nullptr && reason[0] != '\0' ? reason : "the image's data is damaged or incomplete";
}

// Gives four bytes per pixel whatever the file holds. On refusal the result is null and reason, if
// given, is set; width and height may still be non-zero, so test the pointer.
DecodedPixels decodePictureFile(unsigned char const* bytes, size_t size, int& width, int& height,
                                char const** reason)
{
    auto refuse = [reason](char const* why) {
        if (reason) {
            *reason = why ? why : imageDecodeFailureReason();
        }
        return DecodedPixels(nullptr, &freeNothing);
    };
    width = height = 0;
    // stb_image takes the length as an int, so a larger size could not be passed on intact.
    if (size > static_cast<size_t>(INT_MAX)) {
        return refuse("file too large");
    }
    if (isWebP(bytes, size)) {
        // WebP itself caps a side at 16383 pixels, inside the readers' limit.
        if (!WebPGetInfo(bytes, size, &width, &height)) {
            return refuse("the WebP picture's header is damaged");
        }
        // Each decoder's memory must go back to its own free function, so the deleter travels with
        // the pointer.
        DecodedPixels pixels(WebPDecodeRGBA(bytes, size, &width, &height), &WebPFree);
        return pixels ? std::move(pixels) : refuse("the WebP picture's data is damaged or incomplete");
    }
    int channels = 0;
    DecodedPixels pixels(stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4),
                         &stbi_image_free);
    if (!pixels) {
        // Null makes refuse ask stb_image for its own reason.
        return refuse(nullptr);
    }
    // A header of no pixels (a bare "P5") decodes to nothing that an upload,
    // padded to at least one pixel, could read.
    if (width < 1 || height < 1) {
        return refuse("the picture has no pixels");
    }
    if (width > kMaxTextureFileDimension || height > kMaxTextureFileDimension) {
        return refuse("image too large");
    }
    return pixels;
}

// Gives 128 for 100 and for 128, and 1 for anything below 2. The cap at 2^30 keeps the shift from
// overflowing, so a larger v gets a result smaller than itself.
int nextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v && p < (1 << 30)) {
        p <<= 1;
    }
    return p;
}

int bytesPerPixel(TextureInMemoryColorspace colorspace)
{
    switch (colorspace) {
        case TIMC_R5G6B5:
        case TIMC_R5G5B5A1:
        case TIMC_R4G4B4A4:
            return 2;
        default:
            return 4;
    }
}

// Accepts only formats 0x18 (2 bits per pixel) and 0x19 (4 bits). On null, glFormat may already
// have been written, but the other outputs are untouched.
unsigned char* loadPVR(unsigned char* data, unsigned size, int& width, int& height, unsigned& glFormat,
                       unsigned& dataSize)
{
    // Also guarantees that size - kPVRHeaderSize below cannot wrap around.
    if (!data || size < kPVRHeaderSize) {
        return nullptr;
    }
    if (std::memcmp(data + 44, "PVR!", 4) != 0) {
        return nullptr;
    }
    uint32_t h = readLE32(data + 4);
    uint32_t w = readLE32(data + 8);
    uint32_t format = readLE32(data + 16) & 0xFF;
    uint32_t headerDataSize = readLE32(data + 20);
    uint32_t alphaMask = readLE32(data + 40);
    if (format != 0x18 && format != 0x19) {
        return nullptr;
    }
    if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxTextureFileDimension) ||
        h > static_cast<uint32_t>(kMaxTextureFileDimension)) {
        return nullptr;
    }
    bool fourBits = format == 0x19;
    bool alpha = alphaMask != 0;
    if (fourBits) {
        glFormat = alpha ? GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG : GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
    } else {
        glFormat = alpha ? GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
    }
    // The header's size covers every mip level; only the top level is used.
    uint64_t topLevel = 0;
    if (headerDataSize != 0) {
        // Blocks are 8 bytes and cover 4x4 pixels, or 8x4 at 2 bits, with at least two each way. A
        // 64x64 picture at 4 bits needs 16 * 16 * 8 = 2048 bytes; a 4x4 one still needs 2 * 2 * 8
        // = 32.
        uint64_t blocksX = fourBits ? w / 4 : w / 8;
        uint64_t blocksY = h / 4;
        topLevel = (blocksX < 2 ? 2 : blocksX) * (blocksY < 2 ? 2 : blocksY) * 8;
    }
    if (topLevel > size - kPVRHeaderSize) {
        return nullptr;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    dataSize = static_cast<unsigned>(topLevel);
    return data + kPVRHeaderSize;
}

// Outputs are written only after every check has passed.
unsigned char* loadOSTX(unsigned char* data, unsigned size, int& width, int& height,
                        TextureInMemoryColorspace& colorspace)
{
    if (!data || size < kOSTXHeaderSize) {
        return nullptr;
    }
    if (std::memcmp(data, "OSTX", 4) != 0 || data[4] != 1) {
        return nullptr;
    }
    int w = data[6] | data[7] << 8;
    int h = data[8] | data[9] << 8;
    if (w == 0 || h == 0 || w > kMaxTextureFileDimension || h > kMaxTextureFileDimension) {
        return nullptr;
    }
    TextureInMemoryColorspace cs = static_cast<TextureInMemoryColorspace>(data[5]);
    // The data must already be padded to power-of-two sides: 100x60 in R5G6B5 needs 128 * 64 * 2 =
    // 16384 bytes. The cast makes the whole product 64-bit.
    uint64_t needed = static_cast<uint64_t>(nextPowerOfTwo(w)) * nextPowerOfTwo(h) * bytesPerPixel(cs);
    if (needed > size - kOSTXHeaderSize) {
        return nullptr;
    }
    width = w;
    height = h;
    colorspace = cs;
    return data + kOSTXHeaderSize;
}

// Works in place and leaves alpha alone. Pure red, 255 * 0.3 = 76.5, becomes 76.
void greyscalePixels(unsigned char* rgba, int pixelCount)
{
    for (int i = 0; i < pixelCount; ++i, rgba += 4) {
        float g = rgba[0] * 0.3f + rgba[1] * 0.59f + rgba[2] * 0.11f;
        unsigned char grey = toByte(g);
        rgba[0] = rgba[1] = rgba[2] = grey;
    }
}

void premultiplyPixel(unsigned char* rgba, float alphaScale, TextureInMemoryColorspace colorspace)
{
    int a = rgba[3];
    // 4-bit alpha keeps only the top nibble, so the colour is scaled by the
    // alpha that will actually be stored.
    float factor = (colorspace == TIMC_R4G4B4A4 ? (a & 0xF0) : a) * 0.003921569f;
    // Alpha 254 and 255 are exempt, so opaque pixels stay opaque. Otherwise colour and alpha
    // shrink together: colour 200 with alpha 128 gives 100 at scale 1, and 50 with alpha 64 at
    // scale 0.5.
    if (alphaScale < 1.0f && a <= 253) {
        rgba[3] = toByte(a * alphaScale);
        factor *= alphaScale;
    }
    for (int c = 0; c < 3; ++c) {
        rgba[c] = toByte(rgba[c] * factor);
    }
}

uint16_t packPixel16(unsigned char const* rgba, TextureInMemoryColorspace colorspace)
{
    unsigned r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
    switch (colorspace) {
        case TIMC_R5G6B5:
            return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        case TIMC_R5G5B5A1:
            // One bit of alpha remains: 129 becomes opaque, 128 transparent.
            return static_cast<uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | (a > 128 ? 1 : 0));
        case TIMC_R4G4B4A4:
            return static_cast<uint16_t>((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4));
        default:
            return 0;
    }
}

// Greyscale and premultiplying rewrite the caller's pixels, so a second call on the same buffer
// would premultiply twice. Null pixels or an empty size give an empty vector.
std::vector<unsigned char> convertDecodedImage(unsigned char* rgba, int w, int h, TextureSettings const& settings)
{
    std::vector<unsigned char> out;
    if (!rgba || w <= 0 || h <= 0) {
        return out;
    }
    int pixelCount = w * h;
    if (settings.greyscale) {
        greyscalePixels(rgba, pixelCount);
    }
    if (settings.premultiplyAlpha) {
        for (int i = 0; i < pixelCount; ++i) {
            premultiplyPixel(rgba + i * 4, settings.alphaScale, settings.colorspace);
        }
    }
    size_t W = static_cast<size_t>(nextPowerOfTwo(w));
    size_t H = static_cast<size_t>(nextPowerOfTwo(h));
    int bpp = bytesPerPixel(settings.colorspace);
    // Zero-filled, so the padding right of and below the picture is defined.
    out.assign(W * H * bpp, 0);
    if (bpp == 4) {
        for (int y = 0; y < h; ++y) {
            // Copied row by row because the source stride is w pixels and the padded one W.
            std::memcpy(out.data() + y * W * 4, rgba + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
        }
        return out;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint16_t value = packPixel16(rgba + (static_cast<size_t>(y) * w + x) * 4, settings.colorspace);
            // Stores the value in host byte order, which is how GL reads packed 16-bit pixels.
            std::memcpy(out.data() + (y * W + x) * 2, &value, 2);
        }
    }
    return out;
}

}  // namespace Ostra
