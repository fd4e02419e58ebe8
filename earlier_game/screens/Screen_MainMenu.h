// Kessel::Screen_MainMenu — the earlier game's title screen (screen 3).
//
// The demo bridge pushes it with {"FirstLoad": 1}: the screen then does the
// earlier game's start-up work one step a frame behind a progress bar and the
// logo, under a closed cloth curtain — the texture atlases of
// firstLoadAtlases() (one request a frame), the notice centre (a hook), the
// fonts, the fluid textures, the sound list (then message 98 so the bridge
// takes the music out of the archive) — fades the logo out in eight frames,
// builds the menu and swings the curtain open. Entered without "FirstLoad"
// (from the level select or settings) it builds the menu at once.
//
// Building the menu also carries old save rows forward: the 'PreferredLanguage'
// Settings row (an index into mLanguageList, checked) moves into PlayerData,
// the stored preferred language becomes current, levels of the second
// storyline finished before food existed get their food, and the hourly play
// report is sent when the play time has grown past the stored count.
//
// Widgets of "/Data/SN_MainMenu_demo.xml": 0 play (opens the level select of
// the first pack, or the intro cut-scene on its way there through
// hooks.playIntroBeforeLevels: the demo has no world select), 1 settings, 50 the music note
// and 52 the tear (sounds and the hidden press sequences), 99 version label,
// 100 hides the developer buttons, 202 build information, 1000 + i the badge
// of pack i (shown when every level of the pack has three stars), 99999 back
// to the newer game (message 97). Press codes are widget id - 1000.
//
// Dialogue requests (screen 12 with "DialogueType", "Header", "Body", "ID")
// are pushed only when the earlier game's loader serves screen 12; answers
// arrive as messages 12 (yes) and 13 (no). The back key asks the quit question
// when there is a dialogue to ask it with, otherwise it leaves the earlier game.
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
        bool loadTextureAtOnce;  // the first screens draw from it (its sheet loads with the list either way)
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
        // Play, with the level select's pack chosen: replaces the stack by the
        // intro cut-scene, which then opens the level select; false when it
        // does not (the menu then opens the level select itself).
        bool (*playIntroBeforeLevels)() = nullptr;
    };
    static Hooks hooks;

    enum WidgetId : int {
        kPlayButton = 0,
        kSettingsButton = 1,
        kNoteWidget = 50,
        kNoteShadow = 51,
        kTearWidget = 52,
        kVersionLabel = 99,
        kHideDeveloperButton = 100,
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

    // The atlases of the first load, in load order; the transition screen that
    // leaves the earlier game unloads exactly these (and the promotion atlas).
    static std::vector<AtlasToLoad> const& firstLoadAtlases();
    static char const* const kPromotionAtlas;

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
    // Live note, tear and snowflake particles (0 before the menu is built).
    int liveParticles() const;

    // Class-wide first-load state.
    static int mCurrentAtlas;  // next atlas to request
    static int mLoadingAlpha;  // opacity of the logo and progress bar, 255 .. 0

private:
    typedef void (Screen_MainMenu::*LoadStep)(LoadStepProgress&);

    void _loadAtlases(LoadStepProgress& progress);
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
    void _updateBounces(float dt);
    void _addDriftingNote();
    void _noteBurst();
    void _tearBurst();

    // The hidden sequences; true when the press broke a sequence.
    bool _judgeSequencePress(int widgetId, int code);
    void _startSequenceWith(int widgetId, int code);
    void _sequenceComplete(int which);
    void _widgetAction(int widgetId, bool brokeSequence);
    void _playFirstLevel();
    void _ratingPrompt(Ostra::Message const& message);
    void _answerRatingPrompt(bool accepted);
    void _showBuildInformation(Ostra::Message const& message);
    // Pushes the dialogue screen when it is served; false when it is not.
    bool _requestDialogue(int type, std::string const& headerId, std::string const& body, int id);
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
    int mSequenceState;
    int mHiddenLevelChoice;
    int mHiddenLevelCountdown;
    bool mThemeEffectsEnabled;
};

}  // namespace Kessel
