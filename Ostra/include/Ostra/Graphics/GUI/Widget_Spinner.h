// Ostra::Widget_Spinner — a round knob that a finger turns around its centre
// (WT_SPINNER); it keeps turning after release with decaying speed.
//
// Only the round face takes fingers (a finger in a corner of the square is
// refused), landing or sliding on. Each finger update turns the knob by the
// angle the finger swept around the centre, at most 90 degrees per update;
// clockwise on screen (y down) is positive. While held the spinner reports
// every update (floatValue1: total turn in degrees, floatValue2: speed in
// degrees per second); once released it coasts, the speed multiplied by
// mDamping every update, and reports nothing.
//
// Drawing: the texture turned by the widget's angle plus the knob's turn and,
// while a finger holds it, a highlight disc. The disc is drawn at once with
// CircleHelper while the knob still waits in the batch, so the knob reaches
// the screen after it. Without a texture nothing at all is drawn. An update
// of no time with a finger held measures an infinite speed.
//
// Ownership: the texture is shared (SharedPtr); the finger record belongs to
// the widget manager. Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {

struct WidgetLayoutKind;

class Widget_Spinner : public Widget {
public:
    // A still knob without texture.
    Widget_Spinner(int id, Vector2 position, Vector2 size);
    ~Widget_Spinner() override;

    Widget_Spinner(Widget_Spinner const& other) = default;
    Widget_Spinner& operator=(Widget_Spinner const& other) = default;

    // Default highlight, still, turn 0, no finger.
    void init();
    // Stores the texture; a set one also gives its picture as the UV rectangle.
    void setTexture(SharedPtr<Texture> texture);

    SharedPtr<Texture> const& getTexture() const { return mTexture; }
    Rect const& getUVRect() const { return mUVRect; }
    float getLastTurn() const { return mLastTurn; }
    // The finger turning the knob, or null; not owned.
    FingerInfo* getFinger() const { return mFinger; }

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

    // What the layout loader needs to make and read spinners.
    static WidgetLayoutKind layoutKind();

    Color mHighlightColor;  // disc drawn while held
    float mSpeed;           // degrees per second
    float mDamping;         // per update while free
    float mAngle;           // total turn, degrees

private:
    bool _takeFinger(FingerInfo* finger);
    void _followFinger(FingerInfo* finger);

    SharedPtr<Texture> mTexture;
    Rect mUVRect;
    float mLastTurn;      // degrees, in the last finger update
    FingerInfo* mFinger;  // not owned
};

}  // namespace Ostra
