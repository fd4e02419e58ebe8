// Kessel::Screen_DozevAzed — the earlier game's level play screen (screen 1).
//
// It owns the level's Kessel::World, a camera with its movement queue, the
// heads-up display of the layout "/Data/SN_Game.xml" (the second character's
// and the Quorrel storyline's own layouts when those are played) and the
// statistics of one visit of a level, which preloadLevel(true) writes to the
// save database.
//
// Pushed with the property list of Kessel::GameSettings::goPlayLevel:
// "Level" (image path), "CameraSize", "CameraPos", "LevelRequirements",
// "ChallengeAvailable", and for development "JustWatching", "CameFromEditor",
// "PlatinumRun", "SkipIntro", "PerformanceTest".
//
// Loading has three stages: the level (the world's load callback), the
// widgets (the layout, loaded on enter) and the final step that presents the
// level once both are in, whatever their order. Replay and next level go
// through the screen's own fade: while it covers the view the world is
// deleted and the level loaded again.
//
// A frame (update): camera and banner, the bonus clock, leaving, the reload
// fade, the level end (loss, automatic replay 2.5 s later, win, results),
// the heads-up display, then the fixed world steps: the frame time times
// KesselConstants::PhysicsUpdateScaleFactor is cut into steps of
// KesselConstants::PhysicsUpdateRate (60 frames a second: one or two steps
// a frame). A frame never runs more than kMaxStepsPerFrame steps: the shell
// clamps a frame to 1/15 s (6 steps); a longer frame time handed over runs
// at most the cap, and the time beyond it is dropped, not owed.
//
// Every screen it moves to is one the earlier game's loader serves: after a
// pack's last level and after a bonus level that was failed, the level select
// (or the main menu for a secret level); the bonus-fail question has no
// dialogue screen, so the level leaves as if it had been answered. The
// challenge offer is pushed as a question (screen 12) all the same: only its
// answer, message 12 with ID 12, starts the challenge.
//
// Records: values (pack and level names come from the downloaded database)
// are bound to statement placeholders, never pasted into SQL.
//
// Ownership: the screen manager owns the screen; the screen owns its world,
// camera, controller, own fade and the tilt prompt. The hero actor belongs to
// the world. Main thread only.
#pragma once

#include "earlier_game/screens/KesselPlayScreenLink.h"
#include "earlier_game/screens/KesselScreen.h"

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Utilities/Message.h"

#include <string>
#include <vector>

namespace Ostra {
class Camera;
class CameraController;
class SkeletonActor;
class Sprite;
class Transition;
class Widget;
class Widget_Slider;
}  // namespace Ostra

namespace Kessel {

class World;

class Screen_DozevAzed : public KSScreen, public Ostra::MessageReceiver, public PlayScreenLink {
public:
    // Widget ids of the heads-up layouts.
    enum WidgetId : int {
        W_PAUSE = 0,
        W_RETRY = 1,
        W_FINGER_CATCHER = 5,
        W_ZOOM_SLIDER = 6,
        W_TITLE = 7,
        W_SHORTHAND = 8,
        W_HERO = 10,
        W_BONUS_CLOCK = 11,
        W_COLLECTIBLE_PICTURE = 12,
        W_TILT_PROMPT_SPOT = 14,
        W_TILT_TEXT = 15,
        W_COLLECTIBLE_SLOT = 16,
        W_SIDE_LABEL_LEFT = 17,
        W_SIDE_LABEL_RIGHT = 18,
        W_PROMOTION = 30,
        W_CHALLENGE_BUTTON = 40,
        W_CHALLENGE_TEXT = 41,
        W_RETRY_SECOND = 100,
        W_HINT_HAND = 500,
        W_HINT_PARTNER = 501,
        W_BOBBER_ICON_FIRST = 600,
        W_BOBBER_ICON_LAST = 609,
    };

    // The most fixed world steps one frame runs.
    static constexpr int kMaxStepsPerFrame = 45;
    // Seconds a lost level waits before it starts again.
    static constexpr float kLossReplayDelay = 2.5f;
    // The level pushed without a "Level" key.
    static char const* const kDefaultLevel;  // "/Levels/test.png"

    Screen_DozevAzed();
    ~Screen_DozevAzed() override;

    void enter() override;
    void exit() override;
    void recreateGraphicsContext() override;
    void beingStacked() override;
    void regainedTop() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void backKeyPressed() override;
    void accelerometerChanged(float x, float y, float z) override;
    void handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event) override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    bool messageRx(Ostra::Message const& message) override;

    // --- PlayScreenLink ---
    // Counts the attempt (false), or writes the visit's statistics (true).
    void preloadLevel(bool record) override;
    // Continues with the level after the current one behind the fade.
    void nextLevel(bool fade, bool skipped) override;
    // Starts the level again behind the fade (0.25 s when quick).
    void replayLevel(bool quick) override;
    void setIsDrawPause(bool paused) override { mDrawPause = paused; }
    // The level, the widgets and the final step are done and no reload is pending.
    bool finishedLoading() const override { return mLevelLoaded && mWidgetsLoaded && mFinalStepDone && mNotReloading; }

