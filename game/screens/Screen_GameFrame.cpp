// Screen_Game: the frame, the fixed steps, win and loss, retry and next level.
#include "game/screens/Screen_Game.h"

#include "game/objects/Door.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/Portal.h"
#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/LevelOutcome.h"
#include "game/screens/ScreenSettings.h"
#include "game/world/World.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Sound/SoundManager.h"

#include <cstdlib>

namespace Tarrow {

namespace {

// Sound groups of the win by stars: 0 or 1, 2, 3.
int const kWinSoundGroups[] = {130, 131, 132};
unsigned const kFadeTransition = 1;
// Phases returned by the transition's update: at covered the world may be swapped, at done the
// transition is deleted.
unsigned const kPhaseCovered = 2;
unsigned const kPhaseDone = 4;

// A talk animation missing from this list would be cut off by the hero's reactions to explosions
// and lost star seeds.
char const* const kTalkAnimations[] = {
    "TalkBrassardLoop", "TalkBrassardIn", "TalkBrassardOut", "TalkRolfIn",  "TalkRolfLoop",
    "TalkRolfOut",      "TalkVexIn",      "TalkVexLoop",     "TalkVexOut",
};

bool isTalkAnimation(std::string const& name)
{
    for (char const* talk : kTalkAnimations) {
        if (name == talk) {
            return true;
        }
    }
    return false;
}

// The voice hooks are optional. An unset one counts as silence, so the retry after a loss does not
// wait for it.
bool voicePlaying() { return Screen_Game::voice.voiceIsPlaying && Screen_Game::voice.voiceIsPlaying(); }

void stopVoices()
{
    if (Screen_Game::voice.stopVoices) {
        Screen_Game::voice.stopVoices();
    }
}

}  // namespace

// Runs one frame: the fade and the world swap first, then cameras, widgets and hero, then the
// outcome, and last the simulation. The early returns also skip the widget update at the end.
void Screen_Game::update(float dt, bool)
{
    // The load check comes first in the condition because it must run while the screen is not
    // ready, which is the state a load leaves until it finishes.
    if (_leaveIfLoadFailed() || !mIsReady) {
        return;
    }
    _logFirstDrawn();
    if (mIntroVoicePending) {
        _goIntroVoice();
        mIntroVoicePending = false;
    }

    // The screen's own fade: the world is swapped while it covers the view.
    if (mLevelTransition) {
        // The swap happens on the update after the one that reported the cover. mLevelPath decides
        // what is loaded: replayLevel leaves it as it was, nextLevel has already changed it. With
        // mIsReady cleared, later updates stop at the top until the load sets it again, so the
        // fade does not advance meanwhile.
        if (mReloadPending) {
            mReloadPending = false;
            _deleteWorld();
            mLevelLoaded = false;
            mIsReady = false;
            loadLevel(mLevelPath, "");
            return;
        }
        unsigned const phase = mLevelTransition->update(dt);
        if (phase == kPhaseDone) {
            delete mLevelTransition;
            mLevelTransition = nullptr;
            // Lets backKeyPressed work again, which refuses while this flag or a fade is set.
            mPauseRequested = false;
        } else if (phase == kPhaseCovered) {
            mReloadPending = true;
            return;
        }
    }

    // Freezing stops the cameras, the timers and the simulation, but not the fade above or the
    // widgets below. The cameras come first so that the hero's button is placed by this frame's
    // view.
    if (!mFrozen && mWorld) {
        _updateCameras(dt);
        _updateTitleWidgets(dt);
        _updateStarCounter();
        _updateCollectibleAnimation(dt);
        _updateMudlinButtonPlacement();
        _updateSpecialAnimations(dt);
        _updateAnimatingTarrow(dt);
        _updateIdleTimer(dt);

        bool const fade = mLevelTransition != nullptr;
        bool const bonus = mWorld->mBonusLevel;

        // The hero reacts to explosions and lost star seeds.
        if (mHero && !fade && mIsPlayable == 1 && !mHasWon && !mHasLost && !bonus &&
            (GameSettings::didExplode || mStarseedDead)) {
            std::string const current = mHero->getCurrentAnimationName();
            if (!isTalkAnimation(current)) {
                // A lost star seed takes precedence over an explosion in the same frame, and the
                // hero reacts to it about one time in ten. If that chance fails, the explosion is
                // not tried either.
                if (mStarseedDead) {
                    if (std::rand() % 10 == 5) {
                        mHero->playAnimationFromGroup("GoblinKilled", Ostra::APM_ONCE, -1, false);
                    }
                } else if (current != "ExplosionOccurred") {
                    // The test of the current name keeps a further blast from starting the group
                    // again while ExplosionOccurred is playing.
                    mHero->playAnimationFromGroup("Explosion", Ostra::APM_ONCE, -1, false);
                }
            }
        }
        // Cleared even when the hero could not react, so that an old event does not set off a late
        // reaction.
        GameSettings::didExplode = false;
        mStarseedDead = false;

        // The outcome: a loss is tested first and blocks a win in the same frame.
        if (!fade && mIsPlayable == 1) {
            // The rules may report the same result for many frames; the guards in _gameLost and
            // _gameWon make it count once.
            if (GameState* rules = mWorld->mGameState) {
                if (rules->isGameOver()) {
                    _gameLost();
                } else if (rules->isGameWon()) {
                    _gameWon();
                }
            }
            if (mHasLost) {
                mEndTimer += dt;
                // The retry needs three things: more than 1.5 seconds since the loss, no voice
                // still speaking, and mRetryAllowed, which _gameLost sets at once only if no fail
                // animation started.
                if (!voicePlaying() && mEndTimer > 1.5f && !mHasWon && mRetryAllowed) {
                    mEndTimer = 0.0f;
                    // mHasLost is cleared after this call because replayLevel reads it to decide
                    // about the voices. The fade it starts then keeps the outcome tests off,
                    // though the old world's rules still report the loss.
                    replayLevel(true);
                    mHasLost = false;
                }
            } else if (mHasWon) {
                // Until its results are written the won attempt still counts
                // overflow and may fill stars: the run's record follows it.
                LevelOutcome::winStanding(mLevelPath, mStarsShown, mPlayTime,
                                          mWorld->mGameState ? mWorld->mGameState->getGoalOverflow() : 0);
                // One timer drives the win. A bonus level goes to its results after 2.75 seconds;
                // other levels move the camera to the portal after 0.5 and start the win animation
                // after 1.0. Since the timer stays past each mark, a flag lets each of these two
                // steps run once.
                mEndTimer += dt;
                if (bonus) {
                    if (mEndTimer > 2.75f) {
                        _pushLevelResultsScreen();
                    }
                } else {
                    if (mEndTimer > 0.5f && !mWinFocusDone) {
                        mSliderShown = false;
                        mWinFocusDone = true;
                        _focusOnMudlin(true);
                    }
                    if (mEndTimer > 1.0f && !mWinAnimStarted) {
                        mWinAnimStarted = true;
                        mTalking = false;
                        if (mHero) {
                            mHero->playAnimationFromGroup("Win", Ostra::APM_ONCE, -1, true);
                            mWinAnim = mHero->getArmatureAnimationForActorAnimation(mHero->getCurrentAnimationName());
                        }
                        // A hero that has no win to play (or no hero at all)
                        // would leave the level waiting for ever: leave at once.
                        if (!mHero || !mHero->isCurrentAnimationMemberOfGroup("Win")) {
                            _animateTarrow(false, kHeadUp);
                        }
                    }
                    if (GameSettings::musicOn) {
                        // The music falls as the timer rises, to 60 percent after 0.4 seconds.
                        // mMusicFadeIn asks for the rise under the next title card.
                        Ostra::SoundManager::getInstancePtr()->setMusicVolume(TC::MUSIC_VOL * (1.0f - mEndTimer));
                        mMusicFadeIn = true;
                        mMusicFadeTimer = 0.0f;
                    }
                }
            }
        }

        // Play time stops as soon as the rules report the win, so the record written from it no
        // longer grows. It goes on counting after a loss.
        if (!(mWorld->mGameState && mWorld->mGameState->isGameWon())) {
            mPlayTime += dt;
        }

        // The next level's music rises over the first part of its title card.
        if (GameSettings::musicOn && mMusicFadeIn && mMusicFadeTimer <= 3.0f && mTitleTimer > 0.0f) {
            // The timer runs at double speed towards 3.0, so the rise takes 1.5 real seconds;
            // after 0.75 seconds the share is 0.5.
            mMusicFadeTimer += 2.0f * dt;
            float const share = mMusicFadeTimer > 0.0f ? std::min(1.0f, mMusicFadeTimer / 3.0f) : 0.0f;
            Ostra::SoundManager::getInstancePtr()->setMusicVolume(TC::MUSIC_VOL * share);
            if (mMusicFadeTimer / 3.0f >= 1.0f) {
                mMusicFadeIn = false;
            }
        }

        // The simulation: 1.5 simulated seconds per real second in steps of
        // 1/60 s; the remainder carries over to the next frame.
        if (mWorld) {
            // preUpdate and postUpdate run once per frame with the real time, even if no step is
            // due. A frame of 1/30 second gives about 3 steps; at 1/60 second the count alternates
            // between 1 and 2.
            mWorld->preUpdate(dt);
            mStepsLastFrame = World::takeFixedSteps(mPhysicsAccumulator, dt);
            for (int step = 0; step < mStepsLastFrame; ++step) {
                mWorld->update(TC::PhysicsUpdateRate);
            }
            mWorld->postUpdate(dt);
        }
    }

    mWidgetManager->update(dt);
}

// Does nothing once the end timer is running, so a win reported during the wait after a loss is
// ignored. The results are first recorded here; update keeps them current afterwards.
void Screen_Game::_gameWon()
{
    if (mEndTimer != 0.0f || mHasWon) {
        return;
    }
    _setHeroDrawPass(0);
    int const group = mStarsShown <= 1 ? kWinSoundGroups[0] : (mStarsShown == 2 ? kWinSoundGroups[1]
                                                                                 : kWinSoundGroups[2]);
    Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, 1.0f, 1.0f);
    mHasWon = true;
    mHintFadeTimer = 0.25f;
    LevelOutcome::won(mLevelPath, mStarsShown, mPlayTime,
                      mWorld && mWorld->mGameState ? mWorld->mGameState->getGoalOverflow() : 0);
    // A level opened from the editor keeps its pause button, since backKeyPressed is then the way
    // back to the editor.
    if (!mCameFromEditor) {
        if (Ostra::Widget* pause = mWidgetManager->getWidget(kPauseButton)) {
            pause->setEnabled(false);
        }
    }
}

