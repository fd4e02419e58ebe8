// Makes the fonts both games share and the pictures they draw inline, under
// Content/Tarrow/Fonts/ (the newer game) and Content/Kessel/Fonts/ (the
// earlier game; its demo archive packs them as "/Fonts/"). The outputs are
// committed; run this again after changing it or any text table:
//
//   build/<dir>/tools/make_game_fonts Content [DejaVu folder [CJK collection]]
//
// Fonts (BMFont XML layout, one page each; every face in two files):
//   <stem>.fnt + <page>_0.png                  white glyphs, colour premultiplied by
//                                              alpha (the screens blend one /
//                                              one-minus-source-alpha)
//   <outline stem>.fnt + <outline page>_0.png  the same glyphs, black, in a white
//                                              rim; straight alpha, because the font
//                                              is drawn with the vertex colour added
//                                              (the colour fills the black, the rim
//                                              stays white) and source-alpha blending
// The newer game's stems: LasVegas-42, Bloc-42 (with Latin Extended-A and
// Cyrillic), HeiSeiGothic-26, KoreanFont, DFPYuanW9-26 and DFNYuanXBold-26,
// each outlined as <stem>-outline. The earlier game's: Bleeker-42 (the Latin
// languages, and every other one it may be handed), DomCasual-42 (Russian,
// with Latin Extended-A and Cyrillic), DFHS-GothicW7-21 (outlined:
// DFHS-GothicW7-26-outline), FBGreen-34, DFPShaoNv-26 and DFPGirl-26, drawn
// slanted where the letters are Latin or Cyrillic alone, to look its own.
// Each file declares the face name the game checks to know which fonts are
// loaded. Besides printable ASCII, Latin-1 and common punctuation, every face
// holds each character that the columns of the languages drawn with it use in
// its game's text tables (the newer game's faces: Tarrow/Script/KS.txt,
// Tarrow/Script/VO.txt and Kessel/Script/KS.txt; the earlier game's:
// Kessel/Script/KS.txt and the characters its screens add to texts, less the
// codes it draws as pictures on the font it draws them with), and no other:
// the pictures stay small. Latin, Greek and Cyrillic letters come from DejaVu
// (Bitstream Vera licence), everything from U+2E80 on (kana, Hangul, Han,
// full-width forms) and anything DejaVu lacks from Noto Sans CJK Bold (SIL
// Open Font License 1.1), in the regional variant of the face's language. All
// are rasterised at the size of the sample "normal" font, on DejaVu's
// baseline, so that the layouts keep their proportions, but for the newer
// game's outlined faces, at 44 pixels on pages 1024 wide: its subtitles draw
// them at 0.4 of the view's scale. <page> is
// sans_bold-24 for LasVegas-42, condensed_bold-24 for Bloc-42 and the stem
// itself for the other faces.
// A character no source has stops the tool. The licences of both sources, as
// their Debian packages state them, go beside the faces made from them, in
// both folders: LICENSE-DejaVu.txt and LICENSE-NotoSansCJK.txt.
//
// Inline pictures (the sizes the games register them with), in both folders:
//   twitter_char_white.png 50x36 (and -22: 40x29), twitter_char_white_outlined.png
//   (and -22), facebook_char.png 36x36 (and -22: 29x29), globe-34.png 42x42,
//   currency_dollar/euro/yen/pound -34.png and -22.png, circle-c.png 29x28;
// the newer game's own: goblin_char.png 29x42, file_char.png 38x40;
// the earlier game's own, in the colours of its art: bobber-34.png and
//   grumbo_bobber-34.png 39x34 (-22: 27x22), quorrel_bobber-34.png 28x34
//   (-22: 18x22), gear-34.png and more_lumora-34.png 60x60, collectible-34.png
//   24x34 (-22: 15x22), food-34.png 28x34 (-22: 18x22).
// The pictures drawn with "outlined" only (the outlined bird, the globe, the
// gear, the more button) keep straight alpha; the others are premultiplied.
// The newer game draws the globe with "normal" too (its language button): its
// soft edge is the dark rim, where the two kinds of alpha hardly differ.
//
// Everything is deterministic, so a rerun changes nothing.
#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

char const* const kDefaultFontFolder = "/usr/share/fonts/truetype/dejavu";
char const* const kDefaultCjkCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
int const kFirstCjkCode = 0x2E80;
float const kPixelHeight = 24.0f;  // as the sample "normal" font
int const kOutline = 2;            // rim width of the outlined faces, pixels
int const kPageWidth = 512;
// The newer game's outlined faces are larger: its subtitle lines are drawn at
// 0.4 of the 320-point view's scale, where a 44-pixel line stands 17.6 points
// high: 16 or more where the label narrows a full line to its paddings, enough
// for the CJK letters. Their pages are twice as wide.
float const kLargeOutlinedPixelHeight = 44.0f;
int const kLargeOutlinedPageWidth = 1024;

// ------------------------------------------------------------------ images

// Straight-alpha colour, 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

struct Canvas {
    int width;
    int height;
    std::vector<Rgba> pixels;

    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * h) {}

    Rgba& at(int x, int y) { return pixels[size_t(y) * width + x]; }

    // Source-over with straight alpha.
    void blend(int x, int y, float r, float g, float b, float a)
    {
        if (a <= 0.0f || x < 0 || y < 0 || x >= width || y >= height) {
            return;
        }
        Rgba& d = at(x, y);
        float out = a + d.a * (1.0f - a);
        if (out <= 0.0f) {
            return;
        }
        d.r = (r * a + d.r * d.a * (1.0f - a)) / out;
        d.g = (g * a + d.g * d.a * (1.0f - a)) / out;
        d.b = (b * a + d.b * d.a * (1.0f - a)) / out;
        d.a = out;
    }
};

