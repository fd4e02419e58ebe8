// Drawing the temperature ray offscreen: the beam strip lands along the path
// in its texture, swells and vanishes over the fade, flips its texture, and a
// matter beam turns into polygons that fluid comes to rest on.
//
// The camera shows 16 x 16 world units on the 64 x 64 pixel screen: 4 pixels
// a unit, world (8, 8) at the centre pixel (32, 32), y up.
#include "game/objects/TemperatureRay.h"

#include "game/world/Fluids.h"

#include "../../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Ostra::Vector2;
using Tarrow::TemperatureRay;

namespace {

Vector2 const kCameraPosition(8, 8);
Vector2 const kCameraSize(16, 16);

class TemperatureRayDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::ValueTweaker::resetForTests();
        Ostra::SpriteBatch::setCameraProjectionMatrix(kCameraPosition, kCameraSize);
    }
    void TearDown() override
    {
        ray.reset();
        GLDrawingTest::TearDown();
    }

    // A ray whose path runs from `from` to `to` (set directly: no world).
    TemperatureRay* make(char const* type, std::vector<Vector2> const& path, bool touch = false)
    {
        ray = std::make_unique<TemperatureRay>(Vector2(2, 8), 0.0f, Vector2(1, 1), nullptr);
        Ostra::PropertyList list;
        list.setValueForKey("TemperatureType", type);
        if (touch) {
            list.setValueForKey("RayBeamType", "touch");
            list.setValueForKey("StartActive", "1");
        }
        ray->setProperties(list);
        ray->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
        ray->_updateGlobalShape(true);
        ray->_initFinished();
        ray->mBeamTexture = solidTexture("beam", OstraTest::kGreen);
        ray->mRayPoints = path;
        return ray.get();
    }

    void drawFrame()
    {
        clear(OstraTest::kBlack);
        Ostra::SpriteBatch batch;
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        ray->draw(&batch, Tarrow::InteractiveObject::DRAW_LAYER_BACK, false, 0.1f);
        batch.flush();
        drawn();
    }

    // The pixel over world point p.
    Ostra::Color at(Vector2 p)
    {
        int const x = int((p.X - (kCameraPosition.X - 8.0f)) * 4.0f);
        int const y = int(((kCameraPosition.Y + 8.0f) - p.Y) * 4.0f);
        return pixel(x, y);
    }

    std::unique_ptr<TemperatureRay> ray;
};

TEST_F(TemperatureRayDrawTest, BeamLandsAlongThePathAndNowhereElse)
{
    make("cold", {Vector2(3, 8), Vector2(13, 8)});
    // White blended 15 % toward black, the truncated share taken off: 217, not
    // the 216 that scaling by 0.85 and truncating gives.
    for (Ostra::Color const& colour : ray->mBeamColors) {
        EXPECT_EQ(colour, Ostra::Color(217, 217, 217, 255));
    }
    drawFrame();
    // That vertex colour times the green texture.
    Ostra::Color const beam(0, 217, 0, 255);
    EXPECT_TRUE(near(at(Vector2(8, 8)), beam, 4));
    EXPECT_TRUE(near(at(Vector2(12, 8.5f)), beam, 4));
    EXPECT_TRUE(near(at(Vector2(8, 10)), OstraTest::kBlack));  // beyond the half width 0.8
    EXPECT_TRUE(near(at(Vector2(15, 8)), OstraTest::kBlack));  // beyond the rounded end cap
}

TEST_F(TemperatureRayDrawTest, NothingWhenOffWithoutFadeOrWithoutTexture)
{
    make("cold", {Vector2(3, 8), Vector2(13, 8)});
    ray->mActive = false;
    drawFrame();
    EXPECT_TRUE(near(at(Vector2(8, 8)), OstraTest::kBlack));

    make("cold", {Vector2(3, 8), Vector2(13, 8)});
    ray->mBeamTexture = Ostra::SharedPtr<Ostra::Texture>();
    drawFrame();
    EXPECT_TRUE(near(at(Vector2(8, 8)), OstraTest::kBlack));
}

