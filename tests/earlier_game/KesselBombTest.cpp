// The earlier game's bomb: swallowing at most one particle per absorb period,
// lighting, the flash and explosion animations, the order and content of its
// reports, and bombs whose definition lacks the sprite or an animation.
#include "earlier_game/objects/KesselBomb.h"

#include "KesselHazardTestSupport.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Kessel::Bomb;
using Kessel::ParticleDescription;
using Ostra::PropertyList;
using Ostra::Vector2;
using namespace KesselConstants;

namespace {

float const kStep = 1.0f / 60.0f;

struct Reports {
    std::vector<Bomb::BombReport> list;
    std::vector<int> updates;  // the update count when each report came
    int update = 0;
    void onReport(void* data)
    {
        list.push_back(*static_cast<Bomb::BombReport*>(data));
        updates.push_back(update);
    }
    std::vector<int> states() const
    {
        std::vector<int> out;
        for (Bomb::BombReport const& r : list) {
            out.push_back(r.state);
        }
        return out;
    }
};

// A bomb whose sounds are recorded instead of played.
class TestBomb : public Bomb {
public:
    TestBomb() : Bomb(Vector2(3, 4), 0.0f, Vector2(1, 1)) {}
    std::vector<int> sounds;

protected:
    void _playSound(int group) override { sounds.push_back(group); }
};

class KesselBombTest : public KesselHazardTest::ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        writeSprite("/O/bomb.xml", {"BOMB_IDLE", "BOMB_FLASH", "BOMB_EXPLODE"});
        fluids = makeFluids();
    }

    std::unique_ptr<Bomb> loadBomb(std::string const& definition, PropertyList const& properties = PropertyList())
    {
        std::unique_ptr<Bomb> bomb = load(new Bomb(Vector2(3, 4), 0.0f, Vector2(1, 1)), definition, properties);
        bomb->mStateCallback = Ostra::makeCallback(&reports, &Reports::onReport);
        return bomb;
    }

    std::unique_ptr<Bomb> standardBomb(PropertyList const& properties = PropertyList())
    {
        return loadBomb(KesselHazardTest::definitionXml({{"/O/bomb.xml"}}), properties);
    }

    void step(Bomb& bomb, int updates = 1)
    {
        for (int i = 0; i < updates; ++i) {
            ++reports.update;
            bomb.update(kStep);
        }
    }

    // A water particle inside the bomb's square, offered to it; whether it was swallowed.
    bool offerParticle(Bomb& bomb)
    {
        int const index = fluids->addParticle(FT_WATER, 1.0f, Vector2(3.2f, 4.1f), 0.0f);
        EXPECT_GE(index, 0);
        bool remove = false;
        bomb.particleHasCollided(fluids.get(), fluids->handle(FT_WATER, index), 0, remove);
        return remove;
    }

    std::string currentAnimation(Bomb& bomb)
    {
        auto animation = bomb.mForegroundSprites.at(0).sprite->getCurrentAnimation();
        return animation.get() != nullptr ? animation->getName() : "";
    }

    std::unique_ptr<Kessel::Fluids> fluids;
    Reports reports;
};

TEST_F(KesselBombTest, KindFlagsAndBlastProperties)
{
    PropertyList properties;
    properties.setValueForKey("BlastRadius", "7.5");
    properties.setValueForKey("BlastPower", "900");
    std::unique_ptr<Bomb> bomb = standardBomb(properties);
    EXPECT_EQ(bomb->mObjectType, Kessel::OT_BOMB);
    EXPECT_TRUE(bomb->mOn);
    EXPECT_FALSE(bomb->mInteractive);
    EXPECT_EQ(bomb->mParticlesToExplode, 0);
    EXPECT_FLOAT_EQ(bomb->mBlastRadius, 7.5f);
    EXPECT_FLOAT_EQ(bomb->mBlastPower, 900.0f);
    EXPECT_EQ(currentAnimation(*bomb), "BOMB_IDLE");

    std::unique_ptr<Bomb> plain = standardBomb();
    EXPECT_FLOAT_EQ(plain->mBlastRadius, 15.0f);
    EXPECT_FLOAT_EQ(plain->mBlastPower, 4000.0f);

    // A reach or force that is no number would carry into the world's blast
    // (the ground cleared over an endless radius): the bomb keeps its own.
    PropertyList wild;
    wild.setValueForKey("BlastRadius", "nan");
    wild.setValueForKey("BlastPower", "inf");
    std::unique_ptr<Bomb> kept = standardBomb(wild);
    EXPECT_FLOAT_EQ(kept->mBlastRadius, 15.0f);
    EXPECT_FLOAT_EQ(kept->mBlastPower, 4000.0f);
}

