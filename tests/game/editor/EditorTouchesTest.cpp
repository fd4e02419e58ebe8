// The editor screens as a maker's finger reaches them: every touch goes through
// the screen manager to the screen on top, its widget manager and the
// layout's widgets, so a button hidden under the full-screen canvas, or a
// canvas that eats the buttons' taps, shows here.
#include "EditorTouchSupport.h"

#include "game/editor/Screen_EditorObjectEditor.h"
#include "game/editor/Screen_EditorObjectSelect.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"

#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Utilities/Message.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unistd.h>

using EditorTest::boxOfSize;
using EditorTest::EditorTouchFixture;
using Tarrow::InteractiveObject;
using Tarrow::Screen_Editor;
using Tarrow::Screen_EditorObjectEditor;
using Tarrow::Screen_EditorObjectSelect;
using Ostra::Vector2;

namespace {

Ostra::PropertyList objectParameters(std::string const& file)
{
    Ostra::PropertyList list;
    list.setValueForKey("Object", Ostra::Property(file));
    return list;
}

std::string labelText(Ostra::GameScreen* screen, int id)
{
    auto* label = dynamic_cast<Ostra::Widget_Label*>(screen->mWidgetManager->getWidget(id));
    return label ? label->getText() : std::string("<no label>");
}

class ObjectEditorTouches : public EditorTouchFixture {
protected:
    // The screen point of a point of the edited list.
    static Vector2 screenOfPoint(Screen_EditorObjectEditor* screen, size_t index)
    {
        Vector2 const world = screen->pointToWorld((*screen->mPoints)[index]);
        Vector2 const size = Ostra::ScreenCoord::sScreenSize;
        return Vector2((world.X - screen->mCameraPos.X + screen->mCameraSize.X / 2) / screen->mCameraSize.X * size.X,
                       (screen->mCameraPos.Y + screen->mCameraSize.Y / 2 - world.Y) / screen->mCameraSize.Y * size.Y);
    }
    static Screen_EditorObjectEditor* openObject(std::string const& file)
    {
        return push<Screen_EditorObjectEditor>(Tarrow::ST_EDITOR_OBJECT_EDITOR, objectParameters(file));
    }
    static bool objectEditorOpen() { return Ostra::ScreenManager::getScreenWithName(Tarrow::ST_EDITOR_OBJECT_EDITOR); }
};

TEST_F(ObjectEditorTouches, EveryButtonAnswersATap)
{
    Screen_EditorObjectEditor* screen = openObject("/Tarrow/Objects/test_box.hs");
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->mPoints, nullptr);
    ASSERT_EQ(screen->mPoints->size(), 4u);

    // The canvas still takes what no button covers: a tap on a point selects it.
    tap(screenOfPoint(screen, 2));
    EXPECT_EQ(screen->mSelectedPoints, std::set<int>{2});

    tapWidget(screen, 5);  // Insert: the midpoint of points 2 and 3 after 2
    ASSERT_EQ(screen->mPoints->size(), 5u);
    EXPECT_EQ((*screen->mPoints)[3], Vector2(1, 0));
    EXPECT_EQ(screen->mSelectedPoints, std::set<int>{3});

    tapWidget(screen, 7);  // All
    EXPECT_EQ(screen->mSelectedPoints.size(), 5u);
    tapWidget(screen, 7);  // and none
    EXPECT_TRUE(screen->mSelectedPoints.empty());

    tap(screenOfPoint(screen, 3));
    ASSERT_EQ(screen->mSelectedPoints, std::set<int>{3});
    tapWidget(screen, 6);  // Delete
    EXPECT_EQ(screen->mPoints->size(), 4u);
    EXPECT_TRUE(screen->mSelectedPoints.empty());

    tapWidget(screen, 8);  // Snap
    EXPECT_TRUE(screen->mSnap);
    tapWidget(screen, 9);  // Scale
    EXPECT_TRUE(screen->mScaleMode);
    tapWidget(screen, 10);  // Curve
    EXPECT_TRUE(screen->mPathIsCurve);
    tapWidget(screen, 10);
    EXPECT_FALSE(screen->mPathIsCurve);

    tapWidget(screen, 2);  // +Shape
    EXPECT_EQ(screen->mObject->mLocalShapes.size(), 2u);
    EXPECT_EQ(screen->mCurrentShape, 1);
    tapWidget(screen, 4);  // Next, after the last the first
    EXPECT_EQ(screen->mCurrentShape, 0);
    tapWidget(screen, 4);
    EXPECT_EQ(screen->mCurrentShape, 1);
    tapWidget(screen, 3);  // -Shape: the triangle goes, the box is current again
    ASSERT_EQ(screen->mObject->mLocalShapes.size(), 1u);
    EXPECT_EQ(screen->mCurrentShape, 0);
    EXPECT_EQ(screen->mObject->mLocalShapes[0].size(), 4u);

