// Texture2D against real files and real GL: decoding, padding, uploads drawn
// and read back, the placeholder, the raw and PVR readers, pixel copies.
#include "Ostra/Graphics/Textures/Texture2D.h"

#include "Ostra/Graphics/Textures/Subtexture.h"
#include "LogCapture.h"
#include "OffscreenGL.h"

#include <webp/encode.h>

#include <cstring>

namespace {

using namespace Ostra;
using OstraTest::captureLog;
using OstraTest::captureStderr;

// Counts invocations and keeps what the last one was given.
struct Recorder {
    // Stays 0 when a load fails: the undecodable and missing-placeholder tests read it as proof
    // that no callback came.
    int loads = 0;
    std::string lastName;
    int dataCalls = 0;
    // Shares ownership of the pixel vector handed to the callback, so a test can inspect it after
    // getData() has returned.
    SharedPtr<std::vector<Color>> lastData;

    void onLoad(void* data)
    {
        // The payload arrives untyped. A load callback carries the texture's file name as a
        // std::string, while a pixel callback carries TextureDataCallbackParameters, so the two
        // handlers must not be swapped.
        ++loads;
        lastName = *static_cast<std::string*>(data);
    }
    void onData(void* data)
    {
        ++dataCalls;
        lastData = static_cast<TextureDataCallbackParameters*>(data)->data;
    }
    // Each call makes a new callback bound to this object, so the recorder has to outlive whatever
    // may still invoke it.
    SharedPtr<Callback> load() { return makeCallback(this, &Recorder::onLoad); }
    SharedPtr<Callback> pixels() { return makeCallback(this, &Recorder::onData); }
};

// Loads textures directly instead of through TextureManager's cache, so each load() reads the file
// afresh and the returned pointer is the test's own reference to the texture.
class Texture2DTest : public OstraTest::OffscreenGLTest {
protected:
    // Creates the texture and reads its file in one go. The result comes back whether or not the
    // load worked, so callers check isLoaded() themselves.
    SharedPtr<Texture2D> load(std::string const& name, TextureSettings settings = TextureSettings())
    {
        SharedPtr<Texture2D> texture = createTexture2D(name, settings);
        texture->loadFromFile(mRecorder.load(), FileManager::PP_USE_TAGS);
        return texture;
    }

    // A 2 x 2 picture: red, green / blue, white; a PNG or, by its name, a lossless WebP.
    void writeQuadrants(std::string const& name)
    {
        // Rows run from the top, four bytes per pixel: red and green make up the first 8 bytes,
        // blue and white the last 8.
        std::vector<unsigned char> const rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        // The length test comes first because size() - 5 would wrap around on a shorter name and
        // compare() would throw.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".webp") == 0) {
            writeFile(name, webp(2, 2, rgba));
        } else {
            writePNG(name, 2, 2, rgba);
        }
    }

    // Encodes without loss, so that the colours drawn can be compared with the ones given.
    static std::string webp(int w, int h, std::vector<unsigned char> const& rgba)
    {
        // The encoder allocates the output itself. The bytes are copied into the string before
        // WebPFree releases them, and the stride is w * 4 because the rows are tightly packed
        // RGBA.
        uint8_t* out = nullptr;
        size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
        std::string bytes(reinterpret_cast<char const*>(out), size);
        WebPFree(out);
        return bytes;
    }

    // gtest builds a new fixture for each test, so the counts start at zero every time, but they
    // add up over several loads within one test.
    Recorder mRecorder;
};

