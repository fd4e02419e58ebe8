// The earlier game's fans, vacuums and pumps: start, stop and running reports
// (own vacuum or a linked drain's), gear speeds by force, blades spinning up
// and down, pumps squashing about their pivots, the vacuum machine's shake,
// the zone's force on particles, and sprite indices that name nothing.
#include "earlier_game/objects/KesselFan.h"

#include "earlier_game/objects/KesselSpout.h"

#include "KesselHazardTestSupport.h"

#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/Particles/Particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Kessel::Fan;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

// Sixty of these steps make one second of fan time, so the update counts below read as durations:
// 30 updates are half a second, 120 are two.
float const kStep = 1.0f / 60.0f;
float const kDegrees = 0.017453292f;

// The callbacks hand over an untyped pointer, so each handler must cast to the report type its
// callback sends. The report is copied, which lets a test inspect it after the update has
// returned.
struct Reports {
    std::vector<Fan::FanReport> changes;
    std::vector<Fan::FanActivityReport> running;
    void onChange(void* data) { changes.push_back(*static_cast<Fan::FanReport*>(data)); }
    void onRunning(void* data) { running.push_back(*static_cast<Fan::FanActivityReport*>(data)); }
};

// Each test loads a fan through make(), steps it with run() and reads back the collected reports,
// the sprites or the forces. A fresh fixture per test means the report lists start empty.
class KesselFanTest : public KesselHazardTest::ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        // All three sprites that make() lists name this path, so it is written before a fan is
        // loaded.
        writeSprite("/O/part.xml", {"test", "On"});
    }

    // A fan with foreground sprites 0 (a gear, at 1 0) and 1 (the housing)
    // and background sprite 0 (blades); `properties` over the level entry.
    std::unique_ptr<Fan> make(PropertyList properties)
    {
        auto* fan = new Fan(Vector2(0, 0), 0.0f, Vector2(1, 1));
        // Connected before loading, so a report sent while the fan loads would be caught too.
        fan->mStateCallback = Ostra::makeCallback(&reports, &Reports::onChange);
        fan->mActivityCallback = Ostra::makeCallback(&reports, &Reports::onRunning);
        // Filled in when the key is missing, so a test can pass its own index lists.
        if (!properties.keyExists("Gears")) {
            properties.setValueForKey("Gears", "0");
        }
        if (!properties.keyExists("Fans")) {
            properties.setValueForKey("Fans", "0");
        }
        // The flag picks the layer, true for background. Indices count within a layer: "0" under
        // Gears is the first entry here, "0" under Fans the third.
        std::vector<KesselHazardTest::SpriteLine> sprites = {
            {"/O/part.xml", false, "1 0"}, {"/O/part.xml", false, "0 0"}, {"/O/part.xml", true, "0 0"}};
        return load(fan, KesselHazardTest::definitionXml(sprites), properties);
    }

    static PropertyList vacuum(int on, float force = 20.0f)
    {
        PropertyList list;
        list.setValueForKey("VacuumOn", on);
        list.setValueForKey("VacuumForce", force);
        return list;
    }

    static void run(Fan& fan, int updates)
    {
        for (int i = 0; i < updates; ++i) {
            fan.update(kStep);
        }
    }

    // A sprite without an animation gives -1, which keeps it distinct from a blade at rest, whose
    // speed is 0.
    static float bladeSpeed(Fan& fan)
    {
        auto animation = fan.mBackgroundSprites.at(0).sprite->getCurrentAnimation();
        return animation.get() != nullptr ? animation->getSpeed() : -1.0f;
    }

    // The callbacks hold this member's address. It outlives the fans, which are locals of the test
    // bodies.
    Reports reports;
};

