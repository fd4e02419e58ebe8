/*
 * Runs the game's main menu, both as the loading screen of a first start and as the menu the
 * player comes back to. loadPropertyList picks the mode and must run before enter, which builds
 * the layout and, on a first load, queues the load steps. update then runs one step a frame, and
 * when the queue is done the widgets slide in. Taps arrive in handleEvent; Play locks input,
 * starts the hero's animation and slides the buttons out, and the end of a main_jump_in_can or
 * main_elevator_can animation opens a level or the chapter select. The rest of the program is
 * reached by numbered messages, sent with _send and answered in messageRx.
 */
#include "game/screens/Screen_MainMenu.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/Notifications.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/VoiceController.h"
#include "game/world/TC.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/GUI/Widget_FingerCatcher.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Particles/ParticleEmitter.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace Tarrow {

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::ScreenCoord;
using Ostra::ScreenManager;
using Ostra::Vector2;
using Ostra::Widget;

// _loadAtlases asks for these in order, one a frame. The flag tells _atlasLoaded to fetch the
// atlas's texture as soon as the atlas arrives; here that holds for particles.imagelist alone.
std::vector<Screen_MainMenu::AtlasToLoad> const Screen_MainMenu::mAtlasesToLoad = {
    {"/Tarrow/Textures/collectible_screen.imagelist", false},
    {"/Tarrow/Textures/credits.imagelist", false},
    {"/Tarrow/Textures/hub_screen_jpg.imagelist", false},
    {"/Tarrow/Textures/goblins.imagelist", false},
    {"/Tarrow/Textures/objects.imagelist", false},
    {"/Tarrow/Textures/particles.imagelist", true},
    {"/Tarrow/Textures/new_particle_atlas.imagelist", false},
    {"/Tarrow/Textures/collectibles_lite.imagelist", false},
    {"/Tarrow/Textures/world_select_atlas_lite.imagelist", false},
    {"/Tarrow/Textures/calendar_level_icons.imagelist", false},
    {"/Tarrow/Textures/ui_quorrel_atlas.imagelist", false},
    {"/Tarrow/Textures/achievements_lite.imagelist", false},
};
// Must equal the length of the list above, now twelve. _loadAtlases indexes by this number, so a
// larger one would read past the end and a smaller one would leave the last atlases out of a first
// load.
int const Screen_MainMenu::mAtlasesToLoadCount = 12;
// The load steps are called without a screen, so what they must remember between frames sits in
// statics. This is the next index to load; 13, one past the count, marks that the collectibles
// atlas has been asked for as well. loadPropertyList sets it back to 0.
int Screen_MainMenu::mCurrentAtlas = 0;
// Counted down by _loadOutro to hold the load open for some frames; enter sets it back to 255.
int Screen_MainMenu::mLoadingAlpha = 255;
// A fraction of the screen size plus an offset. The order matters: _updateGoblin brings the goblin
// in with "treegnenter" at place 2 and with "up" at the other two.
Screen_MainMenu::GoblinPosition const Screen_MainMenu::mGoblinPositions[3] = {
    {Vector2(0.05f, 0.76f), Vector2(0.0f, 0.0f)},
    {Vector2(0.8f, 0.65f), Vector2(0.0f, 0.0f)},
    {Vector2(0.78f, 0.3f), Vector2(0.0f, 0.0f)},
};

namespace {

char const* const kUIAtlas = "/Tarrow/Textures/ui_atlas.imagelist";
char const* const kUIAtlasInGame = "/Tarrow/Textures/ui_atlas_ingame.imagelist";
char const* const kLanguagesAtlas = "/Tarrow/Textures/Languages.imagelist";
char const* const kBounceCurve = "/Tarrow/Curves/brick_bounce.xml";
char const* const kGameCurves = "/Tarrow/Curves/GameCurves.bin";
char const* const kFluidCurves = "/Tarrow/Curves/plinkett.bin";
char const* const kHeroSkeleton = "/Tarrow/Skeletons/tarrow-skel.skeleton";
char const* const kHeroAnimations = "/Tarrow/Animations/tarrow-skel.xml";
char const* const kGoblinSprite = "/Tarrow/Sprites/goblinanim.sprite";
char const* const kFaucetEmitter = "/Tarrow/Emitters/MainMenu/FaucetMainmenu.emitter";
char const* const kLeafEmitter = "/Tarrow/Emitters/MainMenu/LeafMainMenu.emitter";
char const* const kFaucetSound = "/Tarrow/Audio/Liquids/JAWWDP01.wav";
char const* const kSoundList = "/Tarrow/Audio/sounds.xml";
char const* const kFromLocation = "screen_main_menu";
char const* const kStandardNotice = "/Tarrow/Data/Notifications/Standard_Notification_lite.xml";
char const* const kNoticeGrowCurve = "/Tarrow/Curves/zero_to_one_with_bounce.xml";
char const* const kNoticeFadeCurve = "/Tarrow/Curves/ease_in_out.xml";

int const kMenuSoundGroup = 370;
int const kLeafSoundGroup = 371;
int const kPlaySoundGroup = 132;
int const kAdZone = 2;
float const kLeafSoundInterval = 0.5f;
float const kGoblinShowDelay = 0.1f;
// Counted from the moment "down" or "treegnexit" becomes the current animation, so the time that
// animation takes to play is part of the delay.
float const kGoblinReturnDelay = 1.5f;
int const kHeroLayer = 5;
// Lies in the last batch of draw, layers 10 and up, so these buttons cover the hero and the
// falling leaves.
int const kBottomButtonsLayer = 20;
// The highest widget id whose position is recorded. A widget with a higher id would take no part
// in the slide-in or the exit.
int const kLastRecordedWidget = 401;
int const kPhoneDevice = Ostra::PlatformManager::DEVICE_PHONE;
int const kTabletDevice = Ostra::PlatformManager::DEVICE_TABLET;
int const kLowMemoryClass = 128;
float const kPi = 3.14159265358979f;

// The bottom buttons, in the orders the layout set-up and the banner use them.
int const kBottomRowForPhone[] = {Screen_MainMenu::kSettings, Screen_MainMenu::kFacebook,
                                  Screen_MainMenu::kAdPlaceholder, Screen_MainMenu::kTwitter,
                                  Screen_MainMenu::kMoreGames};
int const kBottomRowForBanner[] = {Screen_MainMenu::kSettings, Screen_MainMenu::kMoreGames,
                                   Screen_MainMenu::kFacebook, Screen_MainMenu::kAdPlaceholder,
                                   Screen_MainMenu::kTwitter};

// The screen's diagonal, the yardstick by which hero, goblin and emitters are scaled. A screen of
// 600 by 800 gives 1000.
float screenLength() { return ScreenCoord::sScreenSize.length(); }

// The device's class bits (phone 0x2000, tablet 0x4000) as the shell set them.
bool deviceIs(int kind)
{
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    // Either the exact type or the flag bit is enough, so a device may count as both kinds: type
    // phone with the bit 0x4000 set answers true for phone and for tablet.
    return platform->mDeviceType == kind || (platform->mPlatformFlags & kind) != 0;
}

// The level must be above the limit: 128 itself is not enough.
bool enoughMemoryForVoicePacks() { return Ostra::PlatformManager::getInstancePtr()->mMemoryLevel > kLowMemoryClass; }

// Answers yes or no rather than a width. Yes makes _finishedLoadingWidgets rest the Play button at
// 1.4 times its width.
bool playsButtonWidth(Ostra::Language language)
{
    return language == Ostra::LANGUAGE_ITALIAN || language == Ostra::LANGUAGE_CASTILIAN_SPANISH ||
           language == Ostra::LANGUAGE_RUSSIAN || language == Ostra::LANGUAGE_DUTCH ||
           language == Ostra::LANGUAGE_PORTUGUESE_BRAZILIAN;
}

// The Settings row `name` as a flag; false (value left alone) without the row.
bool readSettingFlag(char const* name, bool& value)
{
    Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, "Value", "Settings",
                                std::string("Name = '") + name + "'");
    // A failed query and a missing row end the same way, which lets callers put their default in
    // `value` beforehand.
    if (!row.isValid() || !row.next()) {
        return false;
    }
    value = row.getBoolAtIndex(0);
    return true;
}

