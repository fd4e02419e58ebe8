// The engine's widget kinds, as the layout loader knows them. A new kind adds
// its line here (or a game registers it at start-up); the loader itself never
// names a kind.
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"

namespace Ostra {

void WidgetHelper::_registerEngineKinds(std::map<WidgetType, WidgetLayoutKind>& kinds)
{
    kinds[WT_PUSH_BUTTON] = Widget_PushButton::layoutKind();
    kinds[WT_LABEL] = Widget_Label::layoutKind();
    kinds[WT_GROUP] = Widget_Group::layoutKind();
    kinds[WT_FINGER_CATCHER] = Widget_FingerCatcher::layoutKind();
}

}  // namespace Ostra