uint8_t byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

bool writePng(fs::path const& path, Canvas const& canvas, bool premultiplied)
{
    std::vector<uint8_t> rgba(size_t(canvas.width) * canvas.height * 4);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        Rgba const& p = canvas.pixels[i];
        float k = premultiplied ? p.a : 1.0f;
        rgba[i * 4 + 0] = byte(p.r * k);
        rgba[i * 4 + 1] = byte(p.g * k);
        rgba[i * 4 + 2] = byte(p.b * k);
        rgba[i * 4 + 3] = byte(p.a);
    }
    fs::create_directories(path.parent_path());
    if (!stbi_write_png(path.c_str(), canvas.width, canvas.height, 4, rgba.data(), canvas.width * 4)) {
        std::fprintf(stderr, "make_game_fonts: cannot write %s\n", path.c_str());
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
        std::fprintf(stderr, "make_game_fonts: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

// ------------------------------------------------------------------ TrueType

struct TrueType {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};

    bool load(fs::path const& path, int index = 0)
    {
        std::ifstream in(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        int const offset = data.empty() ? -1 : stbtt_GetFontOffsetForIndex(data.data(), index);
        if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) {
            std::fprintf(stderr, "make_game_fonts: cannot read font %s\n", path.c_str());
            return false;
        }
        return true;
    }
};

// A grey coverage bitmap of one code point.
struct Coverage {
    int width = 0, height = 0;
    int x0 = 0, y0 = 0;  // box corner relative to the pen on the baseline
    std::vector<unsigned char> alpha;

    float at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return 0.0f;
        }
        return alpha[size_t(y) * width + x] / 255.0f;
    }
};

Coverage rasterise(TrueType const& font, int code, float scale)
{
    Coverage c;
    int x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&font.info, code, scale, scale, &c.x0, &c.y0, &x1, &y1);
    c.width = std::max(0, x1 - c.x0);
    c.height = std::max(0, y1 - c.y0);
    c.alpha.assign(size_t(c.width) * c.height, 0);
    if (c.width > 0 && c.height > 0) {
        stbtt_MakeCodepointBitmap(&font.info, c.alpha.data(), c.width, c.height, c.width, scale, scale, code);
    }
    return c;
}

// Coverage grown by `radius` pixels, with a soft last pixel; the result is
// `radius` pixels larger on every side.
Coverage dilate(Coverage const& c, int radius)
{
    Coverage out;
    out.width = c.width + 2 * radius;
    out.height = c.height + 2 * radius;
    out.x0 = c.x0 - radius;
    out.y0 = c.y0 - radius;
    out.alpha.assign(size_t(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            float best = 0.0f;
            for (int dy = -radius - 1; dy <= radius + 1; ++dy) {
                for (int dx = -radius - 1; dx <= radius + 1; ++dx) {
                    float reach = std::clamp(radius + 0.5f - std::sqrt(float(dx * dx + dy * dy)), 0.0f, 1.0f);
                    best = std::max(best, reach * c.at(x - radius + dx, y - radius + dy));
                }
            }
            out.alpha[size_t(y) * out.width + x] = byte(best);
        }
    }
    return out;
}

// ------------------------------------------------------------------ fonts

struct FaceSpec {
    char const* game;         // folder under the content tree: the faces go to <game>/Fonts
    char const* stem;         // of the "normal" font file
    char const* outlineStem;  // of the outlined font file; null: <stem>-outline
    char const* face;         // the face name the files declare
    char const* ttf;
    char const* pageStem;  // of the page pictures
    bool extendedLatinAndCyrillic;
    int cjkVariant;        // face of the CJK collection: 0 Japanese, 1 Korean, 2 simplified, 3 traditional Chinese
    std::vector<std::string> columns;  // text table columns drawn with this face (lower case)
    std::vector<char const*> tables;   // the text tables read, under the content tree
};

// Every language the newer game offers or a device hands the earlier game,
// beyond Russian and the CJK ones, is drawn with the Latin faces.
std::vector<std::string> const kLatinColumns = {"english", "french",           "italian", "german",
                                                "dutch",   "spanish",          "castilianspanish",
                                                "brazilianportuguese"};

std::vector<char const*> const kBothGamesTables = {"Tarrow/Script/KS.txt", "Tarrow/Script/VO.txt",
                                                   "Kessel/Script/KS.txt"};
std::vector<char const*> const kEarlierGameTables = {"Kessel/Script/KS.txt"};

