// Laying track between two ends, and removal while a paste is still loading.
#include "EditorFixture.h"

#include "game/world/World.h"

#include "DeferredFileSource.h"
#include "LogCapture.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>

using EditorTest::EditorFixture;
using Tarrow::InteractiveObject;
using Tarrow::Screen_Editor;

namespace {

// Two ends and the track the Track button lays between them.
struct Track {
    InteractiveObject* first = nullptr;
    InteractiveObject* second = nullptr;
    std::vector<InteractiveObject*> pieces;  // in the order they were made
};

class TrackTest : public EditorFixture {
protected:
    // A piece definition whose sprite is `width` long along the track.
    void writePiece(float width)
    {
        std::string definition = EditorTest::boxDefinition("bomb");
        std::string const grid = "gridSize=\"2 2\"";
        definition.replace(definition.find(grid), grid.size(),
                           "gridSize=\"" + std::to_string(width) + " 2\"");
        dir.write("Tarrow/Objects/path_locking_mid.hs", definition);
    }

    // Adds two boxes at `a` and `b` (the second from `secondFile`), selects
    // both and presses Track.
    Track lay(Ostra::Vector2 const& a, Ostra::Vector2 const& b,
              std::string const& secondFile = "/Tarrow/Objects/test_box.hs")
    {
        Screen_Editor* ed = editor.get();
        Track track;
        ed->addObject("/Tarrow/Objects/test_box.hs");
        track.first = ed->mObjects.back().object;
        ed->addObject(secondFile);
        track.second = ed->mObjects.back().object;
        track.first->setLocalPosition(a);
        track.second->setLocalPosition(b);
        ed->selectObject(nullptr, false);
        ed->selectObject(track.first, true);
        ed->selectObject(track.second, true);
        size_t const before = ed->mObjects.size();
        ed->handleEvent(31, Ostra::Widget::WidgetActionRet(), nullptr);
        for (size_t i = before; i < ed->mObjects.size(); ++i) {
            track.pieces.push_back(ed->mObjects[i].object);
        }
        return track;
    }
};

TEST_F(TrackTest, PiecesRunFromOneEndToTheOtherWhateverTheDirection)
{
    writePiece(2.0f);
    struct Case {
        char const* what;
        Ostra::Vector2 a, b;
        Ostra::Vector2 start;  // the end that stays
    } const cases[] = {
        {"horizontal", {-10, -30}, {10, -30}, {-10, -30}},
        {"horizontal, given right to left", {10, -30}, {-10, -30}, {-10, -30}},
        {"vertical, lower end first", {0, -40}, {0, -20}, {0, -40}},
        {"vertical, upper end first", {0, -20}, {0, -40}, {0, -40}},
        {"diagonal up", {-10, -40}, {4, -26}, {-10, -40}},
        {"steep down to the right", {-2, -20}, {2, -40}, {2, -40}},
    };
    for (Case const& c : cases) {
        openEditor();
        Track const track = lay(c.a, c.b);
        InteractiveObject* start = c.start == c.a ? track.first : track.second;
        InteractiveObject* far = start == track.first ? track.second : track.first;
        Ostra::Vector2 const farBefore = c.start == c.a ? c.b : c.a;
        Ostra::Vector2 const d = farBefore - c.start;
        float const h = d.length();
        Ostra::Vector2 const direction = d * (1.0f / h);
        ASSERT_FALSE(track.pieces.empty()) << c.what;
        // A piece's step along the track: its sprite's length less the overlap.
        float const l = track.pieces[0]->getSpriteWorldSizeAt(0).X - 0.1f;
        ASSERT_GT(l, 1.0f) << c.what;

        EXPECT_NEAR(start->getWorldPosition().X, c.start.X, 1e-3f) << c.what;
        EXPECT_NEAR(start->getWorldPosition().Y, c.start.Y, 1e-3f) << c.what;
        // The far end moves along the track to a whole number of pieces, less than half a piece away.
        Ostra::Vector2 const farAfter = far->getWorldPosition();
        EXPECT_LE((farAfter - farBefore).length(), l / 2 + 1e-3f) << c.what;
        float const along = (farAfter - c.start).X * direction.X + (farAfter - c.start).Y * direction.Y;
        EXPECT_NEAR(std::remainder(along, l), 0.0f, 1e-3f) << c.what;
        // Every piece sits on the line between the ends, a piece apart, in order.
        ASSERT_EQ(track.pieces.size(), static_cast<size_t>(std::lround(along / l)) - 1) << c.what;
        for (size_t k = 0; k < track.pieces.size(); ++k) {
            Ostra::Vector2 const expected = c.start + direction * (l * static_cast<float>(k + 1));
            EXPECT_NEAR(track.pieces[k]->getWorldPosition().X, expected.X, 1e-3f) << c.what << " piece " << k;
            EXPECT_NEAR(track.pieces[k]->getWorldPosition().Y, expected.Y, 1e-3f) << c.what << " piece " << k;
        }
        EXPECT_EQ(editor->mPlacementMode == 2 && !editor->mPlacementFinished, false) << c.what;
    }
}

TEST_F(TrackTest, TheShippedPiecesLayBothKindsOfTrack)
{
    // An end whose file names the smooth kind asks for smooth pieces.
    dir.write("Tarrow/Objects/smooth_end.hs", EditorTest::boxDefinition("bomb"));
    struct Case {
        char const* secondEnd;
        char const* piece;
    } const cases[] = {
        {"/Tarrow/Objects/test_box.hs", "/Tarrow/Objects/path_locking_mid.hs"},
        {"/Tarrow/Objects/smooth_end.hs", "/Tarrow/Objects/path_smooth_mid.hs"},
    };
    for (Case const& c : cases) {
        Screen_Editor* ed = openEditor();
        Track track;
        std::string const log = OstraTest::captureLog([&] { track = lay({-10, -30}, {7, -30}, c.secondEnd); });
        EXPECT_EQ(log.find("missing content"), std::string::npos) << c.piece << "\n" << log;
        // Pieces two units long (as the level draws them, 1.6) step 1.5 along
        // the 17 units: eleven steps (the far end pulled back by 0.5 to the
        // eleventh), ten pieces between the ends.
        ASSERT_FALSE(track.pieces.empty()) << c.piece;
        float const l = track.pieces[0]->getSpriteWorldSizeAt(0).X - 0.1f;
        EXPECT_NEAR(l, 1.5f, 1e-3f) << c.piece;
        ASSERT_EQ(track.pieces.size(), 10u) << c.piece;
        for (size_t k = 0; k < track.pieces.size(); ++k) {
            Screen_Editor::ObjectData const* record = ed->recordOf(track.pieces[k]);
            ASSERT_NE(record, nullptr) << c.piece;
            EXPECT_EQ(record->fileName, c.piece);
            EXPECT_NEAR(track.pieces[k]->getWorldPosition().X, -10.0f + l * static_cast<float>(k + 1), 1e-3f)
                << c.piece << " piece " << k;
            EXPECT_NEAR(track.pieces[k]->getWorldPosition().Y, -30.0f, 1e-3f) << c.piece << " piece " << k;
        }
        EXPECT_NEAR(track.second->getWorldPosition().X, -10.0f + 11.0f * l, 1e-3f) << c.piece;
        EXPECT_TRUE(ed->mPlacementFinished) << c.piece;
    }
}

TEST_F(TrackTest, PiecesTooShortToStepAlongAreRefused)
{
    for (float width : {0.1000001f, 0.3f}) {
        writePiece(width);
        Screen_Editor* ed = openEditor();
        size_t const before = ed->mObjects.size() + 2;  // the two ends
        std::string const log = OstraTest::captureLog([&] { lay({0, -40}, {0, -20}); });
        EXPECT_EQ(ed->mObjects.size(), before) << width;
        EXPECT_NE(log.find("no track laid"), std::string::npos) << width;
        EXPECT_EQ(ed->mPlacementMode, 0) << width;
    }
}

TEST_F(EditorFixture, RemovingASourceWhileItsPasteLoadsKeepsEachCopyWithItsOwnSource)
{
    Screen_Editor* ed = openEditor();
    // From here on object files arrive later, as from a slow source.
    OstraTest::DeferredFileSource slow(std::string(OSTRA_SOURCE_DIR) + "/Content");
    Ostra::FileManager::getInstancePtr()->addFileHandler(1, &slow);
    InteractiveObject* bomb = object("bomb_a");
    InteractiveObject* star = object("star_a");
    ASSERT_NE(bomb, nullptr);
    ASSERT_NE(star, nullptr);
    ed->recordOf(bomb)->properties.setValueForKey("Marker", Ostra::Property("bomb"));
    ed->recordOf(star)->properties.setValueForKey("Marker", Ostra::Property("star"));
    ed->selectObject(nullptr, false);
    ed->selectObject(bomb, false);
    ed->selectObject(star, false);
    ed->_paste();
    std::vector<Ostra::Vector2> const targets = ed->mPlacementTargets;
    std::vector<std::string> const files = ed->mPasteFiles;
    ASSERT_EQ(targets.size(), 2u);
    ASSERT_EQ(ed->mPasteSources.size(), 2u);
    // The first source goes before its copy arrives; the second stays.
    InteractiveObject* gone = ed->mPasteSources[0];
    std::string const keptMarker = ed->recordOf(ed->mPasteSources[1])->properties.stringForKey("Marker");
    ed->removeObject(gone);
    EXPECT_EQ(ed->mPasteSources.size(), targets.size());
    slow.pumpAll();
    Ostra::FileManager::getInstancePtr()->removeFileHandler(&slow);

    // Each copy sits on its own target, made from its own file; only the kept
    // source's copy carries that source's properties.
    int copies = 0;
    for (Screen_Editor::ObjectData const& record : ed->mObjects) {
        for (size_t i = 0; i < targets.size(); ++i) {
            if ((record.object->getWorldPosition() - targets[i]).length() < 1e-3f) {
                ++copies;
                EXPECT_EQ(record.fileName, files[i]);
                EXPECT_EQ(record.properties.stringForKey("Marker"), i == 1 ? keptMarker : "") << i;
            }
        }
    }
    EXPECT_EQ(copies, 2);
}

}  // namespace
