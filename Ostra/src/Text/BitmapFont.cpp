/*
 * Turns an XML font description into glyph and kerning tables keyed by character code, then
 * measures and wraps UTF-8 text with them. load hands _fileLoaded to the file manager; that
 * handler fills the tables and finally invokes the caller's callback with the font. Metrics are
 * stored already multiplied by mDrawScale, and the measuring methods apply the caller's scale on
 * top. Text is walked through _getGlyphKey, which leaves the index on a character's last byte so
 * that the caller's own increment reaches the next one. Wrapping builds on the measuring methods,
 * and wrapStringInSize repeats it at smaller scales until the height suits the box.
 */
#include "Ostra/Text/BitmapFont.h"

#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Ostra {

// Scratch space for the character being decoded, shared by all fonts. _getGlyphKey passes on how
// many bytes it filled, so leftovers of a longer character do not count.
unsigned char BitmapFont::mUTF8Bytes[4] = {0, 0, 0, 0};

namespace {

const unsigned int kLineFeed = 10;
const unsigned int kCarriageReturn = 13;
const unsigned int kLineSeparator = 0x2028;

// Each code counts on its own, so measureString sees two breaks in a carriage return followed by a
// line feed.
bool isLineBreak(unsigned int code)
{
    return code == kLineFeed || code == kCarriageReturn || code == kLineSeparator;
}

using XML::isElement;

// Numbers of the font file: a missing attribute, or one that does not parse, reads as 0.
float attributeFloat(xmlNode* node, char const* name)
{
    std::string text;
    float value = 0.0f;
    // sscanf takes the leading number and ignores the rest, so "12px" reads as 12.
    if (XML::getAttributeText(node, name, text) && std::sscanf(text.c_str(), "%f", &value) != 1) {
        value = 0.0f;
    }
    return value;
}

int attributeInt(xmlNode* node, char const* name)
{
    std::string text;
    int value = 0;
    // %d stops at the decimal point, so "12.7" reads as 12.
    if (XML::getAttributeText(node, name, text) && std::sscanf(text.c_str(), "%d", &value) != 1) {
        value = 0;
    }
    return value;
}

// Puts a space after every hyphen so that word wrap may break there.
std::string spaceHyphens(std::string const& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        out += c;
        if (c == '-') {
            out += ' ';
        }
    }
    return out;
}

// Undoes spaceHyphens on wrapped text: drops carriage returns and the one space
// after each hyphen (a hyphen that ended a wrapped line keeps its line break).
std::string unspaceHyphens(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    // A carriage return leaves this flag alone, while a line feed clears it. "a- b" becomes "a-b",
    // and a typed "a - b", spaced to two blanks after the hyphen, gets back its single one.
    bool afterHyphen = false;
    for (char c : text) {
        if (c == '\r') {
            continue;
        }
        if (afterHyphen && c == ' ') {
            afterHyphen = false;
            continue;
        }
        afterHyphen = c == '-';
        out += c;
    }
    return out;
}

}  // namespace

BitmapFont::BitmapFont()
    : mDrawScale(1.0f), mLineHeight(0.0f), mBase(0.0f), mWrapMode(1), mBlendMode(VCBM_MODULATE)
{
}

BitmapFont::~BitmapFont() {}

// Needed before a second load into the same font: page files are appended, so old entries would
// shift the new pages away from the numbers their glyphs carry. Glyph references handed out
// earlier end here. The loaded callback stays, as load replaces it.
void BitmapFont::clear()
{
    mFontName.clear();
    mReportedMissing.clear();
    mGlyphs.clear();
    mKernings.clear();
    mPageFiles.clear();
    mPageTextures.clear();
    mDrawScale = 1.0f;
    mLineHeight = 0.0f;
    mBase = 0.0f;
    mWrapMode = 1;
    mBlendMode = VCBM_MODULATE;
}

void BitmapFont::load(std::string const& path, SharedPtr<Callback> loadedCallback)
{
    // Stored before the read starts, so that it is in place whenever _fileLoaded runs.
    mLoadedCallback = loadedCallback;
    FileManager::getInstancePtr()->readFile(path, makeCallback(this, &BitmapFont::_fileLoaded), PropertyList(),
                                            FileManager::PP_USE_TAGS);
}

