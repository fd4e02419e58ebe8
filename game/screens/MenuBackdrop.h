// Tarrow::MenuBackdrop — what navigation asks of the backdrop screen that
// stays under the menus (screen 519): to move its scenery along with a menu
// change. The backdrop screen derives from it beside Tarrow::KSScreen;
// navigation finds it on the stack and calls animate. Main thread only.
#pragma once

#include "Ostra/Math/Vector2.h"

namespace Tarrow {

class MenuBackdrop {
public:
    // Moves the scenery towards `direction` for `duration` seconds;
    // `easeOutOnly` is the backdrop's own choice of easing.
    virtual void animate(Ostra::Vector2 const& direction, float duration, bool easeOutOnly) = 0;

protected:
    // Never deleted through this interface.
    ~MenuBackdrop() = default;
};

}  // namespace Tarrow
