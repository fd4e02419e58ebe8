// The earlier game's title screen on the shipped layout and the seed save
// database: the first load frame by frame, the save-row migrations of every
// entry, the widgets' ways out, the prompts and answers, the hidden press
// sequences and the back key.
#include "earlier_game/screens/Screen_MainMenu.h"

#include "KesselMenusFixture.h"
#include "LogCapture.h"
#include "earlier_game/screens/KesselNotifications.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/Subtexture.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace {

// What a shipped image list says: its sheet and its pictures' full names and sizes.
struct ImageListContent {
    std::string sheet;
    struct Picture {
        std::string name;
        int w, h;
    };
    std::vector<Picture> pictures;
};

ImageListContent readImageList(std::string const& contentPath)
{
    std::ifstream in(std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel" + contentPath);
    std::stringstream text;
    text << in.rdbuf();
    std::string const xml = text.str();
    ImageListContent content;
    std::smatch root;
    std::regex const list("<ImageList[^>]*file=\"([^\"]+)\"[^>]*textureBasePath=\"([^\"]*)\"");
    if (!std::regex_search(xml, root, list)) {
        return content;
    }
    content.sheet = root[1];
    std::string const base = root[2];
    std::regex const image("<Image name=\"([^\"]+)\" rect=\"\\d+ \\d+ (\\d+) (\\d+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), image); it != std::sregex_iterator(); ++it) {
        content.pictures.push_back({base + (*it)[1].str(), std::stoi((*it)[2]), std::stoi((*it)[3])});
    }
    return content;
}

using Kessel::Screen_MainMenu;

class KesselMainMenuTest : public KesselMenus::Fixture {
protected:
    Screen_MainMenu* openMenu(bool firstLoad)
    {
        Ostra::PropertyList list;
        if (firstLoad) {
            list.setValueForKey("FirstLoad", Ostra::Property(1));
        }
        open(Kessel::SCREEN_MAIN_MENU, list);
        Screen_MainMenu* menu = top<Screen_MainMenu>();
        EXPECT_NE(menu, nullptr);
        return menu;
    }

    // Frames (the opening one included) until the first load is over; -1 after `limit`.
    static int framesToLoad(Screen_MainMenu* menu, int limit = 100)
    {
        for (int n = 1; n <= limit; ++n) {
            if (menu->firstLoadFinished()) {
                return n;
            }
            frame();
        }
        return -1;
    }

    static void send(int id, Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        Ostra::Message message(16, id);
        message.mProperties = list;
        Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
    }
};

TEST_F(KesselMainMenuTest, FirstLoadRunsOneStepAFrameThenBuildsTheMenuAndOpensTheCurtain)
{
    Kessel::GameSettings::ContentBasePath = "/demo-content/";
    Screen_MainMenu* menu = openMenu(true);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isFirstLoad());
    EXPECT_FALSE(menu->firstLoadFinished());
    // Loading: only the progress bar, no menu widgets yet, the curtain closed.
    EXPECT_NE(dynamic_cast<Ostra::Widget_ProgressBar*>(menu->mWidgetManager->getWidget(9998)), nullptr);
    EXPECT_EQ(menu->mWidgetManager->getWidget(Screen_MainMenu::kLeaveButton), nullptr);
    EXPECT_EQ(menu->curtainProgress(), 1.0f);
    EXPECT_EQ(heard.count(98), 0);

    // One frame an atlas and the frame that finds them all asked for, five
    // single-frame steps (hero, notices, fonts, fluids, sounds), nine frames
    // of the logo's fade.
    size_t const atlases = Screen_MainMenu::firstLoadAtlases().size();
    EXPECT_EQ(framesToLoad(menu), int(atlases) + 1 + 5 + 9);
    EXPECT_EQ(menu->loadUnitsDone(), int(atlases) + 5);
    EXPECT_EQ(Screen_MainMenu::mLoadingAlpha, 0);
    for (auto const& atlas : Screen_MainMenu::firstLoadAtlases()) {
        EXPECT_TRUE(Ostra::TextureManager::getManager()->isAtlasLoaded(atlas.path)) << atlas.path;
    }
    // The sound list was started and handed to the bridge once.
    ASSERT_EQ(heard.count(98), 1);
    EXPECT_EQ(heard.last(98)->stringForKey("SoundConfigPath"), "/Audio/sounds.xml");
    EXPECT_EQ(Ostra::SoundManager::getInstancePtr()->mContentBasePath, "/demo-content/");
    EXPECT_EQ(heard.count(33), 1);
    EXPECT_EQ(menu->mWidgetManager->getWidget(9998), nullptr);
    EXPECT_NE(menu->mWidgetManager->getWidget(Screen_MainMenu::kLeaveButton), nullptr);
    ASSERT_NE(heard.last(31), nullptr);
    EXPECT_EQ(heard.last(31)->intForKey("ScreenName"), 3);

    // The curtain swings open in fifteen fixed steps.
    for (int i = 0; i < 15; ++i) {
        frame();
    }
    EXPECT_EQ(menu->curtainProgress(), 0.0f);
}

