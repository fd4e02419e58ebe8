// Helpers of the World tests: Worlds built from small character maps, one
// character per level image pixel (or per cell when painted afterwards).
#pragma once

#include "game/world/World.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace WorldTest {

// Palette index of a map character: '.' empty, D dirt, R rock, I ice, A algae,
// C coal, W invisible wall, w water, s steam, o ooze, h hot ooze, c cold ooze.
inline int paletteIndexOf(char ch)
{
    std::string const keys = ".DRIACWwsohc";
    size_t at = keys.find(ch);
    return at == std::string::npos ? 0 : static_cast<int>(at);
}

// The pixels of a character map (rows of equal length), palette colours.
inline std::vector<Ostra::Color> pixelsOf(std::vector<std::string> const& rows)
{
    std::vector<Ostra::Color> pixels;
    for (std::string const& row : rows) {
        for (char ch : row) {
            pixels.push_back(TC::LevelEditorPalette[paletteIndexOf(ch)]);
        }
    }
    return pixels;
}

class WorldFixture : public testing::Test {
protected:
    using World = Tarrow::World;

    void SetUp() override
    {
        Ostra::ValueTweaker::resetForTests();
        Ostra::TextureManager::resetForTests();
    }
    void TearDown() override
    {
        world.reset();
        Ostra::ValueTweaker::resetForTests();
        Ostra::TextureManager::resetForTests();
    }

    // A World of cell size 0.8 and view width 80 over the level image `rows`.
    World* build(std::vector<std::string> const& rows)
    {
        world = std::make_unique<Tarrow::World>(0.8f, 80);
        int const w = static_cast<int>(rows[0].size());
        int const h = static_cast<int>(rows.size());
        EXPECT_TRUE(world->buildLevelFromPixels(w, h, w, pixelsOf(rows)));
        return world.get();
    }

    // An empty level whose grid is `cols` x `rows` cells (cols >= 5, rows >= 8).
    World* buildEmpty(int cols, int rows)
    {
        return build(std::vector<std::string>(static_cast<size_t>(rows - 7), std::string(static_cast<size_t>(cols - 4), '.')));
    }

    // Writes materials straight into cells: map row r, column c goes to cell (x + c, y + r).
    void paint(int x, int y, std::vector<std::string> const& rows)
    {
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                Tarrow::World::MaterialInfo& info =
                    world->mMaterialGrid->get(x + static_cast<int>(c), y + static_cast<int>(r));
                int const m = paletteIndexOf(rows[r][c]);
                info.material = static_cast<uint8_t>(m <= TC::MT_INVISIBLE_WALL ? m : 0);
                info.collisionStatus = static_cast<uint8_t>(info.material != 0 ? Tarrow::World::CS_INTERIOR
                                                                                 : Tarrow::World::CS_OPEN);
            }
        }
    }

    int liveParticles(int fluid) const { return world->mFluids->getParticlesForFluid(fluid)->mLiveCount; }

    int material(int x, int y) const { return world->mMaterialGrid->get(x, y).material; }

    // The materials of a cell rectangle as a character map (for readable failures).
    std::vector<std::string> snapshot(int x, int y, int w, int h) const
    {
        std::string const keys = ".DRIACW";
        std::vector<std::string> out;
        for (int r = 0; r < h; ++r) {
            std::string row;
            for (int c = 0; c < w; ++c) {
                row += keys[static_cast<size_t>(material(x + c, y + r))];
            }
            out.push_back(row);
        }
        return out;
    }

    std::unique_ptr<Tarrow::World> world;
};

}  // namespace WorldTest
