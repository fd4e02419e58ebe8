// The earlier game's level grid on the shipped layouts and a database of its
// own (KesselLevelSelectFixture.h): the four storylines' layouts, characters,
// music and icons, the template button, locks, stars and collectibles, the
// bonus level (hidden while locked; rising out of the Lost chest), calendar
// levels under a set clock and their gifts, taps through the screen manager,
// the date alert and its pattern check, the seaweed, the ways back, and names
// that must stay values.
#include "KesselLevelSelectFixture.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "earlier_game/world/KesselConstants.h"
#include "Ostra/Graphics/Sprite.h"

namespace {

using namespace KesselLevelSelect;

class KesselLevelSelectTest : public Fixture {};

TEST_F(KesselLevelSelectTest, EachStorylineHasItsLayoutCharacterBubblesAndMusic)
{
    struct Case {
        char const* pack;
        int storyline;
        int ownWidget;        // a widget only this storyline's layout has
        char const* actor;    // skeleton name, or null
        float x, y;           // the actor's place, parts of the screen
        char const* bubble;   // particle texture 0
        int music;            // the group playing after entering in silence
    } const cases[] = {
        {"LP_MAIN", 0, 4000, "MUDLIN_LS", 0.5f, 0.775f, "/Textures/Bubble_0.png", 1},
        {"LP_BOG", 1, 0, "GRUMBO_LS", 0.3f, 0.94f, "/Textures/particles_poison_bubble.png", 5},
        {"LP_LOST", 2, 3021, nullptr, 0, 0, "/Textures/Bubble_0.png", 1},
        {"LP_STAGE_QUORREL", 3, 0, nullptr, 0, 0, "/Textures/Bubble_0.png", 8},
    };
    for (Case const& c : cases) {
        restartStack();
        Ostra::SoundManager::getInstancePtr()->stopMusic();
        Screen_LevelSelect* grid = openPack(c.pack, c.storyline);
        ASSERT_TRUE(grid && grid->mLayoutLoaded) << c.pack;
        if (c.ownWidget) {
            EXPECT_NE(grid->mWidgetManager->getWidget(c.ownWidget), nullptr) << c.pack;
        }
        for (int other : {4000, 3021}) {
            if (other != c.ownWidget) {
                EXPECT_EQ(grid->mWidgetManager->getWidget(other), nullptr) << c.pack << " " << other;
            }
        }
        if (c.actor) {
            ASSERT_NE(grid->mCharacter, nullptr) << c.pack;
            EXPECT_TRUE(grid->mCharacter->isDescriptionLoaded()) << c.pack;
            EXPECT_NEAR(grid->mCharacter->getPosition().X, c.x * 320.0f, 0.01f) << c.pack;
            EXPECT_NEAR(grid->mCharacter->getPosition().Y, c.y * 480.0f, 0.01f) << c.pack;
            EXPECT_TRUE(grid->mCharacter->isCurrentAnimationMemberOfGroup("Idle")) << c.pack;
        } else {
            EXPECT_EQ(grid->mCharacter, nullptr) << c.pack;
        }
        ASSERT_EQ(grid->mParticleTextures.size(), 6u) << c.pack;
        ASSERT_TRUE(grid->mParticleTextures[0].get()) << c.pack;
        EXPECT_EQ(grid->mParticleTextures[0]->getFileName(), c.bubble) << c.pack;
        ASSERT_TRUE(grid->mParticleTextures[5].get()) << c.pack;
        EXPECT_EQ(grid->mParticleTextures[5]->getFileName(), "/Textures/gift_particle_purple_02.png");
        EXPECT_TRUE(Ostra::SoundManager::getInstancePtr()->isMusicPlaying()) << c.pack;
        EXPECT_EQ(Ostra::SoundManager::getInstancePtr()->getCurrentMusicGroup(), c.music) << c.pack;
    }
    // The hero's and the Lost grid leave music that plays alone; the others play their own.
    restartStack();
    Ostra::SoundManager::getInstancePtr()->playMusicFromGroup(0, true);
    openPack("LP_LOST", 2);
    EXPECT_EQ(Ostra::SoundManager::getInstancePtr()->getCurrentMusicGroup(), 0);
    restartStack();
    openPack("LP_STAGE_QUORREL", 3);
    EXPECT_EQ(Ostra::SoundManager::getInstancePtr()->getCurrentMusicGroup(), 8);
}

TEST_F(KesselLevelSelectTest, ButtonsTakeTheTemplatesLook)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    Ostra::Widget_PushButton* model = button(grid, 0);
    EXPECT_EQ(grid->mLevelButtonSize.X, model->getSize().X);
    EXPECT_GT(grid->mLevelTextScale, 0.0f);
    EXPECT_EQ(grid->mLevelTextColor.R, model->getTextColor().R);
    // Button 20 is past the pack's rows (hidden) but took the look all the same.
    for (int index : {2, 19}) {
        Ostra::Widget_PushButton* b = button(grid, index);
        EXPECT_EQ(b->getBaseSize().X, model->getBaseSize().X) << index;
        EXPECT_EQ(b->getLayer(), model->getLayer()) << index;
        EXPECT_EQ(b->getTextPaddingH(), model->getTextPaddingH()) << index;
        EXPECT_EQ(b->getTextOffset().Y, model->getTextOffset().Y) << index;
        EXPECT_EQ(b->getTextHilightOffset().Y, model->getTextHilightOffset().Y) << index;
        EXPECT_EQ(b->getTextColor().G, model->getTextColor().G) << index;
        EXPECT_EQ(b->getFontName(), "outlined") << index;
    }
    EXPECT_EQ(picture(grid, 19), picture(grid, 2));
}

