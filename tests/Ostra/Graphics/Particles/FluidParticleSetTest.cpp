// FluidParticleSet: slots, the step, and the exact teardrop vertices and
// colours its writers produce (CPU side; a drawn strip is in ParticleDrawTest).
#include "Ostra/Graphics/Particles/FluidParticleSet.h"

#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Utilities/Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Ostra;

namespace {

// Turns a colour into numbers for failure messages; to_string widens each channel to an integer,
// so bytes do not print as characters.
std::string describe(Color const& c)
{
    return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) + "," + std::to_string(c.A);
}

// Each test starts with an empty pool of eight slots. The log threshold is shared by the whole
// process, so it is saved and restored around the test.
class FluidParticleSetTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedSeverity = Logger::mMinimalSeverityToLog;
        // The full-pool message is logged at INFO level and must not be filtered out.
        Logger::mMinimalSeverityToLog = Logger::SV_VERBOSE;
        mSet.initParticles(8);
    }
    void TearDown() override { Logger::mMinimalSeverityToLog = mSavedSeverity; }

    // Adds a resting particle of mass 1 and returns its slot.
    FluidParticle& add(Vector2 const& position, Vector2 const& size = Vector2(4, 4))
    {
        // With no old position given, the particle starts at rest and its whole trail lies on its
        // position. The pool limits a test to eight of these.
        int index = -1;
        EXPECT_TRUE(mSet.addParticle(1.0f, position, size, index));
        return mSet.mParticles[index];
    }

    // Runs the two-range writer (size from the particle) and returns the
    // vertices it wrote.
    std::vector<PositionTextureColorVert> drawTwoRange(Color const& c1, Color const& c2, Color const& c3,
                                                       float low, float high, int every = 1, bool match = true,
                                                       int trailIndex = 0, float extra = 0.0f)
    {
        // There is room for every slot in the pool. The writer advances vertIndex past what it
        // wrote, so the final value is the vertex count and trims the buffer.
        std::vector<PositionTextureColorVert> verts(FluidParticleSet::kVertsPerParticle * 8);
        unsigned int vertIndex = 0;
        mSet.drawIntoVertBuffer(verts.data(), vertIndex, c1, c2, c3, low, high, every, match, trailIndex, extra);
        verts.resize(vertIndex);
        return verts;
    }

    // Calls the static writer with explicit points, radius and colour. Tests of the member writers
    // use the result as their reference, so they check which trail points, radius and colour were
    // chosen; the shape itself is checked against numbers in the two octagon tests.
    static std::vector<PositionTextureColorVert> teardrop(Color const& color, Vector2 const& head,
                                                          Vector2 const& middle, Vector2 const& tail, float radius,
                                                          float extra)
    {
        std::vector<PositionTextureColorVert> verts(FluidParticleSet::kVertsPerParticle);
        unsigned int vertIndex = 0;
        FluidParticleSet::_drawIntoVertBuffer(verts.data(), vertIndex, FluidParticleSet::packColor(color), head,
                                              middle, tail, radius, extra);
        EXPECT_EQ(10u, vertIndex);
        return verts;
    }

    static void expectSameVerts(std::vector<PositionTextureColorVert> const& a,
                                std::vector<PositionTextureColorVert> const& b, std::string const& what)
    {
        // A size mismatch ends the helper here, before the loop could read past the shorter list.
        // The comparisons below are exact, since both sides come from the same vertex writer.
        ASSERT_EQ(a.size(), b.size()) << what;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].position, b[i].position) << what << " vertex " << i;
            EXPECT_EQ(a[i].texCoord, b[i].texCoord) << what << " vertex " << i;
            EXPECT_EQ(a[i].color, b[i].color) << what << " vertex " << i;
        }
    }

    FluidParticleSet mSet;
    int mSavedSeverity = 0;
};

// Octagon vertex written at each of the 10 strip positions.
const int kStrip[10] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 7};

