// Small worlds for the tests of the earlier game's running level (the fixed
// step, touches, digging, raycasts and blasts): a grid painted from ASCII
// ('.' empty, 'D' dirt, 'R' rock, 'H' rock highlight, 'S' rock shadow,
// 'A' algae, 'C' coal), cells of 1 world unit (cell (x, y) of a W x H grid
// has its centre at (x + 0.5 - W/2, H/2 - y - 0.5)), meshes and collision
// segments built, an effect set, and helpers to add particles and read cells.
// The engine managers are fresh per test (KesselManagersFixture.h).
#pragma once

#include "KesselManagersFixture.h"

#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Graphics/Particles/ParticleSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace KesselTest {

inline int materialCodeOf(char c)
{
    static char const codes[] = ".DRHSAC";
    for (int i = 0; codes[i]; ++i) {
        if (codes[i] == c) {
            return i;
        }
    }
    return 0;
}

class WorldStepFixture : public ManagersFixture {
protected:
    void TearDown() override
    {
        world.reset();
        ManagersFixture::TearDown();
    }

    // A world whose grid is `rows` (all of one width).
    Kessel::World& make(std::vector<std::string> const& rows)
    {
        int const w = static_cast<int>(rows[0].size());
        int const h = static_cast<int>(rows.size());
        std::vector<Ostra::Color> pixels;
        for (std::string const& row : rows) {
            for (char c : row) {
                pixels.push_back(KesselConstants::LevelEditorPalette[materialCodeOf(c)]);
            }
        }
        world = std::make_unique<Kessel::World>(1.0f, std::max(w, 80));
        EXPECT_TRUE(world->buildLevelFromPixels(w, h, w, pixels));
        world->_initializeMaterialVBOs();
        world->rebuildPolygonsForGrid();
        world->mEffectParticles = new Ostra::ParticleSet(Kessel::World::kEffectParticleCount);
        world->mDiggableMaterials = {KesselConstants::MT_DIRT};
        return *world;
    }
    // A w x h grid of one character.
    Kessel::World& make(int w, int h, char fill)
    {
        return make(std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), fill)));
    }

    Kessel::World::MaterialInfo& cell(int x, int y) { return world->mMaterialGrid->get(x, y); }
    Ostra::Vector2 centre(int x, int y) const { return world->mGrid->getCellPos(Kessel::GridCell(x, y)); }
    int countMaterial(int material) const
    {
        int n = 0;
        for (int i = 0; i < world->mMaterialGrid->getCount(); ++i) {
            n += (*world->mMaterialGrid)[i].material == material ? 1 : 0;
        }
        return n;
    }

    // A particle of `fluid` at `at` moving by at - previous per step; its slot.
    int add(int fluid, Ostra::Vector2 const& at, Ostra::Vector2 const& previous, float heat = -1.0f)
    {
        float const h = heat >= 0.0f ? heat : KesselConstants::FluidDescriptions[fluid].initialHeat;
        int const index = world->mFluids->addParticle(fluid, KesselConstants::FluidDescriptions[fluid].particleMass, at,
                                                      previous, h, 0.0f);
        EXPECT_GE(index, 0);
        Ostra::FluidParticle& p = particle(fluid, index);
        for (Ostra::Vector2& t : p.mTrail) {
            t = previous;
        }
        return index;
    }
    int add(int fluid, Ostra::Vector2 const& at) { return add(fluid, at, at); }
    Ostra::FluidParticle& particle(int fluid, int index)
    {
        return world->mFluids->getParticlesForFluid(fluid)->mParticles[static_cast<size_t>(index)];
    }
    int live(int fluid) { return world->mFluids->getParticlesForFluid(fluid)->mLiveCount; }

    std::unique_ptr<Kessel::World> world;
};

}  // namespace KesselTest
