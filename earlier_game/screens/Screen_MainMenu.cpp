#include "earlier_game/screens/Screen_MainMenu.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselNotifications.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_PuppetShow.h"
#include "earlier_game/world/KesselCharacter.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Kessel {

namespace {

char const* const kTag = "Kessel";
int const kKey = DB::kSaveDatabaseKey;
namespace Nav = MenuNavigation;

char const* const kLayout = "MainMenu_demo";
char const* const kSoundList = "/Audio/sounds.xml";
char const* const kLogo = "/Textures/lumora_mobile.png";
char const* const kCurtainTexture = "/Textures/shower_curtain_01.png";
char const* const kProgressBack = "/Textures/ui_progress_bar_bg.png";
char const* const kProgressFill = "/Textures/ui_progress_bar_fg.png";
char const* const kBounceCurve = "/Curves/one_to_one_bounce_fade.xml";
char const* const kParticlePictures[] = {"/Textures/Music_Note-sized.png", "/Textures/Music_Note_2-sized.png",
                                         "/Textures/tear_0.png"};
// The winter theme's flakes: five shapes (indexes 3 to 7) and the frost (8).
char const* const kWinterTheme = "WINTER_2011";
char const* const kSnowflakeBase = "/Textures/theme_snowflake_0";
char const* const kFrostFlake = "/Textures/frost_snowflake.png";
char const* const kDutchLogo = "/Textures/zkf_logo.png";
char const* const kGear = "\xE2\x9A\x99";  // U+2699
float const kHeroTouchRest = 2.5f;
unsigned const kParticleCount = 50;
int const kTearPicture = 2;
float const kBurstLifetime = 0.7f;
float const kNoteInterval = 0.5f;
unsigned const kSampleRate = 16000;

// Message ids (category 16).
int const kPlatformRequest = 1;
int const kMoreGames = 10;
int const kAnalytics = 11;
int const kDialogueYes = 12;
int const kDialogueNo = 13;
int const kDialogueSeen = 14;
int const kBuildInfoShown = 17;
int const kVersion = 18;
int const kAskBuildInfo = 19;
int const kBuildInfo = 20;
int const kFirstFrameA = 21;
int const kPing = 22;
int const kPong = 23;
int const kIgnored = 24;
int const kOpenLink = 26;
int const kAskConnectivity = 27;
int const kConnectivity = 28;
int const kShowAds = 31;
int const kLoadFinished = 33;
int const kFirstFrameB = 36;
int const kLeaveDemo = 97;
int const kSoundsReady = 98;

// Sound groups.
int const kBlipSound = 10;
int const kFailureSound = 11;
int const kTearSound = 21;
int const kCurtainSound = 120;
int const kFirstNoteSound = 190;
int const kThemeShakeSound = 220;
int const kThemeJingle = 230;

// Screens the developer buttons open.
unsigned const kAnimationViewerScreen = SCREEN_ANIMATION_TEST;
unsigned const kScreen18 = 18;
unsigned const kJumpPreviewScreen = 8;

int const kPressCodeBase = 1000;
float const kNoteBounce = 0.75f;
float const kBadgeBounce = 0.4f;
float const kCurtainStep = 0.033333f;
int const kOutroFade = 32;
int const kHiddenLevelFrames = 3;
float const kShakeThreshold = 3.5f;

// The food each of the second storyline's first levels gives, from food id 3 on.
char const* const kFoodLevels[] = {"LN_MEET_ME_IN_THE_MIDDLE", "LN_LAWN_SPRINKLER", "LN_VALVE_THE_PRESS",
                                   "LN_CONNECT_THE_DOTS",      "LN_POISON_DODGE",   "LN_ORDER_POOL",
                                   "LN_RECYCLE",               "LN_REGROUP",        "LN_VALVE_CONTROL",
                                   "LN_VOLCANO",               "LN_VICIOUS_CYCLE",  "LN_WORTHLESS_WATER"};
int const kFirstFoodId = 3;

Ostra::Vector2 screenSize() { return Ostra::ScreenCoord::sScreenSize; }

// A random fraction in [0, 1] in steps of 1/10000.
float fraction() { return static_cast<float>(std::rand() % 10001) / 10000.0f; }

float radians(float degrees) { return degrees * 0.017453293f; }

// PlayerData.EventValue of `event`; false without a row.
bool playerValue(char const* event, int& value)
{
    Ostra::DatabaseIterator it(kKey, "SELECT EventValue FROM PlayerData WHERE EventName = ?", {event});
    if (!it.next()) {
        return false;
    }
    value = it.getIntAtIndex(0);
    return true;
}

bool playerText(char const* event, std::string& text)
{
    Ostra::DatabaseIterator it(kKey, "SELECT EventStringValue FROM PlayerData WHERE EventName = ?", {event});
    if (!it.next()) {
        return false;
    }
    text = it.getStringAtIndex(0);
    return true;
}

void setPlayerValue(char const* event, int value)
{
    Ostra::DatabaseManager::queryDatabase(kKey, "UPDATE PlayerData SET EventValue = ? WHERE EventName = ?",
                                          {value, event});
}

// Settings.Value of `name` as an integer; false without a row.
bool settingValue(char const* name, int& value)
{
    Ostra::DatabaseIterator it(kKey, "SELECT Value FROM Settings WHERE Name = ?", {name});
    if (!it.next()) {
        return false;
    }
    value = it.getIntAtIndex(0);
    return true;
}

// A promotion or theme suffix: the PlayerData row, else the Settings row of
// that name (where the seed database keeps them); false when both are empty.
bool storedSuffix(char const* name, std::string& suffix)
{
    if (playerText(name, suffix) && !suffix.empty()) {
        return true;
    }
    Ostra::DatabaseIterator it(kKey, "SELECT Value FROM Settings WHERE Name = ?", {name});
    suffix = it.next() ? it.getStringAtIndex(0) : std::string();
    return !suffix.empty();
}

int firstInt(std::string const& sql, Ostra::SqlArgs const& args = {})
{
    Ostra::DatabaseIterator it(kKey, sql, args);
    return it.next() ? it.getIntAtIndex(0) : 0;
}

Ostra::Vector2 scaledSize(Ostra::Widget* widget)
{
    return Ostra::Vector2(widget->getLocalScale().X * widget->getBaseSize().X,
                          widget->getLocalScale().Y * widget->getBaseSize().Y);
}

// "Ring buffer: " and the presses from the newest to the oldest.
std::string ringText(std::deque<int> const& presses)
{
    std::string text = "Ring buffer: ";
    for (auto it = presses.rbegin(); it != presses.rend(); ++it) {
        text += std::to_string(*it) + ", ";
    }
    return text + ".";
}

// The squash of a press bounce: wider and flatter by 0.55 of the curve's overshoot.
Ostra::Vector2 bounceSize(Ostra::Vector2 const& size, float c)
{
    return Ostra::Vector2(size.X * (1.0f + 0.55f * (c - 1.0f)), size.Y * (1.0f - 0.55f * (c - 1.0f)));
}

}  // namespace

// The notice centre comes with the menu; tests may swap either hook out.
Screen_MainMenu::Hooks Screen_MainMenu::hooks{&NotificationSingleton::installForMainMenu,
                                             &Screen_MainMenu::introBeforeQueuedLevel};

