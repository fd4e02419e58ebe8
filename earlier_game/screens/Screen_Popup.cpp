// The results popup's properties, entering, layout step and navigation.
#include "earlier_game/screens/Screen_Popup.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/KesselPlayScreenLink.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_MenuOverlay.h"
#include "earlier_game/world/KesselCharacter.h"
#include "earlier_game/world/KesselConstants.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"

#include <algorithm>
#include <cstdlib>

namespace Kessel {

namespace {

// Sound groups for the results jingle: loadPropertyList uses this one for storylines 0 and 2 and
// the next one for storyline 3. Other storylines request no jingle.
int const kJingleGroup = 121;
int const kQuorrelJingleGroup = 295;
// The screen askDialogue pushes. The two ids below travel in its "ID" property and tell the
// network dialogue from the log-in one.
unsigned const kDialogueScreen = 12;
int const kNoNetworkDialogueId = 6;
int const kNotLoggedInDialogueId = 17;

void send(Ostra::Message const& message) { Ostra::BroadcastManager::getInstancePtr()->messageTx(message); }

Ostra::SoundManager* sound() { return Ostra::SoundManager::getInstancePtr(); }

std::string text(char const* id) { return Ostra::TextManager::getString(id); }

// The bonus flag is passed in, while the secret flag is read from GameSettings on each call, so
// the answer follows the level that is current at that moment.
bool bonusOrSecret(bool bonus) { return bonus || GameSettings::currentLevelIsSecret; }

// Where the next button leads on a bonus or secret level, and where the back
// key leads from one. The credits, collection and challenge lists are not
// part of this program: the main menu stands in for the credits, the level
// select for the lists.
unsigned bonusExitScreen()
{
    // Keep this test in step with the next button's text in _finishedLoadingWidgets: LN_PK3 shows
    // CREDITS and a secret level MAIN_MENU, and those are the two cases that lead to the main
    // menu.
    if (GameSettings::currentLevelName == "LN_PK3" || GameSettings::currentLevelIsSecret) {
        return SCREEN_MAIN_MENU;
    }
    return SCREEN_LEVEL_SELECT;
}

// Adapts a Screen_Popup member function to the engine's callback interface. It holds a plain
// pointer, so the popup must still exist whenever invoke runs. The curve requests use it.
class MemberCall : public Ostra::Callback {
public:
    MemberCall(Screen_Popup* popup, void (Screen_Popup::*call)(void*)) : mPopup(popup), mCall(call) {}
    void invoke(void* data) override { (mPopup->*mCall)(data); }

private:
    Screen_Popup* mPopup;
    void (Screen_Popup::*mCall)(void*);
};

// Holds the shared JingleTarget instead of the popup. The popup's destructor sets target->popup to
// null, so a sound that arrives later finds no popup and is dropped.
class JingleAnswer : public Ostra::Callback {
public:
    explicit JingleAnswer(Ostra::SharedPtr<Screen_Popup::JingleTarget> target) : mTarget(target) {}
    void invoke(void* data) override
    {
        if (mTarget->popup) {
            mTarget->popup->_gotSE(data);
        }
    }

private:
    Ostra::SharedPtr<Screen_Popup::JingleTarget> mTarget;
};

}  // namespace

// _curveLoadCallback compares the loaded path with these strings to tell which curve arrived, so
// the requests must be made with the same constants.
char const* const Screen_Popup::kEaseInOutPath = "/Curves/ease_in_out.xml";
char const* const Screen_Popup::kEaseOutPath = "/Curves/ease_out.xml";
char const* const Screen_Popup::kBounceFadePath = "/Curves/one_to_one_bounce_fade.xml";

// Starts in normal mode and state 0. loadPropertyList must run before enter, because the mode it
// picks decides which layout enter builds. Times, star counts, drops and ids start at -1 for "not
// given", which keeps a real 0 distinct.
Screen_Popup::Screen_Popup()
    : KSScreen(SCREEN_POPUP),
      Ostra::MessageReceiver(GameSettings::kMessageCategory),
      mPlayTime(-1.0f),
      mParTime(-1.0f),
      mIsHiScore(false),
      mStars(-1),
      mNewStars(0),
      mDrops(-1),
      mCollectibleId(-1),
      mIsNewCollectible(false),
      mCollectibleAlert(false),
      mIsGrumboCollectible(false),
      mChallengeId(-1),
      mMessageColour(0, 0, 0, 255),
      mCollectibleTextColour(0, 0, 0, 255),
      mMessageTimer(0.0f),
      mMessageIndex(0),
      mLastMessageFades(false),
      mPostIndex(0),
      mSlideRate(0.0f),
      mCurtainDuration(0.15f),
      mCurtainCount(1),
      mPopDelayTimer(0.0f),
      mGoNext(false),
      mCounterValue(-1),
      mCounterTarget(0),
      mPreloadRequested(false),
      mMode(MODE_NORMAL),
      mState(0),
      mTimer(0.0f),
      mExiting(false),
      mExitTransitionStarted(false),
      mLevelReloaded(false),
      mReplay(false),
      mLevelRequestDone(true),
      mGlowAngle(0.0f),
      mActor(nullptr),
      mActorColour(0, 0, 0, 0),
      mShadowAlpha(0.0f),
      mLightingTint(0, 0, 0, 255),
      mLightingColour(0, 0, 0, 0),
      mSpotlightTimer(0.0f),
      mCurvesLoaded(0),
      mAmbientParticles(nullptr),
      mMagicParticles(nullptr),
      mSteamSpawnDivisor(3),
      mSparkleSpawnDivisor(8),
      mIsBonusLevel(false),
      mAttemptPackUnlock(true),
      mDrawEnabled(true),
      mUpdateEnabled(true),
      mStarType(1),
      mQuorrelStars(-1),
      mQuorrelTotalColour(0, 0, 0, 255),
      mQuorrelTotalTextScale(0.0f),
      mTotalQuorrelStars(0),
      mHasNewStars(false),
      mTimerAtExit(0.0f),
      mPopRequested(false)
{
    // The tweaker receives the address of a member, so the mapping may not outlive this object;
    // the destructor removes it by owner.
    Ostra::ValueTweaker::mapTweakableValue("CURTAIN_DURATION", &mCurtainDuration, this);
    _setupRenderTextureBuffer();
}

Screen_Popup::~Screen_Popup()
{
    Ostra::ValueTweaker::removeMappingsForOwner(this);
    delete mAmbientParticles;
    delete mMagicParticles;
    // The target exists only after a jingle was requested, and a JingleAnswer may hold it longer
    // than the popup lives. Clearing the pointer cuts off every such answer at once.
    if (mJingleTarget.get()) {
        mJingleTarget->popup = nullptr;
    }
}

// --- small helpers ---

int Screen_Popup::fadeValue(float x)
{
    // The ends are handled first so that the cast stays within 0..255. In between, the fraction is
    // cut off: 0.5 gives int(127.5) = 127.
    if (x <= 0.0f) {
        return 0;
    }
    if (x >= 1.0f) {
        return 255;
    }
    return int(255.0f * x);
}

// Alpha takes the same value as the colour channels, so the result runs from transparent black to
// opaque white: 0.5 gives 127 in all four.
Ostra::Color Screen_Popup::grey(float x)
{
    int const g = fadeValue(x);
    return Ostra::Color(g, g, g, g);
}

// Alpha is scaled along with the colour, so x = 0 gives transparent black. Unlike in grey, x is
// not clamped; callers keep it within 0..1.
Ostra::Color Screen_Popup::scaledColour(Ostra::Color const& c, float x)
{
    return Ostra::Color(int(x * c.R), int(x * c.G), int(x * c.B), int(x * c.A));
}

// The counterpart of scaledColour: x = 0 returns c unchanged and x = 1 gives transparent black.
// The truncation falls on the part taken away, so a channel of 255 at x = 0.5 becomes 255 - 127 =
// 128, not 127.
Ostra::Color Screen_Popup::fadedOutColour(Ostra::Color const& c, float x)
{
    return Ostra::Color(c.R - int(x * c.R), c.G - int(x * c.G), c.B - int(x * c.B), c.A - int(x * c.A));
}

std::string Screen_Popup::bonusTimeText(int seconds)
{
    // _queueMessages reads the empty string as "no time bonus" and queues nothing. Otherwise
    // seconds are padded to two digits: 65 ends in "1:05".
    if (seconds < 1) {
        return std::string();
    }
    int const s = seconds % 60;
    return text("BONUS_TIME") + ": " + std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") +
           std::to_string(s);
}

std::string Screen_Popup::substituteName(std::string const& format, std::string const& name)
{
    // Text-table entries are data, never formats: only the two placeholders
    // are replaced; a stray "%d" or "%n" stays plain text.
    std::string out;
    // One pass over the format, and inserted names are not scanned again, so a name that itself
    // contains "%s" is copied as it stands. Near the end compare looks only at the characters
    // left, so a lone final "%" is plain text.
    for (size_t i = 0; i < format.size();) {
        if (format.compare(i, 2, "%s") == 0) {
            out += name;
            i += 2;
        } else if (format.compare(i, 6, "{name}") == 0) {
            out += name;
            i += 6;
        } else {
            out += format[i++];
        }
    }
    return out;
}

// Counts outside 1..3 get the zero-star title, including the -1 of a missing "Stars" property. The
// Quorrel look replaces this choice with its own in _finishedLoadingWidgets.
char const* Screen_Popup::titleTextId(int stars)
{
    switch (stars) {
    case 3:
        return "THREE_STAR_WIN";
    case 2:
        return "TWO_STAR_WIN";
    case 1:
        return "ONE_STAR_WIN";
    default:
        return "ZERO_STAR_WIN";
    }
}

// The helpers below take a null result to mean that the current layout has no such widget and skip
// it, which lets the layouts of the different modes share one code path.
Ostra::Widget* Screen_Popup::widget(int id) const { return mWidgetManager->getWidget(id); }

// Null both when the widget is missing and when it is of another kind, so one test by the caller
// covers both.
Ostra::Widget_Label* Screen_Popup::label(int id) const { return dynamic_cast<Ostra::Widget_Label*>(widget(id)); }

void Screen_Popup::setVisible(int id, bool visible)
{
    if (Ostra::Widget* w = widget(id)) {
        w->setVisible(visible);
    }
}

void Screen_Popup::setBackground(int id, Ostra::Color const& colour)
{
    if (Ostra::Widget_Label* l = label(id)) {
        l->setBGColor(colour);
    }
}

// Labels and push buttons each have their own setTextColor, hence the two casts. Other widgets and
// missing ones are left alone.
void Screen_Popup::setTextColour(int id, Ostra::Color const& colour)
{
    Ostra::Widget* w = widget(id);
    if (auto* l = dynamic_cast<Ostra::Widget_Label*>(w)) {
        l->setTextColor(colour);
    } else if (auto* b = dynamic_cast<Ostra::Widget_PushButton*>(w)) {
        b->setTextColor(colour);
    }
}

void Screen_Popup::slide(int id, Ostra::Vector2 const& from, Ostra::Vector2 const& to, float c)
{
    if (Ostra::Widget* w = widget(id)) {
        w->setLocalPosition(from + (to - from) * c);
    }
}

// A missing widget yields a default Vector2 instead of failing, so home positions can be recorded
// without a check for each widget.
Ostra::Vector2 Screen_Popup::position(int id) const
{
    Ostra::Widget* w = widget(id);
    return w ? w->getLocalPosition() : Ostra::Vector2();
}

// The Grumbo look reports 0 here although loadPropertyList sets its mCurtainCount to 1, so ask
// this method for the number in use instead of reading the field.
int Screen_Popup::curtainsInUse() const { return mMode == MODE_GRUMBO ? 0 : mCurtainCount; }

// --- properties ---

void Screen_Popup::loadPropertyList(Ostra::PropertyList const& p)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // A missing key yields the fallback, so the sender may leave out what does not apply. A key
    // that is present is used as given, even when its value is 0 or negative.
    auto intOr = [&p](char const* key, int fallback) {
        Ostra::Property const* v = p.getValueForKey(key);
        return v ? v->asInt() : fallback;
    };
    auto floatOr = [&p](char const* key, float fallback) {
        Ostra::Property const* v = p.getValueForKey(key);
        return v ? v->asFloat() : fallback;
    };
    // Only the presence of the key picks the look; its value is not read, so "IsGrumbo" set to 0
    // still selects it. Grumbo wins when both keys are given, and with neither the mode stays
    // normal.
    if (p.getValueForKey("IsGrumbo")) {
        mMode = MODE_GRUMBO;
        mCurtainDuration = 0.35f;
        mCurtainCount = 1;
        mSpotlightTexture = Ostra::TextureManager::getManager()->getTexture(
            "/Textures/grumbo_spotlight.jpg", Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS,
            false);
        // Positions are fractions of the screen, while both sides of the size come from the width,
        // which keeps the spotlight square. A 1000 by 2000 screen gives position (500, 1380) and
        // size 1000 by 1000.
        mSpotlightPos = Ostra::Vector2(0.5f * screen.X, 0.69f * screen.Y);
        mSpotlightSize = Ostra::Vector2(screen.X, screen.X);
    } else if (p.getValueForKey("IsQuorrel")) {
        mMode = MODE_QUORREL;
        mCurtainCount = 2;
        mSpotlightTexture = Ostra::TextureManager::getManager()->getTexture(
            "/Textures/QD_result_spotlight.jpg", Ostra::SharedPtr<Ostra::Callback>(),
            Ostra::FileManager::PP_USE_TAGS, false);
        mSpotlightPos = Ostra::Vector2(0.5f * screen.X, 0.49f * screen.Y);
        mSpotlightSize = Ostra::Vector2(0.65f * screen.X, 0.65f * screen.X);
    }
    // Taken after the branches above so that the base values match the chosen look.
    mSpotlightBasePos = mSpotlightPos;
    mSpotlightBaseSize = mSpotlightSize;
    mChallengeId = intOr("ChallengeID", -1);
    mPlayTime = floatOr("PlayTime", -1.0f);
    mParTime = floatOr("ParTime", -1.0f);
    mStars = intOr("Stars", -1);
    mNewStars = intOr("NewStars", 0);
    mHasNewStars = mNewStars > 0;
    mDrops = intOr("Drops", -1);
    mIsHiScore = intOr("IsHiScore", 0) != 0;
    mIsBonusLevel = intOr("IsBonusLevel", 0) != 0;
    // Other modes ignore the key and keep the constructor's type 1.
    if (mMode == MODE_QUORREL) {
        mStarType = intOr("StarType", mStarType);
    }
    mQuorrelStars = intOr("QuorrelStars", -1);
    mTotalQuorrelStars = intOr("TotalQuorrelStars", 0);
    // Without an id mCollectibleId stays -1, which makes _queueMessages stop before it handles a
    // collectible. The name arrives as a text id and is translated here.
    if (p.getValueForKey("CollectibleID")) {
        mCollectibleId = intOr("CollectibleID", -1);
        mIsNewCollectible = intOr("IsNewCollectible", 0) != 0;
        if (Ostra::Property const* name = p.getValueForKey("CollectibleName")) {
            mCollectibleName = Ostra::TextManager::getString(name->asString());
        }
        mIsGrumboCollectible = intOr("GrumboCollectible", 0) == 1;
    }
    mCollectibleAlert = intOr("CollectibleAlert", 0) != 0;
    mAttemptPackUnlock = intOr("AttemptPackUnlock", 1) != 0;

