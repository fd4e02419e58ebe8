/*
 * Gives both callbacks empty bodies, so events and focus changes have no effect here.
 */
#include "Ostra/Graphics/GUI/WidgetManagerEventHandler.h"

namespace Ostra {

void WidgetManagerEventHandler::handleEvent(int, Widget::WidgetActionRet const&, Widget*) {}

void WidgetManagerEventHandler::handleFocus(Widget*, FocusEvent) {}

}  // namespace Ostra
