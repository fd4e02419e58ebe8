// ParticleEmitter: emission timing, zones and rings, directions, gravity,
// ageing, and the emitter file (including the faults it must survive).
#include "Ostra/Graphics/Particles/ParticleEmitter.h"

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Ostra;

namespace {

// The node angle and the stored direction ranges are in radians, while the emitter file gives
// degrees, so the expected angles below are built from this constant.
float const kPi = 3.14159265f;

// Each test gets its own file manager, texture manager and temporary directory, because the
// managers are process-wide singletons and textures or search paths left by one test would be seen
// by the next. The helpers cut the random ranges down to single values, so that most results can
// be worked out by hand.
class ParticleEmitterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The log level is a static of Logger, so the old value is kept here and put back in
        // TearDown; otherwise it would leak into tests of other fixtures.
        mSavedSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        FileManager::resetForTests();
        // The temporary directory becomes a search root of the default handler. That is why load()
        // can write E/e.xml through mDir and then ask the emitter for /E/e.xml.
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        TextureManager::resetForTests();
        // With a fixed seed std::rand gives the same sequence in every test, so checks on how
        // random values spread do not change from run to run.
        std::srand(1234);
    }

    void TearDown() override
    {
        TextureManager::resetForTests();
        FileManager::resetForTests();
        Logger::mMinimalSeverityToLog = mSavedSeverity;
    }

    // An emitter that emits one particle per event, 10 events a second, into
    // `slots` slots, with a texture that needs no GL (its load is deferred).
    static void makeSteady(ParticleEmitter& emitter, unsigned int slots = 64)
    {
        // Emission needs at least one texture to pick from, so a steady emitter gets one even
        // though nothing is drawn here.
        emitter.mTextures.push_back(TextureManager::getManager()->getTexture(
            "/T/dot.png", SharedPtr<Callback>(), FileManager::PP_NO_TAGS, true));
        emitter.getParticleSet().initParticles(slots);
        // Equal minimum and maximum leave nothing to chance: the interval is exactly 1 / 10 = 0.1
        // s.
        emitter.setParticlesPerSecond(10.0f, 10.0f);
        // A life of 100 s outlasts the simulated time of the tests that keep it, so mLiveCount
        // there equals the number of particles emitted.
        emitter.setLifeTimeRange(100.0f, 100.0f);
        emitter.mActive = true;
    }

    // Positions of the live particles, in slot order.
    static std::vector<Vector2> positions(ParticleEmitter& emitter)
    {
        // The last index to visit is included in the walk. Dead slots can lie between live ones,
        // so each slot's mAlive is checked before its position is taken.
        std::vector<Vector2> out;
        ParticleSet& set = emitter.getParticleSet();
        for (int i = 0; i <= set.getLastIndexToVisit(); ++i) {
            if (set.mParticles[size_t(i)].mAlive) {
                out.push_back(set.mParticles[size_t(i)].mPosition);
            }
        }
        return out;
    }

    // Loads `xml` as /E/e.xml; returns the result the loaded callback got
    // (-1 when it was not called).
    int load(ParticleEmitter& emitter, std::string const& xml)
    {
        mDir.write("E/e.xml", xml);
        // Reset before loading, so that a result from an earlier load cannot pass for this one.
        // The value is read as soon as loadFromXML returns, so this helper counts on the callback
        // having run by then.
        sResult = -1;
        emitter.loadFromXML("/E/e.xml", makeCallback(&ParticleEmitterTest::onLoaded));
        return sResult;
    }

    // The callback data is a pointer to a bool, stored as 1 or 0 so that -1 stays free for "not
    // called".
    static void onLoaded(void* data) { sResult = *static_cast<bool*>(data) ? 1 : 0; }

    // Static because onLoaded is a static function and has no fixture object to write to. It keeps
    // its value between tests, so it has to be reset before each load.
    static int sResult;
    OstraTest::TempDir mDir;
    int mSavedSeverity = 0;
};

