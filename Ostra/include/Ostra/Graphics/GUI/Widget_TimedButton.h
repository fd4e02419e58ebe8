// Ostra::Widget_TimedButton — a round button with a countdown
// (WT_TIMED_BUTTON).
//
// setEnabled(true) arms it. While armed a tap starts or resumes the timer when
// time is left, and pauses a running timer; an armed button whose time is used
// up still holds a tapping finger but changes nothing. While the timer runs
// the button reports every update (boolValue: a tap was handled since the last
// report, intValue1: still running, floatValue1: time left, floatValue2: time
// left / full time); a tap that pauses it gives one last report. When the time
// runs out the button disarms itself (its last report carries time left 0 and
// intValue1 0). setEnabled(false) disarms it and stops the timer silently.
// The owner writes mTimeLeft (nothing in the engine gives it time) and
// mFullTime (the layout's "maxTime"); the base's enabled flag is not used.
//
// Drawing, around and over its texture (active while armed, else inactive):
// while armed a ring sector of the remaining part (radius half the width + 4)
// under the texture, and over it the elapsed part darkened (a sector growing
// clockwise from the top on screen) and, while running, a blink for 3 reports
// of every 16. The sectors are drawn at once with CircleHelper, so the batch
// is flushed after the texture and started again in BM_LAYERED_OPTIMAL: a
// caller's earlier draws reach the screen at that point.
//
// Ownership: textures shared (SharedPtr). Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {

struct WidgetLayoutKind;

class Widget_TimedButton : public Widget {
public:
    // A disarmed button without textures or time (full time 0).
    Widget_TimedButton(int id, Vector2 position, Vector2 size);
    ~Widget_TimedButton() override;

    Widget_TimedButton(Widget_TimedButton const& other) = default;
    Widget_TimedButton& operator=(Widget_TimedButton const& other) = default;

    // Disarmed, stopped, no time left, default colours, no pending tap.
    void init();

    // Stores the texture; a set one also gives its picture as the UV rectangle.
    void setActiveTexture(SharedPtr<Texture> texture);
    void setInactiveTexture(SharedPtr<Texture> texture);

    // Arms (true) or disarms and stops (false) the button; replaces the base's
    // enabled flag, which stays as it is.
    void setEnabled(bool enabled) override;
    // Forgets an unreported tap.
    void reset() override;
    bool update(float dt, WidgetActionRet& ret) override;
    // Pauses, starts or resumes while armed (see above); refuses while disarmed.
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    void draw(SpriteBatch* batch) override;

    bool isArmed() const { return mArmed; }
    bool isRunning() const { return mRunning; }
    bool isPressed() const { return mPressed; }
    int getBlinkCounter() const { return mBlinkCounter; }
    SharedPtr<Texture> const& getActiveTexture() const { return mActiveTexture; }
    SharedPtr<Texture> const& getInactiveTexture() const { return mInactiveTexture; }
    Rect const& getActiveUVRect() const { return mActiveUV; }
    Rect const& getInactiveUVRect() const { return mInactiveUV; }
    // Time left over full time; infinite or not a number while the full time
    // is 0 (the sectors then draw nothing or the whole circle).
    float getFraction() const;

    // What the layout loader needs to make and read timed buttons.
    static WidgetLayoutKind layoutKind();

    float mTimeLeft;  // seconds; written by the owner
    float mFullTime;  // seconds the time left is measured against; keep it positive
    Color mOverlayColor;  // darkens the elapsed part
    Color mRingColor;     // ring of the remaining part

private:
    SharedPtr<Texture> mActiveTexture;
    SharedPtr<Texture> mInactiveTexture;
    Rect mActiveUV;
    Rect mInactiveUV;
    bool mArmed;
    bool mRunning;
    int32_t mBlinkCounter;  // 0..15, one step per report
    bool mPressed;          // a tap was handled and not reported yet
};

}  // namespace Ostra
