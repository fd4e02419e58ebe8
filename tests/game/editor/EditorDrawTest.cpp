// What the editor screens put on the screen, read back from an offscreen view
// of 320 x 480 pixels: the level editor's backdrop, objects, selection boxes,
// links and path and its buttons only while on top; the palette's veil,
// objects and boxes; the point editor's object, shapes, lists, points, ghosts
// and gesture bars. Everything is reached through the screens' own inputs:
// parameters, taps and drags through the screen manager.
#include "EditorTouchSupport.h"

#include "game/editor/Screen_EditorObjectEditor.h"
#include "game/editor/Screen_EditorObjectSelect.h"
#include "game/objects/Door.h"
#include "game/objects/Fan.h"
#include "game/objects/Generator.h"
#include "game/objects/WaterBalloon.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Message.h"
#include "Platform/GLContext.h"

#include <GLES/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

using EditorTest::boxOfSize;
using EditorTest::EditorTouchFixture;
using Ostra::Color;
using Ostra::Vector2;
using Tarrow::InteractiveObject;
using Tarrow::Screen_Editor;
using Tarrow::Screen_EditorObjectEditor;
using Tarrow::Screen_EditorObjectSelect;

namespace {

bool isRed(Color const& c) { return c.R > 150 && c.G < 90 && c.B < 90; }
bool isGreen(Color const& c) { return c.G > 150 && c.R < 90 && c.B < 90; }
bool isCyan(Color const& c) { return c.G > 150 && c.B > 150 && c.R < 90; }
bool isPurple(Color const& c) { return c.R > 110 && c.R < 200 && c.G < 60 && c.B > 200; }
bool isYellow(Color const& c) { return c.R > 150 && c.G > 150 && c.B < 90; }
bool isGrey(Color const& c)
{
    return c.R > 90 && c.R < 170 && std::abs(c.R - c.G) < 12 && std::abs(c.R - c.B) < 12;
}

std::string describe(Color const& c)
{
    std::ostringstream out;
    out << '(' << int(c.R) << ", " << int(c.G) << ", " << int(c.B) << ')';
    return out.str();
}

// The sample cavern with a spout link from the spout to the bomb and a path
// on the star seed, both in the forms the editor reads.
std::string cavernWithLinkAndPath()
{
    std::ifstream in(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Levels/sample_cavern.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    auto addAfter = [&](std::string const& object, std::string const& properties) {
        size_t const at = xml.find("<Properties>", xml.find("<Object name=\"" + object + "\">"));
        EXPECT_NE(at, std::string::npos) << object;
        xml.insert(at + std::strlen("<Properties>"), properties);
    };
    addAfter("spout_a", "<Property name=\"ConnectedSpout0\" value=\"bomb_a\"/>");
    addAfter("star_a", "<Property name=\"PathPos0\" value=\"0 0\"/><Property name=\"PathPos1\" value=\"0 -14\"/>");
    return xml;
}

// A definition of a 2 x 2 square and, far to its right, a triangle; no sprites.
std::string squareAndTriangle()
{
    return "<?xml version=\"1.0\"?>\n<InteractiveObject><Shapes>"
           "<Shape><Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/><Point pos=\"1 1\"/><Point pos=\"1 -1\"/></Shape>"
           "<Shape><Point pos=\"3 -1\"/><Point pos=\"3 1\"/><Point pos=\"5 0\"/></Shape>"
           "</Shapes></InteractiveObject>\n";
}

class EditorDraw : public EditorTouchFixture {
protected:
    void SetUp() override
    {
        EditorTouchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        mView = Platform::createOffscreenContext(320, 480);
        if (!mView) {
            GTEST_SKIP() << "no offscreen GL context on this machine";
        }
        mView->makeCurrent();
        Ostra::GraphicsGL::resetState();
        mSavedLayers = Ostra::ScreenManager::mLayerCount;
        Ostra::ScreenManager::mLayerCount = 2;
    }
    void TearDown() override
    {
        Ostra::ScreenManager::mLayerCount = mSavedLayers;
        // The screens' textures go while their context is current.
        EditorTouchFixture::TearDown();
        mView.reset();
    }

    Screen_Editor* openLevel(std::string const& metaFile = "")
    {
        Ostra::PropertyList params;
        params.setValueForKey("Level", Ostra::Property(LevelTest::kSampleImage));
        if (!metaFile.empty()) {
            params.setValueForKey("MetaFile", Ostra::Property(metaFile));
        }
        Screen_Editor* ed = push<Screen_Editor>(Tarrow::ST_EDITOR, params);
        if (ed) {
            EXPECT_TRUE(ed->mLevelLoaded);
        }
        return ed;
    }

    // One frame of every screen on the stack, as the shell draws it, read back.
    void drawFrame(Color const& clear = Color(0, 0, 0, 255))
    {
        Ostra::GraphicsGL::setViewport(0, 0, 320, 480);
        glClearColor(clear.R / 255.0f, clear.G / 255.0f, clear.B / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Ostra::SpriteBatch::setDefaultProjectionMatrix();
        Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_SCREENS);
        mPixels = mView->readPixels();
    }

    Color pixel(int x, int y) const
    {
        size_t const i = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4;
        return Color(mPixels[i], mPixels[i + 1], mPixels[i + 2], mPixels[i + 3]);
    }
    Color pixel(Vector2 const& at) const { return pixel(int(at.X), int(at.Y)); }

    // Whether some pixel within `radius` of a screen point passes `test`.
    bool near(Vector2 const& at, int radius, std::function<bool(Color const&)> const& test) const
    {
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                int const x = int(at.X) + dx;
                int const y = int(at.Y) + dy;
                if (x >= 0 && x < 320 && y >= 0 && y < 480 && test(pixel(x, y))) {
                    return true;
                }
            }
        }
        return false;
    }

