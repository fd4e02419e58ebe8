/*
 * Shows one level pack as a grid of numbered buttons or, when the pack name is empty, a browser of
 * level files. Loading the layout reads the pack from the save database, opens calendar and bonus
 * levels that have come due and dresses the buttons. Taps and messages mostly set flags and timers
 * that update() works off: starting a level, wiggling, unwrapping gifts, raising the bonus level,
 * sharing. The per-level vectors run in step with the button ids, so the query's row order decides
 * which button stands for which level.
 */
#include "earlier_game/screens/Screen_LevelSelect.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselMenuNavigation.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "game/screens/CalendarLevels.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_IconList.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Kessel {

namespace {

char const* const kTag = "Kessel";
int const kKey = DB::kSaveDatabaseKey;
namespace Nav = MenuNavigation;
using Nav::texture;
using Ostra::Vector2;

char const* const kBounceCurve = "/Curves/one_to_one_bounce_fade.xml";
char const* const kGrowCurve = "/Curves/zero_to_one_with_bounce.xml";
char const* const kStarburst = "/Textures/Object_Starburst_White.png";
char const* const kBrowserButton = "/Textures/clear.png";
char const* const kDateTextId = "DO_NOT_OPEN";

// The world select the earlier game went back to; the demo's loader does not
// serve it, so the main menu stands in.
unsigned const kWorldSelect = 4;
unsigned const kDialogueScreen = 12;
int const kNetworkDialogueId = 6;
int const kTypeCalendar = DB::LevelInfo::kTypeNeverBySequence;

int const kLockedSound = 10;
int const kNetworkErrorSound = 11;
int const kGiftChime = 210;
int const kCalendarOpenedSound = 211;
int const kChestSound = 400;

char const* const kGiftParticles[] = {"/Textures/gift_particle_yellow_01.png", "/Textures/gift_particle_yellow_02.png",
                                      "/Textures/gift_particle_purple_01.png", "/Textures/gift_particle_purple_02.png"};
unsigned const kParticleCount = 50;
int const kBubbleChance = 15;  // one frame in this many starts a bubble
int const kChestSparkles = 20;
float const kFallAcceleration = 32.0f;

float const kWiggleLength = 0.5f;
float const kUnlockDelay = 0.25f;
// Time in the lid's "Open" animation at which marker 0 fires; the marker starts the rise of the
// bonus button.
float const kLidMarkerTime = 0.3667f;
// The share buttons are fully faded once the timer passes 0.6 s, since 0.6 * 1.6667 = 1. That
// leaves 0.4 s of the one-second wait with them gone.
float const kShareFadeFactor = 1.6666666f;
unsigned const kIncomingTransitionDone = 4;
float const kDegrees = 57.29578f;
float const kPi = 3.14159265f;

// Indexed by storyline. A null character means the screen runs without an animated figure, and
// enter() then leaves mCharacter null. The two bubble pictures become particle textures 0 and 1.
Screen_LevelSelect::StorylineLook const kLooks[4] = {
    {"LevelSelect", "MUDLIN_LS", "/Skeletons/mudlin_level.skeleton", "/Animations/Mudlin_Level.xml",
     {"/Textures/Bubble_0.png", "/Textures/Bubble_1.png"}},
    {"LevelSelect_Grumbo", "GRUMBO_LS", "/Skeletons/grumbo_level.skeleton", "/Animations/Grumbo_Level.xml",
     {"/Textures/particles_poison_bubble.png", "/Textures/particles_poison_outline.png"}},
    {"LevelSelect_Lost", nullptr, nullptr, nullptr, {"/Textures/Bubble_0.png", "/Textures/Bubble_1.png"}},
    {"LevelSelect_Quorrel", nullptr, nullptr, nullptr, {"/Textures/Bubble_0.png", "/Textures/Bubble_1.png"}},
};

int storyline() { return static_cast<int>(GameSettings::currentStoryline); }

Vector2 screenSize() { return Ostra::ScreenCoord::sScreenSize; }

// Base size times world scale.
Vector2 worldSize(Ostra::Widget* widget)
{
    Vector2 const scale = widget->getWorldScale();
    return Vector2(scale.X * widget->getBaseSize().X, scale.Y * widget->getBaseSize().Y);
}

// a + (b - a) x a random fraction in steps of 1/10000.
float between(float a, float b) { return a + (b - a) * static_cast<float>(std::rand() % 10001) / 10000.0f; }

bool onTablet() { return Ostra::PlatformManager::getInstancePtr()->mDeviceType == Ostra::PlatformManager::DEVICE_TABLET; }

Ostra::Color faded(int v) { return Ostra::Color(v, v, v, v); }

// Expects k between 0 and 1. Alpha is scaled along with the colours, and fractions are cut off:
// 255 at 0.5 gives 127.
Ostra::Color scaledColor(Ostra::Color const& c, float k)
{
    auto channel = [k](unsigned char v) { return static_cast<int>(static_cast<float>(v) * k); };
    return Ostra::Color(channel(c.R), channel(c.G), channel(c.B), channel(c.A));
}

float textureAspect(char const* file)
{
    Ostra::SharedPtr<Ostra::Texture> picture = texture(file);
    // A missing or empty picture counts as square, so callers can divide by the result without a
    // test of their own.
    if (!picture.get() || picture->getWidth() <= 0 || picture->getHeight() <= 0) {
        return 1.0f;
    }
    return static_cast<float>(picture->getWidth()) / static_cast<float>(picture->getHeight());
}

// Draws the caption of `button` at `scale` times its measure. The button keeps
// no scale of its own: its refit divides the room left by its paddings by the
// caption's measure, so paddings that leave exactly scale x the measure give
// that scale (capped at 1 by the refit).
void setCaptionScale(Ostra::Widget_PushButton* button, float scale)
{
    if (!button->getFont() || button->getText().empty()) {
        return;
    }
    Vector2 const measure = button->getFont()->measureString(button->getText(), 1.0f);
    Vector2 const size = button->getSize();
    // For a button 100 wide and a caption measuring 40, a scale of 0.5 asks for a padding of 80;
    // the 20 left over divided by 40 gives 0.5 back. A scale of 0 leaves no room and so hides the
    // caption.
    button->setTextPadding(size.X - scale * measure.X, size.Y - scale * measure.Y);
}

Ostra::PropertyList oneString(char const* key, std::string const& value)
{
    Ostra::PropertyList list;
    list.setValueForKey(key, Ostra::Property(value));
    return list;
}

void send(int id, Ostra::PropertyList const& properties = Ostra::PropertyList())
{
    Ostra::Message message(Nav::kCategory, id);
    message.mProperties = properties;
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

// Pops all and pushes `screen` (the main menu when the demo serves no such
// screen, so the stack is never left empty), without a transition.
void replaceStackAtOnce(unsigned screen)
{
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(Nav::servedOr(screen, SCREEN_MAIN_MENU), Ostra::PropertyList());
    Ostra::ScreenManager::commitScreenChanges();
}

template <typename T>
T* widgetAs(Ostra::WidgetManager* manager, int id)
{
    // Gives null both for an unknown id and for a widget of another type, so the callers test the
    // result before using it.
    return dynamic_cast<T*>(manager->getWidget(id));
}

void setVisible(Ostra::WidgetManager* manager, int id, bool visible)
{
    if (Ostra::Widget* widget = manager->getWidget(id)) {
        widget->setVisible(visible);
    }
}

}  // namespace

char const* const Screen_LevelSelect::mCalendarLevelIconTextures[3] = {
    "/Textures/calendar_01_0.png", "/Textures/calendar_02_0.png", "/Textures/calendar_03_0.png"};
char const* const Screen_LevelSelect::mCalendarLevelIconSprites[3] = {
    "/Sprites/calendar_01.sprite", "/Sprites/calendar_02.sprite", "/Sprites/calendar_03.sprite"};
char const* const Screen_LevelSelect::mTreasureLidSprite = "/Sprites/ChestLid.sprite";
char const* const Screen_LevelSelect::mTreasureBodySprite = "/Sprites/ChestBody.sprite";
char const* const Screen_LevelSelect::kFallbackDatePattern = "%d %B %Y";
char const* const Screen_LevelSelect::kHeroHandle = "@MudlinOfKessel";

Screen_LevelSelect::StorylineLook const& Screen_LevelSelect::lookOf(int storyline)
{
    // A storyline outside 0 to 3 gets the first look instead of reading past the table.
    return kLooks[storyline >= 0 && storyline < 4 ? storyline : 0];
}

char const* Screen_LevelSelect::starIcon(int storyline, int stars)
{
    static char const* const kGrumbo[4] = {
        "/Textures/Grumbo_Level_Icon_0_Bobbers.png", "/Textures/Grumbo_Level_Icon_1_Bobber.png",
        "/Textures/Grumbo_Level_Icon_2_Bobbers.png", "/Textures/Grumbo_Level_Icon_3_Bobbers.png"};
    static char const* const kQuorrel[4] = {"/Textures/QD_level_icon_0.png", "/Textures/QD_level_icon_1.png",
                                            "/Textures/level_icon_2.png", "/Textures/level_icon_3.png"};
    static char const* const kPlain[4] = {"/Textures/level_icon_0.png", "/Textures/level_icon_1.png",
                                          "/Textures/level_icon_2.png", "/Textures/level_icon_3.png"};
    // Null tells the callers to leave the button's present picture alone.
    if (stars < 0 || stars > 3) {
        return nullptr;
    }
    return storyline == 1 ? kGrumbo[stars] : storyline == 3 ? kQuorrel[stars] : kPlain[stars];
}

// -1 in mCurrentGift and the two bonus ids means "none yet"; the callbacks and the gift code test
// for it. mStartLevel and mStartUnlockAnimations are one-shot requests that update() clears when
// it takes them up.
Screen_LevelSelect::Screen_LevelSelect()
    : KSScreen(SCREEN_LEVEL_SELECT), Ostra::MessageReceiver(Nav::kCategory), mCharacter(nullptr),
      mLevelTextScale(1.0f), mWiggleTimer(0.0f), mWiggleWidgetId(0), mFacebookRequested(false),
      mTweetRequested(false), mShareActive(false), mShareState(0), mShareTimer(0.0f), mShareColor(0, 0, 0, 255),
      mMusicFadeTimer(0.0f), mTotalTime(0.0f), mUnlockDelay(0.0f), mCurrentGift(-1), mGiftScaleEnd(1.0f, 1.0f),
      mGiftScaleStart(1.0f, 1.0f), mChestFront(nullptr), mChestLid(nullptr), mRisingBonus(nullptr),
      mBonusRiseTime(0.0f), mBonusWidgetId(-1), mParticleLayer(1), mBonusFadeTimer(0.0f), mBonusFadeWidgetId(-1),
      mLevelTextColor(0, 0, 0, 255), mStartLevel(false), mStartUnlockAnimations(false), mGiftMadeThisLoad(false)
{
}

Screen_LevelSelect::~Screen_LevelSelect()
{
    delete mCharacter;
    // Gifts are still here if the screen goes away before the last one has unwrapped; otherwise
    // _updateGifts() has already deleted them and emptied the list. The widgets that mGiftButtons
    // and mRisingBonus point to are not deleted here, as they were looked up in the widget
    // manager.
    for (Ostra::Sprite* gift : mGiftSprites) {
        delete gift;
    }
    delete mChestFront;
    delete mChestLid;
    for (SeaweedStrand* strand : mStrandsBack) {
        delete strand;
    }
    for (SeaweedStrand* strand : mStrandsFront) {
        delete strand;
    }
}

// --- dates and texts ----------------------------------------------------------

std::string Screen_LevelSelect::checkedDatePattern(std::string const& pattern)
{
    // Translations are outside text: a conversion strftime does not define,
    // or one that needs more than the broken-down date, must not reach it.
    static char const kAllowed[] = "aAbBdeHIjmMpSyY%";
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            continue;
        }
        // strchr also finds the terminating zero of kAllowed, so a zero character after the
        // percent sign needs its own test. A pattern ending in a lone percent sign, such as
        // "100%", is turned down by the first condition.
        if (i + 1 >= pattern.size() || pattern[i + 1] == '\0' || !std::strchr(kAllowed, pattern[i + 1])) {
            return kFallbackDatePattern;
        }
        // Steps over the conversion letter, so that in "%%d" the second percent sign is not taken
        // as the start of a new conversion.
        ++i;
    }
    return pattern.empty() ? kFallbackDatePattern : pattern;
}

