// The earlier game's water balloon: filling and its size, contamination,
// steam lift, the lattice release when popped, lava, taps on a free and a
// hanging balloon, the stretch pop, a spout feeding it until it is full,
// hostile indices and capacities, and a real level hanging a balloon on a
// spout by name.
#include "earlier_game/objects/KesselWaterBalloon.h"

#include "earlier_game/objects/KesselFluidConverter.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/world/KesselFluids.h"
#include "earlier_game/world/KesselWorld.h"

#include "KesselManagersFixture.h"
#include "KesselVesselTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using Kessel::WaterBalloon;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

float const kStep = 1.0f / 60.0f;

// What the balloon reported, in order.
struct Reports {
    std::vector<int> reasons;
    std::vector<size_t> counts;  // particles in each report
    std::vector<int> fluids;
    void on(void* data)
    {
        auto* report = static_cast<Kessel::WaterBalloonReport*>(data);
        reasons.push_back(report->reason);
        counts.push_back(report->particles.size());
        fluids.push_back(report->fluid);
    }
};

// A round balloon of twelve points (clockwise, the top is point 9), set up as if loaded.
std::vector<Vector2> ring()
{
    std::vector<Vector2> points;
    for (int k = 0; k < 12; ++k) {
        float const a = -2.0f * 3.14159265f * float(k) / 12.0f;
        points.push_back(Vector2(std::cos(a), std::sin(a)));
    }
    return points;
}

class KesselBalloonTest : public KesselTest::ManagersFixture {
protected:
    void SetUp() override
    {
        ManagersFixture::SetUp();
        fluids = std::make_unique<Kessel::Fluids>(256, Ostra::AABB(Vector2(-64, -64), Vector2(64, 64)));
    }
    void TearDown() override
    {
        fluids.reset();
        ManagersFixture::TearDown();
    }
    std::unique_ptr<WaterBalloon> make(PropertyList const& list = PropertyList())
    {
        auto balloon = std::make_unique<WaterBalloon>(Vector2(0, 0), 0.0f, Vector2(1, 1));
        balloon->mLocalShapes = {ring()};
        balloon->setProperties(list);
        balloon->_updateGlobalShape(true);
        balloon->_initFinished();
        balloon->mCallback = Ostra::makeCallback(&reports, &Reports::on);
        return balloon;
    }
    std::unique_ptr<Kessel::Spout> spout(int perSecond)
    {
        auto s = std::make_unique<Kessel::Spout>(Vector2(0, 3), -1.5707963f, Vector2(1, 1), fluids.get(),
                                                 Kessel::Spout::SPOUT_OPEN);
        PropertyList list;
        list.setValueForKey("FluidType", Ostra::Property("water"));
        list.setValueForKey("ParticlesPerSecond", Ostra::Property(perSecond));
        s->setProperties(list);
        s->_initFinished();
        return s;
    }
    int live(int fluid) { return fluids->getParticlesForFluid(fluid)->mLiveCount; }

    Reports reports;
    std::unique_ptr<Kessel::Fluids> fluids;
};

TEST_F(KesselBalloonTest, FillingSwellsFromTheMinimumToTheMaximumAndRefusesTheFiftyFirst)
{
    auto balloon = make();
    balloon->addFluidParticles(FT_WATER, 0.0f, 15);
    EXPECT_EQ(balloon->getLocalScale(), Vector2(2.35f, 2.35f));
    EXPECT_EQ(balloon->getCapacityInterpVal(), 0.0f);
    balloon->addFluidParticles(FT_WATER, 0.0f, 35);
    EXPECT_NEAR(balloon->getLocalScale().X, 4.0f, 1e-5f);
    EXPECT_NEAR(balloon->getLocalScale().Y, 4.0f, 1e-5f);
    EXPECT_EQ(balloon->getCapacityInterpVal(), 1.0f);
    balloon->addFluidParticles(FT_WATER, 0.0f, 1);
    EXPECT_EQ(balloon->mStoredParticles.size(), 50u);
    EXPECT_EQ(reports.reasons, (std::vector<int>{WaterBalloon::BALLOON_FILLED, WaterBalloon::BALLOON_FILLED}));
    EXPECT_EQ(reports.counts, (std::vector<size_t>{15, 35}));
    EXPECT_EQ(reports.fluids, (std::vector<int>{FT_WATER, FT_WATER}));
    // A partial fill: 40 stored is 25 / 35 of the way.
    auto half = make();
    half->addFluidParticles(FT_MUD, 0.5f, 40);
    EXPECT_NEAR(half->getLocalScale().X, 2.35f + 1.65f * 25.0f / 35.0f, 1e-4f);
    // Starting contents fill up to the capacity the same entry gives, not to
    // the one before it.
    PropertyList larger;
    larger.setValueForKey("MaxParticles", Ostra::Property(100));
    larger.setValueForKey("InitialParticles", Ostra::Property("water 80"));
    EXPECT_EQ(make(larger)->mStoredParticles.size(), 80u);
}