    // The results jingle.
    int group = -1;
    int index = 0;
    int const storyline = int(GameSettings::currentStoryline);
    if (storyline == 0 || storyline == 2) {
        group = kJingleGroup;
        if (Ostra::Property const* soundIndex = p.getValueForKey("SoundIndex")) {
            int const count = sound() ? sound()->soundCountForGroup(group) : 0;
            // A bonus level takes the group's last sound, others the requested one. An index
            // outside 0..count-1, or a secret level, gets a random sound instead. With 5 sounds a
            // bonus level plays 4, while a request for 7 becomes a random 0..4. The test of count
            // also keeps the modulo from dividing by zero.
            index = mIsBonusLevel ? count - 1 : soundIndex->asInt();
            if ((index >= count || index < 0 || GameSettings::currentLevelIsSecret) && count > 0) {
                index = std::rand() % count;
            }
        }
    } else if (storyline == 3) {
        group = kQuorrelJingleGroup;
    }
    if (sound()) {
        // The Grumbo look requests no jingle. std::max lifts the -1 that a bonus level gets from
        // an empty group to 0. The music stops below in every mode, whether or not a jingle was
        // requested.
        if (group >= 0 && GameSettings::musicOn && (mMode == MODE_NORMAL || mMode == MODE_QUORREL)) {
            requestJingle(group, std::max(0, index));
        }
        sound()->stopMusic();
    }
}

