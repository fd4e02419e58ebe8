/*
 * Checks how TextManager turns tab-separated tables into texts and subtitles, and how it answers
 * lookups by id and language. The fixture writes a table into a temporary folder, loads it through
 * the real FileManager and reads it back through the lookups or straight from TextManager's public
 * maps. That state is static and successive loads add to it, so the fixture resets both managers
 * around each test. The plain tests at the end have no fixture and restore or reset what they
 * change themselves. They cover the language names and codes, and the sample tables of the source
 * tree.
 */
#include "Ostra/Text/TextManager.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"
#include "DeferredFileSource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostra;
using namespace OstraTest;

namespace {

// Tables are written into a folder that the file manager reads from.
class TextManagerTest : public ::testing::Test {
protected:
    // The base path is added after the reset, so that paths such as /Data/Strings.tsv resolve
    // inside this test's folder. The log severity is set here because one test reads the logged
    // messages.
    void SetUp() override {
        TextManager::resetForTests();
        FileManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        mSavedSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_INFO;
    }
    // Runs before the fixture's members are destroyed, so the file manager drops its path into
    // mDir while mDir still exists.
    void TearDown() override {
        Logger::mMinimalSeverityToLog = mSavedSeverity;
        TextManager::resetForTests();
        FileManager::resetForTests();
    }
    // The default handler answers during the call, so a test can look texts up right after it. An
    // empty language list means no filter. Earlier entries stay in the dictionary, and a repeated
    // id is overwritten.
    void loadScript(std::string const& content, std::vector<Language> languages = {}) {
        mDir.write("Data/Strings.tsv", content);
        TextManager::loadScriptFromTSV("/Data/Strings.tsv", languages);
    }
    void loadSubtitles(std::string const& content, std::vector<Language> languages = {}) {
        mDir.write("Data/Subtitles.tsv", content);
        TextManager::loadSubtitlesFromTSV("/Data/Subtitles.tsv", languages);
    }