TEST_F(Texture2DTest, LoadsPadsAndReportsSizes)
{
    writeSolidPNG("/T/a.png", 100, 60, 9, 9, 9);
    SharedPtr<Texture2D> texture = load("/T/a.png");
    ASSERT_TRUE(texture->isLoaded());
    // Each side grows to a power of two, 100 to 128 and 60 to 64. The largest UV is then 100/128 =
    // 0.78125 by 60/64 = 0.9375, both exact in a float, while the content size keeps the picture's
    // own 100 x 60.
    EXPECT_EQ(128, texture->getWidth());
    EXPECT_EQ(64, texture->getHeight());
    EXPECT_EQ(Vector2(0.78125f, 0.9375f), texture->getMaxUV());
    EXPECT_EQ(Vector2(0, 0), texture->getMinUV());
    EXPECT_EQ(Vector2(100, 60), texture->getContentSize());
    EXPECT_EQ(1, mRecorder.loads);
    EXPECT_EQ("/T/a.png", mRecorder.lastName);
    EXPECT_EQ(TT_TEXTURE_2D, texture->getType());
    // The upload went through the state cache, which still agrees with GL.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLint>(GraphicsGL::getState()->textures[0].boundTexture), bound);
}

TEST_F(Texture2DTest, UploadedTextureDrawsOnAQuad)
{
    // Two texels stretched over 64 pixels give 32 pixels each. Nearest filtering keeps every
    // quadrant one flat colour, where linear filtering would blend neighbours at the sampled
    // points.
    TextureSettings nearest;
    nearest.minFilter = GL_NEAREST;
    nearest.magFilter = GL_NEAREST;
    // Both decoders must give the same channel order and the same top row; a flipped or swapped
    // picture would fail at one of the four sampled quadrants.
    for (char const* name : {"/T/q.png", "/T/q.webp"}) {
        writeQuadrants(name);
        SharedPtr<Texture2D> texture = load(name, nearest);
        ASSERT_TRUE(texture->isLoaded()) << name;
        drawFullScreenQuad(texture->getName());
        std::vector<unsigned char> screen = context()->readPixels();
        EXPECT_TRUE(near(pixelAt(screen, 10, 10), 255, 0, 0)) << name;
        EXPECT_TRUE(near(pixelAt(screen, 50, 10), 0, 255, 0)) << name;
        EXPECT_TRUE(near(pixelAt(screen, 10, 50), 0, 0, 255)) << name;
        EXPECT_TRUE(near(pixelAt(screen, 50, 50), 255, 255, 255)) << name;
    }
}

// 16-bit uploads carry the packed colours (3 pixels padded to 4).
TEST_F(Texture2DTest, SixteenBitColourSpacesDraw)
{
    writePNG("/T/c.png", 3, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255});
    TextureInMemoryColorspace const spaces[] = {TIMC_R5G6B5, TIMC_R5G5B5A1, TIMC_R4G4B4A4};
    for (TextureInMemoryColorspace cs : spaces) {
        TextureSettings settings;
        settings.colorspace = cs;
        settings.minFilter = settings.magFilter = GL_NEAREST;
        SharedPtr<Texture2D> texture = load("/T/c.png", settings);
        ASSERT_TRUE(texture->isLoaded());
        // The picture fills 3 of the 4 padded columns, so U stops at 3/4 = 0.75. Each colour then
        // covers about 21 screen pixels, and x = 5, 32 and 60 fall in the first, second and third.
        drawFullScreenQuad(texture->getName(), 0.75f, 1.0f);
        std::vector<unsigned char> screen = context()->readPixels();
        EXPECT_TRUE(near(pixelAt(screen, 5, 30), 255, 0, 0, 8)) << cs;
        EXPECT_TRUE(near(pixelAt(screen, 32, 30), 0, 255, 0, 8)) << cs;
        EXPECT_TRUE(near(pixelAt(screen, 60, 30), 0, 0, 255, 8)) << cs;
    }
}

TEST_F(Texture2DTest, MissingFileShowsTheFolderPlaceholder)
{
    // The placeholder is looked up in the missing file's own folder. Its 8 x 4 size tells below
    // that its pixels were used, although the texture keeps the name it was asked for.
    writeSolidPNG("/a/NO_TEX.png", 8, 4, 255, 0, 255);
    std::string log = captureLog([&] {
        SharedPtr<Texture2D> texture = load("/a/b.png");
        ASSERT_TRUE(texture->isLoaded());
        EXPECT_EQ("/a/b.png", texture->getFileName());
        EXPECT_EQ(Vector2(8, 4), texture->getContentSize());
    });
    EXPECT_NE(std::string::npos, log.find("FAILED TO FIND TEXTURE: /a/b.png\n")) << log;
    EXPECT_EQ(1, mRecorder.loads);
    // Whoever asked is told the requested name, not the placeholder's, so a caller that matches
    // callbacks by name still finds its texture.
    EXPECT_EQ("/a/b.png", mRecorder.lastName);
}

