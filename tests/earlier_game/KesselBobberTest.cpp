// The earlier game's bobber: absorbing one particle per period, hatching,
// dying, the sponge's pulses, killMe, the special bobbers' intros and the mega
// shockwave, the teleporting bobber's waypoint walk, the shockwave strip, and
// definitions that lack the sprites a bobber draws.
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBobberEffects.h"

#include "KesselManagersFixture.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Math/LinearCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

using Kessel::ParticleDescription;
using Kessel::StarSeed;
using Kessel::StarSeedReport;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

float const kStep = 1.0f / 60.0f;

template <class Record>
struct Recorder {
    std::vector<Record> calls;
    void on(void* data) { calls.push_back(*static_cast<Record*>(data)); }
    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &Recorder::on); }
    int count(int code) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [code](Record const& r) { return r.code == code; }));
    }
};

// A bobber whose sounds are recorded instead of played.
class TestBobber : public StarSeed {
public:
    TestBobber() : StarSeed(Vector2(5, 5), 0.0f, Vector2(1, 1)) {}
    // (group, asset or -1, volume, pitch)
    std::vector<std::tuple<int, int, float, float>> sounds;

protected:
    void _playSound(int group, float volume, float pitch) override { sounds.emplace_back(group, -1, volume, pitch); }
    void _playSoundSpecific(int group, int asset, float volume, float pitch) override
    {
        sounds.emplace_back(group, asset, volume, pitch);
    }
};

Ostra::Sprite* spriteWith(std::vector<char const*> const& names)
{
    auto* sprite = new Ostra::Sprite("test", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
    for (char const* name : names) {
        Ostra::SharedPtr<Ostra::SpriteAnimation> animation(new Ostra::SpriteAnimation());
        animation->setName(name);
        sprite->addAnimation(animation);
    }
    return sprite;
}

// The curve and texture files are not in the test's content: curves stay flat (logged).
class KesselBobberTest : public KesselTest::ManagersFixture {
protected:
    void TearDown() override
    {
        bobber.reset();
        ManagersFixture::TearDown();
    }

    // A loaded bobber with four sprites and a square shape, `properties` applied.
    TestBobber* make(std::vector<std::pair<char const*, Ostra::Property>> const& properties, int sprites = 4)
    {
        std::srand(3);
        bobber = std::make_unique<TestBobber>();
        for (int i = 0; i < sprites; ++i) {
            bobber->addSprite(spriteWith({"IDLE", "BOBBER_EMPTY", "BOBBER_FULL", "appear", "disappear"}),
                              Vector2(0, 0), 0.0f, Vector2(2, 2), true, "");
        }
        bobber->mLocalShapes = {{Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)}};
        bobber->mWorldShapes = bobber->mLocalShapes;
        PropertyList list;
        for (auto const& entry : properties) {
            list.setValueForKey(entry.first, entry.second);
        }
        bobber->setProperties(list);
        bobber->_initFinished();
        bobber->mStateCallback = reports.callback();
        bobber->mGoalCallback = goals.callback();
        return bobber.get();
    }

    // Offers one particle of `fluid`; true when the bobber took it out of the level.
    bool offer(int fluid)
    {
        bool remove = false;
        bobber->particleHasCollided(nullptr, ParticleDescription{fluid, 0, 1}, 0, remove);
        return remove;
    }

    void run(float seconds)
    {
        for (int i = 0; i < int(std::lround(seconds / kStep)); ++i) {
            bobber->update(kStep);
        }
    }

    Ostra::Sprite* sprite(int i) { return bobber->mForegroundSprites[size_t(i)].sprite; }

    std::unique_ptr<TestBobber> bobber;
    Recorder<StarSeedReport> reports;
    Recorder<Kessel::StarChangeParameters> goals;
};