TEST_F(KesselMainMenuTest, PromotionSuffixAddsOneAtlasFrame)
{
    exec("UPDATE Settings SET Value = 'SPRING' WHERE Name = 'PromotionSuffix'");
    Screen_MainMenu* menu = openMenu(true);
    ASSERT_TRUE(menu);
    EXPECT_EQ(framesToLoad(menu), int(Screen_MainMenu::firstLoadAtlases().size()) + 2 + 5 + 9);
    EXPECT_EQ(Kessel::GameSettings::promotionSuffix, "SPRING");
}

TEST_F(KesselMainMenuTest, EntryWithoutFirstLoadBuildsAtOnceWithTheCurtainOpen)
{
    Screen_MainMenu* menu = openMenu(false);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->firstLoadFinished());
    EXPECT_TRUE(menu->mLayoutLoaded);
    EXPECT_EQ(menu->mWidgetManager->getWidget(9998), nullptr);
    EXPECT_EQ(menu->curtainProgress(), 0.0f);
    EXPECT_EQ(heard.count(98), 0);
    ASSERT_NE(heard.last(11), nullptr);
    EXPECT_EQ(heard.lists.front().stringForKey("ScreenEnter"), "Screen_MainMenu");
    // Not a first load: the connectivity question goes out once the menu runs.
    EXPECT_EQ(heard.count(27), 1);
    frame();
    EXPECT_EQ(heard.count(27), 1);
}

// The hero (actor 0, loaded here when no level has made him yet) stands under
// the menu at the screen's proportions and stays with the character manager.
TEST_F(KesselMainMenuTest, TheHeroStandsUnderTheMenuAndOutlivesIt)
{
    Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(0);
    Screen_MainMenu* menu = openMenu(false);
    ASSERT_TRUE(menu);
    Ostra::SkeletonActor* hero = Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(0);
    ASSERT_NE(hero, nullptr);
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    EXPECT_FLOAT_EQ(hero->getPosition().X, 0.5f * screen.X);
    EXPECT_FLOAT_EQ(hero->getPosition().Y, 0.827f * screen.Y);
    ASSERT_NE(hero->getSkeleton(), nullptr);
    EXPECT_FALSE(hero->getCurrentAnimationName().empty()) << "he idles";
    frame();
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::commitScreenChanges();
    frame();
    EXPECT_EQ(Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(0), hero);
}

// The old 'PreferredLanguage' Settings row held an index into a table of ten.
TEST_F(KesselMainMenuTest, OldLanguageSettingMovesIntoPlayerDataOnlyWhenItIsALanguage)
{
    struct Case {
        char const* stored;
        char const* playerText;  // PlayerData's EventStringValue afterwards
        Ostra::Language current;
    } const cases[] = {
        {"1", "FRENCH_NTSC", Ostra::LANGUAGE_FRENCH_NTSC},
        {"3", "GERMAN", Ostra::LANGUAGE_GERMAN},
        {"-1", "", Ostra::LANGUAGE_ENGLISH_NTSC},
        {"10", "", Ostra::LANGUAGE_ENGLISH_NTSC},    // one past the table
        {"-7", "", Ostra::LANGUAGE_ENGLISH_NTSC},
        {"9999", "", Ostra::LANGUAGE_ENGLISH_NTSC},
    };
    for (Case const& c : cases) {
        restartStack();
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
        exec("UPDATE PlayerData SET EventValue = 0, EventStringValue = '' WHERE EventName = 'PreferredLanguage'");
        exec(std::string("INSERT OR REPLACE INTO Settings (Name, Value) VALUES ('PreferredLanguage', '") + c.stored +
             "')");
        openMenu(false);
        EXPECT_EQ(value("SELECT Value FROM Settings WHERE Name = 'PreferredLanguage'"), "<none>") << c.stored;
        EXPECT_EQ(value("SELECT EventStringValue FROM PlayerData WHERE EventName = 'PreferredLanguage'"), c.playerText)
            << c.stored;
        EXPECT_EQ(Ostra::TextManager::mCurrentLanguage, c.current) << c.stored;
    }
}