    // The screen point (y down) of a world point seen by a view.
    static Vector2 screenOf(Vector2 const& world, Vector2 const& pos, Vector2 const& size)
    {
        return Vector2((world.X - pos.X + size.X / 2) / size.X * 320.0f,
                       (pos.Y + size.Y / 2 - world.Y) / size.Y * 480.0f);
    }
    static Vector2 screenOf(Screen_Editor* ed, Vector2 const& world)
    {
        return screenOf(world, ed->mCameraPos, ed->mCameraSize);
    }
    static Vector2 screenOf(Screen_EditorObjectEditor* screen, Vector2 const& world)
    {
        return screenOf(world, screen->mCameraPos, screen->mCameraSize);
    }

    static void tapObject(Screen_Editor* ed, char const* name)
    {
        InteractiveObject* object = ed->getObjectByName(name);
        ASSERT_NE(object, nullptr) << name;
        tap(screenOf(ed, object->getWorldPosition()));
    }

    // A point of the canvas over no object.
    static Vector2 emptySpotFor(Screen_Editor* ed)
    {
        for (float y = 60.0f; y < 340.0f; y += 20.0f) {
            for (float x = 20.0f; x < 300.0f; x += 20.0f) {
                Vector2 const world = ed->screenToWorld(Vector2(x, y));
                bool hit = false;
                for (Screen_Editor::ObjectData const& record : ed->mObjects) {
                    Ostra::AABB const& box = record.object->mBounds;
                    hit = hit || (world.X > box.Min.X - 1 && world.X < box.Max.X + 1 && world.Y > box.Min.Y - 1 &&
                                  world.Y < box.Max.Y + 1);
                }
                if (!hit) {
                    return Vector2(x, y);
                }
            }
        }
        ADD_FAILURE() << "no empty spot on the canvas";
        return Vector2(0, 0);
    }

    // Lists files to the palette as the shell answers its request.
    static void answerListing(std::vector<std::string> const& entries)
    {
        Ostra::Message answer(16, 4);
        answer.mProperties.setValueForKey("count", Ostra::Property(static_cast<int>(entries.size())));
        for (size_t i = 0; i < entries.size(); ++i) {
            answer.mProperties.setValueForKey(std::to_string(i), Ostra::Property(entries[i]));
        }
        Ostra::BroadcastManager::getInstancePtr()->messageTx(answer);
    }

    // The screen point of point `index` of the edited list.
    static Vector2 screenOfPoint(Screen_EditorObjectEditor* screen, size_t index)
    {
        return screenOf(screen, screen->pointToWorld((*screen->mPoints)[index]));
    }

    std::unique_ptr<Platform::GLContext> mView;
    std::vector<unsigned char> mPixels;
    int mSavedLayers = 1;
};