Ostra::Language const Screen_MainMenu::mLanguageList[kLanguageListCount] = {
    Ostra::LANGUAGE_ENGLISH_NTSC, Ostra::LANGUAGE_FRENCH_NTSC,         Ostra::LANGUAGE_ITALIAN,
    Ostra::LANGUAGE_GERMAN,       Ostra::LANGUAGE_SPANISH_NTSC,        Ostra::LANGUAGE_JAPANESE,
    Ostra::LANGUAGE_KOREAN,       Ostra::LANGUAGE_CHINESE_SIMPLIFIED, Ostra::LANGUAGE_CHINESE_TRADITIONAL,
    Ostra::LANGUAGE_RUSSIAN};

// A little tune on the first two badges (the music note widget also plays note 0).
int const Screen_MainMenu::kSixPressSequence[6] = {0, 1, 1, 0, 0, 1};
// The badges of the first two packs, as a knock.
int const Screen_MainMenu::kTenPressSequence[10] = {1, 0, 0, 1, 1, 0, 1, 0, 0, 1};
// Note, tear, note, tear, note, tear, tear, note, note, then the build button.
int const Screen_MainMenu::kBuildInfoSequence[kPressRecordSize] = {-950, -948, -950, -948, -950,
                                                                    -948, -948, -950, -950, -798};

char const* const Screen_MainMenu::kPromotionAtlas = "/Textures/collectibles_promo.imagelist";
char const* const Screen_MainMenu::kGameCurves = "/Curves/GameCurves.bin";
char const* const Screen_MainMenu::kPlayCurves = "/Curves/plinkett.bin";
char const* const Screen_MainMenu::kThemeBadgeBase = "/Textures/zaduvuz_0";
char const* const Screen_MainMenu::kPlayPack = "LP_ONE";
bool Screen_MainMenu::jumpedToLevel = false;
int Screen_MainMenu::mCurrentAtlas = 0;
int Screen_MainMenu::mLoadingAlpha = 255;

std::vector<Screen_MainMenu::AtlasToLoad> const& Screen_MainMenu::firstLoadAtlases()
{
    // The menus', the play screens' and the effects' pictures, one sheet a
    // kind. The title's first frames draw from the interface, the logo and the
    // hero's menu sheets, so their pictures are uploaded as they arrive. The
    // level objects' sheets are not here: their sprites load them by name.
    static std::vector<AtlasToLoad> const atlases = {
        {"/Textures/new_particle_atlas.imagelist", false},
        {"/Textures/ui_atlas.imagelist", true},
        {"/Textures/objects.imagelist", false},
        {"/Textures/splash_screen.imagelist", true},
        {"/Textures/collectibles.imagelist", false},
        {"/Textures/collectible_screen.imagelist", false},
        {"/Textures/collectible_wall.imagelist", false},
        {"/Textures/mudlin.imagelist", true},
        {"/Textures/mudlin_level.imagelist", false},
        {"/Textures/achievements_atlas.imagelist", false},
        {"/Textures/plinkett.imagelist", false},
        {"/Textures/settings.imagelist", false},
        {"/Textures/bobbers.imagelist", false},
        {"/Textures/quorrel_atlas.imagelist", false},
        {"/Textures/ui_quorrel_atlas.imagelist", false},
        {"/Textures/world_select_atlas.imagelist", false},
        {"/Textures/ui_grumbo_atlas.imagelist", false},
        {"/Textures/food_pyramid.imagelist", false},
        {"/Textures/grumbofood.imagelist", false},
        {"/Textures/lost_level_atlas.imagelist", false},
        {"/Textures/hub_atlas.imagelist", false},
        {"/Textures/hub_jpg_atlas.imagelist", false},
    };
    return atlases;
}

Screen_MainMenu::Screen_MainMenu()
    : KSScreen(SCREEN_MAIN_MENU), Ostra::MessageReceiver(Nav::kCategory), mIsFirstLoad(false),
      mFinishedLoading(false), mCurrentLoadStep(0), mLoadUnitsDone(0), mLoadUnitsTotal(0), mNormalPackCount(0),
      mClock(0.0f), mNoteTimer(0.0f), mNoteWidgetBounceTime(0.0f), mTearWidgetBounceTime(0.0f),
      mThemeCoolDown(0.0f), mJingleCoolDown(0.0f), mHeroTouchCoolDown(0.0f), mCurtainProgress(0.0f), mCurtainSpeed(0.0f),
      mCurtainDirection(0), mFirstFrameMessagesSent(false), mConnectivityAsked(false), mHero(nullptr), mSequenceState(0),
      mHiddenLevelChoice(0), mHiddenLevelCountdown(0), mThemeEffectsEnabled(false)
{
}

Screen_MainMenu::~Screen_MainMenu() = default;

// --- entry and the first load ---------------------------------------------------

void Screen_MainMenu::loadPropertyList(Ostra::PropertyList const& properties)
{
    if (properties.getValueForKey("FirstLoad")) {
        mIsFirstLoad = true;
        mFinishedLoading = false;
        mCurrentAtlas = 0;
        mLoadUnitsDone = 0;
        mLoadUnitsTotal = static_cast<int>(firstLoadAtlases().size());
        return;
    }
    if (properties.getValueForKey("ReloadAtlases")) {
        for (AtlasToLoad const& atlas : firstLoadAtlases()) {
            Ostra::TextureManager::getManager()->reloadTextureAtlas(atlas.path, Ostra::SharedPtr<Ostra::Callback>());
        }
    }
    mFinishedLoading = true;
}

void Screen_MainMenu::enter()
{
    Nav::reportScreenEnter("Screen_MainMenu");
    std::string suffix;
    if (storedSuffix("PromotionSuffix", suffix)) {
        GameSettings::promotionSuffix = suffix;
    }
    if (storedSuffix("ThemeSuffix", suffix)) {
        GameSettings::themeSuffix = suffix;
    }
    if (mIsFirstLoad) {
        mCurrentLoadStep = 0;
        mLoadingAlpha = 255;
        mLoadSteps = {&Screen_MainMenu::_loadAtlases,       &Screen_MainMenu::_loadMudlin,
                      &Screen_MainMenu::_loadNotices,       &Screen_MainMenu::_loadFonts,
                      &Screen_MainMenu::_loadFluidTextures, &Screen_MainMenu::_loadSounds,
                      &Screen_MainMenu::_loadOutro};
        GameSettings::systemLanguage = Ostra::TextManager::mCurrentLanguage;
    } else {
        _goEnter();
    }
    mNormalPackCount = firstInt("SELECT COUNT(PackName) FROM LevelPackInfo WHERE Storyline = 0 AND PackType = 0");
    _initCurtain(mIsFirstLoad);
    if (mIsFirstLoad) {
        Ostra::Vector2 const size = screenSize();
        float const width = 0.4f * size.X;
        auto* bar = new Ostra::Widget_ProgressBar(
            kProgressBar, Ostra::Vector2(0.5f * size.X, 0.6875f * size.Y), Ostra::Vector2(width, width * 0.34765625f),
            Nav::texture(kProgressBack), Nav::texture(kProgressFill), 0.0f, Ostra::Widget_ProgressBar::FM_CUT);
        bar->updateValue(0.0f);
        mWidgetManager->addWidget(bar, 0);
    }
    mLogoTexture = Nav::texture(kLogo);
}

