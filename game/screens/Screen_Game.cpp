// Screen_Game: life cycle, loading, stacking, messages and drawing.
#include "game/screens/Screen_Game.h"

#include "game/objects/InteractiveObject.h"
#include "game/objects/Portal.h"
#include "game/objects/Door.h"
#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/LabelTextHelpers.h"
#include "game/screens/Notifications.h"
#include "game/screens/LevelOutcome.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"

#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/FrameClock.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <GLES/gl.h>

#include <algorithm>

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;

// The level's music: group 2, one track per level index.
int const kLevelMusicGroup = 2;

// Our content ships the terrain pictures as PNG (PVR textures need a GPU
// extension the desktop drivers lack); the names are otherwise the game's.
char const* const kMaterialTextures[] = {
    "/Tarrow/Textures/materials_dirt.png",
    "/Tarrow/Textures/materials_stone_small.png",
    "/Tarrow/Textures/materials_ice.png",
};
char const* const kRockBackdrop = "/Tarrow/Textures/materials_rock_backdrop.png";
char const* const kRockBackdropBright = "/Tarrow/Textures/materials_rock_backdrop-bright.png";

char const* const kEmptyHeadTexture = "/Tarrow/Textures/goblin_hud_head_empty.png";
char const* const kHeadTexture = "/Tarrow/Textures/goblin_hud_head.png";
char const* const kSkullTexture = "/Tarrow/Textures/goblin_hud_skull.png";
char const* const kEndcapTexture = "/Tarrow/Textures/obj_endcap.jpg";