TEST_F(TemperatureRayDrawTest, FadeSwellsToTwiceTheWidthThenVanishes)
{
    struct Case {
        float timer;  // seconds of the 0.5 s fade left
        float halfWidth;
    };
    Case const cases[] = {{0.5f, 0.8f}, {0.25f, 1.6f}, {0.125f, 2.0f * 0.8f * std::sin(3.14159265f * 0.75f)},
                          {0.0001f, 0.0f}};
    for (Case const& c : cases) {
        make("cold", {Vector2(3, 8), Vector2(13, 8)});
        ray->mActive = false;
        ray->mFadeTimer = c.timer;
        drawFrame();
        // Vertex 4 and 5 are the profile entry (0, 1) at the segment's start.
        EXPECT_NEAR(ray->mBeamVerts[4].Y - 8.0f, c.halfWidth, 2e-3f) << c.timer;
        EXPECT_NEAR(ray->mBeamVerts[5].Y - 8.0f, -c.halfWidth, 2e-3f) << c.timer;
    }
}

TEST_F(TemperatureRayDrawTest, FlippedTextureMirrorsUAndKeepsV)
{
    make("cold", {Vector2(3, 8), Vector2(13, 8)});
    drawFrame();
    Vector2 plain[12];
    std::copy(ray->mBeamUVs, ray->mBeamUVs + 12, plain);
    ray->mBeamFlipped = true;
    drawFrame();
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(ray->mBeamUVs[i].X, 1.0f - plain[i].X, 1e-5f) << i;
        EXPECT_NEAR(ray->mBeamUVs[i].Y, plain[i].Y, 1e-5f) << i;
    }
}

TEST_F(TemperatureRayDrawTest, MatterBeamBecomesPolygonsOfItsOwn)
{
    // One-shot: its own polygon goes, one beam polygon per segment comes.
    make("matter", {Vector2(3, 8), Vector2(13, 8)});
    ray->mWorldShapes[0] = ray->mLocalShapes[0];
    drawFrame();
    ASSERT_EQ(ray->mWorldShapes.size(), 1u);
    EXPECT_EQ(ray->mMatterShapeIndex, 0);
    EXPECT_TRUE(ray->mMatterShapeActive);
    // Straight beam: 7 behind the start, 1.1 past the end, 1.5 half widths wide.
    std::vector<Vector2> const& polygon = ray->mWorldShapes[0];
    ASSERT_EQ(polygon.size(), 4u);
    EXPECT_NEAR(polygon[0].X, 3.0f - 7.0f, 1e-4f);
    EXPECT_NEAR(polygon[0].Y, 8.0f + 1.2f, 1e-4f);
    EXPECT_NEAR(polygon[2].X, 13.0f + 1.1f, 1e-4f);
    EXPECT_NEAR(polygon[2].Y, 8.0f - 1.2f, 1e-4f);
    // Drawn again: rebuilt, not piled up; kept in world space when the emitter moves.
    drawFrame();
    EXPECT_EQ(ray->mWorldShapes.size(), 1u);
    ray->setLocalPosition(Vector2(5, 5));
    ray->_updateGlobalShape(false);
    EXPECT_NEAR(ray->mWorldShapes[0][0].X, 3.0f - 7.0f, 1e-4f);
    EXPECT_TRUE(ray->mBounds.contains(Vector2(10, 8)));

    // Touch ray: the button polygon 0 stays.
    make("matter", {Vector2(3, 8), Vector2(8, 8), Vector2(8, 14)}, true);
    ray->mReflected = true;
    drawFrame();
    ASSERT_EQ(ray->mWorldShapes.size(), 3u);
    EXPECT_EQ(ray->mMatterShapeIndex, 2);
    // At the bounce the corners are mitred: the first segment's front corners
    // meet the second segment's sides.
    std::vector<Vector2> const& first = ray->mWorldShapes[1];
    EXPECT_NEAR(first[2].X, 8.0f + 1.2f, 1e-3f);  // front right (below the beam)
    EXPECT_NEAR(first[2].Y, 8.0f - 1.2f, 1e-3f);
    EXPECT_NEAR(first[3].X, 8.0f - 1.2f, 1e-3f);  // front left
    EXPECT_NEAR(first[3].Y, 8.0f + 1.2f, 1e-3f);

    // Still marked as bounced but cut back to one segment: a plain beam, with
    // no next segment to join.
    ray->mRayPoints = {Vector2(3, 8), Vector2(13, 8)};
    drawFrame();
    ASSERT_EQ(ray->mWorldShapes.size(), 2u);
    EXPECT_EQ(ray->mWorldShapes[1].size(), 4u);
}