void Screen_MainMenu::_loadAtlases(LoadStepProgress& progress)
{
    std::vector<AtlasToLoad> const& atlases = firstLoadAtlases();
    int const count = static_cast<int>(atlases.size());
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    if (mCurrentAtlas < count) {
        textures->loadTextureAtlas(atlases[static_cast<size_t>(mCurrentAtlas)].path,
                                   Ostra::makeCallback(this, &Screen_MainMenu::_atlasLoaded));
        ++mCurrentAtlas;
        ++progress.unitsDone;
        return;
    }
    if (mCurrentAtlas == count && !GameSettings::promotionSuffix.empty()) {
        textures->loadTextureAtlas(kPromotionAtlas, Ostra::SharedPtr<Ostra::Callback>());
        ++mCurrentAtlas;
        return;
    }
    // The sheets were bound while they uploaded: forget the cached bindings so
    // the next draw binds its own textures afresh.
    Ostra::GraphicsGL::State* gl = Ostra::GraphicsGL::getState();
    for (auto& unit : gl->textures) {
        unit.boundTexture = ~GLuint(0);
    }
    progress.done = true;
}

void Screen_MainMenu::_atlasLoaded(void* record)
{
    auto* loaded = static_cast<Ostra::TextureAtlasCallbackParameters*>(record);
    if (!loaded || !loaded->texture.get()) {
        return;
    }
    for (AtlasToLoad const& atlas : firstLoadAtlases()) {
        if (atlas.path == loaded->atlasName) {
            if (atlas.loadTextureAtOnce) {
                // The first screens draw from this sheet: have it ready now.
                Ostra::TextureManager::getManager()->getTexture(loaded->texture->getFileName(),
                                                                Ostra::SharedPtr<Ostra::Callback>(),
                                                                Ostra::FileManager::PP_USE_TAGS, false);
            }
            return;
        }
    }
}

void Screen_MainMenu::_loadMudlin(LoadStepProgress& progress)
{
    Ostra::CurveManager::getManager()->loadCurveCollection(kGameCurves, Ostra::SharedPtr<Ostra::Callback>());
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Loading Mudlin!\n");
    Ostra::SkeletonActor* hero = roomCharacterActor(kMudlinCharacter);
    hero->update(0.0f);
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Done Loading Mudlin!\n");
    ++progress.unitsDone;
    progress.done = true;
}

void Screen_MainMenu::_loadNotices(LoadStepProgress& progress)
{
    if (hooks.installNoticeCentre) {
        hooks.installNoticeCentre();
    }
    ++progress.unitsDone;
    progress.done = true;
}

void Screen_MainMenu::_loadFonts(LoadStepProgress& progress)
{
    GameSettings::reloadGameFonts();
    ++progress.unitsDone;
    progress.done = true;
}

void Screen_MainMenu::_loadFluidTextures(LoadStepProgress& progress)
{
    GameSettings::loadFluidTextures();
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Loading PK Curves\n");
    Ostra::CurveManager::getManager()->loadCurveCollection(kPlayCurves, Ostra::SharedPtr<Ostra::Callback>());
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Done Loading PK Curves!\n");
    ++progress.unitsDone;
    progress.done = true;
}

void Screen_MainMenu::_loadSounds(LoadStepProgress& progress)
{
    // A sound manager is started once: one still running (the newer game's,
    // or this menu's from an earlier first load) goes before the demo's list is read.
    Ostra::SoundManager::teardown();
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    sound->mContentBasePath = GameSettings::ContentBasePath;
    std::string list = kSoundList;
    sound->init(list, kSampleRate);
    sound->updateMusicMuteStatus();
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "[Screen_MainMenu] _loadSounds.\n");
    Ostra::Message ready(Nav::kCategory, kSoundsReady);
    ready.mProperties.setValueForKey("SoundConfigPath", Ostra::Property(list));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(ready);
    // The fresh sound manager plays at full volume: the player's own switches
    // from an earlier visit silence it again.
    GameSettings::applyStoredAudioSwitches();
    ++progress.unitsDone;
    progress.done = true;
}

void Screen_MainMenu::_loadOutro(LoadStepProgress& progress)
{
    if (mLoadingAlpha == 0) {
        progress.done = true;
        return;
    }
    mLoadingAlpha = std::max(0, mLoadingAlpha - kOutroFade);
}

void Screen_MainMenu::_endFirstLoad()
{
    mFinishedLoading = true;
    if (Ostra::Widget* bar = mWidgetManager->getWidget(kProgressBar)) {
        mWidgetManager->removeWidget(bar);
        delete bar;
    }
    _goEnter();
    mCurtainDirection = -1;
    mCurtainProgress = 1.0f;
    mCurtainSpeed = 2.0f;
    Nav::playSound(kCurtainSound);
    Nav::broadcast(kLoadFinished);
    triggerAccelerometerTheme();
}

// --- building the menu ----------------------------------------------------------

void Screen_MainMenu::_goEnter()
{
    mClock = 0.0f;
    mWidgetManager->reloadFonts();
    _reportPlayHours();
    _migrateLanguageSetting();
    _applyPreferredLanguage();
    _catchUpFood();
    if (loadKesselLayout(kLayout)) {
        _finishedLoadingWidgets();
    }
    Ostra::SoundManager::getInstancePtr()->playMusicFromGroup(0, false);
    _applyThemeBadge();
    _placeHero();
    mParticles.reset(new Ostra::ParticleSet(kParticleCount));
    mParticleTextures.clear();
    for (char const* picture : kParticlePictures) {
        mParticleTextures.push_back(Nav::texture(picture));
    }
    if (GameSettings::themeSuffix == kWinterTheme) {
        for (int i = 0; i < 5; ++i) {
            mParticleTextures.push_back(Nav::texture(kSnowflakeBase + std::to_string(i) + ".png"));
        }
        mParticleTextures.push_back(Nav::texture(kFrostFlake));
    }
    Ostra::CurveManager::getManager()->getCurve(&mBounceCurve, kBounceCurve, Ostra::SharedPtr<Ostra::Callback>());
    GameSettings::currentStoryline = KesselConstants::StorylineType(0);
    Ostra::Message ads(Nav::kCategory, kShowAds);
    ads.mProperties.setValueForKey("ScreenName", Ostra::Property(static_cast<int>(SCREEN_MAIN_MENU)));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(ads);
}

void Screen_MainMenu::_placeHero()
{
    // The levels leave him wherever their room was; here he stands under the
    // menu, sized to the screen.
    mHero = roomCharacterActor(kMudlinCharacter);
    Ostra::Vector2 const size = screenSize();
    float const scale = 0.0021667979f * std::sqrt(size.X * size.X + size.Y * size.Y);
    mHero->init(Ostra::Vector2(0.5f * size.X, 0.827f * size.Y), "MainMenu", Ostra::Vector2(scale, scale), true);
    mHero->playAnimationFromGroup("Idle", Ostra::SkeletonActor::SOUND_ALL, Ostra::APM_ONCE, -1, true);
}