// Fetches a picture without a completion callback; the callers just keep the shared pointer they
// are given.
Ostra::SharedPtr<Ostra::Texture> texture(std::string const& path)
{
    return Ostra::TextureManager::getManager()->getTexture(path, Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

void send(Ostra::Message const& message) { Ostra::BroadcastManager::getInstancePtr()->messageTx(message); }

}  // namespace

// Hooks shared by all game screens. Each may be empty, so every call here tests its hook first and
// the game also runs without a voice system.
Screen_Game::VoiceHooks Screen_Game::voice;
bool Screen_Game::mStarseedDead = false;
char const* const Screen_Game::kDefaultLevel = "/Tarrow/Levels/test.png";
char const* const Screen_Game::kLayoutName = "Game";
char const* const Screen_Game::kBounceCurve = "/Tarrow/Curves/one_to_one_bounce_fade.xml";

Screen_Game::Screen_Game()
    : KSScreen(ST_GAME),
      Ostra::MessageReceiver(kGameMessages),
      mPauseRequested(mExitRequested),
      mIsPlayable(1),
      mPhysicsAccumulator(0.0f),
      mStepsLastFrame(0),
      mWorld(nullptr),
      mStarsShown(0),
      mFailuresShown(0),
      mShowTopEdge(false),
      mShowBottomEdge(true),
      mIsReplay(false),
      mFrozen(false),
      mEndTimer(0.0f),
      mTitleTimer(0.0f),
      mPlayTime(0.0f),
      mHasWon(false),
      mHasLost(false),
      mCameFromEditor(false),
      mLevelLoaded(false),
      mWidgetsLoaded(false),
      mIsReady(false),
      mLoadComplete(false),
      mLoadCount(0),
      mFinishCount(0),
      mRetryCount(0),
      mRetryPresses(0),
      mParTime(0),
      mFirstEntry(true),
      mIsNewBestScore(false),
      mCollectibleTimer(0.0f),
      mBounceCurveLoaded(false),
      mHintTimer(0.0f),
      mHintFadeTimer(0.0f),
      mHintPointer(nullptr),
      mHintLabel(nullptr),
      mFocusHoldTimer(0.0f),
      mQuickFocus(false),
      mWinFocusDone(false),
      mWinAnimStarted(false),
      mCamera(new Ostra::Camera(Ostra::Vector2(0.0f, 0.0f), Ostra::Vector2(64.0f, 96.0f))),
      mCameraController(new Ostra::CameraController()),
      mCameraHome(0.0f, 0.0f),
      mCameraSize(64.0f, 96.0f),
      mExtraTopRoom(0.0f),
      mViewBox{0.0f, 0.0f, 0.0f, 0.0f},
      mSlider(nullptr),
      mSliderShown(false),
      mLevelTransition(nullptr),
      mReloadPending(false),
      mTitleSideWidget(kTitleSideRight),
      mHero(nullptr),
      mIdleTapPlaying(false),
      mDrawPaused(false),
      mPerformanceTest(false),
      mMusicFadeIn(false),
      mMusicFadeTimer(0.0f),
      mTubeRiding(false),
      mTubePipe(nullptr),
      mTubeForward(false),
      mTubeT(0.0f),
      mTubeSpeed(0.0f),
      mTubeEntering(false),
      mHeadUp(false),
      mNoInputTimer(0.0f),
      mIdleTimer(0.0f),
      mIntroVoiceCount(0),
      mTalking(false),
      mRetryAllowed(false),
      mIntroVoicePending(false),
      mLeavingToChapter(false),
      mBannerHeight(0)
{
}

// The world goes first, while the hero's animation callback can still be taken off. The voice
// hooks are static and outlive this screen, so the callbacks bound to it are replaced with empty
// ones; otherwise a later voice event would call into a deleted object.
Screen_Game::~Screen_Game()
{
    _deleteWorld();
    delete mCameraController;
    delete mCamera;
    delete mLevelTransition;
    if (voice.setCallbacks) {
        voice.setCallbacks(Ostra::SharedPtr<Ostra::Callback>(), Ostra::SharedPtr<Ostra::Callback>());
    }
    Ostra::ValueTweaker::removeMappingsForOwner(this);
}

// --- loading ------------------------------------------------------------------

void Screen_Game::loadPropertyList(Ostra::PropertyList const& list)
{
    if (list.keyExists("CameraPos")) {
        mCameraHome = list["CameraPos"].asVector2();
    }
    if (list.keyExists("CameraSize")) {
        // Only the height asked for is used; the width follows the screen's shape so that nothing
        // is stretched. A height of 96 on a 1080 x 1920 screen gives 96 x 1080 / 1920 = 54. A
        // screen height of 0, which would divide by zero, gives a square view.
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        float const height = list["CameraSize"].asVector2().Y;
        float const width = screen.Y > 0.0f ? height * screen.X / screen.Y : height;
        mCameraSize = Ostra::Vector2(width, height);
    }
    // The resting view sits 10 units lower than asked: the view box lies 10
    // units above the camera's own rectangle.
    mCameraHome.Y -= 10.0f;
    // Running camera animations are dropped first, since they could move the camera away from the
    // place set here. The controller gets the camera last, when position and size are final.
    mCamera->clearAnimations();
    mCamera->setPosition(mCameraHome);
    mCamera->setSize(mCameraSize);
    mCameraController->initCamera(mCamera);

    std::string const level = list.keyExists("Level") ? list.stringForKey("Level") : std::string(kDefaultLevel);
    std::string const metaFile = list.stringForKey("MetaFile");
    // "CameFromEditor" counts by being present, whatever its value, while "JustWatching" and
    // "PerformanceTest" take effect only with the value 1.
    mCameFromEditor = list.keyExists("CameFromEditor");
    mIsPlayable = list.keyExists("JustWatching") && list.intForKey("JustWatching") == 1 ? 0 : 1;
    mPerformanceTest = list.keyExists("PerformanceTest") && list.intForKey("PerformanceTest") == 1;
    loadLevel(level, metaFile);
}

// Resets the state of a run, replaces the world and starts loading the level. The layout loads
// separately from enter(), so either may finish first: mLevelLoaded and mWidgetsLoaded record the
// two, and whichever callback comes second runs _finalLoadStep.
void Screen_Game::loadLevel(std::string const& levelPath, std::string const& metaFile)
{
    mLoadStartedAt = std::chrono::steady_clock::now();
    mLoadTimeLogged = false;
    mFirstFrameIssued = false;
    // Pictures not loaded yet decode on the worker thread beside the rest of the load.
    GameSettings::prepareLevelTextures();
    mLoadCount += 1;
    _updateDatabase(false);
    // A replay is not reported as a newly started level.
    if (!mIsReplay) {
        GameSettings::levelStarted();
    }

    mLevelPath = levelPath;
    // Read now, while the save is most likely free: a save another process
    // holds when the level is won must not take the time bonus away.
    LevelOutcome::parTime(mLevelPath);
    // Remembers whether the save had an entry for this level at the time of loading. Entries are
    // keyed by the path without its extension, so "/Tarrow/Levels/test.png" is looked up as
    // "/Tarrow/Levels/test".
    mLevelHadRow = Ostra::DatabaseManager::numResults(DB::kSaveDatabaseKey, DB::LevelInfo::ID, DB::LevelInfo::TABLE,
                                                      DB::equalsArg(DB::LevelInfo::Filename),
                                                      Ostra::SqlArgs{Ostra::StringHelper::removeExtension(levelPath)}) >
                   0;
    mHasLost = false;
    mHasWon = false;
    mStarsShown = 0;
    mFailuresShown = 0;
    mQuickFocus = false;
    mFocusHoldTimer = 0.0f;
    mEndTimer = 0.0f;
    mTitleTimer = 0.0f;
    mWinFocusDone = false;
    mWinAnimStarted = false;
    mIdleTapPlaying = false;

    // Also clears mHero and mTubePipe, which point into the old world; mHero is set again in
    // _loadLevelPart2.
    _deleteWorld();
    mWorld = newPlayWorld();
    // Both callbacks are in place before the load starts, so nothing the new world reports can be
    // missed.
    mWorld->mBombCallback = Ostra::makeCallback(this, &Screen_Game::_bombCallback);
    mWorld->mCollectibleCallback = Ostra::makeCallback(this, &Screen_Game::_collectibleCallback);

    // Zeroed before the question is sent, so that an answer arriving during the send is not
    // overwritten. Without an answer the height stays 0.
    mBannerHeight = 0;
    send(Ostra::Message(kGameMessages, kBannerQuery));

    Ostra::SharedPtr<Ostra::Callback> done = Ostra::makeCallback(this, &Screen_Game::_loadLevelPart2);
    // A name of at most one character counts as no meta file.
    if (metaFile.size() > 1) {
        mWorld->loadLevel(levelPath, metaFile, done);
    } else {
        mWorld->loadLevel(levelPath, done);
    }
}

// Makes an empty world with the terrain pictures attached; the caller owns it. The pictures go in
// by position, so the order of kMaterialTextures matters.
World* Screen_Game::newPlayWorld()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // The factor is 1/120: a cell is a 120th of the screen height, and the width is counted in
    // such cells, rounded and kept within 80 to 90. A 700 x 1000 screen gives 84, a 1080 x 1920
    // one gives 68 and is raised to 80. Without a screen height it is 80.
    int cells = screen.Y > 0.0f ? static_cast<int>(screen.X / (screen.Y * 0.008333334f) + 0.5f) : 80;
    cells = std::max(80, std::min(90, cells));
    World* world = new World(0.8f, cells);
    for (char const* path : kMaterialTextures) {
        world->mMaterialTextures.push_back(texture(path));
    }
    world->mRockBackdrop = texture(kRockBackdrop);
    world->mRockBackdropBright = texture(kRockBackdropBright);
    return world;
}