int ParticleEmitterTest::sResult = -1;

// Whole intervals become events and the rest stays in the accumulator for the next update. If the
// rest were dropped, the emission rate would depend on the frame rate.
TEST_F(ParticleEmitterTest, EventsFollowTheIntervalAndKeepTheRemainder)
{
    struct Case {
        std::vector<float> steps;
        int particles;
        float accumulator;
    };
    // The interval is 0.1 s. The last row adds up to 0.45 s in three uneven steps, which must
    // still give four events and leave 0.05 s.
    Case const cases[] = {
        {{0.35f}, 3, 0.05f},       // three events, 0.05 s left over
        {{0.05f}, 0, 0.05f},       // not yet
        {{0.05f, 0.05f}, 1, 0.0f}, // the second step completes one
        {{0.1f, 0.1f, 0.25f}, 4, 0.05f},
    };
    for (Case const& c : cases) {
        ParticleEmitter emitter(0);
        makeSteady(emitter);
        for (float dt : c.steps) {
            emitter.update(dt);
        }
        EXPECT_EQ(emitter.getParticleSet().mLiveCount, c.particles);
        EXPECT_NEAR(emitter.getAccumulator(), c.accumulator, 1e-5f);
    }
}

// Each block starts from a steady emitter and takes away one condition, so a particle that appears
// points to the condition that was ignored.
TEST_F(ParticleEmitterTest, EmissionNeedsActiveRateEventsAndTexture)
{
    ParticleEmitter counted(0);
    makeSteady(counted);
    // mParticlesLeft is a budget of events that goes down as they happen. Its initial value of -1
    // sets no limit.
    counted.mParticlesLeft = 2;
    counted.update(0.35f);  // three due, two allowed
    EXPECT_EQ(counted.getParticleSet().mLiveCount, 2);
    EXPECT_EQ(counted.mParticlesLeft, 0);
    // Ten more intervals pass, but a budget of 0 stays spent and must not be read as unlimited.
    counted.update(1.0f);
    EXPECT_EQ(counted.getParticleSet().mLiveCount, 2);

    ParticleEmitter inactive(0);
    makeSteady(inactive);
    inactive.mActive = false;
    inactive.update(1.0f);
    EXPECT_EQ(inactive.getParticleSet().mLiveCount, 0);

    ParticleEmitter noRate(0);
    makeSteady(noRate);
    // A minimum rate of 0 leaves the interval at 0, and an interval of 0 means no emission at all,
    // although the maximum is 5. It must not be taken as events without any time between them.
    noRate.setParticlesPerSecond(0.0f, 5.0f);
    EXPECT_EQ(noRate.getInterval(), 0.0f);
    noRate.update(1.0f);
    EXPECT_EQ(noRate.getParticleSet().mLiveCount, 0);

    // Without a texture there is nothing to pick a texture index from.
    ParticleEmitter bare(0);
    makeSteady(bare);
    bare.mTextures.clear();
    bare.update(1.0f);
    EXPECT_EQ(bare.getParticleSet().mLiveCount, 0);
    // The budget still has its initial value, so an update that cannot emit does not count events.
    EXPECT_EQ(bare.mParticlesLeft, -1);
}

