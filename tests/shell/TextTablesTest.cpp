// The shipped text and subtitle tables of both games: every id has a text in
// every language a player can end up in. Either game's language button can
// pick any language of its list, a device locale can start either game in one
// of them, and the newer game hands its language to the earlier one, so each
// table must hold every language of both lists. A hole shows the player an id
// instead of a text. Every character of those texts is in the font its
// language is drawn with; a missing one shows the player nothing.
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "earlier_game/bridge/DeruzEzuvManager.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "game/progress/GameSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

struct TableCase {
    char const* name;     // for the test's name
    char const* root;     // content folder below the repository, as the game's file manager sees it
    std::string path;     // the table's content name
    bool subtitles;       // a subtitle table rather than a text table
};

// Test names and failure messages show the table, not the bytes of the case.
void PrintTo(TableCase const& table, std::ostream* out) { *out << table.path; }

std::vector<TableCase> tables()
{
    return {
        {"TarrowTexts", "/Content", "/Tarrow/Script/KS.txt", false},
        {"TarrowSubtitles", "/Content", "/Tarrow/Script/VO.txt", true},
        {"KesselTexts", "/Content/Kessel", Kessel::DeruzEzuvManager::kTextTable, false},
    };
}

std::set<Ostra::Language> offeredLanguages()
{
    std::set<Ostra::Language> languages(Tarrow::GameSettings::mLanguageList,
                                        Tarrow::GameSettings::mLanguageList + Tarrow::GameSettings::mLanguageCount);
    languages.insert(Kessel::GameSettings::mLanguageList,
                     Kessel::GameSettings::mLanguageList + Kessel::GameSettings::kLanguageCount);
    return languages;
}

// Code points of UTF-8 text, line breaks aside; a malformed sequence gives -1.
std::vector<int> codePoints(std::string const& text)
{
    std::vector<int> codes;
    for (size_t i = 0; i < text.size();) {
        unsigned char const lead = static_cast<unsigned char>(text[i]);
        int const length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + size_t(length) > text.size()) {
            codes.push_back(-1);
            ++i;
            continue;
        }
        int code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        }
        if (code != '\n') {
            codes.push_back(code);
        }
        i += size_t(length);
    }
    return codes;
}

// The characters a shipped font file holds; empty when the file or its page picture is missing.
std::set<int> fontCharacters(std::string const& contentName)
{
    std::string const path = std::string(OSTRA_SOURCE_DIR) + "/Content" + contentName;
    std::ifstream in(path, std::ios::binary);
    std::string const xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<int> characters;
    std::smatch page;
    if (!std::regex_search(xml, page, std::regex("<page id=\"0\" file=\"([^\"]+)\""))) {
        return characters;
    }
    std::string const folder = path.substr(0, path.rfind('/') + 1);
    if (!std::ifstream(folder + page[1].str()).good()) {
        return characters;
    }
    std::regex const glyph("<char id=\"([0-9]+)\"");
    for (std::sregex_iterator it(xml.begin(), xml.end(), glyph), end; it != end; ++it) {
        characters.insert(std::stoi((*it)[1].str()));
    }
    return characters;
}

class TextTablesTest : public ::testing::TestWithParam<TableCase> {
protected:
    void SetUp() override
    {
        Ostra::TextManager::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                             GetParam().root, 1);
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_INFO;
        std::vector<Ostra::Language> everyColumn;
        if (GetParam().subtitles) {
            Ostra::TextManager::loadSubtitlesFromTSV(GetParam().path, everyColumn);
        } else {
            Ostra::TextManager::loadScriptFromTSV(GetParam().path, everyColumn);
        }
    }

    void TearDown() override
    {
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
        Ostra::TextManager::resetForTests();
        Ostra::FileManager::resetForTests();
    }

    int mSeverity = 0;
};

TEST_P(TextTablesTest, EveryIdHasATextInEveryOfferedLanguage)
{
    // Ids and texts by language, whichever kind of table this is.
    std::map<Ostra::Language, std::map<std::string, std::string>> texts;
    if (GetParam().subtitles) {
        for (auto const& [language, lines] : Ostra::TextManager::mSubtitles) {
            for (auto const& [reference, line] : lines) {
                texts[language][reference] = line.text;
                EXPECT_FALSE(line.character.empty()) << reference << " has no speaker";
            }
        }
    } else {
        texts = Ostra::TextManager::mDictionary;
    }
    // A column whose name the engine does not know is read by no language.
    EXPECT_EQ(texts.count(Ostra::LANGUAGE_UNKNOWN), 0u) << GetParam().path << " has an unknown column";

    std::set<std::string> ids;
    for (auto const& entry : texts) {
        for (auto const& text : entry.second) {
            ids.insert(text.first);
        }
    }
    ASSERT_FALSE(ids.empty()) << GetParam().path << " was not read";

    for (Ostra::Language const language : offeredLanguages()) {
        std::string const name = Ostra::TextManager::languageToString(language);
        auto const column = texts.find(language);
        if (column == texts.end()) {
            ADD_FAILURE() << GetParam().path << " has no column for " << name;
            continue;
        }
        for (std::string const& id : ids) {
            auto const text = column->second.find(id);
            EXPECT_TRUE(text != column->second.end() && !text->second.empty())
                << GetParam().path << ": " << id << " has no text in " << name;
        }
    }
}

TEST_P(TextTablesTest, EveryCharacterIsInTheFontsOfItsLanguage)
{
    std::map<Ostra::Language, std::map<std::string, std::string>> texts;
    if (GetParam().subtitles) {
        for (auto const& [language, lines] : Ostra::TextManager::mSubtitles) {
            for (auto const& [reference, line] : lines) {
                texts[language][reference] = line.text;
            }
        }
    } else {
        texts = Ostra::TextManager::mDictionary;
    }
    ASSERT_FALSE(texts.empty()) << GetParam().path << " was not read";
    // The earlier game ships no faces of its own and draws with the program's
    // faces of its language, so both games' tables answer to the same files.
    for (Ostra::Language const language : offeredLanguages()) {
        std::string const name = Ostra::TextManager::languageToString(language);
        Tarrow::GameSettings::FontFiles const files = Tarrow::GameSettings::fontFilesFor(language);
        for (std::string const& file : {files.normal, files.outlined}) {
            std::set<int> const font = fontCharacters(file);
            ASSERT_FALSE(font.empty()) << file << " (for " << name << ") is missing or holds nothing";
            for (auto const& [id, text] : texts[language]) {
                for (int const code : codePoints(text)) {
                    EXPECT_TRUE(font.count(code)) << GetParam().path << ": " << id << " in " << name << " uses U+"
                                                  << std::hex << code << std::dec << ", which " << file
                                                  << " does not hold";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedContent, TextTablesTest, ::testing::ValuesIn(tables()),
                         [](::testing::TestParamInfo<TableCase> const& info) { return std::string(info.param.name); });

}  // namespace
