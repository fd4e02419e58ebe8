// The results popup's scenery: wind ribbons, the streaming tube walls and the
// bonus characters, with the villain's content missing or made by the test.
#include "game/screens/Screen_LevelResults.h"

#include "Screen_LevelResultsFixture.h"
#include "game/objects/SeaweedStrand.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/RenderTarget.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using namespace Ostra;
using Tarrow::Screen_Popup;

class ResultsDecorationsTest : public ResultsTest::Fixture {
protected:
    Screen_Popup* openPopup(int isBonus)
    {
        PropertyList list;
        list.setValueForKey("Stars", Property(2));
        list.setValueForKey("IsBonus", Property(isBonus));
        openOverGame(Tarrow::ST_POPUP, list);
        Screen_Popup* popup = top<Screen_Popup>();
        EXPECT_TRUE(popup && popup->mLayoutLoaded);
        return popup;
    }
};

TEST_F(ResultsDecorationsTest, ApproximateRootIsCloseEnoughForSpeeds)
{
    for (float x : {1.0f, 4.0f, 100.0f, 2500.0f, 90000.0f}) {
        float const root = std::sqrt(x);
        EXPECT_NEAR(Screen_Popup::_approxSqrt(x), root, 0.07f * root) << x;
    }
    EXPECT_EQ(Screen_Popup::_approxSqrt(1.0f), 1.0f);
    EXPECT_EQ(Screen_Popup::_approxSqrt(4.0f), 2.0f);
}

TEST_F(ResultsDecorationsTest, RibbonsNeedAPreviousFrameAndThenDieOfAge)
{
    Screen_Popup* popup = openPopup(0);
    ASSERT_TRUE(popup && popup->mWind);
    popup->mWind->removeParticle(0);
    for (int i = 0; i < popup->mWind->mCapacity; ++i) {
        popup->mWind->removeParticle(i);
    }
    popup->mLastDt = 0.0f;
    std::srand(7);
    for (int i = 0; i < 200; ++i) {
        popup->_addWindParticles();
    }
    EXPECT_EQ(popup->mWind->mLiveCount, 0) << "without a previous dt a ribbon would never die";

    popup->mLastDt = 1.0f / 60.0f;
    for (int i = 0; i < 200 && popup->mWind->mLiveCount == 0; ++i) {
        popup->_addWindParticles();
    }
    ASSERT_EQ(popup->mWind->mLiveCount, 1);
    RibbonParticle<10> const& p = popup->mWind->mParticles[popup->mWind->getLastIndexToVisit()];
    EXPECT_EQ(p.mPosition.Y, 480.0f) << "ribbons start on the bottom edge";
    EXPECT_GT(p.mLifetime, 0.0f);
    EXPECT_LT(p.mLifetime, 1.0f);
    EXPECT_GE(p.mFadeOutTime, 0.5f * p.mLifetime);
    EXPECT_LE(p.mFadeOutTime, 0.6f * p.mLifetime);

    // Frames age and trail every ribbon; none outlives its lifetime.
    frames(120);
    int live = 0;
    for (int i = 0; i <= popup->mWind->getLastIndexToVisit(); ++i) {
        RibbonParticle<10> const& q = popup->mWind->mParticles[i];
        if (q.mAlive) {
            ++live;
            EXPECT_EQ(q.mTrail[0], q.mPosition);
            EXPECT_LT(q.mPosition.Y, 480.0f) << "ribbons rise";
        }
    }
    EXPECT_EQ(live, popup->mWind->mLiveCount);
    EXPECT_LT(live, 20);
}

