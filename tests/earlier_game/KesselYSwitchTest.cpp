// The earlier game's y-switch: routing by position over the shared, left and
// right outlet groups, closed inlets, the plug wobble and its notices, the
// pass notice rate, the flip with its sound and turning toggle, the loaded
// position, the port names, and sprite indices that name nothing.
#include "earlier_game/objects/KesselYSwitch.h"

#include "earlier_game/objects/KesselFluidConverter.h"

#include "KesselHazardTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using Kessel::ParticleDescription;
using Kessel::Spout;
using Kessel::YSwitch;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

// One frame at 60 steps a second; the step counts below turn into seconds through it, so 12 steps
// are 0.2 s.
float const kStep = 1.0f / 60.0f;
// 120 degrees in radians: the toggle's angle in position true and also the arc it turns through on
// a flip.
float const kTwoThirdsPi = 2.0943952f;

// A switch at (2, 3), unrotated and at unit scale, so sprite offsets add straight onto (2, 3) in
// the expected notice positions. Sounds are recorded as (group, entry) pairs in call order instead
// of being played.
class TestYSwitch : public YSwitch {
public:
    TestYSwitch() : YSwitch(Vector2(2, 3), 0.0f, Vector2(1, 1)) {}
    std::vector<std::pair<int, int>> sounds;

protected:
    void _playSpecificSound(int group, int entry) override { sounds.emplace_back(group, entry); }
};

struct Notices {
    std::vector<Kessel::YSwitchNotice> list;
    int flips = 0;
    // The notice is copied out of the callback's pointer, so tests can read it after the sending
    // call has returned.
    void on(void* data) { list.push_back(*static_cast<Kessel::YSwitchNotice*>(data)); }
    // The flip callback passes the address of a switch pointer, not the switch itself, hence the
    // double indirection in the cast.
    void onFlip(void* data)
    {
        ++flips;
        EXPECT_NE(*static_cast<YSwitch**>(data), nullptr);
    }
};

class KesselYSwitchTest : public KesselHazardTest::ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        writeSprite("/O/part.xml", {"test"});
    }

    // Foreground sprites 0 (body), 1 (toggle), 2 (window), 3 (plug at 1 0).
    std::unique_ptr<TestYSwitch> make(PropertyList properties, int outlets)
    {
        auto* ys = new TestYSwitch();
        // Both callbacks are attached before loading, so a notice or flip sent during the load
        // would be counted too.
        ys->mStateCallback = Ostra::makeCallback(&notices, &Notices::on);
        ys->mSwitchedCallback = Ostra::makeCallback(&notices, &Notices::onFlip);
        for (char const* key : {"ToggleSpriteIndex", "WindowSpriteIndex", "PlugSpriteIndex"}) {
            // Fills in an index where the test gave none; a test's own value, even an invalid one,
            // reaches the load untouched.
            if (!properties.keyExists(key)) {
                properties.setValueForKey(key, key[0] == 'T' ? 1 : (key[0] == 'W' ? 2 : 3));
            }
        }
        std::vector<KesselHazardTest::SpriteLine> sprites = {{"/O/part.xml", false, "0 0"},
                                                             {"/O/part.xml", false, "0 1"},
                                                             {"/O/part.xml", false, "0 0"},
                                                             {"/O/part.xml", false, "1 0"}};
        auto ys2 = load(ys, KesselHazardTest::definitionXml(sprites), properties);
        // Destroys the outlets of the previous switch, which was given raw pointers to them. Do
        // not send particles through an earlier switch once make has been called again.
        outletSpouts.clear();
        for (int i = 0; i < outlets; ++i) {
            outletSpouts.push_back(std::make_unique<Spout>(Vector2(float(i), 0), 0.0f, Vector2(1, 1), nullptr,
                                                           Spout::SPOUT_OPEN));
            // Connection order sets the outlet's index, which is what FirstLeftSpout and
            // FirstRightSpout count in.
            ys2->addConnectedSpout(outletSpouts.back().get(), 1.0f, Kessel::PORT_NONE);
        }
        return ys2;
    }

    // Which outlets received particles after `count` particles through `port`.
    std::vector<bool> route(YSwitch& ys, int count, Kessel::YSwitchPort port = Kessel::PORT_NONE)
    {
        std::vector<size_t> before;
        for (auto const& s : outletSpouts) {
            before.push_back(s->mParticleQueue.size());
        }
        for (int i = 0; i < count; ++i) {
            ys.addParticles(ParticleDescription{FT_WATER, 0, 0}, 1, port, -1, 0.0f);
        }
        std::vector<bool> got;
        for (size_t i = 0; i < outletSpouts.size(); ++i) {
            got.push_back(outletSpouts[i]->mParticleQueue.size() > before[i]);
        }
        return got;
    }

    static PropertyList position(int value)
    {
        PropertyList list;
        list.setValueForKey("YSwitchPosition", value);
        return list;
    }

    Notices notices;
    std::vector<std::unique_ptr<Spout>> outletSpouts;
};