void Screen_MainMenu::_applyThemeBadge()
{
    auto* badge = dynamic_cast<Ostra::Widget_PushButton*>(mWidgetManager->getWidget(kFirstPackBadge));
    if (GameSettings::themeSuffix.empty() || !badge) {
        return;
    }
    // The first pack's badge dresses for the season.
    Ostra::SharedPtr<Ostra::Texture> const picture = Nav::texture(GameSettings::appendTheme(kThemeBadgeBase) + ".png");
    badge->setNormalTexture(picture);
    badge->setHilightTexture(picture);
}

void Screen_MainMenu::_reportPlayHours()
{
    int lastCount = 0;  // a save without the row has reported nothing yet
    playerValue("LastHourCount", lastCount);
    int const minutes = firstInt("SELECT CAST(TOTAL(PlayTime) AS INTEGER) FROM LevelInfo") / 60;
    if (minutes <= 60 * lastCount) {
        return;
    }
    setPlayerValue("LastHourCount", minutes);
    Ostra::Message report(Nav::kCategory, kAnalytics);
    report.mProperties.setValueForKey("Event", Ostra::Property("PackEvent"));
    report.mProperties.setValueForKey("HourCount", Ostra::Property(minutes));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(report);
}

void Screen_MainMenu::_migrateLanguageSetting()
{
    int index = -1;
    if (!settingValue("PreferredLanguage", index)) {
        return;
    }
    // The old row held an index into a table of ten; anything else is dropped
    // rather than read past the table's end.
    if (index >= 0 && index < kLanguageListCount) {
        Ostra::DatabaseManager::queryDatabase(
            kKey, "UPDATE PlayerData SET EventStringValue = ?, EventValue = 0 WHERE EventName = 'PreferredLanguage'",
            {Ostra::TextManager::languageToString(mLanguageList[index])});
    } else if (index != -1) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "PreferredLanguage setting %d is no language; dropped\n",
                              index);
    }
    Ostra::DatabaseManager::queryDatabase(kKey, "DELETE FROM Settings WHERE Name = 'PreferredLanguage'");
}

void Screen_MainMenu::_applyPreferredLanguage()
{
    int value = -1;
    std::string name;
    if (!playerValue("PreferredLanguage", value) || value == -1 || !playerText("PreferredLanguage", name)) {
        return;
    }
    Ostra::Language language = Ostra::TextManager::mCurrentLanguage;
    if (!Ostra::TextManager::stringToLanguage(name, language)) {
        language = Ostra::TextManager::mCurrentLanguage;
    }
    if (language == Ostra::TextManager::mCurrentLanguage) {
        return;
    }
    Ostra::TextManager::mCurrentLanguage = language;
    Nav::broadcast(GameSettings::kLanguageChangedMessage);
    GameSettings::reloadGameFonts();
}

void Screen_MainMenu::_catchUpFood()
{
    int check = 0;
    if (!playerValue("CheckGrumboLevelsForFood", check) || check == 0) {
        return;
    }
    int food = kFirstFoodId;
    for (char const* level : kFoodLevels) {
        if (firstInt("SELECT COUNT(*) FROM LevelInfo WHERE Name = ? AND TimesFinished > 0", {level}) > 0) {
            Ostra::DatabaseManager::queryDatabase(kKey, "UPDATE LevelInfo SET CollectibleFound = ? WHERE Name = ?",
                                                  {food, level});
            Ostra::DatabaseManager::queryDatabase(kKey, "UPDATE FoodInfo SET Unlocked = 1 WHERE ID = ?", {food});
        }
        ++food;
    }
    setPlayerValue("CheckGrumboLevelsForFood", 0);
}

void Screen_MainMenu::_finishedLoadingWidgets()
{
    _localiseLogo();
    Ostra::Message verbose(Nav::kCategory, kBuildInfoShown);
    verbose.mProperties.setValueForKey("verbose", Ostra::Property(1));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(verbose);
    if (Ostra::Widget* note = mWidgetManager->getWidget(kNoteWidget)) {
        mNoteWidgetHome = note->getLocalPosition();
        mNoteWidgetSize = scaledSize(note);
    }
    if (Ostra::Widget* tear = mWidgetManager->getWidget(kTearWidget)) {
        mTearWidgetSize = scaledSize(tear);
    }
    if (Ostra::Widget* badge = mWidgetManager->getWidget(kFirstPackBadge)) {
        mBadgeSize = scaledSize(badge);
    }
    _showPackBadges();
    _fitSettingsGlyph();
}

void Screen_MainMenu::_localiseLogo()
{
    auto* logo = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kLogoLabel));
    if (!logo) {
        return;
    }
    if (Ostra::TextManager::mCurrentLanguage == Ostra::LANGUAGE_DUTCH) {
        logo->setBGTexture(Nav::texture(kDutchLogo));
        return;
    }
    std::string const iso = Ostra::TextManager::getISOCodeForCurrentLanguage();
    if (!logo->getBGTexture().get() || iso == Ostra::TextManager::getISOCodeForLanguage(Ostra::LANGUAGE_ENGLISH_NTSC)) {
        return;
    }
    // "logo.png" in Japanese is "logo-ja.png", when the content has one.
    std::string const name = logo->getBGTexture()->getFileName();
    size_t const dot = name.rfind('.');
    size_t const slash = name.rfind('/');
    std::string const stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                 ? name
                                 : name.substr(0, dot);
    std::string const extension = stem.size() < name.size() ? name.substr(stem.size()) : std::string();
    Ostra::PropertyList ask;
    ask.setValueForKey("loc_texture", Ostra::Property(1));
    Ostra::FileManager::getInstancePtr()->fileExists(stem + "-" + iso + extension,
                                                     Ostra::makeCallback(this, &Screen_MainMenu::_fileExistsCallback),
                                                     ask);
}

void Screen_MainMenu::_fileExistsCallback(void* record)
{
    auto* answer = static_cast<Ostra::FileManager::FileExistsCallbackParameters*>(record);
    if (!answer || !answer->exists || !answer->userData.getValueForKey("loc_texture")) {
        return;
    }
    if (auto* logo = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kLogoLabel))) {
        logo->setBGTexture(Nav::texture(answer->path));
    }
}

void Screen_MainMenu::_fitSettingsGlyph()
{
    auto* button = dynamic_cast<Ostra::Widget_PushButton*>(mWidgetManager->getWidget(kSettingsButton));
    if (!button) {
        return;
    }
    button->setText(kGear);
    if (Ostra::TextManager::mCurrentLanguage != Ostra::LANGUAGE_KOREAN) {
        return;
    }
    // The Korean face draws the gear smaller and lower than the others.
    bool const tablet = Ostra::PlatformManager::getInstancePtr()->mDeviceType == Ostra::PlatformManager::DEVICE_TABLET;
    if (tablet) {
        button->setTextPadding(button->getTextPaddingH(), button->getTextPaddingV() * 1.5f);
    } else {
        button->setTextPadding(button->getTextPaddingH() * 3.0f, button->getTextPaddingV() * 0.25f);
    }
    Ostra::Vector2 const offset = button->getTextOffset() * -0.5f;
    button->setTextOffset(offset);
    button->setTextHilightOffset(offset);
}

