// Makes the sample textures, atlas, texture settings and bitmap font under
// Content/Tarrow/. The outputs are committed; run this again after changing it:
//
//   build/<dir>/tools/make_sample_content Content [path/to/DejaVuSans.ttf]
//
// What it writes (all deterministic, so a rerun changes nothing):
//   Tarrow/Textures/NO_TEX.png, Tarrow/Fonts/NO_TEX.png  the placeholder of each texture folder
//   Tarrow/Textures/sample_atlas.png + .xml               an image list of five shapes
//   Tarrow/Fonts/normal.xml + normal_0.png                the font "normal" (BMFont XML layout)
//   Tarrow/Data/textureSettings.xml                       options for the two textures above
//   Tarrow/Textures/Comic/panel_0.png .. panel_2.png      the pictures of a three-panel sample comic strip
//
// Glyphs are rasterised by stb_truetype from DejaVu Sans; pages and sprites are
// stored with straight alpha, and the settings file asks the engine to
// premultiply them while loading.
#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}

    uint8_t* at(int x, int y) { return &rgba[(size_t(y) * width + x) * 4]; }
};

bool writePng(fs::path const& path, Image const& image)
{
    fs::create_directories(path.parent_path());
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        std::fprintf(stderr, "make_sample_content: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

bool writeText(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        std::fprintf(stderr, "make_sample_content: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

// Magenta and black squares: loud enough that a missing texture is noticed.
Image makePlaceholder()
{
    Image image(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            bool magenta = ((x / 4) + (y / 4)) % 2 == 0;
            uint8_t* p = image.at(x, y);
            p[0] = magenta ? 255 : 0;
            p[1] = 0;
            p[2] = magenta ? 255 : 0;
            p[3] = 255;
        }
    }
    return image;
}

// Coverage of a shape given by a signed distance (negative inside), with a
// one-pixel soft edge.
uint8_t coverage(float distance)
{
    float c = std::clamp(0.5f - distance, 0.0f, 1.0f);
    return uint8_t(std::lround(c * 255.0f));
}

struct Sprite {
    const char* name;
    int x, y, w, h;
    uint8_t r, g, b;
    // Signed distance at (px, py), measured from the sprite's centre, in pixels.
    float (*shape)(float px, float py, float half);
};

float circleShape(float px, float py, float half) { return std::sqrt(px * px + py * py) - (half - 1.0f); }

float boxShape(float px, float py, float half)
{
    float corner = 5.0f;
    float qx = std::fabs(px) - (half - 1.0f - corner);
    float qy = std::fabs(py) - (half - 1.0f - corner);
    float outside = std::sqrt(std::max(qx, 0.0f) * std::max(qx, 0.0f) + std::max(qy, 0.0f) * std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - corner;
}

float diamondShape(float px, float py, float half)
{
    return (std::fabs(px) + std::fabs(py) - (half - 1.0f)) * 0.70710678f;
}

// A five-pointed star: the distance to the star polygon, by its edges.
float starShape(float px, float py, float half)
{
    const float kPi = 3.14159265f;
    float outer = half - 1.0f;
    float inner = outer * 0.45f;
    std::vector<std::pair<float, float>> pts;
    for (int i = 0; i < 10; ++i) {
        float a = -kPi / 2 + i * kPi / 5;
        float r = (i % 2 == 0) ? outer : inner;
        pts.push_back({r * std::cos(a), r * std::sin(a)});
    }
    float best = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        float ax = pts[j].first, ay = pts[j].second, bx = pts[i].first, by = pts[i].second;
        float ex = bx - ax, ey = by - ay;
        float t = std::clamp(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        float dx = px - (ax + t * ex), dy = py - (ay + t * ey);
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
        if ((ay > py) != (by > py) && px < ax + (py - ay) * ex / ey) {
            inside = !inside;
        }
    }
    return inside ? -best : best;
}

// A thick ring.
float ringShape(float px, float py, float half)
{
    float r = std::sqrt(px * px + py * py);
    return std::fabs(r - (half - 6.0f)) - 4.0f;
}

bool makeAtlas(fs::path const& content)
{
    // Five sprites of about 32 x 32 in a 128 x 128 atlas, one pixel apart.
    static const Sprite kSprites[] = {
        {"ball.png", 0, 0, 32, 32, 70, 140, 255, circleShape},
        {"crate.png", 33, 0, 32, 32, 230, 140, 50, boxShape},
        {"star.png", 66, 0, 32, 32, 255, 220, 40, starShape},
        {"gem.png", 0, 33, 32, 32, 80, 220, 120, diamondShape},
        {"ring.png", 33, 33, 30, 30, 240, 240, 240, ringShape},
    };
    Image atlas(128, 128);
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<ImageList imgSize=\"" << atlas.width << " " << atlas.height << "\""
        << " file=\"/Tarrow/Textures/sample_atlas.png\" textureBasePath=\"/Tarrow/Textures/sample/\">\n";
    for (Sprite const& s : kSprites) {
        float half = s.w * 0.5f;
        for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
                float d = s.shape(x + 0.5f - half, y + 0.5f - s.h * 0.5f, half);
                uint8_t* p = atlas.at(s.x + x, s.y + y);
                // A little shading from the top left makes orientation visible.
                float light = 1.0f - 0.35f * float(x + y) / float(s.w + s.h);
                p[0] = uint8_t(s.r * light);
                p[1] = uint8_t(s.g * light);
                p[2] = uint8_t(s.b * light);
                p[3] = coverage(d);
            }
        }
        xml << "  <Image name=\"" << s.name << "\" rect=\"" << s.x << " " << s.y << " " << s.w << " " << s.h
            << "\" offset=\"0 0\"/>\n";
    }
    xml << "</ImageList>\n";
    return writePng(content / "Tarrow/Textures/sample_atlas.png", atlas) &&
           writeText(content / "Tarrow/Textures/sample_atlas.xml", xml.str());
}

// ---------------------------------------------------------------------------
// Sample comic strip: three 80 x 120 panels (the 2:3 of the design view) that
// tell a tiny story: a round hero sees a star fall, jumps for it, and holds it
// at dusk. Flat shapes with soft edges, so they stay small and scale well.

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb const& a, Rgb const& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Paints `colour` over the pixel with the coverage of a signed distance.
void paint(Image& image, int x, int y, Rgb const& colour, float distance)
{
    float a = coverage(distance) / 255.0f;
    if (a <= 0.0f) {
        return;
    }
    uint8_t* p = image.at(x, y);
    p[0] = uint8_t(std::lround(p[0] + (colour.r - p[0]) * a));
    p[1] = uint8_t(std::lround(p[1] + (colour.g - p[1]) * a));
    p[2] = uint8_t(std::lround(p[2] + (colour.b - p[2]) * a));
}

struct ComicPanel {
    Rgb skyTop, skyBottom;
    float sunX, sunY;  // pixels
    Rgb sun;
    float heroX, heroY;
    float starX, starY, starHalf;  // a star of half size 0 is not drawn
    float lookX;                   // where the hero's pupils point, -1 .. 1
};

bool makeComicPanels(fs::path const& content)
{
    const int kWidth = 80, kHeight = 120;
    const Rgb kGround{70, 150, 80}, kHero{240, 150, 60}, kWhite{250, 250, 250}, kInk{30, 30, 40};
    const Rgb kStar{255, 225, 60};
    static const ComicPanel kPanels[] = {
        // Morning: the hero looks up at a star falling on the right.
        {{120, 180, 250}, {200, 230, 255}, 16, 22, {255, 240, 150}, 28, 88, 62, 30, 7, 0.6f},
        // Noon: a jump for the star, now low over the hills.
        {{90, 160, 245}, {180, 220, 255}, 40, 14, {255, 250, 200}, 44, 58, 58, 48, 9, 0.5f},
        // Dusk: the hero holds the star.
        {{60, 50, 120}, {250, 150, 110}, 64, 78, {255, 120, 80}, 40, 88, 40, 64, 10, 0.0f},
    };
    int index = 0;
    for (ComicPanel const& panel : kPanels) {
        Image image(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                float px = x + 0.5f, py = y + 0.5f;
                Rgb sky = mix(panel.skyTop, panel.skyBottom, py / kHeight);
                uint8_t* p = image.at(x, y);
                p[0] = uint8_t(sky.r);
                p[1] = uint8_t(sky.g);
                p[2] = uint8_t(sky.b);
                p[3] = 255;
                float sunDx = px - panel.sunX, sunDy = py - panel.sunY;
                paint(image, x, y, panel.sun, std::sqrt(sunDx * sunDx + sunDy * sunDy) - 9.0f);
                float hill = 96.0f + 4.0f * std::sin(px / 9.0f);
                paint(image, x, y, kGround, hill - py);
                if (panel.starHalf > 0.0f) {
                    paint(image, x, y, kStar, starShape(px - panel.starX, py - panel.starY, panel.starHalf));
                }
                // The hero: a round body with two eyes.
                float hx = px - panel.heroX, hy = py - panel.heroY;
                paint(image, x, y, kInk, std::sqrt(hx * hx + hy * hy) - 11.0f);
                paint(image, x, y, kHero, std::sqrt(hx * hx + hy * hy) - 10.0f);
                for (float eye : {-4.0f, 4.0f}) {
                    float ex = hx - eye, ey = hy + 3.0f;
                    paint(image, x, y, kWhite, std::sqrt(ex * ex + ey * ey) - 3.0f);
                    float qx = ex - panel.lookX * 1.5f, qy = ey + 1.0f;
                    paint(image, x, y, kInk, std::sqrt(qx * qx + qy * qy) - 1.3f);
                }
                // A panel frame, as printed comics have.
                float edge = std::min(std::min(px, kWidth - px), std::min(py, kHeight - py));
                paint(image, x, y, kInk, edge - 2.0f);
            }
        }
        if (!writePng(content / ("Tarrow/Textures/Comic/panel_" + std::to_string(index) + ".png"), image)) {
            return false;
        }
        ++index;
    }
    return true;
}

struct PackedGlyph {
    int code;
    int x, y, w, h;
    int xoffset, yoffset, xadvance;
};

bool makeFont(fs::path const& content, std::string const& fontPath)
{
    std::ifstream in(fontPath, std::ios::binary);
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        std::fprintf(stderr, "make_sample_content: cannot read font %s\n", fontPath.c_str());
        return false;
    }

    const float kPixelHeight = 24.0f;
    const int kPage = 256;
    float scale = stbtt_ScaleForPixelHeight(&info, kPixelHeight);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    int base = int(std::lround(ascent * scale));
    int lineHeight = int(std::lround((ascent - descent + lineGap) * scale));

    // Printable ASCII and the Latin-1 letters and signs, so that the French,
    // German and Spanish texts draw whole, plus a few more code points those
    // texts use (OE ligatures, the typographic apostrophe, the ellipsis, the euro).
    std::vector<int> codes;
    for (int c = 32; c < 127; ++c) {
        codes.push_back(c);
    }
    for (int c = 161; c < 256; ++c) {
        codes.push_back(c);
    }
    for (int c : {338, 339, 8217, 8230, 8364}) {
        codes.push_back(c);
    }

    // Shelf packing, one pixel of gap so linear filtering does not bleed.
    Image page(kPage, kPage);
    std::vector<PackedGlyph> glyphs;
    int penX = 1, penY = 1, shelf = 0;
    for (int code : codes) {
        int x0, y0, x1, y1, advance, bearing;
        stbtt_GetCodepointBitmapBox(&info, code, scale, scale, &x0, &y0, &x1, &y1);
        stbtt_GetCodepointHMetrics(&info, code, &advance, &bearing);
        int w = x1 - x0, h = y1 - y0;
        if (penX + w + 1 > kPage) {
            penX = 1;
            penY += shelf + 1;
            shelf = 0;
        }
        if (penY + h + 1 > kPage) {
            std::fprintf(stderr, "make_sample_content: glyphs do not fit a %d page\n", kPage);
            return false;
        }
        if (w > 0 && h > 0) {
            std::vector<unsigned char> bitmap(size_t(w) * h);
            stbtt_MakeCodepointBitmap(&info, bitmap.data(), w, h, w, scale, scale, code);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    uint8_t* p = page.at(penX + x, penY + y);
                    p[0] = p[1] = p[2] = 255;
                    p[3] = bitmap[size_t(y) * w + x];
                }
            }
        }
        glyphs.push_back({code, penX, penY, w, h, x0, base + y0, int(std::lround(advance * scale))});
        penX += w + 1;
        shelf = std::max(shelf, h);
    }

    std::ostringstream xml;
    xml << "<?xml version=\"1.0\"?>\n<font>\n"
        << "  <info face=\"normal\" size=\"" << int(kPixelHeight) << "\" bold=\"0\" italic=\"0\" charset=\"\""
        << " unicode=\"1\" stretchH=\"100\" smooth=\"1\" aa=\"1\" padding=\"0,0,0,0\" spacing=\"1,1\"/>\n"
        << "  <common lineHeight=\"" << lineHeight << "\" base=\"" << base << "\" scaleW=\"" << kPage
        << "\" scaleH=\"" << kPage << "\" pages=\"1\" packed=\"0\"/>\n"
        << "  <pages>\n    <page id=\"0\" file=\"normal_0.png\"/>\n  </pages>\n"
        << "  <chars count=\"" << glyphs.size() << "\">\n";
    for (PackedGlyph const& g : glyphs) {
        xml << "    <char id=\"" << g.code << "\" x=\"" << g.x << "\" y=\"" << g.y << "\" width=\"" << g.w
            << "\" height=\"" << g.h << "\" xoffset=\"" << g.xoffset << "\" yoffset=\"" << g.yoffset
            << "\" xadvance=\"" << g.xadvance << "\" page=\"0\" chnl=\"15\"/>\n";
    }
    xml << "  </chars>\n";

    // Kerning between letters and the common punctuation only, to keep the file small.
    std::string kernable = "ATVWYLPFKRvwy.,'\"-";
    std::ostringstream kernings;
    int kernCount = 0;
    for (int first = 32; first < 127; ++first) {
        for (int second = 32; second < 127; ++second) {
            if (kernable.find(char(first)) == std::string::npos && kernable.find(char(second)) == std::string::npos) {
                continue;
            }
            int amount = int(std::lround(stbtt_GetCodepointKernAdvance(&info, first, second) * scale));
            if (amount != 0) {
                kernings << "    <kerning first=\"" << first << "\" second=\"" << second << "\" amount=\""
                         << amount << "\"/>\n";
                ++kernCount;
            }
        }
    }
    xml << "  <kernings count=\"" << kernCount << "\">\n" << kernings.str() << "  </kernings>\n</font>\n";

    // Trim the page to the rows used, rounded up to a power of two.
    int used = penY + shelf + 1;
    int height = 1;
    while (height < used) {
        height *= 2;
    }
    if (height < kPage) {
        Image trimmed(kPage, height);
        std::copy(page.rgba.begin(), page.rgba.begin() + trimmed.rgba.size(), trimmed.rgba.begin());
        page = trimmed;
        std::string text = xml.str();
        std::string from = "scaleH=\"" + std::to_string(kPage) + "\"";
        text.replace(text.find(from), from.size(), "scaleH=\"" + std::to_string(height) + "\"");
        xml.str(text);
    }
    return writePng(content / "Tarrow/Fonts/normal_0.png", page) &&
           writeText(content / "Tarrow/Fonts/normal.xml", xml.str());
}

bool makeTextureSettings(fs::path const& content)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TextureSettings>\n"
        "  <Texture name=\"/Tarrow/Textures/sample_atlas.png\" premultiplyAlpha=\"true\" minFilter=\"linear\""
        " magFilter=\"linear\" wrapU=\"clamp\" wrapV=\"clamp\"/>\n"
        "  <Texture name=\"/Tarrow/Fonts/normal_0.png\" premultiplyAlpha=\"true\" alwaysInMemory=\"true\"/>\n"
        "</TextureSettings>\n";
    return writeText(content / "Tarrow/Data/textureSettings.xml", xml);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_sample_content CONTENT_DIR [FONT.ttf]\n");
        return 2;
    }
    fs::path content = argv[1];
    std::string font = argc > 2 ? argv[2] : kDefaultFont;
    Image placeholder = makePlaceholder();
    bool ok = writePng(content / "Tarrow/Textures/NO_TEX.png", placeholder) &&
              writePng(content / "Tarrow/Fonts/NO_TEX.png", placeholder) && makeAtlas(content) &&
              makeFont(content, font) && makeTextureSettings(content) && makeComicPanels(content);
    return ok ? 0 : 1;
}
