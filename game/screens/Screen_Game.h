// Tarrow::Screen_Game — the screen a level is played on (screen 513).
//
// It owns one level world at a time (Tarrow::World), a camera with its
// controller and the heads-up display of "/Tarrow/Data/SN_Game.xml". It loads
// the level named in its property list, stages the level's opening (title
// card, camera fit, the hero's arrival), steps the world at a fixed rate,
// decides win and loss, writes progress to the save database and hands over to
// the results popup (522) or the pause overlay (520). The screen stays on the
// stack while the player retries or moves on: the world is swapped inside the
// screen behind a short fade of its own (replayLevel, nextLevel), which the
// overlays above call after putting this screen back on top.
//
// The code is split by area:
//   Screen_Game.cpp         life cycle, loading, stacking, messages, drawing
//   Screen_GameFrame.cpp    the frame, the fixed steps, win and loss, retry,
//                           next level, back key, pause and retry buttons
//   Screen_GameResults.cpp  the level's counters, result rows, achievements
//                           and the results popup's property list
//   Screen_GameCamera.cpp   camera, view box, slider, focus moves, touches
//   Screen_GameHero.cpp     hero rides and reactions, heads-up display, voice cues
//
// Loading stages: property list (the world load starts) → enter (the layout
// load starts) → both loaded, in either order → _finalLoadStep (mIsReady) →
// play. A retry or next level deletes the world and loads again behind the
// fade; the layout stays.
//
// Messages (category 16): 33 {"ScreenName" 513} on enter and on regaining the
// top (unless about to leave for the world select); 106 at each level load; 38
// at the end of loading; 13 analytics for retries, losses and wins. It reads
// 107 {"height"} (the banner) and consumes nothing.
//
// The voice-over controller is not part of this build: the screen reaches it
// through the plain function pointers of `voice` (empty pointers do nothing,
// and "is a line playing" answers false), so the game can wire one in later.
//
// The save database (key DB::kSaveDatabaseKey) is written through bound
// statements only: level files, pack and collectible names travel as values.
//
// Ownership: the screen manager owns the screen; the screen owns its world,
// camera, controller and fade. The hero actor belongs to the character manager.
// Failures are not reported: a missing layout, level, hero, portal or database
// row leaves the parts that need it out. Main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "game/screens/ScreenCurveRequest.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/PropertyList.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Ostra {
class SkeletonActor;
class Transition;
class Widget_Slider;
class Widget_Label;
}  // namespace Ostra

namespace Tarrow {

class World;
class Pipe;

class Screen_Game : public KSScreen, public Ostra::MessageReceiver {
public:
    // Widget ids of the layout.
    enum WidgetId : int {
        kHeadFirst = 100,          // 100, 101, 102: secondary-goal heads
        kCollectibleSlot = 105,
        kCollectibleIcon = 106,
        kTitleLabel = 110,
        kShorthandLabel = 120,
        kTitleSideRight = 130,
        kTitleSideLeft = 131,
        kPauseButton = 200,
        kRetryButton = 210,
        kRetryButton2 = 211,
        kFingerCatcher = 220,
        kCameraSlider = 230,
        kHeroButton = 240,
        kHintText = 290,
        kHintPointer = 291,
        kHintTarget = 292,
        kCollectibleTemplateFirst = 300,  // 300 + collectible texture index
    };

    // Which way up the hero rides a tube.
    enum AnimateTarrowHeadPreference : int {
        kHeadNoPreference = 0,  // chosen at random
        kHeadUp = 1,
        kHeadDown = 2,
    };

    // Voice line types the screen asks for (the voice table's LineType numbers).
    enum VoiceLineType : int {
        kVoiceLevelIntro = 0,
        kVoiceLevelWin = 1,
        kVoiceLevelFail = 2,
        kVoiceIdleBark = 3,
        kVoiceLevelIntroBonus = 4,
        kVoiceLevelWinBonus = 5,
        kVoiceLevelFailBonus = 6,
        kVoiceIdleBarkBonus = 7,
    };

