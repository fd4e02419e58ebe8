// Shared by the tests of the pause overlay and the results popup: the real
// content folder (behind a scratch folder that may override files), its
// "normal" font and English texts, a save database made from the seed
// script, the achievements loaded from it, the sound manager on the kit's
// manual output with a small sound list, the game's factory for 520 and 522
// and stand-ins for every other screen, transitions that record themselves,
// an in-game screen stand-in (513) whose calls are recorded, the voice cues
// the screens ask for, and a log of the game's messages.
#pragma once

#include "../../Ostra/Graphics/GLTestFixture.h"
#include "../progress/SaveDatabaseFixture.h"
#include "game/progress/GameSettings.h"
#include "game/screens/KSScreen.h"
#include "game/screens/ScreenLoader.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/Screen_Pause.h"
#include "game/screens/Screen_Settings.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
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
#include <sqlite3.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ResultsTest {

struct GameCall {
    std::string name;
    // The call's arguments in order; a hook with fewer of them leaves false here, so
    // setIsDrawPause(true) is stored as true, false.
    bool a;
    bool b;
};

// Collects what the screens under test cause outside themselves. Assigning a new Recorder also
// sets levelReady back to false.
struct Recorder {
    std::vector<std::pair<unsigned, Ostra::PropertyList>> pushed;  // stand-ins, in push order
    std::vector<unsigned> transitions;
    std::vector<GameCall> gameCalls;                        // calls into the in-game screen
    bool levelReady = false;                                // what finishedLoading answers
    std::vector<std::pair<int, std::string>> voiceCues;     // (type, location)

    // Matches the exact recorded name, so the talk animation hook has to be asked for as
    // "_stopTalkAnimation", with its underscore.
    int count(std::string const& name) const
    {
        int n = 0;
        for (GameCall const& call : gameCalls) {
            n += call.name == name ? 1 : 0;
        }
        return n;
    }
    std::vector<unsigned> pushedNames() const
    {
        std::vector<unsigned> out;
        for (auto const& entry : pushed) {
            out.push_back(entry.first);
        }
        return out;
    }
};

inline Recorder*& recorder()
{
    static Recorder* current = nullptr;
    return current;
}

// Takes the place of a real screen and does nothing but note its number and properties.
class StandIn : public Ostra::GameScreen {
public:
    explicit StandIn(unsigned name) : Ostra::GameScreen(name) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}
    // The push is recorded here and not in the constructor, because only now are the properties
    // known.
    void loadPropertyList(Ostra::PropertyList const& properties) override
    {
        recorder()->pushed.push_back({mName, properties});
    }
};

// Notes its id as soon as it is made, so a transition counts even if it never runs.
class RecordingTransition : public Ostra::Transition {
public:
    explicit RecordingTransition(unsigned id) { recorder()->transitions.push_back(id); }
    void setup(float, Ostra::PropertyList const&) override {}
    // Returns 1, 2, 3 and from then on 4, whatever the time passed, so its length is counted in
    // updates and not in seconds.
    unsigned update(float) override { return mStep < 3 ? ++mStep : 4; }
    void draw() override {}

private:
    unsigned mStep = 0;
};

