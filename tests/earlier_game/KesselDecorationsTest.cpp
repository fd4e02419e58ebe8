// The menus' soft-body decorations: the seaweed strand's chain and finger
// response, the shower curtain's cloth, its shading and its strip, and both
// drawn offscreen.
#include "earlier_game/screens/KesselDecorations.h"

#include "../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Math/ScreenCoord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using Ostra::Vector2;

namespace {

class KesselDecorationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedRes = Ostra::ScreenCoord::sResConvert;
        Ostra::ScreenCoord::sResConvert = Vector2(1.0f, 1.0f);
    }
    void TearDown() override { Ostra::ScreenCoord::sResConvert = mSavedRes; }

    Vector2 mSavedRes;
};

Vector2 at(Kessel::SeaweedStrand const& s, int i) { return s.mParticles.mParticles[size_t(i)].mPosition; }

Vector2 velocity(Ostra::Particle const& p) { return p.mPosition - p.mOldPosition; }

TEST_F(KesselDecorationsTest, StrandStandsUpFromItsAnchorAndKeepsItPinned)
{
    Kessel::SeaweedStrand strand;
    Vector2 const anchor(50.0f, 100.0f);
    strand.init(4.0f, 1.0f, 5, anchor, 1.0f, 0.0f);
    ASSERT_EQ(6, int(strand.mParticles.mParticles.size()));
    EXPECT_EQ(14, strand.mVertexCount);
    for (int i = 0; i <= 5; ++i) {
        EXPECT_NEAR(anchor.X, at(strand, i).X, 1e-5f);
        EXPECT_NEAR(anchor.Y - 0.2f * float(i), at(strand, i).Y, 1e-5f) << i;
    }

    for (int frame = 0; frame < 30; ++frame) {
        strand.update(1.0f / 60.0f);
    }
    Ostra::Particle const& root = strand.mParticles.mParticles[0];
    EXPECT_EQ(anchor.X, root.mPosition.X);
    EXPECT_EQ(anchor.Y, root.mPosition.Y);
    EXPECT_EQ(0.0f, velocity(root).length());
    // The default force pulls toward smaller y: the tip stays above the anchor.
    EXPECT_LT(at(strand, 5).Y, anchor.Y - 0.5f);
}

TEST_F(KesselDecorationsTest, StrandConstraintPushesAShortSegmentApart)
{
    Kessel::SeaweedStrand strand;
    strand.init(1.0f, 1.0f, 2, Vector2(0.0f, 0.0f), 1.0f, 0.0f);
    // Squeeze segment 1 to a tenth of its rest length.
    strand.mParticles.mParticles[2].mPosition = at(strand, 1) + Vector2(0.0f, -0.05f);
    float const before = (at(strand, 2) - at(strand, 1)).length();
    strand._applyPositionConstraints();
    EXPECT_GT((at(strand, 2) - at(strand, 1)).length(), before);
}

// A finger stirs particles within two segment lengths of it; at the rim the
// falloff is 0.3, and the push grows toward the tip.
TEST_F(KesselDecorationsTest, StrandFingerReachesTwoSegmentLengths)
{
    struct Case {
        char const* what;
        float distance;  // from particle 5 (the tip), along x
        float expectedFalloff;  // 0: untouched
    } const cases[] = {
        {"on the tip", 0.0f, 1.0f},
        {"exactly at the radius", 0.4f, 0.3f},
        {"beyond the radius", 0.41f, 0.0f},
    };
    for (Case const& c : cases) {
        Kessel::SeaweedStrand strand;
        strand.init(1.0f, 1.0f, 5, Vector2(0.0f, 0.0f), 1.0f, 0.0f);
        Vector2 const finger = at(strand, 5) + Vector2(c.distance, 0.0f);
        Vector2 const oldTip = strand.mParticles.mParticles[5].mOldPosition;
        strand.handleTouchMoved(finger, finger - Vector2(10.0f, 0.0f), 2.0f);
        float const push = (oldTip - strand.mParticles.mParticles[5].mOldPosition).X;
        // motion 10 x strength 2 x (0.01 + 0.11 x 5/5) x falloff
        EXPECT_NEAR(10.0f * 2.0f * 0.12f * c.expectedFalloff, push, 1e-4f) << c.what;
        EXPECT_EQ(0.0f, velocity(strand.mParticles.mParticles[0]).length()) << c.what;
    }
}