    TempDir mDir;
    int mSavedSeverity = 0;
};

// The last cell of each row has its own TAB too: the TAB, not the line break, ends a cell.
std::string const kTable =
    "TEXT_ID\tEnglish\tFrench\t\n"
    "HELLO\tHello\tBonjour\t\n"
    "BYE\tBye\tSalut\t\n";

// A failed lookup returns the id with a marker: *L* when the language has no table at all, *S*
// when it has one but lacks the id. An empty id gives an empty text without a marker.
TEST_F(TextManagerTest, LooksUpTextsWithMissingMarkers) {
    loadScript(kTable);
    EXPECT_EQ(TextManager::getString("HELLO"), "Hello");
    EXPECT_EQ(TextManager::getString("HELLO", LANGUAGE_FRENCH_NTSC), "Bonjour");
    EXPECT_EQ(TextManager::getString("BYE", LANGUAGE_FRENCH_NTSC), "Salut");
    EXPECT_EQ(TextManager::getString("HELLO", LANGUAGE_JAPANESE), "HELLO*L*");
    EXPECT_EQ(TextManager::getString("ABSENT", LANGUAGE_ENGLISH_NTSC), "ABSENT*S*");
    EXPECT_EQ(TextManager::getString(""), "");
    TextManager::mCurrentLanguage = LANGUAGE_FRENCH_NTSC;
    EXPECT_EQ(TextManager::getString("HELLO"), "Bonjour");
}

TEST_F(TextManagerTest, ByteOrderMarkAndLineEndingsLoadTheSame) {
    // The last variant has no TAB after "French", so the end of the header line must close that
    // name as well.
    std::string const variants[] = {
        kTable,
        "\xEF\xBB\xBF" + kTable,
        "\xEF\xBB\xBFTEXT_ID\tEnglish\tFrench\t\r\nHELLO\tHello\tBonjour\t\r\nBYE\tBye\tSalut\t\r\n",
        "TEXT_ID\tEnglish\tFrench\rHELLO\tHello\tBonjour\t\r\n\r\nBYE\tBye\tSalut\t",  // blank line, CR-only header
    };
    for (std::string const& content : variants) {
        SCOPED_TRACE(testing::PrintToString(content));
        // Loads add up, so without this reset the texts of an earlier variant could satisfy the
        // checks for a later one.
        TextManager::resetForTests();
        loadScript(content);
        // Exactly English and French: a nameless column opened by the header's trailing TAB would
        // show up as an extra language.
        ASSERT_EQ(TextManager::mDictionary.size(), 2u);
        EXPECT_EQ(TextManager::mDictionary[LANGUAGE_ENGLISH_NTSC].size(), 2u);
        EXPECT_EQ(TextManager::getString("HELLO", LANGUAGE_ENGLISH_NTSC), "Hello");
        EXPECT_EQ(TextManager::getString("BYE", LANGUAGE_FRENCH_NTSC), "Salut");
    }
}

// With three columns the body is cut into HELLO, Hello, "Bonjour\nBYE" and then Bye, Salut, TAIL.
// The second row therefore has the English word as its id and the French word as its English text.
TEST_F(TextManagerTest, EveryCellEndsWithATab) {
    // HELLO's French cell lacks its TAB: it swallows the next id and the columns shift.
    loadScript(
        "TEXT_ID\tEnglish\tFrench\t\n"
        "HELLO\tHello\tBonjour\n"
        "BYE\tBye\tSalut\t\n"
        "TAIL\tnot ended");
    EXPECT_EQ(TextManager::getString("HELLO", LANGUAGE_FRENCH_NTSC), "Bonjour\nBYE");
    EXPECT_EQ(TextManager::getString("BYE", LANGUAGE_ENGLISH_NTSC), "BYE*S*");
    EXPECT_EQ(TextManager::getString("Bye", LANGUAGE_ENGLISH_NTSC), "Salut");
    // The line break before TAIL is dropped because it leads the cell, while the one before BYE
    // stays because it is inside a cell.
    EXPECT_EQ(TextManager::getString("Bye", LANGUAGE_FRENCH_NTSC), "TAIL");
    // Text after the last TAB is ignored.
    EXPECT_EQ(TextManager::mDictionary[LANGUAGE_ENGLISH_NTSC].size(), 2u);
    EXPECT_EQ(TextManager::mDictionary[LANGUAGE_FRENCH_NTSC].size(), 2u);
}

// The break that ends a row is read as the start of the next row's id, so leading breaks have to
// go, or EMPTY would be stored with three of them in front. Spaces are kept on both sides.
TEST_F(TextManagerTest, CellsKeepInnerLineBreaksAndSpacesButNotLeadingBreaks) {
    loadScript("TEXT_ID\tEnglish\t\nMULTI\t  two\nlines \t\n\n\nEMPTY\t\t\n");
    EXPECT_EQ(TextManager::getString("MULTI"), "  two\nlines ");
    // An empty cell is stored as an empty text; an id that was not stored would come back as
    // EMPTY*S*.
    EXPECT_EQ(TextManager::getString("EMPTY"), "");
}

// A filter naming exactly one language also makes it the current one, which is why the lookup
// without a language then answers in German. The English column is skipped altogether, hence *L*
// and not *S*.
TEST_F(TextManagerTest, LanguageFilterStoresOnlyItsColumnsAndPicksTheLanguage) {
    loadScript("TEXT_ID\tEnglish\tGerman\tKlingon\t\nHELLO\tHello\tHallo\tnuqneH\t\n", {LANGUAGE_GERMAN});
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_GERMAN);
    EXPECT_EQ(TextManager::getString("HELLO"), "Hallo");
    EXPECT_EQ(TextManager::getString("HELLO", LANGUAGE_ENGLISH_NTSC), "HELLO*L*");
    EXPECT_EQ(TextManager::mDictionary.count(LANGUAGE_UNKNOWN), 0u);
    // The filter is emptied after the load, so it cannot carry over into the next one.
    EXPECT_TRUE(TextManager::mLanguagesToLoad.empty());