// A selected object is outlined green, or in its group's colour once grouped;
// with one object selected its links and path are drawn, and a hidden object
// is not drawn at all (the level draws its ground and fluids, never its objects).
TEST_F(EditorDraw, LevelEditorOutlinesTheSelectionAndDrawsItsLinksAndPath)
{
    dir.write("Tarrow/Test/draw.xml", cavernWithLinkAndPath());
    Screen_Editor* ed = openLevel("/Tarrow/Test/draw.xml");
    ASSERT_NE(ed, nullptr);
    InteractiveObject* spout = ed->getObjectByName("spout_a");
    InteractiveObject* bomb = ed->getObjectByName("bomb_a");
    InteractiveObject* star = ed->getObjectByName("star_a");
    InteractiveObject* toggle = ed->getObjectByName("switch_a");
    ASSERT_TRUE(spout && bomb && star && toggle);

    // Points on what each selection draws: the left edge of a box, a line's
    // middle, a point of the arrowhead, the path's middle.
    // (An object outlines its bounds grown by a quarter about their centre.)
    auto leftEdge = [&](InteractiveObject* o) {
        Ostra::AABB const& box = o->mBounds;
        Vector2 const centre = (box.Min + box.Max) * 0.5f;
        return screenOf(ed, Vector2(centre.X - (box.Max.X - box.Min.X) * 0.625f, centre.Y));
    };
    auto between = [&](InteractiveObject* a, InteractiveObject* b, float f) {
        return screenOf(ed, a->getWorldPosition() + (b->getWorldPosition() - a->getWorldPosition()) * f);
    };
    Vector2 const starPathMiddle =
        screenOf(ed, star->getWorldPosition() + Vector2(0, -11.0f * star->getWorldScale().Y));

    drawFrame();
    EXPECT_FALSE(near(leftEdge(toggle), 1, isGreen)) << "nothing selected yet";
    EXPECT_FALSE(near(between(toggle, star, 0.5f), 1, isGreen));
    EXPECT_FALSE(near(between(spout, bomb, 0.5f), 1, isRed));

    struct Case {
        char const* object;
        char const* what;
        std::function<void()> check;
    } const cases[] = {
        {"switch_a", "green box, green link to the star",
         [&] {
             EXPECT_TRUE(near(leftEdge(toggle), 1, isGreen)) << describe(pixel(leftEdge(toggle)));
             EXPECT_TRUE(near(between(toggle, star, 0.5f), 1, isGreen))
                 << describe(pixel(between(toggle, star, 0.5f)));
         }},
        {"spout_a", "red link with an arrowhead at the bomb",
         [&] {
             EXPECT_TRUE(near(leftEdge(spout), 1, isGreen));
             EXPECT_TRUE(near(between(spout, bomb, 0.5f), 1, isRed)) << describe(pixel(between(spout, bomb, 0.5f)));
             // The arrowhead's strokes run back from the bomb 25 degrees off the line.
             Vector2 d = bomb->getWorldPosition() - spout->getWorldPosition();
             d.normalise();
             for (float turn : {25.0f, -25.0f}) {
                 float const a = turn * 3.14159265f / 180.0f;
                 Vector2 const back(-d.X * std::cos(a) + d.Y * std::sin(a), -d.X * std::sin(a) - d.Y * std::cos(a));
                 Vector2 const stroke = screenOf(ed, bomb->getWorldPosition() + back * 3.0f);
                 EXPECT_TRUE(near(stroke, 1, isRed)) << turn << " " << describe(pixel(stroke));
             }
         }},
        {"drain_a", "a yellow line to the generator it feeds",
         [&] {
             InteractiveObject* generator = ed->getObjectByName("generator_a");
             ASSERT_NE(generator, nullptr);
             InteractiveObject* drain = ed->getObjectByName("drain_a");
             EXPECT_TRUE(near(between(drain, generator, 0.5f), 1, isYellow))
                 << describe(pixel(between(drain, generator, 0.5f)));
         }},
        {"generator_a", "yellow back to the drain, cyan to the door it opens",
         [&] {
             auto* generator = dynamic_cast<Tarrow::Generator*>(ed->getObjectByName("generator_a"));
             ASSERT_NE(generator, nullptr);
             ASSERT_EQ(generator->mDoors.size(), 1u);
             InteractiveObject* drain = ed->getObjectByName("drain_a");
             EXPECT_TRUE(near(between(generator, drain, 0.5f), 1, isYellow))
                 << describe(pixel(between(generator, drain, 0.5f)));
             EXPECT_TRUE(near(between(generator, generator->mDoors[0], 0.5f), 1, isCyan))
                 << describe(pixel(between(generator, generator->mDoors[0], 0.5f)));
         }},
        {"star_a", "its path as a green line",
         [&] { EXPECT_TRUE(near(starPathMiddle, 1, isGreen)) << describe(pixel(starPathMiddle)); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.object) + ": " + c.what);
        tap(emptySpotFor(ed));
        ASSERT_TRUE(ed->mSelection.empty());
        tapObject(ed, c.object);
        ASSERT_EQ(ed->mSelection.size(), 1u);
        drawFrame();
        c.check();
    }

    // Two selected: no path; grouped: the first group's colour.
    tapObject(ed, "switch_a");
    ASSERT_EQ(ed->mSelection.size(), 2u);
    drawFrame();
    EXPECT_FALSE(near(starPathMiddle, 1, isGreen)) << "a path only for a single selection";
    EXPECT_TRUE(near(leftEdge(toggle), 1, isGreen));
    tapWidget(ed, 24);  // Group
    ASSERT_EQ(ed->mGroups.size(), 1u);
    drawFrame();
    EXPECT_TRUE(near(leftEdge(toggle), 1, isCyan)) << describe(pixel(leftEdge(toggle)));
    EXPECT_FALSE(near(leftEdge(toggle), 1, isGreen));

    // The bomb is drawn where it stands, until it is hidden.
    tap(emptySpotFor(ed));
    Vector2 const bombMiddle = screenOf(ed, bomb->getWorldPosition());
    drawFrame();
    Color const shown = pixel(bombMiddle);
    tapObject(ed, "bomb_a");
    tapWidget(ed, 23);  // Hide
    ASSERT_FALSE(ed->recordOf(bomb)->visible);
    drawFrame();
    Color const hidden = pixel(bombMiddle);
    EXPECT_NE(describe(shown), describe(hidden)) << "the hidden bomb is still drawn";
}

// Until the level and its records are ready nothing of the editor is drawn,
// not even its buttons: here the level image never arrives.
TEST_F(EditorDraw, LevelEditorDrawsNothingBeforeItsLevelIsLoaded)
{
    Ostra::PropertyList params;
    params.setValueForKey("Level", Ostra::Property("/Tarrow/Test/no_such_level.png"));
    Screen_Editor* ed = push<Screen_Editor>(Tarrow::ST_EDITOR, params);
    ASSERT_NE(ed, nullptr);
    ASSERT_FALSE(ed->mLevelLoaded);
    Ostra::Widget* button = widget(ed, 10);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    drawFrame(Color(255, 255, 255, 255));
    for (Vector2 const& at : {(button->getAABB().Min + button->getAABB().Max) * 0.5f, Vector2(160, 240)}) {
        EXPECT_EQ(describe(pixel(at)), describe(Color(255, 255, 255, 255))) << at.X << ", " << at.Y;
    }
}