    tapWidget(screen, 11);  // Save
    std::string const saved = user.path() + "/Tarrow/Objects/test_box.hs";
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_NE(OstraTest::readWholeFile(saved).find("<Point pos=\"1.000000 -1.000000\"/>"), std::string::npos);
    EXPECT_EQ(sent(5).size(), 1u);

    tapWidget(screen, 1);  // Back
    EXPECT_FALSE(objectEditorOpen());
}

// Insert and Delete are offered only where they can act: Insert for one
// point (on a curve only at an end), Delete unless it would take every point;
// the shape buttons only while the object has more than one shape.
TEST_F(ObjectEditorTouches, ButtonsAreOfferedOnlyWhereTheyCanAct)
{
    Screen_EditorObjectEditor* screen = openObject("/Tarrow/Objects/test_box.hs");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->mPoints->size(), 4u);
    auto enabled = [&](int id) { return widget(screen, id)->isEnabled(); };
    EXPECT_FALSE(enabled(3));
    EXPECT_FALSE(enabled(4));
    struct Case {
        bool curve;
        std::set<int> selected;
        bool insert, remove;
    } const cases[] = {
        {false, {}, false, false},        {false, {2}, true, true},          {false, {0, 1}, false, true},
        {false, {0, 1, 2, 3}, false, false}, {true, {0}, true, true},       {true, {3}, true, true},
        {true, {1}, false, true},
    };
    for (Case const& c : cases) {
        screen->mPathIsCurve = c.curve;
        screen->mSelectedPoints = c.selected;
        screen->_selectionUpdated();
        EXPECT_EQ(enabled(5), c.insert) << c.curve << " " << c.selected.size();
        EXPECT_EQ(enabled(6), c.remove) << c.curve << " " << c.selected.size();
    }
    screen->mPathIsCurve = false;
    tapWidget(screen, 2);  // a second shape: both shape buttons
    EXPECT_TRUE(enabled(3));
    EXPECT_TRUE(enabled(4));
    tapWidget(screen, 3);
    EXPECT_FALSE(enabled(3));
    EXPECT_FALSE(enabled(4));
    tapWidget(screen, 1);
}

// A save that failed is shown to the maker for a few seconds; one that
// worked says nothing.
TEST_F(ObjectEditorTouches, SaveTellsTheMakerWhenItFailed)
{
    struct Case {
        char const* name;
        bool blockTarget;  // a folder stands where the file goes
        char const* notice;
    } const cases[] = {
        {"saved", false, ""},
        {"not saved", true, "Object not saved"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path const target = user.path() + "/Tarrow/Objects/test_box.hs";
        std::filesystem::remove_all(target);
        if (c.blockTarget) {
            std::filesystem::create_directories(target);
        }
        Screen_EditorObjectEditor* screen = openObject("/Tarrow/Objects/test_box.hs");
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(labelText(screen, Screen_EditorObjectEditor::kNoticeLabel), "");
        tapWidget(screen, 11);
        EXPECT_EQ(labelText(screen, Screen_EditorObjectEditor::kNoticeLabel), c.notice);
        EXPECT_EQ(std::filesystem::is_regular_file(target), !c.blockTarget);
        frames(static_cast<int>(Screen_EditorObjectEditor::kNoticeSeconds * 60.0f) + 2);
        EXPECT_EQ(labelText(screen, Screen_EditorObjectEditor::kNoticeLabel), "");
        tapWidget(screen, 1);
        ASSERT_FALSE(objectEditorOpen());
    }
}

// A user folder given relative to the working folder: everything is made and
// written below it, nothing at the file system's root.
TEST_F(ObjectEditorTouches, SaveWithARelativeUserFolderStaysBelowIt)
{
    std::string const previous = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(user.path().c_str()), 0);
    std::string const relative = "maker-" + std::to_string(::getpid());
    std::filesystem::path const atRoot = "/" + relative;
    ASSERT_FALSE(std::filesystem::exists(atRoot));
    Tarrow::GameSettings::UserStoreBasePath = relative;
    dir.write("Tarrow/Objects/parts/box.hs", EditorTest::boxDefinition("bomb"));

    struct Case {
        char const* file;
        char const* below;  // where it lands below the user's folder
    } const cases[] = {
        {"/Tarrow/Objects/test_box.hs", "Tarrow/Objects/test_box.hs"},
        {"/Tarrow/Objects/parts/box.hs", "Tarrow/Objects/parts/box.hs"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        Screen_EditorObjectEditor* screen = openObject(c.file);
        ASSERT_NE(screen, nullptr);
        tapWidget(screen, 11);
        EXPECT_TRUE(std::filesystem::is_regular_file(user.path() + "/" + relative + "/" + c.below));
        ASSERT_FALSE(sent(5).empty());
        EXPECT_EQ(sent(5).back().stringForKey("src"), relative + "/" + c.below);
        EXPECT_EQ(sent(5).back().stringForKey("dest"), std::string("Content/") + c.below);
        EXPECT_EQ(labelText(screen, Screen_EditorObjectEditor::kNoticeLabel), "");
        tapWidget(screen, 1);
        ASSERT_FALSE(objectEditorOpen());
    }
    bool const strayAtRoot = std::filesystem::exists(atRoot);
    if (strayAtRoot) {
        std::filesystem::remove_all(atRoot);  // made by this test's run, under its own name
    }
    EXPECT_FALSE(strayAtRoot);
    ASSERT_EQ(::chdir(previous.c_str()), 0);
}

// A folder of the user's objects replaced by a link to elsewhere is not
// followed: nothing lands outside the user's folder.
TEST_F(ObjectEditorTouches, SaveDoesNotFollowALinkedFolder)
{
    OstraTest::TempDir elsewhere;
    dir.write("Tarrow/Objects/parts/box.hs", EditorTest::boxDefinition("bomb"));
    std::filesystem::create_directory_symlink(elsewhere.path(), user.path() + "/Tarrow/Objects/parts");
    Screen_EditorObjectEditor* screen = openObject("/Tarrow/Objects/parts/box.hs");
    ASSERT_NE(screen, nullptr);
    tapWidget(screen, 11);
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path() + "/box.hs"));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    EXPECT_TRUE(sent(5).empty());
    EXPECT_EQ(labelText(screen, Screen_EditorObjectEditor::kNoticeLabel), "Object not saved");
}

