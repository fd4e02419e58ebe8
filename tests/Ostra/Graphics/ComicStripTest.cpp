// ComicStrip driven with fixed steps: panel timing, the camera's placing and
// glide, transitions (a scripted kind from a game factory, and the engine's
// fade on an offscreen screen), skipping ahead by touch, sounds through the
// real sound manager on the kit's manual output, and the one-off camera shake.
#include "Ostra/Graphics/ComicStrip.h"

#include "GLTestFixture.h"
#include "Ostra/Graphics/Camera.h"
#include "Ostra/Graphics/CameraController.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "../Sound/SoundTestSupport.h"
#include "../../../showcase/SampleComic.h"
#include "Platform/AudioKit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

typedef std::vector<std::string> Journal;

// Fixed step of the tests: a power of two, so times add up exactly.
float const kDt = 0.125f;

// A transition that reports a scripted list of phases (the last repeats) and
// journals what the strip does with it.
class ScriptTransition : public Transition {
public:
    ScriptTransition(std::vector<unsigned> script, Journal& journal) : mScript(std::move(script)), mJournal(journal)
    {
    }
    ~ScriptTransition() override { mJournal.push_back("deleted"); }

    void setup(float duration) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "setup %g", duration);
        mJournal.push_back(text);
    }
    unsigned update(float) override
    {
        unsigned phase = mScript[std::min(mStep++, mScript.size() - 1)];
        mJournal.push_back("phase " + std::to_string(phase));
        return phase;
    }
    void draw() override { mJournal.push_back("draw"); }

private:
    std::vector<unsigned> mScript;
    size_t mStep = 0;
    Journal& mJournal;
};

// A game's factory: id 7 is the scripted transition.
class ScriptFactory {
public:
    explicit ScriptFactory(Journal& journal) : mJournal(journal) {}
    void make(void* data)
    {
        auto* params = static_cast<TransitionLoader::TransitionLoaderParameters*>(data);
        params->transition = params->transitionID == 7 ? new ScriptTransition(script, mJournal) : nullptr;
    }
    std::vector<unsigned> script{1, 1, 2, 3, 3, 4};

private:
    Journal& mJournal;
};

PropertyList keys(std::map<std::string, Property> const& values)
{
    PropertyList list;
    for (auto const& kv : values) {
        list.setValueForKey(kv.first, kv.second);
    }
    return list;
}

class ComicStripTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        mSavedView = ScreenCoord::sScreenSize;
        ScreenCoord::sScreenSize = Vector2(320, 480);
        TransitionLoader::mTransitionFunctions.push_back(makeCallback(&mFactory, &ScriptFactory::make));
    }

    void TearDown() override
    {
        TransitionLoader::mTransitionFunctions.pop_back();
        SoundManager::teardown();
        FileManager::resetForTests();
        ScreenCoord::sScreenSize = mSavedView;
        Logger::mMinimalSeverityToLog = mSavedSeverity;
    }

    // Updates until `done` holds (at most `limit` steps); returns the strip
    // time that passed, or -1 when it never held.
    float runUntil(ComicStrip& strip, std::function<bool()> const& done, int limit = 200)
    {
        for (int i = 1; i <= limit; ++i) {
            strip.update(kDt);
            if (done()) {
                return i * kDt;
            }
        }
        return -1.0f;
    }

    Journal mJournal;
    ScriptFactory mFactory{mJournal};
    int mSavedSeverity = 0;
    Vector2 mSavedView;
};