// The links the objects keep themselves, one colour a kind: a vacuum fan's
// drain purple, a converter's spouts and a spout's converter yellow, a water
// balloon's spout cyan, a door's generators cyan.
TEST_F(EditorDraw, LevelEditorDrawsEachKindsOwnLinksInItsColour)
{
    std::ifstream in(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Levels/sample_cavern.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    auto object = [](char const* name, char const* cell, char const* type, char const* file, std::string const& more) {
        return std::string("<Object name=\"") + name + "\"><GridLocation value=\"" + cell +
               "\"/><Properties><Property name=\"Type\" value=\"" + type +
               "\"/><Property name=\"Filename\" value=\"/Tarrow/Objects/" + file + "\"/>" + more +
               "</Properties></Object>\n";
    };
    std::string const extra =
        object("fan_v", "52,12", "fan", "fan.hs",
               "<Property name=\"FanType\" value=\"vacuum\"/><Property name=\"ConnectedSpout\" value=\"drain_a\"/>") +
        object("converter_a", "50,24", "fluidconverter", "fluid_converter.hs", "") +
        object("spout_c", "60,20", "spout", "spout.hs",
               "<Property name=\"ConnectedConverter\" value=\"converter_a\"/>") +
        object("balloon_a", "14,8", "waterballoon", "water_balloon.hs",
               "<Property name=\"ConnectedSpout\" value=\"spout_a\"/>");
    xml.insert(xml.rfind("</Objects>"), extra);
    dir.write("Tarrow/Test/kinds.xml", xml);
    Screen_Editor* ed = openLevel("/Tarrow/Test/kinds.xml");
    ASSERT_NE(ed, nullptr);
    drawFrame();
    auto* door = dynamic_cast<Tarrow::Door*>(ed->getObjectByName("PORTAL_DOOR_0"));
    ASSERT_NE(door, nullptr);
    ASSERT_NE(ed->recordOf(door), nullptr);
    struct Case {
        char const* selected;
        char const* other;
        bool (*colour)(Color const&);
        char const* what;
    } const cases[] = {
        {"fan_v", "drain_a", isPurple, "a vacuum fan to its drain"},
        {"converter_a", "spout_c", isYellow, "a converter to the spout it converts for"},
        {"spout_c", "converter_a", isYellow, "a spout to its converter"},
        {"balloon_a", "spout_a", isCyan, "a water balloon to its spout"},
        {"PORTAL_DOOR_0", "generator_a", isCyan, "a door to its generator"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        InteractiveObject* from = ed->getObjectByName(c.selected);
        InteractiveObject* to = ed->getObjectByName(c.other);
        ASSERT_TRUE(from && to);
        Vector2 const middle = screenOf(ed, (from->getWorldPosition() + to->getWorldPosition()) * 0.5f);
        ed->selectObject(nullptr, false);
        drawFrame();
        EXPECT_FALSE(near(middle, 1, c.colour)) << describe(pixel(middle));
        tap(emptySpotFor(ed));
        tapObject(ed, c.selected);
        ASSERT_EQ(ed->mSelection.size(), 1u);
        ASSERT_EQ(ed->mSelection.begin()->first, from);
        drawFrame();
        EXPECT_TRUE(near(middle, 1, c.colour)) << describe(pixel(middle));
    }

    // Removing the far ends leaves nothing pointing at them: the fan's drain,
    // the balloon's spout and the spout's converter go; the three draw with
    // their links gone, and the saved level names none of them (not even the
    // converter the spout's file named when it was loaded).
    auto* fan = dynamic_cast<Tarrow::Fan*>(ed->getObjectByName("fan_v"));
    auto* balloon = dynamic_cast<Tarrow::WaterBalloon*>(ed->getObjectByName("balloon_a"));
    ASSERT_TRUE(fan && balloon);
    for (char const* gone : {"drain_a", "spout_a", "converter_a"}) {
        ed->removeObject(ed->getObjectByName(gone));
    }
    EXPECT_EQ(fan->mDrain, nullptr);
    EXPECT_EQ(balloon->mAttachedSpout, nullptr);
    ed->selectObject(nullptr, false);
    for (char const* name : {"fan_v", "balloon_a", "spout_c"}) {
        ed->selectObject(ed->getObjectByName(name), false);
    }
    drawFrame();
    std::string const path = user.path() + "/links_gone.xml";
    bool wroteMetafile = false;
    ASSERT_TRUE(ed->saveLevel(path, wroteMetafile));
    std::string const saved = OstraTest::readWholeFile(path);
    for (char const* key : {"\"ConnectedConverter\"", "\"ConnectedSpout\"", "converter_a", "drain_a", "spout_a\""}) {
        EXPECT_EQ(saved.find(key), std::string::npos) << key;
    }
}

// Two sprites of one picture: "red.png" and "blue.png" side by side.
void writeRedAndBlueSprites(OstraTest::TempDir& dir)
{
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            rgba.insert(rgba.end(), {static_cast<unsigned char>(x < 8 ? 255 : 0), 0,
                                     static_cast<unsigned char>(x < 8 ? 0 : 255), 255});
        }
    }
    ASSERT_TRUE(Platform::writePNG(dir.file("Tarrow/Test/rb.png"), 16, 8, rgba.data()));
    dir.write("Tarrow/Test/rb.xml", "<ImageList imgSize=\"16 8\" file=\"/Tarrow/Test/rb.png\" "
                                    "textureBasePath=\"/Tarrow/Test/\"><Image name=\"red.png\" rect=\"0 0 8 8\"/>"
                                    "<Image name=\"blue.png\" rect=\"8 0 8 8\"/></ImageList>");
    for (char const* colour : {"red", "blue"}) {
        dir.write(std::string("Tarrow/Test/") + colour + ".sprite",
                  std::string("<Sprite><Animation name=\"IDLE\" playbackMode=\"loop\" fps=\"1\" "
                              "textureBasePath=\"/Tarrow/Test/\" atlas=\"/Tarrow/Test/rb.xml\"><Frame name=\"") +
                      colour + ".png\"/></Animation></Sprite>");
    }
}

// A definition with one 4 x 4 sprite of that colour on that draw layer, in the
// object's background or foreground part.
std::string oneSprite(char const* colour, char const* layer, bool background)
{
    return std::string("<?xml version=\"1.0\"?>\n<InteractiveObject><Shapes><Shape><Point pos=\"-1 -1\"/>"
                       "<Point pos=\"-1 1\"/><Point pos=\"1 1\"/><Point pos=\"1 -1\"/></Shape></Shapes>"
                       "<Sprites><Sprite filename=\"/Tarrow/Test/") +
           colour + ".sprite\" pos=\"0 0\" angle=\"0\" gridSize=\"4 4\" drawLayer=\"" + layer + "\"" +
           (background ? " isBackground=\"true\"" : "") + "/></Sprites></InteractiveObject>\n";
}