// The newer game draws its Latin letters bold in every language, so that its
// title and the other Latin words read alike next to the bold CJK letters.
// The earlier game keeps a look of its own: slanted Latin and Cyrillic letters,
// upright where they sit among CJK ones.
std::vector<FaceSpec> const kFaces = {
    {"Tarrow", "LasVegas-42", nullptr, "Las Vegas OT", "DejaVuSans-Bold.ttf", "sans_bold-24", false, 0, kLatinColumns,
     kBothGamesTables},
    {"Tarrow", "Bloc-42", nullptr, "BlocTT", "DejaVuSansCondensed-Bold.ttf", "condensed_bold-24", true, 0,
     {"russian"}, kBothGamesTables},
    {"Tarrow", "HeiSeiGothic-26", nullptr, "DFHSGothic-W7", "DejaVuSans-Bold.ttf", "HeiSeiGothic-26", false, 0,
     {"japanese"}, kBothGamesTables},
    {"Tarrow", "KoreanFont", nullptr, "KoreanFont", "DejaVuSans-Bold.ttf", "KoreanFont", false, 1, {"korean"},
     kBothGamesTables},
    {"Tarrow", "DFPYuanW9-26", nullptr, "DFPYuanW9-GB", "DejaVuSans-Bold.ttf", "DFPYuanW9-26", false, 2,
     {"chinesesimple"}, kBothGamesTables},
    {"Tarrow", "DFNYuanXBold-26", nullptr, "DFPNYuanXBold-B5", "DejaVuSans-Bold.ttf", "DFNYuanXBold-26", false, 3,
     {"chinesetraditional"}, kBothGamesTables},
    {"Kessel", "Bleeker-42", "Bleeker-42-outline", "Bleeker", "DejaVuSans-BoldOblique.ttf", "Bleeker-42", false, 0,
     kLatinColumns, kEarlierGameTables},
    {"Kessel", "DomCasual-42", "DomCasual-42-outline", "Dom Casual BT", "DejaVuSansCondensed-BoldOblique.ttf",
     "DomCasual-42", true, 0, {"russian"}, kEarlierGameTables},
    {"Kessel", "DFHS-GothicW7-21", "DFHS-GothicW7-26-outline", "DFHSGothic Std W7", "DejaVuSans-Bold.ttf",
     "DFHS-GothicW7-21", false, 0, {"japanese"}, kEarlierGameTables},
    {"Kessel", "FBGreen-34", "FBGreen-34-outline", "FBGreen", "DejaVuSans-Bold.ttf", "FBGreen-34", false, 1,
     {"korean"}, kEarlierGameTables},
    {"Kessel", "DFPShaoNv-26", "DFPShaoNv-26-outline", "DFPShaoNvW5-GB", "DejaVuSans.ttf", "DFPShaoNv-26", false, 2,
     {"chinesesimple"}, kEarlierGameTables},
    {"Kessel", "DFPGirl-26", "DFPGirl-26-outline", "DFPGirlW7-B5", "DejaVuSans-Bold.ttf", "DFPGirl-26", false, 3,
     {"chinesetraditional"}, kEarlierGameTables},
};

// Codes the earlier game registers as pictures on its fonts (bobbers, bird,
// badge, gear, more button, globe, collectible, food): its texts use them,
// but a letter drawn for them would only be replaced.
std::set<int> const kEarlierGamePictureCodes = {9734, 9760, 8795, 10031, 10030, 9881, 9401, 9992, 9856, 9832};

// Characters the earlier game's screens put into texts themselves, by the
// column whose faces draw them: in Japanese a level's number joins its pack's
// with a full-width tilde ("1～2").
std::vector<std::pair<std::string, int>> const kEarlierGameDrawnCodes = {{"japanese", 0xFF5E}};

// Picture codes that only the "outlined" font shows as pictures, which its
// screens also put into texts of the "normal" font in every language: the
// settings screen's language button opens with an aeroplane. Only the normal
// faces hold them as letters; on the outlined ones the picture stands instead.
std::set<int> const kEarlierGameNormalLetterCodes = {0x2708};

std::string lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

// Code points of UTF-8 text; a malformed byte is skipped.
void addCodePoints(std::string const& text, std::set<int>& codes)
{
    for (size_t i = 0; i < text.size();) {
        unsigned char const lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            ++i;
            continue;
        }
        int code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (code >= 32) {
            codes.insert(code);
        }
        i += size_t(length);
    }
}

// Every character of the named columns in a table laid out as the game reads
// it: a header line, then TAB-ended cells cycling through the header's columns.
bool readColumns(fs::path const& table, std::vector<std::string> const& columns, std::set<int>& codes)
{
    std::ifstream in(table, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) {
        std::fprintf(stderr, "make_game_fonts: cannot read %s\n", table.c_str());
        return false;
    }
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        data.erase(0, 3);
    }
    data.erase(std::remove(data.begin(), data.end(), '\r'), data.end());
    size_t const headerEnd = data.find('\n');
    std::vector<bool> wanted;
    std::istringstream header(data.substr(0, headerEnd));
    for (std::string cell; std::getline(header, cell, '\t');) {
        if (!cell.empty()) {
            wanted.push_back(std::find(columns.begin(), columns.end(), lower(cell)) != columns.end());
        }
    }
    if (headerEnd == std::string::npos || wanted.empty()) {
        return true;
    }
    size_t column = 0;
    for (size_t start = headerEnd + 1, tab; (tab = data.find('\t', start)) != std::string::npos; start = tab + 1) {
        if (wanted[column]) {
            addCodePoints(data.substr(start, tab - start), codes);
        }
        column = (column + 1) % wanted.size();
    }
    return true;
}

std::vector<int> codesFor(FaceSpec const& spec, fs::path const& content)
{
    std::set<int> codes;
    for (int c = 32; c < 127; ++c) {
        codes.insert(c);
    }
    for (int c = 160; c < 256; ++c) {
        codes.insert(c);
    }
    if (spec.extendedLatinAndCyrillic) {
        for (int c = 256; c < 384; ++c) {
            codes.insert(c);
        }
        for (int c = 1024; c < 1120; ++c) {
            codes.insert(c);
        }
        codes.insert(8470);  // numero sign
    }
    for (int c : {8211, 8212, 8216, 8217, 8218, 8220, 8221, 8222, 8226, 8230, 8364, 8482}) {
        codes.insert(c);
    }
    for (char const* table : spec.tables) {
        if (!readColumns(content / table, spec.columns, codes)) {
            return {};
        }
    }
    if (std::string(spec.game) == "Kessel") {
        for (auto const& [column, code] : kEarlierGameDrawnCodes) {
            if (std::find(spec.columns.begin(), spec.columns.end(), column) != spec.columns.end()) {
                codes.insert(code);
            }
        }
        for (int code : kEarlierGamePictureCodes) {
            codes.erase(code);
        }
        codes.insert(kEarlierGameNormalLetterCodes.begin(), kEarlierGameNormalLetterCodes.end());
    }
    return std::vector<int>(codes.begin(), codes.end());
}