Ostra::SkeletonActor* loadHero()
{
    Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
    Ostra::SkeletonActor* hero = characters->getSkeletonActorWithID(Screen_MainMenu::kHeroActorId);
    // The manager keeps the actor under this id, so the load step, _initTarrow and later visits to
    // the menu share one hero, and the skeleton is read once.
    if (hero) {
        return hero;
    }
    hero = characters->createSkeletonActorWithID(Screen_MainMenu::kHeroActorId);
    if (!hero) {
        return nullptr;
    }
    hero->loadSkeletonWithAnimationDescriptions("TARROW", kHeroSkeleton, kHeroAnimations);
    hero->update(0.0f);
    return hero;
}

// The story's first level: the first row by ID of the first pack; empty when
// the save has none. `neverPlayed` tells whether the player
// has yet to play it.
std::string firstStoryLevel(bool* neverPlayed)
{
    // "LIMIT 1" rides along in the ordering text, so a single row comes back: the one with the
    // lowest ID in the pack.
    Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, "TimesPlayed, Filename", "LevelInfo", "PackName = ?",
                                "ID ASC LIMIT 1", Ostra::SqlArgs{std::string(GameSettings::kFirstPackName)});
    // `neverPlayed` is left as it was here, so the caller must give it a start value.
    if (!row.isValid() || !row.next()) {
        return std::string();
    }
    // A null pointer is allowed for callers that need the name alone.
    if (neverPlayed) {
        *neverPlayed = row.getIntAtIndex(0) == 0;
    }
    return row.getStringAtIndex(1);
}

// Eased 0..1 of the half-cosine: 0.5 - 0.5 cos(pi t).
float halfCosine(float angle) { return 0.5f - 0.5f * std::cos(angle); }

// The services the first load sets up, one call each.
namespace hooks {

// The notice overlay as the screen manager's post-update, post-draw and
// first-touch callbacks and as the achievements' unlock notice, with its one
// kind of notice, "standard", which grows in with a bounce.
void installNoticeOverlay()
{
    NotificationSingleton* notices = NotificationSingleton::getInstancePtr();
    notices->installScreenManagerHooks();
    notices->installAchievementHandler();
    notices->clearNotifications();
    Notification* standard = new Notification();
    standard->buildUI(kStandardNotice);
    Notification::NotificationTransitionBehavior& in = standard->mInBehavior;
    Ostra::CurveManager* curves = Ostra::CurveManager::getManager();
    curves->getCurve(&in.xScaleCurve, kNoticeGrowCurve, Ostra::SharedPtr<Ostra::Callback>());
    curves->getCurve(&in.yScaleCurve, kNoticeGrowCurve, Ostra::SharedPtr<Ostra::Callback>());
    curves->getCurve(&in.colorCurve, kNoticeFadeCurve, Ostra::SharedPtr<Ostra::Callback>());
    // Empty curves for offset and angle: the notice comes in by scale and colour, with no shift or
    // turn.
    in.xOffsetCurve = Ostra::SharedPtr<Ostra::Curve>();
    in.yOffsetCurve = Ostra::SharedPtr<Ostra::Curve>();
    in.angleCurve = Ostra::SharedPtr<Ostra::Curve>();
    in.restPos = Vector2(0.0f, 0.0f);
    in.baseScale = Vector2(1.0f, 1.0f);
    in.bgColor = Ostra::Color::White;
    in.textColor = Ostra::Color::White;
    in.calcTransitionLength();
    standard->mSpeed = 2.0f;
    // Ownership passes to the notice list when it accepts the entry. If it refuses, the notice is
    // still ours and must be deleted here.
    if (!notices->addNotification("standard", standard)) {
        delete standard;
    }
}
// The notice overlay's subtitle line.
void registerForSubtitles() { NotificationSingleton::getInstancePtr()->registerForSubtitles(); }
// The voice controller's cue table and event thresholds.
void configureVoiceController()
{
    VoiceController* voice = VoiceController::getInstancePtr();
    voice->init("VoiceInfo");
    voice->setEventThresholdRange(TC::LevelIntro, 3, 6);
    voice->setEventThresholdRange(TC::LevelWin, 2, 4);
    voice->setEventThresholdRange(TC::LevelFail, 4, 8);
    // Equal ends leave no spread: these four kinds get a threshold of exactly 1, unlike the three
    // above.
    for (TC::VoiceInfo_LocationTypes type : {TC::IdleBark, TC::LevelIntro_Bonus, TC::LevelWin_Bonus, TC::LevelFail_Bonus}) {
        voice->setEventThresholdRange(type, 1, 1);
    }
    NotificationSingleton::getInstancePtr()->setVoiceUpdateHook(VoiceController::updateHook());
}
// The shared fonts in the current language. The layouts were read with the
// interface's start-up font; the language's faces are reloaded in place, so
// the labels already on screen keep valid fonts and show the same face the
// game shows after every later reload (a language change, a return from the
// earlier game).
void reloadGameFonts() { GameSettings::reloadGameFonts(); }
// The fluid textures the levels draw with.
void loadFluidTextures() { GameSettings::loadFluidTextures(); }
void reloadFluidTextures() { GameSettings::reloadFluidTextures(); }

}  // namespace hooks

}  // namespace

// ---------------------------------------------------------------- life cycle

Screen_MainMenu::Screen_MainMenu()
    : KSScreen(ST_MAIN_MENU),
      Ostra::MessageReceiver(16),
      mFirstLoad(false),
      mLoadStepIndex(0),
      mLoadProgress(0),
      mLoadTotal(0),
      mLoadingDone(false),
      mWidgetsReady(false),
      mStartupMessagesSent(false),
      mHero(nullptr),
      mGoblin(nullptr),
      mGoblinButton(nullptr),
      mGoblinTimer(0.0f),
      mSlideTime(0.0f),
      mSlideDuration(0.0f),
      mHiddenOffsetX(0.0f),
      mShownOffsetX(0.0f),
      mExitTimer(0.0f),
      mLeaving(false),
      mInputLocked(false),
      mResumeMenuSound(false),
      mLeafEmitter(nullptr),
      mLeafSoundTimer(0.0f),
      mFaucetEmitter(nullptr),
      mBannerHeight(0.0f),
      mLifeline(this)
{
    mShineBaseScale = Vector2(1.0f, 1.0f);
}

Screen_MainMenu::~Screen_MainMenu()
{
    // The hero outlives the screen; a screen deleted without exit() (a
    // reset of the stack) must not stay his listener.
    _listenToHero(false);
    delete mGoblin;
    delete mLeafEmitter;
    delete mFaucetEmitter;
}

void Screen_MainMenu::loadPropertyList(PropertyList const& properties)
{
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "[Screen_MainMenu] loadPropertyList\n");
    // enter reads mFirstLoad, so this has to come first. The early return also means that
    // "ReloadAtlases" has no effect when both keys are given.
    if (properties.keyExists("FirstLoad")) {
        mFirstLoad = true;
        mLoadingDone = false;
        mCurrentAtlas = 0;
        mLoadProgress = 0;
        // On a fresh screen the step queue is still empty, as enter fills it later, so the total
        // is then the 12 atlases. _runLoadStep caps the bar for what goes beyond that.
        mLoadTotal = mAtlasesToLoadCount + static_cast<int>(mLoadSteps.size());
        return;
    }
    if (properties.keyExists("ReloadAtlases")) {
        Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
        textures->reloadTextureAtlas(kUIAtlas, Ostra::SharedPtr<Ostra::Callback>());
        textures->reloadTextureAtlas(kUIAtlasInGame, Ostra::SharedPtr<Ostra::Callback>());
        textures->reloadTextureAtlas(kLanguagesAtlas, Ostra::SharedPtr<Ostra::Callback>());
        // Covers the whole first-load list, but not the collectibles atlas, which _loadAtlases
        // picks by promotion.
        for (AtlasToLoad const& atlas : mAtlasesToLoad) {
            textures->reloadTextureAtlas(atlas.imageList, Ostra::SharedPtr<Ostra::Callback>());
        }
        hooks::reloadFluidTextures();
    }
    // Without "FirstLoad" the game counts as loaded, so update goes straight to the menu and skips
    // the load steps.
    mLoadingDone = true;
}