TEST_F(Texture2DTest, MissingPlaceholderEndsQuietly)
{
    // The placeholder for this folder would be the very file that is missing, so there is nothing
    // further to fall back on: the load ends with no callback and without the usual log line.
    std::string log = captureLog([&] {
        SharedPtr<Texture2D> texture = load("/none/NO_TEX.png");
        EXPECT_FALSE(texture->isLoaded());
    });
    EXPECT_EQ(std::string::npos, log.find("FAILED TO FIND TEXTURE")) << log;
    EXPECT_EQ(0, mRecorder.loads);
}

TEST_F(Texture2DTest, UndecodableFilesLeaveTheTextureUnloaded)
{
    // Sixteen bytes are a 2 x 2 RGBA picture. The whole file is valid, so cutting its last 4 bytes
    // below tests truncated data behind an intact start.
    std::string const goodWebP = webp(2, 2, std::vector<unsigned char>(16, 200));
    // Byte strings with zeros inside are built with an explicit length, since a plain literal
    // would end at the first zero. The short .ostex file announces 4 x 4 pixels but brings just 3
    // bytes of them.
    struct Case {
        char const* name;
        std::string bytes;
        char const* message;
    } const cases[] = {
        {"/T/bad.png", "not a picture", "error loading image!  reason:"},
        {"/T/bare.png", "P5", "reason: the picture has no pixels"},
        {"/T/bad.webp", std::string("RIFF\x10\0\0\0WEBPVP8Xgarbage", 23), "reason: the WebP picture's header is damaged"},
        {"/T/cut.webp", goodWebP.substr(0, goodWebP.size() - 4),
         "reason: the WebP picture's data is damaged or incomplete"},
        {"/T/bad.ostex", "OSTX\x02" + std::string(11, '\0'), "error loading ostra raw texture --> filename:/T/bad.ostex"},
        {"/T/short.ostex", std::string("OSTX\x01\x00\x04\x00\x04\x00", 10) + std::string(6, '\0') + "abc",
         "error loading ostra raw texture"},
        {"/T/bad.pvr", std::string(60, 'x'), "error loading compressed image! --> filename:/T/bad.pvr"},
    };
    // The file's extension picks the reader, so each name has to keep the ending that matches the
    // message expected for it.
    for (Case const& c : cases) {
        writeFile(c.name, c.bytes);
        std::string log = captureStderr([&] {
            SharedPtr<Texture2D> texture = load(c.name);
            EXPECT_FALSE(texture->isLoaded()) << c.name;
        });
        EXPECT_NE(std::string::npos, log.find(c.message)) << c.name << "\n" << log;
    }
    // Checked once after the loop: one callback from any of the cases would leave the count above
    // zero.
    EXPECT_EQ(0, mRecorder.loads);
}

