// A level whose files cannot be used says so instead of hanging: a missing or
// damaged image stops loading without completing, a bad object file or an
// object without its definition completes, and either way loadFailed() tells
// the play screen to leave.
#include "LevelLoadTestSupport.h"
#include "LogCapture.h"

#include "Platform/GLContext.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

using LevelTest::LevelFixture;

class WorldLoadFailureTest : public LevelFixture {};

char const* const kSampleObjects = "/Tarrow/Levels/sample_cavern.xml";

std::string const kMissingDefinition =
    "<Objects><Object name=\"ghost\"><GridLocation value=\"10,10\"/><Properties>"
    "<Property name=\"Type\" value=\"spout\"/><Property name=\"Filename\" value=\"/Tarrow/Objects/nowhere.hs\"/>"
    "</Properties></Object></Objects>";

TEST_F(WorldLoadFailureTest, EachBadFileIsReportedOnce)
{
    dir.write("Tarrow/Test/damaged.png", std::string("\x89PNG\r\n\x1a\nnot really", 18));
    dir.write("Tarrow/Test/malformed.xml", "<Objects><Object name=\"a\">");
    dir.write("Tarrow/Test/ghost.xml", kMissingDefinition);
    // A whole picture but for its end chunk, for which the decoder gives no reason of its own.
    std::string const whole =
        OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content" + LevelTest::kSampleImage);
    ASSERT_GT(whole.size(), 12u);
    dir.write("Tarrow/Test/no_end.png", whole.substr(0, whole.size() - 12));
    struct Case {
        char const* what;
        char const* image;
        char const* objects;
        int completions;  // the done callback runs only once the level has cells
        char const* reason;
    };
    Case const cases[] = {
        {"missing image", "/Tarrow/Test/nowhere.png", kSampleObjects, 0, "level image is missing"},
        {"damaged image", "/Tarrow/Test/damaged.png", kSampleObjects, 0, "level image cannot be decoded"},
        {"image without its end chunk", "/Tarrow/Test/no_end.png", kSampleObjects, 0,
         "level image cannot be decoded: the image's data is damaged or incomplete"},
        {"missing object file", LevelTest::kSampleImage, "/Tarrow/Test/nowhere.xml", 1, "is missing"},
        {"malformed object file", LevelTest::kSampleImage, "/Tarrow/Test/malformed.xml", 1, "not an object list"},
        {"missing object definition", LevelTest::kSampleImage, "/Tarrow/Test/ghost.xml", 1, "nowhere.hs"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        done.calls = 0;
        world = std::make_unique<Tarrow::World>(0.8f, 80);
        world->loadLevel(c.image, c.objects, done.callback());
        EXPECT_EQ(done.calls, c.completions);
        EXPECT_TRUE(world->loadFailed());
        EXPECT_NE(world->loadFailure().find(c.reason), std::string::npos) << world->loadFailure();
    }
}

// A broken object file leaves the level its image alone: no objects, regions
// or level properties (nothing of the level loaded before it in the same
// World either), the loading still completes, the reader's error is logged,
// and the failure is reported so that the play screen does not offer a level
// that can never be won.
TEST_F(WorldLoadFailureTest, ABrokenObjectFileGivesTheImageAloneAndSaysSo)
{
    dir.write("Tarrow/Test/malformed.xml", "<Objects><Object name=\"a\">");
    dir.write("Tarrow/Test/wrong_root.xml",
              "<Level><Properties><Property name=\"LevelTag\" value=\"elsewhere\"/></Properties>"
              "<Region tlCell=\"1,1\" brCell=\"3,3\"/></Level>");
    dir.write("Tarrow/Test/no_root.xml", "<?xml version=\"1.0\"?>\n");
    struct Case {
        char const* file;
        char const* logged;
    };
    Case const cases[] = {
        {"/Tarrow/Test/nowhere.xml", "missing content: level object file '/Tarrow/Test/nowhere.xml'"},
        {"/Tarrow/Test/malformed.xml", "ERROR! no root element in XML"},
        {"/Tarrow/Test/no_root.xml", "ERROR! no root element in XML"},
        {"/Tarrow/Test/wrong_root.xml", "ERROR! Xml file root(Level) does not match 'Objects' in XML"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        world = std::make_unique<Tarrow::World>(0.8f, 80);
        world->loadLevel(LevelTest::kSampleImage, kSampleObjects, done.callback());
        ASSERT_FALSE(world->mObjects.empty());
        ASSERT_FALSE(world->mRegions.empty());
        ASSERT_EQ(world->getWorldlocationTag(), "sample_cavern");

        done.calls = 0;
        std::string const log = OstraTest::captureLog(
            [&] { world->loadLevel(LevelTest::kSampleImage, c.file, done.callback()); }, Ostra::Logger::SV_ERROR);
        EXPECT_EQ(done.calls, 1);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_TRUE(world->mObjects.empty());
        EXPECT_TRUE(world->mRegions.empty());
        EXPECT_FALSE(world->mLevelProperties.keyExists("LevelTag"));
        EXPECT_EQ(world->getWorldlocationTag(), "");
        EXPECT_FALSE(world->mBonusLevel);
        EXPECT_EQ(world->mPendingLoads, 0);
        // The image's part of the level is all there.
        ASSERT_NE(world->mGrid, nullptr);
        ASSERT_NE(world->mFluids, nullptr);
        EXPECT_GT(world->mFluids->mFluids[TC::FT_WATER].particles->mLiveCount, 0);
        EXPECT_TRUE(world->loadFailed());
        // Without goals the rules never decide; stepping such a level is harmless.
        world->update(TC::PhysicsUpdateRate);
        EXPECT_FALSE(world->mGameState->isGameOver());
        EXPECT_FALSE(world->mGameState->isGameWon());
    }
}

// A picture of random colours, the costliest level image there is: every
// cell is a different material from its neighbours.
void writeNoiseImage(std::string const& path, int width, int height)
{
    std::srand(7);
    std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = i % 4 == 3 ? 255 : static_cast<unsigned char>(std::rand() & 255);
    }
    ASSERT_TRUE(Platform::writePNG(path, width, height, rgba.data()));
}

TEST_F(WorldLoadFailureTest, AnImageOverTheSizeCapIsRefusedAndSaysWhy)
{
    int const cap = Tarrow::World::kMaxLevelImageSide;
    // The shipped levels must fit, with room to spare.
    EXPECT_GE(cap, 128);
    struct Case {
        char const* what;
        int width, height;
    };
    for (Case const c : {Case{"too wide", cap + 1, 8}, Case{"too tall", 8, cap + 1}, Case{"both", 1024, 1024}}) {
        SCOPED_TRACE(c.what);
        writeNoiseImage(dir.file("Tarrow/Test/huge.png"), c.width, c.height);
        done.calls = 0;
        world = std::make_unique<Tarrow::World>(0.8f, 80);
        std::string const log = OstraTest::captureLog(
            [&] { world->loadLevel("/Tarrow/Test/huge.png", kSampleObjects, done.callback()); },
            Ostra::Logger::SV_ERROR);
        EXPECT_EQ(done.calls, 0);
        EXPECT_EQ(world->mGrid, nullptr);
        EXPECT_TRUE(world->loadFailed());
        EXPECT_NE(world->loadFailure().find("larger than a level can be"), std::string::npos) << world->loadFailure();
        std::string const size = std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels";
        EXPECT_NE(log.find("huge.png' refused: " + size), std::string::npos) << log;
        EXPECT_NE(log.find("at most " + std::to_string(cap) + " x " + std::to_string(cap)), std::string::npos) << log;
    }
}

TEST_F(WorldLoadFailureTest, ANoiseImageAtTheSizeCapLoads)
{
    int const cap = Tarrow::World::kMaxLevelImageSide;
    writeNoiseImage(dir.file("Tarrow/Test/noise.png"), cap, cap);
    world = std::make_unique<Tarrow::World>(0.8f, 80);
    world->loadLevel("/Tarrow/Test/noise.png", kSampleObjects, done.callback());
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(world->loadFailed()) << world->loadFailure();
    ASSERT_NE(world->mGrid, nullptr);
    EXPECT_EQ(world->mGrid->columns, cap + 4);
}

TEST_F(WorldLoadFailureTest, AGoodLevelAfterABadOneLoadsClean)
{
    world = std::make_unique<Tarrow::World>(0.8f, 80);
    world->loadLevel("/Tarrow/Test/nowhere.png", kSampleObjects, done.callback());
    ASSERT_TRUE(world->loadFailed());
    // The same World asked for a level that exists forgets the failure.
    world->loadLevel(LevelTest::kSampleImage, kSampleObjects, done.callback());
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(world->loadFailed()) << world->loadFailure();
    EXPECT_FALSE(world->mObjects.empty());
}

TEST_F(WorldLoadFailureTest, EveryShippedLevelLoadsWithoutFailure)
{
    // Levels are found by their object files; each names its image.
    std::vector<std::string> names;
    for (auto const& entry :
         std::filesystem::directory_iterator(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Levels")) {
        if (entry.path().extension() == ".xml") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    for (std::string const& name : names) {
        SCOPED_TRACE(name);
        std::string const base = "/Tarrow/Levels/" + name.substr(0, name.size() - 4);
        done.calls = 0;
        world = std::make_unique<Tarrow::World>(0.8f, 80);
        world->loadLevel(base + ".png", base + ".xml", done.callback());
        EXPECT_EQ(done.calls, 1);
        EXPECT_FALSE(world->loadFailed()) << world->loadFailure();
    }
}

}  // namespace
