// What the level's objects do to the ground as they load, from a real level
// image and meta file: the hollows of bobbers (a mega bobber's in rock, from
// the nearest grid corner), the cut above a flip switch (turned with it) but
// not a momentary one, a drain's hole unless it says "NoCutHole", the
// secret drain's grate emptied, an object's shape filled with room marker
// cells, and the fluids endless open spouts give. Loaded at once and from a
// source that answers on later frames: in both the terrain is built from the
// changed cells. Then two blasts: bombs set off as far again beyond a bomb's
// blast radius, and the contaminated-water blast cutting the ground as a
// bomb's does.
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"

#include "DeferredFileSource.h"
#include "KesselManagersFixture.h"
#include "TestSupport.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using Kessel::World;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

// 40 x 40 cells of 0.8: the level spans -16..16 on both axes, row 0 at the top.
constexpr int kSide = 40;
constexpr float kCell = 0.8f;

std::string property(std::string const& name, std::string const& value)
{
    return "<Property name=\"" + name + "\" value=\"" + value + "\"/>";
}

std::string object(std::string const& name, std::string const& type, std::string const& file, Vector2 at,
                   std::string const& extra = "")
{
    return "<Object name=\"" + name + "\"><AbsoluteLocation value=\"" + std::to_string(at.X) + " " +
           std::to_string(at.Y) + "\"/><Properties>" + (type.empty() ? "" : property("Type", type)) +
           property("Filename", file) + extra + "</Properties></Object>";
}

// Every vertex position of the terrain meshes, block by block.
std::vector<float> terrainVertices(World const& world)
{
    std::vector<float> out;
    for (auto const* meshes : {world.mFillVBOs, world.mEdgeVBOs}) {
        for (int b = 0; meshes != nullptr && b < meshes->getCount(); ++b) {
            for (auto const& entry : (*meshes)[b]) {
                out.push_back(static_cast<float>(entry.first));
                for (auto const& vertex : entry.second.verts) {
                    out.push_back(vertex.position.X);
                    out.push_back(vertex.position.Y);
                }
            }
        }
    }
    return out;
}

class KesselObjectLoadEffectsTest : public KesselTest::ManagersFixture {
protected:
    void SetUp() override
    {
        ManagersFixture::SetUp();
        Kessel::GameSettings::currentStoryline = ST_MUDLIN;
        // The shipped objects, seen through the test folder: one source
        // answers every read, the test's own files and the shipped ones.
        std::string const content = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/";
        for (char const* folder : {"Objects", "Textures", "Curves", "Audio"}) {
            ASSERT_EQ(symlink((content + folder).c_str(), (mDir.path() + "/" + folder).c_str()), 0) << folder;
        }
        mDir.write("/O/atlas.xml",
                   "<ImageList imgSize=\"32 32\" file=\"/O/atlas.png\" textureBasePath=\"/O/f/\">"
                   "<Image name=\"a.png\" rect=\"0 0 16 8\"/></ImageList>");
        mDir.write("/O/sprite.xml",
                   "<Sprite><Animation name=\"test\" playbackMode=\"loop\" fps=\"2\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"a.png\"/></Animation></Sprite>");
        // A square of 4 x 4 object units: 4 x 4 cells at the level's scale.
        mDir.write("/O/cover.hs",
                   "<InteractiveObject><Shapes><Shape><Point pos=\"-2 -2\"/><Point pos=\"-2 2\"/>"
                   "<Point pos=\"2 2\"/><Point pos=\"2 -2\"/></Shape></Shapes>"
                   "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"4 4\"/></Sprites>"
                   "</InteractiveObject>");

        // Dirt, with rock in the top-left corner (x < -4.8, y > 4.8) and, in
        // the cells the cover object fills (columns 18..21, rows 23..26), an
        // algae cell, a coal cell, an empty cell and a rock cell.
        mImage.assign(kSide * kSide, MT_DIRT);
        for (int row = 0; row < 14; ++row) {
            for (int col = 0; col < 14; ++col) {
                mImage[col + row * kSide] = MT_ROCK;
            }
        }
        mImage[18 + 23 * kSide] = MT_ALGAE;
        mImage[19 + 23 * kSide] = MT_COAL;
        mImage[20 + 23 * kSide] = MT_EMPTY;
        mImage[21 + 24 * kSide] = MT_ROCK;
        std::vector<unsigned char> rgba;
        for (int code : mImage) {
            Ostra::Color const c = LevelEditorPalette[code];
            rgba.insert(rgba.end(), {c.R, c.G, c.B, c.A});
        }
        std::string const path = mDir.write("Levels/test.png", "");
        ASSERT_TRUE(stbi_write_png(path.c_str(), kSide, kSide, 4, rgba.data(), kSide * 4));
    }

