// The earlier game's base level object: definition files loaded from folders
// and from a deferred source (done exactly once, failures reported), shape
// queries, path and spin motors, pins, vacuum arcs and forces, and the
// response of a solid polygon to a fluid particle.
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselAngles.h"

#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Graphics/Particles/FluidParticleSet.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include "DeferredFileSource.h"
#include "KesselManagersFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Kessel::InteractiveObject;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

namespace {

struct LoadRecord {
    std::vector<InteractiveObject::LoadedCallbackParameters> calls;
    void onLoaded(void* data) { calls.push_back(*static_cast<InteractiveObject::LoadedCallbackParameters*>(data)); }
    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &LoadRecord::onLoaded); }
};

class Probe : public InteractiveObject {
public:
    Probe() : InteractiveObject(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false) {}
    void _initFinished() override { ++finished; }
    int finished = 0;
};

class KesselObjectTest : public KesselTest::ManagersFixture {
protected:
    void SetUp() override
    {
        ManagersFixture::SetUp();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 1);
        InteractiveObject::sVacuumStagger = 0;
        // One 16 x 8 frame.
        mDir.write("/O/atlas.xml",
                   "<ImageList imgSize=\"32 32\" file=\"/O/atlas.png\" textureBasePath=\"/O/f/\">"
                   "<Image name=\"a.png\" rect=\"0 0 16 8\"/></ImageList>");
        mDir.write("/O/sprite.xml",
                   "<Sprite><Animation name=\"test\" playbackMode=\"loop\" fps=\"2\" textureBasePath=\"/O/f/\" "
                   "atlas=\"/O/atlas.xml\"><Frame name=\"a.png\"/></Animation></Sprite>");
        define("/O/box.hs",
               "<Shapes><Shape><Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/><Point pos=\"1 1\"/><Point pos=\"1 -1\"/>"
               "</Shape></Shapes>"
               "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"4 2\"/>"
               "<Sprite filename=\"/O/sprite.xml\" pos=\"1 0\" angle=\"90\" gridSize=\"2 2\" isBackground=\"yes\"/>"
               "</Sprites>"
               "<DefaultProperties><Property name=\"GravityScale\" value=\"2\"/></DefaultProperties>");
    }
    void define(std::string const& name, std::string const& body)
    {
        mDir.write(name, "<?xml version=\"1.0\"?><InteractiveObject>" + body + "</InteractiveObject>");
    }

    OstraTest::TempDir mDir;
};

// A closed square of side 2 around the origin, listed so the normals face out.
InteractiveObject* makeBox(Vector2 at)
{
    auto* object = new InteractiveObject(at, 0.0f, Vector2(1, 1), true, false);
    object->mLocalShapes = {{Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)}};
    object->mWorldShapes = object->mLocalShapes;
    object->_updateGlobalShape(true);
    return object;
}

TEST_F(KesselObjectTest, DefinitionLoadsOnceFromFoldersAndFromADeferredSource)
{
    for (bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "immediate");
        std::unique_ptr<OstraTest::DeferredFileSource> source;
        if (deferred) {
            Ostra::FileManager::resetForTests();
            source = std::make_unique<OstraTest::DeferredFileSource>(mDir.path());
            Ostra::FileManager::getInstancePtr()->addFileHandler(1, source.get());
        }
        LoadRecord record;
        Probe object;
        PropertyList level;
        level.setValueForKey("GravityScale", Property(3.0f));
        object.init("/O/box.hs", level, record.callback());
        if (deferred) {
            EXPECT_TRUE(object.isLoading());
            EXPECT_TRUE(record.calls.empty());
            source->pump();  // the definition: two sprite files now wait
            EXPECT_EQ(object.mPendingLoads, 2);
            EXPECT_TRUE(record.calls.empty());
            source->pumpAll();
        }
        ASSERT_EQ(record.calls.size(), 1u);
        EXPECT_EQ(record.calls[0].object, &object);
        EXPECT_TRUE(record.calls[0].loaded);
        EXPECT_EQ(object.finished, 1);
        EXPECT_TRUE(object.isLoaded());
        EXPECT_FLOAT_EQ(object.mGravityScale, 3.0f);  // the level's value wins
        ASSERT_EQ(object.mForegroundSprites.size(), 1u);
        ASSERT_EQ(object.mBackgroundSprites.size(), 1u);
        // Drawn exactly gridSize object units large: 4 x 2 over a 16 x 8 frame.
        Ostra::Sprite* front = object.mForegroundSprites[0].sprite;
        EXPECT_FLOAT_EQ((front->getCurrentSize() * front->getWorldScale()).X, 4.0f);
        EXPECT_FLOAT_EQ((front->getCurrentSize() * front->getWorldScale()).Y, 2.0f);
        EXPECT_TRUE(object.mForegroundSprites[0].loaded);
        EXPECT_NEAR(object.mBackgroundSprites[0].sprite->getLocalAngle(), 1.5707963f, 1e-5f);
        // With a shape, the box is the shape's.
        EXPECT_FLOAT_EQ(object.mAABB.Max.X, 1.0f);
        object.abandonLoad();  // a finished object ignores it
        EXPECT_EQ(record.calls.size(), 1u);
        // A second init would list the shapes and sprites twice and report twice: ignored.
        size_t const shapes = object.mLocalShapes.size();
        object.init("/O/box.hs", level, record.callback());
        if (deferred) {
            source->pumpAll();
        }
        EXPECT_EQ(record.calls.size(), 1u);
        EXPECT_EQ(object.mLocalShapes.size(), shapes);
        EXPECT_EQ(object.mForegroundSprites.size(), 1u);
    }
}

