// The earlier game's switch: a flip switch swallowing its first particle, a
// momentary switch's press and time-out with its sounds and reports, the
// nearest-button rule, button keys and sliding, the motors of connected
// objects following the switch, and definitions whose indices name nothing.
// Then a real world wiring a level's switches, fans, drains, pump tubes and
// y-switches together by name.
#include "earlier_game/objects/KesselSwitch.h"

#include "earlier_game/objects/KesselFan.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/objects/KesselYSwitch.h"
#include "earlier_game/world/KesselWorld.h"

#include "KesselHazardTestSupport.h"
#include "LogCapture.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using Kessel::ParticleDescription;
using Kessel::Switch;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

float const kStep = 1.0f / 60.0f;

class TestSwitch : public Switch {
public:
    TestSwitch() : Switch(Vector2(0, 0), 0.0f, Vector2(1, 1)) {}
    std::vector<int> sounds;

protected:
    void _playSound(int group) override { sounds.push_back(group); }
};

struct Reports {
    std::vector<int> codes;
    void on(void* data)
    {
        auto* report = static_cast<Switch::SwitchReport*>(data);
        codes.push_back(report->code);
        // The game state reads the record as a Switch*.
        EXPECT_EQ(*static_cast<Switch**>(data), report->sw);
    }
};

class KesselSwitchTest : public KesselHazardTest::ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        writeSprite("/O/switch.xml", {"IDLE", "IDLE_ON", "TURN_ON", "TURN_OFF"});
        fluids = makeFluids();
    }

    // A switch whose trigger is shape 0 (the 2 x 2 square round the origin),
    // with button sprites 1 at (4, 0) and 2 at (-4, 0); the callback is set
    // before the load so that "StartOn" reports are seen.
    std::unique_ptr<TestSwitch> make(PropertyList properties)
    {
        auto* sw = new TestSwitch();
        sw->mStateCallback = Ostra::makeCallback(&reports, &Reports::on);
        properties.setValueForKey("SpoutCollisionIndex", 0);
        std::vector<KesselHazardTest::SpriteLine> sprites = {
            {"/O/switch.xml", false, "0 0"}, {"/O/switch.xml", false, "4 0"}, {"/O/switch.xml", false, "-4 0"}};
        return load(sw, KesselHazardTest::definitionXml(sprites), properties);
    }

    PropertyList momentary(float timeout)
    {
        PropertyList list;
        list.setValueForKey("SwitchType", "Momentary");
        list.setValueForKey("MomentaryTimeout", timeout);
        list.setValueForKey("Button0", 1);
        list.setValueForKey("Button1", 2);
        return list;
    }

    // A water particle at `at` touching shape `shape`; whether the switch swallowed it.
    bool offer(Switch& sw, Vector2 const& at, int shape = 0)
    {
        int const index = fluids->addParticle(FT_WATER, 1.0f, at, 0.0f);
        EXPECT_GE(index, 0);
        bool remove = false;
        sw.particleHasCollided(fluids.get(), fluids->handle(FT_WATER, index), shape, remove);
        return remove;
    }

    static void run(Switch& sw, float seconds)
    {
        for (float t = 0.0f; t < seconds; t += kStep) {
            sw.update(kStep);
        }
    }

    Reports reports;
    std::unique_ptr<Kessel::Fluids> fluids;
};

TEST_F(KesselSwitchTest, FlipSwitchSwallowsItsFirstParticleAndDrivesConnectedMotorsForGood)
{
    auto sw = make(PropertyList());
    Kessel::InteractiveObject driven(Vector2(9, 9), 0.0f, Vector2(1, 1), true, false);
    sw->connectObject(&driven);
    sw->connectObject(&driven);  // a second link changes nothing

    EXPECT_TRUE(offer(*sw, Vector2(0.2f, 0.5f)));
    EXPECT_TRUE(sw->mSwitchOn);
    EXPECT_EQ(reports.codes, std::vector<int>{Switch::REPORT_ON});
    EXPECT_EQ(driven.mMotorOnCount, 1);
    EXPECT_TRUE(driven.mMotorOn);

    // Later particles bounce off and report nothing; the switch never goes off.
    EXPECT_FALSE(offer(*sw, Vector2(0.3f, 0.5f)));
    run(*sw, 3.0f);
    EXPECT_TRUE(sw->mSwitchOn);
    EXPECT_EQ(reports.codes.size(), 1u);
    EXPECT_EQ(driven.mMotorOnCount, 1);
    EXPECT_TRUE(sw->sounds.empty());
}

