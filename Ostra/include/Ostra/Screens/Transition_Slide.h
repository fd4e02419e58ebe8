// Ostra::Transition_Slide (id 3) — the whole picture seems to move in one
// direction: a snapshot of the screens slides out while a cover panel slides
// in behind it; after the swap a snapshot of the new screens slides in while
// the cover leaves on the far side.
//
// "slideDirection": 0 moves everything to the left, 1 to the right, 2 (the
// default) upward, 3 downward; other values move nothing. The cover is
// "slideMaskTexture" (drawn upright at "slideMaskSize", the screen size by
// default) or, without one, a quad of "color" (black by default).
//
// Timeline (its own, not the common one): phase 1 until the half (the caption
// fades in over the second quarter), 2 from the first update at or after the
// half, 3 from the next one, which also takes the snapshot of the new screens,
// and 4 at the end (the caption fades out over the third quarter). The pause
// length is not used. Every update logs one trace line (debug).
//
// The snapshots are taken by drawing ScreenManager::draw(DRAW_SCREENS) into an
// offscreen render target made by the constructor (screen size times the
// platform scale factor, in pixels). Construction therefore needs a current GL
// context. A target that stays incomplete is logged with its status; the
// render target refuses to be drawn into, and the slide still shows whatever
// its texture holds.
//
// Owns its render target and holds the mask texture. Main thread (GL thread) only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/RenderTarget.h"
#include "Ostra/Screens/Transition.h"

namespace Ostra {

class Texture;

class Transition_Slide : public Transition {
public:
    // Makes the snapshot target (see above).
    Transition_Slide();
    ~Transition_Slide() override;

    // Resets the timeline and the cover, and takes the first snapshot.
    void setup(float duration) override;
    // The common keys, then the slide's keys, and a fresh snapshot.
    void setup(float duration, PropertyList const& properties) override;
    // Advances by dt seconds and returns the phase.
    unsigned update(float dt) override;
    // The snapshot and the cover at their eased positions, then the caption.
    void draw() override;

    // Centre positions (points) of the current half's moves.
    Vector2 const& getSnapshotFrom() const { return mSnapshotFrom; }
    Vector2 const& getSnapshotTo() const { return mSnapshotTo; }
    Vector2 const& getCoverFrom() const { return mCoverFrom; }
    Vector2 const& getCoverTo() const { return mCoverTo; }
    // 0 before the swap, 1 once phase 2 was reported, 2 after the outro snapshot.
    int getStage() const { return mStage; }
    int getDirection() const { return mDirection; }
    // The snapshot target.
    SharedPtr<RenderTexture2D> const& getSnapshot() const { return mTarget; }
    // True while the screens are being drawn into the snapshot.
    bool isRendering() const { return mRendering; }

protected:
    // Makes the render target and the pixel size (called by the constructor).
    void _setupRenderTextureBuffer();
    // Draws the screens alone into the snapshot target.
    void _renderGameScreenToTexture();
    // Positions of the covering half, then a snapshot.
    void _goIntro();
    // Positions of the uncovering half, then a snapshot (of the new screens).
    void _goOutro();

private:
    // The offset o between the snapshot and the cover for the direction.
    Vector2 _offset() const;
    // The completeness status of the snapshot target's framebuffer.
    GLenum _targetStatus() const;

    SharedPtr<RenderTexture2D> mTarget;
    int mPixelWidth;
    int mPixelHeight;
    float mTextureU;
    float mTextureV;
    int mDirection;
    bool mRendering;
    Vector2 mSnapshotFrom;
    Vector2 mSnapshotTo;
    Vector2 mCoverFrom;
    Vector2 mCoverTo;
    SharedPtr<Texture> mMaskTexture;
    Vector2 mMaskSize;
    Color mCoverColor;
    int mStage;
};

}  // namespace Ostra