// The objects are drawn draw layer by draw layer, and in each layer every
// object's background part before any object's foreground part; so what
// lies on top does not depend on the order of the objects alone.
TEST_F(EditorDraw, LevelEditorDrawsObjectsLayerByLayerBackgroundsFirst)
{
    writeRedAndBlueSprites(dir);
    struct Case {
        char const* where;
        char const *first, *second;  // the objects in level order, drawn at one place
        bool redOnTop;
        char const* what;
    } const cases[] = {
        {"20,14", "fg_red_back", "bg_blue_back", true, "a later background goes under an earlier foreground"},
        {"40,14", "fg_red_front", "fg_blue_back", true, "a later object on a lower layer goes under"},
        {"20,24", "fg_blue_back", "fg_red_back", true, "the later of two foregrounds on one layer is on top"},
        {"40,24", "bg_red_mid", "fg_blue_back", true, "a higher layer's background covers a lower layer's foreground"},
    };
    dir.write("Tarrow/Test/fg_red_back.hs", oneSprite("red", "back", false));
    dir.write("Tarrow/Test/bg_blue_back.hs", oneSprite("blue", "back", true));
    dir.write("Tarrow/Test/fg_red_front.hs", oneSprite("red", "front", false));
    dir.write("Tarrow/Test/fg_blue_back.hs", oneSprite("blue", "back", false));
    dir.write("Tarrow/Test/bg_red_mid.hs", oneSprite("red", "mid", true));
    std::string xml = "<?xml version=\"1.0\"?>\n<Objects>\n";
    int n = 0;
    for (Case const& c : cases) {
        for (char const* file : {c.first, c.second}) {
            xml += "<Object name=\"o" + std::to_string(n++) + "\"><GridLocation value=\"" + c.where +
                   "\"/><Properties><Property name=\"Type\" value=\"thing\"/><Property name=\"Filename\" "
                   "value=\"/Tarrow/Test/" + file + ".hs\"/></Properties></Object>\n";
        }
    }
    xml += "</Objects>\n";
    dir.write("Tarrow/Test/layers.xml", xml);
    Screen_Editor* ed = openLevel("/Tarrow/Test/layers.xml");
    ASSERT_NE(ed, nullptr);
    ASSERT_EQ(ed->mObjects.size(), 2 * (sizeof(cases) / sizeof(cases[0])));
    drawFrame();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        Case const& c = cases[i];
        SCOPED_TRACE(c.what);
        Vector2 const at = screenOf(ed, ed->mObjects[2 * i].object->getWorldPosition());
        Color const seen = pixel(at);
        EXPECT_TRUE(c.redOnTop ? isRed(seen) : seen.B > 150 && seen.R < 90) << describe(seen);
    }
}

// One object's parts, as the palette and the point editor draw it: layer by
// layer, in each its background sprites before its foreground ones.
TEST_F(EditorDraw, PaletteAndObjectEditorDrawAnObjectLayerByLayerBackgroundsFirst)
{
    writeRedAndBlueSprites(dir);
    auto twoSprites = [](char const* blueLayer) {
        return std::string("<?xml version=\"1.0\"?>\n<InteractiveObject><Shapes><Shape><Point pos=\"-1 -1\"/>"
                           "<Point pos=\"-1 1\"/><Point pos=\"1 1\"/><Point pos=\"1 -1\"/></Shape></Shapes>"
                           "<Sprites>"
                           "<Sprite filename=\"/Tarrow/Test/red.sprite\" pos=\"0 0\" angle=\"0\" gridSize=\"4 4\" "
                           "drawLayer=\"back\"/>"
                           "<Sprite filename=\"/Tarrow/Test/blue.sprite\" pos=\"0 0\" angle=\"0\" gridSize=\"4 4\" "
                           "drawLayer=\"") +
               blueLayer + "\" isBackground=\"true\"/></Sprites></InteractiveObject>\n";
    };
    struct Case {
        char const* file;
        bool redOnTop;
        char const* what;
    } const cases[] = {
        {"parts_one_layer.hs", true, "a background sprite goes under a foreground one of its layer"},
        {"parts_two_layers.hs", false, "a background sprite of a higher layer goes over"},
    };
    dir.write("Tarrow/Objects/parts_one_layer.hs", twoSprites("back"));
    dir.write("Tarrow/Objects/parts_two_layers.hs", twoSprites("mid"));
    auto redOrBlue = [](Color const& seen, bool red) { return red ? isRed(seen) : seen.B > 150 && seen.R < 90; };

    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Ostra::PropertyList params;
        params.setValueForKey("Object", Ostra::Property(std::string("/Tarrow/Objects/") + c.file));
        auto* screen = push<Screen_EditorObjectEditor>(Tarrow::ST_EDITOR_OBJECT_EDITOR, params);
        ASSERT_NE(screen, nullptr);
        drawFrame();
        // Off the shape's lines, inside the sprites.
        Vector2 const inside = screenOf(screen, screen->mObject->getWorldPosition() + Vector2(0.4f, 0.4f));
        EXPECT_TRUE(redOrBlue(pixel(inside), c.redOnTop)) << "point editor " << describe(pixel(inside));
        screen->backKeyPressed();
        frames();
        ASSERT_EQ(Ostra::ScreenManager::peekTop(), nullptr);
    }

    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    tapWidget(ed, 10);  // Add
    frames();
    auto* palette = dynamic_cast<Screen_EditorObjectSelect*>(Ostra::ScreenManager::peekTop());
    ASSERT_NE(palette, nullptr);
    answerListing({"/Content/Tarrow/Objects/parts_one_layer.hs", "/Content/Tarrow/Objects/parts_two_layers.hs"});
    drawFrame();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        InteractiveObject* shown = palette->mPaletteObjects.at(std::string("/Tarrow/Objects/") + c.file);
        Vector2 const inside =
            screenOf(shown->getWorldPosition(), palette->mCameraPos, palette->mCameraSize);
        EXPECT_TRUE(redOrBlue(pixel(inside), c.redOnTop)) << "palette " << describe(pixel(inside));
    }
}