TEST_F(KesselBobberTest, AbsorbsOneParticlePerPeriodAndHatchesOnTheLast)
{
    make({{"NumParticlesToHatch", 3}});
    EXPECT_FALSE(offer(FT_WATER));  // not a period since construction yet
    run(0.4f);
    EXPECT_TRUE(offer(FT_WATER));
    EXPECT_FALSE(offer(FT_WATER));  // within the period: flows past, no report
    EXPECT_EQ(reports.count(StarSeed::REPORT_ABSORBED), 1);
    run(0.4f);
    EXPECT_TRUE(offer(FT_WATER));
    run(0.4f);
    EXPECT_TRUE(offer(FT_WATER));

    EXPECT_EQ(reports.count(StarSeed::REPORT_ABSORBED), 2);  // none for the last
    EXPECT_EQ(reports.count(StarSeed::REPORT_FULL), 1);
    ASSERT_EQ(goals.calls.size(), 1u);
    EXPECT_TRUE(goals.calls[0].filled);
    EXPECT_FALSE(goals.calls[0].dead);
    EXPECT_EQ(bobber->mState, StarSeed::BOBBER_HATCHED);
    EXPECT_EQ(bobber->mAbsorbedCount, 0);
    EXPECT_TRUE(bobber->mLocalShapes.empty());
    EXPECT_TRUE(bobber->mWorldShapes.empty());
    EXPECT_EQ(sprite(2)->getCurrentAnimation()->getName(), "BOBBER_FULL");
    for (StarSeedReport const& r : reports.calls) {
        EXPECT_TRUE(r.feedback);
        EXPECT_EQ(r.bobber, bobber.get());
        EXPECT_EQ(r.position, Vector2(5, 5));
    }

    // Hatched: grows to three times its size, fades out and is marked for removal.
    EXPECT_FALSE(offer(FT_LAVA));
    run(0.3f);
    EXPECT_TRUE(bobber->mDead);
    EXPECT_EQ(bobber->mTint.A, 0);
    EXPECT_EQ(sprite(2)->getLocalScale(), bobber->mBodyScale * 3.0f);
}

TEST_F(KesselBobberTest, ForeignFluidKillsButTheIgnoredOneNeverDoes)
{
    struct Case {
        std::vector<std::pair<char const*, Ostra::Property>> properties;
        int fluid;
        bool consumed;
        bool dies;
    };
    Case const cases[] = {
        {{}, FT_CONTAMINATED_WATER, true, true},
        {{}, FT_LAVA, true, true},
        {{}, FT_STEAM, false, false},
        {{{"IgnoreFluid", "mud"}}, FT_MUD, false, false},
        {{{"IgnoreFluid", "mud"}}, FT_STEAM, true, true},
        {{{"AllowedFluid", "ContaminatedWater"}}, FT_WATER, true, true},
        {{{"IsSponge", 1}}, FT_STEAM, false, false},
        {{{"IsSponge", 1}}, FT_MUD, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "fluid " << c.fluid << ", " << c.properties.size() << " keys");
        reports.calls.clear();
        goals.calls.clear();
        make(c.properties);
        run(0.4f);
        EXPECT_EQ(offer(c.fluid), c.consumed);
        EXPECT_EQ(bobber->mState == StarSeed::BOBBER_DEAD, c.dies);
        EXPECT_EQ(reports.count(StarSeed::REPORT_DIED), c.dies ? 1 : 0);
        EXPECT_EQ(goals.calls.size(), c.dies ? 1u : 0u);
        if (c.dies) {
            EXPECT_TRUE(goals.calls[0].dead);
            EXPECT_FALSE(goals.calls[0].filled);
            // A sponge keeps its shapes while it fades; a plain bobber drops them.
            EXPECT_EQ(bobber->mLocalShapes.empty(), !bobber->mProperties.keyExists("IsSponge"));
        }
    }
}

TEST_F(KesselBobberTest, DeathShrinksAndFadesToBlackThenMarksForRemoval)
{
    make({});
    run(0.4f);
    offer(FT_LAVA);
    run(0.1f);
    EXPECT_FALSE(bobber->mDead);
    run(0.2f);
    EXPECT_TRUE(bobber->mDead);
    EXPECT_EQ(bobber->mTint.R, 0);
    EXPECT_EQ(bobber->mTint.A, 0);
    EXPECT_EQ(sprite(0)->colour.A, 0);
    EXPECT_EQ(sprite(3)->getLocalScale(), Vector2(0, 0));
}

TEST_F(KesselBobberTest, KillMeReportsAndMarksAtOnceFromAnyState)
{
    make({{"StarType", "mega"}});
    ASSERT_EQ(bobber->mState, StarSeed::BOBBER_HIDDEN);
    bobber->killMe();
    EXPECT_EQ(bobber->mState, StarSeed::BOBBER_DEAD);
    EXPECT_TRUE(bobber->mDead);
    EXPECT_EQ(reports.count(StarSeed::REPORT_DIED), 1);
    ASSERT_EQ(goals.calls.size(), 1u);
    EXPECT_TRUE(goals.calls[0].dead);
}