struct PackedGlyph {
    int code;
    int x, y, w, h;
    int xoffset, yoffset, xadvance;
};

// Shelf packing with one pixel between glyphs, so filtering does not bleed.
struct Packer {
    int width = kPageWidth;
    int penX = 1, penY = 1, shelf = 0;

    bool place(int w, int h, int& x, int& y)
    {
        if (penX + w + 1 > width) {
            penX = 1;
            penY += shelf + 1;
            shelf = 0;
        }
        x = penX;
        y = penY;
        penX += w + 1;
        shelf = std::max(shelf, h);
        return penY + h + 1 <= 2048;
    }

    int usedHeight() const
    {
        int used = penY + shelf + 1;
        int height = 1;
        while (height < used) {
            height *= 2;
        }
        return height;
    }
};

std::string fontXml(FaceSpec const& spec, std::string const& pageFile, int size, int lineHeight, int base,
                    int pageWidth, int pageHeight, std::vector<PackedGlyph> const& glyphs, std::string const& kernings,
                    int kernCount, int padding)
{
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\"?>\n<font>\n"
        << "  <info face=\"" << spec.face << "\" size=\"" << size << "\" bold=\"0\" italic=\"0\""
        << " charset=\"\" unicode=\"1\" stretchH=\"100\" smooth=\"1\" aa=\"1\" padding=\"" << padding << ","
        << padding << "," << padding << "," << padding << "\" spacing=\"1,1\" outline=\"" << padding << "\"/>\n"
        << "  <common lineHeight=\"" << lineHeight << "\" base=\"" << base << "\" scaleW=\"" << pageWidth
        << "\" scaleH=\"" << pageHeight << "\" pages=\"1\" packed=\"0\"/>\n"
        << "  <pages>\n    <page id=\"0\" file=\"" << pageFile << "\"/>\n  </pages>\n"
        << "  <chars count=\"" << glyphs.size() << "\">\n";
    for (PackedGlyph const& g : glyphs) {
        xml << "    <char id=\"" << g.code << "\" x=\"" << g.x << "\" y=\"" << g.y << "\" width=\"" << g.w
            << "\" height=\"" << g.h << "\" xoffset=\"" << g.xoffset << "\" yoffset=\"" << g.yoffset
            << "\" xadvance=\"" << g.xadvance << "\" page=\"0\" chnl=\"15\"/>\n";
    }
    xml << "  </chars>\n  <kernings count=\"" << kernCount << "\">\n" << kernings << "  </kernings>\n</font>\n";
    return xml.str();
}

