// The earlier game's floater: buoyancy gathered from fluid contacts, the
// contact impulse with fluid particles, which objects it meets, hostile
// springs and masses, and the world's floater collisions: against the
// terrain of a real level (it lands on the floor and stays), off the level's
// side, against objects (bombs armed, balloons popped) and against another
// floater with a pinned edge.
#include "earlier_game/objects/KesselFloater.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselSwitch.h"
#include "earlier_game/objects/KesselWaterBalloon.h"
#include "earlier_game/world/KesselFluids.h"
#include "earlier_game/world/KesselWorld.h"

#include "KesselManagersFixture.h"
#include "KesselVesselTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using Kessel::Floater;
using Kessel::InteractiveObject;
using Kessel::ParticleDescription;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

float const kStep = 1.0f / 60.0f;

// Clockwise (y up) square of half side h about the origin: edge 3 is the bottom.
std::vector<Vector2> square(float h)
{
    return {Vector2(-h, -h), Vector2(-h, h), Vector2(h, h), Vector2(h, -h)};
}

// A plain object, constructible like the kinds.
struct Plain : InteractiveObject {
    Plain(Vector2 at, float angle, Vector2 scale) : InteractiveObject(at, angle, scale, true, false) {}
};

// An object of kind T at `at` whose shape 0 is `outline`, set up as if loaded.
template <class T>
std::unique_ptr<T> body(Vector2 at, std::vector<Vector2> const& outline, PropertyList const& list = PropertyList())
{
    auto object = std::make_unique<T>(at, 0.0f, Vector2(1, 1));
    object->mLocalShapes = {outline};
    object->setProperties(list);
    object->_updateGlobalShape(true);
    object->_initFinished();
    return object;
}

class KesselFloaterTest : public KesselTest::ManagersFixture {
protected:
    void SetUp() override
    {
        ManagersFixture::SetUp();
        fluids = std::make_unique<Kessel::Fluids>(64, Ostra::AABB(Vector2(-32, -32), Vector2(32, 32)));
    }
    void TearDown() override
    {
        fluids.reset();
        ManagersFixture::TearDown();
    }
    ParticleDescription add(Vector2 at, Vector2 motion = Vector2(0, 0), float mass = 1.0f)
    {
        int const index = fluids->addParticle(FT_WATER, mass, at, at - motion, 0.0f, 0.0f);
        return fluids->handle(FT_WATER, index);
    }
    Ostra::FluidParticle& particle(ParticleDescription const& pd)
    {
        return fluids->getParticlesForFluid(pd.fluid)->mParticles[size_t(pd.index)];
    }
    void touch(Floater& floater, ParticleDescription const& pd)
    {
        bool remove = true;
        floater.particleHasCollided(fluids.get(), pd, 0, remove);
        EXPECT_FALSE(remove);
    }

    std::unique_ptr<Kessel::Fluids> fluids;
};

TEST_F(KesselFloaterTest, ContactFromBelowGathersSubmersionAndLiftsPastTheThreshold)
{
    auto floater = body<Floater>(Vector2(0, 0), square(1.0f));
    ASSERT_EQ(floater->bodyPointCount(), 4u);
    touch(*floater, add(Vector2(-0.5f, -0.9f)));
    touch(*floater, add(Vector2(0.5f, -0.9f)));
    EXPECT_NEAR(floater->mSubmersion, 2.0f, 1e-5f);
    touch(*floater, add(Vector2(-0.9f, 0.5f)));  // from the side: a third
    EXPECT_NEAR(floater->mSubmersion, 2.0f + Floater::kSideContact, 1e-5f);

    // Past 1.3 the body rises against gravity; at 1.3 it falls.
    struct Case {
        float submersion;
        bool rises;
    };
    for (Case const c : {Case{2.0f, true}, Case{1.3f, false}}) {
        SCOPED_TRACE(c.submersion);
        auto fresh = body<Floater>(Vector2(0, 0), square(1.0f));
        fresh->mSubmersion = c.submersion;
        fresh->update(kStep);
        EXPECT_EQ(fresh->mSubmersion, 0.0f);
        for (size_t i = 0; i < 4; ++i) {
            Ostra::Particle const& p = fresh->mPoints->mParticles[i];
            EXPECT_EQ(p.mPosition.Y > p.mOldPosition.Y, c.rises);
        }
    }
}

