// The switch: flip and momentary switching by particles on the trigger
// polygon, the reports to the world, the connected motors, the sliding
// buttons and the animations.
#include "game/objects/Switch.h"
#include "game/world/Fluids.h"
#include "game/world/GameState.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include "ObjectTestSupport.h"
#include "ShippedContent.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::SharedPtr;
using Ostra::SpriteAnimation;
using Ostra::Vector2;
using Tarrow::InteractiveObject;
using Tarrow::ParticleDescription;
using Tarrow::Switch;

namespace {

float const kStep = 1.0f / 60.0f;

// Values go in as text, so the tests also cover how the switch reads numbers such as "1.5".
PropertyList props(std::initializer_list<std::pair<char const*, char const*>> entries)
{
    PropertyList list;
    for (auto const& entry : entries) {
        list.setValueForKey(entry.first, Property(entry.second));
    }
    return list;
}

// Builds the four animations that the switch moves between. The two turning ones play once, so
// they can end and give way to an idle one; the idle ones loop.
Ostra::Sprite* switchSprite()
{
    auto* sprite = new Ostra::Sprite("IO_Sprite", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
    for (char const* name : {"IDLE", "IDLE_ON", "TURN_ON", "TURN_OFF"}) {
        SharedPtr<SpriteAnimation> animation(new SpriteAnimation());
        animation->setName(name);
        // find returning 0 means that the name begins with TURN. IDLE_ON does not, so it loops.
        animation->setPlaybackMode(std::string(name).find("TURN") == 0 ? SpriteAnimation::PM_ONCE
                                                                       : SpriteAnimation::PM_LOOP);
        // One frame at 10 frames per second lasts 0.1 s, so a turning animation is over long
        // before the tests look for the idle one.
        animation->setFps(10.0f);
        SpriteAnimation::AnimationFrame frame;
        frame.size = Vector2(1, 1);
        animation->addFrame(frame);
        sprite->addAnimation(animation);
    }
    return sprite;
}

// Keeps the change numbers in the order they arrive. In these tests 0 stands for on, or for a
// button going in, and 1 for off.
struct ChangeRecord {
    std::vector<int> changes;
    void onChange(void* data)
    {
        auto* parameters = static_cast<Tarrow::GameState::SwitchChangeParameters*>(data);
        changes.push_back(parameters->change);
        last = parameters->switchObject;
    }
    InteractiveObject* last = nullptr;
};

class SwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        // Clears tuned values before the fluids are built, and TearDown clears them again, so no
        // test sees values left by another one.
        Ostra::ValueTweaker::resetForTests();
        mFluids = std::make_unique<Tarrow::Fluids>(64, Ostra::AABB(Vector2(-20, -20), Vector2(20, 20)));
    }
    void TearDown() override
    {
        // The fluids go before the reset, just as they are created after it in SetUp, so they
        // never live through a change of the tuned values.
        mFluids.reset();
        Ostra::ValueTweaker::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // A switch at the origin: a body (shape 0, y -1..0) and a trigger plate on
    // it (shape 1, y 0..1); with `buttons`, two button sprites at (-1, 4) and
    // (1, 4) direction, 4 units out, as foreground sprites 1 and 2.
    std::unique_ptr<Switch> makeSwitch(PropertyList const& list, bool buttons)
    {
        auto s = std::make_unique<Switch>(Vector2(0, 0), 0.0f, Vector2(1, 1));
        // Hooked up before the properties are set, because StartOn sends its reports from inside
        // setProperties and they would otherwise be lost.
        s->mStateCallback = Ostra::makeCallback(&mRecord, &ChangeRecord::onChange);
        s->addShape({Vector2(-2, -1), Vector2(-2, 0), Vector2(2, 0), Vector2(2, -1)});
        s->addShape({Vector2(-2, 0), Vector2(-2, 1), Vector2(2, 1), Vector2(2, 0)});
        s->addSprite(switchSprite(), Vector2(0, 0), 0.0f, Vector2(1, 1), true, InteractiveObject::DRAW_LAYER_BACK);
        if (buttons) {
            // Scales the direction to a length of 4. (-1, 4) is about 4.12 long, so the sprite
            // lands near (-0.97, 3.88).
            Vector2 const left = Vector2(-1, 4) / Vector2(-1, 4).length() * 4.0f;
            Vector2 const right = Vector2(1, 4) / Vector2(1, 4).length() * 4.0f;
            s->addSprite(switchSprite(), left, 0.0f, Vector2(1, 1), true, InteractiveObject::DRAW_LAYER_BACK);
            s->addSprite(switchSprite(), right, 0.0f, Vector2(1, 1), true, InteractiveObject::DRAW_LAYER_BACK);
        }
        // Properties come after the shapes and sprites, since SpoutCollisionIndex and the Button
        // keys refer to those by index.
        s->setProperties(list);
        s->_initFinished();
        return s;
    }

    // A particle at `p` falling by 0.1 per step, reported against `shape`.
    bool press(Switch& s, Vector2 p, int shape)
    {
        // The fourth argument is the previous position, 0.1 above p. The difference between the
        // two positions is what makes the particle fall.
        int const index = mFluids->addParticle(TC::FT_WATER, 1.0f, p, p + Vector2(0, 0.1f), 0.0f);
        EXPECT_GE(index, 0);
        // Starts as true, so a false result shows that the switch itself decided to keep the
        // particle.
        bool remove = true;
        s.particleHasCollided(mFluids.get(), ParticleDescription{TC::FT_WATER, index}, shape, remove);
        // Takes a consumed particle out of the pool, as the caller of particleHasCollided is
        // expected to do. Particles that are kept stay in mFluids for the rest of the test.
        if (remove) {
            mFluids->removeParticle(ParticleDescription{TC::FT_WATER, index});
        }
        return remove;
    }

    static std::unique_ptr<InteractiveObject> motorObject()
    {
        return std::make_unique<InteractiveObject>(Vector2(5, 5), 0.0f, Vector2(1, 1), true, false);
    }

    static std::string current(Switch& s, size_t sprite = 0)
    {
        auto animation = s.mForegroundSprites[sprite].sprite->getCurrentAnimation();
        // A sprite with no current animation gives an empty name, so the comparison fails with a
        // message instead of reading through a null pointer.
        return animation.get() ? animation->getName() : "";
    }

    std::unique_ptr<Tarrow::Fluids> mFluids;
    ChangeRecord mRecord;
    int mSeverity = 0;
};

TEST_F(SwitchTest, PropertyKeys)
{
    // Sets each key to a value that can be told apart in the checks. Button3 is there to show that
    // reading stops at the gap: with no Button2 it is never reached.
    auto s = makeSwitch(props({{"SwitchType", "MOMENTARY"}, {"MomentaryTimeout", "1.5"}, {"Button0", "1"},
                               {"Button1", "2"}, {"Button3", "7"}, {"ButtonIn", "1"}, {"ButtonOut", "3"},
                               {"SpoutCollisionIndex", "1"}}),
                        true);
    EXPECT_EQ(s->mType, Tarrow::KIND_SWITCH);
    EXPECT_FALSE(s->mActive);
    EXPECT_EQ(s->mSwitchType, Switch::SWITCH_MOMENTARY);
    EXPECT_FLOAT_EQ(s->mMomentaryTimeout, 1.5f);
    EXPECT_EQ(s->mButtons, (std::vector<int>{1, 2}));  // stops at the missing index 2
    // One flag for each entry of mButtons, in the same order.
    EXPECT_EQ(s->mButtonPressed, (std::vector<bool>{false, false}));
    EXPECT_FLOAT_EQ(s->mButtonIn, 1.0f);
    EXPECT_FLOAT_EQ(s->mButtonOut, 3.0f);
    EXPECT_EQ(s->mTriggerShape, 1);
    // A later list with a single key leaves the other settings alone, and here even the type
    // stays, because "lever" names none.
    s->setProperties(props({{"SwitchType", "lever"}}));
    EXPECT_EQ(s->mSwitchType, Switch::SWITCH_MOMENTARY);  // unknown text: unchanged
    s->setProperties(props({{"SwitchType", "Flip"}}));
    EXPECT_EQ(s->mSwitchType, Switch::SWITCH_FLIP);
    // Reading settings is silent as long as StartOn is not among them.
    EXPECT_TRUE(mRecord.changes.empty());
}

// A flip switch takes the particle that turns it on, starts the connected motors and then stays
// on. Later contacts change nothing and are handled as plain bounces.
TEST_F(SwitchTest, FlipSwitchConsumesTheParticleThatFlipsItAndStaysOn)
{
    auto s = makeSwitch(props({{"SpoutCollisionIndex", "1"}}), false);
    auto a = motorObject();
    auto b = motorObject();
    s->connectObject(a.get());
    s->connectObject(b.get());

    // Contacts off the trigger only bounce.
    EXPECT_FALSE(press(*s, Vector2(0, -0.1f), 0));
    // The particle at y = -0.1 is in the body and not in the trigger plate, so it is kept and
    // nothing switches.
    EXPECT_FALSE(s->mOn);

    // y = 0.9 lies inside the plate, which reaches from 0 to 1. The true result means that the
    // particle was used up.
    EXPECT_TRUE(press(*s, Vector2(0, 0.9f), 1));
    EXPECT_TRUE(s->mOn);
    EXPECT_EQ(mRecord.changes, (std::vector<int>{0}));
    EXPECT_EQ(mRecord.last, s.get());
    EXPECT_TRUE(a->mMotorRunning);
    EXPECT_TRUE(b->mMotorRunning);
    // The turning animation starts with the switch. IDLE_ON follows only after later updates have
    // played it to its end.
    EXPECT_EQ(current(*s), "TURN_ON");

    // Later particles bounce off normally: pushed out of the trigger plate.
    int const index = mFluids->addParticle(TC::FT_WATER, 1.0f, Vector2(0, 0.9f), Vector2(0, 1.0f), 0.0f);
    bool remove = true;
    // Called directly and not through press, because the test needs the particle's index to read
    // its position afterwards.
    s->particleHasCollided(mFluids.get(), ParticleDescription{TC::FT_WATER, index}, 1, remove);
    EXPECT_FALSE(remove);
    // The plate's top edge is at y = 1, so the particle at 0.9 is moved up by 0.1 to the surface.
    EXPECT_NEAR(mFluids->getParticlesForFluid(TC::FT_WATER)->mParticles[size_t(index)].mPosition.Y, 1.0f, 1e-5f);
    // A particle inside the trigger reported against another polygon still counts as on the trigger.
    EXPECT_FALSE(press(*s, Vector2(0, 0.5f), 0));

    // Two seconds without contact. A flip switch has no timeout, so it has to be on still.
    for (int i = 0; i < 120; ++i) {
        s->update(kStep);
    }
    EXPECT_TRUE(s->mOn);
    EXPECT_EQ(current(*s), "IDLE_ON");  // after TURN_ON finished
    // Still the one report from the first contact: the later particles and the updates added none.
    EXPECT_EQ(mRecord.changes, (std::vector<int>{0}));
}

TEST_F(SwitchTest, FlipSwitchStartingOffReportsOnThenOff)
{
    auto s = makeSwitch(props({{"StartOn", "0"}, {"SpoutCollisionIndex", "1"}}), false);
    // An explicit StartOn of 0 is not silent. The listener hears on and then off, so it ends in
    // the right state even though the switch was never left on.
    EXPECT_EQ(mRecord.changes, (std::vector<int>{0, 1}));
    EXPECT_FALSE(s->mOn);
    // The idle animation is shown directly, without TURN_OFF, because this is a starting state and
    // not a change that should be seen.
    EXPECT_EQ(current(*s), "IDLE");

    // Both switches report to the same recorder, so the first one's calls are dropped here.
    mRecord.changes.clear();
    auto on = makeSwitch(props({{"StartOn", "1"}}), false);
    EXPECT_TRUE(on->mOn);
    EXPECT_EQ(mRecord.changes, (std::vector<int>{0}));
    EXPECT_EQ(current(*on), "IDLE_ON");
}

// A momentary switch is held on by the particles that reach it and goes off after a pause. With
// buttons, the one nearest to the contact is pressed and slides in.
TEST_F(SwitchTest, MomentarySwitchFollowsTheStreamAndPressesTheNearestButton)
{
    auto s = makeSwitch(props({{"SwitchType", "momentary"}, {"SpoutCollisionIndex", "1"}, {"Button0", "1"},
                               {"Button1", "2"}}),
                        true);
    auto motor = motorObject();
    s->connectObject(motor.get());

    // A steady stream on the right half for a second.
    for (int i = 0; i < 60; ++i) {
        EXPECT_FALSE(press(*s, Vector2(1.5f, 0.5f), 1));  // momentary switches keep their particles
        // The stream and the updates alternate, so each particle renews the hold long before the
        // 0.5 s run out.
        s->update(kStep);
    }
    EXPECT_TRUE(s->mOn);
    EXPECT_TRUE(motor->mMotorRunning);
    // The contact at x = 1.5 is closer to the right button, which is entry 1 in mButtons and
    // foreground sprite 2.
    EXPECT_EQ(s->mButtonPressed, (std::vector<bool>{false, true}));
    EXPECT_EQ(mRecord.changes, (std::vector<int>{0}));  // the button going in, once
    // The pressed button slid in to 2 units, the other stayed out at 4.
    EXPECT_NEAR(s->mForegroundSprites[2].sprite->getLocalPosition().length(), 2.0f, 1e-4f);
    // The direction of a button's offset stays as it was placed; the distance from the centre is
    // what slides. With no ButtonIn or ButtonOut set, the ends are 2 and 4.
    EXPECT_NEAR(s->mForegroundSprites[1].sprite->getLocalPosition().length(), 4.0f, 1e-4f);

    // The stream stops: off 0.5 s after the last particle.
    int updates = 0;
    // The limit of 100 updates, about 1.67 s, ends the loop if the switch never goes off.
    while (s->mOn && updates < 100) {
        s->update(kStep);
        ++updates;
    }
    // 0.5 s are 30 updates. Two steps of slack allow for the order of contact and update and for
    // rounding.
    EXPECT_NEAR(updates * kStep, 0.5f, 2 * kStep);
    EXPECT_FALSE(motor->mMotorRunning);
    EXPECT_EQ(s->mButtonPressed, (std::vector<bool>{false, false}));
    EXPECT_EQ(mRecord.changes, (std::vector<int>{0, 1}));

    // Buttons slide back out at 4 units per second.
    for (int i = 0; i < 15; ++i) {
        // 15 updates are 0.25 s, and at 4 units per second that is 1 unit, from 2 to 3. One step
        // moves a button by about 0.07, so a tolerance of 0.1 covers a step more or less.
        s->update(kStep);
    }
    EXPECT_NEAR(s->mForegroundSprites[2].sprite->getLocalPosition().length(), 3.0f, 0.1f);
}

TEST_F(SwitchTest, MomentarySwitchWithoutButtonsStaysOnUnderAStream)
{
    auto s = makeSwitch(props({{"SwitchType", "momentary"}, {"SpoutCollisionIndex", "1"}}), false);
    auto motor = motorObject();
    s->connectObject(motor.get());
    for (int i = 0; i < 30; ++i) {
        press(*s, Vector2(0, 0.5f), 1);
        s->update(kStep);
        // Checked after each update, so a switch that flickers between two particles is caught.
        // ASSERT stops at the first gap and prints its number.
        ASSERT_TRUE(s->mOn) << "update " << i;
    }
    // Thirty contacts hold the motor once. If each contact added a hold, switching off once would
    // not stop it.
    EXPECT_EQ(motor->mMotorOnCount, 1);
    for (int i = 0; i < 40; ++i) {
        // 40 updates are about 0.67 s, past the 0.5 s timeout.
        s->update(kStep);
    }
    EXPECT_FALSE(s->mOn);
    EXPECT_EQ(motor->mMotorOnCount, 0);
    // The list holds the off report alone. For a momentary switch the on report belongs to a
    // button going in, and this one has no buttons.
    EXPECT_EQ(mRecord.changes, (std::vector<int>{1}));
}

// Motors count how many switches hold them, so one switch going off must not stop a motor that
// another still holds.
TEST_F(SwitchTest, ObjectOnTwoSwitchesRunsWhileEitherIsOn)
{
    auto first = makeSwitch(props({{"SwitchType", "momentary"}, {"SpoutCollisionIndex", "1"}}), false);
    // This switch has a timeout of 2 s against 0.5 s for the first, so there is a stretch in which
    // it alone is on.
    auto second = makeSwitch(props({{"SwitchType", "momentary"}, {"MomentaryTimeout", "2"}}), false);
    auto motor = motorObject();
    first->connectObject(motor.get());
    second->connectObject(motor.get());
    first->triggerMomentary(Vector2(0, 0));
    second->triggerMomentary(Vector2(0, 0));
    second->triggerMomentary(Vector2(0, 0));  // already on: the motor is held once
    EXPECT_EQ(motor->mMotorOnCount, 2);
    // One second: past the first switch's 0.5 s and short of the second one's 2 s.
    for (int i = 0; i < 60; ++i) {
        first->update(kStep);
        second->update(kStep);
    }
    EXPECT_FALSE(first->mOn);
    EXPECT_TRUE(second->mOn);
    EXPECT_TRUE(motor->mMotorRunning);
    // With the 60 before, the second switch has now had 130 updates, about 2.17 s, and its timeout
    // has passed.
    for (int i = 0; i < 70; ++i) {
        second->update(kStep);
    }
    EXPECT_FALSE(motor->mMotorRunning);
    EXPECT_EQ(motor->mMotorOnCount, 0);

    // Repeating "StartOn 1" does not hold a motor twice.
    auto flip = makeSwitch(PropertyList(), false);
    auto held = motorObject();
    // Connected before StartOn is set, so that switching on reaches this motor.
    flip->connectObject(held.get());
    flip->setProperties(props({{"StartOn", "1"}}));
    flip->setProperties(props({{"StartOn", "1"}}));
    EXPECT_EQ(held->mMotorOnCount, 1);
    // So the motor stops when the switch is set off again.
    flip->setProperties(props({{"StartOn", "0"}}));
    // This fails if the repeated StartOn was counted, since one off releases one hold and the
    // motor would keep running.
    EXPECT_FALSE(held->mMotorRunning);
}

TEST_F(SwitchTest, DestroyedObjectsAreForgottenAndBadButtonIndicesIgnored)
{
    // Index 9 lies past the single sprite, -1 is below the first one, and trigger index 5 lies
    // past the two shapes.
    auto s = makeSwitch(props({{"SwitchType", "momentary"}, {"Button0", "9"}, {"Button1", "-1"},
                               {"SpoutCollisionIndex", "5"}}),
                        false);
    auto motor = std::make_unique<InteractiveObject>(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    s->connectObject(motor.get());
    // The notice comes before the object is destroyed, because the switch refers to its connected
    // objects by pointer and uses them whenever it changes.
    s->notifyObjectDestroyed(motor.get());
    motor.reset();
    EXPECT_TRUE(s->mConnectedObjects.empty());
    s->triggerMomentary(Vector2(0, 0));  // no usable button: no press, but on
    EXPECT_TRUE(s->mOn);
    for (int i = 0; i < 60; ++i) {
        // One second, past the default timeout of 0.5 s, so the switch also has to go off normally
        // without any button.
        s->update(kStep);
    }
    EXPECT_FALSE(s->mOn);
    // A trigger index naming no polygon: contacts only bounce.
    EXPECT_FALSE(press(*s, Vector2(0, 0.5f), 1));
}

// Loads the definition that ships with the game, so a change to that file which breaks these
// settings shows up here.
TEST(SwitchSample, ShippedDefinitionLoads)
{
    // Declared before the switch, so the content is in place while init loads from it and until
    // the switch is gone.
    OstraTest::ShippedContent content;
    ObjectTest::LoadRecord loaded;
    Switch plate(Vector2(0, 0), 0.0f, Vector2(1, 1));
    plate.init("/Tarrow/Objects/switch.hs", PropertyList(), loaded.callback());
    ASSERT_EQ(loaded.calls.size(), 1u);
    ASSERT_TRUE(loaded.calls[0].loaded);
    EXPECT_EQ(plate.mSwitchType, Switch::SWITCH_MOMENTARY);
    EXPECT_EQ(plate.mTriggerShape, 1);
    EXPECT_EQ(plate.mButtons, (std::vector<int>{1}));
    EXPECT_EQ(plate.mForegroundSprites[0].sprite->getCurrentAnimation()->getName(), "IDLE");
    // Triggers the switch directly, without any particles, at a point on the side where the
    // buttons sit in the other tests.
    plate.triggerMomentary(Vector2(0, 4));
    for (int i = 0; i < 60; ++i) {
        plate.update(kStep);
    }
    EXPECT_FALSE(plate.mOn);
    // After a second the switch has timed out and the turning animations have played through, so
    // the sprite is back where it began.
    EXPECT_EQ(plate.mForegroundSprites[0].sprite->getCurrentAnimation()->getName(), "IDLE");
}

}  // namespace
