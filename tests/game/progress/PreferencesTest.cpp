// Settings rows, player events and the remembered language, over a save
// database made from the seed script.
#include "SaveDatabaseFixture.h"

#include "Ostra/Utilities/Logger.h"

using namespace ProgressTest;
namespace GS = Tarrow::GameSettings;

namespace {

// The tests change settings through GameSettings and check the rows with SQL of their own, so a
// setter and getter that agreed only with each other would not pass.
class PreferencesTest : public SaveDatabaseTest {
protected:
    void SetUp() override
    {
        // The base class comes first, because seeding needs the content path it adds.
        SaveDatabaseTest::SetUp();
        openSeededDatabase();
    }

    static std::string setting(std::string const& name)
    {
        return value("SELECT Value FROM Settings WHERE Name = '" + name + "'");
    }

    static std::string preferredLanguage()
    {
        // Number and text are joined by a blank, so a stored German reads "0 GERMAN".
        return value("SELECT EventValue || ' ' || EventStringValue FROM PlayerData WHERE EventName = "
                     "'PreferredLanguage'");
    }
};

TEST_F(PreferencesTest, SettingsReadBackWhatWasWritten)
{
    // The seed's values: cloud off, never asked about publishing.
    EXPECT_FALSE(GS::getCloudSyncSetting());
    EXPECT_FALSE(GS::hasPromptedForCloudSync());
    // This setting has three states: -1 until the player has answered, then 0 or 1.
    EXPECT_EQ(GS::getAllowFacebookPublishing(), -1);

    GS::setCloudSyncSetting(true);
    GS::setPromptedForCloudSync(true);
    GS::setAllowFacebookPublishing(1);
    EXPECT_TRUE(GS::getCloudSyncSetting());
    EXPECT_TRUE(GS::hasPromptedForCloudSync());
    EXPECT_EQ(GS::getAllowFacebookPublishing(), 1);
    // Stored as the integers' text, as the rest of the program reads them.
    EXPECT_EQ(setting("CloudSync"), "1");
    EXPECT_EQ(setting("AllowFacebookPublishing"), "1");

    GS::setCloudSyncSetting(false);
    GS::setPromptedForCloudSync(false);
    GS::setAllowFacebookPublishing(0);
    EXPECT_FALSE(GS::getCloudSyncSetting());
    EXPECT_FALSE(GS::hasPromptedForCloudSync());
    // A refusal must read back as 0 and not as -1, or the player would count as never asked.
    EXPECT_EQ(GS::getAllowFacebookPublishing(), 0);
}

TEST_F(PreferencesTest, AChoiceIsKeptByADatabaseThatLacksItsRow)
{
    // Only some rows are removed; the tables stay. The getters must then give the same answers as
    // the seed, and the setters must add the rows they need.
    exec("DELETE FROM Settings WHERE Name IN ('CloudSync', 'AllowFacebookPublishing');"
         "DELETE FROM PlayerData WHERE EventName IN ('CloudSyncPrompted', 'PreferredLanguage')");
    EXPECT_FALSE(GS::getCloudSyncSetting());
    EXPECT_FALSE(GS::hasPromptedForCloudSync());
    EXPECT_EQ(GS::getAllowFacebookPublishing(), -1);

    GS::setCloudSyncSetting(true);
    GS::setAllowFacebookPublishing(0);
    GS::setPromptedForCloudSync(true);
    GS::setCurrentLanguage(Ostra::LANGUAGE_GERMAN);
    EXPECT_TRUE(GS::getCloudSyncSetting());
    EXPECT_EQ(GS::getAllowFacebookPublishing(), 0);
    EXPECT_TRUE(GS::hasPromptedForCloudSync());
    EXPECT_EQ(preferredLanguage(), "0 GERMAN");

    // Written again, the rows are updated, not added twice.
    GS::setAllowFacebookPublishing(1);
    GS::setPromptedForCloudSync(false);
    // The first write had to insert and the second had to find that row. An insert both times
    // would give 2 here.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Settings WHERE Name = 'AllowFacebookPublishing'"), "1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM PlayerData WHERE EventName = 'CloudSyncPrompted'"), "1");
    EXPECT_EQ(GS::getAllowFacebookPublishing(), 1);
    // A new event is ordered after the seed's seven.
    EXPECT_EQ(value("SELECT MIN(ID) > 7 FROM PlayerData WHERE EventName IN ('CloudSyncPrompted', "
                    "'PreferredLanguage')"),
              "1");
}

TEST_F(PreferencesTest, WithoutTheSaveDatabaseSettingsAreDefaultsAndWritesAreHarmless)
{
    // With the database closed, each setter below has nowhere to write.
    Ostra::DatabaseManager::closeAllDatabases();
    GS::setCloudSyncSetting(true);
    GS::setPromptedForCloudSync(true);
    GS::setAllowFacebookPublishing(1);
    GS::setLanguageInDB();
    // The defaults come back in spite of the writes above, so the choices were not kept in memory
    // either.
    EXPECT_FALSE(GS::getCloudSyncSetting());
    EXPECT_FALSE(GS::hasPromptedForCloudSync());
    EXPECT_EQ(GS::getAllowFacebookPublishing(), -1);
}

// This needs no fixture, since whether a language is supported does not depend on the save
// database.
TEST(LanguageListTest, SupportedLanguagesAreTheThirteenOfTheMenu)
{
    struct Case {
        Ostra::Language language;
        bool supported;
    } const cases[] = {
        {Ostra::LANGUAGE_ENGLISH_NTSC, true},        {Ostra::LANGUAGE_FRENCH_NTSC, true},
        {Ostra::LANGUAGE_DUTCH, true},               {Ostra::LANGUAGE_PORTUGUESE_BRAZILIAN, true},
        {Ostra::LANGUAGE_KOREAN, true},              {Ostra::LANGUAGE_ENGLISH_PAL, false},
        {Ostra::LANGUAGE_FRENCH_PAL, false},         {Ostra::LANGUAGE_AMERICAN, false},
        {Ostra::LANGUAGE_CZECH, false},              {Ostra::LANGUAGE_POLISH, false},
        {Ostra::LANGUAGE_UNKNOWN, false},
    };
    for (Case const& c : cases) {
        // The cases are const, so the call gets a copy that can be modified.
        Ostra::Language language = c.language;
        EXPECT_EQ(GS::languageIsSupported(language), c.supported) << language;
    }
}

TEST_F(PreferencesTest, NextLanguageStepsThroughTheMenuOrderAndIsRemembered)
{
    struct Case {
        Ostra::Language from;
        Ostra::Language to;
        std::string stored;
    } const cases[] = {
        {Ostra::LANGUAGE_ENGLISH_NTSC, Ostra::LANGUAGE_FRENCH_NTSC, "FRENCH_NTSC"},
        {Ostra::LANGUAGE_GERMAN, Ostra::LANGUAGE_DUTCH, "DUTCH"},
        {Ostra::LANGUAGE_KOREAN, Ostra::LANGUAGE_PORTUGUESE_BRAZILIAN, "PORTUGUESE_BRAZILIAN"},
        // The last wraps to the first; a language outside the list continues with the first.
        {Ostra::LANGUAGE_PORTUGUESE_BRAZILIAN, Ostra::LANGUAGE_ENGLISH_NTSC, "ENGLISH_NTSC"},
        {Ostra::LANGUAGE_ENGLISH_PAL, Ostra::LANGUAGE_ENGLISH_NTSC, "ENGLISH_NTSC"},
    };
    // This fixture does not look after the log threshold, so the test restores it at the end. The
    // checks in between are all EXPECTs, which let a failing test still reach that line.
    int const minimalSeverity = Ostra::Logger::mMinimalSeverityToLog;
    // The printed country code is checked below, and debug level lets the line through.
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_DEBUG;
    for (Case const& c : cases) {
        // The starting language is set directly and before the log exists, so the log sees only
        // what nextLanguage sends.
        Ostra::TextManager::mCurrentLanguage = c.from;
        // A new log for each case keeps the messages of earlier steps out of the count.
        MessageLog log;
        std::string const printed = OstraTest::captureStderr([] { GS::nextLanguage(); });
        EXPECT_EQ(Ostra::TextManager::mCurrentLanguage, c.to) << c.from;
        // Exactly one message is expected; a second announcement would fail just as a missing one
        // would.
        EXPECT_EQ(log.ids, std::vector<int>{69}) << c.from;
        EXPECT_EQ(preferredLanguage(), "0 " + c.stored);
        EXPECT_NE(printed.find("Country Code:" + Ostra::TextManager::getISOCodeForLanguage(c.to)),
                  std::string::npos)
            << printed;
    }
    Ostra::Logger::mMinimalSeverityToLog = minimalSeverity;
}

TEST_F(PreferencesTest, SettingTheLanguageAnnouncesAndRemembersIt)
{
    // The 5 is there to be overwritten. Without it, the 0 expected below could simply be the
    // seed's value.
    exec("UPDATE PlayerData SET EventValue = 5 WHERE EventName = 'PreferredLanguage'");
    MessageLog log;
    GS::setCurrentLanguage(Ostra::LANGUAGE_JAPANESE);
    EXPECT_EQ(Ostra::TextManager::mCurrentLanguage, Ostra::LANGUAGE_JAPANESE);
    EXPECT_EQ(log.ids, std::vector<int>{69});
    EXPECT_EQ(preferredLanguage(), "0 JAPANESE");

    // Changing the variable directly announces nothing, so the log still holds the single message
    // from setCurrentLanguage.
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_RUSSIAN;
    GS::setLanguageInDB();
    EXPECT_EQ(preferredLanguage(), "0 RUSSIAN");
    EXPECT_EQ(log.ids.size(), 1u);  // remembering alone sends nothing
}

TEST(PromotionTest, PromotionSuffixIsAppendedOnlyWhileSet)
{
    // The suffix is global and this test has no fixture, so it is reset before the first check and
    // again at the end, where it would otherwise change names in later tests.
    GS::resetForTests();
    EXPECT_EQ(GS::appendPromotion("MainMenu"), "MainMenu");
    GS::promotionSuffix = "spring";
    // The suffix is joined with an underscore. While it is unset, the name comes back without one.
    EXPECT_EQ(GS::appendPromotion("MainMenu"), "MainMenu_spring");
    GS::resetForTests();
}

}  // namespace