TEST_F(KesselLevelSelectTest, TheHerosGridShowsLocksStarsCollectiblesCounterAndLighting)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->levels().size(), 6u);
    EXPECT_EQ(grid->mLevelFiles[0], "/Levels/puddles/first_drip");
    EXPECT_EQ(grid->mLevelNames[3], "Present");
    EXPECT_EQ(button(grid, 0)->getText(), "1");
    EXPECT_EQ(picture(grid, 0), "/Textures/level_icon_3.png");
    EXPECT_EQ(picture(grid, 1), "/Textures/level_icon_2.png");
    // Locked: no number, the layout's locked picture; a calendar level its calendar (3 mod 3).
    EXPECT_EQ(button(grid, 2)->getText(), "");
    EXPECT_EQ(picture(grid, 2), "/Textures/Menu/level_locked.png");
    EXPECT_EQ(picture(grid, 3), "/Textures/calendar_01_0.png");
    // The locked bonus level is not shown at all, nor are the buttons past the list.
    EXPECT_FALSE(button(grid, 5)->isVisible());
    for (int i = 6; i < 20; ++i) {
        EXPECT_FALSE(button(grid, i)->isVisible()) << i;
    }
    // Level 1's collectible over a starburst one and a half times its size.
    auto* icon = dynamic_cast<Ostra::Widget_Label*>(grid->mWidgetManager->getWidget(501));
    auto* burst = dynamic_cast<Ostra::Widget_Label*>(grid->mWidgetManager->getWidget(600));
    Ostra::Widget* place = grid->mWidgetManager->getWidget(500);
    ASSERT_TRUE(icon && burst && place);
    EXPECT_EQ(background(grid, 501), "/Textures/pebble.png");
    EXPECT_EQ(icon->getLayer(), place->getLayer());
    EXPECT_EQ(burst->getLayer(), 1);
    EXPECT_FLOAT_EQ(burst->getBaseSize().X, 1.5f * icon->getBaseSize().X);
    EXPECT_EQ(icon->getLocalPosition().X, button(grid, 0)->getLocalPosition().X + place->getLocalPosition().X);
    EXPECT_EQ(grid->mWidgetManager->getWidget(505), nullptr);  // CollectibleFound -1
    // The starburst turns a third of a degree a frame.
    float const before = burst->getWorldAngle();
    frame();
    EXPECT_NEAR((burst->getWorldAngle() - before) * 57.29578f, 0.333f, 0.01f);

    // Extra counts its star but not its place: 3 + 2 + 1 of five levels x 3.
    EXPECT_EQ(dynamic_cast<Ostra::Widget_Label*>(grid->mWidgetManager->getWidget(2))->getText(), "6/15");
    EXPECT_EQ(dynamic_cast<Ostra::Widget_Label*>(grid->mWidgetManager->getWidget(110))->getText(), "Puddles");
    EXPECT_EQ(background(grid, 100), "/Textures/bg_tile.jpg");
    EXPECT_EQ(background(grid, 4000), "/Textures/bg_tile_lighting.png");
    // Not every star: no share buttons.
    EXPECT_FALSE(grid->mWidgetManager->getWidget(200)->isVisible());
    EXPECT_EQ(heard.count(50), 0);
}

