// The texture cache with real files and GL: sharing, deferred loads, settings
// files, the uncompressed-extension rule, image lists and memory warnings.
#include "Ostra/Graphics/Textures/TextureManager.h"

#include "Ostra/Graphics/Textures/Subtexture.h"
#include "Ostra/Graphics/Textures/Texture2D.h"
#include "DeferredFileSource.h"
#include "LogCapture.h"
#include "OffscreenGL.h"

#include <cstdio>
#include <utility>

namespace {

using namespace Ostra;
using OstraTest::captureStderr;

struct Names {
    std::vector<std::string> textures;
    std::vector<std::string> atlases;
    std::vector<Texture*> atlasTextures;
    void onTexture(void* data) { textures.push_back(*static_cast<std::string*>(data)); }
    void onAtlas(void* data)
    {
        auto* p = static_cast<TextureAtlasCallbackParameters*>(data);
        atlases.push_back(p->atlasName);
        atlasTextures.push_back(p->texture.get());
    }
    SharedPtr<Callback> texture() { return makeCallback(this, &Names::onTexture); }
    SharedPtr<Callback> atlas() { return makeCallback(this, &Names::onAtlas); }
};

class TextureManagerTest : public OstraTest::OffscreenGLTest {
protected:
    TextureManager* tm() { return TextureManager::getManager(); }

    SharedPtr<Texture> get(std::string const& name, bool defer = false)
    {
        return tm()->getTexture(name, mNames.texture(), FileManager::PP_USE_TAGS, defer);
    }

    // Runs `fn` with the log captured (the manager traces its work there);
    // returns what was logged.
    template <typename F>
    std::string quietly(F&& fn)
    {
        return OstraTest::captureLog(std::forward<F>(fn));
    }

    void loadSettings(std::string const& xml)
    {
        writeFile("/Data/textureSettings.xml", xml);
        quietly([&] { tm()->loadTextureSettings("/Data/textureSettings.xml"); });
    }

    void writeAtlas(std::string const& listName = "/A/list.xml")
    {
        writeSolidPNG("/A/atlas.png", 8, 8, 200, 100, 50);
        writeFile(listName,
                  "<ImageList imgSize=\"512 512\" file=\"/A/atlas.png\" textureBasePath=\"/A/\" drawScale=\"0.5\">\n"
                  "  <Image name=\"hero\" rect=\"0 0 100 50\" offset=\"1 2\"/>\n"
                  "  <!-- a comment -->\n"
                  "  <Image name=\"tree\" rect=\"256 256 256 256\" offset=\"0 0\"/>\n"
                  "</ImageList>\n");
    }