void Screen_Game::enter()
{
    // Loading does not wait for this curve; mBounceCurveLoaded tells whether it has arrived, so
    // code that uses it must check first.
    mCurveRequest.request(kBounceCurve, Ostra::makeCallback(this, &Screen_Game::_curveLoadCallback));
    mEmptyHeadTextures.clear();
    mHeadTextures.clear();
    mSkullTextures.clear();
    // One entry for each of the three heads on the screen, all made from the same pictures.
    // _finalLoadStep indexes these lists by head number, so they need three entries before it
    // runs.
    for (int round = 0; round < 3; ++round) {
        mEmptyHeadTextures.push_back(texture(kEmptyHeadTexture));
        mHeadTextures.push_back(texture(kHeadTexture));
        mSkullTextures.push_back(texture(kSkullTexture));
    }
    mEndcapTexture = texture(kEndcapTexture);
    // A pointer from an earlier layout must not be used while the new one loads;
    // _finishedLoadingWidgets looks the slider up again.
    mSlider = nullptr;
    _buildUI();
    // A screen that is already on its way back to the chapter does not announce itself as entered.
    if (!mLeavingToChapter) {
        _sendScreenEntered();
    }
}

void Screen_Game::_buildUI() { _loadLayout(kLayoutName); }

void Screen_Game::_curveLoadCallback(void* data)
{
    auto* loaded = static_cast<Ostra::CurveLoadedCallbackParameters*>(data);
    if (loaded && loaded->path == kBounceCurve && loaded->curve.get()) {
        mBounceCurve = loaded->curve;
        mBounceCurveLoaded = true;
    }
}

void Screen_Game::_finishedLoadingWidgets(void* data)
{
    if (layoutLoadedFlag(data)) {
        Ostra::WidgetManager* widgets = mWidgetManager;
        if (Ostra::Widget* icon = widgets->getWidget(kCollectibleIcon)) {
            mCollectibleIconSize = icon->getBaseSize();
        }
        if (auto* catcher = dynamic_cast<Ostra::Widget_FingerCatcher*>(widgets->getWidget(kFingerCatcher))) {
            catcher->mAcceptEnteringFingers = false;
        }
        // A level without a name in the text table ("NULL": one opened from the
        // editor's list) gets its file name in _setTitleTexts.
        if (Ostra::Widget_Label* title = _label(kTitleLabel)) {
            title->setText(Ostra::TextManager::getString(GameSettings::currentLevelName));
        }
        if (Ostra::Widget_Label* shorthand = _label(kShorthandLabel)) {
            shorthand->setText(GameSettings::levelShorthand(GameSettings::currentLevelPackIndex,
                                                            GameSettings::currentLevelIndex,
                                                            GameSettings::currentStoryline,
                                                            GameSettings::currentLevelIsBonus, true));
        }
        // A swipe down the slider glides the view over a few frames rather
        // than snapping it across a tall level.
        mSlider = dynamic_cast<Ostra::Widget_Slider*>(widgets->getWidget(kCameraSlider));
        mSliderShown = false;
        if (mSlider) {
            mSlider->setMaxMoveChange(0.1f);
            mSliderRestPos = mSlider->getLocalPosition();
        }
        ScreenSettings::wrapTextInLabel(_label(kHintText), 1.5f);
        mHintPointer = widgets->getWidget(kHintPointer);
        mHintLabel = _label(kHintText);
        if (mHintPointer) {
            // The pointer's own place and that of the target widget are the two ends recorded for
            // the hint. _finalLoadStep puts the pointer back at the first.
            mHintPointerHome = mHintPointer->getLocalPosition();
        }
        if (Ostra::Widget* target = widgets->getWidget(kHintTarget)) {
            mHintPointerTarget = target->getLocalPosition();
        }
    }
    // Set whatever the flag above said, so a layout that did not load does not hold the level up.
    // For this reason _finalLoadStep has to test each widget it touches.
    mWidgetsLoaded = true;
    if (mLevelLoaded) {
        _finalLoadStep();
    }
}

void Screen_Game::_loadLevelPart2(void*)
{
    if (mWorld && mWorld->loadFailed()) {
        return;  // not staged: the next update leaves the level
    }
    mPlayTime = 0.0f;
    mNoInputTimer = 0.0f;
    mIdleTimer = 0.0f;
    mHero = mWorld ? mWorld->mHeroActor : nullptr;
    if (mHero && mHero->getSkeleton()) {
        // Registered under this screen as the key; _deleteWorld removes it with the same key
        // before the hero goes.
        mHero->getSkeleton()->getAnimationManager().addCallback(
            this, Ostra::makeCallback(this, &Screen_Game::_animationEventCallback));
    }
    // Reset for each level, or a level without these properties would inherit the edges of the one
    // before. Only the value 1 switches an edge on; any other number switches it off.
    mShowTopEdge = false;
    mShowBottomEdge = true;
    if (mWorld) {
        Ostra::PropertyList const& properties = mWorld->mLevelProperties;
        if (properties.keyExists("ShowTopEdge")) {
            mShowTopEdge = properties.intForKey("ShowTopEdge") == 1;
        }
        if (properties.keyExists("ShowBottomEdge")) {
            mShowBottomEdge = properties.intForKey("ShowBottomEdge") == 1;
        }
    }
    mLevelLoaded = true;
    if (mWidgetsLoaded) {
        _finalLoadStep();
    }
}

