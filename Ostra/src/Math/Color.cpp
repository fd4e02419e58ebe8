#include "Ostra/Math/Color.h"

#include <cmath>
#include <cstdlib>

namespace Ostra {

namespace {

uint8_t clampChannel(long value)
{
    if (value < 0) {
        return 0;
    }
    if (value > 255) {
        return 255;
    }
    return static_cast<uint8_t>(value);
}

// value * 255 truncated toward zero, then clamped. The clamp happens in float
// before the conversion so that NaN and huge values cannot overflow the int.
uint8_t unitToChannel(float value)
{
    float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) {
        return 0;  // negative, zero or NaN
    }
    if (scaled >= 255.0f) {
        return 255;
    }
    return static_cast<uint8_t>(static_cast<int>(scaled));
}

// Reads up to `wanted` whitespace-separated decimal integers the way "%d %d ..."
// would, stopping at the first text that is not a number. Out-of-range numbers
// saturate (and are clamped by the caller) instead of wrapping. Returns how many
// were read.
int readIntegers(char const* text, long* out, int wanted)
{
    int read = 0;
    char const* cursor = text;
    while (read < wanted) {
        char* end = nullptr;
        long value = std::strtol(cursor, &end, 10);
        if (end == cursor) {
            break;
        }
        out[read++] = value;
        cursor = end;
    }
    return read;
}

Color colorFromChannels(long const* channels)
{
    Color c;
    c.R = clampChannel(channels[0]);
    c.G = clampChannel(channels[1]);
    c.B = clampChannel(channels[2]);
    c.A = clampChannel(channels[3]);
    return c;
}

}  // namespace

Color::Color(int r, int g, int b, int a) : R(clampChannel(r)), G(clampChannel(g)), B(clampChannel(b)), A(clampChannel(a))
{
}

Color Color::lerp(Color const& from, Color const& to, float t)
{
    auto channel = [t](uint8_t a, uint8_t b) { return int(a) + int(t * float(int(b) - int(a))); };
    return Color(channel(from.R, to.R), channel(from.G, to.G), channel(from.B, to.B), channel(from.A, to.A));
}

Color::Color(float r, float g, float b, float a)
    : R(unitToChannel(r)), G(unitToChannel(g)), B(unitToChannel(b)), A(unitToChannel(a))
{
}

Color Color::fromHSV(float hue, float saturation, float value)
{
    if (saturation == 0.0f) {
        return Color(value, value, value, 1.0f);
    }

    // The reciprocal of 60 in single precision, not a division: hues on a sector
    // boundary land a hair above it (180 gives 3.0000002), which callers see as
    // 254 instead of 255 in the falling channel.
    float h = hue * 0.016666668f;
    float sectorFloor = std::floor(h);
    // Hues too large for an int (or NaN) fall into the catch-all sector below.
    int sector = (sectorFloor >= -1.0e9f && sectorFloor <= 1.0e9f) ? static_cast<int>(sectorFloor) : 6;
    float f = h - static_cast<float>(sector);
    float p = value * (1.0f - saturation);
    float q = value * (1.0f - saturation * f);
    float t = value * (1.0f - saturation * (1.0f - f));

    switch (sector) {
    case 0: return Color(value, t, p, 1.0f);
    case 1: return Color(q, value, p, 1.0f);
    case 2: return Color(p, value, t, 1.0f);
    case 3: return Color(p, q, value, 1.0f);
    case 4: return Color(t, p, value, 1.0f);
    default: return Color(value, p, q, 1.0f);
    }
}

Color Color::getClosestColor(Color const& target, int& index, Color const* palette, int count)
{
    if (count < 1) {
        return Color();
    }

    // Larger than any squared RGB distance (3 * 255^2), so the first entry always wins.
    float bestDistance = 200000.0f;
    int best = 0;
    for (int i = 0; i < count; ++i) {
        float dr = static_cast<float>(target.R) - static_cast<float>(palette[i].R);
        float dg = static_cast<float>(target.G) - static_cast<float>(palette[i].G);
        float db = static_cast<float>(target.B) - static_cast<float>(palette[i].B);
        float distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        if (distance == 0.0f) {
            break;
        }
    }
    index = best;
    return palette[best];
}

Color Color::parseColorFromString(std::string text)
{
    // Missing numbers keep these defaults; the data always carries all three.
    long channels[4] = {0, 0, 0, 255};
    readIntegers(text.c_str(), channels, 3);
    return colorFromChannels(channels);
}

Color Color::parseColorFromStringRGBA(std::string const& text)
{
    long channels[4] = {0, 0, 0, 255};
    readIntegers(text.c_str(), channels, 4);
    return colorFromChannels(channels);
}

}  // namespace Ostra
