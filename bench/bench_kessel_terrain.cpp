// Rebuilding the earlier game's terrain after one finger stroke dug across the
// shipped sample level: the blocks the stroke touched get their clean-up, edge
// values, collision strips, fill rectangles, smoothing and outline strips and
// closest edge cells again (what one frame's post-update does after a swipe).
// No GL context: the meshes are built and kept on the CPU, so the figure is the
// mesher's own cost without the buffer uploads.
//
// Run from a release build:
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/rel
//   build/rel/bench/bench_kessel_terrain
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string kesselContent()
{
    return std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel";
}

void BM_RebuildBlocksAfterOneStroke(benchmark::State& state)
{
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kesselContent(), 1);
    auto world = std::make_unique<Kessel::World>(0.8f, 80);
    world->loadLevel("/Levels/sample_basin.png", Ostra::SharedPtr<Ostra::Callback>());
    if (world->mLevelImageMissing || !world->mMaterialGrid) {
        state.SkipWithError("sample level missing");
        return;
    }
    Kessel::IndexGrid<Kessel::World::MaterialInfo>& grid = *world->mMaterialGrid;
    std::vector<Kessel::World::MaterialInfo> const level(&grid[0], &grid[0] + grid.getCount());
    // A swipe from the basin's left wall to its right, sloping down through the dirt.
    std::vector<Ostra::Vector2> stroke;
    for (int i = 0; i <= 20; ++i) {
        stroke.push_back(world->mGrid->getCellPos(Kessel::GridCell(4 + 2 * i, 24 + i / 2)));
    }
    int blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(level.begin(), level.end(), &grid[0]);
        for (Ostra::Vector2 const& p : stroke) {
            world->_clearTerrainInCircle(p, 1.6f, {KesselConstants::MT_DIRT});
        }
        blocks = 0;
        for (int i = 0; i < world->mBlockRedrawFlags->getCount(); ++i) {
            blocks += (*world->mBlockRedrawFlags)[i] != 0 ? 1 : 0;
        }
        state.ResumeTiming();
        world->createPolygonsForGrid();
    }
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_RebuildBlocksAfterOneStroke)->Unit(benchmark::kMicrosecond);

}  // namespace