TEST_F(KesselLevelSelectTest, GrumboAndQuorrelGridsUseTheirIconsTablesAndStarCounts)
{
    struct Case {
        int stars;
        char const* grumbo;
        char const* quorrel;
    } const cases[] = {
        {0, "/Textures/Grumbo_Level_Icon_0_Bobbers.png", "/Textures/QD_level_icon_0.png"},
        {1, "/Textures/Grumbo_Level_Icon_1_Bobber.png", "/Textures/QD_level_icon_1.png"},
        {2, "/Textures/Grumbo_Level_Icon_2_Bobbers.png", "/Textures/level_icon_2.png"},
        {3, "/Textures/Grumbo_Level_Icon_3_Bobbers.png", "/Textures/level_icon_3.png"},
    };
    for (Case const& c : cases) {
        EXPECT_STREQ(Screen_LevelSelect::starIcon(1, c.stars), c.grumbo);
        EXPECT_STREQ(Screen_LevelSelect::starIcon(3, c.stars), c.quorrel);
        EXPECT_EQ(std::string(Screen_LevelSelect::starIcon(2, c.stars)), "/Textures/level_icon_" +
                                                                             std::to_string(c.stars) + ".png");
    }
    EXPECT_EQ(Screen_LevelSelect::starIcon(0, 4), nullptr);

    Screen_LevelSelect* grid = openPack("LP_BOG", 1);
    ASSERT_TRUE(grid);
    EXPECT_EQ(picture(grid, 0), cases[1].grumbo);
    EXPECT_EQ(picture(grid, 1), cases[3].grumbo);
    // The second character's finds are food.
    EXPECT_EQ(background(grid, 501), "/Textures/shell.png");
    EXPECT_EQ(dynamic_cast<Ostra::Widget_Label*>(grid->mWidgetManager->getWidget(2))->getText(), "4/6");

    restartStack();
    grid = openPack("LP_STAGE_QUORREL", 3);
    ASSERT_TRUE(grid);
    EXPECT_EQ(picture(grid, 0), cases[1].quorrel);
    EXPECT_EQ(picture(grid, 1), cases[0].quorrel);
    // One possible star a level.
    EXPECT_EQ(dynamic_cast<Ostra::Widget_Label*>(grid->mWidgetManager->getWidget(2))->getText(), "1/2");
}