std::string Screen_LevelSelect::dateAlertText(std::string const& pattern, long long startDate)
{
    std::string text = Tarrow::CalendarLevels::alertText(checkedDatePattern(pattern), startDate);
    // A pattern can pass the check and still produce nothing; the fallback pattern then supplies
    // the date.
    return text.empty() ? Tarrow::CalendarLevels::alertText(kFallbackDatePattern, startDate) : text;
}

std::string Screen_LevelSelect::shareText(std::string const& title, bool tweet)
{
    std::string format = Ostra::TextManager::getString("TRI_BOBBER_PACK_SHARE");
    if (tweet) {
        // The handle and the tag are added before formatting, so the whole line goes through
        // formatString(), which fills in the title under the key "s".
        format = std::string(kHeroHandle) + " " + format + " #kesselhunt";
    }
    return Ostra::StringHelper::formatString(format, oneString("s", title));
}

// --- entry --------------------------------------------------------------------

void Screen_LevelSelect::loadPropertyList(Ostra::PropertyList const& properties)
{
    KSScreen::loadPropertyList(properties);
    // The folder path comes back from _pickBrowserEntry(), which writes "FolderSize" and
    // "Folder0", "Folder1" and so on when it pushes this screen again. Without "FolderSize" the
    // browser starts at the top folder.
    int const folders = properties.intForKey("FolderSize", 0);
    for (int i = 0; i < folders; ++i) {
        mFolderPath.push_back(properties.stringForKey("Folder" + std::to_string(i)));
    }
    if (properties.keyExists("MoveToPack")) {
        GameSettings::moveToPack(properties.intForKey("MoveToPack", -1));
    }
}

void Screen_LevelSelect::enter()
{
    Nav::reportScreenEnter("Screen_LevelSelect");
    std::string const& pack = GameSettings::currentLevelPackName;
    Ostra::DatabaseIterator locked(kKey, "SELECT ID FROM LevelPackInfo WHERE Unlocked = 0 AND PackName = ?", {pack});
    if (locked.next()) {
        // A locked pack is no place to be.
        GameSettings::currentLevelPackIndex = -1;
        GameSettings::currentLevelPackName.clear();
        replaceStackAtOnce(kWorldSelect);
    }
    Vector2 const size = screenSize();
    StorylineLook const& look = lookOf(storyline());
    if (look.character) {
        mCharacter = new Ostra::SkeletonActor();
        mCharacter->loadSkeletonWithAnimationDescriptions(look.character, look.skeleton, look.animations);
        // Scales the figure by the screen's width against the design width: twice as wide a screen
        // draws it twice as large, in both directions.
        float const scale = size.X / Ostra::ScreenCoord::sDesignRes.X;
        Vector2 const place = storyline() == 1 ? Vector2(0.3f * size.X, 0.94f * size.Y)
                                               : Vector2(0.5f * size.X, 0.775f * size.Y);
        mCharacter->init(place, "", Vector2(scale, scale), true);
        mCharacter->playAnimationFromGroup("Idle", Ostra::SkeletonActor::SOUND_ALL, Ostra::APM_LOOP, 2, true);
    }

    mTotalTime = 0.0f;
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // Storylines 3 and 1 have a music group of their own; -1 marks the others.
    int const own = storyline() == 3 ? 8 : storyline() == 1 ? 5 : -1;
    if (own >= 0 && sound->getLiveTracksInGroup(own) > 0) {
        sound->playMusicFromGroup(own, false);
    } else if (own >= 0 || !sound->isMusicPlaying()) {
        // Reached when a storyline's own group has no live tracks, or when a storyline without a
        // group finds silence. Music that is already playing is left alone in the second case.
        // Group 1 is preferred and group 0 is used when 1 has no live tracks.
        sound->playMusicFromGroup(sound->getLiveTracksInGroup(1) > 0 ? 1 : 0, false);
    }

    mParticles.reset(new Ostra::ParticleSet(kParticleCount));
    // Order matters: the bubbles take texture indices 0 and 1 and the gift sparks 2 to 5, and the
    // code that adds particles picks its random indices from these ranges.
    for (char const* bubble : look.bubbles) {
        mParticleTextures.push_back(texture(bubble));
    }
    for (char const* spark : kGiftParticles) {
        mParticleTextures.push_back(texture(spark));
    }
    // The curve pointers are tested wherever they are used, so a curve that is not there means no
    // wiggle, or a straight growth for the gifts, rather than a crash.
    Ostra::CurveManager::getManager()->getCurve(&mBounceCurve, kBounceCurve, Ostra::SharedPtr<Ostra::Callback>());
    Ostra::CurveManager::getManager()->getCurve(&mGrowCurve, kGrowCurve, Ostra::SharedPtr<Ostra::Callback>());
    // Comes last because building the grid can already add chest sparkles, which need the particle
    // set made above.
    _buildUI();
}

void Screen_LevelSelect::_buildUI() { _finishedLoadingWidgets(loadKesselLayout(lookOf(storyline()).layout)); }

