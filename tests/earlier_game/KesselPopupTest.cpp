// The earlier game's results popup over a stand-in play screen, with the
// demo's layouts, curves and seed database: the tally sequence and its
// timings, the counter, the titles, the message queue, known and new finds,
// the reload handshake with the play screen, its exits, the dragged
// spotlight, the posts prepared for sharing, its jingle and curtain sounds,
// the dragged and tilted cloth, the tuned curtain time, the result's keys,
// the layout's challenge text, themed stars and panel
// sides, its stand-in easing when a curve file does not read, a pack's own
// cloth, floor and lighting pictures, the hidden like and collection
// widgets, the two-row score layout, a layout that does not read, the music
// it stops and pauses, the character's colours on leaving, and its
// offscreen shadow/spotlight pass and lighting overlay.
#include "earlier_game/screens/Screen_Popup.h"

#include "KesselScreenStackSupport.h"
#include "../Ostra/Graphics/GLTestFixture.h"

#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/PlatformManager.h"

#include "../Ostra/Sound/SoundTestSupport.h"
#include "LogCapture.h"
#include "Platform/AudioKit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

using Kessel::GameSettings;
using Kessel::Screen_Popup;
using KesselTest::playCalls;

float const kFrame = 1.0f / 60.0f;

// The dialogue screen (12) as a stand-in that keeps every list it was pushed with.
class DialogueStandIn : public Ostra::GameScreen {
public:
    static inline std::vector<Ostra::PropertyList> asked;
    DialogueStandIn() : Ostra::GameScreen(12) {}
    void loadPropertyList(Ostra::PropertyList const& properties) override { asked.push_back(properties); }
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}

    // A loader that serves screen 12 before every other.
    static void serve(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (!request->screen && request->screenName == 12) {
            request->screen = new DialogueStandIn();
        }
    }
    static void install()
    {
        asked.clear();
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(&DialogueStandIn::serve), 0);
    }
};

class KesselPopupTest : public KesselTest::ScreenStackFixture {
protected:
    Screen_Popup* popup()
    {
        return dynamic_cast<Screen_Popup*>(Ostra::ScreenManager::getScreenWithName(Kessel::SCREEN_POPUP));
    }

    static Ostra::PropertyList result(int stars, float play, float par, int drops, bool hiScore)
    {
        Ostra::PropertyList p;
        p.setValueForKey("Stars", Ostra::Property(stars));
        p.setValueForKey("PlayTime", Ostra::Property(play));
        p.setValueForKey("ParTime", Ostra::Property(par));
        p.setValueForKey("Drops", Ostra::Property(drops));
        p.setValueForKey("IsHiScore", Ostra::Property(hiScore ? 1 : 0));
        return p;
    }

    std::string text(int id)
    {
        auto* label = dynamic_cast<Ostra::Widget_Label*>(popup()->mWidgetManager->getWidget(id));
        return label ? label->getText() : "<none>";
    }

    // Frames until the popup reaches `state`; -1 when it does not within `limit`.
    int framesUntil(int state, int limit = 600)
    {
        for (int i = 0; i < limit; ++i) {
            if (popup() && popup()->mState == state) {
                return i;
            }
            Ostra::ScreenManager::update(kFrame);
        }
        return -1;
    }

    void press(int widgetId)
    {
        popup()->handleEvent(widgetId, Ostra::Widget::WidgetActionRet(), nullptr);
    }
};

TEST_F(KesselPopupTest, TallyRunsThroughItsStatesAndCountsTheTotalUp)
{
    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_POPUP, result(3, 20.0f, 30.0f, 2, false));
    ASSERT_NE(nullptr, popup());
    EXPECT_EQ(1, playCalls().count("preloadLevel"));
    ASSERT_EQ(1, popup()->mState) << "layout or curves missing";

    EXPECT_EQ(Ostra::TextManager::getString("THREE_STAR_WIN"), text(Screen_Popup::kTitle));
    EXPECT_EQ("100", text(Screen_Popup::kRowValue0));      // (30 - 20) x 10
    EXPECT_EQ("300", text(Screen_Popup::kRowValue0 + 1));  // 3 stars
    EXPECT_EQ("20", text(Screen_Popup::kRowValue0 + 2));   // 2 drops
    EXPECT_EQ(420, popup()->mCounterTarget);

    // The curtain closes in 0.15 s at 1/30 s per update, then 0.3 s of panel.
    int const toStars = framesUntil(3);
    EXPECT_NEAR(5 + 18, toStars, 2);
    EXPECT_TRUE(playCalls().drawPaused);
    // Three stars: 0.45 s.
    // The counter starts with state 4 and climbs 13 points an update.
    EXPECT_NEAR(27, framesUntil(4), 2);
    EXPECT_EQ(13, popup()->mCounterValue);
    EXPECT_EQ("13", text(Screen_Popup::kTotal));
    Ostra::ScreenManager::update(kFrame);
    EXPECT_EQ(26, popup()->mCounterValue);
    // Rows: 1.5 s; the counter has long reached its target.
    EXPECT_NEAR(90, framesUntil(5), 2);
    EXPECT_EQ("420", text(Screen_Popup::kTotal));
    EXPECT_NEAR(15, framesUntil(7), 2);
}

// The popup's sounds on the audio kit's manual output (nothing mixes, so a
// started one-shot stays counted as playing). Jingles: group 121 holds three
// tunes of 0.1, 0.2 and 0.3 s and group 295 one of 0.4 s, so a jingle's
// length tells which one was chosen.
class KesselPopupSoundTest : public KesselPopupTest {
protected:
    void SetUp() override
    {
        KesselPopupTest::SetUp();
        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path(), 0);
        for (int i = 1; i <= 4; ++i) {
            mDir.write("Audio/tune" + std::to_string(i) + ".wav", OstraTest::makeWav(1600 * i, 16000));
        }
        GameSettings::musicOn = true;
        playFirstLevel();
    }

    // (Re)starts the sound manager on a list of `groups`, each "<Group ...>...</Group>".
    void startSounds(std::string const& groups)
    {
        Ostra::SoundManager::teardown();
        mDir.write("Data/popupsounds.xml", "<?xml version=\"1.0\"?>\n<SoundList>" + groups + "</SoundList>");
        std::string list = "/Data/popupsounds.xml";
        Ostra::SoundManager::getInstancePtr()->init(list, 16000);
    }

    void startJingles()
    {
        startSounds("<Group id=\"121\"><Sound filename=\"/Audio/tune1.wav\"/><Sound filename=\"/Audio/tune2.wav\"/>"
                    "<Sound filename=\"/Audio/tune3.wav\"/></Group>"
                    "<Group id=\"295\"><Sound filename=\"/Audio/tune4.wav\"/></Group>");
    }

    static std::string group(int id) { return "<Group id=\"" + std::to_string(id) + "\"><Sound filename=\"/Audio/tune1.wav\"/></Group>"; }

    // One-shots started in the effects group and still counted.
    static int effects()
    {
        int count = -1;
        if (Platform::AudioChannelGroup* g = Ostra::SoundManager::getInstancePtr()->getSfxGroup()) {
            g->getNumChannels(&count);
        }
        return count;
    }

    void TearDown() override
    {
        Ostra::ScreenManager::resetForTests();
        Ostra::SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        KesselPopupTest::TearDown();
    }

    // The chosen tune in tenths of a second: 1..3 from group 121, 4 from 295, 0 none.
    int jingle()
    {
        Ostra::SharedPtr<Ostra::SoundEffectInstance> const& j = popup()->mJingle;
        return j.get() ? int(std::lround(j->getDuration() * 10.0f)) : 0;
    }

    static int jingleState(Ostra::SharedPtr<Ostra::SoundEffectInstance> const& j)
    {
        return j.get() ? j->getState() : -1;
    }

    OstraTest::TempDir mDir;

private:
    Platform::AudioOutput mOutput = Platform::AudioOutput::Automatic;
};

TEST_F(KesselPopupSoundTest, TheJingleFollowsTheStorylineTheIndexAndTheKindOfLevel)
{
    startJingles();
    // The first rand() % 3 after srand(seed), for the random picks.
    auto firstPick = [](unsigned seed) {
        std::srand(seed);
        return std::rand() % 3;
    };
    unsigned seed = 1;
    while (firstPick(seed) == 1) {
        ++seed;
    }
    int const randomTune = firstPick(seed) + 1;

    struct Case {
        char const* what;
        int storyline;
        int soundIndex;  // -1: no "SoundIndex"
        bool bonus, secret, music;
        char const* look;  // "" normal, else "IsGrumbo" or "IsQuorrel"
        int tune;
    };
    Case const cases[] = {
        {"no index", 0, -1, false, false, true, "", 1},
        {"index 1", 0, 1, false, false, true, "", 2},
        {"lost levels, index 1", 2, 1, false, false, true, "", 2},
        {"bonus level takes the last", 0, 0, true, false, true, "", 3},
        {"bonus level without an index", 0, -1, true, false, true, "", 1},
        {"index past the group", 0, 3, false, false, true, "", randomTune},
        {"secret level", 0, 1, false, true, true, "", randomTune},
        {"magic show", 3, 2, false, false, true, "IsQuorrel", 4},
        {"challenge storyline", 1, 1, false, false, true, "", 0},
        {"music off", 0, 1, false, false, false, "", 0},
        {"second character's look", 0, 1, false, false, true, "IsGrumbo", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        GameSettings::currentStoryline = KesselConstants::StorylineType(c.storyline);
        GameSettings::currentLevelIsSecret = c.secret;
        GameSettings::musicOn = c.music;
        Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
        if (c.soundIndex >= 0) {
            p.setValueForKey("SoundIndex", Ostra::Property(c.soundIndex));
        }
        p.setValueForKey("IsBonusLevel", Ostra::Property(c.bonus ? 1 : 0));
        if (*c.look) {
            p.setValueForKey(c.look, Ostra::Property(1));
        }
        if (std::string(c.look) == "IsQuorrel") {
            p.setValueForKey("StarType", Ostra::Property(1));
        }
        std::srand(seed);
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        EXPECT_EQ(c.tune, jingle());
    }
}

// A screen laid over the popup silences the jingle, the popup's return plays
// it again, and leaving stops it.
TEST_F(KesselPopupSoundTest, TheJingleStopsUnderAnotherScreenAndAgainOnLeaving)
{
    startJingles();
    Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    ASSERT_NE(nullptr, popup());
    Ostra::SharedPtr<Ostra::SoundEffectInstance> const j = popup()->mJingle;
    ASSERT_EQ(Ostra::SoundEffectInstance::STATE_PLAYING, jingleState(j));

    Ostra::ScreenManager::pushScreen(Kessel::SCREEN_LEVEL_SELECT);
    Ostra::ScreenManager::commitScreenChanges();
    settle(5);
    ASSERT_EQ(Kessel::SCREEN_LEVEL_SELECT, stack().back());
    EXPECT_EQ(Ostra::SoundEffectInstance::STATE_STOPPED, jingleState(j));
    EXPECT_FALSE(popup()->mDrawEnabled);

    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
    settle(5);
    ASSERT_EQ(Kessel::SCREEN_POPUP, stack().back());
    EXPECT_EQ(Ostra::SoundEffectInstance::STATE_PLAYING, jingleState(j));
    EXPECT_TRUE(popup()->mDrawEnabled);

    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
    settle(5);
    ASSERT_EQ(Kessel::SCREEN_PLAY, stack().back());
    EXPECT_EQ(Ostra::SoundEffectInstance::STATE_STOPPED, jingleState(j));
}

// The level's music stops when the results arrive, whether a jingle plays or
// not, and stays quiet while the popup is back on top: its return pauses
// whatever a screen laid over it started.
TEST_F(KesselPopupSoundTest, TheMusicStopsForTheResultsAndPausesWhenThePopupIsBackOnTop)
{
    std::string const music = "<Music><Group id=\"1\"><Track filename=\"/Audio/tune4.wav\"/></Group></Music>";
    struct Case {
        char const* what;
        int storyline;
        bool musicOn, grumbo;
    };
    Case const cases[] = {
        {"with a jingle", 0, true, false},
        {"a storyline without a jingle", 1, true, false},
        {"the music switched off", 0, false, false},
        {"the second character's look", 0, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        startSounds("<Group id=\"121\"><Sound filename=\"/Audio/tune1.wav\"/></Group>" + music);
        Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
        GameSettings::currentStoryline = KesselConstants::StorylineType(c.storyline);
        GameSettings::musicOn = c.musicOn;
        ASSERT_TRUE(sound->playMusicFromGroup(1, true));
        ASSERT_TRUE(sound->isMusicPlaying());
        Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
        if (c.grumbo) {
            p.setValueForKey("IsGrumbo", Ostra::Property(1));
        }
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        EXPECT_FALSE(sound->isMusicPlaying());
        EXPECT_EQ(c.storyline == 0 && c.musicOn && !c.grumbo, popup()->mJingle.get() != nullptr);
    }

    // A screen over the popup starts music; the popup's return pauses it.
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    Ostra::ScreenManager::pushScreen(Kessel::SCREEN_LEVEL_SELECT);
    Ostra::ScreenManager::commitScreenChanges();
    settle(5);
    ASSERT_EQ(Kessel::SCREEN_LEVEL_SELECT, stack().back());
    ASSERT_TRUE(sound->playMusicFromGroup(1, true));
    ASSERT_FALSE(sound->isMusicPaused());
    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
    settle(5);
    ASSERT_EQ(Kessel::SCREEN_POPUP, stack().back());
    EXPECT_TRUE(sound->isMusicPaused());
    EXPECT_TRUE(popup()->mDrawEnabled);
}

// The shower curtain rustles (120) as it closes and as it opens; the stage
// curtain has a sound for closing (240), for shutting (242) and for opening
// (241); the magic curtains are silent.
TEST_F(KesselPopupSoundTest, EachLooksCurtainSoundsPlayWhenItsCurtainMoves)
{
    struct Case {
        char const* look;
        std::string groups;
        int onEnter, onceShut, onLeaving;
        int button = Screen_Popup::kReplayButton;  // replay, or next: the opening towards the next level
    };
    std::string const all = group(120) + group(240) + group(241) + group(242);
    Case const cases[] = {
        {"", group(120), 1, 1, 2},
        {"", group(240) + group(241) + group(242), 0, 0, 0},
        {"IsGrumbo", group(240), 1, 1, 1},
        {"IsGrumbo", group(242), 0, 1, 1},
        {"IsGrumbo", group(241), 0, 0, 1},
        {"IsGrumbo", group(120), 0, 0, 0},
        {"IsQuorrel", all, 0, 0, 0},
        {"", group(120), 1, 1, 2, Screen_Popup::kNextButton},
        {"IsGrumbo", group(241), 0, 0, 1, Screen_Popup::kNextButton},
        {"IsGrumbo", group(120), 0, 0, 0, Screen_Popup::kNextButton},
        {"IsQuorrel", all, 0, 0, 0, Screen_Popup::kNextButton},
    };
    GameSettings::musicOn = false;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.look) + " " + c.groups + (c.button == Screen_Popup::kNextButton ? " next" : ""));
        resetStack();
        startSounds(c.groups);
        Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
        if (*c.look) {
            p.setValueForKey(c.look, Ostra::Property(1));
        }
        p.setValueForKey("StarType", Ostra::Property(1));
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        EXPECT_EQ(c.onEnter, effects());
        ASSERT_NE(-1, framesUntil(7));
        EXPECT_EQ(c.onceShut, effects());
        press(c.button);
        ASSERT_EQ(c.button == Screen_Popup::kNextButton, popup()->mGoNext);
        for (int i = 0; i < 120 && popup() && !popup()->mExitTransitionStarted; ++i) {
            Ostra::ScreenManager::update(kFrame);
        }
        ASSERT_TRUE(popup() && popup()->mExitTransitionStarted);
        EXPECT_EQ(c.onLeaving, effects());
    }
}

