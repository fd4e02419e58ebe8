// The enumerations shared by widgets, the widget manager, the layout loader and
// the screens: widget kinds, orientations and the focus events a widget
// manager reports.
#pragma once

#include <cstdint>

namespace Ostra {

// The kind of a widget. Every kind's constructor passes its own value, so a
// widget's stored type always names its class. Layout files use the names of
// Widget::widgetEnumMap ("WT_PUSH_BUTTON" ...).
enum WidgetType : uint32_t {
    WT_CLASSIC_CONTROLS = 0,
    WT_PUSH_BUTTON = 1,
    WT_TIMED_BUTTON = 2,
    WT_SPINNER = 3,
    WT_COLOR_PICKER = 4,
    WT_ICON_LIST = 5,
    WT_CANVAS = 6,
    WT_MANIPULATOR = 7,  // no class: layouts naming it make nothing
    WT_TOGGLE = 8,
    WT_SLIDER = 9,
    WT_LABEL = 10,
    WT_PROGRESS_BAR = 11,
    WT_MOVING_TEXT_BOX = 12,
    WT_SLIDEWHEEL = 13,
    WT_SCROLLABLE_SET = 14,
    WT_SCROLLABLE_GROUP = 15,
    WT_GROUP = 16,
    WT_FINGER_CATCHER = 17,
};

// Turns a widget's drawing (base angle) and, for the landscape values, its
// bounding box (width and height exchanged). Code-made widgets use
// WO_PORTRAIT_UP.
enum WidgetOrientation : int32_t {
    WO_PORTRAIT_DOWN = 0,   // "portrait_down": drawn at 180 degrees
    WO_PORTRAIT_UP = 1,     // any other layout text: 0 degrees
    WO_LANDSCAPE_DOWN = 2,  // "landscape_down": 270 degrees, box exchanged
    WO_LANDSCAPE_UP = 3,    // "landscape_up": 90 degrees, box exchanged
};

// Why WidgetManagerEventHandler::handleFocus was called.
enum FocusEvent : int32_t {
    FOCUS_ACCEPTED_DOWN = 0,     // acceptNewFingerDown answered true
    FOCUS_ACCEPTED_ENTERED = 1,  // acceptNewFingerEntered answered true (also a take-over)
    FOCUS_RELEASED_LEFT = 2,     // the finger left the box and releaseFingerLeft answered true
    FOCUS_RELEASED_MOVED = 3,    // moved inside, releaseFingerMoved answered true
    FOCUS_RELEASED_STAYED = 4,   // stayed inside, releaseFingerStayed answered true
    FOCUS_FINGER_UP = 5,         // the finger was lifted from its holder
    FOCUS_LOST = 6,              // another widget took the finger from this holder
};

}  // namespace Ostra
