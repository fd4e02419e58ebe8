// The earlier game's title screen, driven through the screen manager as a
// player's finger drives it: Play and the intro before the first level, the
// side buttons' requests, the developer buttons, the hero's touch and its rest,
// the one-time jump to a level; and what the first load and the build of the
// menu bring in: the hero and the curve collections, the winter theme, the
// logo of the current language and the settings button's gear.
#include "earlier_game/screens/Screen_MainMenu.h"

#include "KesselMenusFixture.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/screens/Screen_PuppetShow.h"
#include "TestSupport.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <cmath>
#include <filesystem>

namespace {

using Kessel::Screen_MainMenu;

class KesselMainMenuActionsTest : public KesselMenus::Fixture {
protected:
    void SetUp() override
    {
        KesselMenus::Fixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        mSavedHooks = Screen_MainMenu::hooks;
        mIntroShown = Kessel::Screen_PuppetShow::sIntroShown;
        Kessel::Screen_PuppetShow::sIntroShown = false;
        Kessel::GameSettings::jumpLevel.clear();
        Screen_MainMenu::jumpedToLevel = false;
        // The first pack under the name Play looks for, whatever the seed calls it.
        exec("UPDATE LevelInfo SET PackName = 'LP_ONE' WHERE PackName = (SELECT PackName FROM LevelPackInfo WHERE ID = 0)");
        exec("UPDATE LevelPackInfo SET PackName = 'LP_ONE' WHERE ID = 0");
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            Screen_MainMenu::hooks = mSavedHooks;
            Kessel::Screen_PuppetShow::sIntroShown = mIntroShown;
            Kessel::GameSettings::jumpLevel.clear();
            Screen_MainMenu::jumpedToLevel = false;
            Ostra::PlatformManager::getInstancePtr()->mDeviceType = Ostra::PlatformManager::DEVICE_PHONE;
        }
        KesselMenus::Fixture::TearDown();
    }

    Screen_MainMenu* openMenu(bool firstLoad = false)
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

    // A finger lands on the middle of the widget and lifts there, through the
    // screen manager (positions normalised to the screen, as the shell sends them).
    static void tap(Ostra::GameScreen* screen, int widgetId)
    {
        Ostra::Widget* widget = screen->mWidgetManager->getWidget(widgetId);
        ASSERT_NE(widget, nullptr) << widgetId;
        Ostra::AABB const box = widget->getAABB();
        Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
        Ostra::Vector2 const at((box.Min.X + box.Max.X) / 2.0f / size.X, (box.Min.Y + box.Max.Y) / 2.0f / size.Y);
        Ostra::ScreenManager::touchDown(3, at);
        frame();
        Ostra::ScreenManager::touchUp(3, at);
        frame();
    }

    Screen_MainMenu::Hooks mSavedHooks;
    bool mIntroShown = false;
};

// Play: the first level of 'LP_ONE' through the level start every level
// takes; the first play of a run sees the intro, which then hands the level on.
TEST_F(KesselMainMenuActionsTest, PlayShowsTheIntroOnceThenStartsTheFirstLevelOfTheFirstPack)
{
    Screen_MainMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    tap(menu, Screen_MainMenu::kPlayButton);
    settle();
    auto* intro = top<Kessel::Screen_PuppetShow>();
    ASSERT_NE(intro, nullptr) << "the intro comes first";
    EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1);
    EXPECT_EQ(intro->mPushProperties.stringForKey("PuppetShowFile"), Kessel::Screen_PuppetShow::kIntroScript);
    EXPECT_EQ(intro->mNextScreen, int(Kessel::SCREEN_PLAY));
    EXPECT_EQ(intro->mPushProperties.stringForKey("Level"), "/Levels/puddles/first_drip.png");
    EXPECT_EQ(Kessel::GameSettings::currentLevelPackName, "LP_ONE");
    EXPECT_EQ(Kessel::GameSettings::currentLevelIndex, 0);
    int levelEvents = 0;
    for (size_t i = 0; i < heard.ids.size(); ++i) {
        if (heard.ids[i] == 11 && heard.lists[i].stringForKey("Event") == "LevelEvent") {
            ++levelEvents;
            EXPECT_EQ(heard.lists[i].stringForKey("Level"), "/Levels/puddles/first_drip");
        }
    }
    EXPECT_EQ(levelEvents, 1);

    // Two taps skip it: the level follows with the properties Play gave it.
    tap(intro, Kessel::Screen_PuppetShow::kCanvas);
    tap(intro, Kessel::Screen_PuppetShow::kCanvas);
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_PLAY));
    EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1);

    // A second Play in the same run goes straight to the level.
    restartStack();
    menu = openMenu();
    tap(menu, Screen_MainMenu::kPlayButton);
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_PLAY));
    EXPECT_EQ(fades, std::vector<unsigned>{1});
}

