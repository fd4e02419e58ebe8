// The sample actor of Content/Tarrow: Pip's actor description loads with its
// skeleton, hat and spark emitter, greets, chains back to a rest, and draws
// one frame with the hat on and sparks in the air.
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/Particles/ParticleEmitter.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Platform/AudioKit.h"
#include "../../Graphics/GLTestFixture.h"

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace Ostra;

namespace {

// Each test gets a drawing surface from the base fixture, the real Content folder as a file
// source, and manual audio output. The output setting and the curve manager are shared by the
// whole process, so SetUp changes them and TearDown puts them back.
class SampleActorTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        // The old output is read before it is replaced, so that TearDown can restore it.
        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        CurveManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 0);
    }

    void TearDown() override
    {
        // The actor goes first, while the sound manager, the curves and the drawing context it may
        // use still exist.
        mActor.reset();
        SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        CurveManager::resetForTests();
        GLDrawingTest::TearDown();
    }

    std::unique_ptr<SkeletonActor> mActor;
    SpriteBatch mBatch;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Automatic;
};

TEST_F(SampleActorTest, PipGreetsWithHatAndSparks)
{
    // A fixed seed makes everything drawn from std::rand repeat from run to run.
    std::srand(3);
    mActor.reset(new SkeletonActor());
    SkeletonActor& pip = *mActor;
    pip.loadSkeletonWithAnimationDescriptions("pip", "/Tarrow/Skeletons/pip.xml", "/Tarrow/Actors/pip.xml");
    ASSERT_NE(pip.getSkeleton(), nullptr);
    ASSERT_TRUE(pip.isDescriptionLoaded());
    EXPECT_EQ(pip.getActorAnimationNames(), (std::vector<std::string>{"Breathe", "Bob", "Wave"}));
    ASSERT_EQ(pip.getEmitters().size(), 1u);
    ParticleEmitter* sparks = pip.getEmitters()[0];
    EXPECT_STREQ(sparks->getName(), "pipSparks");
    EXPECT_EQ(sparks->getParent(), pip.getSkeleton()->getBone("antenna"));

    ASSERT_TRUE(pip.init(Vector2(32, 66), "meadow", Vector2(1, 1), true));
    // The hat is shown by placing alone; no animation has been played yet.
    ASSERT_EQ(pip.getShownProps().count("hat"), 1u);
    pip.playAnimationFromGroup("greet", APM_ONCE, 0, false);
    EXPECT_EQ(pip.getCurrentAnimationName(), "Wave");
    EXPECT_TRUE(sparks->mActive);
    EXPECT_EQ(sparks->mParticlesLeft, 12);
    // Twelve steps of 1/30 s bring the greeting to 0.4 s.
    for (int step = 0; step < 12; ++step) {
        pip.update(1.0f / 30.0f);
    }
    ASSERT_GT(sparks->getParticleSet().mLiveCount, 0);

    mBatch.start();
    pip.draw(&mBatch, true);
    mBatch.flush();
    drawn();
    // The light middle of the body, the hat's crown above the head, and the
    // newest spark (sparks draw over the character).
    EXPECT_TRUE(near(pixel(32, 47), Color(120, 220, 205, 255), 8));
    EXPECT_TRUE(near(pixel(25, 8), Color(200, 70, 50, 255), 8));
    ParticleSet const& set = sparks->getParticleSet();
    Particle const* newest = nullptr;
    // The last index is itself visited, hence <=. Dead slots may lie between live ones and are
    // skipped. Remaining life is compared as a share of the total, so particles with different
    // lifetimes rank fairly: 0.9 of 1 s left beats 1.5 of 2 s.
    for (int i = 0; i <= set.getLastIndexToVisit(); ++i) {
        Particle const& p = set.mParticles[size_t(i)];
        if (p.mAlive && (newest == nullptr || p.mLifetime / p.mTotalLifetime > newest->mLifetime / newest->mTotalLifetime)) {
            newest = &p;
        }
    }
    ASSERT_NE(newest, nullptr);
    int const x = int(std::floor(newest->mPosition.X));
    int const y = int(std::floor(newest->mPosition.Y));
    // The position must lie on the surface before its pixel is read.
    ASSERT_TRUE(x >= 0 && x < kSize && y >= 0 && y < kSize) << x << ", " << y;
    EXPECT_TRUE(near(pixel(x, y), Color(255, 235, 140, 255), 12)) << x << ", " << y;
    EXPECT_TRUE(near(pixel(2, 60), Color(0, 0, 0, 255)));

    // After the greeting Pip rests: Breathe (Bob is only for the menu).
    for (int step = 0; step < 40; ++step) {
        // Forty more steps make 52 in all, about 1.73 s, by which time the greeting, played once,
        // has ended and chained on.
        pip.update(1.0f / 30.0f);
    }
    EXPECT_EQ(pip.getCurrentAnimationName(), "Breathe");
    EXPECT_TRUE(sparks->mActive);
    EXPECT_EQ(sparks->mParticlesLeft, -1);
}

}  // namespace
