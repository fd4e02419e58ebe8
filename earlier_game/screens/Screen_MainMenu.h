// Kessel::Screen_MainMenu — the earlier game's title screen (screen 3).
//
// The demo bridge pushes it with {"FirstLoad": 1}: the screen then does the
// earlier game's start-up work one step a frame behind a progress bar and the
// logo, under a closed cloth curtain — the texture atlases of
// firstLoadAtlases() (one request a frame), the hero (actor 0) with the shared
// curves, the notice centre (a hook), the fonts, the fluid textures with the
// play screens' curves, the sound list (then message 98 so the bridge takes the
// music out of the archive) — fades the logo out in eight frames, builds the
// menu and swings the curtain open. Entered without "FirstLoad" (from the
// level select or settings) it builds the menu at once. A level named in
// GameSettings::jumpLevel is played once per run from the first built frame.
//
// Building the menu also carries old save rows forward: the 'PreferredLanguage'
// Settings row (an index into mLanguageList, checked) moves into PlayerData,
// the stored preferred language becomes current, levels of the second
// storyline finished before food existed get their food, and the hourly play
// report is sent when the play time has grown past the stored count.
//
// Widgets of "/Data/SN_MainMenu_demo.xml": 0 play (the first level of pack
// 'LP_ONE' through GameSettings::goPlayLevel; the first play of a run sees the
// intro cut-scene before it, hooks.playIntroBeforeLevel), 1 settings, 2 and 8
// the two social links (message 26), 3 the maker's other games (message 10),
// 4 message 1, 5 the animation viewer, 6 screen 18 (served by nobody here),
// 7 the hero's touch ("Touch", then 2.5 s of rest), 50 the music note and 52
// the tear (sounds and the hidden press sequences), 99 version label, 100
// hides the developer buttons (5, 6, 99 and itself), 201 the logo (a picture
// of the current language when there is one), 202 build information, 1000 + i
// the badge of pack i (shown when every level of the pack has three stars;
// 1000 takes the theme's picture), 99999 back to the newer game (message 97).
// Press codes are widget id - 1000.
//
// Dialogue requests push screen 12 with "DialogueType", "Header", "Body" and
// "ID"; the earlier game's loader serves none, so the screen manager logs the
// request and nothing shows. Answers would arrive as messages 12 (yes) and 13
// (no). The back key asks the quit question and acts on no answer. Each press
// is traced at SV_DEBUG with its code and the press records.
//
// Owned by the screen manager; the hooks and the first-load state are
// class-wide (one first load per demo start). Main thread only.
#pragma once

#include "earlier_game/screens/KesselDecorations.h"
#include "earlier_game/screens/KesselScreen.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ostra {
class SkeletonActor;
}

namespace Kessel {

class Screen_MainMenu : public KSScreen, public Ostra::MessageReceiver {
public:
    struct AtlasToLoad {
        std::string path;
        bool loadTextureAtOnce;  // the first screens draw from it: upload its sheet on arrival, not on first use
    };
    // What one first-load step is given: progress units so far, and whether the step is over.
    struct LoadStepProgress {
        int unitsDone;
        bool done;
    };
    // Calls into parts of the earlier game this screen starts but does not own.
    // Empty pointers do nothing.
    struct Hooks {
        // Installs the notice centre over every screen (first load).
        void (*installNoticeCentre)() = nullptr;
        // Play, once goPlayLevel has queued the play screen: puts the intro
        // cut-scene in front of it (it hands the level on when it ends); false
        // when it does not, and the level follows the menu directly.
        bool (*playIntroBeforeLevel)() = nullptr;
    };
    // The default of playIntroBeforeLevel: the first play of a run, when the
    // cut-scene screen is served.
    static bool introBeforeQueuedLevel();
    static Hooks hooks;