TEST_F(KesselLevelSelectTest, ABonusLevelOpensWithEveryStarAndIsHiddenWhileLocked)
{
    struct Case {
        int betaStars;
        bool opens;
    } const cases[] = {{3, true}, {2, false}};
    for (Case const& c : cases) {
        restartStack();
        exec("UPDATE LevelInfo SET Stars = 3 WHERE PackName = 'LP_MAIN' AND IsBonus = 0");
        exec("UPDATE LevelInfo SET Stars = " + std::to_string(c.betaStars) + " WHERE ID = 2");
        exec("UPDATE LevelInfo SET Unlocked = 0 WHERE ID = 6");
        Screen_LevelSelect* grid = openPack("LP_MAIN");
        ASSERT_TRUE(grid);
        Ostra::Widget_PushButton* bonus = button(grid, 5);
        EXPECT_EQ(grid->levels()[5].unlocked, c.opens) << c.betaStars;
        EXPECT_EQ(bonus->isVisible(), c.opens) << c.betaStars;
        EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 6"), c.opens ? "1" : "0");
        // It stands where widget 30 says and fades in over a second.
        EXPECT_EQ(bonus->getLocalPosition().X, grid->mWidgetManager->getWidget(30)->getLocalPosition().X);
        EXPECT_EQ(grid->mBonusFadeWidgetId, 15);
        EXPECT_LT(bonus->getColor().A, 255);
        for (int i = 0; i < 70; ++i) {
            frame();
        }
        EXPECT_EQ(bonus->getColor().A, 255);
    }
}

TEST_F(KesselLevelSelectTest, TheLostChestOpensOnItsBonusLevelAndTheButtonRisesOutOfIt)
{
    Screen_LevelSelect* grid = openPack("LP_LOST", 2);
    ASSERT_TRUE(grid && grid->mChestFront && grid->mChestLid);
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 43"), "1");
    EXPECT_EQ(grid->mChestLid->getCurrentAnimation()->getName(), "Open");
    EXPECT_EQ(grid->mChestFront->getCurrentAnimation()->getName(), "Open");
    EXPECT_TRUE(soundPlayed(400));
    // Twenty sparkles that do not fall, besides any bubble of the first frame.
    EXPECT_GE(liveParticles(grid, false), 20);
    EXPECT_EQ(liveParticles(grid, true), 0);
    // The gifts of the pack and the seaweed of the layout.
    EXPECT_EQ(background(grid, 3010), "/Textures/ZKF_LL_GIFT_1_LP_LOST.png");
    EXPECT_EQ(background(grid, 3012), "/Textures/ZKF_LL_GIFT_3_LP_LOST.png");
    EXPECT_EQ(grid->mStrandsBack.size(), 5u);
    EXPECT_EQ(grid->mStrandsFront.size(), 3u);

    Ostra::Widget_PushButton* bonus = button(grid, 2);
    EXPECT_FALSE(bonus->isVisible());
    // The lid's marker shows the button between lid and front at the start place.
    int frames = 0;
    while (!bonus->isVisible() && frames < 60) {
        frame();
        ++frames;
    }
    ASSERT_TRUE(bonus->isVisible());
    EXPECT_NEAR(frames / 60.0f, 0.3667f, 0.05f);
    // It has been fading in since the load, over one second.
    EXPECT_NEAR(bonus->getColor().A, 255.0f * (frames + 1) / 60.0f, 12.0f);
    int const layer = bonus->getLayer();
    EXPECT_EQ(grid->mChestLid->getLayer(), layer - 1);
    EXPECT_EQ(grid->mChestFront->getLayer(), layer + 1);
    EXPECT_EQ(grid->mParticleLayer, layer);
    float const startY = grid->mWidgetManager->getWidget(3023)->getLocalPosition().Y;
    float const endY = grid->mWidgetManager->getWidget(3024)->getLocalPosition().Y;
    EXPECT_NEAR(bonus->getLocalPosition().Y, startY, 0.05f * std::fabs(endY - startY));
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    // Halfway through its second the cosine ease has it halfway up.
    EXPECT_NEAR(bonus->getLocalPosition().Y, 0.5f * (startY + endY), 0.1f * std::fabs(endY - startY));
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    EXPECT_EQ(bonus->getLocalPosition().Y, endY);
    EXPECT_EQ(grid->mRisingBonus, nullptr);
    EXPECT_EQ(bonus->getColor().A, 255);

    // On the next visit the chest stands open with the button above it.
    restartStack();
    grid = openPack("LP_LOST", 2);
    ASSERT_TRUE(grid && grid->mChestLid);
    EXPECT_EQ(grid->mChestLid->getCurrentAnimation()->getName(), "Opened");
    EXPECT_TRUE(button(grid, 2)->isVisible());
    EXPECT_EQ(button(grid, 2)->getLocalPosition().Y, endY);
}