TEST_F(ParticleEmitterTest, AFullSetDropsTheParticlesItHasNoRoomFor)
{
    ParticleEmitter emitter(0);
    emitter.mTextures.push_back(TextureManager::getManager()->getTexture(
        "/T/dot.png", SharedPtr<Callback>(), FileManager::PP_NO_TAGS, true));
    emitter.getParticleSet().initParticles(2);
    emitter.setParticlesPerSecond(10.0f, 10.0f);
    emitter.setLifeTimeRange(100.0f, 100.0f);
    // Gravity makes mFlag a usable sign for the check at the end: without gravity an emitter
    // leaves the flag false on its particles, as the weightless case of the gravity test shows.
    emitter.setGravity(Vector2(0, 10));
    emitter.mActive = true;
    // Three events are due in 0.35 s, so the budget goes from 10 to 7, although the third event
    // finds both slots taken.
    emitter.mParticlesLeft = 10;

    std::string log = OstraTest::captureLog([&] { emitter.update(0.35f); });  // three events, two slots
    ParticleSet& set = emitter.getParticleSet();
    EXPECT_EQ(set.mLiveCount, 2);
    EXPECT_NE(log.find("No more free particles!!!"), std::string::npos) << log;
    // The event still counts; the particles that found room are set up in full.
    EXPECT_EQ(emitter.mParticlesLeft, 7);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(set.mParticles[size_t(i)].mAlive);
        EXPECT_TRUE(set.mParticles[size_t(i)].mFlag) << i;
    }
}

// Ring particles are spread evenly around the spawn point, a quarter turn apart for four, and each
// moves away from the centre along its own offset.
TEST_F(ParticleEmitterTest, RingParticlesStartAroundTheSpawnPointAndMoveOutwards)
{
    ParticleEmitter emitter(0);
    makeSteady(emitter);
    // The node position and the zone position add up: (100, 50) + (5, 5) gives the ring centre
    // (105, 55) used below.
    emitter.setLocalPosition(Vector2(100, 50));
    emitter.setSpeedRange(2.0f, 2.0f);
    ParticleEmitter::EmitterZone zone;
    zone.position = Vector2(5, 5);
    zone.ringParticles = 4;
    zone.ringRadius = 10.0f;
    emitter.mEmitterZones.push_back(zone);
    emitter.setLifeTimeRange(100.0f, 100.0f);
    // One event is enough for the whole ring, since the budget counts events and not particles.
    emitter.mParticlesLeft = 1;
    emitter.update(0.1f);

    Vector2 const offsets[] = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}};
    ParticleSet& set = emitter.getParticleSet();
    ASSERT_EQ(set.mLiveCount, 4);
    for (int i = 0; i < 4; ++i) {
        Particle const& p = set.mParticles[size_t(i)];
        // One step already taken: born at the offset, moved one displacement out.
        Vector2 const born = Vector2(105, 55) + offsets[i];
        // An offset has length 10, so 0.2 of it has length 2, the speed. Speed is thus a
        // displacement per step, not per second: the 0.1 s of the update does not enter. The
        // integrator keeps 0.9999 of it, so the first particle is born at X 115 and ends at
        // 116.9998.
        Vector2 const out = offsets[i] * 0.2f;
        EXPECT_NEAR(p.mPosition.X, born.X + out.X * 0.9999f, 1e-3f) << i;
        EXPECT_NEAR(p.mPosition.Y, born.Y + out.Y * 0.9999f, 1e-3f) << i;
    }
}

// The zone keeps its default of one ring particle. Such a particle is not put at a fixed angle but
// at the ring radius along its direction of motion.
TEST_F(ParticleEmitterTest, SingleRingParticleStartsAlongItsMotion)
{
    for (float speed : {3.0f, 0.0f}) {
        ParticleEmitter emitter(0);
        makeSteady(emitter);
        // Both ends of the range are equal, so the direction is always 90 degrees, along positive
        // Y.
        emitter.addDirectionRangeDegrees(90.0f, 90.0f);
        emitter.setSpeedRange(speed, speed);
        ParticleEmitter::EmitterZone zone;
        zone.ringRadius = 5.0f;
        emitter.mEmitterZones.push_back(zone);
        emitter.mParticlesLeft = 1;
        emitter.update(0.1f);
        Particle const& p = emitter.getParticleSet().mParticles[0];
        // At speed 0 there is no motion to follow, so the particle starts at the centre in spite
        // of the radius of 5. At speed 3 it starts at Y 5 and ends at 5 + 2.9997 = 7.9997.
        float const start = speed > 0.0f ? 5.0f : 0.0f;
        // Born at the start point, then one step of `speed` (the old position
        // lies one displacement behind).
        EXPECT_NEAR(p.mPosition.X, 0.0f, 1e-3f);
        EXPECT_NEAR(p.mPosition.Y, start + speed * 0.9999f, 1e-3f) << speed;
    }
}

