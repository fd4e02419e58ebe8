// Screen_DozevAzed: construction, the three loading stages (level, widgets,
// final step), entering and leaving the top of the stack, the bomb and
// collectible reports, the challenge offer, the messages it answers and the
// visit's statistics.
#include "earlier_game/screens/Screen_DozevAzed.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_Slider.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>

namespace Kessel {

namespace {

char const* const kTag = "Screen_DozevAzed";
constexpr int kKey = DB::kSaveDatabaseKey;
constexpr int kChallengeDialogueId = 12;
constexpr int kBonusFailDialogueId = 6;
constexpr unsigned kDialogueScreen = 12;

// Messages of category 16 this screen sends or answers.
enum : int {
    MSG_ANALYTICS = 11,
    MSG_DIALOGUE_ACCEPTED = 12,
    MSG_DIALOGUE_DECLINED = 13,
    MSG_HIDE_ADS = 32,
    MSG_LEVEL_PRESENTED = 35,
    MSG_CHALLENGE_BUTTON = 76,
    MSG_TILT_STEERING = 83,
};

Ostra::SharedPtr<Ostra::Texture> texture(std::string const& name)
{
    return Ostra::TextureManager::getManager()->getTexture(name, Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

// Broadcasts in the same category this screen registers for in its constructor, so an id added
// here should also be considered in messageRx().
void send(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
{
    Ostra::Message message(MenuNavigation::kCategory, id);
    message.mProperties = properties;
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

// The property states the opposite of steering: true sends isDisabled = 1, which is what tilt
// bonus levels ask for, and false sends 0.
void sendTiltSteering(bool disabled)
{
    Ostra::PropertyList properties;
    properties.setValueForKey("isDisabled", Ostra::Property(disabled ? 1 : 0));
    send(MSG_TILT_STEERING, properties);
}

int intProperty(Ostra::PropertyList const& list, char const* key, int fallback)
{
    Ostra::Property const* value = list.getValueForKey(key);
    return value ? value->asInt() : fallback;
}

float floatProperty(Ostra::PropertyList const& list, char const* key, float fallback)
{
    Ostra::Property const* value = list.getValueForKey(key);
    return value ? value->asFloat() : fallback;
}

bool quorrelStoryline() { return GameSettings::currentStoryline == KesselConstants::ST_QUORREL; }

// The level condition of the records: the current pack and level, both bound.
std::string const kLevelCondition = "PackName = ? AND Name = ?";
// The order follows the placeholders of kLevelCondition, pack first and then level name. Swapped,
// the query would still run but look for the wrong pair.
Ostra::SqlArgs levelArgs() { return Ostra::SqlArgs{GameSettings::currentLevelPackName, GameSettings::currentLevelName}; }

}  // namespace

char const* const Screen_DozevAzed::kDefaultLevel = "/Levels/test.png";

// The home camera values repeat the numbers given to the new Camera, so the two agree until
// loadPropertyList() replaces them together. An mChallengeAvailable of -1 means no challenge is
// offered, since ids from 0 upwards count as valid, and mParTime stays at -1 unless enter() finds
// a record.
Screen_DozevAzed::Screen_DozevAzed()
    : KSScreen(SCREEN_PLAY),
      Ostra::MessageReceiver(MenuNavigation::kCategory),
      mIsPlayable(1),
      mPhysicsAccumulator(0.0f),
      mGameSpeed(1.0f),
      mWorld(nullptr),
      mLeaveLevelPending(false),
      mLeaveLevelTimer(0.0f),
      mReloadPending(false),
      mNextLevelPending(false),
      mBobbersSaved(0),
      mBobbersLost(0),
      mBestStarsThisVisit(0),
      mBestScoreThisVisit(0),
      mTimesPlayed(0),
      mTimesFinished(0),
      mTimesRetried(0),
      mAttemptTime(0.0f),
      mSessionPlayTime(0.0f),
      mParTime(-1.0f),
      mIsPaused(false),
      mShowTopEdge(false),
      mShowBottomEdge(true),
      mCameFromEditor(false),
      mIsPlatinumRun(false),
      mZoomSlider(nullptr),
      mZoomSliderActive(false),
      mTitleTimer(0.0f),
      mCollectibleId(-1),
      mCollectibleIsNew(false),
      mCollectibleIsGrumboFood(false),
      mNewCollectibleFound(false),
      mNewCollectibleRecorded(false),
      mCollectibleAlertDelay(0.0f),
      mCollectibleAlertTime(-1.0f),
      mCamera(new Ostra::Camera(Ostra::Vector2(32.0f, 48.0f), Ostra::Vector2(16.0f, 24.0f))),
      mCameraController(new Ostra::CameraController()),
      mHomeCameraPos(32.0f, 48.0f),
      mHomeCameraSize(16.0f, 24.0f),
      mMudlin(nullptr),
      mGrumbo(nullptr),
      mGrumboInView(false),
      mGrumboWasInView(false),
      mTransition(nullptr),
      mTransitionCovered(false),
      mLevelLoaded(false),
      mWidgetsLoaded(false),
      mFinalStepDone(false),
      mNotReloading(true),
      mDrawPause(false),
      mIsBonusLevel(false),
      mIsQuorrelLevel(false),
      mHeavyIntro(false),
      mHeavyIntroGameSpeed(1.0f),
      mBonusTimeLimit(0),
      mBonusTimeElapsed(0.0f),
      mBonusTickTime(0.0f),
      mBonusLabelTextScale(0.0f),
      mBonusCountdownActive(false),
      mHurryMusicPending(false),
      mTiltPrompt(nullptr),
      mSkipIntro(false),
      mPerformanceTest(false),
      mSideLabelId(W_SIDE_LABEL_LEFT),
      mIntroPanActive(false),
      mPromoLevel(false),
      mDigHintActive(false),
      mDigHintUsed(false),
      mDigHintStage(0.0f),
      mDigHintTimer(0.0f),
      mFirstPlayIdleTimer(0.0f),
      mChallengeAvailable(-1),
      mChallengeButtonTime(0.0f),
      mChallengeStartFrames(0),
      mMusicFadeInActive(false),
      mMusicFadeInTime(0.0f),
      mMudlinFocusTimer(0.0f),
      mMudlinTouchCooldown(0.0f),
      mCameraQueued(false),
      mCameraInterruptible(true),
      mHintVisible(false),
      mHintDone(false),
      mHintFade(0.0f),
      mHintBlink(false),
      mLevelLost(false),
      mLevelWon(false),
      mLevelEndTimer(0.0f),
      mLevelEndHandled(false),
      mLevelEndFocusDone(false),
      mWinReached(false),
      mBonusAllBobbers(false),
      mBonusFailed(false),
      mBonusFailAnswered(false),
      mStarType(0),
      mPlatinumKind(0),
      mPlatinumStep(0),
      mPlatinumStepTime(0.0f),
      mPlatinumStepLength(0.0f),
      mPlatinumClock(0.0f),
      mPlatinumRunning(false),
      mMegaIntroPlayed(false),
      mBabyIntroPlayed(false),
      mTeleportIntroPlayed(false),
      mBabyIntroFull(false),
      mPlatinumSoundDelay(0.0f),
      mStepsLastFrame(0),
      mLoadFailed(false)
{
    Ostra::CurveManager* curves = Ostra::CurveManager::getManager();
    curves->getCurve(&mBounceFadeCurve, "/Curves/one_to_one_bounce_fade.xml", Ostra::SharedPtr<Ostra::Callback>());
    curves->getCurve(&mBrickBounceCurve, "/Curves/brick_bounce.xml", Ostra::SharedPtr<Ostra::Callback>());
    // The play field takes every finger at once.
    mWidgetManager->mMultiTouch = true;
}

// The world goes first, as its bomb and collectible callbacks are bound to this screen. The
// controller goes before the camera it was initialised with.
Screen_DozevAzed::~Screen_DozevAzed()
{
    _deleteWorld();
    delete mTransition;
    delete mTiltPrompt;
    delete mCameraController;
    delete mCamera;
}

// mMudlin is borrowed from the world (_loadLevelPart2() copies it from mCharacter), so it must be
// cleared together with its owner or it would dangle until the next level has loaded.
void Screen_DozevAzed::_deleteWorld()
{
    delete mWorld;
    mWorld = nullptr;
    mMudlin = nullptr;
}

Ostra::Widget* Screen_DozevAzed::_widget(int id) const { return mWidgetManager->getWidget(id); }

// An id the layout lacks is passed over. The three game layouts can therefore differ in their
// widgets without the callers having to check.
void Screen_DozevAzed::_show(int id, bool visible)
{
    if (Ostra::Widget* widget = _widget(id)) {
        widget->setVisible(visible);
    }
}

std::string Screen_DozevAzed::_shorthandText() const
{
    return GameSettings::levelShorthand(GameSettings::currentLevelPackIndex, GameSettings::currentLevelIndex,
                                        GameSettings::currentStoryline, GameSettings::currentLevelIsBonus, true);
}

std::string Screen_DozevAzed::_titleText() const
{
    // A level's name is a text id in some databases and the plain name in
    // others: a name the text table does not know is shown as it is.
    std::string const& id = GameSettings::currentLevelName;
    if (id != "NULL" && !id.empty()) {
        auto const table = Ostra::TextManager::mDictionary.find(Ostra::TextManager::mCurrentLanguage);
        if (table != Ostra::TextManager::mDictionary.end()) {
            auto const text = table->second.find(id);
            if (text != table->second.end()) {
                return text->second;
            }
        }
        return id;
    }
    // Reached when the level has no name, which includes the literal text "NULL". The file's base
    // name serves instead: "/Levels/test.png" loses its folder and its extension and becomes
    // "test".
    std::string name = mLevelPath;
    size_t const slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    size_t const dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// ------------------------------------------------------------------ property list

void Screen_DozevAzed::loadPropertyList(Ostra::PropertyList const& properties)
{
    // A push without "Level" still loads something, namely the default level; the other properties
    // are optional as well and fall back to the values given here.
    std::string level = kDefaultLevel;
    if (Ostra::Property const* value = properties.getValueForKey("Level")) {
        level = value->asString();
    }
    if (Ostra::Property const* value = properties.getValueForKey("LevelRequirements")) {
        mLevelRequirements = value->asString();
    }
    std::string meta;
    if (Ostra::Property const* value = properties.getValueForKey("MetaFile")) {
        meta = value->asString();
    }
    mChallengeAvailable = intProperty(properties, "ChallengeAvailable", -1);
    mIsPlayable = intProperty(properties, "JustWatching", 0) == 1 ? 0 : 1;
    // The editor marks its pushes by the key alone.
    mCameFromEditor = mCameFromEditor || properties.keyExists("CameFromEditor");
    mIsPlatinumRun = intProperty(properties, "PlatinumRun", 0) != 0;
    mSkipIntro = intProperty(properties, "SkipIntro", 0) == 1;
    mPerformanceTest = intProperty(properties, "PerformanceTest", 0) == 1;
    if (Ostra::Property const* size = properties.getValueForKey("CameraSize")) {
        // The asked height, the width stretched to the screen's aspect.
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        float const height = size->asVector2().Y;
        // On a 640 by 960 screen a height of 24 gives 640 / 960 * 24 = 16. If the screen has no
        // height yet, the requested width is used and the division is avoided.
        float const width = screen.Y > 0.0f ? screen.X / screen.Y * height : size->asVector2().X;
        mCamera->setSize(Ostra::Vector2(width, height));
        mHomeCameraSize = mCamera->getSize();
    }
    if (Ostra::Property const* position = properties.getValueForKey("CameraPos")) {
        mCamera->setPosition(position->asVector2());
        mHomeCameraPos = mCamera->getPosition();
    }
    // The controller gets the camera only after size and position are final, and before the level
    // starts to load, because loading may run on into the final step.
    mCameraController->initCamera(mCamera);
    preloadLevel(false);
    loadLevel(level, meta);
}

// ------------------------------------------------------------------ statistics

void Screen_DozevAzed::preloadLevel(bool record)
{
    // Called with false, this only counts a play. Called with true, it adds the visit's tallies to
    // the database and starts them again, so it has to run while the results of the attempt are
    // still in the members.
    if (!record) {
        mTimesPlayed += 1;
        return;
    }
    if (mTimesPlayed == 0) {
        mTimesPlayed = 1;
    }
    // Challenges have a table of their own and return before the level record and the unlocking.
    // Totals are read and written back: stored 4 played and 1 completed, with one finished attempt
    // in this visit, become 5 and 2. Completed is only ever set to 1 here.
    if (GameSettings::currentLevelChallengeID >= 0) {
        Ostra::DatabaseIterator row(kKey, "SELECT TimesPlayed, TimesCompleted FROM GrumboChallengeInfo WHERE ID = ?",
                                    Ostra::SqlArgs{GameSettings::currentLevelChallengeID});
        if (row.next()) {
            int const played = row.getIntAtIndex(0) + mTimesPlayed;
            int const completed = row.getIntAtIndex(1) + mTimesFinished;
            std::string set = "TimesPlayed = " + std::to_string(played) + ", TimesCompleted = " + std::to_string(completed);
            if (completed > 0) {
                set += ", Completed = 1";
            }
            Ostra::DatabaseManager::updateEntry(kKey, "GrumboChallengeInfo", set, "ID = ?",
                                                Ostra::SqlArgs{GameSettings::currentLevelChallengeID});
        }
        return;
    }
    bool const inPack = !GameSettings::currentLevelPackName.empty() && GameSettings::currentLevelPackIndex >= 0;
    // A level without a pack that is neither bonus nor secret has no record to update. Returning
    // here also skips the unlocking and leaves the visit's tallies as they are.
    if (!inPack && !GameSettings::currentLevelIsBonus && !GameSettings::currentLevelIsSecret) {
        return;
    }
    int storedPlayed = 0, storedFinished = 0, storedStars = 0, storedBest = 0, storedTime = 0;
    {
        Ostra::DatabaseIterator row(kKey,
                                    "SELECT TimesPlayed, TimesFinished, Stars, BestScore, PlayTime FROM LevelInfo "
                                    "WHERE " + kLevelCondition,
                                    levelArgs());
        // Without a matching row the stored values stay zero and the sums below consist of the
        // visit's numbers alone.
        if (row.next()) {
            storedPlayed = row.getIntAtIndex(0);
            storedFinished = row.getIntAtIndex(1);
            storedStars = row.getIntAtIndex(2);
            storedBest = row.getIntAtIndex(3);
            storedTime = row.getIntAtIndex(4);
        }
    }
    std::string set = "TimesPlayed = " + std::to_string(storedPlayed + mTimesPlayed) +
                      ", TimesFinished = " + std::to_string(storedFinished + mTimesFinished) +
                      ", TimesRetried = " + std::to_string(mTimesRetried);
    // Stars and best score can only rise. With 2 stars stored, a visit that reached 3 writes 3,
    // while a visit that reached 1 leaves the column out of the update.
    if (storedStars < mBestStarsThisVisit) {
        set += ", Stars = " + std::to_string(mBestStarsThisVisit);
    }
    if (storedBest < mBestScoreThisVisit) {
        set += ", BestScore = " + std::to_string(mBestScoreThisVisit);
    }
    // The cast drops the fraction: 100 stored and 12.7 played gives 112. The session time is
    // cleared right afterwards so that a second record in the same visit does not add it again.
    set += ", PlayTime = " + std::to_string(storedTime + static_cast<int>(mSessionPlayTime));
    mSessionPlayTime = 0.0f;
    Ostra::DatabaseManager::updateEntry(kKey, DB::LevelInfo::TABLE, set, kLevelCondition, levelArgs());

    // Unlocking needs at least one finish since the last record, so this must come before
    // mTimesFinished is cleared below.
    if (mTimesFinished > 0) {
        if (!quorrelStoryline()) {
            GameSettings::unlockNextLevel();
        } else {
            // In the Quorrel storyline a finish alone is not enough. Star type 2 asks for exactly
            // 10 saved bobbers, other types for at least one. With 9 saved, type 2 unlocks nothing
            // and any other type does.
            bool const unlock = mStarType == 2 ? mBobbersSaved == 10 : mBobbersSaved > 0;
            // From here on the count is reduced to a yes or no, so code that runs after a record
            // cannot read the real number of saved bobbers from it.
            mBobbersSaved = unlock ? 1 : 0;
            if (unlock) {
                GameSettings::unlockNextLevel();
            }
        }
    }
    // A second record in the same visit must add only what happened after this one. The play count
    // restarts at 1, the same minimum that is applied at the top.
    mTimesPlayed = 1;
    mTimesFinished = 0;
    mBestStarsThisVisit = 0;
    mBestScoreThisVisit = 0;
    mNewCollectibleFound = false;
    mNewCollectibleRecorded = false;
    mCollectibleId = -1;
}

// ------------------------------------------------------------------ loading

void Screen_DozevAzed::loadLevel(std::string const& level, std::string const& meta)
{
    // A reload is the same level again, so the settings are told of a start only when
    // mReloadPending is not set.
    if (!mReloadPending) {
        GameSettings::levelStarted();
    }
    mLevelPath = level;
    // Clears what belongs to one attempt. The tallies of the visit, such as mTimesPlayed and the
    // best stars and score, are left alone because preloadLevel() writes them later.
    mLevelLost = mLevelEndHandled = mLevelWon = mLevelEndFocusDone = false;
    mBobbersSaved = mBobbersLost = 0;
    mBonusFailAnswered = false;
    mCameraQueued = false;
    mPlatinumStep = 0;
    mPlatinumRunning = false;
    mCameraInterruptible = true;
    mWinReached = false;
    mLevelEndTimer = 0.0f;
    mTitleTimer = 0.0f;
    mMudlinFocusTimer = 0.0f;
    mBonusAllBobbers = false;
    mBonusFailed = false;
    mCollectibleAlertTime = 0.0f;

    // The previous world is removed before its successor is made, which also clears mMudlin. Until
    // _loadLevelPart2() runs, there is a world but no character.
    _deleteWorld();
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mWorld = new World(0.8f, World::maxGridWidthForScreen(screen.X, screen.Y));
    // Callbacks, textures, requirements and the layout choice are all set before the load is
    // started at the end, so that they are in place however soon the loader answers.
    mWorld->mBombCallback = Ostra::makeCallback(this, &Screen_DozevAzed::_bombCallback);
    mWorld->mCollectibleCallback = Ostra::makeCallback(this, &Screen_DozevAzed::_collectibleCallback);
    for (char const* name : {"/Textures/dirt.jpg", "/Textures/rock.jpg", "/Textures/rock_hilight.jpg",
                             "/Textures/rock_shadow.jpg"}) {
        mWorld->mTerrainTextures.push_back(texture(name));
    }
    for (int i = 1; i <= 3; ++i) {
        mWorld->mAlgaeTextures.push_back(texture("/Textures/ALGAE_S4_" + std::to_string(i) + ".png"));
    }
    mWorld->mBGTileTexture = texture("/Textures/bg_tile.jpg");
    mWorld->mBGTileBrightTexture = texture("/Textures/bg_tile_bright.jpg");
    if (quorrelStoryline()) {
        mWorld->mLevelTileTexture = texture("/Textures/QD_stars_level_tile.jpg");
    }
    if (!mLevelRequirements.empty()) {
        mWorld->setLevelRequirements(mLevelRequirements);
    }
    // The platinum layout of the level's objects: forced either way, or the push's choice.
    if (GameSettings::bobberLockMode == 2) {
        mWorld->mAlternateLayout = true;
    } else if (GameSettings::bobberLockMode == 1) {
        mWorld->mAlternateLayout = false;
    } else if (GameSettings::bobberLockMode == 0) {
        // Mode 0 is the only one that looks at the PlatinumRun property; modes 1 and 2 override
        // it, and any other value keeps what the World was constructed with.
        mWorld->mAlternateLayout = mIsPlatinumRun;
    }
    Ostra::SharedPtr<Ostra::Callback> done = Ostra::makeCallback(this, &Screen_DozevAzed::_loadLevelPart2);
    // A meta path of a single character counts as none, just like an empty one.
    if (meta.size() > 1) {
        mWorld->loadLevel(level, meta, done);
    } else {
        mWorld->loadLevel(level, done);
    }
}

void Screen_DozevAzed::_loadLevelPart2(void*)
{
    // The time of the attempt that has just ended is moved into the session total before the world
    // is checked, so an early return does not lose it. preloadLevel(true) later writes the total
    // to the database.
    mSessionPlayTime += mAttemptTime;
    mAttemptTime = 0.0f;
    if (!mWorld) {
        return;
    }
    // A failed load is logged and flagged but does not stop the sequence: the flags are still set
    // below and the final step still runs, with mLoadFailed there to tell the cases apart.
    if (mWorld->mLevelImageMissing || mWorld->mObjectLoadFailed) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "The level %s could not be loaded\n", mLevelPath.c_str());
        mLoadFailed = true;
    }
    mMudlin = mWorld->mCharacter;
    mPromoLevel = false;
    Ostra::PropertyList const& level = mWorld->mLevelProperties;

    if (Ostra::Property const* bonus = level.getValueForKey("BonusLevel")) {
        mIsBonusLevel = bonus->asInt() == 1;
        // The limit is read only when the BonusLevel key exists, and is 10 if the level names
        // none. Otherwise the previous value stays, with mIsBonusLevel false.
        mBonusTimeLimit = intProperty(level, "BonusTimer", 10);
    } else {
        mIsBonusLevel = false;
        if (mWidgetsLoaded) {
            _show(W_TILT_TEXT, false);
            _show(W_PROMOTION, false);
        }
    }
    if (mIsBonusLevel && intProperty(level, "QuorrelLevel", 0) != 1) {
        // Reloads come through here again, so the prompt is created once and kept until the
        // destructor. Without the marker widget it is placed in the middle of the screen.
        if (!mTiltPrompt) {
            Ostra::Widget* spot = _widget(W_TILT_PROMPT_SPOT);
            Ostra::Vector2 const at = spot ? spot->getLocalPosition() : Ostra::ScreenCoord::sScreenSize * 0.5f;
            mTiltPrompt = new Ostra::Sprite("tiltPrompt", at, 0.0f, Ostra::Vector2(1.0f, 1.0f), 1);
            mTiltPrompt->loadAnimationsFromXML("/Sprites/tilt_prompt.sprite");
            mTiltPrompt->playAnimation("IDLE");
        }
        // The level can arrive before the layout, in which case there are no widgets to show yet.
        if (mWidgetsLoaded) {
            _show(W_TILT_TEXT, true);
            _show(W_PROMOTION, !GameSettings::promotionSuffix.empty());
        }
        // Only the tilt-steered levels count down before the fluids follow the device.
        mBonusCountdownActive = true;
        mPromoLevel = !GameSettings::promotionSuffix.empty();
    }
    // Sent for every level and not just for tilt levels, so that an ordinary level loaded after a
    // tilt level takes the setting back.
    sendTiltSteering(mIsBonusLevel && intProperty(level, "QuorrelLevel", 0) != 1);
    mShowTopEdge = intProperty(level, "ShowTopEdge", 0) == 1;
    mShowBottomEdge = intProperty(level, "ShowBottomEdge", 1) == 1;
    if (Ostra::Property const* mud = level.getValueForKey("WaterTurnsIntoMud")) {
        mWorld->mWaterTurnsIntoMud = mud->asInt() == 1;
    }
    if (Ostra::Property const* legacy = level.getValueForKey("LegacyBalloonAlgaeCollisions")) {
        mWorld->mLegacyBalloonAlgaeCollisions = legacy->asInt() == 1;
    }
    // When the key is present its value replaces both flags, whatever BonusLevel said. It
    // therefore has to follow the tilt set-up above, which still works from the BonusLevel answer.
    if (Ostra::Property const* quorrel = level.getValueForKey("QuorrelLevel")) {
        mIsQuorrelLevel = quorrel->asInt() == 1;
        mIsBonusLevel = mIsQuorrelLevel;
    }
    mHeavyIntro = intProperty(level, "HeavyIntro", 0) == 1;
    mHeavyIntroGameSpeed = floatProperty(level, "HeavyIntroGameSpeed", 1.0f);

    // Level and widgets may finish in either order. Each sets its own flag and then tests the
    // other's, so the one that comes second runs _finalLoadStep(). On a reload the widgets are
    // already there and the step follows at once.
    mLevelLoaded = true;
    if (mWidgetsLoaded) {
        _finalLoadStep();
    }
}

void Screen_DozevAzed::_buildUI()
{
    // The Grumbo test comes first and includes challenges, so a challenge gets the Grumbo layout
    // even in the Quorrel storyline.
    char const* name = "Game";
    if (GameSettings::currentStoryline == KesselConstants::ST_GRUMBO ||
        GameSettings::currentLevelChallengeID >= 0) {
        name = "Game_Grumbo";
    } else if (quorrelStoryline()) {
        name = "Game_Quorrel";
    }
    _finishedLoadingWidgets(loadKesselLayout(name));
}

void Screen_DozevAzed::_finishedLoadingWidgets(bool ok)
{
    // A layout that failed to load skips the set-up of the widgets, but mWidgetsLoaded is still
    // set below. Otherwise the level would wait for its final step forever.
    if (ok) {
        // Cleared first so that another pass does not append to old entries. Icons missing from
        // the layout are skipped, so an index counts the icons present and is not an offset from
        // W_BOBBER_ICON_FIRST when there are gaps.
        mBobberIconPositions.clear();
        mBobberIconScales.clear();
        for (int id = W_BOBBER_ICON_FIRST; id <= W_BOBBER_ICON_LAST; ++id) {
            if (Ostra::Widget* icon = _widget(id)) {
                mBobberIconPositions.push_back(icon->getLocalPosition());
                mBobberIconScales.push_back(icon->getLocalScale());
            }
        }
        if (auto* catcher = dynamic_cast<Ostra::Widget_FingerCatcher*>(_widget(W_FINGER_CATCHER))) {
            catcher->mAcceptEnteringFingers = false;
        }
        if (auto* title = dynamic_cast<Ostra::Widget_Label*>(_widget(W_TITLE))) {
            title->setText(_titleText());
        }
        if (auto* shorthand = dynamic_cast<Ostra::Widget_Label*>(_widget(W_SHORTHAND))) {
            shorthand->setText(_shorthandText());
        }
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        if (mIsBonusLevel && !mIsQuorrelLevel) {
            // The title takes the place mirrored from the tilt explanation; a
            // promotion plaque pushes both, and the prompt, further down.
            Ostra::Widget* title = _widget(W_TITLE);
            Ostra::Widget* tilt = _widget(W_TILT_TEXT);
            if (title && tilt) {
                // On a screen 960 high, a tilt text at y 700 puts the title at 260. With a
                // promotion both then move by 0.175 * 960 = 168, to 428 and 868. The mirroring
                // must come before that shift, or the title would be mirrored from the moved text.
                title->setLocalPosition(Ostra::Vector2(title->getLocalPosition().X,
                                                       screen.Y - tilt->getLocalPosition().Y));
            }
            if (!GameSettings::promotionSuffix.empty()) {
                Ostra::Vector2 const down(0.0f, 0.175f * screen.Y);
                for (Ostra::Widget* widget : {title, tilt}) {
                    if (widget) {
                        widget->setLocalPosition(widget->getLocalPosition() + down);
                    }
                }
                if (mTiltPrompt) {
                    mTiltPrompt->setLocalPosition(mTiltPrompt->getLocalPosition() + down);
                }
            }
        }
        if (auto* clock = dynamic_cast<Ostra::Widget_Label*>(_widget(W_BONUS_CLOCK))) {
            Ostra::Vector2 const scale = clock->getLocalScale();
            Ostra::Vector2 const base = clock->getBaseSize();
            // Keeps the clock's laid-out size as scale times base size, so 0.5 times 200 is stored
            // as 100. Together with the text scale it records how the layout drew the label.
            mBonusLabelSize = Ostra::Vector2(scale.X * base.X, scale.Y * base.Y);
            mBonusLabelTextScale = clock->getTextScale();
        }
        if (GameSettings::currentStoryline == KesselConstants::ST_GRUMBO) {
            if (auto* tilt = dynamic_cast<Ostra::Widget_Label*>(_widget(W_TILT_TEXT))) {
                tilt->setText(Ostra::TextManager::getString("TILT_EXPLANATION_GRUMBO"));
            }
        }
        // The widget manager owns the slider and this is only a borrowed pointer, null when the
        // layout has none. enter() clears it before the layout is loaded again.
        mZoomSlider = dynamic_cast<Ostra::Widget_Slider*>(_widget(W_ZOOM_SLIDER));
        if (mZoomSlider) {
            mZoomSlider->setStepSize(Ostra::Vector2(0.1f, 0.1f));
            mZoomSlider->updateStepCount();
            mZoomSliderHomePos = mZoomSlider->getLocalPosition();
        }
        mZoomSliderActive = false;
        if (Ostra::Widget* challenge = _widget(W_CHALLENGE_BUTTON)) {
            challenge->setVisible(mChallengeAvailable >= 0);
            if (mChallengeAvailable >= 0) {
                mChallengeButtonTo = challenge->getLocalPosition();
                // The start lies one and a half button heights before the resting place in y: a
                // button 80 high resting at 60 starts from 60 - 120 = -60.
                mChallengeButtonFrom = mChallengeButtonTo - Ostra::Vector2(0.0f, 1.5f * challenge->getSize().Y);
                mChallengeButtonTime = -1.0f;
            }
        }
        auto* description = dynamic_cast<Ostra::Widget_Label*>(_widget(W_CHALLENGE_TEXT));
        if (description && GameSettings::currentLevelChallengeID >= 0) {
            bool available = true;
            std::string text = GameSettings::getChallengeDescription(GameSettings::currentLevelChallengeID, available);
            // The factor grows with the screen's width: 1 at 320 or less, 1.5 at 544, and 2 from
            // 768 upwards, where std::min holds it.
            float const wider = (screen.X - 320.0f) / 448.0f;
            float const factor = wider > 0.0f ? 1.0f + std::min(1.0f, wider) : 1.0f;
            float scale = 0.875f * factor;
            if (Ostra::BitmapFont* font = Ostra::FontManager::getInstancePtr()->getFont("normal")) {
                // Dividing by the line height makes the text equally tall whatever size of font is
                // loaded: a line height of 21 gives 0.875, one of 42 gives 0.4375, each times the
                // factor. Wrapping must use the same scale that is set on the label below, or the
                // lines would break in the wrong places.
                scale = 0.875f * 21.0f / font->mLineHeight * factor;
                text = font->wrapString(text, scale, 0.95f * description->getSize().X);
            }
            description->setText(text);
            description->setTextScale(scale);
        }
    }
    if (Ostra::Widget* retry = _widget(W_RETRY)) {
        mRetryButtonSize = retry->getSize();
    }
    // The counterpart of the test at the end of _loadLevelPart2(): whichever side comes second
    // starts the final step.
    mWidgetsLoaded = true;
    if (mLevelLoaded) {
        _finalLoadStep();
    }
}

// ------------------------------------------------------------------ stack

void Screen_DozevAzed::enter()
{
    MenuNavigation::reportScreenEnter("Screen_DozevAzed");
    {
        Ostra::DatabaseIterator suffix(kKey, "SELECT BobberTextureSuffix FROM LevelPackInfo WHERE PackName = ?",
                                       Ostra::SqlArgs{GameSettings::currentLevelPackName});
        // A pack without a row leaves the suffix of the previous pack in place.
        if (suffix.next()) {
            GameSettings::bobberSuffix = suffix.getStringAtIndex(0);
        }
    }
    std::string const t = "/Textures/";
    // The three lists run in parallel and share one index, so an entry added to one must be added
    // to all, along with the 8 in the loop. NO_TEX.png fills slots 2 and 4 to keep the later ones
    // in position.
    char const* const empty[] = {"bobber_steam_empty_hud.png", "bobber_bobber_empty_hud.png", "NO_TEX.png",
                                 "bobber_grumbo_empty_hud.png", "NO_TEX.png", "bobber_mega_hud_empty.png",
                                 "bobber_baby_hud_empty.png", "bobber_teleport_hud_empty.png"};
    char const* const filled[] = {"bobber_steam_filled.png", "bobber_bobber_filled.png", "NO_TEX.png",
                                  "bobber_grumbo_filled.png", "NO_TEX.png", "bobber_mega_hud_filled.png",
                                  "bobber_baby_hud_filled.png", "bobber_teleport_hud_filled.png"};
    char const* const skulls[] = {"hud_skull.png", "hud_skull.png", "NO_TEX.png", "hud_skull.png",
                                  "NO_TEX.png", "hud_skull.png", "hud_skull.png", "bobber_hud_skull.png"};
    // The lists are emptied before filling, so entering again replaces the eight textures and does
    // not append another eight.
    mBobberEmptyTextures.clear();
    mBobberFilledTextures.clear();
    mBobberSkullTextures.clear();
    for (int i = 0; i < 8; ++i) {
        mBobberEmptyTextures.push_back(texture(t + empty[i]));
        mBobberFilledTextures.push_back(texture(t + filled[i]));
        mBobberSkullTextures.push_back(texture(t + skulls[i]));
    }
    mEndcapTexture = texture(t + "Endcap-01.jpg");
    mLevelEndCapTexture = texture(t + "level_end_cap.jpg");
    mEndcapGradientTexture = texture(t + "level_endcap_gradient.png");
    mTeleportGlowTexture = texture(t + "bobber_teleport_glow.png");
    mTeleportBurstTexture = texture(t + "bobber_teleport_burst.png");
    mMagicStarGreenTexture = texture(t + "magic_star_green.png");
    mMagicStarYellowTexture = texture(t + "magic_star_yellow.png");

    // The visit's state comes before the layout: the layout loads inside
    // _buildUI, and with the level already loaded the final step runs there.
    mZoomSlider = nullptr;
    mPhysicsAccumulator = 0.0f;
    mIsPaused = false;
    mLevelEndHandled = false;
    mLevelEndTimer = 0.0f;
    // Replaces the count made while the property list was loaded, so the visit begins with exactly
    // one play.
    mTimesPlayed = 1;
    {
        // This looks the level up by name alone, without the pack that kLevelCondition also asks
        // for. If nothing is found, mParTime keeps its value.
        Ostra::DatabaseIterator par(kKey, "SELECT ParTime FROM LevelInfo WHERE Name = ?",
                                    Ostra::SqlArgs{GameSettings::currentLevelName});
        if (par.next()) {
            mParTime = par.getFloatAtIndex(0);
        }
    }
    mMusicFadeInActive = false;
    _buildUI();
    send(MSG_HIDE_ADS);
}

void Screen_DozevAzed::exit()
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    if (sound->isMusicPlaying()) {
        sound->stopMusic();
    }
    // The volume may have been turned to zero for a replay (see messageRx()), so it is restored
    // for the screens that follow, but only if the player has music switched on.
    if (GameSettings::musicOn) {
        sound->setMusicVolume(1.0f);
    }
    sound->debugLogMemory();
    // The same condition as in regainedTop(): only tilt bonus levels give device rotation back on
    // leaving.
    if (mIsBonusLevel && !mIsQuorrelLevel) {
        GameSettings::AllowDeviceRotation = true;
    }
    sendTiltSteering(false);
}

void Screen_DozevAzed::recreateGraphicsContext()
{
    if (mWorld) {
        mWorld->recreateGraphicsContext();
    }
}

void Screen_DozevAzed::beingStacked()
{
    KSScreen::beingStacked();
    // A level that is only watched, or one run as a performance test, keeps going while it is
    // covered.
    if (mIsPlayable && !mPerformanceTest) {
        mIsPaused = true;
    }
    if (mWidgetsLoaded) {
        // A running title timer means the opening labels are still on screen. They are hidden
        // without touching the timer, and regainedTop() uses the same timer to decide whether to
        // bring them back.
        if (mTitleTimer > 0.0f) {
            for (int id : {W_TITLE, W_SHORTHAND, W_SIDE_LABEL_LEFT, W_SIDE_LABEL_RIGHT}) {
                _show(id, false);
            }
            if (mTiltPrompt) {
                _show(W_TILT_TEXT, false);
                _show(W_PROMOTION, false);
                mTiltPrompt->visible = false;
            }
            if (GameSettings::currentLevelChallengeID >= 0) {
                _show(W_CHALLENGE_TEXT, false);
            }
        } else if (mBonusCountdownActive) {
            _show(W_TITLE, false);
        }
        if (mHintVisible) {
            _show(W_HINT_HAND, false);
            _show(W_HINT_PARTNER, false);
        }
    }
    if (mWorld) {
        mWorld->stopSounds();
    }
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    if (mIsPlayable && sound->isMusicPlaying()) {
        sound->pauseMusic();
    }
    // Tilt steering goes back to normal while another screen is on top; regainedTop() sends the
    // tilt setting again for the levels that need it.
    sendTiltSteering(false);
    if (mQuorrelBobberSound.get()) {
        mQuorrelBobberSound->pause();
    }
}

void Screen_DozevAzed::regainedTop()
{
    mIsPaused = false;
    // backKeyPressed() sets this flag even when it only opens the pause overlay. Without clearing
    // it here, the back key would work once per visit.
    mIsLeaving = false;
    // While the camera is moving the labels stay hidden, even if the title timer is still running.
    if (mTitleTimer > 0.0f && !mCameraController->isAnimating()) {
        _show(W_TITLE, true);
        _show(W_SHORTHAND, true);
        // beingStacked() hid both side labels, but only the one in use comes back.
        _show(mSideLabelId, true);
        if (mTiltPrompt && mBonusCountdownActive) {
            _show(W_TILT_TEXT, true);
            mTiltPrompt->visible = true;
            _show(W_PROMOTION, !GameSettings::promotionSuffix.empty());
        }
        if (GameSettings::currentLevelChallengeID >= 0) {
            // For a challenge the description stands in for the title, so the title shown a few
            // lines above is hidden again. The order of the two matters.
            _show(W_TITLE, false);
            _show(W_CHALLENGE_TEXT, true);
        }
    } else if (mBonusCountdownActive) {
        _show(W_TITLE, true);
    }
    Ostra::SoundManager::getInstancePtr()->resumeMusic();
    if (mIsBonusLevel && !mIsQuorrelLevel) {
        sendTiltSteering(true);
    }
    send(MSG_HIDE_ADS);
    if (mQuorrelBobberSound.get()) {
        mQuorrelBobberSound->resume();
    }
}

void Screen_DozevAzed::backKeyPressed()
{
    // Ignores repeated presses until regainedTop() clears the flag, and all presses during a
    // transition.
    if (mIsLeaving || mTransition) {
        return;
    }
    // Fingers still held down are dropped, so that none stays pressed on a widget once another
    // screen takes over the touches.
    mWidgetManager->_clearFingers();
    mIsLeaving = true;
    if (mCameFromEditor) {
        // Levels opened from the editor return straight to it; otherwise the pause overlay is
        // pushed and this screen stays on the stack below.
        Ostra::ScreenManager::popScreen(false);
    } else {
        Ostra::ScreenManager::pushScreen(SCREEN_MENU_OVERLAY);
    }
    Ostra::ScreenManager::commitScreenChanges();
}

// ------------------------------------------------------------------ reports of the world

void Screen_DozevAzed::_bombCallback(void* data)
{
    // A camera movement in progress takes precedence, and the bomb then causes no shake at all.
    if (mCameraController->isAnimating()) {
        return;
    }
    // The pointer must lead to a bool; null counts as a big bomb.
    bool const big = data ? *static_cast<bool*>(data) : true;
    mCameraController->endMovement(true);
    mCameraController->clearQueue();
    // The last two shake values scale in opposite directions with the game speed, so their product
    // stays the same: 3.0 and 0.4 at speed 1, 1.5 and 0.8 at speed 2. A speed of zero or less is
    // taken as 1 to avoid dividing by it.
    float const speed = mGameSpeed > 0.0f ? mGameSpeed : 1.0f;
    if (big) {
        mCamera->shake(0.35f, 3.0f / speed, 0.4f * speed);
    } else {
        mCamera->shake(0.175f, 1.5f / speed, 0.2f * speed);
    }
}

void Screen_DozevAzed::_collectibleCallback(void* data)
{
    auto const* found = static_cast<World::CollectibleCollectedParameters const*>(data);
    if (!found) {
        return;
    }
    mCollectibleId = found->collectibleID;
    mCollectibleIsNew = !found->ghost;
    mCollectibleIsGrumboFood = found->grumboMode;
    // Only ever raised here, so a ghost picked up later does not cancel an earlier new find.
    // preloadLevel(true) clears it after recording.
    if (mCollectibleIsNew) {
        mNewCollectibleFound = true;
    }
    auto* picture = dynamic_cast<Ostra::Widget_Label*>(_widget(W_COLLECTIBLE_PICTURE));
    if (picture) {
        Ostra::DatabaseIterator row(kKey,
                                    std::string("SELECT Basename FROM ") +
                                        (mCollectibleIsGrumboFood ? "FoodInfo" : "CollectibleInfo") + " WHERE ID = ?",
                                    Ostra::SqlArgs{mCollectibleId});
        if (row.next()) {
            picture->setBGTexture(texture("/Textures/" + row.getStringAtIndex(0) + ".png"));
        }
        Ostra::Vector2 const at = worldToScreen(found->position);
        Ostra::Vector2 const view = mCamera->getSize();
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        // Converts world units to pixels by their share of the view: a sprite 2 wide in a view 16
        // wide covers 2 / 16 * 640 = 80 pixels on a screen 640 wide.
        Ostra::Vector2 const size(found->spriteSize.X / view.X * screen.X, found->spriteSize.Y / view.Y * screen.Y);
        picture->setLocalPosition(at);
        picture->setBaseSize(size);
        // A ghost is drawn at about half strength. All four channels carry the same value, the
        // form that white takes with premultiplied alpha.
        unsigned char const alpha = found->ghost ? 128 : 255;
        picture->setBGColor(Ostra::Color(alpha, alpha, alpha, alpha));
        picture->setVisible(true);
        mCollectibleAlertFrom = at;
        mCollectibleAlertFromSize = size;
        mCollectibleAlertTime = 1.0f;
        mCollectibleAlertDelay = 0.5f;
    }
    Ostra::DatabaseIterator sighted(kKey, "SELECT EventValue FROM PlayerData WHERE EventName = ?",
                                    Ostra::SqlArgs{std::string("FirstCollectibleSighted")});
    // Three cases follow. Without the row nothing is reported. With a value other than zero each
    // pick-up is reported as an ordinary one. With zero, only Grumbo's food marks the row as 1 and
    // reports the first find, so later pick-ups take the ordinary path.
    if (!sighted.next()) {
        return;
    }
    Ostra::PropertyList event;
    event.setValueForKey("Event", Ostra::Property("MiscEvent"));
    if (sighted.getIntAtIndex(0) != 0) {
        event.setValueForKey("CollectibleCollected", Ostra::Property(mCollectibleId));
        event.setValueForKey("NewCollectible", Ostra::Property(mCollectibleIsNew ? 1 : 0));
        event.setValueForKey("GrumboCollectible", Ostra::Property(mCollectibleIsGrumboFood ? 1 : 0));
        send(MSG_ANALYTICS, event);
    } else if (mCollectibleIsGrumboFood) {
        Ostra::DatabaseManager::updateEntry(kKey, "PlayerData", "EventValue = 1", "EventName = ?",
                                            Ostra::SqlArgs{std::string("FirstCollectibleSighted")});
        event.setValueForKey("FirstCollectibleCollected", Ostra::Property(mCollectibleId));
        send(MSG_ANALYTICS, event);
    }
}

void Screen_DozevAzed::_showChallengeDialog()
{
    // The offer is a two-button question; its "yes" (message 12 with this
    // id) starts the challenge a few frames later.
    bool available = true;
    std::string const description = GameSettings::getChallengeDescription(mChallengeAvailable, available);
    Ostra::PropertyList dialogue;
    dialogue.setValueForKey("DialogueType", Ostra::Property(1));
    dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("CHALLENGE_AVAILABLE")));
    dialogue.setValueForKey("Body", Ostra::Property(description));
    dialogue.setValueForKey("NoText", Ostra::Property(Ostra::TextManager::getString("HD_LATER")));
    dialogue.setValueForKey("GrumboUI", Ostra::Property(1));
    // The answer comes back in messageRx() with this id, which is how it is told apart from the
    // question about a failed bonus level.
    dialogue.setValueForKey("ID", Ostra::Property(kChallengeDialogueId));
    dialogue.setValueForKey("YesText", Ostra::Property(Ostra::TextManager::getString("TRY_NOW")));
    Ostra::ScreenManager::pushScreen(kDialogueScreen, dialogue);
    Ostra::ScreenManager::commitScreenChanges();
}

bool Screen_DozevAzed::messageRx(Ostra::Message const& message)
{
    int const id = static_cast<int>(message.mID);
    // Messages without an ID give -1, which matches neither dialogue id, so answers meant for
    // other questions are passed over.
    int const dialogue = intProperty(message.mProperties, "ID", -1);
    switch (id) {
        case MSG_CHALLENGE_BUTTON:
            _showChallengeDialog();
            return false;
        case MSG_DIALOGUE_DECLINED:
            if (dialogue == kBonusFailDialogueId) {
                // Declining only leaves a note in this flag; nothing is reloaded here, and
                // loadLevel() clears it for the next attempt.
                mBonusFailAnswered = true;
                return true;
            }
            return false;
        case MSG_DIALOGUE_ACCEPTED:
            if (dialogue == kChallengeDialogueId) {
                mChallengeStartFrames = 5;
                return true;
            }
            if (dialogue == kBonusFailDialogueId) {
                if (!mTransition) {
                    mWidgetManager->_clearFingers();
                    // The record must be written before the replay, because loadLevel() sets
                    // mBobbersSaved to zero and the Quorrel unlocking depends on it. The retry is
                    // counted afterwards and so belongs to the next record.
                    preloadLevel(true);
                    replayLevel(true);
                    mTimesRetried += 1;
                    Ostra::SoundManager::getInstancePtr()->setMusicVolume(0.0f);
                }
                // The answer counts as handled even when a running transition kept the replay from
                // starting.
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace Kessel