TEST_F(KesselFloaterTest, FluidContactSeparatesByMassAndBouncesOnlyWhenApproaching)
{
    struct Case {
        char const* what;
        float mass;
        Vector2 motion;  // the particle's motion per step
        float particleShare;
        float edgeShare;
        bool impulse;
    };
    float const depth = 0.1f;
    Case const cases[] = {
        {"massless particle: the edge takes it all", 0.0f, Vector2(0, 0.3f), 0.0f, depth + 0.001f, false},
        {"approaching particle of mass 1 against an edge of 2", 1.0f, Vector2(0, 0.3f), depth * 2 / 3,
         depth * 1 / 3, true},
        {"separating particle: no impulse", 1.0f, Vector2(0, -0.3f), depth * 2 / 3, depth * 1 / 3, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto floater = body<Floater>(Vector2(0, 0), square(1.0f));
        Vector2 const at(0.0f, -1.0f + depth);
        ParticleDescription const pd = add(at, c.motion, c.mass);
        Vector2 const oldBefore = particle(pd).mOldPosition;
        touch(*floater, pd);
        Ostra::FluidParticle const& p = particle(pd);
        EXPECT_NEAR(p.mPosition.Y, at.Y - c.particleShare, 1e-5f);
        // The bottom edge (points 3 and 0) moves up by the edge's share, half at each end.
        EXPECT_NEAR(floater->mPoints->mParticles[3].mPosition.Y, -1.0f + c.edgeShare * 0.5f, 1e-5f);
        EXPECT_NEAR(floater->mPoints->mParticles[0].mPosition.Y, -1.0f + c.edgeShare * 0.5f, 1e-5f);
        EXPECT_EQ(p.mOldPosition.Y != oldBefore.Y, c.impulse);
    }
}

// A particle sliding into the bottom edge: after the separation (two thirds to
// the particle of mass 1, a third to the edge of mass 2) the impulse over the
// summed inverse masses 1.5 takes the normal approach back by 1 + elasticity
// and the slide along the edge by the fluid friction.
TEST_F(KesselFloaterTest, FrictionSlowsTheSlideAlongTheEdge)
{
    struct Case {
        float friction;
        float elasticity;
        Vector2 particleMotion;  // per step, afterwards
        Vector2 edgeMotion;
    };
    // Separated: particle motion (0.3, 0.7 / 3), edge points (0, 0.05 / 3); approach vn = -0.65 / 3.
    Case const cases[] = {
        {0.5f, 0.2f, Vector2(0.2f, 0.7f / 3 - 1.2f * 0.65f / 4.5f), Vector2(0.1f, 0.05f / 3 + 1.2f * 0.65f / 4.5f)},
        {0.0f, 0.2f, Vector2(0.3f, 0.7f / 3 - 1.2f * 0.65f / 4.5f), Vector2(0.0f, 0.05f / 3 + 1.2f * 0.65f / 4.5f)},
        {0.5f, 0.0f, Vector2(0.2f, 0.7f / 3 - 0.65f / 4.5f), Vector2(0.1f, 0.05f / 3 + 0.65f / 4.5f)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "friction " << c.friction << ", elasticity " << c.elasticity);
        PropertyList list;
        list.setValueForKey("CollisionFrictionFluid", Ostra::Property(c.friction));
        list.setValueForKey("CollisionElasticityFluid", Ostra::Property(c.elasticity));
        auto floater = body<Floater>(Vector2(0, 0), square(1.0f), list);
        ParticleDescription const pd = add(Vector2(0.0f, -0.9f), Vector2(0.3f, 0.3f));
        touch(*floater, pd);
        Ostra::FluidParticle const& p = particle(pd);
        EXPECT_NEAR(p.mPosition.X - p.mOldPosition.X, c.particleMotion.X, 1e-4f);
        EXPECT_NEAR(p.mPosition.Y - p.mOldPosition.Y, c.particleMotion.Y, 1e-4f);
        for (size_t i : {size_t(0), size_t(3)}) {
            Ostra::Particle const& q = floater->mPoints->mParticles[i];
            EXPECT_NEAR(q.mPosition.X - q.mOldPosition.X, c.edgeMotion.X, 1e-4f);
            EXPECT_NEAR(q.mPosition.Y - q.mOldPosition.Y, c.edgeMotion.Y, 1e-4f);
        }
    }
}

TEST_F(KesselFloaterTest, MeetsObjectsButNotCollectiblesNorRestingBobbers)
{
    auto floater = body<Floater>(Vector2(0, 0), square(1.0f));
    InteractiveObject plain(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    InteractiveObject collectible(Vector2(0, 0), 0.0f, Vector2(1, 1), true, false);
    collectible.mObjectType = Kessel::OT_COLLECTIBLE;
    Kessel::StarSeed bobber(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_TRUE(floater->shouldCollideWithInteractiveObject(&plain));
    EXPECT_FALSE(floater->shouldCollideWithInteractiveObject(&collectible));
    EXPECT_FALSE(floater->shouldCollideWithInteractiveObject(&bobber));
    EXPECT_FALSE(floater->shouldCollideWithInteractiveObject(nullptr));
    bobber.mStarType = Kessel::StarSeed::STAR_TELEPORT;
    bobber.mWaypoints = {{Vector2(0, 0), 1.0f, 0.0f, 0, false, false}, {Vector2(9, 0), 1.0f, 2.0f, 0, false, false}};
    bobber.mWaypointIndex = 0;
    EXPECT_FALSE(floater->shouldCollideWithInteractiveObject(&bobber));  // resting
    bobber.mWaypointIndex = 1;
    EXPECT_TRUE(floater->shouldCollideWithInteractiveObject(&bobber));  // on a move leg
    bobber.mWaypointIndex = 5;
    EXPECT_FALSE(floater->shouldCollideWithInteractiveObject(&bobber));  // no such leg
}

TEST_F(KesselFloaterTest, HostileSpringsAndMassesAreRefused)
{
    PropertyList list;
    list.setValueForKey("InternalSpring0", Ostra::Property("0 2 500 1"));
    list.setValueForKey("InternalSpring1", Ostra::Property("1 9 500 1"));  // no point 9
    list.setValueForKey("InternalSpring2", Ostra::Property("-4 1 500 1"));
    list.setValueForKey("InternalSpring3", Ostra::Property("what"));
    list.setValueForKey("PointMass", Ostra::Property(0.0f));
    auto floater = body<Floater>(Vector2(0, 0), square(1.0f), list);
    EXPECT_EQ(floater->mSprings.size(), 1u + 4u);  // the good one and four edges
    EXPECT_FLOAT_EQ(floater->mPoints->mParticles[0].mMass, 1.0f);
    for (int i = 0; i < 30; ++i) {
        floater->update(kStep);
    }
    EXPECT_TRUE(std::isfinite(floater->getWorldPosition().Y));

    // Fewer than three points: no body, the plain object's behaviour.
    auto flat = body<Floater>(Vector2(0, 0), {Vector2(0, 0), Vector2(1, 0)});
    EXPECT_EQ(flat->bodyPointCount(), 0u);
    flat->update(kStep);
}

TEST_F(KesselFloaterTest, OutlineOffItsOriginDoesNotRunAway)
{
    std::vector<Vector2> outline = square(1.0f);
    for (Vector2& p : outline) {
        p += Vector2(3.0f, 0.0f);
    }
    auto floater = body<Floater>(Vector2(0, 0), outline);
    floater->mGravityScale = 0.0f;
    Vector2 const start = floater->getWorldPosition();
    EXPECT_NEAR(start.X, 3.0f, 1e-4f);  // the node sits on the outline's mean
    for (int i = 0; i < 120; ++i) {
        floater->update(kStep);
    }
    EXPECT_NEAR((floater->getWorldPosition() - start).length(), 0.0f, 1e-3f);
}

// The object's pose follows its points: the centre is their mean and the
// angle the mean of each point's turn, a turn past half a circle counted on
// the first point's side; a teleport puts the points back on the outline and
// stops them.
TEST_F(KesselFloaterTest, ThePoseFollowsThePointsAndATeleportStopsThem)
{
    struct Case {
        char const* what;
        float first;   // turn of points 0 and 1
        float second;  // turn of points 2 and 3
        float angle;
    };
    Case const cases[] = {
        {"a plain turn", 0.5f, 0.5f, 0.5f},
        {"a turn the other way", -1.0f, -1.0f, -1.0f},
        {"straddling half a circle", 3.1f, 3.2f, 3.15f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto floater = body<Floater>(Vector2(0, 0), square(1.0f));
        std::vector<Ostra::Particle>& points = floater->mPoints->mParticles;
        for (size_t i = 0; i < 4; ++i) {
            float const turn = i < 2 ? c.first : c.second;
            Vector2 const p = points[i].mPosition;
            Vector2 const q(p.X * std::cos(turn) - p.Y * std::sin(turn), p.X * std::sin(turn) + p.Y * std::cos(turn));
            points[i].mPosition = q + Vector2(2, 1);
            points[i].mOldPosition = points[i].mPosition;
        }
        floater->_updateGlobalShape(false);
        EXPECT_NEAR(floater->getLocalAngle(), c.angle, 0.05f);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(floater->mWorldShapes[0][i], points[i].mPosition);
        }
        if (c.first == c.second) {
            EXPECT_NEAR(floater->getLocalPosition().X, 2.0f, 1e-4f);
            EXPECT_NEAR(floater->getLocalPosition().Y, 1.0f, 1e-4f);
        }

        points[0].mOldPosition = points[0].mPosition - Vector2(0.5f, 0.0f);  // moving
        floater->_updateGlobalShape(true);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR((points[i].mPosition - floater->mWorldShapes[0][i]).length(), 0.0f, 1e-5f);
            EXPECT_EQ(points[i].mOldPosition, points[i].mPosition) << "stopped";
        }
    }
}

// Shapes after the first have no points of their own: they ride with the pose
// the points give, and a particle meeting one finds an edge that holds still.
TEST_F(KesselFloaterTest, FurtherShapesRideWithThePoseAndTheirEdgesHoldStill)
{
    auto floater = std::make_unique<Floater>(Vector2(0, 0), 0.0f, Vector2(1, 1));
    std::vector<Vector2> const fin = {Vector2(2, -0.5f), Vector2(2, 0.5f), Vector2(3, 0.5f), Vector2(3, -0.5f)};
    floater->mLocalShapes = {square(1.0f), fin};
    floater->setProperties(PropertyList());
    floater->_updateGlobalShape(true);
    floater->_initFinished();
    std::vector<Ostra::Particle>& points = floater->mPoints->mParticles;
    for (size_t i = 0; i < 4; ++i) {
        points[i].mPosition += Vector2(5, 1);
        points[i].mOldPosition = points[i].mPosition;
    }
    floater->_updateGlobalShape(false);
    ASSERT_EQ(floater->mWorldShapes.size(), 2u);
    for (size_t i = 0; i < fin.size(); ++i) {
        EXPECT_NEAR(floater->mWorldShapes[1][i].X, fin[i].X + 5.0f, 1e-4f) << i;
        EXPECT_NEAR(floater->mWorldShapes[1][i].Y, fin[i].Y + 1.0f, 1e-4f) << i;
    }
    EXPECT_NEAR(floater->mAABB.Max.X, 8.0f, 1e-4f);

    std::vector<Vector2> before;
    for (size_t i = 0; i < 4; ++i) {
        before.push_back(points[i].mPosition);
    }
    ParticleDescription const pd = add(Vector2(7.9f, 1.0f));
    bool remove = true;
    floater->particleHasCollided(fluids.get(), pd, 1, remove);
    EXPECT_FALSE(remove);
    EXPECT_GT(particle(pd).mPosition.X, 8.0f) << "out through the fin's nearest edge";
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i].mPosition, before[i]) << i;
    }
}