// Runs once per loss: it moves the camera to the portal, records the loss, plays the fitting
// failure, and reports its type. The retry itself is started later by update.
void Screen_Game::_gameLost()
{
    if (mEndTimer != 0.0f || mHasLost) {
        return;
    }
    mSliderShown = false;
    _focusOnMudlin(true);
    mRetryPresses = 0;
    mHasLost = true;
    mRetryAllowed = false;
    LevelOutcome::lost(mLevelPath);
    mTalking = false;

    int const reason = mWorld && mWorld->mGameState ? mWorld->mGameState->mLoseReason : 0;
    if (mHero) {
        // Tells whether the hero really plays the failure asked for. Single animations are checked
        // by name, groups by membership.
        bool started = false;
        switch (reason) {
        case GameState::LR_GENERATOR_COLD:
            mHero->playAnimation("FailCold", 0.0f, Ostra::APM_ONCE, -1, true);
            started = mHero->getCurrentAnimationName() == "FailCold";
            break;
        case GameState::LR_GENERATOR_HEAT:
            mHero->playAnimationFromGroup("FailHot", Ostra::APM_ONCE, -1, true);
            started = mHero->isCurrentAnimationMemberOfGroup("FailHot");
            break;
        case GameState::LR_GENERATOR_GOO:
            mHero->playAnimation("FailSludge", 0.0f, Ostra::APM_ONCE, -1, true);
            started = mHero->getCurrentAnimationName() == "FailSludge";
            break;
        default:
            mHero->playAnimationFromGroup("Fail", Ostra::APM_ONCE, -1, true);
            started = mHero->isCurrentAnimationMemberOfGroup("Fail");
            break;
        }
        // The range test relies on the generator reasons lying together in the enum, with GOO
        // first and COLD last. Any other reason leaves the door lights alone.
        if (reason >= GameState::LR_GENERATOR_GOO && reason <= GameState::LR_GENERATOR_COLD && mWorld &&
            !mWorld->mPortals.empty() && mWorld->mPortals.front() && !mWorld->mPortals.front()->mDoors.empty() &&
            mWorld->mPortals.front()->mDoors.front()) {
            mWorld->mPortals.front()->mDoors.front()->flashAllLights(
                Ostra::Color(255, 32, 32, 255), Ostra::Color(128, 0, 0, 255), TC::NUM_FLASHES_ON_FAIL, true);
        }
        mFailAnim = mHero->getArmatureAnimationForActorAnimation(mHero->getCurrentAnimationName());
        // A hero without a fail animation never reports its end: retry without waiting for it.
        mRetryAllowed = !started;
    } else {
        // With no hero there is no animation to wait for; the delay and the voice check in update
        // still apply.
        mRetryAllowed = true;
    }

    // The failure type, for analytics and the voice line. The generator's
    // temperature and product are its level properties "Temperature" and
    // "FluidType" (absent: 0 and none).
    std::string type = "unknown_failure";
    // The first generator in the world's list supplies the properties; further ones are not looked
    // at.
    InteractiveObject* generator = nullptr;
    if (mWorld) {
        for (InteractiveObject* object : mWorld->mObjects) {
            if (object && object->mType == KIND_GENERATOR) {
                generator = object;
                break;
            }
        }
    }
    // The sign of the temperature picks the name: 5 gives hot_ooze, -5 cold_ooze, and 0 or an
    // absent value black_ooze. Losses by heat or cold, and fluids other than water and steam, keep
    // unknown_failure.
    if (generator && reason == GameState::LR_GENERATOR_GOO) {
        float const temperature = generator->mProperties.floatForKey("Temperature");
        type = temperature > 0.0f ? "hot_ooze" : (temperature < 0.0f ? "cold_ooze" : "black_ooze");
    } else if (generator && reason == GameState::LR_NO_FLUID && generator->mProperties.keyExists("FluidType")) {
        TC::FluidType const fluid = TC::stringToFluidType(generator->mProperties.stringForKey("FluidType"));
        if (fluid == TC::FT_WATER) {
            type = "out_of_water";
        } else if (fluid == TC::FT_STEAM) {
            type = "out_of_steam";
        }
    }
    _sendAnalyticsGameAction("fail", type, true, nullptr);
    if (voice.notifyEvent) {
        bool const bonus = mWorld && mWorld->mBonusLevel;
        voice.notifyEvent(bonus ? kVoiceLevelFailBonus : kVoiceLevelFail, {type}, false, true, 0.0f);
    }
}

