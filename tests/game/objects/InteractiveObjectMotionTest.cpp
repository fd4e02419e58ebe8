// The base object's properties and motion: property parsing, gravity,
// dragging, the path and rotation motors with their switch behaviours, the
// pin and path constraints, timers, pumps and touch sprites.
#include "game/objects/InteractiveObject.h"

#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::InteractiveObject;

namespace {

float const kStep = 1.0f / 60.0f;
float const kPi = 3.14159265f;

PropertyList props(std::initializer_list<std::pair<char const*, char const*>> entries)
{
    PropertyList list;
    for (auto const& entry : entries) {
        list.setValueForKey(entry.first, Property(entry.second));
    }
    return list;
}

void run(InteractiveObject& object, int steps, float dt = kStep)
{
    for (int i = 0; i < steps; ++i) {
        object.update(dt);
    }
}

bool finite(Vector2 const& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

class InteractiveObjectMotionTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
    }
    void TearDown() override { Ostra::Logger::mMinimalSeverityToLog = mSeverity; }

    static std::unique_ptr<InteractiveObject> make(Vector2 position = Vector2(), Vector2 scale = Vector2(1, 1))
    {
        return std::make_unique<InteractiveObject>(position, 0.0f, scale, true, false);
    }

    int mSeverity = 0;
};