void Screen_Popup::requestJingle(int group, int index)
{
    if (!sound()) {
        return;
    }
    // One target is made on the first request and shared by later ones, so the destructor has a
    // single pointer to clear.
    if (!mJingleTarget.get()) {
        mJingleTarget = Ostra::SharedPtr<JingleTarget>(new JingleTarget());
        mJingleTarget->popup = this;
    }
    sound()->newSoundSpecific(group, index, Ostra::SharedPtr<Ostra::Callback>(new JingleAnswer(mJingleTarget)),
                              Ostra::PropertyList());
}

// Runs when the requested sound arrives. The instance is kept so that exit and beingStacked can
// stop it and regainedTop can start it again; an answer without an instance plays nothing.
void Screen_Popup::_gotSE(void* data)
{
    auto const* loaded = static_cast<Ostra::SoundInstanceLoadedParameters*>(data);
    if (!loaded) {
        return;
    }
    mJingle = loaded->instance;
    if (mJingle.get()) {
        mJingle->play(1.0f);
    }
}

// --- entering ---

void Screen_Popup::enter()
{
    Ostra::Message analytics(GameSettings::kMessageCategory, GameSettings::kAnalyticsMessage);
    analytics.mProperties.setValueForKey("Event", Ostra::Property("ScreenEvent"));
    analytics.mProperties.setValueForKey("ScreenEnter", Ostra::Property("Screen_Popup"));
    send(analytics);

    // mActor stays null on bonus levels and in the Quorrel look, so code that uses it must test it
    // first, as exit does.
    if (!mIsBonusLevel) {
        Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
        if (mMode == MODE_GRUMBO) {
            // A challenge level may not have made him; the stage needs him anyway.
            mActor = roomCharacterActor(kGrumboCharacter);
        } else if (mMode == MODE_NORMAL) {
            mActor = characters->getSkeletonActorWithID(0);
        }
    }
    // Set before _buildUI, because the curve requests made in there end in a callback that moves
    // the state to 1. A reset after the build could undo that start and leave the buttons dead.
    mState = 0;
    _buildUI();
    _setUpCurtains();

    // The flag limits the popup to one preload request even if enter runs again. It is set whether
    // or not a play screen is there to take the request.
    if (!mPreloadRequested) {
        mPreloadRequested = true;
        if (PlayScreenLink* play = playScreenLink()) {
            play->preloadLevel(true);
        }
    }
    Ostra::Message ads(GameSettings::kMessageCategory, kShowAdsMessage);
    ads.mProperties.setValueForKey("ScreenName", Ostra::Property(int(SCREEN_POPUP)));
    send(ads);
}