TEST_F(KesselLevelSelectTest, SeaweedSwaysAwayFromAFingerThroughTheScreenManager)
{
    // The tip of the front strand on the right after a few frames, with and
    // without a finger drawn across the strand's middle.
    auto tipAfter = [this](bool stir) {
        restartStack();
        std::srand(7);
        Screen_LevelSelect* grid = openPack("LP_LOST", 2);
        EXPECT_TRUE(grid && grid->mStrandsFront.size() > 1u);
        if (!grid || grid->mStrandsFront.size() < 2u) {
            return Ostra::Vector2();
        }
        Kessel::SeaweedStrand* strand = grid->mStrandsFront[1];
        Ostra::Vector2 const middle = strand->mParticles.mParticles[3].mPosition;
        if (stir) {
            Ostra::Vector2 const left = middle - Ostra::Vector2(30.0f, 0.0f);
            Ostra::Vector2 const right = middle + Ostra::Vector2(30.0f, 0.0f);
            Ostra::ScreenManager::touchDown(0, onScreen(left));
            Ostra::ScreenManager::touchMoved(0, onScreen(middle), onScreen(left));
            Ostra::ScreenManager::touchMoved(0, onScreen(right), onScreen(middle));
            Ostra::ScreenManager::touchUp(0, onScreen(right));
        }
        for (int i = 0; i < 5; ++i) {
            frame();
        }
        return strand->mParticles.mParticles[5].mPosition;
    };
    Ostra::Vector2 const still = tipAfter(false);
    Ostra::Vector2 const stirred = tipAfter(true);
    // The finger moved to the right: so does the tip.
    EXPECT_GT(stirred.X, still.X + 1.0f);
}

TEST_F(KesselLevelSelectTest, CalendarLevelFollowsTheClock)
{
    struct Case {
        char const* what;
        long long now;
        char const* storedBefore;
        bool shownUnlocked;
        char const* storedAfter;
        bool gift;
    } const cases[] = {
        {"before its day", kChristmasEve - 1, "0", false, "0", false},
        {"on its day", kChristmasEve, "0", true, "1", true},
        {"opened earlier", kChristmasEve + 3600, "1", true, "1", false},
        {"past its end", kTwelfthDay, "1", false, "1", false},
        // First seen after its end: it opens and unwraps, and shows locked.
        {"opened after its end", kTwelfthDay, "0", false, "1", true},
    };
    for (Case const& c : cases) {
        restartStack();
        exec(std::string("UPDATE LevelInfo SET Unlocked = ") + c.storedBefore + " WHERE ID = 4");
        Tarrow::CalendarLevels::setTestClock(c.now);
        Screen_LevelSelect* grid = openPack("LP_MAIN");
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->mLevelUnlocked[3], c.shownUnlocked) << c.what;
        EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 4"), c.storedAfter) << c.what;
        EXPECT_EQ(grid->mGiftSprites.size(), c.gift ? 1u : 0u) << c.what;
        if (!c.shownUnlocked) {
            EXPECT_EQ(picture(grid, 3), "/Textures/calendar_01_0.png") << c.what;
            EXPECT_EQ(button(grid, 3)->getText(), "") << c.what;
        }
    }
}

