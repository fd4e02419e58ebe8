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
//   hud_hint_panel.png         600 x 96  the backdrop of the first-level hint's text:
//                                       the buttons' gold-framed slate, as a wide panel
//   hud_retry.png              144 x 68 the retry button at the top right: a curved
//                                       arrow on the popups' gold-framed slate
//   hud_retry_wide.png         192 x 68 the same for the wider retry button below
//   hud_pause.png              88 x 68  the pause button: two bars on the same frame
//   (each with a _down twin, drawn pressed: darker body, icon lower)
//   Button pictures are twice the buttons' point sizes, so that they stay
//   sharp on the sharper phones and are never stretched out of shape.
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

// Coverage of a pixel by a shape given as an inside test, from 4 x 4 samples.
template <typename Inside>
float coverage(int x, int y, Inside const& inside)
{
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            hits += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) ? 1 : 0;
        }
    }
    return hits / 16.0f;
}

template <typename Inside>
void fill(Canvas& canvas, Inside const& inside, float r, float g, float b, float a = 1.0f)
{
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            canvas.blend(x, y, r, g, b, a * coverage(x, y, inside));
        }
    }
}

bool inRoundedRect(float px, float py, float x0, float y0, float x1, float y1, float radius)
{
    float const cx = std::fmax(x0 + radius, std::fmin(px, x1 - radius));
    float const cy = std::fmax(y0 + radius, std::fmin(py, y1 - radius));
    return px >= x0 && px <= x1 && py >= y0 && py <= y1 &&
           (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
}

bool inTriangle(float px, float py, float const (&t)[6])
{
    auto side = [&](int a, int b) {
        return (t[2 * b] - t[2 * a]) * (py - t[2 * a + 1]) - (t[2 * b + 1] - t[2 * a + 1]) * (px - t[2 * a]);
    };
    float const d0 = side(0, 1);
    float const d1 = side(1, 2);
    float const d2 = side(2, 0);
    return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
}

// The frame of the popups' panels: a dark brown edge, a gold rim lit from
// above, a thin brown line and a slate body with a soft sheen on its upper half.
void buttonFrame(Canvas& c, bool pressed)
{
    float const w = static_cast<float>(c.width);
    float const h = static_cast<float>(c.height);
    float const radius = h * 0.28f;
    fill(c, [&](float x, float y) { return inRoundedRect(x, y, 0, 0, w, h, radius); }, 0.43f, 0.26f, 0.1f);
    for (int y = 0; y < c.height; ++y) {
        float const t = y / h;
        float const r = 0.98f - 0.18f * t;
        float const g = 0.84f - 0.22f * t;
        float const b = 0.47f - 0.16f * t;
        for (int x = 0; x < c.width; ++x) {
            float const a = coverage(x, y, [&](float px, float py) {
                return inRoundedRect(px, py, 2, 2, w - 2, h - 2, radius - 2);
            });
            c.blend(x, y, r, g, b, a);
        }
    }
    fill(c, [&](float x, float y) { return inRoundedRect(x, y, 6, 6, w - 6, h - 6, radius - 6); }, 0.43f, 0.26f,
         0.1f);
    float const dim = pressed ? 0.72f : 1.0f;
    for (int y = 0; y < c.height; ++y) {
        float const t = y / h;
        float const r = (0.25f - 0.1f * t) * dim;
        float const g = (0.29f - 0.11f * t) * dim;
        float const b = (0.38f - 0.13f * t) * dim;
        for (int x = 0; x < c.width; ++x) {
            float const a = coverage(x, y, [&](float px, float py) {
                return inRoundedRect(px, py, 8, 8, w - 8, h - 8, radius - 8);
            });
            c.blend(x, y, r, g, b, a);
        }
    }
    if (!pressed) {
        fill(c, [&](float x, float y) { return inRoundedRect(x, y, 11, 10, w - 11, h * 0.46f, radius - 11); }, 1.0f,
             1.0f, 1.0f, 0.1f);
    }
}

// Draws an icon given as an inside test: a dark shadow below it, then the
// icon in the rim's pale gold. Pressed, the icon sits lower, as a button's
// label does.
template <typename Inside>
void icon(Canvas& c, bool pressed, Inside const& inside)
{
    float const drop = pressed ? 2.0f : 0.0f;
    fill(c, [&](float x, float y) { return inside(x, y - drop - 2.5f); }, 0.05f, 0.06f, 0.1f, 0.6f);
    fill(c, [&](float x, float y) { return inside(x, y - drop); }, 1.0f, 0.93f, 0.7f);
}

// A clockwise arrow bent round the button's centre, its head at the top left
// pointing into the gap at the top.
Canvas retryButton(int width, int height, bool pressed)
{
    Canvas c(width, height);
    buttonFrame(c, pressed);
    float const cx = width * 0.5f;
    float const cy = height * 0.5f;
    float const radius = height * 0.22f;
    float const half = height * 0.055f;
    float const pi = 3.14159265f;
    float const from = -0.2f * pi;  // the tail, upper right
    float const to = 1.28f * pi;    // where the head starts, upper left
    float const hx = cx + radius * std::cos(to);
    float const hy = cy + radius * std::sin(to);
    float const tx = -std::sin(to);  // the direction of travel
    float const ty = std::cos(to);
    float const nx = std::cos(to);   // outwards
    float const ny = std::sin(to);
    float const length = height * 0.17f;
    float const wing = height * 0.15f;
    float const head[6] = {hx + tx * length,        hy + ty * length,        hx + nx * wing - tx * 1.0f,
                           hy + ny * wing - ty * 1.0f, hx - nx * wing - tx * 1.0f, hy - ny * wing - ty * 1.0f};
    icon(c, pressed, [&](float x, float y) {
        float const dx = x - cx;
        float const dy = y - cy;
        float const d = std::sqrt(dx * dx + dy * dy);
        float angle = std::atan2(dy, dx);
        if (angle < from) {
            angle += 2.0f * pi;
        }
        bool const onArc = d >= radius - half && d <= radius + half && angle <= to;
        return onArc || inTriangle(x, y, head);
    });
    return c;
}

Canvas pauseButton(int width, int height, bool pressed)
{
    Canvas c(width, height);
    buttonFrame(c, pressed);
    float const cx = width * 0.5f;
    float const top = height * 0.29f;
    float const bottom = height * 0.71f;
    float const bar = height * 0.12f;
    float const gap = height * 0.1f;
    icon(c, pressed, [&](float x, float y) {
        return inRoundedRect(x, y, cx - gap * 0.5f - bar, top, cx - gap * 0.5f, bottom, 2.0f) ||
               inRoundedRect(x, y, cx + gap * 0.5f, top, cx + gap * 0.5f + bar, bottom, 2.0f);
    });
    return c;
}

// The backdrop of the hint's text, which lies over the level: the buttons'
// frame with the pressed (darker) slate and no sheen, so light text reads on
// it wherever the panel stands.
Canvas hintPanel(int width, int height)
{
    Canvas c(width, height);
    buttonFrame(c, true);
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
    ok = writePremultipliedPNG(hintPanel(600, 96), out + "hud_hint_panel.png") && ok;
    for (bool const pressed : {false, true}) {
        std::string const down = pressed ? "_down" : "";
        ok = writePremultipliedPNG(retryButton(144, 68, pressed), out + "hud_retry" + down + ".png") && ok;
        ok = writePremultipliedPNG(retryButton(192, 68, pressed), out + "hud_retry_wide" + down + ".png") && ok;
        ok = writePremultipliedPNG(pauseButton(88, 68, pressed), out + "hud_pause" + down + ".png") && ok;
    }
    ok = writeEndcap(out + "obj_endcap.jpg") && ok;
    return ok ? 0 : 1;
}
