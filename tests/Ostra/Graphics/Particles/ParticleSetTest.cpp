// ParticleSet and VerletIntegrator: the slot rules, ageing, spin, the Verlet
// step, and size and colour by age (CPU side; drawing is in ParticleDrawTest).
#include "Ostra/Graphics/Particles/ParticleSet.h"

#include "Ostra/Utilities/Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ostra;

namespace {

// Adds resting particles of mass 1 and unlimited life; returns their indices.
std::vector<int> addResting(ParticleSet& set, int count)
{
    std::vector<int> indices;
    for (int i = 0; i < count; ++i) {
        // A start value of -2 differs from every slot number and also from the -1 of a refused
        // add, so an index that was never written would show.
        int index = -2;
        EXPECT_TRUE(set.addParticle(1.0f, Vector2(float(i), 0.0f), 0.0f, Vector2::One, index));
        indices.push_back(index);
    }
    return indices;
}

// The message for a full set is logged at INFO level, so the fixture lowers the limit to let it
// through and restores it afterwards.
class ParticleSetTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_VERBOSE;
    }
    void TearDown() override { Logger::mMinimalSeverityToLog = mSavedSeverity; }

    int mSavedSeverity = 0;
};

// Verlet integration keeps no velocity of its own: the motion lies in the difference between the
// current and the old position.
TEST(VerletIntegratorTest, KeepsAlmostAllOfTheLastDisplacementAndAddsTheAccelerationTerm)
{
    VerletIntegrator integrator;
    EXPECT_EQ(0.0001f, integrator.mDamping);

    Vector2 position(10.0f, 0.0f);
    Vector2 old(9.0f, 0.0f);
    Vector2 velocity;
    // The last displacement is (1, 0), of which 1 - 0.0001 = 0.9999 is kept. The acceleration adds
    // -10 x 0.5² = -2.5 in Y.
    integrator.integrateParticle(position, old, velocity, Vector2(0.0f, -10.0f), 0.5f);

    EXPECT_FLOAT_EQ(10.0f + 0.9999f, position.X);
    EXPECT_FLOAT_EQ(-2.5f, position.Y);  // a dt² = -10 x 0.25
    // The old position takes over the position from before the step, which the next step needs to
    // find the displacement.
    EXPECT_EQ(Vector2(10.0f, 0.0f), old);
    // The velocity is only an output, the new displacement divided by the time step: 0.9999 / 0.5
    // in X and -2.5 / 0.5 = -5 in Y.
    EXPECT_FLOAT_EQ(0.9999f / 0.5f, velocity.X);
    EXPECT_FLOAT_EQ(-5.0f, velocity.Y);
}

TEST_F(ParticleSetTest, HandsOutSlotsInOrderAndRefusesWhenFull)
{
    ParticleSet set(3);
    EXPECT_EQ(-1, set.mHighestIndex);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), addResting(set, 3));

    // Any value but -1 will do here; it shows that a refused add overwrites the index.
    int index = 7;
    std::string log = OstraTest::captureStderr([&] {
        EXPECT_FALSE(set.addParticle(1.0f, Vector2::Zero, 0.0f, Vector2::One, index));
    });
    EXPECT_EQ(-1, index);
    EXPECT_NE(std::string::npos, log.find("[Ostra] INFO:No more free particles!!!\n")) << log;
    EXPECT_EQ(2, set.mHighestIndex);
    EXPECT_EQ(3, set.mLiveCount);
    EXPECT_EQ(3, set.mCapacity);
}