TEST_F(KesselMainMenuActionsTest, PlayFindsTheFirstPackInAnyStorylineAndWithoutItOnlyFades)
{
    struct Case {
        char const* setup;
        unsigned top;  // after the fade
    } const cases[] = {
        {"UPDATE LevelPackInfo SET Storyline = 1 WHERE ID = 0", Kessel::SCREEN_PLAY},
        {"UPDATE LevelInfo SET PackName = 'LP_ELSEWHERE' WHERE PackName = 'LP_ONE'", Kessel::SCREEN_MAIN_MENU},
    };
    Screen_MainMenu::hooks.playIntroBeforeLevel = nullptr;
    for (Case const& c : cases) {
        restartStack();
        exec(c.setup);
        Screen_MainMenu* menu = openMenu();
        ASSERT_TRUE(menu);
        tap(menu, Screen_MainMenu::kPlayButton);
        settle();
        EXPECT_EQ(topName(), c.top) << c.setup;
        EXPECT_EQ(fades, std::vector<unsigned>{1}) << c.setup;
    }
}

TEST_F(KesselMainMenuActionsTest, SideButtonsSendTheirRequests)
{
    struct Case {
        int widget;
        char const* analytics;  // the MiscEvent key, or null
        int request;            // message id sent after it
        int link;               // its "URLName", -1 without
    } const cases[] = {
        {Screen_MainMenu::kFirstLinkButton, "Facebook", 26, 0},
        {Screen_MainMenu::kSecondLinkButton, "Twitter", 26, 1},
        {Screen_MainMenu::kMoreGamesButton, "MoreLumora", 10, -1},
        {Screen_MainMenu::kPlatformButton, nullptr, 1, -1},
    };
    for (Case const& c : cases) {
        restartStack();
        Screen_MainMenu* menu = openMenu();
        ASSERT_TRUE(menu);
        heard.ids.clear();
        heard.lists.clear();
        tap(menu, c.widget);
        ASSERT_FALSE(heard.ids.empty()) << c.widget;
        EXPECT_EQ(heard.ids.back(), c.request) << c.widget;
        if (c.link >= 0) {
            EXPECT_EQ(heard.lists.back().intForKey("URLName"), c.link) << c.widget;
        }
        if (c.analytics) {
            ASSERT_GE(heard.ids.size(), 2u) << c.widget;
            EXPECT_EQ(heard.ids[heard.ids.size() - 2], 11) << c.widget;
            Ostra::PropertyList const& report = heard.lists[heard.lists.size() - 2];
            EXPECT_EQ(report.stringForKey("Event"), "MiscEvent") << c.widget;
            EXPECT_EQ(report.intForKey(c.analytics), 1) << c.widget;
        }
        EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU)) << c.widget;
        EXPECT_TRUE(fades.empty()) << c.widget;
    }
}

// The developer buttons open their screens over the menu; the hide button
// puts them away with the version label.
TEST_F(KesselMainMenuActionsTest, DeveloperButtonsOpenTheirScreensOverTheMenuUntilHidden)
{
    struct Case {
        int widget;
        unsigned screen;
    } const cases[] = {
        {Screen_MainMenu::kAnimationViewerButton, Kessel::SCREEN_ANIMATION_TEST},
        {Screen_MainMenu::kScreen18Button, 18},
    };
    for (Case const& c : cases) {
        restartStack();
        Screen_MainMenu* menu = openMenu();
        ASSERT_TRUE(menu);
        tap(menu, c.widget);
        settle();
        EXPECT_EQ(topName(), c.screen) << c.widget;
        EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 2) << c.widget;
        EXPECT_EQ(fades, std::vector<unsigned>{1}) << c.widget;
    }

    restartStack();
    Screen_MainMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    tap(menu, Screen_MainMenu::kHideDeveloperButton);
    for (int id : {int(Screen_MainMenu::kHideDeveloperButton), int(Screen_MainMenu::kVersionLabel),
                   int(Screen_MainMenu::kAnimationViewerButton), int(Screen_MainMenu::kScreen18Button)}) {
        EXPECT_FALSE(menu->mWidgetManager->getWidget(id)->isVisible()) << id;
    }
}