TEST_F(KesselBobberTest, SpongeSoaksAtOnceThenPulsesThreeTimesBeforeHatching)
{
    make({{"IsSponge", 1}, {"NumParticlesToHatch", 3}});
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(offer(FT_WATER));  // no absorb period for a sponge
    }
    EXPECT_FALSE(offer(FT_WATER));  // full: further drops are left
    EXPECT_EQ(bobber->mAbsorbedCount, 3);

    std::vector<float> pitches;
    for (int i = 0; i < 120 && bobber->mState != StarSeed::BOBBER_HATCHED; ++i) {
        size_t const before = reports.calls.size();
        bobber->update(kStep);
        for (size_t k = before; k < reports.calls.size(); ++k) {
            if (reports.calls[k].code == StarSeed::REPORT_ABSORBED) {
                pitches.push_back(reports.calls[k].pitch);
            }
        }
    }
    ASSERT_EQ(pitches.size(), 3u);
    for (float pitch : pitches) {
        EXPECT_FLOAT_EQ(pitch, 1.5f);  // 0.75 + 0.75 x full
    }
    EXPECT_EQ(bobber->mState, StarSeed::BOBBER_HATCHED);
    EXPECT_EQ(reports.count(StarSeed::REPORT_FULL), 1);
    ASSERT_EQ(goals.calls.size(), 1u);
    EXPECT_TRUE(goals.calls[0].filled);
    EXPECT_FALSE(bobber->mLocalShapes.empty());  // the sponge keeps its shapes
}

// Hatching, by the last gulp or by a sponge's last pulse, grows the bobber to
// three times its size and fades it out over a quarter of a second before it
// is marked for removal.
TEST_F(KesselBobberTest, EveryHatchGrowsAndFadesForAQuarterSecond)
{
    for (bool sponge : {false, true}) {
        SCOPED_TRACE(sponge ? "sponge" : "plain");
        make({{"IsSponge", sponge ? 1 : 0}, {"NumParticlesToHatch", 1}});
        run(0.4f);
        EXPECT_TRUE(offer(FT_WATER));
        for (int i = 0; i < 300 && bobber->mState != StarSeed::BOBBER_HATCHED; ++i) {
            bobber->update(kStep);
        }
        ASSERT_EQ(bobber->mState, StarSeed::BOBBER_HATCHED);
        EXPECT_FALSE(bobber->mDead);

        run(0.125f);  // half way
        EXPECT_FALSE(bobber->mDead);
        EXPECT_GT(bobber->mTint.A, 100);
        EXPECT_LT(bobber->mTint.A, 155);
        EXPECT_GT(sprite(2)->getLocalScale().X, bobber->mBodyScale.X * 1.8f);
        EXPECT_LT(sprite(2)->getLocalScale().X, bobber->mBodyScale.X * 2.2f);

        run(0.1f);
        EXPECT_FALSE(bobber->mDead);
        run(0.05f);
        EXPECT_TRUE(bobber->mDead);
        EXPECT_EQ(bobber->mTint.A, 0);
        EXPECT_EQ(sprite(2)->getLocalScale(), bobber->mBodyScale * 3.0f);
    }
}