void Screen_MainMenu::enter()
{
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "[Screen_MainMenu] enter\n");
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    textures->loadTextureAtlas(kUIAtlas, Ostra::SharedPtr<Ostra::Callback>());
    textures->loadTextureAtlas(kUIAtlasInGame, Ostra::SharedPtr<Ostra::Callback>());
    // Always again: the language may have changed since the last entry.
    textures->reloadTextureAtlas(kLanguagesAtlas, Ostra::SharedPtr<Ostra::Callback>());

    if (mFirstLoad) {
        Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, "EventValue, EventStringValue", "PlayerData",
                                    "EventName = 'PreferredLanguage'");
        // A stored value of -1 leaves the current language in place, as does a missing row. This
        // whole block comes before _buildUI because the layout picks its logo and the Play
        // button's width by the current language.
        if (row.isValid() && row.next() && row.getIntAtIndex(0) != -1) {
            // The engine answers UNKNOWN for a name it does not know; such a
            // name (the seed database's empty one too) keeps the language.
            Ostra::Language language = Ostra::TextManager::mCurrentLanguage;
            if (!Ostra::TextManager::stringToLanguage(row.getStringAtIndex(1), language)) {
                language = Ostra::TextManager::mCurrentLanguage;
            }
            // The message and the font reload are skipped when the saved language is the one
            // already in use.
            if (language != Ostra::TextManager::mCurrentLanguage) {
                Ostra::TextManager::mCurrentLanguage = language;
                _send(69);
                hooks::reloadGameFonts();
            }
        }
    }

    // The lines below use the recorded positions and the offsets that _finishedLoadingWidgets
    // works out, so the layout must have finished by the time this returns.
    _buildUI();

    if (mFirstLoad) {
        mLoadStepIndex = 0;
        mLoadingAlpha = 255;
        mLoadSteps.clear();
        // The order counts. _runLoadStep calls _initTarrow once two steps are done, so _loadTarrow
        // must stay second, and _loadSounds must come before the end of the queue, where _goEnter
        // applies the saved volume settings.
        mLoadSteps.push_back(Ostra::makeCallback(&Screen_MainMenu::_loadAtlases));
        mLoadSteps.push_back(Ostra::makeCallback(&Screen_MainMenu::_loadTarrow));
        mLoadSteps.push_back(Ostra::makeCallback(&Screen_MainMenu::_loadAchievements));
        mLoadSteps.push_back(Ostra::makeCallback(&Screen_MainMenu::_loadFonts));
        mLoadSteps.push_back(Ostra::makeCallback(&Screen_MainMenu::_loadFluidTextures));
        mLoadSteps.push_back(Ostra::makeCallback(&Screen_MainMenu::_loadSounds));
        mLoadSteps.push_back(Ostra::makeCallback(&Screen_MainMenu::_loadOutro));
        // Taken after the saved preference has been applied, so it holds the language the menu is
        // shown in.
        GameSettings::systemLanguage = Ostra::TextManager::mCurrentLanguage;
        // The widgets wait at the hidden offset while loading; the slide at the end of the queue
        // takes them to the shown one.
        _offsetWidgets(Vector2(mHiddenOffsetX, 0.0f));
    } else {
        // Everything is loaded already: the bar shows the end of the first
        // load, as the menu looked when the player left it.
        if (auto* bar = dynamic_cast<Ostra::Widget_ProgressBar*>(mWidgetManager->getWidget(kProgressBar))) {
            bar->updateValue(1.0f);
        }
        // A return visit has no slide: the widgets go straight to their shown place, and the hero
        // and the menu start at once instead of at the end of a queue.
        _offsetWidgets(Vector2(mShownOffsetX, 0.0f));
        _initTarrow();
        _goEnter();
    }

    Ostra::CurveManager::getManager()->getCurve(&mBounceCurve, kBounceCurve, Ostra::SharedPtr<Ostra::Callback>());
    Ostra::SoundManager::getInstancePtr()->stopMusic();
}

void Screen_MainMenu::exit()
{
    PropertyList hide;
    hide.setValueForKey("zone", Property(kAdZone));
    _send(121, hide);
    // The hero is kept by the CharacterManager between visits, so the callback must be taken off
    // before this screen goes.
    _listenToHero(false);
    _stopMenuSound();
}