TEST_F(ParticleEmitterTest, WithoutDirectionsParticlesLeaveAlongTheNodeAngle)
{
    ParticleEmitter emitter(0);
    makeSteady(emitter);
    // No direction range is added, so the node angle alone decides; a quarter turn points along
    // positive Y.
    emitter.setLocalAngle(kPi / 2.0f);
    emitter.setSpeedRange(1.0f, 1.0f);
    emitter.mParticlesLeft = 1;
    emitter.update(0.1f);
    Particle const& p = emitter.getParticleSet().mParticles[0];
    // After a step mOldPosition is where the particle was before it, so the difference is the last
    // displacement: the speed of 1 times 0.9999.
    Vector2 const step = p.mPosition - p.mOldPosition;
    EXPECT_NEAR(step.X, 0.0f, 1e-4f);
    EXPECT_NEAR(step.Y, 0.9999f, 1e-4f);
}

TEST_F(ParticleEmitterTest, ZonesSpreadParticlesInsideCircleAndRectangleScaledByTheNode)
{
    ParticleEmitter emitter(0);
    // Three seconds at 100 events a second give 300 particles, so the 64 slots of the default
    // would not do.
    makeSteady(emitter, 400);
    // The scale applies to zone positions as well as extents. The circle moves from X 10 to 20 and
    // its radius grows from 4 to 8; the box moves to -20. Its rect holds full width and height, so
    // 6 by 2 becomes 12 by 4, or 6 and 2 to either side of the centre.
    emitter.setLocalScale(Vector2(2, 2));
    ParticleEmitter::EmitterZone circle;
    circle.position = Vector2(10, 0);
    circle.radius = 4.0f;
    ParticleEmitter::EmitterZone box;
    box.position = Vector2(-10, 0);
    box.rect = Vector2(6, 2);
    emitter.mEmitterZones = {circle, box};
    emitter.setParticlesPerSecond(100.0f, 100.0f);
    emitter.update(3.0f);

    int inCircle = 0;
    int inBox = 0;
    float minX = 1e9f, maxX = -1e9f;
    for (Vector2 const& p : positions(emitter)) {
        // The circle covers X from 12 to 28 and the box from -26 to -14, so the sign of X is
        // enough to tell the zones apart.
        if (p.X > 0.0f) {
            ++inCircle;
            EXPECT_LE((p - Vector2(20, 0)).length(), 8.0f + 1e-3f);
        } else {
            ++inBox;
            EXPECT_NEAR(p.X, -20.0f, 6.0f + 1e-3f);
            EXPECT_NEAR(p.Y, 0.0f, 2.0f + 1e-3f);
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
        }
    }
    EXPECT_EQ(inCircle + inBox, 300);
    // An even choice would put about 150 in each zone; 100 is a loose bound which still catches a
    // zone that is hardly ever picked.
    EXPECT_GT(inCircle, 100);
    EXPECT_GT(inBox, 100);
    EXPECT_LT(minX, -24.0f);  // the whole width is used
    EXPECT_GT(maxX, -16.0f);
}