// Replaces a fade that is still running. A swap left pending by the old one is dropped, so the
// world is not exchanged before the new fade covers the view.
void Screen_Game::_startOwnFade(float duration)
{
    delete mLevelTransition;
    mLevelTransition = Ostra::TransitionLoader::createTransition(kFadeTransition);
    mReloadPending = false;
    if (mLevelTransition) {
        mLevelTransition->setup(duration, Ostra::PropertyList());
    }
}

// Only prepares the retry and starts the fade; update reloads the level once the view is covered.
// The quick form lasts 0.01 seconds, practically a cut.
void Screen_Game::replayLevel(bool slowFade)
{
    mLoadComplete = false;
    mFirstEntry = false;
    mRetryCount += 1;
    mFrozen = false;
    _startOwnFade(slowFade ? 0.25f : 0.01f);
    // After a loss the voices are left to finish, so the line about the failure may carry on into
    // the retry.
    if (!mHasLost) {
        stopVoices();
    }
    mIsReplay = true;
}

// Either leaves for another screen or makes the next level current and starts the fade, under
// which update loads it. The branches that leave return before the fade, so the world is not
// reloaded behind them.
void Screen_Game::nextLevel(bool slowFade, bool)
{
    mLoadComplete = false;
    mFirstEntry = true;
    mLeavingToChapter = false;
    stopVoices();

    // After the last level the pack with index 2 leads to the payoff, other packs to the chapter
    // select. Only the latter sets mLeavingToChapter.
    if (GameSettings::onLastLevelInPack()) {
        if (GameSettings::currentLevelPackIndex == 2) {
            ScreenSettings::goPayoff(0);
        } else {
            mLeavingToChapter = true;
            ScreenSettings::goChapterSelect(false, Ostra::PropertyList());
        }
        return;
    }
    if (GameSettings::currentLevelPackName.empty()) {
        // A level outside every pack has no next level: back to the world select.
        mLeavingToChapter = true;
        ScreenSettings::goBackFromLevel(Ostra::PropertyList());
        return;
    }
    // With this name the call ends here: no fade starts and the current world stays.
    if (GameSettings::currentLevelName == "NULL") {
        return;
    }
    if (GameSettings::currentLevelIndex == -1) {
        // A secret level: the row after it becomes current (its title, its
        // place), so that winning it unlocks the one after it in turn.
        std::string path;
        if (!GameSettings::getNextLevelPath(path)) {
            mLeavingToChapter = true;
            ScreenSettings::goBackFromLevel(Ostra::PropertyList());
            return;
        }
        // The unlock comes while the finished level is still current; _selectLevel then moves on
        // to the new one.
        GameSettings::unlockNextLevel();
        GameSettings::_selectLevel(path);
        mLevelPath = path + ".png";
    } else {
        namespace L = DB::LevelInfo;
        GameSettings::unlockNextLevel();
        // The pack's levels by ID, the order the level index counts in.
        Ostra::DatabaseIterator rows(DB::kSaveDatabaseKey, DB::columnList({L::Name, L::Filename}), L::TABLE,
                                     DB::equalsArg(L::PackName), std::string(L::ID) + " ASC",
                                     Ostra::SqlArgs{GameSettings::currentLevelPackName});
        // Counts rows from 0, like the level index. With index 3 the loop stops at position 4, the
        // fifth row, and the name, path and index change together, so they describe the same
        // level.
        int position = 0;
        bool found = false;
        while (rows.next()) {
            if (position == GameSettings::currentLevelIndex + 1) {
                GameSettings::currentLevelName = rows.getStringAtIndex(0);
                mLevelPath = rows.getStringAtIndex(1) + ".png";
                GameSettings::currentLevelIndex += 1;
                found = true;
                break;
            }
            ++position;
        }
        if (!found) {
            // The pack ran out of rows after all: the empty path fails to load,
            // and the failed load leaves with its notice.
            mLevelPath.clear();
        }
    }
    // The quick form of 0.001 seconds still goes through the transition, because the swap in
    // update depends on it.
    _startOwnFade(slowFade ? TC::DEFAULT_TRANSITION_FADE_LENGTH : 0.001f);
    mFrozen = false;
    mSliderShown = false;
    if (Ostra::Widget* title = mWidgetManager->getWidget(kTitleLabel)) {
        title->setVisible(false);
    }
}

