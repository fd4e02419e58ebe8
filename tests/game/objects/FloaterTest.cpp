// The soft body: properties and the description file's mesh, building the
// point masses, the step (gravity, buoyancy, shape matching, the derived
// pose and its angle unwrapping), fluid contacts, impulses and drawing.
#include "game/objects/Floater.h"

#include "game/objects/TemperatureRay.h"
#include "game/objects/WaterBalloon.h"

#include "game/world/Fluids.h"

#include "ObjectTestSupport.h"

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/SpriteBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::Floater;

namespace {

float const kStep = 1.0f / 60.0f;

// A 2 x 2 square around the origin, clockwise with y up (edge normals point out).
std::vector<Vector2> square()
{
    return {Vector2(-1, -1), Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1)};
}

// A body built the way loading ends, without a definition file.
std::unique_ptr<Floater> makeBody(Vector2 position, PropertyList const& properties = PropertyList())
{
    auto body = std::make_unique<Floater>(position, 0.0f, Vector2(1, 1));
    body->setProperties(properties);
    body->addShape(square());
    body->_updateGlobalShape(true);
    body->_initFinished();
    return body;
}

Vector2 pointAt(Floater const& body, size_t i) { return body.mPointMasses->mParticles[i].mPosition; }

class FloaterTest : public testing::Test {
protected:
    void SetUp() override { Ostra::ValueTweaker::resetForTests(); }
    void TearDown() override { Ostra::ValueTweaker::resetForTests(); }
};

TEST_F(FloaterTest, DefaultsAndPropertyKeys)
{
    Floater body(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_EQ(body.mType, Tarrow::KIND_FLOATER);
    EXPECT_TRUE(body.mActive);
    EXPECT_FALSE(body.mInteractive);
    EXPECT_FLOAT_EQ(body.mGravityScale, 2.0f);
    EXPECT_FLOAT_EQ(body.mBuoyancyScalar, 80.0f);
    EXPECT_FLOAT_EQ(body.mBuoyancyFactorMin, 1.3f);

    PropertyList list;
    struct Key {
        char const* name;
        float Floater::*member;
    };
    Key const keys[] = {
        {"PointMass", &Floater::mPointMass},
        {"EdgeSpringK", &Floater::mEdgeSpringK},
        {"EdgeSpringDamping", &Floater::mEdgeSpringDamping},
        {"ShapeMatchingK", &Floater::mShapeMatchingK},
        {"ShapeMatchingDamping", &Floater::mShapeMatchingDamping},
        {"BuoyancyFactorMin", &Floater::mBuoyancyFactorMin},
        {"BuoyancyScalar", &Floater::mBuoyancyScalar},
        {"CollisionFrictionFluid", &Floater::mCollisionFrictionFluid},
        {"CollisionElasticityFluid", &Floater::mCollisionElasticityFluid},
        {"CollisionFrictionWorld", &Floater::mCollisionFrictionWorld},
        {"CollisionElasticityWorld", &Floater::mCollisionElasticityWorld},
    };
    float value = 3.5f;
    for (Key const& key : keys) {
        list.setValueForKey(key.name, std::to_string(value));
        value += 1.0f;
    }
    list.setValueForKey("InternalSpring0", "0 2 50 0.5");
    list.setValueForKey("InternalSpring1", "1 3 60 0.25");
    list.setValueForKey("InternalSpring3", "0 1 1 1");  // after a gap: not read
    body.setProperties(list);
    value = 3.5f;
    for (Key const& key : keys) {
        EXPECT_FLOAT_EQ(body.*key.member, value) << key.name;
        value += 1.0f;
    }
    ASSERT_EQ(body.mSprings.size(), 2u);
    EXPECT_EQ(body.mSprings[0].a, 0);
    EXPECT_EQ(body.mSprings[0].b, 2);
    EXPECT_FLOAT_EQ(body.mSprings[0].stiffness, 50.0f);
    EXPECT_FLOAT_EQ(body.mSprings[1].damping, 0.25f);
    EXPECT_FLOAT_EQ(body.mSprings[1].restLength, -1.0f);
}

TEST_F(FloaterTest, BuildsPointMassesAndEdgeSpringsAfterInternalOnes)
{
    PropertyList list;
    list.setValueForKey("InternalSpring0", "0 2 50 0.5");
    list.setValueForKey("PointMass", "2");
    std::unique_ptr<Floater> body = makeBody(Vector2(3, 4), list);
    ASSERT_NE(body->mPointMasses, nullptr);
    EXPECT_EQ(body->mPointMasses->mLiveCount, 4);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pointAt(*body, i), body->mWorldShapes[0][i]);
        EXPECT_FLOAT_EQ(body->mPointMasses->mParticles[i].mMass, 2.0f);
    }
    ASSERT_EQ(body->mSprings.size(), 5u);
    EXPECT_NEAR(body->mSprings[0].restLength, std::sqrt(8.0f), 1e-5f);  // the internal diagonal
    EXPECT_EQ(body->mSprings[4].a, 3);                                 // the closing edge spring
    EXPECT_EQ(body->mSprings[4].b, 0);
    EXPECT_FLOAT_EQ(body->mSprings[4].restLength, 2.0f);
    EXPECT_FLOAT_EQ(body->mSprings[4].firstLength, 2.0f);
    EXPECT_EQ(body->mShapeMatchTargets.size(), 4u);
}

