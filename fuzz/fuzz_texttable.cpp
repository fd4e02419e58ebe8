// Feeds arbitrary bytes to the text and subtitle table readers through a file
// source that serves the input from memory, then looks a few entries up.
// The first byte picks the table kind and the language filter.
#include "MemoryFileSource.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static MemoryFileSource* source = [] {
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        auto* made = new MemoryFileSource();
        Ostra::FileManager::getInstancePtr()->addFileHandler(0, made);
        return made;
    }();
    if (size == 0) return 0;
    uint8_t const selector = data[0];
    source->serveInput(data + 1, size - 1);

    Ostra::TextManager::resetForTests();
    std::vector<Ostra::Language> filter;
    if (selector & 2) filter.push_back(static_cast<Ostra::Language>((selector >> 2) % 20));
    if (selector & 1)
        Ostra::TextManager::loadSubtitlesFromTSV("/t.tsv", filter);
    else
        Ostra::TextManager::loadScriptFromTSV("/t.tsv", filter);

    for (auto const& table : Ostra::TextManager::mDictionary)
        for (auto const& entry : table.second) (void)Ostra::TextManager::getString(entry.first, table.first);
    for (auto const& table : Ostra::TextManager::mSubtitles)
        for (auto const& entry : table.second) (void)Ostra::TextManager::getSubtitle(entry.first, table.first);
    (void)Ostra::TextManager::getString("TEXT_ID");
    return 0;
}