void Screen_LevelSelect::_finishedLoadingWidgets(bool loaded)
{
    if (!loaded) {
        return;
    }
    std::string const& pack = GameSettings::currentLevelPackName;
    // The template is copied and the chest made before the level list is read: _loadLevelList()
    // changes single buttons, which a later copy would overwrite, and it may start the chest
    // animations straight away.
    _copyTemplateButton();
    if (storyline() == 2) {
        _makeChest();
    }
    _loadLevelList();
    if (GameSettings::currentLevelPackIndex != -1) {
        Ostra::DatabaseIterator tile(kKey, "SELECT TileTexture, LightingColor FROM LevelPackInfo WHERE PackName = ?",
                                     {pack});
        // A pack without a tile of its own keeps the layout's pictures.
        if (tile.next() && storyline() != 2 && !tile.getStringAtIndex(0).empty()) {
            std::string const name = "/Textures/" + tile.getStringAtIndex(0);
            if (auto* background = widgetAs<Ostra::Widget_Label>(mWidgetManager, kBackground)) {
                background->setBGTexture(texture(name + ".jpg"));
            }
            auto* lighting = widgetAs<Ostra::Widget_Label>(mWidgetManager, kLighting);
            if (storyline() == 0 && lighting) {
                lighting->setBGTexture(texture(name + "_lighting.png"));
            }
        }
        Ostra::DatabaseIterator stars(kKey, "SELECT CAST(TOTAL(Stars) AS INTEGER), COUNT(*) FROM LevelInfo "
                                            "WHERE PackName = ?", {pack});
        int const sum = stars.next() ? stars.getIntAtIndex(0) : 0;
        int const rows = stars.getIntAtIndex(1);
        bool const quorrelPack = Ostra::StringHelper::stringContains(pack, "_QUORREL");
        // Sharing is offered for a completed pack: three stars a level, or one a level when the
        // name contains "_QUORREL". With 10 levels that is 30 stars or 10. The two questions are
        // answered through messageRx(), which then shows or hides the buttons.
        if (sum >= 3 * rows || (quorrelPack && sum >= rows)) {
            Nav::broadcast(kAskTwitter);
            Nav::broadcast(kAskFacebook);
        } else {
            setVisible(mWidgetManager, kTweetButton, false);
            setVisible(mWidgetManager, kFacebookButton, false);
        }
    }
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Level pack %s, %i\n", pack.c_str(),
                          GameSettings::currentLevelPackIndex);
    if (pack.empty()) {
        for (int id = kFirstLevelButton; id <= kLastLevelButton; ++id) {
            setVisible(mWidgetManager, id, false);
        }
    }
    _fillHeader();
    if (auto* back = widgetAs<Ostra::Widget_Label>(mWidgetManager, kSwayBack)) {
        back->setTileAnimation(Vector2(0.001f, 0.0f));
    }
    if (auto* front = widgetAs<Ostra::Widget_Label>(mWidgetManager, kSwayFront)) {
        front->setTileAnimation(Vector2(0.0005f, 0.0f));
    }
    if (auto* toggle = widgetAs<Ostra::Widget_PushButton>(mWidgetManager, kBrowserToggle)) {
        toggle->setText("TEXT");
        toggle->_resizeFont();
    }
    if (auto* tweet = widgetAs<Ostra::Widget_PushButton>(mWidgetManager, kTweetButton)) {
        // Kept as the full-strength text colour, from which _updateShare() computes its fades.
        mShareColor = tweet->getTextColor();
    }
    if (storyline() == 2) {
        for (int k = 1; k <= 3; ++k) {
            if (auto* gift = widgetAs<Ostra::Widget_Label>(mWidgetManager, kFirstGiftPicture + k - 1)) {
                gift->setBGTexture(texture("/Textures/ZKF_LL_GIFT_" + std::to_string(k) + "_" + pack + ".png"));
            }
        }
        _makeStrands();
    }
}

void Screen_LevelSelect::_copyTemplateButton()
{
    Ostra::Widget_PushButton* model = _button(0);
    if (!model) {
        return;
    }
    mLevelButtonSize = worldSize(model);
    // A one-digit caption is fitted just to learn the scale it gets. The scale is kept as the size
    // to which unwrapped captions grow, and the text is cleared again so that a locked first level
    // shows no number.
    model->setText("1");
    model->_resizeFont();
    mLevelTextScale = model->getTextScale();
    model->setText("");
    mLevelTextColor = model->getTextColor();
    // Starts at 1 because button 0 is the model itself. The layout therefore needs full settings
    // for the first button alone; ids it lacks are skipped.
    for (int index = 1; index < kMaxLevels; ++index) {
        Ostra::Widget_PushButton* button = _button(index);
        if (!button) {
            continue;
        }
        button->setBaseSize(model->getBaseSize());
        button->setLayer(model->getLayer());
        button->setNormalTexture(model->getNormalTexture());
        button->setTextColor(model->getTextColor());
        button->setTextOffset(model->getTextOffset());
        button->setTextHilightOffset(model->getTextHilightOffset());
        button->setTextPadding(model->getTextPaddingH(), model->getTextPaddingV());
        button->setReactOnDown(model->getReactOnDown());
        // The font is set before _resizeFont(), which fits the caption using the font and paddings
        // in force at that moment.
        button->setFont("outlined");
        button->_resizeFont();
    }
}

void Screen_LevelSelect::_makeChest()
{
    Ostra::Widget* front = mWidgetManager->getWidget(kChestFrontPlace);
    Ostra::Widget* lid = mWidgetManager->getWidget(kChestLidPlace);
    if (!front || !lid) {
        return;
    }
    // _treasureSpriteAnimationEventCallback() compares this name, so both places have to change
    // together.
    mChestLid = new Ostra::Sprite("treasureLid", lid->getWorldPosition(), 0.0f, Vector2(1.0f, 1.0f), 0);
    mChestLid->loadFromXML(mTreasureLidSprite, Ostra::SharedPtr<Ostra::Callback>());
    mChestFront = new Ostra::Sprite("treasureFront", front->getWorldPosition(), 0.0f, Vector2(1.0f, 1.0f), 0);
    mChestFront->loadFromXML(mTreasureBodySprite, Ostra::SharedPtr<Ostra::Callback>());
    mChestLid->animationEventCallback =
        Ostra::makeCallback(this, &Screen_LevelSelect::_treasureSpriteAnimationEventCallback);
    Ostra::SharedPtr<Ostra::SpriteAnimation> lidOpen = mChestLid->getAnimation("Open");
    // Without an "Open" animation there is no marker, and the bonus button would not be raised by
    // the lid.
    if (lidOpen.get()) {
        lidOpen->addMarkerEvent(kLidMarkerTime, 0);
    }
    mChestLid->setLayer(lid->getLayer());
    mChestFront->setLayer(front->getLayer());
    Ostra::SharedPtr<Ostra::SpriteAnimation> open = mChestFront->getAnimation("Open");
    float const frameWidth = open.get() ? open->getFrameSize().X : 0.0f;
    if (frameWidth > 0.0f) {
        // Both parts take one scale, worked out from the body's width, so that lid and body keep
        // fitting together. A 160-wide frame in a 200-wide place gives 1.25. Without a usable
        // frame width both stay at scale 1.
        float const s = worldSize(front).X / frameWidth;
        mChestLid->setLocalScale(Vector2(s, s));
        mChestFront->setLocalScale(Vector2(s, s));
    }
}

Ostra::Widget_PushButton* Screen_LevelSelect::_button(int index)
{
    return widgetAs<Ostra::Widget_PushButton>(mWidgetManager, kFirstLevelButton + index);
}

// --- the grid -----------------------------------------------------------------