    // Without a filter, unknown column names load under LANGUAGE_UNKNOWN and the language stays.
    TextManager::mCurrentLanguage = LANGUAGE_ENGLISH_NTSC;
    loadScript("TEXT_ID\tDialogue\tKlingon\t\nHELLO\tHi\tnuqneH\t\n");
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_ENGLISH_NTSC);
    EXPECT_EQ(TextManager::getString("HELLO", LANGUAGE_ENGLISH_NTSC), "Hi");  // overwritten, "Dialogue" is English
    EXPECT_EQ(TextManager::getString("HELLO", LANGUAGE_UNKNOWN), "nuqneH");
    EXPECT_EQ(TextManager::getString("HELLO", LANGUAGE_GERMAN), "Hallo");  // earlier loads stay

    // Two languages in the filter, or a table without a body, leave the current language alone.
    loadScript("TEXT_ID\tFrench\tGerman\t\nX\tx\ty\t\n", {LANGUAGE_FRENCH_NTSC, LANGUAGE_GERMAN});
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_ENGLISH_NTSC);
    // One language in the filter would normally switch to French; with no rows after the header
    // the switch does not happen.
    loadScript("TEXT_ID\tFrench\t", {LANGUAGE_FRENCH_NTSC});
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_ENGLISH_NTSC);
}

// A file source that answers later must not mix up the languages of two loads
// asked for before either answer came.
TEST_F(TextManagerTest, LoadsAnsweredLaterKeepTheirOwnLanguages) {
    DeferredFileSource late(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(0, &late);
    mDir.write("Data/Strings.tsv", "TEXT_ID\tEnglish\tGerman\t\nHELLO\tHello\tHallo\t\n");
    mDir.write("Data/Subtitles.tsv",
               "SOUND_FILE_REFERENCE\tcharacter_name\tEnglish\tGerman\t\nvo_hi\tGuide\tHi\tHi du\t\n");
    // The two filters differ on purpose. If the second request's empty list replaced the first
    // one's, the script load would store English too and would not switch to German.
    std::vector<Language> german{LANGUAGE_GERMAN};
    std::vector<Language> all;
    TextManager::loadScriptFromTSV("/Data/Strings.tsv", german);
    TextManager::loadSubtitlesFromTSV("/Data/Subtitles.tsv", all);
    // A count of 2 shows that both requests were still waiting, so neither load had finished
    // before the other was asked for.
    ASSERT_EQ(late.pumpAll(), 2);

    EXPECT_EQ(TextManager::getString("HELLO", LANGUAGE_GERMAN), "Hallo");
    EXPECT_EQ(TextManager::mDictionary.count(LANGUAGE_ENGLISH_NTSC), 0u);  // the script's own filter
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_GERMAN);
    EXPECT_EQ(TextManager::getSubtitle("vo_hi", LANGUAGE_ENGLISH_NTSC).text, "Hi");  // no filter
    EXPECT_EQ(TextManager::getSubtitle("vo_hi", LANGUAGE_GERMAN).text, "Hi du");
    EXPECT_TRUE(TextManager::mLanguagesToLoad.empty());
    // The source is a local object registered by pointer, so it is taken out before it goes out of
    // scope; TearDown's reset comes only after that.
    FileManager::getInstancePtr()->removeFileHandler(&late);
}