// The passes depend on each other: `common` supplies the draw scale and page size that the glyphs
// and kernings are computed with, so it has to be read first.
void BitmapFont::_fileLoaded(void* data)
{
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    if (params->buffer == nullptr) {
        Logger::missingContent("Ostra", "font", params->path.c_str());
    }
    xmlDoc* document = nullptr;
    // A miss (null buffer) gets the XML layer's "no root" message too.
    xmlNode* root = XML::loadDocMemory(params->buffer, params->length, "font", document);
    // The buffer belongs to this handler. It is released once parsing is over, and the pointer is
    // nulled so the parameters keep no stale address; after a miss, delete[] on null does nothing.
    delete[] params->buffer;
    params->buffer = nullptr;
    Logger::printf("Ostra", Logger::SV_DEBUG, "\n\nBitmapFont constructor - filename:%s\n", params->actualPath.c_str());
    // Without a root the tables stay as they were and the loaded callback is not invoked.
    if (!root) {
        return;
    }

    // `info` is only looked for before `common`.
    float scaleW = 1.0f;
    // Without a `common` element both divisors stay 1 and glyph rectangles keep their pixel
    // values.
    float scaleH = 1.0f;
    float lineHeight = 0.0f;
    float base = 0.0f;
    mDrawScale = 1.0f;
    for (xmlNode* child = root->children; child; child = child->next) {
        if (isElement(child, "info")) {
            XML::getAttributeText(child, "face", mFontName);
        } else if (isElement(child, "common")) {
            scaleW = attributeFloat(child, "scaleW");
            scaleH = attributeFloat(child, "scaleH");
            std::string text;
            // Presence is tested separately because attributeFloat gives 0 for a missing
            // attribute, and a draw scale of 0 would collapse every metric.
            if (XML::getAttributeText(child, "drawScale", text)) {
                mDrawScale = attributeFloat(child, "drawScale");
            }
            lineHeight = attributeFloat(child, "lineHeight");
            base = attributeFloat(child, "base");
            break;
        }
    }
    // A lineHeight of 32 with a drawScale of 0.5 is stored as 16.
    mLineHeight = lineHeight * mDrawScale;
    mBase = base * mDrawScale;

    for (xmlNode* child = root->children; child; child = child->next) {
        if (!isElement(child, "pages")) {
            continue;
        }
        for (xmlNode* page = child->children; page; page = page->next) {
            if (isElement(page, "page")) {
                std::string file;
                XML::getAttributeText(page, "file", file);
                // Document order decides the page's position; no page number is read from the
                // element. FontManager appends one texture per entry in this same order.
                mPageFiles.push_back(file);
            }
        }
    }

    for (xmlNode* child = root->children; child; child = child->next) {
        if (!isElement(child, "chars")) {
            continue;
        }
        for (xmlNode* c = child->children; c; c = c->next) {
            if (!isElement(c, "char")) {
                continue;
            }
            GlyphInfo glyph;
            glyph.charCode = static_cast<unsigned int>(attributeInt(c, "id"));
            float x = attributeFloat(c, "x");
            float y = attributeFloat(c, "y");
            float width = attributeFloat(c, "width");
            float height = attributeFloat(c, "height");
            // Fractions of the page, given as corner and size: x 64 and width 32 on a page 256
            // wide give 0.25 and 0.125. The draw scale is left out, as it changes the drawn size
            // and not the place in the texture.
            glyph.texRect = Rect(x / scaleW, y / scaleH, width / scaleW, height / scaleH);
            glyph.size = Vector2(width, height) * mDrawScale;
            glyph.offset = Vector2(attributeFloat(c, "xoffset"), attributeFloat(c, "yoffset")) * mDrawScale;
            glyph.xAdvance = attributeFloat(c, "xadvance") * mDrawScale;
            glyph.page = attributeInt(c, "page");
            // A repeated id replaces the earlier glyph.
            mGlyphs[glyph.charCode] = glyph;
            Logger::printf("Ostra", Logger::SV_DEBUG,
                           " -> Glyph added: [%d]  size:[%f x %f]  texcoords:[%f,%f] -> [%f,%f]  offset:[x: %f, y: "
                           "%f] xadvance:[%f] page:[%d]\n",
                           static_cast<int>(glyph.charCode), glyph.size.X, glyph.size.Y, glyph.texRect.upperLeft.X,
                           glyph.texRect.upperLeft.Y, glyph.texRect.upperLeft.X + glyph.texRect.size.X,
                           glyph.texRect.upperLeft.Y + glyph.texRect.size.Y, glyph.offset.X, glyph.offset.Y,
                           glyph.xAdvance, glyph.page);
        }
        break;  // only the first `chars`
    }

    // Line breaks and the terminator draw nothing, whatever the file says.
    for (unsigned int code : {0u, kLineFeed, kCarriageReturn, kLineSeparator}) {
        // This has to follow the `chars` pass, which would otherwise overwrite these entries. The
        // entry for 0 also lets getGlyph answer at the end of a text without reporting a missing
        // letter.
        GlyphInfo empty;
        empty.charCode = code;
        mGlyphs[code] = empty;
    }

    for (xmlNode* child = root->children; child; child = child->next) {
        if (!isElement(child, "kernings")) {
            continue;
        }
        for (xmlNode* k = child->children; k; k = k->next) {
            if (!isElement(k, "kerning")) {
                continue;
            }
            int first = attributeInt(k, "first");
            int second = attributeInt(k, "second");
            int amount = attributeInt(k, "amount");
            std::string key = _kernKey(static_cast<unsigned int>(first), static_cast<unsigned int>(second));
            // Scaled like the advances it is added to: an amount of -2 at a drawScale of 0.5 is
            // stored as -1. A repeated pair keeps the last amount.
            mKernings[key] = static_cast<float>(amount) * mDrawScale;
            Logger::printf("Ostra", Logger::SV_DEBUG, "got kerning first(%d) second(%d) amt(%d) key(%s)\n", first,
                           second, amount, key.c_str());
        }
    }

    // Every node pointer above dies with the document, so this waits until the last pass is done.
    xmlFreeDoc(document);
    if (mLoadedCallback.get()) {
        // The callback receives the address of this local pointer, a BitmapFont**, which is what
        // FontManager::_fontLoaded casts back to. That address is valid only during the call.
        BitmapFont* self = this;
        mLoadedCallback->invoke(&self);
    }
}

