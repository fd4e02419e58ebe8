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

    // Loads `file` into `object`; returns the log of the load.
    std::string load(InteractiveObject* object, std::string const& file, KesselHazardTest::LoadRecord& record)
    {
        return OstraTest::captureLog([&] {
            object->init(file, Ostra::PropertyList(),
                         Ostra::makeCallback(&record, &KesselHazardTest::LoadRecord::onLoaded));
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
        {"/Objects/intake.hs", Spout::SPOUT_INTAKE, 1, -1, false},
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
