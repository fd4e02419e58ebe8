// The language picker: the flag buttons it builds, selecting without
// applying, applying over three updates with touches refused, leaving to the
// settings pages, and a current language that is not in the list.
#include "game/screens/Screen_Languages.h"

#include "SettingsPagesFixture.h"
#include "game/world/TC.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"

namespace {

using namespace Ostra;
using Kessel::Screen_Languages;
using SettingsPagesTest::serviceCalls;

// Each test sets up the language first, opens the picker through the settings fixture, then taps
// widgets and runs frames. The selected flag button is the disabled one, so disabledButtons is the
// main probe for the selection. Whether a language was really applied is read elsewhere: from
// TextManager's current language, message 69 in the log and the stored PreferredLanguage. A choice
// therefore has to be followed by a tap on widget 1 and further frames before those change.
class Screen_LanguagesTest : public SettingsPagesTest::Fixture {
protected:
    // Uses EXPECT, since an ASSERT needs a function returning void. The caller has to assert on
    // the returned pointer before using it.
    Screen_Languages* openPicker()
    {
        open({Tarrow::ST_LANGUAGES});
        auto* screen = top<Screen_Languages>();
        EXPECT_TRUE(screen && screen->mLayoutLoaded);
        return screen;
    }
    Widget* widget(Screen_Languages* screen, int id) { return screen->mWidgetManager->getWidget(id); }
    // The ids 101 to 113 are the thirteen flag buttons in list order. An empty result means no
    // language is selected, one id means exactly that one is.
    std::vector<int> disabledButtons(Screen_Languages* screen)
    {
        std::vector<int> out;
        for (int id = 101; id <= 113; ++id) {
            if (!widget(screen, id)->isEnabled()) {
                out.push_back(id);
            }
        }
        return out;
    }
};

TEST_F(Screen_LanguagesTest, BuildsThirteenFlagButtonsInTwoColumnsAndShowsTheCurrentOne)
{
    // Must be set before the picker opens, because the opening picks the selected button: third in
    // the list gives 100 + 3 = 103.
    TextManager::mCurrentLanguage = LANGUAGE_ITALIAN;  // third in the list
    Screen_Languages* screen = openPicker();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->consumesInput());
    EXPECT_FALSE(widget(screen, 100)->isVisible());
    EXPECT_FALSE(widget(screen, 200)->isVisible());
    EXPECT_FALSE(widget(screen, 2)->isVisible());

    // The hidden button 100 is the template whose position the grid is measured from.
    Vector2 const origin = widget(screen, 100)->getLocalPosition();
    Vector2 const size(320, 480);
    for (int i = 0; i < 13; ++i) {
        Widget* button = widget(screen, 101 + i);
        Widget* flag = widget(screen, 201 + i);
        ASSERT_TRUE(button && flag) << i;
        EXPECT_TRUE(button->isVisible() && flag->isVisible()) << i;
        Vector2 expected;
        if (i < 6) {
            // The first column goes down in steps of a tenth of the height: i = 0 stands 48 below
            // the template, i = 5 stands 288 below.
            expected = Vector2(origin.X, origin.Y + 0.1f * size.Y * (i + 1));
        } else if (i < 12) {
            // The second column starts again at the first row: i = 6 gives i - 5 = 1, so 48 down,
            // and 0.46 * 320 = 147.2 to the right.
            expected = Vector2(origin.X + 0.46f * size.X, origin.Y + 0.1f * size.Y * (i - 5));
        } else {
            // The thirteenth has a row to itself, 336 below the template. Its X is the middle of
            // the screen, 160, and does not depend on the template.
            expected = Vector2(0.5f * size.X, origin.Y + 0.7f * size.Y);
        }
        EXPECT_NEAR(button->getLocalPosition().X, expected.X, 1e-3) << i;
        EXPECT_NEAR(button->getLocalPosition().Y, expected.Y, 1e-3) << i;
        EXPECT_EQ(flag->getLocalPosition(), button->getLocalPosition()) << i;
    }
    EXPECT_EQ(disabledButtons(screen), std::vector<int>{103});
    EXPECT_EQ(screen->mSelectedButton, 103);
    EXPECT_EQ(Screen_Languages::_getTextureNameForLanguage(LANGUAGE_DUTCH), "ZKF_UI_lg_dutch.png");
    // Polish has no flag here and gets the English texture.
    EXPECT_EQ(Screen_Languages::_getTextureNameForLanguage(LANGUAGE_POLISH), "ZKF_UI_lg_english.png");

    EXPECT_EQ(log.properties.front().stringForKey("location"), "screen_languages");
    EXPECT_EQ(log.properties.front().stringForKey("player_id"), "NULL");
    EXPECT_EQ(SoundManager::getInstancePtr()->getCurrentMusicGroup(), 1);
}

