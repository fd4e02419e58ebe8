// The palette: the named objects whose own sprites show nothing out of play
// get a picture of their own, and every listed object is laid out.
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
        {"/Tarrow/Objects/water_balloon.hs", false, "", {0, 0}},
        {"/Tarrow/Objects/pipe.hs", false, "", {0, 0}},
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

// A folder holding two of the named files and a plain one, listed to the
// palette as the shell lists it: the named ones get their picture behind them.
TEST_F(EditorFixture, PaletteGivesAThumbnailBehindTheNamedObjectsOnly)
{
    dir.write("Tarrow/Objects/balloon.hs", EditorTest::boxDefinition("bomb"));
    dir.write("Tarrow/Objects/star_platinum.hs", EditorTest::boxDefinition("star"));
    Ostra::Message listing(16, 4);
    int count = 0;
    for (auto const& file : std::filesystem::directory_iterator(dir.path() + "/Tarrow/Objects")) {
        listing.mProperties.setValueForKey(std::to_string(count++),
                                           Ostra::Property("/Content/Tarrow/Objects/" + file.path().filename().string()));
    }
    listing.mProperties.setValueForKey("count", Ostra::Property(count));
    Screen_EditorObjectSelect palette;
    palette.enter();
    std::string const log = OstraTest::captureLog([&] { EXPECT_TRUE(palette.messageRx(listing)); });
    EXPECT_EQ(log.find("missing content"), std::string::npos) << log;
    ASSERT_EQ(palette.mPaletteObjects.size(), 3u);
    Tarrow::InteractiveObject* box = palette.mPaletteObjects.at("/Tarrow/Objects/test_box.hs");

    struct Case {
        char const* file;
        char const* spriteName;
        Ostra::Vector2 size;         // the picture's frame at its scale
        Ostra::Vector2 objectScale;
        Ostra::Color tint;
    } const cases[] = {
        {"/Tarrow/Objects/balloon.hs", "balloon", {3, 3}, {3, 3}, {255, 255, 255, 255}},
        {"/Tarrow/Objects/star_platinum.hs", "mask", {6, -6}, {1, 1}, {0, 0, 255, 255}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        Tarrow::InteractiveObject* object = palette.mPaletteObjects.at(c.file);
        EXPECT_EQ(box->mBackgroundSprites.size() + 1, object->mBackgroundSprites.size());
        EXPECT_EQ(object->getLocalScale(), c.objectScale);
        Tarrow::InteractiveObject::SpriteInfo const* picture = nullptr;
        for (auto const& info : object->mBackgroundSprites) {
            if (std::string(info.sprite->getName()) == c.spriteName) {
                picture = &info;
            }
        }
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->layer, Tarrow::InteractiveObject::DRAW_LAYER_BACK);
        EXPECT_EQ(picture->sprite->getLocalPosition(), Ostra::Vector2(0.0f, 0.0f));
        EXPECT_EQ(picture->sprite->colour, c.tint);
        Ostra::Vector2 const frame = picture->sprite->getCurrentSize();
        EXPECT_NEAR(frame.X * picture->sprite->getLocalScale().X, c.size.X, 1e-3f);
        EXPECT_NEAR(frame.Y * picture->sprite->getLocalScale().Y, c.size.Y, 1e-3f);
        // No two objects overlap on the palette.
        EXPECT_FALSE(box->mBounds.Max.X > object->mBounds.Min.X && object->mBounds.Max.X > box->mBounds.Min.X &&
                     box->mBounds.Max.Y > object->mBounds.Min.Y && object->mBounds.Max.Y > box->mBounds.Min.Y);
    }
    palette.exit();
}

// Every object definition we ship is on the palette, with all it needs.
TEST_F(EditorFixture, EveryShippedObjectIsOnThePalette)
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
    // The pieces the editor lays as track are on the palette too.
    EXPECT_EQ(palette.mPaletteObjects.count("/Tarrow/Objects/path_locking_mid.hs"), 1u);
    EXPECT_EQ(palette.mPaletteObjects.count("/Tarrow/Objects/path_smooth_mid.hs"), 1u);
    palette.exit();
}

}  // namespace
