// Ostra::Widget_FingerCatcher — an invisible area that takes every finger
// landing in it and keeps track of them (WT_FINGER_CATCHER). The play screen
// covers the level with one and hands its fingers to the level.
//
// The catcher reports at every update (intValue1: fingers held, intValue2:
// lost fingers waiting), so the screen's handleEvent runs once per frame. The
// screen then reads the caught fingers (each with its finger record), the
// lost list and the last positions directly, and calls lostFingerHandled for
// each lost finger it has dealt with.
//
// Ownership: the finger records belong to the widget manager; a caught entry
// is valid while the catcher holds the finger. Draws nothing. Main thread only.
#pragma once

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Math/Vector2.h"

#include <list>
#include <map>

namespace Ostra {

struct WidgetLayoutKind;

class Widget_FingerCatcher : public Widget {
public:
    struct CaughtFingerInfo {
        int32_t updateCount = 0;     // updates the finger has been held
        FingerInfo* info = nullptr;  // the manager's record, not owned
    };

    // An empty catcher that does not take entering fingers.
    Widget_FingerCatcher(int id, Vector2 pos, Vector2 size);
    ~Widget_FingerCatcher() override;

    Widget_FingerCatcher(Widget_FingerCatcher const& other) = default;
    Widget_FingerCatcher& operator=(Widget_FingerCatcher const& other) = default;

    // The last recorded position of `fingerId`; (0, 0) for a finger never caught.
    Vector2 getLostFingerPosition(int fingerId) const;
    // Removes the oldest lost entry of `fingerId` (nothing when there is none).
    void lostFingerHandled(int fingerId);

    // Empties the caught fingers; last positions and the lost list stay.
    void reset() override;
    // Writes the counts and reports, every update.
    bool update(float dt, WidgetActionRet& ret) override;
    // Catches every finger landing in the area.
    bool acceptNewFingerDown(int fingerId, FingerInfo* finger) override;
    // Catches a finger moving in only with mAcceptEnteringFingers.
    bool acceptNewFingerEntered(int fingerId, FingerInfo* finger) override;
    bool releaseFingerMoved(int fingerId, FingerInfo* finger) override;
    bool releaseFingerStayed(int fingerId, FingerInfo* finger) override;
    void releaseFingerUp(int fingerId, FingerInfo* finger) override;
    bool releaseFingerLeft(int fingerId, FingerInfo* finger) override;
    void notifyFingerLost(int fingerId, FingerInfo* finger) override;

    // What the layout loader needs to make finger catchers (geometry and base
    // attributes only).
    static WidgetLayoutKind layoutKind();

    std::map<int, CaughtFingerInfo> mCaughtFingers;
    std::map<int, Vector2> mLastPositions;  // every finger ever caught; never pruned
    std::list<int> mLostFingers;            // oldest first
    bool mAcceptEnteringFingers;

private:
    // Drops a caught finger into the lost list and records its position.
    bool _releaseFinger(int fingerId, FingerInfo* finger);
    void _catch(int fingerId, FingerInfo* finger);
    void _held(int fingerId, FingerInfo* finger);
};

}  // namespace Ostra
