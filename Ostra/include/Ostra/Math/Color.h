// Ostra::Color — four 8-bit channels in the order R, G, B, A, which is the byte
// order the sprite batch hands to GL as RGBA8. Default: opaque black.
#pragma once

#include <cstdint>
#include <string>

namespace Ostra {

struct Color {
    uint8_t R;
    uint8_t G;
    uint8_t B;
    uint8_t A;

    Color() : R(0), G(0), B(0), A(255) {}
    // Each value clamped to 0..255.
    Color(int r, int g, int b, int a);
    // Each value (0..1) times 255, truncated toward zero, then clamped to 0..255.
    Color(float r, float g, float b, float a);

    static const Color Red, Green, Blue, White, Black, Cyan, Yellow, Magenta, Grey, Purple;

    // Per channel from + t·(to − from), the product truncated toward zero, then
    // clamped; t is not limited.
    static Color lerp(Color const& from, Color const& to, float t);

    // Hue in degrees, saturation and value in 0..1; opaque.
    static Color fromHSV(float hue, float saturation, float value);

    // The palette entry nearest `target` by squared RGB distance (alpha ignored);
    // ties keep the earlier entry. Writes its position to `index`. With count < 1
    // returns opaque black and leaves `index` untouched.
    static Color getClosestColor(Color const& target, int& index, Color const* palette, int count);

    // "r g b" as decimal integers, each clamped; alpha 255. Missing numbers read as 0.
    static Color parseColorFromString(std::string text);
    // "r g b a" as decimal integers, each clamped. Missing numbers read as 0, a missing alpha as 255.
    static Color parseColorFromStringRGBA(std::string const& text);

    bool operator==(Color const& o) const { return R == o.R && G == o.G && B == o.B && A == o.A; }
    bool operator!=(Color const& o) const { return !(*this == o); }
};

}  // namespace Ostra
