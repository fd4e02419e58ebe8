// Ostra::Transition_Wipe (id 0) — an opaque black panel the size of the screen
// slides in from one side, rests over the screen and slides out, eased.
//
// "wipeDirection" picks both ends: 0 enters from the right and leaves to the
// left, 1 the reverse, 2 enters from below and leaves upward, 3 the reverse.
// "wipeDirectionIn" / "wipeDirectionOut" then override the entry or the exit
// alone. Without keys it enters from below and leaves far above. The panel is
// always black ("color" is not followed), and the blend state is left as the
// caller set it. Main thread (GL thread) only.
#pragma once

#include "Ostra/Screens/Transition.h"

namespace Ostra {

class Transition_Wipe : public Transition {
public:
    Transition_Wipe();

    // Resets the timeline and the default path, from the current screen size.
    void setup(float duration) override;
    // The common keys and the direction keys; "wipeIn"/"wipeOut" are stored, not used.
    void setup(float duration, PropertyList const& properties) override;
    // The common timeline; returns the phase.
    unsigned update(float dt) override;
    // The panel at its current position, and the caption.
    void draw() override;

    // Panel centre positions in points.
    Vector2 const& getStart() const { return mStart; }
    Vector2 const& getEnd() const { return mEnd; }
    Vector2 const& getCurrent() const { return mCurrent; }

protected:
    void _showCovering(float t) override;
    void _showCovered() override;
    void _showUncovering(float t) override;
    void _showUncovered() override;

private:
    bool mCovered;
    Vector2 mStart;
    Vector2 mCentre;
    Vector2 mEnd;
    Vector2 mCurrent;
    float mAngle;
    Vector2 mSize;
    Color mWipeColor;
};

}  // namespace Ostra
