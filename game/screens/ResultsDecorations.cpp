// The results popup's moving scenery: tube walls streaming past, wind ribbons
// rising from the bottom edge and, after a bonus level, the villain on his
// balloon machine (the villain drawn into an offscreen picture shown inside
// frame 190, the machine floating with the tube and trailing a string).
#include "game/screens/Screen_LevelResults.h"

#include "game/objects/SeaweedStrand.h"
#include "game/world/TC.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Animation/SkeletalAnimation/Bone.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/RenderTarget.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Tarrow {

namespace {

int const kWindParticles = 50;
float const kWindDamping = 0.02f;
int const kWindLayer = 4;
int const kPictureLayer = 10;
char const* const kWindTexture = "/Tarrow/Textures/particle_wind_ribbon_4.png";
char const* const kStringTexture = "/Tarrow/Textures/white.png";
char const* const kStringBone = "ikBoneName123";
float const kFirstBalloonDelay = 1.25f;

// Zero counts as positive, so multiplying by the result never wipes out a size.
float signOf(float v) { return v < 0.0f ? -1.0f : 1.0f; }

// Gives 0 to 10000 inclusive. The small factors in _addWindParticles are scaled to that range:
// 0.0000999 times 10000 is 0.999.
int roll() { return std::rand() % 10001; }

// Screen size over design size, by length.
float sizeFactor()
{
    // Compares the diagonals, so both width and height count. A 1280 by 1920 screen over a 640 by
    // 960 design gives 2; a design size of zero gives 1 instead of a division by zero.
    float const design = Ostra::ScreenCoord::sDesignRes.length();
    return design > 0.0f ? Ostra::ScreenCoord::sScreenSize.length() / design : 1.0f;
}

}  // namespace

float Screen_Popup::_approxSqrt(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int32_t const one = 0x3F800000;
    bits = one + ((bits - one) >> 1);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

void Screen_Popup::_setupRenderBuffer(int width, int height)
{
    // The old picture is dropped first, so each early return leaves the pointer empty. _drawBonus
    // tests for that and skips the picture.
    mRenderBuffer = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    Ostra::GraphicsGL::Extensions const* extensions = Ostra::GraphicsGL::getExtensions();
    // A frame of no size, or a GL without framebuffer objects, gets no picture.
    if (width <= 0 || height <= 0 || !extensions || !extensions->framebufferObject) {
        return;
    }
    mRenderBuffer = Ostra::createRenderTexture2D(unsigned(width), unsigned(height), Ostra::RenderTexture2D::BF_RGBA4444);
}

void Screen_Popup::_buildBonusCharacters()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    float const design = Ostra::ScreenCoord::sDesignRes.X;
    // Scales by width alone. For the villain this size and the position given to init are replaced
    // later in _setUpBonusPicture.
    float const k = design > 0.0f ? screen.X / design : 1.0f;

    mVexActor = new Ostra::SkeletonActor();
    mVexActor->loadSkeletonWithAnimationDescriptions("VEX_POPUP", "/Tarrow/Skeletons/vex_puffkin.skeleton",
                                                     "/Tarrow/Animations/vex_puffkin.xml");
    mVexActor->init(Ostra::Vector2(0.5f * screen.X, 0.775f * screen.Y), "", Ostra::Vector2(k, k), true);

    mPuffkinActor = new Ostra::SkeletonActor();
    mPuffkinActor->loadSkeletonWithAnimationDescriptions("Puffkin", "/Tarrow/Skeletons/puffkin.skeleton",
                                                         "/Tarrow/Animations/puffkin.xml");
    mPuffkinActor->init(Ostra::Vector2(0.5f * screen.X, 0.45f * screen.Y), "", Ostra::Vector2(k, k), true);

    Ostra::Skeleton* machine = mPuffkinActor->getSkeleton();
    // The bone belongs to the machine's skeleton and is only borrowed here. A skeleton without it
    // gets no string, and the later code tests for both.
    mBalloonStringBone = machine ? machine->getBone(kStringBone) : nullptr;
    if (mBalloonStringBone) {
        mBalloonString = new SeaweedStrand();
        mBalloonString->init(3.0f, 0.2f * screen.Y, 20, mBalloonStringBone->getWorldPosition(), 4.0f, 0.0f,
                             Ostra::Vector2(0.0f, 1.0f));
        mBalloonString->setTexture(Ostra::TextureManager::getManager()->getTexture(
            kStringTexture, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false));
        mBalloonString->mStrandGravity = 5.0f * TC::GRAVITY_MAG * Ostra::ScreenCoord::sResConvert.Y;
        mBalloonString->mSwayStrength = 10.0f;
        mBalloonString->mDamping = 0.98f;
    }
}