TEST_F(KesselFanTest, AFanStartingOnReportsTheStartAfterItsFirstUpdateThenRunsEveryUpdate)
{
    auto fan = make(vacuum(1));
    EXPECT_TRUE(fan->hasVacuumShape());
    // Loading a fan that is switched on reports nothing; the start waits for the first update.
    EXPECT_TRUE(reports.changes.empty());
    fan->update(kStep);
    ASSERT_EQ(reports.changes.size(), 1u);
    EXPECT_EQ(reports.changes[0].object, fan.get());
    EXPECT_EQ(reports.changes[0].kind, 0);
    EXPECT_TRUE(reports.changes[0].on);
    run(*fan, 9);
    EXPECT_EQ(reports.changes.size(), 1u);
    // The first update counts as running as well as starting: 1 + 9 = 10.
    EXPECT_EQ(reports.running.size(), 10u);
    EXPECT_EQ(reports.running.back().object, fan.get());

    // Switched off (as a switch does): one stop report, no more running reports.
    fan->setMotorOn(false);
    run(*fan, 5);
    ASSERT_EQ(reports.changes.size(), 2u);
    EXPECT_FALSE(reports.changes[1].on);
    EXPECT_EQ(reports.running.size(), 10u);
    EXPECT_FALSE(fan->mFanOn);
}

// A linked drain replaces the fan's own vacuum as the source of its state. Reports then carry the
// drain as their object and kind 1, where an unlinked fan sends itself and kind 0.
TEST_F(KesselFanTest, AFanLinkedToADrainFollowsTheDrainsVacuumAndNamesIt)
{
    auto fan = make(vacuum(1));
    Kessel::Spout drain(Vector2(5, 0), 0.0f, Vector2(1, 1), nullptr, Kessel::Spout::SPOUT_DRAIN);
    fan->connectDrain(&drain);
    run(*fan, 3);
    EXPECT_TRUE(reports.changes.empty()) << "its own vacuum is on, the drain's is off";
    EXPECT_TRUE(reports.running.empty());

    drain.mVacuumOn = true;
    run(*fan, 2);
    ASSERT_EQ(reports.changes.size(), 1u);
    EXPECT_EQ(reports.changes[0].object, &drain);
    EXPECT_EQ(reports.changes[0].kind, 1);
    ASSERT_EQ(reports.running.size(), 2u);
    EXPECT_EQ(reports.running[0].object, &drain);
    EXPECT_EQ(reports.running[0].kind, 1);
}

TEST_F(KesselFanTest, GearsTurnFasterTheStrongerTheZone)
{
    struct Case {
        float force;
        float degreesPerSecond;
    };
    // Between forces 10 and 100 the speed is 90 + 3 x (force - 10) degrees per second, so 55 gives
    // 90 + 135 = 225. Outside that range it stays at 90 or 360.
    Case const cases[] = {{5.0f, 90.0f}, {10.0f, 90.0f}, {20.0f, 120.0f}, {55.0f, 225.0f}, {100.0f, 360.0f},
                          {400.0f, 360.0f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "force " << c.force);
        auto fan = make(vacuum(1, c.force));
        fan->update(kStep);  // the start is decided at the end of the first update
        float const before = fan->mForegroundSprites[0].sprite->getLocalAngle();
        run(*fan, 30);
        float const turned = fan->mForegroundSprites[0].sprite->getLocalAngle() - before;
        EXPECT_NEAR(turned, c.degreesPerSecond * kDegrees * 0.5f, 1e-3f);
        EXPECT_FLOAT_EQ(fan->mForegroundSprites[1].sprite->getLocalAngle(), 0.0f) << "the housing is no gear";
    }
}

TEST_F(KesselFanTest, BladesSpinUpAndRunDownOverTwoSeconds)
{
    auto off = make(vacuum(0));
    EXPECT_FLOAT_EQ(bladeSpeed(*off), 0.0f);
    run(*off, 10);
    EXPECT_FLOAT_EQ(bladeSpeed(*off), 0.0f) << "a fan that starts off stays still";

    auto on = make(vacuum(1));
    on->update(kStep);
    EXPECT_FLOAT_EQ(bladeSpeed(*on), 2.0f) << "a fan that starts on is at full speed at once";
    on->setMotorOn(false);
    // Full speed is 2 and changes by 1 per second, so 60 updates leave 1 and 60 more leave 0. The
    // further 30 check that it stops there instead of going negative.
    run(*on, 60);
    EXPECT_NEAR(bladeSpeed(*on), 1.0f, 1e-3f);
    run(*on, 60);
    EXPECT_NEAR(bladeSpeed(*on), 0.0f, 1e-3f);
    run(*on, 30);
    EXPECT_FLOAT_EQ(bladeSpeed(*on), 0.0f);

    on->setMotorOn(true);
    // The ramp counts from the first update after the switch: starting one update late would give
    // 29/60, about 0.483, outside the tolerance.
    run(*on, 30);
    EXPECT_NEAR(bladeSpeed(*on), 0.5f, 1e-3f);
}

