// Tarrow::Transition_Gadget — the game's own screen transition (number 6):
// a mechanical orb gadget of eleven textured pieces (two plates, an icon, four
// arms and four side arms) drawn over everything while the screens beneath
// change at the half-way point.
//
// Timeline: phase 1 (covering) for the first half of the duration, phase 2
// (covered) for exactly one update once half the duration has passed, then
// phase 3 until the duration plus the pause has passed, then phase 4.
//
// Properties: "color" (kept, not drawn), "pauseLength", "Open" (1: the pieces
// start together in the middle row and open out to their rows while covering).
// Without "Open" the upper row stands at 5 % and the lower at 95 % of the
// screen height. The right-hand side arms are mirrors of the left-hand ones.
//
// Made by Tarrow::CustomTransitionLoader; owned and deleted by whoever runs it
// (the screen manager). Textures come from the texture manager; a missing one
// is the texture manager's failure. Main thread only.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Screens/Transition.h"

#include <map>
#include <string>
#include <vector>

namespace Ostra {
class WidgetManager;
}

namespace Tarrow {

class Transition_Gadget : public Ostra::Transition {
public:
    // Draw order of the pieces: 0 first.
    typedef int DrawLayer;
    static constexpr DrawLayer kLayerCount = 5;

    // One piece of the gadget.
    struct TransitionTexture {
        Ostra::Vector2 position;  // centre of the quad
        Ostra::Vector2 size;      // a negative width mirrors the piece
        bool upper;               // the piece belongs to the upper row
        Ostra::SharedPtr<Ostra::Texture> texture;
    };

    static std::string const tk_open;  // "Open"

    Transition_Gadget();
    ~Transition_Gadget() override;

    // A fresh run of `duration` seconds: no pause, black colour, the
    // travelling point at its start.
    void setup(float duration) override;
    // setup(duration), then "color", "pauseLength" and "Open"; builds the pieces.
    void setup(float duration, Ostra::PropertyList const& properties) override;
    // Advances by dt and returns the phase (1 covering, 2 covered once, 3 uncovering, 4 done).
    unsigned update(float dt) override;
    // Draws the pieces layer by layer over the screen.
    void draw() override;

    // The pieces in the order they were made.
    std::vector<TransitionTexture*> pieces() const;

    bool mCovered;
    Ostra::Vector2 mStart;
    Ostra::Vector2 mEnd;
    Ostra::Vector2 mCurrent;
    bool mOpen;
    std::map<TransitionTexture*, DrawLayer> mTextures;  // owned records
    std::map<Ostra::WidgetManager*, std::map<int, float>> mWidgetManagers;

private:
    void _setupTextures();
    void _clearTextures();
    void _openPieces(float fraction);

    std::vector<TransitionTexture*> mOrder;      // mTextures' records in the order made
    std::vector<float> mRestRows;                 // each piece's row without "Open"
    float mOpenFraction;                          // how far the "Open" form has opened
};

}  // namespace Tarrow
