// Kessel::Screen_Popup — the earlier game's level results (screen 7).
//
// The play screen pushes it over itself when a level ends, with the whole
// result in its property list (keys under loadPropertyList). The popup pulls
// a cloth curtain across the level, brings in the result panel, pops the
// stars, counts the total up (13 points per update), shows its queued
// messages one after another (bonus time, new best score, collectible found,
// pack unlocked), slides in the buttons and the collectible, and waits:
// 0 replay, 1 next level (or a menu chosen by the kind of level), 2 main menu,
// 3 collection. Replay and next level do not leave at once: the panel fades,
// the play screen underneath reloads (PlayScreenLink), the curtain opens and
// the popup pops itself.
//
// Three looks: normal (mMode 0: a shower curtain, the hero and its soft
// shadow), Grumbo (1: the second character's storyline and every challenge;
// a stage curtain made of widgets 70..73 and a spotlight the finger drags)
// and Quorrel (2: two magic curtains, a stage and one or ten stars).
// Layouts "/Data/SN_Popup.xml", "SN_Popup_Grumbo.xml",
// "SN_Popup_GrumboChallenge.xml", "SN_Popup_Quorrel.xml".
//
// The sequence (update) is one state number and one clock; every fade and
// slide is recomputed from the clock. States: 0 waiting for the layout and
// three curves, 1 curtain and panel, 3 stars, 4 score rows, 5 buttons,
// 6 collectible, 7 idle (buttons answer), 8 leaving. The curtains and the
// slides advance a fixed 1/30 s per update.
//
// Every stack change ends on a screen the earlier game's loader serves: the
// credits, collection and challenge lists are not part of this program, so
// those choices lead to the level select or the main menu. Its questions (the
// collectible hint, a refused post) push the dialogue screen (12), which the
// loader does not serve: they leave the stack as it is.
//
// Messages (category 16): 11 and 31 on enter, 87 after the layout, 32 on
// replay and next, 27/61/92 for the result posts; it answers 28, 60, 93, 88.
// Owned by the screen manager; main thread only.
#pragma once

#include "earlier_game/screens/KesselDecorations.h"
#include "earlier_game/screens/KesselScreen.h"
#include "game/screens/ScreenCurveRequest.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/RenderTarget.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/PropertyList.h"

#include <string>
#include <vector>

namespace Ostra {
class ParticleSet;
class SkeletonActor;
class Texture;
class Widget_Label;
}  // namespace Ostra

namespace Kessel {

class Screen_Popup : public KSScreen, public Ostra::MessageReceiver {
public:
    enum Mode : int { MODE_NORMAL = 0, MODE_GRUMBO = 1, MODE_QUORREL = 2 };
    enum WidgetId : int {
        kReplayButton = 0,
        kNextButton = 1,
        kMainMenuButton = 2,
        kCollectionButton = 3,
        kTitle = 5,
        kStarsLabel = 7,
        kRowCaption0 = 8,   // 8, 9, 10
        kTotalCaption = 11,
        kRowValue0 = 12,    // 12, 13, 14
        kTotal = 15,
        kTotalBacking = 16,
        kStarSlot0 = 17,    // 17, 18, 19
        kStar0 = 20,        // 20, 21, 22
        kBackdrop = 23,
        kPanel = 24,
        kMessage = 26,
        kCollectiblePicture = 27,
        kCollectibleCaption = 28,
        kCollectibleGlow = 29,
        kBackdrop2 = 33,
        kChallengeCaption = 40,
        kChallengeText = 41,
        kGrumboPanelFirst = 50,  // 50..58
        kGrumboPanelHeight = 51,
        kGrumboCurtainFirst = 70,  // 70..73
        kStage = 200,
        kStageSparkles = 201,
        kQuorrelSlotTemplate1 = 210,
        kQuorrelStarTemplate1 = 211,
        kQuorrelSlotTemplate2 = 220,
        kQuorrelStarTemplate2 = 221,
        kQuorrelSlot0 = 230,
        kQuorrelStar0 = 250,
        kQuorrelTotalBacking = 270,
        kQuorrelTotal = 271,
        kQuorrelPlusOne = 272,
        kQuorrelBadge = 280,
        kLikeButton = 500,
        kLikeCount = 501,
    };
    // Message ids (category 16).
    static constexpr int kShowAdsMessage = 31;
    static constexpr int kHideAdsMessage = 32;
    static constexpr int kLikeCountRequest = 87;
    static constexpr int kLikeCountAnswer = 88;
    static constexpr int kCheckNetworkMessage = 27;
    static constexpr int kNetworkAnswer = 28;
    static constexpr int kLogInMessage = 61;
    static constexpr int kLogInAnswer = 60;
    static constexpr int kPostMessage = 92;
    static constexpr int kPostDone = 93;
    static constexpr float kCurveStep = 1.0f / 30.0f;  // curtain advance per update
    static char const* const kEaseInOutPath;
    static char const* const kEaseOutPath;
    static char const* const kBounceFadePath;

