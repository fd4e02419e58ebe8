// The earlier game's language button, in the program as it runs: one press on
// its settings screen brings the texts of the next language to the settings
// screen built anew and to the main menu the player goes back to, with no
// text shown as its id; leaving the earlier game gives the game back its own
// language, texts and fonts.
#include "DemoFrameView.h"
#include "FrameLoop.h"
#include "GameAppDelegate.h"
#include "GameScene.h"
#include "GameViewController.h"
#include "ProgramRunSupport.h"
#include "SoundOutput.h"

#include "earlier_game/bridge/DeruzEzuvManager.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_MainMenu.h"
#include "earlier_game/screens/Screen_Settings.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/GLContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the whole program offscreen through its view controller and compares the captions on real
// widgets with the shipped text tables, which a small parser here reads on its own. The fixture
// gives the test a temporary library folder with the demo archive already in it, while the GL
// context is shared by the suite. A test-owned clock moves one display tick per drawn frame, so
// waits are counted in frames and not in real time. Screen changes are queued and committed first,
// then frames are drawn until the expected screen is on top, and only then are captions read.
std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
std::string const kShippedArchive = kContent + "/Kessel/Demo/DeruzEzuvContent-Final.zip";

// The text of `id` in the column `column` of a shipped table, read here as
// the file stands rather than through the engine under test.
std::string tableText(std::string const& table, std::string const& column, std::string const& id)
{
    // A file that can't be opened leaves the data empty, so no header end is found and the result
    // is an empty string, the same as for an unknown column or id.
    std::ifstream in(table, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        data.erase(0, 3);
    }
    // Carriage returns go first, so that the header ends cleanly at the newline and no cell keeps
    // a stray one.
    data.erase(std::remove(data.begin(), data.end(), '\r'), data.end());
    size_t const headerEnd = data.find('\n');
    std::vector<std::string> columns;
    std::istringstream header(data.substr(0, headerEnd));
    for (std::string cell; std::getline(header, cell, '\t');) {
        // Empty header cells are not counted, since the column count is also the row length used
        // below. A header "ID, English, French" with a doubled tab at its end still gives 3
        // columns.
        if (!cell.empty()) {
            columns.push_back(cell);
        }
    }
    // A column that is not found gives an index equal to the column count, which the next check
    // turns into an empty result.
    size_t const wanted = size_t(std::find(columns.begin(), columns.end(), column) - columns.begin());
    if (headerEnd == std::string::npos || wanted == columns.size()) {
        return std::string();
    }
    std::vector<std::string> cells;
    // Cells are cut at tabs alone, so a newline inside a text stays in it. Text after the last tab
    // is dropped, which means the last cell of a row counts only when a tab follows it.
    for (size_t start = headerEnd + 1, tab; (tab = data.find('\t', start)) != std::string::npos; start = tab + 1) {
        std::string cell = data.substr(start, tab - start);
        // The newline that ends a row sticks to the front of the next row's first cell: after
        // "Jouer, tab, newline, QUIT, tab" the cell is newline plus "QUIT", and must become "QUIT"
        // to match an id. A cell of newlines alone becomes empty, as the search then returns npos
        // and everything is erased.
        cell.erase(0, cell.find_first_not_of('\n'));
        cells.push_back(cell);
    }
    // Steps one row at a time and ignores an incomplete last row: with 3 columns and 7 cells, the
    // rows at 0 and 3 are looked at and the seventh cell is not. The first match wins if an id
    // occurs twice.
    for (size_t row = 0; row + columns.size() <= cells.size(); row += columns.size()) {
        if (cells[row] == id) {
            return cells[row + wanted];
        }
    }
    return std::string();
}

std::string kesselText(std::string const& column, std::string const& id)
{
    return tableText(kContent + "/Kessel/Script/KS.txt", column, id);
}

// The caption of a label or push button of the top screen; "" when it has none.
std::string caption(int widgetId)
{
    Ostra::GameScreen* top = Ostra::ScreenManager::peekTop();
    if (!top || !top->mWidgetManager) {
        return std::string();
    }
    Ostra::Widget* widget = top->mWidgetManager->getWidget(widgetId);
    // A missing widget comes through both casts as null and gives the empty string, like a widget
    // of another kind. Callers should therefore make sure that the text they expect is not empty.
    if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget)) {
        return button->getText();
    }
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(widget)) {
        return label->getText();
    }
    return std::string();
}

class DemoLanguageFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(320, 480); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context";
        }
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::GraphicsGL::resetState();
        Shell::chooseSoundOutput();
        mLibrary = mDir.path() + "/Library";
        fs::create_directories(mLibrary + "/VALT");
        // The archive has to be in the VALT folder before the program starts, and copy_file does
        // not create folders, so the folder is made first.
        fs::copy_file(kShippedArchive, mLibrary + "/VALT/DeruzEzuvContent-Final.zip");
        mOptions.bundleContentDir = kContent;
        mOptions.libraryDir = mLibrary;
        mOptions.logSeverity = Ostra::Logger::SV_FATAL;
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp has skipped. Without this return the logger
        // would be given the 0 in mSeverity, which was never filled from it.
        if (!sContext) {
            return;
        }
        ShellTest::resetProgramSingletons();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    static unsigned top() { return ShellTest::topScreenName(); }

    // Moves the clock and draws before it asks, so at least one frame is drawn even if the
    // condition already holds. A condition that is always false draws exactly `limit` frames,
    // which the test uses to let a screen settle.
    bool runUntil(Shell::TarrowGameViewController& controller, uint64_t& now, int limit, std::function<bool()> done)
    {
        for (int i = 0; i < limit; ++i) {
            now += Shell::kDisplayTickNanoseconds;
            controller.drawFrame();
            if (done()) {
                return true;
            }
        }
        return false;
    }

    // One context serves the whole suite; the view only keeps a reference to it, so it must live
    // until the last test is over.
    static std::unique_ptr<Platform::GLContext> sContext;
    int mSeverity = 0;
    OstraTest::TempDir mDir;
    std::string mLibrary;
    Shell::StartupOptions mOptions;
};

std::unique_ptr<Platform::GLContext> DemoLanguageFrameTest::sContext;

