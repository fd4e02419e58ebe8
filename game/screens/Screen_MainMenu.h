// Tarrow::Screen_MainMenu — the title screen (518).
//
// Navigation pushes it alone on an emptied stack. Its layout
// ("/Tarrow/Data/SN_MainMenu.xml") carries the title scene. Pushed with
// "FirstLoad" it is also the game's loader: while the title scene already
// shows, it brings in the shared content one step per frame (atlases, the
// hero, the notice overlay, fonts, fluid textures, sounds, a short outro)
// behind the progress bar (widget 60), then slides the buttons in and tells
// the shell the game has loaded (message 35). Later entries ("ReloadAtlases" or nothing) show the
// menu at once.
//
// Once loaded: play (200) sends the hero into the level (or the world
// select) when his play animation ends; more games (201), settings (202) and
// the two social pages (210, 211); the hero idles on widget 300 and answers
// taps; a goblin pops up in three places (410); the faucet drips (310); leaves
// follow a finger over the scene (330); the back key asks whether to quit.
// Play shines now and then to draw the eye.
// The screen places advertisement zone 2 on widget 212 and keeps its bottom
// buttons above the banner.
//
// Ownership: the screen owns its goblin sprite and both particle emitters;
// the hero (skeleton actor 1000) belongs to Ostra::CharacterManager and
// outlives the screen. The statics (atlas list, atlas counter, outro fade)
// are shared by every instance. Every content file is read through the file
// manager; a missing one is logged by the engine and the load goes on.
//
// Main thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/PropertyList.h"

#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace Ostra {
class ParticleEmitter;
class SkeletonActor;
class Sprite;
class Widget;
}  // namespace Ostra

namespace Tarrow {

class Screen_MainMenu : public KSScreen, public Ostra::MessageReceiver {
public:
    // The only argument of every first-load step: the progress count going in
    // and coming out, and whether the step has finished.
    struct LoadStepParameters {
        int count;
        bool done;
    };

    struct AtlasToLoad {
        std::string imageList;
        bool preload;  // the atlas texture is fetched as soon as its list is in
    };

    // A goblin place: fraction of the screen size plus an offset in screen units.
    struct GoblinPosition {
        Ostra::Vector2 fraction;
        Ostra::Vector2 offset;
    };

    // Widget ids of the layout this screen acts on.
    enum WidgetIds : int {
        kProgressBar = 60,
        kLogo = 100,
        kPlay = 200,
        kMoreGames = 201,
        kSettings = 202,
        kFacebook = 210,
        kTwitter = 211,
        kAdPlaceholder = 212,
        kAnimationTest = 220,
        kAchievementsTest = 221,
        kHeroArea = 300,
        kFaucet = 310,
        kNoAction = 320,
        kLeafCatcher = 330,
        kGoblinArea = 410,
    };

    // The hero's id in Ostra::CharacterManager.
    static constexpr int kHeroActorId = 1000;
    // The longest the slide-in of the buttons takes, and the exit of the buttons after play.
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kExitSeconds = 0.5f;

    static std::vector<AtlasToLoad> const mAtlasesToLoad;
    static int const mAtlasesToLoadCount;  // 12
    static int mCurrentAtlas;              // next entry of mAtlasesToLoad to load
    static int mLoadingAlpha;              // the outro's fade counter (255 at each entry)
    static GoblinPosition const mGoblinPositions[3];

    Screen_MainMenu();
    // Deletes the goblin and the emitters, stops listening to the hero.
    ~Screen_MainMenu() override;

    // "FirstLoad": the queue will run; "ReloadAtlases": the atlases are
    // reloaded now (the language may have changed); otherwise nothing to load.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Atlases, preferred language (first load), layout, then the queue (first
    // load) or the hero and the running menu at once.
    void enter() override;
    // Hides advertisement zone 2, stops listening to the hero, stops the menu sound.
    void exit() override;
    // Nothing unless the screen is on top: the queue while loading, else the menu.
    void update(float dt, bool isTop) override;
    // The interface pass (layers other than 0): widgets, emitters, goblin and hero.
    void draw(int layer) override;
    // The quit question, once loaded, on top and with no transition running.
    void backKeyPressed() override;
    void accelerometerChanged(float, float, float) override {}

    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    // The base's click sounds, except for the scene's touch areas.
    void handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event) override;
    // The shell's replies (22, 24, 26, 30, 107, 113); true when consumed.
    bool messageRx(Ostra::Message const& message) override;