    // What the voice controller's callbacks hand over. `state`: 0 playing, 1
    // paused, 2 stopped (event callback only). The will-play callback may
    // change `delay` (seconds before the line starts).
    struct VoiceCallbackInfo {
        int type = 0;
        std::string voice;
        std::string character;
        float delay = 0.0f;
        int state = 0;
    };

    // The voice-over controller as the screen uses it.
    struct VoiceHooks {
        // Asks for a line of `type` for the first location of `locations` that
        // has one; true when a line started.
        bool (*notifyEvent)(int type, std::vector<std::string> const& locations, bool force, bool allowNoLocation,
                            float delay) = nullptr;
        void (*stopVoices)() = nullptr;
        void (*pauseVoices)(int which) = nullptr;
        void (*resumeVoices)() = nullptr;
        bool (*voiceIsPlaying)() = nullptr;
        // Installs (or with empty callbacks removes) the event and will-play
        // listeners; both receive a VoiceCallbackInfo*.
        void (*setCallbacks)(Ostra::SharedPtr<Ostra::Callback> event, Ostra::SharedPtr<Ostra::Callback> willPlay) =
            nullptr;
        // Holds back (true) or releases (false) the subtitle line.
        void (*suspendSubtitle)(bool suspended) = nullptr;
    };
    static VoiceHooks voice;

    // Message numbers of the conversation with the shell.
    static constexpr int kAnalyticsMessage = 13;
    static constexpr int kScreenEnteredMessage = 33;
    static constexpr int kLoadingDoneMessage = 38;
    static constexpr int kBannerQuery = 106;
    static constexpr int kBannerAnswer = 107;

    // Level played when the property list names none.
    static char const* const kDefaultLevel;  // "/Tarrow/Levels/test.png"
    static char const* const kLayoutName;    // "Game"
    static char const* const kBounceCurve;   // "/Tarrow/Curves/one_to_one_bounce_fade.xml"

    // Set by the world when a star seed is killed; read and cleared each frame.
    static bool mStarseedDead;

    Screen_Game();
    // Deletes world, camera controller and fade; unhooks the hero and the voice callbacks.
    ~Screen_Game() override;

    // --- screen interface ---

    void enter() override;
    void exit() override;
    void recreateGraphicsContext() override;
    void beingStacked() override;
    void regainedTop() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void loadPropertyList(Ostra::PropertyList const& list) override;
    void backKeyPressed() override;
    void accelerometerChanged(float x, float y, float z) override;
    void handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event) override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    bool messageRx(Ostra::Message const& message) override;

    // --- operations the overlays call ---

    // Loads `levelPath` (with `metaFile` when it has more than one character)
    // into a new world; the previous world must already be gone.
    void loadLevel(std::string const& levelPath, std::string const& metaFile);
    // A new, empty world (the caller's to delete) as this screen plays levels
    // in: its grid width chosen for the screen's shape, its terrain and
    // backdrop pictures given.
    static World* newPlayWorld();
    // Plays the level again behind the screen's fade (0.25 s slow, else 0.01 s).
    void replayLevel(bool slowFade);
    // Moves to the next level of the pack (or leaves for the world select or
    // the pack's payoff after its last level). The second argument has no effect.
    void nextLevel(bool slowFade, bool unused = false);
    // True when the level and the layout are in and the final step has run.
    bool finishedLoading() const;
    void setIsDrawPause(bool paused) { mDrawPaused = paused; }

    // --- parts of the frame (public for the tests) ---

    // Applies a finished attempt's counters (and with `finished` its result) to
    // the level's row; see Screen_GameResults.cpp.
    void _updateDatabase(bool finished);
    void _pushLevelResultsScreen();
    void _checkProgressAchievements();
    void _checkOneTimeAchievements(float unused);
    void _gameWon();
    void _gameLost();