// Each update spins the backdrop by a fixed step whatever the time step,
// moves every sprite to the body's place raised by twice the bob curve, and
// swells the body by the gulp curve after an absorption; the time divisor of
// the platinum run slows the clocks.
TEST_F(KesselBobberTest, UpdatesSpinBobAndGulpOnTheBobbersOwnClock)
{
    make({});
    auto curve = [](std::vector<std::pair<float, float>> const& keys) {
        auto* c = new Ostra::LinearCurve();
        for (auto const& k : keys) {
            c->addCurveKey(Ostra::CurveKey(k.first, k.second));
        }
        c->computeTangents();
        return Ostra::SharedPtr<Ostra::Curve>(c);
    };
    bobber->mBobCurve = curve({{0.0f, 0.0f}, {10.0f, 10.0f}});   // value = phase
    bobber->mScaleCurve = curve({{0.0f, 2.0f}, {10.0f, 2.0f}});  // a constant gulp of 2
    bobber->mBobPhase = 0.5f;
    bobber->mBodyPosition = Vector2(1, 1);

    float const spin = bobber->mSpinSpeed;
    ASSERT_NE(spin, 0.0f);
    float const before = sprite(0)->getLocalAngle();
    bobber->update(kStep);
    bobber->update(4.0f * kStep);
    EXPECT_NEAR(sprite(0)->getLocalAngle() - before, 2.0f * spin, 1e-6f) << "per update, not per second";
    float const phase = 0.5f + 5.0f * kStep * 0.13333334f;
    EXPECT_NEAR(bobber->mBobPhase, phase, 1e-6f);
    EXPECT_NEAR(bobber->mFillScroll, 5.0f * kStep, 1e-6f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(sprite(i)->getLocalPosition().X, 1.0f, 1e-6f);
        EXPECT_NEAR(sprite(i)->getLocalPosition().Y, 1.0f + 2.0f * phase, 1e-5f);
    }
    EXPECT_EQ(sprite(2)->getLocalScale(), bobber->mBodyScale) << "no gulp before the first absorption";

    bobber->mTimeDivisor = 2.0f;
    bobber->update(kStep);
    EXPECT_NEAR(bobber->mFillScroll, 5.5f * kStep, 1e-6f);

    run(0.8f);  // half of it on the bobber's clock: past the absorb period
    ASSERT_TRUE(offer(FT_WATER));
    bobber->update(kStep);
    EXPECT_EQ(sprite(2)->getLocalScale(), bobber->mBodyScale * 2.0f);
    EXPECT_EQ(sprite(3)->getLocalScale(), bobber->mBodyScale * 2.0f);
    EXPECT_EQ(sprite(0)->getLocalScale(), Vector2(2, 2)) << "only the body gulps";
}

// A sponge pulses after each update that soaked a drop, once a period, at a
// pitch that rises with its fill; a sponge that is not full and soaked
// nothing stays quiet. Reports carry the blast power.
TEST_F(KesselBobberTest, SpongePulsesRiseInPitchWithItsFill)
{
    make({{"IsSponge", 1}, {"NumParticlesToHatch", 4}, {"BlastPower", 900.0f}});
    run(0.4f);
    ASSERT_TRUE(offer(FT_WATER));
    bobber->update(kStep);
    ASSERT_EQ(reports.calls.size(), 1u);
    EXPECT_EQ(reports.calls[0].code, StarSeed::REPORT_ABSORBED);
    EXPECT_FLOAT_EQ(reports.calls[0].pitch, 0.75f + 0.75f / 4.0f);
    EXPECT_FLOAT_EQ(reports.calls[0].power, 900.0f);
    EXPECT_TRUE(reports.calls[0].feedback);

    // Another drop within the period: soaked, but no pulse until the period has passed.
    ASSERT_TRUE(offer(FT_WATER));
    bobber->update(kStep);
    EXPECT_EQ(reports.calls.size(), 1u);
    run(0.5f);
    EXPECT_EQ(reports.calls.size(), 1u) << "the flag is cleared every update";
    ASSERT_TRUE(offer(FT_WATER));
    bobber->update(kStep);
    ASSERT_EQ(reports.calls.size(), 2u);
    EXPECT_FLOAT_EQ(reports.calls[1].pitch, 0.75f + 0.75f * 3.0f / 4.0f);
    EXPECT_EQ(bobber->mPulseCount, 2);
}

// While hatching every foreground sprite fades as premultiplied white.
TEST_F(KesselBobberTest, HatchingFadesEverySpriteAsPremultipliedWhite)
{
    make({{"NumParticlesToHatch", 1}});
    run(0.4f);
    ASSERT_TRUE(offer(FT_WATER));
    run(0.1f);
    int const a = bobber->mTint.A;
    ASSERT_GT(a, 0);
    ASSERT_LT(a, 255);
    EXPECT_EQ(bobber->mTint, Ostra::Color(255, 255, 255, a));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sprite(i)->colour, Ostra::Color(a, a, a, a));
    }
}