// A finger pulls the cloth of the shower curtain and of both magic curtains
// along with it: the cloth under it gains the finger's motion.
TEST_F(KesselPopupTest, AFingerDragsTheClothOfEveryCurtainInUse)
{
    struct Case {
        char const* look;
        int curtains;
    };
    for (Case const c : {Case{"", 1}, Case{"IsQuorrel", 2}}) {
        SCOPED_TRACE(c.look);
        resetStack();
        playFirstLevel();
        Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
        if (*c.look) {
            p.setValueForKey(c.look, Ostra::Property(1));
        }
        p.setValueForKey("StarType", Ostra::Property(1));
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        ASSERT_NE(-1, framesUntil(7));
        ASSERT_EQ(c.curtains, popup()->mCurtainCount);
        for (int i = 0; i < c.curtains; ++i) {
            Kessel::ShowerCurtain& curtain = popup()->mCurtains[i];
            ASSERT_GT(curtain.mPointRows, 2);
            Ostra::Particle const& cloth = curtain.particle(curtain.mPointRows / 2, curtain.mPointsPerRow / 2);
            Ostra::Vector2 const at = cloth.mPosition;
            Ostra::Vector2 const before = cloth.mOldPosition;
            // The manager takes touches as fractions of the screen.
            Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
            Ostra::Vector2 const to(at.X / screen.X, at.Y / screen.Y);
            Ostra::Vector2 const from((at.X - 10.0f) / screen.X, at.Y / screen.Y);
            Ostra::ScreenManager::touchDown(0, from);
            Ostra::ScreenManager::touchMoved(0, to, from);
            // Its last position moves back against the finger's motion: the cloth now moves with it.
            EXPECT_LT(cloth.mOldPosition.X, before.X - 4.0f) << "curtain " << i;
            Ostra::ScreenManager::touchUp(0, to);
        }
    }
}

// The result's keys and what a missing key leaves: for the two looks only
// the key's presence counts, the second character's look wins over the
// magic show's, and the find's details are read only with a find.
TEST_F(KesselPopupTest, EachResultKeySetsItsOwnPartOfThePopup)
{
    float const W = 320.0f;
    float const H = 480.0f;
    struct Case {
        char const* what;
        std::vector<std::pair<char const*, int>> keys;
        int mode, curtains;
        float duration;
        Ostra::Vector2 spotPos, spotSize;
        int collectible;
        bool isNew, food, alert, attemptUnlock;
    } const cases[] = {
        {"nothing", {}, 0, 1, 0.15f, {}, {}, -1, false, false, false, true},
        {"second character, even at 0", {{"IsGrumbo", 0}}, 1, 1, 0.35f, {0.5f * W, 0.69f * H}, {W, W}, -1, false,
         false, false, true},
        {"both looks", {{"IsGrumbo", 1}, {"IsQuorrel", 1}}, 1, 1, 0.35f, {0.5f * W, 0.69f * H}, {W, W}, -1, false,
         false, false, true},
        {"magic show, even at 0", {{"IsQuorrel", 0}, {"StarType", 1}}, 2, 2, 0.15f, {0.5f * W, 0.49f * H},
         {0.65f * W, 0.65f * W}, -1, false, false, false, true},
        {"find details without a find",
         {{"IsNewCollectible", 1}, {"GrumboCollectible", 1}, {"CollectibleAlert", 1}, {"AttemptPackUnlock", 0}}, 0,
         1, 0.15f, {}, {}, -1, false, false, true, false},
        {"a new food find", {{"CollectibleID", 4}, {"IsNewCollectible", 2}, {"GrumboCollectible", 1}}, 0, 1, 0.15f,
         {}, {}, 4, true, true, false, true},
        {"food only at 1", {{"CollectibleID", 0}, {"GrumboCollectible", 2}, {"AttemptPackUnlock", 3}}, 0, 1, 0.15f,
         {}, {}, 0, false, false, false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Ostra::PropertyList p;
        for (auto const& key : c.keys) {
            p.setValueForKey(key.first, Ostra::Property(key.second));
        }
        Screen_Popup screen;
        screen.loadPropertyList(p);
        EXPECT_EQ(c.mode, screen.mMode);
        EXPECT_EQ(c.curtains, screen.mCurtainCount);
        EXPECT_FLOAT_EQ(c.duration, screen.mCurtainDuration);
        for (Ostra::Vector2 const& v : {screen.mSpotlightPos, screen.mSpotlightBasePos}) {
            EXPECT_FLOAT_EQ(c.spotPos.X, v.X);
            EXPECT_FLOAT_EQ(c.spotPos.Y, v.Y);
        }
        for (Ostra::Vector2 const& v : {screen.mSpotlightSize, screen.mSpotlightBaseSize}) {
            EXPECT_FLOAT_EQ(c.spotSize.X, v.X);
            EXPECT_FLOAT_EQ(c.spotSize.Y, v.Y);
        }
        EXPECT_EQ(c.mode != 0, screen.mSpotlightTexture.get() != nullptr);
        EXPECT_EQ(c.collectible, screen.mCollectibleId);
        EXPECT_EQ(c.isNew, screen.mIsNewCollectible);
        EXPECT_EQ(c.food, screen.mIsGrumboCollectible);
        EXPECT_EQ(c.alert, screen.mCollectibleAlert);
        EXPECT_EQ(c.attemptUnlock, screen.mAttemptPackUnlock);
        if (c.keys.empty()) {
            EXPECT_EQ(-1, screen.mChallengeId);
            EXPECT_FLOAT_EQ(-1.0f, screen.mPlayTime);
            EXPECT_FLOAT_EQ(-1.0f, screen.mParTime);
            EXPECT_EQ(-1, screen.mStars);
            EXPECT_EQ(0, screen.mNewStars);
            EXPECT_FALSE(screen.mHasNewStars);
            EXPECT_EQ(-1, screen.mDrops);
            EXPECT_FALSE(screen.mIsHiScore);
            EXPECT_FALSE(screen.mIsBonusLevel);
            EXPECT_EQ(-1, screen.mQuorrelStars);
            EXPECT_EQ(0, screen.mTotalQuorrelStars);
        }
    }
    Ostra::PropertyList more = result(2, 20.0f, 30.0f, 3, true);
    more.setValueForKey("NewStars", Ostra::Property(1));
    Screen_Popup screen;
    screen.loadPropertyList(more);
    EXPECT_TRUE(screen.mHasNewStars);
    EXPECT_TRUE(screen.mIsHiScore);
    EXPECT_EQ(3, screen.mDrops);
}

// The layout step: the star count under its caption, the main-menu button's
// way out below the screen, and the find caption's colour as laid out.
TEST_F(KesselPopupTest, TheLayoutStepSetsUpWhatTheSequenceShowsLater)
{
    playFirstLevel();
    Ostra::PropertyList p = result(2, 20.0f, 30.0f, 0, false);
    p.setValueForKey("CollectibleID", Ostra::Property(1));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    ASSERT_NE(nullptr, popup());
    EXPECT_EQ("Stars: 2", text(Screen_Popup::kStarsLabel));
    EXPECT_GT(popup()->mButtonHomePos[2].X, 0.0f);
    EXPECT_FLOAT_EQ(popup()->mButtonHomePos[2].X, popup()->mMenuButtonExitPos.X);
    EXPECT_FLOAT_EQ(1.5f * 480.0f, popup()->mMenuButtonExitPos.Y);
    // The demo layout's caption colour, kept for the fade that shows it.
    EXPECT_EQ(Ostra::Color(250, 232, 196, 255), popup()->mCollectibleTextColour);
}

// Tilting the device gives every curtain in use an eighth of the tilt as
// sideways gravity: the hem swings towards the low side, and back again.
TEST_F(KesselPopupTest, TiltingTheDeviceSwingsTheClothOfEveryCurtainInUse)
{
    struct Case {
        char const* look;
        int curtains;
    };
    for (Case const c : {Case{"", 1}, Case{"IsQuorrel", 2}}) {
        SCOPED_TRACE(c.look);
        resetStack();
        playFirstLevel();
        Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
        if (*c.look) {
            p.setValueForKey(c.look, Ostra::Property(1));
        }
        p.setValueForKey("StarType", Ostra::Property(1));
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        ASSERT_NE(-1, framesUntil(7));
        ASSERT_EQ(c.curtains, popup()->mCurtainCount);
        auto hem = [this](int i) {
            Kessel::ShowerCurtain& curtain = popup()->mCurtains[i];
            return curtain.particle(curtain.mPointRows - 1, curtain.mPointsPerRow / 2).mPosition.X;
        };
        std::vector<float> level;
        for (int i = 0; i < c.curtains; ++i) {
            level.push_back(hem(i));
        }
        Ostra::ScreenManager::accelerometerChanged(4.0f, 0.0f, 0.0f);
        for (int i = 0; i < c.curtains; ++i) {
            EXPECT_FLOAT_EQ(0.5f, popup()->mCurtains[i].mGravityXRatio) << "curtain " << i;
        }
        settle(30);
        std::vector<float> right;
        for (int i = 0; i < c.curtains; ++i) {
            right.push_back(hem(i));
            EXPECT_GT(right[i], level[i] + 5.0f) << "curtain " << i;
        }
        Ostra::ScreenManager::accelerometerChanged(-4.0f, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ(-0.5f, popup()->mCurtains[0].mGravityXRatio);
        settle(30);
        for (int i = 0; i < c.curtains; ++i) {
            EXPECT_LT(hem(i), right[i] - 10.0f) << "curtain " << i;
        }
    }
}

// The curtains' slide time is the tuning value "CURTAIN_DURATION", read as
// the popup is made and again whenever it is tuned; a popup that is gone no
// longer listens to it.
TEST_F(KesselPopupTest, TheCurtainsSlideForTheTunedTimeUntilThePopupIsGone)
{
    Ostra::ValueTweaker::resetForTests();
    Ostra::ValueTweaker::setTweakableValue("CURTAIN_DURATION", "0.5", Ostra::ValueTweaker::VT_Float);
    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_POPUP, result(2, 20.0f, 30.0f, 0, false));
    ASSERT_NE(nullptr, popup());
    EXPECT_FLOAT_EQ(0.5f, popup()->mCurtainDuration);
    EXPECT_FLOAT_EQ(2.0f, popup()->mSlideRate) << "closing";

    Ostra::ValueTweaker::setTweakableValue("CURTAIN_DURATION", "0.25", Ostra::ValueTweaker::VT_Float);
    EXPECT_FLOAT_EQ(0.25f, popup()->mCurtainDuration);
    ASSERT_NE(-1, framesUntil(7));
    press(Screen_Popup::kReplayButton);
    for (int i = 0; i < 120 && popup() && !popup()->mExitTransitionStarted; ++i) {
        Ostra::ScreenManager::update(kFrame);
    }
    ASSERT_TRUE(popup() && popup()->mExitTransitionStarted);
    EXPECT_FLOAT_EQ(4.0f, popup()->mSlideRate) << "opening";

    settle(90);
    ASSERT_EQ((std::vector<unsigned>{1}), stack());
    Ostra::ValueTweaker::TweakableValue const* tuned = Ostra::ValueTweaker::getTweakableValue("CURTAIN_DURATION");
    ASSERT_NE(nullptr, tuned);
    EXPECT_TRUE(tuned->mappings.empty());
    // Tuning it now must not write into the popup that was destroyed.
    Ostra::ValueTweaker::setTweakableValue("CURTAIN_DURATION", "0.3", Ostra::ValueTweaker::VT_Float);
    Ostra::ValueTweaker::resetForTests();
}

// Every step of the stage curtain's slide is logged with its progress, also at rest.
TEST_F(KesselPopupTest, TheStageCurtainLogsEachStepOfItsSlide)
{
    playFirstLevel();
    Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
    p.setValueForKey("IsGrumbo", Ostra::Property(1));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    Screen_Popup* screen = popup();
    ASSERT_NE(nullptr, screen);
    screen->_transitionExit(0.5f);
    std::string const log = OstraTest::captureLog([&] { screen->_transitionUpdate(0.25f); },
                                                  Ostra::Logger::SV_VERBOSE);
    EXPECT_NE(std::string::npos, log.find("Interp: 0.500000")) << log;
    screen->_transitionUpdate(0.25f);
    ASSERT_EQ(0, screen->mCurtainSlides[0].direction) << "opened";
    // At rest too: every step of this look is logged.
    std::string const still = OstraTest::captureLog([&] { screen->_transitionUpdate(0.25f); },
                                                    Ostra::Logger::SV_VERBOSE);
    EXPECT_NE(std::string::npos, still.find("Interp: 0.000000")) << still;
}

// A curve file that does not read leaves the curve manager's flat default:
// the panel, the stars and the buttons still arrive where the layout put them.
TEST_F(KesselPopupTest, WithoutItsEaseCurveThePanelStarsAndButtonsStillArrive)
{
    OstraTest::TempDir dir;
    dir.write("Curves/ease_in_out.xml", "no curve here");
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path(), 0);
    Ostra::CurveManager::resetForTests();
    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_POPUP, result(3, 20.0f, 30.0f, 0, false));
    ASSERT_NE(nullptr, popup());
    ASSERT_NE(-1, framesUntil(7));
    Ostra::WidgetManager* widgets = popup()->mWidgetManager;
    EXPECT_NEAR(0.5f * 320.0f, widgets->getWidget(Screen_Popup::kPanel)->getLocalPosition().X, 0.5f);
    for (int id = Screen_Popup::kStar0; id < Screen_Popup::kStar0 + 3; ++id) {
        EXPECT_NEAR(popup()->mStarSize.X, widgets->getWidget(id)->getBaseSize().X, 0.5f) << id;
    }
    for (int i = 0; i < 3; ++i) {
        Ostra::Vector2 const at = widgets->getWidget(Screen_Popup::kReplayButton + i)->getLocalPosition();
        EXPECT_NEAR(popup()->mButtonHomePos[i].X, at.X, 0.5f) << i;
        EXPECT_NEAR(popup()->mButtonHomePos[i].Y, at.Y, 0.5f) << i;
    }

    // Without the bounce the magic show's total still ends at its own size.
    resetStack();
    dir.write("Curves/one_to_one_bounce_fade.xml", "no curve here");
    Ostra::CurveManager::resetForTests();
    Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
    p.setValueForKey("IsQuorrel", Ostra::Property(1));
    p.setValueForKey("StarType", Ostra::Property(1));
    p.setValueForKey("NewStars", Ostra::Property(1));
    p.setValueForKey("TotalQuorrelStars", Ostra::Property(4));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    ASSERT_NE(nullptr, popup());
    ASSERT_NE(-1, framesUntil(7));
    settle(150);
    auto* total = dynamic_cast<Ostra::Widget_Label*>(popup()->mWidgetManager->getWidget(271));
    ASSERT_NE(nullptr, total);
    EXPECT_EQ("5", total->getText());
    EXPECT_GT(popup()->mQuorrelTotalTextScale, 0.0f);
    EXPECT_NEAR(popup()->mQuorrelTotalTextScale, total->getTextScale(), 0.05f * popup()->mQuorrelTotalTextScale);
}