// Loading and lookup must build the key the same way. Codes 65 and 86 give "65_86"; the underscore
// keeps the pairs 1, 23 and 12, 3 apart. Two signed 32-bit numbers, the underscore and the
// terminator need at most 24 characters.
std::string BitmapFont::_kernKey(unsigned int first, unsigned int second) const
{
    char key[32];
    std::snprintf(key, sizeof key, "%d_%d", static_cast<int>(first), static_cast<int>(second));
    return key;
}

// Returns null for an unknown code, without the reporting and substitutes of getGlyph. The pointer
// leads into mGlyphs, so it must not be kept across clear.
BitmapFont::GlyphInfo const* BitmapFont::_findGlyph(unsigned int code) const
{
    auto it = mGlyphs.find(code);
    return it == mGlyphs.end() ? nullptr : &it->second;
}

// Returns 0 at or past the end and then leaves the index alone. Otherwise the index moves to the
// last byte of the character: a three-byte one starting at 4 leaves it at 6.
unsigned int BitmapFont::_getGlyphKey(unsigned int& index, std::string const& text)
{
    if (index >= text.size()) {
        return 0;
    }
    unsigned char lead = static_cast<unsigned char>(text[index]);
    // At least one byte is taken even if the lead byte yields no length; otherwise the index would
    // step back and the callers' loops would not advance.
    size_t count = static_cast<size_t>(std::max(UTF8Helper::getNumCodeBytes(lead), 1));
    // A sequence cut short by the end of the text is decoded from what is there,
    // so the index never passes the last byte.
    count = std::min(count, text.size() - index);
    // Keeps the copy inside the scratch array, whatever length the lead byte announces.
    count = std::min(count, sizeof(mUTF8Bytes));
    for (size_t i = 0; i < count; ++i) {
        mUTF8Bytes[i] = static_cast<unsigned char>(text[index + i]);
    }
    index += static_cast<unsigned int>(count - 1);
    return static_cast<unsigned int>(UTF8Helper::decimalForUTF8Bytes(mUTF8Bytes, static_cast<int>(count)));
}

