// The earlier game's level world: construction, loading a level image and
// meta file from real files, the material grid, fluid seeding and reactions,
// the room, the meta file's properties and regions, and the goal state.
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace KesselConstants;
using Kessel::World;
using Ostra::Color;
using Ostra::Vector2;

namespace {

// Counts completion calls so a test can tell whether a load finished, and how often. The callback
// binds `this`, so a counter must outlive the last moment at which a world can invoke it.
struct DoneCounter {
    int calls = 0;
    void onDone(void*) { ++calls; }
    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &DoneCounter::onDone); }
};

// A level image painted with palette indices.
struct Picture {
    int width;
    int height;
    std::vector<int> codes;
    // Codes are stored row by row and begin as MT_EMPTY, so a test paints only the cells it cares
    // about.
    Picture(int w, int h) : width(w), height(h), codes(static_cast<size_t>(w * h), MT_EMPTY) {}
    // There is no range check: in a picture 20 wide, x = 20 on row 0 would write index 20, which
    // is cell (0, 1).
    void set(int x, int y, int code) { codes[static_cast<size_t>(x + y * width)] = code; }
    // Both corners are included, so fill(3, 3, 5, 5, code) paints nine cells, and a single row has
    // y0 equal to y1.
    void fill(int x0, int y0, int x1, int y1, int code)
    {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                set(x, y, code);
            }
        }
    }
    // Turns codes into the palette's own colours. The world maps a colour back to a code on
    // loading, so a painted code survives the trip through the PNG because both sides use
    // LevelEditorPalette.
    std::vector<Color> pixels() const
    {
        std::vector<Color> out;
        for (int code : codes) {
            out.push_back(LevelEditorPalette[code]);
        }
        return out;
    }
};

// Runs the tests against real files through process-wide managers, which are reset before and
// after so that no test sees another's files, textures, curves or tuning values. One file handler
// serves both the temporary folder and the shipped content, so /Levels/test.png and
// /Levels/sample_basin.png are reached by the same kind of path.
class KesselWorldTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The old threshold is kept for TearDown, because raising it here would otherwise silence
        // the tests of other suites in the same process.
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ValueTweaker::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::CurveManager::resetForTests();
        // The folders are added after the reset, since resetting the manager later would lose them
        // again.
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path(), 0);
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                               "/Content/Kessel",
                                                                           1);
    }
    void TearDown() override
    {
        // The world goes first, so its destructor runs while the managers still hold what it
        // loaded through them.
        world.reset();
        Ostra::FileManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::CurveManager::resetForTests();
        Ostra::ValueTweaker::resetForTests();
        // The storyline is a static setting, so it returns to one fixed value here lest a choice
        // made during one test reach the next.
        Kessel::GameSettings::currentStoryline = ST_MUDLIN;
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    void writeImage(std::string const& name, Picture const& picture)
    {
        std::vector<unsigned char> rgba;
        for (Color const& c : picture.pixels()) {
            rgba.insert(rgba.end(), {c.R, c.G, c.B, c.A});
        }
        // Writing an empty file first yields the full path inside the temporary folder; stb then
        // overwrites that file with the real image.
        std::string const path = dir.write(name, "");
        // The last argument is the bytes per row, 80 for a picture 20 wide. A failed ASSERT leaves
        // only this helper, not the calling test, which then goes on to load whatever is on disk.
        ASSERT_TRUE(stbi_write_png(path.c_str(), picture.width, picture.height, 4, rgba.data(), picture.width * 4));
    }

    // Loads /Levels/test.png with `meta` as /Levels/test.xml (no meta file when empty).
    World* load(Picture const& picture, std::string const& meta, int maxWidth = 90)
    {
        writeImage("Levels/test.png", picture);
        // The temporary folder lasts for the whole test, so a meta file from one load stays there.
        // A later load in the same test with an empty `meta` would still find it.
        if (!meta.empty()) {
            dir.write("Levels/test.xml", meta);
        }
        // Assigning a new world deletes the previous one, so pointers from an earlier load() in
        // the same test are dead after this line. The 0.8 is the cell size: 20 columns come out 16
        // units wide.
        world = std::make_unique<World>(0.8f, maxWidth);
        // Completion has to happen before loadLevel returns, because the tests read done.calls and
        // the grids straight afterwards without stepping anything.
        world->loadLevel("/Levels/test.png", done.callback());
        return world.get();
    }

    // This and material() need a loaded level: a newly constructed world has neither fluids nor a
    // material grid.
    int liveCount(int fluid) { return world->mFluids->getParticlesForFluid(fluid)->mLiveCount; }
    int material(int x, int y) { return world->mMaterialGrid->get(x, y).material; }

    // Members are destroyed in reverse order, so `world` goes before `done`, whose address its
    // callback holds, and before the folder its files came from.
    OstraTest::TempDir dir;
    DoneCounter done;
    std::unique_ptr<World> world;
    int mSeverity = 0;
};

