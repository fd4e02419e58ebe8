// Drawing helpers of the earlier game's bobbers, usable by any object that
// draws a sprite frame with a second picture painted into it or an expanding
// ring. Both draw at once with the graphics library (not through a sprite
// batch), so call them between batch flushes; they need the GL context and
// restore the blending and active texture unit they change.
//
// The special bobbers' intros, shockwave and teleport walk, which use these,
// are members of Kessel::StarSeed (KesselBobber.h) implemented beside them in
// KesselBobberEffects.cpp.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <vector>

namespace Ostra {
class Sprite;
}

namespace Kessel {

// Draws the sprite's current frame in `colour` with `mask` painted into it:
// the mask's colour covers the frame by the mask's alpha, the frame's alpha
// cuts the shape. `rect` places the mask over the frame in repetitions of the
// mask (x, y the offset, width and height the span), its y running down the
// picture as it is seen (frames are stored bottom row first); the mask should
// repeat sideways, and its rows beyond its edges repeat the edge rows.
// Nothing happens for a sprite without a frame; a mask that is not loaded
// draws the plain frame.
void drawMasked(Ostra::Sprite* sprite, Ostra::SharedPtr<Ostra::Texture> mask, Ostra::Rect const& rect,
                Ostra::Color const& colour);

// An untextured ring around `centre`, grown to `progress` (0..1) of maxRadius
// + thickness + waveAmplitude, `thickness` wide, its edges waved by
// waveAmplitude x cos over waveCount waves that move with progress x
// waveSpeed; both radii are kept within 0..maxRadius. With fadeInner the
// inner edge is transparent. `segments` (at least 3 used) steps around.
// Leaves texturing of unit 0 off.
void drawShockwave(Ostra::Vector2 centre, float progress, Ostra::Color colour, float maxRadius, float thickness,
                   int segments, bool fadeInner, float waveAmplitude, int waveCount, float waveSpeed);

// The vertex pairs drawShockwave draws: 2 x (segments + 1) positions and
// colours, outer then inner for each step. Exposed for tests.
void buildShockwaveStrip(Ostra::Vector2 centre, float progress, Ostra::Color colour, float maxRadius, float thickness,
                         int segments, bool fadeInner, float waveAmplitude, int waveCount, float waveSpeed,
                         std::vector<Ostra::Vector2>& positions, std::vector<Ostra::Color>& colours);

}  // namespace Kessel