TEST_F(FluidParticleSetTest, SlotsFollowThePoolRules)
{
    FluidParticleSet set;
    EXPECT_EQ(0, set.mHighestIndex);
    set.initParticles(2);
    // A start value of -2 differs from both slots and from the -1 of a failed add, so each result
    // must have been written.
    int a = -2, b = -2, c = -2;
    EXPECT_TRUE(set.addParticle(1.0f, Vector2::Zero, Vector2::One, a));
    EXPECT_TRUE(set.addParticle(1.0f, Vector2::Zero, Vector2::One, b));
    std::string log =
        OstraTest::captureStderr([&] { EXPECT_FALSE(set.addParticle(1.0f, Vector2::Zero, Vector2::One, c)); });
    EXPECT_EQ(0, a);
    EXPECT_EQ(1, b);
    EXPECT_EQ(-1, c);
    EXPECT_NE(std::string::npos, log.find("[Ostra] INFO:No more free particles!!!\n")) << log;

    // The freed slot is the next one handed out.
    set.removeParticle(1);
    EXPECT_TRUE(set.addParticle(1.0f, Vector2::Zero, Vector2::One, c));
    EXPECT_EQ(1, c);
    // Removing the lower slot leaves a hole: the highest index in use is still 1, although one
    // particle is alive.
    set.removeParticle(0);
    EXPECT_EQ(1, set.mHighestIndex);
    EXPECT_EQ(1, set.mLiveCount);
}

TEST_F(FluidParticleSetTest, AddResetsTheSlotButKeepsTheMixValue)
{
    // The first add takes slot 0, so stale values are planted there beforehand to see which of
    // them survive.
    FluidParticle& slot = mSet.mParticles[0];
    slot.mMixValue = 0.7f;
    slot.mBlendValue = 3.0f;
    slot.mSignValue = -1.0f;
    slot.mSpareValue = 2.0f;
    slot.mCell = 9;
    slot.mLifetime = 5.0f;

    int index = -1;
    // The vectors are position, old position, size, velocity and force. Mass 4 is stored as its
    // inverse, 0.25.
    ASSERT_TRUE(mSet.addParticle(4.0f, Vector2(1, 2), Vector2(0, 2), Vector2(3, 3), Vector2(5, 6), Vector2(7, 8),
                                 index));
    ASSERT_EQ(0, index);
    FluidParticle const& p = mSet.mParticles[0];
    EXPECT_EQ(0.25f, p.mInvMass);
    EXPECT_EQ(Vector2(1, 2), p.mPosition);
    EXPECT_EQ(Vector2(0, 2), p.mOldPosition);
    EXPECT_EQ(Vector2(5, 6), p.mVelocity);
    EXPECT_EQ(Vector2(7, 8), p.mForce);
    EXPECT_EQ(-1.0f, p.mLifetime);
    EXPECT_EQ(0.0f, p.mBlendValue);
    EXPECT_EQ(0.0f, p.mSignValue);
    EXPECT_EQ(0.0f, p.mSpareValue);
    EXPECT_EQ(0, p.mCell);
    EXPECT_EQ(0.7f, p.mMixValue);
    EXPECT_TRUE(p.mAlive);
    EXPECT_TRUE(p.mFlag);
    // Every trail point starts at the new position, or a reused slot would draw a tail to where
    // its last particle was.
    for (Vector2 const& point : p.mTrail) {
        EXPECT_EQ(Vector2(1, 2), point);
    }
}

TEST_F(FluidParticleSetTest, StepMovesByTheDampedDisplacementPlusForceOverMass)
{
    int drifting, pushed;
    // The distance from the old position is the motion carried over: 1 to the right, with no
    // force. Damping by 0.9999 takes X from 1 to 1.9999, and the velocity is that displacement
    // over the step, 0.9999 / 0.5.
    mSet.addParticle(1.0f, Vector2(1, 1), Vector2(0, 1), Vector2::One, Vector2::Zero, Vector2::Zero, drifting);
    // This one starts at rest with mass 2, so its whole movement comes from the force set below.
    mSet.addParticle(2.0f, Vector2::Zero, Vector2::One, pushed);
    mSet.mParticles[pushed].mForce = Vector2(4.0f, 0.0f);
    mSet.mParticles[drifting].mLifetime = 3.0f;

    mSet.updateParticles(0.5f);

    FluidParticle const& d = mSet.mParticles[drifting];
    EXPECT_FLOAT_EQ(1.0f + 0.9999f, d.mPosition.X);
    EXPECT_EQ(1.0f, d.mPosition.Y);
    EXPECT_EQ(Vector2(1, 1), d.mOldPosition);
    EXPECT_FLOAT_EQ(0.9999f / 0.5f, d.mVelocity.X);
    EXPECT_EQ(3.0f, d.mLifetime);  // fluids never age
    EXPECT_EQ(Vector2(1, 1), d.mTrail[0]);  // nor move their trails

    EXPECT_FLOAT_EQ(0.5f, mSet.mParticles[pushed].mPosition.X);  // (4 / 2) x 0.5²
    EXPECT_EQ(0.5f, mSet.mParticles[pushed].mInvMass);
    // The step uses up the force, so it has to be applied again before each step.
    EXPECT_EQ(Vector2::Zero, mSet.mParticles[pushed].mForce);
}