// ---- the level editor, its palette and its path editor --------------------------------------

class LevelEditorTouches : public EditorTouchFixture {
protected:
    Screen_Editor* openLevel()
    {
        Ostra::PropertyList params;
        params.setValueForKey("Level", Ostra::Property(LevelTest::kSampleImage));
        Screen_Editor* ed = push<Screen_Editor>(Tarrow::ST_EDITOR, params);
        if (ed) {
            EXPECT_TRUE(ed->mLevelLoaded);
        }
        return ed;
    }

    static Vector2 screenOf(Screen_Editor* ed, Vector2 const& world)
    {
        Vector2 const size = Ostra::ScreenCoord::sScreenSize;
        return Vector2((world.X - ed->mCameraPos.X + ed->mCameraSize.X / 2) / ed->mCameraSize.X * size.X,
                       (ed->mCameraPos.Y + ed->mCameraSize.Y / 2 - world.Y) / ed->mCameraSize.Y * size.Y);
    }

    // Taps an object of the level where the maker sees it.
    static void tapObject(Screen_Editor* ed, char const* name)
    {
        InteractiveObject* object = ed->getObjectByName(name);
        ASSERT_NE(object, nullptr) << name;
        Vector2 const at = screenOf(ed, object->getWorldPosition());
        // Between the top bar and the tool panel, where only the canvas is.
        ASSERT_GT(at.Y, 40.0f) << name;
        ASSERT_LT(at.Y, 360.0f) << name;
        ASSERT_GT(at.X, 0.0f) << name;
        ASSERT_LT(at.X, 320.0f) << name;
        tap(at);
    }

    static bool selected(Screen_Editor* ed, char const* name)
    {
        return ed->mSelection.count(ed->getObjectByName(name)) != 0;
    }

    // A point of the canvas over no object.
    static Vector2 emptySpot(Screen_Editor* ed)
    {
        for (float y = 60.0f; y < 340.0f; y += 20.0f) {
            for (float x = 20.0f; x < 300.0f; x += 20.0f) {
                Vector2 const screen(x, y);
                Vector2 const world = ed->screenToWorld(screen);
                bool hit = false;
                for (Screen_Editor::ObjectData const& record : ed->mObjects) {
                    Ostra::AABB const& box = record.object->mBounds;
                    hit = hit || (world.X > box.Min.X - 1 && world.X < box.Max.X + 1 && world.Y > box.Min.Y - 1 &&
                                  world.Y < box.Max.Y + 1);
                }
                if (!hit) {
                    return screen;
                }
            }
        }
        ADD_FAILURE() << "no empty spot on the canvas";
        return Vector2(0, 0);
    }