// Each frame turns every ribbon's last step by 0.075 x sin(50 x its
// remaining life) radians, so the ribbons wriggle as they rise; the ribbons
// are drawn with the wind texture on draw layer 4.
TEST_F(ResultsDecorationsTest, RibbonsWriggleAsTheyRiseAndDrawOnLayerFour)
{
    Screen_Popup* popup = openPopup(0);
    ASSERT_TRUE(popup && popup->mWind);
    std::srand(11);
    for (int i = 0; i < 600 && popup->mWind->mLiveCount < 3; ++i) {
        frame();
    }
    ASSERT_GE(popup->mWind->mLiveCount, 3);
    frames(5);  // every ribbon has moved at least once

    std::vector<Vector2> before;
    std::vector<bool> alive;
    for (int i = 0; i < popup->mWind->mCapacity; ++i) {
        before.push_back(popup->mWind->mParticles[i].mPosition);
        alive.push_back(popup->mWind->mParticles[i].mAlive);
    }
    frame();
    int checked = 0;
    int turned = 0;
    for (int i = 0; i <= popup->mWind->getLastIndexToVisit(); ++i) {
        RibbonParticle<10> const& p = popup->mWind->mParticles[i];
        if (!alive[size_t(i)] || !p.mAlive) {
            continue;
        }
        SCOPED_TRACE(i);
        // The step the integrator made, turned by w.
        Vector2 const step = p.mPosition - before[size_t(i)];
        float const w = 0.075f * std::sin(50.0f * p.mLifetime);
        Vector2 const expected(std::cos(w) * step.X - std::sin(w) * step.Y,
                               std::sin(w) * step.X + std::cos(w) * step.Y);
        Vector2 const kept = p.mPosition - p.mOldPosition;
        EXPECT_NEAR(kept.X, expected.X, 1e-3f);
        EXPECT_NEAR(kept.Y, expected.Y, 1e-3f);
        ++checked;
        turned += (kept - step).length() > 1e-2f ? 1 : 0;
    }
    EXPECT_GE(checked, 3);
    EXPECT_GE(turned, 1) << "no ribbon's step was turned noticeably";

    ASSERT_NE(popup->mWindTexture.get(), nullptr);
    popup->mSpriteBatch.start(SpriteBatch::BM_LAYERED_OPTIMAL);
    popup->_drawWind();
    SpriteBatch::LayerMap const& layers = popup->mSpriteBatch.getLayers();
    std::vector<int> used;
    for (auto const& entry : layers) {
        if (!entry.second.empty()) {
            used.push_back(entry.first);
        }
    }
    EXPECT_EQ(used, std::vector<int>{4});
    if (layers.count(4) && !layers.at(4).empty()) {
        EXPECT_EQ(layers.at(4).front()->textureName, popup->mWindTexture->getName());
    }
    popup->mSpriteBatch.discard();
}

TEST_F(ResultsDecorationsTest, TubeWallsStreamUpAndWrapOnlyOnceSettled)
{
    Screen_Popup* popup = openPopup(0);
    ASSERT_TRUE(popup && popup->mTubeWallA && popup->mTubeWallB);
    Vector2 const startA = popup->mTubeWallStart;  // as laid out
    Vector2 const startB = startA + Vector2(0.0f, 480.0f);
    float const step = 0.03125f * 480.0f;
    // Entering already ran one frame: the walls move whatever the dt.
    EXPECT_EQ(popup->mTubeWallA->getLocalPosition(), startA - Vector2(0.0f, step));

    // At 100 frames a second the walls are out of sight long before 1.5 s,
    // yet they stay put while the popup settles.
    frames(140, 0.01f);
    EXPECT_NEAR(popup->mTubeWallA->getLocalPosition().Y, startA.Y - 141 * step, 0.1f);
    while (popup->mOutroTimer > 0.0f) {
        frame(0.01f);
    }
    frame(0.01f);  // settled: A is back where it was laid out, B keeps its distance
    Vector2 const a = popup->mTubeWallA->getLocalPosition();
    Vector2 const b = popup->mTubeWallB->getLocalPosition();
    EXPECT_EQ(a, startA);
    EXPECT_NEAR(b.Y - a.Y, startB.Y - startA.Y, 0.01f);
    EXPECT_NEAR(b.X, a.X, 0.01f);

    // Leaving holds the walls again for 1.5 s.
    Widget::WidgetActionRet ret;
    popup->handleEvent(300, ret, nullptr);
    frames(140, 0.01f);
    EXPECT_LT(popup->mTubeWallA->getLocalPosition().Y, startA.Y - 100.0f * step);
}

TEST_F(ResultsDecorationsTest, BonusShowsTheShippedVillainAndBalloonMachine)
{
    Screen_Popup* popup = openPopup(1);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->mHero, nullptr) << "no hero after a bonus level";
    ASSERT_TRUE(popup->mVexActor && popup->mPuffkinActor);
    EXPECT_TRUE(popup->mVexActor->getSkeleton());
    EXPECT_TRUE(popup->mPuffkinActor->getSkeleton());
    EXPECT_NE(popup->mBalloonString, nullptr) << "the machine's string bone ties the balloon";
    EXPECT_EQ(popup->mBalloonTimer, 1.25f);
    // Past the first balloon trick and back to the idle.
    frames(200);
    Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_ALL);
    EXPECT_EQ(Ostra::GraphicsGL::checkForError(), GLenum(GL_NO_ERROR));
}