    // Camera and input (Screen_GameCamera.cpp).
    void _updateCameras(float dt);
    void _updateCameraBounds();
    void _clipCameraToWorld();
    void _setSliderFromCamera();
    void _setCameraFromSlider();
    // The world's top edge off: steam leaves only above the higher of the
    // camera's top and `levelTop`.
    void _openTopEdge(float levelTop);
    void _focusOnMudlin(bool quick);
    void _focusOnPosition(Ostra::Vector2 const& position, float zoom, float duration, float pause, bool quick);
    void _updateMudlinButtonPlacement();
    // The finger catcher, slider and hero button; false for other widgets.
    bool _handleInputWidget(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget);
    // Screen points (origin top left, y down) to world units through the camera, and back.
    Ostra::Vector2 screenToWorld(Ostra::Vector2 const& screen) const;
    Ostra::Vector2 worldToScreen(Ostra::Vector2 const& world) const;
    // The level box (left, bottom, right, top); `adjusted` applies the tablet
    // raise. False (box zero) without a world.
    bool levelBox(float box[4], bool adjusted) const;
    // The first portal's world position, (-1, -1) without one.
    Ostra::Vector2 portalPosition() const;

    // Hero, heads-up display and voice (Screen_GameHero.cpp).
    void _animateTarrow(bool entering, AnimateTarrowHeadPreference preference);
    void _updateAnimatingTarrow(float dt);
    void _updateStarCounter();
    void _updateTitleWidgets(float dt);
    void _updateCollectibleAnimation(float dt);
    void _updateSpecialAnimations(float dt);
    void _updateIdleTimer(float dt);
    void _playTalkAnimation(std::string const& character);
    void _stopTalkAnimation(bool force);
    void _goIntroVoice();
    // The level key of voice locations: storyline "-" pack "-" level.
    std::string _voiceLevelKey() const;

    // Member callbacks.
    void _curveLoadCallback(void* data);
    void _finishedLoadingWidgets(void* data) override;
    void _loadLevelPart2(void* data);
    // A level that cannot be played (its World reports the load failed) is
    // left once: its outcome is marked failed, a notice tells the player, and
    // the level select (the world select outside every pack) takes over.
    // True when the level was left.
    bool _leaveIfLoadFailed();
    void _bombCallback(void* data);
    void _collectibleCallback(void* data);
    void _animationEventCallback(void* data);
    void _voiceEventCallback(void* data);
    void _voiceWillPlayCallback(void* data);

    // --- state (read by the tests and the overlays) ---

    // The pause-requested flag is the engine's first screen flag (the leaving
    // flag of the other screens): set by the back key, cleared when the screen
    // regains the top and when its own fade ends.
    bool& mPauseRequested;