// The backdrop picture is one quad centred on the world's origin, as wide as
// the level's bounds and minus their height: under the view's y-up projection
// the picture's first rows (red here) come out along the top edge.
TEST_F(EditorDraw, LevelEditorDrawsTheBackdropMirroredOverTheLevel)
{
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            rgba.insert(rgba.end(), {static_cast<unsigned char>(y < 4 ? 255 : 0), 0,
                                     static_cast<unsigned char>(y < 4 ? 0 : 255), 255});
        }
    }
    ASSERT_TRUE(Platform::writePNG(dir.file("Tarrow/Textures/bg.png"), 8, 8, rgba.data()));
    // The rock the level draws behind its ground would cover it all.
    dir.write("Tarrow/Textures/materials_rock_backdrop.png", "not a picture");
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    drawFrame();
    Ostra::AABB const& bounds = ed->mWorld->mLevelBounds;
    float const half = (bounds.Max.Y - bounds.Min.Y) / 2;
    ASSERT_GT(half - 1, bounds.Max.Y) << "the quad's top edge lies above the level's ground";
    Vector2 const top = screenOf(ed, Vector2(0, half - 1));
    Vector2 const above = screenOf(ed, Vector2(0, half + 1));
    // Half way down the right side of the sample level, where it has no ground.
    Vector2 const lower = screenOf(ed, Vector2(23.2f, -8.0f));
    EXPECT_TRUE(isRed(pixel(top))) << describe(pixel(top));
    EXPECT_TRUE(pixel(lower).B > 150 && pixel(lower).R < 90) << describe(pixel(lower));
    EXPECT_FALSE(near(above, 0, isRed)) << describe(pixel(above));
}

// The palette veils the screen (the level editor below is not drawn while it
// is covered), draws the objects it lists and outlines each in red.
TEST_F(EditorDraw, PaletteVeilsTheViewAndOutlinesItsObjectsInRed)
{
    dir.write("Tarrow/Objects/pal_a.hs", boxOfSize(4, 4));
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    tapWidget(ed, 10);  // Add
    frames();
    auto* palette = dynamic_cast<Screen_EditorObjectSelect*>(Ostra::ScreenManager::peekTop());
    ASSERT_NE(palette, nullptr);
    answerListing({"/Content/Tarrow/Objects/bomb.hs", "/Content/Tarrow/Objects/pal_a.hs"});
    ASSERT_EQ(palette->mPaletteObjects.size(), 2u);
    InteractiveObject* box = palette->mPaletteObjects.at("/Tarrow/Objects/pal_a.hs");
    InteractiveObject* bomb = palette->mPaletteObjects.at("/Tarrow/Objects/bomb.hs");
    auto onView = [&](Vector2 const& world) { return screenOf(world, palette->mCameraPos, palette->mCameraSize); };

    drawFrame(Color(255, 255, 255, 255));
    // (0, 0, 0, 200) over white, nothing of the level below: the same grey
    // over the middle of the level and near the bottom of the view.
    for (Vector2 const& empty : {Vector2(160, 240), Vector2(160, 300), Vector2(40, 420)}) {
        Color const c = pixel(empty);
        EXPECT_NEAR(c.R, 55, 8) << describe(c) << " at " << empty.X << ", " << empty.Y;
        EXPECT_NEAR(c.G, 55, 8) << describe(c);
        EXPECT_NEAR(c.B, 55, 8) << describe(c);
    }
    struct Case {
        InteractiveObject* object;
        char const* what;
    } const cases[] = {{box, "a box without sprites"}, {bomb, "the bomb"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Ostra::AABB const& bounds = c.object->mBounds;
        Vector2 const centre = (bounds.Min + bounds.Max) * 0.5f;
        Vector2 const half = (bounds.Max - bounds.Min) * 0.625f;
        for (Vector2 const& edge : {Vector2(centre.X - half.X, centre.Y), Vector2(centre.X + half.X, centre.Y),
                                    Vector2(centre.X, centre.Y + half.Y), Vector2(centre.X, centre.Y - half.Y)}) {
            EXPECT_TRUE(near(onView(edge), 1, isRed)) << describe(pixel(onView(edge)));
        }
    }
    // The bomb's own picture shows inside its box; the plain box is empty inside.
    auto picturePixels = [&](InteractiveObject* o) {
        Vector2 const a = onView(o->mBounds.Min);
        Vector2 const b = onView(o->mBounds.Max);
        int count = 0;
        for (int y = int(b.Y) + 2; y < int(a.Y) - 2; ++y) {
            for (int x = int(a.X) + 2; x < int(b.X) - 2; ++x) {
                Color const c = pixel(x, y);
                count += std::abs(int(c.R) - 55) + std::abs(int(c.G) - 55) + std::abs(int(c.B) - 55) > 30;
            }
        }
        return count;
    };
    EXPECT_GT(picturePixels(bomb), 10);
    EXPECT_EQ(picturePixels(box), 0);
    // Its Back button is drawn over it all.
    Ostra::Widget* back = widget(palette, 1);
    ASSERT_NE(back, nullptr);
    Vector2 const backMiddle = (back->getAABB().Min + back->getAABB().Max) * 0.5f;
    EXPECT_GT(int(pixel(backMiddle).B), 150) << describe(pixel(backMiddle));
}

// Object mode: the current shape as a closed red polygon, the other shapes in
// grey, the points as grey dots that turn red when selected, the object
// itself unless told not to, and grey bars through the dragged point.
TEST_F(EditorDraw, ObjectEditorDrawsTheShapeClosedTheOthersGreyAndThePoints)
{
    dir.write("Tarrow/Objects/two_shapes.hs", squareAndTriangle());
    Ostra::PropertyList params;
    params.setValueForKey("Object", Ostra::Property("/Tarrow/Objects/two_shapes.hs"));
    auto* screen = push<Screen_EditorObjectEditor>(Tarrow::ST_EDITOR_OBJECT_EDITOR, params);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->mCurrentShape, 0);
    ASSERT_EQ(screen->mPoints->size(), 4u);
    auto at = [&](float x, float y) { return screenOf(screen, Vector2(x, y)); };

    drawFrame(Color(255, 255, 255, 255));
    // (0, 0, 0, 64) over white.
    EXPECT_NEAR(pixel(at(0, 4)).R, 191, 8) << describe(pixel(at(0, 4)));
    struct Case {
        Vector2 world;
        char const* what;
        bool (*test)(Color const&);
    } const cases[] = {
        {{-1, 0}, "an edge of the square", isRed},
        {{0, -1}, "the edge from the last point back to the first", isRed},
        {{3, 0}, "the triangle, not the current shape", isGrey},
        {{4, 0.5f}, "the triangle's closing edge", isGrey},
        {{-1, 1}, "a point, not selected", isGrey},
    };
    for (Case const& c : cases) {
        Vector2 const spot = at(c.world.X, c.world.Y);
        EXPECT_TRUE(near(spot, 1, c.test)) << c.what << " " << describe(pixel(spot));
    }
    EXPECT_FALSE(near(at(3, 0), 1, isRed)) << "only the current shape is red";

    // A tapped point turns red and is drawn larger: radius 3t instead of 2t.
    {
        float const t = screen->mCameraSize.X * 0.005f;
        Vector2 const rim = at(-1 - 1.9f * t, 1 + 1.9f * t);
        EXPECT_FALSE(near(rim, 0, isRed)) << describe(pixel(rim));
        EXPECT_FALSE(near(rim, 0, isGrey)) << describe(pixel(rim));
    }
    tap(screenOfPoint(screen, 1));
    ASSERT_EQ(screen->mSelectedPoints, std::set<int>{1});
    drawFrame(Color(255, 255, 255, 255));
    float const t = screen->mCameraSize.X * 0.005f;
    EXPECT_TRUE(isRed(pixel(at(-1, 1)))) << describe(pixel(at(-1, 1)));
    // Off both edges, outside 2t but inside 3t of the point.
    Vector2 const rim = at(-1 - 1.9f * t, 1 + 1.9f * t);
    EXPECT_TRUE(isRed(pixel(rim))) << describe(pixel(rim));
    EXPECT_TRUE(isGrey(pixel(at(1, 1)))) << describe(pixel(at(1, 1)));

    // While the point is dragged, a grey bar runs through it across the whole view each way.
    Vector2 const from = screenOfPoint(screen, 1);
    drag(from, from + Vector2(0, 30), 3, false);
    ASSERT_EQ(screen->mGesture, 1);
    Vector2 const moved = screenOfPoint(screen, 1);
    drawFrame(Color(255, 255, 255, 255));
    EXPECT_TRUE(near(Vector2(300, moved.Y), 1, isGrey)) << describe(pixel(Vector2(300, moved.Y)));
    EXPECT_TRUE(near(Vector2(moved.X, 380), 1, isGrey)) << describe(pixel(Vector2(moved.X, 380)));
    Ostra::ScreenManager::touchUp(0, normalised(from + Vector2(0, 30)));
    frames();
    ASSERT_EQ(screen->mGesture, 0);
    drawFrame(Color(255, 255, 255, 255));
    EXPECT_FALSE(near(Vector2(300, moved.Y), 1, isGrey)) << "no bars once the finger is up";
}