// A corner pulled out is drawn back by the edge springs alone, or by the
// shape matching alone; with neither it stays where it was put.
TEST_F(KesselFloaterTest, EdgeSpringsAndShapeMatchingEachPullAStretchedCornerBack)
{
    struct Case {
        char const* what;
        float edgeK;
        float matchK;
        bool pulledBack;
    };
    Case const cases[] = {
        {"edge springs", 1000.0f, 0.0f, true},
        {"shape matching", 0.0f, 1000.0f, true},
        {"neither", 0.0f, 0.0f, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyList list;
        list.setValueForKey("EdgeSpringK", Ostra::Property(c.edgeK));
        list.setValueForKey("ShapeMatchingK", Ostra::Property(c.matchK));
        list.setValueForKey("EdgeSpringDamping", Ostra::Property(0.0f));
        list.setValueForKey("ShapeMatchingDamping", Ostra::Property(0.0f));
        list.setValueForKey("GravityScale", Ostra::Property(0.0f));
        auto floater = body<Floater>(Vector2(0, 0), square(1.0f), list);
        Ostra::Particle& corner = floater->mPoints->mParticles[0];
        Vector2 const out(-1.3f, -1.3f);  // from (-1, -1), along its diagonal
        corner.mPosition = out;
        corner.mOldPosition = out;
        floater->update(kStep);
        float const moved = (corner.mPosition - out).length();
        if (c.pulledBack) {
            EXPECT_GT(moved, 1e-3f);
            EXPECT_LT(corner.mPosition.length(), out.length()) << "towards the body";
        } else {
            EXPECT_LT(moved, 1e-6f);
        }
    }
}

class KesselFloaterWorldTest : public KesselFloaterTest {
protected:
    // A 30 x 30 level with a rock floor from row 24 and the shipped raft at cell 15,10.
    Floater* raftLevel()
    {
        level = KesselVesselTest::loadLevel(levelDir, 30, 30, KesselVesselTest::levelWithFloor(30, 30, 24, MT_ROCK),
                                            {{"raft", "floater", "/Objects/floater.hs", "15,10", {}}});
        return dynamic_cast<Floater*>(level->findObject("raft"));
    }

    OstraTest::TempDir levelDir;
    std::unique_ptr<Kessel::World> level;
};

// The shipped raft dropped in a real level falls onto the rock floor, stays on
// it and settles; pushed off the level's side it is gone.
TEST_F(KesselFloaterWorldTest, RaftLandsOnTheFloorAndStaysThere)
{
    Floater* raft = raftLevel();
    ASSERT_NE(raft, nullptr);
    ASSERT_TRUE(raft->isLoaded());
    ASSERT_EQ(raft->bodyPointCount(), 8u);
    float const floorTop = level->mGrid->getCellPos(Kessel::GridCell(15, 24)).Y + level->mGrid->cellHeightAbs * 0.5f;
    float lowest = 1e9f;
    float highest = -1e9f;
    for (int i = 0; i < 400; ++i) {
        raft->update(kStep);
        level->updateFloaterCollisions();
        if (i >= 340) {
            lowest = std::min(lowest, raft->getWorldPosition().Y);
            highest = std::max(highest, raft->getWorldPosition().Y);
        }
    }
    EXPECT_FALSE(raft->mDead);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_GT(raft->mPoints->mParticles[i].mPosition.Y, floorTop - 0.3f) << "point " << i;
    }
    EXPECT_LT(raft->mAABB.Min.Y, floorTop + 0.5f);  // it did come down
    EXPECT_LT(highest - lowest, 0.15f);              // and rests there
    EXPECT_NEAR(raft->getWorldAngle(), 0.0f, 0.05f);

    for (size_t i = 0; i < 8; ++i) {
        raft->mPoints->mParticles[i].mPosition.X += 500.0f;
        raft->mPoints->mParticles[i].mOldPosition.X += 500.0f;
    }
    raft->_updateGlobalShape(false);
    level->updateFloaterCollisions();
    EXPECT_TRUE(raft->mDead);
}

