// The fluid-intake chain end to end, with the shipped definition files: a
// linked drain swallows water and hands it to its generator, the generator's
// door lights up and turns on, and the portal completes.
#include "game/objects/Door.h"
#include "game/objects/Generator.h"
#include "game/objects/Portal.h"
#include "game/objects/Spout.h"
#include "game/objects/StarSeed.h"

#include "../world/WorldTestSupport.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using Ostra::PropertyList;
using Ostra::Vector2;

namespace {

float const kStep = 1.0f / 60.0f;

class FluidIntakeChain : public WorldTest::WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content",
                                                                            1);
    }
    void TearDown() override
    {
        WorldFixture::TearDown();
        Ostra::FileManager::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // Loads a shipped definition into `object`; true when it completed.
    bool load(Tarrow::InteractiveObject& object, std::string const& file, PropertyList const& instance = PropertyList())
    {
        object.mWorld = world.get();
        object.init("/Tarrow/Objects/" + file, instance, record.callback());
        return object.isLoaded();
    }

    ObjectTest::LoadRecord record;
    int mSeverity = 0;
};

TEST_F(FluidIntakeChain, ShippedDefinitionsLoad)
{
    buildEmpty(20, 20);
    Tarrow::Spout spout(Vector2(0, 0), 0.0f, Vector2(1, 1), world->mFluids);
    ASSERT_TRUE(load(spout, "spout.hs"));
    EXPECT_EQ(spout.mSpoutType, Tarrow::Spout::OPEN_SPOUT);
    EXPECT_TRUE(spout.mInfinite);
    EXPECT_EQ(spout.mValveIndex, 1);

    Tarrow::StarSeed star(Vector2(0, 0), 0.0f, Vector2(1, 1));
    ASSERT_TRUE(load(star, "star_seed.hs"));
    EXPECT_EQ(star.mForegroundSprites.size(), 4u);
    EXPECT_EQ(star.mParticlesToHatch, 5);

    Tarrow::Generator generator(Vector2(0, 0), 0.0f, Vector2(1, 1));
    ASSERT_TRUE(load(generator, "generator.hs"));
    EXPECT_EQ(generator.mAcceptedFluids, (std::set<TC::FluidType>{TC::FT_WATER}));
    EXPECT_EQ(generator.mGearSpriteIndex, 1);
}

TEST_F(FluidIntakeChain, DrainToGeneratorToDoorCompletesThePortal)
{
    buildEmpty(30, 30);
    Vector2 const at = world->mGrid->getCellPos(Tarrow::GridCell(15, 15));

    PropertyList drainProperties;
    drainProperties.setValueForKey("SpoutType", "linkeddrain");
    drainProperties.setValueForKey("FluidType", "water");
    drainProperties.setValueForKey("NumberParticles", "0");
    Tarrow::Spout drain(at, 0.0f, Vector2(1, 1), world->mFluids);
    ASSERT_TRUE(load(drain, "spout.hs", drainProperties));
    EXPECT_EQ(drain.mSpoutType, Tarrow::Spout::LINKED_DRAIN);

    Tarrow::Generator generator(at + Vector2(6, 0), 0.0f, Vector2(1, 1));
    ASSERT_TRUE(load(generator, "generator.hs"));

    Tarrow::Portal portal(at + Vector2(-6, 0), 0.0f, Vector2(1, 1));
    ASSERT_TRUE(load(portal, "portal.hs"));
    ASSERT_EQ(portal.mDoors.size(), 1u);
    portal.adoptDoors();
    std::unique_ptr<Tarrow::Door> door(portal.mDoors[0]);  // the world's job in the game
    ASSERT_TRUE(load(*door, "door.hs"));
    EXPECT_EQ(door->mLightUpperLeft, 2);

    drain.addGenerator(&generator);
    door->addGenerator(&generator);
    EXPECT_EQ(portal.getAcceptableFluids(), (std::set<TC::FluidType>{TC::FT_WATER}));

    // Water reaching the drain: each particle goes to the generator and out of the level.
    int swallowed = 0;
    for (int step = 0; step < 600 && !portal.isComplete(); ++step) {
        if (swallowed < 22 && step % 4 == 0) {
            int const index = world->mFluids->addParticle(TC::FT_WATER, 1.0f, at, 0.0f);
            bool remove = false;
            drain.particleHasCollided(world->mFluids, Tarrow::ParticleDescription{TC::FT_WATER, index}, 0, remove);
            ASSERT_TRUE(remove);
            world->mFluids->removeParticle(Tarrow::ParticleDescription{TC::FT_WATER, index});
            ++swallowed;
        }
        drain.update(kStep);
        generator.update(kStep);
        door->update(kStep);
        portal.update(kStep);
        if (door->mLitCount < 20) {
            EXPECT_FALSE(portal.isComplete());
        }
    }
    EXPECT_EQ(door->mLitCount, 20);
    EXPECT_TRUE(door->isOn());
    EXPECT_TRUE(portal.isComplete());
    EXPECT_FALSE(door->mOpened);  // the only door is left for the win to open
    EXPECT_EQ(portal.getOverflow(), swallowed - 20);

    portal.openAllDoors();
    EXPECT_TRUE(door->mOpened);

    // Steam offered to the water chain stays in the level (the drain refuses it for the generator).
    int const steam = world->mFluids->addParticle(TC::FT_STEAM, 1.0f, at, 0.0f);
    bool remove = true;
    drain.particleHasCollided(world->mFluids, Tarrow::ParticleDescription{TC::FT_STEAM, steam}, 0, remove);
    EXPECT_FALSE(remove);
    EXPECT_FALSE(generator.isKilled());
}

}  // namespace
