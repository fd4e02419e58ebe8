// Pictures decoded on a worker before their texture asks: the texture must
// show exactly what the file holds when it is read, whether the decoding
// ahead was used, refused (the file changed) or dropped (memory warning).
#include "Ostra/Graphics/Textures/ImageDecodeAhead.h"

#include "Ostra/Graphics/Textures/Texture2D.h"
#include "LogCapture.h"
#include "OffscreenGL.h"

#include <fstream>
#include <iterator>

namespace {

using namespace Ostra;

char const* const kUsed = "was decoded ahead";

class ImageDecodeAheadTest : public OstraTest::OffscreenGLTest {
protected:
    void TearDown() override
    {
        ImageDecodeAhead::instance().clear();
        OffscreenGLTest::TearDown();
    }

    static TextureManager* tm() { return TextureManager::getManager(); }

    std::vector<unsigned char> bytesOf(std::string const& name)
    {
        std::ifstream in(mDir.file(name.substr(1)), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Draws the texture over the whole target and returns the centre pixel.
    std::vector<unsigned char> drawnColour(SharedPtr<Texture> const& texture)
    {
        drawFullScreenQuad(texture->getName(), texture->getMaxUV().X, texture->getMaxUV().Y);
        return pixelAt(context()->readPixels(), kSize / 2, kSize / 2);
    }

    // Loads through the cache as the game does; returns the log of the load.
    std::string load(std::string const& name, SharedPtr<Texture>& out)
    {
        return OstraTest::captureLog([&] {
            out = tm()->getTexture(name, SharedPtr<Callback>(), FileManager::PP_USE_TAGS, false);
        });
    }
};

TEST_F(ImageDecodeAheadTest, TextureTakesThePixelsDecodedAhead)
{
    writeSolidPNG("/T/big.png", 40, 24, 30, 160, 220);
    OstraTest::captureLog([&] { tm()->decodeAhead("/T/big.png"); });
    EXPECT_TRUE(ImageDecodeAhead::instance().holds("/T/big.png"));
    ImageDecodeAhead::instance().finishQueued();

    SharedPtr<Texture> texture;
    std::string const log = load("/T/big.png", texture);
    EXPECT_NE(std::string::npos, log.find(kUsed)) << log;
    EXPECT_FALSE(ImageDecodeAhead::instance().holds("/T/big.png"));
    ASSERT_TRUE(texture->isLoaded());
    EXPECT_EQ(Vector2(40, 24), texture->getContentSize());
    EXPECT_EQ(64, texture->getWidth());
    EXPECT_EQ(32, texture->getHeight());
    EXPECT_TRUE(near(drawnColour(texture), 30, 160, 220));
}

// A file replaced between the decoding ahead and the texture's read (an update,
// an edited level) is decoded afresh: the texture shows the new picture.
TEST_F(ImageDecodeAheadTest, FileChangedSinceIsNeverServedStale)
{
    writeSolidPNG("/T/pic.png", 8, 8, 250, 0, 0);
    OstraTest::captureLog([&] { tm()->decodeAhead("/T/pic.png"); });
    ImageDecodeAhead::instance().finishQueued();
    writeSolidPNG("/T/pic.png", 8, 8, 0, 0, 250);

    SharedPtr<Texture> texture;
    std::string const log = load("/T/pic.png", texture);
    EXPECT_EQ(std::string::npos, log.find(kUsed)) << log;
    ASSERT_TRUE(texture->isLoaded());
    EXPECT_TRUE(near(drawnColour(texture), 0, 0, 250));
    EXPECT_FALSE(ImageDecodeAhead::instance().holds("/T/pic.png"));
}

// After a lost context the texture reads its file again; the decoding ahead
// was used up by the first load, so the reload decodes what is on disk now.
TEST_F(ImageDecodeAheadTest, ReloadAfterContextLossReadsTheFileAgain)
{
    writeSolidPNG("/T/pic.png", 8, 8, 0, 200, 0);
    OstraTest::captureLog([&] { tm()->decodeAhead("/T/pic.png"); });
    SharedPtr<Texture> texture;
    load("/T/pic.png", texture);
    ASSERT_TRUE(texture->isLoaded());

    writeSolidPNG("/T/pic.png", 8, 8, 200, 200, 0);
    std::string const log = OstraTest::captureLog(
        [&] { texture->reload(SharedPtr<Callback>(), FileManager::PP_USE_TAGS); });
    EXPECT_EQ(std::string::npos, log.find(kUsed)) << log;
    ASSERT_TRUE(texture->isLoaded());
    EXPECT_TRUE(near(drawnColour(texture), 200, 200, 0));
}

// Asking again changes nothing: not for a loaded texture, not twice ahead.
// The mild warning every leaving screen sends keeps what was decoded ahead
// (it is for the next screen); the full one drops it, and nothing is lost.
TEST_F(ImageDecodeAheadTest, CachedOrPendingPicturesAreNotDecodedTwice)
{
    writeSolidPNG("/T/a.png", 4, 4, 10, 20, 30);
    writeSolidPNG("/T/b.png", 4, 4, 40, 50, 60);
    SharedPtr<Texture> a;
    load("/T/a.png", a);
    OstraTest::captureLog([&] {
        tm()->decodeAhead("/T/a.png");
        tm()->decodeAhead("/T/b.png");
        tm()->decodeAhead("/T/b.png");
        tm()->decodeAhead("/T/missing.png");
    });
    EXPECT_FALSE(ImageDecodeAhead::instance().holds("/T/a.png"));
    EXPECT_TRUE(ImageDecodeAhead::instance().holds("/T/b.png"));
    EXPECT_FALSE(ImageDecodeAhead::instance().holds("/T/missing.png"));

    OstraTest::captureLog([&] { tm()->memoryWarning(false); });
    EXPECT_TRUE(ImageDecodeAhead::instance().holds("/T/b.png"));
    OstraTest::captureLog([&] { tm()->memoryWarning(true); });
    EXPECT_FALSE(ImageDecodeAhead::instance().holds("/T/b.png"));
    SharedPtr<Texture> b;
    load("/T/b.png", b);
    ASSERT_TRUE(b->isLoaded());
    EXPECT_TRUE(near(drawnColour(b), 40, 50, 60));
}

// An image list caches its atlas texture before anything draws from it; the
// atlas is decoded ahead all the same and its first use takes the pixels.
TEST_F(ImageDecodeAheadTest, AtlasListedButNotYetLoadedIsDecodedAhead)
{
    writeSolidPNG("/A/atlas.png", 8, 8, 200, 100, 50);
    writeFile("/A/list.xml",
              "<ImageList imgSize=\"8 8\" file=\"/A/atlas.png\" textureBasePath=\"/A/\">"
              "<Image name=\"hero\" rect=\"0 0 8 8\" offset=\"0 0\"/></ImageList>");
    OstraTest::captureLog([&] { tm()->loadTextureAtlas("/A/list.xml", SharedPtr<Callback>()); });
    SharedPtr<Texture> atlas = tm()->findCachedTexture("/A/atlas.png");
    ASSERT_NE(nullptr, atlas.get());
    ASSERT_FALSE(atlas->isLoaded());

    OstraTest::captureLog([&] { tm()->decodeAhead("/A/atlas.png"); });
    EXPECT_TRUE(ImageDecodeAhead::instance().holds("/A/atlas.png"));
    ImageDecodeAhead::instance().finishQueued();
    SharedPtr<Texture> hero;
    std::string const log = load("/A/hero", hero);
    EXPECT_NE(std::string::npos, log.find(kUsed)) << log;
    EXPECT_TRUE(tm()->findCachedTexture("/A/atlas.png")->isLoaded());
}

// A picture kept resident survives the mild warning of a leaving screen,
// whether it was cached before the mark or after; the full warning still
// drops it, and unmarked pictures go as before.
TEST_F(ImageDecodeAheadTest, KeptResidentPicturesSurviveLeavingScreens)
{
    writeSolidPNG("/K/before.png", 4, 4, 1, 2, 3);
    writeSolidPNG("/K/after.png", 4, 4, 4, 5, 6);
    writeSolidPNG("/K/plain.png", 4, 4, 7, 8, 9);
    SharedPtr<Texture> loaded;
    load("/K/before.png", loaded);
    load("/K/plain.png", loaded);
    tm()->keepResident("/K/before.png");
    tm()->keepResident("/K/after");
    load("/K/after.png", loaded);
    loaded = SharedPtr<Texture>();

    OstraTest::captureLog([&] { tm()->memoryWarning(false); });
    ASSERT_NE(nullptr, tm()->findCachedTexture("/K/before.png").get());
    EXPECT_TRUE(tm()->findCachedTexture("/K/before.png")->isLoaded());
    EXPECT_NE(nullptr, tm()->findCachedTexture("/K/after.png").get());
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/K/plain.png").get());

    OstraTest::captureLog([&] { tm()->memoryWarning(true); });
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/K/before.png").get());
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/K/after.png").get());
}

// take() hands out pixels only for the very bytes the decoding started from,
// and only once; anything else is a miss and the caller decodes itself.
TEST_F(ImageDecodeAheadTest, TakeAnswersOnlyForTheSameBytes)
{
    writePNG("/T/q.png", 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<unsigned char> const png = bytesOf("/T/q.png");
    std::vector<unsigned char> changed = png;
    changed.back() ^= 1;
    std::vector<unsigned char> shorter(png.begin(), png.end() - 1);
    std::vector<unsigned char> const notAPicture{'n', 'o', 'p', 'e'};

    struct Case {
        char const* what;
        std::vector<unsigned char> started;
        std::vector<unsigned char> offered;
        bool served;
    } const cases[] = {
        {"same bytes", png, png, true},
        {"one byte changed", png, changed, false},
        {"shorter file", png, shorter, false},
        {"nothing offered", png, {}, false},
        {"undecodable bytes", notAPicture, notAPicture, false},
    };
    ImageDecodeAhead& ahead = ImageDecodeAhead::instance();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ahead.start("/T/q.png", c.started.data(), c.started.size());
        ahead.finishQueued();
        ImageDecodeAhead::Image image;
        OstraTest::captureLog([&] {
            EXPECT_EQ(c.served, ahead.take("/T/q.png", c.offered.data(), c.offered.size(), image));
        });
        EXPECT_FALSE(ahead.holds("/T/q.png"));
        if (c.served) {
            EXPECT_EQ(2, image.width);
            EXPECT_EQ(1, image.height);
            EXPECT_EQ((std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}), image.rgba);
        }
    }
    ImageDecodeAhead::Image image;
    EXPECT_FALSE(ahead.take("/T/never.png", png.data(), png.size(), image));
}

// The worker takes the pictures in the order asked; whatever it finished
// serves its texture, and a picture taken before the worker reached it is a
// miss (its texture decodes it), never a wait behind the others.
TEST_F(ImageDecodeAheadTest, EveryQueuedPictureEndsServedOrMissedNeverLost)
{
    std::vector<std::vector<unsigned char>> files;
    for (int i = 0; i < 6; ++i) {
        std::string const name = "/T/p" + std::to_string(i) + ".png";
        writeSolidPNG(name, 16, 16, static_cast<unsigned char>(40 * i), 7, 9);
        files.push_back(bytesOf(name));
    }
    ImageDecodeAhead& ahead = ImageDecodeAhead::instance();
    for (int i = 0; i < 6; ++i) {
        ahead.start("/T/p" + std::to_string(i) + ".png", files[i].data(), files[i].size());
    }
    for (int i = 5; i >= 0; --i) {
        std::string const name = "/T/p" + std::to_string(i) + ".png";
        ImageDecodeAhead::Image image;
        bool served = false;
        OstraTest::captureLog([&] { served = ahead.take(name, files[i].data(), files[i].size(), image); });
        EXPECT_FALSE(ahead.holds(name));
        if (served) {
            ASSERT_EQ(16 * 16 * 4, static_cast<int>(image.rgba.size())) << name;
            EXPECT_EQ(40 * i, image.rgba[0]) << name;
        }
    }
    ahead.finishQueued();
}

// A screen shown before the level uploads the pictures decoded ahead in its
// idle frames, a given number at a time and never one still decoding; the
// level then finds them loaded, showing what the file holds at upload time.
TEST_F(ImageDecodeAheadTest, FinishedPicturesAreUploadedAheadAFewAtATime)
{
    writeSolidPNG("/U/a.png", 8, 8, 200, 0, 0);
    writeSolidPNG("/U/b.png", 8, 8, 0, 200, 0);
    writeSolidPNG("/U/c.png", 8, 8, 0, 0, 200);
    OstraTest::captureLog([&] {
        for (char const* name : {"/U/a.png", "/U/b.png", "/U/c.png"}) {
            tm()->decodeAhead(name);
        }
    });
    ImageDecodeAhead::instance().finishQueued();
    writeSolidPNG("/U/c.png", 8, 8, 90, 90, 90);  // changed after its decoding

    int uploaded = 0;
    std::string const log = OstraTest::captureLog([&] { uploaded = tm()->uploadDecodedAhead(2); });
    EXPECT_EQ(2, uploaded);
    ASSERT_NE(nullptr, tm()->findCachedTexture("/U/a.png").get());
    EXPECT_TRUE(tm()->findCachedTexture("/U/a.png")->isLoaded());
    EXPECT_TRUE(tm()->findCachedTexture("/U/b.png")->isLoaded());
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/U/c.png").get());
    EXPECT_NE(std::string::npos, log.find(kUsed)) << log;

    OstraTest::captureLog([&] { uploaded = tm()->uploadDecodedAhead(2); });
    EXPECT_EQ(1, uploaded);
    SharedPtr<Texture> c = tm()->findCachedTexture("/U/c.png");
    ASSERT_NE(nullptr, c.get());
    ASSERT_TRUE(c->isLoaded());
    EXPECT_TRUE(near(drawnColour(c), 90, 90, 90)) << "the changed file, never the stale pixels";
    EXPECT_EQ(0, tm()->uploadDecodedAhead(2)) << "nothing left";

    SharedPtr<Texture> a;
    std::string const levelLog = load("/U/a.png", a);
    EXPECT_EQ(std::string::npos, levelLog.find("texture file loaded")) << "already loaded: " << levelLog;
    EXPECT_TRUE(near(drawnColour(a), 200, 0, 0));
}

}  // namespace
