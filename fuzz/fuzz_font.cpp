// Feeds arbitrary bytes to BitmapFont as a font file (through a file source of
// our own, so the real load path runs) and then measures, wraps and fits text
// with whatever the file made of the font, as widgets do with downloaded fonts.
#include "MemoryFileSource.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Text/BitmapFont.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

MemoryFileSource* sSource = nullptr;  // answers every read with the current input

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing(false);
    sSource = new MemoryFileSource();
    Ostra::FileManager::getInstancePtr()->addFileHandler(0, sSource);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    sSource->serveInput(data, size);
    Ostra::BitmapFont font;
    font.load("/Fonts/fuzz.xml", Ostra::SharedPtr<Ostra::Callback>());

    // Text that touches every path: kerning pairs, line breaks of all three
    // kinds, multi-byte sequences, hyphens, and a sequence cut short at the end.
    static const std::string kTexts[] = {
        "AV To-day, \"quoted\" text\nwith\r\nbreaks\xE2\x80\xA8 and \xC3\xA9\xE2\x80\xA6 more",
        "a-b-c d-e", "", " ", "\n\n", "x\xF0\x9F\x98\x80y", "cut\xE2\x80",
    };
    for (std::string const& text : kTexts) {
        font.measureString(text, 1.0f);
        for (unsigned int index = 0; index <= text.size(); ++index) {
            font.getGlyph(index, text);
        }
        int lines = 1;
        font.wrapString(lines, text, 0.75f, 60.0f);
        font.mWrapMode = 0;
        font.wrapString(lines, text, 1.0f, 30.0f);
        font.mWrapMode = 1;
        float scale = 0.0f;
        font.wrapStringInSize(scale, text, 1.0f, Ostra::Vector2(50.0f, 40.0f));
    }
    return 0;
}
