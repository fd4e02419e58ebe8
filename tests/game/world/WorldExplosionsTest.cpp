// Explosions: pool sizes to radius and power, the blast through the ground,
// the push on particles, the smoke, and what happens to objects in reach.
#include "LevelLoadTestSupport.h"
#include "WorldObjectTestSupport.h"

#include "game/progress/GameSettings.h"

#include <cstdlib>
#include <limits>

using Ostra::Vector2;
using Tarrow::ParticleDescription;
using Tarrow::World;

namespace {

// Worlds here are built from rows of letters, one letter for each cell, and objects are probes
// whose reactions are recorded in kinds->log or in their mDead flag.
class WorldExplosionsTest : public WorldTest::ObjectWorldFixture {
protected:
    // didExplode is static and outlives a test, so a test expecting it to be false needs this
    // reset. The fixed seed makes the random draws of the smoke repeat from run to run.
    void SetUp() override
    {
        ObjectWorldFixture::SetUp();
        Tarrow::GameSettings::didExplode = false;
        std::srand(5);
    }
    // The result names a slot by fluid and index, which is what explodePool, removeParticle and
    // forceOn work with.
    ParticleDescription add(int fluid, Vector2 at)
    {
        return ParticleDescription{fluid, world->mFluids->addParticle(fluid, TC::FluidDescriptions[fluid].mass, at, 0.0f)};
    }
    // Reads the force stored in the slot. The tests run no step between blast and reading, so it
    // still holds just what the blast gave.
    Vector2 forceOn(ParticleDescription const& d)
    {
        return world->mFluids->getParticlesForFluid(d.fluid)->mParticles[static_cast<size_t>(d.index)].mForce;
    }
};

// The cases pin a scale with a floor: 1 and 3 particles share the smallest blast, 4 and 50, while
// 60 give 15 and 500. 27 particles fall halfway in both, (4 + 15) / 2 = 9.5 and (50 + 500) / 2 =
// 275.
TEST_F(WorldExplosionsTest, APoolExplodesAtItsCentreWithASizeScaledRadiusAndPower)
{
    struct Case {
        int particles;
        float radius;
        float power;
    };
    for (Case const c : {Case{27, 9.5f, 275.0f}, Case{60, 15.0f, 500.0f}, Case{3, 4.0f, 50.0f}, Case{1, 4.0f, 50.0f}}) {
        buildWithKinds(std::vector<std::string>(50, std::string(60, '.')));
        Vector2 const centre(0.0f, 0.0f);
        std::vector<ParticleDescription> pool;
        // Neighbours are 0.4 apart, close enough to count as one pool. 60 particles reach from x =
        // -11.8 to 11.8.
        for (int i = 0; i < c.particles; ++i) {
            // A line through the centre, symmetric about it.
            float const x = 0.4f * (static_cast<float>(i) - 0.5f * static_cast<float>(c.particles - 1));
            pool.push_back(add(TC::FT_BLACK_OOZE, centre + Vector2(x, 0.0f)));
        }
        // Two markers bracket the radius, 0.05 inside and 0.05 outside: at 9.45 and 9.55 for the
        // first case. They are steam, so they are not counted into the ooze pool, and being
        // straight above and below the centre they take any push along Y alone.
        ParticleDescription const inside = add(TC::FT_STEAM, centre + Vector2(0.0f, c.radius - 0.05f));
        ParticleDescription const outside = add(TC::FT_STEAM, centre + Vector2(0.0f, -(c.radius + 0.05f)));
        // The pool is named by its first particle, which lies at one end of the line. The blast
        // still has to come from the middle, or the markers would be pushed askew.
        EXPECT_EQ(world->explodePool(pool[0], TC::POOL_H_SCALE_GENEROUS), c.particles);
        EXPECT_EQ(liveParticles(TC::FT_BLACK_OOZE), 0);
        EXPECT_NEAR(forceOn(inside).Y, c.power, 0.01f) << c.particles;
        EXPECT_NEAR(forceOn(inside).X, 0.0f, 0.01f);
        EXPECT_EQ(forceOn(outside), Vector2(0, 0));
        EXPECT_TRUE(Tarrow::GameSettings::didExplode);
    }
}

// A description can outlive its particle. Exploding one then returns 0 and leaves didExplode
// unset.
TEST_F(WorldExplosionsTest, ADeadParticleMakesNoExplosion)
{
    buildWithKinds(std::vector<std::string>(10, std::string(10, '.')));
    ParticleDescription const d = add(TC::FT_WATER, Vector2(0, 0));
    world->mFluids->removeParticle(d);
    EXPECT_EQ(world->explodePool(d, 2.0f), 0);
    EXPECT_FALSE(Tarrow::GameSettings::didExplode);
}

TEST_F(WorldExplosionsTest, TheBlastClearsWhatAFingerCannotButAlgaeAndPushesEveryParticleAlike)
{
    buildWithKinds(std::vector<std::string>(20, "DDDDDRRRRRIIIIICCCCCAAAAA"));
    // A finger may dig dirt only, so the other materials cleared below show that the blast doesn't
    // go by this list.
    world->mDiggableMaterials = {TC::MT_DIRT};
    // Lowered by hand, so that finding it raised afterwards proves the blast asked for a redraw.
    world->mRockRTTDirty = false;
    Vector2 const c = centreOf(14, 10);
    world->goExplosion(c, 12.0f, 100.0f, false, false);
    for (int x = 2; x < 22; ++x) {
        EXPECT_EQ(material(x, 10), TC::MT_EMPTY) << x;
    }
    for (int x = 22; x < 27; ++x) {
        EXPECT_EQ(material(x, 10), TC::MT_ALGAE) << x;
    }
    EXPECT_TRUE(world->mRockRTTDirty);

    // The same push for every particle in reach, none at the centre or beyond.
    buildWithKinds(std::vector<std::string>(20, std::string(25, '.')));
    Vector2 const o(0.0f, 0.0f);
    ParticleDescription const near = add(TC::FT_WATER, o + Vector2(1.0f, 0.0f));
    ParticleDescription const far = add(TC::FT_STEAM, o + Vector2(0.0f, -4.0f));
    ParticleDescription const beyond = add(TC::FT_WATER, o + Vector2(6.0f, 0.0f));
    ParticleDescription const centre = add(TC::FT_BLACK_OOZE, o);
    // Calls the push alone, without digging or smoke. At distance 1 and at distance 4 the force is
    // the full 50, so there is no falloff up to the radius of 5; the particle at the centre has no
    // direction to be pushed in.
    world->_applyBombForce(o, 5.0f, 50.0f);
    EXPECT_EQ(forceOn(near), Vector2(50.0f, 0.0f));
    EXPECT_EQ(forceOn(far), Vector2(0.0f, -50.0f));
    EXPECT_EQ(forceOn(beyond), Vector2(0.0f, 0.0f));
    EXPECT_EQ(forceOn(centre), Vector2(0.0f, 0.0f));
}

// A radius of 0 or below digs no cell. Every test still compares with the
// radius as given: at 0 a bomb within its own blast radius goes off; a
// negative radius pushes the fluid within its size (the squares compare) and
// shrinks the reach for bombs; one that is no number reaches nothing.
TEST_F(WorldExplosionsTest, AnExplosionWithoutAPositiveRadiusDigsNoCell)
{
    struct Case {
        float radius;
        bool pushed;
        bool armed;  // a bomb 10 units away with a blast radius of 12
    };
    // The particle is 0.5 from the centre: 0.25 is not within 0 squared, but is within (-5)
    // squared = 25. The bomb is 10 away, against 12 + 0 = 12 in the first case and 12 - 5 = 7 in
    // the second. Comparisons with NaN are false, so the third reaches neither.
    for (Case const c : {Case{0.0f, false, true}, Case{-5.0f, true, false},
                         Case{std::numeric_limits<float>::quiet_NaN(), false, false}}) {
        SCOPED_TRACE(c.radius);
        buildWithKinds(std::vector<std::string>(10, std::string(10, 'D')));
        world->mDiggableMaterials = {TC::MT_DIRT};
        ParticleDescription const p = add(TC::FT_WATER, centreOf(5, 5) + Vector2(0.5f, 0.0f));
        auto* bomb = addProbe("bomb", centreOf(5, 5) + Vector2(0.0f, 10.0f), 0.5f, Tarrow::KIND_BOMB);
        kinds->blastRadius[bomb] = 12.0f;
        world->goExplosion(centreOf(5, 5), c.radius, 100.0f, false, false);
        EXPECT_EQ(material(5, 5), TC::MT_DIRT);
        EXPECT_EQ(forceOn(p), c.pushed ? Vector2(100.0f, 0.0f) : Vector2(0, 0));
        EXPECT_EQ(kinds->log, c.armed ? std::vector<std::string>{"bomb armed at once"} : std::vector<std::string>{});
        EXPECT_TRUE(Tarrow::GameSettings::didExplode);
    }
}

TEST_F(WorldExplosionsTest, FiveSmokePuffsSwellWhereTheyAreMade)
{
    buildWithKinds(std::vector<std::string>(10, std::string(10, '.')));
    world->mEffectParticles = new Ostra::ParticleSet(200);
    world->goExplosion(Vector2(0, 0), 3.0f, 10.0f, false, false);
    ASSERT_EQ(world->mEffectParticles->mLiveCount, 5);
    for (int i = 0; i < 5; ++i) {
        Ostra::Particle const& puff = world->mEffectParticles->mParticles[static_cast<size_t>(i)];
        // With both positions equal, a puff starts without any movement between them.
        EXPECT_EQ(puff.mPosition, puff.mOldPosition);
        EXPECT_LE(std::abs(puff.mPosition.X), 5.0f);
        // Sizes are drawn at random, so only their bounds can be tested. From at most 6 to at
        // least 18, even the largest puff grows threefold.
        EXPECT_GE(puff.mSize.X, 2.0f);
        EXPECT_LE(puff.mSize.X, 6.0f);
        EXPECT_GE(puff.mEndSize.X, 18.0f);
        EXPECT_LE(puff.mEndSize.X, 20.0f);
        EXPECT_FALSE(puff.mFlag);
        EXPECT_TRUE(puff.mTextureIndex == 33 || puff.mTextureIndex == 34);
    }
}

TEST_F(WorldExplosionsTest, ThePlayScreenIsToldToShakeHard)
{
    buildWithKinds(std::vector<std::string>(10, std::string(10, '.')));
    struct Screen {
        // The data pointer has to point to a bool, which is copied out during the call.
        void onBomb(void* data)
        {
            ++calls;
            hard = *static_cast<bool*>(data);
        }
        int calls = 0;
        bool hard = false;
    } screen;
    // The callback keeps a pointer to the local screen, so the explosion must happen while that is
    // alive.
    world->mBombCallback = Ostra::makeCallback(&screen, &Screen::onBomb);
    world->goExplosion(Vector2(0, 0), 3.0f, 10.0f, false, false);
    EXPECT_EQ(screen.calls, 1);
    EXPECT_TRUE(screen.hard);
}

// Drawing the same count of random numbers with or without a particle set keeps whatever draws
// next from depending on whether smoke is shown.
TEST_F(WorldExplosionsTest, SmokeTakesItsFourDrawsEvenWithoutAParticleSet)
{
    // The numbers the puffs draw, and the next one after them.
    std::srand(21);
    // Uses up the 20 numbers of five puffs with four draws each, so that the 21st is the one to
    // compare with.
    for (int i = 0; i < 5 * 4; ++i) {
        std::rand();
    }
    int const next = std::rand();

    buildWithKinds(std::vector<std::string>(10, std::string(10, '.')));
    ASSERT_EQ(world->mEffectParticles, nullptr);
    // Seeded again after the level is built, so that no draw made in building it can shift the
    // sequence.
    std::srand(21);
    world->goExplosion(Vector2(0, 0), 3.0f, 10.0f, false, false);
    EXPECT_EQ(std::rand(), next);

    // With a set each puff is light, short-lived and fades out over a random part of its life.
    world->mEffectParticles = new Ostra::ParticleSet(20);
    world->goExplosion(Vector2(0, 0), 3.0f, 10.0f, false, false);
    ASSERT_EQ(world->mEffectParticles->mLiveCount, 5);
    for (int i = 0; i < 5; ++i) {
        Ostra::Particle const& puff = world->mEffectParticles->mParticles[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(puff.mMass, 0.1f);
        EXPECT_FLOAT_EQ(puff.mTotalLifetime, 0.5f);
        // From 0.15 to 0.5 of a life of 0.5: the fade takes between 30 percent and the whole of
        // it.
        EXPECT_GE(puff.mFadeOutTime, 0.15f);
        EXPECT_LE(puff.mFadeOutTime, 0.5f);
        EXPECT_GE(puff.mAngle, 0.0f);
        EXPECT_LT(puff.mAngle, 360.0f);
    }
}

// The hot icicle is in reach and not in mColdIcicles, yet it has to die, so the blast can't rely
// on that list to find icicles. The cold one, 30 away with a radius of 9.5, must stay both alive
// and listed.
TEST_F(WorldExplosionsTest, HotIciclesDieOutsideTheColdListAndTheDeadAreLeftAlone)
{
    buildWithKinds(std::vector<std::string>(60, std::string(60, '.')));
    Vector2 const c(0.0f, 0.0f);
    auto* cold = addProbe("cold", c + Vector2(30, 0), 0.5f, Tarrow::KIND_ICY_HOT);
    world->mColdIcicles.push_back(WorldTest::RecordingKinds::as<Tarrow::IcyHot>(cold));
    auto* hot = addProbe("hot", c + Vector2(0, 3), 0.5f, Tarrow::KIND_ICY_HOT);
    // Already dead but well in reach: a second kill or pop would show up in the log, which has to
    // stay empty.
    addProbe("star", c + Vector2(0, -3), 0.5f, Tarrow::KIND_STAR)->mDead = true;
    addProbe("balloon", c + Vector2(3, 0), 0.5f, Tarrow::KIND_WATER_BALLOON)->mDead = true;
    world->goExplosion(c, 9.5f, 100.0f, false, false);
    EXPECT_TRUE(hot->mDead);
    EXPECT_FALSE(cold->mDead);
    ASSERT_EQ(world->mColdIcicles.size(), 1u);
    EXPECT_EQ(WorldTest::RecordingKinds::back(world->mColdIcicles[0]), cold);
    // The message is built only on failure, when the log has a first entry to show.
    EXPECT_TRUE(kinds->log.empty()) << kinds->log[0];
}

// The same scene is blasted twice. The first call names the source and passes false for both
// flags; the second has no source and passes true for both, which adds the source bomb, the pipes
// and the spout to what is hit.
TEST_F(WorldExplosionsTest, ObjectsInReachGoOffPopDieOrBurst)
{
    buildWithKinds(std::vector<std::string>(60, std::string(60, '.')));
    Vector2 const c(0.0f, 0.0f);
    float const r = 9.5f;
    auto* source = addProbe("source", c, 0.5f, Tarrow::KIND_BOMB);
    auto* bomb = addProbe("bomb", c + Vector2(20, 0), 0.5f, Tarrow::KIND_BOMB);
    auto* far = addProbe("farbomb", c + Vector2(-26, 0), 0.5f, Tarrow::KIND_BOMB);
    // A bomb's own blast radius widens its reach: 9.5 + 15 = 24.5 takes in the bomb at 20 but not
    // the one at 26.
    kinds->blastRadius[bomb] = 15.0f;
    kinds->blastRadius[far] = 15.0f;
    auto* icicle = addProbe("icicle", c + Vector2(0, 5), 0.5f, Tarrow::KIND_ICY_HOT);
    world->mColdIcicles.push_back(WorldTest::RecordingKinds::as<Tarrow::IcyHot>(icicle));
    // At 12 the star is beyond the radius of 9.5 and still dies, so stars are reached from further
    // off than the radius.
    addProbe("star", c + Vector2(0, -12), 0.5f, Tarrow::KIND_STAR);
    // Exactly at the radius this balloon survives, while the one at 9 pops. The spout, also
    // exactly at the radius, does die in the second blast.
    addProbe("balloon", c + Vector2(r, 0), 0.5f, Tarrow::KIND_WATER_BALLOON);
    addProbe("balloon2", c + Vector2(0, 9), 0.5f, Tarrow::KIND_WATER_BALLOON);
    auto* spout = addProbe("spout", c + Vector2(0, -r), 0.5f, Tarrow::KIND_SPOUT);
    auto* pipe = addProbe("pipe", c + Vector2(3, 3), 0.5f, Tarrow::KIND_PIPE);
    kinds->pipeEnds[pipe] = {c + Vector2(1, 0), c + Vector2(-2, 0)};
    // Pipes with one end in reach (one of them exactly at the radius) burst there only.
    auto* inlet = addProbe("inlet", c + Vector2(-3, 3), 0.5f, Tarrow::KIND_PIPE);
    // End 0 is 9.5 away and bursts, end 1 is 10 away and doesn't. The pipe's own position is well
    // within the radius, so the ends are what counts.
    kinds->pipeEnds[inlet] = {c + Vector2(-r, 0), c + Vector2(-r - 0.5f, 0)};
    auto* outlet = addProbe("outlet", c + Vector2(-3, -3), 0.5f, Tarrow::KIND_PIPE);
    kinds->pipeEnds[outlet] = {c + Vector2(0, 20), c + Vector2(0, 2)};

    world->_goExplosion(c, r, 100.0f, source, false, false);
    // Entries come in the order the objects were added, so moving an addProbe call changes the
    // expected list. The source is absent, as a blast doesn't set off the bomb it came from.
    EXPECT_EQ(kinds->log, (std::vector<std::string>{"bomb armed at once", "star killed", "balloon2 popped 6"}));
    EXPECT_TRUE(icicle->mDead);
    EXPECT_TRUE(world->mColdIcicles.empty());
    EXPECT_FALSE(spout->mDead);

    kinds->log.clear();
    world->_goExplosion(c, r, 100.0f, nullptr, true, true);
    // The bomb, star and balloon2 appear again because these probes only record what is done to
    // them and are not dead after the first blast.
    EXPECT_EQ(kinds->log, (std::vector<std::string>{"source armed at once", "bomb armed at once", "star killed",
                                                    "balloon2 popped 6", "pipe burst 0", "pipe burst 1",
                                                    "inlet burst 0", "outlet burst 1"}));
    EXPECT_TRUE(spout->mDead);
}

// The blast is heard once, as a single dig sound, and only when it cleared something.
class WorldExplosionSoundTest : public LevelTest::SoundListFixture {};

TEST_F(WorldExplosionSoundTest, AClearingBlastPlaysOneDigSound)
{
    // Full rock against empty ground, with the same blast in both. Rock is not in the diggable
    // list, so the sound doesn't depend on what a finger could dig.
    for (char ground : {'R', '.'}) {
        SCOPED_TRACE(ground);
        soundGroups({0});
        world = std::make_unique<World>(0.8f, 80);
        std::vector<std::string> const rows(12, std::string(20, ground));
        ASSERT_TRUE(world->buildLevelFromPixels(20, 12, 20, WorldTest::pixelsOf(rows)));
        world->mDiggableMaterials = {TC::MT_DIRT};
        world->goExplosion(world->mGrid->getCellPos(Tarrow::GridCell(10, 6)), 3.0f, 10.0f, false, false);
        // One sound for the whole cleared disc, not one for each cell; in empty ground nothing is
        // cleared and nothing plays.
        EXPECT_EQ(playing(), ground == 'R' ? 1 : 0);
    }
}

}  // namespace
