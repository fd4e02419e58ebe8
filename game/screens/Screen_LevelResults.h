// Tarrow::Screen_Popup — the results popup shown over a won level (screen 522).
//
// The in-game screen pushes it (ScreenSettings::goLevelResults) with the
// results: "Stars", "BonusTime", "ScoreStars", "ScoreTime", "ScoreOverflow",
// "IsHighScore", "LocationTag", "CollectibleID", "IsBonus", "IsSecret",
// "TarrowHeadUp" (see loadPropertyList). Layout "/Tarrow/Data/SN_Popup.xml",
// "SN_Popup_Bonus.xml" on a bonus level, else "SN_Popup_Secret.xml" on a
// secret level.
//
// When the layout is in, the panel (every widget 100..190) slides in from
// above over 1.25 s, the earned stars (130..132) pop in, the counters
// (150..153) count the scores up, the buttons (300..304) slide in, short
// result texts (bonus time, high score, first collectible) show one after
// another in label 170, and the hero hangs in the glass tube (widget 30)
// that floats in from above — after a bonus level the villain rides his
// balloon machine instead, drawn into an offscreen picture inside frame 190.
// Tube walls (21, 26) and wind ribbons stream past (ResultsDecorations.cpp).
//
// Replay (300) and next level (301) slide the widgets out, ask the in-game
// screen below to load the level (1.5 s later), and reveal it once it reports
// the level ready. Level list (302), collectibles (303), main menu (304) and
// the back key navigate at once. After the first leaving choice no button
// reacts any more. Next level shines to draw the eye, or replay when the
// next level cannot be played.
//
// Posts (ResultPosts.cpp): when the player allowed social posting, a first
// collectible, a three-star level and every achievement reported since the
// last posts are queued and handed to the shell one at a time (messages 29,
// 30, 64, 63, 95, 96; the dialogue 506 with "ID" 17 when not logged in).
//
// Messages sent (category 16): 32 on the 5th, 10th ... level of a pack, 33
// {"ScreenName" 522} on enter and on regaining the top, and the posting
// messages. The win voice line goes through Screen_Settings::services.
//
// Ownership: the popup owns the villain, the balloon machine, its string,
// the wind set, the picture buffer and its looping sound; the hero is the
// character manager's (id 1000) and is only borrowed. Owned by the screen
// manager; main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Particles/RibbonParticleSet.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/PropertyList.h"

#include <map>
#include <string>
#include <vector>

namespace Ostra {
class Node;
class RenderTexture2D;
class SkeletonActor;
class SoundEffectInstance;
class Texture;
class Widget_Label;
}  // namespace Ostra

namespace Tarrow {

class SeaweedStrand;

class Screen_Popup : public KSScreen, public Ostra::MessageReceiver {
public:
    enum AnimationType : int {
        AT_SLIDE = 0,
        AT_SCALE = 1,
        AT_COUNT = 3,
        AT_BOB = 4,
    };

    // The scripted motion of one widget.
    struct AnimationInformation {
        float timeLeft = 0.0f;  // > 0: timed phase left; <= 0: minus the seconds since it ended
        float delay = 0.0f;
        float duration = 1.0f;
        bool animateIn = true;  // displaced -> home (true) or home -> displaced
        Ostra::Vector2 home;
        Ostra::Vector2 offset;  // in half screens (y down)
        float startScale = 0.0f;
        float settleTime = 0.0f;
        float bobFrequency = 0.0f;  // radians per second
        Ostra::Vector2 bobAmplitude;
        int countTarget = 0;
        int countRate = 0;  // numbers per second
        std::vector<AnimationType> types;
    };

    enum WidgetId : int {
        kTubeBackground = 10,
        kTubeWallA = 21,
        kTubeWallB = 26,
        kTube = 30,
        kPanelFirst = 100,
        kTitleLabel = 110,
        kReferenceStar = 120,
        kFirstStar = 130,
        kFirstCaption = 140,
        kTimeCounter = 150,
        kStarCounter = 151,
        kOverflowCounter = 152,
        kTotalCounter = 153,
        kSecretHeading = 101,
        kTallyLabel = 170,
        kLikeButton = 180,
        kLikeCount = 181,
        kPictureFrame = 190,
        kPanelLast = 190,
        kReplayButton = 300,
        kNextButton = 301,
        kLevelListButton = 302,
        kCollectiblesButton = 303,
        kMainMenuButton = 304,
        kCollectiblesIcon = 310,
        kFirstCollectibleTexture = 311,
    };

    static float const INTRO_DURATION;           // TC::DEFAULT_TRANSITION_FADE_LENGTH
    static Ostra::Vector2 const TUBE_TILE_SPEED;  // (0, 0.0025)
    static constexpr int kLoopSoundGroup = 390;
    static constexpr int kHeroId = 1000;

    // Shows a text of the panel (a result text in 170, the secret level's
    // heading in 101): a text too wide for one line at the label's size is
    // broken into lines, which the label's box holds at that size (it
    // shrinks them only when they are too many).
    static void showPanelText(Ostra::Widget_Label* label, std::string const& text);

    Screen_Popup();
    // Takes the popup's listeners off the hero and the bonus actors and
    // releases everything it made.
    ~Screen_Popup() override;

