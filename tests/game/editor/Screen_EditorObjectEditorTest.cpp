/*
 * Drives the object editor screen directly, without rendered input: a property list opens it on an
 * object file or on a path, the tests then set its public state and call its button and gesture
 * handlers, and finally they read back points, shapes, camera or saved text. Points, shapes and
 * selection live on the screen, so a selection has to be set before the insert, delete or gesture
 * call that acts on it. Two tests also put the level editor on the screen stack first, because the
 * path editor looks up its object there and hands the path back when the back key is pressed.
 */
#include "EditorFixture.h"

#include "game/editor/Screen_EditorObjectEditor.h"
#include "game/screens/ScreenTypes.h"

#include <cmath>

using EditorTest::EditorFixture;
using Tarrow::Screen_EditorObjectEditor;

namespace {

// Opens the editor on an object definition; the "Object" key alone selects this mode. The caller
// owns the screen, and pointers taken from it, such as mObject, are used only while it is alive.
std::unique_ptr<Screen_EditorObjectEditor> objectMode(std::string const& file)
{
    auto screen = std::make_unique<Screen_EditorObjectEditor>();
    Ostra::PropertyList list;
    list.setValueForKey("Object", Ostra::Property(file));
    screen->loadPropertyList(list);
    return screen;
}

// Opens the editor on a bare list of points. The points travel under numbered keys counting from 0
// (PathPoint0, PathPoint1 and so on), and no object name is given, so these tests work without a
// level editor on the stack.
std::unique_ptr<Screen_EditorObjectEditor> pathMode(std::vector<Ostra::Vector2> const& points, bool curve)
{
    auto screen = std::make_unique<Screen_EditorObjectEditor>();
    Ostra::PropertyList list;
    list.setValueForKey("PathMode", Ostra::Property(1));
    list.setValueForKey("PathIsCurve", Ostra::Property(curve ? 1 : 0));
    for (size_t i = 0; i < points.size(); ++i) {
        list.setValueForKey("PathPoint" + std::to_string(i), Ostra::Property(points[i]));
    }
    screen->loadPropertyList(list);
    return screen;
}

}  // namespace

TEST_F(EditorFixture, ObjectDefinitionSavesAndLoadsBack)
{
    auto screen = objectMode("/Tarrow/Objects/test_box.hs");
    ASSERT_NE(screen->mObject, nullptr);
    ASSERT_EQ(screen->mCurrentShape, 0);
    ASSERT_NE(screen->mPoints, nullptr);
    ASSERT_EQ(screen->mSprites.size(), 1u);
    // Index 3 is the last of the four corners, so the insert has to wrap round to corner 0 for its
    // second neighbour. The new point goes to index 4 and becomes the selection.
    screen->mSelectedPoints = {3};
    screen->insertPoint();  // closed shape: midpoint of the last and the first
    ASSERT_EQ(screen->mPoints->size(), 5u);
    EXPECT_EQ((*screen->mPoints)[4], Ostra::Vector2(0, -1));
    EXPECT_EQ(screen->mSelectedPoints, std::set<int>{4});
    screen->addShape();
    EXPECT_EQ(screen->mObject->mLocalShapes.size(), 2u);

    ASSERT_TRUE(screen->saveAndUpload());
    // One save has two destinations: a file below the user folder and an upload whose path is the
    // same one below Content.
    std::string const local = user.path() + "/Tarrow/Objects/test_box.hs";
    EXPECT_EQ(screen->localObjectPath(), local);
    auto uploads = sent(5);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].stringForKey("dest"), "Content/Tarrow/Objects/test_box.hs");

    // The saved file, served as content, gives the same shapes, sprites and defaults.
    dir.write("Tarrow/Objects/saved_box.hs", OstraTest::readWholeFile(local));
    auto again = objectMode("/Tarrow/Objects/saved_box.hs");
    ASSERT_NE(again->mObject, nullptr);
    EXPECT_EQ(again->mObject->mLocalShapes, screen->mObject->mLocalShapes);
    EXPECT_EQ(again->mSprites, screen->mSprites);
    EXPECT_EQ(again->mObject->mProperties.stringForKey("Type"), "bomb");
    EXPECT_EQ(again->mObject->mProperties.stringForKey("BlastRadius"), "15");
}