    enum WidgetId : int {
        kPlayButton = 0,
        kSettingsButton = 1,
        kFirstLinkButton = 2,
        kMoreGamesButton = 3,
        kPlatformButton = 4,
        kAnimationViewerButton = 5,
        kScreen18Button = 6,
        kHeroTouch = 7,
        kSecondLinkButton = 8,
        kNoteWidget = 50,
        kNoteShadow = 51,
        kTearWidget = 52,
        kVersionLabel = 99,
        kHideDeveloperButton = 100,
        kLogoLabel = 201,
        kBuildInfoButton = 202,
        kFirstPackBadge = 1000,
        kProgressBar = 9998,
        kLeaveButton = 99999,
    };
    // Dialogue ids of the requests this screen makes.
    enum DialogueId : int { kHiddenLevelOffer = 3, kRatingPrompt = 4, kQuitQuestion = 7 };
    static constexpr unsigned kDialogueScreen = 12;
    static constexpr int kPressRecordSize = 10;

    // The old language indexes of the 'PreferredLanguage' Settings row.
    static constexpr int kLanguageListCount = 10;
    static Ostra::Language const mLanguageList[kLanguageListCount];
    // The press sequences (press codes; the six-press one holds notes 0..4).
    static int const kSixPressSequence[6];
    static int const kTenPressSequence[10];
    static int const kBuildInfoSequence[kPressRecordSize];

    // The atlases of the first load, in load order.
    static std::vector<AtlasToLoad> const& firstLoadAtlases();
    static char const* const kPromotionAtlas;
    // The curve collections the first load brings in: the menus' curves
    // (loaded with the hero) and the play screens' (with the fluid textures).
    static char const* const kGameCurves;
    static char const* const kPlayCurves;
    // The first pack badge's picture in a theme: this, "_", the theme, ".png".
    static char const* const kThemeBadgeBase;
    // The pack whose first level Play starts.
    static char const* const kPlayPack;

    Screen_MainMenu();
    ~Screen_MainMenu() override;

    // "FirstLoad" (any value) starts the first load; otherwise "ReloadAtlases"
    // asks for every first-load atlas again.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void enter() override;
    void exit() override {}
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void backKeyPressed() override;
    void accelerometerChanged(float x, float y, float z) override;
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    void handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event) override;
    bool messageRx(Ostra::Message const& message) override;

    // The seasonal burst on a shake; nothing while effects are off or cooling down.
    void triggerAccelerometerTheme();

    // True once the first load is over (at once for an entry without "FirstLoad").
    bool firstLoadFinished() const { return mFinishedLoading; }
    bool isFirstLoad() const { return mIsFirstLoad; }
    int loadUnitsDone() const { return mLoadUnitsDone; }
    int loadUnitsTotal() const { return mLoadUnitsTotal; }
    float curtainProgress() const { return mCurtainProgress; }
    int sequenceState() const { return mSequenceState; }
    int hiddenLevelChoice() const { return mHiddenLevelChoice; }
    std::deque<int> const& pressRecord() const { return mAllPresses; }
    float heroTouchCoolDown() const { return mHeroTouchCoolDown; }
    Ostra::SkeletonActor* hero() const { return mHero; }
    // Pictures the particles draw with, by texture index.
    std::vector<Ostra::SharedPtr<Ostra::Texture>> const& particleTextures() const { return mParticleTextures; }
    // GameSettings::jumpLevel has been played this run.
    static bool jumpedToLevel;
    // Live note, tear and snowflake particles (0 before the menu is built).
    int liveParticles() const;

    // Class-wide first-load state.
    static int mCurrentAtlas;  // next atlas to request
    static int mLoadingAlpha;  // opacity of the logo and progress bar, 255 .. 0

private:
    typedef void (Screen_MainMenu::*LoadStep)(LoadStepProgress&);

    void _loadAtlases(LoadStepProgress& progress);
    void _atlasLoaded(void* record);
    void _loadMudlin(LoadStepProgress& progress);
    void _loadNotices(LoadStepProgress& progress);
    void _loadFonts(LoadStepProgress& progress);
    void _loadFluidTextures(LoadStepProgress& progress);
    void _loadSounds(LoadStepProgress& progress);
    void _loadOutro(LoadStepProgress& progress);
    void _endFirstLoad();