void Screen_MainMenu::_send(int id, PropertyList const& properties)
{
    // The 16 is the same number the constructor gives to MessageReceiver. The ids sent from this
    // screen and the ids handled in messageRx do not overlap; keep it that way when adding one.
    Ostra::Message message(16, id);
    message.mProperties = properties;
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

// ---------------------------------------------------------------- layout

void Screen_MainMenu::_buildUI() { _loadLayout("MainMenu"); }

void Screen_MainMenu::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::WidgetManager* widgets = mWidgetManager;
    Vector2 const screen = ScreenCoord::sScreenSize;

    PropertyList verbose;
    verbose.setValueForKey("verbose", Property(1));
    _send(19, verbose);

    // This and the changes below must come before the positions are recorded, or the next
    // _offsetWidgets would undo a move.
    if (Widget* play = widgets->getWidget(kPlay)) {
        // Play glints now and then; it rests wider in the languages whose word for it is long.
        bool const wide = playsButtonWidth(Ostra::TextManager::mCurrentLanguage);
        startShine(kPlay, wide ? Vector2(1.4f, 1.0f) : play->getLocalScale());
    }

    if (deviceIs(kPhoneDevice)) {
        for (int id : kBottomRowForPhone) {
            if (Widget* widget = widgets->getWidget(id)) {
                Vector2 const at = widget->getLocalPosition();
                // Moves the row down by 15 percent of its own Y: a button at 600 goes to 690.
                widget->setLocalPosition(Vector2(at.X, at.Y * 1.15f));
            }
        }
    }

    // The logo in the player's language, when the content has one.
    auto* logo = dynamic_cast<Ostra::Widget_Label*>(widgets->getWidget(kLogo));
    if (logo && logo->getBGTexture().get()) {
        Ostra::Language language = Ostra::TextManager::mCurrentLanguage;
        // Compares ISO codes rather than enum values, so a language that shares its code with NTSC
        // English keeps the logo from the layout.
        if (Ostra::TextManager::getISOCodeForLanguage(language) !=
            Ostra::TextManager::getISOCodeForLanguage(Ostra::LANGUAGE_ENGLISH_NTSC)) {
            // Both kinds of Spanish use the same logo file.
            if (language == Ostra::LANGUAGE_CASTILIAN_SPANISH) {
                language = Ostra::LANGUAGE_SPANISH_NTSC;
            }
            std::string const path =
                "/Tarrow/Textures/ui_logo_free_" + Ostra::TextManager::getISOCodeForLanguage(language) + ".png";
            PropertyList userData;
            userData.setValueForKey("loc_texture", Property(1));
            // The logo is swapped in _fileExistsCallback, and only if the file is there. Until
            // then, or for good, the layout's own logo stays.
            Ostra::FileManager::getInstancePtr()->fileExists(
                path, mLifeline.makeCallback(&Screen_MainMenu::_fileExistsCallback), userData,
                Ostra::FileManager::PP_USE_TAGS);
        }
    }

    for (int id : {kAnimationTest, kAchievementsTest}) {
        if (Widget* widget = widgets->getWidget(id)) {
            widget->setVisible(false);
        }
    }

    // These are the resting positions from which _offsetWidgets works. The scan runs from 0 to 401
    // and skips ids the layout does not have.
    mBasePositions.clear();
    for (int id = 0; id <= kLastRecordedWidget; ++id) {
        if (Widget* widget = widgets->getWidget(id)) {
            mBasePositions[widget] = widget->getWorldPosition();
        }
    }

    Widget* anchor = widgets->getWidget(10);
    Widget* shown = widgets->getWidget(20);
    // The hidden offset is a share of the anchor's width, the shown one the distance between the
    // two widgets. An anchor 1000 wide at X 100 and a second widget at X 500 give -235.5 and -400.
    // A missing widget gives 0, which means no shift.
    mHiddenOffsetX = anchor ? -0.2355f * anchor->getSize().X : 0.0f;
    mShownOffsetX = (anchor && shown) ? anchor->getLocalPosition().X - shown->getLocalPosition().X : 0.0f;
    mWidgetsReady = true;

    // Works out where each push button goes when Play is pressed. Buttons in the lowest quarter
    // drop off the bottom, Play leaves to the left, and others get no path and stay. On a screen
    // 800 high, a button at 700 goes to 1000.
    mExitPaths.clear();
    for (auto const& entry : mBasePositions) {
        Widget* widget = entry.first;
        int const id = widget->getWidgetNameAsInt();
        if (widget->getWidgetType() != Ostra::WT_PUSH_BUTTON || id == kAdPlaceholder) {
            continue;
        }
        Vector2 const at = widget->getLocalPosition();
        ExitPath path;
        // The widgets have not been moved to their shown place yet, so the offset is added here;
        // otherwise the exit would start with a jump.
        path.start = Vector2(at.X + mShownOffsetX, at.Y);
        if (at.Y > 0.75f * screen.Y) {
            path.target = Vector2(path.start.X, 1.25f * screen.Y);
        } else if (id == kPlay) {
            path.target = Vector2(-0.5f * screen.X, path.start.Y);
        } else {
            continue;
        }
        mExitPaths[widget] = path;
    }

    // The goblin.
    delete mGoblin;
    // Starts at place 0 or 1, never 2, since the end of the slide-in plays "up" and place 2
    // belongs to the "treegn" pair.
    Vector2 const place = goblinPlace(std::rand() % 2);
    mGoblin = new Ostra::Sprite("GOBLIN", place, 0.0f, Vector2(1.0f, 1.0f), 0);
    mGoblin->setLayer(0);
    mGoblin->loadFromXML(kGoblinSprite, Ostra::SharedPtr<Ostra::Callback>());
    mGoblin->animationEventCallback = mLifeline.makeCallback(&Screen_MainMenu::_goblinAnimCallback);
    mGoblinButton = widgets->getWidget(kGoblinArea);
    if (mGoblinButton) {
        mGoblinButton->setLocalPosition(mGoblin->getLocalPosition());
        // The goblin takes the layer of his touch area, so the layout decides what he stands in
        // front of.
        mGoblin->setLayer(mGoblinButton->getLayer());
        // Stays hidden until the slide-in ends or, on a return visit, until _updateGoblin's short
        // delay is over.
        _setGoblinVisible(false);
        // Scales with the diagonal: 1000 gives about 0.87.
        float const s = 0.0008667191f * screenLength();
        mGoblin->setLocalScale(Vector2(s, s));
        mGoblin->playAnimation("goblin");
        struct Marker {
            char const* animation;
            float time;
            int id;
        };
        // The ids double as sound groups: _goblinAnimCallback plays the group numbered by the
        // event's markerId.
        Marker const markers[] = {{"up", 0.0f, 372}, {"down", 0.2f, 373}, {"treegnenter", 0.2f, 375},
                                  {"treegnexit", 0.0f, 374}};
        for (Marker const& marker : markers) {
            Ostra::SharedPtr<Ostra::SpriteAnimation> animation = mGoblin->getAnimation(marker.animation);
            if (animation.get()) {
                animation->addMarkerEvent(marker.time, marker.id);
            }
        }
    }

    for (int id : {kFacebook, kTwitter, kSettings, kMoreGames}) {
        if (Widget* widget = widgets->getWidget(id)) {
            widget->setLayer(kBottomButtonsLayer);
        }
    }

    PropertyList show;
    show.setValueForKey("zone", Property(kAdZone));
    _send(119, show);
    // The size is sent this once; update sends the position again every frame on top.
    _placeAdvertisement(true);
}

void Screen_MainMenu::_fileExistsCallback(void* data)
{
    auto* answer = static_cast<Ostra::FileManager::FileExistsCallbackParameters*>(data);
    // The "loc_texture" key marks an answer to the logo request; others are ignored.
    if (!answer || !answer->exists || !answer->userData.keyExists("loc_texture")) {
        return;
    }
    if (auto* logo = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kLogo))) {
        logo->setBGTexture(Ostra::TextureManager::getManager()->getTexture(
            answer->path, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false));
    }
}

void Screen_MainMenu::_offsetWidgets(Vector2 const& offset)
{
    for (auto const& entry : mBasePositions) {
        // Sets an absolute place from the recorded one, so repeated calls do not add up and an
        // offset of zero restores the layout.
        entry.first->setLocalPosition(entry.second + offset);
    }
}

// Clamps the index to 0..2, so -1 gives the first place and 5 the last. On a 600 by 800 screen,
// index 1 gives (480, 520).
Vector2 Screen_MainMenu::goblinPlace(int index)
{
    GoblinPosition const& place = mGoblinPositions[std::max(0, std::min(2, index))];
    return place.fraction * ScreenCoord::sScreenSize + place.offset;
}

// ---------------------------------------------------------------- first load

void Screen_MainMenu::_runLoadStep()
{
    if (mLoadStepIndex < 0 || mLoadStepIndex >= static_cast<int>(mLoadSteps.size())) {
        // An empty queue (a first load whose enter never ran) finishes at once.
        mLoadingDone = true;
        return;
    }
    // The step gets the running count and hands it back raised or not. As long as it leaves `done`
    // false, the same step is called again on the next frame, which keeps the bar moving through a
    // long step.
    LoadStepParameters step{mLoadProgress, false};
    mLoadSteps[mLoadStepIndex]->invoke(&step);
    mLoadProgress = step.count;
    if (step.done) {
        ++mLoadStepIndex;
        // Two steps done means that the atlases and the hero are in, so he can be placed and set
        // idling.
        if (mLoadStepIndex == 2) {
            _initTarrow();
        }
        if (mLoadStepIndex >= static_cast<int>(mLoadSteps.size())) {
            mLoadingDone = true;
            // _goEnter comes before the slide so that the emitters, fonts and saved settings are
            // ready when the menu moves into view.
            _goEnter();
            mSlideFrom = Vector2(mHiddenOffsetX, 0.0f);
            mSlideTo = Vector2(mShownOffsetX, 0.0f);
            mSlideTime = 0.0f;
            mSlideDuration = kSlideSeconds;
            _send(35);
        }
    }
    if (auto* bar = dynamic_cast<Ostra::Widget_ProgressBar*>(mWidgetManager->getWidget(kProgressBar))) {
        float const fraction = mLoadTotal > 0 ? float(mLoadProgress) / float(mLoadTotal) : 0.0f;
        // The cap is needed: the atlas step alone counts 13 times, so a total of 12 would give
        // 13/12. A total of zero shows an empty bar instead of dividing by it.
        bar->updateValue(fraction > 0.0f ? std::min(1.0f, fraction) : 0.0f);
    }
}

void Screen_MainMenu::_loadAtlases(void* data)
{
    auto* step = static_cast<LoadStepParameters*>(data);
    // With 12 atlases, calls 1 to 12 each ask for one. The twelfth also asks for the collectibles
    // and moves the index to 13, and call 13 lands here and ends the step.
    if (mCurrentAtlas > mAtlasesToLoadCount) {
        step->count += 1;
        step->done = true;
        return;
    }
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    if (mCurrentAtlas < mAtlasesToLoadCount) {
        textures->loadTextureAtlas(mAtlasesToLoad[mCurrentAtlas].imageList,
                                   Ostra::makeCallback(&Screen_MainMenu::_atlasLoaded));
        ++mCurrentAtlas;
    }
    step->count += 1;
    if (mCurrentAtlas == mAtlasesToLoadCount) {
        // A game with a promotion suffix gets the promotion's collectibles in place of the usual
        // ones.
        std::string const collectibles = GameSettings::promotionSuffix.empty()
                                             ? "/Tarrow/Textures/collectibles.imagelist"
                                             : "/Tarrow/Textures/collectibles_promo.imagelist";
        textures->loadTextureAtlas(collectibles, Ostra::SharedPtr<Ostra::Callback>());
        // Skips past the count, so the next call ends the step rather than asking for the
        // collectibles again.
        mCurrentAtlas = mAtlasesToLoadCount + 1;
    }
    step->done = false;
}