TEST_F(KesselBombTest, SwallowsNothingInItsFirstTenthOfASecond)
{
    std::unique_ptr<Bomb> bomb = standardBomb();
    step(*bomb, 5);  // 0.083 s
    EXPECT_FALSE(offerParticle(*bomb));
    EXPECT_EQ(bomb->mBombState, Bomb::BOMB_STATE_IDLE);
    EXPECT_TRUE(reports.list.empty());
    step(*bomb, 1);  // 0.1 s
    EXPECT_TRUE(offerParticle(*bomb));
    EXPECT_EQ(bomb->mBombState, Bomb::BOMB_STATE_ARMED);
}

TEST_F(KesselBombTest, LightsFlashesExplodesAndGoesInOrder)
{
    std::unique_ptr<Bomb> bomb = standardBomb();
    step(*bomb, 6);
    ASSERT_TRUE(offerParticle(*bomb)) << "the first swallowed particle lights a bomb of threshold 0";
    EXPECT_FALSE(offerParticle(*bomb)) << "a second particle in the same frame only bounces";
    EXPECT_EQ(currentAnimation(*bomb), "BOMB_FLASH");
    ASSERT_EQ(reports.states(), (std::vector<int>{2}));

    step(*bomb, 11);
    EXPECT_EQ(currentAnimation(*bomb), "BOMB_FLASH");
    step(*bomb, 2);  // the flash (0.2 s) is over
    EXPECT_EQ(currentAnimation(*bomb), "BOMB_EXPLODE");
    EXPECT_EQ(reports.states(), (std::vector<int>{2}));
    step(*bomb, 6);
    EXPECT_FALSE(offerParticle(*bomb)) << "a lit bomb swallows nothing";
    for (int i = 0; i < 60 && reports.list.size() < 4; ++i) {
        step(*bomb);
    }
    ASSERT_EQ(reports.states(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(reports.updates[2], reports.updates[1] + 1) << "gone in the update after the blast";
    EXPECT_TRUE(bomb->mDead);
    for (Bomb::BombReport const& report : reports.list) {
        EXPECT_EQ(report.bomb, bomb.get());
        EXPECT_EQ(report.position, Vector2(3, 4));
        EXPECT_FLOAT_EQ(report.radius, 15.0f);
        EXPECT_FLOAT_EQ(report.power, 4000.0f);
    }
    step(*bomb, 10);
    EXPECT_EQ(reports.list.size(), 3u) << "each state is reported once";
}

TEST_F(KesselBombTest, LitAtOnceSkipsTheFlashAndASecondLightingDoesNothing)
{
    std::unique_ptr<Bomb> bomb = standardBomb();
    bomb->setToExplode(true);
    EXPECT_EQ(currentAnimation(*bomb), "BOMB_EXPLODE");
    bomb->setToExplode(false);
    bomb->setToExplode(true);
    EXPECT_EQ(reports.states(), (std::vector<int>{2}));
    step(*bomb, 14);  // the explosion's 0.2 s and the update after it
    EXPECT_EQ(reports.states(), (std::vector<int>{2, 3, 4}));
}

// Lit slowly the bomb sounds the flash and then the explosion as its
// animation turns; lit at once only the explosion. Lighting clears the
// swallowed count and restarts the absorb clock.
TEST_F(KesselBombTest, LightingSoundsTheFlashThenTheExplosion)
{
    struct Case {
        bool now;
        std::vector<int> atLighting;
        std::vector<int> afterFlash;
    };
    Case const cases[] = {{false, {60}, {60, 61}}, {true, {61}, {61}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.now);
        reports = Reports();
        std::unique_ptr<TestBomb> bomb =
            load(new TestBomb(), KesselHazardTest::definitionXml({{"/O/bomb.xml"}}), PropertyList());
        bomb->mStateCallback = Ostra::makeCallback(&reports, &Reports::onReport);
        bomb->mAbsorbedCount = 7;
        step(*bomb, 3);
        bomb->setToExplode(c.now);
        EXPECT_EQ(bomb->sounds, c.atLighting);
        EXPECT_EQ(bomb->mAbsorbedCount, 0);
        EXPECT_EQ(bomb->mAbsorbTimer, 0.0f);
        step(*bomb, 13);  // past the 0.2 s flash
        EXPECT_EQ(bomb->sounds, c.afterFlash);
    }
}

// A particle that the bomb does not swallow still bounces off its shape, as
// does the one it swallows.
TEST_F(KesselBombTest, ParticlesBounceOffTheBombWhetherSwallowedOrNot)
{
    std::unique_ptr<Bomb> bomb = standardBomb();
    ASSERT_FALSE(bomb->mWorldShapes.empty());
    for (bool swallowed : {false, true}) {
        SCOPED_TRACE(swallowed);
        step(*bomb, swallowed ? 6 : 0);
        int const index = fluids->addParticle(FT_WATER, 1.0f, Vector2(3.2f, 4.1f), 0.0f);
        ASSERT_GE(index, 0);
        bool remove = false;
        bomb->particleHasCollided(fluids.get(), fluids->handle(FT_WATER, index), 0, remove);
        EXPECT_EQ(remove, swallowed);
        Vector2 const at = fluids->getParticlesForFluid(FT_WATER)->mParticles[size_t(index)].mPosition;
        int shape = -1;
        EXPECT_FALSE(bomb->contains(at, shape)) << at.X << "," << at.Y;
    }
}

// Definitions from downloaded content: a bomb missing its sprite, or whose
// sprite lacks an animation or has none (a frame of size 0 keeps its scale
// finite), still goes off and is removed.
TEST_F(KesselBombTest, ABombWithoutItsPicturesStillGoesOff)
{
    writeSprite("/O/no_explode.xml", {"BOMB_IDLE", "BOMB_FLASH"});
    writeSprite("/O/bare.xml", {});
    writeSprite("/O/no_flash.xml", {"BOMB_IDLE", "BOMB_EXPLODE"});
    struct Case {
        char const* what;
        std::string definition;
        bool now;
    } const cases[] = {
        {"no sprite", KesselHazardTest::definitionXml({}), false},
        {"no sprite, lit at once", KesselHazardTest::definitionXml({}), true},
        {"no explosion animation", KesselHazardTest::definitionXml({{"/O/no_explode.xml"}}), false},
        {"no flash animation", KesselHazardTest::definitionXml({{"/O/no_flash.xml"}}), false},
        {"background sprite only", KesselHazardTest::definitionXml({{"/O/bomb.xml", true}}), false},
        {"sprite without animations", KesselHazardTest::definitionXml({{"/O/bare.xml"}}), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        reports = Reports();
        std::unique_ptr<Bomb> bomb = loadBomb(c.definition);
        for (auto const& info : bomb->mForegroundSprites) {
            Vector2 const scale = info.sprite->getLocalScale();
            EXPECT_TRUE(std::isfinite(scale.X) && std::isfinite(scale.Y)) << scale.X << "," << scale.Y;
        }
        bomb->setToExplode(c.now);
        step(*bomb, 60);
        EXPECT_EQ(reports.states(), (std::vector<int>{2, 3, 4}));
        EXPECT_TRUE(bomb->mDead);
    }
}

}  // namespace