// There is a result for every input: the glyph itself, then "?", then the first entry of the
// table, then an empty glyph. The index advances as in _getGlyphKey, so callers can loop with a
// plain increment.
BitmapFont::GlyphInfo const& BitmapFont::getGlyph(unsigned int& index, std::string const& text)
{
    unsigned int code = _getGlyphKey(index, text);
    if (GlyphInfo const* glyph = _findGlyph(code)) {
        return *glyph;
    }
    Logger::printf("Ostra", Logger::SV_DEBUG, "Glyph with key: [%d] does not exist!\n", static_cast<int>(code));
    // A text drawn in a face that lacks one of its letters shows "?" there: the
    // face is missing content. Said once a letter, as texts are drawn each frame.
    if (!mGlyphs.empty() && mReportedMissing.insert(code).second) {
        char name[512];
        // The code is written in hexadecimal with at least four digits, so 233 shows as U+00E9. An
        // overlong font name is cut to fit the array.
        std::snprintf(name, sizeof name, "U+%04X in %s", code, mFontName.c_str());
        Logger::missingContent("Ostra", "glyph", name);
    }
    if (GlyphInfo const* question = _findGlyph('?')) {
        return *question;
    }
    if (!mGlyphs.empty()) {
        return mGlyphs.begin()->second;
    }
    // A font that never loaded: the end of the text.
    static const GlyphInfo kEmpty;
    return kEmpty;
}

// Adds or replaces a single glyph from a texture, which must not be null. Call it once the font
// has loaded and its page textures are in place: the line height is needed here, and a texture
// added earlier would take a position that the file's own pages count on.
void BitmapFont::addGlyphKey(unsigned int code, Rect const& pixelRect, Vector2 const& size, Vector2 const& offset,
                             float advance, SharedPtr<Texture> texture)
{
    // A glyph taller than a line is reduced to the line height. With a line height of 20 and a
    // draw scale of 1, a glyph 30 wide and 40 high gets 0.5 and is stored as 15 by 20, with its
    // advance halved too.
    float shrink = size.Y > mLineHeight ? mLineHeight / size.Y : 1.0f;
    float width = static_cast<float>(texture->getWidth());
    float height = static_cast<float>(texture->getHeight());

    GlyphInfo glyph;
    glyph.charCode = code;
    glyph.texRect = Rect(pixelRect.upperLeft.X / width, pixelRect.upperLeft.Y / height, pixelRect.size.X / width,
                         pixelRect.size.Y / height);
    glyph.size = size * shrink * mDrawScale;
    glyph.offset = offset * mDrawScale;
    glyph.xAdvance = advance * shrink * mDrawScale;

    // Pages are matched by texture identity, so glyphs cut from the same texture share one page.
    auto it = std::find_if(mPageTextures.begin(), mPageTextures.end(),
                           [&](SharedPtr<Texture> const& page) { return page.get() == texture.get(); });
    if (it == mPageTextures.end()) {
        mPageTextures.push_back(texture);
        // push_back may move the storage, so the iterator is taken anew.
        it = mPageTextures.end() - 1;
    }
    glyph.page = static_cast<int>(it - mPageTextures.begin());
    mGlyphs[code] = glyph;
    Logger::printf("Ostra", Logger::SV_DEBUG,
                   " -> Glyph added: [%d]  size:[%f x %f]  texcoords:[%f,%f] -> [%f,%f]  offset:[x: %f, y: %f] "
                   "xadvance:[%f] page:[%d]\n",
                   static_cast<int>(code), glyph.size.X, glyph.size.Y, glyph.texRect.upperLeft.X,
                   glyph.texRect.upperLeft.Y, glyph.texRect.upperLeft.X + glyph.texRect.size.X,
                   glyph.texRect.upperLeft.Y + glyph.texRect.size.Y, glyph.offset.X, glyph.offset.Y, glyph.xAdvance,
                   glyph.page);
}

// The order of the pair matters, and a pair the file does not list gets 0.
float BitmapFont::_getKern(GlyphInfo const& first, GlyphInfo const& second)
{
    auto it = mKernings.find(_kernKey(first.charCode, second.charCode));
    return it == mKernings.end() ? 0.0f : it->second;
}