TEST_F(FluidParticleSetTest, PostUpdateCallbackReceivesTheSet)
{
    struct Probe {
        FluidParticleSet* seen = nullptr;
        // The data is the address of a pointer to the set, not the set itself, hence the double
        // indirection.
        void onUpdate(void* data) { seen = *static_cast<FluidParticleSet**>(data); }
    } probe;
    mSet.mPostUpdateCallback = makeCallback(&probe, &Probe::onUpdate);
    mSet.updateParticles(0.1f);
    EXPECT_EQ(&mSet, probe.seen);
}

TEST_F(FluidParticleSetTest, RestingParticleIsAQuarterTurnedOctagonOfOneRadius)
{
    FluidParticle& p = add(Vector2(10, 20));
    p.mBlendValue = 0.0f;
    std::vector<PositionTextureColorVert> verts(16);
    // Marker values show what the writer leaves alone. It starts at index 3 and adds 10 vertices,
    // so entries 2 and 13 must still hold the marker.
    for (auto& v : verts) {
        v.position = Vector2(-99, -99);
    }
    unsigned int vertIndex = 3;
    Color const c1(10, 20, 30, 40);
    mSet.drawIntoVertBuffer(verts.data(), vertIndex, c1, Color::White, Color::White, 0.0f, 1.0f, 1, true, 0, 1.0f);

    ASSERT_EQ(13u, vertIndex);
    EXPECT_EQ(Vector2(-99, -99), verts[2].position);
    EXPECT_EQ(Vector2(-99, -99), verts[13].position);
    for (int i = 0; i < 10; ++i) {
        // Eight octagon vertices fill ten strip positions because the first and last are written
        // twice. The triangles this makes have no area, so particles can follow one another in a
        // single strip.
        int k = kStrip[i];
        Vector2 o = FluidParticleSet::mTeardropOffsets[k];
        // theta = -pi/2 turns (x, y) into (y, -x); every radius is a + b = 2 + 1.
        PositionTextureColorVert const& v = verts[3 + i];
        EXPECT_NEAR(10.0f + 3.0f * o.Y, v.position.X, 1e-5) << "strip vertex " << i;
        EXPECT_NEAR(20.0f - 3.0f * o.X, v.position.Y, 1e-5) << "strip vertex " << i;
        EXPECT_EQ(FluidParticleSet::mTeardropUVs[k], v.texCoord);
        EXPECT_EQ(c1, v.color);
    }
}

TEST_F(FluidParticleSetTest, LongTrailGivesATailOfThirtyPercentAndAMiddleOfHalf)
{
    // Head at the origin, middle (trail[3]) 6 below, tail (trail[6]) 12 below:
    // 12 >= 3 a with a = 2, so t = 1 and the octagon turns half a circle.
    FluidParticle& p = add(Vector2(0, 0));
    p.mTrail[3] = Vector2(0, -6);
    p.mTrail[6] = Vector2(0, -12);
    std::vector<PositionTextureColorVert> verts = drawTwoRange(Color::White, Color::White, Color::White, 0, 1, 1,
                                                               true, 6);
    ASSERT_EQ(10u, verts.size());

    float const h = 0.707107f;
    // The tail vertex lies 0.3 x 2 = 0.6 beyond the tail point, at -12.6. The middle circle has
    // radius 1, so its diagonal vertices are h away in each axis; the head has radius 2, so its
    // diagonals are 2h away.
    Vector2 const expected[8] = {
        Vector2(0, -12.6f),                                   // tail, radius 0.3 a
        Vector2(h, -6 - h),          Vector2(-h, -6 - h),     // middle, radius 0.5 a
        Vector2(2, 0),               Vector2(-2, 0),          // head, radius a
        Vector2(2 * h, 2 * h),       Vector2(-2 * h, 2 * h),
        Vector2(0, 2),
    };
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(expected[kStrip[i]].X, verts[i].position.X, 1e-5) << "strip vertex " << i;
        EXPECT_NEAR(expected[kStrip[i]].Y, verts[i].position.Y, 1e-5) << "strip vertex " << i;
    }
}