// The actor is borrowed: its colour goes back to white here, and the destructor does not delete
// it. The jingle is stopped so that it does not run on into the next screen.
void Screen_Popup::exit()
{
    if (mJingle.get()) {
        mJingle->stop();
    }
    if (mActor) {
        mActor->setColor(Ostra::Color::White);
    }
}

// The counterpart of regainedTop, for the time another screen covers the popup. What is switched
// off here must be switched on again there.
void Screen_Popup::beingStacked()
{
    KSScreen::beingStacked();
    mDrawEnabled = false;
    mUpdateEnabled = false;
    if (mJingle.get()) {
        mJingle->stop();
    }
}

void Screen_Popup::regainedTop()
{
    mDrawEnabled = true;
    mUpdateEnabled = true;
    // Music that a covering screen may have started is paused first, so that it does not sound
    // over the jingle restarted below.
    if (sound()) {
        sound()->pauseMusic();
    }
    if (mJingle.get()) {
        mJingle->play(1.0f);
    }
}

void Screen_Popup::_buildUI()
{
    // The challenge id chooses between the two Grumbo layouts only; the normal and Quorrel looks
    // keep one layout each.
    std::string name = "Popup";
    if (mMode == MODE_QUORREL) {
        name = "Popup_Quorrel";
    } else if (mMode == MODE_GRUMBO) {
        name = mChallengeId >= 0 ? "Popup_GrumboChallenge" : "Popup_Grumbo";
    }
    // The result is handed on by a direct call, so the address of this local stays valid for as
    // long as _finishedLoadingWidgets needs it.
    bool loaded = loadKesselLayout(name);
    _finishedLoadingWidgets(&loaded);
}

