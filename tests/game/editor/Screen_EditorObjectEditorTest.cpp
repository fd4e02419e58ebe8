#include "EditorFixture.h"

#include "game/editor/Screen_EditorObjectEditor.h"

using EditorTest::EditorFixture;
using Tarrow::Screen_EditorObjectEditor;

namespace {

std::unique_ptr<Screen_EditorObjectEditor> objectMode(std::string const& file)
{
    auto screen = std::make_unique<Screen_EditorObjectEditor>();
    Ostra::PropertyList list;
    list.setValueForKey("Object", Ostra::Property(file));
    screen->loadPropertyList(list);
    return screen;
}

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
    screen->mSelectedPoints = {3};
    screen->insertPoint();  // closed shape: midpoint of the last and the first
    ASSERT_EQ(screen->mPoints->size(), 5u);
    EXPECT_EQ((*screen->mPoints)[4], Ostra::Vector2(0, -1));
    EXPECT_EQ(screen->mSelectedPoints, std::set<int>{4});
    screen->addShape();
    EXPECT_EQ(screen->mObject->mLocalShapes.size(), 2u);

    ASSERT_TRUE(screen->saveAndUpload());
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
    for (char const* file : {"/Tarrow/Objects/../../etc/x.hs", "/etc/passwd", "/Tarrow/Levels/a.hs"}) {
        auto screen = objectMode("/Tarrow/Objects/test_box.hs");
        screen->mObjectFile = file;
        EXPECT_EQ(screen->localObjectPath(), "") << file;
        EXPECT_FALSE(screen->saveAndUpload()) << file;
    }
    EXPECT_TRUE(sent(5).empty());
}

TEST_F(EditorFixture, CurvePathsGrowByWholeSegments)
{
    std::vector<Ostra::Vector2> const four{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    auto end = pathMode(four, true);
    end->mSelectedPoints = {3};
    end->insertPoint();
    ASSERT_EQ(end->mPoints->size(), 7u);
    EXPECT_EQ((*end->mPoints)[6], Ostra::Vector2(18, 6));
    EXPECT_EQ(end->mSelectedPoints, std::set<int>{6});

    auto front = pathMode(four, true);
    front->mSelectedPoints = {0};
    front->insertPoint();
    ASSERT_EQ(front->mPoints->size(), 7u);
    EXPECT_EQ((*front->mPoints)[0], Ostra::Vector2(15, 6));
    EXPECT_EQ((*front->mPoints)[3], Ostra::Vector2(0, 0));

    // Taps select within 50 screen units only; deleting removes the selected points.
    auto line = pathMode(four, false);
    line->mCameraPos = Ostra::Vector2(1.5f, 0.0f);
    line->mCameraSize = Ostra::Vector2(32.0f, 48.0f);
    line->canvasTap(Ostra::Vector2(160.0f + 60.0f, 240.0f - 200.0f));
    EXPECT_TRUE(line->mSelectedPoints.empty());
    Ostra::Vector2 const overPoint2(160.0f + 0.5f / 32.0f * 320.0f, 240.0f);
    line->canvasTap(overPoint2);
    EXPECT_EQ(line->mSelectedPoints, std::set<int>{2});
    line->canvasDrag(Ostra::Vector2(1, 0));  // starts the drag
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
    EXPECT_EQ(screen->mObject, star);
    screen->backKeyPressed();
    Tarrow::Screen_Editor::ObjectData const* record = ed->recordOf(star);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->path, (std::vector<Ostra::Vector2>{{0, 0}, {4, 0}}));
}