TEST_F(KesselObjectTest, BrokenDefinitionsReportFailureOnce)
{
    mDir.write("/O/notxml.hs", "<<<");
    mDir.write("/O/other.hs", "<Other/>");
    define("/O/badparts.hs",
           "<Shapes><Shape><Point/><Point pos=\"1\"/><Point pos=\"nan 2\"/><Point pos=\"0 0\"/></Shape></Shapes>"
           "<Sprites><Sprite pos=\"0 0\" angle=\"0\" gridSize=\"1 1\"/><Sprite filename=\"/O/none.xml\" pos=\"0 0\" "
           "angle=\"0\" gridSize=\"1 1\"/></Sprites>");
    struct Case {
        char const* file;
        bool loaded;
    } const cases[] = {{"/O/missing.hs", false}, {"/O/notxml.hs", false}, {"/O/other.hs", false},
                       {"", false},              {"/O/badparts.hs", true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        LoadRecord record;
        Probe object;
        object.init(c.file, PropertyList(), record.callback());
        ASSERT_EQ(record.calls.size(), 1u);
        EXPECT_EQ(record.calls[0].loaded, c.loaded);
        EXPECT_EQ(object.mLoadFailed, !c.loaded);
        EXPECT_EQ(object.finished, c.loaded ? 1 : 0);
    }
    // Malformed points and sprites are skipped; a sprite whose file is missing still answers.
    Probe object;
    LoadRecord record;
    object.init("/O/badparts.hs", PropertyList(), record.callback());
    ASSERT_EQ(object.mLocalShapes.size(), 1u);
    EXPECT_EQ(object.mLocalShapes[0].size(), 1u);
    EXPECT_EQ(object.mForegroundSprites.size(), 1u);
}

TEST_F(KesselObjectTest, ASpriteThatNeverAnswersIsAbandonedAndLateAnswersAreDropped)
{
    Ostra::FileManager::resetForTests();
    OstraTest::DeferredFileSource source(mDir.path());
    Ostra::FileManager::getInstancePtr()->addFileHandler(1, &source);
    LoadRecord record;
    {
        Probe object;
        object.init("/O/box.hs", PropertyList(), record.callback());
        source.pump();
        ASSERT_EQ(object.mPendingLoads, 2);
        object.abandonLoad();
        ASSERT_EQ(record.calls.size(), 1u);
        EXPECT_FALSE(record.calls[0].loaded);
        EXPECT_EQ(object.finished, 0);
        source.pumpAll();  // the sprites answer late: nothing more is reported
        EXPECT_EQ(record.calls.size(), 1u);
        EXPECT_EQ(object.finished, 0);

        // An object deleted while its file is on its way.
        auto* gone = new Probe();
        gone->init("/O/box.hs", PropertyList(), record.callback());
        delete gone;
    }
    source.pumpAll();
    EXPECT_EQ(record.calls.size(), 1u);
}

TEST_F(KesselObjectTest, ShapeQueries)
{
    std::unique_ptr<InteractiveObject> box(makeBox(Vector2(10, 0)));
    int shape = 7;
    EXPECT_TRUE(box->contains(Vector2(10.5f, 0.5f), shape));
    EXPECT_EQ(shape, 0);
    EXPECT_FALSE(box->contains(Vector2(12, 0), shape));
    EXPECT_EQ(shape, -1);
    EXPECT_FALSE(box->shapeContains(Vector2(10, 0), 3));

    struct Case {
        Vector2 p;
        float distance;
        Vector2 point;
        Vector2 normal;
        int edge;
    } const cases[] = {
        {Vector2(7, 0), 2.0f, Vector2(9, 0), Vector2(-1, 0), 0},     // left edge, facing out
        {Vector2(10, 3), 2.0f, Vector2(10, 1), Vector2(0, 1), 1},    // top edge
        {Vector2(9, 1), 0.0f, Vector2(9, 1), Vector2(-1, 0), 0},     // on a corner: the lower edge
        {Vector2(10.2f, -0.5f), 0.5f, Vector2(10.2f, -1), Vector2(0, -1), 3},
    };
    for (Case const& c : cases) {
        Vector2 point;
        Vector2 normal;
        int edge = -1;
        EXPECT_NEAR(box->getClosestPointOnShape(c.p, 0, point, normal, edge), c.distance, 1e-5f);
        EXPECT_NEAR(point.X, c.point.X, 1e-5f);
        EXPECT_NEAR(point.Y, c.point.Y, 1e-5f);
        EXPECT_NEAR(normal.X, c.normal.X, 1e-5f);
        EXPECT_NEAR(normal.Y, c.normal.Y, 1e-5f);
        EXPECT_EQ(edge, c.edge);
    }
    InteractiveObject empty(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    Vector2 point(5, 5);
    Vector2 normal(5, 5);
    EXPECT_FLOAT_EQ(empty.getClosestPoint(Vector2(1, 1), point, normal), 1000.0f);
    EXPECT_EQ(point, Vector2(0, 0));
    EXPECT_EQ(normal, Vector2(0, 0));

    float distance = 0.0f;
    Vector2 hit;
    EXPECT_TRUE(box->rayIntersect(Vector2(0, 0), Vector2(20, 0), distance, hit));
    EXPECT_NEAR(distance, 9.0f, 1e-4f);
    EXPECT_FALSE(box->rayIntersect(Vector2(0, 5), Vector2(20, 5), distance, hit));
    EXPECT_FLOAT_EQ(distance, 20.0f);
    EXPECT_EQ(hit, Vector2(20, 5));

    // Moving the object moves its world shapes on the next refresh.
    box->setLocalAngle(1.5707963f);
    box->setLocalPosition(Vector2(0, 0));
    box->_updateGlobalShape(false);
    EXPECT_TRUE(box->contains(Vector2(0.5f, 0.5f), shape));
    EXPECT_NEAR(box->mAABB.Max.X, 1.0f, 1e-5f);
}

// Without shapes an object is boxed by its sprites (rotation ignored); a
// foreground sprite is measured in its "sizeRefAnim" animation, "test" when
// the file names none, a background sprite in the animation it starts with.
TEST_F(KesselObjectTest, SpritesBoxAShapelessObjectAndAreMeasuredInTheirSizeAnimation)
{
    // "IDLE" (the first, current at load) has a 16 x 8 frame, "test" and "BIG" 8 x 8 and 32 x 32 ones.
    mDir.write("/O/atlas2.xml",
               "<ImageList imgSize=\"64 64\" file=\"/O/atlas2.png\" textureBasePath=\"/O/g/\">"
               "<Image name=\"wide.png\" rect=\"0 0 16 8\"/><Image name=\"sq.png\" rect=\"0 8 8 8\"/>"
               "<Image name=\"big.png\" rect=\"0 16 32 32\"/></ImageList>");
    auto animation = [](char const* name, char const* frame) {
        return std::string("<Animation name=\"") + name +
               "\" playbackMode=\"loop\" fps=\"2\" textureBasePath=\"/O/g/\" atlas=\"/O/atlas2.xml\">"
               "<Frame name=\"" + frame + "\"/></Animation>";
    };
    mDir.write("/O/three.xml", "<Sprite>" + animation("IDLE", "wide.png") + animation("test", "sq.png") +
                                   animation("BIG", "big.png") + "</Sprite>");
    define("/O/shapeless.hs",
           "<Sprites><Sprite filename=\"/O/three.xml\" pos=\"1 0\" angle=\"0\" gridSize=\"4 2\"/>"
           "<Sprite filename=\"/O/three.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"2 2\" sizeRefAnim=\"BIG\"/>"
           "<Sprite filename=\"/O/three.xml\" pos=\"-3 0\" angle=\"90\" gridSize=\"2 6\" isBackground=\"yes\" "
           "visible=\"no\"/></Sprites>");
    LoadRecord record;
    Probe object;
    object.setLocalPosition(Vector2(10, 0));
    object.init("/O/shapeless.hs", PropertyList(), record.callback());
    ASSERT_EQ(record.calls.size(), 1u);
    ASSERT_EQ(object.mForegroundSprites.size(), 2u);
    ASSERT_EQ(object.mBackgroundSprites.size(), 1u);
    struct Case {
        Ostra::Sprite* sprite;
        char const* measuredIn;
        Vector2 size;  // in object units, in that animation
        bool visible;
    } const cases[] = {
        {object.mForegroundSprites[0].sprite, "test", Vector2(4, 2), true},
        {object.mForegroundSprites[1].sprite, "BIG", Vector2(2, 2), true},
        {object.mBackgroundSprites[0].sprite, "IDLE", Vector2(2, 6), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.measuredIn);
        ASSERT_EQ(c.sprite->getAnimations().count(c.measuredIn), 1u);
        EXPECT_EQ(c.sprite->getCurrentAnimation().get(), c.sprite->getAnimations().at(c.measuredIn).get());
        Vector2 const size = c.sprite->getCurrentSize() * c.sprite->getWorldScale();
        EXPECT_NEAR(size.X, c.size.X, 1e-4f);
        EXPECT_NEAR(size.Y, c.size.Y, 1e-4f);
        EXPECT_EQ(c.sprite->visible, c.visible);
    }
    // The box: x from the background sprite's left (10 - 3 - 1) to the first
    // foreground sprite's right (10 + 1 + 2), y from its unrotated height.
    EXPECT_NEAR(object.mAABB.Min.X, 6.0f, 1e-4f);
    EXPECT_NEAR(object.mAABB.Max.X, 13.0f, 1e-4f);
    EXPECT_NEAR(object.mAABB.Min.Y, -3.0f, 1e-4f);
    EXPECT_NEAR(object.mAABB.Max.Y, 3.0f, 1e-4f);
}

// Runs `steps` fixed steps and notes the position after each.
std::vector<Vector2> run(InteractiveObject& object, int steps, float dt = 1.0f / 60.0f)
{
    std::vector<Vector2> out;
    for (int i = 0; i < steps; ++i) {
        object.update(dt);
        out.push_back(object.getWorldPosition());
    }
    return out;
}

PropertyList pathProperties(bool pingPong, bool closed, float wait)
{
    PropertyList list;
    list.setValueForKey("PathPos0", Property("0 0"));
    list.setValueForKey("PathPos1", Property("10 0"));
    list.setValueForKey("PathPos2", Property("10 10"));
    list.setValueForKey("MotorMoveSpeed", Property(10.0f));
    list.setValueForKey("MotorWaitTime", Property(wait));
    list.setValueForKey("MotorOn", Property(1));
    list.setValueForKey("MotorPingPong", Property(pingPong ? 1 : 0));
    list.setValueForKey("PathIsClosed", Property(closed ? 1 : 0));
    return list;
}

TEST(KesselObjectMotion, PingPongWaitsAtEveryPointAndTurnsAtBothEnds)
{
    InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    object.setProperties(pathProperties(true, false, 0.5f));
    // Where each wait happens, in order: every point, the far end included,
    // then back along the path.
    std::vector<Vector2> waits;
    bool waiting = false;
    for (int step = 0; step < 60 * 10; ++step) {
        object.update(1.0f / 60.0f);
        Vector2 const p = object.getWorldPosition();
        ASSERT_TRUE(p.X >= -1e-3f && p.X <= 10.001f && p.Y >= -1e-3f && p.Y <= 10.001f) << step;
        if (object.mMotorWaiting && !waiting) {
            waits.push_back(p);
        }
        waiting = object.mMotorWaiting;
    }
    std::vector<Vector2> const expected = {Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(10, 0), Vector2(0, 0),
                                           Vector2(10, 0)};
    ASSERT_GE(waits.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(waits[i].X, expected[i].X, 1e-3f) << i;
        EXPECT_NEAR(waits[i].Y, expected[i].Y, 1e-3f) << i;
    }
}

TEST(KesselObjectMotion, ClosedPathsLoopAndOpenPathsRestAtTheEnd)
{
    InteractiveObject closed(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    closed.setProperties(pathProperties(false, true, 0.0f));
    // 10 + 10 + 14.14 units at 10 units/s: back at the start after about 3.41 s.
    std::vector<Vector2> track = run(closed, 205);
    EXPECT_NEAR(track.back().X, 0.0f, 0.3f);
    EXPECT_NEAR(track.back().Y, 0.0f, 0.3f);
    track = run(closed, 60);
    EXPECT_NEAR(track.back().X, 10.0f, 0.5f);

    InteractiveObject open(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    PropertyList list = pathProperties(false, false, 0.0f);
    list.setValueForKey("MotorMoveSpeed", Property(7.0f));
    open.setProperties(list);
    track = run(open, 300);
    EXPECT_NEAR(track.back().X, 10.0f, 1e-4f);
    EXPECT_NEAR(track.back().Y, 10.0f, 1e-4f);
    // The impact came on arrival, one step short of the end, and never again.
    EXPECT_GT(open.mImpactPosition.Y, 9.8f);
    EXPECT_LT(open.mImpactPosition.Y, 10.0f);
    Vector2 const impact = open.mImpactPosition;
    run(open, 60);
    EXPECT_EQ(open.mImpactPosition, impact);
    EXPECT_TRUE(open.mMotorOn);

    // A point listed twice is a leg of no length: it ends at once, and the
    // path goes on instead of stalling there.
    InteractiveObject twice(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    list = pathProperties(false, false, 0.0f);
    list.setValueForKey("PathPos1", Property("0 0"));
    list.setValueForKey("PathPos2", Property("10 0"));
    twice.setProperties(list);
    track = run(twice, 120);
    EXPECT_NEAR(track.back().X, 10.0f, 1e-4f);
    EXPECT_NEAR(track.back().Y, 0.0f, 1e-4f);
}

// The path points a motor passes, in order (a wait or a turn on a point
// counts once), and whether any step moved further than the speed allows.
struct Trip {
    std::vector<int> points;
    bool jumped = false;
};

Trip travel(InteractiveObject& object, std::vector<Vector2> const& path, int steps, float speed)
{
    Trip trip;
    Vector2 last = object.getWorldPosition();
    // A turn comes on the step that reaches the end and keeps where that step
    // left the object, within one step of the point.
    float const step = speed / 60.0f + 1e-3f;
    for (int n = 0; n <= steps; ++n) {
        if (n > 0) {
            object.update(1.0f / 60.0f);
        }
        Vector2 const p = object.getWorldPosition();
        trip.jumped = trip.jumped || (p - last).length() > step;
        last = p;
        for (size_t i = 0; i < path.size(); ++i) {
            if ((p - path[i]).length() <= step && (trip.points.empty() || trip.points.back() != int(i))) {
                trip.points.push_back(int(i));
            }
        }
    }
    return trip;
}

TEST(KesselObjectMotion, PingPongMotorsGoBackPointByPointWithOrWithoutWaits)
{
    std::vector<Vector2> const path = {Vector2(0, 0), Vector2(10, 0), Vector2(10, 10)};
    struct Case {
        bool closed;
        char const* waitKey;  // empty: no wait anywhere
        std::vector<int> points;
    } const cases[] = {
        {false, "", {0, 1, 2, 1, 0, 1, 2, 1, 0}},
        {false, "MotorWaitTime", {0, 1, 2, 1, 0, 1}},
        {false, "MotorWaitTime1", {0, 1, 2, 1, 0, 1, 2}},
        // A closed path goes round, back the same way, and turns on point 0.
        {true, "", {0, 1, 2, 0, 2, 1, 0, 1}},
        {true, "MotorWaitTime1", {0, 1, 2, 0, 2, 1, 0}},
        // Waits everywhere: back on point 0 it waits again before the way back.
        {true, "MotorWaitTime", {0, 1, 2, 0, 2}},
    };
    for (Case const& c : cases) {
        InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
        PropertyList list = pathProperties(true, c.closed, 0.0f);
        if (std::string(c.waitKey) == "MotorWaitTime1") {
            list.setValueForKey("MotorWaitTime0", Property(0.0f));  // indexed keys are read from 0 up
        }
        if (*c.waitKey != '\0') {
            list.setValueForKey(c.waitKey, Property(0.5f));
        }
        object.setProperties(list);
        Trip const trip = travel(object, path, 60 * 8 + 10, 10.0f);
        std::string const name = std::string(c.closed ? "closed" : "open") + " '" + c.waitKey + "'";
        EXPECT_FALSE(trip.jumped) << name;
        EXPECT_EQ(trip.points, c.points) << name;
    }
}

TEST(KesselObjectMotion, AStillMotorNeitherMovesNorTurns)
{
    // A zero speed never ends its leg; with or without a turn speed the
    // object neither moves nor takes a turn of infinite or NaN size.
    for (float turn : {0.0f, 90.0f}) {
        InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
        PropertyList list = pathProperties(false, false, 0.0f);
        list.setValueForKey("MotorMoveSpeed", Property(0.0f));
        list.setValueForKey("MotorTurnSpeed", Property(turn));
        object.setProperties(list);
        run(object, 60);
        EXPECT_EQ(object.getWorldPosition(), Vector2(0, 0)) << turn;
        EXPECT_EQ(object.getLocalAngle(), 0.0f) << turn;
    }
}

TEST(KesselObjectMotion, AMotorFoundAgainOnItsFirstPointWhileGoingBackTurnsThere)
{
    // A falling ping-pong motor switched off on its way back slides down its
    // path to point 0; switched on there it waits once and goes up again.
    InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    PropertyList list;
    list.setValueForKey("PathPos0", Property("0 0"));
    list.setValueForKey("PathPos1", Property("0 10"));
    list.setValueForKey("MotorMoveSpeed", Property(10.0f));
    list.setValueForKey("MotorWaitTime", Property(0.5f));
    list.setValueForKey("MotorOn", Property(1));
    list.setValueForKey("MotorPingPong", Property(1));
    list.setValueForKey("GravityScale", Property(1.0f));
    object.setProperties(list);
    int steps = 0;
    while (!(object.mMotorDirection < 0 && !object.mMotorWaiting && object.getWorldPosition().Y < 5.0f)) {
        object.update(1.0f / 60.0f);
        ASSERT_LT(++steps, 60 * 5);
    }
    object.setMotorOn(false);
    run(object, 60 * 3);
    ASSERT_EQ(object.getWorldPosition(), Vector2(0, 0));
    object.setMotorOn(true);
    EXPECT_TRUE(object.mMotorWaiting);
    // Half a second's wait, a second's climb: turned at the top and waiting
    // there, no jump.
    Trip const trip = travel(object, {Vector2(0, 0), Vector2(0, 10)}, 60 * 3 / 2 + 6, 10.0f);
    EXPECT_FALSE(trip.jumped);
    EXPECT_EQ(trip.points, (std::vector<int>{0, 1}));
    EXPECT_TRUE(object.mMotorWaiting);
    EXPECT_EQ(object.mMotorDirection, -1);
}

TEST(KesselObjectMotion, SwitchInputsAreCountedAndSpinMotorsTurn)
{
    InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    PropertyList list;
    list.setValueForKey("DegreesPerSecond", Property(90.0f));
    object.setProperties(list);
    object.setMotorOn(true);
    object.setMotorOn(true);
    object.setMotorOn(false);
    EXPECT_TRUE(object.mMotorOn);  // the second switch still holds it
    run(object, 60);
    EXPECT_NEAR(object.getLocalAngle(), 1.5707963f, 1e-3f);
    object.setMotorOn(false);
    EXPECT_FALSE(object.mMotorOn);
    run(object, 30);
    EXPECT_NEAR(object.getLocalAngle(), 1.5707963f, 1e-3f);
}

// The wrap into (-pi, pi] as it was done by whole steps of 2 pi, for angles
// where that loop ends (within a few turns of 0).
float wrapByTurns(float r)
{
    float const pi = 3.14159265f;
    while (r > pi) {
        r -= 2.0f * pi;
    }
    while (r <= -pi) {
        r += 2.0f * pi;
    }
    return r;
}

TEST(KesselObjectMotion, AngleWrapMatchesOneTurnStepToTheBitAndEndsForHugeAngles)
{
    // Every float from -3 pi to 3 pi in steps of a few hundred ulps, the ends
    // of the range and its neighbours: where one step of 2 pi (or none) was
    // enough, the wrap gives its very bits.
    float const pi = 3.14159265f;
    std::vector<float> angles = {0.0f, -0.0f, pi, -pi, 3.0f * pi, -3.0f * pi, std::nextafter(pi, 0.0f),
                                 std::nextafter(pi, 4.0f), std::nextafter(-pi, 0.0f), std::nextafter(-pi, -4.0f),
                                 std::nextafter(3.0f * pi, 0.0f), std::nextafter(-3.0f * pi, 0.0f)};
    for (float a = -3.0f * pi; a <= 3.0f * pi; a = std::nextafter(a, 10.0f) + std::fabs(a) * 3e-5f) {
        angles.push_back(a);
    }
    for (float a : angles) {
        float const wrapped = Kessel::wrapAngleToPi(a);
        float const stepped = wrapByTurns(a);
        EXPECT_EQ(std::memcmp(&wrapped, &stepped, sizeof wrapped), 0) << a << ": " << wrapped << " vs " << stepped;
    }
    // Angles whose float spacing is above 2 pi, where a step changes nothing.
    for (float a : {1e8f, -1e8f, 2.9e26f, -2.9e26f, 3e38f}) {
        float const wrapped = Kessel::wrapAngleToPi(a);
        EXPECT_GT(wrapped, -pi) << a;
        EXPECT_LE(wrapped, pi) << a;
    }
}

// A gravity spin motor (a swing held between its base angle and its limit)
// at speeds from ordinary to absurd, started nearly half a turn from its base
// so that its first step wraps: every step ends, the angle stays within the
// swing (up to whole turns), and at ordinary speeds the steps are those the
// wrap by whole turns gave.
TEST(KesselObjectMotion, GravitySpinMotorsOfAnySpeedStepAndStayInTheirSwing)
{
    float const base = 0.3f;
    float const limit = 45.0f * 0.017453292f;
    for (float speed : {90.0f, -90.0f, 720.0f, 1e30f, -1e30f, 3e38f}) {
        SCOPED_TRACE(speed);
        float const sign = speed > 0.0f ? 1.0f : -1.0f;
        InteractiveObject object(Vector2(0, 0), base, Vector2(1, 1), true, false);
        PropertyList list;
        list.setValueForKey("DegreesPerSecond", Property(speed));
        list.setValueForKey("SwitchBehavior", Property("Gravity"));
        list.setValueForKey("MaxRelativeAngle", Property(45.0f));
        object.setProperties(list);
        object.setMotorOn(true);  // swings towards its limit
        object.setLocalAngle(base + 3.13f * sign);
        bool const ordinary = std::fabs(speed) < 1e4f;
        float expected = object.getLocalAngle();
        for (int step = 0; step < 90; ++step) {
            if (step == 60) {
                object.setMotorOn(false);  // and back towards its base
            }
            if (ordinary) {
                float const candidate =
                    expected + object.mDegreesPerSecond * object.mSpinDirection * (1.0f / 60.0f);
                float const s = wrapByTurns(candidate - base) * sign;
                expected = s > limit ? base + object.mMaxRelativeAngle : (s < 0.0f ? base : candidate);
            }
            object.update(1.0f / 60.0f);
            float const angle = object.getLocalAngle();
            ASSERT_TRUE(std::isfinite(angle)) << step;
            float const swing = Kessel::wrapAngleToPi(angle - base) * sign;
            EXPECT_GE(swing, 0.0f) << step;
            EXPECT_LE(swing, limit + 1e-6f) << step;
            if (ordinary) {
                EXPECT_EQ(angle, expected) << step;
            }
        }
    }
}

TEST(KesselObjectMotion, APinHoldsTheArmAndStopsAtItsLimit)
{
    InteractiveObject object(Vector2(0, -5), 0.0f, Vector2(1, 1), true, false);
    PropertyList list;
    list.setValueForKey("PinOffset", Property("0 5"));
    list.setValueForKey("PinMinAngle", Property(-30.0f));
    list.setValueForKey("PinMaxAngle", Property(30.0f));
    object.setProperties(list);
    EXPECT_EQ(object.mPinPoint, Vector2(0, 0));
    // Pushed far to the right: it swings up to +30 degrees and stops there.
    object.mVelocity = Vector2(400, 0);
    object.mVelDamping = 1.0f;
    run(object, 10);
    float const limit = 30.0f * 0.017453292f;
    EXPECT_NEAR(object.mPinAngle, limit, 1e-5f);
    EXPECT_NEAR(object.getWorldPosition().X, 5.0f * std::sin(limit), 1e-4f);
    EXPECT_NEAR(object.getWorldPosition().Y, -5.0f * std::cos(limit), 1e-4f);
    EXPECT_EQ(object.mVelocity, Vector2(0, 0));
    EXPECT_NEAR(object.getLocalAngle(), limit, 1e-5f);
}

TEST(KesselObjectMotion, DraggingIsLimitedToTheMaximumSpeed)
{
    InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, true);
    PropertyList list;
    list.setValueForKey("Draggable", Property(1));
    object.setProperties(list);
    object.handleTouchDown(Vector2(0, 0));
    object.handleTouchMoved(Vector2(0, 0), Vector2(0, 0));
    object.handleTouchMoved(Vector2(300, 0), Vector2(0, 0));
    object.update(0.0f);  // a frame of no time moves nothing and leaves no NaN behind
    EXPECT_EQ(object.getWorldPosition(), Vector2(0, 0));
    object.update(1.0f / 60.0f);
    EXPECT_NEAR(object.getWorldPosition().X, 72.0f / 60.0f, 1e-4f);
}

// A switched "Pause" or "ReverseDirection" spin motor runs from the start;
// every input that comes on stops or turns it, and it runs on as before only
// when the last input has let go. An unknown behaviour changes nothing.
TEST(KesselObjectMotion, SwitchBehavioursPauseOrReverseTheSpinUntilTheLastInputLetsGo)
{
    struct Case {
        char const* behaviour;
        bool motorOnAtStart;
        float spinWhileHeld;
        bool motorOnWhileHeld;
    } const cases[] = {
        {"Pause", true, 0.0f, false},
        {"ReverseDirection", true, -1.0f, true},
        {"Sideways", false, 1.0f, true},  // left at behaviour 0: the inputs switch the motor itself
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.behaviour);
        InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
        PropertyList list;
        list.setValueForKey("DegreesPerSecond", Property(60.0f));
        list.setValueForKey("SwitchBehavior", Property(c.behaviour));
        object.setProperties(list);
        EXPECT_EQ(object.mMotorOn, c.motorOnAtStart);
        EXPECT_EQ(object.mSpinDirection, 1.0f);

        object.setMotorOn(true);
        object.setMotorOn(true);
        object.setMotorOn(false);  // the second input still holds it
        EXPECT_EQ(object.mSpinDirection, c.spinWhileHeld);
        EXPECT_EQ(object.mMotorOn, c.motorOnWhileHeld);
        float const before = object.getLocalAngle();
        run(object, 30);
        float const turned = (c.motorOnWhileHeld ? 0.5f * 60.0f * c.spinWhileHeld : 0.0f) * 0.017453292f;
        EXPECT_NEAR(object.getLocalAngle() - before, turned, 1e-4f);

        object.setMotorOn(false);
        EXPECT_EQ(object.mMotorOnCount, 0);
        EXPECT_EQ(object.mSpinDirection, 1.0f);
        EXPECT_EQ(object.mMotorOn, c.motorOnAtStart);
    }
}

// The definition's list and then the level's: timers of both follow each
// other, the per-point motor values of the first are lost to the second, and
// path points are taken from the object (scaled with it) unless global.
TEST(KesselObjectMotion, PropertyListsLayerAsTheyArrive)
{
    InteractiveObject object(Vector2(5, 5), 0.0f, Vector2(2, 2), true, false);
    PropertyList definition;
    definition.setValueForKey("PathPos0", Property("0 0"));
    definition.setValueForKey("PathPos1", Property("1 0"));
    definition.setValueForKey("MotorWaitTime0", Property(1.0f));
    definition.setValueForKey("MotorWaitTime1", Property(2.0f));
    definition.setValueForKey("MotorTurnSpeed1", Property(90.0f));  // without index 0: not read
    definition.setValueForKey("MotorEase0", Property("out"));
    definition.setValueForKey("Timer0", Property("1 0.5"));
    definition.setValueForKey("PlatinumType", Property("Platinum"));
    object.setProperties(definition);
    ASSERT_EQ(object.mPath.size(), 2u);
    EXPECT_EQ(object.mPath[1], Vector2(7, 5));
    EXPECT_EQ(object.mConstraintType, InteractiveObject::CONSTRAINT_PATH);
    EXPECT_EQ(object.mMotorWaitTimes, (std::vector<float>{1.0f, 2.0f, 0.0f}));
    EXPECT_EQ(object.mMotorTurnSpeeds, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(object.mMotorEases[0], InteractiveObject::EASE_OUT);
    EXPECT_EQ(object.mPlatinumType, 2);

    PropertyList level;
    level.setValueForKey("Timer0", Property("0 1.5"));
    level.setValueForKey("Timer1", Property("1 0.25"));
    level.setValueForKey("Timer3", Property("1 9"));  // after a gap: not read
    object.setProperties(level);
    ASSERT_EQ(object.mTimers.size(), 3u);
    EXPECT_TRUE(object.mTimers[0].on);
    EXPECT_FLOAT_EQ(object.mTimers[0].duration, 0.5f);
    EXPECT_FALSE(object.mTimers[1].on);
    EXPECT_FLOAT_EQ(object.mTimers[1].duration, 1.5f);
    EXPECT_EQ(object.mMotorWaitTimes, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(object.mMotorEases[0], InteractiveObject::EASE_NONE);
    EXPECT_EQ(object.mPlatinumType, 2);  // untouched by a list without it

    // The timers step at most once an update and go round.
    std::vector<int> indexes;
    for (int step = 0; step < 6; ++step) {
        object.update(0.6f);
        indexes.push_back(object.mTimerIndex);
    }
    EXPECT_EQ(indexes, (std::vector<int>{1, 1, 1, 2, 0, 1}));

    PropertyList global;
    global.setValueForKey("PathIsGlobal", Property(1));
    global.setValueForKey("PathPos0", Property("1 1"));
    object.setProperties(global);
    EXPECT_EQ(object.mPath, (std::vector<Vector2>{Vector2(2, 2)}));

    struct Word {
        char const* text;
        int ease;
        int platinum;
    } const words[] = {{"in", 1, 3},       {"out", 2, 3},        {"both", 3, 3},        {"In", 0, 3},
                       {"normal", 0, 1},   {"NORMAL", 0, 1},     {"platinum", 0, 2},    {"", 0, 3}};
    for (Word const& w : words) {
        EXPECT_EQ(InteractiveObject::strToMoveEase(w.text), w.ease) << w.text;
        EXPECT_EQ(InteractiveObject::strToPlatinumType(w.text), w.platinum) << w.text;
    }
}

// A move of 10 units at 5 units a second takes 2 s, stretched by pi/2 when
// it eases in or out and by pi when it eases both ways; half-way through
// its time it has covered the eased share of the way.
TEST(KesselObjectMotion, EasedMovesTakeTheirStretchedTime)
{
    float const pi = 3.14159265f;
    struct Case {
        char const* ease;
        float seconds;
        float halfWay;  // share of the way at half the time
    } const cases[] = {
        {"", 2.0f, 0.5f},
        {"in", pi, 1.0f - std::cos(pi / 4.0f)},
        {"out", pi, std::sin(pi / 4.0f)},
        {"both", 2.0f * pi, 0.5f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.ease);
        InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
        PropertyList list;
        list.setValueForKey("PathPos0", Property("0 0"));
        list.setValueForKey("PathPos1", Property("10 0"));
        list.setValueForKey("MotorMoveSpeed", Property(5.0f));
        list.setValueForKey("MotorEase", Property(c.ease));
        list.setValueForKey("MotorOn", Property(1));
        object.setProperties(list);
        EXPECT_NEAR(object.mMotorRate, 1.0f / c.seconds, 1e-5f);
        // Half the time in 1/600 s steps (the rate is per second).
        int const steps = int(std::lround(c.seconds * 0.5f * 600.0f));
        float const dt = c.seconds * 0.5f / float(steps);
        for (int i = 0; i < steps; ++i) {
            object.update(dt);
        }
        EXPECT_NEAR(object.getWorldPosition().X, 10.0f * c.halfWay, 2e-2f);
    }
}

// A path of one point has no segment: the motor does nothing, and the path
// holds the object on its point with no speed left.
TEST(KesselObjectMotion, APathOfOnePointHoldsTheObjectOnIt)
{
    InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    PropertyList list;
    list.setValueForKey("PathPos0", Property("3 4"));
    list.setValueForKey("MotorOn", Property(1));
    list.setValueForKey("GravityScale", Property(1.0f));
    object.setProperties(list);
    EXPECT_EQ(object.mMotorCommand, -1);
    object.mVelocity = Vector2(50, 0);
    run(object, 20);
    EXPECT_EQ(object.getWorldPosition(), Vector2(3, 4));
    EXPECT_EQ(object.mVelocity, Vector2(0, 0));
    EXPECT_EQ(object.mMotorCommand, -1);
}

InteractiveObject* makeVacuum(PropertyList const& extra)
{
    auto* object = makeBox(Vector2(0, 0));
    PropertyList list = extra;
    list.setValueForKey("VacuumOn", Property(1));
    object->setProperties(list);
    object->_buildVaccuum();
    return object;
}

TEST(KesselObjectVacuum, ArcsForcesAndStagger)
{
    InteractiveObject::sVacuumStagger = 0;
    std::unique_ptr<InteractiveObject> vacuum(makeVacuum(PropertyList()));
    ASSERT_EQ(vacuum->mVacuumShape, 1);  // after the box
    EXPECT_EQ(vacuum->mVacuumMouthCount, 1);
    EXPECT_EQ(vacuum->mVacuumArcCount, 20);  // 90 degrees give 18 inner points
    std::vector<Vector2> const& arc = vacuum->mWorldShapes[1];
    EXPECT_NEAR(arc[1].X, 8.0f * std::cos(0.7853982f), 1e-4f);  // from the maximum angle
    EXPECT_NEAR(arc[1].Y, 8.0f * std::sin(0.7853982f), 1e-4f);
    EXPECT_NEAR(arc.back().Y, -8.0f * std::sin(0.7853982f), 1e-4f);

    struct Case {
        Vector2 at;
        bool blows;
        float force;  // along +x (towards the mouth from the right is -x)
    } const cases[] = {
        {Vector2(0, 0), false, 0.0f},             // at the mouth: capped, but no direction
        {Vector2(4, 0), false, -50.0f},           // 20 * (2^2 - 1) = 60, capped at 50
        {Vector2(6, 0), false, -20.0f * (64.0f / 36.0f - 1.0f)},
        {Vector2(8, 0), false, 0.0f},             // the far edge
        {Vector2(6, 0), true, 20.0f * (64.0f / 36.0f - 1.0f)},
    };
    for (Case const& c : cases) {
        vacuum->mVacuumBlows = c.blows;
        Ostra::BaseParticle particle{};
        particle.mPosition = c.at;
        particle.mOldPosition = c.at;
        vacuum->applyVacuumForce(&particle);
        EXPECT_NEAR(particle.mForce.X, c.force, 1e-3f) << c.at.X;
        EXPECT_NEAR(particle.mForce.Y, 0.0f, 1e-5f);
    }

    // Five vacuums one after another start their occlusion passes on different updates.
    std::vector<int> countdowns{vacuum->mVacuumOcclusionCountdown};
    std::vector<std::unique_ptr<InteractiveObject>> more;
    for (int i = 0; i < 5; ++i) {
        more.emplace_back(makeVacuum(PropertyList()));
        countdowns.push_back(more.back()->mVacuumOcclusionCountdown);
    }
    EXPECT_EQ(countdowns, (std::vector<int>{0, 1, 2, 3, 4, 0}));

    // "IgnoreVacuum" in the level's list drops the request and keeps the real shape.
    InteractiveObject ignored(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    PropertyList request;
    request.setValueForKey("VacuumForce", Property(30.0f));
    ignored.setProperties(request);
    PropertyList level;
    level.setValueForKey("IgnoreVacuum", Property(1));
    ignored.setProperties(level);
    ignored._buildVaccuum();
    EXPECT_EQ(ignored.mVacuumShape, -1);
    EXPECT_TRUE(ignored.mLocalShapes.empty());

    // Given after the vacuum was built, it takes the vacuum polygon (always the last) away.
    std::unique_ptr<InteractiveObject> built(makeVacuum(PropertyList()));
    ASSERT_EQ(built->mVacuumShape, 1);
    built->setProperties(level);
    EXPECT_EQ(built->mVacuumShape, -1);
    EXPECT_EQ(built->mLocalShapes.size(), 1u);
    EXPECT_EQ(built->mWorldShapes.size(), 1u);
}

// The vacuum's polygon counts for containment and the closest point, but
// rays pass through it: only the object's own shapes stop them.
TEST(KesselObjectVacuum, RaysPassTheZoneThatContainsAndClosestPointSee)
{
    InteractiveObject::sVacuumStagger = 0;
    std::unique_ptr<InteractiveObject> vacuum(makeVacuum(PropertyList()));
    ASSERT_EQ(vacuum->mVacuumShape, 1);
    int shape = -1;
    EXPECT_TRUE(vacuum->contains(Vector2(5, 0), shape));
    EXPECT_EQ(shape, 1);
    Vector2 point;
    Vector2 normal;
    EXPECT_LT(vacuum->getClosestPoint(Vector2(5, 0), point, normal), 3.0f);  // the box is 4 away
    float distance = 0.0f;
    Vector2 hit;
    EXPECT_FALSE(vacuum->rayIntersect(Vector2(5, -10), Vector2(5, 10), distance, hit));
    EXPECT_FLOAT_EQ(distance, 20.0f);
    EXPECT_TRUE(vacuum->rayIntersect(Vector2(10, 0), Vector2(-10, 0), distance, hit));
    EXPECT_NEAR(hit.X, 1.0f, 1e-4f);  // through the zone onto the box
}

// The zone takes its friction's share of a particle's speed across the pull
// and leaves the speed along it; timers switch the zone on and off, each
// switch restarting the fade and a switch on bringing an occlusion pass.
TEST(KesselObjectVacuum, FrictionSlowsSidewaysDriftAndTimersSwitchTheZone)
{
    InteractiveObject::sVacuumStagger = 0;
    PropertyList list;
    list.setValueForKey("VacuumFriction", Property(0.1f));
    std::unique_ptr<InteractiveObject> vacuum(makeVacuum(list));
    struct Case {
        Vector2 velocity;  // per step
        Vector2 after;
    } const cases[] = {
        {Vector2(0, 1), Vector2(0, 0.9f)},   // across the pull towards the mouth at the origin
        {Vector2(-1, 0), Vector2(-1, 0)},    // along it
    };
    for (Case const& c : cases) {
        Ostra::BaseParticle particle{};
        particle.mPosition = Vector2(4, 0);
        particle.mOldPosition = particle.mPosition - c.velocity;
        vacuum->applyVacuumForce(&particle);
        Vector2 const v = particle.mPosition - particle.mOldPosition;
        EXPECT_NEAR(v.X, c.after.X, 1e-5f);
        EXPECT_NEAR(v.Y, c.after.Y, 1e-5f);
    }

    PropertyList timers;
    timers.setValueForKey("Timer0", Property("0 0.5"));
    timers.setValueForKey("Timer1", Property("1 0.5"));
    vacuum->setProperties(timers);
    vacuum->mVacuumOcclusionCountdown = 3;  // mid-way between passes
    std::vector<bool> on;
    for (int step = 0; step < 4; ++step) {
        vacuum->update(0.3f);
        on.push_back(vacuum->mVacuumOn);
        if (step == 1) {
            EXPECT_FLOAT_EQ(vacuum->mVacuumFadeTime, 0.0f) << "switched on this update";
            EXPECT_EQ(vacuum->mVacuumOcclusionCountdown, 4) << "and its pass ran at once";
        }
    }
    EXPECT_EQ(on, (std::vector<bool>{false, true, true, false}));
}

TEST(KesselObjectVacuum, SegmentMouthsAndNarrowZonesStillHaveTwoArcPoints)
{
    PropertyList list;
    list.setValueForKey("VacuumMinAngle", Property(0.0f));
    list.setValueForKey("VacuumMaxAngle", Property(0.0f));
    list.setValueForKey("VacuumNumRaycasts", Property(0));
    list.setValueForKey("VacuumCenterOffsetA", Property("0 -1"));
    list.setValueForKey("VacuumCenterOffsetB", Property("0 1"));
    std::unique_ptr<InteractiveObject> vacuum(makeVacuum(list));
    EXPECT_EQ(vacuum->mVacuumMouthCount, 2);
    EXPECT_EQ(vacuum->mVacuumArcCount, 2);
    EXPECT_EQ(vacuum->mWindZonePositions.size(), 4u);

    // A ray count from content that would need gigabytes of arc stops at 512 inner points.
    PropertyList huge;
    huge.setValueForKey("VacuumNumRaycasts", Property(2000000000));
    std::unique_ptr<InteractiveObject> capped(makeVacuum(huge));
    EXPECT_EQ(capped->mVacuumArcCount, 514);
}

TEST(KesselObjectCollision, SolidShapesBounceFivePercentAndKeepSlidingSpeed)
{
    Ostra::AABB bounds;
    bounds.clear();
    bounds.expandToInclude(Vector2(-50, -50));
    bounds.expandToInclude(Vector2(50, 50));
    Kessel::Fluids fluids(16, bounds);
    std::unique_ptr<InteractiveObject> box(makeBox(Vector2(0, 0)));
    struct Case {
        Vector2 position;
        Vector2 velocity;  // per step
        Vector2 after;
    } const cases[] = {
        {Vector2(-0.9f, 0), Vector2(10, 0), Vector2(-0.5f, 0)},  // head-on: 5 % back out
        // Not moving in: its old position stays, so the 0.1 push out to the
        // surface joins its velocity; the sliding speed is kept.
        {Vector2(-0.9f, 0), Vector2(0, 3), Vector2(-0.1f, 3)},
        {Vector2(-0.9f, 0), Vector2(-2, 1), Vector2(-2.1f, 1)},
    };
    for (Case const& c : cases) {
        int const index = fluids.addParticle(1, 1.0f, c.position, c.position - c.velocity, 0.0f, 0.0f);
        ASSERT_GE(index, 0);
        bool remove = true;
        box->particleHasCollided(&fluids, fluids.handle(1, index), 0, remove);
        EXPECT_FALSE(remove);
        Ostra::FluidParticle const& p = fluids.getParticlesForFluid(1)->mParticles[size_t(index)];
        EXPECT_NEAR(p.mPosition.X, -1.0f, 1e-5f);
        Vector2 const v = p.mPosition - p.mOldPosition;
        EXPECT_NEAR(v.X, c.after.X, 1e-4f);
        EXPECT_NEAR(v.Y, c.after.Y, 1e-4f);
        fluids.removeParticle(fluids.handle(1, index));
    }
    // A handle that names no live particle, a reused slot or a bad shape changes nothing.
    int const index = fluids.addParticle(1, 1.0f, Vector2(-0.9f, 0), Vector2(-1.9f, 0), 0.0f, 0.0f);
    Kessel::ParticleDescription stale = fluids.handle(1, index);
    stale.stamp = stale.stamp == 1 ? 2 : 1;
    bool remove = true;
    box->particleHasCollided(&fluids, stale, 0, remove);
    EXPECT_FLOAT_EQ(fluids.getParticlesForFluid(1)->mParticles[size_t(index)].mPosition.X, -0.9f);
    box->particleHasCollided(&fluids, Kessel::ParticleDescription{1, 9999, 1}, 0, remove);
    box->particleHasCollided(&fluids, Kessel::ParticleDescription{1, 0, 1}, 5, remove);
    box->particleHasCollided(nullptr, Kessel::ParticleDescription{1, 0, 1}, 0, remove);
}

TEST(KesselObjectOverlap, IntersectsWhenAVertexLiesInTheOther)
{
    std::unique_ptr<InteractiveObject> a(makeBox(Vector2(0, 0)));
    std::unique_ptr<InteractiveObject> b(makeBox(Vector2(1.5f, 1.5f)));
    std::unique_ptr<InteractiveObject> c(makeBox(Vector2(5, 0)));
    EXPECT_TRUE(a->intersects(b.get()));
    EXPECT_TRUE(b->intersects(a.get()));
    EXPECT_FALSE(a->intersects(c.get()));
    EXPECT_FALSE(a->intersects(nullptr));
}

}  // namespace
