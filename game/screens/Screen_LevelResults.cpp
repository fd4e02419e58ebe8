/*
 * Shows the outcome of a finished level with stars, counting scores, rotating result lines and the
 * buttons that lead on. The properties must arrive before enter, since they choose between the
 * normal, secret and bonus layouts and decide whether the hero or the bonus characters appear.
 * Once the layout is loaded, its widgets are filled in and given motion records, which update
 * plays each frame. Replay and next set mExiting, slide the widgets out, start the level load when
 * mOutroTimer runs out and return to the game once it has finished. mExiting and mIsLeaving
 * together shut the buttons after such a choice.
 */
#include "game/screens/Screen_LevelResults.h"

#include "game/objects/SeaweedStrand.h"
#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/Screen_Pause.h"
#include "game/screens/Screen_Settings.h"
#include "game/world/TC.h"
#include "Ostra/Animation/Animation.h"
#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/RenderTarget.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kInterstitialAdMessage = 32;
int const kScreenEnteredMessage = 33;
int const kMenuMusicGroup = 1;

float const kPi = 3.14159265358979f;
float const kIntroSeconds = 1.25f;
float const kButtonSeconds = 0.75f;
float const kOutroSeconds = 0.75f;
float const kReloadDelay = 1.5f;  // also how long the tube walls stay put after loading
// The tally timer counts down. A line is invisible until 3.5 seconds remain, fades in until 2.8,
// stands until 0.7 and fades out to 0. The first line therefore waits 1.5 seconds and later ones
// 0.25.
float const kFirstTallySeconds = 5.0f;
float const kNextTallySeconds = 3.75f;
float const kTallyFadeSeconds = 0.7f;
float const kTallyFadeInStart = 2.8f;
float const kTallyFadeRate = 1.428571f;  // 1 / kTallyFadeSeconds

// Voice cue types of the win lines.
int const kLevelWinCue = 1;
int const kLevelWinBonusCue = 5;

// Half a cosine wave from 0 to 1 with no speed at either end: 0.25 gives about 0.15, 0.5 gives
// 0.5. The argument is expected to lie between 0 and 1.
float ease(float p) { return (1.0f - std::cos(kPi * p)) * 0.5f; }

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Gives null for a missing widget and for one of another type. The caller must name a type that
// matches T, because the cast relies on it.
template <typename T>
T* widgetAs(Ostra::WidgetManager* manager, int id, Ostra::WidgetType type)
{
    Ostra::Widget* widget = manager->getWidget(id);
    return widget && widget->getWidgetType() == type ? static_cast<T*>(widget) : nullptr;
}

// Returns false both when the music is off and when its row is missing; exists tells the two
// apart.
bool musicRowOn(bool& exists)
{
    namespace S = DB::Settings;
    Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, S::Value, S::TABLE, DB::equalsArg(S::Name), "",
                                Ostra::SqlArgs{S::MusicOn});
    exists = row.next();
    return exists && row.getIntAtIndex(0) != 0;
}

}  // namespace

// Starting value of mIntroTimer; when that runs out, update sets the draw pause of the game
// screen.
float const Screen_Popup::INTRO_DURATION = TC::DEFAULT_TRANSITION_FADE_LENGTH;
Ostra::Vector2 const Screen_Popup::TUBE_TILE_SPEED(0.0f, 0.0025f);

// The sound manager may answer after the popup is gone; the answer then only
// lets the instance go.
class Screen_Popup::SoundArrived : public Ostra::Callback {
public:
    explicit SoundArrived(Ostra::SharedPtr<Screen_Popup*> self) : mSelf(self) {}
    void invoke(void* data) override
    {
        if (*mSelf) {
            (*mSelf)->_gotSE(data);
        }
    }

private:
    // A shared box with the popup's address, not the popup itself. The destructor writes null into
    // it, and a callback still waiting keeps the box alive so that invoke can look.
    Ostra::SharedPtr<Screen_Popup*> mSelf;
};

// The bonus time of -1 means no such line and the shine button of -1 means no shine. The intro
// timer is already running from construction.
Screen_Popup::Screen_Popup()
    : KSScreen(ST_POPUP),
      Ostra::MessageReceiver(kGameMessages),
      mStars(0),
      mBonusTime(-1),
      mScoreStars(0),
      mScoreTime(0),
      mScoreOverflow(0),
      mIsHighScore(false),
      mIsBonus(false),
      mIsSecret(false),
      mHeadUp(false),
      mHero(nullptr),
      mTallyIndex(0),
      mTallyTimer(0.0f),
      mTallyColor(0, 0, 0, 255),
      mKeepLastTally(false),
      mTapBusy(false),
      mShowHero(true),
      mDrawEnabled(true),
      mUpdateEnabled(true),
      mExiting(false),
      mReplay(false),
      mOutroTimer(0.0f),
      mIntroTimer(INTRO_DURATION),
      mShineButton(-1),
      mPostIndex(0),
      mVexActor(nullptr),
      mPuffkinActor(nullptr),
      mBalloonString(nullptr),
      mBalloonStringBone(nullptr),
      mBalloonTimer(0.0f),
      mTubeWallA(nullptr),
      mTubeWallB(nullptr),
      mWind(nullptr),
      mLastDt(0.0f),
      mSelf(new Screen_Popup*(this))
{
    mShineBaseScale = Ostra::Vector2(1.0f, 1.0f);
}