// Returns true while the level is unplayable, so that the caller does nothing more with it. It may
// be called again and again: during a screen transition it only records the failure, and the first
// call after that leaves.
bool Screen_Game::_leaveIfLoadFailed() {
    if (mLeftFailedLoad) {
        return true;
    }
    if (!mWorld || !mWorld->loadFailed()) {
        return false;
    }
    // Known from now on, even while the leaving waits: a run that ends
    // before it reports the level as one that cannot be loaded.
    LevelOutcome::failed(mLevelPath, mWorld->loadFailure());
    if (Ostra::ScreenManager::isTransitioning()) {
        // A change committed now would start its cover under the one still
        // running and be dropped with it: leave once that one is over.
        return true;
    }
    // Set before leaving, so the notice is requested only once.
    mLeftFailedLoad = true;
    mFrozen = true;
    // Keeps enter() and regainedTop() from announcing this screen while it is being left.
    mLeavingToChapter = true;
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR, "level '%s' cannot be played (%s); back to the menus\n",
                          mLevelPath.c_str(), mWorld->loadFailure().c_str());
    // The keys are those Screen_Dialogue reads: type 0 is a box with a single OK button.
    Ostra::PropertyList notice;
    notice.setValueForKey("DialogueType", Ostra::Property(0));
    notice.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("LEVEL_LOAD_FAILED_HEADER")));
    notice.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString("LEVEL_LOAD_FAILED_BODY")));
    ScreenSettings::goBackFromLevel(notice);
    return true;
}

bool Screen_Game::_onPacksFirstLevel() const
{
    // A level outside every pack (an editor or test level) is no pack's first level.
    return GameSettings::currentLevelIndex == 0 && !GameSettings::currentLevelPackName.empty();
}

void Screen_Game::_setTitleTexts()
{
    Ostra::Widget_Label* title = _label(kTitleLabel);
    if (!title) {
        return;
    }
    std::string name;
    // The nameless level takes its entry in the level list, or the loaded path when the index lies
    // outside the list. Path and extension are cut off, so "/Tarrow/Levels/test.png" shows as
    // "test".
    if (GameSettings::currentLevelName == "NULL") {
        int const index = GameSettings::currentLevelIndex;
        std::string const file = index >= 0 && index < static_cast<int>(GameSettings::mLevelList.size())
                                     ? GameSettings::mLevelList[static_cast<size_t>(index)]
                                     : mLevelPath;
        name = Ostra::StringHelper::removeExtension(Ostra::StringHelper::removePath(file));
    } else {
        name = Ostra::TextManager::getString(GameSettings::currentLevelName);
    }
    title->setText(name);
    if (Ostra::Widget_Label* shorthand = _label(kShorthandLabel)) {
        shorthand->setText(GameSettings::levelShorthand(GameSettings::currentLevelPackIndex,
                                                        GameSettings::currentLevelIndex,
                                                        GameSettings::currentStoryline,
                                                        GameSettings::currentLevelIsBonus, true));
    }
}