// The second character's look stands its character on the stage: the one
// the level made, or, when the level made none, one made and loaded for it.
// A bonus level shows no character at all.
TEST_F(KesselPopupTest, TheSecondCharactersLookFindsOrMakesItsCharacter)
{
    Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
    characters->removeSkeletonActorWithID(1);
    playFirstLevel();
    Ostra::PropertyList p = result(2, 20.0f, 30.0f, 0, false);
    p.setValueForKey("IsGrumbo", Ostra::Property(1));
    p.setValueForKey("IsBonusLevel", Ostra::Property(1));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    ASSERT_NE(nullptr, popup());
    EXPECT_EQ(nullptr, popup()->mActor);
    EXPECT_EQ(nullptr, characters->getSkeletonActorWithID(1));

    resetStack();
    p.setValueForKey("IsBonusLevel", Ostra::Property(0));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    ASSERT_NE(nullptr, popup());
    Ostra::SkeletonActor* made = characters->getSkeletonActorWithID(1);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, popup()->mActor);
    EXPECT_NE(nullptr, made->getSkeleton()) << "loaded from the second character's skeleton";

    // The next popup takes the same one.
    resetStack();
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    ASSERT_NE(nullptr, popup());
    EXPECT_EQ(made, popup()->mActor);
    resetStack();
    characters->removeSkeletonActorWithID(1);
}

// The challenge description fills its label's width at a text scale that
// grows with the screen up to twice the phone's.
TEST_F(KesselPopupTest, TheChallengeDescriptionWrapsToItsLabelAtAScaleThatGrowsWithTheScreen)
{
    struct Case {
        float width;
        float factor;
    };
    GameSettings::reloadGameFonts();
    // A description long enough to need two lines on a phone.
    ASSERT_TRUE(Ostra::DatabaseManager::updateEntry(Kessel::DB::kSaveDatabaseKey, "GrumboChallengeInfo",
                                                    "Desc='ACH_LASTDROP_DESC'", "ID=1"));
    for (Case const c : {Case{320.0f, 1.0f}, Case{544.0f, 1.5f}, Case{768.0f, 2.0f}, Case{1200.0f, 2.0f}}) {
        SCOPED_TRACE(c.width);
        resetStack();
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(c.width, 480.0f);
        playFirstLevel();
        Ostra::PropertyList p = result(2, 20.0f, 30.0f, 0, false);
        p.setValueForKey("IsGrumbo", Ostra::Property(1));
        p.setValueForKey("ChallengeID", Ostra::Property(1));
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        auto* description = dynamic_cast<Ostra::Widget_Label*>(popup()->mWidgetManager->getWidget(41));
        ASSERT_NE(nullptr, description);
        EXPECT_TRUE(description->isVisible());
        Ostra::BitmapFont* font = Ostra::FontManager::getInstancePtr()->getFont("normal");
        ASSERT_NE(nullptr, font);
        float const scale = KesselConstants::DESIRED_TEXT_LINE_HEIGHT / font->mLineHeight * 0.9f * c.factor;
        EXPECT_NEAR(scale, description->getTextScale(), 1e-4f);
        EXPECT_NEAR(scale, description->getMaxTextScale(), 1e-4f);
        float const width = description->getLocalScale().X * description->getBaseSize().X;
        std::string const body = Ostra::TextManager::getString("ACH_LASTDROP_DESC");
        EXPECT_EQ(font->wrapString(body, scale, width), description->getText());
        if (c.width == 320.0f) {
            EXPECT_NE(std::string::npos, description->getText().find('\n')) << "too short to show the wrap";
        }
    }
}

// With a theme the normal look's three stars wear the pack's themed bobber;
// the other looks keep their own stars.
TEST_F(KesselPopupTest, AThemeDressesOnlyTheNormalLooksStars)
{
    struct Case {
        char const* look;
        char const* theme;
        bool themed;
    };
    for (Case const c : {Case{"", "WINTER_2011", true}, Case{"", "", false}, Case{"IsGrumbo", "WINTER_2011", false}}) {
        SCOPED_TRACE(std::string(c.look) + "/" + c.theme);
        resetStack();
        playFirstLevel();
        GameSettings::themeSuffix = c.theme;
        GameSettings::bobberSuffix = "WINTER";
        Ostra::PropertyList p = result(3, 20.0f, 30.0f, 0, false);
        if (*c.look) {
            p.setValueForKey(c.look, Ostra::Property(1));
        }
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        for (int id = Screen_Popup::kStar0; id < Screen_Popup::kStar0 + 3; ++id) {
            auto* star = dynamic_cast<Ostra::Widget_Label*>(popup()->mWidgetManager->getWidget(id));
            ASSERT_NE(nullptr, star);
            ASSERT_TRUE(star->getBGTexture().get());
            bool const themed = star->getBGTexture()->getFileName() == "/Textures/LRS_BOBBER_SUCCESS_WINTER.png";
            EXPECT_EQ(c.themed, themed) << id << " " << star->getBGTexture()->getFileName();
        }
    }
}

// The panel, the magic show's stage and the stars come to rest where the
// layout put them, whatever the look slides them through.
TEST_F(KesselPopupTest, PanelStageAndStarsSettleAtTheirLayoutHomes)
{
    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_POPUP, result(3, 20.0f, 30.0f, 0, false));
    ASSERT_NE(nullptr, popup());
    EXPECT_NEAR(0.16f * 320.0f, popup()->mStarSize.X, 0.01f);
    EXPECT_NEAR(popup()->mStarSize.X, popup()->mStarSize.Y, 0.01f);
    ASSERT_NE(-1, framesUntil(7));
    Ostra::Vector2 const panel = popup()->mWidgetManager->getWidget(Screen_Popup::kPanel)->getLocalPosition();
    EXPECT_NEAR(0.5f * 320.0f, panel.X, 0.01f);
    EXPECT_NEAR(0.4975f * 480.0f, panel.Y, 0.01f);

    resetStack();
    Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
    p.setValueForKey("IsQuorrel", Ostra::Property(1));
    p.setValueForKey("StarType", Ostra::Property(1));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    ASSERT_NE(nullptr, popup());
    ASSERT_NE(-1, framesUntil(7));
    Ostra::Vector2 const stage = popup()->mWidgetManager->getWidget(Screen_Popup::kStage)->getLocalPosition();
    // The stage's slide takes its last step just short of the end.
    EXPECT_NEAR(0.5f * 320.0f, stage.X, 0.01f);
    EXPECT_NEAR(0.42f * 480.0f, stage.Y, 0.5f);
}

// The second character's panel sides (55 above, 56 mirrored below) take the
// drawn height of its rim (51); the demo's layouts have no sides, so a layout
// with them stands in.
TEST_F(KesselPopupTest, TheSecondCharactersPanelSidesTakeTheRimsHeight)
{
    OstraTest::TempDir dir;
    std::string layout;
    {
        std::ifstream in(std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Data/SN_Popup_Grumbo.xml");
        layout.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string const sides =
        "  <Widget type=\"WT_LABEL\" id=\"55\" pos=\"0.04 0.3\" size=\"0.02 0.3\" texBGName=\"kp_rim.png\" "
        "visible=\"0\" layer=\"2\"/>\n"
        "  <Widget type=\"WT_LABEL\" id=\"56\" pos=\"0.96 0.3\" size=\"0.02 0.3\" texBGName=\"kp_rim.png\" "
        "visible=\"0\" layer=\"2\"/>\n";
    size_t const end = layout.rfind("</Widgets>");
    ASSERT_NE(std::string::npos, end);
    layout.insert(end, sides);
    dir.write("Data/SN_Popup_Grumbo.xml", layout);
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path(), 0);

    playFirstLevel();
    Ostra::PropertyList p = result(2, 20.0f, 30.0f, 0, false);
    p.setValueForKey("IsGrumbo", Ostra::Property(1));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    ASSERT_NE(nullptr, popup());
    Ostra::WidgetManager* widgets = popup()->mWidgetManager;
    ASSERT_NE(nullptr, widgets->getWidget(55)) << "the stand-in layout was not read";
    Ostra::Widget const* rim = widgets->getWidget(Screen_Popup::kGrumboPanelHeight);
    float const h = rim->getLocalScale().Y * rim->getBaseSize().Y;
    ASSERT_GT(h, 1.0f);
    Ostra::Widget const* top = widgets->getWidget(55);
    Ostra::Widget const* bottom = widgets->getWidget(56);
    EXPECT_NEAR(0.02f * 320.0f, top->getBaseSize().X * top->getLocalScale().X, 0.01f);
    EXPECT_NEAR(h, top->getBaseSize().Y, 0.01f);
    EXPECT_NEAR(-h, bottom->getBaseSize().Y, 0.01f);
}

// The magic show's look: ten small stars are copied from one template, each
// pops 0.15 s after the one before, and only ten saved make a success.
TEST_F(KesselPopupTest, MagicShowStarsPopOneAfterAnotherAndOnlyTenSucceed)
{
    struct Case {
        int starType;
        int stars;
        int quorrelStars;
        char const* title;
        int starFrames;  // length of state 3
        bool nextEnabled;
    } const cases[] = {
        {2, 1, 10, "THREE_STAR_WIN", 90, true},
        {2, 0, 9, "TRY_AGAIN", 81, false},
        {2, 0, 1, "TRY_AGAIN", 9, false},
        {1, 1, -1, "THREE_STAR_WIN", 9, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.starType) + "/" + std::to_string(c.quorrelStars));
        resetStack();
        playFirstLevel();
        GameSettings::currentStoryline = KesselConstants::ST_QUORREL;
        Ostra::PropertyList p = result(c.stars, 20.0f, 30.0f, 0, false);
        p.setValueForKey("IsQuorrel", Ostra::Property(1));
        p.setValueForKey("StarType", Ostra::Property(c.starType));
        p.setValueForKey("QuorrelStars", Ostra::Property(c.quorrelStars));
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_EQ(Screen_Popup::MODE_QUORREL, popup()->mMode);
        ASSERT_EQ(1, popup()->mState) << "layout or curves missing";
        EXPECT_EQ(Ostra::TextManager::getString(c.title), text(Screen_Popup::kTitle));
        EXPECT_EQ(c.nextEnabled, popup()->mWidgetManager->getWidget(Screen_Popup::kNextButton)->isEnabled());
        EXPECT_TRUE(popup()->mMessages.empty());  // this storyline queues no time message
        if (c.starType == 2) {
            for (int id = Screen_Popup::kQuorrelStar0; id < Screen_Popup::kQuorrelStar0 + 10; ++id) {
                EXPECT_NE(nullptr, popup()->mWidgetManager->getWidget(id)) << id;
            }
        }
        ASSERT_GE(framesUntil(3), 0);
        EXPECT_NEAR(c.starFrames, framesUntil(4), 2);
        // Idle: a success shows the badge and the stars burst into particles;
        // a failure closes the spotlight within a second.
        ASSERT_GE(framesUntil(7), 0);
        settle(90);
        bool const success = c.title == std::string("THREE_STAR_WIN");
        EXPECT_EQ(success, popup()->mWidgetManager->getWidget(Screen_Popup::kQuorrelBadge)->isVisible());
        if (!success) {
            EXPECT_NEAR(0.0f, popup()->mSpotlightSize.X, 1e-3f);
        }
    }
}