Screen_Popup::~Screen_Popup()
{
    *mSelf = nullptr;
    // The hero can outlive the popup, so its animation manager must drop the callback into this
    // object before the object goes.
    _listenToHero(false);
    _releaseDecorations();
}

// Most values keep what they had when their key is absent, so a list may be partial. IsBonus and
// IsSecret instead fall back to 0, so a later list without them clears them.
void Screen_Popup::loadPropertyList(Ostra::PropertyList const& properties)
{
    mStars = properties.intForKey("Stars", mStars);
    mBonusTime = properties.intForKey("BonusTime", mBonusTime);
    mScoreStars = properties.intForKey("ScoreStars", mScoreStars);
    mScoreTime = properties.intForKey("ScoreTime", mScoreTime);
    mScoreOverflow = properties.intForKey("ScoreOverflow", mScoreOverflow);
    if (properties.keyExists("IsHighScore")) {
        mIsHighScore = properties.intForKey("IsHighScore") != 0;
    }
    mLocationTag = properties.stringForKey("LocationTag", mLocationTag);
    mCollectibleID = properties.stringForKey("CollectibleID", mCollectibleID);
    mIsBonus = properties.intForKey("IsBonus", 0) == 1;
    mIsSecret = properties.intForKey("IsSecret", 0) == 1;
    if (properties.keyExists("TarrowHeadUp")) {
        mHeadUp = properties.intForKey("TarrowHeadUp") == 1;
    }
}

void Screen_Popup::enter()
{
    // On a bonus result mHero stays null, and the later steps that move, draw or animate the hero
    // test for that.
    if (mIsBonus) {
        _buildBonusCharacters();
    } else {
        Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
        // An actor already registered under this id is reused; the skeleton and its animations are
        // loaded only for one created here.
        mHero = characters->getSkeletonActorWithID(kHeroId);
        if (!mHero) {
            mHero = characters->createSkeletonActorWithID(kHeroId);
            if (mHero) {
                mHero->loadSkeletonWithAnimationDescriptions("TARROW", "/Tarrow/Skeletons/tarrow-skel.skeleton",
                                                             "/Tarrow/Animations/tarrow-skel.xml");
                mHero->update(0.0f);
            }
        }
        _listenToHero(true);
    }

    // The characters must be in place before the layout is asked for, because its completion sets
    // the hero's position, scale and first animation.
    _buildUI();

    // The level index counts from zero, so this holds for 4, 9, 14 and so on: every fifth level of
    // a pack.
    if (GameSettings::currentLevelIndex % 5 == 4) {
        Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kInterstitialAdMessage));
    }
    _sendScreenShown();

    _buildWind();

    bool rowExists = false;
    bool const musicOn = musicRowOn(rowExists);
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // A missing settings row starts no music, the same as music switched off. If the menu group is
    // already current, its volume and track are left alone.
    if (rowExists && musicOn && sound->getCurrentMusicGroup() != kMenuMusicGroup) {
        sound->setMusicVolume(TC::MUSIC_VOL);
        sound->playMusicFromGroup(kMenuMusicGroup, false);
    }

    // The instance is delivered to _gotSE through the shared box, so a late answer does not reach
    // a destroyed popup.
    sound->newSoundFromGroup(kLoopSoundGroup, Ostra::SharedPtr<Ostra::Callback>(new SoundArrived(mSelf)),
                             Ostra::PropertyList());
}

void Screen_Popup::exit()
{
    // The pointer is still empty if the sound was never delivered, so it is tested before its
    // state is asked.
    if (mLoopSound.get() && mLoopSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
        mLoopSound->stop();
    }
}

void Screen_Popup::beingStacked()
{
    KSScreen::beingStacked();
    // Only a playing loop is paused, and regainedTop resumes only a paused one, so a loop that was
    // not running stays silent.
    if (mLoopSound.get() && mLoopSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
        mLoopSound->pause();
    }
}

void Screen_Popup::regainedTop()
{
    if (mLoopSound.get() && mLoopSound->getState() == Ostra::SoundEffectInstance::STATE_PAUSED) {
        mLoopSound->resume();
    }
    _sendScreenShown();
}

void Screen_Popup::_sendScreenShown()
{
    Ostra::Message shown(kGameMessages, kScreenEnteredMessage);
    shown.mProperties.setValueForKey("ScreenName", Ostra::Property(int(ST_POPUP)));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(shown);
}