// Three segments bent twice: the middle segment is mitred at both ends, the
// last at its start; ends at bounces are not pushed out along the beam.
TEST_F(TemperatureRayDrawTest, MiddleAndLastMatterSegmentsAreMitredAtTheirBounces)
{
    make("matter", {Vector2(3, 8), Vector2(8, 8), Vector2(8, 13), Vector2(13, 13)});
    ray->mWorldShapes[0] = ray->mLocalShapes[0];
    ray->mReflected = true;
    drawFrame();
    ASSERT_EQ(ray->mWorldShapes.size(), 3u);
    struct Case {
        char const* what;
        size_t shape;
        std::vector<Vector2> polygon;  // back left, back right, front right, front left
    };
    float const w = 1.2f;  // 1.5 half widths of 0.8
    std::vector<Case> const cases = {
        {"first: reaches back, mitred in front", 0, {{3 - 7.0f, 8 + w}, {3 - 7.0f, 8 - w}, {8 + w, 8 - w}, {8 - w, 8 + w}}},
        {"middle: mitred at both ends", 1, {{8 - w, 8 + w}, {8 + w, 8 - w}, {8 + w, 13 - w}, {8 - w, 13 + w}}},
        {"last: mitred at the back, reaches past its end", 2, {{8 - w, 13 + w}, {8 + w, 13 - w}, {13 + 1.1f, 13 - w},
                                                                {13 + 1.1f, 13 + w}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Vector2> const& polygon = ray->mWorldShapes[c.shape];
        ASSERT_EQ(polygon.size(), c.polygon.size());
        for (size_t k = 0; k < polygon.size(); ++k) {
            EXPECT_NEAR(polygon[k].X, c.polygon[k].X, 1e-3f) << k;
            EXPECT_NEAR(polygon[k].Y, c.polygon[k].Y, 1e-3f) << k;
        }
    }
}

// A beam bouncing back across its own first segment: the last segment's
// polygon gains the four points where its sides cross the first segment's.
TEST_F(TemperatureRayDrawTest, ALastSegmentCrossingTheFirstGainsTheCrossingPoints)
{
    make("matter", {Vector2(2, 8), Vector2(12, 8), Vector2(12, 12), Vector2(7, 3)});
    ray->mWorldShapes[0] = ray->mLocalShapes[0];
    ray->mReflected = true;
    drawFrame();
    ASSERT_EQ(ray->mWorldShapes.size(), 3u);
    std::vector<Vector2> const& last = ray->mWorldShapes[2];
    ASSERT_EQ(last.size(), 8u);
    // Points 2 to 5 lie on the first segment's sides (y = 8 -+ 1.2) and on the
    // last segment's sides (1.2 from its centre line), two on each.
    Vector2 const from(12, 12);
    Vector2 u = Vector2(7, 3) - from;
    u.normalise();
    Vector2 const n(-u.Y, u.X);
    int below = 0;
    int above = 0;
    for (size_t k = 2; k < 6; ++k) {
        SCOPED_TRACE(k);
        float const y = last[k].Y;
        EXPECT_TRUE(std::fabs(y - 6.8f) < 1e-3f || std::fabs(y - 9.2f) < 1e-3f) << y;
        (y < 8.0f ? below : above) += 1;
        EXPECT_NEAR(std::fabs(n.dot(last[k] - from)), 1.2f, 1e-3f);
    }
    EXPECT_EQ(below, 2);
    EXPECT_EQ(above, 2);
}

// While the ray is on, its glow is drawn over the emitter at the glow
// position, pulsing between 0.4 and 1.0; an inactive ray draws none.
TEST_F(TemperatureRayDrawTest, GlowQuadOnlyWhileActive)
{
    struct Case {
        bool active;
        float phase;
        int channel;  // drawn red, 0 for none
    };
    // c = 0.4 + 0.6 (0.5 + 0.5 sin 4 phase): 0.7 at phase 0, 1.0 at pi/8.
    Case const cases[] = {{true, 0.0f, 178}, {true, 0.39269908f, 255}, {false, 0.0f, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.phase);
        make("hot", {Vector2(3, 2), Vector2(13, 2)});
        ray->mActive = c.active;
        ray->mGlowTexture = solidTexture("glow", OstraTest::kRed);
        ray->mGlowPosition = Vector2(0, 4);  // world (2, 12)
        ray->mGlowSize = Vector2(2, 2);
        ray->mGlowPhase = c.phase;
        drawFrame();
        Ostra::Color const seen = at(Vector2(2, 12));
        EXPECT_NEAR(seen.R, c.channel, 40) << int(seen.R);
        EXPECT_EQ(seen.G, 0);
        EXPECT_TRUE(near(at(Vector2(2, 14.5f)), OstraTest::kBlack));  // beyond the quad
    }
}

// The impact sprite sits at the beam's end along the last segment; the bounce
// sprite at each inner point, pulled back into the corner by half the radius.
TEST_F(TemperatureRayDrawTest, ImpactSpritesGoToTheEndAndEveryBounce)
{
    int const severity = Ostra::Logger::mMinimalSeverityToLog;
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;  // the sprite file is never found
    make("hot", {Vector2(3, 8), Vector2(8, 8), Vector2(8, 13)});
    Ostra::PropertyList list;
    list.setValueForKey("ImpactSprite", "/Tarrow/Test/no_impact.xml");
    ray->setProperties(list);
    ASSERT_NE(ray->mImpactSprites[0], nullptr);
    ASSERT_NE(ray->mImpactSprites[1], nullptr);
    ray->mActive = true;
    drawFrame();
    Ostra::Sprite* end = ray->mImpactSprites[0];
    Ostra::Sprite* bounce = ray->mImpactSprites[1];
    EXPECT_NEAR(end->getLocalPosition().X, 8.0f, 1e-4f);
    EXPECT_NEAR(end->getLocalPosition().Y, 13.0f, 1e-4f);
    EXPECT_NEAR(end->getLocalAngle(), 1.5707964f, 1e-4f);  // the last segment points up
    // a = (-1, 0), b = (0, 1): m = (-1, 1), the corner's inside.
    EXPECT_NEAR(bounce->getLocalAngle(), 2.3561945f, 1e-4f);
    EXPECT_NEAR(bounce->getLocalPosition().X, 8.0f + 0.4f, 1e-4f);
    EXPECT_NEAR(bounce->getLocalPosition().Y, 8.0f - 0.4f, 1e-4f);

    // Off: neither moves.
    ray->mActive = false;
    ray->mRayPoints = {Vector2(3, 8), Vector2(13, 8)};
    drawFrame();
    EXPECT_NEAR(end->getLocalPosition().Y, 13.0f, 1e-4f);
    Ostra::Logger::mMinimalSeverityToLog = severity;
}

TEST_F(TemperatureRayDrawTest, FluidComesToRestOnAMatterBeam)
{
    make("matter", {Vector2(3, 8), Vector2(13, 8)});
    drawFrame();
    auto fluids = std::make_unique<Tarrow::Fluids>(4, Ostra::AABB(Vector2(-20, -20), Vector2(40, 40)));
    // Falling into the top of the beam.
    int const slot = fluids->addParticle(1, 1.0f, Vector2(8, 9.0f), Vector2(8, 9.5f), 0.0f);
    bool remove = true;
    ray->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, slot}, ray->mMatterShapeIndex, remove);
    EXPECT_FALSE(remove);
    Ostra::FluidParticle const& p = fluids->getParticlesForFluid(1)->mParticles[size_t(slot)];
    EXPECT_NEAR(p.mPosition.Y, 9.2f, 1e-4f);  // on the top edge
    EXPECT_NEAR(p.mPosition.X, 8.0f, 1e-4f);
    EXPECT_LE((p.mPosition - p.mOldPosition).length(), 0.015f);
    // Bad handles and shapes change nothing.
    ray->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, 3}, 0, remove);
    ray->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, slot}, 9, remove);
    fluids.reset();
}