TEST_F(FloaterTest, WithoutPolygonNoBodyAndThePlainStep)
{
    Floater body(Vector2(0, 10), 0.0f, Vector2(1, 1));
    body._initFinished();
    EXPECT_EQ(body.mPointMasses, nullptr);
    body.mGravityScale = 0.0f;
    body.update(kStep);
    EXPECT_EQ(body.getWorldPosition(), Vector2(0, 10));
}

TEST_F(FloaterTest, RestsWithoutForcesAndFallsUnderGravity)
{
    // At rest it keeps its place and its angle: no turn of its own from
    // rounding in the derived angle.
    std::unique_ptr<Floater> resting = makeBody(Vector2(2, 3));
    resting->mGravityScale = 0.0f;
    for (int i = 0; i < 30; ++i) {
        resting->update(kStep);
    }
    EXPECT_NEAR(resting->getWorldPosition().X, 2.0f, 1e-4f);
    EXPECT_NEAR(resting->getWorldPosition().Y, 3.0f, 1e-4f);
    EXPECT_NEAR(resting->getLocalAngle(), 0.0f, 1e-4f);

    std::unique_ptr<Floater> falling = makeBody(Vector2(2, 3));
    for (int i = 0; i < 30; ++i) {
        falling->update(kStep);
    }
    // Gravity 10 x 2 per unit of force on unit masses: about 20 t^2 / 2 after half a second.
    EXPECT_NEAR(falling->getWorldPosition().Y, 3.0f - 10.0f * 0.5f * 0.5f, 0.3f);
    EXPECT_LT(falling->mVelocity.Y, -8.0f);
    // World polygon 0 is the point positions (as of the last refresh).
    falling->_updateGlobalShape(false);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(falling->mWorldShapes[0][i], pointAt(*falling, i));
    }
}

// Only polygon 0 is a body; a further polygon rides with the derived pose
// rather than staying where the object was placed.
TEST_F(FloaterTest, AFurtherPolygonFollowsTheBody)
{
    auto body = std::make_unique<Floater>(Vector2(2, 3), 0.0f, Vector2(1, 1));
    body->addShape(square());
    body->addShape({Vector2(3, 0), Vector2(3, 1), Vector2(4, 1)});
    body->_updateGlobalShape(true);
    body->_initFinished();
    for (int i = 0; i < 30; ++i) {
        body->update(kStep);
    }
    body->_updateGlobalShape(false);
    Vector2 const node = body->getWorldPosition();
    ASSERT_LT(node.Y, 2.0f);
    EXPECT_NEAR(body->mWorldShapes[1][0].X, node.X + 3.0f, 1e-3f);
    EXPECT_NEAR(body->mWorldShapes[1][0].Y, node.Y, 1e-3f);
    EXPECT_TRUE(body->mBounds.contains(body->mWorldShapes[1][2]));
}