TEST_F(KesselPopupTest, ButtonsDoNothingBeforeTheTallyEnds)
{
    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_POPUP, result(1, 20.0f, 30.0f, 0, false));
    ASSERT_EQ(1, popup()->mState);
    for (int id : {0, 1, 2, 3}) {
        press(id);
    }
    settle(2);
    EXPECT_EQ((std::vector<unsigned>{1, 7}), stack());
    EXPECT_FALSE(popup()->mExiting);
}

// A star count the tally has no title for (five, or none known) is
// titled as a win without stars.
TEST_F(KesselPopupTest, StarCountsWithoutTheirOwnTitleReadAsAWinWithoutStars)
{
    for (int stars : {5, -1, 0}) {
        SCOPED_TRACE(stars);
        resetStack();
        playFirstLevel();
        pushOverPlay(Kessel::SCREEN_POPUP, result(stars, 20.0f, 30.0f, 0, false));
        ASSERT_NE(nullptr, popup());
        EXPECT_EQ(Ostra::TextManager::getString("ZERO_STAR_WIN"), text(Screen_Popup::kTitle));
    }
}

// A level of no pack (played from outside the level lists) has no next
// level: the next button is disabled, whatever it reads.
TEST_F(KesselPopupTest, ALevelOfNoPackHasNoNextLevel)
{
    for (char const* pack : {"LP_ONE", ""}) {
        SCOPED_TRACE(pack);
        resetStack();
        playFirstLevel();
        GameSettings::currentLevelPackName = pack;
        pushOverPlay(Kessel::SCREEN_POPUP, result(2, 20.0f, 30.0f, 0, false));
        ASSERT_NE(nullptr, popup());
        Ostra::Widget* next = popup()->mWidgetManager->getWidget(Screen_Popup::kNextButton);
        ASSERT_NE(nullptr, next);
        EXPECT_EQ(*pack != '\0', next->isEnabled());
    }
}

// The layout step names where the next button leads on a bonus or secret
// level and in a challenge (a plain level keeps the layout's text), raises a
// bonus level's replay and next buttons to 0.65 of the height, and entering
// reports the screen (11), shows the banner (31) and asks for the level's
// likes (87).
TEST_F(KesselPopupTest, TheNextButtonNamesWhereItLeads)
{
    struct Heard : Ostra::MessageReceiver {
        Heard() : Ostra::MessageReceiver(16) {}
        bool messageRx(Ostra::Message const& message) override
        {
            ids.push_back(message.mID);
            lists.push_back(message.mProperties);
            return false;
        }
        std::vector<int> ids;
        std::vector<Ostra::PropertyList> lists;
    };
    struct Case {
        char const* what;
        char const* level;
        char const* pack;
        bool secret, bonus;
        int challenge;
        char const* next;  // text id; null: the layout's own text
    } const cases[] = {
        {"a plain level", "First Drip", "LP_ONE", false, false, -1, nullptr},
        {"the last bonus level", "LN_PK3", "LP_ONE", false, true, -1, "CREDITS"},
        {"a secret level", "Hidden Spring", "LP_SECRET", true, false, -1, "MAIN_MENU"},
        {"a bonus level of the challenges", "B1", "LP_BONUS_GRUMBO", false, true, -1, "CHALLENGES"},
        {"a bonus level of the collection", "B2", "LP_BONUS", false, true, -1, "COLLECTION"},
        {"a pack's bonus level", "Puddle Bonus", "LP_ONE", false, true, -1, "LEVELS"},
        {"a challenge", "Down the Chute", "LP_ONE", false, false, 1, "CHALLENGES"},
    };
    float const H = Ostra::ScreenCoord::sScreenSize.Y;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        GameSettings::currentLevelName = c.level;
        GameSettings::currentLevelPackName = c.pack;
        GameSettings::currentLevelIsSecret = c.secret;
        Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
        p.setValueForKey("IsBonusLevel", Ostra::Property(c.bonus ? 1 : 0));
        p.setValueForKey("ChallengeID", Ostra::Property(c.challenge));
        Heard heard;
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        auto* next = dynamic_cast<Ostra::Widget_PushButton*>(popup()->mWidgetManager->getWidget(Screen_Popup::kNextButton));
        auto* menu =
            dynamic_cast<Ostra::Widget_PushButton*>(popup()->mWidgetManager->getWidget(Screen_Popup::kMainMenuButton));
        ASSERT_NE(nullptr, next);
        ASSERT_NE(nullptr, menu);
        if (c.next) {
            EXPECT_EQ(Ostra::TextManager::getString(c.next), next->getText());
            EXPECT_EQ(Ostra::TextManager::getString("MAIN_MENU"), menu->getText());
        } else {
            EXPECT_NE(Ostra::TextManager::getString("LEVELS"), next->getText());
        }
        for (int id : {Screen_Popup::kReplayButton, Screen_Popup::kNextButton}) {
            float const y = popup()->mWidgetManager->getWidget(id)->getLocalPosition().Y;
            EXPECT_EQ(c.bonus, std::fabs(y - 0.65f * H) < 0.01f) << "button " << id << " at " << y;
        }
        auto find = [&heard](int id) -> Ostra::PropertyList const* {
            for (size_t i = 0; i < heard.ids.size(); ++i) {
                if (heard.ids[i] == id) {
                    return &heard.lists[i];
                }
            }
            return nullptr;
        };
        Ostra::PropertyList const* entered = find(11);
        ASSERT_NE(nullptr, entered);
        EXPECT_EQ("ScreenEvent", entered->stringForKey("Event", ""));
        EXPECT_EQ("Screen_Popup", entered->stringForKey("ScreenEnter", ""));
        Ostra::PropertyList const* banner = find(Screen_Popup::kShowAdsMessage);
        ASSERT_NE(nullptr, banner);
        EXPECT_EQ(int(Kessel::SCREEN_POPUP), banner->intForKey("ScreenName", -1));
        Ostra::PropertyList const* likes = find(Screen_Popup::kLikeCountRequest);
        ASSERT_NE(nullptr, likes);
        EXPECT_EQ(GameSettings::currentLevelIndex + 1, likes->intForKey("LevelID", -1));
        GameSettings::currentLevelIsSecret = false;
    }
}

// A find seen before is shown greyed and half transparent and not announced;
// a new one is announced and shown as it is.
TEST_F(KesselPopupTest, AKnownFindIsGreyedAndNotAnnounced)
{
    for (bool isNew : {false, true}) {
        SCOPED_TRACE(isNew ? "new" : "known");
        resetStack();
        playFirstLevel();
        Ostra::PropertyList p = result(1, 40.0f, 30.0f, 0, false);
        p.setValueForKey("CollectibleID", Ostra::Property(2));
        p.setValueForKey("IsNewCollectible", Ostra::Property(isNew ? 1 : 0));
        p.setValueForKey("CollectibleName", Ostra::Property("LOADING"));
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        auto* picture =
            dynamic_cast<Ostra::Widget_Label*>(popup()->mWidgetManager->getWidget(Screen_Popup::kCollectiblePicture));
        ASSERT_NE(nullptr, picture);
        Ostra::Color const half(0.5f, 0.5f, 0.5f, 0.5f);
        Ostra::Color const colour = picture->getBGColor();
        EXPECT_EQ(!isNew, colour.R == half.R && colour.G == half.G && colour.B == half.B && colour.A == half.A);
        bool announced = false;
        for (std::string const& m : popup()->mMessages) {
            announced = announced || m.find(Ostra::TextManager::getString("LOADING")) != std::string::npos;
        }
        EXPECT_EQ(isNew, announced);
        // The find fades in with the collection button and stays greyed when known.
        ASSERT_GE(framesUntil(7), 0);
        Ostra::Color const shown = picture->getBGColor();
        Ostra::Color const full = isNew ? Ostra::Color::White : half;
        EXPECT_TRUE(shown.R == full.R && shown.G == full.G && shown.B == full.B && shown.A == full.A)
            << int(shown.R) << " " << int(shown.A);
    }
}

// A find in a result that also carries the collectible hint: once the find has
// arrived the popup asks the one-button question with the hint.
TEST_F(KesselPopupTest, TheCollectibleHintIsAskedOnceTheFindHasArrived)
{
    for (bool hint : {false, true}) {
        SCOPED_TRACE(hint ? "hint" : "no hint");
        resetStack();
        DialogueStandIn::install();
        playFirstLevel();
        Ostra::PropertyList p = result(1, 40.0f, 30.0f, 0, false);
        p.setValueForKey("CollectibleID", Ostra::Property(2));
        p.setValueForKey("IsNewCollectible", Ostra::Property(1));
        p.setValueForKey("CollectibleAlert", Ostra::Property(hint ? 1 : 0));
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        ASSERT_GE(framesUntil(6), 0);
        EXPECT_TRUE(DialogueStandIn::asked.empty()) << "not before the find arrives";
        ASSERT_GE(framesUntil(7), 0);
        settle(2);
        ASSERT_EQ(hint ? 1u : 0u, DialogueStandIn::asked.size());
        if (hint) {
            Ostra::PropertyList const& asked = DialogueStandIn::asked.front();
            EXPECT_EQ(0, asked.intForKey("DialogueType", -1));
            EXPECT_EQ(Ostra::TextManager::getString("COLLECTIBLE_ALERT"), asked.stringForKey("Header", ""));
            EXPECT_EQ(Ostra::TextManager::getString("COLLECTIBLE_ALERT_EXPLANATION"), asked.stringForKey("Body", ""));
            EXPECT_FALSE(asked.keyExists("ID"));
            EXPECT_EQ(12u, stack().back());
        }
    }
}

// While the panel leaves for a replay, the main-menu and collection buttons
// still answer.
TEST_F(KesselPopupTest, TheMenuAndCollectionButtonsAnswerWhileTheReplayLeaves)
{
    struct Case {
        int button;
        unsigned expected;
    } const cases[] = {{Screen_Popup::kMainMenuButton, Kessel::SCREEN_MAIN_MENU},
                       {Screen_Popup::kCollectionButton, Kessel::SCREEN_LEVEL_SELECT}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.button);
        resetStack();
        playFirstLevel();
        pushOverPlay(Kessel::SCREEN_POPUP, result(2, 20.0f, 30.0f, 0, false));
        ASSERT_GE(framesUntil(7), 0);
        playCalls().finished = false;
        press(Screen_Popup::kReplayButton);
        ASSERT_EQ(8, popup()->mState);
        press(c.button);
        settle();
        ASSERT_EQ(1u, stack().size());
        EXPECT_EQ(c.expected, stack().back());
    }
}

// In Grumbo's look a finger drags the spotlight, which stays within 20 % to
// 80 % of the screen on both axes.
TEST_F(KesselPopupTest, TheDraggedSpotlightStaysInsideTheMiddleOfTheScreen)
{
    playFirstLevel();
    Ostra::PropertyList p = result(2, 20.0f, 30.0f, 0, false);
    p.setValueForKey("IsGrumbo", Ostra::Property(1));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    ASSERT_NE(nullptr, popup());
    ASSERT_EQ(Screen_Popup::MODE_GRUMBO, popup()->mMode);
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const middle(0.5f * screen.X, 0.5f * screen.Y);
    struct Case {
        Ostra::Vector2 by;
        Ostra::Vector2 expected;
    } const cases[] = {
        {Ostra::Vector2(10.0f, -12.0f), middle + Ostra::Vector2(10.0f, -12.0f)},
        {Ostra::Vector2(screen.X, screen.Y), Ostra::Vector2(0.8f * screen.X, 0.8f * screen.Y)},
        {Ostra::Vector2(-screen.X, -screen.Y), Ostra::Vector2(0.2f * screen.X, 0.2f * screen.Y)},
        {Ostra::Vector2(-screen.X, screen.Y), Ostra::Vector2(0.2f * screen.X, 0.8f * screen.Y)},
    };
    for (Case const& c : cases) {
        popup()->mSpotlightPos = middle;
        popup()->touchMoved(1, middle + c.by, middle);
        EXPECT_NEAR(c.expected.X, popup()->mSpotlightPos.X, 1e-3f) << c.by.X << "," << c.by.Y;
        EXPECT_NEAR(c.expected.Y, popup()->mSpotlightPos.Y, 1e-3f) << c.by.X << "," << c.by.Y;
    }
}

