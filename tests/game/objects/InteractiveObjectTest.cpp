// The base level object: the table of kinds, loading definition files
// (synchronous and deferred, malformed, deleted while loading), the
// default-property query, sprites, drawing and destruction.
#include "game/objects/Collectible.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/world/World.h"

#include "../world/WorldTestSupport.h"
#include "ObjectTestSupport.h"

#include "DeferredFileSource.h"

#include "Ostra/Graphics/SpriteBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Ostra::PropertyList;
using Ostra::Property;
using Ostra::Sprite;
using Ostra::Vector2;
using Tarrow::InteractiveObject;
using ObjectTest::LoadRecord;
using ObjectTest::ProbeObject;

namespace {

// The lookup ignores case, and a name it does not know, the empty one included, comes out as kind
// 1, the plain object. Punctuation still counts: "Mirror_Stopper" is kind 18, while "mirror
// stopper" with a space matches no row and falls back to 1.
TEST(InteractiveObjectKinds, TypeNamesMapToKindsCaseInsensitively)
{
    struct Case {
        char const* type;
        int kind;
    };
    Case const cases[] = {
        {"algaehider", 0}, {"", 1},          {"rock", 1},       {"Bomb", 2},      {"COLLECTIBLE", 3},
        {"door", 4},       {"fan", 5},       {"Floater", 6},    {"fluidconverter", 7}, {"generator", 8},
        {"IcyHot", 9},     {"portal", 10},   {"spout", 11},     {"star", 12},     {"switch", 13},
        {"temperatureball", 14}, {"TemperatureRay", 15}, {"waterballoon", 16}, {"mirror", 17},
        {"Mirror_Stopper", 18}, {"grate", 19}, {"pipe", 20},    {"puffkinvacuum", 21}, {"mirror stopper", 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Tarrow::objectKindFromTypeName(c.type), c.kind);
    }
    // The table is read by using the kind as an index, so each row has to sit at its own number. A
    // row inserted in the middle or moved would give every kind behind it its neighbour's data,
    // and this loop catches that.
    for (int kind = 0; kind < Tarrow::kObjectKindCount; ++kind) {
        EXPECT_EQ(Tarrow::kObjectKinds[kind].kind, kind);
    }
    // Numbers on either side of the table, -1 below it and 22 just past the highest kind listed
    // above, get the plain row instead of a read outside the array.
    EXPECT_EQ(Tarrow::objectKindInfo(-1).kind, Tarrow::KIND_PLAIN);
    EXPECT_EQ(Tarrow::objectKindInfo(22).kind, Tarrow::KIND_PLAIN);
    EXPECT_STREQ(Tarrow::objectKindInfo(Tarrow::KIND_STAR).className, "StarSeed");
    EXPECT_TRUE(Tarrow::objectKindInfo(Tarrow::KIND_COLLECTIBLE).interactive);
    EXPECT_FALSE(Tarrow::objectKindInfo(Tarrow::KIND_COLLECTIBLE).active);
}

// Unlike the type names, ease names are matched with their exact case: "in" gives 1 but "In" gives
// 0. Unknown and empty names share that 0, so a misspelt ease in a definition is not reported as
// an error.
TEST(InteractiveObjectKinds, MoveEaseNames)
{
    EXPECT_EQ(InteractiveObject::strToMoveEase("in"), 1);
    EXPECT_EQ(InteractiveObject::strToMoveEase("out"), 2);
    EXPECT_EQ(InteractiveObject::strToMoveEase("both"), 3);
    EXPECT_EQ(InteractiveObject::strToMoveEase("In"), 0);
    EXPECT_EQ(InteractiveObject::strToMoveEase(""), 0);
}

// The last two constructor arguments are the active flag and then the interactive flag. They are
// given different values here so that swapping them would show.
TEST(InteractiveObjectConstruction, DefaultsAndTransform)
{
    InteractiveObject object(Vector2(3, 4), 0.5f, Vector2(2, 2), false, true);
    EXPECT_EQ(object.mType, Tarrow::KIND_PLAIN);
    EXPECT_FALSE(object.mActive);
    EXPECT_TRUE(object.mInteractive);
    EXPECT_EQ(object.getWorldPosition(), Vector2(3, 4));
    // The last position starts at the construction position rather than at the origin, so a
    // comparison of the two before any step shows no movement.
    EXPECT_EQ(object.mLastPosition, Vector2(3, 4));
    EXPECT_FLOAT_EQ(object.mBaseAngle, 0.5f);
    EXPECT_FLOAT_EQ(object.mMaxDragVelocity, 80.0f);
    EXPECT_FLOAT_EQ(object.getTouchRadiusSlop(), 4.5f);
    EXPECT_EQ(object.mGravityDirection, Vector2(0, -1));
    // In both of these fields -1 stands for none. Zero could not do so for the vacuum shape,
    // because 0 is the index of the first polygon.
    EXPECT_EQ(object.mMotorCommand, -1);
    EXPECT_EQ(object.mVacuumShape, -1);
    EXPECT_TRUE(object.mPulse);
    EXPECT_TRUE(object.mFluidsCollide);
    EXPECT_TRUE(object.handleLostTouch());
    EXPECT_TRUE(object.shouldOccludeVacuums());
    EXPECT_FALSE(object.isLoaded());
}

class InteractiveObjectLoadTest : public ObjectTest::ContentFixture {};

// Follows one full load: the file's defaults are applied, the sprites arrive, the XML hook runs,
// then the instance properties are applied and the object is finished. The hooks write what they
// see into the probe's event list, which turns the order into something that can be compared.
TEST_F(InteractiveObjectLoadTest, LoadsShapesSpritesAndMergesDefaultsWithInstanceProperties)
{
    writeDefinition("/O/rock.hs",
                    "<DefaultProperties><Property name=\"GravityScale\" value=\"2\"/>"
                    "<Property name=\"Draggable\" value=\"1\"/><Property name=\"Colour\" value=\"grey\"/>"
                    "</DefaultProperties>"
                    "<Shapes><Shape><Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/><Point pos=\"1 1\"/>"
                    "<Point pos=\"1 -1\"/></Shape><Shape/></Shapes>"
                    "<Unknown/>"
                    "<Sprites>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"1 2\" angle=\"90\" gridSize=\"4 4\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"2 1\" "
                    "isBackground=\"yes\" drawLayer=\"MID\" visible=\"false\"/>"
                    "</Sprites>");
    ProbeObject object;
    LoadRecord record;
    PropertyList instance;
    // Draggable is 1 in the file and 0 here, so the zero has to count as a real value that
    // overrides the default. GravityScale is left out on purpose of the instance list: its default
    // of 2 has to survive.
    instance.setValueForKey("Draggable", Property(0));
    instance.setValueForKey("Colour", Property("red"));
    object.init("/O/rock.hs", instance, record.callback());

    // Everything loads from folders at once: complete inside init.
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_EQ(record.calls[0].object, &object);
    EXPECT_TRUE(record.calls[0].loaded);
    EXPECT_TRUE(object.isLoaded());
    EXPECT_FALSE(object.mDead);
    EXPECT_EQ(object.mFileName, "/O/rock.hs");

    // Defaults first, instance values win; both reach the kind.
    // (The defaults come before the sprites in this file.)
    std::vector<std::string> const order = {"setProperties:3 sprites=0", "spriteLoaded", "spriteLoaded",
                                            "initFromXML:InteractiveObject", "setProperties:2 sprites=2",
                                            "initFinished"};
    // The number after setProperties is the size of the list passed: three defaults first, then
    // the two instance values. By the second call both sprites exist, so properties that refer to
    // a sprite by index can be resolved there.
    EXPECT_EQ(object.events, order);
    EXPECT_EQ(object.mProperties.stringForKey("Colour"), "red");
    EXPECT_FLOAT_EQ(object.mGravityScale, 2.0f);
    EXPECT_FALSE(object.mDraggable);

    // Two polygons, the second empty but keeping its index.
    ASSERT_EQ(object.mLocalShapes.size(), 2u);
    ASSERT_EQ(object.mWorldShapes.size(), 2u);
    EXPECT_EQ(object.mLocalShapes[0].size(), 4u);
    EXPECT_TRUE(object.mLocalShapes[1].empty());
    // The polygons alone decide the bounds here. The foreground sprite is 4 x 4 around (1, 2) and
    // would push the top edge to 4, yet the box stays at the square's corners, and the empty
    // second polygon adds nothing to it.
    EXPECT_EQ(object.mBounds.Min, Vector2(-1, -1));
    EXPECT_EQ(object.mBounds.Max, Vector2(1, 1));

    // Two independent sprites of one file; grid size over the 16 x 8 frame.
    ASSERT_EQ(object.mForegroundSprites.size(), 1u);
    ASSERT_EQ(object.mBackgroundSprites.size(), 1u);
    Sprite* front = object.mForegroundSprites[0].sprite;
    Sprite* back = object.mBackgroundSprites[0].sprite;
    // Each Sprite element gets its own instance even though both name the same file. Scale,
    // position and visibility are set per element, so a shared instance would take on the values
    // of whichever came last.
    EXPECT_NE(front, back);
    EXPECT_TRUE(object.mForegroundSprites[0].loaded);
    // A sprite without a drawLayer attribute lands on the back layer. The other element shows that
    // "MID" in capitals is accepted, and that "yes" is taken as true for isBackground.
    EXPECT_EQ(object.mForegroundSprites[0].layer, InteractiveObject::DRAW_LAYER_BACK);
    EXPECT_EQ(object.mBackgroundSprites[0].layer, InteractiveObject::DRAW_LAYER_MID);
    // Width and height are divided separately: 4 / 16 gives 0.25 and 4 / 8 gives 0.5, so the frame
    // is stretched to fill the grid size and does not keep its proportions.
    EXPECT_EQ(front->getLocalScale(), Vector2(4.0f / 16.0f, 4.0f / 8.0f));
    EXPECT_EQ(back->getLocalScale(), Vector2(2.0f / 16.0f, 1.0f / 8.0f));
    EXPECT_EQ(front->getLocalPosition(), Vector2(1, 2));
    // Angles in definition files are in degrees and are turned into radians on loading: 90 becomes
    // half of pi.
    EXPECT_NEAR(front->getLocalAngle(), 1.5707963f, 1e-6f);
    EXPECT_TRUE(front->visible);
    EXPECT_FALSE(back->visible);
    EXPECT_EQ(front->getParent(), &object);
    EXPECT_STREQ(front->getName(), "IO_Sprite");
    // The sprite index runs through the background list before the foreground list. Index 0 is
    // therefore the 2 x 1 background sprite here, although it comes second in the file.
    EXPECT_EQ(object.getSpriteWorldSizeAt(0), Vector2(2, 1));  // the background sprite first
}

// Defaults may stand behind the sprites and may be split over several elements. Each element leads
// to its own setProperties call in file order, and the instance list still comes last.
TEST_F(InteractiveObjectLoadTest, DefaultsAfterSpritesStillComeBeforeInstanceProperties)
{
    writeDefinition("/O/late.hs",
                    "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\"/></Sprites>"
                    "<DefaultProperties><Property name=\"GearIndex\" value=\"0\"/></DefaultProperties>"
                    "<DefaultProperties><Property name=\"GearIndex\" value=\"5\"/>"
                    "<Property name=\"Mute\" value=\"1\"/></DefaultProperties>");
    ProbeObject object;
    LoadRecord record;
    PropertyList instance;
    instance.setValueForKey("GearIndex", Property(0));
    object.init("/O/late.hs", instance, record.callback());
    ASSERT_EQ(record.calls.size(), 1u);
    std::vector<std::string> const order = {"spriteLoaded", "setProperties:1 sprites=1", "setProperties:2 sprites=1",
                                            "initFromXML:InteractiveObject", "setProperties:1 sprites=1",
                                            "initFinished"};
    EXPECT_EQ(object.events, order);
    // GearIndex goes from 0 to 5 with the second defaults element and back to 0 with the instance
    // value. Mute is set in the second element alone and nothing overrides it, so it stays on.
    EXPECT_EQ(object.mGearIndex, 0);
    EXPECT_TRUE(object.mMute);
}

// Layer names are matched without regard to case, and an unknown name such as "top" ends up on the
// back layer just like an absent one. The sprites of a second Sprites element are appended after
// those of the first.
TEST_F(InteractiveObjectLoadTest, DrawLayerNamesAndFilesWithoutSprites)
{
    writeDefinition("/O/layers.hs",
                    "<Sprites>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\" drawLayer=\"MID\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\" drawLayer=\"Front\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\" drawLayer=\"back\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\" drawLayer=\"top\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\"/>"
                    "</Sprites>"
                    "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\" "
                    "drawLayer=\"front\"/></Sprites>");
    writeDefinition("/O/bare.hs", "<Shapes><Shape><Point pos=\"0 0\"/></Shape></Shapes>");

    InteractiveObject layered(Vector2(), 0.0f, Vector2(1, 1), true, false);
    LoadRecord record;
    layered.init("/O/layers.hs", PropertyList(), record.callback());
    ASSERT_EQ(record.calls.size(), 1u);  // a second Sprites element is counted too
    std::vector<int> layers;
    for (auto const& info : layered.mForegroundSprites) {
        layers.push_back(info.layer);
    }
    // The numbers are the layer values, 0 for back, 1 for mid and 2 for front, in file order. The
    // final 2 is the sprite from the second element.
    EXPECT_EQ(layers, (std::vector<int>{1, 2, 0, 0, 0, 2}));

    // With no sprites there is no sprite answer that could bring the load to its end, so the
    // definition file itself has to finish it. The record is shared with the object above, which
    // is why two calls are expected.
    InteractiveObject bare(Vector2(), 0.0f, Vector2(1, 1), true, false);
    bare.init("/O/bare.hs", PropertyList(), record.callback());
    ASSERT_EQ(record.calls.size(), 2u);  // no Sprites element: still completes
    EXPECT_TRUE(record.calls[1].loaded);
    EXPECT_EQ(bare.mLocalShapes.size(), 1u);
}

// A path with no file, a wrong root element, text that is not XML, an empty file and a file with
// an entity declaration all end in the same way: one callback with loaded false, and an object
// marked dead that holds no shapes.
TEST_F(InteractiveObjectLoadTest, UnusableFilesAreReportedAsFailedAndTheObjectIsDropped)
{
    // This one is well-formed XML. It is refused for its root element, which has to be
    // InteractiveObject.
    mDir.write("/O/wrongroot.hs", "<Object><Shapes/></Object>");
    mDir.write("/O/garbage.hs", "this is not xml <<<");
    mDir.write("/O/empty.hs", "");
    // The root element is right and the text is well-formed, so the entity declaration in the
    // document type is what makes this file fail.
    mDir.write("/O/entity.hs",
               "<!DOCTYPE InteractiveObject [<!ENTITY a \"aaaaaaaa\">]><InteractiveObject>&a;</InteractiveObject>");
    for (char const* path : {"/O/missing.hs", "/O/wrongroot.hs", "/O/garbage.hs", "/O/empty.hs", "/O/entity.hs"}) {
        SCOPED_TRACE(path);
        ProbeObject object;
        LoadRecord record;
        object.init(path, PropertyList(), record.callback());
        ASSERT_EQ(record.calls.size(), 1u);
        EXPECT_FALSE(record.calls[0].loaded);
        EXPECT_TRUE(object.hasFailedToLoad());
        // A failed load sets the dead flag as well as the failed state. Code that looks just at
        // the flag can then drop the object without knowing about loading.
        EXPECT_TRUE(object.mDead);
        EXPECT_TRUE(object.events.empty());  // no kind hook runs on a file that is not there
        EXPECT_TRUE(object.mLocalShapes.empty());
        // A second init does not start another load.
        object.init(path, PropertyList(), record.callback());
        EXPECT_EQ(record.calls.size(), 1u);
    }
}

// A bad element costs that element and not the file: the load still reports success, and whatever
// can be read is kept.
TEST_F(InteractiveObjectLoadTest, MalformedElementsAreSkipped)
{
    // Of the six points only "3 4" survives. The others have a single number, a nan, no pos at
    // all, letters, or 1e39, which is beyond the range of a float. Points that are dropped leave
    // no gap, so (3, 4) becomes index 0 of its polygon.
    writeDefinition("/O/bad.hs",
                    "<Shapes><Shape><Point pos=\"1\"/><Point pos=\"nan 2\"/><Point/><Point pos=\"x y\"/>"
                    "<Point pos=\"3 4\"/><Point pos=\"1e39 0\"/></Shape></Shapes>"
                    "<Sprites>"
                    "<Sprite pos=\"0 0\" angle=\"0\" gridSize=\"1 1\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" angle=\"0\" gridSize=\"1 1\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"inf\" gridSize=\"1 1\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1\"/>"
                    "<Sprite filename=\"/O/nosuchsprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"3 5\"/>"
                    "</Sprites>"
                    "<DefaultProperties><Property name=\"DegreesPerSecond\" value=\"nan\"/>"
                    "<Property value=\"7\"/></DefaultProperties>");
    InteractiveObject object(Vector2(), 0.0f, Vector2(1, 1), true, false);
    LoadRecord record;
    object.init("/O/bad.hs", PropertyList(), record.callback());
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_TRUE(record.calls[0].loaded);
    ASSERT_EQ(object.mLocalShapes.size(), 1u);
    EXPECT_EQ(object.mLocalShapes[0], (std::vector<Vector2>{Vector2(3, 4)}));
    // Only the sprite with all four attributes is made; its file is missing,
    // so it has no frame and keeps the grid size as its scale.
    ASSERT_EQ(object.mForegroundSprites.size(), 1u);
    EXPECT_EQ(object.mForegroundSprites[0].sprite->getLocalScale(), Vector2(3, 5));
    // The nan is not taken over and the speed stays at zero. Once in the speed it would spread to
    // the angle and from there to each transformed point, since arithmetic with a nan gives a nan.
    // The property without a name is passed over too.
    EXPECT_FLOAT_EQ(object.mMotorAngularSpeed, 0.0f);
}

// Runs loads whose answers arrive later, from a source that holds each request until it is pumped.
// That makes the states between the steps visible and lets the object be destroyed in any of them.
TEST_F(InteractiveObjectLoadTest, DeferredLoadsCompleteInTheLastSpriteAndSurviveDeletion)
{
    writeDefinition("/O/two.hs",
                    "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\"/></Sprites>");
    // The manager is emptied before the deferred source is added, so that the fixture's own folder
    // cannot answer the requests at once.
    Ostra::FileManager::resetForTests();
    OstraTest::DeferredFileSource source(mDir.path());
    Ostra::FileManager::getInstancePtr()->addFileHandler(1, &source);

    LoadRecord record;
    {
        ProbeObject object;
        object.init("/O/two.hs", PropertyList(), record.callback());
        EXPECT_TRUE(record.calls.empty());
        source.pump();  // the definition file: sprites start loading
        EXPECT_TRUE(record.calls.empty());
        // One load is pending per sprite element, not per file: both sprites name the same XML and
        // still count as two. The callback has to wait for the second of them, and must then run
        // once.
        EXPECT_EQ(object.mPendingLoads, 2);
        source.pumpAll();
        ASSERT_EQ(record.calls.size(), 1u);
        EXPECT_TRUE(record.calls[0].loaded);
        EXPECT_EQ(object.events.back(), "initFinished");
    }

    // Deleted before its file arrives, after its file but before its sprites,
    // and with the failing answer still on its way: nothing calls back.
    for (int answeredBeforeDelete = 0; answeredBeforeDelete < 2; ++answeredBeforeDelete) {
        for (char const* path : {"/O/two.hs", "/O/missing.hs"}) {
            SCOPED_TRACE(path);
            record.calls.clear();
            // The object lives on the heap so that it can be destroyed at a chosen moment while
            // the source still holds requests made on its behalf.
            auto doomed = std::make_unique<ProbeObject>();
            doomed->init(path, PropertyList(), record.callback());
            for (int i = 0; i < answeredBeforeDelete; ++i) {
                source.pump();
            }
            doomed.reset();
            // These answers arrive after the object is gone. A request that still pointed at it
            // would write into freed memory here.
            source.pumpAll();
            // With one answer given before the deletion, the file that does not exist may already
            // have reported its failure, which is legitimate. A successful call would mean that an
            // object deleted halfway through its load was announced as complete.
            EXPECT_TRUE(record.calls.empty() || !record.calls[0].loaded);
            if (answeredBeforeDelete == 0) {
                EXPECT_TRUE(record.calls.empty());
            }
        }
    }
    // The manager was given the address of a local source, so it is reset before that source goes
    // out of scope. Later tests then start without it.
    Ostra::FileManager::resetForTests();
}

// The query reads a file's defaults without any object. Each request keeps its own callback, so
// two requests for one path that overlap must not replace each other or be answered twice.
TEST_F(InteractiveObjectLoadTest, DefaultPropertiesAreAnsweredPerRequest)
{
    writeDefinition("/O/defaults.hs",
                    "<DefaultProperties><Property name=\"A\" value=\"1\"/><Property name=\"B\" value=\"1\"/>"
                    "</DefaultProperties><Sprites/>"
                    "<DefaultProperties><Property name=\"B\" value=\"2\"/></DefaultProperties>");
    Ostra::FileManager::resetForTests();
    OstraTest::DeferredFileSource source(mDir.path());
    Ostra::FileManager::getInstancePtr()->addFileHandler(1, &source);

    struct Answers {
        std::vector<InteractiveObject::DefaultPropertiesCallbackParameters> got;
        void on(void* data)
        {
            // The answer is copied, so the checks after the pump do not depend on how long the
            // data behind the pointer lives.
            got.push_back(*static_cast<InteractiveObject::DefaultPropertiesCallbackParameters*>(data));
        }
    } first, second, missing;
    InteractiveObject::getDefaultProperties("/O/defaults.hs", Ostra::makeCallback(&first, &Answers::on));
    InteractiveObject::getDefaultProperties("/O/defaults.hs", Ostra::makeCallback(&second, &Answers::on));
    InteractiveObject::getDefaultProperties("/O/none.hs", Ostra::makeCallback(&missing, &Answers::on));
    // The source has not been pumped yet, so nothing may have been answered from inside the calls
    // themselves.
    EXPECT_TRUE(first.got.empty());
    source.pumpAll();

    // Two requests for one path before either answer: each gets its own, once.
    for (Answers const* answers : {&first, &second}) {
        ASSERT_EQ(answers->got.size(), 1u);
        EXPECT_TRUE(answers->got[0].loaded);
        EXPECT_EQ(answers->got[0].path, "/O/defaults.hs");
        // The two defaults elements are merged into one list with the later value winning: A stays
        // 1, B goes from 1 to 2, and B is counted once, which makes two entries.
        EXPECT_EQ(answers->got[0].properties.size(), 2u);
        EXPECT_EQ(answers->got[0].properties.stringForKey("A"), "1");
        EXPECT_EQ(answers->got[0].properties.stringForKey("B"), "2");
    }
    ASSERT_EQ(missing.got.size(), 1u);
    // A file that cannot be found is still answered, with loaded false and an empty list, so a
    // caller waiting for its defaults is not left hanging.
    EXPECT_FALSE(missing.got[0].loaded);
    EXPECT_TRUE(missing.got[0].properties.empty());
    Ostra::FileManager::resetForTests();
}

// Vertices collected by the batch over all layers.
size_t batchVertexCount(Ostra::SpriteBatch const& batch)
{
    // The batch keeps its draw actions grouped by layer, with the actions in the second half of
    // each entry. Adding up their vertices gives zero exactly when nothing has been collected, and
    // that is what the drawing test relies on.
    size_t count = 0;
    for (auto const& layer : batch.getLayers()) {
        for (auto const* action : layer.second) {
            count += action->verts.size();
        }
    }
    return count;
}

// The mid layer holds the one foreground sprite and the back layer the one background sprite. Each
// draw call must therefore find something on its own layer and nothing on the other's, while the
// debug outlines belong to the front layer in both calls.
TEST_F(InteractiveObjectLoadTest, DrawsSpritesOfTheAskedLayerAndDebugOutlines)
{
    writeDefinition("/O/drawn.hs",
                    "<Shapes><Shape><Point pos=\"0 0\"/><Point pos=\"0 1\"/><Point pos=\"1 1\"/></Shape></Shapes>"
                    "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\" "
                    "drawLayer=\"mid\"/><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" "
                    "gridSize=\"1 1\" isBackground=\"true\"/></Sprites>");
    InteractiveObject object(Vector2(), 0.0f, Vector2(1, 1), true, false);
    LoadRecord record;
    object.init("/O/drawn.hs", PropertyList(), record.callback());
    ASSERT_EQ(record.calls.size(), 1u);

    struct Case {
        bool background;
        InteractiveObject::DrawLayer layer;
        bool debug;
        bool drawsSomething;
    };
    Case const cases[] = {
        {false, InteractiveObject::DRAW_LAYER_BACK, false, false},
        {false, InteractiveObject::DRAW_LAYER_MID, false, true},   // the foreground sprite
        {true, InteractiveObject::DRAW_LAYER_BACK, false, true},   // the background sprite
        {true, InteractiveObject::DRAW_LAYER_MID, false, false},
        {false, InteractiveObject::DRAW_LAYER_FRONT, false, false},
        {false, InteractiveObject::DRAW_LAYER_FRONT, true, true},  // outlines
        {true, InteractiveObject::DRAW_LAYER_FRONT, true, true},
        {false, InteractiveObject::DRAW_LAYER_BACK, true, false},  // outlines only on the front layer
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.background << " layer " << c.layer << " debug " << c.debug);
        // A new batch per case keeps vertices of an earlier case from making a later, empty one
        // look as if it had drawn something.
        Ostra::SpriteBatch batch;
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        if (c.background) {
            object.drawBackground(&batch, c.layer, c.debug, 0.1f);
        } else {
            object.draw(&batch, c.layer, c.debug, 0.1f);
        }
        EXPECT_EQ(batchVertexCount(batch) > 0, c.drawsSomething);
    }

