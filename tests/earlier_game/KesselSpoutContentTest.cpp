// The shipped definitions of the spouts, drains, intakes and bobbers
// (Content/Kessel/Objects, made by tools/make_kessel_spout_art.py) load
// completely, with the sprites, animations, curves and textures their kinds
// use and nothing reported missing; and a bobber definition lacking its
// sprites loads, names each missing one in the log and still works.
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselSpout.h"

#include "KesselHazardTestSupport.h"
#include "LogCapture.h"

#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/CurveManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

using Kessel::InteractiveObject;
using Kessel::Spout;
using Kessel::StarSeed;
using Ostra::Vector2;

namespace {

class KesselSpoutContentTest : public KesselHazardTest::ContentFixture {
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        Ostra::CurveManager::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                            "/Content/Kessel", 1);
    }
    void TearDown() override
    {
        Ostra::CurveManager::resetForTests();
        ContentFixture::TearDown();
    }

    // Loads `file` into `object` with the level entry's `properties`; returns the log of the load.
    std::string load(InteractiveObject* object, std::string const& file, KesselHazardTest::LoadRecord& record,
                     Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        return OstraTest::captureLog([&] {
            object->init(file, properties, Ostra::makeCallback(&record, &KesselHazardTest::LoadRecord::onLoaded));
        });
    }
};