void Screen_Popup::_gotSE(void* data)
{
    auto* answer = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    // Answers for another group or without an instance are ignored; the popup then runs without
    // its loop sound.
    if (!answer || answer->group != kLoopSoundGroup || !answer->instance.get()) {
        return;
    }
    mLoopSound = answer->instance;
    mLoopSound->play(1.0f);
}

void Screen_Popup::touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition)
{
    KSScreen::touchMoved(fingerID, position, previousPosition);
}

void Screen_Popup::accelerometerChanged(float, float, float) {}

void Screen_Popup::handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event)
{
    // Focus events of the tube are dropped here, while its taps still arrive through handleEvent.
    if (widget && widget->getWidgetNameAsInt() == kTube) {
        return;
    }
    KSScreen::handleFocus(widget, event);
}

void Screen_Popup::_buildUI()
{
    // Bonus is tested first, so it decides the layout if both flags are set.
    if (mIsBonus) {
        _loadLayout("Popup_Bonus");
    } else if (mIsSecret) {
        _loadLayout("Popup_Secret");
    } else {
        _loadLayout("Popup");
    }
}

void Screen_Popup::_listenToHero(bool listen)
{
    if (!mHero) {
        return;
    }
    // The hero belongs to the character manager: only touch it while it is
    // still the actor registered there.
    if (Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(kHeroId) != mHero) {
        // Once another actor or none is registered under the id, the old pointer may dangle. It is
        // cleared without being followed, and the rest of the class treats the hero as absent.
        mHero = nullptr;
        return;
    }
    Ostra::Skeleton* skeleton = mHero->getSkeleton();
    if (!skeleton) {
        return;
    }
    if (listen) {
        // The popup's address serves as the key under which the callback is stored, and
        // removeCallback below uses the same key.
        skeleton->getAnimationManager().addCallback(this, Ostra::makeCallback(this, &Screen_Popup::_animationEventCallback));
    } else {
        skeleton->getAnimationManager().removeCallback(this);
    }
}

// --- layout loaded -------------------------------------------------------------