    Ostra::SpriteBatch batch;
    batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    object.debugDrawAABB(&batch, Ostra::Color::Yellow, 0.2f);
    // An outline is made of four bars with at least four corners each, hence 16. The check is a
    // lower bound, so bars built from more vertices pass as well.
    EXPECT_GE(batchVertexCount(batch), 16u);  // four bars
}

// The object takes over the raw pointers handed to addSprite and deletes the sprites itself. The
// test frees nothing, and it must not touch first or second after they have been removed.
TEST_F(InteractiveObjectLoadTest, AddedSpritesAreOwnedAndRemovedWithTheObject)
{
    InteractiveObject object(Vector2(5, 5), 0.0f, Vector2(2, 2), true, false);
    auto* first = new Sprite("a", Vector2(), 0.0f, Vector2(1, 1), 0);
    auto* second = new Sprite("b", Vector2(), 0.0f, Vector2(1, 1), 0);
    object.addSprite(first, Vector2(1, 0), 0.0f, Vector2(1, 1), true, InteractiveObject::DRAW_LAYER_FRONT);
    object.addSprite(second, Vector2(0, 1), 0.0f, Vector2(1, 1), false, InteractiveObject::DRAW_LAYER_BACK);
    EXPECT_EQ(object.getFirstChild(), second);  // the newest is the first child
    // The sprite's offset is scaled by the object before the position is added: 5 + 1 * 2 gives 7
    // in x, and y stays at 5.
    EXPECT_EQ(first->getWorldPosition(), Vector2(7, 5));
    object.removeAllSprites();
    EXPECT_TRUE(object.mForegroundSprites.empty());
    EXPECT_TRUE(object.mBackgroundSprites.empty());
    // Emptying the two lists is not enough. The sprites must leave the node tree too, or the
    // object would keep children that no longer exist.
    EXPECT_EQ(object.getFirstChild(), nullptr);

    // Sprites, pumps and a sprite moved under a pump node go with the object.
    auto owner = std::make_unique<InteractiveObject>(Vector2(), 0.0f, Vector2(1, 1), true, false);
    owner->addSprite(new Sprite("c", Vector2(), 0.0f, Vector2(1, 1), 0), Vector2(), 0.0f, Vector2(1, 1), true,
                     InteractiveObject::DRAW_LAYER_BACK);
    PropertyList pumps;
    pumps.setValueForKey("PumpIndices", Property("0"));
    // The pump for index 0 puts a node between the object and its sprite, so the sprite is no
    // longer a direct child when the object is destroyed.
    owner->setProperties(pumps);
    EXPECT_EQ(owner->mForegroundPumps.size(), 1u);
    // There is nothing left to compare after this. A sprite deleted twice, once through the list
    // and once through the tree, would show as a crash or in a memory checker.
    owner.reset();
}