TEST_F(Texture2DTest, RawTextureTakesItsColourSpaceFromTheFile)
{
    // 2 x 1 in R5G6B5: red then blue, stored as shorts in file byte order.
    std::string file("OSTX\x01\x01\x02\x00\x01\x00", 10);
    // These six zeros fill the header up to 16 bytes; the pixels follow directly. Before them,
    // byte 5 holds the colour space, bytes 6-7 the width and bytes 8-9 the height, low byte first.
    file += std::string(6, '\0');
    // Low byte first, 00 F8 is 0xF800, the five red bits, and 1F 00 is 0x001F, the five blue bits.
    // The length of 4 is needed because the string begins with a zero byte.
    file += std::string("\x00\xF8\x1F\x00", 4);
    writeFile("/T/raw.ostex", file);
    TextureSettings settings;
    settings.minFilter = settings.magFilter = GL_NEAREST;
    SharedPtr<Texture2D> texture = load("/T/raw.ostex", settings);
    ASSERT_TRUE(texture->isLoaded());
    EXPECT_EQ(2, texture->getSourceFormat());
    // The settings passed in named no colour space; the value in the file replaces whatever they
    // held.
    EXPECT_EQ(TIMC_R5G6B5, texture->getSettings().colorspace);
    EXPECT_TRUE(texture->getSettings().reloadNeeded);
    drawFullScreenQuad(texture->getName());
    std::vector<unsigned char> screen = context()->readPixels();
    EXPECT_TRUE(near(pixelAt(screen, 10, 30), 255, 0, 0));
    EXPECT_TRUE(near(pixelAt(screen, 50, 30), 0, 0, 255));

    // A colour space the table does not name uploads as 8-bit RGBA.
    std::string other("OSTX\x01\x07\x01\x00\x01\x00", 10);
    // The same 16-byte header layout, now for one pixel whose four bytes are opaque green in RGBA
    // order.
    other += std::string(6, '\0');
    other += std::string("\x00\xFF\x00\xFF", 4);
    writeFile("/T/other.ostex", other);
    SharedPtr<Texture2D> green = load("/T/other.ostex", settings);
    ASSERT_TRUE(green->isLoaded());
    // The unknown number is kept in the settings as it was read, even though the upload treats the
    // pixels as 8-bit RGBA.
    EXPECT_EQ(7, static_cast<int>(green->getSettings().colorspace));
    drawFullScreenQuad(green->getName());
    EXPECT_TRUE(near(pixelAt(context()->readPixels(), 30, 30), 0, 255, 0));
}

// Mesa has no PVRTC: the compressed upload fails, GL's error is logged, and the
// texture keeps its name and sizes as for any upload.
TEST_F(Texture2DTest, PVRUploadErrorIsLoggedAndTheTextureKeepsItsName)
{
    // Starts as 52 zero bytes. The fields are little-endian 32-bit integers, so writing the lowest
    // byte is enough for these small values.
    std::string header(52, '\0');
    header[4] = 8;   // height
    header[8] = 8;   // width
    header[16] = 0x19;
    header[20] = 1;  // any non-zero size: the top level is 2 x 2 blocks of 8 bytes
    header.replace(44, 4, "PVR!");
    writeFile("/P/tex.pvr", header + std::string(32, '\x55'));
    // Present so that a fallback would show: with the placeholder in use the content size would be
    // 4 x 4, not the 8 x 8 checked below.
    writeSolidPNG("/P/NO_TEX.png", 4, 4, 0, 255, 255);
    SharedPtr<Texture2D> texture;
    std::string log = captureStderr([&] { texture = load("/P/tex.pvr"); });
    // 0x0500 is GL_INVALID_ENUM, GL's answer to a compressed format it does not know.
    EXPECT_NE(std::string::npos,
              log.find("Error creating gl texture from compressed data for file '/P/tex.pvr' --> 0x0500\n"))
        << log;
    // A GL error in the upload does not count as a failed load: the texture reports itself loaded
    // and the callback still runs once.
    ASSERT_TRUE(texture->isLoaded());
    EXPECT_EQ(Vector2(8, 8), texture->getContentSize());
    EXPECT_EQ(1, texture->getSourceFormat());
    EXPECT_EQ(1, mRecorder.loads);
}