TEST_F(KesselSwitchTest, ParticlesOffTheTriggerShapeOnlyBounce)
{
    auto sw = make(PropertyList());
    // Shape 1 does not exist; the particle sits outside the trigger square.
    EXPECT_FALSE(offer(*sw, Vector2(5.0f, 5.0f), 1));
    EXPECT_FALSE(sw->mSwitchOn);
    // A particle inside the trigger counts whatever shape reported it.
    EXPECT_TRUE(offer(*sw, Vector2(0.5f, 0.5f), 1));
    EXPECT_TRUE(sw->mSwitchOn);
}

TEST_F(KesselSwitchTest, MomentarySwitchPressesThenTimesOutWithSoundsReportsAndMotor)
{
    auto sw = make(momentary(1.0f));
    Kessel::InteractiveObject driven(Vector2(9, 9), 0.0f, Vector2(1, 1), true, false);
    sw->connectObject(&driven);

    EXPECT_FALSE(offer(*sw, Vector2(0.5f, 0.0f)));  // a momentary switch swallows nothing
    EXPECT_EQ(sw->sounds, std::vector<int>{Switch::kButtonPressSoundGroup});
    EXPECT_EQ(reports.codes, std::vector<int>{Switch::REPORT_ON});
    EXPECT_TRUE(driven.mMotorOn);

    // A second particle on the same button only restarts the timer.
    run(*sw, 0.5f);
    EXPECT_FALSE(offer(*sw, Vector2(0.4f, 0.1f)));
    EXPECT_EQ(sw->sounds.size(), 1u);
    EXPECT_EQ(reports.codes.size(), 1u);
    run(*sw, 0.9f);
    EXPECT_TRUE(sw->mSwitchOn) << "the second press restarted the one-second timer";

    run(*sw, 0.2f);
    EXPECT_FALSE(sw->mSwitchOn);
    EXPECT_EQ(sw->sounds, (std::vector<int>{Switch::kButtonPressSoundGroup, Switch::kButtonReleaseSoundGroup}));
    EXPECT_EQ(reports.codes, (std::vector<int>{Switch::REPORT_ON, Switch::REPORT_OFF}));
    EXPECT_EQ(driven.mMotorOnCount, 0);
    EXPECT_FALSE(driven.mMotorOn);
    EXPECT_EQ(sw->mButtonPressed, (std::vector<bool>{false, false}));
}

TEST_F(KesselSwitchTest, TheNearestButtonIsPressedAndTiesGoToTheFirst)
{
    struct Case {
        Vector2 at;
        std::vector<bool> pressed;
    };
    Case const cases[] = {
        {Vector2(0.0f, 0.5f), {true, false}},   // equally near both
        {Vector2(-0.5f, 0.0f), {false, true}},  // nearer button 1 at (-4, 0)
        {Vector2(0.5f, -0.2f), {true, false}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.X << "," << c.at.Y);
        auto sw = make(momentary(0.5f));
        offer(*sw, c.at);
        EXPECT_EQ(sw->mButtonPressed, c.pressed);
    }
}