// Prepares the loaded layout in an order that matters: looks and texts first, then moved widgets,
// then the recorded homes, then messages, and the curve requests near the end because they start
// the sequence. If the layout failed to load, no curve is requested, the state stays 0 and
// handleEvent ignores the buttons; the back key still leads away.
void Screen_Popup::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    bool const special = bonusOrSecret(mIsBonusLevel);

    // 1-3: the next button's text, the main-menu text, hidden extras.
    if (GameSettings::currentLevelPackName.empty()) {
        // A level outside any pack has no following level to go to.
        if (Ostra::Widget* next = widget(kNextButton)) {
            next->setEnabled(false);
        }
    }
    auto buttonText = [this](int id, char const* textId) {
        if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget(id))) {
            button->setText(text(textId));
        }
    };
    if (special) {
        std::string const& pack = GameSettings::currentLevelPackName;
        // The first match wins, so LN_PK3 reads CREDITS even if it is also marked secret. A bonus
        // level of any pack not named here falls through to LEVELS.
        char const* nextText = GameSettings::currentLevelName == "LN_PK3" ? "CREDITS"
                               : GameSettings::currentLevelIsSecret         ? "MAIN_MENU"
                               : pack == "LP_BONUS_GRUMBO"                  ? "CHALLENGES"
                               : pack == "LP_BONUS"                         ? "COLLECTION"
                                                                            : "LEVELS";
        buttonText(kNextButton, nextText);
        buttonText(kMainMenuButton, "MAIN_MENU");
    } else if (mChallengeId >= 0) {
        buttonText(kNextButton, "CHALLENGES");
        buttonText(kMainMenuButton, "MAIN_MENU");
    }
    setVisible(kLikeButton, false);
    setVisible(kLikeCount, false);
    setVisible(kCollectionButton, false);

    // 4: the Quorrel look's stars and total.
    if (mMode == MODE_QUORREL) {
        mPlusOneHomePos = position(kQuorrelPlusOne);
        if (Ostra::Widget_Label* total = label(kQuorrelTotal)) {
            mQuorrelTotalColour = total->getTextColor();
            mQuorrelTotalTextScale = total->getTextScale();
            total->setText(std::to_string(mTotalQuorrelStars));
        }
        // The layout carries one slot and star template for each star type, and the first slot and
        // star take their look from it. Any type other than 2 uses the first pair.
        int const slotTemplate = mStarType == 2 ? kQuorrelSlotTemplate2 : kQuorrelSlotTemplate1;
        int const starTemplate = mStarType == 2 ? kQuorrelStarTemplate2 : kQuorrelStarTemplate1;
        Ostra::Widget_Label* slot = label(kStarSlot0);
        Ostra::Widget_Label* star = label(kStar0);
        if (slot && label(slotTemplate)) {
            slot->setBaseSize(label(slotTemplate)->getBaseSize());
            slot->setBGTexture(label(slotTemplate)->getBGTexture());
        }
        if (star && label(starTemplate)) {
            star->setBGTexture(label(starTemplate)->getBGTexture());
        }
        // Type 2 shows ten stars: each slot takes the first slot's look and gets a copy of the
        // first star on top. This must follow the template step above, or the copies would carry
        // the wrong texture. A copy is named after its slot's id plus 20, so slot id 40 would give
        // "60".
        if (mStarType == 2 && slot && star) {
            for (int s = kQuorrelSlot0; s < kQuorrelSlot0 + 10; ++s) {
                Ostra::Widget_Label* target = label(s);
                if (!target) {
                    continue;
                }
                target->setBaseSize(slot->getBaseSize());
                target->setLayer(slot->getLayer());
                target->setBGTexture(slot->getBGTexture());
                auto* copy = new Ostra::Widget_Label(*star);
                copy->setLocalPosition(target->getLocalPosition());
                copy->setName(std::to_string(s + 20));
                mWidgetManager->addWidget(copy, 0);
            }
            // The two originals served only as patterns for the copies and are moved a full screen
            // width and height into the negative, out of view.
            slot->setLocalPosition(Ostra::Vector2(-screen.X, -screen.Y));
            star->setLocalPosition(Ostra::Vector2(-screen.X, -screen.Y));
        }
        // Only a count of exactly 0 disables the button; the -1 of a missing count leaves it
        // enabled.
        if (mStars == 0) {
            if (Ostra::Widget* next = widget(kNextButton)) {
                next->setEnabled(false);
            }
        }
    }

    // 5-6: star count, star size, panel and stage homes.
    if (Ostra::Widget_Label* stars = label(kStarsLabel)) {
        stars->setText("Stars: " + std::to_string(mStars));
    }
    if (Ostra::Widget* slot = widget(kStarSlot0)) {
        // Size on screen is scale times base size: scale 0.5 and base 128 give 64. It is measured
        // after step 4, which may have given the slot a template's base size.
        mStarSize = Ostra::Vector2(slot->getLocalScale().X * slot->getBaseSize().X,
                                   slot->getLocalScale().Y * slot->getBaseSize().Y);
    }
    mPanelHomePos = position(kPanel);
    if (widget(kStage)) {
        mStageHomePos = position(kStage);
    }

    // 7: bonus levels raise the buttons; two score rows are re-centred.
    if (mIsBonusLevel) {
        // Must stay before step 8, or the buttons' recorded homes would be their old places. X is
        // kept; on a screen 1000 high, Y becomes 650.
        for (int id : {kReplayButton, kNextButton}) {
            if (Ostra::Widget* w = widget(id)) {
                w->setLocalPosition(Ostra::Vector2(w->getLocalPosition().X, 0.65f * screen.Y));
            }
        }
    }
    if (mIsBonusLevel || mMode == MODE_GRUMBO) {
        for (int row = 0; row < 2; ++row) {
            // Spreads two rows over the space of three. Captions at Y 100, 200 and 300 put row 0
            // at 150 and row 1 at 250. Each row reads the place of the row after it, so the loop
            // must run upwards: starting with row 1 would move it to 250 first and put row 0 at
            // 175.
            float const y = (position(kRowCaption0 + row).Y + position(kRowCaption0 + row + 1).Y) * 0.5f;
            for (int id : {kRowCaption0 + row, kRowValue0 + row}) {
                if (Ostra::Widget* w = widget(id)) {
                    w->setLocalPosition(Ostra::Vector2(w->getLocalPosition().X, y));
                }
            }
        }
    }

    // 8: button homes.
    for (int i = 0; i < 4; ++i) {
        // Relies on the four button ids following one another from kReplayButton; a renumbered id
        // would record the wrong widget.
        mButtonHomePos[i] = position(kReplayButton + i);
    }
    // Half a screen height beyond the screen's range in Y, with X unchanged, so a slide to it
    // leaves the screen in a straight line.
    mMenuButtonExitPos = Ostra::Vector2(mButtonHomePos[2].X, 1.5f * screen.Y);

    // 9: title.
    char const* title = titleTextId(mStars);
    if (mMode == MODE_QUORREL) {
        // Type 2 succeeds only with all ten Quorrel stars, so 9 still reads TRY_AGAIN; the other
        // type needs a star count of exactly 1.
        bool const success = mStarType == 2 ? mQuorrelStars == 10 : mStars == 1;
        title = success ? "THREE_STAR_WIN" : "TRY_AGAIN";
    }
    if (Ostra::Widget_Label* t = label(kTitle)) {
        t->setText(text(title));
    }

    // 10: scores.
    std::vector<int> const scores =
        GameSettings::calculateScores(int(mPlayTime), int(mParTime), mStars, mDrops);
    // The first three scores fill the rows and the fourth is the total to reach; a shorter result
    // leaves the remaining rows as the layout has them and the total at 0. The scores must be
    // computed before _queueMessages, which adds a second to mParTime.
    for (int i = 0; i < 3 && i < int(scores.size()); ++i) {
        if (Ostra::Widget_Label* value = label(kRowValue0 + i)) {
            value->setText(std::to_string(scores[size_t(i)]));
        }
    }
    mCounterTarget = scores.size() > 3 ? scores[3] : 0;
    if (Ostra::Widget_Label* total = label(kTotal)) {
        total->setText("");
        total->setTextScale(1.0f);
    }

    // 11-12, 14-15: messages, collectible, pack unlock.
    mMessageColour = label(kMessage) ? label(kMessage)->getTextColor() : mMessageColour;
    _queueMessages();

    // 13: challenge description.
    if (mChallengeId >= 0) {
        // Shown but fully transparent, so that they can be faded in later by colour alone.
        setTextColour(kChallengeCaption, Ostra::Color(0, 0, 0, 0));
        setTextColour(kChallengeText, Ostra::Color(0, 0, 0, 0));
        setVisible(kChallengeCaption, true);
        setVisible(kChallengeText, true);
        if (Ostra::Widget_Label* description = label(kChallengeText)) {
            bool available = true;
            std::string body = GameSettings::getChallengeDescription(mChallengeId, available);
            // Grows the text with the screen width, from 1 at 320 or less to 2 at 768 or more; a
            // width of 544 gives 1 + 224 / 448 = 1.5.
            float const factor = 1.0f + std::clamp((screen.X - 320.0f) / 448.0f, 0.0f, 1.0f);
            float scale = 0.9f * factor;
            if (Ostra::BitmapFont* font = Ostra::FontManager::getInstancePtr()->getFont("normal")) {
                // Dividing the wanted line height by the font's own makes the text equally tall
                // whatever font is loaded. The text is wrapped at this same scale to the label's
                // width on screen, so the two must change together. Without the font the text
                // stays unwrapped at the plain scale.
                scale = KesselConstants::DESIRED_TEXT_LINE_HEIGHT / font->mLineHeight * 0.9f * factor;
                body = font->wrapString(body, scale,
                                        description->getLocalScale().X * description->getBaseSize().X);
            }
            description->setText(body);
            description->setTextScale(scale);
            description->_setTextTopLeft();
        }
    }
    _queuePackUnlock();

    // 16-18: backdrop, themed stars, the Grumbo panel's sides.
    if (!mTileTexture.empty()) {
        if (Ostra::Widget_Label* backdrop = label(kBackdrop)) {
            backdrop->setBGTexture(Ostra::TextureManager::getManager()->getTexture(
                "/Textures/" + mTileTexture + ".jpg", Ostra::SharedPtr<Ostra::Callback>(),
                Ostra::FileManager::PP_USE_TAGS, false));
        }
    }
    // The Quorrel look is left out because its stars took their texture from a template in step 4.
    if (mMode == MODE_NORMAL && !GameSettings::themeSuffix.empty()) {
        auto themed = Ostra::TextureManager::getManager()->getTexture(
            GameSettings::appendBobberSuffix("/Textures/LRS_BOBBER_SUCCESS") + ".png",
            Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
        for (int id = kStar0; id < kStar0 + 3; ++id) {
            if (Ostra::Widget_Label* star = label(id)) {
                star->setBGTexture(themed);
            }
        }
    }
    if (mMode == MODE_GRUMBO) {
        if (Ostra::Widget* height = widget(kGrumboPanelHeight)) {
            // The reference widget's height on screen, so the sides follow the layout: scale 2 and
            // base 150 give 300 for widget 55 and -300 for widget 56. Their widths are kept.
            float const h = height->getLocalScale().Y * height->getBaseSize().Y;
            if (Ostra::Widget* w = widget(55)) {
                w->setBaseSize(Ostra::Vector2(w->getBaseSize().X, h));
            }
            if (Ostra::Widget* w = widget(56)) {
                w->setBaseSize(Ostra::Vector2(w->getBaseSize().X, -h));
            }
        }
    }

    // 19: the curves; the sequence starts when all three are in.
    char const* const paths[3] = {kEaseInOutPath, kEaseOutPath, kBounceFadePath};
    // The callback counts the answers, so each curve must be requested once. A curve that never
    // arrives holds the popup in state 0.
    for (int i = 0; i < 3; ++i) {
        mCurveRequests[i].request(paths[i], Ostra::SharedPtr<Ostra::Callback>(
                                                new MemberCall(this, &Screen_Popup::_curveLoadCallback)));
    }

    // 20: the level's like count (its widgets stay hidden).
    Ostra::Message likes(GameSettings::kMessageCategory, kLikeCountRequest);
    likes.mProperties.setValueForKey("LevelPackID", Ostra::Property(GameSettings::currentLevelPackFacebookName));
    // The index counts from 0 and the id sent from 1, so the first level goes out as 1.
    likes.mProperties.setValueForKey("LevelID", Ostra::Property(GameSettings::currentLevelIndex + 1));
    send(likes);
}