// The ray's own contact rule, without drawing: a leaving particle keeps its
// direction but is slowed to rest speed, and the ray's vacuum pulls like any
// object's (its zone only while on, its body always).
class TemperatureRayContactTest : public testing::Test {
protected:
    void SetUp() override
    {
        Ostra::ValueTweaker::resetForTests();
        fluids = std::make_unique<Tarrow::Fluids>(8, Ostra::AABB(Vector2(-20, -20), Vector2(40, 40)));
        ray = std::make_unique<TemperatureRay>(Vector2(2, 8), 0.0f, Vector2(1, 1), nullptr);
        Ostra::PropertyList list;
        list.setValueForKey("TemperatureType", "hot");
        list.setValueForKey("VacuumMaxD", "8");
        list.setValueForKey("VacuumBaseAngle", "90");
        list.setValueForKey("VacuumCenterOffsetA", "0.5 0");
        list.setValueForKey("VacuumFriction", "0");
        ray->setProperties(list);
        ray->addShape({Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)});
        ray->_updateGlobalShape(true);
        ray->_buildVaccuum();
        ray->mVacuumOn = false;
    }
    void TearDown() override
    {
        ray.reset();
        fluids.reset();
        Ostra::ValueTweaker::resetForTests();
    }

    Tarrow::ParticleDescription add(Vector2 position, Vector2 previous)
    {
        return Tarrow::ParticleDescription{1, fluids->addParticle(1, 1.0f, position, previous, 0.0f)};
    }
    Ostra::FluidParticle& at(Tarrow::ParticleDescription const& d)
    {
        return fluids->getParticlesForFluid(1)->mParticles[size_t(d.index)];
    }

    std::unique_ptr<Tarrow::Fluids> fluids;
    std::unique_ptr<TemperatureRay> ray;
};

