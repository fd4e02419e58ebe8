// Feeds arbitrary bytes to a World as its level object file, over a small
// level built from pixels, with a handful of object definitions served from
// memory (names the input may use: /F/solid.hs, /F/spout.hs, /F/portal.hs,
// /F/door.hs, /F/star.hs, /Tarrow/Objects/door.hs). Loading must complete
// exactly once whatever the bytes are; the level then runs a few steps and is
// deleted, so links the file made between objects are exercised and torn down.

#include "MemoryFileSource.h"
#include "game/world/World.h"

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Assert.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

int sDone = 0;
void countDone(void*) { ++sDone; }

MemoryFileSource* sSource = nullptr;
std::vector<Ostra::Color> sPixels;
constexpr int kWidth = 24;
constexpr int kHeight = 16;

char const* const kSquare =
    "<Shapes><Shape><Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/><Point pos=\"1 1\"/><Point pos=\"1 -1\"/></Shape>"
    "</Shapes>";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    sSource = new MemoryFileSource();
    std::string const square = kSquare;
    sSource->files["/F/solid.hs"] = "<InteractiveObject>" + square + "</InteractiveObject>";
    sSource->files["/F/spout.hs"] =
        "<InteractiveObject>" + square +
        "<DefaultProperties><Property name=\"FluidType\" value=\"water\"/>"
        "<Property name=\"ParticlesPerSecond\" value=\"30\"/><Property name=\"OffsetToMouth\" value=\"0 -1.5\"/>"
        "<Property name=\"ExpulsionAngle\" value=\"-90\"/></DefaultProperties></InteractiveObject>";
    sSource->files["/F/portal.hs"] =
        "<InteractiveObject><DefaultProperties><Property name=\"NumberDoors\" value=\"2\"/></DefaultProperties>"
        "</InteractiveObject>";
    sSource->files["/Tarrow/Objects/door.hs"] = "<InteractiveObject/>";
    sSource->files["/F/door.hs"] = "<InteractiveObject/>";
    sSource->files["/F/star.hs"] = "<InteractiveObject>" + square + "</InteractiveObject>";

    // Dirt walls and floor around an open chamber with a pool of water.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int index = TC::MT_EMPTY;
            if (x < 2 || x >= kWidth - 2 || y >= kHeight - 3) {
                index = TC::MT_DIRT;
            } else if (y >= kHeight - 6 && x < 10) {
                index = 7;  // water
            }
            sPixels.push_back(TC::LevelEditorPalette[index]);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Ostra::TextureManager::resetForTests();
    Ostra::CurveManager::resetForTests();
    sSource->startRun("/F/level.xml", data, size);

    sDone = 0;
    {
        Tarrow::World world(0.8f, 80);
        OSTRA_ASSERT(world.buildLevelFromPixels(kWidth, kHeight, kWidth, sPixels));
        world.mMetaFilePath = "/F/level.xml";
        world.mLoadDoneCallback = Ostra::makeCallback(countDone);
        world.loadLevelMetaFile();
        OSTRA_ASSERT(sDone == 1);
        OSTRA_ASSERT(world.mPendingLoads == 0);
        OSTRA_ASSERT(world.mObjects.size() <= Tarrow::World::kMaxLevelObjects * 2 + 64);

        for (int i = 0; i < 6; ++i) {
            world.preUpdate(TC::PhysicsUpdateRate);
            world.update(TC::PhysicsUpdateRate);
            world.postUpdate(TC::PhysicsUpdateRate);
        }
        world.mGameState->isGameOver();
        world.mGameState->isGameWon();
        world.getWorldlocationTag();
    }
    OSTRA_ASSERT(sDone == 1);

    sSource->endRun();
    return 0;
}