void Screen_Popup::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::WidgetManager* manager = mWidgetManager;
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;

    // 1. The like widgets are never shown.
    for (int id : {kLikeButton, kLikeCount}) {
        if (Ostra::Widget* widget = manager->getWidget(id)) {
            widget->setVisible(false);
        }
    }

    // 2. Stars.
    Ostra::Widget* reference = manager->getWidget(kReferenceStar);
    for (int k = 0; k < 3; ++k) {
        Ostra::Widget* star = manager->getWidget(kFirstStar + k);
        if (!star) {
            continue;
        }
        // With two stars the first two take the reference star's size and the third is hidden.
        // Their scale of 1 is the resting value; the intro record makes them grow from 0.
        if (k < mStars) {
            star->setLocalScale(Ostra::Vector2(1.0f, 1.0f));
            if (reference) {
                star->setBaseSize(reference->getBaseSize());
            }
        } else {
            star->setVisible(false);
        }
    }

    // 3. Title; the result text and like count start empty.
    if (auto* title = widgetAs<Ostra::Widget_Label>(manager, kTitleLabel, Ostra::WT_LABEL)) {
        // Any count other than 0, 1 or 2 gets the three-star text.
        char const* key = mStars == 0 ? "ZERO_STAR_WIN"
                          : mStars == 1 ? "ONE_STAR_WIN"
                          : mStars == 2 ? "TWO_STAR_WIN"
                                        : "THREE_STAR_WIN";
        title->setText(Ostra::TextManager::getString(key));
    }
    for (int id : {kTallyLabel, kLikeCount}) {
        if (auto* label = widgetAs<Ostra::Widget_Label>(manager, id, Ostra::WT_LABEL)) {
            label->setText("");
        }
    }
    // The secret layout's second heading, too long for one line in some languages.
    if (auto* heading = widgetAs<Ostra::Widget_Label>(manager, kSecretHeading, Ostra::WT_LABEL)) {
        showPanelText(heading, heading->getText());
    }

    // 4. East Asian scripts get lower score rows.
    Ostra::Language const language = Ostra::TextManager::mCurrentLanguage;
    // The range test relies on the East Asian languages standing next to each other in the
    // enumeration, from Japanese to Traditional Chinese.
    if (language >= Ostra::LANGUAGE_JAPANESE && language <= Ostra::LANGUAGE_CHINESE_TRADITIONAL) {
        // Captions and counters are two runs of four consecutive ids. Only the height shrinks: 80
        // becomes 54 and the width stays.
        for (int first : {kFirstCaption, kTimeCounter}) {
            for (int id = first; id < first + 4; ++id) {
                if (Ostra::Widget* widget = manager->getWidget(id)) {
                    Ostra::Vector2 const base = widget->getBaseSize();
                    widget->setBaseSize(Ostra::Vector2(base.X, 0.675f * base.Y));
                }
            }
        }
    }

    // 5, 6. Decorations.
    if (mIsBonus) {
        _setUpBonusPicture();
    }
    _setUpTube();

    // 7. The win voice line (none on the sixth level of the first pack).
    if (!(GameSettings::currentLevelPackIndex == 0 && GameSettings::currentLevelIndex == 5) &&
        Screen_Settings::services.notifyVoiceEvent) {
        Screen_Settings::services.notifyVoiceEvent(mIsBonus ? kLevelWinBonusCue : kLevelWinCue, mLocationTag, false,
                                                   true, 0.0f);
    }

    // 8.
    mOutroTimer = kReloadDelay;

    // 9. The hero starts above the screen, flipped for the downward y axis.
    if (mHero) {
        Ostra::Widget* tube = manager->getWidget(kTube);
        float const x = tube ? tube->getLocalPosition().X : 0.5f * screen.X;
        mHero->init(Ostra::Vector2(x, -0.5f * screen.Y), "GeneralLevel", Ostra::Vector2(1.0f, -1.0f), true);
        mHero->setAngle(0.0f);
        if (Ostra::Skeleton* skeleton = mHero->getSkeleton()) {
            float const factor =
                0.75f * (screen.length() / Ostra::ScreenCoord::sDesignRes.length());
            // The factor compares the screen's diagonal with the design resolution's, so a screen
            // with twice the diagonal gives 1.5. It multiplies the scale the skeleton already has.
            skeleton->setLocalScale(skeleton->getLocalScale() * factor);
        }
        mHero->playAnimation(mHeadUp ? "TubeFallHeadUp" : "TubeFallHeadDown", 0.0f, Ostra::APM_LOOP, -1, false);
    }

    // 10-14. Widget motion.
    _buildIntroRecords();

    // The way on draws the eye: the next level, or playing this one again.
    Ostra::Widget* next = manager->getWidget(kNextButton);
    // When the next level cannot be unlocked, the next button merely leads to the level select, so
    // the shine goes to replay even if next is visible.
    mShineButton = next && next->isVisible() && GameSettings::nextLevelUnlockable() ? kNextButton : kReplayButton;
    if (Ostra::Widget* button = manager->getWidget(mShineButton)) {
        startShine(mShineButton, button->getLocalScale());
    }

    // 15, 16. Result texts.
    if (auto* tally = widgetAs<Ostra::Widget_Label>(manager, kTallyLabel, Ostra::WT_LABEL)) {
        // The layout's colour is kept before any fade touches the label. _updateTally works out
        // each shade from this copy, so rounding does not build up.
        mTallyColor = tally->getTextColor();
    }
    mTallyTexts = _buildTallyTexts();
    // With no lines the timer is left alone and _updateTally returns at once.
    if (!mTallyTexts.empty()) {
        if (auto* tally = widgetAs<Ostra::Widget_Label>(manager, kTallyLabel, Ostra::WT_LABEL)) {
            showPanelText(tally, mTallyTexts[0]);
        }
        mTallyTimer = kFirstTallySeconds;
    }

    // 17.
    _publishLevelResultsToFacebook();
}

// The text is set first so that the scale read next belongs to it. A scale below the maximum means
// the text was shrunk to fit, and it is then broken into lines at full size instead. A label 300
// wide with paddings of 10 on both sides wraps at 280.
void Screen_Popup::showPanelText(Ostra::Widget_Label* label, std::string const& text)
{
    label->setText(text);
    Ostra::BitmapFont* font = label->getFont();
    if (!font || text.empty() || label->getTextScale() >= label->getMaxTextScale()) {
        return;  // one line at the label's size
    }
    float const width = label->getSize().X - label->getPaddingLeft() - label->getPaddingRight();
    label->setText(font->wrapString(text, label->getMaxTextScale(), width));
}

