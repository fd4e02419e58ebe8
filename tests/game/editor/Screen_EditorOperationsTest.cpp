// Laying track between two ends, and removal while a paste is still loading.
#include "EditorFixture.h"

#include "game/objects/Door.h"
#include "game/objects/Fan.h"
#include "game/objects/FluidConverter.h"
#include "game/objects/Generator.h"
#include "game/objects/Spout.h"
#include "game/objects/WaterBalloon.h"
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

// Short pieces are laid as long as the track's length allows a number of them;
// a piece of no length, or one so short the count has no end, lays nothing.
TEST_F(TrackTest, PiecesTooShortToStepAlongAreRefused)
{
    struct Case {
        float width;              // the piece's sprite, before the editor's cell scale
        Ostra::Vector2 a, b;
        size_t pieces;            // laid between the ends; 0: refused
    } const cases[] = {
        {0.1000001f, {0, -40}, {0, -20}, 0},  // 0.08 long: less than the overlap
        {0.12501f, {0, -40}, {0, -20}, 0},    // 8e-6 long: millions of pieces
        {0.3f, {0, -40}, {0, -39}, 6},        // 0.14 long: seven steps over one unit
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.width);
        writePiece(c.width);
        Screen_Editor* ed = openEditor();
        size_t const before = ed->mObjects.size() + 2;  // the two ends
        Track track;
        std::string const log = OstraTest::captureLog([&] { track = lay(c.a, c.b); });
        EXPECT_EQ(ed->mObjects.size(), before + c.pieces);
        EXPECT_EQ(track.pieces.size(), c.pieces);
        EXPECT_EQ(log.find("no track laid") != std::string::npos, c.pieces == 0) << log;
        ed->update(1.0f / 60.0f, true);
        EXPECT_EQ(ed->mPlacementMode, 0);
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

// The link button on each pair it knows: pressed once it links the pair,
// pressed again it unlinks it; pairs it does not know stay as they are.
TEST_F(EditorFixture, LinkTogglesEachKindOfPairAndRemovalUnlinks)
{
    Screen_Editor* ed = openEditor();
    auto added = [&](std::string const& file, std::string const& name) {
        ed->addObject(file);
        InteractiveObject* made = ed->mObjects.back().object;
        made->setName(name);
        return made;
    };
    auto* conv = dynamic_cast<Tarrow::FluidConverter*>(added("/Tarrow/Objects/fluid_converter.hs", "conv"));
    auto* fan = dynamic_cast<Tarrow::Fan*>(added("/Tarrow/Objects/fan.hs", "fan"));
    auto* plainFan = dynamic_cast<Tarrow::Fan*>(added("/Tarrow/Objects/fan.hs", "plain_fan"));
    auto* balloon = dynamic_cast<Tarrow::WaterBalloon*>(added("/Tarrow/Objects/water_balloon.hs", "balloon"));
    auto* door = dynamic_cast<Tarrow::Door*>(added("/Tarrow/Objects/door.hs", "door"));
    auto* spout = dynamic_cast<Tarrow::Spout*>(object("spout_a"));  // an open spout: receiving
    auto* drain = dynamic_cast<Tarrow::Spout*>(object("drain_a"));  // a linked drain: feeding
    auto* generator = dynamic_cast<Tarrow::Generator*>(object("generator_a"));
    ASSERT_TRUE(conv && fan && plainFan && balloon && door && spout && drain && generator);
    fan->mFanType = Tarrow::Fan::FAN_TYPE_VACUUM;
    ASSERT_TRUE(drain->hasGenerator(generator));  // the sample level links them

    auto linked = [&](char const* pair) -> bool {
        std::string const p = pair;
        if (p == "drain+spout") {
            auto const& links = ed->recordOf(drain)->spoutConnections;
            return links.size() == 1 && links[0].name == "spout_a" && links[0].probability == 1.0f;
        }
        if (p == "drain+fan") return fan->mDrain == drain;
        if (p == "drain+generator") return drain->hasGenerator(generator);
        if (p == "spout+conv") return spout->mFluidConverter == conv;
        if (p == "drain+conv") return drain->mFluidConverter == conv;
        if (p == "spout+balloon") return balloon->mAttachedSpout == spout;
        if (p == "door+generator") return door->hasGenerator(generator);
        if (p == "drain+plain_fan") return plainFan->mDrain == drain;
        if (p == "bomb+star") return false;
        return false;
    };
    struct Case {
        char const* pair;
        InteractiveObject* a;
        InteractiveObject* b;
        bool allowed;
        bool linkedBefore;
    } const cases[] = {
        {"drain+spout", drain, spout, true, false},
        {"drain+fan", drain, fan, true, false},
        {"drain+generator", drain, generator, true, true},
        {"spout+conv", spout, conv, true, false},
        {"drain+conv", drain, conv, true, false},  // toggled once
        {"spout+balloon", spout, balloon, true, false},
        {"door+generator", door, generator, true, false},
        {"drain+plain_fan", drain, plainFan, false, false},  // only a vacuum fan drives a drain
        {"bomb+star", object("bomb_a"), object("star_a"), false, false},
    };
    for (Case const& c : cases) {
        ed->selectObject(nullptr, false);
        ed->selectObject(c.a, false);
        ed->selectObject(c.b, false);
        EXPECT_EQ(ed->linkAllowed(), c.allowed) << c.pair;
        EXPECT_EQ(linked(c.pair), c.linkedBefore) << c.pair;
        ed->_toggleLink();
        EXPECT_EQ(linked(c.pair), c.allowed != c.linkedBefore) << c.pair << ": first press";
        ed->_toggleLink();
        EXPECT_EQ(linked(c.pair), c.linkedBefore) << c.pair << ": second press";
    }

    // A receiving spout taken off a feeding spout with three links leaves two at one half each.
    Screen_Editor::ObjectData* feeder = ed->recordOf(drain);
    feeder->spoutConnections = {{"x", 1.0f / 3}, {"spout_a", 1.0f / 3}, {"y", 1.0f / 3}};
    ed->selectObject(nullptr, false);
    ed->selectObject(drain, false);
    ed->selectObject(spout, false);
    ed->_toggleLink();
    ASSERT_EQ(feeder->spoutConnections.size(), 2u);
    EXPECT_EQ(feeder->spoutConnections[0].name, "x");
    EXPECT_FLOAT_EQ(feeder->spoutConnections[0].probability, 0.5f);
    EXPECT_FLOAT_EQ(feeder->spoutConnections[1].probability, 0.5f);

    // Removing a converter or a generator leaves no object pointing at it.
    spout->mFluidConverter = conv;
    door->addGenerator(generator);
    ed->selectObject(nullptr, false);
    ed->removeObject(conv);
    EXPECT_EQ(spout->mFluidConverter, nullptr);
    ed->removeObject(generator);
    EXPECT_FALSE(drain->hasGenerator(generator));
    EXPECT_TRUE(door->getGenerators().empty());
    EXPECT_EQ(ed->mObjects.size(), ed->mWorld->mObjects.size());
}

// Two fingers turn several selected objects about their centre, each keeping
// its own turn on top; with nothing selected they zoom the view about the
// fingers' midpoint.
TEST_F(EditorFixture, TwoFingersTurnASelectionAboutItsCentreOrZoomTheView)
{
    constexpr float kDegree = 0.017453292f;
    Screen_Editor* ed = openEditor();
    InteractiveObject* bomb = object("bomb_a");
    InteractiveObject* star = object("star_a");
    star->setLocalAngle(10 * kDegree);
    ed->selectObject(bomb, false);
    ed->selectObject(star, false);
    Ostra::Vector2 const b0 = bomb->getWorldPosition();
    Ostra::Vector2 const s0 = star->getWorldPosition();
    Ostra::Vector2 const mean = (b0 + s0) * 0.5f;
    float const bombAngle = bomb->getWorldAngle();
    ed->_toggleSnap();
    // The second finger goes round by 12 degrees clockwise on the screen: -12, snapped to -10.
    Ostra::Vector2 const a(100, 200);
    ed->_canvasTwoFingersMoved(a, a + Ostra::Vector2(100, 0), a,
                               a + Ostra::Vector2(100.0f * std::cos(12 * kDegree), 100.0f * std::sin(12 * kDegree)));
    EXPECT_TRUE(ed->mTwoFingerActive);
    float const turn = -10 * kDegree;
    auto turned = [&](Ostra::Vector2 const& p) {
        Ostra::Vector2 const d = p - mean;
        return mean + Ostra::Vector2(d.X * std::cos(turn) - d.Y * std::sin(turn),
                                     d.X * std::sin(turn) + d.Y * std::cos(turn));
    };
    EXPECT_NEAR(bomb->getWorldPosition().X, turned(b0).X, 1e-3f);
    EXPECT_NEAR(bomb->getWorldPosition().Y, turned(b0).Y, 1e-3f);
    EXPECT_NEAR(star->getWorldPosition().X, turned(s0).X, 1e-3f);
    EXPECT_NEAR(star->getWorldAngle(), 0.0f, 1e-4f);
    EXPECT_NEAR(bomb->getWorldAngle(), bombAngle + turn, 1e-4f);
    // A one-finger move ends the turn.
    ed->_canvasOneFingerMoved(Ostra::Vector2(100, 200), Ostra::Vector2(100, 200));
    EXPECT_FALSE(ed->mTwoFingerActive);

    // Event 30 selects every visible object; hidden ones stay out.
    ed->recordOf(bomb)->visible = false;
    ed->handleEvent(30, Ostra::Widget::WidgetActionRet(), nullptr);
    EXPECT_EQ(ed->mSelection.size(), ed->mObjects.size() - 1);
    EXPECT_EQ(ed->mSelection.count(bomb), 0u);

    ed->selectObject(nullptr, false);
    ed->mCameraPos = Ostra::Vector2(0, 0);
    ed->mCameraSize = Ostra::Vector2(32, 48);
    // Fingers 100 apart spread to 200, their midpoint moving 10 right and 20 down.
    ed->_canvasTwoFingersMoved(Ostra::Vector2(100, 200), Ostra::Vector2(200, 200), Ostra::Vector2(60, 220),
                               Ostra::Vector2(260, 220));
    EXPECT_NEAR(ed->mCameraSize.X, 22.0f, 1e-4f);
    EXPECT_NEAR(ed->mCameraSize.Y, 33.0f, 1e-4f);
    EXPECT_NEAR(ed->mCameraPos.X, -1.0f, 1e-4f);
    EXPECT_NEAR(ed->mCameraPos.Y, 2.0f, 1e-4f);
}

// Pasting two objects: two copies, each (4, -4) from its source, turned as it
// is, with its source's saved properties, and both selected.
TEST_F(EditorFixture, PastingTwoObjectsMakesTwoSelectedCopies)
{
    constexpr float kDegree = 0.017453292f;
    Screen_Editor* ed = openEditor();
    InteractiveObject* bomb = object("bomb_a");
    InteractiveObject* star = object("star_a");
    star->setLocalAngle(20 * kDegree);
    ed->recordOf(bomb)->properties.setValueForKey("BlastRadius", Ostra::Property("9"));
    ed->recordOf(star)->properties.setValueForKey("StarType", Ostra::Property("2"));
    size_t const before = ed->mObjects.size();
    ed->selectObject(nullptr, false);
    ed->selectObject(bomb, false);
    ed->selectObject(star, false);
    ed->_paste();
    ed->update(1.0f / 60.0f, true);
    EXPECT_EQ(ed->mPlacementMode, 0);
    ASSERT_EQ(ed->mObjects.size(), before + 2);
    EXPECT_EQ(ed->mSelection.size(), 2u);
    for (size_t i = before; i < ed->mObjects.size(); ++i) {
        Screen_Editor::ObjectData const& copy = ed->mObjects[i];
        InteractiveObject* source = copy.fileName == ed->recordOf(bomb)->fileName ? bomb : star;
        EXPECT_EQ(ed->mSelection.count(copy.object), 1u) << copy.fileName;
        EXPECT_NEAR(copy.object->getWorldPosition().X, source->getWorldPosition().X + 4.0f, 1e-4f) << copy.fileName;
        EXPECT_NEAR(copy.object->getWorldPosition().Y, source->getWorldPosition().Y - 4.0f, 1e-4f) << copy.fileName;
        EXPECT_NEAR(copy.object->getLocalAngle(), source->getLocalAngle(), 1e-5f) << copy.fileName;
        EXPECT_EQ(copy.properties.stringForKey("BlastRadius"),
                  ed->recordOf(source)->properties.stringForKey("BlastRadius"));
        EXPECT_EQ(copy.properties.stringForKey("StarType"),
                  ed->recordOf(source)->properties.stringForKey("StarType"));
    }
}