TEST_F(FluidParticleSetTest, TrailIndexPicksTailAndHalfwayMiddle)
{
    FluidParticle& p = add(Vector2(0, 0));
    for (int j = 0; j < 8; ++j) {
        // Each trail point is different, so picking a wrong one changes the vertices.
        p.mTrail[j] = Vector2(float(j + 1), -3.0f * float(j + 1));
    }
    // The index is clamped to 0 to 7 and the middle is half of it, rounded down: 7 gives 3, 3
    // gives 1 and 1 gives 0. Of the values out of range, -2 acts as 0 and 12 as 7.
    struct Case {
        int trailIndex, middle, tail;
    } const cases[] = {{7, 3, 7}, {6, 3, 6}, {3, 1, 3}, {1, 0, 1}, {0, 0, 0}, {-2, 0, 0}, {12, 3, 7}};
    for (Case const& c : cases) {
        std::vector<PositionTextureColorVert> expected =
            teardrop(Color::White, p.mPosition, p.mTrail[c.middle], p.mTrail[c.tail], 2.0f, 0.5f);
        expectSameVerts(expected, drawTwoRange(Color::White, Color::White, Color::White, 0, 1, 1, true,
                                               c.trailIndex, 0.5f),
                        "trail index " + std::to_string(c.trailIndex));
    }
}

TEST_F(FluidParticleSetTest, TwoRangeColourBlendsThenMixesTowardTheThirdWithTruncation)
{
    Color const c1(10, 20, 30, 40), c2(110, 220, 30, 240), c3(255, 0, 0, 255);
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // The blend value is placed between low and high and clamped to 0 to 1. For 2.5 in 0 to 10
    // that is 0.25, so red is 10 + 0.25 x 100 = 35 and green 20 + 0.25 x 200 = 70. The mix value,
    // clamped the same way with NaN taken as 0, then pulls the result towards the third colour.
    struct Case {
        float blend, mix, low, high;
        Color expected;
    } const cases[] = {
        {2.5f, 0.0f, 0.0f, 10.0f, Color(35, 70, 30, 90)},
        // A + truncate(0.25 x (c3 - A)): -17.5 → -17 and -7.5 → -7, toward zero.
        {2.5f, 0.25f, 0.0f, 10.0f, Color(90, 53, 23, 131)},
        {-5.0f, 0.0f, 0.0f, 10.0f, c1},
        {50.0f, 0.0f, 0.0f, 10.0f, c2},
        {50.0f, 2.0f, 0.0f, 10.0f, c3},
        {2.5f, -1.0f, 0.0f, 10.0f, Color(35, 70, 30, 90)},
        {2.5f, nan, 0.0f, 10.0f, Color(35, 70, 30, 90)},
        {4.0f, 0.0f, 4.0f, 4.0f, c1},  // 0 / 0 gives 0
        {5.0f, 0.0f, 4.0f, 4.0f, c2},  // above an empty range: all the way
    };
    for (Case const& c : cases) {
        // A new set for each case keeps the particle in slot 0 and its vertices at the start of
        // the buffer.
        FluidParticleSet set;
        set.initParticles(1);
        int index;
        set.addParticle(1.0f, Vector2::Zero, Vector2::One, index);
        set.mParticles[0].mBlendValue = c.blend;
        set.mParticles[0].mMixValue = c.mix;
        std::vector<PositionTextureColorVert> verts(10);
        unsigned int vertIndex = 0;
        set.drawIntoVertBuffer(verts.data(), vertIndex, c1, c2, c3, c.low, c.high, 1, true, 0, 0.0f);
        ASSERT_EQ(10u, vertIndex);
        EXPECT_EQ(c.expected, verts[0].color) << "blend " << c.blend << " mix " << c.mix << ": got "
                                               << describe(verts[0].color);
        // The last vertex is checked as well as the first, since a particle has one colour
        // throughout.
        EXPECT_EQ(c.expected, verts[9].color);
    }
}