// Once the buttons are in, a player who allows publishing gets posts for a
// find, for three stars and for each achievement completed since the last
// posts, and the network is asked about (27) even with no post at all; a
// player who has not allowed it (or never answered) gets neither. A reply
// that the network is down drops the posts.
TEST_F(KesselPopupTest, ResultsArePreparedForSharingOnlyWhenThePlayerAllowsIt)
{
    struct Heard : Ostra::MessageReceiver {
        Heard() : Ostra::MessageReceiver(16) {}
        bool messageRx(Ostra::Message const& message) override
        {
            ids.push_back(message.mID);
            return false;
        }
        std::vector<int> ids;
    };
    struct Case {
        char const* allow;  // the Settings row; null: no row
        bool find;
        int stars;
        bool achievement;
        std::vector<std::string> posts;  // their action types
        bool asks;
    } const cases[] = {
        {"1", false, 1, false, {}, true},
        {"1", true, 3, true, {"find", "zaduvuz", "succeed_in"}, true},
        {"0", true, 3, true, {}, false},
        {nullptr, true, 3, false, {}, false},
    };
    Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.allow ? c.allow : "no row");
        resetStack();
        playFirstLevel();
        ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(Kessel::DB::kSaveDatabaseKey,
                                                          "DELETE FROM Settings WHERE Name = 'AllowFacebookPublishing'"));
        if (c.allow) {
            ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
                Kessel::DB::kSaveDatabaseKey,
                std::string("INSERT INTO Settings (Name, Value) VALUES ('AllowFacebookPublishing', '") + c.allow +
                    "')"));
        }
        achievements->loadAchievements(Kessel::DB::kSaveDatabaseKey, "Achievements");
        achievements->resetAchievementProgress();
        achievements->clearCompletedAchievementsToPublishToFacebook();
        if (c.achievement) {
            ASSERT_TRUE(achievements->reportAchievement("ACH_OCD", 100.0f, false));
        }
        Ostra::PropertyList p = result(c.stars, 20.0f, 30.0f, 0, false);
        if (c.find) {
            p.setValueForKey("CollectibleID", Ostra::Property(2));
            p.setValueForKey("IsNewCollectible", Ostra::Property(1));
            p.setValueForKey("CollectibleName", Ostra::Property("LOADING"));
        }
        Heard heard;
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_GE(framesUntil(7), 0);

        std::vector<std::string> actions;
        for (Ostra::PropertyList const& post : popup()->mPendingPosts) {
            actions.push_back(post.stringForKey("ActionType", ""));
        }
        EXPECT_EQ(c.posts, actions);
        EXPECT_EQ(c.asks ? 1 : 0, std::count(heard.ids.begin(), heard.ids.end(), Screen_Popup::kCheckNetworkMessage));
        if (c.asks) {
            EXPECT_TRUE(achievements->getToPublish().empty()) << "the achievements are posted once";
        }
        if (!c.posts.empty()) {
            EXPECT_EQ(3, popup()->mPendingPosts[0].intForKey("PhotoCaption", -1)) << "the find's id + 1";
            Ostra::Message down(16, 28);
            down.mProperties.setValueForKey("IsConnected", Ostra::Property(0));
            EXPECT_FALSE(popup()->messageRx(down));
            EXPECT_TRUE(popup()->mPendingPosts.empty());
        }
    }
}

TEST_F(KesselPopupTest, MessagesQueueInOrderAndOnlyAFadingLastOneGoes)
{
    struct Case {
        char const* what;
        float play;
        bool hiScore;
        std::vector<std::string> expected;
        bool lastFades;
    } const cases[] = {
        {"bonus time alone", 20.0f, false, {Ostra::TextManager::getString("BONUS_TIME") + ": 0:11"}, true},
        {"bonus time then best score", 20.0f, true,
         {Ostra::TextManager::getString("BONUS_TIME") + ": 0:11", Ostra::TextManager::getString("HI_SCORE")}, false},
        {"no time left", 31.0f, false, {}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        pushOverPlay(Kessel::SCREEN_POPUP, result(0, c.play, 30.0f, 0, c.hiScore));
        EXPECT_EQ(c.expected, popup()->mMessages);
        EXPECT_EQ(c.lastFades, popup()->mLastMessageFades);
        if (c.expected.empty()) {
            continue;
        }
        // Run to idle and 3 s more: a fading last message leaves the label
        // empty; otherwise the last message stays.
        ASSERT_GE(framesUntil(7), 0);
        settle(180);
        auto* label = dynamic_cast<Ostra::Widget_Label*>(popup()->mWidgetManager->getWidget(Screen_Popup::kMessage));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(c.expected.back(), label->getText());
        EXPECT_EQ(c.lastFades ? 0 : popup()->mMessageColour.A, label->getTextColor().A);
    }
}

TEST_F(KesselPopupTest, ANewFindIsNamedThroughAPlaceholderAndAPackUnlockComesLast)
{
    playFirstLevel();
    // Enough stars already for the second pack (6): the first win opens it.
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(Kessel::DB::kSaveDatabaseKey,
                                                      "UPDATE LevelInfo SET Stars=3 WHERE ID IN (1,2)"));
    Ostra::PropertyList p = result(3, 20.0f, 30.0f, 0, true);
    p.setValueForKey("CollectibleID", Ostra::Property(1));
    p.setValueForKey("IsNewCollectible", Ostra::Property(1));
    p.setValueForKey("CollectibleName", Ostra::Property("LOADING"));
    p.setValueForKey("NewStars", Ostra::Property(3));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    std::vector<std::string> const& m = popup()->mMessages;
    ASSERT_EQ(4u, m.size());
    EXPECT_EQ(Ostra::TextManager::getString("HI_SCORE"), m[1]);
    EXPECT_NE(std::string::npos, m[2].find(Ostra::TextManager::getString("LOADING"))) << m[2];
    EXPECT_EQ(std::string::npos, m[2].find("{name}"));
    EXPECT_EQ(Ostra::TextManager::getString("UNLOCKED"), m[3]);
    EXPECT_FALSE(popup()->mLastMessageFades);
    // The unlock is announced once: the pack's row now says so.
    Ostra::DatabaseIterator row(Kessel::DB::kSaveDatabaseKey, "HasAlerted", "LevelPackInfo", "ID=1");
    ASSERT_TRUE(row.next());
    EXPECT_EQ(1, row.getIntAtIndex(0));
}

TEST_F(KesselPopupTest, TextTableEntriesAreNeverFormats)
{
    struct Case {
        char const* format;
        char const* expected;
    } const cases[] = {
        {"Found {name}!", "Found Shell!"},
        {"%s found", "Shell found"},
        {"100% %d %n %x {name}", "100% %d %n %x Shell"},
        {"", ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, Screen_Popup::substituteName(c.format, "Shell")) << c.format;
    }
}

TEST_F(KesselPopupTest, BonusTimeReadsMinutesAndTwoDigitSeconds)
{
    std::string const prefix = Ostra::TextManager::getString("BONUS_TIME") + ": ";
    struct Case {
        int seconds;
        std::string expected;
    } const cases[] = {{60, prefix + "1:00"}, {65, prefix + "1:05"}, {9, prefix + "0:09"}, {0, ""}, {-4, ""}};
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, Screen_Popup::bonusTimeText(c.seconds)) << c.seconds;
    }
}

// Replay and next level fade the panel, ask the play screen to reload, wait
// for it, open the curtain and pop the popup: the play screen stays.
// Where each look's curtains start and end: the normal look's one curtain
// sweeps from 1.2 W to -0.2 W; Quorrel's first sweeps in from 1.25 W to
// 0.415 W while the second hangs at -0.25 W; the Grumbo stage curtain's
// halves meet at 0.5 W from 1.5 W and, towards the next level, open from
// 0.75 W. The cloth's top row stands where its slide says, spread by the
// slide's spacing. Screen 320 x 480.
TEST_F(KesselPopupTest, EachLooksCurtainsStartAndEndWhereTheLookSays)
{
    float const W = 320.0f;
    float const H = 480.0f;
    struct Slide {
        Ostra::Vector2 start, end;
        float spacingStart, spacingEnd;
    };
    struct Case {
        char const* look;
        char const* key;  // the result's key that picks the look, or null
        int clothes;  // shower curtains in use (the Grumbo look moves widgets instead)
        std::vector<Slide> slides;
        std::vector<float> widths;  // of each cloth
        std::vector<int> columns;
        Ostra::Vector2 exitLeftEnd;  // slide 0's end when leaving for the next level
    } const cases[] = {
        {"normal", nullptr, 1, {{{1.2f * W, 0.0f}, {-0.2f * W, 0.0f}, 0.2f, 1.0f}}, {1.4f * W}, {9},
         {-0.2f * W, 0.0f}},
        {"quorrel", "IsQuorrel", 2,
         {{{1.25f * W, 0.0f}, {0.415f * W, 0.0f}, 0.1f, 1.0f}, {{-0.25f * W, 0.0f}, {-0.25f * W, 0.0f}, 0.1f, 1.0f}},
         {0.85f * W, 0.85f * W}, {5, 5}, {0.415f * W, 0.0f}},
        {"grumbo", "IsGrumbo", 0, {{{1.5f * W, 0.5f * H}, {0.5f * W, 0.5f * H}, 0.0f, 0.0f}}, {}, {},
         {0.75f * W, 0.5f * H}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.look);
        resetStack();
        playFirstLevel();
        Ostra::PropertyList list = result(2, 20.0f, 30.0f, 0, false);
        if (c.key) {
            list.setValueForKey(c.key, Ostra::Property(1));
        }
        pushOverPlay(Kessel::SCREEN_POPUP, list);
        Screen_Popup* screen = popup();
        ASSERT_NE(nullptr, screen);
        ASSERT_EQ(c.clothes, screen->curtainsInUse());
        for (size_t i = 0; i < c.slides.size(); ++i) {
            SCOPED_TRACE("slide " + std::to_string(i));
            Screen_Popup::CurtainSlide const& s = screen->mCurtainSlides[i];
            EXPECT_FLOAT_EQ(c.slides[i].start.X, s.start.X);
            EXPECT_FLOAT_EQ(c.slides[i].start.Y, s.start.Y);
            EXPECT_FLOAT_EQ(c.slides[i].end.X, s.end.X);
            EXPECT_FLOAT_EQ(c.slides[i].end.Y, s.end.Y);
            EXPECT_EQ(1, s.direction) << "closing";
            if (i >= c.widths.size()) {
                continue;
            }
            EXPECT_FLOAT_EQ(c.slides[i].spacingStart, s.spacingStart);
            EXPECT_FLOAT_EQ(c.slides[i].spacingEnd, s.spacingEnd);
            // The cloth's top row, where the slide has it after the first update.
            Kessel::ShowerCurtain& cloth = screen->mCurtains[i];
            EXPECT_FLOAT_EQ(c.widths[i] / float(c.columns[i]), cloth.mCellWidth);
            EXPECT_EQ(c.columns[i] + 1, cloth.mPointsPerRow);
            float const p = s.progress;
            EXPECT_LT(p, 1.0f) << "still closing";
            Ostra::Vector2 const corner = s.start + (s.end - s.start) * p;
            float const spacing = s.spacingStart + p * (s.spacingEnd - s.spacingStart);
            EXPECT_NEAR(corner.X, cloth.particle(0, 0).mPosition.X, 1e-3f);
            EXPECT_NEAR(corner.Y, cloth.particle(0, 0).mPosition.Y, 1e-3f);
            EXPECT_NEAR(spacing * cloth.mCellWidth, cloth.particle(0, 1).mPosition.X - cloth.particle(0, 0).mPosition.X,
                        1e-3f);
        }

        // Opening again: for a replay from closed towards the start; for the next level the same,
        // but the Grumbo halves part from three quarters across.
        screen->_transitionExit(0.5f);
        EXPECT_FLOAT_EQ(1.0f, screen->mCurtainSlides[0].progress);
        EXPECT_EQ(-1, screen->mCurtainSlides[0].direction);
        EXPECT_FLOAT_EQ(c.slides[0].start.X, screen->mCurtainSlides[0].start.X);
        EXPECT_FLOAT_EQ(c.slides[0].end.X, screen->mCurtainSlides[0].end.X);
        screen->_transitionExitLeft(0.5f);
        EXPECT_FLOAT_EQ(1.0f, screen->mCurtainSlides[0].progress);
        EXPECT_EQ(-1, screen->mCurtainSlides[0].direction);
        EXPECT_FLOAT_EQ(c.slides[0].start.X, screen->mCurtainSlides[0].start.X);
        EXPECT_FLOAT_EQ(c.exitLeftEnd.X, screen->mCurtainSlides[0].end.X);
        EXPECT_FLOAT_EQ(c.exitLeftEnd.Y, screen->mCurtainSlides[0].end.Y);
    }
}