// Gives the widest line and the number of lines times the line height. Advances of 10 and 12 with
// a kerning of -1 make 21. A break at the very end still opens a line, so "ab" plus a line feed is
// two lines high. Codes without a glyph add no width.
Vector2 BitmapFont::measureString(std::string const& text, float scale)
{
    if (text.empty()) {
        return Vector2(0.0f, 0.0f);
    }
    int lines = 1;
    float width = 0.0f;
    float widest = 0.0f;
    for (unsigned int index = 0;; ++index) {
        unsigned int code = _getGlyphKey(index, text);
        if (code == 0) {
            break;
        }
        if (isLineBreak(code)) {
            widest = std::max(widest, width);
            ++lines;
            width = 0.0f;
            continue;
        }
        GlyphInfo const* glyph = _findGlyph(code);
        if (!glyph) {
            continue;
        }
        // The look-ahead works on a copy, as decoding moves its index. The index already stands on
        // the last byte of the current character, so adding one reaches the next.
        unsigned int next = index + 1;
        GlyphInfo const* nextGlyph = _findGlyph(_getGlyphKey(next, text));
        width += glyph->xAdvance + (nextGlyph ? _getKern(*glyph, *nextGlyph) : 0.0f);
    }
    widest = std::max(widest, width);
    return Vector2(widest, static_cast<float>(lines) * mLineHeight) * scale;
}

Vector2 BitmapFont::measureCharacter(unsigned int code, float scale)
{
    if (isLineBreak(code)) {
        return Vector2(0.0f, mLineHeight);
    }
    if (GlyphInfo const* glyph = _findGlyph(code)) {
        // Kerning needs a neighbour and is left out, so summed characters can differ from
        // measureString on the same text.
        return Vector2(glyph->xAdvance * scale, mLineHeight * scale);
    }
    return Vector2(0.0f, 0.0f);
}

std::string BitmapFont::wrapString(std::string const& text, float scale, float width)
{
    int lines = 1;
    return wrapString(lines, text, scale, width);
}

// The count is added to, not set, so callers start it at 1 for the first line. Mode 1 breaks
// between words; any other value breaks between characters.
std::string BitmapFont::wrapString(int& lineCount, std::string const& text, float scale, float width)
{
    if (mWrapMode == 1) {
        return _wrapStringAtWord(lineCount, text, scale, width);
    }
    return _wrapStringAtChar(lineCount, text, scale, width);
}

// Fills lines greedily. With width 100, a space of 5 and words of 40, 50 and 30, the room left
// goes from 100 to 55 to 0; the third word then starts a new line and leaves 65. A word wider than
// the line is kept whole.
std::string BitmapFont::_wrapStringAtWord(int& lineCount, std::string const& text, float scale, float width)
{
    if (measureString(text, scale).X <= width) {
        lineCount += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        return text;
    }
    float spaceWidth = measureString(" ", scale).X;
    std::string result;
    float remaining = width;
    for (std::string const& word : StringHelper::split(text, ' ')) {
        if (word.find('\n') == std::string::npos) {
            float w = measureString(word, scale).X;
            // The trailing space is not part of the test, so a word may end exactly at the edge.
            if (remaining < w) {
                ++lineCount;
                result += "\n";
                remaining = width - (spaceWidth + w);
            } else {
                remaining -= spaceWidth + w;
            }
            result += word;
            result += " ";
            continue;
        }
        // Line feeds inside a word are kept: each piece runs up to and including its line feed,
        // and the next one starts with the full width. A piece too wide for the room left gets an
        // extra break in front.
        size_t start = 0;
        for (size_t lf = word.find('\n'); lf != std::string::npos; lf = word.find('\n', start)) {
            std::string piece = word.substr(start, lf - start + 1);
            if (remaining < measureString(piece, scale).X) {
                ++lineCount;
                result += "\n";
            }
            result += piece;
            ++lineCount;
            remaining = width;
            start = lf + 1;
        }
        // A word that ends in a line feed has no tail and gets no space, so the next word starts
        // right at the edge.
        if (start < word.size()) {
            std::string tail = word.substr(start);
            result += tail;
            result += " ";
            remaining = width - measureString(tail, scale).X;
        } else {
            remaining = width;
        }
    }
    return result;
}