// The first column name decides whether a table is accepted: TEXT_ID for texts,
// SOUND_FILE_REFERENCE for subtitles. A refused or absent file must leave the maps, the current
// language and the pending filter as they were after the reset.
TEST_F(TextManagerTest, MissingOrForeignFilesChangeNothing) {
    std::vector<Language> german{LANGUAGE_GERMAN};
    // With a one-language filter a successful load would switch to German, so an unchanged
    // language shows that the failure stopped it.
    TextManager::loadScriptFromTSV("/Data/Absent.tsv", german);
    EXPECT_TRUE(TextManager::mDictionary.empty());
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_ENGLISH_NTSC);
    EXPECT_TRUE(TextManager::mLanguagesToLoad.empty());

    std::string const log = captureStderr([&] {
        loadScript("ID\tEnglish\t\nHELLO\tHello\t\n");
        loadSubtitles(kTable);  // a text table is not a subtitle table
        loadScript("");
        // A byte order mark inside the header takes the line's first three bytes.
        loadScript("TEXT_ID\tEng\xEF\xBB\xBFlish\t\nHELLO\tHello\t\n");
    });
    // The last table is refused as well: without its first three bytes the header begins with
    // T_ID.
    EXPECT_TRUE(TextManager::mDictionary.empty());
    EXPECT_TRUE(TextManager::mSubtitles.empty());
    EXPECT_NE(log.find("not a text table"), std::string::npos);
    EXPECT_NE(log.find("not a subtitle table"), std::string::npos);
}

// Column names match in either case: the speaker column is upper case here and lower case in other
// tests. A lookup without a language uses the current one, English after a reset.
TEST_F(TextManagerTest, SubtitlesBySoundFile) {
    loadSubtitles(
        "\xEF\xBB\xBFSOUND_FILE_REFERENCE\tCHARACTER_NAME\tEnglish\tFrench\t\r\n"
        "vo_hello\tGuide\tHello there!\tBonjour !\t\r\n"
        "vo_bye\tKeeper\tBye.\tSalut.\t\r\n");
    EXPECT_TRUE(TextManager::subtitleExists("vo_hello"));
    TextManager::SubtitleInfo const hello = TextManager::getSubtitle("vo_hello", LANGUAGE_FRENCH_NTSC);
    EXPECT_EQ(hello.text, "Bonjour !");
    EXPECT_EQ(hello.character, "Guide");
    EXPECT_EQ(TextManager::getSubtitle("vo_bye").character, "Keeper");

    struct Missing {
        std::string reference;
        Language language;
        std::string text, character;
    };
    // The text carries the reference plus the marker, while the speaker becomes ERR plus the
    // marker. An empty reference gives two empty strings, yet still does not count as existing.
    Missing const cases[] = {
        {"vo_hello", LANGUAGE_GERMAN, "vo_hello*L*", "ERR *L*"},
        {"vo_absent", LANGUAGE_ENGLISH_NTSC, "vo_absent*S*", "ERR *S*"},
        {"", LANGUAGE_ENGLISH_NTSC, "", ""},
    };
    for (Missing const& c : cases) {
        SCOPED_TRACE(c.reference);
        TextManager::SubtitleInfo const info = TextManager::getSubtitle(c.reference, c.language);
        EXPECT_EQ(info.text, c.text);
        EXPECT_EQ(info.character, c.character);
        EXPECT_FALSE(TextManager::subtitleExists(c.reference, c.language));
    }
}

// A subtitle is stored as soon as its language cell is read, with the speaker known at that
// moment. Alice is read after vo_one is stored and so lands on vo_two, and Bob on vo_three. The
// character column therefore has to stand before the languages.
TEST_F(TextManagerTest, SubtitleSpeakerIsTheCharacterCellReadLast) {
    // A character column after the languages gives each line the row before's speaker.
    loadSubtitles(
        "SOUND_FILE_REFERENCE\tEnglish\tcharacter_name\t\n"
        "vo_one\tFirst line.\tAlice\t\n"
        "vo_two\tSecond line.\tBob\t\n"
        "vo_three\tCut short.\t");
    EXPECT_EQ(TextManager::getSubtitle("vo_one").character, "");
    EXPECT_EQ(TextManager::getSubtitle("vo_two").character, "Alice");
    // This row stops after its language cell and is stored all the same.
    EXPECT_EQ(TextManager::getSubtitle("vo_three").text, "Cut short.");
    EXPECT_EQ(TextManager::getSubtitle("vo_three").character, "Bob");

    // Subtitle loads follow the same filter rule as text loads: a single language becomes the
    // current one and other columns are not stored.
    loadSubtitles("SOUND_FILE_REFERENCE\tcharacter_name\tEnglish\tGerman\t\nvo_de\tGuide\tHi\tHallo\t\n",
                  {LANGUAGE_GERMAN});
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_GERMAN);
    EXPECT_EQ(TextManager::getSubtitle("vo_de").text, "Hallo");
    EXPECT_FALSE(TextManager::subtitleExists("vo_de", LANGUAGE_ENGLISH_NTSC));
}