TEST_F(KesselWorldTest, ConstructionSetsTablesAndSoundSlotsWithoutALevel)
{
    // The tuning file may override the outline thicknesses.
    Ostra::ValueTweaker::loadFromText("name;type;value\nOUTLINE_THICKNESS_ROCK;float;0.5\n");
    // The tuning text is loaded before this line because the constructor fills the thicknesses.
    // Entry 1 comes out as 0.9, and the override puts 0.5 in entry 2.
    World w(0.8f, 80);
    EXPECT_FLOAT_EQ(w.mOutlineThickness[1], 0.9f);
    EXPECT_FLOAT_EQ(w.mOutlineThickness[2], 0.5f);
    // The grids and the fluids appear only when a level is built, so code that can run earlier has
    // to cope with null. The game state is there from the start.
    EXPECT_EQ(w.mGrid, nullptr);
    EXPECT_EQ(w.mFluids, nullptr);
    EXPECT_EQ(w.mMaterialGrid, nullptr);
    ASSERT_NE(w.mGameState, nullptr);
    EXPECT_EQ(w.mSmoothCornerMasks.size(), 65u);
    // Eight different powers of two around a 0 in the middle: sums of them never collide and stay
    // within 255, and the middle entry adds nothing.
    EXPECT_EQ(w.mNeighborBits, (std::vector<int>{1, 2, 4, 8, 0, 16, 32, 64, 128}));
    EXPECT_FLOAT_EQ(w.mTexCoordScale.X, 1.0f / 81.0f);
    // The negative sign turns the vertical direction round, so a rising Y gives a falling texture
    // coordinate.
    EXPECT_FLOAT_EQ(w.mTexCoordScale.Y, -1.0f / 81.0f);
    EXPECT_TRUE(w.mWaterTurnsIntoMud);
    // Finger 0 is a real finger, so -1 stands for nobody digging.
    EXPECT_EQ(w.mDigFinger, -1);
    // No sound list is loaded: every fixed-position vector still has all its entries.
    EXPECT_EQ(w.mAlgaeSounds.size(), 3u);
    EXPECT_EQ(w.mMixSounds.size(), 5u);
    EXPECT_EQ(w.mMixSoundVolumes.size(), 5u);
    EXPECT_EQ(w.mSpoutSounds.size(), 5u);
    EXPECT_EQ(w.mFanSounds.size(), 2u);
    EXPECT_EQ(w.mFanSoundVolumes, (std::vector<float>{-1.0f, -1.0f}));
}

TEST_F(KesselWorldTest, MaxGridWidthFollowsTheScreen)
{
    // These screens give just two widths. The 2000 x 100 one gets 90 although its height is tiny,
    // and a 0 x 0 screen still gets a usable 80.
    EXPECT_EQ(World::maxGridWidthForScreen(320, 480), 80);
    EXPECT_EQ(World::maxGridWidthForScreen(768, 1024), 90);
    EXPECT_EQ(World::maxGridWidthForScreen(2000, 100), 90);
    EXPECT_EQ(World::maxGridWidthForScreen(0, 0), 80);
}

TEST_F(KesselWorldTest, PaletteIndexTakesTheNearestColour)
{
    struct Case {
        Color colour;
        int code;
    } const cases[] = {
        {Color(255, 255, 255, 0), MT_EMPTY}, {Color(130, 120, 60, 255), MT_DIRT},
        {Color(43, 33, 254, 255), 9},        {Color(255, 234, 0, 255), MT_ROOM_MARKER},
        {Color(60, 50, 30, 255), 12},
    };
    // A colour in an image need not equal a palette entry, since the closest one decides. White
    // with zero alpha has to come out as MT_EMPTY and not as some pale solid.
    for (Case const& c : cases) {
        EXPECT_EQ(World::paletteIndexForColor(c.colour), c.code);
    }
}