// A body whose springs blew it up (content too stiff for its masses) is removed, not kept as NaN.
TEST_F(KesselFloaterWorldTest, BlownUpFloaterIsRemoved)
{
    Floater* raft = raftLevel();
    ASSERT_NE(raft, nullptr);
    raft->mPoints->mParticles[2].mPosition = Vector2(std::nanf(""), 0.0f);
    raft->_updateGlobalShape(false);
    level->updateFloaterCollisions();
    EXPECT_TRUE(raft->mDead);
}

TEST_F(KesselFloaterWorldTest, PointsInsideAnObjectGoOntoItsOutlineAndArmABomb)
{
    Kessel::World world(0.8f, 90);
    // The floater's lower half overlaps the top of a bomb-shaped box.
    auto floater = body<Floater>(Vector2(0, 1.2f), square(0.5f));
    auto bomb = body<Kessel::Bomb>(Vector2(0, 0), square(1.0f));
    ASSERT_EQ(bomb->mBombState, Kessel::Bomb::BOMB_STATE_IDLE);
    world._handleFloaterVsObjectCollision(floater.get(), bomb.get());
    EXPECT_EQ(bomb->mBombState, Kessel::Bomb::BOMB_STATE_ARMED);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GE(floater->mPoints->mParticles[i].mPosition.Y, 1.0f - 1e-4f) << "point " << i;
        EXPECT_LE(std::fabs(floater->mPoints->mParticles[i].mPosition.X), 0.5f + 1e-4f) << "point " << i;
    }
}

