// Ostra::WidgetLayoutKind — what the layout loader (WidgetHelper) needs to know
// about one widget kind: how to make one, how to copy a prototype onto it and
// how to read the kind's own attributes from a layout element.
//
// Kinds register themselves with WidgetHelper::registerWidgetKind; the loader
// never names a kind. A new kind brings its descriptor (usually a static
// layoutKind() next to its class, built with makeWidgetLayoutKind) and one
// registration line; the engine's kinds are registered in
// Ostra/src/Graphics/GUI/WidgetLayoutKinds.cpp, a game may add its own at
// start-up.
//
// Attribute readers run on the main thread inside the loader; they read the
// element through WidgetHelper's value readers and set only what the element
// states. Layouts are content: a reader that meets data it cannot use logs it
// (WidgetHelper::_layoutFault) and skips that attribute, or answers false to
// have the whole element skipped (checking before it changes anything).
#pragma once

#include "Ostra/Math/Vector2.h"

#include <libxml/tree.h>

#include <functional>

namespace Ostra {

class Widget;

struct WidgetLayoutKind {
    // A fresh widget of the kind; the caller owns it.
    std::function<Widget*(int id, Vector2 const& position, Vector2 const& size)> create;
    // The kind's copy assignment of `prototype` onto `target`; false (nothing
    // copied) when either is not of the kind's class.
    std::function<bool(Widget& target, Widget const& prototype)> copy;
    // Reads the kind's own attributes onto a new or an existing widget of the
    // kind. False: the element cannot be used (or the widget is not of the
    // kind's class) and is skipped. Empty: the kind
    // has no attributes of its own, and an existing widget of it is only moved,
    // resized and given the base attributes.
    std::function<bool(xmlNode* element, Widget& widget)> readAttributes;
};

// The descriptor of `Kind`, which must have a constructor (int id, Vector2
// position, Vector2 size) and a copy assignment. `read` may be null. The
// widgets handed in are checked to be of class `Kind` (a code-made widget may
// carry another kind's type number).
template <class Kind>
WidgetLayoutKind makeWidgetLayoutKind(bool (*read)(xmlNode* element, Kind& widget))
{
    WidgetLayoutKind kind;
    kind.create = [](int id, Vector2 const& position, Vector2 const& size) -> Widget* {
        return new Kind(id, position, size);
    };
    kind.copy = [](Widget& target, Widget const& prototype) {
        Kind* to = dynamic_cast<Kind*>(&target);
        Kind const* from = dynamic_cast<Kind const*>(&prototype);
        if (to == nullptr || from == nullptr) {
            return false;
        }
        *to = *from;
        return true;
    };
    if (read != nullptr) {
        kind.readAttributes = [read](xmlNode* element, Widget& widget) {
            Kind* own = dynamic_cast<Kind*>(&widget);
            return own != nullptr && read(element, *own);
        };
    }
    return kind;
}

}  // namespace Ostra