TEST(TextManagerLanguages, NamesCodesAndFallbacks) {
    struct Column {
        char const* name;
        bool known;
        Language language;
    };
    // Names match whatever their case, and the Chinese ones with or without separators. A bare
    // French means the NTSC variant, while Spanish_PAL means Castilian Spanish.
    Column const columns[] = {
        {"text_string", true, LANGUAGE_ENGLISH_NTSC},     {"Dialogue", true, LANGUAGE_ENGLISH_NTSC},
        {"ENGLISH", true, LANGUAGE_ENGLISH_NTSC},         {"english_pal", true, LANGUAGE_ENGLISH_PAL},
        {"French", true, LANGUAGE_FRENCH_NTSC},           {"Spanish_PAL", true, LANGUAGE_CASTILIAN_SPANISH},
        {"Chinese - Simplified", true, LANGUAGE_CHINESE_SIMPLIFIED},
        {"chinesetraditional", true, LANGUAGE_CHINESE_TRADITIONAL},
        {"BrazilianPortuguese", true, LANGUAGE_PORTUGUESE_BRAZILIAN},
        {"swedish", false, LANGUAGE_UNKNOWN},             {"", false, LANGUAGE_UNKNOWN},
    };
    for (Column const& c : columns) {
        SCOPED_TRACE(c.name);
        // Starts as German, which no row expects, so a call that left the output untouched would
        // fail. An unknown name must write LANGUAGE_UNKNOWN as well as return false.
        Language language = LANGUAGE_GERMAN;
        EXPECT_EQ(TextManager::stringToLanguage(c.name, language), c.known);
        EXPECT_EQ(language, c.language);
    }

    // These spellings are not always the enumerator's: Castilian has no separator and Chinese has
    // a spaced hyphen.
    EXPECT_EQ(TextManager::languageToString(LANGUAGE_ENGLISH_NTSC), "ENGLISH_NTSC");
    EXPECT_EQ(TextManager::languageToString(LANGUAGE_CASTILIAN_SPANISH), "CASTILIANSPANISH");
    EXPECT_EQ(TextManager::languageToString(LANGUAGE_CHINESE_TRADITIONAL), "CHINESE - TRADITIONAL");
    EXPECT_EQ(TextManager::languageToString(LANGUAGE_UNKNOWN), "UNKNOWN LANGUAGE");
    // Numbers without a name, negative ones included, must get the fallback text.
    EXPECT_EQ(TextManager::languageToString(static_cast<Language>(40)), "UNKNOWN LANGUAGE");
    EXPECT_EQ(TextManager::languageToString(static_cast<Language>(-1)), "UNKNOWN LANGUAGE");

    struct Device {
        char const* code;
        Language language;
    };
    // Case does not matter here either. Plain "es" and "ES-SP" lead to different languages, and an
    // unsupported or empty code falls back to English with no sign of failure.
    Device const devices[] = {{"ES-SP", LANGUAGE_CASTILIAN_SPANISH}, {"es", LANGUAGE_SPANISH_NTSC},
                              {"zh-Hans", LANGUAGE_CHINESE_SIMPLIFIED}, {"PT", LANGUAGE_PORTUGUESE_BRAZILIAN},
                              {"sv", LANGUAGE_ENGLISH_NTSC},         {"", LANGUAGE_ENGLISH_NTSC}};
    for (Device const& d : devices) EXPECT_EQ(TextManager::CountryInfoToLanguage(d.code), d.language) << d.code;

    struct Iso {
        Language language;
        char const* code;
        char const* languageCountry;
    };
    // The fallback for unknown values is en-US with a hyphen, while the listed languages use an
    // underscore, so the two forms do not compare equal.
    Iso const isos[] = {{LANGUAGE_ENGLISH_NTSC, "en", "en_US"},      {LANGUAGE_AMERICAN, "en", "en_US"},
                        {LANGUAGE_CASTILIAN_SPANISH, "es-sp", "es_ES"}, {LANGUAGE_CHINESE_SIMPLIFIED, "zh-Hans", "zh_CN"},
                        {LANGUAGE_PORTUGUESE_BRAZILIAN, "pt", "pt_BR"}, {LANGUAGE_UNKNOWN, "en", "en-US"},
                        {static_cast<Language>(99), "en", "en-US"}};
    for (Iso const& i : isos) {
        EXPECT_EQ(TextManager::getISOCodeForLanguage(i.language), i.code);
        EXPECT_EQ(TextManager::getISOLanguageCountryCodeForLanguage(i.language), i.languageCountry);
    }
    // There is no fixture here to reset the static language, so it is put back by hand for the
    // tests that follow.
    Language const saved = TextManager::mCurrentLanguage;
    TextManager::mCurrentLanguage = LANGUAGE_KOREAN;
    EXPECT_EQ(TextManager::getISOCodeForCurrentLanguage(), "ko");
    EXPECT_EQ(TextManager::getISOLanguageCountryCodeForCurrentLanguage(), "ko_KR");
    TextManager::mCurrentLanguage = saved;
}

