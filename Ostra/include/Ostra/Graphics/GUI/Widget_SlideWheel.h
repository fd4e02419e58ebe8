// Ostra::Widget_SlideWheel — a wheel whose surface a finger drags across the
// widget (WT_SLIDEWHEEL); it keeps turning after release with decaying speed.
//
// The finger's movement across the widget's angle (along the height of an
// unturned wheel, downward positive) adds to mPosition, which grows without
// bound. While a finger holds it the wheel reports every update (floatValue1:
// position, floatValue2: speed, smoothed toward the finger's speed); once
// released it coasts, the speed multiplied by mDamping every update (not per
// second), and reports nothing: screens read mPosition and mSpeed. An update
// of no time with a finger held measures an infinite speed.
//
// Drawing: the texture scrolled by position x scroll factor, inside the
// paddings; flat, or (mWarp) in 16 horizontal bands that are thin near the
// edges and tall in the middle, as if wrapped round a drum. The texture is
// expected to repeat vertically. Without a texture nothing is drawn.
//
// Ownership: the texture is shared (SharedPtr); the finger record belongs to
// the widget manager. Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {

struct WidgetLayoutKind;

class Widget_SlideWheel : public Widget {
public:
    // Bands of the warped drawing.
    static const int kBands = 16;

    // A still wheel without texture or paddings, warped.
    Widget_SlideWheel(int id, Vector2 position, Vector2 size);
    ~Widget_SlideWheel() override;

    Widget_SlideWheel(Widget_SlideWheel const& other) = default;
    Widget_SlideWheel& operator=(Widget_SlideWheel const& other) = default;

    // Room kept free on each side, screen units.
    void setPadding(float left, float right, float top, float bottom);

    Vector2 const& getPaddingSums() const { return mPaddingSums; }
    Vector2 const& getPaddingCentre() const { return mPaddingCentre; }
    float getLastMove() const { return mLastMove; }
    // The finger turning the wheel, or null; not owned.
    FingerInfo* getFinger() const { return mFinger; }
    // Distance of band edge `g` (0 .. kBands) from the top of the drawing.
    float _bandEdge(int g) const;

    void draw(SpriteBatch* batch) override;
    // Forgets the finger.
    void reset() override;
    // Held: measures the speed and reports; free: coasts silently.
    bool update(float dt, WidgetActionRet& ret) override;
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    // Follows the finger once more and lets it go.
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // What the layout loader needs to make and read slide wheels.
    static WidgetLayoutKind layoutKind();

    SharedPtr<Texture> mTexture;  // the surface; repeats vertically
    bool mWarp;                   // draw bent as on a cylinder
    float mSpeed;                 // units per second
    float mDamping;               // per update while free
    float mPosition;              // how far the wheel has turned, screen units
    float mScrollFactor;          // texture coordinate offset per unit of position
    Vector2 mTextureScale;        // size of the texture rectangle shown

private:
    // Adds the held finger's movement across the widget's angle.
    void _followFinger(FingerInfo* finger);

    float mLastMove;
    Vector2 mPaddingSums;    // (left + right, top + bottom)
    Vector2 mPaddingCentre;  // ((left - right) / 2, (top - bottom) / 2)
    FingerInfo* mFinger;     // not owned
};

}  // namespace Ostra
