// Feeds arbitrary bytes to the earlier game's world as a level meta file, over
// a small level built from pixels with a room and a pool of water. Reading
// must always finish with the goal state initialised, caps kept and every
// stored position finite.

#include "MemoryFileSource.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Utilities/Assert.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<Ostra::Color> sPixels;
constexpr int kWidth = 16;
constexpr int kHeight = 12;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int code = KesselConstants::MT_EMPTY;
            if (y == kHeight - 1) {
                code = KesselConstants::MT_ROCK;
            } else if (y >= 6 && x < 8) {
                code = 9;  // water
            } else if ((x == 12 && y == 2) || (x == 14 && y == 4)) {
                code = KesselConstants::MT_ROOM_MARKER;
            }
            sPixels.push_back(KesselConstants::LevelEditorPalette[code]);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Kessel::World world(0.8f, 80);
    OSTRA_ASSERT(world.buildLevelFromPixels(kWidth, kHeight, kWidth, sPixels));
    world.readLevelMeta(reinterpret_cast<char const*>(data), static_cast<unsigned long>(size));
    OSTRA_ASSERT(world.mPendingLoads == 1);
    OSTRA_ASSERT(world.mObjectEntries.size() <= Kessel::World::kMaxObjectEntries);
    OSTRA_ASSERT(world.mRegions.size() <= Kessel::World::kMaxRegions);
    for (auto const& entry : world.mObjectEntries) {
        OSTRA_ASSERT(std::isfinite(entry.position.X) && std::isfinite(entry.position.Y));
        OSTRA_ASSERT(std::isfinite(entry.angle));
    }
    OSTRA_ASSERT(std::isfinite(world.mMarkerPoint.X) && std::isfinite(world.mMarkerPoint.Y));
    world.mFluids->update(KesselConstants::PhysicsUpdateRate);
    return 0;
}
