// Ostra::FingerInfo — one touch tracked by a widget manager, from touchDown to
// touchUp (or until the manager clears its fingers). The manager creates, owns
// and deletes the records; widgets get a pointer for the duration of a call
// and may keep it only while they hold the finger.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <cstdint>

namespace Ostra {

class Widget;

struct FingerInfo {
    enum State : int32_t {
        STATE_DOWN = 0,   // new, not yet routed
        STATE_MOVED = 1,  // moved since the last manager update
        STATE_HELD = 3,   // routed (or refused by every widget); nothing new
    };

    int32_t state = STATE_DOWN;
    Vector2 position;          // last reported position, screen units
    Vector2 previousPosition;  // position at the end of the previous manager update
    Widget* focus = nullptr;   // the widget holding the finger; not owned
};

}  // namespace Ostra
