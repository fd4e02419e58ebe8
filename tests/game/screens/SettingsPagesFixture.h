// Shared by the tests of the settings pages (settings, backdrop, profile,
// reset, credits, language picker): the real content folder, its "normal"
// font and English text table, a save database made from the seed script,
// the sound manager on the kit's manual output with a small sound list, the
// game's screen factory for the pages under test and stand-ins for every
// other screen, transitions that record themselves and cover on their second
// update, and a log of the game's messages. An offscreen GL context is
// current throughout, so layouts load their textures as in the game.
#pragma once

#include "../../Ostra/Graphics/GLTestFixture.h"
#include "../progress/SaveDatabaseFixture.h"
#include "game/progress/GameSettings.h"
#include "game/screens/KSScreen.h"
#include "game/screens/ScreenLoader.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/Screen_Settings.h"
#include "Ostra/Data/DatabaseManager.h"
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
#include <sqlite3.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace SettingsPagesTest {

// Screens the game's factory builds in these tests; every other number gets a stand-in.
inline std::set<unsigned> const& realScreens()
{
    static std::set<unsigned> const screens{Tarrow::ST_SETTINGS,         Tarrow::ST_SETTINGS_BACKGROUND,
                                            Tarrow::ST_SETTINGS_PROFILE, Tarrow::ST_SETTINGS_RESET,
                                            Tarrow::ST_CREDITS,          Tarrow::ST_LANGUAGES};
    return screens;
}

struct TransitionRecord {
    unsigned id;
    float duration;
    Ostra::PropertyList properties;
};

struct Recorder {
    std::vector<std::pair<unsigned, Ostra::PropertyList>> pushedStandIns;  // the list each stand-in got
    std::vector<TransitionRecord> transitions;
    std::vector<unsigned> graphicsRecreated;  // the stand-ins told to rebuild their GL objects

    Ostra::PropertyList const* listOf(unsigned name) const
    {
        for (auto it = pushedStandIns.rbegin(); it != pushedStandIns.rend(); ++it) {
            if (it->first == name) {
                return &it->second;
            }
        }
        return nullptr;
    }
};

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
    void recreateGraphicsContext() override { mRecorder.graphicsRecreated.push_back(mName); }

private:
    Recorder& mRecorder;
};

class RecordingTransition : public Ostra::Transition {
public:
    RecordingTransition(unsigned id, Recorder& recorder) : mId(id), mRecorder(recorder) {}
    void setup(float duration, Ostra::PropertyList const& properties) override
    {
        mRecorder.transitions.push_back({mId, duration, properties});
    }
    unsigned update(float) override { return mStep < 3 ? ++mStep : 4; }
    void draw() override {}

private:
    unsigned mId;
    unsigned mStep = 0;
    Recorder& mRecorder;
};

// What the settings pages ask of the voice controller, the notice overlay
// and the font loader.
struct ServiceCalls {
    std::vector<std::string> voiceLocations;
    std::vector<std::pair<std::string, float>> subtitles;
    std::vector<Ostra::Color> subtitleColors;
    int fontReloads = 0;
};

inline ServiceCalls& serviceCalls()
{
    static ServiceCalls calls;
    return calls;
}

