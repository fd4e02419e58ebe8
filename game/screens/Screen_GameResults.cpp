// Screen_Game: the level's counters and result rows, the achievements a win
// may earn, and the property list the results popup opens with.
//
// Every statement is bound: the level's file, the pack, level and collectible
// names are values, never SQL text.
#include "game/screens/Screen_Game.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/LevelOutcome.h"
#include "game/screens/ScreenSettings.h"
#include "game/world/World.h"

#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Utilities/StringHelper.h"

namespace Tarrow {

namespace {

using Ostra::DatabaseManager;
using Ostra::SqlArgs;

int const kKey = DB::kSaveDatabaseKey;
char const* const kBonusPack = "LP_BONUS";

void report(std::string const& id) { Ostra::AchievementManager::getInstancePtr()->reportAchievement(id, 100.0f, true); }

int goalOverflow(World* world) { return world && world->mGameState ? world->mGameState->getGoalOverflow() : 0; }

}  // namespace

void Screen_Game::_updateDatabase(bool finished)
{
    namespace L = DB::LevelInfo;
    mIsNewBestScore = false;
    if (mLevelPath.empty()) {
        return;
    }
    std::string const level = DB::equalsArg(L::Filename);
    SqlArgs const file{Ostra::StringHelper::removeExtension(mLevelPath)};

    DatabaseManager::updateEntryViaAddition(kKey, L::TABLE, L::TimesPlayed, mLoadCount, level, file);
    DatabaseManager::updateEntryViaAddition(kKey, L::TABLE, L::TimesFinished, mFinishCount, level, file);
    DatabaseManager::updateEntryViaAddition(kKey, L::TABLE, L::PlayTime, static_cast<int>(mPlayTime), level, file);
    DatabaseManager::updateEntryViaAddition(kKey, L::TABLE, L::TimesRetried, mRetryCount, level, file);

    if (finished) {
        DatabaseManager::updateEntryWithLargestValue(kKey, L::TABLE, L::Stars, mStarsShown, level, file);
        mParTime = LevelOutcome::parTime(mLevelPath);
        std::vector<int> const scores =
            GameSettings::calculateScores(static_cast<int>(mPlayTime), mParTime, mStarsShown, goalOverflow(mWorld));
        int const total = scores.size() > 3 ? scores[3] : 0;
        mIsNewBestScore = DatabaseManager::updateEntryWithLargestValue(kKey, L::TABLE, L::BestScore, total, level, file);
        // The run's record of the level reports the figures written here.
        LevelOutcome::resultsShown(mLevelPath, mStarsShown, total);
        // A level can hide more than one find: each one dug out in the won
        // attempt is kept, not only the one the popup names.
        namespace C = DB::CollectibleInfo;
        for (std::string const& name : mCollectiblesFound) {
            DatabaseManager::updateEntry(kKey, C::TABLE, std::string(C::Unlocked) + " = 1", DB::equalsArg(C::BaseName),
                                         SqlArgs{name});
        }
        std::string const latest = latestFind();
        if (!latest.empty()) {
            DatabaseManager::updateEntry(kKey, L::TABLE, DB::equalsArg(L::CollectibleFound), level,
                                         SqlArgs{latest, file.front()});
        }
    }
    mLoadCount = 0;
    mFinishCount = 0;
    mPlayTime = 0.0f;
    mRetryCount = 0;
}

void Screen_Game::_pushLevelResultsScreen()
{
    if (voice.stopVoices) {
        voice.stopVoices();
    }
    mFinishCount += 1;
    float const playTime = mPlayTime;
    _updateDatabase(true);
    GameSettings::unlockNextLevel();
    int const overflow = goalOverflow(mWorld);
    std::vector<int> scores = GameSettings::calculateScores(static_cast<int>(playTime), mParTime, mStarsShown, overflow);
    scores.resize(4, 0);

    Ostra::PropertyList list;
    list.setValueForKey("ScoreTime", Ostra::Property(scores[0]));
    list.setValueForKey("ScoreStars", Ostra::Property(scores[1]));
    list.setValueForKey("ScoreOverflow", Ostra::Property(scores[2]));
    list.setValueForKey("Stars", Ostra::Property(mStarsShown));
    list.setValueForKey("BonusTime", Ostra::Property(static_cast<int>(static_cast<float>(mParTime) - playTime)));
    list.setValueForKey("IsHighScore", Ostra::Property(mIsNewBestScore ? 1 : 0));
    bool const bonus = mWorld && mWorld->mBonusLevel;
    list.setValueForKey("IsBonus", Ostra::Property(bonus ? 1 : 0));
    list.setValueForKey("IsSecret", Ostra::Property(GameSettings::currentLevelIsSecret ? 1 : 0));
    list.setValueForKey("LocationTag", Ostra::Property(mWorld ? mWorld->getWorldlocationTag() : std::string()));
    if (GameSettings::currentLevelIsSecret || bonus) {
        list.setValueForKey("AttemptPackUnlock", Ostra::Property(0));
    }
    std::string const latest = latestFind();
    if (!latest.empty()) {
        list.setValueForKey("CollectibleID", Ostra::Property(latest));
        Ostra::Property const name(latest);
        _sendAnalyticsGameAction("success", "collectible", true, &name);
    }
    list.setValueForKey("TarrowHeadUp", Ostra::Property(mHeadUp ? 1 : 0));
    Ostra::Property const stars(scores[1]);
    Ostra::Property const time(scores[0]);
    Ostra::Property const over(scores[2]);
    _sendAnalyticsGameAction("success", "score_stars", true, &stars);
    _sendAnalyticsGameAction("success", "score_time", true, &time);
    _sendAnalyticsGameAction("success", "score_overflow", true, &over);

    if (mCameFromEditor) {
        if (Ostra::Widget_Label* title = _label(kTitleLabel)) {
            title->setBGColor(Ostra::Color::White);
            title->setTextColor(Ostra::Color::White);
            title->setVisible(true);
            title->setText("LEVEL WON! (" + std::to_string(overflow + 20) + "/20)");
        }
    } else {
        _checkProgressAchievements();
        _checkOneTimeAchievements(0.0f);
        if (mWorld) {
            mWorld->checkOneTimeAchievements();
        }
        ScreenSettings::goLevelResults(list);
    }
    mEndTimer = 0.0f;
    mFrozen = true;
}

void Screen_Game::_checkProgressAchievements()
{
    namespace L = DB::LevelInfo;
    std::string const pack = GameSettings::currentLevelPackName;
    Ostra::DatabaseIterator rows(kKey, DB::columnList({L::TimesFinished, L::Stars}), L::TABLE,
                                 DB::equalsArg(L::PackName), "", SqlArgs{pack});
    int count = 0;
    int finished = 0;
    int stars = 0;
    while (rows.next()) {
        ++count;
        finished += rows.getIntAtIndex(0) > 0 ? 1 : 0;
        stars += rows.getIntAtIndex(1);
    }
    // A pack without rows has nothing finished.
    if (pack.empty() || pack != GameSettings::firstPackName() || count == 0) {
        return;
    }
    if (finished == count) {
        report("ACH_" + pack);
    }
    if (stars >= 3 * count) {
        report("ACH_TRIGOBLIN_" + pack);
    }
}

void Screen_Game::_checkOneTimeAchievements(float)
{
    namespace L = DB::LevelInfo;
    namespace C = DB::CollectibleInfo;
    if (DatabaseManager::numResults(kKey, C::ID, C::TABLE, std::string(C::Unlocked) + " = 1") == 1) {
        report("ACH_FIRST_FILE");
    }
    int played = 0;
    Ostra::DatabaseIterator times(kKey, L::TimesPlayed, L::TABLE, DB::equalsArg(L::Name), "",
                                  SqlArgs{GameSettings::currentLevelName});
    if (times.next()) {
        played = times.getIntAtIndex(0);
    }
    if (mRetryPresses >= TC::RETRY_ACHIEVEMENT_PRESSED_COUNT || played >= TC::RETRY_ACHIEVEMENT_PRESSED_COUNT) {
        report("ACH_PERSISTENCE");
    }
    Ostra::DatabaseIterator bonus(kKey, L::Unlocked, L::TABLE, DB::equalsArg(L::PackName), "", SqlArgs{kBonusPack});
    while (bonus.next()) {
        if (bonus.getIntAtIndex(0) > 0) {
            report("ACH_ONE_BONUS");
            break;
        }
    }
    mRetryPresses = 0;
}

}  // namespace Tarrow
