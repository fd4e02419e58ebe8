// Ostra::WidgetManagerEventHandler — how a widget manager reports to its owner
// (game screens and notice banners implement it beside their screen base).
// Both operations are called on the main thread from inside the manager's
// update, touchDown or touchUp; a handler may destroy widgets or clear the
// manager's fingers from them.
#pragma once

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/GUI/WidgetTypes.h"

namespace Ostra {

class WidgetManagerEventHandler {
public:
    // A widget's update reported; `widgetId` is its getWidgetNameAsInt().
    // Default: nothing.
    virtual void handleEvent(int widgetId, Widget::WidgetActionRet const& ret, Widget* widget);
    // A widget gained or lost a finger. Default: nothing.
    virtual void handleFocus(Widget* widget, FocusEvent event);

protected:
    // Handlers are never deleted through this interface.
    ~WidgetManagerEventHandler() = default;
};

}  // namespace Ostra