    int mIsPlayable;               // 0 with "JustWatching" 1: no outcome, no interface
    float mPhysicsAccumulator;     // simulated seconds owed to the world
    int mStepsLastFrame;           // fixed steps the last frame ran
    World* mWorld;                 // owned
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mEmptyHeadTextures;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mHeadTextures;
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mSkullTextures;
    int mStarsShown;               // also the attempt's star count
    int mFailuresShown;
    Ostra::SharedPtr<Ostra::Texture> mEndcapTexture;
    bool mShowTopEdge;
    bool mShowBottomEdge;
    bool mIsReplay;
    std::string mLevelPath;
    // The level's LevelInfo row was there when it loaded: a result that then
    // finds none has lost its row, and is refused rather than "saved".
    bool mLevelHadRow = false;
    bool mFrozen;                  // covered, or results pushed: only the widgets update
    float mEndTimer;
    float mTitleTimer;
    float mPlayTime;
    bool mHasWon;
    bool mHasLost;
    bool mCameFromEditor;
    bool mLevelLoaded;
    bool mWidgetsLoaded;
    bool mIsReady;
    bool mLoadComplete;
    int mLoadCount;                // owed to TimesPlayed
    // When the last loadLevel began; its first drawn frame logs the time since
    // (info level), once per load, as it starts and once its drawing is issued.
    std::chrono::steady_clock::time_point mLoadStartedAt;
    bool mLoadTimeLogged = true;
    bool mFirstFrameIssued = true;
    uint64_t mPresentsBeforeFirstFrame = 0;
    int mFinishCount;              // owed to TimesFinished
    int mRetryCount;               // owed to TimesRetried
    int mRetryPresses;
    int mParTime;
    bool mFirstEntry;
    bool mIsNewBestScore;
    std::vector<std::string> mCollectiblesFound;  // every find of the attempt, saved at the win
    // The latest find of the attempt, the one the results popup names; empty without one.
    std::string latestFind() const { return mCollectiblesFound.empty() ? std::string() : mCollectiblesFound.back(); }
    float mCollectibleTimer;
    Ostra::Vector2 mCollectibleScreenPos;
    Ostra::Vector2 mCollectibleScreenSize;
    Ostra::Vector2 mCollectibleIconSize;
    Ostra::SharedPtr<Ostra::Curve> mBounceCurve;
    bool mBounceCurveLoaded;
    float mHintTimer;
    float mHintFadeTimer;
    Ostra::Widget* mHintPointer;   // widget 291; owned by the widget manager
    Ostra::Widget_Label* mHintLabel;
    Ostra::Vector2 mHintPointerHome;
    Ostra::Vector2 mHintPointerTarget;
    float mFocusHoldTimer;         // -1 once the level-start focus is over
    bool mQuickFocus;
    bool mWinFocusDone;
    bool mWinAnimStarted;
    Ostra::Camera* mCamera;                      // owned
    Ostra::CameraController* mCameraController;  // owned
    Ostra::Vector2 mCameraHome;
    Ostra::Vector2 mCameraSize;
    float mExtraTopRoom;
    float mViewBox[4];             // left, bottom, right, top
    Ostra::Widget_Slider* mSlider; // widget 230, or null
    bool mSliderShown;
    Ostra::Vector2 mSliderRestPos;
    Ostra::Transition* mLevelTransition;  // owned; the screen's own fade
    bool mReloadPending;
    int mTitleSideWidget;
    Ostra::SkeletonActor* mHero;   // not owned
    bool mIdleTapPlaying;
    bool mDrawPaused;
    bool mPerformanceTest;
    bool mMusicFadeIn;
    float mMusicFadeTimer;
    bool mTubeRiding;
    Pipe* mTubePipe;               // not owned
    bool mTubeForward;
    float mTubeT;
    float mTubeSpeed;
    bool mTubeEntering;
    bool mHeadUp;
    float mNoInputTimer;
    float mIdleTimer;
    int mIntroVoiceCount;
    std::string mLandingAnim;
    std::string mFailAnim;
    std::string mWinAnim;
    std::string mExitRockAnim;
    std::string mEnterRockAnim;
    std::string mTalkInAnim;
    std::string mTalkLoopAnim;
    std::string mTalkOutAnim;
    bool mTalking;
    bool mRetryAllowed;
    bool mIntroVoicePending;
    bool mLeavingToChapter;
    bool mLeftFailedLoad = false;  // the failed load was handled; the screen waits to be popped
    int mBannerHeight;             // 53 while a banner shows, else 0

protected:
    void _buildUI() override;

private:
    // The world's hero draw pass: `pass` (0 or 1) with a hero, none without.
    void _setHeroDrawPass(int pass);
    static constexpr int kNoHeroPass = -1;

    void _finalLoadStep();
    void _setTitleTexts();
    void _deleteWorld();
    void _startOwnFade(float duration);
    void _pauseSounds();
    void _resumeSounds();
    void _drawEndcaps();
    // Logs the level's load time once its first frame has been presented.
    void _logFirstDrawn();
    void _sendScreenEntered();
    void _sendAnalyticsGameAction(std::string const& action, std::string const& type, bool withType,
                                  Ostra::Property const* message);
    // The widget of the layout with that id as a label, or null.
    Ostra::Widget_Label* _label(int id) const;
    // Whether the level is a pack's first level (the first-level hint).
    bool _onPacksFirstLevel() const;
    // The screen position of the hero, or of the portal without a hero.
    Ostra::Vector2 _heroWorldPosition() const;

    ScreenCurveRequest mCurveRequest;
};

}  // namespace Tarrow