// The hero plays a touch when touched, then rests 2.5 s of frame time, during
// which further touches do nothing.
TEST_F(KesselMainMenuActionsTest, TouchingTheHeroPlaysATouchAndThenHeRests)
{
    Screen_MainMenu* menu = openMenu();
    ASSERT_TRUE(menu && menu->hero());
    EXPECT_EQ(menu->heroTouchCoolDown(), 0.0f);
    tap(menu, Screen_MainMenu::kHeroTouch);
    EXPECT_EQ(menu->hero()->getCurrentAnimationName().rfind("Touch", 0), 0u) << menu->hero()->getCurrentAnimationName();
    float const afterTap = menu->heroTouchCoolDown();
    EXPECT_GT(afterTap, 0.0f);
    EXPECT_LT(afterTap, 0.1f);

    // One second on: a touch does not start him again.
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    float const oneSecond = menu->heroTouchCoolDown();
    EXPECT_NEAR(oneSecond, afterTap + 1.0f, 0.01f);
    tap(menu, Screen_MainMenu::kHeroTouch);
    EXPECT_GT(menu->heroTouchCoolDown(), oneSecond);

    // The rest ends on the frame that brings it to 2.5 s; then he answers again.
    float const now = menu->heroTouchCoolDown();
    int const expected = static_cast<int>(std::ceil((2.5f - now) * 60.0f - 1e-3f));
    int frames = 0;
    while (menu->heroTouchCoolDown() > 0.0f && frames < 400) {
        frame();
        ++frames;
    }
    EXPECT_NEAR(frames, expected, 1);
    EXPECT_EQ(menu->heroTouchCoolDown(), 0.0f);
    tap(menu, Screen_MainMenu::kHeroTouch);
    EXPECT_GT(menu->heroTouchCoolDown(), 0.0f);
    EXPECT_LT(menu->heroTouchCoolDown(), 0.1f);
}

TEST_F(KesselMainMenuActionsTest, JumpLevelReplacesTheStackOnceARun)
{
    Kessel::GameSettings::jumpLevel = "/Levels/puddles/two_ways_round.png";
    Screen_MainMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    settle();
    // Screen 8 has a stand-in here; the program's loaders serve none.
    ASSERT_EQ(Ostra::ScreenManager::getScreenCount(), 2);
    auto* preview = dynamic_cast<KesselMenus::StandIn*>(Ostra::ScreenManager::getScreenAt(0));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->mName, 8u);
    EXPECT_EQ(preview->mList.stringForKey("Level"), "/Levels/puddles/two_ways_round.png");
    EXPECT_FALSE(preview->mList.keyExists("CameFromEditor"));
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_PLAY));
    EXPECT_EQ(fades, std::vector<unsigned>{1});
    EXPECT_EQ(Kessel::GameSettings::mLevelList, std::vector<std::string>{"/Levels/puddles/two_ways_round.png"});
    EXPECT_EQ(Kessel::GameSettings::currentLevelIndex, 0);
    EXPECT_EQ(Kessel::GameSettings::currentLevelName, "NULL");

    // Back to the menu later in the run: no second jump.
    restartStack();
    openMenu();
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
    EXPECT_TRUE(fades.empty());
}

// The first load brings in the hero and both curve collections, whose curves
// answer the screens' later requests by path; its bar fills by cutting.
TEST_F(KesselMainMenuActionsTest, FirstLoadBringsTheHeroAndTheCurveCollections)
{
    Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(0);
    Screen_MainMenu* menu = openMenu(true);
    ASSERT_TRUE(menu);
    auto* bar = dynamic_cast<Ostra::Widget_ProgressBar*>(menu->mWidgetManager->getWidget(Screen_MainMenu::kProgressBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->fillMode, Ostra::Widget_ProgressBar::FM_CUT);
    for (int i = 0; i < 60 && !menu->firstLoadFinished(); ++i) {
        frame();
    }
    ASSERT_TRUE(menu->firstLoadFinished());
    Ostra::SkeletonActor* hero = Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(0);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(menu->hero(), hero);
    ASSERT_NE(hero->getSkeleton(), nullptr);

    Ostra::CurveManager* curves = Ostra::CurveManager::getManager();
    for (char const* collection : {Screen_MainMenu::kGameCurves, Screen_MainMenu::kPlayCurves}) {
        bool loaded = false;
        for (auto const& record : curves->getCollections()) {
            loaded = loaded || (record.path == collection && record.loaded);
        }
        EXPECT_TRUE(loaded) << collection;
    }
    for (char const* name : {"/Curves/ease_in_out.xml", "/Curves/Notifications/SlideInBottomPosY.xml",
                             "/Curves/StarScaleCurve.xml", "/Curves/rocking_curve.xml"}) {
        Ostra::SharedPtr<Ostra::Curve> curve = curves->findCachedCurve(name);
        ASSERT_TRUE(curve.get()) << name;
        EXPECT_GT(curve->getKeyCount(), 1u) << name;
    }
}

// The winter theme dresses the first badge and adds the flakes' pictures.
TEST_F(KesselMainMenuActionsTest, WinterThemeDressesTheFirstBadgeAndBringsTheFlakes)
{
    struct Case {
        char const* theme;
        char const* badge;  // widget 1000's picture
        size_t pictures;    // particle pictures
    } const cases[] = {
        {"", "/Textures/Menu/pack_badge_0.png", 3},
        {"WINTER_2011", "/Textures/zaduvuz_0_WINTER_2011.png", 9},
    };
    for (Case const& c : cases) {
        restartStack();
        Kessel::GameSettings::themeSuffix.clear();
        exec(std::string("UPDATE Settings SET Value = '") + c.theme + "' WHERE Name = 'ThemeSuffix'");
        Screen_MainMenu* menu = openMenu();
        ASSERT_TRUE(menu);
        auto* badge = dynamic_cast<Ostra::Widget_PushButton*>(menu->mWidgetManager->getWidget(1000));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->getNormalTexture()->getFileName(), c.badge) << c.theme;
        ASSERT_EQ(menu->particleTextures().size(), c.pictures) << c.theme;
        if (c.pictures == 9) {
            EXPECT_EQ(menu->particleTextures()[3]->getFileName(), "/Textures/theme_snowflake_00.png");
            EXPECT_EQ(menu->particleTextures()[7]->getFileName(), "/Textures/theme_snowflake_04.png");
            EXPECT_EQ(menu->particleTextures()[8]->getFileName(), "/Textures/frost_snowflake.png");
        }
    }
}