class Fixture : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        OstraTest::GLDrawingTest::SetUp();
        // The base class may skip the test, and then nothing below is saved or replaced. TearDown
        // makes the same check, or it would restore values that were never taken.
        if (IsSkipped()) {
            return;
        }
        recorder() = &rec;
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        // The old size is kept for TearDown. The 320 by 480 set next is also what tap divides by
        // to turn positions into fractions.
        mSavedSize = Ostra::ScreenCoord::sScreenSize;
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(320, 480);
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
        // Closes what an earlier test may have left open before the same key is opened on a new
        // file.
        Ostra::DatabaseManager::closeAllDatabases();
        openSeededDatabase();
        Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
        achievements->setNoticeCallback(Ostra::SharedPtr<Ostra::Callback>());
        // Reads from the save database, so it has to follow openSeededDatabase.
        achievements->loadAchievements(Tarrow::DB::kSaveDatabaseKey, "Achievements");
        achievements->clearCompletedAchievementsToPublishToFacebook();

        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        // Written before init below, which is given this path. It has just two sound groups and
        // two music groups.
        mDir.write("/Test/SoundList.xml", R"(<?xml version="1.0"?>
<SoundList>
  <Group id="10"><Sound filename="/Tarrow/Audio/Sfx/ui_click.wav"/></Group>
  <Group id="390"><Sound filename="/Tarrow/Audio/Sfx/ui_confirm.wav"/></Group>
  <Music>
    <Group id="0"><Track filename="/Tarrow/Audio/Music/theme_b.ogg"/></Group>
    <Group id="1"><Track filename="/Tarrow/Audio/Music/theme_a.ogg"/></Group>
  </Music>
</SoundList>)");
        std::string list = "/Test/SoundList.xml";
        Ostra::SoundManager::getInstancePtr()->init(list, 22050);

        Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(1000);
        Ostra::CurveManager::resetForTests();
        restartStack();
        // A copy of the whole list, so that putting it back also removes the factory inserted
        // next.
        mSavedFactories = Ostra::TransitionLoader::mTransitionFunctions;
        // Placed at the front, ahead of the factories already in the list.
        Ostra::TransitionLoader::mTransitionFunctions.insert(Ostra::TransitionLoader::mTransitionFunctions.begin(),
                                                             Ostra::makeCallback(&Fixture::makeTransition));

        // The whole set of hooks is copied before single ones are replaced; TearDown restores it
        // in one assignment.
        mSavedCalls = Tarrow::inGameCalls;
        // The hooks capture nothing and find the running test through recorder().
        Tarrow::inGameCalls.replayLevel = [](Ostra::GameScreen*, bool slow) {
            recorder()->gameCalls.push_back({"replayLevel", slow, false});
        };
        Tarrow::inGameCalls.nextLevel = [](Ostra::GameScreen*, bool slow, bool unused) {
            recorder()->gameCalls.push_back({"nextLevel", slow, unused});
        };
        Tarrow::inGameCalls.setIsDrawPause = [](Ostra::GameScreen*, bool paused) {
            recorder()->gameCalls.push_back({"setIsDrawPause", paused, false});
        };
        // Lets a test decide when the level has loaded: false until it sets rec.levelReady.
        Tarrow::inGameCalls.finishedLoading = [](Ostra::GameScreen*) { return recorder()->levelReady; };
        Tarrow::inGameCalls.stopTalkAnimation = [](Ostra::GameScreen*, bool force) {
            recorder()->gameCalls.push_back({"_stopTalkAnimation", force, false});
        };
        mSavedServices = Tarrow::Screen_Settings::services;
        // Force, fallback and delay are expected to be the same for each cue, so they are checked
        // on the spot and only type and location are kept.
        Tarrow::Screen_Settings::services.notifyVoiceEvent = [](int type, std::string const& location, bool force,
                                                                bool fallback, float delay) {
            EXPECT_FALSE(force);
            EXPECT_TRUE(fallback);
            EXPECT_EQ(delay, 0.0f);
            recorder()->voiceCues.push_back({type, location});
        };
        Tarrow::Screen_Settings::services.showSubtitle = nullptr;
    }

    // Undoes SetUp with the screens going first, while the recorder and the replaced hooks still
    // exist, since a screen being removed may still call them. The recorder pointer is cleared
    // only near the end, and the base class, which SetUp started first, comes last.
    void TearDown() override
    {
        if (IsSkipped()) {
            OstraTest::GLDrawingTest::TearDown();
            return;
        }
        Ostra::ScreenManager::resetForTests();
        Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(1000);
        Ostra::TransitionLoader::mTransitionFunctions = mSavedFactories;
        Tarrow::inGameCalls = mSavedCalls;
        Tarrow::Screen_Settings::services = mSavedServices;
        Ostra::AchievementManager::getInstancePtr()->clearCompletedAchievementsToPublishToFacebook();
        Ostra::SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        Ostra::CurveManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::DatabaseManager::closeAllDatabases();
        Tarrow::GameSettings::resetForTests();
        Ostra::TextManager::resetForTests();
        Ostra::ScreenCoord::sScreenSize = mSavedSize;
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
        recorder() = nullptr;
        OstraTest::GLDrawingTest::TearDown();
    }

    // Leaves the request untouched for the two screens under test, so that the game's own loader
    // can make them. For other numbers the new screen is handed over in the request, and the
    // fixture keeps no pointer to it.
    static void makeStandIn(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (request->screenName != Tarrow::ST_MENU_OVERLAY && request->screenName != Tarrow::ST_POPUP) {
            request->screen = new StandIn(request->screenName);
        }
    }

    // Static because it is called with only a data pointer; the result goes back in that same
    // request.
    static void makeTransition(void* data)
    {
        auto* request = static_cast<Ostra::TransitionLoader::TransitionLoaderParameters*>(data);
        request->transition = new RecordingTransition(request->transitionID);
    }

    // Makes a new database file in the scratch folder, opens it under the game's key and runs the
    // seed script on it.
    void openSeededDatabase()
    {
        std::string const path = mDir.file(Tarrow::DB::kSaveDatabaseFile);
        sqlite3* db = nullptr;
        // The create flag lets SQLite start a new file at this path. This connection is closed at
        // once, as DatabaseManager opens its own.
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(path, Tarrow::DB::kSaveDatabaseKey));
        // The callbacks hold the address of this local, so the script has to be finished before
        // the function returns; the checks straight after runSQL rely on that too.
        ProgressTest::ScriptResult result;
        Ostra::DatabaseManager::runSQL(Tarrow::DB::kSaveDatabaseKey, ProgressTest::kSeedScript,
                                       Ostra::makeCallback(&result, &ProgressTest::ScriptResult::onDone),
                                       Ostra::makeCallback(&result, &ProgressTest::ScriptResult::onError));
        ASSERT_EQ(result.doneCount, 1);
        ASSERT_EQ(result.unhandledErrors, 0);
    }

    // Runs on the connection DatabaseManager holds, so the game code sees the change. A failing
    // statement fails the test with SQLite's message and the statement.
    static void exec(std::string const& sql)
    {
        char* error = nullptr;
        int const rc = sqlite3_exec(Ostra::DatabaseManager::getConnection(Tarrow::DB::kSaveDatabaseKey), sql.c_str(),
                                    nullptr, nullptr, &error);
        // Copied before the buffer is freed, because the assertion prints it afterwards. The
        // pointer is null when there was no error.
        std::string const message = error ? error : "";
        sqlite3_free(error);
        ASSERT_EQ(rc, SQLITE_OK) << message << " in " << sql;
    }

    // An empty stack with the loaders of SetUp, and nothing recorded.
    void restartStack()
    {
        // This comes before the clearing below, so that anything recorded while the old screens go
        // is wiped as well. The loaders are then added again.
        Ostra::ScreenManager::resetForTests();
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(&Fixture::makeStandIn), 10);
        Tarrow::ScreenLoader::install();
        // Overwrites rec in place, so the address held by recorder() stays valid.
        rec = Recorder();
        // Ids and properties are cleared together, because lastSent pairs them by index.
        log.ids.clear();
        log.properties.clear();
    }

    // The in-game screen (a stand-in) with `top` pushed over it with `list`,
    // at once; the pushed screens have entered when this returns.
    void openOverGame(unsigned top, Ostra::PropertyList const& list)
    {
        rec.pushed.clear();
        Ostra::ScreenManager::pushScreen(Tarrow::ST_GAME);
        Ostra::ScreenManager::pushScreen(top, list);
        Ostra::ScreenManager::commitScreenChanges();
        // An update of zero length lets the pushed screens enter without moving their animations
        // on.
        Ostra::ScreenManager::update(0.0f);
        // Only what the screen under test pushed stays recorded.
        rec.pushed.erase(rec.pushed.begin());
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
        std::vector<unsigned> out;
        for (auto const& op : Ostra::ScreenManager::mPrepList) {
            if (op.operation == Ostra::ScreenManager::SO_PUSH) {
                out.push_back(op.screenName);
            }
        }
        return out;
    }

    // The top screen as T; a screen of the two under test is found under its
    // number even when it has pushed something over itself.
    template <typename T>
    static T* top()
    {
        if (T* screen = dynamic_cast<T*>(Ostra::ScreenManager::peekTop())) {
            return screen;
        }
        // Reached when something else is on top. The popup is tried before the overlay, and a
        // number not on the stack simply leads on to the next.
        for (unsigned name : {unsigned(Tarrow::ST_POPUP), unsigned(Tarrow::ST_MENU_OVERLAY)}) {
            if (T* screen = dynamic_cast<T*>(Ostra::ScreenManager::getScreenWithName(name))) {
                return screen;
            }
        }
        return nullptr;
    }

    // A finger down and up on the centre of widget `id` of the top screen,
    // within one frame (a quick tap).
    static void tap(int id)
    {
        auto* screen = dynamic_cast<Tarrow::KSScreen*>(Ostra::ScreenManager::peekTop());
        ASSERT_NE(screen, nullptr);
        Ostra::Widget* widget = screen->mWidgetManager->getWidget(id);
        ASSERT_NE(widget, nullptr) << "no widget " << id;
        Ostra::Vector2 const world = widget->getWorldPosition();
        // Touches are given as fractions of the screen: a widget at (160, 240) is touched at (0.5,
        // 0.5).
        Ostra::Vector2 const at(world.X / Ostra::ScreenCoord::sScreenSize.X, world.Y / Ostra::ScreenCoord::sScreenSize.Y);
        Ostra::ScreenManager::touchDown(0, at);
        Ostra::ScreenManager::touchUp(0, at);
        frame();
    }

    // The ids of the messages logged so far that are in `wanted`, in order.
    std::vector<int> sent(std::set<int> const& wanted) const
    {
        std::vector<int> out;
        for (int id : log.ids) {
            if (wanted.count(id)) {
                out.push_back(id);
            }
        }
        return out;
    }
    // Searches from the newest message back. Without a match the result is an empty list, so a
    // test that must tell the two apart checks sent as well.
    Ostra::PropertyList lastSent(int id) const
    {
        // The index is unsigned, so it is compared before it is lowered: with two messages i takes
        // 1, then 0, and the loop ends without wrapping round.
        for (size_t i = log.ids.size(); i-- > 0;) {
            if (log.ids[i] == id) {
                return log.properties[i];
            }
        }
        return Ostra::PropertyList();
    }

    Recorder rec;
    ProgressTest::MessageLog log;

private:
    // The values SetUp replaced, kept for TearDown. They mean nothing when the test was skipped.
    int mSeverity = 0;
    Ostra::Vector2 mSavedSize;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Manual;
    std::vector<Ostra::SharedPtr<Ostra::Callback>> mSavedFactories;
    Tarrow::InGameScreenCalls mSavedCalls;
    Tarrow::Screen_Settings::Services mSavedServices;
};

}  // namespace ResultsTest
