// A flagged block keeps its meshes, replays its collision segments and skips
// its cell clean-up when what they read did not change. One World keeps what
// it can, a second builds every flagged block afresh; after every rebuild
// both must hold the same cells (every field) and the same vertices.
#include "WorldTestSupport.h"

#include <cstring>
#include <functional>
#include <random>
#include <sstream>

using Tarrow::GridCell;
using Tarrow::World;

namespace {

// A 60 x 60 level image of mixed materials: a 64 x 67 cell grid, 2 x 3 blocks
// of 32 cells.
std::vector<std::string> mixedLevel(unsigned seed)
{
    std::mt19937 random(seed);
    std::string const keys = "......DDDDRRRIIAC";
    std::vector<std::string> rows(60, std::string(60, '.'));
    for (std::string& row : rows) {
        for (char& ch : row) {
            ch = keys[random() % keys.size()];
        }
    }
    return rows;
}

class WorldBlockMeshesTest : public WorldTest::WorldFixture {
protected:
    void TearDown() override
    {
        fresh.reset();
        WorldFixture::TearDown();
    }

    void buildBoth(std::vector<std::string> const& rows)
    {
        build(rows);
        fresh = std::make_unique<World>(0.8f, 80);
        int const w = static_cast<int>(rows[0].size());
        ASSERT_TRUE(fresh->buildLevelFromPixels(w, static_cast<int>(rows.size()), w, WorldTest::pixelsOf(rows)));
        fresh->mReuseBlockMeshes = false;
        for (World* w : both()) {
            w->_initializeMaterialVBOs();
            w->rebuildPolygonsForGrid();
        }
    }

    std::vector<World*> both() { return {world.get(), fresh.get()}; }

    // The same change in both Worlds, then the flagged rebuild, then the
    // flags cleared (as a frame's end does).
    void step(std::function<void(World&)> const& change)
    {
        for (World* w : both()) {
            change(*w);
            w->createPolygonsForGrid();
            for (int i = 0; i < w->mVisBlockRedraw->getCount(); ++i) {
                (*w->mVisBlockRedraw)[i] = 0;
            }
        }
    }

    // Empty when both Worlds hold the same cells and vertices; else where they first differ.
    std::string difference() const
    {
        std::ostringstream out;
        IndexGrid const& a = *world->mMaterialGrid;
        IndexGrid const& b = *fresh->mMaterialGrid;
        for (int y = 0; y < a.getHeight() && out.str().empty(); ++y) {
            for (int x = 0; x < a.getWidth(); ++x) {
                World::MaterialInfo const& p = a.get(x, y);
                World::MaterialInfo const& q = b.get(x, y);
                bool const same = p.segmentStart.X == q.segmentStart.X && p.segmentStart.Y == q.segmentStart.Y &&
                                  p.segmentEnd.X == q.segmentEnd.X && p.segmentEnd.Y == q.segmentEnd.Y &&
                                  p.nearestEdgeCell == q.nearestEdgeCell && p.segmentMaterial == q.segmentMaterial &&
                                  p.material == q.material && p.algaeFeedCount == q.algaeFeedCount &&
                                  p.collisionStatus == q.collisionStatus && p.smoothingMask == q.smoothingMask &&
                                  p.outlineMask == q.outlineMask && p.collisionMask == q.collisionMask;
                if (!same) {
                    out << "cell " << x << "," << y;
                    break;
                }
            }
        }
        for (int i = 0; i < world->mFillVBOs->getCount() && out.str().empty(); ++i) {
            auto records = [i](World const& w) {
                return std::vector<std::map<int, World::VBOData> const*>{&(*w.mFillVBOs)[i], &(*w.mEdgeVBOs)[i]};
            };
            for (int k = 0; k < 2; ++k) {
                auto const& p = *records(*world)[static_cast<size_t>(k)];
                auto const& q = *records(*fresh)[static_cast<size_t>(k)];
                bool same = p.size() == q.size();
                for (auto const& entry : p) {
                    auto const other = q.find(entry.first);
                    same = same && other != q.end() && other->second.count == entry.second.count &&
                           other->second.verts.size() == entry.second.verts.size() &&
                           (entry.second.verts.empty() ||
                            std::memcmp(other->second.verts.data(), entry.second.verts.data(),
                                        entry.second.verts.size() * sizeof(Tarrow::PositionTwoTextureColorVert)) == 0);
                }
                if (!same) {
                    out << (k == 0 ? "fill" : "edge") << " records of block " << i;
                    break;
                }
            }
        }
        return out.str();
    }