    // Builds the menu: save-row migrations, layout, music, message 31.
    void _goEnter();
    // The hero (actor 0, made on first use) under the menu, idling.
    void _placeHero();
    void _applyThemeBadge();
    void _localiseLogo();
    void _fileExistsCallback(void* record);
    void _fitSettingsGlyph();
    void _jumpToLevel();
    void _reportPlayHours();
    void _migrateLanguageSetting();
    void _applyPreferredLanguage();
    void _catchUpFood();
    using Tarrow::KSScreen::_finishedLoadingWidgets;
    void _finishedLoadingWidgets();
    void _showPackBadges();
    void _initCurtain(bool closed);
    void _updateCurtain(float step);
    void _updateBuilt(float dt);
    // `noteSize`: the music note's size before its bounce this frame.
    void _updateBounces(float dt, Ostra::Vector2 const& noteSize);
    void _addDriftingNote();
    void _noteBurst();
    void _tearBurst();

    // The hidden sequences; true when the press broke a sequence.
    bool _judgeSequencePress(int widgetId, int code);
    void _startSequenceWith(int widgetId, int code);
    void _sequenceComplete(int which);
    void _widgetAction(int widgetId, bool brokeSequence);
    void _playFirstLevel();
    void _reportMisc(char const* key);
    void _openLink(int link);
    void _ratingPrompt(Ostra::Message const& message);
    void _answerRatingPrompt(bool accepted);
    void _showBuildInformation(Ostra::Message const& message);
    // Asks for dialogue 12 (pushed and committed at once); `id` -1 sends no "ID".
    void _requestDialogue(int type, std::string const& headerId, std::string const& body, int id);
    // Logs `text` after the press code waiting to be printed, if any.
    void _printPressLine(std::string const& text);
    void _leaveDemo();

    bool mIsFirstLoad;
    bool mFinishedLoading;
    std::vector<LoadStep> mLoadSteps;
    int mCurrentLoadStep;
    int mLoadUnitsDone;
    int mLoadUnitsTotal;
    int mNormalPackCount;
    Ostra::SharedPtr<Ostra::Texture> mLogoTexture;
    std::unique_ptr<Ostra::ParticleSet> mParticles;  // notes, tears, snowflakes
    std::vector<Ostra::SharedPtr<Ostra::Texture>> mParticleTextures;
    float mClock;
    float mNoteTimer;
    Ostra::SharedPtr<Ostra::Curve> mBounceCurve;
    float mNoteWidgetBounceTime;
    float mTearWidgetBounceTime;
    std::map<int, float> mBadgeBounceTimes;
    Ostra::Vector2 mNoteWidgetHome;
    Ostra::Vector2 mNoteWidgetSize;
    Ostra::Vector2 mTearWidgetSize;
    Ostra::Vector2 mBadgeSize;
    float mThemeCoolDown;
    float mJingleCoolDown;
    float mHeroTouchCoolDown;
    std::unique_ptr<ShowerCurtain> mCurtain;
    float mCurtainProgress;
    float mCurtainSpeed;
    Ostra::Vector2 mCurtainOpenPos;
    Ostra::Vector2 mCurtainClosedPos;
    int mCurtainDirection;
    bool mFirstFrameMessagesSent;
    bool mConnectivityAsked;
    // The hero standing under the menu: actor 0 of the character manager,
    // which keeps it when the screen goes.
    Ostra::SkeletonActor* mHero;
    std::deque<int> mSequencePresses;
    std::deque<int> mAllPresses;
    std::string mPressLine;  // "**code** ", printed with the next line of the press
    int mSequenceState;
    int mHiddenLevelChoice;
    int mHiddenLevelCountdown;
    bool mThemeEffectsEnabled;
};

}  // namespace Kessel