TEST_F(FloaterTest, AnOutlineOffItsOriginStaysWhereItWasPlaced)
{
    // The node follows the points' mean while shape matching pulls the points
    // to the outline placed at the node: an outline whose vertex mean is not
    // its origin must still rest, at the place the level put it.
    struct Case {
        char const* what;
        Vector2 shift;
        float angle;
        Vector2 scale;
    };
    Case const cases[] = {
        {"shifted a quarter", Vector2(0.25f, 0.0f), 0.0f, Vector2(1, 1)},
        {"shifted both ways, turned", Vector2(3.0f, -2.0f), 0.6f, Vector2(1, 1)},
        {"shifted and scaled unevenly", Vector2(-1.5f, 0.5f), -0.3f, Vector2(2, 0.5f)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto body = std::make_unique<Floater>(Vector2(5, 6), c.angle, c.scale);
        std::vector<Vector2> outline = square();
        for (Vector2& p : outline) {
            p += c.shift;
        }
        body->addShape(outline);
        body->_updateGlobalShape(true);
        std::vector<Vector2> const placed = body->mWorldShapes[0];
        body->_initFinished();
        body->mGravityScale = 0.0f;
        for (int i = 0; i < 120; ++i) {
            body->update(kStep);
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_NEAR(pointAt(*body, i).X, placed[i].X, 1e-3f) << i;
            EXPECT_NEAR(pointAt(*body, i).Y, placed[i].Y, 1e-3f) << i;
        }
        EXPECT_NEAR(body->mVelocity.length(), 0.0f, 1e-3f);
    }
}

// A mass of 0 pins the points where they are; one that is not a number is
// refused (it would spread NaN through the springs).
TEST_F(FloaterTest, PointMassAsTheFileGivesIt)
{
    struct Case {
        char const* text;
        float mass;
        float fallsBelow;  // the body's height after a second
    };
    Case const cases[] = {{"0", 0.0f, 1.0f}, {"-1", -1.0f, 1e9f}, {"nan", 1.0f, -1.0f}, {"2.5", 2.5f, -1.0f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        PropertyList list;
        list.setValueForKey("PointMass", c.text);
        std::unique_ptr<Floater> body = makeBody(Vector2(0, 0), list);
        EXPECT_FLOAT_EQ(body->mPointMass, c.mass);
        for (int i = 0; i < 60; ++i) {
            body->update(kStep);
        }
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(body->mPointMasses->mParticles[i].mMass, c.mass);
            ASSERT_TRUE(std::isfinite(pointAt(*body, i).X) && std::isfinite(pointAt(*body, i).Y));
        }
        EXPECT_LT(body->getWorldPosition().Y, c.fallsBelow);
        if (c.mass == 0.0f) {
            EXPECT_EQ(body->getWorldPosition(), Vector2(0, 0));
        }
    }
}

TEST_F(FloaterTest, BuoyancyLiftsPastTheThreshold)
{
    // Without gravity: lift = (submerged - 1.3) x 80 per unit mass, world up.
    // Side contacts add 0.33 each, so four are needed to pass the threshold.
    for (float submerged : {3 * 0.33f, 1.3f, 4 * 0.33f, 2.0f, 5.0f}) {
        std::unique_ptr<Floater> body = makeBody(Vector2(0, 0));
        body->mGravityScale = 0.0f;
        body->update(kStep);
        body->mSubmerged = submerged;
        body->update(kStep);
        EXPECT_FLOAT_EQ(body->mSubmerged, 0.0f);
        body->update(kStep);  // derives the velocity the lift gave
        float const lift = std::max(0.0f, (submerged - 1.3f) * 80.0f);
        EXPECT_NEAR(body->mVelocity.Y, lift * kStep * 0.99f, 0.02f * lift * kStep + 1e-4f) << submerged;
        EXPECT_NEAR(body->mVelocity.X, 0.0f, 1e-4f);
    }
}

TEST_F(FloaterTest, ShapeMatchingRestoresTheOutlineAroundTheDerivedPose)
{
    std::unique_ptr<Floater> body = makeBody(Vector2(5, 5));
    body->mGravityScale = 0.0f;
    body->mEdgeSpringK = 0.0f;
    for (Floater::InternalSpring& spring : body->mSprings) {
        spring.stiffness = 0.0f;
        spring.damping = 0.0f;
    }
    // Pull two opposite corners outward symmetrically: the centre stays.
    body->mPointMasses->mParticles[0].mPosition += Vector2(-0.5f, -0.5f);
    body->mPointMasses->mParticles[0].mOldPosition += Vector2(-0.5f, -0.5f);
    body->mPointMasses->mParticles[2].mPosition += Vector2(0.5f, 0.5f);
    body->mPointMasses->mParticles[2].mOldPosition += Vector2(0.5f, 0.5f);
    float lastError = 1.0f;
    for (int i = 0; i < 120; ++i) {
        body->update(kStep);
        // Damp the oscillation so the test sees the rest pose it returns to.
        for (size_t k = 0; k < 4; ++k) {
            Ostra::Particle& p = body->mPointMasses->mParticles[k];
            p.mOldPosition = p.mOldPosition + (p.mPosition - p.mOldPosition) * 0.2f;
        }
        lastError = (pointAt(*body, 0) - Vector2(4, 4)).length();
    }
    EXPECT_LT(lastError, 0.05f);
    EXPECT_NEAR(body->getWorldPosition().X, 5.0f, 1e-3f);
    EXPECT_NEAR(body->getWorldPosition().Y, 5.0f, 1e-3f);
}

TEST_F(FloaterTest, DerivedAngleStaysContinuousAcrossTheHalfTurn)
{
    for (float degrees : {30.0f, -100.0f, 179.0f, -179.0f, 181.0f}) {
        std::unique_ptr<Floater> body = makeBody(Vector2(0, 0));
        float const radians = degrees * 3.14159265f / 180.0f;
        for (size_t i = 0; i < 4; ++i) {
            Vector2 const local = square()[i];
            Vector2 const turned(local.X * std::cos(radians) - local.Y * std::sin(radians),
                                 local.X * std::sin(radians) + local.Y * std::cos(radians));
            body->mPointMasses->mParticles[i].mPosition = turned;
        }
        body->_derivePositionAndAngle();
        // The mean lies on the same turn as the points: cos and sin agree.
        EXPECT_NEAR(std::cos(body->getLocalAngle()), std::cos(radians), 1e-3f) << degrees;
        EXPECT_NEAR(std::sin(body->getLocalAngle()), std::sin(radians), 1e-3f) << degrees;
    }
}

TEST_F(FloaterTest, ForcedRefreshPutsThePointsOnTheRigidOutlineAtRest)
{
    std::unique_ptr<Floater> body = makeBody(Vector2(0, 0));
    body->mPointMasses->mParticles[1].mPosition = Vector2(7, 7);
    body->setLocalPosition(Vector2(10, 0));
    body->_updateGlobalShape(true);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pointAt(*body, i), square()[i] + Vector2(10, 0));
        EXPECT_EQ(body->mPointMasses->mParticles[i].mOldPosition, pointAt(*body, i));
    }
}