    static size_t indexOf(Screen_Editor* ed, char const* name)
    {
        for (size_t i = 0; i < ed->mObjects.size(); ++i) {
            if (ed->mObjects[i].object == ed->getObjectByName(name)) {
                return i;
            }
        }
        return ed->mObjects.size();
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

    static Screen_EditorObjectSelect* openPalette(Screen_Editor* ed)
    {
        tapWidget(ed, 10);  // Add
        frames();
        return dynamic_cast<Screen_EditorObjectSelect*>(Ostra::ScreenManager::peekTop());
    }

    static Vector2 paletteScreenOf(Screen_EditorObjectSelect* palette, Vector2 const& world)
    {
        Vector2 const size = Ostra::ScreenCoord::sScreenSize;
        Vector2 const& pos = palette->mCameraPos;
        Vector2 const& view = palette->mCameraSize;
        return Vector2((world.X - pos.X + view.X / 2) / view.X * size.X,
                       (pos.Y + view.Y / 2 - world.Y) / view.Y * size.Y);
    }
};

// The level editor's Save says so in the selection label when the level
// could not be written; one that worked leaves the label as it was.
TEST_F(LevelEditorTouches, SaveTellsTheMakerWhenItFailed)
{
    struct Case {
        char const* name;
        bool blockTarget;  // a folder stands where the level's file goes
        char const* notice;  // null: the label as before
    } const cases[] = {
        {"saved", false, nullptr},
        {"not saved", true, "Level not saved"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path const target = user.path() + "/Tarrow/Levels/sample_cavern.xml";
        std::filesystem::remove_all(target);
        if (c.blockTarget) {
            std::filesystem::create_directories(target / "blocked");
        }
        Screen_Editor* ed = openLevel();
        ASSERT_NE(ed, nullptr);
        std::string const before = labelText(ed, 1000);
        tapWidget(ed, 14);
        EXPECT_EQ(labelText(ed, 1000), c.notice ? std::string(c.notice) : before);
        EXPECT_EQ(std::filesystem::is_regular_file(target), !c.blockTarget);
        std::filesystem::remove_all(target);
    }
}

// The tool panel: a page arrow slides every panel widget by one step in
// 0.15 s, linearly, between pages 0 and 3 and only while the panel rests;
// the arrow that reaches an end fades out and hides, and shows again when
// the panel leaves that end.
TEST_F(LevelEditorTouches, ToolPanelSlidesAPageAStepAndHidesTheArrowAtEachEnd)
{
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    Ostra::Widget* panel = widget(ed, 10);
    Ostra::Widget* up = widget(ed, 3);
    Ostra::Widget* down = widget(ed, 4);
    ASSERT_TRUE(panel && up && down);
    ASSERT_NE(ed->mPanelStep, 0.0f);
    ASSERT_EQ(ed->mPanelPage, 1);
    struct Step {
        int event;
        int page;     // after it
        float steps;  // the panel's move, in steps
        bool upShown, downShown;
    } const steps[] = {
        {4, 0, -1, true, false}, {4, 0, 0, true, false}, {3, 1, 1, true, true}, {3, 2, 1, true, true},
        {3, 3, 1, false, true},  {3, 3, 0, false, true}, {4, 2, -1, true, true},
    };
    Ostra::Widget::WidgetActionRet const none;
    for (Step const& s : steps) {
        SCOPED_TRACE(testing::Message() << "event " << s.event << " to page " << s.page);
        float const y0 = panel->getWorldPosition().Y;
        ed->handleEvent(s.event, none, nullptr);
        ed->update(0.05f, true);
        EXPECT_NEAR(panel->getWorldPosition().Y - y0, s.steps * ed->mPanelStep / 3.0f, 1e-3f);
        if (s.steps != 0.0f) {
            ed->handleEvent(s.event == 3 ? 4 : 3, none, nullptr);  // the panel is still sliding
        }
        for (int i = 0; i < 4; ++i) {
            ed->update(0.05f, true);
        }
        EXPECT_EQ(ed->mPanelPage, s.page);
        EXPECT_NEAR(panel->getWorldPosition().Y - y0, s.steps * ed->mPanelStep, 1e-3f);
        EXPECT_EQ(up->isVisible(), s.upShown);
        EXPECT_EQ(down->isVisible(), s.downShown);
    }
}

// Reload reads the level again in a fresh editor that keeps the view's height
// and folders, centred again; a tilt turns the unstepped world's gravity; a
// level whose hero is the character manager's actor 1000 takes its storyline.
TEST_F(LevelEditorTouches, ReloadOpensTheLevelAgainAndATiltTurnsGravity)
{
    TC::StorylineType const storyline = Tarrow::GameSettings::currentStoryline;
    Tarrow::GameSettings::currentStoryline = static_cast<TC::StorylineType>(0);
    Ostra::PropertyList params;
    params.setValueForKey("Level", Ostra::Property(LevelTest::kSampleImage));
    params.setValueForKey("FolderSize", Ostra::Property(1));
    params.setValueForKey("Folder0", Ostra::Property("w1"));
    Screen_Editor* ed = push<Screen_Editor>(Tarrow::ST_EDITOR, params);
    ASSERT_NE(ed, nullptr);
    ASSERT_TRUE(ed->mWorld && ed->mWorld->mFluids);
    ASSERT_NE(ed->mWorld->mHeroActor, nullptr);
    EXPECT_EQ(static_cast<int>(Tarrow::GameSettings::currentStoryline), 1000);
    Tarrow::GameSettings::currentStoryline = storyline;
    ed->accelerometerChanged(0.25f, 0.5f, 0.75f);
    EXPECT_EQ(ed->mWorld->mFluids->mGravityDirection, Vector2(0.25f, -1.0f));

    ed->mCameraPos = Vector2(5, 6);
    ed->mCameraSize = Vector2(40, 60);
    ed->handleEvent(15, Ostra::Widget::WidgetActionRet(), nullptr);
    frames(2);
    auto* again = dynamic_cast<Screen_Editor*>(Ostra::ScreenManager::peekTop());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, ed);
    EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1);
    EXPECT_TRUE(again->mLevelLoaded);
    EXPECT_EQ(again->mLevelPath, LevelTest::kSampleImage);
    EXPECT_EQ(again->mFolders, std::vector<std::string>{"w1"});
    EXPECT_EQ(again->mCameraPos, Vector2(0, 0));
    EXPECT_FLOAT_EQ(again->mCameraSize.Y, 60.0f);
}