TEST_F(FluidParticleSetTest, ThreeColourFormPicksBySign)
{
    Color const negative(255, 0, 0, 255), zero(0, 255, 0, 255), positive(0, 0, 255, 255);
    // NaN is neither zero nor above it, and it gets the negative colour.
    float const values[] = {-0.5f, 0.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float v : values) {
        add(Vector2::Zero).mSignValue = v;
    }
    std::vector<PositionTextureColorVert> verts(40);
    unsigned int vertIndex = 0;
    mSet.drawIntoVertBuffer(verts.data(), vertIndex, negative, zero, positive, 1, true, 0, 0.0f);
    ASSERT_EQ(40u, vertIndex);
    Color const expected[] = {negative, zero, positive, negative};
    for (int i = 0; i < 4; ++i) {
        // The particles fill slots 0 to 3 in order with 10 vertices each, so number i starts at 10
        // x i.
        EXPECT_EQ(expected[i], verts[10 * i].color) << "sign value " << values[i];
    }
}

TEST_F(FluidParticleSetTest, SizeFormTakesTheRadiusFromTheBlendValue)
{
    FluidParticle& p = add(Vector2(3, 4), Vector2(100, 100));
    p.mBlendValue = 5.0f;
    // Trail index 2 uses point 1 as the middle, which still lies on the head, and this point as
    // the tail.
    p.mTrail[2] = Vector2(3, -4);
    std::vector<PositionTextureColorVert> verts(10);
    unsigned int vertIndex = 0;
    // The first pair of numbers is the blend range and the second the radius range. A blend of 5
    // in 0 to 10 gives 0.5, so the radius is 2 + 0.5 x (6 - 2) = 4, and each channel between black
    // and white is 127.5, cut to 127.
    mSet.drawIntoVertBuffer(verts.data(), vertIndex, Color::Black, Color::White, Color::Red, 0.0f, 10.0f, 2.0f,
                            6.0f, 1, true, 2, 0.5f);
    // t1 = 0.5: radius 4 (not the size's 50) and the colour half way.
    Color const grey(127, 127, 127, 255);
    expectSameVerts(teardrop(grey, p.mPosition, p.mTrail[1], p.mTrail[2], 4.0f, 0.5f), verts, "size form");
}

TEST_F(FluidParticleSetTest, EveryAndMatchSelectByIndexAndSkipDeadSlots)
{
    for (int i = 0; i < 6; ++i) {
        // X is ten times the slot index, so a drawn vertex tells which particle it belongs to.
        add(Vector2(10.0f * float(i), 0.0f));
    }
    // A dead slot leaves a gap but does not renumber the others: slot 5 still counts as odd below.
    mSet.removeParticle(4);
    // A slot is drawn when its index being a multiple of every equals match. With every 2 and
    // false these are 1, 3 and 5; with every 1 and false nothing is left, as each index is a
    // multiple of 1.
    struct Case {
        int every;
        bool match;
        std::vector<int> drawn;
    } const cases[] = {
        {2, true, {0, 2}},
        {2, false, {1, 3, 5}},
        {3, true, {0, 3}},
        {1, true, {0, 1, 2, 3, 5}},
        {1, false, {}},
    };
    for (Case const& c : cases) {
        std::vector<PositionTextureColorVert> verts = drawTwoRange(Color::White, Color::White, Color::White, 0, 1,
                                                                   c.every, c.match);
        // Skipped particles leave no gap in the output, so the n-th drawn one starts at vertex 10
        // x n whatever its slot.
        ASSERT_EQ(10 * c.drawn.size(), verts.size()) << "every " << c.every << " match " << c.match;
        for (size_t n = 0; n < c.drawn.size(); ++n) {
            // Strip position 4 is octagon vertex 3, straight above the head at rest.
            EXPECT_NEAR(10.0f * float(c.drawn[n]), verts[10 * n + 4].position.X, 1e-5)
                << "every " << c.every << " match " << c.match << " particle " << n;
        }
    }
}

TEST_F(FluidParticleSetTest, PackedColourIsTheBytesInMemoryOrder)
{
    Color const c(1, 2, 3, 4);
    unsigned int packed = FluidParticleSet::packColor(c);
    // Red is the lowest byte of the number, which a little-endian machine stores first, so memory
    // holds red, green, blue, alpha.
    EXPECT_EQ(0x04030201u, packed);
    unsigned char bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(4, bytes[3]);
}

// One 20-byte record of a raw buffer.
struct RawVertex {
    // Position is at byte 0, texture coordinates at 8 and the colour at 16, which makes 4 x 4 + 4
    // = 20 bytes.
    float x, y, u, v;
    unsigned char rgba[4];
};