void Screen_Popup::_buildWind()
{
    mWind = new Ostra::RibbonParticleSet<10>(kWindParticles);
    mWind->mIntegrator.mDamping = kWindDamping;
    mWindTexture = Ostra::TextureManager::getManager()->getTexture(kWindTexture, Ostra::SharedPtr<Ostra::Callback>(),
                                                                   Ostra::FileManager::PP_USE_TAGS, false);
}

void Screen_Popup::_setUpBonusPicture()
{
    Ostra::Widget* frame = mWidgetManager->getWidget(kPictureFrame);
    // A missing frame counts as size zero, which makes _setupRenderBuffer leave the picture empty.
    Ostra::Vector2 const size = frame ? frame->getSize() : Ostra::Vector2(0.0f, 0.0f);
    float const scale = Ostra::PlatformManager::getInstancePtr()->mScaleFactor;
    // The frame's size is multiplied by the platform's scale factor to get pixels: a 200 by 100
    // frame at factor 2 gets a 400 by 200 picture.
    _setupRenderBuffer(int(size.X * scale), int(size.Y * scale));

    if (mVexActor) {
        if (Ostra::Skeleton* villain = mVexActor->getSkeleton()) {
            Ostra::Vector2 const current = villain->getLocalScale();
            float const m = 0.85f * sizeFactor();
            // Replaces the size but keeps the sign on each axis, so a mirrored skeleton stays
            // mirrored.
            villain->setLocalScale(Ostra::Vector2(signOf(current.X) * m, signOf(current.Y) * m));
            // Registered with this object as the key, which _releaseDecorations uses to take the
            // callback off again before the actor is deleted.
            villain->getAnimationManager().addCallback(
                this, Ostra::makeCallback(this, &Screen_Popup::_animationEventCallbackVex));
        }
        // Measured inside the frame, not on the screen, because the villain is drawn into a
        // picture whose projection spans the frame's size.
        mVexActor->setPosition(Ostra::Vector2(0.69f * size.X, 0.025f * size.Y));
        mVexActor->playAnimation("BALLOON_IDLE", 0.0f, Ostra::APM_LOOP, -1, false);
        mBalloonTimer = kFirstBalloonDelay;
    }
    if (mPuffkinActor) {
        if (Ostra::Skeleton* machine = mPuffkinActor->getSkeleton()) {
            machine->getAnimationManager().addCallback(
                this, Ostra::makeCallback(this, &Screen_Popup::_animationEventCallbackPuffkin));
        }
        mPuffkinActor->playAnimation("puffkin_idle", 0.0f, Ostra::APM_LOOP, -1, false);
    }
}

void Screen_Popup::_setUpTube()
{
    Ostra::Widget* background = mWidgetManager->getWidget(kTubeBackground);
    if (background && background->getWidgetType() == Ostra::WT_LABEL) {
        // A bonus level slows only the background tiles to a quarter. The wall step in
        // _updateDecorations does not use this factor.
        static_cast<Ostra::Widget_Label*>(background)->setTileAnimation(TUBE_TILE_SPEED * (mIsBonus ? 0.25f : 1.0f));
    }
    mTubeWallA = mWidgetManager->getWidget(kTubeWallA);
    mTubeWallB = mWidgetManager->getWidget(kTubeWallB);
    if (mTubeWallA) {
        // Kept as the point to which _updateDecorations returns wall A.
        mTubeWallStart = mTubeWallA->getLocalPosition();
    }
}