// Queues the bonus time, then the high score, then a new find; _queuePackUnlock adds its message
// after these. mLastMessageFades describes the last entry only, so each push has to set it anew,
// and it stays true only when the bonus time ends the queue.
void Screen_Popup::_queueMessages()
{
    // The added second makes the whole seconds below round up: par 60 and play 58.5 give int(2.5)
    // = 2, an equal time gives 1, and play 61 gives 0 and no message. The member itself is
    // changed, so this method may run only once for each popup.
    mParTime += 1.0f;
    int const d = int(mParTime - mPlayTime);
    if (GameSettings::currentStoryline != 3) {
        std::string const bonus = bonusTimeText(d);
        if (!bonus.empty()) {
            mMessages.push_back(bonus);
            mLastMessageFades = true;
        }
        if (mIsHiScore) {
            mMessages.push_back(text("HI_SCORE"));
            mLastMessageFades = false;
        }
    }
    if (mCollectibleId == -1) {
        return;
    }
    namespace C = DB::CollectibleInfo;
    namespace F = DB::FoodInfo;
    // Only the table changes with the kind of find, since "Basename" and "ID" are read from
    // either. When no row matches, the picture keeps the layout's texture.
    std::string const table = mIsGrumboCollectible ? F::TABLE : C::TABLE;
    Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, "Basename", table, "ID=?", "", Ostra::SqlArgs{mCollectibleId});
    if (row.next()) {
        if (Ostra::Widget_Label* picture = label(kCollectiblePicture)) {
            picture->setBGTexture(Ostra::TextureManager::getManager()->getTexture(
                "/Textures/" + row.getStringAtIndex(0) + ".png", Ostra::SharedPtr<Ostra::Callback>(),
                Ostra::FileManager::PP_USE_TAGS, false));
        }
    }
    if (mIsNewCollectible) {
        mMessages.push_back(substituteName(text("FOUND"), mCollectibleName));
        mLastMessageFades = false;
    } else {
        // A find the player already has queues no message; its picture is dimmed to half strength
        // instead.
        setBackground(kCollectiblePicture, Ostra::Color(0.5f, 0.5f, 0.5f, 0.5f));
    }
    if (Ostra::Widget_Label* caption = label(kCollectibleCaption)) {
        mCollectibleTextColour = caption->getTextColor();
    }
}