TEST_F(KesselSpoutContentTest, ShippedSpoutsLoadAsTheirTypes)
{
    std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
    struct Case {
        char const* file;
        Spout::SpoutType type;
        size_t foreground;
        int valve;
        bool interactive;
    };
    Case const cases[] = {
        {"/Objects/spout.hs", Spout::SPOUT_OPEN, 1, -1, false},
        {"/Objects/touch_spout.hs", Spout::SPOUT_TOUCH, 2, 1, true},
        {"/Objects/basic_drain.hs", Spout::SPOUT_DRAIN, 1, -1, false},
        // The funnel and its grate, which the second character's goal hides.
        {"/Objects/intake.hs", Spout::SPOUT_INTAKE, 2, -1, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        auto spout = std::make_unique<Spout>(Vector2(10, 10), 0.0f, Vector2(1, 1), fluids.get(), Spout::SPOUT_OPEN);
        KesselHazardTest::LoadRecord record;
        std::string const log = load(spout.get(), c.file, record);
        EXPECT_EQ(record.calls, 1);
        EXPECT_TRUE(record.loaded);
        EXPECT_EQ(log.find("missing content"), std::string::npos) << log;
        EXPECT_EQ(log.find("has no"), std::string::npos) << log;
        EXPECT_EQ(spout->mSpoutType, c.type);
        EXPECT_EQ(spout->mForegroundSprites.size(), c.foreground);
        EXPECT_EQ(spout->mValveIndex, c.valve);
        EXPECT_EQ(spout->mInteractive, c.interactive);
        EXPECT_FALSE(spout->mLocalShapes.empty());
    }
}

// The touch spout's valve wheel turns half a turn at half a turn a second
// while held, stops there, and turns back once let go.
TEST_F(KesselSpoutContentTest, TheTouchSpoutsValveTurnsWhileHeldAndBack)
{
    std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
    auto spout = std::make_unique<Spout>(Vector2(10, 10), 0.0f, Vector2(1, 1), fluids.get(), Spout::SPOUT_OPEN);
    KesselHazardTest::LoadRecord record;
    load(spout.get(), "/Objects/touch_spout.hs", record);
    ASSERT_TRUE(record.loaded);
    ASSERT_EQ(spout->mValveIndex, 1);
    Ostra::Sprite* valve = spout->mForegroundSprites[1].sprite;
    float const step = 1.0f / 60.0f;
    float const pi = 3.14159265f;
    spout->handleTouchDown(Vector2(10, 10));
    for (int i = 0; i < 30; ++i) {
        spout->update(step);
    }
    EXPECT_NEAR(valve->getLocalAngle(), pi / 2, 1e-4f);
    for (int i = 0; i < 60; ++i) {
        spout->update(step);
    }
    EXPECT_NEAR(valve->getLocalAngle(), pi, 1e-5f) << "stops at half a turn";
    spout->handleTouchUp(Vector2(10, 10));
    spout->update(step);
    EXPECT_NEAR(valve->getLocalAngle(), pi - pi * step, 1e-4f);
    for (int i = 0; i < 90; ++i) {
        spout->update(step);
    }
    EXPECT_NEAR(valve->getLocalAngle(), 0.0f, 1e-5f);
}

// The second character's goal hides the intake's grate (its second
// foreground sprite); another preset, or "GoalPreset" without "Goal", does not.
TEST_F(KesselSpoutContentTest, TheSecondCharactersGoalHidesTheIntakesGrate)
{
    std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
    struct Case {
        std::vector<std::pair<char const*, char const*>> level;
        bool goal;
        char const* preset;
        bool grateVisible;
    };
    Case const cases[] = {
        {{{"Goal", "1"}, {"GoalPreset", "Grumbo"}}, true, "Grumbo", false},
        {{{"Goal", "1"}, {"GoalPreset", "Mudlin"}}, true, "Mudlin", true},
        {{{"Goal", "0"}, {"GoalPreset", "Grumbo"}}, false, "", true},
        {{{"Goal", "1"}}, true, "", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level.size() << " keys, preset " << c.preset);
        auto spout = std::make_unique<Spout>(Vector2(10, 10), 0.0f, Vector2(1, 1), fluids.get(), Spout::SPOUT_OPEN);
        Ostra::PropertyList level;
        for (auto const& entry : c.level) {
            level.setValueForKey(entry.first, Ostra::Property(entry.second));
        }
        KesselHazardTest::LoadRecord record;
        load(spout.get(), "/Objects/intake.hs", record, level);
        ASSERT_TRUE(record.loaded);
        ASSERT_EQ(spout->mForegroundSprites.size(), 2u);
        EXPECT_EQ(spout->mGoal, c.goal);
        EXPECT_EQ(spout->mGoalPreset, c.preset);
        EXPECT_EQ(spout->mForegroundSprites[1].sprite->visible, c.grateVisible);
        EXPECT_TRUE(spout->mForegroundSprites[0].sprite->visible);
    }
}

TEST_F(KesselSpoutContentTest, ShippedOpenSpoutPoursFromItsMouth)
{
    std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
    auto spout = std::make_unique<Spout>(Vector2(0, 0), 0.0f, Vector2(1, 1), fluids.get(), Spout::SPOUT_OPEN);
    KesselHazardTest::LoadRecord record;
    load(spout.get(), "/Objects/spout.hs", record);
    ASSERT_TRUE(record.loaded);
    ASSERT_FALSE(spout->mParticleQueue.empty());
    for (int i = 0; i < 10; ++i) {
        spout->update(1.0f / 60.0f);
    }
    Ostra::FluidParticleSet* water = fluids->getParticlesForFluid(KesselConstants::FT_WATER);
    ASSERT_GT(water->mLiveCount, 0);
    // Every particle starts just outside the pipe's right end, not inside its shape.
    for (Ostra::FluidParticle const& p : water->mParticles) {
        if (p.mAlive) {
            int shape = -1;
            EXPECT_FALSE(spout->contains(p.mPosition, shape)) << p.mPosition.X << "," << p.mPosition.Y;
            EXPECT_GT(p.mPosition.X, 2.5f);
        }
    }
}

// The shipped spout pours 120 drops of water by its definition; a level entry
// that gives a supply of its own replaces that one, so that the spout pours
// what it reports.
TEST_F(KesselSpoutContentTest, ALevelsSupplyReplacesTheDefinitionsOne)
{
    struct Case {
        std::vector<std::pair<char const*, Ostra::Property>> level;
        int fluid;
        size_t queued;
        bool infinite;
        int remaining;
    };
    Case const cases[] = {
        {{}, KesselConstants::FT_WATER, 120, false, 120},
        {{{"FluidType", "water"}, {"NumberParticles", 30}}, KesselConstants::FT_WATER, 30, false, 30},
        {{{"FluidType", "steam"}, {"NumberParticles", 12}}, KesselConstants::FT_STEAM, 12, false, 12},
        {{{"FluidType", "mud"}, {"NumberParticles", 10}}, KesselConstants::FT_MUD, 10, false, 0},
        {{{"FluidType", "water"}}, KesselConstants::FT_WATER, 1, true, -1},
        // A count without a fluid is no supply of its own.
        {{{"NumberParticles", 30}}, KesselConstants::FT_WATER, 120, false, 120},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level.size() << " keys, fluid " << c.fluid);
        std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
        auto spout = std::make_unique<Spout>(Vector2(0, 0), 0.0f, Vector2(1, 1), fluids.get(), Spout::SPOUT_OPEN);
        Ostra::PropertyList level;
        for (auto const& entry : c.level) {
            level.setValueForKey(entry.first, entry.second);
        }
        KesselHazardTest::LoadRecord record;
        load(spout.get(), "/Objects/spout.hs", record, level);
        ASSERT_TRUE(record.loaded);
        EXPECT_EQ(spout->mParticleQueue.size(), c.queued);
        EXPECT_EQ(spout->mInfinite, c.infinite);
        EXPECT_EQ(spout->mRemainingParticles, c.remaining);
        for (Spout::QueuedParticle const& entry : spout->mParticleQueue) {
            EXPECT_EQ(entry.fluid, c.fluid);
        }
    }

    // The level's 30 pour, and then the spout is dry.
    std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
    auto spout = std::make_unique<Spout>(Vector2(0, 0), 0.0f, Vector2(1, 1), fluids.get(), Spout::SPOUT_OPEN);
    Ostra::PropertyList level;
    level.setValueForKey("FluidType", Ostra::Property("water"));
    level.setValueForKey("NumberParticles", Ostra::Property(30));
    level.setValueForKey("ParticlesPerSecond", Ostra::Property(600));
    KesselHazardTest::LoadRecord record;
    load(spout.get(), "/Objects/spout.hs", record, level);
    for (int i = 0; i < 10; ++i) {
        spout->update(1.0f / 60.0f);
    }
    EXPECT_EQ(fluids->getParticlesForFluid(KesselConstants::FT_WATER)->mLiveCount, 30);
    EXPECT_TRUE(spout->mParticleQueue.empty());
    EXPECT_EQ(spout->mRemainingParticles, 0);
}