// Puts the loaded level and the loaded layout together; it must not run before both callbacks have
// come. The order of the steps matters: the camera is fitted before the first-level focus moves it
// and before a bonus level shifts it to the balloon, and the bonus step hides widgets that earlier
// steps prepared.
void Screen_Game::_finalLoadStep()
{
    Ostra::WidgetManager* widgets = mWidgetManager;
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;

    // 1. Ready.
    mLoadComplete = true;
    // From here on draw() shows the level instead of a transition alone.
    mIsReady = true;
    _setHeroDrawPass(1);
    GameSettings::AllowDeviceRotation = true;

    // 2. Which side the title's marker stands on.
    if (Ostra::Widget_Label* shorthand = _label(kShorthandLabel)) {
        shorthand->setHAlign(Ostra::Widget_Label::HA_CENTER);
    }
    mTitleSideWidget = kTitleSideRight;
    // World x is 0 at the middle, so a hero starting left of it gets the left marker and the other
    // starts the right one.
    if (mHero && mHero->getPosition().X < 0.0f) {
        if (Ostra::Widget_Label* shorthand = _label(kShorthandLabel)) {
            shorthand->setHAlign(Ostra::Widget_Label::HA_LEFT);
        }
        mTitleSideWidget = kTitleSideLeft;
    }

    // 3. The title card, hidden until its first running frame.
    if (Ostra::Widget* title = widgets->getWidget(kTitleLabel)) {
        // The timer runs only if the layout has a title; regainedTop() also uses it to decide
        // whether the card must come back.
        mTitleTimer = 3.0f;
        title->setLocalPosition(Ostra::Vector2(screen.X * 0.5f, title->getLocalPosition().Y));
        for (int id : {kTitleLabel, kShorthandLabel, kTitleSideRight, kTitleSideLeft}) {
            if (Ostra::Widget* w = widgets->getWidget(id)) {
                w->setVisible(false);
            }
        }
        _setTitleTexts();
    }

    // 4. Empty heads for the secondary goals, running on across types.
    GameState* rules = mWorld ? mWorld->mGameState : nullptr;
    if (rules) {
        // The -1 asks for the goals of all types together. The index runs on from type to type and
        // stops at three heads: with 1, 2 and 1 goals the first type fills head 0, the second
        // heads 1 and 2, and the last goal gets none.
        int const total = rules->getNumSecondaryGoalsOfType(-1);
        int index = 0;
        for (int type = 0; type < 3; ++type) {
            int const count = std::min(3, rules->getNumSecondaryGoalsOfType(type));
            for (int i = 0; i < count && index < total && index < 3; ++i, ++index) {
                if (auto* head = _label(kHeadFirst + index)) {
                    head->setBGTexture(mEmptyHeadTextures[static_cast<size_t>(index)]);
                }
            }
        }
    }

    // 5. The collectible slot.
    mCollectiblesFound.clear();
    mCollectibleTimer = 0.0f;
    InteractiveObject* collectible = nullptr;
    if (mWorld) {
        // There is a single slot, so only the first collectible in the object list is used; the
        // rest of the list is not looked at.
        for (InteractiveObject* object : mWorld->mObjects) {
            if (object && object->mType == KIND_COLLECTIBLE) {
                collectible = object;
                break;
            }
        }
    }
    Ostra::Widget* slot = widgets->getWidget(kCollectibleSlot);
    Ostra::Widget_Label* icon = _label(kCollectibleIcon);
    if (collectible) {
        if (auto* slotLabel = dynamic_cast<Ostra::Widget_Label*>(slot)) {
            slotLabel->setBGColor(Ostra::Color::White);
        }
        if (slot) {
            slot->setVisible(true);
        }
        if (icon) {
            // The layout holds one template label per collectible picture, and the name picks the
            // template to copy from. The icon stays hidden for now; only the empty slot is
            // visible.
            int const index = GameSettings::getCollectibleTextureIndex(collectible->getName());
            if (auto* source = _label(kCollectibleTemplateFirst + index)) {
                icon->setBGTexture(source->getBGTexture());
            }
            icon->setVisible(false);
        }
    } else {
        if (slot) {
            slot->setVisible(false);
        }
        if (icon) {
            icon->setVisible(false);
        }
    }

    // 6. Fit the camera to the level.
    mCameraController->restoreOrig();
    float box[4];
    // The box is left, bottom, right, top in world units, with y growing upwards. When there is no
    // box the camera stays as loadPropertyList set it.
    if (levelBox(box, true)) {
        Ostra::Vector2 const camSize = mCamera->getSize();
        float const levelWidth = box[2] - box[0];
        float const levelHeight = box[3] - box[1];
        if (levelWidth > camSize.X && camSize.X > 0.0f) {
            // A level wider than the view enlarges the view in both directions, which keeps its
            // shape. A 64 x 96 camera on a level 80 wide gets scale 1.25 and becomes 80 x 120.
            float const scale = levelWidth / camSize.X;
            mCameraSize = mCameraSize * scale;
            mCamera->setSize(mCameraSize);
            mCameraController->initCamera(mCamera);
            float const cellHeight = mWorld->mGrid ? mWorld->mGrid->cellHeightAbs : 0.0f;
            // The height beyond 120 cells, which only the enlarged view has. With cells 0.8 high
            // and a camera height of 120 it is 120 - 96 = 24.
            mExtraTopRoom = mCameraSize.Y - 120.0f * cellHeight;
        }
        Ostra::Vector2 const size = mCamera->getSize();
        // A level less than 5 units taller than the view counts as fitting: it needs no slider and
        // the camera rests at its bottom. The 10 units taken off match the shift in
        // loadPropertyList: a bottom at 0 and a view 96 high give a camera y of 48 - 10 = 38.
        if (levelHeight - size.Y < 5.0f) {
            if (mSlider) {
                mSlider->setVisible(false);
            }
            mCameraHome = Ostra::Vector2(box[0] + size.X * 0.5f, box[1] + size.Y * 0.5f - 10.0f);
            mCamera->setPosition(mCameraHome);
            mCameraController->initCamera(mCamera);
        } else {
            // A tall bonus level does not show the slider, but its value is still brought in line
            // with the camera.
            if (!mWorld->mBonusLevel) {
                mSliderShown = true;
                if (mSlider) {
                    mSlider->setVisible(true);
                }
            }
            _setSliderFromCamera();
        }
    }

    // 7.
    if (mIsPlayable != 1 && mSlider) {
        mSlider->setVisible(false);
    }

    // 8. The hero lands.
    if (mHero) {
        mHero->playAnimationFromGroup("TubeLandHeadUp", Ostra::APM_ONCE, -1, true);
        mLandingAnim = mHero->getArmatureAnimationForActorAnimation(mHero->getCurrentAnimationName());
    }

    // 9.
    for (int id : {kHintText, kHintPointer}) {
        if (Ostra::Widget* w = widgets->getWidget(id)) {
            w->setVisible(false);
        }
    }
    // A ride still marked from the level before would point to a pipe that was deleted with its
    // world.
    mTubeRiding = false;
    mTubePipe = nullptr;

    // 10. A first level, first time in: the door flashes and the hero rides in.
    bool const bonus = mWorld && mWorld->mBonusLevel;
    if (GameSettings::currentLevelIndex == 0 && !bonus && mFirstEntry) {
        // Each link is tested because a level may have no portal, or a portal without doors; the
        // focus and the hero's entrance below follow in any case.
        if (mWorld && !mWorld->mPortals.empty() && mWorld->mPortals.front() &&
            !mWorld->mPortals.front()->mDoors.empty() && mWorld->mPortals.front()->mDoors.front()) {
            mWorld->mPortals.front()->mDoors.front()->flashAllLights(
                Ostra::Color(255, 32, 32, 255), Ostra::Color(128, 0, 0, 255), TC::NUM_FLASHES_ON_FIRST_LEVEL, false);
        }
        _focusOnMudlin(false);
        _animateTarrow(true, kHeadNoPreference);
    }

    // 11. The first-level hint. Its pointer is laid out along the winning dig
    // of a pack's first level; on a level outside the packs it would point at
    // a dig that means nothing there.
    if (_onPacksFirstLevel()) {
        if (mHintLabel) {
            mHintLabel->setVisible(true);
            // Visible but with all channels at 0, so the hint can be faded in through its colours
            // alone.
            mHintLabel->setBGColor(Ostra::Color(0, 0, 0, 0));
            mHintLabel->setTextColor(Ostra::Color(0, 0, 0, 0));
        }
        if (mHintPointer) {
            mHintPointer->setVisible(true);
            mHintPointer->setLocalPosition(mHintPointerHome);
        }
        mHintTimer = 3.125f;
    }

    // 12. The level's music.
    if (mIsPlayable == 1) {
        Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
        int const tracks = sound->getLiveTracksInGroup(kLevelMusicGroup);
        if (tracks > 0) {
            // A secret level (index -1) names no track, and plays none.
            int const track = GameSettings::currentLevelIndex % tracks;
            auto const& groups = sound->getMusicGroups();
            auto const it = groups.find(kLevelMusicGroup);
            // Compares group and track with what is set now. The right track is resumed if paused
            // and left alone if it is playing, so reloading the level does not restart its music;
            // any other case starts the track from the beginning.
            bool const current = sound->getCurrentMusicGroup() == kLevelMusicGroup && it != groups.end() &&
                                 it->second.currentTrack == track;
            if (current && sound->isMusicPaused()) {
                sound->resumeMusic();
            } else if (!current || !sound->isMusicPlaying()) {
                sound->playSpecificMusicFromGroup(kLevelMusicGroup, track);
            }
        }
    }

    // 13. The top edge: a capped level loses its steam at the top at once.
    if (mWorld) {
        float box[4];
        // The flag asks for a different box for an open top than for a capped one. With a cap,
        // steam is removed at the box's upper edge; otherwise _openTopEdge gets that height.
        if (levelBox(box, !mShowTopEdge)) {
            if (mShowTopEdge) {
                mWorld->mRemoveSteamAtTop = true;
                mWorld->mSteamCeiling = box[3];
            } else {
                _openTopEdge(box[3]);
            }
        }
    }

    // 14.
    if (mPerformanceTest) {
        ScreenSettings::goPerformanceTest();
    }

    // 15. Bonus levels start at the balloon.
    if (bonus) {
        // bonus is true only when there is a world, so mWorld needs no test here. The balloon may
        // be missing, and then the camera keeps its fitted height.
        InteractiveObject* balloon = mWorld->mKinds->objectOf(mWorld->mGoalBalloon);
        if (balloon) {
            Ostra::Vector2 const at = mCamera->getPosition();
            mCamera->setPosition(Ostra::Vector2(at.X, balloon->getWorldPosition().Y));
        }
        // mViewBox must be worked out again after the camera was moved, as the comparison below
        // would otherwise use the old view.
        _updateCameraBounds();
        float raw[4];
        if (levelBox(raw, false) && mViewBox[1] < raw[1]) {
            // Moves the camera up by half of what it shows below the level: a level bottom of 0
            // and a view bottom of -8 move it by 4. The clipping that follows has the last word on
            // the position.
            mCamera->changePosition(Ostra::Vector2(0.0f, (raw[1] - mViewBox[1]) * 0.5f));
        }
        _clipCameraToWorld();
        // Bonus levels do without the hero button and the goal heads. Step 4 may have given the
        // heads their pictures already, so they are hidden here and not skipped there.
        for (int id : {int(kHeroButton), kHeadFirst + 0, kHeadFirst + 1, kHeadFirst + 2}) {
            if (Ostra::Widget* w = widgets->getWidget(id)) {
                w->setVisible(false);
            }
        }
    }

    // 16.
    if (Ostra::Widget* pause = widgets->getWidget(kPauseButton)) {
        pause->setEnabled(true);
    }

    // 17.
    if (voice.setCallbacks) {
        // Bound to this screen only once the level is complete, so no voice event reaches a
        // half-built one; the destructor takes them off again.
        voice.setCallbacks(Ostra::makeCallback(this, &Screen_Game::_voiceEventCallback),
                           Ostra::makeCallback(this, &Screen_Game::_voiceWillPlayCallback));
    }

    // 18.
    send(Ostra::Message(kGameMessages, kLoadingDoneMessage));
}