TEST_F(EditorFixture, ObjectFilesOutsideTheObjectsFolderAreNotSaved)
{
    // Three ways to be outside the folder: climbing out of it with "..", an unrelated absolute
    // path, and a sibling folder of the same tree.
    for (char const* file : {"/Tarrow/Objects/../../etc/x.hs", "/etc/passwd", "/Tarrow/Levels/a.hs"}) {
        auto screen = objectMode("/Tarrow/Objects/test_box.hs");
        // The screen holds a properly loaded object and only its file name is swapped, so the
        // refusal can come from nothing but the path. An empty local path goes with a failed save,
        // and no upload is sent either.
        screen->mObjectFile = file;
        EXPECT_EQ(screen->localObjectPath(), "") << file;
        EXPECT_FALSE(screen->saveAndUpload()) << file;
    }
    EXPECT_TRUE(sent(5).empty());
}

TEST_F(EditorFixture, CurvePathsGrowByWholeSegments)
{
    // Four points make one curve segment, and a further segment shares its end point with the
    // last, so growth adds three points: 4 becomes 7.
    std::vector<Ostra::Vector2> const four{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    auto end = pathMode(four, true);
    end->mSelectedPoints = {3};
    end->insertPoint();
    ASSERT_EQ(end->mPoints->size(), 7u);
    // The far end of the new segment lies (15, 6) from the old end: (3, 0) becomes (18, 6). The
    // selection moves to the new end, so a repeated insert would continue from there.
    EXPECT_EQ((*end->mPoints)[6], Ostra::Vector2(18, 6));
    EXPECT_EQ(end->mSelectedPoints, std::set<int>{6});

    auto front = pathMode(four, true);
    front->mSelectedPoints = {0};
    front->insertPoint();
    ASSERT_EQ(front->mPoints->size(), 7u);
    // Growing at the front uses the same (15, 6) offset from (0, 0), and the old points shift up
    // by three, which puts the former first point at index 3.
    EXPECT_EQ((*front->mPoints)[0], Ostra::Vector2(15, 6));
    EXPECT_EQ((*front->mPoints)[3], Ostra::Vector2(0, 0));

    // Taps select within 50 screen units only; deleting removes the selected points.
    auto line = pathMode(four, false);
    // With this camera the 320 by 480 screen shows 32 by 48 world units, 10 screen units to one,
    // and the screen centre (160, 240) is world (1.5, 0). The four points therefore sit at x 145,
    // 155, 165 and 175.
    line->mCameraPos = Ostra::Vector2(1.5f, 0.0f);
    line->mCameraSize = Ostra::Vector2(32.0f, 48.0f);
    // The tap is at (220, 40); even the closest point, at (175, 240), is over 200 units away, so
    // nothing is selected.
    line->canvasTap(Ostra::Vector2(160.0f + 60.0f, 240.0f - 200.0f));
    EXPECT_TRUE(line->mSelectedPoints.empty());
    // World x 2 is 0.5 right of the camera, which gives screen x 165. All four points are within
    // 50 units of this tap, so the test also shows that the nearest one wins.
    Ostra::Vector2 const overPoint2(160.0f + 0.5f / 32.0f * 320.0f, 240.0f);
    line->canvasTap(overPoint2);
    EXPECT_EQ(line->mSelectedPoints, std::set<int>{2});
    line->canvasDrag(Ostra::Vector2(1, 0));  // starts the drag
    // Ten screen units are one world unit, and screen y runs down while world y runs up, so (10,
    // -10) takes the point from (2, 0) to (3, 1). Had the starting call moved it too, x would be
    // 3.1.
    line->canvasDrag(Ostra::Vector2(10, -10));
    EXPECT_NEAR((*line->mPoints)[2].X, 3.0f, 1e-4f);
    EXPECT_NEAR((*line->mPoints)[2].Y, 1.0f, 1e-4f);
    line->deletePoints();
    EXPECT_EQ(line->mPoints->size(), 3u);
}

TEST_F(EditorFixture, PathEditorHandsThePathBackToTheLevelEditor)
{
    // The object editor finds the level editor on the screen stack.
    Ostra::PropertyList params;
    params.setValueForKey("Level", Ostra::Property(LevelTest::kSampleImage));
    Ostra::ScreenManager::pushScreen(Tarrow::ST_EDITOR, params);
    // The push has to be committed before the screen can be found by name, and the checks below
    // need its level loaded, so one frame is run first.
    Ostra::ScreenManager::commitScreenChanges();
    Ostra::ScreenManager::update(1.0f / 60.0f);
    auto* ed = dynamic_cast<Tarrow::Screen_Editor*>(Ostra::ScreenManager::getScreenWithName(Tarrow::ST_EDITOR));
    ASSERT_NE(ed, nullptr);
    ASSERT_TRUE(ed->mLevelLoaded);
    EXPECT_TRUE(ed->mLayoutLoaded);
    EXPECT_GT(ed->mPanelStep, 0.0f);  // the panel's pages lie one row apart
    Tarrow::InteractiveObject* star = ed->getObjectByName("star_a");
    Ostra::PropertyList list;
    auto screen = std::make_unique<Screen_EditorObjectEditor>();
    list.setValueForKey("PathMode", Ostra::Property(1));
    list.setValueForKey("ObjectName", Ostra::Property("star_a"));
    list.setValueForKey("PathPoint0", Ostra::Property(Ostra::Vector2(0, 0)));
    list.setValueForKey("PathPoint1", Ostra::Property(Ostra::Vector2(4, 0)));
    screen->loadPropertyList(list);
    // Pointer equality matters: the path editor works on the level's own object, not on a copy.
    EXPECT_EQ(screen->mObject, star);
    screen->backKeyPressed();
    // The path is handed over on the back key, and it is read from the level editor's record of
    // the object, not from the object itself.
    Tarrow::Screen_Editor::ObjectData const* record = ed->recordOf(star);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->path, (std::vector<Ostra::Vector2>{{0, 0}, {4, 0}}));
}

