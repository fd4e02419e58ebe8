// The fan: its keys, gears turning with the zone's strength, the blades
// spinning up and down, the rattle of the vacuum type, following its own
// vacuum or a connected drain's, and the reports to the world.
#include "game/objects/Fan.h"
#include "game/objects/Spout.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include "ObjectTestSupport.h"
#include "ShippedContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::SharedPtr;
using Ostra::SpriteAnimation;
using Ostra::Vector2;
using Tarrow::Fan;
using Tarrow::InteractiveObject;

namespace {

float const kStep = 1.0f / 60.0f;
// Radians in one degree, to compare the sprite angles with the degrees in the tables.
float const kDeg = 0.017453292f;

// Values go in as text, as they would from a definition, so the fan's own parsing is tested too.
PropertyList props(std::initializer_list<std::pair<char const*, char const*>> entries)
{
    PropertyList list;
    for (auto const& entry : entries) {
        list.setValueForKey(entry.first, Property(entry.second));
    }
    return list;
}

// A sprite with a looping animation `name` of four frames at 8 fps.
Ostra::Sprite* spriteWith(char const* name)
{
    // The 8 fps stay as they are; what the fan changes, and the tests read, is the animation's
    // speed.
    auto* sprite = new Ostra::Sprite("IO_Sprite", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
    SharedPtr<SpriteAnimation> animation(new SpriteAnimation());
    animation->setName(name);
    animation->setFps(8.0f);
    SpriteAnimation::AnimationFrame frame;
    frame.size = Vector2(1, 1);
    for (int i = 0; i < 4; ++i) {
        animation->addFrame(frame);
    }
    sprite->addAnimation(animation);
    return sprite;
}

// Stores copies of the parameters, so the records stay usable whatever becomes of the data after
// the call.
struct FanRecord {
    std::vector<InteractiveObject::VacuumSwitchedParameters> switched;
    std::vector<InteractiveObject::VacuumRunningParameters> running;
    void onSwitched(void* data) { switched.push_back(*static_cast<InteractiveObject::VacuumSwitchedParameters*>(data)); }
    void onRunning(void* data) { running.push_back(*static_cast<InteractiveObject::VacuumRunningParameters*>(data)); }
};

// Log threshold and tweaked values are global and are put back after each test.
class FanTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ValueTweaker::resetForTests();
    }
    void TearDown() override
    {
        Ostra::ValueTweaker::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // A fan with blade sprite 0 (background), a housing (foreground 0) and a
    // gear (foreground 1) at (1, 2); a vacuum of force `force`, off; loading finished.
    std::unique_ptr<Fan> makeFan(char const* type, char const* force)
    {
        auto fan = std::make_unique<Fan>(Vector2(0, 0), 0.0f, Vector2(1, 1));
        // The fan plays its blades through the animation called "On"; a sprite with only IDLE
        // would not serve as a blade here.
        fan->addSprite(spriteWith("On"), Vector2(0, 0), 0.0f, Vector2(1, 1), false, InteractiveObject::DRAW_LAYER_BACK);
        // Rests at an angle of 0.2, so the rattle test can tell a swing around the rest pose from
        // one around zero.
        fan->addSprite(spriteWith("IDLE"), Vector2(0, 0), 0.2f, Vector2(1, 1), true,
                       InteractiveObject::DRAW_LAYER_BACK);
        fan->addSprite(spriteWith("IDLE"), Vector2(1, 2), 0.0f, Vector2(1, 1), true,
                       InteractiveObject::DRAW_LAYER_FRONT);
        // "Gears" counts through the foreground sprites and "Fans" through the background ones, so
        // 1 is the gear and 0 the blades.
        fan->setProperties(props({{"FanType", type}, {"Gears", "1"}, {"Fans", "0"}, {"VacuumForce", force},
                                  {"VacuumOn", "0"}}));
        // Follows the properties, because the zone is built with the force they set.
        fan->_buildVaccuum();
        fan->_initFinished();
        // Attached after loading, so the records hold only what the updates report.
        fan->mFanCallback = Ostra::makeCallback(&mRecord, &FanRecord::onSwitched);
        fan->mFanParticleCallback = Ostra::makeCallback(&mRecord, &FanRecord::onRunning);
        return fan;
    }

    static void run(Fan& fan, int steps)
    {
        for (int i = 0; i < steps; ++i) {
            fan.update(kStep);
        }
    }

    static Ostra::Sprite* gear(Fan& fan) { return fan.mForegroundSprites[1].sprite; }
    // Reads the animation's speed factor, which the fan ramps between 0 and 2.
    static float bladeSpeed(Fan& fan) { return fan.mBackgroundSprites[0].sprite->getCurrentAnimation()->getSpeed(); }

    FanRecord mRecord;
    int mSeverity = 0;
};

TEST_F(FanTest, PropertyKeysAndDefaults)
{
    Fan fan(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(fan.mType, Tarrow::KIND_FAN);
    EXPECT_FALSE(fan.mActive);
    EXPECT_FALSE(fan.mInteractive);
    // The "x" is no number and is skipped, and "Vacuum" is understood despite its capital letter.
    fan.setProperties(props({{"Gears", "1 3 x 4"}, {"FanType", "Vacuum"}, {"Fans", "2"}}));
    // A second list is added to the first instead of replacing it, hence 1, 3, 4, 5.
    fan.setProperties(props({{"Gears", "5"}}));
    EXPECT_EQ(fan.mGears, (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(fan.mFanBlades, (std::vector<int>{2}));
    EXPECT_EQ(fan.mFanType, Fan::FAN_TYPE_VACUUM);
    // A type name the fan does not know falls back to the plain fan, even after it had been a
    // vacuum.
    fan.setProperties(props({{"FanType", "blower"}}));
    EXPECT_EQ(fan.mFanType, Fan::FAN_TYPE_FAN);
}

TEST_F(FanTest, GearsTurnFasterTheStrongerTheZone)
{
    struct Case {
        char const* force;
        float degreesPerSecond;
    };
    // The speed grows with the force but has a ceiling: 100 and 250 both give 360 degrees per
    // second.
    for (Case const c : {Case{"20", 120.0f}, Case{"5", 90.0f}, Case{"100", 360.0f}, Case{"250", 360.0f}}) {
        auto fan = makeFan("fan", c.force);
        fan->setMotorOn(true);  // a switch turns the vacuum on
        fan->update(kStep);     // the fan notices at the end of this update
        ASSERT_TRUE(fan->mOn);
        // Read once the fan is already running, so all 60 updates that follow count. They last one
        // second, which makes the difference in degrees the speed itself.
        float const before = gear(*fan)->getLocalAngle();
        run(*fan, 60);
        EXPECT_NEAR((gear(*fan)->getLocalAngle() - before) / kDeg, c.degreesPerSecond, 0.1f) << c.force;
    }
}

TEST_F(FanTest, BladesSpinUpAndRunDownOverTwoSeconds)
{
    auto fan = makeFan("fan", "20");
    EXPECT_EQ(fan->mBackgroundSprites[0].sprite->getCurrentAnimation()->getName(), "On");
    EXPECT_EQ(bladeSpeed(*fan), 0.0f);
    // Starts at the end of the two-second ramp, so a new fan counts as already run down instead of
    // slowing from full speed.
    EXPECT_FLOAT_EQ(fan->mSwitchTime, 2.0f);
    run(*fan, 5);
    EXPECT_EQ(bladeSpeed(*fan), 0.0f);  // at rest while off

    fan->setMotorOn(true);
    run(*fan, 60);
    // The speed is 2 * t / 2 while spinning up, so one second gives 1.
    EXPECT_NEAR(bladeSpeed(*fan), 1.0f, 0.01f);  // half way up
    // 2.5 s in all, past the end of the ramp: the speed must stay at 2.
    run(*fan, 90);
    EXPECT_FLOAT_EQ(bladeSpeed(*fan), 2.0f);

    fan->setMotorOn(false);
    run(*fan, 30);
    // Half a second of running down takes off 0.5.
    EXPECT_NEAR(bladeSpeed(*fan), 1.5f, 0.01f);
    fan->setMotorOn(true);  // the ramp starts again from 0
    fan->update(kStep);
    // One step gives about 0.017. Continuing from the 1.5 the blades still had would give far
    // more, so this pins down the restart.
    EXPECT_NEAR(bladeSpeed(*fan), 2.0f * kStep / 2.0f, 1e-3f);
}

TEST_F(FanTest, VacuumTypeRattlesAroundItsRestPose)
{
    auto fan = makeFan("vacuum", "20");
    fan->setMotorOn(true);
    // The first update only has to notice the switch; the rattle is measured from the next one on.
    run(*fan, 1);
    for (int i = 0; i < 7; ++i) {
        fan->update(kStep);
        // Read after the update, because the fan places its sprites with the time that already
        // includes this step.
        float const t = fan->mSwitchTime;
        // The shake's direction swings with this angle, while its length, at most 0.1, follows a
        // slower cosine.
        float const a = std::sin(20.0f * t);
        Vector2 const shake = Vector2(std::cos(a), std::sin(a)) * (0.1f * std::cos(10.0f * t));
        Vector2 const housing = fan->mForegroundSprites[0].sprite->getLocalPosition();
        EXPECT_NEAR(housing.X, shake.X, 1e-5f);
        EXPECT_NEAR(housing.Y, shake.Y, 1e-5f);
        EXPECT_NEAR(fan->mForegroundSprites[0].sprite->getLocalAngle(), 0.2f + 0.075f * std::sin(8.0f * t), 1e-5f);
        // The gear is shifted by the same shake as the housing, each around its own rest position,
        // so the parts move as one.
        EXPECT_NEAR(gear(*fan)->getLocalPosition().X, 1.0f + shake.X, 1e-5f);
    }
    // The blades of a vacuum cleaner are left alone.
    EXPECT_EQ(bladeSpeed(*fan), 0.0f);
}

TEST_F(FanTest, ReportsEachChangeOnceAndAsksForWindWhileRunning)
{
    auto fan = makeFan("fan", "20");
    run(*fan, 3);
    // Being off from the start is not a change, so nothing is reported.
    EXPECT_TRUE(mRecord.switched.empty());
    EXPECT_TRUE(mRecord.running.empty());

    fan->setMotorOn(true);
    // The update that notices the switch already asks for wind, so four updates give four requests
    // but a single change.
    run(*fan, 4);
    ASSERT_EQ(mRecord.switched.size(), 1u);
    EXPECT_EQ(mRecord.switched[0].object, fan.get());
    EXPECT_EQ(mRecord.switched[0].soundKind, 0);
    EXPECT_EQ(mRecord.switched[0].on, 1);
    ASSERT_EQ(mRecord.running.size(), 4u);
    EXPECT_EQ(mRecord.running[0].object, fan.get());
    EXPECT_EQ(mRecord.running[0].soundKind, 0);

    fan->setMotorOn(false);
    run(*fan, 4);
    ASSERT_EQ(mRecord.switched.size(), 2u);
    EXPECT_EQ(mRecord.switched[1].on, 0);
    // Still the four from before: the update that notices the stop asks for no more wind.
    EXPECT_EQ(mRecord.running.size(), 4u);
}

TEST_F(FanTest, AConnectedDrainIsFollowedInsteadOfTheFansOwnVacuum)
{
    auto fan = makeFan("fan", "20");
    Tarrow::Spout drain(Vector2(4, 0), 0.0f, Vector2(1, 1), nullptr);
    fan->connectDrain(&drain);
    // Set on purpose against the drain, which is off: if the fan still looked at its own vacuum,
    // it would start.
    fan->mVacuumOn = true;  // its own vacuum no longer counts
    run(*fan, 2);
    EXPECT_FALSE(fan->mOn);
    EXPECT_TRUE(mRecord.switched.empty());

    drain.mVacuumOn = true;
    run(*fan, 2);
    EXPECT_TRUE(fan->mOn);
    ASSERT_EQ(mRecord.switched.size(), 1u);
    // Reports name the drain and not the fan, with sound kind 1 in place of 0, so the world places
    // the effect at the drain.
    EXPECT_EQ(mRecord.switched[0].object, &drain);
    EXPECT_EQ(mRecord.switched[0].soundKind, 1);
    ASSERT_EQ(mRecord.running.size(), 2u);
    EXPECT_EQ(mRecord.running[1].object, &drain);
    EXPECT_EQ(mRecord.running[1].soundKind, 1);

    // The drain goes away: the fan follows its own vacuum again.
    fan->notifyObjectDestroyed(&drain);
    // The pointer has to be cleared, or the next update would ask a destroyed drain for its state.
    EXPECT_EQ(fan->mDrain, nullptr);
    // Its own vacuum was left on above; switching it off gives the fan a change to report in its
    // own name.
    fan->mVacuumOn = false;
    run(*fan, 1);
    EXPECT_FALSE(fan->mOn);
    EXPECT_EQ(mRecord.switched.back().object, fan.get());
    EXPECT_EQ(mRecord.switched.back().soundKind, 0);
}

TEST_F(FanTest, SpriteIndicesNamingNoSpriteAreIgnored)
{
    auto fan = makeFan("vacuum", "20");
    // Added to the valid indices from makeFan: 7 and 4 lie past the end of their lists and -2
    // before the start.
    fan->setProperties(props({{"Gears", "7 -2"}, {"Fans", "4"}}));
    // Runs again so that finishing, too, meets the bad indices.
    fan->_initFinished();
    fan->setMotorOn(true);
    run(*fan, 30);
    EXPECT_TRUE(fan->mOn);
    // The vacuum type rattles and the fan type spins its blades, so both ways through the update
    // have to skip the missing sprites. The last updates need no expectation: getting through them
    // is the test.
    fan->mFanType = Fan::FAN_TYPE_FAN;
    run(*fan, 2);
}

TEST(FanSample, ShippedDefinitionLoadsBlowingUpwards)
{
    OstraTest::ShippedContent content;
    ObjectTest::LoadRecord loaded;
    Fan fan(Vector2(10, 0), 0.0f, Vector2(1, 1));
    fan.init("/Tarrow/Objects/fan.hs", PropertyList(), loaded.callback());
    ASSERT_EQ(loaded.calls.size(), 1u);
    ASSERT_TRUE(loaded.calls[0].loaded);
    // The number indexes mWorldShapes, where the zone is read from next.
    ASSERT_EQ(fan.mVacuumShape, 1);
    std::vector<Vector2> const& zone = fan.mWorldShapes[1];
    EXPECT_NEAR(zone[0].X, 11.0f, 1e-4f);  // mouth end A on the right of the top
    EXPECT_NEAR(zone[0].Y, 1.0f, 1e-4f);
    // The mouth runs from x 11 to x 9, two units wide and centred on the fan at 10.
    EXPECT_NEAR(zone[1].X, 9.0f, 1e-4f);
    // The outline starts with the two mouth ends, so a point from the middle of the list lies on
    // the far arc.
    EXPECT_GT(zone[zone.size() / 2 + 1].Y, 10.0f);  // the arc ten units above
    // The shipped definition has its vacuum on, so one update is enough and no switch is needed.
    fan.update(kStep);
    EXPECT_TRUE(fan.mOn);
    EXPECT_TRUE(fan.mVacuumBlows);
}

}  // namespace
