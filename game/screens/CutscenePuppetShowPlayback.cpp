// Playing a loaded cutscene: the show clock, the time-keyed lists, the camera
// moves and curves, and the parallax draw.
#include "game/screens/CutscenePuppetShow.h"

#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"

#include <GLES/gl.h>

#include <cmath>

namespace Tarrow {

using Ostra::Vector2;

namespace {

// The engine's "done" transition phase.
constexpr unsigned kTransitionDone = 4;
constexpr float kDrawDepth = -0.11f;

// Replaces the modelview matrix instead of multiplying onto it, so a nested pass can call this
// again without the offset adding up. It leaves GL_MODELVIEW as the current matrix mode.
void loadModelView()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, kDrawDepth);
}

// Width per height of a view; 0 for a view without area.
float aspectOf(Vector2 const& size) { return size.Y > 0.0f && size.X > 0.0f ? size.X / size.Y : 0.0f; }

// The size of height `height` at the view's own width per height (a mirrored
// view stays mirrored); false for a view of no height, which has no such ratio.
bool sizeAtHeight(Vector2 const& size, float height, Vector2& out)
{
    // Dividing signed values keeps a mirrored view mirrored: 160 x 90 at height 45 becomes 80 x
    // 45, and -160 x 90 becomes -80 x 45.
    float const ratio = size.Y != 0.0f ? size.X / size.Y : 0.0f;
    // On failure out stays untouched; the camera moves rely on that to keep the size they filled
    // in beforehand.
    if (size.Y == 0.0f || !std::isfinite(ratio) || !std::isfinite(height)) {
        return false;
    }
    out = Vector2(height * ratio, height);
    return true;
}

}  // namespace

// Before loading ends this only records the request, which _doneLoading picks up. A restart resets
// the clock but not the elements' colours and visibility or a running transition.
void ParallaxPuppetShow::start()
{
    if (!mLoaded) {
        mStartRequested = true;
        return;
    }
    mPlaying = true;
    mTime = 0.0f;
    if (mMainCamera && mMainCamera->mAnimations && mMainCamera->mAnimations->hasAnimation("CAMERA")) {
        mMainCamera->mAnimations->playAnimation("CAMERA", Ostra::APM_ONCE, 0);
    }
    if (mSoundtrack.get()) {
        mSoundtrack->play(1.0f);
    }
}

bool ParallaxPuppetShow::update(float dt)
{
    if (!mLoaded) {
        _parseNextNodeFromXml();
        // Loading is not finished while the main camera's curves are on their way, so this tries
        // again each frame until no section and no pending document remain. The time spent loading
        // never reaches the show clock.
        if (!mLoaded && mMainCamera && mMainCamera->mAnimations && mPendingDocs == 0 && mCurrentNode == nullptr) {
            _doneLoading();
        }
        return true;
    }
    if (!mPlaying) {
        return false;
    }
    float const before = mTime;
    mTime = before + dt;
    float const now = mTime;

    // Everything that fires does so before the updates below, so an animation, move or transition
    // started in this frame is already advanced by this frame's dt.
    _fireCameraMoves(before, now);
    _fireTransitions(before, now);
    _fireAnimationCues(before, now);
    _fireColorCues(before, now);
    _fireVisibilityCues(before, now);

    for (auto& entry : mElements) {
        ShowElement& element = entry.second;
        if (element.mAnimations) {
            element.mAnimations->update(dt);
        }
        if (element.mType == ET_SKELETON) {
            if (element.mActor) {
                element.mActor->update(dt);
            }
        } else if (element.mType == ET_SPRITE && element.mNode) {
            // The cast holds only for ET_SPRITE: a skeleton element's node is its actor's
            // skeleton, which is advanced through the actor instead.
            static_cast<Ostra::Sprite*>(element.mNode)->update(dt);
        }
    }
    for (auto& entry : mCameras) {
        entry.second.mController.update(dt);
        entry.second.mCamera.update(dt);
    }
    // The pointer must be cleared along with the delete, because draw and the next
    // _fireTransitions both use it.
    if (mTransition && mTransition->update(dt) == kTransitionDone) {
        delete mTransition;
        mTransition = nullptr;
    }
    // The frame that passes the end still returns true, and the next call returns false through
    // the mPlaying check. With a duration of 10, a step from 9.99 to 10.01 stops the show, while
    // landing exactly on 10 plays one more frame.
    if (mDuration > 0.0f && mTime > mDuration) {
        mPlaying = false;
        if (mSoundtrack.get()) {
            mSoundtrack->stop();
        }
    }
    return true;
}

void ParallaxPuppetShow::pause()
{
    if (mSoundtrack.get()) {
        mSoundtrack->pause();
    }
}