// Our sample tables: every id has a text in every language column, and the
// subtitles cover the voice lines of the sound list.
TEST(TextManagerContent, SampleTablesAreComplete) {
    // Without a fixture, leftovers of earlier tests are cleared here; they would otherwise be
    // counted among the sample tables' languages and ids.
    TextManager::resetForTests();
    FileManager::resetForTests();
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 1);
    int const saved = Logger::mMinimalSeverityToLog;
    Logger::mMinimalSeverityToLog = Logger::SV_INFO;
    std::vector<Language> all;
    TextManager::loadScriptFromTSV("/Tarrow/Data/Strings.tsv", all);
    TextManager::loadSubtitlesFromTSV("/Tarrow/Data/Subtitles.tsv", all);
    Logger::mMinimalSeverityToLog = saved;

    // Stops here if the files did not load, since the loops below would have little or nothing to
    // check.
    ASSERT_GE(TextManager::mDictionary.size(), 2u);
    // A misspelt language column would be stored under LANGUAGE_UNKNOWN.
    EXPECT_EQ(TextManager::mDictionary.count(LANGUAGE_UNKNOWN), 0u);
    auto const& english = TextManager::mDictionary[LANGUAGE_ENGLISH_NTSC];
    EXPECT_EQ(TextManager::getString("ACHIEVEMENT_UNLOCKED_PREFIX", LANGUAGE_ENGLISH_NTSC), "Achievement unlocked:");
    for (auto const& table : TextManager::mDictionary) {
        // The same number of ids, together with every English id being found below, means that
        // each language has exactly the English ids.
        EXPECT_EQ(table.second.size(), english.size()) << TextManager::languageToString(table.first);
        for (auto const& entry : english) {
            std::string const text = TextManager::getString(entry.first, table.first);
            EXPECT_FALSE(text.empty()) << entry.first;
            // getString reports an absent id only through this marker, and the returned text is
            // not empty then, so the check above would miss it.
            EXPECT_EQ(text.find("*S*"), std::string::npos) << entry.first;
        }
    }
    for (char const* voice : {"vo_hello", "vo_goodbye"}) {
        for (auto const& table : TextManager::mDictionary) {
            EXPECT_TRUE(TextManager::subtitleExists(voice, table.first)) << voice;
            // An empty speaker means a blank character cell, or a character column placed after
            // the languages.
            EXPECT_FALSE(TextManager::getSubtitle(voice, table.first).character.empty());
        }
    }
    TextManager::resetForTests();
    FileManager::resetForTests();
}

}  // namespace
