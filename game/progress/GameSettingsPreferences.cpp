// The settings half of Tarrow::GameSettings: the settings and player-event
// rows, the supported languages and the remembered language.
#include "game/progress/GameSettings.h"

#include "game/progress/SaveDatabaseNames.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/Message.h"

namespace Tarrow {
namespace GameSettings {

// Passed on to the new sound manager by reinitializeSoundManager before its init, so it has to be
// set before that call.
std::string ContentBasePath;
std::string UserStoreBasePath;
// The audio flags start as on, which is also what reinitializeSoundManager gives them when the
// Settings table has no row for them.
bool soundOn = true;
bool musicOn = true;
bool voiceOn = true;
bool subtitlesOn = true;
std::string promotionSuffix;

// The order matters: nextLanguage steps through the languages as they stand here.
// languageIsSupported accepts nothing outside this list, so Czech and Polish are refused although
// fontFilesFor has fonts for them.
Ostra::Language const mLanguageList[mLanguageCount] = {
    Ostra::LANGUAGE_ENGLISH_NTSC,
    Ostra::LANGUAGE_FRENCH_NTSC,
    Ostra::LANGUAGE_ITALIAN,
    Ostra::LANGUAGE_GERMAN,
    Ostra::LANGUAGE_DUTCH,
    Ostra::LANGUAGE_SPANISH_NTSC,
    Ostra::LANGUAGE_CASTILIAN_SPANISH,
    Ostra::LANGUAGE_JAPANESE,
    Ostra::LANGUAGE_CHINESE_SIMPLIFIED,
    Ostra::LANGUAGE_CHINESE_TRADITIONAL,
    Ostra::LANGUAGE_RUSSIAN,
    Ostra::LANGUAGE_KOREAN,
    Ostra::LANGUAGE_PORTUGUESE_BRAZILIAN,
};

namespace {

using Ostra::DatabaseIterator;
using Ostra::DatabaseManager;
using Ostra::SqlArgs;

int const kKey = DB::kSaveDatabaseKey;
Ostra::MessageCategory const kGameMessages = 16;
int const kLanguageChangedMessage = 69;

// The integer in `column` of the first row whose `keyColumn` is `key`; `fallback` without one.
int readInt(char const* table, char const* column, char const* keyColumn, char const* key, int fallback)
{
    DatabaseIterator row(kKey, column, table, DB::equalsArg(keyColumn), "", SqlArgs{key});
    return row.next() ? row.getIntAtIndex(0) : fallback;
}

// Runs the UPDATE; when it ran but matched no row, runs `insert` so that the
// value is kept by a save database that lacks the row.
void updateOrInsert(char const* table, std::string const& set, std::string const& where, SqlArgs const& updateArgs,
                    std::string const& insert, SqlArgs const& insertArgs)
{
    // A failed UPDATE ends here, because its change count would not tell whether the row is
    // missing, and an INSERT could then add a second row for the same name.
    if (!DatabaseManager::updateEntry(kKey, table, set, where, updateArgs)) {
        return;
    }
    if (DatabaseManager::lastChangeCount(kKey) == 0) {
        DatabaseManager::queryDatabase(kKey, insert, insertArgs);
    }
}

// The two argument lists differ in order because each follows its own statement: the UPDATE names
// the value in SET before the name in WHERE, while the INSERT lists the name first.
void writeSetting(char const* name, int value)
{
    namespace S = DB::Settings;
    updateOrInsert(S::TABLE, DB::equalsArg(S::Value), DB::equalsArg(S::Name), SqlArgs{value, name},
                   std::string("INSERT INTO ") + S::TABLE + " (" + DB::columnList({S::Name, S::Value}) +
                       ") VALUES (?, ?)",
                   SqlArgs{name, value});
}

// Writes an event's value (and its text when `text` is given).
void writePlayerEvent(char const* name, int value, std::string const* text)
{
    namespace P = DB::PlayerData;
    // Without `text` the UPDATE leaves the stored string as it is; only a newly inserted row gets
    // an empty one.
    std::string set = DB::equalsArg(P::EventValue);
    SqlArgs updateArgs{value};
    if (text) {
        set += ", " + DB::equalsArg(P::EventStringValue);
        updateArgs.push_back(*text);
    }
    // The name goes last because its placeholder stands in the WHERE clause, after those of the
    // SET clause.
    updateArgs.push_back(name);
    // ID only orders the rows: a new event goes after the others.
    std::string const insert = std::string("INSERT INTO ") + P::TABLE + " (" +
                               DB::columnList({P::ID, P::EventName, P::EventValue, P::EventStringValue}) +
                               ") VALUES ((SELECT IFNULL(MAX(" + P::ID + "), 0) + 1 FROM " + P::TABLE +
                               "), ?, ?, ?)";
    // With 7 as the highest ID the new row gets 8; in an empty table MAX gives NULL, IFNULL makes
    // it 0 and the first row gets 1.
    updateOrInsert(P::TABLE, set, DB::equalsArg(P::EventName), updateArgs, insert,
                   SqlArgs{name, value, text ? *text : std::string()});
}

// The language is kept as its name in the event's string column; the integer column is unused here
// and set to 0.
void writeLanguage(Ostra::Language language)
{
    std::string const name = Ostra::TextManager::languageToString(language);
    writePlayerEvent(DB::PlayerData::PreferredLanguage, 0, &name);
}

// Call it after TextManager::mCurrentLanguage has been set, so that a listener reading the
// language gets the new one.
void announceLanguageChange()
{
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kLanguageChangedMessage));
}

}  // namespace