TEST_F(TemperatureRayContactTest, ALeavingParticleIsSlowedToRestSpeed)
{
    // Just inside the side wall, moving out at 0.4 a step: halved to 0.0125.
    Tarrow::ParticleDescription const leaving = add(Vector2(2.9f, 7.5f), Vector2(2.5f, 7.5f));
    bool remove = true;
    ray->particleHasCollided(fluids.get(), leaving, 0, remove);
    EXPECT_FALSE(remove);
    EXPECT_NEAR(at(leaving).mPosition.X, 3.0f, 1e-5f);
    EXPECT_NEAR(at(leaving).mPosition.X - at(leaving).mOldPosition.X, 0.0125f, 1e-6f);
    EXPECT_NEAR(at(leaving).mPosition.Y - at(leaving).mOldPosition.Y, 0.0f, 1e-6f);
}

TEST_F(TemperatureRayContactTest, TheZonePullsOnlyWhileOnAndTheBodyInsideItAlways)
{
    int const zone = ray->mVacuumShape;
    ASSERT_EQ(zone, 1);
    bool remove = true;
    Tarrow::ParticleDescription const above = add(Vector2(2, 13), Vector2(2, 13));
    ray->particleHasCollided(fluids.get(), above, zone, remove);
    EXPECT_EQ(at(above).mForce, Vector2(0, 0));
    ray->mVacuumOn = true;
    ray->particleHasCollided(fluids.get(), above, zone, remove);
    EXPECT_LT(at(above).mForce.Y, 0.0f);
    EXPECT_EQ(at(above).mPosition, Vector2(2, 13));  // the zone is not solid

    ray->mVacuumOn = false;
    Tarrow::ParticleDescription const pressed = add(Vector2(2, 8.9f), Vector2(2, 8.9f));
    ray->particleHasCollided(fluids.get(), pressed, 0, remove);
    EXPECT_NEAR(at(pressed).mForce.Y, -50.0f * at(pressed).mMass, 1e-3f);
    EXPECT_NEAR(at(pressed).mPosition.Y, 9.0f, 1e-5f);
}

}  // namespace