TEST_F(ComicStripTest, OnePanelWithDefaultsFramesTheViewAndFinishesAfterItsDuration)
{
    ComicStrip empty;
    EXPECT_FALSE(empty.handleTouch()) << "nothing to show";

    ComicStrip strip;
    EXPECT_EQ(Vector2(160, 240), strip.getCamera()->getPosition()) << "view centre before any panel";
    strip.addPanel(SharedPtr<Texture>(), PropertyList());
    EXPECT_EQ(0, strip.getCurrentPanel());

    ASSERT_TRUE(strip.handleTouch());
    EXPECT_EQ(1, strip.getCurrentPanel());
    EXPECT_EQ(Vector2(160, 0), strip.getCamera()->getPosition());
    EXPECT_EQ(Vector2(320, 480), strip.getCamera()->getSize());

    bool finished = false;
    float t = 0.0f;
    while (!finished && t < 20.0f) {
        finished = strip.update(kDt);
        t += kDt;
        if (t <= 5.0f) {
            ASSERT_FALSE(finished) << "at " << t;
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_LE(t, 5.0f + 4 * kDt) << "5 s plus the updates in which the controller notices the stop";
    EXPECT_NEAR(160.0f, strip.getCamera()->getPosition().X, 1e-3f);
    EXPECT_NEAR(320.0f, strip.getCamera()->getSize().X, 1e-3f);
    EXPECT_TRUE(strip.update(kDt)) << "stays finished";
    EXPECT_FALSE(strip.handleTouch()) << "a touch after the last panel has finished";
}

TEST_F(ComicStripTest, PanelPlacesTheCameraPausesGlidesAndMovesOnAfterItsTimes)
{
    ComicStrip strip;
    strip.addPanel(SharedPtr<Texture>(), keys({{"PrePause", Property(1.0f)},
                                               {"Duration", Property(2.0f)},
                                               {"PostPause", Property(0.5f)},
                                               {"StartRect", Property(Rect(10, 20, 160, 240))},
                                               {"EndRect", Property(Rect(-10, 0, 640, 100))}}));
    strip.addPanel(SharedPtr<Texture>(), PropertyList());
    EXPECT_EQ(Vector2(160, 0), strip.getPanelPosition(0));
    EXPECT_EQ(Vector2(480, 0), strip.getPanelPosition(1));

    ASSERT_TRUE(strip.advancePanel());
    Camera const* camera = strip.getCamera();
    EXPECT_EQ(Vector2(170, 20), camera->getPosition()) << "panel centre + start offset";
    EXPECT_EQ(Vector2(160, 240), camera->getSize());

    // Resting through the pre-pause.
    ASSERT_NE(-1.0f, runUntil(strip, [&] { return strip.getTimer() >= 1.0f; }));
    EXPECT_EQ(Vector2(170, 20), camera->getPosition());

    // The controller starts the glide in the update that ends the pause, and
    // the camera moves from the next one: one second into the glide, at 2.125 s,
    // the eased camera is exactly half way.
    runUntil(strip, [&] { return strip.getTimer() >= 2.125f; });
    EXPECT_NEAR(160.0f, camera->getPosition().X, 1e-3f);
    EXPECT_NEAR(10.0f, camera->getPosition().Y, 1e-3f);

    float moved = runUntil(strip, [&] { return strip.getCurrentPanel() == 2; });
    float const startedAt = 2.125f;
    float const at = startedAt + moved;
    EXPECT_GE(at, 3.5f);
    EXPECT_LE(at, 3.5f + 3 * kDt) << "pre-pause + glide + post-pause, plus the updates that notice each stop";
    EXPECT_EQ(0.0f, strip.getTimer());
    EXPECT_EQ(Vector2(480, 0), camera->getPosition()) << "the next panel is framed at once";
}

TEST_F(ComicStripTest, GlideEndsAtTheEndRectangleWithTheHeightFollowingTheView)
{
    ComicStrip strip;
    strip.addPanel(SharedPtr<Texture>(), keys({{"Duration", Property(1.0f)},
                                               {"PostPause", Property(1.0f)},
                                               {"EndRect", Property(Rect(-10, 5, 640, 100))}}));
    strip.advancePanel();
    // The camera's last step runs past the end of an eased move and eases back
    // by about (pi x step)^2 / 4 of the way: small steps keep that below 0.1 %.
    float const step = 1.0f / 64.0f;
    while (strip.getTimer() < 1.5f) {
        strip.update(step);
    }
    EXPECT_NEAR(150.0f, strip.getCamera()->getPosition().X, 0.02f);
    EXPECT_NEAR(5.0f, strip.getCamera()->getPosition().Y, 0.02f);
    EXPECT_NEAR(640.0f, strip.getCamera()->getSize().X, 0.5f);
    EXPECT_NEAR(960.0f, strip.getCamera()->getSize().Y, 0.75f) << "640 wide at the view's 2:3";
}

TEST_F(ComicStripTest, TransitionStartsAfterTheGlideAndItsCoveredPhaseStartsTheNextPanel)
{
    ComicStrip strip;
    strip.addPanel(SharedPtr<Texture>(), keys({{"Duration", Property(1.0f)},
                                               {"Transition", Property(7)},
                                               {"TransitionLength", Property(0.75f)}}));
    strip.addPanel(SharedPtr<Texture>(), PropertyList());
    strip.advancePanel();

    float t = runUntil(strip, [&] { return strip.getTransition() != nullptr; });
    EXPECT_GT(t, 1.0f);
    EXPECT_LE(t, 1.0f + 3 * kDt);
    EXPECT_EQ((Journal{"setup 0.75", "phase 1"}), mJournal) << "made, set up and updated in the same update";
    EXPECT_EQ(1, strip.getCurrentPanel());

    strip.update(kDt);  // phase 1
    EXPECT_EQ(1, strip.getCurrentPanel());
    strip.update(kDt);  // phase 2: covered
    EXPECT_EQ(2, strip.getCurrentPanel()) << "the next panel starts behind the cover";
    EXPECT_EQ(Vector2(480, 0), strip.getCamera()->getPosition());
    EXPECT_FALSE(strip.handleTouch()) << "touches are ignored while a transition runs";
    EXPECT_EQ(2, strip.getCurrentPanel());
    strip.update(kDt);
    strip.update(kDt);
    ASSERT_NE(nullptr, strip.getTransition());
    strip.update(kDt);  // phase 4
    EXPECT_EQ(nullptr, strip.getTransition());
    EXPECT_EQ((Journal{"setup 0.75", "phase 1", "phase 1", "phase 2", "phase 3", "phase 3", "phase 4", "deleted"}),
              mJournal);
}

TEST_F(ComicStripTest, LastPanelsTransitionStartsAgainWhileTheFinishedStripIsUpdated)
{
    ComicStrip strip;
    strip.addPanel(SharedPtr<Texture>(), keys({{"Duration", Property(0.5f)}, {"Transition", Property(7)}}));
    strip.advancePanel();
    ASSERT_GT(runUntil(strip, [&] { return strip.getTransition() != nullptr; }), 0.0f);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(strip.update(kDt));
    }
    // Each run of the scripted transition takes six updates; its covered phase
    // finds no further panel, and the update after its end starts it again.
    EXPECT_EQ(1, strip.getCurrentPanel());
    EXPECT_EQ(3, std::count(mJournal.begin(), mJournal.end(), std::string("deleted")));
    EXPECT_EQ(4, std::count(mJournal.begin(), mJournal.end(), std::string("setup 1")));
}

TEST_F(ComicStripTest, TouchDuringTheGlideSkipsAhead)
{
    struct Case {
        int transition;
        bool transitionRuns;  // after the touch
        int panel;            // panels started after the touch
    } const cases[] = {
        {7, true, 1},    // the transition starts at once; its cover starts the next panel
        {-1, false, 2},  // no transition: the next panel at once
        {42, false, 2},  // an id no factory makes: moves on directly (logged)
    };
    for (Case const& c : cases) {
        mJournal.clear();
        ComicStrip strip;
        strip.addPanel(SharedPtr<Texture>(), keys({{"Transition", Property(c.transition)}}));
        strip.addPanel(SharedPtr<Texture>(), PropertyList());
        ASSERT_TRUE(strip.handleTouch());
        runUntil(strip, [&] { return strip.getTimer() >= 1.0f; });
        ASSERT_TRUE(strip.getCameraController()->isAnimating());

        std::string log = OstraTest::captureStderr([&] {
            Logger::mMinimalSeverityToLog = Logger::SV_WARN;
            EXPECT_TRUE(strip.handleTouch()) << c.transition;
            Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        });
        EXPECT_EQ(c.transitionRuns, strip.getTransition() != nullptr) << c.transition;
        EXPECT_EQ(c.panel, strip.getCurrentPanel()) << c.transition;
        EXPECT_EQ(c.transition == 42, log.find("no transition 42 for panel 0") != std::string::npos) << log;
        if (c.transitionRuns) {
            EXPECT_EQ((Journal{"setup 1"}), mJournal);
            runUntil(strip, [&] { return strip.getCurrentPanel() == 2; }, 3);
            EXPECT_EQ(2, strip.getCurrentPanel());
        }
    }
}

// Sounds: each group has one sound of its own, loaded only when first played,
// so a loaded group is a played group.
class ComicStripSoundTest : public ComicStripTest {
protected:
    void SetUp() override
    {
        ComicStripTest::SetUp();
        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        FileManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        PlatformManager::getInstancePtr()->mIsSimulator = 0;
        std::string body;
        for (int group = 10; group <= 14; ++group) {
            std::string name = "Audio/s" + std::to_string(group) + ".wav";
            mDir.write(name, OstraTest::makeWav(16000, 16000));
            body += "<Group id='" + std::to_string(group) + "'><Sound filename='/" + name + "'/></Group>";
        }
        mDir.write("Data/SoundList.xml", "<?xml version=\"1.0\"?>\n<SoundList>" + body + "</SoundList>");
        std::string list = "/Data/SoundList.xml";
        SoundManager::getInstancePtr()->init(list, 16000);
    }

    void TearDown() override
    {
        ComicStripTest::TearDown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
    }

    // Groups loaded since the last call, in ascending id.
    std::vector<int> newlyPlayed()
    {
        std::vector<int> played;
        for (auto const& kv : SoundManager::getInstancePtr()->getSoundGroups()) {
            int group = static_cast<int>(kv.first);
            if (kv.second.live.at(0).resource.get() && !mSeen[group]) {
                mSeen[group] = true;
                played.push_back(group);
            }
        }
        return played;
    }

    OstraTest::TempDir mDir;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Automatic;
    std::map<int, bool> mSeen;
};

TEST_F(ComicStripSoundTest, EachPanelPlaysItsOwnSoundsAtTheirDelaysOnePerUpdate)
{
    ComicStrip strip;
    strip.addPanel(SharedPtr<Texture>(), keys({{"Duration", Property(1.0f)},
                                               {"SoundIndex0", Property(10)},
                                               {"SoundDelay0", Property(0.0f)},
                                               {"SoundIndex1", Property(11)},
                                               {"SoundDelay1", Property(0.5f)}}));
    strip.addPanel(SharedPtr<Texture>(), keys({{"Duration", Property(1.0f)},
                                               {"SoundIndex0", Property(12)},
                                               {"SoundDelay0", Property(0.0f)},
                                               {"SoundIndex1", Property(13)},
                                               {"SoundDelay1", Property(0.0f)}}));
    // No delay for the third panel's sound: it plays at the start (logged).
    std::string log = OstraTest::captureStderr([&] {
        Logger::mMinimalSeverityToLog = Logger::SV_WARN;
        strip.addPanel(SharedPtr<Texture>(), keys({{"SoundIndex0", Property(14)}, {"SoundIndex2", Property(10)}}));
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
    });
    EXPECT_NE(std::string::npos, log.find("SoundIndex0 without SoundDelay0")) << log;

    strip.handleTouch();
    std::vector<std::string> events;
    for (int i = 0; i < 40 && events.size() < 5; ++i) {
        int panelBefore = strip.getCurrentPanel();
        strip.update(kDt);
        for (int group : newlyPlayed()) {
            char text[64];
            std::snprintf(text, sizeof text, "panel %d%s t=%g: %d", strip.getCurrentPanel() - 1,
                          strip.getCurrentPanel() != panelBefore ? " (started)" : "", strip.getTimer(), group);
            events.push_back(text);
        }
    }
    EXPECT_EQ((std::vector<std::string>{
                  "panel 0 t=0.125: 10",
                  "panel 0 t=0.5: 11",
                  "panel 1 (started) t=0: 12",  // delay 0 plays in the update that starts the panel
                  "panel 1 t=0.125: 13",        // one sound per update
                  "panel 2 (started) t=0: 14",  // the fifth of the flat list; "SoundIndex2" without 1 is not read
              }),
              events);
    int channels = -1;
    SoundManager::getInstancePtr()->getSfxGroup()->getNumChannels(&channels);
    EXPECT_EQ(5, channels) << "each sound played once";
}

TEST_F(ComicStripTest, CameraShakesOnceAtItsDelay)
{
    struct Case {
        int shake;
        float delay;
        float shakeStartsAt;  // strip time of the panel's update that starts the shake; -1: none
        bool restsAfter;      // the camera is back at y = 0 once the shake is over
    } const cases[] = {
        // In the update that starts the panel. The controller starts the glide
        // one update later, from the shaken position, so the camera then drifts
        // back to y = 0 over the glide instead of resting there.
        {2, 0.0f, 0.0f, false},
        {1, 1.0f, 1.0f, true},    // the first update at or after one second
        {3, 0.0f, -1.0f, false},  // values other than 1 and 2 shake nothing
    };
    for (Case const& c : cases) {
        ComicStrip strip;
        strip.addPanel(SharedPtr<Texture>(), keys({{"Duration", Property(0.5f)}}));
        strip.addPanel(SharedPtr<Texture>(), keys({{"Duration", Property(3.0f)},
                                                   {"CameraShake", Property(c.shake)},
                                                   {"CameraShakeDelay", Property(c.delay)}}));
        strip.advancePanel();
        runUntil(strip, [&] { return strip.getCurrentPanel() == 2; });
        // The start and end rectangles are equal, so the camera rests at y = 0
        // except for what a shake adds (a step behind: the camera moves first).
        std::vector<float> shakenAt;
        for (int i = 0; i < 24; ++i) {
            float before = strip.getTimer();
            strip.update(kDt);
            if (strip.getCamera()->getPosition().Y != 0.0f) {
                shakenAt.push_back(before);
            }
        }
        if (c.shakeStartsAt < 0.0f) {
            EXPECT_TRUE(shakenAt.empty()) << "shake " << c.shake;
            continue;
        }
        ASSERT_FALSE(shakenAt.empty()) << "shake " << c.shake;
        EXPECT_EQ(c.shakeStartsAt, shakenAt.front()) << "shake " << c.shake;
        // Half a second of shaking, then never again.
        if (c.restsAfter) {
            EXPECT_LE(shakenAt.back(), c.shakeStartsAt + 0.5f + kDt) << "shake " << c.shake;
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing on an offscreen screen (64 x 64 points).

class ComicStripDrawTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        TransitionLoader::mTransitionFunctions.push_back(makeCallback(&mFactory, &ScriptFactory::make));
    }
    void TearDown() override
    {
        TransitionLoader::mTransitionFunctions.pop_back();
        GLDrawingTest::TearDown();
    }

    void drawFrame(ComicStrip& strip)
    {
        clear(Color(0, 0, 0, 255));
        SpriteBatch batch;
        batch.start();
        strip.draw(batch);
        batch.flush();
        drawn();
    }

    Journal mJournal;
    ScriptFactory mFactory{mJournal};
};

TEST_F(ComicStripDrawTest, PanelsFillTheViewUprightAndTheTransitionDrawsOverThem)
{
    // Panel 0: red above, blue below, to see that it stands upright.
    std::vector<Color> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            pixels.push_back(y < 2 ? Color(255, 0, 0, 255) : Color(0, 0, 255, 255));
        }
    }
    writePng("T/split.png", 4, 4, pixels);
    ComicStrip strip;
    strip.addPanel(texture("/T/split.png"), keys({{"Transition", Property(1)}, {"TransitionLength", Property(1.0f)}}));
    strip.addPanel(solidTexture("green", Color(0, 255, 0, 255)), keys({{"Transition", Property(7)}}));

    strip.handleTouch();
    drawFrame(strip);
    EXPECT_TRUE(near(pixel(32, 8), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(32, 56), Color(0, 0, 255, 255)));
    EXPECT_TRUE(near(pixel(1, 1), Color(255, 0, 0, 255))) << "the panel fills the view";
    EXPECT_TRUE(near(pixel(62, 62), Color(0, 0, 255, 255))) << "the panel fills the view";

    // A touch starts the fade; once it reports the cover, panel 1 is framed behind it.
    strip.handleTouch();
    strip.update(0.5f);
    EXPECT_EQ(1, strip.getCurrentPanel()) << "the fade draws its cover once before reporting it";
    strip.update(0.125f);
    EXPECT_EQ(2, strip.getCurrentPanel());
    drawFrame(strip);
    EXPECT_TRUE(near(pixel(32, 32), Color(0, 0, 0, 255), 8)) << "covered";

    strip.update(0.5f);
    EXPECT_EQ(nullptr, strip.getTransition());
    drawFrame(strip);
    EXPECT_TRUE(near(pixel(32, 32), Color(0, 255, 0, 255)));

    // The scripted transition of panel 1 journals its draw, after the panels.
    strip.handleTouch();
    ASSERT_NE(nullptr, strip.getTransition());
    drawFrame(strip);
    EXPECT_EQ("draw", mJournal.back());
    EXPECT_TRUE(near(pixel(32, 32), Color(0, 255, 0, 255)));
}