// The cloth and tile each look hangs, from the demo's own pack rows: the
// pack's curtain and tile (with its lighting in the normal look), the bonus
// curtain and the first pack's tile on a bonus or secret level, the magic
// curtain on both of Quorrel's; the plain curtain and the layout's floor for
// a level of no pack or a pack whose row names nothing (a save from before
// the packs named their pictures). The magic stars slow down quickly; steam
// and sparkles are half as frequent on a tablet.
TEST_F(KesselPopupTest, EachLookHangsItsOwnClothAndSpawnsAtItsOwnRate)
{
    struct Case {
        char const* what;
        char const* pack;
        char const* key;  // the result's key that picks the look, or null
        bool bonus, secret, tablet;
        char const* cloth;
        char const* tile;  // the pack's tile, "" for the layout's floor
        int steam, sparkle;
    } const cases[] = {
        {"a pack's level", "LP_ONE", nullptr, false, false, false, "/Textures/shower_curtain_01.png", "pack_tile_main",
         3, 8},
        {"the Lost pack's level", "LP_LOST", nullptr, false, false, false, "/Textures/shower_curtain_01.png",
         "pack_tile_deep", 3, 8},
        {"a level of no pack", "", nullptr, false, false, true, "/Textures/shower_curtain_01.png", "", 6, 16},
        {"a pack whose row names nothing", "LP_BARE", nullptr, false, false, false, "/Textures/shower_curtain_01.png",
         "", 3, 8},
        {"a bonus level", "LP_ONE", nullptr, true, false, false, "/Textures/shower_curtain_bonus.png",
         "pack_tile_main", 3, 8},
        {"a secret level", "LP_SECRET", nullptr, false, true, false, "/Textures/shower_curtain_bonus.png",
         "pack_tile_main", 3, 8},
        {"Quorrel's", "LP_QUORREL", "IsQuorrel", false, false, false, "/Textures/pattern_magic_curtain.png",
         "pack_tile_stage", 3, 8},
        // Outside any pack only the first curtain gets a cloth (the second hangs bare).
        {"Quorrel's outside any pack", "", "IsQuorrel", false, false, false, "/Textures/shower_curtain_01.png", "", 3,
         8},
    };
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
        Kessel::DB::kSaveDatabaseKey, "INSERT INTO LevelPackInfo (ID, PackName, Unlocked) VALUES (9, 'LP_BARE', 1)"));
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    int const device = platform->mDeviceType;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        GameSettings::currentLevelPackName = c.pack;
        GameSettings::currentLevelIsSecret = c.secret;
        platform->mDeviceType = c.tablet ? Ostra::PlatformManager::DEVICE_TABLET : Ostra::PlatformManager::DEVICE_PHONE;
        Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
        p.setValueForKey("IsBonusLevel", Ostra::Property(c.bonus ? 1 : 0));
        if (c.key) {
            p.setValueForKey(c.key, Ostra::Property(1));
            p.setValueForKey("StarType", Ostra::Property(1));
        }
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        Screen_Popup* screen = popup();
        ASSERT_NE(nullptr, screen);
        ASSERT_GE(screen->curtainsInUse(), 1);
        for (int i = 0; i < screen->curtainsInUse(); ++i) {
            if (i > 0 && c.pack[0] == '\0') {
                EXPECT_FALSE(screen->mCurtains[i].mTexture.get()) << "curtain " << i;
                continue;
            }
            ASSERT_TRUE(screen->mCurtains[i].mTexture.get());
            EXPECT_EQ(c.cloth, screen->mCurtains[i].mTexture->getFileName()) << "curtain " << i;
        }
        std::string const tile = c.tile;
        EXPECT_EQ(tile, screen->mTileTexture);
        auto* floor = dynamic_cast<Ostra::Widget_Label*>(screen->mWidgetManager->getWidget(Screen_Popup::kBackdrop));
        if (floor) {
            ASSERT_NE(nullptr, floor->getBGTexture().get());
            std::string const shown = floor->getBGTexture()->getFileName();
            if (tile.empty()) {
                EXPECT_NE(std::string::npos, shown.find("kp_tiles")) << shown;
            } else {
                EXPECT_EQ("/Textures/" + tile + ".jpg", shown);
            }
        } else {
            EXPECT_TRUE(c.key) << "the normal look's layout has the floor";
        }
        // The pictures a pack names ship with the demo.
        std::string const shipped = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Textures/" + tile;
        if (!tile.empty()) {
            EXPECT_TRUE(std::ifstream(shipped + ".jpg").good()) << shipped;
        }
        if (!c.key && !tile.empty()) {
            ASSERT_NE(nullptr, screen->mLightingTexture.get());
            EXPECT_EQ("/Textures/" + tile + "_lighting.png", screen->mLightingTexture->getFileName());
            EXPECT_TRUE(std::ifstream(shipped + "_lighting.png").good()) << shipped;
        } else {
            EXPECT_EQ(nullptr, screen->mLightingTexture.get());
        }
        EXPECT_EQ(c.steam, screen->mSteamSpawnDivisor);
        EXPECT_EQ(c.sparkle, screen->mSparkleSpawnDivisor);
        ASSERT_NE(nullptr, screen->mMagicParticles);
        EXPECT_FLOAT_EQ(0.07f, screen->mMagicParticles->mIntegrator.mDamping);
        // Tilting the device swings the cloth sideways.
        screen->accelerometerChanged(0.4f, -0.9f, 0.0f);
        for (int i = 0; i < screen->curtainsInUse(); ++i) {
            EXPECT_FLOAT_EQ(0.05f, screen->mCurtains[i].mGravityXRatio);
        }
        // Once the panel is up: steam rising from below the bottom edge, or
        // the Quorrel stage's glows and sparkles over its arch.
        ASSERT_GE(framesUntil(7), 0);
        int seen = 0;
        int strays = 0;  // particles of another look's kind
        for (int frame = 0; frame < 60; ++frame) {
            Ostra::ScreenManager::update(kFrame);
            for (Ostra::Particle const& q : screen->mAmbientParticles->mParticles) {
                if (!q.mAlive) {
                    continue;
                }
                ++seen;
                bool const sparkle = (q.mTextureIndex == 16 || q.mTextureIndex == 17) &&
                                     std::fabs(0.1f * Ostra::ScreenCoord::sScreenSize.X - q.mSize.X) < 0.1f;
                bool const steam = q.mTextureIndex >= 0 && q.mTextureIndex <= 2 && q.mPosition.Y < q.mOldPosition.Y;
                strays += (c.key ? sparkle : steam) ? 0 : 1;
            }
        }
        EXPECT_GT(seen, 0);
        EXPECT_EQ(0, strays) << "of " << seen;
        GameSettings::currentLevelIsSecret = false;
    }
    platform->mDeviceType = device;
}

// A burst of magic stars leaves from one point with a small kick; the
// Grumbo stage curtain, once shut, raises 20 clouds of dust at the middle;
// leaving makes every particle of both sets die within 0.125 s.
TEST_F(KesselPopupTest, StarsAndDustBurstAndEveryParticleDiesSoonAfterLeavingBegins)
{
    float const W = Ostra::ScreenCoord::sScreenSize.X;
    float const H = Ostra::ScreenCoord::sScreenSize.Y;
    resetStack();
    playFirstLevel();
    Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
    p.setValueForKey("IsGrumbo", Ostra::Property(1));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    Screen_Popup* screen = popup();
    ASSERT_NE(nullptr, screen);
    auto live = [](Ostra::ParticleSet const* set) {
        std::vector<Ostra::Particle const*> out;
        for (Ostra::Particle const& q : set->mParticles) {
            if (q.mAlive) {
                out.push_back(&q);
            }
        }
        return out;
    };
    // The stage curtain shuts within its 0.35 s and the dust rises.
    for (int i = 0; i < 60 && screen->mCurtainSlides[0].direction != 0; ++i) {
        Ostra::ScreenManager::update(kFrame);
    }
    ASSERT_EQ(0, screen->mCurtainSlides[0].direction);
    ASSERT_FLOAT_EQ(1.0f, screen->mCurtainSlides[0].progress);
    std::vector<Ostra::Particle const*> dust = live(screen->mAmbientParticles);
    EXPECT_EQ(20u, dust.size());
    for (Ostra::Particle const* d : dust) {
        EXPECT_GE(d->mTextureIndex, 3);
        EXPECT_LE(d->mTextureIndex, 9);
        EXPECT_GE(d->mSize.X, 0.24f * W - 0.01f);
        EXPECT_LE(d->mSize.X, 0.30f * W + 0.01f);
        EXPECT_NEAR(0.75f * d->mSize.X, d->mEndSize.X, 0.01f);
        EXPECT_NEAR(3.0f * d->mTotalLifetime, d->mFadeOutTime, 1e-3f);
        EXPECT_GE(d->mPosition.X, 0.46f * W);  // moved by a step at most
        EXPECT_LE(d->mPosition.X, 0.54f * W);
    }

    Ostra::Vector2 const at(0.5f * W, 0.4f * H);
    screen->_addQuorrelParticles(at, 5);
    std::vector<Ostra::Particle const*> stars = live(screen->mMagicParticles);
    ASSERT_EQ(5u, stars.size());
    for (Ostra::Particle const* star : stars) {
        EXPECT_FLOAT_EQ(at.X, star->mPosition.X);
        EXPECT_FLOAT_EQ(at.Y, star->mPosition.Y);
        EXPECT_LE(std::fabs(star->mOldPosition.X - at.X), 0.02f * W + 1e-3f);
        EXPECT_LE(std::fabs(star->mOldPosition.Y - at.Y), 0.02f * W + 1e-3f);
        EXPECT_GE(star->mSize.X, 0.075f * W - 0.01f);
        EXPECT_LE(star->mSize.X, 0.125f * W + 0.01f);
        EXPECT_GE(star->mTotalLifetime, 0.45f - 1e-4f);
        EXPECT_LE(star->mTotalLifetime, 0.75f + 1e-4f);
        EXPECT_GE(star->mTextureIndex, 18);
        EXPECT_LE(star->mTextureIndex, 20);
        EXPECT_NEAR(0.75f * star->mSize.X, star->mEndSize.X, 0.01f);
        EXPECT_NEAR(1.1f * star->mTotalLifetime, star->mFadeOutTime, 1e-3f);
    }

    // A frame of no time moves no dust and no star.
    std::vector<std::pair<Ostra::Particle const*, Ostra::Vector2>> resting;
    for (Ostra::ParticleSet* set : {screen->mAmbientParticles, screen->mMagicParticles}) {
        for (Ostra::Particle const* q : live(set)) {
            resting.emplace_back(q, q->mPosition);
        }
    }
    screen->update(0.0f, true);
    for (auto const& r : resting) {
        EXPECT_EQ(r.first->mPosition, r.second);
    }

    screen->_particleFadeOut();
    for (Ostra::ParticleSet* set : {screen->mAmbientParticles, screen->mMagicParticles}) {
        for (Ostra::Particle const* q : live(set)) {
            EXPECT_LE(q->mLifetime, 0.125f + 1e-4f);
            EXPECT_FLOAT_EQ(0.25f, q->mFadeOutTime);
        }
        set->updateParticles(0.13f);
        EXPECT_TRUE(live(set).empty());
    }
}

// The social service's answers: not logged in keeps the posts waiting;
// logged in sends the first post (92), and each "done" (93) the next, until
// the list is empty; a like count (88) is taken and goes no further.
TEST_F(KesselPopupTest, PostsGoOneAtATimeOnceThePlayerIsLoggedIn)
{
    struct Heard : Ostra::MessageReceiver {
        Heard() : Ostra::MessageReceiver(16) {}
        bool messageRx(Ostra::Message const& message) override
        {
            if (message.mID == Screen_Popup::kPostMessage) {
                posts.push_back(message.mProperties.stringForKey("ActionType", ""));
            }
            return false;
        }
        std::vector<std::string> posts;
    };
    resetStack();
    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_POPUP, result(1, 20.0f, 30.0f, 0, false));
    Screen_Popup* screen = popup();
    ASSERT_NE(nullptr, screen);
    screen->mPendingPosts.clear();
    for (char const* action : {"find", "zaduvuz"}) {
        Ostra::PropertyList post;
        post.setValueForKey("ActionType", Ostra::Property(action));
        screen->mPendingPosts.push_back(post);
    }
    Heard heard;
    DialogueStandIn::install();
    auto answer = [screen](int id, char const* key, int value) {
        Ostra::Message m(16, id);
        if (key) {
            m.mProperties.setValueForKey(key, Ostra::Property(value));
        }
        return screen->messageRx(m);
    };
    // The player is told of each refusal by a one-button question.
    auto expectAsked = [](char const* body, int id) {
        ASSERT_FALSE(DialogueStandIn::asked.empty());
        Ostra::PropertyList const& asked = DialogueStandIn::asked.back();
        EXPECT_EQ(0, asked.intForKey("DialogueType", -1));
        EXPECT_EQ(Ostra::TextManager::getString("WHOOPS"), asked.stringForKey("Header", ""));
        EXPECT_EQ(Ostra::TextManager::getString(body), asked.stringForKey("Body", ""));
        EXPECT_EQ(id, asked.intForKey("ID", -1));
    };
    EXPECT_FALSE(answer(Screen_Popup::kLogInAnswer, "isLoggedIn", 0));
    EXPECT_TRUE(heard.posts.empty());
    EXPECT_EQ(2u, screen->mPendingPosts.size()) << "waiting for the log-in";
    settle(1);
    expectAsked("ERROR_OCCURED", 17);
    answer(Screen_Popup::kLogInAnswer, "isLoggedIn", 1);
    EXPECT_EQ(std::vector<std::string>{"find"}, heard.posts);
    answer(Screen_Popup::kPostDone, nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"find", "zaduvuz"}), heard.posts);
    answer(Screen_Popup::kPostDone, nullptr, 0);
    EXPECT_TRUE(screen->mPendingPosts.empty());
    EXPECT_EQ(2u, heard.posts.size());
    EXPECT_TRUE(answer(Screen_Popup::kLikeCountAnswer, "NumberLikes", 4));
    EXPECT_FALSE(answer(Screen_Popup::kLogInAnswer, "isLoggedIn", 1)) << "nothing pending";
    EXPECT_EQ(2u, heard.posts.size());

    // No network: the posts are dropped and the player told.
    screen->mPendingPosts.assign(1, Ostra::PropertyList());
    EXPECT_FALSE(answer(Screen_Popup::kNetworkAnswer, "IsConnected", 0));
    EXPECT_TRUE(screen->mPendingPosts.empty());
    settle(1);
    ASSERT_EQ(2u, DialogueStandIn::asked.size());
    expectAsked("ERROR_NETWORK", 6);
}

