// Ostra::BitmapFont — one font of pre-rendered glyphs on texture pages, read
// from an XML font file in the BMFont layout (`info`, `common`, `pages`,
// `chars`, `kernings`; root "font").
//
// The font keeps its glyphs by code point with their texture rectangles and
// metrics already multiplied by the file's draw scale, and its kerning pairs.
// It measures and wraps UTF-8 text, and fits text into a box by shrinking the
// scale. Drawing glyph quads is SpriteBatch's job; it reads the data here.
//
// Ownership: fonts are normally made and owned by the FontManager, which also
// fills mPageTextures after the file has loaded. The font holds its page
// textures through SharedPtr. Main thread only.
//
// Failure: a missing or malformed file leaves the font empty (no glyphs, no
// pages; the loaded callback never runs): measuring gives zero sizes and every
// look-up answers an empty glyph, which drawing treats as the end of the text.
// Text of any bytes is safe to measure and wrap: a sequence cut short by the end
// of the text is decoded from the bytes that are there.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ostra {

class BitmapFont {
public:
    struct GlyphInfo {
        unsigned int charCode = 0;  // the Unicode code point
        Rect texRect;               // upper-left corner and size in texture coordinates of its page
        Vector2 size;               // pixels x draw scale
        Vector2 offset;             // from the pen to the glyph's upper-left corner, x draw scale
        float xAdvance = 0.0f;      // pen advance, x draw scale
        int page = 0;               // index into mPageTextures
    };

    BitmapFont();
    // Releases the page textures; the font must not be loading (no callback pending).
    ~BitmapFont();

    BitmapFont(BitmapFont const&) = delete;
    BitmapFont& operator=(BitmapFont const&) = delete;

    // Reads the font file at `path` through the FileManager (tags allowed). With
    // the built-in file sources the font is complete when this returns, and
    // `loadedCallback` (if set) has been invoked with a BitmapFont** to this font.
    void load(std::string const& path, SharedPtr<Callback> loadedCallback);
    // Back to a fresh font's state (no glyphs, pages or kernings, default
    // wrap and blend modes), ready for another load into the same object.
    void clear();

    // The glyph of the character starting at byte `index` of `text`, which is
    // advanced to that character's last byte. An unknown code gives the glyph of
    // '?' when the font has one, else the glyph of the lowest code (the empty
    // glyph 0 of a loaded font). Reading at index >= text.size() gives code 0.
    GlyphInfo const& getGlyph(unsigned int& index, std::string const& text);

    // The code point starting at byte `index`, advancing as getGlyph does.
    unsigned int _getGlyphKey(unsigned int& index, std::string const& text);

    // Registers (or replaces) glyph `code` as `pixelRect` of `texture` (an inline
    // icon). A glyph taller than the line is shrunk to the line height, advance
    // included. The texture must be set (a null handle is a programming error).
    void addGlyphKey(unsigned int code, Rect const& pixelRect, Vector2 const& size, Vector2 const& offset,
                     float advance, SharedPtr<Texture> texture);

    // Width of the widest line and lines x line height, both x `scale`; kerning
    // applied between neighbours. LF, CR and U+2028 each break a line ("\r\n" is
    // two breaks); codes without a glyph add nothing. (0, 0) for empty text.
    Vector2 measureString(std::string const& text, float scale);

    // (advance, line height) x scale for a code with a glyph; (0, line height)
    // unscaled for LF, CR and U+2028; (0, 0) otherwise.
    Vector2 measureCharacter(unsigned int code, float scale);

    // The kerning amount between two glyphs (x draw scale); 0 when there is none.
    float _getKern(GlyphInfo const& first, GlyphInfo const& second);

    // `text` with line breaks inserted so that lines fit `width` at `scale`, at
    // words (mWrapMode 1) or at characters (any other mode).
    std::string wrapString(std::string const& text, float scale, float width);
    // The same, adding to `lineCount` (the caller starts it, usually at 1) one
    // for every line break of the result.
    std::string wrapString(int& lineCount, std::string const& text, float scale, float width);

    // Word wrap. Text that fits is returned unchanged, with its LF count added
    // to `lineCount`. Otherwise every word, the last included, is followed by
    // one space, and a first word wider than the width gets a line break before it.
    std::string _wrapStringAtWord(int& lineCount, std::string const& text, float scale, float width);
    // Character wrap. Text that fits is returned unchanged and the count is not
    // touched; otherwise LF and CR each start a line, and so does a character
    // that does not fit in what is left of the line.
    std::string _wrapStringAtChar(int& lineCount, std::string const& text, float scale, float width);

    // Fits `text` into `box`: returns it unchanged (and `scale` = startScale) when
    // it fits at startScale; otherwise wraps it to box.x, treating hyphens as
    // break points, and when that is too tall searches for a smaller scale
    // (stored in `scale`) whose wrapped height is within 5 units of box.y.
    std::string wrapStringInSize(float& scale, std::string const& text, float startScale, Vector2 const& box);

    // The scale search of wrapStringInSize between `upper` and `lower`.
    std::string _recursiveBinaryMeasure(float& scale, std::string const& text, float upper, float lower,
                                        Vector2 const& box);

    // The file's data. Public as the sprite batch and game code read (and game
    // code sets mWrapMode and mBlendMode of) it.
    std::string mFontName;
    std::map<unsigned int, GlyphInfo> mGlyphs;
    std::map<std::string, float> mKernings;  // "%d_%d" of (first, second) -> amount x draw scale
    std::vector<std::string> mPageFiles;     // page texture file names, in file order
    std::vector<SharedPtr<Texture>> mPageTextures;
    float mDrawScale;
    float mLineHeight;
    float mBase;
    int mWrapMode;                    // 1: words; anything else: characters
    VertexColorBlendMode mBlendMode;  // how the sprite batch combines vertex colour and glyph
    SharedPtr<Callback> mLoadedCallback;
    std::set<unsigned int> mReportedMissing;  // glyphs already reported as missing content

private:
    void _fileLoaded(void* data);
    // The glyph for `code` when the font has one, else null.
    GlyphInfo const* _findGlyph(unsigned int code) const;
    std::string _kernKey(unsigned int first, unsigned int second) const;

    static unsigned char mUTF8Bytes[4];
};

}  // namespace Ostra