    void TearDown() override
    {
        world.reset();
        ManagersFixture::TearDown();
    }

    // Loads the test level with these objects; with `deferred` every file
    // answers on a later pump, pumped until the level is complete. The
    // terrain's vertices are taken as the level completes.
    void load(std::string const& objects, bool deferred)
    {
        Ostra::FileManager::resetForTests();
        Ostra::FileManager* files = Ostra::FileManager::getInstancePtr();
        if (deferred) {
            mSource = std::make_unique<OstraTest::DeferredFileSource>(mDir.path());
            files->addFileHandler(1, mSource.get());
        } else {
            files->mDefaultHandler->addBasePath(mDir.path(), 0);
        }
        mDir.write("Levels/test.xml", "<?xml version=\"1.0\"?><Objects>" + objects + "</Objects>");
        world = std::make_unique<World>(kCell, 90);
        mDone = 0;
        world->loadLevel("/Levels/test.png", Ostra::makeCallback(this, &KesselObjectLoadEffectsTest::onDone));
        if (deferred) {
            EXPECT_EQ(mDone, 0);
            mSource->pumpAll();
        }
        ASSERT_EQ(mDone, 1);
        ASSERT_FALSE(world->mObjectLoadFailed);
        ASSERT_FALSE(world->mLevelImageMissing);
    }

    void onDone(void*)
    {
        ++mDone;
        mBuiltTerrain = terrainVertices(*world);
    }

    int original(int col, int row) const { return mImage[col + row * kSide]; }
    int material(int col, int row) const { return world->mMaterialGrid->get(col, row).material; }
    Vector2 centre(int col, int row) const { return world->mGrid->getCellPos(Kessel::GridCell(col, row)); }

    // Cells well inside the circle that held one of `materials` are empty and
    // the others as painted; a ring of cells just outside it is as painted.
    // An empty list checks that nothing was cut there.
    void expectCut(char const* what, Vector2 const& at, float radius, std::vector<int> const& materials)
    {
        SCOPED_TRACE(what);
        int inside = 0;
        std::vector<std::string> wrong;
        for (int row = 0; row < kSide; ++row) {
            for (int col = 0; col < kSide; ++col) {
                float const d = (centre(col, row) - at).length();
                int expected = original(col, row);
                if (d < radius - 0.05f) {
                    ++inside;
                    if (std::find(materials.begin(), materials.end(), expected) != materials.end()) {
                        expected = MT_EMPTY;
                    }
                } else if (d < radius + 0.05f || d > radius + 0.9f) {
                    continue;
                }
                if (material(col, row) != expected) {
                    wrong.push_back(std::to_string(col) + "," + std::to_string(row));
                }
            }
        }
        EXPECT_GT(inside, 0);
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " cells differ, first " << wrong.front();
    }

    OstraTest::TempDir mDir;
    std::vector<int> mImage;
    std::unique_ptr<OstraTest::DeferredFileSource> mSource;
    std::unique_ptr<World> world;
    int mDone = 0;
    std::vector<float> mBuiltTerrain;
};