void Screen_Popup::_buildIntroRecords()
{
    Ostra::WidgetManager* manager = mWidgetManager;
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;

    for (int id = kPanelFirst; id <= kPanelLast; ++id) {
        Ostra::Widget* widget = manager->getWidget(id);
        if (!widget) {
            continue;
        }
        AnimationInformation info;
        info.delay = 0.0f;
        info.duration = kIntroSeconds;
        // Offsets are in half screens, so -1 starts a widget half a screen height above its place.
        info.offset = Ostra::Vector2(0.0f, -1.0f);
        info.types = {AT_SLIDE};
        if (id >= kFirstStar && id < kFirstStar + 3) {
            // The stars wait until the panel has arrived and then follow one another at 1.25,
            // 1.275 and 1.3 seconds. They grow in place instead of sliding, but the offset stays
            // in the record for the way out.
            info.delay = kIntroSeconds + 0.025f * float(id - kFirstStar);
            info.startScale = 0.0f;
            info.types = {AT_SCALE};
        } else if (id >= kTimeCounter && id <= kTotalCounter) {
            info.types = {AT_SLIDE, AT_COUNT};
            // The order must follow the counter ids from kTimeCounter to kTotalCounter. Scores of
            // 1200, 3000 and 300 make the last target 4500.
            int const targets[] = {mScoreTime, mScoreStars, mScoreOverflow,
                                   mScoreTime + mScoreStars + mScoreOverflow};
            info.countTarget = targets[id - kTimeCounter];
            // Points per second: 3000 takes 3 seconds at 1000, while a total of 4500 takes about
            // 2.6 at 1750.
            info.countRate = id == kTotalCounter ? 1750 : 1000;
        }
        mWidgetAnimations[widget] = info;
    }

    if (Ostra::Widget* tube = manager->getWidget(kTube)) {
        AnimationInformation info;
        info.delay = 0.0f;
        info.duration = kIntroSeconds;
        // Two half screens are a full screen height: the tube rises from below on a bonus result
        // and otherwise comes down from above.
        info.offset = mIsBonus ? Ostra::Vector2(0.0f, 2.0f) : Ostra::Vector2(0.0f, -2.0f);
        info.settleTime = 5.0f;
        info.bobFrequency = 0.5f;
        info.bobAmplitude = Ostra::Vector2(0.0f, 0.01f * screen.Y);
        info.types = {AT_SLIDE, AT_BOB};
        mWidgetAnimations[tube] = info;
    }

    // This may move the level list button to the middle, so it has to run before the loop below
    // reads the X positions and before the resting places are stored.
    _setUpCollectiblesButton();

    for (int id = kReplayButton; id <= kMainMenuButton; ++id) {
        Ostra::Widget* button = manager->getWidget(id);
        if (!button) {
            continue;
        }
        AnimationInformation info;
        // More stars push the buttons back a little: with three they start at 1.325 seconds and
        // rest at 2.075.
        info.delay = kIntroSeconds + 0.025f * float(mStars);
        info.duration = kButtonSeconds;
        info.types = {AT_SLIDE};
        float const x = button->getLocalPosition().X;
        // Buttons come in from the side they stand on, and those in the middle tenth from below.
        // On a screen 1000 wide a button at 300 starts at -200.
        if (x < 0.45f * screen.X) {
            info.offset = Ostra::Vector2(-1.0f, 0.0f);
        } else if (x > 0.55f * screen.X) {
            info.offset = Ostra::Vector2(1.0f, 0.0f);
        } else {
            info.offset = Ostra::Vector2(0.0f, 1.5f);
        }
        mWidgetAnimations[button] = info;
    }

    for (auto& entry : mWidgetAnimations) {
        AnimationInformation& info = entry.second;
        // Done last, when each record has its delay and duration and each widget its final place.
        // The time left covers the wait as well as the motion.
        info.timeLeft = info.delay + info.duration;
        info.home = entry.first->getLocalPosition();
        info.animateIn = true;
    }
}

void Screen_Popup::_setUpCollectiblesButton()
{
    Ostra::WidgetManager* manager = mWidgetManager;
    auto* button = widgetAs<Ostra::Widget_PushButton>(manager, kCollectiblesButton, Ostra::WT_PUSH_BUTTON);
    auto* icon = widgetAs<Ostra::Widget_Label>(manager, kCollectiblesIcon, Ostra::WT_LABEL);
    if (button && icon) {
        button->addLabel(icon);
    }
    // A bonus result keeps the button but hides the icon, whatever the collectible id says.
    if (mIsBonus) {
        if (button) {
            button->setVisible(true);
        }
        if (icon) {
            icon->setVisible(false);
        }
        return;
    }
    if (!mCollectibleID.empty()) {
        int const index = GameSettings::getCollectibleTextureIndex(mCollectibleID);
        // An unknown collectible has no picture: the icon keeps its own.
        if (icon && index >= 0) {
            // The layout holds one label per collectible picture, with ids that follow the texture
            // index, and the icon borrows the background texture of the matching one.
            if (auto* source = widgetAs<Ostra::Widget_Label>(manager, kFirstCollectibleTexture + index,
                                                             Ostra::WT_LABEL)) {
                icon->setBGTexture(source->getBGTexture());
            }
        }
        return;
    }
    if (button) {
        button->setVisible(false);
    }
    if (icon) {
        icon->setVisible(false);
    }
    // With the collectibles button gone, the level list button moves to the horizontal centre and
    // keeps its height on the page.
    if (Ostra::Widget* levelList = manager->getWidget(kLevelListButton)) {
        levelList->setLocalPosition(
            Ostra::Vector2(0.5f * Ostra::ScreenCoord::sScreenSize.X, levelList->getLocalPosition().Y));
    }
}

// Seconds below ten get a leading zero: 125 gives 2:05 and 60 gives 1:00.
std::string Screen_Popup::_formatBonusTime(int seconds)
{
    int const minutes = seconds / 60;
    int const rest = seconds % 60;
    return Ostra::StringHelper::intToStr(minutes) + ":" + (rest < 10 ? "0" : "") + Ostra::StringHelper::intToStr(rest);
}