// The villain idles, plays one of his ten balloon tricks 1.25 s after the
// layout has loaded, and goes back to idling for good.
TEST_F(ResultsDecorationsTest, TheVillainPlaysOneBalloonTrickThenIdles)
{
    Screen_Popup* popup = openPopup(1);
    ASSERT_TRUE(popup);
    SkeletonActor* vex = popup->mVexActor;
    ASSERT_TRUE(vex && vex->getSkeleton());
    float const dt = 1.0f / 64.0f;
    EXPECT_EQ(vex->getCurrentAnimationName(), "BALLOON_IDLE");
    frames(int(1.2f / dt), dt);
    EXPECT_EQ(vex->getCurrentAnimationName(), "BALLOON_IDLE");
    frames(int(0.1f / dt), dt);
    std::string const trick = vex->getCurrentAnimationName();
    ASSERT_EQ(trick.rfind("BALLOON_", 0), 0u) << trick;
    int const n = std::atoi(trick.c_str() + 8);
    EXPECT_TRUE(n >= 1 && n <= 10) << trick;
    int i = 0;
    while (vex->getCurrentAnimationName() != "BALLOON_IDLE" && i < 64 * 30) {
        frame(dt);
        ++i;
    }
    EXPECT_EQ(vex->getCurrentAnimationName(), "BALLOON_IDLE") << "back to idling after " << trick;
    frames(64 * 5, dt);
    EXPECT_EQ(vex->getCurrentAnimationName(), "BALLOON_IDLE") << "one trick per popup";
}

// After a bonus level a tap on the tube squeezes the shipped bellows once; a
// tap while they blow does nothing; when they are done they idle again and
// the next tap squeezes them anew.
TEST_F(ResultsDecorationsTest, TappingTheBonusTubeSqueezesTheBellowsOnceAtATime)
{
    Screen_Popup* popup = openPopup(1);
    ASSERT_TRUE(popup);
    SkeletonActor* bellows = popup->mPuffkinActor;
    ASSERT_TRUE(bellows && bellows->getSkeleton());
    frames(90);  // the tube has slid in
    ASSERT_EQ(bellows->getCurrentAnimationName(), "puffkin_idle");
    unsigned bits = 0;
    ASSERT_TRUE(bellows->getGroupBits("Tap", bits)) << "the bellows have a tap reaction";
    std::vector<std::string> const taps = bellows->getGroupMembers().at(bits);
    ASSERT_FALSE(taps.empty());
    auto tapping = [&] {
        return std::find(taps.begin(), taps.end(), bellows->getCurrentAnimationName()) != taps.end();
    };
    Widget::WidgetActionRet ret;

    popup->handleEvent(Screen_Popup::kTube, ret, nullptr);
    EXPECT_TRUE(popup->mTapBusy);
    EXPECT_TRUE(tapping()) << bellows->getCurrentAnimationName();
    frames(6);
    ASSERT_TRUE(tapping());
    Animation* const squeeze = bellows->getSkeleton()->getAnimationManager().getCurrentAnimation();
    ASSERT_NE(squeeze, nullptr);
    float const into = squeeze->getTime();
    ASSERT_GT(into, 0.0f);
    popup->handleEvent(Screen_Popup::kTube, ret, nullptr);
    EXPECT_EQ(bellows->getSkeleton()->getAnimationManager().getCurrentAnimation(), squeeze);
    EXPECT_EQ(squeeze->getTime(), into) << "a busy tap starts nothing";

    int i = 0;
    while (popup->mTapBusy && i < 600) {
        frame();
        ++i;
    }
    ASSERT_FALSE(popup->mTapBusy) << "the squeeze ends";
    EXPECT_LT(i, 120) << "within two seconds";
    frame();
    EXPECT_EQ(bellows->getCurrentAnimationName(), "puffkin_idle") << "back to breathing";
    popup->handleEvent(Screen_Popup::kTube, ret, nullptr);
    EXPECT_TRUE(popup->mTapBusy);
    EXPECT_TRUE(tapping()) << bellows->getCurrentAnimationName();
}

