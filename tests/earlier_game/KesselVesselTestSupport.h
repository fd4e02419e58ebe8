// Small levels for the tests of the converter, the floater and the balloon:
// a level image of one material per cell (rows from the top) and a meta file
// of object entries, written to a temporary folder and loaded into a real
// Kessel::World with the shipped Content/Kessel behind it (so the shipped
// definition files and sprites are what the objects load).
#pragma once

#include "earlier_game/world/KesselWorld.h"

#include "TestSupport.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KesselVesselTest {

// One "Object" element: name, "Type", "Filename", grid cell "x,y" and extra properties.
struct Entry {
    std::string name;
    std::string type;
    std::string file;
    std::string cell;
    std::vector<std::pair<std::string, std::string>> properties;
};

inline std::string metaFile(std::vector<Entry> const& entries)
{
    std::string xml = "<?xml version=\"1.0\"?><Objects>";
    for (Entry const& e : entries) {
        xml += "<Object name=\"" + e.name + "\"><GridLocation value=\"" + e.cell + "\"/><Properties>";
        xml += "<Property name=\"Type\" value=\"" + e.type + "\"/>";
        xml += "<Property name=\"Filename\" value=\"" + e.file + "\"/>";
        for (auto const& p : e.properties) {
            xml += "<Property name=\"" + p.first + "\" value=\"" + p.second + "\"/>";
        }
        xml += "</Properties></Object>";
    }
    return xml + "</Objects>";
}

// A level of `width` x `height` cells in `dir` ("Levels/test.png|.xml"):
// materials[row * width + column], row 0 the top. Loads it into a new world
// (cell size 0.8) and returns it; fails the test when the load does not complete.
inline std::unique_ptr<Kessel::World> loadLevel(OstraTest::TempDir const& dir, int width, int height,
                                                std::vector<int> const& materials, std::vector<Entry> const& entries)
{
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path(), 0);
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(
        std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel", 1);
    std::vector<unsigned char> rgba;
    for (int i = 0; i < width * height; ++i) {
        Ostra::Color const c = KesselConstants::LevelEditorPalette[materials[size_t(i)]];
        rgba.insert(rgba.end(), {c.R, c.G, c.B, c.A});
    }
    EXPECT_TRUE(stbi_write_png(dir.write("Levels/test.png", "").c_str(), width, height, 4, rgba.data(), width * 4));
    dir.write("Levels/test.xml", metaFile(entries));
    struct Done {
        int calls = 0;
        void on(void*) { ++calls; }
    } done;
    auto world = std::make_unique<Kessel::World>(0.8f, 90);
    world->loadLevel("/Levels/test.png", Ostra::makeCallback(&done, &Done::on));
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(world->mObjectLoadFailed);
    return world;
}

// An empty level of `width` x `height` cells, with row `floorRow` and below of `floor` material.
inline std::vector<int> levelWithFloor(int width, int height, int floorRow, int floor)
{
    std::vector<int> cells(size_t(width * height), KesselConstants::MT_EMPTY);
    for (int row = floorRow; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            cells[size_t(row * width + column)] = floor;
        }
    }
    return cells;
}

}  // namespace KesselVesselTest