void Screen_MainMenu::_showPackBadges()
{
    Ostra::DatabaseIterator packs(kKey, "SELECT PackName FROM LevelPackInfo WHERE PackType = 0 AND ID >= 0 ORDER BY ID");
    for (int i = 0; packs.next(); ++i) {
        Ostra::Widget* badge = mWidgetManager->getWidget(kFirstPackBadge + i);
        if (!badge) {
            continue;
        }
        std::string const pack = packs.getStringAtIndex(0);
        Ostra::DatabaseIterator stars(kKey, "SELECT TOTAL(Stars), COUNT(*) FROM LevelInfo WHERE PackName = ?", {pack});
        int sum = 0;
        int levels = 0;
        if (stars.next()) {
            sum = stars.getIntAtIndex(0);
            levels = stars.getIntAtIndex(1);
        }
        badge->setVisible(sum >= 3 * levels);
    }
}

// --- curtain ------------------------------------------------------------------

void Screen_MainMenu::_initCurtain(bool closed)
{
    Ostra::Vector2 const size = screenSize();
    mCurtainOpenPos = Ostra::Vector2(1.2f * size.X, -0.1f * size.Y);
    mCurtainClosedPos = Ostra::Vector2(-0.2f * size.X, -0.1f * size.Y);
    mCurtain.reset(new ShowerCurtain());
    mCurtain->init(1.4f * size.X, 1.2f * size.Y, 9, 12, closed ? mCurtainClosedPos : mCurtainOpenPos, 1.0f,
                   closed ? 1.0f : 0.1f);
    mCurtain->setTexture(Nav::texture(kCurtainTexture));
    mCurtainProgress = closed ? 1.0f : 0.0f;
    mCurtainDirection = 0;
    if (closed) {
        // Let the cloth settle so it hangs still behind the loading logo.
        for (int i = 0; i < 30; ++i) {
            mCurtain->update(kCurtainStep);
        }
    }
}

void Screen_MainMenu::_updateCurtain(float step)
{
    if (mCurtainDirection != 0) {
        mCurtainProgress = std::min(1.0f, std::max(0.0f, mCurtainProgress + mCurtainDirection * mCurtainSpeed * step));
        mCurtain->setTopLeftPosition(mCurtainOpenPos + (mCurtainClosedPos - mCurtainOpenPos) * mCurtainProgress,
                                     std::max(0.2f, mCurtainProgress));
        if (mCurtainProgress == 0.0f || mCurtainProgress == 1.0f) {
            mCurtainDirection = 0;
        }
    }
    mCurtain->update(step);
}

// --- per frame ----------------------------------------------------------------

void Screen_MainMenu::update(float dt, bool isTop)
{
    if (!mFinishedLoading && mIsFirstLoad) {
        if (mCurrentLoadStep < static_cast<int>(mLoadSteps.size())) {
            LoadStepProgress progress{mLoadUnitsDone, false};
            (this->*mLoadSteps[static_cast<size_t>(mCurrentLoadStep)])(progress);
            mLoadUnitsDone = progress.unitsDone;
            if (progress.done) {
                ++mCurrentLoadStep;
            }
        }
        if (mCurrentLoadStep >= static_cast<int>(mLoadSteps.size())) {
            _endFirstLoad();
        } else if (auto* bar = dynamic_cast<Ostra::Widget_ProgressBar*>(mWidgetManager->getWidget(kProgressBar))) {
            float const total = static_cast<float>(std::max(1, mLoadUnitsTotal));
            bar->updateValue(std::min(1.0f, std::max(0.0f, mLoadUnitsDone / total)));
            unsigned char const a = static_cast<unsigned char>(mLoadingAlpha);
            bar->color = Ostra::Color(a, a, a, a);
        }
    } else if (isTop) {
        _updateBuilt(dt);
    }
    _updateCurtain(kCurtainStep);
}

void Screen_MainMenu::_updateBuilt(float dt)
{
    if (mHiddenLevelCountdown >= 1 && --mHiddenLevelCountdown == 0) {
        std::string const level = mHiddenLevelChoice == 2 ? "/Levels/super_c" : "/Levels/fist_full_of_nothing";
        GameSettings::goPlayLevel(level, -1, {0});
    }
    if (!mIsFirstLoad && !mConnectivityAsked && mCurtainDirection == 0) {
        mConnectivityAsked = true;
        Nav::broadcast(kAskConnectivity);
    }
    mClock += dt;
    if (mHero) {
        mHero->update(dt);
    }
    mThemeCoolDown = std::max(0.0f, mThemeCoolDown - dt);
    mJingleCoolDown = std::max(0.0f, mJingleCoolDown - dt);
    if (mParticles && dt > 0.0f) {
        mParticles->updateParticles(dt);
    }
    Ostra::Vector2 noteSize = mNoteWidgetSize;
    if (GameSettings::musicOn) {
        // The note dances to the music: a little hop, a sway and a pulse.
        float const a = 4.0f * mClock;
        if (Ostra::Widget* note = mWidgetManager->getWidget(kNoteWidget)) {
            note->setLocalPosition(Ostra::Vector2(mNoteWidgetHome.X + 5.0f * std::cos(a),
                                                  mNoteWidgetHome.Y - 5.0f * std::fabs(std::sin(a))));
            noteSize = mNoteWidgetSize * (1.0f + 0.025f * std::fabs(std::cos(a)));
            note->setBaseSize(noteSize);
            note->setRotation(10.0f * std::cos(a));
        }
        if (Ostra::Widget* shadow = mWidgetManager->getWidget(kNoteShadow)) {
            shadow->setRotation(-5.0f * std::cos(4.0f * (mClock - 6.0f * dt)));
        }
        mNoteTimer += dt;
        if (mNoteTimer > kNoteInterval) {
            mNoteTimer = 0.0f;
            _addDriftingNote();
        }
    }
    _updateBounces(dt, noteSize);
    if (!mFirstFrameMessagesSent) {
        mFirstFrameMessagesSent = true;
        Nav::broadcast(kFirstFrameA);
        Nav::broadcast(kFirstFrameB);
    }
    if (mHeroTouchCoolDown > 0.0f) {
        mHeroTouchCoolDown += dt;
        if (mHeroTouchCoolDown >= kHeroTouchRest) {
            mHeroTouchCoolDown = 0.0f;
        }
    }
    mWidgetManager->update(dt);
    if (!GameSettings::jumpLevel.empty() && !jumpedToLevel) {
        jumpedToLevel = true;
        _jumpToLevel();
    }
}

void Screen_MainMenu::_jumpToLevel()
{
    // A development start: the named level at once, outside any pack.
    std::string const path = GameSettings::jumpLevel;
    GameSettings::mLevelList = {path};
    GameSettings::currentLevelIndex = 0;
    GameSettings::currentLevelName = "NULL";
    Ostra::PropertyList level;
    level.setValueForKey("Level", Ostra::Property(path));
    level.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
    level.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
    Ostra::ScreenManager::popAllScreens();
    // The level preview of the editor builds; no loader here serves it.
    Ostra::ScreenManager::pushScreen(kJumpPreviewScreen, level);
    level.setValueForKey("PackName", Ostra::Property(""));
    level.setValueForKey("Name", Ostra::Property("WIP"));
    level.setValueForKey("CameFromEditor", Ostra::Property(1));
    Ostra::ScreenManager::pushScreen(SCREEN_PLAY, level);
    Nav::commitStandardFade();
}

