// Shared by the story and comic strip screen tests: the real content folder
// (layouts, fonts, texts, panel pictures, scripts), the game's screen factory
// for the two story screens and stand-ins for every other screen, transitions
// that record themselves and cover on their second update, the sound manager
// on the kit's manual output, and a log of the game's messages. An offscreen
// GL context is current throughout.
#pragma once

#include "../../Ostra/Graphics/GLTestFixture.h"
#include "../progress/SaveDatabaseFixture.h"
#include "game/progress/GameSettings.h"
#include "game/screens/KSScreen.h"
#include "game/screens/Notifications.h"
#include "game/screens/ScreenLoader.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/VoiceController.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Platform/AudioKit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace CutsceneTest {

struct Recorder {
    std::vector<std::pair<unsigned, Ostra::PropertyList>> pushedStandIns;
    std::vector<unsigned> transitions;
};

// Takes the place of any screen other than the two story screens. It notes itself when its
// properties are loaded, not when it is built, and writes through a reference, so the Recorder
// must outlive the screen stack.
class StandIn : public Ostra::GameScreen {
public:
    StandIn(unsigned name, Recorder& recorder) : Ostra::GameScreen(name), mRecorder(recorder) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}
    void loadPropertyList(Ostra::PropertyList const& properties) override
    {
        mRecorder.pushedStandIns.push_back({mName, properties});
    }

private:
    Recorder& mRecorder;
};

// Notes its number on construction, so a transition counts as soon as it is requested, even if it
// never runs.
class RecordingTransition : public Ostra::Transition {
public:
    explicit RecordingTransition(unsigned id, Recorder& recorder) { recorder.transitions.push_back(id); }
    // Successive calls return 1, 2, 3, 4 and then 4 for good, whatever the time step, so a
    // transition is over after a known number of frames.
    unsigned update(float) override { return mStep < 3 ? ++mStep : 4; }
    void draw() override {}

private:
    unsigned mStep = 0;
};

class Fixture : public OstraTest::GLDrawingTest {
protected:
    // Saves each global before changing it. The order matters in places: content paths come before
    // the fonts and texts read from them, and the audio output before the sound manager.
    void SetUp() override
    {
        OstraTest::GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        mSavedSize = Ostra::ScreenCoord::sScreenSize;
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(320, 480);
        // Adds the real content beside the test's own folder, so "/Tarrow/..." names and files
        // written through mDir can both be opened.
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content",
                                                                          2);
        Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
        fonts->mFontTexturePath = "/Tarrow/Fonts/";
        fonts->addFont("normal", "/Tarrow/Fonts/normal.xml");
        Ostra::TextManager::resetForTests();
        std::vector<Ostra::Language> english{Ostra::LANGUAGE_ENGLISH_NTSC};
        Ostra::TextManager::loadScriptFromTSV("/Tarrow/Script/KS.txt", english);
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
        Tarrow::GameSettings::resetForTests();

        mOutput = Platform::AudioSystem::getDefaultOutput();
        // Chosen before the sound manager starts, so that it comes up on the manual output and
        // needs no sound device.
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        // A short list with one looping group and one music group replaces the game's own, while
        // the sound files it names come from the content folder.
        mDir.write("Test/SoundList.xml", R"(<?xml version="1.0"?>
<SoundList>
  <Group id="30" loop="true"><Sound filename="/Tarrow/Audio/Ambience/wind_loop.ogg"/></Group>
  <Music><Group id="1"><Track filename="/Tarrow/Audio/Music/theme_a.ogg"/></Group></Music>
</SoundList>)");
        std::string list = "/Test/SoundList.xml";
        Ostra::SoundManager::getInstancePtr()->init(list, 22050);