// The order matters for mKeepLastTally: the lines that set it come after the bonus time, so
// whenever it is set the last line is one of them and stays on screen.
std::vector<std::string> Screen_Popup::_buildTallyTexts()
{
    std::vector<std::string> texts;
    if (mBonusTime > 0) {
        texts.push_back(Ostra::TextManager::getString("BONUS_TIME") + " " + _formatBonusTime(mBonusTime));
    }
    if (mIsHighScore && !mIsBonus) {
        texts.push_back(Ostra::TextManager::getString("HI_SCORE"));
        mKeepLastTally = true;
    }
    if (!mCollectibleID.empty()) {
        texts.push_back(Ostra::TextManager::getString("FIRST_COLLECTIBLE"));
        mKeepLastTally = true;
    }
    return texts;
}

// --- frames ------------------------------------------------------------------

void Screen_Popup::update(float dt, bool)
{
    if (!mUpdateEnabled) {
        return;
    }
    mWidgetManager->update(dt);
    // Runs before the hero is placed further down, so the hero follows the tube's position of this
    // same frame and does not trail behind it.
    _updateWidgetAnimations(dt);
    if (mShineButton >= 0) {
        updateShine(dt, mShineButton, true);
    }
    _updateDecorations(dt);
    _updateTally(dt);

    if (mHero) {
        mHero->update(dt);
        if (mShowHero) {
            if (Ostra::Widget* tube = mWidgetManager->getWidget(kTube)) {
                mHero->setPosition(tube->getLocalPosition());
            }
        }
    }
    _updateBonusActors(dt);

    // The timer also runs once after the layout has loaded. It starts a level only if a choice has
    // set mExiting, and it does so in the single update in which it crosses zero.
    if (mOutroTimer > 0.0f) {
        mOutroTimer -= dt;
        if (mOutroTimer <= 0.0f && mExiting) {
            mShowHero = false;
            if (Ostra::GameScreen* game = inGameScreen()) {
                if (mReplay) {
                    inGameCalls.replayLevel(game, false);
                } else {
                    inGameCalls.nextLevel(game, false, false);
                }
            }
        }
    }

    // The game screen is set to draw pause only when the intro time has passed; the pause is
    // lifted again below just before the return to the game.
    if (mIntroTimer > 0.0f) {
        mIntroTimer -= dt;
        if (mIntroTimer <= 0.0f) {
            if (Ostra::GameScreen* game = inGameScreen()) {
                inGameCalls.setIsDrawPause(game, true);
            }
        }
    }

    // Asked on each update after the outro until the game screen reports its level loaded.
    // Clearing mExiting makes the return happen once, and mIsLeaving takes over the job of
    // refusing buttons.
    if (mExiting && mOutroTimer <= 0.0f) {
        Ostra::GameScreen* game = inGameScreen();
        if (game && inGameCalls.finishedLoading(game)) {
            mExiting = false;
            // The popup is on its way out: no button may start anything now.
            mIsLeaving = true;
            inGameCalls.setIsDrawPause(game, false);
            ScreenSettings::goGame(Ostra::PropertyList());
        }
    }
}