void Screen_MainMenu::_updateBounces(float dt, Ostra::Vector2 const& noteSize)
{
    if (!mBounceCurve.get()) {
        return;
    }
    auto bounce = [this, dt](float& time, int widgetId, Ostra::Vector2 const& size) {
        Ostra::Widget* widget = mWidgetManager->getWidget(widgetId);
        if (time <= 0.0f || !widget) {
            return;
        }
        time = std::max(0.0f, time - dt);
        widget->setBaseSize(bounceSize(size, mBounceCurve->evaluate((kNoteBounce - time) * (1.0f / kNoteBounce))));
    };
    bounce(mTearWidgetBounceTime, kTearWidget, mTearWidgetSize);
    bounce(mNoteWidgetBounceTime, kNoteWidget, noteSize);
    for (auto it = mBadgeBounceTimes.begin(); it != mBadgeBounceTimes.end();) {
        Ostra::Widget* badge = mWidgetManager->getWidget(kFirstPackBadge + it->first);
        it->second -= dt;
        float const c = it->second < 0.0f ? mBounceCurve->evaluate(1.0f)
                                          : mBounceCurve->evaluate((kBadgeBounce - it->second) * (1.0f / kBadgeBounce));
        if (badge) {
            badge->setBaseSize(bounceSize(mBadgeSize, c));
        }
        it = it->second < 0.0f ? mBadgeBounceTimes.erase(it) : std::next(it);
    }
}

int Screen_MainMenu::liveParticles() const
{
    return mParticles ? mParticles->mLiveCount : 0;
}

void Screen_MainMenu::_addDriftingNote()
{
    if (!mParticles) {
        return;
    }
    // A note leaves the music note every half second, drifting right and up.
    Ostra::Vector2 const size = screenSize();
    Ostra::Vector2 const position(mNoteWidgetHome.X + 0.25f * mNoteWidgetSize.X, mNoteWidgetHome.Y);
    Ostra::Vector2 const previous =
        position + Ostra::Vector2(-size.X * (0.001f - 0.0005f * fraction()), size.Y * (0.001f + 0.001f * fraction()));
    int index = -1;
    mParticles->addParticle(1.0f, position, previous, static_cast<float>(std::rand() % 60 - 30),
                            Ostra::Vector2(mNoteWidgetSize.X / 3.0f, mNoteWidgetSize.X / 3.0f), Ostra::Vector2(),
                            Ostra::Vector2(), 1.0f + 0.5f * fraction(), 0.0f, std::rand() % 2, index);
}

void Screen_MainMenu::_noteBurst()
{
    Ostra::Widget* note = mWidgetManager->getWidget(kNoteWidget);
    if (!mParticles || !note) {
        return;
    }
    // Ten notes in a ring, alternately fast and slow.
    Ostra::Vector2 const origin = note->getLocalPosition() + Ostra::Vector2(0.0f, 0.25f * mNoteWidgetSize.Y);
    int const start = std::rand() % 361;
    for (int i = 0; i < 10; ++i) {
        float const angle = radians(static_cast<float>(start + 36 * i));
        float const distance = i % 2 == 0 ? 5.0f : 2.5f;
        int index = -1;
        mParticles->addParticle(1.0f, origin, origin - Ostra::Vector2(std::cos(angle), std::sin(angle)) * distance,
                                0.0f, Ostra::Vector2(mNoteWidgetSize.X / 3.0f, mNoteWidgetSize.X / 3.0f),
                                Ostra::Vector2(), Ostra::Vector2(), kBurstLifetime, 0.0f, std::rand() % 2, index);
    }
}

void Screen_MainMenu::_tearBurst()
{
    Ostra::Widget* tear = mWidgetManager->getWidget(kTearWidget);
    if (!mParticles || !tear) {
        return;
    }
    // Five tears in a narrow fan (y grows downwards, so they fall).
    Ostra::Vector2 const origin = tear->getLocalPosition() + Ostra::Vector2(0.0f, 0.25f * mTearWidgetSize.Y);
    for (int j = 0; j < 5; ++j) {
        float const angle = radians(80.0f + 3.0f * j);
        float const side = mTearWidgetSize.X / (6.0f + 2.0f * fraction());
        float const speed = (4.0f + 4.0f * fraction()) * (j % 2 == 1 ? 0.5f : 1.0f);
        int index = -1;
        mParticles->addParticle(1.0f, origin, origin - Ostra::Vector2(std::cos(angle), std::sin(angle)) * speed, 0.0f,
                                Ostra::Vector2(side, side), Ostra::Vector2(), Ostra::Vector2(), kBurstLifetime, 0.0f,
                                kTearPicture, index);
    }
}

void Screen_MainMenu::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Ostra::Vector2 const size = screenSize();
    if (mFinishedLoading) {
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        _setProjection(0.0f, size.X, size.Y, 0.0f);
        mWidgetManager->drawLayerRange(mSpriteBatch, -1, 4);
        if (mHero) {
            mHero->draw(&mSpriteBatch, true);
        }
        mWidgetManager->drawLayerRange(mSpriteBatch, 4, -1);
        if (mParticles) {
            mParticles->drawParticles(mSpriteBatch, mParticleTextures, Ostra::Color(255, 255, 255, 255), 1);
        }
        mSpriteBatch.flush();
    }
    _setProjection(0.0f, size.X, size.Y, 0.0f);
    if (mCurtain) {
        mCurtain->draw(&mSpriteBatch);
    }
    if (!mFinishedLoading) {
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        _setProjection(0.0f, size.X, size.Y, 0.0f);
        mWidgetManager->drawAll(mSpriteBatch);
        unsigned char const a = static_cast<unsigned char>(mLoadingAlpha);
        if (mLogoTexture.get()) {
            mSpriteBatch.drawQuad(mLogoTexture, Ostra::Vector2(0.5f * size.X, 0.46f * size.Y), 0.0f,
                                  Ostra::Vector2(0.65625f * size.X, 0.65625f * size.X * 0.5283019f),
                                  Ostra::Color(a, a, a, a), Ostra::VCBM_MODULATE);
        }
        mSpriteBatch.flush();
    }
}

void Screen_MainMenu::touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition)
{
    KSScreen::touchMoved(fingerID, position, previousPosition);
    if (mCurtain && mFinishedLoading) {
        mCurtain->handleTouchMoved(position, previousPosition);
    }
}

// --- presses ------------------------------------------------------------------

void Screen_MainMenu::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    if (!mFinishedLoading) {
        return;
    }
    int const code = widgetId - kPressCodeBase;
    mAllPresses.push_back(code);
    if (mAllPresses.size() > static_cast<size_t>(kPressRecordSize)) {
        mAllPresses.pop_front();
    }
    mPressLine = "**" + std::to_string(code) + "** ";
    bool const isBadge = widgetId >= kFirstPackBadge && widgetId < kFirstPackBadge + mNormalPackCount;
    if (isBadge) {
        mBadgeBounceTimes[code] = kBadgeBounce;
    }
    bool brokeSequence = false;
    if (isBadge || widgetId == kNoteWidget || widgetId == kTearWidget) {
        brokeSequence = _judgeSequencePress(widgetId, code);
        _printPressLine(ringText(mSequencePresses));
    }
    _widgetAction(widgetId, brokeSequence);
    _printPressLine(ringText(mAllPresses));
}