Vector2 cell(Kessel::ShowerCurtain const& c, int row, int column) { return c.particle(row, column).mPosition; }

TEST_F(KesselDecorationsTest, CurtainHangsFromAFixedTopRow)
{
    Kessel::ShowerCurtain curtain;
    curtain.init(40.0f, 60.0f, 4, 6, Vector2(10.0f, 5.0f), 1.0f, 1.0f);
    ASSERT_EQ(35, int(curtain.mParticles.mParticles.size()));
    EXPECT_EQ((2 * 5 + 2) * 6, curtain.mVertexCount);
    EXPECT_FLOAT_EQ(10.0f, curtain.mCellWidth);
    EXPECT_FLOAT_EQ(10.0f, curtain.mCellHeight);

    for (int frame = 0; frame < 20; ++frame) {
        curtain.update(1.0f / 60.0f);
    }
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(Vector2(10.0f + 10.0f * float(column), 5.0f).X, cell(curtain, 0, column).X);
        EXPECT_EQ(5.0f, cell(curtain, 0, column).Y);
    }
    // Gravity pulls the cloth down; links hold it near its rest length.
    EXPECT_GT(cell(curtain, 6, 2).Y, 5.0f + 60.0f);
    EXPECT_LT(cell(curtain, 6, 2).Y, 5.0f + 60.0f * 1.5f);
}

// A cloth of no rows or columns hangs one cell; a step of no time (a paused
// or stalled frame) or a negative one leaves it where it is, and it stays finite.
TEST_F(KesselDecorationsTest, CurtainWithoutCellsOrTimeStaysFinite)
{
    struct Case {
        int columns;
        int rows;
        float dt;
        bool moves;
    } const cases[] = {{0, 0, 1.0f / 60.0f, true}, {0, 3, 1.0f / 60.0f, true}, {3, 0, 1.0f / 60.0f, true},
                       {2, 2, 0.0f, false},         {2, 2, -1.0f / 60.0f, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows << " dt " << c.dt);
        Kessel::ShowerCurtain curtain;
        curtain.update(1.0f / 60.0f);  // not yet hung: nothing to step
        curtain.init(20.0f, 20.0f, c.columns, c.rows, Vector2(0.0f, 0.0f), 1.0f, 1.0f);
        EXPECT_FLOAT_EQ(curtain.mCellWidth, c.columns > 0 ? 20.0f / float(c.columns) : 20.0f);
        EXPECT_FLOAT_EQ(curtain.mCellHeight, c.rows > 0 ? 20.0f / float(c.rows) : 20.0f);
        int const bottom = std::max(1, c.rows);
        Vector2 const before = cell(curtain, bottom, 0);
        for (int frame = 0; frame < 5; ++frame) {
            curtain.update(c.dt);
        }
        for (Ostra::Particle const& p : curtain.mParticles.mParticles) {
            EXPECT_TRUE(std::isfinite(p.mPosition.X) && std::isfinite(p.mPosition.Y));
        }
        EXPECT_EQ(cell(curtain, bottom, 0).Y > before.Y, c.moves);
    }
}

TEST_F(KesselDecorationsTest, CurtainLinksPullOnlyWhenStretched)
{
    Kessel::ShowerCurtain curtain;
    curtain.init(20.0f, 20.0f, 2, 2, Vector2(0.0f, 0.0f), 1.0f, 1.0f);
    curtain.mGravity = 0.0f;
    curtain.mSpringPasses = 1;
    // Fold: the bottom row gathered to half its width.
    for (int column = 0; column < 3; ++column) {
        curtain.particle(2, column).mPosition = Vector2(5.0f + 5.0f * float(column), 20.0f);
        curtain.particle(2, column).mOldPosition = curtain.particle(2, column).mPosition;
    }
    Vector2 const before = cell(curtain, 2, 1);
    curtain._applySpringForces();
    EXPECT_NEAR(before.X, cell(curtain, 2, 1).X, 1e-4f);

    // Stretch: the bottom middle pulled far down comes back up.
    curtain.particle(2, 1).mPosition = Vector2(10.0f, 40.0f);
    curtain._applySpringForces();
    EXPECT_LT(cell(curtain, 2, 1).Y, 40.0f);
    // The top row never gives.
    EXPECT_EQ(0.0f, cell(curtain, 0, 1).Y);
}