TEST_F(KesselFloaterWorldTest, FloaterPressesAMomentarySwitchButNotAFlipSwitch)
{
    Kessel::World world(0.8f, 90);
    for (int type : {Kessel::Switch::SWITCH_MOMENTARY, Kessel::Switch::SWITCH_FLIP}) {
        SCOPED_TRACE(type);
        PropertyList list;
        list.setValueForKey("SwitchType", Ostra::Property(type == Kessel::Switch::SWITCH_FLIP ? "flip" : "momentary"));
        auto plate = body<Kessel::Switch>(Vector2(0, 0), square(1.0f), list);
        ASSERT_EQ(plate->mSwitchType, type);
        auto floater = body<Floater>(Vector2(0, 1.2f), square(0.5f));
        world._handleFloaterVsObjectCollision(floater.get(), plate.get());
        EXPECT_EQ(plate->mSwitchOn, type == Kessel::Switch::SWITCH_MOMENTARY);
    }
}

// A balloon that falls onto coal pops (reason 7) without being stopped by it.
TEST_F(KesselFloaterWorldTest, BalloonLandingOnCoalPops)
{
    OstraTest::TempDir dir;
    auto world = KesselVesselTest::loadLevel(dir, 30, 30, KesselVesselTest::levelWithFloor(30, 30, 22, MT_COAL),
                                             {{"balloon", "waterballoon", "/Objects/balloon.hs", "15,12", {}}});
    auto* balloon = dynamic_cast<Kessel::WaterBalloon*>(world->findObject("balloon"));
    ASSERT_NE(balloon, nullptr);
    std::vector<int> reasons;
    struct Listener {
        std::vector<int>* reasons;
        void on(void* data) { reasons->push_back(static_cast<Kessel::WaterBalloonReport*>(data)->reason); }
    } listener{&reasons};
    balloon->mCallback = Ostra::makeCallback(&listener, &Listener::on);
    for (int i = 0; i < 300 && !balloon->mDead; ++i) {
        balloon->update(kStep);
        world->updateFloaterCollisions();
    }
    EXPECT_EQ(reasons, std::vector<int>{Kessel::WaterBalloon::BALLOON_POP_OBJECT});
}