TEST_F(ParticleEmitterTest, GravityPullsFlaggedParticlesByTheFactor)
{
    ParticleEmitter emitter(0);
    makeSteady(emitter);
    emitter.setGravity(Vector2(0, -10));
    // The force is gravity times this factor and not times the mass: (0, -10) x -1 = (0, 10)
    // although the mass is 2. The mass comes in when the force is turned into acceleration.
    emitter.mGravityFactor = -1.0f;
    emitter.setMassRange(2.0f, 2.0f);
    emitter.mParticlesLeft = 1;
    emitter.update(0.1f);
    // This refers to the slot itself, so after the next update it shows the new position; the
    // earlier one has to be copied first.
    Particle const& p = emitter.getParticleSet().mParticles[0];
    EXPECT_TRUE(p.mFlag);
    EXPECT_EQ(p.mForce, Vector2(0, 10));  // acts in the next step
    float const before = p.mPosition.Y;
    emitter.update(0.1f);
    // a = force / mass = 5, times dt².
    EXPECT_NEAR(p.mPosition.Y - before, 5.0f * 0.01f, 1e-5f);

    // Without gravity the flag is cleared and no force builds up.
    ParticleEmitter weightless(0);
    makeSteady(weightless);
    weightless.mParticlesLeft = 1;
    weightless.update(0.1f);
    EXPECT_FALSE(weightless.getParticleSet().mParticles[0].mFlag);
    EXPECT_EQ(weightless.getParticleSet().mParticles[0].mForce, Vector2::Zero);
}

TEST_F(ParticleEmitterTest, FramesWithoutTimeNeitherMoveParticlesNorAddGravity)
{
    ParticleEmitter emitter(0);
    makeSteady(emitter);
    // The emitter adds the gravity for the next step at the end of an update. If a frame of zero
    // time added it again without a step to use it up, the forces would pile up while the game
    // stands still.
    emitter.setGravity(Vector2(0, 10));
    emitter.setSpeedRange(1.0f, 1.0f);
    emitter.mParticlesLeft = 1;
    emitter.update(0.1f);
    Particle const& p = emitter.getParticleSet().mParticles[0];
    Vector2 const position = p.mPosition;
    Vector2 const oldPosition = p.mOldPosition;
    ASSERT_EQ(p.mForce, Vector2(0, 10));

    for (int frame = 0; frame < 10; ++frame) {
        emitter.update(0.0f);
    }
    EXPECT_EQ(p.mPosition, position);
    EXPECT_EQ(p.mOldPosition, oldPosition);
    EXPECT_EQ(p.mForce, Vector2(0, 10));  // one gravity for the next step, not eleven

    emitter.update(0.1f);
    // Taking away the old position and the carried displacement leaves only the force term, 10 x
    // 0.1² = 0.1. Eleven gravities would have given 1.1.
    Vector2 const pulled = p.mPosition - position - (position - oldPosition) * 0.9999f;
    EXPECT_NEAR(pulled.Y, 10.0f * 0.01f, 1e-5f);
}