// The tube's background streams a quarter as fast after a bonus level; the
// villain's picture is made to the size of its frame, with the villain
// scaled and placed inside it, and made again when the graphics context
// comes back.
TEST_F(ResultsDecorationsTest, TheBackgroundStreamsByLevelKindAndThePictureFitsItsFrame)
{
    // A design of half the screen: the villain is drawn twice as large.
    struct Restore {
        Vector2 const design = ScreenCoord::sDesignRes;
        ~Restore() { ScreenCoord::sDesignRes = design; }
    } const restore;
    ScreenCoord::sDesignRes = Vector2(160.0f, 240.0f);
    for (int bonus : {0, 1}) {
        SCOPED_TRACE(bonus);
        restartStack();
        Screen_Popup* popup = openPopup(bonus);
        ASSERT_TRUE(popup);
        auto* background = dynamic_cast<Widget_Label*>(popup->mWidgetManager->getWidget(10));
        ASSERT_NE(background, nullptr);
        float const before = background->getUVRect().upperLeft.Y;
        frames(10);
        float const speed = bonus ? 0.000625f : 0.0025f;
        EXPECT_NEAR(background->getUVRect().upperLeft.Y - before, 10.0f * speed, 1e-5f);
    }

    Screen_Popup* popup = top<Screen_Popup>();
    Widget* frame = popup->mWidgetManager->getWidget(190);
    ASSERT_NE(frame, nullptr);
    Vector2 const size = frame->getSize();
    float const scale = PlatformManager::getInstancePtr()->mScaleFactor;
    ASSERT_NE(popup->mRenderBuffer.get(), nullptr);
    EXPECT_EQ(popup->mRenderBuffer->getContentSize(), Vector2(float(int(size.X * scale)), float(int(size.Y * scale))));
    Skeleton* villain = popup->mVexActor->getSkeleton();
    ASSERT_NE(villain, nullptr);
    float const m = 0.85f * 2.0f;
    EXPECT_FLOAT_EQ(std::fabs(villain->getLocalScale().X), m);
    EXPECT_FLOAT_EQ(std::fabs(villain->getLocalScale().Y), m);
    EXPECT_NEAR(popup->mVexActor->getPosition().X, 0.69f * size.X, 1e-3f);
    EXPECT_NEAR(popup->mVexActor->getPosition().Y, 0.025f * size.Y, 1e-3f);

    RenderTexture2D* const old = popup->mRenderBuffer.get();
    popup->recreateGraphicsContext();
    ASSERT_NE(popup->mRenderBuffer.get(), nullptr);
    EXPECT_NE(popup->mRenderBuffer.get(), old);
    EXPECT_TRUE(popup->mRenderBuffer->isComplete());
    EXPECT_EQ(popup->mRenderBuffer->getContentSize(), Vector2(float(int(size.X * scale)), float(int(size.Y * scale))));
    Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_ALL);
    EXPECT_EQ(Ostra::GraphicsGL::checkForError(), GLenum(GL_NO_ERROR));
}

TEST_F(ResultsDecorationsTest, BonusWithUnreadableCharactersShowsThePopupAlone)
{
    for (char const* path : {"/Tarrow/Skeletons/puffkin.skeleton", "/Tarrow/Skeletons/vex_puffkin.skeleton",
                             "/Tarrow/Animations/puffkin.xml", "/Tarrow/Animations/vex_puffkin.xml"}) {
        mDir.write(path, "not a document");
    }
    Screen_Popup* popup = openPopup(1);
    ASSERT_TRUE(popup);
    ASSERT_TRUE(popup->mVexActor && popup->mPuffkinActor);
    EXPECT_EQ(popup->mBalloonString, nullptr);
    frames(200);
    Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_ALL);
    EXPECT_EQ(Ostra::GraphicsGL::checkForError(), GLenum(GL_NO_ERROR));
}

TEST_F(ResultsDecorationsTest, BalloonMachineWithItsBoneTrailsAString)
{
    // A machine of one bone named as the string expects, and a villain.
    char const* skeleton = R"(<?xml version="1.0"?>
<Skeleton name="%s">
  <Bone name="%s" localPos="0 10"/>
</Skeleton>)";
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, skeleton, "Puffkin", "ikBoneName123");
    mDir.write("/Tarrow/Skeletons/puffkin.skeleton", buffer);
    std::snprintf(buffer, sizeof buffer, skeleton, "VEX_POPUP", "body");
    mDir.write("/Tarrow/Skeletons/vex_puffkin.skeleton", buffer);
    char const* actor = R"(<?xml version="1.0"?><AnimationList><Animations/></AnimationList>)";
    mDir.write("/Tarrow/Animations/puffkin.xml", actor);
    mDir.write("/Tarrow/Animations/vex_puffkin.xml", actor);

    Screen_Popup* popup = openPopup(1);
    ASSERT_TRUE(popup);
    ASSERT_TRUE(popup->mPuffkinActor->getSkeleton());
    ASSERT_NE(popup->mBalloonStringBone, nullptr);
    ASSERT_NE(popup->mBalloonString, nullptr);
    EXPECT_EQ(popup->mBalloonString->mSwayStrength, 10.0f);
    EXPECT_EQ(popup->mBalloonString->mDamping, 0.98f);
    EXPECT_FLOAT_EQ(popup->mBalloonString->mStrandGravity, 50.0f * ScreenCoord::sResConvert.Y);
    frames(30);
    Widget* tube = popup->mWidgetManager->getWidget(Screen_Popup::kTube);
    EXPECT_EQ(popup->mPuffkinActor->getPosition(), tube->getLocalPosition()) << "the machine floats with the tube";
    Ostra::ScreenManager::draw(Ostra::ScreenManager::DRAW_ALL);
}

}  // namespace