void Screen_Game::_setHeroDrawPass(int pass)
{
    if (mWorld) {
        // No pass draws a hero the screen does not use.
        mWorld->mHeroDrawLayer = mHero ? pass : kNoHeroPass;
    }
}

// mIsReady and mLoadComplete are set in _finalLoadStep, so a first level that fails to load never
// counts as finished.
bool Screen_Game::finishedLoading() const { return mLevelLoaded && mIsReady && mLoadComplete; }

// Can be called without a world. The hero belongs to the world, so the callback must be removed
// while its skeleton still exists, and the pointers into the world are cleared along with it.
void Screen_Game::_deleteWorld()
{
    if (!mWorld) {
        return;
    }
    if (mHero && mHero->getSkeleton()) {
        mHero->getSkeleton()->getAnimationManager().removeCallback(this);
    }
    mHero = nullptr;
    mTubePipe = nullptr;
    delete mWorld;
    mWorld = nullptr;
}

void Screen_Game::exit()
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    if (sound->isMusicPlaying()) {
        sound->stopMusic();
    }
    if (voice.stopVoices) {
        voice.stopVoices();
    }
    // Leaving may cut a music fade short, so the volume is put back to its normal level. With
    // music switched off it is left alone, or the setting would be undone.
    if (GameSettings::musicOn) {
        sound->setMusicVolume(TC::MUSIC_VOL);
    }
    _updateDatabase(false);
    sound->debugLogMemory();
}