TEST_F(KesselMainMenuTest, EntryGivesFoodForFinishedLevelsAndReportsNewPlayHours)
{
    exec("INSERT INTO FoodInfo (ID, Basename) VALUES (4, 'bean'), (5, 'root')");
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, TimesFinished, PlayTime) VALUES "
         "(940, 'LN_LAWN_SPRINKLER', '/Levels/sludge/lawn', 'LP_SLUDGE', 2, 3600), "
         "(941, 'LN_VALVE_THE_PRESS', '/Levels/sludge/press', 'LP_SLUDGE', 0, 3660)");
    exec("UPDATE PlayerData SET EventValue = 1 WHERE EventName = 'CheckGrumboLevelsForFood'");
    exec("UPDATE PlayerData SET EventValue = 2 WHERE EventName = 'LastHourCount'");
    openMenu(false);

    EXPECT_EQ(value("SELECT CollectibleFound FROM LevelInfo WHERE ID = 940"), "4");
    EXPECT_EQ(value("SELECT Unlocked FROM FoodInfo WHERE ID = 4"), "1");
    // Not finished: no food.
    EXPECT_EQ(value("SELECT Unlocked FROM FoodInfo WHERE ID = 5"), "0");
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'CheckGrumboLevelsForFood'"), "0");
    // 7260 s of play is 121 whole minutes, past 60 x 2: reported and stored.
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'LastHourCount'"), "121");
    bool reported = false;
    for (size_t i = 0; i < heard.ids.size(); ++i) {
        reported = reported || (heard.ids[i] == 11 && heard.lists[i].intForKey("HourCount") == 121);
    }
    EXPECT_TRUE(reported);

    // The next entry finds nothing new to report.
    restartStack();
    openMenu(false);
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'LastHourCount'"), "121");

    // A save without the row counts from nothing: reported, and still no row.
    exec("DELETE FROM PlayerData WHERE EventName = 'LastHourCount'");
    restartStack();
    openMenu(false);
    ASSERT_NE(heard.last(11), nullptr);
    reported = false;
    for (size_t i = 0; i < heard.ids.size(); ++i) {
        reported = reported || (heard.ids[i] == 11 && heard.lists[i].intForKey("HourCount") == 121);
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'LastHourCount'"), "<none>");
}

TEST_F(KesselMainMenuTest, PackBadgeShowsOnlyWhenEveryLevelOfThePackHasThreeStars)
{
    exec("UPDATE LevelInfo SET Stars = 3 WHERE PackName = (SELECT PackName FROM LevelPackInfo WHERE ID = 0)");
    Screen_MainMenu* menu = openMenu(false);
    ASSERT_TRUE(menu && menu->mWidgetManager->getWidget(1000));
    EXPECT_TRUE(menu->mWidgetManager->getWidget(1000)->isVisible());
    EXPECT_FALSE(menu->mWidgetManager->getWidget(1001)->isVisible());

    restartStack();
    exec("UPDATE LevelInfo SET Stars = 2 WHERE ID = 2");
    menu = openMenu(false);
    EXPECT_FALSE(menu->mWidgetManager->getWidget(1000)->isVisible());
}

TEST_F(KesselMainMenuTest, ButtonsLeadToTheFirstLevelTheSettingsAndOutOfTheEarlierGame)
{
    struct Case {
        int widget;
        unsigned screen;  // on top once the fade is over; 0: the menu stays and sends 97
    } const cases[] = {
        {Screen_MainMenu::kPlayButton, Kessel::SCREEN_PLAY},
        {Screen_MainMenu::kSettingsButton, Kessel::SCREEN_SETTINGS},
        {Screen_MainMenu::kLeaveButton, 0},
    };
    exec("UPDATE LevelInfo SET PackName = 'LP_ONE' WHERE PackName = (SELECT PackName FROM LevelPackInfo WHERE ID = 0)");
    exec("UPDATE LevelPackInfo SET PackName = 'LP_ONE' WHERE ID = 0");
    // Play goes straight to the level here; the intro before it has tests of its own.
    Screen_MainMenu::Hooks const saved = Screen_MainMenu::hooks;
    Screen_MainMenu::hooks.playIntroBeforeLevel = nullptr;
    for (Case const& c : cases) {
        restartStack();
        Screen_MainMenu* menu = openMenu(false);
        ASSERT_TRUE(menu);
        press(menu, c.widget);
        settle();
        if (c.screen) {
            EXPECT_EQ(topName(), c.screen) << c.widget;
            EXPECT_EQ(fades, std::vector<unsigned>{1}) << c.widget;
        } else {
            EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
            EXPECT_EQ(heard.count(97), 1);
            press(menu, c.widget);
            EXPECT_EQ(heard.count(97), 1);
        }
    }
    Screen_MainMenu::hooks = saved;
    // Play started the first level of the first pack.
    EXPECT_EQ(Kessel::GameSettings::currentLevelPackName, "LP_ONE");
    EXPECT_EQ(Kessel::GameSettings::currentLevelIndex, 0);
}

