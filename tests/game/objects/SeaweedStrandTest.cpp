// The seaweed strand: the chain it builds, hanging under gravity, following
// its anchor, the sway on the second and third particles, and its strip.
#include "game/objects/SeaweedStrand.h"

#include "Ostra/Math/ScreenCoord.h"

#include <gtest/gtest.h>

#include <cmath>

using Ostra::Vector2;
using Tarrow::SeaweedStrand;

namespace {

// Checks a SeaweedStrand, a chain of particles moved by Verlet steps and held together by length
// constraints. init lays the particles out from the anchor in a given direction, update moves
// them, and _buildVertices turns them into a triangle strip. Most tests switch off sway, gravity
// or stiffness to see one effect alone. The fixture sets the global resolution factor to (1, 1)
// and restores it afterwards, because init scales gravity by it.
float const kStep = 1.0f / 60.0f;

class SeaweedStrandTest : public testing::Test {
protected:
    void SetUp() override
    {
        mResConvert = Ostra::ScreenCoord::sResConvert;
        Ostra::ScreenCoord::sResConvert = Vector2(1, 1);
    }
    void TearDown() override { Ostra::ScreenCoord::sResConvert = mResConvert; }

    Vector2 at(SeaweedStrand& strand, int i) { return strand.mParticles.mParticles[size_t(i)].mPosition; }

    // Counts stretching and squeezing alike and returns the worst segment. A strand of n segments
    // has n + 1 particles, so i + 1 stays in range.
    float maxSegmentError(SeaweedStrand& strand)
    {
        float worst = 0.0f;
        for (int i = 0; i < strand.mSegments; ++i) {
            worst = std::max(worst, std::fabs((at(strand, i + 1) - at(strand, i)).length() - strand.mSegmentLength));
        }
        return worst;
    }

    Vector2 mResConvert;
};

TEST_F(SeaweedStrandTest, InitBuildsAPinnedChain)
{
    Ostra::ScreenCoord::sResConvert = Vector2(1, 2);
    SeaweedStrand strand;
    // Width 3, length 2, four segments, anchor, mass 4, sway phase 0.25, direction. The length is
    // shared out as 2 / 4 = 0.5 a segment, and gravity becomes -300 x 2 = -600.
    strand.init(3.0f, 2.0f, 4, Vector2(5, 5), 4.0f, 0.25f, Vector2(0, 1));
    EXPECT_FLOAT_EQ(strand.mStrandGravity, -600.0f) << "scaled by the vertical resolution factor";
    EXPECT_FLOAT_EQ(strand.mSegmentLength, 0.5f);
    EXPECT_FLOAT_EQ(strand.mSwayPhase, 0.25f);
    // Two vertices for each of the five particles, plus one repeated at either end: 2 x 5 + 2 =
    // 12.
    EXPECT_EQ(strand.mVertexCount, 12);
    ASSERT_EQ(strand.mParticles.mLiveCount, 5);
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(at(strand, i), Vector2(5.0f, 5.0f + 0.5f * float(i)));
    }
    EXPECT_FLOAT_EQ(strand.mParticles.mParticles[0].mInvMass, 0.0f) << "particle 0 is pinned";
    EXPECT_FLOAT_EQ(strand.mParticles.mParticles[1].mMass, 4.0f);

    // Rebuilding reuses the set; zero segments become one.
    strand.init(1.0f, 1.0f, 0, Vector2(0, 0), 1.0f, 0.0f, Vector2(1, 0));
    EXPECT_EQ(strand.mSegments, 1);
    EXPECT_EQ(strand.mParticles.mLiveCount, 2);
    EXPECT_EQ(at(strand, 1), Vector2(1, 0));
}

TEST_F(SeaweedStrandTest, HangsStraightDownWithoutSway)
{
    SeaweedStrand strand;
    strand.init(1.0f, 1.0f, 5, Vector2(0, 0), 1.0f, 0.0f, Vector2(1, 0));  // starts sideways
    strand.mSwayStrength = 0.0f;
    // Ten seconds, time for the strand to swing down and come to rest.
    for (int i = 0; i < 600; ++i) {
        strand.update(kStep);
    }
    EXPECT_EQ(at(strand, 0), Vector2(0, 0));
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NEAR(at(strand, i).X, 0.0f, 0.02f) << i;
        EXPECT_LT(at(strand, i).Y, at(strand, i - 1).Y) << i;
    }
    // Gravity stretches the soft chain, but the constraints hold it together.
    EXPECT_LT(maxSegmentError(strand), 3.0f * strand.mSegmentLength);
}