TEST_F(KesselLevelSelectTest, OpenedCalendarLevelsUnwrapOneAfterAnotherWithChimesAndSparks)
{
    exec("UPDATE LevelInfo SET Type = 2, StartDate = '2026-12-24 00:00:00', Unlocked = 0 WHERE ID = 3");
    Tarrow::CalendarLevels::setTestClock(kChristmasEve);
    Screen_LevelSelect* grid = openPackFaded("LP_MAIN");
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->mGiftSprites.size(), 2u);
    EXPECT_TRUE(soundPlayed(211));
    Ostra::Sprite* first = grid->mGiftSprites[0];
    EXPECT_EQ(std::string(first->getName()), "gift2");
    EXPECT_EQ(first->getLayer(), button(grid, 2)->getLayer() + 1);
    // Over the button, as wide as it; the end scale is twice the start.
    EXPECT_NEAR(first->getCurrentSize().X * grid->mGiftScaleStart.X, grid->mLevelButtonSize.X, 0.01f);
    EXPECT_FLOAT_EQ(grid->mGiftScaleEnd.X, 2.0f * grid->mGiftScaleStart.X);
    // Both buttons wait hidden, numbers and all.
    for (int index : {2, 3}) {
        EXPECT_EQ(button(grid, index)->getBaseSize().X, 0.0f) << index;
        EXPECT_EQ(button(grid, index)->getTextScale(), 0.0f) << index;
        EXPECT_EQ(button(grid, index)->getText(), std::to_string(index + 1)) << index;
    }
    // The first unwraps 0.25 s after the fade, with falling sparks and a chime.
    int frames = 0;
    while (grid->mCurrentGift < 0 && frames < 60) {
        frame();
        ++frames;
    }
    ASSERT_EQ(grid->mCurrentGift, 0);
    EXPECT_TRUE(first->getCurrentAnimation()->isPlaying());
    EXPECT_FALSE(grid->mGiftSprites[1]->getCurrentAnimation()->isPlaying());
    EXPECT_GE(liveParticles(grid, true), 6);
    EXPECT_LE(liveParticles(grid, true), 8);
    EXPECT_TRUE(soundPlayed(210));
    // When it has unwrapped, the second one starts and the first button grows back.
    while (grid->mCurrentGift == 0 && frames < 200) {
        frame();
        ++frames;
    }
    ASSERT_EQ(grid->mCurrentGift, 1);
    EXPECT_TRUE(grid->mGiftSprites[1]->getCurrentAnimation()->isPlaying());
    for (int i = 0; i < 12; ++i) {
        frame();
    }
    EXPECT_GT(button(grid, 2)->getBaseSize().X, 0.0f);
    EXPECT_EQ(button(grid, 3)->getBaseSize().X, 0.0f);
    EXPECT_LT(first->colour.A, 255);
    // A second after the last has unwrapped every gift is gone and the buttons are whole.
    for (int i = 0; i < 150; ++i) {
        frame();
    }
    EXPECT_TRUE(grid->mGiftSprites.empty());
    for (int index : {2, 3}) {
        EXPECT_NEAR(button(grid, index)->getBaseSize().X, button(grid, 0)->getBaseSize().X, 0.01f) << index;
        EXPECT_NEAR(button(grid, index)->getTextScale(), grid->mLevelTextScale, 0.02f) << index;
    }
}

TEST_F(KesselLevelSelectTest, EarlyOpeningUnwrapsEveryLockedCalendarLevelOfThePack)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    press(grid, Screen_LevelSelect::kOpenCalendarsEarly);
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 4"), "1");
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 3"), "0");
    EXPECT_EQ(button(grid, 3)->getText(), "4");
    EXPECT_EQ(picture(grid, 3), "/Textures/level_icon_0.png");
    ASSERT_EQ(grid->mGiftSprites.size(), 1u);
    // The gift starts at the button's size: the calendar picture's shape plays no part here.
    Ostra::Vector2 const sprite = grid->mGiftSprites[0]->getCurrentSize();
    Ostra::Widget* model = button(grid, 0);
    ASSERT_GT(sprite.X * sprite.Y, 0.0f);
    EXPECT_NEAR(grid->mGiftScaleStart.X, model->getWorldScale().X * model->getBaseSize().X / sprite.X, 1e-3f);
    EXPECT_NEAR(grid->mGiftScaleStart.Y, model->getWorldScale().Y * model->getBaseSize().Y / sprite.Y, 1e-3f);
    EXPECT_NEAR(grid->mGiftScaleEnd.X, 2.0f * grid->mGiftScaleStart.X, 1e-4f);
    // Playable from the next visit only.
    EXPECT_FALSE(grid->mLevelUnlocked[3]);
    for (int i = 0; i < 150; ++i) {
        frame();
    }
    EXPECT_TRUE(grid->mGiftSprites.empty());
    EXPECT_NEAR(button(grid, 3)->getBaseSize().X, button(grid, 0)->getBaseSize().X, 0.01f);
}

