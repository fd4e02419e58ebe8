// The sample character of Content/Tarrow loads whole (skeleton, sprites,
// atlas, animations, curve collection), animates and draws.
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Math/CurveManager.h"
#include "../../Graphics/GLTestFixture.h"

#include <memory>

using namespace Ostra;

namespace {

class SampleCharacterTest : public OstraTest::GLDrawingTest {
protected:
    void TearDown() override
    {
        mSkeleton.reset();
        CurveManager::resetForTests();
        GLDrawingTest::TearDown();
    }

    static void onLoaded(void* data) { sLoaded = *static_cast<Skeleton**>(data); }

    std::unique_ptr<Skeleton> mSkeleton;
    SpriteBatch mBatch;
    static Skeleton* sLoaded;
};

Skeleton* SampleCharacterTest::sLoaded = nullptr;

TEST_F(SampleCharacterTest, PipLoadsAnimatesAndDraws)
{
    CurveManager::resetForTests();
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 0);
    sLoaded = nullptr;
    Skeleton::loadSkeletonWithCallback("/Tarrow/Skeletons/pip.xml", makeCallback(&SampleCharacterTest::onLoaded),
                                       Vector2(32, 60), 0.0f, Vector2(1, 1), "pip");
    ASSERT_NE(sLoaded, nullptr);
    mSkeleton.reset(sLoaded);
    EXPECT_EQ(mSkeleton->getBones().size(), 8u);
    EXPECT_EQ(mSkeleton->getSprites().size(), 7u);
    AnimationManager& manager = mSkeleton->getAnimationManager();
    ASSERT_TRUE(manager.hasAnimation("idle"));
    ASSERT_TRUE(manager.hasAnimation("wave"));
    EXPECT_FLOAT_EQ(manager.getAnimation("wave")->getLength(), 1.2f);
    SharedPtr<SpriteAnimation> glow = mSkeleton->getSprite("bulb")->getAnimation("glow");
    ASSERT_TRUE(glow.get() != nullptr);
    EXPECT_EQ(glow->getPlaybackMode(), SpriteAnimation::PM_PINGPONG);
    EXPECT_EQ(mSkeleton->getSprite("bulb")->getAnimation("flash")->getPlaybackMode(), SpriteAnimation::PM_LOOP);

    mSkeleton->setScreenSpace(true);
    manager.playAnimation("idle", APM_LOOP, -1);
    EXPECT_EQ(mSkeleton->getSprite("head")->getCurrentAnimation()->getName(), "blink");
    manager.crossFade("wave", 0.0f, 0.25f, APM_ONCE, 0);
    for (int i = 0; i < 10; ++i) {
        mSkeleton->update(0.05f);
    }
    // The step that ends the fade advances nothing, so "wave" is at 0.45 s,
    // snapped to 13/30 s by its forced frame rate; screen space negates it.
    EXPECT_NEAR(mSkeleton->getBone("armR")->getLocalAngle(), -(2.2f - 0.7f * (13.0f / 30.0f - 0.3f) / 0.3f), 1e-3f);
    EXPECT_EQ(mSkeleton->getSprite("bulb")->getCurrentAnimation()->getName(), "flash");

    mBatch.start();
    mSkeleton->draw(&mBatch);
    mBatch.flush();
    drawn();
    // The light middle of the body: the torso stands 16 above the hip,
    // screen space turns that upwards on screen.
    EXPECT_TRUE(near(pixel(32, 44), Color(120, 220, 205, 255), 8));
    EXPECT_TRUE(near(pixel(2, 2), Color(0, 0, 0, 255)));
}

}  // namespace