// The logo takes the picture of the current language when the content has
// one beside it ("emblem-ja.png"), Dutch its own, English never asks.
TEST_F(KesselMainMenuActionsTest, LogoTakesThePictureOfTheCurrentLanguage)
{
    OstraTest::TempDir folder;
    std::filesystem::copy_file(std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel/Textures/UI/emblem.png",
                               folder.file("Textures/UI/emblem-fr.png"));
    Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(folder.path() + "/", 1);
    struct Case {
        Ostra::Language language;
        char const* logo;
    } const cases[] = {
        {Ostra::LANGUAGE_ENGLISH_NTSC, "/Textures/UI/emblem.png"},
        {Ostra::LANGUAGE_FRENCH_NTSC, "/Textures/UI/emblem-fr.png"},
        {Ostra::LANGUAGE_JAPANESE, "/Textures/UI/emblem.png"},  // no such picture: unchanged
        {Ostra::LANGUAGE_DUTCH, "/Textures/zkf_logo.png"},
    };
    for (Case const& c : cases) {
        restartStack();
        Ostra::TextManager::mCurrentLanguage = c.language;
        Screen_MainMenu* menu = openMenu();
        ASSERT_TRUE(menu);
        auto* logo = dynamic_cast<Ostra::Widget_Label*>(menu->mWidgetManager->getWidget(Screen_MainMenu::kLogoLabel));
        ASSERT_TRUE(logo && logo->getBGTexture().get());
        EXPECT_EQ(logo->getBGTexture()->getFileName(), c.logo) << c.language;
    }
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
}

// The settings button's caption is the gear; in Korean its paddings and
// offsets change so the face's gear sits in the middle.
TEST_F(KesselMainMenuActionsTest, SettingsButtonShowsTheGearFittedForKorean)
{
    Screen_MainMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    auto* english = dynamic_cast<Ostra::Widget_PushButton*>(menu->mWidgetManager->getWidget(1));
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->getText(), "\xE2\x9A\x99");
    float const h = english->getTextPaddingH();
    float const v = english->getTextPaddingV();
    Ostra::Vector2 const offset = english->getTextOffset();

    struct Case {
        int device;
        float h, v;  // paddings as multiples of the layout's
    } const cases[] = {
        {Ostra::PlatformManager::DEVICE_PHONE, 3.0f, 0.25f},
        {Ostra::PlatformManager::DEVICE_TABLET, 1.0f, 1.5f},
    };
    for (Case const& c : cases) {
        restartStack();
        Ostra::PlatformManager::getInstancePtr()->mDeviceType = c.device;
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_KOREAN;
        menu = openMenu();
        ASSERT_TRUE(menu);
        auto* button = dynamic_cast<Ostra::Widget_PushButton*>(menu->mWidgetManager->getWidget(1));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getText(), "\xE2\x9A\x99");
        EXPECT_FLOAT_EQ(button->getTextPaddingH(), h * c.h) << c.device;
        EXPECT_FLOAT_EQ(button->getTextPaddingV(), v * c.v) << c.device;
        EXPECT_FLOAT_EQ(button->getTextOffset().X, -0.5f * offset.X) << c.device;
        EXPECT_FLOAT_EQ(button->getTextOffset().Y, -0.5f * offset.Y) << c.device;
        EXPECT_FLOAT_EQ(button->getTextHilightOffset().Y, -0.5f * offset.Y) << c.device;
    }
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
}

}  // namespace
