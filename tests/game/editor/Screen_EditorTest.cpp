/*
 * Runs the level editor screen through whole user actions: opening a level, selecting, dragging,
 * turning, grouping, pasting, saving, uploading and test play. The editor keeps one record for
 * each world object in mObjects, in step with mWorld->mObjects, and many checks compare the two
 * lists after an edit. A record holds what the object file said, with links and paths moved out of
 * the plain properties into fields of their own, and saving turns these back into text. Selection
 * feeds the drag, turn, group, paste and delete actions, so tests set it up first. Save tests read
 * the written files back, by text search or through a fresh world and a second editor.
 */
#include "EditorFixture.h"

#include "game/objects/Spout.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"

#include "Ostra/Utilities/StringHelper.h"

#include "LogCapture.h"

#include <cmath>
#include <map>

using EditorTest::EditorFixture;
using Tarrow::InteractiveObject;
using Tarrow::Screen_Editor;

namespace {

// Radians in one degree, pi / 180: the world keeps angles in radians, so 30 * kDegree is about
// 0.5236.
constexpr float kDegree = 0.017453292f;

// Plain copies of the values to compare, so a snapshot stays as it was when its world changes
// later. The save test sets one from the edited world against one from the reloaded world.
struct Snapshot {
    Ostra::Vector2 position;
    float angle;
    int kind;
};

// Keyed by name, so two worlds compare equal whatever order their objects were made in. Objects
// sharing a name would collapse into one entry, the last one winning.
std::map<std::string, Snapshot> snapshot(std::vector<InteractiveObject*> const& objects)
{
    std::map<std::string, Snapshot> out;
    for (InteractiveObject* object : objects) {
        std::string const name = object->getName();
        // Portal doors are left out on both sides of the comparison: the saved file mentions them
        // as link values and not as objects of their own.
        if (Ostra::StringHelper::stringContains(name, "PORTAL_DOOR_")) {
            continue;
        }
        out[name] = Snapshot{object->getWorldPosition(), object->getWorldAngle(), object->mType};
    }
    return out;
}

}  // namespace

TEST_F(EditorFixture, EditorLoadsTheSampleLevelIntoOneRecordPerObject)
{
    Screen_Editor* ed = openEditor();
    ASSERT_TRUE(ed->mLevelLoaded);
    ASSERT_NE(ed->mWorld, nullptr);
    EXPECT_TRUE(ed->mWorld->mEditorMode);
    // Must hold before the loop, which uses the same index in both lists.
    ASSERT_EQ(ed->mObjects.size(), ed->mWorld->mObjects.size());
    for (size_t i = 0; i < ed->mObjects.size(); ++i) {
        EXPECT_EQ(ed->mObjects[i].object, ed->mWorld->mObjects[i]);
        // In the editor each object comes up without a constraint, whatever its file asks for.
        EXPECT_EQ(ed->mObjects[i].object->mConstraintType, InteractiveObject::CONSTRAINT_NONE);
    }
    // The number for the next added object is one past the record count: 12 records give 13.
    // AddedObjectsGetOpenNumberedNamesAndAreSelected builds its expected names on this.
    EXPECT_EQ(ed->mNextObjectNumber, static_cast<int>(ed->mObjects.size()) + 1);
    // Links become records or stay with the objects; none is left among the properties.
    Screen_Editor::ObjectData const* sw = ed->recordOf(object("switch_a"));
    ASSERT_NE(sw, nullptr);
    // The link has moved from the property ConnectedObject0 into the record's set of names.
    // Keeping it in both places would let the two disagree after an edit.
    EXPECT_EQ(sw->connectedObjects, std::set<std::string>{"star_a"});
    EXPECT_FALSE(sw->properties.keyExists("ConnectedObject0"));
    Screen_Editor::ObjectData const* drain = ed->recordOf(object("drain_a"));
    ASSERT_NE(drain, nullptr);
    EXPECT_FALSE(drain->properties.keyExists("ConnectedGenerator0"));
    EXPECT_FALSE(drain->defaultProperties.empty());  // the spout file's defaults arrived
    // With nothing selected the bracket shows how many objects the level has; with a selection it
    // follows the object's name and counts the selected ones.
    EXPECT_EQ(ed->objectLabelText(), "No Selection [" + std::to_string(ed->mObjects.size()) + "]");
}