TEST_F(KesselWorldTest, ImageBecomesMaterialsBoundsFluidsAndRoom)
{
    // One picture feeds many separate checks, so its features are kept apart: rock in a corner,
    // dirt along the bottom, a pool, two markers, algae and coal.
    Picture picture(20, 12);
    picture.fill(0, 11, 19, 11, MT_DIRT);
    picture.set(0, 0, MT_ROCK);
    picture.set(1, 0, MT_ROCK_HIGHLIGHT);
    picture.set(2, 0, MT_ROCK_SHADOW);
    picture.fill(3, 3, 5, 5, 9);  // a 3 x 3 water pool on a multiple of 3
    picture.set(10, 1, MT_ROOM_MARKER);
    // Two markers put the room at their midpoint: cells (10, 1) and (14, 5) average to the centre
    // of cell (12, 3), the world point (2, 2).
    picture.set(14, 5, MT_ROOM_MARKER);
    picture.set(8, 8, MT_ALGAE);
    picture.set(9, 8, MT_ALGAE);  // a lone algae cell would be cleaned away when the terrain is built
    // Seven coal cells are enough to show the glow pattern below: entries 0, 3 and 6 glow, and 1,
    // 2, 4 and 5 do not.
    for (int x = 12; x < 19; ++x) {
        picture.set(x, 9, MT_COAL);
    }
    World* w = load(picture, "");
    EXPECT_EQ(done.calls, 1);
    ASSERT_NE(w->mGrid, nullptr);
    EXPECT_EQ(w->mGrid->columns, 20);
    EXPECT_EQ(w->mGrid->rows, 12);
    // The grid is centred on the origin: 20 x 0.8 = 16 gives X from -8 to 8, and 12 x 0.8 = 9.6
    // gives Y from -4.8 to 4.8.
    EXPECT_FLOAT_EQ(w->mBounds.Min.X, -8.0f);
    EXPECT_FLOAT_EQ(w->mBounds.Max.Y, 4.8f);
    Vector2 const topLeft = w->mGrid->getCellPos(Kessel::GridCell(0, 0));
    // A cell's position is its centre, half a cell inside the corner: -8 + 0.4 = -7.6 and 4.8 -
    // 0.4 = 4.4. Row 0 is the top row, so Y falls as the row index rises.
    EXPECT_FLOAT_EQ(topLeft.X, -7.6f);
    EXPECT_FLOAT_EQ(topLeft.Y, 4.4f);

    EXPECT_EQ(material(0, 0), MT_ROCK);
    EXPECT_EQ(material(1, 0), MT_ROCK_HIGHLIGHT);
    EXPECT_EQ(material(2, 0), MT_ROCK_SHADOW);
    EXPECT_EQ(material(5, 11), MT_DIRT);
    EXPECT_EQ(material(4, 4), MT_EMPTY);  // seeds leave the cell empty
    EXPECT_EQ(w->mMaterialGrid->get(5, 11).collisionStatus, World::CS_EDGE);  // open above
    EXPECT_EQ(w->mMaterialGrid->get(4, 4).collisionStatus, World::CS_EMPTY);
    // An open cell away from the terrain names itself as its closest edge cell, by row-major
    // index: 7 + 2 x 20 = 47.
    EXPECT_EQ(w->mMaterialGrid->get(7, 2).closestEdgeCell, 7 + 2 * 20);
    EXPECT_EQ(w->mMaterialGrid->get(7, 2).collisionLayer, 3);

    // Seeding is sparser than the painted pool: nine water cells give three particles, on the
    // cells where x and y leave the same remainder when divided by 3.
    EXPECT_EQ(liveCount(FT_WATER), 3);  // (3,3), (4,4), (5,5)
    ASSERT_EQ(w->mAlgaeDots.size(), 2u);
    EXPECT_GE(w->mAlgaeDots.begin()->second.growTimer, 0.5f);
    ASSERT_EQ(w->mCoalDots.size(), 7u);
    int index = 0;
    for (auto const& entry : w->mCoalDots) {
        EXPECT_EQ(entry.second.hasGlow, index % 3 == 0) << index;
        ++index;
    }
    Vector2 const a = w->mGrid->getCellPos(Kessel::GridCell(10, 1));
    Vector2 const b = w->mGrid->getCellPos(Kessel::GridCell(14, 5));
    EXPECT_FLOAT_EQ(w->mMarkerPoint.X, (a.X + b.X) / 2);
    EXPECT_FLOAT_EQ(w->mMarkerPoint.Y, (a.Y + b.Y) / 2);
    // An absent meta file is only noted in a flag. It neither stops completion nor counts as a
    // missing image.
    EXPECT_TRUE(w->mMetaFileMissing);
    EXPECT_FALSE(w->mLevelImageMissing);
    EXPECT_NE(w->mEffectParticles, nullptr);
    EXPECT_EQ(w->mEffectTextures.size(), 60u);
    EXPECT_TRUE(w->hasOrCanProduce(FT_WATER));
    EXPECT_FALSE(w->hasOrCanProduce(FT_LAVA));
}