void Screen_LevelSelect::_loadLevelList()
{
    GameSettings::mLevelList.clear();
    mLevels.clear();
    std::string const& pack = GameSettings::currentLevelPackName;
    // An empty pack name switches the screen to the level browser. The folder listing is asked for
    // here, and _listFolder() builds the entries when the answer comes.
    if (pack.empty()) {
        _askFolderListing();
        return;
    }
    setVisible(mWidgetManager, kIconList, false);
    long long const now = Tarrow::CalendarLevels::now();
    // The sort order has to match the query in _openCalendarLevelsEarly(), which finds a level's
    // button by counting rows in the same way.
    Ostra::DatabaseIterator rows(kKey,
                                 "SELECT Name, Filename, Stars, Unlocked, CollectibleFound, Type, "
                                 "CAST(strftime('%s', StartDate) AS INTEGER), CAST(strftime('%s', EndDate) AS INTEGER), "
                                 "Available, IsBonus FROM LevelInfo WHERE PackName = ? ORDER BY ID ASC, IsBonus ASC",
                                 {pack});
    bool calendarOpened = false;
    int index = 0;
    // The row limit is tested before next(), so rows beyond the number of buttons are not read.
    for (; index < kMaxLevels && rows.next(); ++index) {
        LevelEntry level;
        level.name = rows.getStringAtIndex(0);
        level.file = rows.getStringAtIndex(1);
        level.stars = rows.getIntAtIndex(2);
        level.unlocked = rows.getBoolAtIndex(3);
        std::string const found = rows.getStringAtIndex(4);
        // An empty field means no collectible was found. It becomes -1, because 0 would be taken
        // for an id.
        int const collectible = found.empty() ? -1 : std::atoi(found.c_str());
        level.calendar = rows.getIntAtIndex(5) == kTypeCalendar;
        level.startDate = rows.getIntAtIndex(6);
        long long const endDate = rows.getIntAtIndex(7);
        level.isBonus = rows.getBoolAtIndex(9);
        // Names, files, unlocked flags and entries each get one element per row, so one index
        // serves them and the button. handleEvent() relies on this when it checks a tap against
        // mLevelUnlocked alone.
        mLevelNames.push_back(level.name);
        mLevelFiles.push_back(level.file);
        Ostra::Widget_PushButton* button = _button(index);

        bool openedEarlier = false;
        if (level.isBonus && button) {
            mBonusWidgetId = kFirstLevelButton + index;
            if (Ostra::Widget* place = mWidgetManager->getWidget(kBonusPlace)) {
                button->setLocalPosition(place->getLocalPosition());
                button->setLayer(place->getLayer());
            }
            if (Ostra::Widget* start = mWidgetManager->getWidget(kBonusStart)) {
                mBonusStartPos = start->getLocalPosition();
            }
            if (Ostra::Widget* end = mWidgetManager->getWidget(kBonusEnd)) {
                mBonusEndPos = end->getLocalPosition();
            }
            // Remembers the state from before this visit, to tell a chest opened earlier, which is
            // shown open at once, from one that opens now with animation and sound.
            openedEarlier = level.unlocked;
            if (!level.unlocked) {
                Ostra::DatabaseIterator stars(kKey, "SELECT COUNT(*), CAST(TOTAL(Stars) AS INTEGER) FROM LevelInfo "
                                                    "WHERE PackName = ? AND IsBonus = 0", {pack});
                // Nine ordinary levels need 27 stars. The bonus level itself is left out of both
                // the count and the sum.
                if (stars.next() && 3 * stars.getIntAtIndex(0) == stars.getIntAtIndex(1)) {
                    // Every ordinary level holds three stars: the bonus level opens for good.
                    Ostra::DatabaseManager::queryDatabase(
                        kKey, "UPDATE LevelInfo SET Unlocked = 1 WHERE Name = ? AND PackName = ?", {level.name, pack});
                    level.unlocked = true;
                    level.opened = true;
                }
                // Runs whenever the bonus level was locked on arrival, including when it has just
                // been opened, so that update() fades the button in over one second.
                mBonusFadeTimer = 1.0f;
                mBonusFadeWidgetId = kFirstLevelButton + index;
            }
            if (storyline() == 2) {
                // It waits in the chest: shown when the lid has risen, or at
                // once when the chest was opened on an earlier visit.
                button->setVisible(false);
                if (level.opened && mChestFront && mChestLid) {
                    mChestFront->playAnimation("Open");
                    mChestLid->playAnimation("Open");
                    _chestSparkles();
                    Nav::playSound(kChestSound);
                } else if (openedEarlier && mChestFront && mChestLid) {
                    mChestFront->playAnimation("Opened");
                    mChestLid->playAnimation("Opened");
                    button->setLocalPosition(mBonusEndPos);
                    button->setVisible(true);
                }
            } else {
                // A locked bonus level is not shown at all.
                button->setVisible(level.unlocked);
            }
        }
        if (level.calendar) {
            using namespace Tarrow::CalendarLevels;
            Outcome const outcome = classify(level.unlocked, level.startDate, endDate, now);
            // The unlocking is written to the database at once, so the next visit finds the level
            // unlocked and does not unwrap it again.
            if (outcome == kOpening) {
                Ostra::DatabaseManager::queryDatabase(
                    kKey, "UPDATE LevelInfo SET Unlocked = 1 WHERE Name = ? AND PackName = ?", {level.name, pack});
                level.opened = true;
                calendarOpened = true;
            }
            level.unlocked = showsUnlocked(outcome);
            // An end date of 0 stands for no end. A level whose whole period passed between two
            // visits still gets its gift, while the flag set here keeps it from being played.
            if (outcome == kOpening && endDate != 0 && now >= endDate) {
                // Opened only now, and already past its end: it unwraps, and shows locked.
                level.unlocked = false;
            }
        }
        mLevelUnlocked.push_back(level.unlocked);
        mLevels.push_back(level);
        _showLevel(index, level, collectible);
    }
    // Buttons without a row are hidden. In a pack of 12 levels, index 12 is the first of them.
    for (int hidden = index; hidden < kMaxLevels; ++hidden) {
        setVisible(mWidgetManager, kFirstLevelButton + hidden, false);
    }
    // One sound for the whole visit, however many calendar levels opened.
    if (calendarOpened) {
        Nav::playSound(kCalendarOpenedSound);
    }
}

void Screen_LevelSelect::_showLevel(int index, LevelEntry const& level, int collectible)
{
    Ostra::Widget_PushButton* button = _button(index);
    if (!button) {
        return;
    }
    if (!level.unlocked) {
        if (level.calendar) {
            // The three calendar pictures take turns by button index, and _makeGift() picks its
            // sprite with the same remainder, so a gift matches the picture it replaces.
            char const* calendar = mCalendarLevelIconTextures[index % 3];
            button->setNormalTexture(texture(calendar));
            float const sx = button->getLocalScale().X;
            // Keeps the width and stretches the height to the picture's proportions, for a button
            // with a square base. A picture of 100 by 125 has an aspect of 0.8, so the height is
            // scaled by 1.25 against the width.
            button->setLocalScale(Vector2(sx, sx / textureAspect(calendar)));
        }
        // The case of a level opened and expired in the same load: it unwraps like the others but
        // gets neither number nor star icon.
        if (level.opened && level.calendar) {
            _unwrapAsGift(index, button);
        }
        return;
    }
    int const language = static_cast<int>(Ostra::TextManager::mCurrentLanguage);
    if (language == Ostra::LANGUAGE_CHINESE_SIMPLIFIED || language == Ostra::LANGUAGE_CHINESE_TRADITIONAL) {
        // The Chinese faces sit high on their line: less room below the number.
        button->setTextPadding(button->getTextPaddingH(), 0.65f * worldSize(button).Y);
    }
    button->setText(std::to_string(index + 1));
    // Has to follow both the padding and the text, since the fit depends on the two of them.
    button->_resizeFont();
    if (char const* icon = starIcon(storyline(), level.stars)) {
        button->setNormalTexture(texture(icon));
    }
    if (collectible != -1) {
        _addCollectible(index, button, collectible);
    }
    if (level.opened && level.calendar) {
        _unwrapAsGift(index, button);
    }
}

void Screen_LevelSelect::_unwrapAsGift(int index, Ostra::Widget_PushButton* button)
{
    // Must come before the button is shrunk, because the gift takes its scale from the button's
    // present size. The first gift of a load sets the shared scales and later gifts reuse them.
    _makeGift(index, button, !mGiftMadeThisLoad, false);
    mGiftMadeThisLoad = true;
    // Hidden until its gift has unwrapped (after the screen has faded in).
    button->setBaseSize(Vector2(0.0f, 0.0f));
    setCaptionScale(button, 0.0f);
}

Ostra::Sprite* Screen_LevelSelect::_makeGift(int index, Ostra::Widget_PushButton* button, bool setScales,
                                             bool early)
{
    auto* gift = new Ostra::Sprite("gift" + std::to_string(index), button->getWorldPosition(), 0.0f,
                                   Vector2(1.0f, 1.0f), 0);
    gift->loadFromXML(mCalendarLevelIconSprites[index % 3], Ostra::SharedPtr<Ostra::Callback>());
    // Drops the stretch a calendar picture may have put on the button, so the measuring below
    // starts from its plain size and the picture's aspect is applied once, through the division.
    button->setLocalScale(Vector2(1.0f, 1.0f));
    Vector2 const size = gift->getCurrentSize();
    if (setScales && size.X > 0.0f && size.Y > 0.0f) {
        Vector2 const target = worldSize(button);
        float const aspect = early ? 1.0f : textureAspect(mCalendarLevelIconTextures[index % 3]);
        // Fits the sprite to the button. With a 100-wide button and a 50-wide sprite the starting
        // scale is 2 across, and the gift swells to 4 while it fades. A sprite without a size
        // keeps the scales already held.
        mGiftScaleStart = Vector2(target.X / size.X, (target.Y / size.Y) / aspect);
        mGiftScaleEnd = mGiftScaleStart * 2.0f;
    }
    gift->setLocalScale(mGiftScaleStart);
    // One layer above its button, so that the gift covers it.
    gift->setLayer(button->getLayer() + 1);
    gift->animationEventCallback = Ostra::makeCallback(this, &Screen_LevelSelect::_spriteAnimationEventCallback);
    // Sprite, timer and done flag are added together, because the three lists share one index. The
    // sprite belongs to this screen from here on.
    mGiftSprites.push_back(gift);
    mGiftTimers.push_back(0.0f);
    mGiftDone.push_back(false);
    mGiftButtons[gift] = button;
    return gift;
}

void Screen_LevelSelect::_addCollectible(int index, Ostra::Widget* button, int collectible)
{
    Ostra::Widget* place = mWidgetManager->getWidget(kCollectibleTemplate);
    // Storyline 1 collects food, which has its own table; the others look the id up in
    // CollectibleInfo.
    char const* query = storyline() == 1 ? "SELECT Basename FROM FoodInfo WHERE ID = ?"
                                         : "SELECT Basename FROM CollectibleInfo WHERE ID = ?";
    Ostra::DatabaseIterator row(kKey, query, {collectible});
    if (!place || !row.next()) {
        return;
    }
    // The template's local position serves as an offset from the button, so one template places
    // the icons of the whole grid.
    Vector2 const position = button->getLocalPosition() + place->getLocalPosition();
    Vector2 const size = worldSize(place);
    auto* icon = new Ostra::Widget_Label(kFirstCollectible + index, position, size,
                                         texture("/Textures/" + row.getStringAtIndex(0) + ".png"));
    icon->setLayer(place->getLayer());
    // World angles are in radians and setRotation() is given degrees, hence the factor.
    icon->setRotation(place->getWorldAngle() * kDegrees);
    mWidgetManager->addWidget(icon, 0);
    auto* burst = new Ostra::Widget_Label(kFirstStarburst + index, position, size * 1.5f, texture(kStarburst));
    // draw() blends layer 1 by multiplying with what lies below, so the starburst works as a light
    // on the background behind the icon.
    burst->setLayer(1);
    mWidgetManager->addWidget(burst, 0);
    mStarburstIds.push_back(kFirstStarburst + index);
}