TEST_F(KesselFloaterWorldTest, BalloonMeetingAnObjectThatPopsBalloonsPopsAndNothingElseMoves)
{
    Kessel::World world(0.8f, 90);
    auto balloon = body<Kessel::WaterBalloon>(Vector2(0, 1.2f), square(0.5f));
    std::vector<int> reasons;
    struct Listener {
        std::vector<int>* reasons;
        void on(void* data) { reasons->push_back(static_cast<Kessel::WaterBalloonReport*>(data)->reason); }
    } listener{&reasons};
    balloon->mCallback = Ostra::makeCallback(&listener, &Listener::on);
    auto spike = body<Plain>(Vector2(0, 0), square(1.0f));
    spike->mPopsBalloons = true;
    std::vector<Vector2> before;
    for (size_t i = 0; i < balloon->bodyPointCount(); ++i) {
        before.push_back(balloon->mPoints->mParticles[i].mPosition);
    }
    world._handleFloaterVsObjectCollision(balloon.get(), spike.get());
    EXPECT_EQ(reasons, std::vector<int>{Kessel::WaterBalloon::BALLOON_POP_FLOATER_COLLISION});
    EXPECT_TRUE(balloon->mDead);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(balloon->mPoints->mParticles[i].mPosition, before[i]);
    }
}