bool makeFace(fs::path const& out, fs::path const& content, fs::path const& ttfFolder, fs::path const& cjkCollection,
              FaceSpec const& spec)
{
    TrueType font;
    TrueType cjk;
    if (!font.load(ttfFolder / spec.ttf) || !cjk.load(cjkCollection, spec.cjkVariant)) {
        return false;
    }
    std::vector<int> const codes = codesFor(spec, content);
    if (codes.empty()) {
        return false;
    }
    for (int code : codes) {
        if (!stbtt_FindGlyphIndex(&font.info, code) && !stbtt_FindGlyphIndex(&cjk.info, code)) {
            std::fprintf(stderr, "make_game_fonts: no font has U+%04X for %s\n", unsigned(code), spec.stem);
            return false;
        }
    }
    auto fromCjk = [&](int code) {
        return code >= kFirstCjkCode || !stbtt_FindGlyphIndex(&font.info, code);
    };

    for (int padding : {0, kOutline}) {
        bool const outlined = padding > 0;
        std::string const outlineStem = spec.outlineStem ? spec.outlineStem : std::string(spec.stem) + "-outline";
        std::string const stem = outlined ? outlineStem : std::string(spec.stem);
        bool const large = outlined && std::string(spec.game) == "Tarrow";
        float const pixelHeight = large ? kLargeOutlinedPixelHeight : kPixelHeight;
        int const pageWidth = large ? kLargeOutlinedPageWidth : kPageWidth;

        float const scale = stbtt_ScaleForPixelHeight(&font.info, pixelHeight);
        // The CJK letters on the same em as the Latin ones.
        float const emPixels = scale / stbtt_ScaleForMappingEmToPixels(&font.info, 1.0f);
        float const cjkScale = stbtt_ScaleForMappingEmToPixels(&cjk.info, emPixels);
        int ascent = 0, descent = 0, lineGap = 0;
        stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &lineGap);
        int const base = int(std::lround(ascent * scale));
        int const lineHeight = int(std::lround((ascent - descent + lineGap) * scale));

        // Kerning between letters and the common punctuation only, to keep the files small.
        std::string const kernable = "ATVWYLPFKRvwy.,'\"-";
        std::ostringstream kernings;
        int kernCount = 0;
        for (int first = 32; first < 127; ++first) {
            for (int second = 32; second < 127; ++second) {
                if (kernable.find(char(first)) == std::string::npos && kernable.find(char(second)) == std::string::npos) {
                    continue;
                }
                int amount = int(std::lround(stbtt_GetCodepointKernAdvance(&font.info, first, second) * scale));
                if (amount != 0) {
                    kernings << "    <kerning first=\"" << first << "\" second=\"" << second << "\" amount=\"" << amount
                             << "\"/>\n";
                    ++kernCount;
                }
            }
        }

        std::vector<std::pair<Coverage, Coverage>> rasters;  // (glyph, grown glyph) per code
        Packer packer;
        packer.width = pageWidth;
        std::vector<PackedGlyph> glyphs;
        for (int code : codes) {
            if (outlined && kEarlierGameNormalLetterCodes.count(code) && std::string(spec.game) == "Kessel") {
                continue;
            }
            TrueType const& source = fromCjk(code) ? cjk : font;
            float const sourceScale = fromCjk(code) ? cjkScale : scale;
            Coverage glyph = rasterise(source, code, sourceScale);
            Coverage grown = outlined ? dilate(glyph, padding) : glyph;
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&source.info, code, &advance, &bearing);
            int x = 0, y = 0;
            if (!packer.place(grown.width, grown.height, x, y)) {
                std::fprintf(stderr, "make_game_fonts: %s does not fit its page\n", stem.c_str());
                return false;
            }
            glyphs.push_back({code, x, y, grown.width, grown.height, grown.x0, base + grown.y0,
                              int(std::lround(advance * sourceScale))});
            rasters.emplace_back(std::move(glyph), std::move(grown));
        }

        int const pageHeight = packer.usedHeight();
        Canvas page(pageWidth, pageHeight);
        for (size_t i = 0; i < glyphs.size(); ++i) {
            PackedGlyph const& g = glyphs[i];
            Coverage const& glyph = rasters[i].first;
            Coverage const& grown = rasters[i].second;
            for (int y = 0; y < g.h; ++y) {
                for (int x = 0; x < g.w; ++x) {
                    Rgba& p = page.at(g.x + x, g.y + y);
                    float inside = glyph.at(x - padding, y - padding);
                    float shade = outlined ? 1.0f - inside : 1.0f;
                    p = {shade, shade, shade, grown.at(x, y)};
                }
            }
        }
        std::string const pageFile =
            (outlined ? (spec.outlineStem ? outlineStem : std::string(spec.pageStem) + "-outline")
                      : std::string(spec.pageStem)) +
            "_0.png";
        std::string const xml = fontXml(spec, pageFile, int(pixelHeight), lineHeight, base, pageWidth, pageHeight,
                                        glyphs, kernings.str(), kernCount, padding);
        if (!writePng(out / pageFile, page, !outlined) || !writeText(out / (stem + ".fnt"), xml)) {
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------------ pictures

// Signed distances, negative inside, in pixels.
float circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

float ellipse(float x, float y, float cx, float cy, float rx, float ry)
{
    float k = std::hypot((x - cx) / rx, (y - cy) / ry);
    return (k - 1.0f) * std::min(rx, ry);
}

float capsule(float x, float y, float ax, float ay, float bx, float by, float r)
{
    float ex = bx - ax, ey = by - ay;
    float t = std::clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    return std::hypot(x - (ax + t * ex), y - (ay + t * ey)) - r;
}

float polygon(float x, float y, std::vector<std::pair<float, float>> const& pts)
{
    float best = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        float ax = pts[j].first, ay = pts[j].second, bx = pts[i].first, by = pts[i].second;
        best = std::min(best, capsule(x, y, ax, ay, bx, by, 0.0f));
        if ((ay > y) != (by > y) && x < ax + (y - ay) * (bx - ax) / (by - ay)) {
            inside = !inside;
        }
    }
    return inside ? -best : best;
}

float roundedBox(float x, float y, float x0, float y0, float x1, float y1, float radius)
{
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    float qx = std::fabs(x - cx) - ((x1 - x0) * 0.5f - radius);
    float qy = std::fabs(y - cy) - ((y1 - y0) * 0.5f - radius);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float cover(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

// Paints a shape given by its distance function over the whole canvas, each
// pixel sampled at its centre. Coordinates of the shape are in a design space
// `designW` x `designH` that is stretched onto the canvas.
void paint(Canvas& canvas, float designW, float designH, Rgba const& colour,
           std::function<float(float, float)> const& shape, float grow = 0.0f)
{
    float sx = designW / canvas.width, sy = designH / canvas.height;
    float pixel = std::max(sx, sy);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            float d = (shape((x + 0.5f) * sx, (y + 0.5f) * sy) - grow) / pixel;
            canvas.blend(x, y, colour.r, colour.g, colour.b, colour.a * cover(d));
        }
    }
}