    // Starts loading `level` (an image path) with its meta file (empty: the image's ".xml").
    void loadLevel(std::string const& level, std::string const& meta);

    // Screen <-> world conversion over the current camera.
    Ostra::Vector2 screenToWorld(Ostra::Vector2 const& screen) const;
    Ostra::Vector2 worldToScreen(Ostra::Vector2 const& world) const;
    // The bonus clock's text for `remaining` whole seconds ("1:15", "0:05", "0:00").
    static std::string bonusClockText(int remaining);

    // ---- state (public for the tests that drive the screen frame by frame) ----
    int mIsPlayable;
    float mPhysicsAccumulator;
    float mGameSpeed;
    World* mWorld;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mBobberEmptyTextures;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mBobberFilledTextures;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mBobberSkullTextures;
    std::vector<Ostra::Vector2> mBobberIconPositions;
    std::vector<Ostra::Vector2> mBobberIconScales;
    Ostra::SharedPtr<Ostra::Texture> mEndcapTexture;
    Ostra::SharedPtr<Ostra::Texture> mLevelEndCapTexture;
    Ostra::SharedPtr<Ostra::Texture> mEndcapGradientTexture;
    Ostra::SharedPtr<Ostra::Texture> mTeleportGlowTexture;
    Ostra::SharedPtr<Ostra::Texture> mTeleportBurstTexture;
    Ostra::SharedPtr<Ostra::Texture> mMagicStarGreenTexture;
    Ostra::SharedPtr<Ostra::Texture> mMagicStarYellowTexture;
    std::string mLevelPath;
    std::string mLevelRequirements;
    bool mLeaveLevelPending;
    float mLeaveLevelTimer;
    bool mReloadPending;
    bool mNextLevelPending;
    std::string mNextLevelPath;
    std::string mNextMetaPath;
    int mBobbersSaved;
    int mBobbersLost;
    int mBestStarsThisVisit;
    int mBestScoreThisVisit;
    int mTimesPlayed;
    int mTimesFinished;
    int mTimesRetried;
    float mAttemptTime;
    float mSessionPlayTime;
    float mParTime;
    bool mIsPaused;
    bool mShowTopEdge;
    bool mShowBottomEdge;
    bool mCameFromEditor;
    bool mIsPlatinumRun;
    Ostra::Widget_Slider* mZoomSlider;  // not owned
    bool mZoomSliderActive;
    Ostra::Vector2 mZoomSliderHomePos;
    float mTitleTimer;
    int mCollectibleId;
    bool mCollectibleIsNew;
    bool mCollectibleIsGrumboFood;
    bool mNewCollectibleFound;
    bool mNewCollectibleRecorded;
    float mCollectibleAlertDelay;
    Ostra::Vector2 mCollectibleAlertFrom;
    Ostra::Vector2 mCollectibleAlertTo;
    Ostra::Vector2 mCollectibleAlertFromSize;
    Ostra::Vector2 mCollectibleAlertToSize;
    float mCollectibleAlertTime;
    Ostra::SharedPtr<Ostra::Curve> mBounceFadeCurve;
    Ostra::SharedPtr<Ostra::Curve> mBrickBounceCurve;
    Ostra::Camera* mCamera;
    Ostra::CameraController* mCameraController;
    Ostra::Vector2 mHomeCameraPos;
    Ostra::Vector2 mHomeCameraSize;
    Ostra::Vector2 mCameraOverscan;
    Ostra::Vector2 mCameraMinBounds;
    Ostra::Vector2 mCameraMaxBounds;
    Ostra::SkeletonActor* mMudlin;  // the world's; not owned
    // The second character peeking up below a tall level's floor: the
    // character manager's actor 1, kept there across levels; not owned.
    Ostra::SkeletonActor* mGrumbo;
    bool mGrumboInView;
    bool mGrumboWasInView;
    Ostra::Transition* mTransition;
    bool mTransitionCovered;
    bool mLevelLoaded;
    bool mWidgetsLoaded;
    bool mFinalStepDone;
    bool mNotReloading;
    bool mDrawPause;
    bool mIsBonusLevel;
    bool mIsQuorrelLevel;
    bool mHeavyIntro;
    float mHeavyIntroGameSpeed;
    int mBonusTimeLimit;
    float mBonusTimeElapsed;
    float mBonusTickTime;
    Ostra::Vector2 mBonusLabelSize;
    float mBonusLabelTextScale;
    bool mBonusCountdownActive;
    bool mHurryMusicPending;
    Ostra::Sprite* mTiltPrompt;  // owned
    bool mSkipIntro;
    bool mPerformanceTest;
    int mSideLabelId;
    bool mIntroPanActive;
    bool mPromoLevel;
    bool mDigHintActive;
    bool mDigHintUsed;
    float mDigHintStage;
    float mDigHintTimer;
    float mFirstPlayIdleTimer;
    Ostra::Vector2 mRetryButtonSize;
    int mChallengeAvailable;
    Ostra::Vector2 mChallengeButtonFrom;
    Ostra::Vector2 mChallengeButtonTo;
    float mChallengeButtonTime;
    int mChallengeStartFrames;
    bool mMusicFadeInActive;
    float mMusicFadeInTime;
    float mMudlinFocusTimer;
    float mMudlinTouchCooldown;
    bool mCameraQueued;
    bool mCameraInterruptible;
    bool mHintVisible;
    bool mHintDone;
    float mHintFade;
    bool mHintBlink;