// The object itself is drawn unless "DrawObject" is 0.
TEST_F(EditorDraw, ObjectEditorDrawsTheObjectUnlessToldNotTo)
{
    struct Case {
        int drawObject;
        bool drawn;
    } const cases[] = {{-1, true}, {1, true}, {0, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.drawObject);
        Ostra::PropertyList params;
        params.setValueForKey("Object", Ostra::Property("/Tarrow/Objects/bomb.hs"));
        if (c.drawObject >= 0) {
            params.setValueForKey("DrawObject", Ostra::Property(c.drawObject));
        }
        auto* screen = push<Screen_EditorObjectEditor>(Tarrow::ST_EDITOR_OBJECT_EDITOR, params);
        ASSERT_NE(screen, nullptr);
        drawFrame(Color(255, 255, 255, 255));
        // Half way between the centre and the nearest shape edge, off the lines.
        Color const middle = pixel(screenOf(screen, screen->mObject->getWorldPosition()) + Vector2(0, 6));
        bool const veilOnly = std::abs(int(middle.R) - 191) < 8 && std::abs(int(middle.G) - 191) < 8 &&
                              std::abs(int(middle.B) - 191) < 8;
        EXPECT_EQ(!veilOnly, c.drawn) << describe(middle);
        screen->backKeyPressed();
        frames();
        ASSERT_EQ(Ostra::ScreenManager::peekTop(), nullptr);
    }
}