std::string BitmapFont::_wrapStringAtChar(int& lineCount, std::string const& text, float scale, float width)
{
    if (measureString(text, scale).X <= width) {
        return text;
    }
    std::string result;
    float remaining = width;
    for (unsigned int index = 0;; ++index) {
        // Decoding moves the index to the character's last byte, so its first byte is remembered
        // for copying the whole sequence.
        unsigned int start = index;
        unsigned int code = _getGlyphKey(index, text);
        if (code == 0) {
            break;
        }
        if (code == kLineFeed || code == kCarriageReturn) {
            ++lineCount;
            result += "\n";
            remaining = width;
            continue;
        }
        float w = measureCharacter(code, scale).X;
        // A character wider than the whole line is still written after the break, so the loop
        // always gets on.
        if (remaining < w) {
            ++lineCount;
            result += "\n";
            remaining = width;
        }
        result.append(text, start, index - start + 1);
        remaining -= w;
    }
    return result;
}

// The text is returned untouched if it fits at startScale. Otherwise it is wrapped at that scale,
// and only if the lines are then too high is a smaller one searched. The hyphen spacing is
// internal and is taken out again before returning.
std::string BitmapFont::wrapStringInSize(float& scale, std::string const& text, float startScale,
                                         Vector2 const& box)
{
    // Set first, so that the paths without a search report the starting scale.
    scale = startScale;
    std::string spaced = spaceHyphens(text);
    Vector2 size = measureString(spaced, startScale);
    Logger::printf("Ostra", Logger::SV_DEBUG, "[wrapStringInSize]: box -> %f, %f", box.X, box.Y);
    if (size.X <= box.X && size.Y <= box.Y) {
        return text;
    }
    int lines = 1;
    std::string wrapped = wrapString(lines, spaced, startScale, box.X);
    Logger::printf("Ostra", Logger::SV_DEBUG, "[wrapStringInSize]: lines -> %i", lines);
    float height = startScale * mLineHeight * static_cast<float>(lines);
    if (box.Y < height) {
        // The lower bound is the scale at which the present number of lines would just fill the
        // box. Four lines of 20 in a box 60 high give 80, so at a startScale of 1 the search runs
        // between 0.75 and 1.
        wrapped = _recursiveBinaryMeasure(scale, spaced, startScale, startScale * box.Y / height, box);
    }
    // Text without a hyphen received no extra spaces, so it skips this pass and keeps its carriage
    // returns.
    if (wrapped.find('-') != std::string::npos) {
        wrapped = unspaceHyphens(wrapped);
    }
    return wrapped;
}

// Bisects the scale, wrapping afresh each round because the line count changes with it. With a
// line height of 20, a box 60 high and bounds 0.75 and 1, the first try is 0.875; four lines make
// 70, so upper becomes 0.865. The next try is 0.8075; three lines make 48.45, so lower becomes
// 0.8175. Scale and returned text come from the same round.
std::string BitmapFont::_recursiveBinaryMeasure(float& scale, std::string const& text, float upper, float lower,
                                                Vector2 const& box)
{
    // Each round narrows the bounds by at least 0.01, so the search ends; the
    // round limit only guards against bounds that are not finite.
    std::string wrapped;
    for (int round = 0; round < 200; ++round) {
        scale = (upper + lower) * 0.5f;
        int lines = 1;
        wrapped = wrapString(lines, text, scale, box.X);
        float height = scale * mLineHeight * static_cast<float>(lines);
        Logger::printf("Ostra", Logger::SV_DEBUG, "[_recursiveBinaryMeasure]: y_height -> %f", height);
        float difference = height - box.Y;
        // The cast drops the fraction, so heights less than 5 above or below the box are accepted.
        // The size test comes first because converting a float outside the range of int is
        // undefined.
        bool close = std::fabs(difference) < 1e9f && std::abs(static_cast<int>(difference)) < 5;
        // The height jumps when a line is gained or lost, so possibly no scale comes close. The
        // bounds then meet or cross, and the last try is kept.
        if (close || upper <= lower || !std::isfinite(difference)) {
            Logger::printf("Ostra", Logger::SV_DEBUG, "[_recursiveBinaryMeasure]: GOOD!");
            return wrapped;
        }
        if (height > box.Y) {
            Logger::printf("Ostra", Logger::SV_DEBUG, "[_recursiveBinaryMeasure]: TOO BIG!");
            upper = scale - 0.01f;
        } else {
            Logger::printf("Ostra", Logger::SV_DEBUG, "[_recursiveBinaryMeasure]: TOO SMALL!");
            lower = scale + 0.01f;
        }
    }
    return wrapped;
}

}  // namespace Ostra