TEST_F(KesselWorldTest, WideImagesAreCroppedToTheirMiddle)
{
    // firstColumn is (width - 90) / 2 in whole numbers: 100 gives 5, while 91 gives 0, so the odd
    // column is lost on the right.
    struct Case {
        int width;
        int firstColumn;
    } const cases[] = {{100, 5}, {91, 0}, {90, 0}};
    for (Case const& c : cases) {
        // Rock: the terrain's clean-up leaves lone rock on the grid's border alone.
        Picture picture(c.width, 2);
        picture.set(c.firstColumn, 0, MT_ROCK);
        if (c.firstColumn > 0) {
            // This rock sits on row 1 so that a crop starting one column too early would show it
            // there, apart from the rock expected on row 0.
            picture.set(c.firstColumn - 1, 1, MT_ROCK);  // cropped away
        }
        load(picture, "");
        EXPECT_EQ(world->mGrid->columns, 90) << c.width;
        EXPECT_EQ(material(0, 0), MT_ROCK) << c.width;
        int solid = 0;
        for (int x = 0; x < 90; ++x) {
            solid += material(x, 1) != MT_EMPTY;
        }
        EXPECT_EQ(solid, 0) << c.width;
    }
}

TEST_F(KesselWorldTest, OneMarkerCellPlacesTheRoomOnThatCell)
{
    Picture picture(10, 10);
    picture.set(7, 2, MT_ROOM_MARKER);
    World* w = load(picture, "");
    // With two markers the room is their midpoint; a single marker gives its own centre, as if the
    // cell were averaged with itself.
    Vector2 const c = w->mGrid->getCellPos(Kessel::GridCell(7, 2));
    EXPECT_FLOAT_EQ(w->mMarkerPoint.X, c.X);
    EXPECT_FLOAT_EQ(w->mMarkerPoint.Y, c.Y);
}

TEST_F(KesselWorldTest, UnreadableImagesStillCompleteWithAnEmptyLevel)
{
    dir.write("Levels/bad.png", "not an image");
    for (char const* file : {"/Levels/missing.png", "/Levels/bad.png"}) {
        // A counter for each file, declared before the world so that it outlives it, keeps the
        // completions of the two loads apart.
        DoneCounter counter;
        World w(0.8f, 90);
        std::string const log = OstraTest::captureLog([&] { w.loadLevel(file, counter.callback()); });
        // An absent file is missing content; one that is there but no image is a fault of its own.
        bool const absent = std::string(file) == "/Levels/missing.png";
        // Comparing with `absent` checks both directions: the missing file must produce this
        // message and the broken one must not.
        EXPECT_EQ(log.find("missing content: level image '" + std::string(file) + "'") != std::string::npos, absent)
            << log;
        EXPECT_EQ(log.find("cannot be read") != std::string::npos, !absent) << log;
        // The meta path is the image path with its extension swapped, /Levels/bad.png to
        // /Levels/bad.xml. Neither meta file exists here, so both loads report one.
        std::string const meta = Ostra::StringHelper::changeExtension(file, ".xml");
        EXPECT_NE(log.find("missing content: level meta file '" + meta + "'"), std::string::npos) << log;
        EXPECT_TRUE(w.mMetaFileMissing) << file;
        EXPECT_EQ(counter.calls, 1) << file;
        EXPECT_TRUE(w.mLevelImageMissing) << file;
        ASSERT_NE(w.mGrid, nullptr);
        // A failed image still leaves a grid of one column, so code that runs after completion
        // does not meet a null grid.
        EXPECT_EQ(w.mGrid->columns, 1);
    }
}