// Insert as the list's length and the selected point's place decide: lines
// take midpoints (pushed aside where a midpoint would sit on a point), curves
// grow by whole segments at an end and a pass in the middle only moves on.
TEST_F(EditorFixture, InsertedPointsFollowTheListsShape)
{
    using V = Ostra::Vector2;
    // The expected values follow from the neighbours. For the second of two points the closing
    // midpoint is (1, 0), pushed by (5, 5) to (6, 5); the lone point (1, 1) goes to (6, 6) by the
    // same push. The curve's appended point is the last one, (3, 0), plus (5, 2).
    struct Case {
        char const* what;
        bool curve;
        std::vector<V> points;
        int selected;
        std::vector<V> after;
        int selectedAfter;
    } const cases[] = {
        {"a lone point", false, {{1, 1}}, 0, {{1, 1}, {6, 6}}, 1},
        {"the second of two", false, {{0, 0}, {2, 0}}, 1, {{0, 0}, {2, 0}, {6, 5}}, 2},
        {"the first of two", false, {{0, 0}, {2, 0}}, 0, {{0, 0}, {1, 0}, {2, 0}}, 1},
        // Passes at 1 and 2 insert nothing; the third reaches the end and appends.
        {"a curve's middle", true, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {8, 2}}, 4},
    };
    for (Case const& c : cases) {
        auto screen = pathMode(c.points, c.curve);
        screen->mSelectedPoints = {c.selected};
        screen->insertPoint();
        EXPECT_EQ(*screen->mPoints, c.after) << c.what;
        EXPECT_EQ(screen->mSelectedPoints, std::set<int>{c.selectedAfter}) << c.what;
    }
}