TEST_F(Screen_LanguagesTest, BackgroundScrollsAndOtherMusicGivesWayToTheMenus)
{
    SoundManager* sound = SoundManager::getInstancePtr();
    // Started before the picker opens, so the change to group 1 below can come only from the
    // opening.
    sound->playMusicFromGroup(2, false);
    ASSERT_EQ(sound->getCurrentMusicGroup(), 2);
    Screen_Languages* screen = openPicker();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(sound->isMusicPlaying());
    EXPECT_EQ(sound->getCurrentMusicGroup(), 1);

    auto* tiles = dynamic_cast<Widget_Label*>(widget(screen, 0));
    ASSERT_NE(tiles, nullptr);
    Vector2 const before(tiles->getUVRect().upperLeft.X, tiles->getUVRect().upperLeft.Y);
    frame();
    frame();
    // Two frames make two steps of TILE_SPEED.
    EXPECT_NEAR(tiles->getUVRect().upperLeft.X - before.X, 2 * TC::TILE_SPEED.X, 1e-6);
    EXPECT_NEAR(tiles->getUVRect().upperLeft.Y - before.Y, 2 * TC::TILE_SPEED.Y, 1e-6);
}

TEST_F(Screen_LanguagesTest, ChoosingThenGoingBackChangesNothing)
{
    Screen_Languages* screen = openPicker();
    ASSERT_TRUE(screen);
    tap(101);  // the current language: nothing
    EXPECT_EQ(disabledButtons(screen), std::vector<int>{101});
    tap(104);  // German
    EXPECT_EQ(disabledButtons(screen), std::vector<int>{104});
    EXPECT_EQ(screen->mSelectedLanguage, LANGUAGE_GERMAN);

    // The second press comes while the first is still being carried out; the single transition
    // checked below shows that it adds nothing.
    screen->backKeyPressed();
    screen->backKeyPressed();
    settle();
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_ENGLISH_NTSC);
    // Message 69 goes with applying a language, so none may be logged when the picker is left by
    // the back key.
    EXPECT_TRUE(sent({69}).empty());
    EXPECT_EQ(names(), (std::vector<unsigned>{Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS}));
    ASSERT_EQ(rec.transitions.size(), 1u);
    EXPECT_EQ(rec.transitions[0].id, 1u);
    EXPECT_FLOAT_EQ(rec.transitions[0].duration, 0.5f);
}

TEST_F(Screen_LanguagesTest, ConfirmAppliesOnTheSecondUpdateBehindThePleaseWaitSign)
{
    Screen_Languages* screen = openPicker();
    ASSERT_TRUE(screen);
    tap(104);
    tap(1);  // the confirm is reported in the second of its two frames
    EXPECT_TRUE(widget(screen, 2)->isVisible());
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_ENGLISH_NTSC);

    // Touches are refused while applying.
    tap(105);
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_GERMAN);  // that tap's first frame applied it
    // The tap on 105 left no trace: the selection is still the one made by 104.
    EXPECT_EQ(screen->mSelectedLanguage, LANGUAGE_GERMAN);
    EXPECT_EQ(serviceCalls().fontReloads, 1);
    EXPECT_EQ(sent({69}), std::vector<int>{69});
    EXPECT_EQ(value("SELECT EventStringValue FROM PlayerData WHERE EventName = 'PreferredLanguage'"),
              TextManager::languageToString(LANGUAGE_GERMAN));
    EXPECT_TRUE(screen->mIsLeaving);  // and its second frame left
    settle();
    EXPECT_EQ(names(), (std::vector<unsigned>{Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS}));
}

TEST_F(Screen_LanguagesTest, ALanguageOutsideTheListSelectsNothing)
{
    TextManager::mCurrentLanguage = LANGUAGE_ENGLISH_PAL;
    Screen_Languages* screen = openPicker();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(disabledButtons(screen).empty());
    // The selected language falls back to English NTSC although no button is marked for it.
    EXPECT_EQ(screen->mSelectedLanguage, LANGUAGE_ENGLISH_NTSC);
    // Button 101 stands for English NTSC, which already counts as selected, so the tap does not
    // mark it and mSelectedButton stays 0.
    tap(101);
    EXPECT_TRUE(disabledButtons(screen).empty());
    EXPECT_EQ(screen->mSelectedButton, 0);
    // Confirming without a real choice just leaves: PAL stays current and no message 69 is logged.
    tap(1);
    settle();
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_ENGLISH_PAL);
    EXPECT_TRUE(sent({69}).empty());
    EXPECT_EQ(names(), (std::vector<unsigned>{Tarrow::ST_SETTINGS_BACKGROUND, Tarrow::ST_SETTINGS}));

    // Any other choice applies as usual.
    restartStack();
    screen = openPicker();
    tap(102);
    tap(1);
    // The tap ends with the confirm reported; one more frame applies the language.
    frame();
    EXPECT_EQ(TextManager::mCurrentLanguage, LANGUAGE_FRENCH_NTSC);
}

}  // namespace