TEST_F(KesselWorldTest, PixelBuffersThatDoNotFitAreRefused)
{
    World w(0.8f, 90);
    std::vector<Color> four(4);
    // The arguments are width, height, stride and pixels. In turn: 3 x 2 needs six pixels but gets
    // four, a stride of 1 is shorter than a width of 2, a width of 0 holds no level, and the last
    // width passes the side limit although its buffer is long enough.
    EXPECT_FALSE(w.buildLevelFromPixels(3, 2, 3, four));
    EXPECT_FALSE(w.buildLevelFromPixels(2, 2, 1, four));
    EXPECT_FALSE(w.buildLevelFromPixels(0, 2, 2, four));
    EXPECT_FALSE(w.buildLevelFromPixels(World::kMaxLevelImageSide + 1, 1, World::kMaxLevelImageSide + 1,
                                        std::vector<Color>(World::kMaxLevelImageSide + 1)));
    EXPECT_EQ(w.mGrid, nullptr);
    // A stride longer than the width skips the padding.
    std::vector<Color> padded = {LevelEditorPalette[1], LevelEditorPalette[2], LevelEditorPalette[3],
                                 LevelEditorPalette[4]};
    // With a stride of 3 the rows start at pixels 0 and 3, giving codes 1 and 4. Four pixels
    // suffice because the last row needs no padding: 3 x 1 + 1 = 4.
    ASSERT_TRUE(w.buildLevelFromPixels(1, 2, 3, padded));
    EXPECT_EQ(w.mMaterialGrid->get(0, 0).material, 1);
    EXPECT_EQ(w.mMaterialGrid->get(0, 1).material, 4);
}

TEST_F(KesselWorldTest, LoadingTwiceReleasesTheFirstLevel)
{
    Picture picture(8, 8);
    picture.fill(0, 0, 7, 2, 9);
    World* w = load(picture, "");
    // The second load goes into the same world. The pool seeds 3 + 3 + 2 = 8 particles over its
    // three rows, so a count of 16 would mean that the first level's fluid was still alive.
    w->loadLevel("/Levels/test.png", done.callback());
    EXPECT_EQ(done.calls, 2);
    EXPECT_EQ(liveCount(FT_WATER), 8);
}

TEST_F(KesselWorldTest, MetaFileReadsPropertiesRoomRegionsAndObjects)
{
    // An unusable document is no error: an empty body, broken XML or a foreign root leaves the
    // defaults and the load still completes. QuorrelLevel decides over BonusLevel: the value 1
    // turns on tilt and the quorrel flag, while 2 leaves tilt off even with BonusLevel set.
    struct Case {
        char const* name;
        char const* body;
        bool tilt;
        bool quorrel;
        size_t entries;
    } const cases[] = {
        {"empty document", "", false, false, 0},
        {"not xml", "<<<", false, false, 0},
        {"wrong root", "<Other><Object/></Other>", false, false, 0},
        {"bonus", "<Objects><Properties><Property name=\"BonusLevel\" value=\"1\"/></Properties></Objects>", true,
         false, 0},
        {"quorrel overrides bonus",
         "<Objects><Properties><Property name=\"BonusLevel\" value=\"1\"/>"
         "<Property name=\"QuorrelLevel\" value=\"2\"/></Properties></Objects>",
         false, false, 0},
        {"quorrel", "<Objects><Properties><Property name=\"QuorrelLevel\" value=\"1\"/></Properties></Objects>", true,
         true, 0},
        {"objects",
         "<Objects><Object name=\"a\"><GridLocation value=\"2,3\"/><Properties>"
         "<Property name=\"Type\" value=\"SPOUT\"/><Property name=\"Angle\" value=\"90\"/></Properties></Object>"
         "<Object><AbsoluteLocation value=\"1.5 nan\"/></Object>"
         "<Object><Properties><Property name=\"PlatinumType\" value=\"platinum\"/></Properties></Object>"
         "<Object><GridLocation value=\"x,99999999999\"/><Properties><Property name=\"Type\" value=\"collectible\"/>"
         "</Properties></Object><Unknown/></Objects>",
         false, false, 3},
    };
    for (Case const& c : cases) {
        Picture picture(10, 10);
        // The two markers put the room at cell (2, 2), where X is -2, so the check below cannot
        // confuse a placed room with the -1 that means none.
        picture.set(1, 1, MT_ROOM_MARKER);
        picture.set(3, 3, MT_ROOM_MARKER);
        load(picture, std::string("<?xml version=\"1.0\"?>") + c.body);
        EXPECT_EQ(done.calls, 1) << c.name;
        // `done` is shared by the cases; without this reset the second one would read 2.
        done.calls = 0;
        EXPECT_EQ(world->mTiltEnabled, c.tilt) << c.name;
        EXPECT_EQ(world->mQuorrelLevel, c.quorrel) << c.name;
        EXPECT_EQ(world->mObjectEntries.size(), c.entries) << c.name;
        // A tilt level has no room.
        EXPECT_EQ(world->mMarkerPoint.X == -1.0f, c.tilt) << c.name;
        EXPECT_EQ(world->mGameState->mPreset, Kessel::GameState::SP_BOBBERS_ONLY) << c.name;
    }
    // These checks rely on "objects" being the last case, since `world` still holds that level.
    World::ObjectEntry const& first = world->mObjectEntries[0];
    EXPECT_EQ(first.name, "a");
    EXPECT_EQ(first.kind, World::OK_SPOUT);
    // The file gives the angle in degrees and the entry keeps radians: 90 becomes half of pi.
    EXPECT_NEAR(first.angle, 1.5707963f, 1e-5f);
    Vector2 const cell = world->mGrid->getCellPos(Kessel::GridCell(2, 3));
    EXPECT_FLOAT_EQ(first.position.X, cell.X);
    EXPECT_FLOAT_EQ(world->mObjectEntries[1].position.X, 1.5f);
    // The location was "1.5 nan": the finite part is kept and the other becomes 0, so no NaN
    // reaches the object's position.
    EXPECT_FLOAT_EQ(world->mObjectEntries[1].position.Y, 0.0f);
    // An unnamed entry is named after its index in the list, and "a" took index 0.
    EXPECT_EQ(world->mObjectEntries[1].name, "1");
    // The platinum-only entry is dropped; the next unnamed one takes the same number.
    EXPECT_EQ(world->mObjectEntries[2].name, "2");
    // The type is matched in lower case here, and a grid location that cannot be read does not
    // cost the object its entry.
    EXPECT_EQ(world->mObjectEntries[2].kind, World::OK_COLLECTIBLE);
    EXPECT_FLOAT_EQ(world->mObjectEntries[2].scale.X, 0.8f);
}

