// Ostra::Transition_Iris (id 4) — a ring of blades turns around anchors on a
// circle round the screen until they close over it, then opens again.
//
// The anchors lie on the circle of the half screen diagonal, evenly spaced
// ("irisBladeCount", 8 by default; none below 1). Each blade is a
// square of that radius times the current scale (1.8 open, 1.0 closed), turned
// by up to "irisMaxAngle" degrees (90). Blades are textured with
// "irisTextureName", or grey (128, 144, 160 ... by blade) without one.
//
// The common timeline (Transition.h) with each update's step limited to 1/30 s,
// so a long frame does not jump over the animation; the caption fades in
// while covering and out while uncovering. The iris stays closed during the pause.
//
// Holds its blade texture. Main thread (GL thread) only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Screens/Transition.h"

#include <vector>

namespace Ostra {

class Texture;

class Transition_Iris : public Transition {
public:
    // One blade: where it turns and its resting direction (radians).
    struct Blade {
        Vector2 anchor;
        float angle;
    };

    Transition_Iris();
    ~Transition_Iris() override;

    // Resets the timeline and rebuilds the anchors from the screen size.
    void setup(float duration) override;
    // The common keys, then "pauseLength", the blade count, texture and angle.
    void setup(float duration, PropertyList const& properties) override;
    // The common timeline with the step limited to 1/30 s; returns the phase.
    unsigned update(float dt) override;
    // The blades (premultiplied blending), then the caption.
    void draw() override;

    float getAngle() const { return mAngle; }        // current turn, degrees
    float getMaxAngle() const { return mMaxAngle; }  // turn when closed, degrees
    float getScale() const { return mScale; }
    int getBladeCount() const { return mBladeCount; }
    std::vector<Blade> const& getBlades() const { return mBlades; }

protected:
    // Rebuilds the blade list from the count and the screen size.
    void _initBladeAnchors();

    void _showCovering(float t) override;
    void _showCovered() override;
    // The pause is the start of the opening, held still: closed blades and
    // the caption at its full colour.
    void _showResting() override;
    void _showUncovering(float t) override;

private:
    bool mCovered;
    int mBladeCount;
    float mAngle;
    float mMaxAngle;
    float mOpenScale;
    float mClosedScale;
    float mScale;
    std::vector<Blade> mBlades;
    SharedPtr<Texture> mBladeTexture;
    Color mCornerColors[4];
    Rect mUVRect;
};

}  // namespace Ostra