    Names mNames;
};

TEST_F(TextureManagerTest, SameNameGivesTheSameTexture)
{
    writeSolidPNG("/T/a.png", 4, 4, 1, 2, 3);
    SharedPtr<Texture> first = get("/T/a.png");
    std::remove(mDir.file("T/a.png").c_str());  // a second read would now find nothing
    SharedPtr<Texture> second = get("/T/a.png");
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(second->isLoaded());
    EXPECT_EQ((std::vector<std::string>{"/T/a.png", "/T/a.png"}), mNames.textures);
    EXPECT_EQ(1u, tm()->getCacheCount());

    tm()->clearTexture("/T/a.png");
    EXPECT_EQ(0u, tm()->getCacheCount());
    EXPECT_TRUE(first->isLoaded());  // other holders keep theirs
}

TEST_F(TextureManagerTest, DeferredTextureLoadsOnTheNextPlainRequest)
{
    writeSolidPNG("/T/d.png", 2, 2, 1, 2, 3);
    SharedPtr<Texture> texture = get("/T/d.png", true);
    EXPECT_FALSE(texture->isLoaded());
    EXPECT_EQ(1u, mNames.textures.size());

    SharedPtr<Texture> again = get("/T/d.png", true);  // still deferred
    EXPECT_FALSE(again->isLoaded());

    quietly([&] { again = get("/T/d.png"); });
    EXPECT_EQ(texture.get(), again.get());
    EXPECT_TRUE(texture->isLoaded());
    EXPECT_EQ(3u, mNames.textures.size());
}

TEST_F(TextureManagerTest, SettingsFileReloadsCachedTexturesAndWaitsForOthers)
{
    writePNG("/T/p.png", 1, 1, {200, 100, 50, 128});
    writePNG("/T/later.png", 1, 1, {200, 100, 50, 128});
    SharedPtr<Texture> cached = get("/T/p.png");
    loadSettings(
        "<TextureSettings>\n"
        "  <Texture name=\"/T/p.png\" premultiplyAlpha=\"true\"/>\n"
        "  <Texture name=\"/T/later\" premultiplyAlpha=\"yes\" alphaScale=\"0.5\" alwaysInMemory=\"true\"/>\n"
        "  <Other name=\"/T/ignored\"/>\n"
        "</TextureSettings>\n");
    EXPECT_TRUE(cached->getSettings().premultiplyAlpha);
    EXPECT_TRUE(cached->isLoaded());

    // The reloaded pixels are premultiplied.
    struct Pixels {
        Color first;
        void on(void* d) { first = (*static_cast<TextureDataCallbackParameters*>(d)->data)[0]; }
    } pixels;
    quietly([&] { cached->getData(makeCallback(&pixels, &Pixels::on)); });
    EXPECT_EQ(Color(100, 50, 25, 128), pixels.first);

    TextureSettings stored;
    ASSERT_TRUE(tm()->getTextureSettings("/T/later", stored));
    EXPECT_TRUE(stored.premultiplyAlpha);
    EXPECT_FALSE(stored.reloadNeeded);  // nothing of that name was loaded
    EXPECT_TRUE(stored.stayInMemory);
    SharedPtr<Texture> later = get("/T/later.png");
    EXPECT_TRUE(later->getSettings().premultiplyAlpha);
    EXPECT_EQ(0.5f, later->getSettings().alphaScale);
    EXPECT_FALSE(tm()->getTextureSettings("/T/ignored", stored));
}

GLint parameterOf(Texture& texture, GLenum which)
{
    GraphicsGL::bindTexture(texture.getName());
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
    return value;
}

TEST_F(TextureManagerTest, SettingWordsAreReadInAnyCase)
{
    writeSolidPNG("/T/f.png", 2, 2, 1, 1, 1);
    SharedPtr<Texture> texture = get("/T/f.png");
    loadSettings(
        "<TextureSettings>"
        "<Texture name=\"/T/f.png\" minFilter=\"NEAREST\" magFilter=\"Nearest\" wrapU=\"REPEAT\" wrapV=\"clamp\"/>"
        "<Texture name=\"/T/g\" minFilter=\"bogus\" colorspace=\"RGBA4444\" uncompressedExt=\"PNG\"/>"
        "</TextureSettings>");
    EXPECT_EQ(GL_NEAREST, parameterOf(*texture, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_NEAREST, parameterOf(*texture, GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_REPEAT, parameterOf(*texture, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, parameterOf(*texture, GL_TEXTURE_WRAP_T));

    TextureSettings g;
    ASSERT_TRUE(tm()->getTextureSettings("/T/g", g));
    EXPECT_EQ(static_cast<GLenum>(GL_LINEAR), g.minFilter);  // unknown words are ignored
    EXPECT_EQ(TIMC_R4G4B4A4, g.colorspace);
    EXPECT_EQ("PNG", g.uncompressedExt);  // taken as written
    EXPECT_EQ("/T/g.PNG", tm()->cacheKey("/T/g.ostex"));
}

TEST_F(TextureManagerTest, UnsupportedExtensionLoadsTheUncompressedFile)
{
    writeSolidPNG("/T/sky.png", 2, 2, 0, 0, 255);
    TextureSettings settings;
    settings.uncompressedExt = "png";
    tm()->setTextureSettings("/T/sky", settings);
    SharedPtr<Texture> texture;
    quietly([&] { texture = get("/T/sky.ostex"); });
    EXPECT_EQ("/T/sky.png", texture->getFileName());
    EXPECT_TRUE(texture->isLoaded());
    EXPECT_EQ(texture.get(), tm()->findCachedTexture("/T/sky.png").get());
    EXPECT_EQ("/T/sky.jpg", tm()->cacheKey("/T/sky.jpg"));
}

// An image list naming its atlas by an extension the settings replace: the
// list waits under the key the texture is cached by, so it still completes.
// The waiting subtextures are kept under the atlas name as the list writes it,
// while the texture answers under its cache key: with the extension replaced
// the two differ, and the list never completes.
TEST_F(TextureManagerTest, AnAtlasNamedWithAnUncompressedExtensionNeverCompletes)
{
    writeSolidPNG("/U/atlas.png", 8, 8, 200, 100, 50);
    writeFile("/U/list.xml", "<ImageList imgSize=\"8 8\" file=\"/U/atlas.ostex\" textureBasePath=\"/U/\">"
                             "<Image name=\"bolt\" rect=\"0 0 4 4\" offset=\"0 0\"/></ImageList>");
    TextureSettings settings;
    settings.uncompressedExt = "png";
    tm()->setTextureSettings("/U/atlas", settings);
    quietly([&] { tm()->loadTextureAtlas("/U/list.xml", mNames.atlas()); });
    EXPECT_TRUE(mNames.atlases.empty());
    EXPECT_FALSE(tm()->isAtlasLoaded("/U/list.xml"));
    ASSERT_NE(nullptr, tm()->findCachedTexture("/U/atlas.png").get());
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/U/bolt").get());
}

TEST_F(TextureManagerTest, ImageListMakesSubtexturesAndLoadsTheAtlasLazily)
{
    writeAtlas();
    quietly([&] { tm()->loadTextureAtlas("/A/list.xml", mNames.atlas()); });
    ASSERT_EQ((std::vector<std::string>{"/A/list.xml"}), mNames.atlases);
    ASSERT_NE(nullptr, mNames.atlasTextures[0]);
    EXPECT_TRUE(tm()->isAtlasLoaded("/A/list.xml"));
    SharedPtr<Texture> atlas = tm()->findCachedTexture("/A/atlas.png");
    ASSERT_NE(nullptr, atlas.get());
    EXPECT_FALSE(atlas->isLoaded());

    SharedPtr<Texture> hero = tm()->findCachedTexture("/A/hero");
    ASSERT_NE(nullptr, hero.get());
    EXPECT_EQ(TT_SUBTEXTURE, hero->getType());
    EXPECT_EQ(50, hero->getWidth());
    EXPECT_EQ(25, hero->getHeight());
    EXPECT_EQ(Vector2(0, 0), hero->getMinUV());
    EXPECT_EQ(Vector2(0.1953125f, 0.09765625f), hero->getMaxUV());
    EXPECT_EQ(Vector2(1, 2), hero->getOffset());
    EXPECT_EQ(2u, hero->getFlags());
    EXPECT_EQ(NO_TEXTURE, hero->getName());  // idle subtextures do not hold their atlas
    hero = SharedPtr<Texture>();

    SharedPtr<Texture> tree;
    quietly([&] { tree = get("/A/tree"); });
    EXPECT_TRUE(atlas->isLoaded());
    EXPECT_EQ(atlas->getName(), tree->getName());
    EXPECT_EQ(Vector2(0.5f, 0.5f), tree->getMinUV());
    EXPECT_EQ(atlas->getName(), tm()->findCachedTexture("/A/hero")->getName());  // siblings follow
    EXPECT_EQ("/A/atlas.png", mNames.textures.back());

    // A second request answers at once with the same atlas.
    quietly([&] { tm()->loadTextureAtlas("/A/list.xml", mNames.atlas()); });
    ASSERT_EQ(2u, mNames.atlases.size());
    EXPECT_EQ(atlas.get(), mNames.atlasTextures[1]);

    EXPECT_TRUE(tm()->unloadTextureAtlas("/A/list.xml"));
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/A/hero").get());
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/A/atlas.png").get());
    EXPECT_FALSE(tm()->unloadTextureAtlas("/A/list.xml"));
    EXPECT_FALSE(tm()->unloadTextureAtlas("/A/never.xml"));
}

// Settings stored for a subtexture's name act on its atlas the next time the
// subtexture is asked for: pixel settings reload the atlas (and its siblings
// follow the new GL name), GL parameters are only applied again.
TEST_F(TextureManagerTest, SubtextureSettingsActOnItsAtlas)
{
    writeAtlas();
    SharedPtr<Texture> hero;
    quietly([&] {
        tm()->loadTextureAtlas("/A/list.xml", SharedPtr<Callback>());
        hero = get("/A/hero");
    });
    SharedPtr<Texture> atlas = tm()->findCachedTexture("/A/atlas.png");
    ASSERT_TRUE(atlas->isLoaded());
    EXPECT_EQ(GL_LINEAR, parameterOf(*atlas, GL_TEXTURE_MIN_FILTER));

    TextureSettings nearest;
    nearest.minFilter = nearest.magFilter = GL_NEAREST;
    nearest.applyNeeded = true;
    tm()->setTextureSettings("/A/hero", nearest);
    GLuint const before = atlas->getName();
    mNames.textures.clear();
    quietly([&] { hero = get("/A/hero"); });
    EXPECT_EQ(before, atlas->getName());  // not reloaded
    EXPECT_EQ(GL_NEAREST, parameterOf(*atlas, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_NEAREST, parameterOf(*atlas, GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ((std::vector<std::string>{"/A/hero"}), mNames.textures);
    TextureSettings stored;
    ASSERT_TRUE(tm()->getTextureSettings("/A/hero", stored));
    EXPECT_FALSE(stored.applyNeeded);

    TextureSettings premultiplied;
    premultiplied.premultiplyAlpha = true;
    premultiplied.alphaScale = 0.5f;
    premultiplied.reloadNeeded = true;
    tm()->setTextureSettings("/A/hero", premultiplied);
    writePNG("/A/atlas.png", 1, 1, {200, 100, 50, 128});  // the reload must read the file again
    mNames.textures.clear();
    quietly([&] { hero = get("/A/hero"); });
    EXPECT_TRUE(atlas->isLoaded());
    EXPECT_TRUE(atlas->getSettings().premultiplyAlpha);
    EXPECT_EQ(atlas->getName(), hero->getName());
    EXPECT_EQ(atlas->getName(), tm()->findCachedTexture("/A/tree")->getName());
    // The atlas answers the caller, under its own name.
    EXPECT_EQ((std::vector<std::string>{"/A/atlas.png"}), mNames.textures);
    ASSERT_TRUE(tm()->getTextureSettings("/A/hero", stored));
    EXPECT_FALSE(stored.reloadNeeded);

    // The reloaded pixels went through the new settings.
    struct Pixels {
        Color first;
        void on(void* d) { first = (*static_cast<TextureDataCallbackParameters*>(d)->data)[0]; }
    } pixels;
    quietly([&] { atlas->getData(makeCallback(&pixels, &Pixels::on)); });
    EXPECT_EQ(Color(50, 25, 12, 64), pixels.first);
}

// Callers that ask for an image list while it is still being read wait for
// that one read and are answered in the order they asked; an empty callback
// among them is passed over.
TEST_F(TextureManagerTest, CallersOfAListInFlightShareOneRead)
{
    writeAtlas();
    OstraTest::DeferredFileSource late(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(0, &late);

    struct Caller {
        std::vector<std::string>* order;
        std::string label;
        Texture* atlas = nullptr;
        void on(void* data)
        {
            order->push_back(label + ":" + static_cast<TextureAtlasCallbackParameters*>(data)->atlasName);
            atlas = static_cast<TextureAtlasCallbackParameters*>(data)->texture.get();
        }
    };
    std::vector<std::string> order;
    Caller first{&order, "first"};
    Caller second{&order, "second"};
    quietly([&] {
        tm()->loadTextureAtlas("/A/list.xml", makeCallback(&first, &Caller::on));
        tm()->loadTextureAtlas("/A/list.xml", SharedPtr<Callback>());
        tm()->loadTextureAtlas("/A/list.xml", makeCallback(&second, &Caller::on));
    });
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(tm()->isAtlasLoaded("/A/list.xml"));
    EXPECT_EQ(1, late.readCount("/A/list.xml"));

    quietly([&] { late.pumpAll(); });
    EXPECT_EQ((std::vector<std::string>{"first:/A/list.xml", "second:/A/list.xml"}), order);
    EXPECT_TRUE(tm()->isAtlasLoaded("/A/list.xml"));
    EXPECT_NE(nullptr, first.atlas);
    EXPECT_EQ(first.atlas, second.atlas);
    EXPECT_EQ(first.atlas, tm()->findCachedTexture("/A/atlas.png").get());

    // Once loaded, a caller is answered at once and nothing is read again.
    quietly([&] { tm()->loadTextureAtlas("/A/list.xml", makeCallback(&second, &Caller::on)); });
    EXPECT_EQ(3u, order.size());
    EXPECT_EQ(1, late.readCount("/A/list.xml"));
    FileManager::getInstancePtr()->removeFileHandler(&late);
}

// A list that cannot be used answers its callers with no texture, and can be
// asked for again once it is fixed.
TEST_F(TextureManagerTest, BrokenImageListsAnswerWithoutATexture)
{
    struct Case {
        char const* what;
        std::string xml;  // empty: no file at all
    } const cases[] = {
        {"missing", ""},
        {"wrong root", "<Widgets/>"},
        {"no imgSize", "<ImageList file=\"/A/atlas.png\"/>"},
        {"no file", "<ImageList imgSize=\"512 512\"/>"},
    };
    for (Case const& c : cases) {
        std::remove(mDir.file("B/list.xml").c_str());
        if (!c.xml.empty()) {
            writeFile("/B/list.xml", c.xml);
        }
        Names names;
        std::string const log = quietly([&] {
            tm()->loadTextureAtlas("/B/list.xml", names.atlas());
            tm()->loadTextureAtlas("/B/list.xml", names.atlas());
        });
        // An absent file reaches the XML reader as no buffer at all, which has no root.
        EXPECT_EQ(c.xml.empty(), log.find("ERROR! no root element in XML") != std::string::npos)
            << c.what << "\n" << log;
        EXPECT_EQ(2u, names.atlases.size()) << c.what;
        EXPECT_EQ(std::vector<Texture*>(names.atlases.size(), nullptr), names.atlasTextures) << c.what;
        EXPECT_FALSE(tm()->isAtlasLoaded("/B/list.xml")) << c.what;
    }
    writeAtlas("/B/list.xml");
    quietly([&] { tm()->loadTextureAtlas("/B/list.xml", mNames.atlas()); });
    ASSERT_EQ(1u, mNames.atlasTextures.size());
    EXPECT_NE(nullptr, mNames.atlasTextures[0]);
}

TEST_F(TextureManagerTest, ImageEntriesThatCannotBeUsedAreSkipped)
{
    writeFile("/C/list.xml",
              "<ImageList imgSize=\"64 64\" file=\"/C/atlas.png\" textureBasePath=\"/C/\">"
              "<Image name=\"atlas.png\" rect=\"0 0 8 8\" offset=\"0 0\"/>"
              "<Image name=\"norect\" offset=\"0 0\"/>"
              "<Image name=\"wild\" rect=\"-5 nan 1e30 -1\"/>"
              "<Image name=\"ok\" rect=\"0 0 8 8\"/>"
              "</ImageList>");
    std::string log;
    log = quietly([&] { tm()->loadTextureAtlas("/C/list.xml", mNames.atlas()); });
    EXPECT_NE(std::string::npos, log.find("named like its atlas")) << log;
    EXPECT_NE(std::string::npos, log.find("an Image without name or rect skipped")) << log;
    SharedPtr<Texture> atlas = tm()->findCachedTexture("/C/atlas.png");
    ASSERT_NE(nullptr, atlas.get());
    EXPECT_EQ(TT_TEXTURE_2D, atlas->getType());
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/C/norect").get());
    ASSERT_NE(nullptr, tm()->findCachedTexture("/C/ok").get());
    EXPECT_EQ(Vector2(0, 0), tm()->findCachedTexture("/C/ok")->getOffset());  // missing offset reads as 0
    EXPECT_EQ(0, tm()->findCachedTexture("/C/wild")->getHeight());
}

TEST_F(TextureManagerTest, MemoryWarningDropsOnlyUnsharedTextures)
{
    writeSolidPNG("/M/held.png", 2, 2, 1, 1, 1);
    writeSolidPNG("/M/idle.png", 2, 2, 1, 1, 1);
    writeSolidPNG("/M/kept.png", 2, 2, 1, 1, 1);
    TextureSettings stay;
    stay.stayInMemory = true;
    tm()->setTextureSettings("/M/kept", stay);
    writeAtlas();
    SharedPtr<Texture> held;
    quietly([&] {
        held = get("/M/held.png");
        get("/M/idle.png");
        get("/M/kept.png");
        tm()->loadTextureAtlas("/A/list.xml", SharedPtr<Callback>());
        get("/A/hero");  // loads the atlas; only the cache holds the subtexture
    });
    ASSERT_TRUE(tm()->findCachedTexture("/A/atlas.png")->isLoaded());

    std::string out = quietly([&] { tm()->memoryWarning(false); });
    EXPECT_NE(std::string::npos, out.find("Unloading /M/idle.png"));
    EXPECT_NE(nullptr, tm()->findCachedTexture("/M/held.png").get());
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/M/idle.png").get());
    EXPECT_NE(nullptr, tm()->findCachedTexture("/M/kept.png").get());
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/A/atlas.png").get());
    EXPECT_NE(nullptr, tm()->findCachedTexture("/A/hero").get());

    quietly([&] { tm()->memoryWarning(true); });
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/M/kept.png").get());
    EXPECT_NE(nullptr, tm()->findCachedTexture("/M/held.png").get());

    // The subtexture comes back with a freshly loaded atlas.
    SharedPtr<Texture> hero;
    quietly([&] { hero = get("/A/hero"); });
    EXPECT_NE(NO_TEXTURE, hero->getName());
}

// The warning deletes textures whose names GL may hand out again: afterwards
// the record holds no texture on either unit and unit 0 active, so the next
// texture made, whatever name it gets, is really bound and shows its pixels.
TEST_F(TextureManagerTest, MemoryWarningForgetsTheBoundTextures)
{
    writeSolidPNG("/M/a.png", 2, 2, 255, 0, 0);
    writeSolidPNG("/M/b.png", 2, 2, 0, 255, 0);
    SharedPtr<Texture> b;
    quietly([&] {
        GLuint const doomed = get("/M/a.png")->getName();
        b = get("/M/b.png");
        GraphicsGL::setActiveTexture(1);
        GraphicsGL::bindTexture(doomed);
        GraphicsGL::setActiveTexture(0);
        GraphicsGL::bindTexture(b->getName());
        tm()->memoryWarning(false);  // a.png goes; b is still held
    });
    GraphicsGL::State const* s = GraphicsGL::getState();
    EXPECT_EQ(0, s->activeTexture);
    EXPECT_EQ(0u, s->textures[0].boundTexture);
    EXPECT_EQ(0u, s->textures[1].boundTexture);
    EXPECT_EQ(nullptr, tm()->findCachedTexture("/M/a.png").get());

    SharedPtr<Texture> fresh;
    quietly([&] { fresh = get("/M/a.png"); });
    drawFullScreenQuad(fresh->getName());
    EXPECT_TRUE(near(pixelAt(context()->readPixels(), 30, 30), 255, 0, 0));
}

TEST_F(TextureManagerTest, IgnoredMemoryWarningKeepsEverything)
{
    writeSolidPNG("/M/x.png", 2, 2, 1, 1, 1);
    quietly([&] { get("/M/x.png"); });
    tm()->ignoreMemoryWarning = true;
    std::string out = quietly([&] { tm()->memoryWarning(true); });
    EXPECT_NE(std::string::npos, out.find("ignoreMemoryWarning was set!"));
    EXPECT_EQ(1u, tm()->getCacheCount());
}

TEST_F(TextureManagerTest, ReloadFromDiskReplacesTheCachedObject)
{
    writeSolidPNG("/R/r.png", 2, 2, 1, 1, 1);
    SharedPtr<Texture> old;
    quietly([&] { old = get("/R/r.png"); });
    quietly([&] { tm()->reloadTextureFromDisk("/R/r.png", mNames.texture()); });
    SharedPtr<Texture> now = tm()->findCachedTexture("/R/r.png");
    EXPECT_NE(old.get(), now.get());
    EXPECT_TRUE(now->isLoaded());
    EXPECT_TRUE(old->isLoaded());
    std::string log = captureStderr([&] { tm()->reloadTextureFromDisk("/R/none.png", SharedPtr<Callback>()); });
    EXPECT_NE(std::string::npos, log.find("reloadTextureFromDisk: '/R/none.png' is not loaded\n"));
}

// A subtexture has no file of its own: reloading it re-attaches its atlas,
// which answers the caller under the atlas name.
TEST_F(TextureManagerTest, ReloadFromDiskOfASubtextureReattachesItsAtlas)
{
    writeAtlas();
    quietly([&] { tm()->loadTextureAtlas("/A/list.xml", SharedPtr<Callback>()); });
    SharedPtr<Texture> hero = tm()->findCachedTexture("/A/hero");
    ASSERT_EQ(NO_TEXTURE, hero->getName());

    quietly([&] { tm()->reloadTextureFromDisk("/A/hero", mNames.texture()); });
    EXPECT_EQ(hero.get(), tm()->findCachedTexture("/A/hero").get());  // the same object
    SharedPtr<Texture> atlas = tm()->findCachedTexture("/A/atlas.png");
    ASSERT_TRUE(atlas->isLoaded());
    EXPECT_EQ(atlas->getName(), hero->getName());
    EXPECT_EQ((std::vector<std::string>{"/A/atlas.png"}), mNames.textures);
}

}  // namespace