// A meta file is outside input: however many regions, objects and teleporter
// stops it lists, the level reads only up to each cap and still completes.
TEST_F(KesselWorldTest, MetaFileListsAreCapped)
{
    std::string const region = "<Region tlCell=\"0,0\" brCell=\"0,0\"/>";
    std::string const object = "<Object><Properties><Property name=\"Type\" value=\"plain\"/></Properties></Object>";
    // The stops share one TeleportID, which joins them into a single star entry with a list of
    // waypoints instead of one entry per stop.
    std::string const stop = "<Object><AbsoluteLocation value=\"1 1\"/><Properties><Property name=\"Type\" "
                             "value=\"star\"/><Property name=\"StarType\" value=\"teleport\"/>"
                             "<Property name=\"TeleportID\" value=\"7\"/></Properties></Object>";
    struct Case {
        char const* name;
        std::string const* item;
        size_t count;
    } const cases[] = {
        {"regions", &region, World::kMaxRegions + 3},
        {"objects", &object, World::kMaxObjectEntries + 3},
        {"teleporter stops", &stop, World::kMaxTeleportWaypoints + 4},
    };
    for (Case const& c : cases) {
        std::string meta = "<Objects>";
        for (size_t i = 0; i < c.count; ++i) {
            meta += *c.item;
        }
        load(Picture(10, 10), meta + "</Objects>");
        EXPECT_EQ(done.calls, 1) << c.name;
        done.calls = 0;
        // The item's address tells the cases apart, so the strings must stay separate objects.
        if (c.item == &region) {
            EXPECT_EQ(world->mRegions.size(), World::kMaxRegions);
        } else if (c.item == &object) {
            EXPECT_EQ(world->mObjectEntries.size(), World::kMaxObjectEntries);
        } else {
            // Four stops beyond the cap are dropped; they do not spill over into a second entry.
            ASSERT_EQ(world->mObjectEntries.size(), 1u);
            EXPECT_EQ(world->mObjectEntries[0].waypoints.size(), World::kMaxTeleportWaypoints);
        }
    }
}

TEST_F(KesselWorldTest, MetaFileRoomRequirementsAndCollectibles)
{
    Picture picture(10, 10);
    std::string const meta =
        "<Objects><Room><GridLocation value=\"4,4\"/><AbsoluteLocation value=\"9 9\"/></Room>"
        "<Object><Properties><Property name=\"Type\" value=\"star\"/>"
        "<Property name=\"Filename\" value=\"/Objects/star.hs\"/></Properties></Object>"
        "<Object><Properties><Property name=\"Type\" value=\"Collectible\"/></Properties></Object></Objects>";
    // load() is not used here because the requirements and mNoCollectibles have to be set between
    // constructing the world and loading the level.
    writeImage("Levels/test.png", picture);
    dir.write("Levels/test.xml", meta);
    world = std::make_unique<World>(0.8f, 90);
    std::string requirements = "bobbers:1 grumbobobbers";
    world->setLevelRequirements(requirements);
    world->mNoCollectibles = true;
    world->loadLevel("/Levels/test.png", done.callback());
    EXPECT_EQ(done.calls, 1);
    Vector2 const room = world->mGrid->getCellPos(Kessel::GridCell(4, 4));
    EXPECT_FLOAT_EQ(world->mMarkerPoint.X, room.X);  // the first location wins
    // The file lists two objects; mNoCollectibles drops the collectible and leaves the star.
    ASSERT_EQ(world->mObjectEntries.size(), 1u);
    // With the grumbobobbers word set, the star's file name gains "_poison" before its extension.
    EXPECT_EQ(world->mObjectEntries[0].file, "/Objects/star_poison.hs");
    EXPECT_TRUE(world->mGrumboBobbers);
    EXPECT_FALSE(world->mMudlinBobbers);
    // The requirement text reached the goal state at completion.
    EXPECT_EQ(world->mGameState->mBobbersRequired, 1);
}