    // The slide of one curtain's top-left corner (the Grumbo look: the centre
    // of its stage curtain).
    struct CurtainSlide {
        Ostra::Vector2 start, end;
        int direction = 0;  // +1 closing, -1 opening, 0 still
        float progress = 0.0f;
        float spacingStart = 0.0f, spacingEnd = 0.0f;
    };

    Screen_Popup();
    ~Screen_Popup() override;

    // The result (see the header comment); also picks the jingle and stops the music.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void enter() override;
    void exit() override;
    void recreateGraphicsContext() override;
    void beingStacked() override;
    void regainedTop() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
    void backKeyPressed() override;
    void accelerometerChanged(float x, float y, float z) override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    bool messageRx(Ostra::Message const& message) override;

    // Stops the music and replaces the stack by the level list of the current
    // pack. With `movingOn` the list is asked for the next pack ("MoveToPack"),
    // as the play screen asks after a pack's last level; it opens there when
    // that pack is open.
    void goLevelSelect(bool movingOn = false);

    // --- helpers with no screen state (tested directly) ---

    // The bonus-time text "<BONUS_TIME>: m:ss" for d whole seconds, empty when d < 1.
    static std::string bonusTimeText(int seconds);
    // `format` with every "%s" (or the named "{name}") replaced by `name`;
    // other text, "%" signs included, is copied as it is.
    static std::string substituteName(std::string const& format, std::string const& name);
    // The title's text id for a star count.
    static char const* titleTextId(int stars);
    // g(x): 0 at or below 0, 255 at or above 1, else the integer part of 255 x.
    static int fadeValue(float x);
    // (g, g, g, g).
    static Ostra::Color grey(float x);
    // Each channel c becomes int(x c).
    static Ostra::Color scaledColour(Ostra::Color const& c, float x);
    // Each channel c becomes c - int(x c).
    static Ostra::Color fadedOutColour(Ostra::Color const& c, float x);

    // --- sequence (Screen_PopupSequence.cpp) ---
    void _stepCurtainAndPanel(float dt);
    void _startActor();
    void _stepStars(float dt);
    void _stepScoreRows(float dt);
    void _stepButtons(float dt);
    void _stepCollectible(float dt);
    void _stepIdle(float dt);
    void _stepCounter();
    void _stepMessages(float dt);
    void _stepLeavingFade(float dt);
    void _checkDeparture(float dt);
    void _startLeaving(bool goNext);
    float _easeInOut(float x) const;
    float _bounceFade(float x) const;

    // --- curtains, particles, drawing, posts (Screen_PopupCurtains.cpp) ---
    void _setupRenderTextureBuffer();
    void _setUpCurtains();
    void _transitionEnter(float duration);
    void _transitionExit(float duration);
    void _transitionExitLeft(float duration);
    void _transitionUpdate(float step);
    void _spawnAmbientParticle();
    void _addGrumboDust();
    void _addQuorrelParticles(Ostra::Vector2 const& position, int count);
    void _particleFadeOut();
    void _drawRenderTexturePass();
    void _publishLevelResultsToFacebook();
    void _publishNextFacebookAction();