// A drop falling on the intake's funnel (a level's pouring spout may use the
// shape, as a shower does) comes to rest on its wide rim instead of being let
// in through it: the shipped outline is listed clockwise, so each edge's
// normal faces out; an outline listed the other way round, as the funnel's
// once was, is turned round when it loads, with a log line.
TEST_F(KesselSpoutContentTest, ADropFallingOnTheFunnelRestsOnItsRim)
{
    mDir.write("/Bad/anticlockwise_intake.hs",
               "<?xml version=\"1.0\"?><InteractiveObject><Shapes><Shape>"
               "<Point pos=\"-0.6 -2.4\"/><Point pos=\"0.6 -2.4\"/><Point pos=\"2.6 2.6\"/>"
               "<Point pos=\"-2.6 2.6\"/></Shape></Shapes><Sprites><Sprite filename=\"/Objects/intake_sprite.xml\" "
               "pos=\"0 0\" angle=\"0\" gridSize=\"6.4 6.4\" sizeRefAnim=\"IDLE\"/></Sprites>"
               "<DefaultProperties><Property name=\"SpoutType\" value=\"intake\"/></DefaultProperties>"
               "</InteractiveObject>");
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
    float const rim = 2.6f;
    for (char const* file : {"/Objects/intake.hs", "/Bad/anticlockwise_intake.hs"}) {
        SCOPED_TRACE(file);
        bool const turned = std::string(file).find("Bad") != std::string::npos;
        std::unique_ptr<Kessel::Fluids> fluids = makeFluids();
        auto spout = std::make_unique<Spout>(Vector2(0, 0), 0.0f, Vector2(1, 1), fluids.get(), Spout::SPOUT_OPEN);
        Ostra::PropertyList level;
        level.setValueForKey("SpoutType", Ostra::Property("openspout"));
        KesselHazardTest::LoadRecord record;
        std::string const log = load(spout.get(), file, record, level);
        ASSERT_TRUE(record.loaded);
        EXPECT_EQ(log.find("shape 0 is listed anticlockwise") != std::string::npos, turned) << log;
        ASSERT_EQ(spout->mLocalShapes.size(), 1u);
        std::vector<Vector2> const& outline = spout->mLocalShapes[0];
        ASSERT_EQ(outline.size(), 4u);
        // Listed clockwise (y up): a negative signed area.
        float twiceArea = 0.0f;
        for (size_t i = 0; i < outline.size(); ++i) {
            Vector2 const& a = outline[i];
            Vector2 const& b = outline[(i + 1) % outline.size()];
            twiceArea += a.X * b.Y - b.X * a.Y;
        }
        EXPECT_LT(twiceArea, 0.0f);

        // Let fall from 4 units above the rim; each step the world hands a
        // drop inside the shape to the spout.
        int const index = fluids->addParticle(KesselConstants::FT_WATER, 1.0f, Vector2(0.5f, rim + 4.0f), 0.0f);
        ASSERT_GE(index, 0);
        Kessel::ParticleDescription const drop = fluids->handle(KesselConstants::FT_WATER, index);
        Ostra::FluidParticle& p = fluids->getParticlesForFluid(KesselConstants::FT_WATER)->mParticles[size_t(index)];
        int contacts = 0;
        for (int step = 0; step < 240; ++step) {
            fluids->update(1.0f / 60.0f);
            int shape = -1;
            if (spout->contains(p.mPosition, shape)) {
                ++contacts;
                bool remove = true;
                spout->particleHasCollided(fluids.get(), drop, shape, remove);
                EXPECT_FALSE(remove);
                // Pushed out: never left moving into the funnel.
                EXPECT_GE(p.mPosition.Y - p.mOldPosition.Y, 0.0f) << step;
            }
        }
        EXPECT_GT(contacts, 0);
        EXPECT_NEAR(p.mPosition.X, 0.5f, 0.01f);
        EXPECT_NEAR(p.mPosition.Y, rim, 0.05f);
        EXPECT_LT((p.mPosition - p.mOldPosition).length(), 0.01f);
    }
}