// A texture whose last file was a PVR file has no pixels on the CPU side:
// asking for them or writing them is refused and no callback ever comes.
TEST_F(Texture2DTest, CompressedSourceRefusesPixelRequests)
{
    // This file fails to decode, yet the source format is already 1 afterwards. The refusals below
    // therefore follow from the kind of file last read, not from a successful upload.
    writeFile("/P/bad.pvr", std::string(60, 'x'));
    SharedPtr<Texture2D> texture;
    captureStderr([&] { texture = load("/P/bad.pvr"); });
    ASSERT_EQ(1, texture->getSourceFormat());

    std::string log = captureStderr([&] { texture->getData(mRecorder.pixels()); });
    EXPECT_NE(std::string::npos, log.find("cannot get data on compressed texture '/P/bad.pvr'!")) << log;
    EXPECT_EQ(0, mRecorder.dataCalls);
    EXPECT_EQ(nullptr, texture->getImageBuffer().get());

    SharedPtr<std::vector<Color>> pixels(new std::vector<Color>(4, Color::Red));
    log = captureStderr([&] {
        texture->setData(pixels);
        texture->setData(pixels, 0, 0, 0, 0, 1, 1, 2);
    });
    // Both setData() overloads must log their own refusal, so the second search starts just past
    // the first match.
    size_t const first = log.find("Cannot set data on compressed texture '/P/bad.pvr'!");
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_NE(std::string::npos, log.find("Cannot set data on compressed texture", first + 1)) << log;
    EXPECT_EQ(nullptr, texture->getImageBuffer().get());
}

TEST_F(Texture2DTest, PixelCopyIsReadOnceThenKept)
{
    writeSolidPNG("/T/d.png", 3, 2, 10, 20, 30);
    SharedPtr<Texture2D> texture = load("/T/d.png");
    EXPECT_EQ(nullptr, texture->getImageBuffer().get());

    std::string out = captureLog([&] { texture->getData(mRecorder.pixels()); });
    EXPECT_EQ(1, mRecorder.dataCalls);
    ASSERT_NE(nullptr, mRecorder.lastData.get());
    // 3 x 2 is padded to 4 x 2, and the copy includes the padding: 8 colours, with index 2 the
    // last picture column of row 0 and index 3 the padding beside it.
    ASSERT_EQ(4u * 2u, mRecorder.lastData->size());
    EXPECT_EQ(Color(10, 20, 30, 255), (*mRecorder.lastData)[2]);
    EXPECT_EQ(Color(0, 0, 0, 0), (*mRecorder.lastData)[3]);  // padding column
    EXPECT_EQ(1, mRecorder.loads);                          // the re-read does not "load" again

    // Appended to the first log, so that the disk read of the first call and the reuse of the
    // second can both be looked for in one string.
    out += captureLog([&] { texture->getData(mRecorder.pixels()); });
    EXPECT_EQ(2, mRecorder.dataCalls);
    EXPECT_NE(std::string::npos, out.find("reading data from disk"));
    EXPECT_NE(std::string::npos, out.find("returning EXISTING data"));
}

TEST_F(Texture2DTest, PixelCopyIsRefusedForSixteenBitTextures)
{
    writeSolidPNG("/T/e.png", 2, 2, 1, 2, 3);
    TextureSettings settings;
    settings.colorspace = TIMC_R4G4B4A4;
    // The 16-bit texture itself is fine to load; what is refused is the CPU copy, and the
    // requester gets a log line instead of a callback.
    SharedPtr<Texture2D> texture = load("/T/e.png", settings);
    std::string out = captureLog([&] { texture->getData(mRecorder.pixels()); });
    EXPECT_NE(std::string::npos, out.find("ERROR!  cannot keep buffer on image with colorspace that is not R8G8B8A8!\n"));
    EXPECT_EQ(0, mRecorder.dataCalls);
}