TEST_F(LevelEditorTouches, LinkButtonTogglesTheSwitchsObjects)
{
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    Screen_Editor::ObjectData const* switchRecord = ed->recordOf(ed->getObjectByName("switch_a"));
    ASSERT_NE(switchRecord, nullptr);
    ASSERT_EQ(switchRecord->connectedObjects, std::set<std::string>{"star_a"});

    struct Case {
        char const* other;
        std::set<std::string> afterFirst;
    } const cases[] = {
        {"bomb_a", {"bomb_a", "star_a"}},  // not yet linked: linked
        {"star_a", {}},                    // linked already: unlinked
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.other);
        std::set<std::string> const before = ed->recordOf(ed->getObjectByName("switch_a"))->connectedObjects;
        tap(emptySpot(ed));
        ASSERT_TRUE(ed->mSelection.empty());
        tapObject(ed, "switch_a");
        tapObject(ed, c.other);
        ASSERT_EQ(ed->mSelection.size(), 2u);
        ASSERT_TRUE(widget(ed, 20)->isEnabled());
        tapWidget(ed, 20);
        EXPECT_EQ(ed->recordOf(ed->getObjectByName("switch_a"))->connectedObjects, c.afterFirst);
        tapWidget(ed, 20);  // and back
        EXPECT_EQ(ed->recordOf(ed->getObjectByName("switch_a"))->connectedObjects, before);
    }
}

TEST_F(LevelEditorTouches, DrawOrderButtonsPutTheObjectOnTopOrBelowAll)
{
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    InteractiveObject* bomb = ed->getObjectByName("bomb_a");
    tapObject(ed, "bomb_a");
    ASSERT_TRUE(selected(ed, "bomb_a"));
    ASSERT_TRUE(widget(ed, 13)->isEnabled());
    tapWidget(ed, 13);  // Bottom: drawn first
    EXPECT_EQ(indexOf(ed, "bomb_a"), 0u);
    EXPECT_EQ(ed->mWorld->mObjects.front(), bomb);
    tapWidget(ed, 12);  // Top: drawn last
    EXPECT_EQ(indexOf(ed, "bomb_a"), ed->mObjects.size() - 1);
    EXPECT_EQ(ed->mWorld->mObjects.back(), bomb);

    // With two selected the buttons are off and a tap on them changes nothing.
    tapObject(ed, "switch_a");
    ASSERT_EQ(ed->mSelection.size(), 2u);
    EXPECT_FALSE(widget(ed, 13)->isEnabled());
    tapWidget(ed, 13);
    EXPECT_EQ(indexOf(ed, "bomb_a"), ed->mObjects.size() - 1);
}

TEST_F(LevelEditorTouches, HiddenObjectsAreNeitherPickedNorSelectedByAll)
{
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    size_t const count = ed->mObjects.size();
    tapObject(ed, "bomb_a");
    ASSERT_TRUE(selected(ed, "bomb_a"));
    tapWidget(ed, 23);  // Hide
    EXPECT_FALSE(ed->recordOf(ed->getObjectByName("bomb_a"))->visible);
    EXPECT_TRUE(ed->mSelection.empty());

    tapWidget(ed, 30);  // All: every visible object
    EXPECT_EQ(ed->mSelection.size(), count - 1);
    EXPECT_FALSE(selected(ed, "bomb_a"));
    EXPECT_TRUE(selected(ed, "switch_a"));

    tap(emptySpot(ed));
    ASSERT_TRUE(ed->mSelection.empty());
    tapObject(ed, "bomb_a");  // where the hidden bomb is: nothing
    EXPECT_TRUE(ed->mSelection.empty());

    // Hide with nothing selected shows everything again.
    tapObject(ed, "switch_a");
    tapWidget(ed, 23);
    EXPECT_FALSE(ed->recordOf(ed->getObjectByName("switch_a"))->visible);
    ASSERT_TRUE(ed->mSelection.empty());
    tapWidget(ed, 23);
    for (Screen_Editor::ObjectData const& record : ed->mObjects) {
        EXPECT_TRUE(record.visible) << record.object->getName();
    }
    tapObject(ed, "bomb_a");
    EXPECT_TRUE(selected(ed, "bomb_a"));
}