// Two fingers on selected points scale them about the origin (snapped to the
// step, halves away from zero) or turn them about their centre (snapped to
// five degrees); without a selection they move and zoom the view.
TEST_F(EditorFixture, TwoFingerGesturesScaleTurnPanAndZoom)
{
    using V = Ostra::Vector2;
    // Fixes the camera so that finger distances turn into round world numbers, whatever view the
    // editor opened with.
    auto view = [](Screen_EditorObjectEditor& screen) {
        screen.mCameraPos = V(0, 0);
        screen.mCameraSize = V(32, 48);  // 10 screen units a world unit
    };
    // The fourth point stays unselected, to show that the gesture leaves it alone.
    auto scaled = pathMode({{1, 1}, {2, 3}, {-1, -1}, {7, 7}}, false);
    view(*scaled);
    scaled->mSelectedPoints = {0, 1, 2};
    scaled->mScaleMode = true;
    scaled->mSnap = true;
    scaled->canvasTwoFingers(V(100, 0), V(100, 0));  // starts the gesture, moves nothing
    EXPECT_EQ(scaled->mGesture, 2);
    EXPECT_EQ((*scaled->mPoints)[0], V(1, 1));
    scaled->canvasTwoFingers(V(100, 0), V(150, 0));  // 50 units apart: the scale grows by 0.5
    EXPECT_NEAR(scaled->mScale, 1.5f, 1e-5f);
    // At 1.5 the raw results are (1.5, 1.5), (3, 4.5) and (-1.5, -1.5). Snapping gives (2, 2), (3,
    // 5) and (-2, -2); the negative point tells rounding away from zero apart from rounding up,
    // which would give -1.
    EXPECT_EQ(*scaled->mPoints, (std::vector<V>{{2, 2}, {3, 5}, {-2, -2}, {7, 7}}));
    // Letting go ends the gesture and puts the scale back to 1, so the next gesture starts fresh.
    scaled->canvasRelease();
    EXPECT_EQ(scaled->mGesture, 0);
    EXPECT_EQ(scaled->mScale, 1.0f);

    // Finger vectors are in screen space, where y runs down, so a turn from (100, 0) towards (0,
    // 100) is clockwise and comes out negative in the world. The other vector also has length 100
    // and stands at seven degrees, which snaps to five.
    struct Turn {
        char const* what;
        bool snap;
        V to;        // the second frame's finger vector, from (100, 0)
        float degrees;  // the points' turn, world (y up)
    } const turns[] = {
        {"a quarter", false, {0, 100}, -90.0f},
        {"seven degrees snapped", true, {99.2546f, 12.1869f}, -5.0f},
        {"seven degrees free", false, {99.2546f, 12.1869f}, -7.0f},
    };
    for (Turn const& t : turns) {
        auto turned = pathMode({{1, 0}, {3, 0}, {9, 9}}, false);
        view(*turned);
        turned->mSelectedPoints = {0, 1};
        turned->mSnap = t.snap;
        turned->canvasTwoFingers(V(100, 0), V(100, 0));
        turned->canvasTwoFingers(V(100, 0), t.to);
        float const a = t.degrees * 0.017453292f;
        // The pivot is the mean of the selected points (1, 0) and (3, 0). Point 0 lies at (-1, 0)
        // from it, which turned by a is (-cos a, -sin a); the quarter turn thus ends at (2, 1).
        V const expected(2 - std::cos(a), -std::sin(a));  // point 0 about the pivot (2, 0)
        EXPECT_NEAR((*turned->mPoints)[0].X, expected.X, 1e-3f) << t.what;
        EXPECT_NEAR((*turned->mPoints)[0].Y, expected.Y, 1e-3f) << t.what;
        EXPECT_EQ((*turned->mPoints)[2], V(9, 9)) << t.what;
    }

    auto bare = pathMode({{1, 1}}, false);
    view(*bare);
    // The camera moves against the finger: 30 right is 3 world units left, and 20 up is 2 down.
    // Unlike a drag of selected points, the first call already takes effect.
    bare->canvasDrag(V(30, -20));  // the view follows the finger
    EXPECT_NEAR(bare->mCameraPos.X, -3.0f, 1e-4f);
    EXPECT_NEAR(bare->mCameraPos.Y, -2.0f, 1e-4f);
    // The fingers part by 100 units, which takes 10 off the width of 32. The height keeps the 2 to
    // 3 proportion: 48 * 22 / 32 = 33.
    bare->canvasTwoFingers(V(100, 0), V(200, 0));  // spread: zoom in
    EXPECT_NEAR(bare->mCameraSize.X, 22.0f, 1e-4f);
    EXPECT_NEAR(bare->mCameraSize.Y, 33.0f, 1e-4f);
    EXPECT_EQ((*bare->mPoints)[0], V(1, 1));
}