TEST_F(ParticleSetTest, RemovalRecyclesTheLatestSlotFirstAndLowersTheHighestIndex)
{
    // Two things are followed here: the free slots, handed out last in first out, and
    // mHighestIndex, which bounds the walk over the slots.
    ParticleSet set(6);
    addResting(set, 6);
    for (int i : {1, 2, 4}) {
        set.removeParticle(i);
    }
    EXPECT_EQ(5, set.mHighestIndex);  // 4 was not the highest

    set.removeParticle(5);
    // Slot 4 is dead already, so the search downwards from 5 passes over it and stops at 3.
    EXPECT_EQ(3, set.mHighestIndex);
    set.removeParticle(3);
    EXPECT_EQ(0, set.mHighestIndex);  // only slot 0 is alive
    EXPECT_EQ(1, set.mLiveCount);

    // A dead slot changes nothing.
    set.removeParticle(3);
    EXPECT_EQ(1, set.mLiveCount);
    EXPECT_EQ(5, set.getFreeCount());

    // Most recently freed first: 3, 5, 4, 2, 1.
    EXPECT_EQ((std::vector<int>{3, 5, 4, 2, 1}), addResting(set, 5));
    EXPECT_EQ(5, set.mHighestIndex);
}

TEST_F(ParticleSetTest, RemovingSlotZeroLeavesTheHighestIndex)
{
    ParticleSet set(2);
    addResting(set, 2);
    set.removeParticle(0);
    EXPECT_EQ(1, set.mHighestIndex);
    // No particle is left, yet the index stops at 0, so an empty set that has been used still has
    // slot 0 within its range.
    set.removeParticle(1);
    EXPECT_EQ(0, set.mHighestIndex);  // never back to -1; slot 0 is not examined
}

TEST_F(ParticleSetTest, InitParticlesSizesAnEmptySet)
{
    ParticleSet set(0);
    int index = 0;
    // A set without slots refuses an add in the same way as a full one: false, index -1 and the
    // same message.
    std::string log = OstraTest::captureStderr(
        [&] { EXPECT_FALSE(set.addParticle(1.0f, Vector2::Zero, 0.0f, Vector2::One, index)); });
    EXPECT_EQ(-1, index);
    EXPECT_NE(std::string::npos, log.find("No more free particles!!!"));
    set.initParticles(2);
    EXPECT_EQ(2, set.mCapacity);
    EXPECT_EQ((std::vector<int>{0, 1}), addResting(set, 2));
}

TEST_F(ParticleSetTest, AddFillsTheSlotAndKeepsWhatTheEmitterSets)
{
    ParticleSet set(1);
    Particle& slot = set.mParticles[0];
    // These fields are written before the add, to show that addParticle leaves them alone. Whoever
    // fills a slot has to set them itself.
    slot.mOffset = Vector2(3.0f, 4.0f);
    slot.mStartSize = Vector2(0.5f, 0.5f);
    slot.mFadeInTime = 0.25f;
    slot.mApexStart = 0.1f;
    slot.mEaseEnd = true;

    int index = -1;
    ASSERT_TRUE(set.addParticle(4.0f, Vector2(1, 2), Vector2(0, 2), 30.0f, Vector2(5, 6), Vector2(7, 8),
                                Vector2(9, 10), 2.5f, 11.0f, 3, index));
    Particle const& p = set.mParticles[index];
    // The mass of 4 is stored as its inverse, 1 / 4 = 0.25, so a step can multiply by it.
    EXPECT_EQ(0.25f, p.mInvMass);
    EXPECT_EQ(Vector2(0, 2), p.mOldPosition);
    // The end size begins equal to the size, so a particle does not change towards another size
    // unless the caller sets one.
    EXPECT_EQ(Vector2(5, 6), p.mEndSize);
    EXPECT_EQ(2.5f, p.mLifetime);
    // The total is kept beside the remaining life, because the age is the difference between the
    // two.
    EXPECT_EQ(2.5f, p.mTotalLifetime);
    // No fade-out time is passed in; half a second is what addParticle writes, and a caller that
    // wants another value must set it after the add.
    EXPECT_EQ(0.5f, p.mFadeOutTime);
    EXPECT_EQ(3, p.mTextureIndex);
    EXPECT_TRUE(p.mAlive);
    EXPECT_TRUE(p.mFlag);
    EXPECT_EQ(Vector2(3.0f, 4.0f), p.mOffset);
    EXPECT_EQ(Vector2(0.5f, 0.5f), p.mStartSize);
    EXPECT_EQ(0.25f, p.mFadeInTime);
    EXPECT_EQ(0.1f, p.mApexStart);
    EXPECT_TRUE(p.mEaseEnd);
}