// The back key asks the quit question (dialogue 12, which this fixture stands
// in for; the demo's loader serves none) and never leaves the earlier game.
TEST_F(KesselMainMenuTest, BackKeyAsksTheQuitQuestionOnlyWhenTheBuiltMenuIsOnTop)
{
    Screen_MainMenu* menu = openMenu(true);
    ASSERT_TRUE(menu);
    menu->backKeyPressed();  // still loading
    frame();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
    framesToLoad(menu);
    menu->backKeyPressed();
    frame();
    ASSERT_EQ(topName(), Screen_MainMenu::kDialogueScreen);
    Ostra::PropertyList const& asked = top<KesselMenus::StandIn>()->mList;
    EXPECT_EQ(asked.intForKey("ID"), int(Screen_MainMenu::kQuitQuestion));
    EXPECT_EQ(asked.intForKey("DialogueType"), 1);
    EXPECT_EQ(asked.stringForKey("Body"), Ostra::TextManager::getString("QUIT_APP"));
    menu->backKeyPressed();  // the question is on top now
    frame();
    EXPECT_EQ(Ostra::ScreenManager::mScreenStack.size(), 2u);
    EXPECT_EQ(heard.count(97), 0);

    restartStack();
    menu = openMenu(false);
    open(Kessel::SCREEN_FULL_SCREEN_ALERT);
    menu->backKeyPressed();  // another screen is on top
    frame();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_FULL_SCREEN_ALERT));
}

TEST_F(KesselMainMenuTest, RatingPromptCountsFinishedLevelsAndAnAnswerEndsIt)
{
    exec("UPDATE PlayerData SET EventValue = 1 WHERE EventName = 'RateMePromptEligible'");
    exec("UPDATE PlayerData SET EventValue = 3 WHERE EventName = 'RateMePromptNumToPrompt'");
    exec("UPDATE Settings SET Value = '1' WHERE Name = 'RateAppAvailable'");
    exec("UPDATE LevelInfo SET TimesFinished = 2 WHERE ID IN (1, 2)");
    Screen_MainMenu* menu = openMenu(false);
    ASSERT_TRUE(menu);
    Ostra::PropertyList connected;
    connected.setValueForKey("IsConnected", Ostra::Property(1));

    // 4 finished, threshold 3: the threshold moves ten past the total; never consumed.
    EXPECT_FALSE(menu->messageRx([&] {
        Ostra::Message m(16, 28);
        m.mProperties = connected;
        return m;
    }()));
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'RateMePromptNumToPrompt'"), "14");
    // Not yet past the new threshold: unchanged.
    send(28, connected);
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'RateMePromptNumToPrompt'"), "14");

    // An answer without "ID" is not the menu's.
    Ostra::Message bare(16, 12);
    EXPECT_FALSE(menu->messageRx(bare));
    Ostra::Message yes(16, 12);
    yes.mProperties.setValueForKey("ID", Ostra::Property(Screen_MainMenu::kRatingPrompt));
    EXPECT_TRUE(menu->messageRx(yes));
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'RateMePromptEligible'"), "0");
    ASSERT_NE(heard.last(26), nullptr);
    EXPECT_EQ(heard.last(26)->intForKey("URLName"), 3);

    // Ended for good: more finished levels bring no prompt.
    exec("UPDATE LevelInfo SET TimesFinished = 50 WHERE ID = 1");
    send(28, connected);
    EXPECT_EQ(value("SELECT EventValue FROM PlayerData WHERE EventName = 'RateMePromptNumToPrompt'"), "14");
}

