// A level opened at start-up has the bundle's copies of its pictures decoded
// before the GL context and the file sources exist. Only byte-identical reads
// may take those pixels: a picture served later from elsewhere (the user's
// folder, a download) must show its own content.
#include "FrameLoop.h"
#include "GameScene.h"
#include "StartHeap.h"
#include "game/progress/GameSettings.h"
#include "game/world/World.h"
#include "Ostra/Graphics/Textures/ImageDecodeAhead.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Ostra::ImageDecodeAhead;

std::string const kBundle = std::string(OSTRA_SOURCE_DIR) + "/Content";

std::vector<unsigned char> bytesOf(std::string const& path)
{
    std::string const text = OstraTest::readWholeFile(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

class StartLevelDecodeAheadTest : public ::testing::Test {
protected:
    void TearDown() override { ImageDecodeAhead::instance().clear(); }
};

TEST_F(StartLevelDecodeAheadTest, TheLevelsPicturesDecodeFromTheBundle)
{
    Tarrow::GameSettings::decodeLevelTexturesFromBundle(kBundle);
    ImageDecodeAhead& decoder = ImageDecodeAhead::instance();
    decoder.finishQueued();
    // The atlas and the materials every level draws with are taken by the
    // texture that reads the same file, under the name the texture reads.
    for (char const* name : {"/Tarrow/Textures/objects.png", "/Tarrow/Textures/materials_dirt.png",
                              "/Tarrow/Textures/materials_rock_backdrop-bright.png"}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> const bytes = bytesOf(kBundle + name);
        ASSERT_FALSE(bytes.empty());
        ImageDecodeAhead::Image image;
        EXPECT_TRUE(decoder.take(name, bytes.data(), bytes.size(), image));
        EXPECT_GT(image.width, 0);
        EXPECT_EQ(size_t(image.width) * size_t(image.height) * 4, image.rgba.size());
    }
    // The particle atlases are the main menu's to load, not the level's.
    EXPECT_FALSE(decoder.holds("/Tarrow/Textures/particles.png"));
}

TEST_F(StartLevelDecodeAheadTest, AnOverridingPictureIsDecodedAfresh)
{
    // A bundle whose atlas is one picture; the user's folder serves another
    // under the same name by the time the level reads it.
    OstraTest::TempDir bundle;
    std::string const shipped = OstraTest::readWholeFile(kBundle + "/Tarrow/Textures/materials_ice.png");
    std::filesystem::create_directories(bundle.file("Tarrow/Textures"));
    bundle.write("Tarrow/Textures/objects.png", shipped);
    Tarrow::GameSettings::decodeLevelTexturesFromBundle(bundle.path());
    ImageDecodeAhead& decoder = ImageDecodeAhead::instance();
    decoder.finishQueued();
    ASSERT_TRUE(decoder.holds("/Tarrow/Textures/objects.png"));
    // Pictures missing from the bundle start nothing.
    EXPECT_FALSE(decoder.holds("/Tarrow/Textures/materials_dirt.png"));

    std::vector<unsigned char> const user = bytesOf(kBundle + "/Tarrow/Textures/objects.png");
    ImageDecodeAhead::Image image;
    EXPECT_FALSE(decoder.take("/Tarrow/Textures/objects.png", user.data(), user.size(), image));
    EXPECT_TRUE(image.rgba.empty());
    EXPECT_FALSE(decoder.holds("/Tarrow/Textures/objects.png"));
}

// Each level's load asks for every effect particle's picture: a level opened
// at start-up has them decoded too, each once, under the name the level reads.
TEST_F(StartLevelDecodeAheadTest, TheEffectParticlesPicturesDecodeFromTheBundleEachOnce)
{
    std::vector<std::string> const paths = Tarrow::World::effectPictureContentPaths();
    ASSERT_FALSE(paths.empty());
    Tarrow::GameSettings::decodeLevelTexturesFromBundle(kBundle);
    ImageDecodeAhead& decoder = ImageDecodeAhead::instance();
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(std::find(paths.begin(), paths.end(), paths[i]) - paths.begin(), static_cast<long>(i));
        EXPECT_TRUE(std::filesystem::is_regular_file(kBundle + paths[i]));
        EXPECT_TRUE(decoder.holds(paths[i]));
    }
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/Tarrow/Textures/part_dig_1.png"), paths.end());
}

// After its first frame a level opened at once drops the pictures decoded
// for it that its load did not take (a level without objects never takes
// their atlas, several MiB held for nothing); a run that opens on the menu
// keeps them for the level the player will choose.
TEST_F(StartLevelDecodeAheadTest, AfterTheFirstFrameOnlyALevelOpenedAtOnceDropsWhatItDidNotTake)
{
    std::string const atlas = "/Tarrow/Textures/objects.png";
    struct Case {
        char const* what;
        std::string startLevel;
        bool kept;
    } const cases[] = {
        {"a level opened at once", "/Tarrow/Levels/springs_01", false},
        {"the menu", "", true},
    };
    std::string const saved = Shell::GameScene::sStartLevel;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Tarrow::GameSettings::decodeLevelTexturesFromBundle(kBundle);
        ImageDecodeAhead& decoder = ImageDecodeAhead::instance();
        decoder.finishQueued();
        ASSERT_TRUE(decoder.holds(atlas));

        Shell::GameScene::sStartLevel = c.startLevel;
        Shell::FrameOptions options;
        Shell::StartHeap heap;
        Shell::settleAfterStartLevel(options, heap);
        EXPECT_EQ(c.kept, decoder.holds(atlas));
        decoder.clear();
    }
    Shell::GameScene::sStartLevel = saved;
}

}  // namespace
