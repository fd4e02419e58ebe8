/*
 * Pushes a picture of the game screens off the display while a cover slides in behind it, then
 * does the same with the cover and a fresh picture. The picture comes from drawing the screens
 * into an off-screen target, once at setup and once when the second half starts. _goIntro and
 * _goOutro set the end points of both moves, update steps through the halves and fades the font
 * colour, and draw eases between the end points. The constructor creates the target, so it needs a
 * current GL context and a known screen size.
 */
#include "Ostra/Screens/Transition_Slide.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/QuadHelper.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Platform/GLContext.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Ostra {

namespace {

// Progress through a quarter of the duration: 0 until `start`, 1 from a quarter later.
float quarterProgress(float elapsed, float start, float duration)
{
    // With a duration of 1 and a start of 0.5, an elapsed time of 0.6 gives 0.4. A duration of 0
    // divides by zero: the result is then infinity, cut to 1, or NaN, which fails the test below
    // and gives 0.
    float t = (elapsed - start) / (duration * 0.25f);
    return t > 0.0f ? std::min(1.0f, t) : 0.0f;
}

}  // namespace

Transition_Slide::Transition_Slide()
    : mPixelWidth(0),
      mPixelHeight(0),
      mTextureU(0.0f),
      mTextureV(0.0f),
      mDirection(2),
      mRendering(false),
      mCoverColor(0, 0, 0, 255),
      mStage(0)
{
    _setupRenderTextureBuffer();
}

Transition_Slide::~Transition_Slide() {}

void Transition_Slide::_setupRenderTextureBuffer()
{
    // The target is measured in pixels, the screen size times the scale factor, and is sized here
    // once. draw stretches it back over sScreenSize, sampling up to the target's own maximum UV.
    float scale = PlatformManager::getInstancePtr()->mScaleFactor;
    mPixelWidth = static_cast<int>(ScreenCoord::sScreenSize.X * scale);
    mPixelHeight = static_cast<int>(ScreenCoord::sScreenSize.Y * scale);
    unsigned width = static_cast<unsigned>(std::max(mPixelWidth, 0));
    unsigned height = static_cast<unsigned>(std::max(mPixelHeight, 0));
    mTarget = createRenderTexture2D(width, height, RenderTexture2D::BF_RGBA4444);
    mTextureU = mTarget->getMaxUV().X;
    mTextureV = mTarget->getMaxUV().Y;
    if (!mTarget->isComplete()) {
        Logger::printf("ZKF", Logger::SV_FATAL, "failed to make complete framebuffer object %x",
                       static_cast<unsigned>(_targetStatus()));
    }
}

GLenum Transition_Slide::_targetStatus() const
{
    // The check works on the bound framebuffer, so the target is bound for it and the caller's
    // binding is put back before returning.
    int previous = GraphicsGL::getState()->framebuffer;
    GraphicsGL::bindFramebuffer(mTarget->getFrameBuffer());
    GLenum status = Platform::oes().checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    if (RenderTexture2D::sStatusFilter) {
        status = RenderTexture2D::sStatusFilter(mTarget->getFormat(), status);
    }
    GraphicsGL::bindFramebuffer(previous);
    return status;
}