TEST_F(KesselMainMenuTest, HiddenSequencesOfferTheHiddenLevelAndAWrongPressStartsOver)
{
    Screen_MainMenu* menu = openMenu(false);
    ASSERT_TRUE(menu);
    auto pressAll = [&](std::vector<int> const& widgets) {
        for (int widget : widgets) {
            press(menu, widget);
        }
    };
    // The six-press tune, with the music note playing note 0 at the end.
    pressAll({1000, 1001, 1001, 1000, Screen_MainMenu::kNoteWidget, 1001});
    EXPECT_EQ(menu->hiddenLevelChoice(), 1);
    EXPECT_EQ(menu->sequenceState(), 0);

    // Two right, one wrong: the sequence is dropped.
    restartStack();
    menu = openMenu(false);
    pressAll({1000, 1001, Screen_MainMenu::kTearWidget});
    EXPECT_EQ(menu->sequenceState(), 0);
    EXPECT_EQ(menu->hiddenLevelChoice(), 0);
    // A wrong second press that is the start of a sequence starts it again at once.
    pressAll({1000, 1000});
    EXPECT_EQ(menu->sequenceState(), 1);
    // A wrong press before two right ones only drops the sequence.
    pressAll({Screen_MainMenu::kTearWidget});
    EXPECT_EQ(menu->sequenceState(), 0);
    pressAll({1001});
    EXPECT_EQ(menu->sequenceState(), 2);
    pressAll({1000, 1000, 1001, 1001, 1000, 1001, 1000, 1000, 1001});
    EXPECT_EQ(menu->hiddenLevelChoice(), 2);

    // Declined: no hidden level.
    Ostra::Message no(16, 13);
    no.mProperties.setValueForKey("ID", Ostra::Property(Screen_MainMenu::kHiddenLevelOffer));
    EXPECT_TRUE(menu->messageRx(no));
    EXPECT_EQ(menu->hiddenLevelChoice(), 0);
}

TEST_F(KesselMainMenuTest, BuildInformationNeedsItsTenPressesInOrder)
{
    Screen_MainMenu* menu = openMenu(false);
    ASSERT_TRUE(menu);
    int const n = Screen_MainMenu::kNoteWidget;
    int const t = Screen_MainMenu::kTearWidget;
    for (int widget : {n, t, n, t, n, t, t, n, n, int(Screen_MainMenu::kBuildInfoButton)}) {
        press(menu, widget);
    }
    EXPECT_EQ(heard.count(19), 1);
    EXPECT_TRUE(menu->pressRecord().empty());
    // One out of order: nothing, and the record starts afresh.
    for (int widget : {n, t, n, t, t, t, t, n, n, int(Screen_MainMenu::kBuildInfoButton)}) {
        press(menu, widget);
    }
    EXPECT_EQ(heard.count(19), 1);
    EXPECT_TRUE(menu->pressRecord().empty());
}

TEST_F(KesselMainMenuTest, NoteAndTearBurstOncePerBounceAndTheNoteOnlyWithMusic)
{
    struct Case {
        bool music;
        int widget;
        int burst;  // particles one press adds
    } const cases[] = {
        {true, Screen_MainMenu::kNoteWidget, 10},
        {false, Screen_MainMenu::kNoteWidget, 0},
        {true, Screen_MainMenu::kTearWidget, 5},
        {false, Screen_MainMenu::kTearWidget, 5},
    };
    for (Case const& c : cases) {
        restartStack();
        Kessel::GameSettings::musicOn = c.music;
        Screen_MainMenu* menu = openMenu(false);
        ASSERT_TRUE(menu);
        int const before = menu->liveParticles();
        press(menu, c.widget);
        EXPECT_EQ(menu->liveParticles() - before, c.burst) << c.widget << " music " << c.music;
        // Within the bounce a second press adds nothing.
        press(menu, c.widget);
        EXPECT_EQ(menu->liveParticles() - before, c.burst) << c.widget << " music " << c.music;
    }
}

// A frame of no time moves nothing: the drifting notes, the tears and the
// rest of the built menu are drawn as they were.
TEST_F(KesselMainMenuTest, AFrameOfNoTimeLeavesTheMenuAndItsParticlesWhereTheyWere)
{
    std::unique_ptr<Platform::GLContext> phone = makePhone();
    ASSERT_TRUE(phone);
    auto shoot = [&](Screen_MainMenu* menu) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        menu->draw(1);
        return phone->readPixels();
    };
    restartStack();
    Kessel::GameSettings::musicOn = true;
    Screen_MainMenu* menu = openMenu(false);
    ASSERT_TRUE(menu);
    press(menu, Screen_MainMenu::kTearWidget);
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    ASSERT_GT(menu->liveParticles(), 5);
    std::vector<unsigned char> const before = shoot(menu);
    for (int i = 0; i < 10; ++i) {
        frame(0.0f);
    }
    EXPECT_TRUE(shoot(menu) == before);
    leavePhone();
}