TEST_F(KesselWorldTest, RegionsStartTheirFluidMoving)
{
    Picture picture(12, 12);
    picture.fill(0, 0, 11, 11, 9);
    // The first region covers columns 0 to 5, the half where X is below 0. The second spans the
    // whole level but names lava, and its velocity is not finite, so the water on the right has to
    // stay still.
    load(picture,
         "<Objects><Region tlCell=\"0,0\" brCell=\"5,11\"><Properties>"
         "<Property name=\"InitialVelocity\" value=\"6 0\"/></Properties></Region>"
         "<Region tlCell=\"0,0\" brCell=\"11,11\"><Properties><Property name=\"FluidType\" value=\"lava\"/>"
         "<Property name=\"InitialVelocity\" value=\"inf 5\"/></Properties></Region></Objects>");
    ASSERT_EQ(world->mRegions.size(), 2u);
    Ostra::FluidParticleSet* water = world->mFluids->getParticlesForFluid(FT_WATER);
    int moving = 0;
    int still = 0;
    // Slots up to the last index can include dead particles, hence the mAlive test.
    for (int i = 0; i <= water->getLastIndexToVisit(); ++i) {
        auto const& p = water->mParticles[static_cast<size_t>(i)];
        if (!p.mAlive) {
            continue;
        }
        float const dx = p.mPosition.X - p.mOldPosition.X;
        if (p.mPosition.X < 0.0f) {
            // Speed is held as the gap between the current and the old position, the distance of
            // one step: 6 units a second at 60 steps a second is 0.1.
            EXPECT_NEAR(dx, 6.0f / 60.0f, 1e-4f);
            ++moving;
        } else {
            EXPECT_FLOAT_EQ(dx, 0.0f);
            ++still;
        }
    }
    // Both groups must have members, or the checks in the loop could pass without testing
    // anything.
    EXPECT_GT(moving, 0);
    EXPECT_GT(still, 0);
}

TEST_F(KesselWorldTest, TwoFluidsMeetingInALoadedWorldReact)
{
    // Water above contaminated water: the water turns contaminated and counts as lost.
    Picture picture(12, 12);
    picture.fill(0, 11, 11, 11, MT_ROCK);
    picture.fill(3, 3, 8, 5, 9);
    picture.fill(3, 6, 8, 8, 8);
    World* w = load(picture, "<Objects/>");
    int const water = liveCount(FT_WATER);
    int const contaminated = liveCount(FT_CONTAMINATED_WATER);
    ASSERT_GT(water, 0);
    ASSERT_GT(contaminated, 0);
    // The fluids and the reaction exchange are stepped by hand, in that order, because no world
    // update runs here. The loop stops at the first change and gives up after 30 steps.
    for (int i = 0; i < 30 && liveCount(FT_WATER) == water; ++i) {
        w->mFluids->update(PhysicsUpdateRate);
        w->_exchangeWithReactions();
    }
    EXPECT_LT(liveCount(FT_WATER), water);
    EXPECT_GT(liveCount(FT_CONTAMINATED_WATER), contaminated);
    EXPECT_TRUE(w->mWaterLost);
}