void Screen_Popup::_updateWidgetAnimations(float dt)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    for (auto& entry : mWidgetAnimations) {
        Ostra::Widget* widget = entry.first;
        AnimationInformation& info = entry.second;
        if (info.timeLeft > 0.0f) {
            info.timeLeft -= dt;
            // During the delay the quotient is above 1 and is clamped, which holds the widget at
            // its starting offset. With a delay and a duration of 1.25 it begins at 2 and moves
            // once it falls below 1. On the frame that crosses zero the clamp gives 0, so the
            // widget lands exactly on its resting place.
            float const q = info.duration > 0.0f ? info.timeLeft / info.duration : 0.0f;
            float p = q > 0.0f ? std::min(1.0f, q) : 0.0f;
            // For the way out the fraction is turned round, so the widget starts at home and ends
            // at the full offset.
            if (!info.animateIn) {
                p = 1.0f - p;
            }
            float const e = ease(p);
            for (AnimationType type : info.types) {
                if (type == AT_SLIDE) {
                    // With an offset of -1, a screen height of 640 and an eased value of 0.5, the
                    // widget stands 160 above its home.
                    widget->setLocalPosition(info.home + Ostra::Vector2(info.offset.X * screen.X * 0.5f * e,
                                                                        info.offset.Y * screen.Y * 0.5f * e));
                } else if (type == AT_SCALE) {
                    // An eased value of 1 gives startScale and 0 gives full size, so a star grows
                    // from 0 to 1.
                    float const s = 1.0f + (info.startScale - 1.0f) * e;
                    widget->setLocalScale(Ostra::Vector2(s, s));
                }
            }
            continue;
        }
        // The time left keeps falling below zero, and its negative is the time since the motion
        // ended; counting and bobbing run on that clock.
        info.timeLeft -= dt;
        float const since = -info.timeLeft;
        for (AnimationType type : info.types) {
            if (type == AT_COUNT) {
                // A target of 0 (or below) has nothing to count: it shows 0
                // instead of dividing by it.
                int shown = 0;
                if (info.countTarget > 0) {
                    // The share of the target is capped at 1, so the count stops on the target.
                    // For 1200 at 1000 per second, 0.6 seconds give a share of 0.5 and show 600.
                    float c = since * float(info.countRate) / float(info.countTarget);
                    c = c > 0.0f ? std::min(1.0f, c) : 0.0f;
                    shown = int(c * float(info.countTarget));
                }
                std::string const text = Ostra::StringHelper::intToStr(shown);
                if (widget->getWidgetType() == Ostra::WT_PUSH_BUTTON) {
                    auto* button = static_cast<Ostra::Widget_PushButton*>(widget);
                    // The text and its font size are renewed only when the number changes, not on
                    // each frame.
                    if (button->getText() != text) {
                        button->setText(text);
                        button->_resizeFont();
                    }
                } else if (widget->getWidgetType() == Ostra::WT_LABEL) {
                    auto* label = static_cast<Ostra::Widget_Label*>(widget);
                    if (label->getText() != text) {
                        label->setText(text);
                    }
                }
            } else if (type == AT_BOB) {
                float const q = info.settleTime > 0.0f ? since / info.settleTime : 0.0f;
                // The angle goes from minus to plus a quarter turn over the settle time, so the
                // factor 2 - sin falls from 3 to 1: the tube swings three times as far at first
                // and calms within 5 seconds. The swing itself starts at sin 0, so there is no
                // jump from the resting place.
                float const a = q > 0.0f ? -kPi * 0.5f + kPi * std::min(1.0f, q) : -kPi * 0.5f;
                float const y = info.home.Y +
                                (2.0f - std::sin(a)) * info.bobAmplitude.Y * std::sin(info.bobFrequency * since);
                widget->setLocalPosition(Ostra::Vector2(info.home.X, y));
            }
        }
    }
}

void Screen_Popup::_updateTally(float dt)
{
    // After the last line the index equals the number of lines and the label is not touched again,
    // so a kept line remains as it is.
    if (mTallyIndex >= static_cast<int>(mTallyTexts.size())) {
        return;
    }
    mTallyTimer -= dt;
    auto* label = widgetAs<Ostra::Widget_Label>(mWidgetManager, kTallyLabel, Ostra::WT_LABEL);
    Ostra::Color const& base = mTallyColor;
    if (label) {
        if (mTallyTimer >= kTallyFadeInStart) {
            // Here c is the part still missing: 1 until 3.5 seconds remain, 0.5 at 3.15 and 0 at
            // 2.8. All four channels are scaled together, alpha included.
            float const c = clamp01((mTallyTimer - kTallyFadeInStart) * kTallyFadeRate);
            label->setTextColor(Ostra::Color(base.R + int(c * -float(base.R)), base.G + int(c * -float(base.G)),
                                             base.B + int(c * -float(base.B)), base.A + int(c * -float(base.A))));
        } else if (!(mTallyTimer > kTallyFadeSeconds)) {
            bool const last = mTallyIndex == static_cast<int>(mTallyTexts.size()) - 1;
            // A last line that is to be kept skips the fade-out; the others go from full colour at
            // 0.7 seconds through half at 0.35 to nothing.
            if (!(last && mKeepLastTally)) {
                float const c = clamp01(mTallyTimer * kTallyFadeRate);
                label->setTextColor(Ostra::Color(int(c * float(base.R)), int(c * float(base.G)),
                                                 int(c * float(base.B)), int(c * float(base.A))));
            }
        }
    }
    if (mTallyTimer <= 0.0f) {
        ++mTallyIndex;
        if (mTallyIndex < static_cast<int>(mTallyTexts.size())) {
            mTallyTimer = kNextTallySeconds;
            if (label) {
                showPanelText(label, mTallyTexts[mTallyIndex]);
            }
        }
    }
}

void Screen_Popup::draw(int layer)
{
    if (layer == 0 || !mDrawEnabled) {
        return;
    }
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Height is passed as the bottom and 0 as the top, so y grows downward. The shift by -0.11
    // that follows puts drawing at z 0 just behind the near plane at 0.1, where it is not clipped.
    glOrthof(0.0f, screen.X, screen.Y, 0.0f, 0.1f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -0.11f);
    // Widgets are split at layer 5 so that the hero and the wind lie between the lower layers and
    // the upper ones.
    mWidgetManager->drawLayerRange(mSpriteBatch, 0, 4);
    mSpriteBatch.flush();

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    if (mHero && mShowHero) {
        mHero->draw(&mSpriteBatch, true);
    }
    _drawWind();
    mSpriteBatch.flush();

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mWidgetManager->drawLayerRange(mSpriteBatch, 5, -1);
    mSpriteBatch.flush();

    if (mIsBonus) {
        _drawBonus();
    }
    // Drawn last so that the shine lies over the button it marks and over the bonus drawing.
    drawShine();
}