void Screen_LevelSelect::_chestSparkles()
{
    Ostra::Widget* place = mWidgetManager->getWidget(kChestFrontPlace);
    if (!place || !mChestFront) {
        return;
    }
    Vector2 const box = worldSize(place);
    float const side = screenSize().X;
    for (int i = 0; i < kChestSparkles; ++i) {
        // The spread runs from half the width left to half the height right.
        Vector2 const position = mChestFront->getWorldPosition() + Vector2(between(-box.X / 2.0f, box.Y / 2.0f), 0.0f);
        // The previous position lies slightly below the present one, and y grows downwards here,
        // so the sparkles set off upwards.
        Vector2 const previous = position + Vector2(box.X * between(-0.006f, 0.006f), box.Y * between(0.0075f, 0.015f));
        float const angle = static_cast<float>(std::rand() % 60 - 30);
        float const size = side * between(0.025f, 0.05f);
        float const lifetime = between(1.5f, 3.0f) * (onTablet() ? 2.0f : 1.0f);
        int slot = -1;
        if (mParticles->addParticle(1.0f, position, previous, angle, Vector2(size, size), Vector2(), Vector2(),
                                    lifetime, 0.0f, std::rand() % 2, slot)) {
            // Clearing the flag keeps the sparkle out of the fall that update() applies. The slot
            // is valid just when addParticle() succeeds; otherwise it may still be -1.
            mParticles->mParticles[static_cast<size_t>(slot)].mFlag = false;
        }
    }
}

void Screen_LevelSelect::_fillHeader()
{
    std::string const& pack = GameSettings::currentLevelPackName;
    int collected = 0;
    int possible = 0;
    if (!pack.empty()) {
        Ostra::DatabaseIterator stars(kKey, "SELECT CAST(TOTAL(Stars) AS INTEGER) FROM LevelInfo WHERE PackName = ?",
                                      {pack});
        collected = stars.next() ? stars.getIntAtIndex(0) : 0;
        Ostra::DatabaseIterator counted(
            kKey, "SELECT COUNT(PackName) FROM LevelInfo WHERE PackName = ? AND IgnoreInStarCount = 0", {pack});
        // Three stars a level, one in storyline 3: 12 counted levels give 36 or 12. Levels marked
        // IgnoreInStarCount do not raise this number.
        possible = (counted.next() ? counted.getIntAtIndex(0) : 0) * (storyline() == 3 ? 1 : 3);
    }
    if (auto* counter = widgetAs<Ostra::Widget_Label>(mWidgetManager, kStarCounter)) {
        counter->setText(std::to_string(collected) + "/" + std::to_string(possible));
    }
    // The pack name serves as the text key unless the database names a display key for it.
    std::string key = pack;
    Ostra::DatabaseIterator display(kKey, "SELECT DisplayPackName FROM LevelPackInfo WHERE PackName = ?", {pack});
    if (display.next() && !display.getStringAtIndex(0).empty()) {
        key = display.getStringAtIndex(0);
    }
    if (auto* title = widgetAs<Ostra::Widget_Label>(mWidgetManager, kTitle)) {
        title->setText(Ostra::TextManager::getString(key));
    }
}

void Screen_LevelSelect::_makeStrands()
{
    auto make = [this](int first, std::vector<SeaweedStrand*>& into) {
        // Each set has room for ten anchors with consecutive ids; ids the layout lacks are
        // skipped. The anchor label supplies place, size and texture, and the strand is drawn by
        // its own code.
        for (int id = first; id < first + 10; ++id) {
            auto* anchor = widgetAs<Ostra::Widget_Label>(mWidgetManager, id);
            if (!anchor) {
                continue;
            }
            auto* strand = new SeaweedStrand();
            Vector2 const scale = anchor->getLocalScale();
            strand->init(scale.X * anchor->getBaseSize().X, scale.Y * anchor->getBaseSize().Y, 5,
                         anchor->getWorldPosition(), 4.0f, static_cast<float>(std::rand() % 10001) * 0.0001308997f);
            strand->setTexture(anchor->getBGTexture());
            into.push_back(strand);
        }
    };
    make(kFirstStrandBack, mStrandsBack);
    make(kFirstStrandFront, mStrandsFront);
}

// --- per frame ----------------------------------------------------------------

void Screen_LevelSelect::update(float dt, bool)
{
    mTotalTime += dt;
    if (mCharacter) {
        mCharacter->update(dt);
    }
    for (SeaweedStrand* strand : mStrandsBack) {
        strand->update(dt);
    }
    for (SeaweedStrand* strand : mStrandsFront) {
        strand->update(dt);
    }
    // A tap just records the level; the start happens here, one time, because the flag is cleared
    // first. An index outside the list starts nothing.
    if (mStartLevel) {
        mStartLevel = false;
        bool const browsing = GameSettings::currentLevelPackName.empty();
        std::vector<std::string> const& files = browsing ? GameSettings::mLevelList : mLevelFiles;
        int const index = GameSettings::currentLevelIndex;
        if (index >= 0 && static_cast<size_t>(index) < files.size()) {
            // The browser lists picture files, as the play screen wants them;
            // a level is looked up by its name without the extension.
            std::string const& file = files[static_cast<size_t>(index)];
            GameSettings::goPlayLevel(browsing ? Ostra::StringHelper::removeExtension(file) : file, -1,
                                      {storyline()});
            // The fade covers half the transition's length, so the music is silent by the middle
            // of the change of screens.
            mMusicFadeTimer = KesselConstants::DEFAULT_TRANSITION_FADE_LENGTH / 2.0f;
        }
    }
    for (int id : mStarburstIds) {
        if (Ostra::Widget* burst = mWidgetManager->getWidget(id)) {
            // A fixed third of a degree per call, whatever dt is. The angle is read back in
            // radians and turned into degrees first.
            burst->setRotation(burst->getWorldAngle() * kDegrees + 0.333f);
        }
    }
    if (mWiggleTimer > 0.0f) {
        mWiggleTimer = std::max(0.0f, mWiggleTimer - dt);
        Ostra::Widget* button = mWidgetManager->getWidget(mWiggleWidgetId);
        if (button && mBounceCurve.get()) {
            // The timer runs from 0.5 down to 0, which maps to 0 up to 1 on the curve. At 0.25 s
            // left the curve is read at 0.5.
            float const c = mBounceCurve->evaluate(1.0f - 2.0f * mWiggleTimer);
            Vector2 const& size = mLevelButtonSize;
            // Width and height change in opposite directions: c = 1.2 makes the button 5 per cent
            // wider and 5 per cent lower, and c = 1 gives the normal size.
            button->setBaseSize(Vector2(size.X + 0.25f * (c - 1.0f) * size.X, size.Y - 0.25f * (c - 1.0f) * size.Y));
        }
    }
    if (mUnlockDelay > 0.0f) {
        mUnlockDelay -= dt;
        if (mUnlockDelay < 0.0f) {
            mStartUnlockAnimations = true;
        }
    }
    if (mStartUnlockAnimations) {
        if (!mGiftSprites.empty()) {
            mCurrentGift = 0;
            // Starts the first gift; the others follow one by one from
            // _spriteAnimationEventCallback().
            _playUnlockAnimationForSprite(0);
        }
        mStartUnlockAnimations = false;
    }
    _updateGifts(dt);
    if (mRisingBonus) {
        float const u = mBonusRiseTime + dt;
        mBonusRiseTime = std::min(1.0f, u);
        // A cosine ease over one second, slow at both ends: a quarter of the way through the time
        // it has covered about 0.15 of the distance, halfway exactly 0.5.
        float const e = 0.5f - 0.5f * std::cos(kPi * mBonusRiseTime);
        mRisingBonus->setLocalPosition(mBonusStartPos + (mBonusEndPos - mBonusStartPos) * e);
        // Tested after the position is set with the clamped time, so the button comes to rest
        // exactly on its end point before the pointer is let go.
        if (u >= 1.0f) {
            mRisingBonus = nullptr;
        }
    }
    _updateShare(dt);
    if (dt > 0.0f) {
        mParticles->updateParticles(dt);
    }
    for (int i = 0; i <= mParticles->getLastIndexToVisit(); ++i) {
        Ostra::Particle& particle = mParticles->mParticles[static_cast<size_t>(i)];
        if (particle.mAlive && particle.mFlag) {
            // The force is proportional to the mass, so heavy and light particles fall alike. It
            // is added after updateParticles() and so takes effect in the next step.
            particle.mForce.Y += kFallAcceleration * particle.mMass;
        }
    }
    if (storyline() != 3 && std::rand() % kBubbleChance == 0) {
        _addBubble();
    }
    if (auto* back = widgetAs<Ostra::Widget_Label>(mWidgetManager, kSwayBack)) {
        // The tile speed follows a slow sine of the total time. The front layer moves at half the
        // strength and two seconds behind, so the two do not sway as one.
        back->setTileAnimation(Vector2(0.002f * std::sin(mTotalTime / 3.0f), 0.0f));
        if (auto* front = widgetAs<Ostra::Widget_Label>(mWidgetManager, kSwayFront)) {
            front->setTileAnimation(Vector2(0.001f * std::sin((mTotalTime - 2.0f) / 3.0f), 0.0f));
        }
    }
    if (mMusicFadeTimer > 0.0f) {
        mMusicFadeTimer = std::max(0.0f, mMusicFadeTimer - dt);
        if (GameSettings::musicOn) {
            // The volume runs from 1 to 0 with the timer. With music switched off the timer still
            // runs down, but the volume is left alone.
            Ostra::SoundManager::getInstancePtr()->setMusicVolume(
                mMusicFadeTimer / (KesselConstants::DEFAULT_TRANSITION_FADE_LENGTH / 2.0f));
        }
    }
    if (mBonusFadeTimer > 0.0f) {
        float const t = mBonusFadeTimer - dt;
        mBonusFadeTimer = t;
        // One second from invisible to full: with 0.25 s left the value is 255 - 63 = 192. At or
        // below 0 it is set to exactly 255.
        int const v = t <= 0.0f ? 255 : 255 - static_cast<int>(255.0f * std::min(1.0f, t));
        if (auto* bonus = widgetAs<Ostra::Widget_PushButton>(mWidgetManager, mBonusFadeWidgetId)) {
            bonus->setColor(faded(v));
            bonus->setTextColor(scaledColor(mLevelTextColor, 1.0f - std::min(1.0f, std::max(0.0f, t))));
        }
    }
    if (mChestFront) {
        mChestFront->update(dt);
    }
    if (mChestLid) {
        mChestLid->update(dt);
    }
    mWidgetManager->update(dt);
}