        Tarrow::VoiceController::getInstancePtr()->resetForTests();
        Tarrow::NotificationSingleton::resetForTests();
        Ostra::CurveManager::resetForTests();
        restartStack();
        mSavedFactories = Ostra::TransitionLoader::mTransitionFunctions;
        // Placed ahead of the factories already listed, so the recorder is asked first. The
        // callback points at this fixture, and the saved list must be put back before the fixture
        // is gone.
        Ostra::TransitionLoader::mTransitionFunctions.insert(Ostra::TransitionLoader::mTransitionFunctions.begin(),
                                                             Ostra::makeCallback(this, &Fixture::makeTransition));
    }

    void TearDown() override
    {
        // A skipped set-up returned before anything was saved. Restoring now would write the
        // members' defaults, among them an empty factory list, over the real values.
        if (IsSkipped()) {
            OstraTest::GLDrawingTest::TearDown();
            return;
        }
        // The stack goes first: its screens refer to `rec`, its loaders point at this fixture, and
        // the sound, text and GL services the screens may use are still up.
        Ostra::ScreenManager::resetForTests();
        Ostra::TransitionLoader::mTransitionFunctions = mSavedFactories;
        Tarrow::NotificationSingleton::resetForTests();
        Tarrow::VoiceController::getInstancePtr()->resetForTests();
        Ostra::SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        Ostra::CurveManager::resetForTests();
        Tarrow::GameSettings::resetForTests();
        Ostra::TextManager::resetForTests();
        Ostra::ScreenCoord::sScreenSize = mSavedSize;
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
        OstraTest::GLDrawingTest::TearDown();
    }

    // An empty stack with the loaders, and nothing recorded.
    void restartStack()
    {
        // Resetting also drops the loaders, so both are added again afterwards. The records are
        // cleared last, which removes anything noted while the old stack was taken down.
        Ostra::ScreenManager::resetForTests();
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &Fixture::makeStandIn), 10);
        Tarrow::ScreenLoader::install();
        rec = Recorder();
        log.ids.clear();
        log.properties.clear();
    }

    void makeStandIn(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        // For the two story screens the request is left untouched, which lets the game's own
        // loader build the real ones.
        if (request->screenName != Tarrow::ST_PUPPET_SHOW && request->screenName != Tarrow::ST_COMIC_STRIP) {
            request->screen = new StandIn(request->screenName, rec);
        }
    }

    void makeTransition(void* data)
    {
        auto* request = static_cast<Ostra::TransitionLoader::TransitionLoaderParameters*>(data);
        request->transition = new RecordingTransition(request->transitionID, rec);
    }

    // Pushes `names` (the last with `list`) at once and lets them enter.
    static void open(std::vector<unsigned> const& names, Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        for (size_t i = 0; i < names.size(); ++i) {
            if (i + 1 == names.size()) {
                Ostra::ScreenManager::pushScreen(names[i], list);
            } else {
                Ostra::ScreenManager::pushScreen(names[i]);
            }
        }
        // Pushes are only queued until this commit. The update of length 0 then lets the screens
        // enter without moving their clocks.
        Ostra::ScreenManager::commitScreenChanges();
        Ostra::ScreenManager::update(0.0f);
    }

    static void frame(float dt = 1.0f / 60.0f) { Ostra::ScreenManager::update(dt); }
    static void frames(int count, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < count; ++i) {
            frame(dt);
        }
    }

    static std::vector<unsigned> names()
    {
        std::vector<unsigned> out;
        for (int i = 0; i < Ostra::ScreenManager::getScreenCount(); ++i) {
            out.push_back(Ostra::ScreenManager::getScreenAt(i)->mName);
        }
        return out;
    }

    // Screen numbers queued for a push, in order.
    static std::vector<unsigned> queuedPushes()
    {
        std::vector<unsigned> pushes;
        // Looks only at what still waits in the queue. Once the changes are committed and carried
        // out, use names() or arrived() instead.
        for (auto const& op : Ostra::ScreenManager::mPrepList) {
            if (op.operation == Ostra::ScreenManager::SO_PUSH) {
                pushes.push_back(op.screenName);
            }
        }
        return pushes;
    }

    template <typename T>
    static T* find(unsigned name)
    {
        return dynamic_cast<T*>(Ostra::ScreenManager::getScreenWithName(name));
    }

    // Lets queued changes and their transitions run out; then how many
    // stand-ins of `name` were pushed so far.
    int arrived(unsigned name)
    {
        // Moves the game on by eight frames, more than the four updates a recording transition
        // needs. The count covers everything since the last restartStack(), so two calls in a row
        // do not start from zero.
        frames(8);
        int count = 0;
        for (auto const& pushed : rec.pushedStandIns) {
            count += pushed.first == name ? 1 : 0;
        }
        return count;
    }

    int sent(int id) const
    {
        // Counts what is logged already and runs no frame, unlike arrived().
        int count = 0;
        for (int each : log.ids) {
            count += each == id ? 1 : 0;
        }
        return count;
    }

    // A finger down on screen point `at` (screen units), one frame, then up, one frame.
    static void tapAt(Ostra::Vector2 const& at, int finger = 0)
    {
        // Touches are passed as fractions of the screen: (160, 120) on the 320 x 480 screen
        // becomes (0.5, 0.25). The frame between down and up lets the screens see the finger held.
        Ostra::Vector2 const fraction(at.X / Ostra::ScreenCoord::sScreenSize.X, at.Y / Ostra::ScreenCoord::sScreenSize.Y);
        Ostra::ScreenManager::touchDown(finger, fraction);
        frame();
        Ostra::ScreenManager::touchUp(finger, fraction);
        frame();
    }

    Recorder rec;
    ProgressTest::MessageLog log;

private:
    // These hold the globals as they were before set-up and mean something only if it was not
    // skipped.
    int mSeverity = 0;
    Ostra::Vector2 mSavedSize;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Manual;
    std::vector<Ostra::SharedPtr<Ostra::Callback>> mSavedFactories;
};

}  // namespace CutsceneTest