// With a point mass gone the points no longer match the outline: the object
// keeps its place and its rigid outline instead of following the points.
TEST_F(FloaterTest, ALostPointMassFallsBackToTheRigidOutlineAndKeepsItsBox)
{
    std::unique_ptr<Floater> body = makeBody(Vector2(3, 4));
    body->mPointMasses->removeParticle(2);
    body->mPointMasses->mParticles[0].mPosition = Vector2(30, 40);
    body->_updateGlobalShape(false);
    EXPECT_EQ(body->getWorldPosition(), Vector2(3, 4));
    ASSERT_EQ(body->mWorldShapes[0].size(), 4u);
    EXPECT_NEAR(body->mWorldShapes[0][0].X, 2.0f, 1e-5f);
    EXPECT_NEAR(body->mWorldShapes[0][0].Y, 3.0f, 1e-5f);
    EXPECT_NEAR(body->mBounds.Max.X - body->mBounds.Min.X, 2.0f, 1e-5f);
}

TEST_F(FloaterTest, AddImpulseReplacesTheMotion)
{
    std::unique_ptr<Floater> body = makeBody(Vector2(0, 0));
    for (size_t i = 0; i < 4; ++i) {
        body->mPointMasses->mParticles[i].mOldPosition -= Vector2(3, 0);  // moving +3 per step
    }
    body->addImpulse(Vector2(0, 0.5f));
    for (size_t i = 0; i < 4; ++i) {
        Ostra::Particle const& p = body->mPointMasses->mParticles[i];
        EXPECT_EQ(p.mPosition - p.mOldPosition, Vector2(0, 0.5f));
    }
}