TEST_F(ParticleEmitterTest, ParticlesAgeWithinTheirLifetimeRangeAndDie)
{
    ParticleEmitter emitter(0);
    makeSteady(emitter);
    emitter.setLifeTimeRange(0.5f, 1.5f);
    emitter.setFadeTimeRange(0.2f, 0.3f);
    emitter.setApexTimeSpan(0.1f, 0.4f);
    emitter.setSizeSlerp(true, false);
    // Both sizes are multiplied by the node scale per axis: (4, 4) becomes (8, 12) and the start
    // size (1, 1) becomes (2, 3).
    emitter.setLocalScale(Vector2(2, 3));
    emitter.setSizeRange(Vector2(4, 4), Vector2(4, 4));
    emitter.setStartSizeRange(Vector2(1, 1), Vector2(1, 1));
    // Born in one go and aged by one short step.
    emitter.mParticlesLeft = 20;
    // The interval is 1 ms, so a step of 0.025 s can use up the whole budget and all 20 particles
    // have the same age.
    emitter.setParticlesPerSecond(1000.0f, 1000.0f);
    emitter.update(0.025f);  // 25 due, 20 allowed
    ParticleSet& set = emitter.getParticleSet();
    ASSERT_EQ(set.mLiveCount, 20);
    for (int i = 0; i <= set.getLastIndexToVisit(); ++i) {
        Particle const& p = set.mParticles[size_t(i)];
        if (!p.mAlive) {
            continue;
        }
        EXPECT_GE(p.mTotalLifetime, 0.5f);
        EXPECT_LE(p.mTotalLifetime, 1.5001f);
        // New particles are aged by the very update that emits them, so 0.025 s is already gone.
        EXPECT_NEAR(p.mLifetime, p.mTotalLifetime - 0.025f, 1e-5f);
        EXPECT_GE(p.mFadeOutTime, 0.2f);
        EXPECT_LE(p.mFadeOutTime, 0.30001f);
        EXPECT_EQ(p.mSize, Vector2(8, 12));
        EXPECT_EQ(p.mStartSize, Vector2(2, 3));
        // No size to grow to was set, so the end size is the scaled size itself.
        EXPECT_EQ(p.mEndSize, Vector2(8, 12));
        EXPECT_FLOAT_EQ(p.mApexStart, 0.1f);
        EXPECT_FLOAT_EQ(p.mApexEnd, 0.4f);
        EXPECT_TRUE(p.mEaseStart);
        EXPECT_FALSE(p.mEaseEnd);
    }
    // Emission is stopped so that the live count can only fall from here on.
    emitter.mActive = false;
    emitter.update(0.0f);  // a zero step ages nothing
    EXPECT_EQ(set.mLiveCount, 20);
    // Each dies when its own life is spent.
    std::vector<float> lives;
    // The lifetimes are noted while all 20 particles are alive, to work out who should survive the
    // long step.
    for (Particle const& p : set.mParticles) {
        if (p.mAlive) {
            lives.push_back(p.mTotalLifetime);
        }
    }
    emitter.update(0.975f);  // 1.0 s in all
    // The small margin over 1.0 keeps float rounding from deciding on which side a life near the
    // limit falls.
    long const longer = std::count_if(lives.begin(), lives.end(), [](float life) { return life > 1.0001f; });
    EXPECT_EQ(set.mLiveCount, int(longer));
    // These two bounds make the count above meaningful: some particles must have died and some
    // must have survived.
    EXPECT_GT(longer, 0);
    EXPECT_LT(longer, 20);
    // Another second brings the age to 2.0 s, beyond the longest life of 1.5 s.
    for (int step = 0; step < 10; ++step) {
        emitter.update(0.1f);
    }
    EXPECT_EQ(set.mLiveCount, 0);
}