TEST_F(KesselFanTest, PumpsSquashAQuarterCycleApartAboutTheirPivots)
{
    PropertyList properties = vacuum(1);
    properties.setValueForKey("FanType", "Vacuum");
    auto fan = make(properties);
    Kessel::InteractiveObject plain(Vector2(3, 2), 0.3f, Vector2(1, 2), true, false);
    Kessel::InteractiveObject rooted(Vector2(-2, 4), -0.2f, Vector2(2, 1), true, false);
    PropertyList root;
    root.setValueForKey("PumpRootPosition", Vector2(0.0f, -1.5f));
    rooted.setProperties(root);
    // Finds where a pump's local root lies in the world: scale, then rotate, then add the
    // position. For the rooted pump, (0, -1.5) at angle -0.2 lands near (-2.30, 2.53).
    auto pivotOf = [](Kessel::InteractiveObject& pump, Vector2 const& r) {
        float const a = pump.getWorldAngle();
        Vector2 const s = pump.getWorldScale();
        Vector2 const v(r.X * s.X, r.Y * s.Y);
        return pump.getWorldPosition() +
               Vector2(std::cos(a) * v.X - std::sin(a) * v.Y, std::sin(a) * v.X + std::cos(a) * v.Y);
    };
    Vector2 const rootedPivot = pivotOf(rooted, Vector2(0.0f, -1.5f));
    // Connection order sets the phase: the first pump starts at 0, the second a quarter cycle
    // (half of pi) ahead.
    fan->connectPump(&plain);
    fan->connectPump(&rooted);
    ASSERT_EQ(fan->mPumps.size(), 2u);

    for (int i = 0; i < 40; ++i) {
        bool const running = fan->mFanOn;  // the animations follow the state of the update before
        fan->update(kStep);
        // Read after the update, because the scales just set follow the advanced time.
        float const f = fan->mVacuumFadeTime;
        if (!running) {
            EXPECT_EQ(plain.getLocalScale(), Vector2(1, 2));
            continue;
        }
        SCOPED_TRACE(testing::Message() << "update " << i);
        // Width grows by the share that height loses. When 10 x f is half of pi, w0 is 0.2 and the
        // plain pump measures 1.2 by 1.6, while w1 is 0.
        float const w0 = 0.2f * std::sin(10.0f * f);
        float const w1 = 0.2f * std::sin(1.5707963f + 10.0f * f);
        EXPECT_NEAR(plain.getLocalScale().X, 1.0f + w0, 1e-4f);
        EXPECT_NEAR(plain.getLocalScale().Y, 2.0f * (1.0f - w0), 1e-4f);
        EXPECT_NEAR(rooted.getLocalScale().X, 2.0f * (1.0f + w1), 1e-4f);
        // Without a root the pump pivots about its origin; with one the root stays put.
        EXPECT_NEAR((plain.getWorldPosition() - Vector2(3, 2)).length(), 0.0f, 1e-4f);
        // Scaling about the origin would move an off-centre root, so the pump's position has to
        // shift to compensate.
        EXPECT_NEAR((pivotOf(rooted, Vector2(0.0f, -1.5f)) - rootedPivot).length(), 0.0f, 1e-4f);
        EXPECT_NEAR(rooted.getWorldAngle(), -0.2f, 1e-5f);
    }
}