class Fixture : public OstraTest::GLDrawingTest {
protected:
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
        mContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mContent, 2);

        Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
        fonts->mFontTexturePath = "/Tarrow/Fonts/";
        fonts->addFont("normal", "/Tarrow/Fonts/normal.xml");

        Ostra::TextManager::resetForTests();
        std::vector<Ostra::Language> english{Ostra::LANGUAGE_ENGLISH_NTSC};
        Ostra::TextManager::loadScriptFromTSV("/Tarrow/Script/KS.txt", english);
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;

        Tarrow::GameSettings::resetForTests();
        Ostra::DatabaseManager::closeAllDatabases();
        openSeededDatabase();

        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        mDir.write("/Test/SoundList.xml", R"(<?xml version="1.0"?>
<SoundList>
  <Group id="10"><Sound filename="/Tarrow/Audio/Sfx/ui_click.wav"/></Group>
  <Group id="12">
    <Sound filename="/Tarrow/Audio/Sfx/ui_click.wav"/>
    <Sound filename="/Tarrow/Audio/Sfx/ui_confirm.wav"/>
  </Group>
  <Music>
    <Group id="1"><Track filename="/Tarrow/Audio/Music/theme_a.ogg"/></Group>
    <Group id="2"><Track filename="/Tarrow/Audio/Music/theme_b.ogg"/></Group>
  </Music>
</SoundList>)");
        std::string list = "/Test/SoundList.xml";
        Ostra::SoundManager::getInstancePtr()->init(list, 22050);

        Ostra::CurveManager::resetForTests();
        Ostra::ScreenManager::resetForTests();
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &Fixture::makeStandIn), 10);
        Tarrow::ScreenLoader::install();
        mSavedFactories = Ostra::TransitionLoader::mTransitionFunctions;
        Ostra::TransitionLoader::mTransitionFunctions.insert(Ostra::TransitionLoader::mTransitionFunctions.begin(),
                                                             Ostra::makeCallback(this, &Fixture::makeTransition));

        serviceCalls() = ServiceCalls();
        mSavedServices = Tarrow::Screen_Settings::services;
        Tarrow::Screen_Settings::services.notifyVoiceEvent = [](int type, std::string const& location, bool force,
                                                                bool fallback, float delay) {
            EXPECT_EQ(type, 8);
            EXPECT_FALSE(force);
            EXPECT_TRUE(fallback);
            EXPECT_EQ(delay, 0.0f);
            serviceCalls().voiceLocations.push_back(location);
        };
        Tarrow::Screen_Settings::services.showSubtitle = [](std::string const& text, float seconds,
                                                            Ostra::Color const& color) {
            serviceCalls().subtitles.push_back({text, seconds});
            serviceCalls().subtitleColors.push_back(color);
        };
        Tarrow::Screen_Settings::services.reloadGameFonts = []() { ++serviceCalls().fontReloads; };
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            OstraTest::GLDrawingTest::TearDown();
            return;
        }
        Ostra::ScreenManager::resetForTests();
        Ostra::TransitionLoader::mTransitionFunctions = mSavedFactories;
        Tarrow::Screen_Settings::services = mSavedServices;
        Ostra::SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        Ostra::CurveManager::resetForTests();
        Ostra::DatabaseManager::closeAllDatabases();
        Tarrow::GameSettings::resetForTests();
        Ostra::TextManager::resetForTests();
        Ostra::ScreenCoord::sScreenSize = mSavedSize;
        // Before the base's tear-down: the level saved here is the base's own.
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
        OstraTest::GLDrawingTest::TearDown();
    }

    void makeStandIn(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (!realScreens().count(request->screenName)) {
            request->screen = new StandIn(request->screenName, rec);
        }
    }

    void makeTransition(void* data)
    {
        auto* request = static_cast<Ostra::TransitionLoader::TransitionLoaderParameters*>(data);
        request->transition = new RecordingTransition(request->transitionID, rec);
    }

    void openSeededDatabase()
    {
        std::string const path = mDir.file(Tarrow::DB::kSaveDatabaseFile);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(path, Tarrow::DB::kSaveDatabaseKey));
        ProgressTest::ScriptResult result;
        Ostra::DatabaseManager::runSQL(Tarrow::DB::kSaveDatabaseKey, ProgressTest::kSeedScript,
                                       Ostra::makeCallback(&result, &ProgressTest::ScriptResult::onDone),
                                       Ostra::makeCallback(&result, &ProgressTest::ScriptResult::onError));
        ASSERT_EQ(result.doneCount, 1);
        ASSERT_EQ(result.unhandledErrors, 0);
    }

    // Column 0 of the first row of `sql` on the save database; "<none>" without a row.
    static std::string value(std::string const& sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3* db = Ostra::DatabaseManager::getConnection(Tarrow::DB::kSaveDatabaseKey);
        std::string out = "<none>";
        if (db && sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            unsigned char const* text = sqlite3_column_text(statement, 0);
            out = text ? reinterpret_cast<char const*>(text) : "<null>";
        }
        sqlite3_finalize(statement);
        return out;
    }

    // Runs `sql` on the save database outside the code under test.
    static void exec(std::string const& sql)
    {
        char* error = nullptr;
        int const rc = sqlite3_exec(Ostra::DatabaseManager::getConnection(Tarrow::DB::kSaveDatabaseKey), sql.c_str(),
                                    nullptr, nullptr, &error);
        std::string const message = error ? error : "";
        sqlite3_free(error);
        ASSERT_EQ(rc, SQLITE_OK) << message << " in " << sql;
    }

    // An empty stack with the loaders of SetUp, and nothing recorded.
    void restartStack()
    {
        Ostra::ScreenManager::resetForTests();
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &Fixture::makeStandIn), 10);
        Tarrow::ScreenLoader::install();
        rec = Recorder();
        log.ids.clear();
        log.properties.clear();
    }

    static std::string setting(char const* name)
    {
        return value(std::string("SELECT Value FROM Settings WHERE Name = '") + name + "'");
    }

    // Pushes `names` at once and lets the pushed screens enter.
    void open(std::vector<unsigned> const& names)
    {
        for (unsigned name : names) {
            Ostra::ScreenManager::pushScreen(name);
        }
        Ostra::ScreenManager::commitScreenChanges();
        Ostra::ScreenManager::update(0.0f);
    }

    // Runs frames until every transition has finished and the queue is applied.
    static void settle()
    {
        for (int frame = 0; frame < 10; ++frame) {
            Ostra::ScreenManager::update(1.0f / 60.0f);
        }
    }

    static void frame(float dt = 1.0f / 60.0f) { Ostra::ScreenManager::update(dt); }

    static std::vector<unsigned> names()
    {
        std::vector<unsigned> out;
        for (int i = 0; i < Ostra::ScreenManager::getScreenCount(); ++i) {
            out.push_back(Ostra::ScreenManager::getScreenAt(i)->mName);
        }
        return out;
    }

    std::vector<unsigned> transitionIds() const
    {
        std::vector<unsigned> ids;
        for (TransitionRecord const& t : rec.transitions) {
            ids.push_back(t.id);
        }
        return ids;
    }

    template <typename T>
    static T* top()
    {
        return dynamic_cast<T*>(Ostra::ScreenManager::peekTop());
    }

    // A finger down and up on the centre of widget `id` of the top screen, one frame each.
    static void tap(int id)
    {
        auto* screen = dynamic_cast<Tarrow::KSScreen*>(Ostra::ScreenManager::peekTop());
        ASSERT_NE(screen, nullptr);
        Ostra::Widget* widget = screen->mWidgetManager->getWidget(id);
        ASSERT_NE(widget, nullptr) << "no widget " << id;
        // The screen manager takes positions as fractions of the screen.
        Ostra::Vector2 const world = widget->getWorldPosition();
        Ostra::Vector2 const at(world.X / Ostra::ScreenCoord::sScreenSize.X, world.Y / Ostra::ScreenCoord::sScreenSize.Y);
        Ostra::ScreenManager::touchDown(0, at);
        frame();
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

    Recorder rec;
    ProgressTest::MessageLog log;
    std::string mContent;

private:
    int mSeverity = 0;
    Ostra::Vector2 mSavedSize;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Manual;
    std::vector<Ostra::SharedPtr<Ostra::Callback>> mSavedFactories;
    Tarrow::Screen_Settings::Services mSavedServices;
};

}  // namespace SettingsPagesTest