TEST_F(KesselBalloonTest, PoisonSpreadsToWaterAndMud)
{
    struct Case {
        char const* what;
        int first;
        int added;
        int poisoned;
    };
    Case const cases[] = {
        {"poison added to water and mud", FT_WATER, FT_CONTAMINATED_WATER, 26},
        {"water added to a poisoned balloon", FT_CONTAMINATED_WATER, FT_WATER, 26},
        {"steam added to poison stays steam", FT_CONTAMINATED_WATER, FT_STEAM, 20},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto balloon = make();
        balloon->addFluidParticles(c.first, 0.0f, 20);
        balloon->addFluidParticles(FT_MUD, 0.7f, 5);
        balloon->addFluidParticles(c.added, 0.0f, 1);
        EXPECT_EQ(balloon->numParticlesOfFluidType(FT_CONTAMINATED_WATER), c.poisoned);
        for (WaterBalloon::WaterBalloonStoredParticle const& p : balloon->mStoredParticles) {
            if (p.fluidType == FT_CONTAMINATED_WATER) {
                EXPECT_EQ(p.dryness, 0.0f);
            }
        }
    }
}

TEST_F(KesselBalloonTest, SteamLiftsUpToItsFullShare)
{
    auto full = make();
    float const base = full->mGravityScale;
    full->addFluidParticles(FT_STEAM, 0.0f, 38);
    EXPECT_NEAR(full->mGravityScale, base - 2.5f, 1e-5f);
    auto some = make();
    some->addFluidParticles(FT_STEAM, 0.0f, 15);
    EXPECT_NEAR(some->mGravityScale, base - 2.5f * 15.0f / 37.5f, 1e-5f);
    auto none = make();
    none->addFluidParticles(FT_WATER, 0.0f, 30);
    EXPECT_EQ(none->mGravityScale, base);
}

TEST_F(KesselBalloonTest, PopReleasesTheContentsOnALatticeAtRestAndDamped)
{
    auto balloon = make();
    balloon->addFluidParticles(FT_WATER, 0.0f, 6);
    balloon->addFluidParticles(FT_MUD, 0.25f, 4);
    Ostra::AABB const box = balloon->mAABB;
    Vector2 const centre = balloon->getWorldPosition();
    balloon->doPop(WaterBalloon::BALLOON_POP_EXPLOSION);
    balloon->doPop(WaterBalloon::BALLOON_POP_OBJECT);  // once popped, never again
    EXPECT_EQ(reports.reasons.back(), WaterBalloon::BALLOON_POP_EXPLOSION);
    EXPECT_EQ(reports.counts.back(), 10u);
    balloon->pop(fluids.get());
    EXPECT_TRUE(balloon->mStoredParticles.empty());
    EXPECT_EQ(live(FT_WATER), 6);
    EXPECT_EQ(live(FT_MUD), 4);
    ASSERT_EQ(fluids->mDampings.size(), 10u);
    // Ten particles on a 4 x 4 lattice: two rows full and two of the third.
    Vector2 const spacing = (box.Max - box.Min) * (0.95f / 4.0f);
    Vector2 const start = centre - spacing * 2.0f;
    std::vector<Vector2> expected;
    for (int k = 0; k < 10; ++k) {
        expected.push_back(start + Vector2(float(k % 4) * spacing.X, float(k / 4) * spacing.Y));
    }
    int k = 0;
    for (Kessel::Fluids::CustomParticleDamping const& d : fluids->mDampings) {
        EXPECT_FLOAT_EQ(d.damping, 0.1f);
        EXPECT_EQ(d.steps, 8);
        Ostra::FluidParticle const& p = fluids->getParticlesForFluid(d.particle.fluid)->mParticles[size_t(d.particle.index)];
        EXPECT_NEAR((p.mPosition - expected[size_t(k)]).length(), 0.0f, 1e-4f) << "particle " << k;
        EXPECT_EQ(p.mPosition, p.mOldPosition);
        ++k;
    }
}