    // --- layout (Screen_Popup.cpp) ---
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;
    void _curveLoadCallback(void* data);
    void _gotSE(void* data);
    // Asks the sound manager for sound `index` of `group`; _gotSE plays it.
    void requestJingle(int group, int index);
    void _queueMessages();
    void _queuePackUnlock();
    // Pushes the dialogue screen (12) with a one- or two-button question and
    // commits at once; `id` < 0 leaves the answer's "ID" out.
    static void askDialogue(int type, std::string const& header, std::string const& body, int id);

    Ostra::Widget* widget(int id) const;
    Ostra::Widget_Label* label(int id) const;
    void setVisible(int id, bool visible);
    void setBackground(int id, Ostra::Color const& colour);
    void setTextColour(int id, Ostra::Color const& colour);
    void slide(int id, Ostra::Vector2 const& from, Ostra::Vector2 const& to, float c);
    Ostra::Vector2 position(int id) const;
    int curtainsInUse() const;

    float mPlayTime, mParTime;
    bool mIsHiScore;
    int mStars;
    int mNewStars;
    int mDrops;
    int mCollectibleId;
    bool mIsNewCollectible;
    std::string mCollectibleName;
    bool mCollectibleAlert;
    bool mIsGrumboCollectible;
    int mChallengeId;
    Ostra::Color mMessageColour;
    Ostra::Color mCollectibleTextColour;
    std::vector<std::string> mMessages;
    float mMessageTimer;
    unsigned mMessageIndex;
    bool mLastMessageFades;
    std::vector<Ostra::PropertyList> mPendingPosts;
    int mPostIndex;
    ShowerCurtain mCurtains[2];
    CurtainSlide mCurtainSlides[2];
    float mSlideRate;
    float mCurtainDuration;
    int mCurtainCount;
    float mPopDelayTimer;
    bool mGoNext;
    int mCounterValue, mCounterTarget;
    bool mPreloadRequested;
    int mMode;
    int mState;
    Ostra::SharedPtr<Ostra::Curve> mEaseInOutCurve, mEaseOutCurve, mBounceFadeCurve;
    float mTimer;
    bool mExiting, mExitTransitionStarted, mLevelReloaded, mReplay;
    bool mLevelRequestDone;
    float mGlowAngle;
    Ostra::SkeletonActor* mActor;  // not owned
    Ostra::Color mActorColour;
    float mShadowAlpha;
    Ostra::SharedPtr<Ostra::RenderTexture2D> mRenderTexture;
    std::string mTileTexture;
    Ostra::SharedPtr<Ostra::Texture> mLightingTexture;
    Ostra::Color mLightingTint, mLightingColour;
    Ostra::SharedPtr<Ostra::Texture> mSpotlightTexture;
    Ostra::Vector2 mSpotlightPos, mSpotlightSize;
    float mSpotlightTimer;
    Ostra::Vector2 mSpotlightBasePos, mSpotlightBaseSize;
    Ostra::Vector2 mStarSize;
    Ostra::Vector2 mPanelHomePos, mStageHomePos;
    Ostra::Vector2 mButtonHomePos[4];
    Ostra::Vector2 mMenuButtonExitPos;
    int mCurvesLoaded;
    Ostra::ParticleSet* mAmbientParticles;  // owned
    Ostra::ParticleSet* mMagicParticles;    // owned
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mParticleTextures;
    int mSteamSpawnDivisor, mSparkleSpawnDivisor;
    bool mIsBonusLevel;
    bool mAttemptPackUnlock;
    bool mDrawEnabled, mUpdateEnabled;
    int mStarType;
    int mQuorrelStars;
    Ostra::Vector2 mPlusOneHomePos;
    Ostra::Color mQuorrelTotalColour;
    float mQuorrelTotalTextScale;
    int mTotalQuorrelStars;
    bool mHasNewStars;
    float mTimerAtExit;
    bool mPopRequested;  // the popup has asked to be popped
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mJingle;

    // The popup a jingle request answers; cleared by the destructor, so a late
    // answer reaches nobody.
    struct JingleTarget {
        Screen_Popup* popup = nullptr;
    };
    Ostra::SharedPtr<JingleTarget> mJingleTarget;

private:
    Tarrow::ScreenCurveRequest mCurveRequests[3];
};

}  // namespace Kessel