void Screen_LevelSelect::_updateGifts(float dt)
{
    bool lastGrown = false;
    for (size_t k = 0; k < mGiftSprites.size(); ++k) {
        Ostra::Sprite* gift = mGiftSprites[k];
        gift->update(dt);
        // A gift stays in this state until its sprite animation has finished; just then does its
        // button begin to grow.
        if (!mGiftDone[k]) {
            continue;
        }
        mGiftTimers[k] += dt;
        float const t = mGiftTimers[k];
        auto* button = dynamic_cast<Ostra::Widget_PushButton*>(mGiftButtons[gift]);
        if (t < 1.0f) {
            gift->setLocalScale(mGiftScaleStart + (mGiftScaleEnd - mGiftScaleStart) * t);
            gift->colour = faded(255 - static_cast<int>(255.0f * t));
            // The button grows faster than the gift fades, reaching the curve's end after two
            // thirds of a second. At t = 0.5 the curve is read at 0.75, while the gift stands at
            // 1.5 times its starting scale with colour 128.
            float const g = mGrowCurve.get() ? mGrowCurve->evaluate(1.5f * t) : std::min(1.0f, 1.5f * t);
            if (button) {
                button->setBaseSize(mLevelButtonSize * g);
                setCaptionScale(button, g * mLevelTextScale);
            }
            continue;
        }
        if (button) {
            // Fully grown: the caption fits itself again.
            button->setBaseSize(mLevelButtonSize);
            setCaptionScale(button, mLevelTextScale);
        }
        if (k + 1 < mGiftSprites.size()) {
            // Clears the flag so that a finished gift no longer touches its button while later
            // ones unwrap. The last gift is instead the signal to tidy up.
            mGiftDone[k] = false;
        } else {
            lastGrown = true;
        }
    }
    // Deleting waits until the loop is over, because the loop still walks these lists. Gifts
    // unwrap in order, so when the last is grown the earlier ones are finished too. The four
    // containers are emptied together to keep them in step.
    if (lastGrown) {
        for (Ostra::Sprite* gift : mGiftSprites) {
            delete gift;
        }
        mGiftSprites.clear();
        mGiftTimers.clear();
        mGiftDone.clear();
        mGiftButtons.clear();
    }
}

void Screen_LevelSelect::_playUnlockAnimationForSprite(int k)
{
    if (k < 0 || static_cast<size_t>(k) >= mGiftSprites.size()) {
        return;
    }
    Ostra::Sprite* gift = mGiftSprites[static_cast<size_t>(k)];
    Ostra::SharedPtr<Ostra::SpriteAnimation> current = gift->getCurrentAnimation();
    if (current.get()) {
        gift->playAnimation(current->getName(), 0.0f);
    }
    Ostra::Widget* button = mGiftButtons[gift];
    if (!button) {
        return;
    }
    Vector2 const size = mLevelButtonSize;
    // The sparks start a quarter of a button height above the button's position.
    Vector2 const origin = button->getWorldPosition() - Vector2(0.0f, 0.25f * size.Y);
    int const r1 = std::rand();
    int const r2 = std::rand();
    int const sparks = 6 + r1 % 3;
    for (int j = 0; j < sparks; ++j) {
        float const speed = 0.01f * screenSize().X * (j % 2 == 1 ? 0.5f : 1.0f);
        // The sparks are spread evenly round a circle from a random starting angle: with 6 of them
        // they lie 60 degrees apart. Every second one starts at half the speed, which gives two
        // rings.
        float const angle = (static_cast<float>(r2 % 361) + 360.0f * static_cast<float>(j) / sparks) / kDegrees;
        int slot = -1;
        mParticles->addParticle(1.0f, origin, origin - Vector2(std::cos(angle), std::sin(angle)) * speed, 0.0f,
                                Vector2(size.X / 3.0f, size.X / 3.0f), Vector2(), Vector2(), 1.5f, 0.0f,
                                2 + std::rand() % 4, slot);
    }
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    int const chimes = sound->soundCountForGroup(kGiftChime);
    if (chimes > 0) {
        // Neighbouring buttons ring different chimes: with 3 chimes, the button at index 5 plays
        // number 2. The count is tested first, as the remainder needs a divisor above 0.
        sound->playSoundSpecific(kGiftChime, (button->getWidgetNameAsInt() - kFirstLevelButton) % chimes, 1.0f);
    }
}

void Screen_LevelSelect::_spriteAnimationEventCallback(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    // While mCurrentGift is -1 no gift has been started, so an early end event is ignored. The
    // event is credited to mCurrentGift without looking at its sprite, which depends on gifts
    // being played one at a time.
    if (event->event != Ostra::SpriteAnimation::EV_FINISHED || mCurrentGift < 0 ||
        static_cast<size_t>(mCurrentGift) >= mGiftDone.size()) {
        return;
    }
    mGiftDone[static_cast<size_t>(mCurrentGift)] = true;
    ++mCurrentGift;
    if (static_cast<size_t>(mCurrentGift) < mGiftSprites.size()) {
        _playUnlockAnimationForSprite(mCurrentGift);
    }
}

void Screen_LevelSelect::_treasureSpriteAnimationEventCallback(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    // Acts on marker 0 of the lid alone; other events from the lid, or a pack without a bonus
    // level, change nothing.
    if (!event->sprite || std::string(event->sprite->getName()) != "treasureLid" ||
        event->event != Ostra::SpriteAnimation::EV_MARKER || event->markerId != 0 || mBonusWidgetId < 0) {
        return;
    }
    mRisingBonus = mWidgetManager->getWidget(mBonusWidgetId);
    if (!mRisingBonus) {
        return;
    }
    int const layer = mRisingBonus->getLayer();
    if (mChestLid) {
        // The bonus button is sandwiched between lid and body, so it seems to rise out of the
        // chest. The particles move to its layer as well.
        mChestLid->setLayer(layer - 1);
    }
    if (mChestFront) {
        mChestFront->setLayer(layer + 1);
    }
    mParticleLayer = layer;
    // Put at the start point before it is shown, so it does not appear for a moment where the grid
    // placed it. update() moves it from here while mRisingBonus is set.
    mRisingBonus->setLocalPosition(mBonusStartPos);
    mRisingBonus->setVisible(true);
}

void Screen_LevelSelect::_updateShare(float dt)
{
    if (!mShareActive) {
        return;
    }
    // The states run 1, 3, 2, 0: fade the buttons out for a second, send the tweet, fade them back
    // in, stop. State 3 lasts one update, so a frame with the buttons gone can be drawn before the
    // message asks for a screen capture.
    if (mShareState == 1) {
        mShareTimer += dt;
        if (mShareTimer > 1.0f) {
            mShareState = 3;
            mShareTimer = 1.0f;
        }
    } else if (mShareState == 3) {
        Ostra::PropertyList tweet = oneString("message", shareText(Ostra::TextManager::getString(
                                                                       GameSettings::currentLevelPackName), true));
        tweet.setValueForKey("capture_screen", Ostra::Property(1));
        send(kTweet, tweet);
        mShareState = 2;
    } else if (mShareState == 2) {
        mShareTimer -= dt;
        if (mShareTimer <= 0.0f) {
            mShareState = 0;
            mShareTimer = 0.0f;
            mShareActive = false;
        }
    }
    float const f = mShareTimer * kShareFadeFactor;
    Ostra::Color colour(255, 255, 255, 255);
    Ostra::Color text = mShareColor;
    if (f > 0.0f) {
        // With the timer at 0.3 s f is 0.5 and the colour 255 - 127 = 128. From 0.6 s on the
        // buttons are fully transparent.
        colour = faded(f >= 1.0f ? 0 : 255 - static_cast<int>(255.0f * f));
        text = scaledColor(mShareColor, 1.0f - std::min(1.0f, f));
    }
    for (int id : {int(kTweetButton), int(kFacebookButton)}) {
        if (auto* button = widgetAs<Ostra::Widget_PushButton>(mWidgetManager, id)) {
            button->setColor(colour);
            button->setTextColor(text);
        }
    }
}