TEST_F(ParticleEmitterTest, FileSetsEverySetting)
{
    ParticleEmitter emitter(0);
    // Several elements give only part of their attributes on purpose. A missing max or end takes
    // the value of its min or start: the direction from 180 runs from pi to pi, and the apex from
    // 0.25 ends at 0.25.
    ASSERT_EQ(load(emitter, R"(<Emitter name="sparks" maxParticles="32" active="1">
  <EmitterZones>
    <EmitterZone position="1 2" radius="3" rect="4 5" ringparticles="6" ringradius="7"/>
    <EmitterZone/>
  </EmitterZones>
  <Textures><Texture path="/T/a.png"/><Texture path="/T/b.png"/></Textures>
  <Gravity force="0 -9"/>
  <Unknown what="ignored"/>
  <Particles number="7">
    <Size min="2 2" max="3 3"/>
    <GrowToSize min="5 5"/>
    <Directions><Direction min="0" max="90"/><Direction min="180"/></Directions>
    <Speed min="1" max="2"/>
    <ParticlesPerSecond min="4" max="8"/>
    <SizeSlerp start="1"/>
    <Apex start="0.25"/>
  </Particles>
</Emitter>)"),
              1);
    EXPECT_STREQ(emitter.getName(), "sparks");
    EXPECT_EQ(emitter.getParticleSet().mCapacity, 32);
    EXPECT_TRUE(emitter.mActive);
    ASSERT_EQ(emitter.mEmitterZones.size(), 2u);
    ParticleEmitter::EmitterZone const& zone = emitter.mEmitterZones[0];
    EXPECT_EQ(zone.position, Vector2(1, 2));
    EXPECT_EQ(zone.radius, 3.0f);
    EXPECT_EQ(zone.rect, Vector2(4, 5));
    EXPECT_EQ(zone.ringParticles, 6);
    EXPECT_EQ(zone.ringRadius, 7.0f);
    // The second zone has no attributes and must get the default of one particle per event, not 0.
    EXPECT_EQ(emitter.mEmitterZones[1].ringParticles, 1);
    EXPECT_EQ(emitter.mTextures.size(), 2u);
    EXPECT_TRUE(emitter.mHasGravity);
    EXPECT_EQ(emitter.getGravity(), Vector2(0, -9));
    // The number attribute becomes the budget of events.
    EXPECT_EQ(emitter.mParticlesLeft, 7);
    ASSERT_EQ(emitter.getDirectionRanges().size(), 2u);
    EXPECT_NEAR(emitter.getDirectionRanges()[0].second, kPi / 2.0f, 1e-5f);
    EXPECT_NEAR(emitter.getDirectionRanges()[1].first, kPi, 1e-5f);
    EXPECT_NEAR(emitter.getDirectionRanges()[1].second, kPi, 1e-5f);
    // The first interval comes from the minimum rate: 1 / 4 = 0.25 s. The maximum of 8 would give
    // 0.125 s.
    EXPECT_FLOAT_EQ(emitter.getInterval(), 0.25f);
    EXPECT_TRUE(emitter.getStartSlerp());
    // The file sets only the start; the end follows it.
    EXPECT_TRUE(emitter.getEndSlerp());

    // The grow-to size written by Size was replaced by GrowToSize.
    emitter.mEmitterZones.resize(1);
    // One zone with one particle per event puts the first particle in slot 0, where it is looked
    // up below.
    emitter.mEmitterZones[0].ringParticles = 1;
    emitter.update(0.3f);
    Particle const& p = emitter.getParticleSet().mParticles[0];
    EXPECT_EQ(p.mEndSize, Vector2(5, 5));
    EXPECT_GE(p.mSize.X, 2.0f);
    EXPECT_FLOAT_EQ(p.mApexStart, 0.25f);
    EXPECT_FLOAT_EQ(p.mApexEnd, 0.25f);
}

