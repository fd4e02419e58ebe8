// Ostra::Transition_Fade (id 1) — the screen darkens to opaque black and clears
// again. The caption fades in and out with it. The cover is always black:
// "color" does not change it. Main thread (GL thread) only.
#pragma once

#include "Ostra/Screens/Transition.h"

namespace Ostra {

class Transition_Fade : public Transition {
public:
    Transition_Fade();

    // Resets the timeline and the colours, from the current screen size.
    void setup(float duration) override;
    // The common keys; "fadeIn" and "fadeOut" (1 = true) are stored, not used.
    void setup(float duration, PropertyList const& properties) override;
    // The common timeline; returns the phase.
    unsigned update(float dt) override;
    // One quad of the current colour over the screen, premultiplied, and the caption.
    void draw() override;

    // The cover colour this frame (premultiplied black of rising alpha).
    Color const& getCurrentColor() const { return mCurrentColor; }

protected:
    void _showCovering(float t) override;
    void _showCovered() override;
    void _showUncovering(float t) override;
    void _showUncovered() override;

private:
    bool mCovered;
    float mAngle;
    Vector2 mSize;
    Vector2 mCentre;
    Color mCurrentColor;
    Color mClearColor;
    Color mFullColor;
};

}  // namespace Ostra