TEST_F(KesselSpoutContentTest, ShippedBobberHasItsFourSpritesCurvesAndTextures)
{
    auto bobber = std::make_unique<StarSeed>(Vector2(10, 10), 0.0f, Vector2(1, 1));
    KesselHazardTest::LoadRecord record;
    std::string const log = load(bobber.get(), "/Objects/star.hs", record);
    EXPECT_TRUE(record.loaded);
    EXPECT_EQ(log.find("missing content"), std::string::npos) << log;
    EXPECT_EQ(log.find("has no"), std::string::npos) << log;
    ASSERT_EQ(bobber->mForegroundSprites.size(), 4u);
    std::vector<std::vector<std::string>> const animations = {
        {"IDLE"}, {"IDLE"}, {"BOBBER_EMPTY", "BOBBER_FULL", "appear", "disappear"}, {"IDLE", "appear", "disappear"}};
    for (size_t i = 0; i < animations.size(); ++i) {
        for (std::string const& name : animations[i]) {
            EXPECT_NE(bobber->mForegroundSprites[i].sprite->getAnimation(name).get(), nullptr) << i << " " << name;
        }
    }
    EXPECT_EQ(bobber->mForegroundSprites[2].sprite->getCurrentAnimation()->getName(), "BOBBER_EMPTY");
    EXPECT_EQ(bobber->mNumParticlesToHatch, 5);
    // The bob moves the bobber up and down; the gulp swells it past its size and settles.
    ASSERT_NE(bobber->mBobCurve.get(), nullptr);
    EXPECT_NE(bobber->mBobCurve->evaluate(0.0f), bobber->mBobCurve->evaluate(1.0f / 6.0f));
    ASSERT_NE(bobber->mScaleCurve.get(), nullptr);
    EXPECT_GT(bobber->mScaleCurve->evaluate(0.07f), 1.1f);
    EXPECT_NEAR(bobber->mScaleCurve->evaluate(1.0f), 1.0f, 1e-4f);
}

TEST_F(KesselSpoutContentTest, BobberWithoutItsSpritesNamesThemAndStillHatches)
{
    mDir.write("/Bad/bare.hs", KesselHazardTest::definitionXml({{"/O/one.xml"}}));
    writeSprite("/O/one.xml", {"IDLE"});
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
    auto bobber = std::make_unique<StarSeed>(Vector2(0, 0), 0.0f, Vector2(1, 1));
    KesselHazardTest::LoadRecord record;
    std::string const log = load(bobber.get(), "/Bad/bare.hs", record);
    EXPECT_TRUE(record.loaded);
    for (char const* missing : {"foreground sprite 1 (glow)", "foreground sprite 2 (body)",
                                "foreground sprite 3 (face)"}) {
        EXPECT_NE(log.find(std::string("'/Bad/bare.hs' has no ") + missing), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("foreground sprite 0"), std::string::npos) << log;

    bool remove = false;
    for (int i = 0; i < 30; ++i) {
        bobber->update(1.0f / 60.0f);
    }
    bobber->particleHasCollided(nullptr, Kessel::ParticleDescription{KesselConstants::FT_WATER, 0, 1}, 0, remove);
    EXPECT_TRUE(remove);
    EXPECT_EQ(bobber->mAbsorbedCount, 1);
}

}  // namespace