TEST_F(DemoLanguageFrameTest, OnePressBringsTheNextLanguageToTheMenusAndLeavingRestoresTheGames)
{
    ShellTest::DemoFrameView view(*sContext);
    // Declared before the controller because the clock callback reads it by reference; runUntil
    // advances this same variable.
    uint64_t now = Shell::kOffscreenClockStart;
    Shell::TarrowGameViewController controller(mOptions, &view);
    controller.setClock([&now]() { return now; });
    Shell::GameScene scene;
    struct Hooks {
        Shell::GameScene& scene;
        void loader(void*) { scene.registerScreenLoader(); }
        void first(void*) { scene.load(); }
    } hooks{scene};
    controller.setHook(Shell::StartupHook::ScreenLoader, Ostra::makeCallback(&hooks, &Hooks::loader));
    controller.setHook(Shell::StartupHook::FirstScreen, Ostra::makeCallback(&hooks, &Hooks::first));
    controller.viewWillAppear();
    controller.viewDidAppear();
    ASSERT_NE(nullptr, controller.deruzEzuvManager.get());
    Shell::TarrowGameAppDelegate application(controller);
    Ostra::Language const gameLanguage = Ostra::TextManager::mCurrentLanguage;
    ASSERT_EQ(Ostra::LANGUAGE_ENGLISH_NTSC, gameLanguage);

    Ostra::ScreenManager::popAllScreens();
    Ostra::PropertyList unload;
    unload.setValueForKey("UnloadCharacters", Ostra::Property(1));
    Ostra::ScreenManager::pushScreen(Tarrow::ST_GAME_TRANSITION, unload);
    Ostra::ScreenManager::commitScreenChanges();
    ASSERT_TRUE(runUntil(controller, now, 120, []() { return top() == Kessel::SCREEN_MAIN_MENU; }));
    // Being on top is not enough, as the menu may still be loading. The screen is looked up anew
    // in each frame, so no pointer is kept across a screen change.
    ASSERT_TRUE(runUntil(controller, now, 120, []() {
        auto* menu = dynamic_cast<Kessel::Screen_MainMenu*>(Ostra::ScreenManager::peekTop());
        return menu && menu->firstLoadFinished();
    }));
    EXPECT_EQ(kesselText("English", "PLAY"), caption(Kessel::Screen_MainMenu::kPlayButton));

    // The settings screen, and one press of its language button.
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(Kessel::SCREEN_SETTINGS);
    Ostra::ScreenManager::commitScreenChanges();
    ASSERT_TRUE(runUntil(controller, now, 60, []() { return top() == Kessel::SCREEN_SETTINGS; }));
    auto* settings = dynamic_cast<Kessel::Screen_Settings*>(Ostra::ScreenManager::peekTop());
    ASSERT_NE(nullptr, settings);
    Ostra::Widget::WidgetActionRet ret;
    // The event goes straight to the screen's handler, so this step does not depend on where the
    // button is drawn.
    settings->handleEvent(Kessel::Screen_Settings::kLanguageButton, ret,
                          settings->mWidgetManager->getWidget(Kessel::Screen_Settings::kLanguageButton));
    // Draws 30 frames whatever happens; the result is ignored on purpose, and the checks below
    // decide.
    runUntil(controller, now, 30, []() { return false; });
    ASSERT_EQ(Ostra::LANGUAGE_FRENCH_NTSC, Ostra::TextManager::mCurrentLanguage);
    ASSERT_EQ(unsigned(Kessel::SCREEN_SETTINGS), top());
    std::string const languages = kesselText("French", "LANGUAGES");
    // An id missing from the table reads as an empty string, which would leave only the aeroplane
    // to compare with.
    ASSERT_FALSE(languages.empty());
    // The aeroplane marks the button in every language.
    EXPECT_EQ("\xE2\x9C\x88 " + languages, caption(Kessel::Screen_Settings::kLanguageButton));

    // Back on the main menu, its texts are the new language's.
    auto* fresh = dynamic_cast<Kessel::Screen_Settings*>(Ostra::ScreenManager::peekTop());
    ASSERT_NE(nullptr, fresh);
    fresh->backKeyPressed();
    ASSERT_TRUE(runUntil(controller, now, 240, []() { return top() == Kessel::SCREEN_MAIN_MENU; }));
    runUntil(controller, now, 30, []() { return false; });
    std::string const play = kesselText("French", "PLAY");
    // Both sides of the caption check give an empty string when something is missing, so without
    // this an absent button and an absent text would count as equal.
    ASSERT_FALSE(play.empty());
    // If both languages had the same word, the caption check could pass with the English text
    // still showing.
    EXPECT_NE(kesselText("English", "PLAY"), play);
    EXPECT_EQ(play, caption(Kessel::Screen_MainMenu::kPlayButton));
    view.save("demo_menu_french.png");

    // The way back: the game's own language, texts and fonts again.
    controller.handleTouches(Shell::TouchPhase::Began, {{5, Ostra::Vector2(160.0f, 442.0f), Ostra::Vector2()}});
    now += Shell::kDisplayTickNanoseconds;
    controller.drawFrame();
    controller.handleTouches(Shell::TouchPhase::Ended, {{5, Ostra::Vector2(160.0f, 442.0f), Ostra::Vector2()}});
    ASSERT_TRUE(runUntil(controller, now, 240, []() { return top() == Tarrow::ST_WORLD_SELECT; }));
    EXPECT_EQ(gameLanguage, Ostra::TextManager::mCurrentLanguage);
    // The expected text comes from the game's own table, not the earlier game's, so this also
    // shows that the text manager has changed tables back.
    EXPECT_EQ(tableText(kContent + "/Tarrow/Script/KS.txt", "English", "MENU_PLAY"),
              Ostra::TextManager::getString("MENU_PLAY"));
    Ostra::BitmapFont const* normal = Ostra::FontManager::getInstancePtr()->getFont("normal");
    ASSERT_NE(nullptr, normal);
    EXPECT_EQ(Tarrow::GameSettings::fontFilesFor(gameLanguage).face, normal->mFontName);
    application.applicationWillTerminate();
}

}  // namespace