TEST_F(KesselBalloonTest, LavaPopsWithoutBeingStored)
{
    // Fed by a spout.
    auto fed = make();
    auto tap = spout(60);
    fed->addFluidParticles(FT_WATER, 0.0f, 3);
    fed->attachToSpout(tap.get());
    reports = Reports();
    fed->addFluidParticles(FT_LAVA, 0.0f, 1);
    EXPECT_EQ(reports.reasons, (std::vector<int>{WaterBalloon::BALLOON_POP_LAVA, WaterBalloon::BALLOON_DETACHED}));
    EXPECT_EQ(reports.counts.front(), 3u);
    EXPECT_TRUE(fed->mDead);
    EXPECT_EQ(fed->numParticlesOfFluidType(FT_LAVA), 0);
    EXPECT_EQ(tap->mBalloon, nullptr);

    // Touched by a lava particle, which it consumes.
    auto touched = make();
    int const index = fluids->addParticle(FT_LAVA, 1.0f, Vector2(0.5f, 0), Vector2(0.5f, 0), 0.0f, 0.0f);
    bool remove = false;
    reports = Reports();
    touched->particleHasCollided(fluids.get(), fluids->handle(FT_LAVA, index), 0, remove);
    EXPECT_TRUE(remove);
    EXPECT_TRUE(touched->mDead);
    EXPECT_EQ(reports.reasons, std::vector<int>{WaterBalloon::BALLOON_POP_LAVA});
}