TEST_F(EditorFixture, ConnectionsPathsAndPathDefaultsAreReadFromTheObjectFile)
{
    // Three spouts cover the forms at once. Spout a links to b without a probability and to c with
    // 0.25, and gives its path as one list. Spout b gives its path as numbered PathPos entries,
    // and c is a bare target.
    dir.write("Tarrow/Test/links.xml", LevelTest::objects(R"(
  <Object name="a"><AbsoluteLocation value="10 -10"/><Properties>
    <Property name="Type" value="spout"/><Property name="Filename" value="/Tarrow/Objects/spout.hs"/>
    <Property name="SpoutType" value="linkeddrain"/>
    <Property name="ConnectedSpout0" value="b"/>
    <Property name="ConnectedSpout1" value="c"/><Property name="ConnectedSpoutProbability1" value="0.25"/>
    <Property name="PathPoints" value="0 0,1 2,3 4"/><Property name="PathEditorDefault" value="1"/>
  </Properties></Object>
  <Object name="b"><AbsoluteLocation value="20 -10"/><Properties>
    <Property name="Type" value="spout"/><Property name="Filename" value="/Tarrow/Objects/spout.hs"/>
    <Property name="PathPos0" value="1 1"/><Property name="PathPos1" value="2 2"/>
  </Properties></Object>
  <Object name="c"><AbsoluteLocation value="30 -10"/><Properties>
    <Property name="Type" value="spout"/><Property name="Filename" value="/Tarrow/Objects/spout.hs"/>
  </Properties></Object>)"));
    Screen_Editor* ed = openEditor("/Tarrow/Test/links.xml");
    ASSERT_TRUE(ed->mLevelLoaded);
    Screen_Editor::ObjectData const* a = ed->recordOf(object("a"));
    ASSERT_NE(a, nullptr);
    // Links keep the order of their numbered keys, so entry 0 is b and entry 1 is c. The size is
    // asserted first because the next lines index into the list.
    ASSERT_EQ(a->spoutConnections.size(), 2u);
    EXPECT_EQ(a->spoutConnections[0].name, "b");
    // No ConnectedSpoutProbability0 is given, so the link to b gets 1.
    EXPECT_FLOAT_EQ(a->spoutConnections[0].probability, 1.0f);
    EXPECT_FLOAT_EQ(a->spoutConnections[1].probability, 0.25f);
    // The record remembers which of the two path forms the file used, so that saving can write the
    // same form again.
    EXPECT_TRUE(a->pathAsPointList);
    EXPECT_TRUE(a->pathEditorDefault);
    ASSERT_EQ(a->path.size(), 3u);
    EXPECT_EQ(a->path[2], Ostra::Vector2(3, 4));
    // Keys taken over by the record's own fields must be gone from properties, or a save could
    // write them a second time with old values.
    for (char const* key : {"ConnectedSpout0", "ConnectedSpoutProbability1", "PathPoints", "PathEditorDefault"}) {
        EXPECT_FALSE(a->properties.keyExists(key)) << key;
    }
    Screen_Editor::ObjectData const* b = ed->recordOf(object("b"));
    ASSERT_NE(b, nullptr);
    // Numbered PathPos entries fill the same path field and leave the list flag off.
    EXPECT_FALSE(b->pathAsPointList);
    EXPECT_EQ(b->path.size(), 2u);

    // Removing a target drops its link and shares the rest evenly.
    ed->removeObject(object("b"));
    EXPECT_EQ(object("b"), nullptr);
    EXPECT_EQ(ed->mObjects.size(), ed->mWorld->mObjects.size());
    // Looked up again, since a pointer taken before the removal need not survive a change to the
    // record list.
    a = ed->recordOf(object("a"));
    ASSERT_EQ(a->spoutConnections.size(), 1u);
    EXPECT_EQ(a->spoutConnections[0].name, "c");
    // The remaining link rises from 0.25 to 1: an even share among one target is the whole.
    EXPECT_FLOAT_EQ(a->spoutConnections[0].probability, 1.0f);
}

TEST_F(EditorFixture, AddedObjectsGetOpenNumberedNamesAndAreSelected)
{
    Screen_Editor* ed = openEditor();
    // Taken before anything is added, because the new names continue from it. With 12 objects the
    // two additions become Bomb13 and Bomb14, though both come from the same file.
    int const count = static_cast<int>(ed->mObjects.size());
    ed->addObject("/Tarrow/Objects/test_box.hs");
    ed->addObject("/Tarrow/Objects/test_box.hs");
    ASSERT_EQ(static_cast<int>(ed->mObjects.size()), count + 2);
    InteractiveObject* first = object("Bomb" + std::to_string(count + 1));
    InteractiveObject* second = object("Bomb" + std::to_string(count + 2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mType, Tarrow::KIND_BOMB);
    // A new object goes to the end of both lists, which keeps their indices paired.
    EXPECT_EQ(ed->mWorld->mObjects.back(), second);
    // Adding an object replaces the selection instead of extending it, so the first box is no
    // longer selected after the second arrives.
    ASSERT_EQ(ed->mSelection.size(), 1u);
    EXPECT_EQ(ed->mSelection.begin()->first, second);
    Screen_Editor::ObjectData const& record = ed->mObjects.back();
    EXPECT_EQ(record.properties.stringForKey("Filename"), "/Tarrow/Objects/test_box.hs");
    EXPECT_EQ(record.properties.stringForKey("BlastRadius"), "15");  // defaults filled in
    EXPECT_EQ(ed->objectLabelText(), std::string(second->getName()) + " [1]");

    // A file that cannot be read brings no object.
    ed->addObject("/Tarrow/Objects/missing.hs");
    // The failed addition leaves no record behind, so the lists do not drift apart.
    EXPECT_EQ(static_cast<int>(ed->mObjects.size()), count + 2);
}

TEST_F(EditorFixture, TapSelectsTheTopObjectAndADragMovesTheSelection)
{
    Screen_Editor* ed = openEditor();
    InteractiveObject* bomb = object("bomb_a");
    ASSERT_NE(bomb, nullptr);
    Ostra::Vector2 const start = bomb->getWorldPosition();
    ed->mCameraPos = start;
    // The tap goes through the screen-to-world path a finger would use, so this covers the hit
    // test as well as the selection.
    ed->_canvasTap(screenOf(start));
    ASSERT_EQ(ed->mSelection.size(), 1u);
    EXPECT_EQ(ed->mSelection.begin()->first, bomb);

    // A drag starts with a finger down on the canvas; the move that follows carries the selection
    // made by the tap.
    ed->_canvasFingerDown(screenOf(start));
    // The object moves by the finger's distance in world units, here 3 to the right and 2 down.
    // Snapping has not been switched on, so the result is not rounded.
    ed->_canvasOneFingerMoved(screenOf(start), screenOf(start + Ostra::Vector2(3.0f, -2.0f)));
    Ostra::Vector2 const moved = bomb->getWorldPosition();
    EXPECT_NEAR(moved.X, start.X + 3.0f, 1e-3f);
    EXPECT_NEAR(moved.Y, start.Y - 2.0f, 1e-3f);

    // A tap on nothing clears the selection; with nothing selected a drag pans.
    ed->_canvasTap(screenOf(start + Ostra::Vector2(200.0f, 200.0f)));
    EXPECT_TRUE(ed->mSelection.empty());
    Ostra::Vector2 const camera = ed->mCameraPos;
    // The finger goes 32 pixels to the right and the camera a tenth of its width to the left,
    // which takes the canvas as 320 pixels wide. Moving the camera against the finger makes the
    // level appear to follow it.
    ed->_canvasOneFingerMoved(Ostra::Vector2(100, 100), Ostra::Vector2(132, 100));
    EXPECT_NEAR(ed->mCameraPos.X, camera.X - ed->mCameraSize.X * 0.1f, 1e-3f);
    // Panning changes the camera alone; the bomb stays where the earlier drag left it.
    EXPECT_EQ(bomb->getWorldPosition(), moved);
}

TEST_F(EditorFixture, SnappedDragPutsTheCentroidOnHalfCells)
{
    Screen_Editor* ed = openEditor();
    InteractiveObject* bomb = object("bomb_a");
    InteractiveObject* star = object("star_a");
    // Selecting adds to what is already selected, so after these two calls both objects take part
    // in the drag.
    ed->selectObject(bomb, true);
    ed->selectObject(star, true);
    ed->_toggleSnap();
    Ostra::Vector2 const finger = ed->screenToWorld(Ostra::Vector2(160, 240));
    ed->_canvasFingerDown(Ostra::Vector2(160, 240));
    // The end point is deliberately uneven, 11.3 right and 6.3 up in pixels, so that a plain
    // unsnapped move would hardly land on the grid by chance.
    ed->_canvasOneFingerMoved(Ostra::Vector2(160, 240), Ostra::Vector2(171.3f, 233.7f));
    (void)finger;
    // Snapping applies to the middle of the selection and not to each object, which keeps the
    // distance between bomb and star. Either one alone may therefore lie off the grid.
    Ostra::Vector2 const centroid = (bomb->getWorldPosition() + star->getWorldPosition()) * 0.5f;
    // std::remainder measures to the nearest multiple of 0.4, on either side. A centroid at 1.1999
    // gives about -0.0001, where fmod would give 0.3999 and fail the check.
    EXPECT_NEAR(std::remainder(centroid.X, 0.4f), 0.0f, 1e-3f);
    EXPECT_NEAR(std::remainder(centroid.Y, 0.4f), 0.0f, 1e-3f);
}

TEST_F(EditorFixture, TwoFingerTurnRotatesTheSelectionSnappedToFiveDegrees)
{
    Screen_Editor* ed = openEditor();
    InteractiveObject* bomb = object("bomb_a");
    ed->selectObject(bomb, true);
    float const startAngle = bomb->getWorldAngle();
    ed->_toggleSnap();
    ed->_canvasFingerDown(Ostra::Vector2(100, 200));
    // Second finger turns by 12 degrees on the screen (y down): clockwise on screen is negative.
    Ostra::Vector2 const a(100, 200);
    Ostra::Vector2 const b(200, 200);
    // The first finger stays put and the second keeps its distance of 100 from it, so the gesture
    // is a pure turn with no pinch or shift in it.
    Ostra::Vector2 const b2 = a + Ostra::Vector2(100.0f * std::cos(12 * kDegree), 100.0f * std::sin(12 * kDegree));
    ed->_canvasTwoFingersMoved(a, b, a, b2);
    float const turned = bomb->getWorldAngle() - startAngle;
    // Snapping rounds the 12 degrees to the nearest step of 5: 12 / 5 is 2.4, so two steps, 10
    // degrees. fabs leaves the direction out of this check.
    EXPECT_NEAR(std::fabs(turned), 10.0f * kDegree, 1e-4f);

    // Delete removes the selection from the level and the lists.
    ed->handleEvent(11, Ostra::Widget::WidgetActionRet(), nullptr);
    EXPECT_EQ(object("bomb_a"), nullptr);
    // The selection has to be emptied too, as it would otherwise keep pointing at a removed
    // object.
    EXPECT_TRUE(ed->mSelection.empty());
    EXPECT_EQ(ed->mObjects.size(), ed->mWorld->mObjects.size());
}

TEST_F(EditorFixture, GroupsToggleAndSelectTogether)
{
    Screen_Editor* ed = openEditor();
    InteractiveObject* bomb = object("bomb_a");
    InteractiveObject* star = object("star_a");
    InteractiveObject* sw = object("switch_a");
    // An empty group, as a group file may hold, counts as all selected: the
    // first press only removes it, the second groups.
    static char const kEmptyGroup[] = "<?xml version=\"1.0\"?><LevelData><Groups><Group/></Groups></LevelData>";
    // The length leaves out the terminating zero that sizeof counts, so the parser sees just the
    // XML text.
    ed->readEditorMetafile(kEmptyGroup, sizeof kEmptyGroup - 1);
    ASSERT_EQ(ed->mGroups.size(), 1u);
    ed->selectObject(bomb, true);
    ed->selectObject(star, true);
    ed->_toggleGroup();
    EXPECT_TRUE(ed->mGroups.empty());
    ed->_toggleGroup();
    ASSERT_EQ(ed->mGroups.size(), 1u);
    EXPECT_EQ(ed->mGroups[0].size(), 2u);
    // A null object clears the selection. The group itself stays, which the next selection shows.
    ed->selectObject(nullptr, false);
    ed->selectObject(bomb, true);
    EXPECT_EQ(ed->mSelection.size(), 2u);  // its mate came along
    // Tapping a selected member again drops its mates but keeps it.
    ed->selectObject(bomb, true);
    EXPECT_EQ(ed->mSelection.size(), 1u);
    // The same selection as a group ungroups; a mixed one regroups.
    ed->selectObject(star, false);
    ed->_toggleGroup();
    EXPECT_TRUE(ed->mGroups.empty());
    // Ungrouping left bomb and star selected, so the switch makes three. No existing group matches
    // that selection, and the toggle builds a new one from it.
    ed->selectObject(sw, false);
    ed->_toggleGroup();
    ASSERT_EQ(ed->mGroups.size(), 1u);
    EXPECT_EQ(ed->mGroups[0].size(), 3u);
    // Deleting members empties and removes the group.
    ed->removeObject(bomb);
    ed->removeObject(star);
    ed->removeObject(sw);
    EXPECT_TRUE(ed->mGroups.empty());
}

// A floater builds its shape from its point masses, made where it was
// created: its copy still lands on its target.
TEST_F(EditorFixture, PasteMakesOffsetCopiesWithTheSourcesProperties)
{
    Screen_Editor* ed = openEditor();
    // Both files run in the same editor, so the second pass starts with the objects of the first
    // still there. Counts are taken anew inside the loop.
    for (char const* file : {"/Tarrow/Objects/test_box.hs", "/Tarrow/Objects/floater.hs"}) {
        SCOPED_TRACE(file);
        ed->addObject(file);
        // Holds the object and not its record: the paste adds to the record list, and a reference
        // into that list could be left dangling.
        InteractiveObject* source = ed->mObjects.back().object;
        // The value is changed in the record, not in the object. Finding 7 on the copy shows that
        // pasting works from the record's edited properties and not from the file's defaults.
        ed->mObjects.back().properties.setValueForKey("BlastRadius", Ostra::Property("7"));
        size_t const before = ed->mObjects.size();
        ed->selectObject(nullptr, false);
        ed->selectObject(source, true);
        ed->_paste();
        ASSERT_EQ(ed->mObjects.size(), before + 1);
        InteractiveObject* copy = ed->mObjects.back().object;
        EXPECT_NEAR(copy->getWorldPosition().X, source->getWorldPosition().X + 4.0f, 1e-4f);
        EXPECT_NEAR(copy->getWorldPosition().Y, source->getWorldPosition().Y - 4.0f, 1e-4f);
        // The position alone would not show a shape left behind at the place of creation, so the
        // centre of the bounds has to shift by the same 4 and -4.
        EXPECT_NEAR(copy->mBounds.getCenter().X, source->mBounds.getCenter().X + 4.0f, 1e-3f);
        EXPECT_NEAR(copy->mBounds.getCenter().Y, source->mBounds.getCenter().Y - 4.0f, 1e-3f);
        EXPECT_EQ(ed->mObjects.back().properties.stringForKey("BlastRadius"), "7");
        EXPECT_EQ(ed->mSelection.count(copy), 1u);
        // Once the copy has arrived, one update is enough for the editor to be out of its placing
        // mode and take normal input.
        ed->update(1.0f / 60.0f, true);
        EXPECT_EQ(ed->mPlacementMode, 0);
    }
}

TEST_F(EditorFixture, PasteOfAnUnreadableFileKeepsTheEditorPlacing)
{
    Screen_Editor* ed = openEditor();
    ed->addObject("/Tarrow/Objects/test_box.hs");
    InteractiveObject* box = ed->mObjects.back().object;
    // Only the record's file name changes, so the box on the canvas stays whole while a paste,
    // which loads by that name, cannot find its file.
    ed->mObjects.back().fileName = "/Tarrow/Objects/gone.hs";
    ed->selectObject(nullptr, false);
    ed->selectObject(box, true);
    size_t const records = ed->mObjects.size();
    std::string const log = OstraTest::captureLog([&] { ed->_paste(); });
    EXPECT_NE(log.find("missing content: object definition '/Tarrow/Objects/gone.hs'"), std::string::npos) << log;
    // No copy arrives, and the canvas waits for it until the editor is reloaded or left.
    EXPECT_EQ(ed->mObjects.size(), records);
    EXPECT_EQ(ed->mPlacementMode, 3);
    ed->update(1.0f / 60.0f, true);
    EXPECT_EQ(ed->mPlacementMode, 3);
    // The box was selected before the paste, yet a tap right on it does not select it now: while
    // the editor is placing, taps do not pick objects.
    ed->_canvasTap(screenOf(box->getWorldPosition()));
    EXPECT_TRUE(ed->mSelection.empty());
}

TEST_F(EditorFixture, SavedLevelLoadsBackIntoANewWorldWithTheSameObjects)
{
    Screen_Editor* ed = openEditor();
    // One object is added, turned and placed, one is moved, one is removed and a group is made, so
    // a single save has to carry each kind of edit.
    ed->addObject("/Tarrow/Objects/test_box.hs");
    InteractiveObject* box = ed->mObjects.back().object;
    box->setLocalPosition(Ostra::Vector2(12.5f, -20.25f));
    box->setLocalAngle(30 * kDegree);
    InteractiveObject* bomb = object("bomb_a");
    bomb->setLocalPosition(bomb->getWorldPosition() + Ostra::Vector2(2, 1));
    ed->removeObject(object("star_a"));
    ed->selectObject(nullptr, false);
    ed->selectObject(box, true);
    ed->selectObject(bomb, true);
    ed->_toggleGroup();
    // Taken after the last edit and before the save, from the world the file is about to describe.
    auto const expected = snapshot(ed->mWorld->mObjects);

    // Puts the target folder in place before the first save into it.
    dir.write("Tarrow/Test/.keep", "");
    std::string const path = dir.file("Tarrow/Test/saved.xml");
    bool wroteMetafile = false;
    ASSERT_TRUE(ed->saveLevel(path, wroteMetafile));
    // The flag tells whether a second file with the editor's own data was written. The group made
    // above goes there, and the editor at the end of the test reads it back.
    EXPECT_TRUE(wroteMetafile);
    std::string const first = OstraTest::readWholeFile(path);
    ASSERT_TRUE(ed->saveLevel(path, wroteMetafile));
    EXPECT_EQ(OstraTest::readWholeFile(path), first);  // saving twice gives the same file
    EXPECT_FALSE(Ostra::FileHelper::fileExists(path + ".tmp"));
    // Both searches must stop at the same place. An object entry would continue after its name
    // with other text than the closing slash, so the first search would stop there and the second
    // one further on.
    EXPECT_EQ(first.find("PORTAL_DOOR_0\""), first.find("PORTAL_DOOR_0\"/>"));  // only as a link value
    EXPECT_EQ(first.find("BlastRadius"), std::string::npos);  // equal to the default: left out

    load("/Tarrow/Test/saved.xml");
    ASSERT_EQ(done.calls, 1);
    auto const loaded = snapshot(world->mObjects);
    // With equal sizes, finding each expected name below also proves that the loaded level has no
    // extra objects.
    ASSERT_EQ(loaded.size(), expected.size());
    for (auto const& entry : expected) {
        auto found = loaded.find(entry.first);
        ASSERT_NE(found, loaded.end()) << entry.first;
        EXPECT_NEAR(found->second.position.X, entry.second.position.X, 1e-3f) << entry.first;
        EXPECT_NEAR(found->second.position.Y, entry.second.position.Y, 1e-3f) << entry.first;
        EXPECT_NEAR(found->second.angle, entry.second.angle, 1e-4f) << entry.first;
        EXPECT_EQ(found->second.kind, entry.second.kind) << entry.first;
    }
    // The links written from the objects come back.
    auto* drain = dynamic_cast<Tarrow::Spout*>(named("drain_a"));
    ASSERT_NE(drain, nullptr);
    EXPECT_EQ(drain->mGenerators.size(), 1u);

    // A new editor over the saved file finds the group again.
    std::unique_ptr<Screen_Editor> again = std::make_unique<Screen_Editor>();
    Ostra::PropertyList list;
    // The editor is opened by the level's image and finds saved.xml and the group data by the same
    // base name, so an image has to exist there. The sample image is copied in before
    // loadPropertyList runs.
    list.setValueForKey("Level", Ostra::Property("/Tarrow/Test/saved.png"));
    dir.write("Tarrow/Test/saved.png", OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content" +
                                                                 LevelTest::kSampleImage));
    again->loadPropertyList(list);
    ASSERT_TRUE(again->mLevelLoaded);
    ASSERT_EQ(again->mGroups.size(), 1u);
    EXPECT_EQ(again->mGroups[0].size(), 2u);
}

TEST_F(EditorFixture, SaveAndUploadWritesIntoTheUserFolderAndAsksForUploads)
{
    Screen_Editor* ed = openEditor();
    // The folder becomes part of each upload's destination, so one folder and two files make two
    // requests.
    ed->mFolders = {"w1"};
    // The group gives the editordata file something to hold, so the save has two files to upload.
    ed->selectObject(object("bomb_a"), true);
    ed->selectObject(object("star_a"), true);
    ed->_toggleGroup();
    ASSERT_TRUE(ed->saveAndUpload());
    std::string const local = user.path() + "/Tarrow/Levels/sample_cavern.xml";
    EXPECT_TRUE(Ostra::FileHelper::fileExists(local));
    EXPECT_TRUE(Ostra::FileHelper::fileExists(user.path() + "/Tarrow/Levels/sample_cavern.editordata"));
    auto const uploads = sent(5);
    // The level comes first and its editor data second. The source is the file in the user folder,
    // while the destination puts the chosen folder between Levels and the file name.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].stringForKey("src"), local);
    EXPECT_EQ(uploads[0].stringForKey("dest"), "Content/Tarrow/Levels/w1/sample_cavern.xml");
    EXPECT_EQ(uploads[1].stringForKey("dest"), "Content/Tarrow/Levels/w1/sample_cavern.editordata");
}

TEST_F(EditorFixture, HostileLevelNamesAndFoldersAreRefused)
{
    Screen_Editor* ed = openEditor();
    // A control character, an empty file name and a backslash. Each must give an empty local path,
    // and with it a save that returns false before any upload is asked for.
    for (char const* level : {"/Tarrow/Levels/bad\nname.png", "/Tarrow/Levels/", "/Tarrow/Levels/a\\b.png"}) {
        ed->mLevelPath = level;
        EXPECT_EQ(ed->localLevelPath(), "") << level;
        EXPECT_FALSE(ed->saveAndUpload()) << level;
    }
    EXPECT_TRUE(sent(5).empty());

    Screen_Editor screen;
    Ostra::PropertyList list;
    list.setValueForKey("Level", Ostra::Property(LevelTest::kSampleImage));
    // FolderSize says how many FolderN keys to read. Bad entries are dropped one by one and the
    // good one is kept, so a single bad folder does not cost the whole list.
    list.setValueForKey("FolderSize", Ostra::Property(4));
    list.setValueForKey("Folder0", Ostra::Property("w1"));
    list.setValueForKey("Folder1", Ostra::Property(".."));
    list.setValueForKey("Folder2", Ostra::Property("a/b"));
    list.setValueForKey("Folder3", Ostra::Property("/etc"));
    screen.loadPropertyList(list);
    EXPECT_EQ(screen.mFolders, std::vector<std::string>{"w1"});
}

TEST_F(EditorFixture, TestPlaySavesAScratchCopyAndPushesTheGameScreen)
{
    Screen_Editor* ed = openEditor();
    size_t const records = ed->mObjects.size();
    // Event 2 starts test play. The level goes to a scratch file in the user folder, so the
    // level's own file is not what the game plays from.
    ed->handleEvent(2, Ostra::Widget::WidgetActionRet(), nullptr);
    EXPECT_TRUE(Ostra::FileHelper::fileExists(user.path() + "/metaTemp.xml"));
    EXPECT_EQ(ed->mObjects.size(), records);
    bool pushed = false;
    // Screen changes are queued, not carried out at once, so the request is looked up in the
    // waiting list. The flag makes the test fail if the loop meets no matching entry.
    for (auto const& op : Ostra::ScreenManager::mPrepList) {
        if (op.operation == Ostra::ScreenManager::SO_PUSH && op.screenName == static_cast<unsigned>(Tarrow::ST_GAME)) {
            pushed = true;
            EXPECT_EQ(op.properties.stringForKey("MetaFile"), user.path() + "/metaTemp.xml");
            // Tells the game screen where it was opened from.
            EXPECT_EQ(op.properties.intForKey("CameFromEditor"), 1);
        }
    }
    EXPECT_TRUE(pushed);
}

TEST_F(EditorFixture, EditedPathComesBackIntoTheRecord)
{
    Screen_Editor* ed = openEditor();
    InteractiveObject* star = object("star_a");
    std::vector<Ostra::Vector2> const path{{0, 0}, {2, 1}, {4, 0}};
    // An edited path goes into the record in the numbered form, with the list flag off.
    ed->overridePointListForObject(star, path);
    Screen_Editor::ObjectData const* record = ed->recordOf(star);
    EXPECT_EQ(record->path, path);
    EXPECT_FALSE(record->pathAsPointList);
    // Gives the first record the other form, so that one save has to write both.
    ed->mObjects[0].pathAsPointList = true;
    ed->mObjects[0].path = path;
    bool meta = false;
    std::string const file = user.path() + "/Tarrow/Levels/paths.xml";
    ASSERT_TRUE(ed->saveLevel(file, meta));
    std::string const text = OstraTest::readWholeFile(file);
    EXPECT_NE(text.find("PathPos2"), std::string::npos);
    // The list form uses a space within a point and a comma between points, just as it is read in,
    // with eight decimals for each number.
    EXPECT_NE(text.find("\"0.00000000 0.00000000,2.00000000 1.00000000,4.00000000 0.00000000\""), std::string::npos);
}