void Screen_Popup::_updateDecorations(float dt)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;

    // Tube walls: a fixed step per frame; once wall A has left the screen it
    // goes back to where it was laid out and wall B keeps its distance to it.
    if (mTubeWallA && mTubeWallB) {
        // The step does not use dt, so the walls' speed follows the frame rate. A tile speed of
        // 0.001 on a screen 1000 high moves them by -12.5 per frame.
        Ostra::Vector2 const step(0.0f, -12.5f * TUBE_TILE_SPEED.Y * screen.Y);
        mTubeWallA->applyPositionOffset(step);
        mTubeWallB->applyPositionOffset(step);
        // While the outro timer is above zero the walls are not put back, so they can stream out
        // of view for good.
        if (mOutroTimer <= 0.0f) {
            Ostra::AABB view(Ostra::Vector2(0.0f, 0.0f), screen);
            // The starting point may lie off the screen. Without widening the view to include it,
            // a wall just put back there could count as gone again.
            view.expandToInclude(mTubeWallStart);
            if (!mTubeWallA->getAABB().intersects(view)) {
                // Both walls get the same offset, which keeps their distance. If wall A started at
                // 100 and is now at -900, both move by 1000.
                Ostra::Vector2 const back = mTubeWallStart - mTubeWallA->getLocalPosition();
                mTubeWallA->applyPositionOffset(back);
                mTubeWallB->applyPositionOffset(back);
            }
        }
    }

    // Wind.
    _addWindParticles();
    // Stored after _addWindParticles has run, so new particles are timed with the previous frame's
    // dt. A frame with dt of zero is stored too, and the next frame then adds no particle.
    mLastDt = dt;
    if (!mWind || dt <= 0.0f) {
        return;
    }
    mWind->updateParticles(dt);
    if (mWind->mLiveCount <= 0) {
        return;
    }
    // The last index is itself visited, hence the <=. Dead slots can lie between live ones and are
    // skipped.
    for (int i = 0; i <= mWind->getLastIndexToVisit(); ++i) {
        Ostra::RibbonParticle<10>& p = mWind->mParticles[i];
        if (!p.mAlive) {
            continue;
        }
        // Runs from the tail to the head so that each point is copied before it is overwritten.
        // Going the other way would fill the whole trail with one point.
        for (int k = 9; k > 0; --k) {
            p.mTrail[k] = p.mTrail[k - 1];
        }
        p.mTrail[0] = p.mPosition;
        // Turning the last step makes the ribbons wriggle as they rise.
        float const w = 0.075f * std::sin(50.0f * p.mLifetime);
        float const c = std::cos(w);
        float const s = std::sin(w);
        // The gap between the current and the old position is the particle's last step. Rotating
        // it and writing back the old position changes the direction but not the length. The angle
        // swings by at most 0.075 radians, about 4.3 degrees.
        Ostra::Vector2 const d = p.mPosition - p.mOldPosition;
        p.mOldPosition = p.mPosition - Ostra::Vector2(c * d.X - s * d.Y, s * d.X + c * d.Y);
    }
}