// setData copies a rectangle that ends before the last column (it may end on
// the last row); anything beyond, or reading past the source, is refused with a
// log line and changes nothing.
TEST_F(Texture2DTest, SetDataRectangleBounds)
{
    // Both sides are already powers of two, so there is no padding and pixel (x, y) sits at index
    // y * 64 + x.
    writeSolidPNG("/T/s.png", 64, 4, 0, 0, 0);
    TextureSettings settings;
    settings.minFilter = settings.magFilter = GL_NEAREST;
    SharedPtr<Texture2D> texture = load("/T/s.png", settings);
    // Creates the CPU copy that the cases write into and compare; the loop dereferences it without
    // checking.
    texture->getData(mRecorder.pixels());
    ASSERT_NE(nullptr, texture->getImageBuffer().get());

    SharedPtr<std::vector<Color>> source(new std::vector<Color>(64 * 4, Color(255, 255, 255, 255)));
    struct Case {
        // In the order of setData()'s arguments: s_ is the source, d_ the destination, and s_width
        // the length of a source row. A rectangle passes when d_x + width stays below 64: 1 + 62 =
        // 63 is accepted, 1 + 63 = 64 is not.
        int s_x, s_y, d_x, d_y, width, height, s_width;
        bool accepted;
    } const cases[] = {
        {0, 0, 0, 0, 63, 1, 64, true},
        {0, 0, 1, 3, 62, 1, 64, true},    // ends on the last row
        {0, 0, 0, 0, 64, 1, 64, false},   // reaches the last column
        {0, 0, 1, 0, 63, 1, 64, false},   // reaches it from further right
        {0, 0, 0, 3, 1, 2, 64, false},    // one row past
        {0, 0, -1, 0, 2, 1, 64, false},
        {0, 0, 0, 0, 2, -1, 64, false},
        {0, 3, 0, 0, 64, 2, 64, false},   // reads past the source
        {60, 0, 0, 0, 8, 1, 64, false},   // source row overrun
        {0, 0, 0, 0, 0, 0, 64, true},     // nothing to copy
    };
    for (Case const& c : cases) {
        // A real copy, because the buffer is changed in place; a reference would compare it with
        // itself.
        std::vector<Color> before = *texture->getImageBuffer();
        std::string log = captureStderr([&] {
            texture->setData(source, c.s_x, c.s_y, c.d_x, c.d_y, c.width, c.height, c.s_width);
        });
        std::vector<Color> const& after = *texture->getImageBuffer();
        // Accepted cases are checked here just for the missing refusal. Their writes pile up in
        // the one shared texture, and the pixels are examined after the loop.
        if (c.accepted) {
            EXPECT_EQ(std::string::npos, log.find("does not fit")) << c.d_x << "," << c.d_y;
        } else {
            EXPECT_NE(std::string::npos, log.find("does not fit")) << c.d_x << "," << c.d_y;
            EXPECT_EQ(before, after);
        }
    }
    std::vector<Color> const& buffer = *texture->getImageBuffer();
    // The first case whitened columns 0-62 of row 0 and the second columns 1-62 of row 3. Column
    // 63 stays black in both rows, and index 64, the start of row 1, shows that no refused case
    // leaked through.
    EXPECT_EQ(Color(255, 255, 255, 255), buffer[62]);
    EXPECT_EQ(Color(0, 0, 0, 255), buffer[63]);
    EXPECT_EQ(Color(255, 255, 255, 255), buffer[3 * 64 + 62]);
    EXPECT_EQ(Color(0, 0, 0, 255), buffer[3 * 64 + 63]);
    EXPECT_EQ(Color(0, 0, 0, 255), buffer[64]);

    // The whole buffer went back to GL: row 0 is white on screen.
    drawFullScreenQuad(texture->getName());
    std::vector<unsigned char> screen = context()->readPixels();
    // Four rows over 64 screen pixels are 16 pixels each, so y = 2 lies in row 0 and y = 24 in the
    // untouched row 1.
    EXPECT_TRUE(near(pixelAt(screen, 40, 2), 255, 255, 255));
    EXPECT_TRUE(near(pixelAt(screen, 40, 24), 0, 0, 0));
}

TEST_F(Texture2DTest, SetDataOfTheWholeBufferUploads)
{
    writeSolidPNG("/T/w.png", 2, 2, 0, 0, 0);
    SharedPtr<Texture2D> texture = load("/T/w.png");
    texture->getData(mRecorder.pixels());
    // Four colours match the 2 x 2 buffer exactly; this overload takes no rectangle and replaces
    // the whole content.
    SharedPtr<std::vector<Color>> green(new std::vector<Color>(4, Color(0, 255, 0, 255)));
    texture->setData(green);
    EXPECT_EQ(*green, *texture->getImageBuffer());
    drawFullScreenQuad(texture->getName());
    EXPECT_TRUE(near(pixelAt(context()->readPixels(), 32, 32), 0, 255, 0));
}

