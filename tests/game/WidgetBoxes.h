// A widget's rectangle on the view, for the tests of how shipped layouts place
// their widgets: what lies inside what, what overlaps what.
#pragma once

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Math/Vector2.h"

#include <ostream>

namespace LayoutTest {

struct Box {
    Ostra::Vector2 min;
    Ostra::Vector2 max;

    // `o` lies inside, give or take `slack` view units (rounding of sizes).
    bool contains(Box const& o, float slack = 0.5f) const
    {
        return o.min.X >= min.X - slack && o.min.Y >= min.Y - slack && o.max.X <= max.X + slack &&
               o.max.Y <= max.Y + slack;
    }
    bool overlaps(Box const& o) const
    {
        return o.min.X < max.X && min.X < o.max.X && o.min.Y < max.Y && min.Y < o.max.Y;
    }
    bool holds(Ostra::Vector2 const& p) const { return p.X >= min.X && p.X < max.X && p.Y >= min.Y && p.Y < max.Y; }
};

inline std::ostream& operator<<(std::ostream& out, Box const& b)
{
    return out << "(" << b.min.X << ", " << b.min.Y << ")..(" << b.max.X << ", " << b.max.Y << ")";
}

// Where the widget stands on the view: its world position is its centre.
inline Box boxOf(Ostra::Widget* widget)
{
    Ostra::Vector2 const c = widget->getWorldPosition();
    Ostra::Vector2 const half = widget->getSize() * 0.5f;
    return {c - half, c + half};
}

}  // namespace LayoutTest