// --- input ---------------------------------------------------------------------

void Screen_Popup::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    // A leaving choice has been made (replay or next level still loading, or
    // a navigation on its way): nothing else may start.
    if (mExiting || mIsLeaving) {
        return;
    }
    switch (widgetId) {
    case kTube:
        // A tap is ignored while the previous reaction plays; for the hero the flag is cleared
        // when the animation reports its end.
        if (mHero && !mTapBusy) {
            mTapBusy = true;
            mHero->playAnimationFromGroup(mHeadUp ? "TapTubeHeadUp" : "TapTubeHeadDown", Ostra::APM_ONCE, -1, false);
        } else if (mIsBonus && mPuffkinActor && !mTapBusy) {
            mTapBusy = true;
            mPuffkinActor->playAnimationFromGroup("Tap", Ostra::APM_ONCE, -1, false);
        }
        break;
    case kReplayButton:
        mExiting = true;
        mReplay = true;
        _animateWidgetsOut(Ostra::Vector2(0.0f, -2.0f));
        break;
    case kNextButton:
        // A playable next level waits for the outro and the load through mExiting, whereas the
        // level select is opened at once and needs only mIsLeaving.
        if (GameSettings::nextLevelUnlockable()) {
            mExiting = true;
            mReplay = false;
        } else {
            mIsLeaving = true;
            ScreenSettings::goLevelSelect(false);
        }
        _animateWidgetsOut(Ostra::Vector2(0.0f, 2.0f));
        break;
    case kLevelListButton:
        // The slide comes first because backKeyPressed merely sets the leaving flag and navigates.
        _animateWidgetsOut(Ostra::Vector2(0.0f, -2.0f));
        backKeyPressed();
        break;
    case kCollectiblesButton:
        // Neither leaving flag is set here, so the buttons answer again if the popup returns to
        // the top.
        ScreenSettings::goCollectiblesWithType(kCollectiblesButton, true);
        break;
    case kMainMenuButton:
        mIsLeaving = true;
        ScreenSettings::goMainMenu(false);
        break;
    default:
        break;
    }
}

void Screen_Popup::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    // The way back depends on the kind of level just played: bonus levels go to the chapter
    // select, secret ones to the main menu, others to the level select.
    if (GameSettings::currentLevelIsBonus) {
        ScreenSettings::goChapterSelect(false, Ostra::PropertyList());
    } else if (GameSettings::currentLevelIsSecret) {
        ScreenSettings::goMainMenu(false);
    } else {
        ScreenSettings::goLevelSelect(false);
    }
}

void Screen_Popup::_animateWidgetsOut(Ostra::Vector2 tubeOffset)
{
    // The timer is set to twice the 0.75 seconds of the slide, so the widgets have left before the
    // level load begins.
    mOutroTimer = kReloadDelay;
    for (auto& entry : mWidgetAnimations) {
        AnimationInformation& info = entry.second;
        info.delay = 0.0f;
        info.duration = kOutroSeconds;
        // Replacing the types ends counting, scaling and bobbing. The offsets of the intro stay,
        // so the widgets leave toward the side they came from, and only the tube is given a new
        // direction.
        info.types = {AT_SLIDE};
        info.timeLeft = kOutroSeconds;
        // Taken anew because a choice can come while the intro is still running; the widget then
        // leaves from where it is instead of jumping.
        info.home = entry.first->getLocalPosition();
        info.animateIn = false;
        if (entry.first->getWidgetNameAsInt() == kTube) {
            info.offset = tubeOffset;
        }
    }
    // From here on the end of a tap animation no longer changes what the hero plays.
    _listenToHero(false);
}

void Screen_Popup::_animationEventCallback(void* data)
{
    auto* event = static_cast<Ostra::AnimationEventCallbackParameters*>(data);
    if (!event || !mHero) {
        return;
    }
    if (event->event == Ostra::AET_FINISHED) {
        mTapBusy = false;
        // After each finished animation the hero returns to the falling loop that fits how it now
        // stands, or to head down once a level choice has been made.
        mHero->playAnimation(!mHeadUp || mExiting ? "TubeFallHeadDown" : "TubeFallHeadUp", 0.0f, Ostra::APM_LOOP, -1,
                             false);
    } else if (event->event == Ostra::AET_STARTED && event->animation) {
        std::string const& name = event->animation->getName();
        // The flip is noted when its animation starts, so that by the time it finishes mHeadUp
        // already selects the right loop and the right reaction to the next tap.
        if (name == "tube_tap_flipover") {
            mHeadUp = false;
        } else if (name == "tube_tap_flipback") {
            mHeadUp = true;
        }
    }
}

}  // namespace Tarrow