// A reload deletes the GL texture and uploads the file again under a new name.
TEST_F(Texture2DTest, AReloadedTextureDrawsItsPixelsAgain)
{
    writeSolidPNG("/T/r.png", 2, 2, 255, 0, 0);
    SharedPtr<Texture2D> texture = load("/T/r.png");
    // Remembered because the texture forgets it on reload. The glIsTexture() check below holds
    // only if the new upload gets a different number, since a reused one would name a live texture
    // again.
    GLuint first = texture->getName();

    std::string out = captureLog([&] { texture->reload(SharedPtr<Callback>(), FileManager::PP_USE_TAGS); });
    EXPECT_NE(std::string::npos, out.find("Texture2D::reload( /T/r.png )"));
    ASSERT_TRUE(texture->isLoaded());
    EXPECT_FALSE(glIsTexture(first));
    drawFullScreenQuad(texture->getName());
    EXPECT_TRUE(near(pixelAt(context()->readPixels(), 30, 30), 255, 0, 0));

    GLuint second = texture->getName();
    // Drops the last reference while the context is still current, so the destructor can delete
    // the GL texture.
    texture = SharedPtr<Texture2D>();
    EXPECT_FALSE(glIsTexture(second));
}

TEST_F(Texture2DTest, SubtextureCopiesItsPlacement)
{
    writeSolidPNG("/T/atlas.png", 4, 4, 1, 1, 1);
    SharedPtr<Texture2D> atlas = load("/T/atlas.png");
    // Describes a 2 x 1 frame in the 4 x 4 atlas: U from 0.5 to 1 spans two of four columns, V
    // from 0 to 0.25 one of four rows.
    TextureData data;
    data.width = 2;
    data.height = 1;
    data.minUV = Vector2(0.5f, 0);
    data.maxUV = Vector2(1, 0.25f);
    data.offset = Vector2(3, 4);
    data.flags = 2;
    SharedPtr<Subtexture> sub = createSubtexture("/T/frame", static_pointer_cast<Texture>(atlas), data);
    EXPECT_EQ(TT_SUBTEXTURE, sub->getType());
    EXPECT_EQ("/T/frame", sub->getFileName());
    EXPECT_EQ("/T/atlas.png", sub->getParentName());
    // The subtexture has no GL texture of its own; it answers with its parent's name.
    EXPECT_EQ(atlas->getName(), sub->getName());
    EXPECT_EQ(2, sub->getWidth());
    EXPECT_EQ(Vector2(2, 1), sub->getContentSize());
    EXPECT_EQ(Vector2(0.5f, 0), sub->getMinUV());
    EXPECT_EQ(Vector2(3, 4), sub->getOffset());
    EXPECT_EQ(2u, sub->getFlags());
    EXPECT_FALSE(sub->parentNotLoaded());
    // After this the name falls back to NO_TEXTURE, although the atlas is still alive through the
    // test's own pointer.
    sub->releaseParent();
    EXPECT_TRUE(sub->parentNotLoaded());
    EXPECT_EQ(NO_TEXTURE, sub->getName());
}

// A plain TEST without the GL fixture: the conversion is static and works on memory alone, so it
// also runs where no offscreen context exists.
TEST(TextureBuffers, BufferFromImageDataCopiesRGBA)
{
    unsigned char const pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    SharedPtr<std::vector<Color>> buffer = Texture2D::bufferFromImageData(pixels, 2, 1);
    ASSERT_EQ(2u, buffer->size());
    EXPECT_EQ(Color(1, 2, 3, 4), (*buffer)[0]);
    EXPECT_EQ(Color(5, 6, 7, 8), (*buffer)[1]);
}

}  // namespace
