// Shared by the tests of the scrolling list pages (the transition page 524,
// achievements 500, collectibles 503): the real content folder with its
// "normal" font and English text table, a save database made from the seed
// script with the achievements store loaded from it, the game's factory for
// the three pages and a menu screen holding one button to open them from,
// stand-ins for every other screen (they record the list they were pushed
// with), transitions that record themselves and cover on their second update,
// and a log of the game's messages. An offscreen GL context is current, so
// layouts load their textures as in the game.
#pragma once

#include "../../Ostra/Graphics/GLTestFixture.h"
#include "../progress/SaveDatabaseFixture.h"
#include "game/progress/GameSettings.h"
#include "game/screens/KSScreen.h"
#include "game/screens/ScreenLoader.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/Screen_ScrollGroup.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Platform/AudioKit.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ScrollGroupTest {

// The menu the pages are opened from, and its one button.
inline constexpr unsigned kMenu = Tarrow::ST_HUB;
inline constexpr int kMenuButton = 42;

struct Recorder {
    std::vector<std::pair<unsigned, Ostra::PropertyList>> pushedStandIns;
    std::vector<unsigned> transitions;

    // Searches from the back, so the latest push of a name wins; null if it was never pushed. The
    // pointer leads into the vector and may dangle after the next recorded push or a restart.
    Ostra::PropertyList const* listOf(unsigned name) const
    {
        for (auto it = pushedStandIns.rbegin(); it != pushedStandIns.rend(); ++it) {
            if (it->first == name) {
                return &it->second;
            }
        }
        return nullptr;
    }
    int count(unsigned name) const
    {
        int n = 0;
        for (auto const& each : pushedStandIns) {
            n += each.first == name ? 1 : 0;
        }
        return n;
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

private:
    Recorder& mRecorder;
};

// A menu with one textured button (kMenuButton) at (0.3 W, 0.6 H).
class MenuStandIn : public Tarrow::KSScreen {
public:
    // The button's place is worked out once, from the screen size at construction. The fixture
    // therefore sets sScreenSize before any menu is made: 320 x 480 puts the button at (96, 288).
    MenuStandIn() : Tarrow::KSScreen(kMenu)
    {
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        auto* button = new Ostra::Widget_PushButton(kMenuButton, Ostra::Vector2(0.3f * screen.X, 0.6f * screen.Y),
                                                    Ostra::Vector2(96.0f, 40.0f));
        button->setNormalTexture(Ostra::TextureManager::getManager()->getTexture(
            "/Tarrow/Textures/UI/button.png", Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS,
            false));
        button->setText("Awards");
        mWidgetManager->addWidget(button, 1);
    }
    void enter() override {}
    void exit() override {}
    void update(float dt, bool) override { mWidgetManager->update(dt); }
    void draw(int layer) override { _drawWidgetPass(layer); }
};

// Reports its id when it is set up and then steps through the states 1, 2, 3 and 4, staying at 4.
// The step depends on the number of updates and not on the time passed, so tests can count frames
// whatever their length.
class RecordingTransition : public Ostra::Transition {
public:
    RecordingTransition(unsigned id, Recorder& recorder) : mId(id), mRecorder(recorder) {}
    void setup(float, Ostra::PropertyList const&) override { mRecorder.transitions.push_back(mId); }
    unsigned update(float) override { return mStep < 3 ? ++mStep : 4; }
    void draw() override {}

private:
    unsigned mId;
    unsigned mStep = 0;
    Recorder& mRecorder;
};

// Answers the banner question (106) with a height, as the shell does.
class BannerShell : public Ostra::MessageReceiver {
public:
    explicit BannerShell(int height) : Ostra::MessageReceiver(16), mHeight(height) {}
    // The answer 107 is sent from inside the handler, before it returns. Only 106 is handled, so
    // an answer that came back here would be passed over and could not start a loop.
    bool messageRx(Ostra::Message const& message) override
    {
        if (message.mID != 106) {
            return false;
        }
        Ostra::Message answer(16, 107);
        answer.mProperties.setValueForKey("height", Ostra::Property(mHeight));
        Ostra::BroadcastManager::getInstancePtr()->messageTx(answer);
        return true;
    }

private:
    int mHeight;
};

// Sets up the shared managers for one test and puts them back afterwards. SetUp ends in
// restartStack, so a test begins with an empty stack and empty records; it then opens pages, runs
// frames, taps widgets and reads rec, log or the database. Tests that need a second clean start
// call restartStack again, which leaves the database and settings as they are.
class Fixture : public OstraTest::GLDrawingTest {
protected:
    // The pages under test. makeScreen leaves requests for these unanswered, so the game's own
    // loader builds them.
    static std::set<unsigned> const& realScreens()
    {
        static std::set<unsigned> const screens{Tarrow::ST_SCROLL_GROUP, Tarrow::ST_ACHIEVEMENTS,
                                                Tarrow::ST_COLLECTIBLES};
        return screens;
    }