TEST_F(KesselMainMenuTest, AcceptedHiddenLevelOfferStartsTheLevelOnTheThirdFrame)
{
    exec("DELETE FROM LevelInfo WHERE Filename = '/Levels/fist_full_of_nothing'");
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked) VALUES "
         "(960, 'Fist Full', '/Levels/fist_full_of_nothing', 'LP_SECRET', 1)");
    Screen_MainMenu* menu = openMenu(false);
    ASSERT_TRUE(menu);
    std::string const log = OstraTest::captureLog([&] {
        for (int widget : {1000, 1001, 1001, 1000, 1000, 1001}) {
            press(menu, widget);
        }
    });
    ASSERT_EQ(menu->hiddenLevelChoice(), 1);
    EXPECT_NE(log.find("**1** YOU'RE MY HYPOTHETICAL **MELODY** HERO!! <3"), std::string::npos) << log;
    EXPECT_NE(log.find("**0** Ring buffer: 0, 1, 1, 0, .\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Ring buffer: 1, 0, 0, 1, 1, 0, .\n"), std::string::npos) << log;
    // The offer is dialogue 3; it answers and goes, as a dialogue does.
    frame();
    ASSERT_EQ(topName(), Screen_MainMenu::kDialogueScreen);
    EXPECT_EQ(top<KesselMenus::StandIn>()->mList.intForKey("ID"), int(Screen_MainMenu::kHiddenLevelOffer));
    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
    frame();
    ASSERT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
    Ostra::Message yes(16, 12);
    yes.mProperties.setValueForKey("ID", Ostra::Property(Screen_MainMenu::kHiddenLevelOffer));
    EXPECT_TRUE(menu->messageRx(yes));
    frame();
    frame();
    EXPECT_EQ(Kessel::GameSettings::currentLevelName, "");
    frame();
    EXPECT_EQ(Kessel::GameSettings::currentLevelName, "Fist Full");
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_PLAY));
}

// The first load asks for the earlier game's sheets in the table's order, one
// a frame; each arrives without an error, and the three the title draws from
// at once (interface, logo, the hero's menu) are uploaded on arrival while
// the others wait for their first picture.
TEST_F(KesselMainMenuTest, FirstLoadBringsInTheSheetsInTableOrderOneAFrame)
{
    struct Entry {
        char const* path;
        bool atOnce;
    };
    Entry const table[] = {
        {"/Textures/new_particle_atlas.imagelist", false}, {"/Textures/ui_atlas.imagelist", true},
        {"/Textures/objects.imagelist", false},            {"/Textures/splash_screen.imagelist", true},
        {"/Textures/collectibles.imagelist", false},       {"/Textures/collectible_screen.imagelist", false},
        {"/Textures/collectible_wall.imagelist", false},   {"/Textures/mudlin.imagelist", true},
        {"/Textures/mudlin_level.imagelist", false},       {"/Textures/achievements_atlas.imagelist", false},
        {"/Textures/plinkett.imagelist", false},           {"/Textures/settings.imagelist", false},
        {"/Textures/bobbers.imagelist", false},            {"/Textures/quorrel_atlas.imagelist", false},
        {"/Textures/ui_quorrel_atlas.imagelist", false},   {"/Textures/world_select_atlas.imagelist", false},
        {"/Textures/ui_grumbo_atlas.imagelist", false},    {"/Textures/food_pyramid.imagelist", false},
        {"/Textures/grumbofood.imagelist", false},         {"/Textures/lost_level_atlas.imagelist", false},
        {"/Textures/hub_atlas.imagelist", false},          {"/Textures/hub_jpg_atlas.imagelist", false},
    };
    std::vector<Screen_MainMenu::AtlasToLoad> const& atlases = Screen_MainMenu::firstLoadAtlases();
    ASSERT_EQ(atlases.size(), std::size(table));
    for (size_t i = 0; i < atlases.size(); ++i) {
        EXPECT_EQ(atlases[i].path, table[i].path) << i;
        EXPECT_EQ(atlases[i].loadTextureAtOnce, table[i].atOnce) << table[i].path;
    }

    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    // How many sheets from the table's start are loaded; none after them is.
    auto loadedPrefix = [&] {
        size_t n = 0;
        while (n < atlases.size() && textures->isAtlasLoaded(atlases[n].path)) {
            ++n;
        }
        for (size_t k = n; k < atlases.size(); ++k) {
            EXPECT_FALSE(textures->isAtlasLoaded(atlases[k].path)) << atlases[k].path << " before its turn";
        }
        return n;
    };
    std::string const errors = OstraTest::captureLog(
        [&] {
            ASSERT_NE(openMenu(true), nullptr);
            size_t loaded = loadedPrefix();
            ASSERT_EQ(loaded, 1u) << "the opening frame asks for the first sheet";
            while (loaded < atlases.size()) {
                Screen_MainMenu::AtlasToLoad const& arrived = atlases[loaded - 1];
                std::string const sheet = readImageList(arrived.path).sheet;
                Ostra::SharedPtr<Ostra::Texture> texture = textures->findCachedTexture(sheet);
                ASSERT_TRUE(texture.get()) << sheet;
                EXPECT_EQ(texture->isLoaded(), arrived.loadTextureAtOnce) << sheet;
                frame();
                size_t const now = loadedPrefix();
                ASSERT_EQ(now, loaded + 1) << "after " << arrived.path;
                loaded = now;
            }
        },
        Ostra::Logger::SV_ERROR);
    EXPECT_EQ(errors, "");
}

