// Screen_DozevAzed: the end of an attempt. A loss is told once (event, the
// hero's reaction, the camera onto the hero) and the level starts again by
// itself 2.5 s later; a win plays its jingle and, some seconds later, the
// results step checks the level's achievements, writes its records and
// pushes the results popup (7) with what it computed.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "earlier_game/objects/KesselAlgaeHider.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "game/screens/LevelOutcome.h"

#include <algorithm>
#include <cmath>

namespace Kessel {

namespace {

constexpr int kKey = DB::kSaveDatabaseKey;
constexpr int kResultsJingleGroup = 121;
constexpr int kBonusFailSoundGroup = 11;

bool grumboStoryline() { return GameSettings::currentStoryline == KesselConstants::ST_GRUMBO; }
bool challengePlayed() { return GameSettings::currentLevelChallengeID >= 0; }

// The placeholders are filled in the order pack, level, as levelArgs gives them. In the updates
// below the new value comes before both, since its placeholder stands ahead of the condition.
std::string const kLevelCondition = "PackName = ? AND Name = ?";
Ostra::SqlArgs levelArgs() { return Ostra::SqlArgs{GameSettings::currentLevelPackName, GameSettings::currentLevelName}; }

// One integer of the current level's row; `fallback` without a row.
int levelValue(char const* column, int fallback)
{
    // A column name cannot be a bound argument, so it is joined into the text, and the callers
    // pass fixed names. They use a fallback of -1 to tell a missing row from a stored 0.
    Ostra::DatabaseIterator row(kKey, std::string("SELECT ") + column + " FROM LevelInfo WHERE " + kLevelCondition,
                                levelArgs());
    return row.next() ? row.getIntAtIndex(0) : fallback;
}

struct LossKind {
    int reason;
    char const* event;
    char const* animation;
    bool onlyBeforeWin;  // reasons 1 and 2 are not told after a win
};

// Each reason stands here once. One without an entry, such as 5, is not told as a loss:
// _detectLoss then clears the retry count and returns.
LossKind const kLosses[] = {
    {1, "Loss-NoWater", "LoseNoMoreFluid", true},
    {2, "Loss-Challenge", "LoseNoMoreFluid", true},
    {3, "Loss-Steam", "LoseSludge", false},
    {4, "Loss-Ruriz", "LoseWater", false},
    {6, "Loss-Contaminated", "LoseContaminatedWater", false},
    {7, "Loss-Sludge", "LoseSludge", false},
};

// Whether a spout fed by a fluid converter has let out a particle lately.
bool convertedSpoutEmitted(World const* world)
{
    if (!world) {
        return false;
    }
    for (InteractiveObject* object : world->mObjects) {
        // The object type has to be tested first, because static_cast does not check that the
        // object really is a Spout. Empty entries in the list are skipped.
        auto* spout = object && object->mObjectType == World::OK_SPOUT ? static_cast<Spout*>(object) : nullptr;
        if (spout && spout->mConverter && spout->mRecentParticles.getCount() > 0) {
            return true;
        }
    }
    return false;
}

// Whether the level lost a drop of water: the world's flag, set by a
// conversion into ooze, by water boiling on lava and by water leaving the level.
bool waterWasLost(World const* world)
{
    // Without a world the water counts as lost, so ACH_LASTDROP is not given.
    return !world || world->mWaterLost;
}

}  // namespace

void Screen_DozevAzed::_leaveFailedBonusLevel()
{
    // The level list (a secret level's is the main menu): the screens the
    // earlier game once led to from here are not served.
    mIsPaused = true;
    preloadLevel(true);
    // A failed bonus level goes back to its own pack's list, not on to the next pack.
    unsigned const target = GameSettings::currentLevelIsSecret ? SCREEN_MAIN_MENU : SCREEN_LEVEL_SELECT;
    MenuNavigation::replaceStack(target, SCREEN_MAIN_MENU, Ostra::PropertyList());
    // Left set, this flag would send a later _resultsStep into the title branch instead of the
    // popup.
    mBonusFailAnswered = false;
}

// Detection comes first, so that the flags are up to date when the end timer is compared with its
// limits, and the results step comes last, so that it can run in the very frame that sets
// mLevelEndHandled. The timer is shared by both outcomes: _detectWin advances it for a win, the
// branch on mLevelLost for a loss.
void Screen_DozevAzed::_updateLevelEnd(float dt)
{
    GameState* state = mWorld ? mWorld->mGameState : nullptr;
    if (!mIsPaused && !mReloadPending && mIsPlayable == 1 && state && state->isGameOver()) {
        _detectLoss();
    }
    // mLevelWon keeps _detectWin running until the results are due, even if the game state no
    // longer reports the win.
    bool const won = (state && state->isGameWon()) || mLevelWon;
    if (!mIsPaused && !mLevelEndHandled && !mTransition && mIsPlayable == 1 && won) {
        _detectWin(dt);
    }
    if (!mIsPaused && mLevelLost && mIsPlayable == 1) {
        mLevelEndTimer += dt;
    }

    float const resultsDelay = grumboStoryline() && !GameSettings::currentLevelIsBonus ? 3.25f : 4.25f;
    // A replay needs a loss without a win. If a win is under way as well, the timer runs on to
    // resultsDelay and the results are shown instead. The timer and the flag are cleared so that
    // the loss does not trigger a second replay.
    if (mLevelEndTimer > kLossReplayDelay && mLevelLost && !mLevelWon) {
        mLevelEndTimer = 0.0f;
        mLevelLost = false;
        replayLevel(true);
    } else if (mLevelEndTimer > resultsDelay) {
        // From here on mLevelEndHandled bars _detectWin and opens _resultsStep below, which runs
        // in this frame or, if mIsPlayable is not 1, as soon as it is.
        mLevelEndHandled = true;
        mLevelWon = false;
    } else if (mLevelEndTimer > 0.5f && !mLevelEndFocusDone) {
        mZoomSliderActive = false;
        _focusOnMudlin(true);
        mLevelEndFocusDone = true;
    }
    // In the Grumbo storyline the win animation waits until the camera has come to rest, whereas
    // _detectWin starts it at once in the others. Clearing mCameraQueued keeps this from repeating
    // in the next frame.
    if (mLevelWon && grumboStoryline() && mCameraQueued && !mCameraController->isAnimating()) {
        mCameraQueued = false;
        if (mMudlin) {
            mMudlin->playAnimationFromGroup("Win", Ostra::SkeletonActor::SOUND_FIRST_RUN, Ostra::APM_ONCE, 0, true);
        }
        if (mWorld && mWorld->mGrumboFood) {
            mWorld->mGrumboFood->removeAll();
        }
    }
    if (mLevelEndHandled && mIsPlayable == 1) {
        _resultsStep();
    }
}

// Called in each frame in which the game is over. mLevelLost ends the later calls early, so the
// stored count, the event and the animation happen once for a loss.
void Screen_DozevAzed::_detectLoss()
{
    int const reason = mWorld->mGameState->mLossReason;
    if (mLevelLost) {
        return;
    }
    LossKind const* kind = nullptr;
    for (LossKind const& candidate : kLosses) {
        if (candidate.reason == reason) {
            kind = &candidate;
        }
    }
    // Running dry or failing the requirements after a win is no loss at all:
    // the retries counted so far stand.
    if (kind && kind->onlyBeforeWin && mLevelWon) {
        return;
    }
    mTimesRetried = 0;
    if (!kind) {
        return;
    }
    if (reason == 6) {
        // The count is raised first and then read back. The test for equality reports the
        // achievement on the loss that reaches the number and not again on those after it.
        Ostra::DatabaseManager::incrementValue(kKey, "PlayerData", "EventValue", "EventName = ?",
                                               Ostra::SqlArgs{std::string("PoisonWaterLosses")});
        Ostra::DatabaseIterator count(kKey, "SELECT EventValue FROM PlayerData WHERE EventName = ?",
                                      Ostra::SqlArgs{std::string("PoisonWaterLosses")});
        while (count.next()) {
            if (count.getIntAtIndex(0) == KesselConstants::POISONWATERLOSSES_ACHIEVEMENT) {
                _report("ACH_POISONWATER");
            }
        }
    }
    // Also set for a loss during a running win. _updateLevelEnd replays the level only while
    // mLevelWon is not set, so such a win still leads to the results.
    mLevelLost = true;
    // A loss after the end timer started (the level was already ending) is
    // counted but not told again.
    if (!kind->onlyBeforeWin && mLevelEndTimer != 0.0f) {
        return;
    }
    _sendLevelEvent(kind->event, nullptr);
    Tarrow::LevelOutcome::lost(mLevelPath);
    if (mMudlin) {
        mMudlin->playAnimationFromGroup(kind->animation, Ostra::SkeletonActor::SOUND_ALL, Ostra::APM_ONCE, -1, true);
    }
    mZoomSliderActive = false;
    _focusOnMudlin(true);
}

// Called in each frame of a win until the results are due. The first block belongs to the frame in
// which the timer is still exactly 0; adding dt there closes it for the frames after, while the
// music fade and the timer at the end run each time.
void Screen_DozevAzed::_detectWin(float dt)
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    if (mLevelEndTimer == 0.0f) {
        mLevelEndTimer += dt;
        if (!mBonusAllBobbers) {
            int group = -1;
            // One or none saved picks 130, two pick 131, and 3 or 10 pick 132; 10 is the number
            // _resultsStep asks for with star type 2. Counts from 4 to 9 play no jingle.
            if (mBobbersSaved <= 1) {
                group = 130;
            } else if (mBobbersSaved == 2) {
                group = 131;
            } else if (mBobbersSaved == 3 || mBobbersSaved == 10) {
                group = 132;
            }
            if (group >= 0) {
                float const volume = grumboStoryline() && !GameSettings::currentLevelIsBonus ? 0.5f : 1.0f;
                sound->playSoundFromGroup(group, volume, 1.0f);
            }
        }
        if (!grumboStoryline() && mMudlin) {
            mMudlin->playAnimationFromGroup("Win", Ostra::SkeletonActor::SOUND_FIRST_RUN, Ostra::APM_LOOP, 2, true);
        }
        mWinReached = true;
        // The retries must match the number exactly, one more does not do. The test has to stand
        // before the count is cleared below.
        if (mTimesRetried == KesselConstants::RETRY_ACHIEVEMENT_PRESSED_COUNT) {
            _report("ACH_OCD");
        }
        mTimesRetried = 0;
        int const pack = GameSettings::currentLevelPackIndex;
        int const level = GameSettings::currentLevelIndex;
        int const storyline = GameSettings::currentStoryline;
        using namespace KesselConstants;
        if (storyline == QUICKFINISH_ACHIEVEMENT_STORYLINE && pack == QUICKFINISH_ACHIEVEMENT_LEVEL_PACK_INDEX &&
            level == QUICKFINISH_ACHIEVEMENT_LEVEL_INDEX && mAttemptTime < QUICKFINISH_ACHIEVEMENT_TIME) {
            _report("ACH_QUICKFINISH");
        }
        if (storyline == QUICKFINISH_2_ACHIEVEMENT_STORYLINE && pack == QUICKFINISH_2_ACHIEVEMENT_LEVEL_PACK_INDEX &&
            level == QUICKFINISH_2_ACHIEVEMENT_LEVEL_INDEX && mAttemptTime < QUICKFINISH_2_ACHIEVEMENT_TIME) {
            _report("ACH_QUICKFINISH_2");
        }
        mLevelWon = true;
        if (mHintVisible && mTitleTimer <= 0.0f && mMudlinFocusTimer <= 0.0f) {
            mHintDone = true;
            // A longer time already set is kept: 0.4 becomes 1.5, while 2.0 stays.
            mDigHintTimer = std::max(mDigHintTimer, 1.5f);
            mHintFade = 0.0f;
        }
    }
    if (GameSettings::musicOn) {
        // The volume falls in a straight line over the first second: 0.75 at a timer of 0.25, and
        // 0 from 1 on. Setting the fade-in back to 0 in each of these frames holds it at its start
        // until the win frames are over.
        sound->setMusicVolume(std::max(0.0f, std::min(1.0f, 1.0f - mLevelEndTimer)));
        mMusicFadeInActive = true;
        mMusicFadeInTime = 0.0f;
    }
    mLevelEndTimer += dt;
}

