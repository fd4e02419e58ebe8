// The generator: deliveries, breaking, the gear, re-emission and door links.
#include "game/objects/Door.h"
#include "game/objects/Generator.h"

#include "../world/WorldTestSupport.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"

#include <gtest/gtest.h>

#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::Door;
using Tarrow::Generator;

namespace {

// A sprite holding empty animations of the given names (enough to see which plays).
Ostra::Sprite* spriteWith(std::vector<std::string> const& names)
{
    auto* sprite = new Ostra::Sprite("test", Vector2(0, 0), 0.0f, Vector2(1, 1), 0);
    for (std::string const& name : names) {
        Ostra::SharedPtr<Ostra::SpriteAnimation> animation(new Ostra::SpriteAnimation());
        animation->setName(name);
        sprite->addAnimation(animation);
    }
    return sprite;
}

std::string playing(Ostra::Sprite* sprite)
{
    return sprite->getCurrentAnimation().get() != nullptr ? sprite->getCurrentAnimation()->getName() : "";
}

std::unique_ptr<Generator> waterGenerator(PropertyList extra = PropertyList())
{
    auto generator = std::make_unique<Generator>(Vector2(0, 0), 0.0f, Vector2(1, 1));
    generator->addSprite(spriteWith({"IDLE", "GOO_KILL", "HEAT_KILL", "COLD_KILL"}), Vector2(0, 0), 0.0f,
                         Vector2(1, 1), true, Tarrow::InteractiveObject::DRAW_LAYER_MID);
    generator->addSprite(spriteWith({"IDLE"}), Vector2(0, 0), 0.0f, Vector2(1, 1), true,
                         Tarrow::InteractiveObject::DRAW_LAYER_MID);
    PropertyList properties;
    properties.setValueForKey("AllowedFluids", "water");
    properties.setValueForKey("GeneratorSprites", "0");
    properties.setValueForKey("GearSpriteIndex", "1");
    generator->setProperties(properties);
    generator->setProperties(extra);
    return generator;
}

TEST(Generator, CountsAcceptedDeliveriesUntilTheDoorsAsk)
{
    auto generator = waterGenerator();
    EXPECT_EQ(generator->mType, Tarrow::KIND_GENERATOR);
    EXPECT_FALSE(generator->mActive);

    EXPECT_TRUE(generator->addParticles(TC::FT_WATER, 1, 0.0f));
    EXPECT_TRUE(generator->addParticles(TC::FT_WATER, 2, 0.0f));
    EXPECT_TRUE(generator->mActive);
    EXPECT_FLOAT_EQ(generator->mRunTimer, 2.0f);
    EXPECT_EQ(generator->getParticleData(), 3);
    EXPECT_EQ(generator->getParticleData(), 0);
    EXPECT_FALSE(generator->isKilled());
    // Without SpawnOffset nothing waits to be sent out again.
    EXPECT_EQ(generator->nextFluidInQueue(), -1);

    // A count of 0 still runs the gear; a negative one counts as 0 rather
    // than taking deliveries back from the doors.
    generator->mActive = false;
    generator->mRunTimer = 0.0f;
    EXPECT_TRUE(generator->addParticles(TC::FT_WATER, 0, 0.0f));
    EXPECT_TRUE(generator->mActive);
    EXPECT_FLOAT_EQ(generator->mRunTimer, 2.0f);
    EXPECT_TRUE(generator->addParticles(TC::FT_WATER, -3, 0.0f));
    EXPECT_EQ(generator->getParticleData(), 0);
}

// Sprite indices take any base "%i" reads; a rate past the int range is the largest int.
TEST(Generator, SpriteIndicesAndRateAsTheFileWritesThem)
{
    PropertyList keys;
    keys.setValueForKey("GeneratorSprites", "010 0x1 gear");
    keys.setValueForKey("ParticlesPerSecond", "150000.5");
    auto generator = waterGenerator(keys);
    EXPECT_EQ(generator->mGeneratorSprites, (std::set<int>{0, 1, 8}));
    EXPECT_EQ(generator->mParticlesPerSecond, 150000);
    keys.setValueForKey("ParticlesPerSecond", "1e12");
    generator->setProperties(keys);
    EXPECT_EQ(generator->mParticlesPerSecond, 2147483520);

    // A spawn point that is not a finite number is no spawn point: nothing is sent out again.
    for (char const* text : {"nan 0", "0 1e40"}) {
        PropertyList offset;
        offset.setValueForKey("SpawnOffset", text);
        EXPECT_FALSE(waterGenerator(offset)->mReEmits) << text;
    }
}

TEST(Generator, RefusedFluidsStayWithTheDrain)
{
    auto generator = waterGenerator();
    generator->mRefusedFluids = {TC::FT_STEAM};
    EXPECT_FALSE(generator->addParticles(TC::FT_STEAM, 1, 0.0f));
    EXPECT_FALSE(generator->isKilled());
    EXPECT_EQ(generator->getParticleData(), 0);
}

TEST(Generator, ForeignFluidBreaksItOnceByTemperature)
{
    struct Case {
        float temperature;
        char const* animation;
        float direction;
    } const cases[] = {{4.0f, "HEAT_KILL", 1.0f}, {-4.0f, "COLD_KILL", -1.0f}, {0.0f, "GOO_KILL", 0.0f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.animation);
        auto generator = waterGenerator();
        Ostra::Sprite* body = generator->mForegroundSprites[0].sprite;
        body->playAnimation("IDLE");
        EXPECT_TRUE(generator->addParticles(TC::FT_STEAM, 1, c.temperature));
        EXPECT_TRUE(generator->isKilled());
        EXPECT_EQ(playing(body), c.animation);
        EXPECT_FLOAT_EQ(generator->mKillDirection, c.direction);

        // From now on it swallows everything and counts nothing; the kill plays only once.
        body->playAnimation("IDLE");
        EXPECT_TRUE(generator->addParticles(TC::FT_BLACK_OOZE, 1, -c.temperature));
        EXPECT_FALSE(generator->addParticles(TC::FT_WATER, 1, 0.0f));
        EXPECT_EQ(playing(body), "IDLE");
        EXPECT_FLOAT_EQ(generator->mKillDirection, c.direction);
        EXPECT_EQ(generator->getParticleData(), 0);
    }
}

TEST(Generator, WithoutAcceptedFluidsTheFirstParticleBreaksIt)
{
    Generator generator(Vector2(0, 0), 0.0f, Vector2(1, 1));
    EXPECT_TRUE(generator.addParticles(TC::FT_WATER, 1, 0.0f));
    EXPECT_TRUE(generator.isKilled());
}

TEST(Generator, GearRunsAtFullSpeedThenSlowsOverTheLastSecond)
{
    auto generator = waterGenerator();
    Ostra::Sprite* gear = generator->mForegroundSprites[1].sprite;
    float const dt = 0.1f;
    // Deliveries less than a second apart: full speed all along.
    for (int i = 0; i < 20; ++i) {
        if (i % 8 == 0) {
            generator->addParticles(TC::FT_WATER, 1, 0.0f);
        }
        float const before = gear->getLocalAngle();
        generator->update(dt);
        EXPECT_NEAR(gear->getLocalAngle() - before, 0.5f, 1e-4f) << "step " << i;
    }
    // The last delivery was at step 16: after it 1 s at full speed, then slower to a stop.
    std::vector<float> turns;
    for (int i = 0; i < 30; ++i) {
        float const before = gear->getLocalAngle();
        generator->update(dt);
        turns.push_back(gear->getLocalAngle() - before);
    }
    // The run timer stands at 1.6 s before this loop: 1.5 s after turns[0].
    EXPECT_NEAR(turns[5], 0.5f, 1e-4f);         // 1.0 s left
    EXPECT_NEAR(turns[7], 0.5f * 0.8f, 1e-3f);  // 0.8 s left
    EXPECT_NEAR(turns[11], 0.5f * 0.4f, 1e-3f);
    EXPECT_LT(turns[14], turns[11]);
    EXPECT_FLOAT_EQ(turns.back(), 0.0f);
    EXPECT_FALSE(generator->mActive);
}

class GeneratorWorld : public WorldTest::WorldFixture {};

TEST_F(GeneratorWorld, ReEmitsFromItsSpawnPoint)
{
    World* w = buildEmpty(30, 30);
    PropertyList extra;
    extra.setValueForKey("SpawnOffset", "2 0");
    extra.setValueForKey("SpawnDirection", "0 -1");
    extra.setValueForKey("ParticleSpeed", "6");
    extra.setValueForKey("ParticlesPerSecond", "60");
    auto generator = waterGenerator(extra);
    generator->setLocalPosition(Vector2(10, -10));
    generator->setLocalAngle(1.5707964f);
    generator->mWorld = w;

    generator->addParticles(TC::FT_WATER, 2, 0.0f);
    EXPECT_EQ(generator->nextFluidInQueue(), TC::FT_WATER);
    float const dt = 1.0f / 60.0f;
    generator->update(dt);  // first use: the fluids are looked up, nothing sent yet
    EXPECT_EQ(liveParticles(TC::FT_WATER), 0);
    generator->update(dt);
    ASSERT_EQ(liveParticles(TC::FT_WATER), 1);
    Ostra::FluidParticle const& p = w->mFluids->getParticlesForFluid(TC::FT_WATER)->mParticles[0];
    // Turned a quarter: the offset (2, 0) points up, the direction (0, -1) points right.
    EXPECT_NEAR(p.mPosition.X, 10.0f, 1e-4f);
    EXPECT_NEAR(p.mPosition.Y, -8.0f, 1e-4f);
    EXPECT_NEAR(p.mPosition.X - p.mOldPosition.X, 6.0f * dt, 1e-4f);
    EXPECT_NEAR(p.mPosition.Y - p.mOldPosition.Y, 0.0f, 1e-4f);
    generator->update(dt);
    EXPECT_EQ(liveParticles(TC::FT_WATER), 2);
    EXPECT_EQ(generator->nextFluidInQueue(), -1);
}

// A particle the full store cannot take is dropped, not kept for later: a
// generator must not hold back a door's fluid behind a queue that never drains.
TEST_F(GeneratorWorld, AFullStoreUsesUpTheQueueAndTheRateKeepsItsWholePart)
{
    World* w = buildEmpty(30, 30);
    PropertyList extra;
    extra.setValueForKey("SpawnOffset", "0 0");
    extra.setValueForKey("ParticlesPerSecond", "60");
    auto generator = waterGenerator(extra);
    generator->mWorld = w;
    int filled = 0;
    while (w->mFluids->addParticle(TC::FT_WATER, 1.0f, Vector2(1, 1), 0.0f) != -1 && filled < 1000000) {
        ++filled;
    }
    generator->addParticles(TC::FT_WATER, 2, 0.0f);
    float const dt = 1.0f / 60.0f;
    generator->update(dt);  // the fluids are looked up
    generator->update(dt);
    EXPECT_EQ(liveParticles(TC::FT_WATER), filled);
    EXPECT_EQ(generator->mQueue.size(), 1u);

    // 0.9 per second is 0 per second: two and a half seconds send nothing out
    // (at 1 per second the first whole emission only looks the fluids up, the
    // second sends the particle).
    auto slow = waterGenerator();
    PropertyList rate;
    rate.setValueForKey("SpawnOffset", "0 0");
    rate.setValueForKey("ParticlesPerSecond", "0.9");
    slow->setProperties(rate);
    slow->mWorld = w;
    slow->addParticles(TC::FT_WATER, 1, 0.0f);
    for (int i = 0; i < 150; ++i) {
        slow->update(dt);
    }
    EXPECT_EQ(slow->nextFluidInQueue(), TC::FT_WATER);
}

TEST(GeneratorDoorLinks, DeletingEitherSideUnlinksTheOther)
{
    auto door = std::make_unique<Door>(Vector2(0, 0), 0.0f, Vector2(1, 1));
    auto generator = waterGenerator();
    door->addGenerator(generator.get());
    door->addGenerator(generator.get());  // linked twice: two inputs sharing the lights, one link back
    ASSERT_EQ(door->mInputs.size(), 2u);
    EXPECT_EQ(door->mInputs[0].share, 10);
    EXPECT_EQ(door->mInputs[1].share, 10);
    EXPECT_EQ(generator->mDoors.size(), 1u);

    generator.reset();
    EXPECT_TRUE(door->mInputs.empty());
    door->update(1.0f / 60.0f);  // asks no deleted generator

    auto second = waterGenerator();
    door->addGenerator(second.get());
    door.reset();
    EXPECT_TRUE(second->mDoors.empty());
}

}  // namespace