TEST_F(KesselBobberTest, HiddenSpecialBobberIgnoresParticlesUntilItsLightIntro)
{
    struct Case {
        char const* type;
        int introState;
        float appear;
        float poofSize;
        std::vector<std::tuple<int, int, float, float>> sounds;
    };
    Case const cases[] = {
        {"mega", StarSeed::BOBBER_MEGA_LIGHT_INTRO, 1.0f, 2.0f, {{286, -1, 1.0f, 0.5f}}},
        {"Teleport", StarSeed::BOBBER_TELEPORT_LIGHT_INTRO, 0.5f, 1.0f, {{286, -1, 1.0f, 1.0f}}},
        {"BABY",
         StarSeed::BOBBER_BABY_LIGHT_INTRO,
         0.175f,
         0.5f,
         {{281, 1, 0.5f, 1.25f}, {286, -1, 0.5f, 1.5f}, {14, -1, 0.2f, 1.0f}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        reports.calls.clear();
        make({{"StarType", c.type}});
        ASSERT_EQ(bobber->mState, StarSeed::BOBBER_HIDDEN);
        run(0.5f);
        EXPECT_FALSE(offer(FT_WATER));
        EXPECT_FALSE(offer(FT_LAVA));
        EXPECT_FALSE(bobber->mVisible);
        EXPECT_TRUE(reports.calls.empty());

        bobber->triggerPlatinumLightIntro(1.25f);
        EXPECT_EQ(bobber->mState, c.introState);
        EXPECT_EQ(bobber->sounds, c.sounds);
        EXPECT_FALSE(offer(FT_LAVA));  // intros ignore particles too
        bobber->update(kStep);
        EXPECT_TRUE(bobber->mVisible);
        EXPECT_EQ(reports.count(StarSeed::REPORT_POOF), 1);
        EXPECT_FLOAT_EQ(reports.calls[0].size, c.poofSize);
        EXPECT_LT(sprite(2)->getLocalScale().X, bobber->mBodyScale.X);  // growing from nothing
        run(c.appear + 0.05f);
        EXPECT_EQ(bobber->mState, StarSeed::BOBBER_IDLE);
        EXPECT_EQ(reports.count(StarSeed::REPORT_POOF), 1);
        EXPECT_EQ(reports.count(StarSeed::REPORT_MEGA_BLAST), std::string(c.type) == "mega" ? 1 : 0);
        EXPECT_EQ(bobber->mTint.A, 255);

        // A second trigger, not in state 1, changes nothing.
        bobber->sounds.clear();
        bobber->triggerPlatinumLightIntro(1.0f);
        EXPECT_EQ(bobber->mState, StarSeed::BOBBER_IDLE);
        EXPECT_TRUE(bobber->sounds.empty());
    }
}

TEST_F(KesselBobberTest, MegaRunIntroBlastsThenSendsShockwavePointsForFourSeconds)
{
    make({{"StarType", "mega"}, {"BlastRadius", 9.0f}});
    bobber->mState = StarSeed::BOBBER_MEGA_RUN_INTRO;  // what the play screen does
    bobber->mStateTimer = 0.0f;
    run(0.7f);
    EXPECT_EQ(reports.count(StarSeed::REPORT_MEGA_BLAST), 0);
    EXPECT_GT(sprite(2)->getLocalScale().X, bobber->mBodyScale.X);  // dropping in from above its size
    run(0.1f);
    EXPECT_EQ(bobber->mState, StarSeed::BOBBER_IDLE);
    ASSERT_EQ(reports.count(StarSeed::REPORT_MEGA_BLAST), 1);
    EXPECT_EQ(reports.count(StarSeed::REPORT_POOF), 1);
    EXPECT_FLOAT_EQ(reports.calls[0].radius, 9.0f);
    // Set to the full 4 s at the blast, counted down by the steps after it.
    EXPECT_GT(bobber->mShockwaveTimer, MEGABOBBER_SHOCKWAVE_TIME - 0.1f);
    EXPECT_LT(bobber->mShockwaveTimer, MEGABOBBER_SHOCKWAVE_TIME);

    reports.calls.clear();
    bobber->update(kStep);
    EXPECT_EQ(reports.count(StarSeed::REPORT_SHOCKWAVE), 40);
    run(4.0f);
    reports.calls.clear();
    bobber->update(kStep);
    EXPECT_EQ(reports.count(StarSeed::REPORT_SHOCKWAVE), 0);
}

// A teleporting bobber at (5, 5) waiting `wait` s, with the later waypoints appended as the level loader does.
class KesselTeleportTest : public KesselBobberTest {
protected:
    TestBobber* makeTeleport(float wait, std::vector<StarSeed::TeleportWaypoint> const& later)
    {
        make({{"StarType", "teleport"}, {"TeleportWaitTime", wait}});
        for (StarSeed::TeleportWaypoint const& w : later) {
            bobber->mWaypoints.push_back(w);
        }
        bobber->mState = StarSeed::BOBBER_IDLE;
        return bobber.get();
    }
};

TEST_F(KesselTeleportTest, InstantLegsJumpWithGrowingCutsSpiralPointsAndWrapAround)
{
    makeTeleport(1.0f, {{Vector2(20, 5), 2.0f, 0.0f, 0, true, true}});
    ASSERT_EQ(bobber->mWaypoints.size(), 2u);
    EXPECT_EQ(bobber->mWaypoints[0].position, Vector2(5, 5));
    EXPECT_FLOAT_EQ(bobber->mWaypointTimer, 1.0f);
    EXPECT_EQ(bobber->getPreviousTeleportPos(), Vector2(20, 5));

    run(1.05f);
    EXPECT_EQ(bobber->getWorldPosition(), Vector2(20, 5));
    EXPECT_EQ(bobber->mWaypointIndex, 1);
    EXPECT_EQ(reports.count(StarSeed::REPORT_TELEPORT_ARRIVED), 1);
    EXPECT_EQ(reports.count(StarSeed::REPORT_POOF), 1);
    // About sixty spiral points lead up to the jump.
    int spiral = 0;
    for (StarSeedReport const& r : reports.calls) {
        if (r.code == StarSeed::REPORT_TELEPORT_ARRIVED) {
            break;
        }
        if (r.code == StarSeed::REPORT_SPIRAL) {
            EXPECT_EQ(r.position, Vector2(20, 5));
            ++spiral;
        }
    }
    EXPECT_GE(spiral, 58);
    EXPECT_LE(spiral, 61);

    // The vanishing cut grows in steps of at least a quarter unit, up to the cut radius.
    float last = 0.0f;
    int cuts = 0;
    for (StarSeedReport const& r : reports.calls) {
        if (r.code == StarSeed::REPORT_ABSORBED) {
            EXPECT_GE(r.radius - last, 0.25f);
            EXPECT_FALSE(r.feedback);
            EXPECT_TRUE(r.cutsRock);  // the coming waypoint's
            last = r.radius;
            ++cuts;
        }
    }
    EXPECT_GE(cuts, 5);
    EXPECT_LE(last, bobber->mCutRadius + 1e-5f);

    run(2.0f);
    EXPECT_EQ(bobber->mWaypointIndex, 0);
    EXPECT_EQ(bobber->getWorldPosition(), Vector2(5, 5));
    EXPECT_EQ(reports.count(StarSeed::REPORT_TELEPORT_ARRIVED), 2);
}

TEST_F(KesselTeleportTest, MovingLegTravelsEasedWithBurstTrailAndMoveReports)
{
    // Waypoint 1 is reached by a 1 s linear move, then waits 1 s.
    makeTeleport(0.5f, {{Vector2(15, 5), 1.0f, 1.0f, 0, true, false}});
    run(0.5f);  // leaves waypoint 0
    EXPECT_EQ(bobber->mWaypointIndex, 1);
    reports.calls.clear();
    run(0.5f);
    EXPECT_NEAR(bobber->getWorldPosition().X, 10.0f, 0.25f);
    EXPECT_EQ(reports.count(StarSeed::REPORT_BURST), 1);
    EXPECT_NEAR(reports.calls[0].angle, 0.0f, 1e-5f);  // towards +x
    EXPECT_NEAR(reports.count(StarSeed::REPORT_TRAIL), 30, 1);
    EXPECT_NEAR(reports.count(StarSeed::REPORT_MOVE), 30, 1);
    run(0.55f);
    EXPECT_EQ(bobber->getWorldPosition(), Vector2(15, 5));
    int const moves = reports.count(StarSeed::REPORT_MOVE);
    run(0.3f);
    EXPECT_EQ(reports.count(StarSeed::REPORT_MOVE), moves);  // arrived: no more move reports
    EXPECT_EQ(reports.count(StarSeed::REPORT_BURST), 1);
}

// A leg that bursts out of a waypoint is wound up first: over the last
// min(2, wait) seconds of the wait (here all of its 1 s) the bobber draws
// back one unit from its target by three quarters of the way and swings
// back, with the wind-up sound once.
TEST_F(KesselTeleportTest, ABurstLegWindsUpAwayFromItsTargetOverTheWait)
{
    makeTeleport(1.0f, {{Vector2(15, 5), 1.0f, 1.0f, 0, true, false}});
    for (int step = 1; step <= 45; ++step) {
        bobber->update(kStep);
        float const v = 1.0f - bobber->mWaypointTimer;  // the share of the wind-up done
        ASSERT_NEAR(v, step * kStep, 1e-4f);
        ASSERT_NEAR(bobber->getWorldPosition().X, 5.0f - (0.5f - 0.5f * std::cos(v * 4.18879f)), 1e-4f) << step;
    }
    EXPECT_NEAR(bobber->getWorldPosition().X, 4.0f, 1e-3f);  // the full pull-back at three quarters
    EXPECT_NEAR(bobber->getWorldPosition().Y, 5.0f, 1e-5f);
    int windups = 0;
    for (auto const& sound : bobber->sounds) {
        windups += std::get<0>(sound) == 287 ? 1 : 0;
    }
    EXPECT_EQ(windups, 1);
    run(0.2f);
    EXPECT_GT(bobber->getWorldPosition().X, 4.5f);  // swinging back before the leg starts
    EXPECT_EQ(bobber->mWaypointIndex, 0);
}

// The platinum run's teleporting intro: 8 s of spiral, one run burst at the
// bobber, and half a second later an idle bobber.
TEST_F(KesselTeleportTest, TheRunIntroBurstsAfterItsSpiralAndSettlesHalfASecondLater)
{
    makeTeleport(4.0f, {});
    bobber->mState = StarSeed::BOBBER_TELEPORT_RUN_INTRO;
    bobber->mStateTimer = 0.0f;
    run(7.95f);
    EXPECT_EQ(reports.count(StarSeed::REPORT_RUN_BURST), 0);
    run(0.1f);
    ASSERT_EQ(reports.count(StarSeed::REPORT_RUN_BURST), 1);
    for (StarSeedReport const& r : reports.calls) {
        if (r.code == StarSeed::REPORT_RUN_BURST) {
            EXPECT_EQ(r.position, Vector2(5, 5));
            EXPECT_FLOAT_EQ(r.radius, bobber->mCutRadius);
            EXPECT_FALSE(r.feedback);
            EXPECT_FALSE(r.cutsRock);
        }
    }
    EXPECT_EQ(bobber->mState, StarSeed::BOBBER_TELEPORT_RUN_INTRO);
    run(0.4f);
    EXPECT_EQ(bobber->mState, StarSeed::BOBBER_TELEPORT_RUN_INTRO);
    run(0.15f);
    EXPECT_EQ(bobber->mState, StarSeed::BOBBER_IDLE);
    EXPECT_EQ(reports.count(StarSeed::REPORT_RUN_BURST), 1);
}

TEST_F(KesselTeleportTest, ZeroLengthWaypointsAdvanceOncePerUpdateWithoutRunningAway)
{
    // Content may give waits and moves of 0 or less; a huge step must not spin.
    makeTeleport(0.0f, {{Vector2(9, 9), 0.0f, 0.0f, 0, true, false}, {Vector2(1, 1), -3.0f, 0.0f, 0, true, false}});
    bobber->update(kStep);
    bobber->update(100.0f);
    bobber->update(kStep);
    EXPECT_LT(reports.count(StarSeed::REPORT_SPIRAL), 200);
    EXPECT_GE(bobber->mWaypointIndex, 0);
    EXPECT_LT(bobber->mWaypointIndex, 3);

    // A wait far shorter than a step: the step overshoots the spiral's eased
    // curve by a factor of thousands, yet the leg still gets its sixty points
    // rather than millions.
    reports.calls.clear();
    makeTeleport(0.0001f, {{Vector2(9, 9), 1.0f, 0.0f, 0, true, false}});
    bobber->update(kStep);
    EXPECT_GE(reports.count(StarSeed::REPORT_SPIRAL), 59);
    EXPECT_LE(reports.count(StarSeed::REPORT_SPIRAL), 61);

    // No wait at all before the next leg: no spiral towards an instant jump,
    // no wind-up before a burst leg, and the bobber stays somewhere finite.
    for (float move : {0.0f, 1.0f}) {
        SCOPED_TRACE(move);
        reports.calls.clear();
        makeTeleport(0.0f, {{Vector2(9, 9), 0.0f, move, 0, true, false}});
        for (int i = 0; i < 3; ++i) {
            bobber->update(kStep);
            EXPECT_TRUE(std::isfinite(bobber->getWorldPosition().X) && std::isfinite(bobber->getWorldPosition().Y));
        }
        EXPECT_EQ(reports.count(StarSeed::REPORT_SPIRAL), 0);
    }
}

TEST_F(KesselBobberTest, DefinitionWithoutItsSpritesStillAbsorbsHatchesAndDies)
{
    make({{"NumParticlesToHatch", 0}, {"StarType", "teleport"}, {"VortexSpriteIndex", 12}}, 2);
    EXPECT_EQ(bobber->mNumParticlesToHatch, 1);
    bobber->triggerPlatinumLightIntro(1.0f);
    run(1.0f);
    EXPECT_EQ(bobber->mState, StarSeed::BOBBER_IDLE);
    EXPECT_TRUE(offer(FT_WATER));
    EXPECT_EQ(bobber->mState, StarSeed::BOBBER_HATCHED);
    run(0.3f);
    EXPECT_TRUE(bobber->mDead);

    make({}, 0);
    bobber->mTimeDivisor = 0.0f;  // guarded: no division by zero
    run(0.4f);
    EXPECT_TRUE(offer(FT_LAVA));
    run(0.3f);
    EXPECT_TRUE(bobber->mDead);
}

TEST_F(KesselBobberTest, TiltTurnsTheBobberTowardsItsTarget)
{
    make({});
    bobber->mTiltActive = true;
    bobber->mTiltTarget = 0.5f;
    bobber->update(kStep);
    EXPECT_GT(bobber->mAngularVelocity, 0.0f);
    bobber->mTiltTarget = 0.5f - 6.2831853f;  // the same direction one turn round: wrapped
    bobber->mAngularVelocity = 0.0f;
    bobber->update(kStep);
    EXPECT_GT(bobber->mAngularVelocity, 0.0f);
    // A frame of no time (a paused world) asks for no turn of its own.
    bobber->update(0.0f);
    bobber->update(kStep);
    EXPECT_TRUE(std::isfinite(bobber->mAngularVelocity));
    EXPECT_TRUE(std::isfinite(bobber->getWorldAngle()));
}

TEST(KesselShockwaveStrip, RingGrowsWithinItsLimitsAndFadesItsInnerEdge)
{
    struct Case {
        float progress;
        bool fadeInner;
        float wave;
    };
    Case const cases[] = {{0.0f, true, 0.0f}, {0.5f, false, 0.0f}, {1.0f, true, 7.0f}, {0.25f, false, 7.0f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.progress);
        std::vector<Vector2> positions;
        std::vector<Ostra::Color> colours;
        Kessel::buildShockwaveStrip(Vector2(1, 2), c.progress, Ostra::Color::White, 100.0f, 4.0f, 32, c.fadeInner,
                                    c.wave, 10, 7.5f, positions, colours);
        ASSERT_EQ(positions.size(), 66u);
        ASSERT_EQ(colours.size(), 66u);
        for (size_t k = 0; k + 1 < positions.size(); k += 2) {
            float const outer = (positions[k] - Vector2(1, 2)).length();
            float const inner = (positions[k + 1] - Vector2(1, 2)).length();
            EXPECT_LE(outer, 100.0f + 1e-3f);
            EXPECT_LE(inner, outer + 1e-3f);
            EXPECT_EQ(colours[k].A, 255);
            EXPECT_EQ(colours[k + 1].A, c.fadeInner ? 0 : 255);
        }
        if (c.wave == 0.0f) {
            float const expected = std::min(100.0f, 104.0f * c.progress);
            EXPECT_NEAR((positions[0] - Vector2(1, 2)).length(), expected, 1e-3f);
        }
    }

    // Asked for fewer than three segments, the ring still closes with three.
    for (int segments : {0, -5, 2}) {
        SCOPED_TRACE(segments);
        std::vector<Vector2> positions;
        std::vector<Ostra::Color> colours;
        Kessel::buildShockwaveStrip(Vector2(1, 2), 0.5f, Ostra::Color::White, 100.0f, 4.0f, segments, true, 0.0f, 10,
                                    7.5f, positions, colours);
        ASSERT_EQ(positions.size(), 8u);
        for (Vector2 const& p : positions) {
            EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
        }
    }
}

}  // namespace