// Announces a newly opened pack once. It needs at least one star, permission from the sender
// (granted when the key is missing) and a pack id filled in by canUnlockNextLevelPack. The query
// finds a row only while HasAlerted is 0, so later results stay silent.
void Screen_Popup::_queuePackUnlock()
{
    int packId = -1;
    if (mStars < 1 || !mAttemptPackUnlock || !GameSettings::canUnlockNextLevelPack(packId, mNewStars)) {
        return;
    }
    namespace P = DB::LevelPackInfo;
    Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, "HasAlerted", P::TABLE,
                                "PackType=0 AND ID=? AND HasAlerted=0", "", Ostra::SqlArgs{packId});
    if (!row.next()) {
        return;
    }
    mMessages.push_back(text("UNLOCKED"));
    mLastMessageFades = false;
    // Marked when the message is queued, not when it is seen, so a player who leaves early is not
    // told again.
    Ostra::DatabaseManager::updateEntry(DB::kSaveDatabaseKey, P::TABLE, "HasAlerted=1", "ID=?",
                                        Ostra::SqlArgs{packId});
}

void Screen_Popup::askDialogue(int type, std::string const& header, std::string const& body, int id)
{
    Ostra::PropertyList dialogue;
    dialogue.setValueForKey("DialogueType", Ostra::Property(type));
    dialogue.setValueForKey("Header", Ostra::Property(header));
    dialogue.setValueForKey("Body", Ostra::Property(body));
    // A negative id leaves the property out altogether. The push below is committed at once and
    // without the standard fade used for leaving.
    if (id >= 0) {
        dialogue.setValueForKey("ID", Ostra::Property(id));
    }
    Ostra::ScreenManager::pushScreen(kDialogueScreen, dialogue);
    Ostra::ScreenManager::commitScreenChanges();
}

// Curves may arrive in any order, so the path decides which member is filled. An unknown path
// returns before the count goes up. The third known curve starts the sequence at state 1 with the
// timer at 0.
void Screen_Popup::_curveLoadCallback(void* data)
{
    auto const* loaded = static_cast<Ostra::CurveLoadedCallbackParameters*>(data);
    if (!loaded) {
        return;
    }
    if (loaded->path == kEaseInOutPath) {
        mEaseInOutCurve = loaded->curve;
    } else if (loaded->path == kEaseOutPath) {
        mEaseOutCurve = loaded->curve;
    } else if (loaded->path == kBounceFadePath) {
        mBounceFadeCurve = loaded->curve;
    } else {
        return;
    }
    ++mCurvesLoaded;
    if (mCurvesLoaded >= 3) {
        mState = 1;
        mTimer = 0.0f;
    }
}

// --- navigation ---