void Screen_MainMenu::_printPressLine(std::string const& text)
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "%s%s\n", mPressLine.c_str(), text.c_str());
    mPressLine.clear();
}

bool Screen_MainMenu::_judgeSequencePress(int widgetId, int code)
{
    bool const isBadge = widgetId >= kFirstPackBadge && widgetId < kFirstPackBadge + mNormalPackCount;
    if (mSequenceState == 0) {
        if (isBadge && code == kSixPressSequence[0]) {
            mSequenceState = 1;
        } else if (isBadge && code == kTenPressSequence[0]) {
            mSequenceState = 2;
        }
    }
    size_t const n = mSequencePresses.size();
    if (mSequenceState == 1 && code % 5 == kSixPressSequence[n]) {
        mSequencePresses.push_back(code % 5);
        Nav::playSound(kFirstNoteSound + code % 5);
        if (mSequencePresses.size() == 6) {
            _sequenceComplete(1);
        }
        return false;
    }
    if (mSequenceState == 2 && code == kTenPressSequence[n]) {
        mSequencePresses.push_back(code);
        Nav::playSound(kFirstNoteSound + code % 5);
        if (mSequencePresses.size() == 10) {
            _sequenceComplete(2);
        }
        return false;
    }
    if (n >= 2) {
        Ostra::SoundManager::getInstancePtr()->playSoundSpecific(kFailureSound, 1, 1.0f);
        mSequencePresses.clear();
        mSequenceState = 0;
        return true;
    }
    if (isBadge) {
        Nav::playSound(kFirstNoteSound + code % 5);
    }
    mSequencePresses.clear();
    mSequenceState = 0;
    _startSequenceWith(widgetId, code);
    return false;
}

void Screen_MainMenu::_startSequenceWith(int widgetId, int code)
{
    if (widgetId < kFirstPackBadge || widgetId >= kFirstPackBadge + mNormalPackCount) {
        return;
    }
    if (code == kSixPressSequence[0]) {
        mSequenceState = 1;
        mSequencePresses.push_back(code % 5);
    } else if (code == kTenPressSequence[0]) {
        mSequenceState = 2;
        mSequencePresses.push_back(code);
    }
}

void Screen_MainMenu::_sequenceComplete(int which)
{
    mSequencePresses.clear();
    mSequenceState = 0;
    mHiddenLevelChoice = which;
    if (which == 1) {
        GameSettings::currentStoryline = KesselConstants::StorylineType(0);
    }
    _requestDialogue(1, "ONE_STAR_WIN", Ostra::TextManager::getString("WANNA_PLAY"), kHiddenLevelOffer);
    _printPressLine(which == 1 ? "YOU'RE MY HYPOTHETICAL **MELODY** HERO!! <3"
                               : "YOU'RE MY HYPOTHETICAL **CHEAT CODE** HERO!! <3");
}

void Screen_MainMenu::_widgetAction(int widgetId, bool brokeSequence)
{
    switch (widgetId) {
    case kPlayButton:
        _playFirstLevel();
        break;
    case kSettingsButton:
        Nav::replaceStack(SCREEN_SETTINGS, SCREEN_MAIN_MENU, Ostra::PropertyList());
        break;
    case kFirstLinkButton:
        _reportMisc("Facebook");
        _openLink(0);
        break;
    case kMoreGamesButton:
        _reportMisc("MoreLumora");
        Nav::broadcast(kMoreGames);
        break;
    case kPlatformButton:
        Nav::broadcast(kPlatformRequest);
        break;
    case kAnimationViewerButton: {
        Ostra::PropertyList viewer;
        viewer.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
        viewer.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
        Ostra::ScreenManager::pushScreen(kAnimationViewerScreen, viewer);
        Nav::commitStandardFade();
        break;
    }
    case kScreen18Button:
        Ostra::ScreenManager::pushScreen(kScreen18, Ostra::PropertyList());
        Nav::commitStandardFade();
        break;
    case kHeroTouch:
        if (mHero && mHeroTouchCoolDown == 0.0f) {
            // Counted up from just above zero, so the next touch waits 2.5 s.
            mHeroTouchCoolDown = 0.00001f;
            mHero->playAnimationFromGroup("Touch", Ostra::SkeletonActor::SOUND_ALL, Ostra::APM_ONCE, -1, true);
        }
        break;
    case kSecondLinkButton:
        _reportMisc("Twitter");
        _openLink(1);
        break;
    case kNoteWidget:
        if (GameSettings::musicOn && mNoteWidgetBounceTime <= 0.0f) {
            mNoteWidgetBounceTime = kNoteBounce;
            _noteBurst();
            if (!brokeSequence) {
                bool const jingle = mThemeEffectsEnabled && mJingleCoolDown <= 0.0f &&
                                    Ostra::SoundManager::getInstancePtr()->getLiveTracksInSoundGroup(kThemeJingle) > 0;
                Nav::playSound(jingle ? kThemeJingle : kBlipSound);
                if (jingle) {
                    mJingleCoolDown = 3.0f;
                }
            }
        }
        break;
    case kTearWidget:
        if (mTearWidgetBounceTime <= 0.0f) {
            mTearWidgetBounceTime = kNoteBounce;
            _tearBurst();
            if (!brokeSequence) {
                Nav::playSound(kTearSound);
            }
        }
        break;
    case kHideDeveloperButton:
        for (int id : {int(kHideDeveloperButton), int(kVersionLabel), 5, 6}) {
            if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
                widget->setVisible(false);
            }
        }
        break;
    case kBuildInfoButton:
        if (mAllPresses.size() == static_cast<size_t>(kPressRecordSize)) {
            bool const match = std::equal(mAllPresses.begin(), mAllPresses.end(), kBuildInfoSequence);
            mAllPresses.clear();
            if (match) {
                Ostra::Message ask(Nav::kCategory, kAskBuildInfo);
                ask.mProperties.setValueForKey("verbose", Ostra::Property(1));
                Ostra::BroadcastManager::getInstancePtr()->messageTx(ask);
            }
        }
        break;
    case kLeaveButton:
        _leaveDemo();
        break;
    default:
        break;
    }
}

void Screen_MainMenu::_playFirstLevel()
{
    // Play starts the first level of the first pack, whatever the storyline.
    Ostra::DatabaseIterator first(kKey, "SELECT Filename FROM LevelInfo WHERE PackName = ? LIMIT 1", {kPlayPack});
    if (!first.next()) {
        Nav::commitStandardFade();
        return;
    }
    GameSettings::goPlayLevel(first.getStringAtIndex(0), -1, {});
    if (hooks.playIntroBeforeLevel) {
        hooks.playIntroBeforeLevel();
    }
}

bool Screen_MainMenu::introBeforeQueuedLevel()
{
    // goPlayLevel queued the play screen (a level it could not find queues
    // nothing). The intro takes its place and hands its properties on to it.
    std::vector<Ostra::ScreenManager::ScreenOperationDetails>& queue = Ostra::ScreenManager::mPrepList;
    if (Screen_PuppetShow::sIntroShown || !Nav::isServed(SCREEN_PUPPET_SHOW) || queue.empty() ||
        queue.back().operation != Ostra::ScreenManager::SO_PUSH || queue.back().screenName != SCREEN_PLAY) {
        return false;
    }
    Screen_PuppetShow::sIntroShown = true;
    Ostra::ScreenManager::ScreenOperationDetails& push = queue.back();
    push.screenName = SCREEN_PUPPET_SHOW;
    push.properties.setValueForKey("PuppetShowFile", Ostra::Property(Screen_PuppetShow::kIntroScript));
    push.properties.setValueForKey("NextScreen", Ostra::Property(static_cast<int>(SCREEN_PLAY)));
    return true;
}