TEST_F(KesselLevelSelectTest, ATapOnAnUnlockedLevelPlaysIt)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    Ostra::Widget* second = button(grid, 1);
    Ostra::ScreenManager::touchDown(0, onScreen(second->getWorldPosition()));
    frame();
    Ostra::ScreenManager::touchUp(0, onScreen(second->getWorldPosition()));
    Ostra::ScreenManager::update(1.0f / 60.0f);
    // The press is reported in the manager's update, the level starts in the next.
    EXPECT_EQ(GS::currentLevelIndex, 1);
    EXPECT_TRUE(grid->levelStartPending());
    // A second tap before it starts picks the level that starts.
    press(grid, 10);
    EXPECT_EQ(GS::currentLevelIndex, 0);
    press(grid, 11);
    EXPECT_EQ(GS::currentLevelIndex, 1);
    // The start fades the music out over half the standard fade.
    GS::musicOn = true;
    Ostra::SoundManager::getInstancePtr()->setMusicVolume(1.0f);
    frame();
    EXPECT_FALSE(grid->levelStartPending());
    float const half = KesselConstants::DEFAULT_TRANSITION_FADE_LENGTH / 2.0f;
    EXPECT_NEAR(grid->mMusicFadeTimer, half - 1.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(Ostra::SoundManager::getInstancePtr()->mMusicVolume, grid->mMusicFadeTimer / half, 1e-3f);
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_PLAY));
    EXPECT_EQ(GS::currentLevelName, "Beta");
    EXPECT_EQ(GS::currentLevelPackName, "LP_MAIN");
}

// Taps naming no level of the pack: a grid button past the pack's levels and
// an icon-list pick past its files start nothing.
TEST_F(KesselLevelSelectTest, TapsNamingNoLevelStartNothing)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    GS::currentLevelIndex = -1;
    press(grid, 29);
    EXPECT_EQ(GS::currentLevelIndex, -1);
    EXPECT_FALSE(grid->levelStartPending());

    Ostra::Widget::WidgetActionRet ret;
    ret.intValue1 = 4000;
    grid->handleEvent(0, ret, grid->mWidgetManager->getWidget(0));
    frame();
    EXPECT_FALSE(grid->levelStartPending());
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_LEVEL_SELECT));
}

TEST_F(KesselLevelSelectTest, ATapOnALockedCalendarLevelShowsItsDateAndWigglesOnce)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    Ostra::Vector2 const rest = button(grid, 3)->getBaseSize();
    tap(grid, 13);
    frame();
    ASSERT_EQ(topName(), unsigned(Kessel::SCREEN_FULL_SCREEN_ALERT));
    EXPECT_EQ(grid->mWiggleWidgetId, 13);
    EXPECT_TRUE(soundPlayed(10));
    EXPECT_NE(button(grid, 3)->getBaseSize().X, rest.X);
    // A locked tap during the wiggle adds no wiggle.
    press(grid, 12);
    EXPECT_EQ(grid->mWiggleWidgetId, 13);
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    EXPECT_NEAR(button(grid, 3)->getBaseSize().X, rest.X, 0.01f);
    // An ordinary locked level only wiggles.
    Ostra::ScreenManager::popScreen(true);
    Ostra::ScreenManager::commitScreenChanges();
    frame();
    tap(grid, 12);
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_LEVEL_SELECT));
    EXPECT_EQ(grid->mWiggleWidgetId, 12);
    EXPECT_FALSE(grid->levelStartPending());
}

