// CPU-side pixel work and the raw/PVR readers, with no GL involved.
#include "Ostra/Graphics/Textures/TextureFormats.h"

#include "Ostra/Graphics/Textures/Texture.h"
#include "LogCapture.h"

#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Ostra;

// Zero counts as needing one pixel, exact powers stay as they are, and anything between goes up:
// 33 gives 64 and 4097 gives 8192.
TEST(TextureFormats, PowerOfTwoRoundsUp)
{
    int const cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {32, 32}, {33, 64}, {60, 64}, {100, 128}, {4097, 8192}};
    for (auto const& c : cases) {
        EXPECT_EQ(c[1], nextPowerOfTwo(c[0])) << c[0];
    }
}

TEST(TextureFormats, SettingsStartAtTheirDefaultsAndLogOnOneLine)
{
    Ostra::TextureSettings settings;
    EXPECT_FALSE(settings.reloadNeeded);
    EXPECT_FALSE(settings.applyNeeded);
    EXPECT_FALSE(settings.stayInMemory);
    EXPECT_FALSE(settings.premultiplyAlpha);
    EXPECT_FALSE(settings.greyscale);
    EXPECT_EQ(settings.alphaScale, 1.0f);
    EXPECT_EQ(settings.colorspace, TIMC_R8G8B8A8);
    EXPECT_EQ(settings.minFilter, static_cast<GLenum>(GL_LINEAR));
    EXPECT_EQ(settings.magFilter, static_cast<GLenum>(GL_LINEAR));
    EXPECT_EQ(settings.wrapU, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(settings.wrapV, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_TRUE(settings.uncompressedExt.empty());

    // Each value set here differs from its default, so the line below shows that the log reads the
    // live fields. greyscale, magFilter and wrapV keep their defaults and are logged as such.
    settings.premultiplyAlpha = true;
    settings.alphaScale = 0.5f;
    settings.minFilter = GL_NEAREST;
    settings.wrapU = GL_REPEAT;
    settings.colorspace = TIMC_R4G4B4A4;
    settings.stayInMemory = true;
    std::string const log = OstraTest::captureLog([&] { settings.debugLog(); });
    // GL enums are logged in decimal: 9728 is GL_NEAREST, 9729 GL_LINEAR, 10497 GL_REPEAT and
    // 33071 GL_CLAMP_TO_EDGE. The match is exact, so renaming, reordering or adding a field in
    // debugLog breaks it.
    EXPECT_EQ(log, "[Ostra] DEBUG:pA[1] grey[0] aS[0.500000] minF[9728] magF[9729] wrapU[10497] wrapV[33071] "
                   "colorspace[3] stayInMem[1]");
}

// The expected values fit weights of 0.30, 0.59 and 0.11 with the fraction dropped: 255 * 0.30 =
// 76.5 gives 76, where rounding would give 77. Alpha passes through untouched, whatever its value.
TEST(TextureFormats, GreyscaleTruncatesTheWeightedSum)
{
    unsigned char pixels[] = {255, 0, 0, 200, 0, 255, 0, 255, 0, 0, 255, 7};
    greyscalePixels(pixels, 3);
    unsigned char const expected[] = {76, 76, 76, 200, 150, 150, 150, 255, 28, 28, 28, 7};
    EXPECT_EQ(0, std::memcmp(expected, pixels, sizeof pixels));
}

// Alpha is scaled first and the colour is then multiplied by the new alpha over 255, truncating.
// With alpha 128 and scale 0.5, alpha becomes 64 and 200 * 64 / 255 = 50.2 gives 50. Alpha 254 is
// not scaled, yet it still darkens the colour: 200 * 254 / 255 gives 199.
TEST(TextureFormats, PremultiplyWithAlphaScale)
{
    struct Case {
        unsigned char in[4];
        float scale;
        TextureInMemoryColorspace cs;
        unsigned char out[4];
    } const cases[] = {
        {{200, 100, 50, 128}, 0.5f, TIMC_R8G8B8A8, {50, 25, 12, 64}},
        {{200, 100, 50, 255}, 0.5f, TIMC_R8G8B8A8, {200, 100, 50, 255}},  // opaque stays opaque
        {{200, 100, 50, 254}, 0.5f, TIMC_R8G8B8A8, {199, 99, 49, 254}},
        {{200, 100, 50, 128}, 1.0f, TIMC_R8G8B8A8, {100, 50, 25, 128}},
        {{200, 100, 50, 0}, 1.0f, TIMC_R8G8B8A8, {0, 0, 0, 0}},
        // 4-bit alpha: the colour is scaled by the alpha that survives (0x80).
        {{200, 100, 50, 0x8F}, 1.0f, TIMC_R4G4B4A4, {100, 50, 25, 0x8F}},
        // A hostile scale from a settings file stays within the bytes.
        {{200, 100, 50, 128}, -3.0f, TIMC_R8G8B8A8, {0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        unsigned char p[4];
        // premultiplyPixel rewrites the pixel in place, so it gets a copy and the table keeps its
        // input for the failure message.
        std::memcpy(p, c.in, 4);
        premultiplyPixel(p, c.scale, c.cs);
        EXPECT_EQ(0, std::memcmp(c.out, p, 4))
            << int(c.in[3]) << " x" << c.scale << " -> " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << ","
            << int(p[3]);
    }
}

// Each channel keeps its top bits, with red highest in the word. In 4-4-4-4, 0x12 0x34 0x56 0x78
// keeps the high nibbles 1, 3, 5 and 7, giving 0x1357. In 5-5-5-1 full blue is 0x1F shifted up by
// one, and the opaque bit makes it 0x3F. RGBA8 has no 16-bit form and packs to 0.
TEST(TextureFormats, SixteenBitPacking)
{
    struct Case {
        unsigned char rgba[4];
        TextureInMemoryColorspace cs;
        uint16_t packed;
    } const cases[] = {
        {{255, 255, 255, 255}, TIMC_R5G6B5, 0xFFFF},
        {{255, 0, 0, 0}, TIMC_R5G6B5, 0xF800},
        {{0, 255, 0, 0}, TIMC_R5G6B5, 0x07E0},
        {{0, 0, 255, 0}, TIMC_R5G6B5, 0x001F},
        {{255, 0, 0, 255}, TIMC_R5G5B5A1, 0xF801},
        {{0, 255, 0, 128}, TIMC_R5G5B5A1, 0x07C0},  // alpha 128 is transparent
        {{0, 0, 255, 129}, TIMC_R5G5B5A1, 0x003F},  // 129 is opaque
        {{0x12, 0x34, 0x56, 0x78}, TIMC_R4G4B4A4, 0x1357},
        {{255, 255, 255, 255}, TIMC_R8G8B8A8, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.packed, packPixel16(c.rgba, c.cs)) << "cs " << c.cs;
    }
}

// Builds w * h tightly packed RGBA pixels of one colour, with no padding between rows, which is
// the layout convertDecodedImage is given here.
std::vector<unsigned char> solid(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    std::vector<unsigned char> out;
    for (int i = 0; i < w * h; ++i) {
        out.insert(out.end(), {r, g, b, a});
    }
    return out;
}

// 65 x 3 grows to 128 x 4, with the image at the start of the buffer and the padding after each
// row and below the last one. Source rows are 65 pixels long and output rows 128, so a plain block
// copy would skew the picture.
TEST(TextureFormats, PaddingFillsWithTransparentBlack)
{
    std::vector<unsigned char> image = solid(65, 3, 10, 20, 30, 40);
    std::vector<unsigned char> out = convertDecodedImage(image.data(), 65, 3, TextureSettings());
    ASSERT_EQ(128u * 4u * 4u, out.size());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 128; ++x) {
            unsigned char const* p = out.data() + (y * 128 + x) * 4;
            bool inside = x < 65 && y < 3;
            EXPECT_EQ(inside ? 10 : 0, p[0]) << x << "," << y;
            EXPECT_EQ(inside ? 40 : 0, p[3]) << x << "," << y;
        }
    }
    // An exact power of two comes out unchanged.
    image = solid(4, 2, 1, 2, 3, 4);
    EXPECT_EQ(image, convertDecodedImage(image.data(), 4, 2, TextureSettings()));
}

// The 3 x 1 image pads to 4 x 1 at two bytes a pixel. Premultiplying uses the alpha left in four
// bits, 0xFF & 0xF0 = 240, hence the 240/255 below.
TEST(TextureFormats, ConversionAppliesGreyThenPremultiplyThenPacks)
{
    TextureSettings settings;
    settings.greyscale = true;
    settings.premultiplyAlpha = true;
    settings.colorspace = TIMC_R4G4B4A4;
    // Red at alpha 0xFF: grey 76 = 0x4C, premultiplied by 0xF0/255.
    std::vector<unsigned char> image = solid(3, 1, 255, 0, 0, 255);
    std::vector<unsigned char> out = convertDecodedImage(image.data(), 3, 1, settings);
    ASSERT_EQ(4u * 1u * 2u, out.size());
    uint16_t values[4];
    // The packed pixels are 16-bit words in the machine's own byte order, copied out rather than
    // read through a cast byte pointer.
    std::memcpy(values, out.data(), sizeof values);
    EXPECT_EQ(0x444F, values[0]);  // 76 * 240/255 = 71 = 0x47 -> nibble 4
    EXPECT_EQ(0x444F, values[2]);
    EXPECT_EQ(0, values[3]);       // padding
    EXPECT_EQ(71, image[0]);       // the work is done in place on the decoded pixels
}

// Builds a file with a 16-byte header: the magic, version, colour space, then width and height as
// little-endian 16-bit values, and six zero bytes. pixelBytes is independent of w and h, so a test
// can supply too much or too little data.
std::vector<unsigned char> ostx(int version, int cs, int w, int h, size_t pixelBytes)
{
    std::vector<unsigned char> file = {'O', 'S', 'T', 'X', static_cast<unsigned char>(version),
                                       static_cast<unsigned char>(cs), static_cast<unsigned char>(w & 0xFF),
                                       static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(h & 0xFF),
                                       static_cast<unsigned char>(h >> 8), 0, 0, 0, 0, 0, 0};
    file.resize(file.size() + pixelBytes, 0xAB);
    return file;
}

TEST(TextureFormats, RawReaderAcceptsWholeFiles)
{
    // 3 x 2 in RGBA8 is stored as the 4 x 2 power-of-two rectangle.
    std::vector<unsigned char> file = ostx(1, 0, 3, 2, 4 * 2 * 4);
    int w = 0, h = 0;
    // Starts at a value other than the expected one, so the check below proves that loadOSTX wrote
    // it.
    TextureInMemoryColorspace cs = TIMC_R4G4B4A4;
    // The result points into the caller's buffer just past the header, so the file bytes must
    // outlive the use of the pixels. w and h report the image size, not the padded 4 x 2.
    EXPECT_EQ(file.data() + 16, loadOSTX(file.data(), static_cast<unsigned>(file.size()), w, h, cs));
    EXPECT_EQ(3, w);
    EXPECT_EQ(2, h);
    EXPECT_EQ(TIMC_R8G8B8A8, cs);

    file = ostx(1, 1, 5, 1, 8 * 1 * 2);
    EXPECT_NE(nullptr, loadOSTX(file.data(), static_cast<unsigned>(file.size()), w, h, cs));
    EXPECT_EQ(TIMC_R5G6B5, cs);

    // A colour space the table does not name is taken as it stands, with 4-byte pixels.
    file = ostx(1, 9, 2, 2, 2 * 2 * 4);
    EXPECT_NE(nullptr, loadOSTX(file.data(), static_cast<unsigned>(file.size()), w, h, cs));
    EXPECT_EQ(9, static_cast<int>(cs));
    // The same file one byte short is refused, so the size check covers unnamed colour spaces as
    // well.
    file.pop_back();
    EXPECT_EQ(nullptr, loadOSTX(file.data(), static_cast<unsigned>(file.size()), w, h, cs));
}

TEST(TextureFormats, RawReaderRefusesShortAndHostileFiles)
{
    // In the huge case 65535 rounds up to 65536, and 65536 * 65536 * 4 is 2^34. In 32 bits that
    // wraps to 0 and would seem to fit in 64 bytes, so the size must be worked out in a wider type
    // or bounded first.
    struct Case {
        char const* what;
        std::vector<unsigned char> file;
    } cases[] = {
        {"header cut short", ostx(1, 0, 1, 1, 0)},
        {"wrong magic", ostx(1, 0, 1, 1, 4)},
        {"version 2", ostx(2, 0, 1, 1, 4)},
        {"zero width", ostx(1, 0, 0, 1, 4)},
        {"zero height", ostx(1, 0, 1, 0, 4)},
        {"pixels one byte short", ostx(1, 0, 3, 2, 4 * 2 * 4 - 1)},
        {"16-bit pixels one byte short", ostx(1, 3, 2, 2, 2 * 2 * 2 - 1)},
        {"huge size, tiny file", ostx(1, 0, 65535, 65535, 64)},
    };
    // ostx always writes a whole header, so the short one is cut here, from 16 bytes to 15.
    cases[0].file.pop_back();
    cases[1].file[0] = 'X';
    for (Case& c : cases) {
        // Values no good file could give: a refused file must leave the caller's outputs as they
        // were.
        int w = -1, h = -1;
        TextureInMemoryColorspace cs = TIMC_R4G4B4A4;
        EXPECT_EQ(nullptr, loadOSTX(c.file.data(), static_cast<unsigned>(c.file.size()), w, h, cs)) << c.what;
        EXPECT_EQ(-1, w) << c.what;
        EXPECT_EQ(TIMC_R4G4B4A4, cs) << c.what;
    }
    int w, h;
    TextureInMemoryColorspace cs;
    EXPECT_EQ(nullptr, loadOSTX(nullptr, 100, w, h, cs));
}

// Writes value little-endian, lowest byte first: 52 becomes 34 00 00 00 in hex. The vector must
// already hold at + 4 bytes, as nothing is grown here.
void put32(std::vector<unsigned char>& file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Builds a 52-byte PVR header followed by zeroed payload. Height is stored before width, the
// reverse of the parameter order. dataSize is only what the header claims, while payload is what
// the file really holds, so the two can disagree.
std::vector<unsigned char> pvr(uint32_t w, uint32_t h, uint32_t format, uint32_t dataSize, uint32_t alpha,
                               size_t payload)
{
    std::vector<unsigned char> file(52 + payload, 0);
    put32(file, 0, 52);
    put32(file, 4, h);
    put32(file, 8, w);
    put32(file, 16, 0x8000 | format);
    put32(file, 20, dataSize);
    put32(file, 40, alpha);
    std::memcpy(file.data() + 44, "PVR!", 4);
    return file;
}

// At 256 x 128, 4 bits a pixel take 256 * 128 / 2 = 16384 bytes and 2 bits take 8192. The claimed
// 99999 is more than the file holds, so the reported size must come from the dimensions. Any
// nonzero alpha mask tried here, even 1, selects the RGBA format.
TEST(TextureFormats, PVRReaderTakesTheTopLevelOnly)
{
    struct Case {
        uint32_t format, dataSize, alpha;
        unsigned expectedSize, expectedFormat;
    } const cases[] = {
        {0x19, 99999, 0, 16384, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG},
        {0x19, 99999, 0xFF000000u, 16384, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG},
        {0x18, 99999, 0, 8192, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG},
        {0x18, 99999, 1, 8192, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG},
        {0x19, 0, 0, 0, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG},  // a zero size stays zero
    };
    for (Case const& c : cases) {
        std::vector<unsigned char> file = pvr(256, 128, c.format, c.dataSize, c.alpha, c.expectedSize);
        int w = 0, h = 0;
        // size starts at 1 so that the zero-size case shows a zero being written.
        unsigned glFormat = 0, size = 1;
        EXPECT_EQ(file.data() + 52, loadPVR(file.data(), static_cast<unsigned>(file.size()), w, h, glFormat, size));
        EXPECT_EQ(256, w);
        EXPECT_EQ(128, h);
        EXPECT_EQ(c.expectedSize, size);
        EXPECT_EQ(c.expectedFormat, glFormat);
    }
    // Tiny images still take at least 2 x 2 blocks.
    std::vector<unsigned char> file = pvr(4, 4, 0x19, 1, 0, 32);
    int w, h;
    unsigned glFormat, size = 0;
    EXPECT_NE(nullptr, loadPVR(file.data(), static_cast<unsigned>(file.size()), w, h, glFormat, size));
    // At 4 bits a pixel a 4 x 4 image fills one 8-byte block, but the 2 x 2 minimum makes it 4 * 8
    // = 32. The header's claim of 1 byte does not lower that.
    EXPECT_EQ(32u, size);
}

// The headers built by pvr claim 1 byte of data, not 0, because a zero size is accepted with no
// payload at all and would not exercise the length check. 16383 bytes is one less than 256 x 128
// needs at 4 bits.
TEST(TextureFormats, PVRReaderRefusesShortAndHostileFiles)
{
    struct Case {
        char const* what;
        std::vector<unsigned char> file;
    } cases[] = {
        {"header cut short", std::vector<unsigned char>(51, 0)},
        {"wrong tag", pvr(256, 128, 0x19, 1, 0, 16384)},
        {"not PVRTC", pvr(256, 128, 0x10, 1, 0, 16384)},
        {"data one byte short", pvr(256, 128, 0x19, 1, 0, 16383)},
        {"zero width", pvr(0, 128, 0x19, 1, 0, 16384)},
        {"huge width", pvr(0x7FFFFFFF, 0x7FFFFFFF, 0x19, 1, 0, 16)},
    };
    // Byte 47 is the last character of the tag at offset 44, so a reader comparing only the first
    // three would wrongly accept this file.
    cases[1].file[47] = '?';
    for (Case& c : cases) {
        int w = -1, h = -1;
        unsigned glFormat = 0, size = 0;
        EXPECT_EQ(nullptr, loadPVR(c.file.data(), static_cast<unsigned>(c.file.size()), w, h, glFormat, size))
            << c.what;
        EXPECT_EQ(-1, w) << c.what;
    }
}

}  // namespace