    // --- the first-load steps (each gets a LoadStepParameters*) ---
    static void _loadAtlases(void* data);
    static void _loadTarrow(void* data);
    // Wires the notice overlay into the screen manager and the achievements;
    // the shell calls it again when it leaves the earlier game's demo.
    static void _loadAchievements(void* data);
    static void _loadFonts(void* data);
    static void _loadFluidTextures(void* data);
    static void _loadSounds(void* data);
    static void _loadOutro(void* data);

    // --- helpers, public for the tests ---

    // Runs one step of the first-load queue and updates the progress bar.
    void _runLoadStep();
    // Every recorded widget at its layout position + offset.
    void _offsetWidgets(Ostra::Vector2 const& offset);
    // Takes (or makes and loads) the hero and puts him on the title scene.
    void _initTarrow();
    // The running menu starts: audio settings, emitters, menu sound, voice packs.
    void _goEnter();
    // Where goblin place `index` (0..2) lies on this screen.
    static Ostra::Vector2 goblinPlace(int index);
    // The hero's leap into the can on play: "t" on a Monday of the player's
    // own calendar, "s" on every other day.
    static char const* playAnimationFor(std::tm const& localTime);
    // The hero's animation events (AnimationEventCallbackParameters*).
    void _animationEventCallback(void* data);
    // The goblin sprite's events (SpriteAnimationEventCallbackParameters*).
    void _goblinAnimCallback(void* data);
    // Answers of the file manager and the sound manager.
    static void _atlasLoaded(void* data);
    void _fileExistsCallback(void* data);
    void _gotSE(void* data);

    // --- state (public: read by the tests) ---
    bool mFirstLoad;
    std::vector<Ostra::SharedPtr<Ostra::Callback>> mLoadSteps;
    int mLoadStepIndex;
    int mLoadProgress;
    int mLoadTotal;
    bool mLoadingDone;
    bool mWidgetsReady;
    bool mStartupMessagesSent;
    Ostra::SkeletonActor* mHero;         // not owned
    Ostra::Sprite* mGoblin;              // owned
    Ostra::Widget* mGoblinButton;        // owned by the widget manager
    float mGoblinTimer;
    std::map<Ostra::Widget*, Ostra::Vector2> mBasePositions;
    Ostra::Vector2 mSlideFrom;
    Ostra::Vector2 mSlideTo;
    float mSlideTime;
    float mSlideDuration;
    float mHiddenOffsetX;
    float mShownOffsetX;
    Ostra::SharedPtr<Ostra::Curve> mBounceCurve;

    // Interaction.
    struct ExitPath {
        Ostra::Vector2 start;
        Ostra::Vector2 target;
    };
    float mExitTimer;
    std::map<Ostra::Widget*, ExitPath> mExitPaths;
    bool mLeaving;
    bool mInputLocked;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mMenuSound;
    bool mResumeMenuSound;
    Ostra::ParticleEmitter* mLeafEmitter;    // owned
    Ostra::Vector2 mLeafPosition;
    float mLeafSoundTimer;
    Ostra::ParticleEmitter* mFaucetEmitter;  // owned
    float mBannerHeight;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    // Sends message `id` of category 16 with `properties`.
    static void _send(int id, Ostra::PropertyList const& properties = Ostra::PropertyList());
    void _updateBanner();
    void _updateMenu(float dt);
    void _updateSlide(float dt);
    void _updateGoblin(float dt);
    void _updateExit(float dt);
    void _handleLeaves(Ostra::Widget* catcher);
    void _pressButton(int widgetId);
    void _stopMenuSound();
    void _listenToHero(bool listen);
    void _setGoblinVisible(bool visible);
    // Which goblin place the goblin stands on exactly; -1 for none.
    int _goblinPlaceIndex() const;
    void _placeAdvertisement(bool withSize);

    // Answers of requests this screen starts find nothing once it is gone.
    Ostra::Lifeline<Screen_MainMenu> mLifeline;
};

}  // namespace Tarrow