// Definition files whose values would crash or run away if trusted: sprite
// indices naming no sprite, a vacuum opening of countless turns, a zone
// without reach that still casts its rays, a bomb without sprites, a
// collectible without its item. Each loads, runs in a level with particles
// and a finger on it, and draws, with every value it ends up with finite.
TEST_F(InteractiveObjectLoadTest, HostileDefinitionsOfEachKindRunSafely)
{
    std::string const box = "<Shapes><Shape><Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/><Point pos=\"1 1\"/>"
                            "<Point pos=\"1 -1\"/></Shape></Shapes>";
    std::string const front = "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"1 0\" angle=\"0\" gridSize=\"1 1\"/>"
                              "</Sprites>";
    std::string const back = "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\" "
                             "isBackground=\"true\"/></Sprites>";
    // Writes a defaults element from name and value pairs. The text is inserted as it is, without
    // escaping, so entries must not contain quotes or other XML markup.
    auto defaults = [](std::vector<std::pair<char const*, char const*>> const& entries) {
        std::string text = "<DefaultProperties>";
        for (auto const& entry : entries) {
            text += std::string("<Property name=\"") + entry.first + "\" value=\"" + entry.second + "\"/>";
        }
        return text + "</DefaultProperties>";
    };
    struct Case {
        char const* name;
        int kind;
        std::string body;
    };
    // No body has more than one sprite, so index 0 is the highest that can name one, and 5, 9 or a
    // negative number names none. Lists such as "3 -1 0" mix a usable index with unusable ones, so
    // both paths run within one object.
    Case const cases[] = {
        {"gear and a zone of many turns", Tarrow::KIND_PLAIN,
         box + front +
             defaults({{"GearIndex", "5"}, {"DegreesPerSecond", "90"}, {"MotorOn", "1"},
                       {"VacuumMinAngle", "-1e30"}, {"VacuumMaxAngle", "1e30"}, {"VacuumOn", "1"}})},
        {"zone without reach", Tarrow::KIND_PLAIN,
         box + defaults({{"VacuumMaxD", "0"}, {"VacuumRaycastOffset", "1"}, {"VacuumOn", "1"}})},
        {"bomb without sprites", Tarrow::KIND_BOMB, box},
        {"collectible without its item", Tarrow::KIND_COLLECTIBLE, box + back},
        {"switch buttons", Tarrow::KIND_SWITCH,
         box + front +
             defaults({{"SwitchType", "momentary"}, {"SpoutCollisionIndex", "0"}, {"Button0", "7"},
                       {"Button1", "-2"}})},
        {"switch trigger", Tarrow::KIND_SWITCH, box + defaults({{"SpoutCollisionIndex", "9"}})},
        {"vacuum cleaner gears", Tarrow::KIND_FAN,
         box + front + defaults({{"FanType", "vacuum"}, {"Gears", "3 -1 0"}, {"VacuumOn", "1"}})},
        {"fan blades", Tarrow::KIND_FAN, box + front + defaults({{"Fans", "0 9 -1"}, {"VacuumOn", "1"}})},
        {"converter handle", Tarrow::KIND_FLUID_CONVERTER,
         box + front +
             defaults({{"ConverterType", "dynamic"}, {"HandleSpriteIndex", "9"}, {"SpriteIndexWater", "5"},
                       {"SpriteIndexSteam", "-3"}})},
    };

    // An empty level with a rock wall for the zones' rays.
    std::vector<std::string> rows(8, std::string(24, '.'));
    for (std::string& row : rows) {
        row[20] = 'R';
    }
    Tarrow::World world(0.8f, 80);
    // The grid and the fluids are used right after this, so a level that could not be built ends
    // the test here.
    ASSERT_TRUE(world.buildLevelFromPixels(24, 8, 24, WorldTest::pixelsOf(rows)));
    Vector2 const centre = world.mGrid->getCellPos(Tarrow::GridCell(12, 7));
    float const step = 1.0f / 60.0f;

    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        writeDefinition("/O/hostile.hs", c.body);
        std::unique_ptr<InteractiveObject> object(
            Tarrow::ObjectFactory::createObject(c.kind, centre, 0.0f, Vector2(1, 1), world.mFluids));
        // The world is set and the object entered in its list before init. Files load at once in
        // this fixture, so the property hooks run inside init and already find the level in place.
        object->mWorld = &world;
        world.mObjects.push_back(object.get());
        LoadRecord record;
        object->init("/O/hostile.hs", PropertyList(), record.callback());
        ASSERT_EQ(record.calls.size(), 1u);
        EXPECT_TRUE(record.calls[0].loaded);
        // The first case opens its zone over an angle of 2e30. A ray count in proportion to that
        // would not even fit into an int, so the span has to be limited before rays are counted.
        EXPECT_LE(object->mVacuumRayCount, 74);  // a full turn's worth at most

        // This applies to the collectible alone. It is set to fully exposed so that the touch and
        // the steps below run in that state, even though the definition gave it no item.
        if (auto* item = dynamic_cast<Tarrow::Collectible*>(object.get())) {
            item->setExposed(Tarrow::Collectible::EXPOSED_FULLY);
        }
        // The touch goes down before the first step and is lifted after the last, so all 60 steps,
        // one second in total, run with the finger held on the object.
        object->handleTouchDown(centre);
        for (int i = 0; i < 60; ++i) {
            for (size_t shape = 0; shape < object->mWorldShapes.size(); ++shape) {
                // The offset lies inside the box of half-width 1 that each case uses, so the
                // reported contact is at a plausible place for the polygon while the object is
                // still near its start.
                Vector2 const at = centre + Vector2(0.2f, 0.5f);
                Tarrow::ParticleDescription const particle{
                    TC::FT_WATER, world.mFluids->addParticle(TC::FT_WATER, 1.0f, at, at + Vector2(0, 0.3f), 0.0f)};
                // The answer is not acted on: the particle is removed below whatever the object
                // says. Otherwise one particle per polygon would pile up with every step.
                bool remove = false;
                object->particleHasCollided(world.mFluids, particle, int(shape), remove);
                world.mFluids->removeParticle(particle);
            }
            object->update(step);
        }
        object->handleTouchUp(centre);
        for (bool debug : {false, true}) {
            Ostra::SpriteBatch batch;
            batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
            for (int layer = 0; layer < 3; ++layer) {
                object->drawBackground(&batch, InteractiveObject::DrawLayer(layer), debug, 0.1f);
                object->draw(&batch, InteractiveObject::DrawLayer(layer), debug, 0.1f);
            }
        }
        Vector2 const position = object->getWorldPosition();
        // An infinity or a nan raises no error by itself and would pass through the steps and the
        // drawing unnoticed, so position and angle are tested for it explicitly.
        EXPECT_TRUE(std::isfinite(position.X) && std::isfinite(position.Y) && std::isfinite(object->getLocalAngle()));
        for (auto const& polygon : object->mWorldShapes) {
            for (Vector2 const& point : polygon) {
                EXPECT_TRUE(std::isfinite(point.X) && std::isfinite(point.Y));
            }
        }
        // The world holds a plain pointer while the unique pointer owns the object. The list is
        // emptied first, because the object is destroyed at the end of this pass and the same
        // world serves the next case.
        world.mObjects.clear();
    }
}

}  // namespace