TEST_F(FloaterTest, CollectiblesAndStarsDoNotCollide)
{
    std::unique_ptr<Floater> body = makeBody(Vector2(0, 0));
    for (int kind = 0; kind < Tarrow::kObjectKindCount; ++kind) {
        Tarrow::InteractiveObject other(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
        other.mType = kind;
        bool const expected = kind != Tarrow::KIND_COLLECTIBLE && kind != Tarrow::KIND_STAR;
        EXPECT_EQ(body->shouldCollideWithInteractiveObject(&other), expected) << kind;
    }
}

TEST_F(FloaterTest, BadSpringIndicesAreIgnored)
{
    PropertyList list;
    list.setValueForKey("InternalSpring0", "0 9 50 0.5");
    list.setValueForKey("InternalSpring1", "-1 2 50 0.5");
    std::unique_ptr<Floater> body = makeBody(Vector2(0, 0), list);
    body->mGravityScale = 0.0f;
    for (int i = 0; i < 10; ++i) {
        body->update(kStep);
    }
    EXPECT_NEAR(body->getWorldPosition().length(), 0.0f, 1e-4f);
}

class FloaterFluidTest : public FloaterTest {
protected:
    void SetUp() override
    {
        FloaterTest::SetUp();
        fluids = std::make_unique<Tarrow::Fluids>(8, Ostra::AABB(Vector2(-20, -20), Vector2(20, 20)));
    }
    void TearDown() override
    {
        fluids.reset();
        FloaterTest::TearDown();
    }

    Ostra::FluidParticle& particle(int slot) { return fluids->getParticlesForFluid(1)->mParticles[size_t(slot)]; }

    std::unique_ptr<Tarrow::Fluids> fluids;
};

TEST_F(FloaterFluidTest, ContactSeparatesAndWeighsTheNearerPointMore)
{
    std::unique_ptr<Floater> body = makeBody(Vector2(0, 0));
    // Just inside the bottom edge (point 3 (1, -1) to point 0 (-1, -1)), a
    // quarter of the way along from point 3, moving up into the body.
    int const slot = fluids->addParticle(1, 1.0f, Vector2(0.5f, -0.9f), Vector2(0.5f, -1.0f), 0.0f);
    ASSERT_GE(slot, 0);
    Vector2 const a0 = pointAt(*body, 3);
    Vector2 const b0 = pointAt(*body, 0);
    bool remove = true;
    body->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, slot}, 0, remove);
    EXPECT_FALSE(remove);
    // Under the body: the outward normal points down and counts fully.
    EXPECT_FLOAT_EQ(body->mSubmerged, 1.0f);
    // Distance 0.1 shared by mass: particle 1, edge 2.
    EXPECT_NEAR(particle(slot).mPosition.Y, -0.9f - 0.1f * 2.0f / 3.0f, 1e-5f);
    float const movedA = (pointAt(*body, 3) - a0).length();
    float const movedB = (pointAt(*body, 0) - b0).length();
    EXPECT_NEAR(movedA + movedB, 0.1f / 3.0f, 1e-5f);
    EXPECT_GT(movedA, movedB);
    EXPECT_GT(pointAt(*body, 3).Y, a0.Y);  // pushed up, into the body's side of the contact
    // The approaching particle is bounced back down.
    EXPECT_LT(particle(slot).mPosition.Y - particle(slot).mOldPosition.Y, 0.0f);
}