void Screen_LevelSelect::_addBubble()
{
    Vector2 const size = screenSize();
    // Starts just below the lower edge, so a bubble drifts into view instead of popping up. The
    // previous position lies lower still, which sends it upwards.
    Vector2 const position(size.X * between(0.0f, 1.0f), 1.05f * size.Y);
    Vector2 const previous = position + Vector2(between(-0.25f, 0.25f), between(0.4f, 0.6f));
    float const side = size.X * between(0.025f, 0.05f);
    float const lifetime = 1.25f * between(5.5f, 6.5f) * (onTablet() ? 2.0f : 1.0f);
    int slot = -1;
    if (mParticles->addParticle(1.0f, position, previous, static_cast<float>(std::rand() % 60 - 30),
                                Vector2(side, side), Vector2(), Vector2(), lifetime, 0.0f, std::rand() % 2, slot)) {
        // Bubbles must not fall, so they are taken out of the force that update() adds to flagged
        // particles.
        mParticles->mParticles[static_cast<size_t>(slot)].mFlag = false;
    }
}

void Screen_LevelSelect::notifyTransitionPhaseChange(unsigned phase)
{
    if (phase == kIncomingTransitionDone) {
        // Gifts wait until the incoming transition has ended, so the unwrapping is not lost behind
        // it. update() counts this delay down and then starts them.
        mUnlockDelay = kUnlockDelay;
    }
}

void Screen_LevelSelect::draw(int layer)
{
    // The whole picture is drawn in the pass for layer 1; the other passes would repeat it.
    if (layer != 1) {
        return;
    }
    Ostra::GraphicsGL::State const saved = *Ostra::GraphicsGL::getState();
    Vector2 const size = screenSize();
    // Each group is a batch of its own, flushed before it returns. That keeps the order from back
    // to front and lets the blend mode change between groups without affecting sprites already
    // queued.
    auto group = [this, size](auto&& body) {
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        _setProjection(0.0f, size.X, size.Y, 0.0f);
        body();
        mSpriteBatch.flush();
    };
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    group([this] { mWidgetManager->drawLayerRange(mSpriteBatch, 0, 0); });
    // The lighting overlay multiplies what lies below it.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    group([this] { mWidgetManager->drawLayerRange(mSpriteBatch, 1, 1); });
    // Back to normal blending before the buttons and gifts, which would otherwise be multiplied
    // into the background too.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    group([this] {
        mWidgetManager->drawLayerRange(mSpriteBatch, 2, 3);
        for (Ostra::Sprite* gift : mGiftSprites) {
            gift->draw(&mSpriteBatch);
        }
    });
    if (mCharacter) {
        group([this] { mCharacter->draw(&mSpriteBatch, true); });
    }
    group([this] { mWidgetManager->drawLayerRange(mSpriteBatch, 4, 4); });
    // The strands are drawn outside a group, so the projection is set for them here.
    _setProjection(0.0f, size.X, size.Y, 0.0f);
    for (SeaweedStrand* strand : mStrandsBack) {
        strand->draw(&mSpriteBatch);
    }
    group([this] { mWidgetManager->drawLayerRange(mSpriteBatch, 5, 8); });
    group([this] {
        if (mChestFront) {
            mChestFront->draw(&mSpriteBatch);
        }
        if (mChestLid) {
            mChestLid->draw(&mSpriteBatch);
        }
        mParticles->drawParticles(mSpriteBatch, mParticleTextures, Ostra::Color(255, 255, 255, 255), mParticleLayer);
    });
    _setProjection(0.0f, size.X, size.Y, 0.0f);
    for (SeaweedStrand* strand : mStrandsFront) {
        strand->draw(&mSpriteBatch);
    }
    group([this] { mWidgetManager->drawLayerRange(mSpriteBatch, 9, -1); });
    // Puts back the blend state found on entry, so whatever is drawn next is not affected by the
    // changes above.
    Ostra::GraphicsGL::setAlphaBlending(saved.blendEnabled, saved.blendSrc, saved.blendDst);
}

// --- taps, keys and messages --------------------------------------------------

void Screen_LevelSelect::touchMoved(int fingerID, Vector2 position, Vector2 previousPosition)
{
    KSScreen::touchMoved(fingerID, position, previousPosition);
    for (SeaweedStrand* strand : mStrandsBack) {
        // The back strands answer a finger at half the strength of the front ones, which adds to
        // the sense of depth.
        strand->handleTouchMoved(position, previousPosition, 0.5f);
    }
    for (SeaweedStrand* strand : mStrandsFront) {
        strand->handleTouchMoved(position, previousPosition, 1.0f);
    }
}

void Screen_LevelSelect::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget*)
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    if (widgetId == kBackButton) {
        backKeyPressed();
    } else if (widgetId == kOpenCalendarsEarly || widgetId == kOpenCalendarsEarlyToo) {
        _openCalendarLevelsEarly();
    } else if (widgetId == kTweetButton || widgetId == kFacebookButton) {
        bool const tweet = widgetId == kTweetButton;
        Ostra::PropertyList event = oneString("Event", "MiscEvent");
        event.setValueForKey(tweet ? "ZaduvuzTweet" : "ZaduvuzFacebook", Ostra::Property(1));
        send(kAnalytics, event);
        (tweet ? mTweetRequested : mFacebookRequested) = true;
        Nav::broadcast(kAskConnection);
    } else if (widgetId == kIconList) {
        if (sound->isMusicPlaying()) {
            sound->stopMusic();
        }
        GameSettings::currentLevelIndex = ret.intValue1;
        mStartLevel = true;
    } else if (widgetId >= kFirstBrowserEntry && widgetId <= kLastBrowserEntry) {
        _pickBrowserEntry(widgetId);
    } else if (widgetId >= kFirstLevelButton && widgetId <= kLastLevelButton) {
        size_t const index = static_cast<size_t>(widgetId - kFirstLevelButton);
        // Covers level buttons that have no row behind them, and the browser, where this list is
        // empty.
        if (index >= mLevelUnlocked.size()) {
            return;
        }
        if (!mLevelUnlocked[index]) {
            _tapLockedLevel(widgetId);
            return;
        }
        if (sound->isMusicPlaying()) {
            sound->stopMusic();
        }
        GameSettings::currentLevelIndex = static_cast<int>(index);
        mStartLevel = true;
    }
}

void Screen_LevelSelect::_tapLockedLevel(int widgetId)
{
    // The caller has already checked the index against mLevelUnlocked, which has as many elements
    // as mLevelNames.
    size_t const index = static_cast<size_t>(widgetId - kFirstLevelButton);
    Ostra::DatabaseIterator row(kKey, "SELECT Type, CAST(strftime('%s', StartDate) AS INTEGER), Available "
                                      "FROM LevelInfo WHERE Name = ? AND PackName = ?",
                                {mLevelNames[index], GameSettings::currentLevelPackName});
    if (row.next() && row.getIntAtIndex(0) == kTypeCalendar) {
        Ostra::PropertyList alert = oneString(
            "Text", dateAlertText(Ostra::TextManager::getString(kDateTextId), row.getIntAtIndex(1)));
        Ostra::ScreenManager::pushScreen(SCREEN_FULL_SCREEN_ALERT, alert);
        Ostra::ScreenManager::commitScreenChanges();
    }
    // The exact comparison works because update() clamps the timer to 0. Taps during a wiggle are
    // ignored; moving to another button midway would leave the first at a distorted size.
    if (mWiggleTimer == 0.0f) {
        mWiggleWidgetId = widgetId;
        mWiggleTimer = kWiggleLength;
        Nav::playSound(kLockedSound);
    }
}

void Screen_LevelSelect::_openCalendarLevelsEarly()
{
    std::string const& pack = GameSettings::currentLevelPackName;
    Ostra::DatabaseIterator rows(kKey, "SELECT Name, Unlocked, Type FROM LevelInfo WHERE PackName = ? "
                                       "ORDER BY ID ASC, IsBonus ASC", {pack});
    bool openedEarly = false;
    for (int index = 0; index < kMaxLevels && rows.next(); ++index) {
        // Skipped rows still advance the index, so the count stays in step with the buttons.
        // Levels already unlocked get no second gift.
        if (rows.getBoolAtIndex(1) || rows.getIntAtIndex(2) != kTypeCalendar) {
            continue;
        }
        Ostra::DatabaseManager::queryDatabase(
            kKey, "UPDATE LevelInfo SET Unlocked = 1 WHERE Name = ? AND PackName = ?", {rows.getStringAtIndex(0), pack});
        Ostra::Widget_PushButton* button = _button(index);
        if (!button) {
            continue;
        }
        // Playable from the next visit; here it only unwraps.
        if (char const* icon = starIcon(storyline(), 0)) {
            button->setNormalTexture(texture(icon));
        }
        button->setText(std::to_string(index + 1));
        button->_resizeFont();
        // Measured while the button still has its full size, which is taken away just below. As
        // when loading, the first gift sets the scales for the rest.
        _makeGift(index, button, !openedEarly, true);
        openedEarly = true;
        button->setLocalScale(Vector2(1.0f, 1.0f));
        button->setBaseSize(Vector2(0.0f, 0.0f));
        setCaptionScale(button, 0.0f);
    }
    // No transition comes to start these gifts, so the request goes straight to the next update().
    mStartUnlockAnimations = true;
}