// Once the first load is over every picture of every sheet is a piece of its
// sheet at the picture's own size, each sheet decodes when a picture of it is
// asked for, and the menu's buttons draw from the interface sheet.
TEST_F(KesselMainMenuTest, AfterTheFirstLoadEverySheetPictureIsAPieceOfItsSheet)
{
    Screen_MainMenu* menu = openMenu(true);
    ASSERT_TRUE(menu);
    ASSERT_GT(framesToLoad(menu), 0);
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    for (Screen_MainMenu::AtlasToLoad const& atlas : Screen_MainMenu::firstLoadAtlases()) {
        ImageListContent const list = readImageList(atlas.path);
        SCOPED_TRACE(atlas.path);
        ASSERT_FALSE(list.pictures.empty());
        for (ImageListContent::Picture const& picture : list.pictures) {
            Ostra::SharedPtr<Ostra::Texture> texture = textures->findCachedTexture(picture.name);
            ASSERT_TRUE(texture.get()) << picture.name;
            ASSERT_EQ(texture->getType(), Ostra::TT_SUBTEXTURE) << picture.name;
            EXPECT_EQ(static_cast<Ostra::Subtexture*>(texture.get())->getParentName(), list.sheet) << picture.name;
            EXPECT_EQ(texture->getWidth(), picture.w) << picture.name;
            EXPECT_EQ(texture->getHeight(), picture.h) << picture.name;
        }
        // Asking for a picture uploads its sheet (the JPEG one included).
        Ostra::SharedPtr<Ostra::Texture> const first = textures->getTexture(
            list.pictures.front().name, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
        EXPECT_TRUE(first->isLoaded()) << list.pictures.front().name;
    }

    auto* play =
        dynamic_cast<Ostra::Widget_PushButton*>(menu->mWidgetManager->getWidget(Screen_MainMenu::kPlayButton));
    ASSERT_NE(play, nullptr);
    Ostra::SharedPtr<Ostra::Texture> const button = play->getNormalTexture();
    ASSERT_TRUE(button.get());
    ASSERT_EQ(button->getType(), Ostra::TT_SUBTEXTURE);
    EXPECT_EQ(static_cast<Ostra::Subtexture*>(button.get())->getParentName(), "/Textures/ui_atlas.png");
    Ostra::SharedPtr<Ostra::Texture> const sheet = textures->findCachedTexture("/Textures/ui_atlas.png");
    ASSERT_TRUE(sheet.get());
    ASSERT_TRUE(sheet->isLoaded());
    EXPECT_EQ(button->getName(), sheet->getName());
    Ostra::Vector2 const minUV = button->getMinUV();
    EXPECT_GT(minUV.X + minUV.Y, 0.0f) << "the button's own corner of the sheet";
}

// Leaving the earlier game unloads the objects' sheet (and the particle sheet
// of the old name, which the menu never loads); the menu's other sheets stay.
TEST_F(KesselMainMenuTest, LeavingUnloadsTheObjectsAndParticleSheetsOnly)
{
    Screen_MainMenu* menu = openMenu(true);
    ASSERT_TRUE(menu);
    framesToLoad(menu);
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    for (auto const& atlas : Screen_MainMenu::firstLoadAtlases()) {
        ASSERT_TRUE(textures->isAtlasLoaded(atlas.path)) << atlas.path;
    }
    Ostra::PropertyList unload;
    unload.setValueForKey("UnloadCharacters", Ostra::Property(1));
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(Kessel::SCREEN_GAME_TRANSITION, unload);
    Ostra::ScreenManager::commitScreenChanges();
    settle();
    EXPECT_EQ(heard.count(102), 1);
    for (auto const& atlas : Screen_MainMenu::firstLoadAtlases()) {
        bool const unloaded = atlas.path == std::string("/Textures/objects.imagelist");
        EXPECT_EQ(!unloaded, textures->isAtlasLoaded(atlas.path)) << atlas.path;
    }
}

// An entry asked to reload the atlases brings every sheet of the first load
// back at once after leaving, the unloaded objects' sheet included.
TEST_F(KesselMainMenuTest, ReloadAtlasesBringsEverySheetOfTheFirstLoadBackAtOnce)
{
    Screen_MainMenu* menu = openMenu(true);
    ASSERT_TRUE(menu);
    framesToLoad(menu);
    Ostra::PropertyList unload;
    unload.setValueForKey("UnloadCharacters", Ostra::Property(1));
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(Kessel::SCREEN_GAME_TRANSITION, unload);
    Ostra::ScreenManager::commitScreenChanges();
    settle();
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    ASSERT_FALSE(textures->isAtlasLoaded("/Textures/objects.imagelist"));

    Ostra::PropertyList reload;
    reload.setValueForKey("ReloadAtlases", Ostra::Property(1));
    open(Kessel::SCREEN_MAIN_MENU, reload);
    Screen_MainMenu* again = top<Screen_MainMenu>();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->firstLoadFinished());
    for (auto const& atlas : Screen_MainMenu::firstLoadAtlases()) {
        EXPECT_TRUE(textures->isAtlasLoaded(atlas.path)) << atlas.path;
    }
}