TEST_F(SeaweedStrandTest, FollowsAMovedAnchor)
{
    SeaweedStrand strand;
    strand.init(1.0f, 1.0f, 5, Vector2(0, 0), 4.0f, 0.0f, Vector2(0, -1));
    strand.mSwayStrength = 0.0f;
    for (int i = 0; i < 300; ++i) {
        strand.update(kStep);
    }
    float const hanging = maxSegmentError(strand);  // the stretch gravity leaves

    // Moves particle 0 at once and leaves the others behind, so the first segment is suddenly more
    // than 3 units long instead of 0.2.
    strand.setBottomPosition(Vector2(3, 1));
    EXPECT_EQ(at(strand, 0), Vector2(3, 1));
    EXPECT_GT(maxSegmentError(strand), 1.0f);
    for (int i = 0; i < 10; ++i) {
        strand.update(kStep);
    }
    EXPECT_EQ(at(strand, 0), Vector2(3, 1));
    EXPECT_LT(maxSegmentError(strand), hanging + 0.05f) << "the lengths recover within a few updates";
    // The lengths settle sooner than the swing, so the tip gets a wide margin around the new
    // anchor.
    EXPECT_NEAR(at(strand, 5).X, 3.0f, 1.0f);
}

TEST_F(SeaweedStrandTest, SwayPushesOnlyTheSecondAndThirdParticles)
{
    SeaweedStrand strand;
    strand.init(1.0f, 1.0f, 5, Vector2(0, 0), 1.0f, 0.3f, Vector2(0, -1));
    // With gravity gone, the sway is the only thing left in mForce.
    strand.mStrandGravity = 0.0f;
    strand._applySpringForces();
    // With phase 0.3 the two sines are about 0.491 and 0.296, which gives a push of about 43.6.
    float const s = 300.0f * std::sin(3.0f * (0.3f + 0.575959f)) * std::sin(0.3f);
    for (int i = 0; i <= 5; ++i) {
        float const expected = (i == 1 || i == 2) ? s : 0.0f;
        EXPECT_NEAR(strand.mParticles.mParticles[size_t(i)].mForce.X, expected, 1e-3f) << i;
    }
    // Over time the tip follows through the constraints.
    strand.mParticles.mParticles[1].mForce = Vector2(0, 0);
    strand.mParticles.mParticles[2].mForce = Vector2(0, 0);
    for (int i = 0; i < 30; ++i) {
        strand.update(kStep);
    }
    EXPECT_GT(std::fabs(at(strand, 5).X), 1e-3f);
}

TEST_F(SeaweedStrandTest, SixSubstepsOfTheFullStepPerUpdate)
{
    SeaweedStrand strand;
    strand.init(1.0f, 100.0f, 1, Vector2(0, 0), 1.0f, 0.0f, Vector2(0, -1));
    strand.mSwayStrength = 0.0f;
    strand.mDamping = 1.0f;
    strand.mStiffness = 0.0f;  // a free fall of particle 1
    // Each of the six steps uses the whole 0.1, not a sixth of it. The moves grow as 3, 6, 9 up to
    // 18, together 63, and take the particle from -100 to -163.
    strand.update(0.1f);
    // Verlet from rest, 6 steps of a = -300: y = -300 x 0.01 x (1 + 2 + ... + 6).
    EXPECT_NEAR(at(strand, 1).Y, -100.0f - 300.0f * 0.01f * 21.0f, 0.1f);
    // A step of no length moves nothing and makes no NaN.
    strand.update(0.0f);
    EXPECT_TRUE(std::isfinite(at(strand, 1).Y));
}

TEST_F(SeaweedStrandTest, StripVerticesRepeatTheEnds)
{
    SeaweedStrand strand;
    strand.init(2.0f, 2.0f, 2, Vector2(0, 0), 1.0f, 0.0f, Vector2(0, -1));
    // Three particles give three pairs: vertices 1 and 2, 3 and 4, 5 and 6. Vertices 0 and 7
    // repeat the ends, which lets strips be joined through triangles without area. Width 2 puts
    // each pair at +1 and -1.
    strand._buildVertices();
    ASSERT_EQ(strand.mVertices.size(), 8u);
    auto const& v = strand.mVertices;
    // Particles at y = 0, -1, -2, the strand pointing down: left is +x.
    EXPECT_EQ(v[0].position, v[1].position);
    EXPECT_EQ(v[6].position, v[7].position);
    EXPECT_NEAR(v[1].position.X, 1.0f, 1e-5f);
    EXPECT_NEAR(v[2].position.X, -1.0f, 1e-5f);
    EXPECT_NEAR(v[5].position.Y, -2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(v[1].texCoord.X, 1.0f);
    EXPECT_FLOAT_EQ(v[2].texCoord.X, 0.0f);
    // The texture runs backwards along the strand: the middle particle, half way down, gets -0.5.
    EXPECT_FLOAT_EQ(v[3].texCoord.Y, -0.5f);
    EXPECT_EQ(v[4].color, Ostra::Color::White);
}

}  // namespace
