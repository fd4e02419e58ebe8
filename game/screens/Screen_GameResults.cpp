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
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarrow {

namespace {

using Ostra::DatabaseManager;
using Ostra::SqlArgs;

int const kKey = DB::kSaveDatabaseKey;
char const* const kBonusPack = "LP_BONUS";

void report(std::string const& id) { Ostra::AchievementManager::getInstancePtr()->reportAchievement(id, 100.0f, true); }

int goalOverflow(World* world) { return world && world->mGameState ? world->mGameState->getGoalOverflow() : 0; }

// What one attempt writes, held by value: when the save is held by another
// process the writes are kept and run again later, after this screen and the
// current level may have moved on.
struct AttemptRecord {
    std::string file;  // LevelInfo.Filename
    bool rowExpected = false;  // the level's row was there when it loaded
    int loads = 0;
    int finishes = 0;
    int playTime = 0;
    int retries = 0;
    bool won = false;
    int stars = 0;
    int total = 0;
    std::vector<std::string> finds;
    std::string latestFind;
    GameSettings::LevelPlace place;
};

// Writes one attempt. `newBest` (may be null) learns whether the score beat
// the stored one, `hadRow` whether the level has a row to write to.
void writeAttempt(AttemptRecord const& record, bool* newBest, bool* hadRow)
{
    namespace L = DB::LevelInfo;
    std::string const level = DB::equalsArg(L::Filename);
    SqlArgs const file{record.file};

    // Every write below goes to the level's row and does nothing without it.
    // A level that never had one (in no pack) has nothing to save; one whose
    // row went while it was played would otherwise be stored as nothing.
    bool const found = DatabaseManager::numResults(kKey, L::ID, L::TABLE, level, file) > 0;
    if (hadRow) {
        *hadRow = found;
    }
    if (!found && record.rowExpected) {
        DatabaseManager::failTransaction(kKey, "the save has no " + std::string(L::TABLE) + " row for " + record.file);
        return;
    }

    // A write to the row that ran yet changed nothing (a trigger ignored it)
    // stored nothing: the attempt is refused as a failing write is.
    auto kept = [&record](bool wrote, char const* column) {
        if (wrote && DatabaseManager::lastChangeCount(kKey) == 0) {
            DatabaseManager::failTransaction(kKey, "the save kept no change of " + std::string(L::TABLE) + "." +
                                                       column + " for " + record.file);
            return false;
        }
        return true;
    };
    for (auto const& counter : {std::make_pair(L::TimesPlayed, record.loads),
                                std::make_pair(L::TimesFinished, record.finishes),
                                std::make_pair(L::PlayTime, record.playTime),
                                std::make_pair(L::TimesRetried, record.retries)}) {
        if (!kept(DatabaseManager::updateEntryViaAddition(kKey, L::TABLE, counter.first, counter.second, level, file),
                  counter.first)) {
            return;
        }
    }
    if (!record.won) {
        return;
    }
    if (!kept(DatabaseManager::updateEntryWithLargestValue(kKey, L::TABLE, L::Stars, record.stars, level, file),
              L::Stars)) {
        return;
    }
    bool const best = DatabaseManager::updateEntryWithLargestValue(kKey, L::TABLE, L::BestScore, record.total, level, file);
    if (!kept(best, L::BestScore)) {
        return;
    }
    if (newBest) {
        *newBest = best;
    }
    // A level can hide more than one find: each one dug out in the won
    // attempt is kept, not only the one the popup names.
    namespace C = DB::CollectibleInfo;
    for (std::string const& name : record.finds) {
        DatabaseManager::updateEntry(kKey, C::TABLE, std::string(C::Unlocked) + " = 1", DB::equalsArg(C::BaseName),
                                     SqlArgs{name});
    }
    if (!record.latestFind.empty()) {
        DatabaseManager::updateEntry(kKey, L::TABLE, DB::equalsArg(L::CollectibleFound), level,
                                     SqlArgs{record.latestFind, record.file});
    }
    GameSettings::unlockNextLevel(record.place);
}

}  // namespace

void Screen_Game::_updateDatabase(bool finished)
{
    mIsNewBestScore = false;
    if (mLevelPath.empty()) {
        return;
    }
    AttemptRecord record;
    record.file = Ostra::StringHelper::removeExtension(mLevelPath);
    record.rowExpected = mLevelHadRow;
    record.loads = mLoadCount;
    record.finishes = mFinishCount;
    record.playTime = static_cast<int>(mPlayTime);
    record.retries = mRetryCount;
    record.won = finished;
    if (finished) {
        record.stars = mStarsShown;
        mParTime = LevelOutcome::parTime(mLevelPath);
        std::vector<int> const scores =
            GameSettings::calculateScores(static_cast<int>(mPlayTime), mParTime, mStarsShown, goalOverflow(mWorld));
        record.total = scores.size() > 3 ? scores[3] : 0;
        record.finds = mCollectiblesFound;
        record.latestFind = latestFind();
        record.place = GameSettings::currentLevelPlace();
    }

    // The attempt's counters, stars, score, finds and the next level's unlock
    // are one transaction: a program killed half way leaves all of it or
    // none. A save held by another process keeps the writes for later (the
    // player is told by the save watch); the popup then shows no best score,
    // since the stored one could not be compared.
    // A result the save refuses (a trigger or constraint, a missing table,
    // column or row) stores nothing and is told to the player by the save
    // watch; it is not kept, since it would be refused again.
    std::shared_ptr<bool> const newBest = std::make_shared<bool>(false);
    std::shared_ptr<bool> const hadRow = std::make_shared<bool>(false);
    DatabaseManager::WriteOutcome const outcome = DatabaseManager::runTransaction(
        kKey, [record, newBest, hadRow] { writeAttempt(record, newBest.get(), hadRow.get()); });
    mIsNewBestScore = outcome == DatabaseManager::WriteOutcome::Written && *newBest;
    if (finished) {
        // The run's record of the level reports the figures of this result.
        LevelOutcome::resultsShown(mLevelPath, mStarsShown, record.total);
        Ostra::Logger::printf("Tarrow", Ostra::Logger::SV_INFO, "results shown: %s won, stars %d, score %d, %s\n",
                              record.file.c_str(), mStarsShown, record.total,
                              outcome == DatabaseManager::WriteOutcome::Pending ? "waiting for the save"
                              : outcome != DatabaseManager::WriteOutcome::Written ? "not saved"
                              : *hadRow                                           ? "saved"
                                                                                  : "nothing to save (no row)");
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
    // The win's result and the next level's unlock, written as one.
    _updateDatabase(true);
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
    if (pack.empty() || pack != GameSettings::kFirstPackName || count == 0) {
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