TEST_F(ParticleEmitterTest, UnusableValuesAreSkippedAndTheRestApplies)
{
    ParticleEmitter emitter(0);
    std::string const log = OstraTest::captureStderr([&] {
        // The load still reports 1, since a bad value costs only its own setting and not the file.
        EXPECT_EQ(load(emitter, R"(<Emitter maxParticles="-5" name="a-name-far-too-long-for-any-scene-graph-node-at-all">
  <EmitterZones><EmitterZone ringparticles="99999999"/></EmitterZones>
  <Particles>
    <Angle min="10" max="400"/>
    <Speed min="3" max="1"/>
    <ParticlesPerSecond min="5" max="2"/>
    <ParticlesPerSecond min="1e30" max="1e30"/>
    <Directions><Direction min="-10" max="20"/><Direction min="30" max="20"/></Directions>
    <Apex start="2" end="1"/>
    <LifeTime max="4"/>
    <Mass min="2" max="3"/>
  </Particles>
</Emitter>)"),
                  1);
    });
    // The overlong name is refused as a whole, not cut short, so the node keeps its default name.
    EXPECT_STREQ(emitter.getName(), "defaultNode");
    EXPECT_EQ(emitter.getParticleSet().mCapacity, 0);
    ASSERT_EQ(emitter.mEmitterZones.size(), 1u);
    // The huge ring count is dropped but its zone is kept, with the default count of one.
    EXPECT_EQ(emitter.mEmitterZones[0].ringParticles, 1);
    // Both directions are out: the first begins below 0 and the second has its minimum above its
    // maximum.
    EXPECT_TRUE(emitter.getDirectionRanges().empty());
    // Neither rate was usable, one being reversed (5 to 2) and the other far too large, so the
    // emitter stays without an interval and emits nothing.
    EXPECT_EQ(emitter.getInterval(), 0.0f);
    EXPECT_NE(log.find("Angle skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("Speed skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("Direction skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("ParticlesPerSecond skipped (out of range)"), std::string::npos) << log;
}

TEST_F(ParticleEmitterTest, OnlyAMissingFileIsAFailedLoad)
{
    ParticleEmitter missing(0);
    // loadFromXML is called directly here, without the load() helper that would reset the result.
    sResult = -1;
    missing.loadFromXML("/E/none.xml", makeCallback(&ParticleEmitterTest::onLoaded));
    EXPECT_EQ(sResult, 0);

    // A file that is not an emitter is read and changes nothing.
    ParticleEmitter wrongRoot(0);
    // The result tells only whether the file could be read, not whether an emitter was found in
    // it. A caller must not take 1 as proof that settings were applied.
    EXPECT_EQ(load(wrongRoot, R"(<Sprite name="x" maxParticles="9" active="1"/>)"), 1);
    EXPECT_EQ(wrongRoot.getParticleSet().mCapacity, 0);
    EXPECT_FALSE(wrongRoot.mActive);

    ParticleEmitter broken(0);
    EXPECT_EQ(load(broken, "<Emitter"), 1);
    EXPECT_EQ(broken.getParticleSet().mCapacity, 0);
}

TEST_F(ParticleEmitterTest, ARingOfNoParticlesEmitsNothingButUsesItsEvents)
{
    // Zero and negative counts are taken over from the file as they stand, unlike the huge count
    // above, so emission itself has to cope with them.
    for (char const* count : {"0", "-3"}) {
        ParticleEmitter emitter(0);
        ASSERT_EQ(load(emitter, std::string(R"(<Emitter maxParticles="8" active="1">
  <EmitterZones><EmitterZone ringparticles=")") + count + R"("/></EmitterZones>
  <Particles number="2"><ParticlesPerSecond min="10"/><LifeTime min="5"/></Particles>
</Emitter>)"),
                  1);
        EXPECT_EQ(emitter.mEmitterZones[0].ringParticles, std::atoi(count));
        // A texture is added so that its absence cannot be the reason why nothing appears.
        emitter.mTextures.push_back(TextureManager::getManager()->getTexture(
            "/T/dot.png", SharedPtr<Callback>(), FileManager::PP_NO_TAGS, true));
        // Three events are due and the file allows two. Both are used up without a particle, so
        // the budget ends at 0.
        emitter.update(0.35f);
        EXPECT_EQ(emitter.getParticleSet().mLiveCount, 0) << count;
        EXPECT_EQ(emitter.mParticlesLeft, 0) << count;
    }
}

TEST_F(ParticleEmitterTest, DeletingUnlinksFromTheParent)
{
    Node parent("parent", 0);
    // The emitter is deleted by hand while its parent is still alive. Its destructor has to unlink
    // it, or the parent would keep a pointer to freed memory.
    auto* emitter = new ParticleEmitter(4);
    parent.addChild(emitter);
    delete emitter;
    EXPECT_EQ(parent.getFirstChild(), nullptr);
}

TEST_F(ParticleEmitterTest, ARangeAgainstItsPreconditionStops)
{
    ParticleEmitter emitter(0);
    // EXPECT_DEATH runs the call in a child process and looks for maxAngle in its error output.
    // The same range of 10 to 400 in a file is skipped with a message, so the loader has to check
    // values before it uses the setter.
    EXPECT_DEATH(emitter.setAngleRange(10.0f, 400.0f), "maxAngle");
}

}  // namespace