TEST_F(KesselWorldTest, ContaminatedWaterMeetingLavaBlastsTerrainAndFeedsTheGoalState)
{
    Picture picture(16, 16);
    picture.fill(0, 0, 15, 15, MT_DIRT);
    picture.fill(4, 4, 11, 7, 8);
    picture.fill(4, 8, 11, 11, 10);
    int bombs = 0;
    // The callback set from this counter points at a local, so the fluids must not be stepped once
    // the test body has ended.
    struct BombCounter {
        int* count;
        void hit(void*) { ++*count; }
    } counter{&bombs};
    writeImage("Levels/test.png", picture);
    world = std::make_unique<World>(0.8f, 90);
    world->mBombCallback = Ostra::makeCallback(&counter, &BombCounter::hit);
    world->loadLevel("/Levels/test.png", done.callback());
    ASSERT_EQ(done.calls, 1);
    auto countDirt = [&] {
        int n = 0;
        for (int i = 0; i < world->mMaterialGrid->getCount(); ++i) {
            n += (*world->mMaterialGrid)[i].material == MT_DIRT;
        }
        return n;
    };
    // Counted after loading, because the terrain clean-up may already have changed the painted
    // number of cells.
    int const dirt = countDirt();
    for (int i = 0; i < 30 && bombs == 0; ++i) {
        // Stepping the fluids alone is enough for the blast; the reaction exchange of the previous
        // test is not called.
        world->mFluids->update(PhysicsUpdateRate);
    }
    EXPECT_GT(bombs, 0);
    EXPECT_GT(world->mGameState->mMixingExplosions, 0);
    EXPECT_LT(countDirt(), dirt);
}

TEST_F(KesselWorldTest, HasOrCanProduceFollowsFlagsAndLiveFluids)
{
    Picture picture(6, 6);
    picture.fill(0, 0, 2, 2, 11);  // steam
    World* w = load(picture, "");
    EXPECT_TRUE(w->hasOrCanProduce(FT_STEAM));
    EXPECT_FALSE(w->hasOrCanProduce(FT_LAVA));
    EXPECT_FALSE(w->hasOrCanProduce(-1));
    // A convertible flag needs something to convert, so lava counts as possible only while some
    // fluid is alive. A source flag, set next for mud, needs no live fluid of its own kind.
    w->mFluidConvertible[FT_LAVA] = true;
    EXPECT_TRUE(w->hasOrCanProduce(FT_LAVA));  // while any fluid lives
    w->mFluidFromSource[FT_MUD] = true;
    EXPECT_TRUE(w->hasOrCanProduce(-1));
    EXPECT_TRUE(w->hasOrCanProduce(FT_MUD));
    EXPECT_FALSE(w->hasOrCanProduce(7));
    Ostra::FluidParticleSet* steam = w->mFluids->getParticlesForFluid(FT_STEAM);
    for (int i = 0; i <= steam->getLastIndexToVisit(); ++i) {
        // Removing the steam empties the level, so the lava flag still set above no longer counts.
        w->mFluids->removeParticle(Kessel::ParticleDescription{FT_STEAM, i, 0});
    }
    EXPECT_FALSE(w->hasOrCanProduce(FT_LAVA));
    EXPECT_FALSE(w->hasOrCanProduce(FT_STEAM));
}

TEST_F(KesselWorldTest, RequirementWordsStaySetAndTiltReachesTheFluids)
{
    World w(0.8f, 80);
    std::string both = "nodig:1 mudlinbobbers grumbobobbers";
    w.setLevelRequirements(both);
    std::string none = "bobbers:2";
    // The second text replaces the stored string but clears neither bobber flag: the words only
    // ever switch them on here.
    w.setLevelRequirements(none);
    EXPECT_TRUE(w.mGrumboBobbers);
    EXPECT_TRUE(w.mMudlinBobbers);
    EXPECT_EQ(w.mLevelRequirements, "bobbers:2");
    w.setAccelerometer(Vector2(1, 2));  // no fluids yet: nothing to steer
    Picture picture(4, 4);
    writeImage("Levels/tilt.png", picture);
    // A null callback is accepted, so a caller need not ask for completion.
    w.loadLevel("/Levels/tilt.png", Ostra::SharedPtr<Ostra::Callback>());
    w.setAccelerometer(Vector2(0.5f, -2.0f));
    // The tilt goes to the fluids as it is, without being scaled to length 1.
    EXPECT_FLOAT_EQ(w.mFluids->mGravityDirection.X, 0.5f);
    EXPECT_FLOAT_EQ(w.mFluids->mGravityDirection.Y, -2.0f);
}

TEST_F(KesselWorldTest, ShippedSampleLevelLoads)
{
    world = std::make_unique<World>(0.8f, 80);
    // This image comes from the shipped content folder that SetUp adds, not from the temporary
    // one, so the test also guards that sample's image, meta file, water, room and objects.
    world->loadLevel("/Levels/sample_basin.png", done.callback());
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(world->mLevelImageMissing);
    EXPECT_FALSE(world->mMetaFileMissing);
    EXPECT_GT(liveCount(FT_WATER), 0);
    EXPECT_NE(world->mMarkerPoint.X, -1.0f);
    EXPECT_FALSE(world->mObjectEntries.empty());
}

}  // namespace