TEST_F(KesselObjectLoadEffectsTest, LoadedObjectsShapeTheGroundBeforeTheTerrainIsBuilt)
{
    float const up = 1.1313708f;  // the length of the objects' scale (0.8, 0.8)
    std::string const objects =
        object("bobber", "star", "/Objects/star.hs", Vector2(-9.5f, 3)) +
        object("mega", "star", "/Objects/star.hs", Vector2(-10.9f, 10.7f),
               property("StarType", "mega") + property("CutRadius", "2.5")) +
        object("nocut", "star", "/Objects/star.hs", Vector2(-2, 10), property("CutRadius", "-3")) +
        object("flip", "switch", "/Objects/switch.hs", Vector2(8, 8)) +
        object("turned", "switch", "/Objects/switch.hs", Vector2(12, 2), property("Angle", "90")) +
        object("momentary", "switch", "/Objects/momentary_switch.hs", Vector2(14, -2)) +
        object("drain", "spout", "/Objects/basic_drain.hs", Vector2(8, -12)) +
        object("closed", "spout", "/Objects/basic_drain.hs", Vector2(-8, -12), property("NoCutHole", "1")) +
        object("grate", "spout", "/Objects/quorrel_drain.hs", Vector2(0, -12), property("NoCutHole", "1")) +
        object("cover", "", "/O/cover.hs", Vector2(0, -4), property("ClearMaterialGrid", "1")) +
        object("lava", "spout", "/Objects/spout.hs", Vector2(12, -4),
               property("FluidType", "lava") + property("NumberParticles", "-1")) +
        object("steam", "spout", "/Objects/spout.hs", Vector2(12, -6),
               property("FluidType", "steam") + property("NumberParticles", "10")) +
        object("touch", "spout", "/Objects/touch_spout.hs", Vector2(12, -8), property("FluidType", "mud"));

    for (bool const deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "answered later" : "answered at once");
        load(objects, deferred);

        std::vector<int> const dirt{MT_DIRT};
        expectCut("bobber: dirt only", Vector2(-9.5f, 3), 4.0f, dirt);
        // From the grid corner nearest to it, every ground material.
        expectCut("mega bobber", Vector2(-11.2f, 10.4f), 2.5f, {1, 2, 3, 4, 5, 6});
        expectCut("bobber with a negative cut radius", Vector2(-2, 10), 3.0f, {});
        expectCut("flip switch", Vector2(8, 8 + 5 * up), 3.0f, dirt);
        expectCut("turned flip switch", Vector2(12 - 5 * up, 2), 3.0f, dirt);
        expectCut("momentary switch", Vector2(14, -2 + 5 * up), 3.0f, {});
        expectCut("drain", Vector2(8, -12 + 2 * up), 4.0f, dirt);
        expectCut("drain without a hole", Vector2(-8, -12 + 2 * up), 4.0f, {});

        // The secret drain's grate (its shape 1, x within 1.92 and y 1.04 to
        // 2.96 above it) is emptied; its basin and the cells round it are not.
        for (int row = 0; row < kSide; ++row) {
            for (int col = 0; col < kSide; ++col) {
                Vector2 const c = centre(col, row) - Vector2(0, -12);
                if (std::fabs(c.X) > 3.0f || c.Y < -2.0f || c.Y > 4.0f) {
                    continue;
                }
                bool const grate = std::fabs(c.X) < 1.92f && c.Y > 1.04f && c.Y < 2.96f;
                EXPECT_EQ(material(col, row), grate ? MT_EMPTY : original(col, row)) << col << "," << row;
            }
        }

        // The cover's 4 x 4 cells become room marker cells whatever they held,
        // their dots gone; the columns beside them keep theirs.
        for (int row = 22; row <= 27; ++row) {
            for (int col = 17; col <= 22; ++col) {
                bool const under = col >= 18 && col <= 21 && row >= 23 && row <= 26;
                EXPECT_EQ(material(col, row), under ? MT_ROOM_MARKER : original(col, row)) << col << "," << row;
            }
        }
        EXPECT_EQ(world->mAlgaeDots.count(Kessel::GridCell(18, 23)), 0u);
        EXPECT_EQ(world->mCoalDots.count(Kessel::GridCell(19, 23)), 0u);

        // Only the endless open spout gives its fluid.
        bool const fromSpout[NUM_FLUID_TYPES] = {false, false, false, false, true};
        for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
            EXPECT_EQ(world->mFluidFromSpout[f], fromSpout[f]) << "fluid " << f;
        }

        // The terrain built when the level completed already had every cut:
        // building it again from the cells changes nothing.
        ASSERT_FALSE(mBuiltTerrain.empty());
        world->rebuildPolygonsForGrid();
        EXPECT_EQ(terrainVertices(*world), mBuiltTerrain);
    }
}