void Screen_LevelSelect::backKeyPressed()
{
    // A second press during the change of screens would otherwise ask for the same replacement
    // again.
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    Nav::replaceStack(kWorldSelect, SCREEN_MAIN_MENU, Ostra::PropertyList());
}

void Screen_LevelSelect::_networkDialogue()
{
    Ostra::PropertyList dialogue;
    dialogue.setValueForKey("DialogueType", Ostra::Property(0));
    dialogue.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("WHOOPS")));
    dialogue.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString("ERROR_NETWORK")));
    dialogue.setValueForKey("ID", Ostra::Property(kNetworkDialogueId));
    Ostra::ScreenManager::pushScreen(kDialogueScreen, dialogue);
    Ostra::ScreenManager::commitScreenChanges();
    Nav::playSound(kNetworkErrorSound);
}

bool Screen_LevelSelect::messageRx(Ostra::Message const& message)
{
    if (message.mCategory != Nav::kCategory) {
        return false;
    }
    Ostra::PropertyList const& p = message.mProperties;
    switch (message.mID) {
    case kFolderListing:
        _listFolder(message);
        return true;
    case kConnectionReply: {
        bool const connected = p.intForKey("IsConnected", 0) != 0;
        // The flag is cleared whether or not there is a connection, so a later reply is not taken
        // for this request. Without a connection both branches fall through to the network
        // dialogue; a reply that nobody here asked for is passed over.
        if (mFacebookRequested) {
            mFacebookRequested = false;
            if (connected) {
                Nav::broadcast(kAskFacebookLogin);
                return true;
            }
        } else if (mTweetRequested) {
            mTweetRequested = false;
            if (connected) {
                mShareActive = true;
                // Starts the fade in _updateShare(); the tweet itself goes out about a second
                // later, when the buttons are gone.
                mShareState = 1;
                return true;
            }
        } else {
            return false;
        }
        _networkDialogue();
        return true;
    }
    case kTwitterReply:
        setVisible(mWidgetManager, kTweetButton, p.intForKey("isAvailable", 0) != 0);
        return false;
    case kFacebookReply:
        setVisible(mWidgetManager, kFacebookButton, p.intForKey("isAvailable", 0) != 0);
        return true;
    case kFacebookLoginReply:
        if (p.intForKey("isLoggedIn", 0) != 0) {
            Ostra::PropertyList post = oneString(
                "message", shareText(Ostra::TextManager::getString(GameSettings::currentLevelPackName), false));
            post.setValueForKey("capture_screen", Ostra::Property(1));
            send(kFacebookPost, post);
        }
        return true;
    case kRebuild:
        replaceStackAtOnce(SCREEN_LEVEL_SELECT);
        return false;
    default:
        return false;
    }
}

// --- the level browser (an empty pack name) -------------------------------------

void Screen_LevelSelect::_askFolderListing()
{
    std::string folder = "/Content/Levels";
    // A path of "a" and "b" asks for "/Content/Levels/a/b"; an empty path asks for the top folder.
    for (std::string const& part : mFolderPath) {
        folder += "/" + part;
    }
    Ostra::PropertyList ask = oneString("extension", "png");
    ask.setValueForKey("dir", Ostra::Property(folder));
    send(kAskFolder, ask);
}

void Screen_LevelSelect::_listFolder(Ostra::Message const& message)
{
    GameSettings::mLevelList.clear();
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Screen_LevelSelect::messageRx - got level file list...\n");
    std::vector<std::string> fileNames;
    int const count = message.mProperties.intForKey("count", 0);
    for (int k = 0; k < count; ++k) {
        std::string const name = Ostra::StringHelper::removePath(message.mProperties.stringForKey(std::to_string(k)));
        if (name.empty()) {
            continue;
        }
        // A name without a dot is taken for a folder. "Levels" and folders already on the path are
        // left out, so the browser does not offer a way into a folder it came through.
        if (name.find('.') == std::string::npos) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, " --> DIRECTORY: %s\n", name.c_str());
            bool const known = name == "Levels" ||
                               std::find(mFolderPath.begin(), mFolderPath.end(), name) != mFolderPath.end();
            if (!known) {
                mSubFolders.push_back(name);
            }
            continue;
        }
        std::string path = "/Levels/";
        for (std::string const& folder : mFolderPath) {
            path += folder + "/";
        }
        path += name;
        GameSettings::mLevelList.push_back(path);
        // Added together with the path, so that caption and file share one index.
        fileNames.push_back(Ostra::StringHelper::removeExtension(name));
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, " --> %s\n", path.c_str());
    }
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "------- end of list.\n");

    Vector2 const size = screenSize();
    float const entries = static_cast<float>(mSubFolders.size() + fileNames.size());
    // Each entry takes 0.075 of the screen's height, and 0.3 is added as spare room. Eight entries
    // make a group 0.9 screens high, centred at 0.3.
    auto* group = new Ostra::Widget_Group(kBrowserGroup, Vector2(size.X / 2.0f, 0.0375f * entries * size.Y),
                                          Vector2(size.X, (0.075f * entries + 0.3f) * size.Y));
    mWidgetManager->addWidget(group, 2);
    std::vector<std::string> captions = mSubFolders;
    // Folders come first and files after them; _pickBrowserEntry() depends on this order to tell
    // them apart.
    captions.insert(captions.end(), fileNames.begin(), fileNames.end());
    Ostra::SharedPtr<Ostra::Texture> clear = texture(kBrowserButton);
    // Stops when the browser's id range is used up, so entry ids do not run into those of other
    // widgets.
    for (size_t k = 0; k < captions.size() && kFirstBrowserEntry + static_cast<int>(k) <= kLastBrowserEntry; ++k) {
        auto* entry = new Ostra::Widget_PushButton(kFirstBrowserEntry + static_cast<int>(k),
                                                   Vector2(size.X / 2.0f, 0.075f * static_cast<float>(k) * size.Y),
                                                   Vector2(0.8f * size.X, 0.05f * size.Y), clear, false);
        entry->setColor(Ostra::Color(173, 212, 243, 255));
        entry->setFont("normal");
        entry->setText(captions[k]);
        entry->_resizeFont();
        entry->setLayer(5);
        // Entries stay hidden while the list is put together and scrolled into place; the loop at
        // the end shows them.
        entry->setVisible(false);
        mWidgetManager->addWidget(entry, 2);
        group->addWidget(entry);
    }
    if (auto* icons = widgetAs<Ostra::Widget_IconList>(mWidgetManager, kIconList)) {
        for (size_t h = 0; h < GameSettings::mLevelList.size(); ++h) {
            icons->addIcon(GameSettings::mLevelList[h], static_cast<int>(h));
        }
    }
    auto* scroller = new Ostra::Widget_ScrollableGroup(kBrowserScroller, size * 0.5f, size);
    scroller->setGroup(group);
    scroller->setDirectionMask(Vector2(0.0f, 1.0f));
    mWidgetManager->addWidget(scroller, 2);
    scroller->snapTo(Vector2(0.0f, -1.0f));
    int const current = GameSettings::currentLevelIndex;
    if (current != -1 && mWidgetManager->getWidget(kFirstBrowserEntry + current)) {
        scroller->snapTo(kFirstBrowserEntry + current);
    }
    setVisible(mWidgetManager, kIconList, false);
    if (auto* toggle = widgetAs<Ostra::Widget_PushButton>(mWidgetManager, kBrowserToggle)) {
        toggle->setEnabled(true);
        toggle->setText("ICONS");
        toggle->_resizeFont();
    }
    scroller->setVisible(true);
    group->setVisible(true);
    for (int id = kFirstBrowserEntry; id <= kLastBrowserEntry; ++id) {
        setVisible(mWidgetManager, id, true);
    }
}

void Screen_LevelSelect::_pickBrowserEntry(int widgetId)
{
    size_t const k = static_cast<size_t>(widgetId - kFirstBrowserEntry);
    size_t const folders = mSubFolders.size();
    // Entries from the folder count on are files. With 3 folders, entry 4 is file number 1 in
    // mLevelList.
    if (k >= folders) {
        if (k - folders >= GameSettings::mLevelList.size()) {
            return;
        }
        Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
        if (sound->isMusicPlaying()) {
            sound->stopMusic();
        }
        GameSettings::currentLevelIndex = static_cast<int>(k - folders);
        mStartLevel = true;
        return;
    }
    // The old index refers to the list of the folder being left, so it is reset before the new one
    // is shown.
    GameSettings::currentLevelIndex = -1;
    mFolderPath.push_back(mSubFolders[k]);
    Ostra::PropertyList path;
    for (size_t i = 0; i < mFolderPath.size(); ++i) {
        path.setValueForKey("Folder" + std::to_string(i), Ostra::Property(mFolderPath[i]));
    }
    path.setValueForKey("FolderSize", Ostra::Property(static_cast<int>(mFolderPath.size())));
    // Opening a folder builds the screen anew with the longer path, which loadPropertyList() reads
    // back. The path is packed before the stack is emptied, and nothing here touches the members
    // afterwards.
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(SCREEN_LEVEL_SELECT, path);
    Ostra::ScreenManager::commitScreenChanges();
}

}  // namespace Kessel