TEST_F(KesselYSwitchTest, ThePositionChoosesTheOpenOutletGroup)
{
    struct Case {
        int firstLeft;
        int firstRight;
        int outlets;
        bool position;
        std::vector<bool> open;
    };
    // Outlets below firstLeft are shared, those from firstLeft up to firstRight are left, the rest
    // right. True opens shared and right, false shared and left. With 1/3 of 4, outlet 0 is
    // shared, 1 and 2 are left and 3 is right, so true gives outlets 0 and 3.
    Case const cases[] = {
        {0, 1, 2, true, {false, true}},
        {0, 1, 2, false, {true, false}},
        {1, 3, 4, true, {true, false, false, true}},
        {1, 3, 4, false, {true, true, true, false}},
        {0, 9, 3, true, {false, false, false}},  // a right group beyond the connections is empty
        {0, 9, 3, false, {true, true, true}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstLeft << "/" << c.firstRight << " of " << c.outlets << " position "
                                        << c.position);
        PropertyList list = position(c.position ? 1 : 0);
        list.setValueForKey("FirstLeftSpout", c.firstLeft);
        list.setValueForKey("FirstRightSpout", c.firstRight);
        auto ys = make(list, c.outlets);
        EXPECT_EQ(route(*ys, 200), c.open);
    }
}

TEST_F(KesselYSwitchTest, TheClosedInletRefusesAndABlockedOutletWobblesThePlugOnce)
{
    auto ys = make(position(1), 2);
    // Position true opens the right inlet and closes the left one.
    EXPECT_EQ(ys->addParticles(ParticleDescription{FT_WATER, 0, 0}, 1, Kessel::PORT_LEFT, -1, 0.0f),
              Spout::ARRIVAL_REFUSED);
    EXPECT_FLOAT_EQ(ys->mPlugShakeTime, 0.0f) << "a closed inlet does not wobble the plug";
    EXPECT_EQ(route(*ys, 1, Kessel::PORT_RIGHT), (std::vector<bool>{false, true}));

    // The open outlet refuses (switched off): the particle is refused.
    outletSpouts[1]->mOn = false;
    EXPECT_EQ(ys->addParticles(ParticleDescription{FT_WATER, 0, 0}, 1, Kessel::PORT_RIGHT, -1, 0.0f),
              Spout::ARRIVAL_REFUSED);
    // With no outlets at all, a particle naming no port gets past the inlet check and finds
    // nowhere to go, which starts the wobble.
    auto none = make(position(1), 0);
    EXPECT_EQ(none->addParticles(ParticleDescription{FT_WATER, 0, 0}, 1, Kessel::PORT_NONE, -1, 0.0f),
              Spout::ARRIVAL_REFUSED);
    EXPECT_FLOAT_EQ(none->mPlugShakeTime, YSwitch::kPlugWobble);
    // One step runs off the wobble time; the second refusal must leave that remainder alone
    // instead of starting again from kPlugWobble.
    none->update(kStep);
    none->addParticles(ParticleDescription{FT_WATER, 0, 0}, 1, Kessel::PORT_NONE, -1, 0.0f);
    EXPECT_NEAR(none->mPlugShakeTime, YSwitch::kPlugWobble - kStep, 1e-6f) << "a wobble is not lengthened";

    // The wobble moves the plug and sends state-2 notices near it, then rests.
    notices.list.clear();
    bool moved = false;
    // With the step above this makes 16 steps, about 0.27 s, enough for the wobble to run out.
    // Movement is gathered over all steps because the plug is back at angle zero by the end.
    for (int i = 0; i < 15; ++i) {
        none->update(kStep);
        moved = moved || std::fabs(none->mForegroundSprites[3].sprite->getLocalAngle()) > 1e-3f;
    }
    EXPECT_TRUE(moved);
    ASSERT_FALSE(notices.list.empty());
    EXPECT_EQ(notices.list[0].state, YSwitch::NOTICE_PLUG_WOBBLE);
    // The plug rests at local (1, 0), which is (3, 3) in the world; the notice is placed 0.2 short
    // of it, towards the switch.
    EXPECT_NEAR(notices.list[0].position.X, 2.8f, 1e-4f);
    EXPECT_NEAR(notices.list[0].position.Y, 3.0f, 1e-4f);
    EXPECT_LE(none->mPlugShakeTime, 0.0f);
    EXPECT_FLOAT_EQ(none->mForegroundSprites[3].sprite->getLocalAngle(), 0.0f);
    EXPECT_NEAR(none->mForegroundSprites[3].sprite->getLocalPosition().X, 1.0f, 1e-6f);
}