TEST_F(KesselSwitchTest, ButtonKeysStopAtTheFirstGapAndPressedButtonsSlideIn)
{
    PropertyList list = momentary(2.0f);
    list.setValueForKey("Button3", 0);
    auto sw = make(list);
    EXPECT_EQ(sw->mButtons, (std::vector<int>{1, 2}));

    // ButtonIn 2 and ButtonOut 4: from 4 units out a pressed button is in after half a second.
    sw->triggerMomentary(Vector2(4.0f, 0.0f));
    EXPECT_TRUE(sw->mSwitchOn);
    run(*sw, 0.25f);
    EXPECT_NEAR(sw->mForegroundSprites[1].sprite->getLocalPosition().X, 3.0f, 0.1f);
    run(*sw, 0.27f);
    EXPECT_NEAR(sw->mForegroundSprites[1].sprite->getLocalPosition().X, 2.0f, 1e-4f);
    EXPECT_NEAR(sw->mForegroundSprites[2].sprite->getLocalPosition().X, -4.0f, 1e-4f);
    // Released when the switch times out, it slides back out.
    run(*sw, 2.0f);
    EXPECT_FALSE(sw->mSwitchOn);
    EXPECT_NEAR(sw->mForegroundSprites[1].sprite->getLocalPosition().X, 4.0f, 1e-4f);

    // No count caps the keys: 70 in a row are all read, up to the gap.
    PropertyList many = momentary(2.0f);
    std::vector<int> expected;
    for (int i = 0; i < 70; ++i) {
        many.setValueForKey("Button" + std::to_string(i), 1 + i % 2);
        expected.push_back(1 + i % 2);
    }
    many.setValueForKey("Button71", 1);
    auto crowded = make(many);
    EXPECT_EQ(expected, crowded->mButtons);
    EXPECT_EQ(70u, crowded->mButtonPressed.size());
}

TEST_F(KesselSwitchTest, StartOnReportsWhileLoadingAndDrivesObjectsConnectedAfterwards)
{
    PropertyList list;
    list.setValueForKey("StartOn", 1);
    auto sw = make(list);
    EXPECT_TRUE(sw->mSwitchOn);
    EXPECT_EQ(reports.codes, std::vector<int>{Switch::REPORT_ON});

    // The level's connections are made after the properties: the link still drives the motor.
    Kessel::InteractiveObject driven(Vector2(9, 9), 0.0f, Vector2(1, 1), true, false);
    sw->connectObject(&driven);
    EXPECT_TRUE(driven.mMotorOn);
    EXPECT_EQ(driven.mMotorOnCount, 1);
    // A later particle neither swallows nor reports.
    EXPECT_FALSE(offer(*sw, Vector2(0.0f, 0.0f)));
    EXPECT_EQ(reports.codes.size(), 1u);
}

// "StartOn" sets the state while the properties load: 1 turns a flip switch
// on with its report; 0 leaves a switch off and reports only that.
TEST_F(KesselSwitchTest, StartOnSetsTheStateAndReportsOnlyWhatHappened)
{
    struct Case {
        char const* type;
        int startOn;
        bool on;
        std::vector<int> codes;
        char const* idle;
    };
    Case const cases[] = {
        {"flip", 1, true, {Switch::REPORT_ON}, "IDLE_ON"},
        {"flip", 0, false, {Switch::REPORT_OFF}, "IDLE"},
        {"momentary", 0, false, {Switch::REPORT_OFF}, "IDLE"},
        {"momentary", 1, true, {}, "IDLE_ON"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " StartOn " << c.startOn);
        reports = Reports();
        PropertyList list;
        list.setValueForKey("SwitchType", c.type);
        list.setValueForKey("StartOn", c.startOn);
        auto sw = make(list);
        EXPECT_EQ(sw->mSwitchOn, c.on);
        EXPECT_EQ(reports.codes, c.codes);
        EXPECT_EQ(sw->mForegroundSprites[0].sprite->getCurrentAnimation()->getName(), c.idle);
    }
}