// Path mode over the level: ghosts of the object at the path's points in
// yellow (as the level editor's Edit opens it), an open red polyline, or a
// red curve of Bezier segments with grey handles.
TEST_F(EditorDraw, PathEditorDrawsGhostsPolylinesAndCurves)
{
    dir.write("Tarrow/Test/draw.xml", cavernWithLinkAndPath());
    Screen_Editor* ed = openLevel("/Tarrow/Test/draw.xml");
    ASSERT_NE(ed, nullptr);
    Vector2 const open(160, 20);  // over the level's view, clear of every button
    drawFrame(Color(255, 255, 255, 255));
    Color const bare = pixel(open);
    tapObject(ed, "star_a");
    ASSERT_EQ(ed->mSelection.size(), 1u);
    tapWidget(ed, 32);  // Edit: the path, with the object's ghosts
    frames();
    auto* screen = dynamic_cast<Screen_EditorObjectEditor*>(Ostra::ScreenManager::peekTop());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->mPathMode);
    ASSERT_TRUE(screen->mDrawGhosts);
    ASSERT_EQ(screen->mPoints->size(), 2u);
    InteractiveObject* star = screen->mObject;
    ASSERT_NE(star, nullptr);
    ASSERT_FALSE(star->mWorldShapes.empty());
    drawFrame(Color(255, 255, 255, 255));
    // (50, 50, 50, 225) over the level, which is still drawn below.
    Color const veiled = pixel(open);
    EXPECT_NEAR(veiled.R, 50 + bare.R * 30 / 255, 4) << describe(veiled) << " over " << describe(bare);
    EXPECT_NEAR(veiled.G, 50 + bare.G * 30 / 255, 4) << describe(veiled) << " over " << describe(bare);
    EXPECT_NEAR(veiled.B, 50 + bare.B * 30 / 255, 4) << describe(veiled) << " over " << describe(bare);
    auto const& shape = star->mWorldShapes[0];
    ASSERT_GE(shape.size(), 2u);
    for (size_t i = 0; i < screen->mPoints->size(); ++i) {
        SCOPED_TRACE(i);
        Vector2 const move = screen->pointToWorld((*screen->mPoints)[i]) - star->getWorldPosition();
        Vector2 const edge = (shape[0] + shape[1]) * 0.5f + move;
        EXPECT_TRUE(near(screenOf(screen, edge), 1, isYellow)) << describe(pixel(screenOf(screen, edge)));
    }
    // The level editor below draws its level but not its buttons: they are
    // only for the screen on top. (One that no button of the path editor covers.)
    Ostra::Widget* under = nullptr;
    for (int id = 2; id <= 33 && !under; ++id) {
        Ostra::Widget* button = widget(ed, id);
        if (!button || !button->isVisible()) {
            continue;
        }
        Ostra::AABB const box = button->getAABB();
        Vector2 const middle = (box.Min + box.Max) * 0.5f;
        bool covered = false;
        for (int other = 0; other <= 11; ++other) {
            Ostra::Widget* mine = widget(screen, other);
            if (other != 0 && mine && mine->isVisible()) {
                Ostra::AABB const b = mine->getAABB();
                covered = covered || (middle.X >= b.Min.X - 2 && middle.X <= b.Max.X + 2 && middle.Y >= b.Min.Y - 2 &&
                                      middle.Y <= b.Max.Y + 2);
            }
        }
        under = covered ? nullptr : button;
    }
    ASSERT_NE(under, nullptr);
    Vector2 const underMiddle = (under->getAABB().Min + under->getAABB().Max) * 0.5f;
    EXPECT_LT(int(pixel(underMiddle).B), 100) << describe(pixel(underMiddle));
    screen->backKeyPressed();
    frames();
    ASSERT_EQ(Ostra::ScreenManager::peekTop(), ed);
    drawFrame();
    EXPECT_GT(int(pixel(underMiddle).B), 150) << "on top again, the button shows: " << describe(pixel(underMiddle));

    // The lists straight from parameters, in the object's space; each look is
    // a point a + (b - a) f between two of the list's points.
    struct Look {
        size_t a, b;
        float f;
        bool (*test)(Color const&);
        bool expected;
        char const* what;
    };
    struct ListCase {
        char const* what;
        bool curve;
        std::vector<Vector2> points;
        std::vector<Look> looks;
    } const lists[] = {
        {"open polyline", false, {{-8, -4}, {8, -4}, {0, 8}},
         {{0, 1, 0.5f, isRed, true, "first segment"},
          {1, 2, 0.5f, isRed, true, "second segment"},
          {2, 0, 0.5f, isRed, false, "no segment back to the first point"}}},
        {"curve", true, {{-8, -4}, {-8, 8}, {8, 8}, {8, -4}},
         {{0, 1, 0.5f, isGrey, true, "handle from point 0 to 1"},
          {2, 3, 0.5f, isGrey, true, "handle from point 2 to 3"},
          {1, 2, 0.5f, isRed, false, "the curve does not run along its control points"},
          {0, 3, 0.5f, isRed, false, "nor along its chord"}}},
    };
    for (ListCase const& c : lists) {
        SCOPED_TRACE(c.what);
        Ostra::PropertyList params;
        params.setValueForKey("ObjectName", Ostra::Property("star_a"));
        params.setValueForKey("CamPos", Ostra::Property(ed->mCameraPos));
        params.setValueForKey("CamSize", Ostra::Property(ed->mCameraSize));
        params.setValueForKey("PathMode", Ostra::Property(1));
        params.setValueForKey("DrawObject", Ostra::Property(0));
        if (c.curve) {
            params.setValueForKey("PathIsCurve", Ostra::Property(1));
        }
        for (size_t i = 0; i < c.points.size(); ++i) {
            params.setValueForKey("PathPoint" + std::to_string(i), Ostra::Property(c.points[i]));
        }
        auto* path = push<Screen_EditorObjectEditor>(Tarrow::ST_EDITOR_OBJECT_EDITOR, params);
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(path->mPathIsCurve, c.curve);
        drawFrame();
        auto world = [&](size_t i) { return path->pointToWorld((*path->mPoints)[i]); };
        for (Look const& look : c.looks) {
            Vector2 const spot = screenOf(path, world(look.a) + (world(look.b) - world(look.a)) * look.f);
            EXPECT_EQ(near(spot, 1, look.test), look.expected) << look.what << " " << describe(pixel(spot));
        }
        if (c.curve) {
            // Points of the curve itself, at the ends of its nine lines and between them.
            for (float u : {2.0f / 9.0f, 0.5f, 7.0f / 9.0f}) {
                float const v = 1 - u;
                Vector2 const p = world(0) * (v * v * v) + world(1) * (3 * v * v * u) + world(2) * (3 * v * u * u) +
                                  world(3) * (u * u * u);
                EXPECT_TRUE(near(screenOf(path, p), 1, isRed)) << u << " " << describe(pixel(screenOf(path, p)));
            }
        }
        path->backKeyPressed();
        frames();
        ASSERT_EQ(Ostra::ScreenManager::peekTop(), ed);
    }
}

}  // namespace