TEST_F(KesselYSwitchTest, PassNoticesComeAtMostEveryTenthOfASecond)
{
    auto ys = make(position(1), 2);
    for (int i = 0; i < 60; ++i) {
        route(*ys, 5);
        ys->update(kStep);
    }
    int passed = 0;
    for (Kessel::YSwitchNotice const& n : notices.list) {
        if (n.state == YSwitch::NOTICE_PASSED) {
            ++passed;
            EXPECT_EQ(n.ySwitch, ys.get());
            EXPECT_NEAR(n.position.X, 2.0f, 1e-6f);
        }
    }
    // One second of steady flow: one notice per 0.1 s (7 steps each), not 300.
    EXPECT_GE(passed, 8);
    EXPECT_LE(passed, 10);
}

TEST_F(KesselYSwitchTest, ATapFlipsWithSoundAndTheToggleTurnsAndReversesMidway)
{
    auto ys = make(position(1), 2);
    Ostra::Sprite* toggle = ys->mForegroundSprites[1].sprite;
    EXPECT_NEAR(toggle->getLocalAngle(), kTwoThirdsPi, 1e-5f);  // 120 degrees at rest in position true

    ys->handleTouchDown(Vector2(2, 3));
    EXPECT_FALSE(ys->mYSwitchPosition);
    EXPECT_EQ(ys->sounds, (std::vector<std::pair<int, int>>{{YSwitch::kFlipSoundGroup, 0}}));
    EXPECT_EQ(notices.flips, 1);
    // Routing follows the new position at once: no update has run yet, so the toggle has not begun
    // to turn.
    EXPECT_EQ(route(*ys, 50), (std::vector<bool>{true, false}));

    for (int i = 0; i < 12; ++i) {  // 0.2 s: halfway
        ys->update(kStep);
    }
    // The offset is 0 in position true and 120 degrees in false. Half the arc in 0.2 s means a
    // full turn takes 0.4 s, or 24 steps.
    EXPECT_NEAR(ys->mToggleAngleOffset, kTwoThirdsPi * 0.5f, 1e-3f);
    ys->handleTouchDown(Vector2(2, 3));  // reverses from where it is
    EXPECT_EQ(ys->mToggleTurn, YSwitch::TURN_RIGHT);
    EXPECT_EQ(ys->sounds.back(), std::make_pair(YSwitch::kFlipSoundGroup, 1));
    ys->update(kStep);
    EXPECT_LT(ys->mToggleAngleOffset, kTwoThirdsPi * 0.5f);
    // The way back from halfway needs about 12 steps; the surplus shows that the offset stops at
    // exactly 0 and does not overshoot.
    for (int i = 0; i < 30; ++i) {
        ys->update(kStep);
    }
    EXPECT_EQ(ys->mToggleTurn, YSwitch::TURN_NONE);
    EXPECT_FLOAT_EQ(ys->mToggleAngleOffset, 0.0f);
    EXPECT_NEAR(toggle->getLocalAngle(), kTwoThirdsPi, 1e-5f);
    EXPECT_NEAR(toggle->getLocalPosition().Y, 1.0f, 1e-6f);

    ys->setYSwitchPosition(true);  // already there: nothing
    EXPECT_EQ(ys->sounds.size(), 2u);
    EXPECT_EQ(notices.flips, 2);
}

TEST_F(KesselYSwitchTest, APositionFalseLoadStandsAt240DegreesWithoutTurningOrSound)
{
    auto ys = make(position(0), 2);
    EXPECT_EQ(ys->mToggleTurn, YSwitch::TURN_NONE);
    // 240 degrees is the 120 degree rest angle plus the full 120 degree offset, set directly by
    // the load.
    EXPECT_NEAR(ys->mForegroundSprites[1].sprite->getLocalAngle(), 2.0f * kTwoThirdsPi, 1e-5f);
    ys->update(kStep);
    EXPECT_NEAR(ys->mForegroundSprites[1].sprite->getLocalAngle(), 2.0f * kTwoThirdsPi, 1e-5f);
    EXPECT_TRUE(ys->sounds.empty());
    EXPECT_EQ(notices.flips, 0);
}