void Screen_MainMenu::_atlasLoaded(void* data)
{
    auto* answer = static_cast<Ostra::TextureAtlasCallbackParameters*>(data);
    if (!answer || !answer->texture.get()) {
        return;
    }
    for (AtlasToLoad const& atlas : mAtlasesToLoad) {
        // Matches by atlas name because one callback serves the whole list. Asking for the texture
        // here brings it in ahead of its first use.
        if (atlas.preload && atlas.imageList == answer->atlasName) {
            Ostra::TextureManager::getManager()->getTexture(answer->texture->getFileName(),
                                                            Ostra::SharedPtr<Ostra::Callback>(),
                                                            Ostra::FileManager::PP_USE_TAGS, false);
        }
    }
}

void Screen_MainMenu::_loadTarrow(void* data)
{
    // Creates the hero for the first time; _initTarrow gets the same actor right after this step.
    loadHero();
    Ostra::CurveManager::getManager()->loadCurveCollection(kGameCurves, Ostra::SharedPtr<Ostra::Callback>());
    static_cast<LoadStepParameters*>(data)->done = true;
}

void Screen_MainMenu::_loadAchievements(void* data)
{
    hooks::installNoticeOverlay();
    if (data) {
        static_cast<LoadStepParameters*>(data)->done = true;
    }
}

void Screen_MainMenu::_loadFonts(void* data)
{
    hooks::reloadGameFonts();
    static_cast<LoadStepParameters*>(data)->done = true;
}

void Screen_MainMenu::_loadFluidTextures(void* data)
{
    hooks::loadFluidTextures();
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "Loading PK Curves\n");
    Ostra::CurveManager::getManager()->loadCurveCollection(kFluidCurves, Ostra::SharedPtr<Ostra::Callback>());
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "Done Loading PK Curves!\n");
    static_cast<LoadStepParameters*>(data)->done = true;
}

void Screen_MainMenu::_loadSounds(void* data)
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    sound->mContentBasePath = GameSettings::ContentBasePath;
    std::string list = kSoundList;
    sound->init(list, 16000);
    sound->updateMusicMuteStatus();
    sound->initDefaultSubtitleText();
    _send(102);
    // Full volumes for now. _goEnter runs later in the load and sets to zero those the player has
    // switched off.
    sound->setMusicVolume(TC::MUSIC_VOL);
    sound->setSoundVolume(TC::SFX_VOL);
    sound->setVoiceVolume(TC::VOICE_VOL);
    hooks::registerForSubtitles();
    static_cast<LoadStepParameters*>(data)->done = true;
}

void Screen_MainMenu::_loadOutro(void* data)
{
    auto* step = static_cast<LoadStepParameters*>(data);
    int const before = mLoadingAlpha;
    // Steps 255, 223, 191 and so on to 31, then 0. `done` looks at the value before the
    // subtraction, so the step ends on the ninth call, one frame after reaching 0.
    mLoadingAlpha = std::max(0, mLoadingAlpha - 32);
    step->done = before == 0;
    hooks::configureVoiceController();
}

// ---------------------------------------------------------------- hero and menu start

void Screen_MainMenu::_initTarrow()
{
    mHero = loadHero();
    // The menu goes on without a hero; the code that uses mHero tests it for null.
    if (!mHero) {
        return;
    }
    _listenToHero(true);
    Vector2 const screen = ScreenCoord::sScreenSize;
    // Scales with the diagonal: 1000 gives about 1.56. The position given below holds until update
    // moves him onto his touch area.
    float const s = 0.0015600944f * screenLength();
    mHero->init(Vector2(0.6f * screen.X, 0.8f * screen.Y), "MainMenu", Vector2(s, s), true);
    mHero->setAngle(0.0f);
    if (Ostra::Skeleton* skeleton = mHero->getSkeleton()) {
        skeleton->setLayer(kHeroLayer);
    }
    mHero->playAnimationFromGroup("PetIdle", Ostra::APM_ONCE, -1, true);
}

// Looks the hero up by id instead of using mHero, so it also works for a screen that never got as
// far as _initTarrow. With no hero or skeleton there is nothing to do.
void Screen_MainMenu::_listenToHero(bool listen)
{
    Ostra::SkeletonActor* hero =
        Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(kHeroActorId);
    Ostra::Skeleton* skeleton = hero ? hero->getSkeleton() : nullptr;
    if (!skeleton) {
        return;
    }
    if (listen) {
        skeleton->getAnimationManager().addCallback(
            this, mLifeline.makeCallback(&Screen_MainMenu::_animationEventCallback));
    } else {
        skeleton->getAnimationManager().removeCallback(this);
    }
}

// Starts the menu proper: at the end of the queue on a first load, straight from enter otherwise.
// It applies the saved settings, builds the emitters, asks for the menu sound and announces the
// screen.
void Screen_MainMenu::_goEnter()
{
    mWidgetManager->reloadFonts();

    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // A missing row keeps the present sound setting, while music, voice and subtitles below fall
    // back to on. Without a row the volume is left alone as well.
    bool flag = GameSettings::soundOn;
    if (readSettingFlag("AudioOn", flag)) {
        sound->setSoundVolume(flag ? TC::SFX_VOL : 0.0f);
        GameSettings::soundOn = flag;
    }
    GameSettings::musicOn = true;
    flag = true;
    if (readSettingFlag("MusicOn", flag)) {
        sound->setMusicVolume(flag ? TC::MUSIC_VOL : 0.0f);
        GameSettings::musicOn = flag;
    }
    GameSettings::voiceOn = true;
    flag = true;
    if (readSettingFlag("VoiceOn", flag)) {
        sound->setVoiceVolume(flag ? TC::VOICE_VOL : 0.0f);
        GameSettings::voiceOn = flag;
    }
    GameSettings::subtitlesOn = true;
    flag = true;
    if (readSettingFlag("SubtitlesOn", flag)) {
        GameSettings::subtitlesOn = flag;
    }

    // Emitter scale is the ratio of the screen's diagonal to that of the design resolution, so
    // particles on a screen twice the design size are drawn twice as large.
    float const k = screenLength() / ScreenCoord::sDesignRes.length();
    // This may run more than once for a screen; deleting the former emitter first keeps it from
    // leaking, and deleting null does nothing.
    delete mFaucetEmitter;
    mFaucetEmitter = new Ostra::ParticleEmitter(0);
    mFaucetEmitter->loadFromXML(kFaucetEmitter, Ostra::SharedPtr<Ostra::Callback>());
    mFaucetEmitter->setLocalScale(Vector2(k, k));
    delete mLeafEmitter;
    mLeafEmitter = new Ostra::ParticleEmitter(0);
    mLeafEmitter->loadFromXML(kLeafEmitter, Ostra::SharedPtr<Ostra::Callback>());
    mLeafEmitter->setLocalScale(Vector2(k, k));

    requestJiggleCurve();

    // The sound comes back through _gotSE, so mMenuSound may still be empty for a while; its users
    // test for that.
    sound->newSoundFromGroup(kMenuSoundGroup, mLifeline.makeCallback(&Screen_MainMenu::_gotSE), PropertyList());

    Ostra::AchievementManager::getInstancePtr()->sendAchievementsToPlatform();

    PropertyList screenName;
    screenName.setValueForKey("ScreenName", Property(int(ST_MAIN_MENU)));
    _send(33, screenName);

    // English has a message of its own; another language is announced only if the game supports
    // it. Devices at or below the memory limit send neither.
    if (enoughMemoryForVoicePacks()) {
        Ostra::Language language = Ostra::TextManager::mCurrentLanguage;
        if (language == Ostra::LANGUAGE_ENGLISH_NTSC) {
            _send(116);
        } else if (GameSettings::languageIsSupported(language)) {
            _send(29);
        }
    }
}