TEST_F(KesselObjectLoadEffectsTest, AnExplodingBombSetsOffBombsAsFarAgainBeyondItsBlast)
{
    struct Case {
        char const* name;
        Vector2 at;  // from the exploding bomb, whose blast radius is 5
        bool setOff;
    } const cases[] = {
        {"inside the blast", Vector2(4, 0), true},
        {"inside the extra reach", Vector2(-9.9f, 0), true},
        {"beyond it", Vector2(0, 10.1f), false},
    };
    std::string objects = object("bomb", "bomb", "/Objects/bomb.hs", Vector2(0, 0), property("BlastRadius", "5"));
    for (Case const& c : cases) {
        objects += object(c.name, "bomb", "/Objects/bomb.hs", c.at);
    }
    load(objects, false);
    auto* bomb = dynamic_cast<Kessel::Bomb*>(world->findObject("bomb"));
    ASSERT_NE(bomb, nullptr);
    Kessel::Bomb::BombReport blast{bomb, Kessel::Bomb::BOMB_STATE_EXPLODING, bomb->getWorldPosition(),
                                   bomb->mBlastRadius, bomb->mBlastPower};
    world->_bombStateChangeCallback(&blast);
    for (Case const& c : cases) {
        auto* other = dynamic_cast<Kessel::Bomb*>(world->findObject(c.name));
        ASSERT_NE(other, nullptr) << c.name;
        EXPECT_EQ(other->mBombState, c.setOff ? Kessel::Bomb::BOMB_STATE_ARMED : Kessel::Bomb::BOMB_STATE_IDLE)
            << c.name;
    }
}

TEST_F(KesselObjectLoadEffectsTest, TheContaminatedWaterBlastCutsAndPushesAsABombDoes)
{
    // At the rock's corner, so the blast meets dirt and rock; a buried
    // collectible lies in it.
    Vector2 const at(-4.8f, 4.8f);
    load(object("item", "collectible", "/Objects/collectible.hs", at + Vector2(1, -1)), false);
    auto* item = dynamic_cast<Kessel::Collectible*>(world->findObject("item"));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->mExposed, Kessel::Collectible::EXPOSED_HIDDEN);
    int const near = world->mFluids->addParticle(FT_WATER, 1.0f, at + Vector2(3, 0), 0.0f);
    int const far = world->mFluids->addParticle(FT_WATER, 1.0f, at + Vector2(0, -7), 0.0f);
    ASSERT_GE(near, 0);
    ASSERT_GE(far, 0);

    std::vector<Kessel::Fluids::FluidCollisionRecord> records{
        {world->mFluids->handle(FT_CONTAMINATED_WATER, 0), world->mFluids->handle(FT_LAVA, 0), at}};
    world->mReactions._fluidCollisionCallbackContaminatedVsLava(&records);

    expectCut("blast", at, CONTAMINATED_VS_LAVA_BOMB_RADIUS, {MT_DIRT, MT_ROCK, MT_ROCK_HIGHLIGHT, MT_ROCK_SHADOW});
    EXPECT_EQ(item->mExposed, Kessel::Collectible::EXPOSED_FULLY);
    EXPECT_FLOAT_EQ(world->mScrapeSoundTimer, 0.25f) << "the rock scrapes as under a finger";
    // Pushed straight away from the blast with its power; the far drop is left alone.
    Ostra::FluidParticleSet* water = world->mFluids->getParticlesForFluid(FT_WATER);
    EXPECT_NEAR(water->mParticles[near].mForce.X, CONTAMINATED_VS_LAVA_BOMB_POWER, 1e-2f);
    EXPECT_NEAR(water->mParticles[near].mForce.Y, 0.0f, 1e-2f);
    EXPECT_EQ(water->mParticles[far].mForce, Vector2(0, 0));
}

}  // namespace