// The selection's buttons follow how many objects are selected: Track for
// two, Paste for any, Group for two or more, Edit for one, Link for a pair it knows.
TEST_F(LevelEditorTouches, SelectionButtonsFollowTheSelectedCount)
{
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    struct Case {
        std::vector<char const*> selected;
        bool track, paste, group, edit, link;
    } const cases[] = {
        {{}, false, false, false, false, false},
        {{"bomb_a"}, false, true, false, true, false},
        {{"bomb_a", "star_a"}, true, true, true, false, false},
        {{"switch_a", "star_a"}, true, true, true, false, true},
        {{"bomb_a", "star_a", "switch_a"}, false, true, true, false, false},
    };
    for (Case const& c : cases) {
        ed->selectObject(nullptr, false);
        for (char const* name : c.selected) {
            ed->selectObject(ed->getObjectByName(name), false);
        }
        size_t const n = c.selected.size();
        EXPECT_EQ(widget(ed, 31)->isEnabled(), c.track) << n;
        EXPECT_EQ(widget(ed, 21)->isEnabled(), c.paste) << n;
        EXPECT_EQ(widget(ed, 24)->isEnabled(), c.group) << n;
        EXPECT_EQ(widget(ed, 32)->isEnabled(), c.edit) << n;
        EXPECT_EQ(widget(ed, 20)->isEnabled(), c.link) << n;
        // A disabled Group button does nothing when tapped: no group of one
        // or of none is ever made.
        if (!c.group) {
            tapWidget(ed, 24);
            EXPECT_TRUE(ed->mGroups.empty()) << n;
        }
    }
}

TEST_F(LevelEditorTouches, PaletteBackButtonClosesThePalette)
{
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    Screen_EditorObjectSelect* palette = openPalette(ed);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(sent(3).size(), 1u);  // it asked for the listing
    tapWidget(palette, 1);
    EXPECT_EQ(Ostra::ScreenManager::peekTop(), ed);
    EXPECT_EQ(Ostra::ScreenManager::getScreenWithName(Tarrow::ST_EDITOR_OBJECT_SELECT), nullptr);
}

// Rows from the view's upper-left corner, a taller object lowering the row
// from itself on, a wide one starting a new row; a tap picks what it shows.
TEST_F(LevelEditorTouches, PaletteLaysOutRowsAndATapPicksTheObjectShownThere)
{
    dir.write("Tarrow/Objects/pal_a.hs", boxOfSize(2, 2));
    dir.write("Tarrow/Objects/pal_b.hs", boxOfSize(2, 6));
    dir.write("Tarrow/Objects/pal_c.hs", boxOfSize(50, 2));
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    Screen_EditorObjectSelect* palette = openPalette(ed);
    ASSERT_NE(palette, nullptr);
    answerListing({"/Content/Tarrow/Objects/pal_a.hs", "/Content/Tarrow/Objects/pal_b.hs",
                   "/Content/Tarrow/Objects/pal_c.hs"});
    ASSERT_EQ(palette->mPaletteObjects.size(), 3u);

    // The view is 64 units wide and 96 high around (0, 0): its upper-left corner is (-32, 48).
    struct Case {
        char const* file;
        Vector2 min, max;
    } const cases[] = {
        {"/Tarrow/Objects/pal_a.hs", {-28, 38}, {-26, 40}},  // 4 in from the left, top 8 down
        {"/Tarrow/Objects/pal_b.hs", {-22, 34}, {-20, 40}},  // lowered row bottom, not for pal_a
        {"/Tarrow/Objects/pal_c.hs", {-28, 24}, {22, 26}},   // new row: top 4 + 4 below pal_b's bottom
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        Ostra::AABB const& box = palette->mPaletteObjects.at(c.file)->mBounds;
        EXPECT_NEAR(box.Min.X, c.min.X, 1e-4f);
        EXPECT_NEAR(box.Min.Y, c.min.Y, 1e-4f);
        EXPECT_NEAR(box.Max.X, c.max.X, 1e-4f);
        EXPECT_NEAR(box.Max.Y, c.max.Y, 1e-4f);
    }

    // A tap between the objects picks nothing and the palette stays.
    size_t const records = ed->mObjects.size();
    tap(paletteScreenOf(palette, Vector2(-24, 39)));
    EXPECT_EQ(Ostra::ScreenManager::peekTop(), palette);
    EXPECT_EQ(ed->mObjects.size(), records);

    // A tap on pal_b's middle hands pal_b to the level editor and closes the palette.
    tap(paletteScreenOf(palette, Vector2(-21, 37)));
    frames();
    EXPECT_EQ(Ostra::ScreenManager::peekTop(), ed);
    ASSERT_EQ(ed->mObjects.size(), records + 1);
    EXPECT_EQ(ed->mObjects.back().fileName, "/Tarrow/Objects/pal_b.hs");
}

