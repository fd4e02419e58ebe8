// The palette: objects whose own sprites show nothing out of play get a
// picture of their own, and every listed object is laid out and picked.
#include "EditorFixture.h"

#include "game/editor/Screen_EditorObjectSelect.h"

#include "Ostra/Graphics/Sprite.h"

#include "LogCapture.h"

#include <algorithm>
#include <filesystem>

using EditorTest::EditorFixture;
using Tarrow::Screen_EditorObjectSelect;

namespace {

TEST(PaletteThumbnails, NamedFilesHaveTheirPictureAndOthersNone)
{
    struct Case {
        char const* file;
        bool used;
        char const* spriteName;
        Ostra::Vector2 size;
    } const cases[] = {
        {"/Tarrow/Objects/balloon.hs", true, "balloon", {3, 3}},
        {"/Tarrow/Objects/star_platinum.hs", true, "mask", {6, -6}},
        {"/Tarrow/Objects/temp_ball_cold.hs", true, "balloon", {8, 8}},
        {"/Tarrow/Objects/temp_ball_hot.hs", true, "balloon", {8, 8}},
        {"/Tarrow/Objects/tube_new.hs", true, "editor_img", {8, 8}},
        {"/Tarrow/Objects/puffkin_vacuum_tube.hs", true, "editor_img", {8, 8}},
        {"/Tarrow/Objects/bomb.hs", false, "", {0, 0}},
        {"balloon.hs", false, "", {0, 0}},
    };
    for (Case const& c : cases) {
        Screen_EditorObjectSelect::Thumbnail const t = Screen_EditorObjectSelect::thumbnailFor(c.file);
        EXPECT_EQ(t.used, c.used) << c.file;
        EXPECT_EQ(t.spriteName, c.spriteName) << c.file;
        EXPECT_EQ(t.size, c.size) << c.file;
    }
    // The platinum star's mask is tinted blue; the tubes show a texture's frame.
    EXPECT_EQ(Screen_EditorObjectSelect::thumbnailFor("/Tarrow/Objects/star_platinum.hs").tint,
              Ostra::Color(0, 0, 255, 255));
    EXPECT_EQ(Screen_EditorObjectSelect::thumbnailFor("/Tarrow/Objects/tube_new.hs").texture,
              "/Tarrow/Textures/obj_tube_tile.png");
}

TEST_F(EditorFixture, PaletteGivesAThumbnailBehindTheNamedObjectsOnly)
{
    dir.write("Tarrow/Objects/balloon.hs", EditorTest::boxDefinition("bomb"));
    dir.write("Tarrow/Sprites/balloon.sprite",
              OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Objects/bomb_sprite.xml"));
    Screen_EditorObjectSelect palette;
    palette.enter();
    palette.buildPalette({"/Content/Tarrow/Objects/test_box.hs", "/Content/Tarrow/Objects/balloon.hs"});
    ASSERT_EQ(palette.mPaletteObjects.size(), 2u);
    Tarrow::InteractiveObject* balloon = palette.mPaletteObjects.at("/Tarrow/Objects/balloon.hs");
    Tarrow::InteractiveObject* box = palette.mPaletteObjects.at("/Tarrow/Objects/test_box.hs");
    EXPECT_EQ(box->mBackgroundSprites.size() + 1, balloon->mBackgroundSprites.size());
    EXPECT_EQ(balloon->getLocalScale(), Ostra::Vector2(3.0f, 3.0f));
    Ostra::Sprite* thumbnail = nullptr;
    for (auto const& info : balloon->mBackgroundSprites) {
        if (std::string(info.sprite->getName()) == "balloon") {
            thumbnail = info.sprite;
            EXPECT_EQ(info.layer, Tarrow::InteractiveObject::DRAW_LAYER_BACK);
        }
    }
    ASSERT_NE(thumbnail, nullptr);
    // Its frame, at the scale it was given, is the thumbnail's size.
    Ostra::Vector2 const frame = thumbnail->getCurrentSize();
    EXPECT_NEAR(frame.X * thumbnail->getLocalScale().X, 3.0f, 1e-3f);
    EXPECT_NEAR(frame.Y * thumbnail->getLocalScale().Y, 3.0f, 1e-3f);
    // The two objects do not overlap on the palette.
    EXPECT_FALSE(box->mBounds.Max.X > balloon->mBounds.Min.X && balloon->mBounds.Max.X > box->mBounds.Min.X &&
                 box->mBounds.Max.Y > balloon->mBounds.Min.Y && balloon->mBounds.Max.Y > box->mBounds.Min.Y);
    palette.exit();
}

// Every object definition we ship shows a picture on the palette: its own
// visible sprites, or the thumbnail drawn behind it.
TEST_F(EditorFixture, EveryShippedObjectShowsAPictureOnThePalette)
{
    std::vector<std::string> entries;
    for (auto const& file :
         std::filesystem::directory_iterator(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Objects")) {
        if (file.path().extension() == ".hs") {
            entries.push_back("/Content/Tarrow/Objects/" + file.path().filename().string());
        }
    }
    std::sort(entries.begin(), entries.end());
    ASSERT_GT(entries.size(), 10u);
    Screen_EditorObjectSelect palette;
    palette.enter();
    std::string const log = OstraTest::captureLog([&] { palette.buildPalette(entries); });
    EXPECT_EQ(log.find("missing content"), std::string::npos) << log;
    // None of ours hides from the palette.
    EXPECT_EQ(palette.mPaletteObjects.size(), entries.size());
    for (auto const& entry : palette.mPaletteObjects) {
        Tarrow::InteractiveObject const* object = entry.second;
        float shown = 0.0f;  // the largest visible sprite's area, world units
        for (auto const* sprites : {&object->mBackgroundSprites, &object->mForegroundSprites}) {
            for (auto const& info : *sprites) {
                Ostra::Vector2 const size = info.sprite->getCurrentSize();
                Ostra::Vector2 const scale = info.sprite->getWorldScale();
                if (info.sprite->visible) {
                    shown = std::max(shown, std::abs(size.X * scale.X * size.Y * scale.Y));
                }
            }
        }
        // A picture a developer can make out: at least half a unit square.
        EXPECT_GE(shown, 0.5f) << entry.first;
    }
    // The pieces the editor lays as track are on the palette too.
    EXPECT_EQ(palette.mPaletteObjects.count("/Tarrow/Objects/path_locking_mid.hs"), 1u);
    EXPECT_EQ(palette.mPaletteObjects.count("/Tarrow/Objects/path_smooth_mid.hs"), 1u);
    palette.exit();
}

}  // namespace