    using IndexGrid = Tarrow::IndexGrid<World::MaterialInfo>;
    std::unique_ptr<World> fresh;
};

TEST_F(WorldBlockMeshesTest, EveryRebuildLeavesWhatBuildingAfreshLeaves)
{
    // Changes a level sees while it is played, drawn at random cells; most
    // frames flag cells whose block changes nothing (fluid in algae).
    enum Kind { kTouch, kDig, kDirt, kRock, kIce, kAlgae, kOnlyBlockBefore, kCount };
    for (unsigned seed : {1u, 2u, 3u}) {
        buildBoth(mixedLevel(seed));
        std::mt19937 random(seed * 7919u);
        int const cols = world->mMaterialGrid->getWidth();
        int const rows = world->mMaterialGrid->getHeight();
        for (int i = 0; i < 150; ++i) {
            int const kind = static_cast<int>(random() % kCount);
            GridCell const cell(static_cast<int>(random() % cols), static_cast<int>(random() % rows));
            step([&](World& w) {
                auto set = [&](int material) {
                    w.mMaterialGrid->get(cell.x, cell.y).material = static_cast<uint8_t>(material);
                    w._flagCellForRedraw(cell);
                };
                switch (kind) {
                    case kTouch: w._flagCellForRedraw(cell); break;
                    case kDig:
                        w._clearCell(cell);
                        w._flagCellForRedraw(cell);
                        break;
                    case kDirt: set(TC::MT_DIRT); break;
                    case kRock: set(TC::MT_ROCK); break;
                    case kIce: set(TC::MT_ICE); break;
                    case kAlgae: set(TC::MT_ALGAE); break;
                    default:
                        // A change just past a block that only that block's
                        // rebuild sees: its strips reach into the next blocks.
                        w.mMaterialGrid->get(cell.x, cell.y).material =
                            static_cast<uint8_t>(w.mMaterialGrid->get(cell.x, cell.y).material == 0 ? TC::MT_DIRT : 0);
                        w.mVisBlockRedraw->get(std::max(0, (cell.x - 6) >> TC::VIS_BLOCK_SHIFT_SIZE),
                                               std::max(0, (cell.y - 6) >> TC::VIS_BLOCK_SHIFT_SIZE)) = 1;
                        break;
                }
            });
            std::string const where = difference();
            ASSERT_EQ(where, "") << "seed " << seed << ", step " << i << ", kind " << kind << " at " << cell.x << ","
                                 << cell.y;
        }
    }
}

TEST_F(WorldBlockMeshesTest, AFlaggedBlockWhoseCellsDidNotChangeIsNotBuiltAgain)
{
    buildBoth(mixedLevel(4));
    // The first rebuilds still clean up cells (tunnels widen block by block); then nothing changes.
    for (int i = 0; i < 8; ++i) {
        step([](World& w) { w._flagCellForRedraw(GridCell(40, 40)); });
    }
    // Building would empty the scratch vertices and walk strips.
    world->mFillVerts.assign(3, Tarrow::PositionTwoTextureColorVert());
    world->mStripPointCount = -1;
    step([](World& w) { w._flagCellForRedraw(GridCell(40, 40)); });
    EXPECT_EQ(world->mFillVerts.size(), 3u);
    EXPECT_EQ(world->mStripPointCount, -1);
    EXPECT_EQ(difference(), "");
    // A change the clean-up keeps (a rock square) is built.
    step([](World& w) {
        for (int y = 38; y < 42; ++y) {
            for (int x = 38; x < 42; ++x) {
                w.mMaterialGrid->get(x, y).material = TC::MT_ROCK;
            }
        }
        w._flagCellForRedraw(GridCell(40, 40));
    });
    EXPECT_NE(world->mStripPointCount, -1);
    EXPECT_EQ(difference(), "");
}

TEST_F(WorldBlockMeshesTest, ALevelWideChangeOrBuffersMadeAgainRebuildUnchangedBlocks)
{
    struct Case {
        char const* what;
        std::function<void(World&)> change;
    };
    Case const cases[] = {
        {"dirt colour", [](World& w) { w.mMaterialColor[TC::MT_DIRT] = Ostra::Color(10, 20, 30, 255); }},
        {"rock shadow offset", [](World& w) { w.mShadowOffset[TC::MT_ROCK] = Ostra::Vector2(3.0f, -2.0f); }},
        {"ice outline width", [](World& w) { w.mOutlineWidth[TC::MT_ICE] = 0.4f; }},
        {"dirt smoothing span", [](World& w) { w.mSmoothSpan[TC::MT_DIRT] = 2; }},
        {"texture scale", [](World& w) { w.mTexScale = Ostra::Vector2(0.5f, -0.5f); }},
        {"buffer records made again", [](World& w) { w._initializeMaterialVBOs(); }},
    };
    for (Case const& c : cases) {
        buildBoth(mixedLevel(5));
        step([](World& w) { w._flagCellForRedraw(GridCell(20, 20)); });
        step([&](World& w) {
            c.change(w);
            w._flagCellForRedraw(GridCell(20, 20));
        });
        EXPECT_EQ(difference(), "") << c.what;
    }
}

}  // namespace
