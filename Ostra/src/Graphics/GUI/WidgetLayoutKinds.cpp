// The engine's widget kinds, as the layout loader knows them. A new kind adds
// its line here (or a game registers it at start-up); the loader itself never
// names a kind.
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/Widget_Canvas.h"
#include "Ostra/Graphics/GUI/Widget_ClassicControls.h"
#include "Ostra/Graphics/GUI/Widget_ColorPicker.h"
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_IconList.h"
#include "Ostra/Graphics/GUI/Widget_MovingTextBox.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableSet.h"
#include "Ostra/Graphics/GUI/Widget_SlideWheel.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/GUI/Widget_Spinner.h"
#include "Ostra/Graphics/GUI/Widget_TimedButton.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"

namespace Ostra {

// Runs once, from _kinds(), when the table is first needed, and so before a game's own
// registration is stored. A type without a line here has no kind unless a game registers one: the
// loader then reports a node that would create such a widget and skips it, except for
// WT_MANIPULATOR, which it skips without a message.
void WidgetHelper::_registerEngineKinds(std::map<WidgetType, WidgetLayoutKind>& kinds)
{
    // Each layoutKind() result is stored under one distinct type, so the order of these lines does
    // not matter.
    kinds[WT_PUSH_BUTTON] = Widget_PushButton::layoutKind();
    kinds[WT_LABEL] = Widget_Label::layoutKind();
    kinds[WT_GROUP] = Widget_Group::layoutKind();
    kinds[WT_FINGER_CATCHER] = Widget_FingerCatcher::layoutKind();
    kinds[WT_ICON_LIST] = Widget_IconList::layoutKind();
    kinds[WT_PROGRESS_BAR] = Widget_ProgressBar::layoutKind();
    kinds[WT_MOVING_TEXT_BOX] = Widget_MovingTextBox::layoutKind();
    kinds[WT_CANVAS] = Widget_Canvas::layoutKind();
    kinds[WT_COLOR_PICKER] = Widget_ColorPicker::layoutKind();
    kinds[WT_CLASSIC_CONTROLS] = Widget_ClassicControls::layoutKind();
    kinds[WT_TOGGLE] = Widget_Toggle::layoutKind();
    kinds[WT_TIMED_BUTTON] = Widget_TimedButton::layoutKind();
    kinds[WT_SLIDER] = Widget_Slider::layoutKind();
    kinds[WT_SLIDEWHEEL] = Widget_SlideWheel::layoutKind();
    kinds[WT_SPINNER] = Widget_Spinner::layoutKind();
    // The scrollable kinds need their own lines because lookup is by exact type. There is no
    // fallback from WT_SCROLLABLE_GROUP to the entry for WT_GROUP.
    kinds[WT_SCROLLABLE_GROUP] = Widget_ScrollableGroup::layoutKind();
    kinds[WT_SCROLLABLE_SET] = Widget_ScrollableSet::layoutKind();
}

}  // namespace Ostra