// What the palette asks for and what it leaves out: a definition that hides
// from the palette, an empty listing, other messages; a pick that opens the
// path editor keeps the palette, and leaving it frees what it showed.
TEST_F(LevelEditorTouches, PaletteListsTheObjectFolderAndLeavesOutHiddenDefinitions)
{
    dir.write("Tarrow/Objects/pal_a.hs", boxOfSize(2, 2));
    std::string hidden = boxOfSize(2, 2);
    hidden.replace(hidden.find("<Shapes>"), 0,
                   "<DefaultProperties><Property name=\"IgnoreInEditorObjectSelect\" value=\"1\"/>"
                   "</DefaultProperties>");
    dir.write("Tarrow/Objects/pal_hidden.hs", hidden);
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    Screen_EditorObjectSelect* palette = openPalette(ed);
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(sent(3).size(), 1u);
    EXPECT_EQ(sent(3)[0].stringForKey("dir"), "/Content/Tarrow/Objects");
    EXPECT_EQ(sent(3)[0].stringForKey("extension"), "hs");
    EXPECT_FALSE(palette->messageRx(Ostra::Message(16, 5)));
    answerListing({});
    EXPECT_TRUE(palette->mPaletteObjects.empty());

    // A definition that cannot be read still takes its place, as an empty box.
    answerListing({"/Content/Tarrow/Objects/pal_hidden.hs", "/Content/Tarrow/Objects/pal_gone.hs",
                   "/Content/Tarrow/Objects/pal_a.hs"});
    ASSERT_EQ(palette->mPaletteObjects.size(), 2u);
    ASSERT_EQ(palette->mPaletteObjects.count("/Tarrow/Objects/pal_gone.hs"), 1u);
    Ostra::AABB const& gone = palette->mPaletteObjects.at("/Tarrow/Objects/pal_gone.hs")->mBounds;
    EXPECT_EQ(gone.Min, gone.Max);
    // pal_a follows it on the row, 4 units on.
    InteractiveObject const* shown = palette->mPaletteObjects.at("/Tarrow/Objects/pal_a.hs");
    EXPECT_NEAR(shown->mBounds.Min.X, -24.0f, 1e-4f);
    EXPECT_NEAR(shown->mBounds.Max.Y, 40.0f, 1e-4f);

    size_t const records = ed->mObjects.size();
    palette->mPopAfterPick = false;
    tap(paletteScreenOf(palette, Vector2(-23, 39)));
    frames();
    EXPECT_EQ(ed->mObjects.size(), records + 1);
    EXPECT_EQ(Ostra::ScreenManager::peekTop(), palette) << "the palette stays for the path editor";

    palette->exit();
    EXPECT_TRUE(palette->mPaletteObjects.empty());
}