void Screen_Popup::goLevelSelect(bool movingOn)
{
    if (sound()) {
        sound()->stopMusic();
    }
    Ostra::PropertyList properties;
    // Asks the level select to open on the following pack: from pack index 2 it sends 3. Without
    // the key no pack is asked for.
    if (movingOn) {
        properties.setValueForKey("MoveToPack", Ostra::Property(GameSettings::currentLevelPackIndex + 1));
    }
    // Emptying the stack takes the play screen away together with the popup. The pop and the push
    // are queued and take effect together in the commit.
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(SCREEN_LEVEL_SELECT, properties);
    Screen_MenuOverlay::commitWithStandardFade();
}

// Begins the way out for replay and next while the popup stays on screen. The timer's old value
// must be saved before it is reset. mExiting blocks a second press, mGoNext and mReplay are always
// opposites, and mLevelRequestDone is cleared because the level has yet to be asked for.
void Screen_Popup::_startLeaving(bool goNext)
{
    mTimerAtExit = mTimer;
    mExiting = true;
    mTimer = 0.0f;
    mState = 8;
    mGoNext = goNext;
    mReplay = !goNext;
    mLevelRequestDone = false;
    _particleFadeOut();
    send(Ostra::Message(GameSettings::kMessageCategory, kHideAdsMessage));
}

void Screen_Popup::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    // Presses are ignored while the popup is still building up. State 8, set by _startLeaving,
    // passes this test, which is why the replay and next cases check mExiting themselves.
    if (mState < 7) {
        return;
    }
    switch (widgetId) {
    case kReplayButton:
        if (!mExiting) {
            _startLeaving(false);
        }
        break;
    case kNextButton:
        if (mExiting) {
            break;
        }
        // A challenge on a bonus or secret level skips this branch and takes the exit that
        // bonusExitScreen chooses.
        if (mChallengeId >= 0 && !bonusOrSecret(mIsBonusLevel)) {
            // The challenge list is not part of this program.
            Ostra::ScreenManager::popAllScreens();
            Ostra::ScreenManager::pushScreen(SCREEN_LEVEL_SELECT);
            Screen_MenuOverlay::commitWithStandardFade();
        } else if (bonusOrSecret(mIsBonusLevel)) {
            if (sound()) {
                sound()->stopMusic();
            }
            Ostra::ScreenManager::popAllScreens();
            if (bonusExitScreen() == SCREEN_MAIN_MENU) {
                GameSettings::goMainMenu(false);
            } else {
                Ostra::ScreenManager::pushScreen(SCREEN_LEVEL_SELECT);
            }
            Screen_MenuOverlay::commitWithStandardFade();
        } else if (GameSettings::nextLevelUnlockable() && playScreenLink()) {
            // Moving on needs the play screen to load the level, so without a link the player goes
            // to the level select even when the next level is open.
            _startLeaving(true);
        } else {
            // Only a locked bonus (or calendar) level follows: the player goes
            // on to the next pack when it is open, as after a pack's last level.
            goLevelSelect(GameSettings::onLastLevelInPack());
        }
        break;
    case kMainMenuButton:
        GameSettings::goMainMenu(false);
        Screen_MenuOverlay::commitWithStandardFade();
        break;
    case kCollectionButton:
        // The collection screen is not part of this program; the level
        // select shows the pack's finds.
        goLevelSelect();
        break;
    default:
        break;
    }
}

// Works in every state, even before the curves are in, so the player can get out of a popup that
// never starts. mIsLeaving makes it act once. Bonus and secret levels follow the next button's
// exits; others go to the level select.
void Screen_Popup::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    if (sound()) {
        sound()->stopMusic();
    }
    if (bonusOrSecret(mIsBonusLevel) && bonusExitScreen() == SCREEN_MAIN_MENU) {
        GameSettings::goMainMenu(false);
    } else {
        Ostra::ScreenManager::popAllScreens();
        Ostra::ScreenManager::pushScreen(SCREEN_LEVEL_SELECT);
    }
    Screen_MenuOverlay::commitWithStandardFade();
}

// Drives the posting of mPendingPosts step by step: a network answer leads to a log-in request,
// the log-in answer to the first post, and each finished post to the next. With nothing pending,
// the first two answers are ignored. Only the like count answer returns true.
bool Screen_Popup::messageRx(Ostra::Message const& message)
{
    switch (message.mID) {
    case kNetworkAnswer:
        if (mPendingPosts.empty()) {
            return false;
        }
        // A missing "IsConnected" counts as no connection. The waiting posts are then dropped,
        // unlike after a refused log-in.
        if (message.mProperties.getValueForKey("IsConnected") &&
            message.mProperties.getValueForKey("IsConnected")->asInt() == 1) {
            send(Ostra::Message(GameSettings::kMessageCategory, kLogInMessage));
        } else {
            mPendingPosts.clear();
            if (sound()) {
                sound()->playSoundFromGroup(15, 1.0f, 1.0f);
            }
            askDialogue(0, text("WHOOPS"), text("ERROR_NETWORK"), kNoNetworkDialogueId);
        }
        return false;
    case kLogInAnswer:
        if (mPendingPosts.empty()) {
            return false;
        }
        // Here a missing property counts as logged in; only an explicit 0 brings up the dialogue.
        if (message.mProperties.getValueForKey("isLoggedIn") &&
            message.mProperties.getValueForKey("isLoggedIn")->asInt() == 0) {
            // The posts wait for a later log-in.
            askDialogue(0, text("WHOOPS"), text("ERROR_OCCURED"), kNotLoggedInDialogueId);
        } else {
            mPostIndex = -1;
            _publishNextFacebookAction();
        }
        return false;
    case kPostDone:
        _publishNextFacebookAction();
        return false;
    case kLikeCountAnswer:
        return true;
    default:
        return false;
    }
}

}  // namespace Kessel