TEST_F(ParticleSetTest, ParticlesAgeOutAndTheirSlotIsReusedFirst)
{
    ParticleSet set(3);
    int forever, shortLived, other;
    set.addParticle(1.0f, Vector2::Zero, 0.0f, Vector2::One, forever);
    // A life of 0.04 s survives two steps of 1/60 s (0.033 s) and ends in the third (0.05 s).
    set.addParticle(1.0f, Vector2::Zero, Vector2::Zero, 0.0f, Vector2::One, Vector2::Zero, Vector2::Zero, 0.04f,
                    0.0f, 0, shortLived);
    set.addParticle(1.0f, Vector2::Zero, 0.0f, Vector2::One, other);

    float const dt = 1.0f / 60.0f;
    set.updateParticles(dt);
    set.updateParticles(dt);
    EXPECT_TRUE(set.mParticles[shortLived].mAlive);
    set.updateParticles(dt);
    EXPECT_FALSE(set.mParticles[shortLived].mAlive);
    EXPECT_EQ(2, set.mLiveCount);

    for (int i = 0; i < 100; ++i) {
        set.updateParticles(dt);
    }
    EXPECT_TRUE(set.mParticles[forever].mAlive);
    // A life of -1 means unlimited. It is not counted down and stays at exactly -1.
    EXPECT_EQ(-1.0f, set.mParticles[forever].mLifetime);

    int next = -1;
    set.addParticle(1.0f, Vector2::Zero, 0.0f, Vector2::One, next);
    EXPECT_EQ(shortLived, next);
}

TEST_F(ParticleSetTest, SpinAddsOmegaPerStepWhateverTheTimeStep)
{
    struct Case {
        float spinDamping;
        float dt;
        float angleAfterTwoSteps;
        float omegaAfterTwoSteps;
    };
    // Omega is degrees per step, so 1/60 s and 1 s turn the particle equally far. The damping is
    // applied before the angle moves: with 0.5, omega goes from 10 to 5 and then 2.5, and the
    // angle reaches 5 + 2.5 = 7.5.
    for (Case c : {Case{1.0f, 1.0f / 60.0f, 20.0f, 10.0f}, Case{1.0f, 1.0f, 20.0f, 10.0f},
                   Case{0.5f, 1.0f / 60.0f, 7.5f, 2.5f}}) {
        ParticleSet set(1);
        set.mSpinDamping = c.spinDamping;
        int index;
        set.addParticle(1.0f, Vector2::Zero, Vector2::Zero, 0.0f, Vector2::One, Vector2::Zero, Vector2::Zero, -1.0f,
                        10.0f, 0, index);
        set.updateParticles(c.dt);
        set.updateParticles(c.dt);
        EXPECT_FLOAT_EQ(c.angleAfterTwoSteps, set.mParticles[index].mAngle) << c.spinDamping << " " << c.dt;
        EXPECT_FLOAT_EQ(c.omegaAfterTwoSteps, set.mParticles[index].mOmega);
    }
}

TEST_F(ParticleSetTest, ForcesAccelerateByInverseMassAndAreClearedEachStep)
{
    ParticleSet set(2);
    int heavy, weightless;
    set.addParticle(2.0f, Vector2::Zero, 0.0f, Vector2::One, heavy);
    // Mass 0: forces do nothing, the particle keeps drifting.
    set.addParticle(0.0f, Vector2::Zero, Vector2(-1.0f, 0.0f), 0.0f, Vector2::One, Vector2::Zero, Vector2::Zero,
                    -1.0f, 0.0f, 0, weightless);
    // A mass of 0 gets an inverse of 0 instead of a division by zero, and this is what makes
    // forces have no effect on it.
    EXPECT_EQ(0.0f, set.mParticles[weightless].mInvMass);

    set.mParticles[heavy].mForce = Vector2(8.0f, 0.0f);
    set.mParticles[weightless].mForce = Vector2(1000.0f, 1000.0f);
    set.updateParticles(0.5f);

    EXPECT_FLOAT_EQ(1.0f, set.mParticles[heavy].mPosition.X);  // (8 / 2) x 0.5²
    // The force is used up by the step. Whoever wants a lasting force has to set it again for each
    // step, as the emitter does with gravity.
    EXPECT_EQ(Vector2::Zero, set.mParticles[heavy].mForce);
    EXPECT_FLOAT_EQ(0.9999f, set.mParticles[weightless].mPosition.X);
    EXPECT_EQ(0.0f, set.mParticles[weightless].mPosition.Y);

    set.updateParticles(0.5f);  // no new force: the step keeps the displacement only
    EXPECT_NEAR(1.0f + 0.9999f, set.mParticles[heavy].mPosition.X, 1e-5);
}