// A save database without the row reads as off.
bool getCloudSyncSetting()
{
    namespace S = DB::Settings;
    return readInt(S::TABLE, S::Value, S::Name, S::CloudSync, 0) != 0;
}

void setCloudSyncSetting(bool on)
{
    writeSetting(DB::Settings::CloudSync, on ? 1 : 0);
}

bool hasPromptedForCloudSync()
{
    namespace P = DB::PlayerData;
    return readInt(P::TABLE, P::EventValue, P::EventName, P::CloudSyncPrompted, 0) != 0;
}

void setPromptedForCloudSync(bool prompted)
{
    writePlayerEvent(DB::PlayerData::CloudSyncPrompted, prompted ? 1 : 0, nullptr);
}

// Gives -1 when no row exists, so a choice never stored can be told from a stored 0. The setter
// writes its value unchanged, not reduced to 0 or 1 as the cloud sync setting is.
int getAllowFacebookPublishing()
{
    namespace S = DB::Settings;
    return readInt(S::TABLE, S::Value, S::Name, S::AllowFacebookPublishing, -1);
}

void setAllowFacebookPublishing(int value)
{
    writeSetting(DB::Settings::AllowFacebookPublishing, value);
}

// The argument is only compared, not changed, despite the non-const reference.
bool languageIsSupported(Ostra::Language& language)
{
    for (Ostra::Language const supported : mLanguageList) {
        if (supported == language) {
            return true;
        }
    }
    return false;
}

// Does not consult languageIsSupported: a caller that needs a listed language must check first.
void setCurrentLanguage(Ostra::Language language)
{
    Ostra::TextManager::mCurrentLanguage = language;
    announceLanguageChange();
    writeLanguage(language);
}

void nextLanguage()
{
    // Stays 0 when the current language is not in the list, so stepping on from an unlisted
    // language leads to the first entry.
    int next = 0;
    for (int i = 0; i < mLanguageCount; ++i) {
        if (mLanguageList[i] == Ostra::TextManager::mCurrentLanguage) {
            // The remainder wraps the last entry round to index 0, so Portuguese is followed by
            // English.
            next = (i + 1) % mLanguageCount;
            break;
        }
    }
    Ostra::Language const language = mLanguageList[next];
    Ostra::Logger::printf("GameSettings", Ostra::Logger::SV_DEBUG, "Country Code:%s\n",
                          Ostra::TextManager::getISOCodeForLanguage(language).c_str());
    Ostra::TextManager::mCurrentLanguage = language;
    announceLanguageChange();
    setLanguageInDB();
}

// Stores the language already in use without announcing it; nextLanguage sends the message itself
// before calling this.
void setLanguageInDB()
{
    writeLanguage(Ostra::TextManager::mCurrentLanguage);
}

// With the suffix "x", "logo" becomes "logo_x"; without a suffix the name comes back unchanged.
std::string appendPromotion(std::string name)
{
    if (promotionSuffix.empty()) {
        return name;
    }
    return name + "_" + promotionSuffix;
}

// Resets variables in memory only: rows in the save database and TextManager::mCurrentLanguage
// keep their values.
void resetForTests()
{
    currentLevelName.clear();
    currentLevelIndex = 0;
    currentLevelPackName.clear();
    currentLevelPackIndex = -1;
    currentLevelPackFacebookName.clear();
    currentStoryline = TC::ST_MAIN;
    currentLevelIsBonus = false;
    currentLevelIsSecret = false;

    mLevelList.clear();
    systemLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
    didExplode = false;
    isTakingScreenShot = false;
    CurrentDeviceOrientation = 2;
    AllowDeviceRotation = true;
    TargetFramerate = 1;

    // These repeat the initial values given where the variables are defined, so a default changed
    // there has to be changed here as well.
    ContentBasePath.clear();
    UserStoreBasePath.clear();
    soundOn = true;
    musicOn = true;
    voiceOn = true;
    subtitlesOn = true;
    promotionSuffix.clear();
}

}  // namespace GameSettings
}  // namespace Tarrow