void Transition_Slide::_renderGameScreenToTexture()
{
    // A target left incomplete is drawn into all the same (bind() takes it).
    if (!mTarget->bind()) {
        return;
    }
    // Drawing the screens may lead back to this transition's own draw, which returns at once while
    // the flag is set; otherwise the transition would paint itself into its own picture.
    mRendering = true;
    GraphicsGL::setViewport(0, 0, mPixelWidth, mPixelHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL_ONE for the source means colours are taken as already multiplied by their alpha.
    GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    ScreenManager::draw(ScreenManager::DRAW_SCREENS);
    // Back to the framebuffer, viewport and matrices the frame had.
    mTarget->unbind();
    mRendering = false;
}

Vector2 Transition_Slide::_offset() const
{
    // Half the mask plus half the screen is the distance at which a centred mask just clears the
    // edge: a 480 wide mask on a 480 wide screen moves 480. An unknown direction gives no offset,
    // so nothing slides.
    Vector2 screen = ScreenCoord::sScreenSize;
    switch (mDirection) {
        case 0: return Vector2(mMaskSize.X * 0.5f + screen.X * 0.5f, 0.0f);
        case 1: return Vector2(-(mMaskSize.X * 0.5f + screen.X * 0.5f), 0.0f);
        case 2: return Vector2(0.0f, mMaskSize.Y * 0.5f + screen.Y * 0.5f);
        case 3: return Vector2(0.0f, -(mMaskSize.Y * 0.5f + screen.Y * 0.5f));
        default: return Vector2(0.0f, 0.0f);
    }
}

void Transition_Slide::_goIntro()
{
    Vector2 centre = ScreenCoord::sScreenSize * 0.5f;
    Vector2 o = _offset();
    // Picture and cover move by the same vector, so the cover follows directly behind the picture.
    mSnapshotFrom = centre;
    mSnapshotTo = centre - o;
    mCoverFrom = centre + o;
    mCoverTo = centre;
    _renderGameScreenToTexture();
}

void Transition_Slide::_goOutro()
{
    Vector2 centre = ScreenCoord::sScreenSize * 0.5f;
    Vector2 o = _offset();
    mSnapshotFrom = centre + o;
    mSnapshotTo = centre;
    mCoverFrom = centre;
    mCoverTo = centre - o;
    // Taken anew, so what slides in is what the screens show now and not the picture from setup.
    _renderGameScreenToTexture();
}

void Transition_Slide::setup(float duration)
{
    mElapsed = 0.0f;
    mDuration = duration;
    mStage = 0;
    mMaskSize = ScreenCoord::sScreenSize;
    mCoverColor = Color(0, 0, 0, 255);
    mFontDrawColor = Color(0, 0, 0, 0);
    _goIntro();
}

void Transition_Slide::setup(float duration, PropertyList const& properties)
{
    Transition::setup(duration, properties);
    mMaskSize = ScreenCoord::sScreenSize;
    mCoverColor = Color(0, 0, 0, 255);
    mFontDrawColor = Color(0, 0, 0, 0);
    if (Property const* mask = properties.getValueForKey(tk_slideMaskTexture)) {
        mMaskTexture = TextureManager::getManager()->getTexture(mask->asString(), SharedPtr<Callback>(),
                                                                FileManager::PP_USE_TAGS, false);
    }
    if (Property const* size = properties.getValueForKey(tk_slideMaskSize)) {
        mMaskSize = size->asVector2();
    }
    if (Property const* color = properties.getValueForKey(tk_color)) {
        mCoverColor = color->asColor();
    }
    if (Property const* direction = properties.getValueForKey(tk_slideDirection)) {
        mDirection = direction->asInt();
    }
    if (Property const* in = properties.getValueForKey(tk_slideIn)) {
        mTransitionIn = in->asInt() == 1;
    }
    if (Property const* out = properties.getValueForKey(tk_slideOut)) {
        mTransitionOut = out->asInt() == 1;
    }
    mElapsed = 0.0f;
    mDuration = duration;
    mStage = 0;
    // Comes last because the end points depend on the mask size and direction read above, and the
    // picture is taken in the same call.
    _goIntro();
}

unsigned Transition_Slide::update(float dt)
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "elapsed: %f  current_time: %f\n", static_cast<double>(dt),
                   static_cast<double>(mElapsed + dt));
    mElapsed += dt;
    float d = mDuration;

    if (mElapsed < d * 0.5f) {
        if (mElapsed > d * 0.25f) {
            mFontDrawColor = Color::lerp(Color(0, 0, 0, 0), mFontColor, quarterProgress(mElapsed, d * 0.25f, d));
        }
        return 1;
    }
    // The halfway point takes two calls: the first returns 2 and the next sets up the outro and
    // returns 3. Even one huge dt therefore yields 2, 3 and 4 in turn and skips none of them.
    if (mStage == 0) {
        mStage = 1;
        return 2;
    }
    if (mStage == 1) {
        mStage = 2;
        _goOutro();
        return 3;
    }
    if (mElapsed >= d) {
        return 4;
    }
    mFontDrawColor = Color::lerp(mFontColor, Color(0, 0, 0, 0), quarterProgress(mElapsed, d * 0.5f, d));
    return 3;
}

void Transition_Slide::draw()
{
    if (mRendering) {
        return;
    }
    float half = mDuration * 0.5f;
    // Until _goOutro has run the end points still belong to the intro, so the stage is tested as
    // well as the time. Without that, the frame after halfway would restart the intro path. With a
    // duration of 1 and stage 2, an elapsed time of 0.625 gives p = 0.25 and s = 0.146.
    float p = (mElapsed >= half && mStage > 1) ? (mElapsed - half) / half : mElapsed / half;
    float s = static_cast<float>(0.5 - 0.5 * std::cos(M_PI * static_cast<double>(p)));
    Vector2 snapshotAt = mSnapshotFrom + (mSnapshotTo - mSnapshotFrom) * s;
    Vector2 coverAt = mCoverFrom + (mCoverTo - mCoverFrom) * s;

    _setScreenProjection();
    // An incomplete target shows whatever its texture holds.
    QuadHelper::drawQuad(mTarget->getName(), snapshotAt, 0.0f, ScreenCoord::sScreenSize,
                         Rect(0.0f, 0.0f, mTextureU, mTextureV), Color::White);
    if (mMaskTexture.get()) {
        // Flipped: a picture read from a file is stored top row first.
        Vector2 size(mMaskSize.X, -mMaskSize.Y);
        // The source rectangle is an origin and a size, hence the subtraction.
        Vector2 minUV = mMaskTexture->getMinUV();
        QuadHelper::drawQuad(mMaskTexture->getName(), coverAt, 0.0f, size,
                             Rect(minUV, mMaskTexture->getMaxUV() - minUV), Color::White);
    } else {
        QuadHelper::drawQuadColored(coverAt, 0.0f, mMaskSize, mCoverColor);
    }
    if (mFont) {
        // Started after the two quads so that the text lands on top of them.
        mSpriteBatch.start(SpriteBatch::BM_LAYERED_OPTIMAL);
        _drawFont();
        mSpriteBatch.flush();
    }
}

}  // namespace Ostra
