// A level whose files cannot be used says so instead of hanging: a missing or
// damaged image stops loading without completing, a bad object file or an
// object without its definition completes, and either way loadFailed() tells
// the play screen to leave.
#include "LevelLoadTestSupport.h"

#include <algorithm>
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