// The high-resolution offer over the menu, as the first load queues it: its
// plate keeps clear of "Back to Tarrow", which a finger still reaches, and a
// finger on the plate between the offer's buttons does nothing at all.
TEST_F(KesselMainMenuTest, TheDownloadOfferLeavesBackToTarrowInSightAndItsPlateTakesTapsForNothing)
{
    using Kessel::HDAssetsNotification;
    Screen_MainMenu* menu = openMenu(false);
    ASSERT_TRUE(menu);
    Kessel::NotificationSingleton* centre = Kessel::NotificationSingleton::getInstancePtr();
    struct Cleared {
        Kessel::NotificationSingleton* centre;
        ~Cleared() { centre->clearNotifications(); }
    } const cleared{centre};
    Kessel::NotificationSingleton::installForMainMenu();
    auto* offer = dynamic_cast<HDAssetsNotification*>(centre->mNotifications["hd_assets"]);
    ASSERT_NE(offer, nullptr);
    centre->notify(Ostra::TextManager::getString("HD_ASSETS"), "hd_assets", -1.0f,
                   HDAssetsNotification::kOfferPriority);
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    ASSERT_EQ(offer->mState, Kessel::Notification::NS_SHOWN);

    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::Widget* back = menu->mWidgetManager->getWidget(Screen_MainMenu::kLeaveButton);
    ASSERT_NE(back, nullptr);
    Ostra::AABB const backArea = back->getAABB();
    EXPECT_GE(backArea.Min.Y, 0.0f);
    EXPECT_LE(backArea.Max.Y, screen.Y);
    for (int id : {HDAssetsNotification::kPlate, HDAssetsNotification::kQuestion, HDAssetsNotification::kDownload,
                   HDAssetsNotification::kClose}) {
        Ostra::Widget* shown = offer->mWidgets.getWidget(id);
        ASSERT_NE(shown, nullptr) << id;
        ASSERT_TRUE(shown->isVisible()) << id;
        EXPECT_FALSE(shown->getAABB().intersects(backArea)) << "widget " << id << " covers Back to Tarrow";
        EXPECT_LE(shown->getAABB().Max.Y, screen.Y) << id;
    }

    auto tap = [&](Ostra::Vector2 point) {
        Ostra::ScreenManager::touchDown(1, point / screen);
        frame();
        Ostra::ScreenManager::touchUp(1, point / screen);
        frame();
    };
    // On the plate, between its two buttons.
    Ostra::AABB const download = offer->mWidgets.getWidget(HDAssetsNotification::kDownload)->getAABB();
    Ostra::AABB const later = offer->mWidgets.getWidget(HDAssetsNotification::kClose)->getAABB();
    Ostra::Vector2 const between(0.5f * (download.Max.X + later.Min.X), 0.5f * (download.Min.Y + download.Max.Y));
    ASSERT_TRUE(offer->mWidgets.getWidget(HDAssetsNotification::kPlate)->getAABB().contains(between));
    ASSERT_FALSE(download.contains(between));
    ASSERT_FALSE(later.contains(between));
    std::vector<int> const before = heard.ids;
    tap(between);
    EXPECT_EQ(heard.ids, before) << "a tap on the plate reached something";
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
    EXPECT_EQ(offer->mState, Kessel::Notification::NS_SHOWN);
    EXPECT_EQ(offer->mDownloadState, HDAssetsNotification::ASKING);

    // "Back to Tarrow" still answers while the offer shows.
    tap((backArea.Min + backArea.Max) * 0.5f);
    EXPECT_EQ(heard.count(97), 1);
}

}  // namespace