void ParallaxPuppetShow::resume()
{
    if (mSoundtrack.get()) {
        mSoundtrack->resume();
    }
}

// ---------------------------------------------------------------- cues

void ParallaxPuppetShow::_fireCameraMoves(float from, float to)
{
    // The window leaves out from and includes to, so neighbouring frames share no move: with
    // frames 1.00 to 1.02 and 1.02 to 1.04, a move at 1.02 fires in the first only.
    for (auto it = mCameraMoves.upper_bound(from); it != mCameraMoves.end() && it->first <= to; ++it) {
        CameraMove const& move = it->second;
        auto found = mCameras.find(move.mCameraName);
        if (found == mCameras.end()) {
            continue;
        }
        SceneCamera& scene = found->second;
        Vector2 const size = scene.mCamera.getSize();
        // Only heights are given; widths follow the camera's own aspect.
        Vector2 startSize = size;
        Vector2 endSize = size;
        // For a 160 x 90 camera, a start height of 45 and an end height of -1 give a move from 80
        // x 45 to 160 x 90. A height that cannot be applied counts as not given.
        if (move.mStartHeight != -1.0f) {
            sizeAtHeight(size, move.mStartHeight, startSize);
        }
        if (move.mEndHeight != -1.0f) {
            sizeAtHeight(size, move.mEndHeight, endSize);
        }
        scene.mController.setMovement(move.mStartPos, startSize);
        scene.mController.queueMovement(move.mEndPos, endSize, move.mDuration, 0.0f, 0.0f, false);
    }
    // Curves override a move's position on the same camera every frame.
    for (auto& entry : mCameras) {
        SceneCamera& scene = entry.second;
        if (!scene.mAnimations) {
            continue;
        }
        // This runs every frame, whether or not a move fired. The curves are advanced first so
        // that the camera takes this frame's values, not the last frame's.
        scene.mAnimations->update(to - from);
        scene.mCamera.setPosition(Vector2(scene.mAnimX, scene.mAnimY));
        Vector2 size;
        if (sizeAtHeight(scene.mCamera.getSize(), scene.mAnimHeight, size)) {
            scene.mCamera.setSize(size);
        }
    }
}

void ParallaxPuppetShow::_fireTransitions(float from, float to)
{
    for (auto it = mTransitions.upper_bound(from); it != mTransitions.end() && it->first <= to; ++it) {
        // Only one transition runs at a time. If several fall into one frame, the latest replaces
        // the earlier ones, and a type that yields no object leaves none running.
        delete mTransition;
        mTransition = Ostra::TransitionLoader::createTransition(it->second.mType);
        if (mTransition) {
            mTransition->setup(it->second.mDuration, it->second.mProperties);
        }
    }
}

void ParallaxPuppetShow::_fireAnimationCues(float from, float to)
{
    // Closed at both ends: a cue at 0 fires on the first frame, and one on a
    // frame boundary fires in both frames.
    for (auto it = mAnimationCues.lower_bound(from); it != mAnimationCues.end() && it->first <= to; ++it) {
        ShowElement* element = findElement(it->second.mElement);
        if (element && element->mAnimations && element->mAnimations->hasAnimation(it->second.mAnimation)) {
            element->mAnimations->playAnimation(it->second.mAnimation, Ostra::APM_ONCE, 0);
        }
    }
}

void ParallaxPuppetShow::_fireColorCues(float from, float to)
{
    for (auto it = mColorCues.upper_bound(from); it != mColorCues.end() && it->first <= to; ++it) {
        ShowElement* element = findElement(it->second.mElement);
        if (element == nullptr) {
            continue;
        }
        // The colour goes to the skeleton or the sprite itself; a cue that names a camera quad has
        // no effect.
        if (element->mType == ET_SKELETON) {
            if (element->mActor && element->mActor->getSkeleton()) {
                element->mActor->getSkeleton()->setColor(it->second.mColor);
            }
        } else if (element->mType == ET_SPRITE && element->mNode) {
            static_cast<Ostra::Sprite*>(element->mNode)->colour = it->second.mColor;
        }
    }
}

void ParallaxPuppetShow::_fireVisibilityCues(float from, float to)
{
    for (auto it = mVisibilityCues.upper_bound(from); it != mVisibilityCues.end() && it->first <= to; ++it) {
        ShowElement* element = findElement(it->second.mElement);
        if (element) {
            element->mVisible = it->second.mVisible;
        }
    }
}

// ---------------------------------------------------------------- drawing

void ParallaxPuppetShow::draw()
{
    if (mLoaded && mMainCamera) {
        _draw(mMainCamera, true);
    }
}