// The exchange at an approaching contact: jn = (1 + e) |vn| / (1/mp + 1/me)
// along the normal and jt = f vt / (1/mp + 1/me) against the sliding, given to
// the particle and taken, unweighted, from both ends of the edge.
TEST_F(FloaterFluidTest, ApproachingContactsExchangeElasticityAndFriction)
{
    struct Case {
        char const* elasticity;
        char const* friction;
        float jn;
        float jt;
    };
    // Moving (0.1, 0.1) a step into the bottom edge (normal (0, -1), tangent
    // (1, 0)); a particle of mass 1 against an edge of mass 2: 1/mp + 1/me = 1.5.
    Case const cases[] = {
        {nullptr, nullptr, 1.2f * 0.1f / 1.5f, 0.5f * 0.1f / 1.5f},  // defaults 0.2 and 0.5
        {"0", "0", 0.1f / 1.5f, 0.0f},
        {"1", "1", 0.2f / 1.5f, 0.1f / 1.5f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.elasticity ? c.elasticity : "defaults");
        PropertyList list;
        if (c.elasticity != nullptr) {
            list.setValueForKey("CollisionElasticityFluid", c.elasticity);
            list.setValueForKey("CollisionFrictionFluid", c.friction);
        }
        std::unique_ptr<Floater> body = makeBody(Vector2(0, 0), list);
        int const slot = fluids->addParticle(1, 1.0f, Vector2(0.5f, -0.9f), Vector2(0.4f, -1.0f), 0.0f);
        ASSERT_GE(slot, 0);
        size_t const ends[] = {3, 0};
        Vector2 const before[] = {body->mPointMasses->mParticles[3].mOldPosition,
                                  body->mPointMasses->mParticles[0].mOldPosition};
        bool remove = true;
        body->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, slot}, 0, remove);
        EXPECT_NEAR(particle(slot).mOldPosition.X, 0.4f + c.jt, 1e-5f);
        EXPECT_NEAR(particle(slot).mOldPosition.Y, -1.0f + c.jn, 1e-5f);
        for (size_t e = 0; e < 2; ++e) {
            size_t const i = ends[e];
            Vector2 const moved = body->mPointMasses->mParticles[i].mOldPosition - before[e];
            EXPECT_NEAR(moved.X, -c.jt, 1e-5f) << "point " << i;
            EXPECT_NEAR(moved.Y, -c.jn, 1e-5f) << "point " << i;
        }
        fluids->removeParticle(Tarrow::ParticleDescription{1, slot});
    }
}

// A partner without mass stays put and the other takes the whole separation
// plus a thousandth.
TEST_F(FloaterFluidTest, AMasslessPartnerLeavesTheWholeSeparationToTheOther)
{
    // Depth 0.1 at a quarter of the way from point 3 to point 0.
    std::unique_ptr<Floater> body = makeBody(Vector2(0, 0));
    int const still = fluids->addParticle(1, 0.0f, Vector2(0.5f, -0.9f), Vector2(0.5f, -0.9f), 0.0f);
    Vector2 const a0 = pointAt(*body, 3);
    Vector2 const b0 = pointAt(*body, 0);
    bool remove = true;
    body->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, still}, 0, remove);
    EXPECT_EQ(particle(still).mPosition, Vector2(0.5f, -0.9f));
    EXPECT_NEAR(pointAt(*body, 3).Y - a0.Y, 0.101f * 0.75f, 1e-5f);
    EXPECT_NEAR(pointAt(*body, 0).Y - b0.Y, 0.101f * 0.25f, 1e-5f);
    fluids->removeParticle(Tarrow::ParticleDescription{1, still});

    std::unique_ptr<Floater> pinned = makeBody(Vector2(0, 0));
    pinned->mPointMasses->mParticles[3].mMass = 0.0f;
    int const moving = fluids->addParticle(1, 1.0f, Vector2(0.5f, -0.9f), Vector2(0.5f, -0.9f), 0.0f);
    Vector2 const c0 = pointAt(*pinned, 0);
    pinned->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, moving}, 0, remove);
    EXPECT_NEAR(particle(moving).mPosition.Y, -1.001f, 1e-5f);
    EXPECT_EQ(pointAt(*pinned, 0), c0);  // one massless end makes the whole edge immovable
}