// Opens the pause menu, or returns to the editor. The flag lets repeated presses open just one
// menu, and a running fade blocks it because the world is about to be swapped.
void Screen_Game::backKeyPressed()
{
    if (mPauseRequested || mLevelTransition) {
        return;
    }
    // Held fingers are dropped before the screen changes, so a touch does not carry on when play
    // resumes.
    mWidgetManager->_clearFingers();
    mPauseRequested = true;
    if (mCameFromEditor) {
        Ostra::ScreenManager::popScreen(false);
        Ostra::ScreenManager::commitScreenChanges();
        return;
    }
    Ostra::PropertyList list;
    list.setValueForKey("IsBonus", Ostra::Property(mWorld && mWorld->mBonusLevel ? 1 : 0));
    list.setValueForKey("IsSecret", Ostra::Property(GameSettings::currentLevelIsSecret ? 1 : 0));
    ScreenSettings::goGameMenu(list);
}

// The touch area, slider and hero button are tried first; what they do not claim goes to the pause
// and retry buttons.
void Screen_Game::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    if (_handleInputWidget(widgetId, ret, widget)) {
        return;
    }
    if (widgetId == kPauseButton && ret.boolValue) {
        backKeyPressed();
    } else if ((widgetId == kRetryButton || widgetId == kRetryButton2) && ret.boolValue) {
        _sendAnalyticsGameAction("retry", "", false, nullptr);
        // A retry pressed during a fade is reported to analytics but does not restart the fade or
        // count as a press.
        if (!mLevelTransition) {
            mWidgetManager->_clearFingers();
            replayLevel(true);
            mRetryPresses += 1;
        }
    }
}

}  // namespace Tarrow