// Turning plays "TURN_ON" or "TURN_OFF" on every sprite, and when sprite 0's
// turn ends every sprite idles in the new state; the gear turns a quarter
// turn a second while the switch is on.
TEST_F(KesselSwitchTest, EverySpriteTurnsThenIdlesAndTheGearTurnsWhileOn)
{
    PropertyList list = momentary(0.5f);
    list.setValueForKey("GearIndex", 1);
    auto sw = make(list);
    auto playing = [&](size_t i) { return sw->mForegroundSprites[i].sprite->getCurrentAnimation()->getName(); };
    Ostra::Sprite* gear = sw->mForegroundSprites[1].sprite;
    EXPECT_EQ(playing(0), "IDLE");
    run(*sw, 0.2f);
    EXPECT_EQ(gear->getLocalAngle(), 0.0f) << "still while off";

    sw->triggerMomentary(Vector2(9.0f, 9.0f));
    sw->mMomentaryTimer = 10.0f;  // hold it on
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(playing(i), "TURN_ON");
    }
    for (int i = 0; i < 60; ++i) {
        sw->update(kStep);
    }
    EXPECT_NEAR(gear->getLocalAngle(), 1.5707963f, 1e-3f);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(playing(i), "IDLE_ON");
    }

    sw->mMomentaryTimer = 0.0f;
    sw->update(kStep);
    ASSERT_FALSE(sw->mSwitchOn);
    float const stopped = gear->getLocalAngle();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(playing(i), "TURN_OFF");
    }
    run(*sw, 0.5f);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(playing(i), "IDLE");
    }
    EXPECT_EQ(gear->getLocalAngle(), stopped);
}

TEST_F(KesselSwitchTest, IndicesNamingNothingAreSkipped)
{
    // Trigger shape 7 of a one-shape definition, button sprites 1 (real) and 9 (none).
    PropertyList list = momentary(0.5f);
    list.setValueForKey("Button1", 9);
    auto* raw = new TestSwitch();
    raw->mStateCallback = Ostra::makeCallback(&reports, &Reports::on);
    list.setValueForKey("SpoutCollisionIndex", 7);
    std::vector<KesselHazardTest::SpriteLine> sprites = {{"/O/switch.xml", false, "0 0"},
                                                         {"/O/switch.xml", false, "4 0"}};
    auto sw = load(raw, KesselHazardTest::definitionXml(sprites), list);
    EXPECT_EQ(sw->mSpoutCollisionIndex, -1);
    EXPECT_FALSE(offer(*sw, Vector2(0.0f, 0.0f), 7));
    EXPECT_FALSE(sw->mSwitchOn);

    // Pressed by a floater, the remaining button works and the bad one never moves.
    sw->triggerMomentary(Vector2(-4.0f, 0.0f));
    EXPECT_EQ(sw->mButtonPressed, (std::vector<bool>{true, false}));
    run(*sw, 0.2f);
    EXPECT_TRUE(sw->mSwitchOn);
    run(*sw, 0.4f);
    EXPECT_FALSE(sw->mSwitchOn);
    EXPECT_EQ(reports.codes, (std::vector<int>{Switch::REPORT_ON, Switch::REPORT_OFF}));
}

TEST_F(KesselSwitchTest, AMomentarySwitchWithoutButtonsHoldsOnWhilePressed)
{
    PropertyList list;
    list.setValueForKey("SwitchType", "momentary");
    auto sw = make(list);
    for (int i = 0; i < 45; ++i) {
        if (i % 2 == 0) {
            offer(*sw, Vector2(0.0f, 0.0f));
        }
        sw->update(kStep);
        ASSERT_TRUE(sw->mSwitchOn) << "update " << i;
    }
    run(*sw, 0.6f);
    EXPECT_FALSE(sw->mSwitchOn);
    EXPECT_EQ(reports.codes, std::vector<int>{Switch::REPORT_OFF});
}

// A level of shipped objects (Content/Kessel/Objects) whose meta file names
// the mechanisms: a switch driving a spout's motor and a pump's vacuum, a fan
// driven by a drain, a pump tube touching the pump, a y-switch fed through its
// right inlet, and connections of the wrong kinds, which are refused.
class KesselMechanismWorldTest : public KesselHazardTest::ContentFixture {
protected:
    void TearDown() override
    {
        world.reset();
        ContentFixture::TearDown();
    }