TEST_F(FloaterFluidTest, SideContactCountsAThirdAndTouchedBodiesIgnoreFluid)
{
    std::unique_ptr<Floater> body = makeBody(Vector2(0, 0));
    int const slot = fluids->addParticle(1, 1.0f, Vector2(-0.95f, 0.0f), 0.0f);
    bool remove = true;
    body->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, slot}, 0, remove);
    EXPECT_FLOAT_EQ(body->mSubmerged, 0.33f);

    body->mTouched = true;
    Vector2 const before = particle(slot).mPosition;
    body->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, slot}, 0, remove);
    EXPECT_FALSE(remove);
    EXPECT_EQ(particle(slot).mPosition, before);
    EXPECT_FLOAT_EQ(body->mSubmerged, 0.33f);
}

TEST_F(FloaterFluidTest, MasslessPartnersAndStaleHandlesAreSafe)
{
    std::unique_ptr<Floater> body = makeBody(Vector2(0, 0));
    for (size_t i = 0; i < 4; ++i) {
        body->mPointMasses->mParticles[i].mMass = 0.0f;
    }
    int const slot = fluids->addParticle(1, 0.0f, Vector2(0.0f, -0.9f), Vector2(0.0f, -1.0f), 0.0f);
    bool remove = true;
    body->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, slot}, 0, remove);
    EXPECT_TRUE(std::isfinite(particle(slot).mOldPosition.X));
    EXPECT_TRUE(std::isfinite(particle(slot).mOldPosition.Y));
    // A removed particle, a bad slot, a bad shape.
    fluids->removeParticle(Tarrow::ParticleDescription{1, slot});
    body->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, slot}, 0, remove);
    body->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, 99}, 0, remove);
    body->particleHasCollided(fluids.get(), Tarrow::ParticleDescription{1, 0}, 5, remove);
    body->particleHasCollided(nullptr, Tarrow::ParticleDescription{1, 0}, 0, remove);
}

class FloaterFileTest : public ObjectTest::ContentFixture {};