TEST_F(KesselFanTest, AVacuumMachineShakesItsSpritesButGearsKeepTheirTurn)
{
    PropertyList properties = vacuum(1, 20.0f);
    properties.setValueForKey("FanType", "vacuum");
    auto fan = make(properties);
    EXPECT_TRUE(fan->mIsVacuum);
    fan->update(kStep);
    run(*fan, 12);
    float const f = fan->mVacuumFadeTime;
    // The shake moves a sprite by up to 0.1 from its rest position, m being the distance and alpha
    // the direction. The gear rests at x 1, hence the added 1 below.
    float const alpha = std::sin(20.0f * f);
    float const m = 0.1f * std::cos(10.0f * f);
    Vector2 const gear = fan->mForegroundSprites[0].sprite->getLocalPosition();
    Vector2 const housing = fan->mForegroundSprites[1].sprite->getLocalPosition();
    EXPECT_NEAR(gear.X, 1.0f + m * std::cos(alpha), 1e-4f);
    EXPECT_NEAR(gear.Y, m * std::sin(alpha), 1e-4f);
    EXPECT_NEAR(housing.X, m * std::cos(alpha), 1e-4f);
    EXPECT_NEAR(fan->mForegroundSprites[1].sprite->getLocalAngle(), 0.075f * std::sin(8.0f * f), 1e-4f);
    // Twelve updates at 120 degrees per second turn the gear 24 degrees, with none of the
    // housing's rocking added.
    EXPECT_NEAR(fan->mForegroundSprites[0].sprite->getLocalAngle(), 120.0f * kDegrees * 12.0f * kStep, 1e-4f);
    EXPECT_FLOAT_EQ(bladeSpeed(*fan), 0.0f) << "a vacuum machine has no spinning blades";
}

TEST_F(KesselFanTest, TheZonePullsOrBlowsParticlesWhileTheFanRuns)
{
    PropertyList properties = vacuum(1, 20.0f);
    // Far above the 60 expected below, so the comparison is with the formula's own value.
    properties.setValueForKey("VacuumMaxForce", 1000.0f);
    auto pulling = make(properties);
    // The pulling fan is already loaded from its own copy of the list, so this key affects just
    // the second fan.
    properties.setValueForKey("VacuumBlows", 1);
    auto blowing = make(properties);
    for (Fan* fan : {pulling.get(), blowing.get()}) {
        Ostra::BaseParticle particle;
        particle.mPosition = Vector2(4.0f, 0.0f);
        particle.mOldPosition = particle.mPosition;
        particle.mForce = Vector2(0.0f, 0.0f);
        fan->applyVacuumForce(&particle);
        // 20 x ((8 / 4)^2 - 1) = 60 along the line to the mouth at the origin.
        EXPECT_NEAR(particle.mForce.X, fan->mVacuumBlows ? 60.0f : -60.0f, 1e-3f);
        EXPECT_NEAR(particle.mForce.Y, 0.0f, 1e-4f);
    }

    // A fluid particle reported in the zone gets the same force and is kept.
    std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
    int const index = fluids->addParticle(FT_WATER, 1.0f, Vector2(4.0f, 0.0f), 0.0f);
    ASSERT_GE(index, 0);
    // Starts true so that the check below proves the call itself cleared it.
    bool remove = true;
    pulling->particleHasCollided(fluids.get(), fluids->handle(FT_WATER, index), pulling->mVacuumShape, remove);
    EXPECT_FALSE(remove);
    EXPECT_NEAR(fluids->getParticlesForFluid(FT_WATER)->mParticles[size_t(index)].mForce.X, -60.0f, 1e-3f);
}

TEST_F(KesselFanTest, SpriteIndicesNamingNothingAreDropped)
{
    PropertyList properties = vacuum(1, 100.0f);
    // Foreground has sprites 0 and 1. 7 and -2 are out of range, 4294967297 is 2^32 + 1 and would
    // turn into 1 if cut to 32 bits, and the second 0 is a duplicate.
    properties.setValueForKey("Gears", "0 7 -2 1 4294967297 junk 0");
    properties.setValueForKey("Fans", "3 0 -1");
    auto fan = make(properties);
    EXPECT_EQ(fan->mGears, (std::vector<int>{0, 1}));
    EXPECT_EQ(fan->mFanBlades, (std::vector<int>{0}));
    run(*fan, 10);  // nothing out of range is touched
    // Listed as a gear here, the housing turns, unlike in the gear speed test.
    EXPECT_GT(fan->mForegroundSprites[1].sprite->getLocalAngle(), 0.0f);
}

}  // namespace