// Runs each frame but adds a particle in about one frame out of ten. The random numbers are drawn
// before that test, so std::rand moves on by the same amount in frames that add nothing; testing
// earlier would change the sequence for its other users.
void Screen_Popup::_addWindParticles()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    float const a = float(roll());
    float const b = float(roll());
    float const c = float(roll());
    float const d = float(roll());
    Ostra::Vector2 const start(screen.X * 0.0000999f * a, screen.Y);
    // The target lies within one percent of the screen width to either side of the start, and
    // within a tenth of the screen height above or below the top edge.
    Ostra::Vector2 const target(screen.X * (0.0000999f * a - 0.01f + 0.000002f * b), screen.Y * (-0.1f + 0.00002f * c));
    // The inner value runs from about 0.061 to 0.091, so the cap at 1 is not reached and f stays
    // between about 0.054 and 0.056.
    float const f = 0.05f + 0.07f * std::min(1.0f, (6.0f + 0.0003f * d) * 0.010101f);
    Ostra::Vector2 const span = start - target;
    // The distance cancels out of the lifetime below, which comes to 1.85 times the previous dt
    // divided by f. At 60 frames per second and f of 0.055 that is about 0.56 seconds, so the
    // rough root does no harm.
    float const dist = _approxSqrt(span.lengthSquared());
    float const e = float(roll());
    float const size = screen.X * (0.0075f + 0.0000015f * e);
    // Long enough to cover 1.85 times the distance at the first step's speed;
    // no previous dt (or no distance) gives 0.
    float const lifetime = dist > 0.0f && mLastDt > 0.0f ? 1.85f * dist / (dist * f / mLastDt) : 0.0f;
    if (std::rand() % 10 != 0 || !mWind) {
        return;
    }
    // A particle without a positive lifetime would never die: the first
    // frame (no previous dt) adds nothing.
    if (!(lifetime > 0.0f)) {
        return;
    }
    int index = -1;
    // The second point lies behind the start, on the side away from the target, by the fraction f
    // of the whole distance. The gap between the two points sets the first step.
    mWind->addParticle(1.0f, start, start + span * f, 0.0f, Ostra::Vector2(size, size), Ostra::Vector2(0.0f, 0.0f),
                       Ostra::Vector2(0.0f, 0.0f), lifetime, 0.0f, 0, index);
    // The index keeps its -1 unless addParticle writes a slot number, so this guards the array
    // access below. The fade-out time is 0.5 to 0.6 of the lifetime.
    if (index != -1) {
        float const g = float(roll());
        mWind->mParticles[index].mFadeOutTime = lifetime * (0.5f + 0.00001f * g);
    }
}

void Screen_Popup::_updateBonusActors(float dt)
{
    if (!mIsBonus) {
        return;
    }
    if (mVexActor) {
        mVexActor->update(dt);
        // Counts down once. After the timer has reached zero the outer test stays false, so the
        // balloon animation is not started again each frame.
        if (mBalloonTimer > 0.0f) {
            mBalloonTimer -= dt;
            if (mBalloonTimer <= 0.0f) {
                // Picks 1 to 10, giving names from BALLOON_1 to BALLOON_10. When the chosen one
                // finishes, _animationEventCallbackVex goes back to the idle loop.
                int const n = 1 + std::rand() % 10;
                mVexActor->playAnimation("BALLOON_" + Ostra::StringHelper::intToStr(n), 0.0f, Ostra::APM_ONCE, -1,
                                         true);
            }
        }
    }
    if (mPuffkinActor) {
        mPuffkinActor->update(dt);
        if (Ostra::Widget* tube = mWidgetManager->getWidget(kTube)) {
            // Overrides the position from init each frame, which is what makes the machine float
            // along with the tube.
            mPuffkinActor->setPosition(tube->getLocalPosition());
        }
        if (mBalloonString) {
            if (mBalloonStringBone) {
                mBalloonString->setBottomPosition(mBalloonStringBone->getWorldPosition());
            }
            // Three steps with the full dt each, so the string's simulation runs through three
            // times the frame's time. The bottom end is set beforehand, so all three steps start
            // from the same attachment.
            for (int i = 0; i < 3; ++i) {
                mBalloonString->update(dt);
            }
        }
    }
}

void Screen_Popup::_drawWind()
{
    if (mWind) {
        // Neither starts nor flushes the batch, unlike _drawBonus, so the caller has to do both.
        mWind->drawParticles(mSpriteBatch, mWindTexture, Ostra::Color::White, kWindLayer);
    }
}