// A pipe picked on the palette opens its path at once: the palette gives way
// to the path editor, with a short run for a segmented pipe and a curve for a
// smooth one, and the level editor under it follows the path editor's view.
TEST_F(LevelEditorTouches, APipePickedOnThePaletteOpensItsPathAtOnce)
{
    std::string smooth = OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Objects/pipe.hs");
    std::string const segmented = "value=\"segmented\"";
    smooth.replace(smooth.find(segmented), segmented.size(), "value=\"smooth\"");
    dir.write("Tarrow/Objects/smooth_pipe.hs", smooth);
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    struct Case {
        char const* file;
        bool curve;
        std::vector<Vector2> offsets;  // of the path's points from the pipe
    } const cases[] = {
        {"pipe.hs", false, {{-1.5f, 0}, {1.5f, 0}}},
        {"smooth_pipe.hs", true, {{0, 0}, {3, 0}, {5, 3}, {5, 5}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        Screen_EditorObjectSelect* palette = openPalette(ed);
        ASSERT_NE(palette, nullptr);
        answerListing({std::string("/Content/Tarrow/Objects/") + c.file});
        ASSERT_EQ(palette->mPaletteObjects.size(), 1u);
        Ostra::AABB const box = palette->mPaletteObjects.begin()->second->mBounds;
        tap(paletteScreenOf(palette, (box.Min + box.Max) * 0.5f));
        frames();
        auto* path = dynamic_cast<Screen_EditorObjectEditor*>(Ostra::ScreenManager::peekTop());
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(Ostra::ScreenManager::getScreenWithName(Tarrow::ST_EDITOR_OBJECT_SELECT), nullptr);
        InteractiveObject* pipe = ed->mObjects.back().object;
        EXPECT_EQ(ed->mObjects.back().fileName, std::string("/Tarrow/Objects/") + c.file);
        EXPECT_EQ(path->mObject, pipe);
        EXPECT_TRUE(path->mPathMode);
        EXPECT_FALSE(path->mDrawObject);
        EXPECT_EQ(path->mPathIsCurve, c.curve);
        ASSERT_NE(path->mPoints, nullptr);
        std::vector<Vector2> const& points = *path->mPoints;
        ASSERT_EQ(points.size(), c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            Vector2 const expected = pipe->getWorldPosition() + c.offsets[i];
            EXPECT_NEAR(points[i].X, expected.X, 1e-4f) << i;
            EXPECT_NEAR(points[i].Y, expected.Y, 1e-4f) << i;
        }
        path->mCameraPos = Vector2(3, 4);
        path->mCameraSize = Vector2(20, 30);
        frames();
        EXPECT_EQ(ed->mCameraPos, Vector2(3, 4));
        EXPECT_EQ(ed->mCameraSize, Vector2(20, 30));
        tapWidget(path, 1);
        frames();
        ASSERT_EQ(Ostra::ScreenManager::peekTop(), ed);
    }
}

TEST_F(LevelEditorTouches, PaletteFlingKeepsScrollingFivePercentSlowerEachFrame)
{
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    Screen_EditorObjectSelect* palette = openPalette(ed);
    ASSERT_NE(palette, nullptr);
    float const start = palette->mCameraPos.Y;

    // The finger goes up 20 points a frame: the view follows, 20 / 480 of its height a frame.
    drag(Vector2(160, 300), Vector2(160, 200), 5);
    float const v0 = palette->mScrollVelocity.Y;
    EXPECT_LT(v0, 0.0f);
    EXPECT_LT(palette->mCameraPos.Y, start);

    float y = palette->mCameraPos.Y;
    float v = v0;
    for (int i = 0; i < 10; ++i) {
        frames();
        y += v;
        v *= 0.95f;
        EXPECT_NEAR(palette->mCameraPos.Y, y, 1e-3f) << "frame " << i;
        EXPECT_NEAR(palette->mScrollVelocity.Y, v, 1e-5f) << "frame " << i;
    }
    // A finger going down stops it.
    Ostra::ScreenManager::touchDown(0, normalised(Vector2(160, 250)));
    EXPECT_EQ(palette->mScrollVelocity, Vector2(0, 0));
    float const stopped = palette->mCameraPos.Y;
    frames(3);
    EXPECT_FLOAT_EQ(palette->mCameraPos.Y, stopped);
    Ostra::ScreenManager::touchUp(0, normalised(Vector2(160, 250)));
    frames();
    EXPECT_EQ(Ostra::ScreenManager::peekTop(), palette);
}

// A moving object's path: the path editor opens over the level and its Back
// button hands the points back.
TEST_F(LevelEditorTouches, PathEditorBackButtonHandsThePathBack)
{
    Screen_Editor* ed = openLevel();
    ASSERT_NE(ed, nullptr);
    InteractiveObject* star = ed->getObjectByName("star_a");
    ASSERT_NE(star, nullptr);
    Ostra::PropertyList list;
    list.setValueForKey("PathMode", Ostra::Property(1));
    list.setValueForKey("ObjectName", Ostra::Property("star_a"));
    list.setValueForKey("PathPoint0", Ostra::Property(Vector2(0, 0)));
    list.setValueForKey("PathPoint1", Ostra::Property(Vector2(4, 0)));
    list.setValueForKey("CamPos", Ostra::Property(ed->mCameraPos));
    list.setValueForKey("CamSize", Ostra::Property(ed->mCameraSize));
    Screen_EditorObjectEditor* path = push<Screen_EditorObjectEditor>(Tarrow::ST_EDITOR_OBJECT_EDITOR, list);
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(path->mPathMode);
    // Path mode keeps only the buttons that edit points.
    for (int id : {2, 3, 4, 11}) {
        EXPECT_FALSE(widget(path, id)->isVisible()) << id;
    }
    tapWidget(path, 1);
    EXPECT_EQ(Ostra::ScreenManager::peekTop(), ed);
    Screen_Editor::ObjectData const* record = ed->recordOf(star);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->path, (std::vector<Vector2>{{0, 0}, {4, 0}}));
}

}  // namespace