// The sample strip the program's comic screen plays, from the committed panels.
TEST_F(ComicStripDrawTest, SampleStripPlaysThroughItsPanelsToTheEnd)
{
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 0);
    std::vector<SharedPtr<Texture>> panels;
    for (int i = 0; i < Showcase::kSampleComicPanelCount; ++i) {
        panels.push_back(texture(Showcase::sampleComicPanelPath(i)));
        ASSERT_NE(NO_TEXTURE, panels.back()->getName()) << "panel " << i;
    }
    ComicStrip strip;
    Showcase::addSampleComicPanels(strip, panels);
    ASSERT_TRUE(strip.handleTouch());

    float const step = 1.0f / 32.0f;
    float t = 0.0f;
    std::vector<int> shown{1};
    bool covered = false;
    bool finished = false;
    while (!finished && t < 20.0f) {
        finished = strip.update(step);
        t += step;
        if (strip.getCurrentPanel() != shown.back()) {
            shown.push_back(strip.getCurrentPanel());
        }
        drawFrame(strip);
        Color centre = pixel(32, 32);
        covered = covered || (strip.getTransition() && centre.R < 40 && centre.G < 40 && centre.B < 40);
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(t, 8.0f);
    EXPECT_LT(t, 11.0f);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), shown);
    EXPECT_TRUE(covered) << "a transition covered the screen while the panels changed";
    Color sky = pixel(32, 4);
    EXPECT_TRUE(sky.R > sky.G && sky.B > sky.G) << "the dusk sky of the last panel";
}

}  // namespace