// Draws in two passes: the villain into the offscreen picture, then that picture, the machine and
// the string to the screen. Without the frame widget none of them is drawn.
void Screen_Popup::_drawBonus()
{
    Ostra::Widget* frame = mWidgetManager->getWidget(kPictureFrame);
    if (!frame) {
        return;
    }
    Ostra::Vector2 const size = frame->getSize();
    if (mRenderBuffer.get() && mRenderBuffer->bind()) {
        mRenderBuffer->setViewport();
        // Cleared with zero alpha, so the parts of the picture the villain does not cover stay
        // transparent.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Ostra::Vector2 const content = mRenderBuffer->getContentSize();
        Ostra::GraphicsGL::setViewport(0, 0, int(content.X), int(content.Y));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Spans the frame's own units, whatever the picture's pixel size is, with y running from 0
        // at the top to -size.Y at the bottom.
        glOrthof(0.0f, size.X, -size.Y, 0.0f, 0.1f, 1.0f);
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        if (mVexActor) {
            mVexActor->draw(&mSpriteBatch, true);
        }
        // Must come before unbind: sprites still waiting in the batch would otherwise miss the
        // picture.
        mSpriteBatch.flush();
        mRenderBuffer->unbind();
    }

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    // Tested apart from the bind above, so a picture that cannot be used leaves out only the
    // villain; the machine and the string are still drawn.
    if (mRenderBuffer.get() && mRenderBuffer->isComplete()) {
        mSpriteBatch.drawQuad(kPictureLayer, Ostra::static_pointer_cast<Ostra::Texture>(mRenderBuffer),
                              frame->getLocalPosition(), 0.0f, size, Ostra::Color::White, Ostra::VCBM_MODULATE);
    }
    if (mPuffkinActor) {
        mPuffkinActor->draw(&mSpriteBatch, true);
    }
    if (mBalloonString) {
        mBalloonString->draw(&mSpriteBatch);
    }
    mSpriteBatch.flush();
}

void Screen_Popup::recreateGraphicsContext()
{
    if (mRenderBuffer.get()) {
        // Has to come before _setupRenderBuffer, which lets go of the old picture. Its replacement
        // is sized just as in _setUpBonusPicture.
        mRenderBuffer->invalidate();
    }
    if (Ostra::Widget* frame = mWidgetManager->getWidget(kPictureFrame)) {
        Ostra::Vector2 const size = frame->getSize();
        float const scale = Ostra::PlatformManager::getInstancePtr()->mScaleFactor;
        _setupRenderBuffer(int(size.X * scale), int(size.Y * scale));
    }
}

void Screen_Popup::_animationEventCallbackVex(void* data)
{
    auto* event = static_cast<Ostra::AnimationEventCallbackParameters*>(data);
    if (!event || !mVexActor || event->event != Ostra::AET_FINISHED) {
        return;
    }
    // Returns to the idle loop after a one-time animation. An event without an animation is
    // treated the same way, while one named balloon_idle changes nothing.
    if (!event->animation || event->animation->getName() != "balloon_idle") {
        mVexActor->playAnimation("BALLOON_IDLE", 0.0f, Ostra::APM_LOOP, -1, false);
    }
}

void Screen_Popup::_animationEventCallbackPuffkin(void* data)
{
    auto* event = static_cast<Ostra::AnimationEventCallbackParameters*>(data);
    // The end of any of the machine's animations clears the flag; which one it was is not checked.
    if (event && event->event == Ostra::AET_FINISHED) {
        mTapBusy = false;
    }
}

// Takes the callbacks off before the actors go, as they point to this object. Each pointer is
// nulled after its delete, so a second call does nothing.
void Screen_Popup::_releaseDecorations()
{
    if (mVexActor) {
        if (Ostra::Skeleton* villain = mVexActor->getSkeleton()) {
            villain->getAnimationManager().removeCallback(this);
        }
        delete mVexActor;
        mVexActor = nullptr;
    }
    if (mPuffkinActor) {
        if (Ostra::Skeleton* machine = mPuffkinActor->getSkeleton()) {
            machine->getAnimationManager().removeCallback(this);
        }
        delete mPuffkinActor;
        mPuffkinActor = nullptr;
    }
    delete mBalloonString;
    mBalloonString = nullptr;
    // Only nulled, not deleted: the bone went with the machine's skeleton and the pointer would
    // otherwise dangle.
    mBalloonStringBone = nullptr;
    delete mWind;
    mWind = nullptr;
    mRenderBuffer = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    mWindTexture = Ostra::SharedPtr<Ostra::Texture>();
}

}  // namespace Tarrow