TEST_F(KesselYSwitchTest, WindowAndPlugFaceTheLight)
{
    PropertyList list;
    list.setValueForKey("LightDirection", 45.0f);
    auto lit = make(list, 0);
    // The expected angle is -45 degrees in radians.
    EXPECT_NEAR(lit->mForegroundSprites[2].sprite->getLocalAngle(), -0.7853982f, 1e-5f);
    EXPECT_LT(lit->mForegroundSprites[3].sprite->getLocalScale().X, 0.0f) << "light from the right mirrors the plug";
    list.setValueForKey("LightDirection", 135.0f);
    auto other = make(list, 0);
    EXPECT_GT(other->mForegroundSprites[3].sprite->getLocalScale().X, 0.0f);
}

TEST_F(KesselYSwitchTest, SpriteIndicesNamingNothingAreTreatedAsAbsent)
{
    PropertyList list;
    // The four sprites have indices 0 to 3, so these try one far past the end, one negative and
    // one just past the last. Each is stored as -1.
    list.setValueForKey("ToggleSpriteIndex", 12);
    list.setValueForKey("WindowSpriteIndex", -4);
    list.setValueForKey("PlugSpriteIndex", 4);
    auto ys = make(list, 0);
    EXPECT_EQ(ys->mToggleSpriteIndex, -1);
    EXPECT_EQ(ys->mWindowSpriteIndex, -1);
    EXPECT_EQ(ys->mPlugSpriteIndex, -1);
    // With no outlets this refusal starts the wobble, and the touch starts a turn, so the updates
    // below run both without a sprite.
    ys->addParticles(ParticleDescription{FT_WATER, 0, 0}, 1, Kessel::PORT_NONE, -1, 0.0f);
    ys->handleTouchDown(Vector2(0, 0));
    for (int i = 0; i < 30; ++i) {
        ys->update(kStep);  // turning and wobbling without sprites touch nothing
    }
    // The offset still advances without a toggle sprite. Ending at the full arc also shows that a
    // switch loaded without YSwitchPosition starts in position true.
    EXPECT_FLOAT_EQ(ys->mToggleAngleOffset, kTwoThirdsPi);
}

TEST_F(KesselYSwitchTest, ALinkedConverterChoosesTheFluidThatPassesAndIsNamedInNotices)
{
    auto ys = make(position(1), 2);
    Kessel::FluidConverter converter(Vector2(0, 0), 0.0f, Vector2(1, 1));
    PropertyList list;
    list.setValueForKey("FluidType", "drymud");
    converter.setProperties(list);
    ys->mConverter = &converter;
    // Seven steps, about 0.117 s, get past the 0.1 s spacing of pass notices, so the single
    // particle below can send one.
    for (int i = 0; i < 7; ++i) {
        ys->update(kStep);
    }
    ASSERT_EQ(ys->addParticles(ParticleDescription{FT_WATER, 0, 0}, 1, Kessel::PORT_NONE, -1, 0.0f),
              Spout::ARRIVAL_QUEUED);
    ASSERT_EQ(outletSpouts[1]->mParticleQueue.size(), 1u);
    // The particle went in as water; drymud comes out as the mud fluid with dryness 1.
    EXPECT_EQ(outletSpouts[1]->mParticleQueue.back().fluid, FT_MUD);
    EXPECT_FLOAT_EQ(outletSpouts[1]->mParticleQueue.back().dryness, 1.0f);
    ASSERT_EQ(notices.list.size(), 1u);
    EXPECT_EQ(notices.list[0].converter, &converter);
}

TEST(KesselYSwitchPorts, PortNamesIgnoreCase)
{
    EXPECT_EQ(YSwitch::strToYSwitchPort("LEFT"), Kessel::PORT_LEFT);
    EXPECT_EQ(YSwitch::strToYSwitchPort("Right"), Kessel::PORT_RIGHT);
    // Empty and unknown names both fall back to PORT_NONE.
    EXPECT_EQ(YSwitch::strToYSwitchPort(""), Kessel::PORT_NONE);
    EXPECT_EQ(YSwitch::strToYSwitchPort("up"), Kessel::PORT_NONE);
}

}  // namespace