Rgba rgb(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

Rgba const kInk = rgb(28, 30, 44);
Rgba const kWhite = rgb(255, 255, 255);

Canvas goblin()
{
    float const W = 29, H = 42;
    Canvas c{int(W), int(H)};
    auto ears = [](float x, float y) {
        float left = polygon(x, y, {{3, 4}, {11, 17}, {6, 21}});
        float right = polygon(x, y, {{26, 4}, {18, 17}, {23, 21}});
        return std::min(left, right);
    };
    auto head = [](float x, float y) { return ellipse(x, y, 14.5f, 25, 10.5f, 11); };
    auto shoulders = [](float x, float y) { return roundedBox(x, y, 5, 33, 24, 44, 5); };
    auto body = [&](float x, float y) { return std::min({ears(x, y), head(x, y), shoulders(x, y)}); };
    paint(c, W, H, kInk, body, 1.2f);
    paint(c, W, H, rgb(96, 160, 64), body);
    paint(c, W, H, rgb(70, 128, 48), [](float x, float y) { return roundedBox(x, y, 5, 35, 24, 44, 5); });
    for (float ex : {10.0f, 19.0f}) {
        paint(c, W, H, rgb(250, 240, 200), [=](float x, float y) { return circle(x, y, ex, 23, 3.2f); });
        paint(c, W, H, kInk, [=](float x, float y) { return circle(x, y, ex + 0.6f, 23.5f, 1.5f); });
    }
    paint(c, W, H, kInk, [](float x, float y) { return capsule(x, y, 10, 30.5f, 19, 30.5f, 0.9f); });
    paint(c, W, H, kWhite, [](float x, float y) { return polygon(x, y, {{12, 30.6f}, {14, 30.6f}, {13, 33}}); });
    return c;
}

Canvas fileSheet()
{
    float const W = 38, H = 40;
    Canvas c{int(W), int(H)};
    std::vector<std::pair<float, float>> const sheet = {{7, 2}, {25, 2}, {33, 10}, {33, 38}, {7, 38}};
    paint(c, W, H, kInk, [&](float x, float y) { return polygon(x, y, sheet); }, 1.2f);
    paint(c, W, H, rgb(248, 246, 236), [&](float x, float y) { return polygon(x, y, sheet); });
    paint(c, W, H, rgb(200, 196, 180), [](float x, float y) { return polygon(x, y, {{25, 2}, {25, 10}, {33, 10}}); });
    for (float line : {16.0f, 21.5f, 27.0f, 32.5f}) {
        float end = line > 30 ? 22.0f : 28.0f;
        paint(c, W, H, rgb(90, 120, 170), [=](float x, float y) { return capsule(x, y, 11, line, end, line, 1.0f); });
    }
    return c;
}

// A round little bird facing right; `rim` draws a dark outline around it.
Canvas bird(int width, int height, bool rim)
{
    float const W = 50, H = 36;
    Canvas c(width, height);
    auto shape = [](float x, float y) {
        float bodyPart = ellipse(x, y, 23, 21, 13, 10);
        float headPart = circle(x, y, 35, 12, 7);
        float beak = polygon(x, y, {{40, 9}, {48, 12}, {40, 15}});
        float tail = polygon(x, y, {{13, 17}, {2, 9}, {6, 20}, {12, 25}});
        return std::min({bodyPart, headPart, beak, tail});
    };
    if (rim) {
        paint(c, W, H, kInk, shape, 2.0f);
    }
    paint(c, W, H, kWhite, shape);
    paint(c, W, H, rgb(205, 220, 235), [](float x, float y) {
        return polygon(x, y, {{14, 16}, {27, 14}, {31, 19}, {22, 26}});
    });
    paint(c, W, H, kInk, [](float x, float y) { return circle(x, y, 37, 10.5f, 1.4f); });
    return c;
}

// A blue rounded square with a white "f".
Canvas socialBadge(int size, TrueType const& bold)
{
    float const S = 36;
    Canvas c(size, size);
    paint(c, S, S, rgb(56, 88, 160), [](float x, float y) { return roundedBox(x, y, 1, 1, 35, 35, 7); });
    float scale = stbtt_ScaleForPixelHeight(&bold.info, size * 0.95f);
    Coverage f = rasterise(bold, 'f', scale);
    int left = size / 2 - f.width / 2 + size / 10;
    int top = size - f.height;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            c.blend(left + x, top + y, 1, 1, 1, f.at(x, y));
        }
    }
    return c;
}

Canvas globe()
{
    float const S = 42;
    Canvas c{int(S), int(S)};
    float const cx = 21, cy = 21, r = 19;
    paint(c, S, S, kInk, [=](float x, float y) { return circle(x, y, cx, cy, r); }, 1.2f);
    paint(c, S, S, rgb(60, 140, 220), [=](float x, float y) { return circle(x, y, cx, cy, r); });
    auto inside = [=](float x, float y, float d) { return std::max(d, circle(x, y, cx, cy, r - 1.0f)); };
    Rgba const line = rgb(215, 240, 255);
    paint(c, S, S, line, [=](float x, float y) { return inside(x, y, std::fabs(y - cy) - 0.7f); });
    for (float k : {-1.0f, 1.0f}) {
        paint(c, S, S, line, [=](float x, float y) { return inside(x, y, std::fabs(y - (cy + k * 10)) - 0.6f); });
    }
    paint(c, S, S, line, [=](float x, float y) { return inside(x, y, std::fabs(x - cx) - 0.7f); });
    paint(c, S, S, line, [=](float x, float y) { return inside(x, y, std::fabs(ellipse(x, y, cx, cy, 10, r)) - 0.6f); });
    return c;
}

// A character of the font, fitted into the canvas with a margin, in `colour`
// over a dark rim of `rim` pixels (none for 0).
Canvas character(int width, int height, int code, TrueType const& font, Rgba const& colour, int rim)
{
    Canvas c(width, height);
    int x0, y0, x1, y1;
    if (!stbtt_GetCodepointBox(&font.info, code, &x0, &y0, &x1, &y1)) {
        return c;
    }
    float margin = float(rim) + 0.5f;
    float scale = std::min((width - 2 * margin) / float(x1 - x0), (height - 2 * margin) / float(y1 - y0));
    Coverage glyph = rasterise(font, code, scale);
    Coverage grown = rim > 0 ? dilate(glyph, rim) : glyph;
    int left = (width - grown.width) / 2;
    int top = (height - grown.height) / 2;
    for (int y = 0; y < grown.height; ++y) {
        for (int x = 0; x < grown.width; ++x) {
            if (rim > 0) {
                c.blend(left + x, top + y, kInk.r, kInk.g, kInk.b, grown.at(x, y));
            }
            c.blend(left + x, top + y, colour.r, colour.g, colour.b, glyph.at(x - rim, y - rim));
        }
    }
    return c;
}

// ------------------------------------------------------------------ the earlier game's pictures

// The earlier game's palette: cyan water, moss, brass, berry, dark brown ink.
Rgba const kWater = rgb(70, 200, 220);
Rgba const kMoss = rgb(120, 176, 80);
Rgba const kBrass = rgb(214, 162, 72);
Rgba const kBrown = rgb(52, 34, 20);
Rgba const kBerry = rgb(200, 70, 90);
Rgba const kPurple = rgb(170, 90, 220);