TEST_F(KesselPopupTest, ReplayAndNextReloadThePlayScreenThenPopThePopup)
{
    struct Case {
        char const* what;
        int button;
        char const* call;
        bool goNext;
    } const cases[] = {
        {"replay", Screen_Popup::kReplayButton, "replayLevel", false},
        {"next", Screen_Popup::kNextButton, "nextLevel(false,false)", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        pushOverPlay(Kessel::SCREEN_POPUP, result(2, 20.0f, 30.0f, 0, false));
        ASSERT_GE(framesUntil(7), 0);
        playCalls().finished = false;
        struct Banner : Ostra::MessageReceiver {
            Banner() : Ostra::MessageReceiver(16) {}
            bool messageRx(Ostra::Message const& message) override
            {
                hidden += message.mID == Screen_Popup::kHideAdsMessage ? 1 : 0;
                return false;
            }
            int hidden = 0;
        } banner;
        press(c.button);
        press(c.button);  // a second press while leaving does nothing
        ASSERT_EQ(8, popup()->mState);
        EXPECT_EQ(c.goNext, popup()->mGoNext);
        EXPECT_EQ(1, banner.hidden) << "the banner is hidden once";

        settle(30);  // past the 0.25 s fade: the request is made once, then it waits
        EXPECT_EQ(1, playCalls().count(c.call));
        EXPECT_FALSE(popup()->mLevelReloaded);
        EXPECT_EQ((std::vector<unsigned>{1, 7}), stack());

        playCalls().finished = true;
        settle(2);
        ASSERT_NE(nullptr, popup());
        EXPECT_TRUE(popup()->mLevelReloaded);
        EXPECT_FALSE(playCalls().drawPaused);
        settle(90);  // curtain opens (0.15 s), then 0.55 s, then the pop
        EXPECT_EQ((std::vector<unsigned>{1}), stack());
        EXPECT_EQ(1, playCalls().count(c.call));
    }
}

TEST_F(KesselPopupTest, ExitsEndOnServedScreens)
{
    struct Case {
        char const* what;
        bool bonus;
        bool secret;
        char const* pack;
        bool backKey;
        int button;
        unsigned expected;
    } const cases[] = {
        {"back key", false, false, "LP_ONE", true, 0, 2},
        {"back key on a bonus level", true, false, "LP_BONUS", true, 0, 2},
        {"back key on a secret level", false, true, "LP_SECRET", true, 0, 3},
        {"main menu", false, false, "LP_ONE", false, Screen_Popup::kMainMenuButton, 3},
        {"next on a bonus level", true, false, "LP_BONUS", false, Screen_Popup::kNextButton, 2},
        {"next on a secret level", false, true, "LP_SECRET", false, Screen_Popup::kNextButton, 3},
        {"collection", false, false, "LP_ONE", false, Screen_Popup::kCollectionButton, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        GameSettings::currentLevelPackName = c.pack;
        GameSettings::currentLevelIsSecret = c.secret;
        Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
        p.setValueForKey("IsBonusLevel", Ostra::Property(c.bonus ? 1 : 0));
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        if (c.backKey) {
            popup()->backKeyPressed();
        } else {
            ASSERT_GE(framesUntil(7), 0);
            press(c.button);
        }
        settle();
        ASSERT_EQ(1u, stack().size());
        EXPECT_EQ(c.expected, stack().back());
        EXPECT_TRUE(served(stack().back()));
    }
}

// After a pack's last ordinary level only its locked bonus level follows:
// "Next level" asks the level list for the next pack (which opens there when
// that pack is open, KesselGameSettingsTest); other ways to the list do not.
TEST_F(KesselPopupTest, NextAfterAPacksLastLevelAsksForTheNextPack)
{
    struct Case {
        char const* what;
        int levelIndex;
        int button;
        int moveToPack;
    } const cases[] = {
        {"next after the last ordinary level", 2, Screen_Popup::kNextButton, 1},
        {"collection", 2, Screen_Popup::kCollectionButton, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        KesselTest::MenuStandIn::lastMoveToPack = -1;
        playFirstLevel();
        GameSettings::currentLevelIndex = c.levelIndex;
        GameSettings::currentLevelName = "Two Ways Round";
        pushOverPlay(Kessel::SCREEN_POPUP, result(1, 20.0f, 30.0f, 0, false));
        ASSERT_GE(framesUntil(7), 0);
        press(c.button);
        settle();
        ASSERT_EQ(1u, stack().size());
        EXPECT_EQ(unsigned(Kessel::SCREEN_LEVEL_SELECT), stack().back());
        EXPECT_EQ(KesselTest::MenuStandIn::lastMoveToPack, c.moveToPack);
    }
}

// --- the offscreen pass ---

// A box in view units, from a widget's centre and drawn size.
struct Box {
    Ostra::Vector2 min;
    Ostra::Vector2 max;

    bool contains(Box const& o) const
    {
        return o.min.X >= min.X && o.min.Y >= min.Y && o.max.X <= max.X && o.max.Y <= max.Y;
    }
    bool overlaps(Box const& o) const
    {
        return o.min.X < max.X && min.X < o.max.X && o.min.Y < max.Y && min.Y < o.max.Y;
    }
};

std::ostream& operator<<(std::ostream& out, Box const& b)
{
    return out << "(" << b.min.X << ", " << b.min.Y << ")..(" << b.max.X << ", " << b.max.Y << ")";
}

Box boxOf(Ostra::Widget* widget)
{
    Ostra::Vector2 const c = widget->getWorldPosition();
    Ostra::Vector2 const half = widget->getSize() * 0.5f;
    return {c - half, c + half};
}

// Where a push button draws its caption, as its draw places it.
Box captionOf(Ostra::Widget_PushButton* button)
{
    Ostra::Vector2 const m = button->getFont()->measureString(button->getText(), 1.0f) * button->getTextScale();
    Ostra::Vector2 const topLeft = button->getWorldPosition() + button->getTextOffset() - m * 0.5f;
    return {topLeft, topLeft + m};
}

// Bonus levels raise replay and next to 0.65 of the view's height; there, as
// on every other level, the buttons and the captions that say where they
// lead lie inside the panel's frame (its rim takes 5 % of its width and 3 %
// of its height), each caption right under its own button and clear of the
// other buttons and captions.
TEST_F(KesselPopupTest, ButtonsAndTheirCaptionsLieInsideThePanelUnderTheirOwnButtons)
{
    struct Case {
        char const* what;
        char const* pack;
        char const* levelName;
        bool bonus;
        bool secret;
        bool find;
    } const cases[] = {
        {"bonus level", "LP_LOST", "Lost Bonus", true, false, false},
        {"bonus level with a find", "LP_ONE", "Puddle Bonus", true, false, true},
        {"bonus pack's level", "LP_BONUS", "Bonus", true, false, true},
        {"last bonus level", "LP_LOST", "LN_PK3", true, false, false},
        {"secret level", "LP_SECRET", "Secret", false, true, false},
        {"ordinary level with a find", "LP_ONE", "First Drip", false, false, true},
    };
    for (Ostra::Language language : {Ostra::LANGUAGE_ENGLISH_NTSC, Ostra::LANGUAGE_GERMAN, Ostra::LANGUAGE_RUSSIAN}) {
        Ostra::TextManager::mCurrentLanguage = language;
        GameSettings::reloadGameFonts();
        for (Case const& c : cases) {
            std::string const where = Ostra::TextManager::languageToString(language) + " " + c.what;
            SCOPED_TRACE(where);
            resetStack();
            playFirstLevel();
            GameSettings::currentLevelPackName = c.pack;
            GameSettings::currentLevelName = c.levelName;
            GameSettings::currentLevelIsSecret = c.secret;
            Ostra::PropertyList p = result(3, 20.0f, 45.0f, 2, true);
            p.setValueForKey("IsBonusLevel", Ostra::Property(c.bonus ? 1 : 0));
            if (c.find) {
                p.setValueForKey("CollectibleID", Ostra::Property(1));
                p.setValueForKey("IsNewCollectible", Ostra::Property(1));
            }
            pushOverPlay(Kessel::SCREEN_POPUP, p);
            ASSERT_GE(framesUntil(7), 0);
            settle(30);

            Ostra::WidgetManager* widgets = popup()->mWidgetManager;
            Ostra::Widget* panel = widgets->getWidget(Screen_Popup::kPanel);
            ASSERT_NE(panel, nullptr);
            Box const outer = boxOf(panel);
            Ostra::Vector2 const rim((outer.max.X - outer.min.X) * 0.05f, (outer.max.Y - outer.min.Y) * 0.03f);
            Box const inside{outer.min + rim, outer.max - rim};

            std::vector<Ostra::Widget_PushButton*> shown;
            for (int id : {Screen_Popup::kReplayButton, Screen_Popup::kNextButton, Screen_Popup::kMainMenuButton,
                           Screen_Popup::kCollectionButton}) {
                auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widgets->getWidget(id));
                ASSERT_NE(button, nullptr) << id;
                if (button->isVisible()) {
                    shown.push_back(button);
                }
            }
            ASSERT_GE(shown.size(), 2u);
            int captions = 0;
            for (Ostra::Widget_PushButton* button : shown) {
                int const id = button->getWidgetNameAsInt();
                Box const own = boxOf(button);
                EXPECT_TRUE(inside.contains(own)) << "button " << id << " " << own << " outside " << inside;
                if (button->getText().empty()) {
                    continue;
                }
                ++captions;
                ASSERT_NE(button->getFont(), nullptr) << id;
                Box const caption = captionOf(button);
                std::string const what = "button " + std::to_string(id) + " caption \"" + button->getText() + "\" ";
                EXPECT_TRUE(inside.contains(caption)) << what << caption << " outside " << inside;
                float const middle = (caption.min.X + caption.max.X) * 0.5f;
                EXPECT_TRUE(caption.min.Y >= own.max.Y - 1.0f && middle > own.min.X && middle < own.max.X)
                    << what << caption << " not under its button " << own;
                float const gap = caption.min.Y - own.max.Y;
                for (Ostra::Widget_PushButton* other : shown) {
                    if (other == button) {
                        continue;
                    }
                    Box const theirs = boxOf(other);
                    if (!other->getText().empty()) {
                        EXPECT_FALSE(caption.overlaps(captionOf(other)))
                            << what << caption << " over button " << other->getWidgetNameAsInt() << "'s caption";
                    }
                    EXPECT_FALSE(caption.overlaps(theirs))
                        << what << caption << " over button " << other->getWidgetNameAsInt() << " " << theirs;
                    // Nearer its own button than the one below it, so it reads as its own.
                    bool const below = theirs.min.X < caption.max.X && caption.min.X < theirs.max.X &&
                                       theirs.min.Y >= caption.max.Y;
                    if (below) {
                        EXPECT_GT(theirs.min.Y - caption.max.Y, gap)
                            << what << caption << " as near button " << other->getWidgetNameAsInt() << " " << theirs;
                    }
                }
            }
            EXPECT_GE(captions, c.bonus || c.secret ? 1 : 0);
        }
    }
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
    GameSettings::reloadGameFonts();
}

// A pack row that names its own cloth, floor and lighting pictures dresses
// the popup with them: the cloth hangs on the curtain, the floor shows behind
// the panel and its "_lighting" picture darkens the level at a colour that
// rises to white with the stars. A bonus or secret level is dressed as the
// first pack but hangs the bonus cloth; the magic show hangs its own cloth
// and has no lighting.
TEST_F(KesselPopupTest, APacksOwnClothFloorAndLightingDressThePopup)
{
    OstraTest::TempDir dir;
    std::string const shipped = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Textures/";
    dir.write("Textures/pk_cloth.png", OstraTest::readWholeFile(shipped + "shower_curtain_01.png"));
    dir.write("Textures/pk_floor.jpg", OstraTest::readWholeFile(shipped + "bg_tile.jpg"));
    dir.write("Textures/pk_floor_lighting.png", OstraTest::readWholeFile(shipped + "shower_curtain_bonus.png"));
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path(), 0);
    ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(
        Kessel::DB::kSaveDatabaseKey,
        "UPDATE LevelPackInfo SET CurtainTexture='pk_cloth', TileTexture='pk_floor' WHERE PackName='LP_ONE'"));

    struct Case {
        char const* what;
        char const* pack;
        bool bonus, secret, magic;
        char const* cloth;
        bool lit;
    };
    Case const cases[] = {
        {"the pack's own level", "LP_ONE", false, false, false, "/Textures/pk_cloth.png", true},
        {"a bonus level of another pack", "LP_CAVERNS", true, false, false,
         "/Textures/shower_curtain_bonus.png", true},
        {"a secret level", "LP_SECRET", false, true, false, "/Textures/shower_curtain_bonus.png", true},
        {"the magic show", "LP_ONE", false, false, true, "/Textures/pattern_magic_curtain.png", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        GameSettings::currentLevelPackName = c.pack;
        GameSettings::currentLevelIsSecret = c.secret;
        Ostra::PropertyList p = result(1, 20.0f, 30.0f, 0, false);
        p.setValueForKey("IsBonusLevel", Ostra::Property(c.bonus ? 1 : 0));
        if (c.magic) {
            p.setValueForKey("IsQuorrel", Ostra::Property(1));
            p.setValueForKey("StarType", Ostra::Property(1));
        }
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        ASSERT_EQ(1, popup()->mState);

        for (int i = 0; i < popup()->mCurtainCount; ++i) {
            ASSERT_NE(nullptr, popup()->mCurtains[i].mTexture.get());
            EXPECT_EQ(c.cloth, popup()->mCurtains[i].mTexture->getFileName()) << i;
        }
        EXPECT_EQ("pk_floor", popup()->mTileTexture);
        if (auto* floor = dynamic_cast<Ostra::Widget_Label*>(popup()->mWidgetManager->getWidget(Screen_Popup::kBackdrop))) {
            ASSERT_NE(nullptr, floor->getBGTexture().get());
            EXPECT_EQ("/Textures/pk_floor.jpg", floor->getBGTexture()->getFileName());
        } else {
            EXPECT_TRUE(c.magic) << "the normal look's layout has the floor";
        }
        EXPECT_TRUE(popup()->mLightingTint == Ostra::Color::White);
        if (!c.lit) {
            EXPECT_EQ(nullptr, popup()->mLightingTexture.get());
            continue;
        }
        ASSERT_NE(nullptr, popup()->mLightingTexture.get());
        EXPECT_EQ("/Textures/pk_floor_lighting.png", popup()->mLightingTexture->getFileName());
        ASSERT_NE(-1, framesUntil(4));
        EXPECT_TRUE(popup()->mLightingColour == Ostra::Color::White)
            << int(popup()->mLightingColour.R) << " " << int(popup()->mLightingColour.A);
    }
    GameSettings::currentLevelIsSecret = false;
}

// Whatever a layout shows of the like button, the like count and the
// collection button, the popup hides them; the like count's answer shows
// nothing, and without a find the collection button stays hidden to the end.
TEST_F(KesselPopupTest, TheLikeWidgetsAndTheCollectionButtonStartHidden)
{
    OstraTest::TempDir dir;
    std::string layout = OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Data/SN_Popup.xml");
    std::string const collection = "id=\"3\"";
    size_t const at = layout.find(collection);
    ASSERT_NE(std::string::npos, at);
    size_t const hidden = layout.find("visible=\"0\"", at);
    ASSERT_NE(std::string::npos, hidden);
    layout.replace(hidden, 11, "visible=\"true\"");
    std::string const likes =
        "  <Widget type=\"WT_PUSH_BUTTON\" id=\"500\" pos=\"0.8 0.1\" size=\"0.1 0\" forceAspect=\"1:1\" "
        "texNormalName=\"kp_icon_replay.png\" visible=\"true\" layer=\"4\"/>\n"
        "  <Widget type=\"WT_LABEL\" id=\"501\" pos=\"0.9 0.1\" size=\"0.1 0.05\" text=\"12\" visible=\"true\" "
        "layer=\"4\"/>\n";
    size_t const end = layout.rfind("</Widgets>");
    ASSERT_NE(std::string::npos, end);
    layout.insert(end, likes);
    dir.write("Data/SN_Popup.xml", layout);
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path(), 0);

    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_POPUP, result(2, 20.0f, 30.0f, 0, false));
    ASSERT_NE(nullptr, popup());
    ASSERT_EQ(1, popup()->mState);
    Ostra::WidgetManager* widgets = popup()->mWidgetManager;
    for (int id : {Screen_Popup::kLikeButton, Screen_Popup::kLikeCount, Screen_Popup::kCollectionButton}) {
        ASSERT_NE(nullptr, widgets->getWidget(id)) << id << " is in the written layout";
        EXPECT_FALSE(widgets->getWidget(id)->isVisible()) << id;
    }
    Ostra::Message likeCount(16, Screen_Popup::kLikeCountAnswer);
    likeCount.mProperties.setValueForKey("NumberLikes", Ostra::Property(12));
    likeCount.mProperties.setValueForKey("UserLikes", Ostra::Property(1));
    EXPECT_TRUE(popup()->messageRx(likeCount));
    ASSERT_NE(-1, framesUntil(7));
    settle(30);
    for (int id : {Screen_Popup::kLikeButton, Screen_Popup::kLikeCount, Screen_Popup::kCollectionButton}) {
        EXPECT_FALSE(widgets->getWidget(id)->isVisible()) << id;
    }
}

