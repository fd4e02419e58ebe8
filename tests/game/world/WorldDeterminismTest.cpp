// Replays of a level are only worth writing down if the World is a pure
// function of its files and its touches: two runs of a shipped level with the
// same finger at the same steps must end bit for bit the same (every fluid
// particle's position and every material cell).
#include "LevelLoadTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using LevelTest::LevelFixture;

// FNV-1a over raw bytes: any changed bit changes the digest.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void add(void const* data, size_t size)
    {
        auto const* bytes = static_cast<unsigned char const*>(data);
        for (size_t i = 0; i < size; ++i) {
            value = (value ^ bytes[i]) * 1099511628211ull;
        }
    }
    void add(float f) { add(&f, sizeof f); }
};

class WorldDeterminismTest : public LevelFixture {
protected:
    // The level the replays use: the first shipped pack's first level, or the
    // sample level while that is not there.
    static std::string levelBase()
    {
        std::string const levels = std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Levels/";
        return std::filesystem::exists(levels + "springs_01.png") ? "/Tarrow/Levels/springs_01"
                                                                  : "/Tarrow/Levels/sample_cavern";
    }

    // Loads the level afresh, drags one finger down through the middle of the
    // level over the first steps, runs `steps` fixed steps and digests the state.
    uint64_t run(int steps)
    {
        std::srand(20261214);
        std::string const base = levelBase();
        world = std::make_unique<Tarrow::World>(0.8f, 80);
        world->loadLevel(base + ".png", base + ".xml", done.callback());
        EXPECT_FALSE(world->loadFailed()) << world->loadFailure();
        if (!world->mFluids || !world->mMaterialGrid) {
            ADD_FAILURE() << "the level did not load";
            return 0;
        }
        Ostra::AABB const& bounds = world->mLevelBounds;
        float const x = 0.5f * (bounds.Min.X + bounds.Max.X);
        float const top = bounds.Min.Y + 0.8f * (bounds.Max.Y - bounds.Min.Y);
        float const bottom = bounds.Min.Y + 0.3f * (bounds.Max.Y - bounds.Min.Y);
        int const dragSteps = 60;
        Ostra::Vector2 previous(x, top);
        for (int step = 0; step < steps; ++step) {
            if (step == 0) {
                world->handleTouchDown(1, previous);
            } else if (step < dragSteps) {
                Ostra::Vector2 const at(x, top + (bottom - top) * static_cast<float>(step) / dragSteps);
                world->handleTouchMoved(1, at, previous);
                previous = at;
            } else if (step == dragSteps) {
                world->handleTouchUp(1, previous);
            }
            world->preUpdate(TC::PhysicsUpdateRate);
            world->update(TC::PhysicsUpdateRate);
            world->postUpdate(TC::PhysicsUpdateRate);
        }

        Digest digest;
        int live = 0;
        for (int fluid = 0; fluid < TC::NUM_FLUID_TYPES; ++fluid) {
            Ostra::FluidParticleSet* set = world->mFluids->getParticlesForFluid(fluid);
            for (size_t i = 0; set && i < set->mParticles.size(); ++i) {
                Ostra::FluidParticle const& p = set->mParticles[i];
                if (p.mAlive) {
                    ++live;
                    digest.add(&i, sizeof i);
                    digest.add(p.mPosition.X);
                    digest.add(p.mPosition.Y);
                }
            }
        }
        EXPECT_GT(live, 0) << "a level without fluid proves little";
        Tarrow::IndexGrid<Tarrow::World::MaterialInfo> const& cells = *world->mMaterialGrid;
        for (int i = 0; i < cells.getCount(); ++i) {
            uint8_t const material = cells[i].material;
            digest.add(&material, sizeof material);
        }
        return digest.value;
    }
};

TEST_F(WorldDeterminismTest, TheSameTouchesGiveTheSameWorld)
{
    int const steps = 240;
    uint64_t const first = run(steps);
    uint64_t const second = run(steps);
    EXPECT_EQ(first, second) << levelBase();
}

}  // namespace