Rgba darker(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// A lit round body: ink rim, the colour, its shaded lower right and a soft
// highlight at the upper left, as the game's bobbers are drawn.
void litBody(Canvas& c, float W, float H, Rgba const& colour, std::function<float(float, float)> const& body, float cx,
             float cy, float r)
{
    paint(c, W, H, kInk, body, 1.3f);
    paint(c, W, H, colour, body);
    paint(c, W, H, darker(colour, 0.72f), [=](float x, float y) {
        return std::max(body(x, y), -circle(x, y, cx - r * 0.35f, cy - r * 0.35f, r * 1.05f));
    });
    paint(c, W, H, rgb(255, 255, 255, 0.6f), [=](float x, float y) {
        return ellipse(x, y, cx - r * 0.4f, cy - r * 0.42f, r * 0.32f, r * 0.2f);
    });
}

std::vector<std::pair<float, float>> starPoints(float cx, float cy, float outer, float inner)
{
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 10; ++i) {
        float const a = float(M_PI) * (-0.5f + i / 5.0f);
        float const r = i % 2 ? inner : outer;
        points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return points;
}

// A full bobber, front view, in a design space of 39 x 34: water with a drop,
// or moss with a leaf.
Canvas roundBobber(int width, int height, bool grumbo)
{
    float const W = 39, H = 34, cx = 19.5f, cy = 17.5f, r = 14.5f;
    Canvas c(width, height);
    auto body = [=](float x, float y) { return circle(x, y, cx, cy, r); };
    litBody(c, W, H, grumbo ? kMoss : kWater, body, cx, cy, r);
    if (grumbo) {
        paint(c, W, H, kBrown, [=](float x, float y) {
            float const leaf = std::max(circle(x, y, cx - 4, cy + 1, 8), circle(x, y, cx + 4, cy + 1, 8));
            return std::min(leaf, capsule(x, y, cx, cy + 6, cx + 1, cy + 10, 0.9f));
        });
    } else {
        paint(c, W, H, kBrown, [=](float x, float y) {
            float const drop = polygon(x, y, {{cx, cy - 8}, {cx + 5, cy + 1}, {cx - 5, cy + 1}});
            return std::min(circle(x, y, cx, cy + 3, 5.5f), drop);
        });
    }
    return c;
}

// The tall brass bobber with a star, design space 28 x 34.
Canvas quorrelBobber(int width, int height)
{
    float const W = 28, H = 34, cx = 14, cy = 17;
    Canvas c(width, height);
    auto body = [=](float x, float y) { return ellipse(x, y, cx, cy, 11.5f, 14.5f); };
    litBody(c, W, H, kBrass, body, cx, cy, 12);
    std::vector<std::pair<float, float>> const star = starPoints(cx, cy + 1, 7.5f, 3.3f);
    paint(c, W, H, kBrown, [&](float x, float y) { return polygon(x, y, star); });
    return c;
}

// A brass cog with eight teeth and a hole, design space 60 x 60.
Canvas gear()
{
    float const S = 60, cx = 30, cy = 30;
    Canvas c{int(S), int(S)};
    auto cog = [=](float x, float y) {
        float const a = std::atan2(y - cy, x - cx);
        float const tooth = std::clamp((std::cos(8.0f * a) - 0.15f) * 2.5f, 0.0f, 1.0f);
        float const outer = std::hypot(x - cx, y - cy) - (19.0f + 7.0f * tooth);
        return std::max(outer, -circle(x, y, cx, cy, 7.5f));
    };
    paint(c, S, S, kInk, cog, 2.0f);
    paint(c, S, S, kBrass, cog);
    paint(c, S, S, darker(kBrass, 0.75f), [=](float x, float y) {
        return std::max(cog(x, y), -circle(x, y, cx - 6, cy - 6, 24));
    });
    paint(c, S, S, rgb(255, 255, 255, 0.45f), [=](float x, float y) {
        return std::max(std::fabs(circle(x, y, cx, cy, 13)) - 1.2f, circle(x, y, cx - 9, cy - 9, 9));
    });
    return c;
}

// The "more" button: a purple badge with a white plus, design space 60 x 60.
Canvas moreBadge()
{
    float const S = 60, cx = 30, cy = 30, r = 24;
    Canvas c{int(S), int(S)};
    litBody(c, S, S, kPurple, [=](float x, float y) { return circle(x, y, cx, cy, r); }, cx, cy, r);
    paint(c, S, S, kInk, [=](float x, float y) {
        return std::min(capsule(x, y, cx - 11, cy, cx + 11, cy, 5.2f), capsule(x, y, cx, cy - 11, cx, cy + 11, 5.2f));
    });
    paint(c, S, S, kWhite, [=](float x, float y) {
        return std::min(capsule(x, y, cx - 11, cy, cx + 11, cy, 3.6f), capsule(x, y, cx, cy - 11, cx, cy + 11, 3.6f));
    });
    return c;
}

// A cut gem standing upright, design space 24 x 34.
Canvas gem(int width, int height)
{
    float const W = 24, H = 34;
    Canvas c(width, height);
    std::vector<std::pair<float, float>> const outline = {{6, 4}, {18, 4}, {22, 12}, {12, 31}, {2, 12}};
    paint(c, W, H, kInk, [&](float x, float y) { return polygon(x, y, outline); }, 1.3f);
    paint(c, W, H, kPurple, [&](float x, float y) { return polygon(x, y, outline); });
    paint(c, W, H, darker(kPurple, 0.7f),
          [](float x, float y) { return polygon(x, y, {{12, 12}, {22, 12}, {12, 31}}); });
    paint(c, W, H, rgb(225, 190, 250),
          [](float x, float y) { return polygon(x, y, {{6, 4}, {18, 4}, {16, 12}, {8, 12}}); });
    paint(c, W, H, rgb(255, 255, 255, 0.7f), [](float x, float y) { return capsule(x, y, 7, 14, 10, 22, 1.0f); });
    return c;
}

// A berry with its stalk and leaf, design space 28 x 34.
Canvas berry(int width, int height)
{
    float const W = 28, H = 34, cx = 14, cy = 21, r = 10.5f;
    Canvas c(width, height);
    paint(c, W, H, kBrown, [](float x, float y) { return capsule(x, y, 14, 12, 15.5f, 4, 1.3f); });
    paint(c, W, H, kInk, [](float x, float y) { return ellipse(x, y, 20, 7, 5.5f, 2.8f); }, 1.0f);
    paint(c, W, H, kMoss, [](float x, float y) { return ellipse(x, y, 20, 7, 5.5f, 2.8f); });
    litBody(c, W, H, kBerry, [=](float x, float y) { return circle(x, y, cx, cy, r); }, cx, cy, r);
    return c;
}

// The inline pictures both games share (the social signs, currencies, globe
// and ©), and then each game's own.
bool makePictures(fs::path const& out, fs::path const& ttfFolder, bool earlierGame)
{
    TrueType bold;
    if (!bold.load(ttfFolder / "DejaVuSans-Bold.ttf")) {
        return false;
    }
    Rgba const gold = rgb(250, 204, 52);
    struct Currency {
        char const* name;
        int code;
        int w34, h34, w22, h22;
    };
    Currency const currencies[] = {
        {"dollar", 36, 18, 26, 14, 20},
        {"euro", 8364, 22, 27, 19, 22},
        {"yen", 165, 22, 27, 16, 20},
        {"pound", 163, 19, 27, 14, 20},
    };
    bool ok = writePng(out / "twitter_char_white.png", bird(50, 36, false), true) &&
              writePng(out / "twitter_char_white-22.png", bird(40, 29, false), true) &&
              writePng(out / "twitter_char_white_outlined.png", bird(50, 36, true), false) &&
              writePng(out / "twitter_char_white_outlined-22.png", bird(40, 29, true), false) &&
              writePng(out / "facebook_char.png", socialBadge(36, bold), true) &&
              writePng(out / "facebook_char-22.png", socialBadge(29, bold), true) &&
              writePng(out / "globe-34.png", globe(), false) &&
              writePng(out / "circle-c.png", character(29, 28, 169, bold, kWhite, 0), true);
    for (Currency const& currency : currencies) {
        std::string const stem = std::string("currency_") + currency.name;
        ok = ok &&
             writePng(out / (stem + "-34.png"), character(currency.w34, currency.h34, currency.code, bold, gold, 1),
                      true) &&
             writePng(out / (stem + "-22.png"), character(currency.w22, currency.h22, currency.code, bold, gold, 1),
                      true);
    }
    if (!earlierGame) {
        return ok && writePng(out / "goblin_char.png", goblin(), true) &&
               writePng(out / "file_char.png", fileSheet(), true);
    }
    // Drawn with "outlined" only: the gear and the more button keep straight alpha.
    return ok && writePng(out / "bobber-34.png", roundBobber(39, 34, false), true) &&
           writePng(out / "bobber-22.png", roundBobber(27, 22, false), true) &&
           writePng(out / "grumbo_bobber-34.png", roundBobber(39, 34, true), true) &&
           writePng(out / "grumbo_bobber-22.png", roundBobber(27, 22, true), true) &&
           writePng(out / "quorrel_bobber-34.png", quorrelBobber(28, 34), true) &&
           writePng(out / "quorrel_bobber-22.png", quorrelBobber(18, 22), true) &&
           writePng(out / "gear-34.png", gear(), false) && writePng(out / "more_lumora-34.png", moreBadge(), false) &&
           writePng(out / "collectible-34.png", gem(24, 34), true) &&
           writePng(out / "collectible-22.png", gem(15, 22), true) &&
           writePng(out / "food-34.png", berry(28, 34), true) &&
           writePng(out / "food-22.png", berry(18, 22), true);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: make_game_fonts CONTENT_DIR [DEJAVU_FOLDER [CJK_COLLECTION]]\n");
        return 2;
    }
    fs::path const content = argv[1];
    fs::path const ttfFolder = argc > 2 ? argv[2] : kDefaultFontFolder;
    fs::path const cjkCollection = argc > 3 ? argv[3] : kDefaultCjkCollection;
    for (FaceSpec const& spec : kFaces) {
        if (!makeFace(content / spec.game / "Fonts", content, ttfFolder, cjkCollection, spec)) {
            return 1;
        }
    }
    std::pair<char const*, char const*> const notices[] = {
        {"/usr/share/doc/fonts-dejavu-core/copyright", "LICENSE-DejaVu.txt"},
        {"/usr/share/doc/fonts-noto-cjk/copyright", "LICENSE-NotoSansCJK.txt"},
    };
    for (char const* game : {"Tarrow", "Kessel"}) {
        fs::path const out = content / game / "Fonts";
        for (auto const& [source, name] : notices) {
            std::ifstream in(source, std::ios::binary);
            std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.empty()) {
                std::fprintf(stderr, "make_game_fonts: cannot read the licence %s\n", source);
                return 1;
            }
            if (!writeText(out / name, text)) {
                return 1;
            }
        }
        if (!makePictures(out, ttfFolder, std::string(game) == "Kessel")) {
            return 1;
        }
    }
    return 0;
}