void Screen_MainMenu::_gotSE(void* data)
{
    auto* answer = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    // Drops a failed load and an answer for another group, so mMenuSound is never replaced by an
    // empty instance.
    if (!answer || answer->group != kMenuSoundGroup || !answer->instance.get()) {
        return;
    }
    mMenuSound = answer->instance;
    mMenuSound->play(1.0f);
}

void Screen_MainMenu::_stopMenuSound()
{
    if (mMenuSound.get() && mMenuSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
        mMenuSound->stop();
    }
}

// ---------------------------------------------------------------- frame

void Screen_MainMenu::update(float dt, bool isTop)
{
    // Under another screen the whole menu stands still: no load steps, no timers, no animation.
    if (!isTop) {
        return;
    }
    _updateBanner();
    // Set when the More Games button stopped the sound. The next frame on top starts it again, if
    // it is still stopped, and clears the flag so that this happens once.
    if (mResumeMenuSound) {
        mResumeMenuSound = false;
        if (mMenuSound.get() && mMenuSound->getState() == Ostra::SoundEffectInstance::STATE_STOPPED) {
            mMenuSound->play(1.0f);
        }
    }

    if (!mLoadingDone) {
        _runLoadStep();
    } else {
        GameSettings::uploadLevelTexturesAhead();
        _updateMenu(dt);
    }

    // The slide comes before the two steps below, which read widget positions. In the other order
    // the hero and the advertisement would trail the widgets by a frame.
    _updateSlide(dt);
    updateShine(dt, kPlay, true);

    if (mWidgetsReady && mHero) {
        if (Widget* area = mWidgetManager->getWidget(kHeroArea)) {
            mHero->setPosition(area->getWorldPosition());
        }
    }

    _placeAdvertisement(false);
}

// Keeps the bottom row clear of the banner, whose height arrives in message 107. A height of zero
// leaves the row where it is.
void Screen_MainMenu::_updateBanner()
{
    // While the buttons leave, this would pull the bottom row back up each frame against
    // _updateExit.
    if (mLeaving) {
        return;
    }
    _send(106);
    if (mBannerHeight == 0.0f) {
        return;
    }
    // The row sits above the banner with a margin: on a screen 800 high with a banner of 100, Y is
    // 660 on a tablet and 680 elsewhere.
    float const d = deviceIs(kTabletDevice) ? -40.0f : -20.0f;
    float const y = ScreenCoord::sScreenSize.Y + d - mBannerHeight;
    for (int id : kBottomRowForBanner) {
        if (Widget* widget = mWidgetManager->getWidget(id)) {
            widget->setLocalPosition(Vector2(widget->getLocalPosition().X, y));
        }
    }
}

void Screen_MainMenu::_placeAdvertisement(bool withSize)
{
    Widget* placeholder = mWidgetManager->getWidget(kAdPlaceholder);
    if (!placeholder) {
        return;
    }
    PropertyList place;
    place.setValueForKey("zone", Property(kAdZone));
    // The world position is read afresh on each call, so the advertisement follows its placeholder
    // through the slide and the banner shift.
    place.setValueForKey("pos", Property(placeholder->getWorldPosition()));
    if (withSize) {
        place.setValueForKey("size", Property(placeholder->getSize()));
    }
    _send(120, place);
}

void Screen_MainMenu::_updateMenu(float dt)
{
    // Once per screen object, on the first frame after loading, not on every visit to the top of
    // the stack.
    if (!mStartupMessagesSent) {
        _send(23);
        _send(39);
        mStartupMessagesSent = true;
    }
    mWidgetManager->update(dt);
    if (mHero) {
        mHero->update(dt);
    }
    _updateGoblin(dt);
    if (mFaucetEmitter) {
        mFaucetEmitter->update(dt);
    }
    if (mLeafEmitter) {
        mLeafEmitter->update(dt);
        mLeafSoundTimer += dt;
    }
    _updateExit(dt);
    updateJiggles(dt);
}

// Moves the widgets from the hidden to the shown offset. A duration above zero means that a slide
// is running, and _updateGoblin reads it the same way.
void Screen_MainMenu::_updateSlide(float dt)
{
    if (!(mSlideDuration > 0.0f)) {
        return;
    }
    mSlideTime += dt;
    float t = 1.0f;
    // Going past the end stops the slide but leaves t at 1, so this last pass puts the widgets
    // exactly on mSlideTo.
    if (mSlideTime > mSlideDuration) {
        mSlideDuration = 0.0f;
    } else {
        t = std::min(1.0f, mSlideTime / mSlideDuration);
    }
    // Slow at both ends: t of 0.25 gives about 0.15, 0.5 gives 0.5 and 0.75 gives about 0.85.
    float const e = halfCosine(kPi * t);
    _offsetWidgets(mSlideFrom + (mSlideTo - mSlideFrom) * e);
    if (t >= 1.0f && mGoblin) {
        mGoblin->playAnimation("up");
        _setGoblinVisible(true);
    }
}

// Runs from the Play press until the timer reaches zero. The frame that reaches zero still places
// the buttons, exactly on their targets; after that there is nothing to do.
void Screen_MainMenu::_updateExit(float dt)
{
    if (!(mExitTimer > 0.0f)) {
        return;
    }
    mExitTimer = std::max(0.0f, mExitTimer - dt);
    mLeaving = true;
    // The share of time left, so it falls from 1 to 0. The easing then gives 1 at the start, where
    // the button is on path.start, 0.5 halfway, and 0 on path.target.
    float const r = mExitTimer / kExitSeconds;
    float angle = 0.0f;
    if (r >= 1.0f) {
        angle = kPi;
    } else if (r > 0.0f) {
        angle = kPi * r;
    }
    float const e = halfCosine(angle);
    for (auto const& entry : mExitPaths) {
        ExitPath const& path = entry.second;
        entry.first->setLocalPosition(path.target + (path.start - path.target) * e);
    }
}

// The sprite and its touch area change together, so a hidden goblin cannot be tapped.
void Screen_MainMenu::_setGoblinVisible(bool visible)
{
    if (mGoblin) {
        mGoblin->visible = visible;
    }
    if (mGoblinButton) {
        mGoblinButton->setVisible(visible);
    }
}

int Screen_MainMenu::_goblinPlaceIndex() const
{
    if (!mGoblin) {
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        // An exact comparison works because the goblin is only ever put on values from
        // goblinPlace, worked out the same way each time. If the screen size changed in between,
        // none would match and the answer would be -1.
        if (mGoblin->getLocalPosition() == goblinPlace(i)) {
            return i;
        }
    }
    return -1;
}

void Screen_MainMenu::_updateGoblin(float dt)
{
    if (!mGoblin || !mGoblinButton) {
        return;
    }
    mGoblin->update(dt);
    Ostra::SharedPtr<Ostra::SpriteAnimation> current = mGoblin->getCurrentAnimation();
    std::string const name = current.get() ? current->getName() : std::string();
    // On a return visit there is no slide to bring him out, so the first animation, "goblin",
    // shows him after a tenth of a second. While a slide runs this waits, as its end does the job.
    if (!(mSlideDuration > 0.0f) && name == "goblin") {
        mGoblinTimer += dt;
        if (mGoblinTimer > kGoblinShowDelay) {
            _setGoblinVisible(true);
            mGoblinTimer = 0.0f;
        }
    }
    // He has gone or is on his way out. _goblinAnimCallback has hidden him and moved him to a new
    // place when his animation ended; after the delay he comes out there.
    if (name == "down" || name == "treegnexit") {
        mGoblinTimer += dt;
        if (mGoblinTimer > kGoblinReturnDelay) {
            _setGoblinVisible(true);
            // Chosen by the new place, not the one he left.
            mGoblin->playAnimation(_goblinPlaceIndex() == 2 ? "treegnenter" : "up");
            mGoblinTimer = 0.0f;
        }
    }
    // Fetched again, as playAnimation above may have changed it. The touch area then follows the
    // frame now shown, so taps land on the goblin as drawn.
    current = mGoblin->getCurrentAnimation();
    if (current.get()) {
        Vector2 position;
        float angle = 0.0f;
        Vector2 size;
        Ostra::Rect uv;
        current->projectCurrentFrame(mGoblin->getWorldPosition(), mGoblin->getWorldAngle(), mGoblin->getWorldScale(),
                                     position, angle, size, uv, mGoblin->flipped);
        mGoblinButton->setLocalPosition(position);
        mGoblinButton->setLocalAngle(angle);
    }
}