    // Level end.
    bool mLevelLost;
    bool mLevelWon;
    float mLevelEndTimer;
    bool mLevelEndHandled;
    bool mLevelEndFocusDone;
    bool mWinReached;
    bool mBonusAllBobbers;
    bool mBonusFailed;
    bool mBonusFailAnswered;
    int mStarType;

    // Platinum bobber run.
    int mPlatinumKind;
    int mPlatinumStep;
    float mPlatinumStepTime;
    float mPlatinumStepLength;
    float mPlatinumClock;
    Ostra::Vector2 mPlatinumBobberPos;
    bool mPlatinumRunning;
    bool mMegaIntroPlayed;
    bool mBabyIntroPlayed;
    bool mTeleportIntroPlayed;
    bool mBabyIntroFull;
    float mPlatinumSoundDelay;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mQuorrelBobberSound;

    // Steps the last frame ran (for the tests and the log).
    int mStepsLastFrame;
    // The level image, its meta file or an object could not be loaded: the
    // screen leaves for the level select at its next frame.
    bool mLoadFailed;

    // ---- steps, public for the tests ----
    void _goNextPlatinumBobberPS();
    void _updatePlatinumBobberPS(float dt);
    void _updateLevelEnd(float dt);
    void _runWorldSteps(float dt);
    void _updateBonusLevel(float dt, bool& leave);
    void _resultsStep();
    void _drawEndcaps();
    void _drawPlatinumBobber(Ostra::SpriteBatch* batch);

private:
    // Loading (Screen_DozevAzed.cpp).
    void _buildUI() override;
    void _loadLevelPart2(void* unused);
    using Tarrow::KSScreen::_finishedLoadingWidgets;
    void _finishedLoadingWidgets(bool ok);
    void _finalLoadStep();
    void _bombCallback(void* data);
    void _collectibleCallback(void* data);
    void _showChallengeDialog();
    void _deleteWorld();
    // The game settings' level name or, for "NULL", the file name of the level.
    std::string _titleText() const;
    // The level's short label ("1-3" and the like) under the title.
    std::string _shorthandText() const;

    // Camera and input (Screen_DozevAzedCamera.cpp).
    void _setSliderFromCamera();
    void _setCameraFromSlider();
    void _clipCameraToWorld();
    void _focusOnMudlin(bool queueOnly);
    void _focusOnPosition(Ostra::Vector2 const& pos, float zoom, float duration, float hold, bool queueOnly,
                          bool linear);
    void _updateMudlinButtonPlacement();
    void _handlePlayFieldTouches(Ostra::Widget* widget);
    void _heroTapped();
    void _startOwnFade(float length);
    void _sendLevelEvent(char const* eventType, Ostra::PropertyList* extra);
    int _firstCollectibleId() const;

    // Frame (Screen_DozevAzedFrame.cpp).
    void _updateCamera(float dt);
    void _updateTitleBanner(float dt);
    bool _updateLeaving(float dt);
    bool _updateReload(float dt);
    void _updateBobberIcons();
    void _updateCollectibleAlert(float dt);
    void _updateZoomSlider(float dt);
    void _updateGrumboCameo(float dt);
    Ostra::SkeletonActor* _grumboCameo() const;
    void _updateMusicFadeIn(float dt);
    // The title banner after the visit to the hero, else the tutorial hand.
    void _updateHeroFocusOrHand(float dt);
    void _updateZoomHint(float dt);
    void _startPlatinumStages();
    float _bannerLength() const;

    // Level end (Screen_DozevAzedResults.cpp).
    void _detectLoss();
    void _detectWin(float dt);
    // Records the visit and leaves a failed bonus level for a served screen.
    void _leaveFailedBonusLevel();
    void _report(char const* achievement);

    // Platinum run (Screen_DozevAzedPlatinum.cpp).
    void _grabAndPlayQuorrelBobberSound(int group, int index);
    void _gotQuorrelSE(void* data);
    void _slowDown();
    void _resetSpeed();
    void _wakeBobbers();

    Ostra::Widget* _widget(int id) const;
    void _show(int id, bool visible);
};

}  // namespace Kessel