TEST_F(KesselFloaterWorldTest, PinnedEdgeStaysAndTheOtherFloaterTakesTheWholeSeparation)
{
    Kessel::World world(0.8f, 90);
    auto a = body<Floater>(Vector2(0, 1.4f), square(0.5f));
    auto b = body<Floater>(Vector2(0, 0), square(1.0f));
    std::vector<Vector2> pinned;
    for (size_t i = 0; i < 4; ++i) {
        b->mPoints->mParticles[i].mMass = 0.0f;
        pinned.push_back(b->mPoints->mParticles[i].mPosition);
    }
    // a's bottom points (0 and 3) lie 0.1 inside b's top edge.
    world._handleFloaterVsFloaterCollision(a.get(), b.get());
    EXPECT_NEAR(a->mPoints->mParticles[0].mPosition.Y, 1.0f + 0.001f, 1e-4f);
    EXPECT_NEAR(a->mPoints->mParticles[3].mPosition.Y, 1.0f + 0.001f, 1e-4f);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(b->mPoints->mParticles[i].mPosition, pinned[i]);
    }
}

TEST_F(KesselFloaterWorldTest, AnApproachingFloaterBouncesWhileOneMovingAwayIsOnlySeparated)
{
    struct Case {
        float motionY;  // of a's bottom points, along the normal of b's top edge
        bool impulse;
    };
    // Just above the 1e-4 threshold the pair counts as separating: no impulse.
    Case const cases[] = {{0.0002f, false}, {0.05f, false}, {0.0f, true}, {-0.01f, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.motionY);
        Kessel::World world(0.8f, 90);
        auto a = body<Floater>(Vector2(0, 1.4f), square(0.5f));
        auto b = body<Floater>(Vector2(0, 0), square(1.0f));
        for (size_t i = 0; i < 4; ++i) {
            b->mPoints->mParticles[i].mMass = 0.0f;
        }
        for (size_t i : {size_t(0), size_t(3)}) {
            Ostra::Particle& q = a->mPoints->mParticles[i];
            q.mOldPosition = q.mPosition - Vector2(0.0f, c.motionY);
        }
        Ostra::Particle const& p = a->mPoints->mParticles[0];
        float const mass = p.mMass;
        ASSERT_GT(mass, 0.0f);
        float const oldY = p.mOldPosition.Y;
        world._handleFloaterVsFloaterCollision(a.get(), b.get());
        EXPECT_NEAR(p.mPosition.Y, 1.0f + 0.001f, 1e-4f);  // separated either way
        // The impulse works on the motion through the previous position.
        float const impulse = c.impulse ? -(1.0f + a->mElasticityWorld) * c.motionY * mass : 0.0f;
        EXPECT_NEAR(p.mOldPosition.Y, oldY - impulse, 1e-5f);
        EXPECT_NEAR(p.mOldPosition.X, p.mPosition.X, 1e-5f);  // no sideways motion, no friction
    }
}

}  // namespace