void Screen_MainMenu::_goblinAnimCallback(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    if (!event || !mGoblin) {
        return;
    }
    // The markers set in _finishedLoadingWidgets arrive here, and their ids name the sound groups.
    if (event->event == 32) {
        Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(event->markerId, 1.0f, 1.0f);
        return;
    }
    if (event->event != 4 || !event->animation.get()) {
        return;
    }
    std::string const& name = event->animation->getName();
    // The coming-out animations end without a change; only the two that take him away lead to a
    // new place.
    if (name != "down" && name != "treegnexit") {
        return;
    }
    _setGoblinVisible(false);
    int next = 0;
    // Picks one of the two other places, so he never comes back where he left: from 0 to 1 or 2,
    // from 1 to 0 or 2, from 2 to 0 or 1. An unknown place is treated like 2.
    switch (_goblinPlaceIndex()) {
    case 0:
        next = 1 + std::rand() % 2;
        break;
    case 1:
        next = (std::rand() % 2 == 1) ? 2 : 0;
        break;
    default:
        next = std::rand() % 2;
        break;
    }
    mGoblin->setLocalPosition(goblinPlace(next));
}

void Screen_MainMenu::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    // These factors expect colours already multiplied by their alpha.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped so that Y grows downwards, with (0, 0) in the upper left corner,
    // as in the widget positions.
    glOrthof(0.0f, ScreenCoord::sScreenSize.X, ScreenCoord::sScreenSize.Y, 0.0f, 0.1f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The visible depth runs from 0.1 to 1.0, so a sprite at depth 0 would be cut off. The shift
    // puts it at 0.11, just inside.
    glTranslatef(0.0f, 0.0f, -0.11f);

    // Four batches, each flushed before the next, fix the order from back to front; layers sort
    // within a batch only. First come the widgets up to layer 4 and the faucet's drops.
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mWidgetManager->drawLayerRange(mSpriteBatch, -1, 4);
    if (mFaucetEmitter) {
        mFaucetEmitter->draw(&mSpriteBatch);
    }
    mSpriteBatch.flush();

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mGoblin) {
        mGoblin->draw(&mSpriteBatch);
    }
    if (mHero) {
        mHero->draw(&mSpriteBatch, true);
    }
    // Shares a batch with the goblin and the hero, so widgets on layers 5 to 9 are sorted against
    // them by layer.
    mWidgetManager->drawLayerRange(mSpriteBatch, 5, 9);
    mSpriteBatch.flush();

    // A batch of their own puts the leaves over the hero but under the buttons.
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mLeafEmitter) {
        mLeafEmitter->draw(&mSpriteBatch);
    }
    mSpriteBatch.flush();

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mWidgetManager->drawLayerRange(mSpriteBatch, 10, -1);
    mSpriteBatch.flush();
    drawShine();
}

// ---------------------------------------------------------------- interaction

void Screen_MainMenu::handleFocus(Widget* widget, Ostra::FocusEvent event)
{
    if (widget) {
        int const id = widget->getWidgetNameAsInt();
        // These areas are touched without being buttons, so they skip the usual focus handling. A
        // null widget still goes to the base class.
        if (id == kHeroArea || id == kFaucet || id == kNoAction || id == kLeafCatcher || id == kGoblinArea) {
            return;
        }
    }
    KSScreen::handleFocus(widget, event);
}

// Reports the press first, then acts. An id without a name returns before anything is sent, so a
// new button needs an entry in both switches.
void Screen_MainMenu::_pressButton(int widgetId)
{
    static char const* const names[] = {"play", "more_lumora", "settings", "facebook", "twitter"};
    char const* name = nullptr;
    switch (widgetId) {
    case kPlay: name = names[0]; break;
    case kMoreGames: name = names[1]; break;
    case kSettings: name = names[2]; break;
    case kFacebook: name = names[3]; break;
    case kTwitter: name = names[4]; break;
    default: return;
    }
    PropertyList analytics;
    analytics.setValueForKey("Event", Property("navigation_action"));
    analytics.setValueForKey("button_pressed", Property(name));
    analytics.setValueForKey("from_location", Property(kFromLocation));
    _send(13, analytics);

    PropertyList hideAd;
    hideAd.setValueForKey("zone", Property(kAdZone));
    switch (widgetId) {
    case kPlay:
        _stopMenuSound();
        // Play does not change the screen itself. It starts an animation whose end is awaited in
        // _animationEventCallback, so without a hero it does not lock input or start the exit.
        if (mHero) {
            Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(kPlaySoundGroup, 1.0f, 1.0f);
            std::time_t const now = std::time(nullptr);
            std::tm const* local = std::localtime(&now);
            mHero->playAnimation(local ? playAnimationFor(*local) : "s", 0.0f, Ostra::APM_ONCE, -1, false);
            mInputLocked = true;
            // A timer above zero sets _updateExit going on the next update.
            mExitTimer = kExitSeconds;
            _send(121, hideAd);
        }
        break;
    case kMoreGames:
        _send(10);
        // Asks update to start the sound again once the menu is running on top.
        mResumeMenuSound = true;
        _stopMenuSound();
        break;
    case kSettings:
        ScreenSettings::goSettings(true, PropertyList());
        _send(121, hideAd);
        break;
    case kFacebook:
    case kTwitter: {
        PropertyList page;
        page.setValueForKey("URLName", Property(widgetId == kFacebook ? 0 : 1));
        _send(28, page);
        break;
    }
    default:
        break;
    }
}

void Screen_MainMenu::handleEvent(int widgetId, Widget::WidgetActionRet const& ret, Widget* widget)
{
    // Set once Play is accepted and not cleared by this screen, so no second tap can start another
    // screen while the hero's animation runs.
    if (mInputLocked) {
        return;
    }
    switch (widgetId) {
    case kPlay:
    case kMoreGames:
    case kSettings:
    case kFacebook:
    case kTwitter:
        _pressButton(widgetId);
        break;
    case kAnimationTest:
    case kAchievementsTest: {
        // The animation test replaces the whole stack of screens, while the achievements test goes
        // on top of it. _finishedLoadingWidgets hides both buttons.
        if (widgetId == kAnimationTest) {
            PropertyList camera;
            camera.setValueForKey("CameraSize", Property(Vector2(64.0f, 96.0f)));
            camera.setValueForKey("CameraPos", Property(Vector2(0.0f, 0.0f)));
            ScreenManager::popAllScreens();
            ScreenManager::pushScreen(ST_ANIMATION_TEST, camera);
        } else {
            ScreenManager::pushScreen(ST_ACHIEVEMENTS_TEST);
        }
        PropertyList fade;
        fade.setValueForKey(Ostra::Transition::tk_pauseLength, Property(TC::DEFAULT_TRANSITION_FADE_PAUSE_LENGTH));
        ScreenManager::commitScreenChanges(ScreenSettings::kFadeTransition, TC::DEFAULT_TRANSITION_FADE_LENGTH, fade);
        break;
    }
    case kHeroArea:
        // A tap during "TarrowNoiseTap" is ignored, so that animation is not cut short.
        if (mHero && mHero->getCurrentAnimationName() != "TarrowNoiseTap") {
            mHero->playAnimationFromGroup("PetIdleTap", Ostra::APM_ONCE, -1, true);
        }
        break;
    case kFaucet:
        if (ret.boolValue && widget) {
            Ostra::SoundManager::getInstancePtr()->playSoundFile(kFaucetSound, 1.0f, 1.0f, false);
            if (mFaucetEmitter) {
                Vector2 const at = widget->getLocalPosition();
                Vector2 const size = widget->getSize();
                // The drops start at 30 percent of the widget's width and 48 percent of its
                // height: at (100, 200) with a size of (50, 100) that is (115, 248). One or two
                // fall per tap.
                mFaucetEmitter->setLocalPosition(Vector2(at.X + 0.3f * size.X, at.Y + 0.48f * size.Y));
                mFaucetEmitter->mParticlesLeft = std::rand() % 2 + 1;
            }
            startJiggle(kFaucet);
        }
        break;
    case kLeafCatcher:
        _handleLeaves(widget);
        break;
    case kGoblinArea:
        if (mGoblin) {
            Ostra::SharedPtr<Ostra::SpriteAnimation> current = mGoblin->getCurrentAnimation();
            std::string const name = current.get() ? current->getName() : std::string();
            // Sends him away by the counterpart of the animation he came with. While he is already
            // leaving, no name matches and the tap does nothing.
            if (name == "goblin" || name == "up") {
                mGoblin->playAnimation("down");
            } else if (name == "treegnenter") {
                mGoblin->playAnimation("treegnexit");
            }
        }
        break;
    default:
        break;
    }
}