// Draws one complete pass through the given camera. Passing drawQuads as false for a quad's own
// view ends the recursion: a camera quad seen inside another is left out.
void ParallaxPuppetShow::_draw(SceneCamera* camera, bool drawQuads)
{
    Vector2 const eye = camera->mCamera.getPosition();
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_IMMEDIATE);
    Ostra::SpriteBatch::setCameraProjectionMatrix(eye, camera->mCamera.getSize());
    loadModelView();

    for (auto& entry : mElements) {
        ShowElement& element = entry.second;
        // Hiding affects drawing only; update still advances a hidden element, so it reappears at
        // the right point of its animation.
        if (!element.mVisible) {
            continue;
        }
        // Depth d draws the element at p + d (p - eye): 0 moves with the
        // world, above 0 faster (foreground), below 0 slower, -1 stays with the camera.
        if (element.mType == ET_SPRITE && element.mNode) {
            auto* sprite = static_cast<Ostra::Sprite*>(element.mNode);
            Vector2 const p = sprite->getLocalPosition();
            // With p.x 10, eye.x 4 and depth 0.5 the sprite is drawn at 13. The true position is
            // put back after drawing, since otherwise the shift would add up with every pass and
            // frame.
            sprite->setLocalPosition(p + (p - eye) * element.mDepth);
            sprite->draw(&mSpriteBatch);
            sprite->setLocalPosition(p);
        } else if (element.mType == ET_SKELETON && element.mActor && element.mActor->getSkeleton()) {
            Vector2 const p = element.mActor->getSkeleton()->getWorldPosition();
            element.mActor->setPosition(p + (p - eye) * element.mDepth);
            element.mActor->draw(&mSpriteBatch, true);
            element.mActor->setPosition(p);
        } else if (element.mType == ET_CAMERA_QUAD && drawQuads) {
            // A quad gets no parallax shift; its corners are used as the script gave them.
            _drawVirtualCamera(&element);
        }
    }
    // The elements must be out before the transition draws, so that it covers them.
    mSpriteBatch.flush();
    // Every view gets the transition, the one drawn into a camera quad's buffer too.
    if (mTransition) {
        mTransition->draw();
    }
}

void ParallaxPuppetShow::_drawVirtualCamera(ShowElement* element)
{
    auto found = mCameras.find(element->mCameraName);
    // Leaving here, before the flush, keeps the outer pass's batch and projection as they were.
    if (found == mCameras.end() || !mRenderBuffer.get()) {
        return;
    }
    SceneCamera& view = found->second;
    float const aspect = aspectOf(view.mCamera.getSize());
    // A view without area, or with a negative width or height, is skipped; this also protects the
    // division by aspect below.
    if (aspect == 0.0f) {
        return;
    }
    mSpriteBatch.flush();  // what was queued so far goes to the screen first
    bool const bound = mRenderBuffer->bind();
    if (bound) {
        float const tw = static_cast<float>(mRenderBuffer->getWidth());
        float const th = static_cast<float>(mRenderBuffer->getHeight());
        float w = tw;
        // Fits the view into the buffer at its own aspect, by full width first and by full height
        // if that is too tall. In a 512 x 512 buffer, a 160 x 90 view takes 512 x 288 and a 90 x
        // 160 view takes 288 x 512.
        float h = tw / aspect;
        if (h > th) {
            w = th * aspect;
            h = th;
        }
        // The coordinates cover only the part of the buffer the view fills, up to 0.5625 of its
        // height for 512 x 288 in 512 x 512. Their order is top left, top right, bottom left,
        // bottom right, and mQuadPoints must match it.
        sQuadTexCoords[0] = Vector2(0.0f, h / th);
        sQuadTexCoords[1] = Vector2(w / tw, h / th);
        sQuadTexCoords[2] = Vector2(0.0f, 0.0f);
        sQuadTexCoords[3] = Vector2(w / tw, 0.0f);
        Ostra::GraphicsGL::setViewport(0, 0, static_cast<int>(w), static_cast<int>(h));
        _draw(&view, false);
        mRenderBuffer->unbind();
    }
    // The outer pass goes on in this batch whatever happened above.
    SceneCamera* main = mMainCamera ? mMainCamera : &view;
    // The nested pass replaced the projection with the quad camera's, so the main camera's is set
    // again before the remaining elements are drawn.
    Ostra::SpriteBatch::setCameraProjectionMatrix(main->mCamera.getPosition(), main->mCamera.getSize());
    loadModelView();
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_IMMEDIATE);
    // All quads share one buffer. The flush at the start of the next quad sends out anything still
    // queued from this one before the buffer is drawn over.
    if (bound && mMainCamera) {
        mSpriteBatch.drawVerts(0, Ostra::static_pointer_cast<Ostra::Texture>(mRenderBuffer), 4, true,
                               element->mQuadPoints, sQuadTexCoords, nullptr, Ostra::VCBM_MODULATE);
    }
}

}  // namespace Tarrow