TEST_F(InteractiveObjectMotionTest, PropertyKeysAreReadWithUnitsAndIndices)
{
    auto object = make(Vector2(10, 20), Vector2(2, 2));
    object->setProperties(props({
        {"DegreesPerSecond", "180"},
        {"PathPos0", "0 0"}, {"PathPos1", "1 0"}, {"PathPos2", "2 0"}, {"PathPos4", "9 9"},  // 3 ends the path
        {"MotorMoveSpeed", "3"}, {"MotorMoveSpeed0", "4"}, {"MotorMoveSpeed1", "5"},
        {"MotorWaitTime2", "7"},  // no index 0: no per-point wait
        {"MotorTurnSpeed0", "90"}, {"MotorWaitTurn", "-45"},
        {"VelDamping", "nan"}, {"OmegaDamping", "0.5"}, {"MaxDragVelocity", "inf"},
        {"NoPulse", "1"}, {"FluidsCollide", "0"}, {"PopsBalloons", "1"}, {"Mute", "1"},
        {"IgnoreInEditorObjectSelect", "2"}, {"ClearMaterialGrid", "1"},
        {"TouchSprites", "0 3 x 7"}, {"Parent", "frame"}, {"Interactive", "1"},
    }));
    EXPECT_NEAR(object->mMotorAngularSpeed, kPi, 1e-5f);
    ASSERT_EQ(object->mPath.size(), 3u);
    EXPECT_EQ(object->mPath[0], Vector2(10, 20));
    EXPECT_EQ(object->mPath[2], Vector2(14, 20));
    EXPECT_EQ(object->mConstraintType, InteractiveObject::CONSTRAINT_PATH);
    EXPECT_EQ(object->mMotorMoveSpeeds, (std::vector<float>{4, 5, 3, 3}));
    EXPECT_EQ(object->mMotorWaitTimes, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_NEAR(object->mMotorTurnSpeeds[0], kPi / 2, 1e-5f);
    EXPECT_FLOAT_EQ(object->mMotorTurnSpeeds[1], 0.0f);
    EXPECT_NEAR(object->mMotorWaitTurns[3], -kPi / 4, 1e-5f);
    EXPECT_FLOAT_EQ(object->mVelDamping, 0.99f);  // unreadable: kept
    EXPECT_FLOAT_EQ(object->mOmegaDamping, 0.5f);
    EXPECT_FLOAT_EQ(object->mMaxDragVelocity, 80.0f);
    EXPECT_FALSE(object->mPulse);
    EXPECT_FALSE(object->mFluidsCollide);
    EXPECT_TRUE(object->mPopsBalloons);
    EXPECT_TRUE(object->mMute);
    EXPECT_FALSE(object->mIgnoreInEditorObjectSelect);  // only 1 counts
    EXPECT_TRUE(object->mClearMaterialGrid);
    EXPECT_EQ(object->mTouchSprites, (std::set<int>{0, 3, 7}));
    EXPECT_EQ(object->mParentName, "frame");
    EXPECT_TRUE(object->mInteractive);
    EXPECT_EQ(object->mProperties.stringForKey("PathPos4"), "9 9");

    // A later list's path replaces the earlier one; global points skip the position.
    object->setProperties(props({{"PathIsGlobal", "1"}, {"PathPos0", "1 1"}, {"PathPos1", "2 2"},
                                 {"IgnoreInEditorObjectSelect", "1"}}));
    EXPECT_EQ(object->mPath, (std::vector<Vector2>{Vector2(2, 2), Vector2(4, 4)}));
    EXPECT_EQ(object->mMotorMoveSpeeds.size(), 3u);  // reset with the path
    EXPECT_TRUE(object->mIgnoreInEditorObjectSelect);
}

TEST_F(InteractiveObjectMotionTest, SwitchBehaviorNames)
{
    struct Case {
        char const* text;
        int behavior;
        bool running;
        float factor;
    };
    Case const cases[] = {
        {"ReverseDirection", InteractiveObject::SWITCH_REVERSE_DIRECTION, true, 1.0f},
        {"Pause", InteractiveObject::SWITCH_PAUSE, true, 1.0f},
        {"Gravity", InteractiveObject::SWITCH_GRAVITY, true, -1.0f},
        {"pause", InteractiveObject::SWITCH_PLAIN, false, 1.0f},
        {"", InteractiveObject::SWITCH_PLAIN, false, 1.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        auto object = make();
        object->setProperties(props({{"DegreesPerSecond", "-30"}, {"SwitchBehavior", c.text},
                                     {"MaxRelativeAngle", "45"}}));
        EXPECT_EQ(object->mSwitchBehavior, c.behavior);
        EXPECT_EQ(object->mMotorRunning, c.running);
        EXPECT_FLOAT_EQ(object->mMotorFactor, c.factor);
    }
    // The swing limit takes the sign of the rotation speed.
    auto object = make();
    object->setProperties(props({{"DegreesPerSecond", "-30"}, {"SwitchBehavior", "Gravity"},
                                 {"MaxRelativeAngle", "45"}}));
    EXPECT_NEAR(object->mMaxRelativeAngle, -kPi / 4, 1e-5f);
}

TEST_F(InteractiveObjectMotionTest, AGravitySwingOfAbsurdSpeedStaysWithinItsLimit)
{
    // A step far beyond 2 pi once hung the swing, stepping the angle back by
    // whole turns that a float that large cannot lose.
    for (char const* speed : {"1e38", "-1e38", "3e37"}) {
        SCOPED_TRACE(speed);
        auto object = make();
        object->setProperties(props({{"DegreesPerSecond", speed}, {"SwitchBehavior", "Gravity"},
                                     {"MaxRelativeAngle", "45"}}));
        run(*object, 3);
        float const angle = object->getLocalAngle();
        ASSERT_TRUE(std::isfinite(angle));
        EXPECT_LE(std::fabs(angle), kPi / 4 + 1e-5f);
    }
}

TEST_F(InteractiveObjectMotionTest, GravityAccelerationAndDamping)
{
    auto object = make(Vector2(0, 10));
    object->setProperties(props({{"GravityScale", "2"}}));
    object->update(kStep);
    EXPECT_NEAR(object->getWorldPosition().Y, 10.0f - 20.0f * kStep * kStep, 1e-6f);
    EXPECT_NEAR(object->mVelocity.Y, -20.0f * kStep * 0.99f, 1e-6f);
    run(*object, 59);
    EXPECT_LT(object->mVelocity.Y, -14.0f);  // still gathering speed after one second
    EXPECT_FLOAT_EQ(object->getWorldPosition().X, 0.0f);

    // A running motor holds the object against gravity.
    auto held = make(Vector2(0, 10));
    held->setProperties(props({{"GravityScale", "1"}, {"DegreesPerSecond", "10"}, {"MotorOn", "1"}}));
    run(*held, 30);
    EXPECT_EQ(held->getWorldPosition(), Vector2(0, 10));
}

TEST_F(InteractiveObjectMotionTest, DraggingTrailsAFastFingerAndStopsOnRelease)
{
    auto object = make();
    object->handleTouchDown(Vector2(1, 0));
    EXPECT_FALSE(object->mTouched);  // not draggable: touches do nothing

    object->setProperties(props({{"Draggable", "1"}}));
    object->handleTouchDown(Vector2(1, 0));
    EXPECT_TRUE(object->mTouched);
    EXPECT_EQ(object->mGrabOffset, Vector2(1, 0));
    object->handleTouchMoved(Vector2(1.5f, 0), Vector2(1, 0));  // first move takes the grab again
    EXPECT_TRUE(object->mTouchMoved);
    EXPECT_EQ(object->mGrabOffset, Vector2(1.5f, 0));
    object->handleTouchMoved(Vector2(3.5f, 0), Vector2(1.5f, 0));
    EXPECT_EQ(object->mDragTarget, Vector2(2, 0));

    object->update(kStep);  // 2 units in a step is 120 per second: capped at 80, times 0.9
    EXPECT_NEAR(object->getWorldPosition().X, 72.0f * kStep, 1e-5f);
    object->update(kStep);  // the rest of the way is slow enough to close at 0.9
    EXPECT_NEAR(object->getWorldPosition().X, 1.2f + 0.8f * 0.9f, 1e-5f);

    object->handleTouchUp(Vector2(3.5f, 0));
    EXPECT_EQ(object->mVelocity, Vector2(0, 0));
    float const released = object->getWorldPosition().X;
    run(*object, 10);
    EXPECT_FLOAT_EQ(object->getWorldPosition().X, released);

    // A step of no length gives no speed (rather than a division by zero).
    object->handleTouchDown(Vector2(0, 0));
    object->handleTouchMoved(Vector2(0, 0), Vector2(0, 0));
    object->handleTouchMoved(Vector2(5, 5), Vector2(0, 0));
    object->update(0.0f);
    EXPECT_TRUE(finite(object->getWorldPosition()));
    EXPECT_TRUE(finite(object->mVelocity));
}

TEST_F(InteractiveObjectMotionTest, OpenPathStopsAtItsEndWithOneImpact)
{
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_DEBUG;
    auto object = make();
    // (A speed whose last step does not land within 0.01 of the end: such a
    // step counts as already resting there, and no impact is heard.)
    object->setProperties(props({{"PathPos0", "0 0"}, {"PathPos1", "10 0"}, {"MotorMoveSpeed", "7"},
                                 {"MotorTurnSpeed", "45"}, {"MotorOn", "1"}}));
    EXPECT_TRUE(object->mMotorRunning);
    run(*object, 60);
    EXPECT_NEAR(object->getWorldPosition().X, 7.0f, 0.1f);
    EXPECT_NEAR(object->getLocalAngle(), kPi / 4, 0.02f);  // 45 degrees per second while moving
    std::string const log = OstraTest::captureStderr([&] { run(*object, 200); });
    size_t const first = log.find("impact sound!");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("impact sound!", first + 1), std::string::npos);
    EXPECT_EQ(object->getWorldPosition(), Vector2(10, 0));
    EXPECT_NEAR(object->getLocalAngle(), kPi / 4 * 10.0f / 7.0f, 1e-4f);

    std::vector<Vector2> path;
    bool closed = true;
    ASSERT_TRUE(object->getMotorPath(path, closed));
    EXPECT_EQ(path.size(), 2u);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(make()->getMotorPath(path, closed));
}

TEST_F(InteractiveObjectMotionTest, ClosedPathLoopsAndPingPongReturns)
{
    auto loop = make();
    loop->setProperties(props({{"PathPos0", "0 0"}, {"PathPos1", "10 0"}, {"PathPos2", "10 10"},
                               {"PathPos3", "0 10"}, {"PathIsClosed", "1"}, {"MotorMoveSpeed", "10"},
                               {"MotorOn", "1"}}));
    struct Stop {
        int steps;
        Vector2 where;
    };
    // A step is lost at each corner, so the checks allow a few steps' travel.
    for (Stop const& stop : {Stop{90, Vector2(10, 5)}, Stop{60, Vector2(5, 10)}, Stop{60, Vector2(0, 5)},
                             Stop{60, Vector2(5, 0)}}) {
        run(*loop, stop.steps);
        EXPECT_NEAR(loop->getWorldPosition().X, stop.where.X, 0.7f);
        EXPECT_NEAR(loop->getWorldPosition().Y, stop.where.Y, 0.7f);
    }

    auto pingPong = make();
    pingPong->setProperties(props({{"PathPos0", "0 0"}, {"PathPos1", "10 0"}, {"MotorPingPong", "1"},
                                   {"MotorMoveSpeed", "10"}, {"MotorOn", "1"}}));
    run(*pingPong, 90);
    EXPECT_NEAR(pingPong->getWorldPosition().X, 5.0f, 0.5f);
    EXPECT_EQ(pingPong->mMotorDirection, -1);
    run(*pingPong, 60);
    EXPECT_NEAR(pingPong->getWorldPosition().X, 5.0f, 0.5f);
    EXPECT_EQ(pingPong->mMotorDirection, 1);
}

TEST_F(InteractiveObjectMotionTest, PingPongComesBackPointByPointWithoutWaits)
{
    // Out along three segments and back: every step moves at most the speed
    // allows, and the way back passes points 2 and 1 to reach point 0.
    auto object = make();
    object->setProperties(props({{"PathPos0", "0 0"}, {"PathPos1", "10 0"}, {"PathPos2", "20 0"},
                                 {"PathPos3", "30 0"}, {"MotorPingPong", "1"}, {"MotorMoveSpeed", "10"},
                                 {"MotorOn", "1"}}));
    float lowestOnTheWayBack = 30.0f;
    Vector2 last = object->getWorldPosition();
    for (int i = 0; i < 60 * 7; ++i) {
        object->update(kStep);
        Vector2 const p = object->getWorldPosition();
        ASSERT_LE((p - last).length(), 10.0f * kStep + 1e-3f) << i;
        last = p;
        if (i > 60 * 3 + 10) {
            lowestOnTheWayBack = std::min(lowestOnTheWayBack, p.X);
        }
    }
    EXPECT_LT(lowestOnTheWayBack, 0.5f);
}

TEST_F(InteractiveObjectMotionTest, PingPongWaitIsTakenAtTheClampedPoint)
{
    auto object = make();
    object->setProperties(props({{"PathPos0", "0 0"}, {"PathPos1", "10 0"}, {"PathPos2", "20 0"},
                                 {"MotorPingPong", "1"}, {"MotorMoveSpeed", "10"}, {"MotorWaitTime", "0"},
                                 {"MotorWaitTime0", "0"}, {"MotorWaitTime1", "1"}, {"MotorOn", "1"}}));
    // Out over point 1 (a wait there too), to point 2, then the wait that
    // follows is held at point 1, the last command's start.
    bool waitedAtTheMiddle = false;
    for (int i = 0; i < 400 && !waitedAtTheMiddle; ++i) {
        object->update(kStep);
        waitedAtTheMiddle = object->mMotorDirection < 0 && object->mMotorWaiting;
    }
    ASSERT_TRUE(waitedAtTheMiddle);
    EXPECT_EQ(object->mMotorCommand, 1);
    EXPECT_EQ(object->mMotorTo, Vector2(10, 0));
}

TEST_F(InteractiveObjectMotionTest, DegeneratePathsAndSpeedsStayFinite)
{
    struct Case {
        char const* name;
        PropertyList list;
        Vector2 scale;
        Vector2 expectedEnd;
    };
    Case const cases[] = {
        {"repeated point", props({{"PathPos0", "0 0"}, {"PathPos1", "0 0"}, {"PathPos2", "5 0"},
                                  {"MotorMoveSpeed", "5"}, {"MotorTurnSpeed", "90"}, {"MotorOn", "1"}}),
         Vector2(1, 1), Vector2(5, 0)},
        {"speed 0", props({{"PathPos0", "0 0"}, {"PathPos1", "5 0"}, {"MotorMoveSpeed", "0"},
                           {"MotorTurnSpeed", "90"}, {"MotorOn", "1"}}),
         Vector2(1, 1), Vector2(0, 0)},
        {"negative speed", props({{"PathPos0", "0 0"}, {"PathPos1", "5 0"}, {"MotorMoveSpeed", "-2"},
                                  {"MotorOn", "1"}}),
         Vector2(1, 1), Vector2(0, 0)},
        {"collapsed scale", props({{"PathPos0", "0 0"}, {"PathPos1", "5 0"}, {"MotorOn", "1"}}), Vector2(0, 0),
         Vector2(0, 0)},
        {"single point", props({{"PathPos0", "3 3"}, {"MotorOn", "1"}, {"GravityScale", "1"}}), Vector2(1, 1),
         Vector2(0, 0)},
        {"unreadable point", props({{"PathPos0", "nan 0"}, {"PathPos1", "5 0"}, {"MotorOn", "1"}}), Vector2(1, 1),
         Vector2(0, 0)},
        {"tiny wait", props({{"PathPos0", "0 0"}, {"PathPos1", "5 0"}, {"MotorWaitTime0", "1e-30"},
                             {"MotorMoveSpeed", "5"}, {"MotorOn", "1"}}),
         Vector2(1, 1), Vector2(5, 0)},
        {"gear beyond the sprites", props({{"GearIndex", "4"}, {"DegreesPerSecond", "nan"}, {"MotorOn", "1"}}),
         Vector2(1, 1), Vector2(0, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = make(Vector2(), c.scale);
        object->setProperties(c.list);
        object->update(0.0f);
        run(*object, 120);
        EXPECT_TRUE(finite(object->getWorldPosition()));
        EXPECT_TRUE(std::isfinite(object->getLocalAngle()));
        if (c.list.intForKey("GravityScale") == 0) {
            EXPECT_NEAR(object->getWorldPosition().X, c.expectedEnd.X, 1e-4f);
            EXPECT_NEAR(object->getWorldPosition().Y, c.expectedEnd.Y, 1e-4f);
        }
    }
}

TEST_F(InteractiveObjectMotionTest, SwitchesAreCountedByBehaviour)
{
    // Plain: two switches on, one off: still running until the other lets go.
    auto plain = make();
    plain->setProperties(props({{"DegreesPerSecond", "60"}}));
    plain->setMotorOn(true);
    plain->setMotorOn(true);
    plain->setMotorOn(false);
    EXPECT_TRUE(plain->mMotorRunning);
    run(*plain, 60);
    EXPECT_NEAR(plain->getLocalAngle(), kPi / 3, 1e-3f);
    plain->setMotorOn(false);
    EXPECT_FALSE(plain->mMotorRunning);
    run(*plain, 60);
    EXPECT_NEAR(plain->getLocalAngle(), kPi / 3, 1e-3f);

    // Pause: stands still while any switch holds it.
    auto pause = make();
    pause->setProperties(props({{"DegreesPerSecond", "60"}, {"SwitchBehavior", "Pause"}}));
    pause->setMotorOn(true);
    pause->setMotorOn(true);
    pause->setMotorOn(false);
    run(*pause, 60);
    EXPECT_FLOAT_EQ(pause->getLocalAngle(), 0.0f);
    pause->setMotorOn(false);
    run(*pause, 60);
    EXPECT_NEAR(pause->getLocalAngle(), kPi / 3, 1e-3f);

    // Reverse: turns backwards while held.
    auto reverse = make();
    reverse->setProperties(props({{"DegreesPerSecond", "60"}, {"SwitchBehavior", "ReverseDirection"}}));
    reverse->setMotorOn(true);
    run(*reverse, 60);
    EXPECT_NEAR(reverse->getLocalAngle(), -kPi / 3, 1e-3f);
    reverse->setMotorOn(false);
    run(*reverse, 60);
    EXPECT_NEAR(reverse->getLocalAngle(), 0.0f, 1e-3f);

    // Gravity: swings up to the limit while held and back to the base after.
    auto swing = make();
    swing->setProperties(props({{"DegreesPerSecond", "90"}, {"SwitchBehavior", "Gravity"},
                                {"MaxRelativeAngle", "45"}}));
    run(*swing, 30);
    EXPECT_FLOAT_EQ(swing->getLocalAngle(), 0.0f);
    swing->setMotorOn(true);
    run(*swing, 120);
    EXPECT_NEAR(swing->getLocalAngle(), kPi / 4, 1e-4f);
    swing->setMotorOn(false);
    run(*swing, 120);
    EXPECT_NEAR(swing->getLocalAngle(), 0.0f, 1e-4f);
}

TEST_F(InteractiveObjectMotionTest, PinKeepsTheObjectOnItsCircleWithinItsLimits)
{
    auto object = make(Vector2(0, 0));
    object->setProperties(props({{"PinOffset", "0 5"}, {"PinMinAngle", "-20"}, {"PinMaxAngle", "10"},
                                 {"VelDamping", "1"}}));
    EXPECT_EQ(object->mConstraintType, InteractiveObject::CONSTRAINT_PIN);
    EXPECT_EQ(object->mPinPoint, Vector2(0, 5));
    EXPECT_EQ(object->mPinOffset, Vector2(0, -5));
    object->mVelocity = Vector2(3, 0);
    object->update(kStep);
    EXPECT_NEAR((object->getWorldPosition() - Vector2(0, 5)).length(), 5.0f, 1e-4f);
    EXPECT_GT(object->mPinAngle, 0.0f);  // swung counter-clockwise, to +x
    EXPECT_NEAR(object->getLocalAngle(), object->mPinAngle, 1e-6f);
    run(*object, 120);
    EXPECT_NEAR(object->mPinAngle, 10.0f * 0.017453292f, 1e-5f);
    EXPECT_EQ(object->mVelocity, Vector2(0, 0));  // at the limit
    EXPECT_NEAR((object->getWorldPosition() - Vector2(0, 5)).length(), 5.0f, 1e-4f);

    // A pin and a path in one list: the path wins.
    auto both = make();
    both->setProperties(props({{"PinOffset", "0 5"}, {"PathPos0", "0 0"}, {"PathPos1", "1 0"}}));
    EXPECT_EQ(both->mConstraintType, InteractiveObject::CONSTRAINT_PATH);

    // A pin at the object itself has no direction: it stays put, finite.
    auto degenerate = make(Vector2(2, 2));
    degenerate->setProperties(props({{"PinOffset", "0 0"}, {"GravityScale", "1"}}));
    run(*degenerate, 10);
    EXPECT_TRUE(finite(degenerate->getWorldPosition()));
}

TEST_F(InteractiveObjectMotionTest, PathConstraintHoldsTheObjectOnThePath)
{
    auto object = make(Vector2(5, 0));
    object->setProperties(props({{"PathIsGlobal", "1"}, {"PathPos0", "0 0"}, {"PathPos1", "10 0"},
                                 {"GravityScale", "1"}, {"VelDamping", "1"}}));
    object->mVelocity = Vector2(6, 0);
    run(*object, 30);
    EXPECT_FLOAT_EQ(object->getWorldPosition().Y, 0.0f);
    EXPECT_FLOAT_EQ(object->mVelocity.Y, 0.0f);  // gravity across the path is taken out
    EXPECT_NEAR(object->getWorldPosition().X, 8.0f, 0.2f);
    run(*object, 60);
    EXPECT_EQ(object->getWorldPosition(), Vector2(10, 0));  // at the end: stopped
    EXPECT_EQ(object->mVelocity, Vector2(0, 0));
}

TEST_F(InteractiveObjectMotionTest, TimersStepThroughTheirEntriesAndWrap)
{
    auto object = make();
    object->setProperties(props({{"Timer0", "1 0.5"}, {"Timer1", "0 0.25"}, {"Timer3", "1 9"}}));
    ASSERT_EQ(object->mTimers.size(), 2u);
    EXPECT_TRUE(object->mActive);
    int const expected[] = {0, 0, 0, 0, 1, 1, 0, 0, 0};  // after each step of 1/8 s
    for (int index : expected) {
        object->update(0.125f);
        EXPECT_EQ(object->mTimerIndex, index);
    }
    EXPECT_FLOAT_EQ(object->mTimerTime, 0.375f);  // the overshoot is carried

    // Entries accumulate over lists, each duration as given; the first entry sets mActive.
    object->setProperties(props({{"Timer0", "0 -3"}, {"Timer1", "1 nan"}}));
    EXPECT_EQ(object->mTimers.size(), 3u);  // an entry that is not two numbers is left out
    EXPECT_FLOAT_EQ(object->mTimers[2].duration, -3.0f);
    auto off = make();
    off->setProperties(props({{"Timer0", "0 1"}}));
    EXPECT_FALSE(off->mActive);
}

class InteractiveObjectSpriteMotionTest : public ObjectTest::ContentFixture {};

TEST_F(InteractiveObjectSpriteMotionTest, PumpsTouchSpritesAndGear)
{
    writeDefinition("/O/pump.hs",
                    "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"2 0\" angle=\"0\" gridSize=\"1 1\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"1 1\"/></Sprites>");
    InteractiveObject object(Vector2(1, 1), 0.0f, Vector2(1, 1), true, false);
    ObjectTest::LoadRecord record;
    object.init("/O/pump.hs",
                props({{"PumpIndices", "0 9 -1"}, {"PumpOffset0", "1 0"}, {"TouchSprites", "1 5"},
                       {"Draggable", "1"}, {"GearIndex", "1"}, {"DegreesPerSecond", "1"}}),
                record.callback());
    ASSERT_EQ(record.calls.size(), 1u);

    // The pumped sprite hangs under its offset node without moving.
    ASSERT_EQ(object.mForegroundPumps.size(), 1u);
    Ostra::Node* node = object.mForegroundPumps[0].node;
    Ostra::Sprite* pumped = object.mForegroundSprites[0].sprite;
    EXPECT_STREQ(node->getName(), "PumpOffsetNode");
    EXPECT_EQ(pumped->getParent(), node);
    EXPECT_EQ(node->getWorldPosition(), Vector2(2, 1));
    EXPECT_EQ(pumped->getWorldPosition(), Vector2(3, 1));
    object.update(0.05f);
    float const s = 0.2f * std::sin(10.0f * 0.05f);
    EXPECT_NEAR(node->getLocalScale().X, 1.0f + s, 1e-5f);
    EXPECT_NEAR(node->getLocalScale().Y, 1.0f - s, 1e-5f);

    Ostra::Sprite* touchy = object.mForegroundSprites[1].sprite;
    object.handleTouchDown(Vector2(1, 1));
    EXPECT_EQ(touchy->getCurrentAnimation()->getName(), "TOUCHED");
    object.handleTouchUp(Vector2(1, 1));
    EXPECT_EQ(touchy->getCurrentAnimation()->getName(), "IDLE");

    object.setMotorOn(true);
    EXPECT_EQ(touchy->getCurrentAnimation()->getName(), "IDLE_ON");
    object.setMotorOn(false);
    EXPECT_EQ(touchy->getCurrentAnimation()->getName(), "IDLE");
}

// A path given again after the motor found its place on the first one: the
// motor drives along the new path, not between the points of the old one.
TEST_F(InteractiveObjectSpriteMotionTest, ALaterPathReplacesTheOneTheMotorWasOn)
{
    // Up the y axis by default, switched on with gravity: the place is taken at once.
    writeDefinition("/O/rail.hs",
                    "<DefaultProperties><Property name=\"PathPos0\" value=\"0 0\"/>"
                    "<Property name=\"PathPos1\" value=\"0 10\"/><Property name=\"GravityScale\" value=\"1\"/>"
                    "<Property name=\"MotorOn\" value=\"1\"/></DefaultProperties>");
    InteractiveObject object(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    ObjectTest::LoadRecord record;
    // The level lays it along the x axis instead.
    object.init("/O/rail.hs", props({{"PathPos0", "0 0"}, {"PathPos1", "10 0"}, {"DegreesPerSecond", "0"}}),
                record.callback());
    ASSERT_EQ(record.calls.size(), 1u);
    run(object, 60);
    EXPECT_NEAR(object.getWorldPosition().X, 1.0f, 0.05f);
    EXPECT_NEAR(object.getWorldPosition().Y, 0.0f, 1e-4f);
}

// "PumpIsBG" followed by the position in "PumpIndices" takes the index from
// the background sprites; each list pulses from its own index 0.
TEST_F(InteractiveObjectSpriteMotionTest, BackgroundPumpsComeFromTheBackgroundSprites)
{
    writeDefinition("/O/pumps.hs",
                    "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"2 0\" angle=\"0\" gridSize=\"1 1\"/>"
                    "<Sprite filename=\"/O/sprite.xml\" pos=\"0 3\" angle=\"0\" gridSize=\"1 1\" "
                    "isBackground=\"true\"/></Sprites>");
    InteractiveObject object(Vector2(1, 1), 0.0f, Vector2(1, 1), true, false);
    ObjectTest::LoadRecord record;
    // 0: background sprite 0; 1: foreground sprite 0; 2: no background sprite 1.
    object.init("/O/pumps.hs",
                props({{"PumpIndices", "0 0 1"}, {"PumpIsBG0", "1"}, {"PumpOffset0", "0 1"}, {"PumpIsBG2", "1"}}),
                record.callback());
    ASSERT_EQ(record.calls.size(), 1u);
    ASSERT_EQ(object.mBackgroundPumps.size(), 1u);
    ASSERT_EQ(object.mForegroundPumps.size(), 1u);

    struct Case {
        char const* what;
        Ostra::Node* node;
        Ostra::Sprite* sprite;
        Vector2 nodeAt;
        Vector2 spriteAt;
    };
    Case const cases[] = {
        {"background", object.mBackgroundPumps[0].node, object.mBackgroundSprites[0].sprite, Vector2(1, 2),
         Vector2(1, 4)},
        {"foreground", object.mForegroundPumps[0].node, object.mForegroundSprites[0].sprite, Vector2(1, 1),
         Vector2(3, 1)},
    };
    object.update(0.05f);
    float const s = 0.2f * std::sin(10.0f * 0.05f);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(c.node->getName(), "PumpOffsetNode");
        EXPECT_EQ(c.sprite->getParent(), c.node);
        EXPECT_EQ(c.node->getWorldPosition(), c.nodeAt);
        EXPECT_NEAR(c.node->getLocalScale().X, 1.0f + s, 1e-5f);
        EXPECT_NEAR(c.node->getLocalScale().Y, 1.0f - s, 1e-5f);
        // The pulse is around the node, so the sprite's rest place is kept.
        c.node->setLocalScale(Vector2(1, 1));
        EXPECT_EQ(c.sprite->getWorldPosition(), c.spriteAt);
    }
}

}  // namespace