TEST_F(ParticleSetTest, PostUpdateCallbackReceivesTheSet)
{
    struct Probe {
        ParticleSet* seen = nullptr;
        int calls = 0;
        void onUpdate(void* data)
        {
            // The callback data is the address of a pointer to the set, not the set pointer
            // itself, hence the double indirection.
            seen = *static_cast<ParticleSet**>(data);
            ++calls;
        }
    } probe;
    ParticleSet set(1);
    // An update without a callback has to work as well, and it must not count as a call later.
    set.updateParticles(0.1f);  // no callback, nothing to visit
    set.mPostUpdateCallback = makeCallback(&probe, &Probe::onUpdate);
    set.updateParticles(0.1f);
    EXPECT_EQ(&set, probe.seen);
    EXPECT_EQ(1, probe.calls);
}

// A particle of total lifetime 2 at the given age, with growth until 0.5 and
// the change towards the end size from 1.5.
Particle& agedParticle(ParticleSet& set, float age, float apexStart, float apexEnd, bool easeStart, bool easeEnd)
{
    int index;
    set.addParticle(1.0f, Vector2::Zero, Vector2::Zero, 0.0f, Vector2(10, 10), Vector2::Zero, Vector2::Zero, 2.0f,
                    0.0f, 0, index);
    Particle& p = set.mParticles[index];
    p.mStartSize = Vector2(0, 0);
    p.mEndSize = Vector2(20, 40);
    p.mApexStart = apexStart;
    p.mApexEnd = apexEnd;
    p.mEaseStart = easeStart;
    p.mEaseEnd = easeEnd;
    // The age is set directly by lowering the remaining life, so no update is needed and no
    // rounding from many steps gets in.
    p.mLifetime = 2.0f - age;
    return p;
}

TEST_F(ParticleSetTest, SizeGrowsHoldsAndChangesTowardsTheEndSizeWithAge)
{
    // Both eased cases lie half way through their phase. Growth follows a sine, which starts fast:
    // about 0.707 at the middle. The change to the end size follows 1 - cosine, which starts
    // slowly: about 0.293.
    float const s = std::sin(0.5f * 1.5707964f);
    float const e = 1.0f - std::cos(0.5f * 1.5707964f);
    // The size goes from (0, 0) to (10, 10) up to the first apex, holds until the second and then
    // moves to (20, 40). Age 1.75 is half way from 1.5 to 2, which gives (15, 25). With both
    // apexes at 0, age 0.5 is a quarter of the whole life: 10 + 10 / 4 = 12.5 and 10 + 30 / 4 =
    // 17.5.
    struct Case {
        float age, apexStart, apexEnd;
        bool easeStart, easeEnd;
        Vector2 expected;
    } const cases[] = {
        {0.0f, 0.5f, 1.5f, false, false, Vector2(0, 0)},
        {0.25f, 0.5f, 1.5f, false, false, Vector2(5, 5)},
        {0.25f, 0.5f, 1.5f, true, false, Vector2(10 * s, 10 * s)},
        {1.0f, 0.5f, 1.5f, false, false, Vector2(10, 10)},
        {1.75f, 0.5f, 1.5f, false, false, Vector2(15, 25)},
        {1.75f, 0.5f, 1.5f, false, true, Vector2(10 + 10 * e, 10 + 30 * e)},
        // No growth phase, and the change towards the end size from birth.
        {0.0f, 0.0f, 0.0f, false, false, Vector2(10, 10)},
        {0.5f, 0.0f, 0.0f, false, false, Vector2(12.5f, 17.5f)},
    };
    for (Case const& c : cases) {
        ParticleSet set(1);
        agedParticle(set, c.age, c.apexStart, c.apexEnd, c.easeStart, c.easeEnd);
        Vector2 size = set.getParticleSize(0);
        EXPECT_NEAR(c.expected.X, size.X, 1e-4) << "age " << c.age << " apex " << c.apexStart << "-" << c.apexEnd;
        EXPECT_NEAR(c.expected.Y, size.Y, 1e-4) << "age " << c.age << " apex " << c.apexStart << "-" << c.apexEnd;
    }
}

