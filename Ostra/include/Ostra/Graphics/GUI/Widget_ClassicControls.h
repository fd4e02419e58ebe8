// Ostra::Widget_ClassicControls — an invisible two-finger control area
// (WT_CLASSIC_CONTROLS).
//
// It reports at every update (so the screen's handleEvent runs once per
// frame): floatValue1 is the half of the area the first finger is on, +1 or
// -1 along the widget's width as its orientation turns it (0 without a
// finger); floatValue2 is the change of the distance between the first and
// second finger since the previous manager update (0 without a second
// finger). Lifting the first finger makes the second the first. Customize
// mode never moves it (the customizable flag is cleared).
//
// Ownership: finger records belong to the widget manager and are kept only
// while held. Reads no layout attributes of its own. Draws nothing. Main
// thread only.
#pragma once

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {

struct WidgetLayoutKind;

class Widget_ClassicControls : public Widget {
public:
    // An area without fingers, not customizable.
    Widget_ClassicControls(int id, Vector2 position, Vector2 size);
    ~Widget_ClassicControls() override;

    Widget_ClassicControls(Widget_ClassicControls const& other) = default;
    Widget_ClassicControls& operator=(Widget_ClassicControls const& other) = default;

    FingerInfo* getFirstFinger() const { return mFirstFinger; }
    FingerInfo* getSecondFinger() const { return mSecondFinger; }

    // Forgets both fingers.
    void reset() override;
    // Always reports; see the header comment.
    bool update(float dt, WidgetActionRet& ret) override;
    // Both take the finger into the first free slot; false when both are held.
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // What the layout loader needs to make classic controls.
    static WidgetLayoutKind layoutKind();

private:
    bool _takeFinger(FingerInfo* finger);
    void _releaseFinger(FingerInfo* finger);

    FingerInfo* mFirstFinger;   // not owned
    FingerInfo* mSecondFinger;  // not owned
};

}  // namespace Ostra