    void SetUp() override
    {
        OstraTest::GLDrawingTest::SetUp();
        // The base class may skip the test. Nothing below has been saved or changed then, and
        // TearDown makes the same check so that it doesn't restore values that were never saved.
        if (IsSkipped()) {
            return;
        }
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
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
        // Connections are found by key, so earlier ones are closed before this test's file is
        // opened under the same key. The achievements come last because they are read from the
        // seeded tables.
        Ostra::DatabaseManager::closeAllDatabases();
        openSeededDatabase();
        reloadAchievements();

        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);

        Ostra::CurveManager::resetForTests();
        mSavedFactories = Ostra::TransitionLoader::mTransitionFunctions;
        // Placed at the front of the list, ahead of the game's factories; the saved copy brings
        // the old list back in TearDown.
        Ostra::TransitionLoader::mTransitionFunctions.insert(Ostra::TransitionLoader::mTransitionFunctions.begin(),
                                                             Ostra::makeCallback(this, &Fixture::makeTransition));
        restartStack();
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            OstraTest::GLDrawingTest::TearDown();
            return;
        }
        Ostra::ScreenManager::resetForTests();
        Ostra::TransitionLoader::mTransitionFunctions = mSavedFactories;
        Ostra::SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        Ostra::CurveManager::resetForTests();
        Ostra::AchievementManager::getInstancePtr()->clearCompletedAchievementsToPublishToFacebook();
        Ostra::DatabaseManager::closeAllDatabases();
        // This load runs after the close, when the key has no open database, unlike the one in
        // SetUp, which reads the seeded rows.
        Ostra::AchievementManager::getInstancePtr()->loadAchievements(Tarrow::DB::kSaveDatabaseKey, "Achievements");
        Tarrow::GameSettings::resetForTests();
        Ostra::TextManager::resetForTests();
        Ostra::ScreenCoord::sScreenSize = mSavedSize;
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
        OstraTest::GLDrawingTest::TearDown();
    }

    // Answers a request by filling in its screen field. For a page under test the field is left
    // untouched, which passes the request on to the next loader.
    void makeScreen(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (request->screenName == kMenu) {
            request->screen = new MenuStandIn();
        } else if (!realScreens().count(request->screenName)) {
            request->screen = new StandIn(request->screenName, rec);
        }
    }

    // Answers whatever transition is asked for, so every id ends up as a recording one.
    void makeTransition(void* data)
    {
        auto* request = static_cast<Ostra::TransitionLoader::TransitionLoaderParameters*>(data);
        request->transition = new RecordingTransition(request->transitionID, rec);
    }

    void openSeededDatabase()
    {
        std::string const path = mDir.file(Tarrow::DB::kSaveDatabaseFile);
        sqlite3* db = nullptr;
        // Makes sure a database file exists at the path. This handle is closed at once, and all
        // later access goes through the manager's connection.
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(path, Tarrow::DB::kSaveDatabaseKey));
        ProgressTest::ScriptResult result;
        Ostra::DatabaseManager::runSQL(Tarrow::DB::kSaveDatabaseKey, ProgressTest::kSeedScript,
                                       Ostra::makeCallback(&result, &ProgressTest::ScriptResult::onDone),
                                       Ostra::makeCallback(&result, &ProgressTest::ScriptResult::onError));
        // The counters are read straight after runSQL, so the seed script has to be finished when
        // that call returns: one completion and no unhandled error.
        ASSERT_EQ(result.doneCount, 1);
        ASSERT_EQ(result.unhandledErrors, 0);
    }

    // The notice callback and image path are set before the load. The list of achievements waiting
    // to be published is emptied after it, so a test starts with none pending from the seed.
    static void reloadAchievements()
    {
        Ostra::AchievementManager* store = Ostra::AchievementManager::getInstancePtr();
        store->setNoticeCallback(Ostra::SharedPtr<Ostra::Callback>());
        store->setImagePath("/Tarrow/Textures/");
        store->loadAchievements(Tarrow::DB::kSaveDatabaseKey, "Achievements");
        store->clearCompletedAchievementsToPublishToFacebook();
    }

    // Column 0 of the first row of `sql`; "<none>" without a row.
    static std::string value(std::string const& sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3* db = Ostra::DatabaseManager::getConnection(Tarrow::DB::kSaveDatabaseKey);
        // This also stays the answer when there is no connection or the SQL does not compile; a
        // row whose column is NULL gives "<null>" instead.
        std::string out = "<none>";
        if (db && sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            unsigned char const* text = sqlite3_column_text(statement, 0);
            out = text ? reinterpret_cast<char const*>(text) : "<null>";
        }
        // The column text belongs to the statement, so it is copied into out before this call.
        // Finalizing a null statement does nothing, which covers a failed prepare.
        sqlite3_finalize(statement);
        return out;
    }

    static void exec(std::string const& sql)
    {
        char* error = nullptr;
        int const rc = sqlite3_exec(Ostra::DatabaseManager::getConnection(Tarrow::DB::kSaveDatabaseKey), sql.c_str(),
                                    nullptr, nullptr, &error);
        // Copied before the buffer is freed, because the assertion below still prints it.
        std::string const message = error ? error : "";
        sqlite3_free(error);
        ASSERT_EQ(rc, SQLITE_OK) << message << " in " << sql;
    }

    // An empty stack with the test's loader (asked first) and the game's.
    void restartStack()
    {
        // The reset comes first, and both loaders are then added to the fresh manager before
        // anything is pushed.
        Ostra::ScreenManager::resetForTests();
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &Fixture::makeScreen), 10);
        Tarrow::ScreenLoader::install();
        // Assigned in place, so references to rec stay valid. The log's two lists run in parallel,
        // one entry per message, and must be emptied together.
        rec = Recorder();
        log.ids.clear();
        log.properties.clear();
    }

    // Pushes `names` at once and lets them enter.
    static void open(std::vector<unsigned> const& names, Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        // Every name gets the same list, and the last one ends up on top. A single commit applies
        // all the pushes, and the update of zero seconds lets the screens enter without any time
        // passing for them.
        for (unsigned name : names) {
            Ostra::ScreenManager::pushScreen(name, list);
        }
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

    template <typename T>
    static T* top()
    {
        // Null when the top screen is of another type, so a test can use it to check which page is
        // showing.
        return dynamic_cast<T*>(Ostra::ScreenManager::peekTop());
    }
    template <typename T>
    static T* screen(unsigned name)
    {
        return dynamic_cast<T*>(Ostra::ScreenManager::getScreenWithName(name));
    }

    // Frames until the top screen is `name` (at most `limit`); true when it is.
    static bool runUntilTop(unsigned name, int limit = 120, float dt = 1.0f / 60.0f)
    {
        // The check comes before the frame, so no time passes if the screen is already on top. The
        // check after the loop catches a screen that arrives on the very last frame. The defaults
        // allow 120 frames, two seconds.
        for (int i = 0; i < limit; ++i) {
            if (Ostra::ScreenManager::peekTop() && Ostra::ScreenManager::peekTop()->mName == name) {
                return true;
            }
            frame(dt);
        }
        return Ostra::ScreenManager::peekTop() && Ostra::ScreenManager::peekTop()->mName == name;
    }

    // A finger down and up on the centre of widget `id` of the top screen.
    static void tap(int id)
    {
        // Only a KSScreen has widgets to tap, so this fails while a plain StandIn is on top.
        auto* page = dynamic_cast<Tarrow::KSScreen*>(Ostra::ScreenManager::peekTop());
        ASSERT_NE(page, nullptr);
        Ostra::Widget* widget = page->mWidgetManager->getWidget(id);
        ASSERT_NE(widget, nullptr) << "no widget " << id;
        Ostra::Vector2 const world = widget->getWorldPosition();
        // Touches are given as fractions of the screen, while widgets are placed in pixels: the
        // menu button at (96, 288) on 320 x 480 is touched at (0.3, 0.6).
        Ostra::Vector2 const at(world.X / Ostra::ScreenCoord::sScreenSize.X,
                                world.Y / Ostra::ScreenCoord::sScreenSize.Y);
        Ostra::ScreenManager::touchDown(0, at);
        // A frame runs between down and up, so the press and the release are handled in separate
        // updates.
        frame();
        Ostra::ScreenManager::touchUp(0, at);
        frame();
    }

    int sentCount(int id) const
    {
        int n = 0;
        for (int each : log.ids) {
            n += each == id ? 1 : 0;
        }
        return n;
    }
    Ostra::PropertyList lastSent(int id) const
    {
        // Walks backwards to the latest message with this id. Testing i before lowering it keeps
        // the unsigned index from wrapping when the log is empty. A message never sent gives an
        // empty list, just like one sent without properties, so sentCount is needed to tell them
        // apart.
        for (size_t i = log.ids.size(); i-- > 0;) {
            if (log.ids[i] == id) {
                return log.properties[i];
            }
        }
        return Ostra::PropertyList();
    }

    // Null when the id is missing or belongs to another kind of widget; page itself must not be
    // null.
    static Ostra::Widget_Label* labelOf(Tarrow::KSScreen* page, int id)
    {
        return dynamic_cast<Ostra::Widget_Label*>(page->mWidgetManager->getWidget(id));
    }
    static Ostra::Widget_PushButton* buttonOf(Tarrow::KSScreen* page, int id)
    {
        return dynamic_cast<Ostra::Widget_PushButton*>(page->mWidgetManager->getWidget(id));
    }

    Recorder rec;
    ProgressTest::MessageLog log;

private:
    // The values found by SetUp and written back by TearDown. They mean something only when the
    // test was not skipped.
    int mSeverity = 0;
    Ostra::Vector2 mSavedSize;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Manual;
    std::vector<Ostra::SharedPtr<Ostra::Callback>> mSavedFactories;
};

}  // namespace ScrollGroupTest