    static std::string entry(char const* name, char const* type, char const* file, char const* cell,
                             std::vector<std::pair<char const*, char const*>> const& extra)
    {
        std::string text = std::string("<Object name=\"") + name + "\"><GridLocation value=\"" + cell +
                           "\"/><Properties><Property name=\"Type\" value=\"" + type +
                           "\"/><Property name=\"Filename\" value=\"" + file + "\"/>";
        for (auto const& p : extra) {
            text += std::string("<Property name=\"") + p.first + "\" value=\"" + p.second + "\"/>";
        }
        return text + "</Properties></Object>";
    }

    std::unique_ptr<Kessel::World> world;
};

TEST_F(KesselMechanismWorldTest, LevelConnectionsWireSwitchesFansPumpsAndYSwitches)
{
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                        "/Content/Kessel", 2);
    std::vector<unsigned char> rgba;
    for (int i = 0; i < 30 * 30; ++i) {
        Ostra::Color const c = LevelEditorPalette[MT_EMPTY];
        rgba.insert(rgba.end(), {c.R, c.G, c.B, c.A});
    }
    ASSERT_TRUE(stbi_write_png(mDir.write("/Levels/mechanisms.png", "").c_str(), 30, 30, 4, rgba.data(), 30 * 4));
    mDir.write("/Levels/mechanisms.xml",
               "<?xml version=\"1.0\"?><Objects>" +
                   entry("lever", "switch", "/Objects/switch.hs", "3,3",
                         {{"ConnectedObject0", "door"},
                          {"ConnectedObject1", "cleaner"},
                          {"ConnectedObject2", "nobody"}}) +
                   entry("door", "spout", "/Objects/spout.hs", "10,3", {{"MotorMoveSpeed0", "1"}}) +
                   entry("cleaner", "fan", "/Objects/pump.hs", "18,3", {{"VacuumOn", "0"}}) +
                   entry("tube", "plain", "/Objects/fan_vacuum_tube.hs", "18,5", {}) +
                   entry("far_tube", "plain", "/Objects/fan_vacuum_tube.hs", "27,27", {}) +
                   entry("blower", "fan", "/Objects/fan.hs", "3,12", {{"ConnectedSpout", "drain"}}) +
                   entry("drain", "spout", "/Objects/basic_drain.hs", "10,12", {{"VacuumForce", "20"}}) +
                   entry("wrong", "fan", "/Objects/fan.hs", "3,22", {{"ConnectedSpout", "lever"}, {"VacuumOn", "0"}}) +
                   entry("starter", "switch", "/Objects/switch.hs", "8,26",
                         {{"StartOn", "1"}, {"ConnectedObject0", "wrong"}}) +
                   entry("in", "spout", "/Objects/intake.hs", "12,20",
                         {{"ConnectedSpout0", "valve"}, {"ConnectedYSwitchPort0", "RIGHT"}}) +
                   entry("valve", "yswitch", "/Objects/y_switch.hs", "20,20",
                         {{"ConnectedSpout0", "door"}, {"ConnectedSpout1", "drain"}, {"YSwitchPosition", "0"}}) +
                   "</Objects>");
    struct Done {
        int calls = 0;
        void on(void*) { ++calls; }
    } done;
    world = std::make_unique<Kessel::World>(0.8f, 90);
    std::string const log = OstraTest::captureLog(
        [&] { world->loadLevel("/Levels/mechanisms.png", Ostra::makeCallback(&done, &Done::on)); },
        Ostra::Logger::SV_WARN);
    ASSERT_EQ(done.calls, 1);
    ASSERT_FALSE(world->mObjectLoadFailed);
    // Every definition, sprite and frame of the mechanisms ships.
    for (char const* content : {"/Objects/", "mechanisms", "Mechanisms/"}) {
        size_t const at = log.find(content);
        EXPECT_TRUE(at == std::string::npos || log.rfind("missing content", at) == std::string::npos ||
                    log.find('\n', log.rfind("missing content", at)) < at)
            << log;
    }
    // Nothing of the shipped definitions is skipped; only the connection naming no object is.
    size_t skips = 0;
    for (size_t at = log.find("skipped"); at != std::string::npos; at = log.find("skipped", at + 1)) {
        ++skips;
    }
    EXPECT_EQ(skips, 1u) << log;
    EXPECT_NE(log.find("-> 'nobody' skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("'wrong' -> 'lever' refused"), std::string::npos) << log;

    auto* lever = dynamic_cast<Switch*>(world->findObject("lever"));
    auto* door = dynamic_cast<Kessel::Spout*>(world->findObject("door"));
    auto* cleaner = dynamic_cast<Kessel::Fan*>(world->findObject("cleaner"));
    auto* blower = dynamic_cast<Kessel::Fan*>(world->findObject("blower"));
    auto* wrong = dynamic_cast<Kessel::Fan*>(world->findObject("wrong"));
    auto* drain = dynamic_cast<Kessel::Spout*>(world->findObject("drain"));
    auto* intake = dynamic_cast<Kessel::Spout*>(world->findObject("in"));
    auto* valve = dynamic_cast<Kessel::YSwitch*>(world->findObject("valve"));
    ASSERT_TRUE(lever && door && cleaner && blower && wrong && drain && intake && valve);
    EXPECT_EQ(valve->mObjectType, Kessel::OT_Y_SWITCH);
    EXPECT_TRUE(valve->mInteractive);
    EXPECT_EQ(valve->mToggleSpriteIndex, 1);
    EXPECT_EQ(valve->mPlugSpriteIndex, 3);

    // The switch drives the spout's motor and the pump's vacuum ("nobody" is skipped).
    EXPECT_EQ(lever->mConnectedObjects.size(), 2u);
    EXPECT_FALSE(door->mMotorOn);
    EXPECT_FALSE(cleaner->mVacuumOn);
    lever->_setState(true);
    EXPECT_TRUE(door->mMotorOn);
    EXPECT_TRUE(cleaner->mVacuumOn);
    EXPECT_EQ(Kessel::World::LevelView(*world).switchName(lever), "lever");

    // A switch that starts on tells the world while the level loads, and drives
    // what it names although the connection is made after its properties.
    auto* starter = dynamic_cast<Switch*>(world->findObject("starter"));
    ASSERT_NE(starter, nullptr);
    EXPECT_EQ(world->mSwitches, (std::vector<Switch*>{starter, lever})) << "the lever went on above";
    EXPECT_TRUE(wrong->mVacuumOn);

    // Fans: a drain drives "blower"; "wrong" names a switch, which is refused.
    EXPECT_EQ(blower->mDrain, drain);
    EXPECT_EQ(wrong->mDrain, nullptr);
    // The tube touching the vacuum pump is its pump tube; the far one is not, nor is a blowing fan's.
    ASSERT_EQ(cleaner->mPumps.size(), 1u);
    EXPECT_EQ(cleaner->mPumps[0].pump, world->findObject("tube"));
    EXPECT_TRUE(blower->mPumps.empty());

    // The intake feeds the y-switch's right inlet; the valve's outlets are spouts by name.
    ASSERT_EQ(intake->mConnections.size(), 1u);
    EXPECT_EQ(intake->mConnections[0].spout, valve);
    EXPECT_EQ(intake->mConnections[0].port, Kessel::PORT_RIGHT);
    ASSERT_EQ(valve->mConnections.size(), 2u);
    EXPECT_FALSE(valve->mYSwitchPosition);
    EXPECT_EQ(valve->addParticles(Kessel::ParticleDescription{FT_WATER, 0, 0}, 1, Kessel::PORT_RIGHT, -1, 0.0f),
              Kessel::Spout::ARRIVAL_REFUSED)
        << "position false closes the right inlet";

    // Objects that die are forgotten by the switch and the pump that held them.
    world->findObject("door")->mDead = true;
    world->findObject("tube")->mDead = true;
    world->update(kStep);
    EXPECT_EQ(world->findObject("door"), nullptr);
    EXPECT_EQ(lever->mConnectedObjects, std::set<Kessel::InteractiveObject*>{cleaner});
    EXPECT_TRUE(cleaner->mPumps.empty());
}

}  // namespace
