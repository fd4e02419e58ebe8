// Makes the play screen's heads-up pictures and the level endcap, under
// Content/Tarrow/Textures/. The outputs are committed; run this again after
// changing it:
//
//   build/<dir>/tools/make_game_hud_art Content
//
//   goblin_hud_head_empty.png  40 x 40  a dim ring: a secondary goal still open
//   goblin_hud_head.png        40 x 40  a round green face with eyes: a goal reached
//   goblin_hud_skull.png       40 x 40  a pale skull: a goal lost
//   hud_pointer.png            32 x 32  a round pointer for the first-level hint
//   obj_endcap.jpg             256 x 64 the rock band drawn past the level's top or
//                                       bottom (opaque; its upper edge fades to black)
//
// The PNGs are stored with colour premultiplied by alpha (the screens blend
// one / one-minus-source-alpha). Deterministic: a rerun changes nothing.
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Canvas {
    int width;
    int height;
    std::vector<float> rgba;  // straight alpha while drawing

    Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w * h * 4), 0.0f) {}

    // Paints (r, g, b) with coverage `a` over what is there.
    void blend(int x, int y, float r, float g, float b, float a)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || a <= 0.0f) {
            return;
        }
        float* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
        float const outA = a + p[3] * (1.0f - a);
        if (outA <= 0.0f) {
            return;
        }
        p[0] = (r * a + p[0] * p[3] * (1.0f - a)) / outA;
        p[1] = (g * a + p[1] * p[3] * (1.0f - a)) / outA;
        p[2] = (b * a + p[2] * p[3] * (1.0f - a)) / outA;
        p[3] = outA;
    }
};

// Coverage of a pixel by a disc (soft one-pixel edge).
float discCoverage(float px, float py, float cx, float cy, float radius)
{
    float const d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
    float const c = radius - d + 0.5f;
    return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
}

void disc(Canvas& canvas, float cx, float cy, float radius, float r, float g, float b, float a = 1.0f)
{
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            canvas.blend(x, y, r, g, b, a * discCoverage(x + 0.5f, y + 0.5f, cx, cy, radius));
        }
    }
}

void ring(Canvas& canvas, float cx, float cy, float outer, float inner, float r, float g, float b, float a)
{
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            float const c = discCoverage(x + 0.5f, y + 0.5f, cx, cy, outer) -
                            discCoverage(x + 0.5f, y + 0.5f, cx, cy, inner);
            canvas.blend(x, y, r, g, b, a * (c < 0.0f ? 0.0f : c));
        }
    }
}

bool writePremultipliedPNG(Canvas const& canvas, std::string const& path)
{
    std::vector<uint8_t> bytes(canvas.rgba.size());
    for (size_t i = 0; i < canvas.rgba.size(); i += 4) {
        float const a = canvas.rgba[i + 3];
        for (int k = 0; k < 3; ++k) {
            bytes[i + k] = static_cast<uint8_t>(std::lround(255.0f * canvas.rgba[i + k] * a));
        }
        bytes[i + 3] = static_cast<uint8_t>(std::lround(255.0f * a));
    }
    if (!stbi_write_png(path.c_str(), canvas.width, canvas.height, 4, bytes.data(), canvas.width * 4)) {
        std::fprintf(stderr, "make_game_hud_art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

Canvas emptyHead()
{
    Canvas c(40, 40);
    disc(c, 20, 20, 17, 0.1f, 0.12f, 0.1f, 0.45f);
    ring(c, 20, 20, 18, 15.5f, 0.75f, 0.8f, 0.7f, 0.9f);
    return c;
}

Canvas head()
{
    Canvas c(40, 40);
    disc(c, 20, 20, 18, 0.12f, 0.25f, 0.1f);
    disc(c, 20, 20, 16.5f, 0.45f, 0.78f, 0.3f);
    disc(c, 9, 12, 5, 0.45f, 0.78f, 0.3f);   // ears
    disc(c, 31, 12, 5, 0.45f, 0.78f, 0.3f);
    disc(c, 14, 18, 3.5f, 1.0f, 1.0f, 0.95f);  // eyes
    disc(c, 26, 18, 3.5f, 1.0f, 1.0f, 0.95f);
    disc(c, 14.5f, 18.5f, 1.6f, 0.05f, 0.05f, 0.05f);
    disc(c, 26.5f, 18.5f, 1.6f, 0.05f, 0.05f, 0.05f);
    for (int x = 14; x <= 26; ++x) {  // smile
        float const y = 27.0f + 0.05f * (x - 20) * (x - 20) * -1.0f + 1.5f;
        disc(c, x + 0.5f, y, 1.2f, 0.15f, 0.3f, 0.1f);
    }
    return c;
}

Canvas skull()
{
    Canvas c(40, 40);
    disc(c, 20, 18, 15, 0.35f, 0.33f, 0.3f);
    disc(c, 20, 18, 13.5f, 0.92f, 0.9f, 0.84f);
    for (int y = 26; y < 36; ++y) {  // jaw
        for (int x = 12; x < 28; ++x) {
            c.blend(x, y, 0.92f, 0.9f, 0.84f, 1.0f);
        }
    }
    disc(c, 14, 18, 4, 0.1f, 0.08f, 0.08f);  // sockets
    disc(c, 26, 18, 4, 0.1f, 0.08f, 0.08f);
    for (int x = 14; x < 27; x += 4) {  // teeth gaps
        for (int y = 30; y < 36; ++y) {
            c.blend(x, y, 0.1f, 0.08f, 0.08f, 1.0f);
        }
    }
    return c;
}

Canvas pointer()
{
    Canvas c(32, 32);
    disc(c, 16, 16, 14, 1.0f, 0.85f, 0.3f, 0.35f);
    disc(c, 16, 16, 9, 1.0f, 0.9f, 0.45f);
    disc(c, 16, 16, 5, 1.0f, 1.0f, 0.9f);
    return c;
}

// Rock strata with a dark, fading upper edge; opaque RGB.
bool writeEndcap(std::string const& path)
{
    int const w = 256;
    int const h = 64;
    std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float const band = 0.5f + 0.5f * std::sin(y * 0.45f + std::sin(x * 0.05f) * 2.0f);
            float const grain = static_cast<float>(((unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u)) & 15u) / 15.0f;
            float const fade = y < 16 ? y / 16.0f : 1.0f;
            float const v = (0.22f + 0.12f * band + 0.06f * grain) * fade;
            size_t const i = static_cast<size_t>((y * w + x) * 3);
            rgb[i] = static_cast<uint8_t>(255.0f * v * 1.05f);
            rgb[i + 1] = static_cast<uint8_t>(255.0f * v * 0.92f);
            rgb[i + 2] = static_cast<uint8_t>(255.0f * v * 0.8f);
        }
    }
    if (!stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), 90)) {
        std::fprintf(stderr, "make_game_hud_art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_game_hud_art CONTENT_DIR\n");
        return 2;
    }
    std::string const out = std::string(argv[1]) + "/Tarrow/Textures/";
    bool ok = writePremultipliedPNG(emptyHead(), out + "goblin_hud_head_empty.png");
    ok = writePremultipliedPNG(head(), out + "goblin_hud_head.png") && ok;
    ok = writePremultipliedPNG(skull(), out + "goblin_hud_skull.png") && ok;
    ok = writePremultipliedPNG(pointer(), out + "hud_pointer.png") && ok;
    ok = writeEndcap(out + "obj_endcap.jpg") && ok;
    return ok ? 0 : 1;
}