TEST_F(KesselDecorationsTest, CurtainShadingDarkensFoldsAndCountsMissingNeighboursAsLit)
{
    Kessel::ShowerCurtain curtain;
    curtain.init(20.0f, 20.0f, 2, 2, Vector2(0.0f, 0.0f), 1.0f, 1.0f);
    // At rest every link is at its length: full brightness, corners included.
    EXPECT_EQ(255, curtain._getLightingForVert(0, 0).R);
    EXPECT_EQ(255, curtain._getLightingForVert(2, 2).A);
    // Crush the middle particle onto its left neighbour: the left link counts
    // 0.6 (its floor), the right one is stretched (1.0 at most).
    curtain.particle(1, 1).mPosition = cell(curtain, 1, 0);
    int const b = curtain._getLightingForVert(1, 1).R;
    // Left 0.6, right 1, up ~1 (stretched), down ~1: about 0.9.
    EXPECT_NEAR(int(0.9f * 255.0f), b, 3);
}

TEST_F(KesselDecorationsTest, CurtainStripRepeatsItsTextureAcrossTheWidth)
{
    Kessel::ShowerCurtain curtain;
    curtain.init(20.0f, 20.0f, 4, 2, Vector2(0.0f, 0.0f), 1.0f, 1.0f);
    curtain._buildVertices();
    // Band 0: the first upper vertex twice, then pairs, the last lower vertex twice.
    auto const& v = curtain.mVertices;
    int const perBand = 2 * 5 + 2;
    EXPECT_EQ(v[0].position.X, v[1].position.X);
    EXPECT_FLOAT_EQ(10.0f, v[size_t(perBand - 1)].texCoord.X);
    EXPECT_FLOAT_EQ(10.0f, v[size_t(perBand - 2)].texCoord.X);
    EXPECT_FLOAT_EQ(0.0f, v[0].texCoord.X);
    EXPECT_FLOAT_EQ(1.0f, v[size_t(2 * perBand - 1)].texCoord.Y);
}

TEST_F(KesselDecorationsTest, CurtainFingerPushesOnlyBelowTheTopRowWithinAFifthOfItsWidth)
{
    Kessel::ShowerCurtain curtain;
    curtain.init(100.0f, 40.0f, 10, 4, Vector2(0.0f, 0.0f), 1.0f, 1.0f);
    Vector2 const finger = cell(curtain, 1, 5);
    curtain.handleTouchMoved(finger, finger - Vector2(5.0f, 0.0f));
    EXPECT_NEAR(4.0f, velocity(curtain.particle(1, 5)).X, 1e-4f);  // 5 x 0.8, full falloff
    EXPECT_EQ(0.0f, velocity(curtain.particle(0, 5)).X);            // the top row is held
    EXPECT_EQ(0.0f, velocity(curtain.particle(1, 0)).X);            // 50 away, radius 20
}

// --- drawn offscreen ---

class KesselDecorationsDrawTest : public OstraTest::GLDrawingTest {};

TEST_F(KesselDecorationsDrawTest, CurtainAndStrandDrawTheirTexturesWhereTheyHang)
{
    Vector2 const savedRes = Ostra::ScreenCoord::sResConvert;
    Ostra::ScreenCoord::sResConvert = Vector2(1.0f, 1.0f);
    Kessel::ShowerCurtain curtain;
    curtain.init(32.0f, 64.0f, 4, 4, Vector2(0.0f, 0.0f), 1.0f, 1.0f);
    curtain.mTextureRepeat = 1.0f;
    curtain.setTexture(solidTexture("cloth", OstraTest::kBlue));
    curtain.draw(nullptr);

    Kessel::SeaweedStrand strand;
    strand.init(8.0f, 40.0f, 4, Vector2(48.0f, 60.0f), 1.0f, 0.0f);
    strand.setTexture(solidTexture("weed", OstraTest::kGreen));
    strand.draw(nullptr);
    drawn();

    EXPECT_TRUE(near(pixel(16, 32), OstraTest::kBlue));
    EXPECT_TRUE(near(pixel(48, 40), OstraTest::kGreen));  // the strand rises from y 60 to y 20
    EXPECT_TRUE(near(pixel(48, 10), OstraTest::kBlack));
    EXPECT_TRUE(near(pixel(40, 40), OstraTest::kBlack));
    Ostra::ScreenCoord::sResConvert = savedRes;
}

}  // namespace