// Leaving hands the character back untinted: the shadow pass leaves it
// black, and the level it returns to draws it in its own colours.
TEST_F(KesselPopupTest, LeavingGivesTheCharacterBackItsOwnColours)
{
    Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
    characters->removeSkeletonActorWithID(1);
    playFirstLevel();
    Ostra::PropertyList p = result(2, 20.0f, 30.0f, 0, false);
    p.setValueForKey("IsGrumbo", Ostra::Property(1));
    pushOverPlay(Kessel::SCREEN_POPUP, p);
    ASSERT_NE(nullptr, popup());
    Ostra::SkeletonActor* actor = popup()->mActor;
    ASSERT_NE(nullptr, actor);
    ASSERT_NE(nullptr, actor->getSkeleton());
    ASSERT_NE(-1, framesUntil(4));
    actor->setColor(Ostra::Color::Black);  // as the last shadow pass leaves him
    ASSERT_TRUE(actor->getSkeleton()->getColor() == Ostra::Color::Black);

    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
    settle(5);
    ASSERT_EQ(Kessel::SCREEN_PLAY, stack().back());
    EXPECT_TRUE(actor->getSkeleton()->getColor() == Ostra::Color::White);
    resetStack();
    characters->removeSkeletonActorWithID(1);
}

// On a bonus level and in the second character's look only two score rows
// count, so the first two rows (caption and value) move down half a row
// each, to the middle of where three rows were laid out; a plain level keeps
// the layout's three rows.
TEST_F(KesselPopupTest, TwoScoreRowsAreCentredWhereThreeWereLaidOut)
{
    struct Case {
        char const* what;
        bool bonus, grumbo;
        float first, second;  // the layout's rows, in heights of the screen
    };
    Case const cases[] = {
        {"a plain level", false, false, 0.27f, 0.32f},
        {"a bonus level", true, false, 0.295f, 0.345f},
        {"the second character's look", false, true, 0.40f, 0.46f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        resetStack();
        playFirstLevel();
        Ostra::PropertyList p = result(2, 20.0f, 30.0f, 0, false);
        p.setValueForKey("IsBonusLevel", Ostra::Property(c.bonus ? 1 : 0));
        if (c.grumbo) {
            p.setValueForKey("IsGrumbo", Ostra::Property(1));
        }
        pushOverPlay(Kessel::SCREEN_POPUP, p);
        ASSERT_NE(nullptr, popup());
        ASSERT_EQ(1, popup()->mState);
        Ostra::WidgetManager* widgets = popup()->mWidgetManager;
        for (int row = 0; row < 2; ++row) {
            float const y = (row == 0 ? c.first : c.second) * 480.0f;
            for (int id : {8 + row, Screen_Popup::kRowValue0 + row}) {
                ASSERT_NE(nullptr, widgets->getWidget(id)) << id;
                EXPECT_NEAR(y, widgets->getWidget(id)->getLocalPosition().Y, 0.5f) << id;
            }
        }
    }
}

// A results layout that does not read leaves the popup waiting: no panel, no
// curves, no tally, nothing to press; the back key still takes the player to
// the level list.
TEST_F(KesselPopupTest, WithoutItsLayoutThePopupWaitsAndTheBackKeyStillLeaves)
{
    OstraTest::TempDir dir;
    dir.write("Data/SN_Popup.xml", "<Widgets><Widget");
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(dir.path(), 0);
    playFirstLevel();
    pushOverPlay(Kessel::SCREEN_POPUP, result(3, 20.0f, 30.0f, 0, false));
    ASSERT_NE(nullptr, popup());
    EXPECT_EQ(-1, framesUntil(1, 60));
    EXPECT_EQ(0, popup()->mState);
    EXPECT_EQ(0, popup()->mCurvesLoaded);
    EXPECT_EQ(nullptr, popup()->mWidgetManager->getWidget(Screen_Popup::kReplayButton));
    press(Screen_Popup::kReplayButton);
    EXPECT_FALSE(popup()->mExiting);

    popup()->backKeyPressed();
    settle();
    ASSERT_EQ(1u, stack().size());
    EXPECT_EQ(Kessel::SCREEN_LEVEL_SELECT, stack().back());
}

class KesselPopupDrawTest : public OstraTest::GLDrawingTest {};

// A new graphics context makes the half-resolution buffer again, sized to
// the screen as it is now, and the spotlight pass draws through the new one.
TEST_F(KesselPopupDrawTest, ANewGraphicsContextMakesTheBufferAgainAtHalfTheScreen)
{
    Ostra::GraphicsGL::Extensions const* extensions = Ostra::GraphicsGL::getExtensions();
    if (!extensions || !extensions->framebufferObject) {
        GTEST_SKIP() << "no framebuffer objects";
    }
    Screen_Popup popup;
    Ostra::SharedPtr<Ostra::RenderTexture2D> const first = popup.mRenderTexture;
    ASSERT_NE(nullptr, first.get());
    EXPECT_FLOAT_EQ(32.0f, first->getContentSize().X);

    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(96.0f, 128.0f);
    popup.recreateGraphicsContext();
    Ostra::ScreenCoord::sScreenSize = screen;
    ASSERT_NE(nullptr, popup.mRenderTexture.get());
    EXPECT_NE(first.get(), popup.mRenderTexture.get());
    EXPECT_FLOAT_EQ(48.0f, popup.mRenderTexture->getContentSize().X);
    EXPECT_FLOAT_EQ(64.0f, popup.mRenderTexture->getContentSize().Y);
    EXPECT_TRUE(popup.mRenderTexture->isComplete());

    popup.recreateGraphicsContext();
    ASSERT_NE(nullptr, popup.mRenderTexture.get());
    EXPECT_FLOAT_EQ(32.0f, popup.mRenderTexture->getContentSize().X);
    popup.mMode = Screen_Popup::MODE_GRUMBO;
    popup.mState = 3;
    popup.mSpotlightTexture = solidTexture("spot", OstraTest::kWhite, 4, 4);
    popup.mSpotlightPos = Ostra::Vector2(32.0f, 32.0f);
    popup.mSpotlightSize = Ostra::Vector2(32.0f, 32.0f);
    popup.draw(1);
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), Ostra::Color(200, 200, 200, 255), 4));
    EXPECT_TRUE(near(pixel(4, 4), OstraTest::kBlack));
}

// The Quorrel look of a level outside any pack: the first curtain hangs the
// plain cloth, the second no cloth at all, and so draws nothing.
TEST_F(KesselPopupDrawTest, OutsideAnyPackTheMagicShowsSecondCurtainHangsBare)
{
    Ostra::Vector2 const savedRes = Ostra::ScreenCoord::sResConvert;
    Ostra::ScreenCoord::sResConvert = Ostra::Vector2(1.0f, 1.0f);
    writePng("Textures/shower_curtain_01.png", 2, 2, std::vector<Ostra::Color>(4, OstraTest::kBlue));
    GameSettings::currentLevelPackName = "";
    Screen_Popup popup;
    popup.mMode = Screen_Popup::MODE_QUORREL;
    popup.mCurtainCount = 2;
    popup._setUpCurtains();
    ASSERT_EQ(2, popup.curtainsInUse());
    ASSERT_TRUE(popup.mCurtains[0].mTexture.get());
    EXPECT_FALSE(popup.mCurtains[1].mTexture.get());
    // Both hung in view, side by side, and drawn as the popup draws them.
    popup.mCurtains[0].init(24.0f, 64.0f, 2, 2, Ostra::Vector2(0.0f, 0.0f), 1.0f, 1.0f);
    popup.mCurtains[1].init(24.0f, 64.0f, 2, 2, Ostra::Vector2(40.0f, 0.0f), 1.0f, 1.0f);
    for (int i = 0; i < popup.curtainsInUse(); ++i) {
        popup.mCurtains[i].mTextureRepeat = 1.0f;
        popup.mCurtains[i].draw(nullptr);
    }
    drawn();
    EXPECT_TRUE(near(pixel(12, 32), OstraTest::kBlue));
    EXPECT_TRUE(near(pixel(52, 32), OstraTest::kBlack));
    Ostra::ScreenCoord::sResConvert = savedRes;
}

// The second character's look lights the stage through the half-resolution
// buffer: the spotlight drawn into it at 200/255 and added onto the screen.
TEST_F(KesselPopupDrawTest, SpotlightIsDrawnOffscreenAndAddedOntoTheScreen)
{
    Ostra::GraphicsGL::Extensions const* extensions = Ostra::GraphicsGL::getExtensions();
    if (!extensions || !extensions->framebufferObject) {
        GTEST_SKIP() << "no framebuffer objects";
    }
    Screen_Popup popup;  // the screen is 64 x 64 here: a 32 x 32 buffer
    ASSERT_NE(nullptr, popup.mRenderTexture.get());
    popup.mMode = Screen_Popup::MODE_GRUMBO;
    popup.mState = 3;
    popup.mSpotlightTexture = solidTexture("spot", OstraTest::kWhite, 4, 4);
    popup.mSpotlightPos = Ostra::Vector2(32.0f, 32.0f);
    popup.mSpotlightSize = Ostra::Vector2(32.0f, 32.0f);
    popup.draw(1);
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), Ostra::Color(200, 200, 200, 255), 4));
    EXPECT_TRUE(near(pixel(4, 4), OstraTest::kBlack));
    EXPECT_TRUE(near(pixel(60, 60), OstraTest::kBlack));

    // Leaving: the pass is skipped in this look and nothing is added.
    popup.mExiting = true;
    clear(OstraTest::kBlack);
    popup.draw(1);
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), OstraTest::kBlack));
}

// The normal look darkens the level through the pack's lighting picture
// (multiplied in at the overlay's colour) and lays the buffered shadow over
// it at its own alpha, also while leaving, when the buffer keeps what it last
// held and no new pass is drawn.
TEST_F(KesselPopupDrawTest, NormalLookMultipliesTheLightingAndLaysTheShadowAtItsAlpha)
{
    Ostra::GraphicsGL::Extensions const* extensions = Ostra::GraphicsGL::getExtensions();
    if (!extensions || !extensions->framebufferObject) {
        GTEST_SKIP() << "no framebuffer objects";
    }
    Screen_Popup popup;
    ASSERT_NE(nullptr, popup.mRenderTexture.get());
    ASSERT_EQ(Screen_Popup::MODE_NORMAL, popup.mMode);

    // Lighting only: the buffer is transparent and the shadow has no alpha.
    popup.mLightingTexture = solidTexture("lighting", OstraTest::kWhite, 4, 4);
    popup.mLightingColour = Ostra::Color(128, 128, 128, 255);
    clear(Ostra::Color(200, 200, 200, 255));
    popup.draw(1);
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), Ostra::Color(100, 100, 100, 255), 4)) << pixel(32, 32).R;

    // Leaving with a white shadow held in the buffer: it shows at 40/255.
    popup.mLightingTexture = Ostra::SharedPtr<Ostra::Texture>();
    ASSERT_TRUE(popup.mRenderTexture->bind());
    popup.mRenderTexture->setViewport();
    clear(OstraTest::kWhite);
    popup.mRenderTexture->unbind();
    popup.mState = 8;
    popup.mExiting = true;
    popup.mShadowAlpha = 40.0f;
    clear(OstraTest::kBlack);
    popup.draw(1);
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), Ostra::Color(40, 40, 40, 255), 4)) << pixel(32, 32).R;

    popup.mShadowAlpha = 0.0f;
    clear(OstraTest::kBlack);
    popup.draw(1);
    drawn();
    EXPECT_TRUE(near(pixel(32, 32), OstraTest::kBlack));
}

}  // namespace