TEST_F(KesselBalloonTest, ShortTapPopsAFreeBalloonAndDetachesAHangingOne)
{
    struct Case {
        char const* what;
        bool hanging;
        float held;
        std::vector<int> reasons;
        bool dead;
    };
    std::vector<Case> const cases = {
        {"short tap on a free balloon", false, 0.2f, {WaterBalloon::BALLOON_POP_TAP}, true},
        {"short tap on a hanging balloon", true, 0.2f, {WaterBalloon::BALLOON_DETACHED}, false},
        {"long press on a free balloon", false, 0.6f, {}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto balloon = make();
        auto tap = spout(0);
        if (c.hanging) {
            balloon->attachToSpout(tap.get());
        }
        reports = Reports();
        balloon->handleTouchDown(Vector2(0, 0));
        EXPECT_FLOAT_EQ(balloon->getTouchRadiusSlop(), INTERACTIVE_OBJECT_TOUCH_SLOP_RADIUS);
        for (float t = 0.0f; t < c.held; t += kStep) {
            balloon->update(kStep);
        }
        EXPECT_EQ(balloon->getTouchRadiusSlop() == 0.0f, c.held >= WaterBalloon::kHoldSlopTime);
        balloon->handleTouchUp(Vector2(0, 0));
        EXPECT_EQ(reports.reasons, c.reasons);
        EXPECT_EQ(balloon->mDead, c.dead);
        EXPECT_EQ(balloon->mSpout, nullptr);
        EXPECT_EQ(tap->mBalloon, nullptr);
    }
}

TEST_F(KesselBalloonTest, StretchedTooFarPops)
{
    auto balloon = make();
    balloon->mGravityScale = 0.0f;
    balloon->update(kStep);
    EXPECT_TRUE(reports.reasons.empty());
    // Four points pulled well away from where the outline would put them.
    for (size_t i = 0; i < 4; ++i) {
        balloon->mPoints->mParticles[i].mPosition += Vector2(6.0f, 0.0f);
        balloon->mPoints->mParticles[i].mOldPosition += Vector2(6.0f, 0.0f);
    }
    balloon->update(kStep);
    EXPECT_EQ(reports.reasons, std::vector<int>{WaterBalloon::BALLOON_POP_STRETCH});
    EXPECT_TRUE(balloon->mDead);
    balloon->update(kStep);
    EXPECT_EQ(reports.reasons.size(), 1u);
}

TEST_F(KesselBalloonTest, HangingBalloonSwallowsTheStreamAndLetsGoWhenFull)
{
    PropertyList list;
    list.setValueForKey("MaxParticles", Ostra::Property(3));
    list.setValueForKey("MinParticles", Ostra::Property(0));
    auto balloon = make(list);
    auto tap = spout(60);
    balloon->attachToSpout(tap.get());
    for (int i = 0; i < 3; ++i) {
        tap->update(kStep);
        balloon->update(kStep);
    }
    EXPECT_EQ(live(FT_WATER), 0);
    EXPECT_EQ(balloon->numParticlesOfFluidType(FT_WATER), 3);
    EXPECT_EQ(reports.reasons, (std::vector<int>{WaterBalloon::BALLOON_FILLED_ON_SPOUT,
                                                 WaterBalloon::BALLOON_FILLED_ON_SPOUT,
                                                 WaterBalloon::BALLOON_FILLED_ON_SPOUT,
                                                 WaterBalloon::BALLOON_DETACHED}));
    EXPECT_EQ(tap->mBalloon, nullptr);
    tap->update(kStep);
    EXPECT_EQ(live(FT_WATER), 1);  // the spout pours into the level again

    // A spout holds one balloon: hanging a second lets the first go, so that
    // neither is left pointing at a spout that points elsewhere.
    auto first = make(list);
    auto second = make(list);
    first->attachToSpout(tap.get());
    second->attachToSpout(tap.get());
    EXPECT_EQ(first->mSpout, nullptr);
    EXPECT_EQ(second->mSpout, tap.get());
    EXPECT_EQ(tap->mBalloon, second.get());
}

// A spout with a converter fills its hanging balloon with the converter's
// fluid, and tells the world of each swallowed particle at its mouth; the
// stream's sound is never started, as nothing enters the level.
TEST_F(KesselBalloonTest, AConvertersFluidFillsTheHangingBalloonAndIsAnnounced)
{
    Kessel::FluidConverter converter(Vector2(0, 0), 0.0f, Vector2(1, 1));
    PropertyList keys;
    keys.setValueForKey("FluidType0", Ostra::Property("mud"));
    converter.setProperties(keys);
    converter._initFinished();
    auto balloon = make();
    auto tap = spout(60);
    tap->mConverter = &converter;
    std::vector<Kessel::SpoutStateNotice> notices;
    struct Sink {
        std::vector<Kessel::SpoutStateNotice>* out;
        void on(void* data) { out->push_back(*static_cast<Kessel::SpoutStateNotice*>(data)); }
    } sink{&notices};
    tap->mStateCallback = Ostra::makeCallback(&sink, &Sink::on);
    balloon->attachToSpout(tap.get());
    for (int i = 0; i < 2; ++i) {
        tap->update(kStep);
        balloon->update(kStep);
    }
    EXPECT_EQ(balloon->numParticlesOfFluidType(FT_MUD), 2);
    EXPECT_EQ(balloon->numParticlesOfFluidType(FT_WATER), 0);
    EXPECT_EQ(live(FT_MUD) + live(FT_WATER), 0);
    ASSERT_EQ(notices.size(), 2u);
    Vector2 const mouth = tap->getWorldMouthPosition(0.0f);
    for (Kessel::SpoutStateNotice const& n : notices) {
        EXPECT_EQ(n.spout, tap.get());
        EXPECT_EQ(n.state, 1);
        EXPECT_EQ(n.fluid, FT_MUD);
        EXPECT_EQ(n.converter, &converter);
        EXPECT_NEAR(n.position.X, mouth.X, 1e-5f);
        EXPECT_NEAR(n.position.Y, mouth.Y, 1e-5f);
        EXPECT_FALSE(n.playing);
    }
    EXPECT_EQ(tap->mPlayTime, 0.0f);
}

TEST_F(KesselBalloonTest, HostileContentIsCheckedBeforeUse)
{
    PropertyList list;
    list.setValueForKey("AttachVertIndex", Ostra::Property(40));
    list.setValueForKey("MouthSpriteIndex", Ostra::Property(-2));
    list.setValueForKey("ContaminatedSpriteIndex", Ostra::Property(77));
    list.setValueForKey("MinParticles", Ostra::Property(30));
    list.setValueForKey("MaxParticles", Ostra::Property(10));
    // A count below zero would wrap to a huge one and fill the balloon.
    list.setValueForKey("InitialParticles", Ostra::Property("water 4 steam lots mud -5 lava"));
    auto balloon = make(list);
    EXPECT_EQ(balloon->mStoredParticles.size(), 4u);
    EXPECT_EQ(balloon->getCapacityInterpVal(), 0.0f);
    EXPECT_TRUE(std::isfinite(balloon->mAttachRadius));
    auto tap = spout(60);
    balloon->attachToSpout(tap.get());
    for (int i = 0; i < 10; ++i) {
        tap->update(kStep);
        balloon->update(kStep);
    }
    EXPECT_EQ(balloon->mStoredParticles.size(), 10u);
    EXPECT_TRUE(std::isfinite(balloon->getWorldPosition().X));
    // Deleting the spout first leaves the balloon nothing to reach back to.
    balloon->attachToSpout(spout(60).get());
    EXPECT_EQ(balloon->mSpout, nullptr);

    // A capacity in the billions would have the first fill allocate gigabytes.
    PropertyList vast;
    vast.setValueForKey("MaxParticles", Ostra::Property(2000000000));
    vast.setValueForKey("InitialParticles", Ostra::Property("water 2000000000"));
    EXPECT_EQ(make(vast)->mStoredParticles.size(), 100000u);
}

// A real level: the balloon names the spout it hangs on, the world knows it
// by name, the spout fills it, and the world can be deleted in either order.
TEST_F(KesselBalloonTest, LevelHangsTheBalloonOnItsSpoutByName)
{
    OstraTest::TempDir dir;
    using KesselVesselTest::Entry;
    std::vector<Entry> const entries = {
        // The balloon's top (its attach point) sits just below the spout's mouth, 3.4 cells right of it.
        {"red", "waterballoon", "/Objects/balloon.hs", "13,9", {{"ConnectedSpout", "tap"}}},
        {"tap", "spout", "/Objects/spout.hs", "10,6", {{"FluidType", "water"}, {"ParticlesPerSecond", "30"}}},
        {"ghost", "waterballoon", "/Objects/balloon.hs", "5,12", {{"ConnectedSpout", "nobody"}}},
    };
    auto world = KesselVesselTest::loadLevel(dir, 30, 30, KesselVesselTest::levelWithFloor(30, 30, 28, MT_ROCK),
                                             entries);
    auto* balloon = dynamic_cast<WaterBalloon*>(world->findObject("red"));
    auto* tap = dynamic_cast<Kessel::Spout*>(world->findObject("tap"));
    ASSERT_NE(balloon, nullptr);
    ASSERT_NE(tap, nullptr);
    EXPECT_TRUE(balloon->isLoaded());
    EXPECT_EQ(balloon->mSpout, tap);
    EXPECT_EQ(tap->mBalloon, balloon);
    EXPECT_EQ(balloon->getLocalScale(), balloon->mMinScale);
    Kessel::World::LevelView view(*world);
    EXPECT_EQ(view.balloonName(balloon), "red");
    auto* ghost = dynamic_cast<WaterBalloon*>(world->findObject("ghost"));
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->mSpout, nullptr);

    int const before = world->mFluids->getParticlesForFluid(FT_WATER)->mLiveCount;

    for (int i = 0; i < 30; ++i) {
        tap->update(kStep);
        balloon->update(kStep);
    }
    EXPECT_GT(balloon->numParticlesOfFluidType(FT_WATER), 10);
    EXPECT_FALSE(balloon->mDead);
    EXPECT_EQ(world->mFluids->getParticlesForFluid(FT_WATER)->mLiveCount, before);
    // The balloon was made before its spout, so the spout is deleted first.
    world.reset();
}

}  // namespace