TEST_F(KesselLevelSelectTest, DatePatternFromTheTextTableIsCheckedBeforeStrftime)
{
    struct Case {
        char const* pattern;
        char const* text;
    } const cases[] = {
        {"Not before %d %B %Y!", "Not before 24 December 2026!"},
        {"%A %d.%m.%y, 100%%", "Thursday 24.12.26, 100%"},
        {"%s", "24 December 2026"},         // needs more than the broken-down date
        {"%n%t%Ec", "24 December 2026"},    // not a plain field
        {"open on %", "24 December 2026"},  // a lone percent sign
        {"", "24 December 2026"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(Screen_LevelSelect::dateAlertText(c.pattern, kChristmasEve), c.text) << c.pattern;
    }
    // A pattern whose text does not fit the alert's buffer falls back too.
    EXPECT_EQ(Screen_LevelSelect::dateAlertText(std::string(600, 'x'), kChristmasEve), "24 December 2026");
}

TEST_F(KesselLevelSelectTest, ChineseNumbersSitHigherOnTheirButtons)
{
    Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_CHINESE_SIMPLIFIED;
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    Ostra::Widget_PushButton* b = button(grid, 1);
    EXPECT_FLOAT_EQ(b->getTextPaddingV(), 0.65f * b->getSize().Y);
    // A locked button keeps the padding it took from the template.
    EXPECT_FLOAT_EQ(button(grid, 2)->getTextPaddingV(), button(grid, 19)->getTextPaddingV());
    EXPECT_LT(button(grid, 2)->getTextPaddingV(), b->getTextPaddingV());
}

TEST_F(KesselLevelSelectTest, BackAndALockedPackLeadToTheMainMenu)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    tap(grid, 1);
    grid->backKeyPressed();
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
    EXPECT_EQ(fades.size(), 1u);

    // The world select the earlier game sent a locked pack to is not in the demo.
    restartStack();
    GS::currentLevelPackName = "LP_SHUT";
    GS::currentLevelPackIndex = 1;
    size_t const fadesBefore = fades.size();
    open(Kessel::SCREEN_LEVEL_SELECT);
    settle();
    EXPECT_EQ(topName(), unsigned(Kessel::SCREEN_MAIN_MENU));
    EXPECT_EQ(fades.size(), fadesBefore) << "replaced at once, without a fade";
    EXPECT_EQ(GS::currentLevelPackName, "");
    EXPECT_EQ(GS::currentLevelPackIndex, -1);
}

TEST_F(KesselLevelSelectTest, PackAndLevelNamesAreValuesNotStatementText)
{
    // Pasted into the statement, this name would list every level there is.
    Screen_LevelSelect* grid = openPack("x' OR '1'='1");
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->levels().empty());
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(button(grid, i)->isVisible()) << i;
    }

    // A pack whose own names carry quotes works like any other.
    restartStack();
    exec("INSERT INTO LevelPackInfo (ID, PackName, Unlocked, PackType) VALUES (9, 'LP_O''NEIL', 1, 0)");
    exec("INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, Stars, IsBonus) VALUES "
         "(90, 'Rock ''n'' Drip', '/Levels/x/a', 'LP_O''NEIL', 1, 3, 0), "
         "(91, 'Bonus''s', '/Levels/x/b', 'LP_O''NEIL', 0, 0, 1), "
         "(92, 'Bonus''s', '/Levels/x/c', 'LP_MAIN', 0, 0, 1)");
    grid = openPack("LP_O'NEIL");
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->levels().size(), 2u);
    EXPECT_EQ(picture(grid, 0), "/Textures/level_icon_3.png");
    EXPECT_TRUE(grid->levels()[1].unlocked);
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 91"), "1");
    // Another pack's level of the same name keeps its own lock.
    EXPECT_EQ(value("SELECT Unlocked FROM LevelInfo WHERE ID = 92"), "0");
}

}  // namespace