// Copies field by field because the record may start at any address; reading floats through a cast
// pointer would need proper alignment.
RawVertex readRaw(unsigned char const* at)
{
    RawVertex r;
    std::memcpy(&r.x, at, 4);
    std::memcpy(&r.y, at + 4, 4);
    std::memcpy(&r.u, at + 8, 4);
    std::memcpy(&r.v, at + 12, 4);
    std::memcpy(r.rgba, at + 16, 4);
    return r;
}

TEST_F(FluidParticleSetTest, RawWriterDrawsShortTrailsAsPlainOctagonsAndLongOnesStretched)
{
    // r = 10. A: tail exactly 0.7 r away, a plain octagon. B: tail 20 below,
    // stretched with the tail at 0.3 r.
    FluidParticle& a = add(Vector2(0, 0), Vector2(20, 20));
    a.mTrail[1] = Vector2(0.7f * 10.0f, 0.0f);
    FluidParticle& b = add(Vector2(100, 0), Vector2(20, 20));
    // The adds left the blend values at 0, so A takes the first colour; B is set to the top of the
    // range and takes the second.
    b.mTrail[1] = Vector2(100, -20);
    b.mBlendValue = 1.0f;

    // Two particles of 10 vertices at 20 bytes make 400. The filler byte in front and the eight
    // behind reveal a write outside that range.
    std::vector<unsigned char> storage(1 + 400 + 8, 0xAB);
    unsigned char* buffer = storage.data() + 1;  // deliberately unaligned
    int written = mSet.writeIntoBuffer(buffer, Color(1, 2, 3, 4), Color(5, 6, 7, 8), Color::White, 0.0f, 1.0f, 1,
                                       true, 1);
    ASSERT_EQ(400, written);
    EXPECT_EQ(0xAB, storage[0]);
    EXPECT_EQ(0xAB, storage[401]);

    for (int i = 0; i < 10; ++i) {
        int k = kStrip[i];
        Vector2 o = FluidParticleSet::mTeardropOffsets[k];
        RawVertex plain = readRaw(buffer + 20 * i);
        // Unlike the vertex writer, which turns a resting particle by a quarter, this one leaves
        // the plain octagon unturned.
        EXPECT_FLOAT_EQ(10.0f * o.X, plain.x) << "A vertex " << i;
        EXPECT_FLOAT_EQ(10.0f * o.Y, plain.y) << "A vertex " << i;
        EXPECT_EQ(FluidParticleSet::mTeardropUVs[k], Vector2(plain.u, plain.v));
        EXPECT_EQ(0, std::memcmp(plain.rgba, "\x01\x02\x03\x04", 4));

        // Half a turn: (x, y) becomes (-x, -y).
        RawVertex stretched = readRaw(buffer + 200 + 20 * i);
        // Two circles are used here, with no separate middle: octagon vertices 0 to 2 sit around
        // the tail with radius 0.3 x 10 = 3, the other five around the head with radius 10.
        Vector2 centre = k <= 2 ? Vector2(100, -20) : Vector2(100, 0);
        float radius = k <= 2 ? 3.0f : 10.0f;
        EXPECT_NEAR(centre.X - radius * o.X, stretched.x, 1e-4) << "B vertex " << i;
        EXPECT_NEAR(centre.Y - radius * o.Y, stretched.y, 1e-4) << "B vertex " << i;
        EXPECT_EQ(0, std::memcmp(stretched.rgba, "\x05\x06\x07\x08", 4));
    }

    // The size form: the radius comes from the blend value (B: t1 = 1, r = 6).
    std::vector<unsigned char> sized(400);
    // With every 2 and match false, slot 1 alone is written, so the result is 200 bytes and B
    // starts at byte 0.
    ASSERT_EQ(200, mSet.writeIntoBuffer(sized.data(), Color::White, Color::White, Color::White, 0.0f, 1.0f, 2.0f,
                                        6.0f, 2, false, 1));
    // The first record is octagon vertex 0, the tip of the tail: 0.3 x 6 = 1.8 below -20, so Y is
    // -21.8.
    RawVertex tailVertex = readRaw(sized.data());
    EXPECT_NEAR(100.0f, tailVertex.x, 1e-4);
    EXPECT_NEAR(-20.0f - 0.3f * 6.0f, tailVertex.y, 1e-4);
}

}  // namespace
