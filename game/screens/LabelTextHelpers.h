// The device factor of the game's text sizes, shared by the label helpers of
// Tarrow::ScreenSettings (declared in ScreenSettings.h, defined in
// LabelTextHelpers.cpp) and the navigation's "LOADING" caption.
//
// Text is sized for a screen 320 units wide and grows with the screen up to
// twice that size on screens 768 units wide and wider. Main thread only.
#pragma once

namespace Tarrow {
namespace LabelText {

// 1 + min(1, (w - 320) / 448) for a screen w = ScreenCoord::sScreenSize.X
// units wide, or 1 when w is at most 320.
float deviceTextFactor();
// The same for a given width.
float deviceTextFactor(float screenWidth);

// Where the helpers take the textures of cloned widgets from.
inline constexpr char const* kTextureFolder = "/Tarrow/Textures/";
// The font the wrapping measures with.
inline constexpr char const* kWrapFont = "normal";

}  // namespace LabelText
}  // namespace Tarrow