TEST_F(FloaterFileTest, ReadsTheMeshAndDrawsItDeformed)
{
    writeDefinition("/O/body.hs",
                    "<Shapes><Shape><Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/><Point pos=\"1 1\"/>"
                    "<Point pos=\"1 -1\"/></Shape></Shapes>"
                    "<UVs><UV pos=\"0 1\"/><UV pos=\"0 0\"/><UV pos=\"1 0\"/><UV pos=\"1 1\"/></UVs>"
                    "<VertIndices><Vert index=\"0\"/><Vert index=\"1\"/><Vert index=\"2\"/>"
                    "<Vert index=\"0\"/><Vert index=\"2\"/><Vert index=\"7\"/>"
                    "<Vert index=\"-1\"/><Vert index=\"0\"/><Vert index=\"1\"/></VertIndices>"
                    "<Sprites><Sprite filename=\"/O/sprite.xml\" pos=\"0 0\" angle=\"0\" gridSize=\"2 2\"/></Sprites>");
    Floater body(Vector2(0, 0), 0.0f, Vector2(1, 1));
    ObjectTest::LoadRecord record;
    body.init("/O/body.hs", PropertyList(), record.callback());
    ASSERT_EQ(record.calls.size(), 1u);
    ASSERT_TRUE(record.calls[0].loaded);
    ASSERT_EQ(body.mMeshUVs.size(), 4u);
    EXPECT_EQ(body.mMeshUVs[0], Vector2(0, 1));
    ASSERT_EQ(body.mMeshIndices.size(), 9u);
    EXPECT_EQ(body.mMeshPositions.size(), 9u);
    EXPECT_EQ(body.mMeshTexCoords.size(), 9u);
    ASSERT_NE(body.mPointMasses, nullptr);
    EXPECT_EQ(body.mSprings.size(), 4u);

    body.mForegroundSprites[0].sprite->playAnimation("IDLE");
    Ostra::SpriteBatch batch;
    batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    body.draw(&batch, Tarrow::InteractiveObject::DRAW_LAYER_BACK, false, 0.1f);
    EXPECT_TRUE(batch.getLayers().empty());  // draw does nothing: the body is in the background pass
    body.drawBackground(&batch, Tarrow::InteractiveObject::DRAW_LAYER_BACK, false, 0.1f);
    batch.flush();
    // Mesh positions follow the points; an index past the outline (a negative
    // one wraps round past it) sits at the node, and the triangles after it keep their points.
    EXPECT_EQ(body.mMeshPositions[1], body.mPointMasses->mParticles[1].mPosition);
    EXPECT_EQ(body.mMeshPositions[5], body.getWorldPosition());
    EXPECT_EQ(body.mMeshPositions[6], body.getWorldPosition());
    EXPECT_EQ(body.mMeshPositions[8], body.mPointMasses->mParticles[1].mPosition);
    // Texture coordinates are the UVs inside the frame's rectangle ("a.png": 0 0 16 8 of 64 x 32).
    EXPECT_NEAR(body.mMeshTexCoords[1].X, 0.0f, 1e-5f);
    EXPECT_NEAR(body.mMeshTexCoords[2].X, 16.0f / 64.0f, 1e-5f);
}

}  // namespace

namespace {

// The sample definitions of the soft body, the balloon and the ray load completely.
TEST(SoftBodyAndRaySamples, ShippedDefinitionsLoad)
{
    int const severity = Ostra::Logger::mMinimalSeverityToLog;
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
    Ostra::ValueTweaker::resetForTests();
    Ostra::FileManager::resetForTests();
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 1);
    Ostra::TextureManager::resetForTests();
    ObjectTest::LoadRecord record;

    Floater floater(Vector2(0, 0), 0.0f, Vector2(1, 1));
    floater.init("/Tarrow/Objects/floater.hs", PropertyList(), record.callback());
    Tarrow::WaterBalloon balloon(Vector2(0, 0), 0.0f, Vector2(1, 1));
    balloon.init("/Tarrow/Objects/water_balloon.hs", PropertyList(), record.callback());
    Tarrow::TemperatureRay ray(Vector2(0, 0), 0.0f, Vector2(1, 1), nullptr);
    ray.init("/Tarrow/Objects/temperature_ray.hs", PropertyList(), record.callback());
    ASSERT_EQ(record.calls.size(), 3u);
    for (auto const& call : record.calls) {
        EXPECT_TRUE(call.loaded);
    }
    EXPECT_EQ(floater.mPointMasses->mLiveCount, 8);
    EXPECT_EQ(floater.mSprings.size(), 10u);
    EXPECT_EQ(floater.mMeshIndices.size(), 18u);
    EXPECT_NE(balloon.mString, nullptr);
    EXPECT_NEAR(balloon.getLocalScale().X, 2.35f, 1e-5f);
    EXPECT_EQ(int(ray.mTemperatureType), Tarrow::TemperatureRay::TT_HOT);
    EXPECT_EQ(ray.mRayStartOffset, Vector2(0, 1.2f));
    // A free balloon at rest does not pop itself on its first steps.
    for (int i = 0; i < 10; ++i) {
        balloon.update(1.0f / 60.0f);
        floater.update(1.0f / 60.0f);
    }
    EXPECT_FALSE(balloon.mDead);

    Ostra::FileManager::resetForTests();
    Ostra::TextureManager::resetForTests();
    Ostra::ValueTweaker::resetForTests();
    Ostra::Logger::mMinimalSeverityToLog = severity;
}

}  // namespace
