// Ostra::TextManager — every player-visible text by id and language, and the
// subtitles of voice lines by sound file reference and language.
//
// Both tables come from tab-separated UTF-8 files read through the FileManager:
//  - text table: header "TEXT_ID<TAB>lang<TAB>lang..."; subtitle table: header
//    "SOUND_FILE_REFERENCE<TAB>...", where one column named "character_name"
//    (any case) holds the speaker and the others are languages; each line
//    takes the character cell read last, so that column stands before the
//    languages. A byte order mark before the header is skipped.
//  - After the header line, the file is one stream of cells, each ENDED by a TAB
//    (so every row ends with TAB and a line break); CR is ignored, leading line
//    breaks are dropped from every cell, text after the last TAB is ignored.
//    Cells cycle through the header's columns, so a row whose last cell lacks its
//    TAB shifts every later cell.
//  - Column names map to languages with stringToLanguage; unknown names load
//    under LANGUAGE_UNKNOWN unless a language filter is given.
// Loading adds to the tables and overwrites equal keys; nothing clears them
// (resetForTests aside). Lookups never fail: a missing table or id answers with
// the id and a visible marker ("*L*" no table for the language, "*S*" no such
// id). Everything is static; main thread only.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Ostra {

enum Language : int {
    LANGUAGE_ENGLISH_NTSC = 0,
    LANGUAGE_ENGLISH_PAL = 1,
    LANGUAGE_FRENCH_NTSC = 2,
    LANGUAGE_FRENCH_PAL = 3,
    LANGUAGE_ITALIAN = 4,
    LANGUAGE_GERMAN = 5,
    LANGUAGE_SPANISH_NTSC = 6,
    LANGUAGE_CASTILIAN_SPANISH = 7,
    LANGUAGE_AMERICAN = 8,
    LANGUAGE_JAPANESE = 9,
    LANGUAGE_KOREAN = 10,
    LANGUAGE_CHINESE_SIMPLIFIED = 11,
    LANGUAGE_CHINESE_TRADITIONAL = 12,
    LANGUAGE_RUSSIAN = 13,
    LANGUAGE_DUTCH = 14,
    LANGUAGE_CZECH = 15,
    LANGUAGE_POLISH = 16,
    LANGUAGE_PORTUGUESE_BRAZILIAN = 17,
    LANGUAGE_UNKNOWN = 18,  // and every value above
};

class TextManager {
public:
    struct SubtitleInfo {
        std::string text;       // the subtitle line
        std::string character;  // who speaks it
    };

    // Reads a text table at `path` (platform tags apply). An empty `languages`
    // loads every column; otherwise only the listed languages, and when exactly
    // one is listed it becomes mCurrentLanguage once the file has a body.
    // A missing file changes nothing; a wrong first header cell is logged and skipped.
    static void loadScriptFromTSV(std::string path, std::vector<Language>& languages);
    // The same for a subtitle table.
    static void loadSubtitlesFromTSV(std::string path, std::vector<Language>& languages);

    // The text of `id` in the current language; "" for an empty id, id+"*L*" or id+"*S*" when missing.
    static std::string getString(std::string id);
    static std::string getString(std::string id, Language language);

    // The subtitle for a sound file reference; {ref+"*L*","ERR *L*"} or {ref+"*S*","ERR *S*"} when missing.
    static SubtitleInfo getSubtitle(std::string reference);
    static SubtitleInfo getSubtitle(std::string reference, Language language);
    // True when getSubtitle would find a stored subtitle.
    static bool subtitleExists(std::string reference);
    static bool subtitleExists(std::string reference, Language language);

    // Maps a column name (any case) to its language; false and LANGUAGE_UNKNOWN when unrecognised.
    static bool stringToLanguage(std::string name, Language& language);
    // The display name ("ENGLISH_NTSC", ...); "UNKNOWN LANGUAGE" from LANGUAGE_UNKNOWN on.
    static std::string languageToString(Language language);
    // A device language code ("fr", "ES-SP", "zh-Hans") to a language; anything else is English.
    static Language CountryInfoToLanguage(std::string code);

    // ISO 639 code used by online services ("en", "fr", "zh-Hans", ...).
    static std::string getISOCodeForLanguage(Language language);
    static std::string getISOCodeForCurrentLanguage();
    // Language and country ("en_US", "fr_FR", ...; "en-US" for unknown languages).
    static std::string getISOLanguageCountryCodeForLanguage(Language language);
    static std::string getISOLanguageCountryCodeForCurrentLanguage();

    // For tests only: empties both tables and resets the current language and filter.
    static void resetForTests();

    static std::map<Language, std::map<std::string, std::string>> mDictionary;
    // Ids already reported missing, so a text drawn every frame is reported once.
    static std::set<std::pair<Language, std::string>> mReportedMissing;
    static std::map<Language, std::map<std::string, SubtitleInfo>> mSubtitles;
    static Language mCurrentLanguage;
    // The filter of the load being parsed; empty means all columns.
    static std::vector<Language> mLanguagesToLoad;

private:
    static void _load(std::string const& path, std::vector<Language> const& languages, bool subtitles);
    static void _readScript(void* data);
    static void _readSubtitles(void* data);
    // Drops a byte order mark and splits the header line; returns the offset where the body starts.
    static size_t _readHeader(char const* buffer, size_t length, std::vector<std::string>& cells);
    // Starts parsing a read answer (a ReadFileCallbackParameters*): the load's
    // language filter, the header and the offset where the body starts. A failed
    // read, or a header whose first column is not `firstColumn` (logged as not a
    // `kind` table), frees the buffer, clears the filter and gives false.
    static bool _openTable(void* data, char const* firstColumn, char const* kind, std::vector<std::string>& header,
                           size_t& bodyStart);
    // Calls `cell` for every TAB-ended cell of the body with its cleaned text.
    template <typename F>
    static void _forEachCell(char const* buffer, size_t length, size_t offset, F&& cell);
    static bool _wanted(Language language);
    static void _finishLoad(bool hadBody);
};

}  // namespace Ostra