// The order of the steps matters, because mBobbersSaved changes its meaning on the way: for
// Quorrel levels it turns from a number of bobbers into a star of 0 or 1. The achievements above
// that point see the bobbers, while the score, the records, the Win event and LevelOutcome see the
// star. The popup learns what it shows through p.
void Screen_DozevAzed::_resultsStep()
{
    mTimesRetried = 0;
    GameState* state = mWorld ? mWorld->mGameState : nullptr;
    int const overflow = state ? state->getGoalOverflow() : 0;
    int const storyline = GameSettings::currentStoryline;
    int const pack = GameSettings::currentLevelPackIndex;
    int const level = GameSettings::currentLevelIndex;
    using namespace KesselConstants;
    if (storyline == ST_MUDLIN) {
        if (pack == LASTDROP_ACHIEVEMENT_LEVEL_PACK_INDEX && level == LASTDROP_ACHIEVEMENT_LEVEL_INDEX &&
            !waterWasLost(mWorld)) {
            _report("ACH_LASTDROP");
        }
        if (pack == ZADUVUZ_DASH_ACHIEVEMENT_LEVEL_PACK_INDEX && level == ZADUVUZ_DASH_ACHIEVEMENT_LEVEL_INDEX &&
            mAttemptTime < ZADUVUZ_DASH_ACHIEVEMENT_TIME && mBobbersSaved >= 3) {
            _report("ACH_ZADUVUZ_DASH");
        }
        if (pack == NO_CONVERTER_ACHIEVEMENT_LEVEL_PACK_INDEX && level == NO_CONVERTER_ACHIEVEMENT_LEVEL_INDEX &&
            !convertedSpoutEmitted(mWorld)) {
            _report("ACH_NO_CONVERTER");
        }
    }

    Ostra::PropertyList p;
    int total = 0;
    // A challenge gets neither stars nor a score: total stays 0, no record is written and no Win
    // event is sent.
    if (challengePlayed()) {
        p.setValueForKey("IsGrumbo", Ostra::Property(1));
        p.setValueForKey("ChallengeID", Ostra::Property(GameSettings::currentLevelChallengeID));
        p.setValueForKey("AttemptPackUnlock", Ostra::Property(0));
        mTimesFinished += 1;
    } else {
        int quorrelStars = -1;
        if (storyline == ST_QUORREL) {
            // QuorrelStars keeps the raw number, so it has to be set before the change below. Star
            // type 2 needs 10 bobbers, the other types one: 9 saved give 0 for type 2 and 1 for
            // the others.
            p.setValueForKey("QuorrelStars", Ostra::Property(mBobbersSaved));
            bool const star = mStarType == 2 ? mBobbersSaved == 10 : mBobbersSaved >= 1;
            quorrelStars = GameSettings::getStarCount(ST_QUORREL);
            mBobbersSaved = star ? 1 : 0;
        }
        p.setValueForKey("Stars", Ostra::Property(mBobbersSaved));
        p.setValueForKey("PlayTime", Ostra::Property(mAttemptTime));
        p.setValueForKey("ParTime", Ostra::Property(mParTime));
        p.setValueForKey("Drops", Ostra::Property(overflow));
        int const jingles = Ostra::SoundManager::getInstancePtr()->getLiveTracksInSoundGroup(kResultsJingleGroup);
        // The level index picks the jingle. Adding the number of jingles before the second % keeps
        // a negative index in range: with 4 jingles, 6 gives 2 and -1 gives 3. An empty group
        // gives 0 and avoids a division by zero.
        p.setValueForKey("SoundIndex", Ostra::Property(jingles > 0 ? ((level % jingles) + jingles) % jingles : 0));
        int const storedStars = levelValue("Stars", -1);
        // NewStars is the gain over the stored value: 1 stored and 3 saved give 2. A missing row
        // reads as -1 and adds nothing.
        if (storedStars >= 0 && storedStars < mBobbersSaved) {
            p.setValueForKey("NewStars", Ostra::Property(mBobbersSaved - storedStars));
        }
        if (mIsBonusLevel) {
            p.setValueForKey("IsBonusLevel", Ostra::Property(1));
        }
        // The casts cut the times to whole numbers, 59.9 to 59. Entry 3 is taken as the total, and
        // a shorter list counts as 0.
        std::vector<int> const scores = GameSettings::calculateScores(
            static_cast<int>(mAttemptTime), static_cast<int>(mParTime), mBobbersSaved, overflow);
        total = scores.size() > 3 ? scores[3] : 0;
        if (overflow == 0 && !mIsBonusLevel && storyline != ST_GRUMBO) {
            _report("ACH_SHALLOWBATH");
        }
        // The best score of this visit is compared first, so the database is asked only when that
        // is beaten. There -1 means no row and nothing to update, and 0 is overwritten without
        // IsHiScore. With 900 stored, 1200 is written and flagged. A pack index of -1 leaves the
        // database alone.
        if (total > mBestScoreThisVisit) {
            mBestScoreThisVisit = total;
            if (pack != -1) {
                int const best = levelValue("BestScore", -1);
                if (best >= 0 && best < total) {
                    if (best != 0) {
                        p.setValueForKey("IsHiScore", Ostra::Property(1));
                    }
                    Ostra::DatabaseManager::updateEntry(kKey, DB::LevelInfo::TABLE, "BestScore = ?",
                                                        kLevelCondition,
                                                        Ostra::SqlArgs{total, GameSettings::currentLevelPackName,
                                                                       GameSettings::currentLevelName});
                }
            }
        }
        // The id serves as row and as text key: food 12 is unlocked in FoodInfo and named
        // FOOD_NAME_12, an item 12 in CollectibleInfo and named ITEM_NAME_12. The row of the level
        // then notes the id too. mCollectibleId goes back to -1 at the end of the method, so a
        // later results step does not record the same find again.
        if (mCollectibleId != -1) {
            char const* table = mCollectibleIsGrumboFood ? "FoodInfo" : "CollectibleInfo";
            Ostra::DatabaseManager::updateEntry(kKey, table, "Unlocked = 1", "ID = ?", Ostra::SqlArgs{mCollectibleId});
            p.setValueForKey("CollectibleID", Ostra::Property(mCollectibleId));
            p.setValueForKey("IsNewCollectible", Ostra::Property(mCollectibleIsNew ? 1 : 0));
            std::string const name =
                std::string(mCollectibleIsGrumboFood ? "FOOD" : "ITEM") + "_NAME_" + std::to_string(mCollectibleId);
            p.setValueForKey("CollectibleName", Ostra::Property(name));
            p.setValueForKey("GrumboCollectible", Ostra::Property(mCollectibleIsGrumboFood ? 1 : 0));
            Ostra::DatabaseManager::updateEntry(kKey, DB::LevelInfo::TABLE, "CollectibleFound = ?", kLevelCondition,
                                                Ostra::SqlArgs{mCollectibleId, GameSettings::currentLevelPackName,
                                                               GameSettings::currentLevelName});
        } else if (mNewCollectibleFound && !mNewCollectibleRecorded) {
            // The flag keeps the alert from being given again in a later results step. An attempt
            // that brought in a collectible of its own does not get here, so its alert waits.
            mNewCollectibleRecorded = true;
            p.setValueForKey("CollectibleAlert", Ostra::Property(1));
        }
        if (GameSettings::currentLevelIsSecret) {
            p.setValueForKey("AttemptPackUnlock", Ostra::Property(0));
        }
        // A failed bonus level does not count as finished, and further down it is not passed on to
        // LevelOutcome either.
        if (!mBonusFailed) {
            mTimesFinished += 1;
        }
        if (storyline == ST_QUORREL) {
            p.setValueForKey("IsQuorrel", Ostra::Property(1));
            p.setValueForKey("StarType", Ostra::Property(mStarType));
            p.setValueForKey("TotalQuorrelStars", Ostra::Property(quorrelStars));
        } else if (storyline == ST_GRUMBO) {
            p.setValueForKey("IsGrumbo", Ostra::Property(1));
        }
        Ostra::PropertyList win;
        win.setValueForKey("Time", Ostra::Property(mAttemptTime));
        win.setValueForKey("Stars", Ostra::Property(mBobbersSaved));
        win.setValueForKey("TotalTime", Ostra::Property(levelValue("PlayTime", -1)));
        win.setValueForKey("BonusWater", Ostra::Property(overflow));
        win.setValueForKey("SessionTimesPlayed", Ostra::Property(mTimesPlayed));
        win.setValueForKey("SessionTimesFinished", Ostra::Property(mTimesFinished));
        win.setValueForKey("SessionTimesRetried", Ostra::Property(mTimesRetried));
        _sendLevelEvent("Win", &win);
    }
    if (!mBonusFailed) {
        Tarrow::LevelOutcome::resultsShown(mLevelPath, mBobbersSaved, total);
    }

    // In these cases the title label shows the result and no popup is pushed. The number is the
    // overflow plus 20, so an overflow of 4 reads 24/30.
    if (mCameFromEditor || mBonusFailAnswered) {
        if (auto* title = dynamic_cast<Ostra::Widget_Label*>(_widget(W_TITLE))) {
            title->setBGColor(Ostra::Color::White);
            title->setTextColor(Ostra::Color::White);
            title->setVisible(true);
            title->setText("LEVEL WON! (" + std::to_string(overflow + 20) + "/30)");
        }
    } else if (mIsBonusLevel && mBobbersSaved == 0) {
        // The failed bonus level: the earlier game asked a one-button question
        // here, but no dialogue screen is served. It is taken as answered at
        // once, and the level is left as that answer would leave it.
        if (!mTransition) {
            Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(kBonusFailSoundGroup, 1.0f, 1.0f);
            _leaveFailedBonusLevel();
        }
        Ostra::ScreenManager::commitScreenChanges();
    } else {
        Ostra::ScreenManager::pushScreen(SCREEN_POPUP, p);
        if (mWorld) {
            mWorld->checkOneTimeAchievements();
        }
        Ostra::ScreenManager::commitScreenChanges();
    }
    // With the flag and the timer cleared, _detectWin could start the same win afresh, as the game
    // state may still report it. mIsPaused, set below, is what keeps _updateLevelEnd from doing
    // so, and these lines have to stay together.
    mLevelEndHandled = false;
    mLevelEndTimer = 0.0f;
    mCollectibleId = -1;
    mIsPaused = true;
    mBestStarsThisVisit = std::max(mBestStarsThisVisit, mBobbersSaved);
}

}  // namespace Kessel