namespace {

// The sample definitions shipped in the content folder load completely.
TEST(InteractiveObjectSamples, ShippedDefinitionsLoad)
{
    // The log level, the file manager and the texture manager are shared by the whole test
    // program. The old level is kept here and put back at the end, and both managers are reset
    // again there, so later tests do not see the content folder.
    int const severity = Ostra::Logger::mMinimalSeverityToLog;
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
    Ostra::FileManager::resetForTests();
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 1);
    Ostra::TextureManager::resetForTests();

    InteractiveObject rock(Vector2(0, 10), 0.0f, Vector2(1, 1), true, false);
    LoadRecord record;
    rock.init("/Tarrow/Objects/rock_block.hs", PropertyList(), record.callback());
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_TRUE(record.calls[0].loaded);
    EXPECT_TRUE(rock.mDraggable);
    ASSERT_EQ(rock.mForegroundSprites.size(), 1u);
    EXPECT_EQ(rock.getSpriteWorldSizeAt(0), Vector2(4.8f, 4.8f));
    // Neither object is given a world, so a step has to work without one. With gravity pointing to
    // negative y, a single step of 1/60 second is enough to bring the rock below its starting
    // height of 10.
    rock.update(1.0f / 60.0f);
    EXPECT_LT(rock.getWorldPosition().Y, 10.0f);

    InteractiveObject paddle(Vector2(), 0.0f, Vector2(1, 1), true, false);
    paddle.init("/Tarrow/Objects/spinning_paddle.hs", PropertyList(), record.callback());
    ASSERT_EQ(record.calls.size(), 2u);
    EXPECT_TRUE(record.calls[1].loaded);
    // The instance list is empty, so the running motor comes from the defaults in the shipped
    // file.
    EXPECT_TRUE(paddle.mMotorRunning);
    EXPECT_EQ(paddle.mForegroundPumps.size(), 1u);
    EXPECT_EQ(paddle.mForegroundSprites[1].sprite->getCurrentAnimation()->getName(), "IDLE_ON");
    for (int i = 0; i < 60; ++i) {
        paddle.update(1.0f / 60.0f);
    }
    // Sixty steps of 1/60 second make one second, in which the paddle turns by 0.785398 radians,
    // or 45 degrees. The tolerance leaves room for the rounding that builds up over the steps.
    EXPECT_NEAR(paddle.getLocalAngle(), 0.785398f, 1e-3f);

    Ostra::FileManager::resetForTests();
    Ostra::TextureManager::resetForTests();
    Ostra::Logger::mMinimalSeverityToLog = severity;
}

}  // namespace