// What the description file keeps: a definition without shapes opens with no
// list and takes shapes from the button; sprites keep their attributes only;
// a smooth pipe edits its shape as a curve.
TEST_F(EditorFixture, DefinitionsWithoutShapesSpriteChildrenAndSmoothPipes)
{
    dir.write("Tarrow/Objects/no_shapes.hs",
              "<?xml version=\"1.0\"?>\n<InteractiveObject><Sprites>"
              "<Sprite filename=\"/Tarrow/Objects/bomb_sprite.xml\" pos=\"0 0\"><Frame index=\"2\"/></Sprite>"
              "</Sprites><DefaultProperties><Property name=\"PipeType\" value=\"Smooth\"/>"
              "</DefaultProperties></InteractiveObject>\n");
    auto screen = objectMode("/Tarrow/Objects/no_shapes.hs");
    ASSERT_NE(screen->mObject, nullptr);
    EXPECT_EQ(screen->mCurrentShape, -1);
    EXPECT_EQ(screen->mPoints, nullptr);
    // A selection without a list behind it: the handlers called next have to cope with mPoints
    // being null and must not create a shape on the way.
    screen->mSelectedPoints = {0};
    screen->insertPoint();
    screen->deletePoints();
    screen->selectAllOrNone();
    screen->deleteShape();
    screen->nextShape();
    EXPECT_EQ(screen->mObject->mLocalShapes.size(), 0u);
    screen->addShape();
    ASSERT_EQ(screen->mCurrentShape, 0);
    ASSERT_NE(screen->mPoints, nullptr);
    // A new shape starts as this triangle, so there are points to edit at once.
    EXPECT_EQ(*screen->mPoints, (std::vector<Ostra::Vector2>{{0, 2}, {2, -2}, {-2, -2}}));

    std::string const path = user.path() + "/Tarrow/Objects/no_shapes.hs";
    ASSERT_TRUE(screen->_save(path));
    std::string const text = OstraTest::readWholeFile(path);
    // The sprite is written back as a self-closing tag, so its Frame child is gone, and shape
    // points are written with six decimals.
    EXPECT_NE(text.find("<Sprite filename=\"/Tarrow/Objects/bomb_sprite.xml\" pos=\"0 0\"/>"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Frame"), std::string::npos) << text;
    EXPECT_NE(text.find("<Point pos=\"2.000000 -2.000000\"/>"), std::string::npos) << text;

    std::string smooth = EditorTest::boxDefinition("pipe");
    std::string const defaults = "<DefaultProperties>\n";
    // The property goes right behind the opening tag, which relies on boxDefinition containing
    // exactly that line, newline included.
    smooth.insert(smooth.find(defaults) + defaults.size(), "    <Property name=\"PipeType\" value=\"smooth\"/>\n");
    dir.write("Tarrow/Objects/smooth.hs", smooth);
    EXPECT_TRUE(objectMode("/Tarrow/Objects/smooth.hs")->mPathIsCurve);
    EXPECT_FALSE(objectMode("/Tarrow/Objects/test_box.hs")->mPathIsCurve);
}

// The vacuum zone is the object's last shape: deleting a shape before it
// keeps the zone's index on the zone, deleting the zone leaves none.
TEST_F(EditorFixture, DeletingAShapeKeepsTheVacuumZoneOnItsShape)
{
    std::string definition = EditorTest::boxDefinition("fan");
    std::string const defaults = "<DefaultProperties>\n";
    definition.insert(definition.find(defaults) + defaults.size(),
                      "    <Property name=\"VacuumMaxD\" value=\"5\"/>\n");
    dir.write("Tarrow/Objects/vacuum_box.hs", definition);
    // Deleting shape 0 moves the zone from index 1 down to 0; deleting shape 1 removes the zone
    // itself, and -1 stands for none.
    struct Case {
        int deleted;
        int zoneAfter;
    } const cases[] = {{0, 0}, {1, -1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.deleted);
        auto screen = objectMode("/Tarrow/Objects/vacuum_box.hs");
        Tarrow::InteractiveObject* object = screen->mObject;
        ASSERT_EQ(object->mLocalShapes.size(), 2u);
        ASSERT_EQ(object->mVacuumShape, 1);
        // With two shapes, 1 - deleted is the index of the survivor. It is copied before the
        // deletion, because that changes the list it is read from.
        std::vector<Ostra::Vector2> const kept = object->mLocalShapes[1 - c.deleted];
        // The editor opens on shape 0, so one step per index reaches the shape to delete.
        for (int i = 0; i < c.deleted; ++i) {
            screen->nextShape();
        }
        screen->deleteShape();
        ASSERT_EQ(object->mLocalShapes.size(), 1u);
        EXPECT_EQ(object->mLocalShapes[0], kept);
        EXPECT_EQ(object->mVacuumShape, c.zoneAfter);
    }
}

// Leaving the path editor of an object shown unrotated puts its angle back,
// and a re-centred path moves the object to the path's middle.
TEST_F(EditorFixture, PathEditorRecentresThePathAndRestoresTheAngle)
{
    Ostra::PropertyList params;
    params.setValueForKey("Level", Ostra::Property(LevelTest::kSampleImage));
    Ostra::ScreenManager::pushScreen(Tarrow::ST_EDITOR, params);
    Ostra::ScreenManager::commitScreenChanges();
    Ostra::ScreenManager::update(1.0f / 60.0f);
    auto* ed = dynamic_cast<Tarrow::Screen_Editor*>(Ostra::ScreenManager::getScreenWithName(Tarrow::ST_EDITOR));
    ASSERT_NE(ed, nullptr);
    Tarrow::InteractiveObject* star = ed->getObjectByName("star_a");
    ASSERT_NE(star, nullptr);
    // The angle is set before the path editor opens, since that is when the object is turned to 0;
    // position and scale are noted beforehand as well, for the comparison at the end.
    star->setLocalAngle(0.3f);
    Ostra::Vector2 const before = star->getWorldPosition();
    Ostra::Vector2 const scale = star->getWorldScale();

    Ostra::PropertyList list;
    list.setValueForKey("PathMode", Ostra::Property(1));
    list.setValueForKey("ObjectName", Ostra::Property("star_a"));
    list.setValueForKey("PathPoint0", Ostra::Property(Ostra::Vector2(0, 0)));
    list.setValueForKey("PathPoint1", Ostra::Property(Ostra::Vector2(4, 2)));
    // The earlier hand-back test sets neither this switch nor the next, and gets its path back
    // exactly as given.
    list.setValueForKey("RecalculateCenter", Ostra::Property(1));
    list.setValueForKey("PositionOnlyPath", Ostra::Property(1));
    auto screen = std::make_unique<Screen_EditorObjectEditor>();
    screen->loadPropertyList(list);
    EXPECT_FLOAT_EQ(star->getLocalAngle(), 0.0f) << "shown unrotated while the path is edited";
    screen->backKeyPressed();
    EXPECT_FLOAT_EQ(star->getLocalAngle(), 0.3f);
    // The middle of (0, 0) and (4, 2) is (2, 1) in path units, so the object moves by that times
    // its world scale. The shift is not turned by the 0.3 angle, although that angle is back by
    // now.
    EXPECT_NEAR(star->getWorldPosition().X, before.X + 2 * scale.X, 1e-4f);
    EXPECT_NEAR(star->getWorldPosition().Y, before.Y + 1 * scale.Y, 1e-4f);
    Tarrow::Screen_Editor::ObjectData const* record = ed->recordOf(star);
    ASSERT_NE(record, nullptr);
    // The points are now relative to the new centre: (2, 1) is taken off both, so the path keeps
    // its place in the world while the object moves.
    EXPECT_EQ(record->path, (std::vector<Ostra::Vector2>{{-2, -1}, {2, 1}}));
}