void Screen_MainMenu::_reportMisc(char const* key)
{
    Ostra::Message report(Nav::kCategory, kAnalytics);
    report.mProperties.setValueForKey("Event", Ostra::Property("MiscEvent"));
    report.mProperties.setValueForKey(key, Ostra::Property(1));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(report);
}

void Screen_MainMenu::_openLink(int link)
{
    Ostra::Message open(Nav::kCategory, kOpenLink);
    open.mProperties.setValueForKey("URLName", Ostra::Property(link));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(open);
}

void Screen_MainMenu::_leaveDemo()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    Nav::broadcast(kLeaveDemo);
}

void Screen_MainMenu::handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event)
{
    int const id = widget ? widget->getWidgetNameAsInt() : -1;
    bool const isBadge = id >= kFirstPackBadge && id < kFirstPackBadge + mNormalPackCount;
    if (id == 7 || id == kBuildInfoButton || isBadge) {
        return;
    }
    KSScreen::handleFocus(widget, event);
}

void Screen_MainMenu::backKeyPressed()
{
    if (Ostra::ScreenManager::peekTop() != this || !mFinishedLoading || Ostra::ScreenManager::isTransitioning()) {
        return;
    }
    // No answer to the quit question is acted upon.
    _requestDialogue(1, "ARE_YOU_SURE_BASIC", Ostra::TextManager::getString("QUIT_APP"), kQuitQuestion);
}

void Screen_MainMenu::accelerometerChanged(float x, float y, float z)
{
    if (x * x + y * y + z * z >= kShakeThreshold) {
        triggerAccelerometerTheme();
    }
}

void Screen_MainMenu::triggerAccelerometerTheme()
{
    if (mThemeCoolDown > 0.0f || !mThemeEffectsEnabled) {
        return;
    }
    mThemeCoolDown = 4.0f;
    Nav::playSound(kThemeShakeSound);
}

void Screen_MainMenu::_requestDialogue(int type, std::string const& headerId, std::string const& body, int id)
{
    // The earlier game's loader serves no dialogue: the screen manager logs
    // the request and pushes nothing, and no answer comes.
    Ostra::PropertyList dialogue;
    dialogue.setValueForKey("DialogueType", Ostra::Property(type));
    dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString(headerId)));
    dialogue.setValueForKey("Body", Ostra::Property(body));
    if (id >= 0) {
        dialogue.setValueForKey("ID", Ostra::Property(id));
    }
    Ostra::ScreenManager::pushScreen(kDialogueScreen, dialogue);
    Ostra::ScreenManager::commitScreenChanges();
}

// --- messages -----------------------------------------------------------------

bool Screen_MainMenu::messageRx(Ostra::Message const& message)
{
    if (message.mCategory != Nav::kCategory) {
        return false;
    }
    Ostra::Property const* id = message.mProperties.getValueForKey("ID");
    switch (message.mID) {
    case kDialogueYes:
    case kDialogueNo:
        if (!id) {
            return false;
        }
        if (id->asInt() == kHiddenLevelOffer) {
            if (message.mID == kDialogueYes) {
                mHiddenLevelCountdown = kHiddenLevelFrames;
            } else {
                mHiddenLevelChoice = 0;
            }
        } else if (id->asInt() == kRatingPrompt) {
            _answerRatingPrompt(message.mID == kDialogueYes);
        }
        return true;
    case kDialogueSeen:
        return id != nullptr;
    case kVersion:
        if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kVersionLabel))) {
            if (Ostra::Property const* version = message.mProperties.getValueForKey("version")) {
                label->setText(version->asString());
            }
        }
        return true;
    case kBuildInfo:
        _showBuildInformation(message);
        return true;
    case kPing:
        Nav::broadcast(kPong);
        return true;
    case kIgnored:
        return true;
    case kConnectivity:
        _ratingPrompt(message);
        return false;
    default:
        return false;
    }
}

void Screen_MainMenu::_ratingPrompt(Ostra::Message const& message)
{
    Ostra::Property const* connected = message.mProperties.getValueForKey("IsConnected");
    int eligible = 0;
    int available = 0;
    if (!connected || connected->asInt() == 0 || !playerValue("RateMePromptEligible", eligible) || eligible == 0 ||
        !settingValue("RateAppAvailable", available) || available == 0) {
        return;
    }
    int const total = firstInt("SELECT CAST(TOTAL(TimesFinished) AS INTEGER) FROM LevelInfo");
    int threshold = 0;
    if (!playerValue("RateMePromptNumToPrompt", threshold) || threshold >= total) {
        return;
    }
    setPlayerValue("RateMePromptNumToPrompt", total + KesselConstants::CompletionRatePromptIncrement);
    _requestDialogue(2, "RATE_TITLE", Ostra::TextManager::getString("RATE_PROMPT"), kRatingPrompt);
}

void Screen_MainMenu::_answerRatingPrompt(bool accepted)
{
    Ostra::Message report(Nav::kCategory, kAnalytics);
    if (!accepted) {
        report.mProperties.setValueForKey("Event", Ostra::Property("MiscEvent"));
    }
    report.mProperties.setValueForKey("RatePrompt", Ostra::Property(accepted ? 1 : 0));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(report);
    setPlayerValue("RateMePromptEligible", 0);
    if (accepted) {
        Ostra::Message link(Nav::kCategory, kOpenLink);
        link.mProperties.setValueForKey("URLName", Ostra::Property(3));
        Ostra::BroadcastManager::getInstancePtr()->messageTx(link);
    }
}

void Screen_MainMenu::_showBuildInformation(Ostra::Message const& message)
{
    Ostra::Property const* header = message.mProperties.getValueForKey("buildInfo");
    Ostra::Property const* version = message.mProperties.getValueForKey("version");
    int const mainPacks = firstInt(
        "SELECT COUNT(ID) FROM LevelPackInfo WHERE ID > 0 AND PackType <> 1 AND Storyline = 0");
    int const secondPacks = firstInt(
        "SELECT COUNT(ID) FROM LevelPackInfo WHERE ID > 0 AND PackType <> 1 AND Storyline = 1");
    int databaseVersion = -1;
    settingValue("DatabaseVersion", databaseVersion);
    std::string const body = (version ? version->asString() : std::string()) + "\n" + std::to_string(mainPacks) +
                             " Mudlin, " + std::to_string(secondPacks) + " Grumbo Chapters\nDB Version: " +
                             std::to_string(databaseVersion);
    Ostra::PropertyList dialogue;
    dialogue.setValueForKey("DialogueType", Ostra::Property(0));
    dialogue.setValueForKey("Header", Ostra::Property(header ? header->asString() : std::string()));
    dialogue.setValueForKey("Body", Ostra::Property(body));
    Ostra::ScreenManager::pushScreen(kDialogueScreen, dialogue);
    Ostra::ScreenManager::commitScreenChanges();
}

}  // namespace Kessel
