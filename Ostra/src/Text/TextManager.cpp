/*
 * Loads tab-separated tables of texts and subtitles and looks entries up by language and id. A
 * load packs its language filter into the request's property list; when the file arrives,
 * _readScript or _readSubtitles has _openTable restore that filter and check the header, maps the
 * columns to languages and stores the wanted cells. The tables, the current language and the
 * active filter are static, so the whole program shares them. Until a load's callback has run, its
 * texts cannot be found and getString answers with a marked id.
 */
#include "Ostra/Text/TextManager.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PropertyList.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

namespace Ostra {

// Keyed by language, then by text id. The inner map appears with the first cell stored for a
// language, which is how getString tells a missing language from a missing id.
std::map<Language, std::map<std::string, std::string>> TextManager::mDictionary;
std::set<std::pair<Language, std::string>> TextManager::mReportedMissing;
std::map<Language, std::map<std::string, TextManager::SubtitleInfo>> TextManager::mSubtitles;
Language TextManager::mCurrentLanguage = LANGUAGE_ENGLISH_NTSC;
// Filter for the table being parsed; an empty list accepts every column.
std::vector<Language> TextManager::mLanguagesToLoad;

namespace {

struct LanguageRow {
    char const* displayName;
    char const* columnNames[4];  // lower case; null-terminated list
    char const* isoCode;
    char const* isoLanguageCountry;
};

// Indexed directly by the Language value, so the row order must match the enum. A language added
// without its row would leave a zero-filled entry, and languageToString would then build a
// std::string from a null pointer.
LanguageRow const kLanguages[LANGUAGE_UNKNOWN] = {
    {"ENGLISH_NTSC", {"text_string", "dialogue", "english_ntsc", "english"}, "en", "en_US"},
    {"ENGLISH_PAL", {"english_pal"}, "en", "en_US"},
    {"FRENCH_NTSC", {"french_ntsc", "french"}, "fr", "fr_FR"},
    {"FRENCH_PAL", {"french_pal"}, "fr", "fr_FR"},
    {"ITALIAN", {"italian"}, "it", "it_IT"},
    {"GERMAN", {"german"}, "de", "de_DE"},
    {"SPANISH_NTSC", {"spanish_ntsc", "spanish"}, "es", "es_ES"},
    {"CASTILIANSPANISH", {"spanish_pal", "castilianspanish"}, "es-sp", "es_ES"},
    {"AMERICAN", {"american"}, "en", "en_US"},
    {"JAPANESE", {"japanese"}, "ja", "ja_JP"},
    {"KOREAN", {"korean"}, "ko", "ko_KR"},
    {"CHINESE - SIMPLIFIED", {"chinesesimple", "chinese - simplified"}, "zh-Hans", "zh_CN"},
    {"CHINESE - TRADITIONAL", {"chinesetraditional", "chinese - traditional"}, "zh-Hant", "zh_TW"},
    {"RUSSIAN", {"russian"}, "ru", "ru_RU"},
    {"DUTCH", {"dutch"}, "nl", "nl_NL"},
    {"CZECH", {"czech"}, "cs", "cs_CZ"},
    {"POLISH", {"polish"}, "pl", "pl_PL"},
    {"PORTUGUESE_BRAZILIAN", {"brazilianportuguese", "portuguese_brazilian"}, "pt", "pt_BR"},
};

// Guards each index into kLanguages, since LANGUAGE_UNKNOWN is one past the last row.
bool isKnown(Language language) { return language >= 0 && language < LANGUAGE_UNKNOWN; }

// The filter travels with each request, so overlapping loads (a later answer
// from an asynchronous file source) each parse with their own.
char const* const kPropLanguages = "languages";

// Writes the enum values as comma-separated numbers, so languages with the values 2 and 5 become
// "2,5". An empty list becomes empty text.
std::string encodeFilter(std::vector<Language> const& languages) {
    std::string text;
    for (Language language : languages) {
        if (!text.empty()) text += ',';
        text += StringHelper::intToStr(language);
    }
    return text;
}

// Inverse of encodeFilter. A missing key and an empty text both give an empty list, which _wanted
// takes as no filter at all.
std::vector<Language> decodeFilter(PropertyList const& userData) {
    std::vector<Language> languages;
    Property const* value = userData.getValueForKey(kPropLanguages);
    if (!value) return languages;
    for (std::string const& piece : StringHelper::split(value->asString(), ','))
        languages.push_back(static_cast<Language>(std::atoi(piece.c_str())));
    return languages;
}

}  // namespace

// ---------------------------------------------------------------- loading

void TextManager::loadScriptFromTSV(std::string path, std::vector<Language>& languages) {
    _load(path, languages, false);
}

void TextManager::loadSubtitlesFromTSV(std::string path, std::vector<Language>& languages) {
    _load(path, languages, true);
}

// Both public loaders end here and differ only in the callback. The parse happens in that
// callback, so a caller cannot count on the texts being present when this returns.
void TextManager::_load(std::string const& path, std::vector<Language> const& languages, bool subtitles) {
    mLanguagesToLoad = languages;
    PropertyList userData;
    userData.setValueForKey(kPropLanguages, Property(encodeFilter(languages)));
    FileManager::getInstancePtr()->readFile(path, makeCallback(subtitles ? &_readSubtitles : &_readScript), userData,
                                            FileManager::PP_USE_TAGS);
}

// Appends the header's cells to the given vector and returns the offset where the body starts. For
// "TEXT_ID\tFRENCH\r\n..." the line ends at the CR and the returned offset points at the LF, which
// _forEachCell then drops as a leading line break.
size_t TextManager::_readHeader(char const* buffer, size_t length, std::vector<std::string>& cells) {
    size_t end = 0;
    while (end < length && buffer[end] != '\r' && buffer[end] != '\n') ++end;
    std::string line(buffer, end);
    // Written by editors at the start; wherever it is, the line's first three bytes go.
    if (line.find("\xEF\xBB\xBF") != std::string::npos) line.erase(0, 3);
    line = StringHelper::cleanLineEnding(line);
    StringHelper::split(line, '\t', cells);
    // The body starts after the first line break character; the rest of a CR LF pair is ignored as a CR would be.
    return end < length ? end + 1 : length;
}

// Hands over a cell when its closing tab is reached, so the last cell of a row needs a tab as
// well, and text after the final tab is not delivered. "A\tHello\t\r\nB\tBye\t" yields A, Hello, B
// and Bye: the CR is skipped, and the LF is dropped because the cell B is still empty. A line
// break after other characters stays in the cell, which allows texts of several lines.
template <typename F>
void TextManager::_forEachCell(char const* buffer, size_t length, size_t offset, F&& cell) {
    std::string current;
    for (size_t i = offset; i < length; ++i) {
        char const c = buffer[i];
        if (c == '\r') continue;
        if (c != '\t') {
            // Leading line breaks belong to the row break, not to the cell.
            if (!(c == '\n' && current.empty())) current.push_back(c);
            continue;
        }
        cell(current);
        current.clear();
    }
}

bool TextManager::_wanted(Language language) {
    return mLanguagesToLoad.empty() ||
           std::find(mLanguagesToLoad.begin(), mLanguagesToLoad.end(), language) != mLanguagesToLoad.end();
}

// Loading exactly one language also switches the current language to it, provided the file had
// something after its header. The filter is cleared last because the test reads it.
void TextManager::_finishLoad(bool hadBody) {
    if (mLanguagesToLoad.size() == 1 && hadBody) mCurrentLanguage = mLanguagesToLoad.front();
    mLanguagesToLoad.clear();
}

// Builds a vector parallel to the header, so a cell's column number indexes it directly. Skipped
// columns, the character column and headers that name no known language hold LANGUAGE_UNKNOWN.
static std::vector<Language> mapColumns(std::vector<std::string> const& header, size_t skip, int characterColumn) {
    std::vector<Language> columns(header.size(), LANGUAGE_UNKNOWN);
    Logger::printf("Ostra", Logger::SV_DEBUG, "===PARSED COLUMNS===\n");
    for (size_t i = skip; i < header.size(); ++i) {
        if (int(i) == characterColumn) continue;
        TextManager::stringToLanguage(header[i], columns[i]);
        Logger::printf("Ostra", Logger::SV_DEBUG, "column [%d] is %s\n", int(i),
                       TextManager::languageToString(columns[i]).c_str());
        Logger::printf("Ostra", Logger::SV_DEBUG, "====================\n");
    }
    return columns;
}

// Shared start of both callbacks. On true the caller owns the buffer and must free it; on false
// there is nothing left to free, and the filter has been cleared so that it cannot affect a later
// table.
bool TextManager::_openTable(void* data, char const* firstColumn, char const* kind, std::vector<std::string>& header,
                             size_t& bodyStart) {
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    if (!params->buffer) {
        Logger::missingContent("Ostra", "text table", params->path.c_str());
        mLanguagesToLoad.clear();
        return false;
    }
    // Replaces whatever the latest _load left in the static, which may belong to another request.
    mLanguagesToLoad = decodeFilter(params->userData);
    bodyStart = _readHeader(params->buffer, params->length, header);
    if (header.empty() || header[0] != firstColumn) {
        Logger::printf("Ostra", Logger::SV_ERROR, "TextManager - %s is not a %s table (first column must be %s)\n",
                       params->path.c_str(), kind, firstColumn);
        delete[] params->buffer;
        mLanguagesToLoad.clear();
        return false;
    }
    return true;
}

// Reads a table whose first column is the text id and whose other columns are languages. The
// column counter runs round the header's width, so each row must supply exactly as many cells as
// the header has.
void TextManager::_readScript(void* data) {
    std::vector<std::string> header;
    size_t bodyStart = 0;
    if (!_openTable(data, "TEXT_ID", "text", header, bodyStart)) {
        return;
    }
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    char const* buffer = params->buffer;
    size_t const length = params->length;
    // The -1 matches no index, as this kind of table has no character column.
    std::vector<Language> const columns = mapColumns(header, 1, -1);
    size_t column = 0;
    std::string id;
    _forEachCell(buffer, length, bodyStart, [&](std::string const& cell) {
        if (column == 0) {
            id = cell;
        } else if (_wanted(columns[column])) {
            // An id that is already present is overwritten, so the later row or the later file
            // wins.
            mDictionary[columns[column]][id] = cell;
            Logger::printf("Ostra", Logger::SV_DEBUG, "Inserted \"%s\" into %s at key %s\n", cell.c_str(),
                           languageToString(columns[column]).c_str(), id.c_str());
        }
        // With three header columns this counts 0, 1, 2, 0 and so on. The divisor cannot be zero,
        // because _openTable rejects an empty header.
        column = (column + 1) % columns.size();
    });
    // Cells are copied out of the buffer, so it can go once the walk is over; the next line
    // compares only offsets.
    delete[] params->buffer;
    _finishLoad(bodyStart < length);
}

// Works like _readScript, with a sound reference as the key and one optional column that names the
// speaker.
void TextManager::_readSubtitles(void* data) {
    std::vector<std::string> header;
    size_t bodyStart = 0;
    if (!_openTable(data, "SOUND_FILE_REFERENCE", "subtitle", header, bodyStart)) {
        return;
    }
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    char const* buffer = params->buffer;
    size_t const length = params->length;
    int characterColumn = -1;
    // Stops at the first match. Without such a column the index stays -1 and every subtitle is
    // stored with an empty character.
    for (size_t i = 1; i < header.size() && characterColumn < 0; ++i)
        if (StringHelper::toLower(header[i]) == "character_name") characterColumn = int(i);
    std::vector<Language> const columns = mapColumns(header, 1, characterColumn);

    // Each text is stored as it is read, with the character cell read last:
    // the character column stands before the language columns.
    size_t column = 0;
    std::string reference;
    std::string character;
    _forEachCell(buffer, length, bodyStart, [&](std::string const& cell) {
        if (column == 0) {
            reference = cell;
        } else if (int(column) == characterColumn) {
            character = cell;
        } else if (_wanted(columns[column])) {
            mSubtitles[columns[column]][reference] = SubtitleInfo{cell, character};
            Logger::printf("Ostra", Logger::SV_DEBUG, "Got subtitle for %s ['%s'] spoken by %s\n", reference.c_str(),
                           cell.c_str(), character.c_str());
        }
        column = (column + 1) % columns.size();
    });
    delete[] params->buffer;
    _finishLoad(bodyStart < length);
}

// ---------------------------------------------------------------- lookups

std::string TextManager::getString(std::string id) { return getString(id, mCurrentLanguage); }

// An empty id gives an empty string without any report. Otherwise a missing text comes back
// visibly marked: "OK" gives "OK*L*" when the language has no table and "OK*S*" when the table
// lacks that id.
std::string TextManager::getString(std::string id, Language language) {
    if (id.empty()) return std::string();
    auto const table = mDictionary.find(language);
    bool const noTable = table == mDictionary.end();
    if (noTable || table->second.count(id) == 0) {
        // Shown as the id with a marker; reported once per id and language,
        // whether the language has no texts at all or only lacks this one.
        if (mReportedMissing.insert(std::make_pair(language, id)).second) {
            Logger::printf("Ostra", Logger::SV_ERROR, "missing content: text '%s' (%s)\n", id.c_str(),
                           languageToString(language).c_str());
        }
        return id + (noTable ? "*L*" : "*S*");
    }
    return table->second.find(id)->second;
}

TextManager::SubtitleInfo TextManager::getSubtitle(std::string reference) {
    return getSubtitle(reference, mCurrentLanguage);
}

// Uses the same markers as getString, on both the text and the character, but logs nothing.
// subtitleExists answers whether an entry is real without comparing markers.
TextManager::SubtitleInfo TextManager::getSubtitle(std::string reference, Language language) {
    if (reference.empty()) return SubtitleInfo();
    auto const table = mSubtitles.find(language);
    if (table == mSubtitles.end()) return SubtitleInfo{reference + "*L*", "ERR *L*"};
    auto const info = table->second.find(reference);
    if (info == table->second.end()) return SubtitleInfo{reference + "*S*", "ERR *S*"};
    return info->second;
}

bool TextManager::subtitleExists(std::string reference) { return subtitleExists(reference, mCurrentLanguage); }

bool TextManager::subtitleExists(std::string reference, Language language) {
    if (reference.empty()) return false;
    auto const table = mSubtitles.find(language);
    return table != mSubtitles.end() && table->second.count(reference) != 0;
}

// ---------------------------------------------------------------- languages

bool TextManager::stringToLanguage(std::string name, Language& language) {
    // The names in the table are lower case, so lowering the header cell makes the match ignore
    // case.
    std::string const lower = StringHelper::toLower(name);
    for (int i = 0; i < LANGUAGE_UNKNOWN; ++i) {
        // The first row fills all four slots and has no null at its end, so the loop is bounded by
        // the array and skips null slots instead of stopping at one.
        for (char const* column : kLanguages[i].columnNames) {
            if (column && lower == column) {
                language = static_cast<Language>(i);
                return true;
            }
        }
    }
    // The output is set on failure too; mapColumns ignores the return value and relies on this.
    language = LANGUAGE_UNKNOWN;
    return false;
}

std::string TextManager::languageToString(Language language) {
    return isKnown(language) ? kLanguages[language].displayName : "UNKNOWN LANGUAGE";
}

// Compares the whole code after lowering it, so "zh-Hans" finds the "zh-hans" entry. Anything
// else, "en" included, falls through to LANGUAGE_ENGLISH_NTSC. It does not fully invert
// getISOCodeForLanguage: LANGUAGE_FRENCH_PAL gives "fr", which leads back to LANGUAGE_FRENCH_NTSC.
Language TextManager::CountryInfoToLanguage(std::string code) {
    static struct {
        char const* code;
        Language language;
    } const kCodes[] = {
        {"es", LANGUAGE_SPANISH_NTSC},  {"es-sp", LANGUAGE_CASTILIAN_SPANISH},   {"fr", LANGUAGE_FRENCH_NTSC},
        {"de", LANGUAGE_GERMAN},        {"it", LANGUAGE_ITALIAN},                {"ja", LANGUAGE_JAPANESE},
        {"ko", LANGUAGE_KOREAN},        {"zh-hans", LANGUAGE_CHINESE_SIMPLIFIED}, {"zh-hant", LANGUAGE_CHINESE_TRADITIONAL},
        {"ru", LANGUAGE_RUSSIAN},       {"nl", LANGUAGE_DUTCH},                  {"cs", LANGUAGE_CZECH},
        {"pl", LANGUAGE_POLISH},        {"pt", LANGUAGE_PORTUGUESE_BRAZILIAN},
    };
    std::string const lower = StringHelper::toLower(code);
    for (auto const& entry : kCodes)
        if (lower == entry.code) return entry.language;
    return LANGUAGE_ENGLISH_NTSC;
}

std::string TextManager::getISOCodeForLanguage(Language language) {
    return isKnown(language) ? kLanguages[language].isoCode : "en";
}

std::string TextManager::getISOCodeForCurrentLanguage() { return getISOCodeForLanguage(mCurrentLanguage); }

std::string TextManager::getISOLanguageCountryCodeForLanguage(Language language) {
    return isKnown(language) ? kLanguages[language].isoLanguageCountry : "en-US";
}

std::string TextManager::getISOLanguageCountryCodeForCurrentLanguage() {
    return getISOLanguageCountryCodeForLanguage(mCurrentLanguage);
}

// Returns every static to its initial value, since the state would otherwise carry over from one
// test to the next. A new static member needs a line here.
void TextManager::resetForTests() {
    mDictionary.clear();
    mReportedMissing.clear();
    mSubtitles.clear();
    mCurrentLanguage = LANGUAGE_ENGLISH_NTSC;
    mLanguagesToLoad.clear();
}

}  // namespace Ostra