    // Characters, layout, messages 32 / 33, wind, music, the looping sound.
    void enter() override;
    // Stops the looping sound.
    void exit() override;
    // Rebuilds the villain's picture buffer.
    void recreateGraphicsContext() override;
    // Pauses the looping sound (and forgets the fingers, as every screen).
    void beingStacked() override;
    // Resumes the looping sound; 33 {"ScreenName" 522}.
    void regainedTop() override;
    // Only while mUpdateEnabled (see the header comment).
    void update(float dt, bool isTop) override;
    // Nothing in layer 0 or while mDrawEnabled is clear.
    void draw(int layer) override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
    // Once: a bonus level goes to the world select, a secret level to the
    // main menu, any other to the level select.
    void backKeyPressed() override;
    void accelerometerChanged(float x, float y, float z) override;
    // The click sounds, except for the tube (30).
    void handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event) override;
    // Connectivity (30), login (63) and post-sent (96) answers for the posts.
    bool messageRx(Ostra::Message const& message) override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // Every record slides back out the way it came over 0.75 s, the tube by
    // `tubeOffset`; the reload waits 1.5 s. Stops listening to the hero.
    void _animateWidgetsOut(Ostra::Vector2 tubeOffset);
    // One frame of every widget record.
    void _updateWidgetAnimations(float dt);
    // One frame of the result texts in label 170.
    void _updateTally(float dt);
    // The result texts for the current results, in showing order; sets mKeepLastTally.
    std::vector<std::string> _buildTallyTexts();
    // "m:ss".
    static std::string _formatBonusTime(int seconds);

    // The looping sound's answer (SoundInstanceLoadedParameters*).
    void _gotSE(void* data);
    // The hero's animation events (AnimationEventCallbackParameters*).
    void _animationEventCallback(void* data);

    // --- posts (ResultPosts.cpp) ---

    // Queues the posts and sends the connectivity check when posting is allowed.
    void _publishLevelResultsToFacebook();
    // Sends the next queued post (95), or empties the queue after the last.
    void _publishNextFacebookAction();
    // The post of one kind, Locale included.
    static Ostra::PropertyList _makePost(std::string const& action, std::string const& objectType,
                                         std::string const& title, std::string const& album, int photoCaption);

    // --- decorations (ResultsDecorations.cpp) ---

    void _setupRenderBuffer(int width, int height);
    // Rolls for one new wind ribbon (about one frame in ten).
    void _addWindParticles();
    void _animationEventCallbackVex(void* data);
    void _animationEventCallbackPuffkin(void* data);
    // Builds the villain, the balloon machine and its string (bonus, enter).
    void _buildBonusCharacters();
    // The wind set and its texture (enter).
    void _buildWind();
    // The bonus picture and actors once the layout is in.
    void _setUpBonusPicture();
    // Tube background speed and walls once the layout is in.
    void _setUpTube();
    // Per frame: tube walls and wind (before the result texts).
    void _updateDecorations(float dt);
    // Per frame: the villain and the balloon machine (after the hero).
    void _updateBonusActors(float dt);
    // Draws the wind ribbons into the batch (between the widget layers).
    void _drawWind();
    // Draws the villain's picture and the balloon (bonus, after the widgets).
    void _drawBonus();
    // Drops every decoration object (destructor).
    void _releaseDecorations();
    // sqrt by halving the float's exponent bits (a rough first guess).
    static float _approxSqrt(float x);

    // --- results ---
    int mStars;
    int mBonusTime;
    int mScoreStars;
    int mScoreTime;
    int mScoreOverflow;
    bool mIsHighScore;
    std::string mLocationTag;
    std::string mCollectibleID;
    bool mIsBonus;
    bool mIsSecret;
    bool mHeadUp;

    // --- state ---
    Ostra::SkeletonActor* mHero;  // not owned
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mLoopSound;
    std::map<Ostra::Widget*, AnimationInformation> mWidgetAnimations;
    std::vector<std::string> mTallyTexts;
    int mTallyIndex;
    float mTallyTimer;
    Ostra::Color mTallyColor;
    bool mKeepLastTally;
    bool mTapBusy;
    bool mShowHero;
    bool mDrawEnabled;
    bool mUpdateEnabled;
    bool mExiting;
    bool mReplay;
    float mOutroTimer;
    float mIntroTimer;
    // The button that shines: next level (301) when the next level can be
    // played, else replay (300); -1 before the layout is in.
    int mShineButton;

    // --- posts ---
    std::vector<Ostra::PropertyList> mPostQueue;
    int mPostIndex;

    // --- decorations ---
    Ostra::SkeletonActor* mVexActor;     // owned
    Ostra::SkeletonActor* mPuffkinActor;  // owned
    SeaweedStrand* mBalloonString;       // owned
    Ostra::Node* mBalloonStringBone;     // the machine's, or null
    float mBalloonTimer;
    Ostra::SharedPtr<Ostra::RenderTexture2D> mRenderBuffer;
    Ostra::Widget* mTubeWallA;
    Ostra::Widget* mTubeWallB;
    Ostra::Vector2 mTubeWallStart;
    Ostra::RibbonParticleSet<10>* mWind;  // owned
    Ostra::SharedPtr<Ostra::Texture> mWindTexture;
    float mLastDt;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    class SoundArrived;

    void _buildIntroRecords();
    void _setUpCollectiblesButton();
    void _listenToHero(bool listen);
    void _sendScreenShown();

    Ostra::SharedPtr<Screen_Popup*> mSelf;  // cleared on deletion; late sound answers check it
};

}  // namespace Tarrow