void Screen_Game::recreateGraphicsContext()
{
    if (mWorld) {
        mWorld->recreateGraphicsContext();
    }
}

// --- stacking -----------------------------------------------------------------

void Screen_Game::beingStacked()
{
    KSScreen::beingStacked();
    // A level that is only watched, or that runs as a performance test, keeps moving under the
    // screens above it.
    if (mIsPlayable == 1 && !mPerformanceTest) {
        mFrozen = true;
    }
    // The card would otherwise stand behind the screen on top. Its timer is not touched, so
    // regainedTop() can show it again if time is left.
    if (mWidgetsLoaded && mTitleTimer > 0.0f) {
        for (int id : {kTitleLabel, kShorthandLabel, kTitleSideRight}) {
            if (Ostra::Widget* w = mWidgetManager->getWidget(id)) {
                w->setVisible(false);
            }
        }
    }
    _pauseSounds();
}

void Screen_Game::regainedTop()
{
    mFrozen = false;
    mPauseRequested = false;
    // The card comes back only while it has time left and the camera is at rest; of the two
    // markers only the chosen one is shown.
    if (mTitleTimer > 0.0f && !mCameraController->isAnimating()) {
        for (int id : {int(kTitleLabel), int(kShorthandLabel), mTitleSideWidget}) {
            if (Ostra::Widget* w = mWidgetManager->getWidget(id)) {
                w->setVisible(true);
            }
        }
    }
    _resumeSounds();
    if (!mLeavingToChapter) {
        _sendScreenEntered();
    }
}

// Silences the level while another screen covers it; _resumeSounds is the counterpart.
void Screen_Game::_pauseSounds()
{
    if (mWorld) {
        mWorld->stopSounds();
    }
    // After a win the voices and their subtitle carry on under the screen that covers the level.
    if (!mHasWon) {
        if (voice.pauseVoices) {
            voice.pauseVoices(-1);
        }
        if (voice.suspendSubtitle) {
            voice.suspendSubtitle(true);
        }
    }
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // Only the level's own music is paused. Music of another group belongs to some other screen
    // and goes on, as it does when the level is only watched.
    if (mIsPlayable == 1 && sound->getCurrentMusicGroup() == kLevelMusicGroup && sound->isMusicPlaying()) {
        sound->pauseMusic();
    }
}

void Screen_Game::_resumeSounds()
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    if (sound->isMusicPaused()) {
        sound->resumeMusic();
    }
    // The settings may have been changed while the level was covered, so they are read again here:
    // voices switched off in the meantime are stopped for good and not resumed, and a subtitle no
    // longer wanted is hidden.
    if (GameSettings::voiceOn) {
        if (voice.resumeVoices) {
            voice.resumeVoices();
        }
    } else if (voice.stopVoices) {
        voice.stopVoices();
    }
    if (GameSettings::subtitlesOn) {
        if (voice.suspendSubtitle) {
            voice.suspendSubtitle(false);
        }
    } else {
        NotificationSingleton::getInstancePtr()->hideSubtitle();
    }
}

// --- messages and widgets -----------------------------------------------------

bool Screen_Game::messageRx(Ostra::Message const& message)
{
    if (message.mID == kBannerAnswer) {
        if (message.mProperties.keyExists("height")) {
            int const height = message.mProperties.intForKey("height");
            // Any positive height counts as 53, whatever the answer says: 90 becomes 53. Zero and
            // negative values are taken as they are, and an answer without a height means 0.
            mBannerHeight = height > 0 ? 53 : height;
        } else {
            mBannerHeight = 0;
        }
    }
    return false;
}

void Screen_Game::handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event)
{
    // Focus on the hero button is dropped here and does not get the handling of the base class.
    if (widget && widget->getWidgetNameAsInt() == kHeroButton) {
        return;
    }
    KSScreen::handleFocus(widget, event);
}

void Screen_Game::accelerometerChanged(float, float, float) {}

void Screen_Game::_sendScreenEntered()
{
    Ostra::Message message(kGameMessages, kScreenEnteredMessage);
    message.mProperties.setValueForKey("ScreenName", Ostra::Property(int(ST_GAME)));
    send(message);
}