TEST_F(ParticleSetTest, ColourFadesInThenScalesWithRemainingLife)
{
    // The three colour channels and alpha differ, so the table shows that alpha is scaled too.
    // Half of 255 is 127.5 and is cut down to 127.
    Color const grey(128, 128, 128, 255);
    // The age is 2 minus the life left. In the fourth row it is 0.5, within a fade-in of 1, so the
    // factor is 0.5 and the fade-out is not applied. In the second row 0.25 s of a 0.5 s fade-out
    // are left, again a factor of 0.5.
    struct Case {
        float fadeIn, fadeOut, lifetimeLeft;
        Color expected;
    } const cases[] = {
        {0.0f, 0.5f, 1.0f, Color(255, 255, 255, 255)},  // factor 2: saturates
        {0.0f, 0.5f, 0.25f, Color(64, 64, 64, 127)},
        {0.0f, 0.5f, 2.0f, Color(0, 0, 0, 0)},  // age 0 with no fade-in: 0 / 0 gives 0
        {1.0f, 0.5f, 1.5f, Color(64, 64, 64, 127)},  // half way through the fade-in
        {1.0f, 0.0f, 0.5f, grey},  // faded in, no fade-out: unchanged
    };
    for (Case const& c : cases) {
        Particle p;
        p.mTotalLifetime = 2.0f;
        p.mLifetime = c.lifetimeLeft;
        p.mFadeInTime = c.fadeIn;
        p.mFadeOutTime = c.fadeOut;
        // The function is static and reads only the particle, so no set is needed here.
        Color got = ParticleSet::_getParticleColor(&p, grey);
        EXPECT_EQ(c.expected, got) << "fade " << c.fadeIn << "/" << c.fadeOut << " left " << c.lifetimeLeft
                                   << ": got " << int(got.R) << "," << int(got.G) << "," << int(got.B) << ","
                                   << int(got.A);
    }
}

TEST_F(ParticleSetTest, AllDeadTopDownLeavesSlotZeroVisited)
{
    ParticleSet set(3);
    for (int i = 0; i < 3; ++i) {
        int index;
        // The lives are 0.3, 0.2 and 0.1 s for slots 0, 1 and 2, so the highest slot is always the
        // next to die.
        set.addParticle(1.0f, Vector2::Zero, Vector2::Zero, 0.0f, Vector2::One, Vector2::Zero, Vector2::Zero,
                        0.1f * float(3 - i), 0.0f, 0, index);
    }
    // Slot 2 dies first, then 1, then 0.
    for (int step = 0; step < 4; ++step) {
        // Four steps make 0.4 s, one more than the longest life needs, so rounding cannot leave
        // slot 0 alive.
        set.updateParticles(0.1f);
    }
    EXPECT_EQ(0, set.mLiveCount);
    EXPECT_EQ(0, set.mHighestIndex);

    int index;
    // The new particle has an old position one unit behind it, so any update that visits slot 0
    // must move it.
    set.addParticle(1.0f, Vector2::Zero, Vector2(-1.0f, 0.0f), 0.0f, Vector2::One, Vector2::Zero, Vector2::Zero,
                    -1.0f, 0.0f, 0, index);
    EXPECT_EQ(0, index);
    set.updateParticles(0.1f);
    // The movement proves that the walk still covers slot 0 after all slots had died; otherwise
    // the particle would stand still at 0.
    EXPECT_FLOAT_EQ(0.9999f, set.mParticles[0].mPosition.X);
}

}  // namespace