char const* Screen_MainMenu::playAnimationFor(std::tm const& localTime)
{
    char day[16] = {0};
    // "%a" gives the short day name of the C library's current locale, which is "Mon" for Monday
    // in the default C locale.
    std::strftime(day, sizeof(day), "%a", &localTime);
    return std::string(day) == "Mon" ? "t" : "s";
}

void Screen_MainMenu::_handleLeaves(Widget* widget)
{
    auto* catcher = dynamic_cast<Ostra::Widget_FingerCatcher*>(widget);
    if (!catcher || catcher->mCaughtFingers.empty() || !mLeafEmitter) {
        return;
    }
    // How far a finger must move for the next leaf: the diagonal of a box 5 percent of the screen
    // each way. A 600 by 800 screen gives 50.
    float const step = Vector2(0.05f * ScreenCoord::sScreenSize.X, 0.05f * ScreenCoord::sScreenSize.Y).length();
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    for (auto const& entry : catcher->mCaughtFingers) {
        Ostra::FingerInfo const* finger = entry.second.info;
        if (!finger) {
            continue;
        }
        // A new touch drops five leaves and plays the sound at once. Resetting the timer keeps the
        // sound from playing again right after.
        if (entry.second.updateCount == 0) {
            mLeafPosition = finger->position;
            mLeafEmitter->setLocalPosition(mLeafPosition);
            mLeafEmitter->mParticlesLeft = 5;
            sound->playSoundFromGroup(kLeafSoundGroup, 1.0f, 1.0f);
            mLeafSoundTimer = 0.0f;
            continue;
        }
        // A moving finger drops one leaf per step. Measuring from the last drop, not the last
        // frame, lets slow movement add up.
        if ((finger->position - mLeafPosition).length() > step) {
            mLeafPosition = finger->position;
            mLeafEmitter->setLocalPosition(mLeafPosition);
            mLeafEmitter->mParticlesLeft = 1;
        }
        // A held finger repeats the sound at most every half second. The timer itself is advanced
        // in _updateMenu.
        if (mLeafSoundTimer > kLeafSoundInterval) {
            sound->playSoundFromGroup(kLeafSoundGroup, 1.0f, 1.0f);
            mLeafSoundTimer = 0.0f;
        }
    }
}

void Screen_MainMenu::_animationEventCallback(void* data)
{
    auto* event = static_cast<Ostra::AnimationEventCallbackParameters*>(data);
    if (!event || !event->animation) {
        return;
    }
    std::string const& name = event->animation->getName();
    // The hero's idle and tap animations report here too; leaving them out keeps the end of an
    // idle from closing the menu.
    if (name != "main_jump_in_can" && name != "main_elevator_can") {
        return;
    }
    if (event->event == Ostra::AET_MARKER) {
        if (event->markerId == 14 && name == "main_elevator_can") {
            _stopMenuSound();
        }
        return;
    }
    if (event->event != Ostra::AET_FINISHED) {
        return;
    }
    Ostra::SoundManager::getInstancePtr()->playMusicFromGroup(0, false);
    // A player who has never played the first level goes straight into it.
    bool neverPlayed = false;
    // With no row the name is empty and `neverPlayed` stays false, so the player gets the chapter
    // select. The same holds for a row without a file name.
    std::string const firstLevel = firstStoryLevel(&neverPlayed);
    if (neverPlayed && !firstLevel.empty()) {
        GameSettings::goPlayLevel(firstLevel, true, -1);
    } else {
        ScreenSettings::goChapterSelect(true, PropertyList());
    }
}

bool Screen_MainMenu::messageRx(Ostra::Message const& message)
{
    PropertyList const& in = message.mProperties;
    switch (message.mID) {
    case 22: {
        // A failed count shows as 0 and a missing version row as -1. The inner braces end each
        // query before the next one begins.
        int chapters = 0;
        {
            Ostra::DatabaseIterator count(DB::kSaveDatabaseKey,
                                          "SELECT COUNT(*) FROM LevelPackInfo WHERE ID > 0 AND IsLevelPack = 1 "
                                          "AND Storyline = 1000");
            if (count.isValid() && count.next()) {
                chapters = count.getIntAtIndex(0);
            }
        }
        int version = -1;
        {
            Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, "Value", "Settings", "Name = 'DatabaseVersion'");
            if (row.isValid() && row.next()) {
                version = row.getIntAtIndex(0);
            }
        }
        // The body has three lines, such as "1.0", "5 Mudlin Chapters" and "DB Version: 3".
        std::string const buildInfo = in.stringForKey("buildInfo");
        std::string const appVersion = in.stringForKey("version");
        PropertyList dialogue;
        dialogue.setValueForKey("DialogueType", Property(0));
        dialogue.setValueForKey("Header", Property(buildInfo));
        dialogue.setValueForKey("Body", Property(appVersion + "\n" + Ostra::StringHelper::intToStr(chapters) +
                                                 " Mudlin Chapters" + "\nDB Version: " +
                                                 Ostra::StringHelper::intToStr(version)));
        ScreenSettings::goDialogue(dialogue);
        return true;
    }
    case 24:
        _send(25);
        return true;
    case 26:
        return true;
    case 30:
        // All three must hold: the key is there, it equals 1, and the device has memory for voice
        // packs. Otherwise the message is answered with false.
        if (in.keyExists("IsConnectedToWifi") && in.intForKey("IsConnectedToWifi") == 1 &&
            enoughMemoryForVoicePacks()) {
            _send(114);
            return true;
        }
        return false;
    // Stores the height for the next _updateBanner and still answers false. Without the key the
    // former height stays.
    case 107:
        if (in.keyExists("height")) {
            mBannerHeight = in.floatForKey("height");
        }
        return false;
    case 113: {
        std::string const model = in.stringForKey("modelName");
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "modelName='%s'\n", model.c_str());
        // Lifts the bottom row by a quarter of the Settings button's height on this one model, and
        // only on a first load: a button 80 high gives 20.
        if (mFirstLoad && model == "Kindle Fire") {
            if (Widget* settings = mWidgetManager->getWidget(kSettings)) {
                float const up = 0.25f * settings->getSize().Y;
                for (int id : kBottomRowForPhone) {
                    if (Widget* widget = mWidgetManager->getWidget(id)) {
                        widget->applyPositionOffset(Vector2(0.0f, -up));
                    }
                }
            }
        }
        return true;
    }
    default:
        return false;
    }
}

void Screen_MainMenu::backKeyPressed()
{
    // The key counts only when the menu itself is on top, loaded and not in a transition.
    // Otherwise a second press could stack another quit dialogue over the first.
    if (ScreenManager::peekTop() != this || !mLoadingDone || ScreenManager::isTransitioning()) {
        return;
    }
    PropertyList dialogue;
    dialogue.setValueForKey("ID", Property(7));
    dialogue.setValueForKey("DialogueType", Property(1));
    dialogue.setValueForKey("Header", Property(Ostra::TextManager::getString("ARE_YOU_SURE_BASIC")));
    dialogue.setValueForKey("Body", Property(Ostra::TextManager::getString("QUIT_APP")));
    ScreenSettings::goDialogue(dialogue);
}

}  // namespace Tarrow