void Screen_Game::_sendAnalyticsGameAction(std::string const& action, std::string const& type, bool withType,
                                           Ostra::Property const* value)
{
    Ostra::Message message(kGameMessages, kAnalyticsMessage);
    message.mProperties.setValueForKey("Event", Ostra::Property("game_action"));
    message.mProperties.setValueForKey("context", Ostra::Property(GameSettings::currentLevelPackName));
    message.mProperties.setValueForKey("action", Ostra::Property(action));
    // The type is governed by its own flag and not by being empty, so an empty type can be sent on
    // purpose.
    if (withType) {
        message.mProperties.setValueForKey("type", Ostra::Property(type));
    }
    // Levels are reported counting from 1: index 0 is sent as 1, and a secret level with index -1
    // as 0.
    message.mProperties.setValueForKey("level", Ostra::Property(GameSettings::currentLevelIndex + 1));
    if (value) {
        message.mProperties.setValueForKey("message", *value);
    }
    send(message);
}

Ostra::Widget_Label* Screen_Game::_label(int id) const
{
    // Null for a missing widget and also for one that is not a label, so the result has to be
    // tested before use.
    return dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(id));
}

// --- drawing ------------------------------------------------------------------

void Screen_Game::draw(int layer)
{
    // Until the level is ready, or while drawing is paused, only a running transition is drawn,
    // and only above layer 0.
    if (!mIsReady || mDrawPaused) {
        if (mLevelTransition && layer != 0) {
            mLevelTransition->draw();
        }
        return;
    }
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    // Layer 0 holds the world, seen through the camera. The other layers hold the interface in
    // screen coordinates, which a level that is only watched does not draw.
    if (layer == 0) {
        mCamera->updateViewport();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -0.11f);
        if (mWorld) {
            mWorld->draw(&mSpriteBatch, mCamera->getPosition(), mCamera->getSize(),
                         World::DF_TERRAIN | World::DF_FLUIDS | World::DF_OBJECTS);
        }
        _drawEndcaps();
    } else if (mIsPlayable == 1) {
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom and top are swapped, so (0, 0) is the upper left corner and y grows downwards, as
        // the widget positions expect. The near plane lies at 0.1, and the shift by -0.11 below
        // puts everything just behind it, where it is not clipped.
        glOrthof(0.0f, screen.X, screen.Y, 0.0f, 0.1f, 1.0f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -0.11f);
        if (!mPerformanceTest) {
            mWidgetManager->drawAll(mSpriteBatch);
        }
        mSpriteBatch.flush();
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        if (mLevelTransition) {
            // The transition draws itself and not through the batch, so whatever is still batched
            // must be out first or it would land on top of the transition. The batch is started
            // again because the flush at the end expects a running one.
            mSpriteBatch.flush();
            mLevelTransition->draw();
            mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        }
    }
    mSpriteBatch.flush();
    if (!mFirstFrameIssued && layer + 1 >= Ostra::ScreenManager::mLayerCount) {
        // The level is on screen only once this frame has been presented: the
        // load is timed up to that present (see _logFirstDrawn), so that the
        // first frame's own cost (pictures uploaded, GL programs built on first
        // use) counts as the load's.
        mFirstFrameIssued = true;
        // The count before this frame is shown; _logFirstDrawn waits until it has grown.
        mPresentsBeforeFirstFrame = Ostra::FrameClock::presentCount();
    }
}

void Screen_Game::_logFirstDrawn()
{
    // Logs once per load. If the count was 40 when the first frame was drawn, nothing happens
    // until it reaches 41, which means that a frame has since been presented. loadLevel clears
    // both flags for the next load.
    if (mLoadTimeLogged || !mFirstFrameIssued || Ostra::FrameClock::presentCount() <= mPresentsBeforeFirstFrame) {
        return;
    }
    mLoadTimeLogged = true;
    double const ms =
        std::chrono::duration<double, std::milli>(Ostra::FrameClock::lastPresented() - mLoadStartedAt).count();
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_INFO, "level '%s' first drawn %.0f ms after its push\n",
                          mLevelPath.c_str(), ms);
}

void Screen_Game::_drawEndcaps()
{
    // The sizes are divided by below, so a picture that is not there or has no extent ends the
    // drawing here.
    if (!mEndcapTexture.get() || mEndcapTexture->getHeight() <= 0 || mEndcapTexture->getWidth() <= 0) {
        return;
    }
    float box[4];
    if (!levelBox(box, false)) {
        return;
    }
    Ostra::Vector2 const size = mCamera->getSize();
    float const aspect = static_cast<float>(mEndcapTexture->getWidth()) / mEndcapTexture->getHeight();
    // The picture spans the width of the view and keeps its shape: 512 x 128 pixels have an aspect
    // of 4, so a view 64 wide gives a height of 16. The quad is placed by its centre, hence the
    // half height beyond the level's edge.
    float const h = size.X / aspect;
    // At most one cap is drawn per frame, and the top comes first: when the view reaches above the
    // level the bottom is not considered, even if the top edge is switched off.
    if (mViewBox[3] > box[3]) {
        if (mShowTopEdge) {
            mSpriteBatch.drawQuad(0, mEndcapTexture, Ostra::Vector2(mCameraHome.X, box[3] + h * 0.5f), 0.0f,
                                  Ostra::Vector2(size.X, -h), Ostra::Color::White, Ostra::VCBM_MODULATE);
        }
    } else if (mViewBox[1] < box[1] && mShowBottomEdge) {
        mSpriteBatch.drawQuad(0, mEndcapTexture, Ostra::Vector2(mCameraHome.X, box[1] - h * 0.5f), 0.0f,
                              Ostra::Vector2(size.X, -h), Ostra::Color::White, Ostra::VCBM_MODULATE);
    }
}

}  // namespace Tarrow
